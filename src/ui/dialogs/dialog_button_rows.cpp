// Even button widths, progress titles that fit, wrapped-text heights and held
// window sizes.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

// The first property holds the width last set by equalize_dialog_button_widths, the second the
// minimum the button had before that. Both live on the button, so they vanish with it.
constexpr char kEqualizedWidthProperty[] = "velmor.equalizedButtonWidth";
constexpr char kOwnMinimumWidthProperty[] = "velmor.buttonOwnMinimumWidth";
// Qt's default maximum width. A button with a smaller one has been capped on purpose and is left
// out of the row.
constexpr int kNoMaximumWidth = QWIDGETSIZE_MAX;

// Tells the button's own minimum from one set here. With an own minimum of 80 equalized to 120, a
// current 120 matches the record and 80 is returned; if other code has since set 150, that 150 is
// the button's own. Without this, a row could not get narrower again when its texts get shorter.
[[nodiscard]] int button_own_minimum_width(const QAbstractButton& button) {
    const QVariant equalized = button.property(kEqualizedWidthProperty);
    if (equalized.isValid() && equalized.toInt() == button.minimumWidth()) {
        return button.property(kOwnMinimumWidthProperty).toInt();
    }
    return button.minimumWidth();
}

// These roles decide the common width. Buttons of other roles, such as help or reset, may be
// widened to it but do not widen the rest.
[[nodiscard]] bool role_sets_common_width(QDialogButtonBox::ButtonRole role) {
    switch (role) {
        case QDialogButtonBox::AcceptRole:
        case QDialogButtonBox::RejectRole:
        case QDialogButtonBox::DestructiveRole:
        case QDialogButtonBox::YesRole:
        case QDialogButtonBox::NoRole:
        case QDialogButtonBox::ApplyRole:
            return true;
        default:
            return false;
    }
}

