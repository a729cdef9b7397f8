// Statement execution: the statement-list protocol, each statement class, the flag protocol
// and try/except/finally.
#include "engine/statements.h"

#include <cstdint>
#include <functional>

#include "engine/designator.h"
#include "engine/integer_fast_paths.h"
#include "engine/numeric_fast_paths.h"
#include "engine/variant_operations.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

TfsStatement::TfsStatement(TfsScript* program, std::u16string_view unitName,
                           std::u16string_view sourcePos)
    : program_(program), sourcePos_(sourcePos), unitName_(unitName) {}

void TfsStatement::RethrowWithPosition(const TfsStatement& statement) {
    try {
        throw;
    } catch (Error& error) {
        if (error.ScriptPosition().empty() && !statement.sourcePos_.empty()) {
            error.SetScriptPosition(statement.unitName_, statement.sourcePos_);
        }
        throw;
    } catch (const std::exception& raised) {
        Error error = PlatformErrorOf(raised);
        error.SetScriptPosition(statement.unitName_, statement.sourcePos_);
        throw error;
    }
}

void TfsStatement::ExecuteList() {
    ExecuteListInline(program_->flags_.Any());
}

void TfsStatement::Execute() {
    ExecuteList();
}

namespace {
// Runs [single], the one statement of a loop body or branch of [program]: the loop checks the
// flags right after it, so only the stop request is tested before.
[[gnu::always_inline]] inline void ExecuteSingle(TfsScript* program, TfsStatement* single) {
    if (program->Terminated()) return;
    try {
        single->Execute();
    } catch (...) {
        TfsStatement::RethrowWithPosition(*single);
    }
}
}  // namespace

// Inlined into the loops below: it runs once per pass.
[[gnu::always_inline]] inline void TfsStatement::ExecuteBody() {
    const auto first = items_.begin();
    const auto end = items_.end();
    // Fast path: an empty branch (an if without else) has nothing to run.
    if (first == end) return;
    if (first + 1 == end) {
        // Fast path: one statement without the list's loop.
        ExecuteSingle(program_, static_cast<TfsStatement*>(*first));
        return;
    }
    ExecuteList();
}

// --- Assignments ----------------------------------------------------------------------------

