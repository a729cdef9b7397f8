// The general classes as scripts use them: lists, string lists, streams, components and XML
// items, with their constants and enumerations, the constructor path (the named class makes
// the instance; a failing constructor leaves nothing), Free and stale handles, and the members
// that scripts may not assign to.
#include "library/class_bindings.h"

#include <gtest/gtest.h>

#include <regex>

#include "engine/object_handles.h"
#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

// One script and the whole result it must give. The name becomes part of the test's name, so it
// has to be unique within its table and made of letters, digits or underscores. The language comes
// last so that its default lets the Js cases leave it out.
struct ClassCase {
    const char* name;
    const char* source;
    const char* expected;  // log lines joined by "|", then "!Class: message" for an error
    const char16_t* language = u"Js";  // Pascal where a case needs #13#10 or '' in strings
};

// The one test below serves all the tables: INSTANTIATE_TEST_SUITE_P adds each under its own
// prefix, which gives names such as Lists/ClassBindingRuns.LogsExpectedLines/IndexOutOfBounds.
class ClassBindingRuns : public ::testing::TestWithParam<ClassCase> {};

// The run's output with every stale-reference message's handle number written as "@H" (the
// numbers depend on what ran before).
std::string RunMaskingHandles(ScriptTestHost& host, const char* source,
                              std::u16string_view language) {
    // Static, so the expression is built once and not for every case. It matches the number only
    // inside this message; a handle that a script logs directly is not masked and would make its
    // case depend on earlier tests.
    static const std::regex kStale(R"(Invalid object reference \(\d+\))");
    return std::regex_replace(host.Run(source, language), kStale, "Invalid object reference (@H)");
}

TEST_P(ClassBindingRuns, LogsExpectedLines) {
    ScriptTestHost host;
    // Comparing the result as one string checks the order and number of the log lines as well as
    // their text, and that no unexpected error follows.
    EXPECT_EQ(RunMaskingHandles(host, GetParam().source, GetParam().language), GetParam().expected)
        << GetParam().source;
}

std::string CaseName(const ::testing::TestParamInfo<ClassCase>& info) {
    return info.param.name;
}

// Free on 0 or nil does nothing, but on an object already freed it raises. In
// FreedObjectIsAStaleReference the first error is caught and logged as two lines; the delete
// outside the try raises again and ends the result with "!". A TStrings or TStream can be made and
// freed, and the error comes only when an abstract member is used. A TList cast to TStringList
// ends in EInvalidCast, so Add does not run on an object of the wrong class.
const ClassCase kObjectCases[] = {
    {"ConstantsAndEnumerations",
     "log(fmCreate); log(fmOpenRead + fmOpenWrite + fmOpenReadWrite); "
     "log(fmShareExclusive + fmShareDenyWrite + fmShareDenyNone); "
     "log(soFromBeginning + soFromCurrent + soFromEnd); "
     "log(dupIgnore); log(dupAccept); log(dupError); log(poPortrait); log(poLandscape);",
     "65280|3|112|3|0|1|2|0|1"},
    {"ClassNameIsTheInstancesOwn",
     "var a = new TStringList; var b = TMemoryStream.Create(); var c = new TObject; "
     "var d = new TfsXMLDocument; "
     "var k = new TCollection; "
     "log(a.ClassName); log(b.ClassName()); log(c.ClassName); log(d.Root.ClassName); "
     "log(k.ClassName);",
     "TStringList|TMemoryStream|TObject|TfsXMLItem|TCollection"},
    {"FreeOfNothingDoesNothing", "var o = 0; TObject(o).Free; log(\"alive\");", "alive"},
    {"FreeOfNilDoesNothing", "var o: TObject; begin o := nil; o.Free; log('alive') end.", "alive",
     u"Pascal"},
    {"FreedObjectIsAStaleReference",
     "var a = new TStringList; a.Free; try { a.Add(\"x\"); } except "
     "{ log(ExceptionClassName); log(ExceptionMessage); } delete a;",
     "EInvalidPointer|Invalid object reference (@H)|"
     "!EInvalidPointer: Invalid object reference (@H)"},
    {"AbstractClassesRaise",
     "var s = new TStrings; try { s.Add(\"x\"); } except { log(ExceptionClassName + \": \" + "
     "ExceptionMessage); } var t = new TStream; try { log(t.Size); } except { "
     "log(ExceptionMessage); } s.Free; t.Free;",
     "EAbstractError: Abstract Error|Abstract Error"},
    {"MemberOnAnObjectOfAnotherClass", "var l = new TList; TStringList(l).Add(\"x\");",
     "!EInvalidCast: Invalid class typecast"},
};
INSTANTIATE_TEST_SUITE_P(Objects, ClassBindingRuns, ::testing::ValuesIn(kObjectCases), CaseName);

