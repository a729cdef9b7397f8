// Tests of the paths a compile takes at start-up: the compiled grammars shared per process (a
// replaced language is recompiled, threads compile together), the tables built into the program
// for the built-in languages (the same as compiling their documents now), the registry's stamps,
// the XML reader scanning its buffer a run at a time, and declaration strings read straight into
// the method helper.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/binding.h"
#include "engine/grammar_compiler.h"
#include "engine/grammar_walker.h"
#include "engine/language_registry.h"
#include "engine/script.h"
#include "engine/xml_document.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stream.h"

namespace kolvane {
namespace {

// The tree of [text] in [language] as compact XML, or "error: MESSAGE at POS".
std::string Tree(std::u16string_view language, std::u16string_view text) {
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(language);
    if (!walker.MakeILScript(text)) {
        return "error: " + TextToUtf8(context.errorMsg) + " at " + TextToUtf8(context.errorPos);
    }
    MemoryStream stream;
    walker.ILScript().SaveToStream(stream);
    const std::string bytes = stream.Bytes();
    return bytes.substr(bytes.find("?>") + 2);
}

// A one-rule language: the keyword [word] as a leaf "w", with error "[word] expected".
std::string OneWordGrammar(const std::string& word, const std::string& settings = "") {
    return "<?xml version=\"1.0\"?><language><parser>" + settings + "<errors><e1 text=\"" + word +
           " expected\"/></errors></parser><types/><program>"
           "<keyword text=\"" +
           word + "\" add=\"w\" err=\"e1\"/></program></language>";
}

TEST(GrammarCache, ReplacingALanguageRecompilesIt) {
    AddLanguage(u"TestSwap", OneWordGrammar("GO"));
    const LanguageDocument first = FindLanguageDocument(u"testswap");
    EXPECT_EQ(Tree(u"TestSwap", u"go"), "<program><w text=\"go\" pos=\"1:3\"/><types/></program>");
    EXPECT_EQ(Tree(u"TestSwap", u"stop"), "error: GO expected at 1:1");

    // Same name in another case: the entry is replaced and gets a new stamp; the old document
    // stays readable through the value taken before.
    AddLanguage(u"TESTSWAP", OneWordGrammar("STOP"));
    const LanguageDocument second = FindLanguageDocument(u"TestSwap");
    EXPECT_NE(first.stamp, second.stamp);
    EXPECT_NE(first.bytes.find("GO"), std::string_view::npos);
    EXPECT_EQ(Tree(u"TestSwap", u"go"), "error: STOP expected at 1:1");
    EXPECT_EQ(Tree(u"testSwap", u"Stop"),
              "<program><w text=\"Stop\" pos=\"1:5\"/><types/></program>");

    // Registering the same text again is a new registration too, and compiles the same.
    AddLanguage(u"TestSwap", OneWordGrammar("STOP"));
    EXPECT_NE(FindLanguageDocument(u"TestSwap").stamp, second.stamp);
    EXPECT_EQ(Tree(u"TestSwap", u"go"), "error: STOP expected at 1:1");
}

TEST(GrammarCache, SettingsApplyToEachWalkerAsTheyWouldUncached) {
    // Each selection starts from the defaults: a walker that selected a case-sensitive language
    // first matches any case once it selects one that is not.
    AddLanguage(u"TestSensitive", OneWordGrammar("GO", "<casesensitive text=\"1\"/>"));
    AddLanguage(u"TestInsensitive", OneWordGrammar("GO"));
    EXPECT_EQ(Tree(u"TestInsensitive", u"GO"),
              "<program><w text=\"GO\" pos=\"1:3\"/><types/></program>");
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(u"TestSensitive");
    EXPECT_FALSE(walker.MakeILScript(u"GO"));
    walker.SelectLanguage(u"TestInsensitive");
    EXPECT_FALSE(walker.Parser().CaseSensitive());
    EXPECT_TRUE(walker.MakeILScript(u"GO"));
    walker.SelectLanguage(u"TestSensitive");
    EXPECT_FALSE(walker.MakeILScript(u"GO"));
    EXPECT_TRUE(walker.MakeILScript(u"go"));

    // Declarations are optional only in the languages that say so, whatever came before.
    walker.SelectLanguage(u"Js");
    EXPECT_FALSE(walker.NeedDeclareVars());
    walker.SelectLanguage(u"Pascal");
    EXPECT_TRUE(walker.NeedDeclareVars());

    // The extended identifier characters are the walker's own, not the shared grammar's.
    ILBuildContext extended;
    extended.extendedCharset = true;
    TfsILParser wide(extended);
    wide.SelectLanguage(u"Js");
    EXPECT_TRUE(wide.Parser().IdentifierCharset()[0xE9]);
    TfsILParser narrow(context);
    narrow.SelectLanguage(u"Js");
    EXPECT_FALSE(narrow.Parser().IdentifierCharset()[0xE9]);
}

TEST(GrammarCache, GrammarFaultsRaiseEveryTime) {
    // A broken document is not remembered as compiled: each selection raises again.
    const std::string unknownCode =
        "<?xml version=\"1.0\"?><language><parser><errors/></parser>"
        "<program><keyword text=\"GO\" err=\"nope\"/></program></language>";
    AddLanguage(u"TestBadCode", unknownCode);
    for (int attempt = 0; attempt < 2; ++attempt) {
        ILBuildContext context;
        TfsILParser walker(context);
        try {
            walker.SelectLanguage(u"TestBadCode");
            ADD_FAILURE() << "no error raised";
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), "Invalid language definition");
        }
    }
    AddLanguage(u"TestBadXml", "<?xml?><language><program></other></language>");
    for (int attempt = 0; attempt < 2; ++attempt) {
        ILBuildContext context;
        TfsILParser walker(context);
        EXPECT_THROW(walker.SelectLanguage(u"TestBadXml"), Error);
    }
}

