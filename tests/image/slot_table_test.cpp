/*
 * Checks how an image's global definitions fill the table of variable nodes and set endSysGlobals
 * and endSysFields. The fixture tests load an image built in memory and look at the resulting
 * table. Definitions that make loading fail end the run, so the bounds tests put the image through
 * the program in-process and compare exit code and console text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "image/image.h"
#include "image/slot_table.h"
#include "support/image_builder.h"
#include "support/loaded_image.h"
#include "support/run_capture.h"
#include "text/node.h"

namespace morlo::test {
namespace {

// The count of section n is header word 2n + 1: 2 * 2 + 1 = 5 for the global definitions, 2 * 6 +
// 1 = 13 for the globals.
constexpr int kGlobalDefsCount = 5;  // header word index
constexpr int kGlobalsCount = 13;

class SlotTable : public LoadedImageTest {
protected:
    // The node of a slot as a variable, or null.
    static const text::VariableNode* At(std::size_t slot) {
        return dynamic_cast<const text::VariableNode*>(image::slotNodes.at(slot));
    }
};

TEST_F(SlotTable, MarkerRule) {
    struct Case {
        std::vector<std::uint16_t> markers;
        std::int32_t endSysGlobals;
        std::int32_t endSysFields;
    };
    // A marker at slot 0 has no effect. The first at another slot sets endSysGlobals and each
    // later one overwrites endSysFields, so 120, 300, 310 give 120 and 310.
    const Case cases[] = {
        {{0, 120, 300}, 120, 300}, {{120, 300, 310}, 120, 310}, {{120}, 120, 0},
        {{}, 0, 0},                {{0}, 0, 0},                 {{0, 0, 5}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.markers));
        ImageBuilder image;
        image.globals.resize(400);
        for (std::uint16_t slot : c.markers) image.Marker(slot);
        Load(image);
        EXPECT_EQ(image::endSysGlobals, c.endSysGlobals);
        EXPECT_EQ(image::endSysFields, c.endSysFields);
        EXPECT_EQ(At(0), nullptr);  // a marker makes no node
    }
}

TEST_F(SlotTable, TheFirstDefinitionOfASlotWins) {
    ImageBuilder image;
    const std::uint16_t a = image.Float("a", 1);
    image.Define(a, image::kString, "b");
    const std::uint16_t v = image.Vector("v", 1, 2, 3);
    image.Define(v, image::kFloat, "v_x");
    image.Define(v + 1, image::kFloat, "v_y");
    image.Define(v + 2, image::kFloat, "v_z");
    Load(image);
    // The second definitions of a and of v are dropped. A vector claims its first slot only: v_y
    // and v_z still get nodes of their own at v + 1 and v + 2.
    const std::pair<int, std::pair<std::uint8_t, const char*>> expected[] = {
        {a, {image::kFloat, "a"}},
        {v, {image::kVector, "v"}},
        {v + 1, {image::kFloat, "v_y"}},
        {v + 2, {image::kFloat, "v_z"}},
    };
    for (const auto& [slot, node] : expected) {
        ASSERT_NE(At(slot), nullptr) << "slot " << slot;
        EXPECT_EQ(At(slot)->valueType, node.first) << "slot " << slot;
        EXPECT_EQ(image::LookupString(At(slot)->nameOffset), node.second) << "slot " << slot;
    }
}

TEST_F(SlotTable, TheTypeWordGivesTypeAndMark) {
    struct Case {
        std::uint16_t type;
        std::uint8_t valueType;
        std::uint8_t mark;
    };
    // The low byte is the type and the high byte the mark: 0x7506 gives 6 and 0x75, the letter u.
    // Types without a name, such as 7 and 255, are kept as they are.
    const Case cases[] = {
        {0x8002, image::kFloat, 0x80}, {0x0000, image::kVoid, 0},   {0x7506, image::kFunction, 'u'},
        {0x0107, 7, 1},                {0x80FF, 255, 0x80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ImageBuilder image;
        const std::uint16_t slot = image.Temp();
        image.Define(slot, c.type, "name");
        Load(image);
        const text::VariableNode* node = At(slot);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->valueType, c.valueType);
        EXPECT_EQ(node->mark, c.mark);
        EXPECT_EQ(node->slot, slot);
        EXPECT_EQ(image::LookupString(node->nameOffset), "name");
        EXPECT_EQ(image::endSysGlobals, 0);
    }
}

TEST_F(SlotTable, DefinitionZeroIsNeverRead) {
    // Each would show if it were read: the marker would set endSysGlobals to 40 and push 50 to
    // endSysFields, the first float would fill slot 30, and slot 60000 is past the 60 globals and
    // would stop the load.
    const image::GlobalDef firstDefinitions[] = {
        {image::kMarkerType, 40, 0}, {image::kFloat, 30, 0}, {image::kFloat, 60000, 0}};
    for (const image::GlobalDef& first : firstDefinitions) {
        SCOPED_TRACE(first.slot);
        ImageBuilder image;
        image.globals.resize(60);
        image.globalDefs[0] = first;
        image.Marker(50);
        Load(image);
        EXPECT_EQ(At(30), nullptr);
        EXPECT_EQ(image::endSysGlobals, 50);
        EXPECT_EQ(image::endSysFields, 0);
    }
}

TEST_F(SlotTable, NoDefinitionIsReadWhenTheCountIsOneOrLess) {
    // The header's count is lowered while the definitions stay in the file. A count of 1 covers
    // definition 0 alone, which is skipped, and a negative count acts like 0.
    for (std::int32_t count : {1, 0, -5}) {
        SCOPED_TRACE(count);
        ImageBuilder image;
        const std::uint16_t x = image.Float("x", 1);
        image.Marker(x);
        image.headerOverride[kGlobalDefsCount] = count;
        Load(image);
        EXPECT_EQ(At(x), nullptr);
        EXPECT_EQ(image::endSysGlobals, 0);
    }
}

TEST(SlotTableBounds, ASlotPastTheGlobalsStopsTheRun) {
    // In-process, the report names the test program as the module, so the expected text takes the
    // name from the running executable.
    const std::string module = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const std::string outOfBounds = Lines({"MORLO32 - QuakeC decompiler", "Variable out of bounds"}) +
                                    "Exception Exception in module " + module +
                                    " at XXXXXXXX.\nProgram Break.\r\n";
    struct Case {
        const char* name;
        std::function<void(ImageBuilder&)> change;
        bool stops;
    };
    // Temp appends a global, so its slot is the last valid one; globals.size() is the first that
    // is not.
    const Case cases[] = {
        {"last slot", [](ImageBuilder& image) { image.Define(image.Temp(), image::kFloat, "last"); }, false},
        {"one past the last slot",
         [](ImageBuilder& image) { image.Define(static_cast<std::uint16_t>(image.globals.size()), image::kFloat, "past"); }, true},
        {"marker past the last slot", [](ImageBuilder& image) { image.Marker(static_cast<std::uint16_t>(image.globals.size())); }, true},
        {"no globals, two definitions",
         [](ImageBuilder& image) {
             // Definition 0 goes unread, so x, the second, is the one that meets the empty
             // globals.
             image.Float("x", 1);
             image.headerOverride[kGlobalsCount] = 0;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        c.change(image);
        RunResult result = RunInProcess(image);
        if (c.stops) {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(MaskAddress(result.console), outOfBounds);
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.console;
        }
    }
}

// Whole definitions are entered up to the first that the file cuts short, which then fails.
TEST(SlotTableBounds, DefinitionsCutShortByTheEndOfTheFile) {
    const std::string module = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    const std::string banner = Lines({"MORLO32 - QuakeC decompiler"});
    const std::string outOfBounds = banner + Lines({"Variable out of bounds"}) + "Exception Exception in module " +
                                    module + " at XXXXXXXX.\nProgram Break.\r\n";
    const std::string readError =
        banner + "Exception EReadError in module " + module + " at XXXXXXXX.\nStream read error.\r\n";
    struct Case {
        const char* name;
        // A definition takes 8 bytes, so 9 removes the last one and a byte of the one before.
        std::size_t cut;          // bytes taken from the end of the file, which ends with the definitions
        bool lastOutOfBounds;     // the last definition names a slot past the globals, else the one before
        const std::string& console;
    };
    // Definitions are handled in file order, and a slot is checked once its definition has been
    // read whole. So a bad slot in the earlier one is reported even when the last is cut, while a
    // bad last one that is cut by a byte gives the read error.
    const Case cases[] = {
        {"last one out of bounds, whole", 0, true, outOfBounds},
        {"last one out of bounds, cut by a byte", 1, true, readError},
        {"last one out of bounds, missing", 8, true, readError},
        {"one before the last out of bounds, last cut by a byte", 1, false, outOfBounds},
        {"one before the last out of bounds, last missing", 8, false, outOfBounds},
        {"one before the last out of bounds and cut by a byte", 9, false, readError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder image;
        image.Float("x", 1);
        const std::uint16_t inside = image.Temp();
        const auto past = static_cast<std::uint16_t>(image.globals.size());
        image.Define(c.lastOutOfBounds ? inside : past, image::kFloat, "before");
        image.Define(c.lastOutOfBounds ? past : inside, image::kFloat, "last");
        // Puts section 2, the global definitions, at the end of the file, so the bytes cut off
        // below come from them alone.
        image.sectionOrder = {1, 3, 4, 5, 6, 2};
        std::vector<std::uint8_t> bytes = image.Bytes();
        bytes.resize(bytes.size() - c.cut);
        RunResult result = RunInProcess(bytes);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(MaskAddress(result.console), c.console);
    }
}

}  // namespace
}  // namespace morlo::test
