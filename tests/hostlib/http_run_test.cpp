// The HTTP library inside a run: _Get's properties and indexed properties as a script sees
// them, ClearDownCache, SetProxy, and a stop that breaks a stalled download off.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "runner/kolvane_runner.h"
#include "tests/global_unit_for_tests.h"
#include "tests/hostlib/local_http_server.h"
#include "tests/runner/recording_user_interface.h"
#include "tests/util/gzip_bomb.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using std::chrono::milliseconds;
using testing::LocalHttpServer;
using testing::RecordingUserInterface;

// Runs short scripts through a real TKolvane against a local server, then checks two records: the
// lines the script logged and the requests the server received. SetUp registers the shared routes
// and starts the server, and a test may add its own route afterwards. Run carries a script to its
// end and returns its log, while ExpectStopDuringDown stops a script in the middle of a Down and
// times how long it takes to end. Each test has its own server, but the recorded requests pile up
// over several runs within one test, so later checks count from the end or from a remembered size.
class HttpRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareGlobalUnitForTests();
        server_.Handle("GET", "/echo", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("echoed", "application/x-test");
        });
        server_.Handle("GET", "/cookies", [](const httplib::Request&, httplib::Response& response) {
            // Emplacing under the same name keeps both Set-Cookie headers. Scripts that read
            // _Get.Cookie after this route expect only "a=1": the first cookie, without its path
            // attribute.
            response.headers.emplace("Set-Cookie", "a=1; path=/");
            response.headers.emplace("Set-Cookie", "b=2");
            response.headers.emplace("X-Reply", "yes");
            response.headers.emplace("Content-Language", "zh-CN");
            response.set_content("0123456789", "application/x-test; charset=utf-8");
        });
        server_.Handle("GET", "/r1", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/final");
        });
        server_.Handle("GET", "/final", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("landed", "application/x-test");
        });
        // A client sends the absolute URL to an HTTP proxy, so this pattern lets the same server
        // play the proxy. Names under .invalid do not resolve, so "via proxy" can only arrive if
        // the request really went through the proxy setting.
        server_.Handle("GET", R"(http://proxied\.invalid/.*)",
                       [](const httplib::Request&, httplib::Response& response) {
                           response.set_content("via proxy", "application/x-test");
                       });
        server_.HandleStall("/stall", "part");
        server_.Start();
    }
    void TearDown() override { server_.Stop(); }

    // Runs [body] after a line that sets "base" to the server's address; the log lines.
    std::vector<std::string> Run(const std::u16string& body) {
        // Declared outside the block so that it outlives the runner, which holds a pointer to it.
        // The lines are read only once the run has finished and the runner is destroyed.
        RecordingUserInterface ui;
        {
            TKolvane runner(u"var base = \"" + server_.Url16("") + u"\";\n" + body);
            runner.SetUserInterface(&ui);
            runner.Start();
            runner.WaitFor();
        }
        return ui.Lines();
    }

    // Runs a Down of [path], stops the run once [waitInside] returns and expects it to end
    // within [limit], running nothing after the stop and logging nothing for it.
    void ExpectStopDuringDown(const std::string& path, const char* what, milliseconds limit,
                              const std::function<void()>& waitInside) {
        RecordingUserInterface ui;
        // "go" tells the test that the script is running. "after" would appear only if the script
        // carried on past the interrupted Down, so the exact log comparison below catches a stop
        // that merely makes Down return.
        TKolvane runner(u"lg(\"go\"); var page = Down(\"" + server_.Url16(path) +
                        u"\"); lg(\"after \" + page);\n");
        runner.SetUserInterface(&ui);
        runner.Start();
        ASSERT_TRUE(ui.WaitForLine("go", milliseconds(20000)));
        // The "go" line comes before the call to Down, so it does not prove that a transfer has
        // begun. The callback blocks until the download has reached the stage the test wants to
        // interrupt.
        waitInside();
        const auto stopAt = std::chrono::steady_clock::now();
        runner.Stop();
        // The 60 seconds only keep a hung run from blocking the suite; the real bound is checked
        // against [limit] below. The latency is taken before WaitFor, so it covers the time from
        // Stop to the reported end.
        ASSERT_TRUE(ui.WaitForEnd(milliseconds(60000)));
        const auto latency = std::chrono::steady_clock::now() - stopAt;
        runner.WaitFor();
        std::printf("[ latency  ] %s ended %.3f ms after Stop\n", what,
                    std::chrono::duration<double, std::milli>(latency).count());
        EXPECT_LT(latency, limit);
        EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"go"}));
        EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
    }

    LocalHttpServer server_;
};

