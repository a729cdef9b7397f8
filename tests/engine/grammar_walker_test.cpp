// Tests of the grammar walker: trees worked out by hand from the rules for small scripts, the
// syntax errors of each grammar with their positions, backtracking and loop details, the
// language directive, unit inclusion, grammar faults, and golden trees of one script per
// language that uses every statement form (tests/data/syntax/).
#include "engine/grammar_walker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/language_registry.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stream.h"

namespace kolvane {
namespace {

// [text] with every LF turned into CR LF, as the editor hands script text over.
std::u16string Crlf(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return Utf8ToText(result);
}

// The document as one line of XML without the header.
std::string Compact(TfsXMLDocument& document) {
    MemoryStream stream;
    document.SetAutoIndent(false);
    document.SaveToStream(stream);
    std::string bytes = stream.Bytes();
    return bytes.substr(bytes.find("?>") + 2);
}

// The document indented, one tag per line (LF line ends).
std::string Indented(TfsXMLDocument& document) {
    MemoryStream stream;
    document.SetAutoIndent(true);
    document.SaveToStream(stream);
    std::string result;
    for (char c : stream.Bytes()) {
        if (c != '\r') result += c;
    }
    return result;
}

struct Outcome {
    bool ok = false;
    std::string tree;  // compact XML, empty on failure
    std::string errorMsg;
    std::string errorPos;
    std::string errorUnit;
};

// Builds the tree of [text] (LF line ends turned into CR LF) in [language].
Outcome Build(std::u16string_view language, std::string_view text,
              ILBuildContext* context = nullptr) {
    ILBuildContext ownContext;
    ILBuildContext& program = context ? *context : ownContext;
    TfsILParser walker(program);
    walker.SelectLanguage(language);
    Outcome outcome;
    outcome.ok = walker.MakeILScript(Crlf(text));
    if (outcome.ok) outcome.tree = Compact(walker.ILScript());
    outcome.errorMsg = TextToUtf8(program.errorMsg);
    outcome.errorPos = TextToUtf8(program.errorPos);
    outcome.errorUnit = TextToUtf8(program.errorUnit);
    return outcome;
}

// The `unit` attributes of the `uses` elements of [item]'s subtree, in document order.
void CollectUnits(const TfsXMLItem* item, std::vector<std::string>& units) {
    for (int i = 0; i < item->Count(); ++i) {
        const TfsXMLItem* child = item->Items(i);
        if (child->Name() == u"uses") units.push_back(TextToUtf8(child->Prop(u"unit")));
        CollectUnits(child, units);
    }
}

int CountElements(const TfsXMLItem* item, std::u16string_view name) {
    int count = 0;
    for (int i = 0; i < item->Count(); ++i) {
        if (item->Items(i)->Name() == name) ++count;
        count += CountElements(item->Items(i), name);
    }
    return count;
}

const char kTypes[] = "<types/>";

// ---- Trees worked out by hand ----

TEST(GrammarWalker, TrailingOperatorStaysInTheExpression) {
    // The second "+" is consumed by the addition loop before its term fails; the loop has
    // matched once, so it matches, and the expression ends after that operator.
    Outcome outcome = Build(u"Js", "a = b + c +;");
    ASSERT_TRUE(outcome.ok) << outcome.errorMsg;
    EXPECT_EQ(outcome.tree,
              std::string("<program><compoundstmt pos=\"1:1\"><assignstmt pos=\"1:1\">"
                          "<dsgn pos=\"1:1\"><node text=\"a\" pos=\"1:2\"/></dsgn>"
                          "<expr pos=\"1:5\" pos1=\"1:12\">"
                          "<dsgn pos=\"1:5\"><node text=\"b\" pos=\"1:6\"/></dsgn>"
                          "<op text=\"+\" pos=\"1:8\"/>"
                          "<dsgn pos=\"1:9\"><node text=\"c\" pos=\"1:10\"/></dsgn>"
                          "<op text=\"+\" pos=\"1:12\"/>"
                          "</expr></assignstmt></compoundstmt>") +
                  kTypes + "</program>");

    // With one operand only, the loop's single attempt fails: the position returns before the
    // "+", so the expression ends after b and the "+" is the first text left unread.
    outcome = Build(u"Js", "a = b +;");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorMsg, "Statement expected");
    EXPECT_EQ(outcome.errorPos, "1:7");
}

TEST(GrammarWalker, EmbeddedExpressionBecomesACallOfGet) {
    Outcome outcome = Build(u"Js", "x = <abc[1]>;");
    ASSERT_TRUE(outcome.ok) << outcome.errorMsg;
    EXPECT_EQ(outcome.tree,
              std::string("<program><compoundstmt pos=\"1:1\"><assignstmt pos=\"1:1\">"
                          "<dsgn pos=\"1:1\"><node text=\"x\" pos=\"1:2\"/></dsgn>"
                          "<expr pos=\"1:5\" pos1=\"1:13\">"
                          "<dsgn pos=\"1:12\"><node text=\"Get\" pos=\"1:12\"/></dsgn>"
                          "<expr pos=\"1:12\"><string text=\"'abc[1]'\" pos=\"1:12\"/></expr>"
                          "</expr></assignstmt></compoundstmt>") +
                  kTypes + "</program>");
}

TEST(GrammarWalker, NodesAndLeavesOfDeclarationsAndKeywordStatements) {
    // var with two declarators, dimensions and an initial value; break as a keyword node.
    Outcome outcome = Build(u"Js", "var a[2], b = \"x\"; break");
    ASSERT_TRUE(outcome.ok) << outcome.errorMsg;
    EXPECT_EQ(outcome.tree,
              std::string("<program><compoundstmt pos=\"1:1\">"
                          "<var pos=\"1:5\"><ident text=\"a\" pos=\"1:6\"/>"
                          "<array pos=\"1:6\"><dim pos=\"1:7\"><expr pos=\"1:7\" pos1=\"1:8\">"
                          "<number text=\"2\" pos=\"1:8\"/></expr></dim></array></var>"
                          "<var pos=\"1:11\"><ident text=\"b\" pos=\"1:12\"/>"
                          "<init pos=\"1:13\"><expr pos=\"1:15\" pos1=\"1:18\">"
                          "<string text=\"'x'\" pos=\"1:18\"/></expr></init></var>"
                          "<break pos=\"1:20\"/>"
                          "</compoundstmt>") +
                  kTypes + "</program>");
}

TEST(GrammarWalker, PascalCompoundStatementAndTheLanguageDirective) {
    const std::string expected =
        std::string(
            "<program><compoundstmt pos=\"L:1\"><assignstmt pos=\"L:7\">"
            "<dsgn pos=\"L:7\"><node text=\"x\" pos=\"L:8\"/></dsgn>"
            "<expr pos=\"L:12\" pos1=\"L:13\"><number text=\"1\" pos=\"L:13\"/></expr>"
            "</assignstmt></compoundstmt>") +
        kTypes + "</program>";
    auto onLine = [&](char line) {
        std::string text = expected;
        for (char& c : text) {
            if (c == 'L') c = line;
        }
        return text;
    };
    Outcome outcome = Build(u"Pascal", "begin x := 1 end.");
    ASSERT_TRUE(outcome.ok) << outcome.errorMsg;
    EXPECT_EQ(outcome.tree, onLine('1'));

    // A Js script whose first line names Pascal is built with Pascal from line 2 on.
    for (const char* directive :
         {"#language Pascal\n", "#LANGUAGE   pascal  \n", "# language Pascal\n"}) {
        ILBuildContext context;
        TfsILParser walker(context);
        walker.SelectLanguage(u"Js");
        ASSERT_TRUE(walker.MakeILScript(Crlf(std::string(directive) + "begin x := 1 end.")))
            << directive << TextToUtf8(context.errorMsg);
        EXPECT_EQ(Compact(walker.ILScript()), onLine('2')) << directive;
        std::u16string langName = walker.LangName();
        for (char16_t& c : langName) {
            if (c >= u'A' && c <= u'Z') c += 32;
        }
        EXPECT_EQ(langName, u"pascal");
        EXPECT_EQ(walker.Parser().StringQuotes(), u"'");
    }

    // A lone LF ends the directive's line as well.
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(u"Js");
    ASSERT_TRUE(walker.MakeILScript(u"#language Pascal\nbegin x := 1 end."));
    EXPECT_EQ(Compact(walker.ILScript()), onLine('2'));
}

// What a walker's language settings are, to compare one walker's with another's.
struct LanguageSettings {
    bool needDeclareVars, caseSensitive, skipEol, specStrChar;
    std::u16string commentLine1, commentLine2, skipChar, stringQuotes, hexSequence;
    bool operator==(const LanguageSettings&) const = default;
};

LanguageSettings SettingsOf(TfsILParser& walker) {
    TfsParser& parser = walker.Parser();
    return {walker.NeedDeclareVars(), parser.CaseSensitive(),  parser.SkipEOL(),
            parser.SpecStrChar(),     parser.CommentLine1(),   parser.CommentLine2(),
            parser.SkiPChar(),        parser.StringQuotes(),   parser.HexSequence()};
}

TEST(GrammarWalker, DirectiveLanguageGetsItsOwnSettingsInFull) {
    // Whatever language the script object named first (Js needs no declarations, C is
    // case-sensitive, Basic has "rem" comments, significant line ends and "_"), the directive's
    // language ends with exactly the settings it has when selected alone.
    const std::u16string_view languages[] = {u"Js", u"Pascal", u"C", u"Basic"};
    for (std::u16string_view first : languages) {
        for (std::u16string_view chosen : languages) {
            SCOPED_TRACE(TextToUtf8(first) + " then " + TextToUtf8(chosen));
            ILBuildContext aloneContext;
            TfsILParser alone(aloneContext);
            alone.SelectLanguage(chosen);
            ILBuildContext context;
            TfsILParser walker(context);
            walker.SelectLanguage(first);
            walker.MakeILScript(u"#language " + std::u16string(chosen) + u"\r\n");
            EXPECT_TRUE(SettingsOf(walker) == SettingsOf(alone));
        }
    }
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(u"Js");
    EXPECT_FALSE(walker.NeedDeclareVars());
    walker.SelectLanguage(u"Pascal");
    EXPECT_TRUE(walker.NeedDeclareVars());
    walker.SelectLanguage(u"C");
    EXPECT_TRUE(walker.NeedDeclareVars());
    EXPECT_TRUE(walker.Parser().CaseSensitive());
    walker.SelectLanguage(u"Basic");
    EXPECT_FALSE(walker.NeedDeclareVars());
    EXPECT_FALSE(walker.Parser().CaseSensitive());
    EXPECT_EQ(walker.Parser().CommentLine2(), u"rem");
    walker.SelectLanguage(u"Pascal");
    EXPECT_EQ(walker.Parser().CommentLine2(), u"");
    EXPECT_TRUE(walker.Parser().SkipEOL());
    EXPECT_EQ(walker.Parser().SkiPChar(), u"");
}

TEST(GrammarWalker, DirectiveNamingAnUnknownLanguageRaises) {
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(u"Js");
    try {
        walker.MakeILScript(Crlf("#language Cobol\nx = 1;"));
        FAIL() << "no error raised";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), "Language 'Cobol' not found");
    }
    EXPECT_THROW(walker.SelectLanguage(u"Fortran"), Error);
}

