// The xz decoder of xz-wrapped GIMP files: the container's streams, blocks
// and index walked for structure, LZMA2 chunks and their LZMA coder. The
// output itself is the dictionary.

#include "formats/xcf/xcf_unpack_p.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace velmor::xcf::detail {

namespace {

// Limits below this make XzUnpacker a prefix reader. unpack_all makes the same choice with its own
// constant, so the two values must stay equal.
constexpr std::uint64_t kMiB = 1048576;
constexpr std::uint8_t kMagic[6] = {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00};

[[noreturn]] void fail(const char* text) { throw ImportError(text); }

// Bounds-checked reading of the container. `pos` never passes the end of `bytes`, and the
// subtraction in skip() relies on that to avoid wrapping round.
struct ByteCursor {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;

    std::uint8_t byte() {
        if (pos >= bytes.size()) {
            fail("xz stream is truncated");
        }
        return bytes[pos++];
    }
    // Reads seven bits per byte, lowest group first, with the high bit set on all but the last
    // byte: E5 8E 26 gives 101 + 14 * 128 + 38 * 16384 = 624485. Nine bytes at most means a value
    // never exceeds 63 bits.
    std::uint64_t vli() {
        std::uint64_t value = 0;
        for (int i = 0; i < 9; ++i) {
            const std::uint8_t b = byte();
            value |= std::uint64_t{b & 0x7Fu} << (7 * i);
            if ((b & 0x80u) == 0) {
                return value;
            }
        }
        fail("xz number is too long");
    }
    void skip(std::size_t count) {
        if (bytes.size() - pos < count) {
            fail("xz stream is truncated");
        }
        pos += count;
    }
};

using Prob = std::uint16_t;
// Half of 2048, the full scale of a probability, so a fresh model expects 0 and 1 equally.
constexpr Prob kProbInit = 1024;

// The binary arithmetic decoder beneath the LZMA symbols. `code` stays below `range` between bits,
// and `end` marks the end of one chunk's packed bytes, so reading cannot run on into the next
// chunk.
struct RangeDecoder {
    const std::uint8_t* data = nullptr;
    std::size_t pos = 0;
    std::size_t end = 0;
    std::uint32_t range = 0xFFFFFFFFu;
    std::uint32_t code = 0;

    std::uint8_t next() {
        if (pos >= end) {
            fail("LZMA chunk is truncated");
        }
        return data[pos++];
    }
    // The first byte must be zero and the next four fill `code`. All ones is refused because
    // `code` would then not be below the initial `range`.
    void start() {
        const std::uint8_t first = next();
        for (int i = 0; i < 4; ++i) {
            code = (code << 8) | next();
        }
        if (first != 0 || code == 0xFFFFFFFFu) {
            fail("LZMA range coder starts badly");
        }
    }
    // Brings `range` back to at least 2^24 before each bit, so the shift by 11 in bit() keeps
    // enough precision. One byte is enough, since adapted probabilities stay within 31..2017 and
    // no single bit shrinks the range by more than a factor of about 67.
    void normalize() {
        if (range < (1u << 24)) {
            range <<= 8;
            code = (code << 8) | next();
        }
    }
    // Splits the range in proportion to `p`, the chance of a 0 out of 2048, and then moves `p` by
    // 1/32 of the way towards the bit seen: from 1024 a 0 leads to 1056 and a 1 to 992. Each
    // caller's model therefore depends on all earlier bits being decoded in order.
    std::uint32_t bit(Prob& p) {
        normalize();
        const std::uint32_t bound = (range >> 11) * p;
        if (code < bound) {
            range = bound;
            p = static_cast<Prob>(p + ((2048 - p) >> 5));
            return 0;
        }
        range -= bound;
        code -= bound;
        p = static_cast<Prob>(p - (p >> 5));
        return 1;
    }
    // Walks a binary tree, highest bit first, with `m` as both the node index and the bits so far
    // behind a leading 1. Bits 1, 0, 1 take `m` through 3, 6 and 13, and taking away 8 gives 5.
    // Entry 0 of `probs` is not used.
    std::uint32_t tree(Prob* probs, int bits) {
        std::uint32_t m = 1;
        for (int i = 0; i < bits; ++i) {
            m = (m << 1) | bit(probs[m]);
        }
        return m - (1u << bits);
    }
    // The same walk with the first bit as the lowest: 1, 1, 0 gives 3 here, where tree() would
    // give 6.
    std::uint32_t reverse_tree(Prob* probs, int bits) {
        std::uint32_t m = 1;
        std::uint32_t symbol = 0;
        for (int i = 0; i < bits; ++i) {
            const std::uint32_t b = bit(probs[m]);
            m = (m << 1) | b;
            symbol |= b << i;
        }
        return symbol;
    }
    // Bits without a model, each halving the range. `0u - taken` is a mask of all ones or zero, so
    // the subtraction needs no branch.
    std::uint32_t direct(int bits) {
        std::uint32_t result = 0;
        for (int i = 0; i < bits; ++i) {
            normalize();
            range >>= 1;
            const std::uint32_t taken = code >= range ? 1u : 0u;
            code -= range & (0u - taken);
            result = (result << 1) | taken;
        }
        return result;
    }
};

struct LengthCoder {
    Prob choice = kProbInit;
    Prob choice2 = kProbInit;
    std::array<std::array<Prob, 8>, 16> low{};
    std::array<std::array<Prob, 8>, 16> mid{};
    std::array<Prob, 256> high{};

