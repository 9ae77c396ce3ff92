// The legacy plug-in list of the real window: the folders searched, copies
// folded, ids, the background scan and its queue, the "Legacy Photoshop
// Plug-ins" menu and the run command with its refusals and its Windows-only box.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "support/pe_plugin_fixture.h"
#include "support/scratch_folder.h"
#include "support/text_layer_fixture.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/shell/background_workers.h"
#include "ui/window/legacy_plugins.h"

namespace velmor::ui {
namespace {

namespace fs = std::filesystem;

// Paths go into the settings and into the expected paths and notes through this one conversion, so
// the exact string comparisons in the tests below hold.
QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

// Waits for the background scan and delivers its answer.
void finish_background_scan(MainWindow& window) {
    // Two waits are needed. The first lasts until the worker itself is done, the second turns the
    // event loop until the window has taken the answer and cleared its in-flight state. Without
    // the second, a test would still read the old entries and menu.
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(30000)));
    QTRY_VERIFY_WITH_TIMEOUT(!legacy_plugin_scan_in_flight(window), 30000);
}

std::vector<QString> menu_texts(const QMenu& menu) {
    std::vector<QString> texts;
    for (const QAction* action : menu.actions()) {
        texts.push_back(action->text());
    }
    return texts;
}

// Base for the tests that scan real files. Each test gets its own scratch folder and builds its
// window through harness_with, so the list of user folders is chosen per test.
class LegacyPluginFolders : public ::testing::Test {
protected:
    // Test mode moves the standard locations away from the user's own, which matters because the
    // plugins folder below the application data location is one of the scanned roots. It has to be
    // on before the first window asks for its roots.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

    test::ScratchFolder fixtures{"velmor-legacy-plugins"};

    // Missing parents are created too, so a nested name such as "c/deeper" works in one call.
    fs::path folder(const std::string& name) {
        fs::create_directories(fixtures / name);
        return fixtures / name;
    }
    // The folder list is written by the settings callback handed to the harness. The lambda keeps
    // its own copy of the list, so callers can pass a temporary.
    test::WindowHarness harness_with(const QStringList& folders) {
        return test::WindowHarness([folders](QSettings& settings) {
            settings.setValue(QStringLiteral("plugins/userFolders"), folders);
        });
    }
};

