/*
 * Keeps a list of claimed folders behind one mutex. A claim brings its path to one spelling, is
 * refused if it overlaps an entry in either direction, and otherwise adds an entry tied to the
 * returned Claim. Destroying that Claim erases the entry and frees the folder. The query for a
 * single path looks one way only: whether the path lies in a claimed folder.
 */
#include "installer_context/folder_claims.hpp"

#include <algorithm>

namespace orvane {

namespace {

    // One spelling per folder: links and "." or ".." resolved as far as the
    // path exists, so two spellings of one folder compare equal.
    std::string one_spelling(std::filesystem::path const& path)
    {
        std::error_code ignored;
        std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
        std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ignored);
        std::string text = (resolved.empty() ? absolute.lexically_normal() : resolved).generic_string();
        // Trailing slashes would make equal folders differ; the root keeps its only one.
        while (text.size() > 1 && text.ends_with('/'))
            text.pop_back();
        return text;
    }

    std::string refusal_text(std::string const& product_name, FolderClaims::Activity activity)
    {
        switch (activity) {
        case FolderClaims::Activity::repairing:
            return product_name + " is being repaired in this folder";
        case FolderClaims::Activity::removing:
            return product_name + " is being removed from this folder";
        case FolderClaims::Activity::installing:
            break;
        }
        return product_name + " is already being installed into this folder";
    }

    bool within(std::string const& path, std::string const& folder)
    {
        // A shared prefix is not enough: "/kits/Drums" starts with "/kits/Drum", but the next
        // character is "s", not a slash, so it lies outside. The root already ends with a slash
        // and holds every absolute path.
        if (!path.starts_with(folder))
            return false;
        return path.size() == folder.size() || folder.ends_with('/') || path[folder.size()] == '/';
    }

}

FolderClaims::Claim::~Claim()
{
    // The stored iterator is still valid here, since a list keeps iterators intact while other
    // entries come and go.
    std::lock_guard guard(m_claims.m_mutex);
    m_claims.m_entries.erase(m_entry);
}

Result<std::unique_ptr<FolderClaims::Claim>> FolderClaims::claim(
    std::filesystem::path const& product_folder, std::string const& product_name, Activity activity)
{
    // Resolved before locking, so slow file system access does not hold up other threads.
    std::string folder = one_spelling(product_folder);
    std::lock_guard guard(m_mutex);
    // Search and insertion share one lock; otherwise two overlapping claims could both find the
    // list free.
    auto const running = std::find_if(m_entries.begin(), m_entries.end(),
        [&](Entry const& entry) { return within(folder, entry.folder) || within(entry.folder, folder); });
    if (running != m_entries.end())
        return Error { running->refusal };
    m_entries.push_front({ std::move(folder), refusal_text(product_name, activity) });
    return std::make_unique<Claim>(*this, m_entries.begin());
}

bool FolderClaims::claimed_by_other(std::filesystem::path const& path, Claim const* own) const
{
    std::string const spelled = one_spelling(path);
    std::lock_guard guard(m_mutex);
    // Entries are told apart by address, not by folder text. With a null `own`, every claim
    // counts.
    return std::any_of(m_entries.begin(), m_entries.end(),
        [&](Entry const& entry) { return (!own || &entry != &*own->m_entry) && within(spelled, entry.folder); });
}

}
