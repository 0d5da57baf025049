#include "recovery/signatures.h"

#include <algorithm>

namespace morlo::recovery {
namespace {

constexpr std::uint32_t kStoreFunction = 36;
constexpr std::uint32_t kStorePointerFunction = 42;

// The plain form types a parameter that no definition names by its use.
std::uint32_t UnnamedParameterType(const FunctionTree& tree, std::size_t k) {
    for (const auto& temporary : tree.temporaries)
        if (temporary.parameter == k) return temporary.type;
    return kFloat;
}

}  // namespace

// fteqcc loads any one-word field with the float opcode: the field's own type tells better.
std::uint32_t Signatures::ArgumentType(const FunctionTree& tree, const Expr& arg) const {
    if (arg.kind != Expr::Kind::kField || arg.type != kFloat) return arg.type;
    const Expr& field = tree.exprs[arg.right];
    const std::uint32_t fd = field.kind == Expr::Kind::kSlot && field.def != kNoIndex ? catalog_.FieldDefOf(field.def)
                                                                                       : kNoIndex;
    if (fd == kNoIndex) return arg.type;
    const std::uint32_t type = program::TypeOf(catalog_.program().fieldDefs[fd]);
    return type == kString || type == kEntity || type == kFunction || type == kField ? type : arg.type;
}

// What a field argument's field holds; kVoid where the argument does not tell.
std::uint32_t Signatures::FieldArgumentType(const Expr& arg) const {
    if (arg.type != kField) return kFloat;
    const std::uint32_t fd = arg.kind == Expr::Kind::kSlot && arg.def != kNoIndex ? catalog_.FieldDefOf(arg.def) : kNoIndex;
    return fd == kNoIndex ? kVoid : program::TypeOf(catalog_.program().fieldDefs[fd]);
}

Signatures::Signatures(const Catalog& catalog, const Names& names, std::vector<FunctionTree>& trees)
    : catalog_(catalog), names_(names) {
    // A second round lets call results typed by the first inform the signatures that return them.
    for (int round = 0; round < 2; ++round) {
        globalUses_.assign(catalog_.program().globalDefs.size(), {});
        fieldUses_.assign(catalog_.program().fieldDefs.size(), {});
        globals_.assign(catalog_.program().globalDefs.size(), {});
        fields_.assign(catalog_.program().fieldDefs.size(), {});
        withoutGlobal_.assign(catalog_.program().functions.size(), {});
        Collect(trees);
        ResolveBodies(trees);
        ResolveOthers();
        TypeCallResults(trees);
        TypePassedParameters(trees);
    }
}

const Signature& Signatures::OfGlobal(std::uint32_t def) const { return def < globals_.size() ? globals_[def] : none_; }
const Signature& Signatures::OfField(std::uint32_t fieldDef) const {
    return fieldDef < fields_.size() ? fields_[fieldDef] : none_;
}
const Signature& Signatures::OfFunction(std::uint32_t function) const {
    const std::uint32_t def = catalog_.DefOfFunction(function);
    return def == kNoIndex ? withoutGlobal_[function] : globals_[def];
}

Signatures::Use* Signatures::UseOf(const FunctionTree& tree, int calleeExpr) {
    const Expr& e = tree.exprs[calleeExpr];
    if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) return &globalUses_[e.def];
    if (e.kind == Expr::Kind::kField) {
        const Expr& field = tree.exprs[e.right];
        if (field.kind == Expr::Kind::kSlot && field.def != kNoIndex) {
            const std::uint32_t fd = catalog_.FieldDefOf(field.def);
            if (fd != kNoIndex) return &fieldUses_[fd];
        }
    }
    return nullptr;
}

void Signatures::Collect(std::vector<FunctionTree>& trees) {
    for (auto& tree : trees) {
        tree.returnType = kVoid;
        CollectStatements(tree, tree.statements);
    }
    // What no call told is guessed float.
    auto settle = [](Use& use) {
        for (auto& p : use.called.params) {
            if (p != kVoid) continue;
            p = kFloat;
            use.called.guessed = true;
        }
        for (auto& f : use.called.fieldOf)
            if (f == kVoid) f = kFloat;
    };
    for (auto& use : globalUses_) settle(use);
    for (auto& use : fieldUses_) settle(use);
}

