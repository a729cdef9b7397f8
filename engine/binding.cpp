// The binding interface of TfsScript and the declaration-string reader.
#include "engine/binding.h"

#include <cassert>
#include <map>
#include <mutex>

#include "engine/object_handles.h"
#include "engine/tokenizer.h"
#include "engine/variant_operations.h"
#include "util/charset.h"

namespace kolvane {

namespace {

// Whether [text] equals the lower-case ASCII word [word], ignoring the case of ASCII letters
// (declaration keywords are ASCII).
bool IsWord(std::u16string_view text, std::u16string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != word[i]) return false;
    }
    return true;
}

// Trims blanks at both ends.
std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && text.front() <= u' ') text.remove_prefix(1);
    while (!text.empty() && text.back() <= u' ') text.remove_suffix(1);
    return text;
}

// Reads one character after skipping blanks; U+0000 at the end.
char16_t NextChar(TfsParser& parser) {
    parser.SkipSpaces();
    const std::u16string c = parser.GetChar();
    return c.empty() ? u'\0' : c[0];
}

// The identifier after the last ":" of [syntax].
std::u16string ResultTypeName(std::u16string_view syntax) {
    const std::size_t colon = syntax.rfind(u':');
    if (colon == std::u16string_view::npos) return std::u16string();
    std::u16string_view rest = syntax.substr(colon + 1);
    while (!rest.empty() && rest.front() <= u' ') rest.remove_prefix(1);
    std::size_t length = 0;
    while (length < rest.size() &&
           (rest[length] == u'_' || (rest[length] >= u'0' && rest[length] <= u'9') ||
            (rest[length] >= u'A' && rest[length] <= u'Z') ||
            (rest[length] >= u'a' && rest[length] <= u'z') || rest[length] >= 128)) {
        ++length;
    }
    return std::u16string(rest.substr(0, length));
}

// A tokenizer in the default settings for reading one declaration. Registering the built-in
// library reads hundreds of declarations, so each thread keeps one tokenizer (and its buffers)
// for them; a declaration read while that one is busy (a default value's lookup may run host
// code that registers functions) gets a tokenizer of its own. Reading a declaration changes no
// setting but the identifier characters, so the shared tokenizer is reset to the defaults only
// after a declaration that changed them.
class DeclarationTokenizer {
  public:
    DeclarationTokenizer() {
        if (!sharedBusy_) {
            sharedBusy_ = true;
            parser_ = &Shared();
            if (sharedChanged_) {
                parser_->Clear();
                sharedChanged_ = false;
            }
        } else {
            own_ = std::make_unique<TfsParser>();
            parser_ = own_.get();
        }
    }
    ~DeclarationTokenizer() {
        if (own_ == nullptr) sharedBusy_ = false;
    }
    DeclarationTokenizer(const DeclarationTokenizer&) = delete;
    DeclarationTokenizer& operator=(const DeclarationTokenizer&) = delete;

    TfsParser& operator*() const { return *parser_; }

    // Adds the characters 128 to 255 to the identifier characters, for this declaration only.
    void AllowExtendedCharacters() const {
        for (char16_t c = 128; c < 256; ++c) parser_->IdentifierCharset()[c] = true;
        if (own_ == nullptr) sharedChanged_ = true;
    }

  private:
    static TfsParser& Shared() {
        thread_local TfsParser parser;
        return parser;
    }

    static thread_local bool sharedBusy_;
    static thread_local bool sharedChanged_;  // settings differ from the defaults
    TfsParser* parser_ = nullptr;
    std::unique_ptr<TfsParser> own_;
};

thread_local bool DeclarationTokenizer::sharedBusy_ = false;
thread_local bool DeclarationTokenizer::sharedChanged_ = false;

