// The runner library's registration table and the dispatch of its functions: logging,
// delays, dialogs, saving, stopping; the HTTP, regular-expression and database members join
// this table in their slots.
#include "hostlib/runner/runner_functions.h"

#include <array>

#include "engine/binding.h"
#include "engine/variant_operations.h"
#include "runner/kolvane_runner.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

// One function of the table: its declaration and its branch. Functions whose library has not
// been built yet are kept in their slot with [available] false and are not registered, so a
// script that calls one gets the ordinary "undeclared identifier" compile error instead of a
// function that does nothing.
struct RunnerFunctionEntry {
    const char16_t* declaration;
    RunnerFunction branch;
    bool available;
};

// Functions 2 to 24, in registration order (CreateReg, number 1, goes with its class).
constexpr std::array<RunnerFunctionEntry, 23> kRunnerFunctions{{
    {u"procedure lg(const msg:variant='');", RunnerFunction::kLg, true},
    {u"procedure echo(const msg:variant='');", RunnerFunction::kEcho, true},
    {u"procedure print(const msg:variant='');", RunnerFunction::kPrint, true},
    {u"procedure sleep(time:integer);", RunnerFunction::kSleep, true},
    {u"function  alert(const msg:variant;tp:integer=0;mb:integer=0):integer;",
     RunnerFunction::kAlert, true},
    {u"function  input(const title,text:variant;default:variant=''):variant;",
     RunnerFunction::kInput, true},
    {u"function  Save(const SaveFile,SaveBody:string;const Append:Boolean=false):boolean;",
     RunnerFunction::kSave, true},
    {u"function  Down(const AUrl:string;CharSet:string='CHECK';const method:string='GET';"
     u"const PostPra:string='';const SaveFile:string=''):string;",
     RunnerFunction::kDown, false},
    {u"procedure Stop(Msg:variant='');", RunnerFunction::kStop, true},
    {u"procedure ClearDownCache;", RunnerFunction::kClearDownCache, false},
    {u"function  Html2Txt(const s: String;const freespace:Integer=0;useIE:Boolean=false):String;",
     RunnerFunction::kHtml2Txt, false},
    {u"procedure SetProxy(use:boolean=true;address:string='';user:string='';pass:string='');",
     RunnerFunction::kSetProxy, false},
    {u"function  RegMatch(Source,Pattern:string;mode:variant=0):string;", RunnerFunction::kRegMatch,
     false},
    {u"function  RegMatchs(Source,Pattern:string;mode:variant=0):string;",
     RunnerFunction::kRegMatchs, false},
    {u"function  RegReplace(Source,Pattern,Target:string):string;", RunnerFunction::kRegReplace,
     false},
    {u"function  RegReplaces(Source,Pattern:string):string;", RunnerFunction::kRegReplaces, false},
    {u"procedure RegPick(Fun,Source,Pattern:string;Para:Variant='');", RunnerFunction::kRegPick,
     false},
    {u"procedure SplitPick(Fun,Source:string;separator:string='||';Para:Variant='');",
     RunnerFunction::kSplitPick, false},
    {u"Procedure RunJs(JsCode,JsVar:String)", RunnerFunction::kRunJs, true},
    {u"Procedure RunVB(JsCode,JsVar:String)", RunnerFunction::kRunVB, true},
    {u"function  CreateConnection(Protocol,HostName,Database,User,Password:string;"
     u"port:string='default'):KConnection;",
     RunnerFunction::kCreateConnection, false},
    {u"function  ConnectDB(var conn:KConnection;Protocol,HostName,Database,User,Password:string;"
     u"port:string='default'):boolean;",
     RunnerFunction::kConnectDB, false},
    {u"function  CreateQuery(conn:KConnection):KQuery;", RunnerFunction::kCreateQuery, false},
}};

// lg, echo and print: the argument's text as one log line; Null logs an empty line.
void LogArgument(TKolvane& runner, TfsMethodHelper& caller) {
    if (VarEquals(caller.ParamValues(0), Variant::Null())) {
        caller.SetParamValues(0, Variant::FromText(u""));
    }
    runner.LG(caller.ParamValues(0).ToText());
}

