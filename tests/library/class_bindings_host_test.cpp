// The general classes where the host side shows: files written by scripts checked with outside
// tools, 64-bit file positions on a sparse file, share modes, the constructor path leaving no
// object behind when it fails, Free never touching freed memory, forms bound with
// AddComponent, and the members scripts may not assign to.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "library/component.h"
#include "library/component_binding.h"
#include "engine/object_handles.h"
#include "engine/xml_document.h"
#include "tests/engine/script_test_host.h"
#include "tests/util/run_tool.h"

namespace kolvane {
namespace {

using testing::RunTool;
using testing::ScriptTestHost;

// A fresh, empty folder for one test's files.
std::string TestFolder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                         ("classes_" + std::to_string(::getpid()) + "_" + name);
    // Process ids are reused, so a folder of this name may be left from an earlier run. It has to
    // go before the new one is made, or a test could meet old files.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder.string();
}

// Binary mode and stream buffer iterators keep the bytes as they are, line breaks and blanks
// included. A file that cannot be opened gives an empty string and no exception.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// [text] as a Js string literal body (backslashes and quotes escaped).
std::string JsQuoted(const std::string& text) {
    std::string result = "\"";
    // Only these two characters are escaped: a\b becomes "a\\b", while a line break would go
    // through raw and break the literal. The callers pass file paths.
    for (char c : text) {
        if (c == '\\' || c == '"') result += '\\';
        result += c;
    }
    return result + "\"";
}

TEST(ClassBindingFiles, StringListFilesAreAnsiOrUtf8WithAMark) {
    const std::string folder = TestFolder("strings");
    const std::string ansi = folder + "/ansi.txt";
    const std::string wide = folder + "/wide.txt";
    ScriptTestHost host;
    // "中文" is in the ANSI code page (GBK); "한" (Hangul) is not, so that file goes to UTF-8.
    ASSERT_EQ(host.Run("var s = new TStringList; s.Add(\"abc\"); s.Add(\"\u4e2d\u6587\"); "
                       "s.SaveToFile(" +
                       JsQuoted(ansi) +
                       "); s.Add(\"\ud55c\"); "
                       "s.SaveToFile(" +
                       JsQuoted(wide) +
                       "); "
                       "var t = new TStringList; t.LoadFromFile(" +
                       JsQuoted(ansi) +
                       "); "
                       "log(t.Count); log(t[1] == \"\u4e2d\u6587\"); "
                       "t.LoadFromFile(" +
                       JsQuoted(wide) + "); log(t[2] == \"\ud55c\");"),
              "2|True|True");
    // iconv decodes the whole file as GBK, so a mark at its front would show up as extra text
    // here. The result also shows CR LF after the last line.
    EXPECT_EQ(RunTool("iconv -f GBK -t UTF-8 '" + ansi + "'"), "abc\r\n\u4e2d\u6587\r\n");
    const std::string wideBytes = ReadBytes(wide);
    // The literal is split after the mark because a hex escape takes in all hex digits that
    // follow, and the a, b and c of the first line would be read as part of \xBF.
    EXPECT_EQ(wideBytes,
              "\xEF\xBB\xBF"
              "abc\r\n\u4e2d\u6587\r\n\ud55c\r\n");
    // The same bytes as a tool writes them.
    RunTool(
        "printf '\\357\\273\\277abc\\r\\n\\344\\270\\255\\346\\226\\207\\r\\n"
        "\\355\\225\\234\\r\\n' > '" +
        folder + "/expected.txt'");
    RunTool("cmp '" + wide + "' '" + folder + "/expected.txt'");
}

TEST(ClassBindingFiles, StringListReadsMarkedAndUnmarkedFiles) {
    const std::string folder = TestFolder("load");
    const std::string utf16 = folder + "/utf16.txt";
    // iconv puts a byte order mark in front when the target is plain UTF-16. The text ends one
    // line with LF, one with CR LF and the last with nothing, and still gives three lines.
    RunTool("printf 'one\\ntwo\\r\\nthree' | iconv -f UTF-8 -t UTF-16 > '" + utf16 + "'");
    const std::string utf8 = folder + "/utf8.txt";
    // C3 A9 is é in UTF-8, and no mark says so; read in the ANSI code page the pair would be one
    // Chinese character. A lone CR ends a line too, hence the count of 2. The unnamed stream
    // closes at the end of the statement, before the script loads the file.
    std::ofstream(utf8, std::ios::binary) << "caf\xC3\xA9\rx";
    ScriptTestHost host;
    EXPECT_EQ(host.Run("var t = new TStringList; t.LoadFromFile(" + JsQuoted(utf16) +
                       "); log(t.CommaText); t.LoadFromFile(" + JsQuoted(utf8) +
                       "); log(t[0] == \"caf\u00e9\"); log(t.Count);"),
              "one,two,three|True|2");
    ScriptTestHost missing;
    EXPECT_EQ(
        missing.Run("var t = new TStringList; t.LoadFromFile(" + JsQuoted(folder + "/missing.txt") +
                    ");"),
        "!EFOpenError: Cannot open file \"" + folder + "/missing.txt\". No such file or directory");
}

TEST(ClassBindingFiles, FileStreamWritesWhatMd5sumReads) {
    const std::string folder = TestFolder("filestream");
    const std::string path = folder + "/data.bin";
    ScriptTestHost host;
    // Write is asked for 40 bytes but the text has 12, so it writes and returns 12. On the stream
    // opened with fmOpenRead a write returns 0 and raises nothing. Read returns the number of
    // bytes and puts them into the variable s.
    ASSERT_EQ(host.Run("var f = new TFileStream(" + JsQuoted(path) +
                       ", fmCreate); "
                       "log(f.Write(\"hello, world\", 40)); log(f.Size); f.Free; "
                       "var g = TFileStream.Create(" +
                       JsQuoted(path) +
                       ", fmOpenRead); "
                       "var s = \"\"; log(g.Read(s, 5)); log(s); log(g.Write(\"x\", 1)); "
                       "g.Free; var m = new TMemoryStream; m.LoadFromFile(" +
                       JsQuoted(path) + "); log(m.Size); m.SaveToFile(" +
                       JsQuoted(folder + "/copy.bin") + ");"),
              "12|12|5|hello|0|12");
    EXPECT_EQ(RunTool("md5sum < '" + path + "' | cut -d' ' -f1"),
              RunTool("printf 'hello, world' | md5sum | cut -d' ' -f1"));
    RunTool("cmp '" + path + "' '" + folder + "/copy.bin'");
}

TEST(ClassBindingFiles, PositionAndSizeBeyondFourGigabytesOnASparseFile) {
    const std::string folder = TestFolder("sparse");
    const std::string path = folder + "/sparse.bin";
    ScriptTestHost host;
    // 5000000000 is above 2^32 (4294967296), so a position cut to 32 bits would give another
    // number. The byte written there makes the size 5000000001 and leaves a hole before it.
    // 2147483648 is 2^31, the first value a signed 32-bit position cannot hold. Seeking to -1 from
    // the end lands on the written byte, and a read of 9 gets just that one.
    EXPECT_EQ(host.Run("var f = new TFileStream(" + JsQuoted(path) +
                       ", fmCreate); "
                       "log(f.Seek(5000000000, soFromBeginning)); f.Write(\"z\", 1); "
                       "log(f.Size); log(f.Position); f.Position = 2147483648; "
                       "log(f.Position); log(f.Seek(-1, soFromEnd)); var s = \"\"; "
                       "f.Read(s, 9); log(s); f.Free;"),
              "5000000000|5000000001|5000000001|2147483648|5000000000|z");
    EXPECT_EQ(RunTool("stat -c %s '" + path + "'"), "5000000001\n");
    std::filesystem::remove(path);
}

TEST(ClassBindingFiles, OpenErrorsAndShareModes) {
    const std::string folder = TestFolder("share");
    const std::string path = folder + "/locked.bin";
    ScriptTestHost host;
    // The folder "no" does not exist, and fmCreate does not make it. A failed create has its own
    // class, EFCreateError, where a failed open raises EFOpenError.
    EXPECT_EQ(
        host.Run("var f = new TFileStream(" + JsQuoted(folder + "/no/such.bin") + ", fmCreate);"),
        "!EFCreateError: Cannot create file \"" + folder +
            "/no/such.bin\". No such file or directory");
    // An exclusive stream keeps a second Kolvane stream out until it is freed.
    ScriptTestHost locks;
    // The first stream only makes the file, so that the later modes have one of size 0 to open.
    // While a holds it exclusively, fmShareDenyWrite is refused but fmShareDenyNone still gets in.
    // Once a is freed, fmShareDenyWrite succeeds although c is still open.
    EXPECT_EQ(locks.Run("var a = new TFileStream(" + JsQuoted(path) +
                        ", fmCreate); a.Free; "
                        "a = new TFileStream(" +
                        JsQuoted(path) +
                        ", fmOpenReadWrite + fmShareExclusive); "
                        "try { var b = new TFileStream(" +
                        JsQuoted(path) +
                        ", fmOpenRead + fmShareDenyWrite); } except { log(ExceptionClassName); } "
                        "var c = new TFileStream(" +
                        JsQuoted(path) +
                        ", fmOpenRead + fmShareDenyNone); log(c.Size); a.Free; "
                        "b = new TFileStream(" +
                        JsQuoted(path) +
                        ", fmOpenRead + "
                        "fmShareDenyWrite); log(b.ClassName);"),
              "EFOpenError|0|TFileStream");
}

TEST(ClassBindingObjects, FailedConstructorLeavesNoObjectAndFreeReleases) {
    ScriptTestHost host;
    // The handle table is one for the whole process and may hold objects of other tests, so the
    // counts are compared with this start and not with 0.
    const std::size_t before = ObjectHandles::Instance().LiveCount();
    EXPECT_EQ(host.Run("try { var f = new TFileStream(\"/nonexistent/x\", fmOpenRead); } "
                       "except { log(ExceptionClassName); } log(f);"),
              "EFOpenError|");
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), before);
    ScriptTestHost second;
    // The script frees s and c only. k goes with its owner c, and its handle must go as well for
    // the count to come back to the start.
    EXPECT_EQ(second.Run("var s = new TStringList; var c = new TComponent(nil); "
                         "var k = new TComponent(c); log(s.ClassName); s.Free; c.Free;"),
              "TStringList");
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), before);
}

