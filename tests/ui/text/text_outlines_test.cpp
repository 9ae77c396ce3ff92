/*
 * Follows text from a layer's metadata to painted outlines and on to a vector shape, checking each
 * stage. A recording paint device turns drawing calls into coloured paths; the layer tests compare
 * such paths with the pixels the renderer makes from the same metadata, or with a warped copy.
 * Later tests split paths into closed subpaths, number them by shape group, and sort the groups
 * into parts by colour. Expected values rest on simple geometry or on a second rendering instead
 * of stored images.
 */
#include "ui/text/text_outlines.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/model/layer.h"
#include "core/model/layer_bounds.h"
#include "core/model/layer_locks.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"
#include "ui/text/text_layer_render.h"
#include "ui/text/text_outline_shapes.h"

namespace velmor::ui {
namespace {

using Metadata = std::map<std::string, std::string>;

// The default bounds put the layer away from the origin, so a result that forgets the layer's
// position misses by (10, 20). The warp test relies on that corner.
Layer text_layer(Metadata metadata, Rect bounds = {10, 20, 300, 120}) {
    Layer layer(1, "text", LayerKind::pixel);
    layer.set_bounds(bounds);
    layer.metadata() = std::move(metadata);
    return layer;
}

Metadata liberation(const std::string& text, const std::string& size = "40") {
    return {{"velmor.text", text}, {"velmor.text.font", "Liberation Sans"}, {"velmor.text.size", size}};
}

std::vector<TextOutlinePaint> record(const std::function<void(QPainter&)>& draw, int* skipped = nullptr) {
    OutlineRecordingDevice device;
    {
        // The inner scope destroys the painter, which ends painting before the device's results
        // are read and before the device itself goes away.
        QPainter painter(&device);
        draw(painter);
    }
    if (skipped != nullptr) {
        *skipped = device.skipped_images();
    }
    return device.paints();
}

// The outlines filled antialiased into an image of `size` whose top-left is `origin`.
QImage fill_outlines(const std::vector<TextOutlinePaint>& paints, QPoint origin, QSize size) {
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Outlines use document coordinates; subtracting the origin puts them in the image. With
    // origin (12, 19), a point at (15, 25) lands on (3, 6).
    painter.translate(-origin);
    for (const TextOutlinePaint& paint : paints) {
        painter.fillPath(paint.path, paint.color);
    }
    return image;
}

// Alpha is read from the fourth byte of each pixel, so the image must have a four-byte format with
// alpha last, such as the RGBA8888 one filled above. An opaque pixel adds 255, and the wide sum
// leaves room for large images.
long long alpha_sum(const QImage& image) {
    long long sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            sum += row[x * 4 + 3];
        }
    }
    return sum;
}

// The same sum over the renderer's buffer, read as four bytes per pixel with alpha last, so that
// the two totals can be divided by each other.
long long alpha_sum(const PixelBuffer& pixels) {
    long long sum = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            sum += pixels.row(y)[static_cast<std::size_t>(x) * 4 + 3];
        }
    }
    return sum;
}

TEST(OutlineRecording, FillsAndStrokesBecomeOutlinesFillFirst) {
    QPainterPath square;
    square.addRect(0, 0, 10, 10);
    struct Case {
        const char* name;
        QPen pen;
        QBrush brush;
        // Number of outlines the pen and brush must leave: one for a visible fill and one for a
        // visible stroke. A pen of width 0 is cosmetic and adds none.
        int expected;
    };
    const Case cases[] = {
        {"fill and stroke", QPen(Qt::blue, 2), QBrush(Qt::red), 2},
        {"transparent pen", QPen(QColor(0, 0, 255, 0), 2), QBrush(Qt::red), 1},
        {"cosmetic pen", QPen(Qt::blue, 0), QBrush(Qt::red), 1},
        {"transparent brush", QPen(Qt::blue, 2), QBrush(QColor(255, 0, 0, 0)), 1},
        {"nothing", QPen(Qt::NoPen), QBrush(Qt::NoBrush), 0},
    };
    for (const Case& c : cases) {
        const auto paints = record([&](QPainter& p) {
            p.setPen(c.pen);
            p.setBrush(c.brush);
            p.drawPath(square);
        });
        ASSERT_EQ(static_cast<int>(paints.size()), c.expected) << c.name;
        if (c.expected == 2) {
            EXPECT_EQ(paints[0].color, QColor(Qt::red)) << c.name;
            EXPECT_EQ(paints[1].color, QColor(Qt::blue)) << c.name;
            // A stroke outline may overlap itself, for instance at corners, where an odd-even rule
            // would leave gaps; the winding rule keeps them filled.
            EXPECT_EQ(paints[1].path.fillRule(), Qt::WindingFill);
            // The stroke reaches a pixel beyond the square on every side.
            EXPECT_EQ(paints[1].path.boundingRect(), QRectF(-1, -1, 12, 12));
        }
    }
}

