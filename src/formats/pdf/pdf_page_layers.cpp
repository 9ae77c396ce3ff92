// A PDF page as a layered document: shape layers from painted paths and
// shadings, placed image layers, groups from transparency groups, layer
// masks from soft masks and vector masks from clips.

#include "formats/pdf/pdf_layer_sink_p.h"

#include "core/model/layer_tree.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/shape_layer_raster.h"
#include "core/vector/vector_mask_raster.h"
#include "formats/pdf/pdf_gray_sink.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_shading.h"
#include "formats/pdf/pdf_shapes.h"
#include "formats/psd/placed_layer_payload.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace velmor::pdf::detail {

namespace {

constexpr const char* kNoArtwork = "This PDF page holds no artwork Velmor could import as shapes or text.";
constexpr const char* kTooMuchMemory = "This PDF page needs more memory than the import allows.";
constexpr const char* kMaskNotApplied = "A PDF soft mask was not applied; the affected artwork imported without it.";

std::uint64_t area_of(const Rect& r) noexcept {
    return r.width > 0 && r.height > 0 ? static_cast<std::uint64_t>(r.width) * static_cast<std::uint64_t>(r.height)
                                       : 0;
}

// Only the shape's own box within the canvas is rendered, so many small
// shapes on a large page do not each ask for the whole canvas.
Rect shape_area(const VectorShapeContent& content, const Rect& canvas) {
    const std::optional<VectorPathBounds> box = content.path.bounds();
    if (!box) {
        return canvas;
    }
    double margin = 2;
    if (content.stroke.enabled) {
        const VectorStroke& stroke = content.stroke;
        margin += stroke.width * (stroke.join == VectorStrokeJoin::miter ? std::max(stroke.miter_limit, 1.5) : 1.5);
    }
    const double left = std::floor(std::max(box->min_x - margin, 0.0));
    const double top = std::floor(std::max(box->min_y - margin, 0.0));
    const double right = std::ceil(std::min(box->max_x + margin, static_cast<double>(canvas.width)));
    const double bottom = std::ceil(std::min(box->max_y + margin, static_cast<double>(canvas.height)));
    if (!(right > left && bottom > top)) {
        return {};
    }
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
            static_cast<int>(bottom - top)};
}

bool needs_isolation(const Layer& layer) {
    if (layer.blend_mode() != BlendMode::normal && layer.blend_mode() != BlendMode::pass_through) {
        return true;
    }
    return std::any_of(layer.children().begin(), layer.children().end(), needs_isolation);
}

}  // namespace

std::string numbered_name(std::string_view base, int number) {
    return std::string(base) + " " + std::to_string(number);
}

LayerSink::LayerSink(const File& file, Document& document, const VectorReadOptions& options)
    : file_(file), document_(document), canvas_{0, 0, document.width(), document.height()}, options_(options) {}

void LayerSink::charge(std::uint64_t bytes) {
    charged_ += bytes;
    if (charged_ > options_.memory_budget) {
        throw std::runtime_error(kTooMuchMemory);
    }
}

void LayerSink::on_notice(const std::string& notice) {
    if (is_item_limit_notice(notice)) {
        lossy = true;
    }
    add_pdf_notice(notices, notice);
}

void LayerSink::attach_clip(Layer& layer, const VectorPath& clip) {
    if (clip.subpaths.empty()) {
        return;
    }
    LayerVectorMask mask;
    mask.path = clip;
    Rect box = canvas_;
    if (const std::optional<VectorPathBounds> b = clip.bounds()) {
        box = intersect_rect(canvas_, pixel_box({{{b->min_x, b->min_y}, {b->max_x, b->min_y}, {b->max_x, b->max_y},
                                                  {b->min_x, b->max_y}}}));
        if (box.width <= 0 || box.height <= 0) {
            box = canvas_;
        }
    }
    charge(area_of(box));
    layer.set_vector_mask(std::move(mask));
    update_vector_mask_raster(layer, canvas_);
}

void LayerSink::add_shape_layer(VectorShapeContent content, const PaintedPath* path) {
    const Rect area = shape_area(content, canvas_);
    const Rect rendered = area_of(area) > 0 ? raster_detail::shape_bake_domain(content, area) : Rect{};
    // The pixels, and the fill and stroke rasters kept beside them.
    charge(area_of(rendered) * 4 * 3);
    Layer layer(document_.allocate_layer_id(), numbered_name("Shape", ++shape_count), LayerKind::pixel);
    layer.metadata()["velmor.vector.shape"] = std::string(1, '1');
    mark_layer_vector_block_dirty(layer);
    if (path != nullptr) {
        layer.set_blend_mode(path->blend_mode);
        layer.set_opacity(static_cast<float>(shape_layer_opacity(*path)));
    }
    layer.set_vector_shape(std::move(content));
    if (path != nullptr) {
        attach_clip(layer, path->clip);
    }
    if (area_of(area) > 0) {
        update_vector_shape_raster(layer, area, &document_.metadata().pattern_store, &canvas_);
    }
    document_.layers().push_back(std::move(layer));
}

