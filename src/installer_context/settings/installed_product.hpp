#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace orvane {

// A member the store does not know, as the library file spells it: the name
// with its quotes and the value's JSON text, both byte for byte.
struct KeptMember {
    std::string name;
    std::string value;

    bool operator==(KeptMember const&) const = default;
};

// One installed product, exactly as the library file stores it. Fields are in
// file order; every one is opaque text.
struct InstalledProduct {
    std::string install_path;
    std::string product_name;
    std::string product_key;
    std::string image_path;
    std::string tag;
    std::string size;
    std::string specs;
    std::string description;
    std::string release_date;
    // Members of the record beyond the nine fields, in file order: written
    // back after them so that a change loses nothing another program (or a
    // later version) keeps there. Never sent to the page.
    std::vector<KeptMember> other_fields {};

    bool operator==(InstalledProduct const&) const = default;
};

// The library: product key to record. Lookups are by exact key; nothing may
// rely on the order of products.
using ProductLibrary = std::unordered_map<std::string, InstalledProduct>;

}
