#pragma once

#include <string>
#include <unordered_map>

namespace orvane {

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

    bool operator==(InstalledProduct const&) const = default;
};

// The library: product key to record. Lookups are by exact key; nothing may
// rely on the order of products.
using ProductLibrary = std::unordered_map<std::string, InstalledProduct>;

}
