// The runner thread end to end: log lines, dialogs, stop requests at any moment, includes,
// saving narrow values, the hand-off to a serving thread, and many runs in a row.
#include "runner/kolvane_runner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/binding.h"
#include "runner/blocking_hand_off.h"
#include "tests/global_unit_for_tests.h"
#include "tests/runner/recording_user_interface.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/text_helpers.h"

namespace kolvane {
namespace {

using testing::RecordingUserInterface;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// RunScript covers the plain case of running to the end. Tests that must act during the run, such
// as those that call Stop or serve a hand-off, build the runner themselves with the same order:
// user interface first, then Start, then WaitFor.
class KolvaneRunnerTest : public ::testing::Test {
  protected:
    // Runs before each test, so the global unit is ready before a runner is built.
    void SetUp() override { PrepareGlobalUnitForTests(); }

    // Runs [source] to its end with [ui]; returns the outcome.
    TKolvane::RunOutcome RunScript(const std::string& source, RecordingUserInterface& ui) {
        // The runner lives only inside this function, while the user interface belongs to the
        // caller, so its records can still be read after the runner is gone.
        TKolvane runner(Utf8ToText(source));
        runner.SetUserInterface(&ui);
        runner.Start();
        // The outcome is final only when the thread has finished, so the wait has to come before
        // reading it.
        runner.WaitFor();
        return runner.Outcome();
    }
};

TEST_F(KolvaneRunnerTest, LogsLinesThenDeliversTheEndNotificationOnce) {
    RecordingUserInterface ui;
    EXPECT_EQ(RunScript("lg(1); echo(\"two\"); print(null); lg(SplitStr);", ui),
              TKolvane::RunOutcome::kEnded);
    EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"1", "two", "", "||"}));
    EXPECT_EQ(ui.runEnded_, 1);
    // The number of lines present when the end notification came. It equals the full count, so no
    // line followed the notification.
    EXPECT_EQ(ui.linesAtEnd_, 4u);
}

TEST_F(KolvaneRunnerTest, CompileAndRuntimeErrorsGiveOneLineAndTheirOutcome) {
    RecordingUserInterface compileUi;
    EXPECT_EQ(RunScript("lg(1);\nlg(2;\n", compileUi), TKolvane::RunOutcome::kCompileError);
    // The script's first statement is valid but logs nothing, because a compile error stops the
    // run before any of it executes.
    ASSERT_EQ(compileUi.Lines().size(), 1u);
    const std::string line = compileUi.Lines()[0];
    EXPECT_EQ(line.substr(0, 2), "\r\n");
    // Fixes the line number but not the column, which the location test below checks.
    EXPECT_NE(line.find(": 在第 2 行,第 "), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - std::string(" 个字符").size()), " 个字符");

    RecordingUserInterface runtimeUi;
    EXPECT_EQ(RunScript("lg(\"a\"); var t = \"x\"; sleep(t); lg(\"b\");", runtimeUi),
              TKolvane::RunOutcome::kRuntimeError);
    // "b" is missing because the failed conversion of "x" to the Integer that sleep expects ends
    // the run. The error's message is logged as the last line.
    EXPECT_EQ(runtimeUi.Lines(),
              (std::vector<std::string>{
                  "a", "Could not convert variant of type (UnicodeString) into type (Integer)"}));
    EXPECT_EQ(runtimeUi.runEnded_, 1);
}

