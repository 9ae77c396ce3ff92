// Decoding the tiles of every paint layer on parallel workers, then each
// layer's samples into the document's RGBA format. The declared tile counts
// are charged to the read's budget before anything is decoded, and each
// layer's real size on top of its estimate as it is decoded, so the pixels of
// one read never pass the budget whatever the tiles claim.

#include "core/color/rgb_profile.h"
#include "core/model/sample_access.h"
#include "core/process/parallel_rows.h"
#include "core/process/worker_threads.h"
#include "formats/kra/kra_document_p.h"
#include "formats/ora/ora_fanout_p.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace velmor::kra::detail {

namespace {

// Turns a tree of layer nodes holding packed tile bytes into nodes holding finished RGBA pixels.
// decide_linear has to run first, because conversion reads the linear flag it sets on each paint
// node; it also gathers colour flags in the shared ReadState. decode_paint_layers then reserves
// budget for the layers, unpacks them on workers that share one atomic counter, and converts them
// one after another on the calling thread, splitting only the rows of a layer. A layer that cannot
// be unpacked or converted is named in a notice list and gets no pixels here, while a budget too
// small for the estimates or for growing a layer throws.
constexpr std::uint64_t kPixelsPerDeclaredTile = 4096;
constexpr int kDeclarationLines = 8;

constexpr int kBandRows = 16;

// Picks nodes by whether they hold tile bytes, not by kind, and lists a parent before its
// children. The pointers lead into the node vectors, so those must not be resized while the list
// or the Work items built from it are in use.
void collect_paint(std::vector<Node>& nodes, std::vector<Node*>& out) {
    for (Node& node : nodes) {
        if (!node.tile_data.empty()) {
            out.push_back(&node);
        }
        collect_paint(node.children, out);
    }
}

// The tile count of the first "DATA " line among the first eight lines.
std::uint64_t declared_tiles(const std::vector<std::uint8_t>& data) {
    // Each step takes one line and moves past its newline: for "DATA 3" the length is 6 and the
    // next line starts 7 bytes on. A last line without a newline runs to the end of the data,
    // which puts pos one past the size and ends the loop.
    std::size_t pos = 0;
    for (int line = 0; line < kDeclarationLines && pos < data.size(); ++line) {
        const auto* start = data.data() + pos;
        const void* found = std::memchr(start, '\n', data.size() - pos);
        const std::size_t length =
            found == nullptr ? data.size() - pos : static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - start);
        const std::string_view text(reinterpret_cast<const char*>(start), length);
        if (text.size() >= 5 && text.starts_with("DATA ")) {
            const auto value = parse_number(text.substr(5));
            if (!value || *value <= 0.0) {
                return 0;
            }
            // Capping at 2^32 before the cast keeps a huge declared number within the integer's
            // range. Multiplied by 4096 pixels per tile, the largest estimate is then 2^44, far
            // from overflowing 64 bits.
            return static_cast<std::uint64_t>(std::min(*value, 4294967296.0));
        }
        pos += length + 1;
    }
    return 0;
}

// One layer's decoding job. Each worker touches only the item at its own index, so these fields
// need no lock; the error text is read back after all workers are done.
struct Work {
    Node* node = nullptr;
    std::vector<std::uint8_t> default_pixel;
    std::uint64_t estimate = 0;
    std::string error;
};

// Takes what the decoded size needs beyond the layer's estimate.
bool charge_shared(std::atomic<std::uint64_t>& remaining, std::uint64_t estimate, std::uint64_t pixels) {
    const std::uint64_t extra = pixels > estimate ? pixels - estimate : 0;
    std::uint64_t available = remaining.load();
    do {
        if (extra > available) {
            return false;
        }
    } while (!remaining.compare_exchange_weak(available, available - extra));
    return true;
}

// Runs on a worker thread. The result goes into the node's raw image and a failure into the item's
// error, to be reported later by the calling thread, since the notice lists in ReadState are not
// locked here.
void decode_one(Work& item, std::atomic<std::uint64_t>& remaining) {
    Node& node = *item.node;
    const ColorSpace& space = node.sample_source.color_space;
    const std::uint64_t estimate = item.estimate;
    const PixelCharge charge = [&remaining, estimate](std::uint64_t pixels) {
        return charge_shared(remaining, estimate, pixels);
    };
    node.raw = read_tiles(node.tile_data, space.channels() * space.sample_bytes(), item.default_pixel, node.x, node.y,
                          TileReadLimits{}, charge, item.error);
    // Swapping with an empty vector gives the memory back at once, where clear() would keep the
    // capacity. Packed bytes of finished layers therefore do not pile up beside the decoded
    // images.
    std::vector<std::uint8_t>().swap(node.tile_data);
}

