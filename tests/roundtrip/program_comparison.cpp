/*
 * Compares two program images by turning both into text that leaves out compiler layout and then
 * comparing the text. CompareProgram first builds an ImageIndex per image, which settles names,
 * slot kinds and body ends; the later steps only read it. Header values, globals and fields are
 * compared as sets of descriptions, while function bodies are paired by FunctionMatcher and
 * rewritten by CanonicalFunction, so the first unequal string marks the first difference. The
 * indexes and canonical functions keep references and pointers into the Program objects, which
 * must stay alive and unchanged during the comparison. The result holds its own strings, which
 * Summary and Report format.
 */
#include "roundtrip/program_comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "platform/opcodes.h"

namespace morlo::test {
namespace {
using program::Definition;
using program::Function;
using program::Instruction;
using platform::OperandType;
using program::Program;

// One word for null, three for the return value and three for each of eight parameters: 1 + 3 + 24
// = 28. Slots below this have the same meaning in both images, so Operand compares them by number.
constexpr std::uint32_t kReservedSlots = 28;  // null, return, the eight parameters
// Limits the statement details kept by CompareProgram; the names of differing functions are still
// recorded past this count.
constexpr std::size_t kDetailedFunctions = 10;
// Caps the function names and, separately, the definition differences that Report prints. The
// result itself keeps them all.
constexpr std::size_t kListedNames = 20;

// TypeName uses these values as indexes into its table, so the numbers and the table's order must
// change together.
enum DefinitionType : std::uint32_t {
    kVoid = 0, kString = 1, kFloat = 2, kVector = 3, kEntity = 4, kField = 5, kFunction = 6, kPointer = 7
};

// A type number outside the enumeration counts as one word too, so the loops over a definition's
// words still visit its first slot.
std::uint32_t WordsOf(std::uint32_t type) { return type == kVector ? 3 : 1; }

// Both reference compilers name their constants so: id's qcc "IMMEDIATE", hcc "I+".
bool IsConstantName(std::string_view name) { return name == "IMMEDIATE" || name == "I+"; }

// Slots that hold a jump distance or a bound instead of a global's index.
bool IsImmediateSlot(std::uint32_t op, int slot) {
    // The answer depends on opcode and slot together: 211 has such a value in both its second and
    // third slots, while 61 has one in its first. A slot left out here would be read as a global's
    // index, and a mere distance could then be reported as a local or a named global.
    switch (slot) {
        case 0: return op == 61;
        case 1: return op == 49 || op == 50 || (op >= 98 && op <= 103) || op == 136 || op == 137 ||
                       op == 211 || op == 215 || op == 217 || op == 218;
        default: return op == 104 || op == 211;
    }
}

// The definition type a slot's operand type stands for, when no definition says.
std::optional<std::uint32_t> TypeOfOperand(OperandType type) {
    // Operand types without a definition type, such as kVariant, give no value. Unnamed then reads
    // a single word and shows it in hexadecimal instead of guessing how to interpret it.
    switch (type) {
        case OperandType::kString: return kString;
        case OperandType::kFloat: return kFloat;
        case OperandType::kVector: return kVector;
        case OperandType::kEntity: return kEntity;
        case OperandType::kField: return kField;
        case OperandType::kFunction: return kFunction;
        case OperandType::kPointer: return kPointer;
        default: return std::nullopt;
    }
}

std::string TypeName(std::uint32_t type) {
    static const char* const names[] = {"void", "string", "float", "vector", "entity", "field", "function", "pointer"};
    // An unknown number keeps its value in the text, so two different unknown types still compare
    // as different.
    return type < std::size(names) ? names[type] : "type " + std::to_string(type);
}

std::string Hex(std::uint32_t word) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", word);
    return text;
}

// Nine significant digits are enough to tell any two different finite floats apart. Negative zero
// and NaN also carry their bits, as in "-0[0x80000000]", because NaNs with different bits could
// otherwise read the same.
std::string FloatText(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    char text[48];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return std::string(text) + (bits == 0x80000000u || value != value ? "[" + Hex(bits) + "]" : "");
}

// Control and non-ASCII bytes become two hexadecimal digits, so a newline reads as \x0a and each
// description stays on one line. Escaping the backslash keeps a real newline distinct from the
// four characters that spell its escape.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    // The unsigned type matters: a signed byte above 0x7f would be negative, count as below 0x20
    // and print as more than two digits.
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            quoted += escape;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + "\"";
}

