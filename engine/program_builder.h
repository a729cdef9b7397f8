// The program builder: turns a syntax tree (the IL script of the grammar walker) into the
// executable objects of a script — variables, constants, arrays and functions as items,
// statements, expressions and designators.
//
// Names are resolved and types checked here, once, so that most faults of a script are compile
// errors with the position of the offending construct (ErrorPos always names the element being
// built). The builder understands the element vocabulary the four grammars share. DoDesignator
// is also called at run time to bind a late-bound designator on its first use.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/designator.h"
#include "engine/expression.h"
#include "engine/script.h"
#include "engine/statements.h"
#include "engine/xml_document.h"

namespace kolvane {

// What a designator is built for: a plain reference, the object of a "new", of a "delete".
enum class TfsEmitOp : std::uint8_t { emNone, emCreate, emFree };

class TfsProgramBuilder {
  public:
    // A builder for [program]. [needDeclareVars] comes from the grammar (true when there is
    // none, as in late binding); [grammarTypes] is the grammar's types element or nullptr;
    // [sourceText] is the text the tree was built from (for expression sources).
    TfsProgramBuilder(TfsScript* program, bool needDeclareVars, const TfsXMLItem* grammarTypes,
                      std::u16string sourceText);

    // Builds [ilScript]'s root into the program. Never raises: a fault ends up in the
    // program's ErrorMsg, ErrorPos and ErrorUnit.
    void ParseILScript(TfsXMLDocument& ilScript);
    // Builds one designator from the dsgn element [xi] for the script [prog]; raises on error.
    std::unique_ptr<TfsDesignator> DoDesignator(const TfsXMLItem* xi, TfsScript* prog,
                                                TfsEmitOp emitOp);

    const std::u16string& ErrorPos() const { return errorPos_; }
    // Marks the builder as binding a designator at run time: a member step after a value that
    // is still Null is then an error instead of another postponement.
    void SetBindingAtRunTime() { bindingAtRunTime_ = true; }

  private:
    struct WithEntry {
        std::u16string name;  // the hidden variable's name
        TfsCustomVariable* variable;
        TfsWithStmt* statement;
    };

    void BuildProgram(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void DeclareFunctions(const TfsXMLItem* element, TfsScript* script);
    void DeclareFunction(const TfsXMLItem* element, TfsScript* script);
    void BuildStatement(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    // The children of [element] from [first] to before [last] as statements into [list].
    void BuildStatements(const TfsXMLItem* element, int first, int last, TfsScript* script,
                         TfsStatement* list);
    void BuildFunctionBody(const TfsXMLItem* element, TfsScript* script);
    void BuildVar(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildConst(const TfsXMLItem* element, TfsScript* script);
    TfsCustomVariable* BuildVariable(const TfsXMLItem* declaration, TfsScript* script, bool varFlag,
                                     bool isParameter, TfsStatement* list,
                                     const std::u16string& name);
    std::unique_ptr<TfsExpression> BuildExpression(const TfsXMLItem* element, TfsScript* script);
    void AddExpressionParts(TfsExpression& expression, const TfsXMLItem* element,
                            TfsScript* script);
    TfsSetExpression* BuildSet(const TfsXMLItem* element, TfsScript* script);
    void BuildAssignment(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildWith(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildUses(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);

    // The with statement supplying [name] as the first step, if any (see DoDesignator).
    bool ApplyWith(TfsDesignator& designator, TfsDesignatorItem& item, const std::u16string& name,
                   TfsScript* script, const TfsXMLItem* xi, bool& lateBound);
    // Finalizes [designator] as late-bound to [source] (bound on its first evaluation).
    void MakeLateBound(TfsDesignator& designator, const TfsXMLItem* source);
    // Checks the argument counts and types of every step; pads omitted arguments.
    void CheckArguments(TfsDesignator& designator);
    // Adds automation steps for the children of [xi] from [from] on.
    void BuildAutomationSteps(TfsDesignator& designator, const TfsXMLItem* xi, int from);

    TfsCustomVariable* ResolveName(TfsScript* script, const std::u16string& name);
    void CheckRedeclared(TfsScript* script, const std::u16string& name);
    TfsVarType ResolveType(std::u16string& name);
    // Sets ErrorPos from [element]'s position.
    void SetPos(const TfsXMLItem* element);
    // The source text between two position texts (empty when either lies outside the text).
    std::u16string SourceBetween(std::u16string_view from, std::u16string_view to) const;

    TfsScript* program_;
    bool needDeclareVars_;
    const TfsXMLItem* grammarTypes_;
    const TfsXMLItem* treeTypes_ = nullptr;
    const TfsXMLItem* progRoot_ = nullptr;
    std::u16string sourceText_;
    std::u16string errorPos_;
    std::u16string unitName_;
    std::vector<WithEntry> withList_;
    bool bindingAtRunTime_ = false;
    // The functions declared by the declaration pass, by their element.
    std::unordered_map<const TfsXMLItem*, TfsProcVariable*> declared_;
};

}  // namespace kolvane
