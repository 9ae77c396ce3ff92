// The Image, Filter, Plugins, View, Window and Help menus of the real window:
// each menu's entries checked against a table (text, id, keys, enabling with
// and without a document), and the wired entries clicked in their menus or
// reached by their keys, with the document or the view checked afterwards.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/sample_access.h"
#include "support/layer_fixtures.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/menus/menu_action_factories.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/panels/panel_column.h"
#include "ui/session/document_session.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;

// Checks the menus of a real window in two ways. Tables of CommandRow go through expect_rows(),
// which compares each action and its hotkey command with the expected text, keys and enabling,
// while shown_entries() covers the visible order. Behaviour tests open a document, often from
// noise_document(), reach an entry through click_entry(), a key press or a direct trigger, and
// then read the document, the view or the status text. Clicks are followed by a wait where their
// effect may come later, and focus_canvas() comes before keys sent to the canvas, so that the
// window's shortcuts apply.
[[nodiscard]] QString status(const MainWindow& window) { return window.statusBar()->currentMessage(); }

// Makes a document with one active noise layer that covers the canvas. The noise lets a test
// follow a single pixel through turns, flips and crops, which a flat colour would not show.
[[nodiscard]] Document noise_document(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    document.layers().push_back(test::placed_layer(document.allocate_layer_id(), test::noise_rgba8(width, height, 11)));
    document.set_active_layer(document.layers().back().id());
    return document;
}

// Compares the raw text, so the title must include its & mnemonic mark, as in "&Image". Returns
// null when no title matches.
[[nodiscard]] QMenu* top_menu(MainWindow& window, const char* title) {
    for (QAction* action : window.menuBar()->actions()) {
        if (action->text() == QLatin1String(title)) {
            return action->menu<QMenu*>();
        }
    }
    return nullptr;
}

// Texts in menu order, "-" for a separator, only the visible entries.
[[nodiscard]] QStringList shown_entries(const QMenu* menu) {
    QStringList shown;
    for (QAction* action : menu->actions()) {
        // Hidden entries stay in the menu's action list, so they are filtered out here; disabled
        // ones are kept, and the order can be checked without a document.
        if (action->isVisible()) {
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
    }
    return shown;
}

// Searches the whole window, so a nested submenu is found without walking its parents; null when
// the name is unknown.
[[nodiscard]] QMenu* submenu(MainWindow& window, const char* object_name) {
    return window.findChild<QMenu*>(QLatin1String(object_name));
}

[[nodiscard]] QList<QKeySequence> key_list(const char* keys) {
    QList<QKeySequence> list;
    // Splits at the bar, so "Ctrl+1|Ctrl+Alt+0" gives two sequences. Their order counts, since the
    // lists are compared as wholes.
    for (const QString& each : QString::fromLatin1(keys).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        list << QKeySequence(each);
    }
    return list;
}

// One row per command: object name, its text, its default keys ("|" between
// keys) and whether it is enabled without a document.
struct CommandRow {
    // The key under which both the action registry and the hotkey table are searched.
    const char* id;
    const char* object_name;
    const char* text;
    const char* keys;
    // Only the state without a document varies; with one open, each row is expected to be enabled.
    bool without_document;
};

// Looks each id up twice, as a registered action and as a hotkey command, because both must agree
// on the keys. A missing one ends the function at that row, so the rows after it stay unchecked.
void expect_rows(MainWindow& window, const std::vector<CommandRow>& rows, bool has_document) {
    for (const CommandRow& row : rows) {
        QAction* action = window.registered_action(QString::fromLatin1(row.id));
        ASSERT_NE(action, nullptr) << row.id;
        EXPECT_EQ(action->objectName(), QString::fromLatin1(row.object_name)) << row.id;
        EXPECT_EQ(action->text(), QString::fromLatin1(row.text)) << row.id;
        const HotkeyCommand* command = window.hotkeys().find_command(QString::fromLatin1(row.id));
        ASSERT_NE(command, nullptr) << row.id;
        // The defaults and the keys now set on the action are compared apart: a command could know
        // its keys while the action never received them.
        EXPECT_EQ(command->default_shortcuts, key_list(row.keys)) << row.id;
        EXPECT_EQ(action->shortcuts(), key_list(row.keys)) << row.id;
        EXPECT_EQ(action->isEnabled(), has_document || row.without_document)
            << row.id << (has_document ? " with" : " without") << " a document";
    }
}

// Expects a harness with no open document. The third pass, after closing, finds entries that were
// enabled by the document but not disabled again. It also leaves the harness without a document
// for what follows.
void expect_rows_with_and_without_document(WindowHarness& harness, const std::vector<CommandRow>& rows) {
    expect_rows(harness.window(), rows, false);
    harness.add_document(noise_document(8, 8));
    expect_rows(harness.window(), rows, true);
    harness.window().close_active_document();
    expect_rows(harness.window(), rows, false);
}

// Opens the top menu by a click on its title, follows the submenus by
// object name and clicks the last entry.
void click_entry(MainWindow& window, const char* title, const std::vector<const char*>& path) {
    QMenuBar* bar = window.menuBar();
    QMenu* menu = top_menu(window, title);
    ASSERT_NE(menu, nullptr);
    // A real click on the title's place in the bar, so the menu opens through the same events as
    // for a user.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    for (std::size_t i = 0; i < path.size(); ++i) {
        QAction* found = nullptr;
        // A path name may belong to the action or to the submenu it opens, so both object names
        // are compared.
        for (QAction* action : menu->actions()) {
            const QMenu* sub = action->menu<QMenu*>();
            if (action->objectName() == QLatin1String(path[i]) ||
                (sub != nullptr && sub->objectName() == QLatin1String(path[i]))) {
                found = action;
            }
        }
        ASSERT_NE(found, nullptr) << path[i];
        // A click on a disabled entry does nothing; failing here names the entry instead of
        // leaving the caller to run into a timeout.
        ASSERT_TRUE(found->isEnabled()) << path[i];
        const QPoint centre = menu->actionGeometry(found).center();
        // The pointer moves onto the entry first, so the menu makes it current before the click.
        QTest::mouseMove(menu, centre);
        QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
        // All but the last name lead to a submenu. It may open a moment after the click, so the
        // loop waits until it is visible before looking inside it.
        if (i + 1 < path.size()) {
            QMenu* next = found->menu<QMenu*>();
            ASSERT_NE(next, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([next] { return next->isVisible(); }));
            menu = next;
        }
    }
}

// Window shortcuts work only in the active window, so activation is awaited first and the canvas
// gets the keyboard focus after it. Both waits are needed, as the window system answers later.
void focus_canvas(MainWindow& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_NE(window.active_canvas(), nullptr);
    window.active_canvas()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.active_canvas()->hasFocus(); }));
}