TEST(ClassBindingObjects, StaleHandleNamesItselfAndFreedMemoryIsNeverRead) {
    ScriptTestHost host;
    // An object logs as its handle number. A "|" would mean that a second line or an error
    // followed it, so its absence shows that Free went through.
    ASSERT_EQ(host.Run("var s = new TStringList; log(s); s.Free;").find('|'), std::string::npos);
    const std::string handle = host.Lines().at(0);
    // Every way of reaching the freed list raises the same error with its handle.
    const char* uses[] = {"s.Free;",       "delete s;",     "log(s.Count);",
                          "s.Add(\"x\");", "s[0] = \"y\";", "log(s.ClassName);"};
    for (const char* use : uses) {
        // The number is pasted into a new script, where s is nothing but a number, and the access
        // has to look it up in the process-wide handle table. This works as long as no new object
        // has been given the same number in between.
        ScriptTestHost again;
        EXPECT_EQ(again.Run(std::string("var s = ") + handle + "; " + use),
                  "!EInvalidPointer: Invalid object reference (" + handle + ")")
            << use;
    }
}

// A form as a host makes one: a TForm subclass owning two components.
class TestForm : public TForm {
  public:
    std::string ClassName() const override { return "TTestForm1"; }
};

TEST(ClassBindingObjects, AddComponentBindsTheFormAndItsComponents) {
    auto form = std::make_unique<TestForm>();
    form->SetName(u"Form1");
    // There is no delete for the components: SetOwner hands them to the form, which frees what it
    // owns. They are named before AddForm because scripts reach them as members under those names.
    auto* button = new TComponent();
    button->SetName(u"Button1");
    button->SetTag(17);
    button->SetOwner(form.get());
    auto* label = new TComponent();
    label->SetName(u"Label1");
    label->SetOwner(form.get());

    ScriptTestHost host;
    AddForm(host.Script(), *form);
    TfsClassVariable* binding = host.Script().FindClass(u"TTestForm1");
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding->ancestor_, u"TForm");
    EXPECT_EQ(host.Run("log(Form1.Button1.Tag); Form1.Label1.Tag = 5; log(Form1.Label1.Tag); "
                       "log(Form1.Button1.Name); log(TComponent(Form1.Button1.Owner).Name);"),
              "17|5|Button1|Form1");
    EXPECT_EQ(label->Tag(), 5);
    // The host's form is not the script's to free; its components are, out of the form.
    ScriptTestHost freeing;
    AddForm(freeing.Script(), *form);
    // Freeing the form from the script does nothing. Freeing Label1 deletes the component and
    // takes it out of the form, from 2 components to 1. From here on the C++ pointer label is
    // dangling and must not be used.
    EXPECT_EQ(freeing.Run("TObject(Form1).Free; Form1.Label1.Free; log(\"ok\");"), "ok");
    EXPECT_EQ(form->ComponentCount(), 1);
    // The member still names the freed component: a stale reference, not freed memory.
    EXPECT_EQ(freeing.Run("Form1.Label1.Tag = 1;").rfind("!EInvalidPointer", 0), 0u);

    // A component that is no form, data module or frame, and whose class is not bound, adds
    // nothing.
    class Plain : public TComponent {
      public:
        std::string ClassName() const override { return "TPlainThing"; }
    } plain;
    plain.SetName(u"Plain1");
    AddComponent(host.Script(), plain);
    EXPECT_EQ(host.Script().Find(u"Plain1"), nullptr);
    EXPECT_EQ(host.Script().FindClass(u"TPlainThing"), nullptr);
}

