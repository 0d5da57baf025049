#include "recovery/stripped_definitions.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "recovery/catalog.h"
#include "recovery/control_flow.h"
#include "recovery/operations.h"

namespace morlo::recovery {
namespace {

constexpr std::uint32_t kManyBodies = kNoIndex - 1;
constexpr std::uint32_t kMaxParameters = 8;

// How one function uses a slot of its own: what tells a local from a temporary there.
struct SlotUse {
    std::uint32_t reads = 0;
    std::uint32_t results = 0;  // writes as an instruction's result
    std::uint32_t stores = 0;   // writes by a store
    std::uint32_t type = kVoid;  // of the first operand that names it and tells its type
    std::uint32_t guess = kVoid;  // of the first that names it: a test or a copy of any value
    bool vector = false;         // named as a whole vector
    bool readUnwritten = false;  // read where its block has not written it
    bool pointerOrTest = false;  // an address taken, a test's condition or a pointer stored through
    bool keptAcrossCall = false;
    bool keptAcrossStatement = false;  // across a call and a statement's end
    // Where the latest write left it: its block, and the calls and statement ends counted then.
    std::uint32_t writtenIn = kNoStatement;
    std::uint64_t callsAtWrite = 0;
    std::uint64_t endsAtWrite = 0;
};

struct Restored {
    std::uint32_t slot;
    std::uint32_t type;
    bool components;  // a vector variable's: its `_x`, `_y` and `_z` follow it
    std::string name;  // a name to add to the strings
    std::int32_t nameOffset = -1;  // or one they hold; both unset: unnamed
};

class DefinitionRestorer {
public:
    explicit DefinitionRestorer(const program::Program& program) : program_(program), catalog_(program) {}

    program::Program Run() {
        MarkCovered();
        FindUsers();
        for (std::uint32_t b = 0; b < catalog_.bodies().size(); ++b) FindCandidates(b);
        RestoreImmediates();
        TypeByLinks();
        for (const Candidate& c : candidates_) {
            const std::uint32_t told = c.vector || told_[c.slot] == kVoid || told_[c.slot] == kPointer ? c.guess : told_[c.slot];
            const std::uint32_t type = c.vector ? std::uint32_t{kVector} : told == kVoid || told == kPointer ? std::uint32_t{kFloat} : told;
            restored_.push_back({c.slot, type, type == kVector, {}});
        }
        FindPoolKeepers();
        RestoreFunctions();
        RestoreNamedVectors();
        return Merged();
    }

    // The vectors a full image dropped, alone.
    program::Program RunForVectors() {
        RestoreNamedVectors(true);
        return Merged();
    }

private:
    static std::uint32_t ParameterWords(const program::Function& record) {
        std::uint32_t words = 0;
        for (int k = 0; k < std::clamp(record.paramCount, 0, 8); ++k) words += record.paramSizes[k];
        return words;
    }
    // The slots the record gives the function: its parameters, locals and some temporaries.
    std::uint32_t AreaEnd(const Body& body) const {
        const auto& record = program_.functions[body.function];
        const std::uint64_t words = std::max<std::uint64_t>(std::max(record.locals, 0), ParameterWords(record));
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(body.firstSlot + words, program_.globals.size()));
    }

    // What the definitions there are cover, and the types they tell.
    void MarkCovered() {
        covered_.assign(program_.globals.size(), false);
        // Past the slots: a node per builtin parameter and per function result.
        told_.assign(program_.globals.size() + program_.functions.size() * (kMaxParameters + 1), kVoid);
        for (std::uint32_t d = 0; d < program_.globalDefs.size(); ++d) {
            Cover(catalog_.Slot(d), catalog_.Type(d));
            if (catalog_.Slot(d) < program_.globals.size() && catalog_.Type(d) != kVector) told_[catalog_.Slot(d)] = catalog_.Type(d);
        }
    }
    void Cover(std::uint32_t slot, std::uint32_t type) {
        for (std::uint64_t k = slot; k < std::uint64_t{slot} + SizeOf(type) && k < covered_.size(); ++k) covered_[k] = true;
    }

