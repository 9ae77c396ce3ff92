/*
 * Turns a layered document into the bytes of an OpenRaster archive and lists what the format
 * cannot hold. A prepared copy of the document goes through Writer, which walks the layer tree
 * once, builds the text of stack.xml and gathers one pixel buffer per written layer. These
 * buffers, a flattened picture and its thumbnail are then encoded as PNG and packed. Buffers,
 * encoded results and archive names are matched by index alone, so their order must stay the same
 * throughout. The same walk in dry-run mode reports the losses without rendering.
 */
#include "formats/ora/ora_codec.h"

#include "core/color/blend_if.h"
#include "core/edit/artboard_plain_groups.h"
#include "core/edit/artboards.h"
#include "core/model/bit_depth.h"
#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "core/model/smart_object_placement.h"
#include "core/process/worker_threads.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_export.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/ora/ora_fanout_p.h"
#include "formats/ora/ora_number_p.h"
#include "formats/ora/png_encoder.h"
#include "formats/ora/zip_writer.h"
#include "render/compositor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace velmor::ora {

namespace {

using vector_export::Unit;

// The name points at a string literal, so the struct can be copied freely. The flag marks the
// "krita:" names, for which append_layer_attributes records a loss.
struct CompositeOp {
    std::string_view name;
    bool vendor_extension = false;
};

// An empty result means the mode cannot be written at all, which makes unit_is_barrier merge the
// layer with everything below it. Pass-through shares "svg:src-over" with normal; stack_element
// keeps the two apart through the isolation attribute.
std::optional<CompositeOp> op_for_blend_mode(BlendMode mode) {
    switch (mode) {
    case BlendMode::pass_through:
    case BlendMode::normal: return CompositeOp{"svg:src-over", false};
    case BlendMode::multiply: return CompositeOp{"svg:multiply", false};
    case BlendMode::screen: return CompositeOp{"svg:screen", false};
    case BlendMode::overlay: return CompositeOp{"svg:overlay", false};
    case BlendMode::darken: return CompositeOp{"svg:darken", false};
    case BlendMode::lighten: return CompositeOp{"svg:lighten", false};
    case BlendMode::color_dodge: return CompositeOp{"svg:color-dodge", false};
    case BlendMode::color_burn: return CompositeOp{"svg:color-burn", false};
    case BlendMode::hard_light: return CompositeOp{"svg:hard-light", false};
    case BlendMode::soft_light: return CompositeOp{"svg:soft-light", false};
    case BlendMode::difference: return CompositeOp{"svg:difference", false};
    case BlendMode::saturation: return CompositeOp{"svg:saturation", false};
    case BlendMode::luminosity: return CompositeOp{"svg:luminosity", false};
    case BlendMode::hue: return CompositeOp{"svg:hue", false};
    case BlendMode::color: return CompositeOp{"svg:color", false};
    case BlendMode::linear_dodge: return CompositeOp{"svg:plus", false};
    case BlendMode::linear_burn: return CompositeOp{"krita:linear_burn", true};
    case BlendMode::pin_light: return CompositeOp{"krita:pin_light", true};
    case BlendMode::exclusion: return CompositeOp{"krita:exclusion", true};
    case BlendMode::subtract: return CompositeOp{"krita:subtract", true};
    case BlendMode::divide: return CompositeOp{"krita:divide", true};
    case BlendMode::vivid_light: return CompositeOp{"krita:vivid_light", true};
    case BlendMode::linear_light: return CompositeOp{"krita:linear light", true};
    case BlendMode::hard_mix: return CompositeOp{"krita:hard_mix_photoshop", true};
    case BlendMode::darker_color: return CompositeOp{"krita:darker color", true};
    case BlendMode::lighter_color: return CompositeOp{"krita:lighter color", true};
    case BlendMode::dissolve: return CompositeOp{"krita:dissolve", true};
    case BlendMode::soft_light_svg: return CompositeOp{"krita:soft_light_svg", true};
    case BlendMode::additive_subtractive: return CompositeOp{"krita:additive_subtractive", true};
    case BlendMode::arc_tangent: return CompositeOp{"krita:arc_tangent", true};
    case BlendMode::geometric_mean: return CompositeOp{"krita:geometric_mean", true};
    case BlendMode::allanon: return CompositeOp{"krita:allanon", true};
    case BlendMode::parallel: return CompositeOp{"krita:parallel", true};
    case BlendMode::hard_overlay: return CompositeOp{"krita:hard overlay", true};
    case BlendMode::interpolation: return CompositeOp{"krita:interpolation", true};
    case BlendMode::easy_dodge: return CompositeOp{"krita:easy dodge", true};
    default: return std::nullopt;
    }
}

// True when a layer has settings beyond opacity and blend mode that no attribute written here can
// carry, so that it has to be rendered. A fill opacity within 0.0001 of 1 counts as full.
bool layer_has_blending_options(const Layer& layer) {
    if (std::fabs(layer.fill_opacity() - 1.0F) > 1e-4F || layer.restricted_channels() != 0) {
        return true;
    }
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
        // The first "knko" block with a four-byte payload decides, and later ones are not looked
        // at. A block of another size does not end the search.
        if (block.key == "knko" && block.payload.size() == 4) {
            if (block.payload[0] == 1 || block.payload[0] == 2) {
                return true;
            }
            break;
        }
    }
    // These ranges could not be interpreted, so they cannot be compared with the identity. Having
    // raw bytes at all is taken as having an option.
    if (layer.blend_if_payload_status() == BlendIfPayloadStatus::unsupported) {
        return !layer.raw_psd_blending_ranges().empty();
    }
    return !blend_if_is_identity(layer.blend_if());
}

