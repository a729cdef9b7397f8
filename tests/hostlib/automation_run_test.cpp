// The automation objects inside a run: a stop that ends a script control's endless loop, and
// the HTTP request classes against a local server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "runner/kolvane_runner.h"
#include "tests/global_unit_for_tests.h"
#include "tests/hostlib/local_http_server.h"
#include "tests/runner/recording_user_interface.h"
#include "util/base64.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using std::chrono::milliseconds;
using testing::LocalHttpServer;
using testing::RecordingUserInterface;

// Runs [script] and gives its log lines.
std::vector<std::string> RunScript(const std::u16string& script) {
    // Declared outside the inner block because the runner keeps a pointer to it. The runner is
    // destroyed before the lines are read, so nothing is still logging when they are copied.
    RecordingUserInterface ui;
    {
        TKolvane runner(script);
        runner.SetUserInterface(&ui);
        runner.Start();
        runner.WaitFor();
    }
    return ui.Lines();
}

// Starts [script], which logs "go" before it loops for ever, stops it once it loops and
// gives the time from Stop to the run's end.
std::chrono::steady_clock::duration StopLatency(const std::u16string& script,
                                                std::vector<std::string>& lines) {
    // Comes before the runner so that it is destroyed after it; the runner holds its address from
    // SetUserInterface on.
    RecordingUserInterface ui;
    TKolvane runner(script);
    runner.SetUserInterface(&ui);
    runner.Start();
    // EXPECT rather than ASSERT, since an ASSERT macro returns without a value and this function
    // has to give one. If "go" is late the run is still stopped and waited for.
    EXPECT_TRUE(ui.WaitForLine("go", milliseconds(20000)));
    // The script logs "go" just before it enters the loop, so seeing the line does not yet prove
    // that the loop is running.
    std::this_thread::sleep_for(milliseconds(300));  // well inside the loop
    // Taken before Stop is called, so time spent inside Stop counts towards the latency too.
    const auto stopAt = std::chrono::steady_clock::now();
    runner.Stop();
    // The long limit lets a slow stop be measured and then fail the caller's comparison, instead
    // of ending the measurement early.
    EXPECT_TRUE(ui.WaitForEnd(milliseconds(20000)));
    // Read before WaitFor, so whatever that call takes is not counted.
    const auto latency = std::chrono::steady_clock::now() - stopAt;
    runner.WaitFor();
    // A stopped run reports the same outcome as kEnded, not an error of its own.
    EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
    lines = ui.Lines();
    return latency;
}

