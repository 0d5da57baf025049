#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "output/file_names.h"
#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

// Ends the console of each successful run here. The three files it names are also the 3 added
// wherever a test counts the files.
const std::string kDeclarationSteps = Lines({"Writing system variables (!DATASYS.QC)",
                                             "Writing global variables (!GLOBALS.QC)",
                                             "Writing object fields (!OBJDATA.QC)"});

// What the run printed from the source-file step on; the lines before belong to decompiling.
std::string FromExtracting(const RunResult& result) {
    // If the run fails before this step, the whole console comes back, so the failed comparison
    // shows what happened instead.
    const std::size_t start = result.console.find("Extracting ");
    return start == std::string::npos ? result.console : MaskAddress(result.console.substr(start));
}

// The failure report as the test program, running the decompiler in-process, writes it.
std::string Report(const std::string& kind, const std::string& message) {
    // In-process, the module is the test program itself, so its name is read from the running
    // process and the tests hold whatever the program is called.
    const std::string module = fs::read_symlink("/proc/self/exe").filename().string();
    return "Exception " + kind + " in module " + module + " at XXXXXXXX.\n" + message + "\r\n";
}

// The last, empty entry is the blank line after each function, so the text of a file with several
// functions is these strings joined.
std::string EmptyFunction(const std::string& name) { return Lines({"void() " + name + " = ", "{", "};", ""}); }

// An image whose functions f1, f2, ... record the given file names, in this order.
ImageBuilder FunctionsIn(const std::vector<std::string>& fileNames) {
    ImageBuilder image;
    // Names count from 1: for {"a.qc", "b.qc"} the function f1 records a.qc and f2 records b.qc.
    for (std::size_t i = 0; i < fileNames.size(); ++i)
        image.Function("f" + std::to_string(i + 1), fileNames[i], {});
    return image;
}

std::vector<std::string> FileNames(const RunResult& result) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : result.files) names.push_back(name);
    return names;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(SourceFiles, NamesAreMergedIgnoringCaseAndWrittenInFoldedOrder) {
    // Seven functions make five files. Alpha.qc, alpha.qc and ALPHA.QC fold to one name, and the
    // spelling met first, that of a1, is the one listed and written.
    ImageBuilder image;
    image.Function("z", "zeta.qc", {});
    image.Function("a1", "Alpha.qc", {});
    image.Function("u", "_util.qc", {});
    image.Builtin("a2", "alpha.qc", 5);
    image.Function("b", "beta.qc", {});
    image.Function("a3", "ALPHA.QC", {});
    image.Function("zu", "Zulu.qc", {});
    RunResult result = RunInProcess(image);
    EXPECT_EQ(result.exitCode, 0);
    // '_' sorts before the letters once they are folded to lower case.
    EXPECT_EQ(FromExtracting(result),
              Lines({"Extracting 5 files...", "        _util.qc        Alpha.qc         beta.qc         zeta.qc"
                                              "         Zulu.qc"}) +
                  kDeclarationSteps);
    // The functions of a merged file keep their order in the image, though others stand between
    // them. The builtin is a single line with its number and has no body.
    EXPECT_EQ(result.files["Alpha.qc"], EmptyFunction("a1") + Lines({"void() a2 = #5;", ""}) + EmptyFunction("a3"));
    EXPECT_EQ(result.files["beta.qc"], EmptyFunction("b"));
    EXPECT_EQ(result.files["zeta.qc"], EmptyFunction("z"));
    // The map sorts by byte value, so capitals come before '_' and lower case; this is not the
    // folded order of the console.
    EXPECT_EQ(FileNames(result), (std::vector<std::string>{"!DATASYS.QC", "!GLOBALS.QC", "!OBJDATA.QC", "Alpha.qc",
                                                           "Zulu.qc", "_util.qc", "beta.qc", "zeta.qc"}));
}

