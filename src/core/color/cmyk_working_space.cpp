/*
 * Converts colours between RGB and CMYK inks, through Little CMS when a space has an ICC profile
 * and by plain formulas when it has none, and previews how colours come out in print. A profile
 * space keeps two transforms for single colours plus the profile's bytes, which bulk separation
 * and the proof transform reopen in contexts of their own. The proof holds a transform, a table of
 * unprintable colours, or both, and apply() uses them chunk by chunk. One process-wide working
 * space sits behind a mutex; callers get a shared pointer, so a space being replaced lives on
 * while someone still holds it.
 */
#include "core/color/cmyk_working_space.h"

#include "core/color/lcms_context_p.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "core/color/icc_transform.h"
#include "core/color/rgb_profile.h"

namespace velmor {

namespace {

// Little CMS packs a pixel layout into one number: colour space from bit 16, extra channels from
// bit 7, colour channels from bit 3 and bytes per sample in the low bits. So 0x40099 is RGB with
// three one-byte channels and one extra byte, the alpha, while 0x60022 is CMYK with four two-byte
// channels.
constexpr cmsUInt32Number kTypeRgb8 = 0x40019;
constexpr cmsUInt32Number kTypeRgba8 = 0x40099;
constexpr cmsUInt32Number kTypeCmyk8 = 0x60021;
constexpr cmsUInt32Number kTypeCmyk16 = 0x60022;
constexpr cmsUInt32Number kTypeXyzDbl = TYPE_XYZ_DBL;
constexpr cmsUInt32Number kTypeLabDbl = TYPE_Lab_DBL;
// Turns off the one-pixel cache inside a transform, so a call keeps no result for a later one.
constexpr cmsUInt32Number kNoCache = 0x40;
constexpr cmsUInt32Number kNoOptimize = 0x100;
constexpr cmsUInt32Number kBlackPointCompensation = 0x2000;
constexpr cmsUInt32Number kCopyAlpha = 0x4000000;
// The engine takes a profile's length as a 32-bit number, so the header check refuses sizes that
// would not survive the cast.
constexpr std::uint64_t kMaxProfileBytes = 0xFFFFFFFFull;
// 1,048,576 pixels per engine call, which keeps the count well inside the engine's 32-bit
// parameter however large the image is.
constexpr std::size_t kSeparationRun = std::size_t{1} << 20;
constexpr std::size_t kProofChunk = 1024;
// Nodes per axis of the gamut table: 33 nodes span 32 steps over 0 to 255, and the cube has 35,937
// of them. nearest_node() and the sample loop in build_gamut_table() have the 32 steps written in,
// so all of these must change together.
constexpr int kGridNodes = 33;
constexpr std::size_t kGridSize = 33u * 33u * 33u;

// Engine diagnostics about bad profiles are expected input, not errors.

cmsUInt32Number engine_intent(RenderingIntent intent) noexcept {
    // The enumerator values are passed on as the engine's own intent numbers, 0 to 3, so they must
    // keep the ICC order. Anything outside that range, such as a cast 7, becomes 1, relative
    // colorimetric.
    const auto value = static_cast<std::int32_t>(intent);
    return value >= 0 && value <= 3 ? static_cast<cmsUInt32Number>(value) : 1u;
}

bool header_is_cmyk_profile(const std::vector<std::uint8_t>& bytes) noexcept {
    // The length test comes first because the two comparisons read up to byte 39. An ICC header is
    // 128 bytes long, with the colour space signature at offset 16 and the file signature at 36.
    return bytes.size() >= 128 && bytes.size() < kMaxProfileBytes && std::memcmp(bytes.data() + 16, "CMYK", 4) == 0 &&
           std::memcmp(bytes.data() + 36, "acsp", 4) == 0;
}

std::string read_description(cmsHPROFILE profile) {
    char buffer[256] = {};
    const cmsUInt32Number n =
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", buffer, sizeof(buffer));
    if (n == 0) {
        return {};
    }
    // Ends at the first null and never reads past the buffer; `n` serves only to tell that there
    // was a description.
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

std::uint8_t percent_to_byte(double p) noexcept {
    if (p >= 100.0) {
        return 255;
    }
    // Half values round up: 50 percent is 127.5 and becomes 128. Negative input becomes 0.
    return static_cast<std::uint8_t>(std::lround(std::max(p, 0.0) * 255.0 / 100.0));
}

double clamp_percent(double v) noexcept {
    if (v >= 100.0) {
        return 100.0;
    }
    // Written so that a NaN, which fails both comparisons, comes out as 0 and never reaches the
    // rounding in rgb_from_cmyk().
    return v > 0.0 ? v : 0.0;
}

int nearest_node(std::uint8_t v) noexcept {
    // Rounds to the nearest of the 33 nodes: 3 gives 0, 4 gives 1, 128 gives 16 and 255 gives 32,
    // so the result always fits the grid.
    return (v * 32 + 127) / 255;
}

std::size_t gamut_index(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept {
    // Red varies slowest and blue fastest, the same order in which build_gamut_table() writes its
    // samples. White is (32 × 33 + 32) × 33 + 32 = 35,936, the last entry.
    return (static_cast<std::size_t>(nearest_node(r)) * kGridNodes + static_cast<std::size_t>(nearest_node(g))) *
               kGridNodes +
           static_cast<std::size_t>(nearest_node(b));
}

}  // namespace

std::string_view rendering_intent_token(RenderingIntent intent) noexcept {
    switch (intent) {
        case RenderingIntent::perceptual:
            return "perceptual";
        case RenderingIntent::saturation:
            return "saturation";
        case RenderingIntent::absolute_colorimetric:
            return "absolute-colorimetric";
        case RenderingIntent::relative_colorimetric:
        // A value outside the enumeration gets the relative token, in line with the fallback in
        // engine_intent().
        default:
            return "relative-colorimetric";
    }
}

std::optional<RenderingIntent> rendering_intent_from_token(std::string_view token) noexcept {
    for (const RenderingIntent intent : {RenderingIntent::perceptual, RenderingIntent::relative_colorimetric,
                                         RenderingIntent::saturation, RenderingIntent::absolute_colorimetric}) {
        // Compares against the tokens written by rendering_intent_token(), so the two directions
        // can't drift apart. The match is exact: other letter case or an empty token gives
        // nullopt.
        if (token == rendering_intent_token(intent)) {
            return intent;
        }
    }
    return std::nullopt;
}

// The state of a space. The two transforms are either both set, for a profile space, or both null,
// for the formula space; the methods choose their path by that.
struct CmykWorkingSpace::Impl {
    cmsContext context = nullptr;
    cmsHTRANSFORM to_cmyk = nullptr;
    cmsHTRANSFORM to_rgb = nullptr;
    // Kept after the transforms are built because separate_rgba8() and
    // CmykProofTransform::create() open the profile again from these bytes.
    std::vector<std::uint8_t> profile_bytes;
    std::string profile_description;
    RenderingIntent intent = RenderingIntent::relative_colorimetric;
    bool black_point_compensation = true;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        // The transforms were created in the context, so they go before it. The null tests matter
        // because this also runs for an Impl abandoned halfway through from_icc_profile().
        if (to_cmyk != nullptr) {
            cmsDeleteTransform(to_cmyk);
        }
        if (to_rgb != nullptr) {
            cmsDeleteTransform(to_rgb);
        }
        if (context != nullptr) {
            cmsDeleteContext(context);
        }
    }
};

CmykWorkingSpace::CmykWorkingSpace(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, since destroying the unique_ptr needs its full
// definition.
CmykWorkingSpace::~CmykWorkingSpace() = default;

std::shared_ptr<const CmykWorkingSpace> CmykWorkingSpace::from_icc_profile(std::vector<std::uint8_t>&& profile,
                                                                           RenderingIntent intent,
                                                                           bool black_point_compensation) {
    if (!header_is_cmyk_profile(profile)) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->context = detail::new_silent_lcms_context();
    if (impl->context == nullptr) {
        return nullptr;
    }
    cmsHPROFILE cmyk =
        cmsOpenProfileFromMemTHR(impl->context, profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(impl->context);
    // The header test looked at raw bytes; this asks the parsed profile. If anything fails, both
    // transforms stay null and the single check after the cleanup turns that into a null result.
    if (cmyk != nullptr && srgb != nullptr && cmsGetColorSpace(cmyk) == cmsSigCmykData) {
        impl->profile_description = read_description(cmyk);
        // With optimisation off, single colours run through the full pipeline of the profiles. The
        // bulk transform in separate_rgba8() leaves that flag out.
        const cmsUInt32Number flags =
            kNoCache | kNoOptimize | (black_point_compensation ? kBlackPointCompensation : 0u);
        const cmsUInt32Number engine = engine_intent(intent);
        impl->to_cmyk = cmsCreateTransformTHR(impl->context, srgb, kTypeRgb8, cmyk, kTypeCmyk16, engine, flags);
        impl->to_rgb = cmsCreateTransformTHR(impl->context, cmyk, kTypeCmyk16, srgb, kTypeRgb8, engine, flags);
    }
    // A finished transform no longer needs its profile handles, so they are closed on success and
    // failure alike.
    if (cmyk != nullptr) {
        cmsCloseProfile(cmyk);
    }
    if (srgb != nullptr) {
        cmsCloseProfile(srgb);
    }
    if (impl->to_cmyk == nullptr || impl->to_rgb == nullptr) {
        return nullptr;
    }
    // The caller's vector is moved from only once nothing can be refused any more; after a null
    // result it still has its contents.
    impl->profile_bytes = std::move(profile);
    impl->intent = intent;
    impl->black_point_compensation = black_point_compensation;
    return std::shared_ptr<const CmykWorkingSpace>(new CmykWorkingSpace(std::move(impl)));
}

std::shared_ptr<const CmykWorkingSpace> CmykWorkingSpace::from_profile_file(const std::filesystem::path& path,
                                                                            RenderingIntent intent,
                                                                            bool black_point_compensation) {
    // The reader applies the 128-byte to 16 MiB size rule.
    std::vector<std::uint8_t> bytes = read_cmyk_profile(path);
    if (bytes.empty()) {
        return nullptr;
    }
    return from_icc_profile(std::move(bytes), intent, black_point_compensation);
}

std::shared_ptr<const CmykWorkingSpace> CmykWorkingSpace::formula() {
    // An Impl without transforms or bytes is what makes this the formula space. All calls share
    // this one object.
    static const std::shared_ptr<const CmykWorkingSpace> space(new CmykWorkingSpace(std::make_unique<Impl>()));
    return space;
}

bool CmykWorkingSpace::has_profile() const noexcept {
    return impl_->to_cmyk != nullptr;
}

const std::string& CmykWorkingSpace::profile_description() const noexcept {
    return impl_->profile_description;
}

const std::vector<std::uint8_t>& CmykWorkingSpace::profile_bytes() const noexcept {
    return impl_->profile_bytes;
}

// The formula space reports the Impl default. separate_rgba8() uses it there too, when it brings a
// source with its own profile to sRGB.
RenderingIntent CmykWorkingSpace::intent() const noexcept {
    return impl_->intent;
}

bool CmykWorkingSpace::black_point_compensation() const noexcept {
    return impl_->black_point_compensation;
}

CmykPercent CmykWorkingSpace::cmyk_from_rgb(RgbColor color) const {
    if (impl_->to_cmyk != nullptr) {
        const std::uint8_t rgb[3] = {color.r, color.g, color.b};
        std::uint16_t ink[4] = {};
        cmsDoTransform(impl_->to_cmyk, rgb, ink, 1);
        return {ink[0] * 100.0 / 65535.0, ink[1] * 100.0 / 65535.0, ink[2] * 100.0 / 65535.0,
                ink[3] * 100.0 / 65535.0};
    }
    // The formula takes black from the brightest channel and the other inks from the distance to
    // it. For (100, 50, 0) the maximum is 100, giving cyan 0, magenta 50, yellow 100 and black 155
    // × 100 / 255, about 60.8.
    const int max = std::max({int{color.r}, int{color.g}, int{color.b}});
    // Pure black would divide by zero below, so it is answered directly as black ink alone.
    if (max == 0) {
        return {0.0, 0.0, 0.0, 100.0};
    }
    return {(max - color.r) * 100.0 / max, (max - color.g) * 100.0 / max, (max - color.b) * 100.0 / max,
            (255 - max) * 100.0 / 255.0};
}

RgbColor CmykWorkingSpace::rgb_from_cmyk(CmykPercent percent) const {
    // With all four inputs held to 0 to 100, the scaled inks below can't leave the 16-bit range,
    // nor the formula's result the 8-bit one.
    const double c = clamp_percent(percent.cyan);
    const double m = clamp_percent(percent.magenta);
    const double y = clamp_percent(percent.yellow);
    const double k = clamp_percent(percent.black);
    if (impl_->to_rgb != nullptr) {
        const std::uint16_t ink[4] = {
            static_cast<std::uint16_t>(std::lround(c * 65535.0 / 100.0)),
            static_cast<std::uint16_t>(std::lround(m * 65535.0 / 100.0)),
            static_cast<std::uint16_t>(std::lround(y * 65535.0 / 100.0)),
            static_cast<std::uint16_t>(std::lround(k * 65535.0 / 100.0)),
        };
        std::uint8_t rgb[3] = {};
        cmsDoTransform(impl_->to_rgb, ink, rgb, 1);
        return {rgb[0], rgb[1], rgb[2]};
    }
    const auto channel = [k](double ink) {
        // The paper left free by the ink times that left free by black; 10000 removes both percent
        // scales. Cyan 0 with black 60.8 gives 100 again, which reverses the formula in
        // cmyk_from_rgb().
        return static_cast<std::uint8_t>(std::lround((100.0 - ink) * 255.0 * (100.0 - k) / 10000.0));
    };
    return {channel(c), channel(m), channel(y)};
}

std::vector<std::uint8_t> CmykWorkingSpace::separate_rgba8(std::span<const std::uint8_t> rgba,
                                                           SeparationOptions options) const {
    return separate_rgba8(rgba, {}, options);
}

std::vector<std::uint8_t> CmykWorkingSpace::separate_rgba8(std::span<const std::uint8_t> rgba,
                                                           std::span<const std::uint8_t> source_profile,
                                                           SeparationOptions options) const {
    // Bytes after the last whole pixel are ignored, so 10 bytes give 2 pixels. The result also has
    // four bytes per pixel, but they are the inks; alpha is not carried over.
    const std::size_t count = rgba.size() / 4;
    if (count == 0) {
        return {};
    }
    std::vector<std::uint8_t> out(count * 4, 0);
    // A source that is not sRGB is opened instead of sRGB; its pixels in
    // sRGB feed the formulas and the black-ink test, which speak sRGB.
    const bool own_source = rgb_profile_needs_conversion(source_profile);
    // The handle belongs to the context passed in, and the caller has to close it before that
    // context is deleted.
    const auto open_source = [&](cmsContext context) {
        return own_source ? cmsOpenProfileFromMemTHR(context, source_profile.data(),
                                                     static_cast<cmsUInt32Number>(source_profile.size()))
                          : cmsCreate_sRGBProfileTHR(context);
    };
    std::vector<std::uint8_t> srgb_pixels;
    std::span<const std::uint8_t> srgb = rgba;
    // Converts the pixels to sRGB only when a step asks for it. Both the fallback and the
    // black-ink step call it; the second call returns at once because the copy is already filled.
    const auto need_srgb = [&] {
        if (!own_source || !srgb_pixels.empty()) {
            return;
        }
        const std::optional<RgbProfileTransform> to_srgb =
            RgbProfileTransform::create(source_profile, {}, impl_->intent, impl_->black_point_compensation);
        // `srgb` then still views the input, so the later steps read the source values as they
        // are.
        if (!to_srgb) {
            return;
        }
        srgb_pixels.assign(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(count * 4));
        for (std::size_t i = 0; i < count; ++i) {
            const RgbColor c = to_srgb->convert_color({srgb_pixels[i * 4], srgb_pixels[i * 4 + 1], srgb_pixels[i * 4 + 2]});
            srgb_pixels[i * 4] = c.r;
            srgb_pixels[i * 4 + 1] = c.g;
            srgb_pixels[i * 4 + 2] = c.b;
        }
        srgb = srgb_pixels;
    };

    bool separated = false;
    // Each call builds a context and transform for itself, straight from the source profile to
    // 8-bit inks, and leaves the space's own transforms alone.
    if (impl_->to_cmyk != nullptr && !impl_->profile_bytes.empty()) {
        cmsContext context = detail::new_silent_lcms_context();
        if (context != nullptr) {
            cmsHPROFILE cmyk = cmsOpenProfileFromMemTHR(context, impl_->profile_bytes.data(),
                                                        static_cast<cmsUInt32Number>(impl_->profile_bytes.size()));
            cmsHPROFILE source = open_source(context);
            cmsHTRANSFORM transform = nullptr;
            if (cmyk != nullptr && source != nullptr) {
                const cmsUInt32Number flags =
                    kNoCache | (impl_->black_point_compensation ? kBlackPointCompensation : 0u);
                transform = cmsCreateTransformTHR(context, source, kTypeRgba8, cmyk, kTypeCmyk8,
                                                  engine_intent(impl_->intent), flags);
            }
            if (transform != nullptr) {
                for (std::size_t done = 0; done < count;) {
                    // For example, 2,500,000 pixels take three calls: two full runs and one of
                    // 402,848.
                    const std::size_t n = std::min(count - done, kSeparationRun);
                    cmsDoTransform(transform, rgba.data() + done * 4, out.data() + done * 4,
                                   static_cast<cmsUInt32Number>(n));
                    done += n;
                }
                cmsDeleteTransform(transform);
                separated = true;
            }
            if (cmyk != nullptr) {
                cmsCloseProfile(cmyk);
            }
            if (source != nullptr) {
                cmsCloseProfile(source);
            }
            cmsDeleteContext(context);
        }
    }
    // Reached by the formula space, and also by a profile space whose bulk transform could not be
    // made. cmyk_from_rgb() then uses the stored per-colour transform, which expects sRGB, hence
    // the conversion first.
    if (!separated) {
        need_srgb();
        for (std::size_t i = 0; i < count; ++i) {
            const CmykPercent p = cmyk_from_rgb({srgb[i * 4], srgb[i * 4 + 1], srgb[i * 4 + 2]});
            out[i * 4] = percent_to_byte(p.cyan);
            out[i * 4 + 1] = percent_to_byte(p.magenta);
            out[i * 4 + 2] = percent_to_byte(p.yellow);
            out[i * 4 + 3] = percent_to_byte(p.black);
        }
    }

    if (options.black_ink_only) {
        std::array<RgbColor, 256> black_only{};
        for (int j = 0; j < 256; ++j) {
            // The sRGB colour that each of the 256 levels of black ink gives when printed alone.
            black_only[static_cast<std::size_t>(j)] = rgb_from_cmyk({0.0, 0.0, 0.0, j * 100.0 / 255.0});
        }
        // For each green value, the black level whose printed green lies closest. Working this out
        // once replaces a 256-step search per pixel.
        std::array<std::uint8_t, 256> level_for_green{};
        for (int i = 0; i < 256; ++i) {
            int best = 0;
            int best_distance = 1 << 30;
            for (int j = 0; j < 256; ++j) {
                const int distance = std::abs(int{black_only[static_cast<std::size_t>(j)].g} - i);
                // The strict comparison keeps the lowest level on a tie, meaning the least ink. In
                // the formula space level j prints as 255 - j, so green 200 finds level 55.
                if (distance < best_distance) {
                    best_distance = distance;
                    best = j;
                }
            }
            level_for_green[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(best);
        }
        need_srgb();
        for (std::size_t i = 0; i < count; ++i) {
            const int r = srgb[i * 4];
            const int g = srgb[i * 4 + 1];
            const int b = srgb[i * 4 + 2];
            const std::uint8_t j = level_for_green[static_cast<std::size_t>(g)];
            const RgbColor& ref = black_only[j];
            // An exact grey goes to black ink even where the profile's black prints with a tint
            // that is further than 3 away.
            const bool neutral = r == g && g == b;
            // Lets colours close to a printed black level through as well. In the formula space
            // (200, 202, 199) finds level 53, which prints as 202 on each channel; the differences
            // 2, 0 and 3 all pass.
            const bool near_black_only = std::abs(r - int{ref.r}) <= 3 && std::abs(g - int{ref.g}) <= 3 &&
                                         std::abs(b - int{ref.b}) <= 3;
            if (neutral || near_black_only) {
                // Replaces whatever the separation above wrote for this pixel, on either path.
                out[i * 4] = 0;
                out[i * 4 + 1] = 0;
                out[i * 4 + 2] = 0;
                out[i * 4 + 3] = j;
            }
        }
    }
    return out;
}

// A null `proof` means colours are not simulated, and an empty `gamut_table` means nothing is
// marked. The table has one byte per grid node, 1 for a colour the inks can't hold.
struct CmykProofTransform::Impl {
    cmsContext context = nullptr;
    cmsHTRANSFORM proof = nullptr;
    std::vector<std::uint8_t> gamut_table;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (proof != nullptr) {
            cmsDeleteTransform(proof);
        }
        if (context != nullptr) {
            cmsDeleteContext(context);
        }
    }
};

CmykProofTransform::CmykProofTransform(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
CmykProofTransform::~CmykProofTransform() = default;

namespace {

// Marks the sRGB grid nodes whose colours do not survive a round trip through
// the working profile's inks.
bool build_gamut_table(cmsContext context, cmsHPROFILE srgb, cmsHPROFILE cmyk, bool compensation,
                       std::vector<std::uint8_t>& table) {
    // From here on there is no early return: failures only clear `ok`, so the cleanup at the end
    // sees every handle. The context stays with the caller.
    cmsHPROFILE lab = cmsCreateLab4ProfileTHR(context, nullptr);
    cmsHPROFILE xyz = cmsCreateXYZProfileTHR(context);
    bool ok = lab != nullptr && xyz != nullptr;
    cmsHTRANSFORM to_xyz = nullptr;
    cmsHTRANSFORM lab_to_cmyk = nullptr;
    cmsHTRANSFORM cmyk_to_lab = nullptr;
    if (ok) {
        // These transforms are fixed to relative colorimetric and carry no compensation flag,
        // because black point compensation is applied by hand to the XYZ values below.
        to_xyz = cmsCreateTransformTHR(context, srgb, kTypeRgb8, xyz, kTypeXyzDbl, INTENT_RELATIVE_COLORIMETRIC,
                                       kNoCache);
        lab_to_cmyk = cmsCreateTransformTHR(context, lab, kTypeLabDbl, cmyk, kTypeCmyk16,
                                            INTENT_RELATIVE_COLORIMETRIC, kNoCache);
        cmyk_to_lab = cmsCreateTransformTHR(context, cmyk, kTypeCmyk16, lab, kTypeLabDbl,
                                            INTENT_RELATIVE_COLORIMETRIC, kNoCache);
        ok = to_xyz != nullptr && lab_to_cmyk != nullptr && cmyk_to_lab != nullptr;
    }
    if (ok) {
        // Left at zero when compensation is off, which makes the mapping below return its input
        // unchanged.
        cmsCIEXYZ source_black{0.0, 0.0, 0.0};
        cmsCIEXYZ destination_black{0.0, 0.0, 0.0};
        if (compensation) {
            cmsDetectBlackPoint(&source_black, srgb, INTENT_RELATIVE_COLORIMETRIC, 0);
            cmsDetectDestinationBlackPoint(&destination_black, cmyk, INTENT_RELATIVE_COLORIMETRIC, 0);
        }
        std::vector<std::uint8_t> samples(kGridSize * 3);
        std::size_t at = 0;
        for (int r = 0; r < kGridNodes; ++r) {
            for (int g = 0; g < kGridNodes; ++g) {
                for (int b = 0; b < kGridNodes; ++b) {
                    // Turns a node number into its byte, rounded: node 1 gives 8, node 16 gives
                    // 128 and node 32 gives 255. nearest_node() takes each of these back to the
                    // same node.
                    samples[at++] = static_cast<std::uint8_t>((r * 255 + 16) >> 5);
                    samples[at++] = static_cast<std::uint8_t>((g * 255 + 16) >> 5);
                    samples[at++] = static_cast<std::uint8_t>((b * 255 + 16) >> 5);
                }
            }
        }
        std::vector<cmsCIEXYZ> xyz_values(kGridSize);
        cmsDoTransform(to_xyz, samples.data(), xyz_values.data(), static_cast<cmsUInt32Number>(kGridSize));

        const cmsCIEXYZ* white = cmsD50_XYZ();
        // A straight line that sends the source black to the destination black and leaves white in
        // place. With s = 0, d = 0.01 and w = 1, an input of 0 becomes 0.01, 0.5 becomes 0.505 and
        // 1 stays 1. The test avoids dividing by zero if black and white coincide.
        const auto compensate = [](double v, double s, double d, double w) {
            return s - w != 0.0 ? ((d - w) * v - (d - s) * w) / (s - w) : v;
        };
        std::vector<cmsCIELab> lab0(kGridSize);
        for (std::size_t i = 0; i < kGridSize; ++i) {
            cmsCIEXYZ v = xyz_values[i];
            v.X = compensate(v.X, source_black.X, destination_black.X, white->X);
            v.Y = compensate(v.Y, source_black.Y, destination_black.Y, white->Y);
            v.Z = compensate(v.Z, source_black.Z, destination_black.Z, white->Z);
            cmsXYZ2Lab(white, &lab0[i], &v);
        }
        std::vector<std::uint16_t> inks(kGridSize * 4);
        std::vector<cmsCIELab> lab1(kGridSize);
        std::vector<cmsCIELab> lab2(kGridSize);
        const auto n = static_cast<cmsUInt32Number>(kGridSize);
        // Two round trips through the inks: lab0 to lab1, then lab1 to lab2. A colour the inks can
        // print moves little on the first; the second starts from a printable colour and so shows
        // the profile's own error.
        cmsDoTransform(lab_to_cmyk, lab0.data(), inks.data(), n);
        cmsDoTransform(cmyk_to_lab, inks.data(), lab1.data(), n);
        cmsDoTransform(lab_to_cmyk, lab1.data(), inks.data(), n);
        cmsDoTransform(cmyk_to_lab, inks.data(), lab2.data(), n);

        table.assign(kGridSize, 0);
        for (std::size_t i = 0; i < kGridSize; ++i) {
            const double de1 = cmsDeltaE(&lab0[i], &lab1[i]);
            const double de2 = cmsDeltaE(&lab1[i], &lab2[i]);
            // Marked when the first trip moves the colour by more than 5 and the second doesn't
            // explain it. Distances 12 and 1 mark the node; 12 and 6 don't, as the ratio is only
            // 2; 40 and 6 do. A second distance of 0 passes the first test, so the division never
            // sees it.
            table[i] = de1 > 5.0 && (de2 < 5.0 || de1 / de2 > 5.0) ? 1 : 0;
        }
    }
    if (to_xyz != nullptr) {
        cmsDeleteTransform(to_xyz);
    }
    if (lab_to_cmyk != nullptr) {
        cmsDeleteTransform(lab_to_cmyk);
    }
    if (cmyk_to_lab != nullptr) {
        cmsDeleteTransform(cmyk_to_lab);
    }
    if (lab != nullptr) {
        cmsCloseProfile(lab);
    }
    if (xyz != nullptr) {
        cmsCloseProfile(xyz);
    }
    return ok;
}

}  // namespace

std::shared_ptr<const CmykProofTransform> CmykProofTransform::create(
    const std::shared_ptr<const CmykWorkingSpace>& space, bool simulate_colors, bool mark_out_of_gamut) {
    // The formula space has no profile to simulate, and a proof asked to do neither job would have
    // no effect, so both give null.
    if (space == nullptr || !space->has_profile() || (!simulate_colors && !mark_out_of_gamut) ||
        space->profile_bytes().empty()) {
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->context = detail::new_silent_lcms_context();
    if (impl->context == nullptr) {
        return nullptr;
    }
    const std::vector<std::uint8_t>& bytes = space->profile_bytes();
    cmsHPROFILE cmyk =
        cmsOpenProfileFromMemTHR(impl->context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(impl->context);
    bool usable = cmyk != nullptr && srgb != nullptr;
    const bool compensation = space->black_point_compensation();

    if (simulate_colors && usable) {
        // sRGB into the inks and back out: the profile appears twice, first as destination and
        // then as source. The way in follows the space's intent and compensation; the way back is
        // relative colorimetric, with compensation on for the final step to sRGB.
        cmsHPROFILE chain[4] = {srgb, cmyk, cmyk, srgb};
        const cmsUInt32Number intent = engine_intent(space->intent());
        cmsUInt32Number intents[4] = {intent, intent, INTENT_RELATIVE_COLORIMETRIC, INTENT_RELATIVE_COLORIMETRIC};
        cmsBool bpc[4] = {compensation, compensation, FALSE, TRUE};
        cmsFloat64Number adaptation[4] = {1.0, 1.0, 1.0, 1.0};
        // The alpha flag makes the engine copy the fourth byte through, so the result keeps the
        // transparency of the input.
        impl->proof = cmsCreateExtendedTransform(impl->context, 4, chain, bpc, intents, adaptation, nullptr, 0,
                                                 kTypeRgba8, kTypeRgba8, kCopyAlpha | kNoCache);
        usable = impl->proof != nullptr;
    }
    if (mark_out_of_gamut && usable) {
        usable = build_gamut_table(impl->context, srgb, cmyk, compensation, impl->gamut_table);
        if (!usable) {
            impl->gamut_table.clear();
        }
    }
    if (srgb != nullptr) {
        cmsCloseProfile(srgb);
    }
    if (cmyk != nullptr) {
        cmsCloseProfile(cmyk);
    }
    // If either requested part fails, the whole proof is refused, so a caller never gets one that
    // does only half of what was asked.
    if (!usable) {
        return nullptr;
    }
    return std::shared_ptr<const CmykProofTransform>(new CmykProofTransform(std::move(impl)));
}

bool CmykProofTransform::simulates_colors() const noexcept {
    return impl_->proof != nullptr;
}

bool CmykProofTransform::marks_out_of_gamut() const noexcept {
    return !impl_->gamut_table.empty();
}

bool CmykProofTransform::out_of_gamut(RgbColor color) const noexcept {
    if (impl_->gamut_table.empty()) {
        return false;
    }
    // The answer is that of the nearest grid node, so channel values 4 to 11, for example, all
    // share node 1.
    return impl_->gamut_table[gamut_index(color.r, color.g, color.b)] != 0;
}

RgbColor CmykProofTransform::printed(RgbColor color) const {
    // A proof that only marks colours returns the input here. The grey marking is left to apply().
    if (impl_->proof == nullptr) {
        return color;
    }
    const std::uint8_t in[4] = {color.r, color.g, color.b, 255};
    std::uint8_t out[4] = {};
    cmsDoTransform(impl_->proof, in, out, 1);
    return {out[0], out[1], out[2]};
}

void CmykProofTransform::apply(std::uint8_t* rgba, std::size_t count) const {
    if (count == 0 || rgba == nullptr) {
        return;
    }
    const bool marking = !impl_->gamut_table.empty();
    for (std::size_t done = 0; done < count;) {
        const std::size_t n = std::min(count - done, kProofChunk);
        std::uint8_t* chunk = rgba + done * 4;
        std::array<std::uint8_t, kProofChunk> marks{};
        if (marking) {
            // The marks are read before the transform overwrites the chunk, since the table is
            // indexed by the original colour and not by the simulated one.
            for (std::size_t i = 0; i < n; ++i) {
                marks[i] = impl_->gamut_table[gamut_index(chunk[i * 4], chunk[i * 4 + 1], chunk[i * 4 + 2])];
            }
        }
        if (impl_->proof != nullptr) {
            // Input and output are the same buffer, which works because both use the same
            // four-byte layout.
            cmsDoTransform(impl_->proof, chunk, chunk, static_cast<cmsUInt32Number>(n));
        }
        if (marking) {
            for (std::size_t i = 0; i < n; ++i) {
                if (marks[i] != 0) {
                    // Marked pixels become mid grey whatever the simulation gave; their alpha byte
                    // is not touched.
                    chunk[i * 4] = 128;
                    chunk[i * 4 + 1] = 128;
                    chunk[i * 4 + 2] = 128;
                }
            }
        }
        done += n;
    }
}

namespace {

// A local static, so the mutex exists by the time of the first call, even one made during static
// initialisation elsewhere.
std::mutex& working_space_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Filled with the formula space on first use, always under the mutex.
std::shared_ptr<const CmykWorkingSpace>& working_space_slot() {
    static std::shared_ptr<const CmykWorkingSpace> space;
    return space;
}

}  // namespace

std::shared_ptr<const CmykWorkingSpace> working_cmyk_space() {
    std::lock_guard lock(working_space_mutex());
    auto& slot = working_space_slot();
    if (slot == nullptr) {
        slot = CmykWorkingSpace::formula();
    }
    // The shared pointer is copied while the lock is still held, so the caller's space stays alive
    // even if another thread replaces it right after.
    return slot;
}

void set_working_cmyk_space(std::shared_ptr<const CmykWorkingSpace> space) {
    // Null is the way back to the formula space, so the slot never ends up empty after this call.
    if (space == nullptr) {
        space = CmykWorkingSpace::formula();
    }
    std::lock_guard lock(working_space_mutex());
    auto& slot = working_space_slot();
    if (slot == nullptr) {
        slot = CmykWorkingSpace::formula();
    }
    // The previous space is released here, under the lock.
    slot = std::move(space);
}

}  // namespace velmor
