#include "recovery/function_tree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/opcodes.h"
#include "recovery/control_flow.h"
#include "recovery/operations.h"
#include "recovery/source_set.h"
#include "recovery/structuring.h"

namespace morlo::recovery {
namespace {

constexpr std::uint32_t kStringPlusFloat = 175;
constexpr std::uint32_t kStoreCharacter = 177;
constexpr std::uint32_t kAddPointerWords = 144;
constexpr std::uint32_t kStorePointer = 152;
constexpr std::uint32_t kStorePointerFloat = 37;
constexpr std::uint32_t kLoadCharacter = 178;
constexpr std::uint32_t kMulFloat = 1, kDivFloat = 5, kAddFloat = 6, kSubFloat = 8, kBitAndFloat = 64, kBitOrFloat = 65;
constexpr std::uint32_t kStoreInteger = 113;

// What a run of the converter learns that only a further run can use.
struct StructurePlan {
    std::set<std::uint32_t> labels;                    // statements a label goes before
    // Loops by latch: where a do-while's test or a for's step begins.
    std::map<std::uint32_t, std::uint32_t> steps;
    // While loops by latch that end right after it, though their test jumps elsewhere: the code
    // that would then be out of the loop's place found no place inside it.
    std::set<std::uint32_t> keptExits;
};

struct LoopScope {
    JumpScope jumps;
    // Where a jump to the straight code before the latch is a continue: the loop's head, the
    // jump of a while's test (a do-while's head) and its latch.
    std::uint32_t head = kNoStatement;
    std::uint32_t test = kNoStatement;
    std::uint32_t latch = kNoStatement;
};

constexpr std::uint32_t kNoSlot = std::numeric_limits<std::uint32_t>::max();
// Deeper than any real program nests; it bounds the recursion of everything after, within the
// stack a sanitizer build's larger frames leave.
constexpr std::uint32_t kMaxDepth = 256;
// As far as a jump is followed through jumps to see whether it goes where the code around goes on.
constexpr int kJoinSteps = 64;

// The store opcode for a value of each base type; 0 for a type no variable holds.
constexpr std::uint32_t kStoreByType[] = {0, 33, 31, 32, 34, 35, 36, 0};

class Converter {
public:
    // plain: temporaries become locals of the function's own and each instruction a statement
    // of its own, for code the exact form refuses.
    // buffers: what the bodies before left to reuse.
    Converter(const Catalog& catalog, std::uint32_t body, StructurePlan plan, bool plain, ConversionBuffers& buffers)
        : catalog_(catalog), program_(catalog.program()), body_(catalog.bodies()[body]),
          resultRead_(buffers.resultRead), storedRead_(buffers.storedRead),
          firstAllocation_(buffers.firstAllocation), nextAllocation_(buffers.nextAllocation), flow_(&buffers.flow),
          nextReadIn_(buffers.nextReadIn), plan_(std::move(plan)), pending_(buffers.pending),
          exprDepth_(buffers.exprDepth), spareExprs_(buffers.exprs), plain_(plain) {
        tree_.body = body;
        tree_.plain = plain;
        tree_.exprs = std::move(spareExprs_);
        tree_.exprs.clear();
        exprDepth_.clear();
        pending_.clear();
    }

    // What only a run finds out: statements that gotos go to but no label stood before, and
    // loops a jump to whose step makes a for. A further run with them added places them.
    const StructurePlan& missing() const { return missing_; }

    FunctionTree Run() {
        if (body_.endStatement <= body_.firstStatement) Fail("has no statements", body_.firstStatement);
        // fteqcc leaves out the closing DONE after a last return.
        const std::uint32_t end =
            body_.endStatement - (FormOf(program_.statements[body_.endStatement - 1].op) == Form::kDone ? 1 : 0);
        flow_->Analyze(program_, body_.firstStatement, body_.endStatement);
        for (const std::uint32_t stray : flow_->strayJumps()) Warn("jumps outside its function; written as a return", stray);
        FindParameters();
        FindLocals();
        if (plain_) FindVectorsBuiltByWords();
        Prepare();
        FindAllocations();
        FindFolds();
        std::uint32_t begin = body_.firstStatement + parameterCopies_;
        const Form first = FormOf(program_.statements[begin].op);
        if (first == Form::kState || first == Form::kCycleState) {
            ReadFrame(begin);
            ++begin;
        }
        ConvertRange(begin, end, tree_.statements);
        DeclareLocalsBelow(kNoSlot, tree_.statements, end);
        Settle(tree_.statements, end);
        if (plain_) DeclareAllFirst();
        for (const std::uint32_t label : plan_.labels)
            if (!placedLabels_.count(label)) Fail("jumps into the middle of an expression", label);
        // The tree keeps its expressions at their size, and the next body the room they grew in:
        // growing each tree's own was a quarter of the page faults of a run on nodogs.
        std::vector<Expr> exprs(tree_.exprs.begin(), tree_.exprs.end());
        spareExprs_ = std::exchange(tree_.exprs, std::move(exprs));
        return std::move(tree_);
    }

    [[noreturn]] void FailAt(const std::string& why) const { Fail(why, body_.firstStatement); }

private:
    [[noreturn]] void Fail(const std::string& why, std::uint32_t statement) const {
        throw Unsupported(Where(statement) + ": " + why);
    }

    std::string Where(std::uint32_t statement) const {
        return "function " + std::string(program_.String(program_.functions[body_.function].nameOffset)) +
               ", statement " + std::to_string(statement);
    }
    void Warn(const std::string& why, std::uint32_t statement) { tree_.warnings.push_back(Where(statement) + ": " + why); }

    const program::Instruction& At(std::uint32_t i) const { return program_.statements[i]; }
    bool InBody(std::uint32_t slot) const { return slot >= body_.firstSlot && slot < body_.endSlot; }
    bool IsArgumentSlot(std::uint32_t slot) const {
        return (slot >= kFirstParmSlot && slot < kReservedSlots && (slot - kFirstParmSlot) % 3 == 0) ||
               catalog_.PassesExtraParameter(slot);
    }
    // Which argument a slot passes; the eighth for any past it, which every call of eight passes.
    static std::uint32_t ParameterOf(std::uint32_t argumentSlot) {
        return argumentSlot < kReservedSlots ? (argumentSlot - kFirstParmSlot) / 3 : 7;
    }

    // The parameters past the eighth of the function a call of eight calls by name.
    std::span<const ExtraParameter> ExtraParametersOfCallee(const program::Instruction& call) const {
        if (call.op != kCall0 + 8) return {};
        const std::uint32_t def = catalog_.DefFor(call.a, kFunction);
        const std::uint32_t function = def == kNoIndex ? kNoIndex : catalog_.FunctionOf(def);
        return function == kNoIndex ? std::span<const ExtraParameter>() : catalog_.ExtraParametersOf(function);
    }

    void FindParameters() {
        const auto& record = program_.functions[body_.function];
        const auto extra = catalog_.ExtraParametersOf(body_.function);
        const int count = std::clamp(record.paramCount, 0, 8);
        parameterCopies_ = static_cast<std::uint32_t>(extra.size());
        std::uint32_t slot = body_.firstSlot;
        for (int k = 0; k < count + static_cast<int>(extra.size()); ++k) {
            const std::uint32_t size = k < count ? record.paramSizes[k] : extra[k - count].size;
            const std::uint32_t def = k < count ? catalog_.DefFor(slot, size == 3 ? kVector : kFloat) : extra[k - count].def;
            if (def == kNoIndex && plain_) {
                // An image without local definitions: the parameter is the plain form's, typed by its use.
                tree_.params.push_back(kNoIndex);
                const std::uint32_t type = size == 3 ? kVector : FirstUseOf(slot);
                wholeAt_[slot] = static_cast<std::uint32_t>(tree_.temporaries.size());
                tree_.temporaries.push_back({type, static_cast<std::uint32_t>(k)});
                slot += size;
                continue;
            }
            if (def == kNoIndex || catalog_.IsImmediate(def)) Fail("has a parameter without a definition", body_.firstStatement);
            tree_.params.push_back(def);
            slot += size;
        }
        parametersEnd_ = slot;
    }

    // Where a compiler passes one word with STORE_F, STORE_V copies a whole vector: one kept in
    // slots of the code's own that its words were written into apart is one vector local. So is
    // one returned just after its three words were stored.
    void FindVectorsBuiltByWords() {
        for (std::uint32_t i = body_.firstStatement; i < body_.endStatement; ++i) {
            const auto& s = At(i);
            const bool passed = s.op == kStoreByType[kVector] && catalog_.StoresArgumentsBySize();
            if ((passed || ReturnsWordsJustStored(i)) && catalog_.IsTemporary(s.a) && !wholeAt_.count(s.a))
                KeepVectorTemporary(s.a);
        }
    }

    bool ReturnsWordsJustStored(std::uint32_t i) const {
        if (FormOf(At(i).op) != Form::kReturn || i < body_.firstStatement + 3) return false;
        unsigned stored = 0;  // one bit per word of the returned slot
        for (std::uint32_t k = i - 3; k < i; ++k) {
            const auto& s = At(k);
            const std::uint32_t word = s.b - At(i).a;
            if (s.op != kStoreByType[kFloat] || s.b < At(i).a || word >= 3 || !catalog_.IsTemporary(s.b)) return false;
            stored |= 1u << word;
        }
        return stored == 0b111;
    }

    bool IsVectorTemporary(std::uint32_t slot) const {
        const auto whole = wholeAt_.find(slot);
        return whole != wholeAt_.end() && tree_.temporaries[whole->second].type == kVector;
    }

    void KeepVectorTemporary(std::uint32_t slot) {
        const auto [known, added] = temporaryIndex_.try_emplace((std::uint64_t{slot} << 8) | kVector,
                                                                static_cast<std::uint32_t>(tree_.temporaries.size()));
        if (added) tree_.temporaries.push_back({kVector});
        wholeAt_[slot] = known->second;
    }

    void FindLocals() {
        for (std::uint32_t slot = parametersEnd_; slot < body_.endSlot; ++slot) {
            for (const std::uint32_t def : catalog_.DefsAt(slot)) {
                if (catalog_.IsImmediate(def) || catalog_.IsComponent(def) || IsFunctionsOwnGlobal(def) ||
                    IsRandomsOwnLocal(def))
                    continue;
                if (catalog_.BodyAt(slot) != tree_.body) continue;  // a global, which other bodies name too
                const bool components = AreLoneComponents(def);
                locals_.push_back({def, catalog_.Slot(def), components});
                if (components) slot += 2;
            }
        }
        // The record counts locals up to the end of the last `local` statement; a statement that
        // only redeclared a parameter or local moved that end without allocating anything.
        const auto& record = program_.functions[body_.function];
        const std::uint32_t recordedEnd = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(body_.firstSlot + static_cast<std::uint64_t>(std::max(record.locals, 0)), body_.endSlot));
        std::uint32_t declaredEnd = body_.firstSlot;
        std::uint32_t last = tree_.params.empty() ? kNoIndex : tree_.params.back();
        if (!locals_.empty()) {
            last = locals_.back().def;
            declaredEnd = catalog_.Slot(last) + catalog_.Extent(last);
        }
        if (catalog_.LocalsEndAtLastDeclaration() && record.locals > 0 && recordedEnd > declaredEnd && last != kNoIndex)
            locals_.push_back({last, recordedEnd - 1});
        FindNamelessLocals();
    }

    // fteqcc declares a function-typed local `random` of its own where random() calls its RAND
    // instruction; the source does not.
    bool IsRandomsOwnLocal(std::uint32_t def) const {
        if (catalog_.Type(def) != kFunction || catalog_.Name(def) != "random" || catalog_.FunctionOf(def) != kNoIndex)
            return false;
        for (std::uint32_t i = body_.firstStatement; i < body_.endStatement; ++i)
            if (FormOf(At(i).op) == Form::kRandom) return true;
        return false;
    }

    // qcc allocates the global of a function that a frame names first among the locals; a
    // function-typed local of fteqcc's holds no function.
    bool IsFunctionsOwnGlobal(std::uint32_t def) const {
        const std::uint32_t function = catalog_.FunctionOf(def);
        return function != kNoIndex && catalog_.DefOfFunction(function) == def;
    }

    // From its defaults on, fteqcc drops the definition of a vector local that nothing reads,
    // but not its components' (whose names it drops too from -O1 on).
    bool AreLoneComponents(std::uint32_t def) const {
        static constexpr std::string_view kSuffix[3] = {"_x", "_y", "_z"};
        const std::string_view name = catalog_.Name(def);
        if ((!name.empty() && !name.ends_with(kSuffix[0])) || def + 2 >= program_.globalDefs.size()) return false;
        for (std::uint32_t k = 0; k < 3; ++k) {
            const std::string_view component = catalog_.Name(def + k);
            const bool named = name.empty() ? component.empty() && !catalog_.IsImmediate(def + k)
                                            : component.size() == name.size() &&
                                                  component.starts_with(name.substr(0, name.size() - 2)) &&
                                                  component.ends_with(kSuffix[k]);
            if (catalog_.Type(def + k) != kFloat || catalog_.Slot(def + k) != catalog_.Slot(def) + k || !named)
                return false;
        }
        return !name.empty() || !UsedByStatements(catalog_.Slot(def), 3);
    }

    bool UsedByStatements(std::uint32_t slot, std::uint32_t size) const {
        const auto within = [&](std::uint32_t s) { return s >= slot && s - slot < size; };
        for (std::uint32_t i = body_.firstStatement; i < body_.endStatement; ++i)
            if (within(At(i).a) || within(At(i).b) || within(At(i).c)) return true;
        return false;
    }

    // From its defaults on, fteqcc drops the definitions of locals that nothing reads but keeps
    // their slots: a slot that no definition covers and no statement uses, among the locals
    // before the first immediate or temporary. A temporary it optimised away leaves such a slot
    // too, as its for loop does: a function that loops keeps none. One that other functions
    // write is a temporary of the pool that fteqcc allocated while compiling this one.
    void FindNamelessLocals() {
        if (!catalog_.ByFteqcc() || parametersEnd_ >= body_.endSlot) return;
        for (std::uint32_t i = body_.firstStatement; i < body_.endStatement; ++i)
            if (ControlFlow::Jumps(At(i).op) && flow_->Target(i) <= i) return;
        std::vector<bool> used(body_.endSlot - parametersEnd_, false);
        std::uint32_t end = body_.endSlot;
        const auto mark = [&](std::uint32_t slot, std::uint32_t size) {
            for (std::uint32_t k = slot; k < slot + size; ++k)
                if (k >= parametersEnd_ && k < body_.endSlot) used[k - parametersEnd_] = true;
        };
        for (std::uint32_t slot = parametersEnd_; slot < body_.endSlot; ++slot) {
            for (const std::uint32_t def : catalog_.DefsAt(slot)) {
                mark(slot, catalog_.Extent(def));
                if (catalog_.IsImmediate(def)) end = std::min(end, slot);
            }
        }
        for (std::uint32_t i = body_.firstStatement; i < body_.endStatement; ++i) {
            const auto& s = At(i);
            const std::uint32_t operands[3] = {s.a, s.b, s.c};
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t type = OperandBase(s.op, k);
                if (type == kVoid) continue;
                mark(operands[k], SizeOf(type));
                if (InBody(operands[k]) && catalog_.IsTemporary(operands[k])) end = std::min(end, operands[k]);
            }
        }
        // An unused slot that nothing used follows may as well be a temporary optimised away.
        std::uint32_t lastUsed = parametersEnd_;
        for (std::uint32_t slot = parametersEnd_; slot < body_.endSlot; ++slot)
            if (used[slot - parametersEnd_]) lastUsed = slot;
        end = std::min(end, lastUsed);
        std::vector<Local> all;
        std::size_t named = 0;
        for (std::uint32_t slot = parametersEnd_; slot < body_.endSlot; ++slot) {
            for (; named < locals_.size() && locals_[named].order <= slot; ++named) all.push_back(locals_[named]);
            if (slot < end && !used[slot - parametersEnd_] && !catalog_.IsWritten(slot)) all.push_back({kNoIndex, slot, false});
        }
        all.insert(all.end(), locals_.begin() + static_cast<std::ptrdiff_t>(named), locals_.end());
        locals_ = std::move(all);
    }

    void Prepare() {
        const std::uint32_t first = body_.firstStatement;
        const std::uint32_t count = body_.endStatement - first;
        resultRead_.assign(count, false);
        storedRead_.assign(count, false);
        // Whether each result, and each stored value, is read before its slot is written again
        // (fteqcc reuses them): by slot, the block of the next read, if any before the next write.
        // Slot-indexed rather than hashed: 3% fewer instructions on nodogs. A slot past the
        // globals, which only a damaged image reads, is never taken for read.
        std::vector<std::uint32_t>& readIn = nextReadIn_;
        readIn.resize(program_.globals.size(), kNoStatement);
        std::uint32_t ignored = kNoStatement;
        const auto in = [&](std::uint32_t slot) -> std::uint32_t& {
            if (slot >= readIn.size()) return ignored = kNoStatement;
            return readIn[slot];
        };
        const auto nextRead = [&](std::uint32_t slot) { return slot < readIn.size() ? readIn[slot] : kNoStatement; };
        std::uint32_t returnReadAs = kFloat;  // the type the next read of RETURN takes it for
        for (std::uint32_t i = body_.endStatement; i-- > first;) {
            const auto& s = At(i);
            const Form form = FormOf(s.op);
            const std::uint32_t result = ResultSlot(s);
            if (result != kNoIndex) {
                resultRead_[i - first] = nextRead(result) != kNoStatement;
                in(result) = kNoStatement;
                if (plain_ && catalog_.IsTemporary(result)) firstWrittenAs_[result] = OperandBase(s.op, 2);
            }
            if (plain_ && form == Form::kStore && catalog_.IsTemporary(s.b)) firstWrittenAs_[s.b] = OperandBase(s.op, 1);
            // The value before a step is a new one in its temporary: reads after it are not the earlier one's.
            if (!plain_ && form == Form::kStore && CopiesBeforeStep(i)) in(s.b) = kNoStatement;
            if (form == Form::kCall || form == Form::kRandom) {
                // fteqcc's random() may leave its result in c instead.
                if (result == kNoIndex) {
                    resultRead_[i - first] = nextRead(kReturnSlot) != kNoStatement;
                    if (plain_) resultReadAs_[i] = returnReadAs;
                }
                in(kReturnSlot) = kNoStatement;
            }
            // Statement order is not the order control takes across a jump: a read in another
            // block may belong to another branch. qcc's `(a = b) && c` reads it in the same run.
            if (form == Form::kStore || form == Form::kStorePointer)
                storedRead_[i - first] = nextRead(s.a) == flow_->BlockOf(i);
            std::uint32_t reads[3];
            const int n = ReadSlots(s, reads);
            for (int k = 0; k < n; ++k) {
                // The plain form reads a vector result's components as parts of one value.
                if (plain_ && reads[k] > kReturnSlot && reads[k] < kFirstParmSlot) {
                    in(kReturnSlot) = flow_->BlockOf(i);
                    returnReadAs = kVector;
                    continue;
                }
                if (reads[k] != kReturnSlot && !catalog_.IsTemporary(reads[k])) continue;
                if (plain_) CountTemporaryRead(s, reads[k]);
                in(reads[k]) = flow_->BlockOf(i);
                if (reads[k] == kReturnSlot) {
                    // A test, a return or an argument's store takes a value of any type.
                    // So does a copy into a temporary with STORE_F, which copies a word of any type.
                    const bool anyType = form == Form::kIf || form == Form::kIfNot || form == Form::kNot ||
                                         form == Form::kReturn ||
                                         (form == Form::kStore && (IsArgumentSlot(s.b) || IsWordCopy(s)));
                    const std::uint32_t type = OperandBase(s.op, reads[k] == s.a ? 0 : reads[k] == s.b ? 1 : 2);
                    returnReadAs = anyType || type == kPointer ? std::uint32_t{kVoid} : type;
                }
            }
        }
        // The next body finds the buffer clear.
        in(kReturnSlot) = kNoStatement;
        for (std::uint32_t i = first; i < body_.endStatement; ++i) {
            std::uint32_t reads[3];
            const int n = ReadSlots(At(i), reads);
            for (int k = 0; k < n; ++k) in(reads[k]) = kNoStatement;
        }
    }

