#pragma once

#include "lib/zip/entry_output.hpp"
#include "lib/zip/extract_zip.hpp"
#include "support/temp_folder.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <utility>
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

// Keeps every progress report of an extraction, and whether each came on the
// thread that called extract_zip.
class RecordingProgress {
public:
    ExtractionProgress callback()
    {
        return [this](std::size_t entries_done, std::size_t entry_count) {
            m_reports.emplace_back(entries_done, entry_count);
            if (std::this_thread::get_id() != m_caller)
                m_from_other_threads = true;
        };
    }

    std::vector<std::pair<std::size_t, std::size_t>> const& reports() const { return m_reports; }
    bool all_from_the_calling_thread() const { return !m_from_other_threads; }

    // The reports one extraction of `count` entries sends when the first
    // `done` of them succeed.
    static std::vector<std::pair<std::size_t, std::size_t>> first(std::size_t done, std::size_t count)
    {
        std::vector<std::pair<std::size_t, std::size_t>> reports;
        for (std::size_t i = 1; i <= done; ++i)
            reports.emplace_back(i, count);
        return reports;
    }

private:
    std::thread::id m_caller { std::this_thread::get_id() };
    std::vector<std::pair<std::size_t, std::size_t>> m_reports;
    bool m_from_other_threads { false };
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
