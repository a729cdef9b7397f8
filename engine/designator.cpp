// Designators: the step walk (with recursion save/restore and var-parameter write-back), late
// binding through the program builder, and the four specialised designators.
#include "engine/designator.h"

#include <cstdint>

#include "engine/expression.h"
#include "engine/messages.h"
#include "engine/program_builder.h"
#include "engine/script.h"
#include "engine/script_call.h"
#include "engine/variant_array.h"

namespace kolvane {

namespace {

// Argument values of calls in progress, shared by every walk on this thread. Each call pushes
// its arguments and truncates back when done, so nested and recursive calls stack up; after
// the first calls it never allocates again.
thread_local std::vector<Variant> argumentStack;

// Truncates the argument stack back to where it was, also when an error passes.
struct ArgumentFrame {
    std::size_t base = argumentStack.size();
    ~ArgumentFrame() { argumentStack.resize(base); }
};

// Puts a recursive function's saved locals back, also when an error passes.
struct RecursionGuard {
    TfsProcVariable* proc = nullptr;
    void Release() {
        if (proc != nullptr) {
            TfsProcVariable* saved = proc;
            proc = nullptr;
            saved->RestoreLocals();
        }
    }
    ~RecursionGuard() { Release(); }
};

}  // namespace

TfsDesignator::TfsDesignator(TfsScript* program)
    : TfsCustomVariable(u"", TfsVarType::fvtInt, u""), program_(program) {
    variableKind_ = TfsVariableKind::Designator;
    TfsScript* main = program;
    while (main != nullptr && !main->mainProg_) main = main->Parent();
    mainProg_ = main != nullptr ? main : program;
    program_->useClassLateBinding_ = mainProg_->useClassLateBinding_;
}

TfsDesignator::~TfsDesignator() = default;

void TfsDesignator::SetLateBinding(const TfsXMLItem* source) {
    lateBindingXmlSource_ = std::make_unique<TfsXMLDocument>();
    lateBindingXmlSource_->Root()->Assign(source);
}

void TfsDesignator::BindLate() {
    // The kept element goes whatever the outcome: a failed binding is not retried.
    std::unique_ptr<TfsXMLDocument> source = std::move(lateBindingXmlSource_);
    TfsProgramBuilder builder(program_, true, nullptr, u"");
    builder.SetBindingAtRunTime();
    std::unique_ptr<TfsDesignator> bound =
        builder.DoDesignator(source->Root(), program_, TfsEmitOp::emNone);
    Borrow(*bound);
    boundLate_ = true;
}

namespace {

// Arguments up to this count are evaluated into a buffer on the native stack.
constexpr int kInlineArguments = 4;

// Stores an argument into parameter [param] (a parameter stores what it is given).
void StoreArgument(TfsParamItem* param, Variant&& value) {
    // Fast path: TfsParamItem keeps TfsCustomVariable's SetValue, so no virtual call.
    if (!param->isReadOnly_) param->value_ = std::move(value);
}

// Whether every argument of [step] is an expression tree that is a constant or a variable
// other than a parameter; when it is, the first call also lists what each of the [args]
// arguments passes to [ref]'s parameters (both cached on the step).
bool PlainArguments(TfsDesignatorItem* step, TfsCustomVariable* ref, int args) {
    if (step->plainArguments_ < 0) {
        bool plain = true;
        std::vector<TfsPlainArgument> list;
        for (int j = 0; j < args && plain; ++j) {
            TfsExpressionNode* root = ExpressionTree(step->Arg(j));
            plain = root != nullptr;
            if (!plain) break;
            TfsPlainArgument argument;
            if (!ref->Params(j)->isReadOnly_) argument.param = ref->Params(j);
            if (root->fetch_ == TfsNodeFetch::Constant) {
                argument.constant = &root->value_;
            } else if (root->fetch_ == TfsNodeFetch::Variable &&
                       root->plainVariable_->Kind() != TfsVariableKind::Param) {
                argument.variable = root->plainVariable_;
            } else {
                plain = false;
            }
            list.push_back(argument);
        }
        step->plainArguments_ = plain ? 1 : 0;
        if (plain) step->plainArgumentList_ = std::move(list);
    }
    return step->plainArguments_ != 0;
}

// Evaluates the first [args] arguments of [step] and stores them into [ref]'s parameters when
// that needs more than the plain cases of PassArguments: a macro's source texts, or arguments
// that may read a parameter (all are evaluated first: an argument may read a parameter of this
// same function). Kept out of line so that the plain cases stay small.
[[gnu::noinline]] void PassArgumentsGeneral(TfsDesignatorItem* step, TfsCustomVariable* ref,
                                            int args) {
    if (ref->isMacro_) {
        // A macro receives the source text of its arguments.
        ArgumentFrame frame;
        for (int j = 0; j < args; ++j) {
            auto* expression = dynamic_cast<TfsExpression*>(step->Arg(j));
            argumentStack.push_back(
                Variant::FromText(expression != nullptr ? expression->source_ : u""));
        }
        for (int j = 0; j < args; ++j) {
            StoreArgument(ref->Params(j), std::move(argumentStack[frame.base + j]));
        }
        return;
    }
    if (args <= kInlineArguments) {
        Variant values[kInlineArguments];
        for (int j = 0; j < args; ++j) values[j] = ExpressionValue(step->Arg(j));
        for (int j = 0; j < args; ++j) StoreArgument(ref->Params(j), std::move(values[j]));
        return;
    }
    ArgumentFrame frame;
    for (int j = 0; j < args; ++j) argumentStack.push_back(ExpressionValue(step->Arg(j)));
    for (int j = 0; j < args; ++j) {
        StoreArgument(ref->Params(j), std::move(argumentStack[frame.base + j]));
    }
}

// Evaluates the first [args] arguments of [step] and stores them into [ref]'s parameters.
void PassArguments(TfsDesignatorItem* step, TfsCustomVariable* ref, int args) {
    if (!ref->isMacro_) {
        if (args == 1) {
            StoreArgument(ref->Params(0), ExpressionValue(step->Arg(0)));
            return;
        }
        if (PlainArguments(step, ref, args)) {
            // Fast path: no argument reads a parameter, so each goes straight into its
            // parameter.
            for (const TfsPlainArgument& argument : step->plainArgumentList_) {
                TfsParamItem* param = argument.param;
                if (param == nullptr) continue;
                // A variable's value is read where it is stored unless a read hook must see
                // the read.
                if (argument.constant != nullptr) {
                    param->value_ = *argument.constant;
                } else if (!argument.variable->onGetVarValue_) {
                    param->value_ = argument.variable->value_;
                } else {
                    param->value_ = argument.variable->GetValue();
                }
            }
            return;
        }
    }
    PassArgumentsGeneral(step, ref, args);
}

// Whether [ref] has a var parameter, cached on [step].
bool HasVarParams(TfsDesignatorItem* step, TfsCustomVariable* ref) {
    if (step->hasVarParams_ < 0) {
        bool found = false;
        for (int j = 0; j < ref->Count() && !found; ++j) found = ref->Params(j)->isVarParam_;
        step->hasVarParams_ = found ? 1 : 0;
    }
    return step->hasVarParams_ != 0;
}

// Whether [ref] is a member of a host class that the member shortcut serves: a method (or
// indexed property) or a property.
bool IsHostMember(const TfsCustomVariable* ref) {
    return ref->Kind() == TfsVariableKind::MethodHelper ||
           ref->Kind() == TfsVariableKind::PropertyHelper;
}

// Whether reading [root] can run no call: every node below it an operator other than "in"
// and "is" (which read a set constructor or a class), every operand a constant or a variable.
bool RunsNoCall(TfsExpressionNode* root) {
    std::vector<TfsExpressionNode*> pending{root};
    while (!pending.empty()) {
        TfsExpressionNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr || node->fetch_ != TfsNodeFetch::Call) continue;
        auto* op = dynamic_cast<TfsOperatorNode*>(node);
        if (op == nullptr || op->op_ == TfsOperatorType::opIn ||
            op->op_ == TfsOperatorType::opIs) {
            return false;
        }
        pending.push_back(node->left_);
        pending.push_back(node->right_);
    }
    return true;
}

// Decides, at the first call, how the first [args] arguments of [step] reach the host member
// [member] (a member's parameters are fixed once the program is built). The parameters of a
// host member are no script variables, so no argument reads them; they may be overwritten only
// by a call of the same member made while a later argument is evaluated (Copy(s, Pos(t,
// Copy(s, 1, 2)), 1)). So each argument may go straight into its parameter when every one is an
// expression tree and none after the first can run a call; a macro takes source texts.
[[gnu::noinline]] void PlanHostArguments(TfsDesignatorItem* step, TfsCustomVariable* member,
                                         int args) {
    bool direct = !member->isMacro_;
    std::vector<TfsHostArgument> list;
    for (int j = 0; j < args && direct; ++j) {
        TfsExpressionNode* root = ExpressionTree(step->Arg(j));
        direct = root != nullptr && (j == 0 || RunsNoCall(root));
        if (!direct) break;
        TfsParamItem* param = member->Params(j);
        list.push_back({param->isReadOnly_ ? nullptr : param, root});
    }
    step->hostArguments_ = direct ? 1 : 0;
    if (direct) step->hostArgumentList_ = std::move(list);
}

// Evaluates the arguments planned by PlanHostArguments in order, each straight into its
// parameter.
[[gnu::always_inline]] inline void PassHostArguments(const TfsDesignatorItem* step) {
    for (const TfsHostArgument& argument : step->hostArgumentList_) {
        TfsExpressionNode* root = argument.root;
        if (const Variant* stored = root->Stored()) {
            // Fast path: a constant or a variable is assigned from where it is stored; a
            // parameter still holding the same text since the last call keeps it as it is.
            if (argument.param != nullptr) argument.param->value_ = *stored;
            continue;
        }
        // A computed value is made even for a parameter that takes nothing: its errors show.
        Variant value = root->storedArithmetic_ != TfsStoredArithmetic::None
                            ? root->ArithmeticResult()
                            : root->GetValue();
        if (argument.param != nullptr) argument.param->value_ = std::move(value);
    }
}

}  // namespace

