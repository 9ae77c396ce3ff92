// The menu bar and the File menu of the real window: menus opened and entries
// clicked with QTest, keys typed at the window, dialogs answered, documents
// and written files checked afterwards (written files read back by ImageMagick).

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMouseEvent>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "formats/aseprite/aseprite_document.h"
#include "formats/aseprite/aseprite_file_builder.h"
#include "formats/aseprite/aseprite_peer.h"
#include "formats/metadata/file_info_fields.h"
#include "support/file_dialog_answers.h"
#include "support/layer_fixtures.h"
#include "support/qt_print.h"
#include "support/tool_output.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/document_commands.h"
#include "ui/menus/menu_test_support.h"
#include "ui/session/document_session.h"
#include "ui/window/mcp_activity.h"

namespace velmor::ui {
namespace {

using test::DialogAnswerer;
using test::WindowHarness;

using test::identified_size;
using test::tool_output;

// The one layer has the size of the canvas, so the sizes read back from written files have to
// equal the arguments.
[[nodiscard]] Document one_layer_document(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(width, height, 7)));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Opens the File menu by a click on its title, then follows the submenus and
// clicks the entry; the entry's command (and any nested dialog loop) runs
// inside the last click.
void click_file_entry(MainWindow& window, const std::vector<QString>& path) {
    test::click_menu_path(window, QStringLiteral("&File"), path);
}

// Activating is just a request to the window system, so the helper waits until it is granted. Keys
// typed earlier might not reach the window's shortcuts.
void activate(MainWindow& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// Used straight after a command, before another message can take its place.
[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

TEST(MenuBar, ElevenMenusInOrderWithTheirNames) {
    WindowHarness harness;
    const QList<QAction*> titles = harness.window().menuBar()->actions();
    // Each pair holds the title and the object name of the menu. An empty name means the menu has
    // none, so such a menu has to be found by its title.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"&File", ""},
        {"&Edit", ""},
        {"&Image", "imageMenu"},
        {"&Layer", "layerMenu"},
        {"&Type", "typeMenu"},
        {"&Select", ""},
        {"&Filter", "filterMenu"},
        {"&Plugins", ""},
        {"&View", ""},
        {"&Window", "windowMenu"},
        {"&Help", ""},
    };
    // The Theme menu follows, hidden until a theme script adds a command.
    ASSERT_EQ(titles.size(), static_cast<qsizetype>(expected.size()) + 1);
    // Checked before the menu is used, since an action without a submenu gives a null pointer.
    ASSERT_NE(titles.back()->menu<QMenu*>(), nullptr);
    EXPECT_EQ(titles.back()->menu<QMenu*>()->objectName(), QStringLiteral("themeMenu"));
    EXPECT_FALSE(titles.back()->isVisible());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The title is compared with its ampersand, so a changed Alt key fails as well as a
        // changed word.
        EXPECT_EQ(titles[static_cast<qsizetype>(i)]->text(), QString::fromLatin1(expected[i].first));
        QMenu* menu = titles[static_cast<qsizetype>(i)]->menu<QMenu*>();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), QString::fromLatin1(expected[i].second)) << expected[i].first;
        EXPECT_EQ(titles[static_cast<qsizetype>(i)]->property("velmor.translationText").toString(),
                  QString::fromLatin1(expected[i].first));
    }
    // Icons stay on the actions but not in the menus.
    QAction* save = harness.window().findChild<QAction*>(QStringLiteral("fileSaveAction"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->icon().isNull());
    EXPECT_FALSE(save->isIconVisibleInMenu());
    // The File menu's submenus never take a native menu role.
    for (const char* name : {"fileOpenRecentMenu", "fileImportMenu", "filePlaceMenu", "fileExportMenu",
                             "fileMetadataMenu", "fileScriptsMenu", "filterBlurMenu"}) {
        // The search runs over the whole window, which is how the blur submenu of the Filter menu
        // can be checked in the same loop.
        auto* submenu = harness.window().findChild<QMenu*>(QLatin1String(name));
        ASSERT_NE(submenu, nullptr) << name;
        // Without NoRole, Qt on macOS may judge an entry by its text and move it into the
        // application menu.
        EXPECT_EQ(submenu->menuAction()->menuRole(), QAction::NoRole) << name;
    }
}