// A group may become a nested stack only if name, opacity, visibility, lock and blend mode
// describe it completely. Any style, mask or blending option means its picture has to be rendered
// instead.
bool group_is_container(const Layer& group) {
    return group.layer_style().empty() && !group.mask().has_value() && group.vector_mask() == nullptr &&
           !layer_has_blending_options(group) && op_for_blend_mode(group.blend_mode()).has_value();
}

// A barrier is a unit whose result depends on the layers below in a way the file cannot express,
// so it can only be saved merged with them. Only the base is tested, because clipped members are
// baked into it anyway.
bool unit_is_barrier(const std::vector<Layer>& siblings, const Unit& unit) {
    const Layer& base = siblings[unit.begin];
    if (base.kind() == LayerKind::adjustment || !op_for_blend_mode(base.blend_mode())) {
        return true;
    }
    // An isolated group hides its children from the backdrop, so a barrier inside it is dealt with
    // when emit_siblings reaches that group's own children.
    if (base.kind() != LayerKind::group || base.blend_mode() != BlendMode::pass_through) {
        return false;
    }
    // Its children blend with layers outside the group, so a picture of the group alone would be
    // wrong; it has to be merged with what lies below.
    if (!group_is_container(base)) {
        return true;
    }
    // Children of a pass-through group act on the backdrop directly. An adjustment inside one
    // therefore makes the whole group a barrier, at whatever depth of nested pass-through groups
    // it sits.
    const std::vector<Unit> units = vector_export::build_units(base.children());
    return std::any_of(units.begin(), units.end(),
                       [&](const Unit& child) { return unit_is_barrier(base.children(), child); });
}

// Appends one escaped attribute. Tabs and line ends become character references because an XML
// parser would otherwise turn them into spaces when it normalizes the value. Other control bytes
// are dropped.
void append_attribute(std::string& text, std::string_view name, std::string_view value) {
    text += ' ';
    text += name;
    text += "=\"";
    for (const char c : value) {
        // Plain char may be signed, and then bytes from 0x80 up would compare as negative and be
        // dropped, breaking UTF-8 names.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\t': text += "&#9;"; break;
        case '\n': text += "&#10;"; break;
        case '\r': text += "&#13;"; break;
        case '"': text += "&quot;"; break;
        case '&': text += "&amp;"; break;
        case '\'': text += "&apos;"; break;
        case '<': text += "&lt;"; break;
        case '>': text += "&gt;"; break;
        default:
            if (byte >= 0x20 && byte != 0x7F) {
                text += c;
            }
        }
    }
    text += '"';
}

// The longest 64-bit value takes 20 characters with its sign, so 24 are enough. std::to_chars
// ignores the locale and writes no terminator, hence the explicit end pointer.
std::string decimal(std::int64_t value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// The shortest %.pg text (p = 1 … 9) that reads back to the same float.
std::string opacity_text(float opacity) {
    // The digits come from the double, but the comparison below is made in float. For 0.1F the
    // double is about 0.1000000015; one digit gives "0.1", which reads back as the same float, so
    // the loop ends at once.
    const double value = std::clamp(opacity, 0.0F, 1.0F);
    std::string text;
    for (int precision = 1; precision <= 9; ++precision) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
        text.assign(buffer, result.ptr);
        const detail::Number back = detail::parse_number(text);
        if (back.ok && static_cast<float>(back.value) == static_cast<float>(value)) {
            return text;
        }
    }
    // Nine significant digits identify any finite float, so this is only a fallback for a value
    // that did not read back.
    return text;
}

