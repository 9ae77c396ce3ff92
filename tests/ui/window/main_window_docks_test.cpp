// The window's panel column: the nine panels in the default arrangement, the
// column beside the canvas area and the History panel in its dock.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/panels/panel_column.h"
#include "ui/window/history_panel.h"

namespace velmor::ui {
namespace {

// The cast gives null when the central widget is of another type, so the first test to use the
// splitter asserts on it before reading its widgets.
QSplitter* workspace_splitter(MainWindow& window) { return qobject_cast<QSplitter*>(window.centralWidget()); }

// Compares three views of the same column. The nine panels make six sections, because Color and
// Palette share one and Layers, Channels and Paths share another: 9 - 1 - 2 = 6. A tabbed section
// goes by the id of its first tab, so "paletteDock" is in the panel list and the tab groups but
// not in the section order.
TEST(MainWindowDocks, TheDefaultArrangement) {
    test::WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the column
    PanelColumn* column = harness.window().panel_column();
    ASSERT_NE(column, nullptr);
    // The list comparison is ordered, so moving a panel fails here even when none is added or
    // lost.
    EXPECT_EQ(column->panel_ids(),
              QStringList({"colorDock", "paletteDock", "layersDock", "channelsDock", "pathsDock", "propertiesDock",
                           "infoDock", "historyDock", "assetsDock"}));
    EXPECT_EQ(column->section_order(),
              QStringList({"colorDock", "layersDock", "propertiesDock", "infoDock", "historyDock", "assetsDock"}));
    EXPECT_EQ(column->tab_groups(), QList<QStringList>({{"colorDock", "paletteDock"},
                                                        {"layersDock", "channelsDock", "pathsDock"}}));
    for (const char* id : {"colorDock", "layersDock"}) {
        EXPECT_TRUE(column->panel_in_front(id)) << id;
        EXPECT_TRUE(column->panel_expanded(id)) << id;
    }
    // Collapsed is not hidden: these sections stay visible, so that their header with the expand
    // button can still be reached.
    for (const char* id : {"propertiesDock", "infoDock", "historyDock"}) {
        EXPECT_FALSE(column->panel_expanded(id)) << id;
        EXPECT_TRUE(column->section_widget(id)->isVisible()) << id;
    }
    // Assets is the third state: the column knows the panel, but its whole section is hidden,
    // header included.
    EXPECT_TRUE(column->has_panel("assetsDock"));
    EXPECT_FALSE(column->panel_visible("assetsDock"));
    EXPECT_FALSE(column->section_widget("assetsDock")->isVisible());

    // Titles and the contents by their names.
    EXPECT_EQ(column->title_label("historyDock")->text(), "History");
    EXPECT_EQ(column->tab_bar("colorDock")->tabText(1), "Palette");
    // findChild searches the whole subtree and does not care about visibility, so this also finds
    // the contents of collapsed sections, of tabs at the back and of the hidden Assets panel. All
    // of them must exist as soon as the window is up.
    for (const char* name : {"layersPanel", "channelPanel", "pathsPanel", "historyPanel", "propertiesScrollArea",
                             "infoPanel", "colorPanel", "palettePanel", "assetsPanel"}) {
        EXPECT_NE(column->findChild<QWidget*>(name), nullptr) << name;
    }
    // Sharing a parent with the title label places the button in the header of the Layers section,
    // not inside the panel's contents.
    QWidget* settings = column->findChild<QWidget*>("layersPanelSettingsButton");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->parentWidget(), column->title_label("layersDock")->parentWidget());
}

TEST(MainWindowDocks, TheColumnStandsBesideTheCanvasArea) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    PanelColumn* column = window.panel_column();
    QSplitter* workspace = workspace_splitter(window);
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->widget(0), window.findChild<QTabWidget*>("documentTabs"));
    EXPECT_EQ(workspace->widget(1), column);
    // A QSplitter has one handle per widget, and handle 0 is always hidden. The one the user drags
    // between the canvas area and the column is therefore handle 1.
    EXPECT_EQ(workspace->handle(1)->objectName(), "rightDockResizeHandle");
    // With both sides not collapsible, a drag stops at a widget's minimum size instead of snapping
    // it to zero.
    EXPECT_FALSE(workspace->isCollapsible(0));
    EXPECT_FALSE(workspace->isCollapsible(1));
    EXPECT_EQ(column->objectName(), "panelColumn");
    EXPECT_GE(column->minimumWidth(), 120);
    EXPECT_GE(column->width(), 120);
    // QRect::right() is left + width - 1, the last pixel inside. A canvas area from 0 with width
    // 800 ends at 799, so the column has to start at 800 or later.
    EXPECT_GT(column->geometry().left(), workspace->widget(0)->geometry().right());
    EXPECT_EQ(column->findChild<QSplitter*>("panelColumnSplitter")->handleWidth(), 5);

    QToolButton* layers = window.findChild<QToolButton*>("layersDockCollapseButton");
    ASSERT_NE(layers, nullptr);
    EXPECT_EQ(layers->size(), QSize(18, 18));
    // The text shows the present state and the tooltip the action on offer: "v" on an expanded
    // section offers to collapse it, ">" on a collapsed one to expand it.
    EXPECT_EQ(layers->text(), "v");
    EXPECT_EQ(layers->toolTip(), "Collapse panel");
    QToolButton* history = window.findChild<QToolButton*>("historyDockCollapseButton");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->text(), ">");
    EXPECT_EQ(history->toolTip(), "Expand panel");

    // The Properties scroll area is its own holder.
    QWidget* properties = column->panel_page("propertiesDock");
    // Properties brings its own scroll area, so its page must not wrap it in the overflow one,
    // which would nest two scroll areas. History has no such area and does get the wrapper.
    EXPECT_EQ(properties->findChild<QScrollArea*>("rightDockOverflowScroll"), nullptr);
    EXPECT_EQ(properties->findChild<QScrollArea*>("propertiesScrollArea")->parentWidget(), properties);
    EXPECT_NE(column->panel_page("historyDock")->findChild<QScrollArea*>("rightDockOverflowScroll"), nullptr);
}