TEST(AutomationRun, StopEndsAnEndlessScriptControlLoopWithin100Milliseconds) {
    PrepareGlobalUnitForTests();
    // Each script logs "go", blocks inside one call of the script control and would log "after" if
    // the run went on. In the regular expression case the "!" after 60 letters prevents a match,
    // and each of the 59 gaps between the letters may or may not begin a new group, which gives
    // 2^59 ways to divide the full row alone.
    struct Case {
        const char* what;
        std::u16string script;
    } cases[] = {
        {"RunJs", u"lg(\"go\"); var a = RunJs(\"while(true){}\", \"1\"); lg(\"after\");"},
        {"JavaScript Eval",
         u"var sc = CreateObject(\"ScriptControl\"); sc.Language = \"javascript\"; lg(\"go\");\n"
         u"try { sc.Eval(\"for(;;){}\"); } except { lg(\"caught\"); } lg(\"after\");"},
        // A backtracking regular expression: some 2^60 steps inside one call of test.
        {"JavaScript regular expression", u"lg(\"go\"); var a = RunJs(\"var r = /(a+)+$/.test('" +
                                              std::u16string(60, u'a') +
                                              u"!');\", \"r\"); lg(\"after\");"},
        {"Basic",
         u"var c = chr(13) + chr(10); lg(\"go\");\n"
         u"var a = RunVB(\"x = 0\" + c + \"while true\" + c + \"x = x + 1\" + c + \"wend\", \"x\");"
         u" lg(\"after\");"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        const auto latency = StopLatency(c.script, lines);
        // Printed on success as well, so a latency creeping towards the limit shows up before the
        // test fails.
        std::printf("[ latency  ] %s ended %.3f ms after Stop\n", c.what,
                    std::chrono::duration<double, std::milli>(latency).count());
        EXPECT_LT(latency, milliseconds(100));
        // Nothing after the stop runs; a stop is no error a script can catch.
        EXPECT_EQ(lines, (std::vector<std::string>{"go"}));
    }
}

// Each test gets a fresh fixture object and thus its own server with an empty request list. Tests
// may add further handlers after SetUp, before the request that needs them.
class AutomationHttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareGlobalUnitForTests();
        server_.Handle("GET", "/page",
                       [](const httplib::Request& request, httplib::Response& response) {
                           // Sending the request header back under another name lets one script
                           // line check both setRequestHeader and getResponseHeader.
                           response.headers.emplace("X-Echo", request.get_header_value("X-Mine"));
                           // 中文 in GBK, which the Content-Type names.
                           response.set_content("\xD6\xD0\xCE\xC4", "text/plain; charset=gbk");
                       });
        server_.Handle(
            "POST", "/post", [](const httplib::Request& request, httplib::Response& response) {
                // Differs from the 200 of "/page", so a status left over from the object's
                // previous request would be noticed.
                response.status = 201;
                response.set_content(request.get_header_value("Content-Type") + "|" + request.body,
                                     "text/plain");
            });
        server_.Handle("PUT", "/put",
                       [](const httplib::Request& request, httplib::Response& response) {
                           response.set_content("put " + request.body, "text/plain; charset=utf-8");
                       });
        server_.Start();
    }
    void TearDown() override { server_.Stop(); }

    // Puts a script variable "base" with the server's address in front of the body; the scripts
    // append paths such as "/page" to it.
    std::vector<std::string> Run(const std::u16string& body) {
        return RunScript(u"var base = \"" + server_.Url16("") + u"\";\n" + body);
    }

    LocalHttpServer server_;
};

// One object makes all three requests, so each open must start a new request and replace the
// earlier response.
TEST_F(AutomationHttpTest, BothClassesRequestAndReadTheResponse) {
    for (const char16_t* progId : {u"MSXML2.XMLHTTP", u"WinHttp.WinHttpRequest.5.1"}) {
        SCOPED_TRACE(TextToUtf8(progId));
        const std::vector<std::string> lines = Run(
            u"var h = CreateObject(\"" + std::u16string(progId) +
            u"\");\n"
            u"h.open(\"GET\", base + \"/page\", false);\n"
            u"h.setRequestHeader(\"X-Mine\", \"mine\");\n"
            u"h.send();\n"
            u"lg(VarToStr(h.status) + \" \" + h.statusText + \"|\" + VarToStr(h.readyState));\n"
            u"lg(h.responseText + \"|\" + h.getResponseHeader(\"x-echo\"));\n"
            u"lg(strtobase64(h.responseBody));\n"
            u"h.open(\"POST\", base + \"/post\", false);\n"
            u"h.setRequestHeader(\"Content-Type\", \"application/x-www-form-urlencoded\");\n"
            u"h.send(\"a=1&b=\u4e2d\");\n"
            u"lg(VarToStr(h.status) + \"|\" + h.responseText);\n"
            u"h.open(\"PUT\", base + \"/put\", false); h.send(\"body\"); lg(h.responseText);\n");
        // The text is decoded by the charset of the Content-Type, while responseBody keeps the raw
        // bytes: "1tDOxA==" is Base64 of D6 D0 CE C4. The lower-case "x-echo" finds "X-Echo". The
        // POST answer names no charset and is read as UTF-8.
        EXPECT_EQ(lines, (std::vector<std::string>{"200 OK|4", "中文|mine", "1tDOxA==",
                                                   "201|application/x-www-form-urlencoded|a=1&b=中",
                                                   "put body"}));
    }
    // Two classes with three requests each.
    EXPECT_EQ(server_.Requests().size(), 6u);
}

