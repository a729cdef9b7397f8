// The script class TRegExp, CreateReg, _RegExp and the function handlers of the regular
// expressions, all bound to the run (RunServices) that executes the script.
#include "hostlib/regex/regex_library.h"

#include <mutex>
#include <string>
#include <typeinfo>

#include "engine/binding.h"
#include "engine/messages.h"
#include "engine/object_handles.h"
#include "engine/platform_object.h"
#include "engine/variables.h"
#include "hostlib/per_run/run_services.h"
#include "hostlib/regex/reg_exp.h"
#include "hostlib/regex/regex_routines.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

namespace {

// The pointer is the &run that AddRegExpClass hands to AddClass and AddFunctions. The cast is
// unchecked, so a row whose handler calls Run must be registered with a RunServices pointer as its
// context, and that run must outlive the script.
RunServices& Run(void* context) {
    return *static_cast<RunServices*>(context);
}

// The object a member is used on; raises for no object or one of another class.
TRegExp& Self(std::int32_t instance) {
    // The null test has to come before typeid, because typeid on a dereferenced null pointer
    // throws std::bad_typeid.
    HostObject* object = ResolveHandle(instance);
    // Fast path: TRegExp is final, so comparing the dynamic type replaces a dynamic_cast on
    // every member call (a MatchNext loop makes two per pass).
    if (object != nullptr && typeid(*object) == typeid(TRegExp)) {
        return *static_cast<TRegExp*>(object);
    }
    // A handle that resolves to an object of another class gives the cast error; one that resolves
    // to nothing gives the object reference error below. That last call must not return, as the
    // function has no value to give after it.
    if (object != nullptr) Raise(kInvalidCastClass, kInvalidCast);
    RaiseInvalidObjectReference(instance);
}

// An argument as text, without copying a UnicodeString (a page may be megabytes).
class TextArgument {
  public:
    explicit TextArgument(Variant value) : value_(std::move(value)) {
        // Only a value that is not a UnicodeString is converted, once, here; otherwise converted_
        // stays empty and View reads value_ directly.
        if (!value_.IsUnicodeString()) converted_ = value_.ToText();
    }
    std::u16string_view View() const {
        // The view points into this object, so the TextArgument must outlive each use of it. The
        // handlers below therefore keep theirs as named locals until the call they feed has
        // returned.
        return value_.IsUnicodeString() ? std::u16string_view(value_.Text()) : converted_;
    }

