#pragma once
// What each global slot of a program holds, looked up in constant time: the definitions at it,
// whether it is a temporary or an immediate, and which function body owns it.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "image/records.h"
#include "program/program.h"

namespace morlo::recovery {

// Definition type numbers as images store them: morlo32's, and the pointer that only
// instructions produce.
using image::kEntity;
using image::kField;
using image::kFloat;
using image::kFunction;
using image::kString;
using image::kVector;
using image::kVoid;
inline constexpr std::uint32_t kPointer = 7;
inline constexpr std::uint32_t kInteger = 8;  // FTE's
inline constexpr std::uint32_t kVariant = 13;  // FTE's: a parameter that takes any type
inline constexpr std::uint32_t kOlderVariant = 9;  // Debian's fteqcc's variant; newer FTE's uint
inline std::uint32_t SizeOf(std::uint32_t base) { return base == kVector ? 3 : 1; }

inline constexpr std::uint32_t kReturnSlot = 1;
inline constexpr std::uint32_t kFirstParmSlot = 4;
inline constexpr std::uint32_t kReservedSlots = 28;
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFF;

// The language the image's compiler read: Hexen II's has its own instructions and passes the
// first two arguments in the call; FTE's adds integers, pointers and more instructions.
enum class Dialect : std::uint8_t { kQuakeC, kHexenC, kFte };

// A function with a body: its statements and the global slots its compilation allocated.
struct Body {
    std::uint32_t function = 0;
    std::uint32_t firstStatement = 0;
    std::uint32_t endStatement = 0;  // one past its closing DONE
    std::uint32_t firstSlot = 0;     // its parm_start
    std::uint32_t endSlot = 0;       // one past the last slot it allocated
};

// A parameter past the eighth: fteqcc passes it in a nameless global of its own, which the
// function copies into its next slot first thing.
struct ExtraParameter {
    std::uint32_t passedIn = 0;    // the global a call stores it into
    std::uint32_t def = kNoIndex;  // the parameter's definition; kNoIndex where fteqcc left it out
    std::uint32_t size = 1;
};

// An array's name without the `[0]` that a definition of its first element may carry.
std::string_view ArrayBaseName(std::string_view name);

class Catalog {
public:
    explicit Catalog(const program::Program& program);

    const program::Program& program() const { return program_; }
    // Inline, as BodyAt: asked of most operands by every pass (1% of a run on nodogs).
    std::span<const std::uint32_t> DefsAt(std::uint32_t slot) const {
        if (std::uint64_t{slot} + 1 >= slotStart_.size()) return {};  // wide layouts' slots reach 2^32 - 1
        return {defsBySlot_.data() + slotStart_[slot], defsBySlot_.data() + slotStart_[slot + 1]};
    }
    std::string_view Name(std::uint32_t def) const { return names_[def]; }
    std::uint32_t Type(std::uint32_t def) const { return program::TypeOf(program_.globalDefs[def]); }
    std::uint32_t Slot(std::uint32_t def) const { return program_.globalDefs[def].offset; }
    // qcc and fteqcc name immediates IMMEDIATE, hcc "I+"; fteqcc from -O1 on leaves them
    // unnamed, as it does its locals.
    bool IsImmediate(std::uint32_t def) const { return immediate_[def]; }
    // The lowest slot outside the functions that a float constant of this value holds, or kNoIndex.
    std::uint32_t FloatConstantSlot(float value) const {
        const auto it = floatConstants_.find(value);
        return it == floatConstants_.end() ? kNoIndex : it->second;
    }
    // An unsaved float, vector or string: what a constant or immediate is.
    bool IsConstantType(std::uint32_t def) const {
        const std::uint32_t type = Type(def);
        return !program::IsSaved(program_.globalDefs[def]) && (type == kFloat || type == kVector || type == kString);
    }
    // An automatic `_x`, `_y` or `_z` definition that comes with a vector or vector field.
    bool IsComponent(std::uint32_t def) const { return component_[def]; }
    // An array's element count, or 0 for a single value. hcc and fteqcc store count - 1 in the
    // slot before the array, a slot no definition covers.
    std::uint32_t ArrayLength(std::uint32_t def) const { return arrayLength_[def]; }
    // The slots a definition's value takes.
    std::uint32_t Extent(std::uint32_t def) const {
        return SizeOf(Type(def)) * (arrayLength_[def] == 0 ? 1 : arrayLength_[def]);
    }
    // A slot no definition covers: the result of one statement.
    bool IsTemporary(std::uint32_t slot) const {
        return slot < temporary_.size() ? temporary_[slot] : Uncovered(slot);
    }
    // The vector whose second or third component lies at a slot that has no definition of its
    // own (newer fteqcc leaves out the `_y` and `_z` definitions), or kNoIndex.
    std::uint32_t VectorAround(std::uint32_t slot) const;
    // The definition at a slot that best fits a type: one of that type, else the first.
    std::uint32_t DefFor(std::uint32_t slot, std::uint32_t type) const;
    // The first definition at `slot` of a type source can declare (a struct shares its first
    // member's slot), else the first there.
    std::uint32_t WrittenDefAt(std::uint32_t slot) const;
    // The field definition that a field-typed global definition declares.
    std::uint32_t FieldDefOf(std::uint32_t def) const { return fieldDefOf_[def]; }
    // The function index a function-typed global holds, or kNoIndex.
    std::uint32_t FunctionOf(std::uint32_t def) const;
    // The function whose own global is this definition (the one its record names).
    std::uint32_t DefOfFunction(std::uint32_t function) const { return defOfFunction_[function]; }

