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
    {u"function replace(s,s1,s2:string;icase:boolean=true;iglobal:boolean=true):string",
     GlobalReplace, u"",
     u"Replaces s1 by s2 in s; case-blind and every occurrence unless told otherwise."},
    {u"function urlencode(url:string;utf8:boolean=false):string", GlobalUrlEncode, u"",
     u"Percent-encodes url, as ANSI bytes or, with utf8, as UTF-8 bytes."},
    {u"function urldecode(url:string):string", GlobalUrlDecode, u"",
     u"Decodes %XX escapes and \"+\" in url."},
    {u"function base64tostr(s:string):string", GlobalBase64ToStr, u"",
     u"Decodes Base64 text into its bytes (a narrow string)."},
    {u"function strtobase64(s:string):string", GlobalStrToBase64, u"",
     u"Encodes the bytes of s as Base64."},
    {u"function escape(source:string):string", GlobalEscape, u"",
     u"Escapes every character but letters and digits as %XX or %uXXXX."},
    {u"function unescape(source:string):string", GlobalUnescape, u"",
     u"Reverses escape: %XX and %uXXXX become characters again."},
    {u"function sqlquto(sql:string);", GlobalSqlQuote, u"",
     u"Quotes sql as an SQL string literal: backslashes doubled, quotes escaped."},
    {u"function split(source:string;splitstr:string='||'):ArrayString", GlobalSplit, u"",
     u"Splits source at splitstr into an array of texts."},
    {u"function high(source:ArrayString):integer", GlobalHigh, u"",
     u"The index of the last element of an array."},
    {u"function low(source:ArrayString):integer", GlobalLow, u"",
     u"The index of the first element of an array (always 0)."},
    {u"function Free(o:variant);", NoEffect, u"", u"Kept for old scripts: does nothing."},
    {u"function Md5(s:string):string", GlobalMd5, u"",
     u"The MD5 digest of the text's UTF-16 bytes, as 32 hexadecimal digits."},
    {u"function FileMd5(FilePath:string):string", GlobalFileMd5, u"",
     u"The MD5 digest of a file's bytes, as 32 hexadecimal digits."},
    {u"function FUNEXISTS(f:string):boolean", GlobalFunExists, u"",
     u"Whether the script defines a procedure or function of that name."},
    {u"function FUNCALL(f:string;var p1:Variant='';var p2:Variant='';var p3:Variant='';"
     u"var p4:Variant='';var p5:Variant=''):Variant",
     GlobalFunCall, u"", u"Calls the script function named f with up to five arguments."},
    {u"function include(f:string):boolean", NoEffect, u"",
     u"Kept for old scripts: does nothing (the language includes units itself)."},
    {u"function CREATEOBJECT(id:string):Variant", GlobalCreateObject, u"",
     u"Creates the automation object registered under the ProgID id."},
    {u"function DeUTF8(s:variant):String", GlobalDeUtf8, u"", u"Decodes UTF-8 bytes into text."},
    {u"function UTF8DeCode(s:variant):String", GlobalDeUtf8, u"",
     u"Decodes UTF-8 bytes into text (the same as DeUTF8)."},
    {u"function L(s:variant):String", GlobalDeUtf8, u"",
     u"Decodes UTF-8 bytes into text (the same as DeUTF8)."},
    {u"function EnUTF8(s:variant):String", GlobalEnUtf8, u"", u"Encodes text as UTF-8 bytes."},
    {u"function UTF8EnCOde(s:variant):String", GlobalEnUtf8, u"",
     u"Encodes text as UTF-8 bytes (the same as EnUTF8)."},
    {u"function gzdecode(s:string):String", GlobalGzDecode, u"",
     u"Unpacks one gzip member made by gzencode."},
    {u"function gzencode(s:string):String", GlobalGzEncode, u"",
     u"Packs the text into one gzip member."},
    {u"function GetMidStr(s:variant;startstr,overstr:string;noover:boolean=false):String",
     GlobalGetMidStr, u"",
     u"The text between startstr and overstr in s; with noover, to the end when overstr is "
     u"missing."},
    {u"function AbsPath(Url,Path:Variant):String", GlobalAbsPath, u"",
     u"Resolves the link Path found on the page at Url into a full address."},
    {u"function cfg(filename:string;s:string;k:string;d:string=''):String", NoEffect, u"",
     u"Kept for old scripts: does nothing."},
    {u"function apppath(w:variant=''):String", GlobalAppPath, u"",
     u"The folder of the script shown in the editor, or of the program."},
    {u"function gettickcount:integer", GlobalGetTickCount, u"",
     u"Milliseconds since the system started (wraps after 49.7 days)."},
    {u"function getguid:String", GlobalGetGuid, u"", u"A random text in the layout of a GUID."},
    {u"function GetDirs(SourcePath: String):string;", GlobalGetDirs, u"",
     u"The names of the folders in SourcePath, joined by \"||\"."},
    {u"function GetFiles(SourcePath: String;ext:string='*';CallBack:string=''):variant",
     GlobalGetFiles, u"", u"The names of the files in SourcePath matching ext, joined by \"||\"."},
    {u"function selfile(const thisdir,fitter:string;mulit:boolean=false;"
     u"checkfileexists:boolean=true):string",
     NoEffect, u"", u"Kept for old scripts: does nothing."},
    {u"function seldir(const thisdir:string):string", NoEffect, u"",
     u"Kept for old scripts: does nothing."},
    {u"function GetFileSize(const filepath:string):integer", GlobalGetFileSize, u"",
     u"A file's size in bytes; -1 when there is no such file."},
    {u"function FileExists(FilePath: String):boolean;", GlobalFileExists, u"",
     u"Whether FilePath names an existing file."},
    {u"function DeleteFile(FilePath: String):boolean;", GlobalDeleteFile, u"",
     u"Deletes a file; whether that succeeded."},
    {u"function RenameFile(Old: String;New:string):boolean;", GlobalRenameFile, u"",
     u"Renames or moves a file or folder; fails when New exists."},
    {u"function GetFileTime(FilePath:string;TimeType:integer=1):integer", GlobalGetFileTime, u"",
     u"A file's creation (0), last write (1) or last access (2) time, in seconds since 1970."},
    {u"function GetFileDir(FilePath: String):string", GlobalGetFileDir, u"",
     u"The folder part of a path, with its trailing separator."},
    {u"function GetFileExt(FilePath: String):string", GlobalGetFileExt, u"",
     u"The extension of a path's file name, with its dot."},
    {u"function GetFileName(FilePath: String):string", GlobalGetFileName, u"",
     u"The file name part of a path."},
    {u"function GetCookie(Url:string):string;", GlobalGetCookie, u"",
     u"The browser's stored cookies for Url, as name=value pairs."},
    {u"function TIMESTAMP:integer;", GlobalTimestamp, u"",
     u"The current time in seconds since 1970-01-01 00:00 local time."},
    {u"function GetTaskList(TaskString:string='';include:boolean=true):ArrayString",
     GlobalGetTaskList, u"",
     u"The running processes (name, id, memory, path), kept or dropped when the name holds "
     u"TaskString."},
    {u"function GetTaskExists(TaskString:String):Integer", GlobalGetTaskExists, u"",
     u"Whether a running process matches TaskString."},
    {u"function GetCPUuseage:double", GlobalGetCpuUsage, u"",
     u"The processor load since the previous call, in percent."},
    {u"function WriteFile(SaveFile:string;Body:string;adppend:boolean=false):Boolean",
     GlobalWriteFile, u"", u"Writes (or appends) Body to a file; whether that succeeded."},
    {u"function ReadFile(FilePath:string):String", GlobalReadFile, u"",
     u"A text file's lines, joined by CR LF, in the ANSI code page."},
    {u"function Run(FilePath:string;waitover:boolean=false);", GlobalRun, u"",
     u"Opens a file or starts a program, waiting for its end when told."},
    {u"procedure Close;", GlobalClose, u"", u"Stops the run and closes the window."},
};

}  // namespace

std::span<const TfsFunctionRow> GlobalFunctionRows() {
    return kGlobalFunctions;
}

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