TEST(FileMenu, EntriesIdsKeysAndOrder) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    QMenu* file = test::top_menu(window, QStringLiteral("&File"));
    ASSERT_NE(file, nullptr);
    // Separators are written as a dash, so the grouping of the entries is compared along with
    // their order.
    QStringList shown;
    for (QAction* action : file->actions()) {
        shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(shown, (QStringList{"&New", "&Open...", "Open from &Clipboard", "Open Fol&der...", "Open &Recent File",
                                  "Open Recent &Folder", "I&mport", "-", "P&lace", "-", "&Save", "Save &As...",
                                  "Export for &Web...", "E&xport", "-", "File &Info...", "M&etadata", "-",
                                  "Page Set&up...", "&Print...", "-", "Scrip&ts", "-", "&Close", "Close &All", "-",
                                  "&Quit"}));

    // An empty string in the last field stands for a command that has no default key.
    struct Case {
        const char* id;
        const char* object_name;
        const char* keys;
    };
    // The table follows the command ids, not the menu, so it also holds commands that have no
    // entry in File, such as Revert and Keyboard Shortcuts.
    const Case cases[] = {
        {"file.new", "fileNewAction", "Ctrl+N"},
        {"file.open", "fileOpenAction", "Ctrl+O"},
        {"file.open_clipboard", "fileOpenClipboardAction", "Ctrl+Alt+Shift+N"},
        {"file.save", "fileSaveAction", "Ctrl+S"},
        {"file.save_as", "fileSaveAsAction", "Ctrl+Shift+S"},
        {"file.export_for_web", "fileExportForWebAction", "Ctrl+Alt+Shift+S"},
        {"file.export_flat", "fileExportFlatAction", ""},
        {"file.file_info", "fileInfoAction", "Ctrl+Alt+Shift+I"},
        {"file.print", "filePrintAction", "Ctrl+P"},
        {"file.close", "fileCloseAction", "Ctrl+W"},
        {"file.close_all", "fileCloseAllAction", "Ctrl+Shift+W"},
        {"file.quit", "", "Ctrl+Q"},
        {"file.revert", "fileRevertAction", "F12"},
        {"file.preferences", "filePreferencesAction", "Ctrl+,"},
        {"edit.keyboard_shortcuts", "keyboardShortcutsAction", "Ctrl+Alt+Shift+K"},
        {"file.import_files_as_layers", "fileImportFilesAsLayersAction", ""},
        {"file.strip_metadata", "fileStripMetadataAction", ""},
        {"file.scripts.editor", "fileScriptEditorAction", ""},
    };
    for (const Case& c : cases) {
        QAction* action = window.registered_action(QString::fromLatin1(c.id));
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(action->objectName(), QString::fromLatin1(c.object_name)) << c.id;
        // The hotkey registry holds the defaults and the action holds the keys in force; both are
        // compared with the same list below.
        const HotkeyCommand* command = window.hotkeys().find_command(QString::fromLatin1(c.id));
        ASSERT_NE(command, nullptr);
        // No key has to become an empty list. Building a sequence from the empty string would give
        // a list with one empty sequence in it, which is not equal to an empty list.
        const QList<QKeySequence> defaults =
            *c.keys == '\0' ? QList<QKeySequence>{} : QList<QKeySequence>{QKeySequence(QString::fromLatin1(c.keys))};
        EXPECT_EQ(command->default_shortcuts, defaults) << c.id;
        EXPECT_EQ(action->shortcuts(), defaults) << c.id << ": applied once the docks exist";
    }
    // These roles tell macOS which actions belong in the application menu under Quit and
    // Preferences.
    EXPECT_EQ(window.registered_action(QStringLiteral("file.quit"))->menuRole(), QAction::QuitRole);
    EXPECT_EQ(window.registered_action(QStringLiteral("file.preferences"))->menuRole(), QAction::PreferencesRole);
    // Revert and Keyboard Shortcuts stand in no menu; their keys reach them as the window's own actions.
    // Preferences, too, is one of the window's actions; it shows only as the Edit menu's last entry.
    EXPECT_TRUE(window.actions().contains(window.registered_action(QStringLiteral("file.preferences"))));
    for (const char* id : {"file.revert", "edit.keyboard_shortcuts"}) {
        QAction* action = window.registered_action(QString::fromLatin1(id));
        EXPECT_TRUE(window.actions().contains(action)) << id;
        // An action knows the widgets and menus it was added to. Exactly one, together with the
        // check above, means the window and no menu.
        EXPECT_TRUE(action->associatedObjects().size() == 1) << id << " shows in no menu";
    }
    // No document is open, so there is nothing to revert.
    EXPECT_FALSE(window.revert_action()->isEnabled());
}

