// Expression trees: building by priority, type inference, evaluation, the compound-assignment
// shortcut, and set constructors.
#include "engine/expression.h"

#include <cstdint>

#include "engine/designator.h"
#include "engine/integer_fast_paths.h"
#include "engine/numeric_fast_paths.h"
#include "engine/messages.h"
#include "engine/object_handles.h"
#include "engine/script.h"
#include "engine/script_call.h"
#include "engine/variant_operations.h"
#include "util/charset.h"

namespace kolvane {

// --- Set constructors -----------------------------------------------------------------------

TfsSetExpression::TfsSetExpression() : TfsCustomVariable(u"", TfsVarType::fvtVariant, u"") {
    variableKind_ = TfsVariableKind::SetExpression;
}

TfsSetExpression::~TfsSetExpression() = default;

namespace {

// Set membership, for a set constructor's entries and for a set value held as an array: walks
// the [count] entries of [set], in which the triple (low, marker, high) stands for the range
// low..high, and answers true at the first entry or range that holds [value]. [set] tells
// which entries are passed over (Skipped), which stand between the ends of a range
// (IsRangeMarker), and how [value] meets an entry (Equals) or a range (InRange).
template <class Set>
bool SetContains(const Variant& value, std::size_t count, const Set& set) {
    for (std::size_t i = 0; i < count; ++i) {
        if (set.Skipped(i)) continue;
        if (i + 2 < count && set.IsRangeMarker(i + 1) && !set.Skipped(i + 2)) {
            if (set.InRange(value, i, i + 2)) return true;
            i += 2;
            continue;
        }
        if (set.Equals(value, i)) return true;
    }
    return false;
}

// A set constructor's entries: an empty entry is a range marker and is otherwise passed over;
// entry values are read at every check, a range's upper end only when the lower test holds.
struct ConstructorEntries {
    const std::vector<std::unique_ptr<TfsCustomVariable>>& entries;
    bool Skipped(std::size_t i) const { return entries[i] == nullptr; }
    bool IsRangeMarker(std::size_t i) const { return entries[i] == nullptr; }
    bool Equals(const Variant& value, std::size_t i) const {
        return VarEquals(value, entries[i]->GetValue());
    }
    bool InRange(const Variant& value, std::size_t low, std::size_t high) const {
        return VarGreaterOrEqual(value, entries[low]->GetValue()) &&
               VarLessOrEqual(value, entries[high]->GetValue());
    }
};

// A set value as an array (what a set constructor's GetValue gives): Null stands for the range
// marker, yet a Null that is no marker is a value like any other; a range also holds a value
// equal to its lower end.
struct ArrayEntries {
    const Variant& array;
    std::int32_t low;
    const Variant& At(std::size_t i) const {
        return array.ArrayGet(low + static_cast<std::int32_t>(i));
    }
    bool Skipped(std::size_t) const { return false; }
    bool IsRangeMarker(std::size_t i) const { return At(i).IsNull(); }
    bool Equals(const Variant& value, std::size_t i) const { return VarEquals(value, At(i)); }
    bool InRange(const Variant& value, std::size_t lower, std::size_t upper) const {
        return VarEquals(value, At(lower)) ||
               (VarGreaterOrEqual(value, At(lower)) && VarLessOrEqual(value, At(upper)));
    }
};

}  // namespace

bool TfsSetExpression::Check(const Variant& value) {
    return SetContains(value, entries_.size(), ConstructorEntries{entries_});
}

Variant TfsSetExpression::GetValue() {
    std::vector<Variant> values;
    values.reserve(entries_.size());
    for (const auto& entry : entries_) {
        values.push_back(entry != nullptr ? entry->GetValue() : Variant::Null());
    }
    return Variant::MakeArray(std::span<const Variant>(values));
}

// --- Nodes ----------------------------------------------------------------------------------

TfsExpressionNode::TfsExpressionNode() : TfsCustomVariable(u"", TfsVarType::fvtVariant, u"") {
    variableKind_ = TfsVariableKind::ExpressionNode;
}

namespace {
// Whether [node] has children of its own.
bool HasChildren(const TfsExpressionNode* node) {
    return node != nullptr && (node->left_ != nullptr || node->right_ != nullptr);
}
}  // namespace

TfsExpressionNode::~TfsExpressionNode() {
    if (!HasChildren(left_) && !HasChildren(right_)) {
        // Fast path: leaves (or nothing) below.
        delete left_;
        delete right_;
        return;
    }
    // A deeper tree (a chain of 40,000 operators) is taken apart from a list, each node
    // deleted childless, so that freeing needs no native stack per level.
    std::vector<TfsExpressionNode*> pending{left_, right_};
    left_ = nullptr;
    right_ = nullptr;
    while (!pending.empty()) {
        TfsExpressionNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr) continue;
        pending.push_back(node->left_);
        pending.push_back(node->right_);
        node->left_ = nullptr;
        node->right_ = nullptr;
        delete node;
    }
}

const Variant& TfsExpressionNode::ArithmeticValue(Variant& scratch) {
    if (std::int32_t integer = 0; ArithmeticIntegerValue(integer)) {
        // Fast path: two Integers giving an Integer (j - 1, i % 16).
        scratch = Variant::FromInteger(integer);
        return scratch;
    }
    scratch = ArithmeticResultGeneral();
    return scratch;
}

Variant TfsExpressionNode::ArithmeticResult() {
    if (std::int32_t integer = 0; ArithmeticIntegerValue(integer)) {
        // Fast path: two Integers giving an Integer (n - 1).
        return Variant::FromInteger(integer);
    }
    return ArithmeticResultGeneral();
}

