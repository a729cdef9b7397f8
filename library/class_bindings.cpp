// TFunctions: registration tables of the general classes and the dispatch of their members.
#include "library/class_bindings.h"

#include <array>

#include "engine/messages.h"
#include "library/component.h"
#include "library/host_streams.h"
#include "engine/object_handles.h"
#include "library/object_list.h"
#include "library/string_list.h"
#include "engine/xml_document.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

namespace {

// The branch of every member; a member's tag is one of these.
enum class Member : int {
    kNone,
    kObjectCreate,
    kObjectFree,
    kObjectClassName,
    kPersistentAssign,
    kCollectionClear,
    kCollectionCount,
    kCollectionItems,
    kListAdd,
    kListClear,
    kListDelete,
    kListIndexOf,
    kListInsert,
    kListRemove,
    kListCount,
    kListItems,
    kStringsAdd,
    kStringsAddObject,
    kStringsClear,
    kStringsDelete,
    kStringsIndexOf,
    kStringsIndexOfName,
    kStringsIndexOfObject,
    kStringsInsert,
    kStringsInsertObject,
    kStringsLoadFromFile,
    kStringsLoadFromStream,
    kStringsSaveToFile,
    kStringsMove,
    kStringsSaveToStream,
    kStringsCommaText,
    kStringsCount,
    kStringsNames,
    kStringsObjects,
    kStringsValues,
    kStringsStrings,
    kStringsText,
    kStringListFind,
    kStringListSort,
    kStringListDuplicates,
    kStringListSorted,
    kStreamRead,
    kStreamWrite,
    kStreamSeek,
    kStreamCopyFrom,
    kStreamPosition,
    kStreamSize,
    kFileStreamCreate,
    kMemoryStreamClear,
    kMemoryStreamLoadFromStream,
    kMemoryStreamLoadFromFile,
    kMemoryStreamSaveToStream,
    kMemoryStreamSaveToFile,
    kComponentCreate,
    kComponentOwner,
    kXmlItemCreate,
    kXmlItemAddItem,
    kXmlItemClear,
    kXmlItemInsertItem,
    kXmlItemAdd,
    kXmlItemFind,
    kXmlItemFindItem,
    kXmlItemRoot,
    kXmlItemData,
    kXmlItemCount,
    kXmlItemItems,
    kXmlItemProp,
    kXmlItemName,
    kXmlItemParent,
    kXmlItemText,
    kXmlDocumentCreate,
    kXmlDocumentSaveToStream,
    kXmlDocumentLoadFromStream,
    kXmlDocumentSaveToFile,
    kXmlDocumentLoadFromFile,
    kXmlDocumentRoot,
};

// How a member is added to its binding.
enum class How : std::uint8_t {
    kMethod,            // AddMethod(declaration)
    kConstructor,       // AddConstructor(declaration)
    kProperty,          // AddProperty(name, type), with a writer
    kReadOnlyProperty,  // AddProperty(name, type), no writer
    kIndexProperty,     // AddIndexProperty(name, parameters, type, read-only)
    kDefaultProperty,   // AddDefaultProperty(name, parameters, type, read-only)
};

struct MemberEntry {
    How how;
    const char16_t* text;  // the declaration, or the property's name
    const char16_t* parameters;
    const char16_t* type;
    bool readOnly;
    Member member;
};

struct ClassEntry {
    const char16_t* name;
    const char16_t* ancestor;
    TfsInstanceFactory factory;
    std::vector<MemberEntry> members;
};

// A factory making a script-owned [T].
template <typename T>
TfsInstanceFactory FactoryOf() {
    return []() -> std::unique_ptr<HostObject> {
        auto object = std::make_unique<T>();
        object->scriptOwned_ = true;
        return object;
    };
}

// The thirteen classes with their members, in registration order.
std::vector<ClassEntry> ClassTable() {
    using enum How;
    using enum Member;
    std::vector<ClassEntry> table;
    table.push_back(
        {u"TObject",
         u"",
         FactoryOf<TObject>(),
         {{kConstructor, u"constructor Create", nullptr, nullptr, false, kObjectCreate},
          {kMethod, u"procedure Free", nullptr, nullptr, false, kObjectFree},
          {kMethod, u"function ClassName: String", nullptr, nullptr, false, kObjectClassName}}});
    table.push_back({u"TPersistent",
                     u"TObject",
                     FactoryOf<TPersistent>(),
                     {{kMethod, u"procedure Assign(Source: TPersistent)", nullptr, nullptr, false,
                       kPersistentAssign}}});
    table.push_back({u"TCollectionItem", u"TPersistent", FactoryOf<TCollectionItem>(), {}});
    table.push_back(
        {u"TCollection",
         u"TPersistent",
         FactoryOf<TCollection>(),
         {{kMethod, u"procedure Clear", nullptr, nullptr, false, kCollectionClear},
          {kReadOnlyProperty, u"Count", nullptr, u"Integer", true, kCollectionCount},
          {kDefaultProperty, u"Items", u"Integer", u"TCollectionItem", true, kCollectionItems}}});
    table.push_back(
        {u"TList",
         u"TObject",
         FactoryOf<TList>(),
         {{kMethod, u"function Add(Item: TObject): Integer", nullptr, nullptr, false, kListAdd},
          {kMethod, u"procedure Clear", nullptr, nullptr, false, kListClear},
          {kMethod, u"procedure Delete(Index: Integer)", nullptr, nullptr, false, kListDelete},
          {kMethod, u"function IndexOf(Item: TObject): Integer", nullptr, nullptr, false,
           kListIndexOf},
          {kMethod, u"procedure Insert(Index: Integer; Item: TObject)", nullptr, nullptr, false,
           kListInsert},
          {kMethod, u"function Remove(Item: TObject): Integer", nullptr, nullptr, false,
           kListRemove},
          {kReadOnlyProperty, u"Count", nullptr, u"Integer", true, kListCount},
          {kDefaultProperty, u"Items", u"Integer", u"TObject", false, kListItems}}});
    table.push_back(
        {u"TStrings",
         u"TPersistent",
         FactoryOf<TStrings>(),
         {{kMethod, u"function Add(const S: string): Integer", nullptr, nullptr, false,
           kStringsAdd},
          {kMethod, u"function AddObject(const S: string; AObject: TObject): Integer", nullptr,
           nullptr, false, kStringsAddObject},
          {kMethod, u"procedure Clear", nullptr, nullptr, false, kStringsClear},
          {kMethod, u"procedure Delete(Index: Integer)", nullptr, nullptr, false, kStringsDelete},
          {kMethod, u"function IndexOf(const S: string): Integer", nullptr, nullptr, false,
           kStringsIndexOf},
          {kMethod, u"function IndexOfName(const Name: string): Integer", nullptr, nullptr, false,
           kStringsIndexOfName},
          {kMethod, u"function IndexOfObject(AObject: TObject): Integer", nullptr, nullptr, false,
           kStringsIndexOfObject},
          {kMethod, u"procedure Insert(Index: Integer; const S: string)", nullptr, nullptr, false,
           kStringsInsert},
          {kMethod, u"procedure InsertObject(Index: Integer; const S: string; AObject: TObject)",
           nullptr, nullptr, false, kStringsInsertObject},
          {kMethod, u"procedure LoadFromFile(const FileName: string)", nullptr, nullptr, false,
           kStringsLoadFromFile},
          {kMethod, u"procedure LoadFromStream(Stream: TStream)", nullptr, nullptr, false,
           kStringsLoadFromStream},
          {kMethod, u"procedure SaveToFile(const FileName: string)", nullptr, nullptr, false,
           kStringsSaveToFile},
          {kMethod, u"procedure Move(CurIndex, NewIndex: Integer)", nullptr, nullptr, false,
           kStringsMove},
          {kMethod, u"procedure SaveToStream(Stream: TStream)", nullptr, nullptr, false,
           kStringsSaveToStream},
          {kProperty, u"CommaText", nullptr, u"string", false, kStringsCommaText},
          {kReadOnlyProperty, u"Count", nullptr, u"Integer", true, kStringsCount},
          {kIndexProperty, u"Names", u"Integer", u"string", true, kStringsNames},
          {kIndexProperty, u"Objects", u"Integer", u"TObject", false, kStringsObjects},
          {kIndexProperty, u"Values", u"String", u"string", false, kStringsValues},
          {kDefaultProperty, u"Strings", u"Integer", u"string", false, kStringsStrings},
          {kProperty, u"Text", nullptr, u"string", false, kStringsText}}});
    table.push_back(
        {u"TStringList",
         u"TStrings",
         FactoryOf<TStringList>(),
         {{kMethod, u"function Find(s: String; var Index: Integer): Boolean", nullptr, nullptr,
           false, kStringListFind},
          {kMethod, u"procedure Sort", nullptr, nullptr, false, kStringListSort},
          {kProperty, u"Duplicates", nullptr, u"TDuplicates", false, kStringListDuplicates},
          {kProperty, u"Sorted", nullptr, u"Boolean", false, kStringListSorted}}});
    table.push_back({u"TStream",
                     u"TObject",
                     FactoryOf<TStream>(),
                     {{kMethod, u"function Read(var Buffer: string; Count: Longint): Longint",
                       nullptr, nullptr, false, kStreamRead},
                      {kMethod, u"function Write(Buffer: string; Count: Longint): Longint", nullptr,
                       nullptr, false, kStreamWrite},
                      {kMethod, u"function Seek(Offset: Longint; Origin: Word): Longint", nullptr,
                       nullptr, false, kStreamSeek},
                      {kMethod, u"function CopyFrom(Source: TStream; Count: Longint): Longint",
                       nullptr, nullptr, false, kStreamCopyFrom},
                      {kProperty, u"Position", nullptr, u"Longint", false, kStreamPosition},
                      {kReadOnlyProperty, u"Size", nullptr, u"Longint", true, kStreamSize}}});
    table.push_back({u"TFileStream",
                     u"TStream",
                     FactoryOf<TFileStream>(),
                     {{kConstructor, u"constructor Create(Filename: String; Mode: Word)", nullptr,
                       nullptr, false, kFileStreamCreate}}});
    table.push_back({u"TMemoryStream",
                     u"TStream",
                     FactoryOf<TMemoryStream>(),
                     {{kMethod, u"procedure Clear", nullptr, nullptr, false, kMemoryStreamClear},
                      {kMethod, u"procedure LoadFromStream(Stream: TStream)", nullptr, nullptr,
                       false, kMemoryStreamLoadFromStream},
                      {kMethod, u"procedure LoadFromFile(Filename: String)", nullptr, nullptr,
                       false, kMemoryStreamLoadFromFile},
                      {kMethod, u"procedure SaveToStream(Stream: TStream)", nullptr, nullptr, false,
                       kMemoryStreamSaveToStream},
                      {kMethod, u"procedure SaveToFile(Filename: String)", nullptr, nullptr, false,
                       kMemoryStreamSaveToFile}}});
    table.push_back(
        {u"TComponent",
         u"TPersistent",
         FactoryOf<TComponent>(),
         {{kConstructor, u"constructor Create(AOwner: TComponent)", nullptr, nullptr, false,
           kComponentCreate},
          {kReadOnlyProperty, u"Owner", nullptr, u"TComponent", true, kComponentOwner}}});
    table.push_back(
        {u"TfsXMLItem",
         u"TObject",
         FactoryOf<TfsXMLItem>(),
         {{kConstructor, u"constructor Create", nullptr, nullptr, false, kXmlItemCreate},
          {kMethod, u"procedure AddItem(Item: TfsXMLItem)", nullptr, nullptr, false,
           kXmlItemAddItem},
          {kMethod, u"procedure Clear", nullptr, nullptr, false, kXmlItemClear},
          {kMethod, u"procedure InsertItem(Index: Integer; Item: TfsXMLItem)", nullptr, nullptr,
           false, kXmlItemInsertItem},
          {kMethod, u"function Add: TfsXMLItem", nullptr, nullptr, false, kXmlItemAdd},
          {kMethod, u"function Find(const Name: String): Integer", nullptr, nullptr, false,
           kXmlItemFind},
          {kMethod, u"function FindItem(const Name: String): TfsXMLItem", nullptr, nullptr, false,
           kXmlItemFindItem},
          {kMethod, u"function Root: TfsXMLItem", nullptr, nullptr, false, kXmlItemRoot},
          {kProperty, u"Data", nullptr, u"Integer", false, kXmlItemData},
          {kReadOnlyProperty, u"Count", nullptr, u"Integer", true, kXmlItemCount},
          {kDefaultProperty, u"Items", u"Integer", u"TfsXMLItem", true, kXmlItemItems},
          {kIndexProperty, u"Prop", u"String", u"String", false, kXmlItemProp},
          {kProperty, u"Name", nullptr, u"String", false, kXmlItemName},
          {kReadOnlyProperty, u"Parent", nullptr, u"TfsXMLItem", true, kXmlItemParent},
          {kProperty, u"Text", nullptr, u"String", false, kXmlItemText}}});
    table.push_back(
        {u"TfsXMLDocument",
         u"TObject",
         FactoryOf<TfsXMLDocument>(),
         {{kConstructor, u"constructor Create", nullptr, nullptr, false, kXmlDocumentCreate},
          {kMethod, u"procedure SaveToStream(Stream: TStream)", nullptr, nullptr, false,
           kXmlDocumentSaveToStream},
          {kMethod, u"procedure LoadFromStream(Stream: TStream)", nullptr, nullptr, false,
           kXmlDocumentLoadFromStream},
          {kMethod, u"procedure SaveToFile(const FileName: String)", nullptr, nullptr, false,
           kXmlDocumentSaveToFile},
          {kMethod, u"procedure LoadFromFile(const FileName: String)", nullptr, nullptr, false,
           kXmlDocumentLoadFromFile},
          {kReadOnlyProperty, u"Root", nullptr, u"TfsXMLItem", true, kXmlDocumentRoot}}});
    return table;
}

// --- Argument and result conversions ---------------------------------------------------------

// The object [handle] refers to, as a [T]. Raises "Invalid object reference (%d)" for 0 and
// for a stale or unknown handle, and "Invalid class typecast" for an object of another class.
template <typename T>
T& ObjectAs(std::int32_t handle) {
    HostObject* object = ResolveHandle(handle);
    if (object == nullptr) {
        std::string message = kInvalidObjectReferenceMessage;
        message.replace(message.find("%d"), 2, "0");
        Raise(kInvalidPointerErrorClass, message);
    }
    T* typed = dynamic_cast<T*>(object);
    if (typed == nullptr) Raise(kInvalidCastClass, kInvalidCast);
    return *typed;
}

// Argument [index] as an object reference.
std::int32_t HandleArg(TfsMethodHelper& caller, int index) {
    const Variant value = caller.ParamValues(index);
    if (value.IsNull() || value.IsEmpty()) return 0;
    return value.ToInteger();
}

// Argument [index] as an object of class [T]; nullptr for 0.
template <typename T>
T* ObjectArg(TfsMethodHelper& caller, int index) {
    const std::int32_t handle = HandleArg(caller, index);
    return handle == 0 ? nullptr : &ObjectAs<T>(handle);
}

// Argument [index] as a stream's bytes (a stream is required).
Stream& StreamArg(TfsMethodHelper& caller, int index) {
    return ObjectAs<TStream>(HandleArg(caller, index)).Data();
}

std::u16string TextArg(TfsMethodHelper& caller, int index) {
    return caller.ParamValues(index).ToText();
}

std::int32_t IntegerArg(TfsMethodHelper& caller, int index) {
    return caller.ParamValues(index).ToInteger();
}

Variant IntegerResult(std::int64_t value) {
    return Variant::FromInteger(static_cast<std::int32_t>(value));
}

Variant TextResult(std::u16string text) {
    return Variant::FromText(std::move(text));
}

// Whether [methodName] is the ".SET" call of an indexed property.
bool IsSet(const std::u16string& methodName) {
    return methodName.size() > 4 && methodName.ends_with(u".SET");
}

// Frees the object [handle] refers to, when it is the script's to free. Objects that the host
// or a document keeps (a host's form, a document's root) are left to their owner.
void FreeObject(std::int32_t handle) {
    if (handle == 0) return;
    HostObject* object = ResolveHandle(handle);
    auto* general = dynamic_cast<TObject*>(object);
    if (general != nullptr && general->CanBeFreedByScript()) delete general;
}

// Moves [item] under [parent] at [index] (the end when negative), refusing moves that would
// make the tree a loop or take a document's root away.
void MoveXmlItem(TfsXMLItem& parent, int index, TfsXMLItem* item) {
    if (item == nullptr) return;
    if (!parent.CanTake(item)) {
        std::string message = kXmlItemCannotMove;
        message.replace(message.find("%s"), 2, TextToUtf8(item->Name()));
        Raise(kInvalidOperationClass, message);
    }
    if (index < 0) {
        parent.AddItem(item);
    } else {
        parent.InsertItem(index, item);
    }
}

}  // namespace

