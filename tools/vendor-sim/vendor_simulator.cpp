/*
 * Registers the HTTP routes of a pretend vendor: product look-up, download record, archives and a
 * few web pages, with failures chosen by each product's delivery kind. The constructor builds the
 * ordinary archives in memory and gives each large product a LargeArchive. A client looks up a
 * code, asks for its download record, and follows the record's url, whose segment (slow/, flaky/
 * and so on) picks how the archive route sends the bytes. Content providers run after their
 * handler has returned and use the simulator's archives and gates, so the simulator must outlive
 * the server's work.
 */
#include "vendor_simulator.hpp"

#include <chrono>
#include <fcntl.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane::vendor_sim {

namespace {

    // Points at the catalogue's own entry, so the result is not to be freed. Null means that no
    // product has exactly this code; callers turn it into an Error, an empty product list or a
    // 401.
    DemoProduct const* find_product(std::string const& code)
    {
        for (auto const& product : demo_catalogue()) {
            if (product.code == code)
                return &product;
        }
        return nullptr;
    }

    // The archive route knows only the file name in the path and gets back to the product, and so
    // to its delivery kind, through this second key. The first match wins if two products share a
    // name.
    DemoProduct const* find_by_file(std::string const& file_name)
    {
        for (auto const& product : demo_catalogue()) {
            if (product.file_name == file_name)
                return &product;
        }
        return nullptr;
    }

    // Title and body go into the markup as they are, so both must already be valid HTML.
    std::string page(std::string const& title, std::string const& body)
    {
        return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title
            + "</title></head><body style=\"font-family:sans-serif;max-width:40em;margin:3em auto\"><h1>" + title
            + "</h1>" + body + "</body></html>";
    }

    char const* what_it_does(Delivery delivery)
    {
        // There is no default label, so a compiler that warns about unhandled enumerators can
        // point out a new Delivery without a text.
        switch (delivery) {
        case Delivery::Normal:
            return "installs normally";
        case Delivery::Slow:
            return "slow download";
        case Delivery::NoLength:
            return "download without an announced length";
        case Delivery::Refused:
            return "delivery service answers 401 (refused)";
        case Delivery::Broken:
            return "delivery service answers 500";
        case Delivery::InvalidRecord:
            return "delivery service answers an invalid record";
        case Delivery::MissingArchive:
            return "archive address answers 404 with a web page";
        case Delivery::Large:
            return "gigabytes, generated into the cache on first use";
        case Delivery::FlakyLink:
            return "the archive's connection drops twice; the download resumes";
        case Delivery::StallOnce:
            return "the archive goes silent once; after the stall time the download resumes";
        case Delivery::NoRange:
            return "the archive's connection drops once and cannot resume; the download starts over";
        case Delivery::NoAnswer:
            return "the product service never answers";
        }
        return "";
    }

    char const* compression_name(Compression compression)
    {
        switch (compression) {
        case Compression::Stored:
            return "stored";
        case Compression::Deflate:
            return "Deflate";
        case Compression::Zstandard:
            return "Zstandard";
        }
        return "";
    }

    // Only sets up the provider; httplib then calls it again and again with the offset reached and
    // the length still to send. Archive and gate are captured by reference, which works because
    // both belong to the simulator.
    void serve_throttled(
        httplib::Response& response, std::vector<std::uint8_t> const& archive, std::size_t rate, SlowGate& gate)
    {
        // A piece is a twentieth of a second's worth: at 32768 bytes a second, 1638 bytes about
        // every 50 ms. Rates below 20480 use the 1024-byte minimum and sleep longer between
        // pieces. The rate must not be zero, as the pause is divided by it.
        std::size_t const piece = std::max<std::size_t>(1024, rate / 20);
        response.set_content_provider(archive.size(), "application/zip",
            [&archive, &gate, piece, rate](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                auto const* data = reinterpret_cast<char const*>(archive.data() + offset);
                // An archive of 100000 bytes has a tail of 10000, so a held download keeps its
                // pace up to byte 90000.
                std::size_t const tail = SlowGate::held_tail(archive.size());
                std::size_t now = std::min(piece, length);
                // Held: the pace stops at the tail, which goes a byte a second,
                // and the last byte waits for the release.
                if (gate.held()) {
                    // Returning true without writing makes httplib call again with the same
                    // offset. That happens when the gate opens, so the next call takes the paced
                    // path, and when only the last byte is left, which then waits another second.
                    // Otherwise the second has passed and one byte goes out.
                    if (length <= tail)
                        return gate.wait_open(std::chrono::seconds(1)) || length == 1 || sink.write(data, 1);
                    // The length exceeds the tail here, so at least one byte is sent and the piece
                    // ends exactly where the tail begins: with 10500 bytes left and a tail of
                    // 10000, 500 go now.
                    now = std::min(now, length - tail);
                }
                // Multiplying before dividing keeps the fraction of a second: 1638 / 32768 alone
                // would be 0 in integers.
                std::this_thread::sleep_for(std::chrono::microseconds(now * 1000000 / rate));
                return sink.write(data, now);
            });
    }

