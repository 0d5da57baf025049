#include "image_generator.h"

#include <bit>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "support/image_builder.h"

namespace morlo::bench {
namespace {

using image::Statement;
using test::Distance;
using test::Op;

// A reserved slot that nothing defines. Storing it into a call slot empties that slot, so the
// slot can serve as the temporary of the next condition as well.
constexpr std::uint16_t kEmptySlot = 27;
constexpr std::uint16_t kFirstArgument = 4;
constexpr std::uint16_t kSecondArgument = 7;
constexpr std::uint16_t kCallResult = 1;

constexpr std::size_t kSlotLimit = 0x10000;

std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The slots the code patterns name.
struct Slots {
    std::uint16_t x, y, z, q, v, s, self, health;
    std::uint16_t one, two, ten, frame, text, triple;
    std::uint16_t g, array, parameter;
};

// The slots loop functions name. Every loop function shares the parameter, the locals and the
// temporaries, as functions of an image may: slot numbers are 16 bits, the functions too many.
struct LoopSlots {
    std::uint16_t x, y, z, g;
    std::uint16_t zero, one, two, ten, hundred, thousand;
    std::uint16_t parameter, i, j;
    std::uint16_t temporaries[2];
};

// Statement patterns that cover folding, calls, every block form and the do-while insertion.
// Each leaves the call and argument slots as it found them, so any sequence of them decompiles.
std::vector<std::vector<Statement>> Patterns(const Slots& s) {
    const Statement increment = Op(6, s.x, s.one, s.x);  // x = x + 1;
    const Statement decrement = Op(8, s.y, s.one, s.y);  // y = y - 1;
    return {
        {increment},
        {Op(31, s.y, s.x)},  // x = y;
        {Op(1, s.x, s.two, kFirstArgument), Op(6, s.y, s.one, kSecondArgument), Op(53, s.g),
         Op(31, kCallResult, s.z)},  // z = g(x * 2, y + 1);
        {Op(50, s.q, 3), increment, Op(61, 2), decrement},  // if (q) ... else ...
        {Op(50, s.q, 3), increment, Op(61, Distance(-2))},  // while (q) ...
        // The leading statement keeps the loop's first node apart from a block closed just before.
        {Op(31, s.y, s.x), increment, decrement, Op(49, s.q, Distance(-2))},  // do ... while (q);
        {Op(22, s.x, s.ten, kFirstArgument), Op(50, kFirstArgument, 3), Op(31, kEmptySlot, kFirstArgument),
         increment},  // if (x < 10) ...
        {Op(50, s.q, 4), Op(50, s.q, 3), increment, Op(61, Distance(-2))},  // if (q) while (q) ...
        {Op(50, s.q, 4), increment, decrement, Op(49, s.q, Distance(-2))},  // if (q) do ... while (q);
        {Op(49, s.q, 2), increment},                                         // if (!q) ...
        {Op(33, s.text, s.s)},                                                // s = "text";
        {Op(32, s.triple, s.v)},                                              // v = '1 2 3';
        {Op(3, s.x, s.v, s.v)},                                               // v = x * v;
        {Op(80, s.array, s.one, s.z)},                                        // z = arr[1];
        {Op(24, s.self, s.health, s.x)},                                      // x = self.health;
        {Op(62, s.q, s.x, kFirstArgument), Op(50, kFirstArgument, 3), Op(31, kEmptySlot, kFirstArgument),
         decrement},                                     // if (q && x) ...
        {Op(93, s.ten), Op(31, kCallResult, s.z)},       // z = #Random(10);
    };
}

class Generator {
public:
    // Statement 0 stays unused, as compilers leave it: a function starting there would be
    // written with a builtin's parameter list.
    Generator() { image_.statements.push_back(Op(0)); }
    std::vector<std::uint8_t> Bytes() const { return image_.Bytes(); }

