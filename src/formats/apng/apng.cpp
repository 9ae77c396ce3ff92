/*
 * Reads animated PNGs into full-canvas frames and writes them from such frames. The reader first
 * walks the chunks, gathering frame controls and the byte ranges of their data. It then rebuilds
 * each frame as a standalone PNG, has libpng decode it and draws it on a running canvas that is
 * copied out per frame. The encoder works the other way: each added frame is cut down to the
 * rectangle that changed and compressed at once, and finish() puts the stored frames into chunks.
 * In both directions one sequence counter runs through the frame control and frame data chunks, so
 * their order matters.
 */
#include "formats/apng/apng.h"

#include "formats/png/png_scanline_filter.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmor::apng {

namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::size_t kMaxFrames = 100000;
// The largest piece of compressed data that finish() puts into one chunk; longer streams are
// split.
constexpr std::size_t kMaxChunkPiece = 1048576;
// A frame of the canvas each, so the canvas and the frame count together
// bound the memory an open takes.
constexpr std::uint64_t kMaxCanvasPixels = std::uint64_t{1} << 28;
// Counts canvas pixels times frames: a 1024 × 1024 canvas may have 1024 frames, and one more is
// refused.
constexpr std::uint64_t kMaxTotalPixels = std::uint64_t{1} << 30;

// Packs the letters in the order read_be32 reads them, so a type from the file compares as a plain
// integer.
constexpr std::uint32_t chunk_type(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

constexpr std::uint32_t kIHDR = chunk_type("IHDR");
constexpr std::uint32_t kIDAT = chunk_type("IDAT");
constexpr std::uint32_t kIEND = chunk_type("IEND");
constexpr std::uint32_t kacTL = chunk_type("acTL");
constexpr std::uint32_t kfcTL = chunk_type("fcTL");
constexpr std::uint32_t kfdAT = chunk_type("fdAT");
constexpr std::uint32_t kpHYs = chunk_type("pHYs");
// Chunks that affect how pixel data is decoded, such as the palette and its transparency. They
// occur once in the file but are copied into every standalone frame.
constexpr std::array<std::uint32_t, 7> kKeptChunks = {chunk_type("PLTE"), chunk_type("gAMA"), chunk_type("iCCP"),
                                                      chunk_type("cHRM"), chunk_type("sRGB"), chunk_type("tRNS"),
                                                      chunk_type("sBIT")};

// Reads four bytes without a check; the callers compare the chunk size first.
[[nodiscard]] std::uint32_t read_be32(const std::uint8_t* bytes) noexcept {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

[[nodiscard]] std::uint16_t read_be16(const std::uint8_t* bytes) noexcept {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

void append_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 24));
    out.push_back(std::uint8_t(value >> 16));
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

void append_be16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

// A chunk with its length and CRC; `prefix` (an fdAT sequence number) goes
// before the data inside the chunk.
void append_chunk(std::vector<std::uint8_t>& out, std::uint32_t type, std::span<const std::uint8_t> data,
                  std::span<const std::uint8_t> prefix = {}) {
    // The length field covers the prefix and the data, but not the type or the CRC.
    append_be32(out, static_cast<std::uint32_t>(prefix.size() + data.size()));
    const std::size_t type_start = out.size();
    append_be32(out, type);
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), data.begin(), data.end());
    // The CRC runs from the type to the end of the data and leaves out the length, hence the start
    // noted after the length was written.
    const uLong crc = crc32(0L, out.data() + type_start, static_cast<uInt>(out.size() - type_start));
    append_be32(out, static_cast<std::uint32_t>(crc));
}

// A place in the input bytes. Chunk data is noted this way during the walk and not copied until a
// frame is decoded.
struct ByteRange {
    std::size_t offset = 0;
    std::size_t size = 0;
};

struct Chunk {
    std::uint32_t type = 0;
    ByteRange data;
};

