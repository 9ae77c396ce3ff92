// The Channels panel in the real window: rows, eyes, view keys, the edit
// target chip and the channel commands, checked on the canvas and document.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "core/model/document_channel.h"
#include "core/model/layer.h"
#include "support/layer_fixtures.h"
#include "support/tool_output.h"
#include "support/wait_until.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/channels/channel_panel.h"
#include "ui/channels/channel_thumbnails.h"
#include "ui/channels/channel_view_rules.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"
#include "ui/window/channels/main_window_channels.h"
#include "ui/window/main_window.h"

namespace velmor::ui {
namespace {

using Kind = ChannelPanel::RowKind;

// Half the width is 20, so columns 0 to 19 are the red half and 20 to 39 the transparent one.
// Checks on the last column look at transparent pixels.
constexpr int kWidth = 40;
constexpr int kHeight = 30;

// Left half red (200, 40, 20) opaque, right half fully transparent.
[[nodiscard]] Document two_halves_document(PixelFormat format = PixelFormat::rgba8()) {
    // The format applies to the document only. The layer is RGBA in either case, since the right
    // half needs an alpha value.
    Document document(kWidth, kHeight, format);
    PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* p = pixels.row(y).data();
        // Only the left half is written. The transparent half is whatever a new PixelBuffer starts
        // with, so this relies on its bytes being zero.
        for (int x = 0; x < kWidth / 2; ++x, p += 4) {
            p[0] = 200;
            p[1] = 40;
            p[2] = 20;
            p[3] = 255;
        }
    }
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), std::move(pixels)));
    document.set_active_layer(document.layers().front().id());
    return document;
}

// The size matches the document, as the channels built from it cover the whole canvas.
[[nodiscard]] PixelBuffer filled_gray(std::uint8_t value) {
    PixelBuffer buffer(kWidth, kHeight, PixelFormat::gray8());
    buffer.clear(value);
    return buffer;
}

// Runs the real main window through a harness and works it as a user would, with clicks, keys and
// registered actions. Results are then read from the canvas, the document and the status bar. A
// test calls open() first, and the helpers look up panel, canvas and document anew each time
// because these can change with the active document.
struct ChannelsWindow : testing::Test {
    ChannelsWindow() {
        // The clicks go to positions inside the panel, so its dock must be the one in front.
        window().panel_column()->bring_to_front(QStringLiteral("channelsDock"));
    }

    [[nodiscard]] MainWindow& window() { return harness.window(); }
    [[nodiscard]] ChannelPanel& panel() { return *window().findChild<ChannelPanel*>(QStringLiteral("channelPanel")); }
    [[nodiscard]] QListWidget& list() { return *panel().findChild<QListWidget*>(QStringLiteral("channelList")); }
    [[nodiscard]] CanvasWidget& canvas() { return *window().active_canvas(); }
    [[nodiscard]] Document& document() { return window().document(); }
    [[nodiscard]] QString status() { return window().statusBar()->currentMessage(); }

    DocumentSession& open(Document document) {
        DocumentSession& session = harness.add_document(std::move(document));
        QCoreApplication::processEvents();
        return session;
    }
    // Puts the channel straight into the document without going through a command, so the panel
    // has to be refreshed by hand afterwards. Tests that count undo steps take their starting
    // count after these calls.
    void add_channel(const char* name, std::uint8_t value, DocumentChannelKind kind = DocumentChannelKind::alpha) {
        Document& doc = document();
        doc.add_channel(DocumentChannel(doc.allocate_channel_id(), name, kind, filled_gray(value)));
        refresh_channel_panel(window());
    }
    [[nodiscard]] std::vector<Kind> row_kinds() {
        std::vector<Kind> kinds;
        for (int i = 0; i < list().count(); ++i) {
            kinds.push_back(ChannelPanel::row_from_item(list().item(i)).kind);
        }
        return kinds;
    }
    // Gives the first row of a kind, so with several alpha channels it is the topmost one. A
    // missing kind gives the row count, one past the end; the assertions in click_row and
    // click_eye then catch it.
    [[nodiscard]] int row_of(Kind kind) {
        const std::vector<Kind> kinds = row_kinds();
        return static_cast<int>(std::find(kinds.begin(), kinds.end(), kind) - kinds.begin());
    }
    // A failed ASSERT leaves this helper but not the test that called it. The test is marked as
    // failed and runs on.
    void click_row(int row, Qt::KeyboardModifiers modifiers = {}) {
        QListWidgetItem* item = list().item(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list().viewport(), Qt::LeftButton, modifiers, list().visualItemRect(item).center());
    }
    void click_eye(Kind kind) {
        const QRect eye = panel().eye_rect(row_of(kind));
        ASSERT_FALSE(eye.isNull());
        QTest::mouseClick(list().viewport(), Qt::LeftButton, {}, eye.center());
    }
    [[nodiscard]] std::size_t undo_count() { return window().session().history.undo_states.size(); }
    // Counts every pixel with coverage above zero, so partly selected pixels count as much as full
    // ones.
    [[nodiscard]] int selected_pixels() {
        const PixelBuffer coverage = canvas().selection_as_grayscale();
        int count = 0;
        for (int y = 0; y < coverage.height(); ++y) {
            for (const std::uint8_t value : coverage.row(y)) {
                count += value != 0 ? 1 : 0;
            }
        }
        return count;
    }

