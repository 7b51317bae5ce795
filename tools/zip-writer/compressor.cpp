/*
 * Compresses bytes for ZIP entries behind one interface: make_compressor picks the encoder for a
 * method, and each run() appends its output to the caller's vector. Input may come in several
 * pieces, and Flush::finish goes with the last one, when an encoder writes out whatever it still
 * holds. The library-backed encoders share one loop: grow the vector by a chunk, let the library
 * fill it, trim it to what was written, and repeat. Each stream needs a new object, as the zlib,
 * bzip2 and liblzma states are not reset after finishing. A codec error ends the process.
 */
#include "compressor.hpp"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdio>
#include <cstdlib>

namespace orvane::zip_writer {

namespace {

    // Being noreturn, it lets callers go on without an error branch and make_compressor end
    // without a return value.
    [[noreturn]] void codec_failure(char const* codec, int code)
    {
        std::fprintf(stderr, "zip_writer: %s encoder failed with code %d\n", codec, code);
        std::abort();
    }

    constexpr std::size_t chunk_size = 1 << 16;

    class StoredCompressor final : public Compressor {
    public:
        void run(std::span<std::uint8_t const> input, Flush, std::vector<std::uint8_t>& out) override
        {
            // Nothing is held back, so the flush argument makes no difference here.
            out.insert(out.end(), input.begin(), input.end());
        }
    };

    class DeflateCompressor final : public Compressor {
    public:
        explicit DeflateCompressor(int level)
        {
            // Negative window bits select raw deflate with a 32 KiB window, without the zlib
            // header and checksum that a ZIP entry does not carry. A negative level means zlib's
            // default; one above 9 is rejected by zlib and so aborts.
            if (int rc = deflateInit2(
                    &m_stream, level < 0 ? Z_DEFAULT_COMPRESSION : level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
                rc != Z_OK)
                codec_failure("deflate", rc);
        }
        ~DeflateCompressor() override { deflateEnd(&m_stream); }

        void run(std::span<std::uint8_t const> input, Flush flush, std::vector<std::uint8_t>& out) override
        {
            // zlib declares next_in without const but does not write to the input. The size is
            // narrowed to uInt, so a single call's input must fit that type.
            m_stream.next_in = const_cast<Bytef*>(input.data());
            m_stream.avail_in = static_cast<uInt>(input.size());
            int const mode = flush == Flush::finish ? Z_FINISH : Z_NO_FLUSH;
            for (;;) {
                std::size_t const used = out.size();
                out.resize(used + chunk_size);
                // Set anew each round because the resize may have moved the vector's storage.
                m_stream.next_out = out.data() + used;
                m_stream.avail_out = chunk_size;
                int rc = deflate(&m_stream, mode);
                // avail_out is the room left over: 65000 of 65536 means that 536 bytes were
                // written, and the rest is cut off.
                out.resize(used + chunk_size - m_stream.avail_out);
                if (rc == Z_STREAM_END)
                    return;
                // Z_BUF_ERROR only says that no progress was possible, for instance when the round
                // before had filled its chunk exactly and nothing was left to do.
                if (rc != Z_OK && rc != Z_BUF_ERROR)
                    codec_failure("deflate", rc);
                // A full chunk can mean that zlib has more output waiting, so the input must be
                // used up and room left over. When finishing, only Z_STREAM_END ends the loop.
                if (mode == Z_NO_FLUSH && m_stream.avail_in == 0 && m_stream.avail_out != 0)
                    return;
            }
        }

    private:
        // Zero-filled before deflateInit2 runs, as null allocator fields make zlib use its own.
        z_stream m_stream {};
    };

    class Bzip2Compressor final : public Compressor {
    public:
        explicit Bzip2Compressor(int level)
        {
            // The level is bzip2's block size in units of 100 kB; values outside 1 to 9 become 9.
            // The zeros mean no messages and the default work factor.
            if (int rc = BZ2_bzCompressInit(&m_stream, level < 1 || level > 9 ? 9 : level, 0, 0); rc != BZ_OK)
                codec_failure("bzip2", rc);
        }
        ~Bzip2Compressor() override { BZ2_bzCompressEnd(&m_stream); }

