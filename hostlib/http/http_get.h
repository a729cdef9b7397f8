// THttpGet: the run's HTTP client, one libcurl easy handle with its own cookie store, request
// headers, proxy and last response, so that all of a script's downloads and posts share them.
//
// The request defaults (DoInit) are fixed: redirects followed (15 at most, the URL tracked on
// every hop, only to http and https), cookies kept in memory, HTTP/1.1, keep-alive, the
// browser-like header set, a 30 s connect timeout. gzip bodies are asked for but not unpacked
// here; the downloader does that. Safety limits: TLS certificates are verified (against the
// system store, or the CA file given), a transfer that receives nothing for 60 s fails like a
// timeout, and a body larger than 1 GiB fails instead of exhausting memory.
//
// Threads: the client is used by one thread (the runner's). Disconnect alone may be called from
// any other thread: it breaks the transfer in progress at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/object_handles.h"
#include "hostlib/http/response_body.h"

struct curl_slist;

namespace kolvane {

class THttpGet final : public HostObject {
  public:
    // The direction a transfer-progress event reports.
    enum class WorkMode { Read, Write };
    // ProtocolVersion values.
    enum ProtocolVersion : std::int32_t { pv1_0 = 0, pv1_1 = 1 };
    // HTTPOptions bits (a set of hoInProcessAuth, hoKeepOrigProtocol, hoForceEncodeParams).
    static constexpr std::int32_t hoInProcessAuth = 1;
    static constexpr std::int32_t hoKeepOrigProtocol = 2;
    static constexpr std::int32_t hoForceEncodeParams = 4;

    static constexpr std::int64_t kDefaultMaxBodyBytes = std::int64_t{1} << 30;
    static constexpr std::int32_t kDefaultStallSeconds = 60;
    static constexpr std::int32_t kDefaultConnectTimeout = 30000;

    // How a request ended.
    struct Outcome {
        bool completed = false;  // a whole response arrived (whatever its status)
        std::string error;       // why not, when it did not ("" after a stop)
    };

    using WorkEvent = std::function<void(THttpGet& sender, WorkMode mode, std::int64_t count)>;
    using WorkEndEvent = std::function<void(THttpGet& sender, WorkMode mode)>;
    using RedirectEvent = std::function<void(THttpGet& sender, std::u16string& destination)>;

    // A client with the request defaults (DoInit).
    THttpGet();
    ~THttpGet() override;
    THttpGet(const THttpGet&) = delete;
    THttpGet& operator=(const THttpGet&) = delete;

    std::string ClassName() const override { return "THttpGet"; }

    // Applies the request defaults.
    void DoInit();

    // --- Requests: the answer's status and headers stay as the last response ----------------
    // A failed transfer (no connection, timeout, stall, stop, refused certificate, refused
    // redirect, a body over the limit) leaves ResponseCode 0 and says why in the outcome.

    // GET [url]; the body goes to [body] (cleared first).
    Outcome Get(std::u16string_view url, ResponseBody& body);
    // POST [content] (sent as it is, with the request's Content-Type) to [url].
    Outcome Post(std::u16string_view url, std::string_view content, ResponseBody& body);
    // HEAD [url]: status and headers only.
    Outcome Head(std::u16string_view url);
    // A request with any method: GET, POST and HEAD as above; another verb (PUT, DELETE, ...)
    // goes out as a POST would, with [content] as its body, under its own name.
    Outcome Send(std::u16string_view verb, std::u16string_view url, std::string_view content,
                 ResponseBody& body);

    // Why the last request got no complete response ("" when it did, or when a stop ended it).
    const std::string& LastError() const { return lastError_; }

    // Breaks a transfer in progress off at once (its connection is closed); callable from any
    // thread. The client can be used again afterwards.
    void Disconnect();

    // --- Proxy --------------------------------------------------------------------------------
    // [use] false clears the proxy and its credentials. Otherwise the server is the text of
    // [address] before its first ":" and the port the text after it, read as a decimal integer;
    // a port text that is not one raises the conversion error, with the server already set.
    void SetProxy(bool use, std::u16string_view address, std::u16string_view user,
                  std::u16string_view password);
    const std::u16string& ProxyServer() const { return proxyServer_; }
    std::int32_t ProxyPort() const { return proxyPort_; }

    // --- Request settings -----------------------------------------------------------------
    const std::u16string& Url() const { return url_; }
    void SetUrl(std::u16string_view url) { url_ = url; }
    std::int32_t ConnectTimeout() const { return connectTimeout_; }
    void SetConnectTimeout(std::int32_t milliseconds) { connectTimeout_ = milliseconds; }

    // The standard request headers; an empty value is not sent.
    struct RequestHeaders {
        std::u16string accept, acceptCharSet, acceptEncoding, acceptLanguage, cacheControl,
            connection, contentType, from, referer, userAgent;
    };
    RequestHeaders& Request() { return request_; }
    const RequestHeaders& Request() const { return request_; }
    // Sets one of them; raises for a line break in [value].
    using HeaderField = std::u16string RequestHeaders::*;
    void SetRequestHeader(HeaderField field, std::u16string value);

    // Custom request headers, sent after the standard ones on every request.
    using HeaderList = std::vector<std::pair<std::u16string, std::u16string>>;
    const HeaderList& CustomHeaders() const { return customHeaders_; }
    // Sets the custom header [name] (the first of that name, compared ignoring ASCII case, or a
    // new one at the end); an empty [value] removes it. Raises for a line break in either.
    void SetCustomHeader(std::u16string_view name, std::u16string_view value);
    // The value of the custom header [name] ("" when absent).
    std::u16string CustomHeader(std::u16string_view name) const;
    void ClearCustomHeaders() { customHeaders_.clear(); }

