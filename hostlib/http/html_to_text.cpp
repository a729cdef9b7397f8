// Html2Txt on TRegExp: the passes run on one object with the program's fixed options
// (case-insensitive, multi-line, newline "any", UTF-8).
#include "hostlib/http/html_to_text.h"

#include "engine/variables.h"
#include "engine/variant.h"
#include "hostlib/http/html_element_pass.h"
#include "hostlib/http/html_entities.h"
#include "hostlib/http/html_inner_text.h"
#include "hostlib/regex/reg_exp.h"
#include "hostlib/regex/replacement_text.h"
#include "util/charset.h"
#include "util/stop_request.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Removed wholesale: elements whose content is not page text, and comments. Each leaves a blank.
constexpr std::string_view kWhiteSpaceRuns = R"(\s{2,})";
// An element runs from its opening to the first closing after it (see ReplaceClosedElements).
constexpr std::string_view kHiddenOpenings =
    R"(<(?:(head)|(script)|(iframe)|(frame)|(noscript)|(noframes)|(option)|(style)))";
constexpr std::string_view kHiddenClosings = R"(<\/\1>)";
constexpr std::string_view kCommentOpenings = R"((<\!\-\-))";
constexpr std::string_view kCommentClosings = R"(\-\->)";
// Every remaining tag, block or inline, becomes a line break; the block tags go first.
constexpr std::string_view kBlockTags =
    R"(<(br|hr|li|ol|ul|dl|dd|dt|center|form|table|tr|marquee|div|pre|p|blockquote).*?>)";
constexpr std::string_view kAnyTag = R"(<.*?>)";
// Runs of line ends shortened.
constexpr std::string_view kLineFeedReturnRuns = R"((\n\r){3,})";
constexpr std::string_view kLineFeedRuns = R"(\n{3,})";
constexpr std::string_view kReturnRuns = R"(\r{3,})";
// Blank lines and spaces at line ends (U+3000, the ideographic space, counts as a space).
constexpr std::string_view kBlankLine = "(\\r\\n)[\\s\u3000]*(\\r\\n)";
constexpr std::string_view kSpacesAfterLineEnd = "(\\r\\n)[\\s\u3000]+";
constexpr std::string_view kSpacesBeforeLineEnd = "[\\s\u3000]+(\\r\\n)";
constexpr std::string_view kIdeographicSpaceAtLineEdge = "(^\u3000)+|(\u3000$)+";

// Whether [replacement] is copied as it is (holds no group reference or escape).
bool IsLiteral(std::string_view replacement) {
    return replacement.find_first_of("$\\") == std::string_view::npos;
}

// Replaces every match of [pattern] in [regExp]'s subject, left to right, by [replacement]
// ("$1" standing for the first group), as ReplaceAll does, but with the replacement given
// each time (an empty one removes) and the stop request polled between matches. Returns
// whether anything matched.
bool ReplaceEvery(TRegExp& regExp, std::string_view pattern, std::string_view replacement) {
    regExp.SetPattern(std::string(pattern));
    if (!regExp.Match()) return false;
    const std::string& subject = regExp.Subject();
    const bool literal = IsLiteral(replacement);
    std::string result;
    result.reserve(subject.size());
    std::size_t copied = 0;
    do {
        // Checked at every match: a pass with few matches far apart scans megabytes between
        // two of them, and the check is one relaxed load.
        ThrowIfStopRequested();
        const std::size_t offset = regExp.MatchedOffset();
        result.append(subject, copied, offset - copied);
        if (literal) {
            result.append(replacement);
        } else {
            AppendExpandedReplacement(result, replacement, regExp);
        }
        copied = offset + regExp.MatchedLength();
    } while (regExp.MatchAgain());
    result.append(subject, copied, std::string::npos);
    regExp.SetSubject(std::move(result));
    return true;
}

// Step 2 and the conversion to UTF-8 in one: line ends dropped, TABs made blanks.
std::string FlattenedUtf8(std::u16string_view html) {
    std::string bytes = TextToUtf8(html);
    std::size_t kept = 0;
    for (const char c : bytes) {
        if (c == '\r' || c == '\n') continue;
        bytes[kept++] = c == '\t' ? ' ' : c;
    }
    bytes.resize(kept);
    return bytes;
}