Variant TfsExpressionNode::ArithmeticResultGeneral() {
    Variant result;
    if (StoredArithmeticInto(result)) return result;
    return GetValue();
}

bool TfsExpressionNode::IsTrue() {
    Variant scratch;
    return Value(scratch).ToBoolean();
}

void TfsExpressionNode::AddNode(TfsExpressionNode* node) {
    if (left_ == nullptr) {
        left_ = node;
    } else {
        right_ = node;
    }
    node->parent_ = this;
}

void TfsExpressionNode::RemoveNode(TfsExpressionNode* node) {
    if (left_ == node) {
        left_ = nullptr;
    } else if (right_ == node) {
        right_ = nullptr;
    }
}

namespace {
// The type code a constant's Variant kind gives.
TfsVarType ConstantType(const Variant& value) {
    switch (value.Kind()) {
        case VarKind::Boolean:
            return TfsVarType::fvtBool;
        case VarKind::Single:
        case VarKind::Double:
        case VarKind::Currency:
            return TfsVarType::fvtFloat;
        case VarKind::OleStr:
        case VarKind::String:
        case VarKind::UnicodeString:
            return TfsVarType::fvtString;
        default:
            return TfsVarType::fvtInt;
    }
}
}  // namespace

TfsOperandNode::TfsOperandNode(const Variant& value) {
    value_ = value;
    typ_ = ConstantType(value);
    fetch_ = TfsNodeFetch::Constant;
    stored_ = &value_;
}

TfsDesignatorNode::TfsDesignatorNode(TfsDesignator* designator)
    : TfsOperandNode(Variant::Null()), designator_(designator) {
    var_ = designator->kind_ == TfsDesignatorKind::dkVariable ? designator->refItem_ : designator;
    fetch_ = TfsNodeFetch::Call;
    const TfsVariableKind kind = var_->Kind();
    if (var_ != designator &&
        (kind == TfsVariableKind::Variable || kind == TfsVariableKind::StringVariable ||
         kind == TfsVariableKind::Param)) {
        // These read their stored value (after the read hook, which Value consults).
        fetch_ = TfsNodeFetch::Variable;
        plainVariable_ = var_;
    }
    stored_ = fetch_ == TfsNodeFetch::Variable && !plainVariable_->onGetVarValue_
                  ? &plainVariable_->value_
                  : nullptr;
    typ_ = designator->typ_;
    typeName_ = designator->typeName_;
}

TfsDesignatorNode::~TfsDesignatorNode() {
    delete designator_;
}

Variant TfsDesignatorNode::GetValue() {
    return var_->GetValue();
}

TfsSetNode::TfsSetNode(TfsSetExpression* set)
    : TfsOperandNode(Variant::Null()), setExpression_(set) {
    typ_ = TfsVarType::fvtVariant;
    fetch_ = TfsNodeFetch::Call;
    stored_ = nullptr;
}

TfsSetNode::~TfsSetNode() {
    delete setExpression_;
}

Variant TfsSetNode::GetValue() {
    return setExpression_->GetValue();
}

int TfsOperatorNode::Priority() const {
    switch (op_) {
        case TfsOperatorType::opNone:
            return 7;
        case TfsOperatorType::opLeftBracket:
            return 6;
        case TfsOperatorType::opRightBracket:
            return 5;
        case TfsOperatorType::opGreat:
        case TfsOperatorType::opLess:
        case TfsOperatorType::opLessEq:
        case TfsOperatorType::opGreatEq:
        case TfsOperatorType::opNonEq:
        case TfsOperatorType::opEq:
        case TfsOperatorType::opIn:
        case TfsOperatorType::opIs:
            return 4;
        case TfsOperatorType::opPlus:
        case TfsOperatorType::opMinus:
        case TfsOperatorType::opOr:
        case TfsOperatorType::opXor:
            return 3;
        case TfsOperatorType::opMul:
        case TfsOperatorType::opDivFloat:
        case TfsOperatorType::opDivInt:
        case TfsOperatorType::opMod:
        case TfsOperatorType::opAnd:
        case TfsOperatorType::opShl:
        case TfsOperatorType::opShr:
            return 2;
        case TfsOperatorType::opNot:
        case TfsOperatorType::opUnMinus:
            return 1;
    }
    return 7;
}