    void reset() {
        choice = choice2 = kProbInit;
        for (auto& row : low) {
            row.fill(kProbInit);
        }
        for (auto& row : mid) {
            row.fill(kProbInit);
        }
        high.fill(kProbInit);
    }
};

// Two choice bits select the band: 2..9 from `low`, 10..17 from `mid`, 18..273 from `high`. The
// first two have a table for each position state, and the last is shared.
std::uint32_t decode_length(RangeDecoder& rc, LengthCoder& coder, std::uint32_t pos_state) {
    if (rc.bit(coder.choice) == 0) {
        return 2 + rc.tree(coder.low[pos_state].data(), 3);
    }
    if (rc.bit(coder.choice2) == 0) {
        return 10 + rc.tree(coder.mid[pos_state].data(), 3);
    }
    return 18 + rc.tree(coder.high.data(), 8);
}

// Models and history of the LZMA coder, carried from chunk to chunk until reset() is called.
// `state` sums up the latest symbols: below 7 the last one was a literal, from 7 up it was a copy.
struct Lzma {
    int lc = 0;
    int lp = 0;
    int pb = 0;
    std::uint32_t state = 0;
    // The four latest distances, newest first, each stored less one, so 0 means the byte just
    // written.
    std::array<std::uint32_t, 4> reps{};
    std::array<std::array<Prob, 16>, 12> is_match{};
    std::array<Prob, 12> is_rep{};
    std::array<Prob, 12> is_rep0{};
    std::array<Prob, 12> is_rep1{};
    std::array<Prob, 12> is_rep2{};
    std::array<std::array<Prob, 16>, 12> is_rep0_long{};
    std::array<std::array<Prob, 64>, 4> dist_slot{};
    std::array<Prob, 115> dist_special{};
    std::array<Prob, 16> dist_align{};
    std::vector<Prob> literal;
    LengthCoder match_length;
    LengthCoder rep_length;

    void reset() {
        state = 0;
        reps.fill(0);
        for (auto& row : is_match) {
            row.fill(kProbInit);
        }
        for (auto& row : is_rep0_long) {
            row.fill(kProbInit);
        }
        for (auto& row : dist_slot) {
            row.fill(kProbInit);
        }
        is_rep.fill(kProbInit);
        is_rep0.fill(kProbInit);
        is_rep1.fill(kProbInit);
        is_rep2.fill(kProbInit);
        dist_special.fill(kProbInit);
        dist_align.fill(kProbInit);
        // Each literal context takes 0x300 entries: 0x100 for plain decoding and two sets of 0x100
        // for decoding against a match byte. The size depends on `lc` and `lp`, which must be set
        // before this runs.
        literal.assign(std::size_t{0x300} << (lc + lp), kProbInit);
        match_length.reset();
        rep_length.reset();
    }

