#pragma once
// Source text for declarations and function bodies, in a syntax that id's qcc and fteqcc
// both read to the same program.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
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

    // Each appends to `out`.
    // `float health;`, `.vector origin;`, `string s = "x";`, a function-typed global or prototype.
    void Declaration(std::uint32_t def, std::string& out) const;
    // A field as a struct of a Hexen II union declares it: its type without the dot.
    void UnionField(std::uint32_t def, std::string& out) const;
    // A global whose name the compiler dropped, declared again for its slot: a constant's
    // immediate, or a variable's slot that no definition covers. Numbered in order, so that
    // slots moved elsewhere leave the names alone.
    void UnnamedSlot(std::uint32_t slot, std::size_t ordinal, std::string& out) const;
    // `float(float x) name = #n;`
    void Builtin(std::uint32_t function, std::string& out) const;
    void Function(const FunctionTree& tree, std::string& out) const;
    // Whether the statement is written as one instruction for fteqcc's assembler.
    bool WritesAssembly(const FunctionTree& tree, const Stmt& s) const;
    // Definitions that only assembler names: Debian's fteqcc counts no read there and leaves
    // them out unless declared `noref`. By global definition; the printer reads it for locals.
    void KeepUnread(std::vector<bool> namedOnlyByAssembly) { namedOnlyByAssembly_ = std::move(namedOnlyByAssembly); }

private:
    void Noref(std::uint32_t def, std::string& out) const;
    void TypeOf(std::uint32_t def, std::string& out) const;
    void TypedName(std::uint32_t def, bool nameBeforeParameters, std::string& out) const;
    void FunctionTypedName(std::uint32_t function, bool nameBeforeParameters, std::string& out) const;
    static void NameInType(std::string_view type, std::string_view name, bool beforeParameters, std::string& out);
    static bool ReadsOnlySplit(const Signature& s);
    bool IsVariableApart(std::uint32_t def) const;
    std::uint32_t HeldFieldType(const FunctionTree& tree, std::uint32_t temporary) const;
    void LocalType(const FunctionTree& tree, std::uint32_t def, std::string& out) const;
    // The signatures whose parameter lists are being printed around the current one.
    struct EnclosingSignature {
        const Signature* signature;
        const EnclosingSignature* outer;
    };
    static bool Encloses(const EnclosingSignature* chain, const Signature& s);
    void FunctionType(const Signature& s, std::string& out, const EnclosingSignature* outer = nullptr) const;
    bool Value(std::uint32_t type, std::uint32_t slot, std::string& out) const;
    void NamedValue(std::uint32_t def, std::uint32_t slot, std::string& out) const;
    void Literal(std::uint32_t def, std::uint32_t readAs, std::string& out) const;
    void WarnUnspelled(std::string_view what, std::string_view text) const;
    void ArrayValues(std::uint32_t def, std::string& out) const;
    void Block(const FunctionTree& tree, const std::vector<Stmt>& statements, int depth, std::string& out) const;
    void Statement(const FunctionTree& tree, const Stmt& s, int depth, std::string& out) const;
    void Nested(const FunctionTree& tree, const std::vector<Stmt>& statements, int depth, std::string& out) const;
    void Expression(const FunctionTree& tree, int expr, std::string& out) const;
    void Arguments(const FunctionTree& tree, const Expr& e, std::string& out) const;
    void Enclosed(const FunctionTree& tree, int expr, bool parenthesize, std::string& out) const;
    void AssignedValue(const FunctionTree& tree, int expr, std::string& out) const;
    void Operand(const FunctionTree& tree, int expr, std::uint32_t parentOp, bool left, std::string& out) const;
    void ChoicePart(const FunctionTree& tree, int expr, std::string& out) const;
    void Label(const FunctionTree& tree, std::uint32_t statement, std::string& out) const;
    void SlotText(const FunctionTree& tree, const Expr& e, std::string& out) const;
    void Test(const FunctionTree& tree, int expr, const char* keyword, const char* inverted, std::string& out) const;
    void Prefixed(const FunctionTree& tree, std::string_view prefix, int operand, std::string& out) const;
    void NameTemporaries(const FunctionTree& tree) const;
    bool IsForeignConstant(const FunctionTree& tree, std::uint32_t def) const;
    bool IsUntypedCopy(const FunctionTree& tree, int expr) const;
    bool AddressesWholeGlobal(const FunctionTree& tree, const Expr& e) const;
    bool IsStoreThroughNamedPointer(const FunctionTree& tree, int expr) const;
    // One instruction for fteqcc's assembler: `asm NAME operands`.
    void Assembly(const FunctionTree& tree, std::uint32_t op, std::span<const int> operands, std::string& out) const;

    const Catalog& catalog_;
    const Names& names_;
    const Signatures& signatures_;
    std::vector<std::string>& warnings_;
    std::vector<bool> namedOnlyByAssembly_;
    mutable std::vector<std::string> temporaryNames_;  // of the function being printed
};

}  // namespace morlo::recovery
