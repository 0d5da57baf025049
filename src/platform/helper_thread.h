#pragma once
// A thread, or a few, that work for the run beside it, on what the run hands over. Each is
// started by a thread of the run's other than its own, which then need not wait for it; the run
// hands work over only while the helper accepts it, and what is left at Stop is dropped.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace morlo {

struct HelperThread {
    std::mutex lock;  // guards the flags and what the owner hands over
    std::condition_variable changed;
    bool accepting = false;
    bool stopping = false;
    std::vector<std::thread> threads;

    void Accept() {
        std::lock_guard guard(lock);
        accepting = true;
        stopping = false;
    }
    // Starts one more thread on `work`, unless `most` are started already. Without a thread the
    // work is left undone: it only ever saves time.
    void Start(void (*work)(), std::size_t most = 1) {
        std::lock_guard guard(lock);
        if (!accepting || threads.size() >= most) return;
        try {
            threads.emplace_back(work);
        } catch (const std::exception&) {  // no thread, or no room to keep one
        }
    }
    bool Started() const { return !threads.empty(); }
    // Has the threads end as soon as their work allows (each says when), while what they have
    // done still serves the owner; Stop then waits less. A thread's end and the owner's wait for
    // it cost microseconds each.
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
        for (std::thread& thread : threads) thread.join();
        threads.clear();
    }
};

}  // namespace morlo
