/*
 * Translates blend modes and layer locks between the model and their PSD forms. A blend mode has a
 * four-character key found by its position in one table, and may also have a descriptor id or a
 * longer enum name found by searching two others; unknown input ends as normal. Lock flags are
 * packed into a protection word and unpacked again, and a word kept in the layer's metadata is
 * reused while it still agrees with the layer's locks.
 */
#include "formats/psd/blend_mode_keys.h"

#include "core/model/bit_depth.h"

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "formats/psd/descriptor_items_p.h"
#include "formats/psd/psd_stream_p.h"

#include <array>
#include <charconv>
#include <utility>

namespace velmor::psd {

namespace {

// kProtectAll is the top bit of the protection word and stands for all three low lock bits at
// once. kLockNoAutoNest is a separate bit outside kLockBitsAll, so it has to be carried over by
// itself in both directions.
constexpr std::uint32_t kProtectAll = 0x80000000u;
constexpr std::uint32_t kLockBitsAll = 7;
constexpr std::uint32_t kLockNoAutoNest = 8;

// Indexed by mode 0..27.
constexpr std::array<FourCharKey, 28> kWrittenKeys = {
    four_char_key("pass"), four_char_key("norm"), four_char_key("mul "), four_char_key("scrn"),
    four_char_key("over"), four_char_key("dark"), four_char_key("lite"), four_char_key("div "),
    four_char_key("idiv"), four_char_key("hLit"), four_char_key("sLit"), four_char_key("diff"),
    four_char_key("lbrn"), four_char_key("pLit"), four_char_key("sat "), four_char_key("lum "),
    four_char_key("smud"), four_char_key("hue "), four_char_key("colr"), four_char_key("lddg"),
    four_char_key("fsub"), four_char_key("fdiv"), four_char_key("vLit"), four_char_key("lLit"),
    four_char_key("hMix"), four_char_key("dkCl"), four_char_key("lgCl"), four_char_key("diss"),
};

struct KeyMode {
    FourCharKey key;
    BlendMode mode;
};

// The descriptor ids that name the same modes as the written keys.
constexpr std::array<KeyMode, 17> kDescriptorIds = {{
    {four_char_key("Nrml"), BlendMode::normal},
    {four_char_key("Dslv"), BlendMode::dissolve},
    {four_char_key("Mltp"), BlendMode::multiply},
    {four_char_key("Scrn"), BlendMode::screen},
    {four_char_key("Ovrl"), BlendMode::overlay},
    {four_char_key("Drkn"), BlendMode::darken},
    {four_char_key("Lghn"), BlendMode::lighten},
    {four_char_key("CDdg"), BlendMode::color_dodge},
    {four_char_key("CBrn"), BlendMode::color_burn},
    {four_char_key("HrdL"), BlendMode::hard_light},
    {four_char_key("SftL"), BlendMode::soft_light},
    {four_char_key("Dfrn"), BlendMode::difference},
    {four_char_key("Strt"), BlendMode::saturation},
    {four_char_key("Lmns"), BlendMode::luminosity},
    {four_char_key("Xclu"), BlendMode::exclusion},
    {four_char_key("H   "), BlendMode::hue},
    {four_char_key("Clr "), BlendMode::color},
}};

// Searched by name or by mode, so the order is free, unlike kWrittenKeys, where the position is
// the mode. The entries must stay string literals, because blend_mode_lfx2_string returns their
// data as a C string.
constexpr std::array<std::pair<std::string_view, BlendMode>, 28> kEnumNames = {{
    {"passThrough", BlendMode::pass_through},
    {"normal", BlendMode::normal},
    {"dissolve", BlendMode::dissolve},
    {"darken", BlendMode::darken},
    {"multiply", BlendMode::multiply},
    {"colorBurn", BlendMode::color_burn},
    {"linearBurn", BlendMode::linear_burn},
    {"darkerColor", BlendMode::darker_color},
    {"lighten", BlendMode::lighten},
    {"screen", BlendMode::screen},
    {"colorDodge", BlendMode::color_dodge},
    {"linearDodge", BlendMode::linear_dodge},
    {"lighterColor", BlendMode::lighter_color},
    {"overlay", BlendMode::overlay},
    {"softLight", BlendMode::soft_light},
    {"hardLight", BlendMode::hard_light},
    {"vividLight", BlendMode::vivid_light},
    {"linearLight", BlendMode::linear_light},
    {"pinLight", BlendMode::pin_light},
    {"hardMix", BlendMode::hard_mix},
    {"difference", BlendMode::difference},
    {"exclusion", BlendMode::exclusion},
    {"blendSubtraction", BlendMode::subtract},
    {"blendDivide", BlendMode::divide},
    {"hue", BlendMode::hue},
    {"saturation", BlendMode::saturation},
    {"color", BlendMode::color},
    {"luminosity", BlendMode::luminosity},
}};

}  // namespace

// The range test protects the table lookup from a mode value outside 0..27, which is written as
// "norm".
FourCharKey blend_mode_key(BlendMode mode) noexcept {
    const std::int32_t value = blend_mode_value(mode);
    if (value < 0 || value >= static_cast<std::int32_t>(kWrittenKeys.size())) {
        return four_char_key("norm");
    }
    return kWrittenKeys[static_cast<std::size_t>(value)];
}

// Replaces a mode by normal just when linear descriptor colours are active and the mode is not
// supported at 32-bit float depth; otherwise it passes through.
BlendMode writable_layer_blend_mode(BlendMode mode) noexcept {
    if (linear_descriptor_colors_active() && !blend_mode_supported_at_depth(mode, BitDepth::f32)) {
        return BlendMode::normal;
    }
    return mode;
}

// Tries the written keys first, where the index found is the mode ("mul " at 2 gives mode 2), then
// the descriptor ids ("Mltp" gives multiply). Matching is byte for byte, so case and trailing
// spaces count.
BlendMode blend_mode_from_key(const FourCharKey& key) noexcept {
    for (std::size_t i = 0; i < kWrittenKeys.size(); ++i) {
        if (kWrittenKeys[i] == key) {
            return static_cast<BlendMode>(i);
        }
    }
    for (const KeyMode& entry : kDescriptorIds) {
        if (entry.key == key) {
            return entry.mode;
        }
    }
    return BlendMode::normal;
}

BlendMode blend_mode_from_descriptor_enum(std::string_view name, const FourCharKey& fallback) noexcept {
    // A four-character name is treated as a key and settled here: if unknown it gives normal, and
    // `fallback` is not consulted. No entry of kEnumNames has four characters, so none is hidden
    // by this.
    if (name.size() == 4) {
        return blend_mode_from_key({name[0], name[1], name[2], name[3]});
    }
    for (const auto& [enum_name, mode] : kEnumNames) {
        if (enum_name == name) {
            return mode;
        }
    }
    return blend_mode_from_key(fallback);
}

const char* blend_mode_lfx2_string(BlendMode mode) noexcept {
    // Pass-through is left out of the search and written as "normal", even though the table has a
    // name for it.
    if (mode != BlendMode::pass_through) {
        for (const auto& [enum_name, named] : kEnumNames) {
            if (named == mode) {
                return enum_name.data();
            }
        }
    }
    return "normal";
}

BlendMode blend_mode_from_lfx2_enum(std::string_view name) noexcept {
    return blend_mode_from_descriptor_enum(name, four_char_key("norm"));
}

// With the top bit set, the three low locks are reported together and bit 8 is kept: 0x80000008
// gives 15. Without it the low four bits are the locks and higher bits are dropped: 0x25 gives 5.
std::uint32_t layer_locks_from_psd_protection(std::uint32_t word) noexcept {
    if ((word & kProtectAll) != 0) {
        return kLockBitsAll | (word & kLockNoAutoNest);
    }
    return word & 0xFu;
}

std::uint32_t psd_protection_for_layer(const Layer& layer) {
    const std::uint32_t locks = layer_lock_flags(layer) & 0xFu;
    const auto& metadata = layer.metadata();
    const auto stored = metadata.find("velmor.psd.protection_flags");
    if (stored != metadata.end()) {
        const std::string& text = stored->second;
        std::uint32_t word = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), word);
        (void)end;
        // The stored word wins only while it decodes to the current locks, which preserves bits
        // the model does not hold. A stored "21" (0x15) is returned whole for locks 5, but once
        // the locks change to 1 the word is rebuilt as 1. Text that does not parse also leads to a
        // rebuild.
        if (error == std::errc{} && word != 0 && layer_locks_from_psd_protection(word) == locks) {
            return word;
        }
    }
    // All three low locks collapse into the top bit rather than being written as 7, so locks 15
    // become 0x80000008, while locks 3 stay 3.
    std::uint32_t word = (locks & kLockBitsAll) == kLockBitsAll ? kProtectAll : (locks & kLockBitsAll);
    return word | (locks & kLockNoAutoNest);
}

}  // namespace velmor::psd
