#include "recovery/signatures.h"

#include <algorithm>
#include <unordered_map>

namespace morlo::recovery {
namespace {

constexpr std::uint32_t kStoreFunction = 36;
constexpr std::uint32_t kStorePointerFunction = 42;

// The plain form types a parameter that no definition names by its use; where that says no
// more than float, by what its callers pass.
std::uint32_t UnnamedParameterType(FunctionTree& tree, std::size_t k, const Signature& called) {
    for (std::uint32_t t = 0; t < tree.temporaries.size(); ++t) {
        auto& temporary = tree.temporaries[t];
        if (temporary.parameter != k) continue;
        const std::uint32_t passed = k < called.params.size() && !called.varargs ? called.params[k] : kFloat;
        if (temporary.type != kFloat || passed == kFloat || passed == kVector || passed == kField) return temporary.type;
        temporary.type = passed;
        for (auto& e : tree.exprs)
            if (e.temporary == t && e.op == 0) e.type = passed;
        return passed;
    }
    return kFloat;
}

// Past FTE's int the image's types (structs, accessors) have no word in the source: such a
// value's type is told by where it goes.
bool HasSourceWord(std::uint32_t type) { return type <= kInteger; }

}  // namespace

// fteqcc loads any one-word field with the float opcode: the field's own type tells better.
// A call's result that the plain form keeps as float has its type only guessed, and fteqcc
// passes any result with the vector store: it tells nothing.
std::uint32_t Signatures::ArgumentType(const FunctionTree& tree, const Expr& arg) const {
    if (!HasSourceWord(arg.type)) return kVoid;
    if (arg.temporary != kNoIndex && arg.slot == kReturnSlot && arg.type == kFloat) return kVoid;
    if (arg.kind != Expr::Kind::kField || arg.type != kFloat) return arg.type;
    const Expr& field = tree.exprs[arg.right];
    const std::uint32_t fd = field.kind == Expr::Kind::kSlot && field.def != kNoIndex ? catalog_.FieldDefOf(field.def)
                                                                                       : kNoIndex;
    // A field parameter's field: what it holds only other calls tell.
    if (fd == kNoIndex) return kVoid;
    const std::uint32_t type = program::TypeOf(catalog_.program().fieldDefs[fd]);
    return type == kString || type == kEntity || type == kFunction || type == kField ? type : arg.type;
}

// What a field argument's field holds; kVoid where the argument does not tell.
std::uint32_t Signatures::FieldArgumentType(const Expr& arg) const {
    if (arg.type != kField) return kFloat;
    if (arg.kind != Expr::Kind::kSlot || arg.def == kNoIndex) return kVoid;
    const std::uint32_t fd = catalog_.FieldDefOf(arg.def);
    return fd == kNoIndex ? HeldFieldOf(arg.def) : program::TypeOf(catalog_.program().fieldDefs[fd]);
}

// A field local of fteqcc's (an array of fields among them) holds what the first field
// definition set into it holds; once signatures are known, what a call returning a field
// set into it, straight or through a local of the plain form's, holds.
void Signatures::FindHeldFields(const std::vector<FunctionTree>& trees, bool byCalls) {
    heldFieldOf_.assign(catalog_.program().globalDefs.size(), kVoid);
    std::unordered_map<std::uint32_t, std::uint32_t> heldByTemporary;
    for (const FunctionTree& tree : trees) {
        heldByTemporary.clear();
        const auto heldBy = [&](const Expr& value) -> std::uint32_t {
            if (value.kind == Expr::Kind::kCall) {
                const Signature* callee = byCalls ? CalleeSignature(tree, value.left) : nullptr;
                return callee && callee->result == kField ? callee->resultFieldOf : kVoid;
            }
            if (value.kind != Expr::Kind::kSlot) return kVoid;
            if (value.temporary != kNoIndex) {
                const auto found = heldByTemporary.find(value.temporary);
                return found == heldByTemporary.end() ? kVoid : found->second;
            }
            if (value.def == kNoIndex || catalog_.FieldDefOf(value.def) == kNoIndex) return kVoid;
            return program::TypeOf(catalog_.program().fieldDefs[catalog_.FieldDefOf(value.def)]);
        };
        for (const Expr& e : tree.exprs) {
            if (e.kind != Expr::Kind::kAssign) continue;
            const Expr& local = tree.exprs[e.left];
            if (local.kind != Expr::Kind::kSlot || local.type != kField) continue;
            const std::uint32_t held = heldBy(tree.exprs[e.right]);
            // A field of functions or of fields takes more than a word to say what it holds.
            if (held != kString && held != kEntity && held != kVector) continue;
            if (local.temporary != kNoIndex) {
                heldByTemporary.try_emplace(local.temporary, held);
            } else if (local.def != kNoIndex && catalog_.FieldDefOf(local.def) == kNoIndex &&
                       heldFieldOf_[local.def] == kVoid) {
                heldFieldOf_[local.def] = held;
            }
        }
    }
}

TreeEvents::TreeEvents(const std::vector<FunctionTree>& trees) {
    ranges_.resize(trees.size());
    for (std::size_t t = 0; t < trees.size(); ++t) {
        const FunctionTree& tree = trees[t];
        ranges_[t].firstEvent = events_.size();
        IndexStatements(tree, tree.statements);
        ranges_[t].endEvent = events_.size();
        ranges_[t].firstCall = calls_.size();
        for (std::size_t e = 0; e < tree.exprs.size(); ++e)
            if (tree.exprs[e].kind == Expr::Kind::kCall) calls_.push_back(static_cast<int>(e));
        ranges_[t].endCall = calls_.size();
    }
}

void TreeEvents::IndexStatements(const FunctionTree& tree, const std::vector<Stmt>& statements) {
    for (const Stmt& s : statements) {
        if (s.expr >= 0) IndexExpr(tree, s.expr);
        if (s.expr >= 0 && (s.kind == Stmt::Kind::kIf || s.kind == Stmt::Kind::kWhile ||
                            s.kind == Stmt::Kind::kDoWhile || s.kind == Stmt::Kind::kFor))
            events_.push_back({Event::Kind::kTested, s.expr});
        if (s.kind == Stmt::Kind::kReturn && s.expr >= 0) events_.push_back({Event::Kind::kReturned, s.expr});
        IndexStatements(tree, s.body);
        IndexStatements(tree, s.orElse);
    }
}

void TreeEvents::IndexExpr(const FunctionTree& tree, int expr) {
    const Expr& e = tree.exprs[expr];
    if (e.left >= 0) IndexExpr(tree, e.left);
    if (e.right >= 0) IndexExpr(tree, e.right);
    for (const int a : tree.Arguments(e)) IndexExpr(tree, a);
    if (e.kind == Expr::Kind::kNot) events_.push_back({Event::Kind::kTested, e.left});
    if (e.kind == Expr::Kind::kCall) events_.push_back({Event::Kind::kCall, expr});
    if (e.kind == Expr::Kind::kAssign && (e.op == kStoreFunction || e.op == kStorePointerFunction))
        events_.push_back({Event::Kind::kFunctionStore, expr});
}

std::span<const TreeEvents::Event> TreeEvents::Of(std::size_t tree) const {
    return std::span(events_).subspan(ranges_[tree].firstEvent, ranges_[tree].endEvent - ranges_[tree].firstEvent);
}

std::span<const int> TreeEvents::CallsOf(std::size_t tree) const {
    return std::span(calls_).subspan(ranges_[tree].firstCall, ranges_[tree].endCall - ranges_[tree].firstCall);
}

// Each argument of a call whose callee's signature is known, with the type of the parameter
// it fills.
template <typename Visit>
void Signatures::ForEachPassedArgument(std::vector<FunctionTree>& trees, Visit visit) const {
    for (std::size_t t = 0; t < trees.size(); ++t) {
        FunctionTree& tree = trees[t];
        for (const int call : events_.CallsOf(t)) {
            const Expr& e = tree.exprs[call];
            const Signature* s = CalleeSignature(tree, e.left);
            if (!s) continue;
            for (std::size_t k = 0; k < e.argumentCount && k < s->params.size(); ++k)
                visit(tree.exprs[tree.Arguments(e)[k]], s->params[k]);
        }
    }
}

Signatures::Signatures(const Catalog& catalog, const Names& names, const TreeEvents& events,
                       std::vector<FunctionTree>& trees)
    : catalog_(catalog), names_(names), events_(events) {
    NumberEntries();
    returnedFunctionField_.assign(trees.size(), kNoIndex);
    for (std::size_t t = 0; t < trees.size(); ++t)
        returnedFunctionField_[t] = ReturnedFunctionField(trees[t], events_.Of(t));
    // A second round lets call results typed by the first inform the signatures that return them.
    for (int round = 0; round < 2; ++round) {
        FindHeldFields(trees, round > 0);
        globalUses_.assign(globals_.size(), {});
        fieldUses_.assign(catalog_.program().fieldDefs.size(), {});
        globals_.assign(globals_.size(), {});
        fields_.assign(catalog_.program().fieldDefs.size(), {});
        temporaryUses_.assign(trees.size(), {});
        temporaries_.assign(trees.size(), {});
        for (std::size_t t = 0; t < trees.size(); ++t) temporaryUses_[t].resize(trees[t].temporaries.size());
        Collect(trees);
        ResolveBodies(trees);
        ResolveOthers();
        ResolveTemporaries();
        TypeCallResults(trees);
        TypePassedParameters(trees);
        TypeFieldLoads(trees);
    }
    ReadFirstComponents(trees);
    SpellZeroArguments(trees);
    FindHeldFields(trees, true);
}

// Newer fteqcc passes its one constant 0 for any type, which Debian's does not take for one
// another: an entity parameter takes the entity that is none, a string the empty one, a
// function fteqcc's null.
void Signatures::SpellZeroArguments(std::vector<FunctionTree>& trees) const {
    ForEachPassedArgument(trees, [&](Expr& arg, std::uint32_t type) {
        // A name of the constant, or its literal where the constant's name is read elsewhere.
        const bool floatZero = arg.def == kNoIndex ? arg.type == kFloat : catalog_.Type(arg.def) == kFloat;
        if (arg.kind != Expr::Kind::kSlot || !floatZero || arg.temporary != kNoIndex || catalog_.IsWritten(arg.slot) ||
            catalog_.BodyAt(arg.slot) != kNoIndex || catalog_.program().Global(arg.slot) != 0)
            return;
        if (type == kEntity && catalog_.NoEntity() != kNoIndex) {
            arg.def = catalog_.NoEntity();
            arg.slot = catalog_.Slot(arg.def);
        } else if (type == kString || (type == kFunction && catalog_.ByFteqcc())) {
            arg.def = kNoIndex;
        } else {
            return;
        }
        arg.type = type;
    });
}

// fteqcc loads any one-word field with the float opcode: a field that a local or a call holds
// tells what the load reads.
void Signatures::TypeFieldLoads(std::vector<FunctionTree>& trees) const {
    for (FunctionTree& tree : trees) {
        for (Expr& e : tree.exprs) {
            if (e.kind != Expr::Kind::kField || e.type != kFloat) continue;
            const Expr& field = tree.exprs[e.right];
            std::uint32_t held = kVoid;
            if (field.kind == Expr::Kind::kSlot && field.def != kNoIndex && catalog_.FieldDefOf(field.def) == kNoIndex)
                held = HeldFieldOf(field.def);
            else if (const Signature* callee = field.kind == Expr::Kind::kCall ? CalleeSignature(tree, field.left) : nullptr;
                     callee && callee->result == kField)
                held = callee->resultFieldOf;
            if (held == kString || held == kEntity || held == kFunction) e.type = held;
        }
    }
}

void Signatures::NumberEntries() {
    const auto& program = catalog_.program();
    entryOfDef_.assign(program.globalDefs.size(), kNoIndex);
    std::uint32_t entries = 0;
    for (std::uint32_t f = 0; f < program.functions.size(); ++f)
        if (const std::uint32_t def = catalog_.DefOfFunction(f); def != kNoIndex && entryOfDef_[def] == kNoIndex)
            entryOfDef_[def] = entries++;
    for (std::uint32_t d = 0; d < program.globalDefs.size(); ++d)
        if (catalog_.Type(d) == kFunction && entryOfDef_[d] == kNoIndex) entryOfDef_[d] = entries++;
    entryOfFunction_.resize(program.functions.size());
    for (std::uint32_t f = 0; f < program.functions.size(); ++f) {
        const std::uint32_t def = catalog_.DefOfFunction(f);
        entryOfFunction_[f] = def == kNoIndex ? entries++ : entryOfDef_[def];
    }
    globals_.resize(entries);
}

// Null for a definition that holds no function, whose uses nothing reads.
Signatures::Use* Signatures::GlobalUseOf(std::uint32_t def) {
    return entryOfDef_[def] == kNoIndex ? nullptr : &globalUses_[entryOfDef_[def]];
}

const Signature& Signatures::OfGlobal(std::uint32_t def) const {
    return def < entryOfDef_.size() && entryOfDef_[def] != kNoIndex ? globals_[entryOfDef_[def]] : none_;
}
const Signature& Signatures::OfField(std::uint32_t fieldDef) const {
    return fieldDef < fields_.size() ? fields_[fieldDef] : none_;
}
const Signature& Signatures::OfFunction(std::uint32_t function) const {
    return globals_[entryOfFunction_[function]];
}

const Signature& Signatures::OfTemporary(const FunctionTree& tree, std::uint32_t temporary) const {
    return tree.body < temporaries_.size() && temporary < temporaries_[tree.body].size() ? temporaries_[tree.body][temporary]
                                                                                        : none_;
}

Signatures::Use* Signatures::UseOf(const FunctionTree& tree, int calleeExpr) {
    const Expr& e = tree.exprs[calleeExpr];
    if (e.kind == Expr::Kind::kSlot && e.temporary != kNoIndex) return &temporaryUses_[tree.body][e.temporary];
    if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) return GlobalUseOf(e.def);
    const std::uint32_t fd = e.kind == Expr::Kind::kField ? CalledField(tree, tree.exprs[e.right]) : kNoIndex;
    return fd == kNoIndex ? nullptr : &fieldUses_[fd];
}