    // What an FTE pointer definition points at, as its loads and stores tell; kVoid if none do.
    std::uint32_t PointeeOf(std::uint32_t def) const { return pointee_.empty() ? kVoid : pointee_[def]; }
    // The field definition a pointer to a field is loaded into or stored from, whose type it
    // points at; kNoIndex if none.
    std::uint32_t PointeeFieldOf(std::uint32_t def) const {
        const auto found = pointeeField_.find(def);
        return found == pointeeField_.end() ? kNoIndex : found->second;
    }
    // A field-typed global whose field some instruction loads as a pointer (FTE).
    bool IsLoadedAsPointer(std::uint32_t def) const { return !loadedAsPointer_.empty() && loadedAsPointer_[def]; }

    // Whether a one-word argument is stored with STORE_F (fteqcc, hcc), not STORE_V as qcc
    // stores every one.
    bool StoresArgumentsBySize() const { return argumentsBySize_; }
    // The `world` entity global, which no statement writes, or kNoIndex.
    std::uint32_t NoEntity() const { return noEntity_; }

    Dialect dialect() const { return dialect_; }
    // fteqcc from its default level on, which stores a one-word argument by its size as no -O0
    // build and no qcc does, gives the float constants of one value and the literals of that
    // value one slot, and leaves out the constants nothing reads. hcc rebuilds Hexen II's images.
    bool RebuildSharesFloatConstants() const { return dialect_ != Dialect::kHexenC && argumentsBySize_; }
    // The same builds compute arithmetic on constants themselves; -O0, qcc and hcc keep it.
    bool RebuildFoldsConstants() const { return RebuildSharesFloatConstants(); }
    // fteqcc marks the functions that source declares as saved; qcc and hcc mark none.
    bool ByFteqcc() const { return byFteqcc_; }
    // fteqcc from its default optimisations on, even one too old to mark saved functions: it
    // computes an argument straight into its parameter slot. The rebuild is compiled so too.
    bool AtFteqccDefaults() const { return atFteqccDefaults_; }
    const std::vector<Body>& bodies() const { return bodies_; }
    // qcc counts a function's locals up to its last `local` statement, so a function with
    // parameters and no such statement records none; fteqcc always counts the parameters.
    bool LocalsEndAtLastDeclaration() const { return localsEndAtLastDeclaration_; }
    // Whether any statement stores into the slot: one that none does and no definition names
    // holds a constant whose name the compiler left out.
    bool IsWritten(std::uint32_t slot) const { return slot < written_.size() && written_[slot]; }
    // Whether an instruction reads the slot as an int: newer fteqcc keeps some float immediates
    // as ints, which only float operands read.
    bool IsReadAsInteger(std::uint32_t slot) const { return slot < readAsInteger_.size() && readAsInteger_[slot]; }
    // Whether any word of the definition holds something other than 0 in the image.
    bool IsInitialized(std::uint32_t def) const;
    // The body (index into bodies()) of a function, or kNoIndex for a builtin.
    std::uint32_t BodyOf(std::uint32_t function) const { return bodyOf_[function]; }
    // The body whose slots hold this slot, or kNoIndex for a global's.
    std::uint32_t BodyAt(std::uint32_t slot) const { return slot < bodyAt_.size() ? bodyAt_[slot] : kNoIndex; }
    // Its parameters past the eighth, in order; none for most.
    std::span<const ExtraParameter> ExtraParametersOf(std::uint32_t function) const;
    // Whether calls pass some function's parameter past the eighth in this global.
    bool PassesExtraParameter(std::uint32_t slot) const {
        return std::binary_search(extraParameterSlots_.begin(), extraParameterSlots_.end(), slot);
    }

private:
    void ReadNames();
    void IndexSlots();
    void MarkComponents();
    void FindBodies();
    void ReleaseLocalsOtherBodiesName();
    std::uint32_t AddressResultSize(const program::Instruction& s, std::uint32_t result) const;
    void FindDialect();
    void FindArrays();
    void FindNamedElements();
    void FindPointees();
    void FindWrites();
    void FindIntegerReads();
    void MarkNamedImmediates();
    void FindImmediates();
    // Out of line, so that IsTemporary is inlined where it is asked (0.4% of a run on nodogs).
    bool Uncovered(std::uint32_t slot) const;
    void MarkTemporaries();
    void FindNoEntity();
    void FindExtraParameters();
    bool IsNameless(std::uint32_t slot) const;

