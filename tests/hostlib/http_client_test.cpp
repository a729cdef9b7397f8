// THttpGet against a local server: the request defaults as the server receives them,
// keep-alive, redirects and the URL, cookies, HEAD, proxies with credentials, TLS with a
// certificate made for the test, the safety limits (stall, body size, non-HTTP redirects) and
// the multipart body format.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "hostlib/http/form_data_stream.h"
#include "hostlib/http/http_get.h"
#include "hostlib/http/mime_table.h"
#include "tests/hostlib/local_http_server.h"
#include "util/base64.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

using testing::LocalHttpServer;

// A Cookie header's pairs in alphabetical order (the client may send them in any order).
std::string SortedCookies(const std::string& header) {
    std::vector<std::string> pairs;
    std::size_t start = 0;
    // The test is <= so that an empty header still passes through once, giving one empty pair and
    // an empty result. After the last pair, end is the header's size and start becomes size + 2,
    // which ends the loop: "b=2; a=1" has 8 characters, gives pairs at 0 and 5, and stops with
    // start at 10.
    while (start <= header.size()) {
        std::size_t end = header.find("; ", start);
        if (end == std::string::npos) end = header.size();
        pairs.push_back(header.substr(start, end - start));
        start = end + 2;
    }
    std::sort(pairs.begin(), pairs.end());
    std::string sorted;
    // The separator goes in front of each pair but the first, which is recognised by the result
    // still being empty.
    for (const std::string& pair : pairs) sorted += (sorted.empty() ? "" : "; ") + pair;
    return sorted;
}

// gtest builds a new fixture object for each test, so each one starts with its own server, its own
// handlers and an empty list of received requests. Tests that count requests or look at the last
// one rely on that.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.Handle("GET", "/echo", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("hello", "application/x-test");
        });
        // Together with /r2 this makes a chain of two hops with different status codes: 302, the
        // default of set_redirect, and then 301 to a target with a query. Both Location values are
        // relative, so the client has to resolve them against the current URL.
        server_.Handle("GET", "/r1", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/r2");
        });
        server_.Handle("GET", "/r2", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/final?x=1", 301);
        });
        server_.Handle("GET", "/final", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("landed", "application/x-test");
        });
        server_.Handle("GET", "/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop");
        });
        // A redirect that leaves HTTP for a local file; the client must fail here and not read the
        // file.
        server_.Handle("GET", "/tofile", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/hostname");
        });
        server_.Handle("GET", "/setcookies",
                       [](const httplib::Request&, httplib::Response& response) {
                           // The header container is a multimap, so the second emplace adds
                           // another Set-Cookie line and does not replace the first.
                           response.headers.emplace("Set-Cookie", "a=1; path=/");
                           response.headers.emplace("Set-Cookie", "b=2");
                           response.set_content("", "application/x-test");
                       });
        server_.Handle("GET", "/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(5000, 'x'), "application/octet-stream");
        });
        // The same size as /big, 5 blocks of 1000 bytes, but sent chunked and so without a
        // Content-Length: the client learns the size while it receives.
        server_.Handle(
            "GET", "/bigchunked", [](const httplib::Request&, httplib::Response& response) {
                response.set_chunked_content_provider(
                    "application/octet-stream", [](std::size_t, httplib::DataSink& sink) {
                        const std::string block(1000, 'y');
                        for (int i = 0; i < 5; ++i) {
                            sink.write(block.data(), block.size());
                        }
                        // Marks the end of the chunked body; without it the response would not be
                        // complete.
                        sink.done();
                        return true;
                    });
            });
        server_.HandleStall("/stall", "begin");
        server_.Start();
    }
    // The refused-connection test has already stopped the server by the time this runs, so Stop is
    // called a second time there and has to accept that.
    void TearDown() override { server_.Stop(); }

    LocalHttpServer server_;
};

