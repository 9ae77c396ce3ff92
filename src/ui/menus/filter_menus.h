#pragma once

// The Filter menu's category submenus and one entry per registered filter.
// Entries keep their texts, status tips and tooltips translated through
// retranslation hooks that look the filter up again by id; they have no
// command id. Adjustment-only filters get no entry here: Image > Adjustments
// offers them.
//
// GUI thread only.

#include <QString>

#include <vector>

#include "filters/filter_registry.h"

class QMenu;

namespace velmor::ui {

class MainWindow;

// "Adjustments" … "Artistic" for 1 to 10, "Other" for any other value, translated.
[[nodiscard]] QString filter_category_display_name(FilterCategory category);
// The translated registry name.
[[nodiscard]] QString filter_display_name(const FilterDefinition& definition);
[[nodiscard]] bool is_adjustment_only_filter(const FilterDefinition& definition) noexcept;
// "filterAction_" and the id with every "." replaced by "_".
[[nodiscard]] QString filter_action_object_name(const QString& id);

// The registry's definitions in menu order: registry order, except that the
// Stylize filters come last, sorted by their untranslated names as bytes.
// The pointers point into the registry.
[[nodiscard]] std::vector<const FilterDefinition*> filter_menu_order(const FilterRegistry& registry);

// A submenu of the Filter menu titled by the category, re-titled on every
// language change and enabled only with a document.
QMenu* add_filter_category_menu(MainWindow& window, QMenu* filter_menu, const char* object_name,
                                FilterCategory category);

// The nine category submenus (Photo Looks, Blur, Sharpen, Distort, Noise,
// Pixelate, Artistic, Stylize, Render) and every filter's entry; filters of
// another category go to the Filter menu itself. The registry must outlive
// the window's language changes.
void build_filter_menus(MainWindow& window, QMenu* filter_menu, const FilterRegistry& registry);

}  // namespace velmor::ui
