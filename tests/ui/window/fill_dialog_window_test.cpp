// Edit > Fill on the real window: the dialog's first run and stored values,
// the controls Content-Aware turns off, a colour fill at 1 % opacity and a
// content-aware fill in place and on a new layer, each one undo step, also
// on 16- and 32-bit layers.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>

#include <array>
#include <cstring>
#include <functional>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "support/combo_widths.h"
#include "support/status_messages.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/fill_dialog.h"

namespace velmor::ui {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// Vertical stripes of two colours, 2 pixels wide, with a red block at 10..13.
Document striped(int side = 24) {
    Document document(side, side, PixelFormat::rgba8());
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The block covers x and y from 10 to 13, the same 4 by 4 square that the tests select
            // with QRegion(10, 10, 4, 4).
            const bool red = x >= 10 && x < 14 && y >= 10 && y < 14;
            // Integer division pairs the columns: x 8 and 9 give 4, which is even, so 40; x 10 and
            // 11 give 5, which is odd, so 200.
            const std::uint8_t v = (x / 2) % 2 == 0 ? 40 : 200;
            const Bytes bytes = red ? Bytes{255, 0, 0, 255} : Bytes{v, v, v, 255};
            std::memcpy(pixels.pixel(x, y), bytes.data(), 4);
        }
    }
    Layer layer(1, "Layer 1", std::move(pixels));
    layer.set_bounds({0, 0, side, side});
    document.add_layer(std::move(layer));
    // The id must match the one given to the layer above, since the tests look this layer up again
    // with find_layer(1).
    document.set_active_layer(1);
    return document;
}

// The same stripes at 16 or 32 bits per channel.
Document striped_deep(BitDepth depth) {
    const int side = 24;
    const PixelFormat format{ColorMode::rgb, depth, 4};
    Document document(side, side, format);
    PixelBuffer pixels(side, side, format);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const bool red = x >= 10 && x < 14 && y >= 10 && y < 14;
            // The same numbers as in the 8-bit version are handed over for both depths; turning
            // them into stored samples is left to store_pixel.
            const float v = (x / 2) % 2 == 0 ? 40.0f : 200.0f;
            store_pixel(format, pixels.pixel(x, y),
                        red ? std::array<float, 4>{255, 0, 0, 255} : std::array<float, 4>{v, v, v, 255});
        }
    }
    Layer layer(1, "Layer 1", std::move(pixels));
    layer.set_bounds({0, 0, side, side});
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    return document;
}

// Takes document coordinates and subtracts the layer's origin, so a layer with bounds starting at
// (10, 10) is read at its own (2, 2) for document pixel (12, 12). It copies four bytes, which
// makes it fit for 8-bit RGBA layers; the test on deep layers reads through load_pixel instead.
// The point has to lie inside the layer's bounds.
Bytes at(const Layer& layer, int x, int y) {
    Bytes out{};
    std::memcpy(out.data(), layer.pixels().pixel(x - layer.bounds().x, y - layer.bounds().y), 4);
    return out;
}

// Both the object name and the type T have to match, so a widget of that name but of another class
// counts as not found.
template <typename T>
T& child(QDialog& dialog, const char* name) {
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
}

// A combo box has no query for the state of a single entry, so this asks the item in its model. An
// entry that is absent gives index -1, and the test on the index then returns false before the
// model is touched.
bool entry_enabled(QComboBox& combo, FillContents contents) {
    const int index = combo.findData(fill_contents_token(contents));
    auto* model = qobject_cast<QStandardItemModel*>(combo.model());
    return index >= 0 && model->item(index)->isEnabled();
}

class FillDialogWindow : public ::testing::Test {
protected:
    // Looked up on each call rather than kept, because the active canvas changes when a test adds
    // a second document.
    CanvasWidget& canvas() { return *harness_.window().active_canvas(); }
    // Runs Edit > Fill; the answer drives the dialog and says whether to accept.
    void run(const std::function<bool(QDialog&)>& answer) {
        // The answer is registered before the command is triggered, as the dialog opens and is
        // answered while run() is still at work. That also keeps the captured reference to the
        // callback valid.
        test::DialogAnswerer answerer;
        answerer.expect(QStringLiteral("velmorFillDialog"), [&](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            answer(dialog) ? dialog.accept() : dialog.reject();
        });
        harness_.trigger(QStringLiteral("edit.fill"));
        QApplication::processEvents();
        // Fails when the dialog did not open at all, in which case the expectations inside the
        // callback would have been skipped silently.
        EXPECT_TRUE(answerer.all_answered());
    }
    // Picks the entry by its stored token, not by its visible text. Setting the index sends the
    // combo's change signal, so the dialog updates its other controls as it would for a user.
    void choose(QDialog& dialog, FillContents contents) {
        auto& combo = child<QComboBox>(dialog, "editFillContentsCombo");
        combo.setCurrentIndex(combo.findData(fill_contents_token(contents)));
    }

