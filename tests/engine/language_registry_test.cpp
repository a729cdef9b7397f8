// Tests of the language registry and of the four grammar documents compiled into the program:
// lookup by name, replacement, and the transcription of each document (settings, keywords,
// error lists, rule order, and that every rule reference names a rule).
#include "engine/language_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "engine/xml_document.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stream.h"

namespace kolvane {
namespace {

// The grammar registered under [name], loaded as a document.
std::unique_ptr<TfsXMLDocument> LoadGrammar(std::u16string_view name) {
    // FindLanguage raises an error for an unregistered name, so a misspelt name ends the test here
    // and no empty document is handed back.
    auto document = std::make_unique<TfsXMLDocument>();
    MemoryStream stream(FindLanguage(name));
    // The stream is a local that ends with this function, so everything the callers read later has
    // to be in the document once this call returns.
    document->LoadFromStream(stream);
    return document;
}

// The result points into the item's own tree and must not outlive the document that holds it. Find
// gives a negative index when no child has the name, which becomes nullptr here. The item itself
// is dereferenced unchecked, so in a nested call such as Child(Child(root, "parser"), "errors")
// the inner child has to exist.
const TfsXMLItem* Child(const TfsXMLItem* item, std::u16string_view name) {
    const int index = item->Find(name);
    return index < 0 ? nullptr : item->Items(index);
}

// [s] with ASCII letters lower-cased.
std::u16string Lower(std::u16string_view s) {
    std::u16string result(s);
    for (char16_t& c : result) {
        // The upper and lower case ASCII letters lie 32 apart: 'J' is 74 and becomes 106, 'j'. Any
        // other character, accented letters included, passes through unchanged.
        if (c >= u'A' && c <= u'Z') c += 32;
    }
    return result;
}

// Takes the direct children only, in document order and with duplicates kept, so comparing the
// result with a list also checks order and count.
std::vector<std::string> ChildNames(const TfsXMLItem* item) {
    std::vector<std::string> names;
    for (int i = 0; i < item->Count(); ++i) names.push_back(TextToUtf8(item->Items(i)->Name()));
    return names;
}

// The first loop wants the exact registered spelling, the second looks the grammars up in mixed
// spellings. Only presence is tested, not the number of names, because the registry is shared by
// the whole process and other tests add languages to it.
TEST(LanguageRegistry, FindsTheFourBuiltInGrammarsIgnoringCase) {
    const std::vector<std::u16string> names = LanguageNames();
    for (std::u16string_view name : {u"Basic", u"Js", u"Pascal", u"C"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << TextToUtf8(name);
    }
    for (std::u16string_view name : {u"js", u"JS", u"Js", u"pascal", u"c", u"BASIC"}) {
        auto grammar = LoadGrammar(name);
        EXPECT_EQ(grammar->Root()->Name(), u"language");
        // The attribute keeps the document's own spelling whatever spelling found it: a lookup of
        // "BASIC" yields "Basic". Both sides are therefore lower-cased before they are compared.
        EXPECT_EQ(Lower(grammar->Root()->Prop(u"text")), Lower(name)) << TextToUtf8(name);
    }
}

TEST(LanguageRegistry, UnknownLanguageRaisesWithItsName) {
    // A try block is used instead of EXPECT_THROW because the message and the class name are
    // checked too; FAIL is reached only when nothing was thrown.
    try {
        FindLanguage(u"Cobol");
        FAIL() << "no error raised";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), "Language 'Cobol' not found");
        EXPECT_EQ(error.ClassName(), "Exception");
    }
}

TEST(LanguageRegistry, AddReplacesByNameIgnoringCaseOrAppends) {
    // This has to be a copy of the text, taken before the entry is replaced, because it is what
    // restores the built-in grammar further down.
    const std::string original = FindLanguage(u"Js");
    // The text attribute says "Other", yet the lookups below go by the name passed to AddLanguage,
    // so that attribute plays no part in finding the entry.
    const std::string replacement =
        "<?xml version=\"1.0\"?><language text=\"Other\"><program/></language>";
    AddLanguage(u"JS", replacement);
    EXPECT_EQ(FindLanguage(u"js"), replacement);
    const auto names = LanguageNames();
    // Either spelling is counted, and the total must be one: two would mean that "JS" was appended
    // beside "Js" instead of replacing it.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::u16string& n) { return n == u"Js" || n == u"JS"; }),
              1);
    // Puts the real Js grammar back for later tests in the same process. The checks before this
    // are EXPECT and not ASSERT, so a failing one does not return early and skip the restoring.
    AddLanguage(u"Js", original);
    EXPECT_EQ(FindLanguage(u"Js"), original);

