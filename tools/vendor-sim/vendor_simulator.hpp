#pragma once

#include "catalogue.hpp"
#include "large_archive.hpp"
#include "ranged_body.hpp"
#include "request_log.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace orvane::vendor_sim {

struct SimulatorOptions {
    // Where the benchmark archives are generated on first use.
    std::filesystem::path cache_dir;
    // Pace of the slow download.
    std::size_t slow_bytes_per_second { 32 * 1024 };
    // How long the stalling archive and the unanswered look-up stay silent:
    // longer than the store's stall time (60 s) and look-up limit (30 s).
    std::chrono::milliseconds stall_silence { std::chrono::seconds(90) };
    std::chrono::milliseconds unanswered_lookup { std::chrono::seconds(45) };
    // Where every archive request's path and Range header go; none when null.
    std::shared_ptr<RequestLog const> request_log;
};

// Lets a test keep slow downloads running but unfinished while other downloads
// start and end beside them, however slow the machine: while held, a slow
// download goes on at its pace up to its last tenth, sends that one byte a
// second (the link never looks stalled) and keeps its last byte back.
// Thread-safe.
class SlowGate {
public:
    // How many of an archive's last bytes a held download trickles.
    static std::size_t held_tail(std::size_t size) { return std::max<std::size_t>(1, size / 10); }

    void set_held(bool held)
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_changed.notify_all();
    }

    bool held()
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }

    // Waits up to `tick` for the gate to be open; true when it is.
    bool wait_open(std::chrono::milliseconds tick)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, tick, [this] { return !m_held; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held { false };
};

// Plays the vendor on loopback: the product service, the delivery service,
// the archives and the web pages. Routes run on the server's worker threads;
// the simulator is thread-safe once installed.
class VendorSimulator {
public:
    explicit VendorSimulator(SimulatorOptions options);

    // Adds every route to `server`. Archive addresses in download records
    // start with `base_url` (for example "http://127.0.0.1:18917").
    void install(httplib::Server& server, std::string base_url);

    // Generates a large product's archive now instead of on its first
    // request; `code` names one of the Delivery::Large products.
    Result<std::filesystem::path> prepare_large(std::string const& code);

    // Ends every silence now; safe from a signal handler. Call before the
    // server stops: its threads are joined, silent answers included.
    void end_silences() { m_silences.open(); }

    // The catalogue's codes with what each one does, for the start banner.
    static std::string describe_codes();

private:
    SimulatorOptions m_options;
    std::string m_base_url;
    void serve_unreliably(httplib::Request const& request, httplib::Response& response, std::string const& route,
        std::string const& file_name);

    std::map<std::string, std::shared_ptr<std::vector<std::uint8_t> const>> m_archives;
    // By archive file name.
    std::map<std::string, std::unique_ptr<LargeArchive>> m_large;
    std::atomic<std::uint32_t> m_download_count { 0 };
    SlowGate m_slow_gate;
    std::atomic<std::uint32_t> m_no_range_requests { 0 };
    StallGate m_silences;
};

}
