#include <optional>

#include "recovery/catalog.h"
#include "recovery/function_tree.h"
#include "recovery/layout.h"
#include "recovery/names.h"
#include "recovery/printer.h"
#include "recovery/signatures.h"
#include "recovery/source_set.h"

namespace morlo::recovery {
namespace {

// The definition an expression statement's text begins with, or kNoIndex.
std::uint32_t LeadingDef(const FunctionTree& tree, int expr) {
    while (expr >= 0) {
        const Expr& e = tree.exprs[expr];
        switch (e.kind) {
            case Expr::Kind::kSlot: return e.def;
            case Expr::Kind::kBinary:
            case Expr::Kind::kField:
            case Expr::Kind::kCall:
            case Expr::Kind::kAssign:
            case Expr::Kind::kCompound:
            case Expr::Kind::kIndex: expr = e.left; break;
            default: return kNoIndex;
        }
    }
    return kNoIndex;
}

void MarkStatementStarts(const FunctionTree& tree, const std::vector<Stmt>& statements, std::vector<bool>& starts) {
    for (const Stmt& s : statements) {
        if (s.kind == Stmt::Kind::kExpression)
            if (const std::uint32_t def = LeadingDef(tree, s.expr); def != kNoIndex) starts[def] = true;
        MarkStatementStarts(tree, s.body, starts);
        MarkStatementStarts(tree, s.orElse, starts);
    }
}

// Where a Hexen II field union or one of its structs ends between two declarations, and
// where one begins.
bool SameStruct(const TopItem* previous, const TopItem* next) {
    const std::uint32_t was = previous ? previous->fieldUnion : kNoIndex;
    const std::uint32_t is = next ? next->fieldUnion : kNoIndex;
    return was == is && (is == kNoIndex || previous->unionStruct == next->unionStruct);
}

std::string UnionEnd(const TopItem* previous, const TopItem* next) {
    if (SameStruct(previous, next) || !previous || previous->fieldUnion == kNoIndex) return {};
    return next && next->fieldUnion == previous->fieldUnion ? "\t};\n" : "\t};\n};\n";
}

std::string UnionStart(const TopItem* previous, const TopItem* next) {
    if (SameStruct(previous, next) || next->fieldUnion == kNoIndex) return {};
    return previous && previous->fieldUnion == next->fieldUnion ? "\tstruct\n\t{\n" : ".union\n{\n\tstruct\n\t{\n";
}

// fteqcc writes FTE's version 7 only for that target; the line makes a plain run choose it.
std::string TargetLine(const program::Program& program) {
    const bool fte = program.version == 7 && (program.layout == program::RecordLayout::kStandard ||
                                              program.layout == program::RecordLayout::kFte32);
    return fte ? "#pragma target fte\n\n" : "";
}

// A body may name what its image declares only further on (images without file names put
// everything in few files; a compiler that reads all files first lets a call come before its
// callee): such names are declared just before the body, a function by a prototype.
class ForwardDeclarations {
public:
    ForwardDeclarations(const Catalog& catalog, const Layout& layout)
        : place_(catalog.program().globalDefs.size(), kNoIndex), hoisted_(place_.size(), false) {
        for (std::uint32_t k = 0; k < layout.items.size(); ++k) {
            const TopItem& item = layout.items[k];
            if (item.fieldUnion == kNoIndex && place_[item.def] == kNoIndex) place_[item.def] = k;
        }
    }

    // Before item `at`, a body's tree: declares what it names from further on.
    void Before(std::uint32_t at, const FunctionTree& tree, const Printer& printer, std::string& out) {
        for (const Expr& e : tree.exprs) {
            if (e.kind != Expr::Kind::kSlot || e.def == kNoIndex || e.def >= place_.size()) continue;
            if (place_[e.def] == kNoIndex || place_[e.def] <= at || hoisted_[e.def]) continue;
            hoisted_[e.def] = true;
            printer.Declaration(e.def, out);
        }
    }

    // Whether a declaration was written already before a body that named it.
    bool Written(const TopItem& item) const {
        return item.kind == TopItem::Kind::kDeclaration && item.fieldUnion == kNoIndex && hoisted_[item.def];
    }

private:
    std::vector<std::uint32_t> place_;  // by def: its first item
    std::vector<bool> hoisted_;
};

}  // namespace

SourceSet DecompileProgram(const program::Program& program) {
    const Catalog catalog(program);
    std::vector<FunctionTree> trees;
    trees.reserve(catalog.bodies().size());
    for (std::uint32_t b = 0; b < catalog.bodies().size(); ++b) trees.push_back(BuildFunctionTree(catalog, b));
    SourceSet set;
    for (const auto& tree : trees) {
        set.warnings.insert(set.warnings.end(), tree.warnings.begin(), tree.warnings.end());
        set.gotos += tree.gotos;
        if (tree.plain) ++set.plainFunctions;
    }
    std::vector<bool> referenced(program.globalDefs.size(), false);
    for (const auto& tree : trees)
        for (const auto& e : tree.exprs)
            if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) referenced[e.def] = true;
    std::vector<bool> startsStatement(program.globalDefs.size(), false);
    for (const auto& tree : trees) MarkStatementStarts(tree, tree.statements, startsStatement);
    const Names names(catalog, referenced, startsStatement, set.warnings);
    std::optional<Signatures> signatures(std::in_place, catalog, names, trees);
    // What the plain form's locals hold types what they are passed to: a second pass sees it.
    bool retyped = false;
    for (auto& tree : trees) retyped = TypeReturnedTemporaries(tree) || retyped;
    if (retyped) signatures.emplace(catalog, names, trees);

    const Layout layout = PlanLayout(catalog, set.warnings);
    const Printer printer(catalog, names, *signatures, set.warnings);
    std::vector<std::string> texts(layout.files.size());
    if (!texts.empty()) texts.front() = TargetLine(program);
    ForwardDeclarations forward(catalog, layout);
    TopItem::Kind previous = TopItem::Kind::kDeclaration;
    const TopItem* before = nullptr;
    for (std::uint32_t k = 0; k < layout.items.size(); ++k) {
        const TopItem& item = layout.items[k];
        if (forward.Written(item)) continue;
        if (before) texts[before->file] += UnionEnd(before, &item);
        std::string& text = texts[item.file];
        const bool definition = item.kind == TopItem::Kind::kDefinition;
        if (!text.empty() && (definition || previous == TopItem::Kind::kDefinition)) text += '\n';
        previous = item.kind;
        text += UnionStart(before, &item);
        before = &item;
        switch (item.kind) {
            case TopItem::Kind::kDeclaration:
                if (item.fieldUnion == kNoIndex) {
                    printer.Declaration(item.def, text);
                } else {
                    text += "\t\t";
                    printer.UnionField(item.def, text);
                }
                break;
            case TopItem::Kind::kBuiltin: printer.Builtin(item.def, item.function, text); break;
            case TopItem::Kind::kDefinition: {
                const FunctionTree& tree = trees[catalog.BodyOf(item.function)];
                forward.Before(k, tree, printer, text);
                printer.Function(tree, text);
                break;
            }
        }
    }
    if (before) texts[before->file] += UnionEnd(before, nullptr);
    std::string list = "progs.dat\n";
    for (const auto& file : layout.files) list += file + "\n";
    set.files.push_back({"progs.src", list});
    for (std::size_t f = 0; f < layout.files.size(); ++f) set.files.push_back({layout.files[f], texts[f]});
    set.functions = trees.size();
    return set;
}

}  // namespace morlo::recovery
