// Wrapping check boxes and radio buttons, the visible size grip, the wheel
// scroll guard, font scaling, the colour under a screen position, tab bars
// without a base line and the program-only badge.

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QWheelEvent>

#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Measuring and painting share these flags, so the text breaks at the same words in both and the
// height worked out for a width fits what is drawn.
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextWordWrap;
// Leaves the width as the only limit on wrapping; boundingRect then reports the height the lines
// really use.
constexpr int kUnboundedHeight = 0x7FFFFF;
constexpr char kWheelGuardProperty[] = "velmor.wheelScrollGuardInstalled";

struct ToggleElements {
    QStyle::ControlElement control;
    QStyle::SubElement contents;
    QStyle::SubElement click;
};

constexpr ToggleElements kCheckBoxElements{QStyle::CE_CheckBox, QStyle::SE_CheckBoxContents,
                                           QStyle::SE_CheckBoxClickRect};
constexpr ToggleElements kRadioButtonElements{QStyle::CE_RadioButton, QStyle::SE_RadioButtonContents,
                                              QStyle::SE_RadioButtonClickRect};

// A snapshot of one toggle, built anew for each size, hit or paint request. The widget is
// borrowed, and line_height is the height of its size hint, which serves as the height of the row
// that holds the indicator.
struct WrappingToggleParts {
    const QAbstractButton* widget;
    QStyleOptionButton option;
    ToggleElements elements;
    int line_height;
};

// Finds where the caption goes: the style tells where contents start beside the indicator, and
// everything right of that is text. If contents start at x 22 in a width of 100, the text gets 78
// pixels. The lower bounds of 1 keep the rectangle valid when the widget is narrower than its
// indicator.
[[nodiscard]] QRect wrapping_toggle_text_rect(const WrappingToggleParts& parts, int width) {
    QStyleOptionButton option = parts.option;
    option.rect = QRect(0, 0, std::max(1, width), parts.line_height);
    const QRect contents = parts.widget->style()->subElementRect(parts.elements.contents, &option, parts.widget);
    // Centres the first text line in the indicator row: a row of 20 and a font height of 16 give a
    // top of 2. A font taller than the row starts at 0.
    const int top = std::max(0, (parts.line_height - parts.widget->fontMetrics().height()) / 2);
    return QRect(contents.x(), top, std::max(1, width - contents.x()), kUnboundedHeight);
}

[[nodiscard]] QRect wrapping_toggle_text_bounds(const WrappingToggleParts& parts, int width) {
    return parts.widget->fontMetrics().boundingRect(wrapping_toggle_text_rect(parts, width), kTextFlags,
                                                    parts.widget->text());
}

// Joins the style's click area for the first row with the area of the wrapped text, so a press on
// the second or third line toggles too. The union is one rectangle, which also takes in the gap
// between indicator and caption.
[[nodiscard]] bool wrapping_toggle_hit(const WrappingToggleParts& parts, const QPoint& point) {
    QStyleOptionButton option = parts.option;
    option.text.clear();
    option.rect.setHeight(parts.line_height);
    const QRect click = parts.widget->style()->subElementRect(parts.elements.click, &option, parts.widget);
    return click.united(wrapping_toggle_text_bounds(parts, parts.widget->width())).contains(point);
}

// Paints in two passes, because the style's own control drawing does not wrap. The first pass gets
// an empty text and the height of one row, which puts the indicator beside the first line; without
// clearing the text the caption would be drawn twice.
void paint_wrapping_toggle(QAbstractButton& widget, const WrappingToggleParts& parts) {
    QStylePainter painter(&widget);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QStyleOptionButton indicator = parts.option;
    indicator.text.clear();
    indicator.rect.setHeight(parts.line_height);
    painter.drawControl(parts.elements.control, indicator);
    widget.style()->drawItemText(&painter, wrapping_toggle_text_rect(parts, widget.width()), kTextFlags,
                                 parts.option.palette, widget.isEnabled(), widget.text(), QPalette::WindowText);
}

