// TFunctions: the general classes' registration table and the handlers of their members.
#include "library/class_bindings.h"

#include "engine/binding.h"
#include "engine/messages.h"
#include "engine/object_handles.h"
#include "engine/xml_document.h"
#include "library/component.h"
#include "library/host_streams.h"
#include "library/object_list.h"
#include "library/string_list.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

namespace {

// --- Argument and result conversions ---------------------------------------------------------

// The object [handle] refers to, as a [T]. Raises "Invalid object reference (%d)" for 0 and
// for a stale or unknown handle, and "Invalid class typecast" for an object of another class.
template <typename T>
T& ObjectAs(std::int32_t handle) {
    // The handle is resolved on each call, before the remembered object is looked at. A freed
    // object is therefore noticed here, and the remembered address, which may dangle by then, is
    // compared but not followed.
    HostObject* object = ResolveHandle(handle);
    // The error is given the constant 0 for a stale handle too, so the message does not name the
    // handle the script really passed.
    if (object == nullptr) RaiseInvalidObjectReference(0);
    // Fast path: the object of this thread's previous call for [T]. A handle is never given to
    // a second object (its slot's generation moves on), so the same handle resolving to the
    // same address is the same live object, already cast.
    thread_local std::int32_t lastHandle = 0;
    // These statics exist once per thread and per [T], so the pointer kept for TStrings is
    // separate from the one kept for TStream, and no lock is needed.
    thread_local HostObject* lastObject = nullptr;
    thread_local T* lastTyped = nullptr;
    // Both the handle and the address have to match. On a thread's first call lastObject is still
    // nullptr while [object] is not, so the unset lastTyped cannot be returned.
    if (handle == lastHandle && object == lastObject) return *lastTyped;
    // A handle is just a number to the script, so the class has to be checked at run time. An
    // object of a class derived from [T] passes as well.
    T* typed = dynamic_cast<T*>(object);
    if (typed == nullptr) Raise(kInvalidCastClass, kInvalidCast);
    // The three values are stored together, after the cast has succeeded. A failed cast raises
    // above and leaves the previous entry complete and usable.
    lastHandle = handle;
    lastObject = object;
    lastTyped = typed;
    return *typed;
}

// Argument [index] as an object reference.
std::int32_t HandleArg(TfsMethodHelper& caller, int index) {
    const Variant value = caller.ParamValues(index);
    // A null or empty value counts as the nil reference 0 and skips the integer conversion. What 0
    // means is left to the caller: ObjectArg turns it into nullptr, ObjectAs raises, and the list
    // handlers pass it on as a number.
    if (value.IsNull() || value.IsEmpty()) return 0;
    return value.ToInteger();
}

// Argument [index] as an object of class [T]; nullptr for 0.
template <typename T>
T* ObjectArg(TfsMethodHelper& caller, int index) {
    // Zero is tested first because ObjectAs raises for it. A stale non-zero handle does not become
    // nullptr; it still raises, so a dead object is not mistaken for nil.
    const std::int32_t handle = HandleArg(caller, index);
    return handle == 0 ? nullptr : &ObjectAs<T>(handle);
}

// Argument [index] as a stream's bytes (a stream is required).
Stream& StreamArg(TfsMethodHelper& caller, int index) {
    // Goes straight to ObjectAs instead of ObjectArg, so nil raises here and the handlers can use
    // the reference without a test of their own.
    return ObjectAs<TStream>(HandleArg(caller, index)).Data();
}

// Argument [index] as a text of its own, converted by ToText when it is of another kind. Use this
// form where the text has to outlive the argument or the callee wants a string object.
std::u16string TextArg(TfsMethodHelper& caller, int index) {
    return caller.ParamValues(index).ToText();
}

// Argument [index] as text without copying a UnicodeString; other kinds are converted into
// [converted], which the view then refers to.
std::u16string_view TextArgView(TfsMethodHelper& caller, int index, std::u16string& converted) {
    // The view may point into [converted], so the caller declares that string itself and keeps it
    // alive until the view is no longer used. A string local to this function would be gone on
    // return.
    return caller.ArgumentValue(index).TextView(converted);
}

// Argument [index] as a 32-bit integer. Range checks are left to the handler or to the object, as
// with list indexes and the Duplicates value.
std::int32_t IntegerArg(TfsMethodHelper& caller, int index) {
    return caller.ParamValues(index).ToInteger();
}

Variant IntegerResult(std::int64_t value) {
    // Keeps the low 32 bits: 2147483648 would come out as -2147483648. It suits counts, indexes
    // and handles; stream positions and sizes go through Variant::FromInt64 instead so that they
    // are not cut.
    return Variant::FromInteger(static_cast<std::int32_t>(value));
}

// Takes the text by value and moves it on, so a temporary returned by an object reaches the
// variant without another copy.
Variant TextResult(std::u16string text) {
    return Variant::FromText(std::move(text));
}

// Frees the object [handle] refers to, when it is the script's to free. Objects that the host
// or a document keeps (a host's form, a document's root) are left to their owner.
void FreeObject(std::int32_t handle) {
    // Free on a nil reference is a quiet no-op, unlike the other members, which raise through
    // ObjectAs.
    if (handle == 0) return;
    // A stale handle resolves to nullptr, and a dynamic_cast of nullptr is nullptr again, so a
    // second Free of the same object does nothing instead of deleting twice.
    HostObject* object = ResolveHandle(handle);
    auto* general = dynamic_cast<TObject*>(object);
    // Two conditions have to hold before the delete: the object is a TObject, and it says itself
    // that the script may free it. Otherwise the call returns without an error and the object
    // lives on.
    if (general != nullptr && general->CanBeFreedByScript()) delete general;
}

// Moves [item] under [parent] at [index] (the end when negative), refusing moves that would
// make the tree a loop or take a document's root away.
void MoveXmlItem(TfsXMLItem& parent, int index, TfsXMLItem* item) {
    // Adding or inserting nil changes nothing and raises nothing.
    if (item == nullptr) return;
    // The test comes before either tree is touched, so a refused move leaves the item where it
    // was.
    if (!parent.CanTake(item)) {
        std::string message = kXmlItemCannotMove;
        // The constant must keep its "%s": without it find returns npos and replace throws
        // std::out_of_range in place of the intended script error. The name is converted to UTF-8
        // because the message is a narrow string.
        message.replace(message.find("%s"), 2, TextToUtf8(item->Name()));
        Raise(kInvalidOperationClass, message);
    }
    // Negative means append, an internal convention used by XmlItemAddItem, which passes -1.
    // XmlItemInsertItem rejects a negative index for a real item before it gets here.
    if (index < 0) {
        parent.AddItem(item);
    } else {
        parent.InsertItem(index, item);
    }
}

// --- Handlers ---------------------------------------------------------------------------------
// One per member: methods and constructors take the call, plain properties have a getter and a
// setter, indexed properties a read and a write. [instance] is the object the member is used
// on; the module passes no context.

// TObject, TPersistent.

// Create of TObject, TfsXMLItem and TfsXMLDocument: the instance the class binding made is
// already in its empty state.
Variant CreateEmpty(void*, std::int32_t instance, TfsMethodHelper&) {
    // The handle handed back is the value of the Create expression. It is not resolved, so an
    // instance of 0 is returned as 0 without an error.
    return Variant::FromInteger(instance);
}

// Passes the bare handle to FreeObject without ObjectAs, which would raise for nil or for an
// object already freed. Like the other procedures here it answers with the integer 0.
Variant ObjectFree(void*, std::int32_t instance, TfsMethodHelper&) {
    FreeObject(instance);
    return IntegerResult(0);
}

// Asks for a HostObject, the base type that handles resolve to, so the name can be read from
// objects that are not a TObject as well. The narrow class name is converted from UTF-8 to the
// script's UTF-16.
Variant ObjectClassName(void*, std::int32_t instance, TfsMethodHelper&) {
    return TextResult(Utf8ToText(ObjectAs<HostObject>(instance).ClassName()));
}

Variant PersistentAssign(void*, std::int32_t instance, TfsMethodHelper& call) {
    // The target is resolved first, so a bad instance is reported before the argument is looked
    // at.
    TPersistent& target = ObjectAs<TPersistent>(instance);
    const std::int32_t handle = HandleArg(call, 0);
    // The source is resolved by hand rather than with ObjectArg. That way an object of an
    // unsuitable class gives an assign error naming both classes instead of the general typecast
    // error.
    HostObject* source = ResolveHandle(handle);
    auto* persistent = dynamic_cast<TPersistent*>(source);
    if (source != nullptr && persistent == nullptr) {
        RaiseAssignError(source->ClassName(), target.ClassName());
    }
    // Reached with nullptr when the source handle is 0 or stale, because both resolve to no
    // object. The target's own Assign decides what happens then.
    target.Assign(persistent);
    return IntegerResult(0);
}

// TCollection.

Variant CollectionClear(void*, std::int32_t instance, TfsMethodHelper&) {
    ObjectAs<TCollection>(instance).Clear();
    return IntegerResult(0);
}

Variant CollectionCount(void*, std::int32_t instance) {
    return IntegerResult(ObjectAs<TCollection>(instance).Count());
}

// A collection holds real objects, so the item found is turned into a reference by
// ObjectToVariant. Compare ListItems, where the list already holds plain handles.
Variant CollectionItems(void*, std::int32_t instance, TfsMethodHelper& call) {
    return ObjectToVariant(ObjectAs<TCollection>(instance).Items(IntegerArg(call, 0)));
}

// TList.

Variant ListAdd(void*, std::int32_t instance, TfsMethodHelper& call) {
    // The handle is passed on as a number and not resolved here, so nil or an already freed object
    // is accepted at this point. An error comes later, when a member is used on such an item
    // through ObjectAs.
    return IntegerResult(ObjectAs<TList>(instance).Add(HandleArg(call, 0)));
}

Variant ListClear(void*, std::int32_t instance, TfsMethodHelper&) {
    ObjectAs<TList>(instance).Clear();
    return IntegerResult(0);
}

Variant ListDelete(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TList>(instance).Delete(IntegerArg(call, 0));
    return IntegerResult(0);
}

Variant ListIndexOf(void*, std::int32_t instance, TfsMethodHelper& call) {
    // The search is given the handle, so two objects with equal contents are still different
    // items.
    return IntegerResult(ObjectAs<TList>(instance).IndexOf(HandleArg(call, 0)));
}

Variant ListInsert(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TList>(instance).Insert(IntegerArg(call, 0), HandleArg(call, 1));
    return IntegerResult(0);
}

Variant ListRemove(void*, std::int32_t instance, TfsMethodHelper& call) {
    return IntegerResult(ObjectAs<TList>(instance).Remove(HandleArg(call, 0)));
}

Variant ListCount(void*, std::int32_t instance) {
    return IntegerResult(ObjectAs<TList>(instance).Count());
}

// Returns the stored handle as an integer, which is what an object reference is to the script. The
// object behind it is not checked.
Variant ListItems(void*, std::int32_t instance, TfsMethodHelper& call) {
    return IntegerResult(ObjectAs<TList>(instance).Items(IntegerArg(call, 0)));
}

Variant SetListItems(void*, std::int32_t instance, TfsMethodHelper& call) {
    // In a write handler the assigned value follows the indexes, at position Count(). For Items[2]
    // := x, argument 0 is 2, Count() is 1 and argument 1 is x.
    ObjectAs<TList>(instance).SetItems(IntegerArg(call, 0), HandleArg(call, call.Count()));
    return IntegerResult(0);
}

// TStrings.

Variant StringsAdd(void*, std::int32_t instance, TfsMethodHelper& call) {
    // Stays unused when the argument is already a UnicodeString. It has to be declared outside the
    // call because the view may refer to it while Add runs.
    std::u16string converted;
    return IntegerResult(ObjectAs<TStrings>(instance).Add(TextArgView(call, 0, converted)));
}

// The text is passed as a string of its own and the object as its bare handle, so nil is accepted
// as the object.
Variant StringsAddObject(void*, std::int32_t instance, TfsMethodHelper& call) {
    return IntegerResult(
        ObjectAs<TStrings>(instance).AddObject(TextArg(call, 0), HandleArg(call, 1)));
}

Variant StringsClear(void*, std::int32_t instance, TfsMethodHelper&) {
    ObjectAs<TStrings>(instance).Clear();
    return IntegerResult(0);
}

Variant StringsDelete(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).Delete(IntegerArg(call, 0));
    return IntegerResult(0);
}