// Gives a whole number of at least 1: 299.99 becomes "300", while 0.2 and negative values become
// "1".
std::string resolution_text(double resolution) {
    if (!std::isfinite(resolution)) {
        resolution = 72.0;
    }
    // The clamp has to come before the cast, since converting a double outside the integer's range
    // is undefined behaviour.
    const double rounded = std::max(std::round(std::clamp(resolution, -1e15, 1e15)), 1.0);
    return decimal(static_cast<std::int64_t>(rounded));
}

PixelFormat rgba_format(BitDepth depth) { return with_bit_depth(PixelFormat::rgba8(), depth); }

// A rendered or copied picture with its position in the document. The width and height of the
// place equal those of the pixels.
struct Image {
    PixelBuffer pixels;
    Rect place;
};

// Call run() once and then take images(), which stays empty until run() has filled it. The
// document is held by reference and must outlive the writer. In a dry run, losses are recorded as
// usual but no pixels are rendered or collected.
class Writer {
public:
    // The skeleton keeps the document's settings without layers or channels, so each render can
    // start from a light copy. Every depth other than 8 bits is written as 16, which also covers a
    // dry run, where float documents are not converted first.
    Writer(const Document& document, std::vector<Loss>* losses, bool dry_run)
        : document_(document),
          losses_(losses),
          dry_run_(dry_run),
          depth_(document.color_state().depth == BitDepth::u8 ? BitDepth::u8 : BitDepth::u16),
          skeleton_(document) {
        skeleton_.layers().clear();
        skeleton_.channels().clear();
    }

    std::string run() {
        std::string text = "<?xml";
        append_attribute(text, "version", "1.0");
        append_attribute(text, "encoding", "UTF-8");
        text += "?>\n<image";
        append_attribute(text, "version", "0.0.6");
        append_attribute(text, "w", decimal(document_.width()));
        append_attribute(text, "h", decimal(document_.height()));
        append_attribute(text, "xres", resolution_text(document_.print_settings().horizontal_resolution));
        append_attribute(text, "yres", resolution_text(document_.print_settings().vertical_resolution));
        text += ">\n <stack>\n";
        // The depth is the number of leading spaces, so children of the outer stack start at two
        // and each nested level adds one.
        text += emit_siblings(document_.layers(), 2);
        text += " </stack>\n</image>\n";
        return text;
    }

    std::vector<PixelBuffer>& images() { return images_; }

private:
    // Writes one level of the tree, given from bottom to top. Everything up to and including the
    // topmost barrier becomes one merged layer, and the units above it are written one by one.
    // With a pixel layer, an adjustment and another pixel layer, first_free is 2: the first two
    // are merged and the third keeps its own element.
    std::string emit_siblings(const std::vector<Layer>& siblings, int depth) {
        const std::vector<Unit> units = vector_export::build_units(siblings);
        std::size_t first_free = 0;
        // The loop runs to the end on purpose: the last barrier found is the topmost, and it takes
        // all earlier ones with it.
        for (std::size_t u = 0; u < units.size(); ++u) {
            if (unit_is_barrier(siblings, units[u])) {
                first_free = u + 1;
            }
        }
        std::vector<std::string> elements;
        if (first_free > 0) {
            // A unit's end counts layers, not units. If the topmost barrier is unit 0 and covers
            // layers 0 to 2, three layers are merged.
            const auto merged_end = static_cast<std::size_t>(units[first_free - 1].end);
            record_merged(siblings, merged_end);
            std::optional<Image> image;
            if (!dry_run_) {
                // The copies keep their own opacity, visibility and blend modes, because here
                // those belong in the picture.
                image = render(std::vector<Layer>(siblings.begin(), siblings.begin() + static_cast<std::ptrdiff_t>(merged_end)));
            }
            // A fresh layer supplies the attributes, so that no setting already rendered into the
            // pixels is applied a second time.
            const Layer merged(0, "Merged", LayerKind::pixel);
            elements.push_back(layer_element(merged, std::move(image), depth));
        }
        for (std::size_t u = first_free; u < units.size(); ++u) {
            const Unit& unit = units[u];
            const Layer& base = siblings[unit.begin];
            const std::span<const Layer> members(siblings.data() + unit.begin, unit.end - unit.begin);
            // A base with clipped layers is baked as a whole, even when each of its members would
            // be plain on its own.
            if (members.size() >= 2) {
                lose(LossKind::clipping_group_baked, base.name());
                elements.push_back(baked_element(members, depth));
            } else if (base.kind() == LayerKind::group) {
                if (group_is_container(base)) {
                    elements.push_back(stack_element(base, depth));
                } else {
                    lose(LossKind::group_baked, base.name());
                    elements.push_back(baked_element(members, depth));
                }
            } else if (layer_is_plain(base)) {
                std::optional<Image> image;
                // A layer without pixels goes on with no image, and layer_element gives it a
                // one-pixel file instead.
                if (!dry_run_ && base.pixels().width() >= 1 && base.pixels().height() >= 1) {
                    // Plain pixels are written without rendering, so they skip the cropping in
                    // render(). They are converted only if their depth differs from that of the
                    // output.
                    PixelBuffer pixels = base.pixels().format().depth == depth_
                                             ? base.pixels()
                                             : convert_pixel_buffer_depth(base.pixels(), depth_, SampleKind::color);
                    const Rect place{base.bounds().x, base.bounds().y, pixels.width(), pixels.height()};
                    image = Image{std::move(pixels), place};
                }
                elements.push_back(layer_element(base, std::move(image), depth));
            } else {
                record_bake_loss(base);
                elements.push_back(baked_element(members, depth));
            }
        }
        std::string text;
        // Elements were collected from bottom to top, but stack.xml lists the topmost layer first.
        for (auto element = elements.rbegin(); element != elements.rend(); ++element) {
            text += *element;
        }
        return text;
    }

