// The variable family: storage and conversion of variables, parameters, script-function calls,
// the array/string/method/automation helpers, class bindings, and the type-compatibility rules.
#include "engine/variables.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/automation_error.h"
#include "engine/binding.h"
#include "engine/designator.h"
#include "engine/messages.h"
#include "engine/object_handles.h"
#include "engine/script.h"
#include "engine/script_call.h"
#include "engine/statements.h"
#include "engine/tokenizer.h"
#include "engine/variant_operations.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stop_request.h"

namespace kolvane {

// --- Item lists -----------------------------------------------------------------------------

TfsItemList::~TfsItemList() {
    // The qualified call runs this class's own Clear, which deletes whatever is still listed. An
    // item that must outlive the list has to be taken out with Remove first.
    TfsItemList::Clear();
}

// Places the item before position index, counted from 0; an index equal to the list's length
// appends. The index is not tested, so the caller keeps it between 0 and that length. From here on
// the list owns the item, since Clear deletes it.
void TfsItemList::Insert(int index, TfsItemList* item) {
    items_.insert(items_.begin() + index, item);
}

// Unlinks the first entry holding this pointer and does not delete it, so the caller must own it
// or pass it on. An item that is not listed is ignored.
void TfsItemList::Remove(TfsItemList* item) {
    for (auto it = items_.begin(); it != items_.end(); ++it) {
        if (*it == item) {
            items_.erase(it);
            return;
        }
    }
}

void TfsItemList::Clear() {
    // Items are taken out first so that a destructor reaching back finds a consistent list.
    std::vector<TfsItemList*> items;
    items.swap(items_);
    // An item whose destructor calls Remove on this list searches the emptied items_, so the
    // vector walked here does not change under the loop.
    for (TfsItemList* item : items) delete item;
}

// --- Names and types ------------------------------------------------------------------------

std::u16string UpperCaseName(std::u16string_view text) {
    std::u16string result(text);
    for (char16_t& c : result) c = UpperCaseUnit(c);
    return result;
}

// Only classes and enumerations are shown under their own type name; the other types have a fixed
// name, whatever typeName holds. A constructor reads as Variant.
std::u16string FullTypeName(TfsVarType typ, const std::u16string& typeName) {
    switch (typ) {
        case TfsVarType::fvtInt:
            return u"Integer";
        case TfsVarType::fvtBool:
            return u"Boolean";
        case TfsVarType::fvtFloat:
            return u"Extended";
        case TfsVarType::fvtChar:
            return u"Char";
        case TfsVarType::fvtString:
            return u"String";
        case TfsVarType::fvtClass:
            return typeName;
        case TfsVarType::fvtArray:
            return u"Array";
        case TfsVarType::fvtVariant:
            return u"Variant";
        case TfsVarType::fvtEnum:
            return typeName;
        case TfsVarType::fvtConstructor:
            return u"Variant";
    }
    // Reached only when typ holds a value outside the enumerators listed in the switch.
    return u"Variant";
}

TfsVarType TypeCodeFromName(std::u16string_view typeName, TfsScript* script) {
    // Class is the starting value: it stands when there is no script, or when FindTypeCode leaves
    // typ untouched. A type name that is not known otherwise is thus taken as a class name.
    TfsVarType typ = TfsVarType::fvtClass;
    if (script != nullptr) script->FindTypeCode(typeName, typ);
    return typ;
}

// Tells whether class name2 is name1 or descends from it, by stepping from the source to its
// ancestors. Without a script, or when either name has no class binding, the answer is false, even
// if both names are spelled alike.
bool ClassAccepts(std::u16string_view name1, std::u16string_view name2, TfsScript* script) {
    if (script == nullptr) return false;
    TfsClassVariable* target = script->FindClass(name1);
    TfsClassVariable* source = script->FindClass(name2);
    // Walk the source's ancestors; a depth bound guards against a binding cycle.
    for (int depth = 0; target != nullptr && source != nullptr && depth < 256; ++depth) {
        // The bindings are compared by address, so the spelling of the two names plays no part
        // once FindClass has resolved them.
        if (source == target) return true;
        if (source->ancestor_.empty()) return false;
        source = script->FindClass(source->ancestor_);
    }
    return false;
}

// The relation is one-way: the first argument receives, the second is given. A Variant source
// passes for every target but a constructor, and a constructor source passes only for a Variant
// target. The script is needed for class pairs alone.
bool TypeAccepts(const TfsTypeRec& target, const TfsTypeRec& source, TfsScript* script) {
    using enum TfsVarType;
    const TfsVarType s = source.Typ;
    switch (target.Typ) {
        case fvtInt:
            // A Float source passes here for an Integer target. AssignAccepts refuses that pair
            // before it asks this function, so a caller that must not narrow a number has to go
            // through AssignAccepts.
            return s == fvtInt || s == fvtFloat || s == fvtVariant || s == fvtEnum;
        case fvtBool:
            return s == fvtBool || s == fvtVariant;
        case fvtFloat:
            return s == fvtInt || s == fvtFloat || s == fvtVariant;
        case fvtChar:
        case fvtString:
            return s == fvtChar || s == fvtString || s == fvtVariant;
        case fvtClass:
            return s == fvtVariant ||
                   (s == fvtClass && ClassAccepts(target.TypeName, source.TypeName, script));
        case fvtArray:
            return s == fvtArray || s == fvtVariant;
        case fvtVariant:
            return true;
        case fvtEnum:
            // Two enumerations match by type name, ignoring case and without any lookup. A plain
            // Integer passes for any enumeration; its value is not checked against the
            // enumeration's members.
            return s == fvtInt || s == fvtVariant ||
                   (s == fvtEnum &&
                    UpperCaseName(target.TypeName) == UpperCaseName(source.TypeName));
        case fvtConstructor:
            return false;
    }
    return false;
}

bool AssignAccepts(const TfsCustomVariable& target, const TfsCustomVariable& source,
                   TfsScript* script) {
    // Assignment is stricter than TypeAccepts in this one pair: Integer into Float is allowed,
    // Float into Integer is not. The test must come first, because TypeAccepts would answer true.
    if (target.typ_ == TfsVarType::fvtInt && source.typ_ == TfsVarType::fvtFloat) return false;
    return TypeAccepts({target.typ_, target.typeName_}, {source.typ_, source.typeName_}, script);
}

void CheckAssignAccepts(const TfsCustomVariable& target, const TfsCustomVariable& source,
                        TfsScript* script) {
    if (!AssignAccepts(target, source, script)) {
        RaiseEngineError(
            IncompatibleTypesMessage(target.GetFullTypeName(), source.GetFullTypeName()));
    }
}

// Brings a value to the storage kind of the variable's type. Char, class, array, Variant,
// enumeration and constructor types have no case of their own and keep the value as it came. A
// value that already has the right kind is returned without going through a conversion.
Variant ConvertForType(TfsVarType typ, const Variant& value) {
    switch (typ) {
        case TfsVarType::fvtInt:
            if (value.Kind() == VarKind::Integer) return value;
            return Variant::FromInteger(value.ToInteger());
        case TfsVarType::fvtBool:
            if (value.IsBoolean()) return value;
            return Variant::FromBoolean(value.ToBoolean());
        case TfsVarType::fvtFloat:
            if (value.Kind() == VarKind::Double) return value;
            return Variant::FromDouble(value.ToDouble());
        case TfsVarType::fvtString:
            // A narrow String keeps its bytes and code page; other values are encoded in the
            // ANSI code page.
            if (value.IsNarrow()) return value;
            return Variant::FromNarrow(value.ToNarrowBytes());
        default:
            return value;
    }
}

// --- TfsCustomVariable ----------------------------------------------------------------------

TfsCustomVariable::TfsCustomVariable(std::u16string_view name, TfsVarType typ,
                                     std::u16string_view typeName)
    : name_(name), typ_(typ), typeName_(typeName), uppercaseName_(UpperCaseName(name)) {}

Variant TfsCustomVariable::GetValue() {
    return value_;
}

// Writing to a read-only variable is ignored silently; nothing is raised, so a caller that must
// report it has to test isReadOnly_ itself.
void TfsCustomVariable::SetValue(const Variant& value) {
    if (!isReadOnly_) value_ = value;
}

// The sum is taken from GetValue and stored through SetValue, not made on value_ directly, so the
// read-only test applies here too.
void TfsCustomVariable::AddValue(const Variant& value) {
    SetValue(VarAdd(GetValue(), value));
}

std::u16string TfsCustomVariable::GetFullTypeName() const {
    return FullTypeName(typ_, typeName_);
}

// Counts the parameters not marked optional, wherever they stand in the list; the result lies
// between 0 and Count().
int TfsCustomVariable::GetNumberOfRequiredParams() const {
    int count = 0;
    for (int i = 0; i < Count(); ++i) {
        if (!Params(i)->isOptional_) ++count;
    }
    return count;
}

// --- TfsVariable, TfsTypeVariable, TfsStringVariable, TfsParamItem --------------------------

TfsVariable::TfsVariable(std::u16string_view name, TfsVarType typ, std::u16string_view typeName)
    : TfsCustomVariable(name, typ, typeName) {
    variableKind_ = TfsVariableKind::Variable;
}

// The hook sees the stored value and may replace it for this read only; value_ is not changed. A
// Null answer means "use the stored value", so a hook cannot make the variable read as Null.
Variant TfsVariable::GetValue() {
    if (onGetVarValue_) {
        Variant hooked = onGetVarValue_(name_, typ_, value_);
        if (!hooked.IsNull()) return hooked;
    }
    return value_;
}

void TfsVariable::SetValue(const Variant& value) {
    if (isReadOnly_) return;
    if (typ_ == TfsVarType::fvtVariant) {
        // Fast path: a Variant variable takes any value as it is.
        value_ = value;
        return;
    }
    // Converting on the way in keeps value_ in the kind of the declared type: a Float variable
    // given the Integer 3 holds the Double 3. A conversion that raises leaves the old value in
    // place.
    value_ = ConvertForType(typ_, value);
}

// The in-place path needs both conditions. A typed variable must have its sum converted again by
// SetValue, and with a hook the sum has to start from the hooked value, not from value_.
void TfsVariable::AddValue(const Variant& value) {
    if (isReadOnly_) return;
    if (typ_ == TfsVarType::fvtVariant && !onGetVarValue_) {
        // Fast path: a string that nothing else shares grows in place.
        VarAddInPlace(value_, value);
        return;
    }
    SetValue(VarAdd(GetValue(), value));
}

TfsTypeVariable::TfsTypeVariable(std::u16string_view name, TfsVarType typ,
                                 std::u16string_view typeName)
    : TfsCustomVariable(name, typ, typeName) {
    variableKind_ = TfsVariableKind::TypeVariable;
}

TfsStringVariable::TfsStringVariable(std::u16string_view name, TfsVarType typ,
                                     std::u16string_view typeName)
    : TfsVariable(name, typ, typeName) {
    // The base constructor has already set the kind to Variable, so this line must follow it. The
    // kind decides static casts and special cases elsewhere, so a derived type has to set its own.
    variableKind_ = TfsVariableKind::StringVariable;
    // The variable starts as an empty Unicode string, so AddValue has a text to append to before
    // the first assignment.
    value_ = Variant::FromText(u"");
}

Variant TfsStringVariable::GetValue() {
    if (onGetVarValue_) {
        Variant hooked = onGetVarValue_(name_, typ_, value_);
        if (!hooked.IsNull()) return hooked;
    }
    return value_;
}

// Whatever comes in is stored as a Unicode string: one is kept as it is, any other value is turned
// into text. AddValue relies on this when it appends to value_ without looking at its kind.
void TfsStringVariable::SetValue(const Variant& value) {
    if (isReadOnly_) return;
    if (value.IsUnicodeString()) {
        value_ = value;
    } else {
        value_ = Variant::FromText(value.ToText());
    }
}

// A string is appended directly, since the result is text again and needs no conversion. Other
// values go through VarAdd, and SetValue then turns the sum back into text.
void TfsStringVariable::AddValue(const Variant& value) {
    if (isReadOnly_) return;
    if (value.IsString()) {
        // Fast path: the stored text grows in place when nothing else shares it.
        if (value.IsUnicodeString()) {
            value_.AppendText(value.Text());
        } else {
            value_.AppendText(value.ToText());
        }
        return;
    }
    SetValue(VarAdd(value_, value));
}

TfsParamItem::TfsParamItem(std::u16string_view name, TfsVarType typ, std::u16string_view typeName,
                           bool isOptional, bool isVarParam)
    : TfsCustomVariable(name, typ, typeName), isOptional_(isOptional), isVarParam_(isVarParam) {
    variableKind_ = TfsVariableKind::Param;
}

// --- TfsProcVariable ------------------------------------------------------------------------

namespace {

// The lowest address of the process's main-thread stack: its top less the stack size limit
// (8 MiB when unlimited, which only makes the guard stricter); zero when unknown. The top is the
// end of the page holding the program's file name, which the kernel puts last on the stack.
// Asking pthread_getattr_np instead would read and parse /proc/self/maps, a hundred thousand
// instructions at every start of a program that runs scripts on its main thread.
std::uintptr_t MainThreadStackEnd(std::size_t& size) {
    // The pointer comes from the auxiliary vector the kernel hands to the process; getauxval gives
    // 0 when the entry is missing, which is tested below as a null name.
    const auto* fileName = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    rlimit limit{};
    if (fileName == nullptr || ::getrlimit(RLIMIT_STACK, &limit) != 0) return 0;
    constexpr std::size_t kAssumedSize = 8 * 1024 * 1024;
    size = limit.rlim_cur == RLIM_INFINITY ? kAssumedSize
                                           : static_cast<std::size_t>(limit.rlim_cur);
    const std::uintptr_t pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t nameEnd =
        reinterpret_cast<std::uintptr_t>(fileName) + std::strlen(fileName) + 1;
    // Rounds up to a page boundary and works because the page size is a power of two. With pages
    // of 0x1000, a name ending at 0x5ff8 gives 0x6ff7 before masking and 0x6000 after; one ending
    // exactly at 0x6000 stays there.
    const std::uintptr_t top = (nameEnd + pageSize - 1) & ~(pageSize - 1);
    // The numbers are unsigned, so subtracting a limit larger than the address would wrap to a
    // huge value. Zero is returned instead, and the caller then asks the thread library.
    return top > size ? top - size : 0;
}

}  // namespace

// The stack's end plus a margin that the deepest statement and expression nesting of one call
// fits in.
std::uintptr_t script_call::ComputeStackLimit() {
    std::uintptr_t end = 0;
    std::size_t size = 0;
    // On Linux the process id equals the thread id only in the main thread. The shortcut describes
    // that thread's stack alone, so other threads must not take it.
    if (::getpid() == ::gettid()) end = MainThreadStackEnd(size);
    // Taken by every thread but the main one, and by the main one when its shortcut found nothing.
    // Failures return 0, the same mark for "unknown" that MainThreadStackEnd uses.
    if (end == 0) {
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
        void* address = nullptr;
        const int status = pthread_attr_getstack(&attributes, &address, &size);
        // The attributes are destroyed before the status is looked at, so they are released on the
        // failing path as well.
        pthread_attr_destroy(&attributes);
        if (status != 0) return 0;
        // pthread_attr_getstack reports the lowest address of the stack, so both ways of finding
        // the end agree on what it means.
        end = reinterpret_cast<std::uintptr_t>(address);
    }
    if (end == 0) return 0;
    // The margin is a quarter of the stack, but no more than 512 KiB. An 8 MiB stack has a quarter
    // of 2 MiB and gets 512 KiB; a 1 MiB stack gets 256 KiB. The stack grows downwards, so the
    // limit lies above the end by this much.
    const std::size_t margin = std::min<std::size_t>(size / 4, 512 * 1024);
    return end + margin;
}

// Each procedure has a local script of its own, created here and deleted in the destructor. Late
// binding and syntax are taken from the parent once, at construction; without a parent, late
// binding is off and the syntax is PascalScript.
TfsProcVariable::TfsProcVariable(std::u16string_view name, TfsVarType typ,
                                 std::u16string_view typeName, TfsScript* parent, bool isFunc)
    : TfsCustomVariable(name, typ, typeName), isFunc_(isFunc), prog_(new TfsScript()) {
    variableKind_ = TfsVariableKind::Proc;
    isReadOnly_ = true;
    prog_->SetParent(parent);
    prog_->useClassLateBinding_ = parent != nullptr && parent->useClassLateBinding_;
    prog_->syntaxType_ = parent != nullptr ? parent->syntaxType_ : u"PascalScript";
}

// The parameters stand in two lists, and each list deletes what it holds. Unless they are taken
// out of prog_ first, deleting it would destroy them and the base destructor would then destroy
// them again.
TfsProcVariable::~TfsProcVariable() {
    // The parameters are owned here and only listed in the local script.
    for (int i = 0; i < Count(); ++i) prog_->Remove(items_[i]);
    delete prog_;
}

// Reading a procedure's value is what runs it, so each read is a new call.
// TfsCustomEvent::CallHandler uses this to start its handler.
Variant TfsProcVariable::GetValue() {
    return Invoke();
}

// Climbs from the local script through its parents to the first one marked as a main program and
// remembers it in mainProgram_. When there is none, a null is remembered and the procedure's own
// script is returned as the root.
TfsScript* TfsProcVariable::FindCallRoot() {
    // Until a main program is found (a call before any run) the walk is made again.
    TfsScript* main = prog_;
    while (main != nullptr && !main->mainProg_) main = main->Parent();
    mainProgram_ = main;
    return main != nullptr ? main : prog_;
}

// Gathers the local script's variables, string variables and parameters into one flat array.
// Nested procedures and other kinds of items are left out, because only these three are treated as
// a call's local values.
void TfsProcVariable::CollectLocals() {
    std::vector<TfsCustomVariable*> found;
    for (int i = 0; i < prog_->Count(); ++i) {
        TfsItemList* item = prog_->Items(i);
        auto* variable = dynamic_cast<TfsCustomVariable*>(item);
        // The script's list may hold items that are not variables; the cast gives a null pointer
        // for those.
        if (variable == nullptr) continue;
        const TfsVariableKind kind = variable->Kind();
        if (kind == TfsVariableKind::Variable || kind == TfsVariableKind::StringVariable ||
            kind == TfsVariableKind::Param) {
            found.push_back(variable);
        }
    }
    locals_ = std::make_unique<TfsCustomVariable*[]>(found.size());
    std::copy(found.begin(), found.end(), locals_.get());
    localsCount_ = found.size();
    // Records the number of all items in the script, not of the locals found, because Locals
    // compares it with Count() to notice that something was added or removed.
    localsSeenCount_ = prog_->Count();
}

// Gives the locals, collecting them again only when the script's item count has changed. The span
// points into locals_, so it must not be kept across a call that may collect anew.
std::span<TfsCustomVariable* const> TfsProcVariable::Locals() {
    if (localsSeenCount_ != prog_->Count()) CollectLocals();
    return {locals_.get(), localsCount_};
}

// Swaps the current locals with a saved frame, 0 being the newest. With 3 locals and 9 slots in
// use there are 3 frames: fromTop 0 starts at slot 6, fromTop 2 at slot 0, and 3 returns false. As
// it is a swap, a second call with the same number puts everything back.
bool TfsProcVariable::ExchangeSavedLocals(std::size_t fromTop) {
    // Also keeps the division below from dividing by zero for a procedure without locals.
    if (saveArea_ == nullptr || localsCount_ == 0) return false;
    const std::size_t frames = static_cast<std::size_t>(saveNext_ - saveArea_.get()) / localsCount_;
    if (fromTop >= frames) return false;
    Variant* slot = saveNext_ - (fromTop + 1) * localsCount_;
    for (std::size_t i = 0; i < localsCount_; ++i) locals_[i]->value_.Swap(slot[i]);
    return true;
}

// Makes room for at least count more values, at least doubling the area so that deep recursion
// does not reallocate at every level. With 14 of 16 slots used and 5 wanted, the choice is between
// 19 and 32, so 32 are made; the first growth gives at least 16.
void TfsProcVariable::GrowSaveArea(std::size_t count) {
    const std::size_t used = saveArea_ != nullptr ? saveNext_ - saveArea_.get() : 0;
    const std::size_t capacity = saveArea_ != nullptr ? saveEnd_ - saveArea_.get() : 0;
    const std::size_t wanted = std::max(used + count, std::max<std::size_t>(capacity * 2, 16));
    // The new area is made before the old one is touched, so a failed allocation leaves the saved
    // frames as they were.
    auto grown = std::make_unique<Variant[]>(wanted);
    for (std::size_t i = 0; i < used; ++i) grown[i] = std::move(saveArea_[i]);
    saveArea_ = std::move(grown);
    // Assigning saveArea_ freed the old array, so both pointers are set again from the new one.
    // Any other pointer into the save area is invalid after this call.
    saveNext_ = saveArea_.get() + used;
    saveEnd_ = saveArea_.get() + wanted;
}

// Sorts the function's result variable into a shape and keeps the answer in resultShape_. Plain
// needs a writable Variant of kind Variable, the case in which TfsVariable::SetValue stores a
// value unconverted. A string variable does not qualify, since its SetValue turns values into
// text.
TfsProcVariable::ResultShape TfsProcVariable::FindResultShape() {
    TfsCustomVariable* const result = isFunc_ ? refItem_ : nullptr;
    if (result == nullptr) {
        resultShape_ = ResultShape::None;
    } else if (result->typ_ == TfsVarType::fvtVariant && !result->isReadOnly_ &&
               result->Kind() == TfsVariableKind::Variable) {
        resultShape_ = ResultShape::Plain;
    } else {
        resultShape_ = ResultShape::General;
    }
    return resultShape_;
}

// --- Helpers --------------------------------------------------------------------------------

TfsArrayHelper::TfsArrayHelper(std::u16string_view name, int dimensions, TfsVarType typ,
                               std::u16string_view typeName, int optional)
    : TfsCustomHelper(name, typ, typeName) {
    variableKind_ = TfsVariableKind::ArrayHelper;
    // The optional indexes are the last ones: with 3 dimensions and 2 optional, parameter 0 is
    // required and parameters 1 and 2 are optional.
    for (int i = 0; i < dimensions; ++i) {
        Add(new TfsParamItem(u"", TfsVarType::fvtInt, u"Integer", i >= dimensions - optional,
                             false));
    }
}

// How many indexes are read follows from the array's own dimensions, not from the number the
// script wrote: a two-dimensional array under a helper with three parameters uses the first two.
// False when the value is no array, or has more dimensions than the helper has parameters.
bool TfsArrayHelper::Indexes(const Variant& array, std::int32_t (&indexes)[3], int& count) {
    if (!array.IsArray()) return false;
    count = array.ArrayDimCount();
    // The upper bound of 3 is the size of the callers' index buffers; a larger count would write
    // past them.
    if (count < 1 || count > 3 || count > Count()) return false;
    for (int i = 0; i < count; ++i) indexes[i] = Params(i)->value_.ToInteger();
    return true;
}

// Reading without a variable behind the helper, or from a value that is not a fitting array, gives
// Null and does not raise. SetValue ignores a write in the same cases.
Variant TfsArrayHelper::GetValue() {
    if (parentRef_ == nullptr) return Variant::Null();
    std::int32_t indexes[3];
    int count = 0;
    if (!Indexes(parentRef_->value_, indexes, count)) return Variant::Null();
    return parentRef_->value_.ArrayGet({indexes, static_cast<std::size_t>(count)});
}

void TfsArrayHelper::SetValue(const Variant& value) {
    if (parentRef_ == nullptr) return;
    std::int32_t indexes[3];
    int count = 0;
    if (!Indexes(parentRef_->value_, indexes, count)) return;
    // In place: the variable's own array is written (copied first only when shared).
    parentRef_->value_.ArrayPut({indexes, static_cast<std::size_t>(count)}, value);
}

// Script strings are indexed from 1, so the valid range is 1 to the length, and an empty text
// rejects every index. Testing for values below 1 first keeps a negative index out of the unsigned
// comparison.
void CheckStringIndex(const std::u16string& text, std::int32_t index) {
    if (index < 1 || static_cast<std::size_t>(index) > text.size()) {
        char message[128];
        std::snprintf(message, sizeof message, kStringIndexOutOfRange, index,
                      static_cast<int>(text.size()));
        throw Error(kStringIndexErrorClass, message);
    }
}

char16_t StringCharAt(const std::u16string& text, std::int32_t index) {
    CheckStringIndex(text, index);
    return text[index - 1];
}

TfsStringHelper::TfsStringHelper(std::u16string_view name)
    : TfsCustomHelper(name, TfsVarType::fvtChar, u"Char") {
    variableKind_ = TfsVariableKind::StringHelper;
    // The single index parameter is required; GetValue and SetValue read Params(0) without testing
    // that it exists.
    Add(new TfsParamItem(u"", TfsVarType::fvtInt, u"Integer", false, false));
}

Variant TfsStringHelper::GetValue() {
    const std::int32_t index = Params(0)->value_.ToInteger();
    if (parentValue_.IsUnicodeString()) {
        // Fast path: no copy of the text for reading one character.
        return Variant::FromText(std::u16string(1, StringCharAt(parentValue_.Text(), index)));
    }
    return Variant::FromText(std::u16string(1, StringCharAt(parentValue_.ToText(), index)));
}

// Replaces one character by rebuilding the whole text and assigning it to the variable. With
// "abc", index 2 and the value "xy", only the "x" is used and the result is "axc". The index is
// checked before the value is looked at, so a bad index raises even when the value is empty.
void TfsStringHelper::SetValue(const Variant& value) {
    std::u16string text = parentValue_.ToText();
    const std::int32_t index = Params(0)->value_.ToInteger();
    CheckStringIndex(text, index);
    const std::u16string written = value.ToText();
    if (written.empty()) return;
    text[index - 1] = written[0];
    // The text goes through the variable's own SetValue and not straight into value_, so that its
    // read-only test and its conversion still apply.
    if (parentRef_ != nullptr) parentRef_->SetValue(Variant::FromText(std::move(text)));
}

// --- TfsMethodHelper ------------------------------------------------------------------------

TfsMethodHelper::TfsMethodHelper(std::u16string_view name, TfsVarType typ,
                                 std::u16string_view typeName)
    : TfsCustomHelper(name, typ, typeName) {
    variableKind_ = TfsVariableKind::MethodHelper;
}

// The index just past the parameters stands for the value being assigned: for a property with two
// indexes, 0 and 1 are the indexes and 2 is the assigned value.
Variant TfsMethodHelper::ParamValues(int index) const {
    if (index == Count()) return setValue_;
    // A host asking past its declaration gets Null instead of reading outside the list.
    if (index < 0 || index > Count()) return Variant::Null();
    return Params(index)->value_;
}

// Serves the indexes outside the parameter list and returns a reference, which is why Null is a
// static object: a local one would be gone when the caller reads it.
const Variant& TfsMethodHelper::ArgumentValueBeyond(int index) const {
    static const Variant null = Variant::Null();
    return index == Count() ? setValue_ : null;
}

// Lets a call-back write results into the parameters. An index outside them is ignored, and that
// includes the one standing for the assigned value.
void TfsMethodHelper::SetParamValues(int index, const Variant& value) {
    if (index >= 0 && index < Count()) Params(index)->value_ = value;
}

std::int32_t TfsMethodHelper::Instance() const {
    return InstanceHandleOf(parentValue_);
}

// Uses the first binding present, in this order: the direct functions method_ and indexWrite_,
// then onCall_ with its arguments in an array, then onCallNew_, which receives this helper and
// reads the arguments from it. With none of them the result is the Integer 0.
Variant TfsMethodHelper::Call(const std::u16string& methodName, bool isSet,
                              const Variant& assigned) {
    const std::int32_t instance = Instance();
    if (method_ != nullptr) {
        if (!isSet) return method_(hostContext_, instance, *this);
        setValue_ = assigned;
        // The guard clears the assigned value on every way out, including a call-back that raises,
        // so a later call cannot see it and whatever it refers to is not held longer than needed.
        struct Reset {
            Variant& value;
            ~Reset() { value = Variant::Null(); }
        } reset{setValue_};
        if (indexWrite_ != nullptr) indexWrite_(hostContext_, instance, *this);
        return Variant::Null();
    }
    if (onCall_) {
        const int count = Count();
        Variant array;
        if (isSet) {
            std::vector<Variant> values;
            for (int i = 0; i < count; ++i) values.push_back(Params(i)->value_);
            // The assigned value follows the parameters, so writing v at indexes 1 and 2 hands
            // over an array of 1, 2 and v.
            values.push_back(assigned);
            array = Variant::MakeArray(std::span<const Variant>(values));
            onCall_(instance, classRef_, methodName, array);
            return Variant::Null();
        }
        if (count > 0) {
            // The argument array is made on the first call that has parameters and then reused.
            // Its slots are overwritten before each call, so nothing from an earlier call reaches
            // the call-back.
            if (!varArray_.IsArray()) {
                std::vector<Variant> values(count);
                varArray_ = Variant::MakeArray(std::span<const Variant>(values));
            }
            for (int i = 0; i < count; ++i) varArray_.ArrayAt(i) = Params(i)->value_;
        }
        Variant result = onCall_(instance, classRef_, methodName, varArray_);
        // Only parameters declared as variable ones take back what the call-back left in the
        // array. The array test is there because the call-back gets varArray_ itself and may have
        // put something else in it.
        for (int i = 0; i < count && varArray_.IsArray(); ++i) {
            if (Params(i)->isVarParam_) Params(i)->value_ = varArray_.ArrayGet(i);
        }
        return result;
    }
    if (onCallNew_) {
        if (isSet) {
            setValue_ = assigned;
            struct Reset {
                Variant& value;
                ~Reset() { value = Variant::Null(); }
            } reset{setValue_};
            return onCallNew_(instance, classRef_, methodName, *this);
        }
        return onCallNew_(instance, classRef_, methodName, *this);
    }
    return Variant::FromInteger(0);
}

// Chooses among three uses: an indexed property is read under its name with ".GET" added, as in
// CELLS.GET; a constructor applied to a class with no instance makes the object first; anything
// else is a plain call. The call-backs get the name in upper case.
Variant TfsMethodHelper::GetValue() {
    if (indexMethod_) {
        // The ".GET" name is made once, not on every call.
        if (getName_.empty()) getName_ = uppercaseName_ + u".GET";
        return Call(getName_, false, Variant());
    }
    // A nonzero instance means the constructor was applied to an existing object; it then runs on
    // that object like any method, and none is made.
    if (typ_ == TfsVarType::fvtConstructor && parentRef_ != nullptr &&
        parentRef_->Kind() == TfsVariableKind::ClassVariable && Instance() == 0) {
        auto* binding = static_cast<TfsClassVariable*>(parentRef_);
        if (binding->factory_) {
            // The class the script named makes the instance; the constructor completes it.
            // Until the call-back returns, the instance is held here, so a constructor that
            // raises leaves nothing behind.
            std::unique_ptr<HostObject> instance = binding->factory_();
            // Call takes its instance from parentValue_, so the new object's handle has to be
            // there before the constructor runs.
            parentValue_ = Variant::FromInteger(instance->Handle());
            Variant result = Call(uppercaseName_, false, Variant());
            // From here the run answers for it: what the script leaves alive is freed when
            // the run ends.
            if (prog_ != nullptr) prog_->RunRoot()->Created().Record(*instance);
            // Ownership is given up only after the run has recorded the object. If recording
            // raised, the local pointer would still delete it.
            instance.release();
            return result;
        }
    }
    return Call(uppercaseName_, false, Variant());
}

// Only indexed properties can be assigned to; for other methods the value is dropped without an
// error. The call-back is told apart from a read by the ".SET" ending.
void TfsMethodHelper::SetValue(const Variant& value) {
    if (!indexMethod_) return;
    if (setName_.empty()) setName_ = uppercaseName_ + u".SET";
    Call(setName_, true, value);
}

// --- TfsOLEHelper ---------------------------------------------------------------------------

namespace {
// At most this many arguments reach an automation member.
constexpr int kMaxAutomationArguments = 64;

// The system's text for an automation failure code.
const char* AutomationCodeText(std::uint32_t code) {
    switch (code) {
        case kDispatchUnknownName:
            return kOleTextUnknownName;
        case kDispatchException:
            return kOleTextException;
        case kDispatchBadParamCount:
            return kOleTextBadParamCount;
        case kDispatchTypeMismatch:
            return kOleTextTypeMismatch;
        case kDispatchMemberNotFound:
            return kOleTextMemberNotFound;
        default:
            return kOleTextUnspecified;
    }
}

// The "OLE error" text of [error] raised by the member [name].
std::string AutomationErrorText(const AutomationError& error, const std::u16string& name) {
    char code[16];
    // Eight hexadecimal digits, padded with zeros, so a code of 0x1F is shown as 0000001F.
    std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(error.Code()));
    std::string text =
        FormatMessage(kOleError, {code, TextToUtf8(name), AutomationCodeText(error.Code())});
    // Source, description and help file are each added only when they are filled in, so a sparse
    // error does not leave empty labels in the text.
    if (!error.Source().empty()) text += FormatMessage(kOleErrorSource, {error.Source()});
    if (!error.Description().empty()) {
        text += FormatMessage(kOleErrorDescription, {error.Description()});
    }
    if (!error.HelpFile().empty()) text += FormatMessage(kOleErrorHelpFile, {error.HelpFile()});
    return text;
}

// Calls [name] on the automation object held by [instance]; failures become "OLE error" texts.
// A stop passes unchanged, so that a stopped run ends as a stop does.
Variant InvokeAutomation(const Variant& instance, const std::u16string& name, DispatchCall call,
                         std::span<Variant> args) {
    // Tested outside the try block, so a value that is no automation object raises the
    // invalid-operation error as such and is not reworded as an OLE error.
    if (!instance.IsDispatch()) RaiseVariantInvalidOp();
    // The handlers are tried from top to bottom, so the general one for Error must stay last.
    // Placed earlier, it would also catch any of the others that derives from Error.
    try {
        return instance.Dispatch()->Invoke(name, call, args);
    } catch (const RunStopped&) {
        throw;
    } catch (const AutomationError& error) {
        throw Error(kOleErrorClass, AutomationErrorText(error, name));
    } catch (const Error& error) {
        // The member raised a plain error: "exception occurred", its text the description.
        throw Error(kOleErrorClass,
                    AutomationErrorText(AutomationError(kDispatchException, "", error.Message()),
                                        name));
    }
}
}  // namespace