// The field definition of a field of functions that a call calls through: the one named, or
// the one an accessor returns, `e.(get(i))(x)`.
std::uint32_t Signatures::CalledField(const FunctionTree& tree, const Expr& field) const {
    if (field.kind == Expr::Kind::kSlot && field.def != kNoIndex) return catalog_.FieldDefOf(field.def);
    if (field.kind != Expr::Kind::kCall) return kNoIndex;
    const Expr& accessor = tree.exprs[field.left];
    if (accessor.kind != Expr::Kind::kSlot || accessor.def == kNoIndex) return kNoIndex;
    const std::uint32_t function = catalog_.FunctionOf(accessor.def);
    const std::uint32_t body = function == kNoIndex ? kNoIndex : catalog_.BodyOf(function);
    return body < returnedFunctionField_.size() ? returnedFunctionField_[body] : kNoIndex;
}

// The field of functions the first return of a body that returns one names, or kNoIndex.
std::uint32_t Signatures::ReturnedFunctionField(const FunctionTree& tree, std::span<const Event> events) const {
    for (const Event& event : events) {
        if (event.kind != Event::Kind::kReturned) continue;
        const Expr& returned = tree.exprs[event.expr];
        if (returned.kind == Expr::Kind::kSlot && returned.type == kField && FieldArgumentType(returned) == kFunction)
            return catalog_.FieldDefOf(returned.def);
    }
    return kNoIndex;
}