    const std::size_t countBefore = LanguageNames().size();
    AddLanguage(u"RegistryTestLanguage", replacement);
    AddLanguage(u"REGISTRYTESTLANGUAGE", replacement);
    const auto after = LanguageNames();
    // At most one entry may be added by the two calls. It is not an exact count because a repeated
    // run in one process finds the name already registered: the first run goes from n to n + 1,
    // the next stays at n + 1.
    EXPECT_LE(after.size(), countBefore + 1);
    // Pins that the entry keeps the spelling it was first added with; the second call, in
    // capitals, replaces the text but not the name.
    EXPECT_NE(std::find(after.begin(), after.end(), u"RegistryTestLanguage"), after.end());
    EXPECT_EQ(FindLanguage(u"registrytestlanguage"), replacement);
}

// What each document must hold, as the language definitions list it.
struct GrammarFacts {
    // Serves both as the registry key and as the exact, case-sensitive value expected in the
    // root's text attribute.
    const char16_t* name;
    // Only the number of keywords is compared, so swapping one keyword for another goes unnoticed
    // by this check.
    int keywordCount;
    // In document order. Gaps in the numbering are expected: Js, for instance, has no err13, err15
    // or err16.
    std::vector<std::string> errorCodes;
    std::vector<std::pair<std::string, std::string>> settings;  // parser child, text
    std::vector<std::pair<std::string, std::string>> types;     // type name, engine type
    // Leaves out the parser and types elements, which come before the rules under the root.
    std::vector<std::string> rules;                             // in document order
};

