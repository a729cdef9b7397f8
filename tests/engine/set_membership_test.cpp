// Set membership through its two doors: a set constructor written where it is checked (case
// selectors, "x in [...]") and the in operator over a set value held in a variable (an array
// with Null between the ends of a range). Both walk the entries with the same routine.
#include <gtest/gtest.h>

#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

struct MembershipCase {
    const char* value;
    const char* set;
    const char* expected;  // "written|held": the constructor's answer, then the held value's
};

class SetMembership : public ::testing::TestWithParam<MembershipCase> {};

TEST_P(SetMembership, ConstructorAndHeldValueAnswer) {
    const MembershipCase& c = GetParam();
    const std::string source = std::string("var v = ") + c.value + "; var s = " + c.set +
                               "; log(v in " + c.set + "); log(v in s);";
    ScriptTestHost host;
    EXPECT_EQ(host.Run(source), c.expected) << source;
}

const MembershipCase kCases[] = {
    {"3", "[1, 2..4]", "True|True"},
    {"4", "[1, 2..4]", "True|True"},  // both ends belong to a range
    {"5", "[1, 2..4]", "False|False"},
    {"1", "[1, 2..4]", "True|True"},
    {"7", "[1, 2..4, 7]", "True|True"},  // an entry after a range
    {"\"b\"", "[\"a\"..\"c\"]", "True|True"},
    {"\"d\"", "[\"a\"..\"c\"]", "False|False"},
    {"2.5", "[2..3]", "True|True"},
    // A range written high to low holds nothing when written, yet a held value equal to its
    // lower end still matches (the held form tests equality first).
    {"5", "[5..3]", "False|True"},
    {"4", "[5..3]", "False|False"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SetMembership, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace kolvane
