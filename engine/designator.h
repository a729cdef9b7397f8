// Designators: a variable, a chain of members with indexes, a call with arguments, an element
// of an array or a character of a string, compiled into a list of steps.
//
// Reading walks the steps left to right, each step getting the previous value as its instance;
// writing gives the new value to the last step. Steps hold their referents, so the walk looks
// nothing up. A designator whose chain could not be resolved at compile time (a member of an
// untyped variable) keeps its piece of the syntax tree and is bound by the program builder on
// its first evaluation. Four specialised designators skip the walk for a plain variable, a
// character of a string variable, an element of an array variable and a call of a script
// function; two more shapes skip it inside the designator itself (so that late-bound ones,
// which stay plain designators, take them too): a member of a variable (list.Add(x),
// list.Count) and a call of a host function (Length(s)).
#pragma once

#include <memory>

#include "engine/variables.h"
#include "engine/xml_document.h"

namespace kolvane {

class TfsExpressionNode;

// One argument of a call whose arguments are all constants or variables other than parameters:
// the parameter it goes to (nullptr when that is read-only and takes nothing) and where its value
// is read, a constant's value or a variable's.
struct TfsPlainArgument {
    TfsParamItem* param = nullptr;
    const Variant* constant = nullptr;
    TfsCustomVariable* variable = nullptr;
};

// One argument of a host method or function whose arguments go straight into its parameters:
// the parameter (nullptr when that is read-only and takes nothing) and the root of the
// argument's expression tree.
struct TfsHostArgument {
    TfsParamItem* param = nullptr;
    TfsExpressionNode* root = nullptr;
};

// One step: its referent and its argument expressions (the items, owned).
class TfsDesignatorItem : public TfsItemList {
  public:
    TfsCustomVariable* Arg(int index) const {
        return static_cast<TfsCustomVariable*>(items_[index]);
    }
    bool flag_ = false;                 // "[" taken as the index of an indexed/default property
    TfsCustomVariable* ref_ = nullptr;  // refers only
    std::u16string sourcePos_;
    // Whether the referent has a var parameter: -1 until the first walk looks (a referent's
    // parameters are fixed once the program is built).
    std::int8_t hasVarParams_ = -1;
    // Whether every argument is a constant or a variable that is not a parameter, so that
    // storing one argument cannot change the value of a later one: -1 until the first walk.
    std::int8_t plainArguments_ = -1;
    // When they are: what each argument passes, filled by the same first walk.
    std::vector<TfsPlainArgument> plainArgumentList_;
    // For a host member's step: whether each argument, evaluated in turn, may go straight into
    // its parameter (every argument an expression tree, none after the first able to run a
    // call that might reuse the parameters): -1 until the first call looks.
    std::int8_t hostArguments_ = -1;
    // When they may: what each argument passes, filled by the same first call.
    std::vector<TfsHostArgument> hostArgumentList_;
};

// dkMember: a variable (or parameter) followed by a host method or property without var
// parameters; dkHostCall: a host function without var parameters as the whole designator.
enum class TfsDesignatorKind : std::uint8_t {
    dkOther,
    dkVariable,
    dkStringArray,
    dkArray,
    dkCall,
    dkMember,
    dkHostCall,
};

class TfsDesignator : public TfsCustomVariable {
  public:
    explicit TfsDesignator(TfsScript* program);
    ~TfsDesignator() override;

    Variant GetValue() override;
    void SetValue(const Variant& value) override;
    // Derives type, read-only flag and kind from the steps.
    void Finalize();
    // Takes over [other]'s steps and properties (the step lists are exchanged).
    void Borrow(TfsDesignator& other);
    TfsDesignatorItem* Step(int index) const {
        return static_cast<TfsDesignatorItem*>(items_[index]);
    }
    // Keeps a copy of [source] for binding at the first evaluation.
    void SetLateBinding(const TfsXMLItem* source);
    bool IsLateBound() const { return lateBindingXmlSource_ != nullptr; }

