// What a run costs follows what the image's header says its sections cover, not the file's size.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/records.h"
#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

constexpr std::uint16_t kAddFloat = 6;
constexpr std::uint16_t kStoreFloat = 31;
constexpr off_t kSparseSize = off_t{2} << 30;

// A small program's header with zeros where its sections lie, so that every record read is 0.
std::vector<std::uint8_t> HeaderOverZeros() {
    ImageBuilder image;
    const std::uint16_t x = image.Float("x", 1);
    const std::uint16_t sum = image.Temp();
    image.Function("main", "main.qc", {Op(kAddFloat, x, x, sum), Op(kStoreFloat, sum, x)});
    image.Field(image::kFloat, "speed", 0);
    std::vector<std::uint8_t> bytes = image.Bytes();
    std::fill(bytes.begin() + image::kHeaderSize, bytes.end(), 0);
    return bytes;
}

// The run on `bytes`, with the file first made `size` bytes long by a hole at its end.
RunResult RunOnFileOfSize(const std::vector<std::uint8_t>& bytes, off_t size) {
    TempDir dir;
    const int fd = ::open((dir.Path() / "image.dat").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    return RunBinary(dir, {"../image.dat"});
}

TEST(SparseImage, RunsAsTheFileCutWhereItsSectionsEndAndTakesLittleMemory) {
    const std::vector<std::uint8_t> bytes = HeaderOverZeros();
    const RunResult cut = RunOnFileOfSize(bytes, static_cast<off_t>(bytes.size()));
    const RunResult sparse = RunOnFileOfSize(bytes, kSparseSize);
    EXPECT_EQ(cut.exitCode, 0) << cut.console;
    EXPECT_EQ(sparse.exitCode, cut.exitCode);
    EXPECT_EQ(sparse.console, cut.console);
    EXPECT_EQ(sparse.files, cut.files);
    // The largest of the runs: reading the whole file would take all of its 2 GiB.
    rusage children{};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(std::int64_t{children.ru_maxrss} * 1024, kSparseSize / 8);
}

}  // namespace
}  // namespace morlo::test
