// The XML document model: the byte format both ways, comments, empty elements, closing tags,
// attribute access and escaping, tree operations, and the errors of malformed data.
#include "engine/xml_document.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/messages.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stream.h"

namespace kolvane {
namespace {

// Loads [bytes] into [document].
void Load(TfsXMLDocument& document, const std::string& bytes) {
    MemoryStream stream(bytes);
    document.LoadFromStream(stream);
}

std::string Save(TfsXMLDocument& document) {
    MemoryStream stream;
    document.SaveToStream(stream);
    return stream.Bytes();
}

// The tree as one line: name[text](children...), for comparing whole documents.
std::string Dump(const TfsXMLItem* item) {
    std::string result = TextToUtf8(item->Name());
    if (!item->Text().empty()) result += "[" + TextToUtf8(item->Text()) + "]";
    if (item->Count() > 0) {
        result += "(";
        for (int i = 0; i < item->Count(); ++i) {
            if (i > 0) result += ",";
            result += Dump(item->Items(i));
        }
        result += ")";
    }
    return result;
}

std::string LoadAndDump(const std::string& bytes) {
    TfsXMLDocument document;
    Load(document, bytes);
    return Dump(document.Root());
}

TEST(XmlReader, ReadsTheByteFormat) {
    struct Case {
        const char* bytes;
        const char* tree;
    } cases[] = {
        // Header, nesting, and text outside tags ignored.
        {"<?xml version=\"1.0\"?>\r\n<a>\r\n  text <b x=\"1\"/> more <c></c>\n</a>",
         "a(b[x=\"1\"],c)"},
        // A slash at the end of the attribute text, or of the name, makes an empty element.
        {"<?xml?><a x=\"1\"/>", "a[x=\"1\"]"},
        {"<?xml?><r><a/><b y=\"2\" /></r>", "r(a,b[y=\"2\" ])"},
        // Closing tags match ignoring case.
        {"<?xml?><a><Inner></INNER></A>", "a(Inner)"},
        // One trailing blank is dropped; a second one stays in the attribute text.
        {"<?xml?><a x=\"1\" ></a>", "a[x=\"1\"]"},
        {"<?xml?><a  x=\"1\"></a>", "a[ x=\"1\"]"},
        // Comments produce nothing, may hold "<", ">" and single dashes, and end only at a ">"
        // after exactly two dashes.
        {"<?xml?><!-- a <b> - c --><a><!----><!-- x --->y --><b/></a>", "a(b)"},
        // A document that lacks its final closing tags is accepted as far as it goes.
        {"<?xml?><a><b><c/>", "a(b(c))"},
        // Any header whose name begins with "?xml"; nothing after it gives an empty root.
        {"<?xmlstuff?>", ""},
        {"<?xml?></a>", ""},
        // Attribute texts are UTF-8, element names the ANSI code page (GBK).
        {"<?xml?><\xD6\xD0 t=\"\xE4\xB8\xAD\"/>", "中[t=\"中\"]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadAndDump(c.bytes), c.tree) << c.bytes;
    }
}

TEST(XmlReader, RaisesInvalidFileFormat) {
    const char* cases[] = {
        "<a/>",                         // no header
        "",                             // nothing at all
        "<?xml?><a <b/></a>",           // "<" inside a tag
        "<?xml?><a><b",                 // data ends inside a tag
        "<?xml?><a><b></c></a>",        // closing tag of another element
        "<?xml?><a><!-- never closed",  // data ends inside a comment
        "<?xml?><a><!-- x -> y ---></a>",
        "<?xml?><a>< x></a>",  // an empty-named tag is no closing tag
    };
    for (const char* bytes : cases) {
        TfsXMLDocument document;
        try {
            Load(document, bytes);
            ADD_FAILURE() << "loaded: " << bytes;
        } catch (const Error& error) {
            EXPECT_EQ(error.Message(), "Invalid file format") << bytes;
            EXPECT_EQ(error.ClassName(), kXmlErrorClass);
        }
    }
}

TEST(XmlReader, ErrorLeavesTheDocumentAsFarAsRead) {
    struct Case {
        const char* bytes;
        const char* tree;
    } cases[] = {
        {"<?xml?><a><b/><c></d></a>", "a(b,c)"},
        // The element whose tag was cut off is not added, not even without a name.
        {"<?xml?><a><b/><c x=", "a(b)"},
        {"<?xml?><a><b/><!-- open", "a(b)"},
    };
    for (const auto& c : cases) {
        TfsXMLDocument document;
        EXPECT_THROW(Load(document, c.bytes), Error) << c.bytes;
        EXPECT_EQ(Dump(document.Root()), c.tree) << c.bytes;
        // What was read saves and loads back.
        EXPECT_EQ(LoadAndDump(Save(document)), c.tree) << c.bytes;
    }
}

TEST(XmlReader, LeavesTheStreamAfterTheLastByteConsumed) {
    // Longer than the 4096-byte buffer, so the reader has read ahead when it stops.
    std::string document = "<?xml?><a>" + std::string(5000, ' ') + "</a>";
    MemoryStream stream(document + "<?xml?><second/>" + std::string(5000, 'z'));
    TfsXMLDocument first;
    first.LoadFromStream(stream);
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(document.size()));
    TfsXMLDocument second;
    second.LoadFromStream(stream);
    EXPECT_EQ(second.Root()->Name(), u"second");
}

TEST(XmlReader, LoadingReplacesThePreviousContent) {
    TfsXMLDocument document;
    Load(document, "<?xml?><old x=\"1\"><child/></old>");
    Load(document, "<?xml?>");
    EXPECT_EQ(Dump(document.Root()), "");
}

TEST(XmlWriter, WritesTheByteFormat) {
    TfsXMLDocument document;
    TfsXMLItem* root = document.Root();
    root->SetName(u"program");
    TfsXMLItem* statement = root->Add();
    statement->SetName(u"ifstmt");
    statement->SetProp(u"pos", u"1:1");
    TfsXMLItem* leaf = statement->Add();
    leaf->SetName(u"op");
    leaf->SetProp(u"text", u"<\"&>");
    root->Add()->SetName(u"empty");
    EXPECT_EQ(
        Save(document),
        "<?xml version=\"1.0\"?><program><ifstmt pos=\"1:1\"><op text=\"&#60;&#34;&#38;&#62;\"/>"
        "</ifstmt><empty/></program>");
    document.SetAutoIndent(true);
    EXPECT_EQ(Save(document),
              "<?xml version=\"1.0\"?>\r\n<program>\r\n  <ifstmt pos=\"1:1\">\r\n"
              "    <op text=\"&#60;&#34;&#38;&#62;\"/>\r\n  </ifstmt>\r\n  <empty/>\r\n"
              "</program>\r\n");
}

TEST(XmlWriter, EncodesNamesInAnsiAndTextsInUtf8) {
    TfsXMLDocument document;
    document.Root()->SetName(u"中");
    document.Root()->SetText(u"t=\"中\"");  // no leading blank: the writer adds one
    EXPECT_EQ(Save(document), "<?xml version=\"1.0\"?><\xD6\xD0 t=\"\xE4\xB8\xAD\"/>");
}

// A stream that records the size of every write.
class RecordingStream : public MemoryStream {
  public:
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        writes.push_back(count);
        return MemoryStream::Write(buffer, count);
    }
    std::vector<std::int64_t> writes;
};

TEST(XmlWriter, WritesInPiecesOfJustOver4096Bytes) {
    TfsXMLDocument document;
    document.Root()->SetName(u"r");
    for (int i = 0; i < 2000; ++i) document.Root()->Add()->SetName(u"item");
    RecordingStream stream;
    document.SaveToStream(stream);
    ASSERT_GE(stream.writes.size(), 3u);
    for (size_t i = 0; i + 1 < stream.writes.size(); ++i) {
        EXPECT_GT(stream.writes[i], 4096);
        EXPECT_LT(stream.writes[i], 4096 + 16);
    }
    EXPECT_EQ(LoadAndDump(stream.Bytes()).size(), Dump(document.Root()).size());
}

TEST(XmlDocument, SaveAndLoadRoundTrip) {
    TfsXMLDocument document;
    TfsXMLItem* root = document.Root();
    root->SetName(u"language");
    root->SetProp(u"text", u"Js");
    TfsXMLItem* rule = root->Add();
    rule->SetName(u"expr");
    rule->SetProp(u"text", u"a\r\nb \"c\" & <d> 中 \U0001F600\t");
    rule->Add()->SetName(u"char");
    for (bool indent : {false, true}) {
        document.SetAutoIndent(indent);
        TfsXMLDocument copy;
        Load(copy, Save(document));
        EXPECT_EQ(copy.Root()->Prop(u"text"), u"Js");
        EXPECT_EQ(copy.Root()->Items(0)->Prop(u"TEXT"), rule->Prop(u"text"));
        EXPECT_EQ(copy.Root()->Items(0)->Items(0)->Name(), u"char");
    }
}

TEST(XmlDocument, FilesAgreeWithPythonsXmlParser) {
    // python3's own XML parser reads what we write, with the attribute values decoded.
    auto folder =
        std::filesystem::temp_directory_path() / ("kolvane_xml_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string path = (folder / "doc.xml").string();
    TfsXMLDocument document;
    document.Root()->SetName(u"root");
    TfsXMLItem* child = document.Root()->Add();
    child->SetName(u"child");
    child->SetProp(u"text", u"<a & \"b\">\r\n中");
    document.SaveToFile(Utf8ToText(path));

    std::string command =
        "python3 -c \"import sys, xml.etree.ElementTree as E; "
        "r = E.parse(sys.argv[1]).getroot(); "
        "sys.stdout.buffer.write((r.tag + '|' + r[0].tag + '|' + "
        "r[0].get('text')).encode('utf-8'))\" " +
        path;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[256];
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
    ASSERT_EQ(pclose(pipe), 0) << "python3 is needed for this cross-check";
    EXPECT_EQ(output, "root|child|<a & \"b\">\r\n\xE4\xB8\xAD");

    TfsXMLDocument loaded;
    loaded.LoadFromFile(Utf8ToText(path));
    EXPECT_EQ(loaded.Root()->Items(0)->Prop(u"text"), u"<a & \"b\">\r\n中");
    std::filesystem::remove_all(folder);
}

TEST(XmlDocument, DeepNestingNeitherOverflowsTheStackNorLeaks) {
    const int depth = 200000;
    std::string bytes = "<?xml?>";
    for (int i = 0; i < depth; ++i) bytes += "<n>";
    TfsXMLDocument document;
    Load(document, bytes);
    TfsXMLItem* item = document.Root();
    int levels = 0;
    while (item->Count() > 0) {
        item = item->Items(0);
        ++levels;
    }
    EXPECT_EQ(levels, depth - 1);
    std::string saved = Save(document);
    EXPECT_EQ(saved.size(), std::string("<?xml version=\"1.0\"?>").size() + (depth - 1) * 7 + 4);
    TfsXMLItem copy;
    copy.Assign(document.Root());
    EXPECT_EQ(copy.Items(0)->Root(), &copy);
}

TEST(XmlItem, ReadsAttributesIgnoringCase) {
    TfsXMLItem item;
    item.SetText(u"text=\"a&#34;b&quot;c\" node=\"x\" add=\"\" broken=\"open");
    EXPECT_EQ(item.Prop(u"TEXT"), u"a\"b\"c");
    EXPECT_EQ(item.Prop(u"Node"), u"x");
    EXPECT_EQ(item.Prop(u"add"), u"");
    EXPECT_TRUE(item.PropExists(u"add"));
    EXPECT_EQ(item.Prop(u"broken"), u"open");  // no closing quote: up to the end
    EXPECT_EQ(item.Prop(u"ode"), u"");         // a name must start after a blank
    EXPECT_FALSE(item.PropExists(u"ode"));
    EXPECT_EQ(item.Prop(u"missing"), u"");
}

TEST(XmlItem, WritesAttributesInPlaceOrAtTheEnd) {
    TfsXMLItem item;
    item.SetProp(u"a", u"1");
    EXPECT_EQ(item.Text(), u" a=\"1\"");
    item.SetProp(u"b", u"<2>");
    EXPECT_EQ(item.Text(), u" a=\"1\" b=\"&#60;2&#62;\"");
    item.SetProp(u"A", u"one");  // replaced where it was, under the new spelling
    EXPECT_EQ(item.Text(), u" A=\"one\" b=\"&#60;2&#62;\"");
    EXPECT_EQ(item.Prop(u"b"), u"<2>");

    TfsXMLItem loaded;  // texts read from files start without a blank
    loaded.SetText(u"x=\"1\" y=\"2\"");
    loaded.SetProp(u"x", u"3");
    EXPECT_EQ(loaded.Text(), u" x=\"3\" y=\"2\"");
    loaded.SetProp(u"z", u"4");
    EXPECT_EQ(loaded.Text(), u" x=\"3\" y=\"2\" z=\"4\"");
}

TEST(XmlText, EncodeAndDecode) {
    struct Case {
        std::u16string plain;
        std::u16string encoded;
    } cases[] = {
        {u"<\"&>", u"&#60;&#34;&#38;&#62;"},
        {u"a\r\nb", u"a&#13;&#10;b"},
        {u"\t中\U0001F600'", u"\t中\U0001F600'"},  // everything else unchanged
        {u"", u""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeXMLText(c.plain), c.encoded);
        EXPECT_EQ(DecodeXMLText(c.encoded), c.plain);
    }
    // "&quot;" is taken whole by the encoder.
    EXPECT_EQ(EncodeXMLText(u"x&quot;y&quo"), u"x&#34;y&#38;quo");

    struct DecodeCase {
        std::u16string encoded;
        std::u16string plain;
    } decodes[] = {
        {u"&amp;&lt;&gt;&apos;", u"&amp;&lt;&gt;&apos;"},  // named entities stay
        {u"&quot;", u"\""},
        {u"&#x41;&#$42;", u"AB"},  // the integer conversion's hex forms
        {u"&#128512;", u"\U0001F600"},
        {u"a&#65", u"a&#65"},  // no ";" after it: kept
        {u"&#6;", u"\x06"},
        {u"&#;", u"&#;"},  // "&" too close to the end
        {u"&#60;x", u"<x"},
        {u"x&", u"x&"},
    };
    for (const auto& c : decodes) EXPECT_EQ(DecodeXMLText(c.encoded), c.plain);
}

TEST(XmlText, BadReferenceRaisesAConversionError) {
    for (std::u16string text : {u"&#12a;x", u"&#;xx", u"&#99999999999;"}) {
        try {
            DecodeXMLText(text);
            ADD_FAILURE() << TextToUtf8(text);
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), "EConvertError");
            EXPECT_NE(error.Message().find("is not a valid integer value"), std::string::npos);
        }
    }
}