// Copies four bytes of the front layer, so the result stays valid when the document changes. It
// assumes 8-bit RGBA pixels and coordinates inside the layer, counted from the layer's own corner.
[[nodiscard]] std::vector<std::uint8_t> pixel(const Document& document, int x, int y) {
    const std::uint8_t* p = document.layers().front().pixels().pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

// ---- Image.

TEST(ImageMenu, EntriesInOrder) {
    WindowHarness harness;
    QMenu* image = top_menu(harness.window(), "&Image");
    ASSERT_NE(image, nullptr);
    // A doubled & in a menu text stands for a visible ampersand, a single one marks the mnemonic
    // letter.
    EXPECT_EQ(shown_entries(image),
              (QStringList{"&Mode", "Snap &Layer to Palette", "Snap Image to &Palette", "-", "&Adjustments", "-",
                           "D&uplicate Document", "&Image Size...", "&Canvas Size...", "&Crop to Selection",
                           "Crop to Selection (Advance&d)...", "T&rim...", "Fit Canvas to A&rtboards", "-",
                           "Ro&tate && Flip", "Shift &Seams to Center", "Divide Scanned P&hotos...",
                           "Add In&visible Watermark...", "-", "A&nimation Preview", "-", "&Flatten Image"}));
    QStringList mode{"&RGB Color", "&CMYK Proof", "&Indexed (Palette)..."};
    // The bit-depth entries show up only where deep editing is on; otherwise they and their
    // separator have to be hidden.
    if (deep_editing_enabled()) {
        mode << "-" << "&8 Bits/Channel" << "&16 Bits/Channel" << "&32 Bits/Channel";
    }
    EXPECT_EQ(shown_entries(submenu(harness.window(), "imageModeMenu")), mode);
    EXPECT_EQ(shown_entries(submenu(harness.window(), "imageRotateFlipMenu")),
              (QStringList{"Rotate &Right", "Rotate &Left", "Rotate 1&80", "Rotate &Arbitrary...", "-",
                           "Flip &Horizontal", "Flip &Vertical"}));
    EXPECT_EQ(shown_entries(submenu(harness.window(), "imageAdjustmentsMenu")),
              (QStringList{"&Brightness/Contrast...", "&Levels...", "&Curves...", "&Exposure...", "-",
                           "&Vibrance...", "&Hue/Saturation...", "Color &Balance...", "Blac&k && White...",
                           "Photo &Filter...", "Channel &Mixer...", "Color L&ookup...", "-", "&Invert",
                           "&Posterize", "&Threshold", "&Gradient Map...", "&Selective Color...", "-",
                           "&Desaturate", "&Auto Tone", "Auto &Contrast", "Auto Colo&r", "A&uto All"}));
    QAction* rgb = harness.window().findChild<QAction*>(QStringLiteral("imageModeRgbAction"));
    ASSERT_NE(rgb, nullptr);
    EXPECT_TRUE(rgb->isChecked());
    ASSERT_NE(rgb->actionGroup(), nullptr);
    EXPECT_TRUE(rgb->actionGroup()->isExclusive());
    // A count of three leaves room for the colour modes but not for the depth entries, so a chosen
    // depth would not uncheck the mode.
    EXPECT_EQ(rgb->actionGroup()->actions().size(), 3);
    // Found by name, because shown_entries() leaves the separator out while it is hidden.
    QAction* depth_separator = harness.window().findChild<QAction*>(QStringLiteral("imageModeDepthSeparator"));
    ASSERT_NE(depth_separator, nullptr);
    EXPECT_TRUE(depth_separator->isSeparator());
}

TEST(ImageMenu, IdsKeysAndEnabling) {
    WindowHarness harness;
    // Each row is expected to be enabled once the test document is open; entries that ask for more
    // are tested apart below.
    const std::vector<CommandRow> rows = {
        {"image.mode_rgb", "imageModeRgbAction", "&RGB Color", "", false},
        {"image.mode_cmyk_proof", "imageModeCmykProofAction", "&CMYK Proof", "", false},
        {"image.mode_indexed", "imageModeIndexedAction", "&Indexed (Palette)...", "", false},
        {"image.duplicate_document", "imageDuplicateDocumentAction", "D&uplicate Document", "", false},
        {"image.size", "imageSizeAction", "&Image Size...", "Ctrl+Alt+I", false},
        {"image.canvas_size", "imageCanvasSizeAction", "&Canvas Size...", "Ctrl+Alt+C", false},
        {"image.crop_to_selection", "imageCropToSelectionAction", "&Crop to Selection", "", false},
        {"image.crop_to_selection_advanced", "imageCropToSelectionAdvancedAction", "Crop to Selection (Advance&d)...",
         "", false},
        {"image.trim", "imageTrimAction", "T&rim...", "", false},
        {"image.fit_canvas_to_artboards", "imageFitCanvasToArtboardsAction", "Fit Canvas to A&rtboards", "", false},
        {"image.rotate_cw", "imageRotateClockwiseAction", "Rotate &Right", "Ctrl+]", false},
        {"image.rotate_ccw", "imageRotateCounterclockwiseAction", "Rotate &Left", "Ctrl+[", false},
        {"image.rotate_180", "imageRotate180Action", "Rotate 1&80", "", false},
        {"image.rotate_arbitrary", "imageRotateArbitraryAction", "Rotate &Arbitrary...", "", false},
        {"image.flip_horizontal", "imageFlipHorizontalAction", "Flip &Horizontal", "", false},
        {"image.flip_vertical", "imageFlipVerticalAction", "Flip &Vertical", "", false},
        {"image.shift_seams", "imageShiftSeamsAction", "Shift &Seams to Center", "", false},
        {"image.divide_photos", "imageDivideScannedPhotosAction", "Divide Scanned P&hotos...", "", false},
        {"image.add_invisible_watermark", "imageAddInvisibleWatermarkAction", "Add In&visible Watermark...", "", false},
        {"image.animation_preview", "imageAnimationPreviewAction", "A&nimation Preview", "", false},
        {"image.flatten", "imageFlattenAction", "&Flatten Image", "", false},
        // Adjustments: the filter entries are known under their filter ids.
        {"velmor.filters.brightness_contrast", "imageAdjustBrightnessContrastAction", "&Brightness/Contrast...", "",
         false},
        {"image.levels", "imageAdjustLevelsAction", "&Levels...", "Ctrl+L", false},
        {"image.curves", "imageAdjustCurvesAction", "&Curves...", "Ctrl+M", false},
        {"image.exposure", "imageAdjustExposureAction", "&Exposure...", "", false},
        {"image.vibrance", "imageAdjustVibranceAction", "&Vibrance...", "", false},
        {"image.hue_saturation", "imageAdjustHueSaturationAction", "&Hue/Saturation...", "Ctrl+U", false},
        {"image.color_balance", "imageAdjustColorBalanceAction", "Color &Balance...", "Ctrl+B", false},
        {"image.black_white", "imageAdjustBlackWhiteAction", "Blac&k && White...", "Ctrl+Alt+Shift+B", false},
        {"image.photo_filter", "imageAdjustPhotoFilterAction", "Photo &Filter...", "", false},
        {"image.channel_mixer", "imageAdjustChannelMixerAction", "Channel &Mixer...", "", false},
        {"image.color_lookup", "imageAdjustColorLookupAction", "Color L&ookup...", "", false},
        {"velmor.filters.invert", "imageAdjustInvertAction", "&Invert", "Ctrl+I", false},
        {"velmor.filters.posterize", "imageAdjustPosterizeAction", "&Posterize", "", false},
        {"velmor.filters.threshold", "imageAdjustThresholdAction", "&Threshold", "", false},
        {"image.gradient_map", "imageAdjustGradientMapAction", "&Gradient Map...", "", false},
        {"image.selective_color", "imageAdjustSelectiveColorAction", "&Selective Color...", "", false},
        {"velmor.filters.desaturate", "imageAdjustDesaturateAction", "&Desaturate", "Ctrl+Shift+U", false},
        {"velmor.filters.auto_tone", "imageAdjustAutoToneAction", "&Auto Tone", "Ctrl+Shift+L", false},
        {"velmor.filters.auto_contrast", "imageAdjustAutoContrastAction", "Auto &Contrast", "Ctrl+Alt+Shift+L", false},
        {"velmor.filters.auto_color", "imageAdjustAutoColorAction", "Auto Colo&r", "Ctrl+Shift+B", false},
        {"image.auto_all", "imageAdjustAutoAllAction", "A&uto All", "", false},
    };
    expect_rows_with_and_without_document(harness, rows);
    // The snap entries are enabled only while a document is in indexed colour.
    struct SnapRow {
        const char* id;
        const char* object_name;
        const char* text;
    };
    // These two cannot join the table, since expect_rows() would demand that they be enabled for
    // the RGB document opened here. The document is closed again in each round, so the submenu
    // check further down runs without one.
    for (const SnapRow& row :
         {SnapRow{"image.snap_layer_to_palette", "imageSnapLayerToPaletteAction", "Snap &Layer to Palette"},
          SnapRow{"image.snap_image_to_palette", "imageSnapImageToPaletteAction", "Snap Image to &Palette"}}) {
        QAction* action = harness.window().registered_action(QString::fromLatin1(row.id));
        ASSERT_NE(action, nullptr) << row.id;
        EXPECT_EQ(action->objectName(), QString::fromLatin1(row.object_name));
        EXPECT_EQ(action->text(), QString::fromLatin1(row.text));
        harness.add_document(noise_document(8, 8));
        EXPECT_FALSE(action->isEnabled()) << row.id << " in an RGB document";
        harness.window().close_active_document();
    }
    QAction* invert = harness.window().registered_action(QStringLiteral("velmor.filters.invert"));
    // The adjustment carries its filter id as a property, so code that receives the action can
    // tell which filter is meant.
    EXPECT_EQ(invert->property(kFilterIdentifierProperty).toString(), QStringLiteral("velmor.filters.invert"));
    for (const char* name : {"imageModeMenu", "imageAdjustmentsMenu", "imageRotateFlipMenu"}) {
        QMenu* menu = submenu(harness.window(), name);
        ASSERT_NE(menu, nullptr) << name;
        // The submenu is greyed out as a whole, through the action that stands for it in its
        // parent menu.
        EXPECT_FALSE(menu->menuAction()->isEnabled()) << name << " without a document";
    }
    // Without NoRole, Qt on macOS may judge an action by its text and move it to the application
    // menu.
    EXPECT_EQ(harness.window().registered_action(QStringLiteral("image.add_invisible_watermark"))->menuRole(),
              QAction::NoRole);
}

TEST(ImageMenu, RotateRightByClickAndByKeyTurnsTheDocumentAndUndoes) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(6, 4));
    // The 6 x 4 noise gives a corner to follow: a clockwise turn of height h sends (x, y) to (h -
    // 1 - y, x), so (0, 3) goes to (0, 0) and a second turn, now with height 6, to (5, 0).
    const std::vector<std::uint8_t> bottom_left = pixel(window.document(), 0, 3);

    click_entry(window, "&Image", {"imageRotateFlipMenu", "imageRotateClockwiseAction"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().width() == 4; }));
    EXPECT_EQ(window.document().height(), 6);
    // Clockwise: the bottom-left corner comes to the top-left.
    EXPECT_EQ(pixel(window.document(), 0, 0), bottom_left);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Rotate canvas"));
    EXPECT_EQ(status(window), QStringLiteral("Rotated canvas clockwise"));

    focus_canvas(window);
    // Sent to the canvas, the key reaches the action through the window's shortcuts and is handled
    // before keyClick() returns, so no wait follows.
    QTest::keyClick(window.active_canvas(), Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_EQ(window.document().width(), 6);
    EXPECT_EQ(pixel(window.document(), 5, 0), bottom_left) << "two turns: the corner is opposite";
    QTest::keyClick(window.active_canvas(), Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_EQ(window.document().width(), 4);
    EXPECT_EQ(pixel(window.document(), 0, 0), bottom_left);

    // Two turns right and one left made three steps, so three undos lead back to 6 x 4.
    window.undo();
    window.undo();
    window.undo();
    EXPECT_EQ(window.document().width(), 6);
    EXPECT_EQ(pixel(window.document(), 0, 3), bottom_left);
}

TEST(ImageMenu, FlipsAndHalfTurnAsTheirOwnSteps) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(5, 3));
    const std::vector<std::uint8_t> corner = pixel(window.document(), 0, 0);
    struct Case {
        const char* id;
        int x;
        int y;
        const char* label;
        const char* message;
    };
    // The cases build on each other, so their order matters. In a 5 x 3 document the corner starts
    // at (0, 0), goes to (4, 0) by the first flip, to (4, 2) by the second, and the half turn
    // brings it back to (0, 0).
    const Case cases[] = {
        {"image.flip_horizontal", 4, 0, "Flip canvas", "Flipped canvas horizontally"},
        {"image.flip_vertical", 4, 2, "Flip canvas", "Flipped canvas vertically"},
        {"image.rotate_180", 0, 0, "Rotate canvas", "Rotated canvas 180 degrees"},
    };
    for (const Case& c : cases) {
        harness.trigger(QString::fromLatin1(c.id));
        EXPECT_EQ(pixel(window.document(), c.x, c.y), corner) << c.id;
        // Both flips share one label, so the status message is what tells them apart.
        EXPECT_EQ(window.session().history.current_label, QString::fromLatin1(c.label)) << c.id;
        EXPECT_EQ(status(window), QString::fromLatin1(c.message)) << c.id;
    }
    EXPECT_EQ(window.document().width(), 5);
}