// ---- Syntax errors ----

TEST(GrammarWalker, SyntaxErrorsCarryTheMessageAndWhereTheFailingElementBegan) {
    struct Case {
        const char16_t* language;
        const char* script;
        const char* message;
        const char* position;
    };
    const Case cases[] = {
        {u"Js", "var x = ;", "Expression expected", "1:9"},
        {u"Js", "if x == 1 y = 2;", "'(' expected", "1:4"},
        // A single "=" is no operator, so the condition ends before it.
        {u"Js", "if (a = 1) b = 2;", "')' expected", "1:7"},
        // Keywords are keywords in any case.
        {u"Js", "If = 1;", "'(' expected", "1:4"},
        {u"Js", "WHILE = 1;", "'(' expected", "1:7"},
        {u"Js", "try x = 1; y = 2;", "'FINALLY' or 'EXCEPT' expected", "1:12"},
        {u"Js", "x = (1 + 2;", "')' expected", "1:11"},
        {u"Js", "x = <abc", "'>' expected", "1:9"},
        {u"Js", "{ x = 1;", "'}' expected", "1:9"},
        {u"Js", "do x++; while x;", "'(' expected", "1:15"},
        {u"Js", "function (a) {}", "Expression expected", "1:10"},
        {u"Js", "switch (x) case 1: y = 1; }", "'{' expected", "1:12"},
        {u"Js", "x = 1;\n\n  y = [1, 2;", "']' expected", "3:12"},
        {u"Pascal", "begin x := 1 end", "'.' expected", "1:17"},
        {u"Pascal", "var x integer; begin end.", "':' expected", "1:7"},
        {u"Pascal", "begin for i := 1 up 3 do x := i end.", "'TO' or 'DOWNTO' expected", "1:18"},
        {u"Pascal", "begin repeat x := 1 end.", "'UNTIL' expected", "1:21"},
        {u"Pascal", "x := 1.", "'BEGIN' expected", "1:1"},
        {u"C", "{ x = 1 }", "';' expected", "1:9"},
        // C is case-sensitive: "IF" is an identifier, so "IF (x)" reads as a call.
        {u"C", "{ IF (x) y = 1; }", "';' expected", "1:10"},
        {u"C", "#define 5", "Identifier expected", "1:9"},
        {u"Basic", "x = 1 y = 2", "End of line expected", "1:7"},
        {u"Basic", "for i = 1 10\n", "'TO' expected", "1:11"},
        {u"Basic", "while x\n  y = 1\n", "'WEND' expected", "3:1"},
        {u"Basic", "if x then\n y = 1\n", "'END' expected", "3:1"},
        {u"Basic", "sub s\n x = 1\nend function\n", "'SUB' expected", "3:5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(TextToUtf8(c.language)) + ": " + c.script);
        Outcome outcome = Build(c.language, c.script);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.errorMsg, c.message);
        EXPECT_EQ(outcome.errorPos, c.position);
        EXPECT_EQ(outcome.errorUnit, "");
    }
}