    // Googletest builds a new fixture for each test, so each test starts with its own window.
    test::WindowHarness harness_;
};

TEST_F(FillDialogWindow, AFirstRunOpensOnTheForegroundAndAOnePercentFillGivesByteThree) {
    Document document(8, 8, PixelFormat::rgba8());
    Layer layer(1, "Layer 1", PixelBuffer(8, 8, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 8, 8});
    document.add_layer(std::move(layer));
    document.set_active_layer(1);
    harness_.add_document(std::move(document));
    run([&](QDialog& dialog) {
        EXPECT_EQ(child<QComboBox>(dialog, "editFillContentsCombo").currentData().toString(),
                  QStringLiteral("foreground"));
        EXPECT_EQ(child<QComboBox>(dialog, "editFillModeCombo").currentText(), QStringLiteral("Normal"));
        EXPECT_EQ(child<QSpinBox>(dialog, "editFillOpacitySpin").value(), 100);
        // Nothing is selected in this document. The tests that choose this entry call
        // select_region first.
        EXPECT_FALSE(entry_enabled(child<QComboBox>(dialog, "editFillContentsCombo"), FillContents::content_aware));
        choose(dialog, FillContents::white);
        child<QSpinBox>(dialog, "editFillOpacitySpin").setValue(1);
        return true;
    });
    EXPECT_EQ(harness_.window().session().history.current_label, QStringLiteral("Fill"));
    // One percent of 255 is 2.55, which rounds to 3. On the empty layer the colour stays full
    // white and the opacity goes into alpha alone.
    EXPECT_EQ(at(*harness_.window().document().find_layer(1), 3, 3), (Bytes{255, 255, 255, 3}));
    EXPECT_EQ(app_settings().value(QStringLiteral("tools/editFillContents")).toString(), QStringLiteral("white"));
}

TEST_F(FillDialogWindow, NoComboBoxCutsAnEntryOff) {
    harness_.add_document(striped());
    run([&](QDialog& dialog) {
        EXPECT_EQ(test::combos_cutting_entries(dialog), QStringList());
        choose(dialog, FillContents::pattern);
        // Lets pending layout work finish after the switch to a pattern, so that the widths are
        // measured as shown.
        QApplication::processEvents();
        EXPECT_EQ(test::combos_cutting_entries(dialog), QStringList());
        return false;
    });
}

TEST_F(FillDialogWindow, StoredValuesAreReadBackIntoTheirRanges) {
    // The first two members go into the settings, the last two are what the dialog has to show for
    // them.
    struct Stored {
        const char* contents;
        int opacity;
        const char* shown_contents;
        int shown_opacity;
    };
    harness_.add_document(striped());
    // A contents token the dialog does not take falls back to the foreground; opacity 0 is raised
    // to 1 and 250 is lowered to 100. The third case is valid and has to come back unchanged.
    for (const Stored& s : {Stored{"transparent", 0, "foreground", 1}, Stored{"neutral", 250, "foreground", 100},
                            Stored{"gray50", 40, "gray50", 40}}) {
        SCOPED_TRACE(s.contents);
        // Both settings are written anew before the dialog opens, so no pass depends on what the
        // one before it left behind.
        app_settings().setValue(QStringLiteral("tools/editFillContents"), QString::fromLatin1(s.contents));
        app_settings().setValue(QStringLiteral("tools/editFillOpacity"), s.opacity);
        run([&](QDialog& dialog) {
            EXPECT_EQ(child<QComboBox>(dialog, "editFillContentsCombo").currentData().toString(),
                      QString::fromLatin1(s.shown_contents));
            EXPECT_EQ(child<QSpinBox>(dialog, "editFillOpacitySpin").value(), s.shown_opacity);
            return false;
        });
    }
}

TEST_F(FillDialogWindow, ContentAwareTurnsOffPreserveTransparencyAndThePatternRow) {
    harness_.add_document(striped());
    // The selection comes before the dialog, because content-aware fill works on the selected
    // area.
    canvas().select_region(QRegion(10, 10, 4, 4));
    run([&](QDialog& dialog) {
        auto& preserve = child<QCheckBox>(dialog, "editFillPreserveTransparencyCheck");
        auto& new_layer = child<QCheckBox>(dialog, "editFillContentAwareNewLayerCheck");
        auto& mode = child<QComboBox>(dialog, "editFillModeCombo");
        EXPECT_TRUE(preserve.isEnabled());
        EXPECT_FALSE(new_layer.isEnabled());
        choose(dialog, FillContents::content_aware);
        EXPECT_FALSE(preserve.isEnabled());
        EXPECT_FALSE(child<QComboBox>(dialog, "editFillPatternCombo").isEnabled());
        EXPECT_TRUE(new_layer.isEnabled());
        // In place there is no blend mode to choose; ticking the new layer box below makes the
        // mode available again.
        EXPECT_FALSE(mode.isEnabled());
        new_layer.setChecked(true);
        EXPECT_TRUE(mode.isEnabled());
        // Going back to another kind of contents has to release the control again, not just lock
        // it on the way in.
        choose(dialog, FillContents::foreground);
        EXPECT_TRUE(preserve.isEnabled());
        return false;
    });
}

