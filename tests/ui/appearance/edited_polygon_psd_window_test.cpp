// Live polygons edited through the options bar's polygon fields, saved as
// PSD: psd-tools finds each layer's vector mask with the edited outline and
// the star's live record with the edited values, and the file reopens with
// both shapes still live.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QSpinBox>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_content.h"
#include "formats/psd/psd_external_tools.h"
#include "support/scratch_folder.h"
#include "support/window_harness.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_shape_layers.h"

namespace velmor::ui {
namespace {

using test::WindowHarness;
namespace tools = psd::testing;

// One line per layer with a vector mask: name|knots of each subpath|whether an
// origination block is present; then one line per live star record:
// star|sides|star inset (the record: id, four f64 box edges, sides, inset, ...).
constexpr const char* kListPolygons = R"(
import struct, sys
from psd_tools import PSDImage
from psd_tools.constants import Tag
psd = PSDImage.open(sys.argv[1])
for record in psd._record.layer_and_mask_information.layer_info.layer_records:
    name = record.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME, record.name)
    vector = record.tagged_blocks.get_data(Tag.VECTOR_MASK_SETTING1) or \
        record.tagged_blocks.get_data(Tag.VECTOR_MASK_SETTING2)
    if vector is None:
        continue
    knots = [str(len(p)) for p in vector.path if hasattr(p, 'operation')]
    origin = 'vogk' if Tag.VECTOR_ORIGINATION_DATA in record.tagged_blocks else '-'
    print('%s|%s|%s' % (name, ','.join(knots), origin))
stars = psd._record.image_resources.get(4215)
if stars is not None and stars.data[:4] == b'VlmG':
    count = struct.unpack('>I', stars.data[8:12])[0]
    for i in range(count):
        entry = stars.data[12 + 76 * i:12 + 76 * (i + 1)]
        sides, inset = struct.unpack('>II', entry[36:44])
        print('star|%d|%d' % (sides, inset))
)";

// Builds a polygon in a square box. A box at 20, 40 with side 140 ends at 160, 180, so its centre
// is 90, 110, the point the test later clicks.
LiveShapeParams polygon_in(double left, double top, double side, int sides) {
    LiveShapeParams p;
    p.kind = LiveShapeKind::polygon;
    p.left = left;
    p.top = top;
    p.right = left + side;
    p.bottom = top + side;
    p.polygon_sides = sides;
    return p;
}

// The references are initialised in declaration order, each from the one before it, so the members
// must keep this order. `session` and `canvas` stay bound to the blank document, even after
// another one is opened.
struct EditedPolygonPsd : ::testing::Test {
    WindowHarness harness;
    MainWindow& window = harness.window();
    DocumentSession& session = harness.add_blank_document(400, 300);
    CanvasWidget& canvas = *session.canvas;

    // Zoom 1 and a centred document bring the shapes into view, so that the document points given
    // to pick() map to places on the canvas widget.
    EditedPolygonPsd() {
        window.set_vector_tool_mode(0);
        canvas.set_vector_tool_mode(0);
        canvas.set_zoom(1);
        canvas.center_document_in_view();
    }

    // Commits the shape as the window's polygon tool would and relies on the new layer being the
    // active one afterwards. The name matters beyond display, since the saved file's layers are
    // matched by it.
    std::uint64_t draw(const LiveShapeParams& params, const std::string& name) {
        window.activate_tool(CanvasTool::Polygon);
        commit_live_shape(window, params);
        const std::uint64_t id = *session.document.active_layer_id();
        session.document.find_layer(id)->set_name(name);
        // The name was set straight on the model, so the layer list has to be told to catch up.
        window.refresh_layer_list();
        return id;
    }
    // A click of Path Select on the shape, as a person picks it.
    void pick(QPointF at) {
        // The tool must be switched before the events go out, because draw() leaves the Polygon
        // tool active and the click would go to that one.
        window.activate_tool(CanvasTool::PathSelect);
        const QPointF local = canvas.widget_position_f(at);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // Press and release share one position, so there is no drag. The held-buttons argument
            // is the left button during the press and none on the release, as Qt reports it for a
            // real click.
            QMouseEvent event(type, local, canvas.mapToGlobal(local), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&canvas, &event);
        }
    }
    // Looks the field up by object name in the whole window, so it works for whichever document is
    // active. An ASSERT_ macro cannot be used in a function that returns a value, hence the
    // EXPECT_ that prints the name.
    QSpinBox& field(const char* name) {
        auto* found = window.findChild<QSpinBox*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
};