Variant TfsDesignator::Calculate(const Variant* value, bool writing) {
    Variant running = Variant::Null();
    TfsCustomVariable* previous = nullptr;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        TfsDesignatorItem* step = Step(i);
        TfsCustomVariable* ref = step->ref_;
        const bool last = i == count - 1;
        const TfsVariableKind kind = ref->Kind();
        if (kind == TfsVariableKind::Designator) {
            previous = ref;
            running = ref->GetValue();
            continue;
        }
        RecursionGuard recursion;
        if (kind == TfsVariableKind::Proc && static_cast<TfsProcVariable*>(ref)->executing_) {
            auto* proc = static_cast<TfsProcVariable*>(ref);
            proc->SaveLocals();
            recursion.proc = proc;
        }
        const int params = ref->Count();
        const int args = step->Count() < params ? step->Count() : params;
        if (args > 0) PassArguments(step, ref, args);
        if (ref->IsHelper()) {
            auto* helper = static_cast<TfsCustomHelper*>(ref);
            helper->parentRef_ = previous;
            helper->prog_ = program_;
            if (kind == TfsVariableKind::ArrayHelper) {
                // The helper works on ParentRef's stored array; holding no other reference to
                // it lets element writes happen in place instead of copying the array.
                running.Clear();
                helper->parentValue_.Clear();
            } else {
                helper->parentValue_ = running;
            }
        }
        previous = ref;
        if (writing && last) {
            ref->SetValue(*value);
        } else {
            ref->needResult_ = !last || needResult_;
            running = ref->GetValue();
        }
        if (params > 0 && HasVarParams(step, ref)) {
            // The values go back after a recursive call's locals are restored, so that an
            // argument that is a local of the same function receives the result.
            ArgumentFrame frame;
            for (int j = 0; j < params; ++j) argumentStack.push_back(ref->Params(j)->value_);
            recursion.Release();
            for (int j = 0; j < args; ++j) {
                if (ref->Params(j)->isVarParam_) {
                    step->Arg(j)->SetValue(argumentStack[frame.base + j]);
                }
            }
        }
    }
    return running;
}

