// The statement classes: a compiled script is a tree of these, executed by Execute.
//
// TfsStatement is both a statement and a statement list (its items are child statements).
// Control flow travels through the flags of the statement's script (RunFlags: Terminated,
// ExitCalled, break, continue). A list tests them all at once before each child and stops
// once any is set; loops consume break and continue. Errors are exceptions and
// pass through everything except a try statement.
#pragma once

#include <memory>
#include <string>

#include "engine/expression.h"
#include "engine/script.h"
#include "engine/variables.h"

namespace kolvane {

class TfsDesignator;

// A condition that compares two operands read where they are stored (i < n, n < 2): its
// operator and the two stored values, so that Integer operands compare without the
// condition's node. Read hooks are attached when variables are declared, so the shape found
// once holds for every later evaluation.
struct TfsStoredComparison {
    TfsOperatorType op = TfsOperatorType::opNone;
    const Variant* left = nullptr;  // nullptr: the condition has another shape
    const Variant* right = nullptr;
    // The other shape served here: a stored value modulo an Integer constant against a stored
    // value (i % 3 == 0). [dividend] is where the left operand of "%" is stored, [divisor] the
    // constant (never 0 or -1, which the operator itself must see); [left] stays nullptr.
    const Variant* dividend = nullptr;
    std::int32_t divisor = 0;
    // The operator as the outcomes it accepts: bit 0 when left < right, bit 1 when they are
    // equal, bit 2 when left > right.
    std::uint8_t outcomes = 0;

    // The shape of [condition] (an expression; nullptr gives none).
    static TfsStoredComparison Of(TfsCustomVariable* condition);

    // Whether [condition], of this shape, holds now (no condition: it does). Two stored
    // Integers are compared here, as the comparison node would, without choosing the
    // operator: the order of the two picks the answer's bit; other kinds go to the node.
    [[gnu::always_inline]] bool Holds(TfsCustomVariable* condition) const {
        if (left != nullptr && left->Kind() == VarKind::Integer &&
            right->Kind() == VarKind::Integer) {
            return Accepts(left->IntegerValue(), right->IntegerValue());
        }
        if (dividend != nullptr && dividend->Kind() == VarKind::Integer &&
            right->Kind() == VarKind::Integer) {
            std::int32_t remainder = 0;
            ModulusIntegers(dividend->IntegerValue(), divisor, remainder);
            return Accepts(remainder, right->IntegerValue());
        }
        return condition == nullptr || ExpressionIsTrue(condition);
    }
    // Whether the order of [a] and [b] is one the operator accepts.
    [[gnu::always_inline]] bool Accepts(std::int64_t a, std::int64_t b) const {
        const unsigned order = static_cast<unsigned>(a > b) + static_cast<unsigned>(a >= b);
        return ((outcomes >> order) & 1U) != 0;
    }
};

class TfsStatement : public TfsItemList {
  public:
    TfsStatement(TfsScript* program, std::u16string_view unitName, std::u16string_view sourcePos);
    // Runs the children in order (the statement-list protocol).
    virtual void Execute();
    TfsStatement* Child(int index) const { return static_cast<TfsStatement*>(items_[index]); }
    // Runs the children as a list (TfsStatement::Execute without the virtual call).
    void ExecuteList();
    // ExecuteList inlined where it runs on every call: the body of a script function.
    // [flagsSet] is what the flags test before the first child gives, for a caller that has
    // just set the flags and knows it.
    [[gnu::always_inline]] void ExecuteListInline(bool flagsSet) {
        TfsScript* const program = program_;
        // The handler costs nothing until an error passes: the loop's item is where it was
        // raised. The children do not change while they run.
        auto item = items_.begin();
        const auto end = items_.end();
        if (item == end || flagsSet) return;
        try {
            // A list starts with no flag set but a stop request: one test before each child
            // stops it at a stop as well as after a child that set break, continue or exit.
            for (;;) {
                static_cast<TfsStatement*>(*item)->Execute();
                if (++item == end || program->flags_.Any()) return;
            }
        } catch (...) {
            RethrowWithPosition(*static_cast<TfsStatement*>(*item));
        }
    }
    // Rethrows the error escaping [statement] with the statement's unit and position recorded,
    // unless a statement inside it (the innermost one that raised) recorded them first. A
    // failure of the C++ library leaves as the platform's error, so that it can carry them too.
    [[noreturn]] static void RethrowWithPosition(const TfsStatement& statement);
    // Runs the children as a loop body, whose loop checks the flags after it (LoopMustStop).
    void ExecuteBody();

    TfsScript* program_;  // refers only
    std::u16string sourcePos_;
    std::u16string unitName_;

