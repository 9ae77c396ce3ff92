/*
 * Turns the bytes of a palette file into a list of RGB colours. read_palette_file loads the bytes
 * and hands them to read_palette_bytes, which goes by signature first, then by the swatch header,
 * then by the two colour table sizes, and leaves the rest to the hex reader. That order matters:
 * the size test alone would claim a JASC file that happens to be 768 bytes long. The binary
 * readers compare the bytes left with the bytes needed before they read, while the text readers
 * work through for_each_text_line or TextCursor. Bad input leaves as an exception, so the vectors
 * being filled are dropped with it.
 */
#include "formats/palette/palette_file_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <system_error>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "formats/builtin_formats.h"
#include "formats/file_bytes.h"
#include "formats/palette/palette_file_reader_p.h"

namespace velmor::palette_io {

namespace {

constexpr std::size_t kMaxColors = 256;
// The same limit as in the writer, so a name accepted here is not too long to be saved again.
constexpr std::size_t kMaxColorNameBytes = 4096;

// Wider than what can be saved: palette_format_for_extension has no answer for "ase" and "bmp".
constexpr std::array<std::string_view, 7> kExtensions = {"pal", "gpl", "hex", "act", "aco", "ase", "bmp"};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The length is compared first, so memcmp does not run past the end of short input.
bool starts_with(std::span<const std::uint8_t> bytes, std::string_view text) {
    return bytes.size() >= text.size() && std::memcmp(bytes.data(), text.data(), text.size()) == 0;
}

// No bounds check here or in the three readers below: the caller must know that the bytes from
// `at` on exist.
std::uint16_t be16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// Each byte is widened before it is shifted; as a plain int, a byte of 0x80 or more shifted by 24
// would run into the sign bit.
std::uint32_t be32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

RgbColor gray_color(std::uint8_t value) { return RgbColor{value, value, value}; }

// Inks are percentages, 0 for none and 100 for full, so callers scale their file's own range
// first.
RgbColor from_cmyk(double cyan, double magenta, double yellow, double black) {
    // Fetched anew for every swatch so that a space installed meanwhile is used.
    return working_cmyk_space()->rgb_from_cmyk(CmykPercent{cyan, magenta, yellow, black});
}

// v × 255 + 0.5 in single precision, truncated, clamped; NaN gives 0.
std::uint8_t ase_channel(float value) {
    // Adding a half before truncating rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.5, which the upper clamp turns into 255.
    const float scaled = value * 255.0f + 0.5f;
    // Written as a negation because comparisons with NaN are false; `scaled <= 0.0f` would let NaN
    // through to the cast.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    // Must come before the cast, since converting a float outside the target's range is undefined
    // behaviour. Infinity ends here too.
    if (scaled >= 255.0f) {
        return 255;
    }
    return static_cast<std::uint8_t>(scaled);
}

// The lines of split_text_lines, one at a time, so that a large file that is
// no palette fails at its first bad line without being copied whole.
template <typename Visit>
void for_each_text_line(std::span<const std::uint8_t> bytes, Visit&& visit) {
    std::string line;
    for (const std::uint8_t byte : bytes) {
        // A carriage return is not a line break by itself: "a\rb" comes out as the single line
        // "ab".
        if (byte == '\r') {
            continue;
        }
        if (byte == '\n') {
            visit(line);
            // Also needed after a visitor has moved the string out, as split_text_lines does:
            // clear() brings it back to a known empty state.
            line.clear();
            continue;
        }
        line.push_back(static_cast<char>(byte));
    }
    if (!line.empty()) {
        visit(line);
    }
}

// A fixed list instead of std::isspace, which depends on the locale and is undefined for negative
// char values.
bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whitespace-separated decimal reading over text, as a C-locale text stream
// reads it: leading whitespace (line breaks too) is skipped, the number ends
// at the first byte that is not a digit.
class TextCursor {
public:
    explicit TextCursor(std::string_view text) : text_(text) {}

    // Up to the next line-feed, which is consumed; fails only at the end.
    bool read_line(std::string& line) {
        // An empty line still counts as a line and gives true. A carriage return before the
        // line-feed stays in the result, so callers must strip it.
        if (at_ >= text_.size()) {
            return false;
        }
        const std::size_t end = text_.find('\n', at_);
        if (end == std::string_view::npos) {
            line.assign(text_.substr(at_));
            at_ = text_.size();
        } else {
            line.assign(text_.substr(at_, end - at_));
            at_ = end + 1;
        }
        return true;
    }

