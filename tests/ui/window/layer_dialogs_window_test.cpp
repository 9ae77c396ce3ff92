// Layer > Lock Layers... and Layer > New Layer... from the real main window,
// their dialogs clicked with QTest: mixed locks that a click never returns
// to, the "All" box, one undo step only for a change; the New Layer fill row
// that follows the mode, the opacity slider row and the suggested name.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pixel_buffer.h"
#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/dialogs/layer_locks_dialog.h"
#include "ui/session/document_session.h"
#include "ui/window/fill_dialog.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

// Drives the layer lock and new layer dialogs through the main window's own commands and checks
// what they leave in the document. A test registers a callback for a dialog's object name before
// it triggers the command; the callback works the controls and closes the dialog, and once the
// trigger returns the test reads locks, history and status text. The lock tests share a two-layer
// document with just one layer locked, so their dialog opens in a mixed state. The new layer tests
// build documents of their own, one 8-bit and one 32-bit float. One plain test checks the lock bit
// arithmetic without a window.
Layer pixel(std::uint64_t id, const std::string& name) {
    Layer layer(id, name, PixelBuffer(8, 8, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, 8, 8});
    return layer;
}

// Takes the address of the reference that dialog_child gives, so callers can keep a control in a
// pointer variable or compare it with the focus widget.
template <typename T>
T* child(QWidget& dialog, const char* name) {
    return &test::dialog_child<T>(dialog, name);
}

// Sends a real mouse click, so the box steps through its own click logic instead of being set from
// outside. The point lies 6 pixels from the left edge at half height, over the indicator; the
// middle of a wide check box can fall beyond its label, where Qt ignores the press.
void click(QWidget& dialog, const char* name) {
    auto* box = child<QAbstractButton>(dialog, name);
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on.
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

// Reads the three-way state because isChecked() is also true for a partially checked box and so
// can't tell mixed from on.
[[nodiscard]] Qt::CheckState state(QWidget& dialog, const char* name) {
    return child<QCheckBox>(dialog, name)->checkState();
}

// Finds the button by its label with the mnemonic mark removed, so "&OK" and "OK" both match.
// text() returns a copy, which leaves the real label alone. Without a match the test is marked
// failed and the dialog is not closed here.
void accept_with_ok(QWidget& dialog) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
        if (button->text().remove(QLatin1Char('&')) == QStringLiteral("OK")) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no OK button";
}

struct LayerDialogs : ::testing::Test {
    test::WindowHarness harness;
    // A reference into harness, so harness has to be declared first: members are initialised in
    // the order of their declaration.
    MainWindow& window = harness.window();

    // Two layers, the first with the position lock.
    DocumentSession& two_layers() {
        Document document(8, 8, PixelFormat::rgba8());
        document.layers().push_back(pixel(1, "Base"));
        document.layers().push_back(pixel(2, "Top"));
        // Only Base gets the lock, so the two layers disagree on position and agree on the other
        // locks.
        set_layer_lock_flags(document.layers()[0], kLayerLockPosition);
        document.set_active_layer(2);
        DocumentSession& session = harness.add_document(std::move(document));
        // Both layers must be selected, since a single layer has nothing to disagree with and no
        // box would open as mixed.
        window.select_layers_in_layer_list({1, 2}, 2, false);
        // Lets events queued by the selection change run before a test counts undo steps or opens
        // a dialog.
        QApplication::processEvents();
        return session;
    }
    // Tests compare this count with an earlier one, so steps that the setup may have added don't
    // matter.
    [[nodiscard]] std::size_t steps() { return window.session().history.undo_states.size(); }
    // The result of find_layer is dereferenced unchecked, so the id must belong to a layer of the
    // window's current document.
    [[nodiscard]] unsigned locks(std::uint64_t id) { return layer_lock_flags(*window.document().find_layer(id)); }
};