// How many words from parmStart are the function's own. id's qcc counts its locals only up to
// the last `local` declaration, so a function without one claims none, not even its parameters.
std::int64_t OwnWords(const Function& function) {
    // The clamp keeps the index within the eight parameter sizes whatever count the image gives.
    // With locals 0 and parameters of 1 and 3 words, the result is 4; with locals 9 it is 9.
    std::int64_t parameterWords = 0;
    for (int i = 0; i < std::clamp(function.paramCount, 0, 8); ++i) parameterWords += function.paramSizes[i];
    return std::max<std::int64_t>(function.locals, parameterWords);
}

// Of several names for one place (a vector and its _x component), the one both images agree
// on whatever their definition order: the widest, then the first in byte order.
bool Preferred(std::uint32_t type, std::string_view name, std::uint32_t otherType, std::string_view otherName) {
    // For a vector "origin" and a float "origin_x" at one offset, the vector wins by 3 words to 1.
    // Two equal entries give false both ways, so the one already chosen stays.
    if (WordsOf(type) != WordsOf(otherType)) return WordsOf(type) > WordsOf(otherType);
    return name < otherName;
}

// What one image says about its slots, functions and fields, looked up once.
class ImageIndex {
public:
    // The tables hold pointers to the program's own definitions, so the index must not outlive the
    // program, and its definition lists must not be changed while the index is in use.
    explicit ImageIndex(const Program& program) : program_(program) {
        IndexGlobalNames();
        IndexFieldNames();
        IndexSlotKinds();
        IndexBodies();
    }

    const Program& program() const { return program_; }
    // A function without a name, or an index outside the table, becomes "#" and its number. Value
    // relies on this to describe a function word that points at no function.
    std::string FunctionName(std::uint32_t index) const {
        const std::string_view name =
            index < program_.functions.size() ? program_.String(program_.functions[index].nameOffset) : "";
        return name.empty() ? "#" + std::to_string(index) : std::string(name);
    }
    const Definition* NamedDefinitionAt(std::uint32_t slot) const {
        const auto found = namedDefs_.find(slot);
        return found == namedDefs_.end() ? nullptr : found->second;
    }
    std::string_view NameOf(const Definition& definition) const { return program_.String(definition.nameOffset); }
    // An operand can name a slot past the globals, so this query and the two below check the range
    // and answer false there.
    bool IsConstant(std::uint32_t slot) const { return slot < constant_.size() && constant_[slot]; }
    bool IsFunctionGlobal(std::uint32_t slot) const { return slot < functionGlobal_.size() && functionGlobal_[slot]; }
    bool InsideAFunction(std::uint32_t slot) const { return slot < insideBody_.size() && insideBody_[slot]; }
    // Where a function's statements end: the next body's start, or the table's end.
    std::size_t BodyEnd(const Function& function) const {
        // The search looks for a start strictly greater than this one, so functions sharing a
        // first statement get the same end. With starts 1, 10, 10 and 25, a body at 10 ends at 25.
        // It needs bodyStarts_ sorted.
        const auto next = std::upper_bound(bodyStarts_.begin(), bodyStarts_.end(), function.firstStatement);
        return next == bodyStarts_.end() ? program_.statements.size() : static_cast<std::size_t>(*next);
    }

