/*
 * Turns the bytes of a brush library into cropped bitmap brushes, with notes on what was passed
 * over. read_abr picks a reader by version: the old layout keeps spacing and, in version 2, a name
 * beside each bitmap, while the tagged layout holds the bitmaps in one block and the names, tip
 * settings and dynamics in a descriptor block. Both paths meet in read_brush_mask, which checks
 * the bounds, unpacks the rows and crops them. The two tagged blocks are joined by position alone,
 * so presets are gathered before the bitmaps are walked. Failures travel as exceptions: inside one
 * brush or the descriptor they become notes, elsewhere they end the import.
 */
#include "formats/presets/abr_file.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "core/edit/coverage_mask.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/channel_compression.h"
#include "formats/psd/descriptor.h"

namespace velmor::psd {

namespace {

// Applies to each side before cropping, which bounds a mask at 4096 × 4096 = 16,777,216 bytes. The
// message in validate_brush_dimensions spells the number out and has to change with it.
constexpr std::int32_t kMaxBrushSide = 4096;
// Shared by three exits: an old file with a zero count, a tagged file without sample data, and a
// file whose brushes were all skipped.
constexpr const char* kNoSampledBrushes = "The file contains no sampled (bitmap) brushes";

// What one descriptor preset contributes, held until the matching bitmap has been read.
// spacing_set and the two optionals keep "the file gave no value" apart from a value that happens
// to equal a default.
struct DescBrushInfo {
    std::string name;
    double spacing = 0.25;
    bool spacing_set = false;
    double angle = 0.0;
    double roundness = 100.0;
    BrushDynamics dynamics;
    std::optional<std::int32_t> tool_flow;
    std::optional<bool> tool_airbrush;
};

// One variation object of a preset, with jitter and minimum as fractions. The control stays a raw
// code here because its meaning depends on the setting it belongs to; read_preset picks map_a,
// map_b or map_c for it.
struct BrushVariation {
    double jitter = 0.0;
    double minimum = 0.0;
    std::int32_t control = 0;
    std::int32_t fade_steps = 25;
};

// std::clamp would return a NaN unchanged, since both its comparisons come out false. Here
// clamp(NaN, 0.01, 10.0) is 0.01, which round_clamped needs before its cast to an integer.
double clamp(double value, double low, double high) {
    // A NaN takes the lower bound rather than passing through.
    if (!(value >= low)) {
        return low;
    }
    return std::min(value, high);
}

// Rounds first and clamps second, so the cast only sees values inside the given range. Halves go
// away from zero: with limits 1 and 16, 2.5 gives 3, 0.2 gives 1 and 40 gives 16.
std::int32_t round_clamped(double value, std::int32_t low, std::int32_t high) {
    return static_cast<std::int32_t>(clamp(std::round(value), low, high));
}

// Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2. Casting a double that does not
// fit is undefined behaviour, hence the clamp to the 32-bit limits; NaN and the infinities give 0.
std::int32_t truncated(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Must run before the sides are narrowed to 32 bits and before the mask is allocated. Reversed
// bounds arrive as a negative side and count as empty. It throws so that the per-brush handlers of
// both readers can turn the reason into a note.
void validate_brush_dimensions(std::int64_t width, std::int64_t height, std::uint16_t depth) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("brush has empty bounds");
    }
    if (width > kMaxBrushSide || height > kMaxBrushSide) {
        throw std::runtime_error("brush is larger than 4096px");
    }
    if (depth != 8 && depth != 16) {
        throw std::runtime_error("brush depth is not 8 or 16 bit");
    }
}

// Returns width × height bytes, one per pixel at either depth. Mode 0 is raw rows; mode 1 is a
// table of packed row lengths followed by PackBits rows. Other modes throw.
std::vector<std::uint8_t> read_mask_rows(BigEndianReader& reader, std::int32_t width, std::int32_t height,
                                         std::uint16_t depth, std::uint8_t compression) {
    const std::size_t sample_bytes = depth == 16 ? 2 : 1;
    // The unpacked size of a row as stored, not as kept: a 3 pixel row at 16 bits has 6 bytes, of
    // which store_row takes those at 0, 2 and 4.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * sample_bytes;
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // The row must hold at least row_bytes bytes, because indexing a span is unchecked. Both
    // callers ask for exactly that length.
    const auto store_row = [&](std::span<const std::uint8_t> row, std::int32_t y) {
        std::uint8_t* out = mask.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            out[x] = row[static_cast<std::size_t>(x) * sample_bytes];  // a 16-bit sample's high byte
        }
    };
    if (compression == 0) {
        // Demands all the rows in one go before the first is copied; 10 × 4 pixels at 16 bits ask
        // for 80 bytes.
        reader.require(row_bytes * static_cast<std::size_t>(height));
        for (std::int32_t y = 0; y < height; ++y) {
            store_row(reader.read_span(row_bytes), y);
        }
        return mask;
    }
    if (compression != 1) {
        throw std::runtime_error("Unknown ABR brush compression mode");
    }
    // The lengths of all rows stand together ahead of the packed data, so the whole table has to
    // be read before the first row. A height of 3 means a 6-byte table.
    std::vector<std::uint16_t> counts(static_cast<std::size_t>(height));
    reader.require(2 * counts.size());
    for (std::uint16_t& count : counts) {
        count = reader.read_u16();
    }
    // Each row is cut out by its own stored length, so the next one starts at the right place
    // however the decoder uses its input.
    for (std::int32_t y = 0; y < height; ++y) {
        const std::vector<std::uint8_t> row =
            decode_packbits(reader.read_span(counts[static_cast<std::size_t>(y)]), row_bytes);
        store_row(row, y);
    }
    return mask;
}