void Signatures::CollectStatements(FunctionTree& tree, const std::vector<Stmt>& statements) {
    for (const Stmt& s : statements) {
        if (s.expr >= 0) CollectExpr(tree, s.expr);
        if (s.expr >= 0 && (s.kind == Stmt::Kind::kIf || s.kind == Stmt::Kind::kWhile ||
                            s.kind == Stmt::Kind::kDoWhile || s.kind == Stmt::Kind::kFor))
            NoteTested(tree, s.expr);
        if (s.kind == Stmt::Kind::kReturn && s.expr >= 0 && tree.returnType == kVoid)
            tree.returnType = tree.exprs[s.expr].type;
        CollectStatements(tree, s.body);
        CollectStatements(tree, s.orElse);
    }
}

void Signatures::CollectExpr(FunctionTree& tree, int expr) {
    const Expr& e = tree.exprs[expr];
    if (e.left >= 0) CollectExpr(tree, e.left);
    if (e.right >= 0) CollectExpr(tree, e.right);
    for (const int a : tree.Arguments(e)) CollectExpr(tree, a);
    if (e.kind == Expr::Kind::kNot) NoteTested(tree, e.left);
    if (e.kind == Expr::Kind::kCall) {
        Use* use = UseOf(tree, e.left);
        if (!use) return;
        if (use->wasCalled && use->called.params.size() != e.argumentCount) use->called.varargs = true;
        if (!use->wasCalled) {
            use->wasCalled = true;
            for (const int a : tree.Arguments(e)) {
                const Expr& arg = tree.exprs[a];
                use->called.params.push_back(ArgumentType(tree, arg));
                use->called.fieldOf.push_back(FieldArgumentType(arg));
            }
        } else if (!use->called.varargs) {
            // A later call tells what the first left open.
            for (std::size_t k = 0; k < e.argumentCount; ++k) {
                const Expr& arg = tree.exprs[tree.Arguments(e)[k]];
                // A vector's own slot passed where other calls pass floats is its `_x`.
                const std::uint32_t type = ArgumentType(tree, arg);
                if (use->called.params[k] == kVoid || (use->called.params[k] == kVector && type == kFloat))
                    use->called.params[k] = type;
                if (use->called.fieldOf[k] == kVoid) use->called.fieldOf[k] = FieldArgumentType(arg);
            }
        }
        if (use->called.result == kVoid) use->called.result = e.type;
        return;
    }
    if (e.kind == Expr::Kind::kAssign && (e.op == kStoreFunction || e.op == kStorePointerFunction)) {
        const Expr& value = tree.exprs[e.right];
        if (value.kind != Expr::Kind::kSlot || value.def == kNoIndex) return;
        const std::uint32_t function = catalog_.FunctionOf(value.def);
        if (function == kNoIndex) return;
        Expr target = tree.exprs[e.left];
        Use* use = nullptr;
        if (target.kind == Expr::Kind::kSlot && target.def != kNoIndex) use = &globalUses_[target.def];
        if (target.kind == Expr::Kind::kField) {
            const Expr& field = tree.exprs[target.right];
            const std::uint32_t fd = field.def == kNoIndex ? kNoIndex : catalog_.FieldDefOf(field.def);
            if (fd != kNoIndex) use = &fieldUses_[fd];
        }
        if (use && use->fromFunction == kNoIndex) use->fromFunction = function;
    }
}

// A call whose result is tested returns something: a float where nothing tells more.
void Signatures::NoteTested(const FunctionTree& tree, int expr) {
    const Expr& e = tree.exprs[expr];
    if (e.kind != Expr::Kind::kCall || e.type != kVoid) return;
    if (Use* use = UseOf(tree, e.left); use && use->called.result == kVoid) use->called.result = kFloat;
}