  private:
    Variant value_;
    std::u16string converted_;
};

// Matched texts reach scripts as narrow values holding UTF-8, tagged as such.
Variant Utf8Value(std::string_view bytes) {
    // The bytes are copied into a string of their own, so the script's value does not depend on
    // the view, which a later search or a new subject could leave stale.
    return Variant::FromNarrow(std::string(bytes), kCodePageUtf8);
}

bool IsAscii(std::u16string_view text) {
    for (char16_t c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// [value] converted to narrow and back to text (characters the ANSI code page lacks become
// "?"), as UTF-8.
std::string ThroughAnsi(const Variant& value) {
    // Text the object itself handed out, such as MatchString, comes back tagged as UTF-8 and
    // passes through unchanged, so characters the ANSI code page lacks survive. Bytes with another
    // tag, or tagged UTF-8 but malformed, are decoded to text first and then encoded again.
    if (value.IsNarrow()) {
        // A narrow value is already narrow: only its code page decides the text.
        if (value.NarrowCodePage() == kCodePageUtf8 && IsValidUtf8(value.NarrowBytes())) {
            return value.NarrowBytes();
        }
        return TextToUtf8(value.ToText());
    }
    const std::u16string text = value.ToText();
    // Fast path: ASCII text is the same in the ANSI code page and in UTF-8.
    if (IsAscii(text)) return TextToUtf8(text);
    // With 1252 as the ANSI code page, "é" becomes the byte E9, then "é" again, then the UTF-8
    // bytes C3 A9.
    return TextToUtf8(AnsiToText(TextToAnsi(text)));
}

// --- Members of the script class -------------------------------------------------------------

Variant GetPattern(void*, std::int32_t instance) {
    return Utf8Value(Self(instance).Pattern());
}

void SetPattern(void*, std::int32_t instance, const Variant& value) {
    // The narrow bytes as they are: ASCII patterns read the same in UTF-8.
    Self(instance).SetPattern(value.ToNarrowBytes());
}

// Raises when there is no current match instead of giving an empty text, so scripts test
// FoundMatch or the result of a search first.
Variant GetMatchString(void*, std::int32_t instance) {
    return Utf8Value(Self(instance).MatchedText());
}

// An assignment to MatchString is accepted and dropped; the current match stays as it was.
void IgnoreWrite(void*, std::int32_t, const Variant&) {}

Variant GetFoundMatch(void*, std::int32_t instance) {
    return Variant::FromBoolean(Self(instance).FoundMatch());
}

// Reading this property runs a search: it replaces the current match and moves start. Two reads in
// one pass therefore step over two matches.
Variant GetMatchNext(void*, std::int32_t instance) {
    return Variant::FromBoolean(Self(instance).MatchAgain());
}

// MatchCount: counts every match from the first byte; start is kept, the match is not.
Variant GetMatchCount(void*, std::int32_t instance) {
    TRegExp& regExp = Self(instance);
    const std::int64_t start = regExp.Start();
    regExp.SetStart(1);
    std::int32_t count = 0;
    // With the pattern \d and the subject "a1b22" the count is 3. The loop ends on an empty match
    // too, since start then moves on by a whole character. The last MatchAgain fails, which is why
    // no match is held afterwards.
    if (regExp.Match()) {
        do {
            ++count;
        } while (regExp.MatchAgain());
    }
    // Match and MatchAgain have moved start, so it is put back and a MatchNext loop that reads
    // MatchCount goes on from where it was.
    regExp.SetStart(start);
    return Variant::FromInteger(count);
}

// Counts the groups of the pattern, not those that took part: (a)|(b) on "a" gives 2, and
// SubMatchs[2] is then "".
Variant GetSubMatchCount(void*, std::int32_t instance) {
    return Variant::FromInteger(Self(instance).GroupCount());
}

// Both arguments take the trip through the ANSI code page and return to UTF-16, the form
// CreateRegExp expects. CreateReg skips that trip and passes its texts on as they are. The script
// receives a handle; the object belongs to the run.
Variant Create(void* context, std::int32_t, TfsMethodHelper& caller) {
    const std::u16string regex = Utf8ToText(ThroughAnsi(caller.ParamValues(0)));
    const std::u16string source = Utf8ToText(ThroughAnsi(caller.ParamValues(1)));
    return Variant::FromInteger(NewRegExp(Run(context), regex, source).Handle());
}

// SubMatchs[i]: a text index names a group.
Variant ReadSubMatchs(void*, std::int32_t instance, TfsMethodHelper& caller) {
    TRegExp& regExp = Self(instance);
    Variant index = caller.ParamValues(0);
    if (index.IsUnicodeString()) {
        // A UnicodeString index is taken as a name even when it consists of digits. GroupIndex
        // compiles the pattern if needed, so a pattern error can surface here.
        index = Variant::FromInteger(regExp.GroupIndex(TextToUtf8(index.Text())));
    }
    const std::int32_t number = index.ToInteger();
    // An unknown name or a negative number ends here, before Group can raise for a missing match.
    // Index 0 goes on and gives the whole match.
    if (number < 0) return Utf8Value("");
    return Utf8Value(regExp.Group(number));
}

// Matchs[i]: the text of match number i (0-based) from the first byte; start is kept, and the
// object holds that match afterwards (none when there are fewer).
Variant ReadMatchs(void*, std::int32_t instance, TfsMethodHelper& caller) {
    TRegExp& regExp = Self(instance);
    const std::int32_t wanted = caller.ParamValues(0).ToInteger();
    Variant result = Utf8Value("");
    const std::int64_t start = regExp.Start();
    regExp.SetStart(1);
    if (regExp.Match()) {
        std::int32_t number = 0;
        do {
            // With \d on "a1b2" and wanted 1, the first match "1" has number 0 and leaves start at
            // 3; the next search finds "2" as number 1 and stops. A negative index equals no
            // number, so the loop runs through the matches and the result stays "".
            if (number == wanted) {
                result = Utf8Value(regExp.MatchedText());
                break;
            }
            ++number;
        } while (regExp.MatchAgain());
    }
    regExp.SetStart(start);
    return result;
}

// Assignments to SubMatchs[i] and Matchs[i] change nothing; Null is returned only because the
// handler type needs a value.
Variant IgnoreIndexWrite(void*, std::int32_t, TfsMethodHelper&) {
    return Variant::Null();
}

// Free: an object the run owns for the script is freed; the default object and the object of
// a RegPick call belong to others and stay.
Variant Free(void* context, std::int32_t instance, TfsMethodHelper&) {
    // Self runs first, so a bad handle raises before the run is asked to free anything.
    Run(context).FreeRegExp(Self(instance));
    return Variant::Null();
}

Variant Replace(void*, std::int32_t instance, TfsMethodHelper& caller) {
    TRegExp& regExp = Self(instance);
    regExp.SetSubject(ThroughAnsi(caller.ParamValues(0)));
    // The result can be ignored: without a match the subject is still the source just set, and
    // that is what the script gets back. An empty ReplaceTo does not delete the matches but uses
    // the remembered replacement.
    regExp.ReplaceAll(ThroughAnsi(caller.ParamValues(1)));
    return Utf8Value(regExp.Subject());
}

// Match and test.
Variant MatchMember(void*, std::int32_t instance, TfsMethodHelper& caller) {
    TRegExp& regExp = Self(instance);
    regExp.SetSubject(ThroughAnsi(caller.ParamValues(0)));
    const Variant pattern = caller.ParamValues(1);
    // An empty pattern keeps the one already set: test('a1', '\d') gives true, and test('b') after
    // it searches with \d again and gives false.
    if (!pattern.ToText().empty()) {
        regExp.SetPattern(ThroughAnsi(pattern));
        regExp.SetStart(1);
    }
    // The search begins at the first byte and leaves start behind the match, so a following
    // MatchNext finds the second one.
    return Variant::FromBoolean(regExp.Match());
}

// The index of SubMatchs is a variant so that it can be a number or a group name, while Matchs
// takes only a number. Match and test share one handler and so behave alike.
constexpr TfsMemberRow kRegExpMembers[] = {
    Property(u"Pattern", u"string", GetPattern, SetPattern),
    Property(u"MatchString", u"string", GetMatchString, IgnoreWrite),
    Property(u"FoundMatch", u"boolean", GetFoundMatch),
    Property(u"MatchNext", u"boolean", GetMatchNext),
    Property(u"MatchCount", u"Integer", GetMatchCount),
    Property(u"SubMatchCount", u"Integer", GetSubMatchCount),
    Constructor(u"constructor Create(regex:string='';source:String='')", Create),
    IndexProperty(u"SubMatchs", u"variant", u"String", ReadSubMatchs, IgnoreIndexWrite),
    IndexProperty(u"Matchs", u"integer", u"String", ReadMatchs, IgnoreIndexWrite),
    Method(u"procedure Free", Free),
    Method(u"function Replace(Source,ReplaceTo:string):String", Replace),
    Method(u"function Match(Source:string;pattern:string=''):boolean", MatchMember),
    Method(u"function test(Source:string;pattern:string=''):boolean", MatchMember),
};

// No factory is given: scripts get their objects from Create or CreateReg, which hand each new one
// to the run.
constexpr TfsClassRow kRegExpClass = {
    .name = u"TRegExp",
    .ancestor = u"",
    .factory = nullptr,
    .members = kRegExpMembers,
    .summary =
        u"A regular expression (case-blind, multi-line) with its subject, matches and groups.",
};

// --- Functions --------------------------------------------------------------------------------

Variant CreateReg(void* context, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromInteger(
        NewRegExp(Run(context), caller.ParamValues(0).ToText(), caller.ParamValues(1).ToText())
            .Handle());
}

constexpr TfsFunctionRow kCreateReg[] = {
    {u"function CreateReg(regex:string='';source:String=''):TRegExp;", CreateReg, u"",
     u"A new regular-expression object, optionally with its pattern and subject."},
};

// The script a function was called in (its lookups start there).
TfsScript& CallingScript(RunServices& run, TfsMethodHelper& caller) {
    // The global script stands in when the caller has no script of its own; it is dereferenced
    // unchecked, so the run must have one by then.
    if (caller.Prog() != nullptr) return *caller.Prog();
    return *run.GlobalScripter();
}

}  // namespace

void RegisterRegExpProperties() {
    static std::once_flag once;
    // AddRegExpClass comes here for each script it sets up, but the property list is registered
    // once per process, even when several threads arrive together.
    std::call_once(once, [] {
        std::vector<TfsPublishedProperty> properties;
        // Builds one narrow-string property from a reader and a writer. Both are plain function
        // pointers, captured by value because the stored handlers outlive this call.
        auto narrow = [](const char16_t* name, std::string (*read)(const TRegExp&),
                         void (*write)(TRegExp&, std::string)) {
            TfsPublishedProperty property;
            property.name = name;
            property.kind = TfsPropertyKind::NarrowString;
            property.typeName = u"String";
            property.read = [read](HostObject& object) {
                return Utf8Value(read(dynamic_cast<TRegExp&>(object)));
            };
            property.write = [write](HostObject& object, const Variant& value) {
                write(dynamic_cast<TRegExp&>(object), value.ToNarrowBytes());
            };
            return property;
        };
        properties.push_back(narrow(
            u"RegEx", [](const TRegExp& regExp) { return regExp.Pattern(); },
            [](TRegExp& regExp, std::string value) { regExp.SetPattern(std::move(value)); }));
        properties.push_back(narrow(
            u"Replacement", [](const TRegExp& regExp) { return regExp.Replacement(); },
            [](TRegExp& regExp, std::string value) { regExp.SetReplacement(std::move(value)); }));
        TfsPublishedProperty options;
        options.name = u"Options";
        options.kind = TfsPropertyKind::Set;
        options.typeName = u"TRegExpOptions";
        // The set travels as an integer of RegExpOption bits: a new object reads 3,
        // case-insensitive (1) plus multi-line (2).
        options.read = [](HostObject& object) {
            return Variant::FromInteger(dynamic_cast<TRegExp&>(object).Options());
        };
        options.write = [](HostObject& object, const Variant& value) {
            dynamic_cast<TRegExp&>(object).SetOptions(value.ToInteger());
        };
        properties.push_back(std::move(options));
        TfsPublishedProperty name;
        name.name = u"Name";
        name.kind = TfsPropertyKind::WideString;
        name.typeName = u"String";
        name.read = [](HostObject& object) {
            return Variant::FromText(dynamic_cast<TRegExp&>(object).Name());
        };
        name.write = [](HostObject& object, const Variant& value) {
            dynamic_cast<TRegExp&>(object).SetName(value.ToText());
        };
        properties.push_back(std::move(name));
        TfsPublishedProperty tag;
        tag.name = u"Tag";
        tag.kind = TfsPropertyKind::Ordinal;
        tag.typeName = u"Integer";
        tag.read = [](HostObject& object) {
            return Variant::FromInteger(dynamic_cast<TRegExp&>(object).Tag());
        };
        tag.write = [](HostObject& object, const Variant& value) {
            dynamic_cast<TRegExp&>(object).SetTag(value.ToInteger());
        };
        properties.push_back(std::move(tag));
        RegisterPublishedProperties(u"TRegExp", std::move(properties));
    });
}

void AddRegExpClass(TfsScript& script, RunServices& run) {
    RegisterRegExpProperties();
    AddClass(script, kRegExpClass, &run);
    AddFunctions(script, kCreateReg, &run);
}

const TfsClassRow& RegExpClassRow() {
    return kRegExpClass;
}

// Whoever registers these rows must pass the RunServices pointer as context, since CreateReg casts
// it back.
std::span<const TfsFunctionRow> CreateRegRows() {
    return kCreateReg;
}

void AddRegExpObject(TfsScript& script, RunServices& run) {
    // A run without a default object leaves the name _RegExp undefined in the script.
    if (HostObject* regExp = run.DefaultRegExp(); regExp != nullptr) {
        script.AddObject(u"_RegExp", *regExp);
    }
}

TRegExp& NewRegExp(RunServices& run, std::u16string_view regex, std::u16string_view source) {
    std::unique_ptr<TRegExp> regExp = CreateRegExp(regex, source);
    // Taken before the move: ownership passes to the run, but the object stays at its address, so
    // the reference holds until the run frees it.
    TRegExp& result = *regExp;
    run.AddRegExp(std::move(regExp));
    return result;
}

// The third argument goes on as a Variant, unconverted, so RegMatchText sees its original type.
Variant RegMatchFunction(void*, std::int32_t, TfsMethodHelper& caller) {
    const TextArgument source(caller.ParamValues(0));
    const TextArgument pattern(caller.ParamValues(1));
    return Variant::FromText(
        RegMatchText(source.View(), pattern.View(), caller.ParamValues(2), nullptr));
}

Variant RegMatchsFunction(void*, std::int32_t, TfsMethodHelper& caller) {
    const TextArgument source(caller.ParamValues(0));
    const TextArgument patterns(caller.ParamValues(1));
    return Variant::FromText(
        RegMatchAlternatives(source.View(), patterns.View(), caller.ParamValues(2), nullptr));
}

Variant RegReplaceFunction(void*, std::int32_t, TfsMethodHelper& caller) {
    const TextArgument source(caller.ParamValues(0));
    const TextArgument pattern(caller.ParamValues(1));
    const TextArgument target(caller.ParamValues(2));
    return Variant::FromText(RegReplaceText(source.View(), pattern.View(), target.View(), nullptr));
}

Variant RegReplacesFunction(void*, std::int32_t, TfsMethodHelper& caller) {
    const TextArgument source(caller.ParamValues(0));
    const TextArgument list(caller.ParamValues(1));
    return Variant::FromText(RegReplacePairs(source.View(), list.View(), nullptr));
}

Variant RegPickFunction(void* context, std::int32_t, TfsMethodHelper& caller) {
    const TextArgument fun(caller.ParamValues(0));
    const TextArgument source(caller.ParamValues(1));
    const TextArgument pattern(caller.ParamValues(2));
    // An empty function name, source or pattern skips the pick without an error.
    if (!fun.View().empty() && !source.View().empty() && !pattern.View().empty()) {
        PickByPattern(Run(context), CallingScript(Run(context), caller), fun.View(), source.View(),
                      pattern.View(), caller.ParamValues(3));
    }
    // The script always gets "" back, whether or not anything was picked.
    return Variant::FromText(u"");
}

// Works like RegPickFunction, but cuts the source at a separator; an empty separator also means
// that nothing is done.
Variant SplitPickFunction(void* context, std::int32_t, TfsMethodHelper& caller) {
    const TextArgument fun(caller.ParamValues(0));
    const TextArgument source(caller.ParamValues(1));
    const TextArgument separator(caller.ParamValues(2));
    if (!fun.View().empty() && !source.View().empty() && !separator.View().empty()) {
        PickBySeparator(Run(context), CallingScript(Run(context), caller), fun.View(),
                        source.View(), separator.View(), caller.ParamValues(3));
    }
    return Variant::FromText(u"");
}

}  // namespace kolvane