    // Each word a read covers: a vector's words are read with it.
    void CountTemporaryRead(const program::Instruction& s, std::uint32_t slot) {
        const int operand = slot == s.a ? 0 : slot == s.b ? 1 : 2;
        for (std::uint32_t k = 0; k < SizeOf(OperandBase(s.op, operand)); ++k) ++temporaryReads_[slot + k];
    }

    void ReadFrame(std::uint32_t i) {
        if (FormOf(At(i).op) == Form::kState) {
            const std::uint32_t think = catalog_.DefFor(At(i).b, kFunction);
            if (think == kNoIndex || catalog_.Type(think) != kFunction) Fail("names a frame's next function without a global", i);
        }
        tree_.frameOp = At(i).op;
        tree_.frameSlot = At(i).a;
        tree_.thinkSlot = At(i).b;
    }

    // Calls and `x++` whose values nothing read were statements of their own; any other value
    // left over means code no source spells.
    void Settle(std::vector<Stmt>& out, std::uint32_t i) {
        // The plain form keeps an argument only while nothing between it and its call can change it.
        if (plain_) {
            DeclareTemporaries(out);
            return;
        }
        for (const Pending& p : pending_) {
            if (p.kind != Pending::Kind::kCallResult && exprs()[p.expr].kind != Expr::Kind::kPostStep)
                Fail("leaves a computed value unused", i);
            Stmt s = MakeStmt(Stmt::Kind::kExpression);
            s.expr = p.expr;
            out.push_back(std::move(s));
        }
        pending_.clear();
    }

    // keepTail: a do-while body, whose last values are its test's.
    // join: where control goes on after the range; its end unless the range is code placed
    // out of line, and what it ends in when it ends where the range around ends.
    // follow: where control goes on after the range, where that is not its join: the end of the
    // if and else that a then ends.
    void ConvertRange(std::uint32_t begin, std::uint32_t end, std::vector<Stmt>& out, bool keepTail = false,
                      std::uint32_t join = kNoStatement, std::uint32_t follow = kNoStatement) {
        if (++nesting_ > kMaxDepth) Fail("nests statements deeper than source is ever written", begin);
        const std::uint32_t outerJoin = join_;
        const std::uint32_t outerFollow = follow_;
        const std::uint32_t outerEnd = rangeEnd_;
        join_ = join != kNoStatement ? join : end == rangeEnd_ ? join_ : end;
        follow_ = follow != kNoStatement ? follow : join != kNoStatement ? join : end == rangeEnd_ ? follow_ : end;
        rangeEnd_ = end;
        std::uint32_t i = begin;
        while (i < end) {
            if (const auto region = outOfLine_.find(i); region != outOfLine_.end()) {
                i = region->second;
                continue;
            }
            // The value a choice leaves is read after the branches meet.
            if (flow_->IsTarget(i) && i != choiceJoin_) Settle(out, i);
            PlaceCases(i, out);
            if (plan_.labels.count(i) && !placedLabels_.count(i)) {
                Settle(out, i);
                placedLabels_.insert(i);
                Stmt label = MakeStmt(Stmt::Kind::kLabel);
                label.label = i;
                out.push_back(std::move(label));
            }
            if (const Loop* loop = LoopStartingAt(*flow_, i, end); loop && !ContinuesAround(*loop)) {
                i = ConvertLoop(*loop, out);
                continue;
            }
            const Form form = FormOf(At(i).op);
            if (form == Form::kIfNot || form == Form::kIf) {
                i = ConvertBranch(i, end, out);
            } else if (form == Form::kSwitch) {
                i = ConvertCaseList(i, end, out);
            } else if (form == Form::kGoto) {
                Settle(out, i);
                if (const Switch found = FindSwitch(i, end); found.end != kNoStatement) {
                    i = ConvertSwitch(i, found, out);
                    continue;
                }
                Exit(i, flow_->Target(i), out);
                ++i;
            } else {
                ConvertSimple(i, out);
                ++i;
            }
        }
        if (!keepTail) Settle(out, end);
        join_ = outerJoin;
        follow_ = outerFollow;
        rangeEnd_ = outerEnd;
        --nesting_;
    }

    bool ReachesJoin(std::uint32_t to) const { return Reaches(to, join_); }
    // Whether a jump to `to` goes to `place`, straight or through jumps to jumps.
    bool Reaches(std::uint32_t to, std::uint32_t place) const {
        for (int step = 0; step < kJoinSteps && to != kNoStatement; ++step) {
            if (to == place) return true;
            // A range's join may be the function's end, past its last statement.
            if (to >= flow_->end() || FormOf(At(to).op) != Form::kGoto) return false;
            to = flow_->Target(to);
        }
        return false;
    }

    // Code from `start` that only the jump there reaches, placed after other code, and that ends
    // going on at `join` (or returns, or ends in a return, break or continue): a branch placed
    // out of line. One past its last statement, or kNoStatement.
    std::uint32_t OutOfLineEnd(std::uint32_t start, std::uint32_t join) {
        const std::uint32_t end = DominatedEnd(start);
        if (end == kNoStatement) return kNoStatement;
        const std::uint32_t last = end - 1;
        const Form form = FormOf(At(last).op);
        if (form == Form::kReturn || form == Form::kDone) return last + 1;
        if (form != Form::kGoto) return kNoStatement;
        const std::uint32_t to = flow_->Target(last);
        return Reaches(to, join) || LeavesByName(to) ? last + 1 : kNoStatement;
    }

    // Where the code from `start` that only the jump there reaches ends, when nothing runs into
    // it from before; kNoStatement otherwise.
    std::uint32_t DominatedEnd(std::uint32_t start) {
        const Form before = FormOf(At(start - 1).op);
        if (before != Form::kGoto && before != Form::kReturn && before != Form::kDone) return kNoStatement;
        if (flow_->ReachedEntries(flow_->BlockOf(start)) != 1) return kNoStatement;
        auto [known, added] = dominatedEnd_.try_emplace(start, 0);
        if (added) {
            const std::uint32_t head = flow_->BlockOf(start);
            std::uint32_t b = head;
            while (b + 1 < flow_->blocks().size() && flow_->Dominates(head, b + 1)) ++b;
            known->second = flow_->blocks()[b].end;
        }
        return known->second;
    }

    // The statement written next from `i` on, past code written already where it was placed.
    std::uint32_t NextWritten(std::uint32_t i) const {
        for (auto placed = outOfLine_.find(i); placed != outOfLine_.end(); placed = outOfLine_.find(i)) i = placed->second;
        return i;
    }

    // `i`, or the statement after it where it is a return written already where a test jumps to it.
    std::uint32_t PastWrittenReturn(std::uint32_t i) const {
        const auto placed = outOfLine_.find(i);
        return placed != outOfLine_.end() && placed->second == i + 1 && ControlFlow::Ends(At(i).op) ? i + 1 : i;
    }

    // A jump or a return: the statement at i never runs on to the next.
    bool EndsStraightCode(std::uint32_t i) const {
        const Form form = FormOf(At(i).op);
        return form == Form::kGoto || form == Form::kReturn || form == Form::kDone;
    }

    // Whether a jump to `to` goes where the code around goes on after its end: jumps threaded
    // past the ends of the statements they stand in.
    bool GoesOnAsTheCodeAround(std::uint32_t to) const {
        if (follow_ >= flow_->end()) return false;
        const std::uint32_t destination = FinalTarget(to);
        return destination != kNoStatement && destination == FinalTarget(follow_);
    }

    // Where code placed out of line at [start, end), which does not run on past its end, goes
    // back to: where its last jump that leaves it goes.
    std::uint32_t Rejoin(std::uint32_t start, std::uint32_t end) {
        if (!EndsStraightCode(end - 1)) return kNoStatement;
        auto [known, added] = rejoins_.try_emplace(start, kNoStatement);
        for (std::uint32_t k = end; added && k-- > start;) {
            if (FormOf(At(k).op) != Form::kGoto) continue;
            const std::uint32_t to = FinalTarget(flow_->Target(k));
            if (to != kNoStatement && (to < start || to >= end)) {
                known->second = to;
                break;
            }
        }
        return known->second;
    }

    // Where a jump to `to` ends up through jumps to jumps; kNoStatement out of the function or
    // in a cycle.
    std::uint32_t FinalTarget(std::uint32_t to) const {
        for (int step = 0; step < kJoinSteps && to != kNoStatement; ++step) {
            if (FormOf(At(to).op) != Form::kGoto) return to;
            to = flow_->Target(to);
        }
        return kNoStatement;
    }

    int Condition(std::uint32_t i, std::vector<Stmt>& out) {
        DeclareLocalsAt(i, out);
        DeclareLocalsNamedAt(i, out);
        int value;
        const std::uint32_t slot = At(i).a;
        if (slot == testedNotSlot_) {
            testedNotSlot_ = kNoSlot;
            Settle(out, i);
            return testedNot_;
        }
        // FTE's jumps say what they test; Quake's test any type.
        std::uint32_t type = At(i).op >= kCall1H ? OperandBase(At(i).op, 0) : std::uint32_t{kVoid};
        // They test one word, which of a vector is its `_x`: a test of a whole vector local
        // compiles alike, but its rebuild names that local, not the temporary's word.
        if (type == kVoid && !IsPendingSlot(slot) && StartsVector(slot)) type = kFloat;
        TakeOperands(i, &slot, &type, 1, &value);
        Settle(out, i);
        return Truth(value);
    }

    // Debian's fteqcc drops `&& c` for a constant c other than 0, and `|| 0`: what is tested or
    // negated keeps its truth, though not its value, and the rebuild says the operand alone.
    int Truth(int value) {
        constexpr std::uint32_t kAndFloat = 62, kOrFloat = 63;
        float c = 0;
        while (catalog_.RebuildFoldsConstants()) {
            const Expr& e = exprs()[value];
            if (e.kind != Expr::Kind::kBinary || (e.op != kAndFloat && e.op != kOrFloat) ||
                !ConstantValue(exprs()[e.right], c) || (e.op == kAndFloat) != (c != 0))
                break;
            exprs()[e.right].def = kNoIndex;
            value = e.left;
        }
        return value;
    }

    bool StartsVector(std::uint32_t slot) const {
        if (plain_ && catalog_.IsTemporary(slot)) return IsVectorTemporary(slot);
        const std::uint32_t def = catalog_.WrittenDefAt(slot);
        return def != kNoIndex && catalog_.Type(def) == kVector && catalog_.Slot(def) == slot;
    }

    int Negated(int condition) {
        static constexpr std::uint32_t kNotByType[] = {44, 46, 44, 45, 47, 44, 48, 44};
        constexpr std::uint32_t kNotEqualFloat = 15;
        // fteqcc compiles `if (!f)` as a jump when `f != 0`.
        const Expr& e = exprs()[condition];
        if (e.kind == Expr::Kind::kBinary && e.op == kNotEqualFloat && IsZero(exprs()[e.right]))
            condition = e.left;
        const std::uint32_t type = exprs()[condition].type;
        const std::uint32_t op = catalog_.dialect() == Dialect::kHexenC ? kJumpNot : kNotByType[type < 8 ? type : 0];
        return Add(Combined(Expr::Kind::kNot, op, condition, -1, kFloat));
    }

    // fteqcc drops `* 1`, `/ 1`, `+ 0`, `- 0` and `| 0` by a constant: where an image (by an
    // older fteqcc) kept one, the operand alone is what its rebuild says. Its slot, or kNoIndex.
    std::uint32_t OperandKeptByFteqcc(const program::Instruction& s) const {
        if (!catalog_.AtFteqccDefaults() && !catalog_.RebuildFoldsConstants()) return kNoIndex;
        const auto is = [&](std::uint32_t slot, float value) {
            return std::bit_cast<float>(program_.Global(slot)) == value && IsConstantSlot(slot);
        };
        const bool unit = s.op == kMulFloat || s.op == kDivFloat;
        const bool zero = s.op == kAddFloat || s.op == kSubFloat || s.op == kBitOrFloat;
        if (!unit && !zero) return kNoIndex;
        const float identity = unit ? 1.0F : 0.0F;
        if (is(s.b, identity)) return s.a;
        const bool commutes = s.op != kDivFloat && s.op != kSubFloat;
        return commutes && is(s.a, identity) ? s.b : kNoIndex;
    }

    // Whether the written source names the slot by a constant: an immediate, or a named constant
    // of a global nothing writes. fteqcc lets named constants share an immediate's slot, so any
    // definition there may stand first.
    bool IsConstantSlot(std::uint32_t slot) const {
        const auto defs = catalog_.DefsAt(slot);
        const bool named = catalog_.BodyAt(slot) == kNoIndex && !catalog_.IsWritten(slot);
        return std::any_of(defs.begin(), defs.end(), [&](std::uint32_t def) {
            return catalog_.IsImmediate(def) || (named && catalog_.IsConstantType(def) && !catalog_.IsComponent(def) &&
                                                 !program::IsSaved(program_.globalDefs[def]));
        });
    }

    // An older fteqcc computed on constants at run time what Debian's computes itself: the value
    // alone is what its rebuild says. The operands are taken; nothing names them any more.
    std::optional<Expr> FoldedConstants(std::uint32_t op, int left, int right) {
        float a = 0;
        float b = 0;
        if (!catalog_.RebuildFoldsConstants() || !ConstantValue(exprs()[left], a) || !ConstantValue(exprs()[right], b))
            return std::nullopt;
        constexpr float kIntRange = 2147483648.0F;
        const bool integral = std::fabs(a) < kIntRange && std::fabs(b) < kIntRange;  // false for a NaN too
        float value = 0;
        switch (op) {
            case kMulFloat: value = a * b; break;
            case kDivFloat:
                if (b == 0) return std::nullopt;
                value = a / b;
                break;
            case kAddFloat: value = a + b; break;
            case kSubFloat: value = a - b; break;
            case kBitAndFloat:
            case kBitOrFloat: {
                if (!integral) return std::nullopt;
                const auto x = static_cast<std::int32_t>(a);
                const auto y = static_cast<std::int32_t>(b);
                value = static_cast<float>(op == kBitAndFloat ? x & y : x | y);
                break;
            }
            default: return std::nullopt;
        }
        if (!std::isfinite(value)) return std::nullopt;
        for (const int operand : {left, right}) exprs()[operand].def = kNoIndex;
        Expr e;
        e.kind = Expr::Kind::kFolded;
        e.slot = std::bit_cast<std::uint32_t>(value);
        e.type = kFloat;
        return e;
    }

    bool ConstantValue(const Expr& e, float& value) const {
        if (e.kind == Expr::Kind::kFolded) {
            value = std::bit_cast<float>(e.slot);
            return true;
        }
        const bool floatName = e.def == kNoIndex || catalog_.Type(e.def) == kFloat;  // not a vector's `_x`
        if (e.kind != Expr::Kind::kSlot || e.temporary != kNoIndex || e.type != kFloat || !floatName ||
            (e.slot != 0 && !IsConstantSlot(e.slot)))
            return false;
        value = std::bit_cast<float>(program_.Global(e.slot));
        return true;
    }

    // A jump back on a constant that is never 0 goes back always: fteqcc writes `do ... while (1)`
    // as `while (1)` does, whose code after the loop only a jump out reaches.
    bool HoldsTrue(std::uint32_t slot) const {
        const auto defs = catalog_.DefsAt(slot);
        return program_.Global(slot) != 0 && !catalog_.IsWritten(slot) && !defs.empty() && catalog_.IsImmediate(defs.front());
    }

    bool IsZero(const Expr& e) const {
        if (e.kind != Expr::Kind::kSlot || program_.Global(e.slot) != 0) return false;
        const auto defs = catalog_.DefsAt(e.slot);
        return std::any_of(defs.begin(), defs.end(), [&](std::uint32_t def) { return catalog_.IsImmediate(def); });
    }

    // Whether a jump to `target` is a break, a continue or a return.
    bool LeavesByName(std::uint32_t target) const {
        const auto kind = MeaningOfJump(program_, *flow_, target, Scope()).kind;
        return kind == JumpMeaning::Kind::kBreak || kind == JumpMeaning::Kind::kContinue || kind == JumpMeaning::Kind::kReturn;
    }

    // A jump that leaves the code it stands in, as the statements that say where to.
    void Exit(std::uint32_t i, std::uint32_t target, std::vector<Stmt>& out) {
        // The end of code placed out of line, going back to where the code around goes on.
        if (PastWrittenReturn(i + 1) == rangeEnd_ && join_ != rangeEnd_ && ReachesJoin(target)) return;
        JumpMeaning meaning = MeaningOfJump(program_, *flow_, target, Scope());
        if (meaning.kind == JumpMeaning::Kind::kTail && TailHasLabel(meaning)) meaning = {JumpMeaning::Kind::kGoto, target};
        switch (meaning.kind) {
            case JumpMeaning::Kind::kBreak: out.push_back(MakeStmt(Stmt::Kind::kBreak)); return;
            case JumpMeaning::Kind::kContinue: out.push_back(MakeStmt(Stmt::Kind::kContinue)); return;
            case JumpMeaning::Kind::kReturn: {
                // A return that only this test reaches, placed after other code: written here alone.
                if (meaning.statement == target && target != kNoStatement && target > i && ControlFlow::Conditional(At(i).op) &&
                    !outOfLine_.count(target) && DominatedEnd(target) != kNoStatement)
                    outOfLine_[target] = target + 1;
                Stmt r = Return(i, meaning.statement);
                if (plain_) DeclareTemporaries(out);
                out.push_back(std::move(r));
                return;
            }
            case JumpMeaning::Kind::kTail: ConvertRange(meaning.statement, meaning.tailEnd, out); return;
            case JumpMeaning::Kind::kGoto:
                // Threaded past the ends of the statements around it to where they go on anyway.
                if (NextWritten(i + 1) == rangeEnd_ && GoesOnAsTheCodeAround(target)) return;
                break;
        }
        // The next run writes this jump as a continue, and a while loop as a for.
        // The plain form's step is a for's only where it is one instruction.
        if (!scopes_.empty() && IsStep(scopes_.back(), meaning.statement) &&
            (!plain_ || scopes_.back().latch - meaning.statement == 1))
            missing_.steps[scopes_.back().latch] = meaning.statement;
        else if (!plan_.labels.count(meaning.statement))
            missing_.labels.insert(meaning.statement);
        ++tree_.gotos;
        Stmt jump = MakeStmt(Stmt::Kind::kGoto);
        jump.label = meaning.statement;
        out.push_back(std::move(jump));
    }

    // A label stands once: a tail holding one is jumped to, not repeated.
    bool TailHasLabel(const JumpMeaning& tail) const {
        const auto label = plan_.labels.lower_bound(tail.statement);
        return label != plan_.labels.end() && *label < tail.tailEnd;
    }

