#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

// Flag that gives a global the "// system" ending. Where a test writes the whole type word itself,
// the flag is in the high byte, as in 0x8002.
constexpr std::uint8_t kSystem = 0x80;
// Statement opcodes with which the function in ArrayImage reads its array: the vector form for
// vector arrays, the float form for the other types, strings included.
constexpr std::uint16_t kFetchFloat = 80;
constexpr std::uint16_t kFetchVector = 81;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Globals are stored as raw 32-bit words, so a float goes in by its bit pattern: 5 becomes
// 0x40A00000, not the integer 5.
std::uint32_t Word(float value) { return std::bit_cast<std::uint32_t>(value); }

// Expected text of an exception report. The run happens inside the test process, so the module is
// the test executable, whose name is read from /proc. The X's stand where MaskAddress hides the
// address, and only the last line ends with a carriage return.
std::string Report(const std::string& kind, const std::string& message) {
    const std::string module = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    return "Exception " + kind + " in module " + module + " at XXXXXXXX.\n" + message + "\r\n";
}

// The console from the first declaration file on.
std::string FromDeclarations(const RunResult& result) {
    const std::size_t start = result.console.find("Writing system variables");
    // When the first declaration line is missing, the whole console is returned, so the failed
    // comparison shows what was printed instead.
    return start == std::string::npos ? result.console : MaskAddress(result.console.substr(start));
}

// The headings and the blank lines around them stay even when a list is empty. The checksum is
// printed as a signed number.
std::string SystemFile(std::int32_t crc, const std::vector<std::string>& variables,
                       const std::vector<std::string>& functions, const std::vector<std::string>& fields) {
    std::vector<std::string> lines = {" // System code CRC : " + std::to_string(crc), "", " // System Variables", ""};
    lines.insert(lines.end(), variables.begin(), variables.end());
    lines.insert(lines.end(), {"", " // System Functions", ""});
    lines.insert(lines.end(), functions.begin(), functions.end());
    lines.insert(lines.end(), {"", " // System Fields", ""});
    lines.insert(lines.end(), fields.begin(), fields.end());
    return Lines(lines);
}

// Taken by value because the headings are inserted in front of the caller's lines.
std::string FieldsFile(std::vector<std::string> fields) {
    fields.insert(fields.begin(), {" // Object Fields", ""});
    return Lines(fields);
}

std::string GlobalsFile(std::vector<std::string> globals) {
    globals.insert(globals.begin(), {" // Global Variables and Constants", ""});
    return Lines(globals);
}

// Fields as a mod defines them: a vector with its three components, and fields of each kind
// in an order that is not sorted. Field offsets from `first` on.
void AddFields(ImageBuilder& image, std::uint16_t first) {
    // A vector and its x component share an offset, and the vector covers three. With `first` at
    // 4, velocity takes 4 to 6, frags is at 7 and think at 8, the offsets that frags_ref and
    // not_a_field hold in SystemImage.
    image.Field(image::kVector, "velocity", first);
    image.Field(image::kFloat, "velocity_x", first);
    image.Field(image::kFloat, "velocity_y", first + 1);
    image.Field(image::kFloat, "velocity_z", first + 2);
    image.Field(image::kFloat, "frags", first + 3);
    image.Field(image::kFunction, "think", first + 4);
    image.Field(image::kEntity, "enemy", first + 5);
    image.Field(image::kString, "aardvark", first + 6);
}

// What AddFields must yield: the order of definition is kept, and the three velocity components
// are absorbed by their vector.
const std::vector<std::string> kFieldLines = {".vector velocity;", ".float frags;", ".<function> think;",
                                              ".entity enemy;", ".string aardvark;"};

TEST(SystemFile, WithoutMarkersHoldsOnlyTheCrcAndTheHeadings) {
    for (std::int32_t crc : {5927, -1, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(crc);
        ImageBuilder image;
        image.crc = crc;
        // Globals of several kinds are present, yet without markers none of them counts as a
        // system global.
        image.Vector("w1", 1, 2, 3);
        image.Float("time", 0);
        image.FunctionGlobal("main", image.Function("main", "", {}));
        AddFields(image, 0);
        RunResult result = RunInProcess(image);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.files["!DATASYS.QC"], SystemFile(crc, {}, {}, {}));
        EXPECT_EQ(result.files["!OBJDATA.QC"], FieldsFile(kFieldLines));
    }
}

