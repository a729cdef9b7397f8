// Html2Txt throughput on a real page against python3's html.parser text extraction of the same
// page, in one run: MB/s of each side (page bytes over the median time) and the ratio.
//
//   html_to_text_bench [PAGE.html] [ROUNDS]
//
// PAGE defaults to the ffprobe manual of ffmpeg-doc (about 2 MB, scripts/install-deps.sh
// installs it). Python is timed inside its own process, so its start-up does not count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostlib/http/html_to_text.h"
#include "util/charset.h"

namespace {

constexpr const char* kDefaultPage = "/usr/share/doc/ffmpeg/manual/ffprobe-all.html";

// The peer: the text of every data event outside script and style, joined.
constexpr const char* kPythonPeer = R"(
import sys, time, html.parser
class TextExtractor(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.skip = 0
        self.parts = []
    def handle_starttag(self, tag, attrs):
        if tag in ("script", "style"): self.skip += 1
    def handle_endtag(self, tag):
        if tag in ("script", "style") and self.skip: self.skip -= 1
    def handle_data(self, data):
        if not self.skip: self.parts.append(data)
page = open(sys.argv[1], encoding="utf-8", errors="replace").read()
times = []
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    extractor = TextExtractor()
    extractor.feed(page)
    extractor.close()
    text = "".join(extractor.parts)
    times.append(time.perf_counter() - start)
times.sort()
print(times[len(times) // 2], len(text))
)";

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median seconds of [rounds] conversions of [html].
double TimeHtmlToText(const std::u16string& html, bool useIE, int rounds, std::size_t& length) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::string narrow = kolvane::TextToAnsi(kolvane::HtmlToText(html, 0, useIE));
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        length = narrow.size();
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : kDefaultPage;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string page = bytes.str();
    if (page.empty()) {
        std::fprintf(stderr, "cannot read %s (install ffmpeg-doc)\n", path.c_str());
        return 1;
    }
    const double megabytes = static_cast<double>(page.size()) / 1e6;
    // The page as Html2Txt receives it: text (a downloaded page is text already).
    const std::u16string html = kolvane::Utf8ToText(page);

    std::size_t ourLength = 0;
    std::size_t ieLength = 0;
    const double ours = TimeHtmlToText(html, false, rounds, ourLength);
    const double ie = TimeHtmlToText(html, true, rounds, ieLength);

    const std::string scriptPath = "/tmp/html_to_text_bench_peer.py";
    std::ofstream(scriptPath) << kPythonPeer;
    const std::string command =
        "python3 " + scriptPath + " '" + path + "' " + std::to_string(rounds);
    FILE* pipe = popen(command.c_str(), "r");
    double python = 0;
    std::size_t pythonLength = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%lf %zu", &python, &pythonLength) != 2) {
        std::fprintf(stderr, "python3 peer failed\n");
        return 1;
    }
    pclose(pipe);

    std::printf("page %s: %.2f MB, median of %d rounds\n", path.c_str(), megabytes, rounds);
    std::printf("%-32s %8.1f ms %8.1f MB/s  (%zu bytes of text)\n", "Html2Txt", ours * 1e3,
                megabytes / ours, ourLength);
    std::printf("%-32s %8.1f ms %8.1f MB/s  (%zu bytes of text)\n", "Html2Txt useIE (gumbo)",
                ie * 1e3, megabytes / ie, ieLength);
    std::printf("%-32s %8.1f ms %8.1f MB/s  (%zu characters of text)\n",
                "python3 html.parser", python * 1e3, megabytes / python, pythonLength);
    std::printf("ratio Html2Txt / python3: %.2f   useIE / python3: %.2f  (goal: above 1)\n",
                python / ours, python / ie);
    return 0;
}