    test::WindowHarness harness;
};

TEST(ToggleChannelEye, CasesOfTheEyeRule) {
    // Views are written as model, bit mask of the visible components, and a flag. Bit 0 is the
    // first component, so 0x06 in model 0 shows green and blue. The flag is 1 where a single
    // colour component was left alone.
    const ChannelView composite = ChannelView::composite_rgb();
    const ChannelViewTarget none{};
    const ChannelViewTarget blue{false, 0, 2};
    struct Case {
        const char* what;
        ChannelView view;
        ChannelViewTarget target;
        std::uint8_t model;
        int index;
        ChannelView expected_view;
        ChannelViewTarget expected_target;
    };
    // Traced by mask: the composite 0x07 without bit 0 is 0x06, and without bit 1 that is 0x04,
    // blue alone. Adding red gives 0x05, and the flag sends the target back to the composite.
    // Model 1 has four plates: 0x0F without cyan is 0x0E, with the lowest visible plate as target.
    // A click that would leave the mask empty, or an index outside the model, changes nothing.
    const std::vector<Case> cases{
        {"red off from the composite", composite, none, 0, 0, {0, 0x06, 0}, none},
        {"green off leaves blue alone", {0, 0x06, 0}, none, 0, 1, {0, 0x04, 1}, blue},
        {"red back with the flag returns to the composite target", {0, 0x04, 1}, blue, 0, 0, {0, 0x05, 0}, none},
        {"the last visible stays", {0, 0x04, 1}, blue, 0, 2, {0, 0x04, 1}, blue},
        {"all visible is the composite", {0, 0x06, 0}, none, 0, 0, composite, none},
        {"a plate eye from a partial colour view", {0, 0x06, 0}, none, 1, 3, {1, 0x08, 0}, {false, 1, 3}},
        {"cyan off from the composite previews magenta", composite, none, 1, 0, {1, 0x0E, 0}, {false, 1, 1}},
        {"an index outside the model", {0, 0x06, 0}, none, 0, 3, {0, 0x06, 0}, none},
        {"a negative index", composite, none, 1, -1, composite, none},
        {"a target still visible stays", {1, 0x0E, 0}, {false, 1, 2}, 1, 1, {1, 0x0C, 0}, {false, 1, 2}},
        {"a hidden target moves to the lowest", {1, 0x0E, 0}, {false, 1, 1}, 1, 1, {1, 0x0C, 0}, {false, 1, 2}},
    };
    for (const Case& each : cases) {
        const ChannelViewChange change = velmor::toggle_channel_eye(each.view, each.target, each.model, each.index);
        EXPECT_EQ(change.view, each.expected_view) << each.what;
        EXPECT_EQ(change.target, each.expected_target) << each.what;
    }
}