void Signatures::ResolveBodies(std::vector<FunctionTree>& trees) {
    for (auto& tree : trees) {
        const std::uint32_t function = catalog_.bodies()[tree.body].function;
        const std::uint32_t def = catalog_.DefOfFunction(function);
        // Nothing can call a function that no global holds.
        const Use unused;
        const Use& use = def == kNoIndex ? unused : globalUses_[def];
        Signature& s = def == kNoIndex ? withoutGlobal_[function] : globals_[def];
        const Signature& called = use.called;
        for (const std::uint32_t p : tree.params) {
            const std::size_t k = s.params.size();
            s.params.push_back(p == kNoIndex ? UnnamedParameterType(tree, k) : catalog_.Type(p));
            // What a field parameter's field holds only its callers tell.
            s.fieldOf.push_back(s.params[k] == kField && k < called.fieldOf.size() ? called.fieldOf[k] : kFloat);
            s.names.push_back(p == kNoIndex ? std::string() : names_.Of(p));
        }
        s.result = tree.returnType;
        if (use.wasCalled && s.result == kVoid) s.result = called.result;
        TypeReturnedCalls(tree, tree.statements, s.result);
    }
}

// `return f();` gives f's result the type the function returns.
void Signatures::TypeReturnedCalls(FunctionTree& tree, const std::vector<Stmt>& statements, std::uint32_t result) {
    for (const Stmt& s : statements) {
        if (s.kind == Stmt::Kind::kReturn && s.expr >= 0) {
            Expr& e = tree.exprs[s.expr];
            if (e.kind == Expr::Kind::kCall && e.type == kVoid) e.type = result;
        }
        TypeReturnedCalls(tree, s.body, result);
        TypeReturnedCalls(tree, s.orElse, result);
    }
}

void Signatures::ResolveOthers() {
    const auto& program = catalog_.program();
    // Calls are checked against the type, assignments are not: a call decides, and an assigned
    // function of the same shape lends its parameter names.
    auto fromUse = [&](const Use& use, Signature& s) {
        const Signature* assigned = use.fromFunction == kNoIndex ? nullptr : &OfFunction(use.fromFunction);
        const Signature* function = assigned != &s ? assigned : nullptr;
        if (use.wasCalled) {
            s = use.called;
            s.names.clear();
            if (function && function->params == s.params && !s.varargs) s.names = function->names;
            return;
        }
        if (function) {
            s = *function;
            return;
        }
        s.guessed = true;
    };
    for (std::uint32_t d = 0; d < program.globalDefs.size(); ++d) {
        if (catalog_.Type(d) != kFunction) continue;
        const std::uint32_t function = catalog_.FunctionOf(d);
        if (function != kNoIndex && catalog_.BodyOf(function) != kNoIndex) {
            if (catalog_.DefOfFunction(function) != d) globals_[d] = OfFunction(function);
            continue;
        }
        Signature& s = globals_[d];
        if (function != kNoIndex) {
            FromRecord(program.functions[function], globalUses_[d], s);
            continue;
        }
        fromUse(globalUses_[d], s);
    }
    for (std::uint32_t f = 0; f < program.fieldDefs.size(); ++f)
        if (program::TypeOf(program.fieldDefs[f]) == kFunction) fromUse(fieldUses_[f], fields_[f]);
    for (std::uint32_t f = 1; f < program.functions.size(); ++f)
        if (catalog_.DefOfFunction(f) == kNoIndex && catalog_.BodyOf(f) == kNoIndex)
            FromRecord(program.functions[f], Use{}, withoutGlobal_[f]);
}

