#pragma once

// A content sink that turns every colour of the page gray on its way to
// another sink: paints, shading stops and image pixels (JPEG data is
// decoded for it). Soft masks, groups and notices pass unchanged.

#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_painted_path.h"

namespace velmor::pdf {

// floor((30 R + 59 G + 11 B) / 100) in all three.
[[nodiscard]] RgbColor gray_color(RgbColor color) noexcept;

class GraySink final : public ContentSink {
public:
    explicit GraySink(ContentSink& inner) noexcept : inner_(inner) {}

    void on_soft_mask_begin(const SoftMask& mask) override { inner_.on_soft_mask_begin(mask); }
    void on_soft_mask_end() override { inner_.on_soft_mask_end(); }
    void on_group_begin(const GroupStyle& style) override { inner_.on_group_begin(style); }
    void on_group_end() override { inner_.on_group_end(); }
    void on_path(const PaintedPath& path) override;
    void on_text(const TextRun& run) override;
    void on_image(const PlacedImage& image) override;
    void on_shading(std::shared_ptr<const ResolvedShading> shading, const VectorPath& clip) override;
    void on_notice(const std::string& notice) override { inner_.on_notice(notice); }

private:
    ContentSink& inner_;
};

}  // namespace velmor::pdf
