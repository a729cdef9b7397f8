// Filling a sorted string list through Text: the same lines, order and duplicates rule as adding
// the lines one at a time, in n log n.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "library/string_list.h"
#include "util/error.h"
#include "util/stop_request.h"

namespace kolvane {
namespace {

// The lines of [list] joined by "|", then "!" when filling it raised.
std::string Joined(const TStringList& list, bool raised) {
    std::string result;
    for (int i = 0; i < list.Count(); ++i) {
        if (i > 0) result += "|";
        for (char16_t c : list.Get(i)) result += static_cast<char>(c);
    }
    return raised ? result + "!" : result;
}

std::string FilledByText(TDuplicates duplicates, std::u16string_view text) {
    TStringList list;
    list.SetDuplicates(duplicates);
    list.SetSorted(true);
    bool raised = false;
    try {
        list.SetText(text);
    } catch (const Error&) {
        raised = true;
    }
    return Joined(list, raised);
}

std::string FilledByAdding(TDuplicates duplicates, const std::vector<std::u16string>& lines) {
    TStringList list;
    list.SetDuplicates(duplicates);
    list.SetSorted(true);
    bool raised = false;
    try {
        for (const std::u16string& line : lines) list.Add(line);
    } catch (const Error&) {
        raised = true;
    }
    return Joined(list, raised);
}

TEST(SortedText, MatchesAddingEachLine) {
    const std::vector<std::u16string> lines = {u"b", u"A", u"c", u"a", u"B", u"d", u"a", u"e"};
    std::u16string text;
    for (const std::u16string& line : lines) text += line + u"\r\n";
    struct Case {
        TDuplicates duplicates;
        const char* expected;
    };
    for (const Case& c :
         {Case{TDuplicates::dupAccept, "a|a|A|B|b|c|d|e"},
          Case{TDuplicates::dupIgnore, "A|b|c|d|e"}, Case{TDuplicates::dupError, "A|b|c!"}}) {
        EXPECT_EQ(FilledByText(c.duplicates, text), c.expected);
        EXPECT_EQ(FilledByAdding(c.duplicates, lines), c.expected);
    }
}

// The shortest of three fills of a sorted list with [count] equal lines, in seconds.
double SortedFillSeconds(int count) {
    std::u16string text;
    for (int i = 0; i < count; ++i) text += u"same\r\n";
    double best = 1e9;
    for (int attempt = 0; attempt < 3; ++attempt) {
        TStringList list;
        list.SetDuplicates(TDuplicates::dupAccept);
        list.SetSorted(true);
        const auto start = std::chrono::steady_clock::now();
        list.SetText(text);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(list.Count(), count);
        best = std::min(best, spent.count());
    }
    return best;
}

TEST(SortedText, FillGrowsAsNLogN) {
    const double small = SortedFillSeconds(40000);
    const double large = SortedFillSeconds(320000);
    std::printf("[ scaling  ] sorted Text of 40000 lines %.4f s, 320000 lines %.4f s\n", small,
                large);
    // Eight times the lines: about 10 times the time as n log n, 64 when quadratic.
    EXPECT_LT(large, small * 40);
}

}  // namespace
}  // namespace kolvane

namespace kolvane {
namespace {

// With the run's stop requested, sorting and filling leave with RunStopped; a stopped Sort
// leaves the lines as they were.
TEST(StringListStop, SortAndFillLeaveAtAStopRequest) {
    std::u16string text;
    for (int i = 0; i < 50000; ++i) text += (i % 2 == 0 ? u"b" : u"a") + std::u16string(u"\r\n");
    TStringList list;
    list.SetText(text);
    const std::atomic<bool> stop{true};
    StopRequestScope scope(&stop);
    EXPECT_THROW(list.Sort(), RunStopped);
    ASSERT_EQ(list.Count(), 50000);
    EXPECT_EQ(list.Get(0), u"b");
    EXPECT_EQ(list.Get(1), u"a");
    TStringList sorted;
    sorted.SetDuplicates(TDuplicates::dupAccept);
    sorted.SetSorted(true);
    EXPECT_THROW(sorted.SetText(text), RunStopped);
}

}  // namespace
}  // namespace kolvane