    // Only a layer that passes all these tests has stored pixels that already are its picture.
    // Anything else has to go through render().
    static bool layer_is_plain(const Layer& layer) {
        return layer.kind() == LayerKind::pixel && !layer_pixels_are_procedural(layer) && layer.layer_style().empty() &&
               !layer.mask().has_value() && layer.vector_mask() == nullptr && !layer_has_blending_options(layer) &&
               layer.smart_filter_stack() == nullptr;
    }

    // Records at most one loss, the first that matches: a text layer with a style and a mask is
    // reported only as rasterized text. A layer whose only extra is a mask serving as the
    // document's alpha is baked without a report.
    void record_bake_loss(const Layer& layer) {
        if (layer.kind() == LayerKind::text || layer_is_text(layer)) {
            lose(LossKind::text_rasterized, layer.name());
        } else if (layer_is_vector_shape(layer) || layer.kind() == LayerKind::vector) {
            lose(LossKind::shape_rasterized, layer.name());
        } else if (layer.kind() == LayerKind::smart_object || layer_is_smart_object(layer)) {
            lose(LossKind::smart_object_rasterized, layer.name());
        } else if (!layer.layer_style().empty()) {
            lose(LossKind::layer_style_baked, layer.name());
        } else if ((layer.mask().has_value() && !layer_mask_is_document_alpha(layer)) ||
                   layer.vector_mask() != nullptr) {
            lose(LossKind::mask_baked, layer.name());
        } else if (layer_has_blending_options(layer)) {
            lose(LossKind::blending_options_baked, layer.name());
        }
    }

