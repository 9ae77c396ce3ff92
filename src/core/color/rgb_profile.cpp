/*
 * Converts pixels, palettes and whole documents between RGB ICC profiles with Little CMS, and
 * answers questions about profile bytes: whether they are usable, whether they amount to sRGB,
 * what they are called. Empty profile bytes stand for sRGB throughout conversion, and a document
 * whose profile counts as sRGB ends a conversion with its bytes cleared. A transform is built once
 * from two profiles and then applied to layers, palette and flat composite. Integer pixels go
 * through library transforms, 32-bit ones through a matrix. Document conversion checks everything
 * that can refuse it before it changes the document.
 */
#include "core/color/rgb_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "core/color/lcms_context_p.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/process/parallel_rows.h"

namespace velmor {

namespace {

// The size of an ICC header; anything shorter cannot be a profile.
constexpr std::size_t kMinimumProfileBytes = 128;
// The library takes lengths as 32-bit numbers, so a larger size would be cut by the cast.
constexpr std::uint64_t kMaximumProfileBytes = 0xFFFFFFFFull;
// A much lower limit of 16 MiB for files, which are read into memory whole.
constexpr std::uintmax_t kMaximumProfileFile = 16u * 1024u * 1024u;

// Profiles and transforms made in a context must be released before it, so an owner of this kind
// has to be declared ahead of theirs.
struct ContextDeleter {
    void operator()(cmsContext context) const noexcept { cmsDeleteContext(context); }
};
// Profile and transform handles are both plain void pointers. Separate deleters give them distinct
// owner types, so one cannot be stored as the other or released with the wrong call.
struct ProfileDeleter {
    void operator()(void* profile) const noexcept { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
struct TransformDeleter {
    void operator()(void* transform) const noexcept { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform)); }
};
using LcmsContext = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileDeleter>;
using Transform = std::unique_ptr<void, TransformDeleter>;

using Matrix3 = std::array<double, 9>;

// Opens bytes as an RGB device or colour-space profile, or gives null. Empty bytes yield the
// library's built-in sRGB profile, so callers for whom empty means "no profile" must test for that
// themselves. The result must be closed before `context` is deleted.
Profile open_rgb_profile(cmsContext context, std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return Profile(cmsCreate_sRGBProfileTHR(context));
    }
    if (bytes.size() < kMinimumProfileBytes || bytes.size() > kMaximumProfileBytes) {
        return nullptr;
    }
    Profile profile(cmsOpenProfileFromMemTHR(context, bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!profile) {
        return nullptr;
    }
    const cmsProfileClassSignature kind = cmsGetDeviceClass(profile.get());
    // Device links, abstract and named-colour profiles are refused because they cannot serve as a
    // plain source or target.
    const bool usable_class = kind == cmsSigDisplayClass || kind == cmsSigOutputClass ||
                              kind == cmsSigInputClass || kind == cmsSigColorSpaceClass;
    if (cmsGetColorSpace(profile.get()) != cmsSigRgbData || !usable_class) {
        return nullptr;
    }
    return profile;
}

// Gives the English description without trailing white space, or an empty string when the profile
// has none. Text beyond the buffer is cut.
std::string description_of(cmsHPROFILE profile) {
    std::array<char, 256> text{};
    const cmsUInt32Number length =
        cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text.data(), text.size());
    if (length == 0) {
        return {};
    }
    // The length is bounded by the array instead of trusting a terminator to be there.
    std::string result(text.data(), strnlen(text.data(), text.size() - 1));
    while (!result.empty() && std::isspace(static_cast<unsigned char>(result.back())) != 0) {
        result.pop_back();
    }
    return result;
}

// The colorants as columns; none for a profile that is not matrix/curve.
std::optional<Matrix3> colorant_matrix(cmsHPROFILE profile) {
    if (cmsIsMatrixShaper(profile) == 0) {
        return std::nullopt;
    }
    // The tag data belongs to the profile, so the numbers are copied out and nothing is freed
    // here.
    const auto* r = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigRedColorantTag));
    const auto* g = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigGreenColorantTag));
    const auto* b = static_cast<const cmsCIEXYZ*>(cmsReadTag(profile, cmsSigBlueColorantTag));
    if (r == nullptr || g == nullptr || b == nullptr) {
        return std::nullopt;
    }
    // Row-major with one colorant per column, so that multiplying by linear (r, g, b) gives XYZ.
    return Matrix3{r->X, g->X, b->X, r->Y, g->Y, b->Y, r->Z, g->Z, b->Z};
}

