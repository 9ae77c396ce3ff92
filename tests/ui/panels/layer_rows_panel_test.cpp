// The Layers panel's rows on the real main window: the parts each kind of
// layer shows (badges, tints, indents, locks, masks, compact rows), the eye
// clicked with the mouse (no undo step, the document marked modified),
// Alt-clicks that isolate and restore, badge clicks reaching their commands,
// and the thumbnails following pixel edits through the cache.

#include <gtest/gtest.h>

#include <QDialog>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/layer_style.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/panels/layer_list_roles.h"
#include "ui/panels/layer_list_widget.h"
#include "ui/panels/layer_row_decorations_p.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

// Builds one document holding a layer of each kind the panel draws differently, puts it in a real
// main window and checks the widgets of its rows. A test looks a row up by layer id and a part by
// object name, acts through the mouse or a window method, then compares the model, the session,
// the status bar and the row. Ids are fixed by the shared document, so the expected numbers in
// every test depend on it. Row widgets may be rebuilt by an action, so parts are looked up again
// afterwards unless the test is about them staying the same.
Layer pixel(std::uint64_t id, const std::string& name, int size = 8) {
    Layer layer(id, name, PixelBuffer(size, size, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, size, size});
    return layer;
}

// The vector lists the lowest child first, the order in which the layer tree stores its children.
// It is taken by value so that each child can be moved into the folder.
Layer folder(std::uint64_t id, const std::string& name, std::vector<Layer> children_bottom_first) {
    Layer layer(id, name, LayerKind::group);
    for (Layer& child : children_bottom_first) {
        layer.children().push_back(std::move(child));
    }
    return layer;
}

// The bounds and the pixel buffer describe the same square, so the two sizes have to be changed
// together.
LayerMask full_mask(int size) {
    LayerMask mask;
    mask.bounds = {0, 0, size, size};
    mask.pixels = PixelBuffer(size, size, PixelFormat::gray8());
    return mask;
}

// Bottom first: Background (1, locked 2 | 4), Outer (10) = {Inner (11) = {Deep 12}, Shape 13},
// Base (2), Clipped (3) clipped onto Base, Masked (4) with a mask and a
// vector mask, Styled (5) red and linked with Deep, Locked (6) with own locks 1 | 4, Text (7).
Document every_kind() {
    // The tests address layers by these ids and rely on this stacking, so a layer added or moved
    // here changes indents, selection order and the lists of expected states.
    Document document(8, 8, PixelFormat::rgba8());
    Layer background(1, "Background", PixelBuffer(8, 8, PixelFormat::rgb8()));
    background.set_bounds({0, 0, 8, 8});
    // Flag 2 locks the image pixels and flag 4 the position. The row of this layer shows only the
    // first as an ordinary lock badge, next to its Background badge.
    set_layer_lock_flags(background, 2u | 4u);
    document.layers().push_back(std::move(background));
    Layer smart = pixel(13, "Smart");
    // The metadata alone makes this layer a smart object for the panel. No source is stored with
    // it, which the badge-click test needs for its status message.
    smart.metadata()["velmor.smart_object"] = "embedded";
    // The braces form an initializer list, whose elements are copied into the vector, so Layer has
    // to stay copyable. Deep ends up two levels down and Smart one level down, giving the indent
    // test both depths.
    document.layers().push_back(folder(10, "Outer", {folder(11, "Inner", {pixel(12, "Deep")}), std::move(smart)}));
    document.layers().push_back(pixel(2, "Base"));
    Layer clipped = pixel(3, "Clipped");
    // Clipping concerns the layer directly below, so this one has to follow Base.
    clipped.set_clipped(true);
    document.layers().push_back(std::move(clipped));
    Layer masked = pixel(4, "Masked");
    masked.set_mask(full_mask(8));
    LayerVectorMask vector;
    vector.raster_bounds = {0, 0, 8, 8};
    vector.raster = PixelBuffer(8, 8, PixelFormat::gray8());
    // The layer carries both kinds of mask at once, so one row can show both thumbnails and both
    // link buttons.
    masked.set_vector_mask(vector);
    document.layers().push_back(std::move(masked));
    Layer styled = pixel(5, "Styled");
    // Label 1 is the one the row reports as "red".
    styled.set_color_label(1);
    styled.set_link_group(3);
    LayerDropShadow shadow;
    shadow.enabled = true;
    // A single enabled shadow is enough for the styles badge to appear.
    styled.layer_style().drop_shadows.push_back(shadow);
    document.layers().push_back(std::move(styled));
    Layer locked = pixel(6, "Locked");
    // Flags 1 and 4 are the transparency and position locks. Leaving out 2 gives a row with two
    // badges and a gap between the flags.
    set_layer_lock_flags(locked, 1u | 4u);
    document.layers().push_back(std::move(locked));
    Layer text(7, "Text", LayerKind::text);
    text.metadata()["velmor.text"] = "Text";
    text.metadata()["velmor.text.font"] = "DejaVu Sans";
    document.layers().push_back(std::move(text));
    // Deep shares Styled's link group, so the group links something.
    document.find_layer(12)->set_link_group(3);
    // Base is a plain top-level layer with no mask, style or lock, so it also serves as the
    // counterexample where a part must be absent.
    document.set_active_layer(2);
    return document;
}

