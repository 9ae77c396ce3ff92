// The colour request: one open at a time, the preview and its flag on
// cancel, the surrounding dialog's acceptance, and an agent's unattended run.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <utility>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "support/window_harness.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/dialogs/color_picker.h"
#include "ui/shell/color_preferences.h"

namespace velmor::ui {
namespace {

// Finds the picker by object name anywhere below the dialog, so renaming that object makes this
// lookup fail. The handlers drive the picker itself instead of simulating mouse input on its
// parts.
VelmorColorPicker& picker_of(QWidget& dialog) {
    auto* picker = dialog.findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"));
    EXPECT_NE(picker, nullptr);
    return *picker;
}

// Clicks the real button, so the dialog closes along the path a user takes. The box must hold the
// button asked for, since button() gives null for one it lacks.
void press(QWidget& dialog, QDialogButtonBox::StandardButton which) {
    dialog.findChild<QDialogButtonBox*>()->button(which)->click();
}

TEST(ColorDialogs, OkReturnsThePickAndCancelAfterPicksReturnsNothingWithTheFlagSet) {
    test::WindowHarness harness;
    for (const bool accept : {true, false}) {
        test::DialogAnswerer answers;
        std::vector<QColor> previews;
        // Registered before the request, because the request returns only after the dialog has
        // closed and the handler must act while it is still open.
        answers.expect(QStringLiteral("velmorColorDialog"), [accept](QWidget& dialog) {
            EXPECT_EQ(open_color_picker_dialog(), &dialog);
            // The alpha of 4 has to be dropped: the first preview is compared with an opaque 1, 2,
            // 3, and QColor equality includes alpha.
            picker_of(dialog).setCurrentColor(QColor(1, 2, 3, 4));
            // The second pick takes the route used from outside the dialog, which finds the open
            // picker without being handed it.
            EXPECT_TRUE(apply_color_to_open_color_picker(QColor(40, 50, 60)));
            EXPECT_EQ(color_picker_ancestor_of(dialog.findChild<QPushButton*>()), &picker_of(dialog));
            press(dialog, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
        });
        bool picked = false;
        const std::optional<QColor> answer = request_velmor_color(
            &harness.window(), QColor(9, 9, 9), QStringLiteral("Pick"),
            [&previews](const QColor& color) { previews.push_back(color); }, &picked);
        // True on both passes. After a cancel the answer is empty, so this flag alone tells the
        // caller that previews already went out.
        EXPECT_TRUE(picked);
        // The hexadecimal field gives its colour again when the button takes the focus.
        ASSERT_GE(previews.size(), 2U);
        EXPECT_EQ(previews[0], QColor(1, 2, 3));
        EXPECT_EQ(previews[1], QColor(40, 50, 60));
        // Checked from the end, not by a fixed index, because the repeated preview makes the count
        // vary. It may only repeat the last pick.
        EXPECT_EQ(previews.back(), QColor(40, 50, 60));
        EXPECT_EQ(answer, accept ? std::optional(QColor(40, 50, 60)) : std::nullopt);
        EXPECT_EQ(open_color_picker_dialog(), nullptr);
    }
    // With both dialogs closed there is no picker to take the colour, so the call reports false.
    EXPECT_FALSE(apply_color_to_open_color_picker(Qt::red));
    EXPECT_EQ(color_picker_ancestor_of(nullptr), nullptr);
}

TEST(ColorDialogs, ASecondRequestRaisesTheFirstAndReturnsNothing) {
    test::WindowHarness harness;
    test::DialogAnswerer answers;
    // Both results start as the opposite of what is expected, so the checks below fail if the
    // second request leaves them untouched.
    std::optional<QColor> second = QColor(Qt::red);
    bool second_picked = true;
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        // Nested inside the first request's handler, the only moment when one is already open. It
        // must return at once; waiting for an answer would keep the OK press below from being
        // reached.
        second = request_velmor_color(&harness.window(), Qt::blue, QStringLiteral("Again"), {}, &second_picked);
        EXPECT_TRUE(dialog.isVisible());
        press(dialog, QDialogButtonBox::Ok);
    });
    // The first request returns its own starting colour, which shows that the blue of the second
    // never reached its picker.
    EXPECT_EQ(request_velmor_color(&harness.window(), QColor(7, 8, 9), QStringLiteral("First")),
              std::optional(QColor(7, 8, 9)));
    EXPECT_EQ(second, std::nullopt);
    EXPECT_FALSE(second_picked);
}

TEST(ColorDialogs, AcceptingTheSurroundingDialogAcceptsTheRequest) {
    test::WindowHarness harness;
    QDialog surrounding(&harness.window());
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("velmorColorDialog"), [&surrounding](QWidget& dialog) {
        picker_of(dialog).setCurrentColor(QColor(0, 200, 0));
        surrounding.accept();
        // The reject comes last on purpose. Had the surrounding accept not settled the request
        // already, this would turn the answer into nothing.
        static_cast<QDialog&>(dialog).reject();
    });
    // Uses show() and not exec(), which would block before the request below could start.
    surrounding.show();
    EXPECT_EQ(request_velmor_color(&surrounding, Qt::black, QStringLiteral("Inner")), std::optional(QColor(0, 200, 0)));
}