TfsOLEHelper::TfsOLEHelper(std::u16string_view name)
    : TfsCustomHelper(name, TfsVarType::fvtVariant, u"") {
    variableKind_ = TfsVariableKind::OLEHelper;
}

Variant TfsOLEHelper::GetValue() {
    // The arguments are copied into a fixed array on the stack, so the count has to be checked
    // before the copying starts.
    if (Count() > kMaxAutomationArguments) {
        RaiseEngineError(FormatMessage1(kTooManyAutomationArguments, name_));
    }
    Variant args[kMaxAutomationArguments];
    for (int i = 0; i < Count(); ++i) args[i] = Params(i)->value_;
    // A value that is used and takes no arguments may be a property; anything else is a call.
    const DispatchCall call =
        needResult_ && Count() == 0 ? DispatchCall::PropertyGet : DispatchCall::Method;
    Variant result = InvokeAutomation(parentValue_, name_, call,
                                      std::span<Variant>(args, static_cast<std::size_t>(Count())));
    // The member works on the copies, so what it changed in them is carried back to the parameters
    // here. If the call raises, this line is not reached and the parameters keep their values.
    for (int i = 0; i < Count(); ++i) Params(i)->value_ = args[i];
    return result;
}

void TfsOLEHelper::SetValue(const Variant& value) {
    // The assigned value takes a slot as well, which leaves room for at most 63 index arguments.
    if (Count() + 1 > kMaxAutomationArguments) {
        RaiseEngineError(FormatMessage1(kTooManyAutomationArguments, name_));
    }
    Variant args[kMaxAutomationArguments];
    for (int i = 0; i < Count(); ++i) args[i] = Params(i)->value_;
    // The value comes after the indexes, the same order TfsMethodHelper::Call uses for its array.
    args[Count()] = value;
    InvokeAutomation(parentValue_, name_, DispatchCall::PropertyPut,
                     std::span<Variant>(args, static_cast<std::size_t>(Count() + 1)));
}

