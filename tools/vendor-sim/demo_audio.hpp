#pragma once

#include <cstdint>
#include <vector>

namespace orvane::vendor_sim {

// Short sounds of our own making for the demo products, as 16-bit mono PCM
// WAV files at 44.1 kHz. Deterministic: the same call gives the same bytes.
enum class Sound { Kick, Snare, HiHat, Pad, Pluck, EchoTail };

std::vector<std::uint8_t> make_wav(Sound sound, double seconds);

// A WAV header for `sample_count` 16-bit mono samples; the samples follow it.
std::vector<std::uint8_t> wav_header(std::uint32_t sample_count);

// Fills `out` with noise-like 16-bit samples from a deterministic generator,
// for bulk content that should not compress away. `state` carries on across
// calls.
void fill_noise_samples(std::uint8_t* out, std::size_t sample_count, std::uint64_t& state);

}
