// The grammar walker: rule matching, node wrapping, error recording and unit inclusion.
//
// Every element of the grammar is matched by MatchElement, which follows the same steps for all
// kinds: read (or test) what the element stands for, then on success wrap the output in the
// element's node, emit its `add` leaf and match its children; on failure record its error and
// restore the tokenizer position. Output lines are only ever appended, inserted at a remembered
// line count (a node's opening tag) or cut back to one, so every node's tags stay balanced.
#include "engine/grammar_walker.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>

#include "engine/language_registry.h"
#include "engine/messages.h"
#include "engine/script_call.h"
#include "util/ascii_case.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/script_file.h"
#include "util/stream.h"

namespace kolvane {

// What a walker holds of a selected language: the tables (compiled at build time for a built-in
// document, else here from the registered one), the keyword list made from them, and the
// document itself, read only when someone asks for it.
struct TfsILParser::CompiledGrammar {
    GrammarTables tables;
    GrammarTableStorage storage;  // the tables of a grammar compiled at run time
    KeywordList keywords;
    LanguageDocument source;  // the registered document

    // The document, loaded at the first call (a built-in language is never parsed otherwise).
    const TfsXMLDocument& Document() const {
        std::call_once(documentLoaded_, [this] {
            if (!document_) {
                document_ = std::make_unique<TfsXMLDocument>();
                document_->LoadFromBytes(source.bytes);
            }
        });
        return *document_;
    }
    // Keeps [document] (the one the tables were compiled from) as the document.
    void SetDocument(std::unique_ptr<TfsXMLDocument> document) { document_ = std::move(document); }

    // The `types` element, built from the tables at the first call; null when there is none.
    const TfsXMLItem* Types() const {
        if (tables.types.empty()) return nullptr;
        std::call_once(typesBuilt_, [this] {
            types_ = std::make_unique<TfsXMLDocument>();
            std::vector<TfsXMLItem*> stack;
            for (const GrammarTypesItem& row : tables.types) {
                stack.resize(row.depth);
                TfsXMLItem* item = stack.empty() ? types_->Root() : stack.back()->Add();
                item->SetName(std::u16string(tables.Text(row.name)));
                item->SetText(std::u16string(tables.Text(row.text)));
                stack.push_back(item);
            }
        });
        return types_->Root();
    }

  private:
    mutable std::once_flag documentLoaded_;
    mutable std::unique_ptr<TfsXMLDocument> document_;
    mutable std::once_flag typesBuilt_;
    mutable std::unique_ptr<TfsXMLDocument> types_;
};

// One line of output: an opening tag, a closing tag or a leaf element. Positions are kept as
// text indexes and turned into line:column only when the document is built.
struct TfsILParser::Line {
    enum class Kind : std::uint8_t { Open, Close, Leaf };

    Kind kind = Kind::Leaf;
    bool raw = false;          // [value] holds the attribute text itself (copied subtrees)
    std::u16string_view name;  // interned, or in the pool of the grammar walked
    int pos = 0;               // `pos`: a 1-based text position
    int pos1 = 0;              // `pos1` of an expression, 0 for none
    std::u16string value;      // a leaf's `text` before escaping, or the raw attribute text
};

namespace {

using Kind = GrammarElementKind;

// The one stored copy of [name], for as long as the process runs. Element names come from
// grammar documents, so the set stays small; output lines refer to names instead of each
// holding a copy.
const std::u16string& InternName(std::u16string_view name) {
    static std::mutex mutex;
    static std::set<std::u16string, std::less<>> names;
    std::lock_guard lock(mutex);
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(name).first;
    return *it;
}

// Text with characters up to the blank removed from both ends.
std::u16string_view Trim(std::u16string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && s[begin] <= u' ') ++begin;
    while (end > begin && s[end - 1] <= u' ') --end;
    return s.substr(begin, end - begin);
}

// Counts one level of MatchElement nesting for as long as it lives; raises "Stack overflow" past
// kMaxRuleNesting levels or near the end of the thread's stack, whichever comes first.
class NestingGuard {
  public:
    explicit NestingGuard(int& depth) : depth_(depth) {
        if (++depth_ > kMaxRuleNesting || script_call::StackNearlyExhausted()) {
            --depth_;
            Raise(kStackOverflowClass, kStackOverflow);
        }
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

  private:
    int& depth_;
};

}  // namespace

namespace {

using CompiledGrammar = TfsILParser::CompiledGrammar;

// The compiled grammars of the registered documents, by registration stamp. Compiling happens
// outside the lock; two threads that miss together both compile, and either result serves.
class GrammarCache {
  public:
    std::shared_ptr<const CompiledGrammar> Get(std::u16string_view langName) {
        const LanguageDocument document = FindLanguageDocument(langName);
        {
            std::lock_guard lock(mutex_);
            for (const Entry& entry : entries_) {
                if (entry.stamp == document.stamp) return entry.grammar;
            }
        }
        auto grammar = std::make_shared<CompiledGrammar>();
        grammar->source = document;
        if (document.builtInTables != nullptr) {
            // Fast path: a built-in language still registered with its own document was
            // compiled when the program was built.
            grammar->tables = *document.builtInTables;
        } else {
            auto loaded = std::make_unique<TfsXMLDocument>();
            loaded->LoadFromBytes(document.bytes);
            CompileGrammar(*loaded, grammar->storage);
            grammar->tables = grammar->storage.View();
            grammar->SetDocument(std::move(loaded));
        }
        for (const GrammarText keyword : grammar->tables.keywords) {
            grammar->keywords.Add(grammar->tables.Text(keyword));
        }

        std::lock_guard lock(mutex_);
        // A language that was replaced keeps no compiled form of its old document.
        std::erase_if(entries_, [&](const Entry& entry) {
            return SameIgnoringAsciiCase(entry.name, langName);
        });
        entries_.push_back({std::u16string(langName), document.stamp, grammar});
        return grammar;
    }

