// XCF tile hierarchies: the first level's 64 × 64 tiles, uncompressed, RLE
// or zlib, converted from any GIMP precision into the document's pixels.

#include "formats/xcf/xcf_document_p.h"

#include "core/model/sample_access.h"
#include "core/process/worker_threads.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>

namespace velmor::xcf::detail {

namespace {

// Tiles at the right and bottom edges are cut to what remains, so a width of 130 gives columns of
// 64, 64 and 2 pixels.
constexpr std::uint32_t kTile = 64;

std::string number(std::uint64_t value) { return std::to_string(value); }

// Exponent 0 covers zero and the subnormals, mantissa × 2^-24. Other values get the implicit
// leading bit 0x400 back: 0x3C00 has exponent 15 and mantissa 0, giving 1024 × 2^-10 = 1.
float half_to_float(std::uint16_t bits) noexcept {
    const std::uint32_t sign = bits >> 15;
    const std::uint32_t exponent = (bits >> 10) & 0x1F;
    const std::uint32_t mantissa = bits & 0x3FF;
    if (exponent == 31) {
        return 0.0f;  // infinity and NaN read as 0
    }
    float value = 0.0f;
    if (exponent == 0) {
        value = std::ldexp(static_cast<float>(mantissa), -24);
    } else {
        value = std::ldexp(static_cast<float>(mantissa | 0x400), static_cast<int>(exponent) - 25);
    }
    return sign != 0 ? -value : value;
}

// One big-endian sample (after any byte reversal) as a float; non-finite to 0.
float sample_value(const std::uint8_t* p, Component component) noexcept {
    float v = 0.0f;
    switch (component) {
        case Component::u8: v = p[0] / 255.0f; break;
        case Component::u16: v = static_cast<float>((p[0] << 8) | p[1]) / 65535.0f; break;
        case Component::u32: {
            const std::uint32_t raw = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                      (std::uint32_t{p[2]} << 8) | p[3];
            // Divided as double because a float cannot hold all 32 bits; the result is rounded to
            // float once, at the end.
            v = static_cast<float>(static_cast<double>(raw) / 4294967295.0);
            break;
        }
        case Component::half: v = half_to_float(static_cast<std::uint16_t>((p[0] << 8) | p[1])); break;
        case Component::f32: {
            const std::uint32_t raw = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                      (std::uint32_t{p[2]} << 8) | p[3];
            v = std::bit_cast<float>(raw);
            break;
        }
        case Component::f64: {
            std::uint64_t raw = 0;
            for (int i = 0; i < 8; ++i) {
                raw = (raw << 8) | p[i];
            }
            v = static_cast<float>(std::bit_cast<double>(raw));
            break;
        }
    }
    // A NaN would pass through std::clamp unchanged and reach lroundf in the callers, where its
    // result is unspecified.
    return std::isfinite(v) ? v : 0.0f;
}

// Works in place: with 2-byte samples, 12 34 56 78 becomes 34 12 78 56. A size of 0 or 1 leaves
// the bytes alone, which is how convert_tiles is told not to reverse.
void reverse_samples(std::vector<std::uint8_t>& bytes, std::uint32_t sample_bytes) {
    if (sample_bytes < 2) {
        return;
    }
    for (std::size_t at = 0; at + sample_bytes <= bytes.size(); at += sample_bytes) {
        std::reverse(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + sample_bytes));
    }
}

// Both ends count. Samples wider than a byte from these versions are reversed first, so that
// sample_value can read every version as big-endian.
bool reversed_version(std::int32_t version) noexcept { return version >= 7 && version <= 11; }

// The input holds one run sequence for each byte of a pixel: first byte 0 of all pixels, then byte
// 1, and so on. No run may cross from one plane into the next. On false, whatever was already
// written stays in `out`, which must hold pixels × bpp bytes.
bool decode_rle(std::span<const std::uint8_t> input, std::uint32_t bpp, std::size_t pixels,
                std::vector<std::uint8_t>& out) {
    std::size_t at = 0;
    for (std::uint32_t k = 0; k < bpp; ++k) {
        std::size_t written = 0;
        while (written < pixels) {
            if (at >= input.size()) {
                return false;
            }
            const std::uint8_t opcode = input[at++];
            std::size_t count = 0;
            bool literal = false;
            // Short repeat: opcode 5 writes the next byte six times.
            if (opcode <= 126) {
                count = opcode + 1u;
            } else if (opcode == 127 || opcode == 128) {
                if (input.size() - at < 2) {
                    return false;
                }
                count = (std::size_t{input[at]} << 8) | input[at + 1];
                at += 2;
                literal = opcode == 128;
            } else {
                // Short literal: opcode 255 copies 1 byte and 129 copies 127.
                count = 256u - opcode;
                literal = true;
            }
            // Tested before any write, so a run can't go past the plane. The subtraction can't
            // wrap, since the loop holds written below pixels.
            if (count > pixels - written) {
                return false;
            }
            if (literal) {
                if (input.size() - at < count) {
                    return false;
                }
                for (std::size_t i = 0; i < count; ++i) {
                    // Puts the plane's bytes back among the interleaved pixels: with bpp 4, plane
                    // 1 of pixel 2 lands at 2 × 4 + 1 = 9.
                    out[(written + i) * bpp + k] = input[at + i];
                }
                at += count;
            } else {
                if (at >= input.size()) {
                    return false;
                }
                const std::uint8_t value = input[at++];
                for (std::size_t i = 0; i < count; ++i) {
                    out[(written + i) * bpp + k] = value;
                }
            }
            written += count;
        }
    }
    return true;
}

// Inflates into exactly out.size() bytes at most: a stream that would give
// more stops once the tile is full.
bool decode_zlib(std::span<const std::uint8_t> input, std::vector<std::uint8_t>& out) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    // zlib declares next_in without const unless ZLIB_CONST is set, but inflate only reads through
    // it.
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // One call is enough because `out` already has its final size; Z_FINISH reports Z_BUF_ERROR
    // when the output fills before the stream ends.
    const int status = inflate(&stream, Z_FINISH);
    const std::size_t produced = out.size() - stream.avail_out;
    inflateEnd(&stream);
    // A short stream counts as a failure, yet the bytes it did give stay in `out` and are still
    // converted.
    if (produced != out.size()) {
        return false;
    }
    // A full tile is accepted even if the stream has more to give. A data error is refused, even
    // with the tile full.
    return status == Z_STREAM_END || ((status == Z_BUF_ERROR || status == Z_OK) && stream.avail_out == 0);
}

