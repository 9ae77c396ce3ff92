/*
 * Shows how far a running plug-in has come, without taking the focus from the plug-in's own
 * window. Phase, window rectangle and progress arrive separately through setters that store them
 * and call update_state, which picks one of three faces from the combination. The first valid
 * rectangle also places the dialog, once, and valid rectangles make it visible until it is closed.
 * The Show button only sets a flag that the caller has to collect with take_show_window_request;
 * the stop button rejects the dialog.
 */
#include "ui/dialogs/legacy_plugin_run_dialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

LegacyPluginRunDialog::LegacyPluginRunDialog(const QString& plugin_name, QWidget* parent)
    : QDialog(parent), plugin_name_(plugin_name) {
    setObjectName(QStringLiteral("legacyPluginRunDialog"));
    setWindowTitle(tr("Legacy Photoshop Plug-in"));
    setWindowModality(Qt::WindowModal);
    // Showing the dialog must not take the keyboard focus from the plug-in's window.
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, true);
    setAttribute(Qt::WA_ShowWithoutActivating, true);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    message_label_ = new QLabel(this);
    message_label_->setObjectName(QStringLiteral("legacyPluginRunMessage"));
    message_label_->setWordWrap(true);
    layout->addWidget(message_label_);
    hint_label_ = new QLabel(tr("Classic plug-ins show their preview inside their own window. The layer changes after "
                                "you click OK."),
                             this);
    hint_label_->setObjectName(QStringLiteral("legacyPluginRunHint"));
    hint_label_->setWordWrap(true);
    hint_label_->setFont(scaled_font(hint_label_->font(), 0.9));
    layout->addWidget(hint_label_);
    progress_bar_ = new QProgressBar(this);
    progress_bar_->setObjectName(QStringLiteral("legacyPluginRunProgressBar"));
    // A range of 0 to 0 shows a busy bar. set_progress also takes the maximum of 0 as the sign
    // that no real progress has come yet.
    progress_bar_->setRange(0, 0);
    progress_bar_->setTextVisible(false);
    layout->addWidget(progress_bar_);
    auto* row = new QHBoxLayout;
    row->addStretch();
    show_window_button_ = new QPushButton(tr("Show Plug-in Window"), this);
    show_window_button_->setObjectName(QStringLiteral("legacyPluginShowWindowButton"));
    show_window_button_->setToolTip(tr("Brings the plug-in's window back in front of Velmor."));
    // Push buttons in a QDialog are auto-default, so without this the Enter key could press one.
    show_window_button_->setAutoDefault(false);
    row->addWidget(show_window_button_);
    stop_button_ = new QPushButton(this);
    stop_button_->setObjectName(QStringLiteral("legacyPluginStopButton"));
    stop_button_->setAutoDefault(false);
    row->addWidget(stop_button_);
    layout->addLayout(row);

    connect(show_window_button_, &QPushButton::clicked, this, [this] { show_window_requested_ = true; });
    connect(stop_button_, &QPushButton::clicked, this, &QDialog::reject);

    remember_dialog_position(*this);
    // Comes last because update_state writes to the labels, the bar and both buttons.
    update_state();
}

LegacyPluginRunDialog::~LegacyPluginRunDialog() = default;

void LegacyPluginRunDialog::set_phase(LegacyPluginPhase phase) {
    phase_ = phase;
    update_state();
}

// update_state goes first because its adjustSize settles the size that the placement reads. An
// invalid rectangle means no known window: it updates the face and hides the Show button but
// leaves the dialog open.
void LegacyPluginRunDialog::set_plugin_window(const QRect& window) {
    plugin_window_ = window;
    update_state();
    if (plugin_window_.isValid()) {
        place_below_plugin_window();
        reveal();
    }
}

