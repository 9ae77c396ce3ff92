/*
 * Hosts one replaceable body widget in a tool dialog and keeps the dialog's size and open flag in
 * the application settings. The constructor lays down the chrome and a hidden reason label;
 * `set_body` then adds the body and the grip, and `replace_body` swaps the body within the same
 * slot. `open_window` restores the stored size on its first call and records the window as open,
 * while `done` records it as closed unless `hide_for_shutdown` is running. Key events that no
 * child handles go to the widget `key_target` returns, or to the dialog's own handling when that
 * widget is null or disabled.
 */
#include "ui/brushes/brush_tool_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDevice>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {

namespace {

constexpr int kGripInset = 4;

// QDialog lets Enter press an auto-default button, so both flags are cleared. `findChildren`
// leaves out the root itself, hence the separate check at the end.
void drop_default_buttons(QWidget& root) {
    for (QPushButton* button : root.findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    if (auto* button = qobject_cast<QPushButton*>(&root)) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

}  // namespace

void leave_keys_to_canvas(QWidget* root) {
    if (root == nullptr) {
        return;
    }
    const QWidget* window = root->window();
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A combo box's open popup list is a descendant but sits in a window of its own, so its
        // focus policy is left alone.
        if (widget->window() != window) {
            continue;
        }
        if (qobject_cast<QAbstractButton*>(widget) != nullptr || qobject_cast<QSlider*>(widget) != nullptr ||
            qobject_cast<QComboBox*>(widget) != nullptr || qobject_cast<QAbstractItemView*>(widget) != nullptr) {
            widget->setFocusPolicy(Qt::NoFocus);
        }
    }
}

BrushToolWindow::BrushToolWindow(const QString& object_name, const QString& title, const QString& settings_key,
                                 QWidget* parent)
    : QDialog(parent, Qt::Tool), settings_key_(settings_key) {
    setObjectName(object_name);
    setWindowFlag(Qt::Tool, true);
    setWindowModality(Qt::NonModal);
    auto* outer = new QVBoxLayout(this);
    body_layout_ = install_dark_dialog_chrome(*this, outer, title, DialogChromeCloseMode::Close);
    body_layout_->setSpacing(4);
    unavailable_label_ = new QLabel(this);
    unavailable_label_->setObjectName(QStringLiteral("brushToolWindowUnavailableLabel"));
    unavailable_label_->setWordWrap(true);
    unavailable_label_->hide();
    body_layout_->addWidget(unavailable_label_, 0);
}

BrushToolWindow::~BrushToolWindow() = default;

// Repeats for a swapped-in body what `set_body` does for the whole dialog, since that earlier pass
// could not see these widgets.
void BrushToolWindow::prepare_body(QWidget& body) const {
    drop_default_buttons(body);
    leave_keys_to_canvas(&body);
    install_scrub_labels_in(&body);
}

void BrushToolWindow::set_body(QWidget* body) {
    body_ = body;
    body->setParent(this);
    body_layout_->addWidget(body, 1);
    auto* grip = new VisibleSizeGrip(this);
    grip->setObjectName(QStringLiteral("brushToolWindowSizeGrip"));
    // The floating grip stays out of the layout, so `resizeEvent` has to move it; the other kind
    // gets a row of its own under the body.
    if (corner_grip) {
        corner_grip_ = grip;
        place_corner_grip();
        grip->show();
        grip->raise();
    } else {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        row->addWidget(grip, 0, Qt::AlignRight | Qt::AlignBottom);
        body_layout_->addLayout(row);
    }
    drop_default_buttons(*this);
    leave_keys_to_canvas(this);
    install_scrub_labels_in(this);
    // A reason may have been set before there was a body to disable.
    body->setEnabled(unavailable_reason_.isEmpty());
}

void BrushToolWindow::replace_body(QWidget* body) {
    if (body_ == nullptr) {
        set_body(body);
        return;
    }
    // Read before the removal so the new body lands in the old slot, above the grip row if there
    // is one.
    int position = body_layout_->indexOf(body_);
    body_layout_->removeWidget(body_);
    body_->hide();
    body_->setParent(nullptr);
    // Deletion waits for the event loop, so a signal from the old body that led here can still
    // return into it.
    body_->deleteLater();
    body->setParent(this);
    if (position < 0) {
        position = body_layout_->count();
    }
    body_layout_->insertWidget(position, body, 1);
    body_ = body;
    prepare_body(*body);
    body->setEnabled(unavailable_reason_.isEmpty());
    body->show();
    // The new body was parented last and would otherwise cover the floating grip.
    if (corner_grip_ != nullptr) {
        corner_grip_->raise();
    }
}

void BrushToolWindow::set_unavailable_reason(const QString& reason) {
    if (reason == unavailable_reason_) {
        return;
    }
    unavailable_reason_ = reason;
    unavailable_label_->setText(reason);
    unavailable_label_->setVisible(!reason.isEmpty());
    if (body_ != nullptr) {
        body_->setEnabled(reason.isEmpty());
    }
}

void BrushToolWindow::open_window(std::optional<QPoint> global_position, bool activate) {
    if (!opened_once_) {
        opened_once_ = true;
        adjustSize();
        const QSize stored = app_settings().value(settings_key_ + QStringLiteral("Size")).toSize();
        // With nothing stored the size is invalid and the adjusted one stays. A stored 180 x 300
        // with a minimum of 200 x 150 opens at 200 x 300.
        if (stored.isValid()) {
            resize(stored.expandedTo(minimumSizeHint()));
        }
        remember_dialog_position(*this);
        keep_dialog_above_parent_window(*this);
    }
    if (activate) {
        show();
    } else {
        // The attribute keeps this one show from activating the window; its earlier value is put
        // back so later shows are unaffected.
        const bool had = testAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, had);
    }
    // Moved after showing, so the requested position wins over one applied during `show`.
    if (global_position.has_value()) {
        move(*global_position);
    }
    raise();
    if (activate) {
        activateWindow();
    }
    record_open(true);
}

