// Times whole-process runs of morlo32 and morlo, each against one cp process that copies the
// image and the files the run writes into a fresh directory, on generated images of growing size
// and on the real images; beside them, for the program whose code is linked in here, the
// in-process run time and the memory of in-process runs in a process of their own.
//
// morlo32_bench [--quick] [--pairs N] [--morlo32 PATH] [--morlo PATH] [--write-images DIR] [filter]
//   --quick:   scale 1 and the real images only, one pair each
//   --pairs:   how many run-copy pairs a case is timed with (default 21)
//   --morlo32, --morlo: the executable to time instead of the one built beside the benchmark
//   --write-images: write the generated images into DIR (which must exist) and time nothing,
//              for a profiler to run the programs on them
//   filter:    only the cases whose image name contains it

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/run.h"
#include "image_generator.h"

extern char** environ;

namespace morlo::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultPairs = 21;
constexpr double kRealImageRatioLimit = 1.5;  // run / copy
constexpr double kBaselineRatioLimit = 2.0;   // run / the baseline program's run on the same image
constexpr double kGrowthLimit = 12.0;         // time from scale 10 to 100, ten times the work
constexpr int kItemTimeScale = 100;
constexpr double kNsPerItemLimit = 100.0;

// The benchmark's own failure: a run or a copy that did not end as its first run did.
struct BenchError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Which real images a program's run / copy target covers.
enum class CopyTarget { kEveryRealImage, kLargestRealImage };

// How a program is started on an image, where the files of its run land, and what it is held to.
struct Program {
    std::string name;
    fs::path executable;
    std::function<std::vector<std::string>(const fs::path& image)> arguments;  // after argv[0]
    fs::path outputDir;                                    // relative to the directory it runs in
    bool (*readsFamily)(Family family) = nullptr;          // the generated families made for it
    CopyTarget copyTarget = CopyTarget::kEveryRealImage;
    std::optional<double> nsPerItemLimit;                  // at kItemTimeScale
    std::string baseline;                                  // a program it is timed against
    int (*runInProcess)(const fs::path& image) = nullptr;  // when its code is linked in here
};

int RunMorlo32InProcess(const fs::path& image) { return driver::Run({"morlo32", image.string()}); }

Program Morlo32(const fs::path& executable) {
    return {"morlo32",
            executable,
            [](const fs::path& image) { return std::vector<std::string>{image.string()}; },
            ".",
            [](Family family) { return !QccShaped(family); },
            CopyTarget::kEveryRealImage,
            kNsPerItemLimit,
            "",
            &RunMorlo32InProcess};
}

Program Morlo(const fs::path& executable) {
    return {"morlo",
            executable,
            [](const fs::path& image) { return std::vector<std::string>{"-o", "out", image.string()}; },
            "out",
            &QccShaped,
            CopyTarget::kLargestRealImage,
            std::nullopt,
            "morlo32",
            nullptr};
}

struct Case {
    std::string name;  // the image's
    std::optional<Family> family;
    int scale = 0;
    fs::path image;
    const Program* program = nullptr;
};

// Counts from the image header.
struct ImageCounts {
    std::int64_t bytes = 0;
    std::int64_t statements = 0;
    std::int64_t items = 0;  // statements, global and field definitions, function records
};

// Of in-process runs in a process of the benchmark's own.
struct Memory {
    long processPeakKb = 0;  // VmHWM of a first run in a fresh process
    long runKb = 0;          // growth of VmHWM over VmRSS in a second run
};

struct Result {
    Case what;
    ImageCounts counts;
    std::size_t outputBytes = 0;
    std::size_t outputFiles = 0;
    double runSeconds = 0;   // whole process, median
    double copySeconds = 0;  // whole process, median
    std::optional<double> inProcessSeconds;
    std::optional<Memory> memory;