TFunctions::TFunctions(TfsScript* script) : TfsRTTIModule(script) {
    struct Constant {
        const char16_t* name;
        std::int32_t value;
    };
    static constexpr Constant kConstants[] = {
        {u"fmCreate", 0xFF00},    {u"fmOpenRead", 0},        {u"fmOpenWrite", 1},
        {u"fmOpenReadWrite", 2},  {u"fmShareExclusive", 16}, {u"fmShareDenyWrite", 32},
        {u"fmShareDenyNone", 64}, {u"soFromBeginning", 0},   {u"soFromCurrent", 1},
        {u"soFromEnd", 2},
    };
    for (const Constant& constant : kConstants) {
        script->AddConst(constant.name, u"Integer", Variant::FromInteger(constant.value));
    }
    script->AddEnum(u"TDuplicates", u"dupIgnore, dupAccept, dupError");
    script->AddEnum(u"TPrinterOrientation", u"poPortrait, poLandscape");

    RegisterComponentProperties();
    const TfsCallMethodNewEvent call = &TFunctions::CallClassMember;
    for (ClassEntry& entry : ClassTable()) {
        TfsClassVariable* binding = script->AddClass(entry.name, entry.ancestor);
        if (binding == nullptr) continue;
        binding->factory_ = std::move(entry.factory);
        for (const MemberEntry& member : entry.members) {
            const int tag = static_cast<int>(member.member);
            TfsMethodHelper* method = nullptr;
            switch (member.how) {
                case How::kMethod:
                    method = binding->AddMethod(member.text, call);
                    break;
                case How::kConstructor:
                    method = binding->AddConstructor(member.text, call);
                    break;
                case How::kIndexProperty:
                    method = binding->AddIndexProperty(member.text, member.parameters, member.type,
                                                       call, member.readOnly);
                    break;
                case How::kDefaultProperty:
                    method = binding->AddDefaultProperty(member.text, member.parameters,
                                                         member.type, call, member.readOnly);
                    break;
                case How::kProperty:
                case How::kReadOnlyProperty: {
                    TfsGetValueEvent get = [tag](std::int32_t instance, TfsClassVariable* classType,
                                                 const std::u16string& name) {
                        return GetClassProperty(instance, classType, name, tag);
                    };
                    TfsSetValueEvent set;
                    if (member.how == How::kProperty) {
                        set = [tag](std::int32_t instance, TfsClassVariable* classType,
                                    const std::u16string& name, const Variant& value) {
                            SetClassProperty(instance, classType, name, value, tag);
                        };
                    }
                    binding->AddProperty(member.text, member.type, std::move(get), std::move(set));
                    break;
                }
            }
            if (method != nullptr) method->tag_ = tag;
        }
    }
}