// Inverts by cofactors over the determinant. For twice the identity, c00 is 4, det is 8 and the
// diagonal comes out as 4 / 8 = 0.5. A singular or non-finite matrix has no answer.
std::optional<Matrix3> inverse(const Matrix3& a) {
    const double c00 = a[4] * a[8] - a[5] * a[7];
    const double c01 = a[5] * a[6] - a[3] * a[8];
    const double c02 = a[3] * a[7] - a[4] * a[6];
    const double det = a[0] * c00 + a[1] * c01 + a[2] * c02;
    // A NaN determinant would fail the size comparison and slip through, hence the finiteness
    // test.
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) {
        return std::nullopt;
    }
    const double k = 1.0 / det;
    return Matrix3{c00 * k, (a[2] * a[7] - a[1] * a[8]) * k, (a[1] * a[5] - a[2] * a[4]) * k,
                   c01 * k, (a[0] * a[8] - a[2] * a[6]) * k, (a[2] * a[3] - a[0] * a[5]) * k,
                   c02 * k, (a[1] * a[6] - a[0] * a[7]) * k, (a[0] * a[4] - a[1] * a[3]) * k};
}

// Row-major product a * b; applied to a vector, b acts first.
Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 result{};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                sum += a[static_cast<std::size_t>(r * 3 + k)] * b[static_cast<std::size_t>(k * 3 + c)];
            }
            result[static_cast<std::size_t>(r * 3 + c)] = sum;
        }
    }
    return result;
}