void LayerSink::on_path(const PaintedPath& path) {
    if (path.path.subpaths.empty()) {
        return;
    }
    if (!(path.fill && paint_is_visible(path.fill_paint)) && !(path.stroke && paint_is_visible(path.stroke_paint))) {
        return;
    }
    if (options_.cull_offpage_paths) {
        const std::optional<VectorPathBounds> b = path.path.bounds();
        if (!b || b->max_x < 0 || b->max_y < 0 || b->min_x > canvas_.width || b->min_y > canvas_.height) {
            return;
        }
    }
    if (path.fill && path.fill_paint.kind == PaintKind::tiling_pattern) {
        add_pdf_notice(notices, "A PDF pattern fill was imported as a flat colour.");
        lossy = true;
    } else if (path.fill && path.fill_paint.kind == PaintKind::shading_pattern && !path.fill_paint.shading) {
        add_pdf_notice(notices, "A PDF gradient mesh was imported as a flat colour.");
        lossy = true;
    }
    std::optional<VectorShapeContent> content = shape_content_from_painted_path(path, canvas_);
    if (content) {
        add_shape_layer(std::move(*content), &path);
    }
}

void LayerSink::on_shading(std::shared_ptr<const ResolvedShading> shading, const VectorPath& clip) {
    if (!shading) {
        add_pdf_notice(notices, "A PDF gradient mesh was not imported.");
        lossy = true;
        return;
    }
    add_shape_layer(shape_content_from_shading(*shading, clip, canvas_), nullptr);
}

void LayerSink::on_image(const PlacedImage& image) {
    std::vector<std::uint8_t> stored;
    std::string type;
    std::string extension;
    if (image.encoding == 0) {
        stored = formats::encode_png_rgba8(image.pixels, image.width, image.height);
        type = "png ";
        extension = ".png";
    } else if (image.encoding == static_cast<int>(FilterKind::dct)) {
        stored = image.encoded;
        type = "JPEG";
        extension = ".jpg";
    } else {
        add_pdf_notice(notices, "A PDF image used a codec Velmor cannot import and was skipped.");
        lossy = true;
        return;
    }
    if (stored.empty()) {
        return;
    }
    const formats::Affine& m = image.matrix;
    std::array<std::array<double, 2>, 4> corners{};
    const std::array<std::array<double, 2>, 4> unit{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
    for (std::size_t i = 0; i < 4; ++i) {
        corners[i] = {m.a * unit[i][0] + m.c * unit[i][1] + m.e, m.b * unit[i][0] + m.d * unit[i][1] + m.f};
    }
    SmartObjectPlacement placement;
    placement.source_uuid = generate_smart_object_uuid();
    for (std::size_t i = 0; i < 4; ++i) {
        placement.transform[2 * i] = corners[i][0];
        placement.transform[2 * i + 1] = corners[i][1];
    }
    placement.width = image.width;
    placement.height = image.height;
    placement.resolution = 72;
    placement.type = 2;
    placement.anti_alias = 16;
    const std::string name = numbered_name("Image", image_count + 1);
    document_.metadata().smart_object_store.add_embedded(
        placement.source_uuid, name + extension, type,
        std::make_shared<const std::vector<std::uint8_t>>(std::move(stored)));
    ++image_count;
    Layer layer(document_.allocate_layer_id(), name, LayerKind::pixel);
    const std::string layer_uuid = generate_smart_object_uuid();
    set_layer_smart_object_metadata(layer, placement, layer_uuid, "SoLd", "", "");
    UnknownPsdBlock block;
    block.key = "SoLd";
    block.payload = psd::author_placed_layer_sold_payload(placement, layer_uuid, nullptr, nullptr);
    layer.unknown_psd_blocks().push_back(std::move(block));
    layer.metadata()["velmor.pdf.pending_image_render"] = std::string(1, '1');
    layer.set_blend_mode(image.blend_mode);
    layer.set_opacity(static_cast<float>(image.opacity));
    double min_x = corners[0][0], max_x = min_x, min_y = corners[0][1], max_y = min_y;
    for (const auto& [x, y] : corners) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
    }
    const auto whole = [](double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1e9, 1e9)) : 0; };
    layer.set_bounds(Rect{whole(std::floor(min_x)), whole(std::floor(min_y)),
                          std::max(1, whole(std::ceil(max_x - min_x))), std::max(1, whole(std::ceil(max_y - min_y)))});
    attach_clip(layer, image.clip);
    document_.layers().push_back(std::move(layer));
}

Layer& LayerSink::wrap(std::size_t first, BlendMode blend_mode, float opacity) {
    std::vector<Layer>& top = document_.layers();
    Layer group(document_.allocate_layer_id(), numbered_name("Group", ++group_count), LayerKind::group);
    group.set_blend_mode(blend_mode);
    group.set_opacity(opacity);
    for (std::size_t i = first; i < top.size(); ++i) {
        group.add_child(std::move(top[i]));
    }
    top.erase(top.begin() + static_cast<std::ptrdiff_t>(first), top.end());
    top.push_back(std::move(group));
    return top.back();
}