        void run(std::span<std::uint8_t const> input, Flush flush, std::vector<std::uint8_t>& out) override
        {
            m_stream.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(input.data()));
            m_stream.avail_in = static_cast<unsigned>(input.size());
            int const action = flush == Flush::finish ? BZ_FINISH : BZ_RUN;
            for (;;) {
                std::size_t const used = out.size();
                out.resize(used + chunk_size);
                m_stream.next_out = reinterpret_cast<char*>(out.data() + used);
                m_stream.avail_out = chunk_size;
                int rc = BZ2_bzCompress(&m_stream, action);
                out.resize(used + chunk_size - m_stream.avail_out);
                if (rc == BZ_STREAM_END)
                    return;
                if (rc != BZ_RUN_OK && rc != BZ_FINISH_OK)
                    codec_failure("bzip2", rc);
                // Output that did not fit stays inside bzip2 and comes with the next call, so
                // used-up input is enough to stop here.
                if (action == BZ_RUN && m_stream.avail_in == 0)
                    return;
            }
        }

    private:
        bz_stream m_stream {};
    };

    // liblzma serves both LZMA (raw LZMA1 behind the ZIP properties header) and XZ.
    class LzmaCompressor final : public Compressor {
    public:
        LzmaCompressor(Method method, EntryOptions const& options)
        {
            // A light preset by default: archives for tests and the simulator are made often and read once.
            std::uint32_t const preset = options.level < 0 || options.level > 9 ? 1 : options.level;
            lzma_ret rc;
            if (method == Method::xz) {
                // This writes a complete .xz stream with its own header and check, so m_header
                // stays empty for this method.
                rc = lzma_easy_encoder(&m_stream, preset, LZMA_CHECK_CRC64);
            } else {
                lzma_options_lzma lzma {};
                // Returns true on failure, unlike the calls that return lzma_ret.
                if (lzma_lzma_preset(&lzma, preset))
                    codec_failure("lzma preset", 0);
                // With the end marker a decoder can see where the data stops; without it, it has
                // to be told the uncompressed size.
                lzma.ext_flags = options.lzma_end_marker == LzmaEndMarker::written ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
                lzma_filter filters[] = { { LZMA_FILTER_LZMA1EXT, &lzma }, { LZMA_VLI_UNKNOWN, nullptr } };
                // The properties are those of plain LZMA1; the EXT id only steers the end marker.
                lzma_filter plain = { LZMA_FILTER_LZMA1, &lzma };
                // The raw encoder does not write these five bytes, yet a decoder needs them first:
                // one for the literal and position settings, four for the dictionary size.
                std::uint8_t props[5];
                if (lzma_properties_encode(&plain, props) != LZMA_OK)
                    codec_failure("lzma properties", 0);
                // Version of the format's reference encoder, then the size of the properties.
                m_header = { 9, 20, 5, 0, props[0], props[1], props[2], props[3], props[4] };
                rc = lzma_raw_encoder(&m_stream, filters);
            }
            if (rc != LZMA_OK)
                codec_failure("lzma", rc);
        }
        ~LzmaCompressor() override { lzma_end(&m_stream); }

        void run(std::span<std::uint8_t const> input, Flush flush, std::vector<std::uint8_t>& out) override
        {
            // Puts the LZMA header before the first output; clearing it keeps later calls from
            // repeating it.
            out.insert(out.end(), m_header.begin(), m_header.end());
            m_header.clear();
            m_stream.next_in = input.data();
            m_stream.avail_in = input.size();
            lzma_action const action = flush == Flush::finish ? LZMA_FINISH : LZMA_RUN;
            for (;;) {
                std::size_t const used = out.size();
                out.resize(used + chunk_size);
                m_stream.next_out = out.data() + used;
                m_stream.avail_out = chunk_size;
                lzma_ret rc = lzma_code(&m_stream, action);
                out.resize(used + chunk_size - m_stream.avail_out);
                if (rc == LZMA_STREAM_END)
                    return;
                if (rc != LZMA_OK)
                    codec_failure("lzma", rc);
                if (action == LZMA_RUN && m_stream.avail_in == 0)
                    return;
            }
        }

