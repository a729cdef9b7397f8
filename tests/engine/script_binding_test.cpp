// The binding interface and late binding: declaration strings, host functions with defaults,
// var parameters, macros and both call-back forms, host classes reached through untyped
// variables, automation objects, with statements, and the script object's item list rules.
#include <gtest/gtest.h>

#include <map>

#include "engine/binding.h"
#include "engine/object_handles.h"
#include "engine/variant_operations.h"
#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

// --- Declaration strings ---------------------------------------------------------------------

// "name:Type=default?" per parameter ("?" marks optional, "&" a var parameter).
std::string Describe(TfsCustomVariable& declared) {
    // A procedure has an empty typeName_, so nothing stands between the arrow and the parenthesis,
    // as in "p->(a:integer;b:integer=5?)".
    std::string text = TextToUtf8(declared.name_) + "->" + TextToUtf8(declared.typeName_) + "(";
    for (int i = 0; i < declared.Count(); ++i) {
        TfsParamItem* param = declared.Params(i);
        if (i > 0) text += ";";
        if (param->isVarParam_) text += "&";
        text += TextToUtf8(param->name_) + ":" + TextToUtf8(param->typeName_);
        // The test is for Null, not for emptiness: a default of '' still prints its "=", which is
        // why p1 of FUNCALL reads "p1:Variant=?" while a parameter without a default shows neither
        // sign.
        if (!param->defValue_.IsNull()) text += "=" + TextToUtf8(param->defValue_.ValueToText());
        if (param->isOptional_) text += "?";
    }
    return text + ")";
}

TEST(ParseDeclaration, ReadsGroupsTypesAndDefaults) {
    TfsScript unit;
    // Parsing takes the unit because a default may be a name, which is looked up among the items
    // visible there. AddRTTI has to come first so that the built-in names can be found.
    unit.AddRTTI();
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"function replace(s,s1,s2:string;icase:boolean=true;iglobal:boolean=true):string",
         "replace->string(s:string;s1:string;s2:string;icase:boolean=True?;iglobal:boolean=True?)"},
        {u"function FUNCALL(f:string;var p1:Variant='';var p2:Variant=''):Variant",
         "FUNCALL->Variant(f:string;&p1:Variant=?;&p2:Variant=?)"},
        // No result clause: the type after the last ":" is the last parameter's.
        {u"function sqlquto(sql:string);", "sqlquto->string(sql:string)"},
        // Only the last name of a group takes the default.
        {u"procedure p(a, b: integer = 5)", "p->(a:integer;b:integer=5?)"},
        {u"procedure q(n: integer = -3; x: Double = 1.5)", "q->(n:integer=-3?;x:Double=1.5?)"},
        // A default naming nothing visible leaves the parameter required.
        {u"procedure r(n: integer = Nowhere)", "r->(n:integer)"},
        // A string default runs to the next quote, whatever lies between.
        {u"procedure t(a: string = 'x; b: integer = 1')", "t->(a:string=x; b: integer = 1?)"},
        {u"macro function m(e: Variant): Variant", "m->Variant(e:Variant)"},
    };
    for (const auto& [syntax, expected] : cases) {
        std::unique_ptr<TfsCustomVariable> declared = ParseDeclaration(syntax, &unit);
        // The declaration is streamed into the failure message, since all rows share this one
        // check and the line number alone would not tell them apart.
        EXPECT_EQ(Describe(*declared), expected) << TextToUtf8(syntax);
    }
    // Describe prints neither the macro flag nor the resolved kind of the result, so these two are
    // checked on their own.
    EXPECT_TRUE(ParseDeclaration(u"macro function m(e: Variant): Variant", &unit)->isMacro_);
    EXPECT_EQ(ParseDeclaration(u"function f(a: Integer): Integer", &unit)->typ_,
              TfsVarType::fvtInt);
}

// --- Host functions --------------------------------------------------------------------------