// Owns the window for one test and gives short access to its rows. The harness goes away with the
// panel, so pointers obtained from it must not outlive it.
struct Panel {
    // The seed is handed over while the harness is constructed, so settings can be chosen before
    // the test touches the window.
    explicit Panel(const test::WindowHarness::SettingsSeed& seed = {}) : harness(seed) {}
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    LayerListWidget& list() { return *harness.window().layer_list(); }
    QWidget* row(std::uint64_t id) { return list().itemWidget(layer_row_item(&list(), id)); }
    template <typename T = QWidget>
    T* part(std::uint64_t id, const char* name) {
        // Null stands for a missing row as well as for a row without such a part. Tests that go on
        // to use the part check it first or count on the shared document having it.
        QWidget* widget = row(id);
        return widget == nullptr ? nullptr : widget->findChild<T*>(QString::fromLatin1(name));
    }
    QString status() { return window().statusBar()->currentMessage(); }
    // The result is dereferenced unchecked, so the id must belong to a layer of the active
    // document.
    const Layer& layer(std::uint64_t id) { return *window().document().find_layer(id); }
    // The eye of the layer's row, clicked with the mouse; posted work runs after.
    void click_eye(std::uint64_t id, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        auto* eye = part<QToolButton>(id, "layerVisibilityCheck");
        // A failed assertion here leaves only this helper, and the calling test carries on.
        ASSERT_NE(eye, nullptr) << id;
        QTest::mouseClick(eye, Qt::LeftButton, modifiers, eye->rect().center());
        // Two passes give work that was posted during the first one a turn as well. The eye is not
        // touched after this point, since a click may replace the row it belongs to.
        QApplication::processEvents();
        QApplication::processEvents();
    }
};