// Add returns the new index. Remove returns the index the object had, or -1 when it is not in the
// list, so removing b twice logs 1 and -1. After the insert and the assignment in AddRemoveIndexOf
// the list is c, a, c: an object may stand in it twice, and Delete(0) leaves 2. A list does not
// own its objects, so s is still usable after l.Free.
const ClassCase kListCases[] = {
    {"AddRemoveIndexOf",
     "var l = new TList; var a = new TObject; var b = new TObject; var c = new TObject; "
     "log(l.Add(a)); log(l.Add(b)); log(l.Add(c)); log(l.Remove(b)); log(l.Remove(b)); "
     "log(l.Count); log(l.IndexOf(c)); log(l[1] == c); l.Insert(0, b); log(l.IndexOf(b)); "
     "l.Items[0] = c; log(l[0] == c); l.Delete(0); log(l.Count); l.Clear; log(l.Count);",
     "0|1|2|1|-1|2|1|True|0|True|2|0"},
    {"IndexOutOfBounds", "var l = new TList; l.Add(nil); l.Delete(3);",
     "!EListError: List index out of bounds (3)"},
    {"FreeingTheListKeepsItsObjects",
     "var l = new TList; var s = new TStringList; l.Add(s); l.Free; s.Add(\"still\"); "
     "log(s[0]);",
     "still"},
};
INSTANTIATE_TEST_SUITE_P(Lists, ClassBindingRuns, ::testing::ValuesIn(kListCases), CaseName);