    // fteqcc's switch without switch opcodes: a jump over the cases to tests of the value, each
    // `value == case` jumping to its case, then a jump to the default (or none), then the code
    // after the switch. A float case 0 is `value != 0` jumping when it fails, or in some versions
    // a jump when the value itself fails.
    struct Switch {
        std::uint32_t dispatch = kNoStatement;
        std::uint32_t end = kNoStatement;  // after the tests: where break goes
        std::uint32_t value = kNoSlot;     // the slot tested
    };

    // The test of a switch's value at k: how many statements it takes, 0 where none begins there.
    std::uint32_t CaseTestLength(std::uint32_t k, std::uint32_t end, std::uint32_t& value, bool& floatCases) const {
        constexpr std::uint32_t kEqualFloat = 10, kEqualLast = 14, kNotEqualFloat = 15, kNotEqualLast = 19;
        constexpr std::uint32_t kIfNot = 50, kIfNotFloat = 218;  // the jumps a float's case 0 may be
        const auto tests = [&](std::uint32_t slot) { return value == kNoSlot || slot == value; };
        if ((At(k).op == kIfNot || At(k).op == kIfNotFloat) && tests(At(k).a)) {
            value = At(k).a;
            return 1;
        }
        if (k + 1 >= end) return 0;
        const auto& compare = At(k);
        const auto& jump = At(k + 1);
        const bool equal = compare.op >= kEqualFloat && compare.op <= kEqualLast && FormOf(jump.op) == Form::kIf;
        const bool notEqual = compare.op >= kNotEqualFloat && compare.op <= kNotEqualLast && FormOf(jump.op) == Form::kIfNot;
        if ((!equal && !notEqual) || jump.a != compare.c || !tests(compare.a)) return 0;
        value = compare.a;
        floatCases = floatCases && (compare.op == kEqualFloat || compare.op == kNotEqualFloat);
        return 2;
    }

    Switch FindSwitch(std::uint32_t i, std::uint32_t end) const {
        Switch found;
        const std::uint32_t dispatch = flow_->Target(i);
        if (dispatch == kNoStatement || dispatch <= i + 1 || dispatch >= end) return found;
        const auto inCases = [&](std::uint32_t to) { return to != kNoStatement && to > i && to < dispatch; };
        std::uint32_t k = dispatch;
        std::uint32_t tests = 0;
        bool floatCases = true;
        bool zeroTested = false;
        for (std::uint32_t length; (length = CaseTestLength(k, end, found.value, floatCases)) != 0; k += length, ++tests) {
            if (!inCases(flow_->Target(k + length - 1))) break;
            zeroTested = zeroTested || length == 1;
        }
        if (tests == 0 || (zeroTested && !floatCases)) return {};
        if (k < end && FormOf(At(k).op) == Form::kGoto && inCases(flow_->Target(k))) ++k;
        if (k > end) return {};
        found.dispatch = dispatch;
        found.end = k;
        return found;
    }

    std::uint32_t ConvertSwitch(std::uint32_t i, const Switch& found, std::vector<Stmt>& out) {
        Stmt choice = MakeStmt(Stmt::Kind::kSwitch);
        choice.expr = SlotExpr(found.value, kVoid, found.dispatch);
        if (plain_) DeclareTemporaries(out);
        std::size_t cases = 0;
        for (std::uint32_t k = found.dispatch; k < found.end; ++k) {
            const Form form = FormOf(At(k).op);
            if (form == Form::kIf || form == Form::kIfNot) {
                const bool compared = k > found.dispatch && At(k - 1).c == At(k).a && At(k).a != found.value;
                caseAt_[flow_->Target(k)].push_back({compared ? SlotExpr(At(k - 1).b, exprs()[choice.expr].type, k - 1)
                                                              : Zero()});
                ++cases;
            } else if (form == Form::kGoto) {
                caseAt_[flow_->Target(k)].push_back({});
                ++cases;
            }
        }
        return ConvertSwitchBody(i, std::move(choice), found.dispatch, found.end, cases, out);
    }

    // A float 0 where no slot names one: the null slot, which reads 0 in every image.
    int Zero() {
        Expr zero;
        zero.type = kFloat;
        return Add(std::move(zero));
    }

    // hcc's switch: SWITCH jumps past the cases' code to its list of CASE and CASERANGE jumps,
    // then a jump to the default, if any; break goes past them all.
    std::uint32_t ConvertCaseList(std::uint32_t i, std::uint32_t end, std::vector<Stmt>& out) {
        const std::uint32_t list = flow_->Target(i);
        if (list == kNoStatement || list <= i || list >= end) Fail("switches to cases outside its code", i);
        Stmt choice = MakeStmt(Stmt::Kind::kSwitch);
        choice.expr = Condition(i, out);
        const std::uint32_t type = OperandBase(At(i).op, 0);
        const auto inCases = [&](std::uint32_t to) { return to != kNoStatement && to > i && to <= list; };
        std::uint32_t k = list;
        for (; k < end && FormOf(At(k).op) == Form::kCase; ++k) {
            if (!inCases(flow_->Target(k))) Fail("jumps from a switch's case outside its code", k);
            const bool range = At(k).op == kCaseRange;
            caseAt_[flow_->Target(k)].push_back({SlotExpr(At(k).a, type, k), range ? SlotExpr(At(k).b, type, k) : -1});
        }
        std::size_t cases = k - list;
        if (k < end && FormOf(At(k).op) == Form::kGoto && inCases(flow_->Target(k))) {
            caseAt_[flow_->Target(k)].push_back({});
            ++cases;
            ++k;
        }
        return ConvertSwitchBody(i, std::move(choice), list, k, cases, out);
    }

    // The cases' code [i + 1, bodyEnd), each case's label before the statement it goes to; a
    // break goes to `end`. Returns `end`.
    std::uint32_t ConvertSwitchBody(std::uint32_t i, Stmt choice, std::uint32_t bodyEnd, std::uint32_t end,
                                    std::size_t cases, std::vector<Stmt>& out) {
        JumpScope scope = Scope();
        scope.breakTo = end;
        scopes_.push_back({scope});
        ConvertRange(i + 1, bodyEnd, choice.body);
        PlaceCases(bodyEnd, choice.body);  // cases with no code after them
        scopes_.pop_back();
        const std::size_t placed = static_cast<std::size_t>(std::count_if(
            choice.body.begin(), choice.body.end(), [](const Stmt& s) { return s.kind == Stmt::Kind::kCase; }));
        if (placed != cases) Fail("jumps into a switch's case from inside its code", i);
        out.push_back(std::move(choice));
        return end;
    }

    // The labels of the cases that go to statement i.
    void PlaceCases(std::uint32_t i, std::vector<Stmt>& out) {
        const auto cases = caseAt_.find(i);
        if (cases == caseAt_.end()) return;
        Settle(out, i);
        for (const CaseLabel& c : cases->second) {
            Stmt label = MakeStmt(Stmt::Kind::kCase);
            label.expr = c.value;
            label.last = c.last;
            out.push_back(std::move(label));
        }
        caseAt_.erase(cases);
    }

    // A second jump back to the head of the while loop around is that loop's continue, not a
    // loop of its own: always where it is a plain jump, and where a test, when the code it
    // closes jumps to where the loop around ends, which no break from inside it reaches. Quake's
    // compilers end no do-while in an IFNOT: one is an if's, which -O3 threaded to the head.
    bool ContinuesAround(const Loop& loop) const {
        const JumpScope around = Scope();
        if (around.continueTo != loop.head) return false;
        const Form latchForm = FormOf(At(loop.latch).op);
        if (latchForm == Form::kGoto || (latchForm == Form::kIfNot && catalog_.dialect() != Dialect::kHexenC)) return true;
        if (JumpBackAfterReturn(loop.latch + 1, loop.head) != kNoStatement) return true;
        if (around.breakTo == kNoStatement) return false;
        for (std::uint32_t k = loop.head; k < loop.latch; ++k)
            if (ControlFlow::Jumps(At(k).op) && FinalTarget(flow_->Target(k)) == around.breakTo) return true;
        return false;
    }

    // Where straight code from `from` runs to a return that a jump back to `head` follows: that
    // jump's place, or kNoStatement. -O3 threads the jump of the if around such a return past
    // the jump back, to the head.
    std::uint32_t JumpBackAfterReturn(std::uint32_t from, std::uint32_t head) const {
        std::uint32_t k = from;
        while (k < body_.endStatement && !EndsStraightCode(k) && !ControlFlow::Jumps(At(k).op) && !flow_->IsTarget(k)) ++k;
        if (k + 1 >= body_.endStatement || flow_->IsTarget(k) || FormOf(At(k).op) == Form::kGoto) return kNoStatement;
        return FormOf(At(k + 1).op) == Form::kGoto && flow_->Target(k + 1) == head ? k + 1 : kNoStatement;
    }

    JumpScope Scope() const { return scopes_.empty() ? JumpScope{} : scopes_.back().jumps; }

    // Whether `to` begins straight code that ends the loop's body: a do-while's test, or a while
    // loop's step, were it a for.
    bool IsStep(const LoopScope& loop, std::uint32_t to) const {
        if (loop.test == kNoStatement || to <= loop.test || to >= loop.latch) return false;
        for (std::uint32_t k = to; k < loop.latch; ++k)
            if (ControlFlow::Jumps(At(k).op) || (k > to && flow_->IsTarget(k))) return false;
        return true;
    }

    // The return that a jump to the DONE or RETURN at `end` means.
    Stmt Return(std::uint32_t i, std::uint32_t end) {
        Stmt r = MakeStmt(Stmt::Kind::kReturn);
        if (end == kNoStatement || FormOf(At(end).op) == Form::kDone) return r;
        const std::uint32_t value = At(end).a;
        if (value == 0) return r;
        if (IsPendingSlot(value)) Fail("returns a value computed on another path", i);
        r.expr = SlotExpr(value, kVoid, end);
        return r;
    }

    // A while loop whose body ends in a step that a jump inside goes to, as a for with that step.
    void ConvertFor(std::uint32_t step, std::uint32_t test, std::uint32_t latch, Stmt& loop, std::vector<Stmt>& out) {
        loop.kind = Stmt::Kind::kFor;
        scopes_.back().jumps.continueTo = step;
        ConvertRange(test + 1, step, loop.body);
        std::vector<Stmt> stepCode;
        ConvertRange(step, latch, stepCode);
        for (Stmt& s : stepCode) {
            if (s.kind == Stmt::Kind::kLocal)
                out.push_back(std::move(s));
            else if (s.kind == Stmt::Kind::kExpression && loop.orElse.empty())
                loop.orElse.push_back(std::move(s));
            else
                Fail("steps a for loop by more than one expression", step);
        }
    }

    // A loop closed by the jump at its latch; returns where the code after it begins.
    std::uint32_t ConvertLoop(const Loop& loop, std::vector<Stmt>& out) {
        // A local its first statement declares allocates alike before the loop, where the
        // plain form's declarations on top come back.
        if (pending_.empty()) {
            DeclareLocalsAt(loop.head, out);
            DeclareLocalsNamedAt(loop.head, out);
        }
        const std::uint32_t exit = loop.latch + 1;
        const Form latchForm = FormOf(At(loop.latch).op);
        if ((latchForm == Form::kIf && !HoldsTrue(At(loop.latch).a)) || latchForm == Form::kIfNot) {
            Stmt repeat = MakeStmt(Stmt::Kind::kDoWhile);
            // Where its test begins, for a `continue` goes there: known once a jump needs it.
            const auto planned = plan_.steps.find(loop.latch);
            const std::uint32_t test = planned == plan_.steps.end() ? kNoStatement : planned->second;
            scopes_.push_back({{exit, test}, loop.head, loop.head, loop.latch});
            if (test != kNoStatement) ConvertRange(loop.head, test, repeat.body);
            ConvertRange(test == kNoStatement ? loop.head : test, loop.latch, repeat.body, true);
            PlaceLatchLabel(loop, repeat.body);
            repeat.expr = Condition(loop.latch, repeat.body);
            if (latchForm == Form::kIfNot) repeat.expr = Negated(repeat.expr);
            scopes_.pop_back();
            out.push_back(std::move(repeat));
            return exit;
        }
        Stmt repeat = MakeStmt(Stmt::Kind::kWhile);
        // The test is the straight code from the head to a conditional jump out of the loop.
        std::uint32_t test = loop.head;
        while (test < loop.latch && !ControlFlow::Jumps(At(test).op) && !flow_->IsTarget(test + 1)) ++test;
        const Form testForm = FormOf(At(test).op);
        const bool tests = test < loop.latch && (testForm == Form::kIfNot || testForm == Form::kIf);
        const std::uint32_t end = tests ? WhileEnd(loop, test) : exit;
        scopes_.push_back({{end, loop.head}});
        if (tests && (flow_->Target(test) == end || (end == rangeEnd_ && ThreadedPastEnd(flow_->Target(test), end)))) {
            std::vector<Stmt> before;
            ConvertRange(loop.head, test, before, true);
            const bool onlyTest = std::all_of(before.begin(), before.end(), [](const Stmt& s) { return s.kind == Stmt::Kind::kLocal; });
            if (onlyTest) {
                out.insert(out.end(), before.begin(), before.end());
                repeat.expr = Condition(test, out);
                if (testForm == Form::kIf) repeat.expr = Negated(repeat.expr);
                if (const auto step = plan_.steps.find(loop.latch); step != plan_.steps.end()) {
                    ConvertFor(step->second, test, loop.latch, repeat, out);
                } else if (end < exit) {
                    ConvertRotatedBody(test + 1, end, repeat.body);
                } else {
                    scopes_.back().head = loop.head;
                    scopes_.back().test = test;
                    scopes_.back().latch = loop.latch;
                    ConvertRange(test + 1, loop.latch, repeat.body);
                }
            } else {
                repeat.body = std::move(before);
                if (end < exit)
                    ConvertRotatedBody(test, end, repeat.body);
                else
                    ConvertRange(test, loop.latch, repeat.body);
            }
        } else {
            ConvertRange(loop.head, loop.latch, repeat.body);
        }
        PlaceLatchLabel(loop, repeat.body);
        scopes_.pop_back();
        out.push_back(std::move(repeat));
        // Its code out of the loop's place went nowhere inside: the next run ends the loop after its jump back.
        if (end > exit) {
            const auto placed = outOfLine_.find(exit);
            if (placed == outOfLine_.end() || placed->second != end) missing_.keptExits.insert(loop.latch);
        } else if (end < exit && !PlacedUpTo(end, exit)) {
            missing_.keptExits.insert(loop.latch);
        }
        return std::min(end, exit);
    }

    // Where a while loop whose test is at `test` ends: past code after its jump back that only
    // a jump from inside reaches, as a branch placed out of line; at the test's target inside
    // its text, where code after the loop comes before the rest of its body; else right after
    // its jump back.
    std::uint32_t WhileEnd(const Loop& loop, std::uint32_t test) {
        const std::uint32_t after = loop.latch + 1;
        const std::uint32_t target = flow_->Target(test);
        if (target == kNoStatement || plan_.keptExits.count(loop.latch)) return after;
        if (target > test + 1 && target <= loop.latch) return LeavesInsideItsText(loop, target) ? target : after;
        if (target <= after || DominatedEnd(after) != target) return after;
        return EndsStraightCode(target - 1) ? target : after;
    }

    // Whether the code from `target` to the last return or jump before the latch is code after
    // the loop, which nothing from there jumps back into, and the rest to the latch is body that
    // only a jump from inside reaches.
    bool LeavesInsideItsText(const Loop& loop, std::uint32_t target) {
        std::uint32_t rest = loop.latch;
        while (rest > target && !EndsStraightCode(rest - 1)) --rest;
        if (rest <= target || DominatedEnd(rest) != loop.latch + 1) return false;
        for (std::uint32_t k = target; k < rest; ++k) {
            const std::uint32_t to = ControlFlow::Jumps(At(k).op) ? flow_->Target(k) : kNoStatement;
            if (to != kNoStatement && to >= loop.head && to <= loop.latch && (to < target || to >= rest)) return false;
        }
        return true;
    }

    // The body of a while loop from `begin` to where its test leaves it, at `end`, inside its
    // text: the code after the loop follows, so a body that runs on to there breaks.
    void ConvertRotatedBody(std::uint32_t begin, std::uint32_t end, std::vector<Stmt>& body) {
        ConvertRange(begin, end, body);
        const auto leaves = [](Stmt::Kind k) {
            return k == Stmt::Kind::kBreak || k == Stmt::Kind::kContinue || k == Stmt::Kind::kReturn || k == Stmt::Kind::kGoto;
        };
        if (body.empty() || !leaves(body.back().kind)) body.push_back(MakeStmt(Stmt::Kind::kBreak));
    }

    // Whether code placed out of line ends at `end`, having begun after `from`.
    bool PlacedUpTo(std::uint32_t from, std::uint32_t end) const {
        return std::any_of(outOfLine_.begin(), outOfLine_.end(),
                           [&](const auto& placed) { return placed.first > from && placed.second == end; });
    }

    // A jump to the latch from code placed after the loop goes where the body's end goes.
    void PlaceLatchLabel(const Loop& loop, std::vector<Stmt>& body) {
        if (!plan_.labels.count(loop.latch) || placedLabels_.count(loop.latch)) return;
        placedLabels_.insert(loop.latch);
        Stmt label = MakeStmt(Stmt::Kind::kLabel);
        label.label = loop.latch;
        body.push_back(std::move(label));
    }

    // An if whose then runs [thenBegin, thenEnd) and whose else the compiler placed out of line
    // at [elseBegin, elseEnd), going on at `join`; returns where the code after the then begins.
    std::uint32_t WithOutOfLineElse(Stmt& branch, int condition, std::uint32_t thenBegin, std::uint32_t thenEnd,
                                    std::uint32_t elseBegin, std::uint32_t elseEnd, std::uint32_t join,
                                    std::vector<Stmt>& out) {
        branch.expr = condition;
        ConvertRange(thenBegin, thenEnd, branch.body);
        ConvertRange(elseBegin, elseEnd, branch.orElse, false, join);
        outOfLine_[elseBegin] = elseEnd;
        out.push_back(std::move(branch));
        return thenEnd;
    }

