// The Ruler's part of the bar: seven read-only values measured from the
// active canvas's line, then Straighten Layer, Straighten Image and Clear.
// The readout keeps nothing of its own; every refresh measures the line again.

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <cstddef>
#include <optional>

#include "core/model/document.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/ruler_measurement.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/memory_budgets.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

// The labels, tooltips and object names below and the list of texts in refresh_ruler_readout are
// matched by position. Adding or moving a value means changing all four and this count together;
// otherwise a number would appear under the wrong label.
constexpr std::size_t kRulerReadouts = 7;

constexpr const char* kRulerReadoutLabels[kRulerReadouts] = {"X:", "Y:", "W:", "H:", "A:", "L1:", "L2:"};
constexpr const char* kRulerReadoutTooltips[kRulerReadouts] = {
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Horizontal position of the start point"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Vertical position of the start point"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Horizontal distance from the start point to the end"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Vertical distance from the start point to the end (down is positive)"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow",
                      "Angle of the line, counterclockwise from horizontal; with two legs, the angle between them"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Length of the line"),
    QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Length of the second leg (%ALT%+drag an end to add one)"),
};
constexpr const char* kRulerReadoutNames[kRulerReadouts] = {"rulerReadoutX", "rulerReadoutY", "rulerReadoutW",
                                                            "rulerReadoutH", "rulerReadoutA", "rulerReadoutL1",
                                                            "rulerReadoutL2"};

}  // namespace

// Makes a label and a value field per row, then the three buttons. The value labels and buttons
// are kept in members, which is how refresh_ruler_readout reaches them later without a search by
// name.
void OptionsBar::build_ruler_options() {
    const OptionsBarBuilder build = options_bar_builder(*this);
    const ToolList ruler{CanvasTool::Ruler};
    for (std::size_t index = 0; index < kRulerReadouts; ++index) {
        build.label(kRulerReadoutLabels[index], ruler);
        auto* value = new QLabel(&build.content);
        value->setObjectName(QLatin1String(kRulerReadoutNames[index]));
        value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The width of a sample text with a sign, four digits and one decimal is reserved in the
        // label's own font. Values up to that length therefore do not change the label's minimum
        // width, so the bar does not shift while the line is dragged.
        value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("-0000.0 px")));
        build.add(value, ruler);
        ruler_values_[index] = value;
        // The tooltip names the platform's Alt key, in the interface language.
        window_.register_retranslation([guard = QPointer<QLabel>(value), tooltip = kRulerReadoutTooltips[index]] {
            if (guard != nullptr) {
                guard->setToolTip(resolve_modifier_names(window_text(tooltip)));
            }
        });
    }
    build.separator(ruler);
    const auto button = [&](const char* text, const char* object_name, const char* tooltip) {
        return build.push_button(text, object_name, tooltip, ruler);
    };
    ruler_straighten_layer_button_ =
        button("Straighten Layer", "rulerStraightenLayerButton",
               "Rotate the active layer so the line is level (or upright, when it is closer to vertical)");
    ruler_straighten_image_button_ = button("Straighten Image", "rulerStraightenImageButton",
                                            "Rotate the whole image so the line is level, and crop away the empty "
                                            "corners");
    ruler_clear_button_ = button("Clear", "rulerClearButton", "Remove the measuring line");
    // Both straighten buttons end in the same window call. The flag picks the target: false
    // rotates the active layer, true the whole image.
    connect(ruler_straighten_layer_button_, &QPushButton::clicked, this,
            [this] { window_.straighten_with_ruler(false); });
    connect(ruler_straighten_image_button_, &QPushButton::clicked, this,
            [this] { window_.straighten_with_ruler(true); });
    connect(ruler_clear_button_, &QPushButton::clicked, this, [this] {
        if (CanvasWidget* active = this->canvas()) {
            active->clear_ruler_line();
        }
    });
}

void OptionsBar::refresh_ruler_readout() {
    // The Clear button is the last of the three to be assigned while the bar is built. Once it
    // exists the two straighten buttons exist as well, which is why they are used further down
    // without a test of their own.
    if (ruler_clear_button_ == nullptr) {
        return;
    }
    const CanvasWidget* canvas = this->canvas();
    const Document* document = canvas != nullptr ? canvas->document() : nullptr;
    // The line is asked for only when the canvas has a document. An engaged optional therefore
    // implies that document is not null, and the block below relies on this when it reads the
    // print settings and size.
    const std::optional<RulerLine> line = document != nullptr ? canvas->ruler_line() : std::optional<RulerLine>{};
    RulerReadout readout;
    // Without a line the readout keeps its default values, and these are still written to the
    // labels, so the numbers of a removed line do not linger. The print resolution and document
    // size are passed along for the conversion into the chosen unit.
    if (line.has_value()) {
        const DocumentPrintSettings& print = document->print_settings();
        readout =
            format_ruler_readout(measure_ruler(*line), window_.view_settings().ruler_unit, print.horizontal_resolution,
                                 print.vertical_resolution, document->width(), document->height());
    }
    const QString* texts[kRulerReadouts] = {&readout.x,     &readout.y,  &readout.w, &readout.h,
                                            &readout.angle, &readout.l1, &readout.l2};
    for (std::size_t index = 0; index < kRulerReadouts; ++index) {
        if (ruler_values_[index] != nullptr) {
            ruler_values_[index]->setText(*texts[index]);
        }
    }
    // Straightening needs a document, a line and no preview dialog that locks editing. Clearing
    // needs just the line, so its button stays usable while such a dialog is open.
    const bool editable = document != nullptr && !window_.preview_dialog_edit_locked() && line.has_value();
    const Layer* layer = nullptr;
    if (document != nullptr && document->active_layer_id().has_value()) {
        layer = document->find_layer(*document->active_layer_id());
    }
    // A layer was found only if there is a document, and so a canvas; the short-circuit makes the
    // call on the canvas valid. A locked position blocks Straighten Layer but leaves Straighten
    // Image available.
    const bool layer_movable = layer != nullptr && !canvas->layer_effectively_locks_position(*layer);
    ruler_straighten_layer_button_->setEnabled(editable && layer_movable);
    ruler_straighten_image_button_->setEnabled(editable);
    ruler_clear_button_->setEnabled(line.has_value());
}

}  // namespace velmor::ui
