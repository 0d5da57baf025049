#include "recovery/catalog.h"
#include "recovery/function_tree.h"
#include "recovery/layout.h"
#include "recovery/names.h"
#include "recovery/printer.h"
#include "recovery/signatures.h"
#include "recovery/source_set.h"

namespace morlo::recovery {
namespace {

// fteqcc writes FTE's version 7 only for that target; the line makes a plain run choose it.
std::string TargetLine(const program::Program& program) {
    const bool fte = program.version == 7 && (program.layout == program::RecordLayout::kStandard ||
                                              program.layout == program::RecordLayout::kFte32);
    return fte ? "#pragma target fte\n\n" : "";
}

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
    }
    std::vector<bool> referenced(program.globalDefs.size(), false);
    for (const auto& tree : trees)
        for (const auto& e : tree.exprs)
            if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) referenced[e.def] = true;
    const Names names(catalog, referenced, set.warnings);
    const Signatures signatures(catalog, names, trees);

    const Layout layout = PlanLayout(catalog, set.warnings);
    const Printer printer(catalog, names, signatures, set.warnings);
    std::vector<std::string> texts(layout.files.size());
    if (!texts.empty()) texts.front() = TargetLine(program);
    TopItem::Kind previous = TopItem::Kind::kDeclaration;
    for (const TopItem& item : layout.items) {
        std::string& text = texts[item.file];
        const bool definition = item.kind == TopItem::Kind::kDefinition;
        if (!text.empty() && (definition || previous == TopItem::Kind::kDefinition)) text += '\n';
        previous = item.kind;
        switch (item.kind) {
            case TopItem::Kind::kDeclaration: text += printer.Declaration(item.def); break;
            case TopItem::Kind::kBuiltin: text += printer.Builtin(item.def, item.function); break;
            case TopItem::Kind::kDefinition: text += printer.Function(trees[catalog.BodyOf(item.function)]); break;
        }
    }
    std::string list = "progs.dat\n";
    for (const auto& file : layout.files) list += file + "\n";
    set.files.push_back({"progs.src", list});
    for (std::size_t f = 0; f < layout.files.size(); ++f) set.files.push_back({layout.files[f], texts[f]});
    set.functions = trees.size();
    return set;
}

}  // namespace morlo::recovery
