#include "core/model/sample_access.h"
#include "core/model/deep_editing_override.h"

#include "core/model/sample_access_p.h"
#include "core/process/environment.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>

// The row kernels are written for the auto-vectoriser: the dynamic cost model
// lets -O2 builds vectorise them, and since nothing here reads floating-point
// exception flags, clamps followed by float-to-integer conversions may be
// if-converted. Neither option changes a result.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic", "no-trapping-math")
#endif

namespace velmor {
namespace {

constexpr const char* kRowAccessMessage = "Pixel row access is outside the buffer";

std::atomic<int> g_deep_editing_override{-1};
std::atomic<bool> g_deep_editing_default{true};

// Samples live in byte storage; memcpy keeps the access free of aliasing
// questions and still compiles to plain (vectorisable) loads and stores.
template <typename T>
inline T read_sample(const std::uint8_t* base, std::size_t index) noexcept {
    T value;
    std::memcpy(&value, base + index * sizeof(T), sizeof(T));
    return value;
}

template <typename T>
inline void write_sample(std::uint8_t* base, std::size_t index, T value) noexcept {
    std::memcpy(base + index * sizeof(T), &value, sizeof(T));
}

// Clamp written so that NaN lands on the lower bound and compilers emit min/max.
inline float clamp_nan_low(float v, float lo, float hi) noexcept {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

inline double clamp_nan_low(double v, double lo, double hi) noexcept {
    v = v > lo ? v : lo;
    return v < hi ? v : hi;
}

// NaN becomes 0, the infinities the largest floats.
inline float finite_sample(float v) noexcept {
    v = v == v ? v : 0.0f;
    v = v < FLT_MAX ? v : FLT_MAX;
    return v > -FLT_MAX ? v : -FLT_MAX;
}

// Nearest integer with halves up, for v ≥ 0; the fraction is exact, unlike v + 0.5.
inline int round_half_up(float v) noexcept {
    const int whole = static_cast<int>(v);
    return whole + (v - static_cast<float>(whole) >= 0.5f ? 1 : 0);
}

inline int round_half_up(double v) noexcept {
    const int whole = static_cast<int>(v);
    return whole + (v - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

inline std::uint8_t q8(float v) noexcept {
    return static_cast<std::uint8_t>(round_half_up(clamp_nan_low(v, 0.0f, 255.0f)));
}

inline std::uint16_t q16(float v) noexcept {
    return static_cast<std::uint16_t>(round_half_up(static_cast<double>(clamp_nan_low(v, 0.0f, 255.0f)) * 257.0));
}

inline float encode_255(float v) noexcept {
    return static_cast<float>(255.0 * srgb_encode(static_cast<double>(v) / 255.0));
}

inline float decode_255(float v) noexcept {
    return static_cast<float>(255.0 * srgb_decode(static_cast<double>(v) / 255.0));
}

// A 32-bit colour sample on the linear 0..255 scale; the product is kept
// finite as well, since the largest float times 255 would overflow.
inline float linear_from_f32(float f) noexcept {
    const float v = finite_sample(f) * 255.0f;
    return v < FLT_MAX ? (v > -FLT_MAX ? v : -FLT_MAX) : FLT_MAX;
}

inline float scaled_from_f32(float f) noexcept {
    return clamp_nan_low(f, 0.0f, 1.0f) * 255.0f;
}

void check_row_access(const PixelBuffer& buffer, int y, int x, int count, std::size_t span_size,
                      std::size_t floats_per_pixel) {
    if (y < 0 || x < 0 || count < 0 || y >= buffer.height() ||
        static_cast<long long>(x) + count > buffer.width()) {
        throw std::out_of_range(kRowAccessMessage);
    }
    if (span_size < static_cast<std::size_t>(count) * floats_per_pixel) {
        throw std::invalid_argument(kRowAccessMessage);
    }
}

// ---- RGBA loads ---------------------------------------------------------

// N = min(channels, 4) samples are read; Stride is the channel count when
// known at compile time (0: taken from `channels`).
template <typename T, int N, int Stride, typename ColorOp, typename PlainOp>
void load_rgba_pixels(const std::uint8_t* src, int channels, int count, float* out, ColorOp color,
                      PlainOp plain) noexcept {
    const std::size_t stride = Stride > 0 ? static_cast<std::size_t>(Stride) : static_cast<std::size_t>(channels);
    for (int i = 0; i < count; ++i) {
        const std::size_t base = static_cast<std::size_t>(i) * stride;
        float* o = out + 4 * static_cast<std::size_t>(i);
        if constexpr (N == 1) {
            const float v = plain(read_sample<T>(src, base));
            o[0] = v;
            o[1] = v;
            o[2] = v;
            o[3] = v;
        } else if constexpr (N == 2) {
            const float g = plain(read_sample<T>(src, base));
            o[0] = g;
            o[1] = g;
            o[2] = g;
            o[3] = plain(read_sample<T>(src, base + 1));
        } else {
            o[0] = color(read_sample<T>(src, base));
            o[1] = color(read_sample<T>(src, base + 1));
            o[2] = color(read_sample<T>(src, base + 2));
            if constexpr (N == 4) {
                o[3] = plain(read_sample<T>(src, base + 3));
            } else {
                o[3] = 255.0f;
            }
        }
    }
}

template <typename T, typename ColorOp, typename PlainOp>
void load_rgba_dispatch(const std::uint8_t* src, int channels, int count, float* out, ColorOp color,
                        PlainOp plain) noexcept {
    switch (channels) {
    case 1: load_rgba_pixels<T, 1, 1>(src, channels, count, out, color, plain); break;
    case 2: load_rgba_pixels<T, 2, 2>(src, channels, count, out, color, plain); break;
    case 3: load_rgba_pixels<T, 3, 3>(src, channels, count, out, color, plain); break;
    case 4: load_rgba_pixels<T, 4, 4>(src, channels, count, out, color, plain); break;
    default: load_rgba_pixels<T, 4, 0>(src, channels, count, out, color, plain); break;
    }
}

// ---- RGBA stores --------------------------------------------------------

template <typename T, int N, int Stride, typename ColorOp, typename AlphaOp>
void store_rgba_pixels(std::uint8_t* dst, int channels, int count, const float* in, ColorOp color,
                       AlphaOp alpha) noexcept {
    const std::size_t stride = Stride > 0 ? static_cast<std::size_t>(Stride) : static_cast<std::size_t>(channels);
    for (int i = 0; i < count; ++i) {
        const std::size_t base = static_cast<std::size_t>(i) * stride;
        const float* v = in + 4 * static_cast<std::size_t>(i);
        write_sample<T>(dst, base, color(v[0]));
        write_sample<T>(dst, base + 1, color(v[1]));
        write_sample<T>(dst, base + 2, color(v[2]));
        if constexpr (N == 4) {
            write_sample<T>(dst, base + 3, alpha(v[3]));
        }
    }
}

template <typename T, typename ColorOp, typename AlphaOp>
void store_rgba_dispatch(std::uint8_t* dst, int channels, int count, const float* in, ColorOp color,
                         AlphaOp alpha) noexcept {
    switch (channels) {
    case 3: store_rgba_pixels<T, 3, 3>(dst, channels, count, in, color, alpha); break;
    case 4: store_rgba_pixels<T, 4, 4>(dst, channels, count, in, color, alpha); break;
    default: store_rgba_pixels<T, 4, 0>(dst, channels, count, in, color, alpha); break;
    }
}

// ---- Depth conversion ---------------------------------------------------

// `color` already says whether channels 0..2 are colour samples.
template <typename S, typename D, typename ColorOp, typename PlainOp>
void convert_samples(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels, int channels, bool color,
                     ColorOp color_op, PlainOp plain_op) noexcept {
    const std::size_t stride = static_cast<std::size_t>(channels);
    if (!color) {
        const std::size_t n = pixels * stride;
        for (std::size_t i = 0; i < n; ++i) {
            write_sample<D>(dst, i, plain_op(read_sample<S>(src, i)));
        }
        return;
    }
    if (channels == 3) {
        const std::size_t n = pixels * 3;
        for (std::size_t i = 0; i < n; ++i) {
            write_sample<D>(dst, i, color_op(read_sample<S>(src, i)));
        }
        return;
    }
    if (channels == 4) {
        for (std::size_t p = 0; p < pixels; ++p) {
            const std::size_t base = p * 4;
            write_sample<D>(dst, base, color_op(read_sample<S>(src, base)));
            write_sample<D>(dst, base + 1, color_op(read_sample<S>(src, base + 1)));
            write_sample<D>(dst, base + 2, color_op(read_sample<S>(src, base + 2)));
            write_sample<D>(dst, base + 3, plain_op(read_sample<S>(src, base + 3)));
        }
        return;
    }
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t base = p * stride;
        for (std::size_t c = 0; c < stride; ++c) {
            const S s = read_sample<S>(src, base + c);
            write_sample<D>(dst, base + c, c < 3 ? color_op(s) : plain_op(s));
        }
    }
}

// The single-precision encoding of the 32 → 8 bit conversion.
inline float encode_f32_single(float v) noexcept {
    const float e = v <= 0.0031308f ? 12.92f * v : 1.055f * std::pow(v, 0.41666666f) - 0.055f;
    return clamp_nan_low(e, 0.0f, 1.0f);
}

}  // namespace

// ---- Transfer functions and tables --------------------------------------

double srgb_decode(double x) noexcept {
    x = clamp_nan_low(x, 0.0, 1.0);
    return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
}

double srgb_encode(double x) noexcept {
    x = clamp_nan_low(x, 0.0, 1.0);
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

const std::array<float, 256>& linear_from_u8_table() noexcept {
    struct Table {
        std::array<float, 256> values{};
        Table() noexcept {
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = static_cast<float>(srgb_decode(static_cast<double>(i) / 255.0) * 255.0);
            }
        }
    };
    static const Table table;
    return table.values;
}

const std::array<float, 65536>& linear_from_u16_table() noexcept {
    struct Table {
        std::array<float, 65536> values{};
        Table() noexcept {
            for (std::size_t i = 0; i < values.size(); ++i) {
                values[i] = static_cast<float>(srgb_decode(static_cast<double>(i) / 65535.0) * 255.0);
            }
        }
    };
    static const Table table;
    return table.values;
}

// ---- Deep-editing switch ------------------------------------------------

std::optional<bool> detail::deep_editing_from_text(const std::optional<std::string>& value) noexcept {
    if (!value || value->empty()) {
        return std::nullopt;
    }
    return *value != "0";
}

std::optional<bool> deep_editing_from_environment() {
    static const std::optional<bool> value =
        detail::deep_editing_from_text(environment_variable("VELMOR_DEEP_EDITING"));
    return value;
}

bool deep_editing_enabled() {
    const int forced = g_deep_editing_override.load(std::memory_order_relaxed);
    if (forced == 0 || forced == 1) {
        return forced == 1;
    }
    if (const auto from_environment = deep_editing_from_environment()) {
        return *from_environment;
    }
    return g_deep_editing_default.load(std::memory_order_relaxed);
}

void set_deep_editing_default(bool enabled) noexcept {
    g_deep_editing_default.store(enabled, std::memory_order_relaxed);
}

void set_deep_editing_override(std::optional<bool> enabled) noexcept {
    g_deep_editing_override.store(enabled ? (*enabled ? 1 : 0) : -1, std::memory_order_relaxed);
}

std::optional<bool> deep_editing_override() noexcept {
    const int forced = g_deep_editing_override.load(std::memory_order_relaxed);
    if (forced == 0 || forced == 1) {
        return forced == 1;
    }
    return std::nullopt;
}

// ---- Rows ---------------------------------------------------------------

void load_rgba_row(const PixelBuffer& buffer, int y, int x, int count, DeepDomain domain, std::span<float> out) {
    check_row_access(buffer, y, x, count, out.size(), 4);
    if (count == 0) {
        return;
    }
    const PixelFormat format = buffer.format();
    const int channels = format.channel_count;
    float* o = out.data();
    if (channels == 0) {
        for (int i = 0; i < count; ++i) {
            o[4 * i] = 0.0f;
            o[4 * i + 1] = 0.0f;
            o[4 * i + 2] = 0.0f;
            o[4 * i + 3] = 255.0f;
        }
        return;
    }
    const std::uint8_t* src = buffer.row(y).data() + static_cast<std::size_t>(x) * bytes_per_pixel(format);
    const bool linear = domain == DeepDomain::linear;
    switch (format.depth) {
    case BitDepth::u8: {
        const auto as_is = [](std::uint8_t b) noexcept { return static_cast<float>(b); };
        if (linear && channels >= 3) {
            const float* table = linear_from_u8_table().data();
            load_rgba_dispatch<std::uint8_t>(src, channels, count, o,
                                             [table](std::uint8_t b) noexcept { return table[b]; }, as_is);
        } else {
            load_rgba_dispatch<std::uint8_t>(src, channels, count, o, as_is, as_is);
        }
        break;
    }
    case BitDepth::u16: {
        const auto scaled = [](std::uint16_t s) noexcept { return static_cast<float>(s) / 257.0f; };
        if (linear && channels >= 3) {
            const float* table = linear_from_u16_table().data();
            load_rgba_dispatch<std::uint16_t>(src, channels, count, o,
                                              [table](std::uint16_t s) noexcept { return table[s]; }, scaled);
        } else {
            load_rgba_dispatch<std::uint16_t>(src, channels, count, o, scaled, scaled);
        }
        break;
    }
    case BitDepth::f32: {
        const auto clamped = [](float f) noexcept { return scaled_from_f32(f); };
        if (channels < 3) {
            load_rgba_dispatch<float>(src, channels, count, o, clamped, clamped);
        } else if (linear) {
            load_rgba_dispatch<float>(src, channels, count, o, [](float f) noexcept { return linear_from_f32(f); },
                                      clamped);
        } else {
            load_rgba_dispatch<float>(src, channels, count, o,
                                      [](float f) noexcept { return encode_255(linear_from_f32(f)); }, clamped);
        }
        break;
    }
    }
}

void store_rgba_row(PixelBuffer& buffer, int y, int x, int count, DeepDomain domain, std::span<const float> in) {
    check_row_access(buffer, y, x, count, in.size(), 4);
    const PixelFormat format = buffer.format();
    const int channels = format.channel_count;
    if (channels < 3) {
        throw std::invalid_argument("RGBA rows need a color buffer");
    }
    if (count == 0) {
        return;
    }
    std::uint8_t* dst = buffer.row(y).data() + static_cast<std::size_t>(x) * bytes_per_pixel(format);
    const float* v = in.data();
    const bool linear = domain == DeepDomain::linear;
    switch (format.depth) {
    case BitDepth::u8: {
        const auto plain = [](float f) noexcept { return q8(f); };
        if (linear) {
            store_rgba_dispatch<std::uint8_t>(dst, channels, count, v,
                                              [](float f) noexcept { return q8(encode_255(finite_sample(f))); },
                                              plain);
        } else {
            store_rgba_dispatch<std::uint8_t>(dst, channels, count, v, plain, plain);
        }
        break;
    }
    case BitDepth::u16: {
        const auto plain = [](float f) noexcept { return q16(f); };
        if (linear) {
            store_rgba_dispatch<std::uint16_t>(dst, channels, count, v,
                                               [](float f) noexcept { return q16(encode_255(finite_sample(f))); },
                                               plain);
        } else {
            store_rgba_dispatch<std::uint16_t>(dst, channels, count, v, plain, plain);
        }
        break;
    }
    case BitDepth::f32: {
        const auto alpha = [](float a) noexcept { return clamp_nan_low(a / 255.0f, 0.0f, 1.0f); };
        if (linear) {
            store_rgba_dispatch<float>(dst, channels, count, v,
                                       [](float f) noexcept { return finite_sample(f) / 255.0f; }, alpha);
        } else {
            store_rgba_dispatch<float>(
                dst, channels, count, v,
                [](float f) noexcept { return decode_255(finite_sample(f)) / 255.0f; }, alpha);
        }
        break;
    }
    }
}

namespace {

// Calls fn(i, sample index of pixel i); one-channel buffers get a loop with a
// unit stride known to the compiler.
template <typename Fn>
inline void for_each_channel0(std::size_t n, std::size_t stride, Fn fn) noexcept {
    if (stride == 1) {
        for (std::size_t i = 0; i < n; ++i) {
            fn(i, i);
        }
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            fn(i, i * stride);
        }
    }
}

}  // namespace

void load_coverage_row(const PixelBuffer& buffer, int y, int x, int count, std::span<float> out) {
    check_row_access(buffer, y, x, count, out.size(), 1);
    if (count == 0) {
        return;
    }
    const PixelFormat format = buffer.format();
    const std::size_t stride = format.channel_count;
    const std::uint8_t* src = buffer.row(y).data() + static_cast<std::size_t>(x) * bytes_per_pixel(format);
    float* o = out.data();
    const auto n = static_cast<std::size_t>(count);
    switch (format.depth) {
    case BitDepth::u8:
        for_each_channel0(n, stride, [&](std::size_t i, std::size_t s) noexcept {
            o[i] = static_cast<float>(read_sample<std::uint8_t>(src, s));
        });
        break;
    case BitDepth::u16:
        for_each_channel0(n, stride, [&](std::size_t i, std::size_t s) noexcept {
            o[i] = static_cast<float>(read_sample<std::uint16_t>(src, s)) / 257.0f;
        });
        break;
    case BitDepth::f32:
        for_each_channel0(n, stride, [&](std::size_t i, std::size_t s) noexcept {
            o[i] = scaled_from_f32(read_sample<float>(src, s));
        });
        break;
    }
}

void store_coverage_row(PixelBuffer& buffer, int y, int x, int count, std::span<const float> in) {
    check_row_access(buffer, y, x, count, in.size(), 1);
    if (count == 0) {
        return;
    }
    const PixelFormat format = buffer.format();
    const std::size_t stride = format.channel_count;
    std::uint8_t* dst = buffer.row(y).data() + static_cast<std::size_t>(x) * bytes_per_pixel(format);
    const float* v = in.data();
    const auto n = static_cast<std::size_t>(count);
    switch (format.depth) {
    case BitDepth::u8:
        for_each_channel0(n, stride, [&](std::size_t i, std::size_t s) noexcept {
            write_sample<std::uint8_t>(dst, s, q8(v[i]));
        });
        break;
    case BitDepth::u16:
        for_each_channel0(n, stride, [&](std::size_t i, std::size_t s) noexcept {
            write_sample<std::uint16_t>(dst, s, q16(v[i]));
        });
        break;
    case BitDepth::f32:
        for_each_channel0(n, stride, [&](std::size_t i, std::size_t s) noexcept {
            write_sample<float>(dst, s, clamp_nan_low(v[i] / 255.0f, 0.0f, 1.0f));
        });
        break;
    }
}

void invert_coverage(PixelBuffer& buffer) {
    const BitDepth depth = buffer.format().depth;
    auto& bytes = buffer.mutable_bytes();
    std::uint8_t* data = bytes.data();
    if (depth == BitDepth::f32) {
        const std::size_t n = bytes.size() / sizeof(float);
        for (std::size_t i = 0; i < n; ++i) {
            write_sample<float>(data, i, 1.0f - clamp_nan_low(read_sample<float>(data, i), 0.0f, 1.0f));
        }
        return;
    }
    // 255 − v per byte is also 65535 − s per 16-bit sample.
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = static_cast<std::uint8_t>(~data[i]);
    }
}

// ---- Single pixels ------------------------------------------------------

namespace {

float unit_sample(BitDepth depth, const std::uint8_t* p, std::size_t channel) noexcept {
    switch (depth) {
    case BitDepth::u8: return static_cast<float>(read_sample<std::uint8_t>(p, channel)) / 255.0f;
    case BitDepth::u16: return static_cast<float>(read_sample<std::uint16_t>(p, channel)) / 65535.0f;
    case BitDepth::f32: return clamp_nan_low(read_sample<float>(p, channel), 0.0f, 1.0f);
    }
    return 0.0f;
}

}  // namespace

float coverage_at(const PixelBuffer& buffer, int x, int y) {
    const std::uint8_t* p = buffer.pixel(x, y);
    return unit_sample(buffer.format().depth, p, 0);
}

float pixel_alpha_at(const PixelBuffer& buffer, int x, int y) {
    if (buffer.format().channel_count < 4) {
        return 1.0f;
    }
    const std::uint8_t* p = buffer.pixel(x, y);
    return unit_sample(buffer.format().depth, p, 3);
}

std::array<float, 4> load_pixel(PixelFormat format, const std::uint8_t* pixel) noexcept {
    std::array<float, 4> v{0.0f, 0.0f, 0.0f, 255.0f};
    const std::size_t n = std::min<std::size_t>(format.channel_count, 4);
    for (std::size_t c = 0; c < n; ++c) {
        switch (format.depth) {
        case BitDepth::u8: v[c] = static_cast<float>(read_sample<std::uint8_t>(pixel, c)); break;
        case BitDepth::u16: v[c] = static_cast<float>(read_sample<std::uint16_t>(pixel, c)) / 257.0f; break;
        case BitDepth::f32: {
            const float f = read_sample<float>(pixel, c);
            v[c] = c < 3 ? (f == f ? f : 0.0f) * 255.0f : scaled_from_f32(f);
            break;
        }
        }
    }
    return v;
}

void store_pixel(PixelFormat format, std::uint8_t* pixel, const std::array<float, 4>& value) noexcept {
    const std::size_t n = std::min<std::size_t>(format.channel_count, 4);
    for (std::size_t c = 0; c < n; ++c) {
        const float v = value[c];
        switch (format.depth) {
        case BitDepth::u8: write_sample<std::uint8_t>(pixel, c, q8(v)); break;
        case BitDepth::u16: write_sample<std::uint16_t>(pixel, c, q16(v)); break;
        case BitDepth::f32:
            write_sample<float>(pixel, c,
                                c < 3 ? (v == v ? v : 0.0f) / 255.0f : clamp_nan_low(v / 255.0f, 0.0f, 1.0f));
            break;
        }
    }
}

std::array<std::uint8_t, 4> display_rgba8_at(const PixelBuffer& buffer, int x, int y) {
    std::array<float, 4> v{};
    load_rgba_row(buffer, y, x, 1, DeepDomain::display, v);
    return {q8(v[0]), q8(v[1]), q8(v[2]), q8(v[3])};
}

// ---- Whole buffers ------------------------------------------------------

void detail::convert_depth_samples(const std::uint8_t* src, BitDepth from, std::uint8_t* dst, BitDepth to,
                                   std::size_t pixels, int channels, SampleKind kind) noexcept {
    const bool color = kind == SampleKind::color && channels >= 3;
    if (from == to) {
        std::memcpy(dst, src, pixels * static_cast<std::size_t>(channels) * bytes_per_channel(from));
        return;
    }
    if (from == BitDepth::u8 && to == BitDepth::u16) {
        const auto widen = [](std::uint8_t b) noexcept { return static_cast<std::uint16_t>(b * 257); };
        convert_samples<std::uint8_t, std::uint16_t>(src, dst, pixels, channels, false, widen, widen);
    } else if (from == BitDepth::u16 && to == BitDepth::u8) {
        // (s + 128) / 257 for every u16 s, in 16-bit lanes: the high half of
        // s × 65281, plus 128, shifted by 8.
        const auto narrow = [](std::uint16_t s) noexcept {
            const auto high = static_cast<std::uint16_t>((static_cast<std::uint32_t>(s) * 65281u) >> 16);
            return static_cast<std::uint8_t>((high + 128u) >> 8);
        };
        convert_samples<std::uint16_t, std::uint8_t>(src, dst, pixels, channels, false, narrow, narrow);
    } else if (from == BitDepth::u8 && to == BitDepth::f32) {
        const float* table = linear_from_u8_table().data();
        convert_samples<std::uint8_t, float>(
            src, dst, pixels, channels, color, [table](std::uint8_t b) noexcept { return table[b] / 255.0f; },
            [](std::uint8_t b) noexcept { return static_cast<float>(b) / 255.0f; });
    } else if (from == BitDepth::u16 && to == BitDepth::f32) {
        const float* table = linear_from_u16_table().data();
        convert_samples<std::uint16_t, float>(
            src, dst, pixels, channels, color, [table](std::uint16_t s) noexcept { return table[s] / 255.0f; },
            [](std::uint16_t s) noexcept { return static_cast<float>(s) / 65535.0f; });
    } else if (from == BitDepth::f32 && to == BitDepth::u8) {
        convert_samples<float, std::uint8_t>(
            src, dst, pixels, channels, color,
            [](float f) noexcept {
                const float v = encode_f32_single(clamp_nan_low(f, 0.0f, 1.0f));
                return static_cast<std::uint8_t>(round_half_up(v * 255.0f));
            },
            [](float f) noexcept {
                return static_cast<std::uint8_t>(round_half_up(clamp_nan_low(f, 0.0f, 1.0f) * 255.0f));
            });
    } else if (from == BitDepth::f32 && to == BitDepth::u16) {
        convert_samples<float, std::uint16_t>(
            src, dst, pixels, channels, color,
            [](float f) noexcept {
                const double v = srgb_encode(static_cast<double>(clamp_nan_low(f, 0.0f, 1.0f)));
                return static_cast<std::uint16_t>(round_half_up(v * 65535.0));
            },
            [](float f) noexcept {
                const double v = static_cast<double>(clamp_nan_low(f, 0.0f, 1.0f));
                return static_cast<std::uint16_t>(round_half_up(v * 65535.0));
            });
    }
}

PixelBuffer convert_pixel_buffer_depth(const PixelBuffer& source, BitDepth target, SampleKind kind) {
    const PixelFormat target_format = with_bit_depth(source.format(), target);
    if (source.empty()) {
        return PixelBuffer(source.width(), source.height(), target_format);
    }
    if (target == source.format().depth) {
        return source;
    }
    PixelBuffer result(source.width(), source.height(), target_format);
    const int channels = source.format().channel_count;
    const std::size_t source_stride = source.stride_bytes();
    const std::size_t target_stride = result.stride_bytes();
    const std::uint8_t* src = source.const_bytes().data();
    std::uint8_t* dst = result.mutable_bytes().data();
    const BitDepth source_depth = source.format().depth;
    const auto width = static_cast<std::size_t>(source.width());
    // Bands of at least about a quarter million samples pay for a thread.
    const std::size_t samples_per_row = std::max<std::size_t>(1, width * static_cast<std::size_t>(channels));
    const int min_rows = static_cast<int>(std::clamp<std::size_t>((1u << 18) / samples_per_row, 1, 1u << 20));
    parallel_for_row_bands(source.height(), hardware_worker_threads(), min_rows, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            detail::convert_depth_samples(src + static_cast<std::size_t>(y) * source_stride, source_depth,
                                          dst + static_cast<std::size_t>(y) * target_stride, target, width,
                                          channels, kind);
        }
    });
    return result;
}