    const program::Program& program_;
    // By def, found once: every pass asks names, and finding each one's end was 2% of the
    // instructions of a run on nodogs.
    std::vector<std::string_view> names_;
    std::vector<std::uint32_t> slotStart_;  // defs at slot s: defsBySlot_[slotStart_[s] .. slotStart_[s+1])
    std::vector<std::uint32_t> defsBySlot_;
    std::vector<bool> component_;
    std::vector<bool> immediate_;
    std::unordered_map<float, std::uint32_t> floatConstants_;
    std::vector<std::uint32_t> arrayLength_;
    std::vector<std::uint32_t> pointee_;  // by def; empty outside FTE's dialect
    std::unordered_map<std::uint32_t, std::uint32_t> pointeeField_;  // by pointer def
    std::vector<bool> loadedAsPointer_;   // by def; empty outside FTE's dialect
    std::vector<std::uint32_t> fieldDefOf_;
    std::vector<std::uint32_t> defOfFunction_;
    std::vector<Body> bodies_;
    std::vector<std::uint32_t> bodyOf_;
    std::vector<std::uint32_t> bodyAt_;  // by slot; looked up for every literal a body prints
    std::vector<bool> written_;  // by slot
    std::vector<bool> readAsInteger_;  // by slot; empty outside FTE's dialect
    // By slot, once the immediates are known: asked of nearly every operand, and working it out
    // each time was 4% of the instructions of a run on wrath.
    std::vector<bool> temporary_;
    std::uint32_t noEntity_ = kNoIndex;
    std::unordered_map<std::uint32_t, std::vector<ExtraParameter>> extraParameters_;  // by function
    std::vector<std::uint32_t> extraParameterSlots_;                                   // sorted
    bool argumentsBySize_ = false;
    bool localsEndAtLastDeclaration_ = false;
    bool byFteqcc_ = false;
    bool atFteqccDefaults_ = false;
    Dialect dialect_ = Dialect::kQuakeC;
};

}  // namespace morlo::recovery