// A builtin: its record tells how many parameters and their sizes, what calls passed the rest.
void Signatures::FromRecord(const program::Function& record, const Use& use, Signature& s) {
    s = use.called;
    s.names.clear();
    // Newer fteqcc records no parameter sizes of a builtin, and `...` as the most it passes:
    // calls that pass different numbers of arguments take them as `...` there.
    const auto count = static_cast<std::size_t>(std::clamp(record.paramCount, 0, 8));
    bool sized = false;
    for (std::size_t k = 0; k < count; ++k) sized = sized || record.paramSizes[k] != 0;
    if (record.paramCount < 0 || (use.called.varargs && !sized)) {
        s.params.clear();
        s.fieldOf.clear();
        s.varargs = true;
        s.guessed = false;
        return;
    }
    s.varargs = false;
    if (!use.wasCalled || use.called.params.size() != count) {
        // What calls passed tells the parameters they reached; sizes tell the rest.
        const std::size_t told = std::min(s.params.size(), count);
        s.params.resize(count, kFloat);
        s.fieldOf.resize(count, kFloat);
        for (std::size_t k = 0; k < count; ++k) {
            if (record.paramSizes[k] == 3) s.params[k] = kVector;
            else if (k >= told || (s.params[k] == kVector && record.paramSizes[k] == 1)) s.params[k] = kFloat;
        }
        s.guessed = true;
    }
}

const Signature* Signatures::CalleeSignature(const FunctionTree& tree, int calleeExpr) const {
    const Expr& e = tree.exprs[calleeExpr];
    if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) return &globals_[e.def];
    if (e.kind == Expr::Kind::kField) {
        const Expr& field = tree.exprs[e.right];
        const std::uint32_t fd = field.def == kNoIndex ? kNoIndex : catalog_.FieldDefOf(field.def);
        if (fd != kNoIndex) return &fields_[fd];
    }
    return nullptr;
}

// A parameter no definition names, passed straight on, has the type of the parameter it fills.
void Signatures::TypePassedParameters(std::vector<FunctionTree>& trees) const {
    for (auto& tree : trees) {
        for (const auto& e : tree.exprs) {
            if (e.kind != Expr::Kind::kCall) continue;
            const Signature* s = CalleeSignature(tree, e.left);
            if (!s) continue;
            for (std::size_t k = 0; k < e.argumentCount && k < s->params.size(); ++k) {
                const Expr& arg = tree.exprs[tree.Arguments(e)[k]];
                if (arg.kind != Expr::Kind::kSlot || arg.temporary == kNoIndex) continue;
                auto& temporary = tree.temporaries[arg.temporary];
                if (temporary.parameter != kNoIndex && temporary.type == kFloat && s->params[k] != kField &&
                    s->params[k] != kVector)
                    temporary.type = s->params[k];
            }
        }
    }
}

// fteqcc leaves out `_x` of some vectors, which shares the vector's slot: the vector's own
// slot passed as a float is that component.
void Signatures::ReadFirstComponent(Expr& arg) const {
    if (arg.kind != Expr::Kind::kSlot || arg.type != kVector || arg.def == kNoIndex || arg.temporary != kNoIndex ||
        catalog_.Type(arg.def) != kVector || arg.slot != catalog_.Slot(arg.def))
        return;
    arg.op = kFirstComponent;
    arg.type = kFloat;
}

// A result passed straight on as an argument has the type of the parameter it fills.
void Signatures::TypeCallResults(std::vector<FunctionTree>& trees) {
    for (auto& tree : trees) {
        for (auto& e : tree.exprs) {
            if (e.kind != Expr::Kind::kCall) continue;
            const Signature* s = CalleeSignature(tree, e.left);
            if (!s) continue;
            if (e.type == kVoid) e.type = s->result;
            // Past the known parameters (`...`) nothing tells; what such builtins take is text.
            for (std::size_t k = 0; k < e.argumentCount; ++k) {
                Expr& arg = tree.exprs[tree.Arguments(e)[k]];
                if (k < s->params.size() && s->params[k] == kFloat) ReadFirstComponent(arg);
                if (arg.kind != Expr::Kind::kCall || arg.type != kVoid) continue;
                if (k < s->params.size())
                    arg.type = s->params[k];
                else if (s->varargs)
                    arg.type = kString;
            }
        }
    }
}

}  // namespace morlo::recovery
