/*
 * Converts vector masks, fills, strokes and live shape origins between their in-memory form and
 * the payload bytes of PSD blocks. Readers return nothing for a payload they cannot decode. The
 * fill, stroke and origin writers first read the block the layer was imported with and return its
 * bytes untouched when it still describes the value; otherwise they build a new descriptor, which
 * for fills and strokes is laid over the kept one. Strokes carry their paint as fill content, so
 * both share the same fill reader and builder. Two further functions work on pixels: one
 * rasterises a mask's path into a coverage plane, the other cuts a layer's pixels to a mask.
 */
#include "formats/psd/vector_blocks.h"

#include "core/vector/vector_mask_raster.h"
#include "core/vector/live_shape_generation.h"
#include "formats/psd/big_endian_stream.h"
#include "formats/psd/blend_mode_keys.h"
#include "formats/psd/descriptor_items.h"
#include "formats/psd/path_records.h"
#include "formats/psd/style_descriptor_values.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <utility>

namespace velmor::psd {

namespace {

using Kind = DescriptorValue::Kind;

// ------------------------------------------------------------ descriptor values

DescriptorValue bool_value(bool value) {
    DescriptorValue v;
    v.kind = Kind::boolean;
    v.boolean = value;
    return v;
}

DescriptorValue long_value(std::int32_t value) {
    DescriptorValue v;
    v.kind = Kind::integer;
    v.integer = value;
    return v;
}

DescriptorValue double_value(double value) {
    DescriptorValue v;
    v.kind = Kind::number;
    v.number = value;
    return v;
}

DescriptorValue unit_value(const char* unit, double value) {
    DescriptorValue v;
    v.kind = Kind::unit_number;
    v.unit = unit;
    v.number = value;
    return v;
}

DescriptorValue text_value(std::string text) {
    DescriptorValue v;
    v.kind = Kind::text;
    v.text = std::move(text);
    return v;
}

DescriptorValue enum_value(std::string type, std::string value) {
    DescriptorValue v;
    v.kind = Kind::enumerated;
    v.enum_type = std::move(type);
    v.enum_value = std::move(value);
    return v;
}

// The descriptor is moved to the heap and held by shared pointer, which lets a descriptor value
// contain a descriptor that itself contains values.
DescriptorValue object_value(DescriptorObject object) {
    DescriptorValue v;
    v.kind = Kind::object;
    v.object = std::make_shared<DescriptorObject>(std::move(object));
    return v;
}

DescriptorValue list_value(std::vector<DescriptorValue> items) {
    DescriptorValue v;
    v.kind = Kind::list;
    v.items = std::move(items);
    return v;
}

DescriptorObject new_object(std::string class_id, std::string name = {}) {
    DescriptorObject object;
    object.class_id = std::move(class_id);
    object.class_name = std::move(name);
    return object;
}

DescriptorObject rgb_color_object(RgbColor color) {
    DescriptorObject object = new_object("RGBC");
    put_value(object, "Rd  ", double_value(descriptor_rgb_component(color.r)));
    put_value(object, "Grn ", double_value(descriptor_rgb_component(color.g)));
    put_value(object, "Bl  ", double_value(descriptor_rgb_component(color.b)));
    return object;
}

// Takes finished values rather than numbers so that the caller picks the unit: pattern phases and
// shape corners pass plain doubles, gradient offsets pass percentages.
DescriptorObject point_object(DescriptorValue x, DescriptorValue y) {
    DescriptorObject object = new_object("Pnt ");
    put_value(object, "Hrzn", std::move(x));
    put_value(object, "Vrtc", std::move(y));
    return object;
}

// Fill gradients have no shape-burst type; such a gradient is written linear.
LayerStyleGradientType vector_fill_gradient_type(LayerStyleGradientType type) noexcept {
    return type == LayerStyleGradientType::shape_burst ? LayerStyleGradientType::linear : type;
}

// Halves round away from zero. Stop locations use a scale of 4096 and midpoints one of 100, so a
// location of 0.25 becomes 1024 and a midpoint of 0.5 becomes 50.
std::int32_t scaled_round(float value, float scale) noexcept {
    return static_cast<std::int32_t>(std::lround(value * scale));
}

DescriptorValue noise_range(const std::array<std::uint16_t, 4>& values) {
    std::vector<DescriptorValue> items;
    for (const std::uint16_t value : values) {
        // Values are capped at 100 here, whatever the definition holds, so 250 is written as 100.
        items.push_back(double_value(std::min<std::uint16_t>(value, 100)));
    }
    return list_value(std::move(items));
}

DescriptorObject gradient_object(const GradientDefinition& definition) {
    DescriptorObject grad = new_object("Grdn", "Gradient");
    put_value(grad, "Nm  ", text_value(definition.name));
    // A noise gradient is described by its seed, roughness and component ranges instead of stops,
    // so this branch returns before the stop lists are built.
    if (definition.form == GradientForm::noise) {
        const GradientNoiseSettings& noise = definition.noise;
        put_value(grad, "GrdF", enum_value("GrdF", "ClNs"));
        put_value(grad, "ShTr", bool_value(noise.transparency));
        put_value(grad, "VctC", bool_value(noise.restrict_colors));
        put_value(grad, "ClrS", enum_value("ClrS", noise.color_model == GradientNoiseColorModel::hsb   ? "HSBl"
                                                   : noise.color_model == GradientNoiseColorModel::lab ? "LbCl"
                                                                                                       : "RGBC"));
        // The seed's 32-bit pattern, so seeds from 2^31 up survive.
        put_value(grad, "RndS", long_value(static_cast<std::int32_t>(noise.seed)));
        put_value(grad, "Smth", long_value(noise.roughness));
        put_value(grad, "Mnm ", noise_range(noise.minimum));
        put_value(grad, "Mxm ", noise_range(noise.maximum));
        return grad;
    }
    put_value(grad, "GrdF", enum_value("GrdF", "CstS"));
    put_value(grad, "Intr", double_value(definition.smoothness));
    std::vector<GradientColorStop> color_stops = definition.color_stops;
    // An empty list is replaced by a black to white ramp, because the fill reader refuses a custom
    // gradient without colour stops. The replacement goes into a local copy; the caller's
    // definition is unchanged.
    if (color_stops.empty()) {
        color_stops = {GradientColorStop{0.0f, RgbColor{0, 0, 0}, 0.5f},
                       GradientColorStop{1.0f, RgbColor{255, 255, 255}, 0.5f}};
    }
    std::vector<DescriptorValue> colors;
    for (const GradientColorStop& stop : color_stops) {
        DescriptorObject item = new_object("Clrt");
        put_value(item, "Clr ", object_value(rgb_color_object(stop.color)));
        put_value(item, "Type", enum_value("Clry", stop.kind == GradientColorStopKind::foreground   ? "FrgC"
                                                   : stop.kind == GradientColorStopKind::background ? "BckC"
                                                                                                    : "UsrS"));
        put_value(item, "Lctn", long_value(scaled_round(stop.location, 4096.0f)));
        put_value(item, "Mdpn", long_value(scaled_round(stop.midpoint, 100.0f)));
        colors.push_back(object_value(std::move(item)));
    }
    put_value(grad, "Clrs", list_value(std::move(colors)));
    std::vector<GradientAlphaStop> alpha_stops = definition.alpha_stops;
    // Without alpha stops the gradient is written with two fully opaque ones. The definition read
    // back then has stops the original lacked, which is why the fill and stroke writers treat
    // gradients without alpha stops separately when they compare with a kept block.
    if (alpha_stops.empty()) {
        alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
    }
    std::vector<DescriptorValue> alphas;
    for (const GradientAlphaStop& stop : alpha_stops) {
        DescriptorObject item = new_object("TrnS");
        put_value(item, "Opct", unit_value("#Prc", stop.opacity * 100.0f));
        put_value(item, "Lctn", long_value(scaled_round(stop.location, 4096.0f)));
        put_value(item, "Mdpn", long_value(scaled_round(stop.midpoint, 100.0f)));
        alphas.push_back(object_value(std::move(item)));
    }
    put_value(grad, "Trns", list_value(std::move(alphas)));
    return grad;
}

// ------------------------------------------------------------ fill reading

const std::string* text_item(const DescriptorObject& object, std::string_view key) {
    const DescriptorValue* value = descriptor_value(object, key);
    // The result points at the text inside the descriptor value, so it must not be used after the
    // descriptor is gone. An item of another kind counts as absent.
    return value != nullptr && value->kind == Kind::text ? &value->text : nullptr;
}

// The fallback serves twice: for an item that cannot be read as a number, and for one that reads
// as NaN or infinity, so the caller gets a finite result as long as its fallback is finite.
double finite_number(const DescriptorObject& object, std::string_view key, double fallback) {
    const double value = descriptor_number(object, key, fallback);
    return std::isfinite(value) ? value : fallback;
}

// Seeds are stored as signed 32-bit integers, but a file may give the same bits as an unsigned
// number. Values from 2^31 to 2^32 - 1 keep their bit pattern, so 4294967295 becomes -1; anything
// further out is clamped, so 5000000000 becomes 2147483647. A value that is not finite gives 0.
std::int32_t seed_from_number(double value) noexcept {
    if (!std::isfinite(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    if (rounded >= 2147483648.0 && rounded <= 4294967295.0) {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(rounded));
    }
    return static_cast<std::int32_t>(std::clamp(rounded, -2147483648.0, 2147483647.0));
}

// Every item of the "Clrs" list of "Grad" is a stop whose colour is CMYK.
bool gradient_stops_are_cmyk(const DescriptorObject& descriptor) {
    const DescriptorObject* grad = descriptor_object(descriptor, "Grad");
    if (grad == nullptr) {
        return false;
    }
    const DescriptorValue* list = descriptor_value(*grad, "Clrs");
    // An empty list has to be turned away here, since the loop below would otherwise find nothing
    // against it and report CMYK.
    if (list == nullptr || list->kind != Kind::list || list->items.empty()) {
        return false;
    }
    for (const DescriptorValue& item : list->items) {
        if (item.kind != Kind::object || item.object == nullptr) {
            return false;
        }
        const DescriptorObject* color = descriptor_object(*item.object, "Clr ");
        if (color == nullptr || color->class_id != "CMYC") {
            return false;
        }
    }
    return true;
}

// ------------------------------------------------------------ baked plane

bool rect_inside(Rect inner, Rect outer) noexcept {
    // The far edges are summed in 64 bits, because x + width can exceed the int range for
    // rectangles near its end, for example 2147483000 + 1000.
    return inner.x >= outer.x && inner.y >= outer.y &&
           std::int64_t{inner.x} + inner.width <= std::int64_t{outer.x} + outer.width &&
           std::int64_t{inner.y} + inner.height <= std::int64_t{outer.y} + outer.height;
}

// Upper limit on the pixels of a plane that is baked. At four bytes per RGBA pixel it bounds the
// buffer to 256 MiB.
constexpr std::int64_t kMaxBakedPixels = 67108864;

}  // namespace

// ------------------------------------------------------------ vector masks

std::optional<ParsedVectorMaskBlock> parse_vector_mask_block(std::span<const std::uint8_t> payload,
                                                             int document_width, int document_height) {
    // Eight header bytes and one 26-byte path record make 34 bytes, so anything shorter cannot
    // hold a path. The test also makes the flag access at index 7 valid.
    if (payload.size() <= 33) {
        return std::nullopt;
    }
    // The flags are a big-endian 32-bit word in bytes 4 to 7 and the three bits used are its
    // lowest, so the last byte is enough.
    const std::uint8_t flags = payload[7];
    std::optional<VectorPath> path = parse_records(payload, 8, document_width, document_height);
    if (!path) {
        return std::nullopt;
    }
    ParsedVectorMaskBlock result;
    result.path = std::move(*path);
    result.invert = (flags & 0x01) != 0;
    result.not_linked = (flags & 0x02) != 0;
    result.disabled = (flags & 0x04) != 0;
    return result;
}

std::vector<std::uint8_t> vector_mask_block_payload(const VectorPath& path, bool disabled, bool inverted,
                                                    bool unlinked, int document_width, int document_height) {
    // The first word is the version, 3, and the second holds the flags with the same bit values
    // the parser tests: an inverted and disabled mask that is still linked gives 1 | 4 = 5.
    std::vector<std::uint8_t> out{0, 0, 0, 3, 0, 0, 0,
                                  static_cast<std::uint8_t>((inverted ? 1 : 0) | (unlinked ? 2 : 0) |
                                                            (disabled ? 4 : 0))};
    append_path_records(out, path, document_width, document_height);
    // Zero bytes fill the payload up to a multiple of four. With three 26-byte records it is 8 +
    // 78 = 86 bytes long and grows to 88.
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    return out;
}

// Rasterises the mask's path into an 8-bit plane that covers the path's box and a margin, clipped
// to the canvas grown by one pixel on each side. A path without bounds, or one wholly outside that
// area, gives an empty buffer.
CoverageBuffer vector_mask_derived_plane(const LayerVectorMask& mask, Rect canvas) {
    const std::optional<VectorPathBounds> bounds = mask.path.bounds();
    if (!bounds) {
        return {};
    }
    // A hostile path reaches ±128 canvases out; only the canvas and one pixel
    // around it are ever needed.
    const double limit = static_cast<double>(std::numeric_limits<int>::max() / 4);
    // The edges are clamped before the casts, as converting an out-of-range double to int is
    // undefined. With a quarter of the int range on either side, the width of at most about half
    // the range still fits in an int. An edge that is not finite counts as 0.
    const auto clamp_edge = [limit](double v) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0; };
    // One pixel is added before the floor of the near edge, and two after the ceiling of the far
    // one. A path from x = 10.2 to 20.5 gives left = 9 and right = 23; right is exclusive, so the
    // box is 14 pixels wide.
    const double left = std::floor(clamp_edge(bounds->min_x)) - 1.0;
    const double top = std::floor(clamp_edge(bounds->min_y)) - 1.0;
    const double right = std::ceil(clamp_edge(bounds->max_x)) + 2.0;
    const double bottom = std::ceil(clamp_edge(bounds->max_y)) + 2.0;
    const Rect box{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                   static_cast<int>(bottom - top)};
    const Rect grown{canvas.x - 1, canvas.y - 1, canvas.width + 2, canvas.height + 2};
    const Rect rect = intersect_rect(box, grown);
    if (rect.empty()) {
        return {};
    }
    // The flag is cleared on a copy so that the plane describes the path itself, whatever the
    // mask's inverted setting. The caller's mask is left as it was.
    LayerVectorMask copy = mask;
    copy.inverted = false;
    CoverageBuffer covered = rasterize_vector_mask_coverage(copy, rect);
    if (covered.bounds == rect) {
        return covered;
    }
    // The rasteriser trims to the covered pixels; the plane keeps its margin.
    CoverageBuffer plane{rect, PixelBuffer(rect.width, rect.height, PixelFormat::gray8())};
    // The copy is limited to the overlap of both rectangles, which keeps the row and column
    // offsets below from going negative and the copied run inside both buffers.
    const Rect inside = intersect_rect(covered.bounds, rect);
    if (!inside.empty() && covered.pixels.format() == PixelFormat::gray8()) {
        const std::span<const std::uint8_t> from = std::as_const(covered.pixels).data();
        const std::span<std::uint8_t> to = plane.pixels.data();
        for (int y = inside.y; y < inside.y + inside.height; ++y) {
            // Rows are addressed as tightly packed single bytes, hence row times width plus
            // column. With covered bounds at (12, 5) and a plane at (9, 4), the first copied pixel
            // has offset 0 in the source and one row plus 3 in the plane.
            const std::size_t source = static_cast<std::size_t>(y - covered.bounds.y) *
                                           static_cast<std::size_t>(covered.bounds.width) +
                                       static_cast<std::size_t>(inside.x - covered.bounds.x);
            const std::size_t target = static_cast<std::size_t>(y - rect.y) * static_cast<std::size_t>(rect.width) +
                                       static_cast<std::size_t>(inside.x - rect.x);
            std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(source), inside.width,
                        to.begin() + static_cast<std::ptrdiff_t>(target));
        }
    }
    return plane;
}

