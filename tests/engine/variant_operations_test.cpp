// The Variant operators: result kinds and values, Null rules, string joining and conversion,
// integer widening, division errors, logic, shifts and the six comparisons.
#include "engine/variant_operations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "util/error.h"

namespace kolvane {
namespace {

using BinaryOp = std::function<Variant(const Variant&, const Variant&)>;

// One-letter factories keep each table row on one line. The choice of factory fixes the operand's
// kind, not the size of the value: L(1) is an Int64 although 1 fits in 32 bits, and that alone
// makes "int64+1" end as Int64.
Variant I(std::int32_t value) {
    return Variant::FromInteger(value);
}
Variant L(std::int64_t value) {
    return Variant::FromInt64(value);
}
Variant D(double value) {
    return Variant::FromDouble(value);
}
Variant S(const char16_t* text) {
    return Variant::FromText(text);
}
Variant B(bool value) {
    return Variant::FromBoolean(value);
}

// Passes only when the body throws an Error whose class name and message both match exactly. A
// body that returns is recorded as a failure and the test goes on; an exception of another type is
// not caught here and reaches the test framework.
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

// Kind and text are separate expectations because the text alone can hide a wrong kind: 6/3 prints
// as "2" whether the result is a Double or an Integer.
struct OpCase {
    const char* name;
    BinaryOp op;
    Variant left;
    Variant right;
    VarKind kind;
    const char16_t* text;  // the result's text
};

// The checks are non-fatal, so one bad row does not hide the rows after it. The row's name goes
// into the message because every row fails on the same source line.
void CheckCases(const std::vector<OpCase>& cases) {
    for (const OpCase& c : cases) {
        Variant result = c.op(c.left, c.right);
        EXPECT_EQ(result.Kind(), c.kind) << c.name << " gave " << result.TypeName();
        // A Null result has no text to compare. If a row did not expect Null, the kind check above
        // has already reported it.
        if (!result.IsNull()) {
            EXPECT_EQ(result.ToText(), c.text) << c.name;
        }
    }
}

TEST(VariantArithmetic, ResultKindsAndValues) {
    // True counts as -1, so true+1 is 0. Div truncates toward zero (-7 div 2 is -3) but first
    // rounds a fractional operand: 7.5 becomes 8, and 8 div 2 is 4, where truncating would give 3.
    // Mod takes the sign of the left operand. A currency count is in ten-thousandths, so 15000 is
    // 1.5. Day 2 is 1900-01-01, which makes day 2.5 noon of that date. Date minus date is a plain
    // number of days.
    CheckCases({
        {"\"2\"+3", VarAdd, S(u"2"), I(3), VarKind::Integer, u"5"},
        {"3+\"2.5\"", VarAdd, I(3), S(u"2.5"), VarKind::Double, u"5.5"},
        {"narrow \"4\"*2", VarMultiply, Variant::FromNarrow("4"), I(2), VarKind::Integer, u"8"},
        {"7/2", VarDivide, I(7), I(2), VarKind::Double, u"3.5"},
        {"6/3", VarDivide, I(6), I(3), VarKind::Double, u"2"},
        {"7 div 2", VarIntDivide, I(7), I(2), VarKind::Integer, u"3"},
        {"-7 div 2", VarIntDivide, I(-7), I(2), VarKind::Integer, u"-3"},
        {"7.5 div 2", VarIntDivide, D(7.5), I(2), VarKind::Integer, u"4"},
        {"7 mod 3", VarModulus, I(7), I(3), VarKind::Integer, u"1"},
        {"-7 mod 3", VarModulus, I(-7), I(3), VarKind::Integer, u"-1"},
        {"7 mod -3", VarModulus, I(7), I(-3), VarKind::Integer, u"1"},
        {"1+2.5", VarAdd, I(1), D(2.5), VarKind::Double, u"3.5"},
        {"10-4", VarSubtract, I(10), I(4), VarKind::Integer, u"6"},
        {"true+1", VarAdd, B(true), I(1), VarKind::Integer, u"0"},
        {"empty+1", VarAdd, Variant(), I(1), VarKind::Integer, u"1"},
        {"byte+byte", VarAdd, Variant::FromByte(200), Variant::FromByte(100), VarKind::Integer,
         u"300"},
        {"int64+1", VarAdd, L(1), I(1), VarKind::Int64, u"2"},
        {"longword*2", VarMultiply, Variant::FromLongWord(3000000000u), I(2), VarKind::Int64,
         u"6000000000"},
        {"currency+1", VarAdd, Variant::FromCurrencyCount(15000), I(1), VarKind::Double, u"2.5"},
        {"date+1", VarAdd, Variant::FromDate(2), I(1), VarKind::Date, u"1900-01-02"},
        {"1+date", VarAdd, I(1), Variant::FromDate(2), VarKind::Date, u"1900-01-02"},
        {"date-0.5", VarSubtract, Variant::FromDate(3), D(0.5), VarKind::Date,
         u"1900-01-01 12:00:00"},
        {"date-date", VarSubtract, Variant::FromDate(10), Variant::FromDate(3), VarKind::Double,
         u"7"},
    });
}

TEST(VariantArithmetic, IntegerOverflowWidens) {
    // A result that does not fit moves to the next wider kind instead of wrapping: Integer to
    // Int64, then Int64 to Double, which keeps about 15 digits in the text. INT64_MIN div -1 would
    // be 2^63, one past the Int64 maximum, hence the Double. The matching mod is 0 and stays
    // Int64, though evaluating it directly with C++ % would be undefined. VarNegate takes one
    // operand, so a lambda drops the second to fit the table.
    CheckCases({
        {"maxint+1", VarAdd, I(INT32_MAX), I(1), VarKind::Int64, u"2147483648"},
        {"minint-1", VarSubtract, I(INT32_MIN), I(1), VarKind::Int64, u"-2147483649"},
        {"65536*65536", VarMultiply, I(65536), I(65536), VarKind::Int64, u"4294967296"},
        {"int64 max+1", VarAdd, L(INT64_MAX), I(1), VarKind::Double, u"9.22337203685478E18"},
        {"int64 min*2", VarMultiply, L(INT64_MIN), I(2), VarKind::Double, u"-1.84467440737096E19"},
        {"int64 min div -1", VarIntDivide, L(INT64_MIN), I(-1), VarKind::Double,
         u"9.22337203685478E18"},
        {"int64 min mod -1", VarModulus, L(INT64_MIN), I(-1), VarKind::Int64, u"0"},
        {"-minint", [](const Variant& a, const Variant&) { return VarNegate(a); }, I(INT32_MIN),
         Variant(), VarKind::Int64, u"2147483648"},
        {"\"5000000000\"+1", VarAdd, S(u"5000000000"), I(1), VarKind::Int64, u"5000000001"},
    });
}

TEST(VariantArithmetic, NullPropagates) {
    // Null wins on either side and before the other operand is converted: "x" with Null gives
    // Null, although "x" with a number would raise a cast error in the arithmetic operators.
    for (const BinaryOp& op :
         std::vector<BinaryOp>{VarAdd, VarSubtract, VarMultiply, VarDivide, VarIntDivide,
                               VarModulus, VarAnd, VarOr, VarXor, VarShiftLeft, VarShiftRight}) {
        EXPECT_TRUE(op(Variant::Null(), I(1)).IsNull());
        EXPECT_TRUE(op(I(1), Variant::Null()).IsNull());
        EXPECT_TRUE(op(S(u"x"), Variant::Null()).IsNull());
        EXPECT_TRUE(op(Variant::Null(), I(0)).IsNull());  // not a division by zero
    }
    // The unary operators do not fit the two-operand list above, so they are checked on their own.
    EXPECT_TRUE(VarNot(Variant::Null()).IsNull());
    EXPECT_TRUE(VarNegate(Variant::Null()).IsNull());
}

TEST(VariantArithmetic, ConversionAndOperationErrors) {
    // The message names the kind of the operand that could not be converted, and Double as the
    // target even though the other operand is an Integer.
    ExpectError([] { VarAdd(S(u"a"), I(1)); }, "EVariantTypeCastError",
                "Could not convert variant of type (UnicodeString) into type (Double)");
    ExpectError([] { VarMultiply(I(2), Variant::FromNarrow("x")); }, "EVariantTypeCastError",
                "Could not convert variant of type (String) into type (Double)");
    // Subtraction has no meaning for strings, so both sides are converted to numbers: "1" succeeds
    // and "b" raises the error. Only VarAdd treats two strings as text.
    ExpectError([] { VarSubtract(S(u"1"), S(u"b")); }, "EVariantTypeCastError",
                "Could not convert variant of type (UnicodeString) into type (Double)");
    // A single bound is passed as a one-element span, giving one dimension with indices 0 to 1.
    // Arithmetic and comparison both refuse an array operand with the same error.
    const ArrayBound bound{0, 1};
    Variant array = Variant::MakeArray({&bound, 1});
    ExpectError([&] { VarAdd(array, I(1)); }, "EVariantInvalidOpError",
                "Invalid variant operation");
    ExpectError([&] { VarLess(I(1), array); }, "EVariantInvalidOpError",
                "Invalid variant operation");
    // Div and mod raise EDivByZero while the / operator raises EZeroDivide. The message is
    // identical, so only the class name tells them apart. The zero test comes after conversion:
    // "0" is parsed and 0.4 rounds to 0, and both count as zero divisors.
    ExpectError([] { VarIntDivide(I(1), I(0)); }, "EDivByZero", "Division by zero");
    ExpectError([] { VarModulus(I(1), S(u"0")); }, "EDivByZero", "Division by zero");
    ExpectError([] { VarIntDivide(I(1), D(0.4)); }, "EDivByZero", "Division by zero");
    ExpectError([] { VarDivide(I(1), I(0)); }, "EZeroDivide", "Division by zero");
    // Floating-point 0/0 raises the error too, rather than yielding NaN.
    ExpectError([] { VarDivide(D(0), D(0)); }, "EZeroDivide", "Division by zero");
    // 1e30 is far beyond the Int64 maximum of about 9.22e18. Here the operand itself does not fit,
    // so div reports an overflow instead of widening to Double as it does for a result that is too
    // large.
    ExpectError([] { VarIntDivide(D(1e30), I(1)); }, "EVariantOverflowError",
                "Overflow while converting variant of type (Double) into type (Int64)");
}

TEST(VariantStrings, JoiningKeepsOrWidensTheKind) {
    const CodePage gbk = kCodePageGbk;
    Variant a = Variant::FromNarrow("ab", gbk);
    Variant b = Variant::FromNarrow("\xD6\xD0", gbk);
    // With equal code pages the bytes are simply appended, so the result stays a narrow String and
    // keeps the code page.
    Variant joined = VarAdd(a, b);
    EXPECT_EQ(joined.Kind(), VarKind::String);
    EXPECT_EQ(joined.NarrowCodePage(), gbk);
    EXPECT_EQ(joined.NarrowBytes(), "ab\xD6\xD0");

    // A narrow operand next to a wide one is decoded with its own code page, and the result
    // becomes a UnicodeString.
    Variant mixed = VarAdd(b, S(u"文"));
    EXPECT_EQ(mixed.Kind(), VarKind::UnicodeString);
    EXPECT_EQ(mixed.Text(), u"中文");

    // Bytes of two different code pages are never glued together: both are decoded.
    Variant utf8 = Variant::FromNarrow("\xE6\x96\x87", kCodePageUtf8);
    Variant across = VarAdd(b, utf8);
    EXPECT_EQ(across.Kind(), VarKind::UnicodeString);
    EXPECT_EQ(across.Text(), u"中文");

    // Empty joins as an empty string, unlike Null, which would make the whole result Null.
    EXPECT_EQ(VarAdd(S(u"x"), Variant()).Text(), u"x");
    EXPECT_EQ(VarAdd(Variant(), S(u"x")).Text(), u"x");
    EXPECT_EQ(VarAdd(S(u"1"), S(u"2")).Text(), u"12");  // two strings join, never add
}

TEST(VariantLogic, BooleansAndBits) {
    // Two Booleans, or a Boolean and a text such as "TRUE", give a Boolean; a Boolean beside an
    // Integer becomes -1, all bits set, so true and 6 is 6. A 32-bit shift uses only the low five
    // bits of its count: 32 acts as 0 and leaves 1 unchanged. Shr fills with zeros, so -1 shr 28
    // leaves the top four bits, 15. Shifts keep the kind, so 1 shl 31 lands in the sign bit
    // instead of widening to Int64.
    CheckCases({
        {"true and false", VarAnd, B(true), B(false), VarKind::Boolean, u"False"},
        {"true or false", VarOr, B(true), B(false), VarKind::Boolean, u"True"},
        {"true xor true", VarXor, B(true), B(true), VarKind::Boolean, u"False"},
        {"true and \"true\"", VarAnd, B(true), S(u"TRUE"), VarKind::Boolean, u"True"},
        {"12 and 10", VarAnd, I(12), I(10), VarKind::Integer, u"8"},
        {"12 or 3", VarOr, I(12), I(3), VarKind::Integer, u"15"},
        {"12 xor 10", VarXor, I(12), I(10), VarKind::Integer, u"6"},
        {"true and 6", VarAnd, B(true), I(6), VarKind::Integer, u"6"},
        {"int64 or 1", VarOr, L(1LL << 40), I(1), VarKind::Int64, u"1099511627777"},
        {"1 shl 4", VarShiftLeft, I(1), I(4), VarKind::Integer, u"16"},
        {"1 shl 31", VarShiftLeft, I(1), I(31), VarKind::Integer, u"-2147483648"},
        {"1 shl 32", VarShiftLeft, I(1), I(32), VarKind::Integer, u"1"},
        {"-1 shr 28", VarShiftRight, I(-1), I(28), VarKind::Integer, u"15"},
        {"int64 1 shl 40", VarShiftLeft, L(1), I(40), VarKind::Int64, u"1099511627776"},
        {"\"256\" shr 4", VarShiftRight, S(u"256"), I(4), VarKind::Integer, u"16"},
    });
    // Not is logical for Booleans and for texts that read as one, and flips every bit of a number:
    // 0 becomes -1, and "2" is parsed and becomes -3.
    EXPECT_EQ(VarNot(B(true)).ToText(), u"False");
    EXPECT_EQ(VarNot(I(0)).ToText(), u"-1");
    EXPECT_EQ(VarNot(I(5)).Kind(), VarKind::Integer);
    EXPECT_EQ(VarNot(L(0)).Kind(), VarKind::Int64);
    EXPECT_EQ(VarNot(S(u"false")).ToText(), u"True");
    EXPECT_EQ(VarNot(S(u"2")).ToText(), u"-3");
    EXPECT_EQ(VarNegate(D(2.5)).ToText(), u"-2.5");
    EXPECT_EQ(VarNegate(S(u"3")).ToText(), u"-3");
    // True is -1, so its negation is 1. Currency keeps its kind when negated, although adding an
    // Integer to it gives a Double.
    EXPECT_EQ(VarNegate(B(true)).ToText(), u"1");
    EXPECT_EQ(VarNegate(Variant::FromCurrencyCount(5)).Kind(), VarKind::Currency);
}

TEST(VariantCompare, SixComparisons) {
    // Each row states one relation, from which the loop below derives the expected answer of all
    // six operators.
    struct Case {
        Variant left;
        Variant right;
        VarRelation expected;
    } cases[] = {
        {I(1), I(2), VarRelation::Less},
        {I(2), D(2.0), VarRelation::Equal},
        {D(2.5), I(2), VarRelation::Greater},
        {L(1LL << 40), I(1), VarRelation::Greater},
        {S(u"abc"), S(u"abd"), VarRelation::Less},
        {S(u"B"), S(u"a"), VarRelation::Less},  // ordinal: upper case first
        {S(u"a"), S(u"a"), VarRelation::Equal},
        {S(u"10"), I(9), VarRelation::Greater},  // numerically, not "10" < "9"
        {S(u"10"), S(u"9"), VarRelation::Less},  // two strings compare as strings
        {Variant::FromNarrow("abc"), S(u"abc"), VarRelation::Equal},
        {Variant::FromNarrow("\xD6\xD0", kCodePageGbk),
         Variant::FromNarrow("\xE4\xB8\xAD", kCodePageUtf8), VarRelation::Equal},
        {B(true), B(false), VarRelation::Less},  // true is -1
        {B(true), S(u"True"), VarRelation::Equal},
        {B(true), I(-1), VarRelation::Equal},
        {Variant(), I(0), VarRelation::Equal},
        {Variant(), S(u""), VarRelation::Equal},
        {Variant::Null(), Variant::Null(), VarRelation::Equal},
        {Variant::Null(), I(-1000), VarRelation::Less},
        {S(u""), Variant::Null(), VarRelation::Greater},
        {D(std::nan("")), D(1), VarRelation::Unordered},
        {Variant::FromDate(2), I(2), VarRelation::Equal},
    };
    // For an Unordered row the three flags are all false, so with NaN only VarNotEquals may return
    // true. In particular, less-or-equal must not be computed as "not greater".
    for (const auto& c : cases) {
        EXPECT_EQ(VarCompare(c.left, c.right), c.expected)
            << c.left.TypeName() << " vs " << c.right.TypeName();
        const bool less = c.expected == VarRelation::Less;
        const bool equal = c.expected == VarRelation::Equal;
        const bool greater = c.expected == VarRelation::Greater;
        EXPECT_EQ(VarLess(c.left, c.right), less);
        EXPECT_EQ(VarLessOrEqual(c.left, c.right), less || equal);
        EXPECT_EQ(VarGreater(c.left, c.right), greater);
        EXPECT_EQ(VarGreaterOrEqual(c.left, c.right), greater || equal);
        EXPECT_EQ(VarEquals(c.left, c.right), equal);
        EXPECT_EQ(VarNotEquals(c.left, c.right), !equal);
    }
    // Null equals only Null here, while Empty does equal 0 in the table above.
    EXPECT_FALSE(VarEquals(Variant::Null(), Variant()));
    EXPECT_FALSE(VarEquals(Variant::Null(), I(0)));
    // Equality between a text and a number converts the text, so unparsable text raises an error
    // rather than comparing as unequal.
    ExpectError([] { VarEquals(S(u"a"), I(1)); }, "EVariantTypeCastError",
                "Could not convert variant of type (UnicodeString) into type (Double)");
}

// A Dispatch object that counts its calls; enough to test identity and reference counting.
class CountingObject : public DispatchObject {
  public:
    explicit CountingObject(int* destroyed) : destroyed_(destroyed) {}
    // Makes the moment of destruction visible to the test through the counter.
    ~CountingObject() override { ++*destroyed_; }
    // Returns the name and the argument count, so one string shows that both arrived: "Foo" with
    // two arguments gives "Foo:2". The count is a single character, which suits fewer than ten
    // arguments.
    Variant Invoke(std::u16string_view name, DispatchCall, std::span<Variant> args) override {
        return Variant::FromText(std::u16string(name) + u":" +
                                 std::u16string(1, static_cast<char16_t>(u'0' + args.size())));
    }