TEST(ScriptBinding, HostFunctionDefaultsVarParametersAndMacros) {
    ScriptTestHost host;
    TfsScript& script = host.Script();
    // The second parameter may be left out, and the callback still finds it filled: Join("a") sees
    // "-" as parameter 1 and gives "a-". The name arrives in upper case, however the declaration
    // spells it.
    script.AddMethod(u"function Join(a: String; b: String = '-'): String",
                     TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*,
                                              const std::u16string& name, TfsMethodHelper& caller) {
                         EXPECT_EQ(name, u"JOIN");
                         return Variant::FromText(caller.ParamValues(0).ToText() +
                                                  caller.ParamValues(1).ToText());
                     }));
    script.AddMethod(u"procedure Twice(var n: Integer)",
                     TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*,
                                              const std::u16string&, TfsMethodHelper& caller) {
                         // Writing parameter 0 changes the caller's variable because n is declared
                         // var, so 4 becomes 8. Twice(5) passes a literal, which has no variable
                         // to receive the 10; the call must still run through without an error.
                         caller.SetParamValues(
                             0, Variant::FromInteger(caller.ParamValues(0).ToInteger() * 2));
                         return Variant::Null();
                     }));
    // The array form of the callback gets all arguments as one Variant array. Element 0 is written
    // in place and reaches the caller's variable after the call, so the 8 left by Twice becomes
    // 24.
    script.AddMethod(u"procedure Triple(var n: Integer)",
                     TfsCallMethodEvent([](std::int32_t, TfsClassVariable*, const std::u16string&,
                                           Variant& params) {
                         params.ArrayAt(0) =
                             Variant::FromInteger(params.ArrayGet(0).ToInteger() * 3);
                         return Variant::Null();
                     }));
    // A macro function receives the source text of its argument instead of the value. Src(n  +  1)
    // therefore returns the text with its double spaces kept, not 25.
    script.AddMethod(
        u"macro function Src(e: Variant): String",
        TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*, const std::u16string&,
                                 TfsMethodHelper& caller) { return caller.ParamValues(0); }));
    EXPECT_EQ(host.Run("log(Join(\"a\")); log(Join(\"a\", \"b\"));\n"
                       "var n = 4; Twice(n); log(n); Twice(5); Triple(n); log(n);\n"
                       "log(Src(n  +  1));"),
              "a-|ab|8|24|n  +  1");
}

TEST(ScriptBinding, LatestRegistrationAndScriptNamesHide) {
    ScriptTestHost host;
    ScriptTestHost second;
    auto constant = [](int value) {
        // The value is captured by copy because the callback is stored in the unit and runs long
        // after this call has returned.
        return TfsCallMethodNewEvent(
            [value](std::int32_t, TfsClassVariable*, const std::u16string&, TfsMethodHelper&) {
                return Variant::FromInteger(value);
            });
    };
    // The functions go into each host's unit, not into its script, so that a name declared by the
    // script has something to hide. The two hosts do not share a unit: the 3 registered for the
    // second leaves the first answering 2.
    host.Unit().AddMethod(u"function Answer: Integer", constant(1));
    host.Unit().AddMethod(u"function Answer: Integer", constant(2));
    second.Unit().AddMethod(u"function Answer: Integer", constant(3));
    EXPECT_EQ(host.Run("log(Answer());"), "2");
    // A script variable of the same name hides the unit's function for that script only.
    EXPECT_EQ(second.Run("var Answer = 7; log(Answer);"), "7");
    // The entry in the unit is untouched by the script's variable and still yields 3. The lookup
    // ignores case, so "answer" finds Answer.
    EXPECT_EQ(second.Unit().FindLocal(u"answer")->GetValue().ToInteger(), 3);
}

// --- Host classes and late binding ------------------------------------------------------------

class Counter : public HostObject {
  public:
    // This has to be the name under which BindObjects registers the class: a script variable holds
    // only a handle, and the name is what ties the object behind it to its bound members.
    std::string ClassName() const override { return "TCounter"; }
    int value = 0;
};

class Other : public HostObject {
  public:
    std::string ClassName() const override { return "TOther"; }
};