TEST(SourceFiles, NamesStandRightAlignedInSixteenCharacters) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // A name of 7 characters gets 9 blanks in front, one of 15 gets 1 and one of 16 none. The
    // last, with 20, is printed whole rather than cut.
    const Case cases[] = {
        {"abcd.qc", "         abcd.qc"},
        {"abcdefghijkl.qc", " abcdefghijkl.qc"},
        {"abcdefghijklm.qc", "abcdefghijklm.qc"},
        {"abcdefghijklmnopq.qc", "abcdefghijklmnopq.qc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult result = RunInProcess(FunctionsIn({c.name}));
        EXPECT_EQ(FromExtracting(result), Lines({"Extracting 1 files...", c.shown}) + kDeclarationSteps);
        EXPECT_EQ(result.files[c.name], EmptyFunction("f1"));
    }
}

// Names the run gives to files whose recorded names cannot serve, and what the console shows.
TEST(SourceFiles, UnusableNamesAreReplacedByMorloNames) {
    const std::string longest(252, 'a');  // with ".qc", the longest name a file can have
    struct Case {
        const char* what;
        std::vector<std::string> recorded;  // file names of f1, f2, ...
        std::string shown;
        std::map<std::string, std::string> files;  // source file -> its functions
    };
    // Numbers are given in the folded order of the listing, not in function order: a+b.qc comes
    // first and becomes Morlo1.qc although it belongs to f3. A number whose name is taken,
    // ignoring case, is passed over, so beside morlo1.qc the first replacement is Morlo2.qc. In
    // the case of the long names, 252 letters and ".qc" make 255 bytes and are kept, while one
    // letter more makes 256 and is replaced.
    const Case cases[] = {
        {"a blank, a slash and a plus sign",
         {"my file.qc", "dir/x.qc", "a+b.qc"},
         "          a+b.qc     (is renamed to Morlo1.qc)          dir/x.qc     (is renamed to Morlo2.qc)  "
         "      my file.qc     (is renamed to Morlo3.qc)  ",
         {{"Morlo1.qc", "f3"}, {"Morlo2.qc", "f2"}, {"Morlo3.qc", "f1"}}},
        {"a recorded name that a later entry already has",
         {"a b.qc", "morlo1.qc"},
         "          a b.qc     (is renamed to Morlo2.qc)         morlo1.qc",
         {{"Morlo2.qc", "f1"}, {"morlo1.qc", "f2"}}},
        {"the names of the declaration files",
         {"!Globals.QC", "!datasys.qc", "!OBJDATA.QC"},
         "     !datasys.qc     (is renamed to Morlo1.qc)       !Globals.QC     (is renamed to Morlo2.qc)  "
         "     !OBJDATA.QC     (is renamed to Morlo3.qc)  ",
         {{"Morlo1.qc", "f2"}, {"Morlo2.qc", "f1"}, {"Morlo3.qc", "f3"}}},
        {"full stops only",
         {"...", ".", ".."},
         "               .     (is renamed to Morlo1.qc)                ..     (is renamed to Morlo2.qc)  "
         "             ...     (is renamed to Morlo3.qc)  ",
         {{"Morlo1.qc", "f2"}, {"Morlo2.qc", "f3"}, {"Morlo3.qc", "f1"}}},
        {"a name longer than 255 bytes",
         {"a" + longest + ".qc", longest + ".qc"},
         longest + ".qca" + longest + ".qc     (is renamed to Morlo1.qc)  ",
         {{longest + ".qc", "f2"}, {"Morlo1.qc", "f1"}}},
        {"characters of the upper half, which sort after all others, and a control character",
         {"\xE9t\xE9.qc", "tab\t.qc"},
         "         tab\t.qc     (is renamed to Morlo1.qc)            \xE9t\xE9.qc     (is renamed to Morlo2.qc)  ",
         {{"Morlo1.qc", "f2"}, {"Morlo2.qc", "f1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult result = RunInProcess(FunctionsIn(c.recorded));
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(FromExtracting(result),
                  Lines({"Extracting " + std::to_string(c.recorded.size()) + " files...", c.shown}) +
                      kDeclarationSteps);
        // Indexing adds an empty entry for a file that is absent, so a missing file shows up as a
        // difference in text.
        for (const auto& [file, function] : c.files) EXPECT_EQ(result.files[file], EmptyFunction(function)) << file;
        // A file left under the unusable name as well would raise this count.
        EXPECT_EQ(result.files.size(), c.files.size() + 3);
        // These 22 characters are the fixed start of the line. In the case that records
        // !datasys.qc they show that the declaration file was not overwritten with a function's
        // text.
        EXPECT_EQ(result.files["!DATASYS.QC"].substr(0, 22), " // System code CRC : ");
    }
}

// The characters a name may consist of to be used unchanged, by code.
bool IsFileNameChar(int c) {
    return c == 33 || (c >= 35 && c <= 37) || (c >= 39 && c <= 41) || c == 45 || c == 46 ||
           (c >= 48 && c <= 57) || (c >= 64 && c <= 90) || (c >= 95 && c <= 123) || c == 125 || c == 126;
}

TEST(SourceFiles, EveryCharacterIsJudgedByTheFileNameCharacterSet) {
    for (int c = 1; c < 256; ++c) {
        // The letter in front and the ending are usable themselves, so the character between them
        // alone decides; with the letter there, a full stop cannot make a name of full stops only.
        const std::string name = std::string("a") + static_cast<char>(c) + ".qc";
        EXPECT_EQ(output::IsUsableFileName(name), IsFileNameChar(c)) << "code " << c;
    }
}

TEST(SourceFiles, FunctionZeroAndEmptyNamesBelongToNoFile) {
    struct Case {
        const char* what;
        std::vector<std::string> recorded;  // after function 0, which records "a.qc"
        std::string console;
        std::map<std::string, std::string> sourceFiles;
    };
    // In the first case a.qc is recorded by function 0 alone, and no file is counted or written.
    // In the second the file exists because of f2 and holds f2 only, with no trace of "zero". An
    // empty list still prints its line end.
    const Case cases[] = {
        {"no function names a file", {""}, Lines({"Extracting 0 files...", ""}), {}},
        {"function 0 shares its name", {"", "a.qc"}, Lines({"Extracting 1 files...", "            a.qc"}),
         {{"a.qc", EmptyFunction("f2")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuilder image = FunctionsIn(c.recorded);
        // Done after FunctionsIn, so that function 0 gets a name and a file while f1, f2, ... keep
        // theirs.
        image.functions[0].nameOffset = image.String("zero");
        image.functions[0].fileNameOffset = image.String("a.qc");
        RunResult result = RunInProcess(image);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(FromExtracting(result), c.console + kDeclarationSteps);
        for (const auto& [name, text] : c.sourceFiles) EXPECT_EQ(result.files[name], text);
        EXPECT_EQ(result.files.size(), c.sourceFiles.size() + 3);
    }
}

// A file name's offset past the string section names what the run appends there: a function
// translated before the text is appended still has its body in that file.
TEST(SourceFiles, ANameTheRunAppendsLaterNamesAFileToo) {
    ImageBuilder image;
    const std::uint16_t pos = image.Vector("pos", 0, 0, 0);
    const std::uint16_t x = image.Float("x", 0);
    const std::uint16_t y = image.Float("y", 0);
    // The first operand is the source and the second the target, so this reads "x = y".
    const std::int32_t f = image.Function("f", "", {Op(31, y, x)});
    image.Function("g", "", {Op(31, pos, x)});  // appends "pos_x"
    // Taken once all strings are in, so the offset lies just past the section, where the run puts
    // "pos_x" while translating g. A string added after this line would stand there instead.
    image.functions[f].fileNameOffset = static_cast<std::int32_t>(image.strings.size());
    RunResult result = RunInProcess(image);
    ASSERT_EQ(result.exitCode, 0) << result.console;
    EXPECT_EQ(FromExtracting(result), Lines({"Extracting 1 files...", "           pos_x"}) + kDeclarationSteps);
    EXPECT_EQ(result.files["pos_x"], Lines({"void() f = ", "{", "\tx = y;", "};", ""}));
}

// The image file under a name the run writes: it must come out of the run unchanged.
TEST(SourceFiles, AnOutputFileThatIsTheImageItselfIsNotTouched) {
    struct Case {
        const char* what;
        std::vector<std::string> recorded;
        std::string imagePath;  // from the temporary directory
        std::string outputName;  // the name by which the output directory reaches it
        std::string argument;
        std::string console;  // up to the report
    };
    // The image is reached directly, through a link, and as a declaration file. Each step prints
    // its name before it opens the file, so the refused name is the last thing before the report.
    // With no source files the run still gets through !DATASYS.QC before it is refused.
    const Case cases[] = {
        {"stored under the recorded name", {"ai.qc"}, "out/ai.qc", "ai.qc", "ai.qc",
         Lines({"Extracting 1 files..."}) + "           ai.qc"},
        {"reached through a link of the recorded name", {"ai.qc"}, "image.dat", "ai.qc", "../image.dat",
         Lines({"Extracting 1 files..."}) + "           ai.qc"},
        {"stored under a declaration file's name", {}, "out/!GLOBALS.QC", "!GLOBALS.QC", "!GLOBALS.QC",
         Lines({"Extracting 0 files...", "", "Writing system variables (!DATASYS.QC)",
                "Writing global variables (!GLOBALS.QC)"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::vector<std::uint8_t> bytes = FunctionsIn(c.recorded).Bytes();
        FunctionsIn(c.recorded).WriteTo(dir.Path() / c.imagePath);
        // A link's target is resolved from the directory that holds the link, hence the ".." to
        // get out of "out".
        if (c.imagePath != "out/" + c.outputName)
            fs::create_symlink(fs::path("..") / c.imagePath, dir.Path() / "out" / c.outputName);
        RunResult result = RunInProcessWithArguments(dir, {c.argument});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(FromExtracting(result), c.console + Report("EInOutError", "File access denied."));
        // Comparing the content shows that the image was not emptied before access was denied; the
        // exit code and the message alone would not.
        EXPECT_EQ(Bytes(result.files[c.outputName]), bytes);
    }
}

TEST(SourceFiles, AFileThatCannotBeCreatedEndsTheRunWithTheFilesBeforeItComplete) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*block)(const fs::path& name);  // makes `name` impossible to create as a file
        std::string message;
    };
    // The link itself exists, but creating a file through it needs a directory that is not there,
    // which is why the message differs from that for a directory in the way.
    const Case cases[] = {
        {"a directory of that name", [](const fs::path& name) { fs::create_directory(name); },
         "File access denied."},
        {"a link into a missing directory",
         [](const fs::path& name) { fs::create_symlink("missing/b.qc", name); }, "File not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FunctionsIn({"a.qc", "b.qc", "c.qc"}).WriteTo(dir.Path() / "image.dat");
        c.block(dir.Path() / "out" / "b.qc");
        RunResult result = RunInProcessWithArguments(dir, {"../image.dat"});
        EXPECT_EQ(result.exitCode, 1);
        // The name b.qc is printed before the file is created and no line end follows it, so the
        // report starts on the same line. Nothing of c.qc appears.
        EXPECT_EQ(FromExtracting(result),
                  Lines({"Extracting 3 files..."}) + "            a.qc            b.qc" +
                      Report("EInOutError", c.message));
        // The whole map is compared: a.qc is complete, and neither c.qc nor a declaration file was
        // written. What blocks b.qc does not count as a file.
        EXPECT_EQ(result.files, (std::map<std::string, std::string>{{"a.qc", EmptyFunction("f1")}}));
    }
}

// A write that fails ends the run there, for a big image as for a small one: the console shows
// what came before that write and nothing after it. Each function here reports a character of
// its string.
TEST(SourceFiles, AFailedWriteShowsTheConsoleAsItStoodThen) {
    const std::string unrecognised = Lines({"  Error : string with unrecognized char"});
    struct Case {
        const char* what;
        void (*block)(const fs::path& name);
        std::string consoleAfterB;  // what b.qc's own step printed before the report
        std::string message;
    };
    // A directory stops b.qc at its creation, before its function reports anything. /dev/full can
    // be opened but refuses every write for lack of space, so there the function's message is
    // already out when the run ends.
    const Case cases[] = {
        {"b.qc cannot be created", [](const fs::path& name) { fs::create_directory(name); }, "",
         "File access denied."},
        {"b.qc cannot be written", [](const fs::path& name) { fs::create_symlink("/dev/full", name); },
         unrecognised, "Disk full."},
    };
    for (const std::size_t gap : {std::size_t{0}, std::size_t{64} << 10}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (gap == 0 ? ", small image" : ", big image"));
            TempDir dir;
            ImageBuilder image;
            image.gap = gap;
            // The letter is appended as a char: inside the literal, "\x01a" would be read as one
            // hexadecimal escape, since a, b and c are hexadecimal digits.
            for (const char* file : {"a.qc", "b.qc", "c.qc"})
                image.Function(std::string("f_") + file[0], file,
                               {Op(43, image.ImmediateString(std::string("x\x01") + file[0]))});
            image.WriteTo(dir.Path() / "image.dat");
            c.block(dir.Path() / "out" / "b.qc");
            RunResult result = RunInProcessWithArguments(dir, {"../image.dat"});
            EXPECT_EQ(result.exitCode, 1);
            // The message of a.qc appears in both cases. That of c.qc must not, even though its
            // function holds the same kind of string.
            EXPECT_EQ(FromExtracting(result), Lines({"Extracting 3 files..."}) + "            a.qc" + unrecognised +
                                                  "            b.qc" + c.consoleAfterB +
                                                  Report("EInOutError", c.message));
            EXPECT_EQ(FileNames(result), std::vector<std::string>{"a.qc"});
        }
    }
}

// A failed run leaves the files it wrote before it failed, and no other.
constexpr std::size_t kBigImageGap = std::size_t{64} << 10;

TEST(SourceFiles, AFailedBigImageRunLeavesOnlyTheFilesItWrote) {
    struct Case {
        const char* what;
        std::vector<std::string> expected;
    };
    // The expected list also picks the failure: when it is empty a broken function is added,
    // otherwise b.qc is blocked.
    const Case cases[] = {
        {"decompiling fails", {}},
        {"b.qc cannot be created", {"a.qc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ImageBuilder image = FunctionsIn({"a.qc", "b.qc", "c.qc"});
        image.gap = kBigImageGap;
        if (c.expected.empty()) image.Function("broken", "c.qc", {Op(43, 60000)});  // a slot past the globals
        image.WriteTo(dir.Path() / "image.dat");
        if (!c.expected.empty()) fs::create_directory(dir.Path() / "out" / "b.qc");
        RunResult result = RunInProcessWithArguments(dir, {"../image.dat"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(FileNames(result), c.expected);
    }
}

// Older files under the names the run writes are replaced; big images print what a small one
// prints.
TEST(SourceFiles, BigImagesWriteWhatASmallOneWrites) {
    std::vector<std::map<std::string, std::string>> written;
    for (const std::size_t gap : {std::size_t{0}, kBigImageGap, std::size_t{700} << 10}) {
        SCOPED_TRACE(gap);
        TempDir dir;
        ImageBuilder image;
        image.gap = gap;
        const std::uint16_t x = image.Float("x", 1);
        const std::uint16_t y = image.Float("y", 2);
        image.Function("f1", "a.qc", {Op(31, x, y)});
        image.Function("f2", "b.qc", {});
        image.WriteTo(dir.Path() / "image.dat");
        // For b.qc, 10000 bytes are far more than the text of f2, so a file overwritten without
        // being shortened would keep a tail and fail the comparison below.
        for (const char* name : {"b.qc", "!GLOBALS.QC"}) {
            std::ofstream older(dir.Path() / "out" / name);
            older << std::string(10000, 'x');
        }
        RunResult result = RunInProcessWithArguments(dir, {"../image.dat"});
        // Must be an assertion that leaves the test: after a failed run the indexes into written
        // below could reach past its end.
        ASSERT_EQ(result.exitCode, 0) << result.console;
        written.push_back(result.files);
    }
    // The text is checked for the image without a gap only; the two comparisons that follow carry
    // it over to the big images, declaration files included.
    EXPECT_EQ(written[0]["a.qc"], Lines({"void() f1 = ", "{", "\ty = x;", "};", ""}));
    EXPECT_EQ(written[0]["b.qc"], EmptyFunction("f2"));
    EXPECT_EQ(written[1], written[0]);
    EXPECT_EQ(written[2], written[0]);
}

}  // namespace
}  // namespace morlo::test
