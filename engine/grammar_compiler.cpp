// The grammar compiler: a loaded grammar document into the flat tables of grammar_compiler.h.
//
// The program's build runs this same code over the built-in documents (see
// grammars/grammar_table_generator.cpp), so whatever it decides here holds for built-in and
// registered languages alike.
#include "engine/grammar_compiler.h"

#include <map>
#include <optional>

#include "engine/messages.h"
#include "engine/tokenizer.h"
#include "engine/xml_document.h"
#include "util/ascii_case.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

using Kind = GrammarElementKind;

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + 32 : c;
}

std::u16string LowerAscii(std::u16string_view s) {
    std::u16string result(s);
    for (char16_t& c : result) c = LowerAscii(c);
    return result;
}

// The token kinds and groups by their (lower-cased) element names; anything else is a reference.
Kind KindOfName(std::u16string_view name) {
    static const struct {
        std::u16string_view name;
        Kind kind;
    } kKinds[] = {
        {u"char", Kind::Char},         {u"keyword", Kind::Keyword},
        {u"ident", Kind::Ident},       {u"number", Kind::Number},
        {u"string", Kind::String},     {u"frstring", Kind::FrString},
        {u"eol", Kind::Eol},           {u"sequence", Kind::Sequence},
        {u"switch", Kind::Switch},     {u"optionalswitch", Kind::OptionalSwitch},
        {u"loop", Kind::Loop},         {u"optionalloop", Kind::OptionalLoop},
        {u"optional", Kind::Optional},
    };
    for (const auto& entry : kKinds) {
        if (entry.name == name) return entry.kind;
    }
    return Kind::Reference;
}

// The attributes of a grammar element that the walker reads.
enum Attribute { kAttrText, kAttrNode, kAttrAdd, kAttrAddText, kAttrTerm, kAttrSkip, kAttrErr };
constexpr std::u16string_view kAttributeNames[] = {u"text", u"node", u"add", u"addtext",
                                                   u"term", u"skip", u"err"};
constexpr int kAttributeCount = 7;

// Whether [a] equals [b] ignoring case by the simple upper-case mapping (as attribute names
// are compared when a property is read).
bool SameNameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (a[i] < 128 && b[i] < 128) {
            if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
        } else if (UpperCaseUnit(a[i]) != UpperCaseUnit(b[i])) {
            return false;
        }
    }
    return true;
}

// The raw (still escaped) values of the attributes the walker reads, found in one pass over an
// element's attribute text. Each is found where TfsXMLItem::Prop would find it: the first place
// where the name, at the start or after a blank, is followed by '="'; none of the names holds
// a '=', so that place's name runs up to the first '=' after it.
struct RawAttributes {
    bool found[kAttributeCount] = {};
    std::u16string_view value[kAttributeCount];

    explicit RawAttributes(std::u16string_view text) {
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (at > 0 && text[at - 1] != u' ') continue;
            const std::size_t equals = text.find(u'=', at);
            if (equals == std::u16string_view::npos || equals + 1 >= text.size()) break;
            if (text[equals + 1] != u'"') continue;
            const std::u16string_view name = text.substr(at, equals - at);
            for (int i = 0; i < kAttributeCount; ++i) {
                if (found[i] || !SameNameIgnoringCase(name, kAttributeNames[i])) continue;
                const std::size_t start = equals + 2;
                std::size_t end = text.find(u'"', start);
                if (end == std::u16string_view::npos) end = text.size();
                found[i] = true;
                value[i] = text.substr(start, end - start);
            }
        }
    }

    // The decoded value of [attribute], empty when it is absent. Values without a character
    // reference are returned as they stand, otherwise decoded into [scratch].
    std::u16string_view Get(Attribute attribute, std::u16string& scratch) const {
        if (!found[attribute]) return {};
        const std::u16string_view raw = value[attribute];
        if (raw.find(u'&') == std::u16string_view::npos) return raw;
        scratch = DecodeXMLText(raw);
        return scratch;
    }
};

// The first child of [item] named [name] (ignoring case), or null.
const TfsXMLItem* ChildNamed(const TfsXMLItem* item, std::u16string_view name) {
    const int index = item->Find(name);
    return index >= 0 ? item->Items(index) : nullptr;
}