Variant StringsIndexOf(void*, std::int32_t instance, TfsMethodHelper& call) {
    std::u16string converted;
    return IntegerResult(ObjectAs<TStrings>(instance).IndexOf(TextArgView(call, 0, converted)));
}

Variant StringsIndexOfName(void*, std::int32_t instance, TfsMethodHelper& call) {
    return IntegerResult(ObjectAs<TStrings>(instance).IndexOfName(TextArg(call, 0)));
}

Variant StringsIndexOfObject(void*, std::int32_t instance, TfsMethodHelper& call) {
    return IntegerResult(ObjectAs<TStrings>(instance).IndexOfObject(HandleArg(call, 0)));
}

Variant StringsInsert(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).Insert(IntegerArg(call, 0), TextArg(call, 1));
    return IntegerResult(0);
}

Variant StringsInsertObject(void*, std::int32_t instance, TfsMethodHelper& call) {
    // All three arguments are converted before InsertObject is entered, so a value that cannot be
    // converted raises while the list is still unchanged.
    ObjectAs<TStrings>(instance).InsertObject(IntegerArg(call, 0), TextArg(call, 1),
                                              HandleArg(call, 2));
    return IntegerResult(0);
}

Variant StringsLoadFromFile(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).LoadFromFile(TextArg(call, 0));
    return IntegerResult(0);
}