void Signatures::Collect(std::vector<FunctionTree>& trees) {
    for (std::size_t t = 0; t < trees.size(); ++t) {
        FunctionTree& tree = trees[t];
        tree.returnType = kVoid;
        for (const Event& event : events_.Of(t)) {
            switch (event.kind) {
                case Event::Kind::kCall: NoteCall(tree, event.expr); break;
                case Event::Kind::kFunctionStore: NoteFunctionStore(tree, event.expr); break;
                case Event::Kind::kTested: NoteTested(tree, event.expr); break;
                case Event::Kind::kReturned: {
                    // `return FALSE;` beside a returned string: fteqcc takes a float of any
                    // function, so any other type a return tells wins.
                    const std::uint32_t type = tree.exprs[event.expr].type;
                    if (tree.returnType == kVoid || (tree.returnType == kFloat && type != kVoid && HasSourceWord(type)))
                        tree.returnType = type;
                    break;
                }
            }
        }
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
    for (auto& uses : temporaryUses_)
        for (auto& use : uses) settle(use);
}

void Signatures::NoteCall(const FunctionTree& tree, int expr) {
    const Expr& e = tree.exprs[expr];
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
    } else {
        // A later call tells what the first left open, and what lies past the arguments calls
        // before passed; float is what a word nothing types is guessed as, so any other one-word
        // type it tells wins.
        for (std::size_t k = 0; k < e.argumentCount; ++k) {
            const Expr& arg = tree.exprs[tree.Arguments(e)[k]];
            const std::uint32_t told = ArgumentType(tree, arg);
            if (k == use->called.params.size()) {
                use->called.params.push_back(told);
                use->called.fieldOf.push_back(FieldArgumentType(arg));
                continue;
            }
            auto& param = use->called.params[k];
            // A vector's own slot passed where other calls pass floats is its `_x`; a float that
            // is some vector's `_x` tells nothing against the vector.
            if (param == kVoid || (param == kFloat && told != kVoid && told != kVector) ||
                (param == kVector && told == kFloat && !StartsAVector(arg)))
                param = told;
            else if (told != kVoid && told != kFloat && param != kFloat && told != param)
                param = kVariant;  // a builtin of newer fteqcc's that takes, say, strings and vectors
            if (use->called.fieldOf[k] == kVoid) use->called.fieldOf[k] = FieldArgumentType(arg);
        }
    }
    auto& result = use->called.result;
    if (result == kVoid || (result == kFloat && e.type != kVoid)) result = e.type;
}