namespace {

// Raises "Stack overflow" when evaluating one more operator level would come too close to the
// end of the thread's stack (a long operator chain evaluated deep in a recursion). A pointer
// compare; the fast paths that read stored operands never recurse and skip it.
[[gnu::always_inline]] inline void GuardNativeStack() {
    if (script_call::StackNearlyExhausted()) [[unlikely]] {
        throw Error(kStackOverflowClass, kStackOverflow);
    }
}

// Calls [apply](left, right) with both operand values, the left one read first. Constants and
// plain variables are read where they are stored; the left value is copied only when reading
// the right operand might change it (a call, a property).
template <class Apply>
inline auto WithOperands(TfsExpressionNode* leftNode, TfsExpressionNode* rightNode, Apply apply) {
    const Variant* leftStored = leftNode->Stored();
    const Variant* rightStored = rightNode->Stored();
    if (leftStored != nullptr && rightStored != nullptr) {
        // Fast path: both values are read where they are stored, nothing is computed.
        return apply(*leftStored, *rightStored);
    }
    if (leftStored == nullptr) {
        // The computed values are made in place, without scratch values moved into.
        const Variant left = leftNode->GetValue();
        if (rightStored != nullptr) return apply(left, *rightStored);
        return apply(left, rightNode->GetValue());
    }
    if (rightNode->MayHaveEffects()) {
        // Reading the right operand may change the left one's variable: keep its value first.
        const Variant left = *leftStored;
        return apply(left, rightNode->GetValue());
    }
    return apply(*leftStored, rightNode->GetValue());
}

bool BothIntegers(const Variant& left, const Variant& right) {
    return left.Kind() == VarKind::Integer && right.Kind() == VarKind::Integer;
}

// The Integer operations with their general counterparts. Each Fast computes the result of two
// Integer operands into [result] when it is an Integer again, else answers false and the
// general operation decides (overflow into Int64 or Double, division by zero, ...).
// Numeric computes Int64 and Double operands (numeric_fast_paths.h) when Fast cannot.
struct AddOperation {
    static Variant General(const Variant& a, const Variant& b) { return VarAdd(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b, std::int32_t& result) {
        return AddIntegers(a, b, result);
    }
    static bool Numeric(const Variant& a, const Variant& b, Variant& result) {
        return NumericResult(NumericOperation::Add, a, b, result);
    }
};
struct SubtractOperation {
    static Variant General(const Variant& a, const Variant& b) { return VarSubtract(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b, std::int32_t& result) {
        return SubtractIntegers(a, b, result);
    }
    static bool Numeric(const Variant& a, const Variant& b, Variant& result) {
        return NumericResult(NumericOperation::Subtract, a, b, result);
    }
};
struct MultiplyOperation {
    static Variant General(const Variant& a, const Variant& b) { return VarMultiply(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b, std::int32_t& result) {
        return MultiplyIntegers(a, b, result);
    }
    static bool Numeric(const Variant& a, const Variant& b, Variant& result) {
        return NumericResult(NumericOperation::Multiply, a, b, result);
    }
};
struct DivideOperation {
    static Variant General(const Variant& a, const Variant& b) { return VarDivide(a, b); }
    static bool Fast(std::int64_t, std::int64_t, std::int32_t&) { return false; }
    static bool Numeric(const Variant& a, const Variant& b, Variant& result) {
        return NumericQuotient(a, b, result);
    }
};
struct ModulusOperation {
    static Variant General(const Variant& a, const Variant& b) { return VarModulus(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b, std::int32_t& result) {
        return ModulusIntegers(a, b, result);
    }
    static bool Numeric(const Variant&, const Variant&, Variant&) { return false; }
};
// Operations without a number shortcut.
template <Variant (*Operation)(const Variant&, const Variant&)>
struct PlainOperation {
    static Variant General(const Variant& a, const Variant& b) { return Operation(a, b); }
    static bool Fast(std::int64_t, std::int64_t, std::int32_t&) { return false; }
    static bool Numeric(const Variant&, const Variant&, Variant&) { return false; }
};

// The right operand of [node] as an integer when it is an Integer constant or a stored Integer.
[[gnu::always_inline]] inline bool StoredIntegerRight(const TfsExpressionNode* node,
                                                      std::int64_t& right) {
    if (node->rightIsInteger_) {
        right = node->rightInteger_;
        return true;
    }
    const Variant* rightValue = node->right_->Stored();
    if (rightValue == nullptr || rightValue->Kind() != VarKind::Integer) return false;
    right = rightValue->IntegerValue();
    return true;
}

// Fast path: both operand values of [node] as integers when they are stored Integers (plain
// variables, parameters, constants) or the right one is an Integer constant; false when the
// general path must decide.
[[gnu::always_inline]] inline bool StoredIntegerOperands(const TfsExpressionNode* node,
                                                         std::int64_t& left, std::int64_t& right) {
    const Variant* leftValue = node->left_->Stored();
    if (leftValue == nullptr || leftValue->Kind() != VarKind::Integer) return false;
    if (!StoredIntegerRight(node, right)) return false;
    left = leftValue->IntegerValue();
    return true;
}

// Fast path: the Integer value of [node], an arithmetic node over two stored operands (see
// leftIsStoredArithmetic_), computed here with the same shortcuts as the operator's own (an
// Integer result only, no division by 0 or -1); false when the operator must decide.
[[gnu::always_inline]] inline bool StoredArithmeticValue(const TfsExpressionNode* node,
                                                         std::int64_t& value) {
    std::int32_t result = 0;
    if (!node->ArithmeticIntegerValue(result)) return false;
    value = result;
    return true;
}

// Fast path: both operands of [node] as integers when the left one is stored arithmetic (see
// leftIsStoredArithmetic_) and the right one a stored Integer; nothing is computed otherwise.
[[gnu::always_inline]] inline bool StoredArithmeticOperands(const TfsExpressionNode* node,
                                                            std::int64_t& left,
                                                            std::int64_t& right) {
    return node->leftIsStoredArithmetic_ && StoredIntegerRight(node, right) &&
           StoredArithmeticValue(node->left_, left);
}

// Both operands of [node] as integers when each is an Integer constant, plain variable or
// array element read where it is stored, the left one read first; false when the general path
// must decide (reading changed nothing).
inline bool StoredElementOperands(const TfsExpressionNode* node, std::int64_t& left,
                                  std::int64_t& right) {
    const Variant* leftValue = node->left_->Stored();
    if (leftValue == nullptr) leftValue = node->left_->StoredElement();
    if (leftValue == nullptr || leftValue->Kind() != VarKind::Integer) return false;
    const Variant* rightValue = node->right_->Stored();
    if (rightValue == nullptr) rightValue = node->right_->StoredElement();
    if (rightValue == nullptr || rightValue->Kind() != VarKind::Integer) return false;
    left = leftValue->IntegerValue();
    right = rightValue->IntegerValue();
    return true;
}

// Fast path: the Integer value of [node], an operator over operands that StoredElementOperands
// reads (see elementOperands_), when it is + - * or mod and gives an Integer with the
// operator's own shortcuts; false when the node must decide.
inline bool ElementArithmeticValue(const TfsExpressionNode* node, std::int64_t& value) {
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int32_t result = 0;
    bool fits = false;
    switch (static_cast<const TfsOperatorNode*>(node)->op_) {
        case TfsOperatorType::opPlus:
            // A "strcat" node adds two Integers as "+" does.
            fits = StoredElementOperands(node, a, b) && AddIntegers(a, b, result);
            break;
        case TfsOperatorType::opMinus:
            fits = StoredElementOperands(node, a, b) && SubtractIntegers(a, b, result);
            break;
        case TfsOperatorType::opMul:
            fits = StoredElementOperands(node, a, b) && MultiplyIntegers(a, b, result);
            break;
        case TfsOperatorType::opMod:
            fits = StoredElementOperands(node, a, b) && ModulusIntegers(a, b, result);
            break;
        default:
            return false;
    }
    value = result;
    return fits;
}

// A two-operand node computing Operation::General(left, right).
template <class Operation>
class TBinaryNode : public TfsOperatorNode {
  public:
    using TfsOperatorNode::TfsOperatorNode;
    Variant GetValue() override {
        // Fast path: two computed operands go straight to their own path, past the tests for
        // stored ones.
        if (computedOperands_) return ComputedValue();
        std::int64_t left = 0;
        std::int64_t right = 0;
        std::int32_t result = 0;
        if (StoredIntegerOperands(this, left, right) ||
            StoredArithmeticOperands(this, left, right)) {
            if (Operation::Fast(left, right, result)) {
                // Fast path: Integers giving an Integer (n - 1, a + b + c).
                return Variant::FromInteger(result);
            }
        } else if (right_->fetch_ != TfsNodeFetch::Call) {
            if (left_->elementOperands_ && ElementArithmeticValue(left_, left) &&
                StoredIntegerRight(this, right) && Operation::Fast(left, right, result)) {
                // Fast path: Integer arithmetic over array elements, then a stored Integer
                // ((a[j] + a[j - 1]) % 1000).
                return Variant::FromInteger(result);
            }
            return ValueWithPlainRight();
        } else if (elementOperands_ && StoredElementOperands(this, left, right) &&
                   Operation::Fast(left, right, result)) {
            // Fast path: Integer elements read where they are stored (a[j] + a[j - 1]).
            return Variant::FromInteger(result);
        } else if (left_->fetch_ == TfsNodeFetch::Call) {
            return ComputedValue();
        }
        return GeneralValue();
    }

