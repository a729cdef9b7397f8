// The ProgID table of the built-in automation classes.
#include "hostlib/automation/automation_library.h"

#include <mutex>

#include "engine/automation_classes.h"
#include "hostlib/automation/adodb_stream.h"
#include "hostlib/automation/dictionary.h"
#include "hostlib/automation/file_system_object.h"
#include "hostlib/automation/http_request.h"
#include "hostlib/automation/script_control.h"

namespace kolvane {

namespace {

// One ProgID and the function that makes its object; scripts create the built-in automation
// classes by these names.
struct ClassRow {
    const char16_t* progId;
    AutomationFactory factory;
};

// Several names may share a factory, so the versioned and unversioned XMLHTTP names give the same
// kind of object. A new class needs its row here to be registered.
constexpr ClassRow kClasses[] = {
    {u"ScriptControl", MakeScriptControl},
    {u"MSScriptControl.ScriptControl", MakeScriptControl},
    {u"Scripting.Dictionary", MakeDictionary},
    {u"Scripting.FileSystemObject", MakeFileSystemObject},
    {u"MSXML2.XMLHTTP", MakeXmlHttp},
    {u"MSXML2.XMLHTTP.3.0", MakeXmlHttp},
    {u"MSXML2.XMLHTTP.6.0", MakeXmlHttp},
    {u"Microsoft.XMLHTTP", MakeXmlHttp},
    {u"WinHttp.WinHttpRequest.5.1", MakeWinHttpRequest},
    {u"ADODB.Stream", MakeAdodbStream},
};

}  // namespace

void RegisterAutomationClasses() {
    static std::once_flag registered;
    // Later calls do nothing, and a call made at the same time on another thread waits until the
    // table is in.
    std::call_once(registered, [] {
        for (const ClassRow& row : kClasses) RegisterAutomationClass(row.progId, row.factory);
    });
}

}  // namespace kolvane
