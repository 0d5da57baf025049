// The instruction table both programs read, against the reference list it was made from.

#include "platform/opcodes.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace morlo::platform {
namespace {

// Each row of the list is looked up by its number and must give the same name.
TEST(Opcodes, TableMatchesTheReferenceList) {
    std::ifstream csv(MORLO32_SHARED_DIR "/opcodes/opcodes.csv");
    if (!csv) GTEST_SKIP() << "no opcode list";
    std::string line;
    // The first line is read and dropped, so it is neither parsed as a number nor counted.
    std::getline(csv, line);
    std::size_t rows = 0;
    while (std::getline(csv, line)) {
        const std::size_t first = line.find(',');
        const std::size_t second = line.find(',', first + 1);
        const std::uint32_t number = static_cast<std::uint32_t>(std::stoul(line.substr(0, first)));
        const auto info = FindOpcode(number);
        ASSERT_TRUE(info.has_value()) << number;
        EXPECT_EQ(info->name, line.substr(first + 1, second - first - 1));
        ++rows;
    }
    // Equal counts catch a table entry the list lacks, and the lookup one past the last number
    // must find nothing.
    EXPECT_EQ(rows, kOpcodeTableSize);
    EXPECT_FALSE(FindOpcode(kOpcodeTableSize).has_value());
}

}  // namespace
}  // namespace morlo::platform