bool Signatures::StartsAVector(const Expr& arg) const {
    if (arg.kind != Expr::Kind::kSlot) return false;
    const auto defs = catalog_.DefsAt(arg.slot);
    return std::any_of(defs.begin(), defs.end(), [&](std::uint32_t d) { return catalog_.Type(d) == kVector; });
}

void Signatures::NoteFunctionStore(const FunctionTree& tree, int expr) {
    const Expr& e = tree.exprs[expr];
    const Expr& value = tree.exprs[e.right];
    if (value.kind != Expr::Kind::kSlot || value.def == kNoIndex) return;
    const std::uint32_t function = catalog_.FunctionOf(value.def);
    if (function == kNoIndex) return;
    Expr target = tree.exprs[e.left];
    Use* use = nullptr;
    if (target.kind == Expr::Kind::kSlot && target.temporary != kNoIndex)
        use = &temporaryUses_[tree.body][target.temporary];
    else if (target.kind == Expr::Kind::kSlot && target.def != kNoIndex)
        use = GlobalUseOf(target.def);
    if (target.kind == Expr::Kind::kField) {
        const Expr& field = tree.exprs[target.right];
        const std::uint32_t fd = field.def == kNoIndex ? kNoIndex : catalog_.FieldDefOf(field.def);
        if (fd != kNoIndex) use = &fieldUses_[fd];
    }
    if (use && use->fromFunction == kNoIndex) use->fromFunction = function;
}

