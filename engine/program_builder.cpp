// The program builder: declarations, statements, expressions and designators from the syntax
// tree, with name resolution and type checks at their positions.
#include "engine/program_builder.h"

#include <typeinfo>
#include <unordered_map>

#include "engine/messages.h"
#include "engine/object_handles.h"
#include "engine/platform_object.h"
#include "engine/tokenizer.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/stream.h"

namespace kolvane {

namespace {

std::u16string TextOf(const TfsXMLItem* item) {
    return item->Prop(u"text");
}

// ReadForHead uses this to refuse a loop counter whose name resolves to something other than a
// plain variable, such as a class, which has a kind of its own.
bool IsVariableKind(const TfsCustomVariable* variable) {
    const TfsVariableKind kind = variable->Kind();
    return kind == TfsVariableKind::Variable || kind == TfsVariableKind::StringVariable;
}

[[noreturn]] void RaiseQuoted(const char* prefix, std::u16string_view name) {
    RaiseEngineError(QuotedNameMessage(prefix, name));
}

}  // namespace

// The grammar's type list is kept as a bare pointer, so it has to outlive the builder. The source
// text must be the one the tree's positions refer to, because SourceBetween cuts expression texts
// out of it by line and column.
TfsProgramBuilder::TfsProgramBuilder(TfsScript* program, bool needDeclareVars,
                                     const TfsXMLItem* grammarTypes, std::u16string sourceText)
    : program_(program),
      needDeclareVars_(needDeclareVars),
      grammarTypes_(grammarTypes),
      sourceText_(std::move(sourceText)) {}

// An element without a position leaves the previous one standing, so an error raised while
// handling it is reported at the last element that had one. Code that moves on to children has to
// set the position back itself if later errors belong to the parent.
void TfsProgramBuilder::SetPos(const TfsXMLItem* element) {
    std::u16string pos = element->Prop(u"pos");
    if (!pos.empty()) errorPos_ = std::move(pos);
}

// --- Entry ----------------------------------------------------------------------------------

void TfsProgramBuilder::ParseILScript(TfsXMLDocument& ilScript) {
    // State left by an earlier build is dropped before anything is read. Errors do not leave this
    // method: the handlers below write message, position and unit into the program instead, taking
    // the position from wherever SetPos or a check last put it.
    withList_.clear();
    program_->errorUnit_.clear();
    unitName_.clear();
    declared_.clear();
    TfsXMLItem* root = ilScript.Root();
    const int typesIndex = root->Find(u"types");
    // This points into the document passed in, so it is good only while that document lives. It
    // has to be set before BuildProgram, since ResolveType consults it for every declared type.
    treeTypes_ = typesIndex >= 0 ? root->Items(typesIndex) : nullptr;
    try {
        BuildProgram(root, program_, program_->Statement());
        program_->errorPos_.clear();
    } catch (const Error& error) {
        program_->errorMsg_ = Utf8ToText(error.Message());
        program_->errorPos_ = errorPos_;
        program_->errorUnit_ = unitName_;
    } catch (const std::exception& error) {
        program_->errorMsg_ = Utf8ToText(PlatformErrorOf(error).Message());
        program_->errorPos_ = errorPos_;
        program_->errorUnit_ = unitName_;
    }
}

// --- Programs and functions -----------------------------------------------------------------

void TfsProgramBuilder::BuildProgram(const TfsXMLItem* element, TfsScript* script,
                                     TfsStatement* list) {
    // BuildProgram nests, once for each function body and once for each used unit, so the
    // enclosing root is kept on the stack and put back when the inner one is done.
    const TfsXMLItem* const savedRoot = progRoot_;
    progRoot_ = element;
    // Functions are declared before a single statement is built, so a call may stand above the
    // function it names. If A calls B and B comes later in the text, B already has its variable
    // and parameter list when A's body is built, and the arguments can be checked.
    DeclareFunctions(element, script);
    for (int i = 0; i < element->Count(); ++i) BuildStatement(element->Items(i), script, list);
    progRoot_ = savedRoot;
}

// The walk goes into plain blocks but not into functions. A function nested in another is declared
// when BuildFunctionBody runs BuildProgram on the outer one, and so lands in the outer function's
// scope rather than in this one.
void TfsProgramBuilder::DeclareFunctions(const TfsXMLItem* element, TfsScript* script) {
    for (int i = 0; i < element->Count(); ++i) {
        const TfsXMLItem* child = element->Items(i);
        const NodeKind kind = KindOf(child);
        if (kind == NodeKind::kCompoundStmt) {
            DeclareFunctions(child, script);
        } else if (kind == NodeKind::kProcedure || kind == NodeKind::kFunction) {
            DeclareFunction(child, script);
        }
    }
}

// Creates the function's variable, its Result and its parameters, but not its body. The body
// follows when the statement pass reaches the same element and BuildFunctionBody looks the
// variable up in declared_.
void TfsProgramBuilder::DeclareFunction(const TfsXMLItem* element, TfsScript* script) {
    SetPos(element);
    std::u16string name;
    std::u16string typeName;
    TfsVarType typ = TfsVarType::fvtInt;
    bool isFunc = false;
    // A procedure element carries its name as the first child, whatever that child is called,
    // while a function's name and type are looked up by element name and may stand in either
    // order.
    if (Is(element, NodeKind::kProcedure)) {
        if (element->Count() > 0) name = TextOf(element->Items(0));
    } else {
        const int nameIndex = element->Find(u"name");
        if (nameIndex >= 0) name = TextOf(element->Items(nameIndex));
        const int typeIndex = element->Find(u"type");
        if (typeIndex >= 0) {
            SetPos(element->Items(typeIndex));
            typeName = TextOf(element->Items(typeIndex));
            std::u16string lower = UpperCaseName(typeName);
            // The comparison ignores case. A void function keeps isFunc false, so it gets no
            // Result variable below, although its type code is Variant just like that of a
            // function without a stated type.
            if (lower == u"VOID") {
                typ = TfsVarType::fvtVariant;
            } else {
                std::u16string resolved = typeName;
                typ = ResolveType(resolved);
                isFunc = true;
            }
        } else {
            // With no type written, the function still returns something: it counts as a function
            // with a Variant Result.
            typ = TfsVarType::fvtVariant;
            isFunc = true;
        }
        SetPos(element);
    }
    // Checked before the variable is created, so a duplicate name raises while there is nothing
    // yet to clean up. The position was set back to the function element above, which is where the
    // error is reported.
    CheckRedeclared(script, name);
    auto* proc = new TfsProcVariable(name, typ, typeName, script, isFunc);
    proc->sourcePos_ = element->Prop(u"pos");
    proc->sourceUnit_ = unitName_;
    // The name goes into the scope before parameters and body are handled, which lets the body
    // call its own function.
    script->Add(name, proc);
    // The key is the address of the tree element, so the body is matched to its declaration by
    // node and not by name.
    declared_[element] = proc;
    TfsScript* local = proc->Prog();
    if (isFunc) {
        TfsVariable* result;
        if (typ == TfsVarType::fvtString || typ == TfsVarType::fvtChar) {
            result = new TfsStringVariable(u"Result", typ, typeName);
        } else {
            result = new TfsVariable(u"Result", typ, typeName);
        }
        result->onGetVarValue_ = program_->onGetVarValue_;
        local->Add(u"Result", result);
        // The function's variable keeps a direct link to its Result, which is also registered in
        // the local scope so that the body can assign to it by name.
        proc->refItem_ = result;
    }
    for (int i = 0; i < element->Count(); ++i) {
        const TfsXMLItem* parameters = element->Items(i);
        if (!Is(parameters, NodeKind::kParameters)) continue;
        // Two markers make a parameter pass by reference, with different reach. A varparams
        // element covers the whole next var group, while a varparam leaf covers just the next
        // ident inside its group. For varparams, var(a, b), var(c), both a and b are by reference
        // and c is by value.
        bool nextGroupIsVar = false;
        for (int g = 0; g < parameters->Count(); ++g) {
            const TfsXMLItem* group = parameters->Items(g);
            if (Is(group, NodeKind::kVarParams)) {
                nextGroupIsVar = true;
                continue;
            }
            if (!Is(group, NodeKind::kVar)) continue;
            bool varLeaf = false;
            for (int k = 0; k < group->Count(); ++k) {
                const TfsXMLItem* leaf = group->Items(k);
                if (Is(leaf, NodeKind::kVarParam)) {
                    varLeaf = true;
                    continue;
                }
                if (!Is(leaf, NodeKind::kIdent)) continue;
                SetPos(leaf);
                const std::u16string paramName = TextOf(leaf);
                CheckRedeclared(local, paramName);
                // The cast holds because the isParameter argument is true, which makes
                // BuildVariable create a TfsParamItem. The null list makes it evaluate a default
                // value at once instead of adding an assignment statement.
                auto* param = static_cast<TfsParamItem*>(BuildVariable(
                    group, local, nextGroupIsVar || varLeaf, true, nullptr, paramName));
                // At this point value_ holds either the evaluated default or the type's initial
                // value. It is saved because CheckArguments passes defValue_ for arguments a call
                // leaves out.
                param->defValue_ = param->value_;
                // One object serves both as entry in the function's parameter list, which calls
                // are checked against, and as local variable the body finds by name.
                proc->Add(param);
                local->Add(paramName, param);
                varLeaf = false;
            }
            nextGroupIsVar = false;
        }
    }
}

void TfsProgramBuilder::BuildFunctionBody(const TfsXMLItem* element, TfsScript* script) {
    auto found = declared_.find(element);
    if (found == declared_.end()) {
        // A function inside a statement other than a plain block was not seen by the
        // declaration pass: declare it where it stands.
        DeclareFunction(element, script);
        found = declared_.find(element);
    }
    TfsProcVariable* proc = found->second;
    // The body is built as a program of its own, with the function's scope and statement list, so
    // functions nested in it are declared first there too.
    BuildProgram(element, proc->Prog(), proc->Prog()->Statement());
}

// --- Names and types ------------------------------------------------------------------------

TfsCustomVariable* TfsProgramBuilder::ResolveName(TfsScript* script, const std::u16string& name) {
    // An existing name wins in either mode; needDeclareVars_ matters just for unknown ones.
    // Callers set the position beforehand, since the error is reported at errorPos_.
    if (TfsCustomVariable* found = script->Find(name)) return found;
    if (needDeclareVars_) RaiseQuoted(kUndeclaredIdentifier, name);
    // Undeclared names become Variant globals of the compiled program.
    auto* variable = new TfsVariable(name, TfsVarType::fvtVariant, u"Variant");
    variable->onGetVarValue_ = program_->onGetVarValue_;
    // The variable is added to the whole program even when the name was met inside a function, so
    // it outlasts that function's scope.
    program_->Add(name, variable);
    return variable;
}

// Looks at the given scope alone, so a local variable or parameter may carry the name of something
// declared outside its function.
void TfsProgramBuilder::CheckRedeclared(TfsScript* script, const std::u16string& name) {
    if (script->FindLocal(name) != nullptr) RaiseQuoted(kIdentifierRedeclared, name);
}

// The name is both input and output: a mapped type replaces it, and callers store the replacement
// as the variable's type name. The script's own type list is searched before the grammar's, and
// the first list containing the name ends the search even if its entry maps to nothing.
TfsVarType TfsProgramBuilder::ResolveType(std::u16string& name) {
    for (const TfsXMLItem* types : {treeTypes_, grammarTypes_}) {
        if (types == nullptr) continue;
        const int index = types->Find(name);
        if (index >= 0) {
            std::u16string mapped = types->Items(index)->Prop(u"type");
            if (!mapped.empty()) name = mapped;
            break;
        }
    }
    const TfsVarType typ = TypeCodeFromName(name, program_);
    // A name that is coded as a class still has to be a class the program knows. Without this
    // check a misspelt type would surface only later, when a member of the variable is looked up.
    if (typ == TfsVarType::fvtClass && program_->FindClass(name) == nullptr) {
        RaiseQuoted(kUnknownType, name);
    }
    return typ;
}

// --- Variables and constants ----------------------------------------------------------------

TfsCustomVariable* TfsProgramBuilder::BuildVariable(const TfsXMLItem* declaration,
                                                    TfsScript* script, bool varFlag,
                                                    bool isParameter, TfsStatement* list,
                                                    const std::u16string& name) {
    // The caller has set the position to the variable's ident. It is saved here because reading
    // the type and the array dimensions moves errorPos_ on.
    const std::u16string startPos = errorPos_;
    std::u16string typeName = u"Variant";
    const int typeIndex = declaration->Find(u"type");
    if (typeIndex >= 0) {
        SetPos(declaration->Items(typeIndex));
        typeName = TextOf(declaration->Items(typeIndex));
    }
    // The place of the type tells the two declaration styles apart, and with them how far an array
    // or init child reaches. In "int a[5], b" the scan for a takes the array and stops at b. In
    // "a, b: array ..." the scan for a passes over b and finds the shared array behind it.
    const bool typeFirst = typeIndex == 0;
    TfsVarType typ = ResolveType(typeName);
    Variant initial;
    switch (typ) {
        case TfsVarType::fvtBool:
            initial = Variant::FromBoolean(false);
            break;
        case TfsVarType::fvtChar:
        case TfsVarType::fvtString:
            initial = Variant::FromText(u"");
            break;
        case TfsVarType::fvtInt:
        // A class variable starts with handle 0, which AddNodeStep reads as "no object yet" when
        // it decides whether a member can be bound later.
        case TfsVarType::fvtClass:
            initial = Variant::FromInteger(0);
            break;
        case TfsVarType::fvtFloat:
            initial = Variant::FromDouble(0);
            break;
        default:
            initial = Variant::Null();
            break;
    }

    // The children qualifying the variable follow its ident leaf.
    int identIndex = -1;
    for (int i = 0; i < declaration->Count(); ++i) {
        const TfsXMLItem* child = declaration->Items(i);
        if (Is(child, NodeKind::kIdent) && TextOf(child) == name) {
            identIndex = i;
            break;
        }
    }
    const TfsXMLItem* arrayElement = nullptr;
    const TfsXMLItem* initElement = nullptr;
    // If the ident was not found, identIndex is -1 and the loop does not run, which leaves the
    // variable without array or initial value.
    for (int i = identIndex + 1; identIndex >= 0 && i < declaration->Count(); ++i) {
        const TfsXMLItem* child = declaration->Items(i);
        const NodeKind kind = KindOf(child);
        if (typeFirst && kind == NodeKind::kIdent) break;
        if (kind == NodeKind::kArray) arrayElement = child;
        if (kind == NodeKind::kInit) initElement = child;
    }

    TfsArrayHelper* helper = nullptr;
    // Kept apart because typ becomes fvtArray below, while the helper needs the type of the single
    // elements.
    const TfsVarType elementTyp = typ;
    if (arrayElement != nullptr) {
        ArrayBound bounds[kMaxArrayDimensions];
        int dimensions = 0;
        for (int i = 0; i < arrayElement->Count(); ++i) {
            const TfsXMLItem* dim = arrayElement->Items(i);
            if (!Is(dim, NodeKind::kDim)) continue;
            SetPos(dim);
            // Tested before the bounds are stored, so a declaration with one dimension too many
            // raises instead of writing past the end of the bounds array.
            if (dimensions == kMaxArrayDimensions) RaiseVariantInvalidOp();
            std::int32_t values[2] = {0, 0};
            int count = 0;
            const TfsXMLItem* previous = nullptr;
            for (int k = 0; k < dim->Count() && count < 2; ++k) {
                const TfsXMLItem* bound = dim->Items(k);
                if (!Is(bound, NodeKind::kExpr)) continue;
                // A grammar that tries "low .. high" before a lone size (Pascal) leaves the
                // expression of the failed range attempt in the tree: an expression starting
                // where the one before it started is that same text again, not a second bound.
                if (previous != nullptr && bound->Prop(u"pos") == previous->Prop(u"pos")) continue;
                previous = bound;
                // Bounds are evaluated here, during the build, so they can use constants and
                // values known now but not what the script computes when it runs.
                values[count++] = BuildExpression(bound, script)->GetValue().ToInteger();
            }
            // A lone expression is a size: 10 becomes the range 0 to 9. Two expressions are the
            // low and high bound as written, so 1 and 5 stay 1 to 5. A dimension with no
            // expression keeps the zeros it started with and has the single index 0.
            if (count == 1) {
                bounds[dimensions] = {0, values[0] - 1};
            } else {
                bounds[dimensions] = {values[0], values[1]};
            }
            ++dimensions;
        }
        // An array written without any dimension gets one, with the single index 0.
        if (dimensions == 0) {
            bounds[0] = {0, 0};
            dimensions = 1;
        }
        initial = Variant::MakeArray(std::span<const ArrayBound>(bounds, dimensions));
        typ = TfsVarType::fvtArray;
        // The helper is registered without a name, so scripts cannot reach it directly. The
        // variable links to it through refItem_, and AddNodeStep takes it from there when the
        // variable is indexed.
        helper = new TfsArrayHelper(u"", dimensions, elementTyp, typeName);
        script->Add(u"", helper);
    }

    // Held by a smart pointer until the return, because building or checking the initial value
    // below may raise and would otherwise leave the variable behind.
    std::unique_ptr<TfsCustomVariable> variable;
    if (isParameter) {
        variable =
            std::make_unique<TfsParamItem>(name, typ, typeName, initElement != nullptr, varFlag);
    } else if (typ == TfsVarType::fvtChar || typ == TfsVarType::fvtString) {
        variable = std::make_unique<TfsStringVariable>(name, typ, typeName);
    } else {
        variable = std::make_unique<TfsVariable>(name, typ, typeName);
    }
    variable->value_ = initial;
    variable->refItem_ = helper;
    variable->sourcePos_ = startPos;
    variable->sourceUnit_ = unitName_;
    variable->onGetVarValue_ = program_->onGetVarValue_;

    if (initElement != nullptr) {
        const int exprIndex = initElement->Find(u"expr");
        if (exprIndex >= 0) {
            const TfsXMLItem* exprElement = initElement->Items(exprIndex);
            // The variable is not in the scope yet: the caller adds it after this method returns.
            // A variable's own name inside its initial value therefore does not refer to the
            // variable being declared.
            std::unique_ptr<TfsExpression> expression = BuildExpression(exprElement, script);
            CheckAssignAccepts(*variable, *expression, program_);
            // Without a statement list, as for parameters, the value is computed now and stays in
            // the variable. With one, the variable keeps its type's initial value until the
            // assignment built below runs.
            if (list == nullptr) {
                variable->value_ = expression->GetValue();
            } else {
                // The variable receives its value when execution reaches the declaration.
                auto statement = std::make_unique<TfsAssignmentStmt>(script, unitName_,
                                                                     declaration->Prop(u"pos"));
                auto designator = std::make_unique<TfsVariableDesignator>(script);
                auto* step = new TfsDesignatorItem();
                // The step is linked to the variable by hand. DoDesignator could not build it,
                // since a lookup by name would not find a variable that is still outside the
                // scope.
                step->ref_ = variable.get();
                step->sourcePos_ = startPos;
                designator->Add(step);
                designator->Finalize();
                statement->designator_ = designator.release();
                statement->expression_ = expression.release();
                statement->Optimize();
                list->Add(statement.release());
            }
        }
    }
    return variable.release();
}

// var: <var> [type] ident [array] [init] ... [type] </var> — type first (C) or last (Pascal)
void TfsProgramBuilder::BuildVar(const TfsXMLItem* element, TfsScript* script, TfsStatement* list) {
    // One element may declare several variables, and each ident gets its own. A variable is added
    // to the scope before the next is built, so in "int a = 1, b = a" the second initial value
    // finds a.
    for (int i = 0; i < element->Count(); ++i) {
        const TfsXMLItem* child = element->Items(i);
        if (!Is(child, NodeKind::kIdent)) continue;
        SetPos(child);
        const std::u16string name = TextOf(child);
        CheckRedeclared(script, name);
        TfsCustomVariable* variable = BuildVariable(element, script, false, false, list, name);
        script->Add(name, variable);
    }
}

// const: <const> ident expr </const>
void TfsProgramBuilder::BuildConst(const TfsXMLItem* element, TfsScript* script,
                                   TfsStatement* /*list*/) {
    // The element needs both ident and expression; with fewer children nothing is declared.
    if (element->Count() < 2) return;
    SetPos(element->Items(0));
    const std::u16string name = TextOf(element->Items(0));
    CheckRedeclared(script, name);
    std::unique_ptr<TfsExpression> expression = BuildExpression(element->Items(1), script);
    // The constant takes type and value from its expression, which is evaluated once here and then
    // discarded. Later uses read the stored value and do not compute it again.
    auto* constant = new TfsVariable(name, expression->typ_, expression->typeName_);
    constant->value_ = expression->GetValue();
    constant->isReadOnly_ = true;
    constant->sourcePos_ = element->Prop(u"pos");
    constant->sourceUnit_ = unitName_;
    script->Add(name, constant);
}

// --- Statements -----------------------------------------------------------------------------

void TfsProgramBuilder::BuildStatement(const TfsXMLItem* element, TfsScript* script,
                                       TfsStatement* list) {
    stopPoll_.Tick();
    SetPos(element);
    // The row for the element's name holds a pointer to the Build method that handles it. The
    // position was set before this lookup, so even an element that builds nothing moves errorPos_.
    const NodeRow* row = FindNode(element->Name());
    // parameters, name, type, empty and the like build nothing.
    if (row == nullptr || row->statement == nullptr) return;
    (this->*row->statement)(element, script, list);
}

// The end index is exclusive. A while loop, for example, passes 1 and its child count, which
// leaves out the condition at index 0.
void TfsProgramBuilder::BuildStatements(const TfsXMLItem* element, int first, int last,
                                        TfsScript* script, TfsStatement* list) {
    for (int i = first; i < last; ++i) BuildStatement(element->Items(i), script, list);
}

// Hands the statement to the list and records its position as a code line, so it is called after
// the statement is complete. BuildAssignment adds to the list directly instead, because its
// callers record the line themselves, with the position of the outer element.
void TfsProgramBuilder::AddStatement(TfsStatement* list, std::unique_ptr<TfsStatement> statement,
                                     const std::u16string& pos) {
    list->Add(statement.release());
    program_->AddCodeLine(unitName_, pos);
}

// compoundstmt: <compoundstmt> statement* </compoundstmt> — no scope of its own
void TfsProgramBuilder::BuildCompoundStmt(const TfsXMLItem* element, TfsScript* script,
                                          TfsStatement* list) {
    BuildStatements(element, 0, element->Count(), script, list);
}

// procedure: <procedure> name [parameters] statement* </procedure>
void TfsProgramBuilder::BuildProcedure(const TfsXMLItem* element, TfsScript* script,
                                       TfsStatement* /*list*/) {
    BuildFunctionBody(element, script);
}

// function: <function> name [parameters] [type] statement* </function>
void TfsProgramBuilder::BuildFunction(const TfsXMLItem* element, TfsScript* script,
                                      TfsStatement* /*list*/) {
    BuildFunctionBody(element, script);
}

// Shared by the assignment statement, by "return E" and its made-up tree, so the checks on target
// and type are the same for both. If target or value is missing it adds nothing, and BuildReturn
// compares the list's count to notice that.
void TfsProgramBuilder::BuildAssignment(const TfsXMLItem* element, TfsScript* script,
                                        TfsStatement* list) {
    const TfsXMLItem* target = nullptr;
    const TfsXMLItem* value = nullptr;
    std::u16string modificator;
    for (int i = 0; i < element->Count(); ++i) {
        const TfsXMLItem* child = element->Items(i);
        const NodeKind kind = KindOf(child);
        // The first designator is the target, while for value and modificator the last one found
        // counts.
        if (kind == NodeKind::kDsgn && target == nullptr) target = child;
        if (kind == NodeKind::kModificator) modificator = TextOf(child);
        if (kind == NodeKind::kExpr) value = child;
    }
    if (target == nullptr || value == nullptr) return;
    std::unique_ptr<TfsDesignator> designator = DoDesignator(target, script, TfsEmitOp::emNone);
    std::unique_ptr<TfsExpression> expression = BuildExpression(value, script);
    // Tested once both sides are built, so an error inside either side is reported before the
    // complaint that the target cannot be assigned.
    if (designator->isReadOnly_) RaiseEngineError(kLeftSideCannotBeAssigned);
    CheckAssignAccepts(*designator, *expression, program_);
    // When the script wrote no operator, the expression is given the target and may answer with
    // one itself. An answer of "+" then leads to TfsAssignPlusStmt although the source has a plain
    // assignment. An empty answer, or text other than the four operators below, gives the plain
    // statement.
    if (modificator.empty()) modificator = expression->Optimize(designator.get());
    const std::u16string pos = element->Prop(u"pos");
    std::unique_ptr<TfsAssignmentStmt> statement;
    if (modificator == u"+") {
        statement = std::make_unique<TfsAssignPlusStmt>(script, unitName_, pos);
    } else if (modificator == u"-") {
        statement = std::make_unique<TfsAssignMinusStmt>(script, unitName_, pos);
    } else if (modificator == u"*") {
        statement = std::make_unique<TfsAssignMulStmt>(script, unitName_, pos);
    } else if (modificator == u"/") {
        statement = std::make_unique<TfsAssignDivStmt>(script, unitName_, pos);
    } else {
        statement = std::make_unique<TfsAssignmentStmt>(script, unitName_, pos);
    }
    statement->designator_ = designator.release();
    statement->expression_ = expression.release();
    // Runs after both sides are attached, as it works on the finished statement.
    statement->Optimize();
    list->Add(statement.release());
}

// assignstmt: <assignstmt> dsgn [modificator] expr </assignstmt>
void TfsProgramBuilder::BuildAssignStmt(const TfsXMLItem* element, TfsScript* script,
                                        TfsStatement* list) {
    // Basic's `set` wraps a whole assignment in a node of the same name: the assignment is the
    // inner one.
    const TfsXMLItem* assignment = element;
    // Each round removes one wrapper that has a single assignstmt child, so nested wrappers are
    // handled as well. The code line below still uses the outer element's position.
    while (assignment->Count() == 1 && Is(assignment->Items(0), NodeKind::kAssignStmt)) {
        assignment = assignment->Items(0);
    }
    BuildAssignment(assignment, script, list);
    program_->AddCodeLine(unitName_, element->Prop(u"pos"));
}

// callstmt: <callstmt> dsgn [modificator] </callstmt> — a call, or ++/-- with the modificator
void TfsProgramBuilder::BuildCallStmt(const TfsXMLItem* element, TfsScript* script,
                                      TfsStatement* list) {
    if (element->Count() == 0) return;
    const std::u16string pos = element->Prop(u"pos");
    auto call = std::make_unique<TfsCallStmt>(script, unitName_, pos);
    std::unique_ptr<TfsDesignator> designator =
        DoDesignator(element->Items(0), script, TfsEmitOp::emNone);
    const int modIndex = element->Find(u"modificator");
    if (modIndex >= 0) {
        call->modificator_ = TextOf(element->Items(modIndex));
        // The modificator makes the statement write to its designator, so the same rule applies as
        // for the left side of an assignment. A plain call skips the test.
        if (designator->isReadOnly_) RaiseEngineError(kLeftSideCannotBeAssigned);
    }
    call->designator_ = designator.release();
    AddStatement(list, std::move(call), pos);
}

// ifstmt: <ifstmt> expr <thenstmt> statement* </thenstmt> [<elsestmt> statement* </elsestmt>]
void TfsProgramBuilder::BuildIfStmt(const TfsXMLItem* element, TfsScript* script,
                                    TfsStatement* list) {
    const int count = element->Count();
    if (count < 2) return;
    const std::u16string pos = element->Prop(u"pos");
    auto ifStmt = std::make_unique<TfsIfStmt>(script, unitName_, pos);
    ifStmt->condition_ = BuildExpression(element->Items(0), script).release();
    // Taken from the finished condition, so it has to follow the line that builds it.
    ifStmt->conditionShape_ = TfsStoredComparison::Of(ifStmt->condition_);
    const TfsXMLItem* thenPart = element->Items(1);
    // The if statement is itself the list for its "then" part, while the "else" part goes into the
    // separate list elseStmt_.
    BuildStatements(thenPart, 0, thenPart->Count(), script, ifStmt.get());
    if (count > 2) {
        const TfsXMLItem* elsePart = element->Items(2);
        BuildStatements(elsePart, 0, elsePart->Count(), script, ifStmt->elseStmt_.get());
    }
    AddStatement(list, std::move(ifStmt), pos);
}

// casestmt: <casestmt> expr (<caseselector> set statement </caseselector>)* [statement]
void TfsProgramBuilder::BuildCaseStmt(const TfsXMLItem* element, TfsScript* script,
                                      TfsStatement* list) {
    const int count = element->Count();
    if (count < 1) return;
    const std::u16string pos = element->Prop(u"pos");
    auto caseStmt = std::make_unique<TfsCaseStmt>(script, unitName_, pos);
    caseStmt->condition_ = BuildExpression(element->Items(0), script).release();
    for (int i = 1; i < count; ++i) {
        const TfsXMLItem* child = element->Items(i);
        if (Is(child, NodeKind::kCaseSelector)) {
            // A selector needs exactly its set and one statement; one with another count of
            // children is passed over, and the rest of the case is still built.
            if (child->Count() != 2) continue;
            auto selector =
                std::make_unique<TfsCaseSelector>(script, unitName_, child->Prop(u"pos"));
            selector->setExpression_ = BuildSet(child->Items(0), script);
            BuildStatement(child->Items(1), script, selector.get());
            caseStmt->Add(selector.release());
        } else if (i == count - 1) {
            BuildStatement(child, script, caseStmt->elseStmt_.get());
        }
    }
    AddStatement(list, std::move(caseStmt), pos);
}

// Splits the children of a for loop into counter, bound expressions and body for both loop styles.
// The limit "wanted" matters because a body could start with an expression element: once that many
// are collected, the next one belongs to the body. For ident, expr, downto, expr, statement with a
// limit of 2, down becomes true and bodyStart is 4.
TfsProgramBuilder::ForHead TfsProgramBuilder::ReadForHead(const TfsXMLItem* element,
                                                          TfsScript* script, std::size_t wanted) {
    ForHead head;
    const int count = element->Count();
    SetPos(element->Items(0));
    head.variable = ResolveName(script, TextOf(element->Items(0)));
    const TfsCustomVariable* variable = head.variable;
    // The counter has to be a plain variable that can hold a number. A Variant is let through
    // because its type is not fixed at this point.
    if (!IsVariableKind(variable) ||
        (variable->typ_ != TfsVarType::fvtInt && variable->typ_ != TfsVarType::fvtFloat &&
         variable->typ_ != TfsVarType::fvtVariant)) {
        RaiseEngineError(kForLoopVariableNumeric);
    }
    // Stays at the child count when nothing follows the bounds, which gives the callers an empty
    // range of body statements.
    head.bodyStart = count;
    for (int i = 1; i < count; ++i) {
        const TfsXMLItem* child = element->Items(i);
        const NodeKind kind = KindOf(child);
        if (kind == NodeKind::kDownto) {
            head.down = true;
            continue;
        }
        if (kind == NodeKind::kExpr && head.expressions.size() < wanted) {
            head.expressions.push_back(child);
            continue;
        }
        head.bodyStart = i;
        break;
    }
    return head;
}

// Each bound, and the step as well, is assigned to the counter or added to it in the end, so its
// type must be one the counter accepts. The smart pointer gives the expression up only after that
// check has passed.
TfsExpression* TfsProgramBuilder::BuildForBound(const ForHead& head, const TfsXMLItem* item,
                                                TfsScript* script) {
    std::unique_ptr<TfsExpression> expression = BuildExpression(item, script);
    CheckAssignAccepts(*head.variable, *expression, program_);
    return expression.release();
}

// forstmt: <forstmt> ident expr [downto] expr statement* </forstmt>
void TfsProgramBuilder::BuildForStmt(const TfsXMLItem* element, TfsScript* script,
                                     TfsStatement* list) {
    const int count = element->Count();
    if (count < 3) return;
    const ForHead head = ReadForHead(element, script, 2);
    // Too few bounds: the loop is dropped and no statement is added.
    if (head.expressions.size() < 2) return;
    const std::u16string pos = element->Prop(u"pos");
    auto forStmt = std::make_unique<TfsForStmt>(script, unitName_, pos);
    forStmt->variable_ = head.variable;
    forStmt->down_ = head.down;
    forStmt->beginValue_ = BuildForBound(head, head.expressions[0], script);
    forStmt->endValue_ = BuildForBound(head, head.expressions[1], script);
    BuildStatements(element, head.bodyStart, count, script, forStmt.get());
    AddStatement(list, std::move(forStmt), pos);
}

// vbforstmt: <vbforstmt> ident expr expr [expr] statement* </vbforstmt> — the third is the step
void TfsProgramBuilder::BuildVbForStmt(const TfsXMLItem* element, TfsScript* script,
                                       TfsStatement* list) {
    const int count = element->Count();
    if (count < 3) return;
    const ForHead head = ReadForHead(element, script, 3);
    if (head.expressions.size() < 2) return;
    const std::u16string pos = element->Prop(u"pos");
    auto forStmt = std::make_unique<TfsVbForStmt>(script, unitName_, pos);
    forStmt->variable_ = head.variable;
    forStmt->beginValue_ = BuildForBound(head, head.expressions[0], script);
    forStmt->endValue_ = BuildForBound(head, head.expressions[1], script);
    // The step is optional. Without it step_ stays as the statement's constructor set it.
    if (head.expressions.size() > 2) {
        forStmt->step_ = BuildForBound(head, head.expressions[2], script);
    }
    BuildStatements(element, head.bodyStart, count, script, forStmt.get());
    AddStatement(list, std::move(forStmt), pos);
}

// cppforstmt: <cppforstmt> statement (expr | empty) statement statement* </cppforstmt>
void TfsProgramBuilder::BuildCppForStmt(const TfsXMLItem* element, TfsScript* script,
                                        TfsStatement* list) {
    const int count = element->Count();
    if (count < 3) return;
    // The three parts stand at fixed places: first statement, condition, second statement.
    const TfsXMLItem* condition = element->Items(1);
    const NodeKind conditionKind = KindOf(condition);
    // If the first part holds two statements, the second one lands at index 1, where the condition
    // should be. The position is moved there, so the error points at the surplus statement and not
    // at the loop.
    if (conditionKind != NodeKind::kExpr && conditionKind != NodeKind::kEmpty) {
        SetPos(condition);
        RaiseEngineError(kForFirstPartOneStatement);
    }
    const std::u16string pos = element->Prop(u"pos");
    auto forStmt = std::make_unique<TfsCppForStmt>(script, unitName_, pos);
    BuildStatement(element->Items(0), script, forStmt->firstStmt_.get());
    // An empty condition leaves expression_ and conditionShape_ as they were constructed.
    if (conditionKind == NodeKind::kExpr) {
        forStmt->expression_ = BuildExpression(condition, script).release();
        forStmt->conditionShape_ = TfsStoredComparison::Of(forStmt->expression_);
    }
    BuildStatement(element->Items(2), script, forStmt->secondStmt_.get());
    // The body starts after the three fixed parts, at index 3, and may be empty.
    BuildStatements(element, 3, count, script, forStmt.get());
    AddStatement(list, std::move(forStmt), pos);
}

// whilestmt: <whilestmt> expr statement* </whilestmt>
void TfsProgramBuilder::BuildWhileStmt(const TfsXMLItem* element, TfsScript* script,
                                       TfsStatement* list) {
    const int count = element->Count();
    if (count < 1) return;
    const std::u16string pos = element->Prop(u"pos");
    auto whileStmt = std::make_unique<TfsWhileStmt>(script, unitName_, pos);
    whileStmt->condition_ = BuildExpression(element->Items(0), script).release();
    whileStmt->conditionShape_ = TfsStoredComparison::Of(whileStmt->condition_);
    BuildStatements(element, 1, count, script, whileStmt.get());
    AddStatement(list, std::move(whileStmt), pos);
}

// repeatstmt: <repeatstmt> statement* expr [inverse] </repeatstmt> — inverse: loop while true
void TfsProgramBuilder::BuildRepeatStmt(const TfsXMLItem* element, TfsScript* script,
                                        TfsStatement* list) {
    const std::u16string pos = element->Prop(u"pos");
    auto repeatStmt = std::make_unique<TfsRepeatStmt>(script, unitName_, pos);
    // Works from the end, since the number of body statements varies. For statement, statement,
    // expr, inverse, last goes from 3 to 2; the body is then 0 up to but not including 2, and the
    // condition is child 2.
    int last = element->Count() - 1;
    if (last >= 0 && Is(element->Items(last), NodeKind::kInverse)) {
        repeatStmt->inverseCondition_ = true;
        --last;
    }
    if (last < 0 || !Is(element->Items(last), NodeKind::kExpr)) return;
    // The body is built before the condition, in source order. Because a block has no scope of its
    // own, a variable declared in the body can be used in the condition.
    BuildStatements(element, 0, last, script, repeatStmt.get());
    repeatStmt->condition_ = BuildExpression(element->Items(last), script).release();
    AddStatement(list, std::move(repeatStmt), pos);
}

// trystmt: <trystmt> statement* (<exceptstmt> | <finallystmt>) statement* </...> </trystmt>
void TfsProgramBuilder::BuildTryStmt(const TfsXMLItem* element, TfsScript* script,
                                     TfsStatement* list) {
    const std::u16string pos = element->Prop(u"pos");
    auto tryStmt = std::make_unique<TfsTryStmt>(script, unitName_, pos);
    for (int i = 0; i < element->Count(); ++i) {
        const TfsXMLItem* child = element->Items(i);
        const NodeKind kind = KindOf(child);
        if (kind == NodeKind::kExceptStmt || kind == NodeKind::kFinallyStmt) {
            // The kind of the handler element decides how exceptStmt_ is to be run; its statements
            // go there, and the remaining children form the protected part in tryStmt itself.
            tryStmt->isExcept_ = kind == NodeKind::kExceptStmt;
            BuildStatements(child, 0, child->Count(), script, tryStmt->exceptStmt_.get());
        } else {
            BuildStatement(child, script, tryStmt.get());
        }
    }
    AddStatement(list, std::move(tryStmt), pos);
}

// break: <break/>
void TfsProgramBuilder::BuildBreak(const TfsXMLItem* element, TfsScript* script,
                                   TfsStatement* list) {
    const std::u16string pos = element->Prop(u"pos");
    AddStatement(list, std::make_unique<TfsBreakStmt>(script, unitName_, pos), pos);
}

// continue: <continue/>
void TfsProgramBuilder::BuildContinue(const TfsXMLItem* element, TfsScript* script,
                                      TfsStatement* list) {
    const std::u16string pos = element->Prop(u"pos");
    AddStatement(list, std::make_unique<TfsContinueStmt>(script, unitName_, pos), pos);
}

// exit: <exit/>
void TfsProgramBuilder::BuildExit(const TfsXMLItem* element, TfsScript* script,
                                  TfsStatement* list) {
    const std::u16string pos = element->Prop(u"pos");
    AddStatement(list, std::make_unique<TfsExitStmt>(script, unitName_, pos), pos);
}

// return: <return> [expr] </return> — "Result := expr" (when given), then an exit
void TfsProgramBuilder::BuildReturn(const TfsXMLItem* element, TfsScript* script,
                                    TfsStatement* list) {
    const std::u16string pos = element->Prop(u"pos");
    if (element->Count() == 1) {
        // "return E" is "Result := E" (placed at E) followed by an exit.
        const TfsXMLItem* value = element->Items(0);
        // A small assignment tree is made up so that BuildAssignment can do name lookup, type
        // check and late binding as for a written assignment. Its elements carry the value's
        // position, so a type error is reported at the returned expression and not at the word
        // "return".
        TfsXMLDocument synthetic;
        TfsXMLItem* assign = synthetic.Root();
        assign->SetName(u"assignstmt");
        assign->SetProp(u"pos", value->Prop(u"pos"));
        TfsXMLItem* target = assign->Add();
        target->SetName(u"dsgn");
        target->SetProp(u"pos", value->Prop(u"pos"));
        TfsXMLItem* node = target->Add();
        node->SetName(u"node");
        node->SetProp(u"text", u"Result");
        node->SetProp(u"pos", value->Prop(u"pos"));
        TfsXMLItem* copy = assign->Add();
        copy->Assign(value);
        // BuildAssignment may add nothing, for example when the value is not an expression.
        // Comparing the counts keeps an earlier, unrelated statement from being mistaken for the
        // new one.
        const int before = list->Count();
        BuildAssignment(assign, script, list);
        SetPos(element);
        auto* assignment = list->Count() > before ? list->Child(list->Count() - 1) : nullptr;
        // The exact type is compared because the variants for "+", "-", "*" and "/" are also
        // assignment statements by inheritance. Folding one of those into a return would lose its
        // operator, so they stay in the list and a separate exit follows.
        if (assignment != nullptr && typeid(*assignment) == typeid(TfsAssignmentStmt)) {
            // A plain assignment and the exit become one statement.
            std::unique_ptr<TfsAssignmentStmt> plain(static_cast<TfsAssignmentStmt*>(assignment));
            // The smart pointer has taken the statement over, so it is removed from the list,
            // which must not keep a pointer to it: plain deletes it when this block ends.
            list->Remove(assignment);
            AddStatement(list, std::make_unique<TfsReturnStmt>(*plain, pos), pos);
            return;
        }
    }
    AddStatement(list, std::make_unique<TfsExitStmt>(script, unitName_, pos), pos);
}

// delete: <delete> dsgn </delete> — the object's Free
void TfsProgramBuilder::BuildDelete(const TfsXMLItem* element, TfsScript* script,
                                    TfsStatement* list) {
    if (element->Count() == 0) return;
    const std::u16string pos = element->Prop(u"pos");
    auto call = std::make_unique<TfsCallStmt>(script, unitName_, pos);
    // The emFree request makes DoDesignator append a step for the Free method, which turns the
    // designator into a call.
    call->designator_ = DoDesignator(element->Items(0), script, TfsEmitOp::emFree).release();
    AddStatement(list, std::move(call), pos);
}

// with: <with> dsgn+ statement </with> — one hidden variable per object, then the body
void TfsProgramBuilder::BuildWith(const TfsXMLItem* element, TfsScript* script,
                                  TfsStatement* list) {
    const int count = element->Count();
    if (count == 0) return;
    const std::size_t before = withList_.size();
    // Shortens the list of open "with" objects on every way out, including an error in the body,
    // so that names after the statement are no longer looked up in them.
    struct Unwind {
        std::vector<WithEntry>& list;
        std::size_t size;
        ~Unwind() { list.resize(size); }
    } unwind{withList_, before};
    // The last child is the body, the others are objects. Each object joins withList_ before the
    // next is built, so in "with a, b" the name b may be a member of a.
    for (int i = 0; i < count - 1; ++i) {
        const TfsXMLItem* child = element->Items(i);
        SetPos(child);
        std::unique_ptr<TfsDesignator> designator = DoDesignator(child, script, TfsEmitOp::emNone);
        if (designator->typ_ != TfsVarType::fvtClass &&
            designator->typ_ != TfsVarType::fvtVariant) {
            RaiseEngineError(kClassTypeRequired);
        }
        std::u16string hiddenName;
        // Takes the lowest free number. Hidden variables stay in the scope after their statement
        // ends, so the first "with" of a function uses _WithList_0 and the next one _WithList_1,
        // even when they are not nested. The open entries are compared too, as they may belong to
        // another scope.
        for (int n = 0;; ++n) {
            std::u16string candidate = u"_WithList_";
            for (char c : std::to_string(n)) candidate += static_cast<char16_t>(c);
            bool used = script->FindLocal(candidate) != nullptr;
            for (const WithEntry& entry : withList_) {
                used = used || UpperCaseName(entry.name) == UpperCaseName(candidate);
            }
            if (!used) {
                hiddenName = candidate;
                break;
            }
        }
        auto* hidden = new TfsVariable(hiddenName, designator->typ_, designator->typeName_);
        script->Add(hiddenName, hidden);
        auto statement = std::make_unique<TfsWithStmt>(script, unitName_, element->Prop(u"pos"));
        statement->variable_ = hidden;
        statement->designator_ = designator.release();
        // The plain pointer is taken before release, because the entry pushed below still refers
        // to the statement after the list has taken it over.
        TfsWithStmt* added = statement.get();
        list->Add(statement.release());
        withList_.push_back({hiddenName, hidden, added});
    }
    program_->AddCodeLine(unitName_, element->Prop(u"pos"));
    BuildStatement(element->Items(count - 1), script, list);
}

// uses: <uses unit=NAME> program* </uses> — the unit's tree, unless the script supplies it
void TfsProgramBuilder::BuildUses(const TfsXMLItem* element, TfsScript* script,
                                  TfsStatement* list) {
    const std::u16string savedUnit = unitName_;
    // From here on, new variables, statements and code lines carry the unit's name, and so does an
    // error raised while the unit is built.
    unitName_ = element->Prop(u"unit");
    std::u16string treeText;
    if (program_->onGetILUnit_) program_->onGetILUnit_(program_, unitName_, treeText);
    if (!treeText.empty()) {
        TfsXMLDocument document;
        MemoryStream stream;
        const std::string bytes = TextToUtf8(treeText);
        stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // Writing leaves the stream positioned at its end, so it has to go back to the start
        // before the document can read it.
        stream.SetPosition(0);
        document.LoadFromStream(stream);
        BuildProgram(document.Root(), script, list);
    } else {
        for (int i = 0; i < element->Count(); ++i) {
            // The unit's programs are built into the using script's own scope and statement list.
            // Its names thus join those of the script, and a name present in both counts as
            // declared twice.
            BuildProgram(element->Items(i), script, list);
        }
    }
    // Restored only on success: a fault inside the unit is reported with the unit's name.
    unitName_ = savedUnit;
}

// --- Expressions ----------------------------------------------------------------------------

// expr: <expr pos pos1> (op | number | string | dsgn | set | new | expr)* </expr>
std::unique_ptr<TfsExpression> TfsProgramBuilder::BuildExpression(const TfsXMLItem* element,
                                                                  TfsScript* script) {
    // Parts are added first, then Finalize puts the expression in order and checks it. Finalize
    // returns the position of an operand whose type does not fit, or an empty text when there is
    // none, so the result is used directly as the error position.
    auto expression = std::make_unique<TfsExpression>(script);
    expression->sourcePos_ = element->Prop(u"pos");
    AddExpressionParts(*expression, element, script);
    expression->source_ = SourceBetween(element->Prop(u"pos"), element->Prop(u"pos1"));
    const std::u16string misfit = expression->Finalize();
    // A missing operand is tested ahead of the type misfit and is the error reported if both are
    // present.
    if (!expression->MissingOperandPos().empty()) {
        // An operator without its operand would be evaluated with a part missing.
        errorPos_ = expression->MissingOperandPos();
        RaiseEngineError(kExpressionExpected);
    }
    if (!misfit.empty()) {
        errorPos_ = misfit;
        RaiseEngineError(kIncompatibleTypes);
    }
    return expression;
}

void TfsProgramBuilder::AddExpressionParts(TfsExpression& expression, const TfsXMLItem* element,
                                           TfsScript* script) {
    const int count = element->Count();
    for (int i = 0; i < count; ++i) {
        const TfsXMLItem* part = element->Items(i);
        SetPos(part);
        // Kept in step with the part being added, so that what is added next can be placed at its
        // own position in the source.
        expression.sourcePos_ = errorPos_;
        const NodeRow* row = FindNode(part->Name());
        // Other elements are no part of an expression.
        if (row == nullptr || row->part == nullptr) continue;
        (this->*row->part)(expression, part, i == count - 1, script);
    }
}

// op: <op text=OPERATOR/> — "(" and ")" included
void TfsProgramBuilder::AddOpPart(TfsExpression& expression, const TfsXMLItem* part, bool lastPart,
                                  TfsScript* /*script*/) {
    const std::u16string op = TextOf(part);
    // An operator ending its element has no right operand: it is dropped.
    if (lastPart && op != u")") return;
    expression.AddOperator(op);
}

// number, string: <number text=TOKEN/>, <string text=TOKEN/>
void TfsProgramBuilder::AddConstPart(TfsExpression& expression, const TfsXMLItem* part,
                                     bool /*lastPart*/, TfsScript* /*script*/) {
    expression.AddConst(TokenToVariant(TextOf(part)));
}

// dsgn: <dsgn> (node | expr | addr)* </dsgn> — see DoDesignator
void TfsProgramBuilder::AddDsgnPart(TfsExpression& expression, const TfsXMLItem* part,
                                    bool /*lastPart*/, TfsScript* script) {
    expression.AddDesignator(DoDesignator(part, script, TfsEmitOp::emNone).release());
}

// set: <set> (expr | range)* </set>
void TfsProgramBuilder::AddSetPart(TfsExpression& expression, const TfsXMLItem* part,
                                   bool /*lastPart*/, TfsScript* script) {
    expression.AddSet(BuildSet(part, script));
}

// new: <new> dsgn </new> — the object a class's Create makes
void TfsProgramBuilder::AddNewPart(TfsExpression& expression, const TfsXMLItem* part,
                                   bool /*lastPart*/, TfsScript* script) {
    if (part->Count() == 0) return;
    // The emCreate request makes the first step resolve to a class and puts a step for its Create
    // after it, so arguments written behind the class name go to Create.
    expression.AddDesignator(DoDesignator(part->Items(0), script, TfsEmitOp::emCreate).release());
}

// expr (nested): <expr> part* </expr> — its parts join the enclosing expression
void TfsProgramBuilder::AddExprPart(TfsExpression& expression, const TfsXMLItem* part,
                                    bool /*lastPart*/, TfsScript* script) {
    // No brackets are added around the nested parts. Grouping comes solely from the bracket
    // operators present in the tree.
    AddExpressionParts(expression, part, script);
}

// The entries form one flat list in which a null marks a range. Children expr, range, expr become
// value, null, value, so code reading the set has to look for the null between two bounds.
TfsSetExpression* TfsProgramBuilder::BuildSet(const TfsXMLItem* element, TfsScript* script) {
    auto set = std::make_unique<TfsSetExpression>();
    for (int i = 0; i < element->Count(); ++i) {
        const TfsXMLItem* child = element->Items(i);
        const NodeKind kind = KindOf(child);
        if (kind == NodeKind::kExpr) {
            set->AddEntry(BuildExpression(child, script).release());
        } else if (kind == NodeKind::kRange) {
            set->AddEntry(nullptr);
        }
    }
    return set.release();
}

std::u16string TfsProgramBuilder::SourceBetween(std::u16string_view from,
                                                std::u16string_view to) {
    if (from.empty() || to.empty()) return std::u16string();
    if (lineStarts_.empty()) {
        // Fast path: the offsets where lines begin, found once per builder, so that every
        // expression's source costs a lookup instead of a scan from the top of the text.
        lineStarts_.push_back(0);
        for (std::size_t i = 0; i < sourceText_.size(); ++i) {
            if (sourceText_[i] == u'\n') lineStarts_.push_back(i + 1);
        }
    }
    auto offsetOf = [this](std::u16string_view pos) -> std::ptrdiff_t {
        const TextPoint point = PosToPoint(pos);
        if (point.Y < 1 || point.X < 1) return -1;
        const auto line = static_cast<std::size_t>(point.Y - 1);
        if (line >= lineStarts_.size()) return -1;
        const std::size_t offset = lineStarts_[line] + static_cast<std::size_t>(point.X - 1);
        return offset <= sourceText_.size() ? static_cast<std::ptrdiff_t>(offset) : -1;
    };
    const std::ptrdiff_t start = offsetOf(from);
    const std::ptrdiff_t end = offsetOf(to);
    // An unusable position or an end before the start gives an empty source text and not an error.
    if (start < 0 || end < start) return std::u16string();
    return sourceText_.substr(static_cast<std::size_t>(start),
                              static_cast<std::size_t>(end - start));
}

// --- Designators ----------------------------------------------------------------------------

void TfsProgramBuilder::MakeLateBound(TfsDesignator& designator, const TfsXMLItem* source) {
    // Finalize comes first because the lines below replace what it works out about type, kind and
    // access from the steps known so far.
    designator.Finalize();
    designator.typ_ = TfsVarType::fvtVariant;
    // What the name will refer to is still unknown, so assigning to it has to be allowed for now;
    // otherwise BuildAssignment would reject it.
    designator.isReadOnly_ = false;
    // Every use must go through the designator's own GetValue/SetValue, which binds it first:
    // no shortcut may reach the variable of its first step directly.
    designator.kind_ = TfsDesignatorKind::dkOther;
    designator.refItem_ = nullptr;
    designator.SetLateBinding(source);
}

bool TfsProgramBuilder::ApplyWith(TfsDesignator& designator, TfsDesignatorItem& item,
                                  const std::u16string& name, TfsScript* script,
                                  const TfsXMLItem* xi, bool& lateBound) {
    lateBound = false;
    // Goes from the innermost "with" outwards, so an inner object's member hides an outer one's.
    // The result is true when an object supplied the name, and lateBound tells whether the
    // designator is already complete.
    for (auto it = withList_.rbegin(); it != withList_.rend(); ++it) {
        // A hidden variable from another scope is passed over. This keeps a "with" around one
        // function's code from applying in a function with its own scope.
        if (script->FindLocal(it->name) != it->variable) continue;
        TfsCustomVariable* hidden = it->variable;
        if (hidden->typ_ == TfsVarType::fvtVariant) {
            // The members of a Variant object are not known here, so a name the script already
            // knows takes precedence. It also ends the search: enclosing "with" objects are not
            // asked.
            if (script->Find(name) != nullptr) return false;
            // The step needs a referent before MakeLateBound finalizes the designator.
            item.ref_ = hidden;
            // Bound at run time to the with object: the element gets a first step naming the
            // hidden variable.
            TfsXMLDocument copy;
            TfsXMLItem* root = copy.Root();
            // The steps are copied and the hidden variable's step is put in front of the copy, so
            // the script's own tree stays unchanged. Inside "with v", the designator x.y is handed
            // on as _WithList_0.x.y.
            root->Assign(xi);
            auto* first = new TfsXMLItem();
            first->SetName(u"node");
            first->SetProp(u"text", it->name);
            first->SetProp(u"pos", item.sourcePos_);
            root->InsertItem(0, first);
            MakeLateBound(designator, root);
            lateBound = true;
            return true;
        }
        TfsClassVariable* binding = script->FindClass(hidden->typeName_);
        if (binding == nullptr) RaiseQuoted(kUnknownType, hidden->typeName_);
        if (TfsCustomHelper* member = binding->Find(name)) {
            item.ref_ = member;
            auto* objectStep = new TfsDesignatorItem();
            objectStep->ref_ = hidden;
            objectStep->sourcePos_ = item.sourcePos_;
            // The member's step is the last one, so inserting at Count() - 1 puts the object in
            // front of it. With one step the index is 0, and the order becomes hidden variable,
            // member.
            designator.Insert(designator.Count() - 1, objectStep);
            return true;
        }
    }
    return false;
}

void TfsProgramBuilder::BuildAutomationSteps(TfsDesignator& designator, const TfsXMLItem* xi,
                                             int from) {
    // Starts at the element whose step the caller has just removed, so that this member gets an
    // automation step instead. The members' names are not checked here, as there is no class
    // binding to look them up in.
    for (int k = from; k < xi->Count(); ++k) {
        const TfsXMLItem* child = xi->Items(k);
        SetPos(child);
        if (Is(child, NodeKind::kNode)) {
            const std::u16string text = TextOf(child);
            // An index after a member passes its expressions to that member.
            if (text == u"[") continue;
            auto* helper = new TfsOLEHelper(text);
            designator.program_->Add(u"", helper);
            auto* step = new TfsDesignatorItem();
            step->ref_ = helper;
            step->sourcePos_ = errorPos_;
            designator.Add(step);
        } else if (Is(child, NodeKind::kExpr) && designator.Count() > 0) {
            TfsDesignatorItem* last = designator.Step(designator.Count() - 1);
            last->Add(BuildExpression(child, designator.program_).release());
            // The helper starts with its name alone and gets one Variant parameter for each
            // argument, so its parameter list always matches what the script passed: two
            // expressions leave two arguments and two parameters.
            last->ref_->Add(
                new TfsParamItem(u"", TfsVarType::fvtVariant, u"Variant", false, false));
        }
    }
}

void TfsProgramBuilder::CheckArguments(TfsDesignator& designator) {
    for (int i = 0; i < designator.Count(); ++i) {
        TfsDesignatorItem* step = designator.Step(i);
        TfsCustomVariable* ref = step->ref_;
        // A step that refers to another designator is passed over and gets neither a check nor
        // padding.
        if (ref->Kind() == TfsVariableKind::Designator) continue;
        errorPos_ = step->sourcePos_;
        const int given = step->Count();
        if (given < ref->GetNumberOfRequiredParams()) RaiseEngineError(kNotEnoughParameters);
        if (given > ref->Count()) RaiseEngineError(kTooManyParameters);
        // Fills up the missing arguments with the parameters' default values, so that a step has
        // as many arguments as its referent has parameters. With three parameters and one argument
        // given, j runs over 1 and 2.
        for (int j = given; j < ref->Count(); ++j) {
            auto* padding = new TfsExpression(designator.program_);
            padding->AddConst(ref->Params(j)->defValue_);
            padding->Finalize();
            step->Add(padding);
        }
        // Runs over the given arguments only, because the padding comes from the declaration
        // itself. An error is placed at the argument if it has a position, and otherwise stays at
        // the step.
        for (int j = 0; j < given; ++j) {
            TfsCustomVariable* arg = step->Arg(j);
            if (!arg->sourcePos_.empty()) errorPos_ = arg->sourcePos_;
            CheckAssignAccepts(*ref->Params(j), *arg, program_);
        }
    }
}

// node: <node text=NAME pos/> — a name, a member, or "[" for an index into the step before
bool TfsProgramBuilder::AddNodeStep(TfsDesignator& designator, const TfsXMLItem* xi, int k,
                                    TfsScript* script, TfsEmitOp emitOp) {
    // Returns true when the designator is complete, because it was bound late or turned into
    // automation steps. DoDesignator then hands it back at once and does not read the remaining
    // children, which have already been dealt with as a whole.
    const std::u16string text = TextOf(xi->Items(k));
    // The step is appended before its referent is known. The paths below either set ref_ or take
    // the step out again and delete it, since Finalize must not meet a step without a referent.
    auto* item = new TfsDesignatorItem();
    item->sourcePos_ = errorPos_;
    designator.Add(item);
    if (designator.Count() == 1) {
        bool lateBound = false;
        // A with object supplying the name makes the step; a late-bound one ends the
        // designator.
        if (ApplyWith(designator, *item, text, script, xi, lateBound)) return lateBound;
        item->ref_ = ResolveName(script, text);
        if (emitOp == TfsEmitOp::emCreate) {
            if (item->ref_->Kind() != TfsVariableKind::ClassVariable) {
                RaiseEngineError(kClassTypeRequired);
            }
            auto* binding = static_cast<TfsClassVariable*>(item->ref_);
            TfsCustomHelper* create = binding->Find(u"Create");
            if (create == nullptr) RaiseQuoted(kUndeclaredIdentifier, u"Create");
            auto* createStep = new TfsDesignatorItem();
            createStep->ref_ = create;
            createStep->sourcePos_ = errorPos_;
            // As Create is now the last step, the expr children that follow become its arguments:
            // "new T(1)" gives the steps T and Create, with 1 passed to Create.
            designator.Add(createStep);
        }
        return false;
    }
    // The new step is already in the designator, so the one before it is at Count() - 2.
    TfsDesignatorItem* previous = designator.Step(designator.Count() - 2);
    TfsCustomVariable* ref = previous->ref_;
    // An indexed member and its "[" form a single step. The flag records that the "[" has been
    // used, so in a.b[0][1] the first index goes to b itself and the second one becomes a step of
    // its own on the result.
    const bool continuation = ref->Kind() == TfsVariableKind::MethodHelper &&
                              static_cast<TfsMethodHelper*>(ref)->indexMethod_ && !previous->flag_;
    TfsVarType t = ref->typ_;
    if (t == TfsVarType::fvtVariant && !continuation) {
        // The value the referent holds now decides what the member step is.
        const Variant value = ref->GetValue();
        if (value.IsNull() || value.IsEmpty()) {
            // At run time the value has had its chance: writing "x.y = 1" must not end
            // up assigning to x.
            if (bindingAtRunTime_) RaiseEngineError(FormatMessage1(kObjectRequired, text));
            // Taken out before MakeLateBound, which finalizes the steps that remain and passes the
            // whole element on, so the member is not lost.
            designator.Remove(item);
            delete item;
            MakeLateBound(designator, xi);
            return true;
        }
        if (value.IsDispatch()) {
            designator.Remove(item);
            delete item;
            BuildAutomationSteps(designator, xi, k);
            designator.Finalize();
            designator.typ_ = TfsVarType::fvtVariant;
            return true;
        }
        if (value.IsString()) {
            // Only the type used for the switch below changes; the variable itself stays a
            // Variant.
            t = TfsVarType::fvtString;
        } else if (value.IsArray()) {
            if (text != u"[") RaiseEngineError(kIndexRequired);
            item->ref_ = ResolveName(script, u"__ArrayHelper");
            return false;
        } else {
            // Otherwise the value must be an object reference.
            HostObject* object = nullptr;
            // Object references are integers holding a handle, so a number that belongs to no
            // object ends in the error below.
            if (value.IsInteger()) object = ResolveHandle(value.ToInteger());
            if (object == nullptr) RaiseEngineError(FormatMessage1(kObjectRequired, text));
            // The class name is written into the referent because the class branch below reads it
            // from there. The type code stays Variant, so the next member access looks at the
            // value anew and may find another class.
            ref->typeName_ = Utf8ToText(object->ClassName());
            t = TfsVarType::fvtClass;
        }
    }
    if (continuation) {
        // No step is needed for this "[". The expressions that follow are attached to the last
        // step, which is the member again once the new step is gone.
        previous->flag_ = true;
        designator.Remove(item);
        delete item;
        errorPos_ = previous->sourcePos_;
        if (text != u"[") RaiseEngineError(kIndexRequired);
        return false;
    }
    switch (t) {
        case TfsVarType::fvtString:
            if (text != u"[") RaiseEngineError(kStringsNoMembers);
            item->ref_ = ResolveName(script, u"__StringHelper");
            break;
        case TfsVarType::fvtClass: {
            TfsClassVariable* binding = script->FindClass(ref->typeName_);
            if (binding == nullptr) RaiseQuoted(kUnknownType, ref->typeName_);
            if (text != u"[") {
                item->ref_ = binding->Find(text);
                if (item->ref_ == nullptr) {
                    // Reached when the class has no such member. An owned component of that name
                    // is tried first, then late binding, and only then is the name reported as
                    // undeclared.
                    const Variant value = ref->GetValue();
                    if (TfsCustomVariable* owned = OwnedComponentStep(script, value, text)) {
                        item->ref_ = owned;
                        break;
                    }
                    const bool noObject =
                        value.IsNull() || (value.IsInteger() && value.ToInt64() == 0);
                    // With no object assigned yet, the actual class may turn out to have the
                    // member, so the decision can be left to the run. This applies during the
                    // build alone: when the script is running, the name is an error.
                    if (noObject && !script->isRunning_ && script->useClassLateBinding_) {
                        // The first step is kept as the base and later ones are removed from the
                        // end, since the whole element is going to be bound again from its
                        // beginning.
                        while (designator.Count() > 1) {
                            TfsItemList* extra = designator.Items(designator.Count() - 1);
                            designator.Remove(extra);
                            delete extra;
                        }
                        MakeLateBound(designator, xi);
                        return true;
                    }
                    RaiseQuoted(kUndeclaredIdentifier, text);
                }
            } else {
                // The "[" is used up by the default property. Setting the flag keeps a second
                // index, as in list[0][1], from being taken as the index of the same step.
                item->flag_ = true;
                item->ref_ = binding->defProperty_;
                if (item->ref_ == nullptr) {
                    RaiseEngineError(FormatMessage1(kNoDefaultProperty, ref->typeName_));
                }
            }
            break;
        }
        case TfsVarType::fvtArray:
            // This is the helper BuildVariable made for the array. The expressions behind the "["
            // become its arguments.
            item->ref_ = ref->refItem_;
            if (item->ref_ == nullptr) RaiseEngineError(kArrayTypeRequired);
            break;
        default:
            RaiseEngineError(kArrayTypeRequired);
    }
    return false;
}

// A member name that is no member of the object's class may name a component the object owns
// (form.OkButton): the step then holds that component, typed by its class. nullptr otherwise.
TfsCustomVariable* TfsProgramBuilder::OwnedComponentStep(TfsScript* script, const Variant& value,
                                                         std::u16string_view name) {
    if (!value.IsInteger()) return nullptr;
    // The cast gives null both for a handle without an object and for an object of another family,
    // so one test covers the two cases.
    auto* owner = dynamic_cast<TObject*>(ObjectHandles::Instance().Find(value.ToInteger()));
    TObject* component = owner != nullptr ? owner->OwnedComponent(name) : nullptr;
    if (component == nullptr) return nullptr;
    auto* holder =
        new TfsVariable(u"", TfsVarType::fvtClass, Utf8ToText(component->ClassName()));
    script->Add(u"", holder);
    // The component's handle is stored now, during the build. The step then reads this holder and
    // does not ask the owner for the name again.
    holder->SetValue(Variant::FromInteger(component->Handle()));
    return holder;
}

// addr: <dsgn> <addr/> <node text=NAME/> </dsgn> — a reference to the function named NAME
void TfsProgramBuilder::AddAddrStep(TfsDesignator& designator, const TfsXMLItem* xi, int k,
                                    TfsScript* script) {
    // The reference must stand first and be followed by just the name, so a longer designator is
    // refused.
    if (k != 0 || xi->Count() != 2) RaiseEngineError(kVariableRequired);
    auto* reference = new TfsStringVariable(u"", TfsVarType::fvtString, u"String");
    // The function's name is stored as text and is not looked up here, so an unknown name raises
    // no error at this point.
    reference->value_ = Variant::FromText(TextOf(xi->Items(1)));
    script->Add(u"", reference);
    auto* item = new TfsDesignatorItem();
    item->ref_ = reference;
    item->sourcePos_ = errorPos_;
    designator.Add(item);
}

// dsgn: <dsgn pos> (node | expr | addr)* </dsgn> — steps, each followed by its arguments
std::unique_ptr<TfsDesignator> TfsProgramBuilder::DoDesignator(const TfsXMLItem* xi,
                                                               TfsScript* script,
                                                               TfsEmitOp emitOp) {
    auto designator = std::make_unique<TfsDesignator>(script);
    designator->sourcePos_ = xi->Prop(u"pos");
    const int count = xi->Count();
    for (int k = 0; k < count; ++k) {
        const TfsXMLItem* child = xi->Items(k);
        SetPos(child);
        const NodeKind kind = KindOf(child);
        if (kind == NodeKind::kNode) {
            if (AddNodeStep(*designator, xi, k, script, emitOp)) return designator;
        } else if (kind == NodeKind::kExpr) {
            // expr: the next argument of the step before it.
            if (designator->Count() == 0) continue;
            // An argument belongs to the step before it. AddNodeStep relies on this when it drops
            // the step of an index or adds one for Create, because that decides which step is
            // last.
            TfsDesignatorItem* last = designator->Step(designator->Count() - 1);
            last->Add(BuildExpression(child, script).release());
        } else if (kind == NodeKind::kAddr) {
            AddAddrStep(*designator, xi, k, script);
            // Leaves the loop because the name behind the addr element has been used and must not
            // become a step of its own.
            break;
        }
    }
    if (designator->Count() == 0) RaiseEngineError(kVariableRequired);
    if (emitOp == TfsEmitOp::emFree) {
        TfsCustomVariable* last = designator->Step(designator->Count() - 1)->ref_;
        if (last->typ_ != TfsVarType::fvtClass && last->typ_ != TfsVarType::fvtVariant) {
            RaiseEngineError(kClassTypeRequired);
        }
        // Free is taken from TObject whatever the class of the object is, so one lookup serves
        // variables of a class type and Variants alike.
        TfsClassVariable* object = script->FindClass(u"TObject");
        if (object == nullptr) RaiseQuoted(kUnknownType, u"TObject");
        TfsCustomHelper* freeMember = object->Find(u"Free");
        if (freeMember == nullptr) RaiseQuoted(kUndeclaredIdentifier, u"Free");
        auto* item = new TfsDesignatorItem();
        item->ref_ = freeMember;
        item->sourcePos_ = errorPos_;
        designator->Add(item);
    }
    // Missing arguments are filled in before Finalize, so it works on complete argument lists.
    CheckArguments(*designator);
    designator->Finalize();
    // The designator is given away here and another object may come back, so callers have to keep
    // the returned pointer and none taken before.
    return SpecialiseDesignator(std::move(designator));
}

}  // namespace kolvane