// Opens the dialog twice on the same selection. The first round accepts it untouched and must
// leave Base locked and Top unlocked; the second clicks its way out of the mixed state and must
// write the same bits to both layers.
TEST_F(LayerDialogs, AMixedLockStaysMixedUntilClickedAndNeverReturns) {
    DocumentSession& session = two_layers();
    const std::size_t before = steps();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("layerLocksDialog"), [](QWidget& dialog) {
        EXPECT_EQ(child<QLabel>(dialog, "layerLocksTargetLabel")->text(), QStringLiteral("Selected layers: 2"));
        EXPECT_EQ(state(dialog, "layerLocksPositionCheck"), Qt::PartiallyChecked);
        // One of the locks that All sums up is itself mixed, which is enough to make All partial.
        EXPECT_EQ(state(dialog, "layerLocksAllCheck"), Qt::PartiallyChecked);
        EXPECT_EQ(state(dialog, "layerLocksTransparentCheck"), Qt::Unchecked);
        EXPECT_EQ(QApplication::focusWidget(), child<QCheckBox>(dialog, "layerLocksAllCheck"));
        accept_with_ok(dialog);
    });
    harness.trigger(QStringLiteral("layer.lock_layers"));
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(steps(), before) << "an untouched mixed lock changes nothing";
    EXPECT_EQ(locks(1), kLayerLockPosition);

    answers.expect(QStringLiteral("layerLocksDialog"), [](QWidget& dialog) {
        // The box starts partial. A stock tri-state QCheckBox steps by (state + 1) % 3, so it
        // would go checked, unchecked, partial; the third entry here, checked again, is what
        // proves that the mixed state doesn't come back.
        const std::array<Qt::CheckState, 4> cycle{Qt::Checked, Qt::Unchecked, Qt::Checked, Qt::Unchecked};
        for (const Qt::CheckState expected : cycle) {
            click(dialog, "layerLocksPositionCheck");
            EXPECT_EQ(state(dialog, "layerLocksPositionCheck"), expected);
        }
        // The four clicks above ended on unchecked, so this fifth one leaves the position lock on
        // for the rest of the test.
        click(dialog, "layerLocksPositionCheck");
        EXPECT_EQ(state(dialog, "layerLocksAllCheck"), Qt::PartiallyChecked) << "only one of three checked";
        click(dialog, "layerLocksAutoNestCheck");
        EXPECT_EQ(state(dialog, "layerLocksAllCheck"), Qt::PartiallyChecked) << "nesting takes no part in All";
        accept_with_ok(dialog);
    });
    harness.trigger(QStringLiteral("layer.lock_layers"));
    ASSERT_TRUE(answers.all_answered());
    // The 8 is the bit set by the nesting box. Base already had the position lock and Top had
    // neither, yet both end with the same word.
    EXPECT_EQ(locks(1), kLayerLockPosition | 8u);
    EXPECT_EQ(locks(2), kLayerLockPosition | 8u);
    // Two layers and two kinds of lock changed, but one OK makes one undo step.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(session.history.current_label, QStringLiteral("Lock layer"));
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Layer locks changed"));
}

