#include "recovery/catalog.h"

#include <algorithm>
#include <bit>
#include <string>
#include <unordered_map>

#include "recovery/operations.h"

namespace morlo::recovery {

Catalog::Catalog(const program::Program& program) : program_(program) {
    ReadNames();
    IndexSlots();
    byFteqcc_ = std::any_of(program.globalDefs.begin(), program.globalDefs.end(), [](const program::Definition& d) {
        return program::TypeOf(d) == kFunction && program::IsSaved(d);
    });
    atFteqccDefaults_ = std::any_of(program.statements.begin(), program.statements.end(), [](const auto& s) {
        return FormOf(s.op) == Form::kBinary && s.c >= kFirstParmSlot && s.c < kReservedSlots;
    });
    MarkComponents();
    MarkNamedImmediates();
    FindDialect();
    FindBodies();
    FindImmediates();
    FindArrays();
    FindPointees();
    FindWrites();
    FindIntegerReads();
    ReleaseLocalsOtherBodiesName();
    FindNoEntity();
    FindExtraParameters();
    MarkTemporaries();
}

void Catalog::FindExtraParameters() {
    for (const Body& body : bodies_) {
        const auto& record = program_.functions[body.function];
        if (record.paramCount != 8) continue;
        std::uint32_t slot = body.firstSlot;
        for (int k = 0; k < 8; ++k) slot += record.paramSizes[k];
        std::vector<ExtraParameter> extra;
        for (std::uint32_t i = body.firstStatement; i < body.endStatement; ++i) {
            const auto& s = program_.statements[i];
            if (FormOf(s.op) != Form::kStore || s.b != slot || s.a < kReservedSlots ||
                (s.a >= body.firstSlot && s.a < slot) || !IsNameless(s.a))
                break;
            // Where fteqcc left out the local's name or definition, only calls storing into the
            // global tell it from a constant.
            const std::uint32_t def = DefsAt(slot).empty() ? kNoIndex : DefFor(slot, OperandBase(s.op, 0));
            if ((def != kNoIndex && IsImmediate(def)) || (IsNameless(slot) && !IsWritten(s.a))) break;
            const std::uint32_t size = SizeOf(OperandBase(s.op, 0));
            extra.push_back({s.a, def, size});
            extraParameterSlots_.push_back(s.a);
            slot += size;
        }
        if (!extra.empty()) extraParameters_.emplace(body.function, std::move(extra));
    }
    std::sort(extraParameterSlots_.begin(), extraParameterSlots_.end());
}

bool Catalog::IsNameless(std::uint32_t slot) const {
    const auto defs = DefsAt(slot);
    return std::all_of(defs.begin(), defs.end(), [&](std::uint32_t def) { return Name(def).empty(); });
}

std::span<const ExtraParameter> Catalog::ExtraParametersOf(std::uint32_t function) const {
    const auto found = extraParameters_.find(function);
    if (found == extraParameters_.end()) return {};
    return found->second;
}

void Catalog::ReadNames() {
    names_.reserve(program_.globalDefs.size());
    for (const auto& d : program_.globalDefs) names_.push_back(program_.String(d.nameOffset));
}

bool Catalog::Uncovered(std::uint32_t slot) const {
    return slot >= kReservedSlots && DefsAt(slot).empty() && VectorAround(slot) == kNoIndex;
}

void Catalog::MarkTemporaries() {
    temporary_.resize(slotStart_.size() - 1);
    for (std::uint32_t slot = 0; slot < temporary_.size(); ++slot) temporary_[slot] = Uncovered(slot);
}

void Catalog::FindPointees() {
    if (dialect_ != Dialect::kFte) return;
    pointee_.assign(program_.globalDefs.size(), kVoid);
    loadedAsPointer_.assign(program_.globalDefs.size(), false);
    const auto point = [&](std::uint32_t slot, std::uint32_t type) {
        for (const std::uint32_t d : DefsAt(slot))
            if (Type(d) == kPointer && pointee_[d] == kVoid) pointee_[d] = type;
    };
    const auto pointField = [&](std::uint32_t pointer, std::uint32_t field) {
        const std::uint32_t fieldDef = DefFor(field, kField);
        if (fieldDef == kNoIndex || Type(fieldDef) != kField) return;
        for (const std::uint32_t d : DefsAt(pointer))
            if (Type(d) == kPointer) pointeeField_.emplace(d, fieldDef);
    };
    for (const auto& s : program_.statements) {
        const Form form = FormOf(s.op);
        if (form == Form::kLoadPointer && OperandBase(s.op, 2) == kField) pointField(s.a, s.c);
        if (form == Form::kStorePointer && OperandBase(s.op, 0) == kField) pointField(s.b, s.a);
        if (form == Form::kLoadPointer) point(s.a, OperandBase(s.op, 2));
        constexpr std::uint32_t kLoadPointerFromField = 153;
        if (s.op == kLoadPointerFromField)
            for (const std::uint32_t d : DefsAt(s.b)) loadedAsPointer_[d] = true;
        // STOREP_IF and STOREP_FI convert the value to what the pointer points at.
        constexpr std::uint32_t kIntToFloat = 128;
        constexpr std::uint32_t kFloatToInt = 129;
        if (form == Form::kStorePointer)
            point(s.b, s.op == kIntToFloat ? kFloat : s.op == kFloatToInt ? kInteger : OperandBase(s.op, 0));
    }
}

void Catalog::FindWrites() {
    written_.assign(program_.globals.size(), false);
    const auto mark = [&](std::uint64_t slot, std::uint32_t size) {
        for (std::uint64_t k = slot; k < slot + size && k < written_.size(); ++k) written_[k] = true;
    };
    for (const auto& s : program_.statements) {
        const Form form = FormOf(s.op);
        if (const std::uint32_t result = ResultSlot(s); result != kNoIndex) mark(result, SizeOf(OperandBase(s.op, 2)));
        if (form == Form::kStore || form == Form::kCompoundStore) mark(s.b, SizeOf(OperandBase(s.op, 1)));
        constexpr std::uint32_t kStoreFloat = 31;
        if (s.op == kStoreFloat && s.b >= kFirstParmSlot && s.b < kReservedSlots) argumentsBySize_ = true;
    }
}

void Catalog::FindIntegerReads() {
    if (dialect_ != Dialect::kFte) return;
    readAsInteger_.assign(program_.globals.size(), false);
    for (const auto& s : program_.statements) {
        // A jump's offset and a bound are numbers, not slots.
        const Form form = FormOf(s.op);
        const int slotOperands = form == Form::kGoto                                                           ? 0
                                 : form == Form::kIf || form == Form::kIfNot || form == Form::kBoundCheck ? 1
                                                                                                           : 2;
        const std::uint32_t operands[2] = {s.a, s.b};
        for (int k = 0; k < slotOperands; ++k)
            if (OperandBase(s.op, k) == kInteger && operands[k] < readAsInteger_.size())
                readAsInteger_[operands[k]] = true;
    }
}

// What the compilers name as their immediates: known before the bodies are, which ask.
void Catalog::MarkNamedImmediates() {
    immediate_.assign(program_.globalDefs.size(), false);
    for (std::uint32_t d = 0; d < immediate_.size(); ++d) immediate_[d] = Name(d) == "IMMEDIATE" || Name(d) == "I+";
}

// fteqcc from -O1 on leaves immediates, parameters and locals unnamed. An unnamed definition
// that nothing writes and no parameter takes is an immediate.
void Catalog::FindImmediates() {
    const auto& defs = program_.globalDefs;
    std::vector<bool> candidate(program_.globals.size(), false);
    for (std::uint32_t d = 0; d < defs.size(); ++d) {
        const std::string_view name = Name(d);
        const std::uint32_t type = Type(d);
        if (name.empty() && !program::IsSaved(defs[d]) && (type == kFloat || type == kVector || type == kString) &&
            std::uint64_t{Slot(d)} + SizeOf(type) <= program_.globals.size())
            candidate[Slot(d)] = true;
    }
    // A newer fteqcc keeps some float immediates as ints; only float operations read those.
    std::vector<bool> integer(program_.globals.size(), false);
    for (std::uint32_t d = 0; d < defs.size(); ++d)
        if (Name(d).empty() && !program::IsSaved(defs[d]) && Type(d) == kInteger && Slot(d) < integer.size())
            candidate[Slot(d)] = integer[Slot(d)] = true;
    const auto written = [&](std::uint32_t slot, std::uint32_t type) {
        for (std::uint64_t k = slot; k < std::uint64_t{slot} + SizeOf(type) && k < candidate.size(); ++k) candidate[k] = false;
    };
    for (const auto& s : program_.statements) {
        if (FormOf(s.op) == Form::kStore) written(s.b, OperandBase(s.op, 1));
        if (const std::uint32_t result = ResultSlot(s); result != kNoIndex) written(result, OperandBase(s.op, 2));
        const std::uint32_t operands[2] = {s.a, s.b};
        for (int k = 0; k < 2; ++k)
            if (operands[k] < integer.size() && integer[operands[k]] && OperandBase(s.op, k) != kFloat)
                candidate[operands[k]] = false;
    }
    for (const Body& body : bodies_) {
        const auto& record = program_.functions[body.function];
        std::uint32_t slot = body.firstSlot;
        for (int k = 0; k < std::clamp(record.paramCount, 0, 8); ++k)
            for (std::uint32_t n = 0; n < record.paramSizes[k] && slot < candidate.size(); ++n) candidate[slot++] = false;
    }
    // A float local nothing writes still holds zero, where fteqcc shares the zero it has.
    for (std::uint32_t d = 0; d < defs.size(); ++d) {
        if (immediate_[d] || !Name(d).empty() || Slot(d) >= candidate.size() || !candidate[Slot(d)]) continue;
        immediate_[d] = Type(d) != kFloat || program_.Global(Slot(d)) != 0 || BodyAt(Slot(d)) == kNoIndex;
    }
    for (std::uint32_t d = 0; d < defs.size(); ++d) {
        if (Type(d) != kFloat || !IsConstantType(d) || BodyAt(Slot(d)) != kNoIndex || Slot(d) >= program_.globals.size())
            continue;
        const auto [it, added] = floatConstants_.emplace(std::bit_cast<float>(program_.Global(Slot(d))), Slot(d));
        if (!added) it->second = std::min(it->second, Slot(d));
    }
}

// An array is what FETCH_GBL indexes, or a global whose slot before holds no definition
// outside every function body: the length word. Its elements must fit before the next global.
void Catalog::FindArrays() {
    arrayLength_.assign(program_.globalDefs.size(), 0);
    if (dialect_ == Dialect::kFte) FindNamedElements();
    if (dialect_ != Dialect::kHexenC) return;
    auto mark = [&](std::uint32_t def) {
        const std::uint32_t slot = Slot(def);
        if (arrayLength_[def] != 0 || slot <= kReservedSlots || !DefsAt(slot - 1).empty()) return;
        const std::uint64_t length = std::uint64_t{program_.Global(slot - 1)} + 1;
        const std::uint64_t end = slot + SizeOf(Type(def)) * length;
        if (end > program_.globals.size()) return;
        for (std::uint64_t k = slot + 1; k < end; ++k)
            if (!DefsAt(static_cast<std::uint32_t>(k)).empty()) return;
        arrayLength_[def] = static_cast<std::uint32_t>(length);
    };
    for (const auto& s : program_.statements)
        if (s.op >= 80 && s.op <= 84)
            for (const std::uint32_t def : DefsAt(s.a)) mark(def);
    std::uint64_t covered = 0;  // one past the last array's elements met so far
    for (std::uint32_t d = 0; d < program_.globalDefs.size(); ++d) {
        const std::uint32_t type = Type(d);
        const bool element = type == kFloat || type == kVector || type == kString || type == kEntity || type == kFunction;
        if (arrayLength_[d] == 0 && element && !IsImmediate(d) && !IsComponent(d) && Slot(d) > covered &&
            Slot(d) > kReservedSlots && BodyAt(Slot(d) - 1) == kNoIndex)
            mark(d);
        if (arrayLength_[d] != 0) covered = std::uint64_t{Slot(d)} + Extent(d);
    }
}

// fteqcc names each element after the first: `a[1]`, `a[2]` ... follow `a`, each with its
// components when they are vectors. The elements are the array's, not globals of their own.
std::string_view ArrayBaseName(std::string_view name) {
    return name.ends_with("[0]") ? name.substr(0, name.size() - 3) : name;
}

void Catalog::FindNamedElements() {
    const std::uint32_t defs = static_cast<std::uint32_t>(program_.globalDefs.size());
    for (std::uint32_t d = 0; d < defs; ++d) {
        if (IsImmediate(d) || IsComponent(d) || Slot(d) < kReservedSlots) continue;
        // A struct's array member names its first element too: `s.a[0]`, `s.a[1]`, ...
        const std::string name(ArrayBaseName(Name(d)));
        std::uint32_t length = 1;
        for (std::uint32_t e = d + 1; e < defs; ++e) {
            if (IsComponent(e)) continue;
            if (Name(e) != name + "[" + std::to_string(length) + "]" ||
                std::uint64_t{Slot(e)} != Slot(d) + std::uint64_t{SizeOf(Type(d))} * length || Type(e) != Type(d))
                break;
            component_[e] = true;
            ++length;
        }
        if (length > 1) arrayLength_[d] = length;
    }
}

// fteqcc emits some of Hexen II's opcodes too, so one of its own, or its header, decides first.
void Catalog::FindDialect() {
    const bool fteHeader = program_.version == 7 && (program_.layout == program::RecordLayout::kStandard ||
                                                      program_.layout == program::RecordLayout::kFte32);
    bool hexen = false;
    for (const auto& s : program_.statements) {
        if (s.op >= kCall1H) {
            dialect_ = Dialect::kFte;
            return;
        }
        const bool hexenOpcode = s.op >= 66 && s.op <= 104;
        const bool argumentInCall = s.op > kCall0 && s.op <= kCall0 + 8 && s.b != 0;
        hexen = hexen || hexenOpcode || argumentInCall;
    }
    dialect_ = fteHeader ? Dialect::kFte : hexen ? Dialect::kHexenC : Dialect::kQuakeC;
}

void Catalog::IndexSlots() {
    const auto& defs = program_.globalDefs;
    const std::size_t slots = program_.globals.size() + 1;
    slotStart_.assign(slots + 1, 0);
    for (const auto& d : defs)
        if (d.offset < slots) ++slotStart_[d.offset + 1];
    for (std::size_t s = 0; s < slots; ++s) slotStart_[s + 1] += slotStart_[s];
    defsBySlot_.resize(slotStart_[slots]);
    std::vector<std::uint32_t> fill(slotStart_.begin(), slotStart_.end() - 1);
    for (std::uint32_t i = 0; i < defs.size(); ++i)
        if (defs[i].offset < slots) defsBySlot_[fill[defs[i].offset]++] = i;

    // A field-typed global holds its field's offset and shares its name.
    std::unordered_map<std::string, std::uint32_t> fields;
    for (std::uint32_t f = 0; f < program_.fieldDefs.size(); ++f) {
        const auto& field = program_.fieldDefs[f];
        fields.emplace(std::string(program_.String(field.nameOffset)) + '\0' + std::to_string(field.offset), f);
    }
    fieldDefOf_.assign(defs.size(), kNoIndex);
    for (std::uint32_t i = 0; i < defs.size(); ++i) {
        if (Type(i) != kField) continue;
        const auto it = fields.find(std::string(Name(i)) + '\0' + std::to_string(program_.Global(Slot(i))));
        if (it != fields.end()) fieldDefOf_[i] = it->second;
    }

    defOfFunction_.assign(program_.functions.size(), kNoIndex);
    for (std::uint32_t i = 0; i < defs.size(); ++i) {
        const std::uint32_t f = FunctionOf(i);
        if (f == kNoIndex || defOfFunction_[f] != kNoIndex) continue;
        // fteqcc from -O1 on leaves builtins' records unnamed: their first global stands in.
        const std::string_view recorded = program_.String(program_.functions[f].nameOffset);
        if (Name(i) == recorded || (recorded.empty() && Type(i) == kFunction)) defOfFunction_[f] = i;
    }
}

void Catalog::MarkComponents() {
    const auto& defs = program_.globalDefs;
    component_.assign(defs.size(), false);
    static constexpr const char* kSuffix[3] = {"_x", "_y", "_z"};
    for (std::uint32_t i = 0; i < defs.size(); ++i) {
        const bool vector = Type(i) == kVector;
        const bool vectorField = Type(i) == kField && fieldDefOf_[i] != kNoIndex &&
                                 program::TypeOf(program_.fieldDefs[fieldDefOf_[i]]) == kVector;
        if (!vector && !vectorField) continue;
        for (std::uint32_t k = 0; k < 3 && i + 1 + k < defs.size(); ++k) {
            const std::uint32_t c = i + 1 + k;
            // A vector's components share its slots; a vector field's follow its own (qcc) or
            // share it (fteqcc).
            const bool placed = Slot(c) == Slot(i) + k || (!vector && Slot(c) == Slot(i) + 1 + k);
            // fteqcc from -O1 on leaves both unnamed.
            const bool named = Name(i).empty() ? Name(c).empty() : Name(c) == std::string(Name(i)) + kSuffix[k];
            if (!placed || !named) break;
            component_[c] = true;
        }
    }
}

void Catalog::FindNoEntity() {
    for (std::uint32_t d = 0; d < program_.globalDefs.size(); ++d)
        if (Type(d) == kEntity && Name(d) == "world" && !IsWritten(Slot(d)) && program_.Global(Slot(d)) == 0) {
            noEntity_ = d;
            return;
        }
}

void Catalog::FindBodies() {
    const auto& functions = program_.functions;
    bodyOf_.assign(functions.size(), kNoIndex);
    for (std::uint32_t f = 1; f < functions.size(); ++f) {
        const auto& record = functions[f];
        if (record.IsBuiltin() || static_cast<std::uint64_t>(record.firstStatement) >= program_.statements.size())
            continue;
        if (record.paramCount > 0 && record.locals == 0 && dialect_ != Dialect::kFte) localsEndAtLastDeclaration_ = true;
        Body body;
        body.function = f;
        body.firstStatement = static_cast<std::uint32_t>(record.firstStatement);
        // Every slot a compilation allocates is a global, whatever a damaged record claims.
        const std::uint64_t globals = program_.globals.size();
        body.firstSlot = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::max(record.parmStart, 0), globals));
        std::uint64_t end = body.firstSlot + static_cast<std::uint64_t>(std::max(record.locals, 0));
        std::uint64_t parms = body.firstSlot;
        for (int k = 0; k < std::clamp(record.paramCount, 0, 8); ++k) parms += record.paramSizes[k];
        body.endSlot = static_cast<std::uint32_t>(std::min(std::max(end, parms), globals));
        bodies_.push_back(body);
    }
    std::vector<std::uint32_t> byStatement(bodies_.size());
    for (std::uint32_t i = 0; i < byStatement.size(); ++i) byStatement[i] = i;
    std::sort(byStatement.begin(), byStatement.end(), [&](std::uint32_t x, std::uint32_t y) {
        return bodies_[x].firstStatement < bodies_[y].firstStatement;
    });
    for (std::size_t k = 0; k < byStatement.size(); ++k) {
        Body& body = bodies_[byStatement[k]];
        body.endStatement = k + 1 < byStatement.size() ? bodies_[byStatement[k + 1]].firstStatement
                                                       : static_cast<std::uint32_t>(program_.statements.size());
    }
    // qcc gives every result a fresh slot above the function's parm_start; fteqcc -O0 keeps them
    // apart from the locals, and later ones pool them above every function's.
    bool resultsInside = false;
    bool resultsOutside = false;
    std::vector<std::uint32_t> firstSlots;
    for (const Body& body : bodies_) firstSlots.push_back(body.firstSlot);
    std::sort(firstSlots.begin(), firstSlots.end());
    for (std::uint32_t b = 0; b < bodies_.size(); ++b) {
        Body& body = bodies_[b];
        bodyOf_[body.function] = b;
        // fteqcc's FTE target counts the temporaries inside a function among its locals and
        // shares the others among all functions above the last global: the record is right.
        // Newer fteqcc records parm_start 0 for a function with neither parameters nor locals.
        if (dialect_ == Dialect::kFte || body.firstSlot < kReservedSlots) continue;
        // fteqcc pools some temporaries above every function's locals: a slot of a later
        // function's area is not this one's.
        const auto later = std::upper_bound(firstSlots.begin(), firstSlots.end(), body.firstSlot);
        const std::uint64_t limit = later == firstSlots.end() ? program_.globals.size() : *later;
        for (std::uint32_t i = body.firstStatement; i < body.endStatement; ++i) {
            const auto& s = program_.statements[i];
            std::uint32_t slots[5];
            int count = ReadSlots(s, slots);
            const Form form = FormOf(s.op);
            if (form == Form::kStore) slots[count++] = s.b;
            const std::uint32_t result = ResultSlot(s);
            if (result != kNoIndex) slots[count++] = result;
            if (result != kNoIndex && IsTemporary(result))
                (result >= body.firstSlot && result < limit ? resultsInside : resultsOutside) = true;
            for (int k = 0; k < count; ++k) {
                if (slots[k] < body.firstSlot || slots[k] >= limit) continue;
                // A slot no definition covers counts only as a result, whose size is its
                // writer's: a STORE_V passes a float as well.
                const auto defs = DefsAt(slots[k]);
                const bool written = result != kNoIndex && k == count - 1;
                if (defs.empty() && !written) continue;
                const std::uint32_t size = !defs.empty()          ? SizeOf(Type(defs.front()))
                                           : form == Form::kAddress ? AddressResultSize(s, slots[k])
                                                                    : SizeOf(OperandBase(s.op, 2));
                body.endSlot = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(std::max<std::uint64_t>(body.endSlot, std::uint64_t{slots[k]} + size),
                                            program_.globals.size()));
            }
        }
    }
    // fteqcc's FTE target, and fteqcc at its defaults for some code, shares temporaries among
    // the locals: they say nothing of qcc here.
    if (resultsInside && !resultsOutside && dialect_ != Dialect::kFte && !byFteqcc_) localsEndAtLastDeclaration_ = true;
    // qcc names every definition: one left without a name is fteqcc's, which counts the
    // temporaries among the locals as it pleases.
    const auto unnamed = [&](const program::Definition& d) { return d.offset != 0 && program_.String(d.nameOffset).empty(); };
    if (std::any_of(program_.globalDefs.begin(), program_.globalDefs.end(), unnamed)) localsEndAtLastDeclaration_ = false;
    // A slot is the body's of the latest first slot at or below it, if it lies before that
    // body's end; of bodies with the same first slot, the last one's.
    std::vector<std::uint32_t> bySlot(bodies_.size());
    for (std::uint32_t b = 0; b < bodies_.size(); ++b) bySlot[b] = b;
    std::stable_sort(bySlot.begin(), bySlot.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return bodies_[x].firstSlot < bodies_[y].firstSlot; });
    bodyAt_.assign(program_.globals.size(), kNoIndex);
    for (std::size_t k = 0; k < bySlot.size(); ++k) {
        const Body& body = bodies_[bySlot[k]];
        const std::uint32_t next = k + 1 < bySlot.size() ? bodies_[bySlot[k + 1]].firstSlot : body.endSlot;
        for (std::uint32_t slot = body.firstSlot; slot < std::min(next, body.endSlot); ++slot) bodyAt_[slot] = bySlot[k];
    }
}