TEST_F(HttpClientTest, AFreshClientSendsEveryDefaultHeaderOnceOverKeptAliveHttp11) {
    THttpGet client;
    ResponseBody body;
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(body.View(), "hello");
    EXPECT_EQ(client.ResponseCode(), 200);
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);

    // Held in a local variable because first refers into it until the end of the test.
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const testing::ReceivedRequest& first = requests[0];
    const std::pair<const char*, const char*> expected[] = {
        {"Accept",
         "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
         "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
         "application/x-ms-application, application/x-ms-xbap, application/vnd.ms-xpsdocument, "
         "application/xaml+xml, */*"},
        {"Accept-Encoding", "gzip"},
        {"Accept-Language", "zh-cn"},
        {"Content-Type", "application/x-www-form-urlencoded"},
        {"Cache-Control", "no-cache"},
        {"Connection", "Keep-Alive"},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon)"},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(first.Header(name), value) << name;
        // Checking the count as well as the value catches a header sent twice, for instance once
        // by the library's own default and once by the client.
        EXPECT_EQ(first.HeaderCount(name), 1u) << name;
    }
    EXPECT_EQ(first.HeaderCount("Expect"), 0u);
    EXPECT_EQ(first.HeaderCount("Cookie"), 0u);
    EXPECT_EQ(first.version, "HTTP/1.1");
    // Keep-alive: the second request came over the same connection.
    EXPECT_EQ(requests[1].remotePort, first.remotePort);
    EXPECT_EQ(client.ConnectTimeout(), 30000);
    EXPECT_EQ(client.StallSeconds(), 60);
    EXPECT_EQ(client.redirectMaximum_, 15);
}

TEST_F(HttpClientTest, RedirectsAreFollowedAndTheUrlTracksEveryHop) {
    THttpGet client;
    std::vector<std::u16string> hops;
    // The hook gets each destination as a full URL, before the final response is in, and by a
    // reference that is not const. This one just records it.
    client.onRedirect_ = [&hops](THttpGet&, std::u16string& destination) {
        hops.push_back(destination);
    };
    ResponseBody body;
    ASSERT_TRUE(client.Get(server_.Url16("/r1"), body).completed);
    EXPECT_EQ(body.View(), "landed");
    EXPECT_EQ(client.ResponseCode(), 200);
    // Url() gives the address that finally answered, query included, and not the one passed to
    // Get.
    EXPECT_EQ(client.Url(), server_.Url16("/final?x=1"));
    EXPECT_EQ(hops,
              (std::vector<std::u16string>{server_.Url16("/r2"), server_.Url16("/final?x=1")}));

    // Not followed: the redirect itself is the answer.
    client.handleRedirects_ = false;
    ASSERT_TRUE(client.Get(server_.Url16("/r1"), body).completed);
    EXPECT_EQ(client.ResponseCode(), 302);
    // The header is handed out as the server sent it, still relative, while the hook above saw the
    // resolved form. The lookup ignores case: the name is asked for in lower case.
    EXPECT_EQ(client.ResponseHeader("location"), u"/r2");
    EXPECT_EQ(client.Url(), server_.Url16("/r1"));
}

TEST_F(HttpClientTest, EndlessAndNonHttpRedirectsFailWithoutAResponse) {
    THttpGet client;
    ResponseBody body;
    THttpGet::Outcome loop = client.Get(server_.Url16("/loop"), body);
    EXPECT_FALSE(loop.completed);
    EXPECT_NE(loop.error.find("redirect"), std::string::npos) << loop.error;
    // The code is 0 although the server answered 302 each time: a failed request leaves no status
    // of an intermediate hop behind.
    EXPECT_EQ(client.ResponseCode(), 0);
    // 1 request and 15 redirects followed.
    EXPECT_EQ(server_.Requests().size(), 16u);

    // Sent with the client that has just failed on the loop, so this also checks that one failure
    // does not spoil the next request.
    THttpGet::Outcome toFile = client.Get(server_.Url16("/tofile"), body);
    EXPECT_FALSE(toFile.completed);
    EXPECT_FALSE(toFile.error.empty());
    EXPECT_EQ(client.ResponseCode(), 0);
    EXPECT_TRUE(body.Empty());
    // Nor may the first URL leave the web.
    EXPECT_FALSE(client.Get(u"file:///etc/hostname", body).completed);
    EXPECT_TRUE(body.Empty());
}

