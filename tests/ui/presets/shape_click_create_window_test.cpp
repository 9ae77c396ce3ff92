// Clicks of the shape tools on the real window's canvas: the Create Shape
// dialog each click opens with the tool's last accepted values, the shape
// layer an accepted dialog makes, and what Cancel, an unattended run, a click
// outside the document and a missing custom shape leave.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolButton>

#include <array>
#include <cmath>
#include <functional>
#include <numbers>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/presets/custom_shape_library.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_custom_shapes.h"
#include "ui/window/main_window_shape_layers.h"
#include "ui/window/options_bar/options_bar.h"
#include "ui/window/options_bar/options_bar_shape_tools.h"

namespace velmor::ui {
namespace {

// What a click's dialog proposed.
struct Proposal {
    QString title;
    double width = 0.0;
    double height = 0.0;
    bool from_center = false;
    // Ordered top left, top right, bottom right, bottom left, the order in which click() reads the
    // corner spins. An entry stays 0 where the dialog has no spin for that corner.
    std::array<double, 4> radii{};
    // Stays 0 when the dialog has no sides spin, as shape_id stays empty without a shape combo.
    int sides = 0;
    QString shape_id;
};

// Looks up a descendant by object name and type, and gives null when none matches. click() relies
// on that null to tell which optional fields a tool's dialog has; the width, height and
// from-center fields are dereferenced directly, so each dialog must have them.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    return dialog.findChild<T*>(QLatin1String(name));
}

// Fixture that drives the canvas with synthetic mouse events at document coordinates. click()
// answers the dialog, while a bare press_release() suits the cases where no dialog should open.
// The checks then read the document, the undo history and the live shape of the active layer.
struct ShapeClickWindow : testing::Test {
    ShapeClickWindow() : session(harness.add_blank_document(300, 200)), canvas(*session.canvas) {
        // An unattended window opens no dialog for a click, so click() would fail its
        // all_answered() check without this.
        harness.window().set_unattended_automation(false);
        canvas.set_zoom(2);
        canvas.center_document_in_view();
        canvas.setFocus();
    }

    // The ASSERT leaves this helper but not the calling test, so a tool that failed to activate is
    // reported here and the test runs on.
    void use(CanvasTool tool) {
        harness.window().activate_tool(tool);
        ASSERT_EQ(canvas.tool(), tool);
    }
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        // At zoom 2 a document pixel spans two widget pixels, so the extra widget pixel is half a
        // document pixel and the click still counts as `p`: a click at 40 is expected to give a
        // left edge of exactly 40.0.
        const QPointF local = canvas.widget_position(p) + QPoint(1, 1);
        QMouseEvent event(type, local, canvas.mapToGlobal(local), button, buttons, Qt::NoModifier);
        // sendEvent delivers synchronously, so the canvas has handled the event when this returns.
        QApplication::sendEvent(&canvas, &event);
    }
    void press_release(QPoint p) {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        // Qt reports the buttons still held after the event, so a release names the left button as
        // its cause but carries an empty button set.
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    }
    // Clicks at `p`, reads the dialog's proposal, lets `edit` change it, then accepts (or cancels).
    Proposal click(QPoint p, const std::function<void(QDialog&)>& edit = {}, bool accept = true) {
        Proposal proposal;
        test::DialogAnswerer answers;
        // The answer has to be registered before the click, because the dialog opens while the
        // mouse events are being delivered. The handler captures locals by reference, which holds
        // as it runs before press_release() returns.
        answers.expect(QStringLiteral("shapeCreateDialog"), [&](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            // The fields are read ahead of `edit`, so the result holds what the dialog opened with
            // and not what was accepted.
            proposal.title = dialog.windowTitle();
            proposal.width = child<UnitSpinBox>(dialog, "shapeCreateWidthSpin")->value();
            proposal.height = child<UnitSpinBox>(dialog, "shapeCreateHeightSpin")->value();
            proposal.from_center = child<QCheckBox>(dialog, "shapeCreateFromCenterCheck")->isChecked();
            const char* corners[] = {"shapeCreateRadiusTopLeftSpin", "shapeCreateRadiusTopRightSpin",
                                     "shapeCreateRadiusBottomRightSpin", "shapeCreateRadiusBottomLeftSpin"};
            for (std::size_t i = 0; i < 4; ++i) {
                // A dialog without corner spins leaves the radii at 0 instead of failing, which
                // lets one reader serve all the shape tools.
                if (auto* corner = child<UnitSpinBox>(dialog, corners[i])) {
                    proposal.radii[i] = corner->value();
                }
            }
            if (auto* sides = child<QSpinBox>(dialog, "shapeCreateSidesSpin")) {
                proposal.sides = sides->value();
            }
            if (auto* shapes = child<QComboBox>(dialog, "shapeCreateCustomShapeCombo")) {
                proposal.shape_id = shapes->currentData().toString();
            }
            // The default argument is an empty std::function, and calling an empty one would
            // throw.
            if (edit) {
                edit(dialog);
            }
            if (accept) {
                dialog.accept();
            } else {
                dialog.reject();
            }
        });
        press_release(p);
        // Fails the calling test if the click opened no dialog, in which case the returned
        // proposal holds just its defaults.
        EXPECT_TRUE(answers.all_answered());
        return proposal;
    }

