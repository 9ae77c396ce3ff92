#pragma once

// The one frame of the slider-row adjustment dialogs: slider rows with spin
// boxes, the kind's own widgets through one hook, a Preview check box and
// OK/Cancel, with the throttled live preview. GUI thread only.

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QList>
#include <QPair>
#include <QSlider>
#include <QSpinBox>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/dialogs/coalesced_preview_emitter.h"
#include "ui/dialogs/dialog_utils.h"

class QMouseEvent;
class QPaintEvent;

namespace velmor::ui {

struct SliderRowSetup {
    QString label;        // already translated
    QString object_name;  // the slider is this + "Slider", the spin box this + "Spin"
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::int32_t value = 0;  // already inside the range
    QString suffix;
    bool gradient_track = false;  // a GradientTrackSlider instead of a plain slider
};

// A slider whose track is painted with colour stops; the track starts 5.5
// pixels in, so `track_aligned_row` lines other widgets up with it.
class GradientTrackSlider : public QSlider {
public:
    using Stops = QList<QPair<double, QColor>>;
    using QSlider::QSlider;

    // Repaints and sets "velmor.trackStart", "velmor.trackMiddle" and
    // "velmor.trackEnd" only when the stops change.
    void set_stops(const Stops& stops);
    // Linear between the stops around `position`; invalid without stops.
    [[nodiscard]] QColor color_at(double position) const;
    [[nodiscard]] const Stops& stops() const noexcept { return stops_; }
    // The value a press at widget x gives.
    [[nodiscard]] int value_at_x(double x) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Stops stops_;
};

// The row's spin box; its slider follows it.
QSpinBox* add_slider_row(QDialog& dialog, QFormLayout* form, const SliderRowSetup& row);
// The controls in focus-chain order, "velmor.firstTabControl" first, then the buttons.
void keep_buttons_last_in_tab_order(QDialog& dialog, QDialogButtonBox* buttons);
// `first` (and `second` after a stretch) indented to the slider tracks.
[[nodiscard]] QHBoxLayout* track_aligned_row(QWidget* first, QWidget* second);
// A form row at the top whose field lines up with the slider tracks.
void insert_track_aligned_form_row(QFormLayout* form, const QString& label, QWidget* field);
// The widest of the preset dialogs' captions, so their caption columns match.
[[nodiscard]] int preset_caption_column_width(QWidget* parent);

// The "Preset:" caption with its combo, then the preset buttons' area below,
// named from `prefix` ("<prefix>PresetLabel", "<prefix>PresetCombo", "<prefix>PresetArea").
struct PresetRows {
    QFormLayout* form = nullptr;
    QComboBox* combo = nullptr;
    QWidget* area = nullptr;
    QHBoxLayout* area_layout = nullptr;
};
[[nodiscard]] PresetRows make_preset_rows(QDialog& dialog, const QString& prefix);

// Finds the dialog's slider of a row.
[[nodiscard]] QSlider* row_slider(QDialog& dialog, const QString& row_object_name);
// Sets a row's slider and spin box without a valueChanged signal (no preview).
void set_row_value_quietly(QDialog& dialog, const QString& row_object_name, QSpinBox* spin, int value);

template <typename T>
using AdjustmentPreview = std::function<void(bool, const T&)>;
using RowSpinBoxes = std::vector<QSpinBox*>;

// The delivery rule of every adjustment dialog: each request that shows the
// settings is passed on, one that takes them away only once until the next
// one that shows them. `off_delivered` must outlive the function.
template <typename T>
[[nodiscard]] std::function<void(const AdjustmentPreviewRequest<T>&)> preview_delivery(
    const AdjustmentPreview<T>& on_preview, bool& off_delivered) {
    return [&on_preview, &off_delivered](const AdjustmentPreviewRequest<T>& request) {
        if (!on_preview) {
            return;
        }
        if (request.enabled) {
            off_delivered = false;
            on_preview(true, request.settings);
        } else if (!off_delivered) {
            off_delivered = true;
            on_preview(false, request.settings);
        }
    };
}

// The result of `read_settings` when the dialog is accepted; nothing on
// Cancel or when the window runs unattended. No preview is sent on Cancel
// nor after the dialog ends: the caller removes what it showed.
template <typename T>
std::optional<T> request_adjustment_settings_dialog(
    QWidget* parent, const QString& object_name, const QString& title, const QString& preview_object_name,
    const std::vector<SliderRowSetup>& rows, const std::function<T(const RowSpinBoxes&)>& read_settings,
    const AdjustmentPreview<T>& on_preview,
    const std::function<void(QDialog&, QFormLayout*, const RowSpinBoxes&, const std::function<void()>&)>&
        build_extra) {
    QDialog dialog(parent);
    dialog.setObjectName(object_name);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout();
    layout->addLayout(form);
    RowSpinBoxes spins;
    spins.reserve(rows.size());
    for (const SliderRowSetup& row : rows) {
        spins.push_back(add_slider_row(dialog, form, row));
    }
    auto* preview = new QCheckBox(QCoreApplication::translate("QObject", "Preview"), &dialog);
    preview->setObjectName(preview_object_name);
    preview->setChecked(true);

    bool off_delivered = false;
    CoalescedPreviewEmitter<AdjustmentPreviewRequest<T>> emitter(dialog,
                                                                 preview_delivery(on_preview, off_delivered));
    const auto current = [&] { return AdjustmentPreviewRequest<T>{preview->isChecked(), read_settings(spins)}; };
    for (QSpinBox* spin : spins) {
        QObject::connect(spin, &QSpinBox::valueChanged, &dialog, [&](int) { emitter.schedule(current()); });
    }
    QObject::connect(preview, &QCheckBox::toggled, &dialog, [&](bool) { emitter.flush(current()); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->setObjectName(object_name + QStringLiteral("Buttons"));
    match_ok_cancel_widths(*buttons);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(preview);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    if (build_extra) {
        const std::function<void()> preview_now = [&] { emitter.flush(current()); };
        build_extra(dialog, form, spins, preview_now);
        keep_buttons_last_in_tab_order(dialog, buttons);
    }
    // The first preview as soon as the dialog is on screen.
    QTimer::singleShot(0, &dialog, [&] {
        if (dialog.isVisible()) {
            emitter.flush(current());
        }
    });
    if (run_non_modal_dialog(dialog) == QDialog::Accepted) {
        return read_settings(spins);
    }
    return std::nullopt;
}

}  // namespace velmor::ui