// Binds TCounter (Add, Value) and TOther, and a function GetObject(0 or 1) returning them.
void BindObjects(TfsScript& script, Counter& counter, Other& other) {
    // An ASSERT leaves only the function it stands in, and needs that function to return void. A
    // failure here ends BindObjects, and the calling test goes on.
    TfsClassVariable* binding = script.AddClass(u"TCounter", u"");
    ASSERT_NE(binding, nullptr);
    // A class name can be registered once per script. The second attempt returns nullptr, so
    // members must be added through the pointer from the first.
    ASSERT_EQ(script.AddClass(u"TCounter", u""), nullptr);
    binding->AddMethod(
        u"procedure Add(n: Integer)", [](std::int32_t instance, TfsClassVariable*,
                                         const std::u16string&, TfsMethodHelper& caller) {
            ResolveHandleAs<Counter>(instance)->value += caller.ParamValues(0).ToInteger();
            return Variant::Null();
        });
    binding->AddProperty(u"Value", u"Integer",
                         [](std::int32_t instance, TfsClassVariable*, const std::u16string&) {
                             // The handle may belong to an object of another class, for which the
                             // result is nullptr. The -1 makes that case visible in the log;
                             // LateBindingKeepsItsFirstBinding relies on it.
                             Counter* target = ResolveHandleAs<Counter>(instance);
                             return Variant::FromInteger(target != nullptr ? target->value : -1);
                         });
    // TOther gets no members. It supplies an object that is not a TCounter, both for the "is"
    // operator and for a statement already bound to TCounter.
    script.AddClass(u"TOther", u"");
    // The stored callback refers to the caller's two objects, so they must live as long as the
    // script can call it. The tests that use BindObjects declare them before the host, which is
    // then destroyed first.
    script.AddMethod(u"function GetObject(which: Integer): Variant",
                     TfsCallMethodNewEvent([&](std::int32_t, TfsClassVariable*,
                                               const std::u16string&, TfsMethodHelper& caller) {
                         return Variant::FromInteger(caller.ParamValues(0).ToInteger() == 0
                                                         ? counter.Handle()
                                                         : other.Handle());
                     }));
}

TEST(ScriptBinding, MembersOfHostObjectsBindOnFirstUse) {
    Counter counter;
    Other other;
    ScriptTestHost host;
    BindObjects(host.Script(), counter, other);
    // The two Add calls leave 2 + 3 = 5. As c is untyped, the unknown member is no compile error:
    // the three lines before it are logged first, and the exception that nothing catches ends the
    // output after a "!".
    EXPECT_EQ(host.Run("var c = GetObject(0); c.Add(2); c.Add(3); log(c.Value);\n"
                       "log(c is TCounter); log(GetObject(1) is TCounter);\n"
                       "c.Missing();"),
              "5|True|False|!Exception: Undeclared identifier: 'Missing'");
    // A failed binding is not retried: the statement then only reads the variable.
    ScriptTestHost again;
    BindObjects(again.Script(), counter, other);
    // The loop is needed because the binding belongs to the statement, so one and the same
    // c.Missing() must run twice. The first pass raises and logs the message, the second gets past
    // it and logs "walked".
    EXPECT_EQ(
        again.Run("var c = GetObject(0);\n"
                  "for (var i = 0; i < 2; i++) {\n"
                  "  try { c.Missing(); log(\"walked\"); } except { log(ExceptionMessage); }\n"
                  "}"),
        "Undeclared identifier: 'Missing'|walked");
}

TEST(ScriptBinding, LateBindingKeepsItsFirstBinding) {
    Counter counter;
    Other other;
    ScriptTestHost host;
    BindObjects(host.Script(), counter, other);
    // A statement keeps the binding of its first execution, whatever the variable holds later.
    EXPECT_EQ(host.Run("function show(o) { log(o.Value); }\n"
                       "show(GetObject(0)); show(GetObject(1));"),
              "0|-1");
}

