// Our own decoder for the frames Debian's 8-bit libjpeg cannot read: 12-bit
// Huffman frames, sequential and progressive, and lossless Huffman frames of
// 2 to 16 bits. It follows libjpeg's conventions where the result depends on
// them: the integer inverse DCT, the fancy upsampling, the YCbCr tables, the
// colour space guess, and zeros for entropy data that ends early.

#include "formats/jpeg/jpeg_deep_p.h"

#include "core/process/parallel_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace velmor::jpeg_deep::detail {

namespace {

// Indexed by a coefficient's place in the zigzag order of the file, it gives the place in a
// row-major 8 by 8 block: entry 2 is 8, the first coefficient of the second row. Both read_quant
// and the block decoders store through it, so a coefficient and its quantization step share one
// index. The 16 extra entries cover the sequential loop of decode_block, where k is at most 63
// before a run of up to 15 is added, so 78 is the highest index.
constexpr std::array<std::uint8_t, 80> kNaturalOrder = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
    6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
    39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
    // Corrupt run lengths land here instead of past the block.
    63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// A failure with the decoder's text; status 1 unless said otherwise.
struct DecodeFailure {
    int status;
    // Not copied and not owned. The throwing code in this decoder passes string literals, which
    // outlive the unwinding; a text built at run time would dangle here.
    const char* text;
};

[[noreturn]] void fail(const char* text, int status = velmor_jpeg_deep_failed) { throw DecodeFailure{status, text}; }

// One canonical Huffman table, laid out for BitReader::decode. Codes of up to 9 bits are answered
// by `fast`; longer ones are compared with `max_code` of their length, where -1 means no code has
// that length, and `offset` then turns the code into an index into `values`.
struct HuffmanTable {
    bool defined = false;
    std::array<std::uint8_t, 256> values{};
    std::array<std::int32_t, 18> max_code{};
    std::array<std::int32_t, 17> offset{};
    // 9-bit lookahead: (length << 8) | value, 0 when the code is longer.
    std::array<std::uint16_t, 512> fast{};
};

// Assigns codes in canonical order: within a length they count up by one, and moving to the next
// length appends a zero bit. Two codes of length 2 and one of length 3 become 00, 01 and 100. For
// length 3, k is 2 and code is 4 at the start, so offset is -2 and code 4 finds values[2];
// max_code is 1 for length 2 and 4 for length 3.
void build_table(HuffmanTable& table, const std::uint8_t* counts, const std::uint8_t* values, int total) {
    table = HuffmanTable{};
    table.defined = true;
    std::copy(values, values + total, table.values.begin());
    int code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        table.offset[length] = k - code;
        const int count = counts[length - 1];
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                if (length <= 9) {
                    const int shift = 9 - length;
                    for (int fill = 0; fill < (1 << shift); ++fill) {
                        table.fast[static_cast<std::size_t>((code << shift) | fill)] =
                            static_cast<std::uint16_t>((length << 8) | values[k]);
                    }
                }
                ++code;
                ++k;
            }
            table.max_code[length] = code - 1;
        } else {
            table.max_code[length] = -1;
        }
        if (code > (1 << length)) {
            fail("bad Huffman table");
        }
        code <<= 1;
    }
    table.max_code[17] = 0x7FFFFFFF;
}

// Entropy-coded bits with byte stuffing; a marker or the end of data feeds zeros.
class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size, std::size_t at) : data_(data), size_(size), at_(at) {}

    // May lie several bytes beyond the last bit used, since fill reads ahead, but not beyond a
    // marker, because fill stops in front of one. That is why a scan can hand this position to
    // next_marker.
    [[nodiscard]] std::size_t position() const noexcept { return at_; }

    // The buffer is left-aligned: the next unread bit is bit 63 and `count_` bits are valid. The
    // loop runs while a whole byte still fits, so at least 57 bits are ready afterwards. The
    // stuffed pair FF 00 yields one FF byte. At any other FF pair `at_` stays on the FF, and from
    // then on zero bytes are counted as if they were data, so callers need no end-of-data check.
    void fill() noexcept {
        while (count_ <= 56) {
            std::uint64_t byte = 0;
            if (!stopped_ && at_ < size_) {
                byte = data_[at_];
                if (byte == 0xFF) {
                    // An FF as the very last byte has no successor; treating it as followed by an
                    // end marker stops the reader without reading past the data.
                    const std::uint8_t next = at_ + 1 < size_ ? data_[at_ + 1] : 0xD9;
                    if (next == 0x00) {
                        at_ += 2;
                    } else {
                        stopped_ = true;
                        byte = 0;
                    }
                } else {
                    ++at_;
                }
            } else {
                stopped_ = true;
            }
            buffer_ |= byte << (56 - count_);
            count_ += 8;
        }
    }

    // `bits` must be at least 1, since a shift of the 64-bit buffer by 64 is undefined. The value
    // comes back right-aligned and nothing is consumed until skip is called.
    [[nodiscard]] std::uint32_t peek(int bits) noexcept {
        if (count_ < bits) {
            fill();
        }
        return static_cast<std::uint32_t>(buffer_ >> (64 - bits));
    }

    // Expects that a peek of at least this many bits came first; otherwise `count_` would go
    // negative and fill would shift by too much.
    void skip(int bits) noexcept {
        buffer_ <<= bits;
        count_ -= bits;
    }

    [[nodiscard]] std::int32_t bits(int n) noexcept {
        // Zero is a real request, for example from an end-of-band code with no extra bits, and
        // must not reach peek.
        if (n == 0) {
            return 0;
        }
        const std::uint32_t value = peek(n);
        skip(n);
        return static_cast<std::int32_t>(value);
    }

    [[nodiscard]] int decode(const HuffmanTable& table) noexcept {
        const std::uint32_t look = peek(16);
        // The top 9 of the 16 bits pick the entry. A valid entry cannot be 0 because its length
        // part is at least 1, so 0 clearly means that the code is longer than 9 bits.
        const std::uint16_t fast = table.fast[look >> 7];
        if (fast != 0) {
            skip(fast >> 8);
            return fast & 0xFF;
        }
        // Shorter codes were settled by the lookup, so the search starts at 10. The first length
        // whose largest code is not below the bits read is the right one, and a length without
        // codes has -1, which no prefix can match.
        for (int length = 10; length <= 16; ++length) {
            const auto code = static_cast<std::int32_t>(look >> (16 - length));
            if (code <= table.max_code[length]) {
                skip(length);
                const int index = code + table.offset[length];
                return index >= 0 && index < 256 ? table.values[static_cast<std::size_t>(index)] : 0;
            }
        }
        // A bad code decodes as zero, as libjpeg's does.
        skip(16);
        return 0;
    }

    // Value of a magnitude category s, its bits read.
    [[nodiscard]] std::int32_t extended(int s) noexcept {
        if (s == 0) {
            return 0;
        }
        const std::int32_t v = bits(s);
        // The lower half of the raw values stands for negative numbers. With s = 3, raw 0 to 3
        // give -7 to -4 and raw 4 to 7 stand for themselves.
        return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
    }

    // Drops the buffered bits and steps over a restart marker, wherever it is.
    void restart() noexcept {
        // The leftover bits are padding or unread data of the old interval. The search can start
        // at `at_` because fill does not move past a marker. Clearing `stopped_` lets reading
        // resume after the restart marker; if a different marker is found instead, `at_` rests on
        // it, the next fill stops there again and the remaining blocks decode from zeros.
        buffer_ = 0;
        count_ = 0;
        stopped_ = false;
        while (at_ + 1 < size_) {
            if (data_[at_] == 0xFF && data_[at_ + 1] >= 0xD0 && data_[at_ + 1] <= 0xD7) {
                at_ += 2;
                return;
            }
            if (data_[at_] == 0xFF && data_[at_ + 1] != 0x00 && data_[at_ + 1] != 0xFF) {
                return;  // another marker: the data ends here
            }
            ++at_;
        }
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_;
    std::uint64_t buffer_ = 0;
    int count_ = 0;
    bool stopped_ = false;
};