// From encoded sRGB to linear light. The straight part ends at 0.04045, which maps to about
// 0.00313.
double srgb_curve(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

// True for layers that hold colours outside their pixels: text, adjustments, vector shapes and
// layer effects. Conversion does not rewrite those colours, so it reports them instead.
bool layer_keeps_stored_colors(const Layer& layer) {
    return layer.kind() == LayerKind::text || layer_is_text(layer) || layer.kind() == LayerKind::adjustment ||
           layer.kind() == LayerKind::vector || layer.vector_shape() != nullptr ||
           layer.layer_style().effect_count() > 0;
}

// Converts layer pixels in place and descends into children, also below layers that are not
// converted themselves. `kept` is only ever raised, so one flag gathers the answer for the whole
// tree and the caller has to start it at false.
void convert_layers(std::vector<Layer>& layers, const RgbProfileTransform& transform, TextRasters text_rasters,
                    bool& kept) {
    for (Layer& layer : layers) {
        if (layer_keeps_stored_colors(layer)) {
            kept = true;
        }
        // Text is tested apart from the kind, because a layer of the pixel kind may count as text
        // too.
        const bool skip_text = text_rasters == TextRasters::keep_text_pixels && layer_is_text(layer);
        const bool converts = (layer.kind() == LayerKind::pixel && layer.vector_shape() == nullptr) ||
                              layer.kind() == LayerKind::smart_object;
        if (!skip_text && converts && !std::as_const(layer).pixels().empty()) {
            // Works on a copy, so a refused conversion leaves the layer as it was. The non-const
            // accessor is used only to store a finished result.
            PixelBuffer copy = std::as_const(layer).pixels();
            if (transform.convert(copy)) {
                layer.pixels() = std::move(copy);
            }
        }
        convert_layers(layer.children(), transform, text_rasters, kept);
    }
}

// The four integer transforms source → target and, for two matrix/curve
// profiles, the linear-light matrix used on 32-bit pixels.
class RgbProfileTransformImpl {
public:
    // Gives either a complete set of transforms or nothing, so convert can use each of the four
    // without a null test. The two profiles are closed when it returns; finished transforms do not
    // need them.
    static std::optional<RgbProfileTransformImpl> create(std::span<const std::uint8_t> source,
                                                         std::span<const std::uint8_t> target, RenderingIntent intent,
                                                         bool bpc) {
        RgbProfileTransformImpl result;
        result.context_.reset(detail::new_silent_lcms_context());
        if (!result.context_) {
            return std::nullopt;
        }
        cmsContext context = result.context_.get();
        const Profile from = open_rgb_profile(context, source);
        const Profile to = open_rgb_profile(context, target);
        if (!from || !to) {
            return std::nullopt;
        }
        const auto value = static_cast<cmsUInt32Number>(intent);
        // ICC defines intents 0 to 3; any other value falls back to 1, relative colorimetric.
        const cmsUInt32Number chosen = value <= 3 ? value : 1;
        // The library's one-pixel cache lives inside the transform and would be written by several
        // threads at once; convert relies on it being off.
        cmsUInt32Number flags = cmsFLAGS_NOCACHE;
        if (bpc) {
            flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
        }
        // Input and output share one pixel layout, so a converted row has the size of the one it
        // replaces.
        const auto make = [&](cmsUInt32Number type, cmsUInt32Number extra) {
            return Transform(cmsCreateTransformTHR(context, from.get(), type, to.get(), type, chosen, flags | extra));
        };
        result.rgb8_ = make(TYPE_RGB_8, 0);
        // Without the flag the library leaves the alpha of the output unwritten.
        result.rgba8_ = make(TYPE_RGBA_8, cmsFLAGS_COPY_ALPHA);
        result.rgb16_ = make(TYPE_RGB_16, 0);
        result.rgba16_ = make(TYPE_RGBA_16, cmsFLAGS_COPY_ALPHA);
        if (!result.rgb8_ || !result.rgba8_ || !result.rgb16_ || !result.rgba16_) {
            return std::nullopt;
        }
        const std::optional<Matrix3> s = colorant_matrix(from.get());
        const std::optional<Matrix3> t = colorant_matrix(to.get());
        if (s && t) {
            // Source RGB goes to XYZ by the source colorants and back by the inverse of the
            // target's. A missing matrix does not fail creation; it rules out 32-bit pixels only.
            if (const std::optional<Matrix3> t_inverse = inverse(*t)) {
                result.linear_matrix_ = multiply(*t_inverse, *s);
            }
        }
        return result;
    }

    // Callers with 32-bit pixels ask this first, as convert refuses such buffers when it is false.
    [[nodiscard]] bool converts_linear() const noexcept { return linear_matrix_.has_value(); }

    // Converts a three- or four-channel buffer in place and keeps its alpha. A false result means
    // that nothing was changed: the buffer is empty, has another channel count, or is 32-bit with
    // no matrix available.
    bool convert(PixelBuffer& buffer) const {
        const PixelFormat format = buffer.format();
        if (buffer.empty() || (format.channel_count != 3 && format.channel_count != 4)) {
            return false;
        }
        const bool alpha = format.channel_count == 4;
        // Values at this depth are taken as linear light, so no curves are applied. Nothing is
        // clamped, and values below 0 or above 1 pass through.
        if (format.depth == BitDepth::f32) {
            if (!linear_matrix_) {
                return false;
            }
            const Matrix3& m = *linear_matrix_;
            const std::size_t step = alpha ? 4 : 3;
            const int width = buffer.width();
            const std::size_t stride = buffer.stride_bytes();
            // Made private here, once: bands that each asked a shared buffer
            // for its rows would each copy it and swap the storage under the others.
            std::uint8_t* const base = buffer.data().data();
            parallel_for_row_bands(buffer.height(), 64, 16, [&](int begin, int end) {
                for (int y = begin; y < end; ++y) {
                    std::uint8_t* row = base + static_cast<std::size_t>(y) * stride;
                    for (int x = 0; x < width; ++x) {
                        std::array<float, 3> rgb{};
                        // Four bytes per float: in RGBA, pixel 10 starts at byte 160 of its row.
                        // Copying 12 bytes covers the three colours and leaves the alpha that
                        // follows untouched.
                        std::uint8_t* pixel = row + static_cast<std::size_t>(x) * step * 4;
                        std::memcpy(rgb.data(), pixel, 12);
                        std::array<float, 3> out{};
                        for (int r = 0; r < 3; ++r) {
                            out[static_cast<std::size_t>(r)] =
                                static_cast<float>(m[static_cast<std::size_t>(r * 3)] * rgb[0] +
                                                   m[static_cast<std::size_t>(r * 3 + 1)] * rgb[1] +
                                                   m[static_cast<std::size_t>(r * 3 + 2)] * rgb[2]);
                        }
                        std::memcpy(pixel, out.data(), 12);
                    }
                }
            });
            return true;
        }
        const bool deep = format.depth == BitDepth::u16;
        void* transform = deep ? (alpha ? rgba16_.get() : rgb16_.get()) : (alpha ? rgba8_.get() : rgb8_.get());
        const std::size_t row_bytes = buffer.stride_bytes();
        const auto width = static_cast<cmsUInt32Number>(buffer.width());
        std::uint8_t* const base = buffer.data().data();
        // The transforms keep no cache, so the bands may share them.
        parallel_for_row_bands(buffer.height(), 64, 16, [&](int begin, int end) {
            // One scratch row per band, so threads do not share it.
            std::vector<std::uint8_t> temporary(row_bytes);
            for (int y = begin; y < end; ++y) {
                std::uint8_t* row = base + static_cast<std::size_t>(y) * row_bytes;
                // Copying alpha reads it from the input into the output row.
                std::memcpy(temporary.data(), row, row_bytes);
                cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), row, temporary.data(), width);
                // The whole stride goes back. Bytes past the last pixel are unchanged because the
                // scratch row began as a copy of this one.
                std::memcpy(row, temporary.data(), row_bytes);
            }
        });
        return true;
    }

    // Sends one colour through the 8-bit transform, so a palette entry gets the same result as an
    // RGB8 pixel.
    [[nodiscard]] RgbColor convert_color(RgbColor color) const {
        std::array<std::uint8_t, 3> in{color.r, color.g, color.b};
        std::array<std::uint8_t, 3> out{};
        cmsDoTransform(static_cast<cmsHTRANSFORM>(rgb8_.get()), in.data(), out.data(), 1);
        return RgbColor{out[0], out[1], out[2]};
    }