// The fields of one frame control chunk with the data ranges that followed it. Nothing is decoded
// until the whole walk has succeeded.
struct PendingFrame {
    std::uint32_t sequence_number = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t x_offset = 0;
    std::uint32_t y_offset = 0;
    std::uint32_t delay_ms = 0;
    std::uint8_t dispose_op = 0;
    std::uint8_t blend_op = 0;
    std::vector<ByteRange> data;
};

[[nodiscard]] std::runtime_error frame_failure(std::uint32_t sequence, const char* what) {
    return std::runtime_error("frame " + std::to_string(sequence) + what);
}

// Walks the chunks as a (lenient) reader does: a chunk that does not fit ends
// the walk; `visit` returns false to stop.
template <typename Visit>
void walk_chunks(std::span<const std::uint8_t> bytes, Visit&& visit) {
    // Starts after the signature. The input must hold at least eight bytes, or the subtraction
    // below wraps round; the callers make sure with has_signature. Twelve bytes are the length,
    // type and CRC of an empty chunk.
    std::size_t offset = 8;
    while (bytes.size() - offset >= 12) {
        const std::uint32_t length = read_be32(bytes.data() + offset);
        // Compared by subtraction, which the loop condition keeps from going below zero, so a huge
        // length cannot overflow a sum. The CRC is stepped over and not compared.
        if (length > bytes.size() - offset - 12) {
            return;
        }
        const std::uint32_t type = read_be32(bytes.data() + offset + 4);
        if (!visit(type, ByteRange{offset + 8, length})) {
            return;
        }
        offset += std::size_t{12} + length;
    }
}

[[nodiscard]] bool has_signature(std::span<const std::uint8_t> bytes) noexcept {
    return bytes.size() >= 8 && std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

// One frame as a standalone PNG decoded by libpng into RGBA8.
PixelBuffer decode_frame(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> ihdr,
                         std::span<const Chunk> kept, const PendingFrame& frame) {
    // The animation's chunks cannot go to the decoder as they are: the frame has its own size, and
    // its data may come from fdAT chunks. Each chunk is therefore written anew with a fresh CRC,
    // in the order header, kept chunks, data, end.
    std::vector<std::uint8_t> png(kPngSignature.begin(), kPngSignature.end());
    std::array<std::uint8_t, 13> header{};
    std::copy(ihdr.begin(), ihdr.begin() + 13, header.begin());
    // Replaces width and height, most significant byte first. The other five header bytes, among
    // them bit depth and colour type, stay those of the file.
    for (int i = 0; i < 4; ++i) {
        header[i] = std::uint8_t(frame.width >> (24 - 8 * i));
        header[4 + i] = std::uint8_t(frame.height >> (24 - 8 * i));
    }
    append_chunk(png, kIHDR, header);
    for (const Chunk& chunk : kept) {
        append_chunk(png, chunk.type, bytes.subspan(chunk.data.offset, chunk.data.size));
    }
    for (const ByteRange& range : frame.data) {
        append_chunk(png, kIDAT, bytes.subspan(range.offset, range.size));
    }
    append_chunk(png, kIEND, {});

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        png_image_free(&image);
        throw frame_failure(frame.sequence_number, " does not decode");
    }
    image.format = PNG_FORMAT_RGBA;
    // The buffer below is sized from the frame control, so the size libpng reports has to agree
    // before it writes any pixels.
    if (image.width != frame.width || image.height != frame.height) {
        png_image_free(&image);
        throw frame_failure(frame.sequence_number, " does not decode");
    }
    PixelBuffer pixels(static_cast<int>(frame.width), static_cast<int>(frame.height), PixelFormat::rgba8());
    if (png_image_finish_read(&image, nullptr, pixels.mutable_bytes().data(),
                              static_cast<png_int_32>(pixels.stride_bytes()), nullptr) == 0) {
        png_image_free(&image);
        throw frame_failure(frame.sequence_number, " does not decode");
    }
    return pixels;
}

