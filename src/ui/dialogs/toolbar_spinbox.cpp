// Compact toolbar spin boxes: fitted width, Escape back to the focus-time
// value, a droppable label prefix, and the chevron's value popup with a
// slider and quick values.

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QCursor>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <vector>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

// State for each box lives in dynamic properties, since the functions here work on plain Qt spin
// boxes without a subclass. A flag that was not set reads as false.
constexpr char kMinWidthProperty[] = "velmor.toolbarSpinboxMinWidth";
constexpr char kRefresherInstalledProperty[] = "velmor.toolbarSpinboxRefresherInstalled";
constexpr char kLabelPrefixProperty[] = "velmor.toolbarSpinboxLabelPrefix";
constexpr char kPrefixDroppedProperty[] = "velmor.toolbarSpinboxPrefixDropped";
constexpr int kChevronWidth = 14;
constexpr int kUnlimitedWidth = 16777215;
constexpr qint64 kReopenGuardMs = 299;

[[nodiscard]] QString open_value_slider_text() {
    return QCoreApplication::translate("velmor::ui::MainWindow", "Open value slider");
}

// Uses the box's locale, so the measured text has the digits and the decimal sign that the box
// displays.
[[nodiscard]] QString number_text(const QSpinBox& box, double value) {
    return box.locale().toString(static_cast<qlonglong>(std::llround(value)));
}
[[nodiscard]] QString number_text(const QDoubleSpinBox& box, double value) {
    return box.locale().toString(value, 'f', box.decimals());
}

template <typename Box>
[[nodiscard]] QString spinbox_value_text(const Box& box, double value, const QString& prefix) {
    return prefix + number_text(box, value) + box.suffix();
}

// Computes the width from the longest text the box is expected to show, with prefix and suffix,
// plus 28 pixels, but not less than the configured minimum. A widest text of 60 gives 88, and a
// minimum width of 96 would win over it. The prefix is a parameter so that a width can be tried
// without changing the box.
template <typename Box>
[[nodiscard]] int measured_width(const Box& box, const QString& prefix) {
    std::vector<double> values;
    // A decimal box may carry a sample value that replaces its limits here, which helps when the
    // range is far wider than the values in everyday use.
    if constexpr (std::is_same_v<Box, QDoubleSpinBox>) {
        bool ok = false;
        const double sample = box.property(kToolbarSpinboxWidthSampleProperty).toDouble(&ok);
        if (ok) {
            values.push_back(sample);
        }
    }
    if (values.empty()) {
        // Both ends are measured because the minimum can be the longer text, as with -100 and 99.
        values = {static_cast<double>(box.minimum()), static_cast<double>(box.maximum())};
    }
    const QFontMetrics metrics(box.font());
    int widest = 0;
    for (const double value : values) {
        widest = std::max(widest, metrics.horizontalAdvance(spinbox_value_text(box, value, prefix)));
    }
    return std::max(box.property(kMinWidthProperty).toInt(), widest + 28);
}

// Fits the box to its present prefix. A stretching box takes the measured width as a lower bound,
// others are fixed to it.
template <typename Box>
void refresh_toolbar_spinbox_width(Box& box) {
    const int width = measured_width(box, box.prefix());
    if (box.property(kToolbarSpinboxStretchProperty).toBool()) {
        box.setMinimumWidth(width);
        // Lifts the maximum that an earlier setFixedWidth() may have left on the box.
        box.setMaximumWidth(kUnlimitedWidth);
    } else {
        box.setFixedWidth(width);
    }
}

// Measures again when the font or style changes, since the stored width depends on font metrics.
// It only watches and passes the events on. The box is its parent, so the raw pointer stays valid
// as long as events arrive.
template <typename Box>
class ToolbarSpinboxWidthRefresher : public QObject {
public:
    explicit ToolbarSpinboxWidthRefresher(Box* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == box_ && (event->type() == QEvent::Polish || event->type() == QEvent::FontChange ||
                                event->type() == QEvent::StyleChange)) {
            refresh_toolbar_spinbox_width(*box_);
        }
        return false;
    }

private:
    Box* box_;
};

// Gives Escape a first meaning inside an edited box: go back to the value held when focus arrived
// or when editing last finished. With 12 remembered and 40 typed, the first Escape restores 12,
// and the next finds nothing changed and goes on to the dialog or window.
template <typename Box>
class ToolbarSpinboxEscapeReverter : public QObject {
public:
    using Value = decltype(std::declval<Box>().value());

