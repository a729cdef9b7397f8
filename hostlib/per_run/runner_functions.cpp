// The runner library's registration table and the dispatch of its functions: logging,
// delays, dialogs, saving, stopping; the HTTP, regular-expression and database members join
// this table in their slots.
#include "hostlib/per_run/runner_functions.h"

#include "engine/binding.h"
#include "engine/variant_operations.h"
#include "hostlib/automation/script_control.h"
#include "hostlib/db/db_library.h"
#include "hostlib/http/html_to_text.h"
#include "hostlib/http/http_library.h"
#include "hostlib/per_run/run_services.h"
#include "hostlib/regex/regex_library.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

RunServices& Run(void* context) {
    return *static_cast<RunServices*>(context);
}

// What a procedure of this library yields.
Variant NoResult() {
    return Variant::FromText(u"");
}

// lg, echo and print: the argument's text as one log line; Null logs an empty line.
Variant LogArgument(void* context, std::int32_t, TfsMethodHelper& caller) {
    if (VarEquals(caller.ParamValues(0), Variant::Null())) {
        caller.SetParamValues(0, Variant::FromText(u""));
    }
    Run(context).LG(caller.ParamValues(0).ToText());
    return NoResult();
}

// sleep: waits, ending at once when the run is stopped.
Variant Sleep(void* context, std::int32_t, TfsMethodHelper& caller) {
    Run(context).WaitDelay(caller.ParamValues(0).ToInteger());
    return NoResult();
}

// alert: a message box of the kind and buttons given by the codes; the button pressed.
Variant Alert(void* context, std::int32_t, TfsMethodHelper& caller) {
    const Variant msg = caller.ParamValues(0);
    const int kindCode = caller.ParamValues(1).ToInteger();
    const int buttonsCode = caller.ParamValues(2).ToInteger();
    return Variant::FromInteger(Run(context).ShowMsg(msg, kindCode, buttonsCode));
}

