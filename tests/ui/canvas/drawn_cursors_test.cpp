// The painted cursors: sizes, hot spots, the corner cursor chosen for a
// direction, transparent corners, and the load-selection cursor following
// the modifier keys over a thumbnail.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

#include "ui/canvas/drawn_cursors.h"
#include "ui/canvas/selection_load_cursor.h"

namespace velmor::ui {
namespace {

// Comparing images compares pixels, whereas a pixmap's cache key only tells whether two pixmaps
// share the same data. The tests use both, for different questions.
QImage image_of(const QCursor& cursor) { return cursor.pixmap().toImage(); }

// One row of the cursor table. The cursor is held as a function rather than a value so that the
// loop can ask for it twice and see whether the second call returns the same pixmap.
struct CursorCase {
    const char* name;
    std::function<QCursor()> make;
    int size;
    QPoint hotspot;
};

TEST(DrawnCursors, EachHasItsSizeHotSpotAndATransparentBackground) {
    const std::vector<CursorCase> cases = {
        {"eyedropper", [] { return eyedropper_cursor(); }, 32, {5, 27}},
        {"eyedropper foreground", [] { return eyedropper_target_cursor(false); }, 32, {5, 27}},
        {"eyedropper background", [] { return eyedropper_target_cursor(true); }, 32, {5, 27}},
        {"rotate", [] { return rotate_cursor(); }, 32, {16, 16}},
        {"corner rotate", [] { return corner_rotate_cursor(45); }, 32, {16, 16}},
        {"skew", [] { return transform_gesture_cursor(TransformGestureCursor::Skew); }, 32, {3, 3}},
        {"perspective", [] { return transform_gesture_cursor(TransformGestureCursor::Perspective); }, 32, {3, 3}},
        {"load selection", [] { return load_selection_pointer_cursor(1); }, 32, {3, 3}},
        {"path select", [] { return path_select_cursor(); }, 32, {3, 3}},
        {"direct select", [] { return direct_select_cursor(); }, 32, {3, 3}},
        {"direct select add", [] { return direct_select_add_cursor(); }, 32, {3, 3}},
        {"text path", [] { return text_path_cursor(); }, 25, {12, 18}},
        {"text area", [] { return text_area_cursor(); }, 25, {12, 12}},
        {"move pointer", [] { return move_pointer_cursor(); }, 32, {3, 3}},
    };
    for (const CursorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QCursor cursor = c.make();
        EXPECT_EQ(cursor.pixmap().size(), QSize(c.size, c.size));
        // At a ratio of 1 the pixmap's size and the hot spot are in the same units, so the
        // positions in the table can be read as pixels of the image.
        EXPECT_EQ(cursor.pixmap().devicePixelRatio(), 1.0);
        EXPECT_EQ(cursor.hotSpot(), c.hotspot);
        const QImage image = image_of(cursor);
        // Bottom left and top right are the corners probed. The top left is left out because many
        // of these cursors have their hot spot at (3, 3), close to it.
        EXPECT_EQ(qAlpha(image.pixel(0, c.size - 1)), 0);
        EXPECT_EQ(qAlpha(image.pixel(c.size - 1, 0)), 0);
        // Something is drawn, and the second call is the cached cursor.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Only full alpha counts, so soft edges add nothing and a cursor made of faint
                // pixels alone would fail.
                opaque += qAlpha(image.pixel(x, y)) == 255 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 20);
        // A pixmap drawn afresh would get a new cache key even with identical pixels, so equal
        // keys show that the drawing is reused.
        EXPECT_EQ(c.make().pixmap().cacheKey(), cursor.pixmap().cacheKey());
    }
}

TEST(DrawnCursors, TheCornerCursorFollowsTheCornerDirection) {
    // Angles in degrees and the nearest of the corners 315, 45, 135 and 225, numbered 0 to 3.
    // Negative angles wrap, so -135 is 225 and gives 3. Ties are fixed too: 90 lies halfway
    // between 45 and 135 and gives 1. 0 and 360 are the same direction halfway between 315 and 45,
    // yet 0 gives 0 and 360 gives 1, so folding 360 to 0 first would break this table.
    const std::vector<std::pair<double, int>> cases = {
        {315, 0}, {45, 1}, {135, 2}, {225, 3}, {-45, 0}, {-135, 3}, {0, 0}, {360, 1}, {90, 1}, {44, 1}, {46, 1},
    };
    for (const auto& [angle, index] : cases) {
        EXPECT_EQ(corner_rotate_cursor_index(angle), index) << angle;
    }
    std::vector<qint64> keys;
    for (const double angle : {315.0, 45.0, 135.0, 225.0}) {
        keys.push_back(corner_rotate_cursor(angle).pixmap().cacheKey());
    }
    // Each pair is compared once, which catches two corners sharing one pixmap.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (std::size_t j = i + 1; j < keys.size(); ++j) {
            EXPECT_NE(keys[i], keys[j]);
        }
    }
    // Other spellings of a direction must reach the same cached pixmaps: -45 that of 315, and 360
    // that of 45.
    EXPECT_EQ(corner_rotate_cursor(-45).pixmap().cacheKey(), keys[0]);
    EXPECT_EQ(corner_rotate_cursor(360).pixmap().cacheKey(), keys[1]);
}

