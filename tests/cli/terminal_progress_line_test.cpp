// kolvane-run's progress line on a real pseudo-terminal: drawn in place and fitted to the
// terminal's width, erased by Hold until the text written meanwhile is out, gone once the
// transfer or the run has ended, and never drawn for a transfer that ends quickly.
#include "cli/terminal_progress_line.h"
#include "cli/terminal_user_interface.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>

#include "util/charset.h"

namespace kolvane {
namespace {

using namespace std::chrono_literals;

constexpr const char* kErase = "\r\x1b[K";
// Whether [text] ends with [end]. The line is redrawn every interval, so a drawing may come
// just before whatever the test does next: the tests look at how the output ends.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const std::u16string kUrl =
    u"http://127.0.0.1:8080/a/rather/long/path/that/cannot/fit/on/a/narrow/terminal/file.bin";

class TerminalProgressLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        winsize size{};
        size.ws_col = 60;
        size.ws_row = 24;
        ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        ::close(master_);
        ::close(slave_);
    }

    // What reached the terminal within [wait].
    std::string Output(std::chrono::milliseconds wait) {
        std::string text;
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            char buffer[4096];
            const ssize_t count = ::read(master_, buffer, sizeof buffer);
            if (count > 0) {
                text.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            if (std::chrono::steady_clock::now() >= until) return text;
            std::this_thread::sleep_for(10ms);
        }
    }

    // Starts a run whose transfer has lasted long enough for the line to show.
    void StartLongTransfer() {
        progress_.RunStarted();
        progress_.TransferBegun(kUrl);
        progress_.TransferProgressed(1000, 4096);
        std::this_thread::sleep_for(TerminalProgressLine::kShowAfter);
    }

    int master_ = -1;
    int slave_ = -1;
    RunProgress progress_;
};

TEST_F(TerminalProgressLineTest, DrawsTheTransferInPlaceFittedToTheWidth) {
    StartLongTransfer();
    TerminalProgressLine line(progress_, slave_, 20ms);
    std::string output = Output(200ms);
    // Each drawing (the rate changes as time passes) is a return, the line and clear-to-end.
    ASSERT_EQ(output.substr(0, 1), "\r");
    ASSERT_GE(output.size(), 4u);
    ASSERT_EQ(output.substr(output.size() - 3), "\x1b[K");
    const std::string drawn = output.substr(output.rfind('\r') + 1, output.size() - 3 -
                                                                        output.rfind('\r') - 1);
    EXPECT_EQ(drawn.substr(0, 22), "0:00  http://127.0.0.1") << drawn;
    // The middle of the URL gives way; its host and file name stay.
    EXPECT_NE(drawn.find("..."), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("file.bin  1000 B / 4.0 KiB"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.size(), 59u) << drawn;  // one column short of the width

    // New bytes redraw the line in place.
    progress_.TransferProgressed(3072, 4096);
    output = Output(200ms);
    EXPECT_EQ(output.substr(0, 1), "\r");
    EXPECT_NE(output.find("3.0 KiB / 4.0 KiB"), std::string::npos) << output;

    // The transfer's end takes the line away; Finish then has nothing left to erase.
    progress_.TransferEnded();
    EXPECT_TRUE(EndsWith(Output(200ms), kErase));
    line.Finish();
    EXPECT_EQ(Output(50ms), "");
}

TEST_F(TerminalProgressLineTest, HoldErasesTheLineUntilTheTextIsWritten) {
    StartLongTransfer();
    TerminalProgressLine line(progress_, slave_, 20ms);
    ASSERT_NE(Output(200ms).find("1000 B"), std::string::npos);
    {
        const auto held = line.Hold();
        EXPECT_TRUE(EndsWith(Output(50ms), kErase));
        ASSERT_EQ(::write(slave_, "log line\n", 9), 9);
        // Not drawn again while held, however many intervals pass.
        EXPECT_EQ(Output(150ms), "log line\r\n");
    }
    EXPECT_NE(Output(200ms).find("1000 B"), std::string::npos);
    line.Finish();
    EXPECT_TRUE(EndsWith(Output(50ms), kErase));
    EXPECT_EQ(Output(60ms), "");
}

TEST_F(TerminalProgressLineTest, QuickTransfersAndEndedRunsShowNothing) {
    progress_.RunStarted();
    TerminalProgressLine line(progress_, slave_, 20ms);
    // A run without a transfer, and a transfer that ends before its line is due.
    EXPECT_EQ(Output(100ms), "");
    progress_.TransferBegun(kUrl);
    progress_.TransferProgressed(10, -1);
    std::this_thread::sleep_for(TerminalProgressLine::kShowAfter / 2);
    progress_.TransferEnded();
    EXPECT_EQ(Output(100ms), "");
    // The run ends while a transfer is still marked active: no line either.
    progress_.TransferBegun(kUrl);
    progress_.RunEnded();
    std::this_thread::sleep_for(TerminalProgressLine::kShowAfter);
    EXPECT_EQ(Output(100ms), "");
}

// A stream buffer that writes straight to a descriptor, so the terminal user interface's
// text and the progress line meet on one terminal in the order they were written.
class DescriptorBuffer : public std::streambuf {
  public:
    explicit DescriptorBuffer(int descriptor) : descriptor_(descriptor) {}

  protected:
    int_type overflow(int_type c) override {
        if (c == traits_type::eof()) return c;
        const char byte = static_cast<char>(c);
        return ::write(descriptor_, &byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        return ::write(descriptor_, s, static_cast<std::size_t>(n));
    }

  private:
    int descriptor_;
};

TEST_F(TerminalProgressLineTest, TheTerminalUserInterfaceErasesItBeforeItsTextAndAtTheEnd) {
    DescriptorBuffer buffer(slave_);
    std::ostream terminal(&buffer);
    std::istringstream noInput;
    TerminalOptions options;
    options.bare = true;
    TerminalUserInterface ui(terminal, terminal, noInput, options);
    StartLongTransfer();
    TerminalProgressLine line(progress_, slave_, 20ms);
    ui.SetProgressLine(&line);
    const struct {
        const char* what;
        std::function<void()> write;
        const char* text;
    } outputs[] = {
        {"log line", [&] { ui.Log(u"logged"); }, "logged\r\n"},
        {"message box", [&] { ui.MessageBox(u"asked", 0, 0); }, "asked\r\n"},
        {"input box", [&] { ui.InputBox({u"", u"prompt", u"x"}); }, "prompt\r\n"},
    };
    ASSERT_NE(Output(200ms).find("1000 B"), std::string::npos);
    for (const auto& output : outputs) {
        SCOPED_TRACE(output.what);
        output.write();
        // Erased right before the text (a drawing ends in "\x1b[K" without the return), and
        // drawn again once the text is out.
        const std::string written = Output(150ms);
        const std::size_t at = written.find(std::string(kErase) + output.text);
        ASSERT_NE(at, std::string::npos) << written;
        EXPECT_NE(written.find("1000 B", at), std::string::npos) << written;
    }
    ui.RunEnded();
    EXPECT_TRUE(EndsWith(Output(100ms), kErase));
    EXPECT_EQ(Output(60ms), "");
}

}  // namespace
}  // namespace kolvane
