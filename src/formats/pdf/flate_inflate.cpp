#include "formats/pdf/stream_filters.h"

#include <array>

#include <zlib.h>

namespace velmor::pdf {

namespace {

enum class PassEnd { complete, damaged, failed };

// One pass of zlib's inflater over all of the input (window_bits 15 for the
// zlib header, -15 for raw deflate data), appending each window's worth of
// output. Damaged data keeps the output so far; failed means nothing came out.
PassEnd inflate_pass(std::span<const std::uint8_t> bytes, int window_bits, const InflateLimits& limits,
                     DecodeResult& result) {
    z_stream stream{};
    if (inflateInit2(&stream, window_bits) != Z_OK) {
        return PassEnd::failed;
    }
    const std::uint64_t cap = limits.max_output == 0 ? kMaxDecodedStreamBytes : limits.max_output;
    std::array<std::uint8_t, 32768> window{};
    // zlib counts input in 32-bit units; larger inputs are handed over in parts.
    std::size_t offered = 0;
    PassEnd end = PassEnd::complete;
    while (true) {
        if (stream.avail_in == 0 && offered < bytes.size()) {
            const std::size_t part = std::min<std::size_t>(bytes.size() - offered, 1U << 30);
            stream.next_in = const_cast<Bytef*>(bytes.data() + offered);
            stream.avail_in = static_cast<uInt>(part);
            offered += part;
        }
        stream.next_out = window.data();
        stream.avail_out = static_cast<uInt>(window.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = window.size() - stream.avail_out;
        if (result.data.size() + produced > cap) {
            result.warning = "a Flate stream decoded to more data than Velmor will hold";
            break;
        }
        result.data.insert(result.data.end(), window.begin(), window.begin() + static_cast<std::ptrdiff_t>(produced));
        if (result.data.size() >= limits.stop_after || status == Z_STREAM_END) {
            break;
        }
        if (status == Z_OK || (status == Z_BUF_ERROR && stream.avail_in == 0 && offered < bytes.size())) {
            continue;
        }
        // An error, or more input wanted after all of it was given.
        end = result.data.empty() ? PassEnd::failed : PassEnd::damaged;
        if (end == PassEnd::damaged) {
            result.warning = "a Flate stream ended early and was decoded as far as it went";
        }
        break;
    }
    inflateEnd(&stream);
    return end;
}

}  // namespace

DecodeResult inflate_bytes(std::span<const std::uint8_t> bytes, InflateLimits limits) {
    DecodeResult result;
    if (bytes.empty()) {
        return result;
    }
    if (inflate_pass(bytes, 15, limits, result) != PassEnd::failed) {
        return result;
    }
    result = DecodeResult{};
    if (inflate_pass(bytes, -15, limits, result) == PassEnd::failed) {
        result.warning = "a Flate stream could not be decompressed";
    }
    return result;
}

}  // namespace velmor::pdf