    [[nodiscard]] std::size_t layer_count() const { return session.document.layers().size(); }
    [[nodiscard]] std::size_t undo_count() const { return session.history.undo_states.size(); }
    // Needs a document with an active layer, since both lookups are dereferenced. After an
    // accepted click this is the new shape layer.
    [[nodiscard]] const Layer& active() const {
        return *session.document.find_layer(*session.document.active_layer_id());
    }
    [[nodiscard]] const LiveShapeParams& live() const {
        const VectorShapeContent* content = active().vector_shape();
        // EXPECT is used because a fatal gtest assertion cannot stand in a function that returns a
        // value.
        EXPECT_NE(content, nullptr);
        EXPECT_EQ(content->live_shapes.size(), 1u);
        return content->live_shapes.front();
    }
    // Sets the radius through the options bar's own spin box, as a user would. The tests call it
    // after use(CanvasTool::Rect), since the spin must be present in the bar's current content.
    void set_corner_option(int radius) {
        auto* spin = options_bar_of(harness.window())->content()->findChild<QSpinBox*>("shapeCornerRadiusSpin");
        ASSERT_NE(spin, nullptr);
        spin->setValue(radius);
    }

    // Members are initialised in declaration order: the session comes from the harness and the
    // canvas from the session, so this order must stay.
    test::WindowHarness harness;
    DocumentSession& session;
    CanvasWidget& canvas;
};

// Sizes are in document pixels as the dialog shows them: a width of 60 clicked at x 40 gives a
// right edge of 100.
void set_size(QDialog& dialog, double width, double height) {
    child<UnitSpinBox>(dialog, "shapeCreateWidthSpin")->setValue(width);
    child<UnitSpinBox>(dialog, "shapeCreateHeightSpin")->setValue(height);
}