    // A header name or value, or a method, that holds a CR or LF would put a line of its own on
    // the wire: every path that sets one refuses it with these, and a request whose headers or
    // method hold one anyway is not sent.
    static void RequireHeaderText(std::u16string_view name, std::u16string_view value);
    static void RequireMethodText(std::u16string_view method);

    // The user name and password sent to the server (HTTP basic authentication), handed to the
    // transfer as credentials and never written into the address. Both empty: none.
    void SetServerCredentials(std::u16string_view user, std::u16string_view password) {
        serverUser_ = user;
        serverPassword_ = password;
    }

    // The data properties a script reaches (the component's published ones).
    bool allowCookies_ = true;
    bool handleRedirects_ = true;
    std::int32_t redirectMaximum_ = 15;
    std::int32_t protocolVersion_ = pv1_1;
    std::int32_t httpOptions_ = hoKeepOrigProtocol;
    std::int32_t maxAuthRetries_ = 3;
    std::u16string name_;
    std::int32_t tag_ = 0;
    // When set, a transfer also ends once the run on the calling thread is stopped (for
    // clients that no run's HTTP base watches, such as the automation objects').
    bool endOnStop_ = false;

    // Safety limits (tests lower them).
    void SetMaxBodyBytes(std::int64_t bytes) { maxBodyBytes_ = bytes; }
    std::int64_t MaxBodyBytes() const { return maxBodyBytes_; }
    void SetStallSeconds(std::int32_t seconds) { stallSeconds_ = seconds; }
    std::int32_t StallSeconds() const { return stallSeconds_; }
    // A file of CA certificates to trust instead of the system store ("" the system store).
    // DoInit takes it from the environment variable KOLVANE_CA_FILE.
    void SetCaFile(std::string path) { caFile_ = std::move(path); }

    // --- The last response ------------------------------------------------------------------
    std::int32_t ResponseCode() const { return responseCode_; }
    // The value of the header [name] (ignoring ASCII case; "" when absent); continuation lines
    // are joined to their header.
    std::u16string ResponseHeader(std::string_view name) const;
    // Content-Length, -1 when the response had none.
    std::int64_t ContentLength() const;
    // The body length the response in progress announced, -1 while unknown; kept as the headers
    // arrive, so progress handlers can read it at no cost.
    std::int64_t ExpectedLength() const { return expectedLength_; }
    // The charset parameter of the response's Content-Type ("" when absent).
    std::u16string ResponseCharSet() const;
    // The response headers as received (name, value), in order.
    const std::vector<std::pair<std::string, std::string>>& ResponseHeaders() const {
        return responseHeaders_;
    }

    // --- Events -----------------------------------------------------------------------------
    WorkEvent onWorkBegin_;  // count: the expected length (-1 unknown)
    WorkEvent onWork_;       // count: the bytes moved so far
    WorkEndEvent onWorkEnd_;
    RedirectEvent onRedirect_;  // [destination]: the URL of the next hop

  private:
    enum class Method { Get, Post, Head };
    Outcome Perform(Method method, std::u16string_view url, std::string_view content,
                    ResponseBody* body);
    Outcome Transfer(Method method, std::u16string_view url, std::string_view content,
                     ResponseBody* body);
    // The first header or method of the request that holds a line break, as its message; "" when
    // none does.
    std::string LineBreakRefusal() const;
    void ApplySettings(Method method);
    curl_slist* BuildHeaderList() const;
    void ParseHeaderLine(std::string_view line);
    void ResetResponse();
    bool RunTransfer();  // false when it was broken off by Disconnect

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self);
    static int OnProgress(void* self, std::int64_t downloadTotal, std::int64_t downloadNow,
                          std::int64_t uploadTotal, std::int64_t uploadNow);

    // Made at the first request, so that a client that never transfers never loads libcurl.
    void CreateHandles();
    void* easy_ = nullptr;               // CURL*
    std::atomic<void*> multi_{nullptr};  // CURLM*: drives the easy handle; Disconnect wakes it
    std::atomic<bool> abortRequested_{false};
    char errorText_[256] = {};

    std::u16string url_;
    std::int32_t connectTimeout_ = kDefaultConnectTimeout;
    RequestHeaders request_;
    HeaderList customHeaders_;
    std::u16string proxyServer_;
    std::int32_t proxyPort_ = 0;
    std::u16string proxyUser_, proxyPassword_;
    std::u16string serverUser_, serverPassword_;
    std::string lastError_;
    std::int64_t maxBodyBytes_ = kDefaultMaxBodyBytes;
    std::int32_t stallSeconds_ = kDefaultStallSeconds;
    std::string caFile_;
    std::string customVerb_;  // Send's verb for the request in progress, "" for the usual ones

    // The transfer in progress.
    ResponseBody* body_ = nullptr;
    std::int64_t received_ = 0;
    std::int64_t expectedLength_ = -1;
    bool tooLarge_ = false;
    bool stalled_ = false;
    std::int64_t lastWorkCount_ = -1;
    std::int64_t lastUploadCount_ = -1;
    // When the transfer last moved a byte either way (the stall rule counts from there).
    std::chrono::steady_clock::time_point lastActivity_;

    std::int32_t responseCode_ = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
};

}  // namespace kolvane
