// The start panel on its own, with preferences in a folder of the test: the
// recent list it keeps, its sort order and direction with their texts and
// stored keys, the sizes it takes, and what it hides without recent files.

#include "ui/window/start/start_panel.h"

#include "support/scratch_folder.h"
#include "ui/recent/recent_file_list.h"
#include "ui/shell/preferences.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>

namespace velmor::ui {
namespace {

// Drives a start panel without a main window and checks its recent list, its sort controls and
// what they store. The fixture points the preferences at a scratch folder before a panel is built,
// because the panel takes its stored sort order when it is constructed. Tests feed it paths and
// sizes, press its buttons and actions by object name, and read the list back row by row. A
// rebuild counter tells a refreshed list from one that was built anew.
class StartPanelTest : public ::testing::Test {
protected:
    test::ScratchFolder settings_folder{"velmor-start-panel"};
    QString root = QString::fromStdString(settings_folder.path().string());

    void SetUp() override {
        set_app_settings_root(root);
        qputenv("VELMOR_SETTINGS_DIR", root.toUtf8());
    }
    // Undoes both settings, so that later tests in this process do not look for preferences in a
    // scratch folder that has been removed.
    void TearDown() override {
        qunsetenv("VELMOR_SETTINGS_DIR");
        set_app_settings_root(QString());
    }
    // The files are never created; these tests treat a path as text only.
    QString path(const QString& name) const { return root + QStringLiteral("/files/") + name; }
    // Reads the paths in the order of the rows, so that a comparison checks the sorting as well as
    // the content.
    static QStringList shown(const StartPanel& panel) {
        QStringList paths;
        for (int row = 0; row < panel.recent_list().count(); ++row) {
            paths.append(panel.recent_list().item(row)->data(kRecentPathRole).toString());
        }
        return paths;
    }
    // Finds the action by its object name; the result is null if no action below the panel has it.
    static QAction* action(StartPanel& panel, const char* name) {
        return panel.findChild<QAction*>(QString::fromLatin1(name));
    }
};

TEST_F(StartPanelTest, KeepsTheFirstFiveHundredAndRebuildsOnlyOnChange) {
    StartPanel panel(nullptr);
    QList<QString> many;
    for (int i = 0; i < 600; ++i) {
        many.append(path(QStringLiteral("f%1.png").arg(i)));
    }
    panel.set_recent_files(many);
    // Of f0.png to f599.png the first 500 stay, so the last one kept is f499.png and the tail is
    // dropped.
    ASSERT_EQ(panel.recent_files().size(), 500);
    EXPECT_EQ(panel.recent_files().last(), many[499]);
    const int rebuilds = panel.recent_rebuilds_for_testing();
    // The list kept from the 600 paths equals these 500, so setting them directly is no change.
    panel.set_recent_files(many.mid(0, 500));
    // The same files written relative to the working folder.
    QList<QString> relative;
    for (const QString& each : many.mid(0, 500)) {
        // Different text for the same files. The paths must be made absolute before they are
        // compared, or this would count as a change and cost a rebuild.
        relative.append(QDir::current().relativeFilePath(each));
    }
    panel.set_recent_files(relative);
    EXPECT_EQ(panel.recent_rebuilds_for_testing(), rebuilds);
}

TEST_F(StartPanelTest, WithoutRecentFilesTheSectionIsHidden) {
    StartPanel panel(nullptr);
    panel.resize(900, 700);
    // Qt reports the children of a hidden window as not visible, so the panel must be shown before
    // these checks mean anything.
    panel.show();
    panel.set_recent_files({path(QStringLiteral("a.png"))});
    auto* section = panel.findChild<QWidget*>(QStringLiteral("startPanelRecentSection"));
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isVisible());
    panel.set_recent_files({});
    EXPECT_FALSE(section->isVisible());
    // The filter field disappears along with the section, so there is no field left that filters
    // nothing.
    EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("startPanelRecentFilterEdit"))->isVisible());

    auto* status = panel.findChild<QLabel*>(QStringLiteral("startPanelUpdateStatus"));
    panel.set_update_status(QStringLiteral("Checking for updates..."));
    EXPECT_TRUE(status->isVisible());
    // An empty text hides the status line instead of leaving a blank row.
    panel.set_update_status(QString());
    EXPECT_FALSE(status->isVisible());
}

