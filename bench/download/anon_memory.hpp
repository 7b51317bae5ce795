#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace orvane::bench {

// The process's anonymous resident memory (RssAnon), in bytes: what a job
// holds itself, without the file pages the kernel may drop.
inline std::uint64_t anonymous_bytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            std::uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        std::getline(status, key);
    }
    return 0;
}

// Samples RssAnon every few milliseconds while it lives and keeps the peak;
// `idle` is the figure before the work began.
class AnonymousPeak {
public:
    AnonymousPeak()
        : m_idle(anonymous_bytes())
        , m_peak(m_idle)
        , m_sampler([this] {
            while (!m_done.load()) {
                std::uint64_t const now = anonymous_bytes();
                if (now > m_peak.load())
                    m_peak.store(now);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~AnonymousPeak() { stop(); }

    void stop()
    {
        m_done.store(true);
        if (m_sampler.joinable())
            m_sampler.join();
    }
    std::uint64_t idle() const { return m_idle; }
    std::uint64_t peak() const { return m_peak.load(); }

private:
    std::uint64_t m_idle;
    std::atomic<std::uint64_t> m_peak;
    std::atomic<bool> m_done { false };
    std::thread m_sampler;
};

}
