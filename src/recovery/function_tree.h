#pragma once
// One function body as structured statements over folded expressions, in the order the
// compiler emitted them, so that printing it in order makes the compiler emit the same code.

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/catalog.h"

namespace morlo::recovery {

struct Expr {
    enum class Kind : std::uint8_t {
        kSlot,    // a global, local, immediate or reserved slot, named by `def` when it has one
        kBinary,  // left op right
        kNot,     // !left
        kField,   // left.right (a load, or the place an address points at)
        kCall,    // left(args)
        kAssign,  // left = right
        kCompound,   // left op= right (Hexen II)
        kThinkTime,  // thinktime left : right (Hexen II)
        kRandom,     // random(args) or randomv(args) (Hexen II)
        kIndex,      // left[right] (Hexen II)
        kConditional,  // args[0] ? left : right
    };
    Kind kind = Kind::kSlot;
    std::uint32_t op = 0;
    std::uint32_t slot = 0;
    std::uint32_t def = kNoIndex;
    std::uint32_t type = kVoid;  // the value's base type; kVoid where nothing tells yet
    int left = -1;
    int right = -1;
    std::vector<int> args;
};

struct Stmt {
    enum class Kind : std::uint8_t {
        kExpression, kReturn, kIf, kWhile, kDoWhile, kFor, kLocal, kBreak, kContinue, kGoto, kLabel, kSwitch, kCase
    };
    Kind kind = Kind::kExpression;
    int expr = -1;                  // the expression, the returned value (-1: none), the condition,
                                    // the switch's value, the case's (-1: default)
    std::uint32_t def = kNoIndex;   // kLocal: the local's definition; kNoIndex for a nameless one
    std::uint32_t slot = 0;         // kLocal without a definition: the slot it keeps
    bool components = false;        // kLocal: a vector whose own definition fteqcc dropped,
                                    // named by its `_x` component's
    std::uint32_t label = 0;        // kGoto, kLabel: the statement the label stands before
    std::vector<Stmt> body;         // if: then; loops and switch: body
    std::vector<Stmt> orElse;       // if: else; for: its step, one expression
};

inline Stmt MakeStmt(Stmt::Kind kind) {
    Stmt s;
    s.kind = kind;
    return s;
}

struct FunctionTree {
    std::uint32_t body = 0;  // index into Catalog::bodies()
    std::vector<Expr> exprs;
    std::vector<Stmt> statements;
    // The frame header: STATE `[frame, think]`, or Hexen II's cycles `[++ frame..last]`.
    std::uint32_t frameOp = 0;  // 0: none
    std::uint32_t frameSlot = 0;
    std::uint32_t thinkSlot = 0;  // a cycle's last frame
    std::vector<std::uint32_t> params;  // parameter definitions in order
    std::uint32_t returnType = kVoid;
    std::size_t gotos = 0;
    std::vector<std::string> warnings;  // each names the function
};

// Throws Unsupported naming the function for code no form of the language spells.
FunctionTree BuildFunctionTree(const Catalog& catalog, std::uint32_t body);

}  // namespace morlo::recovery
