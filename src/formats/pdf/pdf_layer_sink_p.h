#pragma once

// The content sink that builds a page's layers while the events arrive:
// top-level layers are appended in drawing order, and a closing group or
// soft mask gathers the layers made since it opened.

#include "core/model/document.h"
#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_page_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmor::pdf::detail {

[[nodiscard]] std::string numbered_name(std::string_view base, int number);
// "#" and lowercase hexadecimal red, green and blue.
[[nodiscard]] std::string hex_color(RgbColor color);

class LayerSink final : public ContentSink {
public:
    LayerSink(const File& file, Document& document, const VectorReadOptions& options);

    void on_soft_mask_begin(const SoftMask& mask) override;
    void on_soft_mask_end() override;
    void on_group_begin(const GroupStyle& style) override;
    void on_group_end() override;
    void on_path(const PaintedPath& path) override;
    void on_text(const TextRun& run) override;
    void on_image(const PlacedImage& image) override;
    void on_shading(std::shared_ptr<const ResolvedShading> shading, const VectorPath& clip) override;
    void on_notice(const std::string& notice) override;

    void attach_clip(Layer& layer, const VectorPath& clip);

    std::vector<std::string> notices;
    int shape_count = 0;
    int text_count = 0;
    int image_count = 0;
    int group_count = 0;
    bool lossy = false;

private:
    struct OpenGroup {
        std::size_t first_layer = 0;
        GroupStyle style;
    };
    struct OpenMask {
        std::size_t first_layer = 0;
        SoftMask mask;
    };

    // Counts rendered bytes against the budget; throws past it.
    void charge(std::uint64_t bytes);
    void add_shape_layer(VectorShapeContent content, const PaintedPath* path);
    // The top-level layers from `first` on, moved into a new group layer.
    Layer& wrap(std::size_t first, BlendMode blend_mode, float opacity);

    const File& file_;
    Document& document_;
    Rect canvas_;
    VectorReadOptions options_;
    std::vector<OpenGroup> open_groups_;
    std::vector<OpenMask> open_masks_;
    std::uint64_t charged_ = 0;
};

}  // namespace velmor::pdf::detail