TEST_F(KolvaneRunnerTest, TheErrorThatEndsTheRunIsLocatedBeforeTheEndNotification) {
    struct Case {
        const char* source;
        // Lines and columns count from 1. In "lg(2;" the missing bracket is noticed at the
        // semicolon, column 5. A runtime error in a call is placed at the start of that call, so
        // the division inside "    lg(1 / z);" is reported at column 5, where lg begins.
        int line;  // 0: no location expected
        int column;
        const char* message;
    };
    const Case cases[] = {
        {"lg(1);\nlg(2;\n", 2, 5, "')' expected"},
        {"var z = 0;\nif (true) {\n  while (true) {\n    lg(1 / z);\n  }\n}\n", 4, 5,
         "Division by zero"},
        {"function f(a) {\n  lg(a);\n  return a.Foo;\n}\nf(7);\n", 3, 10,
         "Invalid object reference (7)"},
        // An error caught earlier leaves nothing behind; the later one is reported.
        {"try { lg(1 / 0); } except { }\nvar t = \"x\";\n  sleep(t);\n", 3, 3,
         "Could not convert variant of type (UnicodeString) into type (Integer)"},
        {"try { lg(1 / 0); } except { }\nlg(2);\n", 0, 0, ""},
    };
    for (const Case& c : cases) {
        RecordingUserInterface ui;
        TKolvane runner(Utf8ToText(c.source));
        std::optional<TKolvane::ErrorLocation> atEnd;
        // The location is read inside the notification and not after WaitFor, because it has to be
        // available already when the user interface is told that the run ended.
        ui.onRunEnded_ = [&] { atEnd = runner.LastErrorLocation(); };
        runner.SetUserInterface(&ui);
        runner.Start();
        runner.WaitFor();
        // The last case catches its only error, so no location may remain and there is nothing
        // more to compare.
        if (c.line == 0) {
            EXPECT_FALSE(atEnd.has_value()) << c.source;
            continue;
        }
        // An ASSERT, because the lines below dereference the optional.
        ASSERT_TRUE(atEnd.has_value()) << c.source;
        // An empty unit name stands for the main script, as opposed to an included unit.
        EXPECT_EQ(atEnd->unit, u"") << c.source;
        EXPECT_EQ(atEnd->line, c.line) << c.source;
        EXPECT_EQ(atEnd->column, c.column) << c.source;
        EXPECT_EQ(TextToUtf8(atEnd->message), c.message) << c.source;
    }
}

TEST_F(KolvaneRunnerTest, AlertAndInputPassTheirCodesAndAnswers) {
    RecordingUserInterface ui;
    ui.boxAnswer_ = 7;
    ui.inputAnswer_ = u"typed";
    RunScript(
        "lg(alert(\"m\", 1, 4)); lg(alert(\"n\")); lg(input(\"T\", \"P\", \"D\")); lg(input(\"T\", "
        "\"P\"));",
        ui);
    // Arguments the script leaves out arrive as defaults: alert("n") as codes 0 and 0, and input
    // without a default text as an empty one.
    EXPECT_EQ(ui.boxes_, (std::vector<std::string>{"m/1/4", "n/0/0", "T|P|D", "T|P|"}));
    EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"7", "7", "typed", "typed"}));

    RecordingUserInterface cancelUi;
    // An empty optional plays the cancelled dialog, which the script must see as null and not as
    // empty text.
    cancelUi.inputAnswer_.reset();
    RunScript(
        "var r = input(\"T\", \"P\"); if (r == null) lg(\"cancelled\"); else lg(\"answered\");",
        cancelUi);
    EXPECT_EQ(cancelUi.Lines(), (std::vector<std::string>{"cancelled"}));
}

TEST_F(KolvaneRunnerTest, AnErrorOfTheUserInterfaceIsRaisedOnTheRunnerThread) {
    RecordingUserInterface ui;
    ui.failBoxes_ = true;
    // The error raised by the box comes out of the script's alert call, so it ends the run like
    // any other runtime error and "after" is not logged.
    EXPECT_EQ(RunScript("alert(\"x\"); lg(\"after\");", ui), TKolvane::RunOutcome::kRuntimeError);
    EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"the box could not be shown"}));
}

TEST_F(KolvaneRunnerTest, WorkReachesTheUserInterfaceThroughABlockingHandOff) {
    // The test thread plays the window: it serves the hand-off until the end notification.
    RecordingUserInterface ui;
    BlockingHandOff handOff;
    // The runner is given this wrapper and not the window, so each of its calls is queued for the
    // test thread.
    HandOffUserInterface runnerSide(ui, handOff);
    TKolvane runner(u"lg(\"a\"); lg(alert(\"b\", 2, 3)); lg(\"c\");");
    runner.SetUserInterface(&runnerSide);
    ui.boxAnswer_ = 2;
    runner.Start();
    // Limits the serving loop, so a lost end notification shows up as a failed check and not as an
    // endless loop.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (ui.runEnded_ == 0 && Clock::now() < deadline) handOff.WaitAndRunPending(milliseconds(5));
    // Comes after the serving loop. Waiting earlier would block both threads, this one for the
    // runner and the runner for its queued calls.
    runner.WaitFor();
    EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"a", "2", "c"}));
    EXPECT_EQ(ui.boxes_, (std::vector<std::string>{"b/2/3"}));
    EXPECT_EQ(ui.runEnded_, 1);
}

