#include <gtest/gtest.h>

#include <regex>

#include "image/image.h"
#include "support/image_builder.h"
#include "support/loaded_image.h"
#include "support/run_capture.h"
#include "text/node.h"

namespace morlo::test {
namespace {

constexpr std::int32_t kFar = 0x7FFFFFFF;
constexpr std::uint16_t kAddFloat = 6;
constexpr std::uint16_t kStoreFloat = 31;

// "ok", or the failure's kind and message, prefixed with "loaded, then " when the run got as
// far as decompiling.
std::string Outcome(const RunResult& result) {
    if (result.exitCode == 0) return "ok";
    static const std::regex report("Exception (\\w+) in module [^\\n]* at [0-9A-F]{8}\\.\\n(.*)\\r\\n$");
    std::smatch match;
    if (result.exitCode != 1 || !std::regex_search(result.console, match, report))
        return "exit " + std::to_string(result.exitCode) + ": " + result.console;
    const bool loaded = result.console.find("Decompiling ") != std::string::npos;
    return (loaded ? "loaded, then " : "") + match[1].str() + ": " + match[2].str();
}

const std::string kReadError = "EReadError: Stream read error.";
const std::string kLaterReadError = "loaded, then " + kReadError;

// Something in every section: "z = x + y;" in main.qc, and an entity field.
ImageBuilder SmallProgram() {
    ImageBuilder image;
    const std::uint16_t x = image.Float("x", 1);
    const std::uint16_t y = image.Float("y", 2);
    const std::uint16_t z = image.Float("z", 0);
    const std::uint16_t sum = image.Temp();
    image.Function("main", "main.qc", {Op(kAddFloat, x, y, sum), Op(kStoreFloat, sum, z)});
    image.Field(image::kFloat, "speed", 0);
    return image;
}

// The whole file, with the section `last` at its end, cut one byte short.
std::vector<std::uint8_t> CutInside(int last) {
    ImageBuilder image = SmallProgram();
    std::array<int, 6> order{};
    int next = 0;
    for (int n = 1; n <= 6; ++n)
        if (n != last) order[next++] = n;
    order[5] = last;
    image.sectionOrder = order;
    std::vector<std::uint8_t> bytes = image.Bytes();
    bytes.pop_back();
    return bytes;
}

TEST(Loader, AFileCutShortInsideASection) {
    const std::pair<int, std::string> cases[] = {
        {image::kFunctions, kReadError},      {image::kStrings, kReadError},
        {image::kGlobals, kReadError},        {image::kGlobalDefs, kReadError},
        {image::kStatements, kLaterReadError}, {image::kFieldDefs, kLaterReadError},
    };
    for (const auto& [section, outcome] : cases)
        EXPECT_EQ(Outcome(RunInProcess(CutInside(section))), outcome) << "section " << section;
    std::vector<std::uint8_t> header = SmallProgram().Bytes();
    header.resize(image::kHeaderSize - 1);
    EXPECT_EQ(Outcome(RunInProcess(header)), kReadError) << "header";
}

TEST(Loader, SectionOrderAndGapsChangeNothing) {
    const RunResult plain = RunInProcess(SmallProgram());
    ASSERT_EQ(plain.exitCode, 0) << plain.console;
    ASSERT_TRUE(plain.files.contains("main.qc"));
    const std::pair<std::array<int, 6>, std::size_t> layouts[] = {
        {{6, 5, 4, 3, 2, 1}, 0}, {{1, 2, 3, 4, 5, 6}, 3}, {{3, 6, 1, 5, 2, 4}, 17}};
    for (const auto& [order, gap] : layouts) {
        ImageBuilder image = SmallProgram();
        image.sectionOrder = order;
        image.gap = gap;
        const RunResult moved = RunInProcess(image);
        EXPECT_EQ(moved.console, plain.console) << "gap " << gap;
        EXPECT_EQ(moved.files, plain.files) << "gap " << gap;
    }
}

// Header words by index: section n has its offset at 2n and its count at 2n + 1.
enum HeaderWord {
    kStatementsOffset = 2,
    kStatementsCount,
    kGlobalDefsOffset,
    kGlobalDefsCount,
    kFieldDefsOffset,
    kFieldDefsCount,
    kFunctionsOffset,
    kFunctionsCount,
    kStringsOffset,
    kStringsCount,
    kGlobalsOffset,
    kGlobalsCount,
};

struct HeaderCase {
    const char* name;
    std::vector<std::pair<HeaderWord, std::int32_t>> words;
    std::string outcome;
};

TEST(Loader, NegativeAndEmptySections) {
    const std::string listError = "EListError: List index out of bounds.";
    const HeaderCase cases[] = {
        {"negative functions.count", {{kFunctionsCount, -1}}, listError},
        {"negative functions.count at a negative offset", {{kFunctionsOffset, -4}, {kFunctionsCount, -1}}, listError},
        {"negative strings.count", {{kStringsCount, -1}}, kReadError},
        {"negative globals.count", {{kGlobalsCount, -1}}, kReadError},
        {"negative globalDefs.count", {{kGlobalDefsCount, -1}}, "ok"},
        {"negative fieldDefs.count", {{kFieldDefsCount, -1}}, "ok"},

        {"negative functions.offset", {{kFunctionsOffset, -4}}, kReadError},
        {"negative strings.offset", {{kStringsOffset, -4}}, kReadError},
        {"negative globals.offset", {{kGlobalsOffset, -4}}, kReadError},
        {"negative globalDefs.offset", {{kGlobalDefsOffset, -4}}, kReadError},
        {"negative statements.offset", {{kStatementsOffset, -8}}, kLaterReadError},
        {"negative fieldDefs.offset", {{kFieldDefsOffset, -8}}, kLaterReadError},

        {"no functions at a negative offset", {{kFunctionsOffset, -1}, {kFunctionsCount, 0}}, kReadError},
        {"no strings at a negative offset", {{kStringsOffset, -1}, {kStringsCount, 0}}, kReadError},
        {"no globals at a negative offset", {{kGlobalsOffset, -1}, {kGlobalsCount, 0}}, kReadError},
        {"no globalDefs at a negative offset", {{kGlobalDefsOffset, -1}, {kGlobalDefsCount, 0}}, kReadError},
        {"no fieldDefs at a negative offset", {{kFieldDefsOffset, -1}, {kFieldDefsCount, 0}}, "ok"},

        {"no functions far away", {{kFunctionsOffset, kFar}, {kFunctionsCount, 0}}, "ok"},
        {"no strings far away", {{kStringsOffset, kFar}, {kStringsCount, 0}}, "ok"},
        {"no globals far away", {{kGlobalsOffset, kFar}, {kGlobalsCount, 0}}, "ok"},
        {"no globalDefs far away", {{kGlobalDefsOffset, kFar}, {kGlobalDefsCount, 0}}, "ok"},
        {"only globalDef 0 far away", {{kGlobalDefsOffset, kFar}, {kGlobalDefsCount, 1}}, "ok"},

        {"functions.count far too large", {{kFunctionsCount, kFar}}, kReadError},
        {"strings.count far too large", {{kStringsCount, kFar}}, kReadError},
        {"globals.count far too large", {{kGlobalsCount, kFar}}, kReadError},
        {"globalDefs.count far too large", {{kGlobalDefsCount, kFar}}, kReadError},
    };
    for (const HeaderCase& c : cases) {
        // One function and one field to read later, and no global definitions, which come
        // last so that too many of them run past the end of the file. The code and field 1 lie
        // 8 bytes into their sections, where an offset of -8 still points into the file.
        ImageBuilder image;
        image.statements.push_back({});
        image.Function("main", "main.qc", {});
        image.Field(image::kFloat, "speed", 0);
        image.sectionOrder = {1, 3, 4, 5, 6, 2};
        for (const auto& [word, value] : c.words) image.headerOverride[word] = value;
        EXPECT_EQ(Outcome(RunInProcess(image)), c.outcome) << c.name;
    }
}

// Code is read where its function record puts it, whatever the statements section's count:
// what lies outside the section but inside the file is read from the file, here further apart
// than one read from the file takes at once (64 KiB).
TEST(Loader, CodeOutsideTheStatementsSectionIsReadFromTheFile) {
    constexpr std::int32_t kUnusedStatements = 9000;
    ImageBuilder image = SmallProgram();
    image.statements.resize(image.statements.size() + kUnusedStatements);
    const std::uint16_t x = image.Float("x2", 3);
    const std::uint16_t sum = image.Temp();
    image.Function("far", "far.qc", {Op(kAddFloat, x, x, sum), Op(kStoreFloat, sum, x)});
    const RunResult plain = RunInProcess(image);
    ASSERT_EQ(plain.exitCode, 0) << plain.console;
    ASSERT_TRUE(plain.files.contains("far.qc"));
    for (const std::int32_t count : {0, 1, 3, kUnusedStatements}) {
        image.headerOverride[kStatementsCount] = count;
        const RunResult cut = RunInProcess(image);
        EXPECT_EQ(cut.console, plain.console) << "statements.count " << count;
        EXPECT_EQ(cut.files, plain.files) << "statements.count " << count;
    }
}

using LoadedImage = LoadedImageTest;

TEST_F(LoadedImage, NoStringsGiveAnEmptyStringTable) {
    ImageBuilder image;
    image.String("name");
    image.headerOverride[kStringsCount] = 0;
    Load(image);
    EXPECT_EQ(image::LookupString(0), "");
    EXPECT_EQ(image::AppendString("x"), 0);
    EXPECT_EQ(image::LookupString(0), "x");
}

TEST_F(LoadedImage, LookupStringInsideAndOutsideTheTable) {
    ImageBuilder image;
    image.strings = std::string("\0abc\0de", 7);  // the last text has no zero byte
    Load(image);
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, ""}, {1, "abc"}, {2, "bc"}, {4, ""}, {5, "de"}, {6, "e"},
        {7, ""}, {1000, ""}, {-1, ""}, {kFar, ""}, {-kFar - 1, ""},
    };
    for (const auto& [offset, text] : cases) EXPECT_EQ(image::LookupString(offset), text) << "offset " << offset;
}

TEST_F(LoadedImage, AppendedTextsFollowTheSection) {
    struct Case {
        std::string strings;
        std::vector<std::pair<std::int32_t, const char*>> lookups;
    };
    // "xy" and "z" are appended, in that order, after the section.
    const Case cases[] = {
        {std::string("\0abc\0", 5), {{1, "abc"}, {4, ""}, {5, "xy"}, {6, "y"}, {8, "z"}, {9, ""}, {10, ""}}},
        // A last text without a zero byte runs on into the first appended one.
        {std::string("\0abc\0de", 7), {{1, "abc"}, {5, "dexy"}, {6, "exy"}, {7, "xy"}, {10, "z"}, {12, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.strings));
        ImageBuilder image;
        image.strings = c.strings;
        Load(image);
        const auto size = static_cast<std::int32_t>(c.strings.size());
        EXPECT_EQ(image::AppendString("xy"), size);
        EXPECT_EQ(image::AppendString("z"), size + 3);
        for (const auto& [offset, text] : c.lookups) EXPECT_EQ(image::LookupString(offset), text) << "offset " << offset;
    }
}

}  // namespace
}  // namespace morlo::test