// Hands over the mask and both sides together because they must change in step: mask.size() has to
// stay width × height.
bool crop_mask_to_content(AbrBrush& brush) {
    return crop_coverage_mask_to_content(brush.mask, brush.width, brush.height);
}

// Bounds, depth, compression and mask; true when the brush has coverage.
bool read_brush_mask(BigEndianReader& reader, AbrBrush& brush) {
    // The reads follow the stored order of top, left, bottom, right, depth and compression, and
    // cannot be rearranged.
    const std::uint32_t top = reader.read_u32();
    const std::uint32_t left = reader.read_u32();
    const std::uint32_t bottom = reader.read_u32();
    const std::uint32_t right = reader.read_u32();
    const std::uint16_t depth = reader.read_u16();
    const std::uint8_t compression = reader.read_u8();
    // Signed 32-bit differences, as the file's writers mean them.
    const auto difference = [](std::uint32_t a, std::uint32_t b) {
        // Subtracting unsigned values wraps instead of overflowing, and the cast then restores the
        // sign. A left of -2, stored as 0xFFFFFFFE, and a right of 3 give a width of 5.
        return static_cast<std::int64_t>(static_cast<std::int32_t>(a - b));
    };
    const std::int64_t width = difference(right, left);
    const std::int64_t height = difference(bottom, top);
    validate_brush_dimensions(width, height, depth);
    brush.width = static_cast<std::int32_t>(width);
    brush.height = static_cast<std::int32_t>(height);
    brush.mask = read_mask_rows(reader, brush.width, brush.height, depth, compression);
    return crop_mask_to_content(brush);
}

// Serves size, roundness and opacity. Codes 6 and 7 are off here, while 0 and unknown codes mean
// global; that differs from the other two maps, so the three cannot be merged.
BrushDynamicControl map_a(std::int32_t code) {
    switch (code) {
        case 1: return BrushDynamicControl::fade;
        case 2: return BrushDynamicControl::pen_pressure;
        case 3: return BrushDynamicControl::pen_tilt;
        case 4: return BrushDynamicControl::stylus_wheel;
        case 5: return BrushDynamicControl::pen_rotation;
        case 6:
        case 7: return BrushDynamicControl::off;
        default: return BrushDynamicControl::global;
    }
}

// Serves the angle only, the one setting for which codes 6 and 7 choose a direction. Zero and
// unknown codes are off, not global.
BrushDynamicControl map_b(std::int32_t code) {
    switch (code) {
        case 1: return BrushDynamicControl::fade;
        case 2: return BrushDynamicControl::pen_pressure;
        case 3: return BrushDynamicControl::pen_tilt;
        case 4: return BrushDynamicControl::stylus_wheel;
        case 5: return BrushDynamicControl::pen_rotation;
        case 6: return BrushDynamicControl::initial_direction;
        case 7: return BrushDynamicControl::direction;
        default: return BrushDynamicControl::off;
    }
}