  private:
    // Two computed operands (Length(s) + Pos(t, s)), the left one computed first: two
    // Integers combine inline, the rest as GeneralValue combines them.
    [[gnu::noinline]] Variant ComputedValue() {
        GuardNativeStack();
        const Variant left = left_->GetValue();
        const Variant right = right_->GetValue();
        return Combine(left, right);
    }
    // Two operand values combined: two Integers inline, then the number shortcuts, then the
    // general operation.
    [[gnu::always_inline]] static Variant Combine(const Variant& left, const Variant& right) {
        std::int32_t result = 0;
        if (BothIntegers(left, right) &&
            Operation::Fast(left.IntegerValue(), right.IntegerValue(), result)) {
            // Fast path: two Integers giving an Integer.
            return Variant::FromInteger(result);
        }
        Variant numeric;
        if (Operation::Numeric(left, right, numeric)) return numeric;
        return Operation::General(left, right);
    }
    // A left operand and a constant or variable on the right (f(x) * 2, a + b + c, h + 1.5):
    // the left value is read where it is stored or computed first, then the right one is read
    // where it is stored; numbers combine without the general operation.
    [[gnu::noinline]] Variant ValueWithPlainRight() {
        const Variant* right = right_->Stored();
        Variant numeric;
        if (const Variant* storedLeft = left_->Stored(); storedLeft != nullptr && right != nullptr) {
            // Fast path: Int64 and Double values read where they are stored.
            if (Operation::Numeric(*storedLeft, *right, numeric)) return numeric;
            return Operation::General(*storedLeft, *right);
        }
        GuardNativeStack();
        const Variant left = left_->GetValue();
        std::int32_t result = 0;
        if (rightIsInteger_ && left.Kind() == VarKind::Integer &&
            Operation::Fast(left.IntegerValue(), rightInteger_, result)) {
            return Variant::FromInteger(result);
        }
        // The left operand's computation may have written the right one's variable.
        right = right_->Stored();
        if (right == nullptr) return Operation::General(left, right_->GetValue());
        if (BothIntegers(left, *right) &&
            Operation::Fast(left.IntegerValue(), right->IntegerValue(), result)) {
            return Variant::FromInteger(result);
        }
        if (Operation::Numeric(left, *right, numeric)) return numeric;
        return Operation::General(left, *right);
    }
    // Out of line, so that the fast path above saves no registers.
    [[gnu::noinline]] Variant GeneralValue() {
        GuardNativeStack();
        return WithOperands(left_, right_, [](const Variant& left, const Variant& right) {
            return Combine(left, right);
        });
    }
};

// The comparisons with their Integer shortcuts.
struct LessComparison {
    static bool General(const Variant& a, const Variant& b) { return VarLess(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b) { return a < b; }
};
struct LessOrEqualComparison {
    static bool General(const Variant& a, const Variant& b) { return VarLessOrEqual(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b) { return a <= b; }
};
struct GreaterComparison {
    static bool General(const Variant& a, const Variant& b) { return VarGreater(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b) { return a > b; }
};
struct GreaterOrEqualComparison {
    static bool General(const Variant& a, const Variant& b) { return VarGreaterOrEqual(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b) { return a >= b; }
};
struct EqualComparison {
    static bool General(const Variant& a, const Variant& b) { return VarEquals(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b) { return a == b; }
};
struct NotEqualComparison {
    static bool General(const Variant& a, const Variant& b) { return VarNotEquals(a, b); }
    static bool Fast(std::int64_t a, std::int64_t b) { return a != b; }
};

// A comparison node; as a condition it answers without making a Variant.
template <class Comparison>
class TCompareNode : public TfsOperatorNode {
  public:
    using TfsOperatorNode::TfsOperatorNode;
    Variant GetValue() override { return Variant::FromBoolean(Compare()); }
    bool IsTrue() override { return Compare(); }

