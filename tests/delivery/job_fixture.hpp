#pragma once

// A download job against a real loopback server that plays the delivery
// service and the archive's address: the archive's tail answers closed
// ranges exactly, the body goes through the vendor simulator's ranged answer
// (drops, stalls held at a gate, Range ignored), and every request is logged.

#include "installer_context/installer_context.hpp"
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/partial_file.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "loopback_server.hpp"
#include "ranged_body.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvane::testing {

using vendor_sim::BodyVersion;
using vendor_sim::Interruption;
using vendor_sim::RangeSupport;
using vendor_sim::StallGate;

inline std::string pattern(std::size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251 + seed) & 0xFF);
    return bytes;
}

// Every file below `folder` with its size and a hash of its bytes
// (folders as names ending in '/'), for comparing whole trees with
// failures short enough to read.
inline std::map<std::string, std::string> tree_of(std::filesystem::path const& folder)
{
    std::map<std::string, std::string> tree;
    for (auto const& item : std::filesystem::recursive_directory_iterator(folder)) {
        std::string const name = std::filesystem::relative(item.path(), folder).string();
        if (item.is_directory()) {
            tree[name + "/"] = "";
        } else {
            std::string const bytes = read_file(item.path());
            tree[name]
                = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string> {}(bytes));
        }
    }
    return tree;
}

inline std::vector<std::uint8_t> product_archive(unsigned seed)
{
    zip_writer::ZipWriter writer;
    writer.add_folder("Deep Kit/");
    writer.add_file("Deep Kit/kick.wav", pattern(400000, seed), { .method = zip_writer::Method::stored });
    writer.add_file("Deep Kit/snare.wav", pattern(300000, seed + 1));
    writer.add_file("Deep Kit/Read me.txt", "Made for tests " + std::to_string(seed));
    return writer.finish_to_bytes();
}

inline std::string text_of(std::vector<std::uint8_t> const& bytes) { return { bytes.begin(), bytes.end() }; }

// Where the jobs below are paused: a few of the server's pieces in.
inline constexpr std::uint64_t pause_point = 327680;

class PartialDownloadJobTest : public ::testing::Test {
protected:
    static constexpr char const* archive_name = "Deep Kit.zip";

    void SetUp() override
    {
        m_server.bind();
        m_server.server().Get("/api/download", [this](httplib::Request const&, httplib::Response& response) {
            nlohmann::json record = { { "message", "ok" }, { "url", m_server.url("/kit.zip") },
                { "file_name", archive_name }, { "product_name", "Deep Kit" }, { "product_key", "deep-kit" },
                { "download_count", 1 }, { "tag", "sdk" }, { "specs", "24-bit" }, { "description", "Drums" },
                { "release_date", "2026-01-02" } };
            response.set_content(record.dump(), "application/json");
        });
        m_server.server().Get("/kit.zip", [this](httplib::Request const& request, httplib::Response& response) {
            BodyVersion body;
            BodyVersion tail;
            Interruption cut;
            RangeSupport support;
            {
                std::lock_guard lock(m_mutex);
                m_asked.push_back({ request.get_header_value("Range"), request.get_header_value("If-Range") });
                body = m_body;
                tail = m_tail ? *m_tail : m_body;
                cut = m_cut;
                support = m_support;
            }
            answer(request, response, body, tail, cut, support);
        });
        m_server.start();
        std::filesystem::create_directories(m_install);
    }
    ~PartialDownloadJobTest() override { m_gate.open(); }

