#pragma once

#include "common/result.hpp"

#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

// The product folders that running jobs are writing or removing. A job claims
// its product folder before it writes anything; a second job whose product
// folder is the same, lies inside or holds a claimed one is refused, so two
// jobs never write the same files, a cancel never takes what another job
// wrote and a removal never deletes what a job is writing. Thread-safe.
class FolderClaims {
    struct Entry {
        std::string folder; // canonical spelling
        // What another claim of this folder is refused with.
        std::string refusal;
    };

public:
    // What the holder of a claim does in its folder, for the refusal text.
    enum class Activity { installing, repairing, removing };

    // Holds one claim until it is destroyed. Must not outlive the registry.
    class Claim {
    public:
        Claim(FolderClaims& claims, std::list<Entry>::iterator entry)
            : m_claims(claims)
            , m_entry(entry)
        {
        }
        ~Claim();
        Claim(Claim const&) = delete;
        Claim& operator=(Claim const&) = delete;

    private:
        friend class FolderClaims;
        FolderClaims& m_claims;
        std::list<Entry>::iterator m_entry;
    };

    // Refused with "<product> is already being installed into this folder"
    // (or "is being repaired in", "is being removed from"), naming the
    // product and the activity of the claim that holds the folder.
    Result<std::unique_ptr<Claim>> claim(std::filesystem::path const& product_folder, std::string const& product_name,
        Activity activity = Activity::installing);

    // Whether `path` lies in a folder claimed by a claim other than `own`.
    bool claimed_by_other(std::filesystem::path const& path, Claim const* own) const;

private:
    mutable std::mutex m_mutex;
    std::list<Entry> m_entries;
};

}