  protected:
    // Notifies the line, then answers whether the run was asked to stop.
    bool Prologue() {
        program_->NotifyRunLine(unitName_, sourcePos_);
        return program_->Terminated();
    }
    // After a loop body: whether the loop must stop; clears ContinueCalled otherwise. Also
    // stops when the run was asked to stop, so an empty-bodied loop still ends.
    bool LoopMustStop() {
        RunFlags& flags = program_->flags_;
        // Fast path: nothing set.
        if (!flags.Any()) return false;
        if (flags.AnyOf(RunFlags::kBreak | RunFlags::kExit) || flags.Terminated()) return true;
        flags.Clear(RunFlags::kContinue);
        return false;
    }
    // After a loop: a break ends only its own loop.
    void EndLoop() { program_->flags_.Clear(RunFlags::kBreak); }
};

class TfsAssignmentStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    ~TfsAssignmentStmt() override;
    void Execute() override;
    // Sets the Var/Expr shortcuts.
    void Optimize();

    TfsDesignator* designator_ = nullptr;        // owned
    TfsCustomExpression* expression_ = nullptr;  // owned
    TfsCustomVariable* var_ = nullptr;           // shortcut, refers only
    TfsCustomVariable* expr_ = nullptr;          // shortcut, refers only
    bool exprIsPlain_ = false;  // Expr is a constant or a variable: reading it changes nothing
    bool storesAsIs_ = false;   // Var stores any value unchanged (see StoresAsIs)
    // The root node of the expression when it is an expression tree (shortcut, refers only).
    TfsExpressionNode* exprRoot_ = nullptr;
    // The root is read where it is stored, computed from stored operands or an array element
    // read in place: what the number shortcuts of the compound assignments take.
    bool numberOperand_ = false;

  protected:
    // The expression's value: read where it is stored for a constant or a plain variable,
    // computed from stored operands for simple arithmetic, else evaluated into [scratch]. The
    // reference is valid until the target is written.
    const Variant& RightValue(Variant& scratch) {
        if (exprRoot_ != nullptr) return exprRoot_->Value(scratch);
        scratch = ExpressionValue(expr_);
        return scratch;
    }
    // Fast path: the target's stored value when the target stores values as they are, has no
    // read hook and holds an Integer, Int64 or Double; nullptr otherwise.
    Variant* NumberTarget() {
        if (!storesAsIs_ || var_->onGetVarValue_) return nullptr;
        Variant& stored = var_->value_;
        return IsFastNumberKind(stored.Kind()) ? &stored : nullptr;
    }
    // The compound assignments other than "+=": target := target op expression, the target
    // read first. [Operation] gives the operator's general form and its number shortcuts (see
    // statements.cpp).
    template <class Operation>
    void AssignCompound();
    // AssignCompound past its Double shortcut, out of line so that the shortcut stays small.
    template <class Operation>
    [[gnu::noinline]] void AssignCompoundGeneral();
    // Fast path: the target's stored Double when the target stores values as they are, has
    // no read hook and holds a Double; nullptr otherwise.
    Variant* DoubleTarget() {
        if (!storesAsIs_ || var_->onGetVarValue_) return nullptr;
        Variant& stored = var_->value_;
        return stored.Kind() == VarKind::Double ? &stored : nullptr;
    }
    // Evaluates the expression and stores its value in the target.
    void Assign() {
        Variant scratch;
        const Variant& value = RightValue(scratch);
        if (storesAsIs_) {
            // Fast path: the target takes the value as it is, without the virtual SetValue; a
            // computed value moves in (no reference count taken and dropped for a text).
            if (&value == &scratch) {
                var_->value_ = std::move(scratch);
            } else {
                var_->value_ = value;
            }
            return;
        }
        var_->SetValue(value);
    }
};

class TfsAssignPlusStmt : public TfsAssignmentStmt {
  public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;

  private:
    // Execute past its Double shortcut, out of line so that the shortcut stays small.
    [[gnu::noinline]] void AddGeneral();
};
class TfsAssignMinusStmt : public TfsAssignmentStmt {
  public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};
class TfsAssignMulStmt : public TfsAssignmentStmt {
  public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};
class TfsAssignDivStmt : public TfsAssignmentStmt {
  public:
    using TfsAssignmentStmt::TfsAssignmentStmt;
    void Execute() override;
};

// "return E": the assignment of E to Result and the exit, run as one statement. The exit part
// notifies its own line, as a separate exit statement would.
class TfsReturnStmt : public TfsAssignmentStmt {
  public:
    // Takes over [assignment]'s target and expression (a plain assignment to Result).
    TfsReturnStmt(TfsAssignmentStmt& assignment, std::u16string_view exitPos);
    void Execute() override;
    std::u16string exitPos_;

