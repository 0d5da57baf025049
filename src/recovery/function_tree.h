#pragma once
// One function body as structured statements over folded expressions, in the order the
// compiler emitted them, so that printing it in order makes the compiler emit the same code.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recovery/catalog.h"
#include "recovery/control_flow.h"

namespace morlo::recovery {

inline constexpr std::uint32_t kFirstComponent = 1;
// The `op` of a read of a vector temporary's `_x`; 1 and 2 read `_y` and `_z`.
inline constexpr std::uint32_t kTemporaryX = 3;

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
        kIndex,      // left[right] (Hexen II and FTE arrays, and the place FTE's array address names)
        kConditional,  // args[0] ? left : right
        kConvert,      // left as the type `type` (FTE's int and float)
        kDeref,        // *left, or left[right] with an offset (FTE pointers)
        kInstruction,  // the instruction `op` as fteqcc's assembler writes it, its operands as arguments
        kFolded,       // a float that Debian's fteqcc would compute from constants: its bits in `slot`
        kPostStep,     // left++ or left-- by `op`, an ADD or SUB: valued as left was before
        kPreStep,      // ++left or --left
    };
    Kind kind = Kind::kSlot;
    std::uint8_t argumentCount = 0;  // kCall, kRandom, kConditional, kInstruction: see FunctionTree::Arguments
    std::uint32_t op = 0;
    std::uint32_t slot = 0;
    std::uint32_t def = kNoIndex;
    std::uint32_t type = kVoid;  // the value's base type; kVoid where nothing tells yet
    // kSlot: a local of morlo's own that the plain form keeps a value in, by index into
    // FunctionTree::temporaries; `op` then tells the vector component read (0: all of it).
    // Of a vector field's definition, `op` kFirstComponent reads its `_x`.
    std::uint32_t temporary = kNoIndex;
    int left = -1;
    int right = -1;
    std::uint32_t firstArgument = 0;
};

// The op of a kNot that no NOT instruction computed: the jump of its if or loop goes the other
// way, which hcc spells `if not`, `until` and `do ... until`.
inline constexpr std::uint32_t kJumpNot = 0;

struct Stmt {
    enum class Kind : std::uint8_t {
        kExpression, kReturn, kIf, kWhile, kDoWhile, kFor, kLocal, kBreak, kContinue, kGoto, kLabel, kSwitch, kCase
    };
    Kind kind = Kind::kExpression;
    int expr = -1;                  // the expression, the returned value (-1: none), the condition,
                                    // the switch's value, the case's (-1: default)
    int last = -1;                  // kCase: a range's last value (hcc's `case a .. b`)
    std::uint32_t def = kNoIndex;   // kLocal: the local's definition; kNoIndex for a nameless one
                                    // or the plain form's temporary
    std::uint32_t slot = 0;         // kLocal of a nameless local: the slot it keeps
    std::uint32_t temporary = kNoIndex;  // kLocal of the plain form's temporary: its index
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
    // Every expression's arguments, each one's together: a vector in each expression made
    // the trees a third larger and cost an allocation per call.
    std::vector<int> arguments;
    std::vector<Stmt> statements;
    // The frame header: STATE `[frame, think]`, or Hexen II's cycles `[++ frame..last]`.
    std::uint32_t frameOp = 0;  // 0: none
    std::uint32_t frameSlot = 0;
    std::uint32_t thinkSlot = 0;  // a cycle's last frame
    std::vector<std::uint32_t> params;  // parameter definitions in order; kNoIndex: unnamed (plain form)
    std::uint32_t returnType = kVoid;
    std::size_t gotos = 0;
    std::vector<std::string> warnings;  // each names the function

    // A call's arguments; a random's; a conditional's condition.
    std::span<const int> Arguments(const Expr& e) const { return {arguments.data() + e.firstArgument, e.argumentCount}; }
    std::span<int> Arguments(const Expr& e) { return {arguments.data() + e.firstArgument, e.argumentCount}; }
    // Written in the plain form: one elementary statement per instruction, where the exact
    // form the compiler would rebuild alike does not fit.
    bool plain = false;
    // The plain form's own locals, and parameters no definition names.
    struct Temporary {
        std::uint32_t type = kVoid;
        std::uint32_t parameter = kNoIndex;
        // A word copied from another of these whose type is not settled yet: it takes that one's.
        std::uint32_t copyOf = kNoIndex;
    };
    std::vector<Temporary> temporaries;
};

// A value computed but not yet used: it becomes part of the expression that reads it.
struct Pending {
    enum class Kind : std::uint8_t { kTemporary, kArgument, kCallResult };
    Kind kind;
    std::uint32_t slot;
    int expr;
};

// What converting a body leaves for the next one to reuse, which spares a run its per-body
// allocations.
struct ConversionBuffers {
    ControlFlow flow;
    // By slot: the block of the slot's next read, kNoStatement between bodies.
    std::vector<std::uint32_t> nextReadIn;
    // By expression of the body being converted: how deeply it nests.
    std::vector<std::uint32_t> exprDepth;
    // The room the expressions of the body before grew in.
    std::vector<Expr> exprs;
    // The values the body being converted computed and nothing read yet: one vector for the
    // run spares most bodies an allocation (0.7% of a run on nodogs).
    std::vector<Pending> pending;
    // By statement of the body being converted, the converter's own tables: 2% fewer instructions
    // on nodogs than allocating them for each body.
    std::vector<bool> resultRead;
    std::vector<bool> storedRead;
    std::vector<std::uint32_t> firstAllocation;
    std::vector<std::uint32_t> nextAllocation;
};

// The function in the exact form where it fits, else in the plain form. Throws Unsupported
// naming the function for code that neither spells.
FunctionTree BuildFunctionTree(const Catalog& catalog, std::uint32_t body, ConversionBuffers& buffers);

// The plain form keeps each call's result in a local of its own, typed from what reads it;
// once signatures are known, the callee's result type is the local's, and a result or field
// value kept in a local of the guessed float moves to one of its type. Whether any changed.
bool TypeReturnedTemporaries(FunctionTree& tree);

}  // namespace morlo::recovery