// Reads the declaration [syntax] into a new [Target] (a variable or a method helper): the
// object is made as soon as the name and result type are known, and the parameters go straight
// into its items, so registering a host function builds no throwaway variable.
template <class Target>
std::unique_ptr<Target> ReadDeclaration(std::u16string_view syntax, TfsScript* script) {
    const DeclarationTokenizer tokenizer;
    TfsParser& parser = *tokenizer;
    if (script->extendedCharset_) tokenizer.AllowExtendedCharacters();
    parser.SetText(syntax);
    std::u16string first = parser.GetWord();
    bool isMacro = false;
    if (first.size() >= 5 && IsWord(std::u16string_view(first).substr(0, 5), u"macro")) {
        isMacro = true;
        first = first.substr(5);
        if (first.empty()) first = parser.GetWord();
    }
    const std::u16string name = parser.GetIdent();
    std::u16string typeName;
    if (IsWord(first, u"function")) typeName = ResultTypeName(syntax);
    auto variable = std::make_unique<Target>(name, TypeCodeFromName(typeName, script), typeName);
    variable->isMacro_ = isMacro;

    if (NextChar(parser) != u'(') return variable;
    bool done = false;
    // Each pass reads one group "[var|const] a, b: type [= default]".
    for (int guard = 0; !done && guard < 1000; ++guard) {
        bool varFlag = false;
        std::vector<std::u16string> names;
        std::u16string groupType;
        Variant defValue = Variant::Null();
        bool typed = false;
        for (int inner = 0; inner < 1000; ++inner) {
            std::u16string ident = parser.GetIdent();
            if (IsWord(ident, u"var")) {
                varFlag = true;
                continue;
            }
            if (IsWord(ident, u"const")) continue;
            if (ident.empty()) {
                // A keyword such as "var" may come as a word; anything else ends the group.
                const std::u16string word = parser.GetWord();
                if (IsWord(word, u"var")) {
                    varFlag = true;
                    continue;
                }
                if (IsWord(word, u"const")) continue;
            } else {
                names.push_back(std::move(ident));
            }
            const char16_t c = NextChar(parser);
            if (c == u',') continue;
            if (c == u':') {
                parser.SkipSpaces();
                groupType = parser.GetIdent();
                if (groupType.empty()) groupType = parser.GetWord();
                typed = true;
                parser.SkipSpaces();
                const int before = parser.Position();
                if (NextChar(parser) == u'=') {
                    parser.SkipSpaces();
                    std::u16string token = parser.GetNumber();
                    if (token.empty()) token = parser.GetString();
                    if (token.empty()) {
                        const int minusAt = parser.Position();
                        if (NextChar(parser) == u'-') {
                            const std::u16string number = parser.GetNumber();
                            if (!number.empty()) token = u"-" + number;
                        }
                        if (token.empty()) parser.SetPosition(minusAt);
                    }
                    if (!token.empty()) {
                        defValue = token[0] == u'-' ? VarNegate(TokenToVariant(token.substr(1)))
                                                    : TokenToVariant(token);
                    } else {
                        const std::u16string ident2 = parser.GetIdent();
                        TfsCustomVariable* found = ident2.empty() ? nullptr : script->Find(ident2);
                        defValue = found != nullptr ? found->GetValue() : Variant::Null();
                    }
                } else {
                    parser.SetPosition(before);
                }
                break;
            }
            // ")" or the end of the text ends the whole list; untyped names are dropped.
            done = true;
            break;
        }
        if (typed) {
            const TfsVarType typ = TypeCodeFromName(groupType, script);
            for (std::size_t i = 0; i < names.size(); ++i) {
                const bool last = i + 1 == names.size();
                auto* param =
                    new TfsParamItem(names[i], typ, groupType, last && !defValue.IsNull(), varFlag);
                if (last) param->defValue_ = defValue;
                variable->Add(param);
            }
        }
        if (done) break;
        const char16_t c = NextChar(parser);
        if (c != u';') break;
    }
    return variable;
}

}  // namespace

std::unique_ptr<TfsCustomVariable> ParseDeclaration(std::u16string_view syntax, TfsScript* script) {
    return ReadDeclaration<TfsCustomVariable>(syntax, script);
}

std::unique_ptr<TfsMethodHelper> ParseMethodDeclaration(std::u16string_view syntax,
                                                        TfsScript* script) {
    return ReadDeclaration<TfsMethodHelper>(syntax, script);
}

// --- TfsScript binding operations -----------------------------------------------------------