    // An IF or IFNOT opens an if with or without an else, or leaves the code around; returns
    // where the code after it begins.
    std::uint32_t ConvertBranch(std::uint32_t i, std::uint32_t end, std::vector<Stmt>& out) {
        std::uint32_t target = flow_->Target(i);
        bool whenTrue = FormOf(At(i).op) == Form::kIf;
        int condition = Condition(i, out);
        ChainConditions(i, end, condition, target, whenTrue, out);
        if (ThreadedPastEnd(target, end)) target = end;
        // -O3 threads a test's jump over a then to the jump after the then on to where that one
        // goes: a jump that only the then runs into.
        if (target != kNoStatement && (target > end || target <= i) && i + 1 < end) {
            const std::uint32_t last = LastOfCodeOnlyFrom(i + 1, end);
            if (last != kNoStatement && last > i + 1 && FormOf(At(last).op) == Form::kGoto &&
                FinalTarget(flow_->Target(last)) == FinalTarget(target))
                target = last;
        }
        Stmt branch = MakeStmt(Stmt::Kind::kIf);
        // A then placed out of line, jumping back to the code after the test.
        if (target != kNoStatement && target > i + 1 && !LeavesByName(target)) {
            const std::uint32_t regionEnd = OutOfLineEnd(target, i + 1);
            if (regionEnd != kNoStatement && regionEnd - 1 > target && FormOf(At(regionEnd - 1).op) == Form::kGoto &&
                Reaches(flow_->Target(regionEnd - 1), i + 1)) {
                branch.expr = whenTrue ? condition : Negated(condition);
                ConvertRange(target, regionEnd, branch.body, false, i + 1);
                outOfLine_[target] = regionEnd;
                out.push_back(std::move(branch));
                return i + 1;
            }
        }
        if (target != kNoStatement && target > i + 1 && !LeavesByName(target)) {
            if (target > end)
                if (const std::uint32_t regionEnd = OutOfLineEnd(target, join_); regionEnd != kNoStatement)
                    return WithOutOfLineElse(branch, whenTrue ? Negated(condition) : condition, i + 1, end, target,
                                             regionEnd, join_, out);
            // An else placed out of line that jumps back into the code the then runs on to: after
            // the code around, or after the then's own end in a return or jump.
            const std::uint32_t regionEnd = DominatedEnd(target);
            if (regionEnd != kNoStatement && (target > end || regionEnd <= end)) {
                const std::uint32_t rejoin = Rejoin(target, regionEnd);
                if (rejoin != kNoStatement && rejoin > i + 1 && rejoin < std::min(end, target))
                    return WithOutOfLineElse(branch, whenTrue ? Negated(condition) : condition, i + 1, rejoin, target,
                                             regionEnd, rejoin, out);
            }
        }
        // A jump past the end of the code around to where that code goes on: the then runs to that end.
        if (target != kNoStatement && target > end && !LeavesByName(target) && GoesOnAsTheCodeAround(target)) {
            branch.expr = whenTrue ? Negated(condition) : condition;
            ConvertRange(i + 1, end, branch.body);
            out.push_back(std::move(branch));
            return end;
        }
        // -O3 threads the jump over a then that ends the loop's body on to the loop's head.
        if (target != kNoStatement && target <= i && target == Scope().continueTo &&
            (JumpBackAfterReturn(i + 1, target) == end || GoesOnAsTheCodeAround(target))) {
            branch.expr = whenTrue ? Negated(condition) : condition;
            ConvertRange(i + 1, end, branch.body);
            out.push_back(std::move(branch));
            return end;
        }
        if (target == kNoStatement || target <= i || target > end) {
            branch.expr = whenTrue ? condition : Negated(condition);
            Exit(i, target, branch.body);
            out.push_back(std::move(branch));
            return i + 1;
        }
        branch.expr = whenTrue ? Negated(condition) : condition;
        const std::uint32_t last = target - 1;
        // `return c ? a : b`, where -O3 put a copy of the return in place of the then's jump to it.
        if (last > i && FormOf(At(last).op) == Form::kReturn && At(last).a == ChosenSlot(last - 1)) {
            const std::uint32_t to = ReturnEndingStraightCode(target, end);
            if (to != kNoStatement && At(to).a == At(last).a && ChoosesAValue(i, last, target, to)) {
                ConvertChoice(branch.expr, i, last, target, to);
                return to;
            }
        }
        // -O3 puts a copy of a return in place of a jump to it, but jumps threaded through that
        // jump still go to the return: the then ended in a jump past an else to there.
        if (last > i && ControlFlow::Ends(At(last).op)) {
            if (const std::uint32_t join = ReturnThreadedThrough(i + 1, last, end); join != kNoStatement) {
                const std::uint32_t outerCopyJoin = returnCopyJoin_;
                returnCopyJoin_ = join;
                ConvertRange(i + 1, last, branch.body, false, join);
                returnCopyJoin_ = outerCopyJoin;
                ConvertRange(target, join, branch.orElse);
                out.push_back(std::move(branch));
                return join;
            }
        }
        if (last > i && FormOf(At(last).op) == Form::kGoto) {
            const std::uint32_t to = flow_->Target(last);
            if (to != kNoStatement && to > target && to <= end && ChoosesAValue(i, last, target, to)) {
                ConvertChoice(branch.expr, i, last, target, to);
                return to;
            }
            // A continue to a loop's head that is a jump to where the code around ends, a switch's,
            // or threaded on to there, ends no then.
            const std::uint32_t head = Scope().continueTo;
            const bool continues =
                head != kNoStatement && ((to == head && to != join_) || (to != head && to == FinalTarget(head)));
            // A jump that nothing reaches, after a then that ends in a jump or return, ends no
            // else of its own: the code after it is the else, to the end of the code around. One
            // back into the then is the jump back of a loop there.
            const bool inRange = to != kNoStatement && to >= target && to <= end && !continues;
            const bool toEnd = (to != kNoStatement && !continues &&
                                (ReachesJoin(to) || (!LeavesByName(to) && GoesOnAsTheCodeAround(to)))) ||
                               (!flow_->Reachable(flow_->BlockOf(last)) && (to == kNoStatement || to > last));
            if (inRange || toEnd) {
                const std::uint32_t elseEnd = inRange ? to : end;
                ConvertRange(i + 1, last, branch.body, false, kNoStatement, elseEnd == end ? follow_ : elseEnd);
                ConvertRange(target, elseEnd, branch.orElse);
                out.push_back(std::move(branch));
                return elseEnd;
            }
        }
        ConvertRange(i + 1, target, branch.body);
        out.push_back(std::move(branch));
        return target;
    }

    // `a || b` compiled as jumps: the first test enters the body where it holds, the second
    // leaves it where it fails. (Tests that all leave it are nested ifs, which every compiler
    // builds back the same, where `a && b` is one opcode in some.) Moves `i` to the last test.
    void ChainConditions(std::uint32_t& i, std::uint32_t end, int& condition, std::uint32_t& target, bool& whenTrue,
                         std::vector<Stmt>& out) {
        constexpr std::uint32_t kOr = 63;
        // The plain form computes each test's values as statements, which must not run unless tested.
        if (plain_) return;
        while (whenTrue && target != kNoStatement && target > i) {
            const std::uint32_t next = NextTest(i, end);
            if (next == kNoStatement) return;
            const bool more = FormOf(At(next).op) == Form::kIf && flow_->Target(next) == target;  // a || b || ...
            const bool last = FormOf(At(next).op) == Form::kIfNot && target == next + 1;
            if (!more && !last) return;
            for (std::uint32_t k = i + 1; k < next; ++k) ConvertSimple(k, out);
            condition = Add(Combined(Expr::Kind::kBinary, kOr, condition, Condition(next, out), kFloat));
            if (last) {
                target = flow_->Target(next);
                whenTrue = false;
            }
            i = next;
        }
    }

    // The next IF or IFNOT after `i` when only the values a test reads come between.
    std::uint32_t NextTest(std::uint32_t i, std::uint32_t end) const {
        for (std::uint32_t k = i + 1; k < end; ++k) {
            if (flow_->IsTarget(k)) return kNoStatement;
            const Form form = FormOf(At(k).op);
            if (form == Form::kIf || form == Form::kIfNot) return k;
            const bool value = form == Form::kBinary || form == Form::kLoad || form == Form::kNot || form == Form::kIndex ||
                               form == Form::kConvert;
            if (!value || !resultRead_[k - body_.firstStatement]) return kNoStatement;
        }
        return kNoStatement;
    }

    // The last statement before `end` of the code from `start` on that only the way through
    // `start` reaches; kNoStatement where that code runs on past `end` inside a block.
    std::uint32_t LastOfCodeOnlyFrom(std::uint32_t start, std::uint32_t end) {
        const auto& blocks = flow_->blocks();
        const std::uint32_t runEnd = DominatedRunEnd(flow_->BlockOf(start));
        const std::uint32_t after = runEnd < blocks.size() ? blocks[runEnd].begin : flow_->end();
        if (after <= end) return after - 1;
        return end < flow_->end() && blocks[flow_->BlockOf(end)].begin == end ? end - 1 : kNoStatement;
    }

    // One past the last block of the unbroken run after `head` that it dominates. A block that
    // `head` dominates brings its own run along, so each is found once a function.
    std::uint32_t DominatedRunEnd(std::uint32_t head) {
        const auto& blocks = flow_->blocks();
        if (dominatedRuns_.empty()) {
            dominatedRuns_.resize(blocks.size());
            for (std::uint32_t b = static_cast<std::uint32_t>(blocks.size()); b-- > 0;) {
                std::uint32_t next = b + 1;
                while (next < blocks.size() && flow_->Dominates(b, next)) next = dominatedRuns_[next];
                dominatedRuns_[b] = next;
            }
        }
        return dominatedRuns_[head];
    }

    // fteqcc -O3 threads a jump to where the range goes on past the jump it ends in; one that
    // says break, continue or return keeps saying it, unless that jump was one to the return.
    bool ThreadedPastEnd(std::uint32_t target, std::uint32_t end) const {
        return target != kNoStatement && target > end && Reaches(join_, target) &&
               (!LeavesByName(target) || join_ == returnCopyJoin_);
    }

    // A return past the code after `last`, up to `end`, the same as the one at `last`, that a
    // jump in [begin, last) goes to; kNoStatement where none does.
    std::uint32_t ReturnThreadedThrough(std::uint32_t begin, std::uint32_t last, std::uint32_t end) const {
        for (std::uint32_t k = begin; k < last; ++k) {
            const std::uint32_t to = ControlFlow::Jumps(At(k).op) ? flow_->Target(k) : kNoStatement;
            if (to != kNoStatement && to > last + 1 && to <= end && At(to).op == At(last).op && At(to).a == At(last).a)
                return to;
        }
        return kNoStatement;
    }

    // The RETURN that ends the straight code from `start` before `end`, or kNoStatement.
    std::uint32_t ReturnEndingStraightCode(std::uint32_t start, std::uint32_t end) const {
        for (std::uint32_t k = start; k < end; ++k) {
            if (FormOf(At(k).op) == Form::kReturn) return k;
            if (ControlFlow::Jumps(At(k).op) || EndsStraightCode(k) || (k > start && flow_->IsTarget(k))) break;
        }
        return kNoStatement;
    }

    // The slot a branch of `c ? a : b` leaves its value in: a store's, or where Debian's fteqcc
    // computes a value other than a constant, an operation's result.
    std::uint32_t ChosenSlot(std::uint32_t k) const {
        const auto& s = At(k);
        const Form form = FormOf(s.op);
        if (form == Form::kStore) return s.b;
        return form == Form::kCall || form == Form::kRandom ? kNoIndex : ResultSlot(s);
    }

    // `c ? a : b`: both branches end by leaving their value in the same temporary.
    bool ChoosesAValue(std::uint32_t i, std::uint32_t last, std::uint32_t target, std::uint32_t to) const {
        const std::uint32_t slot = ChosenSlot(last - 1);
        return !plain_ && last - 1 > i && to - 1 >= target && slot != kNoIndex && slot == ChosenSlot(to - 1) &&
               catalog_.IsTemporary(slot);
    }

    void ConvertChoice(int condition, std::uint32_t i, std::uint32_t last, std::uint32_t target, std::uint32_t to) {
        Expr choice;
        choice.kind = Expr::Kind::kConditional;
        NewArguments(choice, 1)[0] = condition;
        choice.left = ChosenValue(i + 1, last - 1);
        choice.right = ChosenValue(target, to - 1);
        choice.type = exprs()[choice.left].type;
        pending_.push_back({Pending::Kind::kTemporary, ChosenSlot(last - 1), Add(std::move(choice))});
        choiceJoin_ = to;
    }

    // The value the code [begin, at] computes, which the store or operation at `at` leaves.
    int ChosenValue(std::uint32_t begin, std::uint32_t at) {
        const bool stores = FormOf(At(at).op) == Form::kStore;
        std::vector<Stmt> code;
        ConvertRange(begin, stores ? at : at + 1, code, true);
        if (!code.empty()) Fail("computes a choice of values with statements on the way", begin);
        int value;
        const std::uint32_t slot = stores ? At(at).a : ChosenSlot(at);
        TakeOperands(at, &slot, nullptr, 1, &value);
        return value;
    }

    // The lowest slot each statement allocates (its result, or an immediate it is the first to
    // use), and the lowest any statement from it on allocates.
    void FindAllocations() {
        const std::uint32_t first = body_.firstStatement;
        std::vector<bool> seen(body_.endSlot - body_.firstSlot, false);
        firstAllocation_.assign(body_.endStatement - first + 1, kNoSlot);
        // hcc met a case's values at its label, before the statement the case goes to.
        std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> casesTo;
        for (std::uint32_t i = first; i < body_.endStatement; ++i)
            if (FormOf(At(i).op) == Form::kCase && flow_->Target(i) != kNoStatement) casesTo[flow_->Target(i)].push_back(i);
        const auto firstReads = [&](std::uint32_t i, std::uint32_t& lowest) {
            std::uint32_t reads[3];
            const int n = ReadSlots(At(i), reads);
            for (int k = 0; k < n; ++k) {
                if (!InBody(reads[k]) || seen[reads[k] - body_.firstSlot]) continue;
                seen[reads[k] - body_.firstSlot] = true;
                const auto defs = catalog_.DefsAt(reads[k]);
                const bool frameFunction = FormOf(At(i).op) == Form::kState && k == 1;
                if (!defs.empty() && (catalog_.IsImmediate(defs.front()) || frameFunction))
                    lowest = std::min(lowest, reads[k]);
            }
        };
        const std::vector<std::uint32_t> allocatingWrites = catalog_.ByFteqcc() ? AllocatingWrites() : std::vector<std::uint32_t>{};
        for (std::uint32_t i = first; i < body_.endStatement; ++i) {
            std::uint32_t& lowest = firstAllocation_[i - first];
            const std::uint32_t result = ResultSlot(At(i));
            // A result fteqcc writes straight into a local allocates nothing.
            if (result != kNoIndex && InBody(result) && catalog_.IsTemporary(result) &&
                (allocatingWrites.empty() || allocatingWrites[result - body_.firstSlot] == i))
                lowest = result;
            if (const auto cases = casesTo.find(i); cases != casesTo.end())
                for (const std::uint32_t c : cases->second) firstReads(c, lowest);
            if (FormOf(At(i).op) != Form::kCase) firstReads(i, lowest);
        }
        nextAllocation_ = firstAllocation_;
        for (std::uint32_t k = body_.endStatement - first; k-- > 0;)
            nextAllocation_[k] = std::min(nextAllocation_[k], nextAllocation_[k + 1]);
    }

    // By slot of the body, the statement whose write allocated that temporary, kNoStatement for
    // none. fteqcc allocates one where first written and reuses it after, but moves one it keeps
    // across a call to a slot allocated once the function is compiled, above everything else.
    std::vector<std::uint32_t> AllocatingWrites() const {
        std::vector<std::uint32_t> writes(body_.endSlot - body_.firstSlot, kNoStatement);
        std::vector<std::uint32_t> callsAtWrite(writes.size(), 0);
        std::vector<bool> settled(writes.size(), false);  // written again, or kept across a call
        std::uint32_t calls = 0;
        for (std::uint32_t i = body_.firstStatement; i < body_.endStatement; ++i) {
            std::uint32_t reads[3];
            const int n = ReadSlots(At(i), reads);
            for (int k = 0; k < n; ++k) {
                const std::uint32_t slot = reads[k] - body_.firstSlot;
                if (!InBody(reads[k]) || settled[slot] || writes[slot] == kNoStatement || callsAtWrite[slot] == calls)
                    continue;
                writes[slot] = kNoStatement;
                settled[slot] = true;
            }
            const Form form = FormOf(At(i).op);
            if (form == Form::kCall || form == Form::kRandom) ++calls;
            const std::uint32_t result = ResultSlot(At(i));
            if (result == kNoIndex || !InBody(result) || !catalog_.IsTemporary(result)) continue;
            const std::uint32_t slot = result - body_.firstSlot;
            if (writes[slot] == kNoStatement && !settled[slot]) {
                writes[slot] = i;
                callsAtWrite[slot] = calls;
            } else {
                settled[slot] = true;
            }
        }
        return writes;
    }

    // Before statement i: every local below what the statements from i on allocate, as early as
    // the expressions around allow.
    void DeclareLocalsAt(std::uint32_t i, std::vector<Stmt>& out) {
        // The plain form's rebuilt image allocates nothing among its locals: they go where named.
        // Once every local is declared nothing is due (asked of every statement: 2.6% of a run on nodogs).
        if (plain_ || nextLocal_ == locals_.size()) return;
        const std::uint32_t k = i - body_.firstStatement;
        if (pending_.empty()) {
            DeclareLocalsBelow(std::max(nextAllocation_[k], NamedLocalsEnd(i)), out, i);
            return;
        }
        // No local is declared inside an expression: calls still pending before one that
        // statement i does not read were statements (`f(); local entity e; e = g();`). Asked
        // only where a local is due, since the calls pending may be many.
        const auto callsBefore = [&] { return OnlyCallResultsPending() && ReadsNoPendingValue(i); };
        const Form form = FormOf(At(i).op);
        const bool startsCall = form == Form::kCall || form == Form::kRandom;
        std::uint32_t below = firstAllocation_[k] == kNoSlot ? 0 : firstAllocation_[k];
        if (startsCall && LocalDueBelow(nextAllocation_[k]) && callsBefore()) below = nextAllocation_[k];
        // A local stands before the statement that names it first.
        if (LocalDueBelow(NamedLocalsEnd(i)) && callsBefore()) below = std::max(below, NamedLocalsEnd(i));
        if (LocalDueBelow(below) && callsBefore()) Settle(out, i);
        DeclareLocalsBelow(below, out, i);
    }

    // One past the highest slot of a local that statement i names; 0 for none.
    std::uint32_t NamedLocalsEnd(std::uint32_t i) const {
        std::uint32_t slots[4];
        int n = ReadSlots(At(i), slots);
        if (FormOf(At(i).op) == Form::kStore) slots[n++] = At(i).b;
        return NamedEnd(slots, n);
    }

    // One past the highest of `slots` that a local's definition names; 0 for none.
    std::uint32_t NamedEnd(const std::uint32_t* slots, int n) const {
        std::uint32_t end = 0;
        for (int k = 0; k < n; ++k)
            if (slots[k] != kNoIndex && slots[k] >= parametersEnd_ && InBody(slots[k]) && IsNamed(slots[k]))
                end = std::max(end, slots[k] + 1);
        return end;
    }

    bool OnlyCallResultsPending() const {
        return std::all_of(pending_.begin(), pending_.end(), [](const Pending& p) { return p.kind == Pending::Kind::kCallResult; });
    }

    bool ReadsNoPendingValue(std::uint32_t i) const {
        std::uint32_t reads[3];
        const int n = ReadSlots(At(i), reads);
        return std::none_of(reads, reads + n, [&](std::uint32_t slot) { return IsPendingSlot(slot); });
    }

    bool LocalDueBelow(std::uint32_t slot) const { return nextLocal_ < locals_.size() && locals_[nextLocal_].order < slot; }

    // fteqcc allocates no slot for `x = a + b` ahead of x's declaration, yet x is named there.
    void DeclareLocalsNamedAt(std::uint32_t i, std::vector<Stmt>& out) {
        if (nextLocal_ == locals_.size()) return;
        // Besides what it reads, what it writes: a compound store's place or a result.
        const Form form = FormOf(At(i).op);
        const std::uint32_t written = form == Form::kCompoundStore ? At(i).b : form == Form::kStore ? kNoIndex : ResultSlot(At(i));
        const std::uint32_t highest = std::max(NamedLocalsEnd(i), NamedEnd(&written, 1));
        // Declaring names no value, so it may go before an expression still being read.
        while (nextLocal_ < locals_.size() && locals_[nextLocal_].order < highest) DeclareNextLocal(out);
    }

    bool IsNamed(std::uint32_t slot) const {
        const auto defs = catalog_.DefsAt(slot);
        return !defs.empty() && !catalog_.IsImmediate(defs.front());
    }