TEST(GrammarWalker, SuccessLeavesTheErrorFieldsEmpty) {
    ILBuildContext context;
    context.errorMsg = u"stale";
    context.errorPos = u"9:9";
    TfsILParser walker(context);
    walker.SelectLanguage(u"Js");
    EXPECT_TRUE(walker.MakeILScript(u"x = 1;"));
    EXPECT_EQ(context.errorMsg, u"");
    EXPECT_EQ(context.errorPos, u"");
}

TEST(GrammarWalker, StartRuleFailingWithoutAnErrorGivesFalseAndTheFurthestPosition) {
    // The statement loop's first iteration fails, and no element with an error was tried: no
    // message (the caller says "Syntax error"), at the furthest token the walk tried.
    struct Case {
        const char* text;
        const char* position;
    };
    for (const Case& c : {Case{"", "1:1"}, Case{"   else", "1:4"}, Case{"  )", "1:3"}}) {
        Outcome outcome = Build(u"Basic", c.text);
        EXPECT_FALSE(outcome.ok) << c.text;
        EXPECT_EQ(outcome.errorMsg, "") << c.text;
        EXPECT_EQ(outcome.errorPos, c.position) << c.text;
    }
}

TEST(GrammarWalker, TextLeftUnreadIsAnErrorAtItsFirstToken) {
    // The start rule stops where no statement can be read; blanks and comments before the
    // first unread token do not count, and none after the last accepted construct is unread.
    struct Case {
        std::u16string_view language;
        const char* text;
        const char* position;
    };
    for (const Case& c : {
             Case{u"Js", "x = 1; }  y = 2;", "1:8"},
             Case{u"Js", "x = 1;\n  /* note */ ) y = 2;", "2:14"},
             // "+ =" with a blank is no compound assignment: "a" reads as a call.
             Case{u"Js", "a + = 1;", "1:3"},
             Case{u"Pascal", "begin x := 1 end.\nx := 2;", "2:1"},
             Case{u"C", "{ x = 1; }\n}", "2:1"},
             Case{u"Basic", "x = 1\n)\ny = 2", "2:1"},
         }) {
        Outcome outcome = Build(c.language, c.text);
        EXPECT_FALSE(outcome.ok) << c.text;
        EXPECT_EQ(outcome.errorMsg, "Statement expected") << c.text;
        EXPECT_EQ(outcome.errorPos, c.position) << c.text;
    }
    for (const Case& c : {
             Case{u"Js", "x = 1; // done\n/* end */\n", ""},
             Case{u"Pascal", "begin x := 1 end. { done }\n", ""},
             Case{u"Basic", "x = 1\n' done\n\n", ""},
         }) {
        Outcome outcome = Build(c.language, c.text);
        EXPECT_TRUE(outcome.ok) << c.text << ": " << outcome.errorMsg << " " << outcome.errorPos;
    }
    Outcome outcome = Build(u"Js", "a += 1;");
    ASSERT_TRUE(outcome.ok);
    EXPECT_NE(outcome.tree.find("<assignstmt pos=\"1:1\">"), std::string::npos);
    EXPECT_NE(outcome.tree.find("<modificator text=\"+\" pos=\"1:4\"/>"), std::string::npos);
}

