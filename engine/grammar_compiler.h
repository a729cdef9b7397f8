// The compiled form of a grammar document, and the compiler that makes it.
//
// The walker does not read a grammar document while it walks: the document is compiled into
// flat tables first — one row per element with its kind and attributes decoded and its rule
// references resolved, the children of every element in one list, every text in one pool — and
// the tokenizer settings, keywords and `types` element of its parser section beside them.
// Nothing in the tables points anywhere but into the tables (texts are offsets into the pool),
// so the same tables can be made at run time from a registered document or written out as
// constant data when the program is built: the built-in languages are compiled by this very
// compiler at build time (grammars/grammar_table_generator.cpp) and cost nothing at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

class TfsXMLDocument;

// The kinds of grammar element.
enum class GrammarElementKind : std::uint8_t {
    Rule,  // a rule definition (a direct child of the grammar root)
    Char,
    Keyword,
    Ident,
    Number,
    String,
    FrString,
    Eol,
    Sequence,
    Switch,
    OptionalSwitch,
    Loop,
    OptionalLoop,
    Optional,
    Reference,  // a reference to the rule definition of that name
};

// A piece of a compiled grammar's text pool; an empty span stands for "none".
struct GrammarText {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool operator==(const GrammarText&) const = default;
};

// One element of a compiled grammar: a few words, its texts in the pool and its children in the
// child list.
struct GrammarElement {
    GrammarElementKind kind = GrammarElementKind::Sequence;
    bool hasError = false;                 // `err` names a message
    bool term = false;                     // `term` "1"
    bool noSkip = false;                   // `skip` "0" on char: no blank skipping before it
    bool dropErrorAfterIteration = false;  // `skip` "1" on loops
    bool nodeIsUses = false;               // the node "uses", which includes units
    bool nodeIsExpr = false;               // the node "expr", which also records where it ends
    std::int32_t target = 0;               // a reference's rule definition, 0 when undefined
    std::uint32_t firstChild = 0;          // the children: child list [firstChild, +childCount)
    std::uint32_t childCount = 0;
    GrammarText text;          // lower-cased: the token text required, or a loop's separator
    GrammarText addText;       // fixed leaf text, empty for none
    GrammarText errorMessage;  // the message `err` names
    GrammarText node;          // node name, empty for none
    GrammarText add;           // leaf name, empty for none
    bool operator==(const GrammarElement&) const = default;
};

// The tokenizer settings of the parser section that the walker applies.
enum class GrammarSetting : std::uint8_t {
    IdentChars,
    CommentLine1,
    CommentLine2,
    CommentBlock1,
    CommentBlock2,
    StringQuotes,
    HexSequence,
    SpecStrChar,
    DeclareVars,
    SkipEol,
    SkipChar,
    CaseSensitive,
};

// A setting with its (decoded) value.
struct GrammarSettingValue {
    GrammarSetting setting = GrammarSetting::IdentChars;
    GrammarText value;
    bool operator==(const GrammarSettingValue&) const = default;
};

// One item of the document's `types` element, in document order: the element itself at depth
// 0, its children at depth 1 and so on. Name and attribute text are kept as the document holds
// them (the text still escaped), so the element can be rebuilt exactly.
struct GrammarTypesItem {
    std::uint32_t depth = 0;
    GrammarText name;
    GrammarText text;
    bool operator==(const GrammarTypesItem&) const = default;
};

// A compiled grammar as views: over the vectors of GrammarTableStorage, or over constant data.
struct GrammarTables {
    std::span<const GrammarElement> elements;       // index 0 stands for "undefined"
    std::span<const std::int32_t> children;         // the children of every element, each together
    std::u16string_view pool;                       // every text of the grammar
    std::span<const GrammarSettingValue> settings;  // in document order
    std::span<const GrammarText> keywords;          // in document order
    std::span<const GrammarTypesItem> types;        // empty when there is no `types` element
    std::int32_t programRule = 0;                   // the rule `program`, 0 when there is none

    std::u16string_view Text(GrammarText span) const {
        return pool.substr(span.offset, span.length);
    }
    std::span<const std::int32_t> Children(const GrammarElement& element) const {
        return children.subspan(element.firstChild, element.childCount);
    }
};

// The tables of a grammar compiled at run time.
struct GrammarTableStorage {
    std::vector<GrammarElement> elements;
    std::vector<std::int32_t> children;
    std::u16string pool;
    std::vector<GrammarSettingValue> settings;
    std::vector<GrammarText> keywords;
    std::vector<GrammarTypesItem> types;
    std::int32_t programRule = 0;

    // Views over this storage; valid while it is neither changed nor moved.
    GrammarTables View() const {
        return {elements, children, pool, settings, keywords, types, programRule};
    }
};

// Compiles the loaded grammar [document] into [tables] (which must be empty). Raises "Invalid
// language definition" when an element's `err` names a message the parser section lacks.
void CompileGrammar(const TfsXMLDocument& document, GrammarTableStorage& tables);

}  // namespace kolvane
