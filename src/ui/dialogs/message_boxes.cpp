// The editor's message boxes: warnings with a choice of buttons and letter
// keys, and notices with one OK button.

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <optional>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/theme_events.h"

namespace velmor::ui {

namespace {

// Looks the caption up in the main window's translation context, so a caption used here must have
// its entry there to be translated.
[[nodiscard]] QString kit_text(const char* source) {
    return QApplication::translate("velmor::ui::MainWindow", source);
}

// Turns a bare letter key into a click on the matching button. The box is the filter's parent and
// deletes it, so the creator keeps no pointer.
class MessageBoxLetterKeyFilter final : public QObject {
public:
    explicit MessageBoxLetterKeyFilter(QMessageBox& box) : QObject(&box), box_(&box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && !box_.isNull()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Combinations with Shift, Ctrl or Alt are passed on, which leaves mnemonics such as
            // Alt+Y to Qt. A letter whose button is absent or disabled is passed on as well.
            if (key->modifiers() == Qt::NoModifier) {
                if (QAbstractButton* button = button_for(key->key());
                    button != nullptr && button->isEnabled()) {
                    button->click();
                    return true;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    [[nodiscard]] QAbstractButton* button_for(int key) const {
        // The second button counts only when the box lacks the first. In a box with Save and
        // Discard but no Yes or No, Y clicks Save and N clicks Discard, which fits the captions
        // show_warning_message() gives those two.
        const auto either = [this](QMessageBox::StandardButton first, QMessageBox::StandardButton second) {
            QAbstractButton* button = box_->button(first);
            return button != nullptr ? button : box_->button(second);
        };
        switch (key) {
            case Qt::Key_A:
                return box_->button(QMessageBox::NoToAll);
            case Qt::Key_C:
                return box_->button(QMessageBox::Cancel);
            case Qt::Key_D:
                return box_->button(QMessageBox::Discard);
            case Qt::Key_N:
                return either(QMessageBox::No, QMessageBox::Discard);
            case Qt::Key_S:
                return box_->button(QMessageBox::Save);
            case Qt::Key_Y:
                return either(QMessageBox::Yes, QMessageBox::Save);
            default:
                return nullptr;
        }
    }

    QPointer<QMessageBox> box_;
};

// The shared tail of the three boxes: skipped when unattended, else prepared
// as every dialog and run.
[[nodiscard]] int run_message_box(QMessageBox& box) {
    // An unattended box is not run and yields NoButton, so a caller has to handle that value
    // besides the buttons it offered.
    if (unattended_dialog(box)) {
        return QMessageBox::NoButton;
    }
    equalize_dialog_button_rows(box);
    remember_dialog_position(box);
    install_scrub_labels_in_layout(box.layout());
    ensure_slider_drag_coalescing();
    QPointer<QMessageBox> guard(&box);
    const int result = box.exec();
    return guard.isNull() ? QMessageBox::NoButton : result;
}

// The theme event is fired before run_message_box() decides whether the box is shown, so an
// unattended notice still fires it. Without an event the notice opens silently from here.
void show_notice(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                 const QString& object_name, std::optional<ThemeSoundEvent> theme_event) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    if (!object_name.isEmpty()) {
        box.setObjectName(object_name);
    }
    if (theme_event.has_value()) {
        fire_theme_event(*theme_event);
    }
    (void)run_message_box(box);
}

}  // namespace

QMessageBox::StandardButton show_warning_message(QWidget* parent, const QString& title, const QString& text,
                                                 QFlags<QMessageBox::StandardButton> buttons,
                                                 QMessageBox::StandardButton default_button,
                                                 const QString& object_name) {
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    if (!object_name.isEmpty()) {
        box.setObjectName(object_name);
    }
    if (default_button != QMessageBox::NoButton) {
        box.setDefaultButton(default_button);
    }
    // A box with both Save and Discard is worded as a yes-or-no question. Only the captions
    // change: the result is still Save or Discard, so callers compare with those values and not
    // with Yes or No.
    if (QAbstractButton* save = box.button(QMessageBox::Save);
        save != nullptr && box.button(QMessageBox::Discard) != nullptr) {
        save->setText(kit_text("&Yes"));
        box.button(QMessageBox::Discard)->setText(kit_text("&No"));
        if (QAbstractButton* cancel = box.button(QMessageBox::Cancel)) {
            cancel->setText(kit_text("&Cancel"));
        }
        if (QAbstractButton* no_to_all = box.button(QMessageBox::NoToAll)) {
            no_to_all->setText(kit_text("No to &All"));
        }
        // Measured after the captions are set, because the size hints depend on them. With hints
        // of 70 and 90 and a minimum width of 80, the buttons get a minimum of 90.
        int widest = 0;
        for (const QAbstractButton* button : box.buttons()) {
            widest = std::max({widest, button->sizeHint().width(), button->minimumWidth()});
        }
        for (QAbstractButton* button : box.buttons()) {
            button->setMinimumWidth(widest);
        }
    }
    // The filter sits on the box and not on its buttons: a letter that the focused button ignores
    // travels up to the box and is caught there.
    box.installEventFilter(new MessageBoxLetterKeyFilter(box));
    fire_theme_event(ThemeSoundEvent::Warning);
    return static_cast<QMessageBox::StandardButton>(run_message_box(box));
}

void show_information_message(QWidget* parent, const QString& title, const QString& text,
                              const QString& object_name) {
    show_notice(parent, QMessageBox::Information, title, text, object_name, std::nullopt);
}

void show_critical_message(QWidget* parent, const QString& title, const QString& text, const QString& object_name) {
    show_notice(parent, QMessageBox::Critical, title, text, object_name, ThemeSoundEvent::Error);
}

}  // namespace velmor::ui