TEST(GrammarWalker, StatementsNeedNoSeparatorInJs) {
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(u"Js");
    ASSERT_TRUE(walker.MakeILScript(Crlf("x = 1\ny = 2 z++\n")));
    const TfsXMLItem* compound = walker.ILScript().Root()->Items(0);
    ASSERT_EQ(compound->Count(), 3);
    EXPECT_EQ(compound->Items(0)->Name(), u"assignstmt");
    EXPECT_EQ(compound->Items(1)->Name(), u"assignstmt");
    EXPECT_EQ(compound->Items(2)->Name(), u"callstmt");
}

TEST(GrammarWalker, BasicUnderscoreContinuesTheLineWhereverATokenMayStart) {
    // "_" before x is a line continuation, not part of the identifier.
    Outcome outcome = Build(u"Basic", "_x = 1\n");
    ASSERT_TRUE(outcome.ok) << outcome.errorMsg;
    EXPECT_NE(outcome.tree.find("<node text=\"x\" pos=\"1:3\"/>"), std::string::npos)
        << outcome.tree;
    // A line end after "_" joins the lines; without "_" the statement ends there.
    outcome = Build(u"Basic", "x = 1 + _\n  2\n");
    ASSERT_TRUE(outcome.ok) << outcome.errorMsg;
    EXPECT_NE(outcome.tree.find("<number text=\"2\" pos=\"2:4\"/>"), std::string::npos);
    outcome = Build(u"Basic", "x = 1 +\n  2\n");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorMsg, "End of line expected");
    EXPECT_EQ(outcome.errorPos, "1:7");
}

