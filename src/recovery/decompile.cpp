#include <optional>

#include "recovery/catalog.h"
#include "recovery/function_tree.h"
#include "recovery/layout.h"
#include "recovery/names.h"
#include "recovery/printer.h"
#include "recovery/signatures.h"
#include "recovery/source_set.h"

namespace morlo::recovery {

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
    const Names names(catalog, referenced, set.warnings);
    std::optional<Signatures> signatures(std::in_place, catalog, names, trees);
    // What the plain form's locals hold types what they are passed to: a second pass sees it.
    bool retyped = false;
    for (auto& tree : trees) retyped = TypeReturnedTemporaries(tree) || retyped;
    if (retyped) signatures.emplace(catalog, names, trees);

    const Layout layout = PlanLayout(catalog, set.warnings);
    const Printer printer(catalog, names, *signatures, set.warnings);
    std::vector<std::string> texts(layout.files.size());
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