// Application-wide filter that evens out a button box again whenever it is shown, polished or laid
// out, so buttons added or renamed later are covered. It only observes and passes each event on.
class DialogButtonRowEqualizer final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Setting widths can cause further layout events. busy_ stops those delivered while the
        // row is being set; those that arrive later end at the unchanged-width check in
        // equalize_dialog_button_widths.
        if ((type == QEvent::Show || type == QEvent::Polish || type == QEvent::LayoutRequest) && !busy_) {
            if (auto* box = qobject_cast<QDialogButtonBox*>(watched)) {
                busy_ = true;
                equalize_dialog_button_widths(box);
                busy_ = false;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool busy_ = false;
};

// The filter belongs to the application object, and the QPointer turns null when that is
// destroyed, so a later application object gets a new filter.
QPointer<DialogButtonRowEqualizer>& equalizer_instance() {
    static QPointer<DialogButtonRowEqualizer> instance;
    return instance;
}

[[nodiscard]] QScreen* screen_of(const QWidget& widget) {
    QScreen* screen = widget.screen();
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// Two candidates for the font a title bar may use: the style's title font and the dialog's own,
// enlarged by 15 percent. Callers measure with both and go by the widest.
[[nodiscard]] std::vector<QFont> progress_title_fonts(const QWidget& dialog) {
    std::vector<QFont> fonts{QApplication::font("QMdiSubWindowTitleBar")};
    QFont own = dialog.font();
    // QFont reports -1 for the unit it was not set in, hence two branches. 13 pixels become 15
    // (14.95 rounded), 10 points become 11.5.
    if (own.pixelSize() > 0) {
        own.setPixelSize(std::max(1, static_cast<int>(std::lround(own.pixelSize() * 1.15))));
    } else if (own.pointSizeF() > 0) {
        own.setPointSizeF(std::max(1.0, own.pointSizeF() * 1.15));
    }
    fonts.push_back(own);
    return fonts;
}

// Holds the dialog's minimum height at what its layout needs for the present width, because
// wrapped labels grow taller as the dialog gets narrower. It is a child of the dialog and dies
// with it.
class WrappedTextDialogHeightGuard final : public QObject {
public:
    explicit WrappedTextDialogHeightGuard(QDialog& dialog) : QObject(&dialog), dialog_(&dialog), watched_(&dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared as an object first: while the dialog is destroyed it is a QDialog no more.
        if (watched == watched_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) &&
            qobject_cast<QDialog*>(watched) != nullptr && !dialog_.isNull()) {
            QLayout* layout = dialog_->layout();
            if (layout != nullptr && layout->hasHeightForWidth()) {
                const int height = layout->totalHeightForWidth(dialog_->width());
                if (height > 0) {
                    // Both changes can send another Resize through this filter. Acting only on a
                    // difference ends that recursion as soon as the height fits. The minimum also
                    // drops again when the dialog is widened.
                    if (dialog_->minimumHeight() != height) {
                        dialog_->setMinimumHeight(height);
                    }
                    if (dialog_->height() < height) {
                        dialog_->resize(dialog_->width(), height);
                    }
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QDialog> dialog_;
    // Used for comparing addresses, not for access, so it may outlive the dialog's QDialog part.
    const QObject* watched_;
};

// Puts a window back to its new size when something late, such as the window system, returns it to
// the old one. Only a return to exactly replaced_ counts, so a size the user drags to is left
// alone.
class HeldWindowSize final : public QObject {
public:
    HeldWindowSize(QWidget& window, QSize replaced, QSize held)
        : QObject(&window), window_(&window), replaced_(replaced), held_(held) {
        setObjectName(QStringLiteral("velmorHeldWindowSize"));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Resize && window_->size() == replaced_ &&
            corrections_left_ > 0 && !busy_) {
            // Counted when scheduled, even if the check in the timer then finds nothing to do. The
            // limit of three keeps the window from fighting endlessly over its size.
            --corrections_left_;
            busy_ = true;
            // The correction waits for the event loop, so the current resize is finished first,
            // and the size is then tested anew.
            QTimer::singleShot(0, this, [this] {
                busy_ = false;
                if (window_ && window_->isVisible() && window_->size() == replaced_) {
                    window_->resize(held_);
                }
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    QSize replaced_;
    QSize held_;
    int corrections_left_ = 3;
    bool busy_ = false;
};

}  // namespace

// First finds the common width, then applies it. Hints of 60 for OK and 90 for Cancel make both
// 90; a Help button with a hint of 70 also becomes 90, while one with a hint of 140 keeps its own
// minimum.
void equalize_dialog_button_widths(QDialogButtonBox* box) {
    if (box == nullptr) {
        return;
    }
    const QList<QAbstractButton*> buttons = box->buttons();
    const auto takes_part = [](const QAbstractButton* button) {
        return !button->isHidden() && button->maximumWidth() == kNoMaximumWidth;
    };
    int common = 0;
    for (QAbstractButton* button : buttons) {
        if (takes_part(button) && role_sets_common_width(box->buttonRole(button))) {
            common = std::max({common, button->sizeHint().width(), button_own_minimum_width(*button)});
        }
    }
    // Without a visible, uncapped button in a deciding role there is no width to share, and the
    // row stays as it is.
    if (common <= 0) {
        return;
    }
    for (QAbstractButton* button : buttons) {
        if (!takes_part(button)) {
            continue;
        }
        const int own = button_own_minimum_width(*button);
        const int width = common >= button->sizeHint().width() ? std::max(common, own) : own;
        // Skipping unchanged buttons avoids a new layout request, which would bring the
        // application filter back here without end. The validity test matters for width 0, as an
        // absent property also reads as 0.
        if (button->minimumWidth() == width && button->property(kEqualizedWidthProperty).toInt() == width &&
            button->property(kEqualizedWidthProperty).isValid()) {
            continue;
        }
        button->setProperty(kOwnMinimumWidthProperty, own);
        button->setProperty(kEqualizedWidthProperty, width);
        button->setMinimumWidth(width);
    }
}

void match_ok_cancel_widths(QDialogButtonBox& box) { equalize_dialog_button_widths(&box); }

void ensure_dialog_button_rows_stay_even() {
    // Repeated calls do nothing. Before the application object exists there is nothing to install
    // on, so a later call has to do it.
    if (QCoreApplication::instance() == nullptr || !equalizer_instance().isNull()) {
        return;
    }
    auto* equalizer = new DialogButtonRowEqualizer(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(equalizer);
    equalizer_instance() = equalizer;
}

void equalize_dialog_button_rows(QWidget& widget) {
    ensure_dialog_button_rows_stay_even();
    for (QDialogButtonBox* box : widget.findChildren<QDialogButtonBox*>()) {
        equalize_dialog_button_widths(box);
    }
}

// A one-time match by size hints, with no record of earlier minimums: it overwrites them, and a
// later text change needs another call. Null entries are skipped.
void equalize_button_widths(std::initializer_list<QAbstractButton*> buttons) {
    int widest = 0;
    for (QAbstractButton* button : buttons) {
        if (button != nullptr) {
            widest = std::max(widest, button->sizeHint().width());
        }
    }
    for (QAbstractButton* button : buttons) {
        if (button != nullptr) {
            button->setMinimumWidth(widest);
        }
    }
}

// Collects the labels of all the forms before setting any, so that separate forms line up as one
// column. Rows without a label widget are skipped.
void align_form_label_columns(std::initializer_list<QFormLayout*> layouts) {
    std::vector<QWidget*> labels;
    int widest = 0;
    for (QFormLayout* layout : layouts) {
        if (layout == nullptr) {
            continue;
        }
        for (int row = 0; row < layout->rowCount(); ++row) {
            if (QLayoutItem* item = layout->itemAt(row, QFormLayout::LabelRole); item && item->widget()) {
                labels.push_back(item->widget());
                widest = std::max(widest, item->widget()->sizeHint().width());
            }
        }
    }
    for (QWidget* label : labels) {
        label->setMinimumWidth(widest);
    }
}

// Width kept free beside the title text. A 24-pixel title bar gives 144 and so the floor of 200; a
// 40-pixel one gives 240.
int progress_dialog_title_reserved_width(const QWidget& widget) {
    return std::max(200, 6 * widget.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &widget));
}

int progress_dialog_title_text_width(const QWidget& widget, const QString& title) {
    int widest = 0;
    for (const QFont& font : progress_title_fonts(widget)) {
        widest = std::max(widest, QFontMetrics(font).horizontalAdvance(title));
    }
    return widest;
}

int progress_dialog_title_width_cap(const QWidget& widget) {
    int cap = 520;
    if (QScreen* screen = screen_of(widget)) {
        const int available = screen->availableGeometry().width();
        // Three fifths of 866 is 519, so the cap meets 520 without a jump; an 800-pixel screen
        // gives 480. A dialog whose own hint is wider may use that width.
        cap = available > 866 ? 520 : available * 3 / 5;
    }
    return std::max({cap, widget.sizeHint().width(), 200});
}

FittedProgressTitle fit_progress_dialog_title(const QWidget& dialog, const QString& title_template,
                                              const QString& detail) {
    const QString full = detail.isEmpty() ? title_template : title_template.arg(detail);
    const int reserved = progress_dialog_title_reserved_width(dialog);
    const int limit = progress_dialog_title_width_cap(dialog);
    const int needed = reserved + progress_dialog_title_text_width(dialog, full);
    // With no detail there is nothing to shorten, so the title stays whole even when the returned
    // width is capped.
    if (needed <= limit || detail.isEmpty()) {
        return {full, std::min(needed, limit)};
    }
    QFont widest_font;
    int widest = -1;
    for (const QFont& font : progress_title_fonts(dialog)) {
        const int advance = QFontMetrics(font).horizontalAdvance(full);
        if (advance > widest) {
            widest = advance;
            widest_font = font;
        }
    }
    const QFontMetrics metrics(widest_font);
    const int base = metrics.horizontalAdvance(title_template.arg(QString()));
    // With a limit of 520, 200 reserved and 120 for the fixed words, the detail gets 200. The
    // floor of eight average characters keeps some of it readable even if the title then exceeds
    // the limit.
    const int room = std::max(limit - reserved - base, 8 * metrics.averageCharWidth());
    return {title_template.arg(metrics.elidedText(detail, Qt::ElideMiddle, room)), limit};
}

void set_progress_dialog_title(QDialog& dialog, const QString& title_template, const QString& detail) {
    const FittedProgressTitle fitted = fit_progress_dialog_title(dialog, title_template, detail);
    dialog.setWindowTitle(fitted.title);
    // The minimum only grows, so the dialog does not jump back and forth as the detail changes.
    if (dialog.minimumWidth() < fitted.minimum_width) {
        dialog.setMinimumWidth(fitted.minimum_width);
    }
}

void keep_dialog_tall_enough_for_wrapped_text(QDialog& dialog) {
    // Each call adds another guard, so one call per dialog is enough.
    dialog.installEventFilter(new WrappedTextDialogHeightGuard(dialog));
}

void resize_window_and_hold(QWidget& window, const QSize& size, const QSize& replaced_size) {
    // A copy of the list, because deleting a child changes the window's own. Removing earlier
    // holds keeps two of them from pulling the window to different sizes.
    const QObjectList children = window.children();
    for (QObject* child : children) {
        if (child->objectName() == QLatin1String("velmorHeldWindowSize")) {
            delete child;
        }
    }
    // A default QSize is -1 by -1 and stands for the current size, which has to be read before the
    // resize.
    const QSize replaced = replaced_size.width() < 0 || replaced_size.height() < 0 ? window.size() : replaced_size;
    window.resize(size);
    if (!window.isVisible() || window.size() == replaced) {
        return;
    }
    // Holds the size the window really took, as its minimum or maximum may have altered the
    // requested one.
    auto* hold = new HeldWindowSize(window, replaced, window.size());
    window.installEventFilter(hold);
    // The hold lasts 1.5 seconds. With the hold as the timer's context, the timer lapses if a
    // later call deletes it first.
    QTimer::singleShot(1500, hold, &QObject::deleteLater);
}

}  // namespace velmor::ui