TEST(ScriptBinding, ClassMembersInBothCallBackForms) {
    ScriptTestHost host;
    Counter counter;
    counter.value = 4;
    TfsClassVariable* binding = host.Script().AddClass(u"TCounter", u"");
    // The array form works for methods of a class too, with the declared parameters from element 0
    // on: n is element 0 and is written back, by is element 1.
    binding->AddMethod(u"procedure Scale(var n: Integer; by: Integer)",
                       TfsCallMethodEvent([](std::int32_t, TfsClassVariable*,
                                             const std::u16string& name, Variant& params) {
                           EXPECT_EQ(name, u"SCALE");
                           params.ArrayAt(0) = Variant::FromInteger(params.ArrayGet(0).ToInteger() *
                                                                    params.ArrayGet(1).ToInteger());
                           return Variant::Null();
                       }));
    // The extended property callbacks get a helper as well. Its name_ keeps the spelling of the
    // registration, "Value", while the name argument is in upper case, so code comparing names has
    // to know which one it holds.
    binding->AddPropertyEx(
        u"Value", u"Integer",
        [](std::int32_t instance, TfsClassVariable* classType, const std::u16string& name,
           TfsPropertyHelper& caller) {
            EXPECT_EQ(classType->name_, u"TCounter");
            EXPECT_EQ(name, u"VALUE");
            EXPECT_EQ(caller.name_, u"Value");
            return Variant::FromInteger(ResolveHandleAs<Counter>(instance)->value);
        },
        [](std::int32_t instance, TfsClassVariable*, const std::u16string&, const Variant& value,
           TfsPropertyHelper&) { ResolveHandleAs<Counter>(instance)->value = value.ToInteger(); });
    host.Script().AddObject(u"C1", counter);
    // Scale turns n into 3 * 5 = 15. The assignment then reads 4 through the getter, adds 15 and
    // passes 19 to the setter.
    EXPECT_EQ(
        host.Run("var n = 3; C1.Scale(n, 5); log(n); C1.Value = C1.Value + n; log(C1.Value);"),
        "15|19");
    // The setter wrote to the C++ object itself, not to a copy kept by the script.
    EXPECT_EQ(counter.value, 19);
}

// A host class with a constructor, a default indexed property and a plain property.
class Bag : public HostObject {
  public:
    std::string ClassName() const override { return "TBag"; }
    std::map<int, Variant> items;
};

TEST(ScriptBinding, ConstructorsIndexedPropertiesAndTypeCasts) {
    std::vector<std::unique_ptr<Bag>> bags;  // the host owns what scripts create
    auto bind = [&bags](TfsScript& script) {
        TfsClassVariable* binding = script.AddClass(u"TBag", u"");
        // No object exists yet when a constructor runs, hence instance 0. The handle it returns
        // becomes the value of "new TBag" in Js and of TBag.Create in Pascal.
        binding->AddConstructor(u"constructor Create",
                                [&bags](std::int32_t instance, TfsClassVariable*,
                                        const std::u16string& name, TfsMethodHelper&) {
                                    EXPECT_EQ(instance, 0);
                                    EXPECT_EQ(name, u"CREATE");
                                    bags.push_back(std::make_unique<Bag>());
                                    return Variant::FromInteger(bags.back()->Handle());
                                });
        // One callback serves both directions of an indexed property and tells them apart by the
        // suffix of the name, ".GET" or ".SET". Being the default property, it is reached by b[0]
        // as well as by b.Items[0].
        binding->AddDefaultProperty(u"Items", u"Integer", u"Variant",
                                    [](std::int32_t instance, TfsClassVariable*,
                                       const std::u16string& name, TfsMethodHelper& caller) {
                                        Bag* bag = ResolveHandleAs<Bag>(instance);
                                        const int index = caller.ParamValues(0).ToInteger();
                                        if (name == u"ITEMS.SET") {
                                            // The assigned value follows the declared indexes, at
                                            // position Count(). For b[0] = "a", parameter 0 is the
                                            // index 0 and parameter 1 is "a".
                                            bag->items[index] = caller.ParamValues(caller.Count());
                                            return Variant::Null();
                                        }
                                        EXPECT_EQ(name, u"ITEMS.GET");
                                        // The map's operator[] inserts an entry when the index is
                                        // absent, so reading an index that was not set would also
                                        // raise Count. The scripts here read only what they have
                                        // written.
                                        return bag->items[index];
                                    });
        binding->AddProperty(u"Count", u"Integer",
                             [](std::int32_t instance, TfsClassVariable*, const std::u16string&) {
                                 return Variant::FromInteger(static_cast<std::int32_t>(
                                     ResolveHandleAs<Bag>(instance)->items.size()));
                             });
    };
    ScriptTestHost js;
    bind(js.Script());
    // Writing b.Items[1] replaces the entry made by b[1], so Count stays at 2 after three
    // assignments.
    EXPECT_EQ(js.Run("var b = new TBag; b[0] = \"a\"; b[1] = \"b\"; log(b[0] + b[1]);\n"
                     "b.Items[1] = \"c\"; log(b.Items[1]); log(b.Count); delete b;"),
              "ab|c|2");
    // An ASSERT, because the next check indexes bags[0].
    ASSERT_EQ(bags.size(), 1u);
    // "delete b" reaches TObject.Free, which leaves an object the host owns alive.
    EXPECT_EQ(ResolveHandle(bags[0]->Handle()), bags[0].get());
    ScriptTestHost pascal;
    bind(pascal.Script());
    // The variable v is untyped, and the cast TBag(v) gives it back its class so that Count can be
    // read. Index 5 is the only entry, so Count is 1 and not 6.
    EXPECT_EQ(pascal.Run("var b: TBag; v: Variant;\n"
                         "begin b := TBag.Create; b[5] := 'x'; v := b; log(TBag(v).Count); "
                         "log(b.Items[5]) end.",
                         u"Pascal"),
              "1|x");
    // Both hosts fill the same vector: one bag from the Js run, one from the Pascal run.
    EXPECT_EQ(bags.size(), 2u);
}