// One scan over many kinds of file: an identical copy, a different plug-in of the same name, an
// unsuitable binary, an empty file, a wrong extension, a hidden file, a link that loops, a folder
// given twice and one that does not exist. Four entries must remain.
TEST_F(LegacyPluginFolders, RescanListsFoldsAndNamesEveryFile) {
    const fs::path a = folder("a");
    const fs::path b = folder("b");
    const fs::path c = folder("c/deeper");
    test::build_pe_plugin(a / "Blur.8bf", {{"PIPL", test::filter_pipl("Soft Blur", "Blur")}});
    fs::copy_file(a / "Blur.8bf", b / "Blur.8bf");
    // Same file name and category as the Blur in folder a, but different content, so it must stay
    // an entry of its own. It lies one level below the root given to the scan, which shows that
    // subfolders are searched.
    test::build_pe_plugin(c / "Blur.8bf", {{"PIPL", test::filter_pipl("Other Blur with a longer name", "Blur")}});
    // The inner dot belongs to the stem: only the last extension is removed, which gives the id
    // "legacy.photoshop.Blur.Sharp" and not a second "legacy.photoshop.Blur".
    test::write_file_bytes(a / "Blur.Sharp.8bf", {0xCF, 0xFA, 0xED, 0xFE, 1, 2, 3, 4});
    // An empty file is still listed, with a reason, and the upper-case extension counts. Its kind
    // in the note, file-format, can only come from the extension, since there are no bytes to
    // read.
    test::write_file_bytes(b / "EMPTY.8BI", {});
    // This file and the hidden one below must leave neither an entry nor a note; the note total at
    // the end of the test would rise if one of them were picked up.
    test::write_file_bytes(b / "notes.txt", {'x'});
    test::write_file_bytes(b / ".hidden.8bf", {'M', 'Z'});
    // The link points back at its own parent. A scan that followed it would meet the files of b
    // again, and their extra notes would break the counts below.
    fs::create_directory_symlink(b, b / "loop");
    // A different text for the same folder. The root is searched again, but its files resolve to
    // ones already listed, so they add plain notes and no entries.
    const QString a_spelled_twice = qpath(a) + QStringLiteral("/../a");
    test::WindowHarness harness =
        harness_with({qpath(a), qpath(b), qpath(fixtures / "c"), a_spelled_twice, qpath(fixtures / "missing")});
    MainWindow& window = harness.window();

    QList<QString> notes;
    // This scan runs in the call itself, so the entries and notes can be checked on the next lines
    // without waiting.
    rescan_legacy_plugin_folders(window, &notes);
    const std::vector<LegacyPluginEntry>& entries = legacy_plugin_entries(window);
    std::vector<std::string> ids;
    for (const LegacyPluginEntry& entry : entries) {
        ids.push_back(entry.id);
        EXPECT_FALSE(entry.probe.supported);
    }
    // Entries follow the order of the roots. The copy in b is folded and uses up no id, so the
    // next plug-in with the stem Blur, the one in c, gets the suffix ".2".
    EXPECT_EQ(ids, (std::vector<std::string>{"legacy.photoshop.Blur", "legacy.photoshop.Blur.Sharp",
                                             "legacy.photoshop.EMPTY", "legacy.photoshop.Blur.2"}));
    // When copies fold, the one from the earlier root stays, here a before b.
    EXPECT_EQ(entries[0].path, qpath(a / "Blur.8bf"));
    EXPECT_EQ(entries[0].probe.display_name, "Soft Blur");
    EXPECT_EQ(entries[0].probe.category, "Blur");
    EXPECT_EQ(entries[1].probe.reason, "Not a Windows plug-in binary.");
    EXPECT_EQ(entries[2].probe.reason, "Plug-in file could not be read.");
    EXPECT_EQ(entries[3].probe.display_name, "Other Blur with a longer name");
    // Entries that are not usable are kept for the report only; they do not reach the plug-in
    // host.
    EXPECT_TRUE(legacy_plugin_host(window).plugins().empty());

    // Notes have the form "file name: reason (kind, architecture)". This long reason is used for
    // the well-formed binary, while the two broken files have reasons of their own.
    const QString windows = QStringLiteral(
        "Legacy Photoshop plug-ins are Windows binaries; they require the Windows build of Velmor.");
    EXPECT_TRUE(notes.contains(QStringLiteral("Blur.8bf: %1 (filter, x64)").arg(windows)));
    EXPECT_TRUE(notes.contains(QStringLiteral("Blur.Sharp.8bf: Not a Windows plug-in binary. (filter, mach-o)")));
    EXPECT_TRUE(notes.contains(QStringLiteral("EMPTY.8BI: Plug-in file could not be read. (file-format, unknown)")));
    const QString folding =
        QStringLiteral("%1: same plug-in as %2, listed once").arg(qpath(b / "Blur.8bf"), qpath(a / "Blur.8bf"));
    EXPECT_EQ(notes.count(folding), 1);
    // Counting by the shared words also catches a folding note for some other pair of paths, which
    // the exact match above would miss.
    int folding_notes = 0;
    for (const QString& note : notes) {
        folding_notes += note.contains(QStringLiteral("listed once")) ? 1 : 0;
    }
    // The second spelling of folder a reaches the same files: listed once, no note.
    EXPECT_EQ(folding_notes, 1);
    // One note per file found: a's two, b's two, c's one and a's two again.
    EXPECT_EQ(notes.size(), 7 + folding_notes);

    QMenu* menu = window.legacy_plugins_menu();
    ASSERT_NE(menu, nullptr);
    // Four entries exist, but none is usable, so the menu shows the same note as for an empty
    // list.
    EXPECT_EQ(menu_texts(*menu), std::vector<QString>{QStringLiteral("No plug-ins found (put .8bf files in the plugins folder)")});
}