// Moving z from 0 to 2 in z, a, b gives a, b, z. Setting a value to an empty string deletes its
// line. Find on a sorted list returns False for banana but leaves in i the place it would take, 1;
// cherry then goes in at that same index. With dupIgnore, adding X next to x returns 0, the index
// of the line already there. CommaText writes a list of one empty line as "", which reads back as
// one line. The saved stream holds two lines with CR LF after each, 5 + 5 = 10 bytes.
const ClassCase kStringListCases[] = {
    {"AddInsertDeleteMove",
     "var s = new TStringList; log(s.Add(\"a\")); log(s.Add(\"b\")); s.Insert(0, \"z\"); "
     "s.Move(0, 2); log(s.CommaText); s.Delete(1); s[0] = \"A\"; log(s.Strings[0] + s[1]); "
     "log(s.Count); s.Clear; log(s.Count);",
     "0|1|a,b,z|Az|2|0"},
    {"IndexOfIgnoresCase",
     "var s = new TStringList; s.Add(\"Alpha\"); s.Add(\"\u00c9t\u00e9\"); "
     "log(s.IndexOf(\"ALPHA\")); log(s.IndexOf(\"\u00e9T\u00c9\")); log(s.IndexOf(\"beta\"));",
     "0|1|-1"},
    {"NamesAndValues",
     "var s = new TStringList; s.Add(\"host=example\"); s.Add(\"plain\"); s.Add(\"Port=80\"); "
     "log(s.Names[0]); log(s.Names[1] == \"\"); log(s.Values[\"PORT\"]); "
     "log(s.IndexOfName(\"port\")); s.Values[\"user\"] = \"me\"; s.Values[\"host\"] = \"x\"; "
     "log(s.CommaText); s.Values[\"port\"] = \"\"; log(s.CommaText); log(s.Values[\"no\"] == "
     "\"\");",
     "host|True|80|2|host=x,plain,Port=80,user=me|host=x,plain,user=me|True"},
    {"ObjectsAttach",
     "var s = new TStringList; var o = new TObject; s.AddObject(\"a\", o); s.Add(\"b\"); "
     "s.InsertObject(0, \"c\", o); log(s.IndexOfObject(o)); log(s.Objects[2]); "
     "s.Objects[2] = o; log(s.Objects[2] == o); log(s.Objects[0] == o);",
     "0|0|True|True"},
    {"CommaTextQuotesAndParses",
     "var s: TStringList; begin s := TStringList.Create; s.Add('a b'); s.Add('say \"hi\"'); "
     "s.Add('x,y'); s.Add(''); s.Add('p'); log(s.CommaText); "
     "s.CommaText := 'one, \"t w\"\"o\" three four,'; log(s.Count); log(s[1]); "
     "log(s[2] + '/' + s[3]); log(s[4] = ''); s.Clear; s.Add(''); log(s.CommaText); "
     "s.CommaText := '\"\"'; log(s.Count) end.",
     "\"a b\",\"say \"\"hi\"\"\",\"x,y\",,p|5|t w\"o|three/four|True|\"\"|1", u"Pascal"},
    {"TextJoinsWithCrLfAndSplitsEveryBreak",
     "var s: TStringList; begin s := TStringList.Create; "
     "s.Text := 'a'#13#10'b'#10'c'#13'd'#13#10; log(s.Count); log(s.CommaText); "
     "log(s.Text = 'a'#13#10'b'#13#10'c'#13#10'd'#13#10); s.Text := ''; log(s.Count); "
     "s.Text := 'x'#10#10; log(s.Count) end.",
     "4|a,b,c,d|True|0|2", u"Pascal"},
    {"SortedFindAndInsertionIndex",
     "var s = new TStringList; s.Add(\"pear\"); s.Add(\"apple\"); s.Add(\"fig\"); "
     "s.Sorted = true; log(s.Sorted); log(s.CommaText); var i = -1; log(s.Find(\"FIG\", i)); "
     "log(i); log(s.Find(\"banana\", i)); log(i); log(s.Add(\"cherry\")); log(s.CommaText); "
     "log(s.IndexOf(\"PEAR\"));",
     "True|apple,fig,pear|True|1|False|1|1|apple,cherry,fig,pear|3"},
    // Lines equal but for case keep their order.
    {"SortOnUnsortedList",
     "var s = new TStringList; s.CommaText = \"b,C,a,B,c\"; s.Sort; log(s.CommaText); "
     "log(s.Sorted); s.CommaText = \"B,b\"; s.Sort; log(s.CommaText);",
     "a,b,B,C,c|False|B,b"},
    {"DuplicatesRules",
     "var s = new TStringList; log(s.Duplicates); s.Sorted = true; s.Add(\"x\"); "
     "s.Duplicates = dupIgnore; log(s.Add(\"X\")); log(s.Count); "
     "s.Duplicates = dupAccept; log(s.Duplicates); s.Add(\"x\"); log(s.Count); "
     "s.Duplicates = dupError; log(s.Duplicates); s.Add(\"x\");",
     "0|0|1|1|2|2|!EListError: String list does not allow duplicates"},
    {"DuplicatesOutOfRange", "var s = new TStringList; s.Duplicates = 7;",
     "!ERangeError: Range check error"},
    {"SortedListRefusesPlacedLines",
     "var s = new TStringList; s.Sorted = true; s.Add(\"b\"); s.Insert(0, \"a\");",
     "!EListError: Operation not allowed on sorted list"},
    {"IndexOutOfBounds", "var s = new TStringList; s.Add(\"a\"); log(s[1]);",
     "!EListError: List index out of bounds (1)"},
    {"AssignCopiesLinesAndRefusesOtherClasses",
     "var a = new TStringList; a.CommaText = \"x,y\"; var b = new TStringList; b.Add(\"old\"); "
     "b.Assign(a); log(b.CommaText); var m = new TMemoryStream; b.Assign(m);",
     "x,y|!EConvertError: Cannot assign a TMemoryStream to a TStringList"},
    {"AssignOfNothing", "var b = new TStringList; b.Assign(nil);",
     "!EConvertError: Cannot assign a nil to a TStringList"},
    {"StreamRoundTrip",
     "var s = new TStringList; s.CommaText = \"one,two\"; var m = new TMemoryStream; "
     "s.SaveToStream(m); log(m.Size); m.Position = 0; var t = new TStringList; "
     "t.LoadFromStream(m); log(t.CommaText);",
     "10|one,two"},
};
// The Lists table has a case named IndexOutOfBounds as well; the prefix keeps the two test names
// apart.
INSTANTIATE_TEST_SUITE_P(StringLists, ClassBindingRuns, ::testing::ValuesIn(kStringListCases),
                         CaseName);