// A host object with one event, and the event class that runs a script procedure for it.
class Button : public HostObject {
  public:
    std::string ClassName() const override { return "TButton"; }
    TfsEventHandler onClick;
};

// Links a host event to a script: GetMethod supplies the handler that the host object stores, and
// calling it passes the arguments on to the connected script procedure. The handler captures this,
// so it may be called only while the event object is alive.
class ClickEvent : public TfsCustomEvent {
  public:
    using TfsCustomEvent::TfsCustomEvent;
    TfsEventHandler GetMethod() override {
        return [this](std::span<const Variant> args) { CallHandler(args); };
    }
};

TEST(ScriptBinding, EventPropertiesConnectScriptProcedures) {
    ScriptTestHost host;
    Button button;
    TfsClassVariable* binding = host.Script().AddClass(u"TButton", u"");
    // The first callback makes the event object for an instance and the script procedure assigned
    // to it; the second stores the resulting handler in the host object. Unlike the method
    // callbacks, the setter gets the name as registered, "OnClick", not in upper case.
    binding->AddEvent(
        u"OnClick",
        [](std::int32_t instance, TfsProcVariable* handler) {
            return std::make_unique<ClickEvent>(instance, handler);
        },
        [](std::int32_t instance, const std::u16string& name, TfsEventHandler handler) {
            EXPECT_EQ(name, u"OnClick");
            ResolveHandleAs<Button>(instance)->onClick = std::move(handler);
        });
    host.Script().AddObject(u"Button1", button);
    // The script assigns the procedure by its name, as a string. A run that logs one empty line
    // and a run that logs nothing both give "", so the lines themselves are compared further down.
    EXPECT_EQ(host.Run("function clicked(x) { log(\"clicked \" + x); }\n"
                       "Button1.OnClick = \"clicked\"; log(Button1.OnClick);"),
              "");
    ASSERT_TRUE(button.onClick);
    const Variant argument = Variant::FromText(u"twice");
    // The click comes after Run has returned: the procedure stays callable as long as the host
    // exists. The braces build a span over the single argument, which must outlive the call.
    button.onClick({&argument, 1});
    // Reading the event property gave an empty line; the click ran the procedure.
    EXPECT_EQ(host.Lines(), (std::vector<std::string>{"", "clicked twice"}));
    ScriptTestHost other;
    other.Script()
        .AddClass(u"TButton", u"")
        ->AddEvent(
            u"OnClick", [](std::int32_t, TfsProcVariable*) { return nullptr; },
            [](std::int32_t instance, const std::u16string&, TfsEventHandler handler) {
                ResolveHandleAs<Button>(instance)->onClick = std::move(handler);
            });
    other.Script().AddObject(u"Button1", button);
    // A name that is not a procedure raises an error the script can catch, and "0" disconnects the
    // event. The button still holds the handler from the first host here, so finding it empty
    // afterwards shows that "0" reached the setter.
    EXPECT_EQ(
        other.Run("var notAProcedure = 1;\n"
                  "try { Button1.OnClick = \"notAProcedure\"; } except { log(ExceptionMessage); }\n"
                  "Button1.OnClick = \"0\";"),
        "Event handler must be a procedure");
    EXPECT_FALSE(button.onClick);
}