void TfsDesignator::Finalize() {
    const int count = Count();
    if (count == 0) return;
    TfsCustomVariable* last = Step(count - 1)->ref_;
    typ_ = last->typ_;
    typeName_ = last->typeName_;
    if (typ_ == TfsVarType::fvtConstructor) {
        typ_ = TfsVarType::fvtClass;
        if (count >= 2) typeName_ = Step(count - 2)->ref_->typeName_;
    }
    isReadOnly_ = last->isReadOnly_;
    kind_ = TfsDesignatorKind::dkOther;
    TfsCustomVariable* first = Step(0)->ref_;
    const TfsVariableKind firstKind = first->Kind();
    const bool isVariable =
        firstKind == TfsVariableKind::Variable || firstKind == TfsVariableKind::StringVariable;
    if (count == 1 && (isVariable || firstKind == TfsVariableKind::Param)) {
        // A parameter is read and written exactly like a variable, so it takes the same
        // shortcut.
        kind_ = TfsDesignatorKind::dkVariable;
        refItem_ = first;
    } else if (count == 2 && firstKind == TfsVariableKind::StringVariable &&
               Step(1)->ref_->Kind() == TfsVariableKind::StringHelper && Step(1)->Count() > 0) {
        kind_ = TfsDesignatorKind::dkStringArray;
        refItem_ = first;
        ref1_ = Step(1)->Arg(0);
    } else if (count == 2 && isVariable && first->typ_ == TfsVarType::fvtArray &&
               first->refItem_ != nullptr &&
               first->refItem_->Kind() == TfsVariableKind::ArrayHelper &&
               Step(1)->ref_ == first->refItem_) {
        kind_ = TfsDesignatorKind::dkArray;
        refItem_ = first;
        ref1_ = first->refItem_;
        ref2_ = Step(1);
    } else if (count == 1 && firstKind == TfsVariableKind::Proc) {
        kind_ = TfsDesignatorKind::dkCall;
        ref2_ = Step(0);
    } else if (count == 1 && firstKind == TfsVariableKind::MethodHelper &&
               !HasVarParams(Step(0), first)) {
        kind_ = TfsDesignatorKind::dkHostCall;
        refItem_ = nullptr;
        ref2_ = Step(0);
    } else if (count == 2 && (isVariable || firstKind == TfsVariableKind::Param) &&
               IsHostMember(Step(1)->ref_) && !HasVarParams(Step(1), Step(1)->ref_)) {
        kind_ = TfsDesignatorKind::dkMember;
        refItem_ = first;
        ref2_ = Step(1);
    }
}