// One stored sample on the 0..1 scale; float samples as stored, but 0 when
// they are not finite (half floats too).
float sample_at(const std::uint8_t* pixel, int index, SampleType type) noexcept {
    switch (type) {
        case SampleType::u8:
            return static_cast<float>(pixel[index]) / 255.0f;
        case SampleType::u16: {
            std::uint16_t value = 0;
            // Copied bytewise because a sample inside the byte buffer need not be aligned for its
            // type.
            std::memcpy(&value, pixel + index * 2, 2);
            return static_cast<float>(value) / 65535.0f;
        }
        case SampleType::f16: {
            std::uint16_t value = 0;
            std::memcpy(&value, pixel + index * 2, 2);
            const float decoded = half_to_float(value);
            return std::isfinite(decoded) ? decoded : 0.0f;
        }
        case SampleType::f32: {
            float value = 0.0f;
            std::memcpy(&value, pixel + index * 4, 4);
            return std::isfinite(value) ? value : 0.0f;
        }
    }
    return 0.0f;
}

// NaN is tested first because std::clamp compares with it, finds neither bound crossed and would
// hand it back, and rounding NaN to an integer has no usable result.
float clamp01(float value) noexcept { return std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

// An ink amount as 16-bit reversed ink (65535: no ink).
std::uint16_t reversed_ink(const std::uint8_t* pixel, int index, SampleType type) noexcept {
    float ink = sample_at(pixel, index, type);
    if (type == SampleType::f16 || type == SampleType::f32) {
        // Float ink is stored as a percentage, integer ink is already on the 0..1 scale. A float
        // 25.0 becomes 0.25, and (1 - 0.25) * 65535 rounds to 49151.
        ink /= 100.0f;
    }
    return static_cast<std::uint16_t>(std::lround((1.0f - clamp01(ink)) * 65535.0f));
}

// Keeps one transform per distinct profile, keyed by the profile's bytes, so layers sharing a
// profile build it once. A profile that yields no transform falls back to the default one under
// its own key. The returned pointer leads into the state's map, which is changed here without a
// lock: call this before the row workers start, not from inside them.
const CmykToRgbTransform* cmyk_transform(const SampleSource& source, ReadState& state) {
    std::optional<CmykToRgbTransform>& entry =
        state.cmyk_transforms[std::string(source.profile.begin(), source.profile.end())];
    if (!entry) {
        entry = CmykToRgbTransform::from_icc_profile(source.profile.empty() ? std::span(default_cmyk_profile())
                                                                            : std::span(source.profile));
        if (!entry) {
            entry = CmykToRgbTransform::from_icc_profile(default_cmyk_profile());
        }
    }
    return entry ? &*entry : nullptr;
}

// Converts RGBA floats (0..1, or linear light when `linear`) to the document's
// samples, as many pixels as `row` holds.
void encode_row(const float* rgba, int count, bool linear, bool u8_lookup, BitDepth depth, std::uint8_t* out) {
    const auto& table_u8 = linear_from_u8_table();
    const auto& table_u16 = linear_from_u16_table();
    for (int x = 0; x < count; ++x) {
        const float* in = rgba + static_cast<std::size_t>(x) * 4;
        const float alpha = clamp01(in[3]);
        if (depth == BitDepth::f32) {
            float values[4];
            for (int c = 0; c < 3; ++c) {
                if (linear) {
                    // Linear colours pass through unclamped, so values above 1 or below 0 survive
                    // in an f32 document.
                    values[c] = in[c];
                } else if (u8_lookup) {
                    // The input came from a byte divided by 255, so scaling and rounding recover
                    // that byte exactly and pick its own table entry. The clamp keeps the index
                    // within 0..255.
                    values[c] = table_u8[static_cast<std::size_t>(std::lround(clamp01(in[c]) * 255.0f))] / 255.0f;
                } else {
                    values[c] = table_u16[static_cast<std::size_t>(std::lround(clamp01(in[c]) * 65535.0f))] / 255.0f;
                }
            }
            values[3] = alpha;
            std::memcpy(out + static_cast<std::size_t>(x) * 16, values, 16);
            continue;
        }
        const float scale = depth == BitDepth::u16 ? 65535.0f : 255.0f;
        std::uint16_t values[4];
        for (int c = 0; c < 3; ++c) {
            // The comparison sends negative values and NaN alike to 0 before the curve is applied.
            const float v = linear ? static_cast<float>(srgb_encode(in[c] > 0.0f ? in[c] : 0.0)) : clamp01(in[c]);
            values[c] = static_cast<std::uint16_t>(std::lround(v * scale));
        }
        values[3] = static_cast<std::uint16_t>(std::lround(alpha * scale));
        if (depth == BitDepth::u16) {
            std::memcpy(out + static_cast<std::size_t>(x) * 8, values, 8);
        } else {
            for (int c = 0; c < 4; ++c) {
                out[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] =
                    static_cast<std::uint8_t>(values[c]);
            }
        }
    }
}

// The layer's samples in the document's format; none when its colour model
// cannot be converted.
std::optional<PixelBuffer> convert_samples(const Node& node, const RawImage& raw, BitDepth depth, ReadState& state) {
    const ColorSpace& space = node.sample_source.color_space;
    PixelBuffer out(raw.width, raw.height, with_bit_depth(PixelFormat::rgba8(), depth));
    // An empty layer yields an empty buffer whatever its colour model, so it is not reported as
    // unreadable and no transform is built for it.
    if (raw.width == 0 || raw.height == 0) {
        return out;
    }
    const auto pixel_size = static_cast<std::size_t>(raw.pixel_size);
    const auto width = static_cast<std::size_t>(raw.width);
    const std::size_t stride = out.stride_bytes();
    std::uint8_t* const target = out.data().data();
    const std::uint8_t* const source = raw.pixels.data();
    const bool integer = space.sample == SampleType::u8 || space.sample == SampleType::u16;
    // Shortcut for samples that already have the document's depth and need no curve: the values
    // are copied bit for bit and only the channel order changes. A linear profile rules it out,
    // since its colours still have to be encoded.
    if (space.model == ColorModel::rgba && !node.linear &&
        ((depth == BitDepth::u8 && space.sample == SampleType::u8) ||
         (depth == BitDepth::u16 && space.sample == SampleType::u16))) {
        const std::size_t bytes = space.sample == SampleType::u8 ? 1 : 2;
        parallel_for_row_bands(raw.height, hardware_worker_threads(), kBandRows, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const std::uint8_t* in = source + static_cast<std::size_t>(y) * width * pixel_size;
                std::uint8_t* row = target + static_cast<std::size_t>(y) * stride;
                if (bytes == 1) {
                    for (std::size_t x = 0; x < width; ++x) {
                        const std::uint8_t* p = in + x * 4;
                        std::uint8_t* o = row + x * 4;
                        // Integer samples are stored blue, green, red, alpha, so the first and
                        // third change places. Stored bytes 10, 20, 30, 255 come out as 30, 20,
                        // 10, 255.
                        o[0] = p[2];
                        o[1] = p[1];
                        o[2] = p[0];
                        o[3] = p[3];
                    }
                    continue;
                }
                for (std::size_t x = 0; x < width; ++x) {
                    const std::uint8_t* p = in + x * 8;
                    std::uint8_t* o = row + x * 8;
                    std::memcpy(o, p + 4, 2);
                    std::memcpy(o + 2, p + 2, 2);
                    std::memcpy(o + 4, p, 2);
                    std::memcpy(o + 6, p + 6, 2);
                }
            }
        });
        return out;
    }
    const CmykToRgbTransform* cmyk = nullptr;
    std::optional<LabToRgbTransform> lab;
    // Transforms are prepared here, before the rows are split, so the workers only read them and a
    // model that cannot be converted is turned down before any row is written.
    switch (space.model) {
        case ColorModel::rgba:
        case ColorModel::gray:
            break;
        case ColorModel::cmyk:
            cmyk = cmyk_transform(node.sample_source, state);
            if (cmyk == nullptr) {
                return std::nullopt;
            }
            break;
        case ColorModel::lab:
            // Only 16-bit Lab gets through, because the rows below copy its samples as 16-bit
            // words straight into the transform's input. The assignment inside the condition also
            // catches a transform that could not be created.
            if (space.sample != SampleType::u16 || !(lab = LabToRgbTransform::create())) {
                return std::nullopt;
            }
            break;
        case ColorModel::alpha:
        case ColorModel::other:
            return std::nullopt;
    }
    // Float samples count as linear by their type alone, which is why decide_node can leave the
    // node's own flag false for them.
    const bool linear = node.linear || !integer;
    const bool u8_lookup = space.model == ColorModel::rgba && space.sample == SampleType::u8;
    parallel_for_row_bands(raw.height, hardware_worker_threads(), kBandRows, [&](int begin, int end) {
        // Scratch rows belong to one band, so concurrent bands never write to the same buffer.
        // Four words per pixel is the larger need, that of CMYK; Lab uses three of them.
        std::vector<float> rgba(width * 4);
        std::vector<std::uint16_t> words_in(width * 4);
        std::vector<std::uint16_t> words_out(width * 3);
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* in = source + static_cast<std::size_t>(y) * width * pixel_size;
            if (cmyk != nullptr || lab) {
                const std::size_t channels = cmyk != nullptr ? 4 : 3;
                for (std::size_t x = 0; x < width; ++x) {
                    const std::uint8_t* p = in + x * pixel_size;
                    for (std::size_t c = 0; c < channels; ++c) {
                        if (cmyk != nullptr) {
                            words_in[x * 4 + c] = reversed_ink(p, static_cast<int>(c), space.sample);
                        } else {
                            // Lab words are packed three to a pixel with the alpha left out, while
                            // CMYK uses a step of four. The step has to match what the transform
                            // reads, or the channels of neighbouring pixels would mix.
                            std::memcpy(&words_in[x * 3 + c], p + c * 2, 2);
                        }
                    }
                }
                if (cmyk != nullptr) {
                    cmyk->convert16(words_in.data(), words_out.data(), width);
                } else {
                    lab->convert16(words_in.data(), words_out.data(), width);
                }
            }
            for (std::size_t x = 0; x < width; ++x) {
                const std::uint8_t* p = in + x * pixel_size;
                float* o = rgba.data() + x * 4;
                switch (space.model) {
                    case ColorModel::rgba:
                        if (integer) {
                            // Integer RGBA is stored blue first and float RGBA red first, so only
                            // the integer case reads the colours in reverse.
                            o[0] = sample_at(p, 2, space.sample);
                            o[1] = sample_at(p, 1, space.sample);
                            o[2] = sample_at(p, 0, space.sample);
                        } else {
                            o[0] = sample_at(p, 0, space.sample);
                            o[1] = sample_at(p, 1, space.sample);
                            o[2] = sample_at(p, 2, space.sample);
                        }
                        o[3] = sample_at(p, 3, space.sample);
                        break;
                    case ColorModel::gray:
                        o[0] = o[1] = o[2] = sample_at(p, 0, space.sample);
                        o[3] = sample_at(p, 1, space.sample);
                        break;
                    // Only CMYK and Lab arrive here, as alpha and other have already returned. The
                    // colours come from the transformed row, but alpha did not go through the
                    // transform and is read from the stored pixel, at index 4 after four inks or
                    // index 3 after three Lab channels.
                    default:
                        for (std::size_t c = 0; c < 3; ++c) {
                            o[c] = static_cast<float>(words_out[x * 3 + c]) / 65535.0f;
                        }
                        o[3] = clamp01(sample_at(p, cmyk != nullptr ? 4 : 3, space.sample));
                        break;
                }
            }
            // The CMYK and Lab transforms deliver encoded colour, so the linear flag is dropped
            // for them. Without this, float CMYK would have the sRGB curve applied a second time.
            const bool colour_linear = linear && cmyk == nullptr && !lab;
            encode_row(rgba.data(), raw.width, colour_linear, u8_lookup, depth,
                       target + static_cast<std::size_t>(y) * stride);
        }
    });
    return out;
}