TEST(ImageMenu, CropToSelectionByClickKeepsTheSelectedRectangle) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(6, 5));
    // This pixel is the top-left corner of the rectangle selected below and must come to (0, 0)
    // after the crop.
    const std::vector<std::uint8_t> kept_corner = pixel(window.document(), 1, 2);
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);

    // With nothing selected the entry stays enabled and answers with a message; the size is
    // checked only after the second click.
    click_entry(window, "&Image", {"imageCropToSelectionAction"});
    EXPECT_EQ(status(window), QStringLiteral("Make a rectangular selection before cropping"));
    canvas->select_region(QRegion(QRect(1, 2, 3, 2)));
    click_entry(window, "&Image", {"imageCropToSelectionAction"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.document().width() == 3; }));
    EXPECT_EQ(window.document().height(), 2);
    EXPECT_EQ(pixel(window.document(), 0, 0), kept_corner);
    // The selection described a place in the old canvas; after the crop it is gone.
    EXPECT_FALSE(canvas->has_selection());
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Crop"));
    EXPECT_EQ(status(window), QStringLiteral("Cropped to selection"));
    // The crop is a single step, so one undo restores both dimensions.
    window.undo();
    EXPECT_EQ(window.document().width(), 6);
    EXPECT_EQ(window.document().height(), 5);
}

