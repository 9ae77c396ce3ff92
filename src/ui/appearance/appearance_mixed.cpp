/*
 * Tells edits made by the user apart from values set by the program, and marks controls whose
 * value differs between the selected layers. State is kept in dynamic properties on the widgets
 * themselves, so there is no table to maintain and it goes away with the widget. The mark goes on
 * the control's form label where one is found and otherwise on a small badge inside the control. A
 * last function writes the text that sums up the selection.
 */
#include "ui/appearance/appearance_mixed.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <utility>

#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// True on a spin box from the first typed character until editingFinished has been handled.
constexpr char kUserTyped[] = "appearanceUserTyped";
constexpr char kMixed[] = "appearanceMixed";
constexpr char kOriginalTooltip[] = "appearanceOriginalTooltip";
constexpr char kOriginalText[] = "appearanceOriginalText";
constexpr char kBadgeName[] = "appearanceMixedBadge";
constexpr int kBadgeSize = 12;
constexpr int kLabelSearchLevels = 5;

// The "≠" mark in the top-right corner of a control without a form label;
// it follows the control's right edge.
class MixedBadge final : public QLabel {
public:
    // The badge is a child of the control, which therefore owns and deletes it.
    explicit MixedBadge(QWidget* control) : QLabel(control), control_(control) {
        setObjectName(QString::fromLatin1(kBadgeName));
        setText(QString::fromUtf8("\u2260"));
        setFixedSize(kBadgeSize, kBadgeSize);
        setAlignment(Qt::AlignCenter);
        // Clicks on the badge reach the control beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        set_themed_style(*this, QStringLiteral("background: @window_bg; color: @text_primary;"));
        control->installEventFilter(this);
        place();
    }
    ~MixedBadge() override = default;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ && event->type() == QEvent::Resize) {
            place();
        }
        // The event is only observed; returning true would keep the control from handling its own
        // resize.
        return false;
    }

private:
    void place() {
        // Right-aligned but never left of the control: at width 100 the badge sits at x = 88, at
        // width 8 it sits at 0 rather than -4. raise keeps it above the control's other children.
        move(std::max(0, control_->width() - width()), 0);
        raise();
    }

    QWidget* control_;
};

// The form label of `widget`, looked for in its parent's form layouts and
// then one level further up at a time.
QLabel* form_label_of(QWidget* widget) {
    QWidget* child = widget;
    for (int level = 0; level < kLabelSearchLevels && child != nullptr; ++level) {
        QWidget* container = child->parentWidget();
        if (container == nullptr) {
            return nullptr;
        }
        // The search also covers layouts nested deeper in the container; labelForField gives null
        // for a layout that does not hold this child.
        for (QFormLayout* form : container->findChildren<QFormLayout*>()) {
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(child))) {
                return label;
            }
        }
        // Moving up lets a control inside a holder widget be found, because there the form knows
        // the holder as its field.
        child = container;
    }
    return nullptr;
}

}  // namespace

// Listens to a different signal for each widget type, so that refreshing the panel from code does
// not count as an edit. A null widget or another type is ignored.
void install_appearance_edit_intent(QWidget* widget, std::function<void()> callback) {
    if (widget == nullptr) {
        return;
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
        QLineEdit* text = spin->findChild<QLineEdit*>();
        if (text == nullptr) {
            return;
        }
        // textEdited fires for typing only, never for values the program or the arrows set.
        QObject::connect(text, &QLineEdit::textEdited, spin, [spin] { spin->setProperty(kUserTyped, true); });
        QObject::connect(spin, &QAbstractSpinBox::editingFinished, spin, [spin, callback] {
            // editingFinished also fires when focus merely leaves the box, so it counts only after
            // typing. The flag is cleared before the callback, because the callback may move focus
            // and raise the signal again.
            if (spin->property(kUserTyped).toBool()) {
                spin->setProperty(kUserTyped, false);
                callback();
            }
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // activated comes from a user's choice, even of the current entry, and not from
        // setCurrentIndex.
        QObject::connect(combo, &QComboBox::activated, combo, [callback](int) { callback(); });
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QObject::connect(button, &QAbstractButton::clicked, button, [callback] { callback(); });
    }
}

void set_appearance_mixed(QWidget* widget, bool mixed) {
    if (widget == nullptr) {
        return;
    }
    // On the first call the property is not set, so the work is done even for false; after that,
    // repeating the same state costs nothing.
    const QVariant shown = widget->property(kMixed);
    if (shown.isValid() && shown.toBool() == mixed) {
        return;
    }
    // The plain tooltip is saved once and each later text is built from it, so the mark does not
    // pile up over repeated changes. The label text below works the same way.
    if (!widget->property(kOriginalTooltip).isValid()) {
        widget->setProperty(kOriginalTooltip, widget->toolTip());
    }
    widget->setProperty(kMixed, mixed);
    const QString mark = QObject::tr("Mixed: selected layers have different values");
    widget->setAccessibleDescription(mixed ? mark : QString());
    const QString tooltip = widget->property(kOriginalTooltip).toString();
    if (mixed) {
        widget->setToolTip(tooltip.isEmpty() ? mark : tooltip + QLatin1Char('\n') + mark);
    } else {
        widget->setToolTip(tooltip);
    }

    if (QLabel* label = form_label_of(widget)) {
        if (!label->property(kOriginalText).isValid()) {
            label->setProperty(kOriginalText, label->text());
        }
        const QString text = label->property(kOriginalText).toString();
        label->setText(mixed ? text + QObject::tr(" (Mixed)") : text);
        return;
    }
    // Direct children only, so the badge of a control nested inside this one is not taken for its
    // own.
    auto* badge = widget->findChild<QLabel*>(QString::fromLatin1(kBadgeName), Qt::FindDirectChildrenOnly);
    // A badge is made the first time it is needed and from then on only shown or hidden.
    if (badge == nullptr) {
        if (mixed) {
            (new MixedBadge(widget))->show();
        }
        return;
    }
    badge->setVisible(mixed);
}

// With 3 selected and 2 editable, the lines give the 3 layers, the source, and "Editable layers:
// 2" followed by ". " and the note. When the two counts are equal the third line is left out, and
// the note with it.
QString appearance_selection_summary(int selected, int editable, const QString& source, const QString& note) {
    QString text = QObject::tr("%n layers selected", nullptr, selected);
    text += QLatin1Char('\n') + QObject::tr("Values from: %1").arg(source);
    if (editable != selected) {
        text += QLatin1Char('\n') + QObject::tr("Editable layers: %n", nullptr, editable);
        if (!note.isEmpty()) {
            text += QStringLiteral(". ") + note;
        }
    }
    return text;
}

}  // namespace velmor::ui