void TfsDesignator::Borrow(TfsDesignator& other) {
    ExchangeItems(other);
    kind_ = other.kind_;
    ref1_ = other.ref1_;
    ref2_ = other.ref2_;
    typ_ = other.typ_;
    typeName_ = other.typeName_;
    isReadOnly_ = other.isReadOnly_;
    refItem_ = other.refItem_;
}

std::unique_ptr<TfsDesignator> SpecialiseDesignator(std::unique_ptr<TfsDesignator> designator) {
    std::unique_ptr<TfsDesignator> special;
    switch (designator->kind_) {
        case TfsDesignatorKind::dkVariable:
            special = std::make_unique<TfsVariableDesignator>(designator->program_);
            break;
        case TfsDesignatorKind::dkStringArray:
            special = std::make_unique<TfsStringDesignator>(designator->program_);
            break;
        case TfsDesignatorKind::dkArray:
            special = std::make_unique<TfsArrayDesignator>(designator->program_);
            break;
        case TfsDesignatorKind::dkCall:
            special = std::make_unique<TfsCallDesignator>(designator->program_);
            break;
        case TfsDesignatorKind::dkOther:
        case TfsDesignatorKind::dkMember:
        case TfsDesignatorKind::dkHostCall:
            // The designator itself takes the member shortcuts.
            return designator;
    }
    special->Borrow(*designator);
    special->needResult_ = designator->needResult_;
    special->sourcePos_ = designator->sourcePos_;
    return special;
}

