#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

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
            case Expr::Kind::kIndex:
            case Expr::Kind::kPostStep: expr = e.left; break;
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

// A vector's components stay whatever names it: only a float goes.
bool IsNamedFloatConstant(const Catalog& catalog, std::uint32_t def) {
    return catalog.Type(def) == kFloat && IsNamedConstant(catalog, def);
}

// Past `end_sys_fields`, fteqcc leaves out a definition that nothing names unless told not to
// (-O0): the image keeps one only where no statement names its slot.
bool LeavesOutUnnamed(const Catalog& catalog, std::uint32_t firstOwn) {
    const auto& program = catalog.program();
    std::vector<bool> named(program.globals.size(), false);
    for (const auto& s : program.statements)
        for (const std::uint32_t slot : {s.a, s.b, s.c})
            if (slot < named.size()) named[slot] = true;
    // The `_x`, `_y` and `_z` of a vector nothing names stay, without the vector (put back
    // before recovery reads the image).
    const auto component = [&](std::uint32_t d) {
        const std::string_view name = catalog.Name(d);
        return name.size() > 2 && name[name.size() - 2] == '_' && std::string_view("xyz").find(name.back()) != std::string_view::npos;
    };
    for (std::uint32_t d = firstOwn; d < program.globalDefs.size(); ++d)
        if (IsNamedFloatConstant(catalog, d) && !component(d) && catalog.Slot(d) < named.size() && !named[catalog.Slot(d)])
            return false;
    return true;
}

// The first definition past `end_sys_fields`: the program's own, which the engine does not read.
std::uint32_t FirstOwnDef(const Catalog& catalog) {
    const std::uint32_t defs = static_cast<std::uint32_t>(catalog.program().globalDefs.size());
    std::uint32_t def = 0;
    while (def < defs && catalog.Name(def) != "end_sys_fields") ++def;
    return std::min(def + 1, defs);
}

// Which globals are constants where the rebuild shares them: an immediate, or a global of the
// program's own that nothing writes and the compiler did not mark saved, as it marks its
// variables, of any value. A stripped constant is a name, as its declaration makes it.
class SharedConstants {
public:
    SharedConstants(const Catalog& catalog, const std::vector<bool>& strippedConstants)
        : catalog_(catalog), strippedConstants_(strippedConstants), firstOwn_(FirstOwnDef(catalog)) {}

    bool Is(std::uint32_t def, std::uint32_t type) const {
        const std::uint32_t slot = catalog_.Slot(def);
        if (def < firstOwn_ || catalog_.Type(def) != type || !catalog_.IsConstantType(def) || catalog_.IsComponent(def) ||
            catalog_.ArrayLength(def) != 0)
            return false;
        for (std::uint32_t k = 0; k < SizeOf(type); ++k)
            if (catalog_.IsWritten(slot + k)) return false;
        return catalog_.IsImmediate(def) || (!catalog_.Name(def).empty() && catalog_.BodyAt(slot) == kNoIndex);
    }

    bool IsName(std::uint32_t def, std::uint32_t type) const {
        return Is(def, type) && (!catalog_.IsImmediate(def) || strippedConstants_[def]);
    }

    // Newer fteqcc gives an int constant the slot of the float constant of its bits too; written
    // as source it would be a variable of a slot of its own.
    bool IsIntInFloat(std::uint32_t def) const {
        if (def < firstOwn_ || catalog_.Type(def) != kInteger || catalog_.Name(def).empty() ||
            program::IsSaved(catalog_.program().globalDefs[def]) || catalog_.IsWritten(catalog_.Slot(def)))
            return false;
        const auto sharing = catalog_.DefsAt(catalog_.Slot(def));
        return std::any_of(sharing.begin(), sharing.end(), [&](std::uint32_t other) { return Is(other, kFloat); });
    }

private:
    const Catalog& catalog_;
    const std::vector<bool>& strippedConstants_;
    const std::uint32_t firstOwn_;
};

