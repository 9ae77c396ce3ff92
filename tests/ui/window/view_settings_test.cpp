// The window's view settings: what a fresh or seeded preferences file gives,
// what is stored back, and how every canvas follows them.

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "support/dialog_child.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/dialogs/color_dialog.h"
#include "ui/panels/layer_row_options.h"
#include "ui/session/document_session.h"
#include "ui/shell/theme_manager.h"
#include "ui/window/main_window_test_access.h"

namespace velmor::ui {
namespace {

using Access = MainWindowTestAccess;

// Reading a setting that is absent must give its default without writing that default back. The
// test therefore looks at both the values in the window and the raw bytes of the file.
TEST(ViewSettings, FreshStoreGivesTheDefaultsAndOnlyTheMigrationFlag) {
    test::WindowHarness harness(false);
    const MainWindow::ViewSettings& view = harness.window().view_settings();
    EXPECT_FALSE(view.rulers_visible);
    EXPECT_FALSE(view.grid_visible);
    EXPECT_TRUE(view.pixel_grid_visible);
    EXPECT_TRUE(view.guides_visible);
    for (bool snap : {view.snap_enabled, view.snap_to_guides, view.snap_to_grid, view.snap_to_document,
                      view.snap_to_layers, view.snap_to_selection}) {
        EXPECT_TRUE(snap);
    }
    EXPECT_EQ(harness.window().preferred_grid_spacing_32(), 576);
    EXPECT_EQ(view.grid_subdivisions, 4);
    EXPECT_EQ(view.grid_style, 0);
    EXPECT_EQ(view.pixel_grid_min_zoom_percent, 600);
    EXPECT_EQ(view.ruler_unit, MeasurementUnit::Pixels);
    EXPECT_EQ(view.grid_color, QColor(78, 154, 255, 105));
    EXPECT_EQ(view.guide_color, QColor(255, 70, 180, 230));
    // 1023 is 2^10 - 1, ten bits all set, so a fresh store covers every extra. Later tests
    // subtract single bits from it: 8 for guides, 32 for the grid and 512 for the painted pixel
    // outline.
    EXPECT_EQ(view.extras_covered, 1023u);
    EXPECT_EQ(view.painted_pixel_outline_style, PaintedPixelOutlineStyle{});
    EXPECT_FALSE(view.backdrop_color_override.has_value());
    EXPECT_EQ(view.layer_thumbnail_size, LayerThumbnailSize::Medium);
    EXPECT_EQ(view.layer_row_options, LayerRowOptions{});

    // The file's own bytes are read because a lookup through the settings code could return a
    // default and hide that a key is missing or was written.
    const QByteArray ini = harness.settings_bytes();
    // Header and key must stand next to each other, so another key written ahead of this one in
    // the group also fails the check.
    EXPECT_TRUE(ini.contains("[view]\nguideColorDefaultMigrated=true\n")) << ini.toStdString();
    for (const char* absent : {"[hotkeys]", "[input]", "[layersPanel]", "gridSpacing32", "extras"}) {
        EXPECT_FALSE(ini.contains(absent)) << absent << "\n" << ini.toStdString();
    }
}

// Each row seeds one key, builds a window on it and checks what the window made of the value. Add
// a row for any new setting whose stored text or number has to be parsed or limited.
TEST(ViewSettings, SeededValuesAreClampedAndParsedAsStored) {
    using View = MainWindow::ViewSettings;
    struct Case {
        const char* key;
        QVariant stored;
        // Takes the whole window because the grid spacing is read from the window itself and not
        // from its ViewSettings.
        std::function<bool(const MainWindow&)> holds;
    };
    // Turns a check on the settings into one on the window. The check is captured by value, since
    // the returned function is called long after this parameter is gone.
    const auto view = [](const std::function<bool(const View&)>& check) {
        return [check](const MainWindow& window) { return check(window.view_settings()); };
    };
    const auto spacing = [](int expected) {
        return [expected](const MainWindow& window) { return window.preferred_grid_spacing_32() == expected; };
    };
    // Numbers out of range are clamped: spacing 999999 becomes 320000 and 0 becomes 1. Text such
    // as "wide" converts to 0 and so also ends at 1, not at the default 576. The pixel grid zoom
    // is no plain range, as 700 gives 600 while 1200 is kept. Unit names are trimmed and ignore
    // case, but thumbnail sizes must match exactly. Colour text is #AARRGGBB: "#80102030" reads as
    // 16, 32, 48, and the backdrop then forces alpha to 255, while the grid colour keeps its 0x40
    // as 64.
    const Case cases[] = {
        {"view/gridSpacing32", 0, spacing(1)},
        {"view/gridSpacing32", 2, spacing(2)},
        {"view/gridSpacing32", 999999, spacing(320000)},
        {"view/gridSpacing32", QStringLiteral("wide"), spacing(1)},
        {"view/gridSubdivisions", 0, view([](const View& v) { return v.grid_subdivisions == 1; })},
        {"view/gridSubdivisions", 100, view([](const View& v) { return v.grid_subdivisions == 64; })},
        {"view/gridStyle", 5, view([](const View& v) { return v.grid_style == 1; })},
        {"view/gridStyle", -3, view([](const View& v) { return v.grid_style == 0; })},
        {"view/pixelGridMinZoom", 700, view([](const View& v) { return v.pixel_grid_min_zoom_percent == 600; })},
        {"view/pixelGridMinZoom", 1200, view([](const View& v) { return v.pixel_grid_min_zoom_percent == 1200; })},
        {"view/pixelGridMinZoom", QStringLiteral("x"),
         view([](const View& v) { return v.pixel_grid_min_zoom_percent == 600; })},
        {"view/layerThumbnailSize", QStringLiteral("Large"),
         view([](const View& v) { return v.layer_thumbnail_size == LayerThumbnailSize::Medium; })},
        {"view/layerThumbnailSize", QStringLiteral("large"),
         view([](const View& v) { return v.layer_thumbnail_size == LayerThumbnailSize::Large; })},
        {"view/layerThumbnailSize", QStringLiteral("none"),
         view([](const View& v) { return v.layer_thumbnail_size == LayerThumbnailSize::None; })},
        {"view/canvasBackdropColor", QColor(10, 20, 30, 128),
         view([](const View& v) { return v.backdrop_color_override == QColor(10, 20, 30, 255); })},
        {"view/canvasBackdropColor", QStringLiteral("#80102030"),
         view([](const View& v) { return v.backdrop_color_override == QColor(16, 32, 48, 255); })},
        {"view/canvasBackdropColor", QStringLiteral("bright"),
         view([](const View& v) { return !v.backdrop_color_override.has_value(); })},
        {"view/rulerUnits", QStringLiteral("  MM "),
         view([](const View& v) { return v.ruler_unit == MeasurementUnit::Millimeters; })},
        {"view/rulerUnits", QStringLiteral("percent"),
         view([](const View& v) { return v.ruler_unit == MeasurementUnit::Percent; })},
        {"view/rulerUnits", QStringLiteral("furlong"),
         view([](const View& v) { return v.ruler_unit == MeasurementUnit::Pixels; })},
        {"view/gridColor", QStringLiteral("not a colour"),
         view([](const View& v) { return v.grid_color == QColor(78, 154, 255, 105); })},
        {"view/gridColor", QStringLiteral("#40ff0000"),
         view([](const View& v) { return v.grid_color == QColor(255, 0, 0, 64); })},
        {"view/guideColor", QStringLiteral("#zz"),
         view([](const View& v) { return v.guide_color == QColor(255, 70, 180, 230); })},
        {"view/paintedPixelOutlineWidth", 40,
         view([](const View& v) { return v.painted_pixel_outline_style.width == 10; })},
        {"view/paintedPixelOutlineColor", QColor(0, 255, 0, 20),
         view([](const View& v) { return v.painted_pixel_outline_style.color == QColor(0, 255, 0); })},
        {"view/extras/guides", false, view([](const View& v) { return v.extras_covered == 1023u - 8u; })},
        {"view/extras/paintedPixelOutline", false,
         view([](const View& v) { return v.extras_covered == 1023u - 512u; })},
        {"layersPanel/rowColor", QStringLiteral("strip"),
         view([](const View& v) {
             // An unknown word gives Strip as well, as the next row shows, so this row alone does
             // not prove that the word was parsed.
             return v.layer_row_options.row_color_mode == LayerRowOptions::RowColorMode::Strip;
         })},
        {"layersPanel/rowColor", QStringLiteral("WHOLE_ROW"),
         view([](const View& v) {
             // Upper case is not recognised and falls back to Strip. Comparing without regard to
             // case would turn this into WholeRow.
             return v.layer_row_options.row_color_mode == LayerRowOptions::RowColorMode::Strip;
         })},
        {"layersPanel/rowColor", QStringLiteral("whole_row"),
         view([](const View& v) {
             // The one spelling that leaves the fallback, and the same text that storing WholeRow
             // writes.
             return v.layer_row_options.row_color_mode == LayerRowOptions::RowColorMode::WholeRow;
         })},
        {"layersPanel/rowTooltips", false, view([](const View& v) { return !v.layer_row_options.row_tooltips; })},
    };
    for (const Case& c : cases) {
        // A new harness for each row, so no row sees a key left by the one before. The seeding
        // function has to fill the store before the window loads it.
        test::WindowHarness harness([&c](QSettings& settings) { settings.setValue(QLatin1String(c.key), c.stored); },
                                    false);
        // Key and stored value are printed because all rows share this line and a failure would
        // not otherwise say which one broke.
        EXPECT_TRUE(c.holds(harness.window())) << c.key << " = " << c.stored.toString().toStdString();
    }
}

// Three stores are compared: the old default without the flag, the old default with it, and a
// colour of the user's own. Only the first may change colour.
TEST(ViewSettings, TheOldDefaultGuideColourIsMigratedOnce) {
    const QColor old_default(72, 186, 255, 210);
    {
        // Without the flag, a stored colour equal to the old default counts as never chosen and is
        // replaced by the new default.
        test::WindowHarness harness(
            [&](QSettings& settings) { settings.setValue(QStringLiteral("view/guideColor"), old_default); }, false);
        EXPECT_EQ(harness.window().view_settings().guide_color, QColor(255, 70, 180, 230));
        EXPECT_EQ(harness.setting(QStringLiteral("view/guideColorDefaultMigrated")), true);
    }
    {
        test::WindowHarness harness(
            [&](QSettings& settings) {
                settings.setValue(QStringLiteral("view/guideColor"), old_default);
                // With the flag already set, the same colour counts as a choice and stays. Without
                // this rule a user could never keep that colour, because each start would replace
                // it.
                settings.setValue(QStringLiteral("view/guideColorDefaultMigrated"), true);
            },
            false);
        EXPECT_EQ(harness.window().view_settings().guide_color, old_default);
    }
    {
        const QColor own(1, 2, 3, 4);
        test::WindowHarness harness(
            [&](QSettings& settings) { settings.setValue(QStringLiteral("view/guideColor"), own); }, false);
        EXPECT_EQ(harness.window().view_settings().guide_color, own);
        // The flag is written even though the colour was left alone. If the user later picks the
        // old default, the next start will not replace it.
        EXPECT_EQ(harness.setting(QStringLiteral("view/guideColorDefaultMigrated")), true);
    }
}

// Goes through the store twice: the window saves its fields, then a second window on the same
// settings loads them. A new field needs a changed value before the save and a check on the second
// window.
TEST(ViewSettings, SavingWritesEveryFieldAndTheNextWindowReadsThemBack) {
    MainWindow::ViewSettings saved;
    {
        test::WindowHarness harness(false);
        MainWindow& window = harness.window();
        // A reference into the window, so the assignments below change its live settings directly,
        // and nothing is stored before save_view_settings is called.
        MainWindow::ViewSettings& view = Access::view(window);
        view.vector_preview = true;
        view.rulers_visible = true;
        view.ruler_unit = MeasurementUnit::Centimeters;
        view.content_outside_canvas = true;
        view.grid_visible = true;
        view.pixel_grid_visible = false;
        // Values are picked away from the known defaults, such as 1600 instead of 600 here and 9
        // subdivisions instead of 4. A field that was not saved would come back with its default
        // and be noticed.
        view.pixel_grid_min_zoom_percent = 1600;
        view.painted_pixel_outline_visible = true;
        view.guides_visible = false;
        view.guides_locked = true;
        view.snap_to_layers = false;
        view.grid_subdivisions = 9;
        view.grid_style = 1;
        view.grid_color = QColor(1, 2, 3, 4);
        view.guide_color = QColor(5, 6, 7, 8);
        view.backdrop_color_override = QColor(9, 10, 11);
        view.zoom_layer_thumbnails_to_content = false;
        view.layer_thumbnail_size = LayerThumbnailSize::Small;
        // The spacing is not a member of ViewSettings, so it is set through its own accessor, yet
        // save_view_settings stores it with the rest.
        Access::set_preferred_grid_spacing(window, 100);
        window.save_view_settings();
        // A copy, not a reference: it keeps the first set of values while view is altered below.
        saved = view;
        EXPECT_EQ(harness.setting(QStringLiteral("view/rulerUnits")), QStringLiteral("cm"));
        EXPECT_EQ(harness.setting(QStringLiteral("view/layerThumbnailSize")), QStringLiteral("small"));

        // An override that is gone removes its key; a size outside the enumeration is written as medium.
        view.backdrop_color_override.reset();
        view.layer_thumbnail_size = static_cast<LayerThumbnailSize>(7);
        window.save_view_settings();
        // Asks for the key itself, since a value lookup could not tell a removed key from one
        // stored with an invalid colour.
        EXPECT_FALSE(app_settings().contains(QStringLiteral("view/canvasBackdropColor")));
        EXPECT_EQ(harness.setting(QStringLiteral("view/layerThumbnailSize")), QStringLiteral("medium"));
        // Both fields are put back and saved again. Otherwise the next window would load medium
        // thumbnails and no backdrop, and the checks below would fail.
        view.backdrop_color_override = saved.backdrop_color_override;
        view.layer_thumbnail_size = saved.layer_thumbnail_size;
        window.save_view_settings();

        // The next window in the same folder.
        auto next = std::make_unique<MainWindow>();
        // Refers into the window that next owns, so it is valid only while next lives.
        const MainWindow::ViewSettings& read = next->view_settings();
        EXPECT_TRUE(read.vector_preview);
        EXPECT_TRUE(read.rulers_visible);
        EXPECT_EQ(read.ruler_unit, MeasurementUnit::Centimeters);
        EXPECT_TRUE(read.content_outside_canvas);
        EXPECT_TRUE(read.grid_visible);
        EXPECT_FALSE(read.pixel_grid_visible);
        EXPECT_EQ(read.pixel_grid_min_zoom_percent, 1600);
        EXPECT_TRUE(read.painted_pixel_outline_visible);
        EXPECT_FALSE(read.guides_visible);
        EXPECT_TRUE(read.guides_locked);
        EXPECT_FALSE(read.snap_to_layers);
        // This flag was not touched above. It shows that switching off snap_to_layers did not
        // spill over to its neighbour.
        EXPECT_TRUE(read.snap_to_grid);
        EXPECT_EQ(read.grid_subdivisions, 9);
        EXPECT_EQ(read.grid_style, 1);
        EXPECT_EQ(read.grid_color, QColor(1, 2, 3, 4));
        EXPECT_EQ(read.guide_color, QColor(5, 6, 7, 8));
        EXPECT_EQ(read.backdrop_color_override, QColor(9, 10, 11));
        EXPECT_FALSE(read.zoom_layer_thumbnails_to_content);
        EXPECT_EQ(read.layer_thumbnail_size, LayerThumbnailSize::Small);
        EXPECT_EQ(next->preferred_grid_spacing_32(), 100);
    }
}

// A store holding no layersPanel group stands for the defaults, so writing the defaults must
// remove keys and not just overwrite them.
TEST(ViewSettings, LayerRowOptionsStoreOnlyWhatDiffersFromTheDefaults) {
    test::WindowHarness harness(false);
    LayerRowOptions options;
    options.compact_rows = true;
    options.row_tooltips = false;
    options.row_color_mode = LayerRowOptions::RowColorMode::WholeRow;
    options.show_fill = false;
    set_stored_layer_row_options(options);
    // Two options are switched on or set and two are switched off, so a mix-up between keys or an
    // inverted flag breaks the equality.
    EXPECT_EQ(stored_layer_row_options(), options);
    EXPECT_EQ(harness.setting(QStringLiteral("layersPanel/rowColor")), QStringLiteral("whole_row"));
    set_stored_layer_row_options(LayerRowOptions{});
    EXPECT_EQ(stored_layer_row_options(), LayerRowOptions{});
    // The search covers the raw file, so one leftover key in the group is enough to fail.
    EXPECT_FALSE(harness.settings_bytes().contains("layersPanel"));
}

// Covers two paths by which canvases get their view settings: when a document is added to a
// window, and when a setting changes while documents are open. The second path must leave a
// session's own proof transform in place.
TEST(ViewSettings, EveryCanvasFollowsAndACmykProofSessionKeepsItsTransform) {
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("view/gridVisible"), true);
        settings.setValue(QStringLiteral("view/rulersVisible"), true);
        settings.setValue(QStringLiteral("view/gridSubdivisions"), 7);
        settings.setValue(QStringLiteral("view/guidesLocked"), true);
        settings.setValue(QStringLiteral("view/snapToSelection"), false);
        settings.setValue(QStringLiteral("view/extras/grid"), false);
        settings.setValue(QStringLiteral("view/pixelGridMinZoom"), 3200);
        settings.setValue(QStringLiteral("view/canvasBackdropColor"), QColor(20, 30, 40));
    });
    MainWindow& window = harness.window();
    DocumentSession& first = harness.add_blank_document(8, 8, QStringLiteral("First"));
    DocumentSession& second = harness.add_blank_document(8, 8, QStringLiteral("Second"));
    // Both canvases are checked because settings handed to only the first or only the active one
    // would look right with a single document.
    for (const DocumentSession* session : {&first, &second}) {
        ASSERT_NE(session->canvas, nullptr);
        const CanvasWidget& canvas = *session->canvas;
        EXPECT_TRUE(canvas.view_aids().grid_visible);
        EXPECT_TRUE(canvas.view_aids().rulers_visible);
        EXPECT_TRUE(canvas.view_aids().guides_locked);
        EXPECT_FALSE(canvas.view_aids().snap_to_selection);
        EXPECT_EQ(canvas.grid_subdivisions(), 7);
        EXPECT_EQ(canvas.pixel_grid_min_zoom_percent(), 3200);
        // The grid's bit is 32, so 991 remains. The mask is separate from the flag: grid_visible
        // is still true above although the grid is no longer among the covered extras.
        EXPECT_EQ(canvas.extras_covered(), 1023u - 32u);
        EXPECT_EQ(canvas.view_aids().backdrop_color_override, QColor(20, 30, 40));
    }

    // The proof needs a real profile to build its transform from, so stop here with a clear
    // message instead of failing later on a null transform.
    ASSERT_TRUE(working_cmyk_space()->has_profile()) << "the bundled CMYK profile is missing";
    // The call returns a text, and this test takes an empty one to mean that the proof was
    // switched on.
    ASSERT_EQ(window.set_session_cmyk_proof(first, true), QString());
    // Holding the shared pointer keeps the object alive, so its address cannot be reused. The
    // equality checks below then prove that it is the same transform and not a rebuilt one.
    const std::shared_ptr<const CmykProofTransform> own = first.canvas->proof_display_transform();
    ASSERT_NE(own, nullptr);

    // A ruler unit picked on one canvas reaches every canvas and the store;
    // the proofed canvas keeps its own transform through the re-application.
    window.set_ruler_unit_preference(MeasurementUnit::Inches);
    EXPECT_EQ(first.canvas->view_aids().ruler_unit, MeasurementUnit::Inches);
    EXPECT_EQ(second.canvas->view_aids().ruler_unit, MeasurementUnit::Inches);
    // Read from the store without a call to save_view_settings, so the preference setter must have
    // written it by itself.
    EXPECT_EQ(harness.setting(QStringLiteral("view/rulerUnits")), QStringLiteral("in"));
    EXPECT_EQ(first.canvas->proof_display_transform(), own);
    // The second session never asked for a proof. A transform here would mean that the first one's
    // had leaked through the shared settings.
    EXPECT_EQ(second.canvas->proof_display_transform(), nullptr);
    // The same step once more, now called directly on the canvas, to show that repeating it does
    // not replace the transform either.
    window.apply_canvas_aid_settings(first.canvas);
    EXPECT_EQ(first.canvas->proof_display_transform(), own);
    // A null canvas has to be accepted. There is nothing to compare, so the test only requires
    // that the call returns.
    window.apply_canvas_aid_settings(nullptr);
}