TEST(GrammarWalker, LoopsDropErrorsOfTermElementsAndSkipLoops) {
    // The var section's loop ends on "begin", where the identifier (term "1") of a further
    // declaration failed: that error is dropped.
    Outcome outcome = Build(u"Pascal", "var a: integer; b: string;\nbegin end.");
    EXPECT_TRUE(outcome.ok) << outcome.errorMsg << " " << outcome.errorPos;
    // The case loop (skip "1") drops the error of the selector it could not read before "else".
    outcome = Build(u"Pascal", "begin case a of 1: x := 1; else x := 2 end end.");
    EXPECT_TRUE(outcome.ok) << outcome.errorMsg << " " << outcome.errorPos;
    // An error that no loop drops stays: the loop of a Pascal with statement has neither.
    outcome = Build(u"Pascal", "begin with a, do x := 1 end.");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorMsg, "Expression expected");
    EXPECT_EQ(outcome.errorPos, "1:15");
}

TEST(GrammarWalker, CaseSensitiveLanguageMatchesLowerCaseTextOnly) {
    // In C the grammar's upper-case texts are matched in lower case only.
    EXPECT_TRUE(Build(u"C", "{ if (x) y = 1; }").ok);
    EXPECT_FALSE(Build(u"C", "{ IF (x) y = 1; }").ok);

    const std::string grammar =
        "<?xml version=\"1.0\"?><language text=\"Cs\"><parser>%s<errors>"
        "<err1 text=\"GO expected\"/></errors></parser><types/>"
        "<program><keyword text=\"GO\" add=\"go\" err=\"err1\"/></program></language>";
    auto withSetting = [&](const std::string& setting) {
        std::string text = grammar;
        text.replace(text.find("%s"), 2, setting);
        return text;
    };
    AddLanguage(u"TestCaseSensitive", withSetting("<casesensitive text=\"1\"/>"));
    AddLanguage(u"TestCaseInsensitive", withSetting(""));
    EXPECT_TRUE(Build(u"TestCaseSensitive", "go").ok);
    Outcome upper = Build(u"TestCaseSensitive", "GO");
    EXPECT_FALSE(upper.ok);
    EXPECT_EQ(upper.errorMsg, "GO expected");
    Outcome insensitive = Build(u"TestCaseInsensitive", "Go");
    ASSERT_TRUE(insensitive.ok);
    EXPECT_EQ(insensitive.tree, "<program><go text=\"Go\" pos=\"1:3\"/><types/></program>");
}