TEST(FileMenu, EnablingWithoutAndWithADocument) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The system clipboard could hold a picture from elsewhere, which would enable Open from
    // Clipboard. Plain text gives the test a known start.
    QGuiApplication::clipboard()->setText(QStringLiteral("no image"));
    // Commands in this list have to be enabled in both states, since they make or open a document
    // or do not need one.
    const std::vector<const char*> without_document = {
        "fileNewAction", "fileOpenAction", "fileOpenFolderAction", "fileImportScannerAction",
        "fileImportPhotocopyAction", "fileImportDivideScannedAction", "fileImportScanBookAction",
        "fileImportSpriteSheetAction", "fileImportImageSequenceAction", "fileScriptEditorAction",
        "fileBrowseScriptsFolderAction", "keyboardShortcutsAction", "filePreferencesAction",
    };
    // Commands in this list act on the open document, or add to it, and have to be off until there
    // is one.
    const std::vector<const char*> with_document = {
        "fileSaveAction", "fileSaveAsAction", "fileExportForWebAction", "fileExportFlatAction",
        "fileExportMultiPagePdfAction", "fileExportDocumentsToFolderAction", "fileExportArtboardsAction",
        "fileExportSpriteSheetAction", "fileExportImageSequenceAction", "fileExportAnimatedGifAction",
        "fileExportAnimatedWebpAction", "fileExportAnimatedPngAction", "fileInfoAction",
        "fileScanForWatermarksAction", "fileStripMetadataAction", "filePageSetupAction", "filePrintAction",
        "fileCloseAction", "fileCloseAllAction", "fileImportFilesAsLayersAction", "filePlaceEmbeddedAction",
        "filePlaceLinkedAction",
    };
    // A missing action ends this call early, so the names after it in the list go unchecked. The
    // added text tells which of the states failed.
    const auto expect_enabled = [&window](const std::vector<const char*>& names, bool enabled, const char* when) {
        for (const char* name : names) {
            auto* action = window.findChild<QAction*>(QLatin1String(name));
            ASSERT_NE(action, nullptr) << name;
            EXPECT_EQ(action->isEnabled(), enabled) << name << " " << when;
        }
    };
    expect_enabled(without_document, true, "without a document");
    expect_enabled(with_document, false, "without a document");
    // Quit and Open from Clipboard are kept out of both lists. The clipboard entry follows what
    // the clipboard holds, not whether a document is open.
    EXPECT_TRUE(window.registered_action(QStringLiteral("file.quit"))->isEnabled());
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("fileOpenClipboardAction"))->isEnabled());

    harness.add_document(one_layer_document(8, 8));
    expect_enabled(without_document, true, "with a document");
    expect_enabled(with_document, true, "with a document");
    // Closing the last document has to turn the commands off again, which a check of the first two
    // states would not show.
    window.close_active_document();
    expect_enabled(with_document, false, "after closing it");
}

TEST(FileMenu, SaveAsByClickWritesAFileImageMagickReads) {
    // Declared before the window, so it is destroyed after it and the folder outlives anything the
    // window still has open.
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer_document(24, 10), QStringLiteral("shot"));
    const QString target = folder.filePath(QStringLiteral("shot.png"));
    DialogAnswerer answerer;
    // The answer is queued first, because the click below does not return until the dialog has
    // been dealt with.
    answerer.expect(QStringLiteral("saveAsFileDialog"), test::save_dialog_answer(target));
    click_file_entry(window, {QStringLiteral("fileSaveAsAction")});
    // Waits for the file instead of expecting it at once, and keeps events running meanwhile so
    // that a save still in progress can finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target); }));
    // The size comes from an outside program, so a mistake shared by the editor's own writer and
    // reader cannot hide here.
    EXPECT_EQ(identified_size(target), QStringLiteral("24x10"));
    // Unlike an export, Save As makes the new file the document's own.
    EXPECT_EQ(window.session().file_path, target);
}

// Save As lists the formats the editor writes: Portable Anymap files save
// (ImageMagick reads the binary form the suffix names), and so do Aseprite files.
TEST(FileMenu, SaveAsListsPortableAnymapAndAseprite) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(one_layer_document(24, 10), QStringLiteral("shot"));
    // One filter covers three suffixes, so the name typed here is what decides which form gets
    // written.
    const QString target = folder.filePath(QStringLiteral("shot.ppm"));
    QStringList filters;
    DialogAnswerer answerer;
    // The filters are copied out while the dialog is alive, then the ordinary answer takes over
    // and closes it.
    answerer.expect(QStringLiteral("saveAsFileDialog"), [&](QWidget& widget) {
        filters = static_cast<QFileDialog&>(widget).nameFilters();
        test::save_dialog_answer(target)(widget);
    });
    click_file_entry(window, {QStringLiteral("fileSaveAsAction")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target); }));
    EXPECT_TRUE(filters.contains(QStringLiteral("Portable Anymap Image (*.ppm *.pgm *.pbm)")))
        << filters.join(';').toStdString();
    EXPECT_TRUE(filters.contains(QStringLiteral("Aseprite Image (*.aseprite)"))) << filters.join(';').toStdString();
    // The format letter in the pattern prints the kind of file found. PPM shows that the suffix
    // picked the colour form and not the grey or the black and white one.
    EXPECT_EQ(tool_output(QStringLiteral("/usr/bin/identify"),
                          {QStringLiteral("-format"), QStringLiteral("%m %wx%h"), target}),
              QStringLiteral("PPM 24x10"));
    EXPECT_EQ(window.session().file_path, target);
}

