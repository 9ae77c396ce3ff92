/*
 * Supplies the layered PSD writer with block payloads, pattern records and colour-converted
 * pixels. Most of the block functions hand their settings to a codec and add the choice of codec,
 * the fallback to a kept block or the argument order; an empty optional tells the caller that
 * there is nothing to write. The pattern half builds records from RGBA tiles and walks existing
 * payloads, swapping single records and copying the rest byte for byte. The colour conversion runs
 * sRGB rows through a Little CMS transform whose context and profiles live for one call.
 * Smart-object stripping is the part that changes the document itself.
 */
#include "formats/psd/layered_write_services_p.h"

#include "core/model/smart_filter_stack.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_content.h"
#include "formats/psd/adjustment_blocks.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/patterns_block.h"
#include "formats/psd/layer_effects.h"
#include "formats/psd/vector_blocks.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace velmor::psd::detail {

namespace {

constexpr std::string_view kSmartObjectKey = "velmor.smart_object";

// A missing key and an empty value look the same to the caller, which is why layer_is_smart_object
// can test for emptiness alone.
std::string metadata_value(const Layer& layer, std::string_view key) {
    const auto found = layer.metadata().find(std::string(key));
    return found == layer.metadata().end() ? std::string{} : found->second;
}

// Depth-first search that stops at the first match. An empty `placed` would equal the id of any
// layer that has none, so the caller rules that out first.
bool tree_names_placed_id(const std::vector<Layer>& layers, std::string_view placed) {
    for (const Layer& layer : layers) {
        if (smart_object_placed_uuid(layer) == placed || tree_names_placed_id(layer.children(), placed)) {
            return true;
        }
    }
    return false;
}

// Colour mode numbers as PSD stores them. They are both written into and read from pattern
// records, and they select the target in rgb_to_native_color_space.
constexpr std::uint16_t kModeGray = 1;
constexpr std::uint16_t kModeRgb = 3;
constexpr std::uint16_t kModeCmyk = 4;
constexpr std::uint16_t kModeMultichannel = 7;
constexpr std::uint16_t kModeLab = 9;

// A Little CMS context that discards every message: a profile that cannot
// be used gives no result, never log output.
class LcmsContext {
public:
    // The handler is set on this context alone, so the process-wide Little CMS handler stays as it
    // is. Creation can fail, so users test get() for null.
    LcmsContext() : context_(cmsCreateContext(nullptr, nullptr)) {
        if (context_ != nullptr) {
            cmsSetLogErrorHandlerTHR(context_, [](cmsContext, cmsUInt32Number, const char*) {});
        }
    }
    ~LcmsContext() {
        if (context_ != nullptr) {
            cmsDeleteContext(context_);
        }
    }
    // A copy would delete the same context a second time.
    LcmsContext(const LcmsContext&) = delete;
    LcmsContext& operator=(const LcmsContext&) = delete;
    [[nodiscard]] cmsContext get() const noexcept { return context_; }

private:
    cmsContext context_;
};

// Owns one profile handle and closes it on scope exit. Null is accepted, so the result of a failed
// open can be wrapped directly and tested afterwards.
class LcmsProfile {
public:
    explicit LcmsProfile(cmsHPROFILE profile) noexcept : profile_(profile) {}
    ~LcmsProfile() {
        if (profile_ != nullptr) {
            cmsCloseProfile(profile_);
        }
    }
    LcmsProfile(const LcmsProfile&) = delete;
    LcmsProfile& operator=(const LcmsProfile&) = delete;
    [[nodiscard]] cmsHPROFILE get() const noexcept { return profile_; }

private:
    cmsHPROFILE profile_;
};

}  // namespace

bool layer_is_smart_object(const Layer& layer) {
    return !metadata_value(layer, kSmartObjectKey).empty();
}