// Loading moves the menu actions to match the settings. If that emitted toggled, whatever is
// connected to the actions would react as though the user had clicked.
TEST(ViewSettings, ViewActionsMirrorTheFlagsWithoutStoringThem) {
    test::WindowHarness harness(
        [](QSettings& settings) {
            settings.setValue(QStringLiteral("view/gridVisible"), true);
            settings.setValue(QStringLiteral("view/snapToGrid"), false);
        },
        false);
    MainWindow& window = harness.window();
    auto* grid = new QAction(&window);
    // The window finds its actions by object name among its children, so both the name and the
    // parent are needed for the load to reach them.
    grid->setObjectName(QStringLiteral("viewToggleGridAction"));
    grid->setCheckable(true);
    auto* snap_grid = new QAction(&window);
    snap_grid->setObjectName(QStringLiteral("viewSnapToGridAction"));
    snap_grid->setCheckable(true);
    // Starts opposite to the stored false, so loading has to clear it. The grid action starts
    // unchecked with true stored, so both directions are covered.
    snap_grid->setChecked(true);
    int toggles = 0;
    for (QAction* action : {grid, snap_grid}) {
        // Connected after the initial setChecked, so that the test's own preparation does not
        // count as a toggle.
        QObject::connect(action, &QAction::toggled, [&toggles] { ++toggles; });
    }
    // The window already loaded its settings before these actions existed, so they are read once
    // more.
    window.load_view_settings();
    EXPECT_TRUE(grid->isChecked());
    EXPECT_FALSE(snap_grid->isChecked());
    // Both actions changed state above and still no signal came out.
    EXPECT_EQ(toggles, 0);
}