// Each case first opens a valid PUT, then makes the refused call inside try, then sends. The send
// must still carry out the first open, which shows that a refused call leaves the prepared request
// as it was.
TEST_F(AutomationHttpTest, LineBreaksInHeadersAndTheMethodAreRefusedAndNeverSent) {
    const std::string tail = " may not contain a line break (CR or LF)";
    const struct Case {
        const char16_t* progId;
        const char* member;
        std::u16string call;
        std::string description;
    } cases[] = {
        {u"MSXML2.XMLHTTP", "setRequestHeader", u"h.setRequestHeader(\"X-A\", bad);",
         "The request header X-A" + tail},
        {u"MSXML2.XMLHTTP", "setRequestHeader", u"h.setRequestHeader(bad, \"v\");",
         "The request header a\r\nInjected: 1" + tail},
        {u"WinHttp.WinHttpRequest.5.1", "setRequestHeader",
         u"h.setRequestHeader(\"Content-Type\", bad);", "The request header Content-Type" + tail},
        {u"WinHttp.WinHttpRequest.5.1", "open",
         u"h.open(\"PUT\" + chr(10) + \"Injected: 1\", url);", "The request method" + tail},
        {u"MSXML2.XMLHTTP", "open", u"h.open(\"GET /page HTTP/1.1\" + bad, url);",
         "The request method" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TextToUtf8(c.call));
        // The server's list grows over all cases, so each case compares against its own starting
        // count.
        const std::size_t before = server_.Requests().size();
        const std::vector<std::string> lines =
            Run(u"var bad = \"a\" + chr(13) + chr(10) + \"Injected: 1\";\n"
                u"var url = base + \"/put\";\n"
                u"var h = CreateObject(\"" +
                std::u16string(c.progId) +
                u"\");\n"
                u"h.open(\"PUT\", url, false);\n"
                u"try { " +
                c.call +
                u" } except { lg(ExceptionMessage); }\n"
                u"h.send(\"x\"); lg(h.responseText);\n");
        // The error's source is the class name without its version: "WinHttp.WinHttpRequest.5.1"
        // appears without ".5.1". The first letter of the ProgID is enough to tell the two classes
        // apart.
        EXPECT_EQ(lines,
                  (std::vector<std::string>{
                      "OLE error 80020009: " + std::string(c.member) +
                          ": Exception occurred.\r\nSource        ::  " +
                          (c.progId[0] == u'M' ? "MSXML2.XMLHTTP" : "WinHttp.WinHttpRequest") +
                          "\r\nDescription ::  " + c.description,
                      "put x"}));
        const std::vector<testing::ReceivedRequest> requests = server_.Requests();
        // Has to stop the test on failure, because back() on an empty list is undefined.
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().method, "PUT");
        // The value "a", CR, LF, "Injected: 1" written out unchanged would have arrived as a
        // header line of its own.
        EXPECT_EQ(requests.back().HeaderCount("Injected"), 0u);
    }
}

