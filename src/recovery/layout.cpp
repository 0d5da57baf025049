#include "recovery/layout.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "recovery/operations.h"

namespace morlo::recovery {
namespace {

bool IsSafePath(std::string_view path) {
    if (path.empty() || path.size() > 64 || path.front() == '/' || path.back() == '/') return false;
    std::size_t segmentStart = 0;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            const std::string_view segment = path.substr(segmentStart, i - segmentStart);
            if (segment.empty() || segment == "." || segment == ".." || segment.front() == '.') return false;
            segmentStart = i + 1;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
    }
    return path != "progs.src";
}

// Definition events: a function's definition happens when the compiler's next free slot was its
// parm_start, so it goes before every declaration at or above that slot.
struct Event {
    std::uint32_t slot;
    std::uint32_t function;
};

class Planner {
public:
    Planner(const Catalog& catalog, std::vector<std::string>& warnings) : catalog_(catalog), warnings_(warnings) {}

    Layout Run() {
        const auto& program = catalog_.program();
        FindNextStarts();
        std::vector<Event> events;
        events.resize(std::max<std::size_t>(program.functions.size(), 1) - 1);
        std::uint32_t next = static_cast<std::uint32_t>(program.globals.size());
        for (std::uint32_t f = static_cast<std::uint32_t>(program.functions.size()); f-- > 1;) {
            next = DefinedAt(f, next);
            events[f - 1] = {next, f};
        }
        std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.slot < y.slot; });
        for (std::size_t k = 1; k < events.size(); ++k)
            if (events[k].function < events[k - 1].function)
                warnings_.push_back("function records are out of definition order; the rebuild numbers them anew");

        std::size_t nextEvent = 0;
        const std::vector<std::uint32_t> gaps = UnnamedSlots();
        std::size_t nextGap = 0;
        // Events and unnamed globals, in the order of their slots, up to `slot`.
        const auto catchUp = [&](std::uint32_t slot) {
            for (;;) {
                const bool event = nextEvent < events.size() && events[nextEvent].slot <= slot;
                const bool gap = nextGap < gaps.size() && gaps[nextGap] < slot;
                if (gap && (!event || gaps[nextGap] < events[nextEvent].slot))
                    layout_.items.push_back({TopItem::Kind::kUnnamed, gaps[nextGap++], kNoIndex, 0});
                else if (event)
                    AddEvent(events[nextEvent++]);
                else
                    return;
            }
        };
        std::vector<Body> ranges = catalog_.bodies();
        std::sort(ranges.begin(), ranges.end(), [](const Body& x, const Body& y) { return x.firstSlot < y.firstSlot; });
        std::size_t range = 0;
        const std::uint32_t defs = static_cast<std::uint32_t>(program.globalDefs.size());
        std::uint32_t highest = 0;  // the highest slot allocated so far
        for (std::uint32_t d = 0; d < defs; ++d) {
            const std::uint32_t slot = catalog_.Slot(d);
            while (range < ranges.size() && ranges[range].endSlot <= slot) ++range;
            // A local that other bodies name is a global (newer fteqcc's array accessors).
            const bool bodys =
                range < ranges.size() && ranges[range].firstSlot <= slot && catalog_.BodyAt(slot) != kNoIndex;
            // A definition sharing an earlier slot (fteqcc's constants) comes after whatever
            // was allocated before it, and after a body defined next only where that body tells
            // it came first. fteqcc may keep the locals in an area above all globals: only
            // globals count here.
            catchUp(bodys || slot >= highest ? slot : highest);
            while (!bodys && slot < highest && nextEvent < events.size() && events[nextEvent].slot == highest + 1 &&
                   ComesAfterBody(d, highest, events[nextEvent].function))
                AddEvent(events[nextEvent++]);
            if (!bodys) highest = std::max(highest, slot);
            if (bodys) continue;
            if (catalog_.IsImmediate(d) && nextEvent < events.size() && IsStrippedConstant(d, events[nextEvent].function)) {
                layout_.items.push_back({TopItem::Kind::kDeclaration, d, kNoIndex, 0});
                continue;
            }
            if (slot < kReservedSlots || catalog_.IsComponent(d) || catalog_.IsImmediate(d) || IsStructHead(d) ||
                IsDeclaredAgain(d))
                continue;
            const std::uint32_t function = catalog_.FunctionOf(d);
            if (function != kNoIndex && catalog_.DefOfFunction(function) == d) {
                // Defined right here, or declared first and defined further on (also when
                // another function's definition took slots between).
                const bool nextDefined = nextEvent >= events.size() || events[nextEvent].function == function ||
                                         events[nextEvent].slot >= DefinedAt(function, 0);
                if (nextDefined && DefinedHere(d, function)) continue;
                if (nextEvent < events.size() && IsThinkOf(d, events[nextEvent].function)) continue;
            }
            layout_.items.push_back({TopItem::Kind::kDeclaration, d, kNoIndex, 0});
        }
        catchUp(std::numeric_limits<std::uint32_t>::max());
        DropPrototypesBeforeTheirDefinitions();
        if (catalog_.dialect() == Dialect::kHexenC) FindFieldUnions();
        AssignFiles();
        return std::move(layout_);
    }

