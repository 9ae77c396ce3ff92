/*
 * Turns a stream of variable-width LZW codes back into bytes. The reader hands over one code at a
 * time, the decoding loop expands it through a prefix table, appends the string to the result and
 * records one new table entry built from the previous string. Code width follows from how full the
 * table is, so table growth and reading must stay in step. Bytes decoded before a failure stay in
 * the result beside the warning.
 */
#include "formats/pdf/stream_filters.h"

#include <array>

namespace velmor::pdf {

namespace {

constexpr int kClear = 256;
constexpr int kEnd = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;

// Codes most significant bit first.
class CodeReader {
public:
    explicit CodeReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next code of `width` bits, or -1 when the input runs out.
    int read(int width) {
        // Fewer than 12 bits are held before a byte is added, so at most 19 are in use and the
        // 32-bit buffer cannot lose unread ones.
        while (bits_held_ < width) {
            if (next_ >= bytes_.size()) {
                return -1;
            }
            buffer_ = (buffer_ << 8) | bytes_[next_++];
            bits_held_ += 8;
        }
        bits_held_ -= width;
        // Bits already consumed stay above the wanted ones, hence the mask. Bytes 0x80 0x0B read
        // at width 9 give 0x800B >> 7 = 256, with 7 bits left for the next code.
        return static_cast<int>((buffer_ >> bits_held_) & ((1U << width) - 1));
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t next_ = 0;
    std::uint32_t buffer_ = 0;
    int bits_held_ = 0;
};

}  // namespace

DecodeResult decode_lzw(std::span<const std::uint8_t> bytes, bool early_change) {
    DecodeResult result;
    // Entry i (from 258) is the string of prefix[i] followed by last[i].
    std::array<std::uint16_t, kTableSize> prefix{};
    std::array<std::uint8_t, kTableSize> last{};
    std::array<std::uint8_t, kTableSize> scratch{};
    const int early = early_change ? 1 : 0;
    int next_free = kFirstFree;
    int previous = -1;
    CodeReader reader(bytes);

    // The string of a code into the end of the scratch buffer; its length, or
    // 0 when the chain is longer than the table can hold.
    const auto expand = [&](int code) -> std::size_t {
        std::size_t at = scratch.size();
        while (code >= kFirstFree) {
            if (at == 0) {
                return 0;
            }
            scratch[--at] = last[static_cast<std::size_t>(code)];
            code = prefix[static_cast<std::size_t>(code)];
        }
        if (at == 0) {
            return 0;
        }
        scratch[--at] = static_cast<std::uint8_t>(code);
        return scratch.size() - at;
    };

    while (true) {
        // The width is worked out anew for each code. With early change, 10-bit codes begin once
        // next_free is 511, otherwise at 512; a wrong switch point would misalign every later
        // code.
        int width = 9;
        if (next_free + early >= 2048) {
            width = 12;
        } else if (next_free + early >= 1024) {
            width = 11;
        } else if (next_free + early >= 512) {
            width = 10;
        }
        const int code = reader.read(width);
        if (code < 0) {
            if (result.data.empty()) {
                result.warning = "an LZW stream ended before any data was decoded";
            }
            break;
        }
        if (code == kClear) {
            next_free = kFirstFree;
            previous = -1;
            continue;
        }
        if (code == kEnd) {
            break;
        }
        if (previous < 0) {
            if (code >= kFirstFree) {
                result.warning = "an LZW stream started with an invalid code";
                break;
            }
            if (result.data.size() + 1 > kMaxDecodedStreamBytes) {
                result.warning = "an LZW stream decoded to more data than Velmor will hold";
                break;
            }
            result.data.push_back(static_cast<std::uint8_t>(code));
            previous = code;
            continue;
        }
        // A code not yet in the table stands for the previous string plus
        // its own first byte.
        const bool known = code < next_free;
        // Codes 65, 258 after a clear show the unknown case: 258 is not in the table yet, so 65 is
        // expanded, "AA" is written and entry 258 becomes prefix 65 plus "A".
        const std::size_t length = expand(known ? code : previous);
        if (length == 0) {
            result.warning = "an LZW stream contained a corrupt code table";
            break;
        }
        const std::uint8_t* string = scratch.data() + scratch.size() - length;
        const std::uint8_t first = string[0];
        const std::size_t total = length + (known ? 0 : 1);
        if (result.data.size() + total > kMaxDecodedStreamBytes) {
            result.warning = "an LZW stream contained a corrupt code table";
            break;
        }
        result.data.insert(result.data.end(), string, string + length);
        if (!known) {
            result.data.push_back(first);
        }
        int current = code;
        // A full table stops growing but decoding goes on with 12-bit codes until a clear. Each
        // prefix is lower than its own entry number, so the walk in expand ends at a plain byte.
        if (next_free < kTableSize) {
            prefix[static_cast<std::size_t>(next_free)] = static_cast<std::uint16_t>(previous);
            last[static_cast<std::size_t>(next_free)] = first;
            if (!known) {
                current = next_free;
            }
            ++next_free;
        }
        previous = current;
    }
    return result;
}

}  // namespace velmor::pdf
