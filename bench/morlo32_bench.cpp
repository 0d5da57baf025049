// Times whole runs of the decompiler against a reference copy (read the image, write the same
// bytes to the same number of files) on generated images of growing size and on the real
// images, and measures the peak memory of each run in a process of its own: the whole process
// as a user starts it, and what the run itself adds once the program's code is in memory.
//
// morlo32_bench [--quick] [filter]
//   --quick: scale 1 and the real images only, one repetition each
//   filter:  only the cases whose name contains it

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "image_generator.h"

extern char** environ;

namespace morlo::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMinimumSampleSeconds = 1.0;
constexpr int kMinimumRepetitions = 5;
constexpr int kMaximumRepetitions = 30;

struct Case {
    std::string name;
    std::string family;  // empty for a real image
    int scale = 0;
    fs::path image;
};

// What one run leaves: the reference copy writes exactly this.
struct Output {
    int exitCode = -1;
    std::string console;
    std::map<std::string, std::string> files;
    std::size_t FileBytes() const {
        std::size_t total = 0;
        for (const auto& [name, bytes] : files) total += bytes.size();
        return total;
    }
};

// Counts from the image header.
struct ImageCounts {
    std::int64_t bytes = 0;
    std::int64_t statements = 0;
    std::int64_t items = 0;  // statements, global and field definitions, function records
};

struct Memory {
    long processPeakKb = 0;  // VmHWM of a first run in a fresh process
    long runKb = 0;          // growth of VmHWM over VmRSS in a second run
};

struct Result {
    Case what;
    ImageCounts counts;
    std::size_t outputBytes = 0;
    std::size_t outputFiles = 0;
    double runSeconds = 0;
    double copySeconds = 0;
    Memory memory;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ImageCounts CountsOf(const fs::path& image) {
    const std::string bytes = ReadFile(image);
    auto word = [&bytes](int i) {
        std::int32_t value = 0;
        if (bytes.size() >= 60) std::memcpy(&value, bytes.data() + 4 * i, 4);
        return std::int64_t{value};
    };
    ImageCounts counts;
    counts.bytes = static_cast<std::int64_t>(bytes.size());
    counts.statements = word(3);
    counts.items = word(3) + word(5) + word(7) + word(9);
    return counts;
}

// Standard output and the current directory moved for the length of one timed body.
class Redirected {
public:
    Redirected(const fs::path& dir, const fs::path& stdoutPath) : previousDir_(fs::current_path()) {
        std::fflush(stdout);
        savedStdout_ = ::dup(STDOUT_FILENO);
        const int out = ::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, STDOUT_FILENO);
        ::close(out);
        fs::current_path(dir);
    }
    ~Redirected() {
        fs::current_path(previousDir_);
        ::dup2(savedStdout_, STDOUT_FILENO);
        ::close(savedStdout_);
    }
    Redirected(const Redirected&) = delete;
    Redirected& operator=(const Redirected&) = delete;

private:
    fs::path previousDir_;
    int savedStdout_;
};

int RunDecompiler(const fs::path& image) { return driver::Run({"morlo32", image.string()}); }

