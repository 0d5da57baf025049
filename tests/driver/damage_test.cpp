// Systematic damage of the real images and the bundled sample: truncations, header fields out
// of range, seeded byte mutations and source-file names that point out of the directory. Every
// run must end the way a run may end (0 with the three declaration files written, 1 with an
// intact failure report, 210 with the run-time error line), leave the image file as it was and
// create nothing outside its current directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "image/records.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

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
constexpr std::uint32_t kMutationSeed = 20261222;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::int32_t Word(const Bytes& bytes, std::size_t at) {
    std::uint32_t word = 0;
    for (int i = 3; i >= 0; --i) word = (word << 8) | bytes[at + static_cast<std::size_t>(i)];
    return static_cast<std::int32_t>(word);
}

void PutWord(Bytes& bytes, std::size_t at, std::uint32_t word, int size = 4) {
    for (int i = 0; i < size && at + static_cast<std::size_t>(i) < bytes.size(); ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Where the header puts section n (1 to 6), clamped to the file.
struct Extent {
    std::size_t begin = 0;
    std::size_t end = 0;
};

Extent SectionExtent(const Bytes& image, int n) {
    const std::int64_t offset = Word(image, 8 * static_cast<std::size_t>(n));
    const std::int64_t count = Word(image, 8 * static_cast<std::size_t>(n) + 4);
    const auto clamp = [&](std::int64_t at) {
        return static_cast<std::size_t>(std::clamp<std::int64_t>(at, 0, static_cast<std::int64_t>(image.size())));
    };
    return {clamp(offset), clamp(offset + count * image::sectionRecordSizes[static_cast<std::size_t>(n)])};
}

// The images to damage: the shared ones when they are there, and the sample.
std::vector<fs::path> Subjects() {
    std::vector<fs::path> subjects;
    if (!SharedImages().empty())
        for (const auto& entry : fs::directory_iterator(SharedImages()))
            if (entry.path().extension() == ".dat") subjects.push_back(entry.path());
    std::sort(subjects.begin(), subjects.end());
    const fs::path sample = fs::path(MORLO32_SOURCE_DIR) / "examples" / "sample" / "progs.dat";
    if (fs::exists(sample)) subjects.push_back(sample);
    return subjects;
}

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
    std::set<std::size_t> lengths = {0, 1, 4, image::kHeaderSize - 1, image::kHeaderSize, image::kHeaderSize + 1};
    for (int n = 1; n <= 6; ++n) {
        const Extent section = SectionExtent(image_, n);
        for (std::size_t boundary : {section.begin, section.end})
            for (std::size_t length : {boundary - 1, boundary, boundary + 1}) lengths.insert(length);
    }
    for (std::size_t k = 1; k < 64; ++k) lengths.insert(image_.size() * k / 64);
    lengths.insert(image_.size() - 1);
    for (std::size_t length : lengths) {
        if (length >= image_.size()) continue;
        runner_.Run("truncated to " + std::to_string(length) + " bytes",
                    Bytes(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(length)));
    }
}

TEST_P(Damage, EveryHeaderFieldOutOfRange) {
    const auto pastTheEnd = static_cast<std::uint32_t>(image_.size());
    const std::uint32_t values[] = {0, 0xFFFFFFFFu, std::numeric_limits<std::int32_t>::max(), pastTheEnd,
                                    pastTheEnd + 1};
    for (std::size_t field = 0; field < 15; ++field) {
        for (std::uint32_t value : values) {
            Bytes damaged = image_;
            PutWord(damaged, 4 * field, value);
            runner_.Run("header word " + std::to_string(field) + " = " + std::to_string(static_cast<std::int32_t>(value)),
                        damaged);
        }
    }
}

// Seeded edits: random bytes anywhere or inside a section, opcodes and operands of statements,
// words of the definition and function records.
class Mutator {
public:
    explicit Mutator(const Bytes& image) : image_(image) {}

    Bytes Mutated() {
        Bytes damaged = image_;
        for (int edits = Pick(1, 8); edits > 0; --edits) Edit(damaged);
        return damaged;
    }

private:
    static constexpr std::uint16_t kOpcodes[] = {0,  6,  24, 31, 37, 43, 49, 50, 51, 52, 53, 54, 55, 56, 57,
                                                 58, 59, 60, 61, 66, 80, 81, 87, 92, 93, 94, 95, 96, 97, 98};

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    template <class T, std::size_t n>
    T PickOf(const T (&values)[n]) {
        return values[Pick(0, static_cast<int>(n) - 1)];
    }
    std::size_t PickIn(Extent extent) {
        if (extent.end <= extent.begin) extent = {0, image_.size()};
        return std::uniform_int_distribution<std::size_t>(extent.begin, extent.end - 1)(random_);
    }
    // The position of a random record of section n.
    std::size_t PickRecord(int n) {
        const Extent section = SectionExtent(image_, n);
        const auto recordSize = static_cast<std::size_t>(image::sectionRecordSizes[static_cast<std::size_t>(n)]);
        const std::size_t at = PickIn(section);
        return at < section.begin ? at : at - (at - section.begin) % recordSize;
    }

    void Edit(Bytes& damaged) {
        const auto numGlobals = static_cast<std::uint32_t>(Word(image_, 52));
        const std::uint32_t words[] = {0,          1,          0xFFFFFFFFu, 0x7FFFFFFFu,
                                       0x80000000u, numGlobals, numGlobals - 1, static_cast<std::uint32_t>(image_.size()),
                                       static_cast<std::uint32_t>(Pick(0, 4096))};
        switch (Pick(0, 4)) {
            case 0:
                damaged[PickIn({0, image_.size()})] = static_cast<std::uint8_t>(Pick(0, 255));
                return;
            case 1:
                damaged[PickIn(SectionExtent(image_, Pick(1, 6)))] = static_cast<std::uint8_t>(Pick(0, 255));
                return;
            case 2:  // an opcode
                PutWord(damaged, PickRecord(1), PickOf(kOpcodes), 2);
                return;
            case 3:  // operand a, b or c
                PutWord(damaged, PickRecord(1) + 2 * static_cast<std::size_t>(Pick(1, 3)), PickOf(words), 2);
                return;
            default: {  // a word of a global or field definition or of a function record
                const int n = Pick(2, 4);
                const int wordsPerRecord = static_cast<int>(image::sectionRecordSizes[static_cast<std::size_t>(n)] / 4);
                PutWord(damaged, PickRecord(n) + 4 * static_cast<std::size_t>(Pick(0, wordsPerRecord - 1)), PickOf(words));
                return;
            }
        }
    }

    const Bytes& image_;
    std::mt19937 random_{kMutationSeed};
};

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

std::string SubjectName(const testing::TestParamInfo<fs::path>& info) {
    std::string name = info.param.parent_path().filename().string() == "sample" ? "sample" : info.param.stem().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Images, Damage, testing::ValuesIn(Subjects()), SubjectName);

}  // namespace
}  // namespace morlo::test
