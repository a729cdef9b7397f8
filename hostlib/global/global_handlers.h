// The handlers of the global functions, grouped by the file that holds them. Each receives the
// GlobalFunctions object as its context and reads its arguments from the calling helper.
#pragma once

#include <cstdint>

#include "engine/variables.h"
#include "engine/variant.h"

namespace kolvane {

#define KOLVANE_GLOBAL_HANDLER(name) \
    Variant name(void* context, std::int32_t instance, TfsMethodHelper& caller)

// text_functions.cpp: replacing, cutting, the URL, escape, Base64, UTF-8 and gzip encodings,
// digests, link resolution.
KOLVANE_GLOBAL_HANDLER(GlobalReplace);
KOLVANE_GLOBAL_HANDLER(GlobalUrlEncode);
KOLVANE_GLOBAL_HANDLER(GlobalUrlDecode);
KOLVANE_GLOBAL_HANDLER(GlobalBase64ToStr);
KOLVANE_GLOBAL_HANDLER(GlobalStrToBase64);
KOLVANE_GLOBAL_HANDLER(GlobalEscape);
KOLVANE_GLOBAL_HANDLER(GlobalUnescape);
KOLVANE_GLOBAL_HANDLER(GlobalSqlQuote);
KOLVANE_GLOBAL_HANDLER(GlobalSplit);
KOLVANE_GLOBAL_HANDLER(GlobalHigh);
KOLVANE_GLOBAL_HANDLER(GlobalLow);
KOLVANE_GLOBAL_HANDLER(GlobalMd5);
KOLVANE_GLOBAL_HANDLER(GlobalFileMd5);
KOLVANE_GLOBAL_HANDLER(GlobalDeUtf8);  // DeUTF8, UTF8DeCode and L
KOLVANE_GLOBAL_HANDLER(GlobalEnUtf8);  // EnUTF8 and UTF8EnCOde
KOLVANE_GLOBAL_HANDLER(GlobalGzDecode);
KOLVANE_GLOBAL_HANDLER(GlobalGzEncode);
KOLVANE_GLOBAL_HANDLER(GlobalGetMidStr);
KOLVANE_GLOBAL_HANDLER(GlobalAbsPath);

// script_functions.cpp: the calling script's own functions by name, automation objects.
KOLVANE_GLOBAL_HANDLER(GlobalFunExists);
KOLVANE_GLOBAL_HANDLER(GlobalFunCall);
KOLVANE_GLOBAL_HANDLER(GlobalCreateObject);

// file_functions.cpp: folders, files, their names, sizes and times, reading and writing.
KOLVANE_GLOBAL_HANDLER(GlobalGetDirs);
KOLVANE_GLOBAL_HANDLER(GlobalGetFiles);
KOLVANE_GLOBAL_HANDLER(GlobalGetFileSize);
KOLVANE_GLOBAL_HANDLER(GlobalFileExists);
KOLVANE_GLOBAL_HANDLER(GlobalDeleteFile);
KOLVANE_GLOBAL_HANDLER(GlobalRenameFile);
KOLVANE_GLOBAL_HANDLER(GlobalGetFileTime);
KOLVANE_GLOBAL_HANDLER(GlobalGetFileDir);
KOLVANE_GLOBAL_HANDLER(GlobalGetFileExt);
KOLVANE_GLOBAL_HANDLER(GlobalGetFileName);
KOLVANE_GLOBAL_HANDLER(GlobalWriteFile);
KOLVANE_GLOBAL_HANDLER(GlobalReadFile);

// process_functions.cpp: the process list, processor load, starting programs.
KOLVANE_GLOBAL_HANDLER(GlobalGetTaskList);
KOLVANE_GLOBAL_HANDLER(GlobalGetTaskExists);
KOLVANE_GLOBAL_HANDLER(GlobalGetCpuUsage);
KOLVANE_GLOBAL_HANDLER(GlobalRun);

// system_functions.cpp: clocks, GUIDs, the program's folder, cookies, closing.
KOLVANE_GLOBAL_HANDLER(GlobalAppPath);
KOLVANE_GLOBAL_HANDLER(GlobalGetTickCount);
KOLVANE_GLOBAL_HANDLER(GlobalGetGuid);
KOLVANE_GLOBAL_HANDLER(GlobalTimestamp);
KOLVANE_GLOBAL_HANDLER(GlobalGetCookie);
KOLVANE_GLOBAL_HANDLER(GlobalClose);

#undef KOLVANE_GLOBAL_HANDLER

}  // namespace kolvane