// The immediates the layout declares apart from the code: constants a compiler kept without
// names (fteqcc drops the names; some compilers keep every constant in a pool apart).
std::vector<bool> StrippedConstants(const Catalog& catalog, const Layout& layout) {
    std::vector<bool> stripped(catalog.program().globalDefs.size(), false);
    for (const TopItem& item : layout.items)
        if (item.kind == TopItem::Kind::kDeclaration && catalog.IsImmediate(item.def)) stripped[item.def] = true;
    return stripped;
}

// A vector is read where only its `_x`, `_y` or `_z` is.
bool IsRead(const Catalog& catalog, const std::vector<bool>& referenced, std::uint32_t def) {
    if (referenced[def] || catalog.Type(def) != kVector) return referenced[def];
    for (std::uint32_t k = 0; k < 3; ++k)
        for (const std::uint32_t other : catalog.DefsAt(catalog.Slot(def) + k))
            if (catalog.IsComponent(other) && referenced[other]) return true;
    return false;
}

// A named constant that the image keeps because a literal shares its slot, and an initialized
// local of its name, are read by nothing once written as source: the rebuild would lose them,
// so the source already leaves them out; as it does every float constant nothing reads where
// the rebuild shares them. Of the stripped floats, read as literals, it keeps `keptUnread`; it
// leaves out every stripped vector and string nothing reads, which a literal stands for.
std::vector<bool> UnreadConstants(const Catalog& catalog, const std::vector<bool>& referenced,
                                  const std::vector<bool>& strippedConstants, const std::vector<bool>& keptUnread) {
    std::vector<bool> unread(referenced.size(), false);
    const std::uint32_t firstOwn = FirstOwnDef(catalog);
    const bool leavesOutUnnamed = catalog.ByFteqcc() && firstOwn < unread.size() && LeavesOutUnnamed(catalog, firstOwn);
    const bool sharesFloats = catalog.RebuildSharesFloatConstants();
    const SharedConstants constants(catalog, strippedConstants);
    for (std::uint32_t d = firstOwn; d < unread.size(); ++d) {
        if (strippedConstants[d] && catalog.Type(d) == kFloat) {
            unread[d] = !keptUnread[d];
            continue;
        }
        unread[d] = !IsRead(catalog, referenced, d) &&
                    ((leavesOutUnnamed && IsNamedConstant(catalog, d)) ||
                     strippedConstants[d] ||
                     (sharesFloats && (constants.IsName(d, kFloat) || constants.IsIntInFloat(d))));
    }
    return unread;
}

// The vectors put back where the image names only their components: a compiler that dropped
// them keeps only those again.
std::vector<bool> RestoredVectors(const program::Program& image, const program::Program& program) {
    std::unordered_set<std::uint32_t> vectors;
    for (const program::Definition& d : image.globalDefs)
        if (program::TypeOf(d) == kVector) vectors.insert(d.offset);
    std::vector<bool> restored(program.globalDefs.size(), false);
    for (std::size_t d = 0; d < restored.size(); ++d)
        restored[d] = program::TypeOf(program.globalDefs[d]) == kVector && !vectors.contains(program.globalDefs[d].offset);
    return restored;
}

// Past `end_sys_fields` Debian's fteqcc from its default level on drops the name of a global of
// the program's own that no code names, keeping its slot and value, and keeps it where the
// declaration says `noref`. Not for a field or a function with a body, which it keeps, nor a
// float constant, which the source leaves out or the rebuild keeps as an immediate, nor a vector
// put back in `image`, which the image's compiler dropped. Only in source that only fteqcc
// builds, FTE's or that of an fteqcc image past -O0: qcc takes no `noref`.
std::vector<bool> NorefDeclarations(const Catalog& catalog, const program::Program& image,
                                    const std::vector<bool>& referenced, const std::vector<FunctionTree>& trees) {
    std::vector<bool> noref(referenced.size(), false);
    if (catalog.dialect() != Dialect::kFte && !(catalog.ByFteqcc() && catalog.RebuildSharesFloatConstants()))
        return noref;
    const std::vector<bool> restored = RestoredVectors(image, catalog.program());
    std::vector<bool> named = referenced;
    for (const FunctionTree& tree : trees)
        if (tree.frameOp != 0)
            for (const std::uint32_t slot : {tree.frameSlot, tree.thinkSlot})
                for (const std::uint32_t def : catalog.DefsAt(slot)) named[def] = true;
    for (std::uint32_t d = FirstOwnDef(catalog); d < noref.size(); ++d) {
        const std::uint32_t type = catalog.Type(d);
        const std::uint32_t function = catalog.FunctionOf(d);
        const bool defined = function != kNoIndex && catalog.BodyOf(function) != kNoIndex;
        noref[d] = !catalog.Name(d).empty() && !catalog.IsImmediate(d) && !IsRead(catalog, named, d) && type != kField && !defined && !catalog.IsComponent(d) && !restored[d] &&
                   !(type == kFloat && catalog.IsConstantType(d));
    }
    return noref;
}