TEST_F(HttpRunTest, PropertiesReadTheLastResponseAndWriteTheRequest) {
    // Several properties write to the request but read from the last response, so From and Referer
    // still log as empty before the first Down while AcceptLanguage reads back, giving "||en".
    // Assigning "" to UserAgent does not leave it empty, hence "False". RequestHead["text"]
    // returns the custom headers as CRLF-ended lines, names are matched without regard to case,
    // and assigning "" to a header removes it.
    const std::vector<std::string> lines = Run(
        u"lg(_Get.UserAgent);\n"
        u"_Get.UserAgent = \"\"; lg(_Get.UserAgent == \"\");\n"
        u"_Get.UserAgent = \"Kolvane/1\"; _Get.Referer = \"http://from.example/\";\n"
        u"_Get.AcceptLanguage = \"en\"; _Get.AcceptCharSet = \"utf-8\"; _Get.From = \"me@x\";\n"
        u"lg(_Get.From + \"|\" + _Get.Referer + \"|\" + _Get.AcceptLanguage);\n"
        u"_Get.RequestHead[\"X-One\"] = \"1\";\n"
        u"_Get.Cookie = \"a=0\";\n"
        u"lg(_Get.RequestHead[\"text\"]);\n"
        u"_Get.RequestHead[\"X-Two\"] = \"2\"; lg(_Get.RequestHead[\"x-two\"]);\n"
        u"lg(Down(base + \"/cookies\"));\n"
        u"lg(_Get.Cookie); lg(_Get.ResponseHead[\"x-reply\"]); lg(_Get.ResponseHead[\"none\"]);\n"
        u"lg(_Get.ResponseCode); lg(_Get.ContentLength); lg(_Get.ContentType);\n"
        u"lg(_Get.ContentLanguage); lg(_Get.URL);\n"
        u"_Get.RequestHead[\"X-Two\"] = \"\"; lg(_Get.RequestHead[\"Text\"]);\n"
        u"lg(_Get.RequestTimeOut); _Get.RequestTimeOut = 5000; lg(_Get.RequestTimeOut);\n");
    const std::string base = server_.Url("");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon)",
                         "False",
                         "||en",
                         "Cookie: a=0\r\n",
                         "2",
                         "0123456789",
                         "a=1",
                         "yes",
                         "",
                         "200",
                         "10",
                         "application/x-test; charset=utf-8",
                         "zh-CN",
                         base + "/cookies",
                         "Cookie: a=0\r\n",
                         "30000",
                         "5000",
                     }));
    // The script makes one Down, so this is the /cookies request. X-Two was cleared only after
    // that call, which is why it is still expected here.
    const testing::ReceivedRequest sent = server_.Last();
    EXPECT_EQ(sent.Header("User-Agent"), "Kolvane/1");
    EXPECT_EQ(sent.Header("Referer"), "http://from.example/");
    EXPECT_EQ(sent.Header("Accept-Language"), "en");
    EXPECT_EQ(sent.Header("Accept-Charset"), "utf-8");
    EXPECT_EQ(sent.Header("From"), "me@x");
    EXPECT_EQ(sent.Header("Cookie"), "a=0");
    EXPECT_EQ(sent.Header("X-Two"), "2");
    EXPECT_EQ(sent.HeaderCount("X-One"), 0u);  // Cookie = ... replaced the custom headers
}

TEST_F(HttpRunTest, RedirectsCookiesAndThePublishedProperties) {
    // The first Down follows /r1 to /final, so URL reports the final address. With HandleRedirects
    // off, the 302 is itself the answer: Down returns the status as text and URL stays at /r1.
    const std::vector<std::string> lines =
        Run(u"lg(Down(base + \"/r1\")); lg(_Get.URL);\n"
            u"lg(_Get.HandleRedirects); lg(_Get.RedirectMaximum); lg(_Get.AllowCookies);\n"
            u"lg(_Get.ProtocolVersion); lg(_Get.HTTPOptions); lg(_Get.MaxAuthRetries);\n"
            u"_Get.HandleRedirects = false; lg(Down(base + \"/r1\")); lg(_Get.URL);\n"
            u"Down(base + \"/cookies\"); Down(base + \"/echo\");\n"
            u"_Get.AllowCookies = false; _Get.ProtocolVersion = 0; Down(base + \"/echo\");\n"
            u"_Get.Name = \"client\"; _Get.Tag = 7; lg(_Get.Name); lg(_Get.Tag);\n");
    const std::string base = server_.Url("");
    EXPECT_EQ(lines, (std::vector<std::string>{"landed", base + "/final", "True", "15", "True", "1",
                                               "2", "3", "302", base + "/r1", "client", "7"}));
    const auto requests = server_.Requests();
    // A followed redirect counts as two requests, so the order is /r1, /final, /r1, /cookies,
    // /echo, /echo. Index 4 is the /echo sent with cookies allowed, and index 5 the one sent after
    // AllowCookies and ProtocolVersion were changed.
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_NE(requests[4].Header("Cookie").find("a=1"), std::string::npos);
    EXPECT_EQ(requests[5].HeaderCount("Cookie"), 0u);
    EXPECT_EQ(requests[5].version, "HTTP/1.0");
}