// Alpha is the fourth sample, hence byte offset 3, 6 or 12 depending on the depth. The coordinates
// count from the buffer's corner, not the canvas's, and must lie inside it.
bool full_alpha(const PixelBuffer& pixels, int x, int y) {
    const std::uint8_t* p = pixels.pixel(x, y);
    switch (pixels.format().depth) {
        case BitDepth::u8:
            return p[3] == 255;
        case BitDepth::u16: {
            std::uint16_t alpha = 0;
            std::memcpy(&alpha, p + 6, 2);
            return alpha == 65535;
        }
        case BitDepth::f32: {
            float alpha = 0.0f;
            std::memcpy(&alpha, p + 12, 4);
            return alpha >= 1.0f;
        }
    }
    return false;
}

// The pixels lie over the whole canvas with full alpha.
bool covers_canvas(const PixelBuffer& pixels, const Rect& bounds, int canvas_width, int canvas_height) {
    // This check also makes the scan below stay inside the buffer. With x = -10, width 120 and a
    // canvas 100 wide, the right edge is 110, so canvas columns 0..99 read buffer columns 10..109.
    // The sums are 64-bit because a position plus a width could overflow an int.
    if (bounds.x > 0 || bounds.y > 0 || std::int64_t{bounds.x} + bounds.width < canvas_width ||
        std::int64_t{bounds.y} + bounds.height < canvas_height) {
        return false;
    }
    for (int y = 0; y < canvas_height; ++y) {
        for (int x = 0; x < canvas_width; ++x) {
            if (!full_alpha(pixels, x - bounds.x, y - bounds.y)) {
                return false;
            }
        }
    }
    return true;
}