// Source-over of straight-alpha RGBA8, rounded to the nearest value.
void blend_over(std::uint8_t* destination, const std::uint8_t* source) noexcept {
    const std::uint32_t sa = source[3];
    // The two shortcuts are exact, and the one for zero also keeps the total below from being
    // zero.
    if (sa == 255) {
        std::memcpy(destination, source, 4);
        return;
    }
    if (sa == 0) {
        return;
    }
    const std::uint32_t da = destination[3];
    // Weights scaled by 255 × 255: the source's and the part of the destination it lets through.
    const std::uint32_t source_weight = sa * 255;
    const std::uint32_t destination_weight = da * (255 - sa);
    const std::uint32_t total = source_weight + destination_weight;
    // White at alpha 128 over opaque black: the weights are 128 · 255 = 32640 and 255 · 127 =
    // 32385, the total 65025, and the channel becomes 255 · 32640 / 65025 = 128. The products stay
    // far below the 32-bit limit, and adding half the total rounds to nearest.
    for (int c = 0; c < 3; ++c) {
        destination[c] =
            std::uint8_t((source[c] * source_weight + destination[c] * destination_weight + total / 2) / total);
    }
    destination[3] = std::uint8_t((total + 127) / 255);
}

// Relies on the reader having refused rectangles that leave the canvas. Blend 0 replaces the
// pixels, alpha included; any other value composites over them.
void draw_frame(PixelBuffer& canvas, const PixelBuffer& image, const PendingFrame& frame) {
    const std::size_t row_bytes = std::size_t{frame.width} * 4;
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        std::uint8_t* destination = canvas.pixel(static_cast<int>(frame.x_offset), static_cast<int>(frame.y_offset + y));
        const std::uint8_t* source = image.row(static_cast<int>(y)).data();
        if (frame.blend_op == 0) {
            std::memcpy(destination, source, row_bytes);
            continue;
        }
        for (std::uint32_t x = 0; x < frame.width; ++x) {
            blend_over(destination + std::size_t{x} * 4, source + std::size_t{x} * 4);
        }
    }
}

// Sets just the frame's rectangle to transparent black and leaves the rest of the canvas alone.
void clear_rectangle(PixelBuffer& canvas, const PendingFrame& frame) {
    for (std::uint32_t y = 0; y < frame.height; ++y) {
        std::memset(canvas.pixel(static_cast<int>(frame.x_offset), static_cast<int>(frame.y_offset + y)), 0,
                    std::size_t{frame.width} * 4);
    }
}

}  // namespace

// Decides from the chunks before the image data, without decoding anything. An acTL chunk that is
// too short is passed over, and the first long enough one settles the answer: a count below two is
// a still image.
bool is_animated_png(std::span<const std::uint8_t> bytes) noexcept {
    if (!has_signature(bytes)) {
        return false;
    }
    bool animated = false;
    walk_chunks(bytes, [&](std::uint32_t type, ByteRange data) {
        if (type == kacTL && data.size >= 8) {
            animated = read_be32(bytes.data() + data.offset) >= 2;
            return false;
        }
        return type != kIDAT && type != kIEND;
    });
    return animated;
}

