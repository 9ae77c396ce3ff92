/*
 * Wraps Little CMS handles so that ICC bytes become pixel converters and lookup tables. The
 * profile factories check the byte span, open the profile in a context of their own, build the
 * transforms and then close the profiles; on failure the half-filled Impl is dropped and its
 * destructor frees what exists. The convert methods feed caller buffers through
 * transform_in_pieces. The fallback profiles are worked out once and cached. Ink spaces sample
 * transforms into tables that are later read without the engine, and a mutex-guarded map shares
 * them by name.
 */
#include "core/color/icc_transform.h"

#include "core/color/installed_profiles.h"
#include "core/color/lcms_context_p.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>

namespace velmor {

namespace {

// The engine takes untyped buffers, so these layout codes are its only knowledge of them. Each
// code must agree with the element type and sample count of the convert method whose transform
// uses it; a mismatch would compile and read or write the wrong number of bytes.
constexpr cmsUInt32Number kTypeCmyk8Rev = 0x62021;
constexpr cmsUInt32Number kTypeCmyk16Rev = 0x62022;
constexpr cmsUInt32Number kTypeRgb8 = 0x40019;
constexpr cmsUInt32Number kTypeRgb16 = 0x4001A;
constexpr cmsUInt32Number kTypeGray8 = 0x30009;
constexpr cmsUInt32Number kTypeGray16 = 0x3000A;
constexpr cmsUInt32Number kTypeLab16 = 0xA001A;
// Black-point compensation and no one-pixel cache: the cache is the only state
// a transform changes, so without it conversions may run concurrently.
constexpr cmsUInt32Number kTransformFlags = 0x2040;
// Largest size that survives the cast to the engine's 32-bit length. Without this limit a span of
// 2^32 + 128 bytes would be passed on as 128 bytes.
constexpr std::uint64_t kMaxProfileBytes = 0xFFFFFFFFull;


bool profile_span_acceptable(std::span<const std::uint8_t> profile) noexcept {
    return !profile.empty() && profile.size() <= kMaxProfileBytes;
}

// The engine takes 32-bit pixel counts.
template <typename In, typename Out>
void transform_in_pieces(cmsHTRANSFORM transform, const In* in, std::size_t in_per_pixel, Out* out,
                         std::size_t out_per_pixel, std::size_t count) {
    // A moved-from object passes null here, so its conversion returns with the output buffer
    // untouched.
    if (transform == nullptr) {
        return;
    }
    // 2^30 pixels fit the 32-bit count with room to spare. A count of 2.5 * 2^30 runs as two full
    // pieces and one of 2^29; a count of 0 never reaches the engine.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    while (count > 0) {
        const std::size_t n = std::min(count, kPiece);
        cmsDoTransform(transform, in, out, static_cast<cmsUInt32Number>(n));
        in += n * in_per_pixel;
        // Both pointers advance in samples, not bytes: a full CMYK piece moves the input by 4 *
        // 2^30 elements and the RGB output by 3 * 2^30, whatever the element width.
        out += n * out_per_pixel;
        count -= n;
    }
}

// Gives profile_description something that outlives the call to refer to when the object has been
// moved from.
const std::string& empty_string() {
    static const std::string empty;
    return empty;
}

}  // namespace

// The state shared by the CMYK and gray transforms to sRGB.
struct IccToSrgbState {
    cmsContext context = nullptr;
    cmsHTRANSFORM to_rgb8 = nullptr;
    cmsHTRANSFORM to_rgb16 = nullptr;
    std::string description;

    IccToSrgbState() = default;
    // The raw handles have one owner; a copy would free them a second time.
    IccToSrgbState(const IccToSrgbState&) = delete;
    IccToSrgbState& operator=(const IccToSrgbState&) = delete;
    ~IccToSrgbState() {
        // Transforms go before the context they were created in. The null checks matter because
        // open_icc_to_srgb can stop at any step and leave the rest to this destructor.
        if (to_rgb16 != nullptr) {
            cmsDeleteTransform(to_rgb16);
        }
        if (to_rgb8 != nullptr) {
            cmsDeleteTransform(to_rgb8);
        }
        if (context != nullptr) {
            cmsDeleteContext(context);
        }
    }
};