const std::vector<GrammarFacts>& AllGrammarFacts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and both tests that loop over it share one table. A change to a grammar's settings,
    // keyword count, error codes, types or rule order needs the same change here.
    static const std::vector<GrammarFacts> facts = {
        {u"Js",
         22,
         {"err1", "err2", "err3", "err4", "err5", "err6", "err7", "err8", "err9", "err10", "err11",
          "err12", "err14", "err17", "err18", "err19", "err20"},
         {{"commentline1", "//"},
          {"commentblock1", "/*,*/"},
          {"commentblock2", "/*,*/"},
          {"stringquotes", "\""},
          {"hexsequence", "0x"},
          {"declarevars", "0"}},
         {},
         {"empty",       "program",          "statements",   "block",           "importstmt",
          "varstmt",     "vardecl",          "array",        "arraydim",        "initvalue",
          "expression",  "simpleexpression", "term",         "factor",          "setconstructor",
          "setnode",     "newoperator",      "relop",        "addop",           "mulop",
          "designator",  "exprlist",         "statement",    "breakstmt",       "continuestmt",
          "deletestmt",  "assignstmt",       "callstmt",     "returnstmt",      "ifstmt",
          "switchstmt",  "caseselector",     "dowhilestmt",  "whilestmt",       "forstmt",
          "forstmtitem", "trystmt",          "functionstmt", "functionheading", "formalparameters",
          "formalparam", "withstmt"}},
        {u"Pascal",
         40,
         {"err1",  "err2",  "err3",  "err4",  "err5",  "err6",  "err7",  "err8",  "err9",  "err10",
          "err11", "err12", "err13", "err14", "err15", "err16", "err17", "err18", "err19", "err20"},
         {{"commentline1", "//"},
          {"commentblock1", "{,}"},
          {"commentblock2", "(*,*)"},
          {"stringquotes", "'"},
          {"hexsequence", "$"}},
         {},
         {"empty",
          "program",
          "usesclause",
          "block",
          "declsection",
          "constsection",
          "constantdecl",
          "varsection",
          "varlist",
          "typeident",
          "array",
          "arraydim",
          "initvalue",
          "expression",
          "simpleexpression",
          "term",
          "factor",
          "setconstructor",
          "setnode",
          "relop",
          "addop",
          "mulop",
          "designator",
          "exprlist",
          "statement",
          "stmtlist",
          "simplestatement",
          "assignstmt",
          "callstmt",
          "structstmt",
          "compoundstmt",
          "conditionalstmt",
          "ifstmt",
          "casestmt",
          "caseselector",
          "loopstmt",
          "repeatstmt",
          "whilestmt",
          "forstmt",
          "trystmt",
          "withstmt",
          "proceduredeclsection",
          "proceduredecl",
          "procedureheading",
          "functiondecl",
          "functionheading",
          "formalparameters",
          "formalparam"}},
        {u"C",
         19,
         {"err1", "err2", "err3", "err4", "err5", "err6", "err7", "err8", "err9", "err10", "err11",
          "err12", "err13", "err14", "err17", "err18", "err19", "err20"},
         {{"commentline1", "//"},
          {"commentblock1", "/*,*/"},
          {"commentblock2", "/*,*/"},
          {"stringquotes", "\""},
          {"hexsequence", "0x"},
          {"casesensitive", "1"}},
         {{"int", "integer"},
          {"long", "integer"},
          {"void", "integer"},
          {"bool", "boolean"},
          {"float", "extended"}},
         {"empty",
          "program",
          "usesclause",
          "declsection",
          "constsection",
          "constantdecl",
          "varstmt",
          "array",
          "arraydim",
          "initvalue",
          "expression",
          "simpleexpression",
          "term",
          "factor",
          "setconstructor",
          "setnode",
          "newoperator",
          "relop",
          "addop",
          "mulop",
          "designator",
          "exprlist",
          "statement",
          "emptystmt",
          "stmtlist",
          "simplestatement",
          "deletestmt",
          "assignstmt",
          "callstmt",
          "returnstmt",
          "structstmt",
          "compoundstmt",
          "conditionalstmt",
          "ifstmt",
          "casestmt",
          "caseselector",
          "loopstmt",
          "repeatstmt",
          "whilestmt",
          "forstmt",
          "forcompoundstmt",
          "forstmtitem",
          "trystmt",
          "functiondecl",
          "functionheading",
          "formalparameters",
          "formalparam"}},
        {u"Basic",
         40,
         {"err1",  "err2",  "err3",  "err4",  "err5",  "err6",  "err7",  "err8",  "err9",  "err10",
          "err11", "err12", "err13", "err14", "err15", "err16", "err17", "err18", "err19", "err20",
          "err21", "err22", "err23", "err24", "err25", "err26", "err27", "err28"},
         {{"commentline1", "'"},
          {"commentline2", "rem"},
          {"commentblock1", "/\\,/\\"},
          {"commentblock2", "/\\,/\\"},
          {"stringquotes", "\""},
          {"hexsequence", "0x"},
          {"declarevars", "0"},
          {"skipeol", "0"},
          {"skipchar", "_"}},
         {{"decimal", "extended"}},
         {"empty",
          "program",
          "statements",
          "statementlist",
          "importstmt",
          "dimstmt",
          "vardecl",
          "asclause",
          "array",
          "arraydim",
          "initvalue",
          "expression",
          "simpleexpression",
          "term",
          "factor",
          "setconstructor",
          "setnode",
          "newoperator",
          "relop",
          "addop",
          "mulop",
          "designator",
          "exprlist",
          "statement",
          "breakstmt",
          "continuestmt",
          "exitstmt",
          "deletestmt",
          "setstmt",
          "assignstmt",
          "callstmt",
          "returnstmt",
          "ifstmt",
          "thenstmt",
          "elseifstmt",
          "elsestmt",
          "casestmt",
          "caseselector",
          "dostmt",
          "whilestmt",
          "forstmt",
          "trystmt",
          "withstmt",
          "procstmt",
          "funcstmt",
          "formalparameters",
          "formalparam"}},
    };
    return facts;
}

