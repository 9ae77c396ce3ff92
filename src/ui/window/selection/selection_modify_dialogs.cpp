/*
 * Asks for an amount in a modal dialog and applies it to the selection of the active canvas.
 * Expand, contract and border share one integer path that takes the canvas operation as a member
 * pointer, while smooth and feather build their own spin boxes and keep the confirmed radius in
 * the settings. Each command first refuses when there is no selection, then asks, then fetches the
 * active canvas again, because the dialog runs an event loop in which the canvas can change. The
 * operation itself runs inside run_selection_command, under the translated dialog title.
 */
#include "ui/window/selection/selection_modify_dialogs.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr char kSmoothRadiusKey[] = "tools/selectionSmoothRadius";
constexpr char kFeatherRadiusKey[] = "tools/selectionFeatherRadius";
// Shared by the smooth and feather spin boxes, so the two dialogs line up alike.
constexpr int kSpinWidth = 92;

[[nodiscard]] QString window_text(const char* text) {
    return QCoreApplication::translate("velmor::ui::MainWindow", text);
}

// Shift+Up and Shift+Down step the spin box ten times.
class ShiftStepFilter : public QObject {
public:
    // The spin box is the parent and deletes the filter, so spin_ stays valid for as long as the
    // filter exists.
    ShiftStepFilter(QAbstractSpinBox* spin, int steps) : QObject(spin), spin_(spin), steps_(steps) {}
    ~ShiftStepFilter() override = default;

protected:
    // The same filter sits on the spin box and on its line edit, so `watched` can be either; the
    // stepping goes to spin_ in both cases.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers().testFlag(Qt::ShiftModifier) &&
                (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
                // stepBy counts in single steps and stops at the range: smoothing goes from 3 to
                // 13 with Shift+Up and from 3 to 1 with Shift+Down, while feathering, with a step
                // of 0.1, goes from 5.0 to 6.0.
                spin_->stepBy(key->key() == Qt::Key_Up ? steps_ : -steps_);
                spin_->selectAll();
                // Reporting the key as handled keeps the spin box from adding its own step on top.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractSpinBox* spin_;
    int steps_;
};

// The caller owns the dialog and the spin box, so the value can still be read after this returns.
// True means OK.
bool run_radius_dialog(const QString& object_name, const QString& title, const QString& label, QAbstractSpinBox* spin,
                       QDialog& dialog) {
    dialog.setObjectName(object_name);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    form->addRow(label, spin);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    match_ok_cancel_widths(*buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    auto* filter = new ShiftStepFilter(spin, 10);
    spin->installEventFilter(filter);
    // The line edit inside the spin box is a separate object with its own events, so it needs the
    // filter as well.
    if (QLineEdit* edit = spin->findChild<QLineEdit*>()) {
        edit->installEventFilter(filter);
    }
    spin->selectAll();
    // 1 is the value of QDialog::Accepted; a cancelled dialog gives 0.
    return exec_dialog(dialog) == 1;
}

// The canvas when it has a selection; reports the refusal otherwise.
CanvasWidget* canvas_with_selection(MainWindow& window, const char* refusal) {
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr || !canvas->has_selection()) {
        window.show_status_error(window_text(refusal));
        return nullptr;
    }
    return canvas;
}

// `operation` is the CanvasWidget method to run with the amount. The title serves twice, as the
// dialog's caption and as the name of the selection command.
void integer_modify(MainWindow& window, const char* refusal, const char* object_name, const char* title,
                    const char* label, int maximum, void (CanvasWidget::*operation)(int)) {
    if (canvas_with_selection(window, refusal) == nullptr) {
        return;
    }
    // Nothing is written to the settings on this path, so the same starting arguments go in at the
    // next call.
    const std::optional<int> amount = request_integer_input(&window, QLatin1String(object_name), window_text(title),
                                                            window_text(label), 4, 1, maximum, 1);
    if (!amount) {
        return;
    }
    // The canvas checked before the dialog may no longer be the active one, or may be gone, so
    // that pointer is not reused.
    CanvasWidget* canvas = window.active_canvas();
    if (canvas == nullptr) {
        return;
    }
    canvas->run_selection_command(window_text(title),
                                  [canvas, operation, value = *amount] { (canvas->*operation)(value); });
}

}  // namespace

