// A loopback HTTP server for the download benchmarks that run kolvane-run itself: serves GET
// /body, MEGABYTES MiB of pseudo-random bytes of announced length, from cpp-httplib on
// 127.0.0.1 with a free port. It prints the body's URL on a line of its own, then serves until
// its standard input reaches its end (the script that started it closes it, or ends).
//
//   serve_body [MEGABYTES]      (default: 200)
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    // One mebibyte of random bytes, served over and over: the body costs the server no memory
    // to speak of and nothing to compute per request.
    std::string block(1 << 20, '\0');
    std::mt19937_64 random(20261218);
    for (std::size_t i = 0; i < block.size(); i += 8) {
        const std::uint64_t word = random();
        block.replace(i, 8, reinterpret_cast<const char*>(&word), 8);
    }
    httplib::Server server;
    server.Get("/body", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            megabytes << 20, "application/octet-stream",
            [&block](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                const std::size_t at = offset % block.size();
                const std::size_t chunk = std::min(length, block.size() - at);
                return sink.write(block.data() + at, chunk);
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    std::printf("http://127.0.0.1:%d/body\n", port);
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    server.stop();
    serving.join();
    return 0;
}