void TfsScript::AddType(std::u16string_view typeName, TfsVarType parentType) {
    if (IsDeclared(typeName)) return;
    Add(typeName, new TfsTypeVariable(typeName, parentType, typeName));
}

namespace {
// The published-property tables by upper-cased class name. Filled by the host before bindings
// are made; guarded because hosts may register from any thread.
struct PublishedRegistry {
    std::mutex mutex;
    std::map<std::u16string, std::vector<TfsPublishedProperty>> tables;
};
PublishedRegistry& ThePublishedRegistry() {
    static PublishedRegistry registry;
    return registry;
}

// Adds the published properties of [binding]'s class as its members.
void ImportPublishedProperties(TfsClassVariable& binding) {
    PublishedRegistry& registry = ThePublishedRegistry();
    std::lock_guard lock(registry.mutex);
    auto found = registry.tables.find(binding.uppercaseName_);
    if (found == registry.tables.end()) return;
    for (const TfsPublishedProperty& property : found->second) {
        TfsVarType typ = TfsVarType::fvtInt;
        switch (property.kind) {
            case TfsPropertyKind::Char:
                typ = TfsVarType::fvtChar;
                break;
            case TfsPropertyKind::Enumeration: {
                const std::u16string upper = UpperCaseName(property.typeName);
                typ = upper == u"BOOLEAN" || upper == u"BOOL" ? TfsVarType::fvtBool
                                                              : TfsVarType::fvtEnum;
                break;
            }
            case TfsPropertyKind::Float:
                typ = TfsVarType::fvtFloat;
                break;
            case TfsPropertyKind::NarrowString:
            case TfsPropertyKind::WideString:
                typ = TfsVarType::fvtString;
                break;
            case TfsPropertyKind::Set:
                typ = TfsVarType::fvtEnum;
                break;
            case TfsPropertyKind::Class:
                typ = TfsVarType::fvtClass;
                break;
            case TfsPropertyKind::Variant:
                typ = TfsVarType::fvtVariant;
                break;
            default:
                typ = TfsVarType::fvtInt;
                break;
        }
        auto* helper = new TfsPropertyHelper(property.name, typ, property.typeName);
        helper->classRef_ = &binding;
        helper->isPublished_ = true;
        helper->isReadOnly_ = !property.write;
        helper->published_ = std::make_unique<TfsPublishedProperty>(property);
        binding.AddMember(helper);
    }
}
}  // namespace

void RegisterPublishedProperties(std::u16string_view className,
                                 std::vector<TfsPublishedProperty> properties) {
    PublishedRegistry& registry = ThePublishedRegistry();
    std::lock_guard lock(registry.mutex);
    registry.tables[UpperCaseName(className)] = std::move(properties);
}

std::vector<TfsPublishedProperty> PublishedPropertiesOf(std::u16string_view className) {
    PublishedRegistry& registry = ThePublishedRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.tables.find(UpperCaseName(className));
    if (found == registry.tables.end()) return {};
    return found->second;
}

namespace {
// A new binding of [className] with its published properties and its ancestor's default
// property. The ancestor is looked up once [script] lists the binding under its name (added
// here, or pending and being built), so a class naming itself as its ancestor finds nothing.
TfsClassVariable* MakeClassBinding(TfsScript& script, std::u16string_view className,
                                   std::u16string_view ancestor, bool addToScript) {
    auto* binding = new TfsClassVariable(className, ancestor, &script);
    ImportPublishedProperties(*binding);
    if (addToScript) script.Add(className, binding);
    if (TfsClassVariable* parent = script.FindClass(ancestor);
        parent != nullptr && parent != binding) {
        binding->defProperty_ = parent->defProperty_;
    }
    return binding;
}
}  // namespace

TfsClassVariable* TfsScript::AddClass(std::u16string_view className, std::u16string_view ancestor) {
    if (IsDeclared(className)) return nullptr;
    return MakeClassBinding(*this, className, ancestor, true);
}

void TfsScript::AddConst(std::u16string_view name, std::u16string_view typ, const Variant& value) {
    if (IsDeclared(name)) return;
    auto* variable = new TfsVariable(name, TypeCodeFromName(typ, this), typ);
    variable->SetValue(value);
    variable->isReadOnly_ = true;
    Add(name, variable);
}

