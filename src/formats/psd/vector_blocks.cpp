#include "formats/psd/vector_blocks.h"

#include "core/vector/vector_mask_raster.h"
#include "formats/psd/big_endian_stream.h"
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

DescriptorObject point_object(DescriptorValue x, DescriptorValue y) {
    DescriptorObject object = new_object("Pnt ");
    put_value(object, "Hrzn", std::move(x));
    put_value(object, "Vrtc", std::move(y));
    return object;
}

const char* interpolation_name(GradientInterpolationMethod method) noexcept {
    switch (method) {
    case GradientInterpolationMethod::perceptual:
        return "perceptual";
    case GradientInterpolationMethod::linear:
        return "linear";
    case GradientInterpolationMethod::smooth:
        return "Smoo";
    case GradientInterpolationMethod::stripes:
        return "GIMs";
    default:
        return "Gcls";
    }
}

const char* gradient_type_name(LayerStyleGradientType type) noexcept {
    switch (type) {
    case LayerStyleGradientType::radial:
        return "Rdl ";
    case LayerStyleGradientType::angle:
        return "Angl";
    case LayerStyleGradientType::reflected:
        return "Rflc";
    case LayerStyleGradientType::diamond:
        return "Dmnd";
    default:
        return "Lnr ";
    }
}

std::int32_t scaled_round(float value, float scale) noexcept {
    return static_cast<std::int32_t>(std::lround(value * scale));
}

DescriptorValue noise_range(const std::array<std::uint16_t, 4>& values) {
    std::vector<DescriptorValue> items;
    for (const std::uint16_t value : values) {
        items.push_back(double_value(std::min<std::uint16_t>(value, 100)));
    }
    return list_value(std::move(items));
}

DescriptorObject gradient_object(const GradientDefinition& definition) {
    DescriptorObject grad = new_object("Grdn", "Gradient");
    put_value(grad, "Nm  ", text_value(definition.name));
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
    return value != nullptr && value->kind == Kind::text ? &value->text : nullptr;
}

double finite_number(const DescriptorObject& object, std::string_view key, double fallback) {
    const double value = descriptor_number(object, key, fallback);
    return std::isfinite(value) ? value : fallback;
}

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
    return inner.x >= outer.x && inner.y >= outer.y &&
           std::int64_t{inner.x} + inner.width <= std::int64_t{outer.x} + outer.width &&
           std::int64_t{inner.y} + inner.height <= std::int64_t{outer.y} + outer.height;
}

constexpr std::int64_t kMaxBakedPixels = 67108864;

}  // namespace

// ------------------------------------------------------------ vector masks

std::optional<ParsedVectorMaskBlock> parse_vector_mask_block(std::span<const std::uint8_t> payload,
                                                             int document_width, int document_height) {
    if (payload.size() <= 33) {
        return std::nullopt;
    }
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
    std::vector<std::uint8_t> out{0, 0, 0, 3, 0, 0, 0,
                                  static_cast<std::uint8_t>((inverted ? 1 : 0) | (unlinked ? 2 : 0) |
                                                            (disabled ? 4 : 0))};
    append_path_records(out, path, document_width, document_height);
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    return out;
}