// A call whose result is tested returns something: a float where nothing tells more.
void Signatures::NoteTested(const FunctionTree& tree, int expr) {
    const Expr& e = tree.exprs[expr];
    if (e.kind != Expr::Kind::kCall || e.type != kVoid) return;
    if (Use* use = UseOf(tree, e.left); use && use->called.result == kVoid) use->called.result = kFloat;
}

void Signatures::ResolveBodies(std::vector<FunctionTree>& trees) {
    for (std::size_t t = 0; t < trees.size(); ++t) {
        FunctionTree& tree = trees[t];
        const std::uint32_t function = catalog_.bodies()[tree.body].function;
        // Nothing can call a function that no global holds: its own entry's use stays unused.
        const Use& use = globalUses_[entryOfFunction_[function]];
        Signature& s = globals_[entryOfFunction_[function]];
        const Signature& called = use.called;
        for (const std::uint32_t p : tree.params) {
            const std::size_t k = s.params.size();
            const std::uint32_t type = p == kNoIndex ? UnnamedParameterType(tree, k, called) : catalog_.Type(p);
            // Debian's fteqcc's variant, or a uint, which it has no word for: a word of any type.
            s.params.push_back(type == kOlderVariant ? kVariant : HasSourceWord(type) ? type : kVoid);
            // What a field parameter's field holds only its callers tell.
            s.fieldOf.push_back(s.params[k] == kField && k < called.fieldOf.size() ? called.fieldOf[k] : kFloat);
            s.names.push_back(p == kNoIndex ? std::string() : names_.Of(p));
            s.paramDefs.push_back(p);
        }
        s.result = tree.returnType;
        if (use.wasCalled && s.result == kVoid) s.result = called.result;
        if (s.result == kField) TypeReturnedField(tree, events_.Of(t), s);
        TypeReturnedCalls(tree, events_.Of(t), s.result);
    }
}