    explicit ToolbarSpinboxEscapeReverter(Box* box) : QObject(box), box_(box) { remember(); }

    // Must run whenever a value counts as settled; configure_toolbar() connects it to
    // editingFinished for that reason.
    void remember() {
        value_ = box_->value();
        text_ = box_->text();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_) {
            return false;
        }
        if (event->type() == QEvent::FocusIn) {
            remember();
            return false;
        }
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) {
            return false;
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) {
            return false;
        }
        // The text is compared too, because unfinished input such as an emptied field can differ
        // while the value is still the old one.
        if (box_->text() == text_ && box_->value() == value_) {
            return false;  // unchanged: Escape keeps its ordinary meaning
        }
        // Qt sends ShortcutOverride before the key press. Accepting it claims Escape for the box,
        // so that it arrives as a KeyPress instead of firing a shortcut; the value is restored
        // only on that second event.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            box_->setValue(value_);
            box_->selectAll();
        }
        return true;
    }

private:
    Box* box_;
    Value value_{};
    QString text_;
};

// The small arrow inside the line edit. It holds no popup logic and just triggers the action it
// was given, so the arrow and the action open the popup the same way.
class NumericPopupChevron : public QWidget {
public:
    NumericPopupChevron(QWidget* parent, QAction* action) : QWidget(parent), action_(action) {
        setToolTip(action->text());
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            action_->trigger();
            event->accept();
            return;
        }
        // The base handler ignores the press, so other buttons reach the line edit beneath, for
        // example for its context menu.
        QWidget::mousePressEvent(event);
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colour =
            palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text);
        painter.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double cx = width() / 2.0;
        const double cy = height() / 2.0;
        // A V of 6 by 3 pixels: in a chevron of 14 by 20 it runs (3.5, 8.5), (6.5, 11.5), (9.5,
        // 8.5).
        const QPointF points[] = {{cx - 3.5, cy - 1.5}, {cx - 0.5, cy + 1.5}, {cx + 2.5, cy - 1.5}};
        painter.drawPolyline(points, 3);
    }

    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) {
            setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        }
        QWidget::changeEvent(event);
    }

private:
    QAction* action_;
};

// Derives the stem for the names of the action, chevron, popup and its children: opacitySpin gives
// opacity, while zoom gives zoomValue. The stem also selects the special lists in quick_values(),
// so renaming a box can change its quick values.
[[nodiscard]] QString popup_base_name(const QString& object_name) {
    if (object_name.endsWith(QStringLiteral("Spin"))) {
        return object_name.chopped(4);
    }
    return object_name + QStringLiteral("Value");
}

// Turns a number into part of an object name: 12.5 becomes 12Point5 and -3 becomes Minus3. Three
// fixed decimals guarantee a point in the text, which stops the trimming of zeros there, so
// 100.000 ends as 100 and not as 1.
[[nodiscard]] QString quick_value_token(double value) {
    QString token = QString::number(value, 'f', 3);
    while (token.endsWith(u'0')) {
        token.chop(1);
    }
    if (token.endsWith(u'.')) {
        token.chop(1);
    }
    token.replace(u'-', QStringLiteral("Minus"));
    token.replace(u'.', QStringLiteral("Point"));
    return token;
}

// Picks candidates by the first rule that matches, from the most specific to the general, and then
// drops what lies outside the range or repeats its neighbour. A plain range of 25 to 100 starts as
// 25, 25, 50, 75, 100 and loses the second 25.
[[nodiscard]] std::vector<double> quick_values(double lo, double hi, const QString& suffix, const QString& base,
                                               bool whole) {
    std::vector<double> candidates;
    if (suffix.trimmed() == u"%" && lo >= 0.0 && hi <= 100.0) {
        candidates = lo == 0.0 ? std::vector<double>{0, 10, 25, 50, 75, 100}
                               : std::vector<double>{1, 5, 10, 25, 50, 75, 100};
    } else if (base == u"textSize") {
        candidates = {8, 10, 12, 18, 24, 36, 72};
    } else if (base == u"brushSize") {
        // A short range offers each whole number in it; for a decimal box from 0.5 to 4.2 these
        // are 1, 2, 3 and 4.
        candidates = {1, 5, 10, 25, 50, 100, 250};
    } else if (hi - lo <= 10.0) {
        const double first = whole ? lo : std::ceil(lo);
        const double last = whole ? hi : std::floor(hi);
        for (double v = first; v <= last; v += 1.0) {
            candidates.push_back(v);
        }
    } else if (hi <= 100.0) {
        candidates = {lo, 25, 50, 75, hi};
    } else if (hi <= 1024.0) {
        candidates = {lo, 25, 50, 100, 250, hi};
    } else {
        candidates = {lo, 100, 1000, 5000, hi};
    }
    std::vector<double> kept;
    for (const double value : candidates) {
        // The fixed lists may go past the range: 0 to 20 starts as 0, 25, 50, 75, 20 and keeps 0
        // and 20.
        if (value < lo || value > hi) {
            continue;
        }
        if (!kept.empty() && std::abs(value - kept.back()) <= 0.0001) {
            continue;
        }
        kept.push_back(value);
    }
    return kept;
}

