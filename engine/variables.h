// The engine's named, typed things: type codes, the owned item list, and the variable family
// rooted at TfsCustomVariable (variables, constants, types, parameters, script functions and the
// member helpers a designator step refers to).
//
// Every script value lives in one of these objects; statements, expressions and designators hold
// direct pointers to them, so nothing is looked up by name while a script runs. GetValue and
// SetValue are the one virtual pair every reader and writer goes through. The fields are public:
// the program builder and the designator walk fill them directly, as the design describes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/variant.h"

namespace kolvane {

class TfsScript;
class TfsStatement;
class TfsParamItem;
class TfsClassVariable;
class TfsMethodHelper;

// The type code of every variable, parameter, expression and designator.
enum class TfsVarType : std::uint8_t {
    fvtInt,
    fvtBool,
    fvtFloat,
    fvtChar,
    fvtString,
    fvtClass,
    fvtArray,
    fvtVariant,
    fvtEnum,
    fvtConstructor,
};

// A type code with its type name (the class or enumeration name for those codes).
struct TfsTypeRec {
    TfsVarType Typ = TfsVarType::fvtVariant;
    std::u16string TypeName;
};

// An owned, ordered list of engine objects: the base of statements, variables and designator
// steps. Clear (and destruction) frees every item, first to last.
class TfsItemList {
  public:
    TfsItemList() = default;
    TfsItemList(const TfsItemList&) = delete;
    TfsItemList& operator=(const TfsItemList&) = delete;
    virtual ~TfsItemList();

    // Appends [item] and takes ownership of it.
    void Add(TfsItemList* item) { items_.push_back(item); }
    // Places [item] at [index] and takes ownership of it.
    void Insert(int index, TfsItemList* item);
    // Takes [item] out of the list without freeing it.
    void Remove(TfsItemList* item);
    int Count() const { return static_cast<int>(items_.size()); }
    TfsItemList* Items(int index) const { return items_[index]; }
    // Frees every item, first to last, and empties the list.
    virtual void Clear();
    // Exchanges the items of two lists (ownership follows the items).
    void ExchangeItems(TfsItemList& other) { items_.swap(other.items_); }

  protected:
    std::vector<TfsItemList*> items_;
};

// Which member of the family an object is, so the run-time paths test a byte instead of
// casting. Ordered so that every helper kind lies between HelperFirst and HelperLast.
enum class TfsVariableKind : std::uint8_t {
    Custom,
    Variable,
    StringVariable,
    TypeVariable,
    Param,
    Proc,
    Expression,
    ExpressionNode,
    SetExpression,
    Designator,
    ClassVariable,
    HelperFirst,
    ArrayHelper = HelperFirst,
    StringHelper,
    MethodHelper,
    PropertyHelper,
    OLEHelper,
    EventHelper,
    ComponentHelper,
    HelperLast = ComponentHelper,
};

// The hook consulted when a variable is read: (name, type, stored value) -> value or Null.
using TfsGetVariableValueEvent =
    std::function<Variant(const std::u16string& varName, TfsVarType varTyp, const Variant& old)>;

// Every named, typed thing. Its items are its parameters (TfsParamItem), in declaration order.
class TfsCustomVariable : public TfsItemList {
  public:
    TfsCustomVariable(std::u16string_view name, TfsVarType typ, std::u16string_view typeName);

    // The value: the stored value for the base class.
    virtual Variant GetValue();
    // Stores [value] unless the variable is read-only.
    virtual void SetValue(const Variant& value);
    // Adds [value] to the variable's value (the "+=" of statements). The default reads, adds and
    // writes; variables that hold their value themselves grow strings in place.
    virtual void AddValue(const Variant& value);

    // The type name reported in "Incompatible types" messages.
    std::u16string GetFullTypeName() const;
    // The number of parameters that are not optional.
    int GetNumberOfRequiredParams() const;
    // The parameter at [index].
    TfsParamItem* Params(int index) const;
    bool IsHelper() const {
        return variableKind_ >= TfsVariableKind::HelperFirst &&
               variableKind_ <= TfsVariableKind::HelperLast;
    }
    TfsVariableKind Kind() const { return variableKind_; }