// Builds the tables of a loaded grammar document.
class GrammarCompiler {
  public:
    GrammarCompiler(const TfsXMLDocument& document, GrammarTableStorage& tables)
        : root_(document.Root()), tables_(tables) {
        const TfsXMLItem* parser = ChildNamed(root_, u"parser");
        if (parser != nullptr) {
            parser_ = parser;
            errors_ = ChildNamed(parser, u"errors");
        }
        if (errors_ != nullptr) errorTexts_.resize(static_cast<std::size_t>(errors_->Count()));
    }

    void Compile() {
        CompileSettings();
        CompileTypes();
        // One element per item below the root, plus "undefined": the table is sized once.
        const std::size_t count = CountItems(root_);
        tables_.elements.reserve(count + 1);
        tables_.children.reserve(count);
        tables_.elements.emplace_back();  // index 0: "undefined"
        for (int i = 0; i < root_->Count(); ++i) CompileElement(root_->Items(i), true);
        // References go to the first rule definition of their name.
        for (const auto& [index, name] : references_) {
            auto rule = rules_.find(name);
            if (rule != rules_.end()) tables_.elements[index].target = rule->second;
        }
        auto program = rules_.find(std::u16string_view(u"program"));
        tables_.programRule = program != rules_.end() ? program->second : 0;
    }

  private:
    // The parser section: the keywords and the tokenizer settings the walker applies.
    void CompileSettings() {
        using Setting = GrammarSetting;
        static const struct {
            std::u16string_view name;
            Setting setting;
        } kSettings[] = {
            {u"identchars", Setting::IdentChars},       {u"commentline1", Setting::CommentLine1},
            {u"commentline2", Setting::CommentLine2},   {u"commentblock1", Setting::CommentBlock1},
            {u"commentblock2", Setting::CommentBlock2}, {u"stringquotes", Setting::StringQuotes},
            {u"hexsequence", Setting::HexSequence},     {u"specstrchar", Setting::SpecStrChar},
            {u"declarevars", Setting::DeclareVars},     {u"skipeol", Setting::SkipEol},
            {u"skipchar", Setting::SkipChar},           {u"casesensitive", Setting::CaseSensitive},
        };
        if (parser_ == nullptr) return;
        if (const TfsXMLItem* keywords = ChildNamed(parser_, u"keywords")) {
            for (int i = 0; i < keywords->Count(); ++i) {
                tables_.keywords.push_back(AddText(keywords->Items(i)->Name()));
            }
        }
        for (int i = 0; i < parser_->Count(); ++i) {
            const TfsXMLItem* setting = parser_->Items(i);
            const std::u16string name = LowerAscii(setting->Name());
            for (const auto& entry : kSettings) {
                if (entry.name == name) {
                    tables_.settings.push_back({entry.setting, AddText(setting->Prop(u"text"))});
                    break;
                }
            }
        }
    }

    // The `types` element, item by item, for the program builder.
    void CompileTypes() {
        const TfsXMLItem* types = ChildNamed(root_, u"types");
        if (types == nullptr) return;
        std::vector<std::pair<const TfsXMLItem*, std::uint32_t>> pending{{types, 0}};
        while (!pending.empty()) {
            const auto [item, depth] = pending.back();
            pending.pop_back();
            tables_.types.push_back({depth, AddText(item->Name()), AddText(item->Text())});
            for (int i = item->Count(); i > 0; --i)
                pending.emplace_back(item->Items(i - 1), depth + 1);
        }
    }

    // The number of items below [root].
    static std::size_t CountItems(const TfsXMLItem* root) {
        std::size_t count = 0;
        std::vector<const TfsXMLItem*> pending{root};
        while (!pending.empty()) {
            const TfsXMLItem* item = pending.back();
            pending.pop_back();
            count += static_cast<std::size_t>(item->Count());
            for (int i = 0; i < item->Count(); ++i) pending.push_back(item->Items(i));
        }
        return count;
    }

