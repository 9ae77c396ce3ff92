// A person watches while an agent's script runs: the History panel in its
// dock follows the active session and shows the run as one row.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QListWidget>

#include "scripting/script_engine_host.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/panels/panel_column.h"
#include "ui/window/history_panel.h"

namespace velmor::ui {
namespace {

// Runs the event loop until the host has no current run, and returns false after ten seconds
// instead of hanging the test.
bool wait_idle(ScriptEngineHost& host) {
    QElapsedTimer clock;
    clock.start();
    while (host.run() != nullptr) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // One more pass handles events still queued when the run ended, before the caller looks at the
    // widgets.
    QCoreApplication::processEvents();
    return true;
}

TEST(ScriptRunHistoryDock, AnAgentsRunIsOneHistoryRowInTheDock) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_blank_document(40, 30, "Poster");
    HistoryPanel* history = window.history_panel();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(window.panel_column()->panel_page("historyDock")->isAncestorOf(history));
    // A widget counts as visible only when its ancestors are, so the panel is opened before the
    // final check.
    window.panel_column()->set_panel_expanded("historyDock", true);
    QListWidget* list = history->list();
    // Taken after the document was added, so rows already present do not matter; the run's row
    // must then have this index.
    const int rows = list->count();

    ScriptEngineHost& host = *window.script_engine_host();
    ScriptEngineHost::RunOptions options;
    options.name = QStringLiteral("Agent");
    options.unattended = true;
    // Two layers are added and two filled, yet the list may grow by just one row, labelled with
    // the run's name.
    ASSERT_TRUE(host.run_source(QStringLiteral("var d = app.activeDocument;"
                                               "d.addLayer('A').fillRect(0, 0, 10, 10, 'red');"
                                               "d.addLayer('B').fillRect(5, 5, 10, 10, 'blue');"),
                                options));
    ASSERT_TRUE(wait_idle(host));
    ASSERT_EQ(list->count(), rows + 1);
    EXPECT_EQ(list->item(rows)->text(), "Script: Agent");
    EXPECT_EQ(list->currentRow(), rows);
    EXPECT_TRUE(list->isVisible());
}

}  // namespace
}  // namespace velmor::ui
