#pragma once

#include <algorithm>
#include <atomic>

namespace orvane::zip {

// The cores one extraction may keep busy. extract_zip makes one as wide as
// the machine and hands it to its entry pool, which runs that many entries
// at once, and through the pool to the BZIP2 decoders, whose block helpers
// take only cores that no decoding thread holds. So one large BZIP2 entry
// left at the end takes the cores the others leave idle, while entries
// decoded side by side keep to their own threads. Thread-safe.
class CoreBudget {
public:
    explicit CoreBudget(unsigned cores)
        : m_cores(std::max(cores, 1u))
    {
    }

    CoreBudget(CoreBudget const&) = delete;
    CoreBudget& operator=(CoreBudget const&) = delete;

    unsigned cores() const { return m_cores; }

    // A decoding thread that already has its core (an entry's own thread,
    // given one by the pool) is counted, whatever the count.
    void count_in() { m_busy.fetch_add(1); }
    // A core for a helper thread, when one is free; false counts nothing.
    bool take_spare()
    {
        unsigned now = m_busy.load();
        while (now < m_cores) {
            if (m_busy.compare_exchange_weak(now, now + 1))
                return true;
        }
        return false;
    }
    // A counted thread stops decoding.
    void count_out() { m_busy.fetch_sub(1); }
    // More threads decode than there are cores: helpers should leave.
    bool overcommitted() const { return m_busy.load() > m_cores; }

private:
    unsigned const m_cores;
    std::atomic<unsigned> m_busy { 0 };
};

}
