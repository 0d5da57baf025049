#include <algorithm>
#include <optional>
#include <unordered_map>

#include "recovery/catalog.h"
#include "recovery/function_tree.h"
#include "recovery/layout.h"
#include "recovery/names.h"
#include "recovery/printer.h"
#include "recovery/signatures.h"
#include "recovery/source_set.h"
#include "recovery/stripped_definitions.h"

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

bool IsNamedConstant(const Catalog& catalog, std::uint32_t def) {
    const std::uint32_t type = catalog.Type(def);
    return (type == kFloat || type == kVector) && catalog.IsConstantType(def) && !catalog.Name(def).empty() &&
           !catalog.IsImmediate(def) && !catalog.IsComponent(def) && catalog.ArrayLength(def) == 0 &&
           !catalog.IsWritten(catalog.Slot(def)) && catalog.IsInitialized(def);
}

// Past `end_sys_fields`, fteqcc leaves out a definition that nothing names unless told not to
// (-O0): the image keeps one only where no statement names its slot.
bool LeavesOutUnnamed(const Catalog& catalog, std::uint32_t firstOwn) {
    const auto& program = catalog.program();
    std::vector<bool> named(program.globals.size(), false);
    for (const auto& s : program.statements)
        for (const std::uint32_t slot : {s.a, s.b, s.c})
            if (slot < named.size()) named[slot] = true;
    // The `_x`, `_y` and `_z` of a vector nothing names stay, without the vector.
    const auto component = [&](std::uint32_t d) {
        const std::string_view name = catalog.Name(d);
        return name.size() > 2 && name[name.size() - 2] == '_' && std::string_view("xyz").find(name.back()) != std::string_view::npos;
    };
    for (std::uint32_t d = firstOwn; d < program.globalDefs.size(); ++d)
        if (IsNamedConstant(catalog, d) && !component(d) && catalog.Slot(d) < named.size() && !named[catalog.Slot(d)])
            return false;
    return true;
}

// A named constant that the image keeps because a literal shares its slot, and an initialized
// local of its name, are read by nothing once written as source: the rebuild would lose them,
// so the source already leaves them out.
std::vector<bool> UnreadConstants(const Catalog& catalog, const std::vector<bool>& referenced) {
    std::vector<bool> unread(referenced.size(), false);
    if (!catalog.ByFteqcc()) return unread;
    std::uint32_t firstOwn = 0;
    while (firstOwn < unread.size() && catalog.Name(firstOwn) != "end_sys_fields") ++firstOwn;
    if (++firstOwn >= unread.size() || !LeavesOutUnnamed(catalog, firstOwn)) return unread;
    for (std::uint32_t d = firstOwn; d < unread.size(); ++d) unread[d] = !referenced[d] && IsNamedConstant(catalog, d);
    return unread;
}