// System globals, the first marker, the field globals of the system fields, the second marker.
ImageBuilder SystemImage() {
    ImageBuilder image;
    const std::int32_t spawn = image.Function("spawn", "", {});
    const std::uint16_t w1 = image.Vector("w1", 1, 2, 3);
    image.Define(w1 + 1, image::kFloat, "w1_y");
    image.Define(w1 + 2, image::kFloat, "w1_z");
    image.Float("time", 0);
    image.Global(image::kString, "mapname");
    image.Global(image::kEntity, "self");
    image.Global(image::kField, "frags_ref", 7);  // a field global outside the fields range
    image.FunctionGlobal("spawn_ref", spawn);      // named after the global, shown as the function
    image.FunctionGlobal("null_ref", 0);
    image.Marker(image.Temp());
    // The value of a field global is the offset of the field it stands for: 0 and 3 match the
    // definitions of origin and health further down.
    image.Global(image::kField, "origin", 0);
    image.Global(image::kField, "health", 3);
    image.Global(image::kFloat, "not_a_field", 8);  // the word of think's offset, but no field
    image.Marker(image.Temp());
    // After the second marker, so this is an ordinary global and goes to !GLOBALS.QC with its
    // value.
    image.Float("after", 1);
    image.Field(image::kVector, "origin", 0);
    image.Field(image::kFloat, "origin_x", 0);
    image.Field(image::kFloat, "origin_y", 1);
    image.Field(image::kFloat, "origin_z", 2);
    image.Field(image::kFloat, "health", 3);
    // Starts at 4 because origin takes offsets 0 to 2 and health takes 3.
    AddFields(image, 4);
    return image;
}

TEST(SystemFile, ListsWhatStandsBeforeTheMarkers) {
    RunResult result = RunInProcess(SystemImage());
    EXPECT_EQ(result.exitCode, 0);
    // The components w1_y and w1_z and the global frags_ref get no line. Functions are listed by
    // the name of the function: spawn_ref appears as spawn, and null_ref, which holds number 0,
    // appears with an empty name. not_a_field is missing because its type is float, although its
    // value equals a field offset. 5927 is the checksum of an image that sets none.
    EXPECT_EQ(result.files["!DATASYS.QC"],
              SystemFile(5927, {"vector w1;", "float time;", "string mapname;", "entity self;"},
                         {"void() spawn;", "void() ;"}, {".vector origin;", ".float health;"}));
    // The components of a system vector field are passed over here too, though no global names them.
    EXPECT_EQ(result.files["!OBJDATA.QC"], FieldsFile(kFieldLines));
    EXPECT_EQ(result.files["!GLOBALS.QC"], GlobalsFile({"float after = 1;"}));
}

