// Image > Animation Preview on the real window: the top-level layers play as
// frames by their visibility, with the delays in their names, in reverse, with
// earlier frames kept, with "all" layers and groups, hidden and selected
// layers; every stop puts the authored visibility back; the default delay is
// stored for animated export; the seconds fields read typed text.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPixmap>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "formats/animation_frames.h"
#include "formats/psd/document_reader.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/recovery/document_recovery_coordinator.h"
#include "ui/shell/theme_palette.h"
#include "ui/window/animation_delay_widgets.h"
#include "ui/window/animation_preview_window.h"

namespace velmor::ui {
namespace {

// Builds small 4 x 4 documents, opens the preview window on them through a WindowHarness, and
// drives it with button clicks and direct advance_frame() calls. Playback works by changing the
// visible flags of the document's own layers, so Preview::shown() reads the played frame straight
// from the layer tree, while the status label and button text come from the window. A document has
// to be added before open_preview(), and the handle's window pointer is good only while that
// window exists. The recovery test also writes a file during playback and reads it back. The tests
// at the end build the delay field, its presets menu, the titled group box and the info mark
// without a main window.
Layer pixel_layer(std::uint64_t id, const std::string& name, bool visible = true) {
    // The id picks the first colour channel: id 5 gives 100, while id 13 gives 260, which the cast
    // wraps to 4.
    Layer layer = test::placed_layer(id, test::solid_rgba8(4, 4, static_cast<std::uint8_t>(id * 20), 0, 0));
    layer.set_name(name);
    layer.set_visible(visible);
    return layer;
}

// Bottom first, as the document holds them; the frames play top first.
Document stack(const std::vector<Layer>& layers) {
    Document document(4, 4, PixelFormat::rgba8());
    for (const Layer& layer : layers) {
        document.layers().push_back(layer);
    }
    // The topmost layer becomes the active one. back() needs a list with at least one layer, which
    // each caller here passes.
    document.set_active_layer(layers.back().id());
    return document;
}

// With ids 1 to 5 from the bottom up, frame n of 5 shows id 6 - n: frame 2/5 is id 4.
Document five_frames() {
    return stack({pixel_layer(1, "one"), pixel_layer(2, "two"), pixel_layer(3, "three"), pixel_layer(4, "four"),
                  pixel_layer(5, "five")});
}

// Borrows the harness and the window and owns neither. shown() needs just the harness, so it still
// works once the window is gone; the widget accessors go through the window pointer.
struct Preview {
    test::WindowHarness& harness;
    AnimationPreviewWindow* window = nullptr;

