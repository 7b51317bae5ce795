/*
 * Passes one piece at a time from the decoding thread to a writing thread. m_busy marks the slot
 * as taken: hand_over() sets it, run() clears it after the put, and both sides wait on one
 * condition variable.
 */
#include "lib/zip/write_behind.hpp"

namespace orvane::zip {

WriteBehind::WriteBehind()
    : m_thread([this] { run(); })
{
}

WriteBehind::~WriteBehind()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

Result<void> WriteBehind::hand_over(ByteTarget& target, std::span<std::uint8_t const> piece)
{
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_busy; });
        if (!m_outcome)
            return m_outcome;
        m_target = &target;
        m_piece = piece;
        m_busy = true;
    }
    m_changed.notify_all();
    return {};
}

Result<void> WriteBehind::drain()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_busy; });
    return std::exchange(m_outcome, Result<void> {});
}

void WriteBehind::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_busy || m_stopping; });
        // Stopping counts only once the slot is empty, so a piece already handed over is still
        // written.
        if (!m_busy)
            return;
        // Unlocked during the slow put; m_busy keeps the target and piece from being replaced
        // meanwhile.
        lock.unlock();
        Result<void> put = m_target->put(m_piece);
        lock.lock();
        if (!put && m_outcome)
            m_outcome = std::move(put);
        m_busy = false;
        m_changed.notify_all();
    }
}

}