TEST_F(ShapeClickWindow, TheRectangleToolRemembersItsSizeAndRadiiUnderTheSameCornerOption) {
    use(CanvasTool::Rect);
    set_corner_option(4);
    const std::size_t layers = layer_count();
    const std::size_t steps = undo_count();
    const Proposal first = click({40, 30}, [](QDialog& dialog) {
        // The radius spin starts from the 4 set in the options bar.
        EXPECT_EQ(child<UnitSpinBox>(dialog, "shapeCreateRadiusSpin")->value(), 4.0);
        // With the link off, the two bottom corners can go to 8 while the top two keep 4.
        child<QToolButton>(dialog, "shapeCreateRadiusLinkButton")->setChecked(false);
        set_size(dialog, 60, 30);
        child<UnitSpinBox>(dialog, "shapeCreateRadiusBottomRightSpin")->setValue(8);
        child<UnitSpinBox>(dialog, "shapeCreateRadiusBottomLeftSpin")->setValue(8);
    });
    EXPECT_EQ(first.title, "Create Rectangle");
    EXPECT_EQ(first.width, 100.0);
    EXPECT_EQ(first.height, 100.0);
    EXPECT_FALSE(first.from_center);
    EXPECT_EQ(first.radii, (std::array<double, 4>{4, 4, 4, 4}));
    ASSERT_EQ(layer_count(), layers + 1);
    // Accepting adds the layer as a single undo step.
    EXPECT_EQ(undo_count(), steps + 1);
    EXPECT_EQ(live().kind, LiveShapeKind::rounded_rectangle);
    EXPECT_EQ(live().corner_radii, (std::array<double, 4>{4, 4, 8, 8}));
    // The click is the top left corner: 40 + 60 = 100 on the right and 30 + 30 = 60 at the bottom.
    EXPECT_DOUBLE_EQ(live().left, 40.0);
    EXPECT_DOUBLE_EQ(live().top, 30.0);
    EXPECT_DOUBLE_EQ(live().right, 100.0);
    EXPECT_DOUBLE_EQ(live().bottom, 60.0);

    // A cancelled click serves as a probe: it shows what the tool remembers without making a
    // layer.
    const Proposal again = click({10, 10}, {}, false);
    EXPECT_EQ(again.width, 60.0);
    EXPECT_EQ(again.height, 30.0);
    EXPECT_EQ(again.radii, (std::array<double, 4>{4, 4, 8, 8}));
    // The remembered radii hold while the corner option is the one they were accepted under. Going
    // from 4 to 6 drops {4, 4, 8, 8}, and all four corners follow the option again.
    set_corner_option(6);
    EXPECT_EQ(click({10, 10}, {}, false).radii, (std::array<double, 4>{6, 6, 6, 6}));
    EXPECT_EQ(layer_count(), layers + 1);
}

TEST_F(ShapeClickWindow, ZeroRadiiGiveAPlainRectangleAndFromCenterCentresTheBox) {
    use(CanvasTool::Rect);
    click({100, 100}, [](QDialog& dialog) {
        set_size(dialog, 50, 20);
        child<QCheckBox>(dialog, "shapeCreateFromCenterCheck")->setChecked(true);
    });
    // The corner option is left untouched here, and the result is the plain kind instead of a
    // rounded rectangle with zero radii.
    EXPECT_EQ(live().kind, LiveShapeKind::rectangle);
    // Half the size goes to each side of the click: 100 - 50 / 2 = 75 and 100 - 20 / 2 = 90, then
    // 125 and 110 opposite.
    EXPECT_DOUBLE_EQ(live().left, 75.0);
    EXPECT_DOUBLE_EQ(live().top, 90.0);
    EXPECT_DOUBLE_EQ(live().right, 125.0);
    EXPECT_DOUBLE_EQ(live().bottom, 110.0);
    // The check box is remembered along with the size.
    EXPECT_TRUE(click({10, 10}, {}, false).from_center);
}

TEST_F(ShapeClickWindow, EachToolHasItsOwnMemory) {
    use(CanvasTool::Rect);
    click({20, 20}, [](QDialog& dialog) { set_size(dialog, 50, 20); });
    use(CanvasTool::Ellipse);
    const Proposal ellipse = click({30, 30}, [](QDialog& dialog) { set_size(dialog, 40, 24); });
    EXPECT_EQ(ellipse.title, "Create Ellipse");
    // The rectangle's accepted 50 does not carry over; the ellipse still starts from 100.
    EXPECT_EQ(ellipse.width, 100.0);
    EXPECT_EQ(live().kind, LiveShapeKind::ellipse);
    EXPECT_DOUBLE_EQ(live().right, 70.0);
    EXPECT_DOUBLE_EQ(live().bottom, 54.0);
    use(CanvasTool::Rect);
    // Going back and forth shows that switching tools does not clear either memory.
    EXPECT_EQ(click({10, 10}, {}, false).width, 50.0);
    use(CanvasTool::Ellipse);
    EXPECT_EQ(click({10, 10}, {}, false).height, 24.0);
}

