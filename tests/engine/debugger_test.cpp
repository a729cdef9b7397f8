// The debugging interface driven as a client drives it: the run on a thread of its own, the
// test pausing it at breakpoints, stepping, reading the stack, variables and evaluations.
#include "engine/debugger.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

// A script run under a debugger on a thread of its own.
class DebuggedRun {
  public:
    // The unit event and the host's additions must be in place before Compile, which resolves
    // imports and names through them. A compile error is kept, not thrown, for the test to check
    // first. Nothing runs until Start, so breakpoints can be set in between.
    explicit DebuggedRun(std::string_view source, std::u16string_view language = u"Js",
                         TfsGetUnitEvent units = {},
                         const std::function<void(ScriptTestHost&)>& prepare = {}) {
        host_.Script().onGetUnit_ = std::move(units);
        if (prepare) prepare(host_);
        compileError_ = host_.Compile(source, language);
        debugger_.Attach(host_.Script());
    }
    // A failed ASSERT leaves the test before Finish. The thread is then still joinable, and
    // destroying it so would end the whole test program, so the run is stopped, even from a pause,
    // and joined.
    ~DebuggedRun() {
        if (thread_.joinable()) {
            host_.Script().Terminate();
            thread_.join();
        }
    }

    TfsDebugger& Debugger() { return debugger_; }
    TfsScript& Script() { return host_.Script(); }
    const std::string& CompileError() const { return compileError_; }

    void Start() {
        thread_ = std::thread([this] {
            // An exception leaving a thread's function would end the program, so a script error is
            // kept as text for Finish, for example "Division by zero at :2:7" when the unit name
            // is empty.
            try {
                host_.Script().Execute();
            } catch (const Error& error) {
                error_ = error.Message() + " at " + TextToUtf8(error.ScriptUnit()) + ":" +
                         TextToUtf8(error.ScriptPosition());
            }
            ended_ = true;
        });
    }

    // Waits for the next pause; the stack as "FUNCTION@UNIT:LINE", innermost first, or
    // "not paused".
    std::string Where() {
        // The wait has a limit, so a breakpoint that is missed gives a failed comparison rather
        // than a hang.
        if (!debugger_.WaitUntilPaused(5000)) return "not paused";
        std::string text;
        for (const DebugFrame& frame : debugger_.CallStack()) {
            if (!text.empty()) text += " < ";
            text += TextToUtf8(frame.function) + "@";
            // The main script's unit name is empty and so is the main program's function name,
            // which makes its frame plain "@10"; a frame of an imported unit reads "triple@lib:2".
            if (!frame.position.unit.empty()) text += TextToUtf8(frame.position.unit) + ":";
            text += std::to_string(frame.position.line);
        }
        return text;
    }

    // Waits for the run to end: the logged lines joined by "|", then "!" and the error. A run
    // still going after five seconds is stopped and answers "did not end".
    std::string Finish() {
        // std::thread has no join with a time limit, so the flag is polled until the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!ended_ && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ended_) {
            host_.Script().Terminate();
            thread_.join();
            return "did not end";
        }
        // After the join the lines and error_ can be read without a lock, and the destructor finds
        // nothing left to stop.
        thread_.join();
        std::string text;
        for (const std::string& line : host_.Lines()) text += (text.empty() ? "" : "|") + line;
        if (!error_.empty()) text += "!" + error_;
        return text;
    }

  private:
    ScriptTestHost host_;
    // Declared after the host so that it is destroyed first, while the script it is attached to
    // still exists.
    TfsDebugger debugger_;
    std::string compileError_;
    std::thread thread_;
    std::string error_;
    // Polled by Finish while the run's thread may be setting it; error_ needs no such care because
    // it is read after the join.
    std::atomic<bool> ended_{false};
};

// "name=value" for each, joined by spaces.
std::string Show(const std::vector<DebugValue>& values) {
    std::string text;
    for (const DebugValue& value : values) {
        if (!text.empty()) text += " ";
        text += TextToUtf8(value.name) + "=" + TextToUtf8(value.value);
    }
    return text;
}