// A host class that publishes its properties through a reflection table.
class Panel : public HostObject {
  public:
    std::string ClassName() const override { return "TPanel"; }
    std::u16string caption = u"start";
    int width = 3;
    bool visible = false;
    char16_t initial = u'a';
};

TEST(ScriptBinding, PublishedPropertiesAreImportedByKind) {
    // The cast is unchecked. It holds because the table is registered under "TPanel", the class
    // name Panel reports. The accessors below copy this lambda, as they outlive the test body's
    // local.
    auto panel = [](HostObject& object) -> Panel& { return static_cast<Panel&>(object); };
    // Each row gives name, kind, type name, getter and setter, and a null setter makes the
    // property read-only, as for Tag. Visible travels as the ordinal 0 or 1 although scripts see a
    // Boolean, and Initial keeps only the first character of the text it is given. The
    // registration is tied to no script: the three hosts below each import it just by adding the
    // class.
    RegisterPublishedProperties(
        u"TPanel",
        {{u"Caption", TfsPropertyKind::WideString, u"string",
          [=](HostObject& o) { return Variant::FromText(panel(o).caption); },
          [=](HostObject& o, const Variant& v) { panel(o).caption = v.Text(); }},
         {u"Width", TfsPropertyKind::Ordinal, u"Integer",
          [=](HostObject& o) { return Variant::FromInteger(panel(o).width); },
          [=](HostObject& o, const Variant& v) { panel(o).width = v.ToInteger(); }},
         {u"Visible", TfsPropertyKind::Enumeration, u"Boolean",
          [=](HostObject& o) { return Variant::FromInteger(panel(o).visible ? 1 : 0); },
          [=](HostObject& o, const Variant& v) { panel(o).visible = v.ToInteger() == 1; }},
         {u"Initial", TfsPropertyKind::Char, u"Char",
          [=](HostObject& o) { return Variant::FromText(std::u16string(1, panel(o).initial)); },
          [=](HostObject& o, const Variant& v) { panel(o).initial = v.Text()[0]; }},
         {u"Tag", TfsPropertyKind::Ordinal, u"Integer",
          [](HostObject&) { return Variant::FromInteger(77); }, nullptr}});
    ScriptTestHost host;
    Panel object;
    TfsClassVariable* binding = host.Script().AddClass(u"TPanel", u"");
    // No member was bound by hand, so the five come from the five rows of the table.
    ASSERT_EQ(binding->MembersCount(), 5);
    // The declared type name decides over the kind here: an Enumeration row of type Boolean
    // becomes fvtBool, not fvtEnum.
    EXPECT_EQ(binding->Find(u"visible")->typ_, TfsVarType::fvtBool);
    EXPECT_EQ(binding->Find(u"Initial")->typ_, TfsVarType::fvtChar);
    host.Script().AddObject(u"Panel1", object);
    // Width shows 12 + 1 = 13, which proves it is a number and not text. Of "xyz" only the x is
    // kept.
    EXPECT_EQ(host.Run("log(Panel1.Caption); Panel1.Caption = \"changed\";\n"
                       "Panel1.Width = 12; log(Panel1.Width + 1);\n"
                       "log(Panel1.Visible); Panel1.Visible = true; log(Panel1.Visible);\n"
                       "Panel1.Initial = \"xyz\"; log(Panel1.Initial); log(Panel1.Tag);"),
              "start|13|False|True|x|77");
    EXPECT_EQ(object.caption, u"changed");
    EXPECT_EQ(object.width, 12);
    EXPECT_TRUE(object.visible);
    ScriptTestHost pascal;
    pascal.Script().AddClass(u"TPanel", u"");
    pascal.Script().AddObject(u"Panel1", object);
    // Panel1 has a known class, so the missing setter is found by the compiler, before anything
    // runs. Column 18 is just past the "1" that ends the assignment.
    EXPECT_EQ(pascal.Compile("begin\n  Panel1.Tag := 1\nend.", u"Pascal"),
              "Left side cannot be assigned to at 2:18");
    // A with statement on a class-typed object resolves its members at compile time.
    ScriptTestHost with;
    with.Script().AddClass(u"TPanel", u"");
    with.Script().AddObject(u"Panel1", object);
    // All three hosts share the one object, so Caption still reads "changed" from the first run,
    // while Width goes from 12 to 7.
    EXPECT_EQ(
        with.Run("begin\n  with Panel1 do begin Width := 7; log(Caption) end\nend.", u"Pascal"),
        "changed");
    EXPECT_EQ(object.width, 7);
}

