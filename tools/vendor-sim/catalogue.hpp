#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::vendor_sim {

// How the delivery service and the archive route treat a product code, so
// every path of a download job can be reached by hand.
enum class Delivery {
    Normal, // record, then the archive with its length
    Slow, // record, then the archive throttled
    NoLength, // record, then the archive chunked, no length announced
    Refused, // 401
    Broken, // 500
    InvalidRecord, // 200 with a record that is not valid
    MissingArchive, // record whose archive address answers 404 with a page
    Large, // record of a benchmark product, generated on first use
    FlakyLink, // the archive's connection drops twice mid-body; Range is honoured
    StallOnce, // the archive goes silent halfway once, then a resume gets the rest
    NoRange, // the archive's connection drops once; Range is ignored, so it starts over
    NoAnswer, // the product service never answers the look-up
};

enum class Compression { Stored, Deflate, Zstandard };

struct DemoProduct {
    std::string code;
    std::string name;
    std::string key;
    std::string tag;
    std::string file_name;
    std::string specs;
    std::string description;
    std::string release_date;
    Compression compression { Compression::Deflate };
    Delivery delivery { Delivery::Normal };
    double cover_hue { 0.0 };
    // Delivery::Large: how many 16 MiB samples its generated archive holds.
    int large_samples { 0 };
};

// Every demo code the simulator knows, in the order it prints them.
std::vector<DemoProduct> const& demo_catalogue();

// The content a small demo product ships: its archive holds these under one
// top folder named like `file_name` less ".zip", "CoverImage.jpg" included.
struct ArchiveFile {
    std::string path; // below the top folder; a trailing '/' marks a folder
    std::vector<std::uint8_t> content;
};
std::vector<ArchiveFile> demo_content(DemoProduct const& product);

// The archive bytes of a small demo product.
std::vector<std::uint8_t> build_demo_archive(DemoProduct const& product);

// "12.34 MB" / "1.05 GB", as the store shows sizes.
std::string size_label(std::uint64_t bytes);

}