// The defaults give a plain breakpoint in the main script: no condition, no hit count, and the
// empty unit name that stands for the main script.
DebugBreakpoint BreakAt(int line, std::u16string condition = u"", int hitCount = 0,
                        std::u16string unit = u"") {
    return DebugBreakpoint{std::move(unit), line, std::move(condition), hitCount};
}

// Puts success and failure into one text, so a test compares both alike; the "error: " prefix
// keeps a message from passing for a value.
std::string Evaluate(TfsDebugger& debugger, int frame, std::u16string_view expression) {
    const DebugEvaluation result = debugger.Evaluate(frame, expression);
    return result.ok ? TextToUtf8(result.value.value) : "error: " + TextToUtf8(result.error);
}

// Passes 10 to outer, which calls add(10, 1): s is 11, so outer returns 22 and t is logged as 22.
// The tests name these script lines by number, so a line added or removed here shifts their
// expectations.
constexpr const char* kCalls =
    "var g = 10;\n"                  // 1
    "function add(a, b) {\n"         // 2
    "  var s = a + b;\n"             // 3
    "  return s;\n"                  // 4
    "}\n"                            // 5
    "function outer(x) {\n"          // 6
    "  var r = add(x, 1);\n"         // 7
    "  return r * 2;\n"              // 8
    "}\n"                            // 9
    "var t = outer(g);\n"            // 10
    "log(t);\n";                     // 11

TEST(Debugger, BreakpointShowsStackLocalsGlobalsAndEvaluatesInEachFrame) {
    DebuggedRun run(kCalls);
    ASSERT_EQ(run.CompileError(), "");
    run.Debugger().SetBreakpoint(BreakAt(3));
    run.Start();
    // The pause comes before the line is executed, so a and b have values while s is still
    // unassigned.
    EXPECT_EQ(run.Where(), "add@3 < outer@7 < @10");
    TfsDebugger& debugger = run.Debugger();
    // A function's Result is one of its locals; a variable not yet assigned holds Null.
    EXPECT_EQ(Show(debugger.Locals(0)), "Result= a=10 b=1 s=Null");
    EXPECT_EQ(Show(debugger.Locals(1)), "Result= x=10 r=Null");
    // The main program has no locals of its own; its variables are the globals.
    EXPECT_EQ(Show(debugger.Locals(2)), "");
    EXPECT_EQ(Show(debugger.Globals()), "g=10 t=Null");
    EXPECT_EQ(Evaluate(debugger, 0, u"a * 100 + b"), "1001");
    EXPECT_EQ(Evaluate(debugger, 1, u"x + 5"), "15");
    EXPECT_EQ(Evaluate(debugger, 2, u"g"), "10");
    // The same conversions and messages as the engine's own evaluation.
    EXPECT_EQ(Evaluate(debugger, 0, u"a + \"px\""),
              "error: Could not convert variant of type (UnicodeString) into type (Double)");
    EXPECT_EQ(Evaluate(debugger, 0, u"a div 0"), "error: Division by zero");
    EXPECT_EQ(Evaluate(debugger, 0, u"a +"), "error: ')' expected");
    // Each frame sees its own names: the main program has no x, the function no t.
    EXPECT_EQ(Evaluate(debugger, 1, u"x"), "10");
    // The name from outer is as unknown here as one declared nowhere, so the two answers are
    // compared with each other, not with a fixed message.
    EXPECT_EQ(Evaluate(debugger, 2, u"x"), Evaluate(debugger, 2, u"undeclaredName"));
    debugger.Continue();
    EXPECT_EQ(run.Finish(), "22");
}