Animation read_animated_png(std::span<const std::uint8_t> bytes) {
    if (!has_signature(bytes)) {
        throw std::runtime_error("not a PNG file");
    }
    // The signature and one empty chunk already take 20 bytes.
    if (bytes.size() < 20) {
        throw std::runtime_error("no IHDR chunk");
    }
    Animation animation;
    bool have_ihdr = false;
    std::span<const std::uint8_t> ihdr;
    std::uint32_t num_frames = 0;
    // Frame control and frame data chunks share this counter, so a lost or swapped chunk of either
    // type shows up as a gap.
    std::uint32_t expected_sequence = 0;
    bool idat_seen = false;
    bool default_image_is_frame = false;
    std::vector<PendingFrame> frames;
    std::vector<Chunk> kept;

    walk_chunks(bytes, [&](std::uint32_t type, ByteRange range) {
        const std::uint8_t* data = bytes.data() + range.offset;
        if (type == kIHDR) {
            if (range.size < 13) {
                throw std::runtime_error("IHDR chunk is too short");
            }
            have_ihdr = true;
            ihdr = bytes.subspan(range.offset, 13);
            // A size above the signed range turns negative here and is refused as an empty canvas
            // after the walk.
            animation.width = static_cast<std::int32_t>(read_be32(data));
            animation.height = static_cast<std::int32_t>(read_be32(data + 4));
        } else if (type == kacTL) {
            if (range.size >= 8) {
                num_frames = read_be32(data);
                animation.plays = read_be32(data + 4);
            }
        } else if (type == kfcTL) {
            if (range.size < 26) {
                throw std::runtime_error("fcTL chunk is too short");
            }
            PendingFrame frame;
            frame.sequence_number = read_be32(data);
            if (frame.sequence_number != expected_sequence) {
                throw std::runtime_error("frame control sequence numbers are out of order");
            }
            frame.width = read_be32(data + 4);
            frame.height = read_be32(data + 8);
            frame.x_offset = read_be32(data + 12);
            frame.y_offset = read_be32(data + 16);
            const std::uint64_t canvas_width = static_cast<std::uint32_t>(animation.width);
            const std::uint64_t canvas_height = static_cast<std::uint32_t>(animation.height);
            // The sums are made in 64 bits, so a large offset cannot wrap back into range. A frame
            // control ahead of the header meets a 0 × 0 canvas and fails here too.
            if (frame.width == 0 || frame.height == 0 ||
                std::uint64_t{frame.x_offset} + frame.width > canvas_width ||
                std::uint64_t{frame.y_offset} + frame.height > canvas_height) {
                throw frame_failure(frame.sequence_number, " lies outside the canvas");
            }
            if (frames.size() >= kMaxFrames) {
                throw std::runtime_error("too many frames");
            }
            // A frame control before the image data makes the default image the first frame.
            // Without one, that image is just for viewers that do not animate, and its data is
            // left out.
            if (!idat_seen) {
                default_image_is_frame = true;
            }
            const std::uint32_t numerator = read_be16(data + 20);
            // A denominator of 0 stands for hundredths of a second. The division rounds to the
            // nearest millisecond: 1/30 gives (1000 + 15) / 30 = 33.
            const std::uint32_t denominator = read_be16(data + 22) == 0 ? 100 : read_be16(data + 22);
            frame.delay_ms = (numerator * 1000 + denominator / 2) / denominator;
            frame.dispose_op = data[24];
            frame.blend_op = data[25];
            expected_sequence = frame.sequence_number + 1;
            frames.push_back(std::move(frame));
        } else if (type == kIDAT) {
            if (default_image_is_frame && !frames.empty()) {
                frames.front().data.push_back(range);
            }
            idat_seen = true;
        } else if (type == kfdAT) {
            if (range.size < 4) {
                throw std::runtime_error("fdAT chunk is too short");
            }
            if (read_be32(data) != expected_sequence) {
                throw std::runtime_error("frame data sequence numbers are out of order");
            }
            if (frames.empty()) {
                throw std::runtime_error("frame data before any frame control");
            }
            ++expected_sequence;
            // The first four bytes are the sequence number; the rest continues the frame's
            // compressed stream, which may span several chunks.
            frames.back().data.push_back(ByteRange{range.offset + 4, range.size - 4});
        } else if (type == kIEND) {
            return false;
        } else if (!idat_seen && std::find(kKeptChunks.begin(), kKeptChunks.end(), type) != kKeptChunks.end()) {
            // Taken from before the image data alone, in file order, which decode_frame keeps.
            kept.push_back(Chunk{type, range});
        }
        return true;
    });

    if (!have_ihdr) {
        throw std::runtime_error("no IHDR chunk");
    }
    // The declared count just has to be two or more. The frames used are those whose controls were
    // found, even if the two numbers differ.
    if (num_frames < 2 || frames.size() < 2) {
        throw std::runtime_error("not an animation");
    }
    if (animation.width <= 0 || animation.height <= 0) {
        throw std::runtime_error("empty canvas");
    }
    const std::uint64_t canvas_pixels = std::uint64_t(animation.width) * std::uint64_t(animation.height);
    // Checked before the first canvas is allocated. With the canvas and the frame count both
    // limited, the product fits 64 bits.
    if (canvas_pixels > kMaxCanvasPixels || canvas_pixels * frames.size() > kMaxTotalPixels) {
        throw std::runtime_error("The animated PNG is too large to open: its frames would hold more than "
                                 "1073741824 pixels.");
    }

    PixelBuffer canvas(animation.width, animation.height, PixelFormat::rgba8());
    canvas.clear(0);
    animation.frames.reserve(frames.size());
    for (std::size_t index = 0; index < frames.size(); ++index) {
        const PendingFrame& frame = frames[index];
        if (frame.data.empty()) {
            throw frame_failure(frame.sequence_number, " has no image data");
        }
        const PixelBuffer image = decode_frame(bytes, ihdr, kept, frame);
        // Nothing precedes the first frame that could be restored, so "restore previous" is
        // treated as clearing its rectangle.
        const std::uint8_t dispose = (frame.dispose_op == 2 && index == 0) ? 1 : frame.dispose_op;
        PixelBuffer saved;
        if (dispose == 2) {
            saved = canvas;  // shared until the canvas is drawn on
        }
        draw_frame(canvas, image, frame);
        // Each stored frame is the whole canvas after drawing and before disposal, which affects
        // just the frames after it.
        animation.frames.push_back(Frame{canvas, frame.delay_ms});
        if (dispose == 1) {
            clear_rectangle(canvas, frame);
        } else if (dispose == 2) {
            canvas = std::move(saved);
        }
    }
    return animation;
}