std::optional<int> request_selection_smooth_radius(QWidget* parent, int radius) {
    QDialog dialog(parent);
    auto* spin = new QSpinBox(&dialog);
    spin->setObjectName(QStringLiteral("smoothSelectionRadiusSpin"));
    spin->setRange(1, 500);
    spin->setSingleStep(1);
    spin->setSuffix(pixel_suffix());
    // The argument is forced into the spin box's range: 0 becomes 1 and 900 becomes 500.
    spin->setValue(std::clamp(radius, 1, 500));
    configure_dialog_spinbox(spin, kSpinWidth);
    if (!run_radius_dialog(QStringLiteral("velmorSmoothSelectionDialog"), window_text("Smooth Selection"),
                           window_text("Sample radius:"), spin, dialog)) {
        return std::nullopt;
    }
    return spin->value();
}

std::optional<double> request_selection_feather_radius(QWidget* parent, double radius) {
    QDialog dialog(parent);
    auto* spin = new QDoubleSpinBox(&dialog);
    spin->setObjectName(QStringLiteral("featherSelectionRadiusSpin"));
    // Set before the range and the value, because the spin box rounds both to its decimals: a
    // radius of 2.37 shows, and is returned, as 2.4.
    spin->setDecimals(1);
    spin->setRange(0.1, 1000.0);
    spin->setSingleStep(0.1);
    spin->setSuffix(pixel_suffix());
    spin->setValue(std::clamp(radius, 0.1, 1000.0));
    configure_dialog_spinbox(spin, kSpinWidth);
    if (!run_radius_dialog(QStringLiteral("velmorFeatherSelectionDialog"), window_text("Feather Selection"),
                           window_text("Feather radius:"), spin, dialog)) {
        return std::nullopt;
    }
    // The spin box belongs to the dialog on this function's stack, so the value is copied out
    // before both are destroyed.
    return spin->value();
}

void expand_selection_dialog(MainWindow& window) {
    integer_modify(window, "Make a selection before expanding", "velmorExpandSelectionDialog", "Expand Selection",
                   "Expand by:", 500, &CanvasWidget::expand_selection);
}

void contract_selection_dialog(MainWindow& window) {
    integer_modify(window, "Make a selection before contracting", "velmorContractSelectionDialog", "Contract Selection",
                   "Contract by:", 500, &CanvasWidget::contract_selection);
}

// The width stops at 250, half the limit of expand and contract.
void border_selection_dialog(MainWindow& window) {
    integer_modify(window, "Make a selection before selecting a border", "velmorBorderSelectionDialog",
                   "Border Selection", "Width:", 250, &CanvasWidget::border_selection);
}

void smooth_selection_dialog(MainWindow& window) {
    if (canvas_with_selection(window, "Make a selection before smoothing") == nullptr) {
        return;
    }
    QSettings settings = app_settings();
    // A missing entry gives 1. Text that is not a number reads as 0 and is raised to 1 by the
    // clamp.
    const int stored = std::clamp(settings.value(QLatin1String(kSmoothRadiusKey), 1).toInt(), 1, 500);
    const std::optional<int> radius = request_selection_smooth_radius(&window, stored);
    CanvasWidget* canvas = window.active_canvas();
    // The selection is checked again, since it could have gone while the dialog was open. Leaving
    // here also keeps the stored radius unchanged.
    if (!radius || canvas == nullptr || !canvas->has_selection()) {
        return;
    }
    settings.setValue(QLatin1String(kSmoothRadiusKey), *radius);
    // The radius is captured as a plain value, so the command does not depend on the optional.
    canvas->run_selection_command(window_text("Smooth Selection"),
                                  [canvas, value = *radius] { canvas->smooth_selection(value); });
}

void feather_selection_dialog(MainWindow& window) {
    if (canvas_with_selection(window, "Make a selection before feathering") == nullptr) {
        return;
    }
    QSettings settings = app_settings();
    // A missing entry gives 5.0, and unreadable text, which converts to 0, ends at 0.1.
    const double stored = std::clamp(settings.value(QLatin1String(kFeatherRadiusKey), 5.0).toDouble(), 0.1, 1000.0);
    const std::optional<double> radius = request_selection_feather_radius(&window, stored);
    CanvasWidget* canvas = window.active_canvas();
    if (!radius || canvas == nullptr || !canvas->has_selection()) {
        return;
    }
    // Stored after the second check, so a cancelled dialog does not replace the remembered radius.
    settings.setValue(QLatin1String(kFeatherRadiusKey), *radius);
    canvas->run_selection_command(window_text("Feather Selection"),
                                  [canvas, value = *radius] { canvas->feather_selection(value); });
}

}  // namespace velmor::ui