// --- Events ---------------------------------------------------------------------------------

void TfsCustomEvent::CallHandler(std::span<const Variant> args) {
    // Arguments are matched to parameters by position until either list ends. Surplus arguments
    // are ignored, and parameters without an argument keep the value they had.
    for (int i = 0; i < handler_->Count() && i < static_cast<int>(args.size()); ++i) {
        handler_->Params(i)->SetValue(args[i]);
    }
    // Reading the procedure's value runs it; the result is not used.
    handler_->GetValue();
}

TfsEventHelper::TfsEventHelper(std::u16string_view name, TfsEventClass event,
                               TfsSetEventEvent onSetEvent)
    : TfsCustomHelper(name, TfsVarType::fvtString, u"String"),
      event_(std::move(event)),
      onSetEvent_(std::move(onSetEvent)) {
    variableKind_ = TfsVariableKind::EventHelper;
}

// Connects a script procedure, given by name, to an event of the host object. The name is looked
// up, event_ builds the connection for that procedure, and onSetEvent_ passes the connection's
// method to the host.
void TfsEventHelper::SetValue(const Variant& value) {
    const std::int32_t instance =
        parentValue_.IsInteger() ? static_cast<std::int32_t>(parentValue_.IntegerValue()) : 0;
    const std::u16string procedureName = value.ValueToText();
    // The text "0" means no handler: the host gets an empty one, and no procedure is looked up.
    if (procedureName == u"0") {
        if (onSetEvent_) onSetEvent_(instance, name_, TfsEventHandler());
        return;
    }
    TfsCustomVariable* found = prog_ != nullptr ? prog_->Find(procedureName) : nullptr;
    // The kind must be Proc for the static cast below to be valid. A name that is not found, or an
    // event with no way to build a connection, is reported by the same error.
    if (found == nullptr || found->Kind() != TfsVariableKind::Proc || !event_) {
        RaiseEngineError(kEventHandlerProcedure);
    }
    std::unique_ptr<TfsCustomEvent> connection =
        event_(instance, static_cast<TfsProcVariable*>(found));
    // The plain pointer is taken before release hands the object to the script, because the method
    // is still needed from it afterwards.
    TfsCustomEvent* kept = connection.get();
    // The connection lives as long as the script's items.
    prog_->Add(u"", connection.release());
    if (onSetEvent_) onSetEvent_(instance, name_, kept->GetMethod());
}

