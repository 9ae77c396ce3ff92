/*
 * Converts between the payloads of PSD adjustment blocks and AdjustmentSettings. A parser returns
 * nothing for a payload it refuses and clamps most of what it accepts. A payload writer also gets
 * the block the layer was read with, if there is one: many writers parse it again and return its
 * bytes untouched when the settings still match, and some patch their fields into a copy so that
 * the other bytes survive. Where neither applies, a fresh payload is built. Parser and writer of a
 * kind must agree on offsets, ranges and units, or an unedited layer would no longer match its own
 * block.
 */
#include "formats/psd/adjustment_blocks.h"

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/levels_curves.h"
#include "core/adjust/vibrance.h"
#include "core/model/layer.h"
#include "formats/presets/curves_preset.h"
#include "core/adjust/black_white_gradient_map.h"
#include "core/adjust/channel_mixer_selective_color.h"
#include "core/adjust/photo_filter.h"
#include "core/adjust/tonal_adjustments.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/descriptor.h"
#include "formats/psd/style_descriptor_values.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <exception>
#include <utility>

namespace velmor::psd {

namespace {

// Only the first five records are interpreted; the writer fills the rest with default records.
constexpr std::size_t kLevelsRecordCount = 29;
// 2 + 29 * 10 = 292 bytes: the version, then five 16-bit fields per record.
constexpr std::size_t kLevelsPayloadBytes = 2 + kLevelsRecordCount * 10;

// Both output levels come before the gamma here, unlike in the records of parse_velmor_adjustment.
// Clamping on the way in lets callers use the record without range checks.
LevelsRecord read_levels_record(BigEndianReader& reader) {
    LevelsRecord record;
    record.black_input = reader.read_u16();
    record.white_input = reader.read_u16();
    record.black_output = reader.read_u16();
    record.white_output = reader.read_u16();
    record.gamma_percent = reader.read_u16();
    return clamp_levels_record(record);
}

// Clamps before the casts, so an out-of-range value is limited instead of wrapping when it is
// narrowed to 16 bits.
void write_levels_record(BigEndianWriter& writer, const LevelsRecord& record) {
    const LevelsRecord clamped = clamp_levels_record(record);
    writer.write_u16(static_cast<std::uint16_t>(clamped.black_input));
    writer.write_u16(static_cast<std::uint16_t>(clamped.white_input));
    writer.write_u16(static_cast<std::uint16_t>(clamped.black_output));
    writer.write_u16(static_cast<std::uint16_t>(clamped.white_output));
    writer.write_u16(static_cast<std::uint16_t>(clamped.gamma_percent));
}

// True just for the two-point straight line from 0,0 to 255,255. It expects a normalised list; a
// straight line with a third point on it does not count.
bool is_identity(const std::vector<CurveControlPoint>& points) noexcept {
    return points.size() == 2 && points[0] == CurveControlPoint{0, 0} && points[1] == CurveControlPoint{255, 255};
}

// The lists a payload holds for the record: channels 0 to 3, and 4 with inks.
std::vector<std::vector<CurveControlPoint>> payload_channels(const CurvesAdjustment& curves, bool black_ink) {
    std::vector<std::vector<CurveControlPoint>> channels;
    for (const CurvesChannel channel :
         {CurvesChannel::composite, CurvesChannel::red, CurvesChannel::green, CurvesChannel::blue}) {
        // Normalised here, so that the comparison with a kept block and the identity test both
        // work on one canonical form.
        channels.push_back(normalized_curve_control_points(curve_points_for_channel(curves, channel)));
    }
    if (black_ink) {
        channels.push_back(normalized_curve_control_points(curves.black));
    }
    return channels;
}

// Each point is stored output first, then input.
void write_curve_points(BigEndianWriter& writer, const std::vector<CurveControlPoint>& points) {
    writer.write_u16(static_cast<std::uint16_t>(points.size()));
    for (const CurveControlPoint& point : points) {
        writer.write_u16(static_cast<std::uint16_t>(point.output));
        writer.write_u16(static_cast<std::uint16_t>(point.input));
    }
}

}  // namespace

std::optional<AdjustmentSettings> parse_photoshop_levels_adjustment(AdjustmentPayload payload) {
    // The size check covers all the reads below, so no short read can throw and no try block is
    // needed.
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
    // The records follow in the order composite, red, green, blue, black ink; bytes 52 and on are
    // ignored.
    set_levels_master_record(levels, read_levels_record(reader));
    levels.red = read_levels_record(reader);
    levels.green = read_levels_record(reader);
    levels.blue = read_levels_record(reader);
    levels.black_ink = read_levels_record(reader);
    return settings;
}

// Writes the five known records first and then decides whether the kept block can be returned or a
// fresh tail is needed.
std::vector<std::uint8_t> photoshop_levels_payload(LevelsAdjustment levels, const UnknownPsdBlock* kept,
                                                   bool black_ink) {
    BigEndianWriter writer;
    writer.bytes().reserve(kLevelsPayloadBytes);
    writer.write_u16(2);
    write_levels_record(writer, levels_master_record(levels));
    write_levels_record(writer, levels.red);
    write_levels_record(writer, levels.green);
    write_levels_record(writer, levels.blue);
    // A document without black ink gets a default fifth record, whatever the settings hold for it.
    write_levels_record(writer, black_ink ? levels.black_ink : LevelsRecord{});
    // Only the 52 bytes written so far are compared. On a match the kept payload goes back whole,
    // with its other 24 records and anything after byte 292; on a mismatch those are replaced by
    // default records.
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
    // A leading zero byte is required; the bytes after it have the layout that acv::read takes.
    if (payload.empty() || payload[0] != 0) {
        return std::nullopt;
    }
    try {
        AdjustmentSettings settings;
        settings.kind = AdjustmentKind::curves;
        settings.curves = acv::read(payload.subspan(1));
        return settings;
    } catch (const std::exception&) {
        // acv::read reports bad data by throwing; here that becomes an empty result like the other
        // refusals.
        return std::nullopt;
    }
}

// Returns the kept block when it still describes the same curves, else writes the changed channels
// twice: once as lists selected by a bitmap and once in a "Crv " section with explicit channel
// numbers.
std::vector<std::uint8_t> photoshop_curves_payload(const CurvesAdjustment& curves, const UnknownPsdBlock* kept,
                                                   bool black_ink) {
    const std::vector<std::vector<CurveControlPoint>> channels = payload_channels(curves, black_ink);
    if (kept != nullptr) {
        if (const std::optional<AdjustmentSettings> read = parse_photoshop_curves_adjustment(kept->payload)) {
            const CurvesAdjustment& was = read->curves;
            // Without black ink the payload has no fifth list, so the kept block is reused only if
            // both its black curve and the current one are the identity; a real black curve on
            // either side forces a rewrite.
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

    // Identity channels are left out. With just the composite and blue curves changed, `written`
    // is {0, 3} and the bitmap is 1 | 8 = 9.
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
    // These lists have no channel number; a reader matches them to the set bits, so they must
    // follow in ascending channel order, as `written` does.
    for (const std::uint16_t index : written) {
        write_curve_points(writer, channels[index]);
    }
    write_signature(writer, FourCharKey{'C', 'r', 'v', ' '});
    writer.write_u16(4);
    // This section counts the lists instead of using a bitmap and puts the channel number before
    // each one.
    writer.write_u32(static_cast<std::uint32_t>(written.size()));
    for (const std::uint16_t index : written) {
        writer.write_u16(index);
        write_curve_points(writer, channels[index]);
    }
    // Zero bytes bring the total to a multiple of four.
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
    return std::move(writer.bytes());
}

namespace {

// 16 bytes of header and master values plus 84 bytes of bands, at 14 bytes per band.
constexpr std::size_t kHue2RecordBytes = 100;

// The cast through int16 restores the sign: 0xFF4C reads as -180, not 65356.
std::int32_t read_i16(BigEndianReader& reader) { return static_cast<std::int16_t>(reader.read_u16()); }

// Into 0..359, the remainder taken with the value's sign first.
std::int32_t hue_angle(std::int32_t degrees) noexcept {
    // C++ keeps the sign of the dividend, so -30 % 360 is -30 and needs 360 added to become 330.
    const std::int32_t reduced = degrees % 360;
    return reduced < 0 ? reduced + 360 : reduced;
}

// Callers must bring the value into the signed 16-bit range first, as the cast would wrap it.
void write_i16(BigEndianWriter& writer, std::int32_t value) {
    writer.write_u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
}

}  // namespace

std::optional<AdjustmentSettings> parse_photoshop_hue2_adjustment(AdjustmentPayload payload) {
    // The 16 bytes are those read before the bands: version, colorize flag, one skipped byte and
    // six 16-bit values.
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
        // Angles are wrapped, while amounts are clamped: a stored -90 becomes 270.
        hue.colorize_hue = hue_angle(read_i16(reader));
        hue.colorize_saturation = std::clamp(read_i16(reader), 0, 100);
        hue.colorize_lightness = std::clamp(read_i16(reader), -100, 100);
        hue.hue_shift = std::clamp(read_i16(reader), -180, 180);
        hue.saturation_delta = std::clamp(read_i16(reader), -100, 100);
        hue.lightness_delta = std::clamp(read_i16(reader), -100, 100);
        // The bands are read as a whole or not at all. A payload of 16 to 99 bytes is still
        // accepted, and the bands keep their default values.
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

// Builds the 100-byte record from clamped values, then lays it over a kept version 2 payload or
// completes it as a fresh one.
std::vector<std::uint8_t> photoshop_hue2_payload(const HueSaturationAdjustment& hue, const UnknownPsdBlock* kept) {
    BigEndianWriter writer;
    writer.write_u16(2);
    writer.write_u8(hue.colorize ? 1 : 0);
    writer.write_u8(0);
    const std::int32_t colorize_hue = hue_angle(hue.colorize_hue);
    // Stored as a signed angle from -179 to 180: 270 is written as -90, which the parser wraps
    // back to 270.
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
    // Bytes 0 and 1 are the big-endian version, so this is the parser's own test for a payload of
    // version 2.
    if (kept != nullptr && kept->payload.size() >= 16 && kept->payload[0] == 0 && kept->payload[1] == 2) {
        std::vector<std::uint8_t> patched = kept->payload;
        // The kept length does not change. Bytes after the first 100 survive, and a 16-byte
        // payload takes just the first 16 bytes of the record.
        std::copy_n(record.begin(), std::min(patched.size(), kHue2RecordBytes), patched.begin());
        return patched;
    }
    // A fresh payload ends with the table of (hue, 100, 50) for every 60 degrees.
    for (int hue_degrees = 0; hue_degrees < 360; hue_degrees += 60) {
        // Six entries of three 16-bit values add 36 bytes, 136 in all; the hue 300 is stored as
        // 0x01 0x2C.
        for (const int value : {hue_degrees, 100, 50}) {
            record.push_back(static_cast<std::uint8_t>(value >> 8));
            record.push_back(static_cast<std::uint8_t>(value & 0xff));
        }
    }
    return record;
}

namespace {

std::int32_t read_clamped(BigEndianReader& reader, std::int32_t low, std::int32_t high) {
    return std::clamp(read_i16(reader), low, high);
}

// Writes big-endian without a bounds check; `block` must already hold at + 2 bytes, which the
// callers ensure through patch_base or a fixed size.
void put_u16(std::vector<std::uint8_t>& block, std::size_t at, std::uint16_t value) {
    block[at] = static_cast<std::uint8_t>(value >> 8);
    block[at + 1] = static_cast<std::uint8_t>(value & 0xff);
}

void put_i16(std::vector<std::uint8_t>& block, std::size_t at, std::int32_t value) {
    put_u16(block, at, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
}

// A copy of the kept payload when it holds at least `length` bytes, else that many zero bytes.
std::vector<std::uint8_t> patch_base(const UnknownPsdBlock* kept, std::size_t length) {
    // A shorter kept payload is not extended but dropped for zeros, so the offsets the callers
    // write are inside the block either way.
    if (kept != nullptr && kept->payload.size() >= length) {
        return kept->payload;
    }
    return std::vector<std::uint8_t>(length, 0);
}

// Takes six bytes in the order cyan-red, magenta-green, yellow-blue; put_tone writes the same
// order.
ColorBalanceTone read_tone(BigEndianReader& reader) {
    ColorBalanceTone tone;
    tone.cyan_red = read_clamped(reader, -100, 100);
    tone.magenta_green = read_clamped(reader, -100, 100);
    tone.yellow_blue = read_clamped(reader, -100, 100);
    return tone;
}

void put_tone(std::vector<std::uint8_t>& block, std::size_t at, const ColorBalanceTone& tone) {
    put_i16(block, at, std::clamp(tone.cyan_red, -100, 100));
    put_i16(block, at + 2, std::clamp(tone.magenta_green, -100, 100));
    put_i16(block, at + 4, std::clamp(tone.yellow_blue, -100, 100));
}

// The three weights, the fourth (returned apart) and the constant of one mixer row.
ChannelMixerRow read_mixer_row(BigEndianReader& reader, std::int32_t& fourth) {
    ChannelMixerRow row;
    row.from_red = read_i16(reader);
    row.from_green = read_i16(reader);
    row.from_blue = read_i16(reader);
    // The fourth weight is not part of ChannelMixerRow, so clamp_channel_mixer_row cannot limit it
    // and it is clamped here.
    fourth = std::clamp(read_i16(reader), -200, 200);
    row.constant = read_i16(reader);
    return clamp_channel_mixer_row(row);
}

// Leaves the two bytes at `at` + 6 alone. They hold the row's fourth weight, which thus stays as
// in the kept payload, or zero in a fresh one.
void put_mixer_row(std::vector<std::uint8_t>& block, std::size_t at, const ChannelMixerRow& stored) {
    const ChannelMixerRow row = clamp_channel_mixer_row(stored);
    put_i16(block, at, row.from_red);
    put_i16(block, at + 2, row.from_green);
    put_i16(block, at + 4, row.from_blue);
    put_i16(block, at + 8, row.constant);
}

// Reinterprets the bits, so NaN and infinities can come out; the caller must reject them before
// calling scaled.
float read_f32(BigEndianReader& reader) { return std::bit_cast<float>(reader.read_u32()); }

// A stored float scaled into the record's whole units, halves away from zero.
std::int32_t scaled(float stored, double scale, double low, double high) {
    // Clamping before rounding keeps the value within range for the integer conversion. 0.125 at a
    // scale of 100 is 12.5 and becomes 13; -0.125 becomes -13.
    return static_cast<std::int32_t>(std::lround(std::clamp(static_cast<double>(stored) * scale, low, high)));
}

std::int32_t clamp_posterize_levels(std::int32_t levels) noexcept { return std::clamp(levels, 2, 255); }
std::int32_t clamp_threshold_level(std::int32_t level) noexcept { return std::clamp(level, 1, 255); }

// A four-byte payload with the value in the first two bytes and zeros in the last two.
std::vector<std::uint8_t> u16_pair(std::int32_t value) {
    std::vector<std::uint8_t> payload(4, 0);
    put_u16(payload, 0, static_cast<std::uint16_t>(value));
    return payload;
}

}  // namespace

// Twelve bytes are enough for shadows and midtones. Highlights need 18 and the luminosity flag 19;
// when those are absent, highlights stay at their default and the flag is off.
std::optional<AdjustmentSettings> parse_photoshop_color_balance_adjustment(AdjustmentPayload payload) {
    if (payload.size() < 12) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::color_balance;
    ColorBalanceAdjustment& balance = settings.color_balance;
    balance.shadows = read_tone(reader);
    balance.set_tone(ColorBalanceToneRange::midtones, read_tone(reader));
    if (payload.size() >= 18) {
        balance.highlights = read_tone(reader);
    }
    balance.preserve_luminosity = payload.size() >= 19 && payload[18] != 0;
    return settings;
}

// Writes bytes 0 to 18 over the base of at least 20 bytes, so byte 19 and anything after it come
// from the kept payload when that is long enough.
std::vector<std::uint8_t> photoshop_color_balance_payload(const ColorBalanceAdjustment& balance,
                                                          const UnknownPsdBlock* kept) {
    std::vector<std::uint8_t> block = patch_base(kept, 20);
    put_tone(block, 0, balance.shadows);
    put_tone(block, 6, balance.tone(ColorBalanceToneRange::midtones));
    put_tone(block, 12, balance.highlights);
    block[18] = balance.preserve_luminosity ? 1 : 0;
    return block;
}

std::optional<AdjustmentSettings> parse_photoshop_posterize_adjustment(AdjustmentPayload payload) {
    if (payload.size() < 2) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::posterize;
    const std::int32_t count = (payload[0] << 8) | payload[1];
    // Counts 0, 1 and 2 all read as 2 levels, and 300 reads as 255.
    settings.posterize.levels = count < 3 ? 2 : std::min(count, 255);
    return settings;
}

std::vector<std::uint8_t> photoshop_posterize_payload(const PosterizeAdjustment& posterize,
                                                      const UnknownPsdBlock* kept) {
    const std::int32_t levels = clamp_posterize_levels(posterize.levels);
    if (kept != nullptr) {
        const std::optional<AdjustmentSettings> read = parse_photoshop_posterize_adjustment(kept->payload);
        // Compares what the kept bytes mean, not the bytes: a stored count of 300 reads as 255, so
        // it is returned as stored while the setting is 255.
        if (read && read->posterize.levels == levels) {
            return kept->payload;
        }
    }
    return u16_pair(levels);
}

std::optional<AdjustmentSettings> parse_photoshop_threshold_adjustment(AdjustmentPayload payload) {
    if (payload.size() < 2) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::threshold;
    // A stored 0 becomes level 1, and anything above 255 becomes 255.
    settings.threshold.level = clamp_threshold_level((payload[0] << 8) | payload[1]);
    return settings;
}

std::vector<std::uint8_t> photoshop_threshold_payload(const ThresholdAdjustment& threshold,
                                                      const UnknownPsdBlock* kept) {
    const std::int32_t level = clamp_threshold_level(threshold.level);
    if (kept != nullptr) {
        const std::optional<AdjustmentSettings> read = parse_photoshop_threshold_adjustment(kept->payload);
        // As with posterize, a stored value outside the range survives as long as its clamped
        // reading equals the setting.
        if (read && read->threshold.level == level) {
            return kept->payload;
        }
    }
    return u16_pair(level);
}

namespace {

// Version 16 and a descriptor that reads, else nothing.
std::optional<DescriptorObject> read_version16_descriptor(AdjustmentPayload payload) {
    if (payload.size() < 4) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload);
        // read_descriptor starts right after this version word; a truncated or malformed
        // descriptor throws and gives an empty result.
        if (reader.read_u32() != 16) {
            return std::nullopt;
        }
        return read_descriptor(reader);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Null both for a missing key and for a value of another type, so callers handle the two cases
// alike.
const DescriptorValue* typed_value(const DescriptorObject& object, std::string_view key, DescriptorValue::Kind kind) {
    const DescriptorValue* value = descriptor_value(object, key);
    return value != nullptr && value->kind == kind ? value : nullptr;
}

// A missing or mistyped flag reads as false.
bool typed_bool(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = typed_value(object, key, DescriptorValue::Kind::boolean);
    return value != nullptr && value->boolean;
}

// With several blocks of one key the last one counts; the brightness/contrast state is read this
// way.
const UnknownPsdBlock* last_block(std::span<const UnknownPsdBlock> blocks, std::string_view key) {
    const UnknownPsdBlock* found = nullptr;
    for (const UnknownPsdBlock& block : blocks) {
        if (block.key == key) {
            found = &block;
        }
    }
    return found;
}

const UnknownPsdBlock* first_block(std::span<const UnknownPsdBlock> blocks, std::string_view key) {
    for (const UnknownPsdBlock& block : blocks) {
        if (block.key == key) {
            return &block;
        }
    }
    return nullptr;
}

// The state the layer was read with: its last "CgEd" when that reads, else its last "brit".
std::optional<BrightnessContrastAdjustment> original_brightness_contrast_state(
    std::span<const UnknownPsdBlock> blocks) {
    if (const UnknownPsdBlock* descriptor = last_block(blocks, "CgEd")) {
        // A "CgEd" block that does not parse is passed over in favour of "brit", rather than
        // ending the search.
        if (const auto parsed = parse_photoshop_brightness_contrast_descriptor(descriptor->payload)) {
            return parsed->settings.brightness_contrast;
        }
    }
    if (const UnknownPsdBlock* legacy = last_block(blocks, "brit")) {
        if (const auto parsed = parse_photoshop_brightness_contrast_adjustment(legacy->payload)) {
            return parsed->brightness_contrast;
        }
    }
    return std::nullopt;
}

bool same_brightness_contrast(const BrightnessContrastAdjustment& a, const BrightnessContrastAdjustment& b) noexcept {
    return a.brightness == b.brightness && a.contrast == b.contrast && a.use_legacy == b.use_legacy;
}

}  // namespace

// Reads the first four bytes only. This form has no flag for the mode, so what it yields is marked
// as legacy.
std::optional<AdjustmentSettings> parse_photoshop_brightness_contrast_adjustment(AdjustmentPayload payload) {
    if (payload.size() < 4) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::brightness_contrast;
    settings.brightness_contrast.brightness = read_clamped(reader, -100, 100);
    settings.brightness_contrast.contrast = read_clamped(reader, -100, 100);
    settings.brightness_contrast.use_legacy = true;
    return settings;
}

std::optional<BrightnessContrastDescriptorParse> parse_photoshop_brightness_contrast_descriptor(
    AdjustmentPayload payload) {
    const std::optional<DescriptorObject> descriptor = read_version16_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    const DescriptorValue* brightness = typed_value(*descriptor, "Brgh", DescriptorValue::Kind::integer);
    const DescriptorValue* contrast = typed_value(*descriptor, "Cntr", DescriptorValue::Kind::integer);
    // The two amounts are required as integers, while the flags may be missing and then read as
    // false.
    if (brightness == nullptr || contrast == nullptr) {
        return std::nullopt;
    }
    BrightnessContrastDescriptorParse parse;
    parse.use_legacy = typed_bool(*descriptor, "useLegacy");
    parse.lab_only = typed_bool(*descriptor, "Lab ");
    parse.settings.kind = AdjustmentKind::brightness_contrast;
    BrightnessContrastAdjustment& values = parse.settings.brightness_contrast;
    values.use_legacy = parse.use_legacy;
    // The flag picks the ranges, so it must be known before the amounts are clamped: a brightness
    // beyond 100 is cut to 100 in legacy mode but limited by kModernBrightnessRange otherwise.
    if (parse.use_legacy) {
        values.brightness = std::clamp(brightness->integer, -100, 100);
        values.contrast = std::clamp(contrast->integer, -100, 100);
    } else {
        values.brightness = std::clamp(brightness->integer, -kModernBrightnessRange, kModernBrightnessRange);
        values.contrast = std::clamp(contrast->integer, kModernContrastMin, kModernContrastMax);
    }
    return parse;
}

// Produces the "brit" payload. Whether the settings changed is judged against the state the layer
// was read with, which comes from "CgEd" when that parses, because "brit" alone need not hold the
// modern values.
std::vector<std::uint8_t> photoshop_brightness_contrast_payload(const BrightnessContrastAdjustment& stored,
                                                                std::span<const UnknownPsdBlock> kept_blocks) {
    const BrightnessContrastAdjustment values = clamp_brightness_contrast(stored);
    const std::optional<BrightnessContrastAdjustment> original = original_brightness_contrast_state(kept_blocks);
    if (original && same_brightness_contrast(*original, values)) {
        // If the settings are unchanged but there is no "brit" block, control falls through and a
        // new payload is built.
        if (const UnknownPsdBlock* kept = first_block(kept_blocks, "brit")) {
            return kept->payload;
        }
    }
    std::vector<std::uint8_t> payload(8, 0);
    // Modern settings leave all eight bytes zero here; their values go into the descriptor payload
    // instead.
    if (values.use_legacy) {
        put_i16(payload, 0, values.brightness);
        put_i16(payload, 2, values.contrast);
        // The same 127 is the default for "means" in the descriptor writer.
        put_u16(payload, 4, 127);
    }
    return payload;
}

// The layer's own unknown blocks serve as the kept blocks.
std::vector<std::uint8_t> photoshop_brightness_contrast_payload(const BrightnessContrastAdjustment& values,
                                                                const Layer& layer) {
    return photoshop_brightness_contrast_payload(values, layer.unknown_psd_blocks());
}

// Produces the "CgEd" payload, or nothing when the layer needs none. It uses the same change test
// as the "brit" writer, so that the two blocks are kept or rewritten together.
std::optional<std::vector<std::uint8_t>> photoshop_brightness_contrast_descriptor_payload(
    const BrightnessContrastAdjustment& stored, std::span<const UnknownPsdBlock> kept_blocks) {
    const BrightnessContrastAdjustment values = clamp_brightness_contrast(stored);
    const UnknownPsdBlock* kept = last_block(kept_blocks, "CgEd");
    const std::optional<BrightnessContrastAdjustment> original = original_brightness_contrast_state(kept_blocks);
    if (original && same_brightness_contrast(*original, values)) {
        // An unchanged layer that was read without this block is also written without it.
        if (kept == nullptr) {
            return std::nullopt;
        }
        return kept->payload;
    }
    // Legacy values fit in "brit" alone. Once a descriptor exists it must be rewritten even for
    // legacy values, because it wins over "brit" when the layer is read.
    if (values.use_legacy && kept == nullptr) {
        return std::nullopt;
    }
    // The settings do not carry these three items, so they are taken from the kept descriptor
    // where it has them; the defaults serve otherwise.
    std::int32_t means = 127;
    bool lab = false;
    bool automatic = false;
    if (kept != nullptr) {
        if (const std::optional<DescriptorObject> descriptor = read_version16_descriptor(kept->payload)) {
            if (const DescriptorValue* value = typed_value(*descriptor, "means", DescriptorValue::Kind::integer)) {
                means = value->integer;
            }
            lab = typed_bool(*descriptor, "Lab ");
            automatic = typed_bool(*descriptor, "Auto");
        }
    }
    DescriptorObject descriptor;
    // The key is copied into `entries`, which records the order, before it is moved into `values`,
    // which is looked up by key. Swapping the two lines would push an already moved-from key.
    const auto add = [&descriptor](std::string key, DescriptorValue value) {
        descriptor.entries.push_back({key, false});
        descriptor.values.emplace(std::move(key), std::move(value));
    };
    const auto integer = [](std::int32_t number) {
        DescriptorValue value;
        value.kind = DescriptorValue::Kind::integer;
        value.integer = number;
        return value;
    };
    const auto boolean = [](bool flag) {
        DescriptorValue value;
        value.kind = DescriptorValue::Kind::boolean;
        value.boolean = flag;
        return value;
    };
    add("Vrsn", integer(1));
    add("Brgh", integer(values.brightness));
    add("Cntr", integer(values.contrast));
    add("means", integer(means));
    add("Lab ", boolean(lab));
    add("useLegacy", boolean(values.use_legacy));
    add("Auto", boolean(automatic));
    BigEndianWriter writer;
    // The version word that read_version16_descriptor checks before it reads the descriptor.
    writer.write_u32(16);
    write_descriptor(writer, descriptor);
    return std::move(writer.bytes());
}

std::optional<std::vector<std::uint8_t>> photoshop_brightness_contrast_descriptor_payload(
    const BrightnessContrastAdjustment& values, const Layer& layer) {
    return photoshop_brightness_contrast_descriptor_payload(values, layer.unknown_psd_blocks());
}

std::optional<AdjustmentSettings> parse_photoshop_exposure_adjustment(AdjustmentPayload payload) {
    // 2 bytes of version and three 4-byte floats make 14.
    if (payload.size() < 14) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    if (reader.read_u16() != 1) {
        return std::nullopt;
    }
    const float exposure = read_f32(reader);
    const float offset = read_f32(reader);
    const float gamma = read_f32(reader);
    // Must come before the scaling: clamp passes NaN through, and rounding it to an integer has no
    // defined value.
    if (!std::isfinite(exposure) || !std::isfinite(offset) || !std::isfinite(gamma)) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::exposure;
    // Settings hold whole units: an exposure of 1.5 becomes 150, an offset of -0.05 becomes -500
    // and a gamma of 1.0 becomes 100.
    settings.exposure.value = scaled(exposure, 100.0, -2000.0, 2000.0);
    settings.exposure.offset = scaled(offset, 10000.0, -5000.0, 5000.0);
    settings.exposure.gamma = scaled(gamma, 100.0, 1.0, 999.0);
    return settings;
}

std::vector<std::uint8_t> photoshop_exposure_payload(const ExposureAdjustment& stored, const UnknownPsdBlock* kept) {
    const ExposureAdjustment exposure = clamp_exposure(stored);
    if (kept != nullptr) {
        const std::optional<AdjustmentSettings> read = parse_photoshop_exposure_adjustment(kept->payload);
        // Compared in whole units, so a kept exposure of 1.004, which reads as 100, keeps its
        // exact float while the setting stays at 100.
        if (read && read->exposure.value == exposure.value && read->exposure.offset == exposure.offset &&
            read->exposure.gamma == exposure.gamma) {
            return kept->payload;
        }
    }
    BigEndianWriter writer;
    writer.write_u16(1);
    // The divisors must mirror the scales in the parser: 150 is written as 1.5 and read back as
    // 150.
    write_f32(writer, static_cast<float>(exposure.value / 100.0));
    write_f32(writer, static_cast<float>(exposure.offset / 10000.0));
    write_f32(writer, static_cast<float>(exposure.gamma / 100.0));
    // Two zero bytes bring the payload from 14 to 16 bytes.
    writer.write_u16(0);
    return std::move(writer.bytes());
}

std::optional<AdjustmentSettings> parse_photoshop_channel_mixer_adjustment(AdjustmentPayload payload,
                                                                           bool cmyk_document) {
    // Four bytes of version and flag, then ten bytes per row: 4 + 3 * 10 = 34, or 4 + 4 * 10 = 44
    // with the row for black.
    if (payload.size() < (cmyk_document ? 44u : 34u)) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    if (reader.read_u16() != 1) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::channel_mixer;
    ChannelMixerAdjustment& mixer = settings.channel_mixer;
    mixer.monochrome = reader.read_u16() != 0;
    if (cmyk_document) {
        // Must be set before the rows are read, as the fourth weights below are stored through it.
        mixer.inks = ChannelMixerInks{};
    }
    std::int32_t fourth = 0;
    // The first row serves two purposes: it is the gray mix when monochrome is set and the red row
    // otherwise.
    const ChannelMixerRow first = read_mixer_row(reader, fourth);
    if (cmyk_document) {
        mixer.inks->red_from_black = fourth;
    }
    if (mixer.monochrome) {
        mixer.gray = first;
        // Without inks the remaining rows mean nothing for a monochrome mix, so green and blue
        // keep their defaults. A CMYK document goes on to read them, because their ink weights are
        // stored in the same rows.
        if (!cmyk_document) {
            return settings;
        }
    } else {
        mixer.red = first;
    }
    mixer.green = read_mixer_row(reader, fourth);
    if (cmyk_document) {
        mixer.inks->green_from_black = fourth;
    }
    mixer.blue = read_mixer_row(reader, fourth);
    if (cmyk_document) {
        mixer.inks->blue_from_black = fourth;
        mixer.inks->black = read_mixer_row(reader, fourth);
        mixer.inks->black_from_black = fourth;
    }
    return settings;
}

// Patches the version, the flag and the rows in use into a base of at least 44 bytes; a shorter
// kept payload is not used.
std::vector<std::uint8_t> photoshop_channel_mixer_payload(const ChannelMixerAdjustment& mixer,
                                                          const UnknownPsdBlock* kept) {
    std::vector<std::uint8_t> block = patch_base(kept, 44);
    put_u16(block, 0, 1);
    put_u16(block, 2, mixer.monochrome ? 1 : 0);
    if (mixer.monochrome) {
        // Only the first row is overwritten, so the other rows of a kept payload survive a
        // monochrome mix.
        put_mixer_row(block, 4, mixer.gray);
    } else {
        put_mixer_row(block, 4, mixer.red);
        put_mixer_row(block, 14, mixer.green);
        put_mixer_row(block, 24, mixer.blue);
    }
    return block;
}

std::optional<AdjustmentSettings> parse_photoshop_photo_filter_adjustment(AdjustmentPayload payload) {
    // Six 16-bit fields, a 32-bit density and the flag byte: 12 + 4 + 1 = 17.
    if (payload.size() < 17) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    if (reader.read_u16() != 2 || reader.read_u16() != 7) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::photo_filter;
    PhotoFilterAdjustment& filter = settings.photo_filter;
    filter.lab_l = reader.read_u16();
    filter.lab_a = read_i16(reader);
    filter.lab_b = read_i16(reader);
    reader.skip(2);
    // Limited while still unsigned, so a stored 0xFFFFFFFF becomes 100 and not -1.
    filter.density = static_cast<std::int32_t>(std::min<std::uint32_t>(reader.read_u32(), 100));
    filter.preserve_luminosity = reader.read_u8() != 0;
    filter = clamp_photo_filter(filter);
    return settings;
}

// The offsets mirror the parser's reads: the colour at 4, 6 and 8, the two bytes it skips at 10,
// the density at 12 and the flag at 16.
std::vector<std::uint8_t> photoshop_photo_filter_payload(const PhotoFilterAdjustment& stored,
                                                         const UnknownPsdBlock* kept) {
    const PhotoFilterAdjustment filter = clamp_photo_filter(stored);
    std::vector<std::uint8_t> block = patch_base(kept, 20);
    put_u16(block, 0, 2);
    put_u16(block, 2, 7);
    put_u16(block, 4, static_cast<std::uint16_t>(filter.lab_l));
    put_i16(block, 6, filter.lab_a);
    put_i16(block, 8, filter.lab_b);
    put_u16(block, 10, 0);
    // Offsets 12 and 14 are the high and low halves of the 32-bit density. The density is clamped,
    // so the high half is zero.
    put_u16(block, 12, 0);
    put_u16(block, 14, static_cast<std::uint16_t>(filter.density));
    block[16] = filter.preserve_luminosity ? 1 : 0;
    return block;
}

namespace {

// In the order of the weights array, so one index serves both. The trailing spaces belong to the
// four-character codes and matter when keys are compared.
constexpr std::array<const char*, 6> kBlackWhiteWeightKeys = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};

// Writes the bare characters with no length in front; write_key adds the length where the format
// needs one.
void write_type(BigEndianWriter& writer, std::string_view type) {
    writer.write_bytes(std::span(reinterpret_cast<const std::uint8_t*>(type.data()), type.size()));
}

// A descriptor key: length 0 for a four-character code, else its length.
void write_key(BigEndianWriter& writer, std::string_view key) {
    writer.write_u32(key.size() == 4 ? 0 : static_cast<std::uint32_t>(key.size()));
    write_type(writer, key);
}

// The name is empty but still counts one unit, its closing zero.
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
    // The item count must match what follows: six weights plus useTint, tintColor, bwPresetKind
    // and the file name make 10.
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
    // These keys repeat those of three weights but carry the type "doub" instead of "long", which
    // patch_item uses to tell them apart.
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
    // The text ends with the unit before this one; these two bytes bring the block from 294 to
    // 296, a multiple of four.
    writer.write_u16(0);
    return std::move(writer.bytes());
}

// Overwrites the value after the first head of `key` with `type` at or after
// `from`; the offset just past the head, or nothing when it is not there.
std::optional<std::size_t> patch_item(std::vector<std::uint8_t>& block, std::size_t from, std::string_view key,
                                      std::string_view type, std::span<const std::uint8_t> value) {
    // Builds the exact bytes to look for with the writers used for a fresh block. For the red
    // weight that is a zero length, "Rd  " and "long", 12 bytes in all.
    BigEndianWriter head;
    write_key(head, key);
    write_type(head, type);
    const std::vector<std::uint8_t>& pattern = head.bytes();
    // Checked first, because an iterator past the end of the block would be undefined.
    if (from > block.size()) {
        return std::nullopt;
    }
    const auto found = std::search(block.begin() + static_cast<std::ptrdiff_t>(from), block.end(), pattern.begin(),
                                   pattern.end());
    if (found == block.end()) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(found - block.begin()) + pattern.size();
    // A value that would run past the end is not written at all, yet the offset is still returned.
    // The match ends inside the block, so the subtraction cannot wrap.
    if (block.size() - at >= value.size()) {
        std::copy(value.begin(), value.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return at;
}

}  // namespace

std::optional<DescriptorObject> read_black_white_descriptor(AdjustmentPayload payload) {
    return read_version16_descriptor(payload);
}

std::optional<DescriptorObject> read_vibrance_descriptor(AdjustmentPayload payload) {
    return read_version16_descriptor(payload);
}

// The pointers refer into the caller's record and are valid only as long as that object lives.
std::array<std::int32_t*, 6> black_white_weights(BlackWhiteAdjustment& black_white) noexcept {
    std::array<std::int32_t*, 6> weights{};
    for (std::size_t index = 0; index < weights.size(); ++index) {
        weights[index] = &black_white.weights[index];
    }
    return weights;
}

// All six weights must be present as integers. The tint parts are optional: without a valid
// useTint the tint is off, and without a tintColor object the colour keeps its default.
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

// Tries three sources in turn: the kept payload as it is when it means the same, a patched copy of
// it when its descriptor at least reads, and the fresh block otherwise. Patching in place
// preserves items that the settings do not cover.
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
    // The descriptor may read even though the adjustment parser refused it, for instance when a
    // weight is missing.
    if (kept != nullptr && kept->payload.size() > 15 && read_black_white_descriptor(kept->payload)) {
        block = kept->payload;
    } else {
        block = fresh_black_white_block();
    }
    // Gives the big-endian bytes of a single value, in the form patch_item copies.
    const auto big_endian = [](auto write) {
        BigEndianWriter writer;
        write(writer);
        return std::move(writer.bytes());
    };
    for (std::size_t index = 0; index < kBlackWhiteWeightKeys.size(); ++index) {
        // Searching from the start works because the type "long" keeps the search from stopping at
        // the tint colour's channels.
        const std::int32_t weight = clamped.weights[index];
        (void)patch_item(block, 0, kBlackWhiteWeightKeys[index], "long",
                         big_endian([weight](BigEndianWriter& w) { w.write_u32(static_cast<std::uint32_t>(weight)); }));
    }
    const std::uint8_t tint = clamped.tint ? 1 : 0;
    (void)patch_item(block, 0, "useTint", "bool", std::span(&tint, 1));
    // The empty value overwrites nothing; the call only finds where the colour object's content
    // starts. The channel searches begin there, so a "doub" item earlier in the block is not
    // touched.
    if (const std::optional<std::size_t> color = patch_item(block, 0, "tintColor", "Objc", {})) {
        const RgbColor c = clamped.tint_color;
        const std::array<std::pair<const char*, std::uint8_t>, 3> channels = {
            {{"Rd  ", c.r}, {"Grn ", c.g}, {"Bl  ", c.b}}};
        for (const auto& [key, value] : channels) {
            // Channels are stored as doubles, so the byte 255 is written as 255.0.
            const double number = value;
            (void)patch_item(block, *color, key, "doub",
                             big_endian([number](BigEndianWriter& w) { write_f64(w, number); }));
        }
    }
    return block;
}

std::optional<AdjustmentSettings> parse_photoshop_selective_color_adjustment(AdjustmentPayload payload) {
    // 12 bytes before the corrections and nine corrections of four 16-bit values: 12 + 9 * 8 = 84.
    if (payload.size() < 84) {
        return std::nullopt;
    }
    BigEndianReader reader(payload);
    if (reader.read_u16() != 1) {
        return std::nullopt;
    }
    const std::uint16_t method = reader.read_u16();
    // Just 0 and 1 are accepted; 1 selects the absolute method.
    if (method > 1) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::selective_color;
    SelectiveColorAdjustment& selective = settings.selective_color;
    selective.absolute = method == 1;
    // Leads to offset 12, where the corrections start; the writer uses the same offset and leaves
    // these eight bytes as they are in the base.
    reader.skip(8);
    for (SelectiveColorCorrection& correction : selective.corrections) {
        correction.cyan = read_i16(reader);
        correction.magenta = read_i16(reader);
        correction.yellow = read_i16(reader);
        correction.black = read_i16(reader);
    }
    selective = clamp_selective_color(selective);
    return settings;
}

std::vector<std::uint8_t> photoshop_selective_color_payload(const SelectiveColorAdjustment& stored,
                                                            const UnknownPsdBlock* kept) {
    const SelectiveColorAdjustment selective = clamp_selective_color(stored);
    // Compares field by field against the clamped settings. The kept side went through the same
    // clamp in its parser, so values limited alike count as equal.
    const auto same = [&selective](const SelectiveColorAdjustment& other) {
        if (other.absolute != selective.absolute) {
            return false;
        }
        for (std::size_t index = 0; index < selective.corrections.size(); ++index) {
            const SelectiveColorCorrection& a = selective.corrections[index];
            const SelectiveColorCorrection& b = other.corrections[index];
            if (a.cyan != b.cyan || a.magenta != b.magenta || a.yellow != b.yellow || a.black != b.black) {
                return false;
            }
        }
        return true;
    };
    if (kept != nullptr) {
        const std::optional<AdjustmentSettings> read = parse_photoshop_selective_color_adjustment(kept->payload);
        if (read && same(read->selective_color)) {
            return kept->payload;
        }
    }
    // The patched copy keeps bytes 4 to 11 and anything past byte 84 of the kept payload.
    std::vector<std::uint8_t> block = patch_base(kept, 84);
    put_u16(block, 0, 1);
    put_u16(block, 2, selective.absolute ? 1 : 0);
    std::size_t at = 12;
    for (const SelectiveColorCorrection& correction : selective.corrections) {
        for (const std::int32_t value : {correction.cyan, correction.magenta, correction.yellow, correction.black}) {
            put_i16(block, at, value);
            at += 2;
        }
    }
    return block;
}

std::optional<AdjustmentSettings> parse_photoshop_vibrance_adjustment(AdjustmentPayload payload) {
    const std::optional<DescriptorObject> descriptor = read_vibrance_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    AdjustmentSettings settings;
    settings.kind = AdjustmentKind::vibrance;
    VibranceAdjustment& vibrance = settings.vibrance;
    // Goes through all stored items rather than asking for known keys, so an unknown key or a
    // value of the wrong type refuses the whole payload.
    // photoshop_vibrance_block_is_color_and_vibrance depends on that refusal.
    for (const auto& [key, value] : descriptor->values) {
        std::int32_t* field = key == "vibrance"      ? &vibrance.vibrance
                              : key == "Strt"        ? &vibrance.saturation
                              : key == "temperature" ? &vibrance.temperature
                              : key == "tint"        ? &vibrance.tint
                                                     : nullptr;
        if (field != nullptr && value.kind == DescriptorValue::Kind::integer) {
            *field = value.integer;
        } else if (key == "useLegacy" && value.kind == DescriptorValue::Kind::boolean) {
            // The stored flag has the opposite sense; the setting is on when "useLegacy" is false.
            vibrance.color_and_vibrance = !value.boolean;
        } else {
            return std::nullopt;
        }
    }
    vibrance = clamp_vibrance(vibrance);
    return settings;
}

// Writes only items that differ from zero, in a fixed order, so unlike the patching writers it
// keeps nothing of a block whose values changed.
std::vector<std::uint8_t> photoshop_vibrance_payload(const VibranceAdjustment& stored, const UnknownPsdBlock* kept) {
    const VibranceAdjustment vibrance = clamp_vibrance(stored);
    if (kept != nullptr) {
        if (const std::optional<AdjustmentSettings> read = parse_photoshop_vibrance_adjustment(kept->payload)) {
            const VibranceAdjustment& was = read->vibrance;
            if (was.vibrance == vibrance.vibrance && was.saturation == vibrance.saturation &&
                was.temperature == vibrance.temperature && was.tint == vibrance.tint &&
                was.color_and_vibrance == vibrance.color_and_vibrance) {
                return kept->payload;
            }
        }
    }
    BigEndianWriter writer;
    writer.write_u32(16);
    // An empty name (one zero unit) and the class "null" with length 0, the same bytes that
    // write_empty_name_and_class produces.
    writer.write_u32(1);
    writer.write_u16(0);
    writer.write_u32(0);
    write_type(writer, "null");
    const std::array<std::pair<std::string_view, std::int32_t>, 4> longs = {
        {{"temperature", vibrance.temperature}, {"tint", vibrance.tint}, {"vibrance", vibrance.vibrance},
         {"Strt", vibrance.saturation}}};
    // Must equal the number of items written below. A vibrance of 30 with the rest zero and
    // color_and_vibrance off gives 1; switching the flag on gives 2.
    std::uint32_t count = vibrance.color_and_vibrance ? 1 : 0;
    for (const auto& item : longs) {
        count += item.second != 0 ? 1 : 0;
    }
    writer.write_u32(count);
    // The last argument picks the key form: length 0 for the four-character code "Strt", the real
    // length for the longer names.
    const auto write_long = [&writer](std::string_view key, std::int32_t value, bool zero_length_code) {
        writer.write_u32(zero_length_code ? 0 : static_cast<std::uint32_t>(key.size()));
        write_type(writer, key);
        write_type(writer, "long");
        write_i32(writer, value);
    };
    // Temperature and tint are the first two entries of `longs`; they go before the flag, while
    // vibrance and saturation follow it.
    for (std::size_t index = 0; index < 2; ++index) {
        if (longs[index].second != 0) {
            write_long(longs[index].first, longs[index].second, false);
        }
    }
    if (vibrance.color_and_vibrance) {
        // 9 is the length of "useLegacy". The item is written only to say false, since its absence
        // stands for the other state.
        writer.write_u32(9);
        write_type(writer, "useLegacy");
        write_type(writer, "bool");
        writer.write_u8(0);
    }
    if (vibrance.vibrance != 0) {
        write_long("vibrance", vibrance.vibrance, false);
    }
    if (vibrance.saturation != 0) {
        write_long("Strt", vibrance.saturation, true);
    }
    // Padding lies after the counted items, so it does not change the count.
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
    return std::move(writer.bytes());
}

namespace {

// The largest valid extension: 4 header bytes plus four entries of 4 + 19 * 4 = 80 bytes, 324 in
// all.
constexpr std::size_t kVelmorCurvesExtensionLimit = 324;

// Four curves, each channel once, each list already in normal form; the
// black list stays the identity.
std::optional<CurvesAdjustment> parse_velmor_curves_extension(AdjustmentPayload bytes) {
    if (bytes.size() > kVelmorCurvesExtensionLimit) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(bytes);
        if (reader.read_u16() != 1 || reader.read_u16() != 4) {
            return std::nullopt;
        }
        CurvesAdjustment curves;
        std::array<bool, 4> seen{};
        for (int entry = 0; entry < 4; ++entry) {
            const std::uint8_t channel = reader.read_u8();
            // The range test must stand first, because it guards the index into `seen`. Four
            // entries, no channel above 3 and no repeats together mean that each channel occurs
            // once.
            if (channel > 3 || seen[channel] || reader.read_u8() != 0) {
                return std::nullopt;
            }
            seen[channel] = true;
            const std::uint16_t count = reader.read_u16();
            // The size is checked before the vector is made, so a false count is refused without
            // reading its points.
            if (count < 2 || count > 19 || reader.remaining() < std::size_t{count} * 4) {
                return std::nullopt;
            }
            std::vector<CurveControlPoint> points(count);
            for (CurveControlPoint& point : points) {
                // Input comes before output here, the reverse of the order in write_curve_points.
                point.input = reader.read_u16();
                point.output = reader.read_u16();
            }
            // A list that normalising would change is refused rather than repaired.
            if (normalized_curve_control_points(points) != points) {
                return std::nullopt;
            }
            set_curve_points_for_channel(curves, static_cast<CurvesChannel>(channel), std::move(points));
        }
        // Bytes left over after the fourth entry make the extension invalid.
        if (reader.remaining() != 0) {
            return std::nullopt;
        }
        return curves;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Reads this program's own block: a tag, version 4, a fixed part that covers several adjustment
// kinds at once, then two optional tails. The fields must be read strictly in file order, since
// each call to `word` moves the shared reader.
std::optional<AdjustmentSettings> parse_velmor_adjustment(AdjustmentPayload payload) {
    try {
        BigEndianReader reader(payload);
        // The size test comes first, so the tag and version reads have their bytes. More than 120
        // bytes must follow because the fixed part takes 121: 1 for the kind, 4 * 20 for levels, 4
        // for the channel and 3 * 12 for curves, hue and balance.
        if (payload.size() < 6 || key_string(read_signature(reader)) != "VLAD" || reader.read_u16() != 4 ||
            reader.remaining() <= 120) {
            return std::nullopt;
        }
        const auto word = [&reader] { return static_cast<std::int32_t>(reader.read_u32()); };
        // Gamma is third here, before the output levels, unlike in read_levels_record; the two
        // layouts must not be mixed up.
        const auto record = [&word] {
            LevelsRecord r;
            r.black_input = word();
            r.white_input = word();
            r.gamma_percent = word();
            r.black_output = word();
            r.white_output = word();
            return clamp_levels_record(r);
        };
        AdjustmentSettings settings;
        const std::uint8_t kind = reader.read_u8();
        // Any kind outside 1 to 3 is read as levels instead of refusing the block.
        settings.kind = kind >= 1 && kind <= 3 ? static_cast<AdjustmentKind>(kind) : AdjustmentKind::levels;
        set_levels_master_record(settings.levels, record());
        settings.levels.red = record();
        settings.levels.green = record();
        settings.levels.blue = record();
        const std::int32_t channel = word();
        settings.levels.channel = channel >= 1 && channel <= 3 ? static_cast<LevelsChannel>(channel)
                                                               : LevelsChannel::composite;
        const std::int32_t shadow = word();
        const std::int32_t midtone = word();
        const std::int32_t highlight = word();
        // The fixed part stores a curve as three output levels only. They give a usable curve even
        // when the extension below is absent or invalid.
        settings.curves = curves_adjustment_from_legacy_outputs(std::clamp(shadow, 0, 255), std::clamp(midtone, 0, 255),
                                                                std::clamp(highlight, 0, 255));
        settings.hue_saturation.hue_shift = word();
        settings.hue_saturation.saturation_delta = word();
        settings.hue_saturation.lightness_delta = word();
        settings.color_balance.midtones.cyan_red = word();
        settings.color_balance.midtones.magenta_green = word();
        settings.color_balance.midtones.yellow_blue = word();
        // The colorize values are an optional tail of four words; a block that ends earlier keeps
        // the defaults.
        if (reader.remaining() >= 16) {
            HueSaturationAdjustment& hue = settings.hue_saturation;
            hue.colorize = word() != 0;
            const std::int32_t colorize_hue = word();
            // Out-of-range angles become 0 and are not wrapped as hue_angle would do: 400 gives 0,
            // not 40.
            hue.colorize_hue = colorize_hue >= 0 && colorize_hue <= 359 ? colorize_hue : 0;
            hue.colorize_saturation = std::clamp(word(), 0, 100);
            hue.colorize_lightness = std::clamp(word(), -100, 100);
        }
        // The kind is tested first, so for other kinds the tag is not even read. The 8 bytes are
        // the tag and the length.
        if (settings.kind == AdjustmentKind::curves && reader.remaining() >= 8 &&
            key_string(read_signature(reader)) == "CRV2") {
            const std::uint32_t length = reader.read_u32();
            if (length <= kVelmorCurvesExtensionLimit && length <= reader.remaining()) {
                // An extension that is too long or does not parse is ignored, and the curve from
                // the three legacy outputs stays.
                if (std::optional<CurvesAdjustment> curves = parse_velmor_curves_extension(reader.read_span(length))) {
                    settings.curves = std::move(*curves);
                }
            }
        }
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// True for a descriptor that reads but that the vibrance parser refuses, for example because of a
// key it does not know. An unreadable payload gives false.
bool photoshop_vibrance_block_is_color_and_vibrance(AdjustmentPayload payload) {
    return read_vibrance_descriptor(payload) && !parse_photoshop_vibrance_adjustment(payload);
}

std::vector<AdjustmentPlaceholderValue> adjustment_placeholder_values(const Layer& layer) {
    // `count` says how many of the four slots are in use; the rest are empty fillers.
    struct Kind {
        std::string_view placeholder;
        std::string_view key;
        std::array<AdjustmentPlaceholderValue, 4> items;
        std::size_t count;
    };
    // The numbers are the defaults that are reported for items the block does not hold.
    static constexpr std::array<Kind, 3> kKinds = {{
        {"color_vibrance", "vibA", {{{"temperature", 0}, {"tint", 0}, {"vibrance", 0}, {"Strt", 0}}}, 4},
        {"clarity_dehaze", "clrd", {{{"clarity", 0}, {"dehaze", 0}, {}, {}}}, 2},
        {"grain", "grnA", {{{"grainAmount", 0}, {"grainSize", 25}, {"grainRoughness", 50}, {}}}, 3},
    }};
    const std::string_view placeholder = adjustment_placeholder_kind(layer);
    const auto kind = std::ranges::find(kKinds, placeholder, &Kind::placeholder);
    if (placeholder.empty() || kind == kKinds.end()) {
        return {};
    }
    // Uses the first block with the key; the result is empty when there is none or its descriptor
    // does not read.
    const UnknownPsdBlock* block = first_block(layer.unknown_psd_blocks(), kind->key);
    if (block == nullptr) {
        return {};
    }
    const std::optional<DescriptorObject> descriptor = read_vibrance_descriptor(block->payload);
    if (!descriptor) {
        return {};
    }
    std::vector<AdjustmentPlaceholderValue> values;
    for (std::size_t index = 0; index < kind->count; ++index) {
        AdjustmentPlaceholderValue value = kind->items[index];
        // A missing or mistyped item keeps the table's default: a grain block with only
        // grainAmount 40 yields 40, 25 and 50.
        if (const DescriptorValue* stored = typed_value(*descriptor, value.name, DescriptorValue::Kind::integer)) {
            value.value = stored->integer;
        }
        values.push_back(value);
    }
    return values;
}

}  // namespace velmor::psd