// One colour component of the frame. Sizes come from allocate_planes, and the two table numbers
// belong to the scan read last, because read_scan overwrites them. A lossy frame fills
// `coefficients`, a lossless one `samples`; the other vector stays empty.
struct Component {
    int id = 0;
    int h = 1;
    int v = 1;
    int quant = 0;
    int dc_table = 0;
    int ac_table = 0;
    int width = 0;          // samples of this component
    int height = 0;
    int blocks_wide = 0;    // blocks holding samples
    int blocks_high = 0;
    int stored_wide = 0;    // blocks stored, whole MCUs
    int stored_high = 0;
    std::int64_t dc_prediction = 0;  // wide enough for any run of corrupt differences
    std::vector<std::int16_t> coefficients;  // lossy: 64 per stored block
    std::vector<std::uint16_t> samples;      // lossless: width × height
};

// The parameters of one scan header, whose meaning depends on the frame. In a lossy frame ss to se
// is a zigzag range, al the bit position the scan delivers, and ah is zero for a first pass and
// non-zero for a refinement. In a lossless frame ss is the predictor, 1 to 7, and al is the number
// of low bits dropped from the samples. `components` holds indices into `components_`, not the ids
// of the file.
struct Scan {
    std::vector<int> components;
    int ss = 0;
    int se = 63;
    int ah = 0;
    int al = 0;
};

// Decodes one JPEG in one call of run. The header up to the first scan is read and checked, then
// storage is made, then the scans collect coefficients or samples, and finally a writer turns them
// into pixels. `at_` is the shared read position; a scan hands it to a BitReader and takes it back
// afterwards. State is not reset between runs, so an object serves for a single image.
class Decoder {
public:
    Decoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The order of the checks decides which status a file gets when several apply: CMYK comes
    // before arithmetic coding, and that before the pixel limit. CMYK, the limit and a null buffer
    // are returned without a text; the other refusals are thrown by fail.
    int run(int keep_ycc, std::uint64_t max_pixels, VelmorJpegDeepAllocate allocate, void* context) {
        read_header();
        VelmorJpegDeepHeader header;
        header.width = static_cast<std::uint32_t>(width_);
        header.height = static_cast<std::uint32_t>(height_);
        header.precision = precision_;
        header.keep_ycc = keep_ycc;
        const ColorSpace space = color_space();
        if (space == ColorSpace::cmyk) {
            return velmor_jpeg_deep_cmyk;
        }
        if (arithmetic_) {
            fail("arithmetic coding", velmor_jpeg_deep_arithmetic);
        }
        // Both sides can be 65535, and their product does not fit in an int, so the factors are
        // widened first. The test stands before allocate_planes because the planes grow with the
        // size the header claims.
        if (std::uint64_t(width_) * std::uint64_t(height_) > max_pixels) {
            return velmor_jpeg_deep_too_many_pixels;
        }
        if (space == ColorSpace::unknown) {
            fail("unsupported color conversion");
        }
        header.components = space == ColorSpace::gray ? 1 : 3;
        // Conversion happens for YCbCr input unless the caller asked to keep it; in that case the
        // header tells the caller that the samples are still Y, Cb, Cr. Exactly one of the two
        // flags is set for YCbCr, and neither for gray or RGB.
        convert_ycc_ = space == ColorSpace::ycc && keep_ycc == 0;
        header.ycc_samples = space == ColorSpace::ycc && keep_ycc != 0 ? 1 : 0;
        // decode_lossless_scan takes the width and height of the first component for all of them,
        // and write_lossless reads them with one common index, so their sizes must agree.
        if (lossless_ && components_.size() > 1) {
            for (const Component& c : components_) {
                if (c.h != 1 || c.v != 1) {
                    fail("subsampled lossless frames are not supported");
                }
            }
        }
        for (Component& c : components_) {
            // upsample_row works with the whole-number ratios max_h_ / c.h and max_v_ / c.v.
            // Factors 3 and 2 in one frame would need a ratio of 1.5 and are refused here.
            if (max_h_ % c.h != 0 || max_v_ % c.v != 0) {
                fail("fractional sampling is not supported");
            }
        }
        check_first_scan();
        allocate_planes();
        // The caller's buffer is requested after the header checks and the decoder's own storage.
        // It is first written after decode_scans returns, so a failure inside a scan leaves it as
        // the caller supplied it.
        std::uint16_t* out = allocate(context, &header);
        if (out == nullptr) {
            return velmor_jpeg_deep_no_buffer;
        }
        // All scans must be finished before a writer runs: a progressive file spreads the bits of
        // one coefficient over several scans, and components may arrive in separate scans.
        decode_scans();
        if (lossless_) {
            write_lossless(out, header.components);
        } else {
            write_lossy(out, header.components);
        }
        return velmor_jpeg_deep_ok;
    }

private:
    enum class ColorSpace { gray, ycc, rgb, cmyk, unknown };

    // JPEG stores its numbers high byte first. The caller must have checked that both bytes lie
    // inside the data.
    [[nodiscard]] std::uint16_t u16(std::size_t at) const { return std::uint16_t((data_[at] << 8) | data_[at + 1]); }

