// kolvane-run's progress line on the terminal: drawn by its own thread, erased before any other
// output and at the end.
#include "cli/terminal_progress_line.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/charset.h"

namespace kolvane {

namespace {

constexpr const char* kEraseLine = "\r\x1b[K";

// [text] shortened to [columns] characters by cutting out the middle of [url], the part a reader
// needs least of (its host and its file name stay). Counts UTF-16 code units as columns.
std::u16string FitToWidth(std::u16string text, const std::u16string& url, std::size_t columns) {
    if (text.size() <= columns) return text;
    const std::size_t excess = text.size() - columns;
    const std::size_t at = url.empty() ? std::u16string::npos : text.find(url);
    constexpr std::u16string_view kEllipsis = u"...";
    if (at != std::u16string::npos && url.size() > excess + kEllipsis.size() + 8) {
        const std::size_t keep = url.size() - excess - kEllipsis.size();
        const std::size_t head = keep / 2;
        std::u16string shortUrl = url.substr(0, head);
        shortUrl += kEllipsis;
        shortUrl += url.substr(url.size() - (keep - head));
        text.replace(at, url.size(), shortUrl);
    }
    if (text.size() > columns) text.resize(columns);
    return text;
}

}  // namespace

TerminalProgressLine::TerminalProgressLine(const RunProgress& progress, int descriptor,
                                           std::chrono::milliseconds interval)
    : progress_(progress), descriptor_(descriptor), interval_(interval) {
    thread_ = std::thread([this] { Loop(); });
}

TerminalProgressLine::~TerminalProgressLine() {
    Finish();
}

bool TerminalProgressLine::Wanted(int descriptor) {
    if (::isatty(descriptor) != 1) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

std::unique_lock<std::mutex> TerminalProgressLine::Hold() {
    std::unique_lock lock(mutex_);
    EraseLocked();
    return lock;
}

void TerminalProgressLine::Finish() {
    {
        std::lock_guard lock(mutex_);
        if (finished_) return;
        finished_ = true;
        EraseLocked();
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TerminalProgressLine::Loop() {
    // Ctrl+C belongs to the interrupt watcher, not to this thread.
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock lock(mutex_);
    while (!finished_) {
        wake_.wait_for(lock, interval_);
        if (finished_) break;
        Refresh();
    }
}

void TerminalProgressLine::Refresh() {
    const RunProgress::Snapshot snapshot = progress_.Read();
    const double rate = rate_.Sample(snapshot, RunProgress::Clock::now());
    if (!snapshot.running || !snapshot.transferActive || snapshot.transferElapsed < kShowAfter) {
        EraseLocked();
        return;
    }
    const int columns = Columns();
    // One column short of the width: a line that fills the last column would wrap on some
    // terminals, and the carriage return would then come back to the wrong line.
    const std::size_t room = columns > 1 ? static_cast<std::size_t>(columns - 1) : 1;
    const std::string line =
        TextToUtf8(FitToWidth(ProgressText(snapshot, rate), snapshot.url, room));
    if (shown_ && line == lastLine_) return;
    Write("\r" + line + "\x1b[K");
    shown_ = true;
    lastLine_ = line;
}

void TerminalProgressLine::EraseLocked() {
    if (!shown_) return;
    Write(kEraseLine);
    shown_ = false;
    lastLine_.clear();
}

void TerminalProgressLine::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // a terminal that is gone takes no line
        done += static_cast<std::size_t>(written);
    }
}

int TerminalProgressLine::Columns() const {
    winsize size{};
    if (::ioctl(descriptor_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace kolvane
