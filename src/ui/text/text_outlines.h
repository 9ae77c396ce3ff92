#pragma once

// A text layer's glyphs as filled vector outlines with their colours, for the
// commands that turn text into shapes, a work path or a selection. The text is
// drawn with the ordinary text drawing code into a paint device that keeps no
// pixels and writes down every filled area and every stroke as a filled path.
// Everything here belongs to the calling thread; nothing throws.

#include <QColor>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QBrush>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmor {
class Layer;
}

namespace velmor::ui {

// A closed, filled path in document pixels and its colour. A stroke's
// outline always has the winding rule; a fill keeps the rule it was drawn with.
struct TextOutlinePaint {
    QPainterPath path;
    QColor color;
};

struct TextLayerOutlines {
    std::vector<TextOutlinePaint> paints;  // in drawing order
    // The font-substitution note of the drawing, empty when every font was used.
    std::string note;
    // Images and pixmaps that were drawn; they have no outlines.
    int skipped_images = 0;
};

// Records fills and strokes as outline paths; images are only counted.
class OutlineRecordingEngine : public QPaintEngine {
public:
    OutlineRecordingEngine();
    ~OutlineRecordingEngine() override;

    bool begin(QPaintDevice* device) override;
    bool end() override;
    void updateState(const QPaintEngineState& state) override;
    void drawPath(const QPainterPath& path) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    using QPaintEngine::drawPolygon;
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override;
    void drawTiledPixmap(const QRectF& target, const QPixmap& pixmap, const QPointF& offset) override;
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags = Qt::AutoColor) override;
    [[nodiscard]] Type type() const override;

    [[nodiscard]] const std::vector<TextOutlinePaint>& paints() const noexcept { return paints_; }
    [[nodiscard]] int skipped_images() const noexcept { return skipped_images_; }

private:
    void record(const QPainterPath& path, bool polyline);

    std::vector<TextOutlinePaint> paints_;
    int skipped_images_ = 0;
    QTransform transform_;
    QPen pen_{Qt::NoPen};
    QBrush brush_{Qt::NoBrush};
};

// A paint device as large as a painter can address, so nothing is clipped;
// its resolution is that of a new image. One painter at a time.
class OutlineRecordingDevice : public QPaintDevice {
public:
    OutlineRecordingDevice();
    ~OutlineRecordingDevice() override;

    [[nodiscard]] QPaintEngine* paintEngine() const override;
    [[nodiscard]] const std::vector<TextOutlinePaint>& paints() const noexcept { return engine_->paints(); }
    [[nodiscard]] int skipped_images() const noexcept { return engine_->skipped_images(); }

protected:
    [[nodiscard]] int metric(PaintDeviceMetric metric) const override;

private:
    std::unique_ptr<OutlineRecordingEngine> engine_;
};

// The outlines of a text layer in document pixels. Nothing, with the reason in
// `error` (may be null; emptied on success), for a layer that is not a text
// layer ("not a text layer"), imported type without readable glyphs ("the layer
// has no type to convert"), text that cannot be laid out, or text without
// outlines ("the text has no outlines"). Warped text is outlined flat.
[[nodiscard]] std::optional<TextLayerOutlines> text_layer_outlines(const Layer& layer, std::string* error);

// Each point mapped by `map` and each segment fitted again as up to 64 cubic
// pieces, about one per `tolerance` (at least 0.5) of control polygon length;
// zero-length lines vanish. Keeps the fill rule.
[[nodiscard]] QPainterPath map_outline_path(const QPainterPath& path, const std::function<QPointF(QPointF)>& map,
                                            double tolerance);

}  // namespace velmor::ui
