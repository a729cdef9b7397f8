// LargeBlockAllocator: containers keep their contents across growth past the huge page size and
// back; a block of the huge page size or more comes as its own mapping, released when freed.
#include "util/large_blocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace kolvane {
namespace {

// Whether /proc/self/maps lists a mapping starting at [address].
bool IsMappingStart(const void* address) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(maps, line)) {
        if (std::stoull(line.substr(0, line.find('-')), nullptr, 16) == wanted) return true;
    }
    return false;
}

TEST(LargeBlocks, ContainersKeepTheirContentsAcrossEverySize) {
    std::vector<std::int64_t, LargeBlockAllocator<std::int64_t>> values;
    const std::int64_t count = 3 * static_cast<std::int64_t>(kHugePageBytes / sizeof(std::int64_t));
    for (std::int64_t i = 0; i < count; ++i) values.push_back(i * 7);
    for (std::int64_t i = 0; i < count; i += 4099) ASSERT_EQ(values[i], i * 7);
    values.resize(10);
    values.shrink_to_fit();
    EXPECT_EQ(values.back(), 63);

    std::vector<std::u16string, LargeBlockAllocator<std::u16string>> texts(100000, u"line");
    texts.insert(texts.begin(), u"first");
    EXPECT_EQ(texts.front(), u"first");
    EXPECT_EQ(texts[100000], u"line");
}

TEST(LargeBlocks, LargeBlocksAreMappingsOfTheirOwn) {
    LargeBlockAllocator<char> allocator;
    char* small = allocator.allocate(1000);
    small[999] = 1;
    allocator.deallocate(small, 1000);
    if (kLargeBlockBytes != kHugePageBytes) GTEST_SKIP() << "built with AddressSanitizer";
    const std::size_t size = kHugePageBytes + 1;
    char* large = allocator.allocate(size);
    EXPECT_TRUE(IsMappingStart(large));
    EXPECT_EQ(large[size - 1], 0);  // fresh mappings are zeroed
    large[0] = 'a';
    large[size - 1] = 'z';
    allocator.deallocate(large, size);
    EXPECT_FALSE(IsMappingStart(large));
}

TEST(LargeBlocks, ACountPastTheAddressSpaceFails) {
    LargeBlockAllocator<std::int64_t> allocator;
    EXPECT_THROW(allocator.allocate(static_cast<std::size_t>(-1) / 4), std::bad_array_new_length);
}

}  // namespace
}  // namespace kolvane
