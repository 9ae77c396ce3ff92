#pragma once

// The small widgets a Layers panel row is built from, and the painters every
// row thumbnail shares. They know nothing of documents: they paint from the
// active theme, from a value given at construction or from a dynamic property
// the row sets. GUI thread only.

#include <QLabel>
#include <QSize>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

namespace velmor::ui {

class LayerListWidget;

// Set to true on a badge button of a row whose layer is not effectively visible.
inline constexpr char kLayerRowBadgeDimmedProperty[] = "layerRowBadgeDimmed";

// A label the layout may squeeze down to "…"; its text is cut at the right.
class LayerRowElidingLabel : public QLabel {
public:
    LayerRowElidingLabel(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The lock badges of a row, side by side, or one summary badge when the row
// is too narrow for all of them.
class LayerRowLockStrip : public QWidget {
public:
    explicit LayerRowLockStrip(QWidget* parent);

    std::vector<QLabel*> badges;  // children of the strip, in display order
    QLabel* summary_badge = nullptr;

    [[nodiscard]] bool collapsed() const { return collapsed_; }
    void place_badges();

    bool eventFilter(QObject* watched, QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] int full_width() const;
    bool collapsed_ = false;
};

// The colour label's tint behind a row; follows the row's size.
class LayerRowColorTint : public QWidget {
public:
    LayerRowColorTint(QWidget* parent, std::uint16_t label);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint16_t label_;
};

// One vertical guide line per nesting level, 16 px apart.
class LayerTreeIndentWidget : public QWidget {
public:
    LayerTreeIndentWidget(QWidget* parent, int depth);

    [[nodiscard]] int depth() const { return depth_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int depth_;
};

// A tool button whose size a style sheet cannot change.
class LayerRowFixedSizeButton : public QToolButton {
public:
    LayerRowFixedSizeButton(QWidget* parent, QSize fixed_size);

    bool event(QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    QSize fixed_size_;
};

// A 20 × 20 badge; with "layerRowBadgeDimmed" set its icon shows disabled.
class LayerRowBadgeButton : public QToolButton {
public:
    explicit LayerRowBadgeButton(QWidget* parent);

    bool event(QEvent* event) override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A lock badge that runs its callback on a left click inside it; a
// double-click never reaches the row.
class LayerBackgroundBadge : public QLabel {
public:
    LayerBackgroundBadge(QWidget* parent, std::function<void()> on_activate);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<void()> on_activate_;
    bool pressed_ = false;
};

// Flags: 1 transparent pixels, 2 image pixels, 4 position, 8 auto-nesting;
// any other value is the layer locked in general.
[[nodiscard]] QString layer_lock_flag_tooltip(unsigned flag, bool inherited);
// "layerLockBadge", 18 × 18, its icon and tooltip; clickable when
// `on_activate` is set. The list, when given, filters the badge's events.
[[nodiscard]] QLabel* make_layer_lock_badge(unsigned flag, bool inherited, QWidget* parent, LayerListWidget* list,
                                            std::function<void()> on_activate);
// The outermost pixel ring of a thumbnail; nothing below 3 × 3.
void draw_thumbnail_frame(QPainter& painter, QSize size);
// The cross over a disabled mask.
void draw_thumbnail_disabled_cross(QPainter& painter, QSize size);
// The eye's icon and tooltip for the visibility; a null button is ignored.
void update_layer_visibility_button(QToolButton* button, bool visible);

}  // namespace velmor::ui