TEST(OutlineRecording, PolylinesRecordOnlyTheirStrokeAndTransformsApply) {
    const auto paints = record([](QPainter& p) {
        p.setPen(QPen(Qt::green, 4, Qt::SolidLine, Qt::FlatCap));
        p.setBrush(Qt::red);
        p.translate(100, 50);
        const QPointF points[] = {{0, 0}, {20, 0}, {20, 20}};
        p.drawPolyline(points, 3);
        p.drawPoint(QPointF(0, 0));  // one point draws nothing as a polygon
    });
    ASSERT_GE(paints.size(), 1u);
    EXPECT_EQ(paints[0].color, QColor(Qt::green));
    // The line starts at (100, 50) after the translation. The 4 px pen adds 2 px on each side: the
    // top is 50 - 2 = 48 and the right 120 + 2 = 122. The flat cap adds nothing at the left, which
    // stays at 100.
    const QRectF box = paints[0].path.boundingRect();
    EXPECT_NEAR(box.left(), 100, 1e-6);
    EXPECT_NEAR(box.top(), 48, 1e-6);
    EXPECT_NEAR(box.right(), 122, 1e-6);
}

TEST(OutlineRecording, ImagesAreCountedNotOutlined) {
    int skipped = 0;
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    // Raster content leaves no paint, and the count lets a caller tell that something was left
    // out. One image plus one pixmap gives 2.
    const auto paints = record(
        [&](QPainter& p) {
            p.drawImage(QPointF(0, 0), image);
            p.drawPixmap(QPointF(0, 0), QPixmap::fromImage(image));
        },
        &skipped);
    EXPECT_TRUE(paints.empty());
    EXPECT_EQ(skipped, 2);
}

TEST(OutlineRecording, TheDeviceIsLargeAndHasTheImageResolution) {
    OutlineRecordingDevice device;
    // The resolution is read from an image, not written as a number, since it can differ by
    // platform. Fonts sized in points scale with it, so equal values give text the same size on
    // the device and on an image.
    const int dpi = QImage(1, 1, QImage::Format_ARGB32_Premultiplied).logicalDpiX();
    EXPECT_EQ(device.width(), 1048576);
    EXPECT_EQ(device.height(), 1048576);
    EXPECT_EQ(device.logicalDpiX(), dpi);
    EXPECT_EQ(device.physicalDpiY(), dpi);
    // Millimetres follow from pixels and resolution: at 96 dpi, 1048576 * 25.4 / 96 rounds to
    // 277436.
    EXPECT_EQ(device.widthMM(), std::lround(1048576 * 25.4 / dpi));
    EXPECT_EQ(device.depth(), 32);
    EXPECT_EQ(device.paintEngine()->type(), QPaintEngine::User);
}