    // A slot's initial value as the same value reads in any image: strings by their text,
    // functions and fields by name, numbers by their bits.
    std::string Value(std::uint32_t type, std::uint32_t slot) const {
        // The type prefix is part of the result: a float and an entity with the same bits give
        // different texts.
        const std::uint32_t word = program_.Global(slot);
        switch (type) {
            case kString: return "string " + Quoted(program_.String(word));
            case kFloat: return "float " + FloatText(word);
            case kVector:
                return "vector '" + FloatText(word) + " " + FloatText(program_.Global(slot + 1)) + " " +
                       FloatText(program_.Global(slot + 2)) + "'";
            case kFunction: return "function " + FunctionName(word);
            case kField: {
                // Field values are looked up by offset, and an offset without a named field falls
                // back to hexadecimal. The name lets a value be matched by meaning; FieldsOf
                // compares the offsets themselves.
                const auto field = fieldNames_.find(word);
                return "field " + (field == fieldNames_.end() ? Hex(word) : field->second);
            }
            default: return TypeName(type) + " " + Hex(word);
        }
    }

private:
    void IndexGlobalNames() {
        for (const Definition& definition : program_.globalDefs) {
            const std::string_view name = NameOf(definition);
            // Skipping nameless definitions before the map lookup matters, because operator[]
            // would otherwise leave a null entry behind. Constant names are kept, since Operand
            // needs their definitions to learn the type of a constant.
            if (name.empty()) continue;
            const Definition*& chosen = namedDefs_[definition.offset];
            if (chosen == nullptr || Preferred(program::TypeOf(definition), name, program::TypeOf(*chosen), NameOf(*chosen)))
                chosen = &definition;
        }
    }

    void IndexFieldNames() {
        // The winners are settled on definitions first, as Preferred needs their types, and copied
        // as plain names once all fields have been seen.
        std::map<std::uint32_t, const Definition*> chosen;
        for (const Definition& field : program_.fieldDefs) {
            const std::string_view name = NameOf(field);
            if (name.empty()) continue;
            const Definition*& best = chosen[field.offset];
            if (best == nullptr || Preferred(program::TypeOf(field), name, program::TypeOf(*best), NameOf(*best))) best = &field;
        }
        for (const auto& [offset, field] : chosen) fieldNames_[offset] = std::string(NameOf(*field));
    }

    // Constants and the globals of functions first named in a frame header sit among a
    // function's locals in images from id's qcc; they keep their own identity there.
    void IndexSlotKinds() {
        constant_.assign(program_.globals.size(), false);
        functionGlobal_.assign(program_.globals.size(), false);
        for (const Definition& definition : program_.globalDefs) {
            const std::string_view name = NameOf(definition);
            const std::uint32_t type = program::TypeOf(definition);
            if (IsConstantName(name)) {
                // A vector constant marks three slots, so its second and third words are not
                // numbered as locals either. The bounds check covers a definition that runs past
                // the globals.
                for (std::uint32_t word = 0; word < WordsOf(type); ++word)
                    if (definition.offset + word < constant_.size()) constant_[definition.offset + word] = true;
            } else if (type == kFunction && !name.empty() && definition.offset < functionGlobal_.size()) {
                // The type alone does not prove a function's own global: a local variable may also
                // hold a function. The slot's initial value must name a function other than number
                // 0 whose name equals the definition's. A function variable that starts at 0
                // therefore stays an ordinary local.
                const std::uint32_t function = program_.Global(definition.offset);
                if (function > 0 && function < program_.functions.size() && FunctionName(function) == name)
                    functionGlobal_[definition.offset] = true;
            }
        }
    }

    void IndexBodies() {
        insideBody_.assign(program_.globals.size(), false);
        for (const Function& function : program_.functions) {
            // Builtins have no statements or locals here, and their first statement must not enter
            // the sorted starts, where it would be taken for the start of a body.
            if (function.IsBuiltin()) continue;
            bodyStarts_.push_back(function.firstStatement);
            // The range is cut to the globals at both ends. With parmStart 100 and 5 own words it
            // marks slots 100 to 104; in a table of 103 globals it stops after 102.
            const std::int64_t end =
                std::min<std::int64_t>(function.parmStart + OwnWords(function), std::int64_t(insideBody_.size()));
            for (std::int64_t slot = std::max(function.parmStart, 0); slot < end; ++slot) insideBody_[slot] = true;
        }
        std::sort(bodyStarts_.begin(), bodyStarts_.end());
    }