// An automation object that keeps named properties and answers Sum and Fail.
class AutomationObject : public DispatchObject {
  public:
    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override {
        // Names are folded to upper case before they are compared or stored, so members are found
        // whatever case the script uses.
        const std::u16string key = UpperCaseName(name);
        // Sum and Fail are answered before the kind of call is looked at, so these two names
        // cannot serve as stored properties.
        if (key == u"SUM") return VarAdd(args[0], args[1]);
        // The script does not see this error as thrown: it arrives as an EOleException whose text
        // holds the member name and, as description, this message.
        if (key == u"FAIL") throw Error("Exception", "it failed");
        if (call == DispatchCall::PropertyPut) {
            // In a property assignment the new value is the last argument.
            properties_[key] = args.back();
            return Variant();
        }
        auto found = properties_.find(key);
        // A name that was not assigned reads as Null instead of raising an error.
        return found != properties_.end() ? found->second : Variant::Null();
    }

  private:
    std::map<std::u16string, Variant> properties_;
};

TEST(ScriptBinding, AutomationObjectsAndWithStatements) {
    ScriptTestHost host;
    host.Script().AddMethod(u"function CreateAuto: Variant",
                            TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*,
                                                     const std::u16string&, TfsMethodHelper&) {
                                return Variant::FromDispatch(new AutomationObject());
                            }));
    // The names inside a with statement have to be resolved at run time, as o and p are untyped.
    // Each "Name" goes to the object of its own block, and the assignment in the second changes
    // the property of p instead of making a script variable, as log(p.Name) shows.
    EXPECT_EQ(host.Run("var o = CreateAuto(); o.Name = \"first\"; log(o.Name); log(o.Sum(2, 3));\n"
                       "var p = CreateAuto(); p.Name = \"second\";\n"
                       "with (o) { log(Name); }\n"
                       "with (p) { log(Name); Name = \"changed\"; }\n"
                       "log(p.Name); o.Fail();"),
              "first|5|first|second|changed|!EOleException: OLE error 80020009: Fail: Exception "
              "occurred.\r\nDescription ::  it failed");
}

// --- Item list, Clear and registrations --------------------------------------------------------

TEST(ScriptItems, NewestEntryHidesAndClearKeepsModules) {
    TfsScript unit;
    unit.AddRTTI();
    unit.AddConst(u"Limit", u"Integer", Variant::FromInteger(1));
    unit.AddConst(u"LIMIT", u"Integer", Variant::FromInteger(2));  // visible: ignored
    EXPECT_EQ(unit.Find(u"limit")->GetValue().ToInteger(), 1);
    // Add does not look for an existing entry as AddConst does, so this variable is placed in
    // front of the constant. It has no value yet, which makes it easy to tell from the 1.
    unit.Add(u"limit", new TfsVariable(u"limit", TfsVarType::fvtInt, u"Integer"));
    EXPECT_TRUE(unit.FindLocal(u"Limit")->GetValue().IsNull());  // the newest hides the old

    unit.AddEnum(u"TColorKind", u"ckRed, ckGreen ,ckBlue");
    unit.AddEnumSet(u"TFlag", u"fa, fb, fc");
    // Enum members count up from 0, so the third is 2. Members of a set type are single bits, so
    // the third is 1 << 2 = 4 and values can be combined.
    EXPECT_EQ(unit.Find(u"ckBlue")->GetValue().ToInteger(), 2);
    EXPECT_EQ(unit.Find(u"fc")->GetValue().ToInteger(), 4);
    EXPECT_EQ(unit.Find(u"fc")->typ_, TfsVarType::fvtEnum);

    unit.Clear();
    EXPECT_EQ(unit.Find(u"Limit"), nullptr);
    EXPECT_EQ(unit.Find(u"ckRed"), nullptr);
    EXPECT_NE(unit.Find(u"Integer"), nullptr);  // module items survive
    EXPECT_NE(unit.Find(u"__StringHelper"), nullptr);
    // Clear spares the items of the built-in modules; removing those takes this separate call.
    unit.ClearRTTI();
    EXPECT_EQ(unit.Find(u"Integer"), nullptr);
}