// The two files have equal bytes and names that differ only in case. Without a PiPL the stems
// decide, and they are compared with case, so "Blur" and "BLUR" stay apart. Ids are compared the
// same way: neither gets a ".2".
TEST_F(LegacyPluginFolders, SameNamedPluginsWithoutAPiplFoldOnlyWhenTheirStemsMatch) {
    const fs::path a = folder("a");
    const fs::path b = folder("b");
    test::write_file_bytes(a / "Blur.8bf", {0x7F, 'E', 'L', 'F'});
    test::write_file_bytes(b / "BLUR.8BF", {0x7F, 'E', 'L', 'F'});
    test::WindowHarness harness = harness_with({qpath(a), qpath(b)});
    // A caller that does not want notes passes null.
    rescan_legacy_plugin_folders(harness.window(), nullptr);
    std::vector<std::string> ids;
    for (const LegacyPluginEntry& entry : legacy_plugin_entries(harness.window())) {
        ids.push_back(entry.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"legacy.photoshop.Blur", "legacy.photoshop.BLUR"}));
}

TEST_F(LegacyPluginFolders, TheFirstShowingOfThePluginsMenuScansInTheBackground) {
    const fs::path a = folder("a");
    // These few bytes are enough for a file to be listed but not to be usable. After the scan
    // there are therefore three entries and still an empty menu.
    for (const char* name : {"One.8bf", "Two.8bf", "Three.8li"}) {
        test::write_file_bytes(a / name, {'M', 'Z', 0, 0});
    }
    test::WindowHarness harness = harness_with({qpath(a)});
    MainWindow& window = harness.window();
    QMenu* legacy = window.legacy_plugins_menu();
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(menu_texts(*legacy), std::vector<QString>{QStringLiteral("No plug-ins found (put .8bf files in the plugins folder)")});
    QMenu* plugins = nullptr;
    for (QMenu* candidate : window.findChildren<QMenu*>()) {
        // The submenu is known to its parent only through its menuAction, so the parent is found
        // by looking for the menu that holds that action.
        if (candidate->actions().contains(legacy->menuAction())) {
            plugins = candidate;
        }
    }
    ASSERT_NE(plugins, nullptr);
    const int generation = legacy_plugin_scan_generation(window);
    // The signal is sent without opening the menu, so no popup is active when the answer arrives
    // and the submenu can be rebuilt at once. The next test covers the open menu.
    Q_EMIT plugins->aboutToShow();
    EXPECT_TRUE(legacy_plugin_scan_in_flight(window));
    ASSERT_EQ(legacy->actions().size(), 1);
    // While the scan runs, a single disabled action takes the place of the list. Its object name
    // tells it from the empty note whatever the text says.
    EXPECT_EQ(legacy->actions().front()->text(), QStringLiteral("Scanning plug-in folders..."));
    EXPECT_EQ(legacy->actions().front()->objectName(), QStringLiteral("legacyPluginsScanningNote"));
    EXPECT_FALSE(legacy->actions().front()->isEnabled());
    finish_background_scan(window);
    EXPECT_EQ(legacy_plugin_entries(window).size(), 3u);
    ASSERT_EQ(legacy->actions().size(), 1);
    EXPECT_EQ(legacy->actions().front()->objectName(), QStringLiteral("legacyPluginsEmptyNote"));
    // Later showings do not scan again.
    Q_EMIT plugins->aboutToShow();
    EXPECT_FALSE(legacy_plugin_scan_in_flight(window));
    EXPECT_EQ(legacy_plugin_scan_generation(window), generation + 1);
}

// Gives null when no menu holds the submenu, so callers assert on the result before they send
// aboutToShow.
QMenu* plugins_menu_of(MainWindow& window, QMenu& legacy) {
    for (QMenu* candidate : window.findChildren<QMenu*>()) {
        if (candidate->actions().contains(legacy.menuAction())) {
            return candidate;
        }
    }
    return nullptr;
}