    // The slot gives the top two bits and the number of bits below them. Slot 10 has four such
    // bits and a base of 2 << 4 = 32, so it covers 32..47. The result is the distance less one,
    // and the slot's model depends on the length, with lengths of 5 and more sharing the last
    // table.
    std::uint32_t distance(RangeDecoder& rc, std::uint32_t length) {
        const std::uint32_t slot = rc.tree(dist_slot[std::min<std::uint32_t>(length - 2, 3)].data(), 6);
        if (slot < 4) {
            return slot;
        }
        const int direct_bits = static_cast<int>(slot >> 1) - 1;
        std::uint32_t dist = (2 | (slot & 1)) << direct_bits;
        if (slot < 14) {
            // The slots share one array, each from offset `dist - slot`. The largest, 13, starts
            // at 96 - 13 = 83 and reaches index 114, the last of the 115 entries.
            return dist + rc.reverse_tree(dist_special.data() + dist - slot, direct_bits);
        }
        // From slot 14 on, the middle bits have no model and only the lowest four do. Slot 14 has
        // a base of 128, two direct bits and four modelled ones, covering 128..191.
        dist += rc.direct(direct_bits - 4) << 4;
        return dist + rc.reverse_tree(dist_align.data(), 4);
    }

    // Decodes until the output has grown by `unpacked` bytes.
    void chunk(RangeDecoder& rc, std::vector<std::uint8_t>& out, std::size_t dict_start, std::uint64_t dict_size,
               std::uint64_t unpacked) {
        const std::uint64_t target = out.size() + unpacked;
        const std::uint32_t pos_mask = (1u << pb) - 1;
        const std::uint32_t lit_mask = (1u << lp) - 1;
        while (out.size() < target) {
            // Counted from the last dictionary reset, not from the start of `out`, because both
            // the contexts and the permitted distances begin afresh there.
            const std::uint64_t produced = out.size() - dict_start;
            const auto pos_state = static_cast<std::uint32_t>(produced) & pos_mask;
            if (rc.bit(is_match[state][pos_state]) == 0) {
                const std::uint32_t previous = produced == 0 ? 0 : out.back();
                // The context joins the low `lp` bits of the position with the top `lc` bits of
                // the previous byte. With lc 3 and lp 0, a previous byte of 0x41 selects context
                // 2.
                const std::uint32_t lit_state =
                    ((static_cast<std::uint32_t>(produced) & lit_mask) << lc) + (previous >> (8 - lc));
                Prob* probs = literal.data() + std::size_t{0x300} * lit_state;
                std::uint32_t symbol = 1;
                // After a copy, the literal is decoded with the byte at the latest distance as a
                // hint, for as long as their bits agree. At the first difference the plain loop
                // below finishes it. The test against `produced` keeps the lookup inside the
                // dictionary.
                if (state >= 7 && reps[0] < produced) {
                    std::uint32_t match_byte = out[out.size() - reps[0] - 1];
                    while (symbol < 0x100) {
                        const std::uint32_t match_bit = (match_byte >> 7) & 1;
                        match_byte <<= 1;
                        const std::uint32_t b = rc.bit(probs[((1 + match_bit) << 8) + symbol]);
                        symbol = (symbol << 1) | b;
                        if (match_bit != b) {
                            break;
                        }
                    }
                }
                while (symbol < 0x100) {
                    symbol = (symbol << 1) | rc.bit(probs[symbol]);
                }
                // `symbol` still has its leading 1 in bit 8, which the cast removes.
                out.push_back(static_cast<std::uint8_t>(symbol));
                state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
                continue;
            }
            std::uint32_t length = 0;
            if (rc.bit(is_rep[state]) != 0) {
                if (produced == 0) {
                    fail("LZMA repeat before any data");
                }
                // A 0 here reuses the newest distance, and a second 0 makes it a copy of a single
                // byte with no length coded.
                if (rc.bit(is_rep0[state]) == 0) {
                    if (rc.bit(is_rep0_long[state][pos_state]) == 0) {
                        state = state < 7 ? 9 : 11;
                        length = 1;
                    }
                } else {
                    // An older distance is picked and moved to the front, the newer ones shifting
                    // back: choosing c from a, b, c, d leaves c, a, b, d.
                    std::uint32_t dist = 0;
                    if (rc.bit(is_rep1[state]) == 0) {
                        dist = reps[1];
                    } else {
                        if (rc.bit(is_rep2[state]) == 0) {
                            dist = reps[2];
                        } else {
                            dist = reps[3];
                            reps[3] = reps[2];
                        }
                        reps[2] = reps[1];
                    }
                    reps[1] = reps[0];
                    reps[0] = dist;
                }
                // Still 0 unless the one-byte copy above set it, and that form has already chosen
                // its own state.
                if (length == 0) {
                    length = decode_length(rc, rep_length, pos_state);
                    state = state < 7 ? 8 : 11;
                }
            } else {
                reps[3] = reps[2];
                reps[2] = reps[1];
                reps[1] = reps[0];
                length = decode_length(rc, match_length, pos_state);
                state = state < 7 ? 7 : 10;
                // Comes after the length, both in the stream and because the length selects the
                // slot model.
                reps[0] = distance(rc, length);
                if (reps[0] == 0xFFFFFFFFu) {
                    fail("LZMA2 chunks have no end marker");
                }
            }
            // The real distance is `reps[0]` + 1, so a value equal to `produced` would already
            // point one byte before the dictionary.
            if (reps[0] >= produced || reps[0] >= dict_size) {
                fail("LZMA distance is past the dictionary");
            }
            if (length > target - out.size()) {
                fail("LZMA match runs past the chunk");
            }
            const std::size_t from = out.size() - reps[0] - 1;
            // Copies byte by byte because source and target may overlap: with `reps[0]` 0 and
            // length 5, the last byte is repeated five times. Indices are used since push_back may
            // move the buffer.
            for (std::uint32_t i = 0; i < length; ++i) {
                out.push_back(out[from + i]);
            }
        }
    }
};

// One block's LZMA2 chunks, a chunk per call.
class Lzma2Block {
public:
    enum class Chunk : std::uint8_t { more, block_end, prefix_complete };