Variant TFunctions::CallClassMember(std::int32_t instance, TfsClassVariable* /*classType*/,
                                    const std::u16string& methodName, TfsMethodHelper& caller) {
    using enum Member;
    switch (static_cast<Member>(caller.tag_)) {
        // --- TObject, TPersistent -----------------------------------------------------------
        case kObjectCreate:
        case kXmlItemCreate:
        case kXmlDocumentCreate:
            // The instance the class binding made is already in its empty state.
            return Variant::FromInteger(instance);
        case kObjectFree:
            FreeObject(instance);
            return IntegerResult(0);
        case kObjectClassName:
            return TextResult(Utf8ToText(ObjectAs<HostObject>(instance).ClassName()));
        case kPersistentAssign: {
            TPersistent& target = ObjectAs<TPersistent>(instance);
            const std::int32_t handle = HandleArg(caller, 0);
            HostObject* source = ResolveHandle(handle);
            auto* persistent = dynamic_cast<TPersistent*>(source);
            if (source != nullptr && persistent == nullptr) {
                RaiseAssignError(source->ClassName(), target.ClassName());
            }
            target.Assign(persistent);
            return IntegerResult(0);
        }

        // --- TCollection ----------------------------------------------------------------------
        case kCollectionClear:
            ObjectAs<TCollection>(instance).Clear();
            return IntegerResult(0);
        case kCollectionItems:
            return ObjectToVariant(ObjectAs<TCollection>(instance).Items(IntegerArg(caller, 0)));

        // --- TList ----------------------------------------------------------------------------
        case kListAdd:
            return IntegerResult(ObjectAs<TList>(instance).Add(HandleArg(caller, 0)));
        case kListClear:
            ObjectAs<TList>(instance).Clear();
            return IntegerResult(0);
        case kListDelete:
            ObjectAs<TList>(instance).Delete(IntegerArg(caller, 0));
            return IntegerResult(0);
        case kListIndexOf:
            return IntegerResult(ObjectAs<TList>(instance).IndexOf(HandleArg(caller, 0)));
        case kListInsert:
            ObjectAs<TList>(instance).Insert(IntegerArg(caller, 0), HandleArg(caller, 1));
            return IntegerResult(0);
        case kListRemove:
            return IntegerResult(ObjectAs<TList>(instance).Remove(HandleArg(caller, 0)));
        case kListItems: {
            TList& list = ObjectAs<TList>(instance);
            if (IsSet(methodName)) {
                list.SetItems(IntegerArg(caller, 0), HandleArg(caller, caller.Count()));
                return IntegerResult(0);
            }
            return IntegerResult(list.Items(IntegerArg(caller, 0)));
        }

        // --- TStrings -------------------------------------------------------------------------
        case kStringsAdd:
            return IntegerResult(ObjectAs<TStrings>(instance).Add(TextArg(caller, 0)));
        case kStringsAddObject:
            return IntegerResult(
                ObjectAs<TStrings>(instance).AddObject(TextArg(caller, 0), HandleArg(caller, 1)));
        case kStringsClear:
            ObjectAs<TStrings>(instance).Clear();
            return IntegerResult(0);
        case kStringsDelete:
            ObjectAs<TStrings>(instance).Delete(IntegerArg(caller, 0));
            return IntegerResult(0);
        case kStringsIndexOf:
            return IntegerResult(ObjectAs<TStrings>(instance).IndexOf(TextArg(caller, 0)));
        case kStringsIndexOfName:
            return IntegerResult(ObjectAs<TStrings>(instance).IndexOfName(TextArg(caller, 0)));
        case kStringsIndexOfObject:
            return IntegerResult(ObjectAs<TStrings>(instance).IndexOfObject(HandleArg(caller, 0)));
        case kStringsInsert:
            ObjectAs<TStrings>(instance).Insert(IntegerArg(caller, 0), TextArg(caller, 1));
            return IntegerResult(0);
        case kStringsInsertObject:
            ObjectAs<TStrings>(instance).InsertObject(IntegerArg(caller, 0), TextArg(caller, 1),
                                                      HandleArg(caller, 2));
            return IntegerResult(0);
        case kStringsLoadFromFile:
            ObjectAs<TStrings>(instance).LoadFromFile(TextArg(caller, 0));
            return IntegerResult(0);
        case kStringsLoadFromStream:
            ObjectAs<TStrings>(instance).LoadFromStream(StreamArg(caller, 0));
            return IntegerResult(0);
        case kStringsSaveToFile:
            ObjectAs<TStrings>(instance).SaveToFile(TextArg(caller, 0));
            return IntegerResult(0);
        case kStringsMove:
            ObjectAs<TStrings>(instance).Move(IntegerArg(caller, 0), IntegerArg(caller, 1));
            return IntegerResult(0);
        case kStringsSaveToStream:
            ObjectAs<TStrings>(instance).SaveToStream(StreamArg(caller, 0));
            return IntegerResult(0);
        case kStringsNames:
            return TextResult(ObjectAs<TStrings>(instance).Names(IntegerArg(caller, 0)));
        case kStringsObjects: {
            TStrings& strings = ObjectAs<TStrings>(instance);
            if (IsSet(methodName)) {
                strings.PutObject(IntegerArg(caller, 0), HandleArg(caller, caller.Count()));
                return IntegerResult(0);
            }
            return IntegerResult(strings.GetObject(IntegerArg(caller, 0)));
        }
        case kStringsValues: {
            TStrings& strings = ObjectAs<TStrings>(instance);
            if (IsSet(methodName)) {
                strings.SetValues(TextArg(caller, 0), TextArg(caller, caller.Count()));
                return IntegerResult(0);
            }
            return TextResult(strings.Values(TextArg(caller, 0)));
        }
        case kStringsStrings: {
            TStrings& strings = ObjectAs<TStrings>(instance);
            if (IsSet(methodName)) {
                strings.Put(IntegerArg(caller, 0), TextArg(caller, caller.Count()));
                return IntegerResult(0);
            }
            return TextResult(strings.Get(IntegerArg(caller, 0)));
        }
        case kStringListFind: {
            int index = 0;
            const bool found = ObjectAs<TStringList>(instance).Find(TextArg(caller, 0), index);
            caller.SetParamValues(1, Variant::FromInteger(index));
            return Variant::FromBoolean(found);
        }
        case kStringListSort:
            ObjectAs<TStringList>(instance).Sort();
            return IntegerResult(0);

        // --- Streams --------------------------------------------------------------------------
        case kStreamRead: {
            std::string bytes = ObjectAs<TStream>(instance).Read(IntegerArg(caller, 1));
            const auto count = static_cast<std::int64_t>(bytes.size());
            caller.SetParamValues(0, Variant::FromNarrow(std::move(bytes)));
            return IntegerResult(count);
        }
        case kStreamWrite: {
            const std::string bytes = caller.ParamValues(0).ToNarrowBytes();
            return IntegerResult(ObjectAs<TStream>(instance).Write(bytes, IntegerArg(caller, 1)));
        }
        case kStreamSeek:
            return Variant::FromInt64(ObjectAs<TStream>(instance).Seek(
                caller.ParamValues(0).ToInt64(), IntegerArg(caller, 1)));
        case kStreamCopyFrom: {
            TStream& target = ObjectAs<TStream>(instance);
            TStream& source = ObjectAs<TStream>(HandleArg(caller, 0));
            return Variant::FromInt64(target.CopyFrom(source, caller.ParamValues(1).ToInt64()));
        }
        case kFileStreamCreate: {
            if (instance == 0) return IntegerResult(0);
            const auto mode = static_cast<std::uint16_t>(IntegerArg(caller, 1));
            ObjectAs<TFileStream>(instance).OpenFile(TextArg(caller, 0), mode);
            return Variant::FromInteger(instance);
        }
        case kMemoryStreamClear:
            ObjectAs<TMemoryStream>(instance).Clear();
            return IntegerResult(0);
        case kMemoryStreamLoadFromStream:
            ObjectAs<TMemoryStream>(instance).LoadFromStream(StreamArg(caller, 0));
            return IntegerResult(0);
        case kMemoryStreamLoadFromFile:
            ObjectAs<TMemoryStream>(instance).LoadFromFile(TextArg(caller, 0));
            return IntegerResult(0);
        case kMemoryStreamSaveToStream:
            ObjectAs<TMemoryStream>(instance).SaveToStream(StreamArg(caller, 0));
            return IntegerResult(0);
        case kMemoryStreamSaveToFile:
            ObjectAs<TMemoryStream>(instance).SaveToFile(TextArg(caller, 0));
            return IntegerResult(0);

        // --- TComponent -----------------------------------------------------------------------
        case kComponentCreate: {
            if (instance == 0) return IntegerResult(0);
            TComponent& component = ObjectAs<TComponent>(instance);
            component.SetOwner(ObjectArg<TComponent>(caller, 0));
            return Variant::FromInteger(instance);
        }

        // --- XML ------------------------------------------------------------------------------
        case kXmlItemAddItem:
            MoveXmlItem(ObjectAs<TfsXMLItem>(instance), -1, ObjectArg<TfsXMLItem>(caller, 0));
            return IntegerResult(0);
        case kXmlItemClear:
            ObjectAs<TfsXMLItem>(instance).Clear();
            return IntegerResult(0);
        case kXmlItemInsertItem: {
            const int index = IntegerArg(caller, 0);
            TfsXMLItem& parent = ObjectAs<TfsXMLItem>(instance);
            TfsXMLItem* item = ObjectArg<TfsXMLItem>(caller, 1);
            if (index < 0 && item != nullptr) RaiseListIndexError(index);
            MoveXmlItem(parent, index, item);
            return IntegerResult(0);
        }
        case kXmlItemAdd:
            return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).Add());
        case kXmlItemFind:
            return IntegerResult(ObjectAs<TfsXMLItem>(instance).Find(TextArg(caller, 0)));
        case kXmlItemFindItem:
            return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).FindItem(TextArg(caller, 0)));
        case kXmlItemRoot:
            return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).Root());
        case kXmlItemItems:
            return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).Items(IntegerArg(caller, 0)));
        case kXmlItemProp: {
            TfsXMLItem& item = ObjectAs<TfsXMLItem>(instance);
            if (IsSet(methodName)) {
                item.SetProp(TextArg(caller, 0), TextArg(caller, caller.Count()));
                return IntegerResult(0);
            }
            return TextResult(item.Prop(TextArg(caller, 0)));
        }
        case kXmlDocumentSaveToStream:
            ObjectAs<TfsXMLDocument>(instance).SaveToStream(StreamArg(caller, 0));
            return IntegerResult(0);
        case kXmlDocumentLoadFromStream:
            ObjectAs<TfsXMLDocument>(instance).LoadFromStream(StreamArg(caller, 0));
            return IntegerResult(0);
        case kXmlDocumentSaveToFile:
            ObjectAs<TfsXMLDocument>(instance).SaveToFile(TextArg(caller, 0));
            return IntegerResult(0);
        case kXmlDocumentLoadFromFile:
            ObjectAs<TfsXMLDocument>(instance).LoadFromFile(TextArg(caller, 0));
            return IntegerResult(0);
        default:
            return IntegerResult(0);
    }
}