TEST(Debugger, StepsIntoOverAndOutOfFunctions) {
    DebuggedRun run(kCalls);
    run.Debugger().SetStopOnEntry(true);
    run.Start();
    TfsDebugger& debugger = run.Debugger();
    EXPECT_EQ(run.Where(), "@1");
    // Function declarations are not steps: from the first line the next pause is at the call of
    // outer.
    debugger.StepOver();
    EXPECT_EQ(run.Where(), "@10");
    debugger.StepInto();
    EXPECT_EQ(run.Where(), "outer@7 < @10");
    debugger.StepInto();
    EXPECT_EQ(run.Where(), "add@3 < outer@7 < @10");
    debugger.StepOver();
    EXPECT_EQ(run.Where(), "add@4 < outer@7 < @10");
    EXPECT_EQ(Show(debugger.Locals(0)), "Result= a=10 b=1 s=11");
    // Finishes add and the assignment that waits for it, so the pause is on the statement after
    // the call and r already holds 11.
    debugger.StepOut();
    EXPECT_EQ(run.Where(), "outer@8 < @10");
    EXPECT_EQ(Show(debugger.Locals(0)), "Result= x=10 r=11");
    debugger.StepOver();
    EXPECT_EQ(run.Where(), "@11");
    EXPECT_EQ(Show(debugger.Globals()), "g=10 t=22");
    // No line follows, so this step lets the run end instead of pausing.
    debugger.StepOver();
    EXPECT_EQ(run.Finish(), "22");
}

TEST(Debugger, StepOverRunsCallsAndRunToLineSkipsAhead) {
    DebuggedRun run(kCalls);
    run.Debugger().SetStopOnEntry(true);
    run.Start();
    EXPECT_EQ(run.Where(), "@1");
    // Goes past the calls in between without pausing and stops two functions deep, with no
    // breakpoint set.
    run.Debugger().RunToLine(u"", 4);
    EXPECT_EQ(run.Where(), "add@4 < outer@7 < @10");
    run.Debugger().StepOut();
    EXPECT_EQ(run.Where(), "outer@8 < @10");
    run.Debugger().StepOut();
    EXPECT_EQ(run.Where(), "@11");
    run.Debugger().Continue();
    EXPECT_EQ(run.Finish(), "22");
}

// Adds up 0 to 9, so an undisturbed run logs 45.
constexpr const char* kLoop =
    "var total = 0;\n"
    "for (var i = 0; i < 10; i++) {\n"
    "  total += i;\n"
    "}\n"
    "log(total);\n";

TEST(Debugger, ConditionsAndHitCounts) {
    {
        DebuggedRun run(kLoop);
        run.Debugger().SetBreakpoint(BreakAt(3, u"i == 4"));
        run.Start();
        EXPECT_EQ(run.Where(), "@3");
        // With i at 4 the body has run for 0, 1, 2 and 3, so total is 6; the current addition is
        // still to come.
        EXPECT_EQ(Show(run.Debugger().Globals()), "total=6 i=4");
        run.Debugger().Continue();
        EXPECT_EQ(run.Finish(), "45");
    }
    {
        // From the third hit on, every hit pauses.
        DebuggedRun run(kLoop);
        run.Debugger().SetBreakpoint(BreakAt(3, u"", 3));
        run.Start();
        EXPECT_EQ(run.Where(), "@3");
        // Hits are counted from the first pass, where i is 0, so the third has i at 2.
        EXPECT_EQ(Evaluate(run.Debugger(), 0, u"i"), "2");
        run.Debugger().Continue();
        EXPECT_EQ(run.Where(), "@3");
        EXPECT_EQ(Evaluate(run.Debugger(), 0, u"i"), "3");
        // Without this the next pass, with i at 4, would pause again and Finish would time out.
        run.Debugger().ClearBreakpoint(u"", 3);
        run.Debugger().Continue();
        EXPECT_EQ(run.Finish(), "45");
    }
    {
        // A condition that does not compile pauses, so that the mistake is seen.
        DebuggedRun run(kLoop);
        run.Debugger().SetBreakpoint(BreakAt(3, u"i ==="));
        run.Start();
        EXPECT_EQ(run.Where(), "@3");
        run.Debugger().ClearBreakpoints(u"");
        run.Debugger().Continue();
        EXPECT_EQ(run.Finish(), "45");
    }
}

