// THttpGet on libcurl: one easy handle, driven by a multi handle of its own so that Disconnect
// from another thread can wake a transfer that waits on the network and end it at once.
#include "hostlib/http/http_get.h"

#include <cctype>
#include <cstdlib>

#include "engine/messages.h"
#include "hostlib/http/curl_library.h"
#include "library/sys_functions.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stop_request.h"

namespace kolvane {

namespace {

// Adjacent literals join into one header value, which DoInit stores as the starting Accept header;
// a caller can replace it through SetRequestHeader.
constexpr const char16_t* kDefaultAccept =
    u"image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    u"application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
    u"application/x-ms-application, application/x-ms-xbap, application/vnd.ms-xpsdocument, "
    u"application/xaml+xml, */*";
constexpr const char16_t* kDefaultUserAgent =
    u"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon)";

// How often a transfer that waits on the network looks at its stop state even without a
// wake-up (the wake-up itself is immediate).
constexpr int kPollMilliseconds = 100;

CURL* Easy(void* handle) {
    return static_cast<CURL*>(handle);
}
CURLM* Multi(void* handle) {
    return static_cast<CURLM*>(handle);
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds only A to Z, so the result does not depend on the C locale; bytes above 127 must match
// exactly. "content-length" equals "Content-Length". Used for response headers, which are kept as
// bytes.
bool SameAsciiIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

// The UTF-16 counterpart for custom header names. The lengths are compared first, so indexing both
// views in the loop stays in range.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = static_cast<char16_t>(x - u'A' + u'a');
        if (y >= u'A' && y <= u'Z') y = static_cast<char16_t>(y - u'A' + u'a');
        if (x != y) return false;
    }
    return true;
}

// Line ends are cut only at the back, because libcurl delivers a header line with its CR LF still
// on it: " 42\r\n" becomes "42". The result is a view into the caller's buffer and must be copied
// to outlive it.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// The standard request headers with the names they go out under.
constexpr std::pair<const char16_t*, THttpGet::HeaderField> kStandardHeaders[] = {
    {u"Connection", &THttpGet::RequestHeaders::connection},
    {u"Content-Type", &THttpGet::RequestHeaders::contentType},
    {u"Accept", &THttpGet::RequestHeaders::accept},
    {u"Accept-Charset", &THttpGet::RequestHeaders::acceptCharSet},
    {u"Accept-Encoding", &THttpGet::RequestHeaders::acceptEncoding},
    {u"Accept-Language", &THttpGet::RequestHeaders::acceptLanguage},
    {u"From", &THttpGet::RequestHeaders::from},
    {u"Referer", &THttpGet::RequestHeaders::referer},
    {u"User-Agent", &THttpGet::RequestHeaders::userAgent},
    {u"Cache-Control", &THttpGet::RequestHeaders::cacheControl},
};

// Whether [text] holds a CR or LF, which would end a header line or the request line early.
template <typename Char>
bool HoldsLineBreak(std::basic_string_view<Char> text) {
    // The trailing zero ends the array for find_first_of, which reads it as a C string. It is not
    // itself searched for.
    constexpr Char kLineBreaks[] = {Char('\r'), Char('\n'), Char(0)};
    return text.find_first_of(kLineBreaks) != std::basic_string_view<Char>::npos;
}
// These two overloads let callers pass strings that convert to a view, which template deduction
// would not accept. The explicit template argument makes them call the template and not
// themselves.
bool HoldsLineBreak(std::u16string_view text) { return HoldsLineBreak<char16_t>(text); }
bool HoldsLineBreak(std::string_view text) { return HoldsLineBreak<char>(text); }

std::string HeaderRefusal(std::u16string_view name) {
    return FormatMessage1(http_texts::kHeaderLineBreak, name);
}

// Appends "Name: value" in the ANSI code page when [value] is not empty.
curl_slist* AppendHeader(curl_slist* list, std::u16string_view name, std::u16string_view value) {
    // Leaving the line out is not the same as sending it empty: libcurl adds headers of its own,
    // such as Accept, when the list does not name them.
    if (value.empty()) return list;
    std::u16string line(name);
    line += u": ";
    line += value;
    // libcurl copies the string, so the temporary may die at the end of the statement. On failure
    // it returns null and leaves the old list alone, which must then be freed here because the
    // caller's pointer is lost in the throw.
    curl_slist* grown = Curl().slist_append(list, TextToAnsi(line).c_str());
    if (grown == nullptr) {
        Curl().slist_free_all(list);
        throw std::bad_alloc();
    }
    return grown;
}

}  // namespace