TEST(ImageMenu, InvertByClickAndByKeyAndLastFilterRepeatsIt) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(7, 5));
    const std::vector<std::uint8_t> before = pixel(window.document(), 3, 2);
    // Before a filter has run there is nothing to repeat, so the entry is disabled and names no
    // filter.
    QAction* last = window.findChild<QAction*>(QStringLiteral("filterLastFilterAction"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), QStringLiteral("Last Filter"));
    EXPECT_FALSE(last->isEnabled());

    click_entry(window, "&Image", {"imageAdjustmentsMenu", "imageAdjustInvertAction"});
    // No 8-bit value equals 255 minus itself, so the pixel is bound to change once the filter has
    // run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixel(window.document(), 3, 2) != before; }));
    const std::vector<std::uint8_t> inverted = pixel(window.document(), 3, 2);
    // Colour channels turn over, 200 becoming 55 for example, while the alpha channel below has to
    // stay as it was.
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(inverted[static_cast<std::size_t>(c)], 255 - before[static_cast<std::size_t>(c)]) << c;
    }
    EXPECT_EQ(inverted[3], before[3]);
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Filter: Invert"));
    EXPECT_EQ(last->text(), QStringLiteral("Last Filter: Invert"));
    EXPECT_TRUE(last->isEnabled());

    focus_canvas(window);
    // A second inversion brings the original back exactly, so the key is tested against the first
    // pixel values.
    QTest::keyClick(window.active_canvas(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(pixel(window.document(), 3, 2), before) << status(window).toStdString();
    last->trigger();
    EXPECT_EQ(pixel(window.document(), 3, 2), inverted);
    // Takes back only the repeated filter and lands on the state after the key press.
    window.undo();
    EXPECT_EQ(pixel(window.document(), 3, 2), before);
}

TEST(ImageMenu, FilterRefusalsChangeNothing) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    Document document = noise_document(4, 4);
    // Set before the document goes to the window. With this flag the filter is refused with a
    // message and the pixels stay.
    document.layers().front().set_lock_flags(2);
    harness.add_document(std::move(document));
    const std::vector<std::uint8_t> before = pixel(window.document(), 1, 1);
    harness.trigger(QStringLiteral("velmor.filters.invert"));
    EXPECT_EQ(pixel(window.document(), 1, 1), before);
    EXPECT_EQ(status(window), QStringLiteral("Layer pixels are locked."));

    // A document with no layers becomes the active one, so the filter finds nothing to work on and
    // puts its name before the reason.
    harness.add_document(Document(4, 4, PixelFormat::rgba8()));
    harness.trigger(QStringLiteral("velmor.filters.invert"));
    EXPECT_EQ(status(window), QStringLiteral("Invert: select a layer first"));
}

TEST(ImageMenu, TheWatermarkEntrySaysWhyThisBuildCannotMark) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(4, 4));
    click_entry(window, "&Image", {"imageAddInvisibleWatermarkAction"});
    EXPECT_EQ(status(window), QStringLiteral("this build of Velmor cannot run the watermark models"));
    // RGB Color on an RGB document outside CMYK Proof has nothing to convert.
    harness.trigger(QStringLiteral("image.mode_rgb"));
    // The message from the watermark entry is still there, which shows that choosing the current
    // mode neither reports nor changes anything.
    EXPECT_EQ(status(window), QStringLiteral("this build of Velmor cannot run the watermark models"));
    // Triggering the checked entry of an exclusive group must not uncheck it.
    EXPECT_TRUE(window.registered_action(QStringLiteral("image.mode_rgb"))->isChecked());
}

// Trim and Rotate Arbitrary are reached by a click and open their dialogs;
// cancelled, they leave the document as it was.
TEST(ImageMenu, TrimAndRotateArbitraryOpenTheirDialogs) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(6, 4));
    // Counting the undo states catches a step that would leave the size and the label alone.
    const std::size_t steps = window.session().history.undo_states.size();
    struct Case {
        std::vector<const char*> path;
        const char* dialog;
    };
    const Case cases[] = {
        {{"imageTrimAction"}, "velmorTrimDialog"},
        {{"imageRotateFlipMenu", "imageRotateArbitraryAction"}, "velmorRotateCanvasDialog"},
    };
    for (const Case& c : cases) {
        // Adds the dialog's name to failures, since both cases run the same checks.
        SCOPED_TRACE(c.dialog);
        test::DialogAnswerer answers;
        // Whatever dialog opens is closed, so a wrong one fails instead of waiting.
        answers.expect_matching(
            QString::fromLatin1(c.dialog), [](QWidget& widget) { return qobject_cast<QDialog*>(&widget) != nullptr; },
            [&c](QWidget& dialog) {
                EXPECT_EQ(dialog.objectName(), QString::fromLatin1(c.dialog));
                static_cast<QDialog&>(dialog).reject();
            });
        click_entry(window, "&Image", c.path);
        // The dialog may still be open when the click returns, so its answer is awaited. The next
        // case also needs the modal dialog gone, because it would block clicks on the menu bar.
        ASSERT_TRUE(QTest::qWaitFor([&] { return answers.all_answered(); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeModalWidget() == nullptr; }));
        EXPECT_EQ(window.document().width(), 6);
        EXPECT_EQ(window.session().history.undo_states.size(), steps);
    }
}

// ---- Filter and Plugins.