void BrushToolWindow::record_open(bool open) const {
    QSettings settings = app_settings();
    settings.setValue(settings_key_ + QStringLiteral("Open"), open);
}

// Static, so it can be asked before a window is built; a key that was never stored counts as
// closed.
bool BrushToolWindow::remembered_open(const QString& settings_key) {
    return app_settings().value(settings_key + QStringLiteral("Open"), false).toBool();
}

void BrushToolWindow::hide_for_shutdown() {
    hiding_for_shutdown_ = true;
    hide();
    hiding_for_shutdown_ = false;
}

void BrushToolWindow::place_corner_grip() {
    if (corner_grip_ != nullptr) {
        corner_grip_->move(width() - corner_grip_->width() - kGripInset,
                           height() - corner_grip_->height() - kGripInset);
    }
}

// Escape and the close event arrive here through `QDialog::reject`, so one place stores the closed
// state.
void BrushToolWindow::done(int result) {
    if (!hiding_for_shutdown_) {
        record_open(false);
    }
    QDialog::done(result);
}

// Returns true once a copy has been sent, whether or not the target used it, so the dialog does
// not act on the same key. With a usable target even Escape and Enter go there. The target must
// lie outside this window, because an unhandled copy climbs through the target's parents and would
// come back here.
bool BrushToolWindow::forward_key(QKeyEvent* event) {
    QWidget* target = key_target ? key_target() : nullptr;
    if (target == nullptr || !target->isEnabled()) {
        return false;
    }
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                   event->nativeVirtualKey(), event->nativeModifiers(), event->text(), event->isAutoRepeat(),
                   static_cast<quint16>(event->count()), QInputDevice::primaryKeyboard());
    QCoreApplication::sendEvent(target, &copy);
    event->accept();
    return true;
}

void BrushToolWindow::keyPressEvent(QKeyEvent* event) {
    if (!forward_key(event)) {
        QDialog::keyPressEvent(event);
    }
}

void BrushToolWindow::keyReleaseEvent(QKeyEvent* event) {
    if (!forward_key(event)) {
        QWidget::keyReleaseEvent(event);
    }
}

void BrushToolWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    place_corner_grip();
    // Sizes set while the window is hidden, such as those in the first `open_window`, are not
    // stored as the person's choice.
    if (isVisible() && opened_once_) {
        QSettings settings = app_settings();
        settings.setValue(settings_key_ + QStringLiteral("Size"), size());
    }
}

}  // namespace velmor::ui
