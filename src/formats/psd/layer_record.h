#pragma once

// One layer record of a PSD or PSB layer info section as read: rectangle,
// channel list, blend key, opacity, clipping and flags, then the extra data
// (layer mask data, blending ranges, the Pascal name and the tagged blocks).
// Every tagged block is kept whole, in file order, so that what the program
// does not interpret can be written back; the blocks whose content the
// reader extracts fill the record's fields.

#include "core/color/blend_mode.h"
#include "core/model/layer.h"
#include "core/model/layer_style.h"
#include "core/model/rect.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/cmyk_color_converter.h"
#include "formats/psd/placed_layer_info.h"
#include "formats/psd/text_bounds.h"
#include "formats/psd/text_frames.h"
#include "core/vector/text_warp.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velmor::psd {

// Channel ids as stored: 0, 1, 2, ... colour channels, then these.
inline constexpr std::int16_t kChannelTransparency = -1;
inline constexpr std::int16_t kChannelUserMask = -2;
inline constexpr std::int16_t kChannelRealUserMask = -3;

// The largest side of a record or mask rectangle.
inline constexpr std::int64_t kMaxRecordRectSide = 300000;

struct LayerChannelInfo {
    std::int16_t id = 0;
    std::uint64_t length = 0;  // compression code and data, as stored

    friend bool operator==(const LayerChannelInfo&, const LayerChannelInfo&) = default;
};

struct LayerRecordRealMask {
    Rect rect{};
    std::uint8_t default_color = 0;
    bool disabled = false;  // real flags bit 1
    bool linked = true;     // real flags bit 0 clear
};

struct LayerRecordMask {
    Rect rect{};  // x = left, y = top
    std::uint8_t default_color = 0;
    bool disabled = false;        // flags bit 1
    bool linked = true;           // flags bit 0 clear
    bool from_rendering = false;  // flags bit 3: rendered from other data
    std::optional<std::uint8_t> user_density;
    std::optional<double> user_feather;
    std::optional<std::uint8_t> vector_density;
    std::optional<double> vector_feather;
    std::optional<LayerRecordRealMask> real;
};

// The geometry of a type layer's block.
struct PsdTextGeometry {
    std::array<double, 6> transform{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};  // xx, xy, yx, yy, tx, ty
    PsdTextBoundsD bounds;
    PsdTextBoundsD bounding_box;
    PsdTextBoundsD box_bounds;
    std::array<std::int32_t, 4> text_rect{};  // left, top, right, bottom at the block's end
    std::int32_t text_index = 0;
    bool vertical = false;
    std::optional<TextWarp> warp;  // only when not the identity
};

struct LayerRecord {
    Rect bounds{};  // each side at least 0
    std::vector<LayerChannelInfo> channels;
    std::vector<std::uint8_t> blending_ranges;  // raw
    BlendMode blend_mode = BlendMode::normal;   // a section divider's key replaces it
    std::uint8_t opacity = 255;
    std::optional<std::uint8_t> fill_opacity;  // "iOpa"
    bool visible = true;                       // flags bit 1 clear
    bool fx_expanded = false;                  // flags bit 5
    bool clipping = false;
    std::string name;  // the Pascal name, replaced by "luni"
    // "lsct"/"lsdk": 0 none, 1 open folder, 2 closed folder, 3 bounding divider.
    std::uint32_t section_type = 0;
    std::optional<LayerRecordMask> mask;
    // Every tagged block in file order; positions all UINT64_MAX.
    std::vector<UnknownPsdBlock> blocks;
    std::optional<PlacedLayerInfo> placed;
    std::string placed_block_key;  // of the placed-layer block accepted last
    bool placed_from_smart_object_block = false;  // a "SoLd"/"SoLE" parsed
    bool smart_object_block_unreadable = false;   // a "SoLd"/"SoLE" failed before any parsed

    // Type layer fields, filled from "TySh" and "tySh".
    std::optional<std::string> text;
    std::optional<std::string> text_html;
    std::optional<std::string> text_runs;
    std::optional<std::string> text_paragraph_runs;
    std::optional<Rect> text_box;
    std::optional<std::string> text_font;
    std::optional<std::int32_t> text_size;
    std::optional<RgbColor> text_color;
    std::optional<bool> text_bold;
    std::optional<bool> text_italic;
    std::optional<std::int32_t> text_anti_alias;
    std::optional<std::string> text_block_key;
    bool engine_default_sheets = false;
    bool engine_style_run_alignment = false;
    std::optional<PsdTextGeometry> text_geometry;
    std::optional<double> text_box_shift;

    std::uint32_t protection = 0;     // "lspf"
    std::uint16_t color_label = 0;    // "lclr"
    bool layer_mask_hides_effects = false;   // "lmgm"
    bool vector_mask_hides_effects = false;  // "vmgm"
    bool blend_interior_elements = false;    // "infx"
    bool blend_clipped_elements = true;      // "clbl"
    std::optional<std::vector<std::uint32_t>> restricted_channels;  // "brst"
    bool restricted_channels_unreadable = false;  // a "brst" not a multiple of 4 bytes
    LayerStyle style;
    bool style_from_lmfx = false;

    // The first kept block with this key, or null.
    [[nodiscard]] const UnknownPsdBlock* find_block(std::string_view key) const noexcept;
};

// x = left, y = top, sides raised to 0 when negative. Throws
// std::runtime_error "Invalid PSD <what> rectangle" when a side (computed in
// 64 bits) is above 300,000.
[[nodiscard]] Rect checked_record_rect(std::int32_t left, std::int32_t top, std::int32_t right,
                                       std::int32_t bottom, const char* what);

// Reads one record at the reader's position and leaves the reader after its
// extra data. The converter turns colours of effect and type blocks into
// RGB; the three text arguments come from the document's text engine block
// and serve the type blocks only. Throws std::runtime_error "Invalid PSD
// layer rectangle", "Invalid PSD layer mask rectangle", "Invalid PSD layer
// blend mode signature", "Invalid PSD layer extra data length", "Invalid PSD
// layer mask data length", "Invalid PSD layer blending ranges length" or
// "Unexpected end of PSD data". A damaged tagged block list never throws: it
// ends the list and the rest of the extra data is skipped.
[[nodiscard]] LayerRecord read_layer_record(BigEndianReader& reader, bool psb, const CmykColorConverter& converter,
                                            std::span<const TextFrameGeometry> text_frames, bool frames_present,
                                            bool named_key_engine);

// The style a record's effects blocks give, by the reader's rules: "lmfx"
// wins, "lfx2" and "lfxs" complete each other; instances past the per-kind
// limit dropped. The writer compares it with a layer's style to know whether
// a kept block still says what the layer shows.
[[nodiscard]] LayerStyle layer_style_from_effects_blocks(std::span<const UnknownPsdBlock> blocks,
                                                         const CmykColorConverter& converter);

}  // namespace velmor::psd