// Serves scatter, count, flow and color. Like map_b for codes 0 to 5, but 6 and 7 fall through to
// off with the unknown ones.
BrushDynamicControl map_c(std::int32_t code) {
    switch (code) {
        case 1: return BrushDynamicControl::fade;
        case 2: return BrushDynamicControl::pen_pressure;
        case 3: return BrushDynamicControl::pen_tilt;
        case 4: return BrushDynamicControl::stylus_wheel;
        case 5: return BrushDynamicControl::pen_rotation;
        default: return BrushDynamicControl::off;
    }
}

// Lets read_preset tell a flow that is present from one that is missing, which the fallback of
// descriptor_number would hide. A null pointer, text or a boolean counts as missing.
bool is_number_item(const DescriptorValue* value) {
    using Kind = DescriptorValue::Kind;
    return value != nullptr && (value->kind == Kind::integer || value->kind == Kind::large_integer ||
                                value->kind == Kind::number || value->kind == Kind::unit_number);
}

// A missing key and an item of another kind both give an empty string, so callers need only one
// test for "no text".
std::string text_item(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == DescriptorValue::Kind::text ? value->text : std::string();
}

// Turns the file's percentages into fractions: a jitter of 250 becomes 2.5 and a minimum of 30
// becomes 0.3. Jitter may reach 10 because scatter uses that range; the other settings narrow it
// to 1 themselves. A missing object gives the same values as an object with none of the keys.
BrushVariation read_variation(const DescriptorObject& preset, std::string_view key) {
    BrushVariation variation;
    const DescriptorObject* object = descriptor_object(preset, key);
    if (object == nullptr) {
        return variation;
    }
    variation.jitter = clamp(descriptor_number(*object, "jitter", 0.0) / 100.0, 0.0, 10.0);
    variation.minimum = clamp(descriptor_number(*object, "Mnm ", 0.0) / 100.0, 0.0, 1.0);
    variation.control = truncated(descriptor_number(*object, "bVTy", 0.0));
    variation.fade_steps = truncated(descriptor_number(*object, "fStp", 25.0));
    // Keeps the step count at 1 or more: 0 and -5 both become 1, while 2 stays 2.
    if (variation.fade_steps < 2) {
        variation.fade_steps = 1;
    }
    return variation;
}

// The 32-bit FNV-1a hash, with multiplication wrapping modulo 2^32. Equal text gives an equal seed
// on each import, which std::hash does not promise across programs.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        // The cast stops a signed char from being sign-extended: byte 0xE9 must enter as 233, not
        // as 0xFFFFFFE9.
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 16777619u;
    }
    return hash;
}

// A case-sensitive substring search, which is why callers list both "Canvas" and "canvas". A word
// inside a longer one matches too.
bool contains_any(const std::string& text, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&text](const char* word) { return text.find(word) != std::string::npos; });
}

// The shape, scattering and transfer switches: off only when the file turns
// the section off and it holds something other than its defaults.
void apply_section_switch(const DescriptorObject& preset, std::string_view key, BrushDynamics& dynamics,
                          BrushDynamicsSection section, bool BrushDynamics::*field) {
    // A missing key reads as off as well. The fields of the section must be filled in before this
    // call, since the test for defaults looks at them.
    if (!descriptor_bool(preset, key, false) && !brush_dynamics_section_is_default(dynamics, section)) {
        dynamics.*field = false;
    }
}

