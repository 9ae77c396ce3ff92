// How menus show icons, keep their text column, stay open over separators
// and say why an entry is disabled.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionMenuItem>
#include <QToolTip>

#include "ui/dialogs/dialog_utils.h"

namespace velmor::ui {

namespace {

constexpr char kSeparatorGuardProperty[] = "velmorMenuSeparatorClickGuard";
const QString kMenuIconStyle = QStringLiteral("QMenu::icon { left: 14px; }");

// Keeps clicks on a separator away from the menu by consuming them. It is installed on the
// application and therefore sees the events of many objects, so it tests the event type first and
// only then whether the receiver is a menu.
class MenuSeparatorClickGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseButtonDblClick) {
            return false;
        }
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu == nullptr) {
            return false;
        }
        const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (action != nullptr && action->isSeparator()) {
            event->accept();
            return true;
        }
        return false;
    }
};

// Shows the reason stored on a disabled entry as its tooltip. The menu is the parent, so the
// filter is destroyed with it and the plain pointer lives long enough.
class DisabledReasonToolTipFilter : public QObject {
public:
    explicit DisabledReasonToolTipFilter(QMenu* menu) : QObject(menu), menu_(menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != menu_ || event->type() != QEvent::ToolTip) {
            return false;
        }
        const auto* help = static_cast<QHelpEvent*>(event);
        const QAction* action = menu_->actionAt(help->pos());
        if (action != nullptr && !action->isEnabled()) {
            const QString reason = action->property(kActionDisabledReasonProperty).toString();
            if (!reason.isEmpty()) {
                QToolTip::showText(help->globalPos(), reason, menu_);
                return true;
            }
        }
        // No reason applies here, so a tooltip left from another entry is removed; returning false
        // lets the menu handle the event as usual.
        QToolTip::hideText();
        return false;
    }

private:
    QMenu* menu_;
};

// The menu's own option initialisation, which QMenu keeps protected.
struct MenuOptionAccess : QMenu {
    using QMenu::initStyleOption;
};

}  // namespace

// Works down through the submenus; an entry without one passes null, which ends the recursion.
void hide_menu_action_icons(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    for (QAction* action : menu->actions()) {
        if (!menu_action_icon_is_kept(action)) {
            action->setIconVisibleInMenu(false);
        }
        hide_menu_action_icons(action->menu<QMenu*>());
    }
}

bool menu_action_icon_is_kept(const QAction* action) {
    return action != nullptr && action->property(kKeepMenuIconProperty).toBool();
}

void keep_menu_action_icon(QAction* /*action*/) {}

void center_menu_icons(QMenu* menu) {
    if (menu != nullptr) {
        menu->setStyleSheet(kMenuIconStyle);
    }
}

// Icon visibility belongs to the action, not to the menu, and an action can appear in several
// menus. Icons of the menu's own actions are therefore switched on for good, those of the others
// only while this menu is open. The handler on opening also covers actions added after this call.
void show_menu_action_icons(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    menu->setStyleSheet(kMenuIconStyle);
    for (QAction* action : menu->actions()) {
        if (action->parent() == menu && !action->icon().isNull()) {
            action->setIconVisibleInMenu(true);
        }
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || action->icon().isNull()) {
                continue;
            }
            if (action->parent() == menu) {
                action->setIconVisibleInMenu(true);
            } else if (!action->property(kMenuIconWasVisibleProperty).isValid()) {
                // Saved only while no saved state exists: a second save before the menu closes
                // would store the true set here and lose the original.
                action->setProperty(kMenuIconWasVisibleProperty, action->isIconVisibleInMenu());
                action->setIconVisibleInMenu(true);
            }
        }
    });
    QObject::connect(menu, &QMenu::aboutToHide, menu, [menu] {
        for (QAction* action : menu->actions()) {
            const QVariant was = action->property(kMenuIconWasVisibleProperty);
            if (action->parent() != menu && was.isValid()) {
                action->setIconVisibleInMenu(was.toBool());
                // An invalid variant removes the property, so the next opening saves the state
                // afresh.
                action->setProperty(kMenuIconWasVisibleProperty, QVariant());
            }
        }
    });
}

void reserve_menu_icon_column(QMenu* menu) {
    if (menu == nullptr) {
        return;
    }
    QAction* first = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        // One entry with an icon or a check mark ends the call without a change. That also covers
        // a repeated call, which finds the icon set by the first.
        if (!action->icon().isNull() || action->isCheckable()) {
            return;
        }
        if (first == nullptr) {
            first = action;
        }
    }
    if (first == nullptr) {
        return;
    }
    QPixmap clear(16, 16);
    clear.fill(Qt::transparent);
    first->setIcon(QIcon(clear));
    first->setIconVisibleInMenu(false);
}

void install_menu_separator_click_guard() {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr || application->property(kSeparatorGuardProperty).toBool()) {
        return;
    }
    // The mark on the application keeps a second call from adding another filter; the application
    // owns the filter.
    application->setProperty(kSeparatorGuardProperty, true);
    application->installEventFilter(new MenuSeparatorClickGuard(application));
}

void install_disabled_reason_tooltips(QMenu& menu) { menu.installEventFilter(new DisabledReasonToolTipFilter(&menu)); }

// Finds the indent by comparing pixels: the entry is drawn once with its text and once without,
// and the first column from the left that differs is where the text's ink starts. Subtracting the
// left bearing of the first character leads back to the text origin: column 34 with a bearing of 2
// gives 32. An empty label or two equal images give 0.
int menu_item_text_indent(QMenu& menu, QAction& action) {
    menu.ensurePolished();
    QStyleOptionMenuItem option;
    (menu.*&MenuOptionAccess::initStyleOption)(&option, &action);
    const QString label = option.text.section(u'\t', 0, 0);
    if (label.isEmpty()) {
        return 0;
    }
    option.checkType = QStyleOptionMenuItem::NotCheckable;
    option.state &= ~(QStyle::State_Selected | QStyle::State_On | QStyle::State_Off | QStyle::State_Sunken);
    option.state |= QStyle::State_Off;
    // A menu that has not been laid out may report a small size, so the label's own measure sets a
    // lower bound with room to spare.
    const int width = std::max(menu.width(), option.fontMetrics.horizontalAdvance(label) + 200);
    const int height = std::max(menu.actionGeometry(&action).height(), option.fontMetrics.height() + 16);
    option.rect = QRect(0, 0, width, height);
    QStyleOptionMenuItem empty = option;
    empty.text.clear();
    const auto draw = [&menu, width, height](const QStyleOptionMenuItem& item) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        menu.style()->drawControl(QStyle::CE_MenuItem, &item, &painter, &menu);
        return image;
    };
    const QImage with_text = draw(option);
    const QImage without_text = draw(empty);
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (with_text.pixel(x, y) != without_text.pixel(x, y)) {
                return std::max(0, x - option.fontMetrics.leftBearing(label.front()));
            }
        }
    }
    return 0;
}

}  // namespace velmor::ui