TEST(Debugger, RecursiveCallsShowEachCallsOwnValues) {
    DebuggedRun run(
        "function fact(n) {\n"
        "  if (n <= 1) return 1;\n"
        "  var m = n * fact(n - 1);\n"
        "  return m;\n"
        "}\n"
        "log(fact(4));\n");
    // The calls for 4, 3 and 2 reach this line too, but the condition holds only in the innermost.
    run.Debugger().SetBreakpoint(BreakAt(2, u"n == 1"));
    run.Start();
    EXPECT_EQ(run.Where(), "fact@2 < fact@3 < fact@3 < fact@3 < @6");
    TfsDebugger& debugger = run.Debugger();
    EXPECT_EQ(Show(debugger.Locals(0)), "Result= n=1 m=Null");
    EXPECT_EQ(Show(debugger.Locals(1)), "Result= n=2 m=Null");
    EXPECT_EQ(Show(debugger.Locals(3)), "Result= n=4 m=Null");
    // Frames count outward from the call with n = 1, so frame 2 is the one with n = 3.
    EXPECT_EQ(Evaluate(debugger, 2, u"n * 10"), "30");
    // Looking at the outer calls put every value back where the run needs it.
    EXPECT_EQ(Show(debugger.Locals(0)), "Result= n=1 m=Null");
    debugger.Continue();
    EXPECT_EQ(run.Finish(), "24");
}

TEST(Debugger, IncludedUnitsAreSteppedAndNamed) {
    auto units = [](TfsScript*, const std::u16string& name, std::u16string& text) {
        if (name == u"lib") text = u"function triple(x) {\r\n  var y = x * 3;\r\n  return y;\r\n}";
    };
    DebuggedRun run("import \"lib\";\nvar v = triple(5);\nlog(v);\n", u"Js", units);
    ASSERT_EQ(run.CompileError(), "");
    // Unit names match without regard to case; the stack shows the spelling of the import.
    run.Debugger().SetBreakpoint(BreakAt(2, u"", 0, u"LIB"));
    run.Start();
    EXPECT_EQ(run.Where(), "triple@lib:2 < @2");
    EXPECT_EQ(Show(run.Debugger().Locals(0)), "Result= x=5 y=Null");
    run.Debugger().StepOver();
    EXPECT_EQ(run.Where(), "triple@lib:3 < @2");
    run.Debugger().StepOut();
    EXPECT_EQ(run.Where(), "@3");
    run.Debugger().Continue();
    EXPECT_EQ(run.Finish(), "15");
}

// A script run by a host function as a script of its own (as FUNCALL and the script control
// run theirs) is not under the debugger: stepping into its call goes on past it.
TEST(Debugger, NestedScriptsRunThrough) {
    // Declared before the run, so that it outlives the thread that executes it through the
    // captured reference.
    TfsScript nested;
    auto prepare = [&](ScriptTestHost& host) {
        nested.SetParent(&host.Unit());
        nested.syntaxType_ = u"Js";
        nested.SetText(u"var inner = 1;\r\ninner = inner + 1;");
        ASSERT_TRUE(nested.Compile());
        host.Script().AddMethod(
            u"function runNested: Variant",
            TfsCallMethodNewEvent([&](std::int32_t, TfsClassVariable*, const std::u16string&,
                                      TfsMethodHelper&) {
                // Executed on the run's own thread in the middle of the main script's call. inner
                // goes from 1 to 2, the value the main script logs.
                nested.Execute();
                return nested.Evaluate(u"inner");
            }));
    };
    DebuggedRun run("var r = 0;\nr = runNested();\nlog(r);\n", u"Js", {}, prepare);
    ASSERT_EQ(run.CompileError(), "");
    // Line 1 and 2 of the nested script hold breakpoints of the main script's lines: they do
    // not stop it.
    run.Debugger().SetBreakpoint(BreakAt(2));
    run.Start();
    EXPECT_EQ(run.Where(), "@2");
    // The main script has passed its first line already, so only the nested script could still
    // reach a line with this number.
    run.Debugger().SetBreakpoint(BreakAt(1));
    run.Debugger().StepInto();
    EXPECT_EQ(run.Where(), "@3");
    run.Debugger().Continue();
    EXPECT_EQ(run.Finish(), "2");
}

