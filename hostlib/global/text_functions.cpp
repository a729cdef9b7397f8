// The global functions that transform strings: replacing, splitting and cutting out, the URL,
// escape, Base64, UTF-8 and gzip encodings, MD5 digests, and resolving a link against the
// address of the page it was found on.
//
// Text arguments and results are UTF-16; the Base64, gzip and UTF-8 encoders read their
// argument as narrow bytes (a narrow value passes byte for byte) and some answer narrow values,
// so that encoded bytes travel unchanged from one function into the next.
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "engine/variables.h"
#include "engine/variant.h"
#include "hostlib/global/global_handlers.h"
#include "hostlib/regex/reg_exp.h"
#include "hostlib/regex/regex_routines.h"
#include "util/base64.h"
#include "util/charset.h"
#include "util/gzip.h"
#include "util/md5.h"
#include "util/text_helpers.h"
#include "util/url_coding.h"

namespace kolvane {

namespace {

// A digest as script text: 32 lower-case hexadecimal digits.
Variant DigestValue(const Md5Digest& digest) {
    return Variant::FromUtf8(Md5ToHex(digest));
}

// The text of a narrow value decoded with its own code page; any other value as text encoded
// in the ANSI code page and decoded back (characters the code page lacks become "?").
std::u16string NarrowRoundTrip(const Variant& value) {
    if (value.IsNarrow()) return DecodeBytes(value.NarrowBytes(), value.NarrowCodePage());
    return AnsiToText(value.ToNarrowBytes());
}

// Every "\" of [text] turned into "/", then the text trimmed of spaces and control characters.
std::u16string ForwardSlashesTrimmed(std::u16string text) {
    for (char16_t& c : text) {
        if (c == u'\\') c = u'/';
    }
    return TrimText(text);
}

// The address [path] stands for on the page at [url], before normalising.
std::u16string CandidateAddress(const std::u16string& url, const std::u16string& path,
                                TRegExp& regExp) {
    const char16_t first = path.empty() ? u'\0' : path[0];
    if (first == u'?' || first == u'#') return url + path;
    if (first == u'/') {
        // The scheme and host: everything from the first "/" after a plain host name goes.
        return RegReplaceText(url, u"(\\w+:\\/\\/[\\w\\.\\-]*?)/(.+)", u"$1", &regExp) + path;
    }
    const std::size_t lastSlash = url.rfind(u'/');
    const std::u16string folder =
        lastSlash == std::u16string::npos ? u"" : url.substr(0, lastSlash + 1);
    return folder + u"/" + path;
}

// [address] with a folder's closing "/" added, repeated "/" and the "." and ".." segments
// resolved; empty when it does not have the form of an address. Raises what the regular
// expressions raise.
std::u16string NormalisedAddress(const std::u16string& address, TRegExp& regExp) {
    std::u16string text = ForwardSlashesTrimmed(address);
    // A last segment without an extension (an optional "#" anchor allowed), without a query and
    // without a closing "/" names a folder.
    if (RegMatchAlternatives(text, u"(\\.\\w+(#\\w+)?)$||\\?[^\\/]+$||\\/$",
                             Variant::FromInteger(-1), &regExp)
            .empty()) {
        text += u'/';
    }
    regExp.SetPattern("^(/|\\w:/|(http|ftp)s?://[^/]+/)?(.*)$");
    regExp.SetSubject(TextToUtf8(text));
    if (!regExp.Match()) return u"";
    const std::u16string prefix = Utf8ToText(regExp.Group(1));
    std::u16string rest = Utf8ToText(regExp.Group(3));
    rest = RegReplaceText(rest, u"^\\/+", u"", &regExp);
    rest = RegReplaceText(rest, u"\\/+/", u"/", &regExp);

    std::vector<std::u16string> segments;
    for (std::u16string& segment : SplitToArray(rest, u"/")) {
        if (segment == u".") continue;
        if (segment == u"..") {
            if (!segments.empty()) segments.pop_back();
            continue;
        }
        segments.push_back(std::move(segment));
    }
    std::u16string result = prefix;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) result += u'/';
        result += segments[i];
    }
    return result;
}

// The link [path] found on the page at [url] as a full address; empty when it cannot be
// resolved. Never raises.
std::u16string ResolveLink(std::u16string url, std::u16string path) {
    try {
        url = ForwardSlashesTrimmed(std::move(url));
        path = ForwardSlashesTrimmed(std::move(path));
        // A scheme ("http:", "mailto:") or a drive letter near the start: already absolute.
        if (path.substr(0, 15).find(u':') != std::u16string::npos) return path;
        std::unique_ptr<TRegExp> regExp = CreateRegExp(u"", u"");
        return NormalisedAddress(CandidateAddress(url, path, *regExp), *regExp);
    } catch (const std::exception&) {
        return u"";
    }
}