// Accepts the stream object of whichever TStream class the script made, because StreamArg casts to
// TStream and hands over its underlying data.
Variant StringsLoadFromStream(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).LoadFromStream(StreamArg(call, 0));
    return IntegerResult(0);
}

Variant StringsSaveToFile(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).SaveToFile(TextArg(call, 0));
    return IntegerResult(0);
}

Variant StringsMove(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).Move(IntegerArg(call, 0), IntegerArg(call, 1));
    return IntegerResult(0);
}

Variant StringsSaveToStream(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).SaveToStream(StreamArg(call, 0));
    return IntegerResult(0);
}

Variant StringsCommaText(void*, std::int32_t instance) {
    return TextResult(ObjectAs<TStrings>(instance).CommaText());
}

void SetStringsCommaText(void*, std::int32_t instance, const Variant& value) {
    ObjectAs<TStrings>(instance).SetCommaText(value.ToText());
}

Variant StringsCount(void*, std::int32_t instance) {
    return IntegerResult(ObjectAs<TStrings>(instance).Count());
}

Variant StringsNames(void*, std::int32_t instance, TfsMethodHelper& call) {
    return TextResult(ObjectAs<TStrings>(instance).Names(IntegerArg(call, 0)));
}

// The associated object comes back as the handle number kept with the text, so it is returned
// without being resolved.
Variant StringsObjects(void*, std::int32_t instance, TfsMethodHelper& call) {
    return IntegerResult(ObjectAs<TStrings>(instance).GetObject(IntegerArg(call, 0)));
}

Variant SetStringsObjects(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).PutObject(IntegerArg(call, 0), HandleArg(call, call.Count()));
    return IntegerResult(0);
}

