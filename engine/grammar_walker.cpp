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
#include "util/charset.h"
#include "util/error.h"
#include "util/stream.h"

namespace kolvane {

namespace {

// The kinds of grammar element.
enum class ElementKind : std::uint8_t {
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

}  // namespace

// One element of the compiled grammar.
struct TfsILParser::Element {
    ElementKind kind = ElementKind::Sequence;
    std::u16string text;       // lower-cased: the token text required, or a loop's separator
    std::u16string_view node;  // node name (interned), empty for none
    std::u16string_view add;   // leaf name (interned), empty for none
    std::u16string addText;    // fixed leaf text, empty for none
    bool hasError = false;     // `err` names a message
    std::u16string errorMessage;
    bool term = false;                     // `term` "1"
    bool noSkip = false;                   // `skip` "0" on char: no blank skipping before it
    bool dropErrorAfterIteration = false;  // `skip` "1" on loops
    bool nodeIsUses = false;               // the node "uses", which includes units
    bool nodeIsExpr = false;               // the node "expr", which also records where it ends
    std::u16string ruleName;               // lower-cased name of a rule definition or reference
    int target = 0;                        // a reference's rule definition, 0 when undefined
    std::vector<int> children;
};

// One line of output: an opening tag, a closing tag or a leaf element. Positions are kept as
// text indexes and turned into line:column only when the document is built.
struct TfsILParser::Line {
    enum class Kind : std::uint8_t { Open, Close, Leaf };

    Kind kind = Kind::Leaf;
    bool raw = false;          // [value] holds the attribute text itself (copied subtrees)
    std::u16string_view name;  // interned
    int pos = 0;               // `pos`: a 1-based text position
    int pos1 = 0;              // `pos1` of an expression, 0 for none
    std::u16string value;      // a leaf's `text` before escaping, or the raw attribute text
};

namespace {

using Kind = ElementKind;

char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + 32 : c;
}

std::u16string LowerAscii(std::u16string_view s) {
    std::u16string result(s);
    for (char16_t& c : result) c = LowerAscii(c);
    return result;
}

bool SameTextAscii(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// A stable view of [name]. Element names come from grammar documents, so the set stays small;
// output lines refer to names instead of each holding a copy.
std::u16string_view InternName(std::u16string_view name) {
    static std::mutex mutex;
    static std::set<std::u16string, std::less<>> names;
    std::lock_guard lock(mutex);
    auto it = names.find(name);
    if (it == names.end()) it = names.emplace(name).first;
    return *it;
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

// Text with characters up to the blank removed from both ends.
std::u16string_view Trim(std::u16string_view s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && s[begin] <= u' ') ++begin;
    while (end > begin && s[end - 1] <= u' ') --end;
    return s.substr(begin, end - begin);
}

// [bytes] decoded as a text file: a byte-order mark selects UTF-8 or UTF-16, anything else is
// read in the ANSI code page. The lines are joined by CR LF, each line ended by one, as a string
// list gives its text.
std::u16string DecodeUnitFile(std::string_view bytes) {
    std::u16string text;
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        text = Utf8ToText(bytes.substr(3));
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        const bool little = bytes[0] == '\xFF';
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const auto low = static_cast<unsigned char>(bytes[little ? i : i + 1]);
            const auto high = static_cast<unsigned char>(bytes[little ? i + 1 : i]);
            text.push_back(static_cast<char16_t>(low | (high << 8)));
        }
    } else {
        text = AnsiToText(bytes);
    }
    std::u16string joined;
    joined.reserve(text.size() + text.size() / 16);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        joined.append(text, start, end - start);
        joined.append(u"\r\n");
        if (end < text.size() && text[end] == u'\r') ++end;
        if (end < text.size() && text[end] == u'\n') ++end;
        start = end;
    }
    return joined;
}

