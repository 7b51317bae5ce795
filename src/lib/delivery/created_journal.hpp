#pragma once

#include "common/result.hpp"
#include "lib/delivery/partial_file.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

// What one download's job has unpacked so far, in a file beside the record
// of unfinished downloads: one line per path below the install folder,
// appended as the path comes into existence. The job's own list goes with
// its process; after a crash or a kill this file is what tells the next
// start which files of a half-unpacked product are the download's, so that
// resuming or cancelling it removes those and nothing the user had.
//
// Each line is one write to a file opened for appending and nothing is
// flushed: a killed process leaves every line to the kernel, a power cut at
// most a torn last line, which reading drops. Thread-safe for the same reason.
class CreatedJournal {
public:
    // Records nothing.
    CreatedJournal() = default;

    // The journal of `download_id`, started afresh (readable only by its
    // user), for paths below `install_dir`.
    static Result<CreatedJournal> start(
        std::filesystem::path const& folder, std::string const& download_id, std::string const& install_dir);

    // A path the job created. One outside the install folder (a folder made
    // to hold it) is not the download's to remove later and is left out.
    void record(std::filesystem::path const& path) const;

    // The paths the journal of `download_id` names below `install_dir`. Its
    // content is data: a journal of another download or folder, a line that
    // does not decode (a torn last one) and a path that is not plainly below
    // the install folder count for nothing.
    static std::vector<std::filesystem::path> read(
        std::filesystem::path const& folder, std::string const& download_id, std::string const& install_dir);

    static void remove(std::filesystem::path const& folder, std::string const& download_id);

    static std::filesystem::path file_for(std::filesystem::path const& folder, std::string const& download_id);

private:
    CreatedJournal(Descriptor file, std::filesystem::path install_dir)
        : m_file(std::move(file))
        , m_install_dir(std::move(install_dir))
    {
    }

    Descriptor m_file;
    std::filesystem::path m_install_dir;
};

}
