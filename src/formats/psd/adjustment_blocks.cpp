#include "formats/psd/adjustment_blocks.h"

#include "core/adjust/levels_curves.h"
#include "core/model/layer.h"
#include "formats/presets/curves_preset.h"
#include "core/adjust/black_white_gradient_map.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/style_descriptor_values.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

// Levels, curves and hue/saturation are understood; the other kinds' payloads are not yet.

namespace velmor::psd {

namespace {

constexpr std::size_t kLevelsRecordCount = 29;
constexpr std::size_t kLevelsPayloadBytes = 2 + kLevelsRecordCount * 10;

LevelsRecord read_levels_record(BigEndianReader& reader) {
    LevelsRecord record;
    record.black_input = reader.read_u16();
    record.white_input = reader.read_u16();
    record.black_output = reader.read_u16();
    record.white_output = reader.read_u16();
    record.gamma_percent = reader.read_u16();
    return clamp_levels_record(record);
}

void write_levels_record(BigEndianWriter& writer, const LevelsRecord& record) {
    const LevelsRecord clamped = clamp_levels_record(record);
    writer.write_u16(static_cast<std::uint16_t>(clamped.black_input));
    writer.write_u16(static_cast<std::uint16_t>(clamped.white_input));
    writer.write_u16(static_cast<std::uint16_t>(clamped.black_output));
    writer.write_u16(static_cast<std::uint16_t>(clamped.white_output));
    writer.write_u16(static_cast<std::uint16_t>(clamped.gamma_percent));
}

bool is_identity(const std::vector<CurveControlPoint>& points) noexcept {
    return points.size() == 2 && points[0] == CurveControlPoint{0, 0} && points[1] == CurveControlPoint{255, 255};
}

// The lists a payload holds for the record: channels 0 to 3, and 4 with inks.
std::vector<std::vector<CurveControlPoint>> payload_channels(const CurvesAdjustment& curves, bool black_ink) {
    std::vector<std::vector<CurveControlPoint>> channels;
    for (const CurvesChannel channel :
         {CurvesChannel::composite, CurvesChannel::red, CurvesChannel::green, CurvesChannel::blue}) {
        channels.push_back(normalized_curve_control_points(curve_points_for_channel(curves, channel)));
    }
    if (black_ink) {
        channels.push_back(normalized_curve_control_points(curves.black));
    }
    return channels;
}

void write_curve_points(BigEndianWriter& writer, const std::vector<CurveControlPoint>& points) {
    writer.write_u16(static_cast<std::uint16_t>(points.size()));
    for (const CurveControlPoint& point : points) {
        writer.write_u16(static_cast<std::uint16_t>(point.output));
        writer.write_u16(static_cast<std::uint16_t>(point.input));
    }
}

}  // namespace

std::optional<AdjustmentSettings> parse_photoshop_levels_adjustment(AdjustmentPayload payload) {
    if (payload.size() < kLevelsPayloadBytes) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    if (reader.read_u16() != 2) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::levels;
    LevelsAdjustment& levels = settings.levels;
    set_levels_master_record(levels, read_levels_record(reader));
    levels.red = read_levels_record(reader);
    levels.green = read_levels_record(reader);
    levels.blue = read_levels_record(reader);
    levels.black_ink = read_levels_record(reader);
    return settings;
}

std::vector<std::uint8_t> photoshop_levels_payload(LevelsAdjustment levels, const UnknownPsdBlock* kept,
                                                   bool black_ink) {
    BigEndianWriter writer;
    writer.bytes().reserve(kLevelsPayloadBytes);
    writer.write_u16(2);
    write_levels_record(writer, levels_master_record(levels));
    write_levels_record(writer, levels.red);
    write_levels_record(writer, levels.green);
    write_levels_record(writer, levels.blue);
    write_levels_record(writer, black_ink ? levels.black_ink : LevelsRecord{});
    if (kept != nullptr && kept->payload.size() >= kLevelsPayloadBytes &&
        std::equal(writer.bytes().begin(), writer.bytes().end(), kept->payload.begin())) {
        return kept->payload;
    }
    for (std::size_t index = 5; index < kLevelsRecordCount; ++index) {
        write_levels_record(writer, LevelsRecord{});
    }
    return std::move(writer.bytes());
}

std::optional<AdjustmentSettings> parse_photoshop_curves_adjustment(AdjustmentPayload payload) {
    if (payload.empty() || payload[0] != 0) {
        return std::nullopt;
    }
    try {
        AdjustmentSettings settings;
        settings.kind = AdjustmentKind::curves;
        settings.curves = acv::read(payload.subspan(1));
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::uint8_t> photoshop_curves_payload(const CurvesAdjustment& curves, const UnknownPsdBlock* kept,
                                                   bool black_ink) {
    const std::vector<std::vector<CurveControlPoint>> channels = payload_channels(curves, black_ink);
    if (kept != nullptr) {
        if (const std::optional<AdjustmentSettings> read = parse_photoshop_curves_adjustment(kept->payload)) {
            const CurvesAdjustment& was = read->curves;
            const bool same = was.rgb == channels[0] && was.red == channels[1] && was.green == channels[2] &&
                              was.blue == channels[3] &&
                              (black_ink ? was.black == channels[4]
                                         : is_identity(was.black) &&
                                               is_identity(normalized_curve_control_points(curves.black)));
            if (same) {
                return kept->payload;
            }
        }
    }

    std::vector<std::uint16_t> written;
    std::uint32_t bitmap = 0;
    for (std::size_t index = 0; index < channels.size(); ++index) {
        if (!is_identity(channels[index])) {
            written.push_back(static_cast<std::uint16_t>(index));
            bitmap |= 1u << index;
        }
    }
    BigEndianWriter writer;
    writer.write_u8(0);
    writer.write_u16(1);
    writer.write_u32(bitmap);
    for (const std::uint16_t index : written) {
        write_curve_points(writer, channels[index]);
    }
    write_signature(writer, FourCharKey{'C', 'r', 'v', ' '});
    writer.write_u16(4);
    writer.write_u32(static_cast<std::uint32_t>(written.size()));
    for (const std::uint16_t index : written) {
        writer.write_u16(index);
        write_curve_points(writer, channels[index]);
    }
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
    return std::move(writer.bytes());
}

namespace {

constexpr std::size_t kHue2RecordBytes = 100;

std::int32_t read_i16(BigEndianReader& reader) { return static_cast<std::int16_t>(reader.read_u16()); }

// Into 0..359, the remainder taken with the value's sign first.
std::int32_t hue_angle(std::int32_t degrees) noexcept {
    const std::int32_t reduced = degrees % 360;
    return reduced < 0 ? reduced + 360 : reduced;
}

void write_i16(BigEndianWriter& writer, std::int32_t value) {
    writer.write_u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
}

}  // namespace

std::optional<AdjustmentSettings> parse_photoshop_hue2_adjustment(AdjustmentPayload payload) {
    if (payload.size() < 2 + 14) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload);
        if (reader.read_u16() != 2) {
            return std::nullopt;
        }
        AdjustmentSettings settings;
        settings.kind = AdjustmentKind::hue_saturation;
        HueSaturationAdjustment& hue = settings.hue_saturation;
        hue.colorize = reader.read_u8() != 0;
        reader.skip(1);
        hue.colorize_hue = hue_angle(read_i16(reader));
        hue.colorize_saturation = std::clamp(read_i16(reader), 0, 100);
        hue.colorize_lightness = std::clamp(read_i16(reader), -100, 100);
        hue.hue_shift = std::clamp(read_i16(reader), -180, 180);
        hue.saturation_delta = std::clamp(read_i16(reader), -100, 100);
        hue.lightness_delta = std::clamp(read_i16(reader), -100, 100);
        if (reader.remaining() >= 84) {
            for (HueSaturationBand& band : hue.bands) {
                band.ramp_start = hue_angle(read_i16(reader));
                band.full_start = hue_angle(read_i16(reader));
                band.full_end = hue_angle(read_i16(reader));
                band.ramp_end = hue_angle(read_i16(reader));
                band.hue_shift = std::clamp(read_i16(reader), -180, 180);
                band.saturation_delta = std::clamp(read_i16(reader), -100, 100);
                band.lightness_delta = std::clamp(read_i16(reader), -100, 100);
            }
        }
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::uint8_t> photoshop_hue2_payload(const HueSaturationAdjustment& hue, const UnknownPsdBlock* kept) {
    BigEndianWriter writer;
    writer.write_u16(2);
    writer.write_u8(hue.colorize ? 1 : 0);
    writer.write_u8(0);
    const std::int32_t colorize_hue = hue_angle(hue.colorize_hue);
    write_i16(writer, colorize_hue > 180 ? colorize_hue - 360 : colorize_hue);
    write_i16(writer, std::clamp(hue.colorize_saturation, 0, 100));
    write_i16(writer, std::clamp(hue.colorize_lightness, -100, 100));
    write_i16(writer, std::clamp(hue.hue_shift, -180, 180));
    write_i16(writer, std::clamp(hue.saturation_delta, -100, 100));
    write_i16(writer, std::clamp(hue.lightness_delta, -100, 100));
    for (const HueSaturationBand& band : hue.bands) {
        for (const std::int32_t angle : {band.ramp_start, band.full_start, band.full_end, band.ramp_end}) {
            write_i16(writer, hue_angle(angle));
        }
        write_i16(writer, std::clamp(band.hue_shift, -180, 180));
        write_i16(writer, std::clamp(band.saturation_delta, -100, 100));
        write_i16(writer, std::clamp(band.lightness_delta, -100, 100));
    }
    std::vector<std::uint8_t> record = std::move(writer.bytes());
    if (kept != nullptr && kept->payload.size() >= 16 && kept->payload[0] == 0 && kept->payload[1] == 2) {
        std::vector<std::uint8_t> patched = kept->payload;
        std::copy_n(record.begin(), std::min(patched.size(), kHue2RecordBytes), patched.begin());
        return patched;
    }
    // A fresh payload ends with the table of (hue, 100, 50) for every 60 degrees.
    for (int hue_degrees = 0; hue_degrees < 360; hue_degrees += 60) {
        for (const int value : {hue_degrees, 100, 50}) {
            record.push_back(static_cast<std::uint8_t>(value >> 8));
            record.push_back(static_cast<std::uint8_t>(value & 0xff));
        }
    }
    return record;
}

std::optional<AdjustmentSettings> parse_photoshop_color_balance_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_posterize_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_threshold_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_brightness_contrast_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<BrightnessContrastDescriptorParse> parse_photoshop_brightness_contrast_descriptor(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_exposure_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_channel_mixer_adjustment(AdjustmentPayload, bool) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_photo_filter_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_gradient_map_adjustment(AdjustmentPayload,
                                                                          const CmykColorConverter&, std::uint16_t) {
    return std::nullopt;
}

namespace {

constexpr std::array<const char*, 6> kBlackWhiteWeightKeys = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};

// Version 16 and a descriptor that reads, else nothing.
std::optional<DescriptorObject> read_black_white_descriptor(AdjustmentPayload payload) {
    if (payload.size() < 4) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload);
        if (reader.read_u32() != 16) {
            return std::nullopt;
        }
        return read_descriptor(reader);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void write_type(BigEndianWriter& writer, std::string_view type) {
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(type.data()), type.size()));
}

// A descriptor key: length 0 for a four-character code, else its length.
void write_key(BigEndianWriter& writer, std::string_view key) {
    writer.write_u32(key.size() == 4 ? 0 : static_cast<std::uint32_t>(key.size()));
    write_type(writer, key);
}

void write_empty_name_and_class(BigEndianWriter& writer, std::string_view class_id) {
    writer.write_u32(1);
    writer.write_u16(0);
    write_key(writer, class_id);
}

// The fresh "blwh" block: the default weights, no tint, black tint colour,
// preset kind 4 and an empty preset file name (296 bytes).
std::vector<std::uint8_t> fresh_black_white_block() {
    BigEndianWriter writer;
    writer.write_u32(16);
    write_empty_name_and_class(writer, "null");
    writer.write_u32(10);
    constexpr std::array<std::int32_t, 6> kDefaults = {40, 60, 40, 60, 20, 80};
    for (std::size_t index = 0; index < kDefaults.size(); ++index) {
        write_key(writer, kBlackWhiteWeightKeys[index]);
        write_type(writer, "long");
        writer.write_u32(static_cast<std::uint32_t>(kDefaults[index]));
    }
    write_key(writer, "useTint");
    write_type(writer, "bool");
    writer.write_u8(0);
    write_key(writer, "tintColor");
    write_type(writer, "Objc");
    write_empty_name_and_class(writer, "RGBC");
    writer.write_u32(3);
    for (const char* key : {"Rd  ", "Grn ", "Bl  "}) {
        write_key(writer, key);
        write_type(writer, "doub");
        write_f64(writer, 0.0);
    }
    write_key(writer, "bwPresetKind");
    write_type(writer, "long");
    writer.write_u32(4);
    write_key(writer, "blackAndWhitePresetFileName");
    write_type(writer, "TEXT");
    writer.write_u32(1);
    writer.write_u16(0);
    writer.write_u16(0);
    return std::move(writer.bytes());
}

// Overwrites the value after the first head of `key` with `type` at or after
// `from`; the offset just past the head, or nothing when it is not there.
std::optional<std::size_t> patch_item(std::vector<std::uint8_t>& block, std::size_t from, std::string_view key,
                                      std::string_view type, std::span<const std::uint8_t> value) {
    BigEndianWriter head;
    write_key(head, key);
    write_type(head, type);
    const std::vector<std::uint8_t>& pattern = head.bytes();
    if (from > block.size()) {
        return std::nullopt;
    }
    const auto found = std::search(block.begin() + static_cast<std::ptrdiff_t>(from), block.end(), pattern.begin(),
                                   pattern.end());
    if (found == block.end()) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(found - block.begin()) + pattern.size();
    if (block.size() - at >= value.size()) {
        std::copy(value.begin(), value.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return at;
}

}  // namespace

std::optional<AdjustmentSettings> parse_photoshop_black_white_adjustment(AdjustmentPayload payload) {
    const std::optional<DescriptorObject> descriptor = read_black_white_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::black_white;
    BlackWhiteAdjustment& black_white = settings.black_white;
    for (std::size_t index = 0; index < kBlackWhiteWeightKeys.size(); ++index) {
        const DescriptorValue* weight = descriptor_value(*descriptor, kBlackWhiteWeightKeys[index]);
        if (weight == nullptr || weight->kind != DescriptorValue::Kind::integer) {
            return std::nullopt;
        }
        black_white.weights[index] = weight->integer;
    }
    const DescriptorValue* tint = descriptor_value(*descriptor, "useTint");
    black_white.tint = tint != nullptr && tint->kind == DescriptorValue::Kind::boolean && tint->boolean;
    const DescriptorValue* color = descriptor_value(*descriptor, "tintColor");
    if (color != nullptr && color->kind == DescriptorValue::Kind::object) {
        black_white.tint_color = descriptor_rgb_color(*descriptor, "tintColor", CmykColorConverter{}, RgbColor{});
    }
    black_white = clamp_black_white(black_white);
    return settings;
}

std::vector<std::uint8_t> photoshop_black_white_payload(const BlackWhiteAdjustment& black_white,
                                                        const UnknownPsdBlock* kept) {
    const BlackWhiteAdjustment clamped = clamp_black_white(black_white);
    if (kept != nullptr) {
        const std::optional<AdjustmentSettings> read = parse_photoshop_black_white_adjustment(kept->payload);
        if (read && read->black_white.weights == clamped.weights && read->black_white.tint == clamped.tint &&
            read->black_white.tint_color == clamped.tint_color) {
            return kept->payload;
        }
    }
    std::vector<std::uint8_t> block;
    if (kept != nullptr && kept->payload.size() > 15 && read_black_white_descriptor(kept->payload)) {
        block = kept->payload;
    } else {
        block = fresh_black_white_block();
    }
    const auto big_endian = [](auto write) {
        BigEndianWriter writer;
        write(writer);
        return std::move(writer.bytes());
    };
    for (std::size_t index = 0; index < kBlackWhiteWeightKeys.size(); ++index) {
        const std::int32_t weight = clamped.weights[index];
        (void)patch_item(block, 0, kBlackWhiteWeightKeys[index], "long",
                         big_endian([weight](BigEndianWriter& w) { w.write_u32(static_cast<std::uint32_t>(weight)); }));
    }
    const std::uint8_t tint = clamped.tint ? 1 : 0;
    (void)patch_item(block, 0, "useTint", "bool", std::span(&tint, 1));
    if (const std::optional<std::size_t> color = patch_item(block, 0, "tintColor", "Objc", {})) {
        const RgbColor c = clamped.tint_color;
        const std::array<std::pair<const char*, std::uint8_t>, 3> channels = {
            {{"Rd  ", c.r}, {"Grn ", c.g}, {"Bl  ", c.b}}};
        for (const auto& [key, value] : channels) {
            const double number = value;
            (void)patch_item(block, *color, key, "doub",
                             big_endian([number](BigEndianWriter& w) { write_f64(w, number); }));
        }
    }
    return block;
}

std::optional<AdjustmentSettings> parse_photoshop_color_lookup_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_selective_color_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_photoshop_vibrance_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

std::optional<AdjustmentSettings> parse_velmor_adjustment(AdjustmentPayload) {
    return std::nullopt;
}

bool photoshop_vibrance_block_is_color_and_vibrance(AdjustmentPayload) {
    return false;
}

}  // namespace velmor::psd