TEST_F(ShapeClickWindow, CancelAndAnUnattendedRunCreateAndRememberNothing) {
    use(CanvasTool::Ellipse);
    const std::size_t layers = layer_count();
    const std::size_t steps = undo_count();
    const auto small = [](QDialog& dialog) { set_size(dialog, 10, 10); };
    // The size is edited to 10 x 10 before the cancel, so a dialog that stored its values on
    // rejection would show up in the last check.
    click({20, 20}, small, false);
    EXPECT_EQ(layer_count(), layers);
    EXPECT_EQ(undo_count(), steps);
    harness.window().set_unattended_automation(true);
    // No answerer is set up, as the unattended click must return without opening a dialog.
    press_release({20, 20});
    EXPECT_EQ(layer_count(), layers);
    EXPECT_EQ(undo_count(), steps);
    harness.window().set_unattended_automation(false);
    // Still the initial 100, so neither the cancelled 10 nor the unattended click was remembered.
    EXPECT_EQ(click({20, 20}, {}, false).width, 100.0);
}

TEST_F(ShapeClickWindow, APolygonTakesTheAcceptedSidesIntoTheCanvasAndTheOptionsBar) {
    use(CanvasTool::Polygon);
    // Set on the canvas directly, so the proposed 5 can be told apart from the accepted 8.
    canvas.set_polygon_sides(5);
    const Proposal proposal = click({150, 100}, [](QDialog& dialog) {
        set_size(dialog, 80, 60);
        child<QSpinBox>(dialog, "shapeCreateSidesSpin")->setValue(8);
    });
    EXPECT_EQ(proposal.title, "Create Polygon");
    EXPECT_EQ(proposal.sides, 5);
    EXPECT_EQ(canvas.polygon_sides(), 8);
    // The accepted count must agree in three places: the canvas, the options bar's stored geometry
    // and its visible spin box.
    const ShapeToolOptions* options = shape_tool_options_of(*options_bar_of(harness.window()));
    EXPECT_EQ(options->geometry().polygon_sides, 8);
    EXPECT_EQ(options_bar_of(harness.window())->content()->findChild<QSpinBox*>("polygonSidesSpin")->value(), 8);
    EXPECT_EQ(live().kind, LiveShapeKind::polygon);
    EXPECT_EQ(live().polygon_sides, 8);
    EXPECT_DOUBLE_EQ(live().polygon_angle, -std::numbers::pi / 2.0);
    // The polygon's box also hangs from the click: 150 + 80 = 230 and 100 + 60 = 160.
    EXPECT_DOUBLE_EQ(live().left, 150.0);
    EXPECT_DOUBLE_EQ(live().right, 230.0);
    EXPECT_DOUBLE_EQ(live().bottom, 160.0);
}