// The preset object carries the dynamics, and the tip, its nested "Brsh" object, carries spacing,
// angle, roundness and diameter. Missing keys take the fallbacks given at each call.
DescBrushInfo read_preset(const DescriptorObject& preset, const DescriptorObject& tip, std::vector<std::string>& notes) {
    DescBrushInfo info;
    info.name = text_item(preset, "Nm  ");
    // Checks the item itself instead of using a fallback, so that a missing spacing leaves
    // spacing_set false. A stored 25 becomes 0.25, and 0 is raised to 0.01.
    if (const DescriptorValue* spacing = descriptor_value(tip, "Spcn");
        spacing != nullptr &&
        (spacing->kind == DescriptorValue::Kind::number || spacing->kind == DescriptorValue::Kind::unit_number)) {
        info.spacing = clamp(spacing->number / 100.0, 0.01, 10.0);
        info.spacing_set = true;
    }
    info.angle = descriptor_number(tip, "Angl", 0.0);
    // Stays a percentage, unlike the fractions below, and never drops under 1.
    info.roundness = clamp(descriptor_number(tip, "Rndn", 100.0), 1.0, 100.0);

    BrushDynamics& d = info.dynamics;
    const BrushVariation size = read_variation(preset, "szVr");
    d.size_jitter = clamp(size.jitter, 0.0, 1.0);
    // The preset's own key wins over the minimum inside "szVr". The fallback is multiplied by 100
    // because the result is divided again: 0.3 goes in as 30 and comes out as 0.3.
    d.minimum_diameter = clamp(descriptor_number(preset, "minimumDiameter", size.minimum * 100.0) / 100.0, 0.0, 1.0);
    d.size_control = map_a(size.control);
    d.size_fade_steps = size.fade_steps;
    const BrushVariation angle = read_variation(preset, "angleDynamics");
    d.angle_jitter = clamp(angle.jitter, 0.0, 1.0);
    d.angle_control = map_b(angle.control);
    d.angle_fade_steps = angle.fade_steps;
    const BrushVariation roundness = read_variation(preset, "roundnessDynamics");
    d.roundness_jitter = clamp(roundness.jitter, 0.0, 1.0);
    d.roundness_control = map_a(roundness.control);
    d.roundness_fade_steps = roundness.fade_steps;
    d.minimum_roundness = clamp(descriptor_number(preset, "minimumRoundness", 25.0) / 100.0, 0.0, 1.0);
    d.flip_x_jitter = descriptor_bool(preset, "flipX", false);
    d.flip_y_jitter = descriptor_bool(preset, "flipY", false);
    apply_section_switch(preset, "useTipDynamics", d, BrushDynamicsSection::shape, &BrushDynamics::shape_dynamics_enabled);

    const BrushVariation scatter = read_variation(preset, "scatterDynamics");
    // Keeps the full range up to 10, so a stored 250 stays 2.5 here, where a size jitter of 250
    // would end at 1.
    d.scatter = clamp(scatter.jitter, 0.0, 10.0);
    d.scatter_both_axes = descriptor_bool(preset, "bothAxes", false);
    d.scatter_control = map_c(scatter.control);
    d.scatter_fade_steps = scatter.fade_steps;
    d.count = round_clamped(descriptor_number(preset, "Cnt ", 1.0), 1, 16);
    const BrushVariation count = read_variation(preset, "countDynamics");
    d.count_jitter = clamp(count.jitter, 0.0, 1.0);
    d.count_control = map_c(count.control);
    d.count_fade_steps = count.fade_steps;
    apply_section_switch(preset, "useScatter", d, BrushDynamicsSection::scattering, &BrushDynamics::scattering_enabled);

    const BrushVariation opacity = read_variation(preset, "opVr");
    d.opacity_jitter = clamp(opacity.jitter, 0.0, 1.0);
    d.minimum_opacity = clamp(opacity.minimum, 0.0, 1.0);
    d.opacity_control = map_a(opacity.control);
    d.opacity_fade_steps = opacity.fade_steps;
    const BrushVariation flow = read_variation(preset, "prVr");
    d.flow_jitter = clamp(flow.jitter, 0.0, 1.0);
    d.minimum_flow = clamp(flow.minimum, 0.0, 1.0);
    d.flow_control = map_c(flow.control);
    d.flow_fade_steps = flow.fade_steps;
    apply_section_switch(preset, "usePaintDynamics", d, BrushDynamicsSection::transfer, &BrushDynamics::transfer_enabled);

    // Texture, dual brush and color dynamics work the other way round from the three switched
    // sections: they are on only when their flag is set, and their remaining fields are read only
    // then.
    const bool texture = descriptor_bool(preset, "useTexture", false);
    if (texture) {
        d.texture_enabled = true;
        d.texture_scale = clamp(descriptor_number(preset, "textureScale", 100.0) / 100.0, 0.01, 10.0);
        d.texture_depth = clamp(descriptor_number(preset, "textureDepth", 50.0) / 100.0, 0.0, 1.0);
        d.texture_invert = descriptor_bool(preset, "InvT", false) || descriptor_bool(preset, "invertTexture", false);
        if (const DescriptorObject* pattern = descriptor_object(preset, "Txtr")) {
            const std::string identifier = text_item(*pattern, "Idnt");
            const std::string name = text_item(*pattern, "Nm  ");
            // The identifier is preferred as seed and the name stands in for it. With neither, the
            // seed keeps its default.
            const std::string& key = identifier.empty() ? name : identifier;
            if (!key.empty()) {
                d.texture_seed = fnv1a(key);
            }
            // Only the pattern's name chooses among the three styles, and the first match wins:
            // "Paper Dots" is canvas, not speckle. A pattern without a name ends as fine grain.
            if (contains_any(name, {"Canvas", "canvas", "Burlap", "Towel", "Paper", "paper"})) {
                d.texture_style = brush_texture_canvas;
            } else if (contains_any(name, {"Dot", "dot", "Pebble", "Stone"})) {
                d.texture_style = brush_texture_speckle;
            } else {
                d.texture_style = brush_texture_fine_grain;
            }
        }
    }

    if (const DescriptorObject* dual = descriptor_object(preset, "dualBrush");
        dual != nullptr && descriptor_bool(*dual, "useDualBrush", false)) {
        d.dual_brush_enabled = true;
        if (const DescriptorObject* second = descriptor_object(*dual, "Brsh")) {
            // The second tip is stored relative to the main one, whose diameter is held at 1 or
            // more so that the division is defined. Main 40 and second 30 give 0.75; a missing
            // second diameter gives 20 / 40 = 0.5.
            const double main_diameter = std::max(descriptor_number(tip, "Dmtr", 1.0), 1.0);
            d.dual_brush_size =
                clamp(descriptor_number(*second, "Dmtr", main_diameter / 2.0) / main_diameter, 0.05, 4.0);
            d.dual_brush_hardness = clamp(descriptor_number(*second, "Hrdn", 100.0) / 100.0, 0.0, 1.0);
            d.dual_brush_spacing = clamp(descriptor_number(*second, "Spcn", 100.0) / 100.0, 0.1, 10.0);
        }
    }

    if (descriptor_bool(preset, "useColorDynamics", false)) {
        d.color_dynamics_enabled = true;
        const BrushVariation color = read_variation(preset, "clVr");
        d.foreground_background_jitter = clamp(color.jitter, 0.0, 1.0);
        d.color_control = map_c(color.control);
        d.color_fade_steps = color.fade_steps;
        d.hue_jitter = clamp(descriptor_number(preset, "H   ", 0.0) / 100.0, 0.0, 1.0);
        d.saturation_jitter = clamp(descriptor_number(preset, "Strt", 0.0) / 100.0, 0.0, 1.0);
        d.brightness_jitter = clamp(descriptor_number(preset, "Brgh", 0.0) / 100.0, 0.0, 1.0);
        // The one signed percentage here: -100 to 100 becomes -1 to 1.
        d.purity = clamp(descriptor_number(preset, "purity", 0.0) / 100.0, -1.0, 1.0);
        d.color_per_tip = descriptor_bool(preset, "colorDynamicsPerTip", true);
    }
    d.wet_edges = descriptor_bool(preset, "Wtdg", false) || descriptor_bool(preset, "wetEdges", false);

    // Tool settings count only when the options say they belong to the preset; otherwise both
    // optionals stay empty.
    if (const DescriptorObject* options = descriptor_object(preset, "toolOptions");
        options != nullptr && descriptor_bool(*options, "brushPreset", false)) {
        if (const DescriptorValue* flow_item = descriptor_value(*options, "flow"); is_number_item(flow_item)) {
            info.tool_flow = round_clamped(descriptor_number(*options, "flow", 100.0), 1, 100);
        }
        if (const DescriptorValue* repeat = descriptor_value(preset, "Rpt ");
            repeat != nullptr && repeat->kind == DescriptorValue::Kind::boolean) {
            info.tool_airbrush = repeat->boolean;
        }
    }

    // Neither the control nor the jitter of the depth is stored in the dynamics. The brush keeps
    // the fixed texture_depth read above, and the note tells the user so.
    if (texture) {
        const BrushVariation depth = read_variation(preset, "textureDepthDynamics");
        if (depth.control != 0 || depth.jitter > 0.0) {
            notes.push_back("Brush \"" + (info.name.empty() ? std::string("(unnamed)") : info.name) +
                            "\": input-driven texture depth was imported as a static depth for patent safety");
        }
    }
    return info;
}

