/*
 * Encodes a list of colours as one of five palette formats and saves the result.
 * write_palette_bytes checks the colours and names, then hands them to one private writer per
 * format; those writers check nothing themselves and rely on it. write_palette_file adds the
 * saving step, and palette_format_for_extension helps a caller pick the format. Names reach the
 * GIMP format alone.
 */
#include "formats/palette/palette_file_writer.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <stdexcept>

#include "core/process/atomic_file.h"

namespace velmor::palette_io {

namespace {

// write_act depends on this limit: 256 colours fill exactly the 768 bytes in front of its trailer.
constexpr std::size_t kMaxColors = 256;
constexpr std::size_t kMaxNameBytes = 4096;
constexpr std::string_view kDigits = "0123456789abcdef";

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

void append(std::vector<std::uint8_t>& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// std::to_chars ignores the locale, so no digit grouping can slip into the file. A 64-bit value
// has at most 20 digits, so the buffer suffices and the error code needs no check.
void append_number(std::vector<std::uint8_t>& out, std::size_t value) {
    std::array<char, 24> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    out.insert(out.end(), digits.data(), result.ptr);
}

void append_rgb_text(std::vector<std::uint8_t>& out, RgbColor color) {
    append_number(out, color.r);
    out.push_back(' ');
    append_number(out, color.g);
    out.push_back(' ');
    append_number(out, color.b);
}

// High byte first, whatever the machine's own byte order.
void append_be16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

bool is_single_line(std::string_view text) {
    // The length 3 is spelled out because the set contains a NUL, which would otherwise end the
    // literal early. Tabs are allowed, and empty text passes.
    return text.size() <= kMaxNameBytes && text.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos;
}

// Lines end in CR LF. read_jasc strips the carriage return from the signature and skips the others
// as whitespace.
std::vector<std::uint8_t> write_jasc(std::span<const RgbColor> colors) {
    std::vector<std::uint8_t> out;
    append(out, "JASC-PAL\r\n0100\r\n");
    append_number(out, colors.size());
    append(out, "\r\n");
    for (const RgbColor color : colors) {
        append_rgb_text(out, color);
        append(out, "\r\n");
    }
    return out;
}

// Expects names without line breaks: a break would start a new line, which a reader would take for
// a colour.
std::vector<std::uint8_t> write_gimp(std::span<const RgbColor> colors, std::string_view name,
                                     std::span<const std::string> names) {
    std::vector<std::uint8_t> out;
    append(out, "GIMP Palette\nName: ");
    // An unnamed palette gets this default, so reading it back gives a name where there was none.
    append(out, name.empty() ? std::string_view("Velmor Palette") : name);
    append(out, "\nColumns: 16\n#\n");
    for (std::size_t i = 0; i < colors.size(); ++i) {
        append_rgb_text(out, colors[i]);
        // names may be shorter than colors; colours without a name get no tab, and surplus names
        // are not written. A named line looks like "255 128 0\tOrange".
        if (i < names.size() && !names[i].empty()) {
            out.push_back('\t');
            append(out, names[i]);
        }
        out.push_back('\n');
    }
    return out;
}

std::vector<std::uint8_t> write_hex(std::span<const RgbColor> colors) {
    std::vector<std::uint8_t> out;
    // Six digits and a line-feed per colour.
    out.reserve(colors.size() * 7);
    for (const RgbColor color : colors) {
        for (const std::uint8_t channel : {color.r, color.g, color.b}) {
            // High half first: 200 is 12 * 16 + 8 and becomes "c8".
            out.push_back(static_cast<std::uint8_t>(kDigits[channel >> 4]));
            out.push_back(static_cast<std::uint8_t>(kDigits[channel & 0x0F]));
        }
        out.push_back('\n');
    }
    return out;
}

std::vector<std::uint8_t> write_act(std::span<const RgbColor> colors) {
    // The table has a fixed size, so entries past the last colour stay zero, which is black.
    std::vector<std::uint8_t> out(772, 0);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        out[3 * i] = colors[i].r;
        out[3 * i + 1] = colors[i].g;
        out[3 * i + 2] = colors[i].b;
    }
    // The count lets read_act tell real colours from the padding: 256 is stored as 01 00, 16 as 00
    // 10.
    out[768] = static_cast<std::uint8_t>(colors.size() >> 8);
    out[769] = static_cast<std::uint8_t>(colors.size() & 0xFF);
    // 0xFFFF marks that no colour is transparent; the writer is given no transparent index.
    out[770] = 0xFF;
    out[771] = 0xFF;
    return out;
}

std::vector<std::uint8_t> write_aco(std::span<const RgbColor> colors) {
    std::vector<std::uint8_t> out;
    out.reserve(4 + 10 * colors.size());
    // Version 1 has no names. Its length, 4 + 10 * n, cannot equal 768 or 772, so the file is not
    // mistaken for a colour table when read back.
    append_be16(out, 1);
    append_be16(out, static_cast<std::uint16_t>(colors.size()));
    for (const RgbColor color : colors) {
        append_be16(out, 0);
        for (const std::uint8_t channel : {color.r, color.g, color.b}) {
            // Multiplying by 257 repeats the byte, so 128 becomes 0x8080 and 255 reaches the full
            // 65535.
            append_be16(out, static_cast<std::uint16_t>(channel * 257));
        }
        // RGB uses three of the four values, but the fourth must be there to keep each colour at
        // 10 bytes.
        append_be16(out, 0);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> write_palette_bytes(std::span<const RgbColor> colors, PaletteFileFormat format,
                                              std::string_view name, std::span<const std::string> names) {
    if (colors.empty()) {
        fail("Cannot save an empty palette");
    }
    if (colors.size() > kMaxColors) {
        fail("Palette has more than 256 colors");
    }
    // Names are checked just for the format that stores them, so a bad name does not block saving
    // in another. Every entry counts, even those beyond the last colour.
    if (format == PaletteFileFormat::gpl) {
        bool valid = is_single_line(name);
        for (const std::string& entry : names) {
            valid = valid && is_single_line(entry);
        }
        if (!valid) {
            fail("Palette names must be single lines of at most 4096 UTF-8 bytes");
        }
    }
    switch (format) {
        case PaletteFileFormat::pal:
            return write_jasc(colors);
        case PaletteFileFormat::gpl:
            return write_gimp(colors, name, names);
        case PaletteFileFormat::hex:
            return write_hex(colors);
        case PaletteFileFormat::act:
            return write_act(colors);
        case PaletteFileFormat::aco:
            return write_aco(colors);
    }
    // Reached when `format` holds a value outside the enumerators. fail does not return, so no
    // result is needed here.
    fail("Unsupported palette file format");
}

void write_palette_file(const std::filesystem::path& path, std::span<const RgbColor> colors, PaletteFileFormat format,
                        std::string_view name, std::span<const std::string> names) {
    // Encoding comes first, so a refused palette throws before anything is written to disk.
    const std::vector<std::uint8_t> bytes = write_palette_bytes(colors, format, name, names);
    write_file_bytes_atomically(path, std::as_bytes(std::span(bytes)), "Could not create palette file",
                                "Could not write palette file");
}

// Takes the extension without its dot and in either case: "PAL" gives pal, which is written as
// JASC and not as RIFF.
std::optional<PaletteFileFormat> palette_format_for_extension(std::string_view extension) noexcept {
    std::array<char, 3> lower{};
    if (extension.size() != lower.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < lower.size(); ++i) {
        const char c = extension[i];
        // Lowers ASCII letters by hand, into a fixed array, so neither the locale nor an
        // allocation is involved and noexcept holds.
        lower[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view text(lower.data(), lower.size());
    if (text == "pal") {
        return PaletteFileFormat::pal;
    }
    if (text == "gpl") {
        return PaletteFileFormat::gpl;
    }
    if (text == "hex") {
        return PaletteFileFormat::hex;
    }
    if (text == "act") {
        return PaletteFileFormat::act;
    }
    if (text == "aco") {
        return PaletteFileFormat::aco;
    }
    return std::nullopt;
}

}  // namespace velmor::palette_io