TEST_F(LayerDialogs, AllDrivesTheThreeEditingLocksAndFollowsThem) {
    two_layers();
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("layerLocksDialog"), [](QWidget& dialog) {
        const char* editing[] = {"layerLocksTransparentCheck", "layerLocksImageCheck", "layerLocksPositionCheck"};
        // Kept for comparison after All has been switched on and off again.
        const Qt::CheckState nesting = state(dialog, "layerLocksAutoNestCheck");
        // All opens partial because Base is locked in position; the first click turns the three
        // locks on and the second turns them off.
        click(dialog, "layerLocksAllCheck");
        for (const char* name : editing) {
            EXPECT_EQ(state(dialog, name), Qt::Checked) << name;
        }
        EXPECT_EQ(state(dialog, "layerLocksAllCheck"), Qt::Checked);
        click(dialog, "layerLocksAllCheck");
        for (const char* name : editing) {
            EXPECT_EQ(state(dialog, name), Qt::Unchecked) << name;
        }
        EXPECT_EQ(state(dialog, "layerLocksAutoNestCheck"), nesting) << "All never moves nesting";
        for (const char* name : editing) {
            // Tested before each click, so All is seen not checked with none, one and two of the
            // three locks on.
            EXPECT_NE(state(dialog, "layerLocksAllCheck"), Qt::Checked) << name;
            click(dialog, name);
        }
        EXPECT_EQ(state(dialog, "layerLocksAllCheck"), Qt::Checked) << "after the third";
        click(dialog, "layerLocksImageCheck");
        EXPECT_EQ(state(dialog, "layerLocksAllCheck"), Qt::PartiallyChecked);
        // Throws away the edits made above, so Base must come out with the lock it went in with.
        // The callback receives a plain QWidget, hence the cast to reach reject().
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("layer.lock_layers"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_EQ(locks(1), kLayerLockPosition) << "Cancel changes nothing";
}

// A layer keeps only the four lock bits; the choices pass any other bit of a
// lock word through, whatever the state of the four.
TEST(LayerLockChoices, BitsAboveTheFourPassThrough) {
    // Bit 6 and bit 31, both outside the low four; the top bit would also reveal a mask that is
    // too narrow.
    constexpr unsigned kHigh = 64u | 0x80000000u;
    for (const int state : {0, 1, 2}) {
        LayerLockChoices choices;
        choices.choices.fill(state);
        // The input has one of the low four bits set as well. Masking with ~15 drops those four,
        // whose value may depend on the choice, and leaves the high bits to compare.
        EXPECT_EQ(apply_layer_lock_choices(choices, kHigh | 2u) & ~15u, kHigh) << state;
    }
}

// Whether the Fill combo offers the neutral choice, and the swatch it shows.
[[nodiscard]] bool offers_neutral(QWidget& dialog) {
    // findData gives -1 for a missing entry, and 0 is a valid index, so the test is for zero or
    // more.
    return child<QComboBox>(dialog, "newLayerFillCombo")->findData(fill_contents_token(FillContents::neutral)) >= 0;
}

// Picks an entry by its data, which doesn't depend on its position or its visible text. A missing
// entry fails here and leaves the combo unchanged.
void choose(QComboBox* combo, const QVariant& data) {
    const int index = combo->findData(data);
    ASSERT_GE(index, 0) << data.toString().toStdString();
    combo->setCurrentIndex(index);
}

TEST_F(LayerDialogs, TheNewLayerFillFollowsTheModeAndTheSliderSetsTheOpacity) {
    Document document(6, 6, PixelFormat::rgba8());
    // The id comes from the document's own allocator and is kept, because the new layer is later
    // recognised as the one with a different id.
    const std::uint64_t base = document.allocate_layer_id();
    document.layers().push_back(pixel(base, "Base"));
    document.set_active_layer(base);
    DocumentSession& session = harness.add_document(std::move(document));
    test::DialogAnswerer answers;
    QString suggested;
    // The suggestion is copied out to the test, which needs it after the dialog has closed.
    answers.expect(QStringLiteral("newLayerDialog"), [&suggested](QWidget& dialog) {
        auto* mode = child<QComboBox>(dialog, "newLayerModeCombo");
        auto* fill = child<QComboBox>(dialog, "newLayerFillCombo");
        auto* swatch = child<QPushButton>(dialog, "newLayerFillColorSwatch");
        ASSERT_NE(dialog.findChild<QWidget*>(QStringLiteral("newLayerFillRow")), nullptr);
        EXPECT_EQ(fill->currentData().toString(), fill_contents_token(FillContents::transparent));
        EXPECT_FALSE(offers_neutral(dialog)) << "Normal";
        struct Step {
            BlendMode mode;
            bool neutral;
            const char* swatch;
        };
        // The order matters. Hue stands between modes that have a neutral colour, so the entry
        // must vanish and then return, and Screen comes last because its mode and its black fill
        // are what the created layer is checked for.
        const Step steps[] = {
            {BlendMode::multiply, true, "rgb(255, 255, 255)"},
            {BlendMode::overlay, true, "rgb(128, 128, 128)"},
            {BlendMode::hue, false, nullptr},
            {BlendMode::screen, true, "rgb(0, 0, 0)"},
        };
        for (const Step& step : steps) {
            choose(mode, static_cast<int>(step.mode));
            EXPECT_EQ(offers_neutral(dialog), step.neutral) << static_cast<int>(step.mode);
            if (step.neutral) {
                // Chosen anew for each mode, since the entry may have been removed by the mode
                // before.
                choose(fill, fill_contents_token(FillContents::neutral));
                EXPECT_TRUE(swatch->styleSheet().contains(QLatin1String(step.swatch)))
                    << swatch->styleSheet().toStdString();
            }
        }
        auto* slider = child<QSlider>(dialog, "newLayerOpacitySlider");
        slider->setValue(55);
        EXPECT_EQ(child<QSpinBox>(dialog, "newLayerOpacitySpin")->value(), 55);
        auto* name = child<QLineEdit>(dialog, "newLayerNameEdit");
        EXPECT_EQ(name->placeholderText(), name->text());
        suggested = name->placeholderText();
        // Spaces only, so accepting must fall back to the suggested name and not store the blanks.
        name->setText(QStringLiteral("   "));
        accept_with_ok(dialog);
    });
    harness.trigger(QStringLiteral("layer.new_with_dialog"));
    ASSERT_TRUE(answers.all_answered());
    // The new layer is the one beside Base, and the active one.
    ASSERT_EQ(session.document.layers().size(), 2u);
    // Searches by id, so the test doesn't depend on which side of Base the layer was put.
    const auto added_at = std::find_if(session.document.layers().begin(), session.document.layers().end(),
                                       [base](const Layer& layer) { return layer.id() != base; });
    ASSERT_NE(added_at, session.document.layers().end());
    const Layer& added = *added_at;
    EXPECT_EQ(session.document.active_layer_id(), added.id());
    EXPECT_EQ(added.blend_mode(), BlendMode::screen);
    EXPECT_FLOAT_EQ(added.opacity(), 0.55f);
    EXPECT_FALSE(suggested.isEmpty());
    EXPECT_EQ(QString::fromStdString(added.name()), suggested) << "a blank name gives the suggested one";
    ASSERT_FALSE(added.pixels().empty());
    // The first four bytes are one RGBA pixel: red 0 with alpha 255 is opaque black, where an
    // empty transparent layer would have alpha 0.
    const std::uint8_t* first = added.pixels().row(0).data();
    EXPECT_EQ(first[0], 0) << "Screen's neutral is black";
    EXPECT_EQ(first[3], 255);
    EXPECT_EQ(session.history.current_label, QStringLiteral("New layer"));
}

TEST_F(LayerDialogs, NewLayerModesTheDepthCannotRenderAreDisabled) {
    Document document(6, 6, PixelFormat{ColorMode::rgb, BitDepth::f32, 4});
    harness.add_document(std::move(document));
    test::DialogAnswerer answers;
    bool some_disabled = false;
    answers.expect(QStringLiteral("newLayerDialog"), [&some_disabled](QWidget& dialog) {
        auto* mode = child<QComboBox>(dialog, "newLayerModeCombo");
        const auto* model = qobject_cast<const QStandardItemModel*>(mode->model());
        // If the combo used another kind of model the loop would not run, and the flag would stay
        // false and fail the test.
        for (int i = 0; model != nullptr && i < mode->count(); ++i) {
            const QStandardItem* item = model->item(i);
            // A combo box separator is also a disabled item, but without text; the text check
            // keeps it from counting as a disabled mode.
            some_disabled = some_disabled || (item != nullptr && !item->isEnabled() && !mode->itemText(i).isEmpty());
        }
        static_cast<QDialog&>(dialog).reject();
    });
    harness.trigger(QStringLiteral("layer.new_with_dialog"));
    EXPECT_TRUE(answers.all_answered());
    EXPECT_TRUE(some_disabled) << "32-bit documents render only some modes";
}

}  // namespace
}  // namespace velmor::ui