// File > Open of a two-frame sprite built from the format's published
// description: one collapsed group per frame, frame 1 on top, and the notes.
TEST(FileMenu, OpenOfAnAsepriteAnimationGivesOneGroupPerFrame) {
    namespace ase = aseprite::test;
    QTemporaryDir folder;
    ase::FileParts parts;
    parts.width = 3;
    parts.height = 2;
    // The layer is described once, in the first frame, and both frames refer to it by index 0.
    // Frame 1 lasts 100 ms and has its single pixel at 1, 0; frame 2 lasts 500 ms and has it at 0,
    // 1. Different positions make it plain which frame ended up in which group.
    parts.frames = {ase::FrameParts{100, {ase::layer_chunk({"Ink"}), ase::image_cel(0, 1, 0, 1, 1, {9, 8, 7, 255})}},
                   ase::FrameParts{500, {ase::image_cel(0, 0, 1, 1, 1, {1, 2, 3, 255})}}};
    const std::vector<std::uint8_t> bytes = ase::build_file(parts);
    QFile file(folder.filePath(QStringLiteral("run.aseprite")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    // Closing writes out whatever is still buffered, so the editor reads the complete file.
    file.close();
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answers;
    // The file is picked by folder and name in the open dialog, the same route a user takes.
    answers.expect(QStringLiteral("openFileDialog"),
                   test::open_files_answer(folder.path(), {QStringLiteral("run.aseprite")}));
    click_file_entry(window, {QStringLiteral("fileOpenAction")});
    // The fatal checks come first because the document is looked at next, and without an opened
    // file there would be none.
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(window.session().file_path, folder.filePath(QStringLiteral("run.aseprite")));
    const Document& document = window.document();
    ASSERT_EQ(document.layers().size(), 2u);
    // The list runs from the bottom up, so frame 2 stands first and frame 1 last, on top. The
    // names give the time in seconds: 500 ms reads 0.5s and 100 ms reads 0.1s.
    const std::vector<std::pair<std::string, Rect>> expected{{"Frame 2 0.5s", Rect{0, 1, 1, 1}},
                                                             {"Frame 1 0.1s", Rect{1, 0, 1, 1}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Layer& group = document.layers()[i];
        EXPECT_EQ(group.name(), expected[i].first);
        EXPECT_EQ(group.kind(), LayerKind::group);
        EXPECT_FALSE(layer_group_expanded(group));
        // Fatal, because the two checks below take the first child without looking.
        ASSERT_EQ(group.children().size(), 1u);
        EXPECT_EQ(group.children()[0].name(), "Ink");
        EXPECT_EQ(group.children()[0].bounds(), expected[i].second);
    }
    EXPECT_TRUE(window.session().import_notes.contains(QStringLiteral("Imported Aseprite animation as 2 frame groups")))
        << window.session().import_notes.join('|').toStdString();
}

// Save As .aseprite of a layer in a blend mode the format lacks: the
// Aseprite question is answered with Save as Normal, and the written sprite
// holds the layer in Normal with its pixels, as ase-parser reads it.
TEST(FileMenu, SaveAsAsepriteAsksAboutBlendModesAndWritesTheSprite) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document(2, 1, PixelFormat::rgba8());
    PixelBuffer pixels(2, 1, PixelFormat::rgba8());
    // One opaque and one half-transparent pixel, with values that all differ, so a swapped channel
    // or colours multiplied by alpha would show in the written bytes.
    const std::vector<std::uint8_t> bytes{10, 20, 30, 255, 40, 50, 60, 128};
    std::copy(bytes.begin(), bytes.end(), pixels.data().begin());
    // The pointer leads into the document's own layer list, so the blend mode has to be set before
    // the document is moved into the window.
    Layer* layer = document.add_pixel_layer("Burn", pixels);
    layer->set_blend_mode(BlendMode::linear_burn);
    harness.add_document(std::move(document), QStringLiteral("sprite"));
    const QString target = folder.filePath(QStringLiteral("sprite.aseprite"));
    QString question;
    DialogAnswerer answerer;
    // The answers stand in the order the dialogs appear: first the file name, then the question
    // about the blend mode.
    answerer.expect(QStringLiteral("saveAsFileDialog"), test::save_dialog_answer(target));
    answerer.expect(QStringLiteral("unsupportedBlendModesMessageBox"), [&](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        // The text is copied before the click, because the box closes with it.
        question = box.text();
        box.findChild<QPushButton*>(QStringLiteral("unsupportedBlendModesNormalButton"))->click();
    });
    click_file_entry(window, {QStringLiteral("fileSaveAsAction")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(target); }));
    EXPECT_TRUE(answerer.all_answered());
    // Compared without regard to case, so the check depends on the mode being named and not on how
    // it is capitalised.
    EXPECT_TRUE(question.contains(QLatin1String("linear burn"), Qt::CaseInsensitive)) << question.toStdString();
    EXPECT_EQ(window.session().file_path, target);
    const std::vector<std::string> peer = aseprite::test::ase_parser_report(target.toStdString());
    // The layer has to keep its name and remain a single layer, as an independent parser sees it.
    EXPECT_EQ(aseprite::test::lines_of_kind(peer, "layer"), std::vector<std::string>{"layer 1 1 0 0 0 0 255 Burn"});
    // The last field holds the pixels in hex: 10, 20, 30, 255 is 0a141eff and 40, 50, 60, 128 is
    // 28323c80. The colours therefore went out unchanged, with the alpha not multiplied in.
    EXPECT_EQ(aseprite::test::lines_of_kind(peer, "cel"),
              std::vector<std::string>{"cel 0 0 0 255 2 2 1 0a141eff28323c80"});
    // The file is read again with the editor's own reader, which turns the stored mode into the
    // enum that can be compared.
    const Document back = aseprite::DocumentIo::read_file(target.toStdString());
    EXPECT_EQ(back.layers().at(0).blend_mode(), BlendMode::normal);
}

TEST(FileMenu, SaveByKeyAndFlatExportFromTheExportSubmenu) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The document has a path from the start, so Ctrl+S has to save without a dialog, and no
    // answer is queued for one.
    const QString saved = folder.filePath(QStringLiteral("kept.psd"));
    harness.add_document(one_layer_document(12, 9), QStringLiteral("kept.psd"), saved);
    // Marked as changed by hand, so that the unmodified state checked below can only come from the
    // save.
    window.mark_session_modified(window.session());
    activate(window);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(saved); }));
    EXPECT_FALSE(window.session_is_modified(window.session()));
    // ImageMagick lists a PSD as several images, the merged picture first and the layers after it.
    // The index asks for the merged one, so a single size comes back.
    EXPECT_EQ(identified_size(saved + QStringLiteral("[0]")), QStringLiteral("12x9"));

    const QString flat = folder.filePath(QStringLiteral("flat.jpg"));
    DialogAnswerer answerer;
    // A flat export to JPEG asks twice: for the file, and then for the options, which are accepted
    // as they stand.
    answerer.expect(QStringLiteral("exportFlatImageFileDialog"), test::save_dialog_answer(flat));
    answerer.expect(QStringLiteral("jpegSaveOptionsDialog"),
                    [](QWidget& widget) { static_cast<QDialog&>(widget).accept(); });
    // The path names the submenu first and then the entry inside it.
    click_file_entry(window, {QStringLiteral("fileExportMenu"), QStringLiteral("fileExportFlatAction")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(flat); }));
    EXPECT_EQ(identified_size(flat), QStringLiteral("12x9"));
    // An export leaves the document's own file and state alone.
    EXPECT_EQ(window.session().file_path, saved);
    // Just the start of the message is fixed; the text after it is left open.
    EXPECT_TRUE(status(window).startsWith(QStringLiteral("Exported ")));
}