    // Accepts one leading '+' but no '-'. On failure the cursor may already have moved past the
    // whitespace, though not past the number.
    bool read_unsigned(std::uint64_t& value) {
        skip_space();
        std::size_t start = at_;
        if (start < text_.size() && text_[start] == '+') {
            ++start;
        }
        return parse(start, value);
    }

    bool read_signed(std::int64_t& value) {
        skip_space();
        std::size_t start = at_;
        bool negative = false;
        if (start < text_.size() && (text_[start] == '+' || text_[start] == '-')) {
            negative = text_[start] == '-';
            ++start;
        }
        // The digits are read as an unsigned magnitude and the sign is applied afterwards. The
        // limit is the largest int64 for both signs, so the negation cannot overflow; the price is
        // that the smallest int64 is refused.
        std::uint64_t magnitude = 0;
        if (!parse(start, magnitude) || magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return false;
        }
        value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return true;
    }

    // What follows the last number read.
    [[nodiscard]] std::string_view rest() const { return text_.substr(at_); }

private:
    void skip_space() {
        while (at_ < text_.size() && is_c_space(text_[at_])) {
            ++at_;
        }
    }

    // Reads digits from `start`, which lies past any sign, and moves at_ only on success. The
    // first byte must be a digit, so "+-5" fails. Reading stops at the first other byte: "12.5"
    // gives 12, and the next read then fails on the dot. A number too large for 64 bits fails as
    // well.
    bool parse(std::size_t start, std::uint64_t& value) {
        const char* first = text_.data() + start;
        const char* last = text_.data() + text_.size();
        if (first == last || *first < '0' || *first > '9') {
            return false;
        }
        const auto [end, error] = std::from_chars(first, last, value, 10);
        if (error != std::errc{}) {
            return false;
        }
        at_ = static_cast<std::size_t>(end - text_.data());
        return true;
    }

    // A view, not a copy: the text must outlive the cursor.
    std::string_view text_;
    std::size_t at_ = 0;
};

std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Walks the chunks from offset 12, behind the RIFF header and the "PAL " form type, until it meets
// "data". The overall size stored in the RIFF header is not consulted; the real length of the
// input sets the bounds.
PaletteFileData read_riff(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size < 24 || std::memcmp(bytes.data() + 8, "PAL ", 4) != 0) {
        fail("Not a RIFF PAL file");
    }
    std::size_t at = 12;
    std::size_t chunk_size = 0;
    for (;;) {
        chunk_size = le32(bytes, at + 4);
        // The subtraction cannot wrap: the first pass has at least 24 bytes with `at` at 12, and
        // later passes have been checked for 8 remaining bytes at the foot of the loop.
        if (chunk_size > size - at - 8) {
            fail("PAL data chunk is truncated");
        }
        if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            break;
        }
        // RIFF chunks are padded to an even length, so a 5-byte chunk takes 8 + 5 + 1 = 14 bytes.
        // If the padding byte is absent at the end of the file, `at` lands one past the end, which
        // is why `at > size` is tested before `size - at`.
        at += 8 + chunk_size + (chunk_size & 1U);
        if (at > size || size - at < 8) {
            fail("PAL file does not contain a data chunk");
        }
    }
    if (chunk_size < 4) {
        fail("PAL data chunk is too short");
    }
    // The payload opens with a 16-bit version, which is not checked, then the 16-bit colour count,
    // then four bytes per colour.
    const std::size_t payload = at + 8;
    const std::size_t count = le16(bytes, payload + 2);
    // The entries must fit inside the chunk, not just inside the file: 256 colours need 4 * 256 +
    // 4 = 1028 bytes. Zero is caught here, so require_color_count below is left with the upper
    // limit.
    if (count == 0 || 4 * count + 4 > chunk_size) {
        fail("PAL color count is invalid");
    }
    require_color_count(count);
    PaletteFileData data;
    data.colors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = payload + 4 + 4 * i;
        // The fourth byte of each entry holds flags and is skipped.
        data.colors.push_back(RgbColor{bytes[entry], bytes[entry + 1], bytes[entry + 2]});
    }
    return data;
}

