/*
 * Implements the small widgets of a layer row, along with the lock badge factory, the thumbnail
 * painters and the visibility button update. The lock strip and the colour tint react to their
 * parent's resize events through eventFilter, so they must be installed as filters on that parent;
 * nothing here does it. The strip shows either its badges or the summary badge, and its collapsed
 * flag drives both the size hint and the placement. Theme colours are read while painting, except
 * in lock badges, which hold a pixmap made at creation.
 */
#include "ui/panels/layer_row_decorations_p.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QStylePainter>
#include <QTimer>

#include <algorithm>
#include <array>

#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_menu_icons.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

constexpr int kBadgeSize = 18;
// Badge width plus a 2 px gap.
constexpr int kBadgeStep = 20;
constexpr int kBadgeButtonSize = 20;

QPen solid_pen(const QColor& color, double width) {
    return QPen(QBrush(color), width, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
}

struct LockWord {
    const char* icon;
    const char* tooltip;
};

// The flag is compared as a whole, not bit by bit, so a combination such as 1 | 2 = 3 yields the
// general lock. The texts are only marked for translation here and are translated when a tooltip
// is built.
LockWord lock_word(unsigned flag) {
    switch (flag) {
    case 1:
        return {"transparent", QT_TRANSLATE_NOOP("QObject", "Transparent pixels locked")};
    case 2:
        return {"pixels", QT_TRANSLATE_NOOP("QObject", "Image pixels locked")};
    case 4:
        return {"position", QT_TRANSLATE_NOOP("QObject", "Position locked")};
    case 8:
        return {"autonest", QT_TRANSLATE_NOOP("QObject", "Auto-nesting into and out of artboards prevented")};
    default:
        return {"all", QT_TRANSLATE_NOOP("QObject", "Layer locked")};
    }
}

}  // namespace

namespace {

// An open or struck-through eye.
QIcon eye_icon(bool open) {
    return themed_glyph_icon(QLatin1String(open ? "eye" : "eyeOff"), 16,
                             open ? &ThemePalette::layer_eye_on : &ThemePalette::layer_eye_off,
                             [open](QPainter& painter, const QColor& color) {
                                 painter.setPen(QPen(color, 1.4));
                                 painter.setBrush(Qt::NoBrush);
                                 QPainterPath lid;
                                 lid.moveTo(1.5, 8);
                                 // A quadratic curve reaches only halfway to its control point, so
                                 // the lid spans y = 4.75 to 11.25, not 1.5 to 14.5.
                                 lid.quadTo(8, 1.5, 14.5, 8);
                                 lid.quadTo(8, 14.5, 1.5, 8);
                                 painter.drawPath(lid);
                                 if (open) {
                                     painter.setBrush(color);
                                     painter.drawEllipse(QPointF(8, 8), 2.2, 2.2);
                                 } else {
                                     painter.drawLine(QPointF(3, 13), QPointF(13, 3));
                                 }
                             });
}

}  // namespace

// --- eliding label -----------------------------------------------------------

LayerRowElidingLabel::LayerRowElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Ignored makes the layout disregard the width of the full text. The explicit minimum then
    // stops the label at the width of one ellipsis instead of zero.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(fontMetrics().horizontalAdvance(QString(QChar(0x2026))));
}

// Replaces QLabel's painting, which would draw the full text. The cut text is worked out afresh on
// each paint and text() stays whole, so widening the label brings the hidden part back.
void LayerRowElidingLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    drawFrame(&painter);
    const int m = margin();
    const QRect area = contentsRect().adjusted(m, m, -m, -m);
    // A QRect of width 0 has its right edge one less than its left, so this catches an area eaten
    // up by margins.
    if (area.right() < area.left() || area.bottom() < area.top()) {
        return;
    }
    QStyleOption option;
    option.initFrom(this);
    painter.setFont(font());
    // Swaps left and right alignment in right-to-left layouts.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width(), Qt::TextSingleLine);
    style()->drawItemText(&painter, area, static_cast<int>(align | Qt::TextSingleLine), option.palette,
                          (option.state & QStyle::State_Enabled) != 0, shown, foregroundRole());
}

// --- lock strip --------------------------------------------------------------

LayerRowLockStrip::LayerRowLockStrip(QWidget* parent) : QWidget(parent) {}

// The last badge has no gap after it: three badges take 20 × 3 - 2 = 58 px. The empty case is
// separate because the formula would give -2.
int LayerRowLockStrip::full_width() const {
    return badges.empty() ? 0 : kBadgeStep * static_cast<int>(badges.size()) - (kBadgeStep - kBadgeSize);
}

// Needed after the badges or the size change and whenever the collapsed flag flips. Badges run
// from the left, while the summary sits at the right end.
void LayerRowLockStrip::place_badges() {
    const int y = (height() - kBadgeSize) / 2;
    for (std::size_t i = 0; i < badges.size(); ++i) {
        badges[i]->setGeometry(kBadgeStep * static_cast<int>(i), y, kBadgeSize, kBadgeSize);
        badges[i]->setVisible(!collapsed_);
    }
    if (summary_badge != nullptr) {
        summary_badge->setGeometry(width() - kBadgeSize, y, kBadgeSize, kBadgeSize);
        summary_badge->setVisible(collapsed_);
    }
}