// Newer fteqcc reads a function's local array from the accessor functions it writes for it:
// a named variable among a function's locals that another body names is a global to the
// source, which both then reach. (A constant there is one that fteqcc shares, as qcc's literals
// share another function's initialized local: their rebuilds share it again.)
void Catalog::ReleaseLocalsOtherBodiesName() {
    const auto constantType = [](std::uint32_t type) { return type == kFloat || type == kVector || type == kString; };
    if (!byFteqcc_) return;
    std::vector<std::uint32_t> released;
    for (std::uint32_t b = 0; b < bodies_.size(); ++b) {
        for (std::uint32_t i = bodies_[b].firstStatement; i < bodies_[b].endStatement; ++i) {
            const auto& s = program_.statements[i];
            std::uint32_t slots[6];
            int count = ReadSlots(s, slots);
            if (FormOf(s.op) == Form::kStore) slots[count++] = s.b;
            if (const std::uint32_t result = ResultSlot(s); result != kNoIndex) slots[count++] = result;
            for (int k = 0; k < count; ++k) {
                const std::uint32_t owner = BodyAt(slots[k]);
                if (owner == kNoIndex || owner == b || slots[k] < bodies_[owner].firstSlot) continue;
                for (const std::uint32_t def : DefsAt(slots[k]))
                    if (!IsImmediate(def) && !Name(def).empty() && (IsWritten(slots[k]) || !constantType(Type(def))))
                        released.push_back(def);
            }
        }
    }
    for (const std::uint32_t def : released) {
        const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{Slot(def)} + Extent(def), bodyAt_.size());
        for (std::uint64_t slot = Slot(def); slot < end; ++slot) bodyAt_[slot] = kNoIndex;
    }
}

