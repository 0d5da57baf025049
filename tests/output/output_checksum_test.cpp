// Every console line and output byte on the real images and the sample, held as checksums taken
// from a build whose output matched them byte for byte. Any change of behaviour, however small,
// shows here; the message prints the new figures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include "support/run_capture.h"

namespace morlo::test {
namespace {

namespace fs = std::filesystem;

// Tells ImagePath how to find a run's image: a shared one by its name, the sample at a fixed path
// in the source tree.
enum class Source { kShared, kSample };

struct Expected {
    const char* name;
    Source source;
    int exitCode;
    std::uint64_t console;
    std::uint64_t files;
};

// FNV-1a, 64 bits.
std::uint64_t Hash(std::uint64_t hash, std::string_view bytes) {
    // The sum so far comes in and goes out, so calls chain: hashing "a" and then "b" gives the sum
    // of "ab". The loop variable must be unsigned, since a negative char would be sign-extended
    // and flip the upper bits of the sum too.
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ull;
// FilesChecksum of an empty map never enters its loop and returns the start value, so this stands
// for a run that leaves no files.
constexpr std::uint64_t kNoFiles = kHashStart;

// Names and sizes go in too, so that moving bytes from one file to the next changes the sum.
std::uint64_t FilesChecksum(const std::map<std::string, std::string>& files) {
    std::uint64_t hash = kHashStart;
    for (const auto& [name, bytes] : files) {
        hash = Hash(hash, name);
        // The length is given because a view made from "\0" alone would be empty. The zero keeps
        // name and size apart: without it, "a1" with 2 bytes and "a" with 12 would both begin with
        // "a12".
        hash = Hash(hash, std::string_view("\0", 1));
        hash = Hash(hash, std::to_string(bytes.size()));
        hash = Hash(hash, std::string_view("\0", 1));
        hash = Hash(hash, bytes);
    }
    return hash;
}

std::string Hex(std::uint64_t value) {
    // Two characters for "0x", sixteen digits and the closing zero make 19.
    char text[19];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, value);
    return text;
}

fs::path ImagePath(const Expected& expected) {
    if (expected.source == Source::kSample)
        return fs::path(MORLO32_SOURCE_DIR) / "examples" / "sample" / "progs.dat";
    // An empty path means there is no shared folder; the test then skips the run.
    const fs::path shared = SharedImages();
    return shared.empty() ? fs::path() : shared / (std::string(expected.name) + ".dat");
}

// GoogleTest finds this by argument-dependent lookup; otherwise it would print the struct as raw
// bytes, pointers included.
void PrintTo(const Expected& expected, std::ostream* out) { *out << expected.name; }

class OutputChecksum : public testing::TestWithParam<Expected> {};

TEST_P(OutputChecksum, ConsoleAndFilesAreUnchanged) {
    const Expected& expected = GetParam();
    const fs::path image = ImagePath(expected);
    if (image.empty() || !fs::is_regular_file(image)) GTEST_SKIP() << "no image " << expected.name;
    TempDir dir;
    // The console names the image by the path it was given, so a fixed name keeps the console sum
    // the same wherever the images lie.
    fs::copy_file(image, dir.Path() / "image.dat");
    const RunResult result = RunBinary(dir, {"../image.dat"});
    const std::uint64_t console = Hash(kHashStart, MaskAddress(result.console));
    const std::uint64_t files = FilesChecksum(result.files);
    EXPECT_EQ(result.exitCode, expected.exitCode);
    EXPECT_TRUE(console == expected.console && files == expected.files)
        << "console " << Hex(console) << ", files " << Hex(files) << " (" << result.files.size()
        << " files)";
}

// Runs with exit code 1 leave no files. The first two share a console sum and are told apart by
// their files alone.
constexpr Expected kRuns[] = {
    {"nodogs", Source::kShared, 0, 0xf45fb3d54ac89f5a, 0xd83378ec793db0da},
    {"shootthroughteleports", Source::kShared, 0, 0xf45fb3d54ac89f5a, 0xf50b464c611ad271},
    {"slipgate-csprogs", Source::kShared, 0, 0x6bb98bbbd5cad8fb, 0xded9e7c1ec803aab},
    {"frikbotnex", Source::kShared, 1, 0x3296d580ee641047, kNoFiles},
    {"portalgun", Source::kShared, 1, 0xf1481b72424eb5b5, kNoFiles},
    {"libreprogsdeluxe", Source::kShared, 1, 0xc24d96810fd165d8, kNoFiles},
    {"slipgate", Source::kShared, 1, 0x2993e924e059947d, kNoFiles},
    {"ravenhurst-progs2", Source::kShared, 1, 0xa137e12f91551173, kNoFiles},
    {"ravenhurst-progs", Source::kShared, 1, 0x1bababcd40341216, kNoFiles},
    {"satcoop2", Source::kShared, 1, 0x4719413c53c68226, kNoFiles},
    {"satcoop2-csprogs", Source::kShared, 1, 0xc0e9a4e852525809, kNoFiles},
    {"sample", Source::kSample, 0, 0x277344f64467b321, 0xccbb82d7654fed52},
};

INSTANTIATE_TEST_SUITE_P(Images, OutputChecksum, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<Expected>& info) {
                             // Test names may not hold '-', so "slipgate-csprogs" becomes
                             // "slipgate_csprogs".
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace morlo::test