    // Markers up to the first start of scan; `at_` is left on it.
    void read_header() {
        if (size_ < 4 || data_[0] != 0xFF || data_[1] != 0xD8) {
            fail("not a JPEG file");
        }
        at_ = 2;
        bool frame = false;
        for (;;) {
            const std::uint8_t marker = next_marker();
            if (marker == 0xD9) {
                fail("JPEG datastream contains no image");
            }
            // These codes stand alone without a length field, so calling segment would read
            // unrelated bytes as a length.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                continue;
            }
            const auto [start, length] = segment();
            if (marker == 0xDA) {
                if (!frame) {
                    fail("start of scan before a frame header");
                }
                // The payload starts two marker bytes and two length bytes after the FF: with the
                // marker at 100 the length is at 102 and `start` is 104.
                at_ = start - 4;  // back onto the marker for decode_scans
                return;
            }
            read_segment(marker, start, length, frame);
        }
    }

    // The next marker code, fill bytes skipped; `at_` is left after it.
    std::uint8_t next_marker() {
        for (;;) {
            // Stray bytes, and entropy-coded data a scan left unread, up to the next marker.
            while (at_ < size_ && data_[at_] != 0xFF) {
                ++at_;
            }
            while (at_ < size_ && data_[at_] == 0xFF) {
                ++at_;
            }
            if (at_ >= size_) {
                // The end of the data looks like an end-of-image marker. In read_header that means
                // there is no image, while decode_scans returns normally, so a file cut short
                // keeps what was decoded so far.
                return 0xD9;
            }
            const std::uint8_t code = data_[at_++];
            if (code != 0x00) {
                return code;
            }
        }
    }

    // The segment after a marker with a length: its payload and payload size.
    std::pair<std::size_t, std::size_t> segment() {
        if (at_ + 2 > size_) {
            fail("the data ends inside a marker");
        }
        // The length counts its own two bytes. A value of 67 means 65 bytes of payload, and `at_`
        // moves to the byte after them, so a caller may leave a segment unread.
        const std::size_t length = u16(at_);
        if (length < 2 || length > size_ - at_) {
            fail("bad marker length");
        }
        const std::size_t start = at_ + 2;
        at_ += length;
        return {start, length - 2};
    }

    // Serves both the header and the gaps between scans, which may redefine tables or the restart
    // interval. Segments it does not know are passed over, since segment has already moved `at_`.
    void read_segment(std::uint8_t marker, std::size_t start, std::size_t length, bool& frame) {
        const std::uint8_t* p = data_ + start;
        switch (marker) {
        case 0xC4: read_huffman(p, length); return;
        case 0xDB: read_quant(p, length); return;
        case 0xDD:
            if (length < 2) {
                fail("bad restart interval");
            }
            restart_interval_ = u16(start);
            return;
        case 0xE0:
            // Five bytes are compared because the terminating zero is part of the tag.
            if (length >= 5 && std::memcmp(p, "JFIF", 5) == 0) {
                saw_jfif_ = true;
            }
            return;
        case 0xEE:
            // The transform byte sits at offset 11, hence the minimum of 12. Without such a
            // segment `adobe_transform_` stays -1, which color_space can tell apart from a stored
            // 0.
            if (length >= 12 && std::memcmp(p, "Adobe", 5) == 0) {
                adobe_transform_ = p[11];
            }
            return;
        case 0xCC: arithmetic_ = true; return;
        default: break;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8) {
            // read_frame appends to `components_`, so a second call would mix the components of
            // two frames.
            if (frame) {
                fail("a second frame header");
            }
            frame = true;
            read_frame(marker, p, length);
        }
    }

    // One segment may carry several tables, each with 17 fixed bytes (kind and slot, then 16
    // counts) followed by as many values as the counts add up to. The remaining length is compared
    // with 17 first, so the later subtraction cannot wrap below zero.
    void read_huffman(const std::uint8_t* p, std::size_t length) {
        std::size_t i = 0;
        while (i < length) {
            if (length - i < 17) {
                fail("bad Huffman table");
            }
            const int kind = p[i] >> 4;
            const int index = p[i] & 15;
            const std::uint8_t* counts = p + i + 1;
            int total = 0;
            for (int n = 0; n < 16; ++n) {
                total += counts[n];
            }
            if (kind > 1 || index > 3 || total > 256 || length - i - 17 < std::size_t(total)) {
                fail("bad Huffman table");
            }
            build_table(kind == 0 ? dc_tables_[std::size_t(index)] : ac_tables_[std::size_t(index)], counts,
                        p + i + 17, total);
            i += 17 + std::size_t(total);
        }
    }

    // The high half of the first byte selects steps of one or two bytes. Steps arrive in zigzag
    // order and are stored row by row, which lets inverse_dct multiply a coefficient by the step
    // at the same index.
    void read_quant(const std::uint8_t* p, std::size_t length) {
        std::size_t i = 0;
        while (i < length) {
            const int wide = p[i] >> 4;
            const int index = p[i] & 15;
            const std::size_t bytes = wide != 0 ? 128 : 64;
            if (wide > 1 || index > 3 || length - i - 1 < bytes) {
                fail("bad quantization table");
            }
            auto& table = quant_[std::size_t(index)];
            for (std::size_t k = 0; k < 64; ++k) {
                const std::uint16_t q = wide != 0 ? std::uint16_t((p[i + 1 + 2 * k] << 8) | p[i + 2 + 2 * k])
                                                  : p[i + 1 + k];
                table[kNaturalOrder[k]] = q;
            }
            quant_defined_[std::size_t(index)] = true;
            i += 1 + bytes;
        }
    }

    void read_frame(std::uint8_t marker, const std::uint8_t* p, std::size_t length) {
        if (marker >= 0xC5 && marker <= 0xC7) {
            fail("hierarchical frames are not supported");
        }
        if (marker >= 0xCD) {
            fail("hierarchical frames are not supported");
        }
        // The marker code alone tells the coding process. C9, CA and CB are the arithmetic
        // versions of sequential, progressive and lossless frames; the flag is only recorded here,
        // so run can check for CMYK before it reports arithmetic coding.
        lossless_ = marker == 0xC3 || marker == 0xCB;
        progressive_ = marker == 0xC2 || marker == 0xCA;
        arithmetic_ = arithmetic_ || marker >= 0xC9;
        if (length < 6) {
            fail("bad frame header");
        }
        precision_ = p[0];
        height_ = (p[1] << 8) | p[2];
        width_ = (p[3] << 8) | p[4];
        const int count = p[5];
        if (width_ == 0 || height_ == 0) {
            fail("empty image");
        }
        if (count < 1 || count > 4 || length < 6 + 3 * std::size_t(count)) {
            fail("bad frame header");
        }
        if (lossless_ ? (precision_ < 2 || precision_ > 16) : (precision_ != 8 && precision_ != 12)) {
            fail("unsupported sample precision");
        }
        // Each component has three bytes: its id, both sampling factors in one byte (0x21 is 2
        // across and 1 down), and its quantization slot. The order here becomes the order of the
        // output channels. The largest factors set the MCU size and must be complete before
        // allocate_planes divides by them.
        for (int i = 0; i < count; ++i) {
            Component c;
            c.id = p[6 + 3 * i];
            c.h = p[7 + 3 * i] >> 4;
            c.v = p[7 + 3 * i] & 15;
            c.quant = p[8 + 3 * i];
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quant > 3) {
                fail("bad frame header");
            }
            max_h_ = std::max(max_h_, c.h);
            max_v_ = std::max(max_v_, c.v);
            components_.push_back(c);
        }
    }

    // Evidence is used in a fixed order: the component count, a JFIF segment, the Adobe transform
    // byte, the ids R, G, B, and last the kind of coding. A JFIF segment therefore wins over an
    // Adobe segment. Two components give `unknown`, which run refuses.
    [[nodiscard]] ColorSpace color_space() const {
        const std::size_t n = components_.size();
        if (n == 1) {
            return ColorSpace::gray;
        }
        if (n == 4) {
            return ColorSpace::cmyk;
        }
        if (n != 3) {
            return ColorSpace::unknown;
        }
        if (saw_jfif_) {
            return ColorSpace::ycc;
        }
        if (adobe_transform_ >= 0) {
            return adobe_transform_ == 0 ? ColorSpace::rgb : ColorSpace::ycc;
        }
        const int a = components_[0].id;
        const int b = components_[1].id;
        const int c = components_[2].id;
        if (a == 'R' && b == 'G' && c == 'B') {
            return ColorSpace::rgb;
        }
        // Without markers a lossless frame is taken as RGB, a lossy one as YCbCr.
        return lossless_ ? ColorSpace::rgb : ColorSpace::ycc;
    }

    void allocate_planes() {
        const int block = lossless_ ? 1 : 8;
        // Sizes are rounded up. For a frame 100 wide with factors 2 and 1, an MCU spans 16 pixels
        // and 7 are needed. The first component has 100 samples in 13 blocks but stores 14, the
        // second 50 samples in 7 blocks and stores 7.
        mcus_wide_ = (width_ + block * max_h_ - 1) / (block * max_h_);
        mcus_high_ = (height_ + block * max_v_ - 1) / (block * max_v_);
        for (Component& c : components_) {
            c.width = (width_ * c.h + max_h_ - 1) / max_h_;
            c.height = (height_ * c.v + max_v_ - 1) / max_v_;
            if (lossless_) {
                c.samples.assign(std::size_t(c.width) * std::size_t(c.height), 0);
                continue;
            }
            c.blocks_wide = (c.width + 7) / 8;
            c.blocks_high = (c.height + 7) / 8;
            c.stored_wide = mcus_wide_ * c.h;
            c.stored_high = mcus_high_ * c.v;
            // The zeros matter: refinement passes test whether a coefficient is still zero, and
            // blocks that no scan reaches must decode as flat.
            c.coefficients.assign(std::size_t(c.stored_wide) * std::size_t(c.stored_high) * 64, 0);
        }
    }

    // The first scan's header and tables are checked before the output exists, as libjpeg does.
    void check_first_scan() {
        // read_scan also stores the table numbers in the components. Putting `at_` back makes
        // decode_scans read the same header again and store the same numbers, so this first look
        // has no lasting effect.
        const std::size_t start_of_scan = at_;
        (void)next_marker();
        const auto [start, length] = segment();
        require_tables(read_scan(data_ + start, length));
        at_ = start_of_scan;
    }

    void decode_scans() {
        for (;;) {
            const std::uint8_t marker = next_marker();
            if (marker == 0xD9) {
                return;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
                continue;
            }
            const auto [start, length] = segment();
            if (marker == 0xDA) {
                decode_scan(read_scan(data_ + start, length));
                continue;
            }
            // read_segment wants a reference, and the frame was read long ago. Frame markers are
            // refused just below, before read_segment could see one.
            bool frame = true;
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                fail("a second frame header");
            }
            read_segment(marker, start, length, frame);
        }
    }

    // Checks one scan header against the frame and remembers the Huffman slots in the components,
    // so a returned Scan is valid to decode only until the next call.
    Scan read_scan(const std::uint8_t* p, std::size_t length) {
        if (length < 1) {
            fail("bad scan header");
        }
        const int count = p[0];
        if (count < 1 || count > 4 || length != 4 + 2 * std::size_t(count)) {
            fail("bad scan header");
        }
        Scan scan;
        for (int i = 0; i < count; ++i) {
            const int id = p[1 + 2 * i];
            const auto found = std::find_if(components_.begin(), components_.end(),
                                            [id](const Component& c) { return c.id == id; });
            if (found == components_.end()) {
                fail("a scan names an unknown component");
            }
            const int index = static_cast<int>(found - components_.begin());
            // A repeated component would be decoded twice in each MCU, over its own blocks and
            // with one shared prediction.
            if (std::find(scan.components.begin(), scan.components.end(), index) != scan.components.end()) {
                fail("a scan names a component twice");
            }
            found->dc_table = p[2 + 2 * i] >> 4;
            found->ac_table = p[2 + 2 * i] & 15;
            if (found->dc_table > 3 || found->ac_table > 3) {
                fail("bad scan header");
            }
            scan.components.push_back(index);
        }
        const std::uint8_t* tail = p + 1 + 2 * count;
        scan.ss = tail[0];
        scan.se = tail[1];
        scan.ah = tail[2] >> 4;
        scan.al = tail[2] & 15;
        if (lossless_) {
            // al must stay below the precision because decode_lossless_scan shifts 1 by precision
            // - al - 1: 12 bits with al = 11 still gives a shift of 0.
            if (scan.ss < 1 || scan.ss > 7 || scan.al >= precision_) {
                fail("bad lossless scan header");
            }
        } else if (progressive_) {
            // DC and AC coefficients never share a progressive scan: ss = 0 requires se = 0. An AC
            // scan has a single component, which is why one `eob_run_` counter is enough for the
            // decoder.
            if (scan.ss > scan.se || scan.se > 63 || (scan.ss == 0 && scan.se != 0) ||
                (scan.ss > 0 && count != 1) || scan.al > 13 || scan.ah > 13) {
                fail("bad progressive scan header");
            }
        } else if (scan.ss != 0 || scan.se != 63) {
            fail("bad sequential scan header");
        }
        int blocks = 0;
        for (const int index : scan.components) {
            const Component& c = components_[std::size_t(index)];
            blocks += c.h * c.v;
        }
        // The limit concerns interleaved scans; with a single component the unit is one block,
        // whatever its factors. Factors 2 by 2, 1 by 1 and 1 by 1 add up to 6.
        if (count > 1 && blocks > 10) {
            fail("too many blocks in an MCU");
        }
        return scan;
    }

    // Looks at the tables as they stand when the scan starts, so a later redefinition is seen. A
    // progressive DC refinement reads plain bits and needs no Huffman table, a progressive DC scan
    // needs no AC table, and lossless scans use DC tables and no quantization.
    void require_tables(const Scan& scan) {
        for (const int index : scan.components) {
            const Component& c = components_[std::size_t(index)];
            const bool dc = lossless_ || scan.ss == 0;
            const bool ac = !lossless_ && scan.se > 0;
            if ((dc && scan.ah == 0 && !dc_tables_[std::size_t(c.dc_table)].defined) ||
                (ac && !ac_tables_[std::size_t(c.ac_table)].defined)) {
                fail("a scan uses an undefined Huffman table");
            }
            if (!lossless_ && !quant_defined_[std::size_t(c.quant)]) {
                fail("a component uses an undefined quantization table");
            }
        }
    }

    // A scan starts with fresh predictions and no pending end-of-band run. The reader begins right
    // after the scan header; its final position goes back to `at_`, from where next_marker skips
    // any entropy-coded data left over.
    void decode_scan(const Scan& scan) {
        require_tables(scan);
        BitReader reader(data_, size_, at_);
        for (const int index : scan.components) {
            components_[std::size_t(index)].dc_prediction = 0;
        }
        eob_run_ = 0;
        if (lossless_) {
            decode_lossless_scan(scan, reader);
        } else {
            decode_lossy_scan(scan, reader);
        }
        at_ = reader.position();
    }

    // Between restart intervals every prediction starts again.
    void maybe_restart(const Scan& scan, BitReader& reader, int& left) {
        // Call it once before each MCU, with `left` starting at the interval. With an interval of
        // 4, four calls bring it to 0 and the fifth, before MCU 4, restarts and leaves 3. In a
        // lossless scan the unit is one pixel position. `restarted_` is set here and cleared by
        // the lossless loop, which needs to know where prediction begins again.
        if (restart_interval_ == 0) {
            return;
        }
        if (left == 0) {
            reader.restart();
            for (const int index : scan.components) {
                components_[std::size_t(index)].dc_prediction = 0;
            }
            eob_run_ = 0;
            left = restart_interval_;
            restarted_ = true;
        }
        --left;
    }

    void decode_lossy_scan(const Scan& scan, BitReader& reader) {
        int left = restart_interval_;
        // A scan with one component codes just the blocks that hold samples, without the padding
        // that fills up an MCU. In the case of 13 blocks of samples and 14 stored, an interleaved
        // scan delivers 14 per row and this one 13. Using the wrong count would shift all later
        // blocks.
        if (scan.components.size() == 1) {
            Component& c = components_[std::size_t(scan.components[0])];
            for (int by = 0; by < c.blocks_high; ++by) {
                for (int bx = 0; bx < c.blocks_wide; ++bx) {
                    maybe_restart(scan, reader, left);
                    decode_block(scan, c, block_at(c, bx, by), reader);
                }
            }
            return;
        }
        for (int my = 0; my < mcus_high_; ++my) {
            for (int mx = 0; mx < mcus_wide_; ++mx) {
                maybe_restart(scan, reader, left);
                for (const int index : scan.components) {
                    Component& c = components_[std::size_t(index)];
                    for (int v = 0; v < c.v; ++v) {
                        for (int h = 0; h < c.h; ++h) {
                            decode_block(scan, c, block_at(c, mx * c.h + h, my * c.v + v), reader);
                        }
                    }
                }
            }
        }
    }

    [[nodiscard]] static std::int16_t* block_at(Component& c, int bx, int by) {
        // Rows are `stored_wide` blocks apart in both scan layouts, so a scan of one component
        // leaves the padding blocks untouched.
        return c.coefficients.data() + (std::size_t(by) * std::size_t(c.stored_wide) + std::size_t(bx)) * 64;
    }

    void decode_block(const Scan& scan, Component& c, std::int16_t* block, BitReader& reader) {
        const HuffmanTable& dc = dc_tables_[std::size_t(c.dc_table)];
        const HuffmanTable& ac = ac_tables_[std::size_t(c.ac_table)];
        if (!progressive_) {
            // The mask keeps a corrupt category within the 15 bits that extended can handle. The
            // coded value is the difference from the previous block of the same component.
            c.dc_prediction += reader.extended(reader.decode(dc) & 15);
            block[0] = static_cast<std::int16_t>(c.dc_prediction);
            for (int k = 1; k < 64; ++k) {
                const int rs = reader.decode(ac);
                const int r = rs >> 4;
                const int s = rs & 15;
                // The high half of the code is a run of zeros, the low half the size of the value
                // after it: 0x32 skips three coefficients and reads a 2-bit value. With size 0, a
                // run of 15 means sixteen zeros, 15 added here and one by the loop, and any other
                // run ends the block.
                if (s != 0) {
                    k += r;
                    block[kNaturalOrder[std::size_t(k)]] = static_cast<std::int16_t>(reader.extended(s));
                } else if (r == 15) {
                    k += 15;
                } else {
                    break;
                }
            }
            return;
        }
        if (scan.ss == 0) {
            if (scan.ah == 0) {
                c.dc_prediction += reader.extended(reader.decode(dc) & 15);
                // The first pass delivers the value without its low al bits, and each refinement
                // adds one of them. With al = 1 a prediction of 5 is stored as 10, and a later
                // pass with al = 0 that reads a 1 makes it 11. The prediction itself stays
                // unscaled.
                block[0] = static_cast<std::int16_t>(c.dc_prediction * (1 << scan.al));
            } else if (reader.bits(1) != 0) {
                block[0] = static_cast<std::int16_t>(block[0] | (1 << scan.al));
            }
            return;
        }
        if (scan.ah == 0) {
            decode_ac_first(scan, ac, block, reader);
        } else {
            decode_ac_refine(scan, ac, block, reader);
        }
    }

    void decode_ac_first(const Scan& scan, const HuffmanTable& ac, std::int16_t* block, BitReader& reader) {
        // An earlier block announced that this one has nothing in the band, so no bits are read
        // for it.
        if (eob_run_ > 0) {
            --eob_run_;
            return;
        }
        for (int k = scan.ss; k <= scan.se; ++k) {
            const int rs = reader.decode(ac);
            const int r = rs >> 4;
            const int s = rs & 15;
            if (s != 0) {
                k += r;
                if (k > 63) {
                    break;
                }
                block[kNaturalOrder[std::size_t(k)]] = static_cast<std::int16_t>(reader.extended(s) * (1 << scan.al));
            } else if (r == 15) {
                k += 15;
            } else {
                // Run 3 with extra bits 5 means 8 + 5 = 13 blocks. The current block is one of
                // them and is finished here, so 12 remain.
                eob_run_ = (1 << r) + reader.bits(r) - 1;
                break;
            }
        }
    }

    // Adds one bit of precision to a band. Coefficients that are already non-zero each take a
    // correction bit as they are passed, while zeros are counted off against the run; the two
    // kinds of bits are interleaved in the stream, so the order of reads in this method must not
    // change.
    void decode_ac_refine(const Scan& scan, const HuffmanTable& ac, std::int16_t* block, BitReader& reader) {
        const int p1 = 1 << scan.al;
        const int m1 = -p1;
        int k = scan.ss;
        const auto refine = [&](std::int16_t& coefficient) {
            // The bit is read first in any case, to stay in step with the stream. The second test
            // prevents adding the same bit twice. The magnitude grows away from zero: with al = 1,
            // -4 becomes -6.
            if (reader.bits(1) != 0 && (coefficient & p1) == 0) {
                coefficient = static_cast<std::int16_t>(coefficient + (coefficient >= 0 ? p1 : m1));
            }
        };
        if (eob_run_ == 0) {
            for (; k <= scan.se; ++k) {
                const int rs = reader.decode(ac);
                int r = rs >> 4;
                int s = rs & 15;
                if (s != 0) {
                    // The sign of the new coefficient precedes the correction bits of the
                    // coefficients it jumps over, so it must be read before the loop below. Its
                    // value is a single bit at position al, positive or negative.
                    s = reader.bits(1) != 0 ? p1 : m1;
                } else if (r != 15) {
                    // No 1 is subtracted here, unlike in decode_ac_first, because this block still
                    // has corrections to read and is counted off at the end of the method.
                    eob_run_ = (1 << r) + reader.bits(r);
                    break;
                }
                while (k <= scan.se) {
                    std::int16_t& coefficient = block[kNaturalOrder[std::size_t(k)]];
                    if (coefficient != 0) {
                        refine(coefficient);
                    } else if (--r < 0) {
                        break;
                    }
                    ++k;
                }
                if (s != 0 && k <= 63) {
                    block[kNaturalOrder[std::size_t(k)]] = static_cast<std::int16_t>(s);
                }
            }
        }
        if (eob_run_ > 0) {
            // Even in a block without new coefficients, the non-zero ones in the rest of the band
            // have a correction bit each. Skipping them would put the reader out of step for the
            // following blocks.
            for (; k <= scan.se; ++k) {
                std::int16_t& coefficient = block[kNaturalOrder[std::size_t(k)]];
                if (coefficient != 0) {
                    refine(coefficient);
                }
            }
            --eob_run_;
        }
    }

    void decode_lossless_scan(const Scan& scan, BitReader& reader) {
        const int predictor = scan.ss;
        const int shift = scan.al;
        // The middle of the reduced range, used where there is no neighbour yet: 12 bits without a
        // shift gives 2048.
        const int initial = 1 << (precision_ - shift - 1);
        int left = restart_interval_;
        int first_row = 0;  // where prediction starts over: the stream's start and every restart
        int first_column = 0;
        std::vector<Component*> parts;
        for (const int index : scan.components) {
            parts.push_back(&components_[std::size_t(index)]);
        }
        // Every component has the frame's size here.
        const int w = parts.front()->width;
        const int h = parts.front()->height;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                restarted_ = false;
                maybe_restart(scan, reader, left);
                if (restarted_) {
                    first_row = y;
                    first_column = x;
                }
                for (Component* c : parts) {
                    // Components are interleaved pixel by pixel, and each predicts from its own
                    // plane. The negative indices below, such as row[x - w], reach into the row
                    // above, which the first-row test guarantees to exist.
                    std::uint16_t* row = c->samples.data() + std::size_t(y) * std::size_t(w);
                    int prediction = 0;
                    // In the row where prediction starts over, the row above may not be used, so
                    // the left neighbour serves whatever the predictor is. In later rows the first
                    // column has no left neighbour and takes the sample above.
                    if (y == first_row) {
                        prediction = x == first_column ? initial : row[x - 1];
                    } else if (x == 0) {
                        prediction = row[x - w];
                    } else {
                        const int a = row[x - 1];
                        const int b = row[x - w];
                        const int cc = row[x - w - 1];
                        switch (predictor) {
                        case 1: prediction = a; break;
                        case 2: prediction = b; break;
                        case 3: prediction = cc; break;
                        case 4: prediction = a + b - cc; break;
                        // The difference may be negative, and the shift then rounds downwards: a -
                        // 3 >> 1 term is -2, not -1. Replacing it with a division would change the
                        // samples.
                        case 5: prediction = a + ((b - cc) >> 1); break;
                        case 6: prediction = b + ((a - cc) >> 1); break;
                        default: prediction = (a + b) >> 1; break;
                        }
                    }
                    const int category = reader.decode(dc_tables_[std::size_t(c->dc_table)]);
                    // Category 16 stands for the single difference 32768 and has no extra bits.
                    // Sums wrap modulo 65536 in the cast: 40000 + 32768 is stored as 7232.
                    const int difference = category >= 16 ? 32768 : reader.extended(category);
                    row[x] = static_cast<std::uint16_t>(prediction + difference);
                }
            }
        }
        // Moves the samples back to full precision after the scan, since prediction needs the
        // reduced values of the neighbours. With a shift of 2, sample 5 becomes 20. The mask keeps
        // samples within the precision, which the table lookups of convert_row depend on.
        for (Component* c : parts) {
            const std::uint16_t mask = static_cast<std::uint16_t>((1u << precision_) - 1u);
            for (std::uint16_t& sample : c->samples) {
                sample = static_cast<std::uint16_t>((sample << shift) & mask);
            }
        }
    }

    // The integer inverse DCT of libjpeg (islow) at this precision, with the
    // output level shift and clamp.
    void inverse_dct(const std::int16_t* in, const std::uint16_t* quant, std::uint16_t* out,
                     std::size_t stride) const {
        constexpr int kConstBits = 13;
        // Number of fraction bits kept between the column pass and the row pass; 12-bit samples
        // get one fewer. It takes part in both descaling steps, so they have to change together.
        const int pass1 = precision_ == 8 ? 2 : 1;
        const int center = 1 << (precision_ - 1);
        const int maximum = (1 << precision_) - 1;
        std::array<std::int32_t, 64> work{};
        const auto descale = [](std::int64_t x, int n) {
            return static_cast<std::int32_t>((x + (std::int64_t{1} << (n - 1))) >> n);
        };
        for (int col = 0; col < 8; ++col) {
            const auto q = [&](int row) { return std::int64_t{in[row * 8 + col]} * quant[row * 8 + col]; };
            // With only the first coefficient set, a column is constant, and the full transform
            // would give exactly this value. Skipping it changes speed but not the result.
            if (in[8 + col] == 0 && in[16 + col] == 0 && in[24 + col] == 0 && in[32 + col] == 0 &&
                in[40 + col] == 0 && in[48 + col] == 0 && in[56 + col] == 0) {
                const auto dc = static_cast<std::int32_t>(q(0) * (1 << pass1));
                for (int row = 0; row < 8; ++row) {
                    work[std::size_t(row * 8 + col)] = dc;
                }
                continue;
            }
            std::int64_t t[8];
            idct_1d(q(0), q(1), q(2), q(3), q(4), q(5), q(6), q(7), kConstBits, t);
            for (int row = 0; row < 8; ++row) {
                work[std::size_t(row * 8 + col)] = descale(t[row], kConstBits - pass1);
            }
        }
        for (int row = 0; row < 8; ++row) {
            const std::int32_t* w = work.data() + row * 8;
            std::uint16_t* o = out + std::size_t(row) * stride;
            std::int64_t t[8];
            idct_1d(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], kConstBits, t);
            for (int col = 0; col < 8; ++col) {
                // Removes the constant scale of 13 bits, the bits kept by the first pass, and 3
                // more because the two passes together enlarge by 8. For 8-bit samples, a lone
                // dequantized 80 becomes 320 after the columns, 320 / 32 = 10 here, and 138 with
                // the centre added.
                const std::int64_t value = ((t[col] + (std::int64_t{1} << (kConstBits + pass1 + 2))) >>
                                            (kConstBits + pass1 + 3)) +
                                           center;
                o[col] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(value, 0, maximum));
            }
        }
    }

    // One 8-point pass; results scaled up by 2^const_bits.
    static void idct_1d(std::int64_t s0, std::int64_t s1, std::int64_t s2, std::int64_t s3, std::int64_t s4,
                        std::int64_t s5, std::int64_t s6, std::int64_t s7, int const_bits, std::int64_t* out) {
        // The even inputs are combined first, then the odd ones. The multipliers are fixed-point
        // numbers with 13 fraction bits, such as 4433 for about 0.5412, so `const_bits` has to be
        // 13 for both halves to have the same scale.
        std::int64_t z1 = (s2 + s6) * 4433;
        const std::int64_t tmp2e = z1 + s6 * -15137;
        const std::int64_t tmp3e = z1 + s2 * 6270;
        const std::int64_t tmp0e = (s0 + s4) * (std::int64_t{1} << const_bits);
        const std::int64_t tmp1e = (s0 - s4) * (std::int64_t{1} << const_bits);
        const std::int64_t tmp10 = tmp0e + tmp3e;
        const std::int64_t tmp13 = tmp0e - tmp3e;
        const std::int64_t tmp11 = tmp1e + tmp2e;
        const std::int64_t tmp12 = tmp1e - tmp2e;
        std::int64_t tmp0 = s7;
        std::int64_t tmp1 = s5;
        std::int64_t tmp2 = s3;
        std::int64_t tmp3 = s1;
        z1 = tmp0 + tmp3;
        std::int64_t z2 = tmp1 + tmp2;
        std::int64_t z3 = tmp0 + tmp2;
        std::int64_t z4 = tmp1 + tmp3;
        const std::int64_t z5 = (z3 + z4) * 9633;
        tmp0 *= 2446;
        tmp1 *= 16819;
        tmp2 *= 25172;
        tmp3 *= 12299;
        z1 *= -7373;
        z2 *= -20995;
        z3 *= -16069;
        z4 *= -3196;
        z3 += z5;
        z4 += z5;
        tmp0 += z1 + z3;
        tmp1 += z2 + z4;
        tmp2 += z2 + z3;
        tmp3 += z1 + z4;
        // Outputs i and 7 - i share the same even part and differ in the sign of the odd part,
        // which is why four sums and four differences complete the pass.
        out[0] = tmp10 + tmp3;
        out[7] = tmp10 - tmp3;
        out[1] = tmp11 + tmp2;
        out[6] = tmp11 - tmp2;
        out[2] = tmp12 + tmp1;
        out[5] = tmp12 - tmp1;
        out[3] = tmp13 + tmp0;
        out[4] = tmp13 - tmp0;
    }

    // One output row of a component at the frame's width, upsampled as
    // libjpeg's fancy upsampling does; `rows` holds the component's samples
    // from row `first_row` on.
    void upsample_row(const Component& c, const std::uint16_t* plane, std::size_t stride, int first_row,
                      int last_row, int y, std::uint16_t* out) const {
        const int hr = max_h_ / c.h;
        const int vr = max_v_ / c.v;
        const int n = c.width;
        const int cy = y / vr;
        // Limits a row number to the rows present in this band. At the top and bottom of the image
        // the edge row then stands in for its missing neighbour.
        const auto row = [&](int r) {
            return plane + std::size_t(std::clamp(r, first_row, last_row) - first_row) * stride;
        };
        const std::uint16_t* in = row(cy);
        if (hr == 1 && vr == 1) {
            std::copy(in, in + width_, out);
            return;
        }
        // Each output is three parts the nearer sample and one part the farther, and the outermost
        // samples are copied. Inputs 10 and 20 give 10, 13, 17, 20. The rounding terms 1 and 2
        // alternate so that the results do not drift in one direction. A single input has no
        // neighbour and is handled apart.
        if (hr == 2 && vr == 1) {
            if (n == 1) {
                out[0] = in[0];
                if (width_ > 1) {
                    out[1] = in[0];
                }
                return;
            }
            out[0] = in[0];
            out[1] = static_cast<std::uint16_t>((in[0] * 3 + in[1] + 2) >> 2);
            for (int i = 1; i < n - 1; ++i) {
                store_pair(out, i, (3 * in[i] + in[i - 1] + 1) >> 2, (3 * in[i] + in[i + 1] + 2) >> 2);
            }
            store_pair(out, n - 1, (3 * in[n - 1] + in[n - 2] + 1) >> 2, in[n - 1]);
            return;
        }
        // The even output row of a pair lies nearer to the source row above, the odd one nearer to
        // the row below; this picks the second row to blend.
        const bool upper = y % vr == 0;
        if (hr == 2 && vr == 2) {
            const std::uint16_t* near = row(upper ? cy - 1 : cy + 1);
            // Three parts of the nearer row and one of the farther, left unscaled. The horizontal
            // step weighs 3 to 1 again, so the total weight is 16 and a single shift by 4 ends it.
            // Where no column neighbour exists the sum counts four times: samples 100 and 60 give
            // 360, then 1448 >> 4 = 90.
            const auto sum = [&](int i) { return 3 * int(in[i]) + int(near[i]); };
            if (n == 1) {
                out[0] = static_cast<std::uint16_t>((sum(0) * 4 + 8) >> 4);
                if (width_ > 1) {
                    out[1] = static_cast<std::uint16_t>((sum(0) * 4 + 7) >> 4);
                }
                return;
            }
            store_pair(out, 0, (sum(0) * 4 + 8) >> 4, (sum(0) * 3 + sum(1) + 7) >> 4);
            for (int i = 1; i < n - 1; ++i) {
                store_pair(out, i, (sum(i) * 3 + sum(i - 1) + 8) >> 4, (sum(i) * 3 + sum(i + 1) + 7) >> 4);
            }
            store_pair(out, n - 1, (sum(n - 1) * 3 + sum(n - 2) + 8) >> 4, (sum(n - 1) * 4 + 7) >> 4);
            return;
        }
        if (hr == 1 && vr == 2) {
            const std::uint16_t* near = row(upper ? cy - 1 : cy + 1);
            const int bias = upper ? 1 : 2;
            for (int i = 0; i < width_; ++i) {
                out[i] = static_cast<std::uint16_t>((3 * in[i] + near[i] + bias) >> 2);
            }
            return;
        }
        // Other ratios repeat samples without blending: with a ratio of 4, output 0 to 3 all take
        // input 0.
        for (int x = 0; x < width_; ++x) {
            out[x] = in[x / hr];
        }
    }

    // Writes output samples 2i and 2i + 1, the second only inside the image.
    void store_pair(std::uint16_t* out, int i, int even, int odd) const {
        out[2 * i] = static_cast<std::uint16_t>(even);
        if (2 * i + 1 < width_) {
            out[2 * i + 1] = static_cast<std::uint16_t>(odd);
        }
    }

    // libjpeg's YCbCr to RGB tables at this precision, fixed point with 16 bits.
    struct YccTables {
        std::vector<std::int64_t> cr_r, cb_b, cr_g, cb_g;
    };

    // Builds one entry for each possible sample value, relative to the centre. Red and blue terms
    // are rounded to whole numbers here: in 8 bits, a Cr of 228 is 100 above the centre and adds
    // 140 to red. The two green terms keep their 16 fraction bits and are added first, so just one
    // of them carries the rounding half.
    [[nodiscard]] YccTables ycc_tables() const {
        constexpr int kScaleBits = 16;
        constexpr std::int64_t kHalf = std::int64_t{1} << (kScaleBits - 1);
        const auto fix = [](double x) { return static_cast<std::int64_t>(x * (1 << kScaleBits) + 0.5); };
        const int size = 1 << precision_;
        const int center = size / 2;
        YccTables tables;
        tables.cr_r.resize(std::size_t(size));
        tables.cb_b.resize(std::size_t(size));
        tables.cr_g.resize(std::size_t(size));
        tables.cb_g.resize(std::size_t(size));
        for (int i = 0; i < size; ++i) {
            const std::int64_t x = i - center;
            tables.cr_r[std::size_t(i)] = (fix(1.40200) * x + kHalf) >> kScaleBits;
            tables.cb_b[std::size_t(i)] = (fix(1.77200) * x + kHalf) >> kScaleBits;
            tables.cr_g[std::size_t(i)] = -fix(0.71414) * x;
            tables.cb_g[std::size_t(i)] = -fix(0.34414) * x + kHalf;
        }
        return tables;
    }

    void convert_row(const YccTables& t, std::uint16_t* pixels, int count) const {
        const std::int64_t maximum = (1 << precision_) - 1;
        for (int x = 0; x < count; ++x) {
            std::uint16_t* p = pixels + 3 * x;
            // All three values are taken before the first write, because the conversion is done in
            // place. Cb and Cr index the tables directly and must be below 2 to the power of the
            // precision; clamping in inverse_dct and the mask in the lossless scan see to that.
            const std::int64_t y = p[0];
            const std::size_t cb = p[1];
            const std::size_t cr = p[2];
            p[0] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(y + t.cr_r[cr], 0, maximum));
            p[1] = static_cast<std::uint16_t>(
                std::clamp<std::int64_t>(y + ((t.cb_g[cb] + t.cr_g[cr]) >> 16), 0, maximum));
            p[2] = static_cast<std::uint16_t>(std::clamp<std::int64_t>(y + t.cb_b[cb], 0, maximum));
        }
    }

    // Interleaves planes of equal size into pixels. `channels` equals the component count here: 1
    // for gray and 3 for the rest.
    void write_lossless(std::uint16_t* out, int channels) const {
        const std::size_t pixels = std::size_t(width_) * std::size_t(height_);
        for (std::size_t i = 0; i < pixels; ++i) {
            for (int k = 0; k < channels; ++k) {
                out[i * std::size_t(channels) + std::size_t(k)] = components_[std::size_t(k)].samples[i];
            }
        }
        if (convert_ycc_) {
            const YccTables tables = ycc_tables();
            for (int y = 0; y < height_; ++y) {
                convert_row(tables, out + std::size_t(y) * std::size_t(width_) * 3, width_);
            }
        }
    }

    // Inverse DCT, upsampling and colour conversion in bands of MCU rows, each
    // band with its own component planes and one block row of context above
    // and below for the vertical upsampling.
    void write_lossy(std::uint16_t* out, int channels) const {
        // Built once before the bands start; they only read it, as they do the coefficients. Each
        // band writes its own output rows, so no locking is needed.
        const YccTables tables = convert_ycc_ ? ycc_tables() : YccTables{};
        const int mcu_rows = max_v_ * 8;
        parallel_for_row_bands(mcus_high_, 64, 2, [&](int begin, int end) {
            std::vector<std::vector<std::uint16_t>> planes(components_.size());
            std::vector<int> firsts(components_.size());
            std::vector<int> lasts(components_.size());
            for (std::size_t k = 0; k < components_.size(); ++k) {
                const Component& c = components_[k];
                // One extra block row on each side, where it exists, supplies the neighbouring
                // rows for upsampling. For a component with v = 2, MCU rows 4 to 7 cover block
                // rows 8 to 15, and rows 7 to 16 are transformed. The first plane row is then row
                // 56 of the component.
                const int block_begin = std::max(0, begin * c.v - 1);
                const int block_end = std::min(c.stored_high, end * c.v + 1);
                const std::size_t stride = std::size_t(c.stored_wide) * 8;
                planes[k].assign(stride * std::size_t(block_end - block_begin) * 8, 0);
                for (int by = block_begin; by < block_end; ++by) {
                    for (int bx = 0; bx < c.blocks_wide; ++bx) {
                        inverse_dct(c.coefficients.data() +
                                        (std::size_t(by) * std::size_t(c.stored_wide) + std::size_t(bx)) * 64,
                                    quant_[std::size_t(c.quant)].data(),
                                    planes[k].data() + std::size_t(by - block_begin) * 8 * stride + std::size_t(bx) * 8,
                                    stride);
                    }
                }
                firsts[k] = block_begin * 8;
                // The last block may reach below the component's real height. Stopping at the last
                // real row makes upsample_row repeat that row instead of blending in padding.
                lasts[k] = std::min(block_end * 8, c.height) - 1;
            }
            std::vector<std::uint16_t> row(std::size_t(width_) + 1);
            // The last MCU row can extend past the image, and the output buffer has no room for
            // those rows.
            const int y_end = std::min(height_, end * mcu_rows);
            for (int y = begin * mcu_rows; y < y_end; ++y) {
                std::uint16_t* target = out + std::size_t(y) * std::size_t(width_) * std::size_t(channels);
                for (std::size_t k = 0; k < components_.size(); ++k) {
                    const Component& c = components_[k];
                    upsample_row(c, planes[k].data(), std::size_t(c.stored_wide) * 8, firsts[k], lasts[k], y,
                                 row.data());
                    for (int x = 0; x < width_; ++x) {
                        target[std::size_t(x) * std::size_t(channels) + k] = row[std::size_t(x)];
                    }
                }
                if (convert_ycc_) {
                    convert_row(tables, target, width_);
                }
            }
        });
    }

    const std::uint8_t* data_;
    std::size_t size_;
    // Read position in the file. Between steps it rests on a marker, or on bytes that next_marker
    // will skip to reach one.
    std::size_t at_ = 0;
    int width_ = 0;
    int height_ = 0;
    int precision_ = 0;
    int max_h_ = 1;
    int max_v_ = 1;
    int mcus_wide_ = 0;
    int mcus_high_ = 0;
    int restart_interval_ = 0;
    // Blocks still covered by an end-of-band code of a progressive AC scan. It carries over from
    // block to block and is cleared at the start of a scan and at a restart.
    int eob_run_ = 0;
    bool restarted_ = false;
    bool lossless_ = false;
    bool progressive_ = false;
    bool arithmetic_ = false;
    bool saw_jfif_ = false;
    bool convert_ycc_ = false;
    int adobe_transform_ = -1;
    std::vector<Component> components_;
    std::array<HuffmanTable, 4> dc_tables_{};
    std::array<HuffmanTable, 4> ac_tables_{};
    std::array<std::array<std::uint16_t, 64>, 4> quant_{};
    std::array<bool, 4> quant_defined_{};
};

}  // namespace

// Turns the decoder's exceptions into a status and a text, so nothing of the kind crosses this
// noexcept boundary. DecodeFailure is not derived from std::exception and needs its own handler,
// and std::bad_alloc must be caught before its base class. A status returned by run itself, such
// as the one for CMYK, leaves the text buffer untouched.
int decode_with_own_decoder(const std::uint8_t* data, std::size_t size, int keep_ycc, std::uint64_t max_pixels,
                            VelmorJpegDeepAllocate allocate, void* context, char* error_text,
                            std::size_t error_capacity) noexcept {
    try {
        Decoder decoder(data, size);
        return decoder.run(keep_ycc, max_pixels, allocate, context);
    } catch (const DecodeFailure& failure) {
        write_text(error_text, error_capacity, failure.text);
        return failure.status;
    } catch (const std::bad_alloc&) {
        write_text(error_text, error_capacity, "out of memory");
        // Memory the decoder could not get for its own planes is reported with the same status as
        // a null from the caller's function; here a text comes with it.
        return velmor_jpeg_deep_no_buffer;
    } catch (const std::exception&) {
        write_text(error_text, error_capacity, "decoding failed");
        return velmor_jpeg_deep_failed;
    }
}

}  // namespace velmor::jpeg_deep::detail
