// Down, PageCharsetIsUtf8 and RebuildFormBody.
#include "hostlib/http/down.h"

#include <filesystem>

#include "engine/messages.h"
#include "hostlib/http/form_data_stream.h"
#include "hostlib/http/gzip_body.h"
#include "hostlib/http/http_get.h"
#include "util/big5.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/file_replacement.h"
#include "util/stream.h"
#include "util/stream_text.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

std::u16string UpperAscii(std::u16string_view text) {
    std::u16string upper(text);
    for (char16_t& c : upper) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return upper;
}

std::u16string LowerAscii(std::u16string_view text) {
    std::u16string lower(text);
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return lower;
}

// The multipart body of "name=value&name=file:path" items.
void AddFormItems(TFormDataStream& form, std::u16string_view postPra, const DownLog& log) {
    for (const std::u16string& item : SplitToArray(postPra, u"&")) {
        const std::size_t equals = item.find(u'=');
        if (equals == std::u16string::npos) continue;
        const std::u16string name = item.substr(0, equals);
        const std::u16string value = item.substr(equals + 1);
        try {
            if (LowerAscii(value.substr(0, 5)) == u"file:") {
                const std::u16string path = value.substr(5);
                std::error_code error;
                if (std::filesystem::is_regular_file(TextToUtf8(path), error)) {
                    form.AddFile(name, path, u"");
                } else {
                    log(Utf8ToText(FormatMessage1(http_texts::kPostFileMissing, path)));
                }
            } else {
                form.AddFormField(name, value);
            }
        } catch (const std::exception&) {
            // An item that cannot be added is left out; the others are still sent.
        }
    }
}

// The save path on this system: "\" taken as "/", and no doubled separators.
std::string SavePath(std::u16string_view saveFile) {
    std::u16string path(saveFile);
    for (char16_t& c : path) {
        if (c == u'\\') c = u'/';
    }
    for (std::size_t at = path.find(u"//"); at != std::u16string::npos; at = path.find(u"//")) {
        path.erase(at, 1);
    }
    return TextToUtf8(path);
}

// Writes the body through the whole-file writer, so a save that fails half-way (a full disk, a
// size limit) leaves the file it would replace as it was. As a download tool does, a body of
// hundreds of megabytes is not flushed to the disk before Down returns.
void SaveBody(std::u16string_view saveFile, std::string_view bytes) {
    const std::filesystem::path path(SavePath(saveFile));
    // A name holding a NUL character would create folders and a file at the name cut short.
    if (!IsUsableFileName(path.native())) return;
    try {
        if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
        FileReplacement file(path.string());
        file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        file.Commit(false);
    } catch (const std::exception&) {
        // A body that cannot be saved is not saved; the page text is still the result.
    }
}

// The page head PageCharsetIsUtf8 looks at, decoded from [bytes] in the ANSI code page
// without decoding the whole page. "</head>" is found in the bytes: "<" and "/" are never the
// second byte of a double-byte character, so a match there is the tag itself.
std::u16string AnsiHead(std::string_view bytes) {
    static constexpr std::string_view kTag = "</head>";
    for (std::size_t at = bytes.find('<'); at != std::string_view::npos;
         at = bytes.find('<', at + 1)) {
        if (bytes.size() - at < kTag.size()) break;
        bool same = true;
        for (std::size_t i = 0; i < kTag.size() && same; ++i) {
            char c = bytes[at + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == kTag[i];
        }
        if (same) {
            // Fast path: only the bytes before the tag are decoded.
            if (at > 0) return AnsiToText(bytes.substr(0, at)) + u"</head>";
            break;
        }
    }
    // No tag (or one at the very start): the first 500 characters, which no code page spreads
    // over more than 4 bytes each.
    std::u16string head = AnsiToText(bytes.substr(0, 2004));
    if (head.size() > 500) head.resize(500);
    return head;
}

// The page text of [bytes] by the charset argument (upper case).
std::u16string PageText(const THttpGet& client, const std::u16string& charSet,
                        std::string_view bytes) {
    if (charSet.empty() || charSet == u"CHECK") {
        if (PageCharsetIsUtf8(AnsiHead(bytes), client.ResponseCharSet())) {
            return DecodeBytesText(bytes, kCodePageUtf8);
        }
        return AnsiToText(bytes);
    }
    if (charSet == u"UTF-8") return DecodeBytesText(bytes, kCodePageUtf8);
    if (charSet == u"BIG5") return Big5ToSimplified(bytes);
    return u"";
}

}  // namespace