// The first window lives in its own block, so it is gone before the second one is built with
// another folder list.
TEST_F(LegacyPluginFolders, WithNoFolderTheScanEndsAtOnceAndAScanDoneUnderAPopupLandsOnTheNextShowing) {
    {
        test::WindowHarness harness = harness_with({qpath(fixtures / "missing")});
        MainWindow& window = harness.window();
        QMenu* legacy = window.legacy_plugins_menu();
        ASSERT_NE(legacy, nullptr);
        QMenu* plugins = plugins_menu_of(window, *legacy);
        ASSERT_NE(plugins, nullptr);
        Q_EMIT plugins->aboutToShow();
        // With no folder to search the state is already idle when the signal returns, and the menu
        // goes straight to its empty note with no event loop in between.
        EXPECT_FALSE(legacy_plugin_scan_in_flight(window));
        ASSERT_EQ(legacy->actions().size(), 1);
        EXPECT_EQ(legacy->actions().front()->objectName(), QStringLiteral("legacyPluginsEmptyNote"));
    }
    const fs::path a = folder("a");
    test::write_file_bytes(a / "One.8bf", {'M', 'Z', 0, 0});
    test::WindowHarness harness = harness_with({qpath(a)});
    MainWindow& window = harness.window();
    QMenu* legacy = window.legacy_plugins_menu();
    ASSERT_NE(legacy, nullptr);
    QMenu* plugins = plugins_menu_of(window, *legacy);
    ASSERT_NE(plugins, nullptr);
    // The menu stays open while the scan ends: it is not rebuilt under the pointer.
    Q_EMIT plugins->aboutToShow();
    // A real popup is needed here: the delay under test depends on a popup being active. The
    // assertion after it guards that condition, since without one the menu would simply be
    // rebuilt.
    plugins->popup(QPoint(10, 10));
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    finish_background_scan(window);
    // The answer has been delivered by now, yet the visible menu keeps its scanning note.
    EXPECT_EQ(legacy->actions().front()->objectName(), QStringLiteral("legacyPluginsScanningNote"));
    plugins->close();
    // Closing has to be complete before the next showing, or the active popup would hold the
    // rebuild back again.
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    // The next showing shows what the scan found, long before any timer.
    Q_EMIT plugins->aboutToShow();
    ASSERT_EQ(legacy->actions().size(), 1);
    EXPECT_EQ(legacy->actions().front()->objectName(), QStringLiteral("legacyPluginsEmptyNote"));
}

// Four requests in a row must give two scans: the first runs, the other three merge into one
// queued scan. The generation therefore rises by one at once and by one more when the first answer
// arrives.
TEST_F(LegacyPluginFolders, ScansAskedForWhileOneRunsGiveExactlyOneMore) {
    const fs::path a = folder("a");
    for (const char* name : {"One.8bf", "Two.8bf", "Three.8bi"}) {
        test::write_file_bytes(a / name, {'M', 'Z'});
    }
    test::WindowHarness harness = harness_with({qpath(a)});
    MainWindow& window = harness.window();
    // The spy is connected before the first request, so a closing message from either scan is
    // recorded.
    QSignalSpy messages(window.statusBar(), &QStatusBar::messageChanged);
    const int generation = legacy_plugin_scan_generation(window);
    start_legacy_plugin_scan(window, false);
    // The flag asks for a closing message in the status bar. Only this request sets it, and the
    // silent requests merged after it must not take it away, so exactly one message is expected at
    // the end.
    start_legacy_plugin_scan(window, true);
    start_legacy_plugin_scan(window, false);
    start_legacy_plugin_scan(window, false);
    EXPECT_EQ(legacy_plugin_scan_generation(window), generation + 1);
    // The first answer starts the queued one; wait for both.
    QTRY_VERIFY_WITH_TIMEOUT(legacy_plugin_scan_generation(window) == generation + 2, 30000);
    finish_background_scan(window);
    // A third scan started by mistake would only show after more events, so the loop runs a little
    // longer before the generation is compared again.
    QTest::qWait(50);
    EXPECT_EQ(legacy_plugin_scan_generation(window), generation + 2);
    int finished = 0;
    for (const QList<QVariant>& call : messages) {
        // Other status bar changes are recorded too, so only calls with the full closing text are
        // counted.
        if (call.front().toString() == QStringLiteral("Plug-in scan finished: 0 available, 3 not usable")) {
            ++finished;
        }
    }
    EXPECT_EQ(finished, 1);
}