TEST(MainWindowDocks, ExpandingHistoryByItsButtonGivesItsPreferredHeight) {
    test::WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the column
    PanelColumn* column = harness.window().panel_column();
    QSplitter* splitter = column->splitter();
    // Reads the sizes anew on each call, so it can be used before and after a click. A section
    // that is not in the splitter has index -1, for which value() returns 0 instead of failing.
    const auto size_of = [&](const char* id) {
        return splitter->sizes().value(splitter->indexOf(column->section_widget(id)));
    };
    // A collapsed section without tabs is exactly as high as its header, the title label's parent.
    const int collapsed = size_of("historyDock");
    EXPECT_EQ(collapsed, column->title_label("historyDock")->parentWidget()->sizeHint().height());
    // The Color section is capped at 280.
    EXPECT_LE(size_of("colorDock"), 280);

    // Collapsing one tab of the Color group collapses the group.
    QTest::mouseClick(column->collapse_button("paletteDock"), Qt::LeftButton);
    // The click went to Palette's button, yet Color reports the change: the expanded state belongs
    // to the group, not to the single tab.
    EXPECT_FALSE(column->panel_expanded("colorDock"));
    // A collapsed group keeps its tab bar below the header, so its height is the sum of both
    // hints.
    const int group_collapsed = column->title_label("colorDock")->parentWidget()->sizeHint().height() +
                                column->tab_bar("colorDock")->sizeHint().height();
    EXPECT_EQ(size_of("colorDock"), group_collapsed);
    // In a window that fits the 800-pixel screen, the room History takes comes from above the other floors.
    QTest::mouseClick(column->collapse_button("historyDock"), Qt::LeftButton);
    EXPECT_TRUE(column->panel_expanded("historyDock"));
    // An exact height, not a lower bound: expanding gives the panel its preferred 190 pixels
    // rather than a share of the free space.
    EXPECT_EQ(size_of("historyDock"), 190);
    EXPECT_TRUE(harness.window().history_panel()->isVisible());
}