void TfsScript::AddVariable(std::u16string_view name, std::u16string_view typ,
                            const Variant& value) {
    if (IsDeclared(name)) return;
    auto* variable = new TfsVariable(name, TypeCodeFromName(typ, this), typ);
    variable->SetValue(value);
    variable->onGetVarValue_ = onGetVarValue_;
    Add(name, variable);
}

void TfsScript::AddObject(std::u16string_view name, HostObject& object) {
    AddVariable(name, Utf8ToText(object.ClassName()), Variant::FromInteger(object.Handle()));
}

namespace {
// AddEnum and AddEnumSet: [bits] chooses the values 1, 2, 4, ... instead of 0, 1, 2, ...
void AddEnumeration(TfsScript& script, std::u16string_view typ, std::u16string_view names,
                    bool bits) {
    script.Add(typ, new TfsVariable(typ, TfsVarType::fvtEnum, typ));
    std::int64_t index = 0;
    std::size_t start = 0;
    while (start <= names.size()) {
        std::size_t comma = names.find(u',', start);
        if (comma == std::u16string_view::npos) comma = names.size();
        const std::u16string_view entry = Trim(names.substr(start, comma - start));
        auto* value = new TfsVariable(entry, TfsVarType::fvtEnum, typ);
        value->value_ = Variant::FromInteger(
            static_cast<std::int32_t>(bits ? (std::int64_t{1} << (index & 31)) : index));
        value->isReadOnly_ = true;
        script.Add(entry, value);
        ++index;
        start = comma + 1;
    }
}
}  // namespace

void TfsScript::AddEnum(std::u16string_view typ, std::u16string_view names) {
    AddEnumeration(*this, typ, names, false);
}

void TfsScript::AddEnumSet(std::u16string_view typ, std::u16string_view names) {
    AddEnumeration(*this, typ, names, true);
}

namespace {
// A method helper taking over the name, type and parameters of [syntax]'s declaration.
TfsMethodHelper* MakeMethodHelper(std::u16string_view syntax, TfsScript* script,
                                  std::u16string_view category, std::u16string_view description) {
    TfsMethodHelper* helper = ReadDeclaration<TfsMethodHelper>(syntax, script).release();
    helper->syntax_ = syntax;
    helper->category_ = category;
    helper->description_ = description.empty() ? helper->name_ : std::u16string(description);
    return helper;
}
}  // namespace

TfsMethodHelper* TfsScript::AddMethod(std::u16string_view syntax, TfsCallMethodNewEvent callEvent,
                                      std::u16string_view category,
                                      std::u16string_view description) {
    TfsMethodHelper* helper = MakeMethodHelper(syntax, this, category, description);
    helper->onCallNew_ = std::move(callEvent);
    Add(helper->name_, helper);
    return helper;
}

TfsMethodHelper* TfsScript::AddMethod(std::u16string_view syntax, TfsCallMethodEvent callEvent,
                                      std::u16string_view category,
                                      std::u16string_view description) {
    TfsMethodHelper* helper = MakeMethodHelper(syntax, this, category, description);
    helper->onCall_ = std::move(callEvent);
    Add(helper->name_, helper);
    return helper;
}

// --- Host tables --------------------------------------------------------------------------------

namespace {

bool IsAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}
bool IsAsciiIdentChar(char16_t c) {
    return IsAsciiLetter(c) || (c >= u'0' && c <= u'9');
}

}  // namespace

std::u16string_view PlainDeclaredName(std::u16string_view syntax) {
    std::size_t at = 0;
    const auto skipBlanks = [&] {
        while (at < syntax.size() && syntax[at] <= u' ') ++at;
    };
    // Reads an identifier starting with a letter: its length, 0 when there is none or when a
    // character above ASCII follows it (the tokenizer would take that in).
    const auto readWord = [&]() -> std::size_t {
        const std::size_t start = at;
        if (at >= syntax.size() || !IsAsciiLetter(syntax[at])) return 0;
        while (at < syntax.size() && IsAsciiIdentChar(syntax[at])) ++at;
        if (at < syntax.size() && syntax[at] >= 127) return 0;
        return at - start;
    };
    skipBlanks();
    const std::size_t keywordStart = at;
    const std::size_t keywordLength = readWord();
    if (keywordLength == 0) return {};
    if (keywordLength >= 5 && IsWord(syntax.substr(keywordStart, 5), u"macro")) return {};
    skipBlanks();
    const std::size_t nameStart = at;
    const std::size_t nameLength = readWord();
    if (nameLength == 0) return {};
    return syntax.substr(nameStart, nameLength);
}

