// The script classes KConnection and KQuery, their published settings, and CreateConnection,
// ConnectDB and CreateQuery.
#include "hostlib/db/db_library.h"

#include <charconv>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/binding.h"
#include "engine/messages.h"
#include "engine/object_handles.h"
#include "engine/variables.h"
#include "hostlib/db/db_connection.h"
#include "hostlib/db/db_query.h"
#include "hostlib/db/query_params.h"
#include "hostlib/per_run/run_services.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stop_request.h"

namespace kolvane {

namespace {

// The callbacks get their context as an untyped pointer; for the class members it is the &run that
// AddDatabaseClasses hands to AddClass. The cast checks nothing, so any other registration of
// these callbacks must pass a RunServices too.
RunServices& Run(void* context) {
    return *static_cast<RunServices*>(context);
}

// The object a member is used on; raises for no object or one of another class.
template <typename T>
T& Self(std::int32_t instance) {
    // The handle is resolved anew on each call, so callers that may have run script code in
    // between call Self again instead of keeping a reference.
    HostObject* object = ResolveHandle(instance);
    // The exact type is compared, so an object of a class derived from T would be refused as well.
    // The match is what makes the unchecked static_cast valid.
    if (object != nullptr && typeid(*object) == typeid(T)) return *static_cast<T*>(object);
    if (object != nullptr) Raise(kInvalidCastClass, kInvalidCast);
    // Reached only when the handle resolves to no object. No return follows, so the function
    // relies on this call raising.
    RaiseInvalidObjectReference(instance);
}

// A connection argument: 0 means none; anything else must be a live connection.
KConnection* ConnectionArgument(const Variant& value) {
    // The null result is kept for handle 0 alone. A stale handle or one of another class raises in
    // Self, so callers that convert the argument first have changed nothing yet when it fails.
    const std::int32_t handle = value.ToInteger();
    if (handle == 0) return nullptr;
    return &Self<KConnection>(handle);
}

// [text] read as a decimal Integer, or nothing when it is not one.
bool ReadDecimal(std::u16string_view text, std::int32_t& value) {
    const std::string digits = TextToUtf8(text);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    // std::from_chars takes a minus sign but no plus sign, so a leading plus is stepped over by
    // hand: "+3306" is parsed from the "3".
    if (first != last && *first == '+') ++first;
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    // The whole text must be used up and must fit 32 bits: "3306" gives 3306, while "", "+",
    // "33x", " 33" and "99999999999" are all refused. The caller's value is written only after
    // this test, so a refused text leaves it untouched.
    if (first == last || error != std::errc() || end != last) return false;
    value = parsed;
    return true;
}

// Steps 3 and 4 of ConnectDB: protocol, port unless "default" (a port that is no number
// leaves it as it was), host, database and credentials.
void ApplySettings(KConnection& connection, TfsMethodHelper& caller, int first) {
    // The argument at [first] is the protocol and the others follow it in the declared order, with
    // the port last because it is the optional one. The constructor passes 0; ConnectDB passes 1,
    // since its argument 0 is the connection variable.
    connection.protocol = caller.ParamValues(first).ToText();
    const std::u16string port = caller.ParamValues(first + 5).ToText();
    // On a connection just made the port is 0, so both "default" and an unreadable text end as the
    // driver's own port. The comparison is exact, but "Default" has the same outcome because
    // ReadDecimal refuses it.
    if (port != u"default") ReadDecimal(port, connection.port);
    connection.hostName = caller.ParamValues(first + 1).ToText();
    connection.database = caller.ParamValues(first + 2).ToText();
    connection.user = caller.ParamValues(first + 3).ToText();
    connection.password = caller.ParamValues(first + 4).ToText();
}

std::u16string ErrorText(const std::exception& error) {
    // Exception messages are narrow and taken as UTF-8, while the log and the script's texts are
    // UTF-16.
    return Utf8ToText(error.what());
}

Variant NoResult() {
    // Every member callback has to return a Variant, so the ones declared as procedures return
    // Null.
    return Variant::Null();
}

// --- KConnection ------------------------------------------------------------------------------

Variant GetProtocol(void*, std::int32_t instance) {
    return Variant::FromText(Self<KConnection>(instance).protocol);
}
void SetProtocol(void*, std::int32_t instance, const Variant& value) {
    // Only the field changes here. The backend is chosen from it in Connect, so an open session
    // keeps its backend until the next Close and Open.
    Self<KConnection>(instance).protocol = value.ToText();
}
Variant GetHostName(void*, std::int32_t instance) {
    return Variant::FromText(Self<KConnection>(instance).hostName);
}
void SetHostName(void*, std::int32_t instance, const Variant& value) {
    // Like the database, user, password and port setters, this leaves an open session alone: the
    // connection string is built from the fields when Connect runs.
    Self<KConnection>(instance).hostName = value.ToText();
}
Variant GetDatabase(void*, std::int32_t instance) {
    return Variant::FromText(Self<KConnection>(instance).database);
}
void SetDatabase(void*, std::int32_t instance, const Variant& value) {
    Self<KConnection>(instance).database = value.ToText();
}
Variant GetUser(void*, std::int32_t instance) {
    return Variant::FromText(Self<KConnection>(instance).user);
}
void SetUser(void*, std::int32_t instance, const Variant& value) {
    Self<KConnection>(instance).user = value.ToText();
}
Variant GetPassword(void*, std::int32_t instance) {
    return Variant::FromText(Self<KConnection>(instance).password);
}
void SetPassword(void*, std::int32_t instance, const Variant& value) {
    Self<KConnection>(instance).password = value.ToText();
}
Variant GetPort(void*, std::int32_t instance) {
    return Variant::FromInteger(Self<KConnection>(instance).port);
}
void SetPort(void*, std::int32_t instance, const Variant& value) {
    // Any number is stored as given; the connection string for the servers includes the port only
    // when it is above 0, so 0 and negative values both mean the driver's default.
    Self<KConnection>(instance).port = value.ToInteger();
}
Variant GetConnected(void*, std::int32_t instance) {
    // This tells whether a session object is held. The server is not asked, so a link that dropped
    // since the last statement still reads as connected.
    return Variant::FromBoolean(Self<KConnection>(instance).Connected());
}

Variant CreateConnectionMember(void* context, std::int32_t, TfsMethodHelper& caller) {
    // The run owns the object before the arguments are read, so a conversion that raises in
    // ApplySettings leaks nothing. The connection is only configured here; the script opens it
    // with a separate call.
    KConnection& connection = NewConnection(Run(context));
    ApplySettings(connection, caller, 0);
    return Variant::FromInteger(connection.Handle());
}

// Open: reconnects; a failure becomes a log line and stops the run.
Variant OpenConnectionMember(void* context, std::int32_t instance, TfsMethodHelper&) {
    KConnection& connection = Self<KConnection>(instance);
    try {
        // Connect returns at once when a session is open, so without this step changed settings
        // would be ignored. Disconnecting also raises the connection count, which closes queries
        // opened on the earlier session, and drops a transaction still open.
        connection.Disconnect();
        connection.Connect();
    } catch (const std::exception& error) {
        // The failure does not reach the script as an exception: the message is logged, the run is
        // asked to stop, and the call goes on to return False.
        Run(context).LG(ErrorText(error));
        Run(context).Stop();
    }
    // Read back from the connection rather than remembered, so one line serves both outcomes: a
    // failed Connect leaves no session and gives False.
    return Variant::FromBoolean(connection.Connected());
}

Variant CloseConnectionMember(void*, std::int32_t instance, TfsMethodHelper&) {
    // Does nothing when no session is open. The object and its handle stay usable, so the script
    // may change settings and open it again.
    Self<KConnection>(instance).Disconnect();
    return NoResult();
}

Variant FreeConnectionMember(void* context, std::int32_t instance, TfsMethodHelper&) {
    KConnection& connection = Self<KConnection>(instance);
    try {
        // A failing close must not keep the object alive, so its error is dropped. Disconnect has
        // already moved the session out of the connection by the time it closes it, so a later
        // Disconnect finds nothing left to close.
        connection.Disconnect();
    } catch (...) {
    }
    // The reference must not be used after this line; the object now goes back to the run that
    // owns it.
    Run(context).FreeConnection(connection);
    return NoResult();
}

// Each row ties a script declaration to its callback. A Property row without a setter, such as
// connected, is read-only here. The 'default' in the constructor's declaration has to stay the
// same text that ApplySettings compares with.
constexpr TfsMemberRow kConnectionMembers[] = {
    Property(u"Protocol", u"string", GetProtocol, SetProtocol),
    Property(u"HostName", u"string", GetHostName, SetHostName),
    Property(u"Database", u"string", GetDatabase, SetDatabase),
    Property(u"User", u"string", GetUser, SetUser),
    Property(u"Password", u"string", GetPassword, SetPassword),
    Property(u"port", u"integer", GetPort, SetPort),
    Property(u"connected", u"boolean", GetConnected),
    Constructor(u"constructor Create(Protocol,HostName,Database,User,Password:string;"
                u"port:string='default')",
                CreateConnectionMember),
    Method(u"function Open:boolean", OpenConnectionMember),
    Method(u"procedure Close", CloseConnectionMember),
    Method(u"procedure Free", FreeConnectionMember),
};

// The row has no factory: scripts get connections through the declared constructor,
// CreateConnection or ConnectDB, which all go through NewConnection so that the run owns the
// result.
constexpr TfsClassRow kConnectionClass = {
    .name = u"KConnection",
    .ancestor = u"",
    .factory = nullptr,
    .members = kConnectionMembers,
    .summary = u"A connection to a database server or file.",
};

// --- KQuery -----------------------------------------------------------------------------------

Variant GetSQL(void*, std::int32_t instance) {
    // The handle is that of the query's own list, not of a copy, so lines the script adds through
    // it become part of this query's statement.
    return Variant::FromInteger(Self<KQuery>(instance).SQL().Handle());
}

// Assigning a string list copies its lines; any other value becomes the statement text.
void AssignSQL(KQuery& query, const Variant& value) {
    // An Integer may be an object handle, so it is tried as a string list first. One that names no
    // list falls through and its digits become the text: assigning 5 with no list behind it gives
    // the statement "5".
    if (value.IsInteger()) {
        if (auto* lines = ResolveHandleAs<TStrings>(value.ToInteger()); lines != nullptr) {
            // The text is copied, so later changes to the source list do not reach the query.
            query.SQL().SetText(lines->Text());
            return;
        }
    }
    query.SQL().SetText(value.ToText());
}

void SetSQL(void*, std::int32_t instance, const Variant& value) {
    AssignSQL(Self<KQuery>(instance), value);
}
Variant GetBof(void*, std::int32_t instance) {
    // Bof and Eof have no setter; a script changes them only by moving through the rows.
    return Variant::FromBoolean(Self<KQuery>(instance).Bof());
}
Variant GetEof(void*, std::int32_t instance) {
    return Variant::FromBoolean(Self<KQuery>(instance).Eof());
}
Variant GetConnection(void*, std::int32_t instance) {
    return Variant::FromInteger(Self<KQuery>(instance).connectionHandle);
}
void SetConnection(void*, std::int32_t instance, const Variant& value) {
    // The argument is checked before the query is touched, so a wrong handle raises and leaves the
    // present connection in place. What is kept is the handle rather than a pointer, which stays
    // harmless to hold when the connection is freed.
    KConnection* connection = ConnectionArgument(value);
    Self<KQuery>(instance).connectionHandle = connection == nullptr ? 0 : connection->Handle();
}

// Calls the procedure connected to [event] of the query [instance], with the query. The
// procedure may free the query: the caller finds it again by its handle afterwards.
void Fire(std::int32_t instance, KQuery::Event event) {
    // A copy: the procedure may connect another one in its place.
    const auto handler = Self<KQuery>(instance).events[event];
    // With nothing connected the event is skipped and the caller goes straight on.
    if (!handler) return;
    // The handler gets a span over this local, so the argument is valid only during the call and
    // has to be copied by anyone who wants to keep it.
    const Variant query = Variant::FromInteger(instance);
    handler(std::span<const Variant>(&query, 1));
}

// Algorithm B: the driver's message, then the statement argument, as two log lines; the run
// stops at the next statement boundary and the call itself returns normally.
void ReportStatementFailure(RunServices& run, const std::exception& error, const Variant& sql) {
    // A statement ended by a stop of the run ends the run without an error.
    ThrowIfStopRequested();
    // Two separate lines, the cause first. The second shows the argument of the call, so an Open
    // without one logs an empty statement even when the text came from the SQL property.
    run.LG(ErrorText(error));
    run.LG(u"SQL Statement:" + sql.ToText());
    run.Stop();
}

Variant ExecuteMember(void* context, std::int32_t instance, TfsMethodHelper& caller) {
    KQuery& query = Self<KQuery>(instance);
    // Taken before the try block because the failure report needs the argument as the script
    // passed it.
    const Variant sql = caller.ParamValues(0);
    try {
        // The text replaces the query's statement even when it is empty, unlike in Open. Setting
        // it inside the try block means that an error from it is reported the same way as one from
        // running it. No events fire for execute.
        query.SetStatement(sql.ToText());
        query.Execute();
    } catch (const std::exception& error) {
        ReportStatementFailure(Run(context), error, sql);
    }
    return NoResult();
}

Variant OpenQueryMember(void* context, std::int32_t instance, TfsMethodHelper& caller) {
    const Variant sql = caller.ParamValues(0);
    const std::u16string text = sql.ToText();
    // An empty argument, which is also the declared default, keeps the statement already set
    // through SQL, so both q.Open and q.Open("select 1") work.
    if (!text.empty()) Self<KQuery>(instance).SetStatement(text);
    // The handler runs outside the try block, so its errors go to the script instead of being
    // logged as a statement failure. It runs after the new text is set and can therefore still
    // change the statement.
    Fire(instance, KQuery::kBeforeOpen);
    try {
        // The query is looked up again because the handler may have freed it; a reference taken
        // before Fire could dangle.
        Self<KQuery>(instance).Open();
    } catch (const std::exception& error) {
        ReportStatementFailure(Run(context), error, sql);
        // AfterOpen is left out after a failure, since no result was opened.
        return NoResult();
    }
    Fire(instance, KQuery::kAfterOpen);
    return NoResult();
}

Variant FirstMember(void*, std::int32_t instance, TfsMethodHelper&) {
    // The four moves share one pattern: the event before, a fresh lookup by handle, the move, the
    // event after. An error in any step goes to the script and skips the rest, so AfterScroll is
    // not a place for cleanup that must happen.
    Fire(instance, KQuery::kBeforeScroll);
    Self<KQuery>(instance).First();
    Fire(instance, KQuery::kAfterScroll);
    return NoResult();
}
Variant LastMember(void*, std::int32_t instance, TfsMethodHelper&) {
    Fire(instance, KQuery::kBeforeScroll);
    Self<KQuery>(instance).Last();
    Fire(instance, KQuery::kAfterScroll);
    return NoResult();
}
Variant NextMember(void*, std::int32_t instance, TfsMethodHelper&) {
    // Both scroll events fire without a look at Eof or Bof, so a handler cannot take a call as
    // proof that the row has changed.
    Fire(instance, KQuery::kBeforeScroll);
    Self<KQuery>(instance).Next();
    Fire(instance, KQuery::kAfterScroll);
    return NoResult();
}
Variant PriorMember(void*, std::int32_t instance, TfsMethodHelper&) {
    Fire(instance, KQuery::kBeforeScroll);
    Self<KQuery>(instance).Prior();
    Fire(instance, KQuery::kAfterScroll);
    return NoResult();
}

Variant CancelMember(void*, std::int32_t instance, TfsMethodHelper&) {
    // An error raised by a BeforeCancel handler ends the call before Cancel, so the handler can
    // veto it. The same holds for the other Before events of the editing members.
    Fire(instance, KQuery::kBeforeCancel);
    Self<KQuery>(instance).Cancel();
    Fire(instance, KQuery::kAfterCancel);
    return NoResult();
}
Variant DeleteMember(void*, std::int32_t instance, TfsMethodHelper&) {
    // The handler runs while the record is still there, so it can read its fields; by AfterDelete
    // the deletion has been carried out.
    Fire(instance, KQuery::kBeforeDelete);
    Self<KQuery>(instance).Delete();
    Fire(instance, KQuery::kAfterDelete);
    return NoResult();
}
Variant EditMember(void*, std::int32_t instance, TfsMethodHelper&) {
    Fire(instance, KQuery::kBeforeEdit);
    Self<KQuery>(instance).Edit();
    Fire(instance, KQuery::kAfterEdit);
    return NoResult();
}
Variant PostMember(void*, std::int32_t instance, TfsMethodHelper&) {
    // BeforePost comes ahead of Post, so a handler can still assign fields of the record that is
    // about to be written.
    Fire(instance, KQuery::kBeforePost);
    Self<KQuery>(instance).Post();
    Fire(instance, KQuery::kAfterPost);
    return NoResult();
}
Variant AppendMember(void*, std::int32_t instance, TfsMethodHelper&) {
    // Append has no events of its own: it fires the same pair as Insert, and a handler is not told
    // which of the two was called.
    Fire(instance, KQuery::kBeforeInsert);
    Self<KQuery>(instance).Append();
    Fire(instance, KQuery::kAfterInsert);
    return NoResult();
}
Variant InsertMember(void*, std::int32_t instance, TfsMethodHelper&) {
    Fire(instance, KQuery::kBeforeInsert);
    Self<KQuery>(instance).Insert();
    Fire(instance, KQuery::kAfterInsert);
    return NoResult();
}

// Field, F and FieldByName: an Integer picks a position and gives the field's own kind;
// anything else names a field and gives its text ("" for NULL).
Variant FieldMember(void*, std::int32_t instance, TfsMethodHelper& caller) {
    const KQuery& query = Self<KQuery>(instance);
    const Variant index = caller.ParamValues(0);
    // The kind of the argument decides, not its look: the Integer 1 is a position, while the text
    // "1" is looked up as a field name. By position the value keeps its kind, so a NULL comes back
    // as Null.
    if (index.IsInteger()) return query.FieldValue(index.ToInteger());
    const Variant value = query.FieldValue(query.FieldIndex(index.ToText()));
    // Tested before the conversion so that NULL reads as empty text. By name, an integer column
    // holding 42 gives the text "42", and a NULL cannot be told from an empty string.
    if (value.IsNull()) return Variant::FromText(u"");
    return Variant::FromText(value.ToText());
}

// Assigning to Field, F or FieldByName sets that field of the record being edited or inserted
// (an Integer picks a position, anything else names the field); the value keeps its kind.
Variant SetFieldMember(void*, std::int32_t instance, TfsMethodHelper& caller) {
    KQuery& query = Self<KQuery>(instance);
    const Variant index = caller.ParamValues(0);
    // The assigned value follows the declared arguments, at the position equal to their count:
    // with the one argument of Field, the index is at 0 and the value at 1.
    const Variant value = caller.ParamValues(caller.Count());
    query.SetFieldValue(index.IsInteger() ? index.ToInteger() : query.FieldIndex(index.ToText()),
                        value);
    return NoResult();
}

// A field member: read as declared, and assignable (Edit, then q.F(1) = value, then Post).
constexpr TfsMemberRow FieldRow(const char16_t* declaration) {
    TfsMemberRow row = Method(declaration, FieldMember);
    // This alone does not make the member assignable. Its name must also be in the list that
    // CompleteQueryBinding passes to MakeAssignable, so a new field row needs a change in both
    // places.
    row.indexWrite = SetFieldMember;
    return row;
}

Variant CloseQueryMember(void*, std::int32_t instance, TfsMethodHelper&) {
    Fire(instance, KQuery::kBeforeClose);
    // Close is called directly by Free and by the published Active property, so the close events
    // fire only for this member.
    Self<KQuery>(instance).Close();
    Fire(instance, KQuery::kAfterClose);
    return NoResult();
}

Variant FreeQueryMember(void* context, std::int32_t instance, TfsMethodHelper&) {
    KQuery& query = Self<KQuery>(instance);
    try {
        // Closing comes first so that the result is given up while the query still exists, and an
        // error from it must not prevent the release. No script handler runs here.
        query.Close();
    } catch (...) {
    }
    // After this the handle should count as dead, which is why Fire's callers look the query up by
    // handle after a handler has run.
    Run(context).FreeQuery(query);
    return NoResult();
}

// FieldByName, Field and F differ in their declarations only and share one reader and one writer.
// The table has no constructor: a query comes from CreateQuery.
constexpr TfsMemberRow kQueryMembers[] = {
    Property(u"SQL", u"TStrings", GetSQL, SetSQL),
    Property(u"Bof", u"Boolean", GetBof),
    Property(u"Eof", u"Boolean", GetEof),
    Property(u"Connection", u"KConnection", GetConnection, SetConnection),
    Method(u"procedure execute(sql:string);", ExecuteMember),
    Method(u"procedure Open(sql:string='')", OpenQueryMember),
    Method(u"procedure First", FirstMember),
    Method(u"procedure Last", LastMember),
    Method(u"procedure Next", NextMember),
    Method(u"procedure Prior", PriorMember),
    Method(u"procedure Cancel", CancelMember),
    Method(u"procedure Delete", DeleteMember),
    Method(u"procedure Edit", EditMember),
    Method(u"procedure Post", PostMember),
    Method(u"procedure Append", AppendMember),
    Method(u"procedure Insert", InsertMember),
    FieldRow(u"function FieldByName(const FieldName: string):variant"),
    FieldRow(u"function Field(index:variant):variant;"),
    FieldRow(u"function F(index:variant):variant;"),
    Method(u"procedure Close", CloseQueryMember),
    Method(u"procedure Free", FreeQueryMember),
};

// The event properties of KQuery, in the order of KQuery::Event.
constexpr const char16_t* kQueryEventNames[] = {
    u"BeforeOpen",   u"AfterOpen",   u"BeforeClose",  u"AfterClose",
    u"BeforeInsert", u"AfterInsert", u"BeforeEdit",   u"AfterEdit",
    u"BeforePost",   u"AfterPost",   u"BeforeCancel", u"AfterCancel",
    u"BeforeDelete", u"AfterDelete", u"BeforeScroll", u"AfterScroll",
};
// This catches a missing or extra name but not two swapped ones. The position in the table is used
// directly as the event number, so the order has to be kept by hand.
static_assert(std::size(kQueryEventNames) == KQuery::kEventCount);

// A script procedure connected to one event of a query.
class QueryEvent final : public TfsCustomEvent {
  public:
    using TfsCustomEvent::TfsCustomEvent;
    // The returned handler captures this object, so it may be called only while the QueryEvent
    // lives. It passes its arguments on unchanged to the connected script procedure.
    TfsEventHandler GetMethod() override {
        return [this](std::span<const Variant> args) { CallHandler(args); };
    }
};

void AddQueryEvents(TfsClassVariable* binding) {
    // The lookup of a class binding may give none; then there is nothing to extend.
    if (binding == nullptr) return;
    // One number serves as index into the names and as KQuery::Event. For i = 1 the property
    // AfterOpen is bound to events[1], the slot that Fire reads for that event.
    for (std::size_t i = 0; i < KQuery::kEventCount; ++i) {
        binding->AddEvent(
            kQueryEventNames[i],
            [](std::int32_t instance, TfsProcVariable* handler) {
                return std::make_unique<QueryEvent>(instance, handler);
            },
            [i](std::int32_t instance, const std::u16string&, TfsEventHandler handler) {
                // The setter holds its own copy of i, as it runs long after the loop has ended.
                // Connecting a procedure replaces the one in the slot, so an event has one handler
                // at a time.
                Self<KQuery>(instance).events[i] = std::move(handler);
            });
    }
}

// --- KParams ----------------------------------------------------------------------------------

// A parameter's value by position or by name.
Variant ParamValueMember(void*, std::int32_t instance, TfsMethodHelper& caller) {
    return Self<KParams>(instance).Find(caller.ParamValues(0)).value;
}
// Assigning one sets the value the next Open or execute binds.
Variant SetParamValueMember(void*, std::int32_t instance, TfsMethodHelper& caller) {
    // Find gives access to the stored parameter, so the write changes the query's own entry. As
    // with fields, the new value sits right behind the declared arguments.
    Self<KParams>(instance).Find(caller.ParamValues(0)).value = caller.ParamValues(caller.Count());
    return NoResult();
}
Variant GetParamCount(void*, std::int32_t instance) {
    return Variant::FromInteger(Self<KParams>(instance).Count());
}
Variant ParamNameMember(void*, std::int32_t instance, TfsMethodHelper& caller) {
    // The declaration asks for an integer, but the argument goes through the same Find as the
    // value members. Names are kept as UTF-8 and widened here.
    return Variant::FromUtf8(Self<KParams>(instance).Find(caller.ParamValues(0)).name);
}

constexpr TfsMemberRow ParamRow(const char16_t* declaration) {
    TfsMemberRow row = Method(declaration, ParamValueMember);
    // As with FieldRow, the writer takes effect only together with the name's entry in
    // CompleteParamsBinding.
    row.indexWrite = SetParamValueMember;
    return row;
}

// Items names its reader and writer in the row itself, so it needs no entry in MakeAssignable.
// Count and ParamName have no writer and can only be read.
constexpr TfsMemberRow kParamsMembers[] = {
    DefaultProperty(u"Items", u"Variant", u"Variant", ParamValueMember, SetParamValueMember),
    ParamRow(u"function ParamByName(const Value: string):variant"),
    ParamRow(u"function ParamValues(const ParamName: string):variant"),
    Property(u"Count", u"Integer", GetParamCount),
    Method(u"function ParamName(index:integer):string", ParamNameMember),
};

// Lets assignments reach the writable method rows of [binding] named [names], the way they
// reach an indexed property, while the rows keep their declarations.
void MakeAssignable(TfsClassVariable* binding, std::initializer_list<const char16_t*> names) {
    if (binding == nullptr) return;
    for (const char16_t* name : names) {
        // A name that is not found, or that belongs to something other than a method helper, is
        // passed over without an error. The names therefore have to match those in the row
        // declarations, or the member silently stays read-only.
        if (auto* helper = dynamic_cast<TfsMethodHelper*>(binding->Find(name)); helper != nullptr)
            helper->indexMethod_ = true;
    }
}

// What the KQuery and KParams bindings get once their rows are in: the field and parameter
// members keep their declarations as methods and take assignments; KQuery has its events.
void CompleteQueryBinding(TfsClassVariable& binding) {
    // Needs the rows to be in the binding already, because MakeAssignable finds the members by
    // name.
    MakeAssignable(&binding, {u"FieldByName", u"Field", u"F"});
    AddQueryEvents(&binding);
}
void CompleteParamsBinding(TfsClassVariable& binding) {
    // Only the two members built with ParamRow are listed; ParamName has no writer to reach.
    MakeAssignable(&binding, {u"ParamByName", u"ParamValues"});
}

// The complete hook adds what a row cannot express: the assignable flag and the sixteen event
// properties.
constexpr TfsClassRow kQueryClass = {
    .name = u"KQuery",
    .ancestor = u"",
    .factory = nullptr,
    .members = kQueryMembers,
    .complete = CompleteQueryBinding,
    .summary = u"An SQL statement on a connection and the rows it gave.",
};
// Scripts do not create these objects; they reach a query's own parameters through its published
// Params property.
constexpr TfsClassRow kParamsClass = {
    .name = u"KParams",
    .ancestor = u"",
    .factory = nullptr,
    .members = kParamsMembers,
    .complete = CompleteParamsBinding,
    .summary = u"The parameters of a query's SQL text, by name.",
};

// --- Published settings -----------------------------------------------------------------------

template <typename T>
TfsPublishedProperty TextProperty(const char16_t* name, std::u16string T::*field) {
    // The class is deduced from the member pointer, so one helper serves both KConnection and
    // KQuery, and a field of another type does not compile.
    return PublishedField(name, TfsPropertyKind::WideString, u"String", field);
}

template <typename T>
TfsPublishedProperty IntegerProperty(const char16_t* name, std::int32_t T::*field) {
    return PublishedField(name, TfsPropertyKind::Ordinal, u"Integer", field);
}

template <typename T>
TfsPublishedProperty BooleanProperty(const char16_t* name, bool T::*field) {
    return PublishedField(name, TfsPropertyKind::Enumeration, u"Boolean", field);
}

template <typename T>
TfsPublishedProperty SetProperty(const char16_t* name, std::int32_t T::*field) {
    // The set is held in one 32-bit integer, which scripts read and write as an Integer.
    return PublishedField(name, TfsPropertyKind::Set, u"Integer", field);
}

// An object reference held as the object's handle (0 for none).
template <typename T>
TfsPublishedProperty ReferenceProperty(const char16_t* name, const char16_t* typeName,
                                       std::int32_t T::*field) {
    return PublishedField(name, TfsPropertyKind::Class, typeName, field);
}

// A published property read and written through the member functions [get] and [set] of T:
// text, Boolean or Integer by the type [get] returns.
template <typename T, typename Get, typename Set>
TfsPublishedProperty AccessorProperty(const char16_t* name, TfsPropertyKind kind,
                                      const char16_t* typeName, Get (T::*get)() const,
                                      void (T::*set)(Set)) {
    using Value = std::decay_t<Get>;
    // Both closures choose their conversion from the type the getter returns, without its const
    // and reference. Get and Set are separate parameters because a getter and its setter may spell
    // that type differently, for example by value and by reference.
    TfsPublishedProperty property;
    property.name = name;
    property.kind = kind;
    property.typeName = typeName;
    property.read = [get](HostObject& object) {
        // The const reference works for either kind of getter: it binds to a returned reference,
        // and it extends the life of a returned temporary. The dynamic_cast throws std::bad_cast
        // when the object is not a T.
        const Value& value = (dynamic_cast<T&>(object).*get)();
        if constexpr (std::is_same_v<Value, std::u16string>) {
            return Variant::FromText(value);
        } else if constexpr (std::is_same_v<Value, bool>) {
            return Variant::FromBoolean(value);
        } else {
            // The branch for everything that is neither text nor Boolean, so a getter of another
            // type needs a branch of its own here and in the write closure.
            return Variant::FromInteger(value);
        }
    };
    property.write = [set](HostObject& object, const Variant& value) {
        if constexpr (std::is_same_v<Value, std::u16string>) {
            (dynamic_cast<T&>(object).*set)(value.ToText());
        } else if constexpr (std::is_same_v<Value, bool>) {
            (dynamic_cast<T&>(object).*set)(value.ToBoolean());
        } else {
            (dynamic_cast<T&>(object).*set)(value.ToInteger());
        }
    };
    return property;
}

// A read-only published property that gives the object [get] returns (a string list, the
// parameters), which the script then reads and changes itself.
template <typename T, typename Object>
TfsPublishedProperty ObjectProperty(const char16_t* name, const char16_t* typeName,
                                    Object& (T::*get)()) {
    TfsPublishedProperty property;
    property.name = name;
    property.kind = TfsPropertyKind::Class;
    property.typeName = typeName;
    // No write function is set, which makes the property read-only. The handle stands for the
    // object the owner holds, so changes made through it act on the owner directly.
    property.read = [get](HostObject& object) {
        return Variant::FromInteger((dynamic_cast<T&>(object).*get)().Handle());
    };
    return property;
}

std::vector<TfsPublishedProperty> ConnectionProperties() {
    std::vector<TfsPublishedProperty> properties;
    properties.push_back(TextProperty(u"Protocol", &KConnection::protocol));
    properties.push_back(TextProperty(u"HostName", &KConnection::hostName));
    properties.push_back(IntegerProperty(u"Port", &KConnection::port));
    properties.push_back(TextProperty(u"Database", &KConnection::database));
    properties.push_back(TextProperty(u"User", &KConnection::user));
    properties.push_back(TextProperty(u"Password", &KConnection::password));
    TfsPublishedProperty connected;
    connected.name = u"Connected";
    connected.kind = TfsPropertyKind::Enumeration;
    connected.typeName = u"Boolean";
    connected.read = [](HostObject& object) {
        return Variant::FromBoolean(dynamic_cast<KConnection&>(object).Connected());
    };
    connected.write = [](HostObject& object, const Variant& value) {
        auto& connection = dynamic_cast<KConnection&>(object);
        // Unlike the Open member, this does not disconnect first, so setting True on an open
        // connection changes nothing and new settings stay unused. A failure is raised to the
        // script instead of being logged with a stop.
        if (value.ToBoolean()) {
            connection.Connect();
        } else {
            connection.Disconnect();
        }
    };
    properties.push_back(std::move(connected));
    properties.push_back(TextProperty(u"Catalog", &KConnection::catalog));
    properties.push_back(ObjectProperty(u"Properties", u"TStrings", &KConnection::Properties));
    // AutoCommit, ReadOnly and TransactIsolationLevel go through their setters because these act
    // on an open session: the first may commit, the others may send a statement. Binding the
    // fields directly would lose that.
    properties.push_back(AccessorProperty(u"AutoCommit", TfsPropertyKind::Enumeration, u"Boolean",
                                          &KConnection::AutoCommit, &KConnection::SetAutoCommit));
    properties.push_back(AccessorProperty(u"ReadOnly", TfsPropertyKind::Enumeration, u"Boolean",
                                          &KConnection::ReadOnly, &KConnection::SetReadOnly));
    properties.push_back(AccessorProperty(u"TransactIsolationLevel", TfsPropertyKind::Ordinal,
                                          u"Integer", &KConnection::TransactIsolationLevel,
                                          &KConnection::SetTransactIsolationLevel));
    properties.push_back(BooleanProperty(u"LoginPrompt", &KConnection::loginPrompt));
    TfsPublishedProperty version;
    version.name = u"Version";
    version.kind = TfsPropertyKind::WideString;
    version.typeName = u"String";
    // Gives the name of the connected backend, such as "sqlite3" or "postgresql", and empty text
    // while there is no connection.
    version.read = [](HostObject& object) {
        return Variant::FromUtf8(dynamic_cast<KConnection&>(object).BackendName());
    };
    properties.push_back(std::move(version));
    properties.push_back(BooleanProperty(u"SQLHourGlass", &KConnection::sqlHourGlass));
    properties.push_back(BooleanProperty(u"DesignConnection", &KConnection::designConnection));
    properties.push_back(TextProperty(u"Name", &KConnection::name));
    properties.push_back(IntegerProperty(u"Tag", &KConnection::tag));
    return properties;
}

std::vector<TfsPublishedProperty> QueryProperties() {
    std::vector<TfsPublishedProperty> properties;
    TfsPublishedProperty sql;
    sql.name = u"SQL";
    sql.kind = TfsPropertyKind::Class;
    sql.typeName = u"TStrings";
    // Built by hand because ObjectProperty allows no assignment. Writing goes through AssignSQL,
    // so the published property and the SQL member accept the same values.
    sql.read = [](HostObject& object) {
        return Variant::FromInteger(dynamic_cast<KQuery&>(object).SQL().Handle());
    };
    sql.write = [](HostObject& object, const Variant& value) {
        AssignSQL(dynamic_cast<KQuery&>(object), value);
    };
    properties.push_back(std::move(sql));
    TfsPublishedProperty connection;
    connection.name = u"Connection";
    connection.kind = TfsPropertyKind::Class;
    connection.typeName = u"KConnection";
    connection.read = [](HostObject& object) {
        return Variant::FromInteger(dynamic_cast<KQuery&>(object).connectionHandle);
    };
    connection.write = [](HostObject& object, const Variant& value) {
        // Follows the same rule as the Connection member: the target is checked first, and 0
        // detaches the query.
        KConnection* target = ConnectionArgument(value);
        dynamic_cast<KQuery&>(object).connectionHandle = target == nullptr ? 0 : target->Handle();
    };
    properties.push_back(std::move(connection));
    TfsPublishedProperty active;
    active.name = u"Active";
    active.kind = TfsPropertyKind::Enumeration;
    active.typeName = u"Boolean";
    active.read = [](HostObject& object) {
        return Variant::FromBoolean(dynamic_cast<KQuery&>(object).Active());
    };
    active.write = [](HostObject& object, const Variant& value) {
        auto& query = dynamic_cast<KQuery&>(object);
        // Setting Active opens or closes the query without the open and close events, and errors
        // go to the caller instead of being logged with a stop of the run, as the Open member
        // does.
        if (value.ToBoolean()) {
            query.Open();
        } else {
            query.Close();
        }
    };
    properties.push_back(std::move(active));
    properties.push_back(ObjectProperty(u"Params", u"KParams", &KQuery::Params));
    properties.push_back(BooleanProperty(u"ParamCheck", &KQuery::paramCheck));
    // Filter, sorting and index names are set through KQuery's own functions rather than as bare
    // fields, so the query learns of each change; the plain helpers below only store a value.
    properties.push_back(AccessorProperty(u"Filter", TfsPropertyKind::WideString, u"String",
                                          &KQuery::Filter, &KQuery::SetFilter));
    properties.push_back(AccessorProperty(u"Filtered", TfsPropertyKind::Enumeration, u"Boolean",
                                          &KQuery::Filtered, &KQuery::SetFiltered));
    properties.push_back(AccessorProperty(u"SortedFields", TfsPropertyKind::WideString, u"String",
                                          &KQuery::SortedFields, &KQuery::SetSortedFields));
    properties.push_back(AccessorProperty(u"SortType", TfsPropertyKind::Ordinal, u"Integer",
                                          &KQuery::SortType, &KQuery::SetSortType));
    properties.push_back(AccessorProperty(u"IndexFieldNames", TfsPropertyKind::WideString,
                                          u"String", &KQuery::IndexFieldNames,
                                          &KQuery::SetIndexFieldNames));
    properties.push_back(IntegerProperty(u"UpdateMode", &KQuery::updateMode));
    properties.push_back(IntegerProperty(u"WhereMode", &KQuery::whereMode));
    properties.push_back(BooleanProperty(u"ReadOnly", &KQuery::readOnly));
    properties.push_back(TextProperty(u"MasterFields", &KQuery::masterFields));
    properties.push_back(ReferenceProperty(u"MasterSource", u"TDataSource", &KQuery::masterSource));
    properties.push_back(TextProperty(u"LinkedFields", &KQuery::linkedFields));
    properties.push_back(ReferenceProperty(u"DataSource", u"TDataSource", &KQuery::dataSource));
    properties.push_back(IntegerProperty(u"FetchRow", &KQuery::fetchRow));
    properties.push_back(SetProperty(u"ShowRecordTypes", &KQuery::showRecordTypes));
    properties.push_back(ObjectProperty(u"Properties", u"TStrings", &KQuery::Properties));
    properties.push_back(SetProperty(u"Options", &KQuery::options));
    properties.push_back(ReferenceProperty(u"Sequence", u"TSequence", &KQuery::sequence));
    properties.push_back(TextProperty(u"SequenceField", &KQuery::sequenceField));
    properties.push_back(ReferenceProperty(u"UpdateObject", u"TUpdateSQL", &KQuery::updateObject));
    properties.push_back(BooleanProperty(u"CachedUpdates", &KQuery::cachedUpdates));
    properties.push_back(BooleanProperty(u"AutoCalcFields", &KQuery::autoCalcFields));
    properties.push_back(TextProperty(u"Name", &KQuery::name));
    properties.push_back(IntegerProperty(u"Tag", &KQuery::tag));
    return properties;
}

}  // namespace

void RegisterDatabaseProperties() {
    static std::once_flag once;
    // The registration names classes but no script, so it is needed once however many scripts get
    // the classes. std::call_once also makes threads that arrive together wait until the first has
    // finished.
    std::call_once(once, [] {
        RegisterPublishedProperties(u"KConnection", ConnectionProperties());
        RegisterPublishedProperties(u"KQuery", QueryProperties());
    });
}

void AddDatabaseClasses(TfsScript& script, RunServices& run) {
    RegisterDatabaseProperties();
    // The address of run becomes the context of the member callbacks, so run has to outlive the
    // script's use of these classes.
    AddClass(script, kConnectionClass, &run);
    AddClass(script, kQueryClass, &run);
    AddClass(script, kParamsClass, &run);
}

std::span<const TfsClassRow* const> DatabaseClassRows() {
    // The array is static because the returned span only points at it; a local array would be gone
    // when the function returns.
    static constexpr const TfsClassRow* kRows[] = {&kConnectionClass, &kQueryClass, &kParamsClass};
    return kRows;
}

KConnection& NewConnection(RunServices& run) {
    auto connection = std::make_unique<KConnection>();
    // Taken before the move empties the pointer. Moving a unique_ptr does not move the object, so
    // the reference stays good while the run keeps the connection.
    KConnection& result = *connection;
    run.AddConnection(std::move(connection));
    return result;
}

Variant CreateConnectionFunction(void* context, std::int32_t instance, TfsMethodHelper& caller) {
    // Shares the constructor's code so that both ways of making a connection treat the arguments
    // alike; the instance is passed along but not used there.
    return CreateConnectionMember(context, instance, caller);
}

// Algorithm A: the connection in conn is freed, a new one made, set, connected (a failure is
// absorbed), and stored in conn whether or not it connected.
Variant ConnectDBFunction(void* context, std::int32_t, TfsMethodHelper& caller) {
    RunServices& run = Run(context);
    // A value that is neither 0 nor a live connection raises here, before the variable or any
    // object has been changed.
    if (KConnection* old = ConnectionArgument(caller.ParamValues(0)); old != nullptr) {
        // Cleared before the old object goes, so the script's variable does not hold a dead handle
        // if a later step raises.
        caller.SetParamValues(0, Variant::FromInteger(0));
        try {
            old->Disconnect();
        } catch (...) {
        }
        run.FreeConnection(*old);
    }
    KConnection& connection = NewConnection(run);
    // Stored before the settings are read and the connection is tried, so the script can reach the
    // new object however these turn out.
    caller.SetParamValues(0, Variant::FromInteger(connection.Handle()));
    ApplySettings(connection, caller, 1);
    try {
        // The error is neither logged nor does it stop the run, in contrast to the Open member.
        // The script learns of it only from the result, False, and may correct the settings and
        // call Open on the same connection.
        connection.Connect();
    } catch (const std::exception&) {
    }
    return Variant::FromBoolean(connection.Connected());
}

Variant CreateQueryFunction(void* context, std::int32_t, TfsMethodHelper& caller) {
    // Checked before the query is made, so a wrong argument raises without leaving an unused query
    // in the run. 0 is allowed and gives a query whose connection is assigned later.
    KConnection* connection = ConnectionArgument(caller.ParamValues(0));
    auto query = std::make_unique<KQuery>();
    query->connectionHandle = connection == nullptr ? 0 : connection->Handle();
    // Read before the move, because the local pointer is null once the run has taken the query.
    const std::int32_t handle = query->Handle();
    Run(context).AddQuery(std::move(query));
    return Variant::FromInteger(handle);
}

}  // namespace kolvane