    std::intptr_t addedBy_ = 0;
    bool isMacro_ = false;
    bool isReadOnly_ = false;
    bool needResult_ = true;
    std::u16string name_;
    TfsCustomVariable* refItem_ = nullptr;  // refers only: Result of a function, variable of a
                                            // designator, array helper of an array variable
    std::u16string sourcePos_;
    std::u16string sourceUnit_;
    TfsVarType typ_;
    std::u16string typeName_;
    std::u16string uppercaseName_;
    Variant value_ = Variant::Null();
    TfsGetVariableValueEvent onGetVarValue_;

  protected:
    TfsVariableKind variableKind_ = TfsVariableKind::Custom;
};

// A script or host variable or constant: stores values converted to its declared type.
class TfsVariable : public TfsCustomVariable {
  public:
    TfsVariable(std::u16string_view name, TfsVarType typ, std::u16string_view typeName);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
    void AddValue(const Variant& value) override;
};

// A named type (AddType): its type code is what the name stands for.
class TfsTypeVariable : public TfsCustomVariable {
  public:
    TfsTypeVariable(std::u16string_view name, TfsVarType typ, std::u16string_view typeName);
};

// A variable of a character or string type: keeps its value as UTF-16 text.
class TfsStringVariable : public TfsVariable {
  public:
    TfsStringVariable(std::u16string_view name, TfsVarType typ, std::u16string_view typeName);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
    void AddValue(const Variant& value) override;
    // The stored text.
    const std::u16string& Str() const { return value_.Text(); }
};

// One formal parameter; its value holds the actual argument during a call.
class TfsParamItem : public TfsCustomVariable {
  public:
    TfsParamItem(std::u16string_view name, TfsVarType typ, std::u16string_view typeName,
                 bool isOptional, bool isVarParam);
    Variant defValue_ = Variant::Null();
    bool isOptional_ = false;
    bool isVarParam_ = false;
};

inline TfsParamItem* TfsCustomVariable::Params(int index) const {
    return static_cast<TfsParamItem*>(items_[index]);
}

// How deep script calls may nest before the run ends with "Stack overflow" (sooner when the
// thread's stack runs short).
inline constexpr int kMaxCallDepth = 1000;

// A script-defined procedure or function with its own local script. Reading its value calls it.
class TfsProcVariable : public TfsCustomVariable {
  public:
    TfsProcVariable(std::u16string_view name, TfsVarType typ, std::u16string_view typeName,
                    TfsScript* parent, bool isFunc);
    ~TfsProcVariable() override;
    // Calls the function; the arguments are already in the parameters.
    Variant GetValue() override;
    // The same call without the virtual hop (defined inline in engine/script_call.h).
    Variant Invoke();
    // Invoke for a caller that knows whether the function was executing already (whether
    // this is a recursive call), so that a constant replaces reading it.
    Variant InvokeFrom(bool wasExecuting);
    TfsScript* Prog() const { return prog_; }
    // The script a call reports itself running in (its progRunning_) and takes a stop
    // request from: the main program this function's script belongs to (defined inline in
    // engine/script_call.h). Before any run there is none; then it is the function's own
    // script, which gives the same: Evaluate in that script's context, and no stop request
    // carried in, its flags having just been reset.
    TfsScript* CallRoot();

    // Recursion support: pushes the values of every local variable and parameter onto the
    // function's reusable save area, and pops them back (defined inline in
    // engine/script_call.h).
    void SaveLocals();
    void RestoreLocals();
    // For the debugger: the variables a recursive call keeps (parameters and locals).
    std::span<TfsCustomVariable* const> Locals();
    // For the debugger: exchanges the locals' values with those an outer call of a recursive
    // function saved [fromTop] calls ago (0: the most recent); a second exchange undoes it.
    // False when no such call was saved.
    bool ExchangeSavedLocals(std::size_t fromTop);

    bool executing_ = false;
    bool isFunc_ = false;

  private:
    // How a call clears and reads Result, decided at the first call (the Result variable's
    // kind, type and writability are fixed once the function is built).
    enum class ResultShape : std::uint8_t {
        Unknown,
        None,     // a procedure
        Plain,    // a writable Variant variable: cleared and read where it is stored
        General,  // typed or otherwise: SetValue and GetValue decide
    };
    // The Result shape of this function (sets resultShape_).
    ResultShape FindResultShape();
    // CallRoot past its cache: walks up to the main program and keeps it once found.
    TfsScript* FindCallRoot();
    // The variables of the local script whose values a recursive call must keep.
    void CollectLocals();
    // Makes room for at least [count] more saved values above the top of the save area.
    void GrowSaveArea(std::size_t count);

