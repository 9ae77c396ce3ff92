/*
 * Builds small DLLs for tests by writing each resource payload to a file, listing those files in a
 * resource script, and running the MinGW resource compiler and linker on it. The byte helpers
 * encode property values, filter_pipl assembles them into one PiPL payload, and build_pe_plugin
 * turns a list of payloads into a library on disk. The remaining functions patch a library that
 * already exists: they read the whole file, change bytes in place and write it back, so its size
 * and layout stay as the linker left them.
 */
#pragma once

// Minimal Windows program libraries with PiPL resources, built by the MinGW
// resource compiler and linker, for the legacy plug-in tests.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/plugins/pipl.h"

namespace velmor::test {

// The array reference accepts only four characters plus the terminator, so a code of another
// length does not compile. The first character lands in the highest byte: "8BFM" gives 0x3842464D.
// Going through uint8_t keeps a negative char from sign-extending over the other bytes.
[[nodiscard]] constexpr std::uint32_t four_cc(const char (&code)[5]) {
    return (std::uint32_t{static_cast<std::uint8_t>(code[0])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(code[1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(code[2])} << 8) | std::uint32_t{static_cast<std::uint8_t>(code[3])};
}

// Lowest byte first, so 0x3842464D becomes 4D 46 42 38 and a four-character code reads backwards
// in the payload.
[[nodiscard]] inline std::vector<std::uint8_t> u32_bytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

[[nodiscard]] inline std::vector<std::uint8_t> pascal_bytes(const std::string& latin1) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(latin1.size() + 1);
    // The length prefix is a single byte, so the text may hold at most 255 bytes.
    bytes.push_back(static_cast<std::uint8_t>(latin1.size()));
    for (const char c : latin1) {
        bytes.push_back(static_cast<std::uint8_t>(c));
    }
    return bytes;
}

[[nodiscard]] inline std::vector<std::uint8_t> text_bytes(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// A filter PiPL with a name, a category and both entry points.
[[nodiscard]] inline std::vector<std::uint8_t> filter_pipl(const std::string& name, const std::string& category,
                                                            std::uint32_t kind = four_cc("8BFM")) {
    // Both entry points are listed whichever machine the library is later built for.
    return pipl::build_pipl_blob({{four_cc("kind"), u32_bytes(kind)},
                                  {four_cc("name"), pascal_bytes(name)},
                                  {four_cc("catg"), pascal_bytes(category)},
                                  {four_cc("wx86"), text_bytes("PluginMain32")},
                                  {four_cc("8664"), text_bytes("PluginMain64")}});
}

struct PeResource {
    std::string type = "PIPL";  // a resource type name, or a number in decimal
    std::vector<std::uint8_t> data;
};

enum class PeMachine { x64, x86 };

inline void write_file_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("Cannot write " + path.string());
    }
}

[[nodiscard]] inline std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds `output` (a program library without code) holding the resources in
// order, ids from 16000 up. Throws when a tool fails.
inline void build_pe_plugin(const std::filesystem::path& output, const std::vector<PeResource>& resources,
                            PeMachine machine = PeMachine::x64) {
    // Named after the output, so libraries built side by side in one folder keep separate
    // intermediates. Creating it also creates the output's own folder.
    const std::filesystem::path work = output.parent_path() / (output.filename().string() + ".work");
    std::filesystem::create_directories(work);
    std::string rc;
    for (std::size_t index = 0; index < resources.size(); ++index) {
        const std::filesystem::path blob = work / ("resource" + std::to_string(index) + ".bin");
        write_file_bytes(blob, resources[index].data);
        // The type goes in unquoted, which lets it be a name or a number. The third resource gives
        // a line starting 16002 PIPL, followed by the quoted path of resource2.bin.
        rc += std::to_string(16000 + index) + " " + resources[index].type + " \"" + blob.string() + "\"\n";
    }
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before windres reads it.
    std::ofstream(work / "plugin.rc") << rc;
    const std::string prefix = machine == PeMachine::x64 ? "x86_64-w64-mingw32-" : "i686-w64-mingw32-";
    const std::string object = "'" + (work / "plugin.o").string() + "'";
    // With no code to start, the entry point is set to address 0. The linker runs only if windres
    // succeeds.
    const std::string command = prefix + "windres --preprocessor=cpp '" + (work / "plugin.rc").string() +
                                "' -O coff -o " + object + " && " + prefix + "ld --dll -e 0 -o '" + output.string() +
                                "' " + object;
    // Throwing here skips the cleanup below, so the script and payloads stay in the work folder.
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("Cannot build the plug-in fixture: " + command);
    }
    std::filesystem::remove_all(work);
}

// Replaces the first UTF-16 spelling of `from` in the file by `to` (same length).
inline void replace_utf16_text(const std::filesystem::path& path, const std::string& from, const std::string& to) {
    std::vector<std::uint8_t> bytes = read_file_bytes(path);
    // Each character is followed by a zero byte, which is little-endian UTF-16 for Latin-1 text
    // only.
    std::vector<std::uint8_t> needle;
    for (const char c : from) {
        needle.push_back(static_cast<std::uint8_t>(c));
        needle.push_back(0);
    }
    const auto found = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    if (found == bytes.end()) {
        throw std::runtime_error("No " + from + " in " + path.string());
    }
    for (std::size_t index = 0; index < to.size(); ++index) {
        // Only the low byte of each unit is written, at offsets 0, 2, 4 and so on; the zero high
        // bytes already match.
        found[static_cast<std::ptrdiff_t>(index * 2)] = static_cast<std::uint8_t>(to[index]);
    }
    write_file_bytes(path, bytes);
}

// The PE header's offset, read from offset 60.
[[nodiscard]] inline std::size_t pe_header_offset(const std::vector<std::uint8_t>& bytes) {
    // Little-endian, so 80 00 00 00 gives 128. The file must hold at least 64 bytes.
    return bytes[60] | (bytes[61] << 8) | (bytes[62] << 16) | (static_cast<std::size_t>(bytes[63]) << 24);
}

inline void set_pe_machine(const std::filesystem::path& path, std::uint16_t machine) {
    std::vector<std::uint8_t> bytes = read_file_bytes(path);
    const std::size_t pe = pe_header_offset(bytes);
    // The machine field follows the four-byte PE signature, low byte first: 0x8664 is stored as 64
    // 86. Nothing else in the file is adapted to the new value.
    bytes[pe + 4] = static_cast<std::uint8_t>(machine);
    bytes[pe + 5] = static_cast<std::uint8_t>(machine >> 8);
    write_file_bytes(path, bytes);
}

}  // namespace velmor::test