TEST(FilterMenu, HeadEntriesBeforeTheCategorySubmenus) {
    WindowHarness harness;
    QMenu* filter = top_menu(harness.window(), "&Filter");
    ASSERT_NE(filter, nullptr);
    const QStringList shown = shown_entries(filter);
    // mid() would shorten a list that is too small, so the length is checked first. Only the first
    // 20 entries are fixed; more may follow.
    ASSERT_GE(shown.size(), 20);
    EXPECT_EQ(shown.mid(0, 20),
              (QStringList{"Last Filter", "-", "Convert for Smart Filters", "-", "Filter &Gallery...",
                           "Camera &Raw Filter...", "&Liquify...", "&Perspective Planes...", "-",
                           "G'&MIC Filter Library...", "-", "GEGL Filters", "-", "Photo Looks", "Blur", "Sharpen",
                           "Distort", "Noise", "Pixelate", "Artistic"}));
    // The last row is the one entry here that works without a document, which its final true
    // states.
    const std::vector<CommandRow> rows = {
        {"filter.convert_for_smart_filters", "filterConvertForSmartFiltersAction", "Convert for Smart Filters", "",
         false},
        {"filter.gallery", "filterGalleryAction", "Filter &Gallery...", "", false},
        {"filter.camera_raw_filter", "filterCameraRawFilterAction", "Camera &Raw Filter...", "Ctrl+Shift+A", false},
        {"filter.liquify", "filterLiquifyAction", "&Liquify...", "Ctrl+Shift+X", false},
        {"filter.perspective_planes", "filterPerspectivePlanesAction", "&Perspective Planes...", "Ctrl+Alt+V", false},
        {"filter.gmic_library", "filterGmicLibraryAction", "G'&MIC Filter Library...", "", false},
        {"plugins.openai_images", "pluginsOpenAiImagesAction", "OpenAI Image Tools via API Key (built-in)...", "",
         true},
    };
    expect_rows_with_and_without_document(harness, rows);
    // Looked up apart from the table, because the action stays disabled with a document until a
    // filter has run.
    const HotkeyCommand* last = harness.window().hotkeys().find_command(QStringLiteral("filter.last"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->default_shortcuts, (QList<QKeySequence>{QKeySequence(QStringLiteral("Meta+Ctrl+F"))}));
    QMenu* gegl = harness.window().gegl_filters_menu();
    ASSERT_NE(gegl, nullptr);
    EXPECT_EQ(gegl->objectName(), QStringLiteral("geglFiltersMenu"));
    EXPECT_TRUE(gegl->menuAction()->isEnabled()) << "not a document action";
    EXPECT_TRUE(harness.window()
                    .findChild<QAction*>(QStringLiteral("filterGalleryAction"))
                    ->property(kChannelViewBlockedProperty)
                    .toBool());
}

TEST(FilterMenu, ACategoryEntryAppliesItsFilter) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(9, 9));
    // A pixel well inside the 9 x 9 layer; in noise a blur mixes it with its neighbours, so a
    // change shows that the filter was applied.
    const std::vector<std::uint8_t> before = pixel(window.document(), 4, 4);
    // Gaussian Blur has settings: its dialog opens and is accepted.
    test::DialogAnswerer answers;
    // Queued before the click that opens the dialog; accept() takes the settings as they stand.
    answers.expect(QStringLiteral("velmorFilterDialog"), [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
    click_entry(window, "&Filter", {"filterBlurMenu", "filterAction_velmor_filters_gaussian_blur"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return pixel(window.document(), 4, 4) != before; }));
    EXPECT_EQ(window.session().history.current_label, QStringLiteral("Filter: Gaussian Blur"));
    EXPECT_TRUE(window.last_filter_action()->text().startsWith(QStringLiteral("Last Filter: ")));
}

TEST(PluginsMenu, NoteLegacySubmenuAndCompanions) {
    WindowHarness harness;
    QMenu* plugins = top_menu(harness.window(), "&Plugins");
    ASSERT_NE(plugins, nullptr);
    EXPECT_EQ(shown_entries(plugins), (QStringList{"Legacy 8BF plug-ins run on Windows only",
                                                   "Legacy Photoshop Plug-ins", "&Companions"}));
    // The note about the platform is a plain text in the menu, so it cannot be chosen.
    EXPECT_FALSE(plugins->actions().front()->isEnabled());
    EXPECT_EQ(harness.window().legacy_plugins_menu()->objectName(), QStringLiteral("legacyPluginsMenu"));
    QMenu* companions = submenu(harness.window(), "companionsMenu");
    ASSERT_NE(companions, nullptr);
    ASSERT_FALSE(companions->actions().isEmpty());
    // The action has the object name tested in the Filter table; here its place in the submenu and
    // its use without a document count.
    EXPECT_EQ(companions->actions().front()->objectName(), QStringLiteral("pluginsOpenAiImagesAction"));
    EXPECT_TRUE(companions->actions().front()->isEnabled());
}

// ---- View.

TEST(ViewMenu, EntriesInOrder) {
    WindowHarness harness;
    QMenu* view = top_menu(harness.window(), "&View");
    ASSERT_NE(view, nullptr);
    // The scroll commands are missing from this list, as they have keys but no menu entry.
    EXPECT_EQ(shown_entries(view),
              (QStringList{"Zoom &In", "Zoom &Out", "&Fit on Screen", "Fi&ll Screen", "&Actual Pixels", "200%", "-",
                           "Rotate View", "Dynamic Vector Preview", "-", "Proof", "-", "&Extras", "S&how", "-",
                           "&Rulers", "&Snap", "Lock Guides", "Snap &To", "Guide Operations", "-",
                           "Seamless Tiling", "-", "Screen &Mode", "&Hide Panels"}));
    EXPECT_EQ(shown_entries(submenu(harness.window(), "viewShowMenu")),
              (QStringList{"&Selection Edges", "&Target Path", "&Guides", "&Grid", "Pi&xel Grid",
                           "&Painted Pixel Outline", "Content Outside Canvas", "-",
                           "Painted Pixel Outline &Options...", "Show &Extras Options..."}));
    EXPECT_EQ(shown_entries(submenu(harness.window(), "viewSnapToMenu")),
              (QStringList{"Guides", "Grid", "Document Bounds and Center", "Layer Bounds and Centers",
                           "Selection Bounds and Center"}));
    EXPECT_EQ(shown_entries(submenu(harness.window(), "viewGuideOperationsMenu")),
              (QStringList{"New Guide...", "New Guide Layout...", "Clear Selected Guides", "Clear Guides"}));
    EXPECT_EQ(shown_entries(submenu(harness.window(), "viewRotateMenu")),
              (QStringList{"Rotate View Left", "Rotate View Right", "Reset View Rotation"}));
    EXPECT_EQ(shown_entries(submenu(harness.window(), "viewProofMenu")),
              (QStringList{"Proof Colors", "Gamut Warning"}));
    EXPECT_EQ(shown_entries(submenu(harness.window(), "viewSeamlessTilingMenu")),
              (QStringList{"Seamless &Tile Preview", "Seamless Tiling in &Window"}));
    const QList<QAction*>& zooms = harness.window().zoom_menu_actions();
    // The zoom list follows the menu, from zooming in to the 200 % entry, so its ends are checked
    // by name.
    ASSERT_EQ(zooms.size(), 6);
    EXPECT_EQ(zooms.front()->objectName(), QStringLiteral("viewZoomInAction"));
    EXPECT_EQ(zooms.back()->objectName(), QStringLiteral("viewZoom200Action"));
    EXPECT_EQ(harness.window().yielding_view_actions().size(), 7);
}