    // Locals sit where the compiler met their declaration: before the first allocation above them.
    void DeclareLocalsBelow(std::uint32_t slot, std::vector<Stmt>& out, std::uint32_t i) {
        while (nextLocal_ < locals_.size() && locals_[nextLocal_].order < slot) {
            if (!pending_.empty() && !plain_) Fail("declares a local inside an expression", i);
            DeclareNextLocal(out);
        }
    }

    // fteqcc gives a vector field's global and its `_x` field's one slot: the value read or
    // stored tells which field it is.
    void FitField(int field, std::uint32_t valueType) {
        Expr& e = exprs()[field];
        if (e.kind != Expr::Kind::kSlot || e.def == kNoIndex) return;
        for (const std::uint32_t def : catalog_.DefsAt(e.slot)) {
            const std::uint32_t fd = catalog_.Type(def) == kField ? catalog_.FieldDefOf(def) : kNoIndex;
            if (fd != kNoIndex && program::TypeOf(program_.fieldDefs[fd]) == valueType) {
                e.def = def;
                return;
            }
        }
    }

    // Whether two operands the compiler usually computes in order were computed the other way
    // round, as newer fteqcc does for some: the one usually first is the latest pending value.
    bool ComputedInReverse(std::uint32_t usuallyFirst, std::uint32_t usuallySecond) const {
        return usuallyFirst != usuallySecond && IsPendingSlot(usuallyFirst) && IsPendingSlot(usuallySecond) &&
               !pending_.empty() && pending_.back().kind == Pending::Kind::kTemporary &&
               pending_.back().slot == usuallyFirst;
    }

    void DeclareNextLocal(std::vector<Stmt>& out) {
        Stmt local = MakeStmt(Stmt::Kind::kLocal);
        local.def = locals_[nextLocal_].def;
        local.slot = locals_[nextLocal_].order;
        local.components = locals_[nextLocal_++].components;
        out.push_back(std::move(local));
    }

    // A read of RETURN in the plain form: the local the latest call's result went to, or a
    // component of it.
    int Returned(std::uint32_t slot, std::uint32_t i) {
        const std::uint32_t component = slot - kReturnSlot;
        if (returnHeld_ == kNoIndex || (component > 0 && tree_.temporaries[returnHeld_].type != kVector))
            return Unset(slot, kFloat, "reads a return slot that no call set here", i);
        Expr e;
        e.slot = slot;
        e.temporary = returnHeld_;
        e.op = component;
        e.type = component > 0 ? std::uint32_t{kFloat} : tree_.temporaries[returnHeld_].type;
        return Add(std::move(e));
    }

    // What the plain form cannot spell of a reserved slot: a local of its own that nothing
    // sets, with a warning, so that the rest of the function still reads.
    int Unset(std::uint32_t slot, std::uint32_t type, const std::string& why, std::uint32_t i) {
        Warn(why + "; written as a local nothing sets", i);
        return Temporary(slot, type == kVoid ? std::uint32_t{kFloat} : type);
    }

    // The slot an instruction writes; a temporary of the plain form's then holds this type.
    int Destination(std::uint32_t slot, std::uint32_t type, std::uint32_t i) {
        if (plain_ && slot == kReturnSlot) {
            const int destination = Temporary(kReturnSlot, type);
            returnHeld_ = exprs()[destination].temporary;
            return destination;
        }
        if (plain_ && catalog_.IsTemporary(slot)) {
            writtenAs_[slot] = type;
            addresses_.erase(slot);
            copies_.erase(slot);
        }
        return SlotExpr(slot, type, i);
    }

    bool IsWordCopy(const program::Instruction& s) const {
        return s.op == kStoreByType[kFloat] && catalog_.IsTemporary(s.b);
    }

    // A call's result or a copy of one: its type waits for the callee's signature.
    bool IsUnsettled(const Expr& value) const {
        if (value.kind != Expr::Kind::kSlot || value.temporary == kNoIndex || value.op != 0) return false;
        return value.slot == kReturnSlot || tree_.temporaries[value.temporary].copyOf != kNoIndex;
    }

    // A word copied at `i` from a value whose type is not settled: a local of its own for each
    // copy, which later reads of `slot` name until something else is written there.
    int CopyOf(std::uint32_t i, std::uint32_t slot, const Expr& value) {
        const std::uint32_t source = value.temporary;
        const std::uint32_t type = value.type;
        const int destination = TemporaryFor((std::uint64_t{i} << 32) | slot, slot, type);
        const std::uint32_t copy = exprs()[destination].temporary;
        tree_.temporaries[copy].copyOf = source;
        writtenAs_[slot] = type;
        addresses_.erase(slot);
        copies_[slot] = copy;
        return destination;
    }

    // The plain form keeps no value pending but its arguments.
    bool IsPendingSlot(std::uint32_t slot) const {
        return !plain_ && (slot == kReturnSlot || catalog_.IsTemporary(slot));
    }

    // fteqcc folds `a | b | c` into one immediate, keeping the one of `a | b` that nothing reads:
    // `a | b | c` again, or the literal `(a | b) | c`, makes it allocate both again.
    void FindFolds() {
        if (!catalog_.ByFteqcc()) return;
        std::vector<bool> read(body_.endSlot - body_.firstSlot, false);
        for (std::uint32_t i = body_.firstStatement; i < body_.endStatement; ++i) {
            std::uint32_t reads[3];
            const int n = ReadSlots(At(i), reads);
            for (int k = 0; k < n; ++k)
                if (InBody(reads[k])) read[reads[k] - body_.firstSlot] = true;
        }
        const auto wholeImmediate = [&](std::uint32_t slot) {
            const auto defs = catalog_.DefsAt(slot);
            return !defs.empty() && catalog_.IsImmediate(defs.front()) && catalog_.Type(defs.front()) == kFloat;
        };
        const auto value = [&](std::uint32_t slot) { return std::bit_cast<float>(program_.Global(slot)); };
        for (std::uint32_t unread = body_.firstSlot; unread < body_.endSlot; ++unread) {
            if (read[unread - body_.firstSlot] || !wholeImmediate(unread)) continue;
            std::uint32_t folded = unread + 1;
            while (folded < body_.endSlot && !wholeImmediate(folded)) ++folded;
            if (folded == body_.endSlot || !read[folded - body_.firstSlot]) continue;
            const float a = value(unread);
            const float whole = value(folded);
            // Written so that a NaN fails it too, before any conversion.
            const bool flags = a > 0 && whole > a && a <= 1 << 24 && whole <= 1 << 24;
            if (!flags || a != static_cast<float>(static_cast<int>(a)) || whole != static_cast<float>(static_cast<int>(whole)))
                continue;
            const int rest = static_cast<int>(whole) & ~static_cast<int>(a);
            if ((static_cast<int>(a) | rest) != static_cast<int>(whole) || rest == 0) continue;
            const std::uint32_t other = catalog_.FloatConstantSlot(static_cast<float>(rest));
            if (other == kNoIndex || other >= unread) continue;
            // Where two flags defined before make `a | b` themselves, they name its parts.
            Fold fold{unread, kNoSlot, other};
            const int bits = static_cast<int>(a);
            const int low = bits & -bits;
            const std::uint32_t first = catalog_.FloatConstantSlot(static_cast<float>(low));
            const std::uint32_t second = catalog_.FloatConstantSlot(static_cast<float>(bits & ~low));
            if (low != bits && first < unread && second < unread) fold = {first, second, other};
            folds_[folded] = fold;
        }
    }

    int SlotExpr(std::uint32_t slot, std::uint32_t type, std::uint32_t i) {
        if (plain_ && slot >= kReturnSlot && slot < kFirstParmSlot) return Returned(slot, i);
        if (plain_ && catalog_.IsTemporary(slot)) {
            const std::uint32_t held = type == kVoid ? TypeHeld(slot) : type;
            // What no statement writes holds a constant, unless its callers set it.
            const bool parameter = slot >= body_.firstSlot && slot < parametersEnd_;
            if (!catalog_.IsWritten(slot) && !parameter && (held == kFloat || held == kVector || held == kString)) {
                Expr constant;
                constant.slot = slot;
                constant.type = held;
                return Add(std::move(constant));
            }
            if (type == kPointer || (type == kVoid && addresses_.count(slot))) {
                const auto address = addresses_.find(slot);
                // A pointer loaded from a field is a value of its own.
                if (address == addresses_.end() && TypeHeld(slot) == kPointer) return Temporary(slot, kPointer);
                // A global whose name the compiler dropped, say, that another function set.
                if (address == addresses_.end()) return Unset(slot, kPointer, "reads a pointer it did not take", i);
                const Address& a = address->second;
                return Add(Combined(a.kind, a.op, a.entity, a.field, kPointer));
            }
            if (const auto copy = copies_.find(slot); copy != copies_.end() && SizeOf(type) == 1 && type != kPointer) {
                Expr e;
                e.slot = slot;
                e.type = tree_.temporaries[copy->second].type;
                e.temporary = copy->second;
                return Add(std::move(e));
            }
            return Temporary(slot, type == kVoid ? TypeHeld(slot) : type);
        }
        // fteqcc's out parameters: the callee leaves a value in the parameter slot.
        if (plain_ && slot >= kFirstParmSlot && slot < kReservedSlots)
            return Unset(slot, type, "reads a parameter slot after its call, which no source names", i);
        if (slot >= kReturnSlot && slot < kReservedSlots) Fail("reads a reserved slot", i);
        if (const auto found = folds_.find(slot); found != folds_.end()) {
            const Fold fold = found->second;
            folds_.erase(found);
            int first = SlotExpr(fold.first, kFloat, i);
            if (fold.second != kNoSlot)
                first = Add(Combined(Expr::Kind::kBinary, kBitOrFloat, first, SlotExpr(fold.second, kFloat, i), kFloat));
            return Add(Combined(Expr::Kind::kBinary, kBitOrFloat, first, SlotExpr(fold.last, kFloat, i), kFloat));
        }
        Expr e;
        e.slot = slot;
        // Slot 0 holds 0 for every type: some compilers read it for a constant 0.
        e.def = slot == 0            ? kNoIndex
                : type == kVoid ? catalog_.WrittenDefAt(slot)
                                : catalog_.DefFor(slot, type);
        if (e.def == kNoIndex && slot != 0) {
            // A component without a definition of its own: the printer names it after its vector.
            e.def = catalog_.VectorAround(slot);
            if (e.def == kNoIndex) Fail("reads a slot nothing defines", i);
            e.type = kFloat;
            return Add(std::move(e));
        }
        if (e.def != kNoIndex && catalog_.Type(e.def) != type && !catalog_.IsWritten(slot) && program_.Global(slot) == 0)
            SpellZeroAs(type, e);
        e.type = e.def == kNoIndex ? type : catalog_.Type(e.def);
        // An int immediate that a float operation reads is the float of its bits (newer fteqcc's).
        if (type == kFloat && e.type == kInteger && catalog_.IsImmediate(e.def)) e.type = kFloat;
        // fteqcc leaves out `_x` of some vectors, which shares the vector's slot.
        if (type == kFloat && e.type == kVector && e.slot == catalog_.Slot(e.def)) {
            e.op = kFirstComponent;
            e.type = kFloat;
        }
        return Add(std::move(e));
    }

    // Newer fteqcc shares one constant 0 among types, which Debian's does not take for one
    // another: an entity reads the entity that is none, a string the empty one, a function
    // fteqcc's null.
    void SpellZeroAs(std::uint32_t type, Expr& e) const {
        if (type == kEntity && catalog_.NoEntity() != kNoIndex) {
            e.def = catalog_.NoEntity();
            e.slot = catalog_.Slot(e.def);
        } else if (type == kString || (type == kFunction && ReadsNull() && IsGlobalFloatConstant(e))) {
            e.def = kNoIndex;
        }
    }

    // fteqcc's: FTE's dialect is only ever rebuilt by it, and newer versions mark no function saved.
    bool ReadsNull() const { return catalog_.ByFteqcc() || catalog_.dialect() == Dialect::kFte; }

    // Not a parameter or local that merely reads 0 in the image.
    bool IsGlobalFloatConstant(const Expr& e) const {
        return catalog_.Type(e.def) == kFloat && catalog_.BodyAt(e.slot) == kNoIndex;
    }

    // Operands in evaluation order; those computed by earlier statements must be the latest
    // pending values, in the same order, or the rebuilt code would evaluate them differently.
    void TakeOperands(std::uint32_t i, const std::uint32_t* slots, const std::uint32_t* types, int n, int* out) {
        int fromPending = 0;
        for (int k = 0; k < n; ++k) fromPending += IsPendingSlot(slots[k]) ? 1 : 0;
        if (static_cast<int>(pending_.size()) < fromPending) Fail("reads a value before it is computed", i);
        std::size_t next = pending_.size() - fromPending;
        for (int k = 0; k < n; ++k) {
            const std::uint32_t type = types ? types[k] : std::uint32_t{kVoid};
            if (!IsPendingSlot(slots[k])) {
                out[k] = SlotExpr(slots[k], type, i);
                continue;
            }
            const Pending& p = pending_[next++];
            const bool matches = slots[k] == kReturnSlot ? p.kind == Pending::Kind::kCallResult
                                                         : p.kind == Pending::Kind::kTemporary && p.slot == slots[k];
            if (!matches) Fail("evaluates its operands in an order the source cannot spell", i);
            out[k] = p.expr;
            if (exprs()[p.expr].type == kVoid) exprs()[p.expr].type = type;
        }
        pending_.resize(pending_.size() - fromPending);
    }

    std::vector<Expr>& exprs() { return tree_.exprs; }

    // Room for `count` arguments of `e`, zeroed.
    std::span<int> NewArguments(Expr& e, std::size_t count) {
        e.firstArgument = static_cast<std::uint32_t>(tree_.arguments.size());
        e.argumentCount = static_cast<std::uint8_t>(count);
        tree_.arguments.resize(tree_.arguments.size() + count);
        return tree_.Arguments(e);
    }
    int Add(Expr e) {
        std::uint32_t depth = 0;
        for (const int child : {e.left, e.right})
            if (child >= 0) depth = std::max(depth, exprDepth_[child]);
        for (const int child : tree_.Arguments(e)) depth = std::max(depth, exprDepth_[child]);
        if (depth >= kMaxDepth) Fail("nests expressions deeper than source is ever written", body_.firstStatement);
        exprDepth_.push_back(depth + 1);
        tree_.exprs.push_back(std::move(e));
        return static_cast<int>(tree_.exprs.size() - 1);
    }

    void Produce(std::uint32_t i, Expr e, std::vector<Stmt>& out) {
        const std::uint32_t result = At(i).c;
        // From its defaults on, fteqcc computes an argument straight into its parameter slot.
        if (IsArgumentSlot(result)) {
            PassArgument(i, result, Add(std::move(e)), out);
            return;
        }
        if (plain_ && (FormOf(At(i).op) == Form::kAddress || FormOf(At(i).op) == Form::kArrayAddress)) {
            TakeAddress(i, e, out);
            return;
        }
        if (plain_ || !catalog_.IsTemporary(result)) {
            // fteqcc writes `c = a + b` as one instruction into c.
            const std::uint32_t type = e.type;
            const std::uint32_t store = StoreOf(type);
            if (store == 0) Fail("writes an address into a named slot", i);
            const int destination = Destination(result, type, i);
            Emit(Add(Combined(Expr::Kind::kAssign, store, destination, Add(std::move(e)), type)), out, i);
            return;
        }
        const int expr = Add(std::move(e));
        if (!resultRead_[i - body_.firstStatement]) {
            Emit(expr, out, i);
        } else {
            // A second read can only be a chained store's (`a = b = x + y`); any other finds it gone.
            pending_.push_back({Pending::Kind::kTemporary, result, expr});
        }
    }

    void Emit(int expr, std::vector<Stmt>& out, std::uint32_t i) {
        Settle(out, i);
        Stmt s = MakeStmt(Stmt::Kind::kExpression);
        s.expr = expr;
        out.push_back(std::move(s));
    }

    static Expr Combined(Expr::Kind kind, std::uint32_t op, int left, int right, std::uint32_t type) {
        Expr e;
        e.kind = kind;
        e.op = op;
        e.left = left;
        e.right = right;
        e.type = type;
        return e;
    }

    // fteqcc leaves out the store of `t = !x;` before `if (t)`, whatever t is: the plain form
    // tests `!x` itself where no path from the test reads t before writing it, within a short
    // walk, or where t is a temporary that only the test reads (older fteqcc never reuses one).
    bool OnlyTestedNext(std::uint32_t i) const {
        const std::uint32_t test = i + 1;
        const std::uint32_t slot = At(i).c;
        if (test >= body_.endStatement || FormOf(At(test).op) != Form::kIfNot || At(test).a != slot ||
            flow_->IsTarget(test))
            return false;
        if (const auto reads = temporaryReads_.find(slot); reads != temporaryReads_.end() && reads->second == 1) return true;
        constexpr std::size_t kLongestWalk = 64;
        std::vector<std::uint32_t> next = {test + 1, flow_->Target(test)};
        std::set<std::uint32_t> seen;
        while (!next.empty()) {
            const std::uint32_t k = next.back();
            next.pop_back();
            if (k >= body_.endStatement || !seen.insert(k).second) continue;
            if (seen.size() > kLongestWalk) return false;
            const auto& s = At(k);
            if (ReadsSlot(s, slot)) return false;
            const Form form = FormOf(s.op);
            if (form == Form::kSwitch || form == Form::kCase) return false;
            const std::uint32_t written = form == Form::kStore ? s.b : ResultSlot(s);
            if (written == slot || ControlFlow::Ends(s.op)) continue;
            if (ControlFlow::Jumps(s.op)) next.push_back(flow_->Target(k));
            if (!ControlFlow::Jumps(s.op) || ControlFlow::Conditional(s.op)) next.push_back(k + 1);
        }
        return true;
    }

    // Whether the statement reads the slot, alone or as a word of a vector.
    static bool ReadsSlot(const program::Instruction& s, std::uint32_t slot) {
        std::uint32_t reads[3];
        const int n = ReadSlots(s, reads);
        const std::uint32_t operands[3] = {s.a, s.b, s.c};
        for (int r = 0; r < n; ++r) {
            if (reads[r] == slot) return true;
            if (reads[r] > slot || slot - reads[r] >= 3) continue;
            for (int k = 0; k < 3; ++k)
                if (operands[k] == reads[r] && OperandBase(s.op, k) == kVector) return true;
        }
        return false;
    }

    // fteqcc's `x++` and `x--` of a float or int: the value before copied into a temporary,
    // then x stepped by a 1 of the function's own.
    bool CopiesBeforeStep(std::uint32_t i) const {
        const auto& s = At(i);
        const bool copy = s.op == kStoreByType[kFloat] || s.op == kStoreInteger;
        if (!copy || !catalog_.IsTemporary(s.b) || i + 1 >= body_.endStatement || flow_->IsTarget(i + 1)) return false;
        return Steps(At(i + 1), s.a, s.op == kStoreInteger ? kInteger : kFloat);
    }

    // `x = x + 1` or `x = x - 1` of a named x of that type, by a 1 that nothing writes.
    bool Steps(const program::Instruction& s, std::uint32_t slot, std::uint32_t type) const {
        constexpr std::uint32_t kAddFloat = 6, kSubFloat = 8, kAddInteger = 116, kSubInteger = 119;
        const bool step = type == kInteger ? s.op == kAddInteger || s.op == kSubInteger : s.op == kAddFloat || s.op == kSubFloat;
        const bool one = type == kInteger ? program_.Global(s.b) == 1 : program_.GlobalFloat(s.b) == 1.0f;
        return step && one && s.a == slot && s.c == slot && slot >= kReservedSlots && !catalog_.IsTemporary(slot) &&
               !catalog_.IsWritten(s.b);
    }

