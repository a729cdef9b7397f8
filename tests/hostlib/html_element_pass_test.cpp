// The linear element and comment removal of Html2Txt gives exactly what one replace-all with
// the same pattern gives, and stays linear where that one is quadratic.
#include "hostlib/http/html_element_pass.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "hostlib/regex/reg_exp.h"

namespace kolvane {
namespace {

// The backreference \1 ties the closing to the name that opened, so a <script> runs past a
// </style> to its own </script>, and the lazy [\s\S]*? stops at the first such closing, across
// line ends too. Nothing is required after the name, so <header> counts as an opening of head.
constexpr const char* kHidden =
    R"(<(head|script|iframe|frame|noscript|noframes|option|style)[\s\S]*?<\/\1>)";
// The same names in the same order as kHidden, but each in a capturing group of its own inside a
// non-capturing one, so the number of the group that took part tells which name was opened. A name
// added to one list must be added to the other, or the test below no longer compares like with
// like.
constexpr const char* kHiddenOpenings =
    R"(<(?:(head)|(script)|(iframe)|(frame)|(noscript)|(noframes)|(option)|(style)))";
constexpr const char* kComments = R"((<\!\-\-[\s\S]*?\-\->))";
constexpr const char* kCommentOpenings = R"((<\!\-\-))";
// Not complete by itself: \1 stands for the name that the opening found.
constexpr const char* kHiddenClosings = R"(<\/\1>)";
constexpr const char* kCommentClosings = R"(\-\->)";

std::string WithReplaceAll(const std::string& subject, const char* pattern) {
    TRegExp regExp;
    regExp.SetPattern(pattern);
    regExp.SetSubject(subject);
    regExp.ReplaceAll(" ");
    return regExp.Subject();
}

// Only the subject is set here; both patterns go in as arguments, and the result is read back from
// the same object's subject, as in WithReplaceAll.
std::string WithClosedElements(const std::string& subject, const char* opening,
                               const char* closing) {
    TRegExp regExp;
    regExp.SetSubject(subject);
    ReplaceClosedElements(regExp, opening, closing, " ");
    return regExp.Subject();
}

TEST(HtmlElementPass, GivesWhatOneReplaceAllGives) {
    // Pieces that open, close, nearly open and nearly close; "\xC5\xBF" is U+017F (long s),
    // which matches "s" when case is ignored.
    const std::vector<std::string> pieces = {"<head>",
                                             "</head>",
                                             "<header>",
                                             "</HEAD>",
                                             "<script a=1>",
                                             "</script>",
                                             "</SCRIPT>",
                                             "<\xC5\xBF"
                                             "cript>",
                                             "</\xC5\xBF"
                                             "cript>",
                                             "<option>",
                                             "</option>",
                                             "<Option>",
                                             "<iframe>",
                                             "</iframe>",
                                             "<frame>",
                                             "</frame>",
                                             "<noscript>",
                                             "</noframes>",
                                             "<style>",
                                             "</style>",
                                             "<!--",
                                             "-->",
                                             "--",
                                             "<!-",
                                             "x",
                                             " ",
                                             "<",
                                             ">",
                                             "\xC3\xA9",
                                             "/"};
    // The fixed seed gives the same subjects in each run, since the standard defines the output of
    // mt19937, so a failing subject comes back on the next run.
    std::mt19937 random(15);
    for (int round = 0; round < 4000; ++round) {
        std::string subject;
        // 0 to 23 pieces, so the empty subject can come up too.
        const int count = static_cast<int>(random() % 24);
        for (int i = 0; i < count; ++i) subject += pieces[random() % pieces.size()];
        ASSERT_EQ(WithClosedElements(subject, kHiddenOpenings, kHiddenClosings),
                  WithReplaceAll(subject, kHidden))
            << subject;
        ASSERT_EQ(WithClosedElements(subject, kCommentOpenings, kCommentClosings),
                  WithReplaceAll(subject, kComments))
            << subject;
    }
}

TEST(HtmlElementPass, ManyUnclosedOpeningsStayLinear) {
    // 20,000 options without </option> before 2 MB of text: one replace-all would scan the
    // 2 MB again for each of them (minutes); here the first failure settles all the others.
    std::string page = "<select>";
    for (int i = 0; i < 20000; ++i) page += "<option value=1>item";
    // A closed element after the unclosed options: giving up on option must not mean giving up on
    // script.
    page += "</select><script>x</script>";
    for (int i = 0; i < 70000; ++i) page += "<p>some text here</p>";
    const auto start = std::chrono::steady_clock::now();
    const std::string result = WithClosedElements(page, kHiddenOpenings, kHiddenClosings);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The 18 characters of the script element become one blank, so 1,870,035 bytes shrink to
    // 1,870,018; the unclosed options stay as they are.
    EXPECT_EQ(result.size(), page.size() - std::string("<script>x</script>").size() + 1);
}

}  // namespace
}  // namespace kolvane
