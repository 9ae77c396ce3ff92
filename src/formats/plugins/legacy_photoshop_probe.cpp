/*
 * Sorts a plug-in file by its extension, then by its first 4096 bytes, and fills a result with
 * kind, architecture, PiPL data and a reason. The probe returns at the first check that fails, so
 * fields filled up to that point stay in the result. Only files that start with MZ can reach the
 * PiPL reader, which opens the path again by itself.
 */
#include "formats/plugins/legacy_photoshop_probe.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <vector>

#include "core/process/path_text.h"
#include "formats/file_extension.h"

namespace velmor {
namespace {

constexpr std::size_t kHeadSize = 4096;

VelmorPluginKind kind_for_extension(const std::string& extension) {
    if (extension == ".8bf") {
        return VelmorPluginKindFilter;
    }
    if (extension == ".8bi") {
        return VelmorPluginKindFileFormat;
    }
    if (extension == ".8li") {
        return VelmorPluginKindAutomation;
    }
    return VelmorPluginKindUnknown;
}

// Does no bounds check: the caller must ensure that offset + 4 lies within bytes. Each byte is
// widened before its shift, since a promoted int shifted by 24 could run into the sign bit.
std::uint32_t u32_le(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | (std::uint32_t{bytes[offset + 1]} << 8) |
           (std::uint32_t{bytes[offset + 2]} << 16) | (std::uint32_t{bytes[offset + 3]} << 24);
}

std::string architecture_of(const std::vector<std::uint8_t>& head) {
    if (head.size() >= 64 && head[0] == 'M' && head[1] == 'Z') {
        const std::uint64_t pe = u32_le(head, 60);
        // The file supplies this offset, so signature and machine field must fit in the head: with
        // 4096 bytes, a pe of 4092 gives 4098 and ends as pe-unknown.
        if (pe + 6 > head.size() || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] != 0 ||
            head[pe + 3] != 0) {
            return "pe-unknown";
        }
        const auto machine = static_cast<std::uint16_t>(head[pe + 4] | (head[pe + 5] << 8));
        switch (machine) {
        case 0x014C: return "x86";
        case 0x8664: return "x64";
        case 0xAA64: return "arm64";
        default: return "unknown";
        }
    }
    if (head.size() >= 4) {
        const std::uint32_t magic = u32_le(head, 0);
        if (magic == 0xFEEDFACFU || magic == 0xCFFAEDFEU) {
            return "mach-o";
        }
        if (magic == 0x464C457FU) {
            return "elf";
        }
    }
    return "unknown";
}

}  // namespace

LegacyPhotoshopPluginProbe LegacyPhotoshopAdapter::probe(const std::filesystem::path& path) const {
    LegacyPhotoshopPluginProbe result;
    result.kind = kind_for_extension(normalized_extension(path_to_utf8(path.extension()), true));
    result.display_name = path_to_utf8(path.stem());
    if (result.kind == VelmorPluginKindUnknown) {
        result.reason = "Unsupported legacy Photoshop plug-in extension.";
        return result;
    }
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // A missing path may set error as well, so not_found is let through and ends in the plain
    // reason below instead of an exception.
    if (error && status.type() != std::filesystem::file_type::not_found) {
        throw std::filesystem::filesystem_error("Could not inspect the plug-in file", path, error);
    }
    if (!std::filesystem::is_regular_file(status)) {
        result.reason = "Plug-in file does not exist.";
        return result;
    }
    std::vector<std::uint8_t> head(kHeadSize);
    std::ifstream stream(path, std::ios::binary);
    if (stream) {
        stream.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
        // A file shorter than the buffer makes the read fail, yet gcount still tells how many
        // bytes arrived; trimming to it keeps zero padding from being taken for file content.
        head.resize(static_cast<std::size_t>(std::max<std::streamsize>(stream.gcount(), 0)));
    }
    if (!stream.is_open() || head.empty()) {
        result.reason = "Plug-in file could not be read.";
        return result;
    }
    result.architecture = architecture_of(head);
    const std::string& arch = result.architecture;
    if (arch != "x86" && arch != "x64" && arch != "arm64" && arch != "pe-unknown") {
        result.reason = "Not a Windows plug-in binary.";
        return result;
    }
    result.pipl = pipl::read_pipl_from_pe_file(path);
    if (result.pipl.found) {
        if (!result.pipl.name.empty()) {
            result.display_name = result.pipl.name;
        }
        result.category = result.pipl.category;
        result.entry_point = arch == "x86" ? result.pipl.entry_point_x86 : result.pipl.entry_point_x64;
    }
    result.reason = "Legacy Photoshop plug-ins are Windows binaries; they require the Windows build of Velmor.";
    return result;
}

}  // namespace velmor