bool LayerRowLockStrip::eventFilter(QObject* watched, QEvent* event) {
    QWidget* host = parentWidget();
    if (watched == host && host != nullptr && event->type() == QEvent::Resize && summary_badge != nullptr &&
        host->layout() != nullptr) {
        // The layout's minimum counts the strip as one 18 px badge, so that share is swapped for
        // the full width. With a minimum of 120 and three badges, 120 + 58 - 18 = 160: a host of
        // 159 px collapses and one of 160 does not.
        const int needed = host->layout()->minimumSize().width() + full_width() - kBadgeSize;
        const bool collapse = host->width() < needed;
        if (collapse != collapsed_) {
            collapsed_ = collapse;
            // The size hint depends on the flag, so the layout must ask again. Placing the badges
            // at once covers the case where the strip's size stays the same and no resize event
            // follows.
            updateGeometry();
            place_badges();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize LayerRowLockStrip::sizeHint() const { return {collapsed_ ? kBadgeSize : full_width(), kBadgeSize}; }

// Depends on the presence of a summary badge, not on the collapsed flag. The threshold in
// eventFilter therefore does not move when the strip collapses, which prevents flipping back and
// forth.
QSize LayerRowLockStrip::minimumSizeHint() const {
    return {summary_badge != nullptr ? kBadgeSize : full_width(), kBadgeSize};
}

void LayerRowLockStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_badges();
}

// --- colour tint -------------------------------------------------------------

LayerRowColorTint::LayerRowColorTint(QWidget* parent, std::uint16_t label) : QWidget(parent), label_(label) {}

bool LayerRowColorTint::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(0, 0, parentWidget()->width(), parentWidget()->height());
        // Keeps the tint beneath its siblings, including those added to the row since the last
        // resize.
        lower();
    }
    return QWidget::eventFilter(watched, event);
}

void LayerRowColorTint::paintEvent(QPaintEvent* /*event*/) {
    // Label 1 maps to index 0 and label 11 to index 10. Any other label, 0 included, is left
    // untinted, and so is a row whose layerRowSelected property is true.
    static constexpr std::array<QColor ThemePalette::*, 11> roles{
        &ThemePalette::layer_color_red,    &ThemePalette::layer_color_orange,  &ThemePalette::layer_color_yellow,
        &ThemePalette::layer_color_green,  &ThemePalette::layer_color_blue,    &ThemePalette::layer_color_violet,
        &ThemePalette::layer_color_gray,   &ThemePalette::layer_color_seafoam, &ThemePalette::layer_color_indigo,
        &ThemePalette::layer_color_magenta, &ThemePalette::layer_color_fuchsia};
    if (label_ < 1 || label_ > 11 || parentWidget() == nullptr ||
        parentWidget()->property("layerRowSelected").toBool()) {
        return;
    }
    QColor color = theme().*roles[label_ - 1u];
    // 56 of 255 is about 22 % opacity, and it replaces whatever alpha the theme colour has.
    color.setAlpha(56);
    QPainter painter(this);
    // The bottom pixel line of the row is left untinted.
    painter.fillRect(QRect(0, 0, width(), height() - 1), color);
}

// --- tree indent -------------------------------------------------------------

LayerTreeIndentWidget::LayerTreeIndentWidget(QWidget* parent, int depth)
    : QWidget(parent), depth_(std::max(depth, 0)) {}

// Depth 3 draws guides at x = 6, 22 and 38. The class sets no width itself, so the row must give
// it enough room or the deeper guides are cut off.
void LayerTreeIndentWidget::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (depth_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    QColor color = theme().layer_depth_guide;
    color.setAlpha(125);
    painter.setPen(solid_pen(color, 1));
    for (int i = 0; i < depth_; ++i) {
        const int x = 6 + 16 * i;
        painter.drawLine(x, 4, x, height() - 4);
    }
}

// --- buttons -----------------------------------------------------------------

LayerRowFixedSizeButton::LayerRowFixedSizeButton(QWidget* parent, QSize fixed_size)
    : QToolButton(parent), fixed_size_(fixed_size) {}

// The base class handles the event first, because a style sheet can impose its own size limits
// during polishing. Setting the limits afterwards lets the fixed size win.
bool LayerRowFixedSizeButton::event(QEvent* event) {
    const bool result = QToolButton::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        setMinimumSize(fixed_size_);
        setMaximumSize(fixed_size_);
    }
    return result;
}

QSize LayerRowFixedSizeButton::sizeHint() const { return fixed_size_; }
QSize LayerRowFixedSizeButton::minimumSizeHint() const { return fixed_size_; }

LayerRowBadgeButton::LayerRowBadgeButton(QWidget* parent) : QToolButton(parent) {}

bool LayerRowBadgeButton::event(QEvent* event) {
    const bool result = QToolButton::event(event);
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) {
        setMinimumSize(kBadgeButtonSize, kBadgeButtonSize);
        setMaximumSize(kBadgeButtonSize, kBadgeButtonSize);
    }
    return result;
}

