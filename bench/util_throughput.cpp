// Throughput of the file digest and the gzip stream reader, for comparison with md5sum and
// gzip -dc (bench/run_util_bench.sh runs both sides and prints the ratios).
//
//   util_throughput md5 FILE            prints the digest of FILE and the seconds it took
//   util_throughput gunzip FILE.gz OUT  unpacks FILE.gz into OUT, prints the seconds it took
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "util/error.h"
#include "util/gzip.h"
#include "util/md5.h"
#include "util/stream.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Usage() {
    std::fprintf(stderr,
                 "usage: util_throughput md5 FILE\n"
                 "       util_throughput gunzip FILE.gz OUT\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    try {
        if (mode == "md5" && argc == 3) {
            const auto start = std::chrono::steady_clock::now();
            const std::string hex = kolvane::Md5ToHex(kolvane::Md5OfFile(argv[2]));
            std::printf("%s %.6f\n", hex.c_str(), SecondsSince(start));
            return 0;
        }
        if (mode == "gunzip" && argc == 4) {
            const auto start = std::chrono::steady_clock::now();
            kolvane::FileStream source(argv[2], kolvane::FileStream::kOpenRead);
            kolvane::FileStream destination(argv[3], kolvane::FileStream::kOpenWrite);
            kolvane::GunzipStream(source, destination);
            std::printf("%.6f\n", SecondsSince(start));
            return 0;
        }
    } catch (const kolvane::Error& error) {
        std::fprintf(stderr, "%s: %s\n", error.ClassName().c_str(), error.what());
        return 1;
    }
    return Usage();
}