// Uses the default settings, so medium thumbnails, full-height rows and the colour strip are what
// is expected here. The next test covers the other choices.
TEST(LayerRowsPanel, EachKindOfLayerShowsItsParts) {
    Panel panel;
    panel.harness.add_document(every_kind());

    // Indents: 12 px at the top level with folders, 16 px a level below.
    struct Indent {
        std::uint64_t id;
        int width;  // -1: no indent
    };
    // A plain layer gets 12 + 16 × depth: Base 12, Smart 28, Deep 12 + 2 × 16 = 44. A folder gets
    // 16 less than a plain layer at its depth, so Inner has 28 − 16 = 12 and Outer, at the top,
    // has no indent widget at all.
    for (const Indent& c : {Indent{2, 12}, Indent{10, -1}, Indent{11, 12}, Indent{12, 44}, Indent{13, 28}}) {
        QWidget* indent = panel.part(c.id, "layerTreeIndent");
        if (c.width < 0) {
            EXPECT_EQ(indent, nullptr) << c.id;
        } else {
            ASSERT_NE(indent, nullptr) << c.id;
            EXPECT_EQ(indent->width(), c.width) << c.id;
        }
    }
    // Folders carry their disclosure, and their content picture is no pixel slot.
    EXPECT_NE(panel.part(10, "layerFolderDisclosureButton"), nullptr);
    EXPECT_EQ(panel.part(2, "layerFolderDisclosureButton"), nullptr);
    // A property that was never set also reads as false, so this holds whether the slot mark is
    // absent or switched off.
    EXPECT_FALSE(panel.part(10, "layerContentThumbnail")->property("layerThumbnailSlot").toBool());
    EXPECT_TRUE(panel.row(10)->property("layerRowGroup").toBool());

    // Badges by kind, with their tooltips.
    struct Badge {
        std::uint64_t id;
        const char* name;
        bool present;
    };
    // Each part is tested where it belongs and several also on a layer without it, so a part shown
    // on every row would fail. The strip and the tint are alternatives: with the default setting a
    // coloured layer has the first and not the second.
    for (const Badge& c : {Badge{5, "layerFxBadgeButton", true}, Badge{5, "layerLinkBadgeButton", true},
                           Badge{2, "layerFxBadgeButton", false}, Badge{13, "layerSmartObjectBadgeButton", true},
                           Badge{3, "layerClippingBadgeButton", true}, Badge{2, "layerClippingBadgeButton", false},
                           Badge{4, "layerMaskLinkButton", true}, Badge{4, "layerVectorMaskLinkButton", true},
                           Badge{4, "layerMaskThumbnail", true}, Badge{4, "layerVectorMaskThumbnail", true},
                           Badge{2, "layerMaskThumbnail", false}, Badge{5, "layerRowColorStrip", true},
                           Badge{2, "layerRowColorStrip", false}, Badge{5, "layerRowColorTint", false}}) {
        EXPECT_EQ(panel.part(c.id, c.name) != nullptr, c.present) << c.id << " " << c.name;
    }
    EXPECT_EQ(panel.part(5, "layerFxBadgeButton")->toolTip(), QStringLiteral("Layer styles. Click to edit them."));
    EXPECT_EQ(panel.part(13, "layerSmartObjectBadgeButton")->toolTip(),
              QStringLiteral("Smart object. Click to edit its contents."));
    EXPECT_EQ(panel.part(5, "layerRowColorStrip")->property("layerColor").toString(), QStringLiteral("red"));
    // Medium thumbnails: 30 × 30 pictures and a 30 × 24 clipping badge.
    EXPECT_EQ(panel.part(3, "layerClippingBadgeButton")->size(), QSize(30, 24));
    EXPECT_EQ(panel.part(4, "layerMaskThumbnail")->size(), QSize(30, 30));
    EXPECT_EQ(panel.part(3, "layerRowDetails")->property("layerRowDetailsClipped").toBool(), true);
    EXPECT_EQ(panel.part<QLabel>(3, "layerRowDetails")->text(), QStringLiteral("Normal  100%  clipped"));
    // The layer has a pixel mask and a vector mask, yet the word appears once.
    EXPECT_EQ(panel.part<QLabel>(4, "layerRowDetails")->text(), QStringLiteral("Normal  100%  mask"));
    EXPECT_EQ(panel.part<QLabel>(4, "layerContentThumbnail")->toolTip(),
              QStringLiteral("Layer pixels. Click to edit them instead of the mask."));
    EXPECT_EQ(panel.part<QLabel>(7, "layerContentThumbnail")->toolTip(), QStringLiteral("Text layer"));
    // Full rows are 44 px high with medium thumbnails, against 26 px for the compact rows with
    // small ones.
    EXPECT_EQ(panel.part(2, "layerMainRow")->height(), 44);

    // Locks: the Background shows its badge and the image lock only; two own
    // locks give two badges and a hidden summary.
    const auto lock_badges = [&panel](std::uint64_t id) {
        // Tooltips are gathered in the order of the strip's child widgets, so the comparisons
        // below also check the order of the badges. A row without a strip gives an empty list.
        std::vector<QString> tooltips;
        if (auto* strip = panel.part(id, "layerLockStrip")) {
            for (QLabel* badge : strip->findChildren<QLabel*>(QStringLiteral("layerLockBadge"))) {
                tooltips.push_back(badge->toolTip());
            }
        }
        return tooltips;
    };
    const std::vector<QString> background = lock_badges(1);
    // The size is asserted because the next lines index both elements.
    ASSERT_EQ(background.size(), 2u);
    EXPECT_TRUE(background[0].startsWith(QStringLiteral("Background: it stays at the bottom")));
    EXPECT_EQ(background[1], QStringLiteral("Image pixels locked"));
    // Only one ordinary lock badge is left beside the Background badge, and this row has no
    // summary.
    EXPECT_EQ(panel.part(1, "layerLockSummaryBadge"), nullptr);
    // The badges follow the rising order of the flags, 1 before 4.
    EXPECT_EQ(lock_badges(6), (std::vector<QString>{QStringLiteral("Transparent pixels locked"),
                                                    QStringLiteral("Position locked")}));
    auto* summary = panel.part<QLabel>(6, "layerLockSummaryBadge");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->toolTip(), QStringLiteral("Transparent pixels locked\nPosition locked"));
    // Both locks are set on the layer itself. None comes from a folder, so the summary is not
    // marked as inherited.
    EXPECT_FALSE(summary->property("inherited").toBool());
    EXPECT_EQ(panel.part(2, "layerLockStrip"), nullptr);
}