// Frames are kept compressed. The one uncompressed image is the last frame added, which the next
// is compared with.
struct AnimationEncoder::Impl {
    // The rectangle's place on the canvas and its pixels as a complete zlib stream, not yet cut
    // into chunks.
    struct StoredFrame {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::uint32_t delay_ms = 0;
        std::vector<std::uint8_t> data;
    };

    int width = 0;
    int height = 0;
    std::uint32_t loops = 0;
    int x_pixels_per_metre = 0;
    int y_pixels_per_metre = 0;
    std::vector<std::uint8_t> previous_pixels;
    std::vector<StoredFrame> frames;
};

namespace {

[[noreturn]] void refuse_frame() { throw std::runtime_error("Invalid animated PNG frame or duration."); }

}  // namespace

// A size of zero or below is refused. The densities are accepted as given, and finish() writes
// them when both are above zero.
AnimationEncoder::AnimationEncoder(int width, int height, std::uint32_t loops, int x_pixels_per_metre,
                                   int y_pixels_per_metre)
    : impl_(std::make_unique<Impl>()) {
    if (width <= 0 || height <= 0) {
        refuse_frame();
    }
    impl_->width = width;
    impl_->height = height;
    impl_->loops = loops;
    impl_->x_pixels_per_metre = x_pixels_per_metre;
    impl_->y_pixels_per_metre = y_pixels_per_metre;
}

AnimationEncoder::~AnimationEncoder() = default;

