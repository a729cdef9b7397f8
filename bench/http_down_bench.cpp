// Down(..., SaveFile) of a large body from a loopback server, against `curl -o` on the same
// server in the same run. The body (mixed random and text bytes) is served from memory by
// cpp-httplib on 127.0.0.1; each side saves it to a file, the files are checked equal, and the
// best of ROUNDS runs of each side is kept.
//
//   http_down_bench [MEGABYTES] [ROUNDS]      (defaults: 200, 3)
//
// Down runs with the charset "-", which asks for no page text: what is measured is the
// transfer and the save, which is what curl -o does.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "hostlib/http/down.h"
#include "hostlib/http/http_get.h"
#include "util/charset.h"

namespace {

std::string MakeBody(std::size_t megabytes) {
    std::mt19937_64 random(20261216);
    std::string body;
    body.reserve(megabytes << 20);
    const std::size_t half = 512 * 1024;
    for (std::size_t block = 0; block < megabytes; ++block) {
        for (std::size_t i = 0; i < half; i += 8) {
            const std::uint64_t word = random();
            body.append(reinterpret_cast<const char*>(&word), 8);
        }
        std::size_t written = 0;
        for (int line = 0; written < half; ++line) {
            char text[64];
            const int length = std::snprintf(text, sizeof text, "%08d GET /page/%d.html 200\n",
                                             line, static_cast<int>(random() % 1000));
            const std::size_t take = std::min<std::size_t>(length, half - written);
            body.append(text, take);
            written += take;
        }
    }
    return body;
}

double Seconds(std::chrono::steady_clock::duration elapsed) {
    return std::chrono::duration<double>(elapsed).count();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const std::string body = MakeBody(megabytes);

    httplib::Server server;
    server.Get("/body", [&body](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            body.size(), "application/octet-stream",
            [&body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t chunk = std::min<std::size_t>(length, 1 << 20);
                sink.write(body.data() + offset, chunk);
                return true;
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/body";

    char pattern[] = "/tmp/kolvane-http-bench-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string ours = folder + "/ours.bin";
    const std::string theirs = folder + "/curl.bin";

    double bestOurs = 1e9, bestCurl = 1e9;
    for (int round = 0; round < rounds; ++round) {
        {
            kolvane::THttpGet client;
            kolvane::DownRequest request{kolvane::Utf8ToText(url), u"-", u"GET", u"",
                                         kolvane::Utf8ToText(ours)};
            const auto start = std::chrono::steady_clock::now();
            const std::u16string result =
                kolvane::Down(client, request, [](std::u16string_view) {});
            bestOurs = std::min(bestOurs, Seconds(std::chrono::steady_clock::now() - start));
            if (!result.empty()) {
                std::fprintf(stderr, "Down failed: %s\n", kolvane::TextToUtf8(result).c_str());
                return 1;
            }
        }
        const std::string command = "curl -s -o " + theirs + " " + url;
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        bestCurl = std::min(bestCurl, Seconds(std::chrono::steady_clock::now() - start));
    }
    const bool same = ReadFile(ours) == body && ReadFile(theirs) == body;
    server.stop();
    serving.join();
    std::filesystem::remove_all(folder);
    if (!same) {
        std::fprintf(stderr, "the saved files differ from the body\n");
        return 1;
    }
    const double size = static_cast<double>(body.size()) / 1e6;
    std::printf("Down(..., SaveFile) of %zu MiB over loopback, best of %d\n", megabytes, rounds);
    std::printf("  Down     %8.3f s  %8.1f MB/s\n", bestOurs, size / bestOurs);
    std::printf("  curl -o  %8.3f s  %8.1f MB/s\n", bestCurl, size / bestCurl);
    std::printf("  ratio (Down / curl -o, throughput)  %.2f\n", bestCurl / bestOurs);
    return 0;
}