THttpGet::THttpGet() {
    DoInit();
}

// Either handle may be null when no request has created them yet. No other thread may still be
// inside Disconnect, since it uses the multi handle freed here.
THttpGet::~THttpGet() {
    if (void* multi = multi_.load(); multi != nullptr) Curl().multi_cleanup(Multi(multi));
    if (easy_ != nullptr) Curl().easy_cleanup(Easy(easy_));
}

// Creates both handles at the first request and keeps them for later ones, so connections and
// cookies carry over. The options set here hold for the client's life; those that can change
// between requests are set again by ApplySettings and Transfer.
void THttpGet::CreateHandles() {
    if (easy_ != nullptr) return;
    const CurlFunctions& curl = Curl();
    CURL* easy = curl.easy_init();
    CURLM* multi = curl.multi_init();
    // One of the two may have succeeded, so each is released on its own before the throw; the
    // members stay unset and a later request tries again.
    if (easy == nullptr || multi == nullptr) {
        if (easy != nullptr) curl.easy_cleanup(easy);
        if (multi != nullptr) curl.multi_cleanup(multi);
        throw std::bad_alloc();
    }
    // Keeps libcurl from using signals for its timeouts, which would disturb a program with
    // several threads.
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // libcurl keeps this pointer, and the callbacks below keep "this", so the object must stay at
    // its address for as long as the handle lives.
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText_);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &THttpGet::OnBody);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &THttpGet::OnHeader);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &THttpGet::OnProgress);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    // The progress callback runs only when this is 0; without it OnProgress would neither report
    // work nor see a stop request.
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(easy, CURLOPT_BUFFERSIZE, 512L * 1024);
    // The in-memory cookie engine: cookies are accepted and sent back for the client's life.
    curl.easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    // Only the web: neither the first URL nor a redirect may lead to file:, ftp: and the like.
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // The certificate chain must verify, and on the next line the value 2 demands that the
    // certificate also names the host asked for.
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    easy_ = easy;
    // Published last and with release order, because Disconnect reads the pointer from another
    // thread and must find a handle that is fully created.
    multi_.store(multi, std::memory_order_release);
}

// Puts the settings listed here back to their defaults. Custom headers, the proxy and the server
// credentials are not touched, and the CA file changes only when the environment variable is set.
void THttpGet::DoInit() {
    handleRedirects_ = true;
    redirectMaximum_ = 15;
    allowCookies_ = true;
    protocolVersion_ = pv1_1;
    httpOptions_ = hoKeepOrigProtocol;
    maxAuthRetries_ = 3;
    request_ = RequestHeaders{};
    request_.connection = u"Keep-Alive";
    request_.accept = kDefaultAccept;
    // This goes out as an ordinary header and libcurl's own decoding is not switched on, so a
    // compressed body reaches OnBody still compressed.
    request_.acceptEncoding = u"gzip";
    request_.acceptLanguage = u"zh-cn";
    request_.contentType = u"application/x-www-form-urlencoded";
    request_.cacheControl = u"no-cache";
    request_.userAgent = kDefaultUserAgent;
    connectTimeout_ = kDefaultConnectTimeout;
    if (const char* caFile = std::getenv("KOLVANE_CA_FILE"); caFile != nullptr) caFile_ = caFile;
}

// --- Requests ---------------------------------------------------------------------------------

THttpGet::Outcome THttpGet::Get(std::u16string_view url, ResponseBody& body) {
    return Perform(Method::Get, url, {}, &body);
}

THttpGet::Outcome THttpGet::Post(std::u16string_view url, std::string_view content,
                                 ResponseBody& body) {
    return Perform(Method::Post, url, content, &body);
}

THttpGet::Outcome THttpGet::Head(std::u16string_view url) {
    return Perform(Method::Head, url, {}, nullptr);
}

// Compares the verb in upper case, so "get" takes the same path as Get. Other verbs travel as a
// POST whose method name is replaced: "put" sends "PUT" with the content as its body. For HEAD the
// caller's body is neither cleared nor filled.
THttpGet::Outcome THttpGet::Send(std::u16string_view verb, std::u16string_view url,
                                 std::string_view content, ResponseBody& body) {
    std::string name = TextToAnsi(verb);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (name == "GET") return Get(url, body);
    if (name == "HEAD") return Head(url);
    if (name == "POST") return Post(url, content, body);
    customVerb_ = name;
    // Clears the verb on each way out, exceptions included; otherwise the next plain Get or Post
    // would go out under it.
    struct Forget {
        std::string& verb;
        ~Forget() { verb.clear(); }
    } forget{customVerb_};
    return Perform(Method::Post, url, content, &body);
}

