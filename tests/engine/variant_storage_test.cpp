// How Variants hold their data: shared blocks, copy on write, in-place appends, moves, and
// arrays with their bounds, dimensions, element kinds and redimensioning.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/variant_operations.h"
#include "util/error.h"

namespace kolvane {
namespace {

// Runs the body and compares class name and message of the Error it throws; returning normally
// counts as a failure. The unnamed namespace keeps this helper local to its source file, so the
// same name can be used in another test.
template <typename Body>
void ExpectError(Body body, const std::string& className, const std::string& message) {
    try {
        body();
        ADD_FAILURE() << "no error, expected " << className << ": " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), className);
        EXPECT_EQ(error.Message(), message);
    }
}

// One error covers every kind of bad position: an index outside its bounds, a wrong number of
// indices, a dimension number that does not exist and bounds given in reverse.
void ExpectBadIndex(const std::function<void()>& body) {
    ExpectError(body, "EVariantBadIndexError", "Variant or safe array index out of bounds");
}

TEST(VariantSharing, CopiesShareUntilWritten) {
    Variant original = Variant::FromText(u"hello");
    Variant copy = original;
    // Equal data addresses are how these tests see that two Variants share one block without
    // looking inside it.
    EXPECT_EQ(copy.DataAddress(), original.DataAddress());
    EXPECT_FALSE(original.IsUniqueBlock());
    // Asking for the mutable text is what separates the two: the copy gets its own block before
    // the reference is handed out, so the write cannot reach the original, which becomes sole
    // owner again.
    copy.MutableText()[0] = u'j';
    EXPECT_EQ(copy.Text(), u"jello");
    EXPECT_EQ(original.Text(), u"hello");
    EXPECT_NE(copy.DataAddress(), original.DataAddress());
    EXPECT_TRUE(original.IsUniqueBlock());

    Variant narrow = Variant::FromNarrow("abc", kCodePageUtf8);
    Variant narrowCopy = narrow;
    narrowCopy.MutableNarrowBytes() += "d";
    EXPECT_EQ(narrow.NarrowBytes(), "abc");
    EXPECT_EQ(narrowCopy.NarrowBytes(), "abcd");
    // The private copy must take over the code page along with the bytes, or the same bytes would
    // later decode differently.
    EXPECT_EQ(narrowCopy.NarrowCodePage(), kCodePageUtf8);
}

TEST(VariantSharing, MoveStealsAndLeavesEmpty) {
    Variant source = Variant::FromText(u"moved text");
    // Taken before the move, since the source has no block to ask about afterwards.
    const void* address = source.DataAddress();
    Variant target = std::move(source);
    EXPECT_TRUE(source.IsEmpty());  // NOLINT(bugprone-use-after-move): documented state
    EXPECT_EQ(target.DataAddress(), address);
    // The move hands over the reference instead of adding one, so the target is the only owner.
    EXPECT_TRUE(target.IsUniqueBlock());
    target = Variant::FromInteger(3);  // overwriting releases the block
    EXPECT_EQ(target.ToInteger(), 3);
    Variant self = Variant::FromText(u"self");
    // Through the alias, both sides of the assignment are the same object. Releasing the old block
    // before taking the new one would destroy the text being assigned.
    const Variant& alias = self;
    self = alias;
    EXPECT_EQ(self.Text(), u"self");
}

TEST(VariantSharing, AssigningTheBlockAlreadyHeldKeepsTheCount) {
    // A host function's parameter receives the same text on every call: the assignment leaves
    // the count as it is, so once the source lets go the parameter owns the block alone.
    Variant source = Variant::FromText(u"again");
    Variant held = source;
    held = source;
    held = source;
    EXPECT_EQ(held.DataAddress(), source.DataAddress());
    EXPECT_FALSE(held.IsUniqueBlock());
    // Drops the source's reference. Had the repeated assignments above raised the count, held
    // would still look shared after this.
    source = Variant::FromInteger(0);
    EXPECT_TRUE(held.IsUniqueBlock());
    EXPECT_EQ(held.Text(), u"again");
    // The same text in another block is another value: it is shared, not kept.
    Variant equal = Variant::FromText(u"again");
    held = equal;
    EXPECT_EQ(held.DataAddress(), equal.DataAddress());
    EXPECT_FALSE(equal.IsUniqueBlock());
}