// Gives the presets of sampled brushes in file order, or none at all. A failure costs names and
// settings but not the bitmaps, which still import with their defaults.
std::vector<DescBrushInfo> read_descriptor_presets(std::span<const std::uint8_t> block, std::vector<std::string>& notes) {
    DescriptorObject root;
    try {
        BigEndianReader reader(block);
        if (reader.read_u32() != 16) {
            throw std::runtime_error("Unsupported ABR descriptor version");
        }
        root = read_descriptor(reader);
    } catch (const std::exception& failure) {
        notes.push_back(std::string("Brush names unavailable: ") + failure.what());
        return {};
    }
    const DescriptorValue* list = descriptor_value(root, "Brsh");
    if (list == nullptr || list->kind != DescriptorValue::Kind::list) {
        return {};
    }
    std::vector<DescBrushInfo> presets;
    // Held back until the whole list has been read, so that no note speaks of a preset that was
    // then thrown away.
    std::vector<std::string> preset_notes;
    try {
        for (const DescriptorValue& element : list->items) {
            if (element.kind != DescriptorValue::Kind::object || element.object == nullptr) {
                continue;
            }
            const DescriptorObject* tip = descriptor_object(*element.object, "Brsh");
            // Presets for other kinds of tip have no bitmap in the samples block. Counting them
            // would shift the matching: with presets computed, A, B and two bitmaps, the first
            // bitmap has to get A.
            if (tip == nullptr || tip->class_id != "sampledBrush") {
                continue;
            }
            presets.push_back(read_preset(*element.object, *tip, preset_notes));
        }
    } catch (const std::exception& failure) {
        notes.push_back(std::string("Brush names unavailable: ") + failure.what());
        return {};
    }
    notes.insert(notes.end(), preset_notes.begin(), preset_notes.end());
    return presets;
}