// The three settings are seeded together, then the thumbnail size is changed on the running window
// to see that the rows follow.
TEST(LayerRowsPanel, CompactRowsAndWholeRowTints) {
    Panel panel([](QSettings& settings) {
        settings.setValue(QStringLiteral("layersPanel/compactRows"), true);
        settings.setValue(QStringLiteral("layersPanel/rowColor"), QStringLiteral("whole_row"));
        settings.setValue(QStringLiteral("view/layerThumbnailSize"), QStringLiteral("small"));
    });
    panel.harness.add_document(every_kind());
    EXPECT_EQ(panel.part(2, "layerMainRow")->height(), 26);
    QWidget* details = panel.part(2, "layerRowDetails");
    ASSERT_NE(details, nullptr);
    // The label still exists in a compact row. isHidden() asks whether it was hidden explicitly,
    // while isVisible() would also be false when just a parent is not shown.
    EXPECT_TRUE(details->isHidden());
    EXPECT_EQ(panel.part(2, "layerContentThumbnail")->size(), QSize(22, 22));
    EXPECT_NE(panel.part(5, "layerRowColorTint"), nullptr);
    // The tint is recorded on the row itself as well as being a child widget, and a layer without
    // a colour label gets no such mark.
    EXPECT_TRUE(panel.row(5)->property("layerRowTinted").toBool());
    EXPECT_FALSE(panel.row(2)->property("layerRowTinted").toBool());

    // No content pictures: masks stay at 20 px, the clipping badge is square.
    panel.window().set_layer_thumbnail_size(LayerThumbnailSize::None);
    EXPECT_EQ(panel.part(4, "layerContentThumbnail"), nullptr);
    EXPECT_EQ(panel.part(4, "layerMaskThumbnail")->size(), QSize(22, 22));
    // With no picture to line up with, the badge goes from the 30 × 24 of medium thumbnails to 24
    // × 24.
    EXPECT_EQ(panel.part(3, "layerClippingBadgeButton")->size(), QSize(24, 24));
}