void apply_eight_bit_edit_at_depth(PixelBuffer& buffer, const std::function<void(PixelBuffer&)>& edit) {
    const PixelFormat format = buffer.format();
    if (format.depth == BitDepth::u8) {
        edit(buffer);
        return;
    }
    const PixelBuffer before = convert_pixel_buffer_depth(buffer, BitDepth::u8, SampleKind::color);
    PixelBuffer after = before;
    edit(after);
    // A changed depth is a changed layout too: the byte comparison below only
    // makes sense between two 8-bit buffers of equal shape.
    if (after.width() != before.width() || after.height() != before.height() ||
        after.format().channel_count != before.format().channel_count ||
        after.format().depth != BitDepth::u8) {
        buffer = convert_pixel_buffer_depth(after, format.depth, SampleKind::color);
        return;
    }
    if (after.empty() || after.const_bytes().data() == before.const_bytes().data()) {
        return;
    }
    const std::size_t channels = format.channel_count;
    const std::size_t n = std::min<std::size_t>(channels, 4);
    const std::size_t deep_pixel_bytes = bytes_per_pixel(format);
    const std::size_t sample_bytes = bytes_per_channel(format.depth);
    // Gray 32-bit buffers carry no transfer in the 8-bit copy, so their deltas
    // are applied without one as well.
    const bool transfer = format.depth == BitDepth::f32 && channels >= 3;
    const PixelFormat touched{format.color_model, format.depth, static_cast<std::uint16_t>(n)};
    const auto width = static_cast<std::size_t>(buffer.width());
    for (int y = 0; y < buffer.height(); ++y) {
        const auto old_row = before.row(y);
        const auto new_row = after.row(y);
        if (std::memcmp(old_row.data(), new_row.data(), old_row.size()) == 0) {
            continue;
        }
        std::uint8_t* deep_row = buffer.row(y).data();
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t* b = old_row.data() + x * channels;
            const std::uint8_t* a = new_row.data() + x * channels;
            if (std::memcmp(b, a, n) == 0) {
                continue;
            }
            std::uint8_t* deep = deep_row + x * deep_pixel_bytes;
            std::array<float, 4> value = load_pixel(format, deep);
            for (std::size_t c = 0; c < n; ++c) {
                if (a[c] == b[c]) {
                    continue;
                }
                const bool colour = transfer && c < 3;
                float v;
                if (a[c] == 255) {
                    v = 255.0f;
                } else if (a[c] == 0) {
                    v = 0.0f;
                } else {
                    const float w = colour ? encode_255(value[c]) : value[c];
                    v = std::clamp(w + static_cast<float>(static_cast<int>(a[c]) - static_cast<int>(b[c])), 0.0f,
                                   255.0f);
                }
                value[c] = colour ? decode_255(v) : v;
            }
            // Only the changed channels are written, so unchanged ones keep
            // their exact deep value.
            std::array<std::uint8_t, 16> scratch{};
            store_pixel(touched, scratch.data(), value);
            for (std::size_t c = 0; c < n; ++c) {
                if (a[c] != b[c]) {
                    std::memcpy(deep + c * sample_bytes, scratch.data() + c * sample_bytes, sample_bytes);
                }
            }
        }
    }
}

