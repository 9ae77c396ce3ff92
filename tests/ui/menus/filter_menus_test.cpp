// The Filter menu's category submenus and filter entries: from a registry the
// test fills, and from the window's own built-in registry.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTranslator>

#include <algorithm>
#include <string>
#include <vector>

#include "support/window_harness.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/filter_menus.h"
#include "ui/menus/menu_action_factories.h"

namespace velmor::ui {
namespace {

// Rows of plain values become filter definitions in one helper, and another flattens a menu into a
// list of strings, so a single assertion covers both entries and order. The first test builds
// menus from such rows, then swaps a translator in and out while they are alive. The second reads
// the menu the window already has and takes most of its expectations from the window's registry,
// so they follow the filters registered there. Both find submenus and entries by object name,
// which makes those names part of what is checked.
struct Stand {
    const char* id;
    const char* name;
    FilterCategory category;
    bool adjustment_only = false;
};

// Filters are registered in row order, and the Blur submenu's expected order depends on that.
[[nodiscard]] FilterRegistry registry_of(const std::vector<Stand>& filters) {
    FilterRegistry registry;
    for (const Stand& stand : filters) {
        FilterDefinition definition;
        definition.id = stand.id;
        definition.display_name = stand.name;
        // The menus need only the definition's data here; no test triggers an entry built from
        // these rows.
        definition.default_apply = [](PixelBuffer&) {};
        definition.catalog.category = stand.category;
        definition.catalog.adjustment_only = stand.adjustment_only;
        registry.register_filter(std::move(definition));
    }
    return registry;
}

[[nodiscard]] QStringList texts(const QMenu* menu) {
    QStringList shown;
    for (const QAction* action : menu->actions()) {
        // A separator shows up as "-", so a stray one breaks the list comparison. Text is taken
        // raw, with ampersands still doubled.
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return shown;
}

class GermanFilterTexts : public QTranslator {
public:
    // QTranslator reports itself empty when no file was loaded, and Qt announces no language
    // change for an empty translator, so the live menus would keep their old texts.
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                                    int /*n*/) const override {
        if (std::string(context) != kDefaultTranslationContext) {
            // A null string means "no entry here", and Qt falls back to the source text.
            return QString();
        }
        const std::string text(source);
        if (text == "Blur") return QStringLiteral("Weichzeichnen");
        if (text == "Box Blur") return QStringLiteral("Kasten-Weichzeichner");
        // The placeholder survives translation and is filled afterwards, so the filter name can
        // move to the front of the German sentence.
        if (text == "Apply %1 to the active layer") return QStringLiteral("%1 auf die aktive Ebene anwenden");
        return QString();
    }
};

TEST(FilterMenus, OrderPlacementAndWhatEachEntryCarries) {
    test::WindowHarness harness(false);
    MainWindow& window = harness.window();
    // Stylize rows are registered as Wind, Tiles 2, Emboss, Tiles and must come out sorted by
    // name. Category 42 has no submenu, so its entry lands directly in the top menu, its ampersand
    // doubled because Qt reads a single one as a shortcut marker.
    const FilterRegistry registry = registry_of({
        {"t.wind", "Wind", FilterCategory::Stylize},
        {"t.motion", "Motion Blur", FilterCategory::Blur},
        {"t.tiles2", "Tiles 2", FilterCategory::Stylize},
        {"t.emboss", "Emboss", FilterCategory::Stylize},
        {"t.box", "Box Blur", FilterCategory::Blur},
        {"t.tiles", "Tiles", FilterCategory::Stylize},
        {"t.levels", "Levels", FilterCategory::Adjustments, true},
        {"t.odd", "Odd & Ends", static_cast<FilterCategory>(42)},
    });
    QMenu filter_menu;
    build_filter_menus(window, &filter_menu, registry);

    // Nine submenus in the menu's own order, then the entries of other categories.
    EXPECT_EQ(texts(&filter_menu), (QStringList{"Photo Looks", "Blur", "Sharpen", "Distort", "Noise", "Pixelate",
                                                "Artistic", "Stylize", "Render", "Odd && Ends"}));
    // Lookups start at this menu because the window's own Filter menu has submenus with the same
    // object names.
    auto* stylize = filter_menu.findChild<QMenu*>(QStringLiteral("filterStylizeMenu"));
    auto* blur = filter_menu.findChild<QMenu*>(QStringLiteral("filterBlurMenu"));
    ASSERT_NE(stylize, nullptr);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(texts(stylize), (QStringList{"Emboss", "Tiles", "Tiles 2", "Wind"}));
    EXPECT_EQ(texts(blur), (QStringList{"Motion Blur", "Box Blur"})) << "registry order outside Stylize";
    EXPECT_EQ(filter_menu.findChild<QAction*>(QStringLiteral("filterAction_t_levels")), nullptr)
        << "an adjustment-only filter has no entry";

    // Index 1 is Box Blur, since t.motion was registered before t.box. The object name turns the
    // dot of t.box into an underscore, while the property keeps the id unchanged.
    QAction* box = blur->actions().at(1);
    EXPECT_EQ(box->objectName(), QStringLiteral("filterAction_t_box"));
    EXPECT_EQ(box->statusTip(), QStringLiteral("Apply Box Blur to the active layer"));
    EXPECT_EQ(box->toolTip(), QStringLiteral("Box Blur"));
    EXPECT_EQ(box->property(kFilterIdentifierProperty).toString(), QStringLiteral("t.box"));
    EXPECT_TRUE(box->property(kChannelViewBlockedProperty).toBool());
    // Documents only: submenus and entries start disabled.
    window.update_document_action_state();
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(blur->menuAction()->isEnabled());

    GermanFilterTexts german;
    // The same action and menu pointers are read after the switch, so the texts must change in
    // place, not through a rebuilt menu.
    QCoreApplication::installTranslator(&german);
    QCoreApplication::processEvents();
    EXPECT_EQ(blur->title(), QStringLiteral("Weichzeichnen"));
    EXPECT_EQ(box->text(), QStringLiteral("Kasten-Weichzeichner"));
    EXPECT_EQ(box->statusTip(), QStringLiteral("Kasten-Weichzeichner auf die aktive Ebene anwenden"));
    QCoreApplication::removeTranslator(&german);
    QCoreApplication::processEvents();
    EXPECT_EQ(box->text(), QStringLiteral("Box Blur"));
}

TEST(FilterMenus, TheWindowsFilterMenuOffersTheBuiltInFilters) {
    test::WindowHarness harness(false);
    MainWindow& window = harness.window();
    auto* filter_menu = window.findChild<QMenu*>(QStringLiteral("filterMenu"));
    ASSERT_NE(filter_menu, nullptr);
    auto* blur = window.findChild<QAction*>(QStringLiteral("filterAction_velmor_filters_gaussian_blur"));
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->statusTip(), QStringLiteral("Apply Gaussian Blur to the active layer"));
    EXPECT_EQ(blur->parent(), filter_menu->findChild<QMenu*>(QStringLiteral("filterBlurMenu")));

