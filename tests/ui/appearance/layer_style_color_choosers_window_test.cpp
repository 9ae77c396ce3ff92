// The Layer Style dialog's colour choosers, opened through the real window's
// Layer menu: the effect follows the colour dialog live, Cancel gives back
// the colour and the preview, and over several layers an untouched colour
// records nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "layer_style_dialog_driving.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/appearance/layer_style_dialog.h"
#include "ui/dialogs/color_picker.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using style_dialog_test::part;
using style_dialog_test::press;
using style_dialog_test::trigger_entry;
using test::DialogAnswerer;

// The two layers get different colours, so a colour copied from one to the other cannot pass for
// an untouched one.
constexpr RgbColor kFirst{10, 20, 30};
constexpr RgbColor kSecond{90, 80, 70};

struct ColorChoosersWindow : testing::Test {
    test::WindowHarness harness;
    MainWindow& window = harness.window();

    // Both layers carry one enabled shadow and one enabled bevel, so the dialog edits existing
    // effects and the tests can read index 0.
    ColorChoosersWindow() {
        Document document(16, 16, PixelFormat::rgba8());
        for (const std::uint64_t id : {3U, 4U}) {
            Layer layer = test::placed_layer(id, test::solid_rgba8(8, 8, 200, 10, 10), 4, 4);
            layer.set_name(id == 3 ? "Layer 1" : "Layer 2");
            LayerDropShadow shadow;
            shadow.enabled = true;
            shadow.color = id == 3 ? kFirst : kSecond;
            layer.layer_style().drop_shadows = {shadow};
            LayerBevelEmboss bevel;
            bevel.enabled = true;
            bevel.highlight_color = id == 3 ? kFirst : kSecond;
            layer.layer_style().bevels = {bevel};
            document.layers().push_back(std::move(layer));
        }
        document.set_active_layer(3);
        harness.add_document(std::move(document));
    }
    // Looks the layer up again on each call, so that a check made while the dialog is open or
    // after it closes reads the document's present state.
    LayerStyle& style(std::uint64_t id = 3) { return window.document().find_layer(id)->layer_style(); }
    RgbColor shadow_color(std::uint64_t id = 3) { return style(id).drop_shadows.at(0).color; }

    // Opens the style dialog from the menu entry for the given layers, hands it to `drive` and
    // waits until it is gone. `drive` has to close the dialog itself, or the second wait times
    // out.
    void run(const std::vector<std::uint64_t>& layers, const char* entry, const std::function<void(QDialog&)>& drive) {
        window.select_layers_in_layer_list(layers, layers.front(), false);
        DialogAnswerer answers;
        bool driven = false;
        // Registered before the menu entry is triggered, so that the answer is ready when the
        // dialog appears.
        answers.expect(QStringLiteral("velmorLayerStyleDialog"), [&](QWidget& dialog) {
            drive(static_cast<QDialog&>(dialog));
            driven = true;
        });
        trigger_entry(window, entry);
        ASSERT_TRUE(QTest::qWaitFor([&] { return driven; }, 5000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return DialogAnswerer::find_visible(QStringLiteral("velmorLayerStyleDialog")) == nullptr; }, 5000));
        // Lets events still queued from the closing dialog run before the caller reads the
        // document or starts another run.
        QApplication::processEvents();
    }

    // Clicks the swatch and answers the colour dialog: picks each colour in
    // turn, checks what `during` asks, then accepts or cancels.
    void choose(QDialog& dialog, const char* swatch, const std::vector<QColor>& picks, bool accept,
                const std::function<void()>& during = {}) {
        DialogAnswerer answers;
        // A second answerer serves the nested colour dialog, registered before the click on the
        // swatch opens it.
        answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& chooser) {
            for (const QColor& c : picks) {
                chooser.findChild<VelmorColorPicker*>()->setCurrentColor(c);
            }
            if (during) {
                // Runs while the colour dialog is still open, with the last pick in force. This is
                // where the live effect can be seen.
                during();
            }
            accept ? static_cast<QDialog&>(chooser).accept() : static_cast<QDialog&>(chooser).reject();
        });
        part<QPushButton>(dialog, QString::fromLatin1(swatch)).click();
        // The colour dialog must have been answered by the time click() returns. If the swatch
        // opened nothing, this fails.
        EXPECT_TRUE(answers.all_answered());
    }
};

int spin_value(QDialog& dialog, const char* name) { return part<QSpinBox>(dialog, QString::fromLatin1(name)).value(); }