namespace {

// Fast path: the stored value of [target] when it is a variable or parameter holding an Integer
// or Int64 that a new integer may replace in place: no read hook, not read-only. [anyKind] tells
// whether the target keeps any kind as it is (a Variant variable, a parameter); an Integer
// variable takes only Integers without conversion. nullptr otherwise.
Variant* StoredInteger(TfsCustomVariable* target, bool& anyKind) {
    const TfsVariableKind kind = target->Kind();
    if (kind == TfsVariableKind::Variable) {
        if (target->onGetVarValue_) return nullptr;
        anyKind = target->typ_ == TfsVarType::fvtVariant;
        if (!anyKind && target->typ_ != TfsVarType::fvtInt) return nullptr;
    } else if (kind == TfsVariableKind::Param) {
        anyKind = true;
    } else {
        return nullptr;
    }
    const VarKind stored = target->value_.Kind();
    if (target->isReadOnly_ || (stored != VarKind::Integer && stored != VarKind::Int64)) {
        return nullptr;
    }
    return &target->value_;
}

// Whether [target]'s SetValue stores any value unchanged: a writable Variant variable or
// parameter.
bool StoresAsIs(const TfsCustomVariable* target) {
    const TfsVariableKind kind = target->Kind();
    return !target->isReadOnly_ &&
           (kind == TfsVariableKind::Param ||
            (kind == TfsVariableKind::Variable && target->typ_ == TfsVarType::fvtVariant));
}

// Fast path: [stored] (an Integer or Int64 that its variable keeps as it is) += [operand] in
// place when the operand is an Integer or Int64, with VarAdd's result kinds (an Integer while
// both are Integers and the sum fits, else Int64); false when the general path must decide
// (other kinds, overflow past 64 bits).
[[gnu::always_inline]] inline bool AddIntegerOperand(Variant& stored, const Variant& operand) {
    const VarKind operandKind = operand.Kind();
    if (operandKind != VarKind::Integer && operandKind != VarKind::Int64) return false;
    std::int64_t sum = 0;
    if (__builtin_add_overflow(stored.IntegerValue(), operand.IntegerValue(), &sum)) return false;
    if (stored.Kind() == VarKind::Integer && operandKind == VarKind::Integer &&
        sum >= INT32_MIN && sum <= INT32_MAX) {
        stored.SetIntegerInPlace(static_cast<std::int32_t>(sum));
    } else {
        stored = Variant::FromInt64(sum);
    }
    return true;
}

// Fast path: [target] += [delta] in place for integer values, with VarAdd's result kinds;
// false when the general path must decide (other kinds, 64-bit overflow, an Integer variable
// whose sum leaves its range).
bool AddIntegerInPlace(TfsCustomVariable* target, const Variant& delta) {
    bool anyKind = false;
    Variant* stored = StoredInteger(target, anyKind);
    if (stored == nullptr) return false;
    if (anyKind) return AddIntegerOperand(*stored, delta);
    // An Integer variable takes only an Integer sum that stays in its range.
    std::int32_t sum = 0;
    if (stored->Kind() != VarKind::Integer || delta.Kind() != VarKind::Integer ||
        !AddIntegers(stored->IntegerValue(), delta.IntegerValue(), sum)) {
        return false;
    }
    stored->SetIntegerInPlace(sum);
    return true;
}

// Whether [target] can be stepped in place at all: a writable Variant or Integer variable, or a
// parameter (what does not change while a script runs).
inline bool SteppableCounter(const TfsCustomVariable* target) {
    if (target->isReadOnly_) return false;
    const TfsVariableKind kind = target->Kind();
    if (kind == TfsVariableKind::Param) return true;
    return kind == TfsVariableKind::Variable &&
           (target->typ_ == TfsVarType::fvtVariant || target->typ_ == TfsVarType::fvtInt);
}

// The part of StepIntegerInPlace that depends on the current value, for a target known to be
// a SteppableCounter.
inline bool StepCounterInPlace(TfsCustomVariable* target, std::int32_t delta) {
    Variant& stored = target->value_;
    if (stored.Kind() != VarKind::Integer || target->onGetVarValue_) return false;
    std::int32_t moved = 0;
    if (!AddIntegers(stored.IntegerValue(), delta, moved)) return false;
    stored.SetIntegerInPlace(moved);
    return true;
}

// Fast path: [target] += [delta] in place when the target is a plain variable or parameter
// holding an Integer and the sum stays an Integer (the common loop counter); false when
// AddIntegerInPlace or the general path must decide.
inline bool StepIntegerInPlace(TfsCustomVariable* target, std::int32_t delta) {
    return SteppableCounter(target) && StepCounterInPlace(target, delta);
}

// Whether [target] is a plain variable whose stored value is still the very text block of
// [read], a value read from it earlier: a block shared with [read] cannot have changed in
// place, so the target's value is then the one read.
bool StillHoldsText(const TfsCustomVariable* target, const Variant& read) {
    const TfsVariableKind kind = target->Kind();
    if (kind != TfsVariableKind::Variable && kind != TfsVariableKind::StringVariable) return false;
    if (target->onGetVarValue_ || target->isReadOnly_ || !read.IsString()) return false;
    const void* data = read.DataAddress();
    return data != nullptr && target->value_.Kind() == read.Kind() &&
           target->value_.DataAddress() == data;
}

// Fast path: [target]'s value without the virtual GetValue when it is a variable or a parameter
// without a read hook (what GetValue gives for those).
inline Variant TargetValue(TfsCustomVariable* target) {
    const TfsVariableKind kind = target->Kind();
    if ((kind == TfsVariableKind::Variable || kind == TfsVariableKind::StringVariable ||
         kind == TfsVariableKind::Param) &&
        !target->onGetVarValue_) {
        return target->value_;
    }
    return target->GetValue();
}

}  // namespace

