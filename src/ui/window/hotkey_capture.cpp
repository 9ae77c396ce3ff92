// The shortcut editor's capture field, the capture of a slot and the
// conflict banner that hands a taken combination over.

#include <QFocusEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "ui/window/hotkey_editor_panel.h"

namespace velmor::ui {

// The field shows text but takes none: it is read-only, has no context menu and no input method,
// so keys arrive as plain key events for keyPressEvent to turn into a sequence.
HotkeyCaptureEdit::HotkeyCaptureEdit(QString reserved_message, QWidget* parent)
    : QLineEdit(parent), reserved_message_(std::move(reserved_message)) {
    setObjectName(QStringLiteral("hotkeyCaptureEdit"));
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setMinimumWidth(190);
    setFixedHeight(24);
}

HotkeyCaptureEdit::~HotkeyCaptureEdit() = default;

bool HotkeyCaptureEdit::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // Every key reaches keyPressEvent; no menu or window shortcut fires meanwhile.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void HotkeyCaptureEdit::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

// Losing focus counts as a cancel unless the field has already reported. finished_ is set before
// the callback runs, so one capture gives at most one of commit, clear or cancel.
void HotkeyCaptureEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (!finished_) {
        finished_ = true;
        if (on_cancel) {
            on_cancel();
        }
    }
}

void HotkeyCaptureEdit::keyPressEvent(QKeyEvent* event) {
    // Escape and Return never reach the dialog that hosts the editor.
    event->accept();
    if (finished_) {
        return;
    }
    const int key = event->key();
    // A modifier or lock key on its own is not a shortcut yet. The field keeps waiting, and the
    // modifier is read from the event of the next real key.
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
        case Qt::Key_ScrollLock:
        case Qt::Key_AltGr:
        case Qt::Key_unknown:
            return;
        default:
            break;
    }
    // The keypad flag is dropped so that a keypad digit gives the same sequence as the digit in
    // the main row.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Backspace && mods == Qt::NoModifier) {
        finished_ = true;
        if (on_clear) {
            on_clear();
        }
        return;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        finished_ = true;
        if (on_cancel) {
            on_cancel();
        }
        return;
    }
    // The check gets the unmasked modifiers, so it can still tell a keypad key from a main one. A
    // reserved key leaves the capture open: the message shows for 1.2 seconds and then the
    // placeholder returns.
    if (is_reserved_binding_key(key, event->modifiers())) {
        setText(reserved_message_);
        QTimer::singleShot(1200, this, [this] {
            if (!finished_) {
                clear();
            }
        });
        return;
    }
    const QKeySequence sequence(QKeyCombination(mods, static_cast<Qt::Key>(key)));
    // Without a commit handler the field stays unfinished and goes on listening.
    if (!sequence.isEmpty() && on_commit) {
        finished_ = true;
        on_commit(sequence);
    }
}

HotkeyEditorPanel::Row* HotkeyEditorPanel::find_row(const QString& id) {
    for (Row& row : rows_) {
        // Rows of built-in canvas keys have no command and are passed over, so the caller can rely
        // on row->command and on the chip widgets of the row it gets.
        if (row.command != nullptr && row.command->id == id) {
            return &row;
        }
    }
    return nullptr;
}

// Opens the capture field in the chip area of one row. The slot is the index of the shortcut to
// replace, and -1 means that a new one is added. An earlier capture and banner are closed first,
// so at most one of each is open.
void HotkeyEditorPanel::begin_capture(const QString& id, int slot) {
    end_capture_widget();
    remove_conflict_banner();
    Row* row = find_row(id);
    if (row == nullptr) {
        return;
    }
    // The chips are hidden but stay in the layout, so a cancel can bring them back without
    // rebuilding the row.
    for (int i = 0; i < row->chip_layout->count(); ++i) {
        if (QWidget* chip = row->chip_layout->itemAt(i)->widget()) {
            chip->hide();
        }
    }
    capture_target_ = std::make_pair(id, slot);
    capture_edit_ = new HotkeyCaptureEdit(tr("Reserved for canvas and dialog use"), row->chip_area);
    capture_edit_->setPlaceholderText(tr("Press a shortcut..."));
    capture_edit_->on_commit = [this](const QKeySequence& sequence) { handle_capture_commit(sequence); };
    capture_edit_->on_cancel = [this] { handle_capture_cancel(); };
    capture_edit_->on_clear = [this] { handle_capture_clear(); };
    row->chip_layout->addWidget(capture_edit_);
    capture_edit_->show();
    capture_edit_->setFocus(Qt::MouseFocusReason);
}

// Closes the capture without changing an assignment: the chips hidden by begin_capture come back
// and the field is let go. Calling it with no capture open does nothing.
void HotkeyEditorPanel::end_capture_widget() {
    if (capture_target_) {
        if (Row* row = find_row(capture_target_->first)) {
            for (int i = 0; i < row->chip_layout->count(); ++i) {
                QWidget* chip = row->chip_layout->itemAt(i)->widget();
                if (chip != nullptr && chip != capture_edit_) {
                    chip->show();
                }
            }
        }
    }
    capture_target_.reset();
    if (capture_edit_ != nullptr) {
        HotkeyCaptureEdit* edit = capture_edit_;
        // The member is cleared before the field is hidden, so whatever the hiding sets off
        // already sees that no capture is open.
        capture_edit_ = nullptr;
        // A field that has been let go reports nothing more, not even the focus loss of its hiding.
        edit->on_commit = nullptr;
        edit->on_cancel = nullptr;
        edit->on_clear = nullptr;
        edit->hide();
        edit->setParent(nullptr);
        edit->deleteLater();
    }
}

