// Fuzzes the tokenizer: arbitrary UTF-16 text under one of several settings (picked by the first
// input byte) is read to its end with every reader. Each successful read advances the position,
// a failed one leaves it where it was, positions stay inside the text and convert to line:column
// and back, and string and number tokens convert to values (or raise a conversion error).
#include "engine/tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/variant.h"
#include "util/error.h"

namespace {

using kolvane::TfsParser;

void Configure(TfsParser& parser, std::uint8_t settings) {
    parser.SetCaseSensitive(settings & 0x01);
    parser.Clear();
    for (const char16_t* keyword : {u"if", u"begin", u"End", u"while"}) {
        parser.Keywords().Add(keyword);
    }
    if (settings & 0x02) parser.SetSkipEOL(false);
    if (settings & 0x04) {
        // C-like: backslash escapes, double quotes, 0x numbers, /* */ comments.
        parser.SetSpecStrChar(true);
        parser.SetStringQuotes(u"\"");
        parser.SetHexSequence(u"0x");
        parser.SetCommentBlock1(u"/*,*/");
        parser.SetCommentBlock2(u"");
    }
    if (settings & 0x08) {
        // Basic-like: ' comments, a line-continuation character, &H numbers.
        parser.SetCommentLine1(u"'");
        parser.SetCommentLine2(u"rem");
        parser.SetSkiPChar(u"_");
        parser.SetHexSequence(u"&H");
        parser.ConstructCharset(u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    }
    if (settings & 0x10) parser.SetCommentBlock1(u"{{,}");  // parts of unequal length
    if (settings & 0x20) parser.SetSkipSpace(false);
    if (settings & 0x40) parser.SetHexSequence(u"");
    if (settings & 0x80) parser.SetStringQuotes(u"");
}

void CheckPosition(const TfsParser& parser) {
    const int position = parser.Position();
    if (position < 1 || position > parser.Size() + 1) std::abort();
    const kolvane::TextPoint point = kolvane::PosToPoint(parser.GetXYPosition());
    if (parser.GetPlainPosition(point) != position) std::abort();
}

void CheckConversion(const std::u16string& token, bool isString) {
    try {
        const kolvane::Variant value = kolvane::TokenToVariant(token);
        if (isString &&
            (!value.IsUnicodeString() || value.Text() != token.substr(1, token.size() - 2))) {
            std::abort();
        }
        if (!isString && !value.IsNumber()) std::abort();
    } catch (const kolvane::Error& error) {
        // Number tokens such as $1F.5 are no valid number; strings always convert.
        if (isString || error.ClassName() != "EConvertError") std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    TfsParser parser;
    Configure(parser, data[0]);
    std::u16string text;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    parser.SetText(text);

    for (;;) {
        CheckPosition(parser);
        const int before = parser.Position();
        bool advanced = false;
        if (parser.GetEOL()) {
            if (parser.Position() <= before) std::abort();
            continue;
        }
        // GetEOL skips blanks; every reader below starts from there.
        const int start = parser.Position();
        using Reader = std::u16string (TfsParser::*)();
        for (Reader reader : {&TfsParser::GetIdent, &TfsParser::GetWord, &TfsParser::GetNumber,
                              &TfsParser::GetString, &TfsParser::GetChar}) {
            const std::u16string token = (parser.*reader)();
            if (token.empty()) {
                if (parser.Position() != start) std::abort();
                continue;
            }
            if (parser.Position() <= start) std::abort();
            if (reader == &TfsParser::GetString) {
                if (token.size() < 2 || token.front() != u'\'' || token.back() != u'\'') {
                    std::abort();
                }
                CheckConversion(token, true);
            }
            if (reader == &TfsParser::GetNumber) CheckConversion(token, false);
            if (reader == &TfsParser::GetIdent && parser.IsKeyWord(token)) std::abort();
            if (reader == &TfsParser::GetChar && token == u"<") {
                // An embedded expression: its body, then the closing bracket if any.
                const int bodyStart = parser.Position();
                const std::u16string body = parser.GetFRString();
                if (parser.Position() != bodyStart + static_cast<int>(body.size())) std::abort();
            }
            advanced = true;
            break;
        }
        if (!advanced) {
            // Nothing starts here (say a digit after a hexadecimal prefix with no digits): the
            // walk ends, with the position still where the failed readers left it.
            if (parser.Position() != start) std::abort();
            break;
        }
    }
    return 0;
}