    Lzma2Block(std::uint64_t dict_size, std::size_t dict_start) : dict_size_(dict_size), dict_start_(dict_start) {}

    Chunk chunk(ByteCursor& in, std::vector<std::uint8_t>& out, std::uint64_t limit, bool prefix) {
        const auto chunk_byte = [&] {
            if (in.pos >= in.bytes.size()) {
                fail("LZMA2 chunk is truncated");
            }
            return in.bytes[in.pos++];
        };
        // Called before a chunk is written, so a hard limit is enforced before `out` grows past
        // it. Prefix reads do not throw here.
        const auto check_limit = [&](std::uint64_t size) {
            if (!prefix && out.size() + size > limit) {
                throw SizeLimitError("xz data expands past the limit");
            }
        };
        if (in.pos >= in.bytes.size()) {
            fail("LZMA2 stream is truncated");
        }
        const std::uint8_t control = in.bytes[in.pos++];
        if (control == 0) {
            return Chunk::block_end;
        }
        if (control == 1 || control == 2) {
            // The first chunk must reset the dictionary, or its distances could reach into the
            // output of an earlier block.
            if (control == 2 && first_) {
                fail("LZMA2 stream needs a dictionary reset");
            }
            if (control == 1) {
                dict_start_ = out.size();
            }
            const std::uint32_t high = chunk_byte();
            // Sizes are stored less one, so bytes 00 FF mean 256 and the range is 1..65536. `high`
            // is read in its own statement because the operands of | have no fixed order of
            // evaluation.
            const std::uint64_t size = ((high << 8) | chunk_byte()) + 1u;
            check_limit(size);
            if (in.bytes.size() - in.pos < size) {
                fail("LZMA2 chunk is truncated");
            }
            out.insert(out.end(), in.bytes.begin() + static_cast<std::ptrdiff_t>(in.pos),
                       in.bytes.begin() + static_cast<std::ptrdiff_t>(in.pos + size));
            in.pos += size;
            first_ = false;
            return Chunk::more;
        }
        if (control < 0x80) {
            fail("LZMA2 control byte is invalid");
        }
        const std::uint32_t b1 = chunk_byte();
        const std::uint32_t b2 = chunk_byte();
        // The control byte supplies the top five bits: E1 23 45 gives 0x12345 + 1 = 74566, and 2
        // MiB is the most a chunk can hold.
        const std::uint64_t unpacked = ((std::uint64_t{control & 0x1Fu} << 16) | (b1 << 8) | b2) + 1;
        const std::uint32_t b3 = chunk_byte();
        const std::uint32_t b4 = chunk_byte();
        const std::uint64_t packed = ((b3 << 8) | b4) + 1u;
        // Each level includes the ones below: 0 carries on, 1 resets the coder, 2 also brings new
        // properties, and 3 also resets the dictionary.
        const int reset = (control >> 5) & 3;
        if (first_ && reset != 3) {
            fail("LZMA2 stream needs a dictionary reset");
        }
        if (reset >= 2) {
            const std::uint32_t props = chunk_byte();
            if (props > 224) {
                fail("LZMA properties are invalid");
            }
            // One byte packs three values as (pb * 5 + lp) * 9 + lc: 93 gives lc 3, lp 0 and pb 2.
            // The bound of 224 keeps pb at 4 or less, which fits the 16 position states of the
            // tables.
            lzma_.lc = static_cast<int>(props % 9);
            lzma_.lp = static_cast<int>((props / 9) % 5);
            lzma_.pb = static_cast<int>(props / 45);
            if (lzma_.lc + lzma_.lp > 4) {
                fail("LZMA2 literal properties are invalid");
            }
            has_props_ = true;
        } else if (!has_props_) {
            fail("LZMA2 chunk has no properties");
        }
        if (reset == 3) {
            dict_start_ = out.size();
        }
        // Must follow the properties, since reset() sizes the literal table from them.
        if (reset >= 1) {
            lzma_.reset();
        }
        check_limit(unpacked);
        if (in.bytes.size() - in.pos < packed) {
            fail("LZMA2 chunk is truncated");
        }
        RangeDecoder rc{in.bytes.data(), in.pos, in.pos + packed};
        rc.start();
        lzma_.chunk(rc, out, dict_start_, dict_size_, unpacked);
        // Moves by the declared size rather than by what the coder consumed, so the next control
        // byte is found either way.
        in.pos += packed;
        first_ = false;
        // Tested only after a whole chunk, so a prefix may come out longer than the limit.
        return prefix && out.size() >= limit ? Chunk::prefix_complete : Chunk::more;
    }

private:
    Lzma lzma_;
    std::uint64_t dict_size_;
    std::size_t dict_start_;
    bool first_ = true;
    bool has_props_ = false;
};

std::size_t check_size(std::uint32_t type) {
    if (type == 0) {
        return 0;
    }
    static constexpr std::size_t kSizes[5] = {4, 8, 16, 32, 64};
    return kSizes[(type - 1) / 3];
}

// The streams one after another: a stream header, a block header, a chunk
// or an index per step.
class XzUnpacker final : public Unpacker {
public:
    XzUnpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit)
        : in_{bytes}, limit_(limit), prefix_(limit < kMiB) {}