// The default pixel's alpha sample is full.
bool default_is_opaque(const ColorSpace& space, const std::vector<std::uint8_t>& pixel) {
    const int size = space.channels() * space.sample_bytes();
    // sample_at does no bounds check, so the pixel must have exactly the size its colour space
    // calls for. A missing default pixel is empty and counts as not opaque.
    if (space.model == ColorModel::other || size <= 0 || pixel.size() != static_cast<std::size_t>(size)) {
        return false;
    }
    return sample_at(pixel.data(), space.channels() - 1, space.sample) >= 1.0f;
}

// Uses up the node's raw image, which must be present, and frees it on return, so each layer's
// stored samples go before the next layer is converted. On failure the node gets a notice and no
// pixels.
void convert_layer(Node& node, BitDepth depth, ReadState& state) {
    RawImage raw = std::move(*node.raw);
    node.raw.reset();
    const ColorSpace& space = node.sample_source.color_space;
    // A default pixel that is not zero also shows where no tile was stored, so the image has to
    // reach over the whole canvas.
    if (!raw.default_is_zero) {
        // The grown image is canvas-sized at least: charged before it exists.
        const std::uint64_t before = std::uint64_t(raw.width) * std::uint64_t(raw.height);
        const std::int64_t right = std::max<std::int64_t>(std::int64_t{raw.x} + raw.width, state.width);
        const std::int64_t bottom = std::max<std::int64_t>(std::int64_t{raw.y} + raw.height, state.height);
        const std::uint64_t after =
            std::uint64_t(right - std::min(raw.x, 0)) * std::uint64_t(bottom - std::min(raw.y, 0));
        // Only the growth is charged, since the decoded size is already paid for. On a 100 x 80
        // canvas, a 64 x 64 image at (10, 10) grows from 4096 to 8000 pixels and costs 3904 more.
        const std::uint64_t extra = after > before ? after - before : 0;
        if (state.pixel_budget < extra) {
            throw read_error(kTooLarge);
        }
        state.pixel_budget -= extra;
        std::optional<RawImage> grown = grow_to_canvas(raw, state.width, state.height, 9223372036854775807ULL);
        if (!grown) {
            add_unique(state.list(NoticeList::unreadable_pixels), node.name + " (too large)");
            return;
        }
        node.opaque_cover = default_is_opaque(space, raw.default_pixel);
        raw = std::move(*grown);
    }
    std::optional<PixelBuffer> pixels = convert_samples(node, raw, depth, state);
    if (!pixels) {
        add_unique(state.list(NoticeList::unreadable_pixels), node.name + " (" + space.id + ")");
        return;
    }
    node.pixel_bounds = Rect{raw.x, raw.y, raw.width, raw.height};
    if (!node.opaque_cover) {
        node.opaque_cover = covers_canvas(*pixels, node.pixel_bounds, state.width, state.height);
    }
    node.pixels = std::move(*pixels);
}