// Replaces all the descriptive fields, even with an empty name, but leaves the mask and its sides
// alone. Spacing is the exception and changes only when the preset gave one.
void apply_preset(AbrBrush& brush, const DescBrushInfo& info) {
    brush.name = info.name;
    if (info.spacing_set) {
        brush.spacing = info.spacing;
    }
    brush.angle = info.angle;
    brush.roundness = info.roundness;
    brush.dynamics = info.dynamics;
    brush.tool_flow = info.tool_flow;
    brush.tool_airbrush = info.tool_airbrush;
}

// Each entry is a type, a length and a body, so computed and unreadable brushes can be stepped
// over. An entry longer than the rest of the file throws instead, which discards the brushes
// already read.
AbrReadResult read_abr_old(BigEndianReader& reader, std::uint16_t version) {
    AbrReadResult result;
    const std::uint16_t count = reader.read_u16();
    if (count == 0) {
        throw std::runtime_error(kNoSampledBrushes);
    }
    for (std::uint32_t number = 1; number <= count; ++number) {
        const std::uint16_t type = reader.read_u16();
        const std::uint32_t length = reader.read_u32();
        if (reader.remaining() < length) {
            throw std::runtime_error("ABR brush entry is truncated");
        }
        // Taken from the outer reader before decoding, so a failure inside the body still leaves
        // that reader at the next entry.
        const std::span<const std::uint8_t> body = reader.read_span(length);
        const std::string n = std::to_string(number);
        if (type != 2) {
            result.notes.push_back("Skipped computed (non-bitmap) brush " + n);
            continue;
        }
        try {
            BigEndianReader entry(body);
            AbrBrush brush;
            entry.skip(4);
            // A 16-bit percentage, so 25 gives 0.25.
            brush.spacing = clamp(entry.read_u16() / 100.0, 0.01, 10.0);
            // Version 1 has no name field; reading one there would consume the bytes ahead of the
            // bounds.
            if (version == 2) {
                brush.name = read_descriptor_unicode_string(entry);
            }
            entry.skip(1 + 8);
            if (read_brush_mask(entry, brush)) {
                result.brushes.push_back(std::move(brush));
            } else {
                result.notes.push_back("Skipped empty brush " + n);
            }
        } catch (const std::exception& failure) {
            result.notes.push_back("Skipped unreadable brush " + n + ": " + failure.what());
        }
    }
    return result;
}