    const Program& program_;
    // Keyed by slot, with the preferred name when several definitions share it.
    std::map<std::uint32_t, const Definition*> namedDefs_;
    std::map<std::uint32_t, std::string> fieldNames_;
    std::vector<bool> constant_;
    std::vector<bool> functionGlobal_;
    std::vector<bool> insideBody_;
    // Sorted after collection, with duplicates kept, for the binary search in BodyEnd.
    std::vector<std::int32_t> bodyStarts_;
};

// One function's statements with their operands named by what they are rather than where the
// compiler put them.
class CanonicalFunction {
public:
    // Locals must be numbered before any statement is written, since Operand looks their numbers
    // up. The statements are then visited in table order, which also fixes the numbering of
    // unnamed slots.
    CanonicalFunction(const ImageIndex& image, const Function& function) : image_(image), function_(function) {
        NumberLocals();
        const std::size_t end = image.BodyEnd(function);
        for (std::size_t at = static_cast<std::size_t>(function.firstStatement); at < end; ++at)
            statements_.push_back(Statement(image.program().statements[at]));
    }

    const std::vector<std::string>& Statements() const { return statements_; }

private:
    // Locals are numbered by their place among the function's own words, leaving out the
    // constants and function globals that share the range: the order keeps parameters and
    // vector components apart, and a constant that the rebuilt image places in another
    // function does not renumber this one's locals.
    void NumberLocals() {
        int next = 0;
        for (std::int64_t word = 0; word < OwnWords(function_); ++word) {
            const std::uint32_t slot = static_cast<std::uint32_t>(function_.parmStart + word);
            // Excluded words get -1 and use up no number. With five words whose third is a
            // constant, the numbers are 0, 1, -1, 2, 3; without that constant the same four locals
            // still read 0 to 3.
            const bool own = !image_.IsConstant(slot) && !image_.IsFunctionGlobal(slot);
            localNumbers_.push_back(own ? next++ : -1);
        }
    }

    std::string Statement(const Instruction& instruction) {
        // An opcode missing from the table is still compared by its number, and its operands are
        // treated as variants, so they are described rather than dropped as unused.
        const auto info = platform::FindOpcode(instruction.op);
        std::string text = info ? std::string(info->name) : "opcode " + std::to_string(instruction.op);
        const std::uint32_t operands[] = {instruction.a, instruction.b, instruction.c};
        const OperandType types[] = {info ? info->a : OperandType::kVariant, info ? info->b : OperandType::kVariant,
                                     info ? info->c : OperandType::kVariant};
        // Operands are handled from first to last because Unnamed hands out numbers on first use;
        // both images must be read in the same order for the numbers to agree.
        for (int slot = 0; slot < 3; ++slot)
            text += (slot == 0 ? " " : ", ") + Operand(instruction.op, slot, operands[slot], types[slot]);
        return text;
    }

