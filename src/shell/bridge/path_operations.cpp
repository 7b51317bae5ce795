/*
 * Registers path helpers that work on the text of a path; only path:resolve asks the system for
 * anything, namely the current folder. on_path() and on_paths() turn a plain function into an
 * operation: they decode the argument, then reply either with the decoding error or with the
 * function's result.
 */
#include "shell/bridge/path_operations.hpp"

#include "lib/protocol/argument_decoding.hpp"

#include <filesystem>

namespace orvane {

namespace {

    namespace fs = std::filesystem;

    // "a/b/" names the folder b: drop trailing separators before splitting.
    fs::path without_trailing_separator(fs::path const& path)
    {
        auto text = path.string();
        // Stopping at one character keeps the root: "///" shrinks to "/", not to an empty path.
        while (text.size() > 1 && text.back() == '/')
            text.pop_back();
        return text;
    }

    // Helpers that take one `path` and answer with a JSON value.
    OperationFn on_path(std::string operation, std::function<nlohmann::json(fs::path const&)> body)
    {
        return [operation = std::move(operation), body = std::move(body)](nlohmann::json const& args, ReplyFn reply) {
            auto path = string_argument(operation, args, "path");
            if (!path)
                return reply(path.error());
            reply(body(fs::path(*path)));
        };
    }

    // Trims the result because lexically_normal() keeps a trailing separator: joining "a" and "b/"
    // answers "a/b".
    OperationFn on_paths(std::string operation, std::function<fs::path(std::vector<std::string> const&)> body)
    {
        return [operation = std::move(operation), body = std::move(body)](nlohmann::json const& args, ReplyFn reply) {
            auto paths = string_list_argument(operation, args, "paths");
            if (!paths)
                return reply(paths.error());
            reply(nlohmann::json(without_trailing_separator(body(*paths)).string()));
        };
    }

}

void add_path_operations(BridgeDispatcher& dispatcher)
{
    dispatcher.add_operation("path:basename", on_path("path:basename", [](fs::path const& path) {
        return nlohmann::json(without_trailing_separator(path).filename().string());
    }));
    dispatcher.add_operation("path:dirname", on_path("path:dirname", [](fs::path const& path) {
        auto parent = without_trailing_separator(path).parent_path();
        // A bare name such as "file" has an empty parent, answered as the current folder.
        return nlohmann::json(parent.empty() ? std::string(".") : parent.string());
    }));
    dispatcher.add_operation("path:extname", on_path("path:extname", [](fs::path const& path) {
        auto extension = without_trailing_separator(path).extension().string();
        // extension() includes the dot: "a.tar.gz" gives ".gz", answered as "gz". A name like
        // ".profile" has no extension and answers an empty string.
        return nlohmann::json(extension.empty() ? extension : extension.substr(1));
    }));
    dispatcher.add_operation("path:is_absolute",
        on_path("path:is_absolute", [](fs::path const& path) { return nlohmann::json(path.is_absolute()); }));
    dispatcher.add_operation("path:normalize", on_path("path:normalize", [](fs::path const& path) {
        return nlohmann::json(path.lexically_normal().string());
    }));
    dispatcher.add_operation("path:join", on_paths("path:join", [](std::vector<std::string> const& parts) {
        // Joining never restarts at a later absolute part: "a" and "/b" give "a/b".
        fs::path joined;
        // While joined is empty a part is taken whole, so the first non-empty one keeps its root:
        // "", "/a", "b" give "/a/b".
        for (auto const& part : parts)
            joined = joined.empty() ? fs::path(part) : joined / fs::path(part).relative_path();
        return joined.lexically_normal();
    }));
    dispatcher.add_operation("path:resolve", on_paths("path:resolve", [](std::vector<std::string> const& parts) {
        // With an error code current_path() does not throw; on failure it returns an empty path
        // and the parts alone make the result.
        std::error_code error;
        fs::path resolved = fs::current_path(error);
        // Unlike path:join, an absolute part replaces everything before it: "a", "/b", "c" give
        // "/b/c".
        for (auto const& part : parts)
            resolved /= part;
        return resolved.lexically_normal();
    }));
}

}
