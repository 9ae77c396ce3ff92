// The bzip2 decoder of bzip2-wrapped GIMP files: Huffman-coded MTF and run
// symbols over a Burrows–Wheeler transform, with its block checksums.

#include "formats/xcf/xcf_unpack_p.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace velmor::xcf::detail {

namespace {

// Turns concatenated bzip2 streams into bytes one step at a time: a step reads a stream header, a
// block or an end mark, and its result says whether to call again. A block's codes become runs and
// move-to-front indexes, these fill an array of pre-transform bytes, and that array is linked up,
// walked and written out with repeats expanded. One bit reader carries the position from step to
// step, while the output vector belongs to the caller and its size counts towards the limit.
constexpr std::uint64_t kMiB = 1048576;
constexpr int kMaxCodeLength = 20;
constexpr std::uint64_t kBlockMagic = 0x314159265359ULL;
constexpr std::uint64_t kEndMagic = 0x177245385090ULL;

[[noreturn]] void fail(const char* text) { throw ImportError(text); }

// The checksum runs from the top bit down, unlike the bit-reversed CRC-32 of zlib, whose table
// would give other values.
std::array<std::uint32_t, 256> bzip2_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k) {
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ 0x04C11DB7u : c << 1;
        }
        table[i] = c;
    }
    return table;
}

const std::array<std::uint32_t, 256>& crc_table() {
    static const std::array<std::uint32_t, 256> table = bzip2_crc_table();
    return table;
}

// Most significant bit first.
struct BitReader {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    std::uint64_t buffer = 0;
    // Unread bits, held in the low end of buffer. Bits above them are already used and are masked
    // off on reading.
    int count = 0;

    std::uint32_t bits(int n) {
        while (count < n) {
            if (pos >= bytes.size()) {
                fail("bzip2 stream is truncated");
            }
            // At most 31 bits are left when a 32-bit read refills, so count peaks at 39 and the
            // 64-bit buffer cannot lose unread bits.
            buffer = (buffer << 8) | bytes[pos++];
            count += 8;
        }
        count -= n;
        return static_cast<std::uint32_t>((buffer >> count) & ((std::uint64_t{1} << n) - 1));
    }
    bool bit() { return bits(1) != 0; }
    // The next n bits without using them; false when the input has fewer.
    bool peek(int n, std::uint32_t& value) {
        while (count < n && pos < bytes.size()) {
            buffer = (buffer << 8) | bytes[pos++];
            count += 8;
        }
        if (count < n) {
            return false;
        }
        value = static_cast<std::uint32_t>((buffer >> (count - n)) & ((std::uint64_t{1} << n) - 1));
        return true;
    }
    void skip(int n) { count -= n; }
    // Input enters in whole bytes, so count % 8 is what is left of a partly read byte: with 11
    // unread bits, 3 go and the next full byte stays.
    void align() { count -= count % 8; }
    [[nodiscard]] bool exhausted() const { return count == 0 && pos >= bytes.size(); }
};

constexpr int kFastBits = 10;

// A canonical code: symbols sorted by length, then by value. Codes of up to
// kFastBits bits are also looked up at once by their leading bits.
struct HuffmanTable {
    std::array<std::uint16_t, kMaxCodeLength + 1> counts{};
    std::vector<std::uint16_t> symbols;
    int longest = 0;
    std::array<std::uint16_t, 1u << kFastBits> fast{};  // symbol << 5 | length; 0 when longer

    std::uint32_t decode(BitReader& in) const {
        std::uint32_t lead = 0;
        // An entry of 0 means that the code is longer than kFastBits or unassigned. That case, and
        // input with fewer than ten bits left, goes to the bitwise search, which takes just the
        // bits it needs.
        if (in.peek(kFastBits, lead) && fast[lead] != 0) {
            in.skip(fast[lead] & 31);
            return fast[lead] >> 5;
        }
        return decode_bitwise(in);
    }

