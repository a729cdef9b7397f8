// The terminal user interface: log lines, flushing, and message and input boxes asked on a
// terminal or answered by themselves.
#include "cli/terminal_user_interface.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace kolvane {
namespace {

// A stream buffer that remembers what had been written each time it was flushed.
class FlushRecorder : public std::streambuf {
  public:
    // Grows for the whole test and is not cleared, so each entry of atFlush holds all the text up
    // to that flush, not just the last line.
    std::string written;
    std::vector<std::string> atFlush;

  protected:
    // No put area is set, so characters written singly arrive here and text written as a block
    // goes to xsputn; both must record, or a snapshot would lack part of a line.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) written.push_back(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        written.append(s, static_cast<size_t>(n));
        return n;
    }
    int sync() override {
        atFlush.push_back(written);
        return 0;
    }
};

struct Terminal {
    std::ostringstream out, err;
    std::istringstream in;
    // Declared after the streams because members are built in that order and the constructor hands
    // it all three.
    TerminalUserInterface ui;

    // The answers are the whole of the input: once they are used up, a prompt meets end of input
    // instead of waiting.
    Terminal(bool interactive, std::string answers = "", bool bare = false)
        : in(std::move(answers)), ui(out, err, in, MakeOptions(interactive, bare)) {}

    static TerminalOptions MakeOptions(bool interactive, bool bare) {
        TerminalOptions options;
        options.interactive = interactive;
        options.bare = bare;
        return options;
    }
};

TEST(TerminalUserInterface, LogLinesWithTimeStampInUtf8) {
    Terminal terminal(false);
    terminal.ui.Log(u"中文 ok");
    terminal.ui.Log(u"");
    terminal.ui.Log(u"two\r\nlines");
    // The match must cover the whole output. An empty message still gets its stamp and the space
    // after it, and a line break inside a message passes through unchanged without a second stamp.
    EXPECT_TRUE(std::regex_match(
        terminal.out.str(),
        std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \xE4\xB8\xAD\xE6\x96\x87 ok\n"
                   "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \n"
                   "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d two\r\nlines\n")))
        << terminal.out.str();
    EXPECT_EQ(terminal.err.str(), "");
}

TEST(TerminalUserInterface, BareLogLinesAreTheMessageAlone) {
    Terminal terminal(false, "", true);
    terminal.ui.Log(u"a");
    terminal.ui.Log(u"");
    terminal.ui.Log(u"b\nc");
    EXPECT_EQ(terminal.out.str(), "a\n\nb\nc\n");
}

TEST(TerminalUserInterface, EveryLineIsFlushedAsItIsWritten) {
    FlushRecorder recorder;
    std::ostream out(&recorder);
    std::ostringstream err;
    std::istringstream in;
    TerminalOptions options;
    options.bare = true;
    TerminalUserInterface ui(out, err, in, options);
    ui.Log(u"first");
    ui.Log(u"second");
    // Two snapshots for two lines: one flush per line, made after the line break is in.
    EXPECT_EQ(recorder.atFlush, (std::vector<std::string>{"first\n", "first\nsecond\n"}));
}