void LayerSink::on_group_begin(const GroupStyle& style) {
    open_groups_.push_back({document_.layers().size(), style});
}

void LayerSink::on_group_end() {
    if (open_groups_.empty()) {
        return;
    }
    const OpenGroup group = open_groups_.back();
    open_groups_.pop_back();
    std::vector<Layer>& top = document_.layers();
    const std::size_t first = group.first_layer;
    const std::size_t n = top.size();
    if (n <= first) {
        return;
    }
    const auto opacity = static_cast<float>(std::clamp(group.style.opacity, 0.0, 1.0));
    const BlendMode blend = group.style.blend_mode;
    const bool plain = blend == BlendMode::normal && opacity >= 1;
    const std::size_t count = n - first;
    if (plain) {
        const bool wraps = group.style.soft_masked
                               ? count != 1
                               : std::any_of(top.begin() + static_cast<std::ptrdiff_t>(first), top.end(),
                                             needs_isolation);
        if (wraps) {
            wrap(first, blend, opacity);
        }
        return;
    }
    if (count != 1) {
        wrap(first, blend, opacity);
        return;
    }
    Layer& only = top.back();
    if (only.blend_mode() == BlendMode::normal) {
        if (blend != BlendMode::normal) {
            only.set_blend_mode(blend);
        }
        only.set_opacity(only.opacity() * opacity);
    } else if (blend != BlendMode::normal || group.style.isolated) {
        wrap(first, blend, opacity);
    } else {
        only.set_opacity(only.opacity() * opacity);
    }
}

void LayerSink::on_soft_mask_begin(const SoftMask& mask) {
    open_masks_.push_back({document_.layers().size(), mask});
}

void LayerSink::on_soft_mask_end() {
    if (open_masks_.empty()) {
        return;
    }
    const OpenMask open = open_masks_.back();
    open_masks_.pop_back();
    std::vector<Layer>& top = document_.layers();
    if (top.size() <= open.first_layer) {
        return;
    }
    // Two float planes while painting, then the 8-bit result.
    charge(area_of(soft_mask_rect(file_, open.mask, canvas_)) * 9);
    std::optional<LayerMask> mask = render_soft_mask(file_, open.mask, canvas_, notices);
    if (!mask) {
        add_pdf_notice(notices, kMaskNotApplied);
        lossy = true;
        return;
    }
    if (top.size() - open.first_layer == 1 && !top.back().mask()) {
        top.back().set_mask(std::move(*mask));
        return;
    }
    wrap(open.first_layer, BlendMode::pass_through, 1.0f).set_mask(std::move(*mask));
}

}  // namespace velmor::pdf::detail

namespace velmor::pdf {

VectorReadResult PageReader::read_page(const VectorReadOptions& options) const {
    if (file_->pages.empty()) {
        throw std::runtime_error("This PDF has no pages.");
    }
    if (options.page_index < 0 || options.page_index >= page_count()) {
        throw std::runtime_error("The requested PDF page does not exist.");
    }
    const Page& page = file_->pages[static_cast<std::size_t>(options.page_index)];
    const double scale = options.scale > 0 ? options.scale : 1;
    const PixelSize size = page_pixel_size(page, scale);
    if (size.width > 30000 || size.height > 30000) {
        throw std::runtime_error("This PDF page is too large to import at the chosen resolution.");
    }
    VectorReadResult result;
    result.document = Document(size.width, size.height, PixelFormat::rgba8());
    result.document.print_settings().horizontal_resolution = 72 * scale;
    result.document.print_settings().vertical_resolution = 72 * scale;
    detail::LayerSink layers(*file_, result.document, options);
    GraySink gray(layers);
    ContentSink& sink = options.grayscale ? static_cast<ContentSink&>(gray) : layers;
    execute_page(*file_, page, scale, sink, options.unmapped_text);
    result.notices = warnings_;
    result.notices.insert(result.notices.end(), layers.notices.begin(), layers.notices.end());
    result.shape_layers = layers.shape_count;
    result.text_layers = layers.text_count;
    result.image_layers = layers.image_count;
    result.lossy = layers.lossy;
    std::vector<Layer>& top = result.document.layers();
    if (top.empty()) {
        throw std::runtime_error(detail::kNoArtwork);
    }
    if (options.white_background) {
        PixelBuffer white(size.width, size.height, PixelFormat::rgb8());
        white.clear(255);
        Layer background(result.document.allocate_layer_id(), "Background", std::move(white));
        background.set_bounds(Rect{0, 0, size.width, size.height});
        top.insert(top.begin(), std::move(background));
    }
    if (const std::optional<std::uint64_t> id = default_non_group_layer_id(top)) {
        result.document.set_active_layer(*id);
    }
    return result;
}

}  // namespace velmor::pdf
