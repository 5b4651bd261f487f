/*
 * Has the kernel back memory with pages before it is first written, either at once in the calling
 * thread or in steps of 256 KiB on a worker thread. Start names a region, Want raises the target
 * and wakes the worker, and each finished step moves the mark that Done reads. One mutex guards
 * the cursors and is released only while a step maps, so Leave waits for the busy flag to drop.
 */
#include "data/PageFiller.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace data {

namespace {

constexpr std::uintptr_t kPage = 4096;
// How much one step maps: small enough that leaving a region waits little for it.
constexpr std::ptrdiff_t kStep = std::ptrdiff_t(256) << 10;

} // namespace

void PopulatePages(char *begin, char *end)
{
#ifdef MADV_POPULATE_WRITE
    // The start rounds up and the end down: 4097 to 12300 gives 8192 to 12288, and a range inside
    // one page gives nothing.
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + kPage - 1) / kPage * kPage;
    const auto last = reinterpret_cast<std::uintptr_t>(end) / kPage * kPage;
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)end;
#endif
}

PageFiller::PageFiller() : m_thread([this] { run(); }) { }

PageFiller::~PageFiller()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void PageFiller::Start(char *begin, char *end)
{
    std::lock_guard lock(m_mutex);
    m_next = m_until = begin;
    m_end = end;
    ++m_region;
    m_done.store(begin, std::memory_order_release);
}

void PageFiller::Want(char *until)
{
    {
        std::lock_guard lock(m_mutex);
        if (until <= m_until)
            return;
        m_until = std::min(until, m_end);
    }
    m_wake.notify_one();
}

void PageFiller::Leave()
{
    std::unique_lock lock(m_mutex);
    m_next = m_until = m_end = nullptr;
    ++m_region;
    m_done.store(nullptr, std::memory_order_release);
    m_idle.wait(lock, [this] { return !m_busy; });
}

void PageFiller::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || m_next < m_until; });
        if (m_stop)
            return;
        char *begin = m_next;
        char *end = m_until - m_next > kStep ? m_next + kStep : m_until;
        const unsigned region = m_region;
        m_next = end;
        m_busy = true;
        lock.unlock();
        PopulatePages(begin, end);
        lock.lock();
        m_busy = false;
        // If Start or Leave changed the region while the lock was released, m_done already belongs
        // to the new state and this end must not overwrite it.
        if (region == m_region)
            m_done.store(end, std::memory_order_release);
        m_idle.notify_all();
    }
}

} // namespace data