// --- TfsClassVariable -----------------------------------------------------------------------

TfsClassVariable::TfsClassVariable(std::u16string_view className, std::u16string_view ancestor,
                                   TfsScript* program)
    : TfsCustomVariable(className, TfsVarType::fvtClass, className),
      ancestor_(ancestor),
      program_(program) {
    variableKind_ = TfsVariableKind::ClassVariable;
    // The optional parameter makes a cast possible: the value written in brackets after the class
    // name arrives here, and GetValue returns it.
    Add(new TfsParamItem(u"", TfsVarType::fvtVariant, u"Variant", true, false));
}

// Looks through this class first and then its ancestors, so a member hides one of the same name
// further up. Case is ignored, and the depth bound ends the search if the ancestors form a cycle.
TfsCustomHelper* TfsClassVariable::Find(std::u16string_view name) const {
    const std::u16string key = UpperCaseName(name);
    const TfsClassVariable* binding = this;
    for (int depth = 0; binding != nullptr && depth < 256; ++depth) {
        for (int i = 0; i < binding->members_.Count(); ++i) {
            // The cast is unchecked, so nothing but helpers may be put in members_; AddMember
            // enforces this through its parameter type.
            auto* member = static_cast<TfsCustomHelper*>(binding->members_.Items(i));
            if (member->uppercaseName_ == key) return member;
        }
        if (binding->ancestor_.empty() || binding->program_ == nullptr) break;
        binding = binding->program_->FindClass(binding->ancestor_);
    }
    return nullptr;
}