TEST(FileMenu, ImportAnImageSequenceFromTheImportSubmenu) {
    QTemporaryDir folder;
    // Three pictures of equal size with consecutive numbers, which is what makes them a sequence.
    for (const char* name : {"walk_01.png", "walk_02.png", "walk_03.png"}) {
        (void)tool_output(QStringLiteral("/usr/bin/convert"),
                         {QStringLiteral("-size"), QStringLiteral("5x4"), QStringLiteral("xc:#20c040"),
                          folder.filePath(QLatin1String(name))});
    }
    WindowHarness harness;
    MainWindow& window = harness.window();
    DialogAnswerer answerer;
    // Types into the name field of Qt's own file dialog and confirms with Return. The field is
    // found by the name Qt gives it, so this needs Qt's dialog and not the platform's.
    answerer.expect(QStringLiteral("imageSequenceImportFileDialog"), [&folder](QWidget& widget) {
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(folder.filePath(QStringLiteral("walk_01.png")));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // Accepts the second dialog with the settings it opens with.
    answerer.expect(QStringLiteral("imageSequenceImportDialog"),
                    [](QWidget& widget) { static_cast<QDialog&>(widget).accept(); });
    click_file_entry(window, {QStringLiteral("fileImportMenu"), QStringLiteral("fileImportImageSequenceAction")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.has_active_document(); }));
    EXPECT_EQ(window.document().width(), 5);
    // Only walk_01 was picked, so three layers show that the other two files were found by their
    // numbers.
    EXPECT_EQ(window.document().layers().size(), 3U);
}

TEST(FileMenu, NewAsksForTheSizeAndCancelMakesNothing) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The first New is typed as a key, which needs an active window; the later ones are triggered
    // and do not.
    activate(window);
    DialogAnswerer answerer;
    // No unit is chosen, so the size fields have to start in pixels for 64 and 32 to become the
    // document's size.
    answerer.expect(QStringLiteral("velmorNewDocumentDialog"), [](QWidget& widget) {
        widget.findChild<QLineEdit*>(QStringLiteral("newDocumentNameEdit"))->setText(QStringLiteral("Poster"));
        widget.findChild<QDoubleSpinBox*>(QStringLiteral("newDocumentWidthSpin"))->setValue(64);
        widget.findChild<QDoubleSpinBox*>(QStringLiteral("newDocumentHeightSpin"))->setValue(32);
        static_cast<QDialog&>(widget).accept();
    });
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    // No waiting is needed: the dialog runs and is accepted inside the key press, and the document
    // is there when that returns.
    ASSERT_TRUE(window.has_active_document());
    EXPECT_EQ(window.session().title, QStringLiteral("Poster"));
    EXPECT_EQ(window.document().width(), 64);
    EXPECT_EQ(window.document().height(), 32);

    // The same answerer serves again, since its first answer has been used up by now. A name is
    // typed before the cancel to show that input alone makes no document.
    answerer.expect(QStringLiteral("velmorNewDocumentDialog"), [](QWidget& widget) {
        widget.findChild<QLineEdit*>(QStringLiteral("newDocumentNameEdit"))->setText(QStringLiteral("Skipped"));
        static_cast<QDialog&>(widget).reject();
    });
    harness.trigger(QStringLiteral("file.new"));
    // Still the one document from the first round.
    EXPECT_EQ(window.session_store().size(), 1U);

    // While a preview dialog holds the edit lock, New only says so.
    auto lock = window.lock_preview_dialog_edits();
    // No answer is queued for this trigger, because the lock has to stop the command before a
    // dialog opens.
    harness.trigger(QStringLiteral("file.new"));
    EXPECT_EQ(window.session_store().size(), 1U);
    EXPECT_EQ(status(window), QStringLiteral("Finish the open dialog before editing the document"));
    // Two dialogs in all, one accepted and one cancelled. A third would mean that the lock had not
    // held New back.
    EXPECT_EQ(answerer.answered().size(), 2U);
}