using test::dialog_child;

// The dialog previews every change on all open canvases at once. Cancelling must therefore undo it
// on the canvases as well as in the settings, and the store must never see the previewed values.
TEST(ViewOptionDialogs, CancellingTheOutlineOptionsPutsThePreviousOutlineBackOnEveryCanvas) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const CanvasWidget& first = *harness.add_blank_document().canvas;
    const CanvasWidget& second = *harness.add_blank_document().canvas;
    // Collects what a canvas shows at three moments, in the order the callbacks reach them. The
    // colour dialog runs inside the button click, so its entry lands between the two pushed by the
    // outline dialog.
    std::vector<PaintedPixelOutlineStyle> shown;
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("paintedPixelOutlineOptionsDialog"), [&](QWidget& dialog) {
        dialog_child<QSpinBox>(dialog, "paintedPixelOutlineWidthSpin").setValue(6);
        shown.push_back(first.view_aids().painted_pixel_outline_style);
        // Does not return until the colour dialog has been answered by the second callback, so the
        // next line sees the accepted colour.
        dialog_child<QPushButton>(dialog, "paintedPixelOutlineColorButton").click();
        shown.push_back(second.view_aids().painted_pixel_outline_style);
        static_cast<QDialog&>(dialog).reject();
    });
    answers.expect(QStringLiteral("velmorColorDialog"), [&](QWidget& dialog) {
        dialog.findChild<VelmorColorPicker*>(QStringLiteral("velmorAdvancedColorPicker"))
            ->setCurrentColor(QColor(0, 255, 0, 100));
        shown.push_back(first.view_aids().painted_pixel_outline_style);
        static_cast<QDialog&>(dialog).accept();
    });
    window.painted_pixel_outline_options_dialog();
    ASSERT_TRUE(answers.all_answered());
    ASSERT_EQ(shown.size(), 3u);
    // Only the width was changed at that point, so the colour is still unset. The preview does not
    // fill in the theme's colour.
    EXPECT_EQ(shown[0], (PaintedPixelOutlineStyle{std::nullopt, 6}));
    // Taken while the colour dialog was still open: the picked colour shows on the canvas before
    // it is accepted.
    EXPECT_EQ(shown[1], (PaintedPixelOutlineStyle{QColor(0, 255, 0), 6}));
    // Read from the second canvas, where the first two entries came from the first, so the preview
    // reaches every open document.
    EXPECT_EQ(shown[2], (PaintedPixelOutlineStyle{QColor(0, 255, 0), 6}));
    for (const CanvasWidget* canvas : {&first, &second}) {
        EXPECT_EQ(canvas->view_aids().painted_pixel_outline_style, PaintedPixelOutlineStyle{});
    }
    EXPECT_EQ(window.view_settings().painted_pixel_outline_style, PaintedPixelOutlineStyle{});
    // Neither key may appear in the file, not even with its default, since a cancelled dialog
    // writes nothing.
    EXPECT_FALSE(harness.settings_bytes().contains("paintedPixelOutline"));
}

