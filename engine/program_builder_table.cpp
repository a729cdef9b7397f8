// The program builder's node table: which builder function answers each element name of the
// syntax tree, as a statement and as a part of an expression.
//
// The tree's element names come from the grammars and are compared ignoring ASCII case. The
// table is sorted by name so that a binary search finds a row while folding the case of the
// element's own name character by character: no lower-cased copy of a name is ever made.
#include <algorithm>

#include "engine/program_builder.h"

namespace kolvane {

namespace {

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// Orders [name] (any case) against a table name (lower case): negative, zero or positive.
int CompareFolded(std::u16string_view name, std::u16string_view tableName) {
    const std::size_t common = std::min(name.size(), tableName.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t folded = FoldAscii(name[i]);
        if (folded != tableName[i]) return folded < tableName[i] ? -1 : 1;
    }
    if (name.size() == tableName.size()) return 0;
    return name.size() < tableName.size() ? -1 : 1;
}

}  // namespace

const TfsProgramBuilder::NodeRow* TfsProgramBuilder::FindNode(std::u16string_view name) {
    using B = TfsProgramBuilder;
    using K = NodeKind;
    // Sorted by name, lower case; the static_assert below keeps it so.
    static constexpr NodeRow kRows[] = {
        {u"addr", K::kAddr, nullptr, nullptr},
        {u"array", K::kArray, nullptr, nullptr},
        {u"assignstmt", K::kAssignStmt, &B::BuildAssignStmt, nullptr},
        {u"break", K::kBreak, &B::BuildBreak, nullptr},
        {u"callstmt", K::kCallStmt, &B::BuildCallStmt, nullptr},
        {u"caseselector", K::kCaseSelector, nullptr, nullptr},
        {u"casestmt", K::kCaseStmt, &B::BuildCaseStmt, nullptr},
        {u"compoundstmt", K::kCompoundStmt, &B::BuildCompoundStmt, nullptr},
        {u"const", K::kConst, &B::BuildConst, nullptr},
        {u"continue", K::kContinue, &B::BuildContinue, nullptr},
        {u"cppforstmt", K::kCppForStmt, &B::BuildCppForStmt, nullptr},
        {u"delete", K::kDelete, &B::BuildDelete, nullptr},
        {u"dim", K::kDim, nullptr, nullptr},
        {u"downto", K::kDownto, nullptr, nullptr},
        {u"dsgn", K::kDsgn, nullptr, &B::AddDsgnPart},
        {u"empty", K::kEmpty, nullptr, nullptr},
        {u"exceptstmt", K::kExceptStmt, nullptr, nullptr},
        {u"exit", K::kExit, &B::BuildExit, nullptr},
        {u"expr", K::kExpr, nullptr, &B::AddExprPart},
        {u"finallystmt", K::kFinallyStmt, nullptr, nullptr},
        {u"forstmt", K::kForStmt, &B::BuildForStmt, nullptr},
        {u"function", K::kFunction, &B::BuildFunction, nullptr},
        {u"ident", K::kIdent, nullptr, nullptr},
        {u"ifstmt", K::kIfStmt, &B::BuildIfStmt, nullptr},
        {u"init", K::kInit, nullptr, nullptr},
        {u"inverse", K::kInverse, nullptr, nullptr},
        {u"modificator", K::kModificator, nullptr, nullptr},
        {u"new", K::kNew, nullptr, &B::AddNewPart},
        {u"node", K::kNode, nullptr, nullptr},
        {u"number", K::kNumber, nullptr, &B::AddConstPart},
        {u"op", K::kOp, nullptr, &B::AddOpPart},
        {u"parameters", K::kParameters, nullptr, nullptr},
        {u"procedure", K::kProcedure, &B::BuildProcedure, nullptr},
        {u"range", K::kRange, nullptr, nullptr},
        {u"repeatstmt", K::kRepeatStmt, &B::BuildRepeatStmt, nullptr},
        {u"return", K::kReturn, &B::BuildReturn, nullptr},
        {u"set", K::kSet, nullptr, &B::AddSetPart},
        {u"string", K::kString, nullptr, &B::AddConstPart},
        {u"trystmt", K::kTryStmt, &B::BuildTryStmt, nullptr},
        {u"uses", K::kUses, &B::BuildUses, nullptr},
        {u"var", K::kVar, &B::BuildVar, nullptr},
        {u"varparam", K::kVarParam, nullptr, nullptr},
        {u"varparams", K::kVarParams, nullptr, nullptr},
        {u"vbforstmt", K::kVbForStmt, &B::BuildVbForStmt, nullptr},
        {u"whilestmt", K::kWhileStmt, &B::BuildWhileStmt, nullptr},
        {u"with", K::kWith, &B::BuildWith, nullptr},
    };
    static_assert(
        std::is_sorted(std::begin(kRows), std::end(kRows),
                       [](const NodeRow& a, const NodeRow& b) { return a.name < b.name; }),
        "the node table must stay sorted by name");

    // Fast path: a binary search comparing with the case folded in place, no copy of the name.
    std::size_t low = 0;
    std::size_t high = std::size(kRows);
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        const int order = CompareFolded(name, kRows[middle].name);
        if (order == 0) return &kRows[middle];
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

TfsProgramBuilder::NodeKind TfsProgramBuilder::KindOf(const TfsXMLItem* item) {
    const NodeRow* row = FindNode(item->Name());
    return row != nullptr ? row->kind : NodeKind::kOther;
}

}  // namespace kolvane