TEST(ColorDialogs, AnUnattendedRunShowsNoDialog) {
    test::WindowHarness harness(true, true);
    harness.run_control()->active = true;
    harness.run_control()->unattended = true;
    // Starts true so that the request has to clear it. No handler is registered, as no dialog may
    // appear.
    bool picked = true;
    EXPECT_EQ(request_velmor_color(&harness.window(), Qt::red, QStringLiteral("Agent"), {}, &picked), std::nullopt);
    EXPECT_FALSE(picked);
    EXPECT_EQ(open_color_picker_dialog(), nullptr);
}

TEST(ColorDialogs, ColourButtonsTakeTextThatReadsOnTheirColour) {
    // Yellow and navy are the clear cases; the mid grey of 128 pins the side on which black text
    // is still chosen.
    for (const auto& [color, text] : std::vector<std::pair<QColor, const char*>>{
             {QColor(255, 255, 0), "color: black;"}, {QColor(0, 0, 128), "color: white;"}, {QColor(128, 128, 128), "color: black;"}}) {
        const QString style = color_button_style(color);
        EXPECT_TRUE(style.contains(QString::fromLatin1(text))) << style.toStdString();
        EXPECT_TRUE(style.contains(QStringLiteral("background: rgb(%1, %2, %3)").arg(color.red()).arg(color.green()).arg(color.blue())));
        // The accent token is expected verbatim, so the returned style still has to have it
        // replaced by a real colour.
        EXPECT_TRUE(style.contains(QStringLiteral("QPushButton:hover { border-color: @accent_bright; }")));
    }
}

TEST(ColorDialogs, AWorkingSpaceChangeReachesEveryOpenPickersInks) {
    test::WindowHarness harness;
    // The working space is shared by the whole process, so the test first clears it to get the
    // approximate inks whatever ran before.
    set_working_cmyk_space(nullptr);
    VelmorColorPicker picker(QColor(0, 0, 255));
    auto* cyan = picker.findChild<QSpinBox*>(QStringLiteral("velmorColorCyanSpin"));
    EXPECT_TRUE(cyan->toolTip().contains(QStringLiteral("approximate")));
    std::vector<std::uint8_t> profile = bundled_cmyk_profile();
    ASSERT_FALSE(profile.empty());
    set_working_cmyk_space(
        CmykWorkingSpace::from_icc_profile(std::move(profile), RenderingIntent::relative_colorimetric, true));
    // The picker was built before the space changed; this call brings its ink boxes and their
    // tooltips up to date.
    refresh_color_picker_cmyk_fields();
    EXPECT_FALSE(cyan->toolTip().contains(QStringLiteral("approximate")));
    // The expected ink is computed from the same space and rounded to the nearest whole percent,
    // so the test does not depend on the profile's exact numbers.
    const CmykPercent inks = working_cmyk_space()->cmyk_from_rgb({0, 0, 255});
    EXPECT_EQ(cyan->value(), static_cast<int>(std::lround(inks.cyan)));
    // Clears the shared space again so that later tests do not inherit this profile.
    set_working_cmyk_space(nullptr);
}

}  // namespace
}  // namespace velmor::ui
