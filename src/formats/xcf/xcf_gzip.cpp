// The gzip decoder of gzip-wrapped GIMP files, through zlib, one 64 KiB
// piece of output at a time; members that follow one another are joined.

#include "formats/xcf/xcf_unpack_p.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace velmor::xcf::detail {

namespace {

// Inflates gzip data step by step: a caller repeats step, which appends up to 64 KiB to its output
// and returns false at the end. A limit below 1 MiB turns on prefix mode, where reaching the limit
// or running out of input ends the output quietly; with a larger limit both throw. Position and
// zlib state live in the object between steps.
constexpr std::uint64_t kMiB = 1048576;

class GzipUnpacker final : public Unpacker {
public:
    // The input is only viewed, so it must outlive the unpacker.
    GzipUnpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit)
        : bytes_(bytes), limit_(limit), prefix_(limit < kMiB) {
        // 31 is zlib's largest window, 15, plus 16 to accept a gzip header and nothing else.
        if (inflateInit2(&stream_, 31) != Z_OK) {
            throw ImportError("gzip data cannot be decoded");
        }
    }
    ~GzipUnpacker() override { inflateEnd(&stream_); }
    GzipUnpacker(const GzipUnpacker&) = delete;
    GzipUnpacker& operator=(const GzipUnpacker&) = delete;

    bool step(std::vector<std::uint8_t>& out) override {
        if (done_) {
            return false;
        }
        // zlib's input counter is narrower than size_t, so large input is offered at most 1 GiB at
        // a time.
        const std::size_t left = bytes_.size() - used_;
        stream_.next_in = const_cast<Bytef*>(bytes_.data() + used_);
        stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(left, 1u << 30));
        const uInt given = stream_.avail_in;
        stream_.next_out = chunk_.data();
        stream_.avail_out = static_cast<uInt>(chunk_.size());
        const int status = inflate(&stream_, Z_NO_FLUSH);
        used_ += given - stream_.avail_in;
        const std::size_t produced = chunk_.size() - stream_.avail_out;
        // `out` must hold the output of all earlier steps, as its size is what the limit is
        // measured against.
        if (out.size() + produced > limit_) {
            if (prefix_) {
                // With a limit of 100, an empty `out` and 65536 bytes produced, the first 100 are
                // kept.
                const auto kept = static_cast<std::ptrdiff_t>(limit_ - out.size());
                out.insert(out.end(), chunk_.begin(), chunk_.begin() + kept);
                return finish();
            }
            throw SizeLimitError("gzip data expands past the limit");
        }
        out.insert(out.end(), chunk_.begin(), chunk_.begin() + static_cast<std::ptrdiff_t>(produced));
        if (status == Z_STREAM_END) {
            // A further member follows when the next bytes open one; anything
            // else after the last member is ignored.
            if (bytes_.size() - used_ >= 2 && bytes_[used_] == 0x1F && bytes_[used_ + 1] == 0x8B) {
                // Readies the same stream for the next member without allocating it again.
                inflateReset(&stream_);
                return true;
            }
            return finish();
        }
        if (status == Z_OK) {
            return true;
        }
        // zlib could make no progress and no input is left: the data was cut short, which a prefix
        // may be.
        if (status == Z_BUF_ERROR && used_ >= bytes_.size() && prefix_) {
            return finish();
        }
        if (status == Z_BUF_ERROR && used_ >= bytes_.size()) {
            throw ImportError("gzip data ends early");
        }
        // In prefix mode, damage after some good output still yields that output.
        if (prefix_ && !out.empty() && status == Z_DATA_ERROR) {
            return finish();
        }
        throw ImportError("gzip data is damaged");
    }

private:
    bool finish() {
        done_ = true;
        return false;
    }

    std::span<const std::uint8_t> bytes_;
    std::uint64_t limit_;
    bool prefix_;
    z_stream stream_{};
    std::size_t used_ = 0;
    bool done_ = false;
    std::array<std::uint8_t, 65536> chunk_{};
};

}  // namespace

std::unique_ptr<Unpacker> gzip_unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    return std::make_unique<GzipUnpacker>(bytes, limit);
}

std::vector<std::uint8_t> decompress_gzip(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    GzipUnpacker unpacker(bytes, limit);
    return unpack_all(unpacker, limit, bytes.size(), false);
}

}  // namespace velmor::xcf::detail