Variant TFunctions::GetClassProperty(std::int32_t instance, TfsClassVariable* /*classType*/,
                                     const std::u16string& /*propName*/, int member) {
    using enum Member;
    switch (static_cast<Member>(member)) {
        case kCollectionCount:
            return IntegerResult(ObjectAs<TCollection>(instance).Count());
        case kListCount:
            return IntegerResult(ObjectAs<TList>(instance).Count());
        case kStringsCommaText:
            return TextResult(ObjectAs<TStrings>(instance).CommaText());
        case kStringsCount:
            return IntegerResult(ObjectAs<TStrings>(instance).Count());
        case kStringsText:
            return TextResult(ObjectAs<TStrings>(instance).Text());
        case kStringListDuplicates:
            return Variant::FromByte(
                static_cast<std::uint8_t>(ObjectAs<TStringList>(instance).Duplicates()));
        case kStringListSorted:
            return Variant::FromBoolean(ObjectAs<TStringList>(instance).Sorted());
        case kStreamPosition:
            return Variant::FromInt64(ObjectAs<TStream>(instance).Position());
        case kStreamSize:
            return Variant::FromInt64(ObjectAs<TStream>(instance).Size());
        case kComponentOwner:
            return ObjectToVariant(ObjectAs<TComponent>(instance).Owner());
        case kXmlItemData:
            return IntegerResult(ObjectAs<TfsXMLItem>(instance).Data());
        case kXmlItemCount:
            return IntegerResult(ObjectAs<TfsXMLItem>(instance).Count());
        case kXmlItemName:
            return TextResult(ObjectAs<TfsXMLItem>(instance).Name());
        case kXmlItemParent:
            return ObjectToVariant(ObjectAs<TfsXMLItem>(instance).Parent());
        case kXmlItemText:
            return TextResult(ObjectAs<TfsXMLItem>(instance).Text());
        case kXmlDocumentRoot:
            return ObjectToVariant(ObjectAs<TfsXMLDocument>(instance).Root());
        default:
            return IntegerResult(0);
    }
}

