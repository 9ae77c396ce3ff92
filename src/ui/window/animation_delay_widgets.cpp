/*
 * Lets the user type, pick and read frame delays as seconds that stand for whole milliseconds. One
 * parser serves both the field's validation and its value, so text that is accepted is also text
 * that can be read. The presets menu writes through the field and takes its tick from the field's
 * value each time it opens. The group box makes room for its title when the style lets title and
 * frame overlap, then sets its button beside the title. The info mark paints its icon and a hover
 * background, with no button frame.
 */
#include "ui/window/animation_delay_widgets.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <utility>

#include "ui/shell/locale_number_text.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

namespace {

// Milliseconds; the menu shows them as seconds, so 50 reads as 0.05 plus the unit.
constexpr std::array<int, 5> kPresetsMs = {50, 100, 200, 500, 1000};
// Pixels added to the text width in sizeHint.
constexpr int kStepButtonsRoom = 68;

// Characters that may still grow into a delay, letters being there for the unit. A minus is not
// among them, so validate refuses it as it is typed.
bool typing_character(QChar c) {
    return c.isDigit() || c.isLetter() || c == QLatin1Char('.') || c == QLatin1Char(',') || c.isSpace();
}

}  // namespace

QString format_delay_seconds(double seconds, QLocale locale) {
    // Three decimals are enough for one millisecond.
    return locale_number_without_trailing_zeros(seconds, 3, std::move(locale));
}