// A template because style_option() belongs to each toggle class and not to a common base. The
// pointer in the result is valid only as long as the toggle.
template <typename Toggle>
[[nodiscard]] WrappingToggleParts parts_of(const Toggle& toggle, const ToggleElements& elements) {
    return WrappingToggleParts{&toggle, toggle.style_option(), elements, toggle.sizeHint().height()};
}

// Lets a long caption shrink to 220 pixels of text and then wrap, while a short one keeps its full
// width. With text starting at 22, a hint of 400 becomes 22 + 220 = 242, and a hint of 100 stays
// 100.
[[nodiscard]] QSize wrapping_minimum_size(const WrappingToggleParts& parts, QSize hint) {
    const int x = wrapping_toggle_text_rect(parts, hint.width()).x();
    return QSize(x + std::min(std::max(0, hint.width() - x), 220), hint.height());
}

[[nodiscard]] int wrapping_height_for_width(const WrappingToggleParts& parts, int width) {
    const QRect bounds = wrapping_toggle_text_bounds(parts, width);
    // QRect::bottom() is top + height - 1, so this sum is the text height plus the top margin
    // twice, once above and once below. A top of 2 and a text height of 48 give 2 + 49 + 1 = 52.
    return std::max(parts.line_height, bounds.top() + bounds.bottom() + 1);
}

// Keeps the wheel from changing a combo box, spin box or slider that merely passes under the
// pointer while a page scrolls. It filters the whole application, so it cheaply sorts out event
// kinds and objects before it looks at parents. As a child of root it goes away with root, and Qt
// then drops the filter.
class WheelScrollGuard : public QObject {
public:
    explicit WheelScrollGuard(QWidget* root) : QObject(root), root_(root) {}

    [[nodiscard]] bool guards(QWidget* widget) const {
        // A QScrollBar is a QAbstractSlider as well, so it has to be ruled out before the slider
        // test below, or scroll bars would stop reacting to the wheel.
        if (widget == nullptr || root_ == nullptr || qobject_cast<QScrollBar*>(widget) != nullptr) {
            return false;
        }
        if (qobject_cast<QComboBox*>(widget) == nullptr && qobject_cast<QAbstractSpinBox*>(widget) == nullptr &&
            qobject_cast<QAbstractSlider*>(widget) == nullptr) {
            return false;
        }
        // isAncestorOf stops at window borders, so controls in a popup or child dialog of root are
        // left alone.
        if (!root_->isAncestorOf(widget)) {
            return false;
        }
        // Only a scroll area strictly between the control and root counts; root itself being one
        // is not enough.
        for (QWidget* ancestor = widget->parentWidget(); ancestor != nullptr && ancestor != root_;
             ancestor = ancestor->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(ancestor) != nullptr) {
                return true;
            }
        }
        return false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish && event->type() != QEvent::Wheel) {
            return false;
        }
        // An application filter also sees objects that are not widgets, so this test must come
        // before the static_cast.
        if (!watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        if (!guards(widget)) {
            return false;
        }
        if (event->type() == QEvent::Polish) {
            // WheelFocus would let the wheel itself give the control focus, and the focus test
            // below would then let the change through. StrongFocus still allows Tab and click.
            // Polish catches controls created after the guard was installed.
            if (widget->focusPolicy() == Qt::WheelFocus) {
                widget->setFocusPolicy(Qt::StrongFocus);
            }
            return false;
        }
        // A control the user has focused on purpose keeps its wheel. For others, returning true
        // holds the event back from the control, so its value stays as it is.
        if (!widget->hasFocus()) {
            // The ignored wheel travels on to the parents, so the page scrolls.
            event->ignore();
            return true;
        }
        return false;
    }

private:
    // Qt clears this while root is being destroyed, and guards() then refuses everything.
    QPointer<QWidget> root_;
};

}  // namespace

// ---- Wrapping toggles.

WrappingCheckBox::WrappingCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {
    // Preferred lets a layout go below the size hint down to minimumSizeHint(), and the
    // height-for-width flag announces that the toggle grows taller when that happens.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Opens the protected initStyleOption() to the free helpers above.
QStyleOptionButton WrappingCheckBox::style_option() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return option;
}