TEST(ViewMenu, IdsKeysAndEnabling) {
    WindowHarness harness;
    // The zoom-in keys differ between platforms, so they are asked from Qt instead of standing in
    // the table below. Ctrl+= is added only if the platform does not list it, as it is often the
    // same physical key as the plus sign without Shift.
    QList<QKeySequence> zoom_in = QKeySequence::keyBindings(QKeySequence::ZoomIn);
    if (!zoom_in.contains(QKeySequence(QStringLiteral("Ctrl+=")))) {
        zoom_in << QKeySequence(QStringLiteral("Ctrl+="));
    }
    const HotkeyCommand* zoom = harness.window().hotkeys().find_command(QStringLiteral("view.zoom_in"));
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->default_shortcuts, zoom_in);
    // The command view.selection_edges belongs to the Extras entry, while the entry named
    // Selection Edges has view.show_selection_edges; the ids are easily swapped.
    const std::vector<CommandRow> rows = {
        {"view.zoom_out", "viewZoomOutAction", "Zoom &Out", "Ctrl+-", false},
        {"view.fit_on_screen", "viewFitOnScreenAction", "&Fit on Screen", "Ctrl+0", false},
        {"view.fill_screen", "viewFillScreenAction", "Fi&ll Screen", "", false},
        {"view.actual_pixels", "viewActualPixelsAction", "&Actual Pixels", "Ctrl+1|Ctrl+Alt+0", false},
        {"view.zoom_200", "viewZoom200Action", "200%", "", false},
        {"view.rotate_left", "viewRotateLeftAction", "Rotate View Left", "", false},
        {"view.rotate_right", "viewRotateRightAction", "Rotate View Right", "", false},
        {"view.rotate_reset", "viewRotateResetAction", "Reset View Rotation", "", false},
        {"view.vector_preview", "viewVectorPreviewAction", "Dynamic Vector Preview", "", true},
        {"view.proof_colors", "viewProofColorsAction", "Proof Colors", "", false},
        {"view.gamut_warning", "viewGamutWarningAction", "Gamut Warning", "", false},
        {"view.selection_edges", "viewExtrasAction", "&Extras", "Ctrl+H", false},
        {"view.show_selection_edges", "viewShowSelectionEdgesAction", "&Selection Edges", "", false},
        {"view.target_path", "viewToggleTargetPathAction", "&Target Path", "Ctrl+Shift+H", false},
        {"view.guides", "viewToggleGuidesAction", "&Guides", "Ctrl+;", false},
        {"view.grid", "viewToggleGridAction", "&Grid", "Ctrl+'", false},
        {"view.pixel_grid", "viewTogglePixelGridAction", "Pi&xel Grid", "", true},
        {"view.painted_pixel_outline", "viewTogglePaintedPixelOutlineAction", "&Painted Pixel Outline", "", true},
        {"view.content_outside_canvas", "viewContentOutsideCanvasAction", "Content Outside Canvas", "", false},
        {"view.painted_pixel_outline_options", "viewPaintedPixelOutlineOptionsAction",
         "Painted Pixel Outline &Options...", "", true},
        {"view.extras_options", "viewExtrasOptionsAction", "Show &Extras Options...", "", false},
        {"view.rulers", "viewToggleRulersAction", "&Rulers", "Ctrl+R", false},
        {"view.snap", "viewToggleSnapAction", "&Snap", "Ctrl+Shift+;", false},
        {"view.lock_guides", "viewLockGuidesAction", "Lock Guides", "Ctrl+Alt+;", false},
        {"view.new_guide", "viewNewGuideAction", "New Guide...", "", false},
        {"view.new_guide_layout", "viewNewGuideLayoutAction", "New Guide Layout...", "", false},
        {"view.clear_selected_guides", "viewClearSelectedGuidesAction", "Clear Selected Guides", "", false},
        {"view.clear_guides", "viewClearGuidesAction", "Clear Guides", "", false},
        {"view.tile_preview", "viewTilePreviewAction", "Seamless &Tile Preview", "", false},
        {"view.show_tiling", "viewTilingModeAction", "Seamless Tiling in &Window", "", false},
        {"view.hide_panels", "viewHidePanelsAction", "&Hide Panels", "Tab", true},
        {"view.scroll_top_left", "viewScrollTopLeftAction", "Scroll to Top-Left Corner", "Home", false},
        {"view.scroll_bottom_right", "viewScrollBottomRightAction", "Scroll to Bottom-Right Corner", "End", false},
        {"view.scroll_page_up", "viewScrollPageUpAction", "Scroll Up One Screen", "PgUp", false},
        {"view.scroll_page_down", "viewScrollPageDownAction", "Scroll Down One Screen", "PgDown", false},
        {"view.scroll_page_left", "viewScrollPageLeftAction", "Scroll Left One Screen", "Shift+PgUp", false},
        {"view.scroll_page_right", "viewScrollPageRightAction", "Scroll Right One Screen", "Shift+PgDown", false},
    };
    expect_rows_with_and_without_document(harness, rows);
    // These entries have no row in the table, so they are found by object name; they must be
    // switches and wait for a document.
    for (const char* name : {"viewSnapToGuidesAction", "viewSnapToSelectionAction"}) {
        QAction* action = harness.window().findChild<QAction*>(QLatin1String(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_TRUE(action->isCheckable());
        EXPECT_FALSE(action->isEnabled()) << name << " without a document";
    }
    QAction* top_left = harness.window().registered_action(QStringLiteral("view.scroll_top_left"));
    EXPECT_TRUE(top_left->property("velmor.viewNavigation").toBool());
    // A shortcut works only for an action attached to a widget. These commands stand in no menu,
    // so they are added to the window itself.
    EXPECT_TRUE(harness.window().actions().contains(top_left)) << "a window-level action";
    EXPECT_TRUE(harness.window().findChild<QAction*>(QStringLiteral("viewExtrasAction"))->isChecked());
    // Without auto-repeat, holding Tab down toggles the panels once instead of making them
    // flicker.
    EXPECT_FALSE(harness.window().findChild<QAction*>(QStringLiteral("viewHidePanelsAction"))->autoRepeat());
}

TEST(ViewMenu, ZoomInAndFitOnScreenByClickAndByKey) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(64, 48));
    CanvasWidget* canvas = window.active_canvas();
    ASSERT_NE(canvas, nullptr);
    // A known zoom to start from, so that any step in shows as a value above 1.
    canvas->set_view_zoom_centered(1.0);

    click_entry(window, "&View", {"viewZoomInAction"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->view_zoom() > 1.0; }));
    const double once = canvas->view_zoom();
    focus_canvas(window);
    // Ctrl+= is the key ensured beside the platform's own; its effect is compared with the zoom
    // after the click, not with 1.
    QTest::keyClick(canvas, Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->view_zoom() > once; }));

    // Fitting directly gives the value to compare with, as it depends on the canvas size. Tripling
    // it afterwards makes sure the menu entry has something to do.
    canvas->fit_to_view();
    const double fit = canvas->view_zoom();
    canvas->set_view_zoom_centered(fit * 3.0);
    click_entry(window, "&View", {"viewFitOnScreenAction"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(canvas->view_zoom() - fit) < 1e-9; }));
    canvas->set_view_zoom_centered(fit * 3.0);
    // Opening a menu may take the focus, so it goes back to the canvas before the key is sent.
    focus_canvas(window);
    QTest::keyClick(canvas, Qt::Key_0, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(canvas->view_zoom() - fit) < 1e-9; }));
    QTest::keyClick(canvas, Qt::Key_1, Qt::ControlModifier);
    // Actual pixels sets the factor to exactly 1, so no tolerance is needed, unlike the fitted
    // zoom.
    ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->view_zoom() == 1.0; }));
}

