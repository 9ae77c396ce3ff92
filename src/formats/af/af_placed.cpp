/*
 * Recovers the original image file embedded behind a bitmap and works out how pixels land on the
 * canvas under an affine matrix. decode_embedded_original follows the bitmap's Bckg field to a
 * container stream, parses that stream as a block tree of its own, and decodes the image bytes
 * found there into upright RGBA. layer_origin answers the cheap case, a matrix that only moves,
 * while resample_affine redraws the pixels for other invertible matrices. Before a strong
 * reduction it shrinks the source through box_reduce, which repeats box_halve_axis. Unusable input
 * gives an empty optional, and no state is kept between calls.
 */
#include <stb_image.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/process/environment.h"
#include "formats/af/af_reader_p.h"
#include "formats/heif/heif_reader.h"

namespace velmor::af {

namespace detail {

namespace {

// 512 MiB, which also fits the int length that stb_image takes, so the casts below cannot
// overflow.
constexpr std::uint64_t kMaxOriginalBytes = 536870912;
// 2^28 pixels, or 1 GiB at four bytes each. It limits both the decoded original and the output of
// resample_affine.
constexpr std::uint64_t kMaxPixels = 268435456;

void placed_trace(const char* reason) {
    if (trace_enabled()) {
        trace("[af] placed original: %s\n", reason);
    }
}

// Each missing link in the chain leaves a trace line and returns nothing. Exceptions from the
// stream or tree reading pass through to decode_embedded_original, which turns them into the same
// empty result.
std::optional<EmbeddedOriginal> decode_original(std::span<const std::uint8_t> file, const Container& container,
                                                const AfClass& bitmap) {
    const AfField* field = bitmap.field(tag("Bckg"));
    if (field == nullptr) {
        placed_trace("no Bckg field");
        return std::nullopt;
    }
    const auto* embedded = std::get_if<AfEmbedded>(&field->value);
    if (embedded == nullptr || embedded->stream_name.empty()) {
        placed_trace("Bckg is not an embedded stream reference");
        return std::nullopt;
    }
    const auto stream = container.streams.find(embedded->stream_name);
    if (stream == container.streams.end()) {
        placed_trace("Bckg stream is missing from the container");
        return std::nullopt;
    }
    const std::vector<std::uint8_t> bytes = extract_stream(file, stream->second, embedded->stream_name, nullptr);
    const AfDocument tree = parse_tree(bytes);
    if (!tree.root) {
        placed_trace("Bckg block tree has no root");
        return std::nullopt;
    }
    // Points into the tree and is not const, so the bytes can later be moved out instead of
    // copied. The first Data field decides: if it holds another type, get_if gives null and later
    // fields are not tried.
    std::vector<std::uint8_t>* blob = nullptr;
    for (AfField& entry : tree.root->fields) {
        if (entry.tag == tag("Data")) {
            blob = std::get_if<std::vector<std::uint8_t>>(&entry.value);
            break;
        }
    }
    if (blob == nullptr) {
        placed_trace("Bckg block tree has no Data bytes");
        return std::nullopt;
    }
    int width = 0;
    int height = 0;
    int components = 0;
    const auto failed = [] {
        placed_trace("original file bytes did not decode (not JPEG/PNG?)");
        return std::nullopt;
    };
    // The order matters: the size is checked before it is cast to int, and the dimensions come
    // from the header alone, so an oversized image is refused before its pixels are allocated. The
    // product is taken in 64 bits; 20000 x 20000 is 400 million pixels and is refused although
    // each side is allowed.
    if (blob->empty() || blob->size() > kMaxOriginalBytes ||
        stbi_info_from_memory(blob->data(), static_cast<int>(blob->size()), &width, &height, &components) == 0 ||
        width < 1 || width > 300000 || height < 1 || height > 300000 ||
        std::uint64_t(width) * std::uint64_t(height) > kMaxPixels) {
        return failed();
    }
    // The final 4 forces RGBA output whatever the file holds; components still reports the file's
    // own channel count.
    stbi_uc* decoded =
        stbi_load_from_memory(blob->data(), static_cast<int>(blob->size()), &width, &height, &components, 4);
    if (decoded == nullptr) {
        return failed();
    }
    std::vector<std::uint8_t> rgba(decoded, decoded + std::size_t(width) * std::size_t(height) * 4);
    stbi_image_free(decoded);
    // stb_image ignores EXIF orientation, so the turn is applied here. A missing field counts as
    // 1, upright, and values outside 2 to 8 change nothing. Orientations 5 to 8 swap the sides, so
    // width and height are taken again from the result: 4000 x 3000 with orientation 6 becomes
    // 3000 x 4000.
    const long long orientation = tree.root->int_field(tag("TifO"), 1);
    if (orientation >= 2 && orientation <= 8) {
        heif::OrientedPixels turned =
            heif::apply_exif_orientation(rgba, width, height, static_cast<int>(orientation), 4);
        width = turned.width;
        height = turned.height;
        rgba = std::move(turned.pixels);
    }
    EmbeddedOriginal original;
    original.pixels = PixelBuffer(width, height, PixelFormat::rgba8());
    std::memcpy(original.pixels.mutable_bytes().data(), rgba.data(), rgba.size());
    // The encoded bytes are kept as they were stored, without the turn applied to the pixels. The
    // move empties the Data field, so blob must not be read after this.
    original.file_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*blob));
    if (const AfClassPtr source = tree.root->child_class(tag("DSrc"))) {
        const std::string path = source->string_field(tag("Filn"));
        // Either separator ends the directory part, so "dir/a.jpg" gives "a.jpg"; a path without
        // one is used whole.
        const std::size_t slash = path.find_last_of("/\\");
        original.file_name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    return original;
}

}  // namespace

// The catch upholds noexcept: extract_stream throws on a bad stream, and a caller only sees that
// there is no original.
std::optional<EmbeddedOriginal> decode_embedded_original(std::span<const std::uint8_t> file, const Container& container,
                                                         const AfClass& bitmap) noexcept {
    try {
        return decode_original(file, container, bitmap);
    } catch (const std::exception& error) {
        if (trace_enabled()) {
            trace("[af] placed original: threw '%s'\n", error.what());
        }
        return std::nullopt;
    }
}

// A result means the pixels can be used unresampled at that position; nothing means the matrix
// scales, turns, shears or is out of range. A matrix without six entries counts as no offset.
// Fractions are rounded, halves away from zero: 10.4 gives 10 and -10.5 gives -11. The 1e9 limit
// keeps the result within int.
std::optional<std::array<int, 2>> layer_origin(const Matrix& m) {
    if (m.size() != 6) {
        return std::array<int, 2>{0, 0};
    }
    if (std::fabs(m[0] - 1) < 1e-6 && std::fabs(m[4] - 1) < 1e-6 && std::fabs(m[1]) < 1e-6 && std::fabs(m[3]) < 1e-6 &&
        std::isfinite(m[2]) && std::isfinite(m[5]) && std::fabs(m[2]) < 1e9 && std::fabs(m[5]) < 1e9) {
        return std::array<int, 2>{static_cast<int>(std::lround(m[2])), static_cast<int>(std::lround(m[5]))};
    }
    return std::nullopt;
}

// Averages neighbouring pairs along one axis. An odd length rounds up and its last pixel is paired
// with itself: width 5 gives 3, and output 2 reads pixel 4 twice. The source must be one byte per
// pixel for a mask and four otherwise, since the strides follow from that flag.
PixelBuffer box_halve_axis(const PixelBuffer& source, bool along_x, bool mask) {
    const int w = source.width();
    const int h = source.height();
    const int ow = along_x ? (w + 1) / 2 : w;
    const int oh = along_x ? h : (h + 1) / 2;
    const int channels = mask ? 1 : 4;
    PixelBuffer out(ow, oh, mask ? PixelFormat::gray8() : PixelFormat::rgba8());
    const std::uint8_t* in = source.const_bytes().data();
    std::uint8_t* dst = out.mutable_bytes().data();
    for (int y = 0; y < oh; ++y) {
        for (int x = 0; x < ow; ++x) {
            int px = x, py = y, qx = x, qy = y;
            if (along_x) {
                px = 2 * x;
                qx = std::min(2 * x + 1, w - 1);
            } else {
                py = 2 * y;
                qy = std::min(2 * y + 1, h - 1);
            }
            const std::uint8_t* p = in + (std::size_t(py) * w + px) * channels;
            const std::uint8_t* q = in + (std::size_t(qy) * w + qx) * channels;
            std::uint8_t* o = dst + (std::size_t(y) * ow + x) * channels;
            if (mask) {
                o[0] = static_cast<std::uint8_t>(std::lround((p[0] + q[0]) * 0.5));
                continue;
            }
            // Colour is weighted by alpha so that transparent pixels do not tint the result. Red
            // 200 at alpha 255 beside red 0 at alpha 0 gives red 200 at alpha 128, where a plain
            // average would give 100. Two fully transparent pixels give 0, which also avoids
            // dividing by zero.
            const int sum = p[3] + q[3];
            o[3] = static_cast<std::uint8_t>(std::lround(sum * 0.5));
            for (int c = 0; c < 3; ++c) {
                o[c] = sum > 0 ? static_cast<std::uint8_t>(std::lround(double(p[c] * p[3] + q[c] * q[3]) / double(sum)))
                               : 0;
            }
        }
    }
    return out;
}

PixelBuffer box_reduce(const PixelBuffer& source, int halvings_x, int halvings_y, bool mask) {
    PixelBuffer current = source;
    int done_x = 0;
    int done_y = 0;
    while (done_x < halvings_x) {
        current = box_halve_axis(current, true, mask);
        ++done_x;
    }
    while (done_y < halvings_y) {
        current = box_halve_axis(current, false, mask);
        ++done_y;
    }
    return current;
}

// Maps source pixels through the matrix into the smallest whole-pixel box that holds them, and
// returns that box with its canvas position. Each output pixel is mapped back into the source, so
// no holes appear.
std::optional<PlacedRaster> resample_affine(const PixelBuffer& source, const Matrix& m, bool mask) {
    if (m.size() != 6 || source.width() < 1 || source.height() < 1) {
        return std::nullopt;
    }
    const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
    // The inverse divides by the determinant, so a matrix that flattens the image to a line or
    // point is refused.
    const double det = a * e - b * d;
    if (!std::isfinite(det) || std::fabs(det) < 1e-9) {
        return std::nullopt;
    }
    const double w = source.width();
    const double h = source.height();
    const double xs[4] = {0, w, 0, w};
    const double ys[4] = {0, 0, h, h};
    // An affine map turns the rectangle into a parallelogram, so its four corners are enough to
    // bound it.
    double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x, min_y = min_x, max_y = -min_x;
    for (int i = 0; i < 4; ++i) {
        const double x = a * xs[i] + b * ys[i] + c;
        const double y = d * xs[i] + e * ys[i] + f;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            return std::nullopt;
        }
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    // Must come before the casts below, which are undefined for values that do not fit.
    if (std::fabs(min_x) > 1e9 || std::fabs(max_x) > 1e9 || std::fabs(min_y) > 1e9 || std::fabs(max_y) > 1e9) {
        return std::nullopt;
    }
    // Rounds outward so partly covered pixels are kept: 10.25 to 20.5 starts at 10 and is 11 wide.
    const long long x0 = static_cast<long long>(std::floor(min_x));
    const long long y0 = static_cast<long long>(std::floor(min_y));
    const long long ow = static_cast<long long>(std::ceil(max_x)) - x0;
    const long long oh = static_cast<long long>(std::ceil(max_y)) - y0;
    if (ow < 1 || ow > 300000 || oh < 1 || oh > 300000 || ow * oh > static_cast<long long>(kMaxPixels)) {
        return std::nullopt;
    }
    // Lengths of one source pixel step along x and y after the mapping, that is, the scale of each
    // axis.
    const double sx = std::hypot(a, d);
    const double sy = std::hypot(b, e);
    int nx = 0;
    // Bilinear sampling reads four neighbours, so a strong reduction would skip pixels without
    // these halvings. Scale 0.3 gets one, leaving 0.6, and 0.25 gets two. The shift test stops
    // before the side would fall below one pixel.
    while (std::ldexp(1.0, nx + 1) * sx <= 1 && (source.width() >> (nx + 1)) >= 1) {
        ++nx;
    }
    int ny = 0;
    while (std::ldexp(1.0, ny + 1) * sy <= 1 && (source.height() >> (ny + 1)) >= 1) {
        ++ny;
    }
    const PixelBuffer reduced = nx != 0 || ny != 0 ? box_reduce(source, nx, ny, mask) : source;
    const int rw = reduced.width();
    const int rh = reduced.height();
    const int channels = mask ? 1 : 4;
    const std::uint8_t* in = reduced.const_bytes().data();
    PlacedRaster placed;
    placed.pixels =
        PixelBuffer(static_cast<int>(ow), static_cast<int>(oh), mask ? PixelFormat::gray8() : PixelFormat::rgba8());
    placed.x = static_cast<int>(x0);
    placed.y = static_cast<int>(y0);
    std::uint8_t* out = placed.pixels.mutable_bytes().data();
    const double scale_x = std::ldexp(1.0, -nx);
    const double scale_y = std::ldexp(1.0, -ny);
    for (long long j = 0; j < oh; ++j) {
        for (long long i = 0; i < ow; ++i) {
            // Samples at the pixel centre. The inverse matrix gives source coordinates, scale_x
            // and scale_y carry them into the reduced image, and the last 0.5 turns centres into
            // indices. With an identity matrix shifted by 0.5, output pixel 1 gives u = 0.5, an
            // even blend of pixels 0 and 1.
            const double X = double(x0 + i) + 0.5 - c;
            const double Y = double(y0 + j) + 0.5 - f;
            const double u = ((e * X - b * Y) / det) * scale_x - 0.5;
            const double v = ((a * Y - d * X) / det) * scale_y - 0.5;
            const double xf = std::floor(u);
            const double yf = std::floor(v);
            const double fx = u - xf;
            const double fy = v - yf;
            const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
            const double nxs[4] = {xf, xf + 1, xf, xf + 1};
            const double nys[4] = {yf, yf, yf + 1, yf + 1};
            std::uint8_t* o = out + (std::size_t(j) * std::size_t(ow) + std::size_t(i)) * channels;
            if (mask) {
                double sum = 0;
                for (int k = 0; k < 4; ++k) {
                    // A mask repeats its edge values outside the source, so corners of the box
                    // beyond a turned mask are filled, not zero.
                    const int px = static_cast<int>(std::clamp(nxs[k], 0.0, double(rw - 1)));
                    const int py = static_cast<int>(std::clamp(nys[k], 0.0, double(rh - 1)));
                    sum += weights[k] * in[std::size_t(py) * rw + px];
                }
                o[0] = static_cast<std::uint8_t>(std::lround(std::clamp(sum, 0.0, 255.0)));
                continue;
            }
            double alpha = 0;
            double colour[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                // Colour neighbours outside the source add nothing, which fades the border to
                // transparent.
                if (nxs[k] < 0 || nys[k] < 0 || nxs[k] >= rw || nys[k] >= rh) {
                    continue;
                }
                const std::uint8_t* p = in + (std::size_t(nys[k]) * rw + std::size_t(nxs[k])) * 4;
                alpha += weights[k] * p[3];
                for (int ch = 0; ch < 3; ++ch) {
                    colour[ch] += weights[k] * (p[3] / 255.0) * p[ch];
                }
            }
            // The sums are premultiplied, so dividing by alpha restores the colour: 200 at full
            // alpha with weight 0.5 sums to 100 over 127.5 and gives 200 again. Nearly transparent
            // pixels are cleared rather than divided by a tiny alpha.
            if (alpha > 0.5) {
                for (int ch = 0; ch < 3; ++ch) {
                    o[ch] = static_cast<std::uint8_t>(std::clamp(std::lround(colour[ch] * 255 / alpha), 0L, 255L));
                }
                o[3] = static_cast<std::uint8_t>(std::lround(std::min(alpha, 255.0)));
            } else {
                o[0] = o[1] = o[2] = o[3] = 0;
            }
        }
    }
    return placed;
}

}  // namespace detail

}  // namespace velmor::af