TEST(ChannelThumbnails, WideAndTransparentComposites) {
    QImage wide(1000, 10, QImage::Format_RGBA8888);
    wide.fill(QColor(10, 20, 30));
    const std::array<QImage, 8> thin = derived_channel_thumbnail_images(wide, nullptr);
    // The width is scaled to 42, which would leave 0.42 of a row; the height is held at 1 so that
    // the image does not vanish.
    EXPECT_EQ(thin[0].size(), QSize(42, 1));
    // Index 0 is the composite, 1 to 3 are red, green and blue, and 4 to 7 are the plates. The
    // green value 20 appears as gray 20. Without a colour space the plates stay null.
    EXPECT_EQ(qGray(thin[2].pixel(0, 0)), 20);
    EXPECT_TRUE(thin[4].isNull());
    QImage clear(30, 30, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    // Transparent pixels are laid over white before the components are taken, so the first four
    // images come out white and not black.
    const std::array<QImage, 8> white =
        derived_channel_thumbnail_images(clear, CmykWorkingSpace::formula().get());
    for (int index = 0; index < 4; ++index) {
        EXPECT_EQ(white[static_cast<std::size_t>(index)].pixelColor(5, 5), QColor(255, 255, 255)) << index;
    }
    // White takes no ink.
    EXPECT_EQ(qGray(white[7].pixel(5, 5)), 255);
}

TEST_F(ChannelsWindow, ThumbnailsFollowTheCompositeAndTheChannelRevision) {
    open(two_halves_document());
    add_channel("Alpha 1", 0);
    // The composite's thumbnail arrives once the canvas has rendered.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The refresh belongs inside the wait: the thumbnail is taken from what the canvas has
            // rendered, and each try has to fetch it again. Column 10 lies in the red half, and
            // its red value 200 is shown as gray.
            refresh_channel_panel(window());
            return panel().row_thumbnail(1).toImage().pixelColor(10, 15) == QColor(200, 200, 200);
        },
        5000));
    const int alpha = row_of(Kind::Alpha);
    // The cache key shows whether a thumbnail was drawn again. A refresh without a change must
    // keep it, and an invert must replace it.
    const qint64 key = panel().row_thumbnail(alpha).cacheKey();
    refresh_channel_panel(window());
    EXPECT_EQ(panel().row_thumbnail(alpha).cacheKey(), key);
    // Invert works on the channel being edited, so the row has to be clicked first.
    click_row(alpha);
    harness.trigger(QStringLiteral("channel.invert"));
    EXPECT_NE(panel().row_thumbnail(alpha).cacheKey(), key);
    EXPECT_EQ(panel().row_thumbnail(alpha).toImage().pixelColor(21, 15), QColor(255, 255, 255));
    // The panel's own button makes the next channel.
    auto* button = panel().findChild<QToolButton*>(QStringLiteral("channelNewButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(document().channels().back().name(), "Alpha 2");
}

// Channels above a million pixels are scaled on a worker: the row shows the
// same pixels the scaling in place gives once they land, and a change made
// while a drawing is on its way ends on the newest pixels.
TEST_F(ChannelsWindow, LargeChannelThumbnailsLandWithThePixelsOfTheDrawingInPlace) {
    // 1200 * 1000 is 1.2 million pixels, just over the size at which the scaling leaves the main
    // thread.
    constexpr int width = 1200;
    constexpr int height = 1000;
    open(Document(width, height, PixelFormat::rgba8()));
    PixelBuffer ramp(width, height, PixelFormat::gray8());
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = ramp.row(y).data();
        for (int x = 0; x < width; ++x) {
            // The left third is flat black. From column 400 the gray starts at 400 * 255 / 1200 =
            // 85 and climbs to 254 at the right edge, so the two sample points below stay far
            // apart, also after an invert.
            row[x] = static_cast<std::uint8_t>(x < width / 3 ? 0 : (x * 255) / width);
        }
    }
    Document& doc = document();
    doc.add_channel(DocumentChannel(doc.allocate_channel_id(), "Ramp", DocumentChannelKind::alpha, std::move(ramp)));
    refresh_channel_panel(window());
    const int alpha = row_of(Kind::Alpha);
    // Draws the expected thumbnail in place from the pixels the channel has now and compares
    // images, since two separate drawings never share a cache key. Reading the document anew each
    // time lets the same check serve before and after the inverts.
    const auto shows_current_pixels = [&] {
        const QImage expected = document_channel_thumbnail(document().channels().back()).toImage();
        return panel().row_thumbnail(alpha).toImage() == expected;
    };
    ASSERT_TRUE(test::wait_until(shows_current_pixels));
    const QImage first = panel().row_thumbnail(alpha).toImage();
    EXPECT_EQ(first.pixelColor(5, 15), QColor(0, 0, 0));
    EXPECT_GT(first.pixelColor(38, 15).red(), 200);

    click_row(alpha);
    // Three inverts follow without a wait between them. An odd number leaves the channel inverted,
    // so a late drawing of the state after the second one, which equals the original, would be
    // noticed if it stayed in the row.
    harness.trigger(QStringLiteral("channel.invert"));
    harness.trigger(QStringLiteral("channel.invert"));
    harness.trigger(QStringLiteral("channel.invert"));
    ASSERT_TRUE(test::wait_until(shows_current_pixels));
    const QImage inverted = panel().row_thumbnail(alpha).toImage();
    EXPECT_EQ(inverted.pixelColor(5, 15), QColor(255, 255, 255));
    // The mirror of the earlier check: a value above 200 becomes 255 minus it, which is below 55.
    EXPECT_LT(inverted.pixelColor(38, 15).red(), 55);
}