TEST(ClassBindingObjects, XmlItemsTakeHandlesOnlyWhenAsked) {
    const std::size_t before = ObjectHandles::Instance().LiveCount();
    TfsXMLDocument document;
    // A hundred new items add no entry to the handle table; the first call of Handle() enters just
    // the item it is asked for.
    for (int i = 0; i < 100; ++i) document.Root()->Add();
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), before);
    const std::int32_t handle = document.Root()->Items(5)->Handle();
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), before + 1);
    document.Clear();
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), before);
    EXPECT_THROW(ResolveHandle(handle), Error);
}

TEST(ClassBindingObjects, HostCollectionItemsAreReadAndFreedByScripts) {
    TCollection collection;
    for (int i = 0; i < 3; ++i) collection.Add(std::make_unique<TCollectionItem>());
    // Taking the handle before the script runs gives the number that log(Things[1]) must print:
    // the script gets the same handle, not a second one.
    const std::int32_t second = collection.Items(1)->Handle();
    ScriptTestHost host;
    host.Script().AddObject(u"Things", collection);
    // Freeing one item takes it out of the collection, 3 to 2. Freeing the collection itself does
    // nothing because the host owns it, so the count stays 2; Clear still empties it.
    EXPECT_EQ(host.Run("log(Things.Count); log(Things[1]); "
                       "log(TObject(Things[0]).ClassName); TObject(Things[1]).Free; "
                       "log(Things.Count); TObject(Things).Free; log(Things.Count); "
                       "Things.Clear; log(Things.Count);"),
              "3|" + std::to_string(second) + "|TCollectionItem|2|2|0");
    EXPECT_THROW(ResolveHandle(second), Error);
    // Copying items needs an item class; this collection has none.
    TCollection copy;
    ScriptTestHost assign;
    assign.Script().AddObject(u"Source", collection);
    // The script above left the collection empty, and an empty one can be assigned without an item
    // class, so it takes an item to get to the error. The script refers to the host's collection,
    // so the item may be added after AddObject.
    collection.Add(std::make_unique<TCollectionItem>());
    assign.Script().AddObject(u"Target", copy);
    EXPECT_EQ(assign.Run("Target.Assign(Source);"),
              "!EConvertError: Cannot assign a TCollectionItem to a TCollection");
}