// File > New gives the document its Background, and a Paint Layer above it
// when asked, and the Brush paints on the active one at once.
TEST(FileMenu, NewMakesTheBackgroundAndAPaintLayerTheBrushPaintsOn) {
    // The preference sets how the box starts and the later field what the test makes of it. In the
    // second case they disagree, which shows that the box decides. White and black give a
    // Background of three channels. The transparent one has four, and its zero covers alpha too.
    // It also carries fewer locks.
    const struct {
        const char* name;
        bool preference;  // "newDocument/addEmptyLayer"
        const char* background;
        bool empty_layer;
        std::vector<std::string> layers;  // bottom first
        int background_channels;
        std::uint8_t background_value;  // every byte of the Background
        unsigned background_locks;
    } cases[] = {
        {"white with a paint layer", true, "White", true, {"Background", "Paint Layer"}, 3, 255, 1u | 4u},
        {"black, preference off, box checked", false, "Black", true, {"Background", "Paint Layer"}, 3, 0, 1u | 4u},
        {"transparent alone", true, "Transparent", false, {"Background"}, 4, 0, 4u},
    };
    for (const auto& c : cases) {
        // Adds the case's name to each failure reported inside this pass of the loop.
        SCOPED_TRACE(c.name);
        // The preference goes into the settings while the harness is being built, so it is in
        // place before the dialog can read it.
        WindowHarness harness(
            [&c](QSettings& settings) { settings.setValue(QStringLiteral("newDocument/addEmptyLayer"), c.preference); });
        MainWindow& window = harness.window();
        DialogAnswerer answerer;
        answerer.expect(QStringLiteral("velmorNewDocumentDialog"), [&c](QWidget& widget) {
            widget.findChild<QDoubleSpinBox*>(QStringLiteral("newDocumentWidthSpin"))->setValue(40);
            widget.findChild<QDoubleSpinBox*>(QStringLiteral("newDocumentHeightSpin"))->setValue(30);
            auto* background = widget.findChild<QComboBox*>(QStringLiteral("newDocumentBackgroundCombo"));
            ASSERT_NE(background, nullptr);
            // Chosen by its text, so the order of the entries does not matter. A text that is not
            // in the list would give -1 and clear the choice.
            background->setCurrentIndex(background->findText(QLatin1String(c.background)));
            auto* empty_layer = widget.findChild<QCheckBox*>(QStringLiteral("newDocumentEmptyLayerCheck"));
            ASSERT_NE(empty_layer, nullptr);
            // The starting state is checked before the next line overrides it, or the effect of
            // the preference would be lost.
            EXPECT_EQ(empty_layer->isChecked(), c.preference);
            empty_layer->setChecked(c.empty_layer);
            static_cast<QDialog&>(widget).accept();
        });
        harness.trigger(QStringLiteral("file.new"));
        ASSERT_TRUE(window.has_active_document());
        // Going through a const reference picks the const accessors, so looking at the layers
        // cannot change them.
        const Document& document = std::as_const(window.session().document);
        std::vector<std::string> names;
        for (const Layer& layer : document.layers()) {
            names.push_back(layer.name());
        }
        EXPECT_EQ(names, c.layers);
        EXPECT_EQ(status(window), QStringLiteral("Created 40 x 30 document"));
        const Layer& background = document.layers().front();
        EXPECT_EQ(background.pixels().format().channel_count, c.background_channels);
        EXPECT_EQ(background.bounds(), (Rect{0, 0, 40, 30}));
        // The bytes are copied once so that counting and length refer to the same range. If the
        // count equals the length, no byte differs; the signed size matches the signed result of
        // the count.
        const std::vector<std::uint8_t> bytes(background.pixels().const_bytes().begin(),
                                              background.pixels().const_bytes().end());
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), c.background_value), std::ssize(bytes));
        EXPECT_EQ(layer_lock_flags(background), c.background_locks);
        // The topmost layer has to be active: the Paint Layer where there is one, otherwise the
        // Background itself. The stroke below relies on this.
        ASSERT_EQ(document.active_layer_id(), document.layers().back().id());

        CanvasWidget& canvas = *window.session().canvas;
        canvas.set_tool(CanvasTool::Brush);
        canvas.set_brush_size(5);
        canvas.set_primary_color(QColor(255, 0, 0));
        // Zoom and centring have to be settled before the lambda below turns document points into
        // widget points.
        canvas.set_zoom(4.0);
        canvas.center_document_in_view();
        // At zoom 4 the added 2, 2 lands in the middle of the document pixel and not on its edge.
        const auto at = [&canvas](int x, int y) { return canvas.widget_position(QPoint(x, y)) + QPoint(2, 2); };
        QTest::mousePress(&canvas, Qt::LeftButton, Qt::NoModifier, at(10, 15));
        // Built by hand to be a drag: no button changes during a move, so the first button
        // argument is empty, while the second says that the left one is still held down.
        QMouseEvent move(QEvent::MouseMove, QPointF(at(30, 15)), canvas.mapToGlobal(QPointF(at(30, 15))),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        QTest::mouseRelease(&canvas, Qt::LeftButton, Qt::NoModifier, at(30, 15));
        // Lets events that the stroke has queued run before the pixels are read.
        QCoreApplication::processEvents();
        const Layer& painted = std::as_const(window.session().document).layers().back();
        // The point 20, 15 lies midway between press and release, ten pixels from either, so a
        // brush of size 5 colours it only if the stroke is joined up. The layer's corner is
        // subtracted because pixel() counts from there, and a painted layer need not start at 0,
        // 0.
        const std::uint8_t* red = painted.pixels().pixel(20 - painted.bounds().x, 15 - painted.bounds().y);
        EXPECT_EQ(red[0], 255);
        EXPECT_EQ(red[1], 0);
        // The white and black Backgrounds have no alpha byte to read. Where there is one, it has
        // to have risen to fully opaque.
        if (painted.pixels().format().channel_count == 4) {
            EXPECT_EQ(red[3], 255);
        }
    }
}