TEST_F(HttpClientTest, CookiesComeBackOnLaterRequestsUnlessSwitchedOff) {
    THttpGet client;
    ResponseBody body;
    ASSERT_TRUE(client.Get(server_.Url16("/setcookies"), body).completed);
    // With two Set-Cookie lines in the response, the lookup returns the first one.
    EXPECT_EQ(client.ResponseHeader("set-cookie"), u"a=1; path=/");
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(SortedCookies(server_.Last().Header("Cookie")), "a=1; b=2");

    // The switch takes effect on the next request and leaves the stored cookies alone, which is
    // what the third request below depends on.
    client.allowCookies_ = false;
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(server_.Last().HeaderCount("Cookie"), 0u);
    // Switched on again, the cookies kept before are still there.
    client.allowCookies_ = true;
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(SortedCookies(server_.Last().Header("Cookie")), "a=1; b=2");

    // Another client has a store of its own.
    THttpGet other;
    ASSERT_TRUE(other.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(server_.Last().HeaderCount("Cookie"), 0u);
}

TEST_F(HttpClientTest, HeadAsksForHeadersOnly) {
    THttpGet client;
    ASSERT_TRUE(client.Head(server_.Url16("/big")).completed);
    EXPECT_EQ(server_.Last().method, "HEAD");
    EXPECT_EQ(client.ResponseCode(), 200);
    // The 5000 comes from the Content-Length header, since a response to HEAD carries no body to
    // measure.
    EXPECT_EQ(client.ContentLength(), 5000);
}

TEST_F(HttpClientTest, CustomHeadersFollowTheStandardOnesAndCanBeRemoved) {
    THttpGet client;
    client.SetCustomHeader(u"X-One", u"1");
    client.SetCustomHeader(u"X-Two", u"2");
    // Names are compared without regard to case, so this changes the value of X-One from "1" to
    // "uno" and adds no third entry.
    client.SetCustomHeader(u"x-one", u"uno");  // replaces, keeps the place
    client.Request().referer = u"http://referrer.example/";
    ResponseBody body;
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(server_.Last().Header("X-One"), "uno");
    EXPECT_EQ(server_.Last().Header("X-Two"), "2");
    EXPECT_EQ(server_.Last().Header("Referer"), "http://referrer.example/");
    // Three calls leave two entries, and the first keeps the spelling it was added with, X-One,
    // not that of the later call.
    ASSERT_EQ(client.CustomHeaders().size(), 2u);
    EXPECT_EQ(client.CustomHeaders()[0].first, u"X-One");

    // An empty value removes the entry, again ignoring the case of the name; the other header must
    // survive.
    client.SetCustomHeader(u"X-ONE", u"");
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(server_.Last().HeaderCount("X-One"), 0u);
    EXPECT_EQ(server_.Last().Header("X-Two"), "2");
}

TEST_F(HttpClientTest, ARequestWhoseHeadersOrMethodHoldALineBreakIsNotSent) {
    const std::string tail = " may not contain a line break (CR or LF)";
    // Each case puts its line break where no setter sees it: directly into the fields of
    // Request(), or into the verb given to Send. The check therefore has to sit in Send itself, as
    // a last barrier before anything goes out.
    const struct Case {
        const char* what;
        std::function<void(THttpGet&)> set;
        std::u16string verb;
        std::string error;
    } cases[] = {
        {"standard header", [](THttpGet& c) { c.Request().userAgent = u"ua\r\nInjected: 1"; },
         u"GET", "The request header User-Agent" + tail},
        {"lone LF", [](THttpGet& c) { c.Request().referer = u"r\nInjected: 1"; }, u"GET",
         "The request header Referer" + tail},
        {"method", [](THttpGet&) {}, u"PUT /x HTTP/1.1\r\nInjected: 1\r\nX-Rest:",
         "The request method" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new client for each case, so that a bad header left by one case cannot cause the error
        // expected from the next.
        THttpGet client;
        c.set(client);
        ResponseBody body;
        const THttpGet::Outcome outcome = client.Send(c.verb, server_.Url16("/echo"), "", body);
        EXPECT_FALSE(outcome.completed);
        // The message names the header or the method at fault but does not repeat its value;
        // LastError() must give the same text as the outcome.
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(client.LastError(), c.error);
        EXPECT_EQ(client.ResponseCode(), 0);
    }
    // Checked once after all the cases: the server has seen no request, so the refusal came before
    // sending and not from the server's answer.
    EXPECT_TRUE(server_.Requests().empty());

    // The setters refuse a line break in a name or a value at once.
    THttpGet client;
    EXPECT_THROW(client.SetCustomHeader(u"X-A", u"1\r\nInjected: 1"), Error);
    EXPECT_THROW(client.SetCustomHeader(u"X-A\nInjected", u"1"), Error);
    // The pointer to member selects which standard header the setter writes, so one setter can
    // serve all fields of RequestHeaders.
    EXPECT_THROW(client.SetRequestHeader(&THttpGet::RequestHeaders::from, u"a\rb"), Error);
    EXPECT_THROW(THttpGet::RequireMethodText(u"GET\n"), Error);
    // A refused call must leave the client unchanged: no custom header was added and the from
    // field is still empty.
    EXPECT_TRUE(client.CustomHeaders().empty());
    EXPECT_EQ(client.Request().from, u"");
}

TEST_F(HttpClientTest, WithoutKeepOrigProtocolAPostGoesOutAsHttp10) {
    THttpGet client;
    ResponseBody body;
    // Registered after the server has started, which is possible here because no request has been
    // sent yet.
    server_.Handle("POST", "/post", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "application/x-test");
    });
    ASSERT_TRUE(client.Post(server_.Url16("/post"), "a=1", body).completed);
    EXPECT_EQ(server_.Last().version, "HTTP/1.1");
    EXPECT_EQ(server_.Last().body, "a=1");
    // Clearing the options lowers the version for POST alone: the POST below goes out as HTTP/1.0,
    // while the GET after it is still HTTP/1.1. A GET needs protocolVersion_ set to pv1_0, as at
    // the end of the test.
    client.httpOptions_ = 0;
    ASSERT_TRUE(client.Post(server_.Url16("/post"), "a=2", body).completed);
    EXPECT_EQ(server_.Last().version, "HTTP/1.0");
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(server_.Last().version, "HTTP/1.1");
    client.protocolVersion_ = THttpGet::pv1_0;
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(server_.Last().version, "HTTP/1.0");
}