TEST_F(LegacyPluginFolders, ARescanSupersedesARunningScanAndNoRootReportsNothingFound) {
    test::WindowHarness harness = harness_with({qpath(fixtures / "missing")});
    MainWindow& window = harness.window();
    start_legacy_plugin_scan(window, true);
    const fs::path late = folder("late");
    test::write_file_bytes(late / "Late.8bf", {'M', 'Z'});
    // The folder list is changed behind the window's back through a separate settings object. The
    // sync makes the new list visible before the rescan reads it.
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("plugins/userFolders"), QStringList{qpath(late)});
    settings.sync();
    rescan_legacy_plugin_folders(window, nullptr);
    EXPECT_FALSE(legacy_plugin_scan_in_flight(window));
    // Taken after the rescan. If an answer from the scan started earlier still came in during the
    // waits below, it must change neither this number nor the single Late entry.
    const int generation = legacy_plugin_scan_generation(window);
    ASSERT_TRUE(wait_for_tracked_background_workers(std::chrono::milliseconds(30000)));
    QTest::qWait(20);
    ASSERT_EQ(legacy_plugin_entries(window).size(), 1u);
    EXPECT_EQ(legacy_plugin_entries(window).front().id, "legacy.photoshop.Late");
    EXPECT_EQ(legacy_plugin_scan_generation(window), generation);

    settings.setValue(QStringLiteral("plugins/userFolders"), QStringList{qpath(fixtures / "missing")});
    settings.sync();
    start_legacy_plugin_scan(window, true);
    finish_background_scan(window);
    // A background scan replaces the list as a whole: the entry found before is gone once its
    // folder is no longer a root.
    EXPECT_TRUE(legacy_plugin_entries(window).empty());
    // With nothing unusable the message ends after the first count, unlike the "3 not usable" form
    // in the queue test.
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Plug-in scan finished: 0 available"));
}

