/*
 * Finds the grid size of a profile's own colour table by reading the raw ICC bytes, and evaluates
 * a profile on a grid of the caller's choosing through Little CMS. The two functions share no
 * state. The first checks every offset it takes from the data before it reads there and reports
 * failure as 0; the second leaves the parsing to the library and reports failure as an empty
 * optional. Sampling runs in a fixed order: context, profile, transform, grid, then release with
 * the context last.
 */
#include "core/adjust/color_lookup_profile.h"

#include "core/color/lcms_context_p.h"

#include <algorithm>
#include <cstring>

namespace velmor {

namespace {

// ICC numbers are big-endian whatever the machine. All four bytes from `at` must exist, so callers
// check the range first.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// Subtracts from the size instead of adding to `at`, because `at + count` could wrap round for a
// huge offset. The first comparison keeps that subtraction from going below zero.
bool holds(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) noexcept {
    return at <= bytes.size() && bytes.size() - at >= count;
}

}  // namespace

int color_lookup_profile_grid(std::span<const std::uint8_t> profile) noexcept {
    // The tag count sits at byte 128, right after the 128-byte header, and the tag entries start
    // at 132.
    if (profile.size() < 132) {
        return 0;
    }
    // The cap bounds the loop when a damaged profile declares billions of tags.
    const std::uint32_t count = std::min<std::uint32_t>(u32_at(profile, 128), 256);
    for (std::uint32_t index = 0; index < count; ++index) {
        const std::size_t entry = 132 + std::size_t{index} * 12;
        if (!holds(profile, entry, 12)) {
            continue;
        }
        if (std::memcmp(profile.data() + entry, "A2B0", 4) != 0) {
            continue;
        }
        const std::size_t tag = u32_at(profile, entry + 4);
        // The first A2B0 tag decides: when it is of another type the answer is 0, and no later
        // entry is tried. The 32 bytes checked cover the tag's fixed part, including the table
        // offset read at byte 24.
        if (!holds(profile, tag, 32) || std::memcmp(profile.data() + tag, "mAB ", 4) != 0) {
            return 0;
        }
        const std::size_t clut = u32_at(profile, tag + 24);
        // The offset counts from the start of the tag, not of the file, and 0 means that the tag
        // has no colour table.
        if (clut == 0 || !holds(profile, tag + clut, 3)) {
            return 0;
        }
        const std::uint8_t* grid = profile.data() + tag + clut;
        if (grid[0] != grid[1] || grid[1] != grid[2] || grid[0] < 2) {
            return 0;
        }
        return grid[0];
    }
    return 0;
}

std::optional<std::vector<std::uint16_t>> sample_color_lookup_profile(std::span<const std::uint8_t> profile, int n) {
    // Little CMS takes the length as 32 bits, so a longer profile would be cut by the cast below.
    // The upper limit on n keeps the grid to 256³ = 16,777,216 colours, or 50,331,648 samples in
    // each of the two buffers.
    if (profile.empty() || profile.size() >= (std::uint64_t{1} << 32) || n < 2 || n > 256) {
        return std::nullopt;
    }
    cmsContext context = detail::new_silent_lcms_context();
    if (context == nullptr) {
        return std::nullopt;
    }
    std::optional<std::vector<std::uint16_t>> result;
    cmsHPROFILE opened =
        cmsOpenProfileFromMemTHR(context, profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    if (opened != nullptr) {
        constexpr cmsUInt32Number kFlags = 0x144;
        cmsHTRANSFORM transform = nullptr;
        const cmsProfileClassSignature device_class = cmsGetDeviceClass(opened);
        // An abstract profile maps the connection space to itself, so it needs a device profile on
        // either side before RGB can go in and come out.
        if (device_class == cmsSigAbstractClass) {
            cmsHPROFILE srgb_in = cmsCreate_sRGBProfileTHR(context);
            cmsHPROFILE srgb_out = cmsCreate_sRGBProfileTHR(context);
            if (srgb_in != nullptr && srgb_out != nullptr) {
                cmsHPROFILE chain[3] = {srgb_in, opened, srgb_out};
                transform = cmsCreateMultiprofileTransformTHR(context, chain, 3, TYPE_RGB_16, TYPE_RGB_16,
                                                              INTENT_RELATIVE_COLORIMETRIC, kFlags);
            }
            // A finished transform no longer needs the profiles it was built from, so they can go
            // before it is used. Each is tested alone because one may exist without the other.
            if (srgb_in != nullptr) cmsCloseProfile(srgb_in);
            if (srgb_out != nullptr) cmsCloseProfile(srgb_out);
        } else if (device_class == cmsSigLinkClass && cmsGetColorSpace(opened) == cmsSigRgbData &&
                   cmsGetPCS(opened) == cmsSigRgbData) {
            // A device link already holds the whole conversion, so there is no output profile to
            // give.
            transform = cmsCreateTransformTHR(context, opened, TYPE_RGB_16, nullptr, TYPE_RGB_16,
                                              INTENT_PERCEPTUAL, kFlags);
        }
        if (transform != nullptr) {
            const auto size = static_cast<std::size_t>(n);
            std::vector<std::uint16_t> axis(size);
            for (std::size_t i = 0; i < size; ++i) {
                // Rounds to nearest and hits both ends exactly: with n = 3 the axis is 0, 32768,
                // 65535.
                axis[i] = static_cast<std::uint16_t>((i * 65535 + (size - 1) / 2) / (size - 1));
            }
            std::vector<std::uint16_t> input(size * size * size * 3);
            std::size_t at = 0;
            for (std::size_t b = 0; b < size; ++b) {
                for (std::size_t g = 0; g < size; ++g) {
                    for (std::size_t r = 0; r < size; ++r) {
                        input[at++] = axis[r];
                        input[at++] = axis[g];
                        input[at++] = axis[b];
                    }
                }
            }
            std::vector<std::uint16_t> output(input.size());
            // The count is in pixels, a third of the number of samples in the buffer.
            cmsDoTransform(transform, input.data(), output.data(), static_cast<cmsUInt32Number>(size * size * size));
            cmsDeleteTransform(transform);
            result = std::move(output);
        }
        cmsCloseProfile(opened);
    }
    cmsDeleteContext(context);
    return result;
}

}  // namespace velmor
