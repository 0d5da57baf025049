#pragma once
// Ways to damage an image for the damage tests of both programs: the images to damage, the
// lengths to cut them to and seeded edits of their bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace morlo::test {

using Bytes = std::vector<std::uint8_t>;

// The sanitizer build runs several times slower; it gets fewer mutations.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
    __has_feature(address_sanitizer);
#else
    false;
#endif
constexpr int kMutationsPerImage = kSanitized ? 150 : 500;

Bytes ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);

std::int32_t Word(const Bytes& bytes, std::size_t at);
void PutWord(Bytes& bytes, std::size_t at, std::uint32_t word, int size = 4);

// Where the header puts section n (1 to 6), clamped to the file.
struct Extent {
    std::size_t begin = 0;
    std::size_t end = 0;
};
Extent SectionExtent(const Bytes& image, int n);

// The images to damage: the shared ones when they are there, and the sample.
std::vector<std::filesystem::path> DamageSubjects();
// The test name of a subject.
std::string SubjectName(const testing::TestParamInfo<std::filesystem::path>& info);

// Lengths shorter than the image: around the header and every section boundary, and 63 between.
std::set<std::size_t> TruncationLengths(const Bytes& image);

// Each of the 15 header words set, one at a time, to each value out of range: the damage named
// and the damaged image.
std::vector<std::pair<std::string, Bytes>> HeaderFieldsOutOfRange(const Bytes& image);

// Seeded edits: random bytes anywhere or inside a section, opcodes and operands of statements,
// words of the definition and function records.
class Mutator {
public:
    explicit Mutator(const Bytes& image) : image_(image) {}

    Bytes Mutated();

private:
    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::size_t PickIn(Extent extent);
    // The position of a random record of section n.
    std::size_t PickRecord(int n);
    void Edit(Bytes& damaged);

    const Bytes& image_;
    std::mt19937 random_{20261222};
};

}  // namespace morlo::test