private:
    // Declared first so that it is released last.
    LcmsContext context_;
    Transform rgb8_;
    Transform rgba8_;
    Transform rgb16_;
    Transform rgba16_;
    // Row-major, linear source RGB to linear target RGB. Absent unless both profiles are
    // matrix/curve ones and the target's colorants can be inverted.
    std::optional<Matrix3> linear_matrix_;
};

}  // namespace

// Wraps the file-local class, so the public type needs only a pointer to it.
struct RgbProfileTransform::Impl {
    RgbProfileTransformImpl transform;
};

std::optional<RgbProfileTransform> RgbProfileTransform::create(std::span<const std::uint8_t> source,
                                                               std::span<const std::uint8_t> target,
                                                               RenderingIntent intent, bool black_point_compensation) {
    std::optional<RgbProfileTransformImpl> made =
        RgbProfileTransformImpl::create(source, target, intent, black_point_compensation);
    if (!made) {
        return std::nullopt;
    }
    return RgbProfileTransform(std::make_unique<Impl>(Impl{std::move(*made)}));
}

RgbProfileTransform::RgbProfileTransform(std::unique_ptr<Impl> impl) noexcept : impl_(std::move(impl)) {}
// Defaulted here, where Impl is complete, as the unique_ptr needs that to delete it. A moved-from
// object holds no Impl, and the forwarding calls below must not be made on it.
RgbProfileTransform::RgbProfileTransform(RgbProfileTransform&& other) noexcept = default;
RgbProfileTransform& RgbProfileTransform::operator=(RgbProfileTransform&& other) noexcept = default;
RgbProfileTransform::~RgbProfileTransform() = default;

bool RgbProfileTransform::converts_linear() const noexcept { return impl_->transform.converts_linear(); }
bool RgbProfileTransform::convert(PixelBuffer& buffer) const { return impl_->transform.convert(buffer); }
RgbColor RgbProfileTransform::convert_color(RgbColor color) const { return impl_->transform.convert_color(color); }