void strip_layer_smart_object_data(Document& document, Layer& layer) {
    // The id has to be read before the strip, which removes the data it comes from.
    const std::string placed = smart_object_placed_uuid(layer);
    velmor::strip_layer_smart_object_data(layer);
    // Searching after the strip keeps this layer from counting as a user of its own id. If two
    // layers share an id, stripping the first leaves the records in place and stripping the second
    // removes them.
    if (placed.empty() || tree_names_placed_id(document.layers(), placed)) {
        return;
    }
    // Unlike the store's own removal, every block gives up its records of the
    // id, also while another block is opaque or the id repeats, and an
    // emptied block stays: no record of a stripped smart object is left to
    // write.
    SmartFilterEffectsStore& store = document.metadata().smart_filter_effects_store;
    for (SmartFilterEffectsBlock& block : store.blocks) {
        const std::size_t before = block.records.size();
        std::erase_if(block.records,
                      [&](const SmartFilterEffectsRecord& record) { return record.key == placed; });
        if (block.records.size() != before) {
            block.bytes.reset();  // no longer the block as read
        }
    }
}

bool is_vector_content_block_key(std::string_view key) noexcept {
    // Includes the three keys vector_fill_block_key can answer. A new fill key there needs an
    // entry here too, or its block would not count as vector content.
    static constexpr std::array<std::string_view, 8> kKeys{"vmsk", "vsms", "vscg", "SoCo",
                                                           "GdFl", "PtFl", "vstk", "vogk"};
    return std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end();
}

std::optional<Bytes> lfx2_layer_style_payload(const LayerStyle& style) {
    return photoshop_lfx2_layer_style_payload(style);
}

// Picks the codec by kind. The ink flag matters to levels and curves, and `native_colors` to
// gradient maps; the other codecs receive neither. Kinds without a case of their own leave the
// switch and fall back to the kept block.
std::optional<Bytes> adjustment_block_payload(const AdjustmentSettings& settings, const UnknownPsdBlock* preserved,
                                              bool native_colors) {
    const bool black_ink = settings.ink_space != nullptr;
    switch (settings.kind) {
    case AdjustmentKind::levels:
        return photoshop_levels_payload(settings.levels, preserved, black_ink);
    case AdjustmentKind::curves:
        return photoshop_curves_payload(settings.curves, preserved, black_ink);
    case AdjustmentKind::hue_saturation:
        return photoshop_hue2_payload(settings.hue_saturation, preserved);
    case AdjustmentKind::black_white:
        return photoshop_black_white_payload(settings.black_white, preserved);
    case AdjustmentKind::color_balance:
        return photoshop_color_balance_payload(settings.color_balance, preserved);
    case AdjustmentKind::channel_mixer:
        return photoshop_channel_mixer_payload(settings.channel_mixer, preserved);
    case AdjustmentKind::photo_filter:
        return photoshop_photo_filter_payload(settings.photo_filter, preserved);
    case AdjustmentKind::selective_color:
        return photoshop_selective_color_payload(settings.selective_color, preserved);
    case AdjustmentKind::posterize:
        return photoshop_posterize_payload(settings.posterize, preserved);
    case AdjustmentKind::threshold:
        return photoshop_threshold_payload(settings.threshold, preserved);
    case AdjustmentKind::exposure:
        return photoshop_exposure_payload(settings.exposure, preserved);
    case AdjustmentKind::vibrance:
        return photoshop_vibrance_payload(settings.vibrance, preserved);
    case AdjustmentKind::color_lookup:
        return photoshop_color_lookup_payload(settings.color_lookup, preserved);
    case AdjustmentKind::gradient_map:
        return photoshop_gradient_map_payload(settings.gradient_map, preserved, native_colors);
    case AdjustmentKind::brightness_contrast:
        // `preserved` is not consulted here: the codec gets an empty block list. Callers that have
        // the layer use brightness_contrast_block_payload instead.
        return photoshop_brightness_contrast_payload(settings.brightness_contrast, std::span<const UnknownPsdBlock>{});
    default:
        break;
    }
    // Tested before the invert case, so an invert layer that came with a block gets that block's
    // bytes back.
    if (preserved != nullptr) {
        return preserved->payload;
    }
    if (settings.kind == AdjustmentKind::invert) {
        // An empty payload is a block of zero length, which is different from nullopt, meaning no
        // block at all.
        return Bytes{};
    }
    return std::nullopt;
}

Bytes brightness_contrast_block_payload(const AdjustmentSettings& settings, const Layer& layer) {
    return photoshop_brightness_contrast_payload(settings.brightness_contrast, layer);
}