TEST_F(ShapeClickWindow, TheCustomShapeToolPlacesTheDialogsShapeAndPicksIt) {
    use(CanvasTool::CustomShape);
    auto* picker = harness.window().findChild<QComboBox*>(QStringLiteral("customShapeCombo"));
    ASSERT_NE(picker, nullptr);
    // Two entries are needed so that index 1, chosen in the dialog, differs from index 0, which
    // the picker starts on.
    ASSERT_GE(picker->count(), 2);
    const QString second = picker->itemData(1).toString();
    const Proposal proposal = click({20, 40}, [](QDialog& dialog) {
        set_size(dialog, 200, 50);
        auto* shapes = child<QComboBox>(dialog, "shapeCreateCustomShapeCombo");
        shapes->setCurrentIndex(1);
    });
    EXPECT_EQ(proposal.title, "Create Custom Shape");
    EXPECT_EQ(proposal.shape_id, picker->itemData(0).toString());
    // The shape chosen in the dialog becomes the picker's current one too.
    EXPECT_EQ(picker->currentData().toString(), second);
    const Layer& layer = active();
    EXPECT_EQ(layer.name(), "Custom Shape 1");
    ASSERT_NE(layer.vector_shape(), nullptr);
    EXPECT_EQ(layer.vector_shape()->custom_shape_id, second.toStdString());
    const CustomShapeLibraryEntry* entry = custom_shape_library_of(harness.window()).find_entry_by_shape_id(second);
    ASSERT_NE(entry, nullptr);
    // The unit outline lands in the 200 x 50 box at the click.
    const auto unit = entry->path.bounds();
    const auto placed = layer.vector_shape()->path.bounds();
    // Bounds are optional, so both must be present before the comparisons dereference them.
    ASSERT_TRUE(unit && placed);
    // Each unit coordinate is scaled by the box and moved to the click. A unit min_x of 0.1, for
    // instance, would land at 20 + 0.1 * 200 = 40. The tolerance absorbs floating-point rounding.
    EXPECT_NEAR(placed->min_x, 20.0 + unit->min_x * 200.0, 1e-6);
    EXPECT_NEAR(placed->min_y, 40.0 + unit->min_y * 50.0, 1e-6);
    EXPECT_NEAR(placed->max_x, 20.0 + unit->max_x * 200.0, 1e-6);
    EXPECT_NEAR(placed->max_y, 40.0 + unit->max_y * 50.0, 1e-6);
}

TEST_F(ShapeClickWindow, WithNoCustomShapePickedTheClickSaysSo) {
    use(CanvasTool::CustomShape);
    auto* picker = harness.window().findChild<QComboBox*>(QStringLiteral("customShapeCombo"));
    ASSERT_NE(picker, nullptr);
    // A picker that lists none of the library's shapes, the pack already loaded.
    (void)custom_shape_library_with_bundled(harness.window());
    picker->clear();
    // With the picker emptied as well, neither the options bar nor the canvas has a shape to
    // offer.
    canvas.set_custom_shape_path(nullptr);
    // Created before the click so that the message shown during it is caught.
    test::StatusMessages status{harness.window().statusBar()};
    const std::size_t layers = layer_count();
    // The dialog opens and is accepted as usual; what is missing is the shape, so the click ends
    // in a message instead of a layer.
    click({20, 20}, [](QDialog& dialog) { set_size(dialog, 30, 30); });
    EXPECT_EQ(layer_count(), layers);
    EXPECT_TRUE(status.taken().contains(QStringLiteral("Pick a custom shape first")));
    // The size was remembered all the same.
    EXPECT_EQ(click({20, 20}, {}, false).width, 30.0);
}

TEST_F(ShapeClickWindow, AClickOutsideTheDocumentDeselectsWithoutADialog) {
    use(CanvasTool::Rect);
    // Gives the click a selection to remove, so the later check cannot pass by default.
    canvas.select_all();
    ASSERT_TRUE(canvas.has_selection());
    const std::size_t layers = layer_count();
    test::DialogAnswerer answers;
    // The handler is a precaution: a dialog that did open would be rejected instead of waiting for
    // input. The expectation staying unanswered is the proof that none opened.
    answers.expect(QStringLiteral("shapeCreateDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    // x = -5 lies left of the document while y = 20 is within its height.
    press_release({-5, 20});
    EXPECT_FALSE(answers.all_answered());
    EXPECT_FALSE(canvas.has_selection());
    EXPECT_EQ(layer_count(), layers);
}

}  // namespace
}  // namespace velmor::ui
