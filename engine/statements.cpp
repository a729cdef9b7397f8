// Statement execution: the statement-list protocol, each statement class, the flag protocol
// and try/except/finally.
#include "engine/statements.h"

#include "engine/designator.h"
#include "engine/variant_operations.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

TfsStatement::TfsStatement(TfsScript* program, std::u16string_view unitName,
                           std::u16string_view sourcePos)
    : program_(program), sourcePos_(sourcePos), unitName_(unitName) {}

void TfsStatement::ExecuteList() {
    TfsScript* const program = program_;
    for (TfsItemList* item : items_) {
        if (program->Terminated()) return;
        static_cast<TfsStatement*>(item)->Execute();
        if (program->breakCalled_ || program->continueCalled_ || program->ExitCalled()) return;
    }
}

void TfsStatement::Execute() {
    ExecuteList();
}

// --- Assignments ----------------------------------------------------------------------------

TfsAssignmentStmt::~TfsAssignmentStmt() {
    delete designator_;
    delete expression_;
}

void TfsAssignmentStmt::Optimize() {
    var_ =
        designator_->kind_ == TfsDesignatorKind::dkVariable ? designator_->refItem_ : designator_;
    expr_ = expression_;
    exprIsPlain_ = false;
    if (auto* expression = dynamic_cast<TfsExpression*>(expression_)) {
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
    var_->SetValue(expr_->GetValue());
}

void TfsAssignPlusStmt::Execute() {
    if (Prologue()) return;
    if (exprIsPlain_) {
        // Fast path: reading a constant or a variable cannot change the target, so the target
        // may grow in place (string appends stay linear).
        var_->AddValue(expr_->GetValue());
        return;
    }
    Variant a = var_->GetValue();
    const Variant b = expr_->GetValue();
    var_->SetValue(VarAdd(a, b));
}

void TfsAssignMinusStmt::Execute() {
    if (Prologue()) return;
    Variant a = var_->GetValue();
    const Variant b = expr_->GetValue();
    var_->SetValue(VarSubtract(a, b));
}

void TfsAssignMulStmt::Execute() {
    if (Prologue()) return;
    Variant a = var_->GetValue();
    const Variant b = expr_->GetValue();
    var_->SetValue(VarMultiply(a, b));
}

void TfsAssignDivStmt::Execute() {
    if (Prologue()) return;
    Variant a = var_->GetValue();
    const Variant b = expr_->GetValue();
    var_->SetValue(VarDivide(a, b));
}

// --- Calls ----------------------------------------------------------------------------------

TfsCallStmt::~TfsCallStmt() {
    delete designator_;
}

void TfsCallStmt::Execute() {
    if (Prologue()) return;
    if (modificator_.empty()) {
        designator_->needResult_ = false;
        designator_->GetValue();
        return;
    }
    const bool increment = modificator_ == u"+";
    Variant v = designator_->GetValue();
    if (v.Kind() == VarKind::Integer) {
        // Fast path: an Integer counter that stays in the Integer range.
        std::int32_t moved = 0;
        const auto current = static_cast<std::int32_t>(v.IntegerValue());
        if (!__builtin_add_overflow(current, increment ? 1 : -1, &moved)) {
            designator_->SetValue(Variant::FromInteger(moved));
            return;
        }
    }
    v = increment ? VarAdd(v, Variant::FromInteger(1)) : VarSubtract(v, Variant::FromInteger(1));
    designator_->SetValue(v);
}

// --- Conditionals ---------------------------------------------------------------------------

TfsIfStmt::TfsIfStmt(TfsScript* program, std::u16string_view unitName,
                     std::u16string_view sourcePos)
    : TfsStatement(program, unitName, sourcePos),
      elseStmt_(std::make_unique<TfsStatement>(program, unitName, sourcePos)) {}

TfsIfStmt::~TfsIfStmt() {
    delete condition_;
}

void TfsIfStmt::Execute() {
    if (Prologue()) return;
    if (condition_->GetValue().ToBoolean()) {
        ExecuteList();
    } else {
        elseStmt_->ExecuteList();
    }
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
        const bool c = condition_->GetValue().ToBoolean();
        if (inverseCondition_ ? !c : c) break;
    }
    program_->breakCalled_ = false;
}

TfsWhileStmt::~TfsWhileStmt() {
    delete condition_;
}

void TfsWhileStmt::Execute() {
    if (Prologue()) return;
    while (condition_->GetValue().ToBoolean()) {
        ExecuteList();
        if (LoopMustStop()) break;
    }
    program_->breakCalled_ = false;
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
    program_->breakCalled_ = false;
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
    program_->breakCalled_ = false;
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
    while (expression_ == nullptr || expression_->GetValue().ToBoolean()) {
        ExecuteList();
        if (LoopMustStop()) break;
        secondStmt_->ExecuteList();
    }
    program_->breakCalled_ = false;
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
        } catch (const Error& error) {
            className = error.ClassName();
            message = error.Message();
        }
        SetExceptionVariable(u"ExceptionClassName", Variant::FromUtf8(className));
        SetExceptionVariable(u"ExceptionMessage", Variant::FromUtf8(message));
        exceptStmt_->ExecuteList();
        return;
    }
    // finally: runs also when an error escapes the body, which then propagates (an error of
    // the finally part itself takes its place).
    auto runFinally = [this] {
        const bool exitCalled = program_->ExitCalled();
        program_->exitCalled_.store(false, std::memory_order_relaxed);
        exceptStmt_->ExecuteList();
        if (exitCalled) program_->exitCalled_.store(true, std::memory_order_relaxed);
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
    program_->exitCalled_.store(true, std::memory_order_relaxed);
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