// The part of [s] between the first [startText] and the first [endText] (both searched from
// the start, exactly; an empty one is never found); with [noEnd], the rest after [startText]
// when [endText] is missing. Empty otherwise.
std::u16string MiddleText(const std::u16string& s, const std::u16string& startText,
                          const std::u16string& endText, bool noEnd) {
    const std::size_t start = startText.empty() ? std::u16string::npos : s.find(startText);
    if (start == std::u16string::npos) return u"";
    const std::size_t from = start + startText.size();
    const std::size_t end = endText.empty() ? std::u16string::npos : s.find(endText);
    if (end != std::u16string::npos) return end > from ? s.substr(from, end - from) : u"";
    return noEnd ? s.substr(from) : u"";
}

// [sql] as a single-quoted literal: "\" doubled, "'" escaped as "\'".
std::u16string QuotedSql(const std::u16string& sql) {
    std::u16string result = u"'";
    result.reserve(sql.size() + 2);
    for (const char16_t c : sql) {
        if (c == u'\\' || c == u'\'') result += u'\\';
        result += c;
    }
    result += u'\'';
    return result;
}

}  // namespace

Variant GlobalReplace(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::u16string s = caller.ParamValues(0).ToText();
    if (s.empty()) return Variant::FromText(u"");
    return Variant::FromText(
        ReplaceText(s, caller.ParamValues(1).ToText(), caller.ParamValues(2).ToText(),
                    caller.ParamValues(3).ToBoolean(), caller.ParamValues(4).ToBoolean()));
}

Variant GlobalUrlEncode(void*, std::int32_t, TfsMethodHelper& caller) {
    const Variant url = caller.ParamValues(0);
    const std::string bytes =
        caller.ParamValues(1).ToBoolean() ? TextToUtf8(url.ToText()) : url.ToNarrowBytes();
    return Variant::FromText(UrlEncodeBytes(bytes, false));
}

Variant GlobalUrlDecode(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(UrlDecodeBytes(caller.ParamValues(0).ToNarrowBytes()));
}

Variant GlobalBase64ToStr(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromNarrow(Base64DecodeText(caller.ParamValues(0).ToNarrowBytes()));
}

Variant GlobalStrToBase64(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(Base64EncodeBytes(caller.ParamValues(0).ToNarrowBytes()));
}

Variant GlobalEscape(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(EscapeUnicode(caller.ParamValues(0).ToText()));
}

Variant GlobalUnescape(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(UnescapeUnicode(caller.ParamValues(0).ToText()));
}

Variant GlobalSqlQuote(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(QuotedSql(caller.ParamValues(0).ToText()));
}

Variant GlobalSplit(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::vector<std::u16string> pieces =
        SplitToArray(caller.ParamValues(0).ToText(), caller.ParamValues(1).ToText());
    std::vector<Variant> elements;
    elements.reserve(pieces.size());
    for (const std::u16string& piece : pieces) elements.push_back(Variant::FromText(piece));
    return Variant::MakeArray(std::span<const Variant>(elements));
}

Variant GlobalHigh(void*, std::int32_t, TfsMethodHelper& caller) {
    const Variant source = caller.ParamValues(0);
    if (!source.IsArray()) RaiseVariantTypeCast(source.VarType(), VarKind::Array);
    // The index of the last element once the array is counted from 0.
    return Variant::FromInteger(source.ArrayHighBound(1) - source.ArrayLowBound(1));
}

Variant GlobalLow(void*, std::int32_t, TfsMethodHelper&) {
    return Variant::FromInteger(0);
}

Variant GlobalMd5(void*, std::int32_t, TfsMethodHelper& caller) {
    return DigestValue(Md5OfText(caller.ParamValues(0).ToText()));
}

Variant GlobalFileMd5(void*, std::int32_t, TfsMethodHelper& caller) {
    return DigestValue(Md5OfFile(TextToUtf8(caller.ParamValues(0).ToText())));
}

Variant GlobalDeUtf8(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(Utf8ToText(caller.ParamValues(0).ToNarrowBytes()));
}

Variant GlobalEnUtf8(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromNarrow(TextToUtf8(caller.ParamValues(0).ToText()), kCodePageUtf8);
}

Variant GlobalGzDecode(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromNarrow(TextToAnsi(GunzipText(caller.ParamValues(0).ToNarrowBytes())));
}

Variant GlobalGzEncode(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromNarrow(GzipText(NarrowRoundTrip(caller.ParamValues(0))));
}

Variant GlobalGetMidStr(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::u16string s = caller.ParamValues(0).ToText();
    const std::u16string startText = caller.ParamValues(1).ToText();
    const std::u16string endText = caller.ParamValues(2).ToText();
    return Variant::FromText(MiddleText(s, startText, endText, caller.ParamValues(3).ToBoolean()));
}

Variant GlobalAbsPath(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(
        ResolveLink(caller.ParamValues(0).ToText(), caller.ParamValues(1).ToText()));
}

}  // namespace kolvane
