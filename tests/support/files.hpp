#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orvane::testing {

// The whole content of a file; empty when it cannot be read.
inline std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Creates or replaces the file with `content`.
inline void write_file(std::filesystem::path const& path, std::string const& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}