TEST_F(ChannelsWindow, APrintProofAddsPlatesAndTheViewKeysPickInks) {
    // Reads a profile installed on the machine at this path. Without it the pointer is null and
    // the assertion below ends the test.
    const auto space = CmykWorkingSpace::from_profile_file("/usr/share/color/icc/ghostscript/default_cmyk.icc",
                                                           RenderingIntent::relative_colorimetric, true);
    ASSERT_NE(space, nullptr);
    DocumentSession& session = open(two_halves_document());
    // The session flag and the canvas transform are set by hand, without the proof command, so the
    // panel needs an explicit refresh before the plates appear.
    session.cmyk_proof = true;
    canvas().set_proof_display_transform(CmykProofTransform::create(space, true, false));
    refresh_channel_panel(window());
    EXPECT_EQ(row_kinds(), std::vector<Kind>({Kind::Composite, Kind::Red, Kind::Green, Kind::Blue, Kind::Cyan,
                                              Kind::Magenta, Kind::Yellow, Kind::Black}));
    // While the plates are shown, the keys from Ctrl+3 to Ctrl+6 belong to the inks. Cyan takes
    // over the key that is otherwise Red's, and Red shows none.
    EXPECT_TRUE(channel_shortcuts_pick_inks(window()));
    EXPECT_EQ(panel().row_shortcut(row_of(Kind::Cyan)),
              QKeySequence(Qt::CTRL | Qt::Key_3).toString(QKeySequence::NativeText));
    EXPECT_TRUE(panel().row_shortcut(row_of(Kind::Red)).isEmpty());
    click_eye(Kind::Cyan);
    // Closing cyan clears bit 0 of the four plates, 0x0F to 0x0E. Magenta is then the lowest
    // visible plate and becomes the target.
    EXPECT_EQ(canvas().channel_view(), (ChannelView{1, 0x0E, 0}));
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::MagentaPlate);
    QTest::keyClick(&window(), Qt::Key_6, Qt::ControlModifier);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::BlackPlate);
    EXPECT_EQ(status(), QStringLiteral("Previewing Black plate (read-only)"));
    QTest::keyClick(&window(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(canvas().channel_view(), ChannelView::composite_rgb());
    // A plate row loads where it has no ink: white paper has none.
    click_row(row_of(Kind::Black), Qt::ControlModifier);
    // The last column is transparent and counts as white paper. It holds no black ink and is
    // therefore fully selected.
    EXPECT_EQ(canvas().selection_as_grayscale().row(0)[kWidth - 1], 255);
}

TEST_F(ChannelsWindow, FourFixedRowsThenTheChannelsAndQuickMaskBeforeThem) {
    // A gray document still gets the red, green and blue rows.
    open(two_halves_document(PixelFormat::gray8()));
    add_channel("Alpha 1", 0);
    add_channel("Spot", 0, DocumentChannelKind::spot);
    EXPECT_EQ(row_kinds(), std::vector<Kind>({Kind::Composite, Kind::Red, Kind::Green, Kind::Blue, Kind::Alpha,
                                              Kind::Spot}));
    // The quick mask row goes in at position 4, ahead of the saved channels, and becomes current.
    // Leaving the mode takes the row away again, which brings the count back to six.
    window().toggle_quick_mask_mode();
    EXPECT_EQ(row_kinds(), std::vector<Kind>({Kind::Composite, Kind::Red, Kind::Green, Kind::Blue, Kind::QuickMask,
                                              Kind::Alpha, Kind::Spot}));
    EXPECT_EQ(panel().selected_row()->kind, Kind::QuickMask);
    EXPECT_FALSE(panel().row_eye(4).has_value());
    // Any other row leaves quick mask.
    click_row(0);
    EXPECT_FALSE(canvas().quick_mask_active());
    EXPECT_EQ(row_kinds().size(), 6U);
}

TEST_F(ChannelsWindow, EyesNarrowTheViewAndTheLastComponentStays) {
    open(two_halves_document());
    // With two components left, the edit target stays on the content and only the view narrows:
    // 0x07 without red is 0x06.
    click_eye(Kind::Red);
    EXPECT_EQ(canvas().channel_view(), (ChannelView{0, 0x06, 0}));
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(status(), QStringLiteral("Showing channels: Green, Blue"));
    EXPECT_EQ(panel().row_eye(0), std::optional<bool>(false));
    EXPECT_EQ(panel().row_eye(1), std::optional<bool>(false));
    EXPECT_EQ(panel().row_eye(2), std::optional<bool>(true));
    auto* chip = window().findChild<QToolButton*>(QStringLiteral("maskEditModeChip"));
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->text(), QStringLiteral("Viewing channels: Green, Blue (click to exit)"));

    // Just one component is left now, so the target moves from the content to blue and the chip
    // speaks of a single channel.
    click_eye(Kind::Green);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::BlueComponent);
    EXPECT_EQ(canvas().channel_view(), (ChannelView{0, 0x04, 1}));
    EXPECT_EQ(panel().selected_row()->kind, Kind::Blue);
    EXPECT_EQ(chip->text(), QStringLiteral("Viewing channel: Blue (click to exit)"));

    // Blue is the last visible component; closing it would show nothing, so the click has no
    // effect.
    click_eye(Kind::Blue);
    EXPECT_EQ(canvas().channel_view(), (ChannelView{0, 0x04, 1}));

    // Red beside blue is a partial view again. The target returns to the content because it had
    // only moved when blue was left alone.
    click_eye(Kind::Red);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(status(), QStringLiteral("Showing channels: Red, Blue"));

    click_eye(Kind::Green);
    EXPECT_EQ(canvas().channel_view(), ChannelView::composite_rgb());
    EXPECT_EQ(status(), QStringLiteral("Showing composite"));
    EXPECT_FALSE(chip->isVisible());
}

