// The menu bar: its eleven menus, the whole File menu with its submenus and
// the window-level File commands; the other menus are filled by their own
// builders in menu order.

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>

#include <array>

#include "ui/dialogs/translation_binding.h"
#include "ui/menus/document_commands.h"
#include "ui/menus/filter_menus.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/menus/menu_entry_builders.h"
#include "ui/menus/type_menu_states.h"
#include "ui/window/main_window.h"
#include "ui/window/ocr/ocr_model_commands.h"
#include "ui/window/scripts/scripts_menu.h"

namespace velmor::ui {

namespace {

// The text is the untranslated source, with & before the mnemonic letter. It is used twice:
// translated for display now, and bound as it stands for a later change of language.
struct MenuTitle {
    const char* text;
    const char* object_name;  // null: none here
};

// A row's position is the menu's address: build_menu_bar_actions puts row i into menus[i] and
// later picks menus by number, such as 4 for Type and 9 for Window. Moving or inserting a row
// shifts the numbers after it without a compile error, so the indexes there have to change too.
constexpr std::array<MenuTitle, 11> kMenuTitles = {{
    {"&File", nullptr},
    {"&Edit", nullptr},
    {"&Image", "imageMenu"},
    {"&Layer", "layerMenu"},
    {"&Type", nullptr},
    {"&Select", nullptr},
    {"&Filter", "filterMenu"},
    {"&Plugins", nullptr},
    {"&View", nullptr},
    {"&Window", "windowMenu"},
    {"&Help", nullptr},
}};

[[nodiscard]] QKeySequence keys(const char* portable) { return QKeySequence(QString::fromLatin1(portable)); }

}  // namespace

// Every trigger passes the id, the new check state and the action itself to run_menu_command. The
// lambda holds its own copy of the key, and the connection ends with the window. Each call adds
// one more connection, so wiring an action twice would run its command twice.
void MainWindow::wire_menu_entry(QAction* action, const QString& key) {
    connect(action, &QAction::triggered, this,
            [this, action, key](bool on) { run_menu_command(*this, key.toStdString(), on, action); });
}

// Takes the id for the wiring from the recipe, so the two can't differ. The late-wired File
// entries go the longer way, through register_hotkey and then wire_menu_entry, and have to repeat
// the id by hand.
QAction* MainWindow::add_menu_entry(QMenu* menu, const ActionRecipe& recipe) {
    QAction* action = add_recipe_action(menu, recipe, {});
    wire_menu_entry(action, QString::fromLatin1(recipe.command_id));
    return action;
}

// Puts all eleven titles in the bar first, then fills File, stores its actions in the context and
// only then calls the other builders, which may read them there. It is meant to run once per
// window, because the hotkey registry throws for an id registered twice.
void MainWindow::build_menu_bar_actions(ActionBuildContext& context) {
    QMenuBar* bar = menuBar();
    std::array<QMenu*, kMenuTitles.size()> menus{};
    for (std::size_t i = 0; i < kMenuTitles.size(); ++i) {
        menus[i] = bar->addMenu(tr(kMenuTitles[i].text));
        if (kMenuTitles[i].object_name != nullptr) {
            menus[i]->setObjectName(QLatin1String(kMenuTitles[i].object_name));
        }
        // A menu's title is the text of its menuAction, so the source is bound to that action.
        bind_action_text(menus[i]->menuAction(), kMenuTitles[i].text);
    }
    QMenu* file = menus[0];
    // No builder below is given menus[4]; the context is what carries the Type menu onwards.
    context.type_menu = menus[4];
    context.window_menu = menus[9];

    // ---- File, top to bottom; the late-wired entries get only their text here.
    QAction* new_action = file->addAction(tr("&New"));
    QAction* open_action = file->addAction(tr("&Open..."));

    QAction* clipboard = add_menu_entry(file, {"Open from &Clipboard", "fileOpenClipboardAction",
                                               "file.open_clipboard", {keys("Ctrl+Alt+Shift+N")}, false});
    // dataChanged reports later changes only, so the state at startup has to be read once here.
    clipboard->setEnabled(clipboard_offers_image());
    if (QClipboard* system_clipboard = QGuiApplication::clipboard()) {
        // The clipboard belongs to the application and can outlive this action. With the action as
        // context object the connection ends when the action is deleted, so the captured pointer
        // isn't used after that.
        connect(system_clipboard, &QClipboard::dataChanged, clipboard,
                [clipboard] { clipboard->setEnabled(clipboard_offers_image()); });
    }
    add_menu_entry(file, {"Open Fol&der...", "fileOpenFolderAction", "file.open_folder", {}, false});

    recent_files_menu_ = file->addMenu(tr("Open &Recent File"));
    recent_files_menu_->setObjectName(QStringLiteral("fileOpenRecentMenu"));
    recent_folders_menu_ = file->addMenu(tr("Open Recent &Folder"));
    recent_folders_menu_->setObjectName(QStringLiteral("fileOpenRecentFolderMenu"));
    // Both recent menus go through the same configure call below. This property is set on the
    // folder menu alone, and before that call.
    recent_folders_menu_->setProperty("velmor.recentFoldersMenu", true);
    configure_recent_files_context_menu(recent_files_menu_);
    configure_recent_files_context_menu(recent_folders_menu_);
    // each points at the window's own member, not at a copy, so the lambda reads folders and
    // filter_edit as they are when the menu opens. The address also decides which of the two menus
    // is connected.
    for (RecentListMenu* each : {&recent_files_list_menu_, &recent_folders_list_menu_}) {
        QMenu* menu = each == &recent_files_list_menu_ ? recent_files_menu_.data() : recent_folders_menu_.data();
        connect(menu, &QMenu::aboutToShow, this, [this, each] {
            if (!each->folders) {
                refresh_recent_open_marks();
            }
            // Runs before the menu appears: text typed last time is removed and the field takes
            // the focus, so typing filters at once. A list without a filter field skips this.
            if (each->filter_edit != nullptr) {
                each->filter_edit->clear();
                each->filter_edit->setFocus();
            }
        });
    }
    // Called after both recent menus exist and before Import is added, so whatever it appends to
    // File stands between them.
    start_recent_history(file);

    QMenu* import = file->addMenu(tr("I&mport"));
    import->setObjectName(QStringLiteral("fileImportMenu"));
    bind_widget_text(import, "I&mport");
    add_menu_entry(import, {"From &Scanner...", "fileImportScannerAction", "file.import_scanner", {}, false});
    add_menu_entry(import, {"&Photocopy (Scanner to Printer)...", "fileImportPhotocopyAction",
                            "file.import_photocopy", {}, false});
    add_menu_entry(import, {"Scan and &Divide Photos...", "fileImportDivideScannedAction",
                            "file.import_divide_photos", {}, false});
    add_menu_entry(import, {"Scan a &Book to PDF...", "fileImportScanBookAction", "file.import_scan_book_pdf", {},
                            false})
        ->setMenuRole(QAction::NoRole);
    add_menu_entry(import, {"Sprite Sheet to &Layers...", "fileImportSpriteSheetAction", "file.import_sprite_sheet",
                            {}, false});
    add_menu_entry(import, {"&Image Sequence to Layers...", "fileImportImageSequenceAction",
                            "file.import_image_sequence", {}, false});
    add_menu_entry(import, {"&Files as Layers...", "fileImportFilesAsLayersAction", "file.import_files_as_layers",
                            {}, true});
    file->addSeparator();

    QMenu* place = file->addMenu(tr("P&lace"));
    place->setObjectName(QStringLiteral("filePlaceMenu"));
    bind_widget_text(place, "P&lace");
    // The loop at the end of this method gives every submenu this role as well.
    place->menuAction()->setMenuRole(QAction::NoRole);
    add_menu_entry(place, {"Place &Embedded...", "filePlaceEmbeddedAction", "file.place_embedded", {}, true});
    add_menu_entry(place, {"Place &Linked...", "filePlaceLinkedAction", "file.place_linked", {}, true})
        ->setMenuRole(QAction::NoRole);
    file->addSeparator();

    QAction* save_action = file->addAction(tr("&Save"));
    QAction* save_as_action = file->addAction(tr("Save &As..."));

    // Revert stands in no menu; its key reaches it as one of the window's actions.
    revert_action_ = add_recipe_action(nullptr, {"Re&vert", "fileRevertAction", "file.revert", {keys("F12")}, false},
                                       {});
    // The id has to match the one in the recipe above, because wire_menu_entry is given it
    // separately.
    wire_menu_entry(revert_action_, QStringLiteral("file.revert"));
    revert_action_->setMenuRole(QAction::NoRole);
    // Starts disabled, and nothing else in this method enables it. Qt also ignores the shortcut of
    // a disabled action, so F12 does nothing until then.
    revert_action_->setEnabled(false);

    add_menu_entry(file, {"Export for &Web...", "fileExportForWebAction", "file.export_for_web",
                          {keys("Ctrl+Alt+Shift+S")}, true})
        ->setMenuRole(QAction::NoRole);

    QMenu* exports = file->addMenu(tr("E&xport"));
    exports->setObjectName(QStringLiteral("fileExportMenu"));
    bind_widget_text(exports, "E&xport");
    // Made with its text alone, like New and Open: name, icon, hotkey id and command follow in the
    // late wiring.
    QAction* flat_action = exports->addAction(tr("&Flat Image..."));
    add_menu_entry(exports, {"&Multi-Page PDF...", "fileExportMultiPagePdfAction", "file.export_multipage_pdf", {},
                             true});
    add_menu_entry(exports, {"&Documents to Folder...", "fileExportDocumentsToFolderAction",
                             "file.export_documents_to_folder", {}, true});
    add_menu_entry(exports, {"&Artboards to Files...", "fileExportArtboardsAction", "file.export_artboards", {},
                             true})
        ->setMenuRole(QAction::NoRole);
    exports->addSeparator();
    add_menu_entry(exports, {"Layers as Sprite S&heet...", "fileExportSpriteSheetAction",
                             "file.export_sprite_sheet", {}, true});
    add_menu_entry(exports, {"Layers as Image Se&quence...", "fileExportImageSequenceAction",
                             "file.export_image_sequence", {}, true});
    add_menu_entry(exports, {"Layers as Animated &GIF...", "fileExportAnimatedGifAction",
                             "file.export_animated_gif", {}, true});
    add_menu_entry(exports, {"Layers as Animated &WebP...", "fileExportAnimatedWebpAction",
                             "file.export_animated_webp", {}, true})
        ->setMenuRole(QAction::NoRole);
    add_menu_entry(exports, {"Layers as Animated &PNG...", "fileExportAnimatedPngAction",
                             "file.export_animated_png", {}, true})
        ->setMenuRole(QAction::NoRole);
    file->addSeparator();

    add_menu_entry(file, {"File &Info...", "fileInfoAction", "file.file_info", {keys("Ctrl+Alt+Shift+I")}, true})
        ->setMenuRole(QAction::NoRole);
    QMenu* metadata = file->addMenu(tr("M&etadata"));
    metadata->setObjectName(QStringLiteral("fileMetadataMenu"));
    bind_widget_text(metadata, "M&etadata");
    metadata->menuAction()->setMenuRole(QAction::NoRole);
    add_menu_entry(metadata, {"Scan for &Watermarks...", "fileScanForWatermarksAction", "file.scan_for_watermarks",
                              {}, true})
        ->setMenuRole(QAction::NoRole);
    add_menu_entry(metadata, {"Strip All Metadata...", "fileStripMetadataAction", "file.strip_metadata", {}, true})
        ->setMenuRole(QAction::NoRole);
    file->addSeparator();

    QAction* page_setup_action = file->addAction(tr("Page Set&up..."));
    QAction* print_action = file->addAction(tr("&Print..."));
    file->addSeparator();

    scripts_menu_ = file->addMenu(tr("Scrip&ts"));
    scripts_menu_->setObjectName(QStringLiteral("fileScriptsMenu"));
    bind_action_text(scripts_menu_->menuAction(), "Scrip&ts");
    add_menu_entry(scripts_menu_, {"Script &Manager...", "fileScriptEditorAction", "file.scripts.editor", {}, false});
    add_menu_entry(scripts_menu_, {"&Browse Scripts Folder...", "fileBrowseScriptsFolderAction",
                                   "file.scripts.browse_folder", {}, false});
    // The two entries above and this separator are made once, while the rebuild connected below
    // runs each time the menu is about to open.
    scripts_menu_->addSeparator();
    connect(scripts_menu_, &QMenu::aboutToShow, this, [this] { rebuild_scripts_menu(*this); });
    file->addSeparator();

    QAction* close_action = file->addAction(tr("&Close"));
    QAction* close_all_action = file->addAction(tr("Close &All"));
    file->addSeparator();
    // The Edit menu shows it at its end; until then its key reaches it here.
    auto* preferences_action = new QAction(tr("&Preferences..."), this);
    // The window is its parent, so its lifetime doesn't hang on the Edit menu, which receives it
    // further down.
    addAction(preferences_action);
    QAction* quit_action = file->addAction(tr("&Quit"));

    // ---- Late wiring, in its fixed order.
    struct LateEntry {
        // Borrowed: the action belongs to its menu or, for Preferences, to the window.
        QAction* action;
        const char* object_name;
        QStyle::StandardPixmap icon;
    };
    // The size has to equal the number of rows. With fewer rows the array would still compile and
    // end in null actions, which both loops below use without a test. Quit isn't listed, so it
    // gets no object name or icon here.
    const std::array<LateEntry, 10> late = {{
        {new_action, "fileNewAction", QStyle::SP_FileIcon},
        {open_action, "fileOpenAction", QStyle::SP_DialogOpenButton},
        {save_action, "fileSaveAction", QStyle::SP_DialogSaveButton},
        {save_as_action, "fileSaveAsAction", QStyle::SP_DialogSaveButton},
        {flat_action, "fileExportFlatAction", QStyle::SP_DriveHDIcon},
        {page_setup_action, "filePageSetupAction", QStyle::SP_FileDialogDetailedView},
        {print_action, "filePrintAction", QStyle::SP_FileDialogContentsView},
        {close_action, "fileCloseAction", QStyle::SP_DialogCloseButton},
        {close_all_action, "fileCloseAllAction", QStyle::SP_DialogCloseButton},
        {preferences_action, "filePreferencesAction", QStyle::SP_FileDialogDetailedView},
    }};
    for (const LateEntry& entry : late) {
        entry.action->setObjectName(QLatin1String(entry.object_name));
    }
    // The icons come from the window's current style, in a second pass after all ten names are
    // set.
    for (const LateEntry& entry : late) {
        entry.action->setIcon(style()->standardIcon(entry.icon));
    }
    // File registers its keys before the other menus are built. This order matters where two
    // commands want the same default key, as with Ctrl+, below.
    register_hotkey(new_action, QStringLiteral("file.new"), keys("Ctrl+N"), QString());
    register_hotkey(open_action, QStringLiteral("file.open"), keys("Ctrl+O"), QString());
    register_hotkey(save_action, QStringLiteral("file.save"), keys("Ctrl+S"), QString());
    register_hotkey(save_as_action, QStringLiteral("file.save_as"), keys("Ctrl+Shift+S"), QString());
    register_hotkey(print_action, QStringLiteral("file.print"), keys("Ctrl+P"), QString());
    register_hotkey(close_action, QStringLiteral("file.close"), keys("Ctrl+W"), QString());
    register_hotkey(close_all_action, QStringLiteral("file.close_all"), keys("Ctrl+Shift+W"), QString());
    // On macOS these two roles move Preferences and Quit into the application menu, where users of
    // that system look for them.
    preferences_action->setMenuRole(QAction::PreferencesRole);
    quit_action->setMenuRole(QAction::QuitRole);
    register_hotkey(quit_action, QStringLiteral("file.quit"), keys("Ctrl+Q"), QString());
    // An empty sequence registers the id without a default key.
    register_hotkey(flat_action, QStringLiteral("file.export_flat"), QKeySequence(), QString());
    register_hotkey(page_setup_action, QStringLiteral("file.page_setup"), QKeySequence(), QString());
    // Exactly one default key: Hide Layers registers Ctrl+, later and loses it.
    register_hotkey(preferences_action, QStringLiteral("file.preferences"),
                    QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key_Comma)), QString());
    // Each id has to repeat the one given to register_hotkey above letter for letter. Both are
    // plain strings that nothing here compares, so a slip would leave the key and the command
    // under different ids. Quit is missing because it doesn't go through run_menu_command.
    wire_menu_entry(new_action, QStringLiteral("file.new"));
    wire_menu_entry(open_action, QStringLiteral("file.open"));
    wire_menu_entry(save_action, QStringLiteral("file.save"));
    wire_menu_entry(save_as_action, QStringLiteral("file.save_as"));
    wire_menu_entry(flat_action, QStringLiteral("file.export_flat"));
    wire_menu_entry(page_setup_action, QStringLiteral("file.page_setup"));
    wire_menu_entry(print_action, QStringLiteral("file.print"));
    wire_menu_entry(close_action, QStringLiteral("file.close"));
    wire_menu_entry(close_all_action, QStringLiteral("file.close_all"));
    wire_menu_entry(preferences_action, QStringLiteral("file.preferences"));

    // Built with a null menu, so this call places it in none. As with Revert, the id is written
    // twice and has to stay the same in both places.
    QAction* shortcuts_action = add_recipe_action(
        nullptr, {"Keyboard Shortcuts...", "keyboardShortcutsAction", "edit.keyboard_shortcuts",
                  {keys("Ctrl+Alt+Shift+K")}, false},
        {});
    shortcuts_action->setMenuRole(QAction::NoRole);
    shortcuts_action->setProperty(kWorksWithoutDocumentProperty, true);
    wire_menu_entry(shortcuts_action, QStringLiteral("edit.keyboard_shortcuts"));

    // Goes straight to QWidget::close, which sends the window a close event that can still be
    // refused, so Quit doesn't end the program by force.
    connect(quit_action, &QAction::triggered, this, &QWidget::close);
    // New, Open, Preferences and Quit are left out, so they aren't handled as document actions.
    for (QAction* action : {save_action, save_as_action, flat_action, page_setup_action, print_action, close_action,
                            close_all_action}) {
        register_document_action(action);
    }

    // All eleven File fields are set before the first builder below receives the context. A
    // builder moved above this block would find them not yet filled in.
    context.file_new = new_action;
    context.file_open = open_action;
    context.file_save = save_action;
    context.file_save_as = save_as_action;
    context.file_flat_image = flat_action;
    context.file_page_setup = page_setup_action;
    context.file_print = print_action;
    context.file_close = close_action;
    context.file_close_all = close_all_action;
    context.file_preferences = preferences_action;
    context.file_quit = quit_action;

    // ---- Edit, Select and Layer.
    build_edit_menu(menus[1], preferences_action, context);
    // The titles already stand in the bar, so building Select before Layer and Image doesn't
    // change what the user sees. The order does decide which builder registers its keys first.
    build_select_menu(menus[5], context);
    build_layer_menu(menus[3], context);
    // Type: filled by the tool palette's build.

    // ---- Image, Filter, Plugins, View, Window and Help, in this order.
    build_image_menu(menus[2], context);
    // Both calls append to the same menu, so the head has to come first to stand on top.
    build_filter_menu_head(menus[6]);
    build_filter_menus(*this, menus[6], filter_registry_);
    build_plugins_menu(menus[7]);
    build_view_menu(menus[8], context);
    build_window_menu(menus[9], context);
    build_help_menu(menus[10], context);
    // Comes after all the builders, once the context has been through each of them.
    finish_menu_construction(context);

    // Runs last because the walk reaches only submenus that exist by now. It changes the submenus
    // below each title, such as Import and Export under File, and leaves the eleven titles
    // themselves alone.
    for (QMenu* menu : menus) {
        exclude_submenus_from_native_menu_roles(menu);
    }
    // The engine pickers' Download button fetches the recognition models through this window.
    install_ocr_model_downloader(*this);
}

// This getter and the two below return a bare pointer without ownership. It is null as long as
// build_menu_bar_actions hasn't made the menu.
QMenu* MainWindow::recent_files_menu() const noexcept { return recent_files_menu_.data(); }
QMenu* MainWindow::recent_folders_menu() const noexcept { return recent_folders_menu_.data(); }
QMenu* MainWindow::scripts_menu() const noexcept { return scripts_menu_.data(); }

// Ignores null but doesn't look for duplicates: an action passed twice is listed twice.
void MainWindow::add_layer_style_effect_action(QAction* action) {
    if (action != nullptr) {
        layer_style_effect_actions_.append(action);
    }
}

}  // namespace velmor::ui