// The same program in each language: a breakpoint on the main program's call of a function,
// then a step into it, over its first line, and out again.
TEST(Debugger, EachLanguage) {
    struct Case {
        const char16_t* language;
        const char* source;
        int callLine;
        const char* steppedIn;  // after a step into the call
        const char* where;      // after a step over its first line
        // The values are read after k is assigned and before Result is. Functions declared with an
        // integer type start Result at 0; the untyped ones show it empty.
        const char* locals;
        const char* afterStepOut;
    };
    const Case cases[] = {
        {u"Pascal",
         "var g: Integer;\n"
         "function Twice(n: Integer): Integer;\n"
         "var k: Integer;\n"
         "begin\n"
         "  k := n * 2;\n"
         "  Result := k\n"
         "end;\n"
         "begin\n"
         "  g := Twice(21);\n"
         "  log(g)\n"
         "end.\n",
         9, "Twice@5 < @9", "Twice@6 < @9", "Result=0 n=21 k=42", "@10"},
        {u"C",
         "int g;\n"
         "int twice(int n) {\n"
         "  int k = n * 2;\n"
         "  return k;\n"
         "}\n"
         "{\n"
         "  g = twice(21);\n"
         "  log(g);\n"
         "}\n",
         7, "twice@3 < @7", "twice@4 < @7", "Result=0 n=21 k=42", "@8"},
        {u"Basic",
         "dim g\n"
         "function Twice(n)\n"
         "  dim k = n * 2\n"
         "  return k\n"
         "end function\n"
         "g = Twice(21)\n"
         "log(g)\n",
         6, "Twice@3 < @6", "Twice@4 < @6", "Result= n=21 k=42", "@7"},
        {u"Js",
         "var g;\n"
         "function twice(n) {\n"
         "  var k = n * 2;\n"
         "  return k;\n"
         "}\n"
         "g = twice(21);\n"
         "log(g);\n",
         6, "twice@3 < @6", "twice@4 < @6", "Result= n=21 k=42", "@7"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(TextToUtf8(test.language));
        DebuggedRun run(test.source, test.language);
        ASSERT_EQ(run.CompileError(), "");
        run.Debugger().SetBreakpoint(BreakAt(test.callLine));
        run.Start();
        EXPECT_EQ(run.Where(), "@" + std::to_string(test.callLine));
        run.Debugger().StepInto();
        EXPECT_EQ(run.Where(), test.steppedIn);
        run.Debugger().StepOver();
        EXPECT_EQ(run.Where(), test.where);
        EXPECT_EQ(Show(run.Debugger().Locals(0)), test.locals);
        EXPECT_EQ(Evaluate(run.Debugger(), 0, u"n + 1"), "22");
        run.Debugger().StepOut();
        EXPECT_EQ(run.Where(), test.afterStepOut);
        EXPECT_EQ(Show(run.Debugger().Globals()), "g=42");
        run.Debugger().Continue();
        EXPECT_EQ(run.Finish(), "42");
    }
}

TEST(Debugger, StopWhilePausedEndsTheRunAtOnce) {
    DebuggedRun run(kLoop);
    run.Debugger().SetBreakpoint(BreakAt(3));
    run.Start();
    EXPECT_EQ(run.Where(), "@3");
    const auto start = std::chrono::steady_clock::now();
    // Called from the test's thread while the run's thread waits in the pause. Finish then gives
    // an empty text: total was not logged, and stopping is not reported as an error.
    run.Script().Terminate();
    EXPECT_EQ(run.Finish(), "");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::milliseconds(500));
    EXPECT_FALSE(run.Debugger().IsPaused());
    EXPECT_TRUE(run.Debugger().CallStack().empty());
}

TEST(Debugger, PauseRequestStopsARunningLoop) {
    DebuggedRun run("var n = 0;\nwhile (true) {\n  n++;\n}\n");
    run.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    run.Debugger().Pause();
    // Which line of the loop is hit depends on timing, so only the "@" is compared; "not paused"
    // would fail it.
    EXPECT_EQ(run.Where().substr(0, 1), "@");
    EXPECT_NE(Evaluate(run.Debugger(), 0, u"n"), "0");
    run.Script().Terminate();
    EXPECT_EQ(run.Finish(), "");
}

