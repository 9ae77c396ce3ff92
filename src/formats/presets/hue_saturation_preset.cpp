/*
 * Converts between Hue/Saturation settings and preset bytes by handing the payload work to the PSD
 * adjustment code, so the preset and the PSD block share one format.
 */
#include "formats/presets/hue_saturation_preset.h"

#include <stdexcept>

#include "core/process/atomic_file.h"
#include "formats/presets/levels_preset.h"
#include "formats/psd/adjustment_blocks.h"

namespace velmor::ahu {

HueSaturationAdjustment read(std::span<const std::uint8_t> bytes) {
    const std::optional<AdjustmentSettings> settings = psd::parse_photoshop_hue2_adjustment(bytes);
    if (!settings) {
        throw std::runtime_error("The preset file is damaged or unsupported");
    }
    return settings->hue_saturation;
}

HueSaturationAdjustment read_file(const std::filesystem::path& path) {
    // Borrows the Levels preset loader, which brings its size limit and error messages along.
    return read(presets::read_preset_bytes(path));
}

std::vector<std::uint8_t> write(const HueSaturationAdjustment& hue) { return psd::photoshop_hue2_payload(hue); }

void write_file(const std::filesystem::path& path, const HueSaturationAdjustment& hue) {
    // The payload is complete before the target path is touched, so a failure while building it
    // cannot affect an existing file.
    const std::vector<std::uint8_t> bytes = write(hue);
    write_file_bytes_atomically(path, std::as_bytes(std::span(bytes)), "Could not open the preset file for writing",
                                "Could not write the preset file");
}

}  // namespace velmor::ahu