// May be called from another thread while a transfer runs. The flag is set before the wake-up, so
// that the loop in RunTransfer finds it when multi_poll returns.
void THttpGet::Disconnect() {
    abortRequested_.store(true, std::memory_order_release);
    // No handles yet: no transfer to wake (the flag is seen when one starts).
    if (void* multi = multi_.load(std::memory_order_acquire); multi != nullptr) {
        Curl().multi_wakeup(Multi(multi));
    }
}

// Standard headers come first, then the custom ones in the order they were added. The caller owns
// the list and must keep it until the transfer is over, because libcurl stores only the pointer.
curl_slist* THttpGet::BuildHeaderList() const {
    curl_slist* list = nullptr;
    for (const auto& [name, field] : kStandardHeaders)
        list = AppendHeader(list, name, request_.*field);
    for (const auto& [name, value] : customHeaders_) list = AppendHeader(list, name, value);
    // No "Expect: 100-continue" round trip before large bodies: the body follows at once.
    curl_slist* grown = Curl().slist_append(list, "Expect:");
    if (grown == nullptr) {
        Curl().slist_free_all(list);
        throw std::bad_alloc();
    }
    return grown;
}

// The easy handle remembers options from one request to the next, so each setting is written every
// time, with an empty or null value where it is switched off. libcurl copies the string options,
// which is why temporaries can be passed.
void THttpGet::ApplySettings(Method method) {
    CURL* easy = Easy(easy_);
    Curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, handleRedirects_ ? 1L : 0L);
    Curl().easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(redirectMaximum_));
    // Without hoKeepOrigProtocol a POST goes out as HTTP/1.0, as the component did.
    const bool http10 = protocolVersion_ == pv1_0 ||
                        (method == Method::Post && (httpOptions_ & hoKeepOrigProtocol) == 0);
    // A verb sent through Send arrives here as Method::Post, so with hoKeepOrigProtocol cleared a
    // PUT is sent as HTTP/1.0 too, while a GET with pv1_1 stays at 1.1.
    Curl().easy_setopt(easy, CURLOPT_HTTP_VERSION,
                       http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    Curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_));
    // Lets libcurl refuse a response whose announced length is over the limit; OnBody enforces the
    // same limit for bodies that announce none.
    Curl().easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBodyBytes_));
    Curl().easy_setopt(easy, CURLOPT_CAINFO, caFile_.empty() ? nullptr : caFile_.c_str());
    if (proxyServer_.empty()) {
        // "" also keeps the environment's proxy variables out.
        Curl().easy_setopt(easy, CURLOPT_PROXY, "");
    } else {
        const std::string proxy =
            "http://" + TextToAnsi(proxyServer_) + ":" + std::to_string(proxyPort_);
        Curl().easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
        Curl().easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
        Curl().easy_setopt(easy, CURLOPT_PROXYUSERNAME, TextToAnsi(proxyUser_).c_str());
        Curl().easy_setopt(easy, CURLOPT_PROXYPASSWORD, TextToAnsi(proxyPassword_).c_str());
    }
    if (serverUser_.empty() && serverPassword_.empty()) {
        Curl().easy_setopt(easy, CURLOPT_USERNAME, static_cast<const char*>(nullptr));
        Curl().easy_setopt(easy, CURLOPT_PASSWORD, static_cast<const char*>(nullptr));
    } else {
        // Credentials as such: whatever they hold (":", "@", "/", "#") cannot change where the
        // request goes. Basic authentication, sent with the first request as a URL's would be.
        Curl().easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        Curl().easy_setopt(easy, CURLOPT_USERNAME, TextToAnsi(serverUser_).c_str());
        Curl().easy_setopt(easy, CURLOPT_PASSWORD, TextToAnsi(serverPassword_).c_str());
    }
    // Null restores the method's own name after a request with a custom verb.
    Curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST,
                       customVerb_.empty() ? nullptr : customVerb_.c_str());
    switch (method) {
        case Method::Get:
            // Also clears the no-body state that an earlier Head left on the handle.
            Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case Method::Post:
            // Must come before CURLOPT_POST: leaving the no-body state changes libcurl's method,
            // and the POST set afterwards then decides it.
            Curl().easy_setopt(easy, CURLOPT_NOBODY, 0L);
            Curl().easy_setopt(easy, CURLOPT_POST, 1L);
            break;
        case Method::Head:
            // First ends a POST state left by an earlier request; the next line then turns the
            // plain GET into a HEAD.
            Curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            Curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
    }
}

