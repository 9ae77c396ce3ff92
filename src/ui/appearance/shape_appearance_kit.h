#pragma once

// What the sections of the shape appearance editor are built from: titled
// grid sections with a label column and link brackets, the slider that
// mirrors a row's spin box, the alignment of label columns across sections,
// and the colour rows (a strip of foreground, background and recent shape
// colour swatches before a "Pick..." button) with the recent colour list
// kept under "shapeAppearance/recentColors". Private to the editor and its
// tests. GUI thread only.

#include <QAbstractButton>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "core/model/pixel_format.h"

class QDoubleSpinBox;
class QFormLayout;
class QGridLayout;
class QGroupBox;
class QIcon;
class QPushButton;
class QRect;
class QSlider;
class QSpinBox;
class QToolButton;
class QVBoxLayout;

namespace velmor::ui {

struct GridSection {
    QGroupBox* box = nullptr;
    QVBoxLayout* layout = nullptr;
    QGridLayout* grid = nullptr;  // 0 labels, 1 fields, 2 link brackets
    std::vector<QWidget*> rows;   // each row's field widget
};

// The bracket drawn beside the rows a link button ties together.
class LinkBracket : public QWidget {
public:
    LinkBracket(QToolButton* button, QWidget* first, QWidget* last, QWidget* parent);
    ~LinkBracket() override;

    [[nodiscard]] QToolButton* button() const noexcept { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QToolButton* button_;
    QPointer<QWidget> first_;
    QPointer<QWidget> last_;
};

[[nodiscard]] GridSection make_grid_section(const QString& title, QWidget* parent);
int add_grid_widget_row(GridSection& section, const QString& label, QWidget* field);
QToolButton* add_grid_link_button(GridSection& section, const QString& button_name, const QString& bracket_name,
                                  const QString& tooltip, int first_row, int row_count);

// A slider before the spin box in `row`'s horizontal layout, mirroring it in
// whole numbers; none when the row has no horizontal box layout.
QSlider* add_row_slider(QWidget* row, QSpinBox* spin);
QSlider* add_row_slider(QWidget* row, QDoubleSpinBox* spin);
// One trailing "Spin" replaced by "Slider", else "Slider" appended.
[[nodiscard]] QString row_slider_object_name(const QString& spin_name);
// The slider to the spin box's value, silently.
void sync_row_slider(QAbstractSpinBox* spin);

void collect_form_labels(const std::vector<QFormLayout*>& forms, std::vector<QWidget*>& labels);
void align_form_columns(const std::vector<QFormLayout*>& forms);
void align_section_columns(const std::vector<QFormLayout*>& forms, const std::vector<QGridLayout*>& grids);

// The body size for content of `content` (page width, body height with the
// page at full height): with an available screen area the height is held to
// its height - 40 - reserved (at least 320), the width gaining the scroll
// bar when the height was cut, and the width to its width - 40 (at least
// 320); the width is at least `minimum_width`, plus the layout margins.
[[nodiscard]] QSize appearance_size_within(QSize content, const QRect* available, int reserved, int scroll_bar_width,
                                           int minimum_width, int margins);

// At most 8 distinct colours, most recent first; unusable entries skipped.
[[nodiscard]] std::vector<RgbColor> load_shape_recent_colors();
// The colour moved or added to the front, stored at once; the new list.
std::vector<RgbColor> remember_shape_recent_color(RgbColor color);
[[nodiscard]] std::vector<RgbColor> shape_recent_colors_beside(RgbColor first, RgbColor second,
                                                               const std::vector<RgbColor>& recent);
// 28 × 14, outlined in the theme's swatch border.
[[nodiscard]] QIcon color_swatch_icon(RgbColor color);

class ColorStripSwatch : public QAbstractButton {
public:
    explicit ColorStripSwatch(QWidget* parent);
    ~ColorStripSwatch() override;

    [[nodiscard]] RgbColor color() const noexcept { return color_; }
    // Colour, "velmor.swatchColor", tool tip and accessible name.
    void show_color(RgbColor color, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    RgbColor color_{0, 0, 0};
};

class ColorSwatchStrip : public QWidget {
public:
    ColorSwatchStrip(const QString& name, std::function<void(RgbColor)> pick, QWidget* parent);
    ~ColorSwatchStrip() override;

    void set_colors(RgbColor foreground, RgbColor background, const std::vector<RgbColor>& recent);
    ColorStripSwatch* add_swatch(const QString& name);
    // Swatches hidden now, of all the strip's.
    [[nodiscard]] int hidden_swatches() const;

private:
    std::function<void(RgbColor)> pick_;
    ColorStripSwatch* foreground_ = nullptr;
    ColorStripSwatch* background_ = nullptr;
    std::vector<ColorStripSwatch*> recent_;
};

class ColorSwatchRow : public QWidget {
public:
    ColorSwatchRow(const QString& name, ColorSwatchStrip* strip, QPushButton* button, QWidget* parent);
    ~ColorSwatchRow() override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

private:
    ColorSwatchStrip* strip_;
};

}  // namespace velmor::ui