// Presses on the handle's centre, moves by dx and releases.
void drag_handle(QWidget* handle, int dx) {
    const QPointF local = handle->rect().center();
    const QPointF global = handle->mapToGlobal(local);
    const QPointF offset(dx, 0);
    // The button arguments differ by event type. A press and a release name the button that
    // changed, while a move names none and reports the left button as held; without that held
    // button the splitter handle ignores the move.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once, so the new sizes can be read as soon as the helper returns.
    QApplication::sendEvent(handle, &press);
    QMouseEvent move(QEvent::MouseMove, local + offset, global + offset, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + offset, global + offset, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

TEST(MainWindowDocks, ASplitterDragCollapsesNeitherSide) {
    test::WindowHarness harness;
    harness.add_blank_document();  // the start screen hides the column
    MainWindow& window = harness.window();
    QSplitter* workspace = workspace_splitter(window);
    QWidget* canvas_area = workspace->widget(0);
    PanelColumn* column = window.panel_column();
    const int before = column->width();

    // The column is on the right, so moving the handle left by 100 widens it by exactly 100.
    drag_handle(workspace->handle(1), -100);
    EXPECT_EQ(column->width(), before + 100);

    // Far more than the window's width, so the drag runs into the limit: the column stops at its
    // minimum and stays visible.
    drag_handle(workspace->handle(1), 5000);
    EXPECT_GE(column->width(), 120);
    EXPECT_TRUE(column->isVisible());
    // The same in the other direction, where the canvas area is the side that must survive.
    drag_handle(workspace->handle(1), -5000);
    EXPECT_GT(canvas_area->width(), 0);
    EXPECT_TRUE(canvas_area->isVisible());
    EXPECT_GE(column->width(), 120);
    EXPECT_EQ(workspace->sizes().size(), 2);
    // A size of 0 is how QSplitter reports a collapsed widget.
    EXPECT_GT(workspace->sizes().value(0), 0);
}

// Answers a few of the window's texts in another language.
class PanelTitleTranslator : public QTranslator {
public:
    // A QTranslator with no file loaded counts as empty, and installTranslator returns false for
    // an empty one without announcing a language change. The override is what makes this
    // translator take effect.
    [[nodiscard]] bool isEmpty() const override { return false; }
    [[nodiscard]] QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                                    int /*n*/) const override {
        // Wrapping the pointers in QByteArray compares contents; comparing the raw pointers with
        // literals would compare addresses.
        const QByteArray text(source);
        if (QByteArray(context) == "velmor::ui::MainWindow") {
            if (text == "Layers") {
                return QStringLiteral("Ebenen");
            }
            if (text == "Palette") {
                return QStringLiteral("Farbfelder");
            }
        }
        // The tooltip is looked up under the context "QObject", unlike the titles, which belong to
        // the window's class.
        if (QByteArray(context) == "QObject" && text == "Collapse panel") {
            return QStringLiteral("Bedienfeld einklappen");
        }
        // A null string means no translation, so Qt goes on to the source text. That is why
        // "History" stays as it is in the test below.
        return {};
    }
};

TEST(MainWindowDocks, TitlesAndTabsFollowTheLanguage) {
    test::WindowHarness harness;
    PanelColumn* column = harness.window().panel_column();
    // Kept from before the switch, to show at the end that the texts were changed in place.
    QWidget* layers_page = column->panel_page("layersDock");
    PanelTitleTranslator translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    // Installing the translator only posts the language change to the top-level windows, so the
    // event loop has to run before the labels are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(column->title_label("layersDock")->text(), "Ebenen");
    EXPECT_EQ(column->tab_bar("layersDock")->tabText(0), "Ebenen");
    // Either id of a group leads to its tab bar, where Palette is tab 1.
    EXPECT_EQ(column->tab_bar("paletteDock")->tabText(1), "Farbfelder");
    EXPECT_EQ(column->collapse_button("layersDock")->toolTip(), "Bedienfeld einklappen");
    EXPECT_EQ(column->title_label("historyDock")->text(), "History");
    // No panel was rebuilt.
    EXPECT_EQ(column->panel_page("layersDock"), layers_page);

    // Removing the translator announces another language change, which must bring the source texts
    // back.
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::processEvents();
    EXPECT_EQ(column->title_label("layersDock")->text(), "Layers");
    EXPECT_EQ(column->tab_bar("layersDock")->tabText(0), "Layers");
}

TEST(MainWindowDocks, TheHistoryPanelLivesInItsDockAndFollowsTheActiveSession) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    HistoryPanel* history = window.history_panel();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(window.panel_column()->panel_page("historyDock")->isAncestorOf(history));
    // Without a session the list is empty rather than showing a placeholder row.
    EXPECT_EQ(history->list()->count(), 0);

    harness.add_blank_document(16, 16, "First");
    // A new document starts with one row, its initial state; each snapshot adds another.
    ASSERT_EQ(history->list()->count(), 1);
    window.push_undo_snapshot("Brush");
    EXPECT_EQ(history->list()->count(), 2);
    harness.add_blank_document(16, 16, "Second");
    // The second document becomes active with a history of its own, so the list drops from First's
    // two rows to one instead of growing to three.
    EXPECT_EQ(history->list()->count(), 1);
}

}  // namespace
}  // namespace velmor::ui
