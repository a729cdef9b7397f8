// The global function table in registration order, and the preparation of the global unit.
#include "hostlib/global/global_functions.h"

#include "engine/binding.h"
#include "hostlib/global/global_handlers.h"

namespace kolvane {

namespace {

// Free, selfile, seldir, include and cfg: registered so that scripts using them compile and
// run; a call does nothing and yields Empty.
Variant NoEffect(void*, std::int32_t, TfsMethodHelper&) {
    return Variant::Empty();
}

// The declarations exactly as scripts have always seen them (the missing result clauses and
// trailing semicolons included: sqlquto is a string function, Free a variant function and Run a
// boolean function by the identifier after their last colon). A row without a handler is not
// registered yet.
constexpr TfsFunctionRow kGlobalFunctions[] = {
    {u"function replace(s,s1,s2:string;icase:boolean=true;iglobal:boolean=true):string", GlobalReplace},
    {u"function urlencode(url:string;utf8:boolean=false):string", GlobalUrlEncode},
    {u"function urldecode(url:string):string", GlobalUrlDecode},
    {u"function base64tostr(s:string):string", GlobalBase64ToStr},
    {u"function strtobase64(s:string):string", GlobalStrToBase64},
    {u"function escape(source:string):string", GlobalEscape},
    {u"function unescape(source:string):string", GlobalUnescape},
    {u"function sqlquto(sql:string);", GlobalSqlQuote},
    {u"function split(source:string;splitstr:string='||'):ArrayString", GlobalSplit},
    {u"function high(source:ArrayString):integer", GlobalHigh},
    {u"function low(source:ArrayString):integer", GlobalLow},
    {u"function Free(o:variant);", NoEffect},
    {u"function Md5(s:string):string", GlobalMd5},
    {u"function FileMd5(FilePath:string):string", GlobalFileMd5},
    {u"function FUNEXISTS(f:string):boolean", GlobalFunExists},
    {u"function FUNCALL(f:string;var p1:Variant='';var p2:Variant='';var p3:Variant='';"
     u"var p4:Variant='';var p5:Variant=''):Variant",
     GlobalFunCall},
    {u"function include(f:string):boolean", NoEffect},
    {u"function CREATEOBJECT(id:string):Variant", GlobalCreateObject},
    {u"function DeUTF8(s:variant):String", GlobalDeUtf8},
    {u"function UTF8DeCode(s:variant):String", GlobalDeUtf8},
    {u"function L(s:variant):String", GlobalDeUtf8},
    {u"function EnUTF8(s:variant):String", GlobalEnUtf8},
    {u"function UTF8EnCOde(s:variant):String", GlobalEnUtf8},
    {u"function gzdecode(s:string):String", GlobalGzDecode},
    {u"function gzencode(s:string):String", GlobalGzEncode},
    {u"function GetMidStr(s:variant;startstr,overstr:string;noover:boolean=false):String",
     GlobalGetMidStr},
    {u"function AbsPath(Url,Path:Variant):String", GlobalAbsPath},
    {u"function cfg(filename:string;s:string;k:string;d:string=''):String", NoEffect},
    {u"function apppath(w:variant=''):String", GlobalAppPath},
    {u"function gettickcount:integer", GlobalGetTickCount},
    {u"function getguid:String", GlobalGetGuid},
    {u"function GetDirs(SourcePath: String):string;", GlobalGetDirs},
    {u"function GetFiles(SourcePath: String;ext:string='*';CallBack:string=''):variant",
     GlobalGetFiles},
    {u"function selfile(const thisdir,fitter:string;mulit:boolean=false;"
     u"checkfileexists:boolean=true):string",
     NoEffect},
    {u"function seldir(const thisdir:string):string", NoEffect},
    {u"function GetFileSize(const filepath:string):integer", GlobalGetFileSize},
    {u"function FileExists(FilePath: String):boolean;", GlobalFileExists},
    {u"function DeleteFile(FilePath: String):boolean;", GlobalDeleteFile},
    {u"function RenameFile(Old: String;New:string):boolean;", GlobalRenameFile},
    {u"function GetFileTime(FilePath:string;TimeType:integer=1):integer", GlobalGetFileTime},
    {u"function GetFileDir(FilePath: String):string", GlobalGetFileDir},
    {u"function GetFileExt(FilePath: String):string", GlobalGetFileExt},
    {u"function GetFileName(FilePath: String):string", GlobalGetFileName},
    {u"function GetCookie(Url:string):string;", GlobalGetCookie},
    {u"function TIMESTAMP:integer;", GlobalTimestamp},
    {u"function GetTaskList(TaskString:string='';include:boolean=true):ArrayString",
     GlobalGetTaskList},
    {u"function GetTaskExists(TaskString:String):Integer", GlobalGetTaskExists},
    {u"function GetCPUuseage:double", GlobalGetCpuUsage},
    {u"function WriteFile(SaveFile:string;Body:string;adppend:boolean=false):Boolean",
     GlobalWriteFile},
    {u"function ReadFile(FilePath:string):String", GlobalReadFile},
    {u"function Run(FilePath:string;waitover:boolean=false);", GlobalRun},
    {u"procedure Close;", GlobalClose},
};

}  // namespace

void GlobalFunctions::PrepareUnit(TfsScript& unit) {
    unit.Clear();
    unit.syntaxType_ = u"JS";
    // The separator of packed items, and the prefix that marks a regular-expression pattern.
    unit.AddConst(u"SplitStr", u"String", Variant::FromText(u"||"));
    unit.AddConst(u"UseRegStr", u"String", Variant::FromText(u"(reg)"));
    unit.AddType(u"ArrayString", TfsVarType::fvtArray);
    AddFunctions(unit, kGlobalFunctions, this);
}

}  // namespace kolvane
