/*
 * Loads small preset files whole into memory and converts Levels settings to and from their PSD
 * payload. The loader is separate from the Levels code because the Hue/Saturation presets use it
 * too; it checks size only and leaves the content to the parsers.
 */
#include "formats/presets/levels_preset.h"

#include <fstream>
#include <stdexcept>

#include "core/process/atomic_file.h"
#include "formats/psd/adjustment_blocks.h"

namespace velmor::presets {

namespace {
constexpr std::uint64_t kMaxPayloadPresetBytes = 65536;
}  // namespace

std::vector<std::uint8_t> read_preset_bytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("Could not open the preset file");
    }
    file.seekg(0, std::ios::end);
    // tellg returns -1 on failure, so the sign must be checked before the cast to unsigned below.
    const std::streamoff size = file.tellg();
    if (size < 0) {
        throw std::runtime_error("Could not read the preset file");
    }
    if (static_cast<std::uint64_t>(size) > kMaxPayloadPresetBytes) {
        throw std::runtime_error("The preset file is too large");
    }
    file.seekg(0, std::ios::beg);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // An empty file skips the read and gives an empty vector, leaving the verdict to the parser.
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throw std::runtime_error("Could not read the preset file");
    }
    return bytes;
}

}  // namespace velmor::presets

namespace velmor::alv {

LevelsAdjustment read(std::span<const std::uint8_t> bytes) {
    const std::optional<AdjustmentSettings> settings = psd::parse_photoshop_levels_adjustment(bytes);
    if (!settings) {
        throw std::runtime_error("The preset file is damaged or unsupported");
    }
    LevelsAdjustment levels = settings->levels;
    // The selected channel is set to composite whatever the parser returned, so a loaded preset
    // starts there.
    levels.channel = LevelsChannel::composite;
    return levels;
}

LevelsAdjustment read_file(const std::filesystem::path& path) { return read(presets::read_preset_bytes(path)); }

std::vector<std::uint8_t> write(const LevelsAdjustment& levels) { return psd::photoshop_levels_payload(levels); }

void write_file(const std::filesystem::path& path, const LevelsAdjustment& levels) {
    const std::vector<std::uint8_t> bytes = write(levels);
    write_file_bytes_atomically(path, std::as_bytes(std::span(bytes)), "Could not open the preset file for writing",
                                "Could not write the preset file");
}

}  // namespace velmor::alv
