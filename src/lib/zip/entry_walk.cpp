#include "lib/zip/entry_walk.hpp"

#include "lib/zip/created_paths.hpp"
#include "lib/zip/entry_pool.hpp"
#include "lib/zip/entry_target.hpp"

#include <filesystem>

namespace orvane::zip {

namespace {

    namespace fs = std::filesystem;

    bool is_present(fs::path const& path)
    {
        std::error_code ignored;
        return fs::exists(fs::symlink_status(path, ignored));
    }

    Result<void> create_folder(std::string const& path, CreatedPaths* created)
    {
        // The folders that are missing now are the ones this call creates;
        // they are recorded outermost first.
        std::vector<fs::path> missing;
        if (created) {
            fs::path at = fs::path(path);
            if (!at.has_filename())
                at = at.parent_path();
            for (; !at.empty() && !is_present(at); at = at.parent_path()) {
                missing.push_back(at);
                if (at == at.parent_path())
                    break;
            }
        }
        std::error_code error;
        fs::create_directories(fs::path(path), error);
        for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
            if (is_present(*folder))
                created->add(*folder);
        }
        if (error)
            return Error { error.message() };
        return {};
    }

    // Takes entry `index` in archive order: checks that it opens, creates a
    // folder here and now, or hands a file to the pool once no file in
    // flight could change its outcome. False when the walk must stop.
    bool take_entry(EntryPool& pool, ZipArchive const& archive, std::size_t index, std::string const& install_dir,
        CreatedPaths* created)
    {
        ZipEntry const& entry = archive.entries()[index];
        if (auto opened = archive.entry_data(entry); !opened) {
            pool.handled(index, opened.error());
            return false;
        }
        std::string const name = without_zip(entry.name);
        if (escapes(name)) {
            pool.handled(index, {});
            return true;
        }
        std::string target = (fs::path(install_dir) / name).string();
        TargetKey key(target);
        if (is_folder(entry.name)) {
            if (!pool.wait_for_folder(key))
                return false;
            Result<void> made = create_folder(target, created);
            bool const ok = made.has_value();
            pool.handled(index, std::move(made));
            return ok;
        }
        if (!pool.wait_for_file(key))
            return false;
        // Recorded before writing, so a file that breaks off half-written is
        // removed as well.
        bool const new_file = !is_present(target);
        if (created && new_file)
            created->add(target);
        pool.start_file(index, std::move(target), std::move(key), new_file ? Interruptible::Yes : Interruptible::No);
        return true;
    }

}

Result<void> walk_entries(ZipArchive const& archive, std::string const& install_dir, ExtractionProgress const& progress,
    ExtractionControl const& control, CoreBudget& cores, EntryGate const& gate)
{
    EntryPool pool(archive, progress, cores, control.stop);
    bool stopped = false;
    for (std::size_t index = 0; index < archive.entries().size(); ++index) {
        if (control.stop.stop_requested()) {
            stopped = true;
            break;
        }
        if (gate) {
            if (auto may_read = gate(index); !may_read) {
                pool.handled(index, may_read.error());
                break;
            }
        }
        if (!take_entry(pool, archive, index, install_dir, control.created))
            break;
    }
    // A stop request has ended the files this extraction created early;
    // the others in flight are finished.
    auto written = pool.finish();
    if (stopped || control.stop.stop_requested())
        return Error { extraction_stopped };
    return written;
}

}