TEST(GrammarCache, ThreadsCompilingTogetherBuildTheSameTrees) {
    const std::u16string sources[] = {
        u"var a = 1; if (a < 2) { a = a + 1; } else a = 0;",
        u"function f(x) { return x * 2; } lg(f(3));",
        u"for (i = 0; i < 3; i++) { s = s + \"x\"; }",
    };
    // A language registered now has not been compiled yet, so the threads race for its first
    // compile as well.
    AddLanguage(u"TestJsCopy", FindLanguage(u"Js"));
    std::vector<std::string> expected;
    for (const std::u16string& source : sources) expected.push_back(Tree(u"Js", source));
    for (const std::string& tree : expected) ASSERT_EQ(tree.find("error"), std::string::npos);

    std::vector<std::string> results[4];
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&result, &sources] {
            for (int round = 0; round < 3; ++round) {
                for (const std::u16string& source : sources) {
                    result.push_back(Tree(u"TestJsCopy", source));
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& result : results) {
        ASSERT_EQ(result.size(), 9u);
        for (std::size_t i = 0; i < result.size(); ++i) EXPECT_EQ(result[i], expected[i % 3]);
    }
}

TEST(GrammarCache, TheGrammarDocumentIsTheRegisteredOne) {
    ILBuildContext context;
    TfsILParser walker(context);
    EXPECT_EQ(walker.Grammar().Root()->Count(), 0);  // nothing selected yet
    walker.SelectLanguage(u"C");
    const TfsXMLItem* root = walker.Grammar().Root();
    TfsXMLDocument loaded;
    MemoryStream stream(FindLanguage(u"C"));
    loaded.LoadFromStream(stream);
    ASSERT_EQ(root->Count(), loaded.Root()->Count());
    for (int i = 0; i < root->Count(); ++i) {
        EXPECT_EQ(root->Items(i)->Name(), loaded.Root()->Items(i)->Name());
        EXPECT_EQ(root->Items(i)->Text(), loaded.Root()->Items(i)->Text());
    }
}

// The index of the first row where [built] and [compiled] differ, or -1 when they are equal
// (a shorter list differs at its end).
template <typename T>
long FirstDifference(std::span<const T> built, std::span<const T> compiled) {
    const std::size_t common = std::min(built.size(), compiled.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(built[i] == compiled[i])) return static_cast<long>(i);
    }
    return built.size() == compiled.size() ? -1 : static_cast<long>(common);
}