TEST(ViewMenu, GridReachesEveryCanvasAndIsStored) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(8, 8));
    // With two documents one canvas is in the background; the setting must reach it as well.
    harness.add_document(noise_document(8, 8));
    click_entry(window, "&View", {"viewShowMenu", "viewToggleGridAction"});
    // One switch shows in three places: the window's settings, the stored preference and the view
    // aids of each canvas.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.view_settings().grid_visible; }));
    EXPECT_EQ(harness.setting(QStringLiteral("view/gridVisible")).toBool(), true);
    for (const auto& open : window.session_store().sessions()) {
        ASSERT_NE(open->canvas, nullptr);
        EXPECT_TRUE(open->canvas->view_aids().grid_visible);
    }
    harness.trigger(QStringLiteral("view.grid"));
    EXPECT_FALSE(window.view_settings().grid_visible);
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("viewToggleGridAction"))->isChecked());
}

TEST(ViewMenu, TabHidesPanelsOnTheCanvasAndYieldsToAFocusedField) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    harness.add_document(noise_document(8, 8));
    PanelColumn* column = window.panel_column();
    ASSERT_NE(column, nullptr);
    // Hidden panels at the start would make the first Tab show them and turn the checks round.
    ASSERT_TRUE(column->isVisible());
    focus_canvas(window);
    QTest::keyClick(window.active_canvas(), Qt::Key_Tab);
    EXPECT_FALSE(column->isVisible());
    EXPECT_TRUE(window.findChild<QAction*>(QStringLiteral("viewHidePanelsAction"))->isChecked());
    QTest::keyClick(window.active_canvas(), Qt::Key_Tab);
    EXPECT_TRUE(column->isVisible());

    // A text field of the window keeps its keys: Home moves the cursor, no view scroll.
    auto* field = new QLineEdit(QStringLiteral("abc"), column);
    // A child added to a widget that is already shown stays hidden until it is shown itself, and a
    // hidden field cannot take focus.
    field->show();
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([field] { return field->hasFocus(); }));
    // From the end of abc, position 3, Home can be seen to work by the move to 0.
    field->setCursorPosition(3);
    QTest::keyClick(field, Qt::Key_Home);
    EXPECT_EQ(field->cursorPosition(), 0);
    // In the field Tab keeps its usual meaning, so the panels stay. Had the shortcut taken it, the
    // column would be hidden now.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(column->isVisible());
    EXPECT_FALSE(window.panels_hidden());
}

// ---- Window and Help.

TEST(WindowMenu, EntriesIdsAndEnabling) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    const std::vector<CommandRow> rows = {
        {"window.float_document", "windowFloatDocumentAction", "Float in &Window", "", false},
        {"window.float_all", "windowFloatAllAction", "Float A&ll in Windows", "", false},
        {"window.tile_windows", "windowTileAction", "&Tile", "", false},
        {"window.cascade_windows", "windowCascadeAction", "Ca&scade", "", false},
        {"window.force_refresh", "windowForceRefreshAction", "Force Refresh", "F5", false},
        {"window.brush_tips", "windowBrushTipsAction", "Brush Tips", "", false},
    };
    // This ends with no document open, which the first look at the document entries further down
    // relies on.
    expect_rows_with_and_without_document(harness, rows);
    EXPECT_EQ(shown_entries(submenu(window, "windowArrangeMenu")),
              (QStringList{"Float in &Window", "&Dock to Tabs", "Float A&ll in Windows", "&Consolidate All to Tabs",
                           "-", "&Tile", "Ca&scade"}));
    QMenu* sizes = submenu(window, "windowSetScreenSizeMenu");
    ASSERT_NE(sizes, nullptr);
    QStringList names;
    for (QAction* action : sizes->actions()) {
        names << action->objectName();
        // The sizes are plain menu entries without a command, so the hotkey table must not know
        // their object names.
        EXPECT_FALSE(window.hotkeys().find_command(action->objectName())) << "no command id";
    }
    EXPECT_EQ(names, (QStringList{"windowSetScreenSize1280x720Action", "windowSetScreenSize1366x768Action",
                                  "windowSetScreenSize1600x900Action", "windowSetScreenSize1920x1080Action",
                                  "windowSetScreenSize2560x1440Action", "windowSetScreenSize3840x2160Action"}));
    EXPECT_EQ(sizes->actions()[3]->text(), QStringLiteral("1920 x 1080 (Full HD)"));

    // The document entries follow the open documents each time the menu opens.
    QMenu* window_menu = top_menu(window, "&Window");
    ASSERT_NE(window_menu, nullptr);
    // Picks the document entries by the start of their object name, since their texts depend on
    // the open documents.
    const auto document_entries = [window_menu] {
        QStringList texts;
        for (QAction* action : window_menu->actions()) {
            if (action->objectName().startsWith(QLatin1String("windowDocument"))) {
                texts << action->text();
            }
        }
        return texts;
    };
    // The list is rebuilt on aboutToShow, so sending the signal by hand is enough and the menu
    // need not open.
    emit window_menu->aboutToShow();
    EXPECT_TRUE(document_entries().isEmpty());
    harness.add_document(noise_document(4, 4), QStringLiteral("first"));
    harness.add_document(noise_document(4, 4), QStringLiteral("second"));
    // Sent twice on purpose: entries of the first round must be replaced. If they were added
    // again, four would be listed instead of two.
    emit window_menu->aboutToShow();
    emit window_menu->aboutToShow();
    EXPECT_EQ(document_entries(), (QStringList{"&1 first", "&2 second"}));
    // The first two entries are left out of the comparison; the document entries have to come
    // last, after the fixed ones.
    EXPECT_EQ(shown_entries(window_menu).mid(2), (QStringList{"Force Refresh",
                                                              "Customize Tool Palette...",
                                                              "-",
                                                              "Assets",
                                                              "Brush Dynamics and Effects",
                                                              "Brush Tips",
                                                              "Channels",
                                                              "Color",
                                                              "History",
                                                              "Info",
                                                              "Layers",
                                                              "Palette",
                                                              "Paths",
                                                              "Properties",
                                                              "-",
                                                              "Tool Palette",
                                                              "Tool Options",
                                                              "-",
                                                              "Show Panel Titles",
                                                              "Reset Panels",
                                                              "-",
                                                              "&1 first",
                                                              "&2 second"}));
    QAction* first = window_menu->findChild<QAction*>(QStringLiteral("windowDocument1Action"));
    ASSERT_NE(first, nullptr);
    // Object names count the documents from 1. Choosing the first one makes its session current,
    // although the second was opened later.
    first->trigger();
    EXPECT_EQ(window.session().title, QStringLiteral("first"));
}