    // `x++`: the value before the step waits in the copy's temporary.
    void ConvertPostStep(std::uint32_t i) {
        const auto& copy = At(i);
        const std::uint32_t type = copy.op == kStoreInteger ? kInteger : kFloat;
        const int stepped = Add(Combined(Expr::Kind::kPostStep, At(i + 1).op, SlotExpr(copy.a, type, i), -1, type));
        pending_.push_back({Pending::Kind::kTemporary, copy.b, stepped});
        steppedStatement_ = i + 1;
    }

    // `++x`: a step by a 1 among the function's own slots that fteqcc left without a
    // definition, as it leaves the one that only `++` and `--` read; `x = x + 1` names its 1.
    bool ConvertPreStep(std::uint32_t i, std::vector<Stmt>& out) {
        const auto& s = At(i);
        const std::uint32_t type = OperandBase(s.op, 0);
        if ((type != kFloat && type != kInteger) || !Steps(s, s.a, type) || !catalog_.DefsAt(s.b).empty() ||
            catalog_.BodyAt(s.b) != tree_.body)
            return false;
        Emit(Add(Combined(Expr::Kind::kPreStep, s.op, SlotExpr(s.a, type, i), -1, type)), out, i);
        return true;
    }

    void ConvertSimple(std::uint32_t i, std::vector<Stmt>& out) {
        DeclareLocalsAt(i, out);
        DeclareLocalsNamedAt(i, out);
        if (i == steppedStatement_) return;  // taken with the copy before it
        const auto& s = At(i);
        const Form form = FormOf(s.op);
        // Debian's fteqcc takes a LOADA just before an assignment for the element the assignment
        // stores into, as in `a[i] = x`: what follows the assembler's LOADA is the assembler's too.
        if (plain_ && assemblerIndex_ != kNoStatement && assemblerIndex_ + 1 == i && form != Form::kCall) {
            // A bound check writes nothing, and a LOADA after it leaves the same to its next.
            if (form != Form::kBoundCheck) EmitInstruction(i, out);
            if (form == Form::kBoundCheck || ReadsFteArray(s.op)) assemblerIndex_ = i;
            return;
        }
        if (plain_ && assemblerIndex_ != kNoStatement && assemblerIndex_ + 1 == i && resultRead_[i - body_.firstStatement])
            CopyElementToItself(i, out);
        std::uint32_t slots[2];
        std::uint32_t types[2];
        int operands[2];
        switch (form) {
            case Form::kConvert: {
                slots[0] = s.a;
                types[0] = OperandBase(s.op, 0);
                TakeOperands(i, slots, types, 1, operands);
                Produce(i, Combined(Expr::Kind::kConvert, s.op, operands[0], -1, OperandBase(s.op, 2)), out);
                return;
            }
            case Form::kBoundCheck:  // the index it checks is the next instruction's
                return;
            case Form::kLoadPointer: {
                // Debian's fteqcc reads `p[i]` as a pointer, and `*p` only of a pointer whose type it knows.
                if (s.b != 0) RefuseUnlessPlain("reads through a pointer with an offset", i);
                if (plain_ && (s.b != 0 || catalog_.IsTemporary(s.a))) {
                    EmitInstruction(i, out);
                    return;
                }
                slots[0] = s.a;
                slots[1] = s.b;
                types[0] = kPointer;
                types[1] = kInteger;
                const int n = s.b == 0 ? 1 : 2;  // slot 0: no offset
                TakeOperands(i, slots, types, n, operands);
                Produce(i, Combined(Expr::Kind::kDeref, s.op, operands[0], n == 2 ? operands[1] : -1, OperandBase(s.op, 2)), out);
                return;
            }
            case Form::kArrayAddress:
                // Debian's fteqcc adds an index to a pointer as bytes: only its assembler counts words.
                if (s.op == kAddPointerWords) {
                    RefuseUnlessPlain("adds words to a pointer", i);
                    EmitInstruction(i, out);
                    return;
                }
                [[fallthrough]];
            case Form::kBinary:
                if (!plain_ && ConvertPreStep(i, out)) return;
                if (const std::uint32_t kept = OperandKeptByFteqcc(s); kept != kNoIndex) {
                    slots[0] = kept;
                    types[0] = OperandBase(s.op, 0);
                    TakeOperands(i, slots, types, 1, operands);
                    Produce(i, exprs()[operands[0]], out);
                    return;
                }
                [[fallthrough]];
            case Form::kLoad:
            case Form::kAddress:
            case Form::kIndex:
            case Form::kNot: {
                if (form == Form::kBinary && (IsUntypedMix(s.op) || ReadsPointerAs(s, 0) || ReadsPointerAs(s, 1))) {
                    RefuseUnlessPlain("mixes an int with another type as no source types it, or reads a pointer as one", i);
                    EmitInstruction(i, out);
                    return;
                }
                if (ReadsFteArray(s.op) && !IndexesArrayOfItsType(s)) {
                    RefuseUnlessPlain("reads an element of another type than its array's", i);
                    EmitInstruction(i, out);
                    assemblerIndex_ = i;
                    return;
                }
                const bool readsField = ReadsFieldAs(s, 0) || (form == Form::kBinary && ReadsFieldAs(s, 1));
                if ((form == Form::kBinary || form == Form::kNot) && readsField) {
                    RefuseUnlessPlain("compares or tests a field value", i);
                    EmitInstruction(i, out);
                    return;
                }
                // Debian's fteqcc declares no field of pointers: the source keeps it as an int
                // and reaches it only from the assembler.
                if ((form == Form::kLoad || form == Form::kAddress) && HoldsPointers(s.b)) {
                    RefuseUnlessPlain("reaches a field of pointers", i);
                    EmitInstruction(i, out);
                    return;
                }
                slots[0] = s.a;
                slots[1] = s.b;
                types[0] = OperandBase(s.op, 0);
                types[1] = OperandBase(s.op, 1);
                const int n = form == Form::kNot ? 1 : 2;
                const bool array = form == Form::kIndex || form == Form::kArrayAddress;
                if (form == Form::kArrayAddress) types[0] = kVoid;  // any element type
                TakeOperands(i, slots, types, n, operands);
                if (form == Form::kNot) operands[0] = Truth(operands[0]);
                if (array && s.op >= kCall1H) operands[1] = ElementIndex(s.op, operands[1], exprs()[operands[0]].type);
                if (form == Form::kLoad) FitField(operands[1], OperandBase(s.op, 2));
                const Expr::Kind kind = form == Form::kBinary ? Expr::Kind::kBinary
                                        : form == Form::kNot  ? Expr::Kind::kNot
                                        : array               ? Expr::Kind::kIndex
                                                              : Expr::Kind::kField;
                if (form == Form::kLoad) NameFirstComponent(operands[1], OperandBase(s.op, 2));
                if (form == Form::kBinary) {
                    if (const auto folded = FoldedConstants(s.op, operands[0], operands[1])) {
                        Produce(i, *folded, out);
                        return;
                    }
                }
                const Expr e = Combined(kind, s.op, operands[0], n == 2 ? operands[1] : -1, OperandBase(s.op, 2));
                if (form == Form::kNot && plain_ && OnlyTestedNext(i)) {
                    testedNot_ = Add(e);
                    testedNotSlot_ = s.c;
                    return;
                }
                Produce(i, e, out);
                return;
            }
            case Form::kStore: {
                const bool argument = IsArgumentSlot(s.b);
                // A call's pointer is a variant to Debian's fteqcc, which no pointer takes but by assembler.
                if (s.op == kStorePointer && s.a == kReturnSlot) RefuseUnlessPlain("keeps a pointer a call returns", i);
                if (!plain_ && CopiesBeforeStep(i)) {
                    ConvertPostStep(i);
                    return;
                }
                if (!plain_ && !argument && (s.b == kReturnSlot || catalog_.IsTemporary(s.b))) {
                    MovePending(i, s.a, s.b);
                    return;
                }
                if (plain_ && argument) {
                    // Compilers pass a word of any type with STORE_F, three with STORE_V: a
                    // temporary's value has the type it was written with.
                    const bool written = catalog_.IsTemporary(s.a) && catalog_.IsWritten(s.a);
                    // Of a vector the code keeps, the store's size tells whether it passes all of it.
                    const bool vector = IsVectorTemporary(s.a);
                    const std::uint32_t type = vector || !written ? OperandBase(s.op, 0) : std::uint32_t{kVoid};
                    PassArgument(i, s.b, SlotExpr(s.a, type, i), out);
                    return;
                }
                slots[0] = s.a;
                types[0] = argument ? std::uint32_t{kVoid} : OperandBase(s.op, 0);
                if (argument && TakeArgumentBelowTop(s.a, operands[0])) {
                    pending_.push_back({Pending::Kind::kArgument, s.b, operands[0]});
                    return;
                }
                if (!TakeChained(i, operands[0])) TakeOperands(i, slots, types, 1, operands);
                if (argument) {
                    if (s.op == kStoreByType[kFloat]) ReadFirstWord(exprs()[operands[0]]);
                    pending_.push_back({Pending::Kind::kArgument, s.b, operands[0]});
                    return;
                }
                if (plain_ && IsWordCopy(s) && IsUnsettled(exprs()[operands[0]])) {
                    const int destination = CopyOf(i, s.b, exprs()[operands[0]]);
                    EmitStore(i, Add(Combined(Expr::Kind::kAssign, s.op, destination, operands[0], exprs()[destination].type)), out);
                    return;
                }
                // fteqcc copies a word of any type with STORE_F: a temporary takes the value's.
                const std::uint32_t valueType = exprs()[operands[0]].type;
                const bool anyWord = plain_ && OperandBase(s.op, 1) == kFloat && catalog_.IsTemporary(s.b) &&
                                     valueType != kVoid && SizeOf(valueType) == 1;
                const int destination = Destination(s.b, anyWord ? valueType : OperandBase(s.op, 1), i);
                EmitStore(i, Add(Combined(Expr::Kind::kAssign, s.op, destination, operands[0], exprs()[destination].type)), out);
                return;
            }
            case Form::kStorePointer: {
                // A pointer the plain form keeps has no type that `*p` could store through.
                if (plain_ && catalog_.IsTemporary(s.b) && !addresses_.count(s.b)) {
                    EmitInstruction(i, out);
                    return;
                }
                if (StoresNoFieldInField(s)) {
                    RefuseUnlessPlain("stores a value that is no field into a field of fields", i);
                    EmitStoreThroughKeptAddress(i, out);
                    return;
                }
                slots[0] = s.b;
                slots[1] = s.a;
                types[0] = kPointer;
                types[1] = OperandBase(s.op, 0);
                // Newer fteqcc stores a word of any type with STOREP_F: a kept value has the type
                // it was written with.
                if (plain_ && s.op == kStorePointerFloat && catalog_.IsTemporary(s.a)) types[1] = kVoid;
                if (TakeChained(i, operands[1])) {
                    TakeOperands(i, slots, types, 1, operands);
                } else if (ComputedInReverse(s.b, s.a)) {
                    // Newer fteqcc computes the value first: the source is the same.
                    std::swap(slots[0], slots[1]);
                    std::swap(types[0], types[1]);
                    TakeOperands(i, slots, types, 2, operands);
                    std::swap(operands[0], operands[1]);
                } else {
                    TakeOperands(i, slots, types, 2, operands);
                }
                // Through a named pointer (FTE): `*p = x`.
                if (exprs()[operands[0]].kind == Expr::Kind::kSlot && exprs()[operands[0]].type == kPointer)
                    operands[0] = Add(Combined(Expr::Kind::kDeref, s.op, operands[0], -1, OperandBase(s.op, 0)));
                // A string's character: its address is the string plus the index.
                if (s.op == kStoreCharacter && exprs()[operands[0]].kind == Expr::Kind::kBinary &&
                    exprs()[operands[0]].op == kStringPlusFloat) {
                    const int string = exprs()[operands[0]].left;
                    const int index = ElementIndex(s.op, exprs()[operands[0]].right, kString);
                    operands[0] = Add(Combined(Expr::Kind::kIndex, s.op, string, index, kFloat));
                }
                const Expr::Kind place = exprs()[operands[0]].kind;
                if (place != Expr::Kind::kField && place != Expr::Kind::kIndex && place != Expr::Kind::kDeref)
                    Fail("stores through a pointer it did not take", i);
                if (place == Expr::Kind::kField) {
                    FitField(exprs()[operands[0]].right, OperandBase(s.op, 0));
                    NameFirstComponent(exprs()[operands[0]].right, OperandBase(s.op, 0));
                }
                EmitStore(i, Add(Combined(Expr::Kind::kAssign, s.op, operands[0], operands[1], OperandBase(s.op, 0))), out);
                return;
            }
            case Form::kDone:  // one in the middle ends the function there
            case Form::kReturn: {
                Stmt r = MakeStmt(Stmt::Kind::kReturn);
                if (s.a != 0) {
                    slots[0] = s.a;
                    types[0] = IsVectorTemporary(s.a) ? std::uint32_t{kVector} : std::uint32_t{kVoid};
                    TakeOperands(i, slots, types, 1, operands);
                    r.expr = operands[0];
                }
                Settle(out, i);
                out.push_back(std::move(r));
                return;
            }
            case Form::kCall:
                ConvertCall(i, out);
                return;
            case Form::kCompoundStore:
            case Form::kCompoundStorePointer: {
                const bool pointer = form == Form::kCompoundStorePointer;
                slots[0] = s.b;
                slots[1] = s.a;
                types[0] = pointer ? kPointer : OperandBase(s.op, 1);
                types[1] = OperandBase(s.op, 0);
                TakeOperands(i, slots, types, 2, operands);
                if (pointer && exprs()[operands[0]].kind != Expr::Kind::kField)
                    Fail("updates through a pointer it did not take", i);
                Expr e = Combined(Expr::Kind::kCompound, s.op, operands[0], operands[1], OperandBase(s.op, 0));
                if (ResultSlot(s) != kNoIndex)
                    Produce(i, std::move(e), out);
                else
                    Emit(Add(std::move(e)), out, i);
                return;
            }
            case Form::kThinkTime: {
                slots[0] = s.a;
                slots[1] = s.b;
                types[0] = kEntity;
                types[1] = kFloat;
                TakeOperands(i, slots, types, 2, operands);
                Emit(Add(Combined(Expr::Kind::kThinkTime, s.op, operands[0], operands[1], kVoid)), out, i);
                return;
            }
            case Form::kRandom: {
                // The result goes to RETURN, as a call's does, or with fteqcc to c. Debian's
                // fteqcc gives a second random() in `random() + random()` a c that nothing reads,
                // and the sum reads RETURN twice: the value counts as a call's result then.
                const int n = RandomArguments(s.op);
                slots[0] = s.a;
                slots[1] = s.b;
                types[0] = types[1] = OperandBase(s.op, 0);
                TakeOperands(i, slots, types, n, operands);
                Expr e;
                e.kind = Expr::Kind::kRandom;
                e.op = s.op;
                std::copy_n(operands, n, NewArguments(e, n).begin());
                e.type = OperandBase(s.op, 2);
                if (ResultSlot(s) != kNoIndex && resultRead_[i - body_.firstStatement])
                    Produce(i, std::move(e), out);
                else if (plain_)
                    KeepResult(i, Add(std::move(e)), out);
                else
                    pending_.push_back({Pending::Kind::kCallResult, kReturnSlot, Add(std::move(e))});
                return;
            }
            case Form::kUnsupported:
                Fail(UnsupportedOpcode(s.op), i);
            case Form::kState:
                if (plain_) {
                    WriteFrame(i, out);
                    return;
                }
                [[fallthrough]];
            default:
                Fail("has an instruction out of place here (opcode " + std::to_string(s.op) + ")", i);
        }
    }

    // A frame set in the middle of a function, which no source Debian's fteqcc reads spells as
    // one instruction: what it does, `self.nextthink = time + 0.1; self.frame = a; self.think = b;`.
    void WriteFrame(std::uint32_t i, std::vector<Stmt>& out) {
        constexpr std::uint32_t kAddFloat = 6;
        constexpr std::uint32_t kAddressOf = 30;
        constexpr std::uint32_t kStorePointerFloat = 37;
        constexpr std::uint32_t kStorePointerFunction = 42;
        const std::uint32_t self = DefNamed("self", kEntity);
        const std::uint32_t time = DefNamed("time", kFloat);
        const std::uint32_t nextthink = DefNamed("nextthink", kField);
        const std::uint32_t frame = DefNamed("frame", kField);
        const std::uint32_t think = DefNamed("think", kField);
        const std::uint32_t tenth = TenthImmediate();
        if (self == kNoIndex || time == kNoIndex || nextthink == kNoIndex || frame == kNoIndex || think == kNoIndex ||
            tenth == kNoIndex) {
            Warn("sets a frame, but the image names no self, time, frame, think, nextthink or 0.1 to write it with; left out", i);
            return;
        }
        const std::uint32_t slots[2] = {At(i).a, At(i).b};
        const std::uint32_t types[2] = {kFloat, kFunction};
        int values[2];
        TakeOperands(i, slots, types, 2, values);
        const auto store = [&](std::uint32_t op, std::uint32_t field, int value, std::uint32_t type) {
            const int place = Add(Combined(Expr::Kind::kField, kAddressOf, Named(self), Named(field), kPointer));
            Emit(Add(Combined(Expr::Kind::kAssign, op, place, value, type)), out, i);
        };
        store(kStorePointerFloat, nextthink, Add(Combined(Expr::Kind::kBinary, kAddFloat, Named(time), Named(tenth), kFloat)), kFloat);
        store(kStorePointerFloat, frame, values[0], kFloat);
        store(kStorePointerFunction, think, values[1], kFunction);
    }

    // The global definition of this name and type, or kNoIndex.
    std::uint32_t DefNamed(std::string_view name, std::uint32_t type) const {
        for (std::uint32_t def = 0; def < program_.globalDefs.size(); ++def)
            if (catalog_.Type(def) == type && catalog_.Name(def) == name) return def;
        return kNoIndex;
    }

    std::uint32_t TenthImmediate() const {
        for (std::uint32_t def = 0; def < program_.globalDefs.size(); ++def)
            if (catalog_.Type(def) == kFloat && catalog_.IsImmediate(def) && program_.GlobalFloat(catalog_.Slot(def)) == 0.1f)
                return def;
        return kNoIndex;
    }

    int Named(std::uint32_t def) {
        Expr e;
        e.slot = catalog_.Slot(def);
        e.def = def;
        e.type = catalog_.Type(def);
        return Add(std::move(e));
    }

    static std::string UnsupportedOpcode(std::uint32_t op) {
        const auto info = platform::FindOpcode(op);
        if (!info) return "has opcode " + std::to_string(op) + ", which no instruction set defines";
        return "has opcode " + std::to_string(op) + " (" + std::string(info->name) + "), which morlo cannot write as source yet";
    }