TEST(VariantSharing, CopiesOnTwoThreadsKeepTheCountRight) {
    // The reference count is atomic: copies made and dropped on two threads at once leave the
    // block with exactly its one owner (a lost update would free it early or leak it).
    const Variant shared = Variant::FromText(u"shared between threads");
    auto copier = [&shared] {
        for (int i = 0; i < 100000; ++i) {
            Variant copy = shared;
            // The text is 22 characters long. A wrong length means the block was damaged or freed
            // too early, and the process stops at once.
            if (copy.Text().size() != 22) std::abort();
        }
    };
    std::thread other(copier);
    // Runs the same loop on this thread while the other one is working, so both change the count
    // at the same time.
    copier();
    // The join has to come before the check: until the other thread ends, it may still hold a
    // copy, and the block would rightly not be unique.
    other.join();
    EXPECT_TRUE(shared.IsUniqueBlock());
}

TEST(VariantAppend, UniqueTextGrowsInPlace) {
    Variant s = Variant::FromText(u"x");
    // The final text needs 1 + 20 * 2 = 41 characters, so 64 leaves room for all of it. From here
    // on an address change could only come from a needless copy, not from growth. The address is
    // read after this call because reserving may itself move the buffer.
    s.MutableText().reserve(64);
    const void* before = s.DataAddress();
    for (int i = 0; i < 20; ++i) s.AppendText(u"ab");
    EXPECT_EQ(s.DataAddress(), before);  // same buffer: no copy while unique
    EXPECT_EQ(s.Text().size(), 41u);

    // A second owner turns the next append into a copy, even though the buffer still has room.
    Variant shared = s;
    s.AppendText(u"!");
    EXPECT_NE(s.DataAddress(), shared.DataAddress());  // the copy was left alone
    EXPECT_EQ(shared.Text().size(), 41u);
    EXPECT_EQ(s.Text().size(), 42u);

    Variant narrow = Variant::FromNarrow("a");
    narrow.MutableNarrowBytes().reserve(64);
    const void* narrowBefore = narrow.DataAddress();
    narrow.AppendNarrow("bc");
    EXPECT_EQ(narrow.DataAddress(), narrowBefore);
    Variant narrowShared = narrow;
    narrow.AppendNarrow("d");
    EXPECT_EQ(narrowShared.NarrowBytes(), "abc");
    EXPECT_EQ(narrow.NarrowBytes(), "abcd");

    // Empty texts hold no block; appending creates one.
    Variant empty = Variant::FromText(u"");
    EXPECT_EQ(empty.DataAddress(), nullptr);
    empty.AppendText(u"z");
    EXPECT_EQ(empty.Text(), u"z");
}