TEST(GrammarWalker, UndefinedRuleRaisesOnFirstUseOnly) {
    AddLanguage(u"TestBroken",
                "<?xml version=\"1.0\"?><language text=\"Broken\"><parser/><types/>"
                "<program><optional><keyword text=\"GO\"/><missingrule/></optional></program>"
                "</language>");
    ILBuildContext context;
    {
        TfsILParser walker(context);
        walker.SelectLanguage(u"TestBroken");  // loading does not look for the rule
        EXPECT_TRUE(walker.MakeILScript(u""));
    }
    TfsILParser walker(context);
    walker.SelectLanguage(u"TestBroken");
    try {
        walker.MakeILScript(u"go");
        FAIL() << "no error raised";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), "Invalid language definition");
    }

    AddLanguage(u"TestNoProgram",
                "<?xml version=\"1.0\"?><language text=\"x\"><parser/><types/></language>");
    TfsILParser noProgram(context);
    noProgram.SelectLanguage(u"TestNoProgram");
    EXPECT_THROW(noProgram.MakeILScript(u"x"), Error);
}

TEST(GrammarWalker, TypesSectionIsCopiedAsTheLastChild) {
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(u"C");
    ASSERT_TRUE(walker.MakeILScript(u"{ }"));
    const TfsXMLItem* root = walker.ILScript().Root();
    EXPECT_EQ(root->Name(), u"program");
    ASSERT_EQ(root->Count(), 2);
    const TfsXMLItem* types = root->Items(1);
    EXPECT_EQ(types->Name(), u"types");
    ASSERT_EQ(types->Count(), 5);
    EXPECT_EQ(types->Items(4)->Name(), u"float");
    EXPECT_EQ(types->Items(4)->Prop(u"type"), u"extended");
}

TEST(GrammarWalker, DeepNestingFailsWithAPositionedStackOverflow) {
    // The walk stops where the nesting got too deep (line 2, inside the parentheses) instead of
    // exhausting the thread's stack.
    std::string script = "y = 1;\nx = " + std::string(50000, '(') + "1;";
    const Outcome deep = Build(u"Js", script);
    EXPECT_FALSE(deep.ok);
    EXPECT_EQ(deep.errorMsg, "Stack overflow");
    ASSERT_EQ(deep.errorPos.substr(0, 2), "2:") << deep.errorPos;
    EXPECT_GT(std::stoi(deep.errorPos.substr(2)), 5) << deep.errorPos;
    // Moderate nesting is fine.
    std::string nested = "x = " + std::string(100, '(') + "1" + std::string(100, ')') + ";";
    Outcome outcome = Build(u"Js", nested);
    EXPECT_TRUE(outcome.ok) << outcome.errorMsg;
}