// Integer depths clamp and round to nearest, so 0.5 at 8 bits is 127.5 and becomes 128. The float
// depth keeps colors outside 0 to 1 and clamps only alpha. memcpy is used because `target` is a
// plain byte pointer.
void store_channels(std::uint8_t* target, BitDepth depth, const float (&values)[4]) {
    switch (depth) {
        case BitDepth::u8:
            for (int c = 0; c < 4; ++c) {
                target[c] = static_cast<std::uint8_t>(std::clamp(std::lroundf(values[c] * 255.0f), 0L, 255L));
            }
            break;
        case BitDepth::u16:
            for (int c = 0; c < 4; ++c) {
                const auto q = static_cast<std::uint16_t>(std::clamp(std::lroundf(values[c] * 65535.0f), 0L, 65535L));
                std::memcpy(target + 2 * c, &q, 2);
            }
            break;
        default:
            for (int c = 0; c < 4; ++c) {
                const float v = c == 3 ? std::clamp(values[c], 0.0f, 1.0f) : values[c];
                std::memcpy(target + 4 * c, &v, 4);
            }
            break;
    }
}

// Extends the sRGB curve past its usual range for float output: below 0 the linear segment goes
// on, above 1 the power segment does, so 2.0 becomes about 4.95. srgb_decode only sees values from
// 0 to 1.
float to_linear_unclamped(float v) {
    if (v < 0.0f) {
        return v / 12.92f;
    }
    if (v <= 1.0f) {
        return static_cast<float>(srgb_decode(v));
    }
    return static_cast<float>(std::pow((v + 0.055) / 1.055, 2.4));
}

// Decodes every tile on the workers and hands each pixel's stored bytes
// (samples reversed first when `reverse_bytes` is over 1) with its place in
// the buffer to `convert`.
template <class Convert>
void convert_tiles(const Reader& reader, const std::vector<TileJob>& jobs, std::uint32_t bpp,
                   std::uint32_t reverse_bytes, Compression compression, DecodeStats& stats, PixelBuffer& buffer,
                   const Convert& convert) {
    const std::span<std::uint8_t> data = buffer.data();
    const std::size_t stride = buffer.stride_bytes();
    const std::size_t out_pixel = bytes_per_pixel(buffer.format());
    // Tiles cover separate rectangles of the buffer, so the workers write without a lock.
    // `convert` runs on several threads at once and must not change shared state.
    run_in_parallel(jobs.size(), [&](std::uint64_t index) {
        const TileJob& job = jobs[index];
        std::vector<std::uint8_t> tile;
        // A damaged tile is counted but not skipped: the part that decoded is still converted, and
        // the rest is converted from zero bytes.
        if (!decode_tile(reader, job, bpp, compression, tile)) {
            stats.damaged.fetch_add(1);
        }
        // Must follow the decoding, since the RLE planes hold the bytes in their stored order.
        reverse_samples(tile, reverse_bytes);
        for (std::uint32_t row = 0; row < job.height; ++row) {
            std::uint8_t* target = data.data() + (std::size_t{job.y} + row) * stride + std::size_t{job.x} * out_pixel;
            const std::uint8_t* source = tile.data() + std::size_t{row} * job.width * bpp;
            for (std::uint32_t column = 0; column < job.width; ++column, target += out_pixel, source += bpp) {
                convert(target, source);
            }
        }
    });
}

}  // namespace