std::optional<Bytes> brightness_contrast_descriptor_payload(const AdjustmentSettings& settings, const Layer& layer) {
    return photoshop_brightness_contrast_descriptor_payload(settings.brightness_contrast, layer);
}

std::optional<Bytes> vector_mask_block_payload(const VectorPath& path, bool invert, bool not_linked, bool disabled,
                                               int canvas_width, int canvas_height) {
    // The codec takes the flags as disabled, invert, not_linked, while this function takes invert,
    // not_linked, disabled. All three are bools, so a mix-up would compile without a warning.
    return psd::vector_mask_block_payload(path, disabled, invert, not_linked, canvas_width, canvas_height);
}

// For a fill of kind none, vector_fill_block_key answers "SoCo", so a kept "SoCo" block is
// returned as it was while a kept "GdFl" or "PtFl" block yields nullopt.
std::optional<Bytes> vector_fill_block_payload(const VectorFill& fill, const UnknownPsdBlock* base) {
    if (fill.kind == VectorFillKind::none) {
        // Nothing new to write; a kept block stays as it was.
        if (base != nullptr && base->key == vector_fill_block_key(fill)) {
            return base->payload;
        }
        return std::nullopt;
    }
    return psd::vector_fill_block_payload(fill, base);
}

std::optional<Bytes> vector_origination_block_payload(std::span<const LiveShapeParams> params,
                                                      const UnknownPsdBlock* base) {
    return psd::vector_origination_block_payload(params, base);
}

std::optional<Bytes> vector_stroke_block_payload(const VectorStroke& stroke, const UnknownPsdBlock* base) {
    return psd::vector_stroke_block_payload(stroke, base);
}

// Solid fills and kind none both land in the default. The result points to a string literal, so it
// stays valid and needs no freeing.
const char* vector_fill_block_key(const VectorFill& fill) noexcept {
    switch (fill.kind) {
    case VectorFillKind::gradient:
        return "GdFl";
    case VectorFillKind::pattern:
        return "PtFl";
    default:
        return "SoCo";
    }
}

namespace {

// The side limit keeps width and height within their 16-bit record fields. The pixel limit keeps
// the 32-bit length sums from overflowing: 67108864 pixels in four planes give (67108864 + 27) * 4
// + 124 = 268435688 bytes.
constexpr std::int32_t kMaxPatternSide = 30000;
constexpr std::int64_t kMaxPatternPixels = 67108864;
constexpr std::uint32_t kPatternChannelCount = 24;
constexpr int kPatternArrayCount = 26;  // the channels, a user mask and the transparency

// Writes one channel as a present array slot, with uncompressed 8-bit samples in row order. The
// pixels must be RGBA8, as the stride of 4 below assumes; pattern_record checks that before
// calling.
void write_pattern_array(BigEndianWriter& writer, const PixelBuffer& pixels, int channel) {
    const auto n = static_cast<std::uint32_t>(pixels.width()) * static_cast<std::uint32_t>(pixels.height());
    writer.write_u32(1);
    // Counts what follows this field: depth 4, rectangle 16, depth again 2, compression 1, so 23
    // bytes plus the samples. A 2 by 2 tile has n = 4 and writes 27.
    writer.write_u32(n + 23);
    writer.write_u32(8);
    // The rectangle runs top, left, bottom, right, so height comes before width.
    write_i32(writer, 0);
    write_i32(writer, 0);
    write_i32(writer, pixels.height());
    write_i32(writer, pixels.width());
    writer.write_u16(8);
    writer.write_u8(0);
    std::vector<std::uint8_t> samples(n);
    std::size_t i = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        for (int x = 0; x < pixels.width(); ++x) {
            samples[i++] = row[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(channel)];
        }
    }
    writer.write_bytes(samples);
}

