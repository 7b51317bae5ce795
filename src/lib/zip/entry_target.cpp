/*
 * Judges entry names and compares target paths as plain text. TargetKey builds its string once, in
 * the constructor; within and parent rely on the form made there, with '/' as separator and none
 * at the end except for the root.
 */
#include "lib/zip/entry_target.hpp"

#include "lib/zip/case_folding.hpp"

#include <filesystem>

namespace orvane::zip {

std::string without_zip(std::string name)
{
    // The search resumes at the cut, so "a.zip.zip" becomes "a".
    for (std::size_t at = name.find(".zip"); at != std::string::npos; at = name.find(".zip", at))
        name.erase(at, 4);
    return name;
}

bool escapes(std::string_view name)
{
    if (name.starts_with('/'))
        return true;
    for (std::size_t start = 0; start <= name.size();) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos)
            end = name.size();
        if (name.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool is_folder(std::string_view name) { return name.ends_with('/') || name.ends_with('\\'); }

TargetKey::TargetKey(std::string const& target_path)
    : m_key(case_folded(std::filesystem::path(target_path).lexically_normal().generic_string()))
{
    while (m_key.size() > 1 && m_key.ends_with('/'))
        m_key.pop_back();
}

bool TargetKey::within(TargetKey const& other) const
{
    // The empty key is the current folder, holding every relative path.
    if (other.m_key.empty())
        return !m_key.starts_with('/');
    if (!m_key.starts_with(other.m_key))
        return false;
    // The prefix must end at a separator: "/a/bc" starts with "/a/b" but is not within it.
    return m_key.size() == other.m_key.size() || other.m_key.ends_with('/') || m_key[other.m_key.size()] == '/';
}

TargetKey TargetKey::parent() const
{
    TargetKey parent;
    // "/a" gives "/", "a/b" gives "a", and a bare "a" gives the empty key.
    std::size_t const slash = m_key.rfind('/');
    if (slash != std::string::npos)
        parent.m_key = m_key.substr(0, slash == 0 ? 1 : slash);
    return parent;
}

}