// The first two lines are read as lines, the rest as a stream of numbers, so the channels need not
// be laid out three to a line. The version line must be there, but its content is not compared.
// Text after the last counted colour is ignored.
PaletteFileData read_jasc(std::span<const std::uint8_t> bytes) {
    TextCursor cursor(as_text(bytes));
    std::string signature;
    std::string version;
    std::uint64_t count = 0;
    if (!cursor.read_line(signature) || !cursor.read_line(version) || !cursor.read_unsigned(count)) {
        fail("Not a JASC PAL file");
    }
    if (!signature.empty() && signature.back() == '\r') {
        signature.pop_back();
    }
    // Detection looked at the first eight bytes alone; here the whole line has to match. The count
    // is bounded before it reaches reserve, so a huge number in the file cannot ask for huge
    // memory.
    if (signature != "JASC-PAL" || count < 1 || count > kMaxColors) {
        fail("JASC PAL header is invalid");
    }
    PaletteFileData data;
    data.colors.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::array<std::uint8_t, 3> channels{};
        for (std::uint8_t& channel : channels) {
            std::int64_t value = 0;
            // Out-of-range channels are refused, not clamped: 256 fails the whole file. Running
            // out of numbers before `count` colours are read fails here too.
            if (!cursor.read_signed(value) || value < 0 || value > 255) {
                fail("JASC PAL color entry is invalid");
            }
            channel = static_cast<std::uint8_t>(value);
        }
        data.colors.push_back(RgbColor{channels[0], channels[1], channels[2]});
    }
    return data;
}

// Works line by line: the signature must be on the first line, then header fields, comments and
// colours may follow in any order. colors and names grow together, so names[i] belongs to
// colors[i].
PaletteFileData read_gimp(std::span<const std::uint8_t> bytes) {
    PaletteFileData data;
    bool first = true;
    for_each_text_line(bytes, [&](const std::string& raw) {
        const std::string line = trimmed(raw);
        if (first) {
            if (!line.starts_with("GIMP Palette")) {
                fail("Not a GIMP palette file");
            }
            first = false;
            return;
        }
        // The empty test has to come first, because front() on an empty string is undefined.
        if (line.empty() || line.front() == '#') {
            return;
        }
        // If the file has several such lines, the last one wins.
        if (line.starts_with("Name:")) {
            // Held to the colour names' rule, so that the palette can be saved again.
            data.name = trimmed(std::string_view(line).substr(5));
            if (data.name.size() > kMaxColorNameBytes || data.name.find('\0') != std::string::npos) {
                fail("Palette name is invalid");
            }
            return;
        }
        // The column count affects how a palette is displayed, not its colours, so it is dropped.
        if (line.starts_with("Columns:")) {
            return;
        }
        TextCursor cursor(line);
        std::array<std::uint8_t, 3> channels{};
        for (std::uint8_t& channel : channels) {
            std::int64_t value = 0;
            if (!cursor.read_signed(value) || value < 0 || value > 255) {
                fail("GIMP palette color entry is invalid");
            }
            channel = static_cast<std::uint8_t>(value);
        }
        // Whatever follows the third number is the name: "255 128 0\tOrange" leaves "\tOrange",
        // trimmed to "Orange". With nothing left the name is empty but still pushed, which keeps
        // the two lists the same length.
        std::string name = trimmed(cursor.rest());
        if (name.size() > kMaxColorNameBytes || name.find('\0') != std::string::npos) {
            fail("Palette color name is invalid");
        }
        data.colors.push_back(RgbColor{channels[0], channels[1], channels[2]});
        data.names.push_back(std::move(name));
        // Checked at each colour so that a long file stops at its 257th instead of being read to
        // the end.
        if (data.colors.size() > kMaxColors) {
            fail("Palette file has more than 256 colors");
        }
    });
    // Still set when the input gave no line at all, in which case the visitor never ran.
    if (first) {
        fail("Not a GIMP palette file");
    }
    require_color_count(data.colors.size());
    return data;
}