    // The globals, the builtin and the field that the code patterns use.
    void AddCommonSlots();
    // A function of at least `statements` statements (whole patterns), a return and the end.
    void AddFunction(std::string_view name, std::string_view file, std::size_t statements, bool withFrame);
    // System variables, functions and field references between the two end-of-system markers,
    // and the entity fields: every other one a system field.
    void AddSystemSectionAndFields(std::size_t fields);
    void AddInitialisedGlobals(std::size_t count);

    // The globals, immediates, builtin, parameter, locals and temporaries that loop functions use.
    void AddLoopSlots();
    // A function of `nests` blocks of nested loops as qcc compiles them: every result through a
    // temporary.
    void AddLoopFunction(std::string_view name, std::string_view file, std::size_t nests);

private:
    std::int32_t Text(std::string_view text);
    std::uint16_t Global(std::uint8_t type, std::string_view name, std::uint32_t word = 0);
    std::uint16_t Slot(std::uint32_t word = 0);
    std::int32_t Builtin(std::string_view name, std::int32_t number, int parameters);
    // The record of a function of one float parameter whose code starts at the next statement;
    // `slots` counts the parameter and the locals.
    image::FunctionRecord NextFunction(std::string_view name, std::string_view file, std::uint16_t parameter,
                                       std::int32_t slots);
    std::uint16_t FieldOffset(std::uint8_t type);
    void Field(std::uint8_t type, const std::string& name, std::uint16_t offset);
    // Emits `a op b` into the next temporary and answers the temporary.
    std::uint16_t Binary(std::uint16_t op, std::uint16_t a, std::uint16_t b);
    void Assign(std::uint16_t target, std::uint16_t op, std::uint16_t a, std::uint16_t b);
    // Emits the jump at `from` that lands on the next statement to come.
    void LandHere(std::size_t from);
    void While(std::uint16_t op, std::uint16_t a, std::uint16_t b, const std::function<void()>& body);
    void LoopNest();