void TFunctions::SetClassProperty(std::int32_t instance, TfsClassVariable* /*classType*/,
                                  const std::u16string& /*propName*/, const Variant& value,
                                  int member) {
    using enum Member;
    switch (static_cast<Member>(member)) {
        case kStringsCommaText:
            ObjectAs<TStrings>(instance).SetCommaText(value.ToText());
            break;
        case kStringsText:
            ObjectAs<TStrings>(instance).SetText(value.ToText());
            break;
        case kStringListDuplicates: {
            const std::int32_t duplicates = value.ToInteger();
            if (duplicates < 0 || duplicates > 2) Raise(kRangeErrorClass, kRangeError);
            ObjectAs<TStringList>(instance).SetDuplicates(static_cast<TDuplicates>(duplicates));
            break;
        }
        case kStringListSorted:
            ObjectAs<TStringList>(instance).SetSorted(value.ToBoolean());
            break;
        case kStreamPosition:
            ObjectAs<TStream>(instance).SetPosition(value.ToInt64());
            break;
        case kXmlItemData:
            ObjectAs<TfsXMLItem>(instance).SetData(value.ToInteger());
            break;
        case kXmlItemName:
            ObjectAs<TfsXMLItem>(instance).SetName(value.ToText());
            break;
        case kXmlItemText:
            ObjectAs<TfsXMLItem>(instance).SetText(value.ToText());
            break;
        default:
            break;
    }
}

std::unique_ptr<TfsRTTIModule> MakeClassBindings(TfsScript* script) {
    return std::make_unique<TFunctions>(script);
}

}  // namespace kolvane
