// Host table rows registered as pending entries: built on first use in their place, hidden and
// freed as items added at once are, built once when runs look them up together; and the name
// index under every script's items.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/binding.h"
#include "engine/name_index.h"
#include "tests/engine/script_test_host.h"

namespace kolvane {
namespace {

using testing::ScriptTestHost;

// Registers constant tables of functions and classes in a script unit and checks that entries
// built late behave like entries built at once. AddFunctions and AddClass enter the rows; a lookup
// by name or position then yields the finished item, building it first if it is still pending. Two
// small handlers serve the rows, one computing from its argument and one reading the
// registration's context. A shared counter records class completions, so the tests that read it
// reset it first. The last test drives the name index directly, without a script.
Variant Twice(void*, std::int32_t, TfsMethodHelper& call) {
    return Variant::FromInteger(call.ParamValues(0).ToInteger() * 2);
}
// Reads the integer behind the context pointer at call time, so the result tells which
// registration answered. The pointer must not be null and its integer must outlive the calls.
Variant Context(void* context, std::int32_t, TfsMethodHelper&) {
    return Variant::FromInteger(*static_cast<int*>(context));
}

// The plain form is entered pending; the others (macro prefix, a name beyond ASCII, a comment
// before the name) are read in full at once. All must look the same afterwards.
constexpr TfsFunctionRow kRows[] = {
    {u"function Twice(n: Integer; m: Integer = 5): Integer", Twice, u"ctTest"},
    {u"  function   Spaced  :Integer;", Context},
    {u"macro function MacroTwice(n: Integer): Integer", Twice},
    {u"function Größe(n: Integer): Integer", Twice},
    {u"function {note} Commented(n: Integer): Integer", Twice},
    {u"function Skipped: Integer", nullptr},
};

TEST(PendingItems, RowsLookAndRunAsIfBuiltAtOnce) {
    ScriptTestHost host;
    int context = 11;
    // The host's unit may already hold items, so the new ones are addressed from this offset.
    const int before = host.Unit().Count();
    AddFunctions(host.Unit(), kRows, &context);
    ASSERT_EQ(host.Unit().Count(), before + 5);  // the row without a handler is skipped

    const char16_t* names[] = {u"Twice", u"Spaced", u"MacroTwice", u"Größe", u"Commented"};
    for (int i = 0; i < 5; ++i) {
        auto* helper = dynamic_cast<TfsMethodHelper*>(host.Unit().Items(before + i));
        ASSERT_NE(helper, nullptr) << i;
        EXPECT_EQ(helper->name_, names[i]);
        EXPECT_EQ(host.Unit().FindLocal(UpperCaseName(names[i])), helper);
        // Indexing kRows by i works only because the skipped row stands last; a row without a
        // handler in the middle would shift the later ones.
        EXPECT_EQ(helper->syntax_, kRows[i].declaration);
        EXPECT_EQ(helper->hostContext_, &context);
    }
    auto* twice = dynamic_cast<TfsMethodHelper*>(host.Unit().FindLocal(u"twice"));
    EXPECT_EQ(twice->category_, u"ctTest");
    ASSERT_EQ(twice->Count(), 2);
    EXPECT_TRUE(twice->Params(1)->isOptional_);
    EXPECT_EQ(twice->Params(1)->defValue_.ToInteger(), 5);
    EXPECT_TRUE(host.Unit().FindLocal(u"MacroTwice")->isMacro_);
    // Twice(21) logs 42; Twice(1) + Spaced() is 2 + 11, where 11 comes from the context, so the
    // log reads 13 after the separator.
    EXPECT_EQ(host.Run("log(Twice(21)); log(Twice(1) + Spaced());"), "42|13");
}

TEST(PendingItems, NewestEntryHidesWhetherPendingOrNot) {
    ScriptTestHost host;
    int first = 1;
    int second = 2;
    constexpr static TfsFunctionRow kAnswer[] = {{u"function Answer: Integer", Context}};
    AddFunctions(host.Unit(), kAnswer, &first);
    host.Unit().AddConst(u"Answer", u"Integer", Variant::FromInteger(9));  // visible: ignored
    // The result 1 is read through the first context; had the constant been entered, the log would
    // show 9.
    EXPECT_EQ(host.Run("log(Answer);"), "1");
    // Unlike AddConst, Add does not give way to a visible name, so the variable hides the function
    // despite the different casing.
    host.Unit().Add(u"ANSWER", new TfsVariable(u"ANSWER", TfsVarType::fvtInt, u"Integer"));
    EXPECT_EQ(host.Unit().FindLocal(u"answer")->Kind(), TfsVariableKind::Variable);
    // AddFunctions also enters its row over a visible name, and the 2 read below can come only
    // from the second context.
    AddFunctions(host.Unit(), kAnswer, &second);
    EXPECT_EQ(host.Unit().FindLocal(u"answer")->GetValue().ToInteger(), 2);
}

// Atomic because the threaded test may run the completion callback on any of its threads.
std::atomic<int> completed{0};
// Runs as the last step given in the derived class's row. The added Extra property lets a test see
// that the callback's work reached the finished class, not just that it was called.
void CountCompletion(TfsClassVariable& binding) {
    completed.fetch_add(1);
    binding.AddProperty(u"Extra", u"Integer",
                        [](std::int32_t, TfsClassVariable*, const std::u16string&) {
                            return Variant::FromInteger(5);
                        });
}
constexpr TfsMemberRow kBaseMembers[] = {
    DefaultProperty(u"Items", u"Integer", u"Integer", Twice),
};
constexpr TfsMemberRow kDerivedMembers[] = {
    Method(u"function Doubled(n: Integer): Integer", Twice),
};
constexpr TfsClassRow kBase = {u"TPendingBase", u"", nullptr, kBaseMembers};
constexpr TfsClassRow kDerived = {u"TPendingDerived", u"TPendingBase", nullptr, kDerivedMembers,
                                  CountCompletion};

TEST(PendingItems, ClassesAreBuiltWithTheirMembersWhenFirstNamed) {
    completed = 0;
    TfsScript unit;
    AddClass(unit, kBase);
    AddClass(unit, kDerived);
    AddClass(unit, kDerived);  // visible: ignored
    // Pending entries count as items before they are built, and the repeated class adds none, so
    // this is 2 and not 3.
    EXPECT_EQ(unit.Count(), 2);
    // A variable of the class type needs only its type code: nothing is built.
    unit.AddVariable(u"obj", u"TPendingDerived", Variant::FromInteger(0));
    EXPECT_EQ(unit.FindLocal(u"obj")->typ_, TfsVarType::fvtClass);
    EXPECT_EQ(completed, 0);

    TfsClassVariable* derived = unit.FindClass(u"tpendingderived");
    ASSERT_NE(derived, nullptr);
    EXPECT_EQ(completed, 1);
    // A second lookup with other casing must return the same object and leave the counter at 1.
    EXPECT_EQ(unit.FindClass(u"TPendingDerived"), derived);
    EXPECT_EQ(completed, 1);
    EXPECT_NE(derived->Find(u"Doubled"), nullptr);
    EXPECT_NE(derived->Find(u"Extra"), nullptr);
    // The ancestor was built on the way and lent its default property.
    ASSERT_NE(derived->defProperty_, nullptr);
    EXPECT_EQ(derived->defProperty_->name_, u"Items");
    EXPECT_TRUE(ClassAccepts(u"TPendingBase", u"TPendingDerived", &unit));
}

TEST(PendingItems, ClearFreesBuiltAndUnbuiltEntriesByOwner) {
    TfsScript unit;
    int context = 3;
    constexpr static TfsFunctionRow kModuleRows[] = {{u"function Kept: Integer", Context},
                                                     {u"function KeptToo: Integer", Context}};
    constexpr static TfsFunctionRow kHostRows[] = {{u"function Dropped: Integer", Context},
                                                   {u"function DroppedToo: Integer", Context}};
    // New entries are stamped with the owner set at this moment, so it has to be set before the
    // rows are added.
    unit.addedBy_ = kAddedByModules;
    AddFunctions(unit, kModuleRows, &context);
    unit.addedBy_ = 0;
    AddFunctions(unit, kHostRows, &context);
    // Builds one entry of each pair and leaves the other pending, so the first Clear meets both
    // states under both owners.
    ASSERT_NE(unit.FindLocal(u"KeptToo"), nullptr);  // built before the clear
    ASSERT_NE(unit.FindLocal(u"DroppedToo"), nullptr);
    // KeptToo was built while the unit's addedBy_ was already 0, so the stamp must come from
    // registration and not from the time of building.
    EXPECT_EQ(unit.FindLocal(u"KeptToo")->addedBy_, kAddedByModules);

    for (int round = 0; round < 3; ++round) {
        unit.Clear();
        EXPECT_EQ(unit.Count(), 2);
        EXPECT_EQ(unit.FindLocal(u"Dropped"), nullptr);
        EXPECT_EQ(unit.FindLocal(u"DroppedToo"), nullptr);
        ASSERT_NE(unit.FindLocal(u"Kept"), nullptr);
        EXPECT_EQ(unit.FindLocal(u"Kept")->GetValue().ToInteger(), 3);
        // Puts the host rows back for the next round to clear; the last round leaves them in place
        // for the final check.
        AddFunctions(unit, kHostRows, &context);
    }
    // Selects by the given owner, so the module entries that Clear spared go while the host
    // entries stay.
    unit.RemoveItems(kAddedByModules);
    EXPECT_EQ(unit.FindLocal(u"Kept"), nullptr);
    EXPECT_NE(unit.FindLocal(u"Dropped"), nullptr);
}

TEST(PendingItems, RunsLookingUpTogetherBuildEachEntryOnce) {
    completed = 0;
    TfsScript unit;
    int context = 0;
    AddFunctions(unit, kRows, &context);
    AddClass(unit, kBase);
    AddClass(unit, kDerived);
    std::vector<TfsScript> runs(4);
    // Each thread appends only to its own inner vector, so the results need no lock.
    std::vector<std::vector<TfsCustomVariable*>> seen(runs.size());
    std::vector<std::thread> threads;
    std::atomic<bool> go{false};
    for (std::size_t t = 0; t < runs.size(); ++t) {
        // The runs hold no items of their own; their lookups reach the shared unit through the
        // parent link.
        runs[t].SetParent(&unit);
        // The index is captured by value because the loop changes it while threads are starting;
        // the rest is shared by reference and outlives the joins.
        threads.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            for (const char16_t* name : {u"TPendingDerived", u"Twice", u"Spaced", u"TPendingBase"})
                seen[t].push_back(runs[t].Find(name));
        });
    }
    // Releases the waiting threads together, to make their first lookups overlap as far as
    // possible.
    go = true;
    for (std::thread& thread : threads) thread.join();
    // Only the derived class has a completion callback, so one call in total means it was built
    // once, even though the base was looked up too.
    EXPECT_EQ(completed, 1);
    for (std::size_t t = 0; t < runs.size(); ++t) {
        for (TfsCustomVariable* found : seen[t]) EXPECT_NE(found, nullptr);
        // Compares pointers, so the runs must have received the very same objects and not equal
        // copies.
        EXPECT_EQ(seen[t], seen[0]);
    }
}