Variant StringsValues(void*, std::int32_t instance, TfsMethodHelper& call) {
    return TextResult(ObjectAs<TStrings>(instance).Values(TextArg(call, 0)));
}

// The index of Values is a name, not a number. For Values['a'] := 'b', argument 0 is the name a,
// and the value b is argument 1, the position that Count() gives.
Variant SetStringsValues(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).SetValues(TextArg(call, 0), TextArg(call, call.Count()));
    return IntegerResult(0);
}

Variant StringsStrings(void*, std::int32_t instance, TfsMethodHelper& call) {
    return TextResult(ObjectAs<TStrings>(instance).Get(IntegerArg(call, 0)));
}

Variant SetStringsStrings(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TStrings>(instance).Put(IntegerArg(call, 0), TextArg(call, call.Count()));
    return IntegerResult(0);
}

Variant StringsText(void*, std::int32_t instance) {
    return TextResult(ObjectAs<TStrings>(instance).Text());
}

void SetStringsText(void*, std::int32_t instance, const Variant& value) {
    std::u16string converted;
    // The view refers either to [value] or to [converted], and both outlive the call, so a long
    // text is not copied just to be handed over.
    ObjectAs<TStrings>(instance).SetText(value.TextView(converted));
}

// TStringList.

Variant StringListFind(void*, std::int32_t instance, TfsMethodHelper& call) {
    // Find fills this in through a reference. The 0 is what the script would see if Find left it
    // untouched.
    int index = 0;
    const bool found = ObjectAs<TStringList>(instance).Find(TextArg(call, 0), index);
    // Argument 1 is the script's var parameter Index. It is written back whether or not the text
    // was found, so the script has to test the Boolean result before relying on it.
    call.SetParamValues(1, Variant::FromInteger(index));
    return Variant::FromBoolean(found);
}

Variant StringListSort(void*, std::int32_t instance, TfsMethodHelper&) {
    ObjectAs<TStringList>(instance).Sort();
    return IntegerResult(0);
}

Variant StringListDuplicates(void*, std::int32_t instance) {
    // The enum goes out as its ordinal in a byte, which equals the script's constants as long as
    // TDuplicates and the AddEnum text in the TFunctions constructor keep the same order.
    return Variant::FromByte(
        static_cast<std::uint8_t>(ObjectAs<TStringList>(instance).Duplicates()));
}

void SetStringListDuplicates(void*, std::int32_t instance, const Variant& value) {
    const std::int32_t duplicates = value.ToInteger();
    // A script can assign a plain integer, so the range is checked before the cast. 0, 1 and 2
    // pass; 3 or -1 raises a range error and the list keeps its old setting.
    if (duplicates < 0 || duplicates > 2) Raise(kRangeErrorClass, kRangeError);
    ObjectAs<TStringList>(instance).SetDuplicates(static_cast<TDuplicates>(duplicates));
}

Variant StringListSorted(void*, std::int32_t instance) {
    return Variant::FromBoolean(ObjectAs<TStringList>(instance).Sorted());
}

void SetStringListSorted(void*, std::int32_t instance, const Variant& value) {
    ObjectAs<TStringList>(instance).SetSorted(value.ToBoolean());
}

// TStream, TFileStream, TMemoryStream.

Variant StreamRead(void*, std::int32_t instance, TfsMethodHelper& call) {
    std::string bytes = ObjectAs<TStream>(instance).Read(IntegerArg(call, 1));
    // The length has to be taken before the next line moves the string away. It is the number of
    // bytes actually returned, which is what the script gets as the result.
    const auto count = static_cast<std::int64_t>(bytes.size());
    // Writes the bytes into the var parameter Buffer as a narrow string, so the data is not
    // decoded into UTF-16 on its way to the script.
    call.SetParamValues(0, Variant::FromNarrow(std::move(bytes)));
    return IntegerResult(count);
}

Variant StreamWrite(void*, std::int32_t instance, TfsMethodHelper& call) {
    // The counterpart of StreamRead: the buffer is taken as raw narrow bytes. The count is a
    // separate argument and is passed on as given, without being compared with the buffer's length
    // here.
    const std::string bytes = call.ParamValues(0).ToNarrowBytes();
    return IntegerResult(ObjectAs<TStream>(instance).Write(bytes, IntegerArg(call, 1)));
}

// The offset and the result are 64-bit, although the script declaration says Longint, so a
// position beyond 2 GB is not cut on the way through.
Variant StreamSeek(void*, std::int32_t instance, TfsMethodHelper& call) {
    return Variant::FromInt64(
        ObjectAs<TStream>(instance).Seek(call.ParamValues(0).ToInt64(), IntegerArg(call, 1)));
}

Variant StreamCopyFrom(void*, std::int32_t instance, TfsMethodHelper& call) {
    TStream& target = ObjectAs<TStream>(instance);
    // Calls ObjectAs directly because CopyFrom takes the TStream itself, not the data StreamArg
    // returns. This replaces the TStream entry remembered by ObjectAs, but the target reference
    // above stays good: the cache owns nothing.
    TStream& source = ObjectAs<TStream>(HandleArg(call, 0));
    return Variant::FromInt64(target.CopyFrom(source, call.ParamValues(1).ToInt64()));
}

