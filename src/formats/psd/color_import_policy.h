#pragma once

// How one PSD read treats the file's colour mode and depth: whether the
// document keeps deep pixels, whether the native colour data is captured for
// a lossless re-save, which transforms convert the colours to RGB, which ink
// space adjustments use, which notices the user gets, and which document
// properties record the file's own version, mode and depth. The decisions
// are taken once at the start of a read; nothing here fails a read.
//
// "Notices" lists may be null: then nothing is reported and nothing else
// changes.

#include "core/color/icc_transform.h"
#include "core/model/document.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/header.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

struct ColorImportDecisions {
    // Keep 16- or 32-bit pixels: the option when given, else the deep
    // editing setting; never for depth 8 or Bitmap.
    bool deep = false;
    // Keep the file's gray, CMYK, duotone or Lab planes (depth 8, or 16 with
    // deep) for a save in the source mode.
    bool native = false;
    BitDepth deep_target = BitDepth::u16;  // f32 for 32-bit files
};

// The setting is read even when `deep_editing` overrides it.
[[nodiscard]] ColorImportDecisions decide_color_import(const Header& header, bool keep_native_colors,
                                                       bool prefer_composite, std::optional<bool> deep_editing);

// The 16- or 32-bit notice when the file's depth is not kept.
void append_depth_notice(const Header& header, const ColorImportDecisions& decisions,
                         std::vector<std::string>* notices);
// The notice for a mode converted to RGB for good (not gray, RGB or CMYK,
// and not kept natively).
void append_color_mode_notice(const Header& header, const ColorImportDecisions& decisions,
                              std::vector<std::string>* notices);

// "psd.depth" (the file's depth in decimal), set when the document is made.
void set_source_depth_property(Document& document, const Header& header);
// "psd.version" ("PSB" or "PSD") and "psd.color_mode" (the mode's name).
void set_source_format_properties(Document& document, const Header& header);

// The name under which a profile's ink space is registered: the prefix, the
// profile's size and its 64-bit FNV-1a hash, both in decimal.
[[nodiscard]] std::string ink_space_name(std::string_view prefix, std::span<const std::uint8_t> profile);

// The colour state of one read: the transforms, the ink space, the duotone
// and gray ramps and the converter that borrows them. Built in place and
// never moved, since the converter points into it; it lives for the read.
class ColorImportSetup {
public:
    // Gives an RGB document its embedded profile (1039); builds the CMYK
    // transform (from 1039, else the default CMYK profile) or the gray
    // transform (from 1039, else the assumed gray profile for 8- and 16-bit
    // grayscale) with their notices; finds or builds and registers the ink
    // space; builds the duotone ramp from 1066 (8-bit duotone) and the gray
    // ramp (grayscale); and fills the converter. `color_mode_data` and
    // `image_resources` are the sections' bytes; they are copied as needed.
    ColorImportSetup(Document& document, const Header& header, std::span<const std::uint8_t> color_mode_data,
                     std::span<const std::uint8_t> image_resources, std::vector<std::string>* notices);
    ColorImportSetup(const ColorImportSetup&) = delete;
    ColorImportSetup& operator=(const ColorImportSetup&) = delete;

    [[nodiscard]] const CmykColorConverter& converter() const noexcept { return converter_; }
    [[nodiscard]] const std::shared_ptr<const InkSpace>& ink_space() const noexcept { return ink_space_; }
    // The 256 display colours of an 8-bit duotone file's ink levels, or null.
    [[nodiscard]] const std::shared_ptr<const std::array<RgbColor, 256>>& duotone_ramp() const noexcept {
        return duotone_ramp_;
    }
    // The payload of resource 1039, empty when the file has none.
    [[nodiscard]] const std::vector<std::uint8_t>& embedded_profile() const noexcept { return embedded_profile_; }

private:
    std::optional<CmykToRgbTransform> cmyk_transform_;
    std::optional<GrayToRgbTransform> gray_transform_;
    std::vector<std::uint8_t> embedded_profile_;
    std::vector<std::uint8_t> palette_;
    std::shared_ptr<const InkSpace> ink_space_;
    std::shared_ptr<const std::array<RgbColor, 256>> duotone_ramp_;
    std::shared_ptr<const std::array<RgbColor, 256>> gray_ramp_;
    CmykColorConverter converter_;
};

// The 256 duotone display colours of a 1066 payload: version 1, 1 to 4
// colours, exactly 774 + 10 × colours bytes, a table of 256 Lab entries;
// none for any other payload or when no Lab transform can be made.
[[nodiscard]] std::shared_ptr<const std::array<RgbColor, 256>> duotone_ramp_from_resource(
    std::span<const std::uint8_t> payload);

// Counts the layers of the tree, depth first, for which `acts_on_source_mode`
// holds (adjustment layers whose settings act on the inks or the gray
// channel). With an ink space and a count above 0, stores "psd.ink_adjustments"
// and, when the colours are not kept natively, adds the notice for the
// space's form. Returns the count (0 without an ink space).
std::size_t record_ink_adjustments(Document& document, const InkSpace* ink_space, bool native,
                                   const std::function<bool(const Layer&)>& acts_on_source_mode,
                                   std::vector<std::string>* notices);

// With `native`: the RGB-editing notice (not for CMYK), then the document's
// native colour space (the file's mode, depth 8 or 16, the 1039 profile and
// the duotone ramp), stored in the metadata and given to every cached
// smart-filter record of the document. Returns it; null without `native`.
std::shared_ptr<const PsdNativeColorSpace> capture_native_color_space(Document& document, const Header& header,
                                                                      const ColorImportDecisions& decisions,
                                                                      const ColorImportSetup& setup,
                                                                      std::vector<std::string>* notices);

}  // namespace velmor::psd