TEST(TextLayerOutlines, RefusalsNameTheirReason) {
    struct Case {
        const char* name;
        Metadata metadata;
        const char* reason;
    };
    const Case cases[] = {
        {"pixel layer", {}, "not a text layer"},
        {"placeholder", {{"velmor.text", "Hi"}, {"velmor.text.raster_status", "placeholder"}},
         "the layer has no type to convert"},
        {"blank text", {{"velmor.text", "   "}}, "the text could not be laid out"},
        {"transparent text", {{"velmor.text", "Hi"}, {"velmor.text.color", "#00000000"}},
         "the text has no outlines"},
    };
    for (const Case& c : cases) {
        // The string starts filled so that a call which leaves it untouched shows up, both on
        // refusal here and on success below, where it must end empty.
        std::string error = "stale";
        EXPECT_FALSE(text_layer_outlines(text_layer(c.metadata), &error).has_value()) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    std::string error = "stale";
    EXPECT_TRUE(text_layer_outlines(text_layer(liberation("Hi")), &error).has_value());
    EXPECT_EQ(error, "");
}

// The outlines filled again cover what the layer renderer draws, at the layer's place.
TEST(TextLayerOutlines, OutlineInkMatchesTheRenderedInk) {
    const Metadata cases[] = {
        liberation("Hello"),
        liberation("Wave gO", "64"),
        {{"velmor.text", "Noto"}, {"velmor.text.font", "Noto Sans"}, {"velmor.text.size", "30"},
         {"velmor.text.color", "#2060c0"}},
        {{"velmor.text", "Serif"}, {"velmor.text.font", "Liberation Serif"}, {"velmor.text.size", "48"},
         {"velmor.text.bold", "true"}},
    };
    for (const Metadata& metadata : cases) {
        const std::string name = metadata.at("velmor.text");
        const Layer layer = text_layer(metadata);
        const std::optional<RenderedTextPixels> rendered = render_text_layer_from_metadata(layer);
        ASSERT_TRUE(rendered && !rendered->pixels.empty()) << name;
        std::string error;
        const std::optional<TextLayerOutlines> outlines = text_layer_outlines(layer, &error);
        ASSERT_TRUE(outlines) << name << ": " << error;
        EXPECT_EQ(outlines->note, "") << name;
        EXPECT_EQ(outlines->skipped_images, 0);
        // The renderer's pixels start at its local rectangle; the layer draws them at its bounds.
        const QPoint origin(layer.bounds().x + static_cast<int>(rendered->local_rect.x()),
                            layer.bounds().y + static_cast<int>(rendered->local_rect.y()));
        // The image takes the size and origin of the rendered buffer, so pixel (0, 0) means the
        // same document point in both and the alpha totals cover the same area.
        const QImage filled =
            fill_outlines(outlines->paints, origin, QSize(rendered->pixels.width(), rendered->pixels.height()));
        // The buffer may have transparent margins, so the comparison uses the box of its visible
        // pixels.
        const std::optional<Rect> ink = visible_alpha_local_bounds(rendered->pixels);
        ASSERT_TRUE(ink) << name;
        QRectF outline_box;
        // The union starts from a null rectangle, which Qt ignores, so the first non-empty path
        // alone sets the initial box.
        for (const TextOutlinePaint& paint : outlines->paints) {
            outline_box = outline_box.united(paint.path.boundingRect());
            // Only the RGB part is compared; metadata without a colour must give black.
            EXPECT_EQ(paint.color.rgb(), QColor(QString::fromStdString(metadata.count("velmor.text.color")
                                                                            ? metadata.at("velmor.text.color")
                                                                            : std::string("#000000")))
                                             .rgb())
                << name;
        }
        // The ink box is measured inside the buffer, so the outline box moves there too: with
        // origin (12, 19), a left edge at 14 becomes 2. One pixel of slack covers antialiased
        // edges, since a partly covered pixel counts as a whole one in the ink box.
        outline_box.translate(-origin);
        EXPECT_NEAR(outline_box.left(), ink->x, 1.0) << name;
        EXPECT_NEAR(outline_box.top(), ink->y, 1.0) << name;
        EXPECT_NEAR(outline_box.right(), ink->x + ink->width, 1.0) << name;
        EXPECT_NEAR(outline_box.bottom(), ink->y + ink->height, 1.0) << name;
        const double rendered_ink = static_cast<double>(alpha_sum(rendered->pixels));
        // Equal boxes would not reveal a letter whose inner hole was filled in, so the total
        // coverage must agree as well, within 3 percent.
        EXPECT_NEAR(static_cast<double>(alpha_sum(filled)) / rendered_ink, 1.0, 0.03) << name;
    }
}

TEST(TextLayerOutlines, WarpedTextIsBentThroughItsMesh) {
    Metadata warped = liberation("Arc");
    warped["velmor.text.warp"] = "warpArc Hrzn 50 0 0 0 0 0 0 0";
    std::string error;
    const auto flat = text_layer_outlines(text_layer(liberation("Arc")), &error);
    const auto bent = text_layer_outlines(text_layer(warped), &error);
    ASSERT_TRUE(flat && bent) << error;
    // Warping moves points but keeps the number and order of paints, which lets the loop below
    // pair them by index.
    ASSERT_EQ(flat->paints.size(), bent->paints.size());
    EXPECT_TRUE(bent->note.empty());
    QRectF flat_box;
    QRectF bent_box;
    for (std::size_t i = 0; i < flat->paints.size(); ++i) {
        flat_box = flat_box.united(flat->paints[i].path.boundingRect());
        bent_box = bent_box.united(bent->paints[i].path.boundingRect());
        EXPECT_EQ(flat->paints[i].color, bent->paints[i].color);
    }
    // An arc lifts the ends of the line: the bent outlines are taller.
    EXPECT_GT(bent_box.height(), flat_box.height() + 5.0);
    // Placed as inline editing places warped text: its ink starts at the layer's corner.
    EXPECT_NEAR(bent_box.left(), 10.0, 3.0);
    EXPECT_NEAR(bent_box.top(), 20.0, 3.0);

    Metadata unknown = liberation("Arc");
    // A warp name that is not recognised gives no outlines and an error, instead of falling back
    // to the unbent text.
    unknown["velmor.text.warp"] = "warpSpiral Hrzn 50 0 0 0 0 0 0 0";
    EXPECT_FALSE(text_layer_outlines(text_layer(unknown), &error));
    EXPECT_EQ(error, "the warp could not be applied");
}

TEST(TextLayerOutlines, MissingFontsAreNotedAndStillOutlined) {
    std::string error;
    // Qt replaces a missing family with another font, so outlines still come back; the note must
    // name the family that was asked for.
    const auto outlines = text_layer_outlines(
        text_layer({{"velmor.text", "Hi"}, {"velmor.text.font", "No Such Family Q"}}), &error);
    ASSERT_TRUE(outlines) << error;
    EXPECT_NE(outlines->note.find("No Such Family Q"), std::string::npos) << outlines->note;
    EXPECT_FALSE(outlines->paints.empty());
}

TEST(MapOutlinePath, SegmentsAreCutByLengthUpToSixtyFourPieces) {
    const auto identity = [](QPointF p) { return p; };
    struct Case {
        double length;
        double tolerance;
        int pieces;
    };
    // The piece count follows length divided by tolerance, with at least 1 and at most 64 pieces:
    // 8 / 4 gives 2, 3 / 4 gives 1, and 1000 / 4 = 250 is cut to 64. The small tolerance of 0.1
    // does not give 100 pieces for a length of 10 but 20, each 0.5 long.
    const Case cases[] = {{3, 4, 1}, {1000, 4, 64}, {10, 0.1, 20}, {8, 4, 2}};
    for (const Case& c : cases) {
        QPainterPath line(QPointF(0, 0));
        line.lineTo(c.length, 0);
        const QPainterPath mapped = map_outline_path(line, identity, c.tolerance);
        // A move, then three elements per cubic.
        EXPECT_EQ(mapped.elementCount(), 1 + 3 * c.pieces) << c.length;
        EXPECT_EQ(mapped.currentPosition(), QPointF(c.length, 0));
    }
}

TEST(MapOutlinePath, ZeroLengthLinesVanishAndCurvesBend) {
    QPainterPath path(QPointF(0, 0));
    path.lineTo(0, 0);
    path.lineTo(40, 0);
    path.setFillRule(Qt::WindingFill);
    // Adds 0.01 * x * x to y, so the end of the 40 px line lands at y = 0.01 * 1600 = 16.
    const auto bend = [](QPointF p) { return QPointF(p.x(), p.y() + 0.01 * p.x() * p.x()); };
    const QPainterPath mapped = map_outline_path(path, bend, 4);
    EXPECT_EQ(mapped.fillRule(), Qt::WindingFill);
    // The line of 40 at tolerance 4 gives 10 pieces; the zero-length line before it adds none.
    EXPECT_EQ(mapped.elementCount(), 1 + 3 * 10);
    // Half way along, the bent line passes through the mapped point.
    const QPointF middle = mapped.pointAtPercent(0.5);
    // The expected y is computed from the point's own x, because half of the bent length need not
    // lie at x = 20.
    EXPECT_NEAR(middle.y(), bend(QPointF(middle.x(), 0)).y(), 0.05);
    EXPECT_EQ(mapped.currentPosition(), QPointF(40, 16));
}

// ---- outlines as vector shapes ----

QPainterPath rect_path(double x, double y, double w, double h, bool clockwise) {
    // Orientation is as seen on screen, with y growing downward: right, down, left is clockwise.
    // It sets the sign of the contour's winding, which is what separates a hole from an outer
    // contour in the tests below.
    QPainterPath p(QPointF(x, y));
    if (clockwise) {
        p.lineTo(x + w, y);
        p.lineTo(x + w, y + h);
        p.lineTo(x, y + h);
    } else {
        p.lineTo(x, y + h);
        p.lineTo(x + w, y + h);
        p.lineTo(x + w, y);
    }
    p.closeSubpath();
    return p;
}

// The subpaths one after the other, as a glyph run gives them.
QPainterPath join(std::initializer_list<QPainterPath> parts) {
    QPainterPath out;
    for (const QPainterPath& part : parts) {
        out.addPath(part);
    }
    return out;
}

// Lists the group of each subpath in emitted order with repeats kept, so one comparison checks
// both order and grouping.
std::vector<std::int32_t> groups_of(const VectorPath& path) {
    std::vector<std::int32_t> out;
    for (const PathSubpath& s : path.subpaths) {
        out.push_back(s.shape_group);
    }
    return out;
}

TEST(OutlineSubpaths, ContoursGroupByWhereTheFillBeginsAndEnds) {
    struct Case {
        const char* name;
        QPainterPath path;
        std::vector<std::int32_t> groups;  // per emitted subpath
        std::vector<double> first_x;       // first anchor x per emitted subpath
    };
    // Going inward, the outer rectangle raises the winding number from 0 to 1, the hole lowers it
    // to 0 and the island raises it to 1 again. The inner clockwise square goes from 1 to 2, where
    // the fill neither begins nor ends, so it is dropped.
    const QPainterPath outer = rect_path(0, 0, 100, 100, true);
    const QPainterPath hole = rect_path(20, 20, 60, 60, false);
    const QPainterPath island = rect_path(40, 40, 20, 20, true);
    const QPainterPath same_way = rect_path(30, 30, 10, 10, true);
    const QPainterPath beside = rect_path(200, 0, 50, 50, true);
    const Case cases[] = {
        {"an O: outer and hole", join({outer, hole}), {0, 0}, {0, 20}},
        {"same orientation inside is dropped", join({outer, same_way}), {0}, {0}},
        {"island in a hole joins the outer group", join({outer, hole, island}), {0, 0, 0}, {0, 20, 40}},
        {"two glyphs side by side", join({outer, beside}), {0, 1}, {0, 200}},
        {"hole listed before its outer", join({hole, outer, beside}), {0, 0, 1}, {0, 20, 200}},
    };
    for (const Case& c : cases) {
        VectorPath path;
        std::vector<std::int32_t> added;
        append_outline_subpaths(c.path, path, &added);
        EXPECT_EQ(groups_of(path), c.groups) << c.name;
        ASSERT_EQ(path.subpaths.size(), c.first_x.size()) << c.name;
        for (std::size_t i = 0; i < path.subpaths.size(); ++i) {
            // The first x identifies each rectangle, which shows that an outer contour is emitted
            // before its hole even when the input lists the hole first: 0 comes before 20.
            EXPECT_DOUBLE_EQ(path.subpaths[i].anchors.front().x, c.first_x[i]) << c.name << " " << i;
            EXPECT_TRUE(path.subpaths[i].closed);
            // Holes carry unite as well; the shared group number is what ties them to their outer
            // contour.
            EXPECT_EQ(path.subpaths[i].operation, PathCombineOp::unite);
        }
        // Group numbers never fall in these cases, so removing adjacent repeats is enough: {0, 0,
        // 1} becomes {0, 1}.
        std::vector<std::int32_t> distinct = c.groups;
        distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
        EXPECT_EQ(added, distinct) << c.name;
    }
}

TEST(OutlineSubpaths, GroupsContinueFromThePathsNextGroupAndDuplicatesDrop) {
    VectorPath path;
    // The existing subpath has group 4, so the appended contour must get 5 and not start again at
    // 0.
    path.subpaths.push_back(PathSubpath{{PathAnchor{}, PathAnchor{1, 0, 1, 0, 1, 0}}, true, PathCombineOp::unite, 4});
    // The closing line repeats the first point; curves keep their handles.
    QPainterPath shape(QPointF(0, 0));
    shape.lineTo(10, 0);
    shape.cubicTo(20, 0, 20, 10, 10, 10);
    shape.lineTo(0, 10);
    shape.lineTo(0, 0);
    append_outline_subpaths(shape, path, nullptr);
    ASSERT_EQ(path.subpaths.size(), 2u);
    const PathSubpath& added = path.subpaths[1];
    EXPECT_EQ(added.shape_group, 5);
    // Five points are drawn, but the last equals the first and merges with it, which leaves four
    // anchors.
    ASSERT_EQ(added.anchors.size(), 4u);
    EXPECT_EQ(added.anchors[1].out_x, 20);
    EXPECT_EQ(added.anchors[2].in_x, 20);
    EXPECT_EQ(added.anchors[2].in_y, 10);
    // The line and the curve both run along +x at this anchor, yet a join between a straight line
    // and a curve is not marked smooth.
    EXPECT_FALSE(added.anchors[1].smooth);
    // Zero-area and single-point contours vanish.
    VectorPath empty;
    QPainterPath flat(QPointF(0, 0));
    flat.lineTo(10, 0);
    flat.lineTo(0, 0);
    flat.moveTo(5, 5);
    append_outline_subpaths(flat, empty, nullptr);
    EXPECT_TRUE(empty.subpaths.empty());
}

TEST(OutlineSubpaths, TheGlyphOGivesOneGroupOfTwoContours) {
    std::string error;
    const auto outlines = text_layer_outlines(text_layer(liberation("O", "72")), &error);
    ASSERT_TRUE(outlines) << error;
    const VectorPath path = vector_path_from_text_outlines(outlines->paints);
    ASSERT_EQ(path.subpaths.size(), 2u);
    EXPECT_EQ(groups_of(path), (std::vector<std::int32_t>{0, 0}));
    // Each contour is wrapped in a path of its own to get separate bounds. Strict containment in x
    // shows that the outer contour comes first and the hole second.
    const auto outer = VectorPath{{path.subpaths[0]}}.bounds();
    const auto inner = VectorPath{{path.subpaths[1]}}.bounds();
    ASSERT_TRUE(outer && inner);
    EXPECT_LT(outer->min_x, inner->min_x);
    EXPECT_GT(outer->max_x, inner->max_x);
    // Round glyphs keep smooth anchors.
    int smooth = 0;
    for (const PathAnchor& a : path.subpaths[0].anchors) {
        smooth += a.smooth ? 1 : 0;
    }
    EXPECT_GT(smooth, 0);
}

TEST(OutlineShapeContent, EachColourGetsItsPart) {
    const QPainterPath a = rect_path(0, 0, 10, 10, true);
    const QPainterPath b = rect_path(20, 0, 10, 10, true);
    const QPainterPath c = rect_path(40, 0, 10, 10, true);
    struct Case {
        const char* name;
        std::vector<TextOutlinePaint> paints;
        std::vector<std::vector<std::int32_t>> parts;  // empty: no parts
        // The content's own fill, which matches the first paint even when parts carry further
        // colours.
        RgbColor fill;
    };
    const Case cases[] = {
        {"one colour", {{a, Qt::red}, {b, Qt::red}}, {}, {255, 0, 0}},
        {"red then blue", {{a, Qt::red}, {b, Qt::blue}, {c, Qt::red}}, {{0, 2}, {1}}, {255, 0, 0}},
        {"alpha alone does not count", {{a, QColor(0, 0, 255)}, {b, QColor(0, 0, 255, 90)}}, {}, {0, 0, 255}},
    };
    // Each rectangle becomes one group, numbered in paint order, so red, blue, red gives groups 0
    // and 2 to the red part and group 1 to the blue one. Colours that differ only in alpha stay
    // together and need no parts.
    for (const Case& k : cases) {
        const std::optional<VectorShapeContent> content = shape_content_from_text_outlines(k.paints);
        ASSERT_TRUE(content) << k.name;
        EXPECT_EQ(content->fill.kind, VectorFillKind::solid) << k.name;
        EXPECT_EQ(content->fill.color, k.fill) << k.name;
        EXPECT_FALSE(content->stroke.enabled);
        ASSERT_EQ(content->parts.size(), k.parts.size()) << k.name;
        for (std::size_t i = 0; i < k.parts.size(); ++i) {
            EXPECT_EQ(content->parts[i].groups, k.parts[i]) << k.name;
            EXPECT_FALSE(content->parts[i].stroke.enabled);
        }
        if (k.parts.size() == 2) {
            EXPECT_EQ(content->parts[1].fill.color, (RgbColor{0, 0, 255}));
        }
    }
    // An empty path yields no subpath, so there is no shape to return.
    EXPECT_FALSE(shape_content_from_text_outlines({{QPainterPath(), Qt::red}}).has_value());
}

TEST(OutlineShapeContent, ConvertingKeepsTheLayerAndDropsTheText) {
    Metadata metadata = liberation("Ab");
    metadata["velmor.text.color"] = "#00a000";
    // An unrelated key, to show that the conversion keeps metadata which does not describe the
    // text.
    metadata["velmor.note"] = "kept";
    Layer layer = text_layer(metadata);
    layer.set_opacity(0.5f);
    std::string error;
    const auto outlines = text_layer_outlines(layer, &error);
    ASSERT_TRUE(outlines) << error;
    auto content = shape_content_from_text_outlines(outlines->paints);
    ASSERT_TRUE(content);
    convert_text_layer_to_shape(layer, *content, Rect{0, 0, 400, 200}, nullptr);
    EXPECT_FALSE(layer_is_text(layer));
    EXPECT_TRUE(layer_is_vector_shape(layer));
    EXPECT_EQ(layer.metadata().at("velmor.vector.raster_status"), "velmor_raster");
    EXPECT_EQ(layer.metadata().at("velmor.note"), "kept");
    EXPECT_TRUE(layer_vector_block_dirty(layer));
    EXPECT_EQ(layer.name(), "text");
    EXPECT_FLOAT_EQ(layer.opacity(), 0.5f);
    ASSERT_FALSE(layer.pixels().empty());
    // The shape's pixels lie where the outlines are and carry the text colour.
    QRectF box;
    for (const TextOutlinePaint& paint : outlines->paints) {
        box = box.united(paint.path.boundingRect());
    }
    // The pixel bounds are whole numbers while the outline box can be fractional, so the edges may
    // differ by up to one pixel.
    EXPECT_NEAR(layer.bounds().x, box.left(), 1.0);
    EXPECT_NEAR(layer.bounds().y, box.top(), 1.0);
    EXPECT_NEAR(layer.bounds().x + layer.bounds().width, box.right(), 1.0);
}

}  // namespace
}  // namespace velmor::ui