Variant StreamPosition(void*, std::int32_t instance) {
    return Variant::FromInt64(ObjectAs<TStream>(instance).Position());
}

// Reads the new position as a 64-bit value, matching what StreamPosition returns, so a position
// that was read can be assigned back unchanged.
void SetStreamPosition(void*, std::int32_t instance, const Variant& value) {
    ObjectAs<TStream>(instance).SetPosition(value.ToInt64());
}

Variant StreamSize(void*, std::int32_t instance) {
    return Variant::FromInt64(ObjectAs<TStream>(instance).Size());
}

Variant FileStreamCreate(void*, std::int32_t instance, TfsMethodHelper& call) {
    // With no instance there is nothing to open, and ObjectAs would raise for 0, so the call
    // answers 0 before reading its arguments.
    if (instance == 0) return IntegerResult(0);
    // Cut to 16 bits, the width of the declared Word. fmCreate, 0xFF00 or 65280, fits only because
    // the type is unsigned; a mode of -1 becomes 65535.
    const auto mode = static_cast<std::uint16_t>(IntegerArg(call, 1));
    ObjectAs<TFileStream>(instance).OpenFile(TextArg(call, 0), mode);
    return Variant::FromInteger(instance);
}

Variant MemoryStreamClear(void*, std::int32_t instance, TfsMethodHelper&) {
    ObjectAs<TMemoryStream>(instance).Clear();
    return IntegerResult(0);
}

Variant MemoryStreamLoadFromStream(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TMemoryStream>(instance).LoadFromStream(StreamArg(call, 0));
    return IntegerResult(0);
}

Variant MemoryStreamLoadFromFile(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TMemoryStream>(instance).LoadFromFile(TextArg(call, 0));
    return IntegerResult(0);
}

Variant MemoryStreamSaveToStream(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TMemoryStream>(instance).SaveToStream(StreamArg(call, 0));
    return IntegerResult(0);
}

Variant MemoryStreamSaveToFile(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TMemoryStream>(instance).SaveToFile(TextArg(call, 0));
    return IntegerResult(0);
}

// TComponent.

Variant ComponentCreate(void*, std::int32_t instance, TfsMethodHelper& call) {
    if (instance == 0) return IntegerResult(0);
    // ObjectArg lets nil through as nullptr, so Create(nil) makes a component without an owner. A
    // non-nil owner of another class raises the typecast error.
    ObjectAs<TComponent>(instance).SetOwner(ObjectArg<TComponent>(call, 0));
    return Variant::FromInteger(instance);
}

Variant ComponentOwner(void*, std::int32_t instance) {
    return ObjectToVariant(ObjectAs<TComponent>(instance).Owner());
}

// TfsXMLItem, TfsXMLDocument.

Variant XmlItemAddItem(void*, std::int32_t instance, TfsMethodHelper& call) {
    // The index of -1 asks MoveXmlItem to append. The checks for nil and for a forbidden move are
    // made there.
    MoveXmlItem(ObjectAs<TfsXMLItem>(instance), -1, ObjectArg<TfsXMLItem>(call, 0));
    return IntegerResult(0);
}

Variant XmlItemClear(void*, std::int32_t instance, TfsMethodHelper&) {
    ObjectAs<TfsXMLItem>(instance).Clear();
    return IntegerResult(0);
}

Variant XmlItemInsertItem(void*, std::int32_t instance, TfsMethodHelper& call) {
    const int index = IntegerArg(call, 0);
    TfsXMLItem& parent = ObjectAs<TfsXMLItem>(instance);
    TfsXMLItem* item = ObjectArg<TfsXMLItem>(call, 1);
    // A negative index has to be refused here, because MoveXmlItem would take it as a request to
    // append: InsertItem(-1, x) would land at the end. With a nil item the call does nothing
    // whatever the index is, so no error is raised for it.
    if (index < 0 && item != nullptr) RaiseListIndexError(index);
    MoveXmlItem(parent, index, item);
    return IntegerResult(0);
}

Variant XmlItemAdd(void*, std::int32_t instance, TfsMethodHelper&) {
    return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).Add());
}

// Gives the position of the child as a number, whereas XmlItemFindItem returns the child itself as
// an object reference.
Variant XmlItemFind(void*, std::int32_t instance, TfsMethodHelper& call) {
    return IntegerResult(ObjectAs<TfsXMLItem>(instance).Find(TextArg(call, 0)));
}

Variant XmlItemFindItem(void*, std::int32_t instance, TfsMethodHelper& call) {
    return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).FindItem(TextArg(call, 0)));
}

Variant XmlItemRoot(void*, std::int32_t instance, TfsMethodHelper&) {
    return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).Root());
}

// Data is a plain 32-bit integer for the script's own use. If a script keeps an object handle in
// it, the handle is neither checked nor resolved here.
Variant XmlItemData(void*, std::int32_t instance) {
    return IntegerResult(ObjectAs<TfsXMLItem>(instance).Data());
}

void SetXmlItemData(void*, std::int32_t instance, const Variant& value) {
    ObjectAs<TfsXMLItem>(instance).SetData(value.ToInteger());
}