TEST_F(StartPanelTest, SortOrderDirectionAndTheirStoredKeys) {
    StartPanel panel(nullptr);
    QSignalSpy sizes_wanted(&panel, &StartPanel::recent_file_sizes_wanted);
    auto* direction = panel.findChild<QToolButton*>(QStringLiteral("startPanelRecentSortDirectionButton"));
    auto* sort = panel.findChild<QToolButton*>(QStringLiteral("startPanelRecentSortButton"));
    // Nothing has been stored in the fresh folder, so this is the default: the recent order with
    // the arrow pointing down.
    EXPECT_EQ(sort->text(), QStringLiteral("Sort: Recent"));
    EXPECT_EQ(direction->text(), QString(QChar(0x2193)));

    direction->click();
    EXPECT_EQ(direction->text(), QString(QChar(0x2191)));
    EXPECT_EQ(direction->toolTip(), QStringLiteral("Oldest first. Click to reverse the order."));
    EXPECT_EQ(direction->accessibleName(), QStringLiteral("Sort direction: Oldest first"));
    // The choice is written at the click, not when the panel closes.
    EXPECT_TRUE(app_settings().value(QStringLiteral("startPanel/recentFilesSortReversed")).toBool());

    // Ordering by size needs the sizes, and the panel asks for them by signal. The reversal made
    // in the recent order is dropped at the same time.
    action(panel, "startPanelRecentSortSizeAction")->trigger();
    EXPECT_EQ(sizes_wanted.count(), 1);
    EXPECT_FALSE(panel.recent_sort_reversed());
    action(panel, "startPanelRecentSortSizeAction")->trigger();
    direction->click();
    // Neither choosing the size order again nor turning its direction asks for the sizes a second
    // time.
    EXPECT_EQ(sizes_wanted.count(), 1);
    // Size normally starts with the largest, so the reversed order is smallest first.
    EXPECT_EQ(direction->toolTip(), QStringLiteral("Smallest first. Click to reverse the order."));

    // A new order starts in its normal direction; the checked one keeps it.
    action(panel, "startPanelRecentSortNameAction")->trigger();
    EXPECT_EQ(panel.recent_sort_key(), RecentFileSortKey::name);
    EXPECT_FALSE(panel.recent_sort_reversed());
    EXPECT_EQ(direction->toolTip(), QStringLiteral("A to Z. Click to reverse the order."));
    direction->click();
    // Triggering the order that is already chosen must neither reset the direction nor uncheck the
    // action.
    action(panel, "startPanelRecentSortNameAction")->trigger();
    EXPECT_TRUE(panel.recent_sort_reversed());
    EXPECT_TRUE(action(panel, "startPanelRecentSortNameAction")->isChecked());
    EXPECT_EQ(app_settings().value(QStringLiteral("startPanel/recentFilesSortKey")).toString(), QStringLiteral("name"));
}

TEST_F(StartPanelTest, AStoredTokenInTheWrongCaseGivesTheRecentOrder) {
    {
        QSettings settings = app_settings();
        // The stored word is matched with its case, so "Size" is unknown and the panel falls back
        // to the recent order.
        settings.setValue(QStringLiteral("startPanel/recentFilesSortKey"), QStringLiteral("Size"));
        settings.sync();
    }
    StartPanel panel(nullptr);
    EXPECT_EQ(panel.recent_sort_key(), RecentFileSortKey::recent);
    {
        QSettings settings = app_settings();
        // A lowercase word stored in the same way is accepted, which shows that the capital letter
        // caused the fallback above.
        settings.setValue(QStringLiteral("startPanel/recentFilesSortKey"), QStringLiteral("type"));
        settings.sync();
    }
    StartPanel typed(nullptr);
    EXPECT_EQ(typed.recent_sort_key(), RecentFileSortKey::type);
}

TEST_F(StartPanelTest, SizesOrderAndBadgeTheList) {
    StartPanel panel(nullptr);
    const QString a = path(QStringLiteral("a.png"));
    const QString b = path(QStringLiteral("b.png"));
    const QString c = path(QStringLiteral("c.png"));
    const QString d = path(QStringLiteral("d.png"));
    panel.set_recent_files({a, b, c, d});
    // b has no known size, and a and d are equal, so the order of ties and of missing sizes can be
    // seen.
    const QHash<QString, long long> sizes{{a, 10}, {c, 30}, {d, 10}};

    // In the name order sizes change nothing that shows.
    action(panel, "startPanelRecentSortNameAction")->trigger();
    int rebuilds = panel.recent_rebuilds_for_testing();
    panel.set_recent_file_sizes(sizes);
    EXPECT_EQ(panel.recent_rebuilds_for_testing(), rebuilds);
    EXPECT_EQ(panel.recent_list().item(0)->data(kRecentBadgeRole).toString(), QString());

    action(panel, "startPanelRecentSortSizeAction")->trigger();
    // Largest first gives c with 30. Then come a and d, which tie at 10 and keep their order from
    // the recent list, and b without a size comes last.
    EXPECT_EQ(shown(panel), (QStringList{c, a, d, b}));
    EXPECT_EQ(panel.recent_list().item(0)->data(kRecentBadgeRole).toString(), QStringLiteral("30 B"));
    EXPECT_EQ(panel.recent_list().item(3)->data(kRecentBadgeRole).toString(), QString());
    panel.findChild<QToolButton*>(QStringLiteral("startPanelRecentSortDirectionButton"))->click();
    // Reversing does not simply flip the rows: a still comes before d in the tie, and b stays last
    // instead of moving to the front.
    EXPECT_EQ(shown(panel), (QStringList{a, d, c, b}));

    // New sizes that keep the order only refresh the badges.
    rebuilds = panel.recent_rebuilds_for_testing();
    // Smallest first still gives a with 11, d with 12 and c with 30, so the rows stay and only the
    // texts of their badges change.
    panel.set_recent_file_sizes({{a, 11}, {c, 30}, {d, 12}});
    EXPECT_EQ(panel.recent_rebuilds_for_testing(), rebuilds);
    EXPECT_EQ(panel.recent_list().item(0)->data(kRecentBadgeRole).toString(), QStringLiteral("11 B"));
    panel.set_recent_file_sizes({{a, 50}, {c, 30}, {d, 12}});
    // With a at 50 the order becomes d, c, a, b, and the list is rebuilt exactly once.
    EXPECT_EQ(panel.recent_rebuilds_for_testing(), rebuilds + 1);
    EXPECT_EQ(shown(panel), (QStringList{d, c, a, b}));
}

}  // namespace
}  // namespace velmor::ui