void THttpGet::ResetResponse() {
    responseCode_ = 0;
    responseHeaders_.clear();
}

// The check made as a header is set, so that the error reaches the code that supplied the text. A
// CR or LF in a name or value would otherwise let it add header lines of its own.
void THttpGet::RequireHeaderText(std::u16string_view name, std::u16string_view value) {
    if (HoldsLineBreak(name) || HoldsLineBreak(value)) {
        Raise(http_texts::kRequestErrorClass, HeaderRefusal(name));
    }
}

void THttpGet::RequireMethodText(std::u16string_view method) {
    if (HoldsLineBreak(method)) Raise(http_texts::kRequestErrorClass, http_texts::kMethodLineBreak);
}

void THttpGet::SetRequestHeader(HeaderField field, std::u16string value) {
    if (HoldsLineBreak(value)) {
        for (const auto& [name, standard] : kStandardHeaders) {
            if (standard == field) Raise(http_texts::kRequestErrorClass, HeaderRefusal(name));
        }
    }
    request_.*field = std::move(value);
}

// Checks again right before sending, over the stored values. It returns the text instead of
// raising because Transfer reports failures in its Outcome; an empty result means that nothing was
// found.
std::string THttpGet::LineBreakRefusal() const {
    for (const auto& [name, field] : kStandardHeaders) {
        if (HoldsLineBreak(request_.*field)) return HeaderRefusal(name);
    }
    for (const auto& [name, value] : customHeaders_) {
        if (HoldsLineBreak(name) || HoldsLineBreak(value)) return HeaderRefusal(name);
    }
    if (HoldsLineBreak(customVerb_)) return http_texts::kMethodLineBreak;
    return "";
}

// Records the error of each finished request, so lastError_ becomes empty again after a success or
// a stop.
THttpGet::Outcome THttpGet::Perform(Method method, std::u16string_view url,
                                    std::string_view content, ResponseBody* body) {
    Outcome outcome = Transfer(method, url, content, body);
    lastError_ = outcome.error;
    return outcome;
}

