#include "demo_audio.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane::vendor_sim {

namespace {

    constexpr std::uint32_t sample_rate = 44100;

    void put_u16(std::vector<std::uint8_t>& out, std::uint16_t value)
    {
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>(value >> 8));
    }

    void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }

    std::uint64_t next_random(std::uint64_t& state)
    {
        // xorshift64*: fast, deterministic, good enough for noise.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }

    double noise(std::uint64_t& state)
    {
        return static_cast<double>(next_random(state) >> 11) / 4503599627370496.0 - 1.0;
    }

    double sample_at(Sound sound, double t, double seconds, std::uint64_t& state, double& filter)
    {
        constexpr double two_pi = 2.0 * std::numbers::pi;
        switch (sound) {
        case Sound::Kick: {
            double const frequency = 45.0 + 120.0 * std::exp(-t * 30.0);
            return std::sin(two_pi * frequency * t) * std::exp(-t * 7.0);
        }
        case Sound::Snare:
            return (0.6 * noise(state) + 0.4 * std::sin(two_pi * 190.0 * t)) * std::exp(-t * 18.0);
        case Sound::HiHat: {
            double const white = noise(state);
            filter = 0.6 * filter + 0.4 * white;
            return (white - filter) * std::exp(-t * 45.0);
        }
        case Sound::Pad: {
            double const envelope = std::min(1.0, t / 0.3) * std::min(1.0, (seconds - t) / 0.3);
            return envelope
                * (std::sin(two_pi * 220.0 * t) + std::sin(two_pi * 277.18 * t) + std::sin(two_pi * 329.63 * t)) / 3.0;
        }
        case Sound::Pluck:
            return (std::sin(two_pi * 440.0 * t) + 0.5 * std::sin(two_pi * 880.0 * t)) * std::exp(-t * 6.0) / 1.5;
        case Sound::EchoTail: {
            double value = 0.0;
            for (int repeat = 0; repeat < 5; ++repeat) {
                double const local = t - repeat * 0.18;
                if (local >= 0.0)
                    value += std::pow(0.55, repeat) * std::sin(two_pi * 660.0 * local) * std::exp(-local * 25.0);
            }
            return value;
        }
        }
        return 0.0;
    }

}

std::vector<std::uint8_t> wav_header(std::uint32_t sample_count)
{
    std::uint32_t const data_size = sample_count * 2;
    std::vector<std::uint8_t> header;
    header.reserve(44);
    header.insert(header.end(), { 'R', 'I', 'F', 'F' });
    put_u32(header, 36 + data_size);
    header.insert(header.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put_u32(header, 16);
    put_u16(header, 1); // PCM
    put_u16(header, 1); // mono
    put_u32(header, sample_rate);
    put_u32(header, sample_rate * 2);
    put_u16(header, 2);
    put_u16(header, 16);
    header.insert(header.end(), { 'd', 'a', 't', 'a' });
    put_u32(header, data_size);
    return header;
}

std::vector<std::uint8_t> make_wav(Sound sound, double seconds)
{
    auto const sample_count = static_cast<std::uint32_t>(seconds * sample_rate);
    std::vector<std::uint8_t> wav = wav_header(sample_count);
    wav.reserve(wav.size() + sample_count * 2);
    std::uint64_t state = 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(sound);
    double filter = 0.0;
    for (std::uint32_t i = 0; i < sample_count; ++i) {
        double const t = static_cast<double>(i) / sample_rate;
        double const value = std::clamp(sample_at(sound, t, seconds, state, filter), -1.0, 1.0);
        put_u16(wav, static_cast<std::uint16_t>(static_cast<std::int16_t>(value * 30000.0)));
    }
    return wav;
}

void fill_noise_samples(std::uint8_t* out, std::size_t sample_count, std::uint64_t& state)
{
    for (std::size_t i = 0; i < sample_count; ++i) {
        std::uint64_t const bits = next_random(state);
        out[2 * i] = static_cast<std::uint8_t>(bits >> 40);
        out[2 * i + 1] = static_cast<std::uint8_t>(bits >> 48);
    }
}

}