// input: the request is title, U+0000, prompt, U+0000, default, joined by Variant addition.
Variant AskInput(void* context, std::int32_t, TfsMethodHelper& caller) {
    static const Variant kSeparator = Variant::FromText(std::u16string(1, u'\0'));
    Variant request = VarAdd(caller.ParamValues(0), kSeparator);
    request = VarAdd(request, caller.ParamValues(1));
    request = VarAdd(request, kSeparator);
    request = VarAdd(request, caller.ParamValues(2));
    return Run(context).ShowInput(request);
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

Variant Save(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromBoolean(SaveBody(caller));
}

// Stop: a message that is neither Null nor empty becomes a log line; then the run stops.
Variant StopRun(void* context, std::int32_t, TfsMethodHelper& caller) {
    const Variant msg = caller.ParamValues(0);
    if (VarNotEquals(msg, Variant::Null()) && VarNotEquals(msg, Variant::FromText(u""))) {
        Run(context).LG(msg.ToText());
    }
    Run(context).Stop();
    return NoResult();
}

// RunJs and RunVB: the code runs in a fresh script control, then the expression's text is the
// value; "" when anything fails. Declared as functions, so that the value can be used.
Variant RunJs(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(RunScriptControl(caller.ParamValues(0).ToText(),
                                              caller.ParamValues(1).ToText(), u"javascript"));
}

Variant RunVB(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromText(RunScriptControl(caller.ParamValues(0).ToText(),
                                              caller.ParamValues(1).ToText(), u"vbscript"));
}

// Functions 2 to 24, in registration order (CreateReg, number 1, goes with its class). A row
// without a handler is a function whose library is not built yet: it is not registered, so a
// script that calls it gets the ordinary "undeclared identifier" compile error instead of a
// function that does nothing.
constexpr TfsFunctionRow kRunnerFunctions[] = {
    {u"procedure lg(const msg:variant='');", LogArgument, u"", u"Writes msg as one log line."},
    {u"procedure echo(const msg:variant='');", LogArgument, u"",
     u"Writes msg as one log line (the same as lg)."},
    {u"procedure print(const msg:variant='');", LogArgument, u"",
     u"Writes msg as one log line (the same as lg)."},
    {u"procedure sleep(time:integer);", Sleep, u"",
     u"Waits time milliseconds; a stop ends the wait at once."},
    {u"function  alert(const msg:variant;tp:integer=0;mb:integer=0):integer;", Alert, u"",
     u"Shows a message box (tp: kind, mb: buttons); the button pressed."},
    {u"function  input(const title,text:variant;default:variant=''):variant;", AskInput, u"",
     u"Asks for a line of text; Null when cancelled."},
    {u"function  Save(const SaveFile,SaveBody:string;const Append:Boolean=false):boolean;", Save,
     u"", u"Writes (or appends) SaveBody to a file; whether that succeeded."},
    {u"function  Down(const AUrl:string;CharSet:string='CHECK';const method:string='GET';"
     u"const PostPra:string='';const SaveFile:string=''):string;",
     DownFunction, u"", u"Downloads a page (GET or POST) as text, or into SaveFile."},
    {u"procedure Stop(Msg:variant='');", StopRun, u"", u"Logs Msg when given, then ends the run."},
    {u"procedure ClearDownCache;", ClearDownCacheFunction, u"",
     u"Replaces the HTTP client _Get by a fresh one (no cookies, default headers)."},
    {u"function  Html2Txt(const s: String;const freespace:Integer=0;useIE:Boolean=false):String;",
     Html2TxtFunction, u"", u"The readable text of an HTML page."},
    {u"procedure SetProxy(use:boolean=true;address:string='';user:string='';pass:string='');",
     SetProxyFunction, u"", u"Sends the downloads through a proxy, or directly again."},
    {u"function  RegMatch(Source,Pattern:string;mode:variant=0):string;", RegMatchFunction, u"",
     u"The first match of Pattern in Source; mode picks a group by number or name."},
    {u"function  RegMatchs(Source,Pattern:string;mode:variant=0):string;", RegMatchsFunction, u"",
     u"The match of the first of the patterns in Pattern (joined by \"||\") that matches Source."},
    {u"function  RegReplace(Source,Pattern,Target:string):string;", RegReplaceFunction, u"",
     u"Replaces every match of Pattern in Source by Target."},
    {u"function  RegReplaces(Source,Pattern:string):string;", RegReplacesFunction, u"",
     u"Applies the replacement pairs in Pattern (\"find||replace||...\") to Source."},
    {u"procedure RegPick(Fun,Source,Pattern:string;Para:Variant='');", RegPickFunction, u"",
     u"Calls the script function Fun for every match of Pattern in Source."},
    {u"procedure SplitPick(Fun,Source:string;separator:string='||';Para:Variant='');",
     SplitPickFunction, u"",
     u"Calls the script function Fun for every piece of Source split at separator."},
    {u"function RunJs(JsCode,JsVar:String):String", RunJs, u"",
     u"Runs JavaScript code, then the text of the expression JsVar."},
    {u"function RunVB(JsCode,JsVar:String):String", RunVB, u"",
     u"Runs VBScript code, then the text of the expression JsVar."},
    {u"function  CreateConnection(Protocol,HostName,Database,User,Password:string;"
     u"port:string='default'):KConnection;",
     CreateConnectionFunction, u"", u"A new database connection (not yet open)."},
    {u"function  ConnectDB(var conn:KConnection;Protocol,HostName,Database,User,Password:string;"
     u"port:string='default'):boolean;",
     ConnectDBFunction, u"", u"Makes conn a connection and opens it; whether that succeeded."},
    {u"function  CreateQuery(conn:KConnection):KQuery;", CreateQueryFunction, u"",
     u"A new query on the connection conn."},
};

}  // namespace

std::span<const TfsFunctionRow> RunnerFunctionRows() {
    return kRunnerFunctions;
}

void RegisterRunnerLibrary(TfsScript& script, RunServices& runner) {
    AddHttpGetClass(script, runner);
    AddRegExpClass(script, runner);
    AddHttpGetObject(script, runner);
    AddRegExpObject(script, runner);
    AddDatabaseClasses(script, runner);
    AddFunctions(script, kRunnerFunctions, &runner);
}

}  // namespace kolvane