// ---- HDR colours --------------------------------------------------------

double clamp_color_intensity_stops(double stops) noexcept {
    if (!std::isfinite(stops)) {
        return 0.0;
    }
    return std::clamp(stops, -10.0, 10.0);
}

float color_intensity_gain(double stops) noexcept {
    return static_cast<float>(std::exp2(clamp_color_intensity_stops(stops)));
}

std::array<double, 3> hdr_linear_color(const HdrColor& color) noexcept {
    const double gain = std::exp2(clamp_color_intensity_stops(color.intensity_stops));
    return {srgb_decode(color.color.r / 255.0) * gain, srgb_decode(color.color.g / 255.0) * gain,
            srgb_decode(color.color.b / 255.0) * gain};
}

namespace {

std::uint8_t byte_from_unit(double encoded) noexcept {
    return static_cast<std::uint8_t>(round_half_up(clamp_nan_low(255.0 * encoded, 0.0, 255.0)));
}

}  // namespace

HdrColor hdr_color_from_linear(const std::array<double, 3>& linear) noexcept {
    std::array<double, 3> l = linear;
    for (double& c : l) {
        if (!std::isfinite(c) || c < 0.0) {
            c = 0.0;
        }
    }
    const double m = std::max({l[0], l[1], l[2]});
    const double stops = m > 1.000001 ? std::clamp(std::log2(m), -10.0, 10.0) : 0.0;
    const double scale = std::exp2(stops);
    const auto channel = [scale](double c) noexcept { return byte_from_unit(srgb_encode(std::min(1.0, c / scale))); };
    return {RgbColor{channel(l[0]), channel(l[1]), channel(l[2])}, stops};
}

RgbColor hdr_preview_color(const HdrColor& color, double extra_stops) noexcept {
    const double e = color.intensity_stops + (std::isfinite(extra_stops) ? extra_stops : 0.0);
    const double gain = e < -40.0 ? std::exp2(-40.0) : std::exp2(std::min(e, 40.0));
    const auto channel = [gain](std::uint8_t byte) noexcept {
        return byte_from_unit(srgb_encode(clamp_nan_low(srgb_decode(byte / 255.0) * gain, 0.0, 1.0)));
    };
    return {channel(color.color.r), channel(color.color.g), channel(color.color.b)};
}

}  // namespace velmor