// A 12-byte header, with the block count at offset 8, is followed by blocks made of a 16-bit type,
// a 32-bit length and a body. Names are skipped and not returned.
PaletteFileData read_ase(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size <= 11) {
        fail("Palette file is truncated");
    }
    const std::uint32_t block_count = be32(bytes, 8);
    PaletteFileData data;
    std::size_t block = 12;
    for (std::uint32_t b = 0; b < block_count; ++b) {
        // The block count is an upper limit: if the data ends earlier, the blocks found so far are
        // used. `block` never exceeds `size`, as each length is checked before it is added.
        if (size - block < 6) {
            break;
        }
        const std::uint16_t type = be16(bytes, block);
        const std::size_t length = be32(bytes, block + 2);
        if (length > size - block - 6) {
            fail("Adobe swatch exchange file is truncated");
        }
        // Type 1 is a colour entry. Other blocks, such as group starts and ends, are passed over
        // by their length.
        if (type == 1) {
            // Bounds are taken against the end of the data, as writers in the
            // wild understate block lengths.
            std::size_t at = block + 6;
            if (size - at < 2) {
                fail("Palette file is truncated");
            }
            // The name length counts 16-bit units, so a count of 5 means 10 bytes, followed by the
            // four-letter colour model.
            const std::size_t name_units = be16(bytes, at);
            at += 2;
            if (size - at < 2 * name_units + 4) {
                fail("Adobe swatch exchange file is truncated");
            }
            at += 2 * name_units;
            const std::string_view model = as_text(bytes.subspan(at, 4));
            at += 4;
            const auto next_float = [&]() {
                if (size - at < 4) {
                    fail("Palette file is truncated");
                }
                const float value = std::bit_cast<float>(be32(bytes, at));
                at += 4;
                return value;
            };
            // A model outside these three, such as LAB, adds no colour and is not an error unless
            // the file ends up with none.
            if (model == "RGB ") {
                const float r = next_float();
                const float g = next_float();
                const float bl = next_float();
                data.colors.push_back(RgbColor{ase_channel(r), ase_channel(g), ase_channel(bl)});
            } else if (model == "Gray") {
                data.colors.push_back(gray_color(ase_channel(next_float())));
            } else if (model == "CMYK") {
                // Each ink is read in its own statement because C++ leaves the evaluation order of
                // function arguments open; inside the call the four floats could be taken in the
                // wrong order. The file holds fractions, so 0.25 becomes 25 percent.
                const double c = static_cast<double>(next_float()) * 100.0;
                const double m = static_cast<double>(next_float()) * 100.0;
                const double y = static_cast<double>(next_float()) * 100.0;
                const double k = static_cast<double>(next_float()) * 100.0;
                data.colors.push_back(from_cmyk(c, m, y, k));
            }
            if (data.colors.size() > kMaxColors) {
                fail("Palette file has more than 256 colors");
            }
        }
        // Steps by the stated length, not by how far `at` went, so the next block is found from
        // the header alone.
        block += 6 + length;
    }
    require_color_count(data.colors.size());
    return data;
}

// Whether a version 2 section starting at `at` ends exactly at the end of the file.
bool version_2_section_fills_file(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::size_t size = bytes.size();
    // The caller must pass an `at` no greater than the size. passes_aco_test does: its version 1
    // rule has already shown that the first section fits.
    if (size - at < 4 || be16(bytes, at) != 2) {
        return false;
    }
    const std::size_t count = be16(bytes, at + 2);
    at += 4;
    for (std::size_t i = 0; i < count; ++i) {
        if (size - at < 14) {
            return false;
        }
        // Doubled in 64 bits, since a 32-bit length could wrap to a small number and pass the
        // check below. The length sits behind the 10 bytes of the colour itself.
        const std::uint64_t name_bytes = 2 * std::uint64_t{be32(bytes, at + 10)};
        at += 14;
        if (size - at < name_bytes) {
            return false;
        }
        at += static_cast<std::size_t>(name_bytes);
    }
    return at == size;
}

// Needs at least four bytes; read_palette_bytes calls it with 14 or more.
bool passes_aco_test(std::span<const std::uint8_t> bytes) {
    const std::uint16_t version = be16(bytes, 0);
    const std::size_t count = be16(bytes, 2);
    if ((version != 1 && version != 2) || count < 1 || count > kMaxColors) {
        return false;
    }
    const std::size_t length = bytes.size();
    // Version 2 passes on its header alone. Version 1 must either end right after its colours or
    // carry more than four further bytes: with 3 colours, 34 bytes pass, 35 to 38 do not, 39 and
    // above do.
    const bool passes = version == 2 || length == 10 * count + 4 || length > 10 * count + 8;
    if (!passes || (length != 768 && length != 772)) {
        return passes;
    }
    // A colour table of these sizes has no signature, and its first colours
    // can read as a swatch header: at these sizes only swatches whose
    // sections fill the file exactly are swatches.
    return version_2_section_fills_file(bytes, version == 2 ? 0 : 10 * count + 4);
}

// Gives -1 for anything but a hex digit; read_hex relies on that to validate a line before it
// converts it.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

const FormatHandler& bmp_handler() {
    for (const FormatHandler& handler : builtin_format_registry().handlers()) {
        if (handler.id == "velmor.formats.bmp") {
            return handler;
        }
    }
    // A logic_error, unlike the runtime_error used for bad files: a missing handler is a fault in
    // the program's setup, not in the input.
    throw std::logic_error("The BMP reader is not registered");
}

}  // namespace