// `return f();` gives f's result the type the function returns.
void Signatures::TypeReturnedCalls(FunctionTree& tree, std::span<const Event> events, std::uint32_t result) {
    for (const Event& event : events) {
        if (event.kind != Event::Kind::kReturned) continue;
        Expr& e = tree.exprs[event.expr];
        if (e.kind == Expr::Kind::kCall && e.type == kVoid) e.type = result;
    }
}

// What the first returned field that a definition names holds; float where none tells. A
// field of functions takes that field's function type (an accessor of an array of them).
void Signatures::TypeReturnedField(const FunctionTree& tree, std::span<const Event> events, Signature& s) const {
    s.resultFieldOf = kFloat;
    s.resultField = returnedFunctionField_[tree.body];
    if (s.resultField != kNoIndex) {
        s.resultFieldOf = kFunction;
        return;
    }
    for (const Event& event : events) {
        if (event.kind != Event::Kind::kReturned) continue;
        const std::uint32_t type = FieldArgumentType(tree.exprs[event.expr]);
        if (type != kVoid && type != kFloat && type != kFunction && type != kField) {
            s.resultFieldOf = type;
            return;
        }
    }
}

// Calls are checked against the type, assignments are not: a call decides, and an assigned
// function of the same shape lends its parameter names.
void Signatures::FromUse(const Use& use, Signature& s) const {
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
}

// The plain form's function-typed temporaries, typed as the locals they become are.
void Signatures::ResolveTemporaries() {
    for (std::size_t t = 0; t < temporaryUses_.size(); ++t) {
        temporaries_[t].resize(temporaryUses_[t].size());
        for (std::size_t k = 0; k < temporaryUses_[t].size(); ++k) FromUse(temporaryUses_[t][k], temporaries_[t][k]);
    }
}

void Signatures::ResolveOthers() {
    const auto& program = catalog_.program();
    for (std::uint32_t d = 0; d < program.globalDefs.size(); ++d) {
        if (catalog_.Type(d) != kFunction) continue;
        const std::uint32_t function = catalog_.FunctionOf(d);
        if (function != kNoIndex && catalog_.BodyOf(function) != kNoIndex) {
            if (catalog_.DefOfFunction(function) != d) globals_[entryOfDef_[d]] = OfFunction(function);
            continue;
        }
        Signature& s = globals_[entryOfDef_[d]];
        if (function != kNoIndex) {
            FromRecord(program.functions[function], globalUses_[entryOfDef_[d]], s);
            continue;
        }
        FromUse(globalUses_[entryOfDef_[d]], s);
    }
    for (std::uint32_t f = 0; f < program.fieldDefs.size(); ++f)
        if (program::TypeOf(program.fieldDefs[f]) == kFunction) FromUse(fieldUses_[f], fields_[f]);
    for (std::uint32_t f = 1; f < program.functions.size(); ++f)
        if (catalog_.DefOfFunction(f) == kNoIndex && catalog_.BodyOf(f) == kNoIndex)
            FromRecord(program.functions[f], Use{}, globals_[entryOfFunction_[f]]);
}

