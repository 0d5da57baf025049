#pragma once
// Full types for what the image stores only as "function": the parameters and results of
// functions, builtins and function-typed globals and fields, inferred from bodies and uses.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recovery/catalog.h"
#include "recovery/function_tree.h"
#include "recovery/names.h"

namespace morlo::recovery {

struct Signature {
    std::uint32_t result = kVoid;
    std::uint32_t resultFieldOf = kFloat;  // what a returned field holds
    std::uint32_t resultField = kNoIndex;  // of a returned field of functions: its field definition
    std::vector<std::uint32_t> params;      // base types; a field parameter is kField of `fieldOf`
    std::vector<std::uint32_t> fieldOf;     // per parameter, the value type of a field parameter
    std::vector<std::string> names;         // empty: generated when printed
    std::vector<std::uint32_t> paramDefs;   // a body's parameter definitions; empty elsewhere
    bool varargs = false;
    bool guessed = false;  // nothing in the image told all of it
};

// What the signatures read of each tree, found by one walk over it: its calls, function stores,
// tested calls and returned values in the order a walk over its statements meets them, and its
// calls in expression order. Typing leaves the trees' shapes as they are, so one index serves
// every round of every Signatures over the same trees (the walks were a third of the
// signatures' time on wrath).
class TreeEvents {
public:
    struct Event {
        enum class Kind : std::uint8_t { kCall, kFunctionStore, kTested, kReturned };
        Kind kind;
        int expr;
    };

    explicit TreeEvents(const std::vector<FunctionTree>& trees);

    std::span<const Event> Of(std::size_t tree) const;
    std::span<const int> CallsOf(std::size_t tree) const;

private:
    struct Range {
        std::size_t firstEvent = 0, endEvent = 0;
        std::size_t firstCall = 0, endCall = 0;
    };
    void IndexStatements(const FunctionTree& tree, const std::vector<Stmt>& statements);
    void IndexExpr(const FunctionTree& tree, int expr);

    std::vector<Event> events_;
    std::vector<int> calls_;
    std::vector<Range> ranges_;  // by tree
};

class Signatures {
public:
    // Trees by body index, and their events; their call results without a type get one from
    // their callee.
    Signatures(const Catalog& catalog, const Names& names, const TreeEvents& events, std::vector<FunctionTree>& trees);

    // The signature of a function-typed global definition, or of the function it defines.
    const Signature& OfGlobal(std::uint32_t def) const;
    // The signature of a function-typed field, by field definition.
    const Signature& OfField(std::uint32_t fieldDef) const;
    // The signature of a function, whether or not the image keeps a global of its name.
    const Signature& OfFunction(std::uint32_t function) const;
    // The signature of one of the plain form's function-typed temporaries.
    const Signature& OfTemporary(const FunctionTree& tree, std::uint32_t temporary) const;
    // Of what a call calls, where the image tells; else null.
    const Signature* CalleeSignature(const FunctionTree& tree, int calleeExpr) const;
    // What a field-typed definition that no field definition types holds, as the fields set
    // into it tell; kVoid where none does.
    std::uint32_t HeldFieldOf(std::uint32_t def) const { return def < heldFieldOf_.size() ? heldFieldOf_[def] : kVoid; }

private:
    struct Use {
        std::uint32_t fromFunction = kNoIndex;  // assigned a function: take its signature
        Signature called;                       // what a call through it passed and read
        bool wasCalled = false;
    };
    using Event = TreeEvents::Event;

    void NumberEntries();
    Use* GlobalUseOf(std::uint32_t def);
    Use* UseOf(const FunctionTree& tree, int calleeExpr);
    std::uint32_t CalledField(const FunctionTree& tree, const Expr& field) const;
    std::uint32_t ReturnedFunctionField(const FunctionTree& tree, std::span<const Event> events) const;
    void Collect(std::vector<FunctionTree>& trees);
    void FindHeldFields(const std::vector<FunctionTree>& trees, bool byCalls);
    void NoteCall(const FunctionTree& tree, int expr);
    void NoteFunctionStore(const FunctionTree& tree, int expr);
    bool StartsAVector(const Expr& arg) const;
    std::uint32_t FieldArgumentType(const Expr& arg) const;
    void NoteTested(const FunctionTree& tree, int expr);
    std::uint32_t ArgumentType(const FunctionTree& tree, const Expr& arg) const;
    void ResolveBodies(std::vector<FunctionTree>& trees);
    void TypeReturnedCalls(FunctionTree& tree, std::span<const Event> events, std::uint32_t result);
    void TypeReturnedField(const FunctionTree& tree, std::span<const Event> events, Signature& s) const;
    void ResolveOthers();
    void FromUse(const Use& use, Signature& s) const;
    void ResolveTemporaries();
    static void FromRecord(const program::Function& record, const Use& use, Signature& s);
    void TypeCallResults(std::vector<FunctionTree>& trees);
    void ReadFirstComponents(std::vector<FunctionTree>& trees) const;
    void TypePassedParameters(std::vector<FunctionTree>& trees);
    void TypeFieldLoads(std::vector<FunctionTree>& trees) const;
    void SpellZeroArguments(std::vector<FunctionTree>& trees) const;
    template <typename Visit>
    void ForEachPassedArgument(std::vector<FunctionTree>& trees, Visit visit) const;

    const Catalog& catalog_;
    const Names& names_;
    const TreeEvents& events_;
    // One entry for each definition that can hold a function and each function no global
    // holds, not one for every definition: on nodogs, half the definitions and a quarter of
    // the run's memory.
    std::vector<std::uint32_t> entryOfDef_;       // by global def; kNoIndex for none
    std::vector<std::uint32_t> entryOfFunction_;  // by function: its global's entry, or its own
    std::vector<Use> globalUses_;  // by entry
    std::vector<Use> fieldUses_;   // by field def
    std::vector<Signature> globals_;  // by entry
    std::vector<Signature> fields_;
    std::vector<std::vector<Use>> temporaryUses_;  // by tree, then temporary
    std::vector<std::vector<Signature>> temporaries_;
    std::vector<std::uint32_t> heldFieldOf_;  // by global def
    std::vector<std::uint32_t> returnedFunctionField_;  // by tree: ReturnedFunctionField
    Signature none_;
};

}  // namespace morlo::recovery