CoverageBuffer vector_mask_derived_plane(const LayerVectorMask& mask, Rect canvas) {
    const std::optional<VectorPathBounds> bounds = mask.path.bounds();
    if (!bounds) {
        return {};
    }
    // A hostile path reaches ±128 canvases out; only the canvas and one pixel
    // around it are ever needed.
    const double limit = static_cast<double>(std::numeric_limits<int>::max() / 4);
    const auto clamp_edge = [limit](double v) { return std::isfinite(v) ? std::clamp(v, -limit, limit) : 0.0; };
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
    LayerVectorMask copy = mask;
    copy.inverted = false;
    CoverageBuffer covered = rasterize_vector_mask_coverage(copy, rect);
    if (covered.bounds == rect) {
        return covered;
    }
    // The rasteriser trims to the covered pixels; the plane keeps its margin.
    CoverageBuffer plane{rect, PixelBuffer(rect.width, rect.height, PixelFormat::gray8())};
    const Rect inside = intersect_rect(covered.bounds, rect);
    if (!inside.empty() && covered.pixels.format() == PixelFormat::gray8()) {
        const std::span<const std::uint8_t> from = std::as_const(covered.pixels).data();
        const std::span<std::uint8_t> to = plane.pixels.data();
        for (int y = inside.y; y < inside.y + inside.height; ++y) {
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
    if (payload.size() < 8) {
        return std::nullopt;
    }
    const auto u32 = [&payload](std::size_t at) {
        return std::uint32_t{payload[at]} << 24 | std::uint32_t{payload[at + 1]} << 16 |
               std::uint32_t{payload[at + 2]} << 8 | std::uint32_t{payload[at + 3]};
    };
    std::size_t offset = 0;
    if (u32(0) == 16) {
        offset = 4;
    } else if (u32(4) == 16) {
        offset = 8;
    } else {
        return std::nullopt;
    }
    try {
        BigEndianReader reader(payload.subspan(offset));
        return read_descriptor(reader);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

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
        fill.pattern_scale = finite_number(descriptor, "Scl ", 100.0) / 100.0;
        fill.pattern_angle = finite_number(descriptor, "Angl", 0.0);
        fill.pattern_linked = descriptor_bool(descriptor, "Algn", true);
        if (const DescriptorObject* phase = descriptor_object(descriptor, "phase")) {
            fill.pattern_offset_x = finite_number(*phase, "Hrzn", 0.0);
            fill.pattern_offset_y = finite_number(*phase, "Vrtc", 0.0);
        }
        return fill;
    }
    if (kind == VectorFillKind::gradient) {
        fill.gradient = parse_layer_style_gradient(descriptor, converter);
        if (descriptor_value(descriptor, "Angl") == nullptr) {
            fill.gradient.angle_degrees = 0.0f;
        }
        if (fill.gradient.definition.form != GradientForm::noise && fill.gradient.definition.color_stops.empty()) {
            return std::nullopt;
        }
        fill.noise_seed = seed_from_number(descriptor_number(descriptor, "noisePreSeed", 0.0));
        return fill;
    }
    if (descriptor_object(descriptor, "Clr ") == nullptr) {
        return std::nullopt;
    }
    fill.color = descriptor_rgb_color(descriptor, "Clr ", converter, RgbColor{0, 0, 0});
    return fill;
}

std::optional<VectorFill> parse_fill_content(VectorFillKind kind, const DescriptorObject& descriptor,
                                             const CmykColorConverter& converter) {
    std::optional<VectorFill> fill = parse_fill_content_impl(kind, descriptor, converter);
    if (!fill || kind == VectorFillKind::pattern) {
        return fill;
    }
    const bool gray_document = converter.duotone_ramp != nullptr || converter.gray_ramp != nullptr;
    if (gray_document) {
        CmykColorConverter plain = converter;
        plain.gray_transform = nullptr;
        plain.duotone_ramp = nullptr;
        plain.gray_ramp = nullptr;
        std::optional<VectorFill> again = parse_fill_content_impl(kind, descriptor, plain);
        if (again) {
            fill->native_gray = std::make_shared<const VectorFillNativeGray>(VectorFillNativeGray{*fill, *again});
        }
    }
    const DescriptorObject* color = descriptor_object(descriptor, "Clr ");
    const bool cmyk = (kind == VectorFillKind::solid && color != nullptr && color->class_id == "CMYC") ||
                      (kind == VectorFillKind::gradient && fill->gradient.definition.form != GradientForm::noise &&
                       gradient_stops_are_cmyk(descriptor));
    if (cmyk) {
        CmykColorConverter inks = converter;
        inks.ink_interpretation = 1;
        std::optional<VectorFill> cmy = parse_fill_content_impl(kind, descriptor, inks);
        inks.ink_interpretation = 2;
        std::optional<VectorFill> black = parse_fill_content_impl(kind, descriptor, inks);
        if (cmy && black) {
            VectorFill as_read = *fill;
            as_read.native_gray.reset();
            fill->native_variants = std::make_shared<const VectorFillNativeVariants>(
                VectorFillNativeVariants{std::move(as_read), {std::move(*cmy), std::move(*black)}});
        }
    }
    return fill;
}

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

void put_value(DescriptorObject& object, const std::string& key, DescriptorValue value) {
    const auto found = object.values.find(key);
    if (found != object.values.end()) {
        found->second = std::move(value);
        return;
    }
    object.entries.push_back(DescriptorObject::KeyEntry{key, key.size() != 4});
    object.values.emplace(key, std::move(value));
}

DescriptorObject fill_content_object(const VectorFill& fill) {
    if (fill.kind == VectorFillKind::pattern) {
        DescriptorObject object = new_object("patternLayer");
        if (!fill.pattern_linked) {
            put_value(object, "Algn", bool_value(false));
        }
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
                  enum_value("gradientInterpolationMethodType", interpolation_name(g.interpolation)));
        put_value(object, "Angl", unit_value("#Ang", g.angle_degrees));
        if (g.reverse) {
            put_value(object, "Rvrs", bool_value(true));
        }
        if (g.dither) {
            put_value(object, "Dthr", bool_value(true));
        }
        put_value(object, "Type", enum_value("GrdT", gradient_type_name(g.type)));
        if (!g.align_with_layer) {
            put_value(object, "Algn", bool_value(false));
        }
        if (std::abs(g.scale - 1.0f) > 0.0001f) {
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

std::vector<std::uint8_t> vector_fill_block_payload(const VectorFill& fill, const UnknownPsdBlock* kept) {
    if (fill.kind == VectorFillKind::none) {
        return kept != nullptr && kept->key == vector_fill_block_key(fill.kind) ? kept->payload
                                                                              : std::vector<std::uint8_t>{};
    }
    const bool stopless_custom = fill.kind == VectorFillKind::gradient &&
                                 fill.gradient.definition.form != GradientForm::noise &&
                                 fill.gradient.definition.color_stops.empty();
    if (kept != nullptr) {
        // A custom gradient without colour stops cannot be written so that it
        // reads back; the kept block is the better record.
        if (stopless_custom && kept->key == vector_fill_block_key(fill.kind)) {
            return kept->payload;
        }
        const bool alpha_less = fill.kind == VectorFillKind::gradient && fill.gradient.definition.alpha_stops.empty();
        if (!alpha_less) {
            // A fill read from a CMYK, grayscale or duotone file carries the
            // fill as read with the document's colours.
            const VectorFill* as_read = fill.native_variants   ? &fill.native_variants->as_read
                                        : fill.native_gray      ? &fill.native_gray->as_read
                                                                : nullptr;
            if (as_read != nullptr && kept->key == vector_fill_block_key(fill.kind)) {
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
    content.class_id = "null";
    return descriptor_block_payload(content, std::nullopt);
}

std::optional<VectorStroke> parse_vector_stroke_block(std::span<const std::uint8_t>, const CmykColorConverter&,
                                                      bool* content_read) {
    if (content_read != nullptr) {
        *content_read = false;
    }
    return std::nullopt;
}

std::optional<std::vector<LiveShapeParams>> parse_vector_origination_block(std::span<const std::uint8_t>) {
    return std::nullopt;
}

std::optional<LiveShapeParams> live_polygon_from_photoshop_record(std::span<const std::uint8_t>) {
    return std::nullopt;
}

bool origination_covers_path_groups(const VectorPath& path, std::span<const LiveShapeParams> entries) {
    // Every shape group of the path has an entry.
    for (const PathSubpath& subpath : path.subpaths) {
        bool covered = false;
        for (const LiveShapeParams& entry : entries) {
            if (entry.group == subpath.shape_group) {
                covered = true;
                break;
            }
        }
        if (!covered) {
            return false;
        }
    }
    return true;
}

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
    const Rect l{bounds.x, bounds.y, pixels.width(), pixels.height()};
    const Rect m = mask_has_pixels ? Rect{mask.bounds.x, mask.bounds.y, mask.pixels.width(), mask.pixels.height()}
                                   : Rect{};
    const std::span<const std::uint8_t> layer_bytes = pixels.data();
    const std::span<const std::uint8_t> mask_bytes = mask.pixels.data();
    const std::size_t layer_stride = static_cast<std::size_t>(l.width) * 4;
    bool uncut = false;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(l.width));
    for (int r = 0; r < l.height && !uncut; ++r) {
        std::fill(row.begin(), row.end(), mask.default_color);
        const std::int64_t mask_row = std::int64_t{r} + l.y - m.y;
        if (mask_has_pixels && mask_row >= 0 && mask_row < m.height) {
            const int from = std::max(m.x, l.x);
            const int to = static_cast<int>(std::min<std::int64_t>(std::int64_t{m.x} + m.width,
                                                                   std::int64_t{l.x} + l.width));
            for (int x = from; x < to; ++x) {
                row[static_cast<std::size_t>(x - l.x)] =
                    mask_bytes[static_cast<std::size_t>(mask_row) * static_cast<std::size_t>(m.width) +
                               static_cast<std::size_t>(x - m.x)];
            }
        }
        const std::uint8_t* line = layer_bytes.data() + static_cast<std::size_t>(r) * layer_stride;
        for (int x = 0; x < l.width; ++x) {
            if (line[static_cast<std::size_t>(x) * 4 + 3] > row[static_cast<std::size_t>(x)]) {
                uncut = true;
                break;
            }
        }
    }
    if (!uncut) {
        return false;
    }
    const bool bake = mask.default_color == 0 && !m.empty() && (rect_inside(m, l) || fill_color.has_value()) &&
                      std::int64_t{m.width} * m.height <= kMaxBakedPixels;
    if (!bake) {
        layer.pixels() = PixelBuffer{};
        layer.set_bounds(Rect{0, 0, 0, 0});
        return true;
    }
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
                px[3] = static_cast<std::uint8_t>((unsigned{coverage} * src[3] + 127u) / 255u);
            } else {
                px[0] = color.r;
                px[1] = color.g;
                px[2] = color.b;
                px[3] = coverage;
            }
        }
    }
    layer.pixels() = std::move(baked);
    layer.set_bounds(m);
    return true;
}

}  // namespace velmor::psd