    double NsPerItem() const { return runSeconds * 1e9 / static_cast<double>(std::max<std::int64_t>(counts.items, 1)); }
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

fs::path FindOnPath(const std::string& name) {
    std::istringstream path(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    for (std::string dir; std::getline(path, dir, ':');)
        if (::access((fs::path(dir) / name).c_str(), X_OK) == 0) return fs::path(dir) / name;
    throw BenchError(name + " not found on PATH");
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

struct Finished {
    int exitCode = -1;
    double seconds = 0;
};

// Starts a process in dir with standard output on /dev/null and waits for it; the time is the
// whole process's, from the spawn to the reaped exit.
Finished Spawn(const fs::path& executable, std::vector<std::string> arguments, const fs::path& dir) {
    std::string zeroth = executable.string();
    std::vector<char*> argv = {zeroth.data()};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Finished finished;
    const auto start = Clock::now();
    pid_t child = 0;
    if (::posix_spawn(&child, executable.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
        finished.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        finished.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::posix_spawn_file_actions_destroy(&actions);
    return finished;
}

double TimeInFreshDirectory(Workspace& workspace, const fs::path& executable, std::vector<std::string> arguments) {
    const fs::path dir = workspace.FreshDirectory();
    const Finished finished = Spawn(executable, std::move(arguments), dir);
    fs::remove_all(dir);
    if (finished.exitCode != 0)
        throw BenchError(executable.filename().string() + ": exit code " + std::to_string(finished.exitCode));
    return finished.seconds;
}

// Standard output and the current directory moved for the length of one in-process run.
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

// Freed memory goes back to the system first, so that every run, like a fresh process, has the
// memory it uses mapped in anew.
double TimeInProcess(Workspace& workspace, const Case& what) {
    const fs::path dir = workspace.FreshDirectory();
    ::malloc_trim(0);
    double seconds = 0;
    {
        Redirected redirected(dir, "/dev/null");
        const auto start = Clock::now();
        what.program->runInProcess(what.image);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    fs::remove_all(dir);
    return seconds;
}

// The files a case's first run wrote, kept for the copies to reproduce.
struct SavedOutput {
    std::vector<fs::path> files;
    std::size_t bytes = 0;
};

// Runs the case once in a directory that is kept as the saved output. Nothing is returned for
// a run that did not end with exit code 0.
std::optional<SavedOutput> FirstRun(Workspace& workspace, const Case& what) {
    const fs::path dir = workspace.FreshDirectory();
    if (Spawn(what.program->executable, what.program->arguments(what.image), dir).exitCode != 0) return std::nullopt;
    SavedOutput saved;
    for (const auto& entry : fs::directory_iterator(dir / what.program->outputDir)) {
        if (!entry.is_regular_file()) continue;
        saved.files.push_back(entry.path());
        saved.bytes += entry.file_size();
    }
    std::sort(saved.files.begin(), saved.files.end());
    return saved;
}

// cp's arguments that copy the image and the saved output into the directory cp runs in.
std::vector<std::string> CopyArguments(const fs::path& image, const SavedOutput& saved) {
    std::vector<std::string> arguments = {image.string()};
    for (const fs::path& file : saved.files) arguments.push_back(file.string());
    arguments.push_back(".");
    return arguments;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One case being timed: its runs and copies so far.
struct Timing {
    const Case* what;
    std::vector<std::string> copyArguments;
    Result* result;
    std::vector<double> runs;
    std::vector<double> copies;
    std::vector<double> inProcessRuns;
};

// Runs and copies alternate, and so do the cases of a group (one family's scales, or the
// programs on one image), so that what is compared sees the same state of the machine.
void TimeSideBySide(Workspace& workspace, const fs::path& cp, std::vector<Timing>& group, int pairs) {
    for (int pair = 0; pair < pairs; ++pair) {
        for (Timing& timing : group) {
            const Program& program = *timing.what->program;
            timing.runs.push_back(
                TimeInFreshDirectory(workspace, program.executable, program.arguments(timing.what->image)));
            timing.copies.push_back(TimeInFreshDirectory(workspace, cp, timing.copyArguments));
            if (program.runInProcess) timing.inProcessRuns.push_back(TimeInProcess(workspace, *timing.what));
        }
    }
    for (Timing& timing : group) {
        timing.result->runSeconds = Median(timing.runs);
        timing.result->copySeconds = Median(timing.copies);
        if (!timing.inProcessRuns.empty()) timing.result->inProcessSeconds = Median(timing.inProcessRuns);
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
    RunMorlo32InProcess(image);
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
    const fs::path self = fs::read_symlink("/proc/self/exe");
    Memory memory;
    if (Spawn(self, {"--measure-memory", image.string(), dir.string(), resultPath.string()}, dir).exitCode == 0)
        std::istringstream(ReadFile(resultPath)) >> memory.processPeakKb >> memory.runKb;
    fs::remove_all(dir);
    return memory;
}

std::vector<Case> GeneratedCases(const fs::path& dir, bool quick, const std::string& filter) {
    std::vector<Case> cases;
    for (Family family : kFamilies) {
        for (int scale : {1, 10, 100}) {
            if (quick && scale > 1) continue;
            Case generated;
            generated.family = family;
            generated.scale = scale;
            generated.name = FamilyName(family) + " x" + std::to_string(scale);
            if (generated.name.find(filter) == std::string::npos) continue;
            generated.image = dir / (FamilyName(family) + "-" + std::to_string(scale) + ".dat");
            const std::vector<std::uint8_t> bytes = GenerateImage(family, scale);
            WriteFile(generated.image, std::string(bytes.begin(), bytes.end()));
            cases.push_back(generated);
        }
    }
    return cases;
}

std::vector<Case> RealCases(const std::string& filter) {
    std::vector<Case> cases;
    const fs::path shared = fs::path(MORLO32_SHARED_DIR) / "images";
    if (fs::is_directory(shared)) {
        std::vector<fs::path> images;
        for (const auto& entry : fs::directory_iterator(shared))
            if (entry.path().extension() == ".dat") images.push_back(fs::absolute(entry.path()));
        std::sort(images.begin(), images.end());
        for (const fs::path& image : images) cases.push_back({image.stem().string(), std::nullopt, 0, image});
    }
    const fs::path sample = fs::path(MORLO32_SOURCE_DIR) / "examples" / "sample" / "progs.dat";
    if (fs::is_regular_file(sample)) cases.push_back({"sample", std::nullopt, 0, fs::absolute(sample)});
    std::erase_if(cases, [&filter](const Case& c) { return c.name.find(filter) == std::string::npos; });
    return cases;
}

// Every image once per program that reads it, the programs on one image next to each other.
std::vector<Case> WithPrograms(const std::vector<Case>& images, const std::vector<Program>& programs) {
    std::vector<Case> cases;
    for (const Case& image : images) {
        for (const Program& program : programs) {
            if (image.family && !program.readsFamily(*image.family)) continue;
            cases.push_back(image);
            cases.back().program = &program;
        }
    }
    return cases;
}

bool SameGroup(const Case& a, const Case& b) { return a.family ? a.family == b.family : a.image == b.image; }

std::string Milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds * 1e3);
    return text;
}

void PrintTable(const std::vector<Result>& results) {
    std::printf("%-22s %-8s %8s %8s %6s %8s %9s %9s %6s %8s %8s %9s %8s %8s %8s\n", "case", "program", "in KB",
                "out KB", "files", "stmts", "run ms", "copy ms", "ratio", "ns/stmt", "ns/item", "inproc ms", "peak KB",
                "run KB", "limit KB");
    for (const Result& r : results) {
        // Figures only a program linked in here has.
        const std::string inProcess = r.inProcessSeconds ? Milliseconds(*r.inProcessSeconds) : "-";
        const std::string peakKb = r.memory ? std::to_string(r.memory->processPeakKb) : "-";
        const std::string runKb = r.memory ? std::to_string(r.memory->runKb) : "-";
        std::printf("%-22s %-8s %8.1f %8.1f %6zu %8lld %9.3f %9.3f %6.2f %8.1f %8.1f %9s %8s %8s %8lld\n",
                    r.what.name.c_str(), r.what.program->name.c_str(), static_cast<double>(r.counts.bytes) / 1024,
                    static_cast<double>(r.outputBytes) / 1024, r.outputFiles,
                    static_cast<long long>(r.counts.statements), r.runSeconds * 1e3, r.copySeconds * 1e3,
                    r.runSeconds / r.copySeconds,
                    r.runSeconds * 1e9 / static_cast<double>(std::max<std::int64_t>(r.counts.statements, 1)),
                    r.NsPerItem(), inProcess.c_str(), peakKb.c_str(), runKb.c_str(),
                    static_cast<long long>(4 * (r.counts.bytes + static_cast<std::int64_t>(r.outputBytes)) / 1024));
    }
}

// One family's results for one program, by scale.
using Scales = std::map<int, const Result*>;

std::map<std::pair<Family, std::string>, Scales> ByFamily(const std::vector<Result>& results) {
    std::map<std::pair<Family, std::string>, Scales> families;
    for (const Result& r : results)
        if (r.what.family) families[{*r.what.family, r.what.program->name}][r.what.scale] = &r;
    return families;
}

enum class Measure { kWork, kRun, kCopy };

double Growth(const Scales& scales, int from, int to, Measure measure) {
    const Result& a = *scales.at(from);
    const Result& b = *scales.at(to);
    switch (measure) {
        case Measure::kWork: return static_cast<double>(b.counts.items) / static_cast<double>(a.counts.items);
        case Measure::kRun: return b.runSeconds / a.runSeconds;
        case Measure::kCopy: return b.copySeconds / a.copySeconds;
    }
    return 0.0;
}

// Time growth against work growth from one scale to the next, per family; and the copy's, which
// shows how the system's own costs grow (file creation grows faster than the number of files in
// a directory, for one).
void PrintScaling(const std::vector<Result>& results) {
    std::printf("\n%-16s %-8s %12s %12s %12s %14s %14s %14s\n", "family", "program", "work x1->x10", "time x1->x10",
                "copy x1->x10", "work x10->x100", "time x10->x100", "copy x10->x100");
    for (const auto& [key, scales] : ByFamily(results)) {
        if (scales.size() < 3) continue;
        std::printf("%-16s %-8s %12.2f %12.2f %12.2f %14.2f %14.2f %14.2f\n", FamilyName(key.first).c_str(),
                    key.second.c_str(), Growth(scales, 1, 10, Measure::kWork), Growth(scales, 1, 10, Measure::kRun),
                    Growth(scales, 1, 10, Measure::kCopy), Growth(scales, 10, 100, Measure::kWork),
                    Growth(scales, 10, 100, Measure::kRun), Growth(scales, 10, 100, Measure::kCopy));
    }
}

// A figure with the most it may be.
struct Target {
    std::string what;
    double measured = 0;
    double limit = 0;
};

// Creating files bounds the many-files family, not the program.
bool HasItemTimeTarget(Family family) { return family != Family::kManySourceFiles; }

// Per program, the real image of the most bytes that it decompiles.
std::map<std::string, const Result*> LargestRealImages(const std::vector<Result>& results) {
    std::map<std::string, const Result*> largest;
    for (const Result& r : results) {
        if (r.what.family) continue;
        const Result*& entry = largest[r.what.program->name];
        if (!entry || r.counts.bytes > entry->counts.bytes) entry = &r;
    }
    return largest;
}

const Result* FindResult(const std::vector<Result>& results, const fs::path& image, const std::string& program) {
    for (const Result& r : results)
        if (r.what.image == image && r.what.program->name == program) return &r;
    return nullptr;
}

std::vector<Target> Targets(const std::vector<Result>& results) {
    std::vector<Target> targets;
    const std::map<std::string, const Result*> largest = LargestRealImages(results);
    for (const Result& r : results) {
        const Program& program = *r.what.program;
        const std::string who = r.what.name + " (" + program.name + ")";
        if (!r.what.family) {
            if (program.copyTarget == CopyTarget::kEveryRealImage || largest.at(program.name) == &r)
                targets.push_back({"run / copy, " + who, r.runSeconds / r.copySeconds, kRealImageRatioLimit});
        } else if (r.what.scale == kItemTimeScale && program.nsPerItemLimit && HasItemTimeTarget(*r.what.family)) {
            targets.push_back({"ns/item, " + who, r.NsPerItem(), *program.nsPerItemLimit});
        }
        if (program.baseline.empty()) continue;
        if (const Result* baseline = FindResult(results, r.what.image, program.baseline))
            targets.push_back({"run / " + program.baseline + " run, " + who, r.runSeconds / baseline->runSeconds,
                               kBaselineRatioLimit});
    }
    for (const auto& [key, scales] : ByFamily(results)) {
        if (!scales.contains(10) || !scales.contains(100)) continue;
        targets.push_back({"time x10->x100, " + FamilyName(key.first) + " (" + key.second + ")",
                           Growth(scales, 10, 100, Measure::kRun), kGrowthLimit});
    }
    return targets;
}

void PrintTargets(const std::vector<Target>& targets) {
    std::printf("\n%-50s %10s %8s %6s\n", "target", "measured", "limit", "");
    int failed = 0;
    for (const Target& target : targets) {
        const bool pass = target.measured <= target.limit;
        if (!pass) ++failed;
        std::printf("%-50s %10.2f %8.2f %6s\n", target.what.c_str(), target.measured, target.limit,
                    pass ? "pass" : "FAIL");
    }
    std::printf("%zu targets, %d failed\n", targets.size(), failed);
}

struct Options {
    bool quick = false;
    int pairs = kDefaultPairs;
    fs::path morlo32 = MORLO32_BINARY;
    fs::path morlo = MORLO_BINARY;
    std::optional<fs::path> imagesDir;  // where --write-images puts the generated images
    std::string filter;
};

int WriteImages(const Options& options) {
    if (!fs::is_directory(*options.imagesDir)) throw BenchError(options.imagesDir->string() + ": not a directory");
    for (const Case& generated : GeneratedCases(*options.imagesDir, options.quick, options.filter))
        std::printf("%s\n", generated.image.c_str());
    return 0;
}

int RunBenchmark(const Options& options) {
    Workspace workspace;
    const fs::path cp = FindOnPath("cp");
    const std::vector<Program> programs = {Morlo32(fs::absolute(options.morlo32)), Morlo(fs::absolute(options.morlo))};
    for (const Program& program : programs)
        if (::access(program.executable.c_str(), X_OK) != 0)
            throw BenchError(program.executable.string() + ": not an executable");
    std::vector<Case> images = GeneratedCases(workspace.Root(), options.quick, options.filter);
    for (Case& real : RealCases(options.filter)) images.push_back(real);
    const std::vector<Case> cases = WithPrograms(images, programs);
    std::vector<Result> results;
    results.reserve(cases.size());
    std::vector<std::string> notDecompiling;
    for (std::size_t first = 0; first < cases.size();) {
        std::size_t end = first + 1;
        while (end < cases.size() && SameGroup(cases[first], cases[end])) ++end;
        std::vector<Timing> group;
        for (std::size_t c = first; c < end; ++c) {
            const Case& what = cases[c];
            const std::optional<SavedOutput> saved = FirstRun(workspace, what);
            if (!saved) {
                if (what.family) throw BenchError(what.name + " (" + what.program->name + ") does not decompile");
                notDecompiling.push_back(what.name + " (" + what.program->name + ")");
                continue;
            }
            Result& result = results.emplace_back();
            result.what = what;
            result.counts = CountsOf(what.image);
            result.outputBytes = saved->bytes;
            result.outputFiles = saved->files.size();
            group.push_back({&what, CopyArguments(what.image, *saved), &result, {}, {}, {}});
        }
        TimeSideBySide(workspace, cp, group, options.pairs);
        for (Timing& timing : group)
            if (timing.what->program->runInProcess) timing.result->memory = MeasureMemory(workspace, timing.what->image);
        first = end;
    }
    PrintTable(results);
    PrintScaling(results);
    PrintTargets(Targets(results));
    if (!notDecompiling.empty()) {
        std::printf("\nnot timed (exit code other than 0):");
        for (const std::string& name : notDecompiling) std::printf(" %s", name.c_str());
        std::printf("\n");
    }
    return 0;
}

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    bool pairsGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--quick") {
            options.quick = true;
        } else if (argument == "--pairs" && i + 1 < argc) {
            options.pairs = std::atoi(argv[++i]);
            pairsGiven = true;
            if (options.pairs < 1) return std::nullopt;
        } else if (argument == "--morlo32" && i + 1 < argc) {
            options.morlo32 = argv[++i];
        } else if (argument == "--morlo" && i + 1 < argc) {
            options.morlo = argv[++i];
        } else if (argument == "--write-images" && i + 1 < argc) {
            options.imagesDir = argv[++i];
        } else if (argument.rfind("--", 0) != 0 && options.filter.empty()) {
            options.filter = argument;
        } else {
            return std::nullopt;
        }
    }
    if (options.quick && !pairsGiven) options.pairs = 1;
    return options;
}

}  // namespace
}  // namespace morlo::bench

int main(int argc, char** argv) {
    namespace bench = morlo::bench;
    if (argc == 5 && std::strcmp(argv[1], "--measure-memory") == 0)
        return bench::MeasureMemoryChild(argv[2], argv[3], argv[4]);
    const std::optional<bench::Options> options = bench::ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--quick] [--pairs N] [--morlo32 PATH] [--morlo PATH] [--write-images DIR] [filter]\n",
                     argv[0]);
        return 2;
    }
    try {
        return options->imagesDir ? bench::WriteImages(*options) : bench::RunBenchmark(*options);
    } catch (const bench::BenchError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