    // Names what disappears in a merged part. The count is in layers, so clipped members are
    // included. The first three tests come before the visibility test, so a hidden adjustment is
    // reported as an adjustment. Visible layers that simply blend into the picture record nothing.
    void record_merged(const std::vector<Layer>& siblings, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const Layer& layer = siblings[i];
            if (layer.kind() == LayerKind::adjustment) {
                lose(LossKind::adjustment_merged, layer.name());
            } else if (!op_for_blend_mode(layer.blend_mode())) {
                lose(LossKind::blend_mode_merged, layer.name());
            } else if (layer.kind() == LayerKind::group && layer.blend_mode() == BlendMode::pass_through &&
                       !group_is_container(layer)) {
                lose(LossKind::group_baked, layer.name());
            } else if (!layer.visible()) {
                // A hidden layer leaves no trace in the merged picture.
                lose(LossKind::hidden_layer_dropped, layer.name());
            } else if (layer.kind() == LayerKind::group && layer.blend_mode() == BlendMode::pass_through) {
                // The children of this group took part in the merge directly, so they are examined
                // by the same rules, all of them.
                record_merged(layer.children(), layer.children().size());
            } else if (layer.kind() == LayerKind::group) {
                record_hidden(layer.children());
            }
        }
    }

    // Hidden layers inside an isolated group of a merged part vanish as well.
    void record_hidden(const std::vector<Layer>& layers) {
        for (const Layer& layer : layers) {
            if (!layer.visible()) {
                // One entry stands for a hidden group; its contents are not listed separately.
                lose(LossKind::hidden_layer_dropped, layer.name());
            } else if (layer.kind() == LayerKind::group) {
                record_hidden(layer.children());
            }
        }
    }

    // Flattens the given layers alone and crops the result to the smallest rectangle holding all
    // pixels with non-zero alpha. Returns nothing if every pixel is transparent. Layers are taken
    // by value so that they can be moved into the temporary document.
    std::optional<Image> render(std::vector<Layer> layers) const {
        Document copy = skeleton_;
        for (Layer& layer : layers) {
            copy.add_layer(std::move(layer));
        }
        const PixelBuffer flat = depth_ == BitDepth::u8 ? flatten_document_rgba8(copy) : Compositor{}.flatten_rgba_deep(copy);
        const int width = flat.width();
        const int height = flat.height();
        const std::size_t pixel_bytes = bytes_per_pixel(flat.format());
        const std::span<const std::uint8_t> bytes = flat.data();
        const auto visible = [&](int x, int y) {
            const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * pixel_bytes;
            // The two common formats read alpha straight from the bytes, as this runs for every
            // pixel; other formats take the general call below.
            if (flat.format().channel_count == 4 && flat.format().depth == BitDepth::u8) {
                return bytes[at + 3] != 0;
            }
            if (flat.format().channel_count == 4 && flat.format().depth == BitDepth::u16) {
                std::uint16_t alpha = 0;
                // Alpha is the fourth 16-bit sample, so it starts at byte 6. Copying it avoids
                // reading a 16-bit value through a byte pointer.
                std::memcpy(&alpha, bytes.data() + at + 6, 2);
                return alpha != 0;
            }
            return pixel_alpha_at(flat, x, y) > 0.0F;
        };
        // The bounds start inverted so that the first visible pixel sets all four. If right is
        // still -1 after the scan, none was found.
        int left = width;
        int top = height;
        int right = -1;
        int bottom = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (visible(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0) {
            return std::nullopt;
        }
        // Both edges are inclusive, hence the added one: left 3 and right 7 give a width of 5.
        const Rect place{left, top, right - left + 1, bottom - top + 1};
        PixelBuffer cropped(place.width, place.height, flat.format());
        const std::size_t row_bytes = static_cast<std::size_t>(place.width) * pixel_bytes;
        for (int y = 0; y < place.height; ++y) {
            const std::size_t from = (static_cast<std::size_t>(place.y + y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(place.x)) * pixel_bytes;
            std::memcpy(cropped.mutable_bytes().data() + static_cast<std::size_t>(y) * row_bytes, bytes.data() + from, row_bytes);
        }
        return Image{std::move(cropped), place};
    }

    // Renders a unit to a single picture and writes it under the attributes of its base layer.
    std::string baked_element(std::span<const Layer> layers, int depth) {
        std::optional<Image> image;
        if (!dry_run_) {
            std::vector<Layer> copies(layers.begin(), layers.end());
            // The base is made neutral in the copy because the original's opacity, visibility and
            // mode are written as attributes. Otherwise an opacity of 0.5 would be applied twice
            // and show as 0.25, and a hidden base would render empty. Clipped members keep their
            // settings, which exist only in the picture.
            copies.front().set_visible(true);
            copies.front().set_opacity(1.0F);
            copies.front().set_blend_mode(BlendMode::normal);
            image = render(std::move(copies));
        }
        return layer_element(layers.front(), std::move(image), depth);
    }

    std::string stack_element(const Layer& group, int depth) {
        std::string text(static_cast<std::size_t>(depth), ' ');
        text += "<stack";
        append_layer_attributes(text, group);
        // This attribute alone separates a pass-through group from a normal one, since both get
        // the same composite-op.
        append_attribute(text, "isolation", group.blend_mode() == BlendMode::pass_through ? "auto" : "isolate");
        text += ">\n";
        text += emit_siblings(group.children(), depth + 1);
        text += std::string(static_cast<std::size_t>(depth), ' ') + "</stack>\n";
        return text;
    }

    std::string layer_element(const Layer& layer, std::optional<Image> image, int depth) {
        std::string src = "data/layer.png";
        int x = 0;
        int y = 0;
        if (image) {
            x = image->place.x;
            y = image->place.y;
            src = image_reference(std::move(image->pixels));
        } else if (!dry_run_) {
            // The element must refer to an archive entry even if nothing is visible, so a
            // one-pixel image is added at 0, 0. This also keeps the layer, with its name and
            // settings, in the file.
            src = image_reference(PixelBuffer(1, 1, rgba_format(depth_)));
        }
        std::string text(static_cast<std::size_t>(depth), ' ');
        text += "<layer";
        append_attribute(text, "src", src);
        append_attribute(text, "x", decimal(x));
        append_attribute(text, "y", decimal(y));
        append_layer_attributes(text, layer);
        text += "/>\n";
        return text;
    }

    // The name uses the count before the push, so the first image is "data/layer0.png".
    // DocumentIo::write builds the same names from the index, and both places must change
    // together.
    std::string image_reference(PixelBuffer pixels) {
        std::string name = "data/layer" + decimal(static_cast<std::int64_t>(images_.size())) + ".png";
        images_.push_back(std::move(pixels));
        return name;
    }

    void append_layer_attributes(std::string& text, const Layer& layer) {
        append_attribute(text, "name", layer.name());
        append_attribute(text, "opacity", opacity_text(layer.opacity()));
        append_attribute(text, "visibility", layer.visible() ? "visible" : "hidden");
        const std::optional<CompositeOp> op = op_for_blend_mode(layer.blend_mode());
        // Siblings whose mode has no name have already gone into the merged layer, so the fallback
        // is only a guard.
        append_attribute(text, "composite-op", op ? op->name : std::string_view("svg:src-over"));
        if (op && op->vendor_extension) {
            lose(LossKind::blend_mode_vendor_name, layer.name());
        }
        // Merged and baked elements do not carry the ids of the layers they absorbed, other than
        // the base of a baked unit. If the active layer was absorbed, no element is marked for it.
        if (document_.active_layer_id() && *document_.active_layer_id() == layer.id()) {
            append_attribute(text, "selected", "true");
        }
        if ((layer.lock_flags() & kLayerLockImagePixels) != 0) {
            append_attribute(text, "edit-locked", "true");
        }
    }

    void lose(LossKind kind, const std::string& name) {
        if (losses_ != nullptr) {
            losses_->push_back({kind, name});
        }
    }

    const Document& document_;
    std::vector<Loss>* losses_;
    bool dry_run_;
    BitDepth depth_;
    Document skeleton_;
    std::vector<PixelBuffer> images_;
};

// Works on a copy, so the caller's document stays unchanged. Losses found here concern the whole
// document and have no layer name. With convert_deep false, the reduction to 16 bits is reported
// but not carried out, which is enough for a dry run.
Document prepared_for_write(const Document& document, std::vector<Loss>* losses, bool convert_deep) {
    Document copy = document;
    const auto lose = [&](LossKind kind) {
        if (losses != nullptr) {
            losses->push_back({kind, {}});
        }
    };
    // This must happen before the tree is walked, because Writer has no handling of its own for
    // artboards.
    if (document_has_artboards(copy)) {
        convert_artboards_to_plain_groups(copy);
        lose(LossKind::artboards_converted);
    }
    if (copy.color_state().depth == BitDepth::f32) {
        if (convert_deep) {
            convert_document_depth(copy, BitDepth::u16);
        }
        lose(LossKind::deep_channels_reduced);
    }
    if (copy.color_state().mode != ColorMode::rgb) {
        lose(LossKind::color_mode_converted);
    }
    if (copy.palette_editing().has_value()) {
        lose(LossKind::palette_dropped);
    }
    if (!copy.guides().empty()) {
        lose(LossKind::guides_dropped);
    }
    if (!copy.paths().empty()) {
        lose(LossKind::paths_dropped);
    }
    return copy;
}

// Fits in 256 × 256, never enlarged; colour averaged by alpha, alpha plainly.
PixelBuffer thumbnail_of(const PixelBuffer& merged) {
    const PixelBuffer source =
        merged.format().depth == BitDepth::u8 ? merged : convert_pixel_buffer_depth(merged, BitDepth::u8, SampleKind::color);
    const int w = source.width();
    const int h = source.height();
    // The 1.0 prevents enlarging. A 1024 × 512 picture gets a scale of 0.25 and becomes 256 × 128.
    // Both sides must be at least 1, which the size check in write() ensures.
    const double scale = std::min({1.0, 256.0 / w, 256.0 / h});
    // Keeps very thin pictures from vanishing: 4000 × 1 has a scale of 0.064, and its height would
    // round to 0.
    const int tw = std::max(1, static_cast<int>(std::lround(w * scale)));
    const int th = std::max(1, static_cast<int>(std::lround(h * scale)));
    PixelBuffer thumbnail(tw, th, PixelFormat::rgba8());
    const std::uint8_t* in = source.const_bytes().data();
    std::uint8_t* out = thumbnail.mutable_bytes().data();
    for (int ty = 0; ty < th; ++ty) {
        // Each output row averages the source rows from y0 up to but not including y1. With 600
        // rows reduced to 256, the first three take rows 0–1, 2–3 and 4–6, so no row is skipped or
        // counted twice. The product is formed in 64 bits to avoid overflow.
        const int y0 = static_cast<int>(static_cast<std::int64_t>(ty) * h / th);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(ty + 1) * h / th));
        for (int tx = 0; tx < tw; ++tx) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(tx) * w / tw);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(tx + 1) * w / tw));
            std::uint64_t sa = 0;
            std::uint64_t sr = 0;
            std::uint64_t sg = 0;
            std::uint64_t sb = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::uint8_t* p = in + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
                    sa += p[3];
                    // Weighting by alpha keeps the colour stored in transparent pixels from
                    // tinting the edges.
                    sr += std::uint64_t{p[0]} * p[3];
                    sg += std::uint64_t{p[1]} * p[3];
                    sb += std::uint64_t{p[2]} * p[3];
                }
            }
            std::uint8_t* q = out + (static_cast<std::size_t>(ty) * static_cast<std::size_t>(tw) + static_cast<std::size_t>(tx)) * 4;
            // A fully transparent block has no colour to average, and the divisions below would
            // divide by zero.
            if (sa == 0) {
                std::fill_n(q, 4, std::uint8_t{0});
                continue;
            }
            const auto n = static_cast<std::uint64_t>(x1 - x0) * static_cast<std::uint64_t>(y1 - y0);
            // Adding half the divisor rounds to nearest. For an opaque pixel with red 200 beside a
            // transparent one, red is (51000 + 127) / 255 = 200, and alpha is (255 + 1) / 2 = 128.
            q[0] = static_cast<std::uint8_t>((sr + sa / 2) / sa);
            q[1] = static_cast<std::uint8_t>((sg + sa / 2) / sa);
            q[2] = static_cast<std::uint8_t>((sb + sa / 2) / sa);
            q[3] = static_cast<std::uint8_t>((sa + n / 2) / n);
        }
    }
    return thumbnail;
}

