#pragma once

#include "lib/zip/entry_output.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_folder.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace orvane::testing {

class MemoryTarget final : public zip::ByteTarget {
public:
    Result<void> put(std::span<std::uint8_t const> bytes) override
    {
        content.append(bytes.begin(), bytes.end());
        return {};
    }
    std::string content;
};

inline std::string read_text(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void write_text(std::filesystem::path const& path, std::string const& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> read_bytes(std::filesystem::path const& path)
{
    auto text = read_text(path);
    return { text.begin(), text.end() };
}

// Text that compresses well but is not trivially repetitive, so every codec
// produces several blocks and matches of many lengths and distances.
inline std::string sample_text(std::size_t size)
{
    std::string text;
    text.reserve(size + 64);
    std::uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245 + 12345;
        text += "sample " + std::to_string((state >> 16) % 997) + (state & 0x100 ? " kick\n" : " snare ");
    }
    text.resize(size);
    return text;
}

// Bytes that do not compress, so the compressed data is as long as the content.
inline std::string noise(std::size_t size)
{
    std::string text(size, '\0');
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    for (auto& c : text) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state);
    }
    return text;
}

}