// Takes a full canvas and stores the smallest rectangle that holds every pixel changed since the
// previous frame. The encoder's state changes at the very end, so a frame that fails to compress
// leaves the earlier ones as they were.
void AnimationEncoder::add(const PixelBuffer& frame, std::uint32_t delay_ms) {
    Impl& impl = *impl_;
    if (frame.width() != impl.width || frame.height() != impl.height || frame.format() != PixelFormat::rgba8()) {
        refuse_frame();
    }
    const std::size_t row_bytes = std::size_t(impl.width) * 4;
    // A private copy, since it is compared with the next frame long after this call has returned.
    std::vector<std::uint8_t> pixels(frame.const_bytes().begin(),
                                     frame.const_bytes().begin() + row_bytes * std::size_t(impl.height));

    Impl::StoredFrame stored;
    stored.delay_ms = delay_ms;
    // The first frame covers the whole canvas, as the format demands of a frame stored in IDAT
    // chunks.
    if (impl.frames.empty()) {
        stored.width = impl.width;
        stored.height = impl.height;
    } else {
        // Left starts past the last column and right before the first, so the first changed pixel
        // sets both.
        int left = impl.width;
        int right = -1;
        int top = -1;
        int bottom = -1;
        for (int y = 0; y < impl.height; ++y) {
            const std::uint8_t* now = pixels.data() + row_bytes * std::size_t(y);
            const std::uint8_t* before = impl.previous_pixels.data() + row_bytes * std::size_t(y);
            // Equal rows are ruled out in one comparison, and just the others are searched pixel
            // by pixel.
            if (std::memcmp(now, before, row_bytes) == 0) {
                continue;
            }
            for (int x = 0; x < impl.width; ++x) {
                // The four bytes are compared as one number. Only equality matters, so byte order
                // does not.
                std::uint32_t a = 0;
                std::uint32_t b = 0;
                std::memcpy(&a, now + std::size_t(x) * 4, 4);
                std::memcpy(&b, before + std::size_t(x) * 4, 4);
                if (a != b) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
            if (top < 0) {
                top = y;
            }
            bottom = y;
        }
        if (top < 0) {
            // A frame equal to the last still has to carry its delay, and a frame may not be
            // empty. It becomes the single pixel at the top left corner, redrawn with the value it
            // already has.
            stored.width = 1;
            stored.height = 1;
        } else {
            // Changes at (3, 2) and (7, 5) give x 3, y 2, width 7 - 3 + 1 = 5 and height 5 - 2 + 1
            // = 4.
            stored.x = left;
            stored.y = top;
            stored.width = right - left + 1;
            stored.height = bottom - top + 1;
        }
    }

    const std::size_t rect_bytes = std::size_t(stored.width) * 4;
    std::vector<std::uint8_t> scanlines;
    // One extra byte per row for the filter type.
    scanlines.reserve((rect_bytes + 1) * std::size_t(stored.height));
    const std::vector<std::uint8_t> zeros(rect_bytes, 0);
    for (int y = 0; y < stored.height; ++y) {
        const std::uint8_t* start = pixels.data() + row_bytes * std::size_t(stored.y + y) + std::size_t(stored.x) * 4;
        const std::span<const std::uint8_t> row(start, rect_bytes);
        // Filters refer to the row above within the frame's own image. The first row therefore
        // gets zeros, even when the canvas has pixels above the rectangle, because the decoder
        // sees none of them.
        const std::span<const std::uint8_t> above =
            y == 0 ? std::span<const std::uint8_t>(zeros) : std::span<const std::uint8_t>(start - row_bytes, rect_bytes);
        png::append_filtered_scanline(row, above, 4, scanlines);
    }

    // The worst-case size, so the call does not run out of room; compress2 replaces it with the
    // real size, to which the buffer is then cut.
    uLongf compressed_size = compressBound(static_cast<uLong>(scanlines.size()));
    stored.data.resize(compressed_size);
    if (compress2(stored.data.data(), &compressed_size, scanlines.data(), static_cast<uLong>(scanlines.size()), 6) !=
        Z_OK) {
        throw std::runtime_error("Could not encode animated PNG frame.");
    }
    stored.data.resize(compressed_size);
    impl.frames.push_back(std::move(stored));
    impl.previous_pixels = std::move(pixels);
}

// Reads the stored frames without changing them, so it can be called again, also after more frames
// were added.
std::vector<std::uint8_t> AnimationEncoder::finish() {
    const Impl& impl = *impl_;
    if (impl.frames.empty()) {
        throw std::runtime_error("Animated PNG needs at least one frame.");
    }
    std::vector<std::uint8_t> out(kPngSignature.begin(), kPngSignature.end());
    std::vector<std::uint8_t> data;
    append_be32(data, static_cast<std::uint32_t>(impl.width));
    append_be32(data, static_cast<std::uint32_t>(impl.height));
    // Eight bits per channel, colour type 6 (RGBA), the standard compression and filter methods,
    // no interlacing.
    data.insert(data.end(), {8, 6, 0, 0, 0});
    append_chunk(out, kIHDR, data);
    if (impl.x_pixels_per_metre > 0 && impl.y_pixels_per_metre > 0) {
        data.clear();
        append_be32(data, static_cast<std::uint32_t>(impl.x_pixels_per_metre));
        append_be32(data, static_cast<std::uint32_t>(impl.y_pixels_per_metre));
        // Unit 1 means pixels per metre.
        data.push_back(1);
        append_chunk(out, kpHYs, data);
    }
    data.clear();
    append_be32(data, static_cast<std::uint32_t>(impl.frames.size()));
    append_be32(data, impl.loops);
    append_chunk(out, kacTL, data);

    // Counts frame control and fdAT chunks together, but not IDAT: the first frame's control is 0,
    // the second's is 1 and its data starts at 2.
    std::uint32_t sequence = 0;
    for (std::size_t index = 0; index < impl.frames.size(); ++index) {
        const Impl::StoredFrame& frame = impl.frames[index];
        const std::uint64_t ms = frame.delay_ms;
        std::uint16_t numerator = 0;
        std::uint16_t denominator = 0;
        // Both parts of the fraction have 16 bits, so longer delays use coarser units: 1500 is
        // 1500/1000, 70000 becomes 7000/100 and 700000 becomes 700/1. Beyond 65535 seconds the
        // delay is capped.
        if (ms < 65536) {
            numerator = static_cast<std::uint16_t>(ms);
            denominator = 1000;
        } else if (ms + 5 < 655360) {
            numerator = static_cast<std::uint16_t>((ms + 5) / 10);
            denominator = 100;
        } else {
            numerator = static_cast<std::uint16_t>(std::min<std::uint64_t>((ms + 500) / 1000, 65535));
            denominator = 1;
        }
        data.clear();
        append_be32(data, sequence++);
        append_be32(data, static_cast<std::uint32_t>(frame.width));
        append_be32(data, static_cast<std::uint32_t>(frame.height));
        append_be32(data, static_cast<std::uint32_t>(frame.x));
        append_be32(data, static_cast<std::uint32_t>(frame.y));
        append_be16(data, numerator);
        append_be16(data, denominator);
        // These two settings fit the way add() cuts frames: the canvas keeps the previous frame,
        // and the rectangle replaces its pixels outright. Blending over could not make a pixel
        // transparent again.
        data.push_back(0);  // dispose: none
        data.push_back(0);  // blend: source
        append_chunk(out, kfcTL, data);
        const std::span<const std::uint8_t> stream(frame.data);
        for (std::size_t offset = 0; offset < stream.size(); offset += kMaxChunkPiece) {
            const std::span<const std::uint8_t> piece = stream.subspan(offset, std::min(kMaxChunkPiece, stream.size() - offset));
            // The first frame goes into plain IDAT chunks, so viewers without animation support
            // show it. Every later piece needs its own sequence number.
            if (index == 0) {
                append_chunk(out, kIDAT, piece);
            } else {
                std::vector<std::uint8_t> number;
                append_be32(number, sequence++);
                append_chunk(out, kfdAT, piece, number);
            }
        }
    }
    append_chunk(out, kIEND, {});
    return out;
}

}  // namespace velmor::apng