    // The slots an instruction writes: its result, or what it stores into.
    static std::uint32_t WrittenSlot(const program::Instruction& s) {
        const Form form = FormOf(s.op);
        return form == Form::kStore || form == Form::kCompoundStore ? s.b : ResultSlot(s);
    }

    void FindUsers() {
        userOf_.assign(program_.globals.size(), kNoIndex);
        written_.assign(program_.globals.size(), false);
        const auto use = [&](std::uint32_t slot, std::uint32_t body) {
            if (slot >= userOf_.size()) return;
            std::uint32_t& user = userOf_[slot];
            user = user == kNoIndex || user == body ? body : kManyBodies;
        };
        for (std::uint32_t b = 0; b < catalog_.bodies().size(); ++b) {
            const Body& body = catalog_.bodies()[b];
            for (std::uint32_t i = body.firstStatement; i < body.endStatement; ++i) {
                std::uint32_t reads[3];
                const int n = ReadSlots(program_.statements[i], reads);
                for (int k = 0; k < n; ++k) use(reads[k], b);
                const std::uint32_t written = WrittenSlot(program_.statements[i]);
                if (written == kNoIndex) continue;
                use(written, b);
                if (written < written_.size()) written_[written] = true;
            }
        }
    }

    // Which calls' results nothing reads: each of those calls is a statement of its own.
    std::vector<bool> UnreadCalls(const Body& body) const {
        std::vector<bool> unread(body.endStatement - body.firstStatement, false);
        bool readLater = false;
        for (std::uint32_t i = body.endStatement; i-- > body.firstStatement;) {
            const auto& s = program_.statements[i];
            if (FormOf(s.op) == Form::kCall) {
                unread[i - body.firstStatement] = !readLater;
                readLater = false;
            }
            std::uint32_t reads[3];
            const int n = ReadSlots(s, reads);
            if (std::find(reads, reads + n, kReturnSlot) != reads + n) readLater = true;
        }
        return unread;
    }

    // Whether an instruction finishes a statement: a store to a variable, or a call whose
    // result nothing reads.
    static bool EndsStatement(const program::Instruction& s, bool unreadCall) {
        const Form form = FormOf(s.op);
        if (form == Form::kStorePointer) return true;
        if (form == Form::kStore) return s.b < kFirstParmSlot || s.b >= kReservedSlots;
        return form == Form::kCall && unreadCall;
    }

    // A test takes a value of any type, a return any value too; fteqcc copies a call's result
    // with STORE_V and an argument with STORE_F whatever their type.
    static bool TellsType(const program::Instruction& s, int operand) {
        const Form form = FormOf(s.op);
        if (form == Form::kIf || form == Form::kIfNot || form == Form::kReturn) return false;
        if (form != Form::kStore) return true;
        return operand == 0 ? s.a != kReturnSlot && (s.b < kFirstParmSlot || s.b >= kReservedSlots) : s.a != kReturnSlot;
    }