    private:
        // liblzma requires this starting value before the first encoder call.
        lzma_stream m_stream = LZMA_STREAM_INIT;
        std::vector<std::uint8_t> m_header;
    };

    class ZstdCompressor final : public Compressor {
    public:
        explicit ZstdCompressor(int level)
            : m_context(ZSTD_createCCtx())
        {
            if (!m_context)
                codec_failure("zstd", 0);
            // Any negative level stands for 3, so zstd's own negative levels cannot be chosen.
            ZSTD_CCtx_setParameter(m_context, ZSTD_c_compressionLevel, level < 0 ? 3 : level);
            // Adds a checksum of the content to the frame, which lets a decoder notice damage.
            ZSTD_CCtx_setParameter(m_context, ZSTD_c_checksumFlag, 1);
        }
        ~ZstdCompressor() override { ZSTD_freeCCtx(m_context); }

        void run(std::span<std::uint8_t const> input, Flush flush, std::vector<std::uint8_t>& out) override
        {
            // Declared outside the loop because its pos remembers how much input earlier rounds
            // consumed.
            ZSTD_inBuffer in { input.data(), input.size(), 0 };
            ZSTD_EndDirective const mode = flush == Flush::finish ? ZSTD_e_end : ZSTD_e_continue;
            for (;;) {
                std::size_t const used = out.size();
                out.resize(used + chunk_size);
                ZSTD_outBuffer buffer { out.data() + used, chunk_size, 0 };
                std::size_t left = ZSTD_compressStream2(m_context, &buffer, &in, mode);
                out.resize(used + buffer.pos);
                if (ZSTD_isError(left))
                    codec_failure(ZSTD_getErrorName(left), 0);
                // When finishing, left counts the bytes still to be flushed and is 0 once the
                // frame is complete. Otherwise it is only a size hint, so consumed input is the
                // test.
                if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size)
                    return;
            }
        }

    private:
        ZSTD_CCtx* m_context;
    };

    // Deflate64 is encoded whole at the end; test contents are small enough.
    class Deflate64Compressor final : public Compressor {
    public:
        // Appends nothing to out until the finishing call, and keeps the entry's uncompressed
        // bytes in memory until then.
        void run(std::span<std::uint8_t const> input, Flush flush, std::vector<std::uint8_t>& out) override
        {
            m_pending.insert(m_pending.end(), input.begin(), input.end());
            if (flush == Flush::finish) {
                auto encoded = deflate64_encode(m_pending);
                out.insert(out.end(), encoded.begin(), encoded.end());
                m_pending.clear();
            }
        }

    private:
        std::vector<std::uint8_t> m_pending;
    };

}

// The level is passed on unchecked and each encoder treats it in its own way: 12 becomes 9 for
// bzip2 and 1 for LZMA and XZ, is handed to zstd unchanged, and makes zlib's set-up fail. Stored
// and Deflate64 ignore the options.
std::unique_ptr<Compressor> make_compressor(Method method, EntryOptions const& options)
{
    switch (method) {
    case Method::stored:
        return std::make_unique<StoredCompressor>();
    case Method::deflate:
        return std::make_unique<DeflateCompressor>(options.level);
    case Method::deflate64:
        return std::make_unique<Deflate64Compressor>();
    case Method::bzip2:
        return std::make_unique<Bzip2Compressor>(options.level);
    case Method::lzma:
    case Method::xz:
        return std::make_unique<LzmaCompressor>(method, options);
    case Method::zstd:
        return std::make_unique<ZstdCompressor>(options.level);
    }
    // Reached only with a value that is none of the cases above, such as a number cast to Method.
    codec_failure("unknown method", static_cast<int>(method));
}

}