    // fteqcc turns an FTE array's index into an int word offset: a float index is converted,
    // a vector's multiplied by 3 first; a string's character index into a float. The source
    // names the element.
    int ElementIndex(std::uint32_t op, int index, std::uint32_t elementType) {
        constexpr std::uint32_t kMulInt = 132;
        constexpr std::uint32_t kIntToFloat = 122;
        constexpr std::uint32_t kFloatToInt = 123;
        const std::uint32_t conversion = op == kLoadCharacter || op == kStoreCharacter ? kIntToFloat : kFloatToInt;
        const auto unconverted = [&](int e) {
            return exprs()[e].kind == Expr::Kind::kConvert && exprs()[e].op == conversion ? exprs()[e].left : e;
        };
        index = unconverted(index);
        if (elementType != kVector) return index;
        const Expr& scaled = exprs()[index];
        const bool byThree = scaled.kind == Expr::Kind::kBinary && (scaled.op == kMulFloat || scaled.op == kMulInt) &&
                             IsThree(exprs()[scaled.right]);
        return byThree ? unconverted(scaled.left) : index;
    }

    bool IsThree(const Expr& e) const {
        if (e.kind != Expr::Kind::kSlot || e.def == kNoIndex || !catalog_.IsImmediate(e.def)) return false;
        return catalog_.Type(e.def) == kInteger ? program_.Global(e.slot) == 3 : program_.GlobalFloat(e.slot) == 3.0f;
    }

    // fteqcc leaves out the definition of a vector field's `_x`, which shares the vector's
    // slot: a float read or written there is that component.
    void NameFirstComponent(int field, std::uint32_t valueType) {
        Expr& e = exprs()[field];
        if (valueType != kFloat || e.kind != Expr::Kind::kSlot || e.def == kNoIndex) return;
        const std::uint32_t fd = catalog_.FieldDefOf(e.def);
        if (fd != kNoIndex && program::TypeOf(program_.fieldDefs[fd]) == kVector) e.op = kFirstComponent;
    }

    // fteqcc computes every argument before it stores the first: the value then lies under the
    // later arguments' values, which the stores that follow take in turn.
    bool TakeArgumentBelowTop(std::uint32_t slot, int& value) {
        if (!IsPendingSlot(slot) || pending_.empty() || pending_.back().slot == slot) return false;
        const std::size_t k = PendingIn(slot);
        if (k == pending_.size()) return false;
        value = pending_[k].expr;
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(k));
        return true;
    }

    // The latest value not yet used that lies in `slot`, or pending_.size().
    std::size_t PendingIn(std::uint32_t slot) const {
        for (std::size_t k = pending_.size(); k-- > 0;)
            if (pending_[k].kind != Pending::Kind::kArgument && pending_[k].slot == slot) return k;
        return pending_.size();
    }

    // fteqcc keeps a call's result in a temporary while another call runs, and moves it back
    // into RETURN for the operation that reads both: the value stays where it stood in order.
    void MovePending(std::uint32_t i, std::uint32_t from, std::uint32_t to) {
        const std::size_t k = PendingIn(from);
        if (k == pending_.size()) Fail("moves a value before it is computed", i);
        pending_[k].slot = to;
        pending_[k].kind = to == kReturnSlot ? Pending::Kind::kCallResult : Pending::Kind::kTemporary;
    }

    // `a = b = f()`: the second store reads the value the first stored, still in its slot.
    bool TakeChained(std::uint32_t i, int& value) {
        if (chainedStatement_ != i) return false;
        value = chainedAssignment_;
        chainedStatement_ = kNoSlot;
        return true;
    }

    void EmitStore(std::uint32_t i, int assignment, std::vector<Stmt>& out) {
        if (plain_) {
            Emit(assignment, out, i);
            return;
        }
        // qcc's assignment yields the value it stored, still in its slot: `(a = b > c) && d`.
        if (IsPendingSlot(At(i).a) && storedRead_[i - body_.firstStatement]) {
            const bool call = At(i).a == kReturnSlot;
            pending_.push_back({call ? Pending::Kind::kCallResult : Pending::Kind::kTemporary, At(i).a, assignment});
            return;
        }
        // `a = x; b = x;` compiles as `b = a = x;` does; only a value still to be read between
        // them (a place `b` names) needs the chain. A call whose result nothing reads is a
        // statement before them.
        const bool valuePending = std::any_of(pending_.begin(), pending_.end(),
                                              [](const Pending& p) { return p.kind != Pending::Kind::kCallResult; });
        const std::uint32_t next = i + 1;
        if (next + 1 < body_.endStatement && !flow_->IsTarget(next) && valuePending && At(next).a == At(i).a) {
            const Form form = FormOf(At(next).op);
            const bool argument = At(next).b >= kFirstParmSlot && At(next).b < kReservedSlots;
            if (form == Form::kStorePointer || (form == Form::kStore && !argument)) {
                chainedStatement_ = next;
                chainedAssignment_ = assignment;
                return;
            }
        }
        Emit(assignment, out, i);
    }

    // Arguments travel by STORE_V whatever their type, so `v_x` and `v` read alike; the callee's
    // record tells the size each parameter takes.
    void FitArgumentsToCallee(const Expr& call) {
        const Expr& callee = exprs()[call.left];
        if (callee.kind != Expr::Kind::kSlot || callee.def == kNoIndex) return;
        const std::uint32_t function = catalog_.FunctionOf(callee.def);
        if (function == kNoIndex) return;
        const auto& record = program_.functions[function];
        for (std::size_t k = 0; k < call.argumentCount && k < static_cast<std::size_t>(std::clamp(record.paramCount, 0, 8)); ++k) {
            Expr& arg = exprs()[tree_.Arguments(call)[k]];
            if (arg.kind != Expr::Kind::kSlot || arg.def == kNoIndex || SizeOf(arg.type) == record.paramSizes[k]) continue;
            // Where one word goes by STORE_F, a vector went whole: to a one-word variant.
            if (arg.type == kVector && catalog_.StoresArgumentsBySize()) continue;
            for (const std::uint32_t def : catalog_.DefsAt(arg.slot)) {
                if (SizeOf(catalog_.Type(def)) == record.paramSizes[k]) {
                    arg.def = def;
                    arg.type = catalog_.Type(def);
                    break;
                }
            }
            if (record.paramSizes[k] == 1) ReadFirstWord(arg);
        }
    }

    // A one-word read of a vector's slot is its `_x`, named after the vector where fteqcc left
    // that definition out.
    void ReadFirstWord(Expr& e) const {
        if (e.kind != Expr::Kind::kSlot || e.def == kNoIndex || e.type != kVector || e.op != 0 ||
            e.slot != catalog_.Slot(e.def))
            return;
        e.type = kFloat;
        const std::uint32_t x = catalog_.DefFor(e.slot, kFloat);
        if (catalog_.Type(x) == kFloat)
            e.def = x;
        else
            e.op = kFirstComponent;
    }

    void ConvertCall(std::uint32_t i, std::vector<Stmt>& out) {
        const auto& s = At(i);
        const auto extra = ExtraParametersOfCallee(s);
        const auto count = static_cast<std::uint32_t>(CallArguments(s.op) + extra.size());
        Expr call;
        call.kind = Expr::Kind::kCall;
        call.op = s.op;
        NewArguments(call, count);
        // Hexen II's first two arguments, and those of FTE's calls from opcode 105 on, travel in
        // b and c; the rest, and all of Quake's, are stored into the parameter slots before.
        const bool passedInCall = catalog_.dialect() == Dialect::kHexenC || PassesArgumentsInCall(s.op);
        const std::uint32_t inCall = passedInCall ? std::min<std::uint32_t>(count, 2) : 0;
        for (std::uint32_t k = count; k-- > inCall;) {
            const std::uint32_t slot = k < 8 ? kFirstParmSlot + 3 * k : extra[k - 8].passedIn;
            if (plain_) {
                tree_.Arguments(call)[k] = StoredArgument(i, slot, k);
                continue;
            }
            if (pending_.empty() || pending_.back().kind != Pending::Kind::kArgument || pending_.back().slot != slot)
                Fail("calls with arguments not stored in order", i);
            tree_.Arguments(call)[k] = pending_.back().expr;
            pending_.pop_back();
        }
        const bool reversed = inCall == 2 && ComputedInReverse(s.b, s.c);
        const std::uint32_t operands[3] = {s.a, reversed ? s.c : s.b, reversed ? s.b : s.c};
        int taken[3];
        TakeOperands(i, operands, nullptr, static_cast<int>(1 + inCall), taken);
        if (reversed) std::swap(taken[1], taken[2]);
        call.left = taken[0];
        for (std::uint32_t k = 0; k < inCall; ++k) tree_.Arguments(call)[k] = taken[1 + k];
        FitArgumentsToCallee(call);
        const int expr = Add(std::move(call));
        if (plain_)
            KeepResult(i, expr, out);
        else
            pending_.push_back({Pending::Kind::kCallResult, kReturnSlot, expr});
    }

    // The plain form's call: a statement of its own, its result kept in a local where read.
    void KeepResult(std::uint32_t i, int call, std::vector<Stmt>& out) {
        if (!resultRead_[i - body_.firstStatement]) {
            Emit(call, out, i);
            return;
        }
        // Where the reader does not tell, the callee's signature will.
        std::uint32_t type = resultReadAs_[i];
        if (exprs()[call].type == kVoid) exprs()[call].type = type;
        if (StoredStraightIntoAName(i)) {
            chainedStatement_ = i + 1;
            chainedAssignment_ = call;
            return;
        }
        if (StoreOf(type) == 0) type = kFloat;
        // One local per call: TypeReturnedTemporaries gives each its callee's result type.
        const int destination = TemporaryFor((std::uint64_t{i} << 32) | kReturnSlot, kReturnSlot, type);
        returnHeld_ = exprs()[destination].temporary;
        Emit(Add(Combined(Expr::Kind::kAssign, StoreOf(type), destination, call, type)), out, i);
    }

    // `x = f();`: the next instruction stores the result into a variable of a type the source
    // spells, and nothing reads it after.
    bool StoredStraightIntoAName(std::uint32_t i) const {
        const std::uint32_t next = i + 1;
        if (next >= body_.endStatement || flow_->IsTarget(next)) return false;
        const auto& s = At(next);
        if (FormOf(s.op) != Form::kStore || s.a != kReturnSlot || IsArgumentSlot(s.b) || s.b < kReservedSlots ||
            catalog_.IsTemporary(s.b) || storedRead_[next - body_.firstStatement])
            return false;
        const std::uint32_t def = catalog_.DefFor(s.b, OperandBase(s.op, 1));
        return def != kNoIndex && catalog_.Type(def) != kPointer;
    }

    // The value stored into a parameter slot for the call at `i`: the latest one, or the local
    // it was saved in.
    int StoredArgument(std::uint32_t i, std::uint32_t slot, std::uint32_t parameter) {
        for (std::size_t k = pending_.size(); k-- > 0;) {
            if (pending_[k].kind != Pending::Kind::kArgument || pending_[k].slot != slot) continue;
            const int value = pending_[k].expr;
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(k));
            return value;
        }
        const auto saved = savedArguments_.find(slot);
        if (saved == savedArguments_.end())
            return Unset(slot, UnstoredArgumentType(At(i), parameter), "calls with an argument it did not store", i);
        return Temporary(slot, saved->second);
    }

    // fteqcc's out parameter, which the caller does not store: as wide as the callee's record
    // says, so that the local passed in its place fits.
    std::uint32_t UnstoredArgumentType(const program::Instruction& call, std::uint32_t parameter) const {
        const auto defs = catalog_.DefsAt(call.a);
        const std::uint32_t function = defs.empty() ? kNoIndex : catalog_.FunctionOf(defs.front());
        if (function == kNoIndex || parameter >= 8) return kFloat;
        return program_.functions[function].paramSizes[parameter] == 3 ? kVector : kFloat;
    }

    // The plain form passes a value straight to its call only when nothing between can change
    // what it reads; otherwise it goes through a local of the parameter's own.
    void PassArgument(std::uint32_t i, std::uint32_t slot, int value, std::vector<Stmt>& out) {
        if (!plain_) {
            pending_.push_back({Pending::Kind::kArgument, slot, value});
            return;
        }
        const std::uint32_t parameter = ParameterOf(slot);
        std::uint32_t reads[3];
        const int n = ReadSlots(At(i), reads);
        const auto isCall = [&](std::uint32_t k) { return FormOf(At(k).op) == Form::kCall && At(k).op - kCall0 > parameter; };
        if (StraightTo(i, isCall, reads, n)) {
            pending_.push_back({Pending::Kind::kArgument, slot, value});
            return;
        }
        std::uint32_t type = exprs()[value].type;
        if (type >= std::size(kStoreByType) || kStoreByType[type] == 0) type = kFloat;
        savedArguments_[slot] = type;
        Emit(Add(Combined(Expr::Kind::kAssign, kStoreByType[type], Temporary(slot, type), value, type)), out, i);
    }

    // fteqcc reads `a.b = c` as: take the place, compute c, store. The plain form writes the
    // place at the store, so keeps what names it in locals where the code between may change
    // them: the entity and field, or the pointer and index.
    void TakeAddress(std::uint32_t i, const Expr& place, std::vector<Stmt>& out) {
        constexpr std::uint32_t kGlobalAddress = 143;
        const std::uint32_t result = At(i).c;
        const auto isStore = [&](std::uint32_t k) {
            std::uint32_t reads[3];
            const int n = ReadSlots(At(k), reads);
            return std::find(reads, reads + n, result) != reads + n;
        };
        const bool element = FormOf(At(i).op) == Form::kArrayAddress;
        // An array's global stays where it is.
        const bool fixedBase = At(i).op == kGlobalAddress;
        // A field's global is a constant; a field in a local may change, and so may any index.
        const bool secondVaries = element || InBody(At(i).b) || catalog_.IsTemporary(At(i).b);
        const std::uint32_t operands[2] = {At(i).a, At(i).b};
        const std::uint32_t* read = fixedBase ? operands + 1 : operands;
        const int n = fixedBase || !secondVaries ? 1 : 2;
        Address address{place.kind, At(i).op, place.left, place.right};
        if (!StraightTo(i, isStore, read, n)) {
            if (!fixedBase) address.entity = Kept(result, place.left, element ? kPointer : std::uint32_t{kEntity}, out, i);
            if (secondVaries) {
                const std::uint32_t indexType = exprs()[place.right].type == kFloat ? std::uint32_t{kFloat} : kInteger;
                address.field = Kept(result, place.right, element ? indexType : std::uint32_t{kField}, out, i);
            }
        }
        addresses_[result] = address;
    }

    // MUL_IF to DIV_FI, vectors among them, and NE_FI: Debian's fteqcc has them but types no
    // such `*`, `/` or float `!=` int.
    static bool IsUntypedMix(std::uint32_t op) {
        constexpr std::uint32_t kFirst = 179, kLast = 184, kNotEqualFloatInt = 196;
        return (op >= kFirst && op <= kLast) || op == kNotEqualFloatInt;
    }

    // Whether operand `k` is a pointer the instruction reads as another type, which Debian's
    // fteqcc compares or adds to nothing.
    bool ReadsPointerAs(const program::Instruction& s, int k) const {
        const std::uint32_t slot = k == 0 ? s.a : s.b;
        if (OperandBase(s.op, k) == kPointer) return false;
        if (plain_ && catalog_.IsTemporary(slot)) return TypeHeld(slot) == kPointer;
        const auto defs = catalog_.DefsAt(slot);
        return !defs.empty() && catalog_.Type(defs.front()) == kPointer;
    }

    // FTE's LOADA: an element of an array.
    static bool ReadsFteArray(std::uint32_t op) {
        return FormOf(op) == Form::kIndex && op >= kCall1H && op != kLoadCharacter;
    }

    // A struct's member or a varargs list read through its first word: Debian's fteqcc indexes
    // only an array, and only as the type it declares.
    bool IndexesArrayOfItsType(const program::Instruction& s) const {
        for (const std::uint32_t def : catalog_.DefsAt(s.a))
            if (catalog_.ArrayLength(def) != 0 && catalog_.Type(def) == OperandBase(s.op, 2)) return true;
        return false;
    }

    // Whether operand `k` is a field value the instruction reads as another type: Debian's
    // fteqcc compares a field with nothing and negates none.
    bool ReadsFieldAs(const program::Instruction& s, int k) const {
        const std::uint32_t slot = k == 0 ? s.a : s.b;
        if (OperandBase(s.op, k) == kField) return false;
        if (plain_ && catalog_.IsTemporary(slot)) return TypeHeld(slot) == kField;
        if (const std::size_t p = PendingIn(slot); p < pending_.size())
            return tree_.exprs[pending_[p].expr].type == kField;
        const auto defs = catalog_.DefsAt(slot);
        return !defs.empty() && catalog_.Type(defs.front()) == kField;
    }

    // A field's field set to what no field is (newer fteqcc's shared 0), which Debian's fteqcc
    // takes only from its assembler.
    bool StoresNoFieldInField(const program::Instruction& s) const {
        if (OperandBase(s.op, 0) != kField || catalog_.IsTemporary(s.a) || PendingIn(s.a) < pending_.size())
            return false;
        const auto defs = catalog_.DefsAt(s.a);
        return s.a == 0 || (!defs.empty() && catalog_.Type(defs.front()) != kField);
    }

    // The plain form's store through an address its assembler needs by name: the address kept
    // in a local first.
    void EmitStoreThroughKeptAddress(std::uint32_t i, std::vector<Stmt>& out) {
        const auto& s = At(i);
        const auto defs = catalog_.DefsAt(s.a);
        const std::uint32_t valueType = defs.empty() ? std::uint32_t{kFloat} : catalog_.Type(defs.front());
        const int value = SlotExpr(s.a, valueType, i);
        const int pointer = Kept(s.b, SlotExpr(s.b, kPointer, i), kPointer, out, i);
        Expr e = Combined(Expr::Kind::kInstruction, s.op, -1, -1, kVoid);
        const std::span<int> arguments = NewArguments(e, 2);
        arguments[0] = value;
        arguments[1] = pointer;
        Emit(Add(std::move(e)), out, i);
    }

    // A field of pointers, or the int field the source declares for one, as the pointers loaded
    // from it tell.
    bool HoldsPointers(std::uint32_t fieldSlot) const {
        for (const std::uint32_t def : catalog_.DefsAt(fieldSlot)) {
            if (catalog_.IsLoadedAsPointer(def)) return true;
            const std::uint32_t fd = catalog_.FieldDefOf(def);
            if (fd != kNoIndex && program::TypeOf(program_.fieldDefs[fd]) == kPointer) return true;
        }
        return false;
    }

    void RefuseUnlessPlain(const char* what, std::uint32_t i) {
        if (!plain_) Fail(std::string(what) + ", which fteqcc builds only from its assembler", i);
    }

    // The plain form's instruction that no expression compiles to: written for the assembler,
    // each operand named, the result last.
    void EmitInstruction(std::uint32_t i, std::vector<Stmt>& out) {
        const auto& s = At(i);
        const std::uint32_t slots[3] = {s.a, s.b, s.c};
        const std::uint32_t result = ResultSlot(s);
        int operands[3];
        int count = 0;
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t type = OperandBase(s.op, k);
            if (type == kVoid || (k == 2 && result != kNoIndex)) continue;
            if (k == 2 && slots[k] == 0) continue;  // a store's unused offset
            // The assembler copies the words: a field value is read as the field it is.
            operands[count++] = SlotExpr(slots[k], k < 2 && ReadsFieldAs(s, k) ? std::uint32_t{kVoid} : type, i);
        }
        if (result != kNoIndex) operands[count++] = Destination(result, OperandBase(s.op, 2), i);
        Expr e = Combined(Expr::Kind::kInstruction, s.op, -1, -1, kVoid);
        const std::span<int> arguments = NewArguments(e, static_cast<std::size_t>(count));
        std::copy(operands, operands + count, arguments.begin());
        Emit(Add(std::move(e)), out, i);
    }

    // The assembler cannot name the return slot, so a call whose result is kept cannot follow
    // a LOADA as its instruction: this copy of the element onto itself stands between, an
    // instruction more than the image has, which the next decompile writes the same way.
    void CopyElementToItself(std::uint32_t i, std::vector<Stmt>& out) {
        const auto& load = At(assemblerIndex_);
        const std::uint32_t type = OperandBase(load.op, 2);
        Expr e = Combined(Expr::Kind::kInstruction, StoreOf(type), -1, -1, kVoid);
        const std::span<int> arguments = NewArguments(e, 2);
        arguments[0] = SlotExpr(load.c, type, i);
        arguments[1] = SlotExpr(load.c, type, i);
        Emit(Add(std::move(e)), out, i);
    }

    // A local of the plain form's that keeps `value`, computed at `i`, for a later read.
    int Kept(std::uint32_t slot, int value, std::uint32_t type, std::vector<Stmt>& out, std::uint32_t i) {
        const int local = Temporary(slot, type);
        Emit(Add(Combined(Expr::Kind::kAssign, StoreOf(type), local, value, type)), out, i);
        return local;
    }

    // The store opcode for a value of a type, FTE's int and pointer among them; 0 for a type no
    // variable holds.
    static std::uint32_t StoreOf(std::uint32_t type) {
        if (type == kPointer) return kStorePointer;
        if (type == kInteger) return kStoreInteger;
        return type < std::size(kStoreByType) ? kStoreByType[type] : 0;
    }

    // Whether the statements after `i` run straight to the first that `ends` holds for, none
    // of them a call, a jump or a jump's target, nor writing any of the slots `reads`.
    template <typename Ends>
    bool StraightTo(std::uint32_t i, const Ends& ends, const std::uint32_t* reads, int n) const {
        for (std::uint32_t k = i + 1; k < body_.endStatement; ++k) {
            if (flow_->IsTarget(k)) return false;
            if (ends(k)) return true;
            const auto& s = At(k);
            const Form form = FormOf(s.op);
            if (form == Form::kCall || form == Form::kRandom || ControlFlow::Jumps(s.op) || ControlFlow::Ends(s.op))
                return false;
            const std::uint32_t written = form == Form::kStore || form == Form::kCompoundStore ? s.b : ResultSlot(s);
            if (written != kNoIndex && std::find(reads, reads + n, written) != reads + n) return false;
        }
        return false;
    }

    // A local of the plain form's own for what the code keeps in `slot`, one per type; a
    // parameter's, or its component, whatever the type read.
    int Temporary(std::uint32_t slot, std::uint32_t type) {
        Expr e;
        e.slot = slot;
        e.type = type;
        for (std::uint32_t component = 0; component < 3 && component <= slot; ++component) {
            const auto whole = wholeAt_.find(slot - component);
            if (whole == wholeAt_.end()) continue;
            const bool vector = tree_.temporaries[whole->second].type == kVector;
            if ((component > 0 && !vector) || (vector && type != kFloat && type != kVector && type != kVoid)) continue;
            e.temporary = whole->second;
            e.op = component;
            e.type = component > 0 ? std::uint32_t{kFloat} : tree_.temporaries[whole->second].type;
            if (component == 0 && type == kFloat && e.type == kVector) {
                e.op = kTemporaryX;
                e.type = kFloat;
            }
            return Add(std::move(e));
        }
        const int temporary = TemporaryFor((std::uint64_t{slot} << 8) | type, slot, type);
        // A vector kept in a local of the code's own is read and written by its words too.
        if (type == kVector && catalog_.IsTemporary(slot)) wholeAt_.try_emplace(slot, exprs()[temporary].temporary);
        return temporary;
    }

    int TemporaryFor(std::uint64_t key, std::uint32_t slot, std::uint32_t type) {
        const auto [known, added] = temporaryIndex_.try_emplace(key, static_cast<std::uint32_t>(tree_.temporaries.size()));
        if (added) tree_.temporaries.push_back({type});
        Expr e;
        e.slot = slot;
        e.type = type;
        e.temporary = known->second;
        return Add(std::move(e));
    }

    // The type the first statement that names `slot` takes it for; float where none tells.
    // A test and an argument's store take a word of any type.
    std::uint32_t FirstUseOf(std::uint32_t slot) const {
        for (std::uint32_t i = body_.firstStatement + parameterCopies_; i < body_.endStatement; ++i) {
            const auto& s = At(i);
            const Form form = FormOf(s.op);
            if (form == Form::kIf || form == Form::kIfNot) continue;
            const std::uint32_t operands[3] = {s.a, s.b, s.c};
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t type = OperandBase(s.op, k);
                if (operands[k] == slot && type != kVoid && type != kPointer && !(form == Form::kStore && k == 0 && IsArgumentSlot(s.b)))
                    return type;
            }
        }
        return kFloat;
    }

    // What a read that does not tell its type takes a temporary for: what was last written there.
    std::uint32_t TypeHeld(std::uint32_t slot) const {
        for (const auto* written : {&writtenAs_, &firstWrittenAs_})
            if (const auto it = written->find(slot); it != written->end()) return it->second;
        return kFloat;
    }

    // The temporaries met so far, declared where they are first named.
    void DeclareTemporaries(std::vector<Stmt>& out) {
        for (; declaredTemporaries_ < tree_.temporaries.size(); ++declaredTemporaries_) {
            if (tree_.temporaries[declaredTemporaries_].parameter != kNoIndex) continue;
            Stmt local = MakeStmt(Stmt::Kind::kLocal);
            local.temporary = declaredTemporaries_;
            out.push_back(std::move(local));
        }
    }

    // The plain form declares every local at the top, in the order it met them: the rebuilt
    // image then holds them all below its temporaries, which the exact form reads back alike.
    void DeclareAllFirst() {
        std::vector<Stmt> declarations;
        MoveDeclarations(tree_.statements, declarations);
        tree_.statements.insert(tree_.statements.begin(), std::make_move_iterator(declarations.begin()),
                                std::make_move_iterator(declarations.end()));
    }

    static void MoveDeclarations(std::vector<Stmt>& statements, std::vector<Stmt>& into) {
        for (Stmt& s : statements) {
            if (s.kind == Stmt::Kind::kLocal) {
                into.push_back(std::move(s));
                continue;
            }
            MoveDeclarations(s.body, into);
            MoveDeclarations(s.orElse, into);
        }
        std::erase_if(statements, [](const Stmt& s) { return s.kind == Stmt::Kind::kLocal; });
    }

    const Catalog& catalog_;
    const program::Program& program_;
    const Body& body_;
    FunctionTree tree_;
    std::uint32_t parametersEnd_ = 0;
    struct Local {
        std::uint32_t def;
        std::uint32_t order;  // the slot its declaration comes before
        bool components = false;
    };
    std::vector<Local> locals_;
    std::size_t nextLocal_ = 0;
    std::vector<bool>& resultRead_;  // by statement
    std::vector<bool>& storedRead_;  // by statement: a store's value read again from its slot
    std::vector<std::uint32_t>& firstAllocation_;  // by statement; kNoSlot where none
    std::vector<std::uint32_t>& nextAllocation_;
    ControlFlow* flow_;
    std::vector<std::uint32_t>& nextReadIn_;
    std::vector<LoopScope> scopes_;  // the loops around the code being converted, innermost last
    std::uint32_t join_ = kNoStatement;      // of the range being converted
    std::uint32_t follow_ = kNoStatement;    // where the range being converted goes on after its end
    std::uint32_t choiceJoin_ = kNoStatement;  // where the branches of the latest `c ? a : b` meet
    std::uint32_t returnCopyJoin_ = kNoStatement;  // a return whose copy ends the range being converted
    struct CaseLabel {
        int value = -1;  // -1: default
        int last = -1;   // a range's last value
    };
    std::unordered_map<std::uint32_t, std::vector<CaseLabel>> caseAt_;  // by the statement they go to
    std::uint32_t rangeEnd_ = kNoStatement;
    std::unordered_map<std::uint32_t, std::uint32_t> rejoins_;  // of code placed out of line, by its start
    std::unordered_map<std::uint32_t, std::uint32_t> outOfLine_;      // code written already: start, end
    std::unordered_map<std::uint32_t, std::uint32_t> dominatedEnd_;  // by start: where what it dominates ends
    std::vector<std::uint32_t> dominatedRuns_;  // by block, once asked: DominatedRunEnd
    StructurePlan plan_;
    StructurePlan missing_;
    std::set<std::uint32_t> placedLabels_;
    std::vector<Pending>& pending_;
    // `first | second | last` (second kNoSlot: `first | last`), by the slot of the folded value.
    struct Fold {
        std::uint32_t first;
        std::uint32_t second;
        std::uint32_t last;
    };
    std::unordered_map<std::uint32_t, Fold> folds_;
    std::vector<std::uint32_t>& exprDepth_;  // by expression
    std::vector<Expr>& spareExprs_;
    std::uint32_t nesting_ = 0;
    std::uint32_t chainedStatement_ = kNoSlot;
    int chainedAssignment_ = -1;
    std::uint32_t steppedStatement_ = kNoSlot;  // the step a `x++` took along
    // The plain form's own.
    const bool plain_;
    // The statements that copy parameters past the eighth in, which the source leaves unsaid.
    std::uint32_t parameterCopies_ = 0;
    struct Address {
        Expr::Kind kind;  // a field's place, an element's
        std::uint32_t op;
        int entity;
        int field;
    };
    std::unordered_map<std::uint32_t, Address> addresses_;  // by temporary: the place it points at
    std::unordered_map<std::uint64_t, std::uint32_t> temporaryIndex_;  // by slot and type, or by call
    std::unordered_map<std::uint32_t, std::uint32_t> writtenAs_;       // by temporary: its latest type
    std::unordered_map<std::uint32_t, std::uint32_t> firstWrittenAs_;  // by temporary: its first type
    std::unordered_map<std::uint32_t, std::uint32_t> temporaryReads_;  // plain form, by temporary's word: reads in the body
    std::uint32_t assemblerIndex_ = kNoStatement;  // the latest LOADA written for the assembler
    std::unordered_map<std::uint32_t, std::uint32_t> resultReadAs_;    // by call: the type its result is read as
    std::unordered_map<std::uint32_t, std::uint32_t> savedArguments_;  // by parameter slot: the type saved
    std::unordered_map<std::uint32_t, std::uint32_t> copies_;  // by temporary: the copy it holds
    std::uint32_t returnHeld_ = kNoIndex;
    std::uint32_t declaredTemporaries_ = 0;  // the temporary the latest call's result went to
    // By slot: the temporary that every read there is part of, a parameter or a vector result.
    std::unordered_map<std::uint32_t, std::uint32_t> wholeAt_;
    // The plain form's `!x` that the next statement tests, and the slot it went to.
    int testedNot_ = -1;
    std::uint32_t testedNotSlot_ = kNoSlot;
};

}  // namespace

