#include "ui/dialogs/option_fields.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/blend_mode_names.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {

namespace {

constexpr char kToolbarSpinProperty[] = "velmor.toolbarSpinConfigured";
constexpr char kScrollingListPopupProperty[] = "velmor.scrollingListPopup";
constexpr char kEntryFitPopupProperty[] = "velmor.entryFitPopup";
constexpr char kCurvedMinimumProperty[] = "velmor.curvedSliderMinimum";
constexpr char kCurvedMaximumProperty[] = "velmor.curvedSliderMaximum";

// Remembers the value at focus-in and puts it back on Escape.
class EscapeRevert : public QObject {
public:
    explicit EscapeRevert(QAbstractSpinBox* spin) : QObject(spin), spin_(spin) { spin->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != spin_) {
            return false;
        }
        if (event->type() == QEvent::FocusIn) {
            saved_ = spin_->property("value");
        } else if (event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && saved_.isValid()) {
            spin_->setProperty("value", saved_);
            spin_->clearFocus();
            return true;
        }
        return false;
    }

private:
    QAbstractSpinBox* spin_;
    QVariant saved_;
};

void configure_spin(QAbstractSpinBox* spin, int min_width) {
    if (spin == nullptr || spin->property(kToolbarSpinProperty).toBool()) {
        return;
    }
    spin->setProperty(kToolbarSpinProperty, true);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setMinimumWidth(ui_text_length(min_width));
    new EscapeRevert(spin);
    select_all_on_focus(*spin);
}

struct PaintModeItem {
    const char* text;  // null: a blend mode's own name
    int data;          // negative: a separator
};

constexpr int kBehind = 1000;
constexpr int kClear = 1001;
constexpr int kSeparator = -1;

constexpr PaintModeItem kPaintModeItems[] = {
    {nullptr, static_cast<int>(BlendMode::normal)},
    {nullptr, static_cast<int>(BlendMode::dissolve)},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Behind"), kBehind},
    {QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Clear"), kClear},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::darken)},
    {nullptr, static_cast<int>(BlendMode::multiply)},
    {nullptr, static_cast<int>(BlendMode::color_burn)},
    {nullptr, static_cast<int>(BlendMode::linear_burn)},
    {nullptr, static_cast<int>(BlendMode::darker_color)},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::lighten)},
    {nullptr, static_cast<int>(BlendMode::screen)},
    {nullptr, static_cast<int>(BlendMode::color_dodge)},
    {nullptr, static_cast<int>(BlendMode::linear_dodge)},
    {nullptr, static_cast<int>(BlendMode::lighter_color)},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::overlay)},
    {nullptr, static_cast<int>(BlendMode::soft_light)},
    {nullptr, static_cast<int>(BlendMode::hard_light)},
    {nullptr, static_cast<int>(BlendMode::vivid_light)},
    {nullptr, static_cast<int>(BlendMode::linear_light)},
    {nullptr, static_cast<int>(BlendMode::pin_light)},
    {nullptr, static_cast<int>(BlendMode::hard_mix)},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::difference)},
    {nullptr, static_cast<int>(BlendMode::exclusion)},
    {nullptr, static_cast<int>(BlendMode::subtract)},
    {nullptr, static_cast<int>(BlendMode::divide)},
    {nullptr, kSeparator},
    {nullptr, static_cast<int>(BlendMode::hue)},
    {nullptr, static_cast<int>(BlendMode::saturation)},
    {nullptr, static_cast<int>(BlendMode::color)},
    {nullptr, static_cast<int>(BlendMode::luminosity)},
};

[[nodiscard]] QString paint_mode_text(int data) {
    for (const PaintModeItem& item : kPaintModeItems) {
        if (item.data == data && item.text != nullptr) {
            return QCoreApplication::translate(kDefaultTranslationContext, item.text);
        }
    }
    return blend_mode_name(static_cast<BlendMode>(data));
}

}  // namespace

QString percent_suffix() { return QStringLiteral("%"); }

QString pixel_suffix() {
    return QLatin1Char(' ') + QCoreApplication::translate(kDefaultTranslationContext, "px");
}

void configure_toolbar_spinbox(QSpinBox* spin, int min_width) { configure_spin(spin, min_width); }

void configure_toolbar_spinbox(QDoubleSpinBox* spin, int min_width) { configure_spin(spin, min_width); }

int curved_slider_value(int position, int minimum, int maximum) {
    const double t = std::clamp(position, 0, 1000) / 1000.0;
    return static_cast<int>(std::lround(minimum + (maximum - minimum) * t * t));
}