// Write and Read return the bytes really moved; at the end Read returns 0 and empties the
// variable. Clear also puts the position back to 0, so two bytes written after it give size 2.
// Seeking 20 back from 9 stops at 0, and a position past the end does not grow the stream.
// CopyFrom with count 0 copies the whole source from its start, wherever its position is; with
// another count it starts at the position and raises when too few bytes are left, here 2 of 10.
const ClassCase kStreamCases[] = {
    {"NewMemoryStreamIsEmpty", "var m = new TMemoryStream; log(m.Size); log(m.Position);", "0|0"},
    {"ReadAndWriteThroughNarrowText",
     "var m = new TMemoryStream; log(m.Write(\"abcd\", 10)); log(m.Position); m.Position = 0; "
     "var b = \"\"; log(m.Read(b, 10)); log(b); log(Length(b)); m.Clear; "
     "log(m.Write(\"abc\", 2)); log(m.Size); m.Seek(0, soFromBeginning); log(m.Read(b, 1)); "
     "log(b); log(m.Read(b, 5)); log(b); log(m.Read(b, 5)); log(b == \"\");",
     "4|4|4|abcd|4|2|2|1|a|1|b|0|True"},
    {"SeekFromEachOrigin",
     "var m = new TMemoryStream; m.Write(\"0123456789\", 10); log(m.Seek(2, soFromBeginning)); "
     "log(m.Seek(3, soFromCurrent)); log(m.Seek(-1, soFromEnd)); log(m.Seek(-20, 1));",
     "2|5|9|0"},
    {"PositionAndSizeAreSixtyFourBit",
     "var m = new TMemoryStream; m.Position = 3000000000; log(m.Position); "
     "log(m.Seek(5000000000, soFromBeginning)); log(m.Seek(1, soFromCurrent)); log(m.Size);",
     "3000000000|5000000000|5000000001|0"},
    {"CopyFrom",
     "var a = new TMemoryStream; a.Write(\"hello world\", 11); var b = new TMemoryStream; "
     "log(b.CopyFrom(a, 0)); log(b.Size); a.Position = 6; log(b.CopyFrom(a, 3)); "
     "b.Position = 11; var s = \"\"; b.Read(s, 3); log(s); b.CopyFrom(a, 10);",
     "11|11|3|wor|!EReadError: Stream read error"},
    {"MemoryStreamToAndFromStreams",
     "var a = new TMemoryStream; a.Write(\"xyz\", 3); var b = new TMemoryStream; "
     "a.SaveToStream(b); a.SaveToStream(b); log(b.Size); var c = new TMemoryStream; "
     "c.LoadFromStream(b); log(c.Size); log(c.Position); c.Position = 4; var s = \"\"; "
     "c.Read(s, 9); log(s); a.SaveToStream(a); log(a.Size);",
     "6|6|0|yz|6"},
};
INSTANTIATE_TEST_SUITE_P(Streams, ClassBindingRuns, ::testing::ValuesIn(kStreamCases), CaseName);

// Owner reads as 0 when there is none. Freeing an owner frees its components, so c is stale after
// o.Free. A component freed first has to leave its owner, or o.Free would free it a second time.
// o.Create(c) runs the constructor on an existing object and would make c the owner of its own
// owner, a loop in which each would free the other, so it is refused. Assigning one empty
// collection to another needs no item class.
const ClassCase kComponentCases[] = {
    {"NameTagAndOwner",
     "var o = new TComponent(nil); o.Name = \"Owner1\"; o.Tag = 7; "
     "var c = TComponent.Create(o); c.Name = \"Child\"; log(o.Name); log(o.Tag); "
     "log(c.Owner == o); log(o.Owner); log(TComponent(c.Owner).Name);",
     "Owner1|7|True|0|Owner1"},
    {"OwnerFreesItsComponents",
     "var o = new TComponent(nil); var c = new TComponent(o); var h = c; o.Free; c.Tag = 1;",
     "!EInvalidPointer: Invalid object reference (@H)"},
    {"FreedComponentLeavesItsOwner",
     "var o = new TComponent(nil); var c = new TComponent(o); c.Free; o.Free; log(\"ok\");", "ok"},
    {"OwnerLoopRefused",
     "var o = new TComponent(nil); o.Name = \"Top\"; var c = new TComponent(o); o.Create(c);",
     "!EInvalidOperation: Component Top cannot own its own owner"},
    {"CollectionWithoutItemClass",
     "var c = new TCollection; log(c.Count); c.Clear; var d = new TCollection; c.Assign(d); "
     "log(c.Count); log(c[0]);",
     "0|0|!EListError: List index out of bounds (0)"},
};
INSTANTIATE_TEST_SUITE_P(Components, ClassBindingRuns, ::testing::ValuesIn(kComponentCases),
                         CaseName);