TEST(GrammarTables, BuiltInTablesAreWhatCompilingTheDocumentsGives) {
    ASSERT_EQ(BuiltInGrammars().size(), 4u);
    for (const BuiltInGrammar& grammar : BuiltInGrammars()) {
        SCOPED_TRACE(TextToUtf8(grammar.name));
        ASSERT_NE(grammar.tables, nullptr);
        TfsXMLDocument document;
        document.LoadFromBytes(grammar.document);
        GrammarTableStorage storage;
        CompileGrammar(document, storage);
        const GrammarTables compiled = storage.View();
        const GrammarTables& built = *grammar.tables;

        EXPECT_GT(compiled.elements.size(), 100u);
        EXPECT_EQ(FirstDifference(built.elements, compiled.elements), -1);
        EXPECT_EQ(FirstDifference(built.children, compiled.children), -1);
        EXPECT_EQ(built.pool, compiled.pool);
        EXPECT_EQ(FirstDifference(built.settings, compiled.settings), -1);
        EXPECT_EQ(FirstDifference(built.keywords, compiled.keywords), -1);
        EXPECT_EQ(FirstDifference(built.types, compiled.types), -1);
        EXPECT_EQ(built.programRule, compiled.programRule);
        EXPECT_NE(built.programRule, 0);
    }
}

TEST(GrammarTables, AReplacedBuiltInLanguageIsReadFromItsNewDocument) {
    const std::string original = FindLanguage(u"Js");
    const std::string builtInTree = Tree(u"Js", u"go; x = 1;");
    EXPECT_EQ(builtInTree.find("error"), std::string::npos);
    ASSERT_NE(FindLanguageDocument(u"Js").builtInTables, nullptr);

    AddLanguage(u"JS",
                "<?xml?><language><parser><errors><e1 text=\"GO expected\"/></errors></parser>"
                "<types><t type=\"integer\"/></types><program><keyword text=\"GO\" add=\"w\" "
                "err=\"e1\"/></program></language>");
    EXPECT_EQ(FindLanguageDocument(u"Js").builtInTables, nullptr);
    EXPECT_EQ(Tree(u"Js", u"x = 1;"), "error: GO expected at 1:1");
    EXPECT_EQ(
        Tree(u"Js", u"go"),
        "<program><w text=\"go\" pos=\"1:3\"/><types><t type=\"integer\"/></types></program>");

    // Registering the original text again is a registration like any other: compiled from the
    // text, with the same trees as the tables built into the program.
    AddLanguage(u"Js", original);
    EXPECT_EQ(FindLanguageDocument(u"Js").builtInTables, nullptr);
    EXPECT_EQ(Tree(u"Js", u"go; x = 1;"), builtInTree);
}