    TfsScript* prog_;                   // owned
    TfsScript* mainProgram_ = nullptr;  // refers only; found at the first call in a run
    ResultShape resultShape_ = ResultShape::Unknown;
    // The locals record: the variables SaveLocals keeps (items of prog_, refer only), as a
    // plain array so that saving and restoring walk it without vector bookkeeping.
    std::unique_ptr<TfsCustomVariable*[]> locals_;
    std::size_t localsCount_ = 0;
    int localsSeenCount_ = -1;  // prog_'s item count when locals_ was collected
    // The save area grows to the deepest recursion, then is reused; saveNext_ is its first
    // free slot, and every slot from there to saveEnd_ is Empty.
    std::unique_ptr<Variant[]> saveArea_;
    Variant* saveNext_ = nullptr;
    Variant* saveEnd_ = nullptr;
};

// Base of expressions (TfsExpression and the set constructor).
class TfsCustomExpression : public TfsCustomVariable {
  public:
    TfsCustomExpression(TfsVarType typ, std::u16string_view typeName)
        : TfsCustomVariable(u"", typ, typeName) {
        variableKind_ = TfsVariableKind::Expression;
    }
    // Set by TfsExpression: the object is an expression tree, which readers may evaluate
    // without the virtual GetValue.
    bool isNodeTree_ = false;
};

// A member reached through a designator step. The walk fills ParentRef (the referent before
// it), ParentValue (the instance) and Prog (the running script) just before each use.
class TfsCustomHelper : public TfsCustomVariable {
  public:
    using TfsCustomVariable::TfsCustomVariable;
    TfsCustomVariable* parentRef_ = nullptr;  // refers only
    Variant parentValue_;
    TfsScript* prog_ = nullptr;  // refers only
};

// An element of the Variant array held by ParentRef (1 to 3 dimensions).
class TfsArrayHelper : public TfsCustomHelper {
  public:
    // A helper with [dimensions] Integer index parameters (the last [optional] of them optional).
    TfsArrayHelper(std::u16string_view name, int dimensions, TfsVarType typ,
                   std::u16string_view typeName, int optional = 0);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;

  private:
    // The index values, one per dimension of [array]; false when the dimensions are not 1 to 3.
    bool Indexes(const Variant& array, std::int32_t (&indexes)[3], int& count);
};

// A character (1-based) of the string ParentValue.
class TfsStringHelper : public TfsCustomHelper {
  public:
    explicit TfsStringHelper(std::u16string_view name);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
};

// Reads character [index] (1-based) of [text]; raises the string-index error outside it.
char16_t StringCharAt(const std::u16string& text, std::int32_t index);
// Checks that [index] (1-based) lies inside [text]; raises the string-index error otherwise.
void CheckStringIndex(const std::u16string& text, std::int32_t index);

// The object handle a host member is used on, from its instance value: the Integer, or 0 when
// the value is none (Null, Empty) or no Integer.
inline std::int32_t InstanceHandleOf(const Variant& value) {
    return value.IsInteger() ? static_cast<std::int32_t>(value.IntegerValue()) : 0;
}

// The host call-back forms (the instance is the object reference as an Integer handle, 0 for
// global functions).
using TfsCallMethodNewEvent =
    std::function<Variant(std::int32_t instance, TfsClassVariable* classType,
                          const std::u16string& methodName, TfsMethodHelper& caller)>;
using TfsCallMethodEvent =
    std::function<Variant(std::int32_t instance, TfsClassVariable* classType,
                          const std::u16string& methodName, Variant& params)>;

// The handlers of the host tables (binding.h): plain functions, resolved when a row is
// registered, so a call goes straight to its code. [context] is the pointer the library gave
// with its table (nullptr when it needs none), [instance] the object handle the member is used
// on (0 for a function), [call] the registered helper through which the arguments are read.
using TfsHostMethod = Variant (*)(void* context, std::int32_t instance, TfsMethodHelper& call);
using TfsHostGetter = Variant (*)(void* context, std::int32_t instance);
using TfsHostSetter = void (*)(void* context, std::int32_t instance, const Variant& value);

// A host method or function, described by a declaration string; its parameters are its items.
class TfsMethodHelper : public TfsCustomHelper {
  public:
    TfsMethodHelper(std::u16string_view name, TfsVarType typ, std::u16string_view typeName);
    // Calls the host (see the call-back contract in binding.h).
    Variant GetValue() override;
    // An indexed-property write: calls the host with ".SET".
    void SetValue(const Variant& value) override;