void TfsClassVariable::AddMember(TfsCustomHelper* member) {
    members_.Add(member);
}

// Builds a helper from a declaration in script syntax and lists it as a member. The pointer
// returned is for further settings only; the caller must not delete it.
TfsMethodHelper* TfsClassVariable::AddMethod(std::u16string_view syntax,
                                             TfsCallMethodNewEvent callEvent) {
    auto* helper = ParseMethodDeclaration(syntax, program_).release();
    helper->syntax_ = syntax;
    helper->description_ = helper->name_;
    helper->classRef_ = this;
    helper->onCallNew_ = std::move(callEvent);
    AddMember(helper);
    return helper;
}

// The helper is first made with an empty new-style event and then given the array-style one, so
// exactly one of the two kinds is set.
TfsMethodHelper* TfsClassVariable::AddMethod(std::u16string_view syntax,
                                             TfsCallMethodEvent callEvent) {
    TfsMethodHelper* helper = AddMethod(syntax, TfsCallMethodNewEvent());
    helper->onCall_ = std::move(callEvent);
    return helper;
}

TfsPropertyHelper* TfsClassVariable::AddPropertyEx(std::u16string_view name,
                                                   std::u16string_view typ,
                                                   TfsGetValueNewEvent getEvent,
                                                   TfsSetValueNewEvent setEvent) {
    TfsPropertyHelper* helper = AddProperty(name, typ, TfsGetValueEvent());
    helper->onGetValueNew_ = std::move(getEvent);
    // The test must stand before the next line moves setEvent away, as a function object that has
    // been moved from may no longer tell whether it was set. AddProperty keeps the same order.
    helper->isReadOnly_ = !setEvent;
    helper->onSetValueNew_ = std::move(setEvent);
    return helper;
}