TEST(HelpMenu, EntriesKeysAndTheHelpAddress) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    QMenu* help = top_menu(window, "&Help");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(shown_entries(help), (QStringList{"Velmor &Help", "Search &Commands...", "-", "&Scripting Guide",
                                                "Set &up AI Control...", "-", "What's &New", "&About Velmor"}));
    const std::vector<CommandRow> rows = {
        {"help.velmor_help", "helpVelmorHelpAction", "Velmor &Help", "F1", true},
        {"help.search_commands", "helpSearchCommandsAction", "Search &Commands...", "Ctrl+F|Ctrl+Shift+/", true},
        {"help.scripting_guide", "helpScriptingGuideAction", "&Scripting Guide", "", true},
        {"help.ai_setup", "helpAiSetupAction", "Set &up AI Control...", "", true},
        {"help.whats_new", "helpWhatsNewAction", "What's &New", "", true},
    };
    expect_rows_with_and_without_document(harness, rows);
    // Checked apart from the table for its role: AboutRole lets Qt place the entry in the
    // application menu on macOS.
    QAction* about = window.findChild<QAction*>(QStringLiteral("helpAboutAction"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->menuRole(), QAction::AboutRole);
    EXPECT_TRUE(about->shortcuts().isEmpty());
    // The action exists but is hidden, so the list above does not contain it.
    EXPECT_FALSE(window.findChild<QAction*>(QStringLiteral("helpAppImageMenuEntryAction"))->isVisible());

    // F1 opens the help address; when the desktop will not open it, the status bar says so.
    std::vector<QUrl> opened;
    bool opens = true;
    // Takes the place of the real opener, so no browser starts. It holds references to the two
    // local variables and is therefore removed before they go out of scope.
    set_help_url_opener_for_testing([&](const QUrl& url) {
        opened.push_back(url);
        return opens;
    });
    // F1 is a shortcut of the window and needs it to be active; no canvas is required, as help
    // works without a document.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Emptied so that a success, which writes nothing, can be told from an older message.
    window.statusBar()->clearMessage();
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
    opens = false;
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("Could not open the help page."));
    set_help_url_opener_for_testing({});
    // The failed attempt counts too: it reached the opener with the same address as the first.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened.front(), QUrl(QString::fromLatin1(kVelmorHelpUrl)));
    EXPECT_EQ(opened.back(), QUrl(QString::fromLatin1(kVelmorHelpUrl)));
}

TEST(MenuConstruction, SubmenusTakeNoNativeRoleAndIdsAreRegisteredOnce) {
    WindowHarness harness;
    MainWindow& window = harness.window();
    for (const char* name : {"imageModeMenu", "imageAdjustmentsMenu", "imageRotateFlipMenu", "geglFiltersMenu",
                             "legacyPluginsMenu", "companionsMenu", "viewRotateMenu", "viewProofMenu", "viewShowMenu",
                             "viewSnapToMenu", "viewGuideOperationsMenu", "viewSeamlessTilingMenu",
                             "windowArrangeMenu", "windowSetScreenSizeMenu"}) {
        QMenu* menu = submenu(window, name);
        ASSERT_NE(menu, nullptr) << name;
        // The role must be set on the submenu's own action, or Qt on macOS could move a whole
        // submenu because of its title.
        EXPECT_EQ(menu->menuAction()->menuRole(), QAction::NoRole) << name;
    }
    QStringList ids;
    for (const auto& [id, action] : window.registered_command_actions()) {
        ids << id;
    }
    // removeDuplicates() shortens the list by each repeated id, so an equal length means that no
    // id occurs twice.
    const qsizetype all = ids.size();
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), all);
    // Every entry of these menus runs a command of the table or its own.
    for (const char* title : {"&Image", "&View", "&Window", "&Help"}) {
        for (QAction* action : top_menu(window, title)->findChildren<QAction*>()) {
            // Separators and submenus run nothing, and an entry without an object name has no key
            // to look up.
            if (action->isSeparator() || action->menu<QMenu*>() != nullptr || action->objectName().isEmpty()) {
                continue;
            }
            // The command is found by comparing action pointers, since the entry itself is not
            // asked for an id here.
            const HotkeyCommand* command = nullptr;
            for (const HotkeyCommand& each : window.hotkeys().commands()) {
                if (each.action == action) {
                    command = &each;
                }
            }
            // Entries with a command are known by its id, such as image.size; others, such as the
            // screen sizes, by their object name.
            const std::string key =
                command != nullptr ? command->id.toStdString() : action->objectName().toStdString();
            EXPECT_TRUE(menu_command_known(key)) << key;
        }
    }
}

// A toggle whose command is not built yet refuses once and comes back
// unchecked; entries follow their toggled signal, so putting the check back
// must not run the command again.
TEST(ViewMenu, ARefusedToggleComesBackUncheckedOnce) {
    WindowHarness harness;
    harness.add_blank_document(32, 24);
    // Declared after the harness, so it is destroyed before the window that is its parent.
    QAction entry(QStringLiteral("Unbuilt &Toggle"), &harness.window());
    entry.setCheckable(true);
    int refusals = 0;
    // toggled is also emitted when code changes the check, unlike triggered, so a careless reset
    // would come through here again. Only changes to on are counted.
    QObject::connect(&entry, &QAction::toggled, &harness.window(), [&](bool on) {
        refusals += on ? 1 : 0;
        run_menu_command(harness.window(), "view.unbuilt_toggle", on, &entry);
    });
    // The second round shows that the entry is really off again: had it stayed checked, this
    // trigger would switch it off and the count would stay at 1.
    for (int i = 0; i < 2; ++i) {
        harness.window().statusBar()->clearMessage();
        entry.trigger();
        EXPECT_FALSE(entry.isChecked());
        // The message uses the entry's text without its & mark.
        EXPECT_EQ(harness.window().statusBar()->currentMessage().toStdString(), "Unbuilt Toggle is not available yet.");
    }
    EXPECT_EQ(refusals, 2);
}

}  // namespace
}  // namespace velmor::ui