TEST_F(HttpRunTest, ClearDownCacheGivesAFreshClientThatGetDenotes) {
    // The variable old keeps the first client while _Get is looked up anew after ClearDownCache,
    // so comparing them gives "False". The user agent, custom headers and response code are back
    // at their initial values, and the last Down succeeds only if the closed proxy port has been
    // forgotten too.
    const std::vector<std::string> lines =
        Run(u"var old = _Get;\n"
            u"_Get.UserAgent = \"Mine\"; _Get.RequestHead[\"X-One\"] = \"1\";\n"
            u"SetProxy(true, \"127.0.0.1:1\");\n"
            u"lg(Down(base + \"/cookies\"));\n"
            u"ClearDownCache();\n"
            u"lg(_Get.UserAgent); lg(_Get.RequestHead[\"text\"] == \"\"); lg(_Get.ResponseCode);\n"
            u"lg(old == _Get);\n"
            u"lg(Down(base + \"/echo\"));\n");
    // The proxy port is closed: that download failed ("0", and no log line).
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "0", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon)",
                         "True", "0", "False", "echoed"}));
    const testing::ReceivedRequest sent = server_.Last();
    EXPECT_EQ(sent.path, "/echo");  // no proxy any more
    EXPECT_EQ(sent.HeaderCount("Cookie"), 0u);
    EXPECT_EQ(sent.HeaderCount("X-One"), 0u);
}

TEST_F(HttpRunTest, SetProxyRoutesThroughTheProxyAndRejectsAPortThatIsNoNumber) {
    const std::u16string port = Utf8ToText(std::to_string(server_.Port()));
    const std::vector<std::string> lines = Run(u"SetProxy(true, \"127.0.0.1:" + port +
                                               u"\", \"u\", \"p\");\n"
                                               u"lg(Down(\"http://proxied.invalid/page\"));\n"
                                               u"SetProxy(false); lg(Down(base + \"/echo\"));\n"
                                               u"SetProxy(true, \"127.0.0.1\");\n"
                                               u"lg(\"not reached\");\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"via proxy", "echoed",
                                               "'127.0.0.1' is not a valid integer value"}));
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Proxy-Authorization"), "Basic dTpw");  // base64 of "u:p"
    EXPECT_EQ(requests[1].HeaderCount("Proxy-Authorization"), 0u);
    // With no arguments the port text is empty, and the message therefore quotes an empty string.
    EXPECT_EQ(Run(u"SetProxy();"), (std::vector<std::string>{"'' is not a valid integer value"}));
}

TEST_F(HttpRunTest, LineBreaksInRequestHeadersAreRefusedAndNeverSent) {
    const std::string tail = " may not contain a line break (CR or LF)";
    // Each case assigns a value or name holding a line break through a different property. Referer
    // uses a lone LF, the others CR and LF together. In the name case the message repeats the
    // offending name as it is, break included.
    const struct Case {
        const char* what;
        std::u16string set;
        std::string message;
    } cases[] = {
        {"RequestHead value", u"_Get.RequestHead[\"X-A\"] = bad;", "The request header X-A" + tail},
        {"RequestHead name", u"_Get.RequestHead[bad] = \"v\";",
         "The request header a\r\nInjected: 1" + tail},
        {"Cookie", u"_Get.Cookie = bad;", "The request header Cookie" + tail},
        {"UserAgent", u"_Get.UserAgent = bad;", "The request header User-Agent" + tail},
        {"Referer", u"_Get.Referer = \"x\" + chr(10) + \"Injected: 1\";",
         "The request header Referer" + tail},
        {"ContentType", u"_Get.ContentType = bad;", "The request header Content-Type" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server's record spans all cases of the loop, so only requests from this index on
        // belong to the current script.
        const std::size_t before = server_.Requests().size();
        const std::vector<std::string> lines =
            Run(u"var bad = \"a\" + chr(13) + chr(10) + \"Injected: 1\";\n"
                u"try { " +
                c.set +
                u" } except { lg(ExceptionMessage); }\n"
                u"lg(Down(base + \"/echo\", \"\", \"HEAD\")); lg(Down(base + \"/echo\"));\n");
        // The refused assignment must leave the client usable: HEAD then gives "" and GET gives
        // "echoed". Both methods are needed because a GET sends the urlencoded content type, so a
        // ContentType set by the script would show up only in the HEAD.
        EXPECT_EQ(lines, (std::vector<std::string>{c.message, "", "echoed"}));
        const std::vector<testing::ReceivedRequest> requests = server_.Requests();
        ASSERT_EQ(requests.size(), before + 2);
        for (std::size_t i = before; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].HeaderCount("Injected"), 0u);
        }
    }
}