TEST(ScriptItems, GlobalUnitClearKeepsTheBuiltInLibrary) {
    TfsScript* unit = GlobalUnit();
    ASSERT_NE(unit, nullptr);
    // Repeated calls return the same unit, so whatever a test adds to it is seen by later tests in
    // the process until it is cleared.
    EXPECT_EQ(GlobalUnit(), unit);
    EXPECT_NE(unit->Find(u"Integer"), nullptr);
    unit->AddMethod(
        u"function HostOnly: Integer",
        TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*, const std::u16string&,
                                 TfsMethodHelper&) { return Variant::FromInteger(1); }));
    ASSERT_NE(unit->Find(u"HostOnly"), nullptr);
    // Drops the host's function but keeps the library, without a new AddRTTI call.
    unit->Clear();
    EXPECT_EQ(unit->Find(u"HostOnly"), nullptr);
    EXPECT_NE(unit->Find(u"Integer"), nullptr);
    EXPECT_NE(unit->Find(u"ExceptionMessage"), nullptr);
}

TEST(ScriptItems, ExecutableLinesPerUnit) {
    ScriptTestHost host;
    ASSERT_EQ(host.Compile("var a = 1;\n\nif (a > 0)\n  log(a);\nlog(2);"), "");
    EXPECT_EQ(host.Script().UnitLines(), std::vector<std::u16string>{u"=4,3,5,"});
    EXPECT_TRUE(host.Script().IsExecutableLine(4, u""));
    EXPECT_FALSE(host.Script().IsExecutableLine(2, u""));
    EXPECT_FALSE(host.Script().IsExecutableLine(4, u"NoSuchUnit"));
    host.Script().AddCodeLine(u"lib", u"7:3");
    // Only the line of a "line:column" position is kept, and a line already listed is not added
    // again, so 7:3 and 7:9 leave a single "7,".
    host.Script().AddCodeLine(u"lib", u"7:9");
    EXPECT_EQ(host.Script().UnitLines().back(), u"lib=7,");
}

TEST(ScriptTypes, TypeAcceptsTable) {
    using enum TfsVarType;
    TfsScript unit;
    unit.AddClass(u"TBase", u"");
    unit.AddClass(u"TDerived", u"TBase");
    // The target comes first: accepts(a, b) asks whether a value of type b may go where a is
    // expected. The type names matter only for classes and enums, so the other checks leave them
    // empty.
    auto accepts = [&](TfsVarType target, TfsVarType source, const char16_t* targetName = u"",
                       const char16_t* sourceName = u"") {
        return TypeAccepts({target, targetName}, {source, sourceName}, &unit);
    };
    EXPECT_TRUE(accepts(fvtInt, fvtFloat));
    EXPECT_TRUE(accepts(fvtInt, fvtEnum));
    EXPECT_FALSE(accepts(fvtBool, fvtInt));
    EXPECT_FALSE(accepts(fvtString, fvtInt));
    EXPECT_TRUE(accepts(fvtString, fvtChar));
    EXPECT_TRUE(accepts(fvtVariant, fvtConstructor));
    EXPECT_FALSE(accepts(fvtConstructor, fvtVariant));
    // A derived class fits where its base is expected, but not the reverse. This needs the unit,
    // in which TDerived was registered with TBase as its ancestor.
    EXPECT_TRUE(accepts(fvtClass, fvtClass, u"TBase", u"TDerived"));
    EXPECT_FALSE(accepts(fvtClass, fvtClass, u"TDerived", u"TBase"));
    // Enum types match by name, ignoring case.
    EXPECT_TRUE(accepts(fvtEnum, fvtEnum, u"TA", u"ta"));
    EXPECT_FALSE(accepts(fvtEnum, fvtEnum, u"TA", u"TB"));
    TfsVariable intVar(u"i", fvtInt, u"Integer");
    TfsVariable floatVar(u"f", fvtFloat, u"Double");
    // Assignment is stricter than TypeAccepts: a Double is accepted for an Integer above, yet may
    // not be assigned to an Integer variable. The other direction is allowed.
    EXPECT_FALSE(AssignAccepts(intVar, floatVar, &unit));
    EXPECT_TRUE(AssignAccepts(floatVar, intVar, &unit));
}

}  // namespace
}  // namespace kolvane