TEST_F(ChannelsWindow, ViewKeysPreviewComponentsAndTheChipReturns) {
    open(two_halves_document());
    // Gives the canvas the focus before the view keys are sent, so that no other widget is there
    // to take them.
    canvas().setFocus();
    QTest::keyClick(&window(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::RedComponent);
    EXPECT_EQ(status(), QStringLiteral("Previewing Red channel (read-only)"));
    EXPECT_EQ(panel().selected_row()->kind, Kind::Red);
    EXPECT_EQ(panel().row_shortcut(1), QKeySequence(Qt::CTRL | Qt::Key_3).toString(QKeySequence::NativeText));
    // Without a print proof there is no black plate for Ctrl+6 to pick, so the red preview stays.
    QTest::keyClick(&window(), Qt::Key_6, Qt::ControlModifier);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::RedComponent);
    QTest::keyClick(&window(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::BlueComponent);

    auto* chip = window().findChild<QToolButton*>(QStringLiteral("maskEditModeChip"));
    // The chip is the way out of a preview: one click resets view, edit target and selected row
    // together.
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(canvas().channel_view(), ChannelView::composite_rgb());
    EXPECT_EQ(status(), QStringLiteral("Showing composite"));
    EXPECT_EQ(panel().selected_row()->kind, Kind::Composite);
}

TEST_F(ChannelsWindow, AnAlphaRowIsEditedAloneAndAnyEyeShowsItsOverlay) {
    open(two_halves_document());
    add_channel("Alpha 1", 0);
    click_row(row_of(Kind::Alpha));
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::DocumentChannel);
    EXPECT_EQ(canvas().mask_display_mode(), MaskDisplayMode::MaskGrayscale);
    EXPECT_EQ(status(), QStringLiteral("Editing channel: Alpha 1"));
    // The channel is shown by itself as gray, so the composite and its three components all have
    // closed eyes.
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(panel().row_eye(row), std::optional<bool>(false)) << row;
    }
    // While an alpha channel is edited, the eye of a component does not toggle that component. It
    // brings the image back and lays the channel over it.
    click_eye(Kind::Green);
    EXPECT_EQ(canvas().mask_display_mode(), MaskDisplayMode::MaskOverlay);
    EXPECT_EQ(status(), QStringLiteral("Showing channel overlay: Alpha 1"));
    EXPECT_EQ(panel().row_eye(row_of(Kind::Alpha)), std::optional<bool>(true));
}

