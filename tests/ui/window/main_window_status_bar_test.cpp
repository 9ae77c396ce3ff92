/*
 * Tests the status bar of a main window: its hidden mode chips, the zoom controls at its left, the
 * presets menu, the exposure value and the highlight of error and notice messages. The fixture
 * builds a fresh window for each test and does not show it; tests find child widgets by object
 * name or type and reach private window state through the access struct. Sessions added with
 * activation give the window the current document that zoom and exposure work on. The last two
 * tests need no window and call the zoom formatter and a bare status bar directly.
 */
#include "ui/window/main_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTranslator>

#include <cmath>
#include <limits>

#include "support/qt_print.h"
#include "ui/window/main_window_test_access.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

using Access = MainWindowTestAccess;

class MainWindowStatusBar : public ::testing::Test {
protected:
    // Must stay above the window: members are built in order of declaration and destroyed in
    // reverse, so settings and recovery folders are redirected before the window is built and stay
    // so until it is gone.
    ScopedWindowEnvironment environment;
    MainWindow window;
};

TEST_F(MainWindowStatusBar, ChipsStartHiddenAndTheBarSaysReady) {
    ZoomStatusBar* bar = window.zoom_status_bar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(window.statusBar(), bar);
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("Ready"));

    for (const char* name : {"maskEditModeChip", "paletteModeChip"}) {
        auto* chip = bar->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(chip, nullptr) << name;
        // isHidden() tells an explicit hide apart from a child whose window is not shown;
        // isVisible() would be false for both here.
        EXPECT_TRUE(chip->isHidden()) << name;
        EXPECT_EQ(chip->focusPolicy(), Qt::NoFocus) << name;
        EXPECT_EQ(chip->cursor().shape(), Qt::PointingHandCursor) << name;
    }
    auto* points = bar->findChild<QLabel*>(QStringLiteral("pathPointCountChip"));
    ASSERT_NE(points, nullptr);
    EXPECT_TRUE(points->isHidden());
    auto* exposure = bar->findChild<QDoubleSpinBox*>(QStringLiteral("hdrPreviewExposureSpin"));
    ASSERT_NE(exposure, nullptr);
    EXPECT_TRUE(exposure->isHidden());
    EXPECT_DOUBLE_EQ(exposure->minimum(), -20.0);
    EXPECT_DOUBLE_EQ(exposure->maximum(), 20.0);
    EXPECT_EQ(exposure->decimals(), 2);
    EXPECT_DOUBLE_EQ(exposure->singleStep(), 0.25);
    EXPECT_EQ(bar->findChild<QToolButton*>(QStringLiteral("maskEditModeChip"))->text(),
              QStringLiteral("Editing layer mask (click to exit)"));
}

TEST_F(MainWindowStatusBar, ZoomControlsSitAtTheLeft) {
    ZoomStatusBar* bar = window.zoom_status_bar();
    QWidget* controls = bar->findChild<QWidget*>(QStringLiteral("statusZoomControls"));
    ASSERT_NE(controls, nullptr);
    EXPECT_EQ(bar->left_widget(), controls);
    EXPECT_NE(controls->findChild<ZoomPercentEdit*>(), nullptr);
    EXPECT_NE(controls->findChild<StatusDocumentInfoLabel*>(), nullptr);
    auto* selection = controls->findChild<StatusSelectionInfoLabel*>();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->toolTip(), StatusSelectionInfoLabel::tooltip_text());
    auto* fit = controls->findChild<QToolButton*>(QStringLiteral("statusZoomFitButton"));
    ASSERT_NE(fit, nullptr);
    EXPECT_TRUE(fit->autoRaise());
    EXPECT_EQ(fit->text(), QStringLiteral("Fit"));
    EXPECT_EQ(fit->toolTip(), QStringLiteral("Fit on Screen"));
    const auto separators = controls->findChildren<QFrame*>(QStringLiteral("statusInfoSeparator"));
    ASSERT_EQ(separators.size(), 2);
    for (const QFrame* separator : separators) {
        EXPECT_EQ(separator->frameShape(), QFrame::VLine);
        EXPECT_EQ(separator->size(), QSize(7, 15));
    }
    auto* presets_action = controls->findChild<QAction*>(QStringLiteral("statusZoomPresetsAction"));
    ASSERT_NE(presets_action, nullptr);
    EXPECT_EQ(presets_action->toolTip(), QStringLiteral("Zoom presets"));
    EXPECT_FALSE(presets_action->icon().isNull());
    // The presets tooltip follows the language.
    struct ZoomTranslator : QTranslator {
        // A QTranslator without loaded data reports itself empty, and installTranslator() returns
        // false for an empty one, so the assertion below needs this override.
        [[nodiscard]] bool isEmpty() const override { return false; }
        [[nodiscard]] QString translate(const char* /*context*/, const char* source, const char* /*disambiguation*/,
                                        int /*n*/) const override {
            // A null string means "no translation", so other texts fall back to their source.
            return QByteArray(source) == "Zoom presets" ? QStringLiteral("Zoomstufen") : QString();
        }
    } translator;
    ASSERT_TRUE(QCoreApplication::installTranslator(&translator));
    // Sent straight to the window, the event is handled before sendEvent() returns, so the tooltip
    // can be checked without running the event loop.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&window, &change);
    EXPECT_EQ(presets_action->toolTip(), QStringLiteral("Zoomstufen"));
    QCoreApplication::removeTranslator(&translator);
    QCoreApplication::sendEvent(&window, &change);
    EXPECT_EQ(presets_action->toolTip(), QStringLiteral("Zoom presets"));
}

