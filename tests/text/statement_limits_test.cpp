#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

constexpr std::uint16_t kAdd = 6, kStore = 31;
// What every statement that must not be printed assigns to.
constexpr std::string_view kRefused = "bad";

// Appends `additions` statements T1 = from + x, T2 = T1 + x, ..., each read once by the next, and
// answers the temporary holding the last sum: a tree `additions` nodes deep above its leaves.
std::uint16_t AddChain(ImageBuilder& image, std::vector<image::Statement>& code, std::uint16_t from,
                       std::uint16_t x, int additions) {
    for (int i = 0; i < additions; ++i) {
        const std::uint16_t sum = image.Temp();
        code.push_back(Op(kAdd, from, x, sum));
        from = sum;
    }
    return from;
}

// f() { target = x + x + ... + x; }, a statement additions + 2 nodes deep.
void DeepSum(ImageBuilder& image, int additions, std::string_view target) {
    const std::uint16_t x = image.Float("x", 1);
    const std::uint16_t y = image.Float(target, 0);
    std::vector<image::Statement> code;
    const std::uint16_t sum = AddChain(image, code, x, x, additions);
    code.push_back(Op(kStore, sum, y));
    image.Function("f", "f.qc", code);
}

// f() { target = T; } where T1 = leaf + leaf, T2 = T1 + T1, ...: every temporary is read twice,
// so the text doubles with each level; it is 2^levels * (leaf length + 4) - 5 bytes long.
void DoublingSum(ImageBuilder& image, int levels, std::string_view leaf, std::string_view target) {
    std::uint16_t sum = image.Float(leaf, 1);
    const std::uint16_t y = image.Float(target, 0);
    std::vector<image::Statement> code;
    for (int i = 0; i < levels; ++i) {
        const std::uint16_t next = image.Temp();
        code.push_back(Op(kAdd, sum, sum, next));
        sum = next;
    }
    code.push_back(Op(kStore, sum, y));
    image.Function("f", "f.qc", code);
}

// The printed statement of a function with one, or nothing when the run broke before it.
std::string OnlyStatement(const std::string& file) {
    const auto start = file.find("{\r\n\t");
    const auto end = file.rfind(";\r\n};");
    return start == std::string::npos || end == std::string::npos ? "" : file.substr(start + 4, end - start - 4);
}

TEST(StatementLimits, HostileTreesStopTheRunBeforeTheirStatementIsWritten) {
    const std::string programBreak = "Exception Exception in module " +
                                     std::filesystem::read_symlink("/proc/self/exe").filename().string() +
                                     " at XXXXXXXX.\nProgram Break.\r\n";
    const std::string twelve(12, 'x');
    const struct {
        const char* name;
        std::function<void(ImageBuilder&)> build;
        std::uint64_t size;  // of the statement text; 0 when the run breaks
    } cases[] = {
        {"4096 deep", [](ImageBuilder& image) { DeepSum(image, 4094, "ok"); }, 2 + 3 + 1 + 4 * 4094},
        {"4097 deep", [](ImageBuilder& image) { DeepSum(image, 4095, kRefused); }, 0},
        {"a subtree measured in a shallow statement, then read 4097 deep",
         [](ImageBuilder& image) {
             const std::uint16_t x = image.Float("x", 1);
             const std::uint16_t shallow = image.Float("shallow", 0), deep = image.Float(kRefused, 0);
             std::vector<image::Statement> code;
             const std::uint16_t shared = AddChain(image, code, x, x, 4000);
             code.push_back(Op(kStore, shared, shallow));
             const std::uint16_t sum = AddChain(image, code, shared, x, 94);
             code.push_back(Op(kStore, sum, deep));
             image.Function("f", "f.qc", code);
         },
         0},
        {"exactly 16 MiB of text", [&](ImageBuilder& image) { DoublingSum(image, 20, twelve, "yy"); }, 1u << 24},
        {"one byte more", [&](ImageBuilder& image) { DoublingSum(image, 20, twelve, kRefused); }, 0},
        {"doubling 30 times", [](ImageBuilder& image) { DoublingSum(image, 30, "x", kRefused); }, 0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        ImageBuilder image;
        row.build(image);
        RunResult result = RunInProcess(image);
        ASSERT_EQ(result.files.count("f.qc"), 1u);
        const std::string& file = result.files["f.qc"];
        if (row.size != 0) {
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(OnlyStatement(file).size(), row.size);
            continue;
        }
        EXPECT_EQ(result.exitCode, 1);
        const std::string console = MaskAddress(result.console);
        EXPECT_TRUE(console.ends_with(programBreak)) << console;
        EXPECT_EQ(file.find(std::string(kRefused) + " = "), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace morlo::test
