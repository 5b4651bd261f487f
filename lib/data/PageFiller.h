#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace data {

// Maps the pages of [begin, end) now, in one call, instead of one fault at a time as they are
// first written. A kernel that cannot leaves them to fault in as usual; part pages at either
// end are left alone.
void PopulatePages(char *begin, char *end);

// Maps the pages of one region of memory ahead of their use, on a thread of its own, so that
// the thread that fills the region seldom waits for the kernel to hand it pages. It maps only
// what it is asked for, and never touches a region once told to leave it.
class PageFiller {
public:
    PageFiller();
    ~PageFiller();
    PageFiller(const PageFiller &) = delete;
    PageFiller &operator=(const PageFiller &) = delete;

    // Goes on to the region [begin, end), which is mapped from `begin` on as asked.
    void Start(char *begin, char *end);
    // Asks for the pages of the region up to `until` to be mapped.
    void Want(char *until);
    // The end of the pages mapped so far, from the region's start on; the region's start when
    // none is yet.
    char *Done() const { return m_done.load(std::memory_order_acquire); }
    // Leaves the region; returns once no page of it is being mapped, and maps none of it after.
    void Leave();

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake; // more is wanted, or the thread is to stop
    std::condition_variable m_idle; // a step of mapping is done
    char *m_next = nullptr; // the first page not yet handed to a step
    char *m_until = nullptr; // the end of what is wanted
    char *m_end = nullptr;
    unsigned m_region = 0; // counts the regions started, so that a late step is not counted
    bool m_busy = false;
    bool m_stop = false;
    std::atomic<char *> m_done {nullptr};
    std::thread m_thread; // last: it starts once every member it uses is made
};

} // namespace data