    auto* stylize = filter_menu->findChild<QMenu*>(QStringLiteral("filterStylizeMenu"));
    ASSERT_NE(stylize, nullptr);
    QStringList names;
    for (const QAction* action : stylize->actions()) {
        // Ids are compared instead of labels, which keeps ampersand doubling and translation out
        // of the result.
        names << action->property(kFilterIdentifierProperty).toString();
    }
    QStringList sorted_by_name;
    std::vector<std::string> registry_names;
    for (const FilterDefinition* definition : filter_menu_order(window.filter_registry())) {
        if (definition->catalog.category == FilterCategory::Stylize) {
            registry_names.push_back(definition->display_name);
            sorted_by_name << QString::fromStdString(definition->id);
        }
    }
    // The expected ids follow filter_menu_order, so this check on the names is what proves that
    // order alphabetical.
    EXPECT_TRUE(std::is_sorted(registry_names.begin(), registry_names.end()));
    EXPECT_EQ(names, sorted_by_name);

    for (const FilterDefinition& definition : window.filter_registry().filters()) {
        const QString name = filter_action_object_name(QString::fromStdString(definition.id));
        // Both sides are booleans: an entry must be missing exactly when its filter is
        // adjustment-only.
        EXPECT_EQ(window.findChild<QAction*>(name) == nullptr, definition.catalog.adjustment_only)
            << definition.id;
    }

    // A filter entry runs its filter; a document without a pixel layer says why nothing happened.
    harness.add_blank_document();
    // Triggering a disabled action does nothing, so the message below could not appear without
    // this.
    ASSERT_TRUE(blur->isEnabled());
    blur->trigger();
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Gaussian Blur: select a layer first"));
}

}  // namespace
}  // namespace velmor::ui