// qcc and hcc allocate an ADDRESS's result as the LOAD it began as, the size of the field's
// value, and only then turn the LOAD into an ADDRESS: a vector field's leaves two slots unused.
std::uint32_t Catalog::AddressResultSize(const program::Instruction& s, std::uint32_t result) const {
    const std::uint32_t def = DefFor(s.b, kField);
    if (def == kNoIndex || FieldDefOf(def) == kNoIndex ||
        program::TypeOf(program_.fieldDefs[FieldDefOf(def)]) != kVector)
        return 1;
    std::uint32_t size = 1;
    while (size < 3 && DefsAt(result + size).empty()) ++size;
    return size;
}

bool Catalog::IsInitialized(std::uint32_t def) const {
    const std::uint32_t slot = Slot(def);
    for (std::uint32_t k = 0; k < SizeOf(Type(def)); ++k)
        if (program_.Global(std::int64_t{slot} + k) != 0) return true;
    return false;
}

std::uint32_t Catalog::VectorAround(std::uint32_t slot) const {
    for (std::uint32_t back = 1; back <= 2 && back <= slot; ++back)
        for (const std::uint32_t d : DefsAt(slot - back))
            if (Type(d) == kVector && !IsImmediate(d)) return d;
    return kNoIndex;
}

std::uint32_t Catalog::DefFor(std::uint32_t slot, std::uint32_t type) const {
    const auto defs = DefsAt(slot);
    if (defs.empty()) return kNoIndex;
    for (const std::uint32_t d : defs)
        if (Type(d) == type) return d;
    // Not a struct global's own definition, which the source does not declare.
    return WrittenDefAt(slot);
}

std::uint32_t Catalog::WrittenDefAt(std::uint32_t slot) const {
    const auto defs = DefsAt(slot);
    if (defs.empty()) return kNoIndex;
    for (const std::uint32_t d : defs)
        if (Type(d) <= kInteger) return d;
    return defs.front();
}

std::uint32_t Catalog::FunctionOf(std::uint32_t def) const {
    if (Type(def) != kFunction) return kNoIndex;
    const std::uint32_t value = program_.Global(Slot(def));
    return value > 0 && value < program_.functions.size() ? value : kNoIndex;
}

}  // namespace morlo::recovery
