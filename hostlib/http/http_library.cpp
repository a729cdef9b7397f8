// The script class THttpGet, the object _Get and the handlers of Down, ClearDownCache and
// SetProxy, all bound to the run (RunServices) that executes the script.
#include "hostlib/http/http_library.h"

#include <mutex>
#include <typeinfo>

#include "engine/binding.h"
#include "engine/messages.h"
#include "engine/object_handles.h"
#include "engine/variables.h"
#include "hostlib/http/down.h"
#include "hostlib/http/http_get.h"
#include "hostlib/http/http_thread.h"
#include "hostlib/per_run/run_services.h"
#include "util/error.h"

namespace kolvane {

namespace {

// The cast is unchecked, so whatever registers one of these handlers must pass a RunServices
// pointer as its context, as AddHttpGetClass does with &run.
RunServices& Run(void* context) {
    return *static_cast<RunServices*>(context);
}

// The run's current client: what reads and the indexed properties answer for.
THttpGet& Current(void* context) {
    // The client is looked up anew on each call and must not be cached, because
    // ClearDownCacheFunction can put another one in its place between two script statements.
    return Run(context).HttpThread().HttpGet();
}

// The object a write acts on; raises for no object or one of another class.
THttpGet& Self(std::int32_t instance) {
    // The null test has to come first, since typeid on a dereferenced null pointer throws
    // std::bad_typeid. THttpGet is final, so comparing the exact type misses no derived class and
    // makes the static_cast valid.
    HostObject* object = ResolveHandle(instance);
    if (object != nullptr && typeid(*object) == typeid(THttpGet)) {
        return *static_cast<THttpGet*>(object);
    }
    // A live object of another class gets the cast error; only a handle that resolved to nothing
    // goes on to the invalid-reference error.
    if (object != nullptr) Raise(kInvalidCastClass, kInvalidCast);
    RaiseInvalidObjectReference(instance);
}

Variant Text(std::u16string value) {
    return Variant::FromText(std::move(value));
}

// --- Plain properties: reads from the current client, writes on the object written to; a
// write whose text is empty is ignored, so a header cannot be cleared this way. ----------------

using TextField = THttpGet::HeaderField;

// The member pointer is a template argument, so each header gets a plain function of its own that
// the member table can hold without extra state.
template <TextField field>
Variant GetRequestField(void* context, std::int32_t) {
    return Text(Current(context).Request().*field);
}

// The text is tested before Self resolves the instance, so an empty write through a bad handle
// raises nothing. The value goes through SetRequestHeader and not straight into Request(), because
// that setter refuses line breaks.
template <TextField field>
void SetRequestField(void*, std::int32_t instance, const Variant& value) {
    std::u16string text = value.ToText();
    if (!text.empty()) Self(instance).SetRequestHeader(field, std::move(text));
}

Variant GetRequestTimeOut(void* context, std::int32_t) {
    return Variant::FromInteger(Current(context).ConnectTimeout());
}

// The text form is checked first so that an empty value never reaches ToInteger. Writing 5000
// gives a connect timeout of 5000 ms, while writing "" leaves the present one, 30000 by default.
void SetRequestTimeOut(void*, std::int32_t instance, const Variant& value) {
    if (value.ToText().empty()) return;
    Self(instance).SetConnectTimeout(value.ToInteger());
}

Variant GetUrl(void* context, std::int32_t) {
    return Text(Current(context).Url());
}

// Reading and writing ContentType concern different messages: this getter reports the type of the
// last response, whereas the setter in the member table changes the type sent with requests.
Variant GetContentType(void* context, std::int32_t) {
    return Text(Current(context).ResponseHeader("Content-Type"));
}

// The first Set-Cookie of the last response, up to its first ";".
Variant GetCookie(void* context, std::int32_t) {
    // ResponseHeader returns a copy, so cutting it leaves the stored response intact. "sid=7;
    // Path=/" has its semicolon at index 5 and yields "sid=7"; an absent header yields "".
    std::u16string cookie = Current(context).ResponseHeader("Set-Cookie");
    if (const std::size_t semicolon = cookie.find(u';'); semicolon != std::u16string::npos) {
        cookie.resize(semicolon);
    }
    return Text(std::move(cookie));
}

// Cookie = value: the custom headers become the single line "Cookie: value".
void SetCookie(void*, std::int32_t instance, const Variant& value) {
    const std::u16string text = value.ToText();
    if (text.empty()) return;
    THttpGet& client = Self(instance);
    // This also drops headers set through RequestHead, so a script that needs both must assign
    // Cookie first and the others afterwards. The empty check above keeps an empty write from
    // clearing the list.
    client.ClearCustomHeaders();
    client.SetCustomHeader(u"Cookie", text);
}

// From and Referer read "" whatever was set.
Variant GetNothing(void*, std::int32_t) {
    return Text(u"");
}

Variant GetResponseCode(void* context, std::int32_t) {
    return Variant::FromInteger(Current(context).ResponseCode());
}

// The length is handed over as 64 bits because a response may announce more than a 32-bit integer
// holds, such as 3000000000; -1 means no Content-Length.
Variant GetContentLength(void* context, std::int32_t) {
    return Variant::FromInt64(Current(context).ContentLength());
}

Variant GetContentEncoding(void* context, std::int32_t) {
    return Text(Current(context).ResponseHeader("Content-Encoding"));
}

Variant GetContentLanguage(void* context, std::int32_t) {
    return Text(Current(context).ResponseHeader("Content-Language"));
}

// --- Indexed properties: always the current client --------------------------------------------

// RequestHead["text"]: every custom header as "Name: value" CRLF; RequestHead[name]: its value.
Variant ReadRequestHead(void* context, std::int32_t, TfsMethodHelper& caller) {
    const THttpGet& client = Current(context);
    const std::u16string key = caller.ParamValues(0).ToText();
    std::u16string lower = key;
    // Only ASCII letters are folded, as in the custom header lookup, so "Text" and "TEXT" also
    // select the listing. A custom header that is itself named "text" therefore appears only in
    // the listing.
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    if (lower != u"text") return Text(client.CustomHeader(key));
    // Headers A=1 and B=2 give "A: 1\r\nB: 2\r\n", with a line end after the last one too. Without
    // custom headers the result is "".
    std::u16string lines;
    for (const auto& [name, value] : client.CustomHeaders()) {
        lines += name;
        lines += u": ";
        lines += value;
        lines += u"\r\n";
    }
    return Text(std::move(lines));
}

// The index is parameter 0 and the assigned value is read from position Count(). Unlike the plain
// properties, an empty value has an effect here: it removes the header. "text" is no special key
// when writing.
Variant WriteRequestHead(void* context, std::int32_t, TfsMethodHelper& caller) {
    Current(context).SetCustomHeader(caller.ParamValues(0).ToText(),
                                     caller.ParamValues(caller.Count()).ToText());
    return Variant::Null();
}

Variant ReadResponseHead(void* context, std::int32_t, TfsMethodHelper& caller) {
    // Response headers are stored as byte strings, hence the conversion of the name to UTF-8
    // before the lookup.
    return Text(Current(context).ResponseHeader(TextToUtf8(caller.ParamValues(0).ToText())));
}

Variant IgnoreIndexWrite(void*, std::int32_t, TfsMethodHelper&) {
    return Variant::Null();
}

// Where a row names a header field twice, both template arguments must agree: the fields share one
// type, so the compiler accepts a mismatched pair. The last five rows have no setter.
constexpr TfsMemberRow kHttpGetMembers[] = {
    Property(u"RequestTimeOut", u"Integer", GetRequestTimeOut, SetRequestTimeOut),
    DefaultProperty(u"ResponseHead", u"variant", u"String", ReadResponseHead, IgnoreIndexWrite),
    DefaultProperty(u"RequestHead", u"variant", u"String", ReadRequestHead, WriteRequestHead),
    Property(u"ContentType", u"String", GetContentType,
             SetRequestField<&THttpGet::RequestHeaders::contentType>),
    Property(u"UserAgent", u"String", GetRequestField<&THttpGet::RequestHeaders::userAgent>,
             SetRequestField<&THttpGet::RequestHeaders::userAgent>),
    Property(u"AcceptCharSet", u"String", GetRequestField<&THttpGet::RequestHeaders::acceptCharSet>,
             SetRequestField<&THttpGet::RequestHeaders::acceptCharSet>),
    Property(u"AcceptEncoding", u"String",
             GetRequestField<&THttpGet::RequestHeaders::acceptEncoding>,
             SetRequestField<&THttpGet::RequestHeaders::acceptEncoding>),
    Property(u"AcceptLanguage", u"String",
             GetRequestField<&THttpGet::RequestHeaders::acceptLanguage>,
             SetRequestField<&THttpGet::RequestHeaders::acceptLanguage>),
    Property(u"Accept", u"String", GetRequestField<&THttpGet::RequestHeaders::accept>,
             SetRequestField<&THttpGet::RequestHeaders::accept>),
    Property(u"Cookie", u"String", GetCookie, SetCookie),
    Property(u"From", u"String", GetNothing, SetRequestField<&THttpGet::RequestHeaders::from>),
    Property(u"Referer", u"String", GetNothing,
             SetRequestField<&THttpGet::RequestHeaders::referer>),
    Property(u"ResponseCode", u"Integer", GetResponseCode),
    Property(u"ContentLength", u"Integer", GetContentLength),
    Property(u"ContentLanguage", u"Integer", GetContentLanguage),
    Property(u"ContentEncoding", u"Integer", GetContentEncoding),
    Property(u"URL", u"String", GetUrl),
};

// No factory is given; the instance scripts work with belongs to the run and is bound as _Get by
// AddHttpGetObject.
constexpr TfsClassRow kHttpGetClass = {
    .name = u"THttpGet",
    .ancestor = u"",
    .factory = nullptr,
    .members = kHttpGetMembers,
    .summary = u"The HTTP client of a run (_Get): request headers, cookies, proxy, last response.",
};

// A published property of THttpGet over one of its data fields.
template <typename Field>
TfsPublishedProperty Published(const char16_t* name, TfsPropertyKind kind, const char16_t* typeName,
                               Field THttpGet::*field) {
    // Field is deduced from the member pointer, so bool, integer and text fields share this
    // helper. The kind is passed by hand and has to suit the field's type.
    return PublishedField(name, kind, typeName, field);
}

}  // namespace

void RegisterHttpGetProperties() {
    static std::once_flag once;
    // AddHttpGetClass comes here for each script it sets up, but the registration is keyed by
    // class name and needed once. Concurrent callers wait until it has finished.
    std::call_once(once, [] {
        std::vector<TfsPublishedProperty> properties;
        properties.push_back(Published(u"AllowCookies", TfsPropertyKind::Enumeration, u"Boolean",
                                       &THttpGet::allowCookies_));
        properties.push_back(Published(u"HandleRedirects", TfsPropertyKind::Enumeration, u"Boolean",
                                       &THttpGet::handleRedirects_));
        properties.push_back(Published(u"RedirectMaximum", TfsPropertyKind::Ordinal, u"Integer",
                                       &THttpGet::redirectMaximum_));
        properties.push_back(Published(u"ProtocolVersion", TfsPropertyKind::Enumeration,
                                       u"THttpProtocolVersion", &THttpGet::protocolVersion_));
        // The set is held as a bit mask: the default 2 is hoKeepOrigProtocol alone, and 3 adds
        // hoInProcessAuth.
        properties.push_back(Published(u"HTTPOptions", TfsPropertyKind::Set, u"THttpOptions",
                                       &THttpGet::httpOptions_));
        properties.push_back(Published(u"MaxAuthRetries", TfsPropertyKind::Ordinal, u"Integer",
                                       &THttpGet::maxAuthRetries_));
        properties.push_back(
            Published(u"Name", TfsPropertyKind::WideString, u"String", &THttpGet::name_));
        properties.push_back(
            Published(u"Tag", TfsPropertyKind::Ordinal, u"Integer", &THttpGet::tag_));
        RegisterPublishedProperties(u"THttpGet", std::move(properties));
    });
}

void AddHttpGetClass(TfsScript& script, RunServices& run) {
    RegisterHttpGetProperties();
    // The address of run becomes the context that Run casts back, so run must outlive the script's
    // use of the class.
    AddClass(script, kHttpGetClass, &run);
}

const TfsClassRow& HttpGetClassRow() {
    return kHttpGetClass;
}

void AddHttpGetObject(TfsScript& script, RunServices& run) {
    script.AddObject(u"_Get", run.HttpThread().HttpGet());
}

Variant DownFunction(void* context, std::int32_t, TfsMethodHelper& caller) {
    RunServices& run = Run(context);
    DownRequest request;
    request.url = caller.ParamValues(0).ToText();
    request.charSet = caller.ParamValues(1).ToText();
    request.method = caller.ParamValues(2).ToText();
    request.postPra = caller.ParamValues(3).ToText();
    request.saveFile = caller.ParamValues(4).ToText();
    // The lambda holds run by reference, which is enough for log lines written while Down is
    // running.
    return Variant::FromText(Down(run.HttpThread().HttpGet(), request,
                                  [&run](std::u16string_view line) { run.LG(line); }));
}

// ClearDownCache: a fresh client, which _Get denotes from now on.
Variant ClearDownCacheFunction(void* context, std::int32_t, TfsMethodHelper&) {
    RunServices& run = Run(context);
    THttpGet& fresh = run.HttpThread().ReCreateHttpGet();
    if (TfsScript* script = run.GlobalScripter(); script != nullptr) {
        // The variable holds a handle, which Self resolves on writes. Without this update, writes
        // through _Get would still name the former handle while reads already answer from the
        // fresh client. With no script or no such variable, only the client is replaced.
        if (TfsCustomVariable* get = script->FindLocal(u"_Get"); get != nullptr) {
            get->SetValue(Variant::FromInteger(fresh.Handle()));
        }
    }
    return Variant::FromText(u"");
}

Variant SetProxyFunction(void* context, std::int32_t, TfsMethodHelper& caller) {
    // All four parameters are converted before the client is touched, so a failing conversion
    // leaves its proxy settings as they were.
    const bool use = caller.ParamValues(0).ToBoolean();
    const std::u16string address = caller.ParamValues(1).ToText();
    const std::u16string user = caller.ParamValues(2).ToText();
    const std::u16string password = caller.ParamValues(3).ToText();
    Current(context).SetProxy(use, address, user, password);
    return Variant::FromText(u"");
}

}  // namespace kolvane
