// The home screen in the real window: shown while no document is open, fed
// with the recent files written by other programs, driven with the keyboard
// and mouse, and its choices kept in the preferences.

#include "ui/window/start/start_panel.h"

#include "formats/own_codec_test_support.h"
#include "support/window_harness.h"
#include "ui/recent/recent_file_list.h"
#include "ui/recent/recent_history.h"
#include "ui/recent/recent_thumbnail_cache.h"
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <filesystem>

namespace velmor::ui {
namespace {

using velmor::test::run_command;
using velmor::test::shell_quoted;

// Runs the home screen inside a complete main window, from the stored history to an opened
// document. Before each test the fixture makes small real files of several formats, waits for the
// window to build its panel, writes the paths into the shared history and has the window reload
// it. The tests then use the keyboard and mouse as a person would, and check the rows, the active
// document and the stored settings. Opening a file and changing the history may finish later, so
// those tests wait for the result instead of checking at once.
class StartPanelWindow : public ::testing::Test {
protected:
    velmor::test::ScratchFolder scratch{"velmor-start-panel-window"};
    std::unique_ptr<test::WindowHarness> harness;
    QList<QString> paths;

    // Runs a command in which %o stands for the quoted path of the new file, and returns that
    // path. The check is an EXPECT because the function returns a value.
    QString made(const std::string& name, const std::string& command) {
        const auto path = scratch / name;
        std::string line = command;
        // The search starts at the front again after each replacement, so a path must not itself
        // contain %o.
        for (std::size_t at = line.find("%o"); at != std::string::npos; at = line.find("%o")) {
            line.replace(at, 2, shell_quoted(path));
        }
        EXPECT_EQ(run_command(line + " 2>&1").status, 0) << line;
        return QString::fromStdString(path.string());
    }

    void SetUp() override {
        // Only an ingredient: it becomes the merged image inside drawing.ora and is not put in the
        // history.
        made("merged.png", "/usr/bin/convert -size 40x30 xc:orange %o");
        // Newest first, as the history keeps them.
        paths = {
            made("photo.jpg", "/usr/bin/convert -size 64x48 xc:red %o"),
            made("Shot.png", "/usr/bin/convert -size 64x48 xc:blue %o"),
            made("scan.tif", "/usr/bin/convert -size 64x48 xc:green %o"),
            made("layers.psd", "/usr/bin/convert -size 64x48 xc:yellow %o"),
            made("drawing.ora",
                 "python3 -c 'import sys, zipfile\n"
                 "z = zipfile.ZipFile(sys.argv[1], \"w\")\n"
                 "z.writestr(zipfile.ZipInfo(\"mimetype\"), \"image/openraster\")\n"
                 "z.write(sys.argv[2], \"mergedimage.png\", zipfile.ZIP_DEFLATED)\n"
                 "z.close()' %o " +
                     shell_quoted(scratch / "merged.png")),
            made("tree.kra", "cp " + shell_quoted(VELMOR_TEST_DATA_DIR "/kra/tree.kra") + " %o"),
        };
        // Takes the first .xcf file the directory yields, whose order is unspecified, so tests
        // must not rely on which one it is. It is copied under a fixed name, and the list simply
        // stays shorter if there is none.
        const auto xcf = std::filesystem::directory_iterator(VELMOR_TEST_DATA_DIR "/xcf");
        for (const auto& entry : xcf) {
            if (entry.path().extension() == ".xcf") {
                paths.append(made("old.xcf", "cp " + shell_quoted(entry.path()) + " %o"));
                break;
            }
        }
        harness = std::make_unique<test::WindowHarness>();
        // The panel is not there as soon as the window is; it is built once the event loop runs.
        // The helpers below go through it, so the setup stops here if it does not appear.
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel() != nullptr; }, 5000));
        QSettings settings = recent_history_settings();
        settings.setValue(QString::fromLatin1(kRecentFilesKey), QStringList(paths));
        // Written out before the window is told to reload, as another program would leave it.
        settings.sync();
        (void)window().reload_recent_history();
    }
    // Closes the window while the scratch folder with its files still exists.
    void TearDown() override { harness.reset(); }

    MainWindow& window() { return harness->window(); }
    // Looked up at each call instead of being stored, since the window builds the panel only after
    // a while; until then the answer is null.
    StartPanel* panel() { return window().findChild<StartPanel*>(QStringLiteral("startPanel")); }
    template <typename T>
    T* part(const char* name) {
        // Both the type and the object name must match, otherwise the answer is null.
        return panel()->findChild<T*>(QString::fromLatin1(name));
    }
    RecentFileList& list() { return panel()->recent_list(); }
    QStringList shown_paths() {
        QStringList shown;
        for (int row = 0; row < list().count(); ++row) {
            shown.append(list().item(row)->data(kRecentPathRole).toString());
        }
        return shown;
    }
    // Reads the stored history and not the rows, so a change is seen only once it has reached the
    // settings.
    QStringList history() { return read_recent_history(QString::fromLatin1(kRecentFilesKey)); }
};