bool PageCharsetIsUtf8(std::u16string_view text, std::u16string_view responseCharset) {
    const std::u16string cs = LowerAscii(responseCharset);
    const std::u16string lowerText = LowerAscii(text);
    const std::size_t p = lowerText.find(u"</head>");
    std::u16string head(text.substr(0, p != std::u16string::npos && p > 0 ? p : 500));
    std::erase(head, u' ');
    head = LowerAscii(head);
    auto has = [](const std::u16string& where, std::u16string_view what) {
        return where.find(what) != std::u16string::npos;
    };
    if (has(head, u"charset=gb2312") || has(head, u"charset=gbk") || has(cs, u"gb2312") ||
        has(cs, u"gbk")) {
        return false;
    }
    return has(head, u"charset=utf-8") || has(cs, u"utf-8");
}

std::u16string RebuildFormBody(std::u16string_view postPra) {
    std::u16string body;
    for (const std::u16string& item : SplitToArray(postPra, u"&")) {
        const std::size_t equals = item.find(u'=');
        if (equals == std::u16string::npos) continue;
        body += item;  // the name, "=" and the value, as they were
        body += u'&';
    }
    return body;
}

std::u16string Down(THttpGet& client, const DownRequest& request, const DownLog& log) {
    const std::u16string charSet = UpperAscii(request.charSet);
    const std::u16string method = UpperAscii(request.method);
    ResponseBody buffer;
    const std::u16string rememberedContentType = client.Request().contentType;
    client.SetUrl(request.url);

    THttpGet::Outcome outcome;
    if (method == u"HEAD") {
        outcome = client.Head(request.url);
    } else if (method == u"POST" && request.postPra.find(u"file:") != std::u16string::npos) {
        client.Request().contentType = u"multipart/form-data";
        TFormDataStream form;
        AddFormItems(form, request.postPra, log);
        client.Request().contentType = Utf8ToText(form.RequestContentType());
        form.PrepareStreamForDispatch();
        outcome = client.Post(request.url, form.Bytes(), buffer);
    } else if (method == u"POST") {
        client.Request().contentType = u"application/x-www-form-urlencoded";
        const std::u16string body =
            charSet == u"UTF-8" ? RebuildFormBody(request.postPra) : request.postPra;
        outcome = client.Post(request.url, TextToAnsi(body), buffer);
    } else {
        client.Request().contentType = u"application/x-www-form-urlencoded";
        outcome = client.Get(request.url, buffer);
    }
    client.Request().contentType = rememberedContentType;

    // A failed transfer is absorbed: the code (0 without a response) is the answer, and the
    // client's LastError says why.
    if (client.ResponseCode() != 200) return Utf8ToText(std::to_string(client.ResponseCode()));

    std::string_view bytes = buffer.View();
    // The unpacked body stops growing at the client's body limit: a small gzip body that
    // inflates without end (a "gzip bomb") fails like any bad gzip body, and, as for those, the
    // raw bytes stand. A stop ends the unpacking and the run.
    ResponseBody unpacked;
    if (LowerAscii(client.ResponseHeader("Content-Encoding")) == u"gzip" &&
        GunzipBody(bytes, client.MaxBodyBytes(), unpacked)) {
        bytes = unpacked.View();
    }
    std::u16string result = PageText(client, charSet, bytes);
    if (!request.saveFile.empty()) SaveBody(request.saveFile, bytes);
    return result;
}

}  // namespace kolvane