// Limits the value while it is still a double, because casting a double beyond the int range is
// undefined. A decimal box scaled by 1000 can get there.
[[nodiscard]] int clamp_to_int(double value) {
    return static_cast<int>(std::clamp(std::round(value), static_cast<double>(std::numeric_limits<int>::min()),
                                       static_cast<double>(std::numeric_limits<int>::max())));
}

// Adds the value popup to one spin box: an action, a chevron in the line edit, and event filters
// on both box and edit. The popup is built on each opening and deletes itself on closing, so
// between openings only the guarded pointer and the close time remain. The box owns the
// controller.
template <typename Box>
class NumericPopupController : public QObject {
public:
    explicit NumericPopupController(Box* box) : QObject(box), box_(box) {
        // Started before anything can open or close, since the close times are read from this
        // clock.
        clock_.start();
        // Read once, so the box needs its object name before it is configured.
        base_ = popup_base_name(box->objectName());
        action_ = new QAction(open_value_slider_text(), box);
        action_->setObjectName(base_ + QStringLiteral("PopupAction"));
        box->addAction(action_);
        QObject::connect(action_, &QAction::triggered, this, [this] { show_popup(); });
        edit_ = box->template findChild<QLineEdit*>();
        if (edit_ != nullptr) {
            QMargins margins = edit_->textMargins();
            // Keeps right-aligned digits from running under the chevron.
            margins.setRight(margins.right() + kChevronWidth);
            edit_->setTextMargins(margins);
            chevron_ = new NumericPopupChevron(edit_, action_);
            chevron_->setObjectName(base_ + QStringLiteral("PopupButton"));
        }
        box->installEventFilter(this);
        if (edit_ != nullptr) {
            edit_->installEventFilter(this);
            place_chevron();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The kind first: other events, such as a child's removal while Qt
        // destroys the popup, arrive when the guarded widgets may not be read.
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LanguageChange:
            case QEvent::EnabledChange:
                break;
            default:
                return false;
        }
        // The popup's presses are only observed: returning false lets Qt go on to close it as
        // usual.
        if (popup_ != nullptr && watched == popup_) {
            if (event->type() == QEvent::MouseButtonPress) {
                replay_dismissing_press(*static_cast<QMouseEvent*>(event));
            }
            return false;
        }
        const bool on_box = watched == box_;
        const bool on_edit = edit_ != nullptr && watched == edit_;
        if (!on_box && !on_edit) {
            return false;
        }
        switch (event->type()) {
            case QEvent::MouseButtonPress: {
                const auto* press = static_cast<QMouseEvent*>(event);
                const auto* widget = static_cast<QWidget*>(watched);
                // The right edge of the box or of the edit works like the chevron: with a width of
                // 80, presses from x 66 on open the popup. The width is that of the watched widget
                // because the position is relative to it. Returning true keeps the press from
                // moving the text cursor.
                if (press->button() == Qt::LeftButton && press->position().x() >= widget->width() - kChevronWidth &&
                    box_->isEnabled() && !box_->isReadOnly()) {
                    action_->trigger();
                    return true;
                }
                break;
            }
            case QEvent::Resize:
            case QEvent::Show:
                if (on_edit) {
                    place_chevron();
                }
                break;
            case QEvent::LanguageChange:
                if (on_box) {
                    // The texts were translated when the action and chevron were made, so a change
                    // of language has to fetch them again.
                    action_->setText(open_value_slider_text());
                    action_->setToolTip(open_value_slider_text());
                    if (chevron_ != nullptr) {
                        chevron_->setToolTip(open_value_slider_text());
                    }
                }
                break;
            case QEvent::EnabledChange:
                // A popup left open over a disabled box could still change its value.
                if (on_box && !box_->isEnabled() && popup_ != nullptr) {
                    popup_->close();
                }
                break;
            default:
                break;
        }
        return false;
    }

private:
    void place_chevron() {
        if (chevron_ == nullptr || edit_ == nullptr) {
            return;
        }
        chevron_->setGeometry(edit_->width() - kChevronWidth, 0, kChevronWidth, edit_->height());
        // Kept on top of the edit's other children, so that it is visible and gets the clicks.
        chevron_->raise();
    }