    std::vector<SlotUse> UsesIn(const Body& body, std::uint32_t start, std::uint32_t end) const {
        std::vector<SlotUse> uses(end - start);
        const ControlFlow flow(program_, body.firstStatement, body.endStatement);
        const std::vector<bool> unreadCalls = UnreadCalls(body);
        std::uint64_t calls = 0;
        std::uint64_t ends = 0;
        const auto own = [&](std::uint32_t slot) { return slot >= start && slot < end; };
        for (std::uint32_t i = body.firstStatement; i < body.endStatement; ++i) {
            const auto& s = program_.statements[i];
            const Form form = FormOf(s.op);
            const std::uint32_t block = flow.BlockOf(i);
            const std::uint32_t operands[3] = {s.a, s.b, s.c};
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t type = OperandBase(s.op, k);
                if (type == kVoid || !own(operands[k])) continue;
                SlotUse& use = uses[operands[k] - start];
                if (use.guess == kVoid) use.guess = type;
                if (use.type == kVoid && TellsType(s, k)) use.type = type;
                use.vector = use.vector || (type == kVector && TellsType(s, k));
            }
            std::uint32_t reads[3];
            const int n = ReadSlots(s, reads);
            for (int k = 0; k < n; ++k) {
                if (!own(reads[k])) continue;
                SlotUse& use = uses[reads[k] - start];
                ++use.reads;
                if (form == Form::kIf || form == Form::kIfNot || (form == Form::kStorePointer && reads[k] == s.b))
                    use.pointerOrTest = true;
                if (use.writtenIn != block) {
                    use.readUnwritten = true;
                } else if (calls != use.callsAtWrite) {
                    use.keptAcrossCall = true;
                    use.keptAcrossStatement = use.keptAcrossStatement || ends != use.endsAtWrite;
                }
            }
            if (form == Form::kCall) ++calls;
            if (EndsStatement(s, unreadCalls[i - body.firstStatement])) ++ends;
            // fteqcc's random() leaves its result in c and reads it from RETURN: no use of c's.
            const std::uint32_t written = form == Form::kRandom ? kNoIndex : WrittenSlot(s);
            if (written != kNoIndex && own(written)) {
                SlotUse& use = uses[written - start];
                ++(form == Form::kStore || form == Form::kCompoundStore ? use.stores : use.results);
                if (form == Form::kAddress || form == Form::kArrayAddress) use.pointerOrTest = true;
                use.writtenIn = block;
                use.callsAtWrite = calls;
                use.endsAtWrite = ends;
            }
            if (ControlFlow::Jumps(s.op) || ControlFlow::Ends(s.op))
                for (SlotUse& use : uses) use.writtenIn = kNoStatement;
        }
        return uses;
    }

    // A temporary holds one value from its write to its one read within an expression; a local
    // written so, whose value outlives a statement, is told from one that a pooled slot, a test
    // or a pointer would be.
    bool IsTemporary(const SlotUse& use, std::uint32_t slot) const {
        if (use.stores > 0 || use.results == 0 || use.readUnwritten || use.reads != use.results) return false;
        if (use.pointerOrTest || userOf_[slot] == kManyBodies) return true;
        return use.keptAcrossCall && !(use.keptAcrossStatement && use.results == 1);
    }

    // A parameter or local to restore, and what its uses tell of its type.
    struct Candidate {
        std::uint32_t slot;
        std::uint32_t guess;  // where nothing tells
        bool vector;
    };

    void FindCandidates(std::uint32_t b) {
        const Body& body = catalog_.bodies()[b];
        const std::uint32_t start = body.firstSlot;
        const std::uint32_t end = AreaEnd(body);
        if (start < kReservedSlots || start >= end) return;
        const std::vector<SlotUse> uses = UsesIn(body, start, end);
        const auto& record = program_.functions[body.function];
        const auto add = [&](std::uint32_t slot, const SlotUse& use, bool vector) {
            if (covered_[slot]) return;
            if (!vector && use.type != kVector) told_[slot] = use.type;
            candidates_.push_back({slot, use.guess == kVector && !vector ? std::uint32_t{kFloat} : use.guess, vector});
            Cover(slot, vector ? kVector : kFloat);
        };
        std::uint32_t slot = start;
        for (int k = 0; k < std::clamp(record.paramCount, 0, 8) && slot < end; ++k) {
            add(slot, uses[slot - start], record.paramSizes[k] == 3);
            slot += record.paramSizes[k];
        }
        for (; slot < end; ++slot) {
            const SlotUse& use = uses[slot - start];
            // What nothing writes is a constant, or a local that keeps its zero: the immediates' kind.
            if (covered_[slot] || !written_[slot] || use.guess == kVoid || userOf_[slot] != b || IsTemporary(use, slot))
                continue;
            add(slot, use, (use.vector || Typed(use) == kVector) && slot + 3 <= end && !covered_[slot + 1] && !covered_[slot + 2]);
        }
    }

