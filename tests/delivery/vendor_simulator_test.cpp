/*
 * Runs the real download job and plain HTTP requests against a simulated vendor on a loopback
 * server, and checks replies, archives, events and the installed result. The fixture gives each
 * test a fresh temporary folder for the settings, cache, request log and install target. SetUp
 * puts the simulator on the server; install() then drives a whole job through it, while get()
 * fetches one page. The helpers above the fixture read ZIP directories and size texts
 * independently of the code under test.
 */
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "loopback_server.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"
#include "vendor_simulator.hpp"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::RecordingSink;
    using testing::started_context;
    using testing::TempFolder;
    using vendor_sim::VendorSimulator;

    namespace fs = std::filesystem;

    std::uint32_t little_endian(std::string const& bytes, std::size_t at, int width)
    {
        // Goes from the highest byte down, so the bytes 02 01 read with width 2 give 0x0102 = 258.
        // The cast keeps bytes from 0x80 up from turning negative and setting the upper bits. The
        // caller must keep at + width within the string, and width at 4 or less.
        std::uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
        return value;
    }

    // Entry name -> compression method id, from the archive's central directory.
    std::map<std::string, int> entry_methods(std::string const& archive)
    {
        std::map<std::string, int> methods;
        // The end record closes the archive, so the search runs backwards. It holds the entry
        // count at offset 10 and the directory's position at offset 16. An archive without one
        // gives an empty map.
        std::size_t const end = archive.rfind(std::string("PK\x05\x06", 4));
        if (end == std::string::npos)
            return methods;
        std::size_t at = little_endian(archive, end + 16, 4);
        std::size_t const count = little_endian(archive, end + 10, 2);
        for (std::size_t i = 0; i < count && archive.compare(at, 4, std::string("PK\x01\x02", 4)) == 0; ++i) {
            std::size_t const name_length = little_endian(archive, at + 28, 2);
            std::size_t const extra_length = little_endian(archive, at + 30, 2);
            std::size_t const comment_length = little_endian(archive, at + 32, 2);
            methods[archive.substr(at + 46, name_length)] = static_cast<int>(little_endian(archive, at + 10, 2));
            // A header is 46 fixed bytes followed by name, extra field and comment, whose lengths
            // vary per entry; leaving one out would misplace the next header.
            at += 46 + name_length + extra_length + comment_length;
        }
        return methods;
    }

    // "12.34 MB" or "1.05 GB".
    bool is_size_text(std::string const& text)
    {
        // After the dot come two decimals, a space and a two-letter unit, so the length is dot +
        // 6: for "12.34 MB" that is 2 + 6 = 8. A missing dot is ruled out before the sum uses it.
        std::size_t const dot = text.find('.');
        if (dot == 0 || dot == std::string::npos || text.size() != dot + 6)
            return false;
        for (std::size_t i = 0; i < text.size(); ++i) {
            bool const digit = text[i] >= '0' && text[i] <= '9';
            if ((i < dot || i == dot + 1 || i == dot + 2) && !digit)
                return false;
        }
        std::string const unit = text.substr(dot + 3);
        return unit == " MB" || unit == " GB";
    }

    std::shared_ptr<vendor_sim::RequestLog const> opened_log(fs::path const& path)
    {
        auto log = vendor_sim::RequestLog::open(path);
        return log ? std::make_shared<vendor_sim::RequestLog const>(std::move(log).value()) : nullptr;
    }

    // Member order matters here: members are destroyed in reverse, so the server goes first, while
    // the simulator it calls still exists, and the temporary folder goes last. The destructor body
    // runs before that and ends the silent answers, since the server waits for its threads.
    class VendorSimulatorTest : public ::testing::Test {
    protected:
        // The server joins its threads when it stops, silent answers included.
        ~VendorSimulatorTest() override { m_simulator.end_silences(); }

        void SetUp() override
        {
            // Binding comes first because the simulator is handed the server's address, and the
            // simulator is installed before the server starts to answer.
            m_server.bind();
            m_simulator.install(m_server.server(), m_server.url(""));
            m_server.start();
        }

        // Runs one job and returns its result; the events it sent remain in sink for the test to
        // read. The four retry delays are value-initialised, hence zero.
        Result<void> install(std::string const& code, RecordingSink& sink)
        {
            fs::create_directories(m_install);
            DownloadParams const params { code, "dl-" + code, m_install.string() };
            // A stall is noticed after a moment and resumed at once, so the
            // unreliable codes install quickly.
            DeliveryEndpoints const endpoints { m_server.url("/api/download"),
                { std::chrono::milliseconds(300), std::vector<std::chrono::milliseconds>(4) } };
            return run_download_job(params, endpoints, m_context, m_unfinished, sink);
        }

        httplib::Result get(std::string const& path)
        {
            // The result tests false when no reply came at all, so callers assert it before
            // reading the status.
            httplib::Client client(m_server.url(""));
            return client.Get(path);
        }

        TempFolder m_app;
        fs::path m_install { m_app.path() / "install" };
        InstallerContext m_context { started_context(m_app.path()) };
        UnfinishedDownloads m_unfinished { m_app.path() / UnfinishedDownloads::file_name };
        fs::path m_request_log { m_app.path() / "requests.log" };
        // The stalling archive stays silent until the test ends; the
        // unanswered look-up gives up at once.
        VendorSimulator m_simulator { { m_app.path() / "cache", 8 * 1024 * 1024, std::chrono::minutes(10),
            std::chrono::milliseconds(0), opened_log(m_request_log) } };
        testing::LoopbackServer m_server;
    };

    TEST_F(VendorSimulatorTest, the_product_service_names_exactly_one_product_per_demo_code_for_any_origin)
    {
        for (auto const& product : vendor_sim::demo_catalogue()) {
            if (product.delivery == vendor_sim::Delivery::NoAnswer)
                continue;
            auto response = get("/api/products?code=" + product.code);
            ASSERT_TRUE(response) << product.code;
            EXPECT_EQ(response->status, 200);
            EXPECT_EQ(response->get_header_value("Access-Control-Allow-Origin"), "*");
            nlohmann::json const answer = nlohmann::json::parse(response->body);
            ASSERT_EQ(answer.at("products").size(), 1u) << product.code;
            nlohmann::json const& entry = answer.at("products").begin().value();
            EXPECT_EQ(entry.at("name"), product.name);
            EXPECT_EQ(entry.at("tag"), product.tag);
            EXPECT_TRUE(is_size_text(entry.at("size").get<std::string>())) << entry.at("size");
        }
        auto unknown = get("/api/products?code=NO-SUCH-CODE");
        ASSERT_TRUE(unknown);
        EXPECT_EQ(nlohmann::json::parse(unknown->body), (nlohmann::json { { "products", nlohmann::json::object() } }));
        EXPECT_FALSE(fs::exists(m_app.path() / "cache")) << "listing a large product must not generate its archive";
    }

    TEST_F(VendorSimulatorTest, the_request_log_holds_a_line_per_archive_request_with_its_range_header)
    {
        struct Case {
            std::string path;
            httplib::Headers headers;
            int status;
            std::string line;
        };
        // A line is the decoded path, a tab, and the Range header or a dash. The last row's
        // encoded newline and tab come out as question marks, which keeps one request on one line
        // with one separator. Requests answered 404 are logged too.
        Case const cases[] = {
            { "/archives/Glass_Pads.zip", {}, 200, "/archives/Glass_Pads.zip\t-" },
            { "/archives/stall/Stall_Once.zip", { { "Range", "bytes=5-" }, { "If-Range", "\"Stall_Once.zip-1\"" } },
                206, "/archives/stall/Stall_Once.zip\tbytes=5-" },
            { "/archives/Harbor_Drums.zip", { { "Range", "bytes=7-" } }, 206, "/archives/Harbor_Drums.zip\tbytes=7-" },
            { "/archives/gone/Missing_Kit.zip", { { "Range", "bytes=0-99" } }, 404,
                "/archives/gone/Missing_Kit.zip\tbytes=0-99" },
            { "/archives/Line%0ABreak%09Tab.zip", {}, 404, "/archives/Line?Break?Tab.zip\t-" },
        };
        std::string expected;
        for (auto const& c : cases) {
            httplib::Client client(m_server.url(""));
            auto response = client.Get(c.path, c.headers);
            ASSERT_TRUE(response) << c.path;
            EXPECT_EQ(response->status, c.status) << c.path;
            expected += c.line + "\n";
        }
        ASSERT_TRUE(get("/api/products?code=GLASS-PADS"));
        EXPECT_EQ(read_file(m_request_log), expected) << "one line per archive request, nothing else";
    }

    TEST_F(VendorSimulatorTest, the_unanswered_code_ends_its_silence_with_no_product)
    {
        // The fixture sets this silence to zero, so the reply comes without a wait.
        auto silent = get("/api/products?code=NO-ANSWER");
        ASSERT_TRUE(silent);
        EXPECT_EQ(silent->status, 504);
        EXPECT_EQ(silent->body, "");
    }

    TEST_F(VendorSimulatorTest, demo_archives_use_their_promised_method_and_one_top_folder_with_a_cover)
    {
        struct Case {
            std::string file;
            std::string top;
            int method;
        };
        // ZIP method 8 is deflate, 0 is stored and 93 is Zstandard, so the three archives cover
        // three different ways of holding data.
        Case const cases[] = {
            { "Harbor_Drums.zip", "Harbor_Drums/", 8 },
            { "Glass_Pads.zip", "Glass_Pads/", 0 },
            { "Tape_Echo.zip", "Tape_Echo/", 93 },
        };
        for (auto const& c : cases) {
            auto response = get("/archives/" + c.file);
            ASSERT_TRUE(response);
            ASSERT_EQ(response->status, 200);
            std::map<std::string, int> const methods = entry_methods(response->body);
            ASSERT_GT(methods.size(), 3u) << c.file;
            // The map is sorted and a folder's name is a prefix of every path inside it, so the
            // top folder must come first.
            ASSERT_EQ(methods.begin()->first, c.top);
            ASSERT_TRUE(methods.count(c.top + "CoverImage.jpg")) << c.file;
            for (auto const& [name, method] : methods) {
                EXPECT_EQ(name.rfind(c.top, 0), 0u) << name;
                // Folder entries hold no data, so the promised method is checked on files.
                if (!name.ends_with('/')) {
                    EXPECT_EQ(method, c.method) << name;
                }
            }
        }
    }

    TEST_F(VendorSimulatorTest, every_installable_demo_code_installs_end_to_end)
    {
        // The codes share one fixture, so each install adds to the library left by those before
        // it, while a new sink per code keeps the expected completion count at one.
        for (std::string const code : { "HARBOR-DRUMS", "GLASS-PADS", "TAPE-ECHO", "SLOW-TIDES", "OPEN-STREAM",
                 "FLAKY-LINK", "STALL-ONCE", "NO-RANGE" }) {
            SCOPED_TRACE(code);
            RecordingSink sink;
            Result<void> job = install(code, sink);
            ASSERT_TRUE(job) << job.error().message;

            auto const completions = sink.payloads("done_adding_product");
            ASSERT_EQ(completions.size(), 1u);
            EXPECT_EQ(completions[0].at("status"), 200);

            // Reads the settings back from the app folder, so the product must have been saved and
            // not just held in m_context.
            Result<RuntimeSetting> library = RuntimeSetting::load_config(AppFolder(m_app.path()));
            ASSERT_TRUE(library);
            // Points at the catalogue entry for the code, or is null when there is none, which the
            // assertion below catches before it is used.
            auto const* product = [&]() -> vendor_sim::DemoProduct const* {
                for (auto const& candidate : vendor_sim::demo_catalogue()) {
                    if (candidate.code == code)
                        return &candidate;
                }
                return nullptr;
            }();
            ASSERT_TRUE(product);
            InstalledProduct const& record = library->product_library.at(product->key);
            EXPECT_EQ(completions[0].at("message"), "Downloaded " + product->name);
            EXPECT_TRUE(fs::is_directory(record.install_path));
            std::string const cover = read_file(record.image_path);
            ASSERT_GE(cover.size(), 3u);
            EXPECT_EQ(cover.substr(0, 3), "\xFF\xD8\xFF");
            int sounds = 0;
            for (auto const& entry : fs::recursive_directory_iterator(record.install_path)) {
                if (entry.path().extension() == ".wav") {
                    std::string const wav = read_file(entry.path());
                    EXPECT_EQ(wav.substr(0, 4), "RIFF");
                    EXPECT_EQ(wav.substr(8, 4), "WAVE");
                    ++sounds;
                }
            }
            EXPECT_GE(sounds, 2);

            for (auto const& progress : sink.payloads("download-progress")) {
                // JSON has no form for infinity or NaN, so such a value could not reach a page as
                // a number.
                ASSERT_TRUE(progress.at("progress").is_number());
                EXPECT_TRUE(std::isfinite(progress.at("progress").get<double>()));
            }
        }
    }

    TEST_F(VendorSimulatorTest, failure_codes_reach_each_failure_of_the_job)
    {
        struct Case {
            std::string code;
            std::optional<std::string> reply;
            std::optional<std::string> completion_message;
        };
        // An empty reply leaves the message unchecked, and an empty completion_message means that
        // no completion event may be sent at all. The unknown code is answered just like the
        // refused one.
        Case const cases[] = {
            { "REFUSED", "Download was refused", "Download was refused. Please contact the support team." },
            { "NOT-A-CODE", "Download was refused", "Download was refused. Please contact the support team." },
            { "BROKEN", "Something went wrong", "Something went wrong, please try again." },
            { "INVALID-RECORD", std::nullopt, std::nullopt },
            { "MISSING-ARCHIVE", std::nullopt, std::nullopt },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.code);
            RecordingSink sink;
            Result<void> job = install(c.code, sink);
            ASSERT_FALSE(job);
            if (c.reply) {
                EXPECT_EQ(job.error().message, *c.reply);
            }
            auto const completions = sink.payloads("done_adding_product");
            if (c.completion_message) {
                ASSERT_EQ(completions.size(), 1u);
                EXPECT_EQ(completions[0].at("message"), *c.completion_message);
                EXPECT_EQ(completions[0].at("status"), 400);
            } else {
                EXPECT_TRUE(completions.empty());
            }
        }
        // Checked once after all five jobs: none of them may have left a product in the saved
        // settings.
        Result<RuntimeSetting> library = RuntimeSetting::load_config(AppFolder(m_app.path()));
        ASSERT_TRUE(library);
        EXPECT_TRUE(library->product_library.empty());
    }

    TEST_F(VendorSimulatorTest, serves_the_shop_terms_and_licence_pages)
    {
        for (std::string const path : { "/shop", "/terms-conditions", "/eula" }) {
            auto response = get(path);
            ASSERT_TRUE(response) << path;
            EXPECT_EQ(response->status, 200) << path;
            EXPECT_EQ(response->get_header_value("Content-Type"), "text/html") << path;
            EXPECT_NE(response->body.find("<h1>"), std::string::npos) << path;
        }
    }

    TEST_F(VendorSimulatorTest, a_held_slow_download_stops_short_of_its_end_and_completes_whole_once_released)
    {
        auto const whole = get("/archives/Slow_Tides.zip");
        ASSERT_TRUE(whole);
        httplib::Client control(m_server.url(""));
        // The hold must be in force before the download starts.
        ASSERT_EQ(control.Post("/control/slow/hold")->status, 204);

        // The count is atomic because this thread polls it during the transfer; body is read only
        // after join().
        std::atomic<std::size_t> received { 0 };
        std::string body;
        std::thread download([&] {
            httplib::Client client(m_server.url(""));
            client.Get("/archives/slow/Slow_Tides.zip", [&](char const* data, std::size_t length) {
                body.append(data, length);
                received += length;
                return true;
            });
        });
        std::size_t const size = whole->body.size();
        // Waits until all but the held tail has arrived: with a size of 1000 and a tail of 100,
        // the loop would end at 900 bytes.
        while (received < size - vendor_sim::SlowGate::held_tail(size))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_LT(received.load(), size) << "the held download keeps its last byte";
        // Must come before join(), since the held transfer cannot finish until then.
        ASSERT_EQ(control.Post("/control/slow/release")->status, 204);
        download.join();
        EXPECT_EQ(body, whole->body);
    }

}
}