// Reads the image and writes the run's console text and files, as plainly as it can be done.
void ReferenceCopy(const fs::path& image, const Output& output) {
    const int in = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(in, &info);
    std::vector<char> bytes(static_cast<std::size_t>(info.st_size));
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t got = ::read(in, bytes.data() + done, bytes.size() - done);
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(in);
    if (::write(STDOUT_FILENO, output.console.data(), output.console.size()) < 0) std::abort();
    for (const auto& [name, content] : output.files) {
        const int out = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (out < 0 || ::write(out, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            std::abort();
        ::close(out);
    }
}

class Workspace {
public:
    Workspace() {
        std::string pattern = (fs::temp_directory_path() / "morlo32-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~Workspace() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    const fs::path& Root() const { return root_; }
    // A new empty directory.
    fs::path FreshDirectory() {
        fs::path dir = root_ / ("run" + std::to_string(++directories_));
        fs::create_directory(dir);
        return dir;
    }

private:
    fs::path root_;
    int directories_ = 0;
};

Output FirstRun(Workspace& workspace, const fs::path& image) {
    const fs::path dir = workspace.FreshDirectory();
    const fs::path consolePath = workspace.Root() / "console.txt";
    Output output;
    {
        Redirected redirected(dir, consolePath);
        output.exitCode = RunDecompiler(image);
    }
    output.console = ReadFile(consolePath);
    for (const auto& entry : fs::directory_iterator(dir)) output.files[entry.path().filename().string()] = ReadFile(entry.path());
    fs::remove_all(dir);
    return output;
}

// Freed memory goes back to the system first, so that every repetition, like a fresh process,
// has the memory it uses mapped in anew: what a heap kept from the repetition before would hide
// that cost for small images only.
template <class Body>
double TimeInFreshDirectory(Workspace& workspace, Body body) {
    const fs::path dir = workspace.FreshDirectory();
    ::malloc_trim(0);
    double seconds = 0;
    {
        Redirected redirected(dir, "/dev/null");
        const auto start = Clock::now();
        body();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    fs::remove_all(dir);
    return seconds;
}

// The machine's other work only ever adds time: the fastest repetition is the one it disturbed
// least.
double Fastest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

// One case being timed: its runs and copies so far.
struct Timing {
    const Case* what;
    const Output* output;
    Result* result;
    std::vector<double> runs;
    std::vector<double> copies;
    double total = 0;

    bool WantsMore(bool quick) const {
        if (quick) return runs.empty();
        return runs.size() < static_cast<std::size_t>(kMinimumRepetitions) ||
               (total < kMinimumSampleSeconds && runs.size() < static_cast<std::size_t>(kMaximumRepetitions));
    }
};

// Runs and copies alternate, and so do the cases of a group (one family's scales), so that
// what is compared sees the same state of the machine. The cases of a group are repeated
// equally often, as often as the one that wants most: the fastest of more repetitions is
// lower by chance alone.
void TimeSideBySide(Workspace& workspace, std::vector<Timing>& group, bool quick) {
    const auto wantsMore = [quick](const Timing& timing) { return timing.WantsMore(quick); };
    while (std::any_of(group.begin(), group.end(), wantsMore)) {
        for (Timing& timing : group) {
            timing.runs.push_back(TimeInFreshDirectory(workspace, [&] { RunDecompiler(timing.what->image); }));
            timing.copies.push_back(
                TimeInFreshDirectory(workspace, [&] { ReferenceCopy(timing.what->image, *timing.output); }));
            timing.total += timing.runs.back();
        }
    }
    for (Timing& timing : group) {
        timing.result->runSeconds = Fastest(timing.runs);
        timing.result->copySeconds = Fastest(timing.copies);
    }
}

long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0) return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return 0;
}

void RunQuietly(const fs::path& image, const fs::path& dir) {
    fs::create_directory(dir);
    Redirected redirected(dir, "/dev/null");
    RunDecompiler(image);
}

// The child side of the memory measurement, in a fresh process. The second run starts with the
// code it executes already resident and the first run's freed memory handed back, and the peak
// reset, so its growth is the memory the run holds.
int MeasureMemoryChild(const fs::path& image, const fs::path& dir, const fs::path& resultPath) {
    RunQuietly(image, dir / "first");
    const long processPeak = StatusKb("VmHWM");
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    RunQuietly(image, dir / "second");
    WriteFile(resultPath, std::to_string(processPeak) + " " + std::to_string(StatusKb("VmHWM") - before) + "\n");
    return 0;
}

Memory MeasureMemory(Workspace& workspace, const fs::path& image) {
    const fs::path dir = workspace.FreshDirectory();
    const fs::path resultPath = workspace.Root() / "memory.txt";
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {self, "--measure-memory", image.string(), dir.string(), resultPath.string()};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    Memory memory;
    if (::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        std::istringstream(ReadFile(resultPath)) >> memory.processPeakKb >> memory.runKb;
    }
    fs::remove_all(dir);
    return memory;
}

std::vector<Case> GeneratedCases(Workspace& workspace, bool quick, const std::string& filter) {
    std::vector<Case> cases;
    for (Family family : kFamilies) {
        for (int scale : {1, 10, 100}) {
            if (quick && scale > 1) continue;
            Case generated;
            generated.family = FamilyName(family);
            generated.scale = scale;
            generated.name = generated.family + " x" + std::to_string(scale);
            if (generated.name.find(filter) == std::string::npos) continue;
            generated.image = workspace.Root() / (generated.family + "-" + std::to_string(scale) + ".dat");
            const std::vector<std::uint8_t> bytes = GenerateImage(family, scale);
            WriteFile(generated.image, std::string(bytes.begin(), bytes.end()));
            cases.push_back(generated);
        }
    }
    return cases;
}

std::vector<Case> RealCases() {
    std::vector<Case> cases;
    const fs::path shared = fs::path(MORLO32_SHARED_DIR) / "images";
    if (fs::is_directory(shared)) {
        std::vector<fs::path> images;
        for (const auto& entry : fs::directory_iterator(shared))
            if (entry.path().extension() == ".dat") images.push_back(entry.path());
        std::sort(images.begin(), images.end());
        for (const fs::path& image : images) cases.push_back({image.stem().string(), "", 0, image});
    }
    const fs::path sample = fs::path(MORLO32_SOURCE_DIR) / "examples" / "sample" / "progs.dat";
    if (fs::is_regular_file(sample)) cases.push_back({"sample", "", 0, sample});
    return cases;
}

void PrintTable(const std::vector<Result>& results) {
    std::printf("%-22s %9s %9s %6s %9s %10s %9s %6s %8s %8s %9s %9s %9s\n", "case", "in KB", "out KB", "files",
                "stmts", "run ms", "copy ms", "ratio", "ns/stmt", "ns/item", "peak KB", "run KB", "limit KB");
    for (const Result& r : results) {
        const double runNs = r.runSeconds * 1e9;
        std::printf("%-22s %9.1f %9.1f %6zu %9lld %10.3f %9.3f %6.2f %8.1f %8.1f %9ld %9ld %9lld\n",
                    r.what.name.c_str(), static_cast<double>(r.counts.bytes) / 1024,
                    static_cast<double>(r.outputBytes) / 1024, r.outputFiles,
                    static_cast<long long>(r.counts.statements), r.runSeconds * 1e3, r.copySeconds * 1e3,
                    r.runSeconds / r.copySeconds, runNs / static_cast<double>(std::max<std::int64_t>(r.counts.statements, 1)),
                    runNs / static_cast<double>(std::max<std::int64_t>(r.counts.items, 1)), r.memory.processPeakKb,
                    r.memory.runKb,
                    static_cast<long long>(4 * (r.counts.bytes + static_cast<std::int64_t>(r.outputBytes)) / 1024));
    }
}

// Time growth against work growth from one scale to the next, per family; and the reference
// copy's, which shows how the system's own costs grow (file creation grows faster than the
// number of files in a directory, for one).
void PrintScaling(const std::vector<Result>& results) {
    std::printf("\n%-16s %12s %12s %12s %12s %12s %12s\n", "family", "work x1->x10", "time x1->x10",
                "copy x1->x10", "work x10->x100", "time x10->x100", "copy x10->x100");
    for (Family family : kFamilies) {
        std::map<int, const Result*> byScale;
        for (const Result& r : results)
            if (r.what.family == FamilyName(family)) byScale[r.what.scale] = &r;
        if (byScale.size() < 3) continue;
        enum class Measure { kWork, kRun, kCopy };
        auto growth = [&](int from, int to, Measure measure) {
            const Result& a = *byScale[from];
            const Result& b = *byScale[to];
            switch (measure) {
                case Measure::kWork: return static_cast<double>(b.counts.items) / static_cast<double>(a.counts.items);
                case Measure::kRun: return b.runSeconds / a.runSeconds;
                case Measure::kCopy: return b.copySeconds / a.copySeconds;
            }
            return 0.0;
        };
        std::printf("%-16s %12.2f %12.2f %12.2f %12.2f %12.2f %12.2f\n", FamilyName(family).c_str(),
                    growth(1, 10, Measure::kWork), growth(1, 10, Measure::kRun), growth(1, 10, Measure::kCopy),
                    growth(10, 100, Measure::kWork), growth(10, 100, Measure::kRun), growth(10, 100, Measure::kCopy));
    }
}

int RunBenchmark(bool quick, const std::string& filter) {
    Workspace workspace;
    std::vector<Case> cases = GeneratedCases(workspace, quick, filter);
    for (Case& real : RealCases())
        if (real.name.find(filter) != std::string::npos) cases.push_back(real);
    // Outputs are kept only while their group is timed: the largest hold tens of megabytes.
    std::vector<Result> results;
    results.reserve(cases.size());
    for (std::size_t first = 0; first < cases.size();) {
        std::size_t end = first + 1;
        while (end < cases.size() && !cases[first].family.empty() && cases[end].family == cases[first].family) ++end;
        std::vector<Output> outputs;
        std::vector<Timing> group;
        outputs.reserve(end - first);
        for (std::size_t c = first; c < end; ++c) {
            const Case& what = cases[c];
            Output output = FirstRun(workspace, what.image);
            if (output.exitCode != 0) {
                if (what.family.empty()) continue;  // a real image that does not decompile has nothing to time
                std::fprintf(stderr, "%s: exit code %d\n", what.name.c_str(), output.exitCode);
                return 1;
            }
            Result& result = results.emplace_back();
            result.what = what;
            result.counts = CountsOf(what.image);
            result.outputBytes = output.FileBytes();
            result.outputFiles = output.files.size();
            outputs.push_back(std::move(output));
            group.push_back({&what, &outputs.back(), &result, {}, {}, 0});
        }
        TimeSideBySide(workspace, group, quick);
        for (Timing& timing : group) timing.result->memory = MeasureMemory(workspace, timing.what->image);
        first = end;
    }
    PrintTable(results);
    PrintScaling(results);
    return 0;
}

}  // namespace
}  // namespace morlo::bench

int main(int argc, char** argv) {
    namespace bench = morlo::bench;
    if (argc == 5 && std::strcmp(argv[1], "--measure-memory") == 0)
        return bench::MeasureMemoryChild(argv[2], argv[3], argv[4]);
    int next = 1;
    const bool quick = next < argc && std::strcmp(argv[next], "--quick") == 0;
    if (quick) ++next;
    const std::string filter = next < argc ? argv[next++] : "";
    if (next < argc || filter.rfind("--", 0) == 0) {
        std::fprintf(stderr, "usage: %s [--quick] [filter]\n", argv[0]);
        return 2;
    }
    return bench::RunBenchmark(quick, filter);
}