Variant XmlItemCount(void*, std::int32_t instance) {
    return IntegerResult(ObjectAs<TfsXMLItem>(instance).Count());
}

Variant XmlItemItems(void*, std::int32_t instance, TfsMethodHelper& call) {
    return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).Items(IntegerArg(call, 0)));
}

Variant XmlItemProp(void*, std::int32_t instance, TfsMethodHelper& call) {
    return TextResult(ObjectAs<TfsXMLItem>(instance).Prop(TextArg(call, 0)));
}

// The attribute name is argument 0 and the new text is at position Count(), the same layout as the
// other indexed writes.
Variant SetXmlItemProp(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TfsXMLItem>(instance).SetProp(TextArg(call, 0), TextArg(call, call.Count()));
    return IntegerResult(0);
}

Variant XmlItemName(void*, std::int32_t instance) {
    return TextResult(ObjectAs<TfsXMLItem>(instance).Name());
}

void SetXmlItemName(void*, std::int32_t instance, const Variant& value) {
    ObjectAs<TfsXMLItem>(instance).SetName(value.ToText());
}

Variant XmlItemParent(void*, std::int32_t instance) {
    return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).Parent());
}

Variant XmlItemText(void*, std::int32_t instance) {
    return TextResult(ObjectAs<TfsXMLItem>(instance).Text());
}

void SetXmlItemText(void*, std::int32_t instance, const Variant& value) {
    ObjectAs<TfsXMLItem>(instance).SetText(value.ToText());
}

Variant XmlDocumentSaveToStream(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TfsXMLDocument>(instance).SaveToStream(StreamArg(call, 0));
    return IntegerResult(0);
}

Variant XmlDocumentLoadFromStream(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TfsXMLDocument>(instance).LoadFromStream(StreamArg(call, 0));
    return IntegerResult(0);
}

Variant XmlDocumentSaveToFile(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TfsXMLDocument>(instance).SaveToFile(TextArg(call, 0));
    return IntegerResult(0);
}

Variant XmlDocumentLoadFromFile(void*, std::int32_t instance, TfsMethodHelper& call) {
    ObjectAs<TfsXMLDocument>(instance).LoadFromFile(TextArg(call, 0));
    return IntegerResult(0);
}

// The root returned belongs to the document, so calling Free on it has no effect; FreeObject
// leaves it to its owner.
Variant XmlDocumentRoot(void*, std::int32_t instance) {
    return ObjectToVariant(ObjectAs<TfsXMLDocument>(instance).Root());
}

// --- The classes ------------------------------------------------------------------------------
// Each class's members in registration order. A property without a setter, and an indexed
// property without a write handler, is read-only.

constexpr TfsMemberRow kObjectMembers[] = {
    Constructor(u"constructor Create", CreateEmpty),
    Method(u"procedure Free", ObjectFree),
    Method(u"function ClassName: String", ObjectClassName),
};

// In these tables the declaration text and the handler have to agree on the order of parameters,
// because handlers read arguments by position. Reordering the parameters in the text alone would
// feed them the wrong values without a compile error.
constexpr TfsMemberRow kPersistentMembers[] = {
    Method(u"procedure Assign(Source: TPersistent)", PersistentAssign),
};

constexpr TfsMemberRow kCollectionMembers[] = {
    Method(u"procedure Clear", CollectionClear),
    Property(u"Count", u"Integer", CollectionCount),
    DefaultProperty(u"Items", u"Integer", u"TCollectionItem", CollectionItems),
};

// Items is the default property, so a script can write List[0] for List.Items[0]. Item handles
// pass through as numbers here, although the declarations say TObject.
constexpr TfsMemberRow kListMembers[] = {
    Method(u"function Add(Item: TObject): Integer", ListAdd),
    Method(u"procedure Clear", ListClear),
    Method(u"procedure Delete(Index: Integer)", ListDelete),
    Method(u"function IndexOf(Item: TObject): Integer", ListIndexOf),
    Method(u"procedure Insert(Index: Integer; Item: TObject)", ListInsert),
    Method(u"function Remove(Item: TObject): Integer", ListRemove),
    Property(u"Count", u"Integer", ListCount),
    DefaultProperty(u"Items", u"Integer", u"TObject", ListItems, SetListItems),
};

// TStringList names TStrings as its ancestor in kClasses and lists just its own additions, so a
// member meant for both classes belongs in this table.
constexpr TfsMemberRow kStringsMembers[] = {
    Method(u"function Add(const S: string): Integer", StringsAdd),
    Method(u"function AddObject(const S: string; AObject: TObject): Integer", StringsAddObject),
    Method(u"procedure Clear", StringsClear),
    Method(u"procedure Delete(Index: Integer)", StringsDelete),
    Method(u"function IndexOf(const S: string): Integer", StringsIndexOf),
    Method(u"function IndexOfName(const Name: string): Integer", StringsIndexOfName),
    Method(u"function IndexOfObject(AObject: TObject): Integer", StringsIndexOfObject),
    Method(u"procedure Insert(Index: Integer; const S: string)", StringsInsert),
    Method(u"procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
           StringsInsertObject),
    Method(u"procedure LoadFromFile(const FileName: string)", StringsLoadFromFile),
    Method(u"procedure LoadFromStream(Stream: TStream)", StringsLoadFromStream),
    Method(u"procedure SaveToFile(const FileName: string)", StringsSaveToFile),
    Method(u"procedure Move(CurIndex, NewIndex: Integer)", StringsMove),
    Method(u"procedure SaveToStream(Stream: TStream)", StringsSaveToStream),
    Property(u"CommaText", u"string", StringsCommaText, SetStringsCommaText),
    Property(u"Count", u"Integer", StringsCount),
    IndexProperty(u"Names", u"Integer", u"string", StringsNames),
    IndexProperty(u"Objects", u"Integer", u"TObject", StringsObjects, SetStringsObjects),
    IndexProperty(u"Values", u"String", u"string", StringsValues, SetStringsValues),
    DefaultProperty(u"Strings", u"Integer", u"string", StringsStrings, SetStringsStrings),
    Property(u"Text", u"string", StringsText, SetStringsText),
};