TEST(GrammarDocuments, HoldTheListedSettingsKeywordsErrorsTypesAndRules) {
    for (const GrammarFacts& facts : AllGrammarFacts()) {
        SCOPED_TRACE(TextToUtf8(facts.name));
        auto grammar = LoadGrammar(facts.name);
        const TfsXMLItem* root = grammar->Root();
        EXPECT_EQ(root->Prop(u"text"), facts.name);
        const TfsXMLItem* parser = Child(root, u"parser");
        // The pointer is dereferenced right below, so a missing parser element has to end the test
        // at once, leaving the remaining languages unchecked.
        ASSERT_NE(parser, nullptr);
        EXPECT_EQ(static_cast<int>(ChildNames(Child(parser, u"keywords")).size()),
                  facts.keywordCount);
        EXPECT_EQ(ChildNames(Child(parser, u"errors")), facts.errorCodes);

        std::vector<std::pair<std::string, std::string>> settings;
        for (int i = 0; i < parser->Count(); ++i) {
            const TfsXMLItem* item = parser->Items(i);
            // Every other child of the parser element counts as a setting. One that the table does
            // not list makes the comparison fail, just as a missing one does.
            if (item->Name() == u"keywords" || item->Name() == u"errors") continue;
            settings.emplace_back(TextToUtf8(item->Name()), TextToUtf8(item->Prop(u"text")));
        }
        EXPECT_EQ(settings, facts.settings);

        std::vector<std::pair<std::string, std::string>> types;
        const TfsXMLItem* typesItem = Child(root, u"types");
        // The element must be there even for Js and Pascal, whose expected type list is empty: an
        // empty types element passes, an absent one does not.
        ASSERT_NE(typesItem, nullptr);
        for (int i = 0; i < typesItem->Count(); ++i) {
            // In the C grammar, for example, the child named float with the type "extended"
            // becomes the pair {"float", "extended"}.
            types.emplace_back(TextToUtf8(typesItem->Items(i)->Name()),
                               TextToUtf8(typesItem->Items(i)->Prop(u"type")));
        }
        EXPECT_EQ(types, facts.types);

        std::vector<std::string> rules = ChildNames(root);
        // Guards the two index accesses and the erase below, which would run past the end of a
        // shorter list.
        ASSERT_GE(rules.size(), 2u);
        EXPECT_EQ(rules[0], "parser");
        EXPECT_EQ(rules[1], "types");
        // With the two leading sections gone, what remains is the rule names in the order in which
        // the document defines them.
        rules.erase(rules.begin(), rules.begin() + 2);
        EXPECT_EQ(rules, facts.rules);
    }
}