// One padded RGB record, or nothing for a pattern the record form cannot hold.
std::optional<Bytes> pattern_record(const PatternResource& pattern) {
    const PixelBuffer& pixels = pattern.pixels;
    // The id length has to fit one byte. The product is widened to 64 bits before the comparison,
    // and both size tests are needed: 30000 by 30000 passes the side limit but not the pixel
    // limit.
    if (pixels.empty() || !(pixels.format() == PixelFormat::rgba8()) || pattern.id.empty() ||
        pattern.id.size() > 255 || pixels.width() > kMaxPatternSide || pixels.height() > kMaxPatternSide ||
        static_cast<std::int64_t>(pixels.width()) * pixels.height() > kMaxPatternPixels) {
        return std::nullopt;
    }
    // A single alpha sample below 255 is enough to need the transparency array; a fully opaque
    // tile goes out with three planes.
    bool translucent = false;
    for (int y = 0; y < pixels.height() && !translucent; ++y) {
        const std::span<const std::uint8_t> row = pixels.row(y);
        for (int x = 0; x < pixels.width(); ++x) {
            if (row[static_cast<std::size_t>(x) * 4 + 3] != 255) {
                translucent = true;
                break;
            }
        }
    }
    const std::uint32_t planes = translucent ? 4 : 3;
    const auto n = static_cast<std::uint32_t>(pixels.width()) * static_cast<std::uint32_t>(pixels.height());
    BigEndianWriter body;
    body.write_u32(1);
    body.write_u32(kModeRgb);
    body.write_u16(static_cast<std::uint16_t>(pixels.height()));
    body.write_u16(static_cast<std::uint16_t>(pixels.width()));
    write_descriptor_unicode_string(body, pattern.name);
    body.write_u8(static_cast<std::uint8_t>(pattern.id.size()));
    body.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(pattern.id.data()), pattern.id.size()));
    body.write_u32(3);
    // The fixed 124 bytes are the rectangle (16), the channel count (4) and a 4-byte flag for each
    // of the 26 slots (104). Each plane present adds its length field, 23 header bytes and n
    // samples, hence n + 27. An opaque 2 by 2 tile gives 31 * 3 + 124 = 217. Any change to
    // write_pattern_array must be matched here.
    body.write_u32((n + 27) * planes + 124);
    write_i32(body, 0);
    write_i32(body, 0);
    write_i32(body, pixels.height());
    write_i32(body, pixels.width());
    body.write_u32(kPatternChannelCount);
    for (int channel = 0; channel < 3; ++channel) {
        write_pattern_array(body, pixels, channel);
    }
    // Fills the unused slots with zero flags so that 26 are written in total: 23 zeros after three
    // colour planes, or 22 when transparency takes the last slot.
    for (int absent = 3; absent < kPatternArrayCount - (translucent ? 1 : 0); ++absent) {
        body.write_u32(0);
    }
    if (translucent) {
        write_pattern_array(body, pixels, 3);
    }
    BigEndianWriter record;
    // The length leaves out the padding added below; rewrite_pattern_records relies on the same
    // rule when it steps over records. A body of 218 bytes is stored as 218 and followed by two
    // zeros.
    record.write_u32(static_cast<std::uint32_t>(body.bytes().size()));
    record.write_bytes(body.bytes());
    while ((record.bytes().size() - 4) % 4 != 0) {
        record.write_u8(0);
    }
    return std::move(record.bytes());
}

