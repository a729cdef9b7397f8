// The grammar walker `TfsILParser`: turns script text into a syntax tree (the IL script).
//
// No language is built into the engine's code. The walker interprets a grammar document from
// the language registry: it sets up the tokenizer from the document's parser section, then walks
// the rules from `program` over the token stream, backtracking by restoring the tokenizer
// position, and writes the syntax tree as a TfsXMLDocument whose element names are the rules'
// `node` and `add` names. It also handles the "#language" directive on a script's first line,
// includes units named by import/uses statements, and records the first syntax error with its
// grammar message and the position where the failing element began.
//
// A grammar is compiled into a flat table of elements (kinds and attributes decoded, rule
// references looked up; see grammar_compiler.h), so the walk itself neither parses attribute
// text nor searches rules by name. The built-in languages were compiled when the program was
// built; the compiled form of a registered document is made once per process. Either is shared,
// read-only, by every walker that selects that language; registering the language again makes a
// new one. The output is kept as a list of lines (opening tags, closing tags, leaves) exactly as
// the rules describe it — dropping a failed alternative is cutting the list back to a remembered
// length — and turned into the document once at the end.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/grammar_compiler.h"
#include "engine/tokenizer.h"
#include "engine/xml_document.h"
#include "util/stop_request.h"

namespace kolvane {

// Nesting of rule elements deeper than this (an expression inside thousands of parentheses)
// raises "Stack overflow" instead of exhausting the thread's stack. The bound also keeps the
// builder's and the statements' own recursion over what was walked (an else-if chain is about
// six levels per link) well within an ordinary thread stack.
inline constexpr int kMaxRuleNesting = 10000;

// What the walker needs from the script it builds a tree for, and where it leaves the outcome.
// The script object fills it before a compile and reads the error fields afterwards; one context
// is shared by the main text's walker and the walkers of every unit it includes.
struct ILBuildContext {
    // Identifiers may also contain the characters 128 to 255.
    bool extendedCharset = false;
    // Supplies the text of the unit [unitName]; when empty, units are read from IncludePath.
    std::function<void(const std::u16string& unitName, std::u16string& unitText)> onGetUnit;
    // Folders searched for unit files, in order; a new script holds one empty entry (the
    // working directory).
    std::vector<std::u16string> includePath{std::u16string()};

    // The first syntax error: message, "line:column" position, and the unit it occurred in
    // (empty for the main text).
    std::u16string errorMsg;
    std::u16string errorPos;
    std::u16string errorUnit;
};

class TfsILParser {
  public:
    // A walker for [program] with empty grammar and tree documents and a default tokenizer.
    explicit TfsILParser(ILBuildContext& program);
    ~TfsILParser();
    TfsILParser(const TfsILParser&) = delete;
    TfsILParser& operator=(const TfsILParser&) = delete;

    // Configures the walker and its tokenizer for the registered language [langName]; raises
    // "Language '%s' not found" for an unknown name.
    void SelectLanguage(std::u16string_view langName);

    // Builds ILScript from [text]; true on success. The first recorded syntax error (or nothing)
    // is copied into the context's errorMsg and errorPos. Raises "Invalid language definition"
    // when the walk reaches a reference to a rule the grammar does not define, "Language '%s'
    // not found" for an unknown language in a directive, and the error of a unit file that
    // cannot be read.
    bool MakeILScript(std::u16string_view text);

    // The syntax tree built by MakeILScript (root element `program`).
    TfsXMLDocument& ILScript() { return *ilScript_; }
    // The grammar document of the selected language (shared by the walkers of that language,
    // hence read-only). A built-in language's document is loaded only when this is called.
    const TfsXMLDocument& Grammar() const;
    // The selected language's `types` element, null when its grammar has none. It is what
    // Grammar() holds under that name, without loading the document.
    const TfsXMLItem* GrammarTypes() const;
    // The tokenizer, configured by SelectLanguage.
    TfsParser& Parser() { return parser_; }
    ILBuildContext& Program() { return program_; }

    // The name of the selected language.
    const std::u16string& LangName() const { return langName_; }
    // Whether the language requires variables to be declared (true unless the grammar says
    // "declarevars" "0").
    bool NeedDeclareVars() const { return needDeclareVars_; }
    // The unit being built (empty for the main text).
    const std::u16string& UnitName() const { return unitName_; }
    void SetUnitName(std::u16string_view name) { unitName_ = name; }
    // Units already included in this compilation.
    std::vector<std::u16string>& UsesList() { return usesList_; }

    // What a walker holds of a selected language (defined in the source).
    struct CompiledGrammar;
    using Element = GrammarElement;

  private:
    struct Line;

    // The first error recorded and not dropped.
    struct PendingError {
        bool active = false;
        std::u16string message;
        std::u16string position;
    };

    // Sets the tokenizer up as the grammar [grammar] says.
    void ApplySettings(const CompiledGrammar& grammar);

    // Matches the element [index] at the current position (backtracking on failure).
    bool MatchElement(int index);
    // The loop forms, entered with the element's start position [p0].
    bool MatchLoop(const Element& element, int p0);
    // Whether [token] satisfies the token element [element].
    bool TokenMatches(const Element& element, std::u16string_view token) const;
    // Records [element]'s error at [p0] unless an error is pending already.
    void RecordError(const Element& element, int p0);
    // Wraps (or drops) the lines produced since [l0] by an element with a node name.
    void CloseNode(const Element& element, std::size_t l0, int p0, bool result);
    // Replaces the file leaves produced since [l0] by the units they name.
    void IncludeUnits(std::size_t l0);
    // Includes the unit [unitName], named at text position [position], at the end of the
    // output (once per compilation). A unit that cannot be read is a compile error there.
    void IncludeUnit(const std::u16string& unitName, int position);
    // The text of the unit file [unitName], searched along the include path.
    std::u16string ReadUnitFile(const std::u16string& unitName) const;
    // Emits a leaf element [name] holding [value], positioned at the current position.
    void EmitLeaf(std::u16string_view name, std::u16string_view value);
    // Emits the call of "Get" that stands for an embedded expression [token].
    void EmitFrStringFragment(std::u16string_view token);
    // The position reached from [position] by skipping blanks and comments.
    int PositionAfterBlanks(int position);
    // Appends the line:column text of the text position [position].
    void AppendPositionText(std::u16string& out, int position) const;
    // Builds ILScript from the output lines and the grammar's types element.
    void BuildDocument();

    ILBuildContext& program_;
    std::shared_ptr<const CompiledGrammar> grammar_;  // never null
    std::unique_ptr<TfsXMLDocument> ilScript_;
    std::u16string langName_;
    bool needDeclareVars_ = true;
    TfsParser parser_;
    std::u16string unitName_;
    std::vector<std::u16string> usesList_;

    std::deque<Line> lines_;       // the output of the walk (no relocation as it grows)
    std::vector<int> lineStarts_;  // 0, then the 1-based index of every LF of the text
    PendingError pending_;
    bool lastTerm_ = false;  // the `term` flag of the error recorded last
    int depth_ = 0;          // nesting of MatchElement, shared down into included units
    StopPoll stopPoll_;      // a stop request ends a long walk
    int furthest_ = 1;       // the furthest position a token was tried at, for "Syntax error"
};

}  // namespace kolvane
