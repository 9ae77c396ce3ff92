#pragma once

// The row kit the layer effect pages, the shared gradient controls and the
// blending options are built from: slider, size, angle, altitude, colour and
// two-choice rows of a QFormLayout, titled group boxes with an icon, swatch
// styles and the default layer-style gradient. The functions create widgets
// as children of the widget they are given and connect no change signal:
// the page connects what it needs. GUI thread only.

#include <QObject>
#include <QString>

#include <utility>

#include "core/color/gradient.h"
#include "core/model/pixel_format.h"

class QFormLayout;
class QGroupBox;
class QIcon;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QWidget;

namespace velmor::ui {
class IconMark;
}

namespace velmor::ui::layer_style_detail {

struct RgbColorRowWidgets {
    QSpinBox* red = nullptr;
    QSpinBox* green = nullptr;
    QSpinBox* blue = nullptr;
    QWidget* preview = nullptr;
    QPushButton* button = nullptr;
    QWidget* row = nullptr;

    [[nodiscard]] velmor::RgbColor value() const;
    // Red, then green, then blue, signals not blocked.
    void set_value(velmor::RgbColor color) const;
    void update_preview() const;
};

struct TwoChoiceRadios {
    QWidget* row = nullptr;
    QRadioButton* first = nullptr;
    QRadioButton* second = nullptr;

    void set_first(bool first_checked) const;
};

// Keeps a page group box's title icon beside its title text.
class PageTitleIconPlacer : public QObject {
public:
    PageTitleIconPlacer(QGroupBox* box, IconMark* mark);

    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* box_;
    IconMark* mark_;
};

void update_color_preview_label(QWidget* widget, int red, int green, int blue);
// Ampersands doubled, so the box shows each once and makes no mnemonic.
[[nodiscard]] QString page_title(const QString& title);
void set_page_title_icon(QGroupBox* box, const QIcon& icon);
// One trailing "Spin" removed, then "Slider" appended.
[[nodiscard]] QString slider_object_name(const QString& spin_object_name);
QSpinBox* add_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label, const QString& spin_object_name,
                              int minimum, int maximum, int value, const QString& suffix, int minimum_width,
                              int slider_maximum);
QSpinBox* add_size_slider_spin_row(QFormLayout* form, QWidget* parent, const QString& label,
                                   const QString& spin_object_name, int minimum, int maximum, int value,
                                   int slider_maximum);
QSpinBox* add_angle_spin_row(QFormLayout* form, QWidget* parent, const QString& label, const QString& spin_object_name,
                             int minimum, int maximum, int value);
std::pair<QSpinBox*, QSpinBox*> add_angle_altitude_rows(QFormLayout* form, QWidget* parent,
                                                        const QString& angle_object_name, int angle,
                                                        const QString& altitude_object_name, int altitude);
[[nodiscard]] TwoChoiceRadios make_two_choice_radios(QWidget* parent, const QString& first_text,
                                                     const QString& first_object_name, const QString& second_text,
                                                     const QString& second_object_name, bool first_checked);
// The line always; the bold title label only for a title that is not empty.
QLabel* add_form_section(QFormLayout* form, QWidget* parent, const QString& title, const QString& object_name);
[[nodiscard]] RgbColorRowWidgets make_color_rows(QFormLayout* form, QWidget* parent, const QString& prefix,
                                                 velmor::RgbColor initial);
// White to dark grey (32, 32, 32), both opaque.
[[nodiscard]] velmor::LayerStyleGradient default_layer_style_gradient();
// Foreground and background stops take those colours and become own-colour stops.
[[nodiscard]] velmor::GradientDefinition resolved_gradient_definition(velmor::GradientDefinition definition,
                                                                      velmor::RgbColor foreground,
                                                                      velmor::RgbColor background);

}  // namespace velmor::ui::layer_style_detail
