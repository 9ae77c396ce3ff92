#pragma once

// What the image codec targets share: a reader's clean refusal, and for a
// document it read, our writer's file read back by the same reader. A
// refusal is a std::exception; crashes, hangs, sanitizer reports, huge
// allocations and a written file that its own reader refuses or reads
// differently are the faults.

#include "core/model/document.h"
#include "core/model/pixel_buffer.h"
#include "formats/flatten.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <span>
#include <vector>

namespace velmor::fuzz {

inline void require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// What a written file must keep of the document it was written from.
enum class Keep {
    nothing,  // only that its reader takes it
    size,     // the canvas size
    pixels,   // the canvas size and every flattened RGBA byte
    stable,   // the file written again from its own reading is the same file
};

// Documents above this many pixels are only read: their round trip adds
// nothing but time (the slow encoders take a smaller bound).
inline constexpr std::int64_t kRoundTripPixels = 1 << 18;

// The reader's document, or none for a clean refusal.
template <class Read>
std::optional<Document> read_or_refuse(Read&& read, std::span<const std::uint8_t> bytes) {
    try {
        return read(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads `bytes`; for a document, writes it, reads the file back and checks
// what `keep` asks. A writer may refuse a document (a std::exception other
// than running out of memory); its reader may not refuse its file.
template <class Read, class Write>
void check_round_trip(std::span<const std::uint8_t> bytes, Read&& read, Write&& write, Keep keep,
                      std::int64_t max_pixels = kRoundTripPixels) {
    const std::optional<Document> first = read_or_refuse(read, bytes);
    if (!first) {
        return;
    }
    require(first->width() > 0 && first->height() > 0);
    if (static_cast<std::int64_t>(first->width()) * first->height() > max_pixels) {
        return;
    }
    std::vector<std::uint8_t> written;
    try {
        written = write(*first);
    } catch (const std::bad_alloc&) {
        __builtin_trap();
    } catch (const std::exception&) {
        return;
    }
    const Document second = read(std::span<const std::uint8_t>(written));
    if (keep == Keep::nothing) {
        return;
    }
    if (keep == Keep::stable) {
        require(write(second) == written);
        return;
    }
    require(second.width() == first->width() && second.height() == first->height());
    if (keep == Keep::pixels) {
        const PixelBuffer a = flatten_document_rgba8(*first);
        const PixelBuffer b = flatten_document_rgba8(second);
        require(a.const_bytes() == b.const_bytes());
    }
}

// The same for one of our own codecs of the common shape: a `DocumentIo`
// with can_read, read and write.
template <class Io>
void check_own_codec(std::span<const std::uint8_t> bytes, Keep keep) {
    (void)Io::can_read(bytes);
    check_round_trip(
        bytes, [](std::span<const std::uint8_t> file) { return Io::read(file); },
        [](const Document& document) { return Io::write(document); }, keep);
}

}  // namespace velmor::fuzz