// --- Members and host functions -------------------------------------------------------------

[[gnu::always_inline]] inline Variant TfsDesignator::CallMember(const Variant* value,
                                                                 bool writing) {
    TfsDesignatorItem* step = ref2_;
    auto* member = static_cast<TfsCustomHelper*>(step->ref_);
    // The instance is read before the arguments run, as the walk reads its first step first;
    // a host function has none (Null).
    TfsCustomVariable* object = refItem_;
    Variant instance = Variant::Null();
    if (object != nullptr) {
        // A variable's value is read where it is stored unless a read hook must see the read.
        instance = object->onGetVarValue_ ? object->GetValue() : object->value_;
    }
    const int params = member->Count();
    const int args = step->Count() < params ? step->Count() : params;
    if (args > 0) {
        if (step->hostArguments_ < 0) [[unlikely]] PlanHostArguments(step, member, args);
        if (step->hostArguments_ > 0) {
            // Fast path: each argument in turn, straight into its parameter.
            PassHostArguments(step);
        } else {
            PassArguments(step, member, args);
        }
    }
    member->parentRef_ = object;
    member->prog_ = program_;
    member->parentValue_ = std::move(instance);
    if (writing) {
        member->SetValue(*value);
        return Variant::Null();
    }
    member->needResult_ = needResult_;
    if (member->Kind() == TfsVariableKind::MethodHelper) {
        auto* method = static_cast<TfsMethodHelper*>(member);
        // Fast path: a host table's handler, called as TfsMethodHelper::GetValue would call it
        // (no ".GET" name for an indexed property; the constructor case needs a class as the
        // step before, which these designators never have).
        if (method->method_ != nullptr && !method->indexMethod_) {
            return method->method_(method->hostContext_,
                                   InstanceHandleOf(method->parentValue_), *method);
        }
    } else {
        auto* property = static_cast<TfsPropertyHelper*>(member);
        // Fast path: a host table's getter whose value needs no conversion.
        if (property->getter_ != nullptr && !property->isPublished_ &&
            property->typ_ != TfsVarType::fvtBool) {
            return property->getter_(property->hostContext_,
                                     InstanceHandleOf(property->parentValue_));
        }
    }
    return member->GetValue();
}

Variant TfsHostCallNode::GetValue() {
    return designator_->CallMember(nullptr, false);
}

Variant TfsDesignator::GetValue() {
    ResolveLateBinding();
    if (kind_ >= TfsDesignatorKind::dkMember) return CallMember(nullptr, false);
    return Calculate(nullptr, false);
}

void TfsDesignator::SetValue(const Variant& value) {
    ResolveLateBinding();
    // A target bound at run time gets the compiler's check: an assignment to a read-only
    // member fails instead of being dropped.
    if (boundLate_ && isReadOnly_) RaiseEngineError(kLeftSideCannotBeAssigned);
    if (kind_ >= TfsDesignatorKind::dkMember) {
        CallMember(&value, true);
        return;
    }
    Calculate(&value, true);
}

// --- Specialised designators ----------------------------------------------------------------

Variant TfsStringDesignator::GetValue() {
    const std::int32_t index = ref1_->GetValue().ToInteger();
    const Variant stored = refItem_->GetValue();
    if (stored.IsUnicodeString()) {
        // Fast path: read the character without copying the text.
        return Variant::FromText(std::u16string(1, StringCharAt(stored.Text(), index)));
    }
    return Variant::FromText(std::u16string(1, StringCharAt(stored.ToText(), index)));
}

void TfsStringDesignator::SetValue(const Variant& value) {
    if (refItem_->isReadOnly_) return;
    const std::int32_t index = ref1_->GetValue().ToInteger();
    const std::u16string written = value.ToText();
    Variant& stored = refItem_->value_;
    if (!stored.IsUnicodeString()) stored = Variant::FromText(stored.ToText());
    CheckStringIndex(stored.Text(), index);
    if (written.empty()) return;
    // In place: only that character changes.
    stored.MutableText()[index - 1] = written[0];
}