TEST(VariantAppend, AddInPlaceIsLinearAndSelfSafe) {
    // 200,000 appends: with in-place growth the buffer is reallocated only O(log n) times.
    Variant s = Variant::FromText(u"");
    const Variant piece = Variant::FromText(u"ab");
    int reallocations = 0;
    const void* last = nullptr;
    for (int i = 0; i < 200000; ++i) {
        VarAddInPlace(s, piece);
        // The first append always counts, because the empty text has no block and last starts as
        // null.
        if (s.DataAddress() != last) ++reallocations, last = s.DataAddress();
    }
    EXPECT_EQ(s.Text().size(), 400000u);
    // Doubling reaches 400,000 characters in about 19 steps and growing by half in about 32, so 40
    // allows for either. Copying on each append could change the address up to 200,000 times.
    EXPECT_LT(reallocations, 40);

    Variant doubled = Variant::FromText(u"abc");
    // Target and source are the same object, so the text being read may move while the target
    // grows. The result must still be the old text exactly twice.
    VarAddInPlace(doubled, doubled);
    EXPECT_EQ(doubled.Text(), u"abcabc");

    Variant narrow = Variant::FromNarrow("ab", kCodePageGbk);
    VarAddInPlace(narrow, narrow);
    EXPECT_EQ(narrow.NarrowBytes(), "abab");
    // Wide text cannot be appended to narrow bytes in place; the target is decoded and changes its
    // kind to UnicodeString.
    VarAddInPlace(narrow, Variant::FromText(u"中"));
    EXPECT_EQ(narrow.Kind(), VarKind::UnicodeString);
    EXPECT_EQ(narrow.Text(), u"abab中");

    Variant number = Variant::FromInteger(2);
    // The in-place form follows the same rules as VarAdd: a number plus a numeric text is a sum, 2
    // + 3 = 5, not the text "23".
    VarAddInPlace(number, Variant::FromText(u"3"));
    EXPECT_EQ(number.Kind(), VarKind::Integer);
    EXPECT_EQ(number.ToInteger(), 5);
}

TEST(VariantArray, BoundsAndOneDimension) {
    // Both bounds are inclusive, so 2 to 5 makes 5 - 2 + 1 = 4 elements.
    const ArrayBound bound{2, 5};
    Variant a = Variant::MakeArray({&bound, 1});
    EXPECT_TRUE(a.IsArray());
    EXPECT_EQ(a.ArrayDimCount(), 1);
    EXPECT_EQ(a.ArrayLowBound(1), 2);
    EXPECT_EQ(a.ArrayHighBound(1), 5);
    EXPECT_EQ(a.ArrayElementCount(), 4);
    EXPECT_TRUE(a.ArrayGet(2).IsEmpty());
    a.ArrayPut(5, Variant::FromText(u"last"));
    EXPECT_EQ(a.ArrayGet(5).Text(), u"last");
    // 1 and 6 lie just outside the bounds. The extreme values guard the offset calculation:
    // INT32_MIN - 2 does not fit in 32 bits and must not wrap round to a valid slot.
    for (std::int32_t bad : {1, 6, INT32_MIN, INT32_MAX}) {
        ExpectBadIndex([&] { a.ArrayGet(bad); });
        ExpectBadIndex([&] { a.ArrayPut(bad, Variant()); });
    }
    const std::int32_t two[2] = {2, 2};
    ExpectBadIndex([&] { a.ArrayGet(two); });  // wrong number of indices
    // Dimensions are numbered from 1, so for this array both 2 and 0 are invalid.
    ExpectBadIndex([&] { a.ArrayLowBound(2); });
    ExpectBadIndex([&] { a.ArrayHighBound(0); });
    ExpectError([] { Variant::FromInteger(1).ArrayDimCount(); }, "EVariantInvalidOpError",
                "Invalid variant operation");

    const Variant items[] = {Variant::FromInteger(1), Variant::Null(), Variant::FromInteger(5)};
    Variant list = Variant::MakeArray(items);
    EXPECT_EQ(list.ArrayLowBound(1), 0);
    EXPECT_EQ(list.ArrayHighBound(1), 2);
    EXPECT_TRUE(list.ArrayGet(1).IsNull());
    // An empty list keeps the low bound 0 and therefore has the high bound -1, one below it.
    EXPECT_EQ(Variant::MakeArray(std::span<const Variant>()).ArrayHighBound(1), -1);
}