    // Chunked transfer announces no Content-Length, so the client cannot know the size beforehand.
    void serve_chunked(httplib::Response& response, std::vector<std::uint8_t> const& archive)
    {
        response.set_chunked_content_provider(
            "application/zip", [&archive](std::size_t offset, httplib::DataSink& sink) {
                // httplib has no length to count down, so the provider itself must end the body.
                // This is the call after the last byte, or the first one for an empty archive.
                if (offset >= archive.size()) {
                    sink.done();
                    return true;
                }
                std::size_t const now = std::min<std::size_t>(32 * 1024, archive.size() - offset);
                return sink.write(reinterpret_cast<char const*>(archive.data() + offset), now);
            });
    }

    // Returns false with the response untouched when the file cannot be opened or examined, so the
    // caller can still answer with an error. On success the descriptor belongs to the response,
    // whose release callback closes it whether or not the transfer was completed.
    bool serve_file(httplib::Response& response, std::filesystem::path const& path)
    {
        int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat status { };
        if (::fstat(fd, &status) != 0) {
            ::close(fd);
            return false;
        }
        // The provider is stored as a std::function, which may copy the lambda; the shared pointer
        // keeps all copies on one buffer and frees it with the last.
        auto buffer = std::make_shared<std::vector<char>>(1024 * 1024);
        response.set_content_provider(
            static_cast<std::size_t>(status.st_size), "application/zip",
            [fd, buffer](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::size_t const want = std::min(length, buffer->size());
                // pread takes the offset with each call, so no file position has to be kept. A
                // short read is fine: httplib asks again from the new offset.
                ssize_t const got = ::pread(fd, buffer->data(), want, static_cast<off_t>(offset));
                // Zero means the file ended before the size announced from fstat; giving up avoids
                // calling forever without progress.
                if (got <= 0)
                    return false;
                return sink.write(buffer->data(), static_cast<std::size_t>(got));
            },
            [fd](bool) { ::close(fd); });
        return true;
    }

}

VendorSimulator::VendorSimulator(SimulatorOptions options)
    : m_options(std::move(options))
{
    for (auto const& product : demo_catalogue()) {
        // Both maps use the file name as key, the one thing an archive request carries. No entry
        // is added later, so handlers on several threads can search the maps without a lock.
        if (product.delivery == Delivery::Large)
            m_large.emplace(product.file_name, std::make_unique<LargeArchive>(m_options.cache_dir, product));
        else
            m_archives.emplace(
                product.file_name, std::make_shared<std::vector<std::uint8_t> const>(build_demo_archive(product)));
    }
}

// An unknown code and a product of another delivery kind fail alike. After that check at() finds
// its entry, since the constructor made one for each large product.
Result<std::filesystem::path> VendorSimulator::prepare_large(std::string const& code)
{
    DemoProduct const* product = find_product(code);
    if (!product || product->delivery != Delivery::Large)
        return Error { code + " is not a large product" };
    return m_large.at(product->file_name)->path();
}

// The caller must have found file_name in m_archives, or at() throws. This only decides where the
// connection breaks or goes silent; serve_ranged does the sending. Any route other than flaky/ and
// stall/ is treated as norange/.
void VendorSimulator::serve_unreliably(httplib::Request const& request, httplib::Response& response,
    std::string const& route, std::string const& file_name)
{
    // The same archive is offered as one unchanging version, so a resume's
    // If-Range always matches.
    BodyVersion const body { m_archives.at(file_name), "\"" + file_name + "-1\"", "Wed, 01 Apr 2026 10:00:00 GMT" };
    std::uint64_t const size = body.bytes->size();
    // The byte the answer starts from when a part is granted; no value means a download from the
    // beginning.
    std::optional<std::uint64_t> const first = granted_range(request, body);
    Interruption cut;
    RangeSupport support = RangeSupport::Honoured;
    if (route == "flaky/") {
        // Whatever part is asked for, the connection breaks at the next
        // third: two drops per download.
        std::uint64_t const from = first.value_or(0);
        // The comparison is strict so that a resume starting right at a break moves on to the next
        // one. With 3000 bytes, a request from 0 drops at 1000, the resume from 1000 drops at
        // 2000, and the one from 2000 leaves cut at its default.
        if (from < size / 3)
            cut = { Interruption::Kind::Drop, size / 3 };
        else if (from < 2 * size / 3)
            cut = { Interruption::Kind::Drop, 2 * size / 3 };
    } else if (route == "stall/") {
        // Only a download from the beginning stalls; a resume has a granted range and would
        // otherwise be given the same silence again.
        if (!first)
            cut = { Interruption::Kind::Stall, size / 2, m_options.stall_silence };
    } else {
        // Every other request breaks off halfway, and no request gets a part.
        support = RangeSupport::Ignored;
        // fetch_add returns the count before adding, so requests 0, 2 and 4 break and 1 and 3 do
        // not. One counter serves all downloads on this route, so parallel ones share the
        // alternation.
        if (m_no_range_requests.fetch_add(1) % 2 == 0)
            cut = { Interruption::Kind::Drop, size / 2 };
    }
    serve_ranged(request, response, body, support, cut, m_silences);
}