    // Walks the lengths upwards: first is the lowest code of the current length and index the
    // number of symbols with shorter codes. With lengths 1, 2, 2 for symbols 0, 1, 2, the bits 1 0
    // miss at length 1; then first is 2, index is 1 and code is 2, which picks symbols[1], symbol
    // 1.
    std::uint32_t decode_bitwise(BitReader& in) const {
        std::uint32_t code = 0;
        std::uint32_t first = 0;
        std::uint32_t index = 0;
        for (int length = 1; length <= longest; ++length) {
            code |= in.bits(1);
            const std::uint32_t count = counts[length];
            if (code - first < count) {
                const std::uint16_t symbol = symbols[index + code - first];
                if (symbol >= 258) {
                    break;
                }
                return symbol;
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        fail("bzip2 Huffman code is invalid");
    }
};

HuffmanTable canonical_table(const std::vector<int>& lengths) {
    HuffmanTable table;
    const auto [shortest, longest] = std::minmax_element(lengths.begin(), lengths.end());
    if (*shortest < 1 || *longest > kMaxCodeLength) {
        fail("bzip2 code lengths are out of range");
    }
    table.longest = *longest;
    for (int length = 1; length <= table.longest; ++length) {
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] == length) {
                table.symbols.push_back(static_cast<std::uint16_t>(symbol));
                ++table.counts[length];
            }
        }
    }
    // The same codes as decode_bitwise assigns; a shorter code keeps its
    // entries should lengths overlap.
    std::uint32_t code = 0;
    std::size_t index = 0;
    for (int length = 1; length <= std::min(table.longest, kFastBits); ++length) {
        for (std::uint32_t k = 0; k < table.counts[length]; ++k, ++code, ++index) {
            // Lengths that claim more codes than exist push code past its width; such codes get no
            // entry, which also keeps the index inside fast.
            if (code >= (1u << length) || table.symbols[index] >= 258) {
                continue;
            }
            // A code takes the free entries that begin with it: code 2 of length 2 has shift 8 and
            // covers entries 512 to 767, whatever the other eight bits are.
            const std::uint32_t shift = static_cast<std::uint32_t>(kFastBits - length);
            for (std::uint32_t entry = code << shift; entry < (code + 1) << shift; ++entry) {
                if (table.fast[entry] == 0) {
                    table.fast[entry] = static_cast<std::uint16_t>(table.symbols[index] << 5 | length);
                }
            }
        }
        code <<= 1;
    }
    return table;
}

// Appends within the limit and keeps the block checksum.
struct Output {
    // The caller's vector, holding the output of earlier blocks too, so the limit covers the
    // total; crc starts afresh with each Output, that is with each block.
    std::vector<std::uint8_t>& bytes;
    std::uint64_t limit;
    std::uint32_t crc = 0xFFFFFFFFu;

    void put(std::uint8_t byte) {
        // This is a separate type from the one fail() throws: ByteSource passes a SizeLimitError
        // on unchanged but reports an ImportError as WrapperDamage.
        if (bytes.size() >= limit) {
            throw SizeLimitError("bzip2 data expands past the limit");
        }
        bytes.push_back(byte);
        crc = (crc << 8) ^ crc_table()[(crc >> 24) ^ byte];
    }
    void put_copies(std::uint8_t byte, std::uint32_t count) {
        if (bytes.size() + count > limit) {
            throw SizeLimitError("bzip2 data expands past the limit");
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            bytes.push_back(byte);
            crc = (crc << 8) ^ crc_table()[(crc >> 24) ^ byte];
        }
    }
};