    static std::uint32_t Typed(const SlotUse& use) { return use.type != kVoid ? use.type : use.guess; }

    std::uint32_t ParameterNode(std::uint32_t function, std::uint32_t k) const {
        return static_cast<std::uint32_t>(program_.globals.size() + function * kMaxParameters + k);
    }
    std::uint32_t ResultNode(std::uint32_t function) const {
        return static_cast<std::uint32_t>(program_.globals.size() + program_.functions.size() * kMaxParameters + function);
    }

    // What holds the same value: an argument and the parameter it fills (a builtin's node for
    // its parameter), a call's result and where it is copied (its callee's result node).
    void LinkValues() {
        for (const Body& body : catalog_.bodies()) {
            std::uint32_t source[kMaxParameters];
            std::fill(std::begin(source), std::end(source), kNoIndex);
            std::uint32_t lastCallee = kNoIndex;
            for (std::uint32_t i = body.firstStatement; i < body.endStatement; ++i) {
                const auto& s = program_.statements[i];
                const Form form = FormOf(s.op);
                if (form == Form::kStore && s.a == kReturnSlot && lastCallee != kNoIndex) links_.push_back({s.b, ResultNode(lastCallee)});
                if (form != Form::kStore && form != Form::kCall && lastCallee != kNoIndex) TellReadResult(s, lastCallee);
                if (form == Form::kStore && s.b >= kFirstParmSlot && s.b < kReservedSlots && (s.b - kFirstParmSlot) % 3 == 0) {
                    // The reserved slots hold every call's values: only the callee's result node tells.
                    const bool result = s.a == kReturnSlot && lastCallee != kNoIndex;
                    source[(s.b - kFirstParmSlot) / 3] = result ? ResultNode(lastCallee) : Variable(s.a);
                }
                if (form != Form::kCall) continue;
                const std::uint32_t callee = program_.Global(s.a);
                lastCallee = callee > 0 && callee < program_.functions.size() ? callee : kNoIndex;
                if (PassesArgumentsInCall(s.op)) {
                    source[0] = Variable(s.b);
                    if (CallArguments(s.op) > 1) source[1] = Variable(s.c);
                }
                if (lastCallee != kNoIndex) LinkArguments(callee, std::min<std::uint32_t>(CallArguments(s.op), kMaxParameters), source);
                std::fill(std::begin(source), std::end(source), kNoIndex);
            }
        }
    }

    // A call's result read where it is left, as `random() * 4` reads it, has the type of the operand.
    void TellReadResult(const program::Instruction& s, std::uint32_t callee) {
        const std::uint32_t operands[2] = {s.a, s.b};
        std::uint32_t& told = told_[ResultNode(callee)];
        for (int k = 0; k < 2; ++k)
            if (operands[k] == kReturnSlot && told == kVoid) told = OperandBase(s.op, k);
    }

    // Constants and the candidates of what their uses did not type take the types that the values
    // they are passed as tell: a float guessed for a constant by its value among them.
    void TypeByLinks() {
        for (const Restored& immediate : restored_) {
            if (immediate.type != kVector) told_[immediate.slot] = immediate.type;
            covered_[immediate.slot] = true;
        }
        for (const std::size_t r : guessedImmediates_) told_[restored_[r].slot] = kVoid;
        LinkValues();
        SpreadTypes();
        for (const std::size_t r : guessedImmediates_) {
            const std::uint32_t told = told_[restored_[r].slot];
            if (restored_[r].type != kVector && told != kVoid && told != kPointer) restored_[r].type = told;
        }
    }