// ---- Units ----

// A context whose units come from [units] by name.
ILBuildContext UnitContext(const std::map<std::u16string, std::string>& units) {
    ILBuildContext context;
    context.onGetUnit = [units](const std::u16string& name, std::u16string& text) {
        auto it = units.find(name);
        if (it != units.end()) text = Crlf(it->second);
    };
    return context;
}

TEST(GrammarWalker, UnitsAreIncludedOnceInReverseOrderOfWriting) {
    ILBuildContext context = UnitContext({
        {u"a.kvn", "import \"b.kvn\"; a = 1;"},
        {u"b.kvn", "b = 2;"},
        {u"c.kvn", "c = 3;"},
    });
    TfsILParser walker(context);
    walker.SelectLanguage(u"Js");
    ASSERT_TRUE(walker.MakeILScript(
        Crlf("import \"a.kvn\", \"b.kvn\"\nimport \"c.kvn\", \"A.KVN\";\nx = 1;")))
        << TextToUtf8(context.errorMsg);
    std::vector<std::string> units;
    CollectUnits(walker.ILScript().Root(), units);
    // b before a (reverse order); a's own import of b is skipped; A.KVN is a again.
    EXPECT_EQ(units, (std::vector<std::string>{"b.kvn", "a.kvn", "c.kvn"}));
    EXPECT_EQ(walker.UsesList(), (std::vector<std::u16string>{u"b.kvn", u"a.kvn", u"c.kvn"}));

    const TfsXMLItem* compound = walker.ILScript().Root()->Items(0);
    ASSERT_EQ(compound->Count(), 4);
    const TfsXMLItem* usesB = compound->Items(0);
    EXPECT_EQ(usesB->Text(), u"unit=\"b.kvn\"");
    ASSERT_EQ(usesB->Count(), 1);
    // The unit's own program element, with its positions inside the unit and its types copy.
    EXPECT_EQ(usesB->Items(0)->Name(), u"program");
    TfsXMLDocument copy;
    copy.Root()->Assign(usesB->Items(0));
    EXPECT_EQ(Compact(copy),
              std::string("<program><compoundstmt pos=\"1:1\"><assignstmt pos=\"1:1\">"
                          "<dsgn pos=\"1:1\"><node text=\"b\" pos=\"1:2\"/></dsgn>"
                          "<expr pos=\"1:5\" pos1=\"1:6\"><number text=\"2\" pos=\"1:6\"/></expr>"
                          "</assignstmt></compoundstmt>") +
                  kTypes + "</program>");
    EXPECT_EQ(CountElements(compound->Items(1), u"uses"), 0);
    EXPECT_EQ(compound->Items(3)->Name(), u"assignstmt");
}

TEST(GrammarWalker, ErrorInsideAUnitNamesTheInnermostUnit) {
    ILBuildContext context = UnitContext({
        {u"outer.kvn", "x = 1;\nimport \"inner.kvn\";"},
        {u"inner.kvn", "y = 2;\n  z = ;"},
    });
    Outcome outcome = Build(u"Js", "import \"outer.kvn\";\nw = 0;", &context);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorMsg, "Expression expected");
    EXPECT_EQ(outcome.errorPos, "2:7");
    EXPECT_EQ(outcome.errorUnit, "inner.kvn");
}

TEST(GrammarWalker, TextLeftUnreadInAUnitNamesTheUnit) {
    ILBuildContext context = UnitContext({{u"part.kvn", "y = 2;\n}\nz = 3;"}});
    Outcome outcome = Build(u"Js", "import \"part.kvn\";\nw = 0;", &context);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.errorMsg, "Statement expected");
    EXPECT_EQ(outcome.errorPos, "2:1");
    EXPECT_EQ(outcome.errorUnit, "part.kvn");
}

TEST(GrammarWalker, EmptyUnitGivesAnEmptyUsesElement) {
    ILBuildContext context = UnitContext({});
    Outcome outcome = Build(u"Js", "import \"none.kvn\";", &context);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.tree,
              std::string("<program><compoundstmt pos=\"1:1\"><uses unit=\"none.kvn\"/>"
                          "</compoundstmt>") +
                  kTypes + "</program>");
}

