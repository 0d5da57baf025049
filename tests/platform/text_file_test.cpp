/*
 * Checks how text reaches a file through TextFile and how its failures are reported. The tests go
 * through Create, Write or WriteLine, and Close, then read the file back or compare the error's
 * message. InOutMessage turns a raised InOutError into its text, so that success and failure can
 * be compared in one expectation. The failures are real ones from the file system and /dev/full,
 * while the last test maps error numbers to messages without touching a file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/text_file.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

// The message of the EInOutError that `action` raises, or a note that it raised none.
template <class Action>
std::string InOutMessage(Action action) {
    // Only an InOutError is turned into text; another exception passes through and fails the test.
    try {
        action();
    } catch (const InOutError& error) {
        EXPECT_STREQ(error.Kind(), "EInOutError");
        return error.Message();
    }
    return "no failure";
}

TEST(TextFile, WritesCrLfLineEndsAndReplacesAnOlderFile) {
    TempDir dir;
    const fs::path path = dir.Path() / "OUT.QC";
    // The older text is longer than the new one, so a Create that did not empty the file would
    // leave a tail for the comparison below to show.
    std::ofstream(path) << "an older and longer text than the new one\n";
    TextFile file;
    file.Create(path.string(), {});
    file.WriteLine("float x;");
    file.Write("void");
    file.Write("()");
    file.WriteLine();
    file.Close();
    EXPECT_EQ(ReadFile(path), "float x;\r\nvoid()\r\n");
}

TEST(TextFile, RefusesToReplaceTheFileItMustKeep) {
    TempDir dir;
    const fs::path path = dir.Path() / "image.dat";
    std::ofstream(path) << "image bytes";
    const int image = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(image, 0);
    // The identity is a value taken while the file is open, so it can still be compared after the
    // descriptor is closed.
    const FileIdentity keep = IdentityOf(image);
    ::close(image);
    TextFile file;
    EXPECT_EQ(InOutMessage([&] { file.Create(path.string(), keep); }), "File access denied");
    EXPECT_EQ(ReadFile(path), "image bytes");
}

TEST(TextFile, AFailedCreateOrWriteIsAnInOutError) {
    TempDir dir;
    std::ofstream(dir.Path() / "plain") << "a regular file";
    struct Case {
        const char* name;
        fs::path path;
        const char* message;
    };
    const Case cases[] = {
        {"parent is a regular file", dir.Path() / "plain" / "X.QC", "Invalid filename"},
        {"name is a directory", dir.Path() / "out", "File access denied"},
        {"parent is missing", dir.Path() / "missing" / "X.QC", "File not found"},
        {"name too long", dir.Path() / std::string(300, 'n'), "Invalid filename"},
        {"write to a full device", "/dev/full", "Disk full"},
    };
    for (const Case& c : cases) {
        TextFile file;
        // All three calls share one action because the failure may come from any of them: a bad
        // path fails in Create, while a short text for the full device may be held back until
        // Close.
        EXPECT_EQ(InOutMessage([&] {
                      file.Create(c.path.string(), {});
                      file.WriteLine("text");
                      file.Close();
                  }),
                  c.message)
            << c.name;
    }
}

TEST(TextFile, ALargeWriteFailsWithoutWaitingForClose) {
    TextFile file;
    file.Create("/dev/full", {});
    // The 131072 characters are more than may be held back, so Write itself has to report the full
    // device; Close is not called here.
    EXPECT_EQ(InOutMessage([&] { file.Write(std::string(1 << 17, 'x')); }), "Disk full");
}

TEST(InOutError, MessageByErrorNumber) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "File not found"},       {ENOTDIR, "Invalid filename"},    {ENAMETOOLONG, "Invalid filename"},
        {EINVAL, "Invalid filename"},     {EMFILE, "Too many open files"},  {ENFILE, "Too many open files"},
        {EACCES, "File access denied"},   {EPERM, "File access denied"},    {EROFS, "File access denied"},
        {EISDIR, "File access denied"},   {ETXTBSY, "File access denied"},  {EEXIST, "File access denied"},
        {ENOSPC, "Disk full"},            {EDQUOT, "Disk full"},
        {EIO, "I/O error 5"},             {EBADF, "I/O error 9"},           {EPIPE, "I/O error 32"},
    };
    // An error number without wording of its own falls back to "I/O error" and the number, as EIO
    // gives 5.
    for (const auto& [errorNumber, message] : cases) {
        InOutError error(errorNumber);
        EXPECT_EQ(error.Message(), message) << "errno " << errorNumber;
        EXPECT_STREQ(error.Kind(), "EInOutError");
    }
}

}  // namespace
}  // namespace morlo::test