    // A temporary holds values of every type in turn: only variables and constants tell one.
    std::uint32_t Variable(std::uint32_t slot) const {
        return slot >= kReservedSlots && slot < covered_.size() && covered_[slot] ? slot : kNoIndex;
    }

    void LinkArguments(std::uint32_t callee, std::uint32_t count, const std::uint32_t* source) {
        const auto& record = program_.functions[callee];
        const bool builtin = catalog_.BodyOf(callee) == kNoIndex;
        const std::uint32_t declared = static_cast<std::uint32_t>(std::clamp(record.paramCount, 0, 8));
        std::uint32_t parameter = static_cast<std::uint32_t>(std::max(record.parmStart, 0));
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t size = builtin ? 1 : k < declared ? record.paramSizes[k] : 0;
            if (source[k] != kNoIndex && size == 1) links_.push_back({source[k], builtin ? ParameterNode(callee, k) : parameter});
            parameter += size;
        }
    }

    // A value only passed on takes the type of what it is passed to, or of what is passed to it.
    void SpreadTypes() {
        constexpr int kRounds = 16;
        for (int round = 0; round < kRounds; ++round) {
            bool changed = false;
            for (const auto& [from, to] : links_) {
                if (from >= told_.size() || to >= told_.size()) continue;
                if (told_[from] == kVoid && told_[to] != kVoid) told_[from] = told_[to], changed = true;
                if (told_[to] == kVoid && told_[from] != kVoid) told_[to] = told_[from], changed = true;
            }
            if (!changed) return;
        }
    }

    // What nothing writes and no definition covers is a constant that lost its name: the
    // floats, vectors and (from -O3 on) strings fteqcc leaves unnamed. One slot may hold a float
    // and a vector that begins with it.
    void RestoreImmediates() {
        std::unordered_map<std::uint32_t, unsigned> told;  // by slot: a bit per type read there
        std::vector<std::pair<std::uint32_t, std::uint32_t>> untold;  // slot, the words read
        for (const auto& s : program_.statements) {
            const std::uint32_t operands[3] = {s.a, s.b, s.c};
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t type = OperandBase(s.op, k);
                if ((type != kFloat && type != kVector && type != kString) || !Unwritten(operands[k], SizeOf(type)))
                    continue;
                if (TellsType(s, k)) told[operands[k]] |= 1u << type;
                else untold.push_back({operands[k], FormOf(s.op) == Form::kReturn ? 0 : SizeOf(type)});
            }
            if (FormOf(s.op) == Form::kCall && PassesArgumentsInCall(s.op))
                for (std::uint32_t k = 0; k < std::min<std::uint32_t>(CallArguments(s.op), 2); ++k)
                    if (Unwritten(operands[k + 1], 1)) untold.push_back({operands[k + 1], CalleeParameterWords(s.a, k)});
        }
        for (const auto& [slot, types] : told)
            for (const std::uint32_t type : {kFloat, kVector, kString})
                if (types & (1u << type)) restored_.push_back({slot, type, false, {}});
        for (const auto& [slot, words] : untold) {
            if (told.contains(slot)) continue;
            told[slot] = 0;
            const std::uint32_t type = ImmediateTypeByValue(slot, words);
            restored_.push_back({slot, type, false, {}});
            if (type == kFloat) guessedImmediates_.push_back(restored_.size() - 1);
        }
    }

    // The words a called function's parameter takes; 0 where only a builtin's uses would tell.
    std::uint32_t CalleeParameterWords(std::uint32_t functionSlot, std::uint32_t k) const {
        const std::uint32_t callee = program_.Global(functionSlot);
        if (callee == 0 || callee >= program_.functions.size() || catalog_.BodyOf(callee) == kNoIndex) return 0;
        const auto& record = program_.functions[callee];
        return k < std::uint32_t(std::clamp(record.paramCount, 0, 8)) ? record.paramSizes[k] : 0;
    }

    // What a returned or passed constant holds, where only its value tells: a word that as a
    // float would be a tiny denormal but points into the strings is a string. A store tells its
    // size; a return does not, and more words that nothing else covers make a vector.
    std::uint32_t ImmediateTypeByValue(std::uint32_t slot, std::uint32_t words) const {
        const std::uint32_t word = program_.Global(slot);
        constexpr std::uint32_t kSmallestNormal = 0x00800000;
        if (words != 3 && word != 0 && word < kSmallestNormal && program_.HasString(word)) return kString;
        if (words != 0) return words == 3 ? kVector : kFloat;
        const bool vector = Unwritten(slot, 3) && (program_.Global(slot + 1) != 0 || program_.Global(slot + 2) != 0) &&
                            userOf_[slot + 1] == kNoIndex && userOf_[slot + 2] == kNoIndex;
        return vector ? kVector : kFloat;
    }

    // Whether no definition covers the slots and nothing writes them.
    bool Unwritten(std::uint32_t slot, std::uint32_t size) const {
        if (slot < kReservedSlots || std::uint64_t{slot} + size > covered_.size()) return false;
        for (std::uint32_t k = slot; k < slot + size; ++k)
            if (covered_[k] || written_[k]) return false;
        return true;
    }

    // From -O3 on fteqcc drops the globals of functions that are only called, and of builtins
    // that nothing calls, but keeps their slots: the record still names each.
    void RestoreFunctions() {
        std::vector<bool> defined(program_.functions.size(), false);
        for (std::uint32_t f = 0; f < defined.size(); ++f) defined[f] = catalog_.DefOfFunction(f) != kNoIndex;
        const auto restore = [&](std::uint32_t slot) {
            const std::uint32_t function = program_.Global(slot);
            if (function == 0 || function >= program_.functions.size() || !Unwritten(slot, 1)) return;
            const std::int32_t name = program_.functions[function].nameOffset;
            const bool named = !program_.String(name).empty();
            covered_[slot] = true;
            defined[function] = true;
            restored_.push_back({slot, kFunction | (named ? program::kSavedFlag : 0), false,
                                 named ? std::string() : StandardBuiltinName(function), name});
        };
        for (const auto& s : program_.statements) {
            const std::uint32_t operands[3] = {s.a, s.b, s.c};
            for (int k = 0; k < 3; ++k)
                if (OperandBase(s.op, k) == kFunction) restore(operands[k]);
        }
        for (std::uint32_t slot = kReservedSlots; slot < program_.globals.size(); ++slot) {
            const std::uint32_t function = program_.Global(slot);
            if (userOf_[slot] == kNoIndex && function < defined.size() && !defined[function]) restore(slot);
        }
    }

    // fteqcc keeps a pooled temporary across a call to random() or spawn() as across no other
    // call, so the rebuild needs those builtins' names: a builtin that such a temporary outlives
    // is one of them, random() if it gives a float, spawn() if an entity.
    std::string StandardBuiltinName(std::uint32_t function) const {
        if (!poolKeepers_.contains(function)) return {};
        const std::uint32_t result = told_[ResultNode(function)];
        const std::string name = result == kFloat ? "random" : result == kEntity ? "spawn" : "";
        for (std::uint32_t d = 0; d < program_.globalDefs.size() && !name.empty(); ++d)
            if (catalog_.Name(d) == name) return {};
        return name;
    }

    // A temporary kept across a call either stays in the shared pool, past the function's own
    // slots, or keeps the slot given in order of first use, below one that a later value was
    // given; one moved for the call gets a slot after those.
    void FindPoolKeepers() {
        for (const Body& body : catalog_.bodies()) {
            const std::uint32_t start = body.firstSlot;
            const std::uint32_t end = AreaEnd(body);
            const std::vector<std::uint32_t> firstUse = FirstUses(body, start, end);
            struct Write {
                std::uint64_t calls;
                std::uint32_t statement;
            };
            std::unordered_map<std::uint32_t, Write> writes;  // by temporary
            std::uint64_t calls = 0;
            std::uint32_t lastCallee = kNoIndex;
            const auto allocatedInOrder = [&](std::uint32_t slot, std::uint32_t written, std::uint32_t read) {
                if (slot < start || slot >= end) return true;
                for (std::uint32_t later = slot + 1; later < end; ++later)
                    if (firstUse[later - start] > written && firstUse[later - start] < read) return true;
                return false;
            };
            for (std::uint32_t i = body.firstStatement; i < body.endStatement; ++i) {
                const auto& s = program_.statements[i];
                std::uint32_t reads[3];
                const int n = ReadSlots(s, reads);
                for (int k = 0; k < n; ++k) {
                    const auto written = writes.find(reads[k]);
                    if (written != writes.end() && written->second.calls + 1 == calls && lastCallee != kNoIndex &&
                        allocatedInOrder(reads[k], written->second.statement, i))
                        poolKeepers_.insert(lastCallee);
                }
                if (FormOf(s.op) == Form::kCall) {
                    ++calls;
                    // Both builtins take no arguments.
                    const std::uint32_t callee = CallArguments(s.op) == 0 ? program_.Global(s.a) : 0;
                    const bool builtin = callee > 0 && callee < program_.functions.size() && program_.functions[callee].IsBuiltin();
                    lastCallee = builtin ? callee : kNoIndex;
                }
                const std::uint32_t result = ResultSlot(s);
                if (result != kNoIndex && result >= kReservedSlots && result < covered_.size() && !covered_[result])
                    writes[result] = {calls, i};
            }
        }
    }

    // The statement where each of the function's own slots is first read or written.
    std::vector<std::uint32_t> FirstUses(const Body& body, std::uint32_t start, std::uint32_t end) const {
        std::vector<std::uint32_t> first(end > start ? end - start : 0, kNoStatement);
        for (std::uint32_t i = body.firstStatement; i < body.endStatement; ++i) {
            std::uint32_t slots[4];
            const int n = ReadSlots(program_.statements[i], slots);
            slots[n] = WrittenSlot(program_.statements[i]);
            for (int k = 0; k <= n; ++k)
                if (slots[k] >= start && slots[k] < end && first[slots[k] - start] == kNoStatement) first[slots[k] - start] = i;
        }
        return first;
    }

    // A named vector constant loses its definition but keeps its components', and from -O1 on so
    // does a vector that nothing names whole. Kept zero (`variables`), it reads back as one.
    void RestoreNamedVectors(bool variables = false) {
        const std::uint32_t defs = static_cast<std::uint32_t>(program_.globalDefs.size());
        for (std::uint32_t d = 0; d + 2 < defs; ++d) {
            const std::uint32_t slot = catalog_.Slot(d);
            const std::string_view name = catalog_.Name(d);
            // A damaged slot past the globals holds no definitions to look among.
            const std::uint32_t vector = catalog_.DefFor(slot, kVector);
            if (!name.ends_with("_x") || vector == kNoIndex || catalog_.Type(vector) == kVector ||
                catalog_.VectorAround(slot) != kNoIndex)
                continue;
            const std::string base(name.substr(0, name.size() - 2));
            const auto isComponent = [&](std::uint32_t k, const char* suffix) {
                return catalog_.Type(d + k) == kFloat && catalog_.Slot(d + k) == slot + k && catalog_.Name(d + k) == base + suffix;
            };
            if (!isComponent(1, "_y") || !isComponent(2, "_z")) continue;
            const bool zero = std::all_of(program_.globals.begin() + slot, program_.globals.begin() + slot + 3,
                                          [](std::uint32_t word) { return word == 0; });
            restored_.push_back({slot, kVector | (variables && zero ? program::kSavedFlag : 0u), false, base});
        }
    }

    // The definitions, the restored ones among the others by slot, as the compiler orders them.
    program::Program Merged() {
        program::Program program = program_;
        std::int32_t unnamed = 0;
        if (!program.String(0).empty()) {
            unnamed = static_cast<std::int32_t>(program.strings.size());
            program.strings.push_back('\0');
        }
        std::stable_sort(restored_.begin(), restored_.end(),
                         [](const Restored& x, const Restored& y) { return x.slot < y.slot; });
        std::vector<program::Definition> defs;
        defs.reserve(program_.globalDefs.size() + restored_.size() * 2);
        std::size_t next = 0;
        const auto emitUpTo = [&](std::uint64_t slot) {
            for (; next < restored_.size() && restored_[next].slot <= slot; ++next) {
                const Restored& r = restored_[next];
                std::int32_t name = r.nameOffset >= 0 && r.name.empty() ? r.nameOffset : unnamed;
                if (!r.name.empty()) {
                    name = static_cast<std::int32_t>(program.strings.size());
                    program.strings += r.name;
                    program.strings.push_back('\0');
                }
                defs.push_back({r.type, r.slot, name});
                if (r.components)
                    for (std::uint32_t k = 0; k < 3; ++k) defs.push_back({kFloat, r.slot + k, unnamed});
            }
        };
        for (const program::Definition& d : program_.globalDefs) {
            emitUpTo(d.offset);
            defs.push_back(d);
        }
        emitUpTo(UINT64_MAX);
        program.globalDefs = std::move(defs);
        return program;
    }

    const program::Program& program_;
    const Catalog catalog_;
    std::vector<bool> covered_;   // by slot: some definition's value takes it
    std::vector<bool> written_;   // by slot: some statement writes it
    std::vector<std::uint32_t> userOf_;  // by slot: the one body that names it, or kManyBodies
    std::vector<Restored> restored_;
    std::vector<Candidate> candidates_;
    std::unordered_set<std::uint32_t> poolKeepers_;  // builtins a pooled temporary outlives a call to
    std::vector<std::size_t> guessedImmediates_;  // into restored_: floats only for want of a told type
    std::vector<std::uint32_t> told_;  // by slot: the type its uses tell, kVoid where none does
    std::vector<std::pair<std::uint32_t, std::uint32_t>> links_;
};