    template <class T = QWidget>
    T* child(const char* name) const {
        // findChild matches the class as well as the object name, so a widget of another type
        // counts as missing. The failure is recorded with the name, and null is returned.
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QCheckBox* check(const char* name) const { return child<QCheckBox>(name); }
    void click(const char* name) const { QTest::mouseClick(child<QAbstractButton>(name), Qt::LeftButton); }
    [[nodiscard]] std::string status() const {
        return child<QLabel>("animationFrameStatusLabel")->text().toStdString();
    }
    [[nodiscard]] std::string play_text() const {
        return child<QPushButton>("animationPlayButton")->text().toStdString();
    }
    // The visible layers' ids, top-level and inside groups, bottom first.
    [[nodiscard]] std::vector<std::uint64_t> shown() const {
        std::vector<std::uint64_t> ids;
        // A lambda cannot name itself, so it receives itself as an argument in order to recurse.
        const auto walk = [&](const auto& self, const std::vector<Layer>& layers) -> void {
            for (const Layer& layer : layers) {
                if (layer.visible()) {
                    ids.push_back(layer.id());
                }
                // Descends whether or not the group itself is visible, so a visible child of a
                // hidden group is still listed. The expected ids in the group test depend on this.
                self(self, layer.children());
            }
        };
        walk(walk, harness.window().document().layers());
        return ids;
    }
};

// The menu entry is a toggle: triggering it with the window already open closes it, so call this
// only while no preview is open. The handle comes back even when the window is null, and the tests
// assert on that before using it.
Preview open_preview(test::WindowHarness& harness) {
    harness.trigger(QStringLiteral("image.animation_preview"));
    Preview preview{harness, animation_preview_window(harness.window())};
    EXPECT_NE(preview.window, nullptr);
    if (preview.window != nullptr) {
        EXPECT_TRUE(preview.window->isVisible());
    }
    return preview;
}

using Ids = std::vector<std::uint64_t>;

QLineEdit* editor_of(QWidget* field) { return field->findChild<QLineEdit*>(); }

TEST(AnimationPreviewWindow, PlaysTopLayerFirstWithNameDelaysAndStopRestores) {
    test::WindowHarness harness;
    harness.add_document(stack(
        {pixel_layer(1, "bottom"), pixel_layer(2, "blink 0.25s"), pixel_layer(3, "top"), pixel_layer(4, "zero 0s")}));
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    EXPECT_EQ(preview.play_text(), "Play");
    preview.click("animationPlayButton");
    EXPECT_EQ(preview.play_text(), "Stop");
    struct Step {
        const char* status;
        Ids shown;
        int delay;
    };
    // Top first, so id 4 opens. Its "0s" becomes the 10 ms floor, "top" has no time and takes the
    // 100 ms default, and "blink 0.25s" gives 250. The fifth row checks the wrap from the last
    // frame back to the first.
    const Step steps[] = {{"Frame 1/4", {4}, 10},
                          {"Frame 2/4", {3}, 100},
                          {"Frame 3/4", {2}, 250},
                          {"Frame 4/4", {1}, 100},
                          {"Frame 1/4", {4}, 10}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            preview.window->advance_frame();
        }
        EXPECT_EQ(preview.status(), steps[i].status);
        EXPECT_EQ(preview.shown(), steps[i].shown);
        EXPECT_EQ(preview.window->current_frame_delay_ms(), steps[i].delay);
    }
    // The loop ended on frame 1, so two steps reach frame 3, whose name asks for 250 ms. Ignoring
    // the names must drop it to the 100 ms default while playback goes on.
    preview.window->advance_frame();
    preview.window->advance_frame();  // blink 0.25s
    preview.check("animationIgnoreNameDelaysCheck")->click();
    EXPECT_EQ(preview.window->current_frame_delay_ms(), 100);
    EXPECT_EQ(harness.setting(QStringLiteral("animationPreview/ignoreNameDelays")).toBool(), true);