// Only the width is reduced here. The height remains that of the unwrapped hint, and the extra
// lines come from heightForWidth().
QSize WrappingCheckBox::minimumSizeHint() const {
    const QSize hint = QCheckBox::sizeHint();
    return wrapping_minimum_size(parts_of(*this, kCheckBoxElements), hint);
}

int WrappingCheckBox::heightForWidth(int width) const {
    return wrapping_height_for_width(parts_of(*this, kCheckBoxElements), width);
}

bool WrappingCheckBox::hasHeightForWidth() const { return true; }

void WrappingCheckBox::paintEvent(QPaintEvent* /*event*/) { paint_wrapping_toggle(*this, parts_of(*this, kCheckBoxElements)); }

// QAbstractButton asks this on mouse events, so it must cover the same text area that paintEvent()
// fills.
bool WrappingCheckBox::hitButton(const QPoint& pos) const {
    return wrapping_toggle_hit(parts_of(*this, kCheckBoxElements), pos);
}

// Works as WrappingCheckBox does, with the radio button's style elements passed to the same
// helpers.
WrappingRadioButton::WrappingRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStyleOptionButton WrappingRadioButton::style_option() const {
    QStyleOptionButton option;
    initStyleOption(&option);
    return option;
}

QSize WrappingRadioButton::minimumSizeHint() const {
    const QSize hint = QRadioButton::sizeHint();
    return wrapping_minimum_size(parts_of(*this, kRadioButtonElements), hint);
}

int WrappingRadioButton::heightForWidth(int width) const {
    return wrapping_height_for_width(parts_of(*this, kRadioButtonElements), width);
}

bool WrappingRadioButton::hasHeightForWidth() const { return true; }

void WrappingRadioButton::paintEvent(QPaintEvent* /*event*/) {
    paint_wrapping_toggle(*this, parts_of(*this, kRadioButtonElements));
}

bool WrappingRadioButton::hitButton(const QPoint& pos) const {
    return wrapping_toggle_hit(parts_of(*this, kRadioButtonElements), pos);
}

// ---- Size grip.

VisibleSizeGrip::VisibleSizeGrip(QWidget* parent) : QSizeGrip(parent) { setFixedSize(16, 16); }

void VisibleSizeGrip::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme().resize_grip_ink, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const double w = width();
    const double h = height();
    // Three parallel diagonals cut the bottom right corner. At 16 by 16, the step 3 runs from (14,
    // 11) to (11, 14) and the step 11 from (14, 3) to (3, 14).
    for (const double k : {3.0, 7.0, 11.0}) {
        painter.drawLine(QPointF(w - 2, h - 2 - k), QPointF(w - 2 - k, h - 2));
    }
}

// ---- Wheel guard and fonts.

void install_wheel_scroll_guard(QWidget& root) {
    // The mark on root makes repeated calls harmless; a second guard would only filter the same
    // events again.
    if (root.property(kWheelGuardProperty).toBool()) {
        return;
    }
    root.setProperty(kWheelGuardProperty, true);
    auto* guard = new WheelScrollGuard(&root);
    // Widgets that were polished before this call may get no further Polish event, so their focus
    // policy is changed here.
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (guard->guards(widget) && widget->focusPolicy() == Qt::WheelFocus) {
            widget->setFocusPolicy(Qt::StrongFocus);
        }
    }
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(guard);
    }
}

void scale_font_size(QFont& font, double factor) {
    // Written as a negated comparison next to isfinite, so zero, negative, infinite and NaN
    // factors all leave the font untouched.
    if (!std::isfinite(factor) || !(factor > 0.0)) {
        return;
    }
    // A QFont is sized in pixels or in points and reports -1 for the other, so the unit in use is
    // kept. 13 pixels times 0.85 is 11.05 and becomes 11.
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(font.pixelSize() * factor))));
    } else if (font.pointSizeF() > 0.0) {
        font.setPointSizeF(std::max(1.0, font.pointSizeF() * factor));
    }
}

QFont scaled_font(QFont font, double factor) {
    scale_font_size(font, factor);
    return font;
}