// ------------------------------------------------------------ fills

std::optional<DescriptorObject> read_block_descriptor(std::span<const std::uint8_t> payload) {
    // Both words tested below must be present, and eight bytes are enough for reading them at
    // offsets 0 and 4.
    if (payload.size() < 8) {
        return std::nullopt;
    }
    const auto u32 = [&payload](std::size_t at) {
        return std::uint32_t{payload[at]} << 24 | std::uint32_t{payload[at + 1]} << 16 |
               std::uint32_t{payload[at + 2]} << 8 | std::uint32_t{payload[at + 3]};
    };
    std::size_t offset = 0;
    // The descriptor version 16 stands either first or after one leading word, and the descriptor
    // starts right behind it. A block beginning 00 00 00 01 00 00 00 10 is therefore read from
    // offset 8. The first position is tested first, so a block that starts with 16 is not searched
    // further.
    if (u32(0) == 16) {
        offset = 4;
    } else if (u32(4) == 16) {
        offset = 8;
    } else {
        return std::nullopt;
    }
    // The reader signals malformed or cut-off data by throwing. Callers treat a bad block as
    // absent, so the exception ends here and becomes an empty result.
    try {
        BigEndianReader reader(payload.subspan(offset));
        return read_descriptor(reader);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Reads one fill with exactly the converter it is given and attaches no native variants.
// parse_fill_content calls it several times with changed converters, so it must stay free of side
// effects. Exceptions from the value readers pass through; the callers that handle blocks catch
// them.
std::optional<VectorFill> parse_fill_content_impl(VectorFillKind kind, const DescriptorObject& descriptor,
                                                  const CmykColorConverter& converter) {
    VectorFill fill;
    fill.kind = kind;
    fill.color = RgbColor{0, 0, 0};
    fill.gradient.definition.name = "Custom";
    if (kind == VectorFillKind::pattern) {
        const DescriptorObject* pattern = descriptor_object(descriptor, "Ptrn");
        if (pattern == nullptr) {
            return std::nullopt;
        }
        if (const std::string* name = text_item(*pattern, "Nm  ")) {
            fill.pattern_name = *name;
        }
        if (const std::string* id = text_item(*pattern, "Idnt")) {
            fill.pattern_id = *id;
        }
        // The file holds percent and the fill a factor, so 50 becomes 0.5. A missing or non-finite
        // scale counts as 100 percent.
        fill.pattern_scale = finite_number(descriptor, "Scl ", 100.0) / 100.0;
        fill.pattern_angle = finite_number(descriptor, "Angl", 0.0);
        // A missing item means linked. The writer relies on this and records the item only when
        // the pattern is not linked; the defaults on both sides have to change together.
        fill.pattern_linked = descriptor_bool(descriptor, "Algn", true);
        if (const DescriptorObject* phase = descriptor_object(descriptor, "phase")) {
            fill.pattern_offset_x = finite_number(*phase, "Hrzn", 0.0);
            fill.pattern_offset_y = finite_number(*phase, "Vrtc", 0.0);
        }
        return fill;
    }
    if (kind == VectorFillKind::gradient) {
        fill.gradient = parse_layer_style_gradient(descriptor, converter);
        // For a fill, a missing angle means 0, so whatever the layer style parser chose for that
        // case is overwritten.
        if (descriptor_value(descriptor, "Angl") == nullptr) {
            fill.gradient.angle_degrees = 0.0f;
        }
        // A custom gradient needs colour stops to be usable, while a noise gradient legitimately
        // has none and is let through.
        if (fill.gradient.definition.form != GradientForm::noise && fill.gradient.definition.color_stops.empty()) {
            return std::nullopt;
        }
        fill.noise_seed = seed_from_number(descriptor_number(descriptor, "noisePreSeed", 0.0));
        return fill;
    }
    // Solid fills, and any kind not handled above, need a colour object. Without one the fill is
    // refused instead of silently turning black.
    if (descriptor_object(descriptor, "Clr ") == nullptr) {
        return std::nullopt;
    }
    fill.color = descriptor_rgb_color(descriptor, "Clr ", converter, RgbColor{0, 0, 0});
    return fill;
}

// Reads a fill and, where the document's colour handling changes its colours, attaches further
// readings of the same descriptor. The first reading, with the document's converter, is the result
// itself. Gray or duotone documents add one reading and CMYK colours add two, so a descriptor can
// be read up to four times. The writers later use the attached first reading to tell whether the
// fill was edited.
std::optional<VectorFill> parse_fill_content(VectorFillKind kind, const DescriptorObject& descriptor,
                                             const CmykColorConverter& converter) {
    std::optional<VectorFill> fill = parse_fill_content_impl(kind, descriptor, converter);
    // The extra readings only differ in colours, and the pattern reader never uses the converter,
    // so patterns are finished here.
    if (!fill || kind == VectorFillKind::pattern) {
        return fill;
    }
    const bool gray_document = converter.duotone_ramp != nullptr || converter.gray_ramp != nullptr;
    if (gray_document) {
        // The converter is copied and its gray steps are switched off, which gives the colours as
        // they would be outside a gray or duotone document. The caller's converter stays
        // untouched.
        CmykColorConverter plain = converter;
        plain.gray_transform = nullptr;
        plain.duotone_ramp = nullptr;
        plain.gray_ramp = nullptr;
        std::optional<VectorFill> again = parse_fill_content_impl(kind, descriptor, plain);
        if (again) {
            // The right-hand side is built before the assignment, so the stored copy of the fill
            // still has an empty native_gray and does not refer back to itself.
            fill->native_gray = std::make_shared<const VectorFillNativeGray>(VectorFillNativeGray{*fill, *again});
        }
    }
    const DescriptorObject* color = descriptor_object(descriptor, "Clr ");
    // A solid fill is judged by its own colour class, a gradient by all of its stops. One RGB stop
    // among CMYK ones is enough to rule out the ink readings, and noise gradients have no stops to
    // judge.
    const bool cmyk = (kind == VectorFillKind::solid && color != nullptr && color->class_id == "CMYC") ||
                      (kind == VectorFillKind::gradient && fill->gradient.definition.form != GradientForm::noise &&
                       gradient_stops_are_cmyk(descriptor));
    if (cmyk) {
        // The two readings differ only in the converter's ink_interpretation, 1 for the first and
        // 2 for the second, and are stored in that order. Both must succeed; with one alone
        // nothing is attached and the fill itself is still returned.
        CmykColorConverter inks = converter;
        inks.ink_interpretation = 1;
        std::optional<VectorFill> cmy = parse_fill_content_impl(kind, descriptor, inks);
        inks.ink_interpretation = 2;
        std::optional<VectorFill> black = parse_fill_content_impl(kind, descriptor, inks);
        if (cmy && black) {
            VectorFill as_read = *fill;
            // In a document that is gray as well, native_gray was set just above. It is dropped
            // from this copy so that the fill as read stays a plain value without attached
            // readings.
            as_read.native_gray.reset();
            fill->native_variants = std::make_shared<const VectorFillNativeVariants>(
                VectorFillNativeVariants{std::move(as_read), {std::move(*cmy), std::move(*black)}});
        }
    }
    return fill;
}

// The key chooses the kind of fill; an unknown key, a broken descriptor and a fill that cannot be
// used all give an empty result. The fill readers run inside their own try block because
// read_block_descriptor only catches what happens while the descriptor is decoded.
std::optional<VectorFill> parse_vector_fill_block(std::string_view key, std::span<const std::uint8_t> payload,
                                                  const CmykColorConverter& converter) {
    if (key.size() != 4) {
        return std::nullopt;
    }
    std::optional<DescriptorObject> descriptor = read_block_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    try {
        if (key == "SoCo") {
            return parse_fill_content(VectorFillKind::solid, *descriptor, converter);
        }
        if (key == "GdFl") {
            return parse_fill_content(VectorFillKind::gradient, *descriptor, converter);
        }
        if (key == "PtFl") {
            return parse_fill_content_impl(VectorFillKind::pattern, *descriptor, converter);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return std::nullopt;
}

// Kinds other than gradient and pattern share the solid key, VectorFillKind::none included.
// vector_fill_block_payload depends on that when it looks for a kept block of a layer without a
// fill.
const char* vector_fill_block_key(VectorFillKind kind) noexcept {
    switch (kind) {
    case VectorFillKind::gradient:
        return "GdFl";
    case VectorFillKind::pattern:
        return "PtFl";
    default:
        return "SoCo";
    }
}

// Sets an item in a descriptor. The entries list holds the keys in order and the values map their
// contents, so a new key must go into both. An existing key keeps its place and its entry, and
// only the value is replaced, which lets a kept descriptor be patched without reordering it.
void put_value(DescriptorObject& object, const std::string& key, DescriptorValue value) {
    const auto found = object.values.find(key);
    if (found != object.values.end()) {
        found->second = std::move(value);
        return;
    }
    // The flag is true for keys that are not four characters long: false for "Clr " with its
    // trailing space, true for "phase".
    object.entries.push_back(DescriptorObject::KeyEntry{key, key.size() != 4});
    object.values.emplace(key, std::move(value));
}

// Builds the descriptor content of a fill, used both for a fill block of its own and as the paint
// inside a stroke. The class ids given here are the ones parse_vector_stroke_block tests to choose
// the kind of paint, so they must match it.
DescriptorObject fill_content_object(const VectorFill& fill) {
    if (fill.kind == VectorFillKind::pattern) {
        DescriptorObject object = new_object("patternLayer");
        if (!fill.pattern_linked) {
            put_value(object, "Algn", bool_value(false));
        }
        // Pattern items are left out when they equal the value the reader assumes for a missing
        // item: no offset, a scale of 1 and an angle of 0. The small tolerance keeps rounding
        // noise from counting as a setting.
        if (std::abs(fill.pattern_offset_x) > 1e-9 || std::abs(fill.pattern_offset_y) > 1e-9) {
            put_value(object, "phase",
                      object_value(point_object(double_value(fill.pattern_offset_x),
                                                double_value(fill.pattern_offset_y))));
        }
        if (std::abs(fill.pattern_scale - 1.0) > 1e-9) {
            put_value(object, "Scl ", unit_value("#Prc", fill.pattern_scale * 100.0));
        }
        if (std::abs(fill.pattern_angle) > 1e-9) {
            put_value(object, "Angl", unit_value("#Ang", fill.pattern_angle));
        }
        DescriptorObject pattern = new_object("Ptrn");
        put_value(pattern, "Nm  ", text_value(fill.pattern_name));
        put_value(pattern, "Idnt", text_value(fill.pattern_id));
        put_value(object, "Ptrn", object_value(std::move(pattern)));
        return object;
    }
    if (fill.kind == VectorFillKind::gradient) {
        const LayerStyleGradient& g = fill.gradient;
        DescriptorObject object = new_object("gradientLayer");
        put_value(object, "gradientsInterpolationMethod",
                  enum_value("gradientInterpolationMethodType", descriptor_interpolation_name(g.interpolation)));
        put_value(object, "Angl", unit_value("#Ang", g.angle_degrees));
        if (g.reverse) {
            put_value(object, "Rvrs", bool_value(true));
        }
        if (g.dither) {
            put_value(object, "Dthr", bool_value(true));
        }
        put_value(object, "Type", enum_value("GrdT", descriptor_gradient_type_name(vector_fill_gradient_type(g.type))));
        if (!g.align_with_layer) {
            put_value(object, "Algn", bool_value(false));
        }
        if (std::abs(g.scale - 1.0f) > 0.0001f) {
            // Scale is a factor in memory and percent in the file, so 1.5 is written as 150.
            put_value(object, "Scl ", unit_value("#Prc", g.scale * 100.0f));
        }
        if (std::abs(g.offset_x_percent) > 0.0001f || std::abs(g.offset_y_percent) > 0.0001f) {
            put_value(object, "Ofst",
                      object_value(point_object(unit_value("#Prc", g.offset_x_percent),
                                                unit_value("#Prc", g.offset_y_percent))));
        }
        put_value(object, "noisePreSeed", long_value(fill.noise_seed));
        put_value(object, "Grad", object_value(gradient_object(g.definition)));
        return object;
    }
    DescriptorObject object = new_object("solidColorLayer");
    put_value(object, "Clr ", object_value(rgb_color_object(fill.color)));
    return object;
}

// Frames a descriptor as a block payload: an optional leading word, the version 16, the
// descriptor, then zero bytes up to a multiple of four, so 41 bytes become 44.
// read_block_descriptor accepts the result with or without the leading word.
std::vector<std::uint8_t> descriptor_block_payload(const DescriptorObject& object,
                                                   std::optional<std::uint32_t> leading) {
    BigEndianWriter writer;
    if (leading) {
        writer.write_u32(*leading);
    }
    writer.write_u32(16);
    write_descriptor(writer, object);
    while (writer.bytes().size() % 4 != 0) {
        writer.write_u8(0);
    }
    return std::move(writer.bytes());
}

// Goes from the most faithful result to the least: the kept bytes unchanged, then the kept
// descriptor with the new content put in, then a new descriptor. Each step is tried only when the
// one before does not apply, and without a kept block the last one is used directly.
std::vector<std::uint8_t> vector_fill_block_payload(const VectorFill& fill, const UnknownPsdBlock* kept) {
    // Nothing can be built for a layer without a fill. A kept block is passed through if its key
    // is the one this kind maps to, which is the solid key; otherwise the empty vector says there
    // is no payload.
    if (fill.kind == VectorFillKind::none) {
        return kept != nullptr && kept->key == vector_fill_block_key(fill.kind) ? kept->payload
                                                                              : std::vector<std::uint8_t>{};
    }
    // Noise gradients are excluded because they have no colour stops by nature, and an empty list
    // says nothing about them.
    const bool stopless_custom = fill.kind == VectorFillKind::gradient &&
                                 fill.gradient.definition.form != GradientForm::noise &&
                                 fill.gradient.definition.color_stops.empty();
    if (kept != nullptr) {
        // A custom gradient without colour stops cannot be written so that it
        // reads back; the kept block is the better record.
        if (stopless_custom && kept->key == vector_fill_block_key(fill.kind)) {
            return kept->payload;
        }
        // Such a gradient is written with two default opaque stops, so returning the old bytes on
        // a match would leave those stops out. Both comparisons are skipped and the block is
        // rebuilt.
        const bool alpha_less = fill.kind == VectorFillKind::gradient && fill.gradient.definition.alpha_stops.empty();
        if (!alpha_less) {
            // A fill read from a CMYK, grayscale or duotone file carries the
            // fill as read with the document's colours.
            const VectorFill* as_read = fill.native_variants   ? &fill.native_variants->as_read
                                        : fill.native_gray      ? &fill.native_gray->as_read
                                                                : nullptr;
            if (as_read != nullptr && kept->key == vector_fill_block_key(fill.kind)) {
                // The attached readings are cleared on both sides so that only the fill's own
                // values are compared. Equality means the fill is as it was read with the
                // document's colours, and the kept bytes stay exact, CMYK values included.
                VectorFill bare = fill;
                bare.native_variants.reset();
                bare.native_gray.reset();
                VectorFill bare_read = *as_read;
                bare_read.native_variants.reset();
                bare_read.native_gray.reset();
                if (bare == bare_read) {
                    return kept->payload;
                }
            }
            // The second comparison reads the kept block with a default converter. It catches
            // fills that carry no attached reading, or that no longer equal it, but match what the
            // block says without any document colours.
            const CmykColorConverter empty;
            std::optional<VectorFill> again = parse_vector_fill_block(kept->key, kept->payload, empty);
            if (again) {
                VectorFill bare = fill;
                bare.native_variants.reset();
                bare.native_gray.reset();
                again->native_variants.reset();
                again->native_gray.reset();
                if (*again == bare) {
                    return kept->payload;
                }
            }
        }
        if (std::optional<DescriptorObject> descriptor = read_block_descriptor(kept->payload)) {
            const DescriptorObject content = fill_content_object(fill);
            for (const DescriptorObject::KeyEntry& entry : content.entries) {
                put_value(*descriptor, entry.key, content.values.at(entry.key));
            }
            return descriptor_block_payload(*descriptor, std::nullopt);
        }
    }
    DescriptorObject content = fill_content_object(fill);
    // A fill block of its own gets the class "null". The specific class ids are only needed where
    // the same content sits inside a stroke.
    content.class_id = "null";
    return descriptor_block_payload(content, std::nullopt);
}

// ------------------------------------------------------------ strokes

namespace {

// Both class names are accepted when reading, and new strokes are written with the first. The test
// keeps a well-formed descriptor of some other kind from being read as a stroke full of defaults.
bool is_stroke_class(std::string_view class_id) noexcept {
    return class_id == "strokeStyle" || class_id == "Strk";
}

// A length item: "#Pnt" is points at the stroke's resolution; a type that
// holds no length gives 0.
double stroke_length(const DescriptorValue& value, double resolution) noexcept {
    switch (value.kind) {
    case Kind::integer:
        return value.integer;
    case Kind::number:
        return value.number;
    case Kind::unit_number:
        // Points are converted to pixels at 72 points to the inch: 3 points at a resolution of 144
        // give 6 pixels. Other units are taken as pixels already.
        return value.unit == "#Pnt" ? value.number * resolution / 72.0 : value.number;
    default:
        return 0.0;
    }
}

VectorFill bare_fill(VectorFill fill) {
    fill.native_variants.reset();
    fill.native_gray.reset();
    return fill;
}

// The stroke's paint as it was read from the file, when the reader attached it.
const VectorFill* paint_as_read(const VectorFill& paint) noexcept {
    // Ink variants are looked at before the gray reading, in the same order as in
    // vector_fill_block_payload, so a paint that has both is judged alike by both writers.
    if (paint.native_variants) {
        return &paint.native_variants->as_read;
    }
    if (paint.native_gray) {
        return &paint.native_gray->as_read;
    }
    return nullptr;
}

// Tells whether a stroke still equals the one read from the kept block. The first attempt compares
// everything with the paints reduced to their own values. If that fails, the paint may differ
// merely by colour conversion, so it is compared with its own first reading, and the other fields
// are then compared with the paints made equal.
bool stroke_describes(const VectorStroke& stroke, const VectorStroke& read) {
    VectorStroke a = stroke;
    VectorStroke b = read;
    a.paint = bare_fill(a.paint);
    b.paint = bare_fill(b.paint);
    if (a == b) {
        return true;
    }
    // Colours read through a document profile differ from the same block
    // read without one; a paint unchanged since reading still matches.
    const VectorFill* as_read = paint_as_read(stroke.paint);
    if (as_read == nullptr || bare_fill(stroke.paint) != bare_fill(*as_read)) {
        return false;
    }
    // The paint has been shown to be unedited, so it is taken out of the comparison by giving both
    // sides the same one. What remains is a check of width, dashes, caps and the other stroke
    // settings.
    a.paint = b.paint;
    return a == b;
}

}  // namespace

// Reads a stroke, with a default for each missing item. If content_read is given, it becomes true
// only when the paint came from the block, and it is false after any failure. A block without
// paint content still succeeds with solid black, while content that is present but unreadable
// fails the whole stroke.
std::optional<VectorStroke> parse_vector_stroke_block(std::span<const std::uint8_t> payload,
                                                      const CmykColorConverter& converter, bool* content_read) {
    if (content_read != nullptr) {
        *content_read = false;
    }
    const std::optional<DescriptorObject> descriptor = read_block_descriptor(payload);
    if (!descriptor || !is_stroke_class(descriptor->class_id)) {
        return std::nullopt;
    }
    const DescriptorObject& d = *descriptor;
    VectorStroke stroke;
    stroke.paint.kind = VectorFillKind::solid;
    stroke.paint.color = RgbColor{0, 0, 0};
    // The resolution has to be known before the line width and the dash offset are read, because
    // stroke_length uses it to turn points into pixels.
    stroke.resolution = descriptor_number(d, "strokeStyleResolution", 72.0);
    // The two switches have opposite defaults: a block that does not mention them describes a
    // shape with its fill on and its stroke off.
    stroke.enabled = descriptor_bool(d, "strokeEnabled", false);
    stroke.fill_enabled = descriptor_bool(d, "fillEnabled", true);
    if (const DescriptorValue* width = descriptor_value(d, "strokeStyleLineWidth")) {
        stroke.width = stroke_length(*width, stroke.resolution);
    }
    stroke.miter_limit = descriptor_number(d, "strokeStyleMiterLimit", 100.0);
    const std::string cap = descriptor_enum(d, "strokeStyleLineCapType", "strokeStyleButtCap");
    // Unknown names fall to the last case, here and for joins and alignments below, so a value
    // this code does not know gives butt, miter or center instead of a failure.
    stroke.cap = cap == "strokeStyleRoundCap"    ? VectorStrokeCap::round
                 : cap == "strokeStyleSquareCap" ? VectorStrokeCap::square
                                                 : VectorStrokeCap::butt;
    const std::string join = descriptor_enum(d, "strokeStyleLineJoinType", "strokeStyleMiterJoin");
    stroke.join = join == "strokeStyleRoundJoin"    ? VectorStrokeJoin::round
                  : join == "strokeStyleBevelJoin" ? VectorStrokeJoin::bevel
                                                   : VectorStrokeJoin::miter;
    const std::string alignment = descriptor_enum(d, "strokeStyleLineAlignment", "strokeStyleAlignCenter");
    stroke.alignment = alignment == "strokeStyleAlignInside"    ? VectorStrokeAlignment::inside
                       : alignment == "strokeStyleAlignOutside" ? VectorStrokeAlignment::outside
                                                                : VectorStrokeAlignment::center;
    stroke.scale_lock = descriptor_bool(d, "strokeStyleScaleLock", false);
    stroke.adjust = descriptor_bool(d, "strokeStyleStrokeAdjust", false);
    if (const DescriptorValue* dashes = descriptor_value(d, "strokeStyleLineDashSet");
        dashes != nullptr && dashes->kind == Kind::list) {
        for (const DescriptorValue& item : dashes->items) {
            // Dash lengths are taken as bare numbers whatever their unit, and items of another
            // kind are skipped.
            if (item.kind == Kind::number || item.kind == Kind::unit_number) {
                stroke.dashes.push_back(item.number);
            } else if (item.kind == Kind::integer) {
                stroke.dashes.push_back(item.integer);
            }
        }
    }
    if (const DescriptorValue* offset = descriptor_value(d, "strokeStyleLineDashOffset")) {
        const double length = stroke_length(*offset, stroke.resolution);
        // The offset is kept as a multiple of the line width, so the width must already be read.
        // An offset of 6 pixels on a 4 pixel line gives 1.5; a width of zero gives 0 and avoids
        // the division.
        stroke.dash_offset = stroke.width > 0.0 ? length / stroke.width : 0.0;
    }
    stroke.blend_mode = blend_mode_from_lfx2_enum(descriptor_enum(d, "strokeStyleBlendMode", "Nrml"));
    stroke.opacity = percent_to_unit(descriptor_number(d, "strokeStyleOpacity", 100.0));
    if (const DescriptorObject* content = descriptor_object(d, "strokeStyleContent")) {
        std::optional<VectorFill> paint;
        try {
            if (content->class_id == "solidColorLayer") {
                paint = parse_fill_content(VectorFillKind::solid, *content, converter);
            } else if (content->class_id == "gradientLayer") {
                paint = parse_fill_content(VectorFillKind::gradient, *content, converter);
            } else if (content->class_id == "patternLayer") {
                paint = parse_fill_content_impl(VectorFillKind::pattern, *content, converter);
            }
        } catch (const std::exception&) {
            paint.reset();
        }
        // This also covers a content class that none of the branches recognised. Giving up lets
        // the caller know the paint is unknown, where the black default would look like a real
        // setting.
        if (!paint) {
            return std::nullopt;
        }
        stroke.paint = std::move(*paint);
        if (content_read != nullptr) {
            *content_read = true;
        }
    }
    return stroke;
}

// Writes a stroke, returning the kept bytes if they still describe it. Otherwise the kept
// descriptor is the base when it is a stroke, so items this code does not know are carried along;
// failing that, the descriptor starts empty.
std::vector<std::uint8_t> vector_stroke_block_payload(const VectorStroke& stroke, const UnknownPsdBlock* kept) {
    DescriptorObject descriptor;
    bool patched = false;
    if (kept != nullptr) {
        const CmykColorConverter empty;
        const std::optional<VectorStroke> again = parse_vector_stroke_block(kept->payload, empty, nullptr);
        // A gradient without transparency stops is written with default ones,
        // so the kept block no longer describes what a save must record.
        const bool alpha_less = stroke.paint.kind == VectorFillKind::gradient &&
                                stroke.paint.gradient.definition.alpha_stops.empty();
        if (again && !alpha_less && stroke_describes(stroke, *again)) {
            return kept->payload;
        }
        if (std::optional<DescriptorObject> read = read_block_descriptor(kept->payload);
            read && is_stroke_class(read->class_id)) {
            descriptor = std::move(*read);
            patched = true;
        }
    }
    // A patched descriptor keeps the class it was read with, so a block of class "Strk" is not
    // renamed.
    if (!patched || descriptor.class_id.empty()) {
        descriptor.class_id = "strokeStyle";
    }
    // The resolution divides the dash offset below, so zero, a negative value or NaN is replaced
    // by 72.
    const double resolution = stroke.resolution > 0.0 ? stroke.resolution : 72.0;
    std::vector<DescriptorValue> dashes;
    for (const double dash : stroke.dashes) {
        dashes.push_back(unit_value("#Nne", dash));
    }
    // From here each item is written even when it equals the reader's default. In a patched
    // descriptor this makes sure that no earlier value of these keys survives.
    put_value(descriptor, "strokeStyleVersion", long_value(2));
    put_value(descriptor, "strokeEnabled", bool_value(stroke.enabled));
    put_value(descriptor, "fillEnabled", bool_value(stroke.fill_enabled));
    // The width is given in pixels, which stroke_length returns unchanged, so no resolution enters
    // into it.
    put_value(descriptor, "strokeStyleLineWidth", unit_value("#Pxl", stroke.width));
    // This reverses the reader's conversion. An offset of 1.5 on a 4 pixel line at a resolution of
    // 144 is 1.5 * 4 * 72 / 144 = 3 points; reading gives 6 pixels and, divided by the width, 1.5
    // again.
    put_value(descriptor, "strokeStyleLineDashOffset",
              unit_value("#Pnt", stroke.dash_offset * stroke.width * 72.0 / resolution));
    put_value(descriptor, "strokeStyleMiterLimit", double_value(stroke.miter_limit));
    put_value(descriptor, "strokeStyleLineCapType",
              enum_value("strokeStyleLineCapType", stroke.cap == VectorStrokeCap::round    ? "strokeStyleRoundCap"
                                                   : stroke.cap == VectorStrokeCap::square ? "strokeStyleSquareCap"
                                                                                           : "strokeStyleButtCap"));
    put_value(descriptor, "strokeStyleLineJoinType",
              enum_value("strokeStyleLineJoinType", stroke.join == VectorStrokeJoin::round   ? "strokeStyleRoundJoin"
                                                    : stroke.join == VectorStrokeJoin::bevel ? "strokeStyleBevelJoin"
                                                                                             : "strokeStyleMiterJoin"));
    put_value(descriptor, "strokeStyleLineAlignment",
              enum_value("strokeStyleLineAlignment",
                         stroke.alignment == VectorStrokeAlignment::inside    ? "strokeStyleAlignInside"
                         : stroke.alignment == VectorStrokeAlignment::outside ? "strokeStyleAlignOutside"
                                                                              : "strokeStyleAlignCenter"));
    put_value(descriptor, "strokeStyleScaleLock", bool_value(stroke.scale_lock));
    put_value(descriptor, "strokeStyleStrokeAdjust", bool_value(stroke.adjust));
    put_value(descriptor, "strokeStyleLineDashSet", list_value(std::move(dashes)));
    put_value(descriptor, "strokeStyleBlendMode", enum_value("BlnM", blend_mode_lfx2_string(stroke.blend_mode)));
    put_value(descriptor, "strokeStyleOpacity", unit_value("#Prc", stroke.opacity * 100.0));
    put_value(descriptor, "strokeStyleContent", object_value(fill_content_object(stroke.paint)));
    put_value(descriptor, "strokeStyleResolution", double_value(stroke.resolution));
    return descriptor_block_payload(descriptor, std::nullopt);
}

// ------------------------------------------------------------ live shape origins

namespace {

// Drops the fraction towards zero, so -1.9 becomes -1, and clamps before the cast because an
// out-of-range conversion is undefined. The fallback is for NaN and infinity, which clamping would
// not handle sensibly.
std::int32_t truncated(double value, std::int32_t fallback) noexcept {
    if (!std::isfinite(value)) {
        return fallback;
    }
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// Decodes a bare descriptor as record_from_descriptor writes it, without the version word that
// read_block_descriptor looks for. The two forms are not interchangeable. An empty record or one
// that fails to decode gives nothing.
std::optional<DescriptorObject> descriptor_from_record(std::span<const std::uint8_t> record) {
    if (record.empty()) {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(record);
        return read_descriptor(reader);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::uint8_t> record_from_descriptor(const DescriptorObject& descriptor) {
    BigEndianWriter writer;
    write_descriptor(writer, descriptor);
    return std::move(writer.bytes());
}

// A missing point reads as the origin, so callers that must tell absent from (0, 0) have to check
// for the key themselves, as the polygon reader does for its corners.
std::array<double, 2> point_of(const DescriptorObject& holder, std::string_view key) {
    const DescriptorObject* point = descriptor_object(holder, key);
    if (point == nullptr) {
        return {0.0, 0.0};
    }
    return {descriptor_number(*point, "Hrzn", 0.0), descriptor_number(*point, "Vrtc", 0.0)};
}

void read_transform(const DescriptorObject& entry, LiveShapeParams& params) {
    if (const DescriptorObject* t = descriptor_object(entry, "Trnf")) {
        // The array order is xx, xy, yx, yy, tx, ty, the same as in new_origination_entry. Missing
        // members take their identity values, and without a transform object the params keep what
        // they were constructed with.
        params.transform = {descriptor_number(*t, "xx", 1.0), descriptor_number(*t, "xy", 0.0),
                            descriptor_number(*t, "yx", 0.0), descriptor_number(*t, "yy", 1.0),
                            descriptor_number(*t, "tx", 0.0), descriptor_number(*t, "ty", 0.0)};
    }
}

// Turns one entry of the origin list into shape parameters. The type number selects the kind, and
// any number without a case, a missing one included, becomes a custom shape that carries its whole
// descriptor along. Type 8 polygons also arrive as custom here; live_polygon_from_photoshop_record
// recognises them from such a record.
LiveShapeParams origination_entry(const DescriptorObject& entry) {
    LiveShapeParams params;
    switch (truncated(descriptor_number(entry, "keyOriginType", -1.0), -1)) {
    case 1:
        params.kind = LiveShapeKind::rectangle;
        break;
    case 2:
        params.kind = LiveShapeKind::rounded_rectangle;
        break;
    case 4:
        params.kind = LiveShapeKind::line;
        break;
    case 5:
        params.kind = LiveShapeKind::ellipse;
        break;
    default:
        params.kind = LiveShapeKind::custom;
        break;
    }
    params.resolution = descriptor_number(entry, "keyOriginResolution", 72.0);
    params.group = truncated(descriptor_number(entry, "keyOriginIndex", 0.0), 0);
    if (const DescriptorObject* box = descriptor_object(entry, "keyOriginShapeBBox")) {
        params.top = descriptor_number(*box, "Top ", 0.0);
        params.left = descriptor_number(*box, "Left", 0.0);
        params.bottom = descriptor_number(*box, "Btom", 0.0);
        params.right = descriptor_number(*box, "Rght", 0.0);
    }
    if (const DescriptorObject* radii = descriptor_object(entry, "keyOriginRRectRadii")) {
        // The radii are stored clockwise from the top left. The writer indexes the same array by
        // corner, so the order must stay the same in both places.
        params.corner_radii = {descriptor_number(*radii, "topLeft", 0.0), descriptor_number(*radii, "topRight", 0.0),
                               descriptor_number(*radii, "bottomRight", 0.0),
                               descriptor_number(*radii, "bottomLeft", 0.0)};
    }
    if (const DescriptorObject* corners = descriptor_object(entry, "keyOriginBoxCorners")) {
        static constexpr std::array<std::string_view, 4> kCorners{"rectangleCornerA", "rectangleCornerB",
                                                                  "rectangleCornerC", "rectangleCornerD"};
        for (std::size_t i = 0; i < kCorners.size(); ++i) {
            params.box_corners[i] = point_of(*corners, kCorners[i]);
        }
    }
    read_transform(entry, params);
    // Only lines have end points, a weight and arrowheads; for other kinds these fields keep their
    // constructed values.
    if (params.kind == LiveShapeKind::line) {
        params.line_start = point_of(entry, "keyOriginLineStart");
        params.line_end = point_of(entry, "keyOriginLineEnd");
        params.line_weight = descriptor_number(entry, "keyOriginLineWeight", 1.0);
        params.arrow_start = descriptor_bool(entry, "keyOriginLineArrowSt", false);
        params.arrow_end = descriptor_bool(entry, "keyOriginLineArrowEnd", false);
        params.arrow_width = descriptor_number(entry, "keyOriginLineArrWdth", 0.0);
        params.arrow_length = descriptor_number(entry, "keyOriginLineArrLngth", 0.0);
        params.arrow_concavity = truncated(descriptor_number(entry, "keyOriginLineArrConc", 0.0), 0);
        // Sizes given in percent of the weight become pixels.
        if (!descriptor_bool(entry, "keyOriginLineWidthArrowUnitPixels", true)) {
            // The weight is read further up because it is needed here: an arrow width of 500
            // percent on a line of weight 2 becomes 10 pixels. A missing unit flag means the size
            // is in pixels already.
            params.arrow_width = params.arrow_width * params.line_weight / 100.0;
        }
        if (!descriptor_bool(entry, "keyOriginLineLengthArrowUnitPixels", true)) {
            params.arrow_length = params.arrow_length * params.line_weight / 100.0;
        }
    }
    if (params.kind == LiveShapeKind::custom) {
        // The entry is encoded again and stored whole, which allows the writer to put back a shape
        // it cannot otherwise express.
        params.origin_descriptor = record_from_descriptor(entry);
    }
    return params;
}

// Builds the four-value object shared by corner radii and bounding boxes: a version item of 1,
// then the values in pixels, in the order the caller lists them.
DescriptorObject unit_quad(const char* class_id, std::array<std::pair<const char*, double>, 4> items) {
    DescriptorObject quad = new_object(class_id);
    put_value(quad, "unitValueQuadVersion", long_value(1));
    for (const auto& [key, value] : items) {
        put_value(quad, key, unit_value("#Pxl", value));
    }
    return quad;
}

DescriptorValue point_item(const std::array<double, 2>& point) {
    return object_value(point_object(double_value(point[0]), double_value(point[1])));
}

// Builds an origin entry from the parameters alone, for shapes whose original descriptor is not
// available or not needed. Type numbers mirror those in origination_entry; a kind without a number
// is written as 0, which reads back as custom.
DescriptorObject new_origination_entry(const LiveShapeParams& shape) {
    DescriptorObject entry = new_object("null");
    std::int32_t type = 0;
    switch (shape.kind) {
    case LiveShapeKind::rectangle:
        type = 1;
        break;
    case LiveShapeKind::rounded_rectangle:
        type = 2;
        break;
    case LiveShapeKind::line:
        type = 4;
        break;
    case LiveShapeKind::ellipse:
        type = 5;
        break;
    default:
        break;
    }
    put_value(entry, "keyOriginType", long_value(type));
    put_value(entry, "keyOriginResolution", double_value(shape.resolution));
    if (shape.kind == LiveShapeKind::rounded_rectangle) {
        const std::array<double, 4>& r = shape.corner_radii;
        // The keys are written in a different order from the array, so the indices, not the
        // positions, tie each corner to its radius: r[0] is top left, r[1] top right, r[2] bottom
        // right and r[3] bottom left.
        put_value(entry, "keyOriginRRectRadii",
                  object_value(unit_quad("radii", {{{"topRight", r[1]},
                                                    {"topLeft", r[0]},
                                                    {"bottomLeft", r[3]},
                                                    {"bottomRight", r[2]}}})));
    }
    put_value(entry, "keyOriginShapeBBox",
              object_value(unit_quad(
                  "unitRect",
                  {{{"Top ", shape.top}, {"Left", shape.left}, {"Btom", shape.bottom}, {"Rght", shape.right}}})));
    // The transform and the corners are built by lambdas because their place in the entry depends
    // on the kind, and entries are kept in the order they are put in.
    const auto transform = [&shape] {
        DescriptorObject t = new_object("Trnf", "Transform");
        static constexpr std::array<const char*, 6> kKeys{"xx", "xy", "yx", "yy", "tx", "ty"};
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            put_value(t, kKeys[i], double_value(shape.transform[i]));
        }
        return object_value(std::move(t));
    };
    const auto box_corners = [&shape] {
        DescriptorObject corners = new_object("null");
        static constexpr std::array<const char*, 4> kKeys{"rectangleCornerA", "rectangleCornerB",
                                                          "rectangleCornerC", "rectangleCornerD"};
        for (std::size_t i = 0; i < kKeys.size(); ++i) {
            put_value(corners, kKeys[i], point_item(shape.box_corners[i]));
        }
        return object_value(std::move(corners));
    };
    // Lines and box shapes carry both the transform and the corners, but at opposite ends; an
    // ellipse gets the transform alone.
    if (shape.kind == LiveShapeKind::line) {
        put_value(entry, "Trnf", transform());
        put_value(entry, "keyOriginLineEnd", point_item(shape.line_end));
        put_value(entry, "keyOriginLineStart", point_item(shape.line_start));
        put_value(entry, "keyOriginLineWeight", double_value(shape.line_weight));
        put_value(entry, "keyOriginLineArrowSt", bool_value(shape.arrow_start));
        put_value(entry, "keyOriginLineArrowEnd", bool_value(shape.arrow_end));
        put_value(entry, "keyOriginLineArrWdth", double_value(shape.arrow_width));
        put_value(entry, "keyOriginLineArrLngth", double_value(shape.arrow_length));
        put_value(entry, "keyOriginLineArrConc", long_value(shape.arrow_concavity));
        put_value(entry, "keyOriginLineWidthArrowUnitPixels", bool_value(shape.arrow_width_in_pixels));
        put_value(entry, "keyOriginLineLengthArrowUnitPixels", bool_value(shape.arrow_length_in_pixels));
        put_value(entry, "keyOriginBoxCorners", box_corners());
    } else if (shape.kind == LiveShapeKind::ellipse) {
        put_value(entry, "Trnf", transform());
    } else {
        put_value(entry, "keyOriginBoxCorners", box_corners());
        put_value(entry, "Trnf", transform());
    }
    put_value(entry, "keyOriginIndex", long_value(shape.group));
    return entry;
}

}  // namespace

// Reads the list of shape origins from a block. An empty list is a valid result and differs from
// no result, which means the block could not be read. List items that are not descriptors are
// skipped, so the result can be shorter than the list.
std::optional<std::vector<LiveShapeParams>> parse_vector_origination_block(std::span<const std::uint8_t> payload) {
    const std::optional<DescriptorObject> descriptor = read_block_descriptor(payload);
    if (!descriptor) {
        return std::nullopt;
    }
    const DescriptorValue* list = descriptor_value(*descriptor, "keyDescriptorList");
    if (list == nullptr || list->kind != Kind::list) {
        return std::nullopt;
    }
    std::vector<LiveShapeParams> entries;
    try {
        for (const DescriptorValue& item : list->items) {
            if (item.kind == Kind::object && item.object != nullptr) {
                entries.push_back(origination_entry(*item.object));
            }
        }
    } catch (const std::exception&) {
        // An entry read from the file always serialises again; a failure
        // here means the block is not one to trust.
        return std::nullopt;
    }
    return entries;
}

// Recognises a stored polygon that can be edited as a live regular polygon and derives its
// parameters. Only records it can represent exactly are accepted: type 8, no transform, no star
// shape and no smoothing. Any other record gives nothing, and the shape then has to be treated
// some other way.
std::optional<LiveShapeParams> live_polygon_from_photoshop_record(std::span<const std::uint8_t> record) {
    const std::optional<DescriptorObject> read = descriptor_from_record(record);
    if (!read) {
        return std::nullopt;
    }
    const DescriptorObject& d = *read;
    if (truncated(descriptor_number(d, "keyOriginType", -1.0), -1) != 8) {
        return std::nullopt;
    }
    const double sides = descriptor_number(d, "keyOriginPolySides", -1.0);
    // The range test is written negated so that NaN, for which each comparison is false, is
    // refused too. A count such as 5.5 lies in the range and is refused by the second test.
    if (!(sides >= 3.0 && sides <= 100.0) || std::trunc(sides) != sides) {
        return std::nullopt;
    }
    constexpr double kExact = 1e-9;
    // No transform object means no transform. One that is present must be the identity to within
    // 1e-9, because the corners are used below exactly as stored; the negated form again refuses
    // NaN.
    if (const DescriptorObject* t = descriptor_object(d, "Trnf")) {
        if (!(std::abs(descriptor_number(*t, "xx", 1.0) - 1.0) <= kExact &&
              std::abs(descriptor_number(*t, "xy", 0.0)) <= kExact &&
              std::abs(descriptor_number(*t, "yx", 0.0)) <= kExact &&
              std::abs(descriptor_number(*t, "yy", 1.0) - 1.0) <= kExact &&
              std::abs(descriptor_number(*t, "tx", 0.0)) <= kExact &&
              std::abs(descriptor_number(*t, "ty", 0.0)) <= kExact)) {
            return std::nullopt;
        }
    }
    if (!(std::abs(descriptor_number(d, "keyOriginPolyPixelHSF", 1.0) - 1.0) <= kExact) ||
        !(std::abs(descriptor_number(d, "keyOriginPolyStarRatio", 100.0) - 100.0) <= kExact)) {
        return std::nullopt;
    }
    if (descriptor_bool(d, "keyOriginPolySmthCrns", false) || descriptor_bool(d, "keyOriginPolySmthIndnt", false)) {
        return std::nullopt;
    }
    const double corner_radius = descriptor_number(d, "keyOriginPolyCornerRadius", 0.0);
    if (!(corner_radius >= 0.0 && corner_radius <= 30000.0)) {
        return std::nullopt;
    }
    // The dedicated polygon corners win over the general box corners if the key exists at all,
    // even when its value is not an object; in that case the record is refused below rather than
    // read from the other key.
    const DescriptorObject* corners = descriptor_value(d, "keyOriginPolyTrueRectCorners") != nullptr
                                          ? descriptor_object(d, "keyOriginPolyTrueRectCorners")
                                          : descriptor_object(d, "keyOriginBoxCorners");
    if (corners == nullptr || descriptor_object(*corners, "rectangleCornerA") == nullptr ||
        descriptor_object(*corners, "rectangleCornerC") == nullptr) {
        return std::nullopt;
    }
    const std::array<double, 2> a = point_of(*corners, "rectangleCornerA");
    const std::array<double, 2> c = point_of(*corners, "rectangleCornerC");
    // Corner A is taken as the top left and C as the one opposite, so both differences must be
    // positive. The half pixel minimum refuses mirrored and collapsed boxes and keeps the scale
    // factors below above zero.
    const double w = c[0] - a[0];
    const double h = c[1] - a[1];
    if (!(w >= 0.5 && h >= 0.5) || !std::isfinite(w) || !std::isfinite(h)) {
        return std::nullopt;
    }
    const auto side_count = static_cast<std::int32_t>(sides);
    // Minus a quarter turn in radians. The same angle is stored in the result, so the shape is
    // later generated with the orientation that was measured here.
    constexpr double kFirstVertex = -1.5707963267948966;
    // A polygon of radius 1 around the origin is generated to measure how much of its circle's box
    // the vertices fill, which depends on the number of sides.
    const PathSubpath unit = generate_polygon_subpath(0.0, 0.0, 1.0, kFirstVertex, side_count, 0, 0.0);
    // Starting from 0 is harmless because the centre lies inside the polygon and so within its
    // bounds.
    double min_x = 0.0;
    double max_x = 0.0;
    double min_y = 0.0;
    double max_y = 0.0;
    for (const PathAnchor& anchor : unit.anchors) {
        min_x = std::min(min_x, anchor.x);
        max_x = std::max(max_x, anchor.x);
        min_y = std::min(min_y, anchor.y);
        max_y = std::max(max_y, anchor.y);
    }
    if (!(max_x - min_x > 0.0 && max_y - min_y > 0.0)) {
        return std::nullopt;
    }
    // The file's corners enclose the vertices, while the parameters describe the box of the whole
    // circle. A triangle spans y from -1 to 0.5; if its corners give a top of 0 and a height of
    // 60, then sy = 60 / 1.5 = 40, cy = 0 + 40 = 40, and the box runs from 0 to 80, below the
    // triangle's base at 60.
    const double sx = w / (max_x - min_x);
    const double sy = h / (max_y - min_y);
    const double cx = a[0] - min_x * sx;
    const double cy = a[1] - min_y * sy;
    LiveShapeParams polygon;
    polygon.kind = LiveShapeKind::polygon;
    polygon.resolution = descriptor_number(d, "keyOriginResolution", 72.0);
    polygon.group = truncated(descriptor_number(d, "keyOriginIndex", 0.0), 0);
    polygon.left = cx - sx;
    polygon.top = cy - sy;
    polygon.right = cx + sx;
    polygon.bottom = cy + sy;
    polygon.polygon_sides = side_count;
    polygon.star_inset = 0;
    polygon.polygon_angle = kFirstVertex;
    polygon.corner_radius = corner_radius;
    // The corners are filled in after the box, sides and angle are set, so this call must stay
    // behind those assignments.
    populate_live_shape_box_corners(polygon);
    // The original bytes travel with the shape, so the polygon can be derived again and its record
    // written back unchanged.
    polygon.source_record.assign(record.begin(), record.end());
    return polygon;
}

// Derives the polygon again from its own record and compares all fields. The same calculation on
// the same bytes gives the same doubles, so exact equality is right here, and an edit to any
// compared field makes the record unusable.
bool live_polygon_keeps_photoshop_record(const LiveShapeParams& shape) {
    if (shape.kind != LiveShapeKind::polygon || shape.source_record.empty()) {
        return false;
    }
    const std::optional<LiveShapeParams> derived = live_polygon_from_photoshop_record(shape.source_record);
    return derived && *derived == shape;
}

// Checks that each subpath belongs to a group for which some entry can be written out. A path
// without subpaths has nothing to cover and passes.
bool origination_covers_path_groups(const VectorPath& path, std::span<const LiveShapeParams> entries) {
    if (path.subpaths.empty()) {
        return true;
    }
    const auto qualifies = [](const LiveShapeParams& entry) {
        switch (entry.kind) {
        case LiveShapeKind::rectangle:
        case LiveShapeKind::rounded_rectangle:
        case LiveShapeKind::line:
        case LiveShapeKind::ellipse:
            return true;
        case LiveShapeKind::custom:
            // Custom shapes and polygons can only be written by putting back a stored record, so
            // they count only if that record can still be decoded, and for polygons if it still
            // matches the shape.
            return descriptor_from_record(entry.origin_descriptor).has_value();
        case LiveShapeKind::polygon:
            return live_polygon_keeps_photoshop_record(entry);
        default:
            return false;
        }
    };
    for (const PathSubpath& subpath : path.subpaths) {
        const bool covered = std::any_of(entries.begin(), entries.end(), [&](const LiveShapeParams& entry) {
            // The group is compared first because qualifies may have to decode a whole record, and
            // possibly derive a polygon, for each entry it is asked about.
            return entry.group == subpath.shape_group && qualifies(entry);
        });
        if (!covered) {
            return false;
        }
    }
    return true;
}

// Writes the origin list. The kept block is returned as it is when it reads back as the same
// shapes in the same order; the four-iterator form of equal also compares the lengths.
std::vector<std::uint8_t> vector_origination_block_payload(std::span<const LiveShapeParams> shapes,
                                                           const UnknownPsdBlock* kept) {
    if (kept != nullptr) {
        const std::optional<std::vector<LiveShapeParams>> again = parse_vector_origination_block(kept->payload);
        if (again && std::equal(again->begin(), again->end(), shapes.begin(), shapes.end())) {
            return kept->payload;
        }
    }
    std::vector<DescriptorValue> elements;
    for (const LiveShapeParams& shape : shapes) {
        if (shape.kind == LiveShapeKind::polygon) {
            // A polygon has no entry that could be built from its parameters, so an edited one is
            // left out and the list gets shorter than the input. origination_covers_path_groups
            // tells for the same shapes whether a subpath loses its entry this way.
            if (!live_polygon_keeps_photoshop_record(shape)) {
                continue;
            }
            if (std::optional<DescriptorObject> record = descriptor_from_record(shape.source_record)) {
                elements.push_back(object_value(std::move(*record)));
            }
        } else if (shape.kind == LiveShapeKind::custom && !shape.origin_descriptor.empty()) {
            if (std::optional<DescriptorObject> record = descriptor_from_record(shape.origin_descriptor)) {
                elements.push_back(object_value(std::move(*record)));
            }
        } else {
            elements.push_back(object_value(new_origination_entry(shape)));
        }
    }
    DescriptorObject top = new_object("null");
    put_value(top, "keyDescriptorList", list_value(std::move(elements)));
    // This block carries a leading word of 1 before the version, so the descriptor starts at byte
    // 8. That is the second layout read_block_descriptor tests for.
    return descriptor_block_payload(top, 1);
}

// Makes a layer's pixels respect its mask when they reach beyond it. If a pixel is more opaque
// than the mask allows there, the pixels are either rebuilt on the mask's rectangle with the mask
// multiplied in, or removed. The result is true exactly when the layer was changed; pixels that
// are empty or not 8-bit RGBA, and masks that are not 8-bit gray, leave it alone.
bool cut_uncut_shape_pixels_to_baked_plane(Layer& layer, const LayerMask& mask, std::optional<RgbColor> fill_color) {
    const PixelBuffer& pixels = std::as_const(layer).pixels();
    if (pixels.empty() || pixels.format() != PixelFormat::rgba8()) {
        return false;
    }
    const bool mask_has_pixels = !mask.pixels.empty();
    if (mask_has_pixels && mask.pixels.format() != PixelFormat::gray8()) {
        return false;
    }
    const Rect bounds = layer.bounds();
    // Both rectangles take their position from the bounds but their size from the pixel buffers,
    // so that the index calculations below match the memory actually held.
    const Rect l{bounds.x, bounds.y, pixels.width(), pixels.height()};
    const Rect m = mask_has_pixels ? Rect{mask.bounds.x, mask.bounds.y, mask.pixels.width(), mask.pixels.height()}
                                   : Rect{};
    const std::span<const std::uint8_t> layer_bytes = pixels.data();
    const std::span<const std::uint8_t> mask_bytes = mask.pixels.data();
    const std::size_t layer_stride = static_cast<std::size_t>(l.width) * 4;
    bool uncut = false;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(l.width));
    // For each layer row the mask is first laid out at the layer's own x positions, with
    // default_color wherever the mask has no pixels, so that the comparison is a plain walk over
    // one row. The search stops at the first uncut pixel.
    for (int r = 0; r < l.height && !uncut; ++r) {
        std::fill(row.begin(), row.end(), mask.default_color);
        // With the layer at y = 10 and the mask at y = 12, row 0 gives -2 and stays at the
        // default, while row 2 gives the mask's row 0. The sum is made in 64 bits so that distant
        // positions cannot overflow.
        const std::int64_t mask_row = std::int64_t{r} + l.y - m.y;
        if (mask_has_pixels && mask_row >= 0 && mask_row < m.height) {
            const int from = std::max(m.x, l.x);
            const int to = static_cast<int>(std::min<std::int64_t>(std::int64_t{m.x} + m.width,
                                                                   std::int64_t{l.x} + l.width));
            // If the rectangles do not overlap horizontally, to is not above from and the loop
            // does not run.
            for (int x = from; x < to; ++x) {
                row[static_cast<std::size_t>(x - l.x)] =
                    mask_bytes[static_cast<std::size_t>(mask_row) * static_cast<std::size_t>(m.width) +
                               static_cast<std::size_t>(x - m.x)];
            }
        }
        const std::uint8_t* line = layer_bytes.data() + static_cast<std::size_t>(r) * layer_stride;
        for (int x = 0; x < l.width; ++x) {
            // Alpha equal to the coverage counts as cut already, so pixels with the mask applied
            // pass; alpha 255 under coverage 128 does not.
            if (line[static_cast<std::size_t>(x) * 4 + 3] > row[static_cast<std::size_t>(x)]) {
                uncut = true;
                break;
            }
        }
    }
    if (!uncut) {
        return false;
    }
    // The baked plane holds just the mask's rectangle, so it can stand for the layer only if the
    // mask hides everything outside. Mask pixels outside the layer also need a colour, so either
    // the mask lies inside the layer or the caller supplies one. The product is taken in 64 bits
    // before it is held against the limit.
    const bool bake = mask.default_color == 0 && !m.empty() && (rect_inside(m, l) || fill_color.has_value()) &&
                      std::int64_t{m.width} * m.height <= kMaxBakedPixels;
    if (!bake) {
        // Without a plane that would be right, the pixels are dropped and the bounds emptied, so
        // no uncut pixels stay on the layer.
        layer.pixels() = PixelBuffer{};
        layer.set_bounds(Rect{0, 0, 0, 0});
        return true;
    }
    // The black fallback is never visible: without a fill colour the mask lies inside the layer,
    // and each baked pixel then takes its colour from there.
    const RgbColor color = fill_color.value_or(RgbColor{0, 0, 0});
    PixelBuffer baked(m.width, m.height, PixelFormat::rgba8());
    std::span<std::uint8_t> out = baked.data();
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            const std::uint8_t coverage =
                mask_bytes[static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width) + static_cast<std::size_t>(x)];
            const std::int64_t lx = std::int64_t{m.x} + x - l.x;
            const std::int64_t ly = std::int64_t{m.y} + y - l.y;
            std::uint8_t* px = out.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(m.width) +
                                             static_cast<std::size_t>(x)) * 4;
            if (lx >= 0 && ly >= 0 && lx < l.width && ly < l.height) {
                const std::uint8_t* src = layer_bytes.data() + static_cast<std::size_t>(ly) * layer_stride +
                                          static_cast<std::size_t>(lx) * 4;
                px[0] = src[0];
                px[1] = src[1];
                px[2] = src[2];
                // The product is divided by 255 with rounding to nearest: coverage 128 and alpha
                // 128 give (16384 + 127) / 255 = 64, and full coverage leaves alpha unchanged.
                px[3] = static_cast<std::uint8_t>((unsigned{coverage} * src[3] + 127u) / 255u);
            } else {
                // Outside the old pixels the fill counts as fully opaque, so the mask's coverage
                // becomes the alpha directly.
                px[0] = color.r;
                px[1] = color.g;
                px[2] = color.b;
                px[3] = coverage;
            }
        }
    }
    // The old pixels are replaced only now, because layer_bytes still looked into them during the
    // loop; nothing may read through it after this line. The bounds follow the mask, whose size
    // the new buffer has.
    layer.pixels() = std::move(baked);
    layer.set_bounds(m);
    return true;
}

}  // namespace velmor::psd