// Calls work once for each index below count unless one throws, with the calling thread as worker
// 0. Indices are handed out from a shared counter, so their order isn't fixed and work must be
// able to run concurrently. It returns or throws only after all threads are joined.
void run_in_parallel(std::uint64_t count, const std::function<void(std::uint64_t)>& work) {
    const auto wanted = static_cast<int>(std::min<std::uint64_t>({count, 16, static_cast<std::uint64_t>(
                                                                                 hardware_worker_threads())}));
    const int workers = max_blocking_fanout_workers(wanted);
    if (workers < 2) {
        for (std::uint64_t i = 0; i < count; ++i) {
            work(i);
        }
        return;
    }
    std::atomic<std::uint64_t> next{0};
    // One slot per worker, so errors are stored without a lock and read after the joins.
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(workers));
    const auto claim = [&](int w) {
        try {
            for (std::uint64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
                work(i);
            }
        } catch (...) {
            errors[static_cast<std::size_t>(w)] = std::current_exception();
            // Moves the counter to the end so the other workers stop at their next claim; items
            // already running still finish.
            next.store(count);
        }
    };
    std::vector<std::thread> threads;
    // Reserved up front so that emplace_back never has to reallocate while started threads are
    // waiting to be joined.
    threads.reserve(static_cast<std::size_t>(workers));
    for (int w = 1; w < workers; ++w) {
        try {
            threads.emplace_back(claim, w);
        } catch (const std::system_error&) {
            break;  // the items are shared: the threads there are take them all
        }
    }
    // claim catches every exception, so the joins below are always reached; the threads hold
    // references to this function's locals.
    claim(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Only one error is passed on, that of the lowest-numbered worker that failed, which need not
    // be the first in time.
    for (const std::exception_ptr& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

// Reads the hierarchy header, follows its first level pointer and turns that level's tile pointers
// into jobs in row order. Both headers must match the caller's size, because the buffer and the
// tile rectangles are laid out from it.
std::vector<TileJob> level_tiles(const Reader& reader, std::uint64_t hierarchy_offset, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t bpp) {
    Cursor cursor{&reader, hierarchy_offset, kToFileEnd};
    const std::uint32_t h_width = cursor.u32();
    const std::uint32_t h_height = cursor.u32();
    const std::uint32_t h_bpp = cursor.u32();
    if (h_width != width || h_height != height) {
        throw ImportError("a hierarchy's size differs from its drawable");
    }
    if (h_bpp != bpp) {
        throw ImportError("a hierarchy stores " + number(h_bpp) + " bytes per pixel, expected " + number(bpp));
    }
    // Jumps to the first level; pointers to further levels are not read.
    cursor.pos = cursor.pointer();
    if (cursor.u32() != width || cursor.u32() != height) {
        throw ImportError("a level's size differs from its drawable");
    }
    // Rounds up in 64 bits, so a width near the 32-bit limit can't wrap: 130 gives (130 + 63) / 64
    // = 3.
    const std::uint64_t columns = (std::uint64_t{width} + kTile - 1) / kTile;
    const std::uint64_t rows = (std::uint64_t{height} + kTile - 1) / kTile;
    const std::uint64_t count = columns * rows;
    const std::uint64_t held = reader.end_within(cursor.pos, count * reader.pointer_width());
    const std::uint64_t remaining = held > cursor.pos ? held - cursor.pos : 0;
    // Checked before the vector is made, so a large claimed size in a small file can't cause a
    // huge allocation.
    if (count > remaining / reader.pointer_width() + 1) {
        throw ImportError("a level lists more tiles than the file holds");
    }
    std::vector<TileJob> jobs(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t pointer = cursor.pointer();
        // A zero pointer ends the list early; the tiles after it still get their place and size
        // below.
        if (pointer == 0) {
            break;
        }
        jobs[i].offset = pointer;
    }
    // Needs a second pass, because a tile's end depends on the offset of the tile after it.
    for (std::uint64_t i = 0; i < count; ++i) {
        TileJob& job = jobs[i];
        // With 3 columns, tile 4 is at column 1, row 1, so x and y are both 64.
        job.x = static_cast<std::uint32_t>((i % columns) * kTile);
        job.y = static_cast<std::uint32_t>((i / columns) * kTile);
        job.width = std::min(kTile, width - job.x);
        job.height = std::min(kTile, height - job.y);
        // Every tile's bytes are unpacked here, on the reading thread, before the decoders read them.
        std::uint64_t end = 0;
        if (job.offset != 0) {
            // A full tile has 4096 pixels, so the cap is twice its raw size plus 1024 bytes: 33792
            // for bpp 4.
            end = reader.end_within(job.offset, std::uint64_t{bpp} * 8192 + 1024);
        }
        // The next tile's offset narrows the range only if it lies later in the file; otherwise
        // the cap stands.
        if (i + 1 < count && jobs[i + 1].offset > job.offset) {
            end = std::min(end, jobs[i + 1].offset);
        }
        job.end = end;
    }
    return jobs;
}

// Returns false for a damaged tile, but `out` always ends up with the tile's full size, so callers
// may convert it either way. Offset 0 means a blank tile, which is all zeros and not damage.
bool decode_tile(const Reader& reader, const TileJob& job, std::uint32_t bpp, Compression compression,
                 std::vector<std::uint8_t>& out) {
    const std::size_t pixels = std::size_t{job.width} * job.height;
    const std::size_t size = pixels * bpp;
    out.assign(size, 0);
    if (job.offset == 0) {
        return true;
    }
    // Also keeps the subtraction below from wrapping.
    if (job.offset >= job.end) {
        return false;
    }
    const std::span<const std::uint8_t> input(reader.bytes() + job.offset, job.end - job.offset);
    switch (compression) {
        case Compression::none:
            if (input.size() < size) {
                return false;
            }
            std::memcpy(out.data(), input.data(), size);
            return true;
        case Compression::zlib: return decode_zlib(input, out);
        case Compression::rle: return decode_rle(input, bpp, pixels, out);
    }
    return false;
}

// Always yields four channels at the context's depth, repeating gray into red, green and blue.
// Float output is linear, the integer depths sRGB-encoded. An error in the hierarchy goes to the
// caller, while damaged tiles are only counted in `stats`.
PixelBuffer decode_color_drawable(const Reader& reader, std::uint64_t hierarchy_offset, std::uint32_t width,
                                  std::uint32_t height, const ConvertContext& context, Compression compression,
                                  DecodeStats& stats) {
    const PixelFormat format = with_bit_depth(PixelFormat::rgba8(), context.depth);
    if (width == 0 || height == 0) {
        return PixelBuffer(static_cast<int>(width), static_cast<int>(height), format);
    }
    const bool indexed = context.base_type == 2;
    // Indexed pixels use one byte per sample whatever the component says. For 16-bit RGB with
    // alpha, bpp is 2 × (3 + 1) = 8.
    const std::uint32_t sample = indexed ? 1 : component_bytes(context.component);
    const std::uint32_t colors = context.base_type == 0 ? 3 : 1;
    const std::uint32_t bpp = sample * (colors + (context.has_alpha ? 1 : 0));
    // The hierarchy is checked before the buffer is made.
    const std::vector<TileJob> jobs = level_tiles(reader, hierarchy_offset, width, height, bpp);
    PixelBuffer buffer(static_cast<int>(width), static_cast<int>(height), format);
    const bool reverse = reversed_version(reader.version) && !indexed && context.component != Component::u8;
    // Here source and target share depth and encoding, so the bytes are copied; the general path
    // would round back to the same values.
    const bool fast = context.base_type == 0 && context.component == Component::u8 && context.trc != 0 &&
                      context.depth == BitDepth::u8;
    const bool deep = context.depth == BitDepth::f32;
    convert_tiles(reader, jobs, bpp, reverse ? sample : 0, compression, stats, buffer,
                  [&](std::uint8_t* target, const std::uint8_t* source) {
                if (fast) {
                    target[0] = source[0];
                    target[1] = source[1];
                    target[2] = source[2];
                    target[3] = context.has_alpha ? source[3] : 255;
                    return;
                }
                float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
                if (indexed) {
                    const std::uint8_t index_value = source[0];
                    // An index past the colormap, or a missing colormap, leaves the color black.
                    if (context.colormap != nullptr && index_value < context.colormap->size()) {
                        const RgbColor& entry = (*context.colormap)[index_value];
                        values[0] = entry.r / 255.0f;
                        values[1] = entry.g / 255.0f;
                        values[2] = entry.b / 255.0f;
                    }
                    if (context.has_alpha) {
                        // Indexed alpha is on or off: 127 becomes transparent, 128 opaque.
                        values[3] = source[1] >= 128 ? 1.0f : 0.0f;
                    }
                    if (deep) {
                        for (int c = 0; c < 3; ++c) {
                            values[c] = static_cast<float>(srgb_decode(values[c]));
                        }
                    }
                } else {
                    for (std::uint32_t c = 0; c < colors; ++c) {
                        float v = sample_value(source + c * sample, context.component);
                        // A trc of 0 is taken as linear data and encoded for integer output; any
                        // other is decoded for float output. The clamp comes before srgb_encode,
                        // so that only gets values from 0 to 1.
                        if (!deep) {
                            v = std::clamp(v, 0.0f, 1.0f);
                            if (context.trc == 0) {
                                v = static_cast<float>(srgb_encode(v));
                            }
                        } else if (context.trc != 0) {
                            v = to_linear_unclamped(v);
                        }
                        values[c] = v;
                    }
                    if (colors == 1) {
                        values[1] = values[2] = values[0];
                    }
                    if (context.has_alpha) {
                        // Alpha follows the color samples, at byte 6 for 16-bit RGB, and never
                        // goes through a transfer curve.
                        values[3] = std::clamp(sample_value(source + colors * sample, context.component), 0.0f, 1.0f);
                    }
                }
                store_channels(target, context.depth, values);
            });
    return buffer;
}

// Decodes a single-channel drawable with no transfer curve at any depth. Unlike
// decode_color_drawable, it treats an unreadable hierarchy as damage: the error is traced and
// counted, and the buffer is returned as constructed.
PixelBuffer decode_coverage_drawable(const Reader& reader, const ChannelRecord& channel, Component component,
                                     BitDepth depth, Compression compression, DecodeStats& stats) {
    PixelBuffer buffer(static_cast<int>(channel.width), static_cast<int>(channel.height),
                       with_bit_depth(PixelFormat::gray8(), depth));
    if (channel.width == 0 || channel.height == 0) {
        return buffer;
    }
    const std::uint32_t bpp = component_bytes(component);
    std::vector<TileJob> jobs;
    try {
        jobs = level_tiles(reader, channel.hierarchy_offset, channel.width, channel.height, bpp);
    } catch (const SizeLimitError&) {
        throw;
    } catch (const ImportError& error) {
        trace(error.what());
        stats.damaged.fetch_add(1);
        return buffer;
    }
    const bool reverse = reversed_version(reader.version) && component != Component::u8;
    convert_tiles(reader, jobs, bpp, reverse ? bpp : 0, compression, stats, buffer,
                  [&](std::uint8_t* target, const std::uint8_t* source) {
                const float v = std::clamp(sample_value(source, component), 0.0f, 1.0f);
                if (depth == BitDepth::f32) {
                    std::memcpy(target, &v, 4);
                } else if (depth == BitDepth::u16) {
                    const auto q = static_cast<std::uint16_t>(std::lroundf(v * 65535.0f));
                    std::memcpy(target, &q, 2);
                } else {
                    // 8-bit sources are copied directly, without the trip through float.
                    target[0] = component == Component::u8 ? source[0]
                                                           : static_cast<std::uint8_t>(std::lroundf(v * 255.0f));
                }
            });
    return buffer;
}

// A limit of 0 selects the default of 24 GiB.
std::uint64_t decoded_byte_budget(const Build& build) noexcept {
    return build.decoded_byte_limit != 0 ? build.decoded_byte_limit : 25769803776ULL;
}

void account(Build& build, std::uint64_t width, std::uint64_t height) {
    // The side limits are tested first, which keeps the 64-bit product from overflowing.
    if (width > 300000 || height > 300000 || width * height > (std::uint64_t{1} << 30)) {
        throw SizeLimitError("a drawable is " + number(width) + " x " + number(height));
    }
    // Charges 16 bytes per pixel, as four floats would take, whatever the real depth. The total
    // runs over all calls: one drawable of 2^30 pixels takes 16 GiB and fits the default budget, a
    // second one does not.
    build.decoded_bytes += width * height * 16;
    if (build.decoded_bytes > decoded_byte_budget(build)) {
        throw SizeLimitError("the drawables decode to more than the limit");
    }
}

}  // namespace velmor::xcf::detail
