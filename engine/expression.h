// TfsExpression: an expression compiled into a small tree of nodes, and the set constructor.
//
// The builder feeds operands and operators in source order; AddOperator places each operator by
// priority (lower binds tighter, equal priorities associate to the left, brackets group), so the
// tree is ready when the last part has arrived. Finalize drops the root placeholder and infers
// types bottom-up, reporting the first operator whose operands do not fit. Evaluation is one
// virtual GetValue per node returning a Variant by value; scalar values never allocate.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/integer_fast_paths.h"
#include "engine/numeric_fast_paths.h"
#include "engine/variables.h"
#include "engine/variant_array.h"

namespace kolvane {

class TfsDesignator;

enum class TfsOperatorType : std::uint8_t {
    opNone,
    opGreat,
    opLess,
    opLessEq,
    opGreatEq,
    opNonEq,
    opEq,
    opPlus,
    opMinus,
    opOr,
    opXor,
    opMul,
    opDivFloat,
    opDivInt,
    opMod,
    opAnd,
    opShl,
    opShr,
    opLeftBracket,
    opRightBracket,
    opNot,
    opUnMinus,
    opIn,
    opIs,
};

// A set constructor: entries are expressions, a nullptr entry marks a range (a, none, b).
class TfsSetExpression : public TfsCustomVariable {
  public:
    TfsSetExpression();
    ~TfsSetExpression() override;
    // Appends an entry (nullptr for the range marker) and takes ownership.
    void AddEntry(TfsCustomVariable* entry) { entries_.emplace_back(entry); }
    // Whether [value] matches an entry or lies in a range (ends included).
    bool Check(const Variant& value);
    // The entry values as an array, Null for each range marker.
    Variant GetValue() override;