    // The position in the container picks the work: inside a block, between streams, or at a block
    // header or index. Steps that read only structure return true and leave `out` as it was.
    bool step(std::vector<std::uint8_t>& out) override {
        if (done_) {
            return false;
        }
        if (block_) {
            switch (block_->chunk(in_, out, limit_, prefix_)) {
                case Lzma2Block::Chunk::more: return true;
                case Lzma2Block::Chunk::prefix_complete: return finish();
                case Lzma2Block::Chunk::block_end: break;
            }
            block_.reset();
            // Block data is padded to a multiple of four, and the check follows only after that.
            while (in_.pos % 4 != 0) {
                in_.skip(1);
            }
            in_.skip(check_);
            return true;
        }
        if (!in_stream_) {
            return stream_header();
        }
        const std::size_t header_start = in_.pos;
        const std::uint8_t size_byte = in_.byte();
        // A zero where a block header's size would stand marks the index, which ends the stream's
        // blocks.
        if (size_byte == 0) {
            const std::uint64_t records = in_.vli();
            // The records are read only to find where the index ends. Even a huge count stops at
            // the end of the input, since each number takes at least one byte.
            for (std::uint64_t i = 0; i < records; ++i) {
                (void)in_.vli();
                (void)in_.vli();
            }
            while (in_.pos % 4 != 0) {
                in_.skip(1);
            }
            // Four bytes of index CRC32 and the 12-byte stream footer.
            in_.skip(16);
            in_stream_ = false;
            return true;
        }
        const std::span<const std::uint8_t> bytes = in_.bytes;
        // The size counts four-byte units less one and includes the size byte itself, so 2 means
        // 12 bytes from `header_start`.
        const std::size_t header_end = header_start + 4 * (std::size_t{size_byte} + 1);
        if (header_end > bytes.size()) {
            fail("xz stream is truncated");
        }
        if (header_end == bytes.size()) {
            fail("LZMA2 stream is truncated");
        }
        const std::uint8_t flags = in_.byte();
        // Bits 0x40 and 0x80 announce optional packed and unpacked sizes, which are read to reach
        // the filter behind them.
        if ((flags & 0x40u) != 0) {
            (void)in_.vli();
        }
        if ((flags & 0x80u) != 0) {
            (void)in_.vli();
        }
        const std::uint64_t filter = in_.vli();
        const std::uint64_t props_size = in_.vli();
        // The low two flag bits hold the number of filters less one. Only a single LZMA2 filter,
        // 0x21 with its one property byte, is accepted.
        if ((flags & 3u) != 0 || filter != 0x21 || props_size != 1) {
            throw ImportError("xz filter " + std::to_string(filter) + " is not supported");
        }
        const std::uint32_t d = in_.byte() & 0x3Fu;
        if (d > 40) {
            fail("xz dictionary size is invalid");
        }
        // Sizes alternate between 2 and 3 times a power of two: 0 gives 4 KiB, 1 gives 6 KiB and
        // 22 gives 8 MiB. The value 40 stands for 4 GiB less one byte.
        const std::uint64_t dict_size = d == 40 ? 0xFFFFFFFFULL : (std::uint64_t{2} + (d & 1)) << (d / 2 + 11);
        // Passes over the header's padding and CRC in one jump.
        in_.pos = header_end;
        block_.emplace(dict_size, out.size());
        return true;
    }

private:
    bool finish() {
        done_ = true;
        return false;
    }

