// Html2Txt: the passes, the entity table, the character references, the line clean-up by
// freespace, the useIE variant, the stop request, and large pages written by others.
#include "hostlib/http/html_to_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "hostlib/http/html_entities.h"
#include "util/charset.h"
#include "util/stop_request.h"

namespace kolvane {
namespace {

struct Case {
    const char* name;
    std::u16string html;
    int freeSpace;
    bool useIE;
    std::u16string expected;
};

class HtmlToTextCases : public ::testing::TestWithParam<Case> {};

TEST_P(HtmlToTextCases, GivesTheText) {
    const Case& c = GetParam();
    EXPECT_EQ(Utf8ToText(TextToUtf8(HtmlToText(c.html, c.freeSpace, c.useIE))), c.expected)
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Html2Txt, HtmlToTextCases,
    ::testing::Values(
        // Without both "<" and ">" nothing is converted, not even a line end added.
        Case{"plain", u"plain text", 0, false, u"plain text"},
        Case{"only_gt", u"a > b &amp; \r\n", 0, false, u"a > b &amp; \r\n"},
        Case{"paragraphs", u"<p>a</p><p>b</p>", 0, false, u"a\r\n\r\nb\r\n"},
        // Inline tags become line breaks too; the entity and the reference are decoded.
        Case{"inline_entity_reference", u"<b>x</b> &amp; &#65;", 0, false, u"x\r\n & A\r\n"},
        // Elements that show nothing and comments leave one blank; line ends in the source
        // vanish, TABs and runs of white space become one blank.
        Case{"hidden_elements",
             u"<html><HEAD><title>t</title></head><body>a<script type=x>if (a<b) f();</SCRIPT>"
             u"b<style>p{}</style>c</body></html>",
             0, false, u"a b c\r\n"},
        Case{"option_and_iframe", u"<select><option>1</option></select>x<iframe src=y></iframe>", 0,
             false, u"x\r\n"},
        Case{"comment", u"a<!-- <p>hidden</p> -->b<br>c", 0, false, u"a b\r\nc\r\n"},
        Case{"source_line_ends_and_tabs", u"a\r\nb<br>c\td   e\n", 0, false, u"ab\r\nc d e\r\n"},
        // A "<" whose ">" comes only after a line end that survives is no tag.
        Case{"tag_across_vertical_tab", u"<i>a <x\vy> b</i>", 0, false, u"a <x\vy> b\r\n"},
        // The table in order: "&amp;" twice, so "&amp;amp;" ends as ";" and "&amp;lt;" as "<";
        // entities ignore case; "&reg;" is the registered sign.
        Case{"entity_table",
             u"<i>&nbsp;1&amp;amp;2&amp;lt;3&LT;4&Gt;5&quot;6&acute;7&reg;8&REG;9&tims;&divide;"
             u"&rdquo;&ldquo;&lsquo;&rsquo;&hellip;&MDash;&copy;</i>",
             0, false,
             u"1;2<3<4>5\"6'7\u00AE8\u00AE9\u00D7\u00F7\u201D\u201C\u2018\u2019\u2026\u2014"
             u"&copy;\r\n"},
        // Case is ignored as the shared text routine ignores it: U+017F (long s) is an "S".
        Case{"entity_with_long_s", u"<i>a&nb\u017Fp;b</i>", 0, false, u"a b\r\n"},
        // Decimal references: up to seven digits, modulo 65536, the character after the
        // digits dropped; "&#" before a non-digit loses that character; hexadecimal is not read.
        // The CR after the last "&#" goes with it.
        Case{"references", u"<i>&#65;&#66 x&#0000067;&#128512;&#12345678;|&#x41;|&#20013;&#</i>z",
             0, false, u"ABxC\uF600\uD687;|&#41;|\u4E2D&#\nz\r\n"},
        Case{"reference_at_end", u"<i>&#65;</i>&#65", 0, false, u"A\r\nA\r\n"},
        // A text ending in "&#" cannot be read: the references stay as they are.
        Case{"unreadable_reference", u"<i>&#65;</i>&#", 0, false, u"&#65;\r\n&#\r\n"},
        // Runs of line ends: three LF CR pairs become two line ends (CR before and LF after
        // stay).
        Case{"line_end_runs", u"a<br><br><br><br>b", 0, false, u"a\r\r\n\r\n\nb\r\n"},
        Case{"blank_lines_kept", u"a<br><br> <br>b", 0, false, u"a\r\n\r\n \r\nb\r\n"},
        Case{"freespace_1", u"a<br><br> <br>b<p>\u3000</p>c", 1, false, u"a\r\nb\r\nc\r\n"},
        // freespace 2: spaces at line edges go, ideographic ones too, however many.
        Case{"freespace_2",
             u"<p>\u3000\u3000a\u3000</p><p> b \u3000</p><div>\u3000\u3000\u3000c</div>", 2, false,
             u"a\r\nb\r\nc\r\n"},
        Case{"freespace_2_first_line", u"\u3000\u3000\u3000x<br>y", 2, false, u"x\r\ny\r\n"},
        // useIE: the text of the document's body. Decoded "&lt;" and "&gt;" make tags, line
        // ends become <br>, block elements stand on their own lines, cells are TAB-separated.
        Case{"ie_paragraphs", u"<p>a &amp;lt;b&amp;gt;x&amp;lt;/b&amp;gt; &#65;</p><p>x   y</p>", 0,
             true, u"a x A\r\n\r\nx y\r\n"},
        Case{"ie_blocks", u"<i>&lt;div&gt;one&lt;/div&gt;two&lt;p&gt;three&lt;/p&gt;four</i>", 0,
             true, u"one\r\ntwo\r\n\r\nthree\r\n\r\nfour\r\n"},
        Case{"ie_table",
             u"<i>&lt;table&gt;&lt;tr&gt;&lt;td&gt;a&lt;td&gt;b&lt;tr&gt;&lt;td&gt;c&lt;/table&gt;"
             u"</i>",
             0, true, u"a\tb\r\nc\r\n"},
        Case{"ie_hidden_and_named_entities",
             u"<i>&lt;script&gt;x()&lt;/script&gt;y &amp;copy; &amp;#x41;</i>", 0, true,
             u"y \u00A9 A\r\n"},
        Case{"ie_preformatted", u"<i>&lt;pre&gt;a&nbsp;&nbsp;b&lt;/pre&gt;c</i>", 0, true,
             u"a  b\r\nc\r\n"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(HtmlToTextIE, DeepNestingStaysFastAndKeepsBlocksOnTheirLines) {
    // 150,000 nested divisions: the parser's tree building would take hours at that depth;
    // beyond 512 levels each becomes a sibling of the deepest, as in a browser.
    std::u16string html = u"<i>";
    for (int i = 0; i < 150000; ++i) html += u"&lt;div&gt;x";
    html += u"</i>";
    const auto start = std::chrono::steady_clock::now();
    const std::u16string text = HtmlToText(html, 0, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    std::u16string expected;
    for (int i = 0; i < 150000; ++i) expected += u"x\r\n";
    EXPECT_EQ(text, expected);
}

TEST(HtmlToTextLarge, AnUnclosedCommentBeforeMegabytesOfPageGivesTheText) {
    // The comment finds no end, so it stays as text (the line break of the <p> after it stops
    // the tag pass short of a ">"); the 12 MB after it are searched once for a closing.
    std::u16string html = u"<!-- never closed ";
    std::u16string expected = u"<!-- never closed \r\n";
    for (int i = 0; i < 700'000; ++i) {
        const std::u16string line = u"line " + Utf8ToText(std::to_string(i));
        html += u"<p>" + line + u"</p>";
        expected += line + u"\r\n";
    }
    const auto start = std::chrono::steady_clock::now();
    const std::u16string text = HtmlToText(html, 1, false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    // Compared without gtest's diff, which is quadratic in the texts' length.
    const std::size_t differs =
        std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first -
        text.begin();
    EXPECT_TRUE(text == expected) << "lengths " << text.size() << " and " << expected.size()
                                  << ", first difference at " << differs << ": "
                                  << TextToUtf8(text.substr(differs > 20 ? differs - 20 : 0, 60));
}

TEST(HtmlEntities, DecodeCharRefsFailsOnlyOnATrailingMarker) {
    EXPECT_EQ(DecodeCharRefs(u"no references"), u"no references");
    // The "&" of the second marker goes with the first, which has no digits.
    EXPECT_EQ(DecodeCharRefs(u"&#&#66;"), u"&##66;");
    EXPECT_FALSE(DecodeCharRefs(u"a&#66;b&#").has_value());
}

// A large page, written by others, that the test command installs (scripts/install-deps.sh).
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

constexpr const char* kManualFolder = "/usr/share/doc/ffmpeg/manual/";

std::string ManualPage(const char* name) {
    const std::string path = std::string(kManualFolder) + name;
    std::string page = ReadFile(path);
    if (page.empty()) {
        ADD_FAILURE() << path << " is missing: run scripts/install-deps.sh (package ffmpeg-doc)";
    }
    return page;
}

// The distinct words of four letters or more in [text].
std::set<std::string> WordsOf(const std::string& text) {
    std::set<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            word.push_back(c);
            continue;
        }
        if (word.size() >= 4) words.insert(word);
        word.clear();
    }
    return words;
}

// The words python3's html.parser finds in the text of [path], outside the elements Html2Txt
// drops, with the line ends of the source removed as Html2Txt removes them (so a word at the
// start of a source line joins the last word of the line before).
std::set<std::string> PythonWords(const std::string& path) {
    const std::string command =
        "python3 -c '\n"
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "    skip = {\"head\",\"script\",\"style\",\"option\",\"iframe\",\"frame\",\"noscript\","
        "\"noframes\"}\n"
        "    def __init__(s): super().__init__(); s.depth = 0; s.out = []\n"
        "    def handle_starttag(s, t, a): s.depth += t in s.skip\n"
        "    def handle_endtag(s, t): s.depth -= t in s.skip and s.depth > 0\n"
        "    def handle_data(s, d): s.depth or s.out.append(d.replace(\"\\r\", "
        "\"\").replace(\"\\n\", \"\"))\n"
        "p = P(); p.feed(open(sys.argv[1], encoding=\"utf-8\").read()); print(\" \".join(p.out))\n"
        "' " +
        path;
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    if (pipe != nullptr) {
        char buffer[65536];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return WordsOf(text);
}

class ManualPages : public ::testing::TestWithParam<const char*> {};

TEST_P(ManualPages, ConvertWithTheWordsPythonFinds) {
    const std::string page = ManualPage(GetParam());
    ASSERT_GE(page.size(), std::size_t{1} << 20);
    const std::u16string html = Utf8ToText(page);
    const std::string text = TextToUtf8(HtmlToText(html, 1, false));
    ASSERT_GE(text.size(), page.size() / 4);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);  // freespace 1: no blank line
    EXPECT_EQ(text.find("</a>"), std::string::npos);
    EXPECT_EQ(text.find("href="), std::string::npos);
    // Nearly every word python's parser sees in the page's text is in ours (ours removes a
    // little more: "<option" also starts elements such as <optional> written in prose).
    const std::set<std::string> ours = WordsOf(text);
    const std::set<std::string> theirs = PythonWords(std::string(kManualFolder) + GetParam());
    ASSERT_GT(theirs.size(), 1000u);
    std::size_t missing = 0;
    std::string missingWords;
    for (const std::string& word : theirs) {
        if (ours.count(word) != 0) continue;
        if (++missing <= 60) missingWords += word + " ";
    }
    EXPECT_LT(missing * 100, theirs.size())
        << missing << " of " << theirs.size() << " missing: " << missingWords;

    // The useIE variant reads the same words.
    const std::string shown = TextToUtf8(HtmlToText(html, 0, true));
    EXPECT_GE(shown.size(), page.size() / 4);
    const std::set<std::string> shownWords = WordsOf(shown);
    std::size_t missingShown = 0;
    for (const std::string& word : ours) missingShown += shownWords.count(word) == 0;
    EXPECT_LT(missingShown * 100, ours.size()) << missingShown << " of " << ours.size();
}

INSTANTIATE_TEST_SUITE_P(Html2Txt, ManualPages,
                         ::testing::Values("ffmpeg-all.html", "ffmpeg-filters.html",
                                           "ffprobe-all.html"));

TEST(HtmlToTextStop, AStopRequestEndsALongConversionAtOnce) {
    std::string page = ManualPage("ffmpeg-all.html");
    ASSERT_FALSE(page.empty());
    std::string big;
    for (int i = 0; i < 4; ++i) big += page;  // 10 MB
    const std::u16string html = Utf8ToText(big);
    using Clock = std::chrono::steady_clock;
    // The whole conversion first, to scale the test to this build and machine.
    const auto fullStart = Clock::now();
    HtmlToText(html, 2, false);
    const auto full = Clock::now() - fullStart;

    std::atomic<bool> stop{false};
    Clock::time_point stoppedAt;
    std::thread stopper([&] {
        std::this_thread::sleep_for(full / 4);
        stoppedAt = Clock::now();
        stop = true;
    });
    bool stopped = false;
    {
        StopRequestScope scope(&stop);
        try {
            HtmlToText(html, 2, false);
        } catch (const RunStopped&) {
            stopped = true;
        }
    }
    const auto endedAt = Clock::now();
    stopper.join();
    ASSERT_TRUE(stopped) << "the conversion ended before the stop request";
    // Three quarters of the work were left; the stop ends it within one step of some twenty.
    EXPECT_LT(endedAt - stoppedAt, full / 5)
        << std::chrono::duration<double, std::milli>(endedAt - stoppedAt).count() << " ms of "
        << std::chrono::duration<double, std::milli>(full).count() << " ms";
}

}  // namespace
}  // namespace kolvane