// A narrow String (here GBK, as Html2Txt gives it) leaves as the same bytes as the text it
// holds: posted bodies, form fields and headers in the ANSI code page.
TEST_F(HttpRunTest, NarrowAndUnicodeTextLeaveAsTheSameBytes) {
    server_.Handle("POST", "/post", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("posted", "application/x-test");
    });
    const std::string gbk = "\xD6\xD0\xCE\xC4";  // 中文
    // The same two characters are given once as the narrow result of Html2Txt and once as a
    // Unicode literal; the expected bytes are identical for both.
    for (const char16_t* value : {u"Html2Txt(\"中文\")", u"\"中文\""}) {
        SCOPED_TRACE(TextToUtf8(value));
        const std::u16string v = value;
        const std::vector<std::string> lines = Run(
            u"var v = " + v +
            u";\n"
            u"_Get.RequestHead[\"X-Text\"] = v; _Get.UserAgent = v;\n"
            u"lg(Down(base + \"/post\", \"\", \"POST\", v));\n"
            u"lg(Down(base + \"/post\", \"\", \"POST\", \"f=\" + v + \"&g=file:/no/such\"));\n");
        // The three lines are the first "posted", the notice that /no/such does not exist, and the
        // second "posted". The file: field is there only to turn the second POST into a multipart
        // one; the missing file is left out and f still goes.
        ASSERT_EQ(lines.size(), 3u);
        const std::vector<testing::ReceivedRequest> requests = server_.Requests();
        ASSERT_GE(requests.size(), 2u);
        // Counting from the end works for both passes: after the second pass four requests are
        // recorded, and the urlencoded one is at index 2, the multipart one at index 3.
        const testing::ReceivedRequest& urlencoded = requests[requests.size() - 2];
        EXPECT_EQ(urlencoded.body, gbk);
        EXPECT_EQ(urlencoded.Header("X-Text"), gbk);
        EXPECT_EQ(urlencoded.Header("User-Agent"), gbk);
        ASSERT_EQ(requests.back().files.count("f"), 1u);
        EXPECT_EQ(requests.back().files.find("f")->second.content, gbk);
    }
}

TEST_F(HttpRunTest, AStopBreaksAStalledDownloadWithin100Milliseconds) {
    // A recorded request shows that the download has reached the server, so the stop cannot come
    // before the transfer.
    ExpectStopDuringDown("/stall", "the download", milliseconds(100), [this] {
        while (server_.Requests().empty()) std::this_thread::sleep_for(milliseconds(5));
        std::this_thread::sleep_for(milliseconds(300));  // well inside the transfer
    });
}

TEST_F(HttpRunTest, AStopEndsTheUnpackingOfAGzipBombWithinASecond) {
    // 2 GiB of zeros from some 2 MB: past the body limit, so unpacking would run to 1 GiB.
    const std::string bomb = testing::GzipBomb(2048);
    // Set on a server thread and polled by the test thread, hence atomic.
    std::atomic<bool> sent{false};
    server_.Handle("GET", "/bomb", [&](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Encoding", "gzip");
        // A provider is used instead of set_content because it lets the test learn when the last
        // piece has been handed over. It runs after the handler has returned, so it refers to the
        // test's own bomb and sent, which outlive the handler.
        response.set_content_provider(
            bomb.size(), "text/html",
            [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                sink.write(bomb.data() + offset, length);
                // True only for the piece that reaches the end of the body, and set after the
                // write, so the waiting test does not stop the run while the body is still going
                // out.
                if (offset + length == bomb.size()) sent = true;
                return true;
            });
    });
    ExpectStopDuringDown("/bomb", "unpacking", milliseconds(1000), [&sent] {
        while (!sent) std::this_thread::sleep_for(milliseconds(5));
        std::this_thread::sleep_for(milliseconds(200));  // the body is in, unpacking runs
    });
}

}  // namespace
}  // namespace kolvane