// Moves the size by whole pixels or points, down to 8 pixels or 7 points: 12 pixels with -5 steps
// gives 8, not 7. The weight is set either way, so false turns a bold font normal.
QFont offset_font(QFont font, int steps, bool bold) {
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(8, font.pixelSize() + steps));
    } else if (font.pointSizeF() > 0.0) {
        font.setPointSizeF(std::max(7.0, font.pointSizeF() + steps));
    }
    return font;
}

// ---- Colour under a position.

std::optional<QColor> own_window_color_at_global_position(QPoint global_position) {
    QWidget* widget = QApplication::widgetAt(global_position);
    QWidget* window = widget != nullptr ? widget->window() : nullptr;
    if (window == nullptr) {
        return std::nullopt;
    }
    const QPoint local = window->mapFromGlobal(global_position);
    if (!window->rect().contains(local)) {
        return std::nullopt;
    }
    // Renders the window's own widgets into a pixmap instead of reading the screen, so no right to
    // capture the screen is needed. On a scaled display the grab can hold more than one pixel, and
    // the first is used.
    const QPixmap grab = window->grab(QRect(local, QSize(1, 1)));
    if (grab.isNull()) {
        return std::nullopt;
    }
    const QImage image = grab.toImage();
    if (image.isNull() || !image.rect().contains(0, 0)) {
        return std::nullopt;
    }
    QColor colour = image.pixelColor(0, 0);
    // Full transparency means nothing was painted there, so there is no colour to report. Partly
    // transparent pixels are returned as opaque.
    if (colour.alpha() == 0) {
        return std::nullopt;
    }
    colour.setAlpha(255);
    return colour;
}

std::optional<QColor> screen_color_at_global_position(QPoint global_position) {
    if (std::optional<QColor> own = own_window_color_at_global_position(global_position)) {
        return own;
    }
    // Only X11 lets a program read what other programs drew.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return std::nullopt;
    }
    // screenAt() returns null for a point outside all screens, such as a gap between monitors; the
    // primary screen stands in.
    QScreen* screen = QGuiApplication::screenAt(global_position);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return std::nullopt;
    }
    // Grabbing window 0 takes coordinates relative to the screen. On a screen that starts at
    // (1920, 0), the global point (2000, 50) becomes (80, 50).
    const QPoint at = global_position - screen->geometry().topLeft();
    const QPixmap grab = screen->grabWindow(0, at.x(), at.y(), 1, 1);
    const QImage image = grab.toImage();
    if (image.isNull() || !image.rect().contains(0, 0)) {
        return std::nullopt;
    }
    return image.pixelColor(0, 0);
}

void suppress_native_tab_bar_base(QTabWidget& tabs) {
    if (QTabBar* bar = tabs.tabBar()) {
        bar->setDrawBase(false);
    }
}

// ---- The program-only badge.

QLabel* make_velmor_only_badge(QWidget* parent, const QString& tooltip) {
    auto* badge = new QLabel(QCoreApplication::translate("velmor::ui::MainWindow", "Velmor"), parent);
    badge->setObjectName(QStringLiteral("velmorOnlyBadge"));
    badge->setProperty("velmorOnly", true);
    badge->setAlignment(Qt::AlignCenter);
    badge->setToolTip(tooltip);
    badge->setCursor(Qt::WhatsThisCursor);
    QFont font = scaled_font(badge->font(), 0.85);
    font.setWeight(QFont::Bold);
    badge->setFont(font);
    // The selector relies on the object name set above, so the two have to change together.
    set_themed_style(*badge, QStringLiteral("QLabel#velmorOnlyBadge { background: @accent_checked_bg; border: 1px "
                                            "solid @accent_checked_border; border-radius: 8px; color: "
                                            "@text_on_accent; padding: 1px 7px; }"));
    return badge;
}

// The argument follows the word Photoshop in the sentence, so it must be a verb phrase in the
// present tense, such as "ignores it".
QString velmor_only_explanation(const QString& what) {
    return QCoreApplication::translate("velmor::ui::MainWindow",
                                       "Velmor-only setting. The file still opens in Photoshop without any warning, "
                                       "but Photoshop %1 and drops this setting if it re-saves the file.")
        .arg(what);
}

}  // namespace velmor::ui