    preview.click("animationPlayButton");
    EXPECT_EQ(preview.play_text(), "Play");
    EXPECT_EQ(preview.status(), "");
    EXPECT_EQ(preview.shown(), (Ids{1, 2, 3, 4}));
}

// The window's own timer steps the frames: a time of zero seconds runs at 10 ms.
TEST(AnimationPreviewWindow, TheTimerStepsTheFrames) {
    test::WindowHarness harness;
    harness.add_document(stack({pixel_layer(1, "b 0s"), pixel_layer(2, "a 0s")}));
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    preview.click("animationPlayButton");
    EXPECT_EQ(preview.status(), "Frame 1/2");
    // The timer needs a running event loop to fire; this macro spins one until the text matches or
    // five seconds pass.
    QTRY_COMPARE_WITH_TIMEOUT(preview.status(), std::string("Frame 2/2"), 5000);
    // No events are processed between the match above and this read, so the timer cannot move on
    // to the next frame in between.
    EXPECT_EQ(preview.shown(), Ids{1});
    QTRY_COMPARE_WITH_TIMEOUT(preview.status(), std::string("Frame 1/2"), 5000);
    preview.click("animationPlayButton");
    EXPECT_EQ(preview.shown(), (Ids{1, 2}));
}

TEST(AnimationPreviewWindow, ReverseCountsFromTheTopAndKeepsTheLayerWhenToggled) {
    test::WindowHarness harness;
    harness.add_document(five_frames());
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    preview.check("animationPlayReverseCheck")->click();
    preview.click("animationPlayButton");
    // Reverse changes the order of play but not the numbering: the bottom layer is still frame 5
    // and simply comes first.
    EXPECT_EQ(preview.status(), "Frame 5/5");
    EXPECT_EQ(preview.shown(), Ids{1});
    preview.window->advance_frame();
    EXPECT_EQ(preview.status(), "Frame 4/5");
    EXPECT_EQ(preview.shown(), Ids{2});
    preview.window->advance_frame();
    preview.window->advance_frame();
    ASSERT_EQ(preview.status(), "Frame 2/5");
    // Toggling the direction in mid-play must hold the current frame, 2/5 with id 4. Only the next
    // step shows the change, going on to 3/5 instead of 1/5.
    preview.check("animationPlayReverseCheck")->click();
    EXPECT_EQ(preview.status(), "Frame 2/5");
    EXPECT_EQ(preview.shown(), Ids{4});
    preview.window->advance_frame();
    EXPECT_EQ(preview.status(), "Frame 3/5");

    // Earlier frames in play order stay; turning the option off leaves the current one.
    preview.check("animationKeepEarlierFramesCheck")->click();
    // Playing forward at frame 3, the earlier frames are 1 and 2, which are ids 5 and 4; they stay
    // visible along with id 3.
    EXPECT_EQ(preview.shown(), (Ids{3, 4, 5}));
    preview.check("animationPlayReverseCheck")->click();  // now bottom first again, at 3 of 5
    // In reverse the frames played before 3 are 5 and 4, so ids 1 and 2 join id 3, and ids 4 and 5
    // are hidden.
    EXPECT_EQ(preview.shown(), (Ids{1, 2, 3}));
    preview.check("animationKeepEarlierFramesCheck")->click();
    EXPECT_EQ(preview.shown(), Ids{3});
    // Closing during playback has to restore the visibility just as the Stop button does.
    preview.window->close();
    EXPECT_EQ(preview.shown(), (Ids{1, 2, 3, 4, 5}));
}

TEST(AnimationPreviewWindow, SharedLayersAndGroupsHiddenLayersAndSelection) {
    test::WindowHarness harness;
    // Capitals and trailing spaces must not keep the name from counting as "all"; the group's
    // three children play as frames of their own further down.
    Layer group(10, "ALL  ", LayerKind::group);
    group.set_visible(false);
    group.children().push_back(pixel_layer(11, "g1"));
    group.children().push_back(pixel_layer(12, "g2"));
    group.children().push_back(pixel_layer(13, "g3"));
    Layer plain(20, "folder", LayerKind::group);
    plain.children().push_back(pixel_layer(21, "inner"));
    harness.add_document(stack({pixel_layer(1, "all"), pixel_layer(2, "hidden", false), std::move(group),
                                std::move(plain), pixel_layer(3, "top")}));
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    // Ids 1, 11, 12, 13, 20, 21, 3: layer 2 and group 10 are hidden, but the group's children
    // carry visible flags of their own.
    const Ids authored = preview.shown();
    preview.click("animationPlayButton");
    // Frames: top and folder; "all" stays, the hidden layer and the hidden
    // "all" group are no frames and keep their state.
    EXPECT_EQ(preview.status(), "Frame 1/2");
    EXPECT_EQ(preview.shown(), (Ids{1, 11, 12, 13, 21, 3}));  // the folder's child keeps its own state
    preview.window->advance_frame();
    // Frame 2 is the folder: id 20 is shown and the top layer, id 3, is hidden.
    EXPECT_EQ(preview.shown(), (Ids{1, 11, 12, 13, 20, 21}));
    // Restarts with hidden layers: top, folder, g3, g2, g1, hidden.
    preview.check("animationPlayHiddenLayersCheck")->click();
    EXPECT_EQ(preview.status(), "Frame 1/6");
    preview.window->advance_frame();
    preview.window->advance_frame();
    EXPECT_EQ(preview.shown(), (Ids{1, 10, 13, 21}));  // the hidden "all" group opens for its frame
    for (int i = 0; i < 3; ++i) {
        preview.window->advance_frame();
    }
    // After g3 at frame 3, three steps pass g2 and g1 and reach layer 2. Group 10 and its children
    // are hidden again by then, and id 21 is listed because its own flag is untouched although its
    // folder is hidden.
    EXPECT_EQ(preview.status(), "Frame 6/6");
    EXPECT_EQ(preview.shown(), (Ids{1, 2, 21}));
    preview.click("animationPlayButton");
    EXPECT_EQ(preview.shown(), authored);

    // Selected layers only: one selected frame plays every frame; the "all"
    // group plays its own frames; a child of a plain folder plays the folder.
    QCheckBox* hidden = preview.check("animationPlayHiddenLayersCheck");
    // The box is still checked from above. While only selected layers play it is disabled and its
    // tip changes, so the first tip is kept to check that it comes back.
    const QString enabled_tip = hidden->toolTip();
    preview.check("animationPlaySelectedLayersCheck")->click();
    EXPECT_FALSE(hidden->isEnabled());
    EXPECT_NE(hidden->toolTip(), enabled_tip);
    struct Pick {
        Ids selected;
        const char* status;
        Ids first_shown;
    };
    // Selecting id 3 alone plays all six frames, starting with the top layer. Group 10 gives its
    // three children, g3 (id 13) first, while the unselected ids 3 and 20 stay visible. Id 21
    // stands for its folder, which lies above layer 2, so the folder is frame 1 of 2; hidden layer
    // 2 counts because it is selected.
    const Pick picks[] = {{{3}, "Frame 1/6", {1, 3, 21}},
                          {{10}, "Frame 1/3", {1, 3, 10, 13, 20, 21}},
                          {{21, 2}, "Frame 1/2", {1, 3, 11, 12, 13, 20, 21}}};
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.status);
        harness.window().select_layers_in_layer_list(pick.selected, pick.selected.front(), false);
        preview.click("animationPlayButton");
        EXPECT_EQ(preview.status(), pick.status);
        Ids shown = preview.shown();
        Ids expected = pick.first_shown;
        // shown() lists ids in tree order, where id 3 comes last, so both sides are sorted before
        // they are compared.
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);
        preview.click("animationPlayButton");
        // Each pick starts from the authored visibility, so the stop has to restore it before the
        // next selection is made.
        EXPECT_EQ(preview.shown(), authored);
    }
    preview.check("animationPlaySelectedLayersCheck")->click();
    EXPECT_TRUE(hidden->isEnabled());
    EXPECT_EQ(hidden->toolTip(), enabled_tip);
}

