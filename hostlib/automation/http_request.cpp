// XMLHTTP and WinHttpRequest: open, setRequestHeader, send, the response members, the settings.
#include "hostlib/automation/http_request.h"

#include <algorithm>

#include "engine/variables.h"
#include "util/charset.h"
#include "util/stop_request.h"

namespace kolvane {

namespace {

using Self = THttpRequest;

// The reason phrase of a status code.
const char* ReasonPhrase(std::int32_t status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

void RequireResponse(Self& self) {
    if (self.readyState_ != 4) {
        self.Fail("The data necessary to complete this operation is not yet available");
    }
}

// open(method, url, async, user, password): the user and password go to the server as
// credentials, never into the address, so that nothing they hold can change where the request
// goes.
Variant Open(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 2);
    std::u16string verb = args[0].ToText();
    THttpGet::RequireMethodText(verb);
    self.verb_ = std::move(verb);
    self.url_ = args[1].ToText();
    self.Client().SetServerCredentials(HasArgument(args, 3) ? args[3].ToText() : u"",
                                       HasArgument(args, 4) ? args[4].ToText() : u"");
    self.Client().ClearCustomHeaders();
    self.Client().Request().contentType.clear();
    self.readyState_ = 1;
    return Variant();
}

Variant SetRequestHeader(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 2);
    if (self.readyState_ != 1) self.Fail("Unspecified error: open must come first");
    const std::u16string name = args[0].ToText();
    if (UpperCaseName(name) == u"CONTENT-TYPE") {
        self.Client().SetRequestHeader(&THttpGet::RequestHeaders::contentType, args[1].ToText());
    } else {
        self.Client().SetCustomHeader(name, args[1].ToText());
    }
    return Variant();
}

// send(body): text goes out as UTF-8, a narrow value byte for byte.
Variant Send(Self& self, DispatchCall, std::span<Variant> args) {
    if (self.readyState_ != 1) self.Fail("Unspecified error: open must come first");
    std::string content;
    if (HasArgument(args, 0)) {
        content = args[0].IsNarrow() ? args[0].NarrowBytes() : TextToUtf8(args[0].ToText());
    }
    const THttpGet::Outcome outcome = self.Client().Send(self.verb_, self.url_, content, self.body_);
    ThrowIfStopRequested();
    if (!outcome.completed) self.Fail("The request failed: " + outcome.error);
    self.readyState_ = 4;
    return Variant();
}

Variant Abort(Self& self, DispatchCall, std::span<Variant>) {
    self.readyState_ = 0;
    self.body_.Clear();
    return Variant();
}

Variant Status(Self& self, DispatchCall, std::span<Variant>) {
    RequireResponse(self);
    return Variant::FromInteger(self.Client().ResponseCode());
}

Variant StatusText(Self& self, DispatchCall, std::span<Variant>) {
    RequireResponse(self);
    return Variant::FromUtf8(ReasonPhrase(self.Client().ResponseCode()));
}

Variant ReadyState(Self& self, DispatchCall, std::span<Variant>) {
    return Variant::FromInteger(self.readyState_);
}

// The body as text: the charset of the Content-Type, else a byte-order mark, else UTF-8.
Variant ResponseText(Self& self, DispatchCall, std::span<Variant>) {
    RequireResponse(self);
    std::string_view bytes = self.body_.View();
    const std::u16string charset = self.Client().ResponseCharSet();
    if (!charset.empty()) {
        if (auto codePage = CodePageFromName(TextToUtf8(charset))) {
            return Variant::FromText(DecodeBytes(bytes, *codePage));
        }
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return Variant::FromText(Utf8ToText(bytes));
}

// The body's bytes, as a narrow value.
Variant ResponseBody(Self& self, DispatchCall, std::span<Variant>) {
    RequireResponse(self);
    return Variant::FromNarrow(std::string(self.body_.View()));
}

Variant GetResponseHeader(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    RequireResponse(self);
    return Variant::FromText(self.Client().ResponseHeader(TextToUtf8(args[0].ToText())));
}

// Every header as "Name: value" with CR LF after each.
Variant GetAllResponseHeaders(Self& self, DispatchCall, std::span<Variant>) {
    RequireResponse(self);
    std::string text;
    for (const auto& [name, value] : self.Client().ResponseHeaders()) {
        text += name + ": " + value + "\r\n";
    }
    return Variant::FromText(AnsiToText(text));
}

// SetTimeouts(resolve, connect, send, receive) in milliseconds: the connect timeout, and the
// longest silence while receiving.
Variant SetTimeouts(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 4);
    const std::int32_t connect = args[1].ToInteger();
    const std::int32_t receive = args[3].ToInteger();
    if (connect > 0) self.Client().SetConnectTimeout(connect);
    if (receive > 0) self.Client().SetStallSeconds(std::max(1, receive / 1000));
    return Variant();
}

// Option(n): kept settings, read back as written.
Variant Option(Self& self, DispatchCall call, std::span<Variant> args) {
    RequireArguments(args, call == DispatchCall::PropertyPut ? 2 : 1);
    const std::int32_t index = args[0].ToInteger();
    if (index < 0 || index >= 16) self.Fail("Invalid procedure call or argument");
    if (call == DispatchCall::PropertyPut) {
        self.options_[index] = args[1].ToInteger();
        return Variant();
    }
    return Variant::FromInteger(self.options_[index]);
}

// The request is synchronous: it is always done.
Variant WaitForResponse(Self&, DispatchCall, std::span<Variant>) {
    return Variant::FromBoolean(true);
}

constexpr TAutomationObject::Member<Self> kMembers[] = {
    {u"open", Open},
    {u"setRequestHeader", SetRequestHeader},
    {u"send", Send},
    {u"abort", Abort},
    {u"status", Status},
    {u"statusText", StatusText},
    {u"readyState", ReadyState},
    {u"responseText", ResponseText},
    {u"responseBody", ResponseBody},
    {u"getResponseHeader", GetResponseHeader},
    {u"getAllResponseHeaders", GetAllResponseHeaders},
    {u"SetTimeouts", SetTimeouts},
    {u"Option", Option},
    {u"WaitForResponse", WaitForResponse},
};

}  // namespace

THttpRequest::THttpRequest(std::string source) : TAutomationObject(std::move(source)) {}

Variant THttpRequest::Invoke(std::u16string_view name, DispatchCall call,
                             std::span<Variant> args) {
    return Dispatch<Self>(*this, kMembers, name, call, args);
}

THttpGet& THttpRequest::Client() {
    if (client_ == nullptr) {
        client_ = std::make_unique<THttpGet>();
        client_->endOnStop_ = true;
        // The client's defaults ask for gzip, which only the downloader unpacks: these classes
        // hand the body over as it arrives, so they ask for none unless the script does.
        client_->Request().acceptEncoding.clear();
    }
    return *client_;
}

DispatchObject* MakeXmlHttp() {
    return new THttpRequest("MSXML2.XMLHTTP");
}

DispatchObject* MakeWinHttpRequest() {
    return new THttpRequest("WinHttp.WinHttpRequest");
}

}  // namespace kolvane
