#pragma once

#include <string>
#include <string_view>

namespace orvane::zip {

// The entry's stored name with every ".zip" removed (case-sensitive).
std::string without_zip(std::string name);

// Whether joining `name` to the install folder could land outside it: an
// absolute name, or one with a ".." component.
bool escapes(std::string_view name);

// A stored name ending with '/' or '\' names a folder.
bool is_folder(std::string_view name);

// Where an entry lands, in a form that lets two entries be compared without
// asking the file system: lexically normal, without a trailing separator and
// with letters case-folded (see case_folded), so names that a
// case-insensitive file system takes for one file compare equal too. Folding only ever makes two
// different entries wait for each other; it never lets two that collide run
// side by side.
class TargetKey {
public:
    explicit TargetKey(std::string const& target_path);

    // Whether this path is `other` or lies somewhere below it.
    bool within(TargetKey const& other) const;
    // The folder holding this path.
    TargetKey parent() const;

private:
    TargetKey() = default;
    std::string m_key;
};

}
