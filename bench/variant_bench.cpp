// Costs of the Variant hot paths: scalar operators (time and heap allocations per operation),
// copying shared text, and building a string by 200,000 appends in place against building it
// with a fresh joined value each time.
//
//   variant_bench            prints one line per case: nanoseconds per operation, allocations
//                            per operation
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "engine/variant_operations.h"

namespace {

// Every heap allocation of the program is counted, so the scalar cases can show none.
std::size_t allocations = 0;

template <typename Body>
void Measure(const char* name, long count, Body body) {
    const std::size_t allocationsBefore = allocations;
    const auto start = std::chrono::steady_clock::now();
    body(count);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-34s %10.1f ns/op %8.3f allocations/op\n", name, seconds * 1e9 / count,
                static_cast<double>(allocations - allocationsBefore) / count);
}

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main() {
    using kolvane::Variant;
    volatile std::int64_t sink = 0;

    Measure("Integer + Integer", 20'000'000, [&](long n) {
        Variant sum = Variant::FromInteger(0);
        const Variant one = Variant::FromInteger(1);
        for (long i = 0; i < n; ++i) sum = kolvane::VarAdd(sum, one);
        sink = sum.ToInt64();
    });
    Measure("Double * Integer", 20'000'000, [&](long n) {
        Variant product = Variant::FromDouble(1.0);
        const Variant factor = Variant::FromInteger(1);
        for (long i = 0; i < n; ++i) product = kolvane::VarMultiply(product, factor);
        sink = static_cast<std::int64_t>(product.ToDouble());
    });
    Measure("Integer < Double", 20'000'000, [&](long n) {
        const Variant a = Variant::FromInteger(3);
        const Variant b = Variant::FromDouble(3.5);
        std::int64_t trues = 0;
        for (long i = 0; i < n; ++i) trues += kolvane::VarLess(a, b);
        sink = trues;
    });
    Measure("copy of shared text", 20'000'000, [&](long n) {
        const Variant text = Variant::FromText(u"some text that is shared");
        std::int64_t total = 0;
        for (long i = 0; i < n; ++i) {
            Variant copy = text;
            total += copy.IsString();
        }
        sink = total;
    });
    Measure("s = s + x in place (200,000)", 200'000, [&](long n) {
        Variant s = Variant::FromText(u"");
        const Variant piece = Variant::FromText(u"ab");
        for (long i = 0; i < n; ++i) kolvane::VarAddInPlace(s, piece);
        sink = static_cast<std::int64_t>(s.Text().size());
    });
    Measure("s = s + x new value (20,000)", 20'000, [&](long n) {
        Variant s = Variant::FromText(u"");
        const Variant piece = Variant::FromText(u"ab");
        for (long i = 0; i < n; ++i) s = kolvane::VarAdd(s, piece);
        sink = static_cast<std::int64_t>(s.Text().size());
    });
    return sink == -1;
}