// Decodes one block, starting just after its magic, and appends to out. On an error out may
// already hold part of the block's bytes.
void decode_bzip2_block(BitReader& in, std::uint32_t block_size, std::vector<std::uint8_t>& out, std::uint64_t limit) {
    const std::uint32_t stored_crc = in.bits(32);
    if (in.bit()) {
        fail("randomized bzip2 blocks are not supported");
    }
    const std::uint32_t origin = in.bits(24);

    std::array<std::uint8_t, 256> in_use{};
    int used = 0;
    const std::uint32_t ranges = in.bits(16);
    for (int i = 0; i < 16; ++i) {
        if ((ranges & (0x8000u >> i)) == 0) {
            continue;
        }
        const std::uint32_t mask = in.bits(16);
        for (int j = 0; j < 16; ++j) {
            if ((mask & (0x8000u >> j)) != 0) {
                in_use[used++] = static_cast<std::uint8_t>(i * 16 + j);
            }
        }
    }
    if (used == 0) {
        fail("bzip2 block uses no symbols");
    }
    // The byte values in use plus two run symbols and the end mark, less one: the front of the
    // list is coded as a run, so no index 0 is needed.
    const int alphabet = used + 2;

    const std::uint32_t table_count = in.bits(3);
    if (table_count < 2 || table_count > 6) {
        fail("bzip2 block has a bad table count");
    }
    const std::uint32_t selector_count = in.bits(15);
    if (selector_count == 0) {
        fail("bzip2 block has no selectors");
    }
    std::vector<std::uint8_t> selectors(selector_count);
    std::array<std::uint8_t, 6> order{0, 1, 2, 3, 4, 5};
    for (std::uint8_t& selector : selectors) {
        std::uint32_t j = 0;
        while (in.bit()) {
            if (++j >= table_count) {
                fail("bzip2 selector is out of range");
            }
        }
        const std::uint8_t value = order[j];
        std::copy_backward(order.begin(), order.begin() + j, order.begin() + j + 1);
        order[0] = value;
        selector = value;
    }

    std::vector<HuffmanTable> tables;
    std::vector<int> lengths(static_cast<std::size_t>(alphabet));
    for (std::uint32_t t = 0; t < table_count; ++t) {
        // Lengths are coded as changes, and length carries over from symbol to symbol. From 5, the
        // bits 1 0 0 step up to 6 and stop there.
        int length = static_cast<int>(in.bits(5));
        for (int& symbol_length : lengths) {
            while (true) {
                if (length < 1 || length > kMaxCodeLength) {
                    fail("bzip2 code length is out of range");
                }
                if (!in.bit()) {
                    break;
                }
                length += in.bit() ? -1 : 1;
            }
            symbol_length = length;
        }
        tables.push_back(canonical_table(lengths));
    }

    // Symbols into the pre-transform bytes, counted per byte value.
    std::vector<std::uint32_t> tt(block_size);
    std::array<std::uint32_t, 256> byte_counts{};
    std::array<std::uint8_t, 256> mtf = in_use;
    std::uint32_t length = 0;
    std::uint64_t run = 0;
    std::uint64_t weight = 1;
    std::size_t next_selector = 0;
    int group_left = 0;
    const HuffmanTable* table = nullptr;
    const std::uint32_t end_of_block = static_cast<std::uint32_t>(used) + 1;
    while (true) {
        if (group_left == 0) {
            if (next_selector >= selectors.size()) {
                fail("bzip2 block runs out of selectors");
            }
            table = &tables[selectors[next_selector++]];
            group_left = 50;
        }
        --group_left;
        const std::uint32_t symbol = table->decode(in);
        if (symbol <= 1) {
            if (weight > block_size) {
                fail("bzip2 run is too long");
            }
            // Run lengths use digits 1 and 2 with doubling weights, lowest first: symbols 0, 1
            // give 1 * 1 + 2 * 2 = 5.
            run += (symbol + 1) * weight;
            weight <<= 1;
            continue;
        }
        // A run is written when a different symbol shows where it ends. The end mark is such a
        // symbol, so this has to come before the break.
        if (run > 0) {
            if (length + run > block_size) {
                fail("bzip2 block is longer than its size");
            }
            const std::uint8_t byte = mtf[0];
            byte_counts[byte] += static_cast<std::uint32_t>(run);
            std::fill_n(tt.begin() + length, run, byte);
            length += static_cast<std::uint32_t>(run);
            run = 0;
            weight = 1;
        }
        if (symbol == end_of_block) {
            break;
        }
        const std::uint32_t index = symbol - 1;
        if (index >= static_cast<std::uint32_t>(used)) {
            fail("bzip2 MTF index is out of range");
        }
        if (length >= block_size) {
            fail("bzip2 block is longer than its size");
        }
        const std::uint8_t byte = mtf[index];
        std::copy_backward(mtf.begin(), mtf.begin() + index, mtf.begin() + index + 1);
        mtf[0] = byte;
        ++byte_counts[byte];
        tt[length++] = byte;
    }
    if (length == 0 || origin >= length) {
        fail("bzip2 block origin is out of range");
    }

    // Inverse transform: each entry's high bits link to the next.
    std::array<std::uint32_t, 256> starts{};
    std::uint32_t sum = 0;
    for (int b = 0; b < 256; ++b) {
        starts[b] = sum;
        sum += byte_counts[b];
    }
    // The low byte stays as it is while links are added above it, so later entries can still be
    // read; positions below 900000 fit the upper 24 bits. For the bytes b, a the links become 1,
    // 0, and from origin 0 the walk gives a, b.
    for (std::uint32_t i = 0; i < length; ++i) {
        tt[starts[tt[i] & 0xFFu]++] |= i << 8;
    }

    Output output{out, limit};
    std::uint32_t pos = tt[origin] >> 8;
    int previous = -1;
    int same = 0;
    for (std::uint32_t k = 0; k < length; ++k) {
        pos = tt[pos];
        const auto byte = static_cast<std::uint8_t>(pos & 0xFFu);
        pos >>= 8;
        // After four equal bytes the next one is a repeat count from 0 to 255: four a's and a 3
        // make seven a's. The count itself is not output, and counting starts again from 0.
        if (same == 4) {
            output.put_copies(static_cast<std::uint8_t>(previous), byte);
            same = 0;
            continue;
        }
        output.put(byte);
        if (byte == previous) {
            ++same;
        } else {
            previous = byte;
            same = 1;
        }
    }
    if (~output.crc != stored_crc && out.size() < limit) {
        fail("bzip2 block checksum mismatch");
    }
}

