/*
 * Fills the Filter menu and the Plugins menu and runs the command that repeats the last filter.
 * Registry filters pass through filter_menu_order into category submenus, and a triggered entry
 * hands its object name to run_menu_command. The fixed head entries are wired by command id
 * instead, apart from Last Filter, which calls apply_last_filter directly. Visible text is looked
 * up in the current language when it is set, so each dynamic text has a retranslation hook that
 * sets it again. Last Filter takes its label and enabled state from the window's last filter
 * record, which update_last_filter_action reads and apply_last_filter replays.
 */
#include "ui/menus/filter_menus.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "filters/gmic/gmic_engine.h"
#include "ui/dialogs/translation_binding.h"
#include "ui/menus/companion_menu.h"
#include "ui/menus/filter_gallery_command.h"
#include "ui/menus/last_filter.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/shell/simple_icons.h"
#include "ui/window/gmic/gmic_apply.h"
#include "ui/window/hotkey_registry.h"
#include "ui/window/legacy_plugins.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_gegl.h"

namespace velmor::ui {

namespace {

// The lookup uses the translators installed at the moment of the call, and Qt returns the source
// text when it finds no translation. A returned string therefore doesn't follow a later language
// change, and whoever shows it must ask again.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate(kDefaultTranslationContext, text);
}

// The name goes in after the sentence is translated, so a translation has to keep the %1 marker. A
// filter shown as "Blur" gives "Apply Blur to the active layer" in English.
[[nodiscard]] QString status_tip_for(const QString& name) {
    return translated("Apply %1 to the active layer").arg(name);
}

// One row of the table that build_filter_menus walks from top to bottom. The category also becomes
// the key under which the finished submenu is found again when the filters are handed out.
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
    // A string_view need not end in a null character, which translate requires, so the text is
    // copied into a std::string first. That temporary lives until the end of the statement, and
    // the returned QString holds its own text.
    return translated(std::string(text).c_str());
}

QString filter_display_name(const FilterDefinition& definition) {
    return translated(definition.display_name.c_str());
}

bool is_adjustment_only_filter(const FilterDefinition& definition) noexcept {
    return definition.catalog.adjustment_only;
}

QString filter_action_object_name(const QString& id) {
    // replace() edits in place, so it works on a copy of the id. For example,
    // "velmor.filters.blur_more" becomes "filterAction_velmor_filters_blur_more"; underscores
    // already in the id stay as they are.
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
    // The comparison makes two groups and orders names only inside the Stylize group. Two filters
    // outside it compare as equal, so the sort must be stable or they would lose their registry
    // order. For example, Emboss (Stylize), Blur, Diffuse (Stylize) comes out as Blur, Diffuse,
    // Emboss.
    std::stable_sort(order.begin(), order.end(), [](const FilterDefinition* a, const FilterDefinition* b) {
        const bool a_stylize = a->catalog.category == FilterCategory::Stylize;
        const bool b_stylize = b->catalog.category == FilterCategory::Stylize;
        if (a_stylize != b_stylize) {
            // With exactly one Stylize filter in the pair, a goes first just when b is the Stylize
            // one.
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
    // The hook stays registered with the window and may run after the submenu is gone. QPointer
    // turns null when the action is destroyed, so the hook then does nothing.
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
    // Every submenu is created before any filter is placed. This fixes their order by the table
    // and not by which category the registry happens to mention first, and a category without
    // filters still gets its submenu.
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
        // Qt reads a single "&" in an action text as a mnemonic marker, so ampersands in a filter
        // name are escaped to stay visible.
        QAction* action = target->addAction(escape_qaction_ampersands(name));
        const QString object_name = filter_action_object_name(id);
        action->setObjectName(object_name);
        // The icon is built from the letters of the translated name, which is why the
        // retranslation hook has to replace it together with the text.
        action->setIcon(simple_icon(letter_icon_text(name)));
        action->setProperty(kChannelViewBlockedProperty, true);
        action->setProperty(kFilterIdentifierProperty, id);
        action->setStatusTip(status_tip_for(name));
        refresh_action_tooltip(action);
        QPointer<QAction> guarded(action);
        // The hook keeps a copy of the id and not the definition pointer, and asks the registry
        // afresh each time. If the id is no longer registered, the entry keeps its last texts.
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
            guarded->setIcon(simple_icon(letter_icon_text(renamed)));
            guarded->setStatusTip(status_tip_for(renamed));
            refresh_action_tooltip(guarded.data());
        });
        // The window is the context object of the connection, so Qt drops the connection when the
        // window is destroyed and the captured reference is not used after that.
        QObject::connect(action, &QAction::triggered, &window, [&window, action, object_name](bool on) {
            run_menu_command(window, object_name.toStdString(), on, action);
        });
        window.register_document_action(action);
    }
}

// ---- The Filter menu's fixed head and the Plugins menu.