TEST_F(HttpClientTest, ABodyOverTheLimitFailsCleanly) {
    THttpGet client;
    // Below the 5000 bytes that both paths deliver, so each must fail: one can be refused from its
    // announced length, the other once the received bytes pass 4000.
    client.SetMaxBodyBytes(4000);
    ResponseBody body;
    // Announced by Content-Length, and found only while receiving (chunked).
    for (const char* path : {"/big", "/bigchunked"}) {
        const THttpGet::Outcome outcome = client.Get(server_.Url16(path), body);
        EXPECT_FALSE(outcome.completed) << path;
        EXPECT_NE(outcome.error.find("larger than 4000 bytes"), std::string::npos) << path;
        EXPECT_EQ(client.ResponseCode(), 0) << path;
        // The chunked transfer had already delivered data before the limit was reached, and that
        // part must not stay in the body.
        EXPECT_TRUE(body.Empty()) << path;
    }
    // The limit itself is allowed: exactly 5000 bytes pass with a limit of 5000.
    client.SetMaxBodyBytes(5000);
    EXPECT_TRUE(client.Get(server_.Url16("/bigchunked"), body).completed);
    EXPECT_EQ(body.Size(), 5000u);
}

TEST_F(HttpClientTest, AServerThatStallsFailsLikeATimeout) {
    THttpGet client;
    client.SetStallSeconds(1);  // 60 by default; the rule is the same
    ResponseBody body;
    const auto start = std::chrono::steady_clock::now();
    const THttpGet::Outcome outcome = client.Get(server_.Url16("/stall"), body);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(outcome.completed);
    EXPECT_NE(outcome.error.find("timed out"), std::string::npos) << outcome.error;
    EXPECT_EQ(client.ResponseCode(), 0);
    // The lower bound shows that the client really waited for the stall time of 1 second, with 100
    // ms of slack for timer rounding; the upper bound shows that it did not wait much longer.
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::milliseconds(1500));
}