// The flags in the state are only ever set, never cleared, so a single layer is enough to raise
// one. Nodes of other kinds set nothing themselves, but their children are still visited.
void decide_node(Node& node, ReadState& state) {
    if (node.kind == NodeKind::paint) {
        const ColorSpace& space = node.sample_source.color_space;
        if (space.sample == SampleType::f16 || space.sample == SampleType::f32) {
            node.linear = false;
            state.has_float = true;
        } else {
            node.linear = profile_is_linear(node.sample_source);
            if (node.linear) {
                // An integer layer with a linear profile raises the float flag and not the 16-bit
                // one, even when its samples are 16-bit.
                state.has_float = true;
            } else if (space.sample == SampleType::u16) {
                state.has_16_bit = true;
            }
        }
        switch (space.model) {
            case ColorModel::lab:
                state.has_lab = true;
                break;
            case ColorModel::cmyk:
                state.has_cmyk = true;
                break;
            case ColorModel::gray:
                state.has_gray = true;
                break;
            case ColorModel::alpha:
            case ColorModel::other:
                add_unique(state.list(NoticeList::unreadable_color_spaces), node.name + " (" + space.id + ")");
                break;
            case ColorModel::rgba:
                break;
        }
    }
    for (Node& child : node.children) {
        decide_node(child, state);
    }
}

}  // namespace