// Rebuilds a payload record by record; `rewrite` answers a record's new
// bytes or nothing to keep it. Nothing when no record changed or the walk
// failed.
std::optional<Bytes> rewrite_pattern_records(
    std::span<const std::uint8_t> payload,
    const std::function<std::optional<Bytes>(std::span<const std::uint8_t>)>& rewrite) {
    // Covers the callback as well: an exception while parsing one record drops the whole rewrite,
    // and the caller gets nothing.
    try {
        Bytes result;
        bool changed = false;
        std::size_t position = 0;
        // `position` never passes the end, because each record is cut to what remains, so the
        // unsigned subtraction cannot wrap.
        while (payload.size() - position >= 16) {
            BigEndianReader reader(payload.subspan(position));
            const std::uint32_t length = reader.read_u32();
            // The lower bound guarantees that record_header can read its 12 bytes after the
            // length. A bad length gives up the replacements already made too, since the next
            // record's start is unknown.
            if (length < 16 || length > reader.remaining()) {
                return std::nullopt;
            }
            // A length of 30 takes 2 padding bytes and a length of 32 none. The minimum allows for
            // a last record whose padding was left off.
            const std::size_t padding = std::min<std::size_t>((4 - length % 4) % 4, reader.remaining() - length);
            const std::span<const std::uint8_t> record = payload.subspan(position, 4 + length + padding);
            if (std::optional<Bytes> replaced = rewrite(record)) {
                result.insert(result.end(), replaced->begin(), replaced->end());
                changed = true;
            } else {
                result.insert(result.end(), record.begin(), record.end());
            }
            // Advances by the size of the source record; the replacement may be longer or shorter.
            position += record.size();
        }
        // Fewer than 16 trailing bytes cannot hold a record and are carried over unchanged.
        result.insert(result.end(), payload.begin() + static_cast<std::ptrdiff_t>(position), payload.end());
        return changed ? std::optional<Bytes>(std::move(result)) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

struct RecordHeader {
    std::uint32_t version = 0;
    std::uint32_t mode = 0;
    std::uint16_t height = 0;
    std::uint16_t width = 0;
};

// Reads the fields in the order pattern_record writes them, height before width. The reader is
// local, so a caller that goes on to parse the record starts again at its length field.
RecordHeader record_header(std::span<const std::uint8_t> record) {
    BigEndianReader reader(record);
    reader.skip(4);
    RecordHeader header;
    header.version = reader.read_u32();
    header.mode = reader.read_u32();
    header.height = reader.read_u16();
    header.width = reader.read_u16();
    return header;
}

}  // namespace

Bytes serialize_patterns_block(std::span<const PatternResource> patterns) {
    Bytes payload;
    for (const PatternResource& pattern : patterns) {
        // A pattern that the record form cannot hold is left out without notice, so the result may
        // have fewer records than the input, or be empty.
        if (std::optional<Bytes> record = pattern_record(pattern)) {
            payload.insert(payload.end(), record->begin(), record->end());
        }
    }
    return payload;
}

// Maps the mode to a Little CMS output format, opens the profiles and transforms row by row. Alpha
// in the input is skipped and the result has no alpha channel: one channel for gray, three for
// Lab, four for CMYK.
std::optional<PixelBuffer> rgb_to_native_color_space(const PixelBuffer& rgb, std::uint16_t mode,
                                                     std::span<const std::uint8_t> profile, std::uint32_t intent,
                                                     bool black_point) {
    const PixelFormat format = rgb.format();
    const bool deep = format.depth == BitDepth::u16;
    if (format.color_model != ColorMode::rgb || (format.depth != BitDepth::u8 && !deep) ||
        (format.channel_count != 3 && format.channel_count != 4) || rgb.empty()) {
        return std::nullopt;
    }
    // The initial values describe gray, so gray needs no branch of its own and the last test just
    // turns away unsupported modes.
    ColorMode model = ColorMode::gray;
    std::uint16_t channels = 1;
    cmsColorSpaceSignature signature = cmsSigGrayData;
    cmsUInt32Number output = deep ? TYPE_GRAY_16 : TYPE_GRAY_8;
    if (mode == kModeCmyk) {
        model = ColorMode::cmyk;
        channels = 4;
        signature = cmsSigCmykData;
        output = deep ? TYPE_CMYK_16_REV : TYPE_CMYK_8_REV;  // 255 means no ink, as in the file
    } else if (mode == kModeLab) {
        model = ColorMode::lab;
        channels = 3;
        signature = cmsSigLabData;
        output = deep ? TYPE_Lab_16 : TYPE_Lab_8;
    } else if (mode != kModeGray) {
        return std::nullopt;
    }
    if (profile.empty() && mode != kModeLab) {
        return std::nullopt;
    }
    // Declared before the profiles so that it is destroyed after them; they belong to this
    // context.
    const LcmsContext context;
    if (context.get() == nullptr) {
        return std::nullopt;
    }
    const LcmsProfile source(cmsCreate_sRGBProfileTHR(context.get()));
    // The null white point makes Little CMS use D50 for the built-in Lab profile.
    const LcmsProfile target(profile.empty() ? cmsCreateLab4ProfileTHR(context.get(), nullptr)
                                             : cmsOpenProfileFromMemTHR(context.get(), profile.data(),
                                                                        static_cast<cmsUInt32Number>(profile.size())));
    // Refuses a profile of another colour space, such as an RGB profile passed for gray, whose
    // channels would not match the output format.
    if (source.get() == nullptr || target.get() == nullptr || cmsGetColorSpace(target.get()) != signature) {
        return std::nullopt;
    }
    const cmsUInt32Number input = format.channel_count == 4 ? (deep ? TYPE_RGBA_16 : TYPE_RGBA_8)
                                                            : (deep ? TYPE_RGB_16 : TYPE_RGB_8);
    const cmsHTRANSFORM transform =
        cmsCreateTransformTHR(context.get(), source.get(), input, target.get(), output, intent,
                              black_point ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0);
    if (transform == nullptr) {
        return std::nullopt;
    }
    PixelBuffer result(rgb.width(), rgb.height(), PixelFormat{model, format.depth, channels});
    const std::size_t sample = deep ? 2 : 1;
    // Row sizes in bytes, for rows stored without padding. At 100 pixels wide, 16-bit RGBA reads
    // 800 bytes a row and 16-bit Lab writes 600.
    const std::size_t in_row = static_cast<std::size_t>(rgb.width()) * format.channel_count * sample;
    const std::size_t out_row = static_cast<std::size_t>(rgb.width()) * channels * sample;
    const std::uint8_t* in = rgb.data().data();
    std::uint8_t* out = result.data().data();
    for (int y = 0; y < rgb.height(); ++y) {
        // The last argument counts pixels, not bytes or samples.
        cmsDoTransform(transform, in + static_cast<std::size_t>(y) * in_row, out + static_cast<std::size_t>(y) * out_row,
                       static_cast<cmsUInt32Number>(rgb.width()));
    }
    cmsDeleteTransform(transform);
    return result;
}

}  // namespace velmor::psd::detail