TEST_F(KolvaneRunnerTest, StopEndsALongSleepAtOnce) {
    RecordingUserInterface ui;
    TKolvane runner(u"lg(\"sleeping\"); sleep(60000); lg(\"after\");");
    runner.SetUserInterface(&ui);
    runner.Start();
    // Seeing the line proves that the script is running, so the stop is not taken for one made
    // before execution.
    ASSERT_TRUE(ui.WaitForLine("sleeping", milliseconds(10000)));
    std::this_thread::sleep_for(milliseconds(50));  // let the delay begin
    const auto stopAt = Clock::now();
    runner.Stop();
    ASSERT_TRUE(ui.WaitForEnd(milliseconds(10000)));
    const auto latency =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stopAt);
    runner.WaitFor();
    std::printf("[ latency  ] sleep(60000) ended %.3f ms after Stop\n", latency.count() / 1000.0);
    // The limit is far below the 60000 ms sleep, so only an interrupted delay can meet it.
    EXPECT_LT(latency, milliseconds(100));
    EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"sleeping"}));
    // A requested stop counts as a normal end and not as a runtime error.
    EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
}

TEST_F(KolvaneRunnerTest, StopEndsLoopsWithEmptyBodies) {
    // An empty body holds no statement at which a stop could be noticed, so each loop form has to
    // check for it by itself.
    for (const char* loop : {"while (true) {}", "for (; true;) {}", "do {} while (true);"}) {
        RecordingUserInterface ui;
        TKolvane runner(Utf8ToText(std::string("lg(\"in\"); ") + loop + " lg(\"after\");"));
        runner.SetUserInterface(&ui);
        runner.Start();
        ASSERT_TRUE(ui.WaitForLine("in", milliseconds(10000))) << loop;
        // Gives the script time to pass the log call and be inside the loop when the stop arrives.
        std::this_thread::sleep_for(milliseconds(30));
        runner.Stop();
        EXPECT_TRUE(ui.WaitForEnd(milliseconds(5000))) << loop;
        runner.WaitFor();
        EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"in"})) << loop;
    }
}

TEST_F(KolvaneRunnerTest, AStopBeforeExecutionStartsEndsTheRunWithoutRunningIt) {
    // A run asked to stop before (or while) its script compiles runs none of it.
    RecordingUserInterface ui;
    TKolvane runner(u"sleep(60000); lg(\"ran\");");
    runner.SetUserInterface(&ui);
    // Called before Start, so the request has to be remembered until the thread runs.
    runner.Stop();
    const auto start = Clock::now();
    runner.Start();
    runner.WaitFor();
    EXPECT_LT(Clock::now() - start, milliseconds(5000));
    EXPECT_TRUE(ui.Lines().empty());
    EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
    // The end notification is still delivered once, so a user interface that waits for it is not
    // left hanging.
    EXPECT_EQ(ui.runEnded_, 1);
}

TEST_F(KolvaneRunnerTest, StopFromManyMomentsNeverHangsOrCrashes) {
    // Stop at staggered moments: before the delay, while it waits, as it ends.
    for (int delayUs = 0; delayUs < 3000; delayUs += 150) {
        RecordingUserInterface ui;
        // The final long sleep means that a stop lost at any of these moments keeps the run going
        // past the 5 second limit below.
        TKolvane runner(u"var i = 0; while (i < 5) { i = i + 1; sleep(1); } sleep(60000);");
        runner.SetUserInterface(&ui);
        runner.Start();
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        runner.Stop();
        ASSERT_TRUE(ui.WaitForEnd(milliseconds(5000))) << delayUs;
        runner.WaitFor();
    }
}