// Runs one request from start to end on the calling thread, where the hooks and libcurl's
// callbacks run as well. The Outcome has three forms: completed with any HTTP status (a 404 too),
// failed with an error text, or stopped, which is not completed and has no error.
THttpGet::Outcome THttpGet::Transfer(Method method, std::u16string_view url,
                                     std::string_view content, ResponseBody* body) {
    // Done before any check can return, so that a request that is refused does not show the
    // headers or status of the one before.
    ResetResponse();
    url_ = url;
    if (body != nullptr) body->Clear();
    if (std::string refusal = LineBreakRefusal(); !refusal.empty()) {
        // Refused before anything goes out: no response, as for a request that failed.
        Outcome outcome;
        outcome.error = std::move(refusal);
        return outcome;
    }
    try {
        CreateHandles();
    } catch (const Error& error) {
        Outcome outcome;
        outcome.error = error.what();
        return outcome;
    }
    abortRequested_.store(false, std::memory_order_release);
    CURL* easy = Easy(easy_);
    body_ = body;
    received_ = 0;
    expectedLength_ = -1;
    tooLarge_ = false;
    stalled_ = false;
    // No real count is -1, so the first progress call always differs and reports its value, even
    // 0.
    lastWorkCount_ = -1;
    lastUploadCount_ = -1;
    errorText_[0] = '\0';

    const std::string urlBytes = TextToAnsi(url);
    Curl().easy_setopt(easy, CURLOPT_URL, urlBytes.c_str());
    ApplySettings(method);
    if (method == Method::Post) {
        Curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(content.size()));
        // libcurl does not copy this data; the content must stay valid until the option is cleared
        // below.
        Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, content.data());
    }
    curl_slist* headers = BuildHeaderList();
    Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    // Cookies switched off: the store is set aside for this request and put back afterwards.
    curl_slist* keptCookies = nullptr;
    if (!allowCookies_) {
        // This hands over a copy of the store as a list, which must be freed here. "ALL" then
        // empties the store, so the request carries no stored cookies.
        Curl().easy_getinfo(easy, CURLINFO_COOKIELIST, &keptCookies);
        Curl().easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    }

    if (onWorkBegin_) onWorkBegin_(*this, WorkMode::Read, -1);
    // False means that a stop or a stall ended the loop early; libcurl then has no final result
    // for the transfer.
    const bool finished = RunTransfer();
    CURLcode result = CURLE_OK;
    if (finished) {
        int pending = 0;
        // The message belongs to the multi handle and does not outlive the removal below, so its
        // result code is copied out first.
        while (CURLMsg* message = Curl().multi_info_read(
                   Multi(multi_.load(std::memory_order_relaxed)), &pending)) {
            if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
    }
    // Also breaks off a transfer that is still under way, and frees the easy handle to be added
    // again by the next request.
    Curl().multi_remove_handle(Multi(multi_.load(std::memory_order_relaxed)), easy);
    if (onWorkEnd_) onWorkEnd_(*this, WorkMode::Read);

    if (!allowCookies_) {
        // Drops what this response set before the kept lines are put back, so the store ends as it
        // was before the request.
        Curl().easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        for (curl_slist* line = keptCookies; line != nullptr; line = line->next) {
            Curl().easy_setopt(easy, CURLOPT_COOKIELIST, line->data);
        }
        Curl().slist_free_all(keptCookies);
    }
    // The handle must stop pointing at the header list before it is freed, and at the content,
    // which belongs to the caller.
    Curl().easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    Curl().easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    Curl().slist_free_all(headers);
    body_ = nullptr;

    char* effectiveUrl = nullptr;
    if (Curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK &&
        effectiveUrl != nullptr) {
        // After redirects this is the last address reached, on failure too. The string belongs to
        // the handle, hence the copy.
        url_ = AnsiToText(effectiveUrl);
    }

    Outcome outcome;
    // A stall also makes RunTransfer return false, so it is excluded first; otherwise a timeout
    // would pass for a stop and lose its error text.
    const bool stopped = !stalled_ && (!finished || result == CURLE_ABORTED_BY_CALLBACK ||
                                       abortRequested_.load(std::memory_order_acquire));
    // The result code starts as CURLE_OK and stays so when the loop was cut short, so it counts
    // only together with "finished".
    if (result == CURLE_OK && finished) {
        long code = 0;
        Curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        responseCode_ = static_cast<std::int32_t>(code);
        outcome.completed = true;
        return outcome;
    }
    responseCode_ = 0;
    if (stopped) {
        if (body != nullptr) body->Clear();
        return outcome;  // a stop: no reason to report
    }
    // The client's own reasons come first. A body over the limit, for one, ends in libcurl as a
    // write error, whose text would not tell the cause.
    if (stalled_) {
        outcome.error = "Operation timed out: nothing received for " +
                        std::to_string(stallSeconds_) + " seconds";
    } else if (tooLarge_ || result == CURLE_FILESIZE_EXCEEDED) {
        outcome.error = "the response is larger than " + std::to_string(maxBodyBytes_) + " bytes";
    } else if (errorText_[0] != '\0') {
        outcome.error = errorText_;
    } else {
        outcome.error = Curl().easy_strerror(result);
    }
    // A partial body is not left to the caller after a failure.
    if (body != nullptr) body->Clear();
    return outcome;
}

// Drives the transfer until it ends, is stopped or stalls. Each round lets libcurl do what it can
// without waiting, then sleeps in multi_poll until there is traffic, a wake-up or the poll
// interval has passed. The abort flag is read after both steps, so a stop is noticed within one
// round.
bool THttpGet::RunTransfer() {
    CURLM* multi = Multi(multi_.load(std::memory_order_relaxed));
    // A stop can already be there, for example from the work-begin hook; nothing is sent in that
    // case.
    if (abortRequested_.load(std::memory_order_acquire)) return false;
    Curl().multi_add_handle(multi, Easy(easy_));
    // The stall clock starts here, so time spent connecting counts as well. Headers, body data and
    // upload progress set it anew.
    lastActivity_ = std::chrono::steady_clock::now();
    for (;;) {
        int running = 0;
        if (Curl().multi_perform(multi, &running) != CURLM_OK) return true;
        if (abortRequested_.load(std::memory_order_acquire)) return false;
        if (running == 0) return true;
        Curl().multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
        if (abortRequested_.load(std::memory_order_acquire)) return false;
        // A server that stops sending (or a connection that silently died) fails the transfer
        // as a timeout does, so no run waits for ever.
        if (std::chrono::steady_clock::now() - lastActivity_ >=
            std::chrono::seconds(stallSeconds_)) {
            stalled_ = true;
            return false;
        }
        // Calls the progress hooks while the network is quiet too, so a stop that came before
        // the transfer began still ends it.
        if (onWork_) onWork_(*this, WorkMode::Read, received_);
    }
}