// Counts one level of MatchElement nesting for as long as it lives.
class NestingGuard {
  public:
    explicit NestingGuard(int& depth) : depth_(depth) {
        if (++depth_ > kMaxRuleNesting) {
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

TfsILParser::TfsILParser(ILBuildContext& program)
    : program_(program),
      grammar_(std::make_unique<TfsXMLDocument>()),
      ilScript_(std::make_unique<TfsXMLDocument>()) {}

TfsILParser::~TfsILParser() = default;

// ---- Selecting a language ----

void TfsILParser::SelectLanguage(std::u16string_view langName) {
    // The tokenizer's reset keeps CaseSensitive and CommentLine2, as its Clear always does.
    parser_.Clear();
    langName_ = langName;
    const std::string document = FindLanguage(langName);
    MemoryStream stream(document);
    grammar_->LoadFromStream(stream);
    TfsXMLItem* root = grammar_->Root();

    const int parserIndex = root->Find(u"parser");
    if (parserIndex >= 0) {
        const TfsXMLItem* settings = root->Items(parserIndex);
        const int keywordsIndex = settings->Find(u"keywords");
        if (keywordsIndex >= 0) {
            const TfsXMLItem* keywords = settings->Items(keywordsIndex);
            for (int i = 0; i < keywords->Count(); ++i) {
                parser_.Keywords().Add(keywords->Items(i)->Name());
            }
        }
        for (int i = 0; i < settings->Count(); ++i) {
            const TfsXMLItem* setting = settings->Items(i);
            const std::u16string name = LowerAscii(setting->Name());
            const std::u16string value = setting->Prop(u"text");
            if (name == u"identchars") {
                parser_.ConstructCharset(value);
            } else if (name == u"commentline1") {
                parser_.SetCommentLine1(value);
            } else if (name == u"commentline2") {
                parser_.SetCommentLine2(value);
            } else if (name == u"commentblock1") {
                parser_.SetCommentBlock1(value);
            } else if (name == u"commentblock2") {
                parser_.SetCommentBlock2(value);
            } else if (name == u"stringquotes") {
                parser_.SetStringQuotes(value);
            } else if (name == u"hexsequence") {
                parser_.SetHexSequence(value);
            } else if (name == u"specstrchar") {
                if (value == u"1") parser_.SetSpecStrChar(true);
            } else if (name == u"declarevars") {
                if (value == u"0") needDeclareVars_ = false;
            } else if (name == u"skipeol") {
                if (value == u"0") parser_.SetSkipEOL(false);
            } else if (name == u"skipchar") {
                parser_.SetSkiPChar(value);
            } else if (name == u"casesensitive") {
                if (value == u"1") parser_.SetCaseSensitive(true);
            }
        }
    }
    if (program_.extendedCharset) {
        for (int c = 128; c <= 255; ++c) parser_.IdentifierCharset().set(c);
    }
    CompileGrammar();
}

void TfsILParser::CompileGrammar() {
    elements_.clear();
    elements_.emplace_back();  // index 0: "undefined"
    programRule_ = 0;
    const TfsXMLItem* root = grammar_->Root();
    std::vector<int> rules;
    for (int i = 0; i < root->Count(); ++i) rules.push_back(CompileElement(root->Items(i), true));

    // Resolve references to the first rule definition of that name.
    for (Element& element : elements_) {
        if (element.kind != Kind::Reference) continue;
        for (int rule : rules) {
            if (elements_[rule].ruleName == element.ruleName) {
                element.target = rule;
                break;
            }
        }
    }
    for (int rule : rules) {
        if (elements_[rule].ruleName == u"program") {
            programRule_ = rule;
            break;
        }
    }
}

int TfsILParser::CompileElement(const TfsXMLItem* item, bool isRule) {
    Element element;
    const std::u16string name = LowerAscii(item->Name());
    element.kind = isRule ? Kind::Rule : KindOfName(name);
    if (element.kind == Kind::Rule || element.kind == Kind::Reference) element.ruleName = name;
    element.text = LowerAscii(item->Prop(u"text"));
    const std::u16string node = item->Prop(u"node");
    if (!node.empty()) element.node = InternName(node);
    element.nodeIsUses = SameTextAscii(node, u"uses");
    element.nodeIsExpr = SameTextAscii(node, u"expr");
    const std::u16string add = item->Prop(u"add");
    if (!add.empty()) element.add = InternName(add);
    element.addText = item->Prop(u"addtext");
    element.term = item->Prop(u"term") == u"1";
    const std::u16string skip = item->Prop(u"skip");
    element.noSkip = element.kind == Kind::Char && skip == u"0";
    element.dropErrorAfterIteration =
        (element.kind == Kind::Loop || element.kind == Kind::OptionalLoop) && skip == u"1";

    const std::u16string err = item->Prop(u"err");
    if (!err.empty()) {
        // A code without a message in the grammar's list would report an empty error, which a
        // compile takes for success: such a grammar is refused.
        const TfsXMLItem* root = grammar_->Root();
        const int parserIndex = root->Find(u"parser");
        int errorsIndex = -1;
        if (parserIndex >= 0) errorsIndex = root->Items(parserIndex)->Find(u"errors");
        if (errorsIndex < 0) Raise(kLanguageErrorClass, kInvalidLanguageDefinition);
        const TfsXMLItem* errors = root->Items(parserIndex)->Items(errorsIndex);
        const int messageIndex = errors->Find(err);
        if (messageIndex < 0) Raise(kLanguageErrorClass, kInvalidLanguageDefinition);
        element.hasError = true;
        element.errorMessage = errors->Items(messageIndex)->Prop(u"text");
    }

    const int index = static_cast<int>(elements_.size());
    elements_.push_back(std::move(element));
    std::vector<int> children;
    for (int i = 0; i < item->Count(); ++i)
        children.push_back(CompileElement(item->Items(i), false));
    elements_[index].children = std::move(children);
    return index;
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
    if (parser_.GetChar() == u"#" && SameTextAscii(parser_.GetIdent(), u"language")) {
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

    if (programRule_ == 0) Raise(kLanguageErrorClass, kInvalidLanguageDefinition);
    const bool matched = MatchElement(programRule_);
    const bool success = matched && !pending_.active;
    if (success) BuildDocument();

    program_.errorMsg = pending_.active ? pending_.message : std::u16string();
    program_.errorPos = pending_.active ? pending_.position : std::u16string();
    return success;
}

bool TfsILParser::MatchElement(int index) {
    NestingGuard nesting(depth_);
    const Element& element = elements_[index];
    const std::size_t l0 = lines_.size();
    const int p0 = parser_.Position();

    // An element that wraps its output in a node gets the opening tag's line at once, filled in
    // on success: the output is only ever appended to, never inserted into.
    const bool wraps = !element.node.empty() && !element.nodeIsUses &&
                       element.kind != Kind::Switch && element.kind != Kind::OptionalSwitch &&
                       element.kind != Kind::Loop && element.kind != Kind::OptionalLoop &&
                       element.kind != Kind::Optional;
    if (wraps) lines_.push_back(Line{Line::Kind::Open, false, element.node, 0, 0, {}});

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
            for (int child : element.children) {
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
            for (int child : element.children) {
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
        if (!element.add.empty()) {
            EmitLeaf(element.add, element.addText.empty() ? token : element.addText);
        }
        for (int child : element.children) {
            if (!MatchElement(child)) {
                result = false;
                break;
            }
        }
    }
    if (!result) parser_.SetPosition(p0);
    if (element.kind == Kind::Rule && !element.node.empty()) CloseNode(element, l0, p0, result);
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
        for (int child : element.children) {
            if (!MatchElement(child)) {
                lastAttemptMatched = false;
                break;
            }
        }
        p1 = parser_.Position();
        if (!lastAttemptMatched) break;
        if (!element.text.empty()) {
            parser_.SkipSpaces();
            if (parser_.GetChar() != element.text) {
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
    if (element.text.empty()) return true;
    // The required text is lower-cased, so a case-sensitive language matches lower case only.
    if (parser_.CaseSensitive()) return token == element.text;
    return SameTextAscii(token, element.text);
}

void TfsILParser::RecordError(const Element& element, int p0) {
    if (!element.hasError || pending_.active) return;
    pending_.active = true;
    pending_.message = element.errorMessage;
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
    lines_.push_back(Line{Line::Kind::Close, false, element.node, 0, 0, {}});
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
    std::vector<std::u16string> names;
    for (std::size_t i = lines_.size(); i > l0; --i) {
        const Line& line = lines_[i - 1];
        if (line.kind != Line::Kind::Leaf || line.raw) continue;
        const std::u16string& token = line.value;
        names.push_back(token.size() >= 2 ? token.substr(1, token.size() - 2) : std::u16string());
    }
    lines_.resize(l0);
    for (const std::u16string& name : names) IncludeUnit(name);
}

void TfsILParser::IncludeUnit(const std::u16string& unitName) {
    for (const std::u16string& used : usesList_) {
        if (SameTextAscii(used, unitName)) return;
    }
    usesList_.push_back(unitName);

    std::u16string text;
    if (program_.onGetUnit) {
        program_.onGetUnit(unitName, text);
    } else {
        text = ReadUnitFile(unitName);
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
    FileStream file(TextToUtf8(candidate), FileStream::kOpenRead | FileStream::kShareDenyNone);
    return DecodeUnitFile(file.ReadRest());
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
    const TfsXMLItem* grammarRoot = grammar_->Root();
    const int typesIndex = grammarRoot->Find(u"types");
    TfsXMLItem* types = root->Add();
    if (typesIndex >= 0) {
        types->Assign(grammarRoot->Items(typesIndex));
    } else {
        types->SetName(u"types");
    }
}

}  // namespace kolvane