TfsAssignmentStmt::~TfsAssignmentStmt() {
    delete designator_;
    delete expression_;
}

void TfsAssignmentStmt::Optimize() {
    var_ =
        designator_->kind_ == TfsDesignatorKind::dkVariable ? designator_->refItem_ : designator_;
    expr_ = expression_;
    exprIsPlain_ = false;
    exprRoot_ = nullptr;
    numberOperand_ = false;
    storesAsIs_ = StoresAsIs(var_);
    if (auto* expression = dynamic_cast<TfsExpression*>(expression_)) {
        exprRoot_ = expression->Root();
        numberOperand_ = exprRoot_->fetch_ != TfsNodeFetch::Call ||
                         exprRoot_->storedArithmetic_ != TfsStoredArithmetic::None ||
                         exprRoot_->elementArray_ != nullptr;
        if (TfsCustomVariable* single = expression->SingleItem()) {
            expr_ = single;
            const TfsVariableKind kind = single->Kind();
            exprIsPlain_ =
                kind == TfsVariableKind::ExpressionNode || kind == TfsVariableKind::Variable ||
                kind == TfsVariableKind::StringVariable || kind == TfsVariableKind::Param;
        }
    }
}

void TfsAssignmentStmt::Execute() {
    if (Prologue()) return;
    Assign();
}

TfsReturnStmt::TfsReturnStmt(TfsAssignmentStmt& assignment, std::u16string_view exitPos)
    : TfsAssignmentStmt(assignment.program_, assignment.unitName_, assignment.sourcePos_),
      exitPos_(exitPos) {
    designator_ = assignment.designator_;
    expression_ = assignment.expression_;
    assignment.designator_ = nullptr;
    assignment.expression_ = nullptr;
    Optimize();
    if (storesAsIs_ && exprRoot_ != nullptr) {
        if (exprRoot_->Stored() != nullptr) {
            valuePath_ = ValuePath::Stored;
        } else if (exprRoot_->storedArithmetic_ == TfsStoredArithmetic::None) {
            valuePath_ = ValuePath::Computed;
        }
    }
}

void TfsReturnStmt::AssignGeneral() {
    Assign();
}

void TfsReturnStmt::Execute() {
    // Fast path: one statement instead of an assignment and an exit; the list between them would
    // only have checked the stop request, which is checked here the same way.
    if (Prologue()) return;
    // Fast paths: what Assign does for these values, without its scratch value.
    if (valuePath_ == ValuePath::Computed) {
        var_->value_ = exprRoot_->GetValue();
    } else if (valuePath_ == ValuePath::Stored) {
        var_->value_ = *exprRoot_->Stored();
    } else {
        AssignGeneral();
    }
    if (program_->Terminated()) return;
    program_->NotifyRunLine(unitName_, exitPos_);
    program_->flags_.Set(RunFlags::kExit);
}

void TfsAssignPlusStmt::Execute() {
    if (Prologue()) return;
    // Fast paths: a number target that keeps what it is given grows in place.
    if (numberOperand_ && storesAsIs_ && !var_->onGetVarValue_) {
        Variant& stored = var_->value_;
        switch (stored.Kind()) {
            case VarKind::Double: {
                // A Double grows by a number read or computed from stored operands.
                double b = 0;
                if (exprRoot_->DoubleOperandValue(b)) {
                    stored.SetDoubleInPlace(stored.FloatValue() + b);
                    return;
                }
                break;
            }
            case VarKind::Integer:
                if (exprRoot_->elementArray_ != nullptr) {
                    // An Integer grows by an Integer array element read where it is stored
                    // (s += a[j]).
                    const Variant* element = exprRoot_->StoredElement();
                    std::int32_t sum = 0;
                    if (element != nullptr && element->Kind() == VarKind::Integer &&
                        AddIntegers(stored.IntegerValue(), element->IntegerValue(), sum)) {
                        stored.SetIntegerInPlace(sum);
                        return;
                    }
                    break;
                }
                [[fallthrough]];
            case VarKind::Int64:
                // An integer sum grows by a constant or a variable (s += i).
                if (const Variant* operand = exprRoot_->Stored();
                    operand != nullptr && AddIntegerOperand(stored, *operand)) {
                    return;
                }
                break;
            default:
                break;
        }
    }
    AddGeneral();
}