    std::string Operand(std::uint32_t op, int slot, std::uint32_t value, OperandType type) {
        // The order of these tests decides what a value means. Jumps come first, as a distance of
        // 5 would otherwise read as a reserved slot. Constants come before locals and named
        // globals, so that they compare by value even when they lie inside a function's range.
        if (IsImmediateSlot(op, slot)) return "jump " + std::to_string(image_.program().JumpOffset(value));
        // A nonzero value in an operand the opcode does not use is kept in the text, so it counts
        // as a difference.
        if (type == OperandType::kNone) return value == 0 ? "-" : "unused " + Hex(value);
        if (value < kReservedSlots) return "reserved " + std::to_string(value);
        const Definition* definition = image_.NamedDefinitionAt(value);
        if (image_.IsConstant(value) && definition != nullptr)
            return "immediate " + image_.Value(program::TypeOf(*definition), value);
        // Signed 64-bit arithmetic makes a slot below parmStart negative, where unsigned
        // subtraction would wrap round to a large number. A word numbered -1 is not a local and
        // goes on to the tests for a named global or an unnamed slot.
        const std::int64_t word = std::int64_t(value) - function_.parmStart;
        if (word >= 0 && word < std::int64_t(localNumbers_.size()) && localNumbers_[word] >= 0) {
            // An initialised local is a constant the compiler kept unnamed, or a start value.
            const std::uint32_t initial = image_.program().Global(value);
            // The starting value belongs to the comparison: a local 2 that begins as float 1 reads
            // "local 2 = 0x3f800000", one that begins at zero just "local 2".
            return "local " + std::to_string(localNumbers_[word]) + (initial == 0 ? "" : " = " + Hex(initial));
        }
        if (definition != nullptr) return "global " + std::string(image_.NameOf(*definition));
        return Unnamed(type, value);
    }

    // A slot without a name outside the locals: a temporary or a constant the compiler left
    // unnamed, or any global of an image without names. They are numbered by first use here,
    // and carry their value when they have one: as the operand's type reads it when the slot
    // has room for that, word by word up to the next named global otherwise.
    std::string Unnamed(OperandType type, std::uint32_t slot) {
        // A repeated slot keeps its first number, as emplace does not replace an entry. Use of
        // slots 300, 340, 300 gives 0, 1, 0, which matches 512, 500, 512 in the other image but
        // not 512, 500, 500. Reuse of a temporary is thus compared without its address.
        const auto [place, added] = unnamedInUse_.emplace(slot, unnamedInUse_.size());
        const std::string text = "unnamed " + std::to_string(place->second);
        const auto definitionType = TypeOfOperand(type);
        const std::uint32_t wanted = WordsOf(definitionType.value_or(kVoid));
        std::vector<std::uint32_t> words = {image_.program().Global(slot)};
        // A vector operand asks for three words, but a named global in the second or third slot
        // ends the run early, so that another global's value is not taken for part of this one.
        while (words.size() < wanted && image_.NamedDefinitionAt(slot + words.size()) == nullptr)
            words.push_back(image_.program().Global(slot + words.size()));
        // Zero words carry no suffix, so a slot that starts at zero is told apart by its number
        // alone. The test is on bits, so a negative zero float still shows its value.
        if (std::all_of(words.begin(), words.end(), [](std::uint32_t word) { return word == 0; })) return text;
        // The typed reading needs both a known type and its full width. A vector cut short to two
        // words is written as two hexadecimal words instead.
        if (definitionType && words.size() == wanted) return text + " = " + image_.Value(*definitionType, slot);
        std::string value;
        for (const std::uint32_t word : words) value += (value.empty() ? "" : " ") + Hex(word);
        return text + " = " + value;
    }

    const ImageIndex& image_;
    const Function& function_;
    // Indexed by distance from parmStart; -1 marks a constant or a function global within the
    // range.
    std::vector<int> localNumbers_;
    // Belongs to one function, so numbering starts again at 0 for each body and a change in one
    // function does not shift the numbers in the next.
    std::map<std::uint32_t, std::size_t> unnamedInUse_;
    std::vector<std::string> statements_;
};

std::string Parameters(const Function& function) {
    std::string text = "parameters " + std::to_string(function.paramCount) + " (";
    // The count is printed as stored, but at most eight sizes are listed. Two parameters of 1 and
    // 3 words read "parameters 2 (1 3)".
    const int listed = std::clamp(function.paramCount, 0, 8);
    for (int i = 0; i < listed; ++i) text += (i ? " " : "") + std::to_string(function.paramSizes[i]);
    return text + ")";
}