// The var on Index matches SetParamValues(1, ...) in StringListFind, which is how the position
// found gets back to the script. The type TDuplicates has to be an enum the script knows; the
// TFunctions constructor adds it.
constexpr TfsMemberRow kStringListMembers[] = {
    Method(u"function Find(s: String; var Index: Integer): Boolean", StringListFind),
    Method(u"procedure Sort", StringListSort),
    Property(u"Duplicates", u"TDuplicates", StringListDuplicates, SetStringListDuplicates),
    Property(u"Sorted", u"Boolean", StringListSorted, SetStringListSorted),
};

// Buffer is a var parameter in Read and a plain one in Write, since Read replaces the script's
// string. Size has no setter, so a script changes it by writing, not by assignment.
constexpr TfsMemberRow kStreamMembers[] = {
    Method(u"function Read(var Buffer: string; Count: Longint): Longint", StreamRead),
    Method(u"function Write(Buffer: string; Count: Longint): Longint", StreamWrite),
    Method(u"function Seek(Offset: Longint; Origin: Word): Longint", StreamSeek),
    Method(u"function CopyFrom(Source: TStream; Count: Longint): Longint", StreamCopyFrom),
    Property(u"Position", u"Longint", StreamPosition, SetStreamPosition),
    Property(u"Size", u"Longint", StreamSize),
};

// Gives the file stream a Create of its own with a name and a mode, where the Create registered on
// TObject takes no arguments.
constexpr TfsMemberRow kFileStreamMembers[] = {
    Constructor(u"constructor Create(Filename: String; Mode: Word)", FileStreamCreate),
};

// There is no constructor row here; the Create without arguments is registered on TObject, at the
// top of this class's chain of ancestors.
constexpr TfsMemberRow kMemoryStreamMembers[] = {
    Method(u"procedure Clear", MemoryStreamClear),
    Method(u"procedure LoadFromStream(Stream: TStream)", MemoryStreamLoadFromStream),
    Method(u"procedure LoadFromFile(Filename: String)", MemoryStreamLoadFromFile),
    Method(u"procedure SaveToStream(Stream: TStream)", MemoryStreamSaveToStream),
    Method(u"procedure SaveToFile(Filename: String)", MemoryStreamSaveToFile),
};

constexpr TfsMemberRow kComponentMembers[] = {
    Constructor(u"constructor Create(AOwner: TComponent)", ComponentCreate),
    Property(u"Owner", u"TComponent", ComponentOwner),
};

constexpr TfsMemberRow kXmlItemMembers[] = {
    Constructor(u"constructor Create", CreateEmpty),
    Method(u"procedure AddItem(Item: TfsXMLItem)", XmlItemAddItem),
    Method(u"procedure Clear", XmlItemClear),
    Method(u"procedure InsertItem(Index: Integer; Item: TfsXMLItem)", XmlItemInsertItem),
    Method(u"function Add: TfsXMLItem", XmlItemAdd),
    Method(u"function Find(const Name: String): Integer", XmlItemFind),
    Method(u"function FindItem(const Name: String): TfsXMLItem", XmlItemFindItem),
    Method(u"function Root: TfsXMLItem", XmlItemRoot),
    Property(u"Data", u"Integer", XmlItemData, SetXmlItemData),
    Property(u"Count", u"Integer", XmlItemCount),
    DefaultProperty(u"Items", u"Integer", u"TfsXMLItem", XmlItemItems),
    IndexProperty(u"Prop", u"String", u"String", XmlItemProp, SetXmlItemProp),
    Property(u"Name", u"String", XmlItemName, SetXmlItemName),
    Property(u"Parent", u"TfsXMLItem", XmlItemParent),
    Property(u"Text", u"String", XmlItemText, SetXmlItemText),
};

// Root is a property here but a method on TfsXMLItem. The load and save handlers come in pairs,
// one taking a stream object and one taking a file name.
constexpr TfsMemberRow kXmlDocumentMembers[] = {
    Constructor(u"constructor Create", CreateEmpty),
    Method(u"procedure SaveToStream(Stream: TStream)", XmlDocumentSaveToStream),
    Method(u"procedure LoadFromStream(Stream: TStream)", XmlDocumentLoadFromStream),
    Method(u"procedure SaveToFile(const FileName: String)", XmlDocumentSaveToFile),
    Method(u"procedure LoadFromFile(const FileName: String)", XmlDocumentLoadFromFile),
    Property(u"Root", u"TfsXMLItem", XmlDocumentRoot),
};