std::string VendorSimulator::describe_codes()
{
    std::string text;
    for (auto const& product : demo_catalogue()) {
        // Pads the code to 18 columns: 5 characters get 13 spaces. Capping the length at 17 leaves
        // at least one space and keeps the unsigned subtraction from wrapping on longer codes.
        text += "  " + product.code + std::string(18 - std::min<std::size_t>(17, product.code.size()), ' ')
            + product.name + " (" + product.tag + ", " + compression_name(product.compression)
            + "): " + what_it_does(product.delivery) + "\n";
    }
    return text;
}

// The handlers capture this, so the simulator must stay alive while the server can run them.
void VendorSimulator::install(httplib::Server& server, std::string base_url)
{
    // Handlers read this string without a lock, so installation has to be finished before the
    // server starts to listen.
    m_base_url = std::move(base_url);

    // The page fetches the product service from its own orvane:// origin.
    server.set_default_headers({ { "Access-Control-Allow-Origin", "*" } });

    server.Get("/api/products", [this](httplib::Request const& request, httplib::Response& response) {
        // An unknown code leaves this object empty and is still answered with success, not with an
        // error status.
        nlohmann::json products = nlohmann::json::object();
        DemoProduct const* product = find_product(request.get_param_value("code"));
        if (product && product->delivery == Delivery::NoAnswer) {
            // Keeps this worker thread busy until the time is up or end_silences() is called.
            m_silences.wait(m_options.unanswered_lookup);
            response.status = 504;
            return;
        }
        if (product) {
            // A large product reports content_bytes(), the others the exact length of the archive
            // in memory.
            std::uint64_t size = 0;
            if (auto large = m_large.find(product->file_name); large != m_large.end())
                size = large->second->content_bytes();
            else if (auto found = m_archives.find(product->file_name); found != m_archives.end())
                size = found->second->size();
            // The entry is filed under the product's key, not the code that was sent. Each inner
            // pair starts with a string, which makes nlohmann::json build an object instead of an
            // array.
            products[product->key] = { { "name", product->name }, { "tag", product->tag }, { "size", size_label(size) },
                { "product_key", product->key }, { "description", product->description },
                { "release_date", product->release_date } };
        }
        response.set_content(nlohmann::json { { "products", products } }.dump(), "application/json");
    });

    server.Get("/api/download", [this](httplib::Request const& request, httplib::Response& response) {
        DemoProduct const* product = find_product(request.get_param_value("code"));
        // An unknown code and a refused product get the same answer, so a client cannot tell them
        // apart.
        if (!product || product->delivery == Delivery::Refused) {
            response.status = 401;
            response.set_content(R"({"message":"This code is not authorised for download."})", "application/json");
            return;
        }
        if (product->delivery == Delivery::Broken) {
            response.status = 500;
            response.set_content(R"({"message":"Internal error"})", "application/json");
            return;
        }
        // Normal, Large, InvalidRecord and NoAnswer keep this plain address. A segment added for
        // another kind must also stand in the archive route's pattern, or the address matches no
        // route.
        std::string url = m_base_url + "/archives/" + product->file_name;
        if (product->delivery == Delivery::Slow)
            url = m_base_url + "/archives/slow/" + product->file_name;
        else if (product->delivery == Delivery::NoLength)
            url = m_base_url + "/archives/stream/" + product->file_name;
        else if (product->delivery == Delivery::MissingArchive)
            url = m_base_url + "/archives/gone/" + product->file_name;
        else if (product->delivery == Delivery::FlakyLink)
            url = m_base_url + "/archives/flaky/" + product->file_name;
        else if (product->delivery == Delivery::StallOnce)
            url = m_base_url + "/archives/stall/" + product->file_name;
        else if (product->delivery == Delivery::NoRange)
            url = m_base_url + "/archives/norange/" + product->file_name;
        // ordered_json writes the fields in this order, where plain json would sort them. The
        // atomic increment gives simultaneous requests different numbers, starting at 1; it counts
        // records handed out, not finished downloads.
        nlohmann::ordered_json record = { { "message", "Download ready" }, { "url", url },
            { "file_name", product->file_name }, { "product_name", product->name }, { "product_key", product->key },
            { "download_count", ++m_download_count }, { "tag", product->tag }, { "specs", product->specs },
            { "description", product->description }, { "release_date", product->release_date } };
        // Only the reported number is replaced; the shared counter has already moved on.
        if (product->delivery == Delivery::InvalidRecord)
            record["download_count"] = -1;
        response.set_content(record.dump(), "application/json; charset=utf-8");
    });

    // The first group is empty for a plain address. The second allows no slash, and the whole path
    // has to match, so deeper paths do not reach this handler.
    server.Get(R"(/archives/(slow/|stream/|gone/|flaky/|stall/|norange/)?([^/]+))",
        [this](httplib::Request const& request, httplib::Response& response) {
            if (m_options.request_log)
                m_options.request_log->record(request.path, request.get_header_value("Range"));
            std::string const route = request.matches[1];
            std::string const file_name = request.matches[2];
            DemoProduct const* product = find_by_file(file_name);
            auto const archive = m_archives.find(file_name);
            // The gone/ segment is tested along with the product, so it answers 404 even for an
            // archive that exists.
            if (route == "gone/" || !product) {
                response.status = 404;
                response.set_content(page("Not Found", "<p>There is no archive here.</p>"), "text/html");
                return;
            }
            // The delivery kind decides here, not the route: a large archive is read from disk
            // whatever segment was asked for. This must come before the m_archives check, where
            // large products have no entry. The first request may have to wait while the file is
            // generated.
            if (product->delivery == Delivery::Large) {
                Result<std::filesystem::path> path = m_large.at(file_name)->path();
                if (!path || !serve_file(response, *path)) {
                    response.status = 500;
                    // If path holds a value, generating worked and opening failed; otherwise the
                    // generator's own message is passed on.
                    response.set_content(path ? "cannot open the archive" : path.error().message, "text/plain");
                }
                return;
            }
            if (archive == m_archives.end()) {
                response.status = 404;
                return;
            }
            if (route == "flaky/" || route == "stall/" || route == "norange/") {
                serve_unreliably(request, response, route, file_name);
                return;
            }
            std::vector<std::uint8_t> const& bytes = *archive->second;
            // The slow link slows the body; a look at the archive's last bytes
            // (its end records, before the body is fetched) is answered at
            // once, so holding the download never holds that look.
            bool const looks_at_tail = request.get_header_value("Range").starts_with("bytes=-");
            if (route == "slow/" && !looks_at_tail) {
                // A strong tag lets a download cut short (paused, quit, killed)
                // ask for only the bytes it is missing; the archive never changes.
                response.set_header("ETag", "\"" + file_name + "-" + std::to_string(bytes.size()) + "\"");
                serve_throttled(response, bytes, m_options.slow_bytes_per_second, m_slow_gate);
            } else if (route == "stream/")
                serve_chunked(response, bytes);
            else
                response.set_content(reinterpret_cast<char const*>(bytes.data()), bytes.size(), "application/zip");
        });

    // Also affects downloads already running, as the provider asks the gate before each piece.
    server.Post("/control/slow/hold", [this](httplib::Request const&, httplib::Response& response) {
        m_slow_gate.set_held(true);
        response.status = 204;
    });
    // Wakes downloads waiting in the tail at once; their next provider call goes on at the normal
    // pace.
    server.Post("/control/slow/release", [this](httplib::Request const&, httplib::Response& response) {
        m_slow_gate.set_held(false);
        response.status = 204;
    });

    server.Get("/shop", [](httplib::Request const&, httplib::Response& response) {
        response.set_content(page("Orvane Shop", "<p>Sound design kits and audio plug-ins.</p>"), "text/html");
    });
    server.Get("/terms-conditions", [](httplib::Request const&, httplib::Response& response) {
        response.set_content(page("Terms and Conditions", "<p>Demo terms of the simulated vendor.</p>"), "text/html");
    });
    server.Get("/eula", [](httplib::Request const&, httplib::Response& response) {
        response.set_content(
            page("End User Licence Agreement", "<p>Demo licence of the simulated vendor.</p>"), "text/html");
    });
    server.Get("/", [](httplib::Request const&, httplib::Response& response) {
        // The codes are aligned with spaces and line breaks, which the pre element preserves.
        response.set_content(page("Vendor simulator", "<pre>" + describe_codes() + "</pre>"), "text/html");
    });
}

}