TEST_F(FillDialogWindow, ContentAwareFillsTheSelectionInPlaceOrOnANewLayer) {
    harness_.add_document(striped());
    // Both passes use the same document, so the second depends on the undo at the end of the first
    // to bring the red block back.
    for (const bool on_new_layer : {false, true}) {
        SCOPED_TRACE(on_new_layer);
        canvas().select_region(QRegion(10, 10, 4, 4));
        // Set up before the fill runs, so that the message is caught even if another one replaces
        // it in the status bar.
        test::StatusMessages messages(harness_.window().statusBar());
        run([&](QDialog& dialog) {
            choose(dialog, FillContents::content_aware);
            child<QCheckBox>(dialog, "editFillContentAwareNewLayerCheck").setChecked(on_new_layer);
            return true;
        });
        const Document& document = harness_.window().document();
        EXPECT_EQ(harness_.window().session().history.current_label, QStringLiteral("Content-Aware Fill"));
        // The new layer is expected at the end of the layer list.
        const Layer& filled = on_new_layer ? document.layers().back() : *document.find_layer(1);
        ASSERT_EQ(document.layers().size(), on_new_layer ? 2u : 1u);
        for (int y = 10; y < 14; ++y) {
            for (int x = 10; x < 14; ++x) {
                const Bytes bytes = at(filled, x, y);
                // A striped gray has equal red and green, such as 40 and 40 or 200 and 200, and so
                // has a mix of the two; the old block has 255 and 0. The test therefore does not
                // fix which stripe value is chosen.
                EXPECT_EQ(bytes[0], bytes[1]) << x << "," << y;  // gray from the stripes, no red left
            }
        }
        // With a new layer the source has to keep its red block. In place both sides read the same
        // pixel, and the loop above does the checking.
        EXPECT_EQ(at(*document.find_layer(1), 12, 12), on_new_layer ? (Bytes{255, 0, 0, 255}) : at(filled, 12, 12));
        if (on_new_layer) {
            EXPECT_EQ(filled.name(), "Content-Aware Fill");
            EXPECT_EQ(document.active_layer_id(), std::optional<std::uint64_t>(filled.id()));
        }
        bool reported = false;
        for (const QString& text : messages.taken()) {
            reported = reported || text.startsWith(QStringLiteral("Filled the selection with content-aware fill"));
        }
        EXPECT_TRUE(reported);
        // A single undo has to take back the whole fill, including the added layer in the second
        // pass.
        harness_.window().undo();
        // The layer is fetched again, since undo may have replaced or removed the one that the
        // earlier reference names.
        EXPECT_EQ(at(*harness_.window().document().find_layer(1), 12, 12), (Bytes{255, 0, 0, 255}));
    }
}

TEST_F(FillDialogWindow, ContentAwareFillsDeepLayersAtTheirDepth) {
    for (const BitDepth depth : {BitDepth::u16, BitDepth::f32}) {
        SCOPED_TRACE(static_cast<int>(depth));
        harness_.add_document(striped_deep(depth));
        canvas().select_region(QRegion(10, 10, 4, 4));
        // Counted after the document is set up, so that the difference below belongs to the fill
        // alone.
        const std::size_t steps = harness_.window().session().history.undo_states.size();
        run([&](QDialog& dialog) {
            choose(dialog, FillContents::content_aware);
            return true;
        });
        const Layer& filled = *harness_.window().document().find_layer(1);
        EXPECT_EQ(harness_.window().session().history.undo_states.size(), steps + 1);
        EXPECT_EQ(harness_.window().session().history.current_label, QStringLiteral("Content-Aware Fill"));
        // Stops here on a wrong depth, because the samples below are decoded with the layer's own
        // format.
        ASSERT_EQ(filled.pixels().format().depth, depth);
        for (int y = 10; y < 14; ++y) {
            for (int x = 10; x < 14; ++x) {
                const std::array<float, 4> value = load_pixel(filled.pixels().format(), filled.pixels().pixel(x, y));
                // Red and green may differ by 5 percent of red: at 200 that is 10, while 255
                // against 0 is far outside. The lower limit of 1 keeps the tolerance from
                // shrinking to nothing on very dark values.
                EXPECT_NEAR(value[0], value[1], 0.05f * std::max(value[0], 1.0f)) << x << "," << y;
            }
        }
    }
}

}  // namespace
}  // namespace velmor::ui
