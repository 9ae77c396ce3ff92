#pragma once

// The decoders of a PDF stream's filter chain: Flate, LZW, ASCII base-85,
// ASCII hexadecimal and RunLength with the TIFF and PNG predictors; the image
// codecs (JPEG, JPEG 2000, CCITT fax, JBIG2) are left encoded for the image
// readers. Nothing here throws on damaged data: every decoder returns what it
// could decode with at most one lower-case warning without a final stop.
// Expanding decoders hold at most 536,870,912 bytes of output. Exhausted
// memory raises std::bad_alloc. Pure and reentrant; any thread.

#include "formats/pdf/pdf_object.h"

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf {

// The order matters: the image codecs form one range.
enum class FilterKind : std::uint8_t {
    none = 0,
    flate = 1,
    lzw = 2,
    ascii85 = 3,
    ascii_hex = 4,
    run_length = 5,
    crypt = 6,  // decryption happens before the chain
    dct = 7,
    jpx = 8,
    ccitt_fax = 9,
    jbig2 = 10,
    unsupported = 11,
};

// The most bytes an expanding decoder gives.
inline constexpr std::uint64_t kMaxDecodedStreamBytes = 536'870'912;

// One filter of a stream's chain, in the order the stream lists them.
struct FilterStep {
    FilterKind kind = FilterKind::none;
    std::string name;  // as written in the stream dictionary
    Dictionary parms;  // empty when the stream gives none
};

struct InflateLimits {
    // Inflating stops once the output holds at least this many bytes (up to
    // one 32,768-byte window more may be returned).
    std::uint64_t stop_after = std::numeric_limits<std::uint64_t>::max();
    // The most bytes the output may hold; 0 means kMaxDecodedStreamBytes.
    std::uint64_t max_output = 0;

    bool operator==(const InflateLimits&) const = default;
};

struct DecodeResult {
    std::vector<std::uint8_t> data;     // possibly partial
    FilterKind codec = FilterKind::none;  // the image codec left encoded, if any
    std::string warning;                // the first warning, empty when none

    ~DecodeResult();
};

// By the exact, case-sensitive names and abbreviations; any other name is
// `unsupported`, the empty name `none`.
[[nodiscard]] FilterKind filter_kind_from_name(std::string_view name) noexcept;
[[nodiscard]] constexpr bool filter_is_image_codec(FilterKind kind) noexcept {
    return kind >= FilterKind::dct && kind <= FilterKind::jbig2;
}
// "jpg" for dct, "jp2" for jpx, empty for all others.
[[nodiscard]] std::string_view image_codec_extension(FilterKind kind) noexcept;

// zlib data, or raw deflate data when the zlib header does not read; works
// through a 32,768-byte window, so memory is the output plus the window.
[[nodiscard]] DecodeResult inflate_bytes(std::span<const std::uint8_t> bytes, InflateLimits limits);
[[nodiscard]] DecodeResult decode_lzw(std::span<const std::uint8_t> bytes, bool early_change);
[[nodiscard]] DecodeResult decode_ascii85(std::span<const std::uint8_t> bytes);
[[nodiscard]] DecodeResult decode_ascii_hex(std::span<const std::uint8_t> bytes);
[[nodiscard]] DecodeResult decode_run_length(std::span<const std::uint8_t> bytes);
// TIFF predictor 2 and the PNG row predictors (any predictor from 3 up);
// parameters are clamped (colors 1..32, bits 1..16, columns at least 1), and
// data that needs no work is moved into the result unchanged.
[[nodiscard]] DecodeResult undo_predictor(std::vector<std::uint8_t> data, int predictor, int colors,
                                          int bits_per_component, int columns);

// One filter with its decode parameters; Flate and LZW are followed by their
// predictor.
[[nodiscard]] DecodeResult apply_filter(FilterKind kind, std::span<const std::uint8_t> bytes, const Dictionary& parms);
// The steps in order, stopping at an image codec (bytes left as they are) and
// at an empty output that came with a warning; the first warning wins.
[[nodiscard]] DecodeResult apply_filter_chain(std::span<const std::uint8_t> bytes,
                                              const std::vector<FilterStep>& chain);

}  // namespace velmor::pdf
