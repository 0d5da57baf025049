#pragma once
// A thread that works for the run beside it, on what the run hands over. It is started by a
// thread of the run's other than its own, which then need not wait for it; the run hands work
// over only while the helper accepts it, and what is left at Stop is dropped.

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace morlo {

struct HelperThread {
    std::mutex lock;  // guards the flags and what the owner hands over
    std::condition_variable changed;
    bool accepting = false;
    bool stopping = false;
    std::thread thread;

    void Accept() {
        std::lock_guard guard(lock);
        accepting = true;
        stopping = false;
    }
    // Without a thread the work is left undone: it only ever saves time.
    void Start(void (*work)()) {
        std::lock_guard guard(lock);
        if (!accepting || thread.joinable()) return;
        try {
            thread = std::thread(work);
        } catch (const std::system_error&) {
        }
    }
    // Has the thread end as soon as its work allows (each says when), while what it has done
    // still serves the owner; Stop then waits less. A thread's end and the owner's wait for it
    // cost microseconds each.
    void StopSoon() {
        std::lock_guard guard(lock);
        stopping = true;
        changed.notify_all();
    }
    // `dropWork` forgets what was handed over, under the lock.
    template <class DropWork>
    void Stop(DropWork dropWork) {
        {
            std::lock_guard guard(lock);
            accepting = false;
            stopping = true;
            dropWork();
            changed.notify_all();
        }
        if (thread.joinable()) thread.join();
    }
};

}  // namespace morlo
