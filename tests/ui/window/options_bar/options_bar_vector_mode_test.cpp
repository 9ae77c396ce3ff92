// The shape tools' "Mode:" combo in the options bar of the real window: which
// tools show it, what a choice does to the canvas and the preferences file,
// a document opened later and the reading rule of the stored key.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSettings>
#include <QTest>

#include <algorithm>
#include <iterator>

#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/window/options_bar/options_bar.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Drives the shape mode combo in a real window and reads the outcome back from the bar's
// registrations, the active canvas and the settings bytes. Each test builds its own window through
// the harness, optionally handing it a seed that writes stored keys, so no state passes between
// tests. Actions go through the tool switch or the combo, and settle() then runs the queued events
// before visibility is read. A document must be added before active_canvas() is dereferenced.
struct ShapeModeWindow {
    explicit ShapeModeWindow(const WindowHarness::SettingsSeed& seed = {}) : harness(seed) {
        harness.window().resize(1900, 900);
        settle();
    }

    [[nodiscard]] OptionsBar& bar() { return *options_bar_of(harness.window()); }
    [[nodiscard]] QComboBox* combo() {
        return bar().content()->findChild<QComboBox*>(QStringLiteral("vectorModeCombo"));
    }
    void choose(CanvasTool tool) {
        harness.window().activate_tool(tool);
        settle();
    }
    // The registered widgets shown, by object name, "label" for a label.
    [[nodiscard]] QStringList shown_around_combo() {
        QStringList names;
        const std::vector<OptionsBar::Registration>& entries = bar().registrations();
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (entries[index].widget != combo()) {
                continue;
            }
            // Looks at two entries before the combo, the combo itself and one after: at index 5
            // that is 3, 4, 5 and 6. The index is unsigned, so below 2 the start is set to 0
            // instead of wrapping round.
            for (std::size_t near = index >= 2 ? index - 2 : 0; near < std::min(entries.size(), index + 2); ++near) {
                QWidget* widget = entries[near].widget;
                if (!widget->isHidden()) {
                    names.append(qobject_cast<QLabel*>(widget) != nullptr ? QStringLiteral("label")
                                                                           : widget->objectName());
                }
            }
        }
        return names;
    }
    static void settle() {
        // Handling one event can post another, so a single turn could leave the bar half updated.
        for (int turn = 0; turn < 3; ++turn) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }

    WindowHarness harness;
};

TEST(ShapeModeOptions, OnlyTheShapeToolsShowTheComboAfterTheirLabel) {
    ShapeModeWindow w;
    ASSERT_NE(w.combo(), nullptr);
    QStringList texts;
    for (int item = 0; item < w.combo()->count(); ++item) {
        texts.append(w.combo()->itemText(item));
    }
    EXPECT_EQ(texts, (QStringList{"Shape", "Path", "Pixels"}));
    for (const CanvasTool tool : {CanvasTool::Line, CanvasTool::Rect, CanvasTool::Ellipse, CanvasTool::Pen,
                                  CanvasTool::Polygon, CanvasTool::CustomShape}) {
        w.choose(tool);
        // The separator after it shows only once a control of the tool follows.
        const QStringList shown = w.shown_around_combo();
        // If both entries before the combo were visible, the list would begin with two names ahead
        // of it and this would fail, so the check also proves that just one label shows.
        EXPECT_EQ(shown.mid(0, 2), (QStringList{"label", "vectorModeCombo"})) << static_cast<int>(tool);
    }
    w.choose(CanvasTool::Line);
    // The Line tool's weight follows in Shape mode, its brush fields in Pixels mode.
    EXPECT_EQ(w.shown_around_combo(), (QStringList{"label", "vectorModeCombo", "optionSeparator"}));
    w.combo()->setCurrentIndex(2);
    ShapeModeWindow::settle();
    EXPECT_EQ(w.shown_around_combo(), (QStringList{"label", "vectorModeCombo", "optionSeparator"}));
    w.combo()->setCurrentIndex(0);
    ShapeModeWindow::settle();
    const std::vector<OptionsBar::Registration>& entries = w.bar().registrations();
    const auto at = std::find_if(entries.begin(), entries.end(),
                                 [&w](const OptionsBar::Registration& entry) { return entry.widget == w.combo(); });
    ASSERT_NE(at, entries.end());
    ASSERT_NE(std::next(at), entries.end());
    EXPECT_EQ(std::next(at)->widget->objectName(), "optionSeparator");
    // Equal tool sets tie the separator to the combo.
    EXPECT_EQ(std::next(at)->tools, at->tools);
    // The Polygon tool's own label may collapse.
    EXPECT_TRUE(std::prev(at)->widget->property("optionsBarCollapsible").toBool());
    EXPECT_FALSE(std::prev(at, 2)->widget->property("optionsBarCollapsible").toBool());
    for (const CanvasTool tool : {CanvasTool::Brush, CanvasTool::HealingBrush, CanvasTool::Move}) {
        w.choose(tool);
        EXPECT_TRUE(w.combo()->isHidden()) << static_cast<int>(tool);
    }
}