TEST_F(ChannelsWindow, NewAndSavedChannelsAreNamedInTurnAndStopAtTheLimit) {
    open(two_halves_document());
    const std::size_t before = undo_count();
    // Nothing is selected at this point. The save still makes a channel, and it is black
    // throughout, as the check of its first row shows.
    harness.trigger(QStringLiteral("channel.save_selection"));
    ASSERT_EQ(document().channels().size(), 1U);
    const DocumentChannel& saved = document().channels().front();
    EXPECT_EQ(saved.name(), "Alpha 1");
    EXPECT_TRUE(std::all_of(saved.pixels().row(0).begin(), saved.pixels().row(0).end(),
                            [](std::uint8_t value) { return value == 0; }));
    EXPECT_EQ(status(), QStringLiteral("Saved selection as Alpha 1"));
    EXPECT_EQ(canvas().active_document_channel_id(), saved.id());
    // Adding the channel and switching to it make up one undo step and not two.
    EXPECT_EQ(undo_count(), before + 1);
    harness.trigger(QStringLiteral("channel.new"));
    EXPECT_EQ(document().channels().back().name(), "Alpha 2");
    EXPECT_EQ(status(), QStringLiteral("Created channel Alpha 2"));

    // The loop asks the document for its limit, and the literal 53 below pins the number, so a
    // changed limit is noticed.
    while (document().channels().size() < document().maximum_saved_channel_count(false)) {
        add_channel("more", 0);
    }
    EXPECT_EQ(document().channels().size(), 53U);
    EXPECT_FALSE(window().registered_action(QStringLiteral("channel.new"))->isEnabled());
    const std::size_t full = undo_count();
    // The action is disabled by now, so the functions are called directly. They have to refuse on
    // their own, with a message and without an undo step.
    create_alpha_channel(window());
    EXPECT_EQ(status(), QStringLiteral("This document has reached the Photoshop channel limit"));
    // Gives the save something to store, so the refusal can only be about the limit and not about
    // an empty selection.
    canvas().select_all();
    save_selection_as_channel(window());
    EXPECT_EQ(status(), QStringLiteral("This document has reached the Photoshop channel limit"));
    EXPECT_EQ(document().channels().size(), 53U);
    EXPECT_EQ(undo_count(), full);
}