int curved_slider_position(int value, int minimum, int maximum) {
    if (maximum <= minimum) {
        return 0;
    }
    const double t = std::clamp(static_cast<double>(value - minimum) / (maximum - minimum), 0.0, 1.0);
    int position = static_cast<int>(std::lround(1000.0 * std::sqrt(t)));
    // The rounded root may land one step off the value it should show.
    while (position > 0 && curved_slider_value(position - 1, minimum, maximum) >= value) {
        --position;
    }
    while (position < 1000 && curved_slider_value(position, minimum, maximum) < value) {
        ++position;
    }
    return position;
}

void bind_curved_slider(QSlider* slider, QSpinBox* spin, int limit) {
    if (slider == nullptr || spin == nullptr) {
        return;
    }
    const int minimum = spin->minimum();
    const int maximum = std::max(minimum, std::min(spin->maximum(), limit));
    slider->setRange(0, 1000);
    slider->setProperty(kCurvedMinimumProperty, minimum);
    slider->setProperty(kCurvedMaximumProperty, maximum);
    {
        const QSignalBlocker blocker(slider);
        slider->setValue(curved_slider_position(spin->value(), minimum, maximum));
    }
    QObject::connect(slider, &QSlider::valueChanged, spin, [spin, minimum, maximum](int position) {
        const int value = curved_slider_value(position, minimum, maximum);
        if (value != spin->value()) {
            spin->setValue(value);
        }
    });
    QObject::connect(spin, &QSpinBox::valueChanged, slider, [slider, minimum, maximum](int value) {
        // A slider position that already gives this value stays where the pointer put it.
        if (curved_slider_value(slider->value(), minimum, maximum) == value) {
            return;
        }
        const QSignalBlocker blocker(slider);
        slider->setValue(curved_slider_position(value, minimum, maximum));
    });
}

int paint_mode_item_data(PaintMode mode) {
    switch (mode.kind) {
        case PaintModeKind::behind:
            return kBehind;
        case PaintModeKind::clear:
            return kClear;
        case PaintModeKind::blend:
            break;
    }
    return static_cast<int>(mode.blend_mode);
}

PaintMode paint_mode_from_item_data(int data) {
    if (data == kBehind) {
        return {PaintModeKind::behind, BlendMode::normal};
    }
    if (data == kClear) {
        return {PaintModeKind::clear, BlendMode::normal};
    }
    if (!blend_mode_is_known(static_cast<BlendMode>(data))) {
        return {};
    }
    return {PaintModeKind::blend, static_cast<BlendMode>(data)};
}

void add_paint_mode_items(QComboBox* combo) {
    if (combo == nullptr) {
        return;
    }
    for (const PaintModeItem& item : kPaintModeItems) {
        if (item.data == kSeparator) {
            combo->insertSeparator(combo->count());
        } else {
            combo->addItem(paint_mode_text(item.data), item.data);
        }
    }
}

void retranslate_paint_mode_items(QComboBox* combo) {
    if (combo == nullptr) {
        return;
    }
    for (int index = 0; index < combo->count(); ++index) {
        const QVariant data = combo->itemData(index);
        if (data.isValid() && data.typeId() == QMetaType::Int) {
            combo->setItemText(index, paint_mode_text(data.toInt()));
        }
    }
}

void widen_combo_popup_to_items(QComboBox* combo) {
    if (combo == nullptr || combo->view() == nullptr) {
        return;
    }
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int index = 0; index < combo->count(); ++index) {
        widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(index)));
    }
    combo->view()->setMinimumWidth(widest + 36);
}

void use_scrolling_list_popup(QComboBox* combo, int rows) {
    if (combo == nullptr) {
        return;
    }
    combo->setMaxVisibleItems(rows);
    if (uses_scrolling_list_popup(combo)) {
        return;
    }
    combo->setProperty(kScrollingListPopupProperty, true);
    // Qt's combo popup scrolls as a list when the style does not fold it into a menu.
    combo->setStyleSheet(combo->styleSheet() + QStringLiteral(" QComboBox { combobox-popup: 0; }"));
    if (combo->view() != nullptr) {
        combo->view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
}

bool uses_scrolling_list_popup(const QComboBox* combo) {
    return combo != nullptr && combo->property(kScrollingListPopupProperty).toBool();
}

void fit_combo_popup_to_entries(QComboBox* combo) {
    if (combo == nullptr || combo->property(kEntryFitPopupProperty).toBool()) {
        return;
    }
    combo->setProperty(kEntryFitPopupProperty, true);
    if (combo->view() == nullptr) {
        return;
    }
    const QFontMetrics metrics(combo->font());
    int widest = 0;
    for (int index = 0; index < combo->count(); ++index) {
        widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(index)));
    }
    combo->view()->setMinimumWidth(std::max(combo->width(), widest + 24));
}

}  // namespace velmor::ui