private:
    // Newer fteqcc's definition of a struct global at its first member's slot, which names its
    // members `name.member`: Debian's fteqcc would give `void name;` a slot of its own.
    bool IsStructHead(std::uint32_t def) const {
        const std::string_view name = catalog_.Name(def);
        if (name.empty()) return false;
        for (const std::uint32_t other : catalog_.DefsAt(catalog_.Slot(def))) {
            const std::string_view member = catalog_.Name(other);
            if (other != def && member.size() > name.size() && member.starts_with(name) && member[name.size()] == '.')
                return true;
        }
        return false;
    }

    // Newer fteqcc defines a global again in each class that names it (`this`), at one slot:
    // the source declares it once.
    bool IsDeclaredAgain(std::uint32_t def) const {
        if (catalog_.Name(def).empty()) return false;
        for (const std::uint32_t other : catalog_.DefsAt(catalog_.Slot(def))) {
            if (other >= def) return false;
            if (catalog_.Name(other) == catalog_.Name(def) && catalog_.Type(other) == catalog_.Type(def)) return true;
        }
        return false;
    }

    bool BodyReads(std::uint32_t function, std::uint32_t slot) const {
        const std::uint32_t b = catalog_.BodyOf(function);
        if (b == kNoIndex) return false;
        const auto& statements = catalog_.program().statements;
        const Body& body = catalog_.bodies()[b];
        return std::any_of(statements.begin() + body.firstStatement, statements.begin() + body.endStatement,
                           [&](const program::Instruction& s) { return s.a == slot || s.b == slot || s.c == slot; });
    }

    // Where the compiler's next free slot stood at the definition: qcc records it as parm_start;
    // a builtin's parm_start from other compilers says nothing, so its global's place stands in,
    // or for a builtin without one, where the function after it was defined.
    std::uint32_t DefinedAt(std::uint32_t function, std::uint32_t next) const {
        const auto& functions = catalog_.program().functions;
        const std::uint32_t parmStart = static_cast<std::uint32_t>(std::max(functions[function].parmStart, 0));
        if (catalog_.BodyOf(function) == kNoIndex) {
            const std::uint32_t def = catalog_.DefOfFunction(function);
            if (def == kNoIndex) return next;
            return std::max(parmStart, catalog_.Slot(def) + 1);
        }
        if (parmStart >= kReservedSlots) return parmStart;
        // A body recorded at slot 0 took no slots: it came just before the next that did.
        return nextStart_[function];
    }

    // By function, where the next body recorded with slots of its own starts; past the last
    // global after the last one.
    void FindNextStarts() {
        const auto& functions = catalog_.program().functions;
        nextStart_.assign(functions.size(), static_cast<std::uint32_t>(catalog_.program().globals.size()));
        for (std::size_t f = functions.size(); f-- > 1;) {
            const std::size_t next = f + 1;
            if (next == functions.size()) continue;
            const bool starts = catalog_.BodyOf(static_cast<std::uint32_t>(next)) != kNoIndex &&
                                functions[next].parmStart >= std::int32_t{kReservedSlots};
            nextStart_[f] = starts ? static_cast<std::uint32_t>(functions[next].parmStart) : nextStart_[next];
        }
    }

    // Whether a definition sharing an earlier slot came before the body defined next, at
    // `highest` + 1: when the next definition takes that slot, unless that body's immediates
    // or its own global end at `highest` (its definition then came first).
    // Whether a constant sharing an earlier slot comes after the body defined next, at highest + 1:
    // the body reads the highest slot (its own literal), a function was defined right there, or
    // what follows the constant (past a run of such constants) is not that body's next slot.
    bool ComesAfterBody(std::uint32_t def, std::uint32_t highest, std::uint32_t function) const {
        const std::uint32_t defs = static_cast<std::uint32_t>(catalog_.program().globalDefs.size());
        std::uint32_t next = def + 1;
        while (next < defs && catalog_.Slot(next) <= highest) ++next;
        if (next >= defs || catalog_.Slot(next) != highest + 1 || BodyReads(function, highest)) return true;
        const auto sharing = catalog_.DefsAt(highest);
        return std::any_of(sharing.begin(), sharing.end(), [&](std::uint32_t d) {
            const std::uint32_t defined = catalog_.FunctionOf(d);
            return defined != kNoIndex && catalog_.DefOfFunction(defined) == d && DefinedAt(defined, 0) == highest + 1;
        });
    }

    // Whether nothing was allocated between a function's global and its definition but the
    // immediates its own body names first (fteqcc puts them below the parm_start of a body
    // without locals). A definition sharing an earlier slot allocated nothing.
    bool DefinedHere(std::uint32_t def, std::uint32_t function) {
        const std::uint32_t defs = static_cast<std::uint32_t>(catalog_.program().globalDefs.size());
        const std::uint32_t start = DefinedAt(function, 0);
        const auto allocatedNothingElse = [&](std::uint32_t next) {
            const std::uint32_t slot = catalog_.Slot(next);
            if (slot <= catalog_.Slot(def)) return true;
            return slot < start && catalog_.IsImmediate(next) && SlotsNamedBy(function).contains(slot);
        };
        std::uint32_t next = def + 1;
        while (next < defs && allocatedNothingElse(next)) ++next;
        return next >= defs || catalog_.Slot(next) >= start || NextFunctionsGlobal(function, next);
    }

    // A body recorded at slot 0 took no slots of its own: the function after it naming the
    // next global says nothing came between.
    bool NextFunctionsGlobal(std::uint32_t function, std::uint32_t def) const {
        const auto& functions = catalog_.program().functions;
        return functions[function].parmStart < std::int32_t{kReservedSlots} && function + 1 < functions.size() &&
               catalog_.DefOfFunction(function + 1) == def;
    }

    // A prototype just before its own definition builds the same image as none, and a rebuild
    // reads it as none.
    void DropPrototypesBeforeTheirDefinitions() {
        auto& items = layout_.items;
        std::size_t kept = 0;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const bool redundant = items[k].kind == TopItem::Kind::kDeclaration && k + 1 < items.size() &&
                                   items[k + 1].kind == TopItem::Kind::kDefinition && items[k + 1].def == items[k].def;
            if (!redundant) items[kept++] = items[k];
        }
        items.resize(kept);
    }

    // fteqcc saves the functions that source declares, but not one that a frame header named
    // first: the header itself must declare it again.
    bool IsThinkOf(std::uint32_t def, std::uint32_t function) const {
        const auto& program = catalog_.program();
        const std::uint32_t body = catalog_.BodyOf(function);
        if (!catalog_.ByFteqcc() || body == kNoIndex || program::IsSaved(program.globalDefs[def])) return false;
        const auto& first = program.statements[catalog_.bodies()[body].firstStatement];
        return FormOf(first.op) == Form::kState && first.b == catalog_.Slot(def);
    }

    // From its defaults on, fteqcc drops the definition of a global that nothing names but
    // keeps its slot: one that no definition covers, no function owns and no statement uses,
    // between other globals' definitions or functions' slots (temporaries outside functions
    // leave such slots too, and fteqcc pads the end).
    std::vector<std::uint32_t> UnnamedSlots() const {
        std::vector<std::uint32_t> gaps;
        if (!catalog_.ByFteqcc()) return gaps;
        const auto& program = catalog_.program();
        std::vector<bool> defined(program.globals.size(), false);
        std::vector<bool> used(program.globals.size(), false);
        const auto cover = [](std::vector<bool>& slots, std::uint64_t slot, std::uint64_t size) {
            for (std::uint64_t k = slot; k < slot + size && k < slots.size(); ++k) slots[k] = true;
        };
        for (std::uint32_t d = 0; d < program.globalDefs.size(); ++d) {
            cover(defined, catalog_.Slot(d), catalog_.Extent(d));
            // The word before an array holds its length.
            if (catalog_.ArrayLength(d) != 0 && catalog_.Slot(d) > 0) cover(defined, catalog_.Slot(d) - 1, 1);
        }
        for (const Body& body : catalog_.bodies()) cover(used, body.firstSlot, body.endSlot - body.firstSlot);
        for (const auto& s : program.statements) {
            const std::uint32_t operands[3] = {s.a, s.b, s.c};
            for (int k = 0; k < 3; ++k)
                if (const std::uint32_t type = OperandBase(s.op, k); type != kVoid) cover(used, operands[k], SizeOf(type));
        }
        // A global's definition or a function's slots, not a temporary's.
        const auto isGlobal = [&](std::uint32_t slot) {
            return catalog_.BodyAt(slot) != kNoIndex || (defined[slot] && catalog_.BodyAt(slot) == kNoIndex);
        };
        std::uint32_t slot = kReservedSlots;
        while (slot < defined.size()) {
            std::uint32_t end = slot;
            while (end < defined.size() && !defined[end] && !used[end]) ++end;
            if (end > slot && end < defined.size() && isGlobal(slot - 1) && isGlobal(end))
                for (std::uint32_t k = slot; k < end; ++k) gaps.push_back(k);
            slot = end + 1;
        }
        return gaps;
    }

    // fteqcc drops the name of a constant that nothing names but keeps its value as an
    // immediate, the first definition in its slot. The function compiled next reads the
    // immediates of its own literals.
    bool IsStrippedConstant(std::uint32_t def, std::uint32_t next) {
        const std::uint32_t slot = catalog_.Slot(def);
        // A damaged definition's slot may lie past the globals, where nothing is defined.
        const auto defs = catalog_.DefsAt(slot);
        if (!catalog_.ByFteqcc() || defs.empty() || defs.front() != def || catalog_.BodyAt(slot) != kNoIndex) return false;
        // A constant's slot that a function defined before it reads is a literal's: a later
        // constant shares the slot an earlier literal has, not the other way round.
        const std::uint32_t firstReader = FirstReaderStart(slot);
        if (firstReader != kNoIndex && firstReader < slot) return false;
        return !SlotsNamedBy(next).contains(slot);
    }

    // The lowest first slot of the bodies whose statements read `slot`, or kNoIndex.
    std::uint32_t FirstReaderStart(std::uint32_t slot) {
        if (firstReaderStart_.empty()) {
            firstReaderStart_.assign(catalog_.program().globals.size(), kNoIndex);
            std::uint32_t slots[3];
            for (const Body& body : catalog_.bodies()) {
                for (std::uint32_t i = body.firstStatement; i < body.endStatement; ++i)
                    for (int k = ReadSlots(catalog_.program().statements[i], slots); k-- > 0;)
                        if (slots[k] < firstReaderStart_.size())
                            firstReaderStart_[slots[k]] = std::min(firstReaderStart_[slots[k]], body.firstSlot);
            }
        }
        return slot < firstReaderStart_.size() ? firstReaderStart_[slot] : kNoIndex;
    }

    // The slots a function's statements name, kept for the function last asked about.
    const std::unordered_set<std::uint32_t>& SlotsNamedBy(std::uint32_t function) {
        if (function == namedFunction_) return named_;
        namedFunction_ = function;
        named_.clear();
        const std::uint32_t body = catalog_.BodyOf(function);
        if (body == kNoIndex) return named_;
        const auto& program = catalog_.program();
        for (std::uint32_t i = catalog_.bodies()[body].firstStatement; i < catalog_.bodies()[body].endStatement; ++i)
            named_.insert({program.statements[i].a, program.statements[i].b, program.statements[i].c});
        return named_;
    }

    void AddEvent(const Event& e) {
        const bool builtin = catalog_.BodyOf(e.function) == kNoIndex;
        layout_.items.push_back({builtin ? TopItem::Kind::kBuiltin : TopItem::Kind::kDefinition,
                                 catalog_.DefOfFunction(e.function), e.function, 0});
    }

    // The field a declaration declares, or kNoIndex.
    std::uint32_t FieldOf(const TopItem& item) const {
        if (item.kind != TopItem::Kind::kDeclaration || catalog_.Type(item.def) != kField) return kNoIndex;
        return catalog_.FieldDefOf(item.def);
    }
    std::uint32_t FieldStart(std::uint32_t field) const { return catalog_.program().fieldDefs[field].offset; }
    std::uint32_t FieldEnd(std::uint32_t field) const {
        return FieldStart(field) + SizeOf(program::TypeOf(catalog_.program().fieldDefs[field]));
    }

    // hcc gives each struct of a union the offset the union starts at: a field declared below
    // the offsets given so far begins a struct of the union that the fields before began.
    void FindFieldUnions() {
        auto& items = layout_.items;
        std::uint32_t given = 0;  // one past the highest offset given so far
        std::uint32_t unions = 0;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const std::uint32_t field = FieldOf(items[k]);
            if (field == kNoIndex) continue;
            if (FieldStart(field) >= given) {
                given = std::max(given, FieldEnd(field));
                continue;
            }
            // The union's first struct: the fields just before, from the one at its start.
            const std::uint32_t start = FieldStart(field);
            std::size_t first = k;
            while (first > 0) {
                const std::uint32_t before = FieldOf(items[first - 1]);
                if (before == kNoIndex || FieldStart(before) < start) break;
                --first;
                if (FieldStart(before) == start) break;
            }
            if (first == k || FieldStart(FieldOf(items[first])) != start) continue;
            std::uint32_t member = 0;
            for (std::size_t m = first; m < k; ++m) items[m] = InUnion(items[m], unions, member);
            std::uint32_t end = start;
            std::size_t m = k;
            for (; m < items.size(); ++m) {
                const std::uint32_t f = FieldOf(items[m]);
                if (f == kNoIndex || (FieldStart(f) != start && FieldStart(f) != end)) break;
                if (FieldStart(f) == start) ++member;
                end = FieldEnd(f);
                given = std::max(given, end);
                items[m] = InUnion(items[m], unions, member);
            }
            ++unions;
            k = m - 1;
        }
    }

    static TopItem InUnion(TopItem item, std::uint32_t fieldUnion, std::uint32_t member) {
        item.fieldUnion = fieldUnion;
        item.unionStruct = member;
        return item;
    }

    std::string FileName(std::uint32_t function) const {
        const auto& program = catalog_.program();
        std::string name(program.String(program.functions[function].fileOffset));
        if (!IsSafePath(name)) name = "source.qc";
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    }

    // Declarations go with the definition before them, prototypes with the one they announce
    // (a file usually starts with its own prototypes). A file met again after another becomes
    // a file of its own, since progs.src reads each once.
    void AssignFiles() {
        auto& items = layout_.items;
        // The items keep each name by number, and a function's file is spelled once per file
        // name in the image: copying a name for each item was 2% of a run on nodogs.
        std::vector<std::string> names;
        std::unordered_map<std::string, std::uint32_t> numbers;
        const auto number = [&](std::string name) {
            const auto [known, added] = numbers.try_emplace(std::move(name), static_cast<std::uint32_t>(names.size()));
            if (added) names.push_back(known->first);
            return known->second;
        };
        std::unordered_map<std::int32_t, std::uint32_t> byOffset;
        const auto fileOf = [&](std::uint32_t function) {
            const std::int32_t offset = catalog_.program().functions[function].fileOffset;
            const auto known = byOffset.find(offset);
            return known != byOffset.end() ? known->second : byOffset.emplace(offset, number(FileName(function))).first->second;
        };
        std::vector<std::uint32_t> files(items.size(), kNoIndex);
        std::uint32_t ahead = kNoIndex;
        for (std::size_t k = items.size(); k-- > 0;) {
            if (items[k].kind == TopItem::Kind::kBuiltin || items[k].kind == TopItem::Kind::kDefinition) {
                ahead = static_cast<std::uint32_t>(k);
                files[k] = fileOf(items[k].function);
            } else if (ahead != kNoIndex && items[k].kind == TopItem::Kind::kDeclaration &&
                       catalog_.FunctionOf(items[k].def) != kNoIndex) {
                files[k] = files[ahead];
            }
        }
        std::uint32_t previous = ahead != kNoIndex ? files[ahead] : number("source.qc");
        for (auto& file : files) {
            if (file == kNoIndex) file = previous;
            previous = file;
        }
        std::vector<std::uint32_t> uses(names.size(), 0);
        std::uint32_t current = kNoIndex;
        for (std::size_t k = 0; k < items.size(); ++k) {
            if (layout_.files.empty() || files[k] != current) {
                current = files[k];
                const std::uint32_t seen = uses[current]++;
                std::string path = names[current];
                if (seen) {
                    const std::size_t dot = path.rfind('.');
                    path.insert(dot == std::string::npos || dot < path.rfind('/') + 1 ? path.size() : dot,
                                "_" + std::to_string(seen + 1));
                }
                layout_.files.push_back(path);
            }
            items[k].file = static_cast<std::uint32_t>(layout_.files.size() - 1);
        }
        if (layout_.files.empty()) layout_.files.push_back("source.qc");
    }

    const Catalog& catalog_;
    std::vector<std::string>& warnings_;
    Layout layout_;
    std::vector<std::uint32_t> nextStart_;
    std::uint32_t namedFunction_ = kNoIndex;
    std::unordered_set<std::uint32_t> named_;
    std::vector<std::uint32_t> firstReaderStart_;  // by slot: FirstReaderStart
};

}  // namespace

Layout PlanLayout(const Catalog& catalog, std::vector<std::string>& warnings) {
    return Planner(catalog, warnings).Run();
}

}  // namespace morlo::recovery