void EraseLocals(std::vector<Stmt>& statements, const std::vector<bool>& unread) {
    std::erase_if(statements, [&](const Stmt& s) { return s.kind == Stmt::Kind::kLocal && s.def != kNoIndex && unread[s.def]; });
    for (Stmt& s : statements) {
        EraseLocals(s.body, unread);
        EraseLocals(s.orElse, unread);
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

// fteqcc leaves out the constants that nothing names, so each name in a shared slot is read
// once: the first read of the slot after the name's declaration takes it.
class ConstantNameSpreader {
public:
    ConstantNameSpreader(const Catalog& catalog)
        : catalog_(catalog), declared_(catalog.program().globalDefs.size(), false), named_(declared_) {
        for (std::uint32_t def = 0; def < declared_.size(); ++def) {
            const std::uint32_t type = catalog.Type(def);
            const bool constantType = type == kFloat || type == kVector || type == kString;
            const std::uint32_t slot = catalog.Slot(def);
            if (constantType && !catalog.IsImmediate(def) && !catalog.IsComponent(def) && !catalog.DefsAt(slot).empty() &&
                catalog.BodyAt(slot) == kNoIndex)
                namedConstants_[slot].push_back(def);
        }
    }

    void Run(const Layout& layout, std::vector<FunctionTree>& trees) {
        // Most images give no two constants one slot: then no name moves (2% of a run on nodogs).
        if (!AnyShared()) return;
        for (const TopItem& item : layout.items) {
            if (item.kind == TopItem::Kind::kUnnamed) continue;
            if (item.def != kNoIndex) declared_[item.def] = true;
            if (item.kind != TopItem::Kind::kDefinition) continue;
            FunctionTree& tree = trees[catalog_.BodyOf(item.function)];
            Statements(tree, tree.statements);
        }
    }

private:
    // fteqcc gives constants of one value, and the literals of that value, one slot.
    bool Shares(std::uint32_t def, std::uint32_t namedConstant) const {
        return namedConstant != def && catalog_.Type(namedConstant) == catalog_.Type(def);
    }

    bool AnyShared() const {
        for (const auto& [slot, constants] : namedConstants_)
            for (const std::uint32_t def : catalog_.DefsAt(slot))
                for (const std::uint32_t other : constants)
                    if (Shares(def, other)) return true;
        return false;
    }

    // Only what is printed: a folded test leaves expressions behind.
    void Statements(FunctionTree& tree, const std::vector<Stmt>& statements) {
        for (const Stmt& s : statements) {
            if (s.expr >= 0 && s.kind != Stmt::Kind::kLocal) Expression(tree, s.expr);
            Statements(tree, s.body);
            Statements(tree, s.orElse);
        }
    }

    void Expression(FunctionTree& tree, int expr) {
        Expr& e = tree.exprs[expr];
        if (e.kind == Expr::Kind::kSlot) {
            if (e.def != kNoIndex) Read(e.def);
            return;
        }
        for (const int child : {e.left, e.right})
            if (child >= 0) Expression(tree, child);
        for (const int child : tree.Arguments(e)) Expression(tree, child);
    }

    void Read(std::uint32_t& def) {
        const auto shared = named_[def] ? namedConstants_.find(catalog_.Slot(def)) : namedConstants_.end();
        if (shared != namedConstants_.end()) {
            for (const std::uint32_t other : shared->second) {
                if (Shares(def, other) && declared_[other] && !named_[other]) {
                    def = other;
                    break;
                }
            }
        }
        named_[def] = true;
    }

    const Catalog& catalog_;
    std::vector<bool> declared_;
    std::vector<bool> named_;
    // By slot outside the bodies: its named constants. Looked up for each read, where scanning
    // every definition in the slot was 6% of a run on wrath.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> namedConstants_;
};

// A body may name what its image declares only further on (images without file names put
// everything in few files; a compiler that reads all files first lets a call come before its
// callee): such names are declared just before the body, a function by a prototype.
class ForwardDeclarations {
public:
    ForwardDeclarations(const Catalog& catalog, const Layout& layout)
        : catalog_(catalog), layout_(layout), place_(catalog.program().globalDefs.size(), kNoIndex), hoisted_(place_.size(), false) {
        for (std::uint32_t k = 0; k < layout.items.size(); ++k) {
            const TopItem& item = layout.items[k];
            if (item.kind != TopItem::Kind::kUnnamed && item.def != kNoIndex && item.fieldUnion == kNoIndex &&
                place_[item.def] == kNoIndex)
                place_[item.def] = k;
        }
    }

    // Before item `at`, a body's tree: declares what it names from further on, a function by
    // a prototype (newer fteqcc gives a global its slots where code first names it).
    void Before(std::uint32_t at, const FunctionTree& tree, const Printer& printer, std::string& out) {
        for (const Expr& e : tree.exprs) {
            if (e.kind != Expr::Kind::kSlot || e.def == kNoIndex || e.def >= place_.size() || catalog_.IsImmediate(e.def)) continue;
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
    const Catalog& catalog_;
    const Layout& layout_;
    std::vector<std::uint32_t> place_;  // by def: its first item
    std::vector<bool> hoisted_;
};

}  // namespace

SourceSet DecompileProgram(const program::Program& image) {
    const std::optional<program::Program> restored = WithStrippedDefinitions(image);
    const program::Program& program = restored ? *restored : image;
    const Catalog catalog(program);
    std::vector<FunctionTree> trees;
    trees.reserve(catalog.bodies().size());
    ConversionBuffers buffers;
    for (std::uint32_t b = 0; b < catalog.bodies().size(); ++b) trees.push_back(BuildFunctionTree(catalog, b, buffers));
    SourceSet set;
    for (const auto& tree : trees) {
        set.warnings.insert(set.warnings.end(), tree.warnings.begin(), tree.warnings.end());
        set.gotos += tree.gotos;
        if (tree.plain) ++set.plainFunctions;
    }
    std::vector<std::string> layoutWarnings;
    const Layout layout = PlanLayout(catalog, layoutWarnings);
    ConstantNameSpreader(catalog).Run(layout, trees);
    std::vector<bool> referenced(program.globalDefs.size(), false);
    for (const auto& tree : trees)
        for (const auto& e : tree.exprs)
            if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) referenced[e.def] = true;
    const std::vector<bool> unread = UnreadConstants(catalog, referenced);
    // Most images leave no constant unread, and spare the walk (1% of a run on nodogs).
    if (std::find(unread.begin(), unread.end(), true) != unread.end())
        for (auto& tree : trees) EraseLocals(tree.statements, unread);
    std::vector<bool> startsStatement(program.globalDefs.size(), false);
    for (const auto& tree : trees) MarkStatementStarts(tree, tree.statements, startsStatement);
    const Names names(catalog, referenced, startsStatement, set.warnings);
    const TreeEvents events(trees);
    std::optional<Signatures> signatures(std::in_place, catalog, names, events, trees);
    // What the plain form's locals hold types what they are passed to: a second pass sees it.
    bool retyped = false;
    for (auto& tree : trees) retyped = TypeReturnedTemporaries(tree) || retyped;
    if (retyped) signatures.emplace(catalog, names, events, trees);

    set.warnings.insert(set.warnings.end(), layoutWarnings.begin(), layoutWarnings.end());
    const Printer printer(catalog, names, *signatures, set.warnings);
    std::vector<std::string> texts(layout.files.size());
    if (!texts.empty()) texts.front() = TargetLine(program);
    ForwardDeclarations forward(catalog, layout);
    TopItem::Kind previous = TopItem::Kind::kDeclaration;
    const TopItem* before = nullptr;
    std::size_t unnamed = 0;
    for (std::uint32_t k = 0; k < layout.items.size(); ++k) {
        const TopItem& item = layout.items[k];
        if (forward.Written(item) || (item.kind == TopItem::Kind::kDeclaration && unread[item.def])) continue;
        if (before) texts[before->file] += UnionEnd(before, &item);
        std::string& text = texts[item.file];
        const bool definition = item.kind == TopItem::Kind::kDefinition;
        if (!text.empty() && (definition || previous == TopItem::Kind::kDefinition)) text += '\n';
        previous = item.kind;
        text += UnionStart(before, &item);
        before = &item;
        switch (item.kind) {
            case TopItem::Kind::kDeclaration:
                if (catalog.IsImmediate(item.def)) {
                    printer.Unnamed(item.def, unnamed++, text);
                } else if (item.fieldUnion == kNoIndex) {
                    printer.Declaration(item.def, text);
                } else {
                    text += "\t\t";
                    printer.UnionField(item.def, text);
                }
                break;
            case TopItem::Kind::kBuiltin: printer.Builtin(item.function, text); break;
            case TopItem::Kind::kDefinition: {
                const FunctionTree& tree = trees[catalog.BodyOf(item.function)];
                forward.Before(k, tree, printer, text);
                printer.Function(tree, text);
                break;
            }
            case TopItem::Kind::kUnnamed: printer.Unnamed(kNoIndex, unnamed++, text); break;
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