// Starts from a stored colour and width, so the test can see the colour leave the store as well as
// the canvas.
TEST(ViewOptionDialogs, AnAcceptedOutlineIsStoredAndRestoreDefaultsDropsTheColour) {
    test::WindowHarness harness([](QSettings& settings) {
        settings.setValue(QStringLiteral("view/paintedPixelOutlineColor"), QColor(200, 0, 0));
        settings.setValue(QStringLiteral("view/paintedPixelOutlineWidth"), 8);
    });
    MainWindow& window = harness.window();
    const CanvasWidget& canvas = *harness.add_blank_document().canvas;
    EXPECT_EQ(canvas.view_aids().painted_pixel_outline_style, (PaintedPixelOutlineStyle{QColor(200, 0, 0), 8}));
    test::DialogAnswerer answers;
    answers.expect(QStringLiteral("paintedPixelOutlineOptionsDialog"), [&](QWidget& dialog) {
        auto& box = dialog_child<QDialogButtonBox>(dialog, "paintedPixelOutlineButtonBox");
        // Restoring resets the fields but leaves the dialog open, so more edits can follow before
        // OK. The width goes from 8 to the default 3.
        box.button(QDialogButtonBox::RestoreDefaults)->click();
        EXPECT_EQ(dialog_child<QSpinBox>(dialog, "paintedPixelOutlineWidthSpin").value(), 3);
        // A width other than 3 shows that the edit made after the reset is what gets accepted,
        // while the colour stays unset.
        dialog_child<QSpinBox>(dialog, "paintedPixelOutlineWidthSpin").setValue(4);
        box.button(QDialogButtonBox::Ok)->click();
    });
    window.painted_pixel_outline_options_dialog();
    ASSERT_TRUE(answers.all_answered());
    EXPECT_EQ(canvas.view_aids().painted_pixel_outline_style, (PaintedPixelOutlineStyle{std::nullopt, 4}));
    // Loads from the store, where the line above looked at the canvas, so both sides must agree.
    EXPECT_EQ(load_painted_pixel_outline_style(), (PaintedPixelOutlineStyle{std::nullopt, 4}));
    // An unset colour is kept as a missing key. If the old one stayed behind, the next start would
    // bring back 200, 0, 0.
    EXPECT_FALSE(app_settings().contains(QStringLiteral("view/paintedPixelOutlineColor")));
    // With no colour of its own the outline takes the theme's snap guide colour. It is looked up
    // when needed and not stored.
    EXPECT_EQ(painted_pixel_outline_color(canvas.view_aids().painted_pixel_outline_style), theme().canvas_snap_guide);
}