void EraseLocals(std::vector<Stmt>& statements, const std::vector<bool>& unread) {
    std::erase_if(statements, [&](const Stmt& s) { return s.kind == Stmt::Kind::kLocal && s.def != kNoIndex && unread[s.def]; });
    for (Stmt& s : statements) {
        EraseLocals(s.body, unread);
        EraseLocals(s.orElse, unread);
    }
}

// Marks the definitions that the expression names outside assembler.
void MarkNamedInSource(const FunctionTree& tree, int expr, std::vector<bool>& named) {
    if (expr < 0) return;
    const Expr& e = tree.exprs[expr];
    if (e.kind == Expr::Kind::kInstruction) return;
    if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) named[e.def] = true;
    MarkNamedInSource(tree, e.left, named);
    MarkNamedInSource(tree, e.right, named);
    for (const int a : tree.Arguments(e)) MarkNamedInSource(tree, a, named);
}

void MarkNamedInSource(const FunctionTree& tree, const std::vector<Stmt>& statements, const Printer& printer,
                       std::vector<bool>& named) {
    for (const Stmt& s : statements) {
        if (!printer.WritesAssembly(tree, s)) {
            MarkNamedInSource(tree, s.expr, named);
            MarkNamedInSource(tree, s.last, named);
        }
        MarkNamedInSource(tree, s.body, printer, named);
        MarkNamedInSource(tree, s.orElse, printer, named);
    }
}