std::optional<std::int64_t> parse_delay_field_text(const QString& text, const QString& suffix, const QLocale& locale) {
    // Invisible direction marks are removed from both text and unit, or the endsWith test below
    // could miss a unit that looks the same.
    QString body = without_direction_isolates(text).trimmed();
    const QString unit = without_direction_isolates(suffix).trimmed();
    if (!unit.isEmpty() && body.endsWith(unit, Qt::CaseInsensitive)) {
        body.chop(unit.size());
        body = body.trimmed();
    }
    if (body.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    // The locale is tried first and wins when both readings work: in German "1.500" is 1500
    // seconds, while "1.5" is not a German number and falls through to the plain point as 1.5.
    double value = locale.toDouble(body, &ok);
    if (!ok) {
        value = QLocale::c().toDouble(body, &ok);
    }
    if (!ok || !std::isfinite(value) || value < 0.0) {
        return std::nullopt;
    }
    // Rounds before the limit is tested, so 0.0126 seconds gives 12.6 and then 13 ms.
    const long long ms = std::llround(value * 1000.0);
    if (ms > kMaxFrameDelayMs) {
        return std::nullopt;
    }
    return ms;
}

DelaySecondsSpinBox::DelaySecondsSpinBox(const QString& suffix, QWidget* parent) : QDoubleSpinBox(parent) {
    setDecimals(3);
    setRange(0.0, kMaxFrameDelayMs / 1000.0);
    setSingleStep(0.1);
    setSuffix(suffix);
    // The value changes when editing ends, not at each key, so half-typed numbers do not reach
    // listeners.
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize DelaySecondsSpinBox::sizeHint() const {
    QSize size = QDoubleSpinBox::sizeHint();
    // Measures a fixed sample text, so the field keeps its width whatever value it shows.
    size.setWidth(QFontMetrics(font()).horizontalAdvance(format_delay_seconds(9999.19, locale()) + suffix()) +
                  kStepButtonsRoom);
    return size;
}

QSize DelaySecondsSpinBox::minimumSizeHint() const { return sizeHint(); }

QValidator::State DelaySecondsSpinBox::validate(QString& input, int& pos) const {
    const QString unit = without_direction_isolates(suffix()).trimmed();
    // With the suffix " s", typing a unit gives "2 s s". Cutting the field's own suffix leaves "2
    // s", which still ends in the unit, so that becomes the input.
    if (!unit.isEmpty() && !suffix().isEmpty() && input.endsWith(suffix())) {
        // A typed unit before the field's own suffix: keep one.
        const QString before = input.left(input.size() - suffix().size());
        if (without_direction_isolates(before).trimmed().endsWith(unit, Qt::CaseInsensitive)) {
            input = before;
            // The text just got shorter, and the cursor must not point past its end.
            pos = std::min(pos, static_cast<int>(input.size()));
        }
    }
    if (parse_delay_field_text(input, suffix(), locale()).has_value()) {
        return QValidator::Acceptable;
    }
    // Text that cannot be read yet may stay while it is being typed. An empty input passes all_of,
    // so the field can be cleared, and so can a number that is too large for now.
    return std::all_of(input.begin(), input.end(), typing_character) ? QValidator::Intermediate : QValidator::Invalid;
}

double DelaySecondsSpinBox::valueFromText(const QString& text) const {
    if (const std::optional<std::int64_t> ms = parse_delay_field_text(text, suffix(), locale())) {
        return static_cast<double>(*ms) / 1000.0;
    }
    // Unreadable text keeps the current value, rounded to whole milliseconds.
    return static_cast<double>(std::llround(value() * 1000.0)) / 1000.0;
}

// The suffix is not added here; the base class appends it for display.
QString DelaySecondsSpinBox::textFromValue(double value) const { return format_delay_seconds(value, locale()); }

QToolButton* add_delay_presets_button(DelaySecondsSpinBox& field, const QString& object_name, const QString& tooltip,
                                      QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(object_name);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(themed_svg_icon(QStringLiteral("chevron-down")));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    auto* menu = new QMenu(button);
    menu->setObjectName(object_name + QStringLiteral("Menu"));
    // The button has its own parent and may outlive the field, so the menu's handlers check this
    // pointer before using it.
    QPointer<DelaySecondsSpinBox> target = &field;
    for (const int preset : kPresetsMs) {
        QAction* action = menu->addAction(field.textFromValue(preset / 1000.0) + field.suffix());
        action->setCheckable(true);
        action->setData(preset);
        QObject::connect(action, &QAction::triggered, menu, [target, preset] {
            if (target != nullptr) {
                target->setValue(preset / 1000.0);
            }
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [target, menu] {
        if (target == nullptr) {
            return;
        }
        // Takes in text that is still being typed, which has not become the value yet because
        // keyboard tracking is off.
        target->interpretText();
        // Compares whole milliseconds, as 0.1 seconds has no exact binary value. Every tick is set
        // anew, because clicking a checkable action also toggles it.
        const long long ms = std::llround(target->value() * 1000.0);
        for (QAction* action : menu->actions()) {
            action->setChecked(action->data().toLongLong() == ms);
        }
    });
    button->setMenu(menu);
    return button;
}

TitleButtonGroupBox::TitleButtonGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

// Asks the style each time, since both rectangles move when the margin or the font changes.
std::pair<QRect, QRect> TitleButtonGroupBox::title_rects() const {
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    return {style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, this),
            style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this)};
}

void TitleButtonGroupBox::apply_title_margin(int label_height) {
    // One pixel more than the label, so a label 16 high gets a margin of 17 and the frame starts
    // just below it.
    applied_margin = label_height + 1;
    QString sheet = QStringLiteral("QGroupBox { margin-top: %1px; }").arg(applied_margin);
    if (title_pinned) {
        sheet += QStringLiteral(
                     " QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: %1px; }")
                     .arg(title_left);
    }
    // A new style sheet can send change events that lead back into place_button, where `placing`
    // stops them.
    setStyleSheet(sheet);
}

void TitleButtonGroupBox::place_button() {
    if (placing) {
        return;
    }
    placing = true;
    // Plain variables, not structured bindings: clang 14 cannot capture those.
    QRect label;
    QRect frame;
    std::tie(label, frame) = title_rects();
    // Before polishing, the style's measures are not final, so the margin is left alone; the
    // button is placed all the same.
    if (!title().isEmpty() && testAttribute(Qt::WA_WState_Polished)) {
        const auto overlaps = [&] { return label.bottom() >= frame.top(); };
        // While the margin is -1 the style's own layout stands, until an overlap is seen. From
        // then on the margin follows the label's height, for example after a font change.
        if (applied_margin < 0) {
            if (overlaps()) {
                apply_title_margin(label.height());
                std::tie(label, frame) = title_rects();
            }
        } else if (applied_margin != label.height() + 1) {
            apply_title_margin(label.height());
            std::tie(label, frame) = title_rects();
        }
        // If the margin alone did not help, the title is fixed to the margin area at its present
        // left edge. This happens once, as the pin is never taken back.
        if (applied_margin >= 0 && !title_pinned && overlaps()) {
            title_left = label.left();
            title_pinned = true;
            apply_title_margin(label.height());
            std::tie(label, frame) = title_rects();
        }
    }
    if (title_button != nullptr) {
        const int h = title_button->height();
        // Centres the button on the label but keeps it above the frame and inside the box. With a
        // label at 0 of height 16 and the frame at 17, a button 12 high lands at min(4, 2) = 2,
        // and one 20 high would be at -4 and is held at 0.
        title_button->move(label.right() + 1,
                           std::max(0, std::min(frame.top() - h - 1, label.top() + (label.height() - h) / 2)));
        title_button->raise();
    }
    placing = false;
}

bool TitleButtonGroupBox::event(QEvent* event) {
    // The base class goes first, so that the rectangles are measured after it has dealt with the
    // event.
    const bool handled = QGroupBox::event(event);
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Polish || type == QEvent::LayoutRequest) {
        place_button();
    }
    return handled;
}

void TitleButtonGroupBox::resizeEvent(QResizeEvent* event) {
    QGroupBox::resizeEvent(event);
    place_button();
}

// Font and style changes arrive here, and both can move or resize the label.
void TitleButtonGroupBox::changeEvent(QEvent* event) {
    QGroupBox::changeEvent(event);
    place_button();
}

InfoMarkButton::InfoMarkButton(QWidget* parent) : QAbstractButton(parent) {}

// The hint is the current size, so the size given by the code that creates the mark is the one
// layouts see.
QSize InfoMarkButton::sizeHint() const { return size(); }

void InfoMarkButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    if (underMouse() && isEnabled()) {
        painter.fillRect(rect(), theme().button_hover_bg);
    }
    const QSize icon_size = iconSize();
    const QPixmap pixmap =
        icon().pixmap(icon_size, devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled, QIcon::Off);
    // Centres by the icon's logical size, because on a high-density screen the pixmap itself can
    // have more pixels than that.
    painter.drawPixmap((width() - icon_size.width()) / 2, (height() - icon_size.height()) / 2, pixmap);
}

}  // namespace velmor::ui