// Readers that learn their count while parsing call this at the end. read_jasc and read_act do
// without it because their counts are already held to 1 to 256.
void require_color_count(std::size_t count) {
    if (count == 0) {
        fail("Palette file does not contain any colors");
    }
    if (count > kMaxColors) {
        fail("Palette file has more than 256 colors");
    }
}

std::vector<std::string> split_text_lines(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> lines;
    // The visitor takes the line by non-const reference so that it can move it out and save a
    // copy.
    for_each_text_line(bytes, [&](std::string& line) { lines.push_back(std::move(line)); });
    return lines;
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return std::string();
    }
    const std::size_t last = text.find_last_not_of(" \t");
    // For "  ab " first is 2 and last is 3, so the length is 3 - 2 + 1 = 2. Text made up of blanks
    // alone has returned above, so both positions are valid.
    return std::string(text.substr(first, last - first + 1));
}

// Reads the first section alone, in whichever version it is. A version 2 section that follows a
// version 1 section is ignored, as are the names.
PaletteFileData read_aco(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size < 2) {
        fail("Palette file is truncated");
    }
    const std::uint16_t version = be16(bytes, 0);
    if (version != 1 && version != 2) {
        fail("Not an Adobe color swatch file");
    }
    if (size < 4) {
        fail("Palette file is truncated");
    }
    const std::size_t count = be16(bytes, 2);
    if (count == 0 || count > kMaxColors) {
        fail("Adobe color swatch count is invalid");
    }
    PaletteFileData data;
    std::size_t at = 4;
    for (std::size_t i = 0; i < count; ++i) {
        if (size - at < 10) {
            fail("Palette file is truncated");
        }
        const std::uint16_t space = be16(bytes, at);
        const std::uint16_t w = be16(bytes, at + 2);
        const std::uint16_t x = be16(bytes, at + 4);
        const std::uint16_t y = be16(bytes, at + 6);
        const std::uint16_t z = be16(bytes, at + 8);
        at += 10;
        // In version 2 each colour is followed by a 32-bit name length in 16-bit units. The name
        // must be stepped over even though it is unused, or the next colour would be read from
        // inside it.
        if (version == 2) {
            if (size - at < 4) {
                fail("Palette file is truncated");
            }
            const std::uint64_t name_units = be32(bytes, at);
            at += 4;
            if (size - at < 2 * name_units) {
                fail("Adobe color swatch file is truncated");
            }
            at += static_cast<std::size_t>(2 * name_units);
        }
        switch (space) {
            case 0:
                // 16-bit channels map back by 257 because 255 * 257 = 65535. This undoes write_aco
                // exactly: 128 is stored as 32896 and comes back as 128.
                data.colors.push_back(RgbColor{static_cast<std::uint8_t>(w / 257), static_cast<std::uint8_t>(x / 257),
                                               static_cast<std::uint8_t>(y / 257)});
                break;
            case 2: {
                // The file stores 65535 for no ink.
                const auto ink = [](std::uint16_t v) { return 100.0 - static_cast<double>(v) * 100.0 / 65535.0; };
                data.colors.push_back(from_cmyk(ink(w), ink(x), ink(y), ink(z)));
                break;
            }
            case 8: {
                // Gray runs from 0 for black to 10000 for white, and larger values count as white.
                // 5000 gives 127.5, which std::round takes to 128.
                const double gray = std::round(static_cast<double>(std::min<std::uint16_t>(w, 10000)) * 255.0 / 10000.0);
                data.colors.push_back(gray_color(static_cast<std::uint8_t>(std::clamp(gray, 0.0, 255.0))));
                break;
            }
            // Other colour spaces add nothing, though their bytes have been consumed, so the
            // following colours stay aligned. A file with nothing else fails in the count check
            // below.
            default:
                break;
        }
    }
    require_color_count(data.colors.size());
    return data;
}

