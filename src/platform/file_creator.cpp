#include "platform/file_creator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/failure.h"
#include "platform/helper_thread.h"

namespace morlo::file_creator {
namespace {

struct AheadFile {
    std::string name;
    int fd;
    // Looked up only when a Create reopens a file, which few runs do: creating files is what
    // the run waits for when it writes many.
    FileIdentity identity;
    bool reopened;  // a Create of another name has opened it since: it may hold bytes
};

// Each holds a descriptor until its Create takes it: the thread waits rather than hold more.
constexpr std::size_t kMostWaiting = 64;

HelperThread creator;
std::deque<std::string> namesToCreate;
std::vector<AheadFile> created;  // in the order created, waiting for their Create
// Creates in one directory overlap only in part, and a third thread made them no faster.
constexpr std::size_t kMostThreads = 2;
// One per thread, empty while it is between names.
std::array<std::string, kMostThreads> beingCreated;
std::size_t threadsStarted = 0;  // each thread has the next of them
std::atomic<std::uint64_t> createsEnded{0};
bool startTried = false;
// Files created ahead leave at least half the descriptors to the run's own opens, which must
// not fail for their sake.
int firstDescriptorNotAhead = 0;

void Remove(const std::string& name, int fd) {
    ::close(fd);
    ::unlink(name.c_str());
}

// The new file's descriptor, or -1.
int CreateNew(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    if (fd >= firstDescriptorNotAhead) {
        Remove(name, fd);
        return -1;
    }
    return fd;
}

bool NoneBeingCreated() {
    return std::all_of(beingCreated.begin(), beingCreated.end(),
                       [](const std::string& name) { return name.empty(); });
}

void Work() {
    std::unique_lock guard(creator.lock);
    // The first thread starts a second once more names wait than it may create ahead: the run
    // then waits for its creates.
    bool mayStartAnother = threadsStarted == 0;
    std::string& beingCreated = file_creator::beingCreated[threadsStarted++];
    for (;;) {
        // Asked to stop, it creates the names it has (Stop drops them).
        creator.changed.wait(guard, [] {
            return (creator.stopping && namesToCreate.empty()) ||
                   (!namesToCreate.empty() && created.size() < kMostWaiting);
        });
        if (namesToCreate.empty()) return;
        beingCreated = std::move(namesToCreate.front());
        namesToCreate.pop_front();
        const bool startsAnother = mayStartAnother && namesToCreate.size() > kMostWaiting;
        guard.unlock();
        if (startsAnother) {
            mayStartAnother = false;
            creator.Start(Work, kMostThreads);
        }
        const int fd = CreateNew(beingCreated);
        guard.lock();
        try {
            if (fd >= 0) created.push_back({beingCreated, fd, {}, false});
        } catch (const std::bad_alloc&) {
            // Only a saving: the run's own Create makes the file later.
            Remove(beingCreated, fd);
        }
        beingCreated.clear();
        createsEnded.fetch_add(1, std::memory_order_release);
        creator.changed.notify_all();
    }
}

// A create takes some tens of microseconds: a wait for one spins about that long before it
// sleeps, which spares both threads a wake-up each time the run has caught up with the thread.
constexpr auto kLongestSpin = std::chrono::microseconds(50);

void WaitForNameBeingCreated(std::unique_lock<std::mutex>& guard, const std::string* name) {
    const auto ready = [name] {
        return name ? std::find(beingCreated.begin(), beingCreated.end(), *name) == beingCreated.end()
                    : NoneBeingCreated();
    };
    if (ready()) return;
    const std::uint64_t ended = createsEnded.load(std::memory_order_relaxed);
    guard.unlock();
    const auto until = std::chrono::steady_clock::now() + kLongestSpin;
    while (createsEnded.load(std::memory_order_acquire) == ended && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    guard.lock();
    creator.changed.wait(guard, ready);
}

void RemoveUnused() {
    for (const AheadFile& file : created) {
        if (file.reopened)
            ::close(file.fd);
        else
            Remove(file.name, file.fd);
    }
    created.clear();
}

}  // namespace

void Accept() {
    struct rlimit descriptors {};
    firstDescriptorNotAhead = ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0
                                  ? static_cast<int>(std::min<rlim_t>(descriptors.rlim_cur / 2, INT_MAX))
                                  : 0;
    startTried = false;
    creator.Accept();
}

void StartThread() {
    creator.Start(Work, kMostThreads);
    // A test that waits for the files learns whether any will come.
    std::lock_guard guard(creator.lock);
    startTried = true;
    creator.changed.notify_all();
}

void Stop() {
    creator.Stop([] { namesToCreate.clear(); });
    threadsStarted = 0;
    RemoveUnused();
}

void StopSoon() { creator.StopSoon(); }

void CreateAhead(std::string_view name) {
    if (!creator.accepting) return;
    std::lock_guard guard(creator.lock);
    namesToCreate.emplace_back(name);
    creator.changed.notify_all();
}

void AwaitFilesAhead() {
    std::unique_lock guard(creator.lock);
    creator.changed.wait(guard, [] {
        return !creator.accepting ||
               (startTried && (!creator.Started() || (namesToCreate.empty() && NoneBeingCreated())));
    });
}

int Take(const std::string& name) {
    if (!creator.accepting) return -1;
    std::unique_lock guard(creator.lock);
    // Files are asked for in the order they were handed over, so a name not created yet is the
    // next one; a name passed over (one the run never writes) stays to be created and removed.
    if (!namesToCreate.empty() && namesToCreate.front() == name) {
        namesToCreate.pop_front();
        return -1;
    }
    WaitForNameBeingCreated(guard, &name);
    const auto ahead = std::find_if(created.begin(), created.end(),
                                    [&name](const AheadFile& file) { return file.name == name; });
    if (ahead == created.end()) return -1;
    const AheadFile file = std::move(*ahead);
    created.erase(ahead);
    creator.changed.notify_all();  // room for one more
    guard.unlock();
    if (file.reopened && ::ftruncate(file.fd, 0) != 0) {
        const int error = errno;
        ::close(file.fd);
        throw InOutError(error);
    }
    return file.fd;
}

void NoteReopened(const FileIdentity& identity) {
    if (!creator.accepting) return;
    std::unique_lock guard(creator.lock);
    // The file being created may be this one, reached by another name.
    WaitForNameBeingCreated(guard, nullptr);
    for (AheadFile& file : created) {
        if (!file.identity.valid) file.identity = IdentityOf(file.fd);
        // One that cannot be told apart may be this one: it is kept as the run's.
        if (!file.identity.valid || file.identity == identity) file.reopened = true;
    }
}

}  // namespace morlo::file_creator