// Opens the same dialog three times on one window, each time starting from the mask the previous
// round left.
TEST(ViewOptionDialogs, ShowExtrasOptionsKeepsAnAcceptedMaskEvenWhenEmpty) {
    test::WindowHarness harness;
    MainWindow& window = harness.window();
    const CanvasWidget& canvas = *harness.add_blank_document().canvas;
    // A new answerer for each round, so that each opening has exactly one expected dialog and an
    // answer from an earlier round cannot count again.
    const auto run = [&](const std::function<void(QWidget&)>& answer) {
        test::DialogAnswerer answers;
        answers.expect(QStringLiteral("viewExtrasOptionsDialog"), answer);
        window.view_extras_options_dialog();
        EXPECT_TRUE(answers.all_answered());
    };
    run([](QWidget& dialog) {
        dialog_child<QCheckBox>(dialog, "viewExtrasGuidesCheck").setChecked(false);
        dialog_child<QCheckBox>(dialog, "viewExtrasPaintedPixelOutlineCheck").setChecked(false);
        static_cast<QDialog&>(dialog).accept();
    });
    // Two bits are cleared: 1023 - 8 - 512 = 503. The window, the canvas and the store must all
    // hold the same mask.
    EXPECT_EQ(window.view_settings().extras_covered, 1023u - 8u - 512u);
    EXPECT_EQ(canvas.extras_covered(), 1023u - 8u - 512u);
    EXPECT_EQ(load_view_extras_covered(), 1023u - 8u - 512u);

    run([](QWidget& dialog) {
        // Goes through all the checkboxes instead of naming them, so an extra added later is
        // cleared here too.
        for (QCheckBox* check : dialog.findChildren<QCheckBox*>()) {
            check->setChecked(false);
        }
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(window.view_settings().extras_covered, 0u);
    // Zero is a real choice. Were it treated as "nothing stored", loading would fall back to 1023
    // and all extras would return at the next start.
    EXPECT_EQ(load_view_extras_covered(), 0u);

    run([](QWidget& dialog) {
        dialog_child<QCheckBox>(dialog, "viewExtrasGridCheck").setChecked(true);
        static_cast<QDialog&>(dialog).reject();
    });
    // The grid was ticked before the dialog was rejected, so its bit, 32, must not have stayed on
    // the canvas.
    EXPECT_EQ(canvas.extras_covered(), 0u);

    // Unattended, the dialog is not shown and nothing changes.
    Access::set_unattended(window, true);
    // No answer is registered at this point, so a dialog that did open would find nobody to close
    // it.
    window.view_extras_options_dialog();
    window.painted_pixel_outline_options_dialog();
    EXPECT_EQ(window.view_settings().extras_covered, 0u);
}

}  // namespace
}  // namespace velmor::ui