void TfsCallDesignator::PlanCall() {
    TfsDesignatorItem* step = ref2_;
    auto* proc = static_cast<TfsProcVariable*>(step->ref_);
    const int params = proc->Count();
    // A macro takes its arguments' source text and var parameters are written back after the
    // call: both go through the general walk.
    if (proc->isMacro_ || (params > 0 && HasVarParams(step, proc))) {
        arguments_ = kGeneralWalk;
        return;
    }
    const int args = step->Count() < params ? step->Count() : params;
    if (args > INT8_MAX) {
        // More arguments than the plan holds: the general walk passes them.
        arguments_ = kGeneralWalk;
        return;
    }
    if (args >= 1) {
        firstArgument_ = step->Arg(0);
        TfsParamItem* param = proc->Params(0);
        firstParameter_ = param->isReadOnly_ ? nullptr : param;
        TfsExpressionNode* root =
            args == 1 && firstParameter_ != nullptr ? ExpressionTree(firstArgument_) : nullptr;
        if (root != nullptr && root->storedArithmetic_ != TfsStoredArithmetic::None) {
            firstLeft_ = root->left_->Stored();
            firstRight_ = root->right_->Stored();
            if (firstLeft_ != nullptr && firstRight_ != nullptr) firstArithmetic_ = root;
        }
    }
    arguments_ = static_cast<std::int8_t>(args);
}

[[gnu::always_inline]] inline Variant TfsCallDesignator::PassAndInvoke(TfsProcVariable* proc,
                                                                       bool recursive) {
    if (arguments_ == 1) {
        // The most common call, f(n - 1), without the general argument loop.
        std::int32_t integer = 0;
        if (firstArithmetic_ != nullptr && firstLeft_->Kind() == VarKind::Integer &&
            firstRight_->Kind() == VarKind::Integer &&
            firstArithmetic_->IntegerArithmetic(firstLeft_->IntegerValue(),
                                                firstRight_->IntegerValue(), integer)) {
            // Fast path: an Integer computed from stored Integers goes straight into the
            // parameter, in place when the parameter holds an Integer already.
            Variant& parameter = firstParameter_->value_;
            if (parameter.Kind() == VarKind::Integer) {
                parameter.SetIntegerInPlace(integer);
            } else {
                parameter = Variant::FromInteger(integer);
            }
        } else {
            Variant value = ExpressionValue(firstArgument_);
            if (firstParameter_ != nullptr) firstParameter_->value_ = std::move(value);
        }
    } else if (arguments_ > 1) {
        PassArguments(ref2_, proc, arguments_);
    }
    proc->needResult_ = needResult_;
    // A call made while evaluating the arguments has ended and left executing_ as it was.
    return proc->InvokeFrom(recursive);
}

[[gnu::always_inline]] inline Variant TfsCallDesignator::Call() {
    if (arguments_ < 0) [[unlikely]] {
        if (arguments_ == kUnplanned) PlanCall();
        if (arguments_ == kGeneralWalk) return Calculate(nullptr, false);
    }
    // Fast path: a single call step needs none of the walk's per-step decisions.
    auto* proc = static_cast<TfsProcVariable*>(ref2_->ref_);
    if (!proc->executing_) return PassAndInvoke(proc, false);
    // A recursive call keeps the running call's locals and puts them back afterwards; the two
    // cases are separate paths, so that neither tests again whether locals were saved.
    proc->SaveLocals();
    RecursionGuard recursion{proc};
    return PassAndInvoke(proc, true);
}

Variant TfsCallDesignator::GetValue() {
    return Call();
}

Variant TfsCallNode::GetValue() {
    return static_cast<TfsCallDesignator*>(designator_)->Call();
}