// Returns the PNG bytes in the order of the input, whichever worker finishes first.
std::vector<std::vector<std::uint8_t>> encode_all(const std::vector<const PixelBuffer*>& images) {
    std::vector<std::vector<std::uint8_t>> encoded(images.size());
    std::uint64_t pixels = 0;
    for (const PixelBuffer* image : images) {
        pixels += static_cast<std::uint64_t>(image->width()) * static_cast<std::uint64_t>(image->height());
    }
    // Below 2097152 pixels in total, a single worker is requested. Above that, the request is one
    // worker per image, limited by the hardware's count.
    const int requested = pixels < 2097152 ? 1
                                           : static_cast<int>(std::min<std::size_t>(
                                                 images.size(), static_cast<std::size_t>(hardware_worker_threads())));
    // The result vector has its full size beforehand and each task writes only its own slot, so
    // the workers need no lock.
    detail::fan_out(images.size(), max_blocking_fanout_workers(requested),
                    [&](std::size_t i) { encoded[i] = detail::encode_png(*images[i]); });
    return encoded;
}

}  // namespace

// Document-wide losses have an empty layer name, and their sentences do not use it.
std::string loss_warning(const Loss& loss) {
    const std::string& n = loss.layer_name;
    switch (loss.kind) {
    case LossKind::text_rasterized: return "Text layer '" + n + "' was rasterized for OpenRaster";
    case LossKind::shape_rasterized: return "Shape layer '" + n + "' was rasterized for OpenRaster";
    case LossKind::smart_object_rasterized: return "Smart object '" + n + "' was rasterized for OpenRaster";
    case LossKind::adjustment_merged:
        return "Adjustment layer '" + n + "' was merged with the layers below it for OpenRaster";
    case LossKind::blend_mode_merged:
        return "The blend mode of '" + n + "' has no OpenRaster name; it was merged with the layers below it";
    case LossKind::blend_mode_vendor_name:
        return "The blend mode of '" + n + "' is saved under Krita's name; other apps show it as Normal";
    case LossKind::layer_style_baked: return "The layer style of '" + n + "' was baked into its pixels for OpenRaster";
    case LossKind::mask_baked: return "The mask of '" + n + "' was baked into its pixels for OpenRaster";
    case LossKind::clipping_group_baked:
        return "Clipping mask group '" + n + "' was baked into one layer for OpenRaster";
    case LossKind::blending_options_baked:
        return "The blending options of '" + n + "' were baked into its pixels for OpenRaster";
    case LossKind::group_baked: return "Group '" + n + "' was baked into one layer for OpenRaster (its styles or masks)";
    case LossKind::deep_channels_reduced: return "The 32-bit channels were saved at 16 bits per channel for OpenRaster";
    case LossKind::color_mode_converted: return "The document was saved in RGB for OpenRaster";
    case LossKind::palette_dropped: return "The palette is not stored in OpenRaster; the colors were saved as RGB";
    case LossKind::guides_dropped: return "Guides are not stored in OpenRaster";
    case LossKind::paths_dropped: return "Paths are not stored in OpenRaster";
    case LossKind::artboards_converted: return "Artboards were saved as groups for OpenRaster";
    case LossKind::hidden_layer_dropped:
        return "Hidden layer '" + n + "' was left out of the merged layer for OpenRaster";
    }
    // Reached only for a value outside the listed kinds; the switch has no default, so a compiler
    // can warn when a new kind is not handled.
    return {};
}