    test::ImageBuilder image_;
    std::unordered_map<std::string, std::int32_t> texts_;
    Slots slots_{};
    LoopSlots loopSlots_{};
    std::size_t nextTemporary_ = 0;
    std::vector<std::vector<Statement>> patterns_;
    std::size_t nextPattern_ = 0;
    std::uint32_t nextFieldOffset_ = 0;
};

std::int32_t Generator::Text(std::string_view text) {
    if (text.empty()) return 0;
    auto [entry, added] = texts_.try_emplace(std::string(text), static_cast<std::int32_t>(image_.strings.size()));
    if (added) {
        image_.strings += text;
        image_.strings += '\0';
    }
    return entry->second;
}

std::uint16_t Generator::Slot(std::uint32_t word) {
    if (image_.globals.size() >= kSlotLimit) throw std::length_error("generated image needs too many slots");
    image_.globals.push_back(word);
    return static_cast<std::uint16_t>(image_.globals.size() - 1);
}

std::uint16_t Generator::Global(std::uint8_t type, std::string_view name, std::uint32_t word) {
    const std::uint16_t slot = Slot(word);
    if (type == image::kVector) {
        Slot();
        Slot();
    }
    image_.globalDefs.push_back({type, slot, Text(name)});
    return slot;
}

std::int32_t Generator::Builtin(std::string_view name, std::int32_t number, int parameters) {
    image::FunctionRecord record;
    record.firstStatement = -number;
    record.nameOffset = Text(name);
    record.fileNameOffset = Text("builtins.qc");
    record.paramCount = parameters;
    for (int i = 0; i < parameters; ++i) record.paramSizes[i] = 1;
    image_.functions.push_back(record);
    return static_cast<std::int32_t>(image_.functions.size() - 1);
}

std::uint16_t Generator::FieldOffset(std::uint8_t type) {
    const std::uint32_t offset = nextFieldOffset_;
    nextFieldOffset_ += type == image::kVector ? 3 : 1;
    if (nextFieldOffset_ > kSlotLimit) throw std::length_error("generated image needs too many fields");
    return static_cast<std::uint16_t>(offset);
}

void Generator::Field(std::uint8_t type, const std::string& name, std::uint16_t offset) {
    image_.fieldDefs.push_back({type, offset, Text(name)});
    if (type != image::kVector) return;
    for (std::uint16_t i = 0; i < 3; ++i)
        image_.fieldDefs.push_back({image::kFloat, static_cast<std::uint16_t>(offset + i),
                                    Text(name + "_" + static_cast<char>('x' + i))});
}

void Generator::AddCommonSlots() {
    Slots& s = slots_;
    s.x = Global(image::kFloat, "x");
    s.y = Global(image::kFloat, "y");
    s.z = Global(image::kFloat, "z");
    s.q = Global(image::kFloat, "q");
    s.v = Global(image::kVector, "v");
    s.s = Global(image::kString, "s");
    s.self = Global(image::kEntity, "self");
    const std::uint16_t healthOffset = FieldOffset(image::kFloat);
    s.health = Global(image::kField, "health", healthOffset);
    Field(image::kFloat, "health", healthOffset);
    s.one = Global(image::kFloat, "IMMEDIATE", Bits(1));
    s.two = Global(image::kFloat, "IMMEDIATE", Bits(2));
    s.ten = Global(image::kFloat, "IMMEDIATE", Bits(10));
    s.frame = Global(image::kFloat, "IMMEDIATE", Bits(3));
    s.text = Global(image::kString, "IMMEDIATE", static_cast<std::uint32_t>(Text("text")));
    s.triple = Global(image::kVector, "IMMEDIATE", Bits(1));
    image_.globals[s.triple + 1] = Bits(2);
    image_.globals[s.triple + 2] = Bits(3);
    s.g = Global(image::kFunction, "g", static_cast<std::uint32_t>(Builtin("g", 1, 2)));
    Slot(4);  // the highest element index, in the word before the array
    s.array = Global(image::kFloat, "arr", Bits(0.5f));
    for (int i = 1; i <= 4; ++i) Slot(Bits(0.5f * static_cast<float>(i + 1)));
    s.parameter = Global(image::kFloat, "p");
    Global(image::kFloat, "l");
    patterns_ = Patterns(s);
}

image::FunctionRecord Generator::NextFunction(std::string_view name, std::string_view file, std::uint16_t parameter,
                                              std::int32_t slots) {
    image::FunctionRecord record;
    record.firstStatement = static_cast<std::int32_t>(image_.statements.size());
    record.paramStart = parameter;
    record.localCount = slots;
    record.nameOffset = Text(name);
    record.fileNameOffset = Text(file);
    record.paramCount = 1;
    record.paramSizes[0] = 1;
    return record;
}

void Generator::AddFunction(std::string_view name, std::string_view file, std::size_t statements, bool withFrame) {
    const image::FunctionRecord record = NextFunction(name, file, slots_.parameter, 2);
    std::vector<Statement>& code = image_.statements;
    const std::size_t end = code.size() + statements;
    if (withFrame) code.push_back(Op(60, slots_.frame, slots_.g));
    while (code.size() < end) {
        const std::vector<Statement>& pattern = patterns_[nextPattern_++ % patterns_.size()];
        code.insert(code.end(), pattern.begin(), pattern.end());
    }
    code.push_back(Op(43, slots_.x));
    code.push_back(Op(0));
    image_.functions.push_back(record);
}

void Generator::AddSystemSectionAndFields(std::size_t fields) {
    for (std::size_t i = 0; i < fields / 4; ++i) {
        if (i % 5 == 0)
            Global(image::kVector, "sysvec" + std::to_string(i));
        else
            Global(image::kFloat, "sysvar" + std::to_string(i));
    }
    for (std::size_t i = 0; i < fields / 40; ++i) {
        const std::string name = "sysfn" + std::to_string(i);
        const std::int32_t function = Builtin(name, static_cast<std::int32_t>(i) + 2, static_cast<int>(i % 3));
        Global(image::kFunction, name, static_cast<std::uint32_t>(function));
    }
    image_.Marker(Slot());
    std::vector<std::uint16_t> offsets;
    for (std::size_t i = 0; i < fields; ++i) {
        const std::uint8_t type = i % 10 == 0 ? image::kVector : image::kFloat;
        offsets.push_back(FieldOffset(type));
        if (i % 2 == 0) Global(image::kField, "fld" + std::to_string(i), offsets.back());
    }
    image_.Marker(Slot());
    for (std::size_t i = 0; i < fields; ++i)
        Field(i % 10 == 0 ? image::kVector : image::kFloat, "fld" + std::to_string(i), offsets[i]);
}

void Generator::AddInitialisedGlobals(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = "glob" + std::to_string(i);
        if (i % 3 == 0) {
            Global(image::kFloat, name, Bits(static_cast<float>(i) * 0.25f));
        } else if (i % 3 == 1) {
            Global(image::kString, name, static_cast<std::uint32_t>(Text("value " + std::to_string(i))));
        } else {
            const std::uint16_t slot = Global(image::kVector, name, Bits(static_cast<float>(i)));
            image_.globals[slot + 2] = Bits(-0.125f);
        }
    }
}

void Generator::AddLoopSlots() {
    LoopSlots& s = loopSlots_;
    s.x = Global(image::kFloat, "x");
    s.y = Global(image::kFloat, "y");
    s.z = Global(image::kFloat, "z");
    s.g = Global(image::kFunction, "g", static_cast<std::uint32_t>(Builtin("g", 1, 2)));
    s.zero = Global(image::kFloat, "IMMEDIATE", Bits(0));
    s.one = Global(image::kFloat, "IMMEDIATE", Bits(1));
    s.two = Global(image::kFloat, "IMMEDIATE", Bits(2));
    s.ten = Global(image::kFloat, "IMMEDIATE", Bits(10));
    s.hundred = Global(image::kFloat, "IMMEDIATE", Bits(100));
    s.thousand = Global(image::kFloat, "IMMEDIATE", Bits(1000));
    s.parameter = Global(image::kFloat, "p");
    s.i = Global(image::kFloat, "i");
    s.j = Global(image::kFloat, "j");
    for (std::uint16_t& temporary : s.temporaries) temporary = Slot();
}

std::uint16_t Generator::Binary(std::uint16_t op, std::uint16_t a, std::uint16_t b) {
    const std::uint16_t temporary = loopSlots_.temporaries[nextTemporary_++ % std::size(loopSlots_.temporaries)];
    image_.statements.push_back(Op(op, a, b, temporary));
    return temporary;
}

void Generator::Assign(std::uint16_t target, std::uint16_t op, std::uint16_t a, std::uint16_t b) {
    image_.statements.push_back(Op(31, Binary(op, a, b), target));
}

void Generator::LandHere(std::size_t from) {
    Statement& jump = image_.statements[from];
    const std::uint16_t distance = Distance(static_cast<int>(image_.statements.size() - from));
    (jump.op == 61 ? jump.a : jump.b) = distance;
}

void Generator::While(std::uint16_t op, std::uint16_t a, std::uint16_t b, const std::function<void()>& body) {
    std::vector<Statement>& code = image_.statements;
    const std::size_t head = code.size();
    const std::uint16_t condition = Binary(op, a, b);
    const std::size_t test = code.size();
    code.push_back(Op(50, condition));
    body();
    code.push_back(Op(61, Distance(static_cast<int>(head) - static_cast<int>(code.size()))));
    LandHere(test);
}

// i = 0; while (i < 10) { j = 0; while (j < i) { x = x + j; if (x > 100) y = g(x, 2); else
// z = z - 1; j = j + 1; } do x = x * 2; while (x < 1000); i = i + 1; }
void Generator::LoopNest() {
    const LoopSlots& s = loopSlots_;
    std::vector<Statement>& code = image_.statements;
    code.push_back(Op(31, s.zero, s.i));
    While(22, s.i, s.ten, [&] {
        code.push_back(Op(31, s.zero, s.j));
        While(22, s.j, s.i, [&] {
            Assign(s.x, 6, s.x, s.j);
            const std::uint16_t condition = Binary(23, s.x, s.hundred);
            const std::size_t test = code.size();
            code.push_back(Op(50, condition));
            code.push_back(Op(31, s.x, kFirstArgument));
            code.push_back(Op(31, s.two, kSecondArgument));
            code.push_back(Op(53, s.g));
            code.push_back(Op(31, kCallResult, s.y));
            const std::size_t skipElse = code.size();
            code.push_back(Op(61));
            LandHere(test);
            Assign(s.z, 8, s.z, s.one);
            LandHere(skipElse);
            Assign(s.j, 6, s.j, s.one);
        });
        const std::size_t loop = code.size();
        Assign(s.x, 1, s.x, s.two);
        const std::uint16_t condition = Binary(22, s.x, s.thousand);
        code.push_back(Op(49, condition, Distance(static_cast<int>(loop) - static_cast<int>(code.size()))));
        Assign(s.i, 6, s.i, s.one);
    });
}

void Generator::AddLoopFunction(std::string_view name, std::string_view file, std::size_t nests) {
    const LoopSlots& s = loopSlots_;
    const image::FunctionRecord record = NextFunction(name, file, s.parameter, 3);
    for (std::size_t k = 0; k < nests; ++k) LoopNest();
    image_.statements.push_back(Op(43, s.x));
    image_.statements.push_back(Op(0));
    image_.functions.push_back(record);
    // qcc gives every function a global of its name.
    Global(image::kFunction, name, static_cast<std::uint32_t>(image_.functions.size() - 1));
}

}  // namespace

