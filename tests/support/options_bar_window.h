#pragma once

// The real main window, wide enough for one row of the options bar, with the
// steps tests of the bar's tool groups share: controls and actions by object
// name, choosing a tool, letting posted events run, typing into a field and
// clicking a button as a person would.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QString>
#include <QTest>

#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/main_window.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::test {

struct OptionsBarWindow {
    explicit OptionsBarWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] ui::MainWindow& window() { return harness.window(); }
    [[nodiscard]] ui::OptionsBar& bar() { return *ui::options_bar_of(window()); }
    [[nodiscard]] ui::CanvasWidget& canvas() { return *window().active_canvas(); }
    // Anywhere in the window: the bar's controls and the menus its buttons open.
    template <typename W>
    [[nodiscard]] W* control(const char* name) {
        return window().findChild<W*>(QLatin1String(name));
    }
    [[nodiscard]] QAction* action(const char* name) { return control<QAction>(name); }
    void choose(ui::CanvasTool tool) {
        window().activate_tool(tool);
        settle();
    }
    static void settle() {
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    // Return ends the typing unless `finish` is false.
    static void type_into(QAbstractSpinBox* spin, const QString& text, bool finish = true) {
        ASSERT_NE(spin, nullptr);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        if (finish) {
            QTest::keyClick(spin, Qt::Key_Return);
        }
    }
    static void click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    WindowHarness harness;
};

}  // namespace velmor::test