TEST(ShapeModeOptions, ChoosingPixelsReachesTheCanvasTheKeyAndTheNextDocument) {
    ShapeModeWindow w;
    w.harness.add_blank_document(32, 32);
    w.choose(CanvasTool::Rect);
    QComboBox* combo = w.combo();
    ASSERT_TRUE(combo->isEnabled());
    combo->setFocus();
    // Two key presses step from Shape through Path to Pixels, index 0 to 1 to 2, so the canvas
    // must follow the last one.
    QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(w.harness.window().active_canvas()->vector_tool_mode(), 2);
    // The canvas is checked at once, but the settings file is polled because the write may come
    // later. The newline in the search text makes the whole value match, not just its beginning.
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.harness.settings_bytes().contains("vectorToolMode=pixels\n"); }))
        << w.harness.settings_bytes().toStdString();
    EXPECT_TRUE(combo->isVisible());
    // A language change gives the texts again without a mode change.
    w.harness.window().retranslate_ui();
    EXPECT_EQ(combo->currentIndex(), 2);
    EXPECT_EQ(combo->itemText(2), "Pixels");
    EXPECT_EQ(w.harness.window().active_canvas()->vector_tool_mode(), 2);

    w.harness.add_blank_document(16, 16);
    ShapeModeWindow::settle();
    // This is the second document's canvas, which never saw the combo change and must take the
    // mode when it is opened.
    EXPECT_EQ(w.harness.window().active_canvas()->vector_tool_mode(), 2);
    EXPECT_EQ(combo->currentIndex(), 2);
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Up);
    EXPECT_EQ(w.harness.window().active_canvas()->vector_tool_mode(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.harness.settings_bytes().contains("vectorToolMode=path\n"); }))
        << w.harness.settings_bytes().toStdString();
}

TEST(ShapeModeOptions, TheStoredModeIsReadByItsExactName) {
    // Only the exact lower-case names count: "Pixels" differs in case and "2" is an index rather
    // than a name, so both read as Shape, 0.
    const struct {
        const char* stored;
        int read;
    } cases[] = {{"pixels", 2}, {"path", 1}, {"shape", 0}, {"Pixels", 0}, {"2", 0}, {"", 0}};
    for (const auto& c : cases) {
        ShapeModeWindow w([&c](QSettings& settings) { settings.setValue("tools/vectorToolMode", c.stored); });
        w.harness.add_blank_document(32, 32);
        ShapeModeWindow::settle();
        EXPECT_EQ(w.harness.window().active_canvas()->vector_tool_mode(), c.read) << c.stored;
        // Canvas and combo are compared separately, since a stored mode could reach one without
        // the other.
        EXPECT_EQ(w.combo()->currentIndex(), c.read) << c.stored;
    }
}

}  // namespace
}  // namespace velmor::ui