// A builtin: its record tells how many parameters and their sizes, what calls passed the rest.
void Signatures::FromRecord(const program::Function& record, const Use& use, Signature& s) {
    s = use.called;
    s.names.clear();
    // Newer fteqcc records no parameter sizes of a builtin, and `...` as the most it passes:
    // calls that pass different numbers of arguments, the most of them not the record's count,
    // take them as `...` there.
    const auto count = static_cast<std::size_t>(std::clamp(record.paramCount, 0, 8));
    bool sized = false;
    for (std::size_t k = 0; k < count; ++k) sized = sized || record.paramSizes[k] != 0;
    if (record.paramCount < 0 || (use.called.varargs && !sized && use.called.params.size() != count)) {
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
    if (e.kind == Expr::Kind::kSlot && e.temporary != kNoIndex) return &OfTemporary(tree, e.temporary);
    if (e.kind == Expr::Kind::kSlot && e.def != kNoIndex) return &OfGlobal(e.def);
    const std::uint32_t fd = e.kind == Expr::Kind::kField ? CalledField(tree, tree.exprs[e.right]) : kNoIndex;
    return fd == kNoIndex ? nullptr : &fields_[fd];
}

// A parameter no definition names or types, passed straight on, has the type of the parameter
// it fills; float where it goes nowhere.
void Signatures::TypePassedParameters(std::vector<FunctionTree>& trees) {
    for (std::size_t t = 0; t < trees.size(); ++t) {
        FunctionTree& tree = trees[t];
        const std::uint32_t function = catalog_.bodies()[tree.body].function;
        std::vector<std::uint32_t>& own = globals_[entryOfFunction_[function]].params;
        for (const int call : events_.CallsOf(t)) {
            const Expr& e = tree.exprs[call];
            const Signature* s = CalleeSignature(tree, e.left);
            if (!s) continue;
            for (std::size_t k = 0; k < e.argumentCount && k < s->params.size(); ++k) {
                const Expr& arg = tree.exprs[tree.Arguments(e)[k]];
                if (arg.kind == Expr::Kind::kSlot && arg.def != kNoIndex) {
                    const auto p = std::find(tree.params.begin(), tree.params.end(), arg.def) - tree.params.begin();
                    if (static_cast<std::size_t>(p) < own.size() && own[p] == kVoid) own[p] = s->params[k];
                }
                if (arg.kind != Expr::Kind::kSlot || arg.temporary == kNoIndex) continue;
                auto& temporary = tree.temporaries[arg.temporary];
                if (temporary.parameter != kNoIndex && temporary.type == kFloat && s->params[k] != kField &&
                    s->params[k] != kVector)
                    temporary.type = s->params[k];
            }
        }
        for (auto& p : own)
            if (p == kVoid) p = kFloat;
    }
}

// fteqcc leaves out `_x` of some vectors, which shares the vector's slot: the vector's own
// slot passed as a float is that component, and that component passed as a vector the vector.
// Once the signatures are settled, as it changes the argument's type.
void Signatures::ReadFirstComponents(std::vector<FunctionTree>& trees) const {
    ForEachPassedArgument(trees, [&](Expr& arg, std::uint32_t type) {
        if (arg.kind != Expr::Kind::kSlot || arg.def == kNoIndex || arg.temporary != kNoIndex ||
            catalog_.Type(arg.def) != kVector || arg.slot != catalog_.Slot(arg.def))
            return;
        if (type == kFloat && arg.type == kVector) {
            arg.op = kFirstComponent;
            arg.type = kFloat;
        } else if (type == kVector && arg.op == kFirstComponent) {
            // Only the first word was passed, which no source spells where a vector is
            // taken: the vector passes whole.
            arg.op = 0;
            arg.type = kVector;
        }
    });
}

// A result passed straight on as an argument has the type of the parameter it fills.
void Signatures::TypeCallResults(std::vector<FunctionTree>& trees) {
    for (std::size_t t = 0; t < trees.size(); ++t) {
        FunctionTree& tree = trees[t];
        for (const int call : events_.CallsOf(t)) {
            Expr& e = tree.exprs[call];
            const Signature* s = CalleeSignature(tree, e.left);
            if (!s) continue;
            // The plain form's guess of float for a result it keeps gives way to what calls told.
            if (e.type == kVoid || (tree.plain && e.type == kFloat && s->result != kVoid && HasSourceWord(s->result)))
                e.type = s->result;
            // Past the known parameters (`...`) nothing tells; what such builtins take is text.
            for (std::size_t k = 0; k < e.argumentCount; ++k) {
                Expr& arg = tree.exprs[tree.Arguments(e)[k]];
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