namespace {

void CollectGotoLabels(const std::vector<Stmt>& statements, std::set<std::uint32_t>& labels) {
    for (const Stmt& s : statements) {
        if (s.kind == Stmt::Kind::kGoto) labels.insert(s.label);
        CollectGotoLabels(s.body, labels);
        CollectGotoLabels(s.orElse, labels);
    }
}

void EraseLabelsExcept(std::vector<Stmt>& statements, const std::set<std::uint32_t>& labels) {
    std::erase_if(statements, [&](const Stmt& s) { return s.kind == Stmt::Kind::kLabel && !labels.contains(s.label); });
    for (Stmt& s : statements) {
        EraseLabelsExcept(s.body, labels);
        EraseLabelsExcept(s.orElse, labels);
    }
}

// A label an earlier run's goto asked for stays where a later run wrote that jump another way:
// nothing goes to it then.
void DropUnusedLabels(FunctionTree& tree) {
    std::set<std::uint32_t> labels;
    CollectGotoLabels(tree.statements, labels);
    EraseLabelsExcept(tree.statements, labels);
}

FunctionTree Convert(const Catalog& catalog, std::uint32_t body, bool plain, ConversionBuffers& buffers) {
    // A label can turn a repeated tail into one goto more, a for its step's jumps into
    // continues, and a loop that found no place for its code after its jump back ends sooner,
    // so a few runs may be needed.
    constexpr int kRuns = 4;
    StructurePlan plan;
    for (int run = 1;; ++run) {
        Converter converter(catalog, body, plan, plain, buffers);
        FunctionTree tree = converter.Run();
        const StructurePlan& missing = converter.missing();
        if (missing.labels.empty() && missing.steps.empty() && missing.keptExits.empty()) {
            if (!plan.labels.empty()) DropUnusedLabels(tree);
            return tree;
        }
        if (run == kRuns) converter.FailAt("places its labels only after more rounds than source needs");
        plan.labels.insert(missing.labels.begin(), missing.labels.end());
        plan.steps.insert(missing.steps.begin(), missing.steps.end());
        plan.keptExits.insert(missing.keptExits.begin(), missing.keptExits.end());
    }
}

bool TypeStatements(FunctionTree& tree, const std::vector<Stmt>& statements) {
    bool changed = false;
    for (const Stmt& s : statements) {
        if (s.kind == Stmt::Kind::kExpression && tree.exprs[s.expr].kind == Expr::Kind::kAssign) {
            const Expr& destination = tree.exprs[tree.exprs[s.expr].left];
            Expr& value = tree.exprs[tree.exprs[s.expr].right];
            if (destination.temporary != kNoIndex && destination.slot == kReturnSlot && value.kind == Expr::Kind::kCall) {
                auto& type = tree.temporaries[destination.temporary].type;
                if (value.type == kVoid) {
                    // Nothing told the callee's result: the local's guess goes to its signature.
                    value.type = type;
                    changed = true;
                } else if (const std::uint32_t held = value.type == kPointer ? std::uint32_t{kInteger} : value.type;
                           type != held) {
                    // A pointer result is declared an int, which only an int takes as it is.
                    type = held;
                    changed = true;
                }
            }
        }
        changed = TypeStatements(tree, s.body) || changed;
        changed = TypeStatements(tree, s.orElse) || changed;
    }
    return changed;
}

// The plain form's local of `type` for what the code keeps in `slot`; one it adds is declared
// once the walk over the statements is done.
std::uint32_t TemporaryOfType(FunctionTree& tree, std::uint32_t slot, std::uint32_t type) {
    for (const Expr& e : tree.exprs)
        if (e.temporary != kNoIndex && e.slot == slot && tree.temporaries[e.temporary].parameter == kNoIndex &&
            tree.temporaries[e.temporary].type == type)
            return e.temporary;
    tree.temporaries.push_back({type});
    return static_cast<std::uint32_t>(tree.temporaries.size() - 1);
}

void DeclareTemporariesFrom(FunctionTree& tree, std::uint32_t first) {
    std::vector<Stmt> locals;
    for (std::uint32_t t = first; t < tree.temporaries.size(); ++t) {
        locals.push_back(MakeStmt(Stmt::Kind::kLocal));
        locals.back().temporary = t;
    }
    const auto declarations = std::find_if(tree.statements.begin(), tree.statements.end(),
                                           [](const Stmt& s) { return s.kind != Stmt::Kind::kLocal; });
    tree.statements.insert(declarations, std::make_move_iterator(locals.begin()), std::make_move_iterator(locals.end()));
}

void MoveReads(FunctionTree& tree, int expr, std::uint32_t from, std::uint32_t to) {
    if (expr < 0) return;
    Expr& e = tree.exprs[expr];
    if (e.temporary == from && e.op == 0) {
        e.temporary = to;
        e.type = tree.temporaries[to].type;
    }
    MoveReads(tree, e.left, from, to);
    MoveReads(tree, e.right, from, to);
    for (const int a : tree.Arguments(e)) MoveReads(tree, a, from, to);
}

// Moves the reads of `from` in `s` to `to`; false where `s` writes `from`, after which its
// reads are of another value.
bool MoveReads(FunctionTree& tree, Stmt& s, std::uint32_t from, std::uint32_t to) {
    if (s.expr >= 0 && tree.exprs[s.expr].kind == Expr::Kind::kAssign &&
        tree.exprs[tree.exprs[s.expr].left].temporary == from) {
        MoveReads(tree, tree.exprs[s.expr].right, from, to);
        return false;
    }
    MoveReads(tree, s.expr, from, to);
    bool open = true;
    for (auto* nested : {&s.body, &s.orElse})
        for (Stmt& inner : *nested) open = open && MoveReads(tree, inner, from, to);
    return open;
}

// fteqcc copies a word of any type with STORE_F and loads one with LOAD_F, so a call's result
// or a field's value that only the signatures typed was kept in a local of the guessed float:
// the copy and its reads up to the slot's next write move to a local of the value's type.
bool RetypeCopiedResults(FunctionTree& tree, std::vector<Stmt>& statements) {
    constexpr std::uint32_t kStoreFloat = 31;
    bool changed = false;
    for (std::size_t k = 0; k < statements.size(); ++k) {
        changed = RetypeCopiedResults(tree, statements[k].body) || changed;
        changed = RetypeCopiedResults(tree, statements[k].orElse) || changed;
        if (statements[k].kind != Stmt::Kind::kExpression) continue;
        const Expr& store = tree.exprs[statements[k].expr];
        if (store.kind != Expr::Kind::kAssign || store.op != kStoreFloat) continue;
        const Expr& value = tree.exprs[store.right];
        const Expr& destination = tree.exprs[store.left];
        const bool result = value.kind == Expr::Kind::kSlot && value.temporary != kNoIndex && value.slot == kReturnSlot;
        if ((!result && value.kind != Expr::Kind::kField) || destination.temporary == kNoIndex ||
            destination.slot == kReturnSlot || destination.op != 0 || destination.type != kFloat ||
            value.type == kFloat || SizeOf(value.type) != 1 || value.type == kVoid || value.type >= kPointer)
            continue;
        const std::uint32_t from = destination.temporary;
        const std::uint32_t to = TemporaryOfType(tree, destination.slot, value.type);
        MoveReads(tree, store.left, from, to);
        for (std::size_t later = k + 1; later < statements.size(); ++later)
            if (!MoveReads(tree, statements[later], from, to)) break;
        changed = true;
    }
    return changed;
}

// A copy is made after what it copies, so one pass in order settles chains of them. is made after what it copies, so one pass in order settles chains of them.
bool TypeCopies(FunctionTree& tree) {
    bool changed = false;
    for (auto& temporary : tree.temporaries) {
        if (temporary.copyOf == kNoIndex || temporary.type == tree.temporaries[temporary.copyOf].type) continue;
        temporary.type = tree.temporaries[temporary.copyOf].type;
        changed = true;
    }
    return changed;
}

}  // namespace

bool TypeReturnedTemporaries(FunctionTree& tree) {
    if (!tree.plain) return false;
    const bool typed = TypeStatements(tree, tree.statements) | TypeCopies(tree);
    if (typed)
        for (Expr& e : tree.exprs)
            if (e.temporary != kNoIndex && e.op == 0) e.type = tree.temporaries[e.temporary].type;
    const auto declared = static_cast<std::uint32_t>(tree.temporaries.size());
    const bool moved = RetypeCopiedResults(tree, tree.statements);
    DeclareTemporariesFrom(tree, declared);
    return typed || moved;
}

FunctionTree BuildFunctionTree(const Catalog& catalog, std::uint32_t body, ConversionBuffers& buffers) {
    try {
        return Convert(catalog, body, false, buffers);
    } catch (const Unsupported& refused) {
        FunctionTree tree = Convert(catalog, body, true, buffers);
        tree.warnings.push_back(std::string(refused.what()) + "; written in the plain form");
        return tree;
    }
}

}  // namespace morlo::recovery
