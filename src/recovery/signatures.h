#pragma once
// Full types for what the image stores only as "function": the parameters and results of
// functions, builtins and function-typed globals and fields, inferred from bodies and uses.

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/catalog.h"
#include "recovery/function_tree.h"
#include "recovery/names.h"

namespace morlo::recovery {

struct Signature {
    std::uint32_t result = kVoid;
    std::vector<std::uint32_t> params;      // base types; a field parameter is kField of `fieldOf`
    std::vector<std::uint32_t> fieldOf;     // per parameter, the value type of a field parameter
    std::vector<std::string> names;         // empty: generated when printed
    bool varargs = false;
    bool guessed = false;  // nothing in the image told all of it
};

class Signatures {
public:
    // Trees by body index; their call results without a type get one from their callee.
    Signatures(const Catalog& catalog, const Names& names, std::vector<FunctionTree>& trees);

    // The signature of a function-typed global definition, or of the function it defines.
    const Signature& OfGlobal(std::uint32_t def) const;
    // The signature of a function-typed field, by field definition.
    const Signature& OfField(std::uint32_t fieldDef) const;
    // The signature of a function, whether or not the image keeps a global of its name.
    const Signature& OfFunction(std::uint32_t function) const;

private:
    struct Use {
        std::uint32_t fromFunction = kNoIndex;  // assigned a function: take its signature
        Signature called;                       // what a call through it passed and read
        bool wasCalled = false;
    };
    Use* UseOf(const FunctionTree& tree, int calleeExpr);
    void Collect(std::vector<FunctionTree>& trees);
    void CollectStatements(FunctionTree& tree, const std::vector<Stmt>& statements);
    void CollectExpr(FunctionTree& tree, int expr);
    std::uint32_t FieldArgumentType(const Expr& arg) const;
    void NoteTested(const FunctionTree& tree, int expr);
    std::uint32_t ArgumentType(const FunctionTree& tree, const Expr& arg) const;
    void ResolveBodies(std::vector<FunctionTree>& trees);
    void TypeReturnedCalls(FunctionTree& tree, const std::vector<Stmt>& statements, std::uint32_t result);
    void ResolveOthers();
    static void FromRecord(const program::Function& record, const Use& use, Signature& s);
    void TypeCallResults(std::vector<FunctionTree>& trees);
    void ReadFirstComponent(Expr& arg) const;
    void TypePassedParameters(std::vector<FunctionTree>& trees) const;
    const Signature* CalleeSignature(const FunctionTree& tree, int calleeExpr) const;

    const Catalog& catalog_;
    const Names& names_;
    std::vector<Use> globalUses_;  // by global def
    std::vector<Use> fieldUses_;   // by field def
    std::vector<Signature> globals_;
    std::vector<Signature> fields_;
    std::vector<Signature> withoutGlobal_;  // by function: those the image keeps no global for
    Signature none_;
};

}  // namespace morlo::recovery