TEST(LegacyPluginRoots, RootsComeInOrderWithoutRepeats) {
    // This test does not use the fixture above, so it switches test mode on itself. That must come
    // before the data path is read on the lines below, or the path would be the user's own.
    QStandardPaths::setTestModeEnabled(true);
    test::ScratchFolder extra{"velmor-legacy-roots"};
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/plugins");
    test::WindowHarness harness([&](QSettings& settings) {
        // The data folder is already a built-in root and is given again as a user folder, to show
        // that it keeps its earlier place and appears once.
        settings.setValue(QStringLiteral("plugins/userFolders"), QStringList{data, qpath(extra.path())});
    });
    const QList<QString> roots = legacy_plugin_scan_roots();
    // More roots may follow, so only a minimum is asserted. It also guards the three index reads
    // below.
    ASSERT_GE(roots.size(), 3);
    EXPECT_EQ(roots[0], QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    EXPECT_EQ(roots[1], data);
    EXPECT_EQ(roots[2], qpath(extra.path()));
    EXPECT_EQ(roots.count(data), 1);
}

// ---- The menu of usable entries and the run command.

LegacyPhotoshopPluginProbe usable(const std::string& name, const std::string& category,
                                  const std::string& architecture = "x64") {
    // A probe written by hand, so the menu and the run command can be tested with usable entries
    // without a real binary and on a platform where probing a file would refuse it.
    LegacyPhotoshopPluginProbe probe;
    probe.kind = VelmorPluginKindFilter;
    probe.supported = true;
    probe.reason = "Usable";
    probe.architecture = architecture;
    probe.display_name = name;
    probe.category = category;
    return probe;
}

// Tests here start from five usable entries registered directly, without a scan. The scratch
// folder is declared before the window harness, so the window is destroyed first and its files
// outlast it.
class LegacyPluginMenu : public ::testing::Test {
protected:
    LegacyPluginMenu() {
        add("a/Soft.8bf", usable("Soft & Smooth...", ""));
        add("a/Gauss64.8bf", usable("Gauss", "Blur", "x64"));
        add("a/Gauss32.8bf", usable("Gauss", "Blur", "x86"));
        // The stem repeats an earlier one, so this entry gets the id "legacy.photoshop.Gauss32.2".
        // It has no 64-bit build in its own folder.
        add("other/Gauss32.8bf", usable("Gauss", "Blur", "x86"));
        add("a/Small.8bf", usable("Motion", "blur"));
    }
    void add(const std::string& name, LegacyPhotoshopPluginProbe probe) {
        fs::create_directories((fixtures / name).parent_path());
        // Sizes differ with the path, so no two of these fold into one.
        test::write_file_bytes(fixtures / name, std::vector<std::uint8_t>(name.begin(), name.end()));
        // The file on disk gives the entry its path and size; what the entry can do comes from the
        // probe passed in.
        add_legacy_plugin_entry(harness.window(), qpath(fixtures / name), std::move(probe), nullptr);
    }
    QAction* action_for(const std::string& id) {
        // The search goes through the category submenus as well. Null means the entry has no
        // action at all, which is how a hidden build is recognised.
        for (QAction* action : harness.window().legacy_plugins_menu()->findChildren<QAction*>()) {
            if (action->objectName() == QStringLiteral("legacyPluginAction") &&
                action->data().toString() == QString::fromStdString(id)) {
                return action;
            }
        }
        return nullptr;
    }
    std::size_t undo_steps() { return harness.window().session().history.undo_states.size(); }

    test::ScratchFolder fixtures{"velmor-legacy-menu"};
    test::WindowHarness harness;
};

TEST_F(LegacyPluginMenu, ListsUsableEntriesByCategoryAndHidesShadowed32BitBuilds) {
    MainWindow& window = harness.window();
    rebuild_legacy_plugins_menu(window);
    rebuild_legacy_plugins_menu(window);  // a rebuild replaces, never adds
    QMenu* menu = window.legacy_plugins_menu();
    const QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 3);
    // Menu texts use & as the mnemonic mark, so a literal one is doubled. The status tip below has
    // no mnemonics: it keeps the single & and drops the trailing dots.
    EXPECT_EQ(top[0]->text(), QStringLiteral("Soft && Smooth..."));
    EXPECT_EQ(top[0]->statusTip(), QStringLiteral("Run the Soft & Smooth plug-in on the active layer"));
    EXPECT_EQ(top[0]->data().toString(), QStringLiteral("legacy.photoshop.Soft"));
    EXPECT_TRUE(top[0]->property("velmor.channelViewBlocked").toBool());
    EXPECT_TRUE(top[0]->property("velmor.commandSearchDataEntry").toBool());
    ASSERT_NE(top[1]->menu(), nullptr);
    ASSERT_NE(top[2]->menu(), nullptr);
    EXPECT_EQ(top[1]->menu()->objectName(), QStringLiteral("legacyPluginCategoryMenu"));
    // Category names are compared with case, so Blur and blur give two menus. Their order is left
    // open, which is why the next lines accept either.
    const QStringList categories{top[1]->text(), top[2]->text()};
    EXPECT_TRUE(categories.contains(QStringLiteral("Blur")) && categories.contains(QStringLiteral("blur")));
    QMenu* upper = top[1]->text() == QStringLiteral("Blur") ? top[1]->menu() : top[2]->menu();
    std::vector<QString> ids;
    for (const QAction* action : upper->actions()) {
        ids.push_back(action->data().toString());
    }
    // The 32-bit build beside the 64-bit one is hidden; the one in another folder stays.
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("legacy.photoshop.Gauss64"),
                                         QStringLiteral("legacy.photoshop.Gauss32.2")}));
    EXPECT_EQ(action_for("legacy.photoshop.Gauss32"), nullptr);
}