TEST_F(StartPanelWindow, ShowsWhileNoDocumentIsOpen) {
    ASSERT_TRUE(panel()->isVisible());
    // The panel covers the whole area where the document tabs would be.
    EXPECT_EQ(panel()->geometry(), window().findChild<QTabWidget*>(QStringLiteral("documentTabs"))->rect());
    EXPECT_EQ(shown_paths(), QStringList(paths));
    harness->add_blank_document();
    EXPECT_FALSE(panel()->isVisible());
    // Closing with the confirmation already given keeps a question to the user from holding up the
    // test.
    window().close_document_session(window().session(), MainWindow::CloseConfirmation::confirmed);
    EXPECT_TRUE(panel()->isVisible());
}

TEST_F(StartPanelWindow, FilterSortAndViewAreDrivenAndKept) {
    auto* filter = part<QLineEdit>("startPanelRecentFilterEdit");
    ASSERT_NE(filter, nullptr);
    filter->setFocus();
    // The filter takes wildcards and ignores case: of the files made, only Shot.png ends in .png.
    QTest::keyClicks(filter, QStringLiteral("*.PNG"));
    EXPECT_EQ(shown_paths(), QStringList{paths[1]});
    // Escape leaves the field and keeps the text.
    QTest::keyClick(filter, Qt::Key_Escape);
    EXPECT_FALSE(filter->hasFocus());
    EXPECT_EQ(filter->text(), QStringLiteral("*.PNG"));
    filter->clear();
    QTest::keyClicks(filter, QStringLiteral("zzz"));
    // The single row is a notice and not a file, which is why Return must open nothing.
    ASSERT_EQ(list().count(), 1);
    EXPECT_EQ(list().item(0)->text(), QStringLiteral("No matching recent files"));
    QTest::keyClick(filter, Qt::Key_Return);
    // Opening may be put off to a later turn of the event loop, so it gets time to happen before
    // its absence is checked.
    QTest::qWait(20);
    EXPECT_FALSE(window().has_active_document());
    filter->clear();

    auto* by_name = panel()->findChild<QAction*>(QStringLiteral("startPanelRecentSortNameAction"));
    ASSERT_NE(by_name, nullptr);
    by_name->trigger();
    // Case is ignored here as well: if capitals sorted first, Shot.png would stand before
    // drawing.ora.
    EXPECT_EQ(shown_paths().first(), paths[4]);  // drawing.ora
    EXPECT_EQ(harness->setting(QStringLiteral("startPanel/recentFilesSortKey")).toString(), QStringLiteral("name"));
    auto* direction = part<QToolButton>("startPanelRecentSortDirectionButton");
    QTest::mouseClick(direction, Qt::LeftButton);
    EXPECT_EQ(direction->text(), QString(QChar(0x2191)));
    EXPECT_EQ(direction->toolTip(), QStringLiteral("Z to A. Click to reverse the order."));
    EXPECT_EQ(shown_paths().first(), paths[5]);  // tree.kra
    EXPECT_TRUE(harness->setting(QStringLiteral("startPanel/recentFilesSortReversed")).toBool());
    // The type order badges each entry with its suffix.
    panel()->findChild<QAction*>(QStringLiteral("startPanelRecentSortTypeAction"))->trigger();
    // The name order was reversed just above, and a newly chosen order starts unreversed.
    EXPECT_FALSE(panel()->recent_sort_reversed());
    // By suffix, jpg comes before kra, ora, png, psd, tif and xcf, so photo.jpg leads, with its
    // badge in capitals.
    EXPECT_EQ(list().item(0)->data(kRecentBadgeRole).toString(), QStringLiteral("JPG"));

    QTest::mouseClick(part<QToolButton>("startPanelRecentListViewButton"), Qt::LeftButton);
    EXPECT_FALSE(list().grid_active());
    EXPECT_FALSE(harness->setting(QStringLiteral("startPanel/recentFilesGridView")).toBool());
    QTest::mouseClick(part<QToolButton>("startPanelRecentGridViewButton"), Qt::LeftButton);
    EXPECT_TRUE(list().grid_active());
    EXPECT_TRUE(harness->setting(QStringLiteral("startPanel/recentFilesGridView")).toBool());
}

