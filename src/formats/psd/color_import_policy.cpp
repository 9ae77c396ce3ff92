/*
 * Settles how a file's colours enter the editor and gathers what the decoders need for it. The
 * header and the caller's options first give a set of decisions, which the notice functions and
 * the native capture then read. The setup object takes the embedded profile, transforms, ink
 * space, ramps and palette from the file's sections and exposes them through one converter. The
 * remaining functions write facts about the source into the document's metadata, and notices go to
 * an optional list that may be null.
 */
#include "formats/psd/color_import_policy.h"

#include "core/model/sample_access.h"
#include "formats/psd/color_mode_conversion.h"
#include "formats/psd/image_resources.h"

#include <charconv>

namespace velmor::psd {

namespace {

// The first seven are values of the header's color_mode; the last two are ids looked up among the
// image resources.
constexpr std::uint16_t kBitmap = 0;
constexpr std::uint16_t kGrayscale = 1;
constexpr std::uint16_t kIndexed = 2;
constexpr std::uint16_t kRgb = 3;
constexpr std::uint16_t kCmyk = 4;
constexpr std::uint16_t kDuotone = 8;
constexpr std::uint16_t kLab = 9;
constexpr std::uint16_t kIccProfileResource = 1039;
constexpr std::uint16_t kDuotoneColorsResource = 1066;

void notify(std::vector<std::string>* notices, std::string text) {
    if (notices != nullptr) {
        notices->push_back(std::move(text));
    }
}

// to_chars writes no terminating zero, so the string is built from the returned end pointer. The
// largest 64-bit value has 20 digits, so 24 characters hold any input and the error code needs no
// check.
std::string decimal(std::uint64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

// The description is quoted after the lead, and an empty one leaves just the lead with a full
// stop, so no empty quotes appear.
std::string profile_notice(const char* lead, const std::string& description) {
    std::string text = lead;
    if (description.empty()) {
        text += ".";
    } else {
        text += " '";
        text += description;
        text += "'.";
    }
    return text;
}

// Walks the tree depth first. A layer's children are visited whether or not the layer itself
// matches, so a matching group and a matching child inside it count as two.
std::size_t count_layers(const std::vector<Layer>& layers, const std::function<bool(const Layer&)>& predicate) {
    std::size_t count = 0;
    for (const Layer& layer : layers) {
        if (predicate(layer)) {
            ++count;
        }
        count += count_layers(layer.children(), predicate);
    }
    return count;
}

}  // namespace

// An explicit deep_editing argument overrides the global setting, which applies only when the
// argument is absent. Bitmap files are never deep, whatever depth the header gives.
ColorImportDecisions decide_color_import(const Header& header, bool keep_native_colors, bool prefer_composite,
                                         std::optional<bool> deep_editing) {
    ColorImportDecisions decisions;
    const bool setting = deep_editing_enabled();
    const bool deep_depth = header.depth == 16 || header.depth == 32;
    decisions.deep = deep_depth && header.color_mode != kBitmap && deep_editing.value_or(setting);
    const bool native_mode = header.color_mode == kGrayscale || header.color_mode == kCmyk ||
                             header.color_mode == kDuotone || header.color_mode == kLab;
    // Native needs deep at 16 bits: a 16-bit CMYK file with deep editing off is not native, while
    // an 8-bit one can be. 32-bit files, and RGB, indexed and other modes outside native_mode,
    // never are.
    decisions.native = keep_native_colors && !prefer_composite &&
                       (header.depth == 8 || (header.depth == 16 && decisions.deep)) && native_mode;
    // Set even when deep is false, where an 8-bit file gets u16, so it has meaning only together
    // with deep.
    decisions.deep_target = header.depth == 32 ? BitDepth::f32 : BitDepth::u16;
    return decisions;
}

// Reports a loss of precision only when 16-bit or 32-bit samples are reduced; deep imports and
// 8-bit files add nothing.
void append_depth_notice(const Header& header, const ColorImportDecisions& decisions,
                         std::vector<std::string>* notices) {
    if (decisions.deep) {
        return;
    }
    if (header.depth == 32) {
        notify(notices,
               "This file is 32-bit per channel (HDR). Velmor converted it to 8-bit for editing: precision and "
               "dynamic range beyond 8-bit were lost, and saving writes an 8-bit file. Keep the original if you "
               "need the 32-bit data.");
    } else if (header.depth == 16) {
        notify(notices,
               "This file is 16-bit per channel. Velmor converted it to 8-bit for editing: some precision was lost, "
               "and saving writes an 8-bit file. Keep the original if you need the 16-bit data.");
    }
}

void append_color_mode_notice(const Header& header, const ColorImportDecisions& decisions,
                              std::vector<std::string>* notices) {
    const std::uint16_t mode = header.color_mode;
    // Grayscale and CMYK are silent here even when they are converted to RGB. Duotone and Lab are
    // silent only when kept native.
    if (mode == kGrayscale || mode == kRgb || mode == kCmyk || decisions.native) {
        return;
    }
    notify(notices,
           "This file uses a color mode Velmor does not edit in (Bitmap, Indexed, Duotone, Lab or Multichannel). "
           "Velmor converted it to RGB for editing, and saving writes an RGB file. Keep the original if you need "
           "its color mode.");
}

void set_source_depth_property(Document& document, const Header& header) {
    document.metadata().text_entries["psd.depth"] = decimal(header.depth);
}

void set_source_format_properties(Document& document, const Header& header) {
    auto& entries = document.metadata().text_entries;
    entries["psd.version"] = header.psb ? "PSB" : "PSD";
    entries["psd.color_mode"] = color_mode_name(header.color_mode);
}

// Builds a name from the profile's bytes alone, so equal profiles give equal names and a
// registered ink space can be found again. The hash is 64-bit FNV-1a, whose multiplication is
// meant to wrap. A 560-byte gray profile gives "gray-560-" followed by the hash in decimal.
std::string ink_space_name(std::string_view prefix, std::span<const std::uint8_t> profile) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (const std::uint8_t byte : profile) {
        hash ^= byte;
        hash *= 0x100000001B3ull;
    }
    std::string name(prefix);
    name += decimal(profile.size());
    name += '-';
    name += decimal(hash);
    return name;
}

// Reads a big-endian version and colour count, 10 bytes for each colour, a 256 entry count and 768
// Lab bytes, and returns null for any other layout. The 10-byte colour entries are skipped, as
// only the finished table is used.
std::shared_ptr<const std::array<RgbColor, 256>> duotone_ramp_from_resource(std::span<const std::uint8_t> payload) {
    const auto be16 = [&](std::size_t at) { return static_cast<std::uint16_t>((payload[at] << 8) | payload[at + 1]); };
    if (payload.size() < 4 || be16(0) != 1) {
        return nullptr;
    }
    const std::size_t colors = be16(2);
    // The exact size is 4 + 10 * colors + 2 + 768. Two colours need 794 bytes, with the entry
    // count at 24 and the Lab bytes from 26 to 793. The reads below rely on this check for their
    // bounds.
    if (colors < 1 || colors > 4 || payload.size() != 774 + 10 * colors) {
        return nullptr;
    }
    const std::size_t table = 4 + 10 * colors;
    if (be16(table) != 256) {
        return nullptr;
    }
    const std::optional<LabToRgbTransform> transform = LabToRgbTransform::create();
    if (!transform) {
        return nullptr;
    }
    std::array<std::uint16_t, 768> lab{};
    for (std::size_t i = 0; i < lab.size(); ++i) {
        // Multiplying by 257 stretches a byte over the full 16-bit range: 255 becomes 65535 and
        // 128 becomes 32896.
        lab[i] = static_cast<std::uint16_t>(payload[table + 2 + i] * 257);
    }
    std::array<std::uint8_t, 768> rgb{};
    transform->convert(lab.data(), rgb.data(), 256);
    auto ramp = std::make_shared<std::array<RgbColor, 256>>();
    for (std::size_t v = 0; v < 256; ++v) {
        (*ramp)[v] = {rgb[3 * v], rgb[3 * v + 1], rgb[3 * v + 2]};
    }
    return ramp;
}

// The steps depend on their order: the profile is stored first, the transforms are made from it,
// the ink space needs a working transform, and the converter is filled last from the results.
ColorImportSetup::ColorImportSetup(Document& document, const Header& header,
                                   std::span<const std::uint8_t> color_mode_data,
                                   std::span<const std::uint8_t> image_resources, std::vector<std::string>* notices) {
    const std::uint16_t mode = header.color_mode;
    const std::optional<std::vector<std::uint8_t>> profile =
        find_image_resource_payload(image_resources, kIccProfileResource);
    if (profile) {
        embedded_profile_ = *profile;
    }
    // Only an RGB file hands its profile to the document's colour state. In other modes it stays
    // in embedded_profile_, where capture_native_color_space can pick it up.
    if (mode == kRgb && profile) {
        document.color_state().icc_profile = *profile;
    }

    // A view, not a copy: it may refer to embedded_profile_, which must stay unchanged until the
    // ink space has been built.
    std::span<const std::uint8_t> ink_profile;
    const char* ink_prefix = nullptr;
    if (mode == kCmyk) {
        if (profile) {
            // If the embedded profile yields no transform, the default profile is not tried;
            // cmyk_transform_ stays empty and no ink space is made.
            cmyk_transform_ = CmykToRgbTransform::from_icc_profile(*profile);
            notify(notices, cmyk_transform_
                                ? profile_notice("Converted CMYK colors to RGB using the document's embedded color "
                                                 "profile",
                                                 cmyk_transform_->profile_description())
                                : std::string("The document's embedded CMYK color profile could not be used; colors "
                                              "were converted with a basic CMYK-to-RGB formula."));
        } else {
            // The default profile is used without a notice, since the file named none.
            cmyk_transform_ = CmykToRgbTransform::from_icc_profile(default_cmyk_profile());
        }
        if (cmyk_transform_) {
            ink_profile = profile ? std::span<const std::uint8_t>(embedded_profile_)
                                  : std::span<const std::uint8_t>(default_cmyk_profile());
            ink_prefix = "cmyk-";
        }
    } else if (mode == kGrayscale || mode == kDuotone) {
        std::span<const std::uint8_t> gray_profile;
        if (profile) {
            gray_profile = embedded_profile_;
            gray_transform_ = GrayToRgbTransform::from_icc_profile(gray_profile);
            notify(notices, gray_transform_
                                ? profile_notice("Converted grayscale values to RGB using the document's embedded "
                                                 "color profile",
                                                 gray_transform_->profile_description())
                                : std::string("The document's embedded grayscale color profile could not be used; "
                                              "gray values were copied to RGB unchanged."));
        } else if (mode == kGrayscale && header.depth != 32 && !assumed_gray_profile().empty()) {
            gray_profile = assumed_gray_profile();
            gray_transform_ = GrayToRgbTransform::from_icc_profile(gray_profile);
        }
        if (gray_transform_) {
            ink_profile = gray_profile;
            ink_prefix = "gray-";
        }
    }

    // Both conditions hold only when a transform was made above, so the other colour modes leave
    // ink_space_ null.
    if (ink_prefix != nullptr && !ink_profile.empty()) {
        const bool cmyk = mode == kCmyk;
        std::string name = ink_space_name(ink_prefix, ink_profile);
        // The lookup comes before building, so a second file with the same profile can share the
        // registered space. The name is moved only afterwards, when it is no longer needed for the
        // search.
        ink_space_ = find_ink_space(name);
        if (ink_space_ == nullptr) {
            ink_space_ = cmyk ? build_cmyk_ink_space(ink_profile, std::move(name))
                              : build_gray_ink_space(ink_profile, std::move(name));
            register_ink_space(ink_space_);
        }
    }

    if (mode == kDuotone && header.depth == 8) {
        if (const auto payload = find_image_resource_payload(image_resources, kDuotoneColorsResource)) {
            duotone_ramp_ = duotone_ramp_from_resource(*payload);
        }
    }

    // Filled for every grayscale file, with or without a transform. Without one, each level is
    // copied to all three channels, so 128 becomes (128, 128, 128).
    if (mode == kGrayscale) {
        auto ramp = std::make_shared<std::array<RgbColor, 256>>();
        for (std::size_t v = 0; v < 256; ++v) {
            const auto level = static_cast<std::uint8_t>(v);
            (*ramp)[v] = gray_transform_ ? gray_transform_->convert_single(level) : RgbColor{level, level, level};
        }
        gray_ramp_ = std::move(ramp);
    }

    // A table shorter than 768 bytes is ignored and indexed_palette stays null; bytes past 768 are
    // dropped.
    if (mode == kIndexed && color_mode_data.size() >= 768) {
        palette_.assign(color_mode_data.begin(), color_mode_data.begin() + 768);
    }

    // The transform, palette and duotone pointers refer to what this object holds, so they are
    // taken once those members are final, and the converter must not be used after this object is
    // gone. The ink space and gray ramp are shared pointers and keep their targets alive
    // themselves.
    converter_.cmyk_transform = cmyk_transform_ ? &*cmyk_transform_ : nullptr;
    converter_.gray_transform = gray_transform_ ? &*gray_transform_ : nullptr;
    converter_.indexed_palette = palette_.empty() ? nullptr : palette_.data();
    converter_.ink_space = ink_space_;
    converter_.linear_light = header.depth == 32;
    converter_.ink_interpretation = 0;
    converter_.duotone_ramp = duotone_ramp_.get();
    converter_.gray_ramp = gray_ramp_;
}

// Returns how many layers, at any nesting level, satisfy the predicate. With no ink space or no
// such layer it returns 0 and leaves metadata and notices untouched.
std::size_t record_ink_adjustments(Document& document, const InkSpace* ink_space, bool native,
                                   const std::function<bool(const Layer&)>& acts_on_source_mode,
                                   std::vector<std::string>* notices) {
    if (ink_space == nullptr) {
        return 0;
    }
    const std::size_t count = count_layers(document.layers(), acts_on_source_mode);
    if (count == 0) {
        return 0;
    }
    document.metadata().text_entries["psd.ink_adjustments"] = decimal(count);
    if (!native) {
        // The table sizes tell the kinds apart: 768 bytes out of gray and 256 entries back mean a
        // gray space, and anything else gets the CMYK wording.
        const bool gray = ink_space->gray_to_rgb.size() == 768 && ink_space->rgb_to_gray.size() == 256;
        notify(notices,
               gray ? "This grayscale file has adjustment layers that act on its gray channel. Velmor shows them "
                      "that way, but it saves RGB files: in a saved file those layers are applied to RGB and the "
                      "tones will look different. Keep the original, or merge those layers before saving."
                    : "This CMYK file has adjustment layers that act on its CMYK inks. Velmor shows them that way, "
                      "but it saves RGB files: in a saved file those layers are applied to RGB and the colors will "
                      "look different. Keep the original, or merge those layers before saving.");
    }
    return count;
}

// Must run after the setup is built, whose profile and duotone ramp it takes over, and after the
// smart filter blocks are in the metadata, since only records already there receive the colour
// space.
std::shared_ptr<const PsdNativeColorSpace> capture_native_color_space(Document& document, const Header& header,
                                                                      const ColorImportDecisions& decisions,
                                                                      const ColorImportSetup& setup,
                                                                      std::vector<std::string>* notices) {
    if (!decisions.native) {
        return nullptr;
    }
    if (header.color_mode != kCmyk) {
        notify(notices,
               "Velmor edits this file in RGB. Unchanged supported layers can be saved in the original color mode. "
               "Content edits or unsupported layers require RGB saving, which can change gradients and "
               "adjustments.");
    }
    auto space = std::make_shared<PsdNativeColorSpace>();
    space->mode = header.color_mode;
    // A native decision allows only 8 or 16 bits, so anything but 8 means 16 here.
    space->depth = header.depth == 8 ? BitDepth::u8 : BitDepth::u16;
    space->icc_profile = setup.embedded_profile();
    space->duotone_table = setup.duotone_ramp();
    // From here the object is const, so the metadata, each filter record and the caller share one
    // instance that none of them can alter through these pointers.
    std::shared_ptr<const PsdNativeColorSpace> shared = std::move(space);
    document.metadata().native_color_space = shared;
    for (SmartFilterEffectsBlock& block : document.metadata().smart_filter_effects_store.blocks) {
        for (SmartFilterEffectsRecord& record : block.records) {
            record.native_color_space = shared;
        }
    }
    return shared;
}

}  // namespace velmor::psd