    // Parameter [index]'s value; ParamValues(Count()) during a ".SET" call is the value
    // assigned.
    Variant ParamValues(int index) const;
    // ParamValues without a copy: where the value is stored. Valid until the parameter is next
    // written (the next call of this helper).
    const Variant& ArgumentValue(int index) const {
        // Fast path: a declared parameter.
        if (index >= 0 && index < Count()) return Params(index)->value_;
        return ArgumentValueBeyond(index);
    }
    // Stores into parameter [index]; a var parameter's caller variable receives it afterwards.
    void SetParamValues(int index, const Variant& value);
    // The script the call is made in.
    TfsScript* Prog() const { return prog_; }

    std::u16string category_;
    TfsClassVariable* classRef_ = nullptr;  // refers only
    std::u16string description_;
    bool indexMethod_ = false;
    TfsCallMethodEvent onCall_;
    TfsCallMethodNewEvent onCallNew_;
    Variant setValue_ = Variant::Null();
    std::u16string syntax_;
    Variant varArray_;
    // The row handler of a host table: a call (or an indexed property's read) runs [method_],
    // an indexed property's write [indexWrite_] (the value assigned is
    // ParamValues(Count())). They come before the call-back forms above.
    TfsHostMethod method_ = nullptr;
    TfsHostMethod indexWrite_ = nullptr;
    void* hostContext_ = nullptr;

  private:
    // ArgumentValue past the declared parameters: the value assigned during a ".SET" call at
    // Count(), Null elsewhere.
    const Variant& ArgumentValueBeyond(int index) const;

    std::u16string getName_;  // NAME.GET and NAME.SET of an indexed property, made once
    std::u16string setName_;
    // The instance handed to the host: ParentValue as an object handle, 0 when Null.
    std::int32_t Instance() const;
    // Calls the host with [methodName] and returns its result.
    Variant Call(const std::u16string& methodName, bool isSet, const Variant& assigned);
};

// Host property call-backs (plain forms).
using TfsGetValueEvent = std::function<Variant(std::int32_t instance, TfsClassVariable* classType,
                                               const std::u16string& propName)>;
using TfsSetValueEvent = std::function<void(std::int32_t instance, TfsClassVariable* classType,
                                            const std::u16string& propName, const Variant& value)>;

class HostObject;

class TfsPropertyHelper;
// Host property call-backs (new forms: the helper itself comes along).
using TfsGetValueNewEvent =
    std::function<Variant(std::int32_t instance, TfsClassVariable* classType,
                          const std::u16string& propName, TfsPropertyHelper& caller)>;
using TfsSetValueNewEvent = std::function<void(std::int32_t instance, TfsClassVariable* classType,
                                               const std::u16string& propName, const Variant& value,
                                               TfsPropertyHelper& caller)>;

// The value kind of a published property (how its value is read, written and typed).
enum class TfsPropertyKind : std::uint8_t {
    Ordinal,      // integers; reads give an Integer
    Char,         // one character
    Enumeration,  // an Integer; type fvtBool when the type name is "Boolean" or "bool"
    Float,
    NarrowString,
    WideString,
    Set,    // an Integer of bits
    Class,  // an object handle
    Variant,
    Other,  // not readable: reads give Null
};

// One published property of a host class: its name, kind, type name and accessors. A host
// class publishes a table of these (RegisterPublishedProperties in binding.h); binding the
// class imports them as members.
struct TfsPublishedProperty {
    std::u16string name;
    TfsPropertyKind kind = TfsPropertyKind::Other;
    std::u16string typeName;
    std::function<Variant(HostObject& object)> read;
    std::function<void(HostObject& object, const Variant& value)> write;  // none: read-only
};

// A property of a bound class, read and written through the host's call-backs or, for a
// published property, through its accessors.
class TfsPropertyHelper : public TfsCustomHelper {
  public:
    TfsPropertyHelper(std::u16string_view name, TfsVarType typ, std::u16string_view typeName);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;