TEST_F(ChannelsWindow, ModifierClicksLoadRowsAsSelections) {
    open(two_halves_document());
    add_channel("White", 255);
    // The composite by luminance over white: transparent areas load as selected.
    click_row(0, Qt::ControlModifier);
    const PixelBuffer loaded = canvas().selection_as_grayscale();
    // (6000 + 2360 + 220) / 100 = 85.8, cut down to 85: the weights are applied in integers and
    // nothing is rounded up.
    EXPECT_EQ(loaded.row(0)[0], (30 * 200 + 59 * 40 + 11 * 20) / 100);
    EXPECT_EQ(loaded.row(0)[kWidth - 1], 255);
    EXPECT_EQ(status(), QStringLiteral("Loaded Composite as selection"));
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content);

    const std::size_t before = undo_count();
    // Subtracting a fully white channel empties the selection. It costs one undo step and leaves
    // the composite current.
    click_row(row_of(Kind::Alpha), Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(selected_pixels(), 0);
    EXPECT_EQ(status(), QStringLiteral("Subtracted from the selection"));
    EXPECT_EQ(undo_count(), before + 1);
    // The row did not become current.
    EXPECT_EQ(panel().selected_row()->kind, Kind::Composite);

    // Everything is selected first, so the intersection is simply the red row itself: 200 on the
    // left, and 255 on the right, where transparency counts as white.
    canvas().select_all();
    click_row(row_of(Kind::Red), Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const PixelBuffer red = canvas().selection_as_grayscale();
    EXPECT_EQ(red.row(0)[0], 200);
    EXPECT_EQ(red.row(0)[kWidth - 1], 255);
    EXPECT_EQ(status(), QStringLiteral("Intersected with the selection"));
}

TEST_F(ChannelsWindow, TheLoadSelectionDialogListsAlphaChannelsOnly) {
    open(two_halves_document());
    EXPECT_FALSE(window().registered_action(QStringLiteral("select.load_selection"))->isEnabled());
    add_channel("Spot", 255, DocumentChannelKind::spot);
    add_channel("White", 255);
    EXPECT_TRUE(window().registered_action(QStringLiteral("select.load_selection"))->isEnabled());
    test::DialogAnswerer answerer;
    QStringList listed;
    // The answer has to be registered before the command opens its dialog. The channel names are
    // gathered here and checked afterwards, where the spot channel must be absent.
    answerer.expect(QStringLiteral("loadSelectionDialog"), [&](QWidget& dialog) {
        auto* channels = dialog.findChild<QComboBox*>(QStringLiteral("savedSelectionChannel"));
        for (int i = 0; i < channels->count(); ++i) {
            listed << channels->itemText(i);
        }
        // Index 1 is the adding operation, the same number that Shift gives in the panel. With
        // nothing selected before, adding the white channel selects all 1200 pixels.
        dialog.findChild<QComboBox*>(QStringLiteral("savedSelectionOperation"))->setCurrentIndex(1);
        static_cast<QDialog&>(dialog).accept();
    });
    harness.trigger(QStringLiteral("select.load_selection"));
    EXPECT_EQ(listed, QStringList({QStringLiteral("White")}));
    EXPECT_EQ(selected_pixels(), kWidth * kHeight);
    EXPECT_EQ(status(), QStringLiteral("Added to the selection"));
}

TEST_F(ChannelsWindow, RenameInvertDeleteAndReorderAlphaChannels) {
    open(two_halves_document());
    add_channel("Alpha 1", 0);
    add_channel("Spot", 0, DocumentChannelKind::spot);
    add_channel("Alpha 2", 0);
    // Makes the first alpha channel the edited one. Rename, invert and delete below all act on it.
    click_row(row_of(Kind::Alpha));
    const std::uint64_t first = document().channels()[0].id();
    ASSERT_EQ(canvas().active_document_channel_id(), first);

    const std::size_t before = undo_count();
    test::DialogAnswerer answerer;
    // The two answers are used in this order. The first leaves only spaces, which trim to an empty
    // name, so nothing is renamed and no undo step appears. The second is trimmed to "Mask".
    answerer.expect(QStringLiteral("renameChannelDialog"), [](QWidget& dialog) {
        static_cast<QInputDialog&>(dialog).setTextValue(QStringLiteral("   "));
        static_cast<QDialog&>(dialog).accept();
    });
    answerer.expect(QStringLiteral("renameChannelDialog"), [](QWidget& dialog) {
        static_cast<QInputDialog&>(dialog).setTextValue(QStringLiteral(" Mask "));
        static_cast<QDialog&>(dialog).accept();
    });
    harness.trigger(QStringLiteral("channel.rename"));
    EXPECT_EQ(undo_count(), before);
    harness.trigger(QStringLiteral("channel.rename"));
    EXPECT_EQ(document().channels()[0].name(), "Mask");
    EXPECT_EQ(status(), QStringLiteral("Renamed channel to Mask"));

    harness.trigger(QStringLiteral("channel.invert"));
    EXPECT_EQ(document().channels()[0].pixels().row(0)[0], 255);

    // A spot channel's place cannot change; alpha channels swap around it.
    const std::uint64_t spot = document().channels()[1].id();
    const std::uint64_t second = document().channels()[2].id();
    const std::size_t before_reorder = undo_count();
    // This order would move the spot channel from second to first place, so it is refused without
    // an undo step.
    reorder_channels_from_panel(window(), {spot, first, second});
    EXPECT_EQ(undo_count(), before_reorder);
    // The alpha channels trade places and the spot channel stays in the middle. Ids are compared
    // and not names, since the ids must survive the move.
    reorder_channels_from_panel(window(), {second, spot, first});
    EXPECT_EQ(document().channels()[0].id(), second);
    EXPECT_EQ(document().channels()[2].id(), first);
    EXPECT_EQ(status(), QStringLiteral("Reordered channels"));
    EXPECT_EQ(undo_count(), before_reorder + 1);
    EXPECT_EQ(panel().saved_channel_order(), std::vector<std::uint64_t>({second, spot, first}));

    // Deleting the edited channel returns to the composite.
    ASSERT_EQ(canvas().active_document_channel_id(), first);
    // The edited channel is followed by its id, so after the swap the delete hits "Mask" in third
    // place and not the channel now standing first.
    harness.trigger(QStringLiteral("channel.delete"));
    EXPECT_EQ(document().find_channel(first), nullptr);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content);
    EXPECT_EQ(status(), QStringLiteral("Deleted channel Mask"));
    window().undo();
    // Undo restores the channel under its old id, so whatever refers to it by id finds it again.
    EXPECT_NE(document().find_channel(first), nullptr);
}