TEST(DrawnCursors, LoadSelectionCursorsDifferByOperationAndOthersAreNew) {
    // Operation 0 is also the fallback: values outside 0 to 3, here 4 and -1, share its pixmap
    // instead of getting their own.
    const qint64 fresh = load_selection_pointer_cursor(0).pixmap().cacheKey();
    EXPECT_EQ(load_selection_pointer_cursor(4).pixmap().cacheKey(), fresh);
    EXPECT_EQ(load_selection_pointer_cursor(-1).pixmap().cacheKey(), fresh);
    // Pixels are compared here because different cache keys would not prove that the pictures
    // differ.
    EXPECT_NE(image_of(load_selection_pointer_cursor(1)), image_of(load_selection_pointer_cursor(0)));
    EXPECT_NE(image_of(load_selection_pointer_cursor(2)), image_of(load_selection_pointer_cursor(1)));
    EXPECT_NE(image_of(load_selection_pointer_cursor(3)), image_of(load_selection_pointer_cursor(2)));
}

TEST(SelectionLoadCursor, ModifiersChooseTheOperation) {
    // Shift adds 1 and Alt adds 2, so both together give 3. Control and Meta change nothing:
    // Control with Shift is still 1.
    const std::vector<std::pair<Qt::KeyboardModifiers, int>> cases = {
        {Qt::ShiftModifier | Qt::AltModifier, 3},
        {Qt::AltModifier, 2},
        {Qt::ShiftModifier, 1},
        {Qt::NoModifier, 0},
        {Qt::ControlModifier | Qt::MetaModifier, 0},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 3},
        {Qt::ControlModifier | Qt::ShiftModifier, 1},
    };
    for (const auto& [modifiers, operation] : cases) {
        EXPECT_EQ(thumbnail_click_selection_operation(modifiers), operation) << modifiers.toInt();
    }
}

TEST(SelectionLoadCursor, FollowsTheModifierKeysWithoutAMove) {
    QWidget panel;
    // Declared after its parent, so it is destroyed first and detaches itself. In the other order
    // the panel would delete a child that lives on the stack.
    QWidget thumbnail(&panel);
    std::vector<Qt::KeyboardModifiers> told;
    // The finder returns the thumbnail for any point, so the positions passed below do not matter.
    // The empty second callback means no other feature holds a cursor here.
    SelectionLoadCursor cursor([&thumbnail](QPoint) { return &thumbnail; }, {},
                               [&told](Qt::KeyboardModifiers modifiers) { told.push_back(modifiers); });
    cursor.update(QPoint(5, 5), Qt::NoModifier);
    // Without Control no cursor is shown. The idle operation is -1, since 0 is a real operation.
    EXPECT_EQ(cursor.widget(), nullptr);
    EXPECT_EQ(cursor.operation(), -1);

    cursor.update(QPoint(5, 5), Qt::ControlModifier);
    EXPECT_EQ(cursor.widget(), &thumbnail);
    EXPECT_EQ(cursor.operation(), 0);
    EXPECT_EQ(thumbnail.cursor().pixmap().cacheKey(), load_selection_pointer_cursor(0).pixmap().cacheKey());

    cursor.watch_modifier_keys(true);
    // QKeyEvent::modifiers() flips the flag of the modifier key being pressed or released. Built
    // with Control alone, this press reads as Control and Shift, hence operation 1. The release
    // below, built with both, reads as Shift alone and ends the cursor.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier);
    QCoreApplication::sendEvent(&thumbnail, &shift);
    EXPECT_EQ(cursor.operation(), 1);
    EXPECT_EQ(thumbnail.cursor().pixmap().cacheKey(), load_selection_pointer_cursor(1).pixmap().cacheKey());
    QKeyEvent control_up(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier);
    QCoreApplication::sendEvent(&thumbnail, &control_up);
    EXPECT_EQ(cursor.operation(), -1);
    // Qt drops this attribute when a widget's cursor is unset, so the thumbnail inherits its
    // parent's cursor again.
    EXPECT_FALSE(thumbnail.testAttribute(Qt::WA_SetCursor));
    // Told once for each widget the unused key passes through.
    ASSERT_FALSE(told.empty());
    // The first and last entries are checked rather than the count, which depends on how many
    // widgets the key passes through.
    EXPECT_EQ(told.front(), Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(told.back(), Qt::ShiftModifier);
    cursor.watch_modifier_keys(false);
    EXPECT_FALSE(cursor.watching());
}

TEST(SelectionLoadCursor, LeavesTheCursorOfAnotherFeatureAlone) {
    QWidget panel;
    QWidget first(&panel);
    QWidget second(&panel);
    // Captured by reference, so assigning it moves the pointer to another widget without any
    // layout.
    QWidget* under = &first;
    SelectionLoadCursor cursor([&under](QPoint) { return under; }, [&first]() -> const QWidget* { return &first; },
                               {});
    // Being named by the other feature does not stop the first widget from getting the cursor; it
    // matters when the cursor leaves.
    cursor.update(QPoint(), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(cursor.operation(), 2);
    under = &second;
    cursor.update(QPoint(), Qt::ControlModifier);
    EXPECT_EQ(cursor.widget(), &second);
    // The first widget's cursor belongs to the other feature now: left as it was.
    EXPECT_TRUE(first.testAttribute(Qt::WA_SetCursor));
    // Unlike the first widget, the second belongs to no other feature, so clearing must unset its
    // cursor.
    cursor.clear();
    EXPECT_FALSE(second.testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(cursor.widget(), nullptr);
}

}  // namespace
}  // namespace velmor::ui