  private:
    std::vector<std::unique_ptr<TfsCustomVariable>> entries_;
};

// How a reader may fetch a node's value: through the virtual GetValue, or straight from where
// it is stored (a constant's own value, a plain variable's value).
enum class TfsNodeFetch : std::uint8_t { Call, Constant, Variable };

// The arithmetic an operator node computes over two stored operands (constants or plain
// variables, such as 1.0 / i or j - 1), which readers may compute without the node's virtual
// GetValue; None for every other node.
enum class TfsStoredArithmetic : std::uint8_t { None, Add, Subtract, Multiply, Divide, Modulus };

// Base of all expression nodes: two owned children and the parent.
class TfsExpressionNode : public TfsCustomVariable {
  public:
    TfsExpressionNode();
    ~TfsExpressionNode() override;
    virtual int Priority() const = 0;
    // The value as a Boolean (conditions); comparison nodes answer without making a Variant.
    virtual bool IsTrue();
    // Fast path: the node's value where it is stored when it is a constant or a plain variable
    // without a read hook, else GetValue's result kept in [scratch]. The reference is valid
    // until the variable is next written.
    const Variant& Value(Variant& scratch) {
        if (stored_ != nullptr) return *stored_;
        if (storedArithmetic_ != TfsStoredArithmetic::None) return ArithmeticValue(scratch);
        scratch = GetValue();
        return scratch;
    }
    // Value and GetValue for a node with stored arithmetic: computed from the stored operands
    // when it can, else through GetValue. Out of line, so that the callers stay small where
    // they are inlined.
    const Variant& ArithmeticValue(Variant& scratch);
    Variant ArithmeticResult();
    // ArithmeticResult past its Integer shortcut: Int64 and Double operands, else GetValue.
    [[gnu::noinline]] Variant ArithmeticResultGeneral();
    // Fast path: where the value of an element node (TfsArrayElementNode) lives when its index
    // is read or computed from stored Integers and the variable holds a one-dimensional array,
    // the bounds checked; nullptr when it must be computed, nothing read having changed
    // anything. The reference is valid until the array is next written.
    const Variant* StoredElement() const {
        if (elementArray_ == nullptr) return nullptr;
        std::int32_t position = 0;
        if (!elementIndex_->StoredIntegerValue(position)) return nullptr;
        return elementArray_->value_.FlatArrayElement(position);
    }
    // Fast path: the node's value when it is an Integer read where it is stored, or computed
    // as an Integer from two stored Integers (j - 1, i % 16); false otherwise, nothing read
    // having changed anything.
    [[gnu::always_inline]] bool StoredIntegerValue(std::int32_t& value) const {
        if (const Variant* stored = Stored()) {
            if (stored->Kind() != VarKind::Integer) return false;
            value = static_cast<std::int32_t>(stored->IntegerValue());
            return true;
        }
        return ArithmeticIntegerValue(value);
    }
    // StoredIntegerValue's second half, for a node known not to be stored itself: the Integer
    // its stored arithmetic gives; false when it has none or the result is not an Integer.
    [[gnu::always_inline]] bool ArithmeticIntegerValue(std::int32_t& value) const {
        if (storedArithmetic_ == TfsStoredArithmetic::None) return false;
        const Variant* left = left_->Stored();
        const Variant* right = right_->Stored();
        if (left == nullptr || right == nullptr || left->Kind() != VarKind::Integer ||
            right->Kind() != VarKind::Integer) {
            return false;
        }
        return IntegerArithmetic(left->IntegerValue(), right->IntegerValue(), value);
    }
    // Fast path: the node's stored arithmetic over two Integers when the result is an Integer
    // again (with the operators' own shortcuts); false for "/" and when the operator must
    // decide (overflow, a divisor of 0 or -1).
    [[gnu::always_inline]] bool IntegerArithmetic(std::int64_t a, std::int64_t b,
                                                  std::int32_t& value) const {
        switch (storedArithmetic_) {
            case TfsStoredArithmetic::Add:
                return AddIntegers(a, b, value);
            case TfsStoredArithmetic::Subtract:
                return SubtractIntegers(a, b, value);
            case TfsStoredArithmetic::Multiply:
                return MultiplyIntegers(a, b, value);
            case TfsStoredArithmetic::Modulus:
                return ModulusIntegers(a, b, value);
            default:
                return false;
        }
    }
    // Fast path: the node's value as the right operand of a Double (h + 0.5, p * 2,
    // h + 1.0 / i): a stored Integer, Int64 or Double taken as a double, or stored arithmetic
    // whose result is a Double (a quotient by a divisor other than 0, or + - * with a Double
    // operand). False when the value must be computed another way.
    [[gnu::always_inline]] bool DoubleOperandValue(double& value) const {
        if (const Variant* stored = Stored()) {
            if (!IsFastNumberKind(stored->Kind())) return false;
            value = FastNumberAsDouble(*stored);
            return true;
        }
        if (storedArithmetic_ == TfsStoredArithmetic::None) return false;
        const Variant* left = left_->Stored();
        const Variant* right = right_->Stored();
        if (left == nullptr || right == nullptr) return false;
        const VarKind leftKind = left->Kind();
        const VarKind rightKind = right->Kind();
        if (!IsFastNumberKind(leftKind) || !IsFastNumberKind(rightKind)) return false;
        const double a = FastNumberAsDouble(*left);
        const double b = FastNumberAsDouble(*right);
        if (storedArithmetic_ == TfsStoredArithmetic::Divide) {
            if (b == 0) return false;
            value = a / b;
            return true;
        }
        // Two integers give an integer, which the general path computes exactly.
        if (leftKind != VarKind::Double && rightKind != VarKind::Double) return false;
        switch (storedArithmetic_) {
            case TfsStoredArithmetic::Add:
                value = a + b;
                return true;
            case TfsStoredArithmetic::Subtract:
                value = a - b;
                return true;
            case TfsStoredArithmetic::Multiply:
                value = a * b;
                return true;
            default:
                return false;
        }
    }
    // Fast path: the value of a node with stored arithmetic (see storedArithmetic_) into
    // [result] when both operands are numbers of the kinds numeric_fast_paths.h computes, with
    // the operator's result kinds; false when the operator's GetValue must decide (other kinds,
    // a read hook, overflow past 64 bits, a zero divisor, "mod"). Its caller has already tried
    // the Integer shortcut (ArithmeticIntegerValue).
    [[gnu::always_inline]] bool StoredArithmeticInto(Variant& result) const {
        const Variant* left = left_->Stored();
        const Variant* right = right_->Stored();
        if (left == nullptr || right == nullptr) return false;
        switch (storedArithmetic_) {
            case TfsStoredArithmetic::Add:
                return NumericResult(NumericOperation::Add, *left, *right, result);
            case TfsStoredArithmetic::Subtract:
                return NumericResult(NumericOperation::Subtract, *left, *right, result);
            case TfsStoredArithmetic::Multiply:
                return NumericResult(NumericOperation::Multiply, *left, *right, result);
            case TfsStoredArithmetic::Divide:
                return NumericQuotient(*left, *right, result);
            default:
                return false;
        }
    }
    // Fast path: where the value is stored for a constant or a plain variable without a read
    // hook; nullptr when it must be computed.
    const Variant* Stored() const { return stored_; }
    // Whether reading the node can run script code or change a variable (calls, properties).
    bool MayHaveEffects() const { return fetch_ == TfsNodeFetch::Call; }
    // Attaches [node] as the left child when that is free, else as the right child.
    void AddNode(TfsExpressionNode* node);
    // Detaches [node] from this node's children (without freeing it).
    void RemoveNode(TfsExpressionNode* node);

