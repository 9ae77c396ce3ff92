// The blend-if range editor shown in a window of the real main window,
// driven with QTest drags, Alt-drags, clicks and keys. The owner echoes
// every reported value, as the Layer Style dialog does.

#include "ui/appearance/blend_if_range_editor.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/qt_print.h"
#include "support/window_harness.h"

namespace velmor {
// GoogleTest finds this overload through argument-dependent lookup, so it has to stand in the
// namespace of the type and not beside the tests. The int casts keep the levels readable as
// numbers, since a stream writes a character-sized integer as a character.
void PrintTo(const BlendIfThresholds& t, std::ostream* out) {
    *out << int(t.black_low) << "," << int(t.black_high) << "," << int(t.white_low) << "," << int(t.white_high);
}
}  // namespace velmor

namespace velmor::ui {
namespace {

using Handle = BlendIfRangeEditorWidget::Handle;

// One call of the owner callback. Live reports come while the pointer moves, a final one when the
// drag or key step is done.
struct Report {
    BlendIfThresholds value;
    bool final;
    friend bool operator==(const Report&, const Report&) = default;
};

// The local PrintTo hides the one in the outer namespace from ordinary lookup, so the inner call
// reaches it through its argument's type. A report prints as "30,50,200,255 final".
void PrintTo(const Report& r, std::ostream* out) {
    PrintTo(r.value, out);
    *out << (r.final ? " final" : " live");
}

class BlendIfRange : public ::testing::Test {
protected:
    // The host is a top-level window but a child of the harness window, which deletes it, so the
    // raw pointers need no cleanup. Showing it and waiting for exposure lets the layout give the
    // editor its width before a test asks for pixel positions.
    BlendIfRange() {
        host_ = new QWidget(&harness_.window(), Qt::Window);
        auto* layout = new QVBoxLayout(host_);
        layout->setContentsMargins(0, 0, 0, 0);
        editor_ = new BlendIfRangeEditorWidget(host_);
        layout->addWidget(editor_);
        // The echo runs inside the callback, so a drag has to survive set_thresholds being called
        // on the widget in the middle of it.
        editor_->on_thresholds_changed = [this](BlendIfThresholds value, bool final) {
            reports_.push_back({value, final});
            editor_->set_thresholds(value);
        };
        // span 255: one pixel is one level.
        host_->resize(281, 56);
        host_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(host_));
    }
    // Two pixels to one side of the value's centre picks one half of a joined pair: for level 0
    // the points are x = 10 and x = 14.
    QPoint handle_at(int value, bool left_half) const {
        return {editor_->x_from_value(value) + (left_half ? -2 : 2), 40};
    }
    // Presses at `from`, visits the given x positions at the same height and releases at the last
    // one. With no positions the release lands on the press point, which makes a plain click.
    void drag(QPoint from, std::vector<int> xs, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mousePress(editor_, Qt::LeftButton, modifiers, from);
        QPoint at = from;
        for (const int x : xs) {
            at = QPoint(x, from.y());
            // The event is built by hand so that it reports the left button as held and carries
            // the modifiers, as a move during a real drag does.
            QMouseEvent event(QEvent::MouseMove, QPointF(at), editor_->mapToGlobal(QPointF(at)), Qt::NoButton,
                              Qt::LeftButton, modifiers);
            QApplication::sendEvent(editor_, &event);
        }
        QTest::mouseRelease(editor_, Qt::LeftButton, modifiers, at);
    }

