// The tool palette: laying out its 19 slots (51 tools) in one and in two
// columns as the window's construction does, and a tool switch from the key
// press to the tool change handler's last step in a shown window.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <cstdlib>
#include <memory>

#include "bench_application.h"
#include "ui/shell/preferences.h"
#include "ui/tools/tool_palette_layout.h"
#include "ui/window/main_window.h"

namespace {

QApplication& application() { return velmor::bench::offscreen_application("tool_palette_bench"); }

// Tools per group, 50 in 18 groups; the single Zoom tool added at the end makes 51.
constexpr int kGroupSizes[] = {2, 2, 4, 2, 2, 2, 3, 2, 2, 5, 4, 3, 4, 2, 5, 2, 2, 2};
// The section of the group at the same index in the array above. The loop takes its length from
// that array, so both must have the same number of entries.
constexpr int kGroupSections[] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4};

// A palette tool bar with the window's slots: 18 groups with flyouts and member buttons, and one single tool.
struct Palette {
    Palette() {
        window.resize(600, 1200);
        bar = new QToolBar(&window);
        bar->setOrientation(Qt::Vertical);
        auto* stash = new QWidget(&window);
        stash->hide();
        layout = new velmor::ui::ToolPaletteLayout(bar, stash);
        // One action group spans all the flyouts. It is exclusive by default, so checking a tool
        // in one flyout unchecks the tool that was checked in another.
        auto* group = new QActionGroup(&window);
        int tool = 0;
        for (std::size_t index = 0; index < std::size(kGroupSizes); ++index) {
            auto* menu = new QMenu(bar);
            QList<QAction*> members;
            QList<QToolButton*> buttons;
            // The tool number runs on across the groups and is not reset, which keeps the ids
            // unique: the first group gets 0 and 1, the second 2 and 3, the third 4 to 7.
            for (int member = 0; member < kGroupSizes[index]; ++member, ++tool) {
                auto* action = new QAction(QStringLiteral("Tool %1").arg(tool), &window);
                action->setCheckable(true);
                action->setProperty("toolPaletteToolId", QStringLiteral("tools.t%1").arg(tool));
                group->addAction(action);
                menu->addAction(action);
                members.append(action);
                auto* button = new QToolButton(bar);
                button->setDefaultAction(action);
                buttons.append(button);
            }
            auto* slot_button = new QToolButton(bar);
            // The slot's button starts out with the first member of its group, while each member
            // also has a button of its own in the list passed to the layout.
            slot_button->setDefaultAction(members.front());
            slot_button->setMenu(menu);
            layout->add_slot(kGroupSections[index], slot_button, menu, members, new QAction(&window), buttons);
        }
        auto* zoom = new QAction(QStringLiteral("Zoom"), &window);
        auto* zoom_button = new QToolButton(bar);
        zoom_button->setDefaultAction(zoom);
        // A slot without a flyout: the menu and the extra action are null and there are no member
        // buttons. It joins section 4, after the last two groups.
        layout->add_slot(4, zoom_button, nullptr, {zoom}, nullptr, {});
        window.show();
    }

    // Held by value and the parent of the tool bar, the stash and the actions, so destroying it
    // destroys them as well. The bar pointer below is only a view and must not be deleted.
    QWidget window;
    QToolBar* bar = nullptr;
    velmor::ui::ToolPaletteLayout* layout = nullptr;
};

void BM_LayOutThePalette(benchmark::State& state) {
    (void)application();
    // Built once, outside the loop, so a pass measures applying a customization to existing slots
    // and not creating the widgets.
    Palette palette;
    velmor::ui::ToolPaletteCustomization customization;
    customization.two_columns = state.range(0) != 0;
    for (auto _ : state) {
        palette.layout->apply(customization);
        // Applying can leave layout work posted to the event queue. Delivering it here keeps that
        // work inside the pass that caused it.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(palette.layout->scrollable_count());
    }
}
BENCHMARK(BM_LayOutThePalette)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Shift+L steps the Lasso group: letter filter, group step, tool change
// handler with the canvas, the scheduled save and the status hint.
void BM_ToolSwitchFromKeyPress(benchmark::State& state) {
    (void)application();
    // Both temporary folders are declared outside the inner block and the window inside it, so the
    // window is gone before the variables are unset and the folders deleted.
    QTemporaryDir settings;
    velmor::ui::set_app_settings_root(settings.path());
    qputenv("VELMOR_SETTINGS_DIR", settings.path().toUtf8());
    QTemporaryDir recovery;
    qputenv("VELMOR_RECOVERY_DIR", recovery.path().toUtf8());
    {
        velmor::ui::MainWindow window;
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.add_document_session(velmor::Document(256, 256, velmor::PixelFormat::rgba8()), QStringLiteral("Bench"),
                                    QString(), QString(), velmor::ui::MainWindow::SessionActivation::activate, {});
        // Starts from a member of the Lasso group, so the first key press already steps within
        // that group.
        window.activate_tool(velmor::ui::CanvasTool::Lasso);
        // The key goes to the widget that has the focus, as a real key press would, and to the
        // window if none has it. It is looked up once, so that widget has to survive the tool
        // switches.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
        for (auto _ : state) {
            // keyClick sends a press and a release, so both are in the measured time.
            QTest::keyClick(target, Qt::Key_L, Qt::ShiftModifier);
            benchmark::DoNotOptimize(window.current_tool());
        }
    }
    qunsetenv("VELMOR_RECOVERY_DIR");
    qunsetenv("VELMOR_SETTINGS_DIR");
    velmor::ui::set_app_settings_root(QString());
}
BENCHMARK(BM_ToolSwitchFromKeyPress)->Unit(benchmark::kMicrosecond);

}  // namespace
