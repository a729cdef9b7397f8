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
#include "util/charset.h"

namespace kolvane {
namespace {

using std::chrono::milliseconds;
using testing::LocalHttpServer;
using testing::RecordingUserInterface;

// Runs [script] and gives its log lines.
std::vector<std::string> RunScript(const std::u16string& script) {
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
    RecordingUserInterface ui;
    TKolvane runner(script);
    runner.SetUserInterface(&ui);
    runner.Start();
    EXPECT_TRUE(ui.WaitForLine("go", milliseconds(20000)));
    std::this_thread::sleep_for(milliseconds(300));  // well inside the loop
    const auto stopAt = std::chrono::steady_clock::now();
    runner.Stop();
    EXPECT_TRUE(ui.WaitForEnd(milliseconds(20000)));
    const auto latency = std::chrono::steady_clock::now() - stopAt;
    runner.WaitFor();
    EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
    lines = ui.Lines();
    return latency;
}

TEST(AutomationRun, StopEndsAnEndlessScriptControlLoopWithin100Milliseconds) {
    PrepareGlobalUnitForTests();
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
        std::printf("[ latency  ] %s ended %.3f ms after Stop\n", c.what,
                    std::chrono::duration<double, std::milli>(latency).count());
        EXPECT_LT(latency, milliseconds(100));
        // Nothing after the stop runs; a stop is no error a script can catch.
        EXPECT_EQ(lines, (std::vector<std::string>{"go"}));
    }
}

class AutomationHttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PrepareGlobalUnitForTests();
        server_.Handle("GET", "/page",
                       [](const httplib::Request& request, httplib::Response& response) {
                           response.headers.emplace("X-Echo", request.get_header_value("X-Mine"));
                           // 中文 in GBK, which the Content-Type names.
                           response.set_content("\xD6\xD0\xCE\xC4", "text/plain; charset=gbk");
                       });
        server_.Handle(
            "POST", "/post", [](const httplib::Request& request, httplib::Response& response) {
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

    std::vector<std::string> Run(const std::u16string& body) {
        return RunScript(u"var base = \"" + server_.Url16("") + u"\";\n" + body);
    }

    LocalHttpServer server_;
};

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
        EXPECT_EQ(lines, (std::vector<std::string>{"200 OK|4", "中文|mine", "1tDOxA==",
                                                   "201|application/x-www-form-urlencoded|a=1&b=中",
                                                   "put body"}));
    }
    EXPECT_EQ(server_.Requests().size(), 6u);
}

TEST_F(AutomationHttpTest, FailuresAreAutomationErrors) {
    LocalHttpServer closed;
    closed.Start();
    const std::u16string refused = closed.Url16("/none");
    closed.Stop();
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
    EXPECT_EQ(lines[1].substr(0, 103),
              "OLE error 80020009: send: Exception occurred.\r\nSource        ::  MSXML2.XMLHTTP"
              "\r\nDescription ::  The re");
}

}  // namespace
}  // namespace kolvane