TEST(VariantArray, TwoAndThreeDimensions) {
    const ArrayBound bounds2[] = {{1, 3}, {0, 1}};
    Variant grid = Variant::MakeArray(bounds2);
    for (std::int32_t i = 1; i <= 3; ++i) {
        for (std::int32_t j = 0; j <= 1; ++j) {
            const std::int32_t at[] = {i, j};
            // The value i * 10 + j differs for each pair, from 10 to 31, and reading starts only
            // after all writes, so two pairs sharing a slot would show up.
            grid.ArrayPut(at, Variant::FromInteger(i * 10 + j));
        }
    }
    for (std::int32_t i = 1; i <= 3; ++i) {
        for (std::int32_t j = 0; j <= 1; ++j) {
            const std::int32_t at[] = {i, j};
            EXPECT_EQ(grid.ArrayGet(at).ToInteger(), i * 10 + j);
        }
    }
    // Each pair breaks just one bound by one step. An index checked only by its combined offset
    // could slip through, as (1, 2) may fall on a neighbouring cell.
    const std::int32_t outside[][2] = {{0, 0}, {4, 0}, {1, -1}, {1, 2}};
    for (const auto& at : outside) ExpectBadIndex([&] { grid.ArrayGet(at); });

    const ArrayBound bounds3[] = {{-1, 1}, {5, 6}, {0, 3}};
    Variant cube = Variant::MakeArray(bounds3);
    EXPECT_EQ(cube.ArrayDimCount(), 3);
    EXPECT_EQ(cube.ArrayElementCount(), 3 * 2 * 4);
    int value = 0;
    for (std::int32_t k = 0; k <= 3; ++k)
        for (std::int32_t j = 5; j <= 6; ++j)
            for (std::int32_t i = -1; i <= 1; ++i) {
                const std::int32_t at[] = {i, j, k};
                // ArrayAt returns a reference to the element itself, so assigning to it writes
                // into the array.
                cube.ArrayAt(at) = Variant::FromInteger(value++);
            }
    // Every cell got its own value: no two index triples share a slot.
    std::vector<bool> seen(24, false);
    for (std::int32_t k = 0; k <= 3; ++k)
        for (std::int32_t j = 5; j <= 6; ++j)
            for (std::int32_t i = -1; i <= 1; ++i) {
                const std::int32_t at[] = {i, j, k};
                const int v = cube.ArrayGet(at).ToInteger();
                // A repeated value means that a later write replaced an earlier one. The assertion
                // is fatal and ends the test at the first collision.
                ASSERT_FALSE(seen[v]);
                seen[v] = true;
            }
    const std::int32_t outside3[] = {1, 6, 4};
    ExpectBadIndex([&] { cube.ArrayGet(outside3); });

    // Three dimensions were accepted above; a fourth is refused as an invalid operation, not as a
    // bad index.
    const ArrayBound four[] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
    ExpectError([&] { Variant::MakeArray(four); }, "EVariantInvalidOpError",
                "Invalid variant operation");
    const ArrayBound reversed{3, 1};
    ExpectBadIndex([&] { Variant::MakeArray({&reversed, 1}); });
    // Each bound is valid alone, but together they ask for about 4 * 10^18 elements. The failure
    // must arrive as the library's own Error, since ExpectError does not catch std::bad_alloc.
    const ArrayBound huge[] = {{0, 2000000000}, {0, 2000000000}};
    ExpectError([&] { Variant::MakeArray(huge); }, "EOutOfMemory", "Out of memory");
}

TEST(VariantArray, CopyOnWriteAndNestedValues) {
    const ArrayBound bound{0, 2};
    Variant a = Variant::MakeArray({&bound, 1});
    a.ArrayPut(0, Variant::FromText(u"zero"));
    Variant b = a;
    EXPECT_EQ(a.DataAddress(), b.DataAddress());
    // The first write gives b its own block, so the second write through ArrayAt changes that
    // block and a keeps its Empty element.
    b.ArrayPut(0, Variant::FromText(u"changed"));
    b.ArrayAt(1) = Variant::FromInteger(1);
    EXPECT_EQ(a.ArrayGet(0).Text(), u"zero");
    EXPECT_TRUE(a.ArrayGet(1).IsEmpty());
    EXPECT_EQ(b.ArrayGet(0).Text(), u"changed");
    EXPECT_NE(a.DataAddress(), b.DataAddress());

    // An array stored in its own element keeps the old contents (values, not references).
    a.ArrayPut(2, a);
    EXPECT_TRUE(a.ArrayGet(2).IsArray());
    EXPECT_TRUE(a.ArrayGet(2).ArrayGet(2).IsEmpty());

    // A failed read or bound check on a shared array does not unshare it.
    Variant c = b;
    ExpectBadIndex([&] { c.ArrayAt(7); });
    EXPECT_EQ(c.DataAddress(), b.DataAddress());
}