    // The press that closes the popup also lands where the user clicked.
    void replay_dismissing_press(const QMouseEvent& press) {
        const QPoint global = press.globalPosition().toPoint();
        // A press inside the popup is meant for the popup and must not be repeated elsewhere.
        if (popup_->rect().contains(popup_->mapFromGlobal(global))) {
            return;
        }
        QWidget* under = QApplication::widgetAt(global);
        if (under == nullptr || under == popup_ || popup_->isAncestorOf(under)) {
            return;
        }
        QWidget* target = under->window();
        // Posted events would get around the block that a modal dialog puts on other windows, so
        // only the dialog and windows it is an ancestor of may receive the press.
        if (QWidget* modal = QApplication::activeModalWidget();
            modal != nullptr && target != modal && !modal->isAncestorOf(target)) {
            return;
        }
        const QPointF local = target->mapFromGlobal(press.globalPosition());
        // Through the window, so that the press reaches the child under the pointer.
        QObject* receiver = target->windowHandle() != nullptr ? static_cast<QObject*>(target->windowHandle()) : target;
        // Posted rather than sent, so it is delivered after the popup has dealt with the present
        // press. The local position is passed twice because the receiver is the window itself,
        // where local and scene positions agree. Qt deletes the event after delivery.
        QCoreApplication::postEvent(receiver, new QMouseEvent(QEvent::MouseButtonPress, local, local,
                                                              press.globalPosition(), press.button(), press.buttons(),
                                                              press.modifiers(),
                                                              QPointingDevice::primaryPointingDevice()));
    }

