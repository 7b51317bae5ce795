/*
 * Stores, loads and deletes the installation list of one product. All three operations derive the
 * file from the product key through the same path function, so the key must be identical in each
 * call. Writing passes the finished text to an atomic replacement; reading collects the whole file
 * before parsing it and then compares the key inside with the one asked for.
 */
#include "lib/installation/installation_lists.hpp"

#include "common/atomic_replace.hpp"
#include "common/handle.hpp"
#include "common/name_hash.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

    void close_fd(int fd) { ::close(fd); }
    using FileDescriptor = Handle<int, close_fd, -1>;

    Error system_error(std::string_view what, int error_number)
    {
        return Error { std::string(what) + ": " + std::strerror(error_number) };
    }

}

std::filesystem::path installation_list_file(std::filesystem::path const& app_folder, std::string const& product_key)
{
    return app_folder / "installations" / (name_hash(product_key) + ".json");
}

Result<void> write_installation_list(AppFolder const& app_folder, InstallationList const& list)
{
    constexpr std::string_view failure = "Failed to save the installation list";
    std::filesystem::path const file = installation_list_file(app_folder.path(), list.product_key);
    // Makes only the last folder, so the app folder itself must exist by now. EEXIST is the usual
    // case after the first list.
    if (::mkdir(file.parent_path().c_str(), 0777) != 0 && errno != EEXIST)
        return system_error(failure, errno);

    // The call returns an error number, with 0 for success.
    if (int const error_number = replace_file_atomically(file, installation_list_text(list)); error_number != 0)
        return system_error(failure, error_number);
    return {};
}

Result<std::optional<InstallationList>> read_installation_list(
    AppFolder const& app_folder, std::string const& product_key)
{
    constexpr std::string_view failure = "Failed to read the installation list";
    std::filesystem::path const file = installation_list_file(app_folder.path(), product_key);
    // A link in place of the list makes open() fail and is reported as an error. Only ENOENT means
    // that the product has no list.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) {
        if (errno == ENOENT)
            return std::optional<InstallationList> {};
        return system_error(failure, errno);
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        auto const count = ::read(fd.get(), buffer, sizeof buffer);
        // A signal can interrupt the read before any data arrives; the loop then simply reads
        // again.
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return system_error(failure, errno);
        if (count == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    auto list = TRY(parse_installation_list(text));
    // The file name holds only a hash of the key, so the key stored inside decides whether the
    // list is this product's.
    if (list.product_key != product_key)
        return std::optional<InstallationList> {};
    return std::optional<InstallationList>(std::move(list));
}

void remove_installation_list(AppFolder const& app_folder, std::string const& product_key)
{
    ::unlink(installation_list_file(app_folder.path(), product_key).c_str());
}

}