// input: the request is title, U+0000, prompt, U+0000, default, joined by Variant addition.
Variant AskInput(TKolvane& runner, TfsMethodHelper& caller) {
    static const Variant kSeparator = Variant::FromText(std::u16string(1, u'\0'));
    Variant request = VarAdd(caller.ParamValues(0), kSeparator);
    request = VarAdd(request, caller.ParamValues(1));
    request = VarAdd(request, kSeparator);
    request = VarAdd(request, caller.ParamValues(2));
    return runner.ShowInput(request);
}

// Save: text in the ANSI code page, narrow values byte for byte; never raises.
bool SaveBody(TfsMethodHelper& caller) {
    try {
        const Variant saveFile = caller.ParamValues(0);
        if (VarEquals(saveFile, Variant::FromText(u""))) return true;
        const int mode = caller.ParamValues(2).ToBoolean() ? 2 : 0;
        const std::u16string path = saveFile.ToText();
        const std::string data = caller.ParamValues(1).ToNarrowBytes();
        return WriteTextFile(mode, path, data);
    } catch (...) {
        return false;
    }
}

// Stop: a message that is neither Null nor empty becomes a log line; then the run stops.
void StopRun(TKolvane& runner, TfsMethodHelper& caller) {
    const Variant msg = caller.ParamValues(0);
    if (VarNotEquals(msg, Variant::Null()) && VarNotEquals(msg, Variant::FromText(u""))) {
        runner.LG(msg.ToText());
    }
    runner.Stop();
}

}  // namespace

void RegisterRunnerLibrary(TfsScript& script, TKolvane& runner) {
    const TfsCallMethodNewEvent callFunction =
        [&runner](std::int32_t instance, TfsClassVariable* classType,
                  const std::u16string& methodName, TfsMethodHelper& caller) {
            return CallRunnerFunction(runner, instance, classType, methodName, caller);
        };
    // Slots, in this order, for the libraries still to come: class THttpGet, class TRegExp,
    // function CreateReg, objects _Get and _RegExp, class KConnection, class KQuery.
    for (const RunnerFunctionEntry& entry : kRunnerFunctions) {
        if (!entry.available) continue;
        TfsMethodHelper* helper = script.AddMethod(entry.declaration, callFunction);
        if (helper != nullptr) helper->tag_ = static_cast<int>(entry.branch);
    }
}

Variant CallRunnerFunction(TKolvane& runner, std::int32_t /*instance*/,
                           TfsClassVariable* /*classType*/, const std::u16string& /*methodName*/,
                           TfsMethodHelper& caller) {
    Variant result = Variant::FromText(u"");
    switch (static_cast<RunnerFunction>(caller.tag_)) {
        case RunnerFunction::kLg:
        case RunnerFunction::kEcho:
        case RunnerFunction::kPrint:
            LogArgument(runner, caller);
            break;
        case RunnerFunction::kSleep:
            runner.WaitDelay(caller.ParamValues(0).ToInteger());
            break;
        case RunnerFunction::kAlert: {
            const Variant msg = caller.ParamValues(0);
            const int kindCode = caller.ParamValues(1).ToInteger();
            const int buttonsCode = caller.ParamValues(2).ToInteger();
            result = Variant::FromInteger(runner.ShowMsg(msg, kindCode, buttonsCode));
            break;
        }
        case RunnerFunction::kInput:
            result = AskInput(runner, caller);
            break;
        case RunnerFunction::kSave:
            result = Variant::FromBoolean(SaveBody(caller));
            break;
        case RunnerFunction::kStop:
            StopRun(runner, caller);
            break;
        case RunnerFunction::kRunJs:
        case RunnerFunction::kRunVB:
            // No automation objects exist yet, so the script control cannot be created: the
            // call answers "" as it does when the control is missing.
            break;
        default:
            break;
    }
    return result;
}

}  // namespace kolvane