void TfsAssignPlusStmt::AddGeneral() {
    Variant scratch;
    if (exprIsPlain_) {
        // Fast path: reading a constant or a variable cannot change the target, so the target
        // may grow in place (string appends stay linear).
        const Variant& b = RightValue(scratch);
        if (b.Kind() == VarKind::Integer &&
            StepIntegerInPlace(var_, static_cast<std::int32_t>(b.IntegerValue()))) {
            return;
        }
        if (AddIntegerInPlace(var_, b)) return;
        Variant sum;
        if (storesAsIs_ && !var_->onGetVarValue_ &&
            NumericResult(NumericOperation::Add, var_->value_, b, sum)) {
            // Fast path: Int64 and Double sums replace the stored value.
            var_->value_ = sum;
            return;
        }
        if (&b == &var_->value_) {
            // s += s: the value added must not change while the target grows.
            const Variant copy = b;
            var_->AddValue(copy);
            return;
        }
        var_->AddValue(b);
        return;
    }
    if (Variant* target = NumberTarget()) {
        // Fast path: a number read first, the right side computed, the sum stored as it is.
        const Variant a = *target;
        const Variant& b = RightValue(scratch);
        Variant sum;
        if (NumericResult(NumericOperation::Add, a, b, sum)) {
            *target = sum;
            return;
        }
        var_->SetValue(VarAdd(a, b));
        return;
    }
    Variant a = TargetValue(var_);
    const Variant b = ExpressionValue(expr_);
    if (StillHoldsText(var_, a)) {
        // Fast path: the right side left the target's text as it was read, so the copy read
        // first is dropped and the text, owned by the target alone again, grows in place.
        a = Variant();
        var_->AddValue(b);
        return;
    }
    Variant sum;
    if (storesAsIs_ && NumericResult(NumericOperation::Add, a, b, sum)) {
        var_->value_ = sum;
        return;
    }
    var_->SetValue(VarAdd(a, b));
}

namespace {

// The operators of the compound assignments other than "+=": Double computes a Double target
// with a number taken as a double (false for a zero divisor), Numeric the Integer, Int64 and
// Double operands (numeric_fast_paths.h), General every case.
struct SubtractAssignment {
    static bool Double(double a, double b, double& result) {
        result = a - b;
        return true;
    }
    static bool Numeric(const Variant& a, const Variant& b, Variant& result) {
        return NumericResult(NumericOperation::Subtract, a, b, result);
    }
    static Variant General(const Variant& a, const Variant& b) { return VarSubtract(a, b); }
};
struct MultiplyAssignment {
    static bool Double(double a, double b, double& result) {
        result = a * b;
        return true;
    }
    static bool Numeric(const Variant& a, const Variant& b, Variant& result) {
        return NumericResult(NumericOperation::Multiply, a, b, result);
    }
    static Variant General(const Variant& a, const Variant& b) { return VarMultiply(a, b); }
};
struct DivideAssignment {
    static bool Double(double a, double b, double& result) {
        if (b == 0) return false;
        result = a / b;
        return true;
    }
    static bool Numeric(const Variant& a, const Variant& b, Variant& result) {
        return NumericQuotient(a, b, result);
    }
    static Variant General(const Variant& a, const Variant& b) { return VarDivide(a, b); }
};

}  // namespace