  private:
    // How the value reaches a target that keeps values as they are (storesAsIs_), decided
    // once: copied from where a constant or plain variable stores it, or moved in from the
    // root node's GetValue (a call, an operator over calls); General: through Assign.
    enum class ValuePath : std::uint8_t { General, Stored, Computed };
    // Assign, out of line so that the shortcuts of Execute stay small.
    [[gnu::noinline]] void AssignGeneral();
    ValuePath valuePath_ = ValuePath::General;
};

class TfsCallStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    ~TfsCallStmt() override;
    void Execute() override;
    // The statement after its line notification: the call, or the "++"/"--" step.
    void Run();
    // The step of a "v++" or "v--" on a plain variable (+1 or -1), else 0.
    int CounterStep() const;
    TfsDesignator* designator_ = nullptr;  // owned
    std::u16string modificator_;
};

class TfsIfStmt : public TfsStatement {
  public:
    TfsIfStmt(TfsScript* program, std::u16string_view unitName, std::u16string_view sourcePos);
    ~TfsIfStmt() override;
    void Execute() override;
    TfsCustomExpression* condition_ = nullptr;  // owned
    TfsStoredComparison conditionShape_;        // set with the condition
    std::unique_ptr<TfsStatement> elseStmt_;
};

class TfsCaseSelector : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    ~TfsCaseSelector() override;
    bool Check(const Variant& value) { return setExpression_->Check(value); }
    TfsSetExpression* setExpression_ = nullptr;  // owned
    friend class TfsCaseStmt;
};

class TfsCaseStmt : public TfsStatement {
  public:
    TfsCaseStmt(TfsScript* program, std::u16string_view unitName, std::u16string_view sourcePos);
    ~TfsCaseStmt() override;
    void Execute() override;
    TfsCustomExpression* condition_ = nullptr;  // owned
    std::unique_ptr<TfsStatement> elseStmt_;
};

class TfsRepeatStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    ~TfsRepeatStmt() override;
    void Execute() override;
    TfsCustomExpression* condition_ = nullptr;  // owned
    bool inverseCondition_ = false;
};

class TfsWhileStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    ~TfsWhileStmt() override;
    void Execute() override;
    TfsCustomExpression* condition_ = nullptr;  // owned
    TfsStoredComparison conditionShape_;        // set with the condition
};

class TfsForStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    ~TfsForStmt() override;
    void Execute() override;
    TfsCustomExpression* beginValue_ = nullptr;  // owned
    bool down_ = false;
    TfsCustomExpression* endValue_ = nullptr;  // owned
    TfsCustomVariable* variable_ = nullptr;    // refers only
};

class TfsVbForStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    ~TfsVbForStmt() override;
    void Execute() override;
    TfsCustomExpression* beginValue_ = nullptr;  // owned
    TfsCustomExpression* endValue_ = nullptr;    // owned
    TfsCustomExpression* step_ = nullptr;        // owned, may be none
    TfsCustomVariable* variable_ = nullptr;      // refers only
};

class TfsCppForStmt : public TfsStatement {
  public:
    TfsCppForStmt(TfsScript* program, std::u16string_view unitName, std::u16string_view sourcePos);
    ~TfsCppForStmt() override;
    void Execute() override;
    std::unique_ptr<TfsStatement> firstStmt_;
    TfsCustomExpression* expression_ = nullptr;  // owned
    TfsStoredComparison conditionShape_;         // set with the expression
    std::unique_ptr<TfsStatement> secondStmt_;

  private:
    // The loop whose second part is the counter step "v++" or "v--" of [counter] ([step] +1 or
    // -1), the condition tested by [holds].
    template <class Holds>
    void RunCountedLoop(TfsCallStmt* counter, int step, Holds holds);
};

class TfsTryStmt : public TfsStatement {
  public:
    TfsTryStmt(TfsScript* program, std::u16string_view unitName, std::u16string_view sourcePos);
    void Execute() override;
    bool isExcept_ = false;
    std::unique_ptr<TfsStatement> exceptStmt_;

  private:
    // Stores [value] in the script variable [name], adding it when missing.
    void SetExceptionVariable(std::u16string_view name, const Variant& value);
};

class TfsBreakStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    void Execute() override { program_->flags_.Set(RunFlags::kBreak); }
};

class TfsContinueStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    void Execute() override { program_->flags_.Set(RunFlags::kContinue); }
};

class TfsExitStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};

class TfsWithStmt : public TfsStatement {
  public:
    using TfsStatement::TfsStatement;
    ~TfsWithStmt() override;
    void Execute() override;
    TfsDesignator* designator_ = nullptr;    // owned
    TfsCustomVariable* variable_ = nullptr;  // refers only (the hidden variable)
};

}  // namespace kolvane