namespace {

// Describes one head entry for add_entry. The text and status tip are untranslated source strings
// that serve as lookup keys, and an "&" in the text marks the mnemonic. Empty keys give an empty
// QKeySequence, meaning no default shortcut.
struct FilterHeadEntry {
    const char* text;
    const char* object_name;
    const char* command_id;
    const char* keys;
    const char* status_tip;
};

}  // namespace

void MainWindow::build_filter_menu_head(QMenu* filter_menu) {
    // Unlike the entries below, this action gets no bound text and is not registered as a document
    // action. Its label contains the recorded filter's name and its enabled state depends on the
    // record, so update_last_filter_action owns both.
    last_filter_action_ = filter_menu->addAction(translated("Last Filter"));
    last_filter_action_->setObjectName(QStringLiteral("filterLastFilterAction"));
    last_filter_action_->setProperty(kChannelViewBlockedProperty, true);
    bind_translated_status_tip(last_filter_action_, "Apply the last filter again with the same settings");
    apply_bound_translation(last_filter_action_);
    register_hotkey(last_filter_action_, QStringLiteral("filter.last"), QKeySequence(QStringLiteral("Meta+Ctrl+F")),
                    QString());
    connect(last_filter_action_, &QAction::triggered, this, [this] { apply_last_filter(); });
    // A language change runs the same update as a new record, which rebuilds the "Last Filter:
    // ..." label from the translated pattern.
    register_retranslation([this] { update_last_filter_action(); });
    update_last_filter_action();
    filter_menu->addSeparator();

    // Shared setup for the head entries that have a command id. The same id names the hotkey and
    // the menu command, so both refer to one command. The action is returned for callers that need
    // to keep it, as the Smart Filters entry does.
    const auto add_entry = [&](const FilterHeadEntry& entry) {
        QAction* action = filter_menu->addAction(translated(entry.text));
        bind_action_text(action, entry.text);
        action->setObjectName(QLatin1String(entry.object_name));
        action->setProperty(kChannelViewBlockedProperty, true);
        bind_translated_status_tip(action, entry.status_tip);
        apply_bound_translation(action);
        refresh_action_tooltip(action);
        register_hotkey(action, QString::fromLatin1(entry.command_id), QKeySequence(QString::fromLatin1(entry.keys)),
                        QString());
        wire_menu_entry(action, QString::fromLatin1(entry.command_id));
        register_document_action(action);
        return action;
    };
    convert_for_smart_filters_action_ = add_entry(
        {"Convert for Smart Filters", "filterConvertForSmartFiltersAction", "filter.convert_for_smart_filters", "",
         "Convert the active layer to a Smart Object (the same as Layer > Smart Objects > Convert to Smart "
         "Object) so filters applied afterward stay editable"});
    filter_menu->addSeparator();
    constexpr std::array<FilterHeadEntry, 4> kDialogs = {{
        {"Filter &Gallery...", "filterGalleryAction", "filter.gallery", "",
         "Preview and apply visual filters and photo looks"},
        {"Camera &Raw Filter...", "filterCameraRawFilterAction", "filter.camera_raw_filter", "Ctrl+Shift+A",
         "Adjust white balance, exposure, tone and color of the active layer"},
        {"&Liquify...", "filterLiquifyAction", "filter.liquify", "Ctrl+Shift+X",
         "Push, pull, twist, pucker, or bloat pixels with a brush"},
        {"&Perspective Planes...", "filterPerspectivePlanesAction", "filter.perspective_planes", "Ctrl+Alt+V",
         "Paste, clone, or paint onto flat surfaces in perspective"},
    }};
    for (const FilterHeadEntry& entry : kDialogs) {
        add_entry(entry);
    }
    filter_menu->addSeparator();
    // The entry and its separator are added together, so without the engine the menu doesn't show
    // two separators in a row.
    if (gmic::engine_available()) {
        add_entry({"G'&MIC Filter Library...", "filterGmicLibraryAction", "filter.gmic_library", "",
                   "Browse and apply filters from the G'MIC library"});
        filter_menu->addSeparator();
    }
    gegl_filters_menu_ = filter_menu->addMenu(translated("GEGL Filters"));
    gegl_filters_menu_->setObjectName(QStringLiteral("geglFiltersMenu"));
    // On macOS, Qt may move an action into the application menu because of words in its text.
    // NoRole turns that guess off and keeps the submenu here.
    gegl_filters_menu_->menuAction()->setMenuRole(QAction::NoRole);
    gegl_filters_menu_->setToolTipsVisible(true);
    bind_action_text(gegl_filters_menu_->menuAction(), "GEGL Filters");
    // aboutToShow fires just before each opening, so the handler runs every time the submenu is
    // opened and not only once.
    connect(gegl_filters_menu_, &QMenu::aboutToShow, this, [this] { gegl_filters_menu_about_to_show(*this); });
    // A new language lists the operations again, in that language.
    register_retranslation([this] { retranslate_gegl_filters(*this); });
    filter_menu->addSeparator();
}