TEST(SystemFile, AFunctionGlobalThatHoldsNoFunctionNumberIsAListError) {
    // The image has numbers 0, the empty function, and 1, spawn. So 2 is the first one past the
    // end, and 0xFFFFFFFF is -1 when taken as signed.
    for (std::uint32_t word : {2u, 99u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(word);
        ImageBuilder image;
        image.Function("spawn", "", {});
        image.Global(image::kFunction, "bad_ref", word);
        image.Marker(image.Temp());
        RunResult result = RunInProcess(image);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(FromDeclarations(result),
                  Lines({"Writing system variables (!DATASYS.QC)"}) +
                      Report("EListError", "List index out of bounds."));
        EXPECT_EQ(result.files.count("!GLOBALS.QC"), 0u);
    }
}

TEST(SystemFile, AFieldDefinitionPastTheEndOfTheImageIsAReadError) {
    ImageBuilder image;
    image.Field(image::kFloat, "frags", 0);
    // Puts the field definitions last in the file. Otherwise the surplus definition would be read
    // from the bytes of the next section and the read would not fail.
    image.sectionOrder = {1, 2, 4, 5, 6, 3};
    image.headerOverride[7] = 3;  // the count of field definitions: one more than there are
    RunResult result = RunInProcess(image);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(FromDeclarations(result),
              Lines({"Writing system variables (!DATASYS.QC)"}) + Report("EReadError", "Stream read error."));
}

TEST(GlobalsFile, InitialValuesAndEndings) {
    ImageBuilder image;
    image.statements.push_back({});  // code at statement 0 would not declare its parameters
    image.Float("zero", 0);
    // Minus zero equals 0, so it gets no initial value. The NaN below gets none either, although
    // it compares unequal to 0.
    image.Float("negative_zero", -0.0f);
    image.Float("not_a_number", kNaN);
    image.Float("half", 0.5f);
    const std::uint16_t up = image.Vector("up", 0, 0, 1);
    image.Define(up + 1, image::kFloat, "up_y");
    image.Define(up + 2, image::kFloat, "up_z");
    image.Vector("origin", 0, 0, 0);
    // The same rule for each component: minus zero, NaN and 0 together give no value, while the
    // single 2 in "side" is enough to write all three.
    image.Vector("unequal_to_nothing", -0.0f, kNaN, 0);
    image.Vector("side", 0, 2, 0);
    image.Global(image::kString, "no_text", 0);
    // Points one past the start of "x", at its terminating zero. The text is empty but the word is
    // not 0, so = "" is written, whereas no_text with the word 0 gets no value.
    image.Global(image::kString, "empty_text", static_cast<std::uint32_t>(image.String("x") + 1));
    image.Global(image::kString, "greeting", static_cast<std::uint32_t>(image.String("hi")));
    // An entity is declared without its value, 7 here. The field, function and void globals that
    // follow get no line in this file.
    image.Global(image::kEntity, "world", 7);
    image.Global(image::kField, "a_field", 1);
    image.FunctionGlobal("a_function", 0);
    image.Global(image::kVoid, "nothing");
    image.Float("flagged", 2, kSystem);
    image.Float("other_flag", 2, 0x40);
    // A vector takes the flag from the definition in the slot after its own, where there is one:
    // next_flagged is marked through its y component, while own_flag_only is not marked despite
    // its own flag. flagged_alone has no component definitions, so its own flag counts.
    const std::uint16_t next = image.Vector("next_flagged", 1, 1, 1);
    image.Define(next + 1, 0x8002, "next_flagged_y");
    const std::uint16_t own = image.Vector("own_flag_only", 1, 1, 1, kSystem);
    image.Define(own + 1, image::kFloat, "own_flag_only_y");
    image.Vector("flagged_alone", 0, 0, 0, kSystem);
    image.ImmediateFloat(3);
    // Left out like the immediate before it. The lower-case "immediate" below is an ordinary name
    // and is declared.
    image.Float("I+", 4);
    image.Float("immediate", 5);
    const std::uint16_t parameter = image.Float("parameter", 0);
    image.Float("local", 0);
    const std::int32_t f = image.Function("f", "f.qc", {});
    // The function claims two slots from here on, its parameter and its local, so neither of them
    // is declared as a global.
    image.functions[f].paramStart = parameter;
    image.functions[f].paramCount = 1;
    image.functions[f].paramSizes[0] = 1;
    image.functions[f].localCount = 2;
    // A vector in the last slot: nothing follows it to take a flag from, and y and z read as 0.
    const std::uint16_t last = image.Temp();
    image.globals[last] = Word(5);
    image.Define(last, 0x8003, "last");

    RunResult result = RunInProcess(image);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.files["!GLOBALS.QC"],
              GlobalsFile({"float zero;",
                           "float negative_zero;",
                           "float not_a_number;",
                           "float half = 0.5;",
                           "vector up = '0 0 1';",
                           "vector origin;",
                           "vector unequal_to_nothing;",
                           "vector side = '0 2 0';",
                           "string no_text;",
                           "string empty_text = \"\";",
                           "string greeting = \"hi\";",
                           "entity world;",
                           "float flagged = 2;  // system",
                           "float other_flag = 2;",
                           "vector next_flagged = '1 1 1';  // system",
                           "vector own_flag_only = '1 1 1';",
                           "vector flagged_alone;  // system",
                           "float immediate = 5;",
                           "vector last = '5 0 0';  // system"}));
}

// An array global: the word before it holds the highest index; the function fetches from it.
struct ArrayCase {
    const char* what;
    std::uint8_t type;
    // The declared size is this plus one: 2 gives list[3], -1 gives list[0], and the largest
    // 32-bit value gives list[2147483648], which no longer fits a signed 32-bit number.
    std::int32_t highestIndex;
    std::vector<std::uint32_t> words;  // from the array's slot on
    bool lastInGlobals;                // else a float "after" follows the words
    std::vector<std::string> lines;
};

// `image` may hold the texts that string elements refer to.
ImageBuilder ArrayImage(const ArrayCase& c, ImageBuilder image = {}) {
    // A vector-typed temporary passes over two slots after it: the count and the index.
    const std::uint16_t element = image.Temp();
    const std::uint16_t index = image.ImmediateFloat(0);
    // Must come directly before the array is added, so that this word ends up in the slot just
    // below the array's first one.
    image.globals.push_back(static_cast<std::uint32_t>(c.highestIndex));
    const std::uint16_t array = image.Global(c.type, "list", c.words.front(), kSystem);
    // Makes room for the words after the first. The maximum keeps the resize from ever cutting off
    // slots that already exist.
    image.globals.resize(std::max<std::size_t>(image.globals.size(), array + c.words.size()));
    std::copy(c.words.begin(), c.words.end(), image.globals.begin() + array);
    // A definition among the elements is one of them, not a global of its own.
    if (c.words.size() > 1)
        image.Define(static_cast<std::uint16_t>(array + c.words.size() - 1), image::kFloat, "inside");
    if (!c.lastInGlobals) image.Float("after", 9);
    const std::uint16_t fetch = c.type == image::kVector ? kFetchVector : kFetchFloat;
    image.Function("f", "f.qc", {Op(fetch, array, index, element)});
    return image;
}