// The streams one after another, a block per step.
class Bzip2Unpacker final : public Unpacker {
public:
    Bzip2Unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit)
        : in_{bytes}, limit_(limit), prefix_(limit < kMiB) {}

    // Returns false once nothing more will come. True promises no new bytes: a header or an end
    // mark adds none.
    bool step(std::vector<std::uint8_t>& out) override {
        if (done_) {
            return false;
        }
        if (!in_stream_) {
            for (const char letter : {'B', 'Z', 'h'}) {
                if (in_.bits(8) != static_cast<std::uint8_t>(letter)) {
                    // Without a first stream this is an error; after one, other trailing bytes
                    // just end the data.
                    if (first_) {
                        fail("not a bzip2 stream");
                    }
                    return finish();
                }
            }
            const std::uint32_t digit = in_.bits(8);
            if (digit < '1' || digit > '9') {
                fail("bzip2 block size is invalid");
            }
            block_size_ = 100000 * (digit - '0');
            in_stream_ = true;
            first_ = false;
            return true;
        }
        const std::uint64_t magic = (std::uint64_t{in_.bits(24)} << 24) | in_.bits(24);
        if (magic == kBlockMagic) {
            decode_bzip2_block(in_, block_size_, out, limit_);
            // With a limit below 1 MiB, reaching it ends decoding, and input after this block is
            // not read.
            if (prefix_ && out.size() >= limit_) {
                return finish();
            }
            return true;
        }
        if (magic != kEndMagic) {
            fail("bzip2 block magic is invalid");
        }
        (void)in_.bits(32);  // the combined checksum is not compared
        // Another stream starts on a byte boundary, so the padding has to go before exhausted()
        // can tell whether anything follows.
        in_.align();
        in_stream_ = false;
        if (in_.exhausted()) {
            return finish();
        }
        return true;
    }

private:
    bool finish() {
        done_ = true;
        return false;
    }

    BitReader in_;
    std::uint64_t limit_;
    bool prefix_;
    bool first_ = true;
    bool in_stream_ = false;
    bool done_ = false;
    std::uint32_t block_size_ = 0;
};

}  // namespace

// The returned unpacker reads from bytes as it goes, so they have to stay alive as long as it is
// used.
std::unique_ptr<Unpacker> bzip2_unpacker(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    return std::make_unique<Bzip2Unpacker>(bytes, limit);
}

std::vector<std::uint8_t> decompress_bzip2(std::span<const std::uint8_t> bytes, std::uint64_t limit) {
    Bzip2Unpacker unpacker(bytes, limit);
    return unpack_all(unpacker, limit, bytes.size(), false);
}

}  // namespace velmor::xcf::detail