// A factory making a script-owned [T].
template <typename T>
std::unique_ptr<HostObject> MakeScriptOwned() {
    // Held as the concrete [T] until the flag is set, then converted to the HostObject pointer
    // that the class table expects. The unique_ptr keeps ownership clear until the caller takes
    // the object over.
    auto object = std::make_unique<T>();
    // Marks the object as made for a script. Objects created by other routes do not pass through
    // here, so they do not get the mark from this factory.
    object->scriptOwned_ = true;
    return object;
}

// The thirteen classes, in registration order.
constexpr TfsClassRow kClasses[] = {
    {u"TObject", u"", MakeScriptOwned<TObject>, kObjectMembers, nullptr,
     u"The root of every class: Create and Free."},
    {u"TPersistent", u"TObject", MakeScriptOwned<TPersistent>, kPersistentMembers, nullptr,
     u"An object whose properties can be copied from another (Assign)."},
    {u"TCollectionItem",
     u"TPersistent",
     MakeScriptOwned<TCollectionItem>,
     {},
     nullptr,
     u"One item of a TCollection."},
    {u"TCollection", u"TPersistent", MakeScriptOwned<TCollection>, kCollectionMembers, nullptr,
     u"A list of TCollectionItem objects."},
    {u"TList", u"TObject", MakeScriptOwned<TList>, kListMembers, nullptr,
     u"A list of object references."},
    {u"TStrings", u"TPersistent", MakeScriptOwned<TStrings>, kStringsMembers, nullptr,
     u"A list of texts, each with an optional object, loaded from and saved to files."},
    {u"TStringList", u"TStrings", MakeScriptOwned<TStringList>, kStringListMembers, nullptr,
     u"A list of texts that can be kept sorted and searched."},
    {u"TStream", u"TObject", MakeScriptOwned<TStream>, kStreamMembers, nullptr,
     u"A sequence of bytes read and written from a position."},
    {u"TFileStream", u"TStream", MakeScriptOwned<TFileStream>, kFileStreamMembers, nullptr,
     u"A stream over a file, opened in one of the fm modes."},
    {u"TMemoryStream", u"TStream", MakeScriptOwned<TMemoryStream>, kMemoryStreamMembers, nullptr,
     u"A stream held in memory, loaded from and saved to files."},
    {u"TComponent", u"TPersistent", MakeScriptOwned<TComponent>, kComponentMembers, nullptr,
     u"An object with a name and an owner."},
    {u"TfsXMLItem", u"TObject", MakeScriptOwned<TfsXMLItem>, kXmlItemMembers, nullptr,
     u"One element of an XML tree: its name, attributes, text and child elements."},
    {u"TfsXMLDocument", u"TObject", MakeScriptOwned<TfsXMLDocument>, kXmlDocumentMembers, nullptr,
     u"An XML document: a tree of TfsXMLItem read from and written to files and streams."},
};

}  // namespace

// Runs the whole registration for one script: constants and enums first, then the component
// properties, then the classes. The table kClasses lists each ancestor above its descendants, for
// example TStrings before TStringList, and new rows should keep to that.
TFunctions::TFunctions(TfsScript* script) : TfsRTTIModule(script) {
    struct Constant {
        const char16_t* name;
        std::int32_t value;
    };
    // The fm values are added together to form a Mode: fmOpenReadWrite + fmShareDenyNone is 2 + 64
    // = 66. The so values are the Origin argument of TStream.Seek.
    static constexpr Constant kConstants[] = {
        {u"fmCreate", 0xFF00},    {u"fmOpenRead", 0},        {u"fmOpenWrite", 1},
        {u"fmOpenReadWrite", 2},  {u"fmShareExclusive", 16}, {u"fmShareDenyWrite", 32},
        {u"fmShareDenyNone", 64}, {u"soFromBeginning", 0},   {u"soFromCurrent", 1},
        {u"soFromEnd", 2},
    };
    for (const Constant& constant : kConstants) {
        script->AddConst(constant.name, u"Integer", Variant::FromInteger(constant.value));
    }
    // The names take their ordinals from their position: dupIgnore 0, dupAccept 1, dupError 2.
    // SetStringListDuplicates checks for this same range, so a name added here needs a change
    // there and in TDuplicates.
    script->AddEnum(u"TDuplicates", u"dupIgnore, dupAccept, dupError");
    script->AddEnum(u"TPrinterOrientation", u"poPortrait, poLandscape");

    RegisterComponentProperties();
    // Goes through the table from top to bottom, so the order of the rows is the order of
    // registration.
    for (const TfsClassRow& row : kClasses) AddClass(*script, row);
}

// The span refers to the constant table itself, not to a copy. The table lives as long as the
// program, so callers may keep the span.
std::span<const TfsClassRow> ClassBindingRows() {
    return kClasses;
}

// Constructing the module is what registers everything on [script], so the script already knows
// the classes and constants when this returns. The caller owns the module.
std::unique_ptr<TfsRTTIModule> MakeClassBindings(TfsScript* script) {
    return std::make_unique<TFunctions>(script);
}

}  // namespace kolvane
