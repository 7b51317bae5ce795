#include "cover_image.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace orvane::vendor_sim {

namespace {

    struct Rgb {
        double r, g, b;
    };

    Rgb from_hue(double hue, double lightness)
    {
        auto channel = [&](double offset) {
            double const angle = 2.0 * 3.14159265358979 * (hue + offset);
            return lightness * (0.55 + 0.45 * std::cos(angle));
        };
        return { channel(0.0), channel(1.0 / 3.0), channel(2.0 / 3.0) };
    }

    std::uint8_t to_byte(double value)
    {
        return static_cast<std::uint8_t>(std::lround(std::fmin(1.0, std::fmax(0.0, value)) * 255.0));
    }

    [[noreturn]] void on_jpeg_error(j_common_ptr)
    {
        // Encoding our own well-formed pixels into memory has no runtime failure
        // to recover from.
        std::abort();
    }

}

std::vector<std::uint8_t> make_cover_jpeg(int size, double hue)
{
    Rgb const dark = from_hue(hue, 0.35);
    Rgb const light = from_hue(hue + 0.15, 1.0);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 3);
    double const centre = size / 2.0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double mix = static_cast<double>(x + y) / (2.0 * size);
            double const distance = std::hypot(x - centre, y - centre) / size;
            if (std::fabs(distance - 0.28) < 0.03)
                mix = 1.0 - mix;
            std::size_t const at = (static_cast<std::size_t>(y) * size + x) * 3;
            pixels[at] = to_byte(dark.r + (light.r - dark.r) * mix);
            pixels[at + 1] = to_byte(dark.g + (light.g - dark.g) * mix);
            pixels[at + 2] = to_byte(dark.b + (light.b - dark.b) * mix);
        }
    }

    jpeg_compress_struct compressor {};
    jpeg_error_mgr errors {};
    compressor.err = jpeg_std_error(&errors);
    errors.error_exit = on_jpeg_error;
    jpeg_create_compress(&compressor);
    unsigned char* buffer = nullptr;
    unsigned long buffer_size = 0;
    jpeg_mem_dest(&compressor, &buffer, &buffer_size);
    compressor.image_width = static_cast<JDIMENSION>(size);
    compressor.image_height = static_cast<JDIMENSION>(size);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, 85, TRUE);
    jpeg_start_compress(&compressor, TRUE);
    while (compressor.next_scanline < compressor.image_height) {
        JSAMPROW row = &pixels[static_cast<std::size_t>(compressor.next_scanline) * size * 3];
        jpeg_write_scanlines(&compressor, &row, 1);
    }
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    std::vector<std::uint8_t> jpeg(buffer, buffer + buffer_size);
    std::free(buffer);
    return jpeg;
}

}