    // Opens the popup, or closes it if it is open, so the same action toggles it. All ways in end
    // here, which is why the enabled and read-only tests are repeated.
    void show_popup() {
        if (popup_ != nullptr) {
            popup_->close();
            return;
        }
        if (!box_->isEnabled() || box_->isReadOnly()) {
            return;
        }
        // A click on the chevron that closes the popup is replayed and triggers the action again;
        // without this test the popup would reopen at once. Closed at 5000 ms, a trigger at 5200
        // is swallowed. The stamp is used up by that, so the next click opens normally.
        if (close_stamp_ != -1 && clock_.elapsed() - close_stamp_ <= kReopenGuardMs) {
            close_stamp_ = -1;
            return;
        }
        auto* popup = new QFrame(box_, Qt::Popup);
        popup->setAttribute(Qt::WA_DeleteOnClose);
        // Turns off Qt's own replay of the closing click, because replay_dismissing_press() does
        // that job and both together would deliver it twice.
        popup->setAttribute(Qt::WA_NoMouseReplay);
        popup->installEventFilter(this);
        popup->setObjectName(base_ + QStringLiteral("Popup"));
        popup->setFrameShape(QFrame::StyledPanel);
        popup_ = popup;
        QObject::connect(popup, &QObject::destroyed, this, [this] {
            // Only a close with the pointer over the edit can be followed by an unwanted
            // reopening, so a close from elsewhere leaves no stamp.
            if (edit_ != nullptr && edit_->rect().contains(edit_->mapFromGlobal(QCursor::pos()))) {
                close_stamp_ = clock_.elapsed();
            }
        });

        auto* layout = new QVBoxLayout(popup);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(6);
        auto* slider = new QSlider(Qt::Horizontal, popup);
        slider->setObjectName(base_ + QStringLiteral("PopupSlider"));
        slider->setMinimumWidth(220);
        layout->addWidget(slider);

        // The slider may end below the box's maximum for finer control, but not below the present
        // value. With a maximum of 5000 and a cap of 500, a value of 200 gives a top of 500 and a
        // value of 800 gives 800. Typing still reaches 5000.
        double top_limit = static_cast<double>(box_->maximum());
        bool capped = false;
        const double cap = box_->property(kToolbarSpinboxSliderMaxProperty).toDouble(&capped);
        if (capped && cap < top_limit) {
            top_limit = cap;
        }
        const double top = std::max(static_cast<double>(box_->value()), top_limit);
        bind_slider(*slider, *popup, top);

        const double lo = box_->minimum();
        const double hi = box_->maximum();
        // Uses the full range of the box, so a quick value may lie beyond a capped slider.
        const std::vector<double> values =
            quick_values(lo, hi, box_->suffix(), base_, std::is_same_v<Box, QSpinBox>);
        if (!values.empty()) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(3);
            layout->addLayout(row);
            for (const double value : values) {
                auto* button = new QPushButton(quick_value_text(value), popup);
                button->setObjectName(base_ + QStringLiteral("Quick") + quick_value_token(value));
                const int advance = button->fontMetrics().horizontalAdvance(button->text());
                // Fits the caption within limits: a text of 30 pixels gives a width of 46, a very
                // short one gets 38 and a long one stops at 78.
                button->setFixedSize(std::clamp(advance + 16, 38, 78), 24);
                QObject::connect(button, &QPushButton::clicked, box_, [box = box_, value] {
                    if constexpr (std::is_same_v<Box, QSpinBox>) {
                        // The cast loses nothing, since the candidates for an integer box are
                        // whole numbers and its limits.
                        box->setValue(static_cast<int>(value));
                    } else {
                        box->setValue(value);
                    }
                });
                row->addWidget(button);
            }
        }
        // Sized before it is placed, because the layout has only now received all its children.
        popup->adjustSize();
        position_popup_below(*box_, *popup);
        popup->show();
        // Lets the arrow keys move the value as soon as the popup opens.
        slider->setFocus(Qt::PopupFocusReason);
    }

    // Ties slider and box together in both directions. The connection from the box uses the popup
    // as its context, so it ends when the popup is deleted and does not touch a dead slider.
    // Ranges and values are set before connecting, so that opening the popup does not write to the
    // box.
    void bind_slider(QSlider& slider, QFrame& popup, double top) {
        if (box_->property(kToolbarSpinboxSliderCurvedProperty).toBool()) {
            bind_curved_slider(slider, *box_, clamp_to_int(top));
            return;
        }
        if constexpr (std::is_same_v<Box, QSpinBox>) {
            const int maximum = clamp_to_int(top);
            slider.setRange(box_->minimum(), maximum);
            // About twenty page steps cross the range: 0 to 100 steps by 5, and a range of 10
            // still steps by 1.
            slider.setPageStep(std::max(1, (maximum - box_->minimum()) / 20));
            slider.setValue(box_->value());
            QSlider* target = &slider;
            QObject::connect(&slider, &QSlider::valueChanged, box_, [box = box_](int v) { box->setValue(v); });
            QObject::connect(box_, &QSpinBox::valueChanged, &popup, [target](int v) {
                const QSignalBlocker blocker(target);
                target->setValue(v);
            });
        } else {
            // A QSlider holds integers only, so decimals are scaled up, by 1000 at most. With one
            // decimal, 12.5 becomes 125 on the slider and 12.5 again in the box.
            const double scale = std::pow(10.0, std::min(std::max(box_->decimals(), 0), 3));
            const int minimum = clamp_to_int(box_->minimum() * scale);
            const int maximum = clamp_to_int(top * scale);
            slider.setRange(minimum, maximum);
            slider.setPageStep(std::max(1, (slider.maximum() - slider.minimum()) / 20));
            slider.setValue(clamp_to_int(box_->value() * scale));
            QSlider* target = &slider;
            QObject::connect(&slider, &QSlider::valueChanged, box_,
                             [box = box_, scale](int v) { box->setValue(v / scale); });
            QObject::connect(box_, &QDoubleSpinBox::valueChanged, &popup, [target, scale](double x) {
                // Without the blocker the slider would write its rounded value back: with four
                // decimals, 0.1234 becomes 123 on the slider and would return to the box as 0.123.
                const QSignalBlocker blocker(target);
                target->setValue(clamp_to_int(x * scale));
            });
        }
    }

    [[nodiscard]] QString quick_value_text(double value) const {
        QString text;
        if constexpr (std::is_same_v<Box, QSpinBox>) {
            text = QString::number(value, 'f', 0);
        } else {
            const int places = box_->decimals();
            text = QString::number(value, 'f', places);
            // Zeros are trimmed only after a decimal point, so 12.50 becomes 12.5; without this
            // test a box with no decimals would show 100 as 1.
            if (places > 0) {
                while (text.endsWith(u'0')) {
                    text.chop(1);
                }
                if (text.endsWith(u'.')) {
                    text.chop(1);
                }
            }
        }
        return text + box_->suffix();
    }

    Box* box_;
    QString base_;
    QAction* action_ = nullptr;
    QLineEdit* edit_ = nullptr;
    NumericPopupChevron* chevron_ = nullptr;
    // Becomes null once the popup has deleted itself, and that is how show_popup() tells opening
    // from closing.
    QPointer<QFrame> popup_;
    QElapsedTimer clock_;
    // -1 means that no recent close has to be guarded against.
    qint64 close_stamp_ = -1;
};