TEST_F(ColorChoosersWindow, CancelAfterLiveChangesGivesBackTheColourAndThePreview) {
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        choose(dialog, "layerStyleDropShadowColorPreview", {QColor(200, 0, 0), QColor(0, 200, 0)}, false, [&] {
            // Red 0 and green 200 show that the second pick replaced the first.
            EXPECT_EQ(spin_value(dialog, "layerStyleDropShadowGreenSpin"), 200);
            EXPECT_EQ(spin_value(dialog, "layerStyleDropShadowRedSpin"), 0);
            // The layer may follow later than the spin boxes, so its colour is waited for and not
            // read at once.
            EXPECT_TRUE(QTest::qWaitFor([&] { return shadow_color() == (RgbColor{0, 200, 0}); }, 5000));
        });
        EXPECT_EQ(spin_value(dialog, "layerStyleDropShadowRedSpin"), 10);
        EXPECT_EQ(spin_value(dialog, "layerStyleDropShadowGreenSpin"), 20);
        EXPECT_EQ(spin_value(dialog, "layerStyleDropShadowBlueSpin"), 30);
        // Checked while the style dialog is still open, so it is Cancel in the chooser, and not
        // the OK that follows, that gives the colour back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return shadow_color() == kFirst; }, 5000));
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(shadow_color(), kFirst);
}

TEST_F(ColorChoosersWindow, OkKeepsTheChosenColour) {
    run({3}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
        choose(dialog, "layerStyleDropShadowColorPreview", {QColor(0, 0, 255)}, true);
        EXPECT_EQ(spin_value(dialog, "layerStyleDropShadowBlueSpin"), 255);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(shadow_color(), (RgbColor{0, 0, 255}));
}

// Both bevel colours are changed in one visit to the dialog, one cancelled and one accepted, to
// show that the choosers do not affect each other.
TEST_F(ColorChoosersWindow, TheBevelHighlightFollowsLiveAndCancelPutsItBack) {
    run({3}, "layerMenuStyleBevelEmbossAction", [&](QDialog& dialog) {
        choose(dialog, "layerStyleBevelHighlightColorButton", {QColor(1, 2, 3)}, false, [&] {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return style().bevels[0].highlight_color == (RgbColor{1, 2, 3}); }, 5000));
        });
        // Waits for the highlight to return before the second chooser opens, so the two previews
        // cannot be confused.
        EXPECT_TRUE(QTest::qWaitFor([&] { return style().bevels[0].highlight_color == kFirst; }, 5000));
        choose(dialog, "layerStyleBevelShadowColorButton", {QColor(4, 5, 6)}, true);
        press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(style().bevels[0].highlight_color, kFirst);
    EXPECT_EQ(style().bevels[0].shadow_color, (RgbColor{4, 5, 6}));
}

// The dialog opens on layer 3, listed first. If an untouched colour were recorded, layer 4 would
// end up with 10, 20, 30 in place of its own 90, 80, 70.
TEST_F(ColorChoosersWindow, OverSeveralLayersOnlyAChosenColourIsRecorded) {
    struct Case {
        const char* what;
        std::vector<QColor> picks;
        bool accept;
        RgbColor second_after;
        // Sets "no chooser opened" apart from "OK untouched", which both have no picks.
        bool open = true;
    };
    const Case cases[] = {
        {"no chooser opened", {}, true, kSecond, false},
        {"OK untouched", {}, true, kSecond},
        {"cancelled after live picks", {QColor(200, 0, 0), QColor(0, 0, 9)}, false, kSecond},
        {"picked and accepted", {QColor(7, 8, 9)}, true, RgbColor{7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both layers share one document across the cases, so their colours are put back before
        // each run.
        style(3).drop_shadows[0].color = kFirst;
        style(4).drop_shadows[0].color = kSecond;
        run({3, 4}, "layerMenuStyleDropShadowAction", [&](QDialog& dialog) {
            if (c.open) {
                choose(dialog, "layerStyleDropShadowColorPreview", c.picks, c.accept);
            }
            press(dialog, QDialogButtonBox::Ok);
        });
        EXPECT_EQ(shadow_color(4), c.second_after);
        // kSecond in the table stands for nothing recorded, in which case layer 3 keeps its own
        // colour. Otherwise both layers get the chosen one.
        EXPECT_EQ(shadow_color(3), c.second_after == kSecond ? kFirst : c.second_after);
    }
}

}  // namespace
}  // namespace velmor::ui
