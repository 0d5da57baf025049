// Systematic damage of the real images and the bundled sample: truncations, header fields out
// of range, seeded byte mutations and source-file names that point out of the directory. Every
// run must end the way a run may end (0 with the three declaration files written, 1 with an
// intact failure report, 210 with the run-time error line), leave the image file as it was and
// create nothing outside its current directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "image/records.h"
#include "support/image_damage.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

// Empty when the run ended as a run may end; otherwise what is wrong with it.
std::string Misbehaviour(const RunResult& result) {
    static const std::regex failureReport(
        "Exception (\\w+) in module [^ ]+ at [0-9A-F]{8}\\.\n([^\r\n]*)\r\n$");
    static const std::regex runtimeError("Runtime error 210 at [0-9A-F]{8}\r\n$");
    static const std::set<std::pair<std::string, std::string>> failures = {
        {"Exception", "Program Break."},
        {"EReadError", "Stream read error."},
        {"EListError", "List index out of bounds."},
        {"EOutOfMemory", "Out of memory."},
        {"EStreamError", "Out of memory while expanding memory stream."},
    };
    const std::string& console = result.console;
    // The report ends the console; its lines are short.
    const std::string tail = console.substr(console.size() - std::min<std::size_t>(console.size(), 300));
    if (!console.starts_with(Lines({"MORLO32 - QuakeC decompiler"}))) return "no banner";
    switch (result.exitCode) {
        case 0:
            if (!console.ends_with(Lines({"Writing object fields (!OBJDATA.QC)"}))) return "exit code 0 without the last phase";
            for (const char* file : {"!DATASYS.QC", "!GLOBALS.QC", "!OBJDATA.QC"})
                if (!result.files.contains(file)) return std::string("exit code 0 without ") + file;
            return "";
        case 1: {
            std::smatch report;
            if (!std::regex_search(tail, report, failureReport)) return "exit code 1 without a failure report: " + tail;
            if (!failures.contains({report[1], report[2]})) return "unexpected failure: " + report.str();
            return "";
        }
        case 210:
            if (!std::regex_search(tail, runtimeError)) return "exit code 210 without the run-time error line: " + tail;
            return "";
        default:
            return "exit code " + std::to_string(result.exitCode);
    }
}

// Runs the decompiler in-process on damaged images, all in one directory: the image beside
// an output directory that is emptied after each run.
class DamageRunner {
public:
    explicit DamageRunner(std::string subject) : subject_(std::move(subject)) {}

    RunResult Run(const std::string& damage, const Bytes& image) {
        SCOPED_TRACE(subject_ + ", " + damage);
        const fs::path imagePath = dir_.Path() / "image.dat";
        WriteBytes(imagePath, image);
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = RunInProcessWithArguments(dir_, {"../image.dat"});
        const auto took = std::chrono::steady_clock::now() - started;
        if (took > slowest_) {
            slowest_ = took;
            slowestDamage_ = damage;
        }
        EXPECT_EQ(Misbehaviour(result), "");
        EXPECT_TRUE(ReadBytes(imagePath) == image) << "the image file was changed";
        std::set<std::string> besideOutput;
        for (const auto& entry : fs::directory_iterator(dir_.Path())) besideOutput.insert(entry.path().filename());
        EXPECT_EQ(besideOutput, (std::set<std::string>{"image.dat", "out", "stdout.txt"}));
        for (const auto& entry : fs::directory_iterator(dir_.Path() / "out")) fs::remove_all(entry.path());
        return result;
    }

    ~DamageRunner() {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(slowest_).count();
        std::printf("[ slowest  ] %lld ms: %s\n", static_cast<long long>(ms), slowestDamage_.c_str());
    }

private:
    std::string subject_;
    TempDir dir_;
    std::chrono::steady_clock::duration slowest_{};
    std::string slowestDamage_;
};

class Damage : public testing::TestWithParam<fs::path> {
protected:
    Bytes image_ = ReadBytes(GetParam());
    DamageRunner runner_{GetParam().filename().string()};
};

TEST_P(Damage, TruncatedAtEverySectionBoundaryAndBetween) {
    for (std::size_t length : TruncationLengths(image_))
        runner_.Run("truncated to " + std::to_string(length) + " bytes",
                    Bytes(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(length)));
}

TEST_P(Damage, EveryHeaderFieldOutOfRange) {
    for (const auto& [damage, damaged] : HeaderFieldsOutOfRange(image_)) runner_.Run(damage, damaged);
}

TEST_P(Damage, SeededMutations) {
    Mutator mutator(image_);
    for (int i = 0; i < kMutationsPerImage; ++i) runner_.Run("mutation " + std::to_string(i), mutator.Mutated());
}

// Each function's source-file name made into a path out of the directory, or into full stops.
struct NameRewrite {
    const char* damage;
    void (*rewrite)(std::uint8_t* name, std::size_t length);
};

TEST_P(Damage, SourceFileNamesThatLeaveTheDirectory) {
    const Extent functions = SectionExtent(image_, 4);
    const Extent strings = SectionExtent(image_, 5);
    const NameRewrite rewrites[] = {
        {"names beginning with ../",
         [](std::uint8_t* name, std::size_t length) { std::memcpy(name, "../", std::min<std::size_t>(length, 3)); }},
        {"names of full stops only", [](std::uint8_t* name, std::size_t length) { std::memset(name, '.', length); }},
    };
    for (const NameRewrite& rewrite : rewrites) {
        Bytes damaged = image_;
        for (std::size_t record = functions.begin; record + 36 <= functions.end; record += 36) {
            const std::int64_t offset = Word(image_, record + 20);
            if (offset <= 0 || offset >= static_cast<std::int64_t>(strings.end - strings.begin)) continue;
            const auto name = image_.begin() + static_cast<std::ptrdiff_t>(strings.begin + static_cast<std::size_t>(offset));
            const auto zero = std::find(name, image_.begin() + static_cast<std::ptrdiff_t>(strings.end), 0);
            rewrite.rewrite(damaged.data() + (name - image_.begin()), static_cast<std::size_t>(zero - name));
        }
        const RunResult result = runner_.Run(rewrite.damage, damaged);
        for (const auto& [file, text] : result.files)
            EXPECT_TRUE(file.starts_with("!") || file.starts_with("Morlo")) << rewrite.damage << " wrote " << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Images, Damage, testing::ValuesIn(DamageSubjects()), SubjectName);

}  // namespace
}  // namespace morlo::test