TEST_F(LegacyPluginMenu, RepeatTextsFollowTheLastPlugin) {
    MainWindow& window = harness.window();
    QAction repeat;
    QAction settings;
    // The window keeps these two pointers, and both actions are locals of this test while the
    // window belongs to the fixture. They must be taken back at the end, before they are
    // destroyed.
    set_legacy_plugin_repeat_actions(window, &repeat, &settings);
    EXPECT_EQ(repeat.text(), QStringLiteral("Repeat Last Plug-in"));
    EXPECT_EQ(settings.text(), QStringLiteral("Last Plug-in Settings..."));
    EXPECT_FALSE(repeat.isEnabled());
    set_last_legacy_plugin_id(window, "legacy.photoshop.Soft");
    harness.add_blank_document();
    update_legacy_plugin_repeat_actions(window);
    // The plug-in's name "Soft & Smooth..." loses its dots and has its & doubled before it is put
    // into both texts.
    EXPECT_EQ(repeat.text(), QStringLiteral("Repeat Soft && Smooth"));
    EXPECT_EQ(settings.text(), QStringLiteral("Soft && Smooth Settings..."));
    EXPECT_TRUE(repeat.isEnabled());
    set_last_legacy_plugin_id(window, "legacy.photoshop.Gone");
    // The id is looked up at the moment of the run. When no entry has it, the user gets a message
    // and the repeat action is disabled in the same step.
    run_last_legacy_plugin(window, true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("The last plug-in is no longer available"));
    EXPECT_FALSE(repeat.isEnabled());
    set_legacy_plugin_repeat_actions(window, nullptr, nullptr);
}

TEST_F(LegacyPluginMenu, APassingRunShowsTheWindowsOnlyBoxAndChangesNothing) {
    MainWindow& window = harness.window();
    Document document(8, 8, PixelFormat::rgba8());
    document.set_active_layer(document.add_pixel_layer("Paint", PixelBuffer(8, 8, PixelFormat::rgba8()))->id());
    harness.add_document(std::move(document));
    // A copy of the bytes taken before the run, to compare with the layer afterwards.
    const std::vector<std::uint8_t> before = window.document().layers().front().pixels().const_bytes();
    rebuild_legacy_plugins_menu(window);
    QAction* action = action_for("legacy.photoshop.Gauss64");
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->isEnabled());
    const std::size_t steps = undo_steps();
    test::DialogAnswerer answers;
    QString text;
    // The answer has to be registered before the trigger, because the box is modal and trigger
    // does not return until it is closed. The text is copied out while the box is still open.
    answers.expect(QStringLiteral("legacyPluginErrorMessageBox"), [&](QWidget& widget) {
        auto& box = static_cast<QMessageBox&>(widget);
        text = box.text();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Legacy Photoshop Plug-in"));
        EXPECT_EQ(box.buttons().size(), 1);
        box.button(QMessageBox::Ok)->click();
    });
    action->trigger();
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(text, QStringLiteral("Gauss could not run.\n\nLegacy Photoshop plug-ins run on Windows only."));
    // A run that ends in the box must not leave an undo step either, even though it passed all the
    // layer checks.
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_EQ(window.document().layers().front().pixels().const_bytes(), before);
    // An id that is not listed stops without a word.
    run_legacy_plugin(window, QStringLiteral("legacy.photoshop.Nothing"), true);
}