class IncludeFolderTest : public KolvaneRunnerTest {
  protected:
    void SetUp() override {
        KolvaneRunnerTest::SetUp();
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("kolvane_include_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "first");
        std::filesystem::create_directories(folder_ / "second");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void Write(const std::filesystem::path& path, const std::string& bytes) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything reads it. Binary mode keeps the line ends as given.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::filesystem::path folder_;
};

TEST_F(IncludeFolderTest, TheFirstFolderHoldingTheUnitWinsAndItIsReadAsAScriptFile) {
    // The hex escape stops at "x" because that is not a hex digit; a script starting with a letter
    // from a to f would be swallowed into the escape.
    const std::string marked = "\xEF\xBB\xBFx = 1;";  // a UTF-8 byte-order mark, then text
    Write(folder_ / "first" / "u.kvn", marked);
    Write(folder_ / "second" / "u.kvn", "second");
    Write(folder_ / "second" / "only.kvn", "only in second");
    // Never started: the loader is called directly on this thread, so no script has to run.
    TKolvane runner(u"");
    TfsScript script;
    script.includePath_.push_back(Utf8ToText(folder_.string() + "/first"));  // no trailing "/"
    script.includePath_.push_back(Utf8ToText(folder_.string() + "/second/"));
    std::u16string text;
    runner.LoadIncludeUnit(&script, u"u.kvn", text);
    // Read as the main script is: by its mark, else as UTF-8 or ANSI, lines ended by CR LF.
    EXPECT_EQ(text, u"x = 1;\r\n");
    runner.LoadIncludeUnit(&script, u"only.kvn", text);
    EXPECT_EQ(text, u"only in second\r\n");
    // Has no mark and mixes LF and CR, so it checks both the detection of UTF-8 and the change of
    // each line end to CR LF.
    Write(folder_ / "second" / "utf8.kvn", "a = \"\xE4\xB8\xAD\xE6\x96\x87\";\nb = 1;\rc = 2;\n");
    runner.LoadIncludeUnit(&script, u"utf8.kvn", text);
    EXPECT_EQ(text, u"a = \"中文\";\r\nb = 1;\r\nc = 2;\r\n");
    // These bytes are in the ANSI code page, so the loader has to fall back to it when the text is
    // not UTF-8.
    Write(folder_ / "second" / "gbk.kvn", "a = \"" + TextToAnsi(u"中文") + "\";");
    runner.LoadIncludeUnit(&script, u"gbk.kvn", text);
    EXPECT_EQ(text, u"a = \"中文\";\r\n");
    try {
        runner.LoadIncludeUnit(&script, u"missing.kvn", text);
        FAIL() << "a missing unit must raise";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EFOpenError");
        EXPECT_NE(error.Message().find("\"missing.kvn\""), std::string::npos) << error.Message();
    }
}

TEST_F(IncludeFolderTest, SaveWritesNarrowValuesByteForByteAndTextAsAnsi) {
    // Save is given bare file names, so the program folder is pointed at the temporary one to keep
    // the files inside it.
    SetProgramFolder(Utf8ToText(folder_.string()));
    const std::string utf8Bytes = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
    // The value carries its own code page. Converting it on the way out would change its six
    // bytes, whereas the text literal in the same script is meant to be converted.
    GlobalUnit()->AddVariable(u"RawUtf8", u"Variant",
                              Variant::FromNarrow(utf8Bytes, kCodePageUtf8));
    RecordingUserInterface ui;
    RunScript("lg(Save(\"raw.bin\", RawUtf8)); lg(Save(\"text.txt\", \"中文\"));", ui);
    // Reset before the checks, so that no failure can leave later tests with a folder that has
    // been deleted.
    ResetProgramFolder();
    EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"True", "True"}));
    std::ifstream raw(folder_ / "raw.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(raw), {}), utf8Bytes);
    std::ifstream text(folder_ / "text.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), TextToAnsi(u"中文"));
}

// The resident set size of this process in KiB, from /proc.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        // Skips the rest of a line that does not match, so the next word read is the key of the
        // following line.
        status.ignore(1 << 16, '\n');
    }
    // Returned when the entry cannot be read; the memory test rejects it by requiring a positive
    // starting value.
    return -1;
}

TEST_F(KolvaneRunnerTest, AThousandRunsInARowDoNotGrowMemory) {
    const std::u16string source =
        u"var s = \"\"; var i = 0; while (i < 20) { s = s + \"ab\"; i = i + 1; } lg(s); Save(\"\", "
        u"s);";
    RecordingUserInterface warmUi;
    // These runs let the allocator and anything set up on first use settle, so that their one-time
    // cost is not measured as growth.
    for (int run = 0; run < 50; ++run) {
        TKolvane runner(source);
        runner.SetUserInterface(&warmUi);
        runner.Start();
        runner.WaitFor();
    }
    const long before = ResidentKiB();
    for (int run = 0; run < 1000; ++run) {
        // A new recorder for each run, so the recorded lines themselves do not pile up in the
        // measured memory.
        RecordingUserInterface ui;
        TKolvane runner(source);
        runner.SetUserInterface(&ui);
        runner.Start();
        runner.WaitFor();
        ASSERT_EQ(ui.Lines().size(), 1u);
    }
    const long after = ResidentKiB();
    std::printf("[ memory   ] RSS %ld KiB before, %ld KiB after 1000 runs\n", before, after);
    // Without this check a failed reading of -1 on both sides would look like no growth at all.
    ASSERT_GT(before, 0);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed blocks in quarantine, so the resident size says nothing
    // here; its leak checker at exit covers these runs instead.
#else
    EXPECT_LT(after - before, 4096) << "resident memory grew by " << (after - before) << " KiB";
#endif
}

}  // namespace
}  // namespace kolvane