// An element line: the elements, then the comment from column 64 on.
std::string Elements(std::string text, const std::string& indexes) {
    // Short text is padded to 64 characters. Longer text is left whole and its comment follows at
    // once.
    if (text.size() < 64) text.resize(64, ' ');
    return text + "// " + indexes;
}

// Consecutive whole numbers as float words: FloatWords(1, 3) holds 1, 2 and 3.
std::vector<std::uint32_t> FloatWords(int first, int count) {
    std::vector<std::uint32_t> words;
    for (int k = 0; k < count; ++k) words.push_back(Word(static_cast<float>(first + k)));
    return words;
}

TEST(GlobalsFile, ArraysAreWrittenElementByElement) {
    // The texts must be stored before the table is built, because its rows hold their offsets as
    // element words.
    ImageBuilder strings;  // holds the texts of the string elements
    const std::string long61(61, 'b');
    const std::uint32_t a = static_cast<std::uint32_t>(strings.String("a"));
    const std::uint32_t b61 = static_cast<std::uint32_t>(strings.String(long61));
    const std::uint32_t c = static_cast<std::uint32_t>(strings.String("c"));
    const std::string thirty = "10000, 10001, 10002, 10003, 10004, 10005, 10006, 10007, ";
    // Each of the thirty floats takes 7 characters with its comma and blank, so eight of them and
    // the two characters in front make 58; a ninth would reach 65, past the comment at 64. The
    // elements written stop at the end of the globals, whatever the highest index says, and index
    // -1 still writes one. Five words hold one whole vector, so the incomplete second one is
    // dropped and "inside" in the fifth word becomes a global of its own.
    const ArrayCase cases[] = {
        {"three floats", image::kFloat, 2, FloatWords(1, 3), false,
         {"float list[3] =", Elements(" (1, 2, 3);", "0-2")}},
        {"thirty floats of five characters", image::kFloat, 29, FloatWords(10000, 30), false,
         {"float list[30] =", Elements(" (" + thirty, "0-7"),
          Elements("  10008, 10009, 10010, 10011, 10012, 10013, 10014, 10015, ", "8-15"),
          Elements("  10016, 10017, 10018, 10019, 10020, 10021, 10022, 10023, ", "16-23"),
          Elements("  10024, 10025, 10026, 10027, 10028, 10029);", "24-29")}},
        {"an element longer than 60 characters", image::kString, 2, {a, b61, c}, false,
         {"string list[3] =", Elements(" (\"a\", ", "0-0"), "  \"" + long61 + "\", // 1-1",
          Elements("  \"c\");", "2-2")}},
        {"strings with the word 0", image::kString, 1, {0, a}, false,
         {"string list[2] =", Elements(" (\"\", \"a\");", "0-1")}},
        {"two vectors", image::kVector, 1, FloatWords(1, 6), false,
         {"vector list[2] =", Elements(" ('1 2 3', '4 5 6');", "0-1")}},
        {"highest index -1", image::kFloat, -1, FloatWords(7, 1), false,
         {"float list[0] =", Elements(" (7);", "0-0")}},
        {"highest index beyond the globals", image::kFloat, std::numeric_limits<std::int32_t>::max(),
         FloatWords(1, 3), true, {"float list[2147483648] =", Elements(" (1, 2, 3);", "0-2")}},
        {"a vector whose successor lies partly past the globals", image::kVector, 1, FloatWords(1, 5), true,
         {"vector list[2] =", Elements(" ('1 2 3');", "0-0"), "float inside = 5;"}},
    };
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.what);
        // ArrayImage takes its image by value, so each case extends a fresh copy: the string
        // offsets stay valid and nothing carries over between cases.
        ImageBuilder image = ArrayImage(c, strings);
        std::vector<std::string> lines = c.lines;
        if (!c.lastInGlobals) lines.push_back("float after = 9;");
        RunResult result = RunInProcess(image);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.files["!GLOBALS.QC"], GlobalsFile(lines));
    }
}

TEST(GlobalsFile, AnEntityArrayStopsTheRun) {
    // Two entity words with highest index 1 form a well-shaped array, so the element type alone
    // causes the stop. The system file is already done by then, and the object file is never
    // begun.
    RunResult result = RunInProcess(ArrayImage({"entities", image::kEntity, 1, {1, 2}, false, {}}));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(FromDeclarations(result),
              Lines({"Writing system variables (!DATASYS.QC)", "Writing global variables (!GLOBALS.QC)",
                     "Unknown type for array."}) +
                  Report("Exception", "Program Break."));
    EXPECT_EQ(result.files.count("!OBJDATA.QC"), 0u);
}

}  // namespace
}  // namespace morlo::test
