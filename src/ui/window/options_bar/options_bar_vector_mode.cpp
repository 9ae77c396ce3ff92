// The shape tools' "Mode:" combo: what they create (a shape layer, work-path
// subpaths or raster pixels). The window keeps the mode for every canvas.

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <array>

#include "ui/canvas/canvas_widget.h"
#include "ui/canvas/shape_tool_settings.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/shell/ui_text_size.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_p.h"

namespace velmor::ui {

namespace {

// Keeps three things in step: the window's mode number, the active canvas's copy of it and the
// combo that shows it, with tokens for the settings. A choice in the combo goes to the window
// first, then to the canvas, and ends with a refresh of the bar. Loading goes the other way: the
// stored token sets window and canvas, and the combo is synced last with its signals blocked.
// Array position, combo row and mode number are the same value, so tokens, texts and rows must
// keep one order.
constexpr std::array<const char*, 3> kVectorModeTokens{"shape", "path", "pixels"};
constexpr std::array<const char*, 3> kVectorModeTexts{QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Shape"),
                                                      QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Path"),
                                                      QT_TRANSLATE_NOOP("velmor::ui::MainWindow", "Pixels")};

void set_vector_mode_texts(QComboBox& combo) {
    for (int item = 0; item < static_cast<int>(kVectorModeTexts.size()); ++item) {
        combo.setItemText(item, QCoreApplication::translate("velmor::ui::MainWindow",
                                                            kVectorModeTexts[static_cast<std::size_t>(item)]));
    }
}

}  // namespace

// Only 1 and 2 pass through; any other number, such as 7 or -1, gives "shape", which also keeps
// the array index in range.
QString vector_tool_mode_token(int mode) {
    return QLatin1String(kVectorModeTokens[mode == 1 || mode == 2 ? static_cast<std::size_t>(mode) : 0]);
}

// An unknown token gives the Shape mode, so a setting that cannot be read still leads to a valid
// mode.
int vector_tool_mode_from_token(const QString& token) {
    for (std::size_t index = 0; index < kVectorModeTokens.size(); ++index) {
        if (token == QLatin1String(kVectorModeTokens[index])) {
            return static_cast<int>(index);
        }
    }
    return static_cast<int>(VectorToolMode::Shape);
}

void OptionsBar::build_vector_mode_options() {
    using T = CanvasTool;
    const OptionsBarBuilder build = options_bar_builder(*this);
    build.label("Mode:", {T::Line, T::Rect, T::Ellipse, T::Pen, T::CustomShape});
    build.label("Mode:", {T::Polygon})->setProperty("optionsBarCollapsible", true);
    auto* combo = new QComboBox(&build.content);
    combo->setObjectName(QStringLiteral("vectorModeCombo"));
    combo->setFixedWidth(ui_text_length(76));
    // The rows start without text; set_vector_mode_texts names them here and again after a
    // language change, so the names are set in one place.
    for (std::size_t item = 0; item < kVectorModeTexts.size(); ++item) {
        combo->addItem(QString());
    }
    set_vector_mode_texts(*combo);
    combo->setCurrentIndex(0);
    bind_tooltip(combo, "What the shape tools create: a shape layer, work-path subpaths, or raster pixels");
    const ToolList tools{T::Line, T::Rect, T::Ellipse, T::Pen, T::Polygon, T::CustomShape};
    build.add(combo, tools);
    build.separator(tools);
    window_.register_retranslation([guard = QPointer<QComboBox>(combo)] {
        if (guard != nullptr && guard->count() > 2) {
            const QSignalBlocker blocker(guard.data());
            set_vector_mode_texts(*guard);
        }
    });
    // Connected after the first index is set, so building the bar does not write a mode to the
    // window.
    connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 while the combo has no current row, which is no choice of a mode.
        if (index < 0) {
            return;
        }
        const int mode = index == 1 || index == 2 ? index : 0;
        window_.set_vector_tool_mode(mode);
        // Without a canvas the window still takes the mode, but no save is scheduled.
        if (CanvasWidget* canvas = this->canvas()) {
            canvas->set_vector_tool_mode(mode);
            window_.schedule_save_tool_settings();
        }
        refresh();
    });
}

void OptionsBar::sync_vector_mode_combo() {
    if (auto* combo = qobject_cast<QComboBox*>(find_control(QStringLiteral("vectorModeCombo")))) {
        // The Pen draws no pixels: in Pixels mode it shows, and makes, paths.
        const bool pen = window_.current_tool() == CanvasTool::Pen;
        const int mode = window_.vector_tool_mode();
        if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()); model != nullptr && model->rowCount() > 2) {
            model->item(2)->setEnabled(!pen);
        }
        // With the Pen and mode 2 the combo shows row 1. Unblocked, that would run the handler
        // above and change the window's mode from 2 to 1, and the next shape tool would no longer
        // be in Pixels mode.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(pen && mode == 2 ? 1 : mode);
    }
}

void OptionsBar::load_vector_mode(const QSettings& settings) {
    const int mode = vector_tool_mode_from_token(
        settings.value(QStringLiteral("tools/vectorToolMode"), QStringLiteral("shape")).toString());
    window_.set_vector_tool_mode(mode);
    if (CanvasWidget* canvas = this->canvas()) {
        canvas->set_vector_tool_mode(mode);
    }
    sync_vector_mode_combo();
}

}  // namespace velmor::ui