    TfsDesignatorKind kind_ = TfsDesignatorKind::dkOther;
    TfsScript* mainProg_;
    TfsScript* program_;
    TfsCustomVariable* ref1_ = nullptr;  // refers only (index expression or array helper)
    TfsDesignatorItem* ref2_ = nullptr;  // refers only

  protected:
    friend class TfsHostCallNode;
    // Binds the designator through the program builder when it is still late-bound.
    void ResolveLateBinding() {
        if (lateBindingXmlSource_) BindLate();
    }
    void BindLate();
    // Walks the steps; writes [value] to the last one when [writing].
    Variant Calculate(const Variant* value, bool writing);
    // The walk of a dkMember or dkHostCall designator: the member's arguments are passed and
    // the member is read, or written with [value] when [writing]; the same effects as
    // Calculate without its per-step decisions.
    Variant CallMember(const Variant* value, bool writing);

    std::unique_ptr<TfsXMLDocument> lateBindingXmlSource_;
    // Bound at run time: writes check the read-only flag the compiler could not check.
    bool boundLate_ = false;
};

// A plain variable.
class TfsVariableDesignator : public TfsDesignator {
  public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override { return refItem_->GetValue(); }
    void SetValue(const Variant& value) override { refItem_->SetValue(value); }
};

// One character of a string variable.
class TfsStringDesignator : public TfsDesignator {
  public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
};

// One element of an array variable, through its array helper; an Integer index of a
// one-dimensional array goes straight to the element.
class TfsArrayDesignator : public TfsDesignator {
  public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override;
    void SetValue(const Variant& value) override;
    // The element's value (GetValue without the virtual hop; inline in designator.cpp).
    Variant Element();

  private:
    friend class TfsArrayElementNode;
    // Element and SetValue when the index is not read from stored Integers or the variable
    // holds no one-dimensional array: out of line, so that the fast paths stay small.
    [[gnu::noinline]] Variant ElementGeneral();
    [[gnu::noinline]] void SetElementGeneral(const Variant& value);
    // Whether the designator has one index and the helper takes one: known at the first use,
    // which also sets indexRoot_.
    bool SingleIndex();
    // Stores the index values into the helper's parameters.
    void PrepareHelper();
    // Stores the one index value [index] into the helper's parameter.
    void PrepareHelper(Variant&& index);

    std::int8_t singleIndex_ = -1;
    // With a single index that is an expression tree: its root (refers only); set by the first
    // use, nullptr until then.
    TfsExpressionNode* indexRoot_ = nullptr;
};

// A call of a script function or procedure that is the whole designator (f(a, b)).
class TfsCallDesignator : public TfsDesignator {
  public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override;
    // The call (GetValue without the virtual hop; inline in designator.cpp).
    Variant Call();

  private:
    // Decides, at the first call, how calls go (a function's parameters are fixed once the
    // program is built): the general walk for a macro or var parameters, else the count of
    // arguments to pass.
    void PlanCall();
    // Passes the planned arguments to [proc]'s parameters and calls it, [recursive] telling
    // whether it was executing already (inline in designator.cpp).
    Variant PassAndInvoke(TfsProcVariable* proc, bool recursive);

    static constexpr std::int8_t kUnplanned = -2;
    static constexpr std::int8_t kGeneralWalk = -1;
    std::int8_t arguments_ = kUnplanned;
    TfsCustomVariable* firstArgument_ = nullptr;  // refers only; with one argument
    TfsParamItem* firstParameter_ = nullptr;      // refers only; nullptr when read-only
    // The one argument's expression tree when it computes from two stored operands (n - 1),
    // with where they are stored (read hooks are attached when variables are declared, so
    // what the first call finds holds for every later one); nullptr otherwise. Refer only.
    TfsExpressionNode* firstArithmetic_ = nullptr;
    const Variant* firstLeft_ = nullptr;
    const Variant* firstRight_ = nullptr;
};

// Makes the specialised designator for [designator]'s kind (taking over its steps), or returns
// [designator] itself for dkOther.
std::unique_ptr<TfsDesignator> SpecialiseDesignator(std::unique_ptr<TfsDesignator> designator);

}  // namespace kolvane