// Sends a middle grey of 128 through the profile and looks at how bright it comes out. A profile
// with a curve like sRGB's leaves it near 128, while linear light encoded as sRGB gives about 188,
// so the threshold of 161 separates the two. A missing or unusable profile, or any model besides
// gray and rgba, counts as not linear.
bool profile_is_linear(const SampleSource& source) {
    if (source.profile.empty()) {
        return false;
    }
    constexpr std::uint8_t kBrightGray = 161;
    if (source.color_space.model == ColorModel::gray) {
        const auto transform = GrayToRgbTransform::from_icc_profile(source.profile);
        return transform && transform->convert_single(128).r >= kBrightGray;
    }
    if (source.color_space.model == ColorModel::rgba) {
        const auto transform =
            RgbProfileTransform::create(source.profile, {}, RenderingIntent::relative_colorimetric, true);
        return transform && transform->convert_color(RgbColor{128, 128, 128}).r >= kBrightGray;
    }
    return false;
}

void decide_linear(std::vector<Node>& nodes, ReadState& state) {
    for (Node& node : nodes) {
        decide_node(node, state);
    }
}

void decode_paint_layers(std::vector<Node>& nodes, BitDepth depth, ReadState& state) {
    std::vector<Node*> layers;
    collect_paint(nodes, layers);
    std::vector<Work> work;
    for (Node* node : layers) {
        // Its stored pixel size is unknown: nothing to decode.
        if (node->sample_source.color_space.model == ColorModel::other) {
            std::vector<std::uint8_t>().swap(node->tile_data);
            continue;
        }
        Work item;
        item.node = node;
        // Read here, before the fan-out, so the workers never touch the archive. If the entry is
        // absent the default pixel stays empty.
        if (auto stored = state.archive->extract(state.layers_folder() + node->data_file + ".defaultpixel",
                                                 kSmallEntryCap)) {
            item.default_pixel = std::move(*stored);
        }
        work.push_back(std::move(item));
    }
    // Every estimate is deducted before the first tile is unpacked, so an oversized document fails
    // early. The comparison comes before the subtraction because the budget is unsigned and would
    // wrap.
    for (Work& item : work) {
        item.estimate = declared_tiles(item.node->tile_data) * kPixelsPerDeclaredTile;
        if (state.pixel_budget < item.estimate) {
            throw read_error(kTooLarge);
        }
        state.pixel_budget -= item.estimate;
    }
    if (work.empty()) {
        return;
    }
    // Workers draw on this atomic copy, as the field in the state is a plain integer. It has to be
    // written back once they finish and before convert_layer, which charges the state's field
    // directly.
    std::atomic<std::uint64_t> remaining{state.pixel_budget};
    int workers = max_blocking_fanout_workers(
        static_cast<int>(std::min<std::size_t>(work.size(), static_cast<std::size_t>(hardware_worker_threads()))));
    // A caller's fan-out budget narrows the decoders as it narrows row bands.
    if (const int budget = current_blocking_fanout_budget(); budget >= 0) {
        workers = std::min(workers, std::max(budget, 1));
    }
    ora::detail::fan_out(work.size(), workers, [&](std::size_t index) { decode_one(work[index], remaining); });
    state.pixel_budget = remaining.load();
    // Back on the calling thread, so notices are added in layer order and the state needs no lock.
    // One failed layer does not stop the ones after it.
    for (const Work& item : work) {
        if (!item.node->raw) {
            add_unique(state.list(NoticeList::unreadable_pixels), item.node->name + " (" + item.error + ")");
            continue;
        }
        convert_layer(*item.node, depth, state);
    }
}

}  // namespace velmor::kra::detail