  private:
    // Points at the test's own variable and is not owned; the variable must outlive the object,
    // because the destructor writes to it.
    int* destroyed_;
};

TEST(VariantDispatch, SharedObjectLivesAsLongAsAValue) {
    // Declared outside the inner block, so it can still be read after the Variants in that block
    // are gone.
    int destroyed = 0;
    {
        Variant a = Variant::FromDispatch(new CountingObject(&destroyed));
        Variant b = a;
        Variant other = Variant::FromDispatch(new CountingObject(&destroyed));
        // Exactly two references, one each for a and b: wrapping a new object leaves no extra
        // reference behind that would keep it alive.
        EXPECT_EQ(a.Dispatch()->RefCount(), 2u);
        // Objects compare by identity: b holds the same object as a, while other holds a separate
        // one built in the same way.
        EXPECT_TRUE(VarEquals(a, b));
        EXPECT_FALSE(VarEquals(a, other));
        Variant args[2] = {I(1), I(2)};
        EXPECT_EQ(a.Dispatch()->Invoke(u"Foo", DispatchCall::Method, args).Text(), u"Foo:2");
        // Gives up one of the two references; b still holds the object, so nothing may be
        // destroyed yet.
        a.Clear();
        EXPECT_EQ(destroyed, 0);
        ExpectError([&] { VarAdd(b, I(1)); }, "EVariantInvalidOpError",
                    "Invalid variant operation");
        ExpectError([&] { b.ToText(); }, "EVariantTypeCastError",
                    "Could not convert variant of type (Dispatch) into type (UnicodeString)");
    }
    // Leaving the block released b and other. The count is 2 and not 3, since the object shared by
    // a and b is destroyed once.
    EXPECT_EQ(destroyed, 2);
}

}  // namespace
}  // namespace kolvane