// Walks the tagged blocks first, keeping only views into the input, and decodes afterwards, so the
// order of the two blocks in the file does not matter.
AbrReadResult read_abr_v6(BigEndianReader& reader) {
    const std::uint16_t subversion = reader.read_u16();
    if (subversion != 1 && subversion != 2) {
        throw std::runtime_error("Unsupported ABR subversion " + std::to_string(subversion));
    }
    std::span<const std::uint8_t> samples;
    std::span<const std::uint8_t> descriptor;
    // A block header takes 12 bytes: signature, key and length at 4 each. A shorter tail is
    // ignored.
    while (reader.remaining() > 11) {
        const FourCharKey signature = read_signature(reader);
        if (key_string(signature) != "8BIM") {
            throw std::runtime_error("ABR tagged block has a corrupt signature");
        }
        const std::string key = key_string(read_signature(reader));
        const std::uint32_t length = reader.read_u32();
        if (length > reader.remaining()) {
            throw std::runtime_error("ABR tagged block is truncated");
        }
        const std::span<const std::uint8_t> data = reader.read_span(length);
        // If a key occurs twice the later block wins. Blocks with other keys are stepped over by
        // their length.
        if (key == "samp") {
            samples = data;
        } else if (key == "desc") {
            descriptor = data;
        }
        // Blocks are padded to a multiple of 4: length 5 skips 3 bytes and length 8 skips none.
        // The minimum allows a last block without its padding.
        const std::size_t padding = (4 - length % 4) % 4;
        reader.skip(std::min(padding, reader.remaining()));
    }
    if (samples.empty()) {
        throw std::runtime_error(kNoSampledBrushes);
    }
    AbrReadResult result;
    std::vector<DescBrushInfo> presets;
    if (!descriptor.empty()) {
        presets = read_descriptor_presets(descriptor, result.notes);
    }
    // The number of bytes ahead of the bounds in each entry depends on the subversion; the wrong
    // one would make read_brush_mask read its bounds from the wrong place.
    const std::size_t header = subversion == 1 ? 47 : 301;
    BigEndianReader block(samples);
    for (std::uint32_t number = 1; block.remaining() >= 4; ++number) {
        const std::uint32_t length = block.read_u32();
        // Computed in 64 bits because a length near the 32-bit limit would wrap: 0xFFFFFFFF + 3
        // would become 2 and pass the check below. A length of 5 gives 8.
        const std::uint64_t padded = (static_cast<std::uint64_t>(length) + 3) / 4 * 4;
        // Unlike the old layout, a cut-off entry ends the loop with a note and keeps the brushes
        // before it.
        if (padded > block.remaining()) {
            result.notes.push_back("Ignored a truncated trailing brush entry");
            break;
        }
        const std::span<const std::uint8_t> body = block.read_span(length);
        block.skip(static_cast<std::size_t>(padded - length));
        const std::string n = std::to_string(number);
        try {
            BigEndianReader entry(body);
            AbrBrush brush;
            entry.skip(header);
            if (!read_brush_mask(entry, brush)) {
                result.notes.push_back("Skipped empty brush " + n);
                continue;
            }
            // The preset list can be shorter than the samples, or empty after a failed descriptor.
            // Brushes beyond its end keep an empty name and the default settings.
            if (result.brushes.size() < presets.size()) {
                apply_preset(brush, presets[result.brushes.size()]);
            }
            result.brushes.push_back(std::move(brush));
        } catch (const std::exception& failure) {
            result.notes.push_back("Skipped unreadable brush " + n + ": " + failure.what());
        }
    }
    return result;
}

}  // namespace

// The boundary where exceptions from either reader become an error text. On success the error
// stays empty and the notes carry the lesser problems.
std::optional<AbrReadResult> read_abr(std::span<const std::uint8_t> bytes, std::string& error) {
    error.clear();
    try {
        BigEndianReader reader(bytes);
        const std::uint16_t version = reader.read_u16();
        AbrReadResult result;
        if (version == 1 || version == 2) {
            result = read_abr_old(reader, version);
        } else if (version == 6 || version == 7 || version == 10) {
            result = read_abr_v6(reader);
        } else {
            throw std::runtime_error("Unsupported ABR version " + std::to_string(version));
        }
        // A file whose brushes were all skipped is a failure, and the notes that explain the skips
        // are dropped with the result.
        if (result.brushes.empty()) {
            throw std::runtime_error(kNoSampledBrushes);
        }
        return result;
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
}

}  // namespace velmor::psd