// Rewrites the declaration as a function so that the method parser can read it: "constructor
// Create(AOwner: TObject)" becomes "function Create(AOwner: TObject): Constructor". Only the first
// word is replaced; the blank after it stays.
TfsMethodHelper* TfsClassVariable::AddConstructor(std::u16string_view syntax,
                                                  TfsCallMethodNewEvent callEvent) {
    std::u16string_view rest = syntax;
    const std::size_t blank = rest.find(u' ');
    rest = blank == std::u16string_view::npos ? std::u16string_view() : rest.substr(blank);
    return AddMethod(u"function" + std::u16string(rest) + u": Constructor", std::move(callEvent));
}

// Turns the property into a function declaration with made-up parameter names: name "Cells",
// params "Integer, Integer" and type "String" give "function Cells(p0: Integer; p1: Integer):
// String".
TfsMethodHelper* TfsClassVariable::AddIndexProperty(std::u16string_view name,
                                                    std::u16string_view params,
                                                    std::u16string_view typ,
                                                    TfsCallMethodNewEvent callEvent,
                                                    bool readOnly) {
    std::u16string declaration = u"function " + std::u16string(name) + u"(";
    std::size_t start = 0;
    // The bound includes the text's length so that the last type is handled too. For the 16
    // characters of "Integer, Integer" the comma is at 7, then taken as 16, and start becomes 8
    // and then 17, which ends the loop.
    for (int index = 0; start <= params.size(); ++index) {
        std::size_t comma = params.find(u',', start);
        if (comma == std::u16string_view::npos) comma = params.size();
        std::u16string_view type = params.substr(start, comma - start);
        while (!type.empty() && type.front() == u' ') type.remove_prefix(1);
        while (!type.empty() && type.back() == u' ') type.remove_suffix(1);
        if (index > 0) declaration += u"; ";
        declaration += u"p";
        for (char c : std::to_string(index)) declaration += static_cast<char16_t>(c);
        declaration += u": " + std::u16string(type);
        start = comma + 1;
    }
    declaration += u"): " + std::u16string(typ);
    TfsMethodHelper* helper = AddMethod(declaration, std::move(callEvent));
    helper->isReadOnly_ = readOnly;
    // This flag makes GetValue and SetValue use the ".GET" and ".SET" names, and lets SetValue
    // work at all.
    helper->indexMethod_ = true;
    return helper;
}

