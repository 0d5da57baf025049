/*
 * Checks that output written through a directory stays inside it and takes its final names only on
 * Commit. Most of these tests arrange a real tree in a TempDir, open it with a force flag and the
 * identity of a file to protect, call Stage for each path and then Commit, and compare what is on
 * disk. A failed run is played by letting the object go out of scope without Commit. The path
 * rules are also tested on their own, through PathComponents, with no directory at all.
 */
#include "platform/output_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

#include "support/run_capture.h"

namespace morlo {
namespace {
namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

// The parent directory must exist: an ofstream creates none, and a failed open is not reported
// here.
void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Directories are listed as well as files, and the set makes the result independent of the order
// in which the file system returns entries.
std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

// A failed stat marks the test as failed but does not stop it; the identity then comes from the
// zeroed struct.
FileIdentity IdentityOfPath(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return IdentityFrom(info);
}

TEST(OutputDirectoryPaths, RefusesEveryNameThatCouldLeaveTheDirectory) {
    // The name with a NUL inside is given its length of 3, as a plain literal would end at the NUL
    // and pass as "a".
    const std::string refused[] = {"",     "/etc/passwd", "..",  "../x.qc",  "a/../../x.qc", "a/..",
                                   ".",    "./a.qc",      "a//b", "a/",      std::string("a\0b", 3),
                                   std::string(256, 'n'), std::string(4001, 'n')};
    for (const std::string& path : refused) EXPECT_THROW(PathComponents(path), UnsafeOutputPath) << path;
    EXPECT_EQ(PathComponents("progs.src"), std::vector<std::string>{"progs.src"});
    // A component that only begins with dots, such as "..b", is an ordinary name; just the whole
    // components "." and ".." are refused.
    EXPECT_EQ(PathComponents("a/..b/c.qc"), (std::vector<std::string>{"a", "..b", "c.qc"}));
}

TEST(OutputDirectory, CreatesTheDirectoryAndItsSubdirectoriesButNotItsParents) {
    TempDir dir;
    const fs::path out = dir.Path() / "progs";
    {
        OutputDirectory directory(out.string(), false, {});
        directory.Stage("progs.src", "progs.dat\nsub/a.qc\n");
        directory.Stage("sub/a.qc", "void() a = {};\n");
        directory.Commit();
    }
    EXPECT_EQ(Listing(out), (std::set<std::string>{"progs.src", "sub", "sub/a.qc"}));
    EXPECT_EQ(ReadFile(out / "sub/a.qc"), "void() a = {};\n");
    // Only the last component may be created, so a missing parent is an error and must not appear
    // as a side effect.
    EXPECT_THROW(OutputDirectory((dir.Path() / "missing/progs").string(), false, {}), CannotWrite);
    EXPECT_FALSE(fs::exists(dir.Path() / "missing"));
}

TEST(OutputDirectory, ANonEmptyDirectoryNeedsForceWhichReplacesOnlyWhatIsWritten) {
    TempDir dir;
    const fs::path out = dir.Path() / "out";
    Put(out / "progs.src", "old\n");
    Put(out / "notes.txt", "mine\n");
    EXPECT_THROW(OutputDirectory(out.string(), false, {}), OutputNotEmpty);
    EXPECT_EQ(ReadFile(out / "progs.src"), "old\n");
    {
        OutputDirectory directory(out.string(), true, {});
        directory.Stage("progs.src", "new\n");
        directory.Commit();
    }
    EXPECT_EQ(Listing(out), (std::set<std::string>{"notes.txt", "progs.src"}));
    EXPECT_EQ(ReadFile(out / "progs.src"), "new\n");
}

TEST(OutputDirectory, SymbolicLinksInsideAreNotFollowedOut) {
    TempDir dir;
    const fs::path out = dir.Path() / "out";
    const fs::path outside = dir.Path() / "outside";
    fs::create_directory(outside);
    Put(outside / "victim.qc", "untouched\n");
    fs::create_directory_symlink(outside, out / "sub");
    fs::create_symlink(outside / "victim.qc", out / "a.qc");
    {
        OutputDirectory directory(out.string(), true, {});
        // Following the link would put b.qc into outside. The refusal leaves the object usable, so
        // the next Stage and the Commit still work.
        EXPECT_THROW(directory.Stage("sub/b.qc", "x\n"), CannotWrite);
        // A link in a file's place is replaced by the file, its target left alone.
        directory.Stage("a.qc", "written\n");
        directory.Commit();
    }
    EXPECT_EQ(Listing(outside), std::set<std::string>{"victim.qc"});
    EXPECT_EQ(ReadFile(outside / "victim.qc"), "untouched\n");
    EXPECT_FALSE(fs::is_symlink(out / "a.qc"));
    EXPECT_EQ(ReadFile(out / "a.qc"), "written\n");
}

TEST(OutputDirectory, TheImageIsNeverReplaced) {
    TempDir dir;
    const fs::path out = dir.Path() / "out";
    Put(out / "progs.dat", "image bytes");
    // The hard link gives the same file a second name, so the refusal has to come from the file's
    // identity and not from its path.
    fs::create_hard_link(out / "progs.dat", dir.Path() / "image.dat");
    OutputDirectory directory(out.string(), true, IdentityOfPath(dir.Path() / "image.dat"));
    EXPECT_THROW(directory.Stage("progs.dat", "source"), OutputIsImage);
    directory.Commit();
    EXPECT_EQ(ReadFile(out / "progs.dat"), "image bytes");
}

TEST(OutputDirectory, AFailedRunLeavesNoFileOfItsOwn) {
    TempDir dir;
    const fs::path out = dir.Path() / "out";
    {
        OutputDirectory directory(out.string(), false, {});
        directory.Stage("progs.src", "progs.dat\n");
        directory.Stage("a.qc", "complete\n");
        EXPECT_THROW(directory.Stage("../b.qc", "x\n"), UnsafeOutputPath);
        EXPECT_THROW(directory.Stage("a.qc", "twice\n"), UnsafeOutputPath);
        // Of the four Stage calls two were refused, and those leave no temporary behind.
        EXPECT_EQ(Listing(out).size(), 2u) << "two temporaries while staging";
    }
    EXPECT_TRUE(Listing(out).empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "b.qc"));
}

}  // namespace
}  // namespace morlo