void LegacyPluginRunDialog::place_below_plugin_window() {
    if (!plugin_window_.isValid() || placed_) {
        return;
    }
    // Set before the screen checks, so there is a single attempt even if they give up, and later
    // window reports never move a dialog the user may have dragged.
    placed_ = true;
    const QPoint centre((plugin_window_.left() + plugin_window_.right()) / 2,
                        (plugin_window_.top() + plugin_window_.bottom()) / 2);
    QScreen* screen = QGuiApplication::screenAt(centre);
    // No screen contains the centre, or logical and physical pixels differ there; the dialog then
    // stays where it is.
    if (screen == nullptr || screen->devicePixelRatio() != 1.0) {
        return;
    }
    const QRect available = screen->availableGeometry();
    QSize dialog = size();
    if (dialog.width() == 0 || !dialog.isValid()) {
        dialog = sizeHint();
    }
    int x = centre.x() - dialog.width() / 2;
    // The inner max keeps the upper bound from falling below the lower one, which clamp does not
    // allow. A dialog wider than the screen lines up with its left edge.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() - dialog.width()));
    int y = plugin_window_.bottom() + 8;
    // With a window from 300 to 900, a dialog 160 high and a screen ending at 1039, 900 + 160 + 8
    // is 1068 and does not fit, so the dialog goes above at 132.
    if (plugin_window_.bottom() + dialog.height() + 8 > available.bottom()) {
        y = plugin_window_.top() - dialog.height() - 8;
    }
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() - dialog.height()));
    move(x, y);
}

void LegacyPluginRunDialog::reveal() {
    // Without closed_, a window report arriving after the user stopped the plug-in would open the
    // dialog again.
    if (!isVisible() && !closed_) {
        show();
    }
}

void LegacyPluginRunDialog::set_progress(int done, int total) {
    if (total <= 0) {
        return;
    }
    // Nothing here clears this again, so after the first usable report the face stays on applying.
    progress_known_ = true;
    if (progress_bar_->maximum() == 0) {
        progress_bar_->setRange(0, 100);
        progress_bar_->setTextVisible(true);
    }
    // Multiplying in 64 bits matters: a done of 30 million times 100 exceeds a 32-bit int. The
    // clamp covers a done below 0 or above total.
    const std::int64_t percent = std::int64_t{done} * 100 / total;
    progress_bar_->setValue(static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100)));
    update_state();
}

// Reading clears the flag, so several clicks between two calls count as one request.
bool LegacyPluginRunDialog::take_show_window_request() {
    const bool requested = show_window_requested_;
    show_window_requested_ = false;
    return requested;
}

// accept, reject and closing the window all end here. The flag is set first so that code run by
// QDialog::done already sees the dialog as closed.
void LegacyPluginRunDialog::done(int result) {
    closed_ = true;
    QDialog::done(result);
}

void LegacyPluginRunDialog::update_state() {
    enum class Face { starting, in_window, applying };
    const bool window_known = plugin_window_.isValid();
    const auto phase = static_cast<std::int32_t>(phase_);
    const bool known_phase = phase >= 0 && phase <= 5;
    const bool late = known_phase && phase >= 4;
    const bool working = known_phase && phase >= 2;
    // Progress outranks the window, and the window outranks an early phase. Phase 2 alone gives
    // applying, phase 2 with a window gives in_window, and phase 4 gives applying either way. A
    // phase outside 0 to 5 counts as neither working nor late.
    Face face = Face::starting;
    if (progress_known_) {
        face = Face::applying;
    } else if (window_known) {
        face = late ? Face::applying : Face::in_window;
    } else if (working) {
        face = Face::applying;
    }
    const QString force_tip =
        tr("Ends the plug-in without applying it. Use it only if the plug-in's window has stopped responding.");
    switch (face) {
    case Face::starting:
        message_label_->setText(tr("Starting %1...").arg(plugin_name_));
        hint_label_->setVisible(false);
        progress_bar_->setVisible(true);
        stop_button_->setText(tr("Force Stop Plug-in"));
        stop_button_->setToolTip(force_tip);
        break;
    case Face::in_window:
        message_label_->setText(tr("%1 is open in its own window. Adjust its settings there and click its OK button "
                                   "to apply it to this layer.")
                                    .arg(plugin_name_));
        hint_label_->setVisible(true);
        progress_bar_->setVisible(false);
        stop_button_->setText(tr("Force Stop Plug-in"));
        stop_button_->setToolTip(force_tip);
        break;
    case Face::applying:
        message_label_->setText(tr("Applying %1...").arg(plugin_name_));
        hint_label_->setVisible(false);
        progress_bar_->setVisible(true);
        stop_button_->setText(tr("Cancel"));
        stop_button_->setToolTip(tr("Stops the plug-in. The layer stays unchanged."));
        break;
    }
    // Depends on the rectangle alone, so the button can also appear while applying. The resize
    // follows because the faces differ in text length and visible rows.
    show_window_button_->setVisible(window_known);
    adjustSize();
}

}  // namespace velmor::ui