TEST(AnimationPreviewWindow, NoFramesSaysSoAndChangesNothing) {
    test::WindowHarness harness;
    // Neither layer can be a frame: one is shared by its name and the other is hidden, with the
    // option for hidden layers off.
    harness.add_document(stack({pixel_layer(1, "all"), pixel_layer(2, "off", false)}));
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    preview.click("animationPlayButton");
    EXPECT_EQ(preview.status(), "No visible layers");
    EXPECT_EQ(preview.play_text(), "Play");
    EXPECT_EQ(preview.shown(), Ids{1});
}

TEST(AnimationPreviewWindow, StopsBeforeSavingSwitchingAndClosingAndDropsDeletedFrames) {
    test::WindowHarness harness;
    harness.add_document(five_frames(), QStringLiteral("first"));
    // The session is remembered by id and looked up again after a second document has been added.
    const std::int64_t first = harness.window().session().id;
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    preview.click("animationPlayButton");
    // Just one layer is visible at this moment, so a save that did not stop playback first would
    // be working on a document with four layers hidden.
    ASSERT_EQ(preview.shown(), Ids{5});
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(harness.window().save_document_to_path(folder.filePath(QStringLiteral("frames.psd")), std::nullopt, {},
                                                       nullptr));
    EXPECT_EQ(preview.play_text(), "Play");
    EXPECT_EQ(preview.shown(), (Ids{1, 2, 3, 4, 5}));

    preview.click("animationPlayButton");
    harness.add_document(five_frames(), QStringLiteral("second"));
    EXPECT_EQ(preview.play_text(), "Play");
    // Going back to the first document is what lets shown() check it, since shown() reads the
    // window's current document.
    harness.window().activate_document_session(*harness.window().session_with_id(first));
    EXPECT_EQ(preview.shown(), (Ids{1, 2, 3, 4, 5}));

    // Deleted frame layers drop out; with none left, playback stops.
    preview.click("animationPlayButton");
    Document& document = harness.window().document();
    // Removed straight from the model while frame 1 (id 5) is showing. The frames left are ids 5,
    // 3, 2 and 1, so the next step lands on id 3 as frame 2 of 4.
    Document::remove_layer_recursive(document.layers(), 4);
    preview.window->advance_frame();
    EXPECT_EQ(preview.status(), "Frame 2/4");
    EXPECT_EQ(preview.shown(), Ids{3});
    for (const std::uint64_t id : {1, 2, 3, 5}) {
        Document::remove_layer_recursive(document.layers(), id);
    }
    preview.window->advance_frame();
    EXPECT_EQ(preview.play_text(), "Play");

    // The main window's close closes the window.
    EXPECT_TRUE(harness.window().close());
    EXPECT_EQ(animation_preview_window(harness.window()), nullptr);
}