    // Adds the grammar element [item] (a rule definition when [isRule]) and its children to the
    // table; returns its index.
    int CompileElement(const TfsXMLItem* item, bool isRule) {
        GrammarElement element;
        const std::u16string name = LowerAscii(item->Name());
        element.kind = isRule ? Kind::Rule : KindOfName(name);

        // Each value is used before the next one is read: a decoded value lives in [scratch].
        const RawAttributes attributes(item->Text());
        std::u16string scratch;
        element.text = AddLowerCased(attributes.Get(kAttrText, scratch));
        const std::u16string_view node = attributes.Get(kAttrNode, scratch);
        element.node = AddText(node);
        element.nodeIsUses = SameIgnoringAsciiCase(node, u"uses");
        element.nodeIsExpr = SameIgnoringAsciiCase(node, u"expr");
        element.add = AddText(attributes.Get(kAttrAdd, scratch));
        element.addText = AddText(attributes.Get(kAttrAddText, scratch));
        element.term = attributes.Get(kAttrTerm, scratch) == u"1";
        const std::u16string_view skip = attributes.Get(kAttrSkip, scratch);
        element.noSkip = element.kind == Kind::Char && skip == u"0";
        element.dropErrorAfterIteration =
            (element.kind == Kind::Loop || element.kind == Kind::OptionalLoop) && skip == u"1";
        const std::u16string_view err = attributes.Get(kAttrErr, scratch);
        if (!err.empty()) {
            element.hasError = true;
            element.errorMessage = ErrorMessage(err);
        }

        const int index = static_cast<int>(tables_.elements.size());
        tables_.elements.push_back(element);
        if (element.kind == Kind::Rule) rules_.emplace(name, index);  // the first wins
        if (element.kind == Kind::Reference) references_.emplace_back(index, name);

        const std::size_t mark = childStack_.size();
        for (int i = 0; i < item->Count(); ++i) {
            const int child = CompileElement(item->Items(i), false);
            childStack_.push_back(child);
        }
        GrammarElement& compiled = tables_.elements[index];
        compiled.firstChild = static_cast<std::uint32_t>(tables_.children.size());
        compiled.childCount = static_cast<std::uint32_t>(childStack_.size() - mark);
        tables_.children.insert(tables_.children.end(), childStack_.begin() + mark,
                                childStack_.end());
        childStack_.resize(mark);
        return index;
    }

    // Appends [text] to the pool; an empty text takes no room and reads as "none".
    GrammarText AddText(std::u16string_view text) {
        if (text.empty()) return {};
        GrammarText span{static_cast<std::uint32_t>(tables_.pool.size()),
                         static_cast<std::uint32_t>(text.size())};
        tables_.pool.append(text);
        return span;
    }

    GrammarText AddLowerCased(std::u16string_view text) {
        const GrammarText span = AddText(text);
        for (std::size_t i = span.offset; i < span.offset + span.length; ++i) {
            tables_.pool[i] = LowerAscii(tables_.pool[i]);
        }
        return span;
    }

    // The message of the error code [code] from the parser section's error list. A code without
    // a message there would report an empty error, which a compile takes for success: such a
    // grammar is refused.
    GrammarText ErrorMessage(std::u16string_view code) {
        if (errors_ == nullptr) Raise(kLanguageErrorClass, kInvalidLanguageDefinition);
        const int messageIndex = errors_->Find(code);
        if (messageIndex < 0) Raise(kLanguageErrorClass, kInvalidLanguageDefinition);
        std::optional<GrammarText>& text = errorTexts_[static_cast<std::size_t>(messageIndex)];
        if (!text) text = AddText(errors_->Items(messageIndex)->Prop(u"text"));
        return *text;
    }

    const TfsXMLItem* root_;
    GrammarTableStorage& tables_;
    const TfsXMLItem* parser_ = nullptr;  // the parser section
    const TfsXMLItem* errors_ = nullptr;  // its error list
    std::vector<std::optional<GrammarText>> errorTexts_;
    std::map<std::u16string, int, std::less<>> rules_;        // lower-cased rule name to element
    std::vector<std::pair<int, std::u16string>> references_;  // element, lower-cased rule name
    std::vector<int> childStack_;  // children of the elements being compiled
};

}  // namespace

void CompileGrammar(const TfsXMLDocument& document, GrammarTableStorage& tables) {
    GrammarCompiler(document, tables).Compile();
}

}  // namespace kolvane