    // Only the first stream is required. After it, zero padding is skipped, and the end of the
    // input or bytes that start no further stream finish the unpacking without an error.
    bool stream_header() {
        const std::span<const std::uint8_t> bytes = in_.bytes;
        if (!first_) {
            while (in_.pos < bytes.size() && bytes[in_.pos] == 0) {
                ++in_.pos;
            }
            if (in_.pos == bytes.size()) {
                return finish();
            }
        }
        // A full header is 12 bytes: six of magic, two of flags and four of CRC32. Checking for
        // all of them here lets the reads below stay within the input.
        if (bytes.size() - in_.pos < 12 || std::memcmp(bytes.data() + in_.pos, kMagic, 6) != 0) {
            if (first_) {
                fail("not an xz stream");
            }
            return finish();
        }
        in_.pos += 6;
        if (in_.byte() != 0) {
            fail("xz stream flags are invalid");
        }
        check_ = check_size(in_.byte() & 0x0Fu);
        in_.skip(4);
        first_ = false;
        in_stream_ = true;
        return true;
    }

    ByteCursor in_;
    std::uint64_t limit_;
    bool prefix_;
    bool first_ = true;
    bool in_stream_ = false;
    bool done_ = false;
    std::size_t check_ = 0;
    // Holds a value just while the reading position is inside a block, and step() tests this
    // first.
    std::optional<Lzma2Block> block_;
};

}  // namespace

std::unique_ptr<Unpacker> xz_unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    return std::make_unique<XzUnpacker>(bytes, limit);
}

// Empty input gives empty output here, where stream_header() would report that it is not an xz
// stream. The final `true` lets a prefix read keep what was decoded before damage.
std::vector<std::uint8_t> decompress_xz(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    if (bytes.empty()) {
        return {};
    }
    XzUnpacker unpacker(bytes, limit);
    return unpack_all(unpacker, limit, bytes.size(), true);
}

}  // namespace velmor::xcf::detail