std::string FamilyName(Family family) {
    switch (family) {
        case Family::kManyFunctions: return "functions";
        case Family::kLongFunction: return "long-function";
        case Family::kManySourceFiles: return "source-files";
        case Family::kManyDefinitions: return "definitions";
        case Family::kManyLoopFunctions: return "loop-functions";
        case Family::kLongLoopFunction: return "loop-nests";
    }
    return "";
}

bool QccShaped(Family family) { return family == Family::kManyLoopFunctions || family == Family::kLongLoopFunction; }

std::vector<std::uint8_t> GenerateImage(Family family, int scale) {
    const std::size_t n = static_cast<std::size_t>(scale);
    Generator generator;
    switch (family) {
        case Family::kManyFunctions: {
            generator.AddCommonSlots();
            const std::size_t count = 1000 * n;
            for (std::size_t i = 0; i < count; ++i)
                generator.AddFunction("f" + std::to_string(i), "funcs" + std::to_string(i * 10 / count) + ".qc", 10,
                                      i % 4 == 0);
            break;
        }
        case Family::kLongFunction:
            generator.AddCommonSlots();
            generator.AddFunction("long", "long.qc", 10000 * n, true);
            break;
        case Family::kManySourceFiles:
            generator.AddCommonSlots();
            for (std::size_t i = 0; i < 100 * n; ++i) {
                const std::string file = (i % 10 == 9 ? "bad name " : "src") + std::to_string(i) + ".qc";
                generator.AddFunction("fa" + std::to_string(i), file, 6, false);
                generator.AddFunction("fb" + std::to_string(i), file, 6, true);
            }
            break;
        case Family::kManyDefinitions:
            generator.AddSystemSectionAndFields(400 * n);
            generator.AddCommonSlots();
            generator.AddInitialisedGlobals(100 * n);
            generator.AddFunction("main", "main.qc", 50, false);
            break;
        case Family::kManyLoopFunctions:
            generator.AddLoopSlots();
            // A global per function: 30,000 of them at scale 100 leave room in 16-bit slot numbers.
            for (std::size_t i = 0; i < 300 * n; ++i)
                generator.AddLoopFunction("f" + std::to_string(i), "loops" + std::to_string(i / (30 * n)) + ".qc", 1);
            break;
        case Family::kLongLoopFunction:
            // 27 statements a nest: 10^4 statements per step.
            generator.AddLoopSlots();
            generator.AddLoopFunction("nests", "nests.qc", 10000 * n / 27);
            break;
    }
    return generator.Bytes();
}

}  // namespace morlo::bench