TEST(NameIndex, FindsTheNewestIgnoringCaseAndKeepsItsCopies) {
    NameIndex index;
    std::vector<std::u16string> names;
    // Entry i gets the letter i % 26 followed by i / 26 times x: entry 285 is z with ten x, since
    // 285 = 10 * 26 + 25. The names are distinct and take positions 0 to 299.
    for (int i = 0; i < 300; ++i)
        names.push_back(u"name" + std::u16string(1, char16_t(u'a' + i % 26)) +
                        std::u16string(static_cast<std::size_t>(i / 26), u'x'));
    for (const std::u16string& name : names) index.Append(name, false);
    // Marked lasting, since a literal outlives the index.
    index.Append(u"CAFÉ", true);
    index.Append(u"", false);
    index.Append(u"NameA", false);  // hides entry 0
    names.clear();                  // the index keeps copies of names not marked lasting
    EXPECT_EQ(index.Find(u"NAMEA"), 302);
    EXPECT_EQ(index.Find(u"nameB"), 1);
    EXPECT_EQ(index.Find(u"namezxxxxxxxxxx"), 285);
    EXPECT_EQ(index.Find(u"café"), 300);
    EXPECT_EQ(index.Find(u""), 301);
    // Only case is ignored: a missing accent, or the trailing space in the next check, makes a
    // different name.
    EXPECT_EQ(index.Find(u"cafe"), -1);
    EXPECT_EQ(index.Find(u"namea "), -1);

    // Dropping the newest NameA uncovers the older one, at its new position.
    std::vector<int> kept;
    // Keeps positions 0 to 301 and so leaves out 302, the newer NameA.
    for (int i = 0; i < 302; ++i) kept.push_back(i);
    const NameIndex subset = index.Subset(kept);
    // Discards the source index, so the lookups below show that the subset does not depend on it.
    index = NameIndex();
    EXPECT_EQ(subset.Count(), 302);
    EXPECT_EQ(subset.Find(u"namea"), 0);
    EXPECT_EQ(subset.Find(u"NAMEZXXXXXXXXXX"), 285);
}

}  // namespace
}  // namespace kolvane