TEST(VariantArray, TypedElementsAreConverted) {
    const ArrayBound bound{0, 1};
    Variant ints = Variant::MakeArray({&bound, 1}, VarKind::Integer);
    EXPECT_EQ(ints.ArrayElementKind(), VarKind::Integer);
    ints.ArrayPut(0, Variant::FromText(u"41"));
    EXPECT_EQ(ints.ArrayGet(0).Kind(), VarKind::Integer);
    EXPECT_EQ(ints.ArrayGet(0).ToInteger(), 41);
    // The conversion targets the array's element kind, so the message names Integer here, where
    // arithmetic on the same text names Double.
    ExpectError([&] { ints.ArrayPut(1, Variant::FromText(u"x")); }, "EVariantTypeCastError",
                "Could not convert variant of type (UnicodeString) into type (Integer)");
    // The failed put left the slot alone. It also shows that a typed array starts with Empty
    // elements, not with zeros.
    EXPECT_TRUE(ints.ArrayGet(1).IsEmpty());
}

TEST(VariantArray, RedimKeepsElements) {
    const ArrayBound bound{1, 3};
    Variant a = Variant::MakeArray({&bound, 1});
    for (std::int32_t i = 1; i <= 3; ++i) a.ArrayPut(i, Variant::FromInteger(i));
    Variant before = a;
    // The argument is the new high bound, not a size: the low bound stays 1, the indices become 1
    // to 5, and the new elements are Empty.
    a.ArrayRedim(5);
    EXPECT_EQ(a.ArrayHighBound(1), 5);
    EXPECT_EQ(a.ArrayGet(3).ToInteger(), 3);
    EXPECT_TRUE(a.ArrayGet(5).IsEmpty());
    EXPECT_EQ(before.ArrayHighBound(1), 3);  // the shared copy kept its size
    a.ArrayRedim(1);
    EXPECT_EQ(a.ArrayElementCount(), 1);
    EXPECT_EQ(a.ArrayGet(1).ToInteger(), 1);
    // High bound 0 under low bound 1 is a valid array without elements. One step lower, -1, is
    // rejected.
    a.ArrayRedim(0);
    EXPECT_EQ(a.ArrayElementCount(), 0);
    ExpectBadIndex([&] { a.ArrayRedim(-1); });

    // Two dimensions: the last one grows, every (i, j) keeps its value.
    const ArrayBound bounds[] = {{0, 1}, {0, 1}};
    Variant grid = Variant::MakeArray(bounds);
    for (std::int32_t i = 0; i <= 1; ++i)
        for (std::int32_t j = 0; j <= 1; ++j) {
            const std::int32_t at[] = {i, j};
            grid.ArrayPut(at, Variant::FromInteger(i * 10 + j));
        }
    // The second dimension goes from 0..1 to 0..3, so the grid grows from 4 to 8 cells. If the
    // last index varies fastest in storage, (1, 0) moves from offset 2 to offset 4, so extending
    // the buffer alone would not keep each value at its pair.
    grid.ArrayRedim(3);
    EXPECT_EQ(grid.ArrayHighBound(2), 3);
    for (std::int32_t i = 0; i <= 1; ++i)
        for (std::int32_t j = 0; j <= 1; ++j) {
            const std::int32_t at[] = {i, j};
            EXPECT_EQ(grid.ArrayGet(at).ToInteger(), i * 10 + j);
        }
}

}  // namespace
}  // namespace kolvane