// The tags and what shows nothing removed (subject in UTF-8, one line).
void RemoveMarkup(TRegExp& regExp) {
    ReplaceEvery(regExp, kWhiteSpaceRuns, " ");
    ThrowIfStopRequested();
    ReplaceClosedElements(regExp, kHiddenOpenings, kHiddenClosings, " ");
    ThrowIfStopRequested();
    ReplaceClosedElements(regExp, kCommentOpenings, kCommentClosings, " ");
    ThrowIfStopRequested();
    ReplaceEvery(regExp, kBlockTags, kLineEnd);
    ThrowIfStopRequested();
    ReplaceEvery(regExp, kAnyTag, kLineEnd);
    ThrowIfStopRequested();
}

// [text] without its leading and trailing characters up to U+0020, without copying it.
void TrimInPlace(std::u16string& text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] <= u' ') --end;
    text.resize(end);
    std::size_t begin = 0;
    while (begin < end && text[begin] <= u' ') ++begin;
    text.erase(0, begin);
}

// The useIE variant: the text shown by the body of a document holding [text], its line ends
// written as <br>.
std::u16string DocumentBodyText(std::u16string_view text) {
    const std::u16string withBreaks = ReplaceText(text, u"\r\n", u"<br>", false, true);
    return Utf8ToText(BodyInnerText(TextToUtf8(withBreaks)));
}

// Runs of line ends shortened, then blank lines and edge spaces removed as [freeSpace] says.
void TidyLines(TRegExp& regExp, int freeSpace) {
    ReplaceEvery(regExp, kLineFeedReturnRuns, "\r\n\r\n");
    ReplaceEvery(regExp, kLineFeedRuns, kLineEnd);
    ReplaceEvery(regExp, kReturnRuns, kLineEnd);
    ThrowIfStopRequested();
    if (freeSpace == 1) {
        while (ReplaceEvery(regExp, kBlankLine, kLineEnd)) ThrowIfStopRequested();
    } else if (freeSpace >= 2) {
        ReplaceEvery(regExp, kSpacesAfterLineEnd, "$1");
        ReplaceEvery(regExp, kSpacesBeforeLineEnd, "$1");
        // Each pass removes one ideographic space per line edge ("^" holds only once in a run).
        while (ReplaceEvery(regExp, kIdeographicSpaceAtLineEdge, "")) ThrowIfStopRequested();
    }
}

}  // namespace

bool HoldsMarkup(std::u16string_view text) {
    return text.find(u'<') != std::u16string_view::npos &&
           text.find(u'>') != std::u16string_view::npos;
}

std::u16string HtmlToText(std::u16string_view html, int freeSpace, bool useIE) {
    if (!HoldsMarkup(html)) return std::u16string(html);
    const std::unique_ptr<TRegExp> regExp = CreateRegExp(u"", u"");
    regExp->SetSubject(FlattenedUtf8(html));
    RemoveMarkup(*regExp);

    std::u16string text = Utf8ToText(regExp->Subject());
    ReplaceTableEntities(text);
    if (useIE) {
        text = DocumentBodyText(text);
    } else if (std::optional<std::u16string> decoded = DecodeCharRefs(text)) {
        text = std::move(*decoded);
    }
    ThrowIfStopRequested();

    TrimInPlace(text);
    regExp->SetSubject(TextToUtf8(text));
    TidyLines(*regExp, freeSpace);
    text = Utf8ToText(regExp->Subject());
    TrimInPlace(text);
    text += u"\r\n";
    return text;
}

Variant Html2TxtFunction(void*, std::int32_t, TfsMethodHelper& caller) {
    const Variant& argument = caller.ParamValues(0);
    const Variant source = argument.IsNarrow() ? argument : argument.AsKind(VarKind::String);
    const int freeSpace = caller.ParamValues(1).ToInteger();
    const bool useIE = caller.ParamValues(2).ToBoolean();
    const std::u16string html = source.ToText();
    if (!HoldsMarkup(html)) return source;
    return Variant::FromNarrow(TextToAnsi(HtmlToText(html, freeSpace, useIE)));
}

}  // namespace kolvane