TfsMethodHelper* TfsClassVariable::AddDefaultProperty(std::u16string_view name,
                                                      std::u16string_view params,
                                                      std::u16string_view typ,
                                                      TfsCallMethodNewEvent callEvent,
                                                      bool readOnly) {
    TfsMethodHelper* helper = AddIndexProperty(name, params, typ, std::move(callEvent), readOnly);
    // A class has one default property; registering another replaces the pointer, while the
    // earlier one remains a normal member.
    defProperty_ = helper;
    return helper;
}

// Using the class name as a value gives the cast's argument, or 0 when there is none. The
// parameter is emptied after it is copied out, so that a later plain use of the name does not
// return an old argument. The 0 also tells a constructor call that no instance exists yet.
Variant TfsClassVariable::GetValue() {
    Variant cast = Params(0)->value_;
    Params(0)->value_ = Variant::Null();
    if (!cast.IsNull()) return cast;
    return Variant::FromInteger(0);
}

TfsComponentHelper::TfsComponentHelper(std::u16string_view name, std::u16string_view typeName,
                                       std::int32_t component)
    : TfsCustomHelper(name, TfsVarType::fvtClass, typeName), component_(component) {
    variableKind_ = TfsVariableKind::ComponentHelper;
    isReadOnly_ = true;
}