// fteqcc's image (it marks the functions source declares as saved, or from -O3 on may keep no
// function's global at all) without a definition of any unnamed number, vector or entity, which
// every -O1 image with a local or a literal has, nor of any immediate named as -O0 names them.
bool LacksDefinitions(const program::Program& program) {
    bool byFteqcc = false;
    bool functionGlobals = false;
    for (const program::Definition& d : program.globalDefs) {
        const std::uint32_t type = program::TypeOf(d);
        const std::string_view name = program.String(d.nameOffset);
        if ((name.empty() && (type == kFloat || type == kVector || type == kEntity)) || name == "IMMEDIATE") return false;
        byFteqcc = byFteqcc || (type == kFunction && program::IsSaved(d));
        functionGlobals = functionGlobals || type == kFunction;
    }
    return byFteqcc || (!functionGlobals && program.functions.size() > 1);
}

// A float named as some vector's `_x` with no vector definition just before it, the way fteqcc
// lists a vector's components.
bool DropsVectors(const program::Program& program) {
    const auto& defs = program.globalDefs;
    for (std::size_t d = 1; d < defs.size(); ++d) {
        if (program::TypeOf(defs[d]) != kFloat || !program.String(defs[d].nameOffset).ends_with("_x")) continue;
        if (program::TypeOf(defs[d - 1]) != kVector || defs[d - 1].offset != defs[d].offset) return true;
    }
    return false;
}

}  // namespace

std::optional<program::Program> WithStrippedDefinitions(const program::Program& program) {
    if (LacksDefinitions(program)) return DefinitionRestorer(program).Run();
    if (DropsVectors(program)) return DefinitionRestorer(program).RunForVectors();
    return std::nullopt;
}

}  // namespace morlo::recovery