TEST_F(ChannelsWindow, NewLayersFromTheRedRowAndAnAlphaRow) {
    open(two_halves_document());
    add_channel("Alpha 1", 128);
    click_row(row_of(Kind::Red));
    harness.trigger(QStringLiteral("channel.new_color_layer"));
    const Layer* red = document().find_layer(*document().active_layer_id());
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->name(), "Red");
    // Screen leaves a component as it is where the upper layer has 0, so a layer holding red alone
    // does not darken green or blue.
    EXPECT_EQ(red->blend_mode(), BlendMode::screen);
    const std::uint8_t* left = red->pixels().row(0).data();
    // The pixel was (200, 40, 20): only red is kept, at full opacity. The next check reads the
    // alpha byte of the last pixel, 39 * 4 + 3 = 159, which stays 0 as in the source.
    EXPECT_EQ(std::vector<int>(left, left + 4), std::vector<int>({200, 0, 0, 255}));
    EXPECT_EQ(red->pixels().row(0)[(kWidth - 1) * 4 + 3], 0);
    EXPECT_EQ(canvas().layer_edit_target(), LayerEditTarget::Content);

    const std::size_t layers = document().layers().size();
    click_row(row_of(Kind::Alpha));
    // A saved channel has no colour of its own, so the command must add no layer here.
    harness.trigger(QStringLiteral("channel.new_color_layer"));
    EXPECT_EQ(document().layers().size(), layers);
    click_row(row_of(Kind::Alpha));
    harness.trigger(QStringLiteral("channel.new_layer"));
    const Layer* gray = document().find_layer(*document().active_layer_id());
    EXPECT_EQ(gray->name(), "Alpha 1 channel");
    EXPECT_EQ(gray->blend_mode(), BlendMode::normal);
    // The channel value 128 is written to all three colours, and the layer is opaque: the channel
    // becomes a picture and not a mask.
    EXPECT_EQ(std::vector<int>(gray->pixels().row(0).data(), gray->pixels().row(0).data() + 4),
              std::vector<int>({128, 128, 128, 255}));
}

TEST_F(ChannelsWindow, ASavedChannelSurvivesAPsdSaveAndPsdToolsReadsIt) {
    open(two_halves_document());
    // Selects columns 0 to 9. Columns 9 and 10 lie on either side of the edge and are the ones
    // checked after reopening.
    canvas().select_region(QRegion(0, 0, 10, kHeight));
    // The selection was set on the canvas directly and not by a tool, so the enabled state of the
    // actions is brought up to date by hand.
    refresh_saved_selection_actions(window());
    EXPECT_TRUE(window().registered_action(QStringLiteral("select.save_selection"))->isEnabled());
    harness.trigger(QStringLiteral("select.save_selection"));
    ASSERT_EQ(document().channels().size(), 1U);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("channel.psd"));
    MainWindow::SaveToPathPolicy policy;
    // A prompt would wait for an answer that nobody gives in a test.
    policy.no_prompts = true;
    ASSERT_TRUE(window().save_document_to_path(path, std::nullopt, policy));

    // A separate reader checks the file, so an error shared by the program's own writer and reader
    // cannot hide. The script takes the fifth plane of the merged image and prints the channel
    // count, the plane count, the values at columns 0 and 15 of its first row, and the last stored
    // name.
    const QString script = QStringLiteral(
        "import sys\n"
        "from psd_tools import PSDImage\n"
        "psd = PSDImage.open(sys.argv[1])\n"
        "data = psd._record.image_data.get_data(psd._record.header)\n"
        "extra = data[4]\n"
        "names = [n.rstrip('\\0') for n in psd.image_resources.get_data(1045, [])]\n"
        "print(psd.channels, len(data), extra[0], extra[15], names[-1] if names else '')\n");
    // The merged image keeps its transparency as channel 3; the saved channel follows it.
    const QString output = test::tool_output(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // Five planes are three colours, the transparency and the saved channel. Column 0 lies inside
    // the selection and gives 255, column 15 lies outside and gives 0.
    EXPECT_EQ(output, QStringLiteral("5 5 255 0 Alpha 1"));

    window().open_document_path(path, MainWindow::OpenExisting::OpenAgain, MainWindow::PdfOpen::AllowViewer,
                                MainWindow::TemplateOpen::AsUntitled);
    // window().document() is the active document, so from here on it has to be the reopened one
    // and not the document that was saved.
    ASSERT_EQ(window().document().channels().size(), 1U);
    const DocumentChannel& reopened = window().document().channels().front();
    EXPECT_EQ(reopened.name(), "Alpha 1");
    EXPECT_EQ(reopened.pixels().row(5)[9], 255);
    EXPECT_EQ(reopened.pixels().row(5)[10], 0);
}

}  // namespace
}  // namespace velmor::ui