    TfsExpressionNode* left_ = nullptr;   // owned
    TfsExpressionNode* right_ = nullptr;  // owned
    TfsExpressionNode* parent_ = nullptr;
    TfsNodeFetch fetch_ = TfsNodeFetch::Call;
    TfsCustomVariable* plainVariable_ = nullptr;  // refers only; set with TfsNodeFetch::Variable
    // What Stored answers, decided when the node is made: the constant's own value, or the
    // plain variable's value when the variable has no read hook (a variable's hook is given
    // when the variable is made and stays), else nullptr.
    const Variant* stored_ = nullptr;
    // Fast path: the right operand is an Integer constant (n - 1, i < 10), known once the tree
    // is complete; its value is kept here so that operators read it without touching the node.
    bool rightIsInteger_ = false;
    std::int32_t rightInteger_ = 0;
    // Fast path: the left operand is + - * or mod over two constants or plain variables
    // (i % 3 == 0, a + b + c), which this node may compute itself without the left node's
    // Variant; known once the tree is complete.
    bool leftIsStoredArithmetic_ = false;
    // Fast path: the node is + - * / or mod over two constants or plain variables; known once
    // the tree is complete.
    TfsStoredArithmetic storedArithmetic_ = TfsStoredArithmetic::None;
    // Fast path: each operand is a constant, a plain variable or an array element node (a[j] +
    // a[j - 1]); known once the tree is complete.
    bool elementOperands_ = false;
    // Fast path: both operands are computed (calls, properties), neither an array element node
    // (fib(n - 1) + fib(n - 2)); known once the tree is complete.
    bool computedOperands_ = false;
    // For an element node after its first evaluation: the array variable and the root of its
    // single index (refer only); nullptr otherwise.
    TfsCustomVariable* elementArray_ = nullptr;
    TfsExpressionNode* elementIndex_ = nullptr;
};

// A constant.
class TfsOperandNode : public TfsExpressionNode {
  public:
    explicit TfsOperandNode(const Variant& value);
    int Priority() const override { return 0; }
    Variant GetValue() override { return value_; }
};

// A designator operand; FVar is the variable of a plain variable designator, else the
// designator.
class TfsDesignatorNode : public TfsOperandNode {
  public:
    explicit TfsDesignatorNode(TfsDesignator* designator);
    ~TfsDesignatorNode() override;
    Variant GetValue() override;
    TfsDesignator* designator_;  // owned
    TfsCustomVariable* var_;     // refers only
};

// A designator operand that is a call of a script function (f(n - 1)): makes the call itself,
// without the virtual hop through the designator (defined with the call path in
// designator.cpp, which it inlines).
class TfsCallNode : public TfsDesignatorNode {
  public:
    using TfsDesignatorNode::TfsDesignatorNode;
    Variant GetValue() override;
};

// A designator operand that is a call of a host function or a member of a variable (Length(s),
// list.Count), bound when the program was built: makes the call itself, without the virtual
// hops through the designator (defined with the host-call path in designator.cpp, which it
// inlines).
class TfsHostCallNode : public TfsDesignatorNode {
  public:
    using TfsDesignatorNode::TfsDesignatorNode;
    Variant GetValue() override;
};

// A designator operand that is an element of an array variable (a[j]): reads it itself,
// without the virtual hop through the designator (defined with the array path in
// designator.cpp, which it inlines); its first evaluation sets elementArray_ and elementIndex_
// for a single index that is an expression tree.
class TfsArrayElementNode : public TfsDesignatorNode {
  public:
    using TfsDesignatorNode::TfsDesignatorNode;
    Variant GetValue() override;
};

// A set constructor operand.
class TfsSetNode : public TfsOperandNode {
  public:
    explicit TfsSetNode(TfsSetExpression* set);
    ~TfsSetNode() override;
    Variant GetValue() override;
    TfsSetExpression* setExpression_;  // owned
};

// An operator; each operator has its own subclass (expression.cpp).
class TfsOperatorNode : public TfsExpressionNode {
  public:
    explicit TfsOperatorNode(TfsOperatorType op) : op_(op) {}
    int Priority() const override;
    TfsOperatorType op_;
    bool optimizeBool_ = false;
};

class TfsExpression : public TfsCustomExpression {
  public:
    explicit TfsExpression(TfsScript* script);
    ~TfsExpression() override;