TEST(FileMenu, OpenFromClipboardFollowsTheClipboard) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    QAction* action = window.registered_action(QStringLiteral("file.open_clipboard"));
    ASSERT_NE(action, nullptr);
    QImage picture(7, 3, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    QGuiApplication::clipboard()->setImage(picture);
    // News of a changed clipboard can arrive through the event loop, so the action is given time
    // to follow.
    ASSERT_TRUE(QTest::qWaitFor([action] { return action->isEnabled(); }));
    EXPECT_TRUE(clipboard_offers_image());

    {
        // The braces limit the lock's life: it is released at the closing one, and the same action
        // can then work.
        auto lock = window.lock_preview_dialog_edits();
        action->trigger();
        EXPECT_FALSE(window.has_active_document()) << "the edit lock only shows its message";
        EXPECT_EQ(status(window), QStringLiteral("Finish the open dialog before editing the document"));
    }
    // The same trigger as before, now without the lock, so the difference in outcome comes from
    // the lock alone.
    action->trigger();
    ASSERT_TRUE(window.has_active_document());
    EXPECT_EQ(window.document().width(), 7);
    EXPECT_EQ(window.document().height(), 3);
    EXPECT_EQ(status(window), QStringLiteral("Created 7 x 3 document"));

    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    ASSERT_TRUE(QTest::qWaitFor([action] { return !action->isEnabled(); }));
    // The action is disabled by now and cannot be triggered, so the function behind it is called
    // directly with a null image. It has to report the problem and leave the single document
    // alone.
    window.create_clipboard_document(QImage(), QStringLiteral("New document"), QString());
    EXPECT_EQ(status(window), QStringLiteral("Clipboard does not contain an image"));
    EXPECT_EQ(window.session_store().size(), 1U);
}