  private:
    struct Entry {
        std::u16string name;
        std::uint64_t stamp;
        std::shared_ptr<const CompiledGrammar> grammar;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

std::shared_ptr<const CompiledGrammar> CompiledGrammarOf(std::u16string_view langName) {
    static GrammarCache cache;
    return cache.Get(langName);
}

// The grammar of a walker that has selected no language: no rules at all.
std::shared_ptr<const CompiledGrammar> EmptyGrammar() {
    static const std::shared_ptr<const CompiledGrammar> empty = [] {
        static constexpr GrammarElement kUndefined[1] = {};
        auto grammar = std::make_shared<CompiledGrammar>();
        grammar->tables.elements = kUndefined;
        grammar->SetDocument(std::make_unique<TfsXMLDocument>());
        return grammar;
    }();
    return empty;
}

}  // namespace

TfsILParser::TfsILParser(ILBuildContext& program)
    : program_(program), grammar_(EmptyGrammar()), ilScript_(std::make_unique<TfsXMLDocument>()) {}

TfsILParser::~TfsILParser() = default;

// ---- Selecting a language ----

const TfsXMLDocument& TfsILParser::Grammar() const {
    return grammar_->Document();
}

const TfsXMLItem* TfsILParser::GrammarTypes() const {
    return grammar_->Types();
}

void TfsILParser::SelectLanguage(std::u16string_view langName) {
    // Output lines name their elements in the pool of the grammar they came from.
    lines_.clear();
    parser_.Clear();
    langName_ = langName;
    grammar_ = CompiledGrammarOf(langName);
    ApplySettings(*grammar_);
    if (program_.extendedCharset) {
        for (int c = 128; c <= 255; ++c) parser_.IdentifierCharset().set(c);
    }
}

void TfsILParser::ApplySettings(const CompiledGrammar& grammar) {
    using Setting = GrammarSetting;
    // The tokenizer's Clear keeps CaseSensitive and CommentLine2, and the declaration rule is the
    // walker's own: all three go back to their defaults here, so that a language chosen by the
    // directive gets none of the settings of the language the script object named.
    parser_.SetCaseSensitive(false);
    parser_.SetCommentLine2(u"");
    needDeclareVars_ = true;
    parser_.Keywords() = grammar.keywords;
    for (const GrammarSettingValue& entry : grammar.tables.settings) {
        const std::u16string_view value = grammar.tables.Text(entry.value);
        switch (entry.setting) {
            case Setting::IdentChars:
                parser_.ConstructCharset(value);
                break;
            case Setting::CommentLine1:
                parser_.SetCommentLine1(value);
                break;
            case Setting::CommentLine2:
                parser_.SetCommentLine2(value);
                break;
            case Setting::CommentBlock1:
                parser_.SetCommentBlock1(value);
                break;
            case Setting::CommentBlock2:
                parser_.SetCommentBlock2(value);
                break;
            case Setting::StringQuotes:
                parser_.SetStringQuotes(value);
                break;
            case Setting::HexSequence:
                parser_.SetHexSequence(value);
                break;
            case Setting::SpecStrChar:
                if (value == u"1") parser_.SetSpecStrChar(true);
                break;
            case Setting::DeclareVars:
                if (value == u"0") needDeclareVars_ = false;
                break;
            case Setting::SkipEol:
                if (value == u"0") parser_.SetSkipEOL(false);
                break;
            case Setting::SkipChar:
                parser_.SetSkiPChar(value);
                break;
            case Setting::CaseSensitive:
                if (value == u"1") parser_.SetCaseSensitive(true);
                break;
        }
    }
}

// ---- Building the tree ----

bool TfsILParser::MakeILScript(std::u16string_view text) {
    pending_ = PendingError();
    lines_.clear();
    ilScript_->Clear();
    parser_.SetText(text);
    lineStarts_.assign(1, 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') lineStarts_.push_back(static_cast<int>(i) + 1);
    }

    // The language directive: "#language NAME" on the first line selects the grammar for the
    // rest of the text.
    int start = 1;
    if (parser_.GetChar() == u"#" && SameIgnoringAsciiCase(parser_.GetIdent(), u"language")) {
        const std::u16string_view rest = parser_.Text().substr(parser_.Position() - 1);
        // The name ends at the line end. Script text joins its lines with CR LF; a lone LF (a
        // unit written on Linux and handed over as it is) ends the line as well.
        std::size_t end = rest.find_first_of(u"\r\n");
        const std::u16string name(Trim(rest.substr(0, end)));
        SelectLanguage(name);
        start = parser_.Size() + 1;
        if (end != std::u16string_view::npos) {
            if (rest[end] == u'\r') ++end;
            if (end < rest.size() && rest[end] == u'\n') ++end;
            start = parser_.Position() + static_cast<int>(end);
        }
    }
    parser_.SetPosition(start);

    if (grammar_->tables.programRule == 0) Raise(kLanguageErrorClass, kInvalidLanguageDefinition);
    furthest_ = 1;
    bool matched = false;
    try {
        matched = MatchElement(grammar_->tables.programRule);
    } catch (const Error& error) {
        // Rules nested too deeply for the walk: "Stack overflow" where the walk had got to, so
        // the author sees which construct nests too deeply.
        if (error.ClassName() != kStackOverflowClass) throw;
        matched = false;
        pending_.active = true;
        pending_.message = u"Stack overflow";
        pending_.position.clear();
        AppendPositionText(pending_.position, PositionAfterBlanks(parser_.Position()));
    }
    if (!matched && !pending_.active) {
        // No rule named the fault: "Syntax error" (the caller's text) where the walk got
        // furthest.
        pending_.active = true;
        pending_.position.clear();
        AppendPositionText(pending_.position, PositionAfterBlanks(furthest_));
    }
    if (matched && !pending_.active) {
        // The start rule may stop before the end of the text (a stray "}", a statement the
        // grammar cannot read): what it left unread is an error at its first token, not text
        // to drop, so that a script never runs only its first part.
        const int unread = PositionAfterBlanks(parser_.Position());
        if (unread <= parser_.Size()) {
            pending_.active = true;
            pending_.message = Utf8ToText(kStatementExpected);
            pending_.position.clear();
            AppendPositionText(pending_.position, unread);
        }
    }
    const bool success = matched && !pending_.active;
    if (success) BuildDocument();

    program_.errorMsg = pending_.active ? pending_.message : std::u16string();
    program_.errorPos = pending_.active ? pending_.position : std::u16string();
    return success;
}

bool TfsILParser::MatchElement(int index) {
    NestingGuard nesting(depth_);
    stopPoll_.Tick();
    const GrammarTables& grammar = grammar_->tables;
    const Element& element = grammar.elements[index];
    const std::size_t l0 = lines_.size();
    const int p0 = parser_.Position();

    // An element that wraps its output in a node gets the opening tag's line at once, filled in
    // on success: the output is only ever appended to, never inserted into.
    const bool wraps = element.node.length != 0 && !element.nodeIsUses &&
                       element.kind != Kind::Switch && element.kind != Kind::OptionalSwitch &&
                       element.kind != Kind::Loop && element.kind != Kind::OptionalLoop &&
                       element.kind != Kind::Optional;
    if (wraps) {
        lines_.push_back(Line{Line::Kind::Open, false, grammar.Text(element.node), 0, 0, {}});
    }

    bool matched = false;
    std::u16string token;
    switch (element.kind) {
        case Kind::Rule:
        case Kind::Sequence:
            matched = true;
            break;
        case Kind::Char:
            if (!element.noSkip) parser_.SkipSpaces();
            token = parser_.GetChar();
            matched = TokenMatches(element, token);
            break;
        case Kind::Keyword:
            token = parser_.GetWord();
            matched = TokenMatches(element, token);
            break;
        case Kind::Ident:
            token = parser_.GetIdent();
            matched = TokenMatches(element, token);
            break;
        case Kind::Number:
            token = parser_.GetNumber();
            matched = TokenMatches(element, token);
            break;
        case Kind::String:
            token = parser_.GetString();
            matched = TokenMatches(element, token);
            break;
        case Kind::FrString:
            token = parser_.GetFRString();
            EmitFrStringFragment(token);
            matched = TokenMatches(element, token);
            break;
        case Kind::Eol:
            matched = parser_.GetEOL();
            break;
        case Kind::Switch:
        case Kind::OptionalSwitch:
            // The first alternative that matches ends the switch; its own node and leaf are not
            // produced.
            for (int child : grammar.Children(element)) {
                if (MatchElement(child)) return true;
            }
            if (element.kind == Kind::OptionalSwitch) return true;
            RecordError(element, p0);
            parser_.SetPosition(p0);
            return false;
        case Kind::Loop:
        case Kind::OptionalLoop:
            return MatchLoop(element, p0);
        case Kind::Optional:
            // Output of children that matched before one failed stays; only the position returns.
            for (int child : grammar.Children(element)) {
                if (!MatchElement(child)) {
                    parser_.SetPosition(p0);
                    break;
                }
            }
            return true;
        case Kind::Reference:
            if (element.target == 0) Raise(kLanguageErrorClass, kInvalidLanguageDefinition);
            matched = MatchElement(element.target);
            break;
    }

    bool result = matched;
    if (!matched) {
        if (p0 > furthest_) furthest_ = p0;
        RecordError(element, p0);
        // What a failed element produced stays, unless a rule's node drops it (below); only the
        // opening line waiting for success goes.
        if (wraps && element.kind != Kind::Rule) {
            lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(l0));
        }
    } else {
        // A node of anything but a rule definition wraps the output so far (for a reference, the
        // lines the referenced rule produced), before the leaf and the children.
        if (element.kind != Kind::Rule && (wraps || element.nodeIsUses)) {
            CloseNode(element, l0, p0, true);
        }
        if (element.add.length != 0) {
            EmitLeaf(grammar.Text(element.add),
                     element.addText.length == 0 ? token : grammar.Text(element.addText));
        }
        for (int child : grammar.Children(element)) {
            if (!MatchElement(child)) {
                result = false;
                break;
            }
        }
    }
    if (!result) parser_.SetPosition(p0);
    if (element.kind == Kind::Rule && element.node.length != 0) CloseNode(element, l0, p0, result);
    return result;
}

bool TfsILParser::MatchLoop(const Element& element, int p0) {
    int iterations = 0;
    int p1 = p0;
    bool lastAttemptMatched = false;
    for (;;) {
        ++iterations;
        const int iterationStart = parser_.Position();
        lastAttemptMatched = true;
        for (int child : grammar_->tables.Children(element)) {
            if (!MatchElement(child)) {
                lastAttemptMatched = false;
                break;
            }
        }
        p1 = parser_.Position();
        if (!lastAttemptMatched) break;
        if (element.text.length != 0) {
            parser_.SkipSpaces();
            if (parser_.GetChar() != grammar_->tables.Text(element.text)) {
                parser_.SetPosition(p1);
                break;
            }
        }
        if (parser_.Position() == iterationStart) break;
    }

    if (iterations > 1) {
        // At least one complete iteration: the loop matched. Whatever the failed last attempt
        // consumed and produced before its failure stays (a trailing operator, for one).
        if (pending_.active && (element.dropErrorAfterIteration || lastTerm_)) {
            pending_.active = false;
        }
        parser_.SetPosition(p1);
        return true;
    }
    if (lastAttemptMatched) return true;
    parser_.SetPosition(p0);
    return element.kind == Kind::OptionalLoop;
}

bool TfsILParser::TokenMatches(const Element& element, std::u16string_view token) const {
    if (token.empty()) return false;
    const std::u16string_view text = grammar_->tables.Text(element.text);
    if (text.empty()) return true;
    // The required text is lower-cased, so a case-sensitive language matches lower case only.
    if (parser_.CaseSensitive()) return token == text;
    return SameIgnoringAsciiCase(token, text);
}

void TfsILParser::RecordError(const Element& element, int p0) {
    if (!element.hasError || pending_.active) return;
    pending_.active = true;
    pending_.message = grammar_->tables.Text(element.errorMessage);
    const int saved = parser_.Position();
    parser_.SetPosition(p0);
    parser_.SkipSpaces();
    pending_.position = parser_.GetXYPosition();
    parser_.SetPosition(saved);
    lastTerm_ = element.term;
}

int TfsILParser::PositionAfterBlanks(int position) {
    const int saved = parser_.Position();
    parser_.SetPosition(position);
    parser_.SkipSpaces();
    const int result = parser_.Position();
    parser_.SetPosition(saved);
    return result;
}

void TfsILParser::CloseNode(const Element& element, std::size_t l0, int p0, bool result) {
    if (element.nodeIsUses) {
        IncludeUnits(l0);
        return;
    }
    if (!result) {
        lines_.resize(l0);
        return;
    }
    Line& open = lines_[l0];
    open.pos = PositionAfterBlanks(p0);
    if (element.nodeIsExpr) open.pos1 = parser_.Position();
    lines_.push_back(Line{Line::Kind::Close, false, grammar_->tables.Text(element.node), 0, 0, {}});
}

void TfsILParser::EmitLeaf(std::u16string_view name, std::u16string_view value) {
    lines_.push_back(
        Line{Line::Kind::Leaf, false, name, parser_.Position(), 0, std::u16string(value)});
}

void TfsILParser::EmitFrStringFragment(std::u16string_view token) {
    static const std::u16string_view kDsgn = InternName(u"dsgn");
    static const std::u16string_view kNode = InternName(u"node");
    static const std::u16string_view kExpr = InternName(u"expr");
    static const std::u16string_view kString = InternName(u"string");
    const int position = parser_.Position();
    lines_.push_back(Line{Line::Kind::Open, false, kDsgn, position, 0, {}});
    lines_.push_back(Line{Line::Kind::Leaf, false, kNode, position, 0, u"Get"});
    lines_.push_back(Line{Line::Kind::Close, false, kDsgn, 0, 0, {}});
    lines_.push_back(Line{Line::Kind::Open, false, kExpr, position, 0, {}});
    lines_.push_back(
        Line{Line::Kind::Leaf, false, kString, position, 0, u"'" + std::u16string(token) + u"'"});
    lines_.push_back(Line{Line::Kind::Close, false, kExpr, 0, 0, {}});
}

// ---- Units ----

void TfsILParser::IncludeUnits(std::size_t l0) {
    // The file leaves are taken from the last backwards, so the units of one statement end up
    // in reverse order of writing.
    std::vector<std::pair<std::u16string, int>> names;  // each with where its token starts
    for (std::size_t i = lines_.size(); i > l0; --i) {
        const Line& line = lines_[i - 1];
        if (line.kind != Line::Kind::Leaf || line.raw) continue;
        const std::u16string& token = line.value;
        names.emplace_back(token.size() >= 2 ? token.substr(1, token.size() - 2) : std::u16string(),
                           std::max(1, line.pos - static_cast<int>(token.size())));
    }
    lines_.resize(l0);
    for (const auto& [name, position] : names) IncludeUnit(name, position);
}

void TfsILParser::IncludeUnit(const std::u16string& unitName, int position) {
    for (const std::u16string& used : usesList_) {
        if (SameIgnoringAsciiCase(used, unitName)) return;
    }
    usesList_.push_back(unitName);

    std::u16string text;
    try {
        if (program_.onGetUnit) {
            program_.onGetUnit(unitName, text);
        } else {
            text = ReadUnitFile(unitName);
        }
    } catch (const Error& error) {
        if (!pending_.active) {
            pending_.active = true;
            pending_.message = Utf8ToText(error.Message());
            pending_.position.clear();
            AppendPositionText(pending_.position, position);
        }
        return;
    }

    static const std::u16string_view kUses = InternName(u"uses");
    lines_.push_back(
        Line{Line::Kind::Open, true, kUses, 0, 0, u"unit=\"" + EncodeXMLText(unitName) + u"\""});
    if (!text.empty()) {
        TfsILParser unit(program_);
        unit.SetUnitName(unitName);
        unit.depth_ = depth_;
        unit.SelectLanguage(langName_);
        unit.usesList_ = usesList_;
        if (unit.MakeILScript(text)) {
            usesList_ = unit.usesList_;
            // The unit's own `program` element, with its types copy, goes inside `uses`.
            std::vector<std::pair<const TfsXMLItem*, int>> stack{{unit.ILScript().Root(), 0}};
            lines_.push_back(Line{Line::Kind::Open, true, InternName(u"program"), 0, 0, {}});
            while (!stack.empty()) {
                auto& [item, next] = stack.back();
                if (next == item->Count()) {
                    lines_.push_back(
                        Line{Line::Kind::Close, true, InternName(item->Name()), 0, 0, {}});
                    stack.pop_back();
                    continue;
                }
                const TfsXMLItem* child = item->Items(next++);
                if (child->Count() == 0) {
                    lines_.push_back(Line{Line::Kind::Leaf, true, InternName(child->Name()), 0, 0,
                                          child->Text()});
                } else {
                    lines_.push_back(Line{Line::Kind::Open, true, InternName(child->Name()), 0, 0,
                                          child->Text()});
                    stack.emplace_back(child, 0);
                }
            }
        } else {
            pending_.active = true;
            pending_.message = program_.errorMsg;
            pending_.position = program_.errorPos;
            if (program_.errorUnit.empty()) program_.errorUnit = unitName;
        }
    }
    lines_.push_back(Line{Line::Kind::Close, true, kUses, 0, 0, {}});
}

std::u16string TfsILParser::ReadUnitFile(const std::u16string& unitName) const {
    // The first folder holding the file wins; when none does, the read is attempted with the
    // last folder tried so that its error reaches the compile.
    std::u16string candidate = unitName;
    for (const std::u16string& folder : program_.includePath) {
        std::u16string path = folder;
        if (!path.empty() && path.back() != u'/') path += u'/';
        candidate = path + unitName;
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::path(TextToUtf8(candidate)), error)) {
            break;
        }
    }
    // Read as a script file (a byte-order mark, else valid UTF-8, else the ANSI code page), its
    // lines joined by CR LF as a string list gives its text.
    return JoinLinesCrLf(ReadScriptFile(TextToUtf8(candidate)).text);
}