// The recovery file written while frames play keeps the authored visibility.
TEST(AnimationPreviewWindow, RecoveryWritesTheAuthoredVisibility) {
    test::WindowHarness harness;
    harness.add_document(stack({pixel_layer(1, "one"), pixel_layer(2, "two", false), pixel_layer(3, "three")}));
    harness.window().mark_session_modified(harness.window().session());
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    preview.click("animationPlayButton");
    // The live document now differs from the authored one: id 1 was authored visible but is hidden
    // by the current frame.
    ASSERT_EQ(preview.shown(), Ids{3});
    DocumentRecoveryCoordinator* recovery = harness.window().recovery_coordinator();
    ASSERT_NE(recovery, nullptr);
    const QStringList written = recovery->write_now(true);
    ASSERT_EQ(written.size(), 1);
    QFile file(written.front());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const Document read = psd::DocumentIo::read(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
        psd::ReadOptions{});
    ASSERT_EQ(read.layers().size(), 3u);
    // No single frame could pass all three checks, because a frame shows id 1 or id 3 but not
    // both. The flags in the file must therefore come from the authored state.
    EXPECT_TRUE(read.layers()[0].visible());
    EXPECT_FALSE(read.layers()[1].visible());
    EXPECT_TRUE(read.layers()[2].visible());
    // Still playing: one frame shown, whichever the timer has reached meanwhile.
    EXPECT_EQ(preview.play_text(), "Stop");
    EXPECT_EQ(preview.shown().size(), 1u);
}

TEST(AnimationPreviewWindow, TheMenuEntryTogglesTheWindowAndClosingRestores) {
    test::WindowHarness harness;
    harness.add_document(five_frames());
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    preview.click("animationPlayButton");
    harness.trigger(QStringLiteral("image.animation_preview"));
    // The lookup must give null at once, even if the widget itself is deleted later. From here on
    // preview.window must not be used.
    EXPECT_EQ(animation_preview_window(harness.window()), nullptr);
    EXPECT_EQ(preview.harness.window().document().layers().size(), 5u);
    // A handle without a window is enough here, as shown() reads only the document.
    Preview shown{harness, nullptr};
    EXPECT_EQ(shown.shown(), (Ids{1, 2, 3, 4, 5}));
    // Runs pending deferred deletions now, since no event loop does it in this test. The window
    // opened next is then a fresh one that starts out stopped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Preview again = open_preview(harness);
    ASSERT_NE(again.window, nullptr);
    EXPECT_EQ(again.play_text(), "Play");
}

