#include "platform/write_queue.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file_creator.h"
#include "platform/page_mapper.h"

namespace morlo::write_queue {
namespace {

// Writes the pieces one after another, each system call taking all that is left of them, so
// that they reach the system as one piece without first being copied into one.
template <std::size_t kPieces>
void WriteAll(int fd, const std::string_view (&pieces)[kPieces]) {
    iovec parts[kPieces];
    std::size_t count = 0;
    for (std::string_view piece : pieces)
        if (!piece.empty()) parts[count++] = {const_cast<char*>(piece.data()), piece.size()};
    std::size_t first = 0;
    while (first < count) {
        ssize_t written = ::writev(fd, parts + first, static_cast<int>(count - first));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw InOutError(written < 0 ? errno : ENOSPC);
        for (auto left = static_cast<std::size_t>(written); left > 0;) {
            const std::size_t taken = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
            parts[first].iov_len -= taken;
            left -= taken;
            if (parts[first].iov_len == 0) ++first;
        }
    }
}

// Devices and pipes have nothing to truncate; O_TRUNC would pass them over too. Nor has an
// empty file, and truncating one still costs the file system a journal update.
bool HasContent(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_size > 0; }

void CreateNow(int& fd, const std::string& name, const FileIdentity& keep) {
    fd = file_creator::Take(name);
    if (fd >= 0) return;
    // A file that this open makes is new and empty: it is not the image, and there is nothing
    // to truncate. Any other failure is the one the plain open below would meet too.
    const int created = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created >= 0) {
        fd = created;
        return;
    }
    if (errno != EEXIST) throw InOutError(errno);
    const int opened = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (opened < 0) throw InOutError(errno);
    // One look at the file answers both questions below.
    struct stat info {};
    const bool known = ::fstat(opened, &info) == 0;
    if (known) file_creator::NoteReopened(IdentityFrom(info));
    if (known && keep.valid && IdentityFrom(info) == keep) {
        ::close(opened);
        throw InOutError(EACCES);
    }
    if (known && HasContent(info) && ::ftruncate(opened, 0) != 0) {
        const int error = errno;
        ::close(opened);
        throw InOutError(error);
    }
    fd = opened;
}

void CloseNow(int& fd) {
    const int closing = fd;
    fd = -1;
    if (closing >= 0 && ::close(closing) != 0) throw InOutError(errno);
}

void AbandonNow(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

struct Request {
    enum class Kind : std::uint8_t { kCreate, kWrite, kClose, kAbandon };
    Kind kind;
    int* fd;
    // Standard output's buffered bytes when this was asked for (none for its own writes).
    std::size_t consolePending;
    std::string text;  // the name to create, or the bytes to write
    FileIdentity keep;

    void Carry() {
        switch (kind) {
            case Kind::kCreate: CreateNow(*fd, text, keep); break;
            case Kind::kWrite: {
                const std::string_view pieces[] = {text};
                WriteAll(*fd, pieces);
                break;
            }
            case Kind::kClose: CloseNow(*fd); break;
            case Kind::kAbandon: AbandonNow(*fd); break;
        }
    }
    // What the request holds, as the limit on waiting requests counts it.
    std::size_t Bytes() const { return sizeof(Request) + text.size(); }
};

// The run waits for the worker rather than get further ahead than this: what waits is memory.
std::size_t maxQueuedBytes = 0;

std::mutex lock;
std::condition_variable workArrived;
// A run that waits for room is woken once half the limit is free again, and one that waits
// for the worker to finish once the queue is empty: never for every request carried out, which
// would cost both sides a system call each time.
std::condition_variable roomMade;
std::condition_variable queueEmptied;
std::thread worker;
bool running = false;  // requests go to the worker
bool stopping = false;
std::deque<Request> queue;  // the front one is being carried out
std::size_t queuedBytes = 0;
std::exception_ptr workerFailure;  // the request at the queue's front failed

// Carries out the request at the queue's front; false if it failed.
bool CarryFront(std::unique_lock<std::mutex>& guard) {
    Request& request = queue.front();
    guard.unlock();
    std::exception_ptr failure;
    try {
        request.Carry();
    } catch (...) {
        failure = std::current_exception();
    }
    guard.lock();
    if (failure) {
        workerFailure = failure;
        roomMade.notify_all();
        queueEmptied.notify_all();
        return false;
    }
    queuedBytes -= request.Bytes();
    queue.pop_front();
    if (queuedBytes <= maxQueuedBytes / 2) roomMade.notify_all();
    if (queue.empty()) queueEmptied.notify_all();
    return true;
}

void Work() {
    // Started here, the helpers cost the run nothing.
    page_mapper::StartThread();
    file_creator::StartThread();
    std::unique_lock guard(lock);
    for (;;) {
        workArrived.wait(guard, [] { return stopping || !queue.empty(); });
        if (queue.empty()) return;
        if (!CarryFront(guard)) return;
    }
}

void Submit(Request request) {
    std::unique_lock guard(lock);
    const std::size_t bytes = request.Bytes();
    if (queuedBytes != 0 && queuedBytes + bytes > maxQueuedBytes) {
        workArrived.notify_one();
        roomMade.wait(guard, [bytes] {
            return workerFailure || queuedBytes == 0 ||
                   (queuedBytes <= maxQueuedBytes / 2 && queuedBytes + bytes <= maxQueuedBytes);
        });
    }
    // Whatever the run does from here on would not have been done.
    if (workerFailure) std::rethrow_exception(workerFailure);
    queuedBytes += bytes;
    // Waking the worker costs both sides a system call: it is woken to create a file (which it
    // can do while the run prints it), or when the run would soon have to wait for it.
    const bool wake = request.kind == Request::Kind::kCreate || queuedBytes >= maxQueuedBytes / 2;
    queue.push_back(std::move(request));
    if (wake) workArrived.notify_one();
}

// Wakes the worker and waits until it has carried out every request, or failed.
void AwaitEmptyQueue(std::unique_lock<std::mutex>& guard) {
    workArrived.notify_one();
    queueEmptied.wait(guard, [] { return workerFailure || queue.empty(); });
}

// Throws the worker's failure, if it has failed.
void WaitUntilIdle() {
    std::unique_lock guard(lock);
    AwaitEmptyQueue(guard);
    if (workerFailure) std::rethrow_exception(workerFailure);
}

// The failed request's pending standard-output text: the buffer then held it, and since then
// it has either been handed over in the first write to standard output that followed, or it
// still starts the buffer.
void RestoreConsoleOfFailedRequest() {
    std::string handedOver;
    const std::size_t pending = queue.front().consolePending;
    for (auto request = queue.begin() + 1; request != queue.end() && handedOver.size() < pending; ++request)
        if (request->kind == Request::Kind::kWrite && console::IsStandardOutput(*request->fd))
            handedOver += request->text;
    console::KeepPending(pending, handedOver);
}

Request Ask(Request::Kind kind, int* fd) { return {kind, fd, console::Buffered(), {}, {}}; }

}  // namespace

void Start(std::size_t maxAhead) {
    if (running) return;
    stopping = false;
    maxQueuedBytes = maxAhead;
    page_mapper::Accept();
    file_creator::Accept();
    try {
        worker = std::thread(Work);
        running = true;
    } catch (const std::system_error&) {
        // Without a thread every write is carried out at once, and there are no helpers.
        page_mapper::Stop();
        file_creator::Stop();
    }
}

std::exception_ptr Stop(std::exception_ptr failure) {
    if (!running) return failure;
    // The helpers end while the worker carries out what is left: the run then waits for the
    // three ends at once.
    page_mapper::StopSoon();
    file_creator::StopSoon();
    {
        // The worker ends once it has carried out every request, or failed: waiting for the
        // end of the thread alone saves waking the run twice.
        std::lock_guard guard(lock);
        stopping = true;
        workArrived.notify_one();
    }
    worker.join();
    running = false;
    page_mapper::Stop();
    // Only now: the worker's Creates take the files created ahead.
    file_creator::Stop();
    if (workerFailure) {
        RestoreConsoleOfFailedRequest();
        failure = std::exchange(workerFailure, nullptr);
    }
    queue.clear();
    queuedBytes = 0;
    return failure;
}

void Create(int& fd, std::string_view name, const FileIdentity& keep) {
    Request request = Ask(Request::Kind::kCreate, &fd);
    request.text = name;
    request.keep = keep;
    if (running)
        Submit(std::move(request));
    else
        request.Carry();
}

void Write(int& fd, std::string_view head, std::string_view text, std::string_view end) {
    if (!running) {
        const std::string_view pieces[] = {head, text, end};
        WriteAll(fd, pieces);
        return;
    }
    const std::size_t size = head.size() + text.size() + end.size();
    if (size == 0) return;
    if (size > maxQueuedBytes) {
        // Copying it would hold as much memory again: the run writes it itself, once the worker
        // has caught up.
        WaitUntilIdle();
        const std::string_view pieces[] = {head, text, end};
        WriteAll(fd, pieces);
        return;
    }
    Request request = Ask(Request::Kind::kWrite, &fd);
    request.text.reserve(size);
    request.text.append(head).append(text).append(end);
    Submit(std::move(request));
}

bool HasWorker() { return running; }

void Close(int& fd) {
    if (running)
        Submit(Ask(Request::Kind::kClose, &fd));
    else
        CloseNow(fd);
}

void Abandon(int& fd) {
    if (running)
        Submit(Ask(Request::Kind::kAbandon, &fd));
    else
        AbandonNow(fd);
}

}  // namespace morlo::write_queue
