/*
 * Loads and saves black and white adjustment presets by passing the whole file body to the PSD
 * adjustment-block parser and payload builder. The path-based functions only add file access
 * around the in-memory read and write.
 */
#include "formats/presets/black_white_preset.h"

#include <stdexcept>

#include "core/adjust/black_white_gradient_map.h"
#include "core/process/atomic_file.h"
#include "formats/presets/levels_preset.h"
#include "formats/psd/adjustment_blocks.h"

namespace velmor::blw {

BlackWhiteAdjustment read(std::span<const std::uint8_t> bytes) {
    const std::optional<AdjustmentSettings> settings = psd::parse_photoshop_black_white_adjustment(bytes);
    if (!settings) {
        throw std::runtime_error("The preset file is damaged or unsupported");
    }
    return settings->black_white;
}

BlackWhiteAdjustment read_file(const std::filesystem::path& path) { return read(presets::read_preset_bytes(path)); }

std::vector<std::uint8_t> write(const BlackWhiteAdjustment& black_white) {
    // Clamping happens before encoding, so a weight of 350 is stored as 300.
    return psd::photoshop_black_white_payload(clamp_black_white(black_white));
}

void write_file(const std::filesystem::path& path, const BlackWhiteAdjustment& black_white) {
    // Encoding finishes before the file is opened, so an exception from write leaves an existing
    // preset as it was.
    const std::vector<std::uint8_t> bytes = write(black_white);
    write_file_bytes_atomically(path, std::as_bytes(std::span(bytes)), "Could not open the preset file for writing",
                                "Could not write the preset file");
}

}  // namespace velmor::blw
