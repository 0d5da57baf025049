// morlo in-process over damaged real images and the sample, as they are and re-written in the
// other layouts: truncations, header fields out of range and seeded mutations. Every run must end with 0 (progs.src written) or 1 (one message
// naming the image), leave the image as it was, write nothing beside its output directory and,
// when it fails, no file inside it either.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "morlo_driver/run.h"
#include "program/program.h"
#include "support/embedded_writer.h"
#include "support/image_damage.h"
#include "support/program_writer.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

// Empty when the run ended as a run may end; otherwise what is wrong with it.
std::string Misbehaviour(int exitCode, const std::string& err, const fs::path& image, const fs::path& out) {
    const std::string prefix = "morlo: " + image.string() + ": ";
    std::istringstream lines(err);
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with(prefix)) return "a message without the image's name: " + line;
        messages.push_back(line.substr(prefix.size()));
    }
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) files += entry.is_regular_file() ? 1 : 0;
    switch (exitCode) {
        case morlo_driver::kWritten:
            for (const std::string& message : messages)
                if (!message.starts_with("warning: ")) return "exit code 0 after " + message;
            if (!fs::is_regular_file(out / "progs.src")) return "exit code 0 without progs.src";
            return "";
        case morlo_driver::kFailed:
            if (messages.empty() || messages.back().empty()) return "exit code 1 without a message";
            if (files != 0) return "a failed run left " + std::to_string(files) + " files";
            return "";
        default:
            return "exit code " + std::to_string(exitCode);
    }
}

class MorloDamage : public testing::TestWithParam<fs::path> {
protected:
    void Run(const std::string& damage, const Bytes& image) {
        SCOPED_TRACE(GetParam().filename().string() + ", " + damage);
        const fs::path imagePath = dir_.Path() / "image.dat";
        const fs::path out = dir_.Path() / "out";
        WriteBytes(imagePath, image);
        std::ostringstream summary;
        std::ostringstream messages;
        const int exitCode = morlo_driver::Run({"morlo", "-o", out.string(), imagePath.string()}, summary, messages);
        EXPECT_EQ(Misbehaviour(exitCode, messages.str(), imagePath, out), "");
        EXPECT_TRUE(ReadBytes(imagePath) == image) << "the image file was changed";
        std::set<std::string> besideOutput;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) besideOutput.insert(entry.path().filename());
        EXPECT_EQ(besideOutput, (std::set<std::string>{"image.dat", "out"}));
        for (const auto& entry : fs::directory_iterator(out)) fs::remove_all(entry.path());
    }

    Bytes image_ = ReadBytes(GetParam());
    TempDir dir_;
};

TEST_P(MorloDamage, Truncated) {
    for (std::size_t length : TruncationLengths(image_))
        Run("truncated to " + std::to_string(length) + " bytes",
            Bytes(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(length)));
}

TEST_P(MorloDamage, EveryHeaderFieldOutOfRange) {
    for (const auto& [damage, damaged] : HeaderFieldsOutOfRange(image_)) Run(damage, damaged);
}

TEST_P(MorloDamage, SeededMutations) {
    Mutator mutator(image_);
    for (int i = 0; i < kMutationsPerImage; ++i) Run("mutation " + std::to_string(i), mutator.Mutated());
}

// The same program in the other layouts, compressed where FTE's header allows, one of them with
// its sources appended as a ZIP archive: cut short and mutated like the originals.
TEST_P(MorloDamage, OtherLayoutsCompressedAndWithEmbeddedSources) {
    const program::Program program = program::LoadProgram(program::MemorySource(image_));
    const ImageFormat formats[] = {{Dialect::kFte16, true}, {Dialect::kFte32, true}, {Dialect::kKk}, {Dialect::kHcc7}};
    for (const ImageFormat& format : formats) {
        Bytes image = WriteProgram(program, format).bytes;
        if (format.dialect == Dialect::kFte16) {
            const Bytes zip = ZipArchive({{"progs.src", "progs.dat\ndefs.qc\n"}, {"defs.qc", std::string(2000, 'q')}});
            image.insert(image.end(), zip.begin(), zip.end());
        }
        const std::string form = "layout " + std::to_string(static_cast<int>(format.dialect));
        for (std::size_t length : TruncationLengths(image))
            Run(form + " truncated to " + std::to_string(length) + " bytes",
                Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length)));
        Mutator mutator(image);
        for (int i = 0; i < kMutationsPerImage / 10; ++i) Run(form + " mutation " + std::to_string(i), mutator.Mutated());
    }
}

INSTANTIATE_TEST_SUITE_P(Images, MorloDamage, testing::ValuesIn(DamageSubjects()), SubjectName);

}  // namespace
}  // namespace morlo::test
