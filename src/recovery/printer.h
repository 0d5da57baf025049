#pragma once
// Source text for declarations and function bodies, in a syntax that id's qcc and fteqcc
// both read to the same program.

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/catalog.h"
#include "recovery/function_tree.h"
#include "recovery/names.h"
#include "recovery/signatures.h"

namespace morlo::recovery {

class Printer {
public:
    Printer(const Catalog& catalog, const Names& names, const Signatures& signatures, std::vector<std::string>& warnings)
        : catalog_(catalog), names_(names), signatures_(signatures), warnings_(warnings) {}

    // `float health;`, `.vector origin;`, `string s = "x";`, a function-typed global or prototype.
    std::string Declaration(std::uint32_t def) const;
    // A global whose name the compiler dropped, declared again for its slot: a constant's
    // immediate, or kNoIndex for a variable. Numbered in order, so that slots moved elsewhere
    // leave the names alone.
    std::string Unnamed(std::uint32_t def, std::size_t ordinal) const;
    // `float(float x) name = #n;`
    std::string Builtin(std::uint32_t def, std::uint32_t function) const;
    std::string Function(const FunctionTree& tree) const;

private:
    std::string TypeOf(std::uint32_t def) const;
    std::string FunctionType(const Signature& s) const;
    std::string BaseName(std::uint32_t base) const;
    std::string Literal(std::uint32_t def) const;
    std::string ArrayValues(std::uint32_t def) const;
    std::string Value(std::uint32_t type, std::uint32_t slot, std::string_view what) const;
    void Block(const FunctionTree& tree, const std::vector<Stmt>& statements, int depth, std::string& out) const;
    void Statement(const FunctionTree& tree, const Stmt& s, int depth, std::string& out) const;
    void Nested(const FunctionTree& tree, const std::vector<Stmt>& statements, int depth, std::string& out) const;
    std::string Expression(const FunctionTree& tree, int expr) const;
    std::string AssignedValue(const FunctionTree& tree, int expr) const;
    std::string Operand(const FunctionTree& tree, int expr, std::uint32_t parentOp, bool left) const;
    std::string Label(const FunctionTree& tree, std::uint32_t statement) const;
    std::string SlotText(const FunctionTree& tree, const Expr& e) const;
    bool IsForeignConstant(const FunctionTree& tree, std::uint32_t def) const;

    const Catalog& catalog_;
    const Names& names_;
    const Signatures& signatures_;
    std::vector<std::string>& warnings_;
};

}  // namespace morlo::recovery
