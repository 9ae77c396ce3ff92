#include "formats/psd/layer_channels.h"

#include "core/model/sample_access.h"
#include "formats/psd/channel_decode.h"
#include "formats/psd/color_mode_conversion.h"
#include "formats/psd/header.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace velmor::psd {

namespace {

constexpr std::uint64_t kMaxChannelPixels = std::uint64_t{1} << 36;
constexpr std::uint64_t kDeflateMaxRatio = 1032;
constexpr const char* kTruncated = "PSD layer channel data is truncated";
constexpr const char* kOutOfMemory = "There is not enough memory available to open this file.";

bool gray_like(std::uint16_t mode) noexcept {
    return mode == 0 || mode == 1 || mode == 2 || mode == 8;
}

// Whether compressed data of `length` bytes (code included) can hold
// `bytes` decoded bytes at deflate's largest ratio.
bool plausible(std::uint64_t pixels, std::uint64_t bytes, std::uint64_t length) noexcept {
    if (pixels > kMaxChannelPixels) {
        return false;
    }
    if (pixels == 0) {
        return true;
    }
    const std::uint64_t data = length - 2;
    if (data == 0) {
        return false;
    }
    if (data > std::numeric_limits<std::uint64_t>::max() / kDeflateMaxRatio) {
        return true;
    }
    return data * kDeflateMaxRatio >= bytes;
}

std::uint64_t pixels_of(const Rect& rect) noexcept {
    return std::uint64_t(std::max(rect.width, 0)) * std::uint64_t(std::max(rect.height, 0));
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

std::size_t deep_bytes(BitDepth depth) noexcept {
    return depth == BitDepth::f32 ? 4 : 2;
}

// Charges the bytes the record's buffers would take beyond canvas-sized
// ones; records within the canvas cost nothing.
void charge_off_canvas(const LayerRecord& record, const LayerChannelPlan& plan, LayerDecodeBudget& budget) {
    std::uint64_t per_pixel = 4 + plan.bytes_per_sample * 2;  // 8-bit buffer and one channel in flight
    if (plan.keep_deep_pixels) {
        per_pixel += 4 * deep_bytes(plan.deep_depth);
    }
    if (plan.color_mode == 4) {
        per_pixel += 4;
    }
    if (plan.capture_native_planes || plan.convert_deep_color_planes) {
        per_pixel += 4 * plan.bytes_per_sample;
    }
    const std::uint64_t mask_per_pixel = 2 + (plan.read_deep_samples ? 2 * plan.bytes_per_sample : 0);
    const auto excess = [&](std::uint64_t pixels) {
        return pixels > budget.canvas_pixels ? pixels - budget.canvas_pixels : 0;
    };
    std::uint64_t cost = saturating_mul(excess(pixels_of(record.bounds)), per_pixel);
    if (record.mask) {
        const std::uint64_t masks = excess(pixels_of(record.mask->rect)) +
                                    (record.mask->real ? excess(pixels_of(record.mask->real->rect)) : 0);
        cost = std::max(cost, cost + saturating_mul(masks, mask_per_pixel));
    }
    if (cost > budget.off_canvas_bytes_left) {
        throw std::runtime_error(kOutOfMemory);
    }
    budget.off_canvas_bytes_left -= cost;
}

LayerMask make_mask(const Rect& rect, PixelBuffer pixels, std::uint8_t default_color, bool disabled) {
    LayerMask mask;
    mask.bounds = rect;
    mask.pixels = std::move(pixels);
    mask.default_color = default_color;
    mask.disabled = disabled;
    mask.density = 255;
    mask.feather = 0.0;
    return mask;
}

// The mask pixels: 8-bit, or at the deep depth from the file's samples.
PixelBuffer mask_pixels(const Rect& rect, const std::vector<std::uint8_t>& plane8,
                        const std::vector<std::uint8_t>* samples, const LayerChannelPlan& plan) {
    if (samples != nullptr) {
        PixelBuffer deep(rect.width, rect.height, with_bit_depth(PixelFormat::gray8(), plan.deep_depth));
        store_native_plane(deep, 0, *samples, plan.depth);
        return deep;
    }
    PixelBuffer pixels(rect.width, rect.height, PixelFormat::gray8());
    std::span<std::uint8_t> out = pixels.data();
    std::copy_n(plane8.begin(), std::min(plane8.size(), out.size()), out.begin());
    return pixels;
}

}  // namespace

LayerDecodeBudget make_layer_decode_budget(std::uint64_t available, int canvas_width, int canvas_height) noexcept {
    LayerDecodeBudget budget;
    budget.off_canvas_bytes_left = std::max<std::uint64_t>(std::uint64_t{1} << 30, saturating_mul(available, 256));
    budget.canvas_pixels = std::uint64_t(std::max(canvas_width, 0)) * std::uint64_t(std::max(canvas_height, 0));
    return budget;
}

LayerChannelPlan make_layer_channel_plan(std::uint16_t color_mode, std::uint16_t depth, bool psb, bool keep_deep,
                                         const CmykColorConverter& converter) {
    LayerChannelPlan plan;
    plan.color_mode = color_mode;
    plan.depth = depth;
    plan.psb = psb;
    plan.bytes_per_sample = depth == 16 ? 2 : depth == 32 ? 4 : 1;
    plan.deep_depth = depth == 32 ? BitDepth::f32 : BitDepth::u16;
    plan.read_deep_samples = keep_deep && (depth == 16 || depth == 32);
    const bool gray = gray_like(color_mode);
    const bool has_gray_transform = converter.gray_transform != nullptr;
    plan.keep_deep_pixels = plan.read_deep_samples &&
                            (color_mode == 3 || depth == 16 || (gray && depth == 32 && !has_gray_transform));
    plan.convert_deep_color_planes = plan.read_deep_samples && depth == 16 &&
                                     (color_mode == 4 || color_mode == 9 || (gray && has_gray_transform));
    plan.capture_native_planes = (depth == 8 || (plan.read_deep_samples && depth == 16)) &&
                                 (color_mode == 4 || color_mode == 9 || color_mode == 1 || color_mode == 8);
    return plan;
}

DecodedLayerPixels decode_layer_channels(BigEndianReader& reader, const LayerRecord& record,
                                         const LayerChannelPlan& plan, const CmykColorConverter& converter,
                                         LayerDecodeBudget& budget, std::size_t* damaged_rows) {
    const std::uint16_t mode = plan.color_mode;
    const bool gray = gray_like(mode);
    const bool cmyk = mode == 4;
    const int w = std::max(record.bounds.width, 0);
    const int h = std::max(record.bounds.height, 0);
    const std::uint64_t n = std::uint64_t(w) * std::uint64_t(h);
    const std::uint64_t bytes = n * plan.bytes_per_sample;

    // 1. Presence.
    std::uint64_t total = 0;
    for (const LayerChannelInfo& channel : record.channels) {
        total += std::min<std::uint64_t>(channel.length, std::uint64_t{1} << 62);
        if (total > reader.remaining()) {
            throw std::runtime_error(kTruncated);
        }
    }

    // 2. Plausibility of the whole record.
    bool has_color = false;
    bool has_transparency = false;
    bool passes = false;
    for (const LayerChannelInfo& channel : record.channels) {
        if (channel.id >= 0 && is_source_color_channel(static_cast<std::uint16_t>(channel.id), mode)) {
            has_color = true;
        }
        if (channel.id == kChannelTransparency) {
            has_transparency = true;
        }
        if (channel.id != kChannelUserMask && channel.id != kChannelRealUserMask && channel.length >= 2 &&
            plausible(n, bytes, channel.length)) {
            passes = true;
        }
    }
    if (!passes) {
        if (n <= kMaxChannelPixels && budget.expansion_allowance >= bytes) {
            budget.expansion_allowance -= bytes;
        } else {
            throw std::runtime_error(kTruncated);
        }
    }
    charge_off_canvas(record, plan, budget);

    // 3. Buffers.
    DecodedLayerPixels out;
    out.has_transparency = has_transparency;
    const PixelFormat format = (has_transparency || !has_color) ? PixelFormat::rgba8() : PixelFormat::rgb8();
    out.pixels = PixelBuffer(w, h, format);
    if (plan.keep_deep_pixels) {
        out.deep = PixelBuffer(w, h, with_bit_depth(format, plan.deep_depth));
        if (has_transparency && w > 0) {
            const std::vector<float> white(std::size_t(w) * 4, 255.0f);
            for (int y = 0; y < h; ++y) {
                store_rgba_row(*out.deep, y, 0, w, deep_domain_for(plan.deep_depth), white);
            }
        }
    }
    if (has_transparency) {
        std::span<std::uint8_t> data = out.pixels.data();
        for (std::size_t i = 3; i < data.size(); i += 4) {
            data[i] = 255;
        }
    }
    std::array<std::vector<std::uint8_t>, 4> cmyk_planes;
    if (cmyk) {
        for (auto& plane : cmyk_planes) {
            plane.assign(n, 0);
        }
    }
    std::vector<std::uint8_t> gray_plane;
    const std::size_t pixel_channels = out.pixels.format().channel_count;

    // 4. Channels.
    for (const LayerChannelInfo& channel : record.channels) {
        if (channel.length == 0) {
            continue;
        }
        if (channel.length == 1) {
            throw std::runtime_error("Invalid PSD layer channel length");
        }
        if (channel.length > reader.remaining()) {
            throw std::runtime_error(kTruncated);
        }
        BigEndianReader sub(reader.read_span(static_cast<std::size_t>(channel.length)));
        const std::uint16_t compression = sub.read_u16();
        const std::int16_t id = channel.id;

        Rect size = Rect::from_size(w, h);
        if (id == kChannelRealUserMask) {
            if (!record.mask || !record.mask->real || compression > 3) {
                continue;
            }
            size = record.mask->real->rect;
        } else {
            if (compression > 3) {
                continue;
            }
            if (id == kChannelUserMask && record.mask) {
                size = record.mask->rect;
            }
        }
        const int cw = std::max(size.width, 0);
        const int ch = std::max(size.height, 0);
        const std::uint64_t n_channel = std::uint64_t(cw) * std::uint64_t(ch);
        const std::uint64_t bytes_channel = n_channel * plan.bytes_per_sample;
        const std::uint64_t data_length = channel.length - 2;
        if (!plausible(n_channel, bytes_channel, channel.length)) {
            if (damaged_rows != nullptr) {
                *damaged_rows += std::size_t(ch);
            }
            continue;
        }
        if (compression == 0 && data_length < bytes_channel) {
            throw std::runtime_error(kTruncated);
        }

        const bool color = id >= 0 && is_source_color_channel(static_cast<std::uint16_t>(id), mode);
        ChannelDecodeInfo info;
        info.depth = plan.depth;
        info.color_channel = color;
        info.compressed_length = data_length;
        std::vector<std::uint8_t> samples;
        std::vector<std::uint8_t> plane;
        try {
            if (plan.read_deep_samples) {
                samples = read_channel_samples(sub, compression, cw, ch, plan.psb, info, damaged_rows);
                plane = convert_channel_to_8bit(samples, plan.depth, color);
            } else {
                plane = read_channel_data(sub, compression, cw, ch, plan.psb, info, damaged_rows);
            }
        } catch (const std::runtime_error&) {
            if (damaged_rows != nullptr) {
                *damaged_rows += std::size_t(ch);
            }
            continue;
        }

        if (id == kChannelUserMask && record.mask) {
            const LayerRecordMask& mask = *record.mask;
            out.user_mask = make_mask(mask.rect,
                                      mask_pixels(mask.rect, plane, plan.read_deep_samples ? &samples : nullptr, plan),
                                      mask.default_color, mask.disabled);
            continue;
        }
        if (id == kChannelRealUserMask) {
            if (plane.size() < n_channel) {
                continue;
            }
            const LayerRecordRealMask& real = *record.mask->real;
            out.real_user_mask = make_mask(
                real.rect, mask_pixels(real.rect, plane, plan.read_deep_samples ? &samples : nullptr, plan),
                real.default_color, real.disabled);
            continue;
        }

        int target = -1;
        if (id >= 0 && id <= 2) {
            target = id;
        } else if (id == kChannelTransparency) {
            target = 3;
        }
        const bool complete_samples = samples.size() >= n_channel * plan.bytes_per_sample;
        if (plan.keep_deep_pixels && complete_samples) {
            PixelBuffer& deep = *out.deep;
            if (gray && id == 0) {
                for (std::size_t c = 0; c < 3; ++c) {
                    store_native_plane(deep, c, samples, plan.depth);
                }
            } else if (target >= 0 && std::size_t(target) < deep.format().channel_count && (target == 3 || !gray)) {
                store_native_plane(deep, std::size_t(target), samples, plan.depth);
            }
            if ((plan.convert_deep_color_planes || plan.capture_native_planes) && color && id <= 3) {
                out.native_planes[std::size_t(id)] = std::move(samples);
            }
        } else if (plan.depth == 8 && plan.capture_native_planes && color && id <= 3) {
            out.native_planes[std::size_t(id)] = plane;
        }

        if (cmyk) {
            if (id >= 0 && id <= 3 && plane.size() == n) {
                cmyk_planes[std::size_t(id)] = std::move(plane);
            } else if (id == kChannelTransparency) {
                std::span<std::uint8_t> data = out.pixels.data();
                for (std::size_t i = 0; i < std::min<std::uint64_t>(n, plane.size()); ++i) {
                    data[i * 4 + 3] = plane[i];
                }
            }
        } else if (gray) {
            if (id == 0 && plane.size() == n) {
                gray_plane = std::move(plane);
            } else if (id == kChannelTransparency) {
                std::span<std::uint8_t> data = out.pixels.data();
                for (std::size_t i = 0; i < std::min<std::uint64_t>(n, plane.size()); ++i) {
                    data[i * 4 + 3] = plane[i];
                }
            }
        } else if (target >= 0 && std::size_t(target) < pixel_channels) {
            std::span<std::uint8_t> data = out.pixels.data();
            const std::size_t count = std::min<std::uint64_t>(n, plane.size());
            for (std::size_t i = 0; i < count; ++i) {
                data[i * pixel_channels + std::size_t(target)] = plane[i];
            }
        }
    }

    // 5. Colour conversion of the 8-bit buffer.
    if (cmyk) {
        convert_cmyk_planes_to_rgb(out.pixels, cmyk_planes[0].data(), cmyk_planes[1].data(), cmyk_planes[2].data(),
                                   cmyk_planes[3].data(), n, converter.cmyk_transform);
    } else if (gray && gray_plane.size() == n && n > 0) {
        convert_gray_plane_to_rgb(out.pixels, gray_plane.data(), n, converter.gray_transform);
        if (converter.duotone_ramp != nullptr) {
            std::span<std::uint8_t> data = out.pixels.data();
            for (std::size_t i = 0; i < n; ++i) {
                const RgbColor& color = (*converter.duotone_ramp)[gray_plane[i]];
                std::uint8_t* pixel = data.data() + i * pixel_channels;
                pixel[0] = color.r;
                pixel[1] = color.g;
                pixel[2] = color.b;
            }
        }
    } else if (mode == 9 && has_color) {
        convert_lab_pixels_to_rgb(out.pixels);
    }
    return out;
}

void finish_deep_layer_pixels(DecodedLayerPixels& decoded, const LayerChannelPlan& plan,
                              const CmykColorConverter& converter) {
    if (!plan.keep_deep_pixels || !decoded.deep) {
        return;
    }
    if (plan.convert_deep_color_planes) {
        std::vector<std::vector<std::uint8_t>> planes(4);
        for (std::size_t i = 0; i < 4; ++i) {
            planes[i] = std::move(decoded.native_planes[i]);
        }
        convert_16_bit_color_planes_to_rgb(*decoded.deep, planes, plan.color_mode, converter);
        for (std::size_t i = 0; i < 4; ++i) {
            decoded.native_planes[i] = std::move(planes[i]);
        }
    }
}

}  // namespace velmor::psd