    // Append a constant, a designator (owned), a set constructor (owned).
    void AddConst(const Variant& value);
    void AddDesignator(TfsDesignator* designator);
    void AddSet(TfsSetExpression* set);
    // Inserts the operator named [op] ("+", "and", "unminus", "(", ...).
    void AddOperator(std::u16string_view op);
    // Completes the tree and infers types; "" or the position of the first operator whose
    // operands do not fit.
    std::u16string Finalize();
    // After Finalize: "" or the position of the first operator that lacks an operand (a syntax
    // tree the grammar let through, such as "1 >>> 1").
    const std::u16string& MissingOperandPos() const { return missingOperandPos_; }
    Variant GetValue() override { return node_->GetValue(); }
    // Fast path: the value without the virtual hop through the expression object, and without
    // any call for a constant or a plain variable.
    Variant Evaluate() {
        if (const Variant* stored = node_->Stored()) return *stored;
        if (node_->storedArithmetic_ != TfsStoredArithmetic::None) return node_->ArithmeticResult();
        return node_->GetValue();
    }
    // The value as a Boolean (conditions).
    bool IsTrue() { return node_->IsTrue(); }
    // The root node of the tree.
    TfsExpressionNode* Root() const { return node_; }
    // Writes [value] to the root's designator unless the expression is read-only.
    void SetValue(const Variant& value) override;
    // The compound-assignment shortcut for assigning this expression to [designator]: " " for
    // none, otherwise the operator, the expression being cut down to the other operand.
    std::u16string Optimize(TfsDesignator* designator);
    // The single operand's variable, designator or constant node; nullptr for a tree.
    TfsCustomVariable* SingleItem() const;

    std::u16string source_;

  private:
    // Appends an operand or prefix node.
    void AddOperand(TfsExpressionNode* node);
    // Infers the types of the tree under [root], children first; records the first misfit's
    // position. Answers the root's type.
    TfsTypeRec InferType(TfsExpressionNode* root);
    // Infers [op]'s type from its operands' (already inferred) types.
    void InferOperatorType(TfsOperatorNode* op);

    TfsExpressionNode* curNode_;
    TfsExpressionNode* node_;  // owned root
    TfsScript* script_;
    std::u16string errorPos_;
    std::u16string missingOperandPos_;
};

// Whether [expression] is an expression tree (a TfsExpression whose nodes may be read without
// its virtual GetValue).
inline bool IsExpressionTree(const TfsCustomVariable* expression) {
    return expression->Kind() == TfsVariableKind::Expression &&
           static_cast<const TfsCustomExpression*>(expression)->isNodeTree_;
}

// The root of [expression]'s tree when it is an expression tree; nullptr otherwise.
inline TfsExpressionNode* ExpressionTree(TfsCustomVariable* expression) {
    return IsExpressionTree(expression) ? static_cast<TfsExpression*>(expression)->Root() : nullptr;
}

// The value of [expression]: through Evaluate for an expression tree, else GetValue.
inline Variant ExpressionValue(TfsCustomVariable* expression) {
    if (IsExpressionTree(expression)) return static_cast<TfsExpression*>(expression)->Evaluate();
    return expression->GetValue();
}

// The value of [expression] as a Boolean.
inline bool ExpressionIsTrue(TfsCustomVariable* expression) {
    if (IsExpressionTree(expression)) return static_cast<TfsExpression*>(expression)->IsTrue();
    return expression->GetValue().ToBoolean();
}

}  // namespace kolvane