// Visibility set through the eye counts as a change to the document but not as something to undo,
// so the modified state and the length of the undo history are checked separately.
TEST(LayerRowsPanel, TheEyeHidesAndShowsWithoutAnUndoStep) {
    Panel panel;
    panel.harness.add_document(every_kind());
    DocumentSession& session = panel.window().session();
    const std::size_t steps = session.history.undo_states.size();
    // The document has to start unmodified, or the later check for a modification would prove
    // nothing.
    ASSERT_FALSE(session_is_modified(session));

    panel.click_eye(5);
    EXPECT_FALSE(panel.layer(5).visible());
    EXPECT_EQ(panel.status(), QStringLiteral("Layer hidden"));
    EXPECT_TRUE(session_is_modified(session));
    EXPECT_EQ(session.history.undo_states.size(), steps);
    // Visibility is shown in two places, the check state of the list item and the eye button, and
    // both have to follow the layer.
    EXPECT_EQ(layer_row_item(&panel.list(), 5)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(panel.part(5, "layerRowName")->isEnabled());
    EXPECT_FALSE(panel.part(5, "layerRowDetails")->isEnabled());
    // The badge is dimmed through a property and not disabled like the name and details.
    EXPECT_TRUE(panel.part(5, "layerFxBadgeButton")->property(kLayerRowBadgeDimmedProperty).toBool());
    EXPECT_FALSE(panel.part<QToolButton>(5, "layerVisibilityCheck")->isChecked());

    panel.click_eye(5);
    EXPECT_TRUE(panel.layer(5).visible());
    EXPECT_EQ(panel.status(), QStringLiteral("Layer shown"));
    EXPECT_TRUE(panel.part(5, "layerRowName")->isEnabled());
    EXPECT_FALSE(panel.part(5, "layerFxBadgeButton")->property(kLayerRowBadgeDimmedProperty).toBool());
    // Still the count from before the first click: neither hiding nor showing added a step.
    EXPECT_EQ(session.history.undo_states.size(), steps);

    // Hiding a folder rebuilds its rows: the eyes inside are disabled.
    panel.click_eye(10);
    EXPECT_FALSE(panel.layer(10).visible());
    // Deep lies two folders down, so the hidden state of Outer reaches through Inner. Deep's own
    // flag is not what disables its eye.
    EXPECT_FALSE(panel.part(12, "layerVisibilityCheck")->isEnabled());
    EXPECT_FALSE(panel.part(12, "layerRowName")->isEnabled());

    // The same state again changes nothing and says nothing.
    panel.window().statusBar()->clearMessage();
    panel.window().set_layer_visibility(10, false);
    // The message left by the earlier click was cleared first, so an empty bar shows that this
    // call wrote nothing.
    EXPECT_EQ(panel.status(), QString());
}

// Isolation remembers the visibility it replaces. The cases differ in when a further call restores
// that memory and when it starts a new one.
TEST(LayerRowsPanel, AltClickIsolatesAndASecondOneRestores) {
    Panel panel;
    Document document = every_kind();
    // One layer is hidden from the start, so restoring the earlier state can be told apart from
    // simply showing everything.
    document.find_layer(6)->set_visible(false);
    panel.harness.add_document(std::move(document));
    const auto visibility = [&panel] {
        std::vector<std::pair<std::uint64_t, bool>> states;
        // These are all eleven layers of the shared document. A layer added there has to be added
        // here to be covered.
        for (const std::uint64_t id : {1, 10, 11, 12, 13, 2, 3, 4, 5, 6, 7}) {
            states.emplace_back(id, panel.layer(id).visible());
        }
        return states;
    };
    const auto before = visibility();

    panel.click_eye(12, Qt::AltModifier);
    EXPECT_EQ(panel.status(), QStringLiteral("Hid other layers"));
    // The layer and its folders show; everything else is hidden at every depth.
    for (const auto& [id, visible] : visibility()) {
        // Deep can only be seen if Inner and Outer are visible too, so the three ids 12, 11 and 10
        // stay on.
        EXPECT_EQ(visible, id == 12 || id == 11 || id == 10) << id;
    }
    // Unlike a plain click on the eye, isolating does not mark the document modified.
    EXPECT_FALSE(session_is_modified(panel.window().session()));

    panel.click_eye(12, Qt::AltModifier);
    EXPECT_EQ(panel.status(), QStringLiteral("Restored layer visibility"));
    EXPECT_EQ(visibility(), before);

    // A chain of isolations restores the state before the first one.
    panel.window().isolate_layer_visibility(2);
    // Isolating another layer moves the isolation without replacing the remembered state. The
    // second call for the same layer then restores it, so Base alone is never the result.
    panel.window().isolate_layer_visibility(3);
    panel.window().isolate_layer_visibility(3);
    EXPECT_EQ(visibility(), before);

    // A change by hand in between starts a new isolation that remembers it.
    panel.window().isolate_layer_visibility(2);
    panel.window().set_layer_visibility(7, true);
    panel.window().isolate_layer_visibility(2);
    // After the first call only 2 shows, then 7 is shown by hand. That no longer matches the
    // isolation, so the call hides layers again and remembers {2, 7} as the state to go back to.
    EXPECT_EQ(panel.status(), QStringLiteral("Hid other layers"));
    panel.window().isolate_layer_visibility(2);
    EXPECT_EQ(panel.status(), QStringLiteral("Restored layer visibility"));
    EXPECT_TRUE(panel.layer(7).visible());
    // Styled was visible at the very start but not in {2, 7}, so it stays hidden after the
    // restore.
    EXPECT_FALSE(panel.layer(5).visible());

    // Isolating a folder keeps its children's own state.
    panel.window().set_all_layers_visible(true);
    EXPECT_EQ(panel.status(), QStringLiteral("Showed all layers"));
    // Deep is hidden by hand beforehand. Isolating its folder must not switch it on, while Outer
    // stays visible as the parent and Smart, a sibling of the folder, is hidden.
    panel.window().set_layer_visibility(12, false);
    panel.window().isolate_layer_visibility(11);
    EXPECT_TRUE(panel.layer(10).visible());
    EXPECT_TRUE(panel.layer(11).visible());
    EXPECT_FALSE(panel.layer(12).visible());
    EXPECT_FALSE(panel.layer(13).visible());
    EXPECT_FALSE(panel.layer(2).visible());
}

TEST(LayerRowsPanel, ShowAllAndTheSelectionToggle) {
    Panel panel;
    panel.harness.add_document(every_kind());
    DocumentSession& session = panel.window().session();
    // Everything already shown: the text all the same, and no modification.
    panel.window().set_all_layers_visible(true);
    EXPECT_EQ(panel.status(), QStringLiteral("Showed all layers"));
    EXPECT_FALSE(session_is_modified(session));

    // The selection survives both toggles, although the second has to act on layers that are
    // hidden by then.
    panel.window().select_layers_in_layer_list({2, 3, 4}, 3, false);
    panel.window().set_layer_visibility(4, false);
    // The selection is mixed, with 2 and 3 visible and 4 hidden. One visible layer is enough for
    // the toggle to hide them all, and only a fully hidden selection is shown.
    panel.window().toggle_selected_layers_visibility();
    EXPECT_EQ(panel.status(), QStringLiteral("Layers hidden"));
    EXPECT_FALSE(panel.layer(2).visible());
    EXPECT_FALSE(panel.layer(3).visible());
    EXPECT_FALSE(panel.layer(4).visible());
    // The ids come back from the top row down, the reverse of the bottom-first order in the
    // document.
    EXPECT_EQ(panel.window().selected_layer_ids(), (std::vector<std::uint64_t>{4, 3, 2}));
    panel.window().toggle_selected_layers_visibility();
    EXPECT_EQ(panel.status(), QStringLiteral("Layers shown"));
    EXPECT_TRUE(panel.layer(4).visible());
    EXPECT_EQ(panel.window().selected_layer_ids().size(), 3u);
}

// Covers the path where the model changes without the panel's own methods and the rows are asked
// to catch up.
TEST(LayerRowsPanel, RowIndicatorsFollowVisibilityChangedElsewhere) {
    Panel panel;
    panel.harness.add_document(every_kind());
    // The pointer is kept on purpose, to show later that the row was not rebuilt.
    auto* eye = panel.part<QToolButton>(2, "layerVisibilityCheck");
    // Written straight to the layer, so nothing but the sync call below can update the row.
    panel.window().document().find_layer(2)->set_visible(false);
    panel.window().sync_layer_row_visibility_indicators();
    // Updated in place: the same eye, now unchecked, and no modification mark.
    EXPECT_EQ(panel.part<QToolButton>(2, "layerVisibilityCheck"), eye);
    EXPECT_FALSE(eye->isChecked());
    EXPECT_EQ(layer_row_item(&panel.list(), 2)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(panel.part(2, "layerRowName")->isEnabled());
    EXPECT_FALSE(session_is_modified(panel.window().session()));
    EXPECT_TRUE(panel.layer(3).visible());
}

TEST(LayerRowsPanel, BadgeClicksReachTheirCommands) {
    Panel panel;
    panel.harness.add_document(every_kind());
    // Three layers are selected and the first badge clicked belongs to one of them, which makes a
    // kept selection distinguishable from a replaced one.
    panel.window().select_layers_in_layer_list({5, 6, 7}, 6, false);

    // The styles badge keeps the selection it belongs to and makes its layer active.
    auto* fx = panel.part<QToolButton>(5, "layerFxBadgeButton");
    test::DialogAnswerer answers;
    // The answer is registered before the click, because a modal dialog would keep the click from
    // returning until it is closed. Rejecting it leaves the styles as they were.
    answers.expect(QStringLiteral("velmorLayerStyleDialog"),
                   [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    QTest::mouseClick(fx, Qt::LeftButton, Qt::NoModifier, fx->rect().center());
    // Waits up to five seconds while events are processed, so the dialog may also open after the
    // click has returned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(panel.window().document().active_layer_id(), std::optional<std::uint64_t>(5));
    EXPECT_EQ(panel.window().selected_layer_ids().size(), 3u);

    // The smart-object badge selects its row alone.
    auto* smart = panel.part<QToolButton>(13, "layerSmartObjectBadgeButton");
    QTest::mouseClick(smart, Qt::LeftButton, Qt::NoModifier, smart->rect().center());
    QApplication::processEvents();
    // Its source is not in the document, so the edit it starts says so.
    EXPECT_EQ(panel.status(), QStringLiteral("This smart object's contents are not embedded in the document"));
    // The three selected layers are dropped for this one, in contrast to the styles badge above.
    EXPECT_EQ(panel.window().selected_layer_ids(), std::vector<std::uint64_t>{13});

    // The Background badge makes an ordinary layer of the Background.
    const std::size_t steps = panel.window().session().history.undo_states.size();
    QLabel* badge = nullptr;
    for (QLabel* label : panel.part(1, "layerLockStrip")->findChildren<QLabel*>(QStringLiteral("layerLockBadge"))) {
        // Every badge in the strip has the same object name, so the one for the Background is told
        // apart by its property. The ordinary image lock badge sits beside it.
        if (label->property("layerBackgroundBadge").toBool()) {
            badge = label;
        }
    }
    ASSERT_NE(badge, nullptr);
    QTest::mouseClick(badge, Qt::LeftButton, Qt::NoModifier, badge->rect().center());
    QApplication::processEvents();
    QApplication::processEvents();
    // The conversion is one undoable step, unlike a change of visibility.
    EXPECT_EQ(panel.window().session().history.undo_states.size(), steps + 1);
}

// Checks that a refresh redraws the edited layer only, keeps the widgets, and lets the cache
// shrink with the document.
TEST(LayerRowsPanel, ThumbnailsFollowPixelEditsThroughTheCache) {
    Panel panel;
    panel.harness.add_document(every_kind());
    auto* edited = panel.part<QLabel>(2, "layerContentThumbnail");
    auto* other = panel.part<QLabel>(3, "layerContentThumbnail");
    // A pixmap's cache key changes when its contents are replaced, so an equal key later shows
    // that this thumbnail was left alone.
    const qint64 other_key = other->pixmap().cacheKey();
    const QImage before = edited->pixmap().toImage();

    // Paint the layer red, as an editing command does, then refresh in place.
    Layer* layer = panel.window().document().find_layer(2);
    // The pixels are changed behind the window's back, so the thumbnail stays as it was until the
    // refresh.
    PixelBuffer& pixels = layer->pixels();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = 255;
            p[1] = 0;
            p[2] = 0;
            p[3] = 255;
        }
    }
    // The opacity is changed too, which lets one refresh be checked for both the picture and the
    // details text.
    layer->set_opacity(0.5f);
    panel.window().refresh_layer_thumbnails();
    // Rows are updated in place, not rebuilt.
    EXPECT_EQ(panel.part<QLabel>(2, "layerContentThumbnail"), edited);
    const QImage after = edited->pixmap().toImage();
    EXPECT_NE(after, before);
    // The point lies near the middle of the 30 × 30 picture. QColor takes the colour without its
    // alpha here, so the name compares red, green and blue only.
    EXPECT_EQ(QColor(after.pixel(14, 14)).name(), QStringLiteral("#ff0000"));
    // The label carries the revision it was drawn from. Equality means that it reflects the latest
    // change, the opacity included.
    EXPECT_EQ(edited->property("velmorContentRevision").toULongLong(), layer->render_revision());
    EXPECT_EQ(other->pixmap().cacheKey(), other_key);
    EXPECT_EQ(panel.part<QLabel>(2, "layerRowDetails")->text(), QStringLiteral("Normal  50%"));

    // Layers that left the document leave the cache at the next refresh.
    const std::size_t cached = panel.window().layer_thumbnail_cache_size();
    // Removed directly from the document, so the list has to be refreshed before the thumbnails.
    // The label pointers taken above must not be used from here on.
    ASSERT_TRUE(panel.window().document().remove_layer(3));
    panel.window().refresh_layer_list();
    panel.window().refresh_layer_thumbnails();
    // Exactly one entry goes, so the remaining layers keep their cached pictures.
    EXPECT_EQ(panel.window().layer_thumbnail_cache_size(), cached - 1);
}

}  // namespace
}  // namespace velmor::ui