TEST_F(MainWindowStatusBar, ARetranslationRunsOnceAtOnceAndAgainOnEveryLanguageChange) {
    const std::size_t before = Access::retranslation_count(window);
    int runs = 0;
    window.register_retranslation([&runs] { ++runs; });
    // An empty callback is dropped: it is neither run nor stored, so the count grows by one for
    // the two calls.
    window.register_retranslation({});
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(Access::retranslation_count(window), before + 1);
    window.retranslate_ui();
    EXPECT_EQ(runs, 2);
}

TEST_F(MainWindowStatusBar, PresetsMenuInOrderAndCheckedByCurrentZoom) {
    auto* menu = window.zoom_status_bar()->findChild<QMenu*>(QStringLiteral("statusZoomPresetsMenu"));
    ASSERT_NE(menu, nullptr);
    const QList<QAction*>& presets = Access::zoom_preset_actions(window);
    const QStringList texts = {"800%", "400%", "200%", "100%", "50%", "25%", "12.5%"};
    // An assertion and not an expectation, because the loop indexes both lists with the same
    // counter.
    ASSERT_EQ(presets.size(), texts.size());
    for (int i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i]->text(), texts[i]);
        EXPECT_TRUE(presets[i]->isCheckable());
        EXPECT_TRUE(presets[i]->property("velmor.viewNavigation").toBool());
        // The presets are the menu's first entries, in the same order; any further entry has to
        // follow them.
        EXPECT_EQ(menu->actions().at(i), presets[i]);
    }

    // Without a document the current zoom counts as 0: nothing is checked.
    presets[3]->setChecked(true);
    // Preset 3 was checked by hand so that this call has a mark to clear; otherwise the loop would
    // pass even if it did nothing.
    Access::check_zoom_presets(window);
    for (const QAction* action : presets) {
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    }

    // A new canvas shows 100 %.
    Access::add_session(window, make_test_document(8, 8), true);
    Access::check_zoom_presets(window);
    for (int i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i]->isChecked(), i == 3) << presets[i]->text().toStdString();
    }
}

TEST_F(MainWindowStatusBar, ExposureChangesOnlyThirtyTwoBitDocuments) {
    DocumentSession& eight = Access::add_session(window, make_test_document(4, 4, BitDepth::u8), true);
    Access::apply_hdr_exposure(window, 1.5);
    EXPECT_EQ(eight.document.color_state().display_exposure, 0.0f);

    // A second window keeps the 8-bit session and its active canvas out of this half of the test.
    MainWindow deep_window;
    DocumentSession& deep = Access::add_session(deep_window, make_test_document(4, 4, BitDepth::f32), true);
    Access::apply_hdr_exposure(deep_window, 1.5);
    EXPECT_EQ(deep.document.color_state().display_exposure, 1.5f);
    Access::apply_hdr_exposure(deep_window, -0.25);
    EXPECT_EQ(deep.document.color_state().display_exposure, -0.25f);
    // Comparisons with NaN are false except for !=, so a change test based on a difference could
    // skip the next value. The 2.0 must replace the NaN.
    deep.document.color_state().display_exposure = std::numeric_limits<float>::quiet_NaN();
    Access::apply_hdr_exposure(deep_window, 2.0);
    EXPECT_EQ(deep.document.color_state().display_exposure, 2.0f);
}

TEST(ZoomPercentEdit, FormatsZoomText) {
    struct Case {
        double zoom;
        const char* text;
    };
    // The percentage is rounded to four significant digits and loses trailing zeros: 12.3456 is
    // 1234.56 and gives 1235%, 1.234 gives 123.4%. Rounding can carry into a new digit: 0.99999 is
    // 99.999 and gives 100%.
    const Case cases[] = {
        {0.125, "12.5%"}, {1.0, "100%"},     {0.3333, "33.33%"}, {12.3456, "1235%"}, {0.0001, "0.01%"},
        {0.5, "50%"},     {2.5, "250%"},     {99.99, "9999%"},   {8.0, "800%"},      {1.234, "123.4%"},
        {0.99999, "100%"}, {9.9999, "1000%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZoomPercentEdit::format_zoom_text(c.zoom), QString::fromLatin1(c.text)) << c.zoom;
    }
}

TEST(ZoomStatusBar, HighlightLastsUntilTheMessageChanges) {
    ZoomStatusBar bar;
    bar.show_error_message(QStringLiteral("Broken"));
    EXPECT_TRUE(bar.error_message_active());
    EXPECT_FALSE(bar.notice_message_active());
    bar.show_notice_message(QStringLiteral("Heads up"));
    EXPECT_TRUE(bar.notice_message_active());
    EXPECT_FALSE(bar.error_message_active());
    // A plain message ends either highlight. The two kinds also replace each other, so at most one
    // is active.
    bar.showMessage(QStringLiteral("Plain"));
    EXPECT_FALSE(bar.notice_message_active());
    EXPECT_FALSE(bar.error_message_active());
}

}  // namespace
}  // namespace velmor::ui