bool TfsArrayDesignator::SingleIndex() {
    if (singleIndex_ < 0) {
        // A helper's parameters are fixed once the program is built.
        singleIndex_ = ref2_->Count() == 1 && ref1_->Count() >= 1 ? 1 : 0;
        if (singleIndex_ != 0) indexRoot_ = ExpressionTree(ref2_->Arg(0));
    }
    return singleIndex_ != 0;
}

void TfsArrayDesignator::PrepareHelper(Variant&& index) {
    auto* helper = static_cast<TfsArrayHelper*>(ref1_);
    helper->Params(0)->value_ = std::move(index);
    helper->parentRef_ = refItem_;
    helper->parentValue_.Clear();
    helper->prog_ = program_;
}

void TfsArrayDesignator::PrepareHelper() {
    auto* helper = static_cast<TfsArrayHelper*>(ref1_);
    const int count = ref2_->Count() < helper->Count() ? ref2_->Count() : helper->Count();
    // Every index first: an index expression may itself use this helper (a[a[1]]).
    Variant indexes[kMaxArrayDimensions];
    for (int j = 0; j < count && j < kMaxArrayDimensions; ++j) {
        indexes[j] = ExpressionValue(ref2_->Arg(j));
    }
    for (int j = 0; j < count && j < kMaxArrayDimensions; ++j) {
        helper->Params(j)->value_ = std::move(indexes[j]);
    }
    helper->parentRef_ = refItem_;
    helper->parentValue_.Clear();
    helper->prog_ = program_;
}

[[gnu::always_inline]] inline Variant TfsArrayDesignator::Element() {
    std::int32_t position = 0;
    if (indexRoot_ != nullptr && indexRoot_->StoredIntegerValue(position)) {
        // Fast path: an index read or computed from stored Integers, of the variable's own
        // one-dimensional array (the helper reads the stored array too, without the read hook).
        if (const Variant* element = refItem_->value_.FlatArrayElement(position)) return *element;
    }
    return ElementGeneral();
}

Variant TfsArrayDesignator::ElementGeneral() {
    if (SingleIndex()) {
        // Reading the index in Element changed nothing: it is evaluated here once.
        Variant index = ExpressionValue(ref2_->Arg(0));
        if (index.Kind() == VarKind::Integer) {
            const auto position = static_cast<std::int32_t>(index.IntegerValue());
            if (const Variant* element = refItem_->value_.FlatArrayElement(position)) {
                return *element;
            }
        }
        PrepareHelper(std::move(index));
        return ref1_->GetValue();
    }
    PrepareHelper();
    return ref1_->GetValue();
}

Variant TfsArrayDesignator::GetValue() {
    return Element();
}

Variant TfsArrayElementNode::GetValue() {
    auto* designator = static_cast<TfsArrayDesignator*>(designator_);
    if (elementArray_ == nullptr) [[unlikely]] {
        if (designator->SingleIndex() && designator->indexRoot_ != nullptr) {
            elementIndex_ = designator->indexRoot_;
            elementArray_ = designator->refItem_;
        }
    }
    return designator->Element();
}

void TfsArrayDesignator::SetValue(const Variant& value) {
    std::int32_t position = 0;
    if (indexRoot_ != nullptr && indexRoot_->StoredIntegerValue(position)) {
        // Fast path: the element of the variable's own array is written in place (the array
        // copied first when it is shared), as the helper would write it.
        if (Variant* element = refItem_->value_.MutableFlatArrayElement(position)) {
            *element = value;
            return;
        }
    }
    SetElementGeneral(value);
}

void TfsArrayDesignator::SetElementGeneral(const Variant& value) {
    if (SingleIndex()) {
        // Reading the index in SetValue changed nothing: it is evaluated here once.
        Variant index = ExpressionValue(ref2_->Arg(0));
        if (index.Kind() == VarKind::Integer) {
            const auto position = static_cast<std::int32_t>(index.IntegerValue());
            if (Variant* element = refItem_->value_.MutableFlatArrayElement(position)) {
                *element = value;
                return;
            }
        }
        PrepareHelper(std::move(index));
        ref1_->SetValue(value);
        return;
    }
    PrepareHelper();
    ref1_->SetValue(value);
}

}  // namespace kolvane