// Named definitions as a set: name -> its descriptions (several for a name declared twice).
using DefinitionSet = std::map<std::string, std::multiset<std::string>>;

// Globals outside every function, and the frame-header function globals inside one. The
// system globals keep their slot, which the engine reads them by.
DefinitionSet GlobalsOf(const ImageIndex& image) {
    const Program& program = image.program();
    // The marker is looked for in a pass of its own, as its place in the list is not assumed.
    // Without one this stays 0, and no global's slot enters its description.
    std::uint32_t systemEnd = 0;
    for (const Definition& definition : program.globalDefs)
        if (image.NameOf(definition) == "end_sys_globals") systemEnd = definition.offset;
    DefinitionSet globals;
    for (const Definition& definition : program.globalDefs) {
        const std::string_view name = image.NameOf(definition);
        if (name.empty() || IsConstantName(name)) continue;
        // Ordinary locals are left out because the function comparison covers their use, and their
        // slots depend on the compiler.
        if (image.InsideAFunction(definition.offset) && !image.IsFunctionGlobal(definition.offset)) continue;
        std::string description = image.Value(program::TypeOf(definition), definition.offset);
        if (program::IsSaved(definition)) description += ", saved";
        if (definition.offset < systemEnd) description += ", at slot " + std::to_string(definition.offset);
        // Inserting into a multiset keeps repeated declarations, so a name declared twice in one
        // image and once in the other is a difference even if the descriptions are equal.
        globals[std::string(name)].insert(description);
    }
    return globals;
}

DefinitionSet FieldsOf(const ImageIndex& image) {
    DefinitionSet fields;
    // Field offsets are part of the description, unlike the slots of ordinary globals, so a moved
    // field is reported. Nameless fields are gathered under the empty name.
    for (const Definition& field : image.program().fieldDefs)
        fields[std::string(image.NameOf(field))].insert(TypeName(program::TypeOf(field)) + " at word " +
                                                          std::to_string(field.offset));
    return fields;
}

std::string Joined(const std::multiset<std::string>& descriptions) {
    std::string text;
    for (const std::string& description : descriptions) text += (text.empty() ? "" : " | ") + description;
    return text;
}

void CompareSets(const std::string& what, const DefinitionSet& original, const DefinitionSet& rebuilt,
                 std::vector<std::string>& differences) {
    for (const auto& [name, descriptions] : original) {
        const auto other = rebuilt.find(name);
        if (other == rebuilt.end())
            differences.push_back(what + " " + name + " missing from the rebuilt image (" + Joined(descriptions) + ")");
        else if (other->second != descriptions)
            differences.push_back(what + " " + name + ": original " + Joined(descriptions) + "; rebuilt " +
                                  Joined(other->second));
    }
    // The first loop has dealt with the names both sides share, so this one adds just the names
    // the original lacks and reports nothing twice.
    for (const auto& [name, descriptions] : rebuilt)
        if (!original.contains(name))
            differences.push_back(what + " " + name + " only in the rebuilt image (" + Joined(descriptions) + ")");
}

// Functions are matched by name when every function has one of its own in both images, by
// their place in the function table otherwise.
class FunctionMatcher {
public:
    FunctionMatcher(const ImageIndex& original, const ImageIndex& rebuilt)
        : byName_(HasDistinctNames(original) && HasDistinctNames(rebuilt)) {
        // Names are used when both images qualify; a single nameless or repeated function in
        // either switches the whole comparison to table positions. Entry 0 is skipped here and in
        // the other loops over functions.
        if (!byName_) return;
        for (std::uint32_t i = 1; i < rebuilt.program().functions.size(); ++i) rebuiltIndex_[rebuilt.FunctionName(i)] = i;
    }