void MainWindow::build_plugins_menu(QMenu* plugins_menu) {
    QAction* note = plugins_menu->addAction(translated("Legacy 8BF plug-ins run on Windows only"));
    note->setObjectName(QStringLiteral("pluginsLegacyWindowsOnlyNote"));
    // This entry is a line of information. It stays disabled and has no handler connected.
    note->setEnabled(false);
    bind_action_text(note, "Legacy 8BF plug-ins run on Windows only");
    legacy_plugins_menu_ = plugins_menu->addMenu(translated("Legacy Photoshop Plug-ins"));
    legacy_plugins_menu_->setObjectName(QStringLiteral("legacyPluginsMenu"));
    bind_action_text(legacy_plugins_menu_->menuAction(), "Legacy Photoshop Plug-ins");
    // The submenu is built once now, and the hook on the next line builds it again after each
    // language change.
    rebuild_legacy_plugins_menu(*this);
    register_retranslation([this] { rebuild_legacy_plugins_menu(*this); });
    // Probing reads every plug-in file: the first scan waits until the menu is wanted.
    connect(plugins_menu, &QMenu::aboutToShow, this, [this] { start_first_legacy_plugin_scan(*this); });

    // The action belongs to the window and is not added to the menu here. It is passed to
    // CompanionMenu below as the built-in action, once its hotkey, text binding and command are
    // set up.
    auto* openai = new QAction(translated("OpenAI Image Tools via API Key (built-in)..."), this);
    openai->setObjectName(QStringLiteral("pluginsOpenAiImagesAction"));
    openai->setMenuRole(QAction::NoRole);
    openai->setProperty(kWorksWithoutDocumentProperty, true);
    register_hotkey(openai, QStringLiteral("plugins.openai_images"), QKeySequence(), QString());
    bind_action_text(openai, "OpenAI Image Tools via API Key (built-in)...");
    wire_menu_entry(openai, QStringLiteral("plugins.openai_images"));
    (new CompanionMenu(*plugins_menu, *this))->set_builtin_action(openai);
}

QMenu* MainWindow::gegl_filters_menu() const noexcept { return gegl_filters_menu_.data(); }
QMenu* MainWindow::legacy_plugins_menu() const noexcept { return legacy_plugins_menu_.data(); }

void MainWindow::apply_last_filter() {
    // These checks are repeated here because the action's enabled state was computed at its last
    // update and may be out of date by the time it is triggered.
    if (!has_active_document() || active_canvas_ == nullptr || preview_dialog_edit_locked()) {
        return;
    }
    // A copy: the run may store a record of its own.
    const LastFilter record = last_filter_record(*this);
    switch (record.kind) {
        case LastFilter::Kind::Filter:
            // The pointer refers to the local copy of the record, which lives until this method
            // returns. The callee must not keep it beyond the call.
            apply_filter(QString::fromStdString(record.invocation.filter_id), &record.invocation);
            break;
        case LastFilter::Kind::FilterGallery: visual_filter_gallery_dialog(*this, &record.recipe); break;
        case LastFilter::Kind::Gmic:
            apply_gmic_filter(*this, record.gmic_filter, record.gmic_parameters, record.gmic_input_mode);
            break;
        case LastFilter::Kind::LegacyPlugin: {
            // The record holds only the plug-in's id, so the entry is looked up again at each run.
            // A plug-in that is gone or whose probe reports no support leads to a status message
            // and no run.
            const LegacyPluginEntry* plugin = find_legacy_plugin(*this, record.plugin_id);
            if (plugin == nullptr || !plugin->probe.supported) {
                show_status_error(tr("The last plug-in is no longer available"));
            } else {
                run_legacy_plugin(*this, QString::fromStdString(record.plugin_id), false);
            }
            break;
        }
        case LastFilter::Kind::None: break;
    }
}

// Recomputes label, enabled state and tooltip together from the current record. It has to run
// again when any input changes: the record, the language, the presence of a document or the
// preview edit lock.
void MainWindow::update_last_filter_action() {
    if (last_filter_action_ == nullptr) {
        return;
    }
    // A reference is enough here, unlike in apply_last_filter, because nothing in this method runs
    // a filter that could replace the record.
    const LastFilter& record = last_filter_record(*this);
    if (record.kind == LastFilter::Kind::None) {
        last_filter_action_->setText(translated("Last Filter"));
        // Without a record there is nothing to repeat, so the action stays disabled even when a
        // document is open.
        last_filter_action_->setEnabled(false);
    } else {
        last_filter_action_->setText(
            translated("Last Filter: %1").arg(escape_qaction_ampersands(record.display_name)));
        last_filter_action_->setEnabled(has_active_document() && !preview_dialog_edit_locked());
    }
    refresh_action_tooltip(last_filter_action_);
}

}  // namespace velmor::ui