namespace velmor::psd::detail {

// A multichannel record whose extra channels older readers take for colour
// is written again as RGB from the gray and the transparency it decodes to.
std::optional<Bytes> repair_multichannel_patterns(std::span<const std::uint8_t> payload) {
    return rewrite_pattern_records(payload, [](std::span<const std::uint8_t> record) -> std::optional<Bytes> {
        // The cheap header test comes first, so records of other versions or modes are kept
        // without being decoded.
        const RecordHeader header = record_header(record);
        if (header.version != 1 || header.mode != kModeMultichannel) {
            return std::nullopt;
        }
        BigEndianReader reader(record);
        bool extra = false;
        const std::optional<PatternResource> pattern = parse_single_pattern(reader, nullptr, &extra, nullptr);
        if (!pattern || !extra) {
            return std::nullopt;
        }
        // When pattern_record declines the decoded tile, its nullopt makes the walk keep the old
        // record.
        return pattern_record(*pattern);
    });
}

// Swaps a 1 by 1 record for the stored pattern of the same id. The record must decode to an
// unrenderable tile and the store must hold a renderable one; otherwise it is kept byte for byte.
std::optional<Bytes> replace_placeholder_patterns(std::span<const std::uint8_t> payload, const PatternStore& store) {
    if (store.empty()) {
        return std::nullopt;
    }
    return rewrite_pattern_records(payload, [&store](std::span<const std::uint8_t> record) -> std::optional<Bytes> {
        const RecordHeader header = record_header(record);
        if (header.version != 1 || header.width != 1 || header.height != 1) {
            return std::nullopt;
        }
        BigEndianReader reader(record);
        const std::optional<PatternResource> placeholder = parse_single_pattern(reader, nullptr, nullptr, nullptr);
        if (!placeholder || !pattern_tile_is_unrenderable(placeholder->pixels)) {
            return std::nullopt;
        }
        const PatternResource* stored = store.find(placeholder->id);
        // Without this test one placeholder could be replaced by another, and the payload would be
        // reported as changed for no gain.
        if (stored == nullptr || pattern_tile_is_unrenderable(stored->pixels)) {
            return std::nullopt;
        }
        return pattern_record(*stored);
    });
}

}  // namespace velmor::psd::detail