    std::optional<std::uint32_t> Find(const ImageIndex& original, std::uint32_t index, const ImageIndex& rebuilt) const {
        // By position, function 12 pairs with function 12 if the rebuilt table reaches that far. A
        // pair found this way may carry different names, and the report uses the original's.
        if (!byName_) return index < rebuilt.program().functions.size() ? std::optional(index) : std::nullopt;
        const auto found = rebuiltIndex_.find(original.FunctionName(index));
        return found == rebuiltIndex_.end() ? std::nullopt : std::optional(found->second);
    }

    // Names (or places) of the rebuilt image's functions the original does not have.
    std::vector<std::string> Extra(const ImageIndex& original, const ImageIndex& rebuilt) const {
        std::set<std::string> known;
        for (std::uint32_t i = 1; i < original.program().functions.size(); ++i) known.insert(original.FunctionName(i));
        std::vector<std::string> extra;
        for (std::uint32_t i = 1; i < rebuilt.program().functions.size(); ++i) {
            const std::string name = byName_ ? rebuilt.FunctionName(i) : "#" + std::to_string(i);
            // By position, the extra functions are those past the original's table: with 40
            // entries against 42, they are "#40" and "#41".
            if (byName_ ? !known.contains(name) : i >= original.program().functions.size()) extra.push_back(name);
        }
        return extra;
    }

private:
    static bool HasDistinctNames(const ImageIndex& image) {
        std::set<std::string_view> names;
        for (std::size_t i = 1; i < image.program().functions.size(); ++i) {
            const std::string_view name = image.program().String(image.program().functions[i].nameOffset);
            // The names are read directly from the image, since FunctionName would replace an
            // empty one with a distinct "#" number and hide that it is missing.
            if (name.empty() || !names.insert(name).second) return false;
        }
        return true;
    }

    bool byName_;
    std::map<std::string, std::uint32_t> rebuiltIndex_;
};

std::string BuiltinDescription(const Function& function) {
    return "builtin #" + std::to_string(function.BuiltinNumber()) + ", " + Parameters(function);
}

// The first place two functions with bodies differ, if any.
std::optional<StatementDifference> FirstDifference(const std::string& name, const ImageIndex& original,
                                                   const Function& originalFunction, const ImageIndex& rebuilt,
                                                   const Function& rebuiltFunction) {
    // Parameters are compared before the bodies, because a changed parameter layout would also
    // shift the numbering of locals. Such a difference is reported at statement 0.
    if (Parameters(originalFunction) != Parameters(rebuiltFunction))
        return StatementDifference{name, 0, Parameters(originalFunction), Parameters(rebuiltFunction)};
    const CanonicalFunction left(original, originalFunction);
    const CanonicalFunction right(rebuilt, rebuiltFunction);
    const auto& a = left.Statements();
    const auto& b = right.Statements();
    // This form of mismatch stops at the shorter list. If five statements equal the first five of
    // seven, it reports statement 5, with "(end of function)" on the original side and the sixth
    // statement on the rebuilt side.
    const auto [at, other] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (at == a.end() && other == b.end()) return std::nullopt;
    return StatementDifference{name, static_cast<std::size_t>(at - a.begin()),
                               at == a.end() ? "(end of function)" : *at,
                               other == b.end() ? "(end of function)" : *other};
}

}  // namespace

