#include "ui/menus/filter_menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate(kDefaultTranslationContext, text);
}

[[nodiscard]] QString status_tip_for(const QString& name) {
    return translated("Apply %1 to the active layer").arg(name);
}

struct CategoryMenu {
    FilterCategory category;
    const char* object_name;
};

// In the Filter menu's order: Artistic comes before Stylize and Render.
constexpr std::array<CategoryMenu, 9> kCategoryMenus = {{
    {FilterCategory::PhotoLooks, "filterPhotoLooksMenu"},
    {FilterCategory::Blur, "filterBlurMenu"},
    {FilterCategory::Sharpen, "filterSharpenMenu"},
    {FilterCategory::Distort, "filterDistortMenu"},
    {FilterCategory::Noise, "filterNoiseMenu"},
    {FilterCategory::Pixelate, "filterPixelateMenu"},
    {FilterCategory::Artistic, "filterArtisticMenu"},
    {FilterCategory::Stylize, "filterStylizeMenu"},
    {FilterCategory::Render, "filterRenderMenu"},
}};

}  // namespace

QString filter_category_display_name(FilterCategory category) {
    const std::string_view text = filter_category_text(category);
    return translated(std::string(text).c_str());
}

QString filter_display_name(const FilterDefinition& definition) {
    return translated(definition.display_name.c_str());
}

bool is_adjustment_only_filter(const FilterDefinition& definition) noexcept {
    return definition.catalog.adjustment_only;
}

QString filter_action_object_name(const QString& id) {
    QString name = id;
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("filterAction_") + name;
}

std::vector<const FilterDefinition*> filter_menu_order(const FilterRegistry& registry) {
    std::vector<const FilterDefinition*> order;
    order.reserve(registry.filters().size());
    for (const FilterDefinition& definition : registry.filters()) {
        order.push_back(&definition);
    }
    std::stable_sort(order.begin(), order.end(), [](const FilterDefinition* a, const FilterDefinition* b) {
        const bool a_stylize = a->catalog.category == FilterCategory::Stylize;
        const bool b_stylize = b->catalog.category == FilterCategory::Stylize;
        if (a_stylize != b_stylize) {
            return b_stylize;
        }
        return a_stylize && a->display_name < b->display_name;
    });
    return order;
}

QMenu* add_filter_category_menu(MainWindow& window, QMenu* filter_menu, const char* object_name,
                                FilterCategory category) {
    QMenu* submenu = filter_menu->addMenu(filter_category_display_name(category));
    submenu->setObjectName(QLatin1String(object_name));
    QPointer<QAction> title(submenu->menuAction());
    window.register_retranslation([title, category] {
        if (title) {
            title->setText(filter_category_display_name(category));
        }
    });
    window.register_document_action(submenu->menuAction());
    return submenu;
}

void build_filter_menus(MainWindow& window, QMenu* filter_menu, const FilterRegistry& registry) {
    std::map<FilterCategory, QMenu*> submenus;
    for (const CategoryMenu& entry : kCategoryMenus) {
        submenus[entry.category] = add_filter_category_menu(window, filter_menu, entry.object_name, entry.category);
    }
    for (const FilterDefinition* definition : filter_menu_order(registry)) {
        const QString id = QString::fromStdString(definition->id);
        if (is_adjustment_only_filter(*definition)) {
            continue;
        }
        const QString name = filter_display_name(*definition);
        const auto found = submenus.find(definition->catalog.category);
        QMenu* target = found == submenus.end() ? filter_menu : found->second;
        QAction* action = target->addAction(escape_qaction_ampersands(name));
        const QString object_name = filter_action_object_name(id);
        action->setObjectName(object_name);
        action->setProperty(kChannelViewBlockedProperty, true);
        action->setProperty(kFilterIdentifierProperty, id);
        action->setStatusTip(status_tip_for(name));
        refresh_action_tooltip(action);
        QPointer<QAction> guarded(action);
        const std::string key = definition->id;
        window.register_retranslation([guarded, &registry, key] {
            if (!guarded) {
                return;
            }
            const FilterDefinition* current = registry.find(key);
            if (current == nullptr) {
                return;
            }
            const QString renamed = filter_display_name(*current);
            guarded->setText(escape_qaction_ampersands(renamed));
            guarded->setStatusTip(status_tip_for(renamed));
            refresh_action_tooltip(guarded.data());
        });
        QObject::connect(action, &QAction::triggered, &window, [&window, action, object_name](bool on) {
            run_menu_command(window, object_name.toStdString(), on, action);
        });
        window.register_document_action(action);
    }
}

}  // namespace velmor::ui