// Every element inside a rule body is one of the walker's kinds or names a defined rule, and
// every `err` names a message of the document's own list: a misspelt name in a document would
// otherwise surface only when a script happens to reach it.
TEST(GrammarDocuments, EveryReferenceAndErrorCodeIsDefined) {
    // A name in this set is taken as a built-in element, any other as a reference to a rule. A new
    // kind of element used in a grammar has to be added here, or it is reported as an undefined
    // rule.
    static const std::set<std::u16string> kKinds = {
        u"char",     u"keyword", u"ident",          u"number", u"string",       u"frstring", u"eol",
        u"sequence", u"switch",  u"optionalswitch", u"loop",   u"optionalloop", u"optional"};
    for (const GrammarFacts& facts : AllGrammarFacts()) {
        SCOPED_TRACE(TextToUtf8(facts.name));
        auto grammar = LoadGrammar(facts.name);
        const TfsXMLItem* root = grammar->Root();
        const TfsXMLItem* errors = Child(Child(root, u"parser"), u"errors");
        std::set<std::u16string> rules;
        // Starts at 2 to pass over parser and types, an order the preceding test checks. All names
        // are gathered before any reference is examined, because a rule may refer to one defined
        // further down.
        for (int i = 2; i < root->Count(); ++i) rules.insert(root->Items(i)->Name());

        // An explicit stack of elements whose children are still to be checked. References are
        // looked up but not followed, so rules that refer to each other cannot make the walk
        // endless; each element is visited once.
        std::vector<const TfsXMLItem*> pending;
        for (int i = 2; i < root->Count(); ++i) pending.push_back(root->Items(i));
        int checked = 0;
        while (!pending.empty()) {
            const TfsXMLItem* item = pending.back();
            pending.pop_back();
            for (int i = 0; i < item->Count(); ++i) {
                const TfsXMLItem* child = item->Items(i);
                // Pushed before it is checked, so the content below an undefined name is still
                // examined and one run reports every problem.
                pending.push_back(child);
                ++checked;
                EXPECT_TRUE(kKinds.count(child->Name()) || rules.count(child->Name()))
                    << "undefined rule " << TextToUtf8(child->Name());
                const std::u16string err = child->Prop(u"err");
                // The attribute is optional; an element without it needs no message.
                if (!err.empty()) {
                    EXPECT_GE(errors->Find(err), 0) << "undefined message " << TextToUtf8(err);
                }
            }
        }
        // Keeps the test from passing without having checked anything, as it would if the rule
        // bodies came out empty. The counter starts anew for each grammar.
        EXPECT_GT(checked, 100);
    }
}

TEST(GrammarDocuments, StoreMarkupCharactersAsCharacterReferences) {
    for (std::u16string_view name : {u"Js", u"Pascal", u"C", u"Basic"}) {
        const std::string text = FindLanguage(name);
        // Searches the raw registered text, before any XML parsing, so it sees the character
        // reference itself: 62 is the code of ">" and 60 that of "<".
        EXPECT_NE(text.find("<err20 text=\"'&#62;' expected\"/>"), std::string::npos)
            << TextToUtf8(name);
        EXPECT_NE(text.find("<char text=\"&#60;\"/>"), std::string::npos) << TextToUtf8(name);
    }
    auto js = LoadGrammar(u"Js");
    const TfsXMLItem* errors = Child(Child(js->Root(), u"parser"), u"errors");
    // The same message read through the loaded document has its reference decoded: "'&#62;'
    // expected" comes back as "'>' expected".
    EXPECT_EQ(Child(errors, u"err20")->Prop(u"text"), u"'>' expected");
    EXPECT_EQ(Child(Child(js->Root(), u"parser"), u"stringquotes")->Prop(u"text"), u"\"");
}

TEST(GrammarDocuments, ErrorMessagesMatchTheLanguageLists) {
    struct Case {
        const char16_t* language;
        const char16_t* code;
        const char16_t* message;
    };
    // A code has a meaning only within its own language: err10 asks for '{' in Js but for 'BEGIN'
    // in Pascal, and err17 names EXCEPT in Js but CATCH in Basic.
    const Case cases[] = {
        {u"Js", u"err10", u"'{' expected"},
        {u"Js", u"err17", u"'FINALLY' or 'EXCEPT' expected"},
        {u"Pascal", u"err10", u"'BEGIN' expected"},
        {u"Pascal", u"err15", u"'TO' or 'DOWNTO' expected"},
        {u"C", u"err13", u"'DEFINE' expected"},
        {u"Basic", u"err3", u"End of line expected"},
        {u"Basic", u"err17", u"'FINALLY' or 'CATCH' expected"},
        {u"Basic", u"err28", u"'IF' expected"},
        {u"Pascal", u"err19", u"'..' expected"},
    };
    for (const Case& c : cases) {
        auto grammar = LoadGrammar(c.language);
        const TfsXMLItem* errors = Child(Child(grammar->Root(), u"parser"), u"errors");
        // The result of Child is dereferenced directly, so a case added to the table must use a
        // code that exists in that language's list; err28, for instance, is found only in Basic.
        EXPECT_EQ(Child(errors, c.code)->Prop(u"text"), c.message)
            << TextToUtf8(c.language) << " " << TextToUtf8(c.code);
    }
}

}  // namespace
}  // namespace kolvane