TEST_F(LegacyPluginMenu, LayersThatCannotTakeAPluginAreRefused) {
    MainWindow& window = harness.window();
    const QString eight_bit = QStringLiteral("Select an editable 8-bit pixel layer before running the plug-in");
    // One document per case. A gray 8-bit layer gets the same refusal as a float one, so the bit
    // depth alone is not enough; a locked layer of the right format gets its own message.
    struct Case {
        PixelFormat format;
        bool locked;
        QString message;
    };
    for (const Case& item : {Case{PixelFormat::gray8(), false, eight_bit}, Case{PixelFormat::rgbf32(), false, eight_bit},
                             Case{PixelFormat::rgba8(), true, QStringLiteral("Layer pixels are locked.")}}) {
        Document document(8, 8, item.format);
        Layer* layer = document.add_pixel_layer("Paint", PixelBuffer(8, 8, item.format));
        // The lock and the active layer are set through the document before it is moved into the
        // window.
        set_layer_locks_image_pixels(*layer, item.locked);
        document.set_active_layer(layer->id());
        harness.add_document(std::move(document));
        const std::size_t steps = undo_steps();
        // The first two cases expect the same text, so the old message is cleared first; otherwise
        // the second could pass on what the first left behind.
        window.statusBar()->clearMessage();
        run_legacy_plugin(window, QStringLiteral("legacy.photoshop.Gauss64"), true);
        EXPECT_EQ(window.statusBar()->currentMessage(), item.message);
        EXPECT_EQ(undo_steps(), steps);
    }
    harness.add_document(Document(8, 8, PixelFormat::rgba8()));
    ASSERT_TRUE(window.document().layers().empty());
    run_legacy_plugin(window, QStringLiteral("legacy.photoshop.Gauss64"), true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Select a pixel layer before running the plug-in"));
}

TEST_F(LegacyPluginMenu, TwoLayersGetTheOneLayerBoxAndATextLayerTheRasterizeQuestion) {
    MainWindow& window = harness.window();
    Document document(16, 16, PixelFormat::rgba8());
    document.add_pixel_layer("One", PixelBuffer(16, 16, PixelFormat::rgba8()));
    const std::uint64_t text = test::add_text_layer(document, "Title", 1, 1)->id();
    // Only the text layer is selected. The document has two layers, but the selection counts, so
    // the question is about rasterizing.
    document.set_active_layer(text);
    harness.add_document(std::move(document));
    const std::size_t steps = undo_steps();

    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("rasterizeOrConvertMessageBox"),
                   [](QWidget& widget) { static_cast<QMessageBox&>(widget).button(QMessageBox::Cancel)->click(); });
    run_legacy_plugin(window, QStringLiteral("legacy.photoshop.Soft"), true);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(answers.answered(), std::vector<QString>{QStringLiteral("rasterizeOrConvertMessageBox")});
    // Cancel ends the run: the layer is still text and no undo step was made.
    EXPECT_TRUE(layer_is_text(*window.document().find_layer(text)));
    EXPECT_EQ(undo_steps(), steps);

    // Now both layers are selected, the text layer among them, and the run stops at the one-layer
    // box.
    window.select_all_layers();
    QString box_text;
    answers.expect(QStringLiteral("legacyPluginOneLayerMessageBox"), [&](QWidget& widget) {
        box_text = static_cast<QMessageBox&>(widget).text();
        static_cast<QMessageBox&>(widget).button(QMessageBox::Ok)->click();
    });
    run_legacy_plugin(window, QStringLiteral("legacy.photoshop.Soft"), true);
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(box_text, QStringLiteral("Plug-ins work on one layer at a time. Select a single layer and run it again."));
}

TEST_F(LegacyPluginMenu, QuickMaskAndChannelViewsRefuseFirst) {
    MainWindow& window = harness.window();
    harness.add_blank_document();
    window.active_canvas()->set_quick_mask_active(true);
    run_legacy_plugin(window, QStringLiteral("legacy.photoshop.Soft"), true);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Filters are unavailable in Quick Mask mode"));
    // The two states are tried one at a time. Quick Mask is switched off first, so the second
    // refusal can only come from the channel view.
    window.active_canvas()->set_quick_mask_active(false);
    window.active_canvas()->set_component_channel_preview(LayerEditTarget::RedComponent);
    run_legacy_plugin(window, QStringLiteral("legacy.photoshop.Soft"), true);
    EXPECT_EQ(window.statusBar()->currentMessage(),
              QStringLiteral("Filters are unavailable while viewing a document channel"));
}

}  // namespace
}  // namespace velmor::ui
