// Down: fetching a page through the run's client — GET, POST (urlencoded or multipart) or
// HEAD — unpacking gzip bodies, choosing the page's charset, and saving the body to a file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace kolvane {

class THttpGet;

// Where Down's log line goes (the run's log): only a multipart POST's missing file is logged.
using DownLog = std::function<void(std::u16string_view line)>;

// The arguments of Down, as text.
struct DownRequest {
    std::u16string url;
    std::u16string charSet = u"CHECK";
    std::u16string method = u"GET";
    std::u16string postPra;
    std::u16string saveFile;
};

// Fetches [request] with [client]: the page text after a 200 response (saved to saveFile when
// one is named), "" for HEAD or an unknown charset, otherwise the response code as text ("0"
// when no complete response came). Never raises for a failed transfer and logs none: the client's
// LastError says why. A stop while a gzip body is unpacked raises RunStopped.
std::u16string Down(THttpGet& client, const DownRequest& request, const DownLog& log);

// Whether a page is UTF-8: its head (the text before "</head>", else the first 500 characters,
// blanks removed, lower case) or the response's charset declares utf-8 and neither declares
// gb2312 or gbk.
bool PageCharsetIsUtf8(std::u16string_view text, std::u16string_view responseCharset);

// A urlencoded body rebuilt item by item: items without "=" are dropped, every other item is
// followed by "&".
std::u16string RebuildFormBody(std::u16string_view postPra);

}  // namespace kolvane