TEST_F(StartPanelWindow, GridCellsGetThumbnailsOfEveryKind) {
    panel()->set_recent_grid_view(true);
    // Four columns and a height of 900 give the few files room, so that their cells are painted
    // without scrolling.
    list().resize(list().width_for_grid_columns(4), 900);
    // Grabbing the list makes it paint its cells at once, before the wait for the cache.
    list().grab();
    RecentThumbnailCache& cache = panel()->thumbnail_cache();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cache.busy(); }, 60000));
    QCoreApplication::sendPostedEvents();
    // A second paint and wait pick up requests that are made only after the first results have
    // arrived.
    list().grab();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cache.busy(); }, 60000));
    QCoreApplication::sendPostedEvents();
    for (const QString& path : paths) {
        EXPECT_EQ(cache.state(path), RecentThumbnailCache::State::ready)
            << path.toStdString() << ": " << cache.reason_text(path).toStdString();
    }
    // Stops before the pixel below is read through a null pointer.
    ASSERT_NE(cache.image(paths[4]), nullptr);
    // The mask drops the alpha byte and leaves orange as FFA500. The archive holds nothing but its
    // type entry and mergedimage.png, so the colour can only come from that picture.
    EXPECT_EQ(cache.image(paths[4])->pixel(10, 10) & 0xFFFFFF, 0xFFA500u);  // the stored merged image
}

TEST_F(StartPanelWindow, KeyboardRowsOpenOnlyWithAPlainReturn) {
    auto* filter = part<QLineEdit>("startPanelRecentFilterEdit");
    // Types a filter and removes it again, so the list has been narrowed and refilled before the
    // keyboard is used on it.
    QTest::keyClicks(filter, QStringLiteral("photos/none"));
    filter->clear();
    list().setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return list().hasFocus(); }, 2000));
    list().select_keyboard_path(paths[0], 0);
    QTest::keyClick(&list(), Qt::Key_Return, Qt::ShiftModifier);
    // The last argument marks the event as an automatic repeat: a Return key still held down must
    // not open a file.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
    QCoreApplication::sendEvent(&list(), &repeat);
    // Leaves time for a wrongly started opening to show itself.
    QTest::qWait(20);
    EXPECT_FALSE(window().has_active_document());
    // The Enter key of the number pad always carries the keypad modifier, so it has to count as
    // plain although a modifier is set.
    QTest::keyClick(&list(), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().has_active_document(); }, 10000));
    EXPECT_EQ(window().session().file_path, paths[0]);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(StartPanelWindow, ReturnInTheFilterOpensTheTopMatch) {
    auto* filter = part<QLineEdit>("startPanelRecentFilterEdit");
    filter->setFocus();
    // Only scan.tif contains this text, so the top match is known without regard to the sort
    // order.
    QTest::keyClicks(filter, QStringLiteral("scan"));
    QTest::keyClick(filter, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window().has_active_document(); }, 10000));
    EXPECT_EQ(window().session().file_path, paths[2]);
}

TEST_F(StartPanelWindow, RemoveAndClearChangeTheHistory) {
    panel()->set_recent_grid_view(false);
    // The remove button is not a widget but an area within the row, so its place is worked out
    // from the row's rectangle and the mouse events go to the viewport.
    const QRect row = list().visualItemRect(list().item(2));
    const QPoint button = list().remove_button_rect_in(row).center();
    QTest::mousePress(list().viewport(), Qt::LeftButton, {}, button);
    QTest::mouseRelease(list().viewport(), Qt::LeftButton, {}, button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !history().contains(paths[2]); }, 5000));
    // Exactly one entry is gone; the others stay in the stored history.
    EXPECT_EQ(history().size(), paths.size() - 1);
    EXPECT_FALSE(shown_paths().contains(paths[2]));

    test::DialogAnswerer answers;
    // The answer has to be arranged before the click, because the message box holds up the click
    // until it is closed.
    answers.expect(QStringLiteral("clearRecentFilesMessageBox"), [](QWidget& box) {
        auto* confirm = box.findChild<QPushButton*>(QStringLiteral("clearRecentFilesConfirmButton"));
        ASSERT_NE(confirm, nullptr);
        confirm->click();
    });
    QTest::mouseClick(part<QToolButton>("startPanelRecentClearButton"), Qt::LeftButton);
    // Without this check the test could not tell a confirmed question from one that was never
    // asked.
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(history().isEmpty());
    // With the history empty, the whole section goes, as it does when the panel is given an empty
    // list.
    EXPECT_FALSE(part<QWidget>("startPanelRecentSection")->isVisible());
}

// An agent's hidden workspace is marked unattended before its first event-loop turn: it shows nobody the
// person's recent files and reads none of them.
TEST(StartPanelWorkspace, AnUnattendedWindowBuildsNoHomeScreen) {
    // The attended round is the control: it shows that the wait is long enough for a home screen
    // to be built, so its absence in the other round means something.
    for (const bool unattended : {true, false}) {
        test::WindowHarness harness(false);
        // Has to come before the wait below, in which the event loop runs and the panel would be
        // built.
        harness.window().set_unattended_automation(unattended);
        QTest::qWait(50);
        EXPECT_EQ(harness.window().findChild<StartPanel*>(QStringLiteral("startPanel")) == nullptr, unattended)
            << unattended;
    }
}

}  // namespace
}  // namespace velmor::ui