// Empty bytes are refused up front, since open_rgb_profile would accept them as sRGB.
bool is_usable_rgb_profile(std::span<const std::uint8_t> profile) {
    if (profile.empty()) {
        return false;
    }
    const LcmsContext context(detail::new_silent_lcms_context());
    return context && open_rgb_profile(context.get(), profile) != nullptr;
}

// Decides by colorants first, then by name, then by tone curves. Profiles without a colorant
// matrix can be judged by name alone, and one with differing colorants is refused whatever its
// name says.
bool is_srgb_profile(std::span<const std::uint8_t> profile) {
    if (profile.empty()) {
        return false;
    }
    const LcmsContext context(detail::new_silent_lcms_context());
    if (!context) {
        return false;
    }
    const Profile opened = open_rgb_profile(context.get(), profile);
    if (!opened) {
        return false;
    }
    std::string name = description_of(opened.get());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A linear variant has the same primaries but another curve, so its name must not count as
    // sRGB.
    const bool named = name.find("srgb") != std::string::npos && name.find("linear") == std::string::npos;
    const std::optional<Matrix3> colorants = colorant_matrix(opened.get());
    // Taken from the library rather than from constants, so both sets of colorants are in the same
    // white-adapted form.
    const Profile reference(cmsCreate_sRGBProfileTHR(context.get()));
    const std::optional<Matrix3> srgb = reference ? colorant_matrix(reference.get()) : std::nullopt;
    if (!colorants || !srgb) {
        return named;
    }
    for (std::size_t i = 0; i < 9; ++i) {
        // Leaves room for the small rounding differences between sRGB profiles of various makers.
        if (std::fabs((*colorants)[i] - (*srgb)[i]) > 0.003) {
            return false;
        }
    }
    // Matching colorants and name settle it; the curves are sampled only for profiles with some
    // other name.
    if (named) {
        return true;
    }
    for (const cmsTagSignature tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) {
        const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(opened.get(), tag));
        if (curve == nullptr) {
            return false;
        }
        // Samples 33 points from 0 to 1. The tolerance is about one 8-bit step; a plain gamma of
        // 2.2 is about 0.0085 off at x = 0.75 and is refused.
        for (int j = 0; j <= 32; ++j) {
            const double x = j / 32.0;
            const double value = cmsEvalToneCurveFloat(curve, static_cast<cmsFloat32Number>(x));
            if (std::fabs(value - srgb_curve(x)) > 0.004) {
                return false;
            }
        }
    }
    return true;
}

bool document_profile_is_srgb(std::span<const std::uint8_t> profile) {
    return profile.empty() || is_srgb_profile(profile);
}

// False for an empty, unusable or sRGB profile, so false alone does not prove that the pixels are
// sRGB.
bool rgb_profile_needs_conversion(std::span<const std::uint8_t> profile) {
    return is_usable_rgb_profile(profile) && !is_srgb_profile(profile);
}

// Opens the bytes directly, without the RGB and class tests, so profiles of other colour spaces
// can be named too.
std::string rgb_profile_description(std::span<const std::uint8_t> profile) {
    if (profile.empty() || profile.size() > kMaximumProfileBytes) {
        return {};
    }
    const LcmsContext context(detail::new_silent_lcms_context());
    if (!context) {
        return {};
    }
    const Profile opened(
        cmsOpenProfileFromMemTHR(context.get(), profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    return opened ? description_of(opened.get()) : std::string{};
}

// Gives a name fit for display in each case: the sRGB name for no profile, a fixed text when no
// description can be read.
std::string document_rgb_profile_name(std::span<const std::uint8_t> profile) {
    if (profile.empty()) {
        return "sRGB IEC61966-2.1";
    }
    std::string name = rgb_profile_description(profile);
    return name.empty() ? std::string("Unnamed profile") : name;
}

// Returns the bytes of a usable RGB profile, or nothing for any failure. Empty bytes mean sRGB to
// the conversion functions, so a caller must test for an empty result before passing it on.
std::vector<std::uint8_t> read_rgb_profile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return {};
    }
    // Opened at the end, so the position is the size; a failed tellg gives -1 and falls below the
    // minimum.
    const std::streamoff size = file.tellg();
    if (size < static_cast<std::streamoff>(kMinimumProfileBytes) ||
        size > static_cast<std::streamoff>(kMaximumProfileFile)) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        return {};
    }
    return is_usable_rgb_profile(bytes) ? bytes : std::vector<std::uint8_t>{};
}