// Builds the archive in memory and throws for a document without area. Warnings are appended in
// the order the losses were found: first those of the whole document, then those of the layers.
std::vector<std::uint8_t> DocumentIo::write(const Document& document, std::vector<std::string>* warnings) {
    if (document.width() < 1 || document.height() < 1) {
        throw std::runtime_error("Cannot save an empty document as OpenRaster");
    }
    std::vector<Loss> losses;
    const Document prepared = prepared_for_write(document, &losses, true);
    Writer writer(prepared, &losses, false);
    const std::string stack = writer.run();
    if (warnings != nullptr) {
        for (const Loss& loss : losses) {
            warnings->push_back(loss_warning(loss));
        }
    }
    // Flattened from the prepared document rather than from the written layers, so it does not
    // depend on how they were merged or baked.
    const PixelBuffer merged = prepared.color_state().depth == BitDepth::u8 ? flatten_document_rgba8(prepared)
                                                                           : Compositor{}.flatten_rgba_deep(prepared);
    const PixelBuffer thumbnail = thumbnail_of(merged);
    std::vector<const PixelBuffer*> images;
    // These are pointers into the writer's vector, so nothing may be added to it until encoding is
    // done.
    for (const PixelBuffer& image : writer.images()) {
        images.push_back(&image);
    }
    // The merged picture and the thumbnail must follow the layer images in this order, because
    // they are found again below by position.
    images.push_back(&merged);
    images.push_back(&thumbnail);
    std::vector<std::vector<std::uint8_t>> encoded = encode_all(images);

    std::vector<detail::ZipEntry> entries;
    // This entry has to come first and be stored uncompressed, as sniff() accepts a file only
    // under those conditions.
    entries.push_back({"mimetype", std::vector<std::uint8_t>{'i', 'm', 'a', 'g', 'e', '/', 'o', 'p', 'e', 'n', 'r', 'a',
                                                             's', 't', 'e', 'r'},
                       false});
    // The text is the only entry flagged for compression; PNG data is already compressed.
    entries.push_back({"stack.xml", std::vector<std::uint8_t>(stack.begin(), stack.end()), true});
    const std::size_t layer_images = writer.images().size();
    for (std::size_t i = 0; i < layer_images; ++i) {
        entries.push_back({"data/layer" + decimal(static_cast<std::int64_t>(i)) + ".png", std::move(encoded[i]), false});
    }
    // With three layer images, indices 0 to 2 are the layers, 3 is the merged picture and 4 the
    // thumbnail.
    entries.push_back({"mergedimage.png", std::move(encoded[layer_images]), false});
    entries.push_back({"Thumbnails/thumbnail.png", std::move(encoded[layer_images + 1]), false});
    return detail::zip_archive(entries, false);
}

void DocumentIo::write_file(const Document& document, const std::filesystem::path& path,
                            std::vector<std::string>* warnings) {
    // The archive is complete before the file call begins, so an exception while building it
    // leaves an existing file at the path untouched.
    formats::write_file_bytes(path, write(document, warnings), "OpenRaster");
}

// Predicts the losses of write() by the same preparation and the same walk, so both report the
// same list in the same order. An empty document gives an empty list here instead of an exception.
std::vector<Loss> DocumentIo::lost_content(const Document& document) {
    std::vector<Loss> losses;
    if (document.width() < 1 || document.height() < 1) {
        return losses;
    }
    const Document prepared = prepared_for_write(document, &losses, false);
    Writer writer(prepared, &losses, true);
    (void)writer.run();
    return losses;
}

}  // namespace velmor::ora