TEST(AnimationPreviewWindow, DefaultDelayIsStoredForExportAndFrameTimesGoIntoNames) {
    test::WindowHarness harness;
    harness.add_document(five_frames());
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    auto* field = preview.child<DelaySecondsSpinBox>("animationFrameDelaySpin");
    EXPECT_EQ(field->text().toStdString(), "0.1 s");
    struct Typed {
        const char* text;
        int ms, cs;
    };
    // The centisecond value is rounded: 0.015 s is 15 ms, or 1.5 cs, stored as 2. The last entry
    // types the unit along with the number.
    for (const Typed& typed : {Typed{"0.5", 500, 50}, Typed{"0.015", 15, 2}, Typed{"2s", 2000, 200}}) {
        SCOPED_TRACE(typed.text);
        // Selecting everything makes the typed text replace the old number and its unit together;
        // Return then commits it.
        editor_of(field)->selectAll();
        QTest::keyClicks(editor_of(field), QString::fromLatin1(typed.text));
        QTest::keyClick(editor_of(field), Qt::Key_Return);
        EXPECT_EQ(harness.setting(QStringLiteral("saveOptions/animationFrameDelayMs")).toInt(), typed.ms);
        EXPECT_EQ(harness.setting(QStringLiteral("saveOptions/gifFrameDelayCs")).toInt(), typed.cs);
    }
    EXPECT_EQ(field->text().toStdString(), "2 s");
    // The key is removed first so that isValid() can tell whether the next call stores it again.
    // That call must change the delay in use without writing the setting.
    ui::app_settings().remove(QStringLiteral("saveOptions/animationFrameDelayMs"));
    preview.window->set_default_delay_ms(2000, true);
    EXPECT_FALSE(harness.setting(QStringLiteral("saveOptions/animationFrameDelayMs")).isValid());
    EXPECT_EQ(preview.play_text(), "Play");
    // None of the five names holds a time, so the first frame takes the default.
    EXPECT_EQ(preview.window->frame_delay_ms(0), 2000);

    // Set Time writes the time into the selected layers' names; Remove Time takes it out.
    harness.window().select_layers_in_layer_list({2, 3}, 3, false);
    auto* time = preview.child<DelaySecondsSpinBox>("animationSelectionTimeSpin");
    time->setValue(0.25);
    // Playing and stopping once changes the visibility of layers and puts it back, which must not
    // reduce the selection to a single layer.
    preview.click("animationPlayButton");
    preview.click("animationPlayButton");
    EXPECT_EQ(harness.window().selected_layer_ids().size(), 2u);  // the stop keeps a selection of several
    preview.click("animationPlayButton");
    // Pressed while frames are playing: the edit must stop playback before the names change.
    preview.click("animationSetFrameTimeButton");
    EXPECT_EQ(preview.play_text(), "Play");
    // Gives nullopt for a name without a time. The id must belong to a layer in the document,
    // since the result of find_layer is used directly.
    const auto delay_of = [&](std::uint64_t id) {
        return animation::parse_layer_name_delay_ms(harness.window().document().find_layer(id)->name());
    };
    EXPECT_EQ(delay_of(2), 250u);
    EXPECT_EQ(delay_of(3), 250u);
    EXPECT_EQ(delay_of(1), std::nullopt);
    // With all layers chosen, removal reaches beyond the two selected ones; ids 1, 4 and 5 had no
    // time and must stay without one.
    preview.check("animationFrameTimeAllLayersCheck")->click();
    preview.click("animationRemoveFrameTimeButton");
    for (const std::uint64_t id : {1, 2, 3, 4, 5}) {
        EXPECT_EQ(delay_of(id), std::nullopt) << id;
    }

    // Reverse Selected Layers swaps the two selected layers.
    harness.window().select_layers_in_layer_list({2, 3}, 3, false);
    preview.click("animationReverseLayersButton");
    const std::vector<Layer>& layers = harness.window().document().layers();
    // The list is bottom first and held ids 2 and 3 at indexes 1 and 2 before the swap.
    EXPECT_EQ(layers[1].id(), 3u);
    EXPECT_EQ(layers[2].id(), 2u);
}

TEST(AnimationPreviewWindow, TheNoteClosesToTheInfoMarkAndComesBack) {
    test::WindowHarness harness;
    harness.add_document(five_frames());
    Preview preview = open_preview(harness);
    ASSERT_NE(preview.window, nullptr);
    QWidget* note = preview.child("animationPreviewNote");
    QWidget* mark = preview.child("animationPreviewNoteInfoButton");
    EXPECT_TRUE(note->isVisible());
    EXPECT_FALSE(mark->isVisible());
    // Taken while the note is open, so that closing it can be shown to shrink the window and not
    // leave a gap.
    const int tall = preview.window->height();
    preview.click("animationPreviewNoteCloseButton");
    EXPECT_EQ(harness.setting(QStringLiteral("animationPreview/noteClosed")).toBool(), true);
    EXPECT_FALSE(note->isVisible());
    EXPECT_TRUE(mark->isVisible());
    EXPECT_LT(preview.window->height(), tall);
    // The mark sits after the Playback title, above the frame line.
    QWidget* group = preview.child("animationPlaybackGroup");
    // With the group as parent, x and y count from the group's own corner, so y >= 0 means the
    // mark is not cut off at the top.
    EXPECT_EQ(mark->parentWidget(), group);
    EXPECT_GE(mark->y(), 0);
    EXPECT_GT(mark->x(), 0);
    preview.click("animationPreviewNoteInfoButton");
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(harness.setting(QStringLiteral("animationPreview/noteClosed")).toBool(), false);
}