QSize LayerRowBadgeButton::sizeHint() const { return {kBadgeButtonSize, kBadgeButtonSize}; }
QSize LayerRowBadgeButton::minimumSizeHint() const { return {kBadgeButtonSize, kBadgeButtonSize}; }

void LayerRowBadgeButton::paintEvent(QPaintEvent* /*event*/) {
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Only the icon in the style option is swapped for its disabled rendering. The button itself
    // stays enabled and still reacts to clicks.
    if (property(kLayerRowBadgeDimmedProperty).toBool() && !option.icon.isNull()) {
        option.icon = QIcon(option.icon.pixmap(option.iconSize, devicePixelRatioF(), QIcon::Disabled, QIcon::Off));
    }
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

// --- background badge --------------------------------------------------------

LayerBackgroundBadge::LayerBackgroundBadge(QWidget* parent, std::function<void()> on_activate)
    : QLabel(parent), on_activate_(std::move(on_activate)) {}

void LayerBackgroundBadge::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Accepting the press keeps it from travelling on to the row; the flag lets the release
        // know that the click began here.
        pressed_ = true;
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void LayerBackgroundBadge::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the position test, so a release outside the badge cancels the click. In a
    // double-click the second press arrives as a double-click event, which leaves the flag unset,
    // so the callback runs once.
    pressed_ = false;
    event->accept();
    if (on_activate_ && rect().contains(event->position().toPoint())) {
        // Posted, so the row that owns the badge may be rebuilt by the callback.
        QTimer::singleShot(0, window(), on_activate_);
    }
}

void LayerBackgroundBadge::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

// --- free functions ----------------------------------------------------------

QString layer_lock_flag_tooltip(unsigned flag, bool inherited) {
    const QString text = QCoreApplication::translate("QObject", lock_word(flag).tooltip);
    return inherited ? QCoreApplication::translate("QObject", "%1 by folder").arg(text) : text;
}

// The parent owns the badge; without a parent the caller does. The pixmap is rendered here with
// the current theme and pixel ratio, so a change of either calls for a new badge.
QLabel* make_layer_lock_badge(unsigned flag, bool inherited, QWidget* parent, LayerListWidget* list,
                              std::function<void()> on_activate) {
    QLabel* badge = on_activate ? new LayerBackgroundBadge(parent, std::move(on_activate)) : new QLabel(parent);
    badge->setObjectName(QStringLiteral("layerLockBadge"));
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    badge->setToolTip(layer_lock_flag_tooltip(flag, inherited));
    badge->setProperty("inherited", inherited);
    const QIcon icon =
        layer_lock_icon(QString::fromLatin1(lock_word(flag).icon),
                        inherited ? &ThemePalette::layer_lock_badge_inherited : &ThemePalette::layer_lock_badge_active);
    const qreal ratio = parent != nullptr ? parent->devicePixelRatioF() : qApp->devicePixelRatio();
    // The size is in logical pixels: at ratio 2 the pixmap holds up to 28 × 28 device pixels.
    badge->setPixmap(icon.pixmap(QSize(14, 14), ratio, QIcon::Normal, QIcon::Off));
    if (list != nullptr) {
        badge->installEventFilter(list);
    }
    return badge;
}

void draw_thumbnail_frame(QPainter& painter, QSize size) {
    if (size.width() < 3 || size.height() < 3) {
        return;
    }
    painter.setPen(solid_pen(theme().layer_thumbnail_border, 1));
    // A 1 px outline covers one pixel more than the rectangle's size, hence the -1. The painter's
    // current brush would fill the inside, so callers should come without one.
    painter.drawRect(0, 0, size.width() - 1, size.height() - 1);
}

// Leaves antialiasing on and its own pen set, so callers that draw more afterwards must set theirs
// again.
void draw_thumbnail_disabled_cross(QPainter& painter, QSize size) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(solid_pen(theme().layer_mask_disabled_cross, 2));
    // Extents of 5, 7 and 9 or more give insets of 1, 2 and 3; below 5 there is none, which also
    // avoids a negative inset for tiny sizes. A 32 px side runs from 3 to 28.
    const auto inset = [](int extent) { return extent < 5 ? 0 : std::min(3, (extent - 3) / 2); };
    const int ix = inset(size.width());
    const int iy = inset(size.height());
    const int right = size.width() - 1 - ix;
    const int bottom = size.height() - 1 - iy;
    painter.drawLine(ix, iy, right, bottom);
    painter.drawLine(right, iy, ix, bottom);
}

void update_layer_visibility_button(QToolButton* button, bool visible) {
    if (button == nullptr) {
        return;
    }
    button->setText(QString());
    button->setIcon(eye_icon(visible));
    // The text is translated before the modifier name is resolved, so translations must keep the
    // %ALT% token.
    button->setToolTip(resolve_modifier_names(
        visible ? QCoreApplication::translate("QObject",
                                              "Layer visible. Click to hide. %ALT%-click to show only this layer.")
                : QCoreApplication::translate("QObject",
                                              "Layer hidden. Click to show. %ALT%-click to show only this layer.")));
}

}  // namespace velmor::ui