template <class Operation>
void TfsAssignmentStmt::AssignCompound() {
    if (Variant* target = DoubleTarget()) {
        double b = 0;
        double result = 0;
        if (exprRoot_ != nullptr && exprRoot_->DoubleOperandValue(b) &&
            Operation::Double(target->FloatValue(), b, result)) {
            // Fast path: a Double changes in place by a number read or computed from stored
            // operands.
            target->SetDoubleInPlace(result);
            return;
        }
    }
    AssignCompoundGeneral<Operation>();
}

template <class Operation>
void TfsAssignmentStmt::AssignCompoundGeneral() {
    // The target is read before the expression is evaluated.
    const Variant a = TargetValue(var_);
    Variant scratch;
    const Variant& b = RightValue(scratch);
    Variant result;
    if (storesAsIs_ && Operation::Numeric(a, b, result)) {
        // Fast path: Integer, Int64 and Double results replace the stored value.
        var_->value_ = result;
        return;
    }
    var_->SetValue(Operation::General(a, b));
}

void TfsAssignMinusStmt::Execute() {
    if (Prologue()) return;
    AssignCompound<SubtractAssignment>();
}

void TfsAssignMulStmt::Execute() {
    if (Prologue()) return;
    AssignCompound<MultiplyAssignment>();
}

void TfsAssignDivStmt::Execute() {
    if (Prologue()) return;
    AssignCompound<DivideAssignment>();
}

// --- Calls ----------------------------------------------------------------------------------

TfsCallStmt::~TfsCallStmt() {
    delete designator_;
}

void TfsCallStmt::Execute() {
    if (Prologue()) return;
    Run();
}

int TfsCallStmt::CounterStep() const {
    if (designator_->kind_ != TfsDesignatorKind::dkVariable || modificator_.size() != 1) return 0;
    if (modificator_[0] == u'+') return 1;
    return modificator_[0] == u'-' ? -1 : 0;
}

void TfsCallStmt::Run() {
    if (modificator_.empty()) {
        designator_->needResult_ = false;
        designator_->GetValue();
        return;
    }
    const bool increment = modificator_.size() == 1 && modificator_[0] == u'+';
    // Fast path: a plain variable's integer counter moves in place.
    if (designator_->kind_ == TfsDesignatorKind::dkVariable) {
        TfsCustomVariable* target = designator_->refItem_;
        if (StepIntegerInPlace(target, increment ? 1 : -1) ||
            AddIntegerInPlace(target, Variant::FromInteger(increment ? 1 : -1))) {
            return;
        }
    }
    Variant v = designator_->GetValue();
    if (v.Kind() == VarKind::Integer) {
        // Fast path: an Integer counter that stays in the Integer range.
        std::int32_t moved = 0;
        if (AddIntegers(v.IntegerValue(), increment ? 1 : -1, moved)) {
            designator_->SetValue(Variant::FromInteger(moved));
            return;
        }
    }
    v = increment ? VarAdd(v, Variant::FromInteger(1)) : VarSubtract(v, Variant::FromInteger(1));
    designator_->SetValue(v);
}

// --- Conditionals ---------------------------------------------------------------------------