TEST(GrammarWalker, UnitFilesAreFoundAlongTheIncludePath) {
    const auto folder = std::filesystem::temp_directory_path() / "kolvane_walker_units";
    std::filesystem::create_directories(folder / "second");
    {
        std::ofstream(folder / "second" / "lib.kvn", std::ios::binary)
            << "\xEF\xBB\xBFy = 1;\nz = 2;\n";
    }
    ILBuildContext context;
    context.includePath = {u"", Utf8ToText(folder.string()),
                           Utf8ToText((folder / "second").string()) + u"/"};
    Outcome outcome = Build(u"Js", "import \"lib.kvn\"; x = 0;", &context);
    ASSERT_TRUE(outcome.ok) << outcome.errorMsg;
    EXPECT_NE(outcome.tree.find("<uses unit=\"lib.kvn\"><program><compoundstmt pos=\"1:1\">"),
              std::string::npos);
    EXPECT_NE(outcome.tree.find("<node text=\"z\" pos=\"2:2\"/>"), std::string::npos);

    // A unit that no folder holds: the read with the last folder fails, and its error is a
    // compile error at the unit's name.
    outcome = Build(u"Js", "x = 0;\n  import \"missing.kvn\";", &context);
    EXPECT_FALSE(outcome.ok);
    EXPECT_NE(outcome.errorMsg.find("Cannot open file"), std::string::npos) << outcome.errorMsg;
    EXPECT_NE(outcome.errorMsg.find("second/missing.kvn"), std::string::npos) << outcome.errorMsg;
    EXPECT_EQ(outcome.errorPos, "2:10");
    EXPECT_EQ(outcome.errorUnit, "");
    std::filesystem::remove_all(folder);
}

TEST(GrammarWalker, PascalUsesClauseIncludesUnitsInThePascalGrammar) {
    ILBuildContext context = UnitContext({{u"u.pas", "begin y := 2 end."}});
    Outcome outcome = Build(u"Pascal", "uses 'u.pas';\nbegin x := 1 end.", &context);
    ASSERT_TRUE(outcome.ok) << outcome.errorMsg;
    EXPECT_EQ(
        outcome.tree.rfind("<program><uses unit=\"u.pas\"><program><compoundstmt pos=\"1:1\">", 0),
        0u)
        << outcome.tree;
}

// ---- Golden trees ----

// Reads tests/data/syntax/NAME.kvn, builds it in [language] and compares the indented tree with
// NAME.xml. The script's lines are joined by CR LF, as the editor hands them over.
void ExpectGoldenTree(std::u16string_view language, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(KOLVANE_TEST_DATA_DIR) / "syntax";
    std::ifstream scriptFile(folder / (name + ".kvn"), std::ios::binary);
    ASSERT_TRUE(scriptFile) << name;
    std::stringstream script;
    script << scriptFile.rdbuf();
    std::string text;
    for (char c : script.str()) {
        if (c != '\r') text += c;
    }
    std::ifstream expectedFile(folder / (name + ".xml"), std::ios::binary);
    ASSERT_TRUE(expectedFile) << name;
    std::stringstream expected;
    expected << expectedFile.rdbuf();

    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(language);
    ASSERT_TRUE(walker.MakeILScript(Crlf(text)))
        << name << ": " << TextToUtf8(context.errorMsg) << " at " << TextToUtf8(context.errorPos);
    EXPECT_EQ(Indented(walker.ILScript()), expected.str()) << name;
}

TEST(SyntaxGolden, JsStatements) {
    ExpectGoldenTree(u"Js", "js_statements");
}
TEST(SyntaxGolden, PascalStatements) {
    ExpectGoldenTree(u"Pascal", "pascal_statements");
}
TEST(SyntaxGolden, CStatements) {
    ExpectGoldenTree(u"C", "c_statements");
}
TEST(SyntaxGolden, BasicStatements) {
    ExpectGoldenTree(u"Basic", "basic_statements");
}

}  // namespace
}  // namespace kolvane