TEST(ClassBindingFiles, XmlDocumentThroughAFile) {
    const std::string path = TestFolder("xml") + "/doc.xml";
    ScriptTestHost host;
    EXPECT_EQ(host.Run("var d = new TfsXMLDocument; d.Root.Name = \"top\"; "
                       "var c = d.Root.Add; c.Name = \"c\"; c.Prop[\"k\"] = \"v\"; d.SaveToFile(" + JsQuoted(path) +
                       "); var e = new TfsXMLDocument; e.LoadFromFile(" + JsQuoted(path) +
                       "); log(e.Root.Name); log(e.Root[0].Prop[\"k\"]); d.Free; e.Free;"),
              "top|v");
    EXPECT_NE(ReadBytes(path).find("<top>"), std::string::npos);
}

TEST(ClassBindingCompile, ReadOnlyMembersCannotBeAssigned) {
    const char* assignments[] = {
        "var c: TCollection; begin c.Items[0] := nil end.",
        "var c: TCollection; begin c.Count := 1 end.",
        "var x: TfsXMLItem; begin x.Items[0] := nil end.",
        "var x: TfsXMLItem; begin x.Count := 1 end.",
        "var x: TfsXMLItem; begin x.Parent := nil end.",
        "var s: TStringList; begin s.Names[0] := 'a' end.",
        "var s: TStringList; begin s.Count := 1 end.",
        "var l: TList; begin l.Count := 1 end.",
        "var m: TMemoryStream; begin m.Size := 1 end.",
        "var c: TComponent; begin c.Owner := nil end.",
        "var d: TfsXMLDocument; begin d.Root := nil end.",
    };
    for (const char* source : assignments) {
        ScriptTestHost host;
        const std::string error = host.Compile(source, u"Pascal");
        // The message goes on with " at " and a position, which is cut off before comparing. A
        // program that compiles gives an empty string and fails the comparison.
        EXPECT_EQ(error.substr(0, error.find(" at ")), "Left side cannot be assigned to") << source;
    }
    // The writable neighbours compile.
    ScriptTestHost host;
    EXPECT_EQ(host.Compile("var s: TStringList; l: TList; x: TfsXMLItem; m: TMemoryStream; "
                           "begin s.Values['a'] := 'b'; s[0] := 'c'; l[0] := nil; "
                           "x.Name := 'n'; m.Position := 1; s.Sorted := true end.",
                           u"Pascal"),
              "");
}