// Called by libcurl with each piece of the body. The pieces are counted before they are stored, so
// the one that crosses the limit is not appended. Returning fewer bytes than were offered makes
// libcurl fail the transfer.
std::size_t THttpGet::OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto& client = *static_cast<THttpGet*>(self);
    const std::size_t bytes = size * count;
    client.lastActivity_ = std::chrono::steady_clock::now();
    client.received_ += static_cast<std::int64_t>(bytes);
    if (client.received_ > client.maxBodyBytes_) {
        client.tooLarge_ = true;
        return 0;  // CURLE_WRITE_ERROR ends the transfer
    }
    if (client.body_ != nullptr) client.body_->Append(data, bytes);
    return bytes;
}

// The data has no terminating zero, so its length is passed along. Returning the full count tells
// libcurl to go on.
std::size_t THttpGet::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& client = *static_cast<THttpGet*>(self);
    const std::size_t bytes = size * count;
    client.lastActivity_ = std::chrono::steady_clock::now();
    client.ParseHeaderLine(std::string_view(data, bytes));
    return bytes;
}

void THttpGet::ParseHeaderLine(std::string_view line) {
    if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
        // A new response (the next hop of a redirect, or the answer after a proxy's CONNECT).
        responseHeaders_.clear();
        // For "HTTP/1.1 200 OK" the blank is at 8 and the three characters from 9 on give 200; a
        // line without a blank gives 0.
        const std::size_t blank = line.find(' ');
        responseCode_ = blank == std::string_view::npos
                            ? 0
                            : static_cast<std::int32_t>(
                                  std::atoi(std::string(line.substr(blank + 1, 3)).c_str()));
        // The body of a redirect answer is dropped here, so it neither precedes the final body nor
        // counts towards the size limit.
        if (body_ != nullptr) body_->Clear();
        received_ = 0;
        expectedLength_ = -1;
        char* effectiveUrl = nullptr;
        if (Curl().easy_getinfo(Easy(easy_), CURLINFO_EFFECTIVE_URL, &effectiveUrl) == CURLE_OK &&
            effectiveUrl != nullptr) {
            std::u16string destination = AnsiToText(effectiveUrl);
            // libcurl's current address differs from the last one known once a redirect was
            // followed. Storing it first makes the hook run once for each change and not again for
            // further responses from the same address.
            if (destination != url_) {
                url_ = destination;
                if (onRedirect_) onRedirect_(*this, destination);
            }
        }
        return;
    }
    if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
        // A continuation line belongs to the header before it.
        const std::string_view more = TrimBlanks(line);
        // Joined with one blank: "a" followed by the line "  b" becomes "a b".
        if (!responseHeaders_.empty() && !more.empty()) {
            std::string& value = responseHeaders_.back().second;
            if (!value.empty()) value += ' ';
            value += more;
        }
        return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;  // the blank line that ends the headers
    responseHeaders_.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                                  std::string(TrimBlanks(line.substr(colon + 1))));
    if (SameAsciiIgnoringCase(responseHeaders_.back().first, "Content-Length")) {
        const long long length = std::strtoll(responseHeaders_.back().second.c_str(), nullptr, 10);
        if (length >= 0) expectedLength_ = length;
        // Fast path: a body of announced length is received into one allocation.
        if (body_ != nullptr && length > 0 && length <= maxBodyBytes_) {
            body_->Reserve(static_cast<std::size_t>(length));
        }
    }
}