TEST_F(AutomationHttpTest, CredentialsOfOpenGoToTheServerAsCredentialsNotIntoTheAddress) {
    LocalHttpServer other;
    other.Handle("GET", "/leaked", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("wrong server", "text/plain");
    });
    other.Start();
    server_.Handle(
        "GET", "/auth", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.get_header_value("Authorization"), "text/plain");
        });
    // Pasted into a URL, the text up to "@" would be read as user information, the second server
    // as the host and "/leaked" as the path, with "#" cutting off the real address. A request
    // built that way would therefore show up at the other server.
    const std::string password = "p@127.0.0.1:" + std::to_string(other.Port()) + "/leaked#";
    for (const char16_t* progId : {u"MSXML2.XMLHTTP", u"WinHttp.WinHttpRequest.5.1"}) {
        SCOPED_TRACE(TextToUtf8(progId));
        // The second open passes no credentials and must not inherit those of the first; the empty
        // brackets show that no Authorization header arrived.
        const std::vector<std::string> lines =
            Run(u"var h = CreateObject(\"" + std::u16string(progId) +
                u"\");\n"
                u"h.open(\"GET\", base + \"/auth\", false, \"us:er\", \"" +
                Utf8ToText(password) +
                u"\");\n"
                u"h.send(); lg(h.responseText);\n"
                u"h.open(\"GET\", base + \"/auth\", false); h.send(); lg(\"[\" + h.responseText + "
                u"\"]\");\n");
        // The user name keeps its ":" as a URL's could not.
        EXPECT_EQ(lines, (std::vector<std::string>{
                             "Basic " + TextToUtf8(Base64EncodeBytes("us:er:" + password)), "[]"}));
    }
    EXPECT_TRUE(other.Requests().empty());
}

// send: text as UTF-8, a narrow value (bytes, such as responseBody) as it is; headers in the
// ANSI code page whichever the value is.
TEST_F(AutomationHttpTest, SendTakesTextAsUtf8AndNarrowValuesAsTheirBytes) {
    server_.Handle("POST", "/raw",
                   [](const httplib::Request& request, httplib::Response& response) {
                       response.set_content(request.get_header_value("X-Text") + "|" + request.body,
                                            "application/octet-stream");
                   });
    // The value is a script expression, not the text itself; the body is the bytes the server
    // should receive for it.
    const struct Case {
        std::u16string value;
        std::string body;
    } cases[] = {
        {u"\"中文\"", "\xE4\xB8\xAD\xE6\x96\x87"},
        {u"Html2Txt(\"中文\")", "\xD6\xD0\xCE\xC4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TextToUtf8(c.value));
        // Logging the response as Base64 keeps bytes that are not valid UTF-8 comparable.
        const std::vector<std::string> lines =
            Run(u"var v = " + c.value +
                u"; var h = CreateObject(\"MSXML2.XMLHTTP\");\n"
                u"h.open(\"POST\", base + \"/raw\", false); h.setRequestHeader(\"X-Text\", v);\n"
                u"h.send(v); lg(strtobase64(h.responseBody));\n");
        ASSERT_EQ(lines.size(), 1u);
        // The header part is the same GBK bytes in both cases; the body is six UTF-8 bytes for the
        // text and four GBK bytes for the narrow value.
        EXPECT_EQ(lines[0], TextToUtf8(Base64EncodeBytes("\xD6\xD0\xCE\xC4|" + c.body)));
    }
}

TEST_F(AutomationHttpTest, FailuresAreAutomationErrors) {
    // Started and stopped again to obtain an address on which nothing listens any more.
    LocalHttpServer closed;
    closed.Start();
    const std::u16string refused = closed.Url16("/none");
    closed.Stop();
    // Covers two failures: reading the status before any request was made, and sending to the
    // closed port. The messages contain line breaks, yet each lg call counts as one line.
    const std::vector<std::string> lines =
        Run(u"var h = CreateObject(\"MSXML2.XMLHTTP\");\n"
            u"try { lg(h.status); } except { lg(ExceptionMessage); }\n"
            u"h.open(\"GET\", \"" +
            refused +
            u"\", false);\n"
            u"try { h.send(); } except { lg(Copy(ExceptionMessage, 1, 110)); }\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "OLE error 80020009: status: Exception occurred.\r\nSource        ::  MSXML2.XMLHTTP"
              "\r\nDescription ::  The data necessary to complete this operation is not yet "
              "available");
    // The first 103 characters end just after "The re"; the rest of the description is left
    // unchecked. The script's cut at 110 is longer, so it does not touch the compared part.
    EXPECT_EQ(lines[1].substr(0, 103),
              "OLE error 80020009: send: Exception occurred.\r\nSource        ::  MSXML2.XMLHTTP"
              "\r\nDescription ::  The re");
}

}  // namespace
}  // namespace kolvane
