// The program builder: turns a syntax tree (the IL script of the grammar walker) into the
// executable objects of a script — variables, constants, arrays and functions as items,
// statements, expressions and designators.
//
// Names are resolved and types checked here, once, so that most faults of a script are compile
// errors with the position of the offending construct (ErrorPos always names the element being
// built). The builder understands the element vocabulary the four grammars share: each element
// kind has its own builder function, found through one table keyed by the element's name
// (program_builder_table.cpp). DoDesignator is also called at run time to bind a late-bound
// designator on its first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/designator.h"
#include "engine/expression.h"
#include "engine/script.h"
#include "engine/statements.h"
#include "engine/xml_document.h"
#include "util/stop_request.h"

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

    // The element kinds the builder tells apart; kOther stands for every other name.
    enum class NodeKind : std::uint8_t {
        kOther,
        kAddr,
        kArray,
        kAssignStmt,
        kBreak,
        kCallStmt,
        kCaseSelector,
        kCaseStmt,
        kCompoundStmt,
        kConst,
        kContinue,
        kCppForStmt,
        kDelete,
        kDim,
        kDownto,
        kDsgn,
        kEmpty,
        kExceptStmt,
        kExit,
        kExpr,
        kFinallyStmt,
        kForStmt,
        kFunction,
        kIdent,
        kIfStmt,
        kInit,
        kInverse,
        kModificator,
        kNew,
        kNode,
        kNumber,
        kOp,
        kParameters,
        kProcedure,
        kRange,
        kRepeatStmt,
        kReturn,
        kSet,
        kString,
        kTryStmt,
        kUses,
        kVar,
        kVarParam,
        kVarParams,
        kVbForStmt,
        kWhileStmt,
        kWith,
    };
    // Builds [element] as a statement into [list].
    using StatementBuilder = void (TfsProgramBuilder::*)(const TfsXMLItem* element,
                                                         TfsScript* script, TfsStatement* list);
    // Adds [part] to [expression]; [lastPart] tells whether it ends its parent element.
    using PartBuilder = void (TfsProgramBuilder::*)(TfsExpression& expression,
                                                    const TfsXMLItem* part, bool lastPart,
                                                    TfsScript* script);
    // One row of the node table: an element name (lower case), its kind, and what the element
    // builds as a statement and as a part of an expression (nullptr: nothing).
    struct NodeRow {
        std::u16string_view name;
        NodeKind kind;
        StatementBuilder statement;
        PartBuilder part;
    };
    // The row for the element name [name], compared ignoring ASCII case; nullptr for names the
    // builder does not act on.
    static const NodeRow* FindNode(std::u16string_view name);
    static NodeKind KindOf(const TfsXMLItem* item);
    static bool Is(const TfsXMLItem* item, NodeKind kind) { return KindOf(item) == kind; }

    void BuildProgram(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void DeclareFunctions(const TfsXMLItem* element, TfsScript* script);
    void DeclareFunction(const TfsXMLItem* element, TfsScript* script);
    // Sets ErrorPos from [element] and calls the builder of its kind (nothing for kinds that
    // build no statement).
    void BuildStatement(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    // The children of [element] from [first] to before [last] as statements into [list].
    void BuildStatements(const TfsXMLItem* element, int first, int last, TfsScript* script,
                         TfsStatement* list);
    // Appends [statement] to [list] and records the line at [pos] as code.
    void AddStatement(TfsStatement* list, std::unique_ptr<TfsStatement> statement,
                      const std::u16string& pos);

    // The statement builders, one per element kind (see the table).
    void BuildCompoundStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildVar(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildConst(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildProcedure(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildFunction(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildUses(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildWith(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildAssignStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildCallStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildIfStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildCaseStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildForStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildVbForStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildCppForStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildWhileStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildRepeatStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildTryStmt(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildBreak(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildContinue(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildExit(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildReturn(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    void BuildDelete(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);

    // The body of a function declared by the declaration pass (or declared here when it was
    // not).
    void BuildFunctionBody(const TfsXMLItem* element, TfsScript* script);
    // What the two Pascal-style and Basic-style for loops share: the loop variable, the bound
    // expressions (at most [wanted]), downto and where the body starts.
    struct ForHead {
        TfsCustomVariable* variable = nullptr;
        std::vector<const TfsXMLItem*> expressions;
        int bodyStart = 0;
        bool down = false;
    };
    ForHead ReadForHead(const TfsXMLItem* element, TfsScript* script, std::size_t wanted);
    // The bound expression [item] of a for loop, checked against its variable.
    TfsExpression* BuildForBound(const ForHead& head, const TfsXMLItem* item, TfsScript* script);
    // The assignment of an assignstmt element into [list], without recording its line.
    void BuildAssignment(const TfsXMLItem* element, TfsScript* script, TfsStatement* list);
    TfsCustomVariable* BuildVariable(const TfsXMLItem* declaration, TfsScript* script, bool varFlag,
                                     bool isParameter, TfsStatement* list,
                                     const std::u16string& name);

    std::unique_ptr<TfsExpression> BuildExpression(const TfsXMLItem* element, TfsScript* script);
    // Adds the children of [element] to [expression] in document order, each through the part
    // builder of its kind.
    void AddExpressionParts(TfsExpression& expression, const TfsXMLItem* element,
                            TfsScript* script);
    // The expression part builders, one per element kind (see the table).
    void AddOpPart(TfsExpression& expression, const TfsXMLItem* part, bool lastPart,
                   TfsScript* script);
    void AddConstPart(TfsExpression& expression, const TfsXMLItem* part, bool lastPart,
                      TfsScript* script);
    void AddDsgnPart(TfsExpression& expression, const TfsXMLItem* part, bool lastPart,
                     TfsScript* script);
    void AddSetPart(TfsExpression& expression, const TfsXMLItem* part, bool lastPart,
                    TfsScript* script);
    void AddNewPart(TfsExpression& expression, const TfsXMLItem* part, bool lastPart,
                    TfsScript* script);
    void AddExprPart(TfsExpression& expression, const TfsXMLItem* part, bool lastPart,
                     TfsScript* script);
    TfsSetExpression* BuildSet(const TfsXMLItem* element, TfsScript* script);

    // Adds the step of the node child [k] of the dsgn element [xi] to [designator]; true when
    // that finished the designator (late-bound or automation steps) and it is to be returned
    // as it is.
    bool AddNodeStep(TfsDesignator& designator, const TfsXMLItem* xi, int k, TfsScript* script,
                     TfsEmitOp emitOp);
    // Makes [designator] the reference to the function named by the leaf after the addr child.
    void AddAddrStep(TfsDesignator& designator, const TfsXMLItem* xi, int k, TfsScript* script);
    TfsCustomVariable* OwnedComponentStep(TfsScript* script, const Variant& value,
                                          std::u16string_view name);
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
    std::u16string SourceBetween(std::u16string_view from, std::u16string_view to);

    TfsScript* program_;
    bool needDeclareVars_;
    const TfsXMLItem* grammarTypes_;
    const TfsXMLItem* treeTypes_ = nullptr;
    const TfsXMLItem* progRoot_ = nullptr;
    std::u16string sourceText_;
    // Where each line of sourceText_ begins; filled on the first SourceBetween.
    std::vector<std::size_t> lineStarts_;
    std::u16string errorPos_;
    StopPoll stopPoll_;  // a stop request ends a long build
    std::u16string unitName_;
    std::vector<WithEntry> withList_;
    bool bindingAtRunTime_ = false;
    // The functions declared by the declaration pass, by their element.
    std::unordered_map<const TfsXMLItem*, TfsProcVariable*> declared_;
};

}  // namespace kolvane