// Two separate types over one base, so open_icc_to_srgb can fill either through a base reference.
// They are held and deleted as the derived type, which is why the base needs no virtual
// destructor.
struct CmykToRgbTransform::Impl : IccToSrgbState {};
struct GrayToRgbTransform::Impl : IccToSrgbState {};

struct LabToRgbTransform::Impl {
    cmsContext context = nullptr;
    cmsHTRANSFORM to_rgb8 = nullptr;
    cmsHTRANSFORM to_rgb16 = nullptr;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // Same order as in IccToSrgbState: transforms first, context last, with nulls allowed for a
    // create() that gave up halfway.
    ~Impl() {
        if (to_rgb16 != nullptr) {
            cmsDeleteTransform(to_rgb16);
        }
        if (to_rgb8 != nullptr) {
            cmsDeleteTransform(to_rgb8);
        }
        if (context != nullptr) {
            cmsDeleteContext(context);
        }
    }
};

struct RgbToCmykTransform::Impl {
    cmsContext context = nullptr;
    cmsHTRANSFORM transform = nullptr;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() {
        if (transform != nullptr) {
            cmsDeleteTransform(transform);
        }
        if (context != nullptr) {
            cmsDeleteContext(context);
        }
    }
};

namespace {

// Fills state from the profile and returns true only when both bit depths are ready. On false the
// state may already hold a context or one transform, so the caller must discard it rather than use
// or refill it.
bool open_icc_to_srgb(IccToSrgbState& state, std::span<const std::uint8_t> profile,
                      cmsColorSpaceSignature expected, cmsUInt32Number source8, cmsUInt32Number source16) {
    if (!profile_span_acceptable(profile)) {
        return false;
    }
    state.context = detail::new_silent_lcms_context();
    if (state.context == nullptr) {
        return false;
    }
    cmsHPROFILE source = cmsOpenProfileFromMemTHR(state.context, profile.data(),
                                                  static_cast<cmsUInt32Number>(profile.size()));
    if (source == nullptr) {
        return false;
    }
    // The layouts source8 and source16 describe pixels of the expected colour space, so a profile
    // of another space is refused before a transform is tried.
    if (cmsGetColorSpace(source) != expected) {
        cmsCloseProfile(source);
        return false;
    }
    // The zeroed buffer and the size passed as one less keep a terminating zero in the last byte.
    // A profile without a description is still accepted and leaves the string empty.
    char description[256] = {};
    if (cmsGetProfileInfoASCII(source, cmsInfoDescription, "en", "US", description, sizeof(description) - 1) != 0) {
        state.description = description;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(state.context);
    if (srgb != nullptr) {
        state.to_rgb8 = cmsCreateTransformTHR(state.context, source, source8, srgb, kTypeRgb8,
                                              INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
        state.to_rgb16 = cmsCreateTransformTHR(state.context, source, source16, srgb, kTypeRgb16,
                                               INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
        cmsCloseProfile(srgb);
    }
    // The finished transforms do not need the profile handles, so both are closed whether or not
    // the transforms were created.
    cmsCloseProfile(source);
    // Requiring both here means convert and convert16 of a live object cannot fall into the silent
    // null branch of transform_in_pieces.
    return state.to_rgb8 != nullptr && state.to_rgb16 != nullptr;
}

}  // namespace

// CmykToRgbTransform

CmykToRgbTransform::CmykToRgbTransform(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, not in the header, because unique_ptr can
// delete an Impl only where its definition is known. A move leaves the source with a null impl_.
CmykToRgbTransform::CmykToRgbTransform(CmykToRgbTransform&& other) noexcept = default;
CmykToRgbTransform& CmykToRgbTransform::operator=(CmykToRgbTransform&& other) noexcept = default;
CmykToRgbTransform::~CmykToRgbTransform() = default;

std::optional<CmykToRgbTransform> CmykToRgbTransform::from_icc_profile(std::span<const std::uint8_t> profile) {
    auto impl = std::make_unique<Impl>();
    if (!open_icc_to_srgb(*impl, profile, cmsSigCmykData, kTypeCmyk8Rev, kTypeCmyk16Rev)) {
        return std::nullopt;
    }
    return CmykToRgbTransform(std::move(impl));
}

void CmykToRgbTransform::convert(const std::uint8_t* cmyk, std::uint8_t* rgb, std::size_t count) const {
    transform_in_pieces(impl_ ? impl_->to_rgb8 : nullptr, cmyk, 4, rgb, 3, count);
}

void CmykToRgbTransform::convert16(const std::uint16_t* cmyk, std::uint16_t* rgb, std::size_t count) const {
    transform_in_pieces(impl_ ? impl_->to_rgb16 : nullptr, cmyk, 4, rgb, 3, count);
}

RgbColor CmykToRgbTransform::convert_single(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) const {
    const std::uint8_t in[4] = {c, m, y, k};
    // Starts at zero so that a moved-from object, whose convert writes nothing, yields black
    // instead of indeterminate bytes.
    std::uint8_t out[3] = {};
    convert(in, out, 1);
    return {out[0], out[1], out[2]};
}

const std::string& CmykToRgbTransform::profile_description() const noexcept {
    return impl_ ? impl_->description : empty_string();
}

// GrayToRgbTransform

GrayToRgbTransform::GrayToRgbTransform(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
GrayToRgbTransform::GrayToRgbTransform(GrayToRgbTransform&& other) noexcept = default;
GrayToRgbTransform& GrayToRgbTransform::operator=(GrayToRgbTransform&& other) noexcept = default;
GrayToRgbTransform::~GrayToRgbTransform() = default;

std::optional<GrayToRgbTransform> GrayToRgbTransform::from_icc_profile(std::span<const std::uint8_t> profile) {
    auto impl = std::make_unique<Impl>();
    // Same path as the CMYK factory; only the expected colour space and the one-sample layouts
    // differ.
    if (!open_icc_to_srgb(*impl, profile, cmsSigGrayData, kTypeGray8, kTypeGray16)) {
        return std::nullopt;
    }
    return GrayToRgbTransform(std::move(impl));
}

void GrayToRgbTransform::convert(const std::uint8_t* gray, std::uint8_t* rgb, std::size_t count) const {
    transform_in_pieces(impl_ ? impl_->to_rgb8 : nullptr, gray, 1, rgb, 3, count);
}

void GrayToRgbTransform::convert16(const std::uint16_t* gray, std::uint16_t* rgb, std::size_t count) const {
    transform_in_pieces(impl_ ? impl_->to_rgb16 : nullptr, gray, 1, rgb, 3, count);
}

RgbColor GrayToRgbTransform::convert_single(std::uint8_t gray) const {
    std::uint8_t out[3] = {};
    convert(&gray, out, 1);
    return {out[0], out[1], out[2]};
}

const std::string& GrayToRgbTransform::profile_description() const noexcept {
    return impl_ ? impl_->description : empty_string();
}

// RgbToCmykTransform

RgbToCmykTransform::RgbToCmykTransform(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
RgbToCmykTransform::RgbToCmykTransform(RgbToCmykTransform&& other) noexcept = default;
RgbToCmykTransform& RgbToCmykTransform::operator=(RgbToCmykTransform&& other) noexcept = default;
RgbToCmykTransform::~RgbToCmykTransform() = default;

std::optional<RgbToCmykTransform> RgbToCmykTransform::from_icc_profile(std::span<const std::uint8_t> profile) {
    if (!profile_span_acceptable(profile)) {
        return std::nullopt;
    }
    auto impl = std::make_unique<Impl>();
    impl->context = detail::new_silent_lcms_context();
    if (impl->context == nullptr) {
        return std::nullopt;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(impl->context);
    // Both profiles are opened before either is tested, so success and failure share the closing
    // code below, and impl frees the context on the failing return.
    cmsHPROFILE target =
        cmsOpenProfileFromMemTHR(impl->context, profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    if (srgb != nullptr && target != nullptr && cmsGetColorSpace(target) == cmsSigCmykData) {
        // The direction is reversed from the other profile classes: sRGB is the source and the
        // caller's profile the destination. Only an 8-bit transform exists here.
        impl->transform = cmsCreateTransformTHR(impl->context, srgb, kTypeRgb8, target, kTypeCmyk8Rev,
                                                INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
    }
    if (target != nullptr) {
        cmsCloseProfile(target);
    }
    if (srgb != nullptr) {
        cmsCloseProfile(srgb);
    }
    if (impl->transform == nullptr) {
        return std::nullopt;
    }
    return RgbToCmykTransform(std::move(impl));
}

void RgbToCmykTransform::convert(const std::uint8_t* rgb, std::uint8_t* cmyk, std::size_t count) const {
    transform_in_pieces(impl_ ? impl_->transform : nullptr, rgb, 3, cmyk, 4, count);
}

// LabToRgbTransform

LabToRgbTransform::LabToRgbTransform(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
LabToRgbTransform::LabToRgbTransform(LabToRgbTransform&& other) noexcept = default;
LabToRgbTransform& LabToRgbTransform::operator=(LabToRgbTransform&& other) noexcept = default;
LabToRgbTransform::~LabToRgbTransform() = default;

std::optional<LabToRgbTransform> LabToRgbTransform::create() {
    auto impl = std::make_unique<Impl>();
    impl->context = detail::new_silent_lcms_context();
    if (impl->context == nullptr) {
        return std::nullopt;
    }
    // A null white point selects the engine's D50 default.
    cmsHPROFILE lab = cmsCreateLab4ProfileTHR(impl->context, nullptr);
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(impl->context);
    if (lab != nullptr && srgb != nullptr) {
        // Both transforms read 16-bit Lab; the names to_rgb8 and to_rgb16 refer to the output
        // depth alone.
        impl->to_rgb8 = cmsCreateTransformTHR(impl->context, lab, kTypeLab16, srgb, kTypeRgb8,
                                              INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
        impl->to_rgb16 = cmsCreateTransformTHR(impl->context, lab, kTypeLab16, srgb, kTypeRgb16,
                                               INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
    }
    if (lab != nullptr) {
        cmsCloseProfile(lab);
    }
    if (srgb != nullptr) {
        cmsCloseProfile(srgb);
    }
    if (impl->to_rgb8 == nullptr || impl->to_rgb16 == nullptr) {
        return std::nullopt;
    }
    return LabToRgbTransform(std::move(impl));
}

void LabToRgbTransform::convert(const std::uint16_t* lab, std::uint8_t* rgb, std::size_t count) const {
    transform_in_pieces(impl_ ? impl_->to_rgb8 : nullptr, lab, 3, rgb, 3, count);
}

void LabToRgbTransform::convert16(const std::uint16_t* lab, std::uint16_t* rgb, std::size_t count) const {
    transform_in_pieces(impl_ ? impl_->to_rgb16 : nullptr, lab, 3, rgb, 3, count);
}

// Fallback profiles

std::vector<std::uint8_t> read_cmyk_profile(const std::filesystem::path& path) {
    // Opening at the end lets tellg report the size before anything is allocated.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return {};
    }
    const std::streamoff size = file.tellg();
    // The lower bound is the length of an ICC header, and it also catches the -1 that tellg
    // returns on failure. Exactly 16777216 bytes still passes.
    if (size < 128 || size > 0x1000000) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    // A file that became shorter after it was measured fails here instead of returning a tail of
    // zero bytes.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size) || file.gcount() != size) {
        return {};
    }
    // Builds the complete transform pair and throws it away, so returned bytes are known to work
    // with CmykToRgbTransform and not merely to look like a profile.
    if (!CmykToRgbTransform::from_icc_profile(bytes)) {
        return {};
    }
    return bytes;
}

// The array is static, so the returned span stays valid. Its order counts, because
// default_cmyk_profile stops at the first usable file.
std::span<const std::filesystem::path> free_cmyk_profile_candidates() {
    static const std::filesystem::path candidates[] = {
        "/usr/share/color/icc/ghostscript/default_cmyk.icc",
        "/usr/share/ghostscript/iccprofiles/default_cmyk.icc",
        "/usr/local/share/ghostscript/iccprofiles/default_cmyk.icc",
    };
    return candidates;
}

const std::vector<std::uint8_t>& default_cmyk_profile() {
    // Initialising a local static runs the search once, even when several threads arrive together;
    // later callers get the same vector, including an empty one. An automatic path that is set but
    // unusable falls through to the candidates.
    static const std::vector<std::uint8_t> profile = [] {
        if (const std::filesystem::path automatic = automatic_cmyk_profile_path(); !automatic.empty()) {
            std::vector<std::uint8_t> bytes = read_cmyk_profile(automatic);
            if (!bytes.empty()) {
                return bytes;
            }
        }
        // Linux has no system CMYK profile; ghostscript's free one stands in.
        for (const std::filesystem::path& candidate : free_cmyk_profile_candidates()) {
            std::vector<std::uint8_t> bytes = read_cmyk_profile(candidate);
            if (!bytes.empty()) {
                return bytes;
            }
        }
        return std::vector<std::uint8_t>{};
    }();
    return profile;
}

const std::vector<std::uint8_t>& assumed_gray_profile() {
    static const std::vector<std::uint8_t> profile = [] {
        std::vector<std::uint8_t> bytes;
        constexpr int kEntries = 4096;
        constexpr double kOffset = 0.00043;
        constexpr double kGamma = 1.7388;
        // Value of the power curve at x = 0. Subtracting it in proportion to (1 - x) pins black to
        // exactly 0 while leaving white at 1.
        const double y0 = std::pow(kOffset / (1.0 + kOffset), kGamma);
        std::vector<cmsFloat32Number> values(kEntries);
        for (int i = 0; i < kEntries; ++i) {
            const double x = static_cast<double>(i) / (kEntries - 1);
            // At x = 0 this is y0 - y0 = 0 and at x = 1 it is 1 - 0 = 1. At x = 0.5 it gives about
            // 0.30, so 50 % coverage acts like about 70 %, which is the 20 % gain.
            const double y = std::pow((x + kOffset) / (1.0 + kOffset), kGamma) - (1.0 - x) * y0;
            // The formula already stays within 0 to 1; the clamp only catches rounding at the
            // ends.
            values[static_cast<std::size_t>(i)] = static_cast<cmsFloat32Number>(std::clamp(y, 0.0, 1.0));
        }
        cmsContext context = detail::new_silent_lcms_context();
        if (context == nullptr) {
            return bytes;
        }
        cmsToneCurve* curve = cmsBuildTabulatedToneCurveFloat(context, kEntries, values.data());
        cmsHPROFILE gray = curve != nullptr ? cmsCreateGrayProfileTHR(context, cmsD50_xyY(), curve) : nullptr;
        if (gray != nullptr) {
            cmsMLU* text = cmsMLUalloc(context, 1);
            // The description is a condition, not a decoration: if allocating, setting or writing
            // it fails, nothing is saved and the result stays empty.
            bool described = text != nullptr && cmsMLUsetASCII(text, "en", "US", "Dot Gain 20% (assumed)") &&
                             cmsWriteTag(gray, cmsSigProfileDescriptionTag, text);
            if (text != nullptr) {
                cmsMLUfree(text);
            }
            cmsUInt32Number size = 0;
            // The first call, with a null buffer, only reports the size; the second writes the
            // bytes. If the second fails, the buffer is cleared so that callers never see a
            // partial profile.
            if (described && cmsSaveProfileToMem(gray, nullptr, &size) && size > 0) {
                bytes.resize(size);
                if (!cmsSaveProfileToMem(gray, bytes.data(), &size)) {
                    bytes.clear();
                }
            }
            cmsCloseProfile(gray);
        }
        if (curve != nullptr) {
            cmsFreeToneCurve(curve);
        }
        // Last, because the curve, the text and the profile were all allocated from this context.
        // The saved bytes are independent of it.
        cmsDeleteContext(context);
        return bytes;
    }();
    return profile;
}

// Ink spaces

bool InkSpace::valid() const noexcept {
    // Either form is enough, so a true result does not tell which one is present. Code about to
    // interpolate must know that the grids are filled.
    if (gray_to_rgb.size() == 768 && rgb_to_gray.size() == 256) {
        return true;
    }
    if (rgb_grid_size < 2 || ink_grid_size < 2) {
        return false;
    }
    const auto n = static_cast<std::uint64_t>(rgb_grid_size);
    const auto m = static_cast<std::uint64_t>(ink_grid_size);
    // For the CMYK form this means 4 * 33^3 = 143748 words and 3 * 17^4 = 250563 words. The
    // interpolators index without bounds checks and rely on these sizes.
    return rgb_to_ink.size() == 4 * n * n * n && ink_to_rgb.size() == 3 * m * m * m * m;
}

namespace {

// Position of one 8-bit sample on a grid axis: the two neighbouring nodes and the distance from
// low to high in 65535ths.
struct AxisNodes {
    int low = 0;
    int high = 0;
    std::uint32_t fraction = 0;  // 0..65534
};

AxisNodes axis_nodes(std::uint8_t value, int nodes) noexcept {
    const auto steps = static_cast<std::uint64_t>(nodes - 1);
    // 65535 is 257 * 255, so the division is exact and the remainder below agrees with i. For
    // value 128 on 33 nodes, t is 1052672, i is 16 and the fraction is 4112, about 0.063 of a
    // cell.
    const std::uint64_t t = std::uint64_t{value} * 65535u * steps / 255u;
    const auto i = static_cast<int>(std::uint64_t{value} * steps / 255u);
    if (i < nodes - 1) {
        return {i, i + 1, static_cast<std::uint32_t>(t % 65535u)};
    }
    // Only value 255 gets here. Using the last node twice with fraction 0 keeps the index inside
    // the grid, and the high side gets no weight.
    return {nodes - 1, nodes - 1, 0};
}

// Takes a weighted sum scaled by about 2^48, rounds it to a 16-bit word, then rounds that to a
// byte: word 32896 becomes 128. The weights add up to slightly less than 2^48, but a full sum of
// 65535s still gives word 65532 and byte 255.
std::uint8_t word_to_byte(std::uint64_t sum) noexcept {
    const std::uint64_t value = (sum + (std::uint64_t{1} << 47)) >> 48;
    return static_cast<std::uint8_t>((value * 255u + 32767u) / 65535u);
}

}  // namespace

std::array<std::uint8_t, 4> InkSpace::ink_from_rgb(RgbColor color) const noexcept {
    const int n = rgb_grid_size;
    const AxisNodes axes[3] = {axis_nodes(color.r, n), axis_nodes(color.g, n), axis_nodes(color.b, n)};
    // The eight weights total 65535^3, so a sum reaches at most 65535^4, and even with the
    // rounding term of word_to_byte it stays below 2^64.
    std::uint64_t sums[4] = {};
    for (int corner = 0; corner < 8; ++corner) {
        std::uint64_t weight = 1;
        int node[3] = {};
        for (int axis = 0; axis < 3; ++axis) {
            // Each bit of corner picks a side, with red in the top bit: corner 5, binary 101, is
            // red high, green low, blue high.
            const bool high = ((corner >> (2 - axis)) & 1) != 0;
            weight *= high ? axes[axis].fraction : 65535u - axes[axis].fraction;
            node[axis] = high ? axes[axis].high : axes[axis].low;
        }
        // Skips corners that add nothing. A colour lying exactly on a node, such as white, reads a
        // single node.
        if (weight == 0) {
            continue;
        }
        // Must match the fill order in build_cmyk_ink_space, red slowest and blue fastest. White
        // is (32 * 33 + 32) * 33 + 32 = 35936, the last node.
        const std::size_t index = (static_cast<std::size_t>(node[0]) * n + node[1]) * n + node[2];
        const std::uint16_t* words = rgb_to_ink.data() + index * 4;
        for (int ink = 0; ink < 4; ++ink) {
            sums[ink] += weight * words[ink];
        }
    }
    return {word_to_byte(sums[0]), word_to_byte(sums[1]), word_to_byte(sums[2]), word_to_byte(sums[3])};
}

RgbColor InkSpace::rgb_from_ink(std::array<std::uint8_t, 4> ink) const noexcept {
    const int s = ink_grid_size;
    AxisNodes axes[4];
    for (int axis = 0; axis < 4; ++axis) {
        axes[axis] = axis_nodes(ink[static_cast<std::size_t>(axis)], s);
        // Four 16-bit weights multiplied together would leave no room in 64 bits for the table
        // word, so each fraction drops to 15 bits; 4112 becomes 2056 out of 32767.
        axes[axis].fraction >>= 1;
    }
    std::uint64_t sums[3] = {};
    for (int corner = 0; corner < 16; ++corner) {
        std::uint64_t weight = 1;
        int node[4] = {};
        for (int axis = 0; axis < 4; ++axis) {
            const bool high = ((corner >> (3 - axis)) & 1) != 0;
            weight *= high ? axes[axis].fraction : 32767u - axes[axis].fraction;
            node[axis] = high ? axes[axis].high : axes[axis].low;
        }
        // Four 15-bit factors make up to 60 bits. Dropping 12 leaves 48, so adding 16-bit words
        // still fits 64 bits and the scale suits word_to_byte. Products under 4096 become 0 and
        // are skipped.
        weight >>= 12;
        if (weight == 0) {
            continue;
        }
        const std::size_t index =
            ((static_cast<std::size_t>(node[0]) * s + node[1]) * s + node[2]) * s + node[3];
        const std::uint16_t* words = ink_to_rgb.data() + index * 3;
        for (int channel = 0; channel < 3; ++channel) {
            sums[channel] += weight * words[channel];
        }
    }
    return {word_to_byte(sums[0]), word_to_byte(sums[1]), word_to_byte(sums[2])};
}

std::shared_ptr<const InkSpace> build_cmyk_ink_space(std::span<const std::uint8_t> profile, std::string name) {
    if (!profile_span_acceptable(profile)) {
        return nullptr;
    }
    cmsContext context = detail::new_silent_lcms_context();
    if (context == nullptr) {
        return nullptr;
    }
    // Stays null unless both transforms exist, so all failures after this point share the clean-up
    // and return null.
    std::shared_ptr<InkSpace> space;
    cmsHPROFILE cmyk = cmsOpenProfileFromMemTHR(context, profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
    if (cmyk != nullptr && srgb != nullptr && cmsGetColorSpace(cmyk) == cmsSigCmykData) {
        cmsHTRANSFORM to_ink = cmsCreateTransformTHR(context, srgb, kTypeRgb16, cmyk, kTypeCmyk16Rev,
                                                     INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
        cmsHTRANSFORM to_rgb = cmsCreateTransformTHR(context, cmyk, kTypeCmyk16Rev, srgb, kTypeRgb16,
                                                     INTENT_RELATIVE_COLORIMETRIC, kTransformFlags);
        if (to_ink != nullptr && to_rgb != nullptr) {
            space = std::make_shared<InkSpace>();
            space->name = std::move(name);
            // The shifts in the fill loops divide by n - 1 = 32 and m - 1 = 16. Changing a grid
            // size means changing its shift and rounding term as well.
            constexpr int n = 33;
            constexpr int m = 17;
            space->rgb_grid_size = n;
            space->ink_grid_size = m;
            space->rgb_to_ink.resize(4u * n * n * n);
            space->ink_to_rgb.resize(3u * m * m * m * m);
            std::uint16_t rgb_row[3 * n];
            for (int r = 0; r < n; ++r) {
                for (int g = 0; g < n; ++g) {
                    for (int b = 0; b < n; ++b) {
                        // Spreads nodes 0 to 32 evenly over 0 to 65535 with rounding: node 1 is
                        // 2048, node 16 is 32768 and node 32 is 65535.
                        rgb_row[3 * b] = static_cast<std::uint16_t>((r * 65535 + 16) >> 5);
                        rgb_row[3 * b + 1] = static_cast<std::uint16_t>((g * 65535 + 16) >> 5);
                        rgb_row[3 * b + 2] = static_cast<std::uint16_t>((b * 65535 + 16) >> 5);
                    }
                    // Converts one blue row per call and writes it straight into place. Red 1,
                    // green 2 starts at node (33 + 2) * 33 = 1155, which is word 4620.
                    cmsDoTransform(to_ink, rgb_row, space->rgb_to_ink.data() + static_cast<std::size_t>((r * n + g) * n) * 4,
                                   n);
                }
            }
            std::uint16_t ink_row[4 * m];
            for (int c = 0; c < m; ++c) {
                for (int mg = 0; mg < m; ++mg) {
                    for (int y = 0; y < m; ++y) {
                        for (int k = 0; k < m; ++k) {
                            // The same spacing over 16 steps: node 1 is 4096 and node 16 is 65535.
                            // Only the fourth ink varies along a row, so it is the fastest index,
                            // as rgb_from_ink expects.
                            ink_row[4 * k] = static_cast<std::uint16_t>((c * 65535 + 8) >> 4);
                            ink_row[4 * k + 1] = static_cast<std::uint16_t>((mg * 65535 + 8) >> 4);
                            ink_row[4 * k + 2] = static_cast<std::uint16_t>((y * 65535 + 8) >> 4);
                            ink_row[4 * k + 3] = static_cast<std::uint16_t>((k * 65535 + 8) >> 4);
                        }
                        const std::size_t node = static_cast<std::size_t>(((c * m + mg) * m + y) * m);
                        cmsDoTransform(to_rgb, ink_row, space->ink_to_rgb.data() + node * 3, m);
                    }
                }
            }
        }
        if (to_ink != nullptr) {
            cmsDeleteTransform(to_ink);
        }
        if (to_rgb != nullptr) {
            cmsDeleteTransform(to_rgb);
        }
    }
    if (cmyk != nullptr) {
        cmsCloseProfile(cmyk);
    }
    if (srgb != nullptr) {
        cmsCloseProfile(srgb);
    }
    // The tables hold plain words and no engine handles, so the context can go before the space is
    // returned.
    cmsDeleteContext(context);
    return space;
}

std::shared_ptr<const InkSpace> build_gray_ink_space(std::span<const std::uint8_t> profile, std::string name) {
    const std::optional<GrayToRgbTransform> transform = GrayToRgbTransform::from_icc_profile(profile);
    if (!transform) {
        return nullptr;
    }
    auto space = std::make_shared<InkSpace>();
    space->name = std::move(name);
    std::uint8_t levels[256];
    for (int i = 0; i < 256; ++i) {
        levels[i] = static_cast<std::uint8_t>(i);
    }
    space->gray_to_rgb.resize(768);
    transform->convert(levels, space->gray_to_rgb.data(), 256);
    space->rgb_to_gray.resize(256);
    // Inverts the forward table by searching all 256 levels for the closest green value. The
    // strict comparison keeps the lowest level on a tie, and the starting distance of 256 exceeds
    // any real one, so level 0 always replaces it.
    for (int i = 0; i < 256; ++i) {
        int best = 0;
        int best_distance = 256;
        for (int j = 0; j < 256; ++j) {
            const int distance = std::abs(space->gray_to_rgb[static_cast<std::size_t>(j) * 3 + 1] - i);
            if (distance < best_distance) {
                best = j;
                best_distance = distance;
            }
        }
        space->rgb_to_gray[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(best);
    }
    return space;
}

namespace {

std::mutex& registry_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The transparent comparator lets find_ink_space look up a string_view without building a string.
// The reference may be used only while registry_mutex is held.
std::map<std::string, std::shared_ptr<const InkSpace>, std::less<>>& registry() {
    static std::map<std::string, std::shared_ptr<const InkSpace>, std::less<>> spaces;
    return spaces;
}

}  // namespace

void register_ink_space(std::shared_ptr<const InkSpace> space) {
    if (space == nullptr || space->name.empty() || !space->valid()) {
        return;
    }
    // Copied first because space is moved into the map below.
    std::string name = space->name;
    // Declared outside the locked block so that a displaced space, if this was its last owner,
    // frees its tables after the mutex is released.
    std::shared_ptr<const InkSpace> replaced;
    {
        const std::lock_guard<std::mutex> lock(registry_mutex());
        std::shared_ptr<const InkSpace>& slot = registry()[std::move(name)];
        replaced = std::move(slot);
        slot = std::move(space);
    }
}

std::shared_ptr<const InkSpace> find_ink_space(std::string_view name) {
    if (name.empty()) {
        return nullptr;
    }
    const std::lock_guard<std::mutex> lock(registry_mutex());
    const auto& spaces = registry();
    const auto found = spaces.find(name);
    // The shared pointer is copied while the lock is still held, so the caller's space stays alive
    // even if another thread then replaces that name.
    return found != spaces.end() ? found->second : nullptr;
}

}  // namespace velmor