namespace {

[[nodiscard]] bool layers_keep_stored_colors(const std::vector<Layer>& layers) {
    return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
        return layer_keeps_stored_colors(layer) || layers_keep_stored_colors(layer.children());
    });
}

}  // namespace

// Builds a matrix/curve profile from a white point, three primaries and one curve shared by the
// channels. Any library failure along the way gives empty bytes.
std::vector<std::uint8_t> create_rgb_matrix_profile(const RgbMatrixProfileSpec& wanted) {
    const LcmsContext context(detail::new_silent_lcms_context());
    if (!context) {
        return {};
    }
    // Chromaticities x and y with the luminance set to 1.
    const cmsCIExyY white{wanted.white_point[0], wanted.white_point[1], 1.0};
    const cmsCIExyYTRIPLE primaries{{wanted.red[0], wanted.red[1], 1.0},
                                    {wanted.green[0], wanted.green[1], 1.0},
                                    {wanted.blue[0], wanted.blue[1], 1.0}};
    cmsToneCurve* curve = nullptr;
    if (wanted.gamma > 0.0) {
        curve = cmsBuildGamma(context.get(), wanted.gamma);
    } else {
        // Parameters g, a, b, c, d of the library's curve type 4: (a*x + b)^g from d upwards and
        // c*x below it. It is the same function as srgb_curve; a gamma of 0 or less selects it.
        const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        curve = cmsBuildParametricToneCurve(context.get(), 4, srgb);
    }
    if (curve == nullptr) {
        return {};
    }
    cmsToneCurve* curves[3] = {curve, curve, curve};
    const Profile profile(cmsCreateRGBProfileTHR(context.get(), &white, &primaries, curves));
    // The profile keeps its own copies. The three array slots hold one pointer, so it is freed
    // once, and before the null check so that a failure does not leak it.
    cmsFreeToneCurve(curve);
    if (!profile) {
        return {};
    }
    // Set ahead of the text tags, because the library chooses how to encode a tag by the profile
    // version.
    cmsSetProfileVersion(profile.get(), 2.1);
    const auto write_text = [&](cmsTagSignature tag, const std::string& text) {
        cmsMLU* block = cmsMLUalloc(context.get(), 1);
        if (block == nullptr) {
            return;
        }
        if (cmsMLUsetASCII(block, "en", "US", text.c_str())) {
            cmsWriteTag(profile.get(), tag, block);
        }
        // Writing a tag duplicates the text, so the block is freed whether or not that worked.
        cmsMLUfree(block);
    };
    write_text(cmsSigProfileDescriptionTag, wanted.description);
    write_text(cmsSigCopyrightTag, "No copyright, use freely");
    cmsUInt32Number size = 0;
    // The first call, with no buffer, only reports the size needed; the second one writes.
    if (!cmsSaveProfileToMem(profile.get(), nullptr, &size) || size == 0) {
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(profile.get(), bytes.data(), &size)) {
        return {};
    }
    bytes.resize(size);
    // A fixed creation date keeps the bytes the same from run to run.
    static constexpr std::uint8_t kCreated[12] = {0x07, 0xEA, 0x00, 0x01, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    // The creation date fills bytes 24..35 of the header, so at least 36 bytes must be there.
    if (bytes.size() >= 36) {
        std::memcpy(bytes.data() + 24, kCreated, sizeof(kCreated));
    }
    return bytes;
}

// Changes the tag only. The pixel numbers stay, so they are read as different colours from then
// on.
void ColorManager::assign_icc_profile(Document& document, std::vector<std::uint8_t> profile) const {
    document.color_state().icc_profile = std::move(profile);
}

PixelBuffer ColorManager::preview_rgb8(const Document&, const PixelBuffer& buffer, const ColorTransformSpec&) const {
    if (buffer.format() != PixelFormat::rgb8()) {
        throw std::invalid_argument("Color preview placeholder currently accepts RGB8 buffers only");
    }
    return buffer;
}

bool document_keeps_stored_colors(const Document& document) { return layers_keep_stored_colors(document.layers()); }

// Takes the pixels by value and hands them back converted to sRGB. Pixels already in sRGB return
// untouched in whatever format they have. Nothing comes back for an unusable profile or for a
// buffer that convert refuses, which includes an empty one under a non-sRGB profile.
std::optional<PixelBuffer> pixels_in_srgb(PixelBuffer pixels, std::span<const std::uint8_t> profile) {
    if (document_profile_is_srgb(profile)) {
        return pixels;
    }
    if (!is_usable_rgb_profile(profile)) {
        return std::nullopt;
    }
    // The empty target stands for sRGB.
    const std::optional<RgbProfileTransform> transform =
        RgbProfileTransform::create(profile, {}, RenderingIntent::relative_colorimetric, true);
    if (!transform || !transform->convert(pixels)) {
        return std::nullopt;
    }
    return pixels;
}

// The span borrows the document's own bytes and is valid only until that profile changes. It is
// empty for sRGB and for unusable bytes, so neither gets embedded.
std::span<const std::uint8_t> rgb_profile_to_embed(const Document& document) {
    const std::vector<std::uint8_t>& profile = document.color_state().icc_profile;
    return rgb_profile_needs_conversion(profile) ? std::span<const std::uint8_t>(profile)
                                                 : std::span<const std::uint8_t>();
}

// Converts layers, indexed palette and flat composite to the target profile and then retags the
// document. An absent result means that the document was not touched; the result also tells
// whether some layers kept colours in the old space.
std::optional<RgbProfileConversion> convert_document_rgb_profile(Document& document,
                                                                 std::span<const std::uint8_t> target_bytes,
                                                                 RenderingIntent intent, bool black_point_compensation,
                                                                 TextRasters text_rasters) {
    // Both are copies: `target_bytes` may point into the document's own profile, which is cleared
    // or replaced below.
    const std::vector<std::uint8_t> target(target_bytes.begin(), target_bytes.end());
    const std::vector<std::uint8_t> source = document.color_state().icc_profile;
    if ((!source.empty() && !is_usable_rgb_profile(source)) || (!target.empty() && !is_usable_rgb_profile(target))) {
        return std::nullopt;
    }
    const bool source_srgb = document_profile_is_srgb(source);
    const bool target_srgb = document_profile_is_srgb(target);
    RgbProfileConversion result;
    result.source_name = document_rgb_profile_name(source);
    result.target_name = target_srgb ? std::string("sRGB IEC61966-2.1") : document_rgb_profile_name(target);
    // Two different sRGB profiles need no pixel work; dropping the bytes is enough.
    if (source_srgb && target_srgb) {
        document.color_state().icc_profile.clear();
        return result;
    }
    // With identical bytes the pixels are already right and only the tag is written again.
    if (source != target) {
        std::optional<RgbProfileTransform> transform =
            RgbProfileTransform::create(source, target, intent, black_point_compensation);
        // The last point of refusal. A 32-bit document needs the matrix, and finding out midway
        // would leave some layers converted and others not.
        if (!transform || (document.color_state().depth == BitDepth::f32 && !transform->converts_linear())) {
            return std::nullopt;
        }
        convert_layers(document.layers(), *transform, text_rasters, result.kept_stored_colors);
        if (document.indexed_palette()) {
            for (RgbColor& color : document.indexed_palette()->colors) {
                color = transform->convert_color(color);
            }
        }
        std::optional<PixelBuffer>& composite = document.metadata().flat_composite;
        // A composite that cannot be converted is dropped, since its old numbers would show wrong
        // colours under the new profile.
        if (composite && !transform->convert(*composite)) {
            composite.reset();
        }
    }
    if (target_srgb) {
        document.color_state().icc_profile.clear();
    } else {
        document.color_state().icc_profile = target;
    }
    return result;
}

}  // namespace velmor