namespace {

// The helper of the function [row], its handler receiving [context].
TfsMethodHelper* MakeFunctionHelper(TfsScript& script, const TfsFunctionRow& row, void* context) {
    TfsMethodHelper* helper = MakeMethodHelper(row.declaration, &script, row.category, u"");
    helper->method_ = row.handler;
    helper->hostContext_ = context;
    return helper;
}

// Builds the helper of a function row registered as pending (AddFunctions).
TfsItemList* BuildFunctionRow(TfsScript& script, const void* row, void* context) {
    const auto& function = *static_cast<const TfsFunctionRow*>(row);
    TfsMethodHelper* helper = MakeFunctionHelper(script, function, context);
    assert(helper->name_ == PlainDeclaredName(function.declaration));
    return helper;
}

// Builds the binding of a class row registered as pending (AddClass), members included.
TfsItemList* BuildClassRow(TfsScript& script, const void* row, void* context) {
    const auto& classRow = *static_cast<const TfsClassRow*>(row);
    TfsClassVariable* binding = MakeClassBinding(script, classRow.name, classRow.ancestor, false);
    if (classRow.factory != nullptr) binding->factory_ = classRow.factory;
    for (const TfsMemberRow& member : classRow.members) AddMember(*binding, member, context);
    if (classRow.complete != nullptr) classRow.complete(*binding);
    return binding;
}

}  // namespace

void AddFunctions(TfsScript& script, std::span<const TfsFunctionRow> rows, void* context) {
    for (const TfsFunctionRow& row : rows) {
        if (row.handler == nullptr) continue;
        // Fast path: the helper is built when the script first names the function.
        if (const std::u16string_view name = PlainDeclaredName(row.declaration); !name.empty()) {
            script.AddPending(name, TfsPendingItem{BuildFunctionRow, &row, context});
            continue;
        }
        TfsMethodHelper* helper = MakeFunctionHelper(script, row, context);
        script.Add(helper->name_, helper);
    }
}

TfsCustomHelper* AddMember(TfsClassVariable& binding, const TfsMemberRow& member, void* context) {
    TfsMethodHelper* method = nullptr;
    switch (member.kind) {
        case TfsMemberKind::Method:
            method = binding.AddMethod(member.text, TfsCallMethodNewEvent());
            break;
        case TfsMemberKind::Constructor:
            method = binding.AddConstructor(member.text, TfsCallMethodNewEvent());
            break;
        case TfsMemberKind::IndexProperty:
            method = binding.AddIndexProperty(member.text, member.parameters, member.type,
                                              TfsCallMethodNewEvent(), member.indexWrite == nullptr);
            break;
        case TfsMemberKind::DefaultProperty:
            method = binding.AddDefaultProperty(member.text, member.parameters, member.type,
                                                TfsCallMethodNewEvent(),
                                                member.indexWrite == nullptr);
            break;
        case TfsMemberKind::Property: {
            TfsPropertyHelper* property = binding.AddProperty(member.text, member.type, TfsGetValueEvent());
            property->getter_ = member.getter;
            property->setter_ = member.setter;
            property->isReadOnly_ = member.setter == nullptr;
            property->hostContext_ = context;
            return property;
        }
    }
    method->method_ = member.method;
    method->indexWrite_ = member.indexWrite;
    method->hostContext_ = context;
    return method;
}

void AddClass(TfsScript& script, const TfsClassRow& row, void* context) {
    if (script.IsDeclared(row.name)) return;
    // Fast path: the binding and its members are built when the script first names the class.
    script.AddPending(row.name, TfsPendingItem{BuildClassRow, &row, context, true});
}

}  // namespace kolvane
