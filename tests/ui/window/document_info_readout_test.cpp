// The readouts of the real main window: the Properties labels for the
// document, the active layer and the tool, the detail lines of adjustment,
// text and shape layers, the Info panel's pointer readout and the status
// bar's document, selection and path readouts, after opening, editing and
// closing documents.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTest>

#include <string>
#include <vector>

#include "core/adjust/adjustment_metadata.h"
#include "core/adjust/adjustment_settings.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/canvas_events.h"
#include "ui/session/document_session.h"
#include "ui/window/document_path_label.h"
#include "ui/window/status_bar_widgets.h"

namespace velmor::ui {
namespace {

// A pixel layer at the origin whose bounds match its buffer, so the sizes in the expected texts
// follow from the arguments. The pixels are not filled, as no readout checked here depends on
// their values.
Layer pixel(std::uint64_t id, const std::string& name, int width = 8, int height = 8) {
    Layer layer(id, name, PixelBuffer(width, height, PixelFormat::rgba8()));
    layer.set_bounds({0, 0, width, height});
    return layer;
}

// Finds the labels of a harness window by object name, so renaming a label in the window breaks
// the tests at run time and not at compile time.
struct Readouts {
    explicit Readouts(const test::WindowHarness::SettingsSeed& seed = {}) : harness(seed) {}
    test::WindowHarness harness;
    MainWindow& window() { return harness.window(); }
    QLabel* label(const char* name) { return window().findChild<QLabel*>(QString::fromLatin1(name)); }
    // A missing label yields a marker text, so the comparison fails with a readable message and no
    // null pointer is followed.
    QString text(const char* name) {
        QLabel* found = label(name);
        return found == nullptr ? QStringLiteral("<missing>") : found->text();
    }
    // isHidden() reports the widget's own flag and not whether its parents are on screen, so the
    // result holds even if the panel around it is not visible. A missing label counts as not
    // shown.
    bool shown(const char* name) {
        QLabel* found = label(name);
        return found != nullptr && !found->isHidden();
    }
    // Makes the layer both the selection and the active layer, then refreshes by hand so the
    // labels are up to date before the test reads them.
    void show_layer(std::uint64_t id) {
        window().select_layers_in_layer_list({id}, id, false);
        window().refresh_document_info();
    }
};

TEST(DocumentInfoReadout, WithoutADocument) {
    Readouts panel;
    EXPECT_EQ(panel.text("documentInfoLabel"), QStringLiteral("No document"));
    EXPECT_EQ(panel.text("activeLayerInfoLabel"), QStringLiteral("Layer: No active layer"));
    for (const char* name : {"activeLayerGeometryLabel", "activeLayerMaskLabel", "activeLayerAdjustmentLabel",
                             "activeLayerTextLabel", "activeLayerShapeLabel", "activeToolInfoLabel"}) {
        EXPECT_FALSE(panel.shown(name)) << name;
    }
    // Each line keeps its heading with a dash as the value. The pointer test below expects the
    // same text once the pointer is outside and the rectangle is invalid.
    EXPECT_EQ(panel.text("canvasInfoLabel"), QStringLiteral("X: -\nY: -\nRGB: -\nRect: -"));
    auto* zoom = panel.window().findChild<ZoomPercentEdit*>();
    ASSERT_NE(zoom, nullptr);
    EXPECT_FALSE(zoom->isEnabled());
    EXPECT_TRUE(zoom->text().isEmpty());
    auto* path = panel.window().findChild<DocumentPathLabel*>();
    ASSERT_NE(path, nullptr);
    EXPECT_TRUE(path->isHidden());
    auto* readout = panel.window().findChild<StatusDocumentInfoLabel*>();
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(readout->isHidden());
}

// The printed size is pixels divided by resolution: 3000 / 300 gives 10.00 in and 2000 / 300 gives
// 6.67 in; times 2.54 that is 25.40 and 16.93 cm. With px as the ruler unit the size is given in
// inches, as the pixel size already stands in front of it.
TEST(DocumentInfoReadout, DocumentLineInTheRulerUnit) {
    struct Case {
        const char* unit;
        const char* size;
    };
    for (const Case& c : {Case{"px", "10.00 x 6.67 in"}, Case{"cm", "25.40 x 16.93 cm"}}) {
        // Each case seeds the unit into the settings of a new window, so a change of unit in a
        // running window is not covered here.
        Readouts panel([&c](QSettings& settings) { settings.setValue("view/rulerUnits", c.unit); });
        Document document(3000, 2000, PixelFormat::rgba8());
        document.print_settings().horizontal_resolution = 300.0;
        document.print_settings().vertical_resolution = 300.0;
        document.layers().push_back(pixel(1, "Background", 3000, 2000));
        document.set_active_layer(1);
        panel.harness.add_document(std::move(document));
        // 0.125 is 12.5%, which the line shows rounded as 13%.
        panel.window().active_canvas()->set_zoom(0.125);
        panel.window().refresh_document_info();
        const QString line = panel.text("documentInfoLabel");
        // The comparison ends after the zoom, so whatever follows may vary. The percent sign
        // behind 13 survives arg(), which replaces only a percent sign followed by a number.
        EXPECT_TRUE(line.startsWith(QStringLiteral("Document: 3000 x 2000 px | %1 | 300 ppi | 8-bit RGB, 4 channels | "
                                                   "1 layer | Zoom 13% | ")
                                        .arg(QString::fromLatin1(c.size))))
            << (line).toStdString();
    }
}

TEST(DocumentInfoReadout, LayerLineGeometryAndMask) {
    Readouts panel;
    Document document(40, 30, PixelFormat::rgba8());
    Layer base = pixel(1, "<b>Base %2</b>", 10, 5);
    // 0.125 is exact in a float, so the opacity is a true half, 12.5%, and the expected 13% pins
    // the rounding upwards.
    base.set_opacity(0.125f);
    LayerMask mask;
    // The values are x, y, width and height, so the mask line reads 4 x 3 at 1, 2. The buffer made
    // next has the same 4 x 3 size.
    mask.bounds = {1, 2, 4, 3};
    mask.pixels = PixelBuffer(4, 3, PixelFormat::gray8());
    mask.default_color = 0;
    base.set_mask(std::move(mask));
    base.layer_style().strokes.emplace_back();
    // The stroke is switched off, yet the geometry line still names it: the effects list goes by
    // what is present, not by what is enabled.
    base.layer_style().strokes.back().enabled = false;
    document.layers().push_back(std::move(base));
    Layer folder(10, "Folder", LayerKind::group);
    // The lock is set on the folder alone. The inner layer's line is expected to end in "Locks:
    // position", so a layer also reports the locks of the group that holds it.
    set_layer_lock_flags(folder, 4u);
    folder.children().push_back(pixel(11, "Inner"));
    document.layers().push_back(std::move(folder));
    Layer empty_group(20, "Empty", LayerKind::group);
    document.layers().push_back(std::move(empty_group));
    document.set_active_layer(1);
    panel.harness.add_document(std::move(document));
    panel.window().refresh_document_info();

    // A name from a file: plain text, and its "%2" stays as typed.
    EXPECT_EQ(panel.label("activeLayerInfoLabel")->textFormat(), Qt::PlainText);
    EXPECT_EQ(panel.text("activeLayerInfoLabel"),
              QStringLiteral("Layer: <b>Base %2</b> | Pixel Layer | Mode: Normal | Opacity: 13% | Visible"));
    EXPECT_EQ(panel.text("activeLayerGeometryLabel"),
              QStringLiteral("Geometry: Bounds: 10 x 5 at 0, 0 | Pixels: 8-bit RGB, 4 channels | Effects: Stroke"));
    EXPECT_EQ(panel.text("activeLayerMaskLabel"),
              QStringLiteral("Mask: Enabled | Linked | Target: Pixels | Bounds 4 x 3 at 1, 2 | Default 0"));
    // The edit target is changed on the canvas, and the mask line is read only after an explicit
    // refresh.
    panel.window().active_canvas()->set_layer_edit_target(LayerEditTarget::LayerMask);
    panel.window().refresh_document_info();
    EXPECT_TRUE(panel.text("activeLayerMaskLabel").contains(QStringLiteral("Target: Mask")));

    panel.show_layer(11);
    EXPECT_EQ(panel.text("activeLayerInfoLabel"),
              QStringLiteral("Layer: Inner | Pixel Layer | Mode: Normal | Opacity: 100% | Visible | Locks: position"));
    // The inner layer has no mask, so the label has to be hidden and must not keep the line of the
    // base layer.
    EXPECT_FALSE(panel.shown("activeLayerMaskLabel"));
    // A group has no pixels of its own: its 8 x 8 bounds come from the inner layer, and a count of
    // its contents takes the place of the pixel format.
    panel.show_layer(10);
    EXPECT_EQ(panel.text("activeLayerGeometryLabel"),
              QStringLiteral("Geometry: Bounds: 8 x 8 at 0, 0 | Contents: 1 layers | Effects: none"));
    panel.show_layer(20);
    EXPECT_EQ(panel.text("activeLayerGeometryLabel"),
              QStringLiteral("Geometry: Bounds: empty | Contents: 0 layers | Effects: none"));
    // Groups and nested layers count too: the base, the folder, the inner layer and the empty
    // group make 4.
    EXPECT_TRUE(panel.text("documentInfoLabel").contains(QStringLiteral("| 4 layers |")));
}

// Stores the settings in the layer through configure_adjustment_layer. A layer made without that
// call has none to read, which the "Unreadable" case below makes use of.
Layer adjustment(std::uint64_t id, const AdjustmentSettings& settings) {
    Layer layer(id, "Adjustment", LayerKind::adjustment);
    configure_adjustment_layer(layer, settings);
    return layer;
}

// Puts one layer for each case into a single document, then selects them in turn. Each case names
// the label that has to appear and its exact text, and the other two detail labels must be hidden.
TEST(DocumentInfoReadout, DetailLines) {
    AdjustmentSettings levels;
    levels.kind = AdjustmentKind::levels;
    levels.levels.master = {10, 245, 120, 0, 255};
    AdjustmentSettings exposure;
    exposure.kind = AdjustmentKind::exposure;
    // The stored integers are scaled for display: 150 reads as 1.50, -25 as an offset of -0.0025
    // and 100 as a gamma of 1.00.
    exposure.exposure = {150, -25, 100};
    AdjustmentSettings vibrance;
    vibrance.kind = AdjustmentKind::vibrance;
    vibrance.vibrance = {10, 20, 0, 0, false};
    // The plain settings leave temperature and tint out of the line while both are 0. Setting the
    // tint to 1 brings in both, so the expected text includes "temperature 0".
    AdjustmentSettings tinted = vibrance;
    tinted.vibrance.tint = 1;
    AdjustmentSettings copper;
    copper.kind = AdjustmentKind::gradient_map;
    // A name made of a key, an equals sign and a text is shown as the text alone, here Copper. The
    // copy below has no equals sign, so its whole name is shown.
    copper.gradient_map.gradient.definition.name = "$$$/Presets/Copper=Copper";
    AdjustmentSettings unnamed = copper;
    unnamed.gradient_map.gradient.definition.name = "$$$/Presets/Copper";
    AdjustmentSettings posterize;
    posterize.kind = AdjustmentKind::posterize;
    posterize.posterize.levels = 6;
    AdjustmentSettings colorize;
    colorize.kind = AdjustmentKind::hue_saturation;
    colorize.hue_saturation.colorize = true;
    // Only the hue is set; the saturation of 25 and the lightness of 0 in the expected line come
    // from the defaults.
    colorize.hue_saturation.colorize_hue = 30;

    // The exposure numbers follow the locale, so the expected text is put together with its
    // decimal point and the test passes under a comma locale too.
    const QString point = QLocale().decimalPoint();
    struct Case {
        Layer layer;
        const char* label;
        QString expected;
    };
    std::vector<Case> cases;
    cases.push_back({adjustment(1, levels), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: Levels: black 10, white 245, gamma 120%, output 0-255")});
    cases.push_back({adjustment(2, exposure), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: Exposure: 1") + point + QStringLiteral("50, offset -0") + point +
                         QStringLiteral("0025, gamma 1") + point + QStringLiteral("00")});
    cases.push_back({adjustment(3, vibrance), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: Vibrance: vibrance 10, saturation 20")});
    cases.push_back({adjustment(4, tinted), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: Vibrance: vibrance 10, saturation 20, temperature 0, tint 1")});
    cases.push_back({adjustment(5, copper), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: Gradient Map: Copper")});
    cases.push_back({adjustment(6, unnamed), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: Gradient Map: $$$/Presets/Copper")});
    cases.push_back({adjustment(7, posterize), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: Posterize: 6 levels")});
    cases.push_back({adjustment(8, colorize), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: Colorize: hue 30, saturation 25, lightness 0")});
    cases.push_back({Layer(9, "Unreadable", LayerKind::adjustment), "activeLayerAdjustmentLabel",
                     QStringLiteral("Adjustment: No editable adjustment settings")});

    // Metadata with awkward values: the 200 characters of text are cut to 80, the huge size reads
    // as a question mark, the missing font as Default, and BOX is accepted in capitals. "true "
    // with its trailing space does not count as true, so the font line has no bold.
    Layer bare_text = pixel(20, "Text");
    bare_text.metadata()["velmor.text"] = std::string(200, 'a');
    bare_text.metadata()["velmor.text.size"] = "999999999999";
    bare_text.metadata()["velmor.text.flow"] = "BOX";
    bare_text.metadata()["velmor.text.bold"] = "true ";
    cases.push_back({std::move(bare_text), "activeLayerTextLabel",
                     QStringLiteral("Text: %1\nFont: Default, ? pt\nColor: #000000\nFlow: Box\nSource: Velmor text")
                         .arg(QString(80, QLatin1Char('a')))});
    Layer styled_text = pixel(21, "Styled");
    // Both this text and the font name contain percent signs. They must come through as typed,
    // which would fail if the line were built by running arg() again over text already filled in.
    styled_text.metadata()["velmor.text"] = "100% off";
    styled_text.metadata()["velmor.text.font"] = "Serif %1";
    // A point is 1/72 inch, so 50 / 300 * 72 = 12. The result depends on the resolution set on the
    // document further down.
    styled_text.metadata()["velmor.text.size"] = "50";  // 12 pt at 300 ppi
    styled_text.metadata()["velmor.text.bold"] = "true";
    styled_text.metadata()["velmor.text.italic"] = "true";
    // With a source block and a raster status the source line reads "PSD 7 placeholder preview",
    // where the bare text layer above gets "Velmor text".
    styled_text.metadata()["velmor.text.source_block"] = "7";
    styled_text.metadata()["velmor.text.raster_status"] = "placeholder";
    cases.push_back({std::move(styled_text), "activeLayerTextLabel",
                     QStringLiteral("Text: 100% off\nFont: Serif %1, 12 pt, bold, italic\nColor: #000000\nFlow: "
                                    "Point\nSource: PSD 7 placeholder preview")});

    // Red fill, a 2 px gradient stroke paint and a feather of 1.5 are set in each layer built
    // here; only the path, the stroke switch and the density vary. The cases therefore show which
    // of these values a line leaves out.
    const auto vector_layer = [](std::uint64_t id, bool with_path, bool stroke, std::uint8_t density) {
        Layer layer = pixel(id, "Shape");
        layer.metadata()["velmor.vector.shape"] = "1";
        VectorShapeContent content;
        content.fill.kind = VectorFillKind::solid;
        content.fill.color = {255, 0, 0};
        if (with_path) {
            content.path.subpaths.push_back({{{0, 0}, {4, 0}, {4, 4}}, true});
        }
        content.stroke.enabled = stroke;
        content.stroke.width = 2.0;
        content.stroke.paint.kind = VectorFillKind::gradient;
        content.density = density;
        content.feather = 1.5;
        layer.set_vector_shape(std::move(content));
        return layer;
    };
    // Without a path the content reads as a fill layer, and the line drops the feather and density
    // even though they are set.
    cases.push_back({vector_layer(30, false, false, 255), "activeLayerShapeLabel", QStringLiteral("Fill layer: #ff0000")});
    // Density is stored as 0 to 255: 128 / 255 is 50.2%, shown as 50%. A disabled stroke reads
    // "off", without its width or paint.
    cases.push_back({vector_layer(31, true, false, 128), "activeLayerShapeLabel",
                     QStringLiteral("Shape: Fill #ff0000 | Stroke off | Feather 1.5 px | Density 50%")});
    cases.push_back({vector_layer(32, true, true, 255), "activeLayerShapeLabel",
                     QStringLiteral("Shape: Fill #ff0000 | Stroke 2.0 px gradient | Feather 1.5 px | Density 100%")});

    Readouts panel;
    Document document(8, 8, PixelFormat::rgba8());
    // Needed by the styled text layer, whose size is converted from pixels to points.
    document.print_settings().horizontal_resolution = 300.0;
    std::vector<std::pair<std::uint64_t, const char*>> expected_labels;
    // The id is noted before the layer is moved into the document. After this loop the layers in
    // cases are moved from, and only the expected texts are read from there.
    for (Case& c : cases) {
        expected_labels.emplace_back(c.layer.id(), c.label);
        document.layers().push_back(std::move(c.layer));
    }
    document.set_active_layer(1);
    panel.harness.add_document(std::move(document));
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto [id, name] = expected_labels[index];
        panel.show_layer(id);
        EXPECT_EQ(panel.text(name), cases[index].expected) << id;
        EXPECT_TRUE(panel.shown(name)) << id;
        // A line left over from the layer selected before would show up here, since consecutive
        // cases switch between the three labels.
        for (const char* other : {"activeLayerAdjustmentLabel", "activeLayerTextLabel", "activeLayerShapeLabel"}) {
            // Wrapping one side in a string_view compares the characters; two plain char pointers
            // would compare by address.
            if (std::string_view(other) != name) {
                EXPECT_FALSE(panel.shown(other)) << id << " " << other;
            }
        }
        // The appearance button goes with the shape label, so it is expected for the fill layer
        // without a path as well.
        const bool shape = std::string_view(name) == "activeLayerShapeLabel";
        EXPECT_EQ(!panel.window().findChild<QPushButton*>(QStringLiteral("propertiesEditAppearanceButton"))->isHidden(),
                  shape)
            << id;
    }
}

// Hands made-up pointer states straight to the window, so the readout is tested without mouse
// events and the colour need not match any pixel of the document.
TEST(DocumentInfoReadout, PointerReadoutAndToolLine) {
    Readouts panel;
    Document document(8, 8, PixelFormat::rgba8());
    document.layers().push_back(pixel(1, "Base"));
    document.set_active_layer(1);
    panel.harness.add_document(std::move(document));

    CanvasInfoState state;
    state.inside = true;
    state.x = 3;
    state.y = 4;
    state.color = QColor(255, 0, 0);
    // A QRect made from two corners includes both, so the width is 14 - 5 + 1 = 10 and the height
    // 24 - 5 + 1 = 20.
    state.rect = QRect(QPoint(5, 5), QPoint(14, 24));
    state.rect_label = QStringLiteral("Selection");
    panel.window().update_canvas_info(state);
    const QString info = panel.text("canvasInfoLabel");
    // The CMYK numbers are left open: the text is checked up to their heading and again from the
    // line break after them.
    EXPECT_TRUE(info.startsWith(QStringLiteral("X: 3\nY: 4\nRGB: 255, 0, 0  #FF0000\nCMYK: "))) << (info).toStdString();
    EXPECT_TRUE(info.endsWith(QStringLiteral("\nSelection: 10 x 20  at 5, 5"))) << (info).toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("Linear")));

    // The position and colour from before are still in the state, so the dashes expected below
    // show that inside alone decides whether they are printed.
    state.inside = false;
    // The width is 4 - 9 + 1 = -4, which makes the rectangle invalid. The last line then falls
    // back to "Rect: -", although the label in the state still says Selection.
    state.rect = QRect(QPoint(9, 5), QPoint(4, 8));  // inverted
    panel.window().update_canvas_info(state);
    EXPECT_EQ(panel.text("canvasInfoLabel"), QStringLiteral("X: -\nY: -\nRGB: -\nRect: -"));

    panel.window().activate_tool(CanvasTool::Move);
    panel.window().refresh_document_info();
    EXPECT_EQ(panel.text("activeToolInfoLabel"), QStringLiteral("Tool: Move"));
    panel.window().activate_tool(CanvasTool::Brush);
    panel.window().refresh_document_info();
    // Size and flow depend on the current brush settings, so only the fixed parts of the line are
    // compared and either airbrush state is accepted.
    const QString brush = panel.text("activeToolInfoLabel");
    EXPECT_TRUE(brush.startsWith(QStringLiteral("Tool: Brush | Size: "))) << (brush).toStdString();
    EXPECT_TRUE(brush.contains(QStringLiteral(" | Flow: "))) << (brush).toStdString();
    EXPECT_TRUE(brush.endsWith(QStringLiteral(" | Airbrush: off")) || brush.endsWith(QStringLiteral(" | Airbrush: on")))
        << (brush).toStdString();
    // Chosen right after the brush, so flow or airbrush text left over from that tool would be
    // noticed.
    panel.window().activate_tool(CanvasTool::Eraser);
    panel.window().refresh_document_info();
    EXPECT_FALSE(panel.text("activeToolInfoLabel").contains(QStringLiteral("Flow")));
    EXPECT_FALSE(panel.text("activeToolInfoLabel").contains(QStringLiteral("Airbrush")));
}

// Follows one document from opening through an edit to closing. The widget pointers are fetched
// once and used to the end, which works because they belong to the window and not to the document.
TEST(DocumentInfoReadout, StatusBarAndPathFollowOpeningEditingAndClosing) {
    Readouts panel;
    Document document(300, 150, PixelFormat::rgba8());
    // The axes differ, so the readout has to give both values in the right order, as 300 × 150
    // ppi.
    document.print_settings().horizontal_resolution = 300.0;
    document.print_settings().vertical_resolution = 150.0;
    document.layers().push_back(pixel(1, "Base"));
    document.set_active_layer(1);
    panel.harness.add_document(std::move(document));
    auto* readout = panel.window().findChild<StatusDocumentInfoLabel*>();
    ASSERT_NE(readout, nullptr);
    EXPECT_FALSE(readout->isHidden());
    // front() must not be called on an empty list, so this check is fatal.
    ASSERT_FALSE(readout->items().isEmpty());
    EXPECT_EQ(readout->items().front(), QStringLiteral("300 \u00D7 150 px"));
    EXPECT_EQ(readout->items().at(1), QStringLiteral("300 \u00D7 150 ppi"));
    EXPECT_EQ(readout->items().at(2), QStringLiteral("RGB 8-bit"));
    EXPECT_TRUE(readout->toolTip().contains(QStringLiteral("Memory: "))) << (readout->toolTip()).toStdString();

    auto* path = panel.window().findChild<DocumentPathLabel*>();
    ASSERT_NE(path, nullptr);
    EXPECT_FALSE(path->isHidden());
    // The document was added from memory and has no file, so the label is shown with a notice in
    // place of a path.
    EXPECT_EQ(path->text(), QStringLiteral("File: Not saved yet"));

    // An edit marks the document unsaved in the document line.
    EXPECT_TRUE(panel.text("documentInfoLabel").endsWith(QStringLiteral("| Saved")));
    // The argument is a percentage. The opacity edit can stay pending, so it is finished
    // explicitly and the controls are refreshed before the labels are read.
    panel.window().set_active_layer_opacity(50);
    panel.window().finish_pending_layer_opacity_edit();
    panel.window().refresh_layer_controls();
    EXPECT_TRUE(panel.text("documentInfoLabel").endsWith(QStringLiteral("| Unsaved changes")));
    EXPECT_TRUE(panel.text("activeLayerInfoLabel").contains(QStringLiteral("Opacity: 50%")));

    // The document has unsaved changes by now and no dialog answer is prepared here, so the close
    // is passed as already confirmed.
    panel.window().close_document_session(panel.window().session(), MainWindow::CloseConfirmation::confirmed);
    // Closing the last document takes the window back to the state checked in WithoutADocument:
    // both status bar widgets are hidden and the document line has its placeholder.
    EXPECT_TRUE(readout->isHidden());
    EXPECT_TRUE(path->isHidden());
    EXPECT_EQ(panel.text("documentInfoLabel"), QStringLiteral("No document"));
}

}  // namespace
}  // namespace velmor::ui