TEST(FileMenu, QuitClosesTheWindowAndUnbuiltEntriesSaySo) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    // Open reaches the open dialog; cancelled, it opens nothing.
    DialogAnswerer answers;
    // The answer cancels at once; the zero documents checked below depend on that.
    answers.expect(QStringLiteral("openFileDialog"), [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    click_file_entry(window, {QStringLiteral("fileOpenAction")});
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(window.session_store().size(), 0U);
    activate(window);
    // Both Preferences keys open the dialog.
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::ControlModifier, Qt::Key_Comma),
          QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, Qt::Key_K)}) {
        // Activated again in each round, because the dialog of the previous round had the focus.
        activate(window);
        // One answer for each key, queued just before it is pressed, so the check after it shows
        // that this very key opened the dialog.
        answers.expect(QStringLiteral("velmorPreferencesDialog"),
                       [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
        QTest::keyClick(&window, keys.key(), keys.keyboardModifiers());
        EXPECT_TRUE(answers.all_answered());
    }
    activate(window);
    // Cleared first, so an empty status afterwards means F12 wrote nothing and not that an old
    // message was overlooked.
    window.statusBar()->clearMessage();
    QTest::keyClick(&window, Qt::Key_F12);
    EXPECT_TRUE(status(window).isEmpty()) << "F12 does nothing while Revert is disabled";

    // Quit comes last because it closes the window the other steps need. No document is open at
    // this point, so there is none that could need saving.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(window.isVisible());
}

TEST(FileMenu, StripMetadataAndFileInfoAreUndoSteps) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = one_layer_document(4, 4);
    // Set before the document enters the window, so this is the starting state and not a step that
    // undo could take back.
    document.file_info().url = "https://example.org/photo";
    // A second kind of metadata beside the address, used at the end to show that the original text
    // entries return.
    document.file_info().texts.push_back({FileInfoTextKind::png_plain_text, "Author", "Ada", ""});
    harness.add_document(std::move(document));

    DialogAnswerer answerer;
    // The title alone is edited here, so the first step leaves the rest of the metadata for the
    // strip to remove.
    answerer.expect(QStringLiteral("velmorFileInfoDialog"), [](QWidget& widget) {
        auto* title = widget.findChild<QLineEdit*>(QStringLiteral("fileInfoTitleEdit"));
        ASSERT_NE(title, nullptr);
        title->setText(QStringLiteral("Grace"));
        static_cast<QDialog&>(widget).accept();
    });
    harness.trigger(QStringLiteral("file.file_info"));
    // The title is read out of the stored metadata again, not from the dialog, so this shows that
    // the edit reached the document.
    EXPECT_EQ(metadata::read_fields(window.document().file_info()).title, "Grace");
    EXPECT_EQ(status(window), QStringLiteral("File info updated; it is written the next time you save."));

    // Stripping asks first, and the answer presses the confirming button by name.
    answerer.expect(QStringLiteral("fileInfoStripConfirm"), [](QWidget& widget) {
        widget.findChild<QPushButton*>(QStringLiteral("fileInfoStripConfirmButton"))->click();
    });
    harness.trigger(QStringLiteral("file.strip_metadata"));
    // Both kinds of metadata have to be gone, and the document has to be marked as stripped.
    EXPECT_TRUE(window.document().file_info().texts.empty());
    EXPECT_TRUE(window.document().file_info().url.empty());
    EXPECT_TRUE(window.document().file_info().stripped);
    EXPECT_EQ(status(window), QStringLiteral("Metadata removed; the file changes the next time you save."));

    // The first undo takes back the strip alone: the address returns, and so does the edited
    // title. The second takes back the edit, which leaves the title empty again and the author
    // text from the start in place.
    window.undo();
    EXPECT_EQ(window.document().file_info().url, "https://example.org/photo");
    EXPECT_EQ(metadata::read_fields(window.document().file_info()).title, "Grace");
    window.undo();
    EXPECT_EQ(metadata::read_fields(window.document().file_info()).title, "");
    EXPECT_EQ(window.document().file_info().texts[0].text, "Ada");
}

TEST(FileMenu, AnAgentsRequestRefusesDocumentEntriesButNotPreferences) {
    QTemporaryDir folder;
    WindowHarness harness;
    MainWindow& window = harness.window();
    // The document has a path, so a Save that did get through would run without asking for a name.
    harness.add_document(one_layer_document(4, 4), QStringLiteral("a.psd"), folder.filePath(QStringLiteral("a.psd")));
    auto* strip = new McpActivity(window, [] {}, false);
    strip->set_connected(QStringLiteral("Agent"));
    // From here until finish_operation a request counts as running, which is the state where Save
    // and Quit are refused.
    strip->set_operation(QStringLiteral("paint"), true);
    activate(window);

    QAction* save = window.registered_action(QStringLiteral("file.save"));
    int saves = 0;
    // Counts the action's own signal. A refusal has to stop the action before it fires, which a
    // missing file alone would not show.
    QObject::connect(save, &QAction::triggered, [&saves] { ++saves; });
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 0);
    // Just the beginning of the message is compared, and the full text is printed if it differs.
    EXPECT_TRUE(status(window).startsWith(QStringLiteral("Pause automation"))) << status(window).toStdString();
    // Asks for the verdict directly: Save and Quit are refused while the request runs, and
    // Preferences is let through.
    EXPECT_FALSE(strip->action_allowed(save));
    EXPECT_TRUE(strip->action_allowed(window.registered_action(QStringLiteral("file.preferences"))));
    EXPECT_FALSE(strip->action_allowed(window.registered_action(QStringLiteral("file.quit"))));

    DialogAnswerer answers;
    // The request is still running here, so a dialog that opens proves the exception for
    // Preferences through the real key too.
    answers.expect(QStringLiteral("velmorPreferencesDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_TRUE(answers.all_answered());
    // The dialog had the focus, so the window is made active again before the menu is used.
    activate(window);
    // A click on the entry is refused the same way; the menu stays open.
    window.statusBar()->clearMessage();
    click_file_entry(window, {QStringLiteral("fileSaveAction")});
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(status(window).startsWith(QStringLiteral("Pause automation"))) << status(window).toStdString();
    // A refused click leaves the menu open, and an open popup would take the keys typed below. The
    // pointer is null when no popup is showing.
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }

    // Ends the running request, after which the same key has to work again.
    strip->finish_operation();
    activate(window);
    QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
    // Exactly one: the key now gets through, and neither of the two refused attempts was kept and
    // carried out later.
    EXPECT_EQ(saves, 1);
}

}  // namespace
}  // namespace velmor::ui