    TfsClassVariable* classRef_ = nullptr;  // refers only
    bool isPublished_ = false;
    std::unique_ptr<TfsPublishedProperty> published_;  // the accessors of a published property
    TfsGetValueEvent onGetValue_;
    TfsSetValueEvent onSetValue_;
    TfsGetValueNewEvent onGetValueNew_;
    TfsSetValueNewEvent onSetValueNew_;
    // The row handlers of a host table (binding.h); they come before the call-back forms.
    TfsHostGetter getter_ = nullptr;
    TfsHostSetter setter_ = nullptr;
    void* hostContext_ = nullptr;
};

// The native side of an event: what the host object calls when the event fires.
using TfsEventHandler = std::function<void(std::span<const Variant> args)>;

// An event connection: a script procedure serving an event of one host object. A concrete
// event class turns the host's event into a call of the procedure (CallHandler).
class TfsCustomEvent : public TfsItemList {
  public:
    TfsCustomEvent(std::int32_t instance, TfsProcVariable* handler)
        : handler_(handler), instance_(instance) {}
    // The native handler the host object keeps and calls.
    virtual TfsEventHandler GetMethod() = 0;
    // Runs the procedure with [args] as its arguments.
    void CallHandler(std::span<const Variant> args);

    TfsProcVariable* handler_;  // refers only
    std::int32_t instance_;
};

// Makes the event object of one event class for (instance, procedure).
using TfsEventClass =
    std::function<std::unique_ptr<TfsCustomEvent>(std::int32_t instance, TfsProcVariable* handler)>;
// Stores [handler] as the event property [propName] of [instance] (an empty handler clears it).
using TfsSetEventEvent = std::function<void(std::int32_t instance, const std::u16string& propName,
                                            TfsEventHandler handler)>;

// An event property of a bound class: writing a procedure's name connects it.
class TfsEventHelper : public TfsCustomHelper {
  public:
    TfsEventHelper(std::u16string_view name, TfsEventClass event, TfsSetEventEvent onSetEvent);
    // Reading an event property gives an empty string.
    Variant GetValue() override { return Variant::FromText(u""); }
    // The value names a script procedure ("0" clears the event).
    void SetValue(const Variant& value) override;

    TfsClassVariable* classRef_ = nullptr;  // refers only
    TfsEventClass event_;
    TfsSetEventEvent onSetEvent_;
};

// A member of an automation object (Dispatch value), called by name; one Variant parameter per
// argument.
class TfsOLEHelper : public TfsCustomHelper {
  public:
    explicit TfsOLEHelper(std::u16string_view name);
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
};

// A component owned by a bound form, as a member of the form's binding: its value is the
// component's handle (kept as a handle, so a component freed meanwhile reads as a stale
// reference, never as freed memory).
class TfsComponentHelper : public TfsCustomHelper {
  public:
    TfsComponentHelper(std::u16string_view name, std::u16string_view typeName,
                       std::int32_t component);
    Variant GetValue() override { return Variant::FromInteger(component_); }
    void SetValue(const Variant&) override {}