TfsStoredComparison TfsStoredComparison::Of(TfsCustomVariable* condition) {
    TfsStoredComparison comparison;
    TfsExpressionNode* tree = condition != nullptr ? ExpressionTree(condition) : nullptr;
    auto* root = dynamic_cast<TfsOperatorNode*>(tree);
    if (root == nullptr || root->left_ == nullptr || root->right_ == nullptr) return comparison;
    switch (root->op_) {
        case TfsOperatorType::opLess:
        case TfsOperatorType::opLessEq:
        case TfsOperatorType::opGreat:
        case TfsOperatorType::opGreatEq:
        case TfsOperatorType::opNonEq:
        case TfsOperatorType::opEq:
            break;
        default:
            return comparison;
    }
    comparison.left = root->left_->Stored();
    comparison.right = root->right_->Stored();
    if (comparison.right == nullptr) {
        comparison.left = nullptr;
        return comparison;
    }
    if (comparison.left == nullptr) {
        // A stored value modulo an Integer constant other than 0 and -1 (i % 3 == 0).
        auto* modulus = dynamic_cast<TfsOperatorNode*>(root->left_);
        if (modulus == nullptr || modulus->op_ != TfsOperatorType::opMod ||
            modulus->left_ == nullptr || modulus->left_->Stored() == nullptr ||
            !modulus->rightIsInteger_ || modulus->rightInteger_ == 0 ||
            modulus->rightInteger_ == -1) {
            comparison.right = nullptr;
            return comparison;
        }
        comparison.dividend = modulus->left_->Stored();
        comparison.divisor = modulus->rightInteger_;
    }
    comparison.op = root->op_;
    // The outcomes each comparison operator accepts, by operator (opNone to opEq).
    constexpr std::uint8_t kLess = 1;
    constexpr std::uint8_t kEqual = 2;
    constexpr std::uint8_t kGreater = 4;
    constexpr std::uint8_t kOutcomes[] = {
        0, kGreater, kLess, kLess | kEqual, kGreater | kEqual, kLess | kGreater, kEqual};
    static_assert(static_cast<int>(TfsOperatorType::opEq) == 6);
    comparison.outcomes = kOutcomes[static_cast<int>(root->op_)];
    return comparison;
}

namespace {

// Calls [run] with a callable that answers whether [condition] holds (no condition: it does).
// When [stored] gives the condition's shape, the callable compares two stored Integers with
// the operator fixed here, as the comparison node would, and hands other kinds to the node: a
// loop then tests its condition without choosing the operator on each pass.
template <class Run>
[[gnu::always_inline]] inline void WithCondition(TfsCustomVariable* condition,
                                                 const TfsStoredComparison& stored, Run run) {
    auto fixed = [&](auto compare) {
        run([&stored, condition, compare] {
            const Variant& left = *stored.left;
            const Variant& right = *stored.right;
            if (left.Kind() == VarKind::Integer && right.Kind() == VarKind::Integer) {
                return compare(left.IntegerValue(), right.IntegerValue());
            }
            return ExpressionIsTrue(condition);
        });
    };
    switch (stored.left != nullptr ? stored.op : TfsOperatorType::opNone) {
        case TfsOperatorType::opLess:
            return fixed(std::less<std::int64_t>());
        case TfsOperatorType::opLessEq:
            return fixed(std::less_equal<std::int64_t>());
        case TfsOperatorType::opGreat:
            return fixed(std::greater<std::int64_t>());
        case TfsOperatorType::opGreatEq:
            return fixed(std::greater_equal<std::int64_t>());
        case TfsOperatorType::opNonEq:
            return fixed(std::not_equal_to<std::int64_t>());
        case TfsOperatorType::opEq:
            return fixed(std::equal_to<std::int64_t>());
        default:
            return run([&stored, condition] { return stored.Holds(condition); });
    }
}

}  // namespace

TfsIfStmt::TfsIfStmt(TfsScript* program, std::u16string_view unitName,
                     std::u16string_view sourcePos)
    : TfsStatement(program, unitName, sourcePos),
      elseStmt_(std::make_unique<TfsStatement>(program, unitName, sourcePos)) {}

TfsIfStmt::~TfsIfStmt() {
    delete condition_;
}

void TfsIfStmt::Execute() {
    if (Prologue()) return;
    // A branch starts with no flag set but a stop request, as a loop body does.
    TfsStatement* const branch = conditionShape_.Holds(condition_) ? this : elseStmt_.get();
    branch->ExecuteBody();
}

TfsCaseSelector::~TfsCaseSelector() {
    delete setExpression_;
}

TfsCaseStmt::TfsCaseStmt(TfsScript* program, std::u16string_view unitName,
                         std::u16string_view sourcePos)
    : TfsStatement(program, unitName, sourcePos),
      elseStmt_(std::make_unique<TfsStatement>(program, unitName, sourcePos)) {}