// A grammar element's attributes are found where TfsXMLItem::Prop finds them.
TEST(GrammarCache, AttributesAreReadLikeProperties) {
    struct Case {
        const char* element;  // the program rule's only child
        const char16_t* text;
        const char* tree;
    } cases[] = {
        // Names ignore case; an escaped value is decoded.
        {"<KEYWORD TEXT=\"GO\" Add=\"w\"/>", u"go", "<w text=\"go\" pos=\"1:3\"/>"},
        {"<char text=\"&#60;\" add=\"lt\"/>", u"<", "<lt text=\"&#60;\" pos=\"1:2\"/>"},
        // A name must start the text or follow a blank; "xtext" is another attribute.
        {"<keyword xtext=\"NO\" text=\"GO\" add=\"w\"/>", u"go", "<w text=\"go\" pos=\"1:3\"/>"},
        // The first of two equal names wins.
        {"<keyword text=\"GO\" text=\"NO\" add=\"w\"/>", u"go", "<w text=\"go\" pos=\"1:3\"/>"},
        // Fixed leaf text.
        {"<keyword text=\"GO\" add=\"w\" addtext=\"fixed\"/>", u"go",
         "<w text=\"fixed\" pos=\"1:3\"/>"},
    };
    for (const Case& c : cases) {
        AddLanguage(u"TestAttributes", std::string("<?xml?><language><parser/><types/><program>") +
                                           c.element + "</program></language>");
        EXPECT_EQ(Tree(u"TestAttributes", c.text),
                  std::string("<program>") + c.tree + "<types/></program>")
            << c.element;
    }
}

// ---- The XML reader ----

std::string Dump(const TfsXMLItem* item) {
    std::string out = TextToUtf8(item->Name());
    if (!item->Text().empty()) out += "[" + TextToUtf8(item->Text()) + "]";
    if (item->Count() > 0) {
        out += "(";
        for (int i = 0; i < item->Count(); ++i) {
            if (i > 0) out += ",";
            out += Dump(item->Items(i));
        }
        out += ")";
    }
    return out;
}

TEST(GrammarTables, TypesElementIsTheDocumentsOwn) {
    struct Case {
        const char16_t* language;
        const char* registered;  // a document to register first, or null for a built-in
    } cases[] = {
        {u"C", nullptr},
        {u"Basic", nullptr},
        // Nested items, escaped text and a name in another case are kept as written.
        {u"TestNestedTypes",
         "<?xml?><language><TYPES a=\"&#60;\"><int type=\"integer\"><x b=\"1\"/><y/></int>"
         "<float type=\"extended\"/></TYPES><program/></language>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TextToUtf8(c.language));
        if (c.registered != nullptr) AddLanguage(c.language, c.registered);
        ILBuildContext context;
        TfsILParser walker(context);
        walker.SelectLanguage(c.language);
        const TfsXMLItem* types = walker.GrammarTypes();
        ASSERT_NE(types, nullptr);
        TfsXMLDocument document;
        document.LoadFromBytes(FindLanguage(c.language));
        const int index = document.Root()->Find(u"types");
        ASSERT_GE(index, 0);
        EXPECT_EQ(Dump(types), Dump(document.Root()->Items(index)));
        EXPECT_GT(types->Count(), 0);
    }

    // A grammar without the element has none, and its trees get an empty one.
    AddLanguage(u"TestNoTypes",
                "<?xml?><language><program><keyword text=\"GO\"/></program></language>");
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(u"TestNoTypes");
    EXPECT_EQ(walker.GrammarTypes(), nullptr);
    EXPECT_EQ(Tree(u"TestNoTypes", u"go"), "<program><types/></program>");
}

TEST(XmlReader, TagsAndCommentsAcrossTheBufferBoundary) {
    // The reader fills a 4096-byte buffer; a tag, a comment opener or a closing tag that starts
    // a few bytes before its end must read as if it had not been split.
    const std::string head = "<?xml?><a>";
    const std::string tail = "<!-- c - > --><b x=\"1\"/><!-x/></a>";
    for (int shift = -static_cast<int>(tail.size()); shift <= 4; ++shift) {
        const std::string pad(static_cast<std::size_t>(4096 - head.size() + shift), ' ');
        const std::string bytes = head + pad + tail;
        TfsXMLDocument fromStream;
        MemoryStream stream(bytes);
        fromStream.LoadFromStream(stream);
        EXPECT_EQ(Dump(fromStream.Root()), "a(b[x=\"1\"],!-x)") << shift;
        TfsXMLDocument fromBytes;
        fromBytes.LoadFromBytes(bytes);
        EXPECT_EQ(Dump(fromBytes.Root()), "a(b[x=\"1\"],!-x)") << shift;
    }
    // A "<" inside a tag is refused wherever the buffer ends.
    for (int shift = -3; shift <= 1; ++shift) {
        const std::string pad(static_cast<std::size_t>(4096 - head.size() + shift), ' ');
        TfsXMLDocument document;
        EXPECT_THROW(document.LoadFromBytes(head + pad + "<b <c/></a>"), Error) << shift;
    }
}

// ---- Declarations ----

TEST(ParseDeclaration, MethodHelperTakesWhatTheDeclarationSays) {
    TfsScript script;
    script.AddRTTI();
    TfsMethodHelper* helper = script.AddMethod(
        u"macroFunction Pad(var s: String; n, m: Integer = 3): String",
        TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*, const std::u16string&,
                                 TfsMethodHelper&) { return Variant::Null(); }),
        u"ctTest");
    ASSERT_NE(helper, nullptr);
    EXPECT_EQ(helper->name_, u"Pad");
    EXPECT_TRUE(helper->isMacro_);
    EXPECT_EQ(helper->typeName_, u"String");
    EXPECT_EQ(helper->typ_, TfsVarType::fvtString);
    EXPECT_EQ(helper->description_, u"Pad");
    EXPECT_EQ(helper->category_, u"ctTest");
    ASSERT_EQ(helper->Count(), 3);
    EXPECT_TRUE(helper->Params(0)->isVarParam_);
    EXPECT_EQ(helper->Params(1)->name_, u"n");
    EXPECT_FALSE(helper->Params(1)->isOptional_);
    EXPECT_TRUE(helper->Params(2)->isOptional_);
    EXPECT_EQ(helper->Params(2)->defValue_.ToInteger(), 3);
    EXPECT_EQ(script.FindLocal(u"PAD"), helper);
}