TEST(DelaySecondsField, ParsesTheLocaleOrAPointWithOrWithoutItsUnit) {
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char* text;
        const QLocale* locale;
        // Empty means the text is refused, which is different from an accepted zero.
        std::optional<std::int64_t> ms;
    };
    // A point counts as the decimal sign even in German, where it normally groups thousands. The
    // unit may lack its space or be a capital. 16777.215 s, or 16777215 ms, is the largest
    // accepted value and one millisecond more is refused. "-0" reads as zero although "-1" is
    // refused, and the invisible direction marks around a number are skipped.
    const Case cases[] = {
        {"0,25", &german, 250},
        {"0.25", &german, 250},
        {"0.25 S", &english, 250},
        {"0.25s", &english, 250},
        {" 1 ", &english, 1000},
        {"16777.215", &english, 16777215},
        {"16777.216", &english, {}},
        {"-1", &english, {}},
        {"", &english, {}},
        {"abc", &english, {}},
        {"0", &english, 0},
        {"-0", &english, 0},
        {"\u20680.5\u2069 s", &english, 500},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_delay_field_text(QString::fromUtf8(c.text), QStringLiteral(" s"), *c.locale), c.ms) << c.text;
    }
    // Trailing zeros are dropped, the locale's decimal sign is used, and thousands are not
    // grouped: 1234.5 has no comma.
    EXPECT_EQ(format_delay_seconds(0.05, english).toStdString(), "0.05");
    EXPECT_EQ(format_delay_seconds(1.0, english).toStdString(), "1");
    EXPECT_EQ(format_delay_seconds(16777.215, english).toStdString(), "16777.215");
    EXPECT_EQ(format_delay_seconds(0.25, german).toStdString(), "0,25");
    EXPECT_EQ(format_delay_seconds(1234.5, english).toStdString(), "1234.5");

    DelaySecondsSpinBox field(QStringLiteral(" s"), nullptr);
    field.setLocale(english);
    int pos = 0;
    // Qt blocks an edit that would make the text Invalid, while Intermediate text may stay in the
    // field until it is committed. So letters can be typed, but a minus value, a slash or an
    // underscore cannot.
    for (const auto& [text, state] :
         std::vector<std::pair<QString, QValidator::State>>{{QStringLiteral("0.5 s"), QValidator::Acceptable},
                                                            {QStringLiteral("abc"), QValidator::Intermediate},
                                                            {QStringLiteral("-1"), QValidator::Invalid},
                                                            {QStringLiteral("1/2"), QValidator::Invalid},
                                                            {QStringLiteral("0_5"), QValidator::Invalid}}) {
        // validate() takes its text by reference and may rewrite it, so it is given a copy.
        QString input = text;
        EXPECT_EQ(field.validate(input, pos), state) << text.toStdString();
    }
    // The text after someone types their own "s" in front of the fixed " s". The suffix is dropped
    // and the cursor moves from 6 to 4, the end of "0.5s".
    QString typed_unit = QStringLiteral("0.5s s");
    pos = typed_unit.size();
    EXPECT_EQ(field.validate(typed_unit, pos), QValidator::Acceptable);
    EXPECT_EQ(typed_unit.toStdString(), "0.5s");
    EXPECT_EQ(pos, 4);
    field.setValue(0.2);
    EXPECT_EQ(field.text().toStdString(), "0.2 s");
    // Unreadable text falls back to the field's current value, not to zero.
    EXPECT_DOUBLE_EQ(field.valueFromText(QStringLiteral("letters")), 0.2);
}