TEST_F(EditedPolygonPsd, EditedPolygonsKeepTheirOutlinesAndRecordsForPsdToolsAndReopenLive) {
    // The layer is named for what it becomes: it starts with 5 sides and gets its sixth through
    // the options bar.
    draw(polygon_in(20, 40, 140, 5), "Hexagon");
    // A star with bowed sides, which only its own record keeps live.
    LiveShapeParams star = polygon_in(220, 40, 140, 5);
    star.star_inset = 20;
    star.left_curve = 20;
    draw(star, "Star");
    pick({90, 110});
    // QSpinBox signals only when its value changes, so the new number has to differ from the 5
    // sides the polygon was drawn with.
    field("polygonSidesSpin").setValue(6);
    pick({290, 110});
    // Both edits go to the star just picked: 5 sides become 7 and the inset goes from 20 to 40,
    // while left_curve stays at 20 for the check after reopening.
    field("polygonSidesSpin").setValue(7);
    field("polygonStarInsetSpin").setValue(40);
    draw(polygon_in(120, 190, 100, 5), "Rounded");
    pick({170, 240});
    field("polygonCornerRadiusSpin").setValue(6);
    // Confirms that the bar's edit reached the model before the save. Otherwise a radius missing
    // after reopening could be blamed on the file format.
    ASSERT_GT(window.document().find_layer(*window.document().active_layer_id())->vector_shape()->live_shapes.front().corner_radius, 0.0);

    const test::ScratchFolder folder("velmor-edited-polygons");
    const std::filesystem::path path = folder / "edited_polygons.psd";
    MainWindow::SaveToPathPolicy policy;
    // A prompt would wait for an answer that nobody in this test gives.
    policy.no_prompts = true;
    policy.as_copy = true;
    ASSERT_TRUE(window.save_document_to_path(QString::fromStdString(path.string()), std::nullopt, policy));

    const tools::ToolOutput output = tools::run_python("list_polygons.py", kListPolygons, tools::shell_quoted(path));
    // Stops with the script's own output if Python failed, instead of reporting lines that were
    // never printed.
    ASSERT_EQ(output.status, 0) << output.text;
    std::map<std::string, std::string> lines;
    for (const std::string& line : tools::lines_of(output.text)) {
        // The key is the text before the first bar. Layer "Star" and record "star" differ in case,
        // so both lines survive in the map.
        lines[line.substr(0, line.find('|'))] = line;
    }
    // Polygons of our own drawing have no Photoshop origination record.
    EXPECT_EQ(lines["Hexagon"], "Hexagon|6|-") << output.text;
    // A star has an outer and an inner knot for each side, so 7 sides give 14 knots, where the
    // plain hexagon has 6.
    EXPECT_EQ(lines["Star"], "Star|14|-") << output.text;
    EXPECT_EQ(lines["star"], "star|7|40") << output.text;

    window.open_document_path(QString::fromStdString(path.string()), MainWindow::OpenExisting::Activate,
                              MainWindow::PdfOpen::AllowViewer, MainWindow::TemplateOpen::AsUntitled);
    ASSERT_TRUE(window.has_active_document());
    // The shapes checked below must come from the file. If the window had merely gone back to the
    // first session, its in-memory values would satisfy the checks.
    ASSERT_NE(&window.session(), &session);
    std::map<std::string, LiveShapeParams> reopened;
    for (const Layer& layer : window.document().layers()) {
        // A layer that lost its live shape is left out, so the count checks below are what proves
        // that a polygon came back live.
        if (layer.vector_shape() != nullptr && layer.vector_shape()->live_shapes.size() == 1) {
            reopened[layer.name()] = layer.vector_shape()->live_shapes.front();
        }
    }
    // The count is asserted before the lookup because operator[] would insert default parameters
    // for a missing name.
    ASSERT_EQ(reopened.count("Rounded"), 1u);
    EXPECT_EQ(reopened["Rounded"].polygon_sides, 5);
    EXPECT_NEAR(reopened["Rounded"].corner_radius, 6.0, 1e-4);
    ASSERT_EQ(reopened.count("Hexagon"), 1u);
    ASSERT_EQ(reopened.count("Star"), 1u);
    EXPECT_EQ(reopened["Hexagon"].kind, LiveShapeKind::polygon);
    EXPECT_EQ(reopened["Hexagon"].polygon_sides, 6);
    EXPECT_EQ(reopened["Star"].kind, LiveShapeKind::polygon);
    EXPECT_EQ(reopened["Star"].polygon_sides, 7);
    EXPECT_EQ(reopened["Star"].star_inset, 40);
    EXPECT_EQ(reopened["Star"].left_curve, 20);

    // Reopened live: the bar's field edits the polygon again.
    window.activate_tool(CanvasTool::PathSelect);
    // pick() cannot be used here: its `canvas` belongs to the first session. The reopened document
    // has its own canvas, which needs the same zoom and centring before 90, 110 can be mapped.
    CanvasWidget& again = *window.session().canvas;
    again.set_zoom(1);
    again.center_document_in_view();
    const QPointF local = again.widget_position_f({90, 110});
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, local, again.mapToGlobal(local), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&again, &event);
    }
    // Reading 6 shows that the click picked the reopened hexagon and filled the bar, so the next
    // edit goes to the right shape.
    ASSERT_EQ(field("polygonSidesSpin").value(), 6);
    field("polygonSidesSpin").setValue(9);
    for (const Layer& layer : window.document().layers()) {
        if (layer.name() == "Hexagon") {
            EXPECT_EQ(layer.vector_shape()->live_shapes.front().polygon_sides, 9);
            // Nine anchors show that the outline was rebuilt along with the parameter.
            EXPECT_EQ(layer.vector_shape()->path.subpaths.front().anchors.size(), 9u);
        }
    }
}

}  // namespace
}  // namespace velmor::ui