    test::WindowHarness harness_;
    QWidget* host_ = nullptr;
    BlendIfRangeEditorWidget* editor_ = nullptr;
    std::vector<Report> reports_;
};

TEST_F(BlendIfRange, AJoinedPairDragsTogetherAndAltSplitsIt) {
    // The distances below count pixels as levels, so the test stops here if the scale is not 12 +
    // value.
    ASSERT_EQ(editor_->x_from_value(0), 12);
    ASSERT_EQ(editor_->x_from_value(255), 267);
    const QPoint black = handle_at(0, true);
    drag(black, {black.x() + 30});
    // The press was 2 pixels left of the centre, yet the pair lands on 30 and not 28: the handles
    // move by the pointer's travel, not to its position.
    EXPECT_EQ(editor_->value(), (BlendIfThresholds{30, 30, 255, 255}));
    reports_.clear();
    const QPoint joined = handle_at(30, false);
    drag(joined, {joined.x() + 20}, Qt::AltModifier);
    EXPECT_EQ(editor_->value(), (BlendIfThresholds{30, 50, 255, 255}));
    EXPECT_EQ(editor_->selected_handle(), Handle::black_high);
    // Alt on the joined white pair moves white_low alone, to the left.
    reports_.clear();
    // The press is on the right half, the white_high side, but the leftward motion decides which
    // handle splits off: 255 - 55 = 200.
    const QPoint white = handle_at(255, false);
    drag(white, {white.x() - 55}, Qt::AltModifier);
    EXPECT_EQ(reports_, (std::vector<Report>{{{30, 50, 200, 255}, false}, {{30, 50, 200, 255}, true}}));
    EXPECT_EQ(editor_->selected_handle(), Handle::white_low);
}

TEST_F(BlendIfRange, ADragBackToItsStartStillEndsWithAFinalReport) {
    const QPoint black = handle_at(0, false);
    drag(black, {black.x() + 10, black.x()});
    // Two moves give two live reports, and the release adds the final one although the value
    // equals both the starting value and the last live one.
    ASSERT_EQ(reports_.size(), 3U);
    EXPECT_EQ(reports_[0], (Report{{10, 10, 255, 255}, false}));
    EXPECT_EQ(reports_[1], (Report{{0, 0, 255, 255}, false}));
    EXPECT_EQ(reports_[2], (Report{{0, 0, 255, 255}, true}));
}

TEST_F(BlendIfRange, AClickWithoutMotionOnlySelects) {
    const QPoint white = handle_at(255, true);
    drag(white, {});
    EXPECT_TRUE(reports_.empty());
    // Both white handles stand at 255, and the press on the left half picks white_low.
    EXPECT_EQ(editor_->selected_handle(), Handle::white_low);
    EXPECT_TRUE(editor_->hasFocus());
}

TEST_F(BlendIfRange, KeysSelectAndStepOneHandle) {
    editor_->setFocus();
    editor_->set_thresholds({20, 40, 200, 220});
    // Black high is selected at first; Shift+Right stops at white_low.
    editor_->set_thresholds({20, 195, 200, 220});
    QTest::keyClick(editor_, Qt::Key_Right, Qt::ShiftModifier);
    // A key press reports straight away as final, with no live report needed before it.
    EXPECT_EQ(reports_.back(), (Report{{20, 200, 200, 220}, true}));
    QTest::keyClick(editor_, Qt::Key_PageUp);
    EXPECT_EQ(editor_->selected_handle(), Handle::black_low);
    QTest::keyClick(editor_, Qt::Key_PageUp);
    // Page Up from the lowest handle wraps round to the highest, and Page Down below wraps the
    // other way.
    EXPECT_EQ(editor_->selected_handle(), Handle::white_high);
    QTest::keyClick(editor_, Qt::Key_Home);
    // Home takes a handle to the lowest level its neighbour allows, so white_high stops at
    // white_low's 200.
    EXPECT_EQ(reports_.back(), (Report{{20, 200, 200, 200}, true}));
    QTest::keyClick(editor_, Qt::Key_PageDown);
    EXPECT_EQ(editor_->selected_handle(), Handle::black_low);
    QTest::keyClick(editor_, Qt::Key_Home);
    // Black low is already at 0 here, so the Left key can change nothing and must add no report.
    const std::size_t before = reports_.size();
    QTest::keyClick(editor_, Qt::Key_Left);
    EXPECT_EQ(editor_->value(), (BlendIfThresholds{0, 200, 200, 200}));
    EXPECT_EQ(reports_.size(), before);
}

TEST_F(BlendIfRange, TheSelectedHandleWinsElseTheNearestInAFixedOrder) {
    // With all four handles on one level, two shapes lie under each probe point, so position alone
    // cannot decide.
    editor_->set_thresholds({100, 100, 100, 100});
    const int x = editor_->x_from_value(100);
    const QPoint left(x - 2, 40);   // inside both left halves
    const QPoint right(x + 2, 40);  // inside both right halves
    // black_high is selected at construction but not under `left`.
    EXPECT_EQ(editor_->hit_handle(left), Handle::black_low);
    EXPECT_EQ(editor_->hit_handle(right), Handle::black_high);
    QTest::keyClick(editor_, Qt::Key_PageDown);
    ASSERT_EQ(editor_->selected_handle(), Handle::white_low);
    // White low now wins on the left because it is selected. On the right, where it has no shape,
    // the fixed order still gives black_high.
    EXPECT_EQ(editor_->hit_handle(left), Handle::white_low);
    EXPECT_EQ(editor_->hit_handle(right), Handle::black_high);
    QTest::keyClick(editor_, Qt::Key_PageDown);
    EXPECT_EQ(editor_->hit_handle(right), Handle::white_high);
    // Off every shape, the grown boxes answer.
    EXPECT_EQ(editor_->hit_handle(QPoint(x + 11, 47)), Handle::white_high);
    QTest::keyClick(editor_, Qt::Key_PageDown);
    // Page Down wrapped to black_low, whose shape lies on the other side, so the fixed order puts
    // black_high ahead of white_high again.
    EXPECT_EQ(editor_->hit_handle(QPoint(x + 11, 47)), Handle::black_high);
    EXPECT_EQ(editor_->hit_handle(QPoint(x + 30, 40)), Handle::none);
}

TEST(BlendIfRangeSetters, ThresholdsAreRaisedIntoOrder) {
    struct Case {
        BlendIfThresholds given;
        BlendIfThresholds shown;
    };
    // Each threshold is raised to at least the one before it: in {0, 10, 5, 200} the 5 becomes 10
    // and the 200 stays. Later values are lifted, earlier ones are not lowered.
    const Case cases[] = {{{100, 50, 40, 30}, {100, 100, 100, 100}},
                          {{0, 10, 5, 200}, {0, 10, 10, 200}},
                          {{1, 2, 3, 4}, {1, 2, 3, 4}},
                          {{255, 0, 0, 0}, {255, 255, 255, 255}}};
    for (const Case& c : cases) {
        // A fresh widget per case keeps the previous thresholds from influencing the result.
        BlendIfRangeEditorWidget editor;
        editor.set_thresholds(c.given);
        EXPECT_EQ(editor.value(), c.shown);
    }
    BlendIfRangeEditorWidget editor;
    editor.set_accessibility_text(QStringLiteral("This Layer"), QStringLiteral("Page Up and Page Down select"));
    EXPECT_EQ(editor.toolTip(), QStringLiteral("Page Up and Page Down select"));
    EXPECT_EQ(editor.accessibleName(), QStringLiteral("This Layer"));
    editor.set_ramp_channel(2);
    EXPECT_EQ(editor.ramp_channel(), 2);
}

}  // namespace
}  // namespace velmor::ui