PaletteFileData read_act(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 768 && bytes.size() != 772) {
        fail("Not an Adobe color table file");
    }
    PaletteFileData data;
    // 768 bytes are 256 colours of three bytes. The longer form appends two 16-bit numbers, the
    // count in use and the transparent index.
    std::size_t count = 256;
    if (bytes.size() == 772) {
        const std::size_t stored = be16(bytes, 768);
        // A stored count outside 1 to 256 is not an error; the full table is used instead.
        if (stored >= 1 && stored <= 256) {
            count = stored;
        }
        const std::uint16_t transparent = be16(bytes, 770);
        // Depends on `count` being settled first. 0xFFFF means no transparent colour, and an index
        // beyond the colours in use is dropped: with 16 colours, index 20 leaves the field unset.
        if (transparent != 0xFFFF && transparent < count) {
            data.transparent_index = transparent;
        }
    }
    data.colors.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        data.colors.push_back(RgbColor{bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]});
    }
    return data;
}

PaletteFileData read_hex(std::span<const std::uint8_t> bytes) {
    PaletteFileData data;
    for_each_text_line(bytes, [&](const std::string& raw) {
        const std::string text = trimmed(raw);
        std::string_view line = text;
        if (line.empty()) {
            return;
        }
        // One '#' is allowed. A line that is just "#" becomes empty here and fails the length test
        // below.
        if (line.front() == '#') {
            line.remove_prefix(1);
        }
        // Eight digits are accepted, but the last two are checked and then ignored: "ff8000cc"
        // gives 255, 128, 0.
        if ((line.size() != 6 && line.size() != 8) ||
            std::any_of(line.begin(), line.end(), [](char c) { return hex_digit(c) < 0; })) {
            fail("Not a hex palette file");
        }
        const auto channel = [&](std::size_t at) {
            return static_cast<std::uint8_t>(hex_digit(line[at]) * 16 + hex_digit(line[at + 1]));
        };
        data.colors.push_back(RgbColor{channel(0), channel(2), channel(4)});
        if (data.colors.size() > kMaxColors) {
            fail("Palette file has more than 256 colors");
        }
    });
    require_color_count(data.colors.size());
    return data;
}

PaletteFileData palette_from_bmp_document(const Document& document) {
    const std::optional<DocumentIndexedPalette>& palette = document.indexed_palette();
    if (!palette || palette->colors.empty()) {
        fail("BMP palette file must be an indexed BMP");
    }
    PaletteFileData data;
    // Only the colours are carried over; the transparent index and the names keep their empty
    // defaults.
    data.colors = palette->colors;
    return data;
}

PaletteFileData read_palette_bytes(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    // Reached when no other format matched, so the hex reader's own message would mislead; any
    // failure becomes the general one.
    const auto hex_fallback = [&]() {
        try {
            return read_hex(bytes);
        } catch (const std::exception&) {
            fail("Unrecognized palette file format");
        }
    };
    if (size == 1) {
        return hex_fallback();
    }
    if (size == 0) {
        fail("Palette file is empty");
    }
    // A two-byte signature, so it can be tested before the four-byte ones. It takes nothing from
    // the hex reader, as 'M' is not a hex digit.
    if (starts_with(bytes, "BM")) {
        return palette_from_bmp_document(bmp_handler().read(bytes).document);
    }
    if (size < 4) {
        return hex_fallback();
    }
    if (starts_with(bytes, "RIFF")) {
        return read_riff(bytes);
    }
    // From 4 to 7 bytes there is no room for the eight-byte signatures, but a one-colour hex file
    // such as "ff8000" still fits.
    if (size < 8) {
        if (starts_with(bytes, "ASEF")) {
            fail("Palette file is truncated");
        }
        return hex_fallback();
    }
    if (starts_with(bytes, "JASC-PAL")) {
        return read_jasc(bytes);
    }
    if (starts_with(bytes, "GIMP Palette")) {
        return read_gimp(bytes);
    }
    if (starts_with(bytes, "ASEF")) {
        return read_ase(bytes);
    }
    // The smallest swatch file is a 4-byte header and one 10-byte colour.
    if (size < 14) {
        return hex_fallback();
    }
    // Comes before the colour table, which has no signature and is known by its size alone.
    if (passes_aco_test(bytes)) {
        return read_aco(bytes);
    }
    if (size == 768 || size == 772) {
        return read_act(bytes);
    }
    return hex_fallback();
}

PaletteFileData read_palette_file(const std::filesystem::path& path) {
    // An empty path gets its own message before the file system is touched.
    if (path.empty()) {
        fail("A palette file path is required");
    }
    const std::vector<std::uint8_t> bytes = formats::read_file_bytes(path, "palette", formats::kPaletteFileByteLimit);
    return read_palette_bytes(bytes);
}

// The span points at a constant with static storage, so it stays valid for the whole run.
std::span<const std::string_view> readable_palette_extensions() noexcept { return kExtensions; }

}  // namespace velmor::palette_io