TfsCaseStmt::~TfsCaseStmt() {
    delete condition_;
}

void TfsCaseStmt::Execute() {
    const Variant value = condition_->GetValue();
    if (Prologue()) return;
    for (TfsItemList* item : items_) {
        auto* selector = static_cast<TfsCaseSelector*>(item);
        if (selector->Check(value)) {
            selector->ExecuteList();
            return;
        }
    }
    elseStmt_->ExecuteList();
}

// --- Loops ----------------------------------------------------------------------------------

TfsRepeatStmt::~TfsRepeatStmt() {
    delete condition_;
}

void TfsRepeatStmt::Execute() {
    if (Prologue()) return;
    for (;;) {
        ExecuteList();
        if (LoopMustStop()) break;
        const bool c = ExpressionIsTrue(condition_);
        if (inverseCondition_ ? !c : c) break;
    }
    EndLoop();
}

TfsWhileStmt::~TfsWhileStmt() {
    delete condition_;
}

void TfsWhileStmt::Execute() {
    if (Prologue()) return;
    WithCondition(condition_, conditionShape_, [this](auto holds) {
        while (holds()) {
            ExecuteBody();
            if (LoopMustStop()) break;
        }
    });
    EndLoop();
}

TfsForStmt::~TfsForStmt() {
    delete beginValue_;
    delete endValue_;
}

void TfsForStmt::Execute() {
    const std::int32_t a = beginValue_->GetValue().ToInteger();
    const std::int32_t b = endValue_->GetValue().ToInteger();
    if (Prologue()) return;
    // The count is fixed before the first iteration; 64-bit so that bounds at the ends of the
    // Integer range cannot overflow.
    const std::int64_t first = a;
    const std::int64_t last = b;
    if (!down_) {
        for (std::int64_t v = first; v <= last; ++v) {
            variable_->value_ = Variant::FromInteger(static_cast<std::int32_t>(v));
            ExecuteList();
            if (LoopMustStop()) break;
        }
    } else {
        for (std::int64_t v = first; v >= last; --v) {
            variable_->value_ = Variant::FromInteger(static_cast<std::int32_t>(v));
            ExecuteList();
            if (LoopMustStop()) break;
        }
    }
    EndLoop();
}

TfsVbForStmt::~TfsVbForStmt() {
    delete beginValue_;
    delete endValue_;
    delete step_;
}

void TfsVbForStmt::Execute() {
    Variant v = beginValue_->GetValue();
    const Variant e = endValue_->GetValue();
    const Variant s = step_ != nullptr ? step_->GetValue() : Variant::FromInteger(1);
    if (Prologue()) return;
    const bool downwards = VarLess(s, Variant::FromInteger(0));
    while (downwards ? VarGreaterOrEqual(v, e) : VarLessOrEqual(v, e)) {
        variable_->value_ = v;
        ExecuteList();
        if (LoopMustStop()) break;
        v = VarAdd(v, s);
    }
    EndLoop();
}

TfsCppForStmt::TfsCppForStmt(TfsScript* program, std::u16string_view unitName,
                             std::u16string_view sourcePos)
    : TfsStatement(program, unitName, sourcePos),
      firstStmt_(std::make_unique<TfsStatement>(program, unitName, sourcePos)),
      secondStmt_(std::make_unique<TfsStatement>(program, unitName, sourcePos)) {}

TfsCppForStmt::~TfsCppForStmt() {
    delete expression_;
}