TEST(Debugger, BreakpointInsideTryChangesNothing) {
    constexpr const char* source =
        "var r = \"\";\n"
        "try { try {\n"
        "  r = r + \"a\";\n"
        "  var x = 1 div 0;\n"
        "  r = r + \"b\";\n"
        "} except {\n"
        "  r = r + ExceptionMessage;\n"
        "} } finally {\n"
        "  r = r + \"!\";\n"
        "}\n"
        "log(r);\n";
    ScriptTestHost plain;
    const std::string expected = plain.Run(source);
    // The division fails after "a" is added, so "b" is skipped; the handler adds the message and
    // the finally part adds "!".
    EXPECT_EQ(expected, "aDivision by zero!");
    DebuggedRun run(source);
    for (int line : {3, 4, 7, 9}) run.Debugger().SetBreakpoint(BreakAt(line));
    run.Start();
    for (const char* where : {"@3", "@4", "@7", "@9"}) {
        EXPECT_EQ(run.Where(), where);
        run.Debugger().Continue();
    }
    EXPECT_EQ(run.Finish(), expected);
}

TEST(Debugger, RuntimeErrorWhileSteppingIsLocatedAsWithoutDebugger) {
    constexpr const char* source =
        "function f(d) {\n"
        "  var q = 10 div d;\n"
        "  return q;\n"
        "}\n"
        "log(f(2));\n"
        "log(f(0));\n";
    DebuggedRun plain(source);
    // Detached before Start, this run gives the reference result without a debugger. A DebuggedRun
    // is used all the same because its text includes the error's position.
    plain.Debugger().Detach();
    plain.Start();
    const std::string expected = plain.Finish();
    // f(2) logs 5 before f(0) fails. The unit part before the first colon is empty; 2:7 is the
    // line and column, and column 7 is the q of the declaration.
    EXPECT_EQ(expected, "5!Division by zero at :2:7");
    DebuggedRun run(source);
    run.Debugger().SetBreakpoint(BreakAt(6));
    run.Start();
    EXPECT_EQ(run.Where(), "@6");
    run.Debugger().StepInto();
    EXPECT_EQ(run.Where(), "f@2 < @6");
    // The division fails during this step, so the run ends with its error and there is no further
    // pause.
    run.Debugger().StepInto();
    EXPECT_EQ(run.Finish(), expected);
}

TEST(Debugger, ArraysAndObjectsExpand) {
    DebuggedRun run(
        "var a = [1, \"two\", [3, 4]];\n"
        "var list = TStringList.Create();\n"
        "var dictionary = CreateOleObject(\"Scripting.Dictionary\");\n"
        "var box = TComponent.Create(nil); box.Name = \"box\"; box.Tag = 7;\n"
        "log(a[1]);\n");
    run.Debugger().SetBreakpoint(BreakAt(5));
    run.Start();
    EXPECT_EQ(run.Where(), "@5");
    const std::vector<DebugValue> globals = run.Debugger().Globals();
    ASSERT_EQ(globals.size(), 4U);
    EXPECT_EQ(TextToUtf8(globals[0].value), "Array[0..2]");
    // A reference other than 0 is the handle that Children takes to expand a value.
    ASSERT_NE(globals[0].reference, 0);
    const std::vector<DebugValue> elements = run.Debugger().Children(globals[0].reference);
    EXPECT_EQ(Show(elements), "[0]=1 [1]=two [2]=Array[0..1]");
    ASSERT_EQ(elements.size(), 3U);
    // Expansion goes one level at a time: the inner array came as a summary with a reference of
    // its own, which this second call follows.
    EXPECT_EQ(Show(run.Debugger().Children(elements[2].reference)), "[0]=3 [1]=4");
    // A host object shows its handle as the log would, and its class as the type.
    EXPECT_EQ(TextToUtf8(globals[1].type), "TStringList");
    EXPECT_NE(globals[1].reference, 0);
    // An automation object shows as its class.
    EXPECT_EQ(TextToUtf8(globals[2].value), "Scripting.Dictionary");
    // An object expands to its published properties.
    EXPECT_EQ(TextToUtf8(globals[3].type), "TComponent");
    EXPECT_EQ(Show(run.Debugger().Children(globals[3].reference)), "Name=box Tag=7");
    run.Debugger().Continue();
    EXPECT_EQ(run.Finish(), "two");
}

}  // namespace
}  // namespace kolvane
