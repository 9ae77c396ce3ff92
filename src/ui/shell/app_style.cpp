/*
 * Adjusts single answers of the base style and passes everything else on to QProxyStyle. Each
 * override first tests for its own case and returns early, so an unmatched element, metric, hint
 * or icon keeps the base style's behaviour. The style holds no state: whatever varies comes from
 * the option, the widget's properties or the current theme.
 */
#include "ui/shell/app_style.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>

#include "ui/shell/theme_icons.h"
#include "ui/shell/theme_palette.h"

namespace velmor::ui {

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                             const QWidget* widget) const {
    // Toolbars use the same primitive for their separators, so the widget type tells a combo box
    // apart.
    if (element == PE_IndicatorToolBarSeparator && qobject_cast<const QComboBox*>(widget) != nullptr &&
        option != nullptr && painter != nullptr) {
        // A separator row of a combo-box list: one line across, inset 6 pixels.
        const QRect& rect = option->rect;
        const int y = rect.top() + (rect.bottom() - rect.top()) / 2;
        const int left = rect.left() + 6;
        // With left 0 and width 100 the line runs from 6 to 93, leaving 6 pixels free on both
        // sides. Width 12 or less gives right 5, and nothing is drawn.
        const int right = rect.left() + std::max(rect.width(), 12) - 7;
        if (right >= left) {
            painter->fillRect(QRect(left, y, right - left + 1, 1), theme().menu_separator);
        }
        return;
    }
    if ((element == PE_IndicatorSpinUp || element == PE_IndicatorSpinDown) && option != nullptr &&
        baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {
        // Fusion draws its arrows inside the frame; grown by it they sit centred on the button.
        const int frame = baseStyle()->pixelMetric(PM_DefaultFrameWidth, option, widget);
        const QMargins grow(frame, frame, frame, frame);
        // The option is const, so a copy carries the new rectangle. Spin-box options are copied as
        // their own type, since a plain QStyleOption would cut off their extra fields.
        if (option->type == QStyleOption::SO_SpinBox && option->version > 0) {
            QStyleOptionSpinBox copy(*static_cast<const QStyleOptionSpinBox*>(option));
            copy.rect = option->rect.marginsAdded(grow);
            baseStyle()->drawPrimitive(element, &copy, painter, widget);
        } else {
            QStyleOption copy(*option);
            copy.rect = option->rect.marginsAdded(grow);
            baseStyle()->drawPrimitive(element, &copy, painter, widget);
        }
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int AppStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (metric == PM_ToolBarExtensionExtent && widget != nullptr) {
        QVariant hidden = widget->property("toolBarExtensionHidden");
        // The widget's own property wins: a valid false there means the parent is not asked.
        if (!hidden.isValid() && widget->parentWidget() != nullptr) {
            hidden = widget->parentWidget()->property("toolBarExtensionHidden");
        }
        if (hidden.isValid() && hidden.toBool()) {
            return 0;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

// The delay is in milliseconds. The slider hint makes a left click on the groove jump to that
// position instead of moving by a page. The form layout values are defaults, which a layout with
// its own policy or alignment overrides.
int AppStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                        QStyleHintReturn* return_data) const {
    switch (hint) {
        case SH_ToolButton_PopupDelay:
            return 200;
        case SH_Slider_AbsoluteSetButtons:
            return Qt::LeftButton;
        case SH_DialogButtonBox_ButtonsHaveIcons:
            return 0;
        case SH_FormLayoutFieldGrowthPolicy:
            return QFormLayout::AllNonFixedFieldsGrow;
        case SH_FormLayoutLabelAlignment:
            return static_cast<int>(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QProxyStyle::styleHint(hint, option, widget, return_data);
    }
}

QIcon AppStyle::standardIcon(StandardPixmap standard_icon, const QStyleOption* option, const QWidget* widget) const {
    // Both orientations get the same chevron.
    if (standard_icon == SP_ToolBarHorizontalExtensionButton || standard_icon == SP_ToolBarVerticalExtensionButton) {
        return themed_svg_icon(QStringLiteral("chevron-right"));
    }
    return QProxyStyle::standardIcon(standard_icon, option, widget);
}

}  // namespace velmor::ui