  private:
    bool Compare() {
        std::int64_t left = 0;
        std::int64_t right = 0;
        if (StoredIntegerOperands(this, left, right) ||
            StoredArithmeticOperands(this, left, right)) {
            // Fast path: Integers (i < 10, a == b, i % 3 == 0).
            return Comparison::Fast(left, right);
        }
        if (right_->fetch_ != TfsNodeFetch::Call) return CompareWithPlainRight();
        return GeneralCompare();
    }
    // A computed left operand against a constant or a variable (i % 3 == 0): the left value is
    // computed first, then the right one is read where it is stored; two Integers compare
    // without the general comparison.
    [[gnu::noinline]] bool CompareWithPlainRight() {
        GuardNativeStack();
        const Variant left = left_->GetValue();
        if (rightIsInteger_ && left.Kind() == VarKind::Integer) {
            return Comparison::Fast(left.IntegerValue(), rightInteger_);
        }
        const Variant* right = right_->Stored();
        if (right == nullptr) return Comparison::General(left, right_->GetValue());
        if (BothIntegers(left, *right)) {
            return Comparison::Fast(left.IntegerValue(), right->IntegerValue());
        }
        return Comparison::General(left, *right);
    }
    // Out of line, so that the fast path above saves no registers.
    [[gnu::noinline]] bool GeneralCompare() {
        GuardNativeStack();
        return WithOperands(left_, right_, [](const Variant& left, const Variant& right) {
            if (BothIntegers(left, right)) {
                // Fast path: two Integers.
                return Comparison::Fast(left.IntegerValue(), right.IntegerValue());
            }
            return Comparison::General(left, right);
        });
    }
};

class TNoneNode : public TfsOperatorNode {
  public:
    TNoneNode() : TfsOperatorNode(TfsOperatorType::opNone) {}
    Variant GetValue() override {
        GuardNativeStack();
        return left_ != nullptr ? left_->GetValue() : Variant::Null();
    }
};

class TBracketNode : public TfsOperatorNode {
  public:
    using TfsOperatorNode::TfsOperatorNode;
    Variant GetValue() override {
        GuardNativeStack();
        return left_ != nullptr ? left_->GetValue() : Variant::Null();
    }
};

class TStrCatNode : public TfsOperatorNode {
  public:
    TStrCatNode() : TfsOperatorNode(TfsOperatorType::opPlus) {}
    Variant GetValue() override {
        GuardNativeStack();
        Variant left = left_->GetValue();
        Variant right = right_->GetValue();
        if (left.IsString()) {
            std::u16string text = left.ToText();
            text += right.ToText();
            return Variant::FromText(std::move(text));
        }
        return VarAdd(left, right);
    }
};

class TOrNode : public TfsOperatorNode {
  public:
    TOrNode() : TfsOperatorNode(TfsOperatorType::opOr) {}
    Variant GetValue() override {
        GuardNativeStack();
        Variant left = left_->GetValue();
        if (optimizeBool_) {
            // Short circuit: both operands are Boolean-typed.
            if (!left.ToBoolean()) return right_->GetValue();
            return left;
        }
        return VarOr(left, right_->GetValue());
    }
};

class TAndNode : public TfsOperatorNode {
  public:
    TAndNode() : TfsOperatorNode(TfsOperatorType::opAnd) {}
    Variant GetValue() override {
        GuardNativeStack();
        Variant left = left_->GetValue();
        if (optimizeBool_) {
            if (left.ToBoolean()) return right_->GetValue();
            return left;
        }
        return VarAnd(left, right_->GetValue());
    }
};

class TNotNode : public TfsOperatorNode {
  public:
    TNotNode() : TfsOperatorNode(TfsOperatorType::opNot) {}
    Variant GetValue() override {
        GuardNativeStack();
        return VarNot(left_->GetValue());
    }
};

class TUnMinusNode : public TfsOperatorNode {
  public:
    TUnMinusNode() : TfsOperatorNode(TfsOperatorType::opUnMinus) {}
    Variant GetValue() override {
        GuardNativeStack();
        return VarNegate(left_->GetValue());
    }
};

class TInNode : public TfsOperatorNode {
  public:
    TInNode() : TfsOperatorNode(TfsOperatorType::opIn) {}
    Variant GetValue() override {
        GuardNativeStack();
        const Variant left = left_->GetValue();
        if (auto* set = dynamic_cast<TfsSetNode*>(right_)) {
            return Variant::FromBoolean(set->setExpression_->Check(left));
        }
        const Variant array = right_->GetValue();
        if (!array.IsArray()) RaiseVariantInvalidOp();
        const std::int32_t low = array.ArrayLowBound(1);
        const std::int32_t high = array.ArrayHighBound(1);
        const std::size_t count =
            high >= low ? static_cast<std::size_t>(std::int64_t{high} - low + 1) : 0;
        return Variant::FromBoolean(SetContains(left, count, ArrayEntries{array, low}));
    }
};

class TIsNode : public TfsOperatorNode {
  public:
    TIsNode() : TfsOperatorNode(TfsOperatorType::opIs) {}
    Variant GetValue() override {
        GuardNativeStack();
        // The right side names a class binding; the left value is an object handle whose
        // object's class must be that class or derive from it.
        const Variant left = left_->GetValue();
        auto* node = dynamic_cast<TfsDesignatorNode*>(right_);
        if (node == nullptr || node->designator_->Count() == 0) return Variant::FromBoolean(false);
        TfsCustomVariable* ref = node->designator_->Step(0)->ref_;
        if (ref->Kind() != TfsVariableKind::ClassVariable) return Variant::FromBoolean(false);
        HostObject* object = left.IsInteger() ? ResolveHandle(left.ToInteger()) : nullptr;
        if (object == nullptr) return Variant::FromBoolean(false);
        auto* binding = static_cast<TfsClassVariable*>(ref);
        return Variant::FromBoolean(
            ClassAccepts(binding->name_, Utf8ToText(object->ClassName()), binding->program_));
    }
};

// The node for the operator named [op] (lower case), or nullptr for an unknown name.
TfsOperatorNode* MakeOperatorNode(std::u16string_view op) {
    using enum TfsOperatorType;
    if (op == u">") return new TCompareNode<GreaterComparison>(opGreat);
    if (op == u"<") return new TCompareNode<LessComparison>(opLess);
    if (op == u"<=") return new TCompareNode<LessOrEqualComparison>(opLessEq);
    if (op == u">=") return new TCompareNode<GreaterOrEqualComparison>(opGreatEq);
    if (op == u"<>") return new TCompareNode<NotEqualComparison>(opNonEq);
    if (op == u"=") return new TCompareNode<EqualComparison>(opEq);
    if (op == u"+") return new TBinaryNode<AddOperation>(opPlus);
    if (op == u"strcat") return new TStrCatNode();
    if (op == u"-") return new TBinaryNode<SubtractOperation>(opMinus);
    if (op == u"or") return new TOrNode();
    if (op == u"xor") return new TBinaryNode<PlainOperation<VarXor>>(opXor);
    if (op == u"*") return new TBinaryNode<MultiplyOperation>(opMul);
    if (op == u"/") return new TBinaryNode<DivideOperation>(opDivFloat);
    if (op == u"div") return new TBinaryNode<PlainOperation<VarIntDivide>>(opDivInt);
    if (op == u"mod") return new TBinaryNode<ModulusOperation>(opMod);
    if (op == u"and") return new TAndNode();
    if (op == u"shl") return new TBinaryNode<PlainOperation<VarShiftLeft>>(opShl);
    if (op == u"shr") return new TBinaryNode<PlainOperation<VarShiftRight>>(opShr);
    if (op == u"(") return new TBracketNode(opLeftBracket);
    if (op == u")") return new TBracketNode(opRightBracket);
    if (op == u"not") return new TNotNode();
    if (op == u"unminus") return new TUnMinusNode();
    if (op == u"in") return new TInNode();
    if (op == u"is") return new TIsNode();
    return nullptr;
}

}  // namespace

// --- TfsExpression --------------------------------------------------------------------------

TfsExpression::TfsExpression(TfsScript* script)
    : TfsCustomExpression(TfsVarType::fvtVariant, u""), script_(script) {
    isNodeTree_ = true;
    node_ = new TNoneNode();
    curNode_ = node_;
}

TfsExpression::~TfsExpression() {
    delete node_;
}

void TfsExpression::AddOperand(TfsExpressionNode* node) {
    node->sourcePos_ = sourcePos_;
    curNode_->AddNode(node);
    curNode_ = node;
}

void TfsExpression::AddConst(const Variant& value) {
    AddOperand(new TfsOperandNode(value));
}

void TfsExpression::AddDesignator(TfsDesignator* designator) {
    if (dynamic_cast<TfsCallDesignator*>(designator) != nullptr) {
        AddOperand(new TfsCallNode(designator));
        return;
    }
    if (dynamic_cast<TfsArrayDesignator*>(designator) != nullptr) {
        AddOperand(new TfsArrayElementNode(designator));
        return;
    }
    if (designator->kind_ >= TfsDesignatorKind::dkMember && !designator->IsLateBound()) {
        AddOperand(new TfsHostCallNode(designator));
        return;
    }
    AddOperand(new TfsDesignatorNode(designator));
}

void TfsExpression::AddSet(TfsSetExpression* set) {
    AddOperand(new TfsSetNode(set));
}

void TfsExpression::AddOperator(std::u16string_view op) {
    std::u16string lower(op);
    for (char16_t& c : lower) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    TfsOperatorNode* node = MakeOperatorNode(lower);
    if (node == nullptr) RaiseEngineError(kIncompatibleTypes);
    node->sourcePos_ = sourcePos_;
    const TfsOperatorType type = node->op_;
    if (type == TfsOperatorType::opLeftBracket || type == TfsOperatorType::opUnMinus ||
        type == TfsOperatorType::opNot) {
        AddOperand(node);
        return;
    }
    if (type == TfsOperatorType::opRightBracket) {
        TfsExpressionNode* c = curNode_;
        while (c != nullptr && c->Priority() <= 5) c = c->parent_;
        if (c == nullptr || c->parent_ == nullptr ||
            static_cast<TfsOperatorNode*>(c)->op_ != TfsOperatorType::opLeftBracket) {
            // An unmatched ")" (the grammar does not produce one): nothing to close.
            delete node;
            return;
        }
        TfsExpressionNode* parent = c->parent_;
        TfsExpressionNode* child = c->left_;
        c->left_ = nullptr;
        if (parent->left_ == c) {
            parent->left_ = child;
        } else {
            parent->right_ = child;
        }
        if (child != nullptr) child->parent_ = parent;
        delete c;
        delete node;
        curNode_ = child != nullptr ? child : parent;
        return;
    }
    if (curNode_ == node_) {
        AddOperand(node);
        return;
    }
    TfsExpressionNode* p = nullptr;
    TfsExpressionNode* c = curNode_;
    if (c->Priority() != 6) {
        p = c;
        c = c->parent_;
    }
    while (c != nullptr && c->Priority() <= node->Priority()) {
        p = c;
        c = c->parent_;
    }
    if (c == nullptr) {
        // Cannot happen with the root placeholder (priority 7) above everything.
        delete node;
        return;
    }
    if (p != nullptr) {
        c->RemoveNode(p);
        c->AddNode(node);
        node->AddNode(p);
    } else {
        c->AddNode(node);
    }
    curNode_ = node;
}

namespace {
// The type a node was given (a missing operand counts as Variant).
TfsTypeRec TypeOf(const TfsExpressionNode* node) {
    if (node == nullptr) return {TfsVarType::fvtVariant, u""};
    return {node->typ_, node->typeName_};
}
}  // namespace

TfsTypeRec TfsExpression::InferType(TfsExpressionNode* root) {
    // Children before their parent, left before right (so the first misfit in source order is
    // the one reported), from an explicit list: a chain of 40,000 operators needs no native
    // stack per level.
    std::vector<std::pair<TfsExpressionNode*, bool>> pending;
    if (root != nullptr) pending.emplace_back(root, false);
    while (!pending.empty()) {
        auto& [node, childrenDone] = pending.back();
        auto* op = dynamic_cast<TfsOperatorNode*>(node);
        if (op == nullptr) {
            pending.pop_back();
            continue;
        }
        if (!childrenDone) {
            childrenDone = true;
            TfsExpressionNode* left = node->left_;
            TfsExpressionNode* right = node->right_;
            if (right != nullptr) pending.emplace_back(right, false);
            if (left != nullptr) pending.emplace_back(left, false);
            continue;
        }
        pending.pop_back();
        InferOperatorType(op);
    }
    return TypeOf(root);
}

void TfsExpression::InferOperatorType(TfsOperatorNode* op) {
    using enum TfsVarType;
    TfsExpressionNode* const node = op;
    if (op->op_ == TfsOperatorType::opLeftBracket || op->op_ == TfsOperatorType::opNone) {
        TfsTypeRec inner = TypeOf(node->left_);
        node->typ_ = inner.Typ;
        node->typeName_ = inner.TypeName;
        return;
    }
    TfsTypeRec l = TypeOf(node->left_);
    TfsTypeRec r = TypeOf(node->right_);
    const bool unary = op->op_ == TfsOperatorType::opNot || op->op_ == TfsOperatorType::opUnMinus;
    if ((node->left_ == nullptr || (!unary && node->right_ == nullptr)) &&
        missingOperandPos_.empty()) {
        missingOperandPos_ = node->sourcePos_.empty() ? u"0:0" : node->sourcePos_;
    }
    if (node->left_ != nullptr && node->right_ != nullptr &&
        node->right_->fetch_ == TfsNodeFetch::Constant &&
        node->right_->value_.Kind() == VarKind::Integer) {
        node->rightIsInteger_ = true;
        node->rightInteger_ = static_cast<std::int32_t>(node->right_->value_.IntegerValue());
    }
    if (auto* left = dynamic_cast<TfsOperatorNode*>(node->left_)) {
        const TfsOperatorType leftOp = left->op_;
        const bool arithmetic =
            (leftOp == TfsOperatorType::opPlus && dynamic_cast<TStrCatNode*>(left) == nullptr) ||
            leftOp == TfsOperatorType::opMinus || leftOp == TfsOperatorType::opMul ||
            leftOp == TfsOperatorType::opMod;
        node->leftIsStoredArithmetic_ =
            arithmetic && left->left_ != nullptr && left->right_ != nullptr &&
            left->left_->fetch_ != TfsNodeFetch::Call && left->right_->fetch_ != TfsNodeFetch::Call;
    }
    if (node->left_ != nullptr && node->right_ != nullptr) {
        auto storedOrElement = [](const TfsExpressionNode* operand) {
            return operand->fetch_ != TfsNodeFetch::Call ||
                   dynamic_cast<const TfsArrayElementNode*>(operand) != nullptr;
        };
        node->elementOperands_ = storedOrElement(node->left_) && storedOrElement(node->right_);
        node->computedOperands_ = node->left_->fetch_ == TfsNodeFetch::Call &&
                                  node->right_->fetch_ == TfsNodeFetch::Call &&
                                  !node->elementOperands_;
    }
    if (node->left_ != nullptr && node->right_ != nullptr &&
        node->left_->fetch_ != TfsNodeFetch::Call && node->right_->fetch_ != TfsNodeFetch::Call) {
        switch (op->op_) {
            case TfsOperatorType::opPlus:
                if (dynamic_cast<TStrCatNode*>(op) == nullptr) {
                    node->storedArithmetic_ = TfsStoredArithmetic::Add;
                }
                break;
            case TfsOperatorType::opMinus:
                node->storedArithmetic_ = TfsStoredArithmetic::Subtract;
                break;
            case TfsOperatorType::opMul:
                node->storedArithmetic_ = TfsStoredArithmetic::Multiply;
                break;
            case TfsOperatorType::opDivFloat:
                node->storedArithmetic_ = TfsStoredArithmetic::Divide;
                break;
            case TfsOperatorType::opMod:
                node->storedArithmetic_ = TfsStoredArithmetic::Modulus;
                break;
            default:
                break;
        }
    }
    if (l.Typ == fvtBool && r.Typ == fvtBool) op->optimizeBool_ = true;
    const TfsOperatorType o = op->op_;
    const bool comparison = o == TfsOperatorType::opGreat || o == TfsOperatorType::opLess ||
                            o == TfsOperatorType::opLessEq || o == TfsOperatorType::opGreatEq ||
                            o == TfsOperatorType::opNonEq || o == TfsOperatorType::opEq;
    bool fits;
    if (o == TfsOperatorType::opIs && l.Typ == fvtClass && r.Typ == fvtClass) {
        fits = true;
    } else {
        fits = TypeAccepts(l, r, script_);
        switch (l.Typ) {
            case fvtBool:
                fits = fits && (o == TfsOperatorType::opNonEq || o == TfsOperatorType::opEq ||
                                o == TfsOperatorType::opOr || o == TfsOperatorType::opXor ||
                                o == TfsOperatorType::opAnd || o == TfsOperatorType::opNot);
                break;
            case fvtChar:
            case fvtString:
                fits = fits &&
                       (comparison || o == TfsOperatorType::opPlus || o == TfsOperatorType::opIn);
                break;
            case fvtClass:
            case fvtArray:
                fits = fits && (o == TfsOperatorType::opNonEq || o == TfsOperatorType::opEq);
                break;
            default:
                break;
        }
    }
    TfsTypeRec result = l;
    if (fits) {
        if ((l.Typ == fvtInt && r.Typ == fvtFloat) || (l.Typ == fvtFloat && r.Typ == fvtInt)) {
            result = {fvtFloat, u""};
        }
        if (o == TfsOperatorType::opDivFloat && l.Typ == fvtInt && r.Typ == fvtInt) {
            result = {fvtFloat, u""};
        }
        if (comparison || o == TfsOperatorType::opIn || o == TfsOperatorType::opIs) {
            result = {fvtBool, u""};
        }
    } else if (errorPos_.empty()) {
        errorPos_ = node->sourcePos_;
        if (errorPos_.empty()) errorPos_ = u"0:0";
    }
    node->typ_ = result.Typ;
    node->typeName_ = result.TypeName;
}

std::u16string TfsExpression::Finalize() {
    // Drop the root placeholder.
    TfsExpressionNode* root = node_->left_;
    if (root != nullptr) {
        node_->left_ = nullptr;
        delete node_;
        node_ = root;
        node_->parent_ = nullptr;
    } else {
        // An empty expression keeps its placeholder, which reads as Null.
    }
    curNode_ = node_;
    TfsTypeRec type = InferType(node_);
    typ_ = type.Typ;
    typeName_ = type.TypeName;
    isReadOnly_ = true;
    if (auto* designatorNode = dynamic_cast<TfsDesignatorNode*>(node_)) {
        isReadOnly_ = designatorNode->designator_->isReadOnly_;
    }
    return errorPos_;
}

void TfsExpression::SetValue(const Variant& value) {
    if (isReadOnly_) return;
    if (auto* designatorNode = dynamic_cast<TfsDesignatorNode*>(node_)) {
        designatorNode->designator_->SetValue(value);
    }
}

TfsCustomVariable* TfsExpression::SingleItem() const {
    if (auto* designatorNode = dynamic_cast<TfsDesignatorNode*>(node_)) {
        return designatorNode->var_;
    }
    if (dynamic_cast<TfsSetNode*>(node_) != nullptr) return nullptr;
    if (dynamic_cast<TfsOperandNode*>(node_) != nullptr) return node_;
    return nullptr;
}

std::u16string TfsExpression::Optimize(TfsDesignator* designator) {
    if (designator == nullptr || designator->kind_ != TfsDesignatorKind::dkVariable) return u" ";
    auto* op = dynamic_cast<TfsOperatorNode*>(node_);
    if (op == nullptr) return u" ";
    const char16_t* name = nullptr;
    switch (op->op_) {
        case TfsOperatorType::opPlus:
            // "strcat" shares the code but not the operation; it keeps its tree.
            if (dynamic_cast<TStrCatNode*>(op) != nullptr) return u" ";
            name = u"+";
            break;
        case TfsOperatorType::opMinus:
            name = u"-";
            break;
        case TfsOperatorType::opMul:
            name = u"*";
            break;
        case TfsOperatorType::opDivFloat:
            name = u"/";
            break;
        default:
            return u" ";
    }
    TfsCustomVariable* variable = designator->refItem_;
    auto sameVariable = [variable](TfsExpressionNode* node) {
        auto* dn = dynamic_cast<TfsDesignatorNode*>(node);
        return dn != nullptr && dn->designator_->kind_ == TfsDesignatorKind::dkVariable &&
               dn->designator_->refItem_ == variable;
    };
    TfsExpressionNode* keep = nullptr;
    if (sameVariable(op->left_)) {
        keep = op->right_;
        op->right_ = nullptr;
    } else if (sameVariable(op->right_) &&
               (op->op_ == TfsOperatorType::opPlus || op->op_ == TfsOperatorType::opMul) &&
               variable->typ_ != TfsVarType::fvtString &&
               variable->typ_ != TfsVarType::fvtVariant) {
        keep = op->left_;
        op->left_ = nullptr;
    } else {
        return u" ";
    }
    if (keep == nullptr) return u" ";
    delete node_;
    node_ = keep;
    node_->parent_ = nullptr;
    curNode_ = node_;
    typ_ = node_->typ_;
    typeName_ = node_->typeName_;
    return name;
}

}  // namespace kolvane
