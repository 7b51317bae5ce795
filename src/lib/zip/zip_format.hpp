#pragma once

#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

// The ZIP file format's fixed numbers (APPNOTE), named once for the reader.
namespace orvane::zip::format {

inline constexpr std::uint32_t local_signature = 0x04034b50;
inline constexpr std::uint32_t central_signature = 0x02014b50;
inline constexpr std::uint32_t end_signature = 0x06054b50;
inline constexpr std::uint32_t zip64_end_signature = 0x06064b50;
inline constexpr std::uint32_t zip64_locator_signature = 0x07064b50;

inline constexpr std::size_t local_header_size = 30;
inline constexpr std::size_t central_header_size = 46;
inline constexpr std::size_t end_record_size = 22;
inline constexpr std::size_t zip64_locator_size = 20;
inline constexpr std::size_t zip64_end_size = 56; // without extensible data

inline constexpr std::uint16_t zip64_extra_id = 0x0001;
inline constexpr std::uint16_t aes_extra_id = 0x9901;

// A 16- or 32-bit field saturated to say "the ZIP64 extra field holds it".
inline constexpr std::uint32_t saturated32 = 0xFFFFFFFF;

// General purpose flag bits.
inline constexpr std::uint16_t flag_encrypted = 0x0001;
inline constexpr std::uint16_t flag_strong_encryption = 0x0040;

// The method id of AES-encrypted entries; the real method sits in the extra field.
inline constexpr std::uint16_t aes_method = 99;

inline Error invalid(std::string const& why) { return Error { "invalid Zip archive: " + why }; }

}
