/*
 * Supplies the simulator's products and builds the archive for one of them in memory.
 * demo_catalogue holds the fixed table of products; build_demo_archive takes one row, asks
 * demo_content for its list of folders and files, and packs them under a single top folder with
 * the row's compression. The contents depend on the row's tag and key, so editing those in the
 * table also changes what the archive holds. size_label stands apart and turns a byte count into
 * display text.
 */
#include "catalogue.hpp"

#include "cover_image.hpp"
#include "demo_audio.hpp"
#include "zip_writer.hpp"

#include <cstdio>

namespace orvane::vendor_sim {

namespace {

    std::vector<std::uint8_t> bytes_of(std::string const& text) { return { text.begin(), text.end() }; }

    // The text depends only on the product and preset names; the settings are the same for each
    // preset.
    std::string preset_text(DemoProduct const& product, std::string const& preset)
    {
        return "# " + product.name + " - " + preset + "\n" + "version = 1\n" + "tempo = 120\n" + "swing = 0.12\n"
            + "drive = 0.35\n" + "tone = 0.6\n" + "output_gain_db = -3.0\n";
    }

    // Deflate leaves the switch and shares the final return, which also gives a value outside the
    // enumeration a defined result. With no default label, compilers can warn when a new
    // enumerator is not handled here.
    zip_writer::Method method_of(Compression compression)
    {
        switch (compression) {
        case Compression::Stored:
            return zip_writer::Method::stored;
        case Compression::Zstandard:
            return zip_writer::Method::zstd;
        case Compression::Deflate:
            break;
        }
        return zip_writer::Method::deflate;
    }

}

// The table is built on the first call, and that initialisation is thread-safe. Later calls return
// the same object, so references to its rows stay valid until the program's static objects are
// destroyed.
std::vector<DemoProduct> const& demo_catalogue()
{
    // Values are matched to fields by position, so a new field in the middle means changing every
    // row. The last value appears only in the two Delivery::Large rows, where 68 and 256 repeat
    // the sample counts given in the descriptive text; the other rows leave it at its default.
    static std::vector<DemoProduct> const catalogue = {
        { "HARBOR-DRUMS", "Harbor Drums", "harbor-drums", "sdk", "Harbor_Drums.zip", "24-bit / 44.1 kHz, 6 samples",
            "Punchy kicks, snares and hats recorded by the docks.", "2026-03-14", Compression::Deflate,
            Delivery::Normal, 0.05 },
        { "GLASS-PADS", "Glass Pads", "glass-pads", "sdk", "Glass_Pads.zip", "24-bit / 44.1 kHz, 4 samples",
            "Slow evolving pads with a crystalline top.", "2026-05-02", Compression::Stored, Delivery::Normal, 0.55 },
        { "TAPE-ECHO", "Tape Echo", "tape-echo", "plugin", "Tape_Echo.zip", "Stereo, 64-bit host",
            "A warm tape delay with wow and flutter.", "2026-07-21", Compression::Zstandard, Delivery::Normal, 0.8 },
        { "SLOW-TIDES", "Slow Tides", "slow-tides", "sdk", "Slow_Tides.zip", "24-bit / 44.1 kHz, 6 samples",
            "Delivered slowly, to watch the progress bar.", "2026-02-01", Compression::Deflate, Delivery::Slow, 0.3 },
        { "OPEN-STREAM", "Open Stream", "open-stream", "plugin", "Open_Stream.zip", "Stereo, 64-bit host",
            "Delivered without an announced length.", "2026-04-09", Compression::Zstandard, Delivery::NoLength, 0.68 },
        { "BIG-LIBRARY", "Big Library", "big-library", "sdk", "Big_Library.zip", "16-bit / 44.1 kHz, 68 samples",
            "Over a gigabyte of material, for benchmarks.", "2026-01-01", Compression::Stored, Delivery::Large, 0.15,
            68 },
        { "HUGE-LIBRARY", "Huge Library", "huge-library", "sdk", "Huge_Library.zip", "16-bit / 44.1 kHz, 256 samples",
            "Four gigabytes of material, for benchmarks.", "2026-01-01", Compression::Stored, Delivery::Large, 0.35,
            256 },
        { "FLAKY-LINK", "Flaky Link", "flaky-link", "sdk", "Flaky_Link.zip", "24-bit / 44.1 kHz, 6 samples",
            "Delivered over a connection that drops twice; the download resumes.", "2026-06-10", Compression::Deflate,
            Delivery::FlakyLink, 0.42 },
        { "STALL-ONCE", "Stall Once", "stall-once", "sdk", "Stall_Once.zip", "24-bit / 44.1 kHz, 6 samples",
            "Delivered over a connection that goes silent once; after the stall time the download resumes.",
            "2026-06-11", Compression::Deflate, Delivery::StallOnce, 0.92 },
        { "NO-RANGE", "No Range", "no-range", "plugin", "No_Range.zip", "Stereo, 64-bit host",
            "Delivered by a server that cannot resume; after a drop the download starts over.", "2026-06-12",
            Compression::Zstandard, Delivery::NoRange, 0.12 },
        { "NO-ANSWER", "No Answer", "no-answer", "sdk", "No_Answer.zip", "", "The product service never answers.",
            "2026-01-01", Compression::Deflate, Delivery::NoAnswer, 0.0 },
        { "REFUSED", "Refused Kit", "refused-kit", "sdk", "Refused_Kit.zip", "", "The delivery service refuses it.",
            "2026-01-01", Compression::Deflate, Delivery::Refused, 0.0 },
        { "BROKEN", "Broken Kit", "broken-kit", "sdk", "Broken_Kit.zip", "", "The delivery service fails on it.",
            "2026-01-01", Compression::Deflate, Delivery::Broken, 0.0 },
        { "INVALID-RECORD", "Invalid Kit", "invalid-kit", "sdk", "Invalid_Kit.zip", "",
            "The delivery service answers with a record that is not valid.", "2026-01-01", Compression::Deflate,
            Delivery::InvalidRecord, 0.0 },
        { "MISSING-ARCHIVE", "Missing Kit", "missing-kit", "plugin", "Missing_Kit.zip", "",
            "The archive address answers 404 with a web page.", "2026-01-01", Compression::Deflate,
            Delivery::MissingArchive, 0.0 },
    };
    return catalogue;
}

// Returns the entries in archive order, with paths relative to the product's top folder. A path
// ending in a slash is a folder and has empty content; each folder is listed ahead of the files
// inside it.
std::vector<ArchiveFile> demo_content(DemoProduct const& product)
{
    std::vector<ArchiveFile> files;
    // The cover comes first for every product, whichever branch follows; only its hue varies.
    files.push_back({ "CoverImage.jpg", make_cover_jpeg(256, product.cover_hue) });
    // The tag is tested before the key, so a plugin gets presets and audio demos whatever its key
    // is.
    if (product.tag == "plugin") {
        files.push_back({ "Presets/", {} });
        files.push_back({ "Presets/Init.txt", bytes_of(preset_text(product, "Init")) });
        files.push_back({ "Presets/Wide.txt", bytes_of(preset_text(product, "Wide")) });
        files.push_back({ "Audio Demos/", {} });
        files.push_back({ "Audio Demos/Pluck Through Echo.wav", make_wav(Sound::EchoTail, 1.2) });
        files.push_back({ "Audio Demos/Dry Pluck.wav", make_wav(Sound::Pluck, 0.8) });
    } else if (product.key == "glass-pads") {
        // Four samples, matching the count in the descriptive text of the Glass Pads row. Renaming
        // that row's key would send the product to the general kit below.
        files.push_back({ "Samples/", {} });
        files.push_back({ "Samples/Pad A.wav", make_wav(Sound::Pad, 1.5) });
        files.push_back({ "Samples/Pad B.wav", make_wav(Sound::Pad, 1.0) });
        files.push_back({ "Samples/Pluck.wav", make_wav(Sound::Pluck, 0.6) });
        files.push_back({ "Samples/Air.wav", make_wav(Sound::HiHat, 0.4) });
        files.push_back({ "Presets/", {} });
        files.push_back({ "Presets/Glass.txt", bytes_of(preset_text(product, "Glass")) });
    } else {
        // Taken by any product that is neither a plugin nor glass-pads, including the rows whose
        // delivery is meant to fail. The six samples here match the "6 samples" in rows such as
        // Harbor Drums.
        files.push_back({ "Samples/", {} });
        files.push_back({ "Samples/Kick.wav", make_wav(Sound::Kick, 0.6) });
        files.push_back({ "Samples/Kick Long.wav", make_wav(Sound::Kick, 1.2) });
        files.push_back({ "Samples/Snare.wav", make_wav(Sound::Snare, 0.4) });
        files.push_back({ "Samples/Hat Closed.wav", make_wav(Sound::HiHat, 0.15) });
        files.push_back({ "Samples/Hat Open.wav", make_wav(Sound::HiHat, 0.5) });
        files.push_back({ "Samples/Tail.wav", make_wav(Sound::EchoTail, 1.0) });
        files.push_back({ "Presets/", {} });
        files.push_back({ "Presets/Kit.txt", bytes_of(preset_text(product, "Kit")) });
    }
    return files;
}

// The whole archive is assembled in memory and returned as bytes, so its size is bounded by the
// memory available.
std::vector<std::uint8_t> build_demo_archive(DemoProduct const& product)
{
    // Drops the last four characters, so file_name has to end in an extension like ".zip":
    // "Harbor_Drums.zip" becomes "Harbor_Drums/". A longer extension would leave part of itself in
    // the folder name.
    std::string const top = product.file_name.substr(0, product.file_name.size() - 4) + "/";
    zip_writer::ZipWriter writer;
    writer.add_folder(top);
    zip_writer::EntryOptions options;
    // One set of options serves all files, so the cover and the samples are packed with the same
    // method as the presets.
    options.method = method_of(product.compression);
    for (auto const& file : demo_content(product)) {
        // The trailing slash alone decides between folder and file; content given to a folder path
        // would be dropped.
        if (file.path.ends_with('/'))
            writer.add_folder(top + file.path);
        else
            writer.add_file(top + file.path, file.content, options);
    }
    return writer.finish_to_bytes();
}

// Units are powers of 1024 although the labels read MB and GB: 1610612736 bytes gives "1.50 GB".
// There is no smaller unit, so 5000 bytes gives "0.00 MB". One byte below 2^30 still takes the MB
// branch and rounds to "1024.00 MB".
std::string size_label(std::uint64_t bytes)
{
    // A double holds integers exactly only up to 2^53, but the error beyond that is far too small
    // to show in two decimals.
    double const count = static_cast<double>(bytes);
    // Even the largest 64-bit count gives only "17179869184.00 GB", 17 characters, so 64 leaves
    // ample room.
    char text[64];
    if (count >= 1073741824.0)
        std::snprintf(text, sizeof text, "%.2f GB", count / 1073741824.0);
    else
        std::snprintf(text, sizeof text, "%.2f MB", count / 1048576.0);
    // The return type makes a std::string out of the local buffer, so nothing refers to the buffer
    // after the call.
    return text;
}

}