// Globals and locals, not functions, that the source names in assembler and nowhere else, and
// prototypes of functions without a body that nothing names.
std::vector<bool> NamedOnlyByAssembly(const Catalog& catalog, const std::vector<FunctionTree>& trees,
                                      const std::vector<bool>& referenced, const Printer& printer) {
    std::vector<bool> named(referenced.size(), false);
    for (const auto& tree : trees) {
        MarkNamedInSource(tree, tree.statements, printer, named);
        if (tree.frameOp != 0)
            for (const std::uint32_t slot : {tree.frameSlot, tree.thinkSlot})
                for (const std::uint32_t def : catalog.DefsAt(slot)) named[def] = true;
    }
    std::vector<bool> only(referenced.size(), false);
    for (std::uint32_t d = FirstOwnDef(catalog); d < only.size(); ++d)
        only[d] = !named[d] && (catalog.Type(d) == kFunction ? catalog.FunctionOf(d) == kNoIndex : referenced[d]);
    return only;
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

// The other named constants in the slot of `def`: fteqcc gives constants of one value, and
// the literals of that value, one slot.
std::vector<std::uint32_t> SharingConstants(const Catalog& catalog, std::uint32_t def) {
    std::vector<std::uint32_t> names;
    const std::uint32_t slot = catalog.Slot(def);
    const std::uint32_t type = catalog.Type(def);
    const bool constantType = type == kFloat || type == kVector || type == kString;
    if (!constantType || catalog.BodyAt(slot) != kNoIndex) return names;
    for (const std::uint32_t other : catalog.DefsAt(slot))
        if (other != def && catalog.Type(other) == type && !catalog.IsImmediate(other) &&
            !catalog.IsComponent(other))
            names.push_back(other);
    return names;
}

// fteqcc leaves out the constants that nothing names, so each name in a shared slot is read
// once: the first read of the slot after the name's declaration takes it.
//
// From its default level on, fteqcc also gives every float constant of a value and the literals
// of that value one slot, whichever slot the image gave each: its rebuild keeps only the value
// at each read and the names declared. There each name takes the first read of its value after
// its declaration and every other read is the literal, which the rebuild tells again. It reads
// a vector literal from the first constant of that value: a name's where the name came first.
class ConstantNameSpreader {
public:
    ConstantNameSpreader(const Catalog& catalog, const std::vector<bool>& strippedConstants)
        : catalog_(catalog),
          strippedConstants_(strippedConstants),
          declared_(catalog.program().globalDefs.size(), false),
          named_(declared_),
          constants_(catalog, strippedConstants),
          byValue_(catalog.RebuildSharesFloatConstants()) {}

    void Run(const Layout& layout, std::vector<FunctionTree>& trees) {
        for (const TopItem& item : layout.items) {
            if (item.kind == TopItem::Kind::kUnnamed) continue;
            if (item.def != kNoIndex) Declare(item.def);
            if (item.kind != TopItem::Kind::kDefinition) continue;
            FunctionTree& tree = trees[catalog_.BodyOf(item.function)];
            Statements(tree, tree.statements);
        }
    }

    // After Run: the stripped float constants that the rebuild keeps, as an immediate in a slot
    // of their own: those that no constant staying in the source and no literal holds the value
    // of before them; every one where it shares no slot among equal constants.
    std::vector<bool> KeptUnread() const {
        if (!byValue_) return strippedConstants_;
        std::vector<bool> kept(declared_.size(), false);
        std::unordered_set<std::uint32_t> held;  // values a constant staying in the source holds
        for (const auto& [def, literalBefore] : floatNames_) {
            const std::uint32_t value = catalog_.program().Global(catalog_.Slot(def));
            kept[def] = strippedConstants_[def] && !literalBefore && !held.contains(value);
            if (named_[def] || kept[def]) held.insert(value);
        }
        return kept;
    }

private:
    void Declare(std::uint32_t def) {
        declared_[def] = true;
        // A stripped float takes no read: the code read a literal, which the rebuild gives the
        // first constant of its value.
        if (byValue_ && constants_.IsName(def, kFloat)) {
            const std::uint32_t value = catalog_.program().Global(catalog_.Slot(def));
            if (!strippedConstants_[def]) waiting_[value].push_back(def);
            floatNames_.push_back({def, literals_.contains(value)});
        }
        if (byValue_ && constants_.IsName(def, kVector)) firstVector_.emplace(VectorValue(def), def);
    }

    // Only what is printed: a folded test leaves expressions behind.
    void Statements(FunctionTree& tree, const std::vector<Stmt>& statements) {
        for (const Stmt& s : statements) {
            if (byValue_ && FoldsConstant(s.kind))
                Literals(tree, s);
            else if (s.expr >= 0 && s.kind != Stmt::Kind::kLocal)
                Expression(tree, s.expr);
            Statements(tree, s.body);
            Statements(tree, s.orElse);
        }
    }

    void Expression(FunctionTree& tree, int expr) {
        Expr& e = tree.exprs[expr];
        if (e.kind == Expr::Kind::kFolded) {
            if (byValue_) ReadFolded(e);
            return;
        }
        if (e.kind == Expr::Kind::kSlot) {
            if (byValue_ && ReadsFloatConstant(e))
                ReadValue(e);
            else if (byValue_ && ReadsVectorLiteral(e))
                ReadVector(e);
            else if (!byValue_ && e.def != kNoIndex)
                Read(e.def);
            // Read before its declaration, a stripped constant is its literal.
            if (e.def != kNoIndex && strippedConstants_[e.def] && !declared_[e.def]) e.def = kNoIndex;
            return;
        }
        for (const int child : {e.left, e.right})
            if (child >= 0) Expression(tree, child);
        for (const int child : tree.Arguments(e)) Expression(tree, child);
    }

    void Read(std::uint32_t& def) {
        if (named_[def]) {
            for (const std::uint32_t other : SharingConstants(catalog_, def)) {
                if (declared_[other] && !named_[other]) {
                    def = other;
                    break;
                }
            }
        }
        named_[def] = true;
    }

    // fteqcc tests a case 0 without reading its constant, and a loop's constant condition not
    // at all, so a name there would not count as read: those constants are their literals.
    static bool FoldsConstant(Stmt::Kind kind) {
        return kind == Stmt::Kind::kCase || kind == Stmt::Kind::kWhile || kind == Stmt::Kind::kDoWhile ||
               kind == Stmt::Kind::kFor;
    }

    void Literals(FunctionTree& tree, const Stmt& s) {
        for (const int expr : {s.expr, s.last}) {
            if (expr < 0 || tree.exprs[expr].kind == Expr::Kind::kFolded) continue;
            if (ReadsFloatConstant(tree.exprs[expr]))
                tree.exprs[expr].def = kNoIndex;
            else
                Expression(tree, expr);
        }
    }

    // Slot 0, which some compilers read for a 0, too.
    bool ReadsFloatConstant(const Expr& e) const {
        if (e.kind != Expr::Kind::kSlot || e.temporary != kNoIndex || e.type != kFloat) return false;
        if (e.def == kNoIndex) return e.slot == 0;
        return e.slot == catalog_.Slot(e.def) && constants_.Is(e.def, kFloat);
    }

    void ReadValue(Expr& e) {
        const std::uint32_t value = catalog_.program().Global(e.slot);
        auto& waiting = waiting_[value];
        if (waiting.empty()) {
            e.def = kNoIndex;  // the literal
            literals_.insert(value);
            return;
        }
        e.def = waiting.front();
        e.slot = catalog_.Slot(e.def);
        named_[e.def] = true;
        waiting.pop_front();
    }

    // The rebuild keeps a value computed from constants as it keeps a literal of it.
    void ReadFolded(Expr& e) {
        auto& waiting = waiting_[e.slot];
        if (waiting.empty()) return;
        e.kind = Expr::Kind::kSlot;
        e.def = waiting.front();
        e.slot = catalog_.Slot(e.def);
        waiting.pop_front();
    }

    // A literal met before any name of its value keeps its own slot.
    void ReadVector(Expr& e) {
        const auto [first, added] = firstVector_.emplace(VectorValue(e.def), kNoIndex);
        if (added || first->second == kNoIndex) return;
        e.def = first->second;
        e.slot = catalog_.Slot(e.def);
    }

    bool ReadsVectorLiteral(const Expr& e) const {
        return e.temporary == kNoIndex && e.type == kVector && e.def != kNoIndex && catalog_.IsImmediate(e.def) &&
               e.slot == catalog_.Slot(e.def) && constants_.Is(e.def, kVector);
    }

    std::array<std::uint32_t, 3> VectorValue(std::uint32_t def) const {
        const std::uint32_t slot = catalog_.Slot(def);
        const auto& program = catalog_.program();
        return {program.Global(slot), program.Global(slot + 1), program.Global(slot + 2)};
    }

    const Catalog& catalog_;
    const std::vector<bool>& strippedConstants_;
    std::vector<bool> declared_;
    std::vector<bool> named_;
    const SharedConstants constants_;
    const bool byValue_;  // the rebuild shares one slot among equal float constants
    std::unordered_map<std::uint32_t, std::deque<std::uint32_t>> waiting_;  // declared names by value, unread yet
    std::vector<std::pair<std::uint32_t, bool>> floatNames_;  // in declaration order: a literal of its value before it
    std::unordered_set<std::uint32_t> literals_;  // values written as literals so far
    std::map<std::array<std::uint32_t, 3>, std::uint32_t> firstVector_;  // by value; kNoIndex: a literal's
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
    // Answers whether it declared any.
    bool Before(std::uint32_t at, const FunctionTree& tree, const Printer& printer, std::string& out) {
        bool wrote = false;
        for (const Expr& e : tree.exprs) {
            if (e.kind != Expr::Kind::kSlot || e.def == kNoIndex || e.def >= place_.size() || catalog_.IsImmediate(e.def)) continue;
            if (place_[e.def] == kNoIndex || place_[e.def] <= at || hoisted_[e.def]) continue;
            hoisted_[e.def] = true;
            printer.Declaration(e.def, out);
            wrote = true;
        }
        return wrote;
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
    const std::vector<bool> stripped = StrippedConstants(catalog, layout);
    ConstantNameSpreader spreader(catalog, stripped);
    spreader.Run(layout, trees);
    const std::vector<bool> keptUnread = spreader.KeptUnread();
    std::vector<bool> referenced(program.globalDefs.size(), false);
    for (const auto& tree : trees)
        for (const auto& e : tree.exprs)
            if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) referenced[e.def] = true;
    const std::vector<bool> unread = UnreadConstants(catalog, referenced, stripped, keptUnread);
    // Most images leave no constant unread, and spare the walk (1% of a run on nodogs).
    if (std::find(unread.begin(), unread.end(), true) != unread.end())
        for (auto& tree : trees) EraseLocals(tree.statements, unread);
    std::vector<bool> startsStatement(program.globalDefs.size(), false);
    for (const auto& tree : trees) MarkStatementStarts(tree, tree.statements, startsStatement);
    const Names names(catalog, referenced, startsStatement, stripped, set.warnings);
    const TreeEvents events(trees);
    std::optional<Signatures> signatures(std::in_place, catalog, names, events, trees);
    // What the plain form's locals hold types what they are passed to, and what the next
    // signatures tell types the locals again: a few passes see it.
    constexpr int kTypingRounds = 3;
    for (int round = 0; round < kTypingRounds; ++round) {
        bool retyped = false;
        for (auto& tree : trees) retyped = TypeReturnedTemporaries(tree) || retyped;
        if (!retyped) break;
        signatures.emplace(catalog, names, events, trees);
    }

    set.warnings.insert(set.warnings.end(), layoutWarnings.begin(), layoutWarnings.end());
    Printer printer(catalog, names, *signatures, set.warnings);
    std::vector<bool> noref = NorefDeclarations(catalog, image, referenced, trees);
    if (catalog.dialect() == Dialect::kFte) {
        std::vector<bool> onlyByAssembly = NamedOnlyByAssembly(catalog, trees, referenced, printer);
        for (std::size_t d = 0; d < noref.size(); ++d) noref[d] = noref[d] || onlyByAssembly[d];
        printer.KeepUnread(std::move(onlyByAssembly));
    }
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
        const bool apart = previous == TopItem::Kind::kDefinition;
        if (!text.empty() && apart) text += '\n';
        // What a body names from further on is declared before it as the declarations it
        // follows; the body stands apart from them.
        if (definition && forward.Before(k, trees[catalog.BodyOf(item.function)], printer, text)) text += '\n';
        else if (!text.empty() && definition && !apart) text += '\n';
        previous = item.kind;
        text += UnionStart(before, &item);
        before = &item;
        switch (item.kind) {
            case TopItem::Kind::kDeclaration:
                if (item.fieldUnion == kNoIndex) {
                    if (noref[item.def]) text += "noref ";
                    printer.Declaration(item.def, text);
                } else {
                    text += "\t\t";
                    printer.UnionField(item.def, text);
                }
                break;
            case TopItem::Kind::kBuiltin: printer.Builtin(item.function, text); break;
            case TopItem::Kind::kDefinition: {
                printer.Function(trees[catalog.BodyOf(item.function)], text);
                break;
            }
            case TopItem::Kind::kUnnamed: printer.UnnamedSlot(item.def, unnamed++, text); break;
        }
    }
    if (before) texts[before->file] += UnionEnd(before, nullptr);
    std::string list = "progs.dat\n";
    for (const auto& file : layout.files) list += file + "\n";
    set.files.push_back({"progs.src", list});
    // Moved, not copied: a copy was 66 of the page faults of a run on nodogs.
    for (std::size_t f = 0; f < layout.files.size(); ++f) set.files.push_back({layout.files[f], std::move(texts[f])});
    set.functions = trees.size();
    return set;
}

}  // namespace morlo::recovery