TEST(DelaySecondsField, PresetsMenuCommitsTheTypedValueAndChecksItsPreset) {
    QWidget parent;
    auto* field = new DelaySecondsSpinBox(QStringLiteral(" s"), &parent);
    field->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    QToolButton* button =
        add_delay_presets_button(*field, QStringLiteral("presets"), QStringLiteral("Presets"), &parent);
    QMenu* menu = button->menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName().toStdString(), "presetsMenu");
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
    }
    EXPECT_EQ(texts.join(QLatin1Char('|')).toStdString(), "0.05 s|0.1 s|0.2 s|0.5 s|1 s");
    // The second number is the index of the preset expected to be checked: 0.5 is at index 3, and
    // 0.3 matches none, so -1 leaves each entry unchecked.
    for (const auto& [typed, checked] : std::vector<std::pair<const char*, int>>{{"0.5", 3}, {"0.3", -1}}) {
        editor_of(field)->setText(QString::fromLatin1(typed) + QStringLiteral(" s"));
        // Emitting the signal by hand runs the menu's preparation without opening a popup, which
        // would block the test.
        emit menu->aboutToShow();
        for (int i = 0; i < menu->actions().size(); ++i) {
            EXPECT_EQ(menu->actions()[i]->isChecked(), i == checked) << typed << " " << i;
        }
    }
    menu->actions()[4]->trigger();
    EXPECT_DOUBLE_EQ(field->value(), 1.0);
}

// The title never overlaps the frame, and the button follows the title above the frame line.
TEST(TitleButtonGroupBox, MakesRoomForTheTitleAndPlacesTheButtonAfterIt) {
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* group = new TitleButtonGroupBox(QStringLiteral("Playback"), &host);
    layout->addWidget(group);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel(QStringLiteral("content"), group));
    auto* button = new InfoMarkButton(group);
    button->setFixedSize(16, 12);
    group->title_button = button;
    host.resize(300, 200);
    host.show();
    // The layout and style settle the geometry once the window is shown, so the rectangles are
    // read after that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    group->place_button();
    const auto [label, frame] = group->title_rects();
    EXPECT_LT(label.bottom(), frame.top());
    // QRect::right() is the last column inside the rectangle, so one more is the first column
    // after the title.
    EXPECT_EQ(button->x(), label.right() + 1);
    EXPECT_GE(button->y(), 0);
    // The limit leaves one free row above the frame: with the frame at 20 and a height of 12, y is
    // at most 7 and the button ends on row 18. When there is too little room the limit becomes 0.
    EXPECT_LE(button->y(), std::max(0, frame.top() - button->height() - 1));
    // The margin is checked only if the group box has set a style sheet; it must then be the
    // title's height plus one pixel.
    if (!group->styleSheet().isEmpty()) {
        EXPECT_TRUE(
            group->styleSheet().startsWith(QStringLiteral("QGroupBox { margin-top: %1px; }").arg(label.height() + 1)))
            << group->styleSheet().toStdString();
    }
}

TEST(InfoMarkButton, FillsOnHoverAndDrawsADisabledIcon) {
    QWidget host;
    auto* mark = new InfoMarkButton(&host);
    mark->setFixedSize(16, 12);
    QPixmap square(12, 12);
    square.fill(Qt::red);
    mark->setIcon(QIcon(square));
    mark->setIconSize(QSize(12, 12));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(mark->sizeHint(), QSize(16, 12));
    // Stands in for a real pointer over the mark, so the test does not depend on where the mouse
    // is.
    mark->setAttribute(Qt::WA_UnderMouse, true);
    QImage hovered = mark->grab().toImage();
    // The 12 pixel icon is centred in a width of 16 and covers columns 2 to 13. Pixel (0, 0) is
    // therefore bare background, and (8, 6) lies on the icon.
    EXPECT_EQ(QColor(hovered.pixel(0, 0)).rgb(), theme().button_hover_bg.rgb());
    EXPECT_EQ(QColor(hovered.pixel(8, 6)).rgb(), QColor(Qt::red).rgb());
    mark->setEnabled(false);
    const QImage disabled = mark->grab().toImage();
    EXPECT_NE(QColor(disabled.pixel(0, 0)).rgb(), theme().button_hover_bg.rgb());
    const QImage expected = mark->icon().pixmap(QSize(12, 12), 1.0, QIcon::Disabled, QIcon::Off).toImage();
    // Column 8 of the mark is column 6 of the icon, because the icon starts at column 2.
    EXPECT_EQ(QColor(disabled.pixel(8, 6)).rgb(), QColor(expected.pixel(6, 6)).rgb());
}

}  // namespace
}  // namespace velmor::ui