void HotkeyEditorPanel::handle_capture_cancel() {
    // A press on another chip takes the focus before its click starts a new capture; the
    // cancel that focus loss reports ends only the capture of the field that reported it.
    const QPointer<HotkeyCaptureEdit> source(capture_edit_);
    QTimer::singleShot(0, this, [this, source] {
        if (capture_target_ && source != nullptr && source == capture_edit_) {
            end_capture_widget();
        }
    });
}

// Waits until the key event has returned, because the work below detaches the field that is still
// handling it and rebuilds the row's chips.
void HotkeyEditorPanel::handle_capture_clear() {
    QTimer::singleShot(0, this, [this] {
        if (!capture_target_) {
            return;
        }
        // The target is copied out first, since end_capture_widget resets it.
        const auto [id, slot] = *capture_target_;
        end_capture_widget();
        QList<QKeySequence> list = resolution_.assignments.value(id);
        // A slot of -1, from the "Click to assign" chip, removes nothing.
        if (slot >= 0 && slot < list.size()) {
            list.removeAt(slot);
        }
        stage_override(id, list);
        refresh_rows();
    });
}

// Deferred like the clear. If another command holds the combination, the banner asks first and
// nothing is staged until its button is clicked. If none does, the sequence is assigned at once.
void HotkeyEditorPanel::handle_capture_commit(const QKeySequence& sequence) {
    QTimer::singleShot(0, this, [this, sequence] {
        if (!capture_target_) {
            return;
        }
        const auto [id, slot] = *capture_target_;
        end_capture_widget();
        for (auto it = resolution_.assignments.cbegin(); it != resolution_.assignments.cend(); ++it) {
            // The command's own shortcuts are no conflict; assign_sequence sorts out a repeat
            // within the list.
            if (it.key() == id || !it.value().contains(sequence)) {
                continue;
            }
            if (!it.key().isEmpty()) {
                if (Row* row = find_row(id)) {
                    show_conflict_banner(*row, id, slot, sequence, it.key());
                }
                return;
            }
            break;
        }
        assign_sequence(id, slot, sequence);
        refresh_rows();
    });
}

// Puts the sequence in the given slot, or at the end if the slot is out of range, and drops any
// other copy of it. With the list [A, B], slot 0 and B the result is [B]; with slot -1 and A it is
// [B, A].
void HotkeyEditorPanel::assign_sequence(const QString& id, int slot, const QKeySequence& sequence) {
    const QList<QKeySequence> current = resolution_.assignments.value(id);
    const int n = static_cast<int>(current.size());
    const int target = slot >= 0 && slot < n ? slot : n;
    QList<QKeySequence> list;
    for (int i = 0; i < n; ++i) {
        if (i == target) {
            list.append(sequence);
        } else if (current.at(i) != sequence) {
            list.append(current.at(i));
        }
    }
    if (target == n) {
        list.append(sequence);
    }
    stage_override(id, std::move(list));
}

void HotkeyEditorPanel::show_conflict_banner(Row& row, const QString& id, int slot, const QKeySequence& sequence,
                                             const QString& other) {
    remove_conflict_banner();
    auto* banner = new QFrame(row.widget);
    banner->setObjectName(QStringLiteral("hotkeyConflictBanner"));
    conflict_banner_ = banner;
    auto* layout = new QHBoxLayout(banner);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(8);
    auto* label = new QLabel(
        tr("%1 is already used by %2.").arg(sequence.toString(QKeySequence::NativeText), display_label(other)), banner);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    auto* assign = new QPushButton(tr("Use here instead"), banner);
    assign->setObjectName(QStringLiteral("hotkeyConflictAssignButton"));
    layout->addWidget(assign, 0);
    auto* cancel = new QPushButton(tr("Cancel"), banner);
    cancel->setObjectName(QStringLiteral("hotkeyConflictCancelButton"));
    layout->addWidget(cancel, 0);
    if (auto* grid = qobject_cast<QGridLayout*>(row.widget->layout())) {
        // Grid row 2 lies below the name row and the note row and spans the name, chip and reset
        // columns.
        grid->addWidget(banner, 2, 0, 1, 3);
    }
    banner->show();
    connect(assign, &QPushButton::clicked, this, [this, id, slot, sequence, other] {
        // refresh_rows removes the banner that owns the clicked button, so the work waits until
        // the click has been delivered. The values are captured by copy because the banner and the
        // row's chips are replaced meanwhile.
        QTimer::singleShot(0, this, [this, id, slot, sequence, other] {
            const auto entry = staged_overrides_.constFind(other);
            // If the other command has a staged list, the combination is taken out of it and its
            // other shortcuts stay. Without a staged list nothing is staged for that command here.
            if (entry != staged_overrides_.cend()) {
                QList<QKeySequence> remaining = entry.value();
                remaining.removeAll(sequence);
                stage_override(other, std::move(remaining));
            }
            assign_sequence(id, slot, sequence);
            refresh_rows();
        });
    });
    connect(cancel, &QPushButton::clicked, this,
            [this] { QTimer::singleShot(0, this, [this] { remove_conflict_banner(); }); });
}

void HotkeyEditorPanel::remove_conflict_banner() {
    if (conflict_banner_ != nullptr) {
        QWidget* banner = conflict_banner_;
        // Cleared before the banner is hidden and detached, so a second call finds nothing to
        // remove. The deletion itself waits for the event loop.
        conflict_banner_ = nullptr;
        banner->hide();
        banner->setParent(nullptr);
        banner->deleteLater();
    }
}

}  // namespace velmor::ui