TEST_F(HttpClientTest, DisconnectFromAnotherThreadBreaksAStalledTransferAtOnce) {
    THttpGet client;
    ResponseBody body;
    // Written by the other thread and read here without a lock; the join below comes before the
    // read, which makes that correct.
    std::chrono::steady_clock::time_point disconnectedAt;
    std::thread stopper([&] {
        // Waits until the server has recorded the request, and then 300 ms more, so that
        // Disconnect meets a transfer that is already waiting for data and not one still being set
        // up.
        while (server_.Requests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        disconnectedAt = std::chrono::steady_clock::now();
        client.Disconnect();
    });
    const THttpGet::Outcome outcome = client.Get(server_.Url16("/stall"), body);
    // Taken before the join, so that the time spent waiting for the thread does not count as time
    // the client needed.
    const auto returnedAt = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_FALSE(outcome.completed);
    EXPECT_TRUE(outcome.error.empty());  // a stop has no reason to report
    EXPECT_EQ(client.ResponseCode(), 0);
    // The stall limit is still at its default of 60 seconds here, so an end within 100 ms can only
    // come from Disconnect.
    EXPECT_LT(returnedAt - disconnectedAt, std::chrono::milliseconds(100));
    // The client works again afterwards.
    EXPECT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(body.View(), "hello");
}

TEST_F(HttpClientTest, ARefusedConnectionReportsWhy) {
    // Read while the server is still running, because the port is needed after it has stopped.
    const int port = server_.Port();
    server_.Stop();  // nothing listens there now
    THttpGet client;
    ResponseBody body;
    const THttpGet::Outcome outcome =
        client.Get(u"http://127.0.0.1:" + Utf8ToText(std::to_string(port)) + u"/echo", body);
    EXPECT_FALSE(outcome.completed);
    // Without its first letter the word matches both "Connect" and "connect", whichever way the
    // message begins.
    EXPECT_NE(outcome.error.find("onnect"), std::string::npos) << outcome.error;
    EXPECT_EQ(client.ResponseCode(), 0);
}

TEST(HttpClientTimeout, TheConnectTimeoutEndsAConnectionThatIsNeverAccepted) {
    // A listening socket whose queue is full: the system drops further handshakes, so a
    // connection attempt waits until the client gives up.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the structure leaves the port at 0, which asks the system for any free port;
    // getsockname below reads back the one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    // Goes in as the size of the buffer and comes back as the size of the address, so it cannot be
    // a constant.
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because with a full queue a blocking connect would hang in the test
        // itself. The results of connect are not looked at: some of these are expected to stay
        // pending.
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(filler);
    }
    // Gives the system time to put the fillers into the queue before the client tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    THttpGet client;
    client.SetConnectTimeout(300);
    ResponseBody body;
    const auto start = std::chrono::steady_clock::now();
    const THttpGet::Outcome outcome = client.Get(
        u"http://127.0.0.1:" + Utf8ToText(std::to_string(ntohs(address.sin_port))) + u"/", body);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(outcome.completed);
    // curl words it "Connection timeout after ..." or "... Timeout was reached".
    std::string reason = outcome.error;
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char may hold.
    std::transform(reason.begin(), reason.end(), reason.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    EXPECT_NE(reason.find("timeout"), std::string::npos) << outcome.error;
    // The limit is 300 ms; 20 ms of slack allow for timer rounding.
    EXPECT_GE(elapsed, std::chrono::milliseconds(280));
    EXPECT_LT(elapsed, std::chrono::milliseconds(2000));
    // The fillers are closed only now: closing them earlier could free a place in the queue, and
    // the client's connection might then be accepted.
    for (int filler : fillers) ::close(filler);
    ::close(listener);
}

// --- Proxy ------------------------------------------------------------------------------------

TEST_F(HttpClientTest, AProxyWithCredentialsReceivesTheRequestAndItsCredentials) {
    server_.Handle("GET", R"(http://proxied\.invalid/.*)",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.set_content("via proxy", "application/x-test");
                   });
    THttpGet client;
    // The address is one text, split at the colon into server and port, as the two checks below
    // show.
    client.SetProxy(true, u"127.0.0.1:" + Utf8ToText(std::to_string(server_.Port())), u"user",
                    u"secret");
    EXPECT_EQ(client.ProxyServer(), u"127.0.0.1");
    EXPECT_EQ(client.ProxyPort(), server_.Port());
    ResponseBody body;
    ASSERT_TRUE(client.Get(u"http://proxied.invalid/page?q=1", body).completed);
    EXPECT_EQ(body.View(), "via proxy");
    EXPECT_EQ(server_.Last().path, "http://proxied.invalid/page");
    // Basic authentication sends user and password joined by a colon and encoded in Base64.
    EXPECT_EQ(server_.Last().Header("Proxy-Authorization"),
              "Basic " + TextToUtf8(Base64EncodeBytes("user:secret")));

    // Switched off: straight to the server again.
    client.SetProxy(false, u"", u"", u"");
    // Switching the proxy off also clears the stored server name, so no part of it can reach the
    // next request.
    EXPECT_EQ(client.ProxyServer(), u"");
    ASSERT_TRUE(client.Get(server_.Url16("/echo"), body).completed);
    EXPECT_EQ(server_.Last().path, "/echo");
    EXPECT_EQ(server_.Last().HeaderCount("Proxy-Authorization"), 0u);
}