ProgramComparison CompareProgram(const Program& original, const Program& rebuilt) {
    const ImageIndex left(original);
    const ImageIndex right(rebuilt);
    ProgramComparison result;
    std::vector<std::string>& definitions = result.definitionDifferences;
    // A header difference does not stop the comparison; it is recorded, and the definitions and
    // functions are still examined.
    if (original.version != rebuilt.version || original.layout != rebuilt.layout)
        definitions.push_back("header version: original " + std::to_string(original.version) + ", rebuilt " +
                              std::to_string(rebuilt.version) + (original.layout != rebuilt.layout ? ", another layout" : ""));
    if (original.crc != rebuilt.crc)
        definitions.push_back("header CRC: original " + std::to_string(original.crc) + ", rebuilt " +
                              std::to_string(rebuilt.crc));
    if (original.entityFields != rebuilt.entityFields)
        definitions.push_back("entity size: original " + std::to_string(original.entityFields) + " words, rebuilt " +
                              std::to_string(rebuilt.entityFields));
    CompareSets("global", GlobalsOf(left), GlobalsOf(right), definitions);
    CompareSets("field", FieldsOf(left), FieldsOf(right), definitions);

    const FunctionMatcher matcher(left, right);
    for (std::uint32_t i = 1; i < original.functions.size(); ++i) {
        const Function& function = original.functions[i];
        const std::string name = left.FunctionName(i);
        const auto match = matcher.Find(left, i, right);
        const Function* other = match ? &rebuilt.functions[*match] : nullptr;
        if (function.IsBuiltin()) {
            // The two fallback texts cannot equal a builtin's description, which starts with
            // "builtin #", so a missing or replaced builtin is reported by the same test as a
            // changed number or parameter list.
            const std::string rebuiltText = other == nullptr ? "missing"
                                            : other->IsBuiltin() ? BuiltinDescription(*other)
                                                                 : "a function with a body";
            if (BuiltinDescription(function) != rebuiltText)
                definitions.push_back("builtin " + name + ": original " + BuiltinDescription(function) + ", rebuilt " +
                                      rebuiltText);
            continue;
        }
        // Counted before the match is judged, so a missing function lowers the equal share.
        // Builtins have already left the loop and affect just the definition differences.
        ++result.functions;
        std::optional<StatementDifference> difference;
        if (other == nullptr || other->IsBuiltin())
            difference = StatementDifference{name, 0, "a function with a body", other ? "a builtin" : "missing"};
        else
            difference = FirstDifference(name, left, function, right, *other);
        if (!difference) {
            ++result.equalFunctions;
            continue;
        }
        result.differingFunctions.push_back(name);
        if (result.firstDifferences.size() < kDetailedFunctions) result.firstDifferences.push_back(*difference);
    }
    // Extra functions leave the equal share as it is, but as definition differences they still
    // make Same() false.
    for (const std::string& name : matcher.Extra(left, right))
        definitions.push_back("function " + name + " only in the rebuilt image");
    return result;
}

std::string ProgramComparison::Summary() const {
    // With 1999 of 2000 functions equal, 999.5 is floored to 999 and printed as 99.9%, where plain
    // rounding would show 100.0%. An image without function bodies has a share of 1 and prints
    // 100.0%.
    char share[32];
    // Rounded down, so that 100% means every function.
    std::snprintf(share, sizeof share, "%.1f%%", std::floor(1000.0 * EqualShare()) / 10.0);
    return std::to_string(equalFunctions) + " of " + std::to_string(functions) + " functions equal (" + share + ")";
}

std::string ProgramComparison::Report() const {
    std::ostringstream report;
    report << Summary() << "\n";
    if (!differingFunctions.empty()) {
        report << "differing functions:";
        // With 23 differing functions, 20 names are printed, followed by "and 3 more".
        for (std::size_t i = 0; i < std::min(differingFunctions.size(), kListedNames); ++i)
            report << " " << differingFunctions[i];
        if (differingFunctions.size() > kListedNames)
            report << " and " << differingFunctions.size() - kListedNames << " more";
        report << "\n";
    }
    // No limit is needed here for results from CompareProgram, which stores at most
    // kDetailedFunctions of these.
    for (const StatementDifference& difference : firstDifferences)
        report << "function " << difference.function << ", statement " << difference.statement
               << ":\n  original: " << difference.original << "\n  rebuilt:  " << difference.rebuilt << "\n";
    for (std::size_t i = 0; i < std::min(definitionDifferences.size(), kListedNames); ++i)
        report << definitionDifferences[i] << "\n";
    if (definitionDifferences.size() > kListedNames)
        report << "and " << definitionDifferences.size() - kListedNames << " more definition differences\n";
    return report.str();
}

}  // namespace morlo::test