// libcurl calls this often, also when nothing moves. The work hook runs only when the count has
// changed. A result other than 0 ends the transfer with CURLE_ABORTED_BY_CALLBACK, which Transfer
// treats as a stop.
int THttpGet::OnProgress(void* self, std::int64_t, std::int64_t downloadNow, std::int64_t,
                         std::int64_t uploadNow) {
    auto& client = *static_cast<THttpGet*>(self);
    if (uploadNow != client.lastUploadCount_) {
        // A body going out slowly is activity too.
        client.lastUploadCount_ = uploadNow;
        client.lastActivity_ = std::chrono::steady_clock::now();
    }
    if (client.onWork_ && downloadNow != client.lastWorkCount_) {
        client.lastWorkCount_ = downloadNow;
        client.onWork_(client, WorkMode::Read, downloadNow);
    }
    if (client.endOnStop_ && StopRequested()) return 1;
    return client.abortRequested_.load(std::memory_order_acquire) ? 1 : 0;
}

// --- Headers ------------------------------------------------------------------------------------

void THttpGet::SetCustomHeader(std::u16string_view name, std::u16string_view value) {
    RequireHeaderText(name, value);
    for (auto it = customHeaders_.begin(); it != customHeaders_.end(); ++it) {
        if (SameTextIgnoringCase(it->first, name)) {
            if (value.empty()) {
                // Erasing invalidates the iterator, which is harmless only because the method
                // returns right after.
                customHeaders_.erase(it);
            } else {
                it->second = value;
            }
            return;
        }
    }
    if (!value.empty()) customHeaders_.emplace_back(std::u16string(name), std::u16string(value));
}

std::u16string THttpGet::CustomHeader(std::u16string_view name) const {
    for (const auto& [headerName, value] : customHeaders_) {
        if (SameTextIgnoringCase(headerName, name)) return value;
    }
    return u"";
}

// Gives the first header of that name, so of several Set-Cookie lines only the first is seen. An
// absent header and an empty one both give an empty text.
std::u16string THttpGet::ResponseHeader(std::string_view name) const {
    for (const auto& [headerName, value] : responseHeaders_) {
        if (SameAsciiIgnoringCase(headerName, name)) return AnsiToText(value);
    }
    return u"";
}

// Takes the first Content-Length that starts with a number and is not negative; -1 means that the
// length is unknown. The end pointer tells a real "0" from text without digits, for which strtoll
// also returns 0.
std::int64_t THttpGet::ContentLength() const {
    for (const auto& [name, value] : responseHeaders_) {
        if (SameAsciiIgnoringCase(name, "Content-Length")) {
            char* end = nullptr;
            const long long length = std::strtoll(value.c_str(), &end, 10);
            if (end != value.c_str() && length >= 0) return length;
        }
    }
    return -1;
}

// Searches a lower-case copy but cuts the name from the original, so its case is kept. Both have
// the same length, so the position fits either. The value of text/html; Charset="GBK"; x=1 yields
// GBK: cut after the eight characters of "charset=", then at the semicolon, then freed of quotes
// and blanks.
std::u16string THttpGet::ResponseCharSet() const {
    const std::u16string contentType = ResponseHeader("Content-Type");
    std::u16string lower = contentType;
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    const std::size_t at = lower.find(u"charset=");
    if (at == std::u16string::npos) return u"";
    std::u16string charset = contentType.substr(at + 8);
    if (const std::size_t end = charset.find(u';'); end != std::u16string::npos) {
        charset.resize(end);
    }
    while (!charset.empty() &&
           (charset.back() == u' ' || charset.back() == u'"' || charset.back() == u'\'')) {
        charset.pop_back();
    }
    while (!charset.empty() &&
           (charset.front() == u' ' || charset.front() == u'"' || charset.front() == u'\'')) {
        charset.erase(0, 1);
    }
    return charset;
}

// --- Proxy
// ----------------------------------------------------------------------------------------

void THttpGet::SetProxy(bool use, std::u16string_view address, std::u16string_view user,
                        std::u16string_view password) {
    // An empty host is what makes ApplySettings connect directly, so switching the proxy off
    // clears it, along with the credentials.
    if (!use) {
        proxyServer_.clear();
        proxyPort_ = 0;
        proxyUser_.clear();
        proxyPassword_.clear();
        return;
    }
    // Split at the first colon: "proxy:8080" gives the host "proxy" and the port 8080.
    const std::size_t colon = address.find(u':');
    const std::u16string_view host =
        colon == std::u16string_view::npos ? std::u16string_view() : address.substr(0, colon);
    const std::u16string_view portText =
        colon == std::u16string_view::npos ? address : address.substr(colon + 1);
    proxyServer_ = host;
    proxyPort_ = static_cast<std::int32_t>(TextToInteger(portText, false));
    proxyUser_ = user;
    proxyPassword_ = password;
}

}  // namespace kolvane
