/*
 * Decides how much of a product's folder may go and words what the user is told. The guard's
 * verdict, the folder's identity and the list together choose between emptying the whole folder
 * and removing listed items only. The steps run on one handle opened at the start, and the folder
 * itself is removed by path, with its identity compared first. Files still counted at the end
 * become the returned message.
 */
#include "lib/installation/product_removal.hpp"

#include "lib/installation/count_text.hpp"
#include "lib/installation/folder_handles.hpp"
#include "lib/installation/removal_guard.hpp"

#include <sys/stat.h>

namespace orvane {

namespace {

    // `listed` selects the reason: after a removal by list the remaining files are described as
    // not the product's, after a whole removal as impossible to delete.
    std::string kept_text(std::size_t files, ProductRemoval const& removal, bool listed)
    {
        if (listed) {
            return "Kept " + count_of(files, "file") + " that " + (files == 1 ? "was" : "were") + " not part of "
                + removal.product_name + " in " + removal.folder;
        }
        return "Kept " + count_of(files, "file") + " in " + removal.folder + " that could not be deleted";
    }

    std::vector<RemovalItem> listed_items(InstallationList const& list)
    {
        std::vector<RemovalItem> items;
        items.reserve(list.entries.size());
        for (auto const& entry : list.entries) {
            // The bytes of a listed file are the product's, whoever had a file
            // of that name before; a folder that was there before is not.
            if (!entry.folder)
                items.push_back({ entry.path, RemovalKind::file });
            else if (!entry.existed_before)
                items.push_back({ entry.path, RemovalKind::empty_folder });
        }
        return items;
    }

    // Empties the folder, then removes it; what stays is told.
    std::string remove_whole(FolderHandle const& folder, ProductRemoval const& removal)
    {
        remove_folder_contents(folder.get());
        if (remove_empty_folder(removal.folder, identity_of(folder.get())))
            return {};
        std::size_t const left = count_files(folder.get());
        // Only files are reported; folders left without any file in them give the empty text.
        return left == 0 ? std::string {} : kept_text(left, removal, false);
    }

}

std::string remove_product_files(ProductRemoval const& removal, AppFolder const& app_folder)
{
    // The verdict is kept and not acted on yet: a missing folder needs no message even when the
    // guard refuses, and a refusal still permits the removal by list below.
    Result<void> const allowed = check_removal_allowed(removal.folder, app_folder, removal.other_product_folders);
    // A folder that is already gone leaves nothing to do.
    if (struct stat status {}; ::lstat(removal.folder.c_str(), &status) != 0)
        return {};
    auto opened = open_folder_no_follow(removal.folder);
    if (!opened)
        return allowed ? "Refused to delete " + removal.folder + ": it is not a folder" : allowed.error().message;
    FolderHandle const folder = std::move(opened).value();

    // Without a list nothing tells the product's files from others, so a refusal by the guard ends
    // the removal here.
    if (!removal.list)
        return allowed ? remove_whole(folder, removal) : allowed.error().message;

    InstallationList const& list = *removal.list;
    // Compares the opened folder itself, so a different folder now at the same path does not
    // match.
    bool const same_folder = identity_of(folder.get()) == list.folder;
    if (allowed && same_folder && !list.folder_existed_before)
        return remove_whole(folder, removal);

    // Reached when the guard refuses, the identity differs or the folder existed before. Only
    // listed paths are touched.
    remove_below(folder.get(), listed_items(list));
    // If other files keep the folder from being removed, control falls through to the count.
    if (same_folder && !list.folder_existed_before && remove_empty_folder(removal.folder, list.folder))
        return {};
    std::size_t const left = count_files(folder.get());
    return left == 0 ? std::string {} : kept_text(left, removal, true);
}

}