    // Tail and directory requests (closed ranges) get exactly what they
    // ask for, from `tail` (which a lying server makes another archive);
    // the body goes through the vendor simulator's ranged answer.
    void answer(httplib::Request const& request, httplib::Response& response, BodyVersion const& body,
        BodyVersion const& tail, Interruption cut, RangeSupport support)
    {
        std::string const range = request.get_header_value("Range");
        std::uint64_t const size = tail.bytes->size();
        std::uint64_t first = 0;
        std::uint64_t last = 0;
        if (range.starts_with("bytes=-")) {
            std::uint64_t const count = std::min<std::uint64_t>(std::stoull(range.substr(7)), size);
            first = size - count;
            last = size - 1;
        } else if (range.starts_with("bytes=") && !range.ends_with('-')) {
            auto const dash = range.find('-');
            first = std::stoull(range.substr(6, dash - 6));
            last = std::min<std::uint64_t>(std::stoull(range.substr(dash + 1)), size - 1);
        } else {
            vendor_sim::serve_ranged(request, response, body, support, cut, m_gate);
            return;
        }
        if (support == RangeSupport::Ignored) {
            vendor_sim::serve_ranged(request, response, body, support, cut, m_gate);
            return;
        }
        const_cast<httplib::Request&>(request).ranges.clear();
        response.status = 206;
        response.set_header("Content-Range",
            "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
        response.set_header("ETag", tail.etag);
        response.set_content(
            reinterpret_cast<char const*>(tail.bytes->data() + first), last - first + 1, "application/zip");
    }

    void offer(std::vector<std::uint8_t> const& bytes, std::string const& etag, Interruption cut = {})
    {
        std::lock_guard lock(m_mutex);
        m_body = { std::make_shared<std::vector<std::uint8_t> const>(bytes), etag, "" };
        m_cut = cut;
    }

    struct Asked {
        std::string range;
        std::string if_range;
        bool operator==(Asked const&) const = default;
    };
    // The requests for the archive's body, leaving out the looks at its tail.
    std::vector<Asked> body_requests()
    {
        std::lock_guard lock(m_mutex);
        std::vector<Asked> found;
        for (Asked const& asked : m_asked)
            if (asked.range.empty() || asked.range.ends_with('-'))
                found.push_back(asked);
        return found;
    }
    std::size_t requests()
    {
        std::lock_guard lock(m_mutex);
        return m_asked.size();
    }

    Result<void> run(std::string const& download_id, UnfinishedDownloads& unfinished, JobStop stop = {},
        std::filesystem::path const& folder = {})
    {
        DownloadParams const params { "KIT", download_id, (folder.empty() ? m_install : folder).string() };
        return run_download_job(
            params, { m_server.url("/api/download"), m_transfers }, m_context, unfinished, m_events, stop);
    }

    // Waits until `ready` holds, giving up after a minute so a failure
    // cannot hang the suite; returns whether it held.
    static bool wait_until(std::function<bool()> const& ready)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Runs a job and stops it once `ready` holds (or the wait gave up): as
    // RunningJobs::pause does (the pause flag set, then the stop
    // requested), or as a cancel does (the stop alone). Returns its reply.
    std::string stop_when(std::function<bool()> const& ready, UnfinishedDownloads& unfinished, bool pause = true)
    {
        std::stop_source stop;
        auto pausing = std::make_shared<std::atomic<bool>>(false);
        auto job = std::async(std::launch::async, [&] {
            return run("dl-1", unfinished, { stop.get_token(), pausing });
        });
        // The job is stopped whatever happens, so a failure cannot leave it stalled.
        EXPECT_TRUE(wait_until(ready));
        pausing->store(pause);
        stop.request_stop();
        Result<void> ended = job.get();
        return ended ? "the job ended well" : ended.error().message;
    }

    // Runs a job that stalls at `at` and stops it once the bytes before the
    // stall are on disk.
    std::string stop_at(std::uint64_t at, UnfinishedDownloads& unfinished, bool pause = true)
    {
        std::optional<std::uint64_t> on_disk;
        std::string const reply = stop_when(
            [&] {
                on_disk = PartialFile::size_on_disk(m_install.string(), archive_name);
                return on_disk.value_or(0) >= at;
            },
            unfinished, pause);
        EXPECT_EQ(on_disk, at);
        return reply;
    }

    void pause_at(std::uint64_t at, UnfinishedDownloads& unfinished)
    {
        EXPECT_EQ(stop_at(at, unfinished), download_paused);
    }

    // The body requests of a download paused at pause_point and resumed:
    // the whole body, then the rest guarded by the tag of the first answer.
    static std::vector<Asked> paused_and_resumed()
    {
        return { { "", "" }, { "bytes=" + std::to_string(pause_point) + "-", "\"v1\"" } };
    }

    // The product as an uninterrupted job installs it into another folder.
    std::map<std::string, std::string> installed_elsewhere()
    {
        std::filesystem::path const elsewhere = m_app.path() / "elsewhere";
        std::filesystem::create_directories(elsewhere);
        UnfinishedDownloads other(m_app.path() / "other-record.json");
        Result<void> whole = run("dl-2", other, {}, elsewhere);
        EXPECT_TRUE(whole) << whole.error().message;
        return tree_of(elsewhere / "Deep Kit");
    }

    std::filesystem::path record_file() const { return m_app.path() / UnfinishedDownloads::file_name; }
    std::filesystem::path partial_path() const { return m_install / PartialFile::name_for(archive_name); }

    TempFolder m_app;
    std::filesystem::path m_install { m_app.path() / "install" };
    InstallerContext m_context { started_context(m_app.path()) };
    RecordingSink m_events;
    // What the archive route uses outlives the server's threads.
    StallGate m_gate;
    std::mutex m_mutex;
    BodyVersion m_body;
    // What the looks at the archive's tail are answered from, when not the body.
    std::optional<BodyVersion> m_tail;
    Interruption m_cut;
    RangeSupport m_support { RangeSupport::Honoured };
    TransferPolicy m_transfers {};
    std::vector<Asked> m_asked;
    testing::LoopbackServer m_server;
};

}
