#pragma once

// The pieces of the Export for Web preview panes that need no preview view:
// the cache of smooth downscaled copies a pane paints from, the palette
// swatch grid, the push button that keeps room for its other label, and the
// one-time reaction to a widget's first Show.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QPainter;

namespace velmor::ui {

// Smooth copies of large pictures at the size they are shown, made on a
// background worker one at a time; until a copy arrives the painter scales
// the full-size picture. Lives inside its owner and is never copied; a copy
// that arrives after the owner is gone is dropped.
class ScaledImageCache {
public:
    static constexpr std::size_t kMaxCopies = 64;

    explicit ScaledImageCache(QWidget* owner);
    ScaledImageCache(const ScaledImageCache&) = delete;
    ScaledImageCache& operator=(const ScaledImageCache&) = delete;

    [[nodiscard]] const QImage& source() const { return source_; }
    void set_source(QImage image) { source_ = std::move(image); }
    [[nodiscard]] QSize scaled_size() const { return scaled_size_; }
    [[nodiscard]] std::size_t copies() const { return scaled_.size(); }
    [[nodiscard]] bool has_copy(qint64 key) const { return scaled_.contains(key); }
    // True while a scaling job is out.
    [[nodiscard]] bool scaling() const;

    // Draws the picture scaled into `displayed`, clipped to `clip`; `target`
    // is the displayed size in device pixels.
    void draw(QPainter& painter, const QRectF& clip, const QRectF& displayed, QSize target, bool smooth);
    // Starts the newest pending request; called only while no job is out.
    void start();

    struct State;

private:
    QWidget* owner_;
    std::shared_ptr<State> state_;
    QImage source_;
    QSize scaled_size_{-1, -1};
    std::map<qint64, QImage> scaled_;
    std::deque<qint64> order_;
};

// The colours of a palette result, 32 squares of 8 pixels a row.
class PaletteSwatches : public QWidget {
public:
    explicit PaletteSwatches(QWidget* parent = nullptr);
    void set_colors(std::vector<std::uint32_t> colors);
    [[nodiscard]] const std::vector<std::uint32_t>& colors() const { return colors_; }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::uint32_t> colors_;
};

// Sized for the wider of its text and `alternate_text`, so switching
// between them (Play and Pause) never moves its neighbours.
class WidePushButton : public QPushButton {
public:
    WidePushButton(const QString& text, QString alternate_text, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    [[nodiscard]] QSize widened(QSize hint) const;
    QString alternate_text_;
};

// Installed as an event filter: runs its function on the watched widget's
// first Show, then removes itself.
class OnFirstShow : public QObject {
public:
    explicit OnFirstShow(std::function<void()> callback, QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> callback_;
};

}  // namespace velmor::ui
