/*
 * Holds a folder of example JSON messages and the native protocol structs to each other. One map
 * gives a re-encoding function for each event, another gives a request and an answer check for
 * each command. The tests look up each example by its name, pass the content through, and expect
 * it back unchanged. They then go through the maps to find names without an example. The last test
 * compares events made by the native builders with the same files.
 */
#include "lib/protocol/answers.hpp"
#include "lib/protocol/commands.hpp"
#include "lib/protocol/events.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace orvane {
namespace {

    using nlohmann::json;
    namespace fs = std::filesystem;

    // The messages the page's tests read too: a member renamed on either
    // side fails there or here.
    struct Example {
        // The bare file name, shown when a check fails and used as the key when the native events
        // are compared.
        std::string file;
        json message;
    };

    // Reads the folder anew on each call, in no fixed order, so no test may depend on the
    // sequence. A file that isn't valid JSON makes parse() throw, which fails the calling test.
    std::vector<Example> examples()
    {
        std::vector<Example> found;
        for (auto const& entry : fs::directory_iterator(ORVANE_PROTOCOL_EXAMPLES)) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            found.push_back({ entry.path().filename().string(), json::parse(text.str()) });
        }
        return found;
    }

    // Decodes a payload or answer into its struct and encodes it again.
    template <typename Record> json round_trip(json const& message) { return json(message.get<Record>()); }

    // Keyed by the name sent in the message. A new event needs an entry here and an example file,
    // because the event test checks both directions.
    std::map<std::string, std::function<json(json const&)>> const events {
        { DownloadProgressEvent::name, round_trip<DownloadProgressEvent> },
        { DownloadTransferEvent::name, round_trip<DownloadTransferEvent> },
        { DoneAddingProductEvent::name, round_trip<DoneAddingProductEvent> },
        { CloseRequestedEvent::name, round_trip<CloseRequestedEvent> },
    };

    // Decodes a request into Params and encodes it again with the function the native side offers
    // for that command. If decoding fails, the rejection text is returned in place of the object,
    // so the failed comparison prints the reason. The "example" passed to the decoder is just the
    // command name for such a message.
    template <typename Params>
    std::function<json(json const&)> params_round_trip(
        Result<Params> (*decode)(std::string_view, json const&), json (*encode)(Params const&))
    {
        return [decode, encode](json const& request) {
            Result<Params> params = decode("example", request);
            if (!params)
                return json(params.error().message);
            return encode(*params);
        };
    }

    // For commands with a single text argument. The object is rebuilt here under `name`, so a
    // decoder that reads another member fails the comparison. The lambda keeps only the pointer,
    // so `name` must outlive it, as the string literals in the table do.
    std::function<json(json const&)> one_text(
        Result<std::string> (*decode)(std::string_view, json const&), char const* name)
    {
        return [decode, name](json const& request) {
            Result<std::string> text = decode("example", request);
            return text ? json { { name, *text } } : json(text.error().message);
        };
    }

    // Ignores its input and gives {}, so an example request that carries any argument does not
    // match.
    json no_arguments(json const&) { return json::object(); }

    json path_list(json const& request)
    {
        Result<std::vector<std::string>> paths = decode_paths("example", request);
        return paths ? json { { "paths", *paths } } : json(paths.error().message);
    }

    // Each item true, false or null (a check that failed unexpectedly).
    json answer_list(json const& answer)
    {
        // Problems are returned as text, which never equals the answer that caused them, so the
        // comparison fails and shows the reason. An empty array passes.
        if (!answer.is_array())
            return "not an array";
        for (json const& item : answer)
            if (!item.is_boolean() && !item.is_null())
                return "an item neither a boolean nor null";
        return answer;
    }

    // Compares the exact JSON type. For number_unsigned, a parsed 3 passes, while -1 is parsed as
    // a signed integer and gives "not a number". Building a json from the type alone yields an
    // empty value whose type name can be printed.
    template <json::value_t type> json plain_answer(json const& answer)
    {
        return answer.type() == type ? answer : json("not a " + std::string(json(type).type_name()));
    }

    json text_or_null(json const& answer) { return answer.is_string() || answer.is_null() ? answer : json("neither"); }

    // Both functions return their input when it fits the contract and something different when it
    // does not.
    struct CommandMapping {
        std::function<json(json const&)> request;
        std::function<json(json const&)> answer;
    };

    // Requests go through the real decoders, except where a command takes no arguments. Answers
    // that have a struct make a round trip, and the simpler ones are only checked for their type.
    std::map<std::string, CommandMapping> const commands {
        { "get_library", { no_arguments, plain_answer<json::value_t::string> } },
        { "validate_path", { one_text(decode_path, "path"), plain_answer<json::value_t::boolean> } },
        { "validate_paths", { path_list, answer_list } },
        { "read_image_file", { one_text(decode_path, "path"), plain_answer<json::value_t::string> } },
        { "open_folder", { one_text(decode_path, "path"), plain_answer<json::value_t::null> } },
        { "download_product",
            { params_round_trip(decode_download_params, download_product_args), plain_answer<json::value_t::null> } },
        { "repair_installation",
            { params_round_trip(decode_repair_params, repair_installation_args), plain_answer<json::value_t::null> } },
        { "cancel_download", { one_text(decode_download_id, "downloadId"), plain_answer<json::value_t::null> } },
        { "pause_download", { one_text(decode_download_id, "downloadId"), plain_answer<json::value_t::null> } },
        { "get_unfinished_downloads", { no_arguments, round_trip<UnfinishedDownloadsAnswer> } },
        { "running_download_count", { no_arguments, plain_answer<json::value_t::number_unsigned> } },
        { "change_install_path",
            { params_round_trip(decode_change_install_params, change_install_path_args),
                plain_answer<json::value_t::null> } },
        { "delete_installation", { params_round_trip(decode_delete_params, delete_installation_args), text_or_null } },
        { "verify_installation", { one_text(decode_product_key, "productKey"), round_trip<VerifyAnswer> } },
    };

    TEST(ProtocolExamples, every_event_example_decodes_and_encodes_back_to_itself)
    {
        std::set<std::string> covered;
        for (Example const& example : examples()) {
            if (!example.message.contains("event"))
                continue;
            SCOPED_TRACE(example.file);
            // With exactly two members, nothing extra can sit beside the name and payload without
            // being compared.
            ASSERT_EQ(example.message.size(), 2u) << "an event example holds its name and its payload";
            auto const name = example.message.at("event").get<std::string>();
            auto const mapping = events.find(name);
            // Has to stop the test here, because the end iterator must not be dereferenced below.
            ASSERT_NE(mapping, events.end()) << "no event is called " << name;
            json const& payload = example.message.at("payload");
            // Equality works in both directions: a member the struct doesn't know is lost on
            // encoding, and one it adds is surplus.
            EXPECT_EQ(mapping->second(payload), payload);
            covered.insert(name);
        }
        for (auto const& [name, mapping] : events)
            EXPECT_TRUE(covered.contains(name)) << name << " has no example";
    }

    TEST(ProtocolExamples, every_command_example_decodes_and_encodes_back_to_itself)
    {
        std::set<std::string> requests;
        std::set<std::string> answers;
        for (Example const& example : examples()) {
            if (!example.message.contains("command"))
                continue;
            SCOPED_TRACE(example.file);
            ASSERT_EQ(example.message.size(), 2u) << "a command example holds its name and a request or an answer";
            auto const name = example.message.at("command").get<std::string>();
            auto const mapping = commands.find(name);
            ASSERT_NE(mapping, commands.end()) << "no command is called " << name;
            // A file shows one side of a command. If it has neither "request" nor "answer", at()
            // throws and the test fails.
            if (example.message.contains("request")) {
                json const& request = example.message.at("request");
                EXPECT_EQ(mapping->second.request(request), request);
                requests.insert(name);
            } else {
                json const& answer = example.message.at("answer");
                EXPECT_EQ(mapping->second.answer(answer), answer);
                answers.insert(name);
            }
        }
        // Every command needs at least two files, one for each side, since one file can only count
        // for one of the sets.
        for (auto const& [name, mapping] : commands) {
            EXPECT_TRUE(requests.contains(name)) << name << " has no request example";
            EXPECT_TRUE(answers.contains(name)) << name << " has no answer example";
        }
    }

    TEST(ProtocolExamples, every_example_is_an_event_or_a_command)
    {
        for (Example const& example : examples()) {
            // For booleans, != is an exclusive or, so a file with both names or with neither
            // fails. Without this check a file with neither would be skipped silently by both
            // tests above.
            EXPECT_TRUE(example.message.contains("event") != example.message.contains("command")) << example.file;
            EXPECT_EQ(fs::path(example.file).extension(), ".json") << example.file;
        }
    }

    // The texts the page shows are the contract's; the examples pin them.
    TEST(ProtocolExamples, the_events_the_native_side_builds_are_the_examples)
    {
        std::map<std::string, json> by_file;
        // Command examples have no payload and are stored as null. Only event files are looked up
        // below, and at() throws if one was renamed.
        for (Example const& example : examples())
            by_file[example.file] = example.message.contains("payload") ? example.message.at("payload") : json();
        // The id, names and amounts must match those in the example files, since whole payloads
        // are compared.
        std::string const id = "6f1c2a4e-8d3b-4c5a-9e7f-0b1d2c3e4f5a";
        EXPECT_EQ(json(DownloadProgressEvent::downloading(id, "Harbor Drums", "sdk", 42.5, "120.50 MB")),
            by_file.at("event.download-progress.downloading.json"));
        EXPECT_EQ(json(DownloadProgressEvent::unzipping(id, "Harbor Drums", "sdk", 90.0)),
            by_file.at("event.download-progress.unzipping.json"));
        EXPECT_EQ(json(DownloadProgressEvent::repairing(id, "Harbor Drums", "sdk", 37.5, "4.00 MB")),
            by_file.at("event.download-progress.repairing.json"));
        EXPECT_EQ(json(DoneAddingProductEvent::installed(id, "Harbor Drums")),
            by_file.at("event.done_adding_product.installed.json"));
        EXPECT_EQ(json(DoneAddingProductEvent::repaired(id, "Repaired 2 files of Harbor Drums")),
            by_file.at("event.done_adding_product.repaired.json"));
        // These two builders are given the id alone, so any text in their examples has to come
        // from the builder.
        EXPECT_EQ(json(DoneAddingProductEvent::refused(id)), by_file.at("event.done_adding_product.refused.json"));
        EXPECT_EQ(json(DoneAddingProductEvent::failed(id)), by_file.at("event.done_adding_product.failed.json"));
    }

}
}