// ---- The document ----

void TfsILParser::AppendPositionText(std::u16string& out, int position) const {
    // The same reckoning as the tokenizer's: the line is the number of line-table entries below
    // the position, the column counts from that line's start.
    const auto entry = std::lower_bound(lineStarts_.begin(), lineStarts_.end(), position);
    const int line = static_cast<int>(entry - lineStarts_.begin());
    const int column = position - lineStarts_[line - 1];
    char digits[32];
    const int length = std::snprintf(digits, sizeof digits, "%d:%d", line, column);
    out.append(digits, digits + length);
}

void TfsILParser::BuildDocument() {
    TfsXMLItem* root = ilScript_->Root();
    root->SetName(u"program");
    root->SetText(u"");
    std::vector<TfsXMLItem*> stack{root};
    std::u16string attributes;
    for (const Line& line : lines_) {
        if (line.kind == Line::Kind::Close) {
            if (stack.size() > 1) stack.pop_back();
            continue;
        }
        TfsXMLItem* item = stack.back()->Add();
        item->SetName(std::u16string(line.name));
        if (line.raw) {
            item->SetText(line.value);
        } else {
            attributes.clear();
            if (line.kind == Line::Kind::Leaf) {
                attributes += u"text=\"";
                attributes += EncodeXMLText(line.value);
                attributes += u"\" ";
            }
            attributes += u"pos=\"";
            AppendPositionText(attributes, line.pos);
            attributes += u'"';
            if (line.pos1 != 0) {
                attributes += u" pos1=\"";
                AppendPositionText(attributes, line.pos1);
                attributes += u'"';
            }
            item->SetText(attributes);
        }
        if (line.kind == Line::Kind::Open) stack.push_back(item);
    }
    // The document now holds everything: the lines go before the program is built from it.
    std::deque<Line>().swap(lines_);
    const TfsXMLItem* grammarTypes = grammar_->Types();
    TfsXMLItem* types = root->Add();
    if (grammarTypes != nullptr) {
        types->Assign(grammarTypes);
    } else {
        types->SetName(u"types");
    }
}

}  // namespace kolvane