// Find returns an index or -1, while FindItem adds an item when none has the name, so r has 2
// children after FindItem("B"). Text holds the attributes as written, with a leading blank: &#34;
// becomes a quote only when Prop reads it, and writing r leaves q as it was. AddItem and
// InsertItem take an item out of its old parent. A script can neither free a document's root nor
// move it elsewhere. Freeing an item frees its children, which makes b stale after delete r.
const ClassCase kXmlCases[] = {
    {"BuildAndRead",
     "var r = new TfsXMLItem; r.Name = \"root\"; var a = r.Add; a.Name = \"a\"; "
     "var b = r.FindItem(\"B\"); log(r.Count); log(b.Name); log(r.Find(\"A\")); "
     "log(r.Find(\"zz\")); log(r.Items[1] == b); log(r[0] == a); log(b.Parent == r); "
     "log(r.Parent); log(b.Root == r); b.Prop[\"k\"] = \"v 1\"; log(b.Prop[\"K\"]); "
     "log(b.Text); b.Data = 42; log(b.Data);",
     "2|B|0|-1|True|True|True|0|True|v 1| k=\"v 1\"|42"},
    {"TextIsTheRawAttributeText",
     "var x: TfsXMLItem; begin x := TfsXMLItem.Create; x.Text := ' q=\"1&#34;\" r=\"\"'; "
     "log(x.Prop['q']); x.Prop['r'] := 'two'; log(x.Text); x.Free end.",
     "1\"| q=\"1&#34;\" r=\"two\"", u"Pascal"},
    {"MoveItemsBetweenParents",
     "var r = new TfsXMLItem; var a = r.Add; var b = r.Add; var c = a.Add; b.AddItem(c); "
     "log(a.Count); log(b.Count); log(c.Parent == b); r.InsertItem(0, c); log(r[0] == c); "
     "log(b.Count);",
     "0|1|True|True|0"},
    {"ItemCannotGoBelowItself",
     "var r = new TfsXMLItem; r.Name = \"r\"; var a = r.Add; a.AddItem(r);",
     "!EInvalidOperation: Cannot move item r there"},
    {"DocumentRootStaysWithItsDocument",
     "var d = new TfsXMLDocument; var x = new TfsXMLItem; d.Root.Name = \"top\"; "
     "d.Root.Free; log(d.Root.Name); x.AddItem(d.Root);",
     "top|!EInvalidOperation: Cannot move item top there"},
    {"FreeingAChildDetachesIt",
     "var r = new TfsXMLItem; var a = r.Add; var b = r.Add; b.Name = \"b\"; a.Free; "
     "log(r.Count); log(r[0].Name); delete r; b.Name = \"x\";",
     "1|b|!EInvalidPointer: Invalid object reference (@H)"},
    {"ClearFreesChildren", "var r = new TfsXMLItem; var a = r.Add; r.Clear; log(r.Count); a.Free;",
     "0|!EInvalidPointer: Invalid object reference (@H)"},
    {"DocumentThroughAStream",
     "var d = new TfsXMLDocument; d.Root.Name = \"top\"; d.Root.Add.Name = \"child\"; "
     "d.Root.Prop[\"n\"] = \"1\"; var m = new TMemoryStream; d.SaveToStream(m); "
     "m.Position = 0; var e = new TfsXMLDocument; e.LoadFromStream(m); log(e.Root.Name); "
     "log(e.Root[0].Name); log(e.Root.Prop[\"n\"]); log(m.Size > 0);",
     "top|child|1|True"},
};
INSTANTIATE_TEST_SUITE_P(Xml, ClassBindingRuns, ::testing::ValuesIn(kXmlCases), CaseName);

}  // namespace
}  // namespace kolvane