// May be called again on the same box, for instance with another minimum width: look and width are
// applied anew, while the two properties keep filters and popup from being installed twice. The
// box must not be null here, unlike in the prefix functions below.
template <typename Box>
void configure_toolbar(Box* box, int minimum_width) {
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Stored before the refresh, which reads it, as do later refreshes after font or style
    // changes.
    box->setProperty(kMinWidthProperty, minimum_width);
    refresh_toolbar_spinbox_width(*box);
    if (!box->property(kRefresherInstalledProperty).toBool()) {
        box->setProperty(kRefresherInstalledProperty, true);
        box->installEventFilter(new ToolbarSpinboxWidthRefresher<Box>(box));
        auto* reverter = new ToolbarSpinboxEscapeReverter<Box>(box);
        box->installEventFilter(reverter);
        // Enter also settles a value while the focus stays, so a later Escape goes back to that
        // value and not to the older one.
        QObject::connect(box, &QAbstractSpinBox::editingFinished, reverter, [reverter] { reverter->remember(); });
    }
    if (!box->property(kNumericPopupInstalledProperty).toBool()) {
        box->setProperty(kNumericPopupInstalledProperty, true);
        new NumericPopupController<Box>(box);
    }
    select_all_on_focus(*box);
}

}  // namespace

void configure_toolbar_spinbox(QSpinBox* box, int minimum_width) { configure_toolbar(box, minimum_width); }

void configure_toolbar_spinbox(QDoubleSpinBox* box, int minimum_width) { configure_toolbar(box, minimum_width); }

// The label is remembered even while it is dropped, so that it can come back with its latest text.
void set_toolbar_spinbox_prefix(QSpinBox* box, const QString& prefix) {
    if (box == nullptr) {
        return;
    }
    box->setProperty(kLabelPrefixProperty, prefix);
    if (!toolbar_spinbox_prefix_dropped(box)) {
        box->setPrefix(prefix);
    }
}

bool toolbar_spinbox_prefix_dropped(const QSpinBox* box) {
    return box != nullptr && box->property(kPrefixDroppedProperty).toBool();
}

void set_toolbar_spinbox_prefix_dropped(QSpinBox* box, bool dropped) {
    if (box == nullptr || toolbar_spinbox_prefix_dropped(box) == dropped) {
        return;
    }
    box->setProperty(kPrefixDroppedProperty, dropped);
    box->setPrefix(dropped ? QString() : box->property(kLabelPrefixProperty).toString());
    // Only a configured box carries a minimum width; others keep the sizing they have.
    if (box->property(kMinWidthProperty).isValid()) {
        refresh_toolbar_spinbox_width(*box);
    }
}

// Tells how wide the box would be with or without its label, leaving the box as it is, so both
// cases can be compared first. A box with no stored label is measured with the prefix it shows.
int toolbar_spinbox_width_with_prefix(const QSpinBox* box, bool with_prefix) {
    if (box == nullptr) {
        return 0;
    }
    QString prefix;
    if (with_prefix) {
        const QVariant stored = box->property(kLabelPrefixProperty);
        prefix = stored.isValid() ? stored.toString() : box->prefix();
    }
    return measured_width(*box, prefix);
}

bool spin_box_is_being_typed_in(const QAbstractSpinBox* box) { return box != nullptr && box->hasFocus(); }

// setValue() rewrites the text and would disturb the cursor and half-typed input, so a focused box
// that already has the value is left alone. A different value is written even while the box has
// focus.
void set_spin_value_unless_typing(QSpinBox* box, int value) {
    if (box == nullptr || (box->hasFocus() && box->value() == value)) {
        return;
    }
    box->setValue(value);
}

void set_spin_value_unless_typing(QDoubleSpinBox* box, double value) {
    if (box == nullptr) {
        return;
    }
    // The box rounds to its decimals, so anything under half of the last place counts as equal:
    // with one decimal the limit is 0.05, and 12.34 leaves a displayed 12.3 alone.
    if (box->hasFocus() && std::abs(box->value() - value) < 0.5 * std::pow(10.0, -box->decimals())) {
        return;
    }
    box->setValue(value);
}

}  // namespace velmor::ui
