#pragma once

#include <string>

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

}
