#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/file_creator.h"
#include "platform/write_queue.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

void WriteWhole(int& fd, const fs::path& path, const std::string& text) {
    write_queue::Create(fd, path.string(), {});
    write_queue::Write(fd, {}, text, {});
    write_queue::Close(fd);
}

TEST(FileCreator, AFileCreatedAheadIsTheOneItsCreateWritesAndOneNeverAskedForIsRemoved) {
    TempDir dir;
    const fs::path used = dir.Path() / "used.qc";
    const fs::path unused = dir.Path() / "unused.qc";
    const fs::path older = dir.Path() / "older.qc";
    const std::string olderText = "an older text, longer than the new one";
    std::ofstream(older) << olderText;
    write_queue::Start(1 << 20);
    for (const fs::path& path : {used, unused, older}) file_creator::CreateAhead(path.string());
    file_creator::AwaitFilesAhead();
    EXPECT_TRUE(fs::exists(unused));
    EXPECT_EQ(ReadFile(older), olderText);  // a file that exists is left to its Create
    int usedFd = -1;
    int olderFd = -1;
    WriteWhole(usedFd, used, "new");
    WriteWhole(olderFd, older, "new");
    EXPECT_EQ(write_queue::Stop(nullptr), nullptr);
    EXPECT_EQ(ReadFile(used), "new");
    EXPECT_EQ(ReadFile(older), "new");
    EXPECT_FALSE(fs::exists(unused));
}

// Another name the run writes may reach a file created ahead (here through a link): the file is
// then the run's, kept even if its own name is never asked for, and emptied if it is.
TEST(FileCreator, AFileCreatedAheadThatAnotherNameReachesIsKeptAndReplaced) {
    for (const bool askedFor : {false, true}) {
        SCOPED_TRACE(askedFor ? "asked for" : "never asked for");
        TempDir dir;
        const fs::path ahead = dir.Path() / "ahead.qc";
        const fs::path link = dir.Path() / "link.qc";
        write_queue::Start(1 << 20);
        file_creator::CreateAhead(ahead.string());
        file_creator::AwaitFilesAhead();
        fs::create_symlink(ahead, link);
        int linkFd = -1;
        int aheadFd = -1;
        WriteWhole(linkFd, link, "the text written through the link");
        if (askedFor) WriteWhole(aheadFd, ahead, "new");
        EXPECT_EQ(write_queue::Stop(nullptr), nullptr);
        EXPECT_EQ(ReadFile(ahead), askedFor ? "new" : "the text written through the link");
    }
}

// So many names that a second thread creates them beside the first. The threads wait once
// enough files wait for their Create, and go on as they are taken; each file is its own Create's.
TEST(FileCreator, FarMoreFilesThanMayWaitAreEachWrittenByTheirCreate) {
    TempDir dir;
    std::vector<fs::path> paths;
    for (int i = 0; i < 300; ++i) paths.push_back(dir.Path() / ("file" + std::to_string(i)));
    write_queue::Start(1 << 20);
    for (const fs::path& path : paths) file_creator::CreateAhead(path.string());
    std::vector<int> fds(paths.size(), -1);
    for (std::size_t i = 0; i < paths.size(); ++i) WriteWhole(fds[i], paths[i], std::to_string(i));
    EXPECT_EQ(write_queue::Stop(nullptr), nullptr);
    for (std::size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadFile(paths[i]), std::to_string(i));
}

// The run's own opens must not fail for the files created ahead.
TEST(FileCreator, FilesCreatedAheadLeaveHalfTheDescriptorsToTheRun) {
    TempDir dir;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit few = saved;
    few.rlim_cur = 32;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &few), 0);
    write_queue::Start(1 << 20);
    for (int i = 0; i < 40; ++i) file_creator::CreateAhead((dir.Path() / ("ahead" + std::to_string(i))).string());
    file_creator::AwaitFilesAhead();
    std::vector<int> opened;
    for (int i = 0; i < 12; ++i)
        opened.push_back(::open((dir.Path() / ("own" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT, 0666));
    write_queue::Stop(nullptr);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    for (int fd : opened) {
        EXPECT_GE(fd, 0);
        if (fd >= 0) ::close(fd);
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "ahead0"));
}

}  // namespace
}  // namespace morlo::test