void TfsCppForStmt::Execute() {
    if (Prologue()) return;
    firstStmt_->ExecuteList();
    if (program_->Terminated()) return;
    // Fast path: a second part that is a lone "v++" or "v--" on a plain variable steps the
    // counter here, without the list and statement around it; it notifies its line and honours
    // a stop request exactly as the statement does.
    TfsCallStmt* counter = nullptr;
    int step = 0;
    if (secondStmt_->Count() == 1) {
        counter = dynamic_cast<TfsCallStmt*>(secondStmt_->Child(0));
        step = counter != nullptr ? counter->CounterStep() : 0;
    }
    if (step == 0) {
        while (conditionShape_.Holds(expression_)) {
            ExecuteList();
            if (LoopMustStop()) break;
            secondStmt_->ExecuteList();
        }
    } else {
        WithCondition(expression_, conditionShape_,
                      [&](auto holds) { RunCountedLoop(counter, step, holds); });
    }
    EndLoop();
}

template <class Holds>
void TfsCppForStmt::RunCountedLoop(TfsCallStmt* counter, int step, Holds holds) {
    TfsCustomVariable* const variable = counter->designator_->refItem_;
    const bool steppable = SteppableCounter(variable);
    TfsScript* const program = program_;
    // The body's statements are fixed while the loop runs.
    TfsStatement* const single = Count() == 1 ? Child(0) : nullptr;
    while (holds()) {
        if (single != nullptr) {
            // Fast path: ExecuteBody's one-statement case, without its count.
            ExecuteSingle(program, single);
        } else {
            ExecuteBody();
        }
        // LoopMustStop has just checked the stop request too.
        if (LoopMustStop()) break;
        program->NotifyRunLine(counter->unitName_, counter->sourcePos_);
        if (program->Terminated()) continue;
        if (!steppable || !StepCounterInPlace(variable, step)) counter->Run();
    }
}

// --- Try ------------------------------------------------------------------------------------

TfsTryStmt::TfsTryStmt(TfsScript* program, std::u16string_view unitName,
                       std::u16string_view sourcePos)
    : TfsStatement(program, unitName, sourcePos),
      exceptStmt_(std::make_unique<TfsStatement>(program, unitName, sourcePos)) {}

void TfsTryStmt::SetExceptionVariable(std::u16string_view name, const Variant& value) {
    TfsCustomVariable* variable = program_->Find(name);
    if (variable == nullptr) {
        variable = new TfsVariable(name, TfsVarType::fvtVariant, u"Variant");
        program_->Add(name, variable);
    }
    variable->SetValue(value);
}

void TfsTryStmt::Execute() {
    if (Prologue()) return;
    if (isExcept_) {
        std::string className;
        std::string message;
        try {
            ExecuteList();
            return;
        } catch (const std::exception& raised) {
            // Failures of the C++ library are caught as the platform's errors.
            const Error error = PlatformErrorOf(raised);
            className = error.ClassName();
            message = error.Message();
        }
        SetExceptionVariable(u"ExceptionClassName", Variant::FromUtf8(className));
        SetExceptionVariable(u"ExceptionMessage", Variant::FromUtf8(message));
        exceptStmt_->ExecuteList();
        return;
    }
    // finally: runs also when an error escapes the body, which then propagates (an error of
    // the finally part itself takes its place). An exit, break or continue that left the body
    // waits while the finally part runs in full, then goes on.
    auto runFinally = [this] {
        constexpr std::uint32_t kLeaving = RunFlags::kExit | RunFlags::kBreak | RunFlags::kContinue;
        const std::uint32_t leaving = program_->flags_.Which(kLeaving);
        program_->flags_.Clear(kLeaving);
        exceptStmt_->ExecuteList();
        if (leaving != 0) program_->flags_.Set(leaving);
    };
    try {
        ExecuteList();
    } catch (...) {
        runFinally();
        throw;
    }
    runFinally();
}

void TfsExitStmt::Execute() {
    program_->NotifyRunLine(unitName_, sourcePos_);
    program_->flags_.Set(RunFlags::kExit);
}

// --- With -----------------------------------------------------------------------------------

TfsWithStmt::~TfsWithStmt() {
    delete designator_;
}

void TfsWithStmt::Execute() {
    ExecuteList();
    variable_->SetValue(designator_->GetValue());
}

}  // namespace kolvane