TEST(ParseDeclaration, ADefaultThatRegistersAFunctionWhileReadDoesNotDisturbTheRead) {
    // The default "Trigger" is read by calling it; its call-back registers another function,
    // which reads a declaration of its own in the middle of the first one.
    TfsScript script;
    script.AddRTTI();
    script.AddMethod(
        u"function Trigger: Integer",
        TfsCallMethodNewEvent(
            [&script](std::int32_t, TfsClassVariable*, const std::u16string&, TfsMethodHelper&) {
                script.AddMethod(
                    u"function Inner(x, y: String; z: Double = 1.5): Boolean",
                    TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*, const std::u16string&,
                                             TfsMethodHelper&) { return Variant::Null(); }));
                return Variant::FromInteger(5);
            }));
    TfsMethodHelper* outer = script.AddMethod(
        u"procedure Outer(a: Integer = Trigger; b, c: String)",
        TfsCallMethodNewEvent([](std::int32_t, TfsClassVariable*, const std::u16string&,
                                 TfsMethodHelper&) { return Variant::Null(); }));
    ASSERT_EQ(outer->Count(), 3);
    EXPECT_EQ(outer->Params(0)->defValue_.ToInteger(), 5);
    EXPECT_EQ(outer->Params(1)->name_, u"b");
    EXPECT_EQ(outer->Params(2)->name_, u"c");
    EXPECT_EQ(outer->Params(2)->typ_, TfsVarType::fvtString);

    auto* inner = dynamic_cast<TfsMethodHelper*>(script.FindLocal(u"Inner"));
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->typ_, TfsVarType::fvtBool);
    ASSERT_EQ(inner->Count(), 3);
    EXPECT_EQ(inner->Params(2)->name_, u"z");
    EXPECT_DOUBLE_EQ(inner->Params(2)->defValue_.ToDouble(), 1.5);
}

}  // namespace
}  // namespace kolvane