TfsComponentHelper* TfsClassVariable::AddComponent(std::u16string_view name,
                                                   std::u16string_view className,
                                                   std::int32_t component) {
    auto* helper = new TfsComponentHelper(name, className, component);
    AddMember(helper);
    return helper;
}

TfsEventHelper* TfsClassVariable::AddEvent(std::u16string_view name, TfsEventClass event,
                                           TfsSetEventEvent onSetEvent) {
    auto* helper = new TfsEventHelper(name, std::move(event), std::move(onSetEvent));
    helper->classRef_ = this;
    AddMember(helper);
    return helper;
}

// The type name is resolved when the property is added, so its type must be known to the script by
// then; otherwise the property counts as a class. An empty setter makes it read-only.
TfsPropertyHelper* TfsClassVariable::AddProperty(std::u16string_view name, std::u16string_view typ,
                                                 TfsGetValueEvent getEvent,
                                                 TfsSetValueEvent setEvent) {
    auto* helper = new TfsPropertyHelper(name, TypeCodeFromName(typ, program_), typ);
    helper->classRef_ = this;
    helper->onGetValue_ = std::move(getEvent);
    helper->isReadOnly_ = !setEvent;
    helper->onSetValue_ = std::move(setEvent);
    AddMember(helper);
    return helper;
}

// --- TfsPropertyHelper ----------------------------------------------------------------------

TfsPropertyHelper::TfsPropertyHelper(std::u16string_view name, TfsVarType typ,
                                     std::u16string_view typeName)
    : TfsCustomHelper(name, typ, typeName) {
    variableKind_ = TfsVariableKind::PropertyHelper;
}

namespace {
// The object a published property is read from or written to; nullptr when the instance is no
// object.
HostObject* PublishedInstance(const Variant& instance) {
    // A handle of 0 means no object and is not looked up.
    const std::int32_t handle = InstanceHandleOf(instance);
    return handle != 0 ? ResolveHandle(handle) : nullptr;
}
}  // namespace

// Asks the first source available: the published property of a live object, then getter_,
// onGetValue_ and onGetValueNew_. When a published property applies but cannot be read, the others
// are not tried and the result stays Null.
Variant TfsPropertyHelper::GetValue() {
    Variant result = Variant::Null();
    HostObject* object = isPublished_ && published_ ? PublishedInstance(parentValue_) : nullptr;
    if (object != nullptr) {
        if (published_->read) {
            const Variant raw = published_->read(*object);
            switch (published_->kind) {
                case TfsPropertyKind::Ordinal:
                case TfsPropertyKind::Enumeration:
                case TfsPropertyKind::Set:
                case TfsPropertyKind::Class:
                    result = Variant::FromInteger(raw.ToInteger());
                    break;
                case TfsPropertyKind::Char: {
                    const std::u16string text = raw.ValueToText();
                    // Taking at most one character also works on an empty text, which then stays
                    // empty.
                    result = Variant::FromText(text.substr(0, 1));
                    break;
                }
                case TfsPropertyKind::Float:
                    result = Variant::FromDouble(raw.ToDouble());
                    break;
                case TfsPropertyKind::NarrowString:
                    result = raw.IsNarrow() ? raw : Variant::FromNarrow(raw.ToNarrowBytes());
                    break;
                case TfsPropertyKind::WideString:
                    result = Variant::FromText(raw.ToText());
                    break;
                case TfsPropertyKind::Variant:
                    result = raw;
                    break;
                case TfsPropertyKind::Other:
                    break;
            }
        }
    } else if (getter_ != nullptr) {
        result = getter_(hostContext_, InstanceHandleOf(parentValue_));
    } else if (onGetValue_) {
        result = onGetValue_(InstanceHandleOf(parentValue_), classRef_, uppercaseName_);
    } else if (onGetValueNew_) {
        result = onGetValueNew_(InstanceHandleOf(parentValue_), classRef_, uppercaseName_, *this);
    }
    // The sources may deliver a Boolean as a number, so any result not equal to 0 becomes True: 2
    // reads as True, 0 as False.
    if (typ_ == TfsVarType::fvtBool) {
        result = Variant::FromBoolean(!VarEquals(result, Variant::FromInteger(0)));
    }
    return result;
}

// Follows the same order of sources as GetValue. A published property without a writer ends the
// assignment there and does not fall back to the setters, and a read-only property ignores the
// value.
void TfsPropertyHelper::SetValue(const Variant& value) {
    if (isReadOnly_) return;
    HostObject* object = isPublished_ && published_ ? PublishedInstance(parentValue_) : nullptr;
    if (object != nullptr) {
        if (!published_->write) return;
        Variant converted;
        switch (published_->kind) {
            case TfsPropertyKind::Ordinal:
            case TfsPropertyKind::Enumeration:
            case TfsPropertyKind::Set:
            case TfsPropertyKind::Class:
                // A Boolean property is written as a number: 1 when the value equals True, 0 for
                // anything else. Other ordinals are written as their integer value.
                converted =
                    typ_ == TfsVarType::fvtBool
                        ? Variant::FromInteger(VarEquals(value, Variant::FromBoolean(true)) ? 1 : 0)
                        : Variant::FromInteger(value.ToInteger());
                break;
            case TfsPropertyKind::Char:
                converted = Variant::FromText(value.ToText().substr(0, 1));
                break;
            case TfsPropertyKind::Float:
                converted = Variant::FromDouble(value.ToDouble());
                break;
            case TfsPropertyKind::NarrowString:
                converted = value.IsNarrow() ? value : Variant::FromNarrow(value.ToNarrowBytes());
                break;
            case TfsPropertyKind::WideString:
                converted = Variant::FromText(value.ToText());
                break;
            case TfsPropertyKind::Variant:
                converted = value;
                break;
            case TfsPropertyKind::Other:
                // This kind has no conversion, so it returns before the shared write below, which
                // would otherwise pass on an unset value.
                return;
        }
        published_->write(*object, converted);
        return;
    }
    if (setter_ != nullptr) {
        setter_(hostContext_, InstanceHandleOf(parentValue_), value);
    } else if (onSetValue_) {
        onSetValue_(InstanceHandleOf(parentValue_), classRef_, uppercaseName_, value);
    } else if (onSetValueNew_) {
        onSetValueNew_(InstanceHandleOf(parentValue_), classRef_, uppercaseName_, value, *this);
    }
}

}  // namespace kolvane