TEST(TerminalUserInterface, EachLineReachesAPipeBeforeTheNextIsWritten) {
    // A buffered file stream on a real pipe: the reader must find each line at once.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // Opening the pipe by its descriptor path gives the stream a descriptor of its own, so closing
    // the stream still leaves fds[1] to be closed.
    std::ofstream out("/dev/fd/" + std::to_string(fds[1]), std::ios::binary);
    ASSERT_TRUE(out.is_open());
    std::ostringstream err;
    std::istringstream in;
    TerminalOptions options;
    options.bare = true;
    TerminalUserInterface ui(out, err, in, options);
    // The read end does not block, so a line still held in the stream's buffer gives an empty text
    // and a failed comparison, not a hanging test.
    const auto readPipe = [&] {
        char buffer[256];
        const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : std::string();
    };
    ui.Log(u"first");
    EXPECT_EQ(readPipe(), "first\n");
    ui.Log(u"中");
    EXPECT_EQ(readPipe(), "\xE4\xB8\xAD\n");
    out.close();
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(TerminalUserInterface, WithoutATerminalBoxesAnswerByThemselves) {
    struct Case {
        int buttonsCode;
        int expected;
    } cases[] = {{0, 1}, {1, 1}, {2, 3}, {3, 6}, {4, 6}, {5, 4}, {77, 1}};
    // The waiting input is not used as an answer: the result follows from the button code alone,
    // such as 6 for codes 3 and 4. The unknown code 77 answers 1, as code 0 does.
    for (const Case& c : cases) {
        Terminal terminal(false, "7\n");
        EXPECT_EQ(terminal.ui.MessageBox(u"问题?", 1, c.buttonsCode), c.expected) << c.buttonsCode;
        EXPECT_EQ(terminal.err.str(), "\xE9\x97\xAE\xE9\xA2\x98?\n");
        EXPECT_EQ(terminal.out.str(), "");
    }
    Terminal terminal(false, "typed\n");
    EXPECT_EQ(terminal.ui.InputBox({u"Title", u"Name?", u"默认"}), u"默认");
    EXPECT_EQ(terminal.ui.InputBox({u"", u"Age?", u""}), u"");
    EXPECT_EQ(terminal.err.str(), "Title: Name?\nAge?\n");
    EXPECT_EQ(terminal.out.str(), "");
}

TEST(TerminalUserInterface, MessageBoxAskedOnTheTerminal) {
    struct Case {
        const char* answers;
        int kindCode, buttonsCode;
        int expected;
    } cases[] = {
        {"1\n", 0, 0, 1},
        {"\n", 1, 3, 6},  // Enter takes the first button
        {"2\n", 0, 3, 7},
        {"no\n", 0, 4, 7},
        {"R\n", 0, 2, 4},
        {"ignore\r\n", 0, 2, 5},
        {"9\nmaybe\nc\n", 0, 1, 2},  // wrong answers are asked again
        {"", 0, 1, 2},               // end of input closes the box: Cancel
        {"", 0, 4, 6},               // no Cancel: the first button
        {"", 0, 0, 1},
    };
    // An answer may be a button's number, its word or its first letter, in either case: with code
    // 3, typing 2 picks the second button and gives 7. The returned value is the button's own
    // code, not its position.
    for (const Case& c : cases) {
        Terminal terminal(true, c.answers);
        EXPECT_EQ(terminal.ui.MessageBox(u"Go on?", c.kindCode, c.buttonsCode), c.expected)
            << c.answers;
        EXPECT_EQ(terminal.out.str(), "");
    }
    Terminal terminal(true, "y\n");
    terminal.ui.MessageBox(u"Go on?", 2, 3);
    EXPECT_EQ(terminal.err.str(), "[Warning] Go on?\n1) Yes  2) No  3) Cancel\n> ");
}

TEST(TerminalUserInterface, InputBoxAskedOnTheTerminal) {
    Terminal typed(true, "张三\n");
    EXPECT_EQ(typed.ui.InputBox({u"Form", u"Name", u"x"}), u"张三");
    EXPECT_EQ(typed.err.str(), "Form\nName [x]> ");
    Terminal keep(true, "\n");
    EXPECT_EQ(keep.ui.InputBox({u"", u"Name", u"x"}), u"x");
    EXPECT_EQ(keep.err.str(), "Name [x]> ");
    Terminal cancel(true, "");
    EXPECT_EQ(cancel.ui.InputBox({u"", u"Name", u"x"}), std::nullopt);
}

TEST(TerminalUserInterface, FileNameEndAndClose) {
    std::ostringstream out, err;
    std::istringstream in;
    int ended = 0, closed = 0;
    TerminalOptions options;
    options.scriptFileName = u"/tmp/s.kvn";
    options.onRunEnded = [&] { ++ended; };
    options.onClose = [&] { ++closed; };
    TerminalUserInterface ui(out, err, in, options);
    EXPECT_EQ(ui.EditorFileName(), u"/tmp/s.kvn");
    EXPECT_FALSE(ui.CloseRequested());
    ui.RunEnded();
    ui.RequestClose();
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(ui.CloseRequested());
}

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

// Prompts reading a descriptor (a pipe in place of the terminal): an answer line is read, and
// CancelPrompts ends a prompt that waits for one, and every later prompt.
TEST(TerminalPrompts, CancelEndsAWaitingPromptAtOnce) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::ostringstream out, err;
    std::istringstream unused;
    TerminalOptions options;
    options.interactive = true;
    options.inputDescriptor = ends[0];
    TerminalUserInterface ui(out, err, unused, options);
    InputRequest request;
    request.prompt = u"Name";
    request.defaultText = u"d";

    // Written before the prompt opens, so this call finds its answer and does not block the test's
    // own thread. Both characters of the line end are dropped.
    ASSERT_EQ(::write(ends[1], "typed\r\n", 7), 7);
    EXPECT_EQ(ui.InputBox(request), std::optional<std::u16string>(u"typed"));

    // Starts as a value that neither outcome gives, so the later comparison proves that the thread
    // stored a result.
    std::optional<std::u16string> answer = u"not ended";
    // Read here while the other thread may set it, hence atomic; answer is a plain value and is
    // read after the join.
    std::atomic<bool> ended{false};
    std::thread prompt([&] {
        answer = ui.InputBox(request);
        ended = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ended.load());
    const auto cancelAt = std::chrono::steady_clock::now();
    // The pipe is empty and its write end open, so nothing but this call lets the prompt return;
    // without it the join would wait forever.
    ui.CancelPrompts();
    prompt.join();
    EXPECT_LT(std::chrono::steady_clock::now() - cancelAt, std::chrono::milliseconds(100));
    EXPECT_EQ(answer, std::nullopt);
    // Later prompts end at once too, even with an answer waiting.
    ASSERT_EQ(::write(ends[1], "late\n", 5), 5);
    EXPECT_EQ(ui.InputBox(request), std::nullopt);
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace kolvane