// A Js variable is bound when the assignment first runs: the same members fail then, each
// time, instead of the write being dropped; writable members still take their values.
TEST(ClassBindingCompile, ReadOnlyMembersOfLateBoundValuesFailAtRunTime) {
    const char* assignments[] = {
        "s.Count = 1;",
        "s.Names[0] = \"a\";",
        "var m = new TMemoryStream; m.Size = 1;",
        "var d = new TfsXMLDocument; d.Root = 0;",
        "var x = new TfsXMLItem; x.Parent = 0;",
        "var c = new TComponent(nil); c.Owner = 0;",
    };
    for (const char* assignment : assignments) {
        ScriptTestHost host;
        // The try inside the loop catches the first error so that the same statement runs a second
        // time, now with its member already bound. Two equal messages show that the failure does
        // not depend on the first binding.
        const std::string source = std::string("var s = new TStringList; s.Add(\"x\"); "
                                               "for (var i = 0; i < 2; i++) { try { ") +
                                   assignment + " } except { log(ExceptionMessage); } }";
        EXPECT_EQ(host.Run(source),
                  "Left side cannot be assigned to|Left side cannot be assigned to")
            << assignment;
    }
    ScriptTestHost host;
    EXPECT_EQ(host.Run("var s = new TStringList; s.Text = \"a\"; s[0] = \"z\"; "
                       "s.Values[\"k\"] = \"v\"; log(s.CommaText);"),
              "z,k=v");
}

}  // namespace
}  // namespace kolvane
