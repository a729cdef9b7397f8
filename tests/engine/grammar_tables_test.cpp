// Tests of the compiled grammar tables: the tables built into the program for the four built-in
// languages are what compiling their documents gives now, a replaced built-in language is read
// from its new document, and the `types` element rebuilt from the tables is the document's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/grammar_compiler.h"
#include "engine/grammar_walker.h"
#include "engine/language_registry.h"
#include "engine/xml_document.h"
#include "util/charset.h"

namespace kolvane {
namespace {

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
    EXPECT_EQ(Tree(u"Js", u"go"),
              "<program><w text=\"go\" pos=\"1:3\"/><types><t type=\"integer\"/></types></program>");

    // Registering the original text again is a registration like any other: compiled from the
    // text, with the same trees as the tables built into the program.
    AddLanguage(u"Js", original);
    EXPECT_EQ(FindLanguageDocument(u"Js").builtInTables, nullptr);
    EXPECT_EQ(Tree(u"Js", u"go; x = 1;"), builtInTree);
}

std::string Dump(const TfsXMLItem* item) {
    std::string out = TextToUtf8(item->Name()) + "[" + TextToUtf8(item->Text()) + "]";
    if (item->Count() > 0) {
        out += "(";
        for (int i = 0; i < item->Count(); ++i) out += (i > 0 ? "," : "") + Dump(item->Items(i));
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
    AddLanguage(u"TestNoTypes", "<?xml?><language><program><keyword text=\"GO\"/></program></language>");
    ILBuildContext context;
    TfsILParser walker(context);
    walker.SelectLanguage(u"TestNoTypes");
    EXPECT_EQ(walker.GrammarTypes(), nullptr);
    EXPECT_EQ(Tree(u"TestNoTypes", u"go"), "<program><types/></program>");
}

}  // namespace
}  // namespace kolvane