TEST(HttpClientProxy, APortThatIsNoNumberRaisesTheConversionErrorAfterSettingTheServer) {
    THttpGet client;
    // Starts from a valid proxy, so that the loop can tell what a failing call changes (the
    // server) from what it leaves (the port, 8080).
    client.SetProxy(true, u"10.0.0.1:8080", u"u", u"p");
    struct Case {
        std::u16string address;
        std::u16string server;
        const char* message;
    };
    // Without a colon the server part is empty and the whole text is taken as the port:
    // "proxy.example" fails as a number and leaves the server empty. "host:80a" sets the server to
    // "host" and then fails on "80a".
    const Case cases[] = {
        {u"proxy.example", u"", "'proxy.example' is not a valid integer value"},
        {u"", u"", "'' is not a valid integer value"},
        {u"host:80a", u"host", "'80a' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        try {
            client.SetProxy(true, c.address, u"x", u"y");
            // Reached only if SetProxy did not throw; without it a missing error would go
            // unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), c.message);
            EXPECT_EQ(error.ClassName(), "EConvertError");
        }
        EXPECT_EQ(client.ProxyServer(), c.server);
        EXPECT_EQ(client.ProxyPort(), 8080);  // the port is left as it was
    }
}

// --- TLS --------------------------------------------------------------------------------------

// A self-signed certificate for 127.0.0.1, made by openssl in a fresh folder.
class TestCertificate {
  public:
    TestCertificate() {
        // A writable array and not a pointer to a literal, because mkdtemp replaces the X
        // characters in place with the name it chose.
        char pattern[] = "/tmp/kolvane-tls-XXXXXX";
        // Must come before the command is built, since Key() and Certificate() derive their paths
        // from the folder.
        folder_ = mkdtemp(pattern);
        // -nodes leaves the key without a passphrase, so the server can load it unattended. The
        // subjectAltName names the IP address because clients check the address they connect to
        // against that entry.
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout " +
            Key() + " -out " + Certificate() + " 2>/dev/null";
        // A constructor cannot use gtest's ASSERT macros, so the result is kept for the test to
        // check through Made().
        made_ = std::system(command.c_str()) == 0;
    }
    ~TestCertificate() { std::filesystem::remove_all(folder_); }
    std::string Certificate() const { return folder_ + "/cert.pem"; }
    std::string Key() const { return folder_ + "/key.pem"; }
    bool Made() const { return made_; }

  private:
    std::string folder_;
    bool made_ = false;
};

TEST(HttpClientTls, ATestCertificateIsTrustedOnlyThroughTheCaOption) {
    // Declared before the server, and so destroyed after it: the key and certificate files exist
    // for as long as the server does.
    TestCertificate certificate;
    ASSERT_TRUE(certificate.Made()) << "openssl could not make the test certificate";
    LocalHttpServer server(certificate.Certificate(), certificate.Key());
    server.Handle("GET", "/secure", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret page", "application/x-test");
    });
    server.Start();

    THttpGet refusing;
    refusing.SetCaFile("");
    ResponseBody body;
    const THttpGet::Outcome refused = refusing.Get(server.Url16("/secure", true), body);
    EXPECT_FALSE(refused.completed);
    // The failure must come from checking the certificate; an unreachable server would also leave
    // completed false.
    EXPECT_NE(refused.error.find("certificate"), std::string::npos) << refused.error;
    EXPECT_EQ(refusing.ResponseCode(), 0);
    EXPECT_TRUE(body.Empty());

    THttpGet trusting;
    // The certificate is self-signed and therefore its own issuer, so naming it as the CA file is
    // enough for the check to succeed.
    trusting.SetCaFile(certificate.Certificate());
    ASSERT_TRUE(trusting.Get(server.Url16("/secure", true), body).completed);
    EXPECT_EQ(trusting.ResponseCode(), 200);
    EXPECT_EQ(body.View(), "secret page");
}

// --- Multipart bodies ----------------------------------------------------------------------------