    std::int32_t component_;
};

// Makes the not-yet-constructed instance of a bound class.
using TfsInstanceFactory = std::function<std::unique_ptr<HostObject>()>;

// A bound host class: its members (helpers, owned), its ancestor binding's name and its default
// indexed property. Its one parameter (unnamed, optional, Variant) carries a type cast.
class TfsClassVariable : public TfsCustomVariable {
  public:
    TfsClassVariable(std::u16string_view className, std::u16string_view ancestor,
                     TfsScript* program);
    // The member named [name] (ignoring case) in order of addition, then in the ancestor
    // binding; nullptr when none.
    TfsCustomHelper* Find(std::u16string_view name) const;
    // Appends [member] to the members and takes ownership of it.
    void AddMember(TfsCustomHelper* member);
    // Adds a host method described by [syntax] (parsed in the binding's Program).
    TfsMethodHelper* AddMethod(std::u16string_view syntax, TfsCallMethodNewEvent callEvent);
    // The same with the plain call-back form.
    TfsMethodHelper* AddMethod(std::u16string_view syntax, TfsCallMethodEvent callEvent);
    // Adds a constructor: "constructor Create(...)" is added as the function
    // "Create(...): Constructor", whose value is the new object's handle.
    TfsMethodHelper* AddConstructor(std::u16string_view syntax, TfsCallMethodNewEvent callEvent);
    // Adds an indexed property [name] whose parameters have the comma-separated type names
    // [params]; the call-back is called with NAME.GET and NAME.SET.
    TfsMethodHelper* AddIndexProperty(std::u16string_view name, std::u16string_view params,
                                      std::u16string_view typ, TfsCallMethodNewEvent callEvent,
                                      bool readOnly = false);
    // AddIndexProperty, and the property becomes the class's default property.
    TfsMethodHelper* AddDefaultProperty(std::u16string_view name, std::u16string_view params,
                                        std::u16string_view typ, TfsCallMethodNewEvent callEvent,
                                        bool readOnly = false);
    // The class name applied to a value (a type cast) gives that value; otherwise 0: a
    // following constructor makes the new instance through factory_.
    Variant GetValue() override;
    // AddProperty with the new call-back forms.
    TfsPropertyHelper* AddPropertyEx(std::u16string_view name, std::u16string_view typ,
                                     TfsGetValueNewEvent getEvent,
                                     TfsSetValueNewEvent setEvent = {});
    // Adds [component] (owned by the bound form) as a member named after it.
    TfsComponentHelper* AddComponent(std::u16string_view name, std::u16string_view className,
                                     std::int32_t component);
    // Adds an event property whose connections are made by [event] and stored by [onSetEvent].
    TfsEventHelper* AddEvent(std::u16string_view name, TfsEventClass event,
                             TfsSetEventEvent onSetEvent);
    // Adds a property of the type named [typ]; read-only without [setEvent].
    TfsPropertyHelper* AddProperty(std::u16string_view name, std::u16string_view typ,
                                   TfsGetValueEvent getEvent, TfsSetValueEvent setEvent = {});
    int MembersCount() const { return members_.Count(); }

    std::u16string ancestor_;
    TfsCustomHelper* defProperty_ = nullptr;  // refers only (one of the members)
    TfsScript* program_ = nullptr;            // refers only
    TfsItemList members_;
    // Makes the instance a constructor member receives when the script names this class
    // (Create reached through the class name). The constructor's call-back takes the object
    // over when it returns; when it raises, the object is deleted. Without a factory the
    // constructor receives 0.
    TfsInstanceFactory factory_;
};

// Whether the type [target] accepts a value of type [source] (the type-compatibility table);
// class types consult the bindings visible from [script].
bool TypeAccepts(const TfsTypeRec& target, const TfsTypeRec& source, TfsScript* script);
// TypeAccepts on the two variables' types, except that an Integer target never accepts a Float.
bool AssignAccepts(const TfsCustomVariable& target, const TfsCustomVariable& source,
                   TfsScript* script);
// Raises "Incompatible types: 'T1', 'T2'" unless AssignAccepts holds.
void CheckAssignAccepts(const TfsCustomVariable& target, const TfsCustomVariable& source,
                        TfsScript* script);
// The full type name of a type code ("Integer", "Extended", ... ; the type name for classes
// and enumerations).
std::u16string FullTypeName(TfsVarType typ, const std::u16string& typeName);
// The type code of the name as visible from [script]; fvtClass when nothing is found.
TfsVarType TypeCodeFromName(std::u16string_view typeName, TfsScript* script);
// Whether both names are visible class bindings and [name2]'s class is or derives from
// [name1]'s.
bool ClassAccepts(std::u16string_view name1, std::u16string_view name2, TfsScript* script);
// Upper-cases [text] unit by unit (names passed to host call-backs, lookup keys).
std::u16string UpperCaseName(std::u16string_view text);
// Converts [value] as a variable of type [typ] stores it.
Variant ConvertForType(TfsVarType typ, const Variant& value);

}  // namespace kolvane