TEST(XmlItem, TreeOperations) {
    TfsXMLItem root;
    root.SetName(u"root");
    TfsXMLItem* a = root.Add();
    a->SetName(u"Alpha");
    TfsXMLItem* b = root.Add();
    b->SetName(u"beta");
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(root.Find(u"ALPHA"), 0);
    EXPECT_EQ(root.Find(u"gamma"), -1);
    EXPECT_EQ(root.FindItem(u"BETA"), b);
    TfsXMLItem* gamma = root.FindItem(u"gamma");
    EXPECT_EQ(root.Count(), 3);
    EXPECT_EQ(gamma->Name(), u"gamma");
    EXPECT_EQ(root.IndexOf(gamma), 2);

    // Moving an item takes it out of its former parent.
    b->AddItem(gamma);
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(gamma->Parent(), b);
    EXPECT_EQ(gamma->Root(), &root);
    root.InsertItem(0, gamma);
    EXPECT_EQ(root.Items(0), gamma);
    EXPECT_EQ(b->Count(), 0);
    EXPECT_THROW(root.Items(3), Error);
    EXPECT_THROW(root.InsertItem(5, b), Error);  // a bad index moves nothing
    EXPECT_EQ(b->Parent(), &root);
    root.InsertItem(2, gamma);  // within the same list: the index counts it once
    EXPECT_EQ(root.Items(2), gamma);

    // Freeing an item takes it out of its parent's list.
    delete a;
    EXPECT_EQ(root.Count(), 2);
    EXPECT_EQ(root.IndexOf(a), -1);
    root.Clear();
    EXPECT_EQ(root.Count(), 0);
}

TEST(XmlItem, AssignCopiesDeeply) {
    TfsXMLItem source;
    source.SetName(u"s");
    source.SetText(u" a=\"1\"");
    source.SetData(42);
    TfsXMLItem* child = source.Add();
    child->SetName(u"c");
    child->Add()->SetName(u"d");
    source.Add()->SetName(u"e");

    TfsXMLItem target;
    target.Add()->SetName(u"old");
    target.Assign(&source);
    EXPECT_EQ(Dump(&target), "s[ a=\"1\"](c(d),e)");
    EXPECT_EQ(target.Data(), 42);
    EXPECT_NE(target.Items(0), child);
    EXPECT_EQ(target.Items(0)->Items(0)->Parent(), target.Items(0));

    // From its own subtree, and from an ancestor.
    source.Assign(child);
    EXPECT_EQ(Dump(&source), "c(d)");
    TfsXMLItem* d = source.Items(0);
    d->Assign(&source);
    EXPECT_EQ(Dump(&source), "c(c(d))");

    target.Assign(nullptr);
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(target.Name(), u"s");  // only cleared
}

}  // namespace
}  // namespace kolvane