TEST(FormDataStream, TheBoundaryIs27HyphensAndFifteenDigitsOfLocalTime) {
    const std::string boundary = MakeBoundary();
    // 27 hyphens and 15 digits. An ASSERT, because substr(27) below would throw on a text shorter
    // than that.
    ASSERT_EQ(boundary.size(), 42u);
    EXPECT_EQ(boundary.substr(0, 27), std::string(27, '-'));
    EXPECT_EQ(boundary.substr(27).find_first_not_of("0123456789"), std::string::npos);
    // Month and day come first: the digits start with this month.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 12 bytes hold the longest int, 11 characters with its sign, and the terminating zero. tm_mon
    // counts from 0, so March is 2 and gives "03".
    char month[12];
    std::snprintf(month, sizeof month, "%02d", local.tm_mon + 1);
    EXPECT_EQ(boundary.substr(27, 2), month);
    TFormDataStream form;
    EXPECT_EQ(form.RequestContentType(), "multipart/form-data; boundary=" + form.Boundary());
}

TEST(FormDataStream, FieldsAndFilesFollowTheDelimiterRules) {
    // The code page is a setting outside the form object, and the expected bytes of the second
    // form depend on it: in GBK the name is C3 FB and the value D6 B5.
    SetAnsiCodePage(kCodePageGbk);
    char pattern[] = "/tmp/kolvane-form-XXXXXX";
    const std::string folder = mkdtemp(pattern);
    const std::string path = folder + "/photo.JPG";
    // The explicit length keeps the zero byte, at which a plain literal would end. The stream is a
    // temporary, closed at the end of this statement, so the file is complete before AddFile reads
    // it.
    std::ofstream(path, std::ios::binary) << std::string("\xFF\xD8\x00\x01", 4);

    {
        TFormDataStream form;
        form.AddFormField(u"a", u"1");
        form.AddFormField(u"b", u"2");
        // Adds the closing delimiter, the boundary with two more hyphens at its end, and must come
        // after the last field. The position is then 0, so that sending starts at the first byte.
        form.PrepareStreamForDispatch();
        const std::string& b = form.Boundary();
        EXPECT_EQ(form.Bytes(),
                  "--" + b + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1" + "\r\n--" +
                      b + "\r\nContent-Disposition: form-data; name=\"b\"\r\n\r\n2" + "\r\n--" + b +
                      "--\r\n");
        EXPECT_EQ(form.Position(), 0);
    }
    {
        // A file first: its delimiter has the leading CRLF, and so has the field after it.
        // Header and value text go out in the ANSI code page.
        TFormDataStream form;
        // The type passed here does not appear in the result: the Content-Type is image/jpeg, from
        // the extension .JPG with its case ignored. The filename is the path as given, with its
        // folder.
        form.AddFile(u"pic", Utf8ToText(path), u"ignored/type");
        form.AddFormField(u"名", u"值");
        form.PrepareStreamForDispatch();
        const std::string& b = form.Boundary();
        EXPECT_EQ(form.Bytes(),
                  "\r\n--" + b + "\r\nContent-Disposition: form-data; name=\"pic\"; filename=\"" +
                      path + "\"\r\nContent-Type: image/jpeg\r\n\r\n" +
                      std::string("\xFF\xD8\x00\x01", 4) + "\r\n--" + b +
                      "\r\nContent-Disposition: form-data; name=\"\xC3\xFB\"\r\n\r\n\xD6\xB5" +
                      "\r\n--" + b + "--\r\n");
    }
    TFormDataStream form;
    // A missing file raises the error when it is added, not later when the form is sent.
    EXPECT_THROW(form.AddFile(u"pic", Utf8ToText(folder + "/missing.png"), u""), Error);
    std::filesystem::remove_all(folder);
}

TEST(MimeTable, KnownExtensionsIgnoringCaseAndOctetStreamOtherwise) {
    EXPECT_EQ(MimeTypeForFile("a/b/photo.JPG"), "image/jpeg");
    EXPECT_EQ(MimeTypeForFile("page.html"), "text/html");
    // The last dot belongs to a folder name, so noext has no extension.
    EXPECT_EQ(MimeTypeForFile("c:\\dir.x\\noext"), "application/octet-stream");
    EXPECT_EQ(MimeTypeForFile("file.kolvane-unknown"), "application/octet-stream");
    // A dot with nothing after it gives an empty extension, which is treated like an unknown one.
    EXPECT_EQ(MimeTypeForFile("trailingdot."), "application/octet-stream");
}

}  // namespace
}  // namespace kolvane
