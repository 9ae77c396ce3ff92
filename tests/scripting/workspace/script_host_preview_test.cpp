/*
 * Exercises the script host's document previews: which part of the canvas is cut out, how it is
 * scaled into the requested box, which pixels come back and which options are refused. Tests add a
 * document to the workspace, keep its id in the fixture and render through it, which also fills in
 * a description of the result. Pixels are compared with a gradient whose values are known by
 * position, or with a separate flatten of the same document. A counter of composites made shows
 * when the host reuses a picture and when it has to build a new one.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/model/layer_fixtures.h"
#include "formats/flatten.h"
#include "scripting/workspace/workspace_fixture.h"

namespace velmor::ui {
namespace {

using workspace_test::WorkspaceFixture;

constexpr std::uint64_t kLayer = 1;

// Opaque pixels whose colour encodes their position, so crops and scales
// can be checked against the document.
Document gradient_document(int width, int height) {
    Document document(width, height, PixelFormat::rgba8());
    Layer layer = test::pixel_layer(kLayer, Rect{0, 0, width, height});
    PixelBuffer& pixels = layer.pixels();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            // The casts keep the low eight bits, so the colours repeat every 256 pixels: column
            // 300 gets red 44. Tests that compare exact positions stay below 256.
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = static_cast<std::uint8_t>(x ^ y);
            p[3] = 255;
        }
    }
    document.add_layer(std::move(layer));
    return document;
}

// The gradient under a half-transparent red square in its top left corner.
Document two_layer_document(int width, int height) {
    Document document = gradient_document(width, height);
    Layer square = test::pixel_layer(kLayer + 1, Rect{0, 0, width / 2, height / 2});
    PixelBuffer& pixels = square.pixels();
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = 255;
            p[3] = 128;
        }
    }
    document.add_layer(std::move(square));
    return document;
}

// The image's rows against the same rectangle of an independent flatten.
bool shows(const QImage& image, const Document& document, const QRect& rect) {
    // This flatten is called directly and not through the host, so a stale picture held by the
    // host cannot agree with itself here.
    const PixelBuffer flat = flatten_document_rgba8(document);
    // Size and format are settled first, because the loop below reads rect.width() * 4 bytes from
    // each row of the image. The rectangle must also lie inside the document, which is not checked
    // here.
    if (image.size() != rect.size() || image.format() != QImage::Format_RGBA8888) {
        return false;
    }
    // Rows are compared one at a time since the flattened buffer is as wide as the document, not
    // as the cut, so the rows of a cut do not follow each other in it.
    for (int y = 0; y < rect.height(); ++y) {
        if (std::memcmp(image.constScanLine(y), flat.pixel(rect.x(), rect.y() + y),
                        static_cast<std::size_t>(rect.width()) * 4) != 0) {
            return false;
        }
    }
    return true;
}

struct Preview : WorkspaceFixture {
    QImage render(const QJsonObject& options) { return host.render_preview(id, options, description); }

    // Returns the message of a refused render, or a fixed text when nothing is thrown, so that an
    // unexpected success shows up as a plain string mismatch. Exceptions other than
    // std::runtime_error pass through to the test framework.
    std::string failure(const QJsonObject& options) {
        try {
            (void)render(options);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no failure";
    }

    std::int64_t id = 0;
    // Starts with a marker that no render writes. A successful render replaces the whole object,
    // while a refused one must leave the marker in place.
    QJsonObject description{{"stale", true}};
};

TEST_F(Preview, ALargeDocumentIsScaledIntoTheDefaultBox) {
    id = add(gradient_document(3000, 2000), QStringLiteral("big")).id;
    const QImage image = render({});
    // The width limits the scale: 1024 / 3000 is about 0.3413, and 2000 times that is 682.67, cut
    // down to 682.
    EXPECT_EQ(image.size(), QSize(1024, 682));
    EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
    EXPECT_EQ(description.keys(),
              (QStringList{"documentId", "height", "offscreen", "rect", "scaleX", "scaleY", "width"}));
    EXPECT_EQ(description["documentId"].toString(), QString::number(id));
    EXPECT_EQ(description["width"].toInteger(), 1024);
    EXPECT_EQ(description["height"].toInteger(), 682);
    EXPECT_NEAR(description["scaleX"].toDouble(), 1024.0 / 3000.0, 1e-12);
    // The reported scales come from the final whole size, not from the common factor: 682 / 2000
    // is 0.341, slightly less than the horizontal 1024 / 3000.
    EXPECT_NEAR(description["scaleY"].toDouble(), 0.341, 1e-12);
    EXPECT_EQ(description["rect"].toObject(), (QJsonObject{{"x", 0}, {"y", 0}, {"width", 3000}, {"height", 2000}}));
    EXPECT_TRUE(description["offscreen"].toBool());
}

TEST_F(Preview, RectanglesAreCutAndScaledByTheBox) {
    id = add(gradient_document(200, 100), QStringLiteral("doc")).id;
    struct Case {
        QJsonObject options;
        QSize size;
        QJsonObject rect;
        double scale_x;
    };
    const QJsonObject small{{"x", 10}, {"y", 10}, {"width", 16}, {"height", 16}};
    // Only the nearest-neighbour scale enlarges: the 16 pixel square grows 64 times to fill the
    // default box of 1024, but keeps its size when the option is false or absent. A rectangle
    // running over the edge is clipped, so 50 by 50 at (190, 95) leaves 10 by 5 on a canvas of 200
    // by 100, and the description reports the clipped one. A limit that is not given keeps its
    // default, so a maxHeight of 1 alone gives a scale of 0.01 and an image of 2 by 1.
    const std::vector<Case> cases = {
        {{{"rect", small}, {"nearestNeighbor", true}}, {1024, 1024}, small, 64.0},
        {{{"rect", small}}, {16, 16}, small, 1.0},
        {{{"rect", small}, {"nearestNeighbor", false}}, {16, 16}, small, 1.0},
        {{{"rect", QJsonObject{{"x", 190}, {"y", 95}, {"width", 50}, {"height", 50}}}},
         {10, 5},
         {{"x", 190}, {"y", 95}, {"width", 10}, {"height", 5}},
         1.0},
        {{{"maxWidth", 50}, {"maxHeight", 50}}, {50, 25}, {{"x", 0}, {"y", 0}, {"width", 200}, {"height", 100}}, 0.25},
        {{{"maxWidth", 4096}, {"maxHeight", 4096}, {"nearestNeighbor", true}},
         {4096, 2048},
         {{"x", 0}, {"y", 0}, {"width", 200}, {"height", 100}},
         20.48},
        {{{"maxHeight", 1}}, {2, 1}, {{"x", 0}, {"y", 0}, {"width", 200}, {"height", 100}}, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.options).toJson(QJsonDocument::Compact).toStdString());
        const QImage image = render(c.options);
        EXPECT_EQ(image.size(), c.size);
        EXPECT_EQ(image.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(description["rect"].toObject(), c.rect);
        EXPECT_DOUBLE_EQ(description["scaleX"].toDouble(), c.scale_x);
        EXPECT_EQ(description["width"].toInteger(), c.size.width());
        EXPECT_EQ(description["height"].toInteger(), c.size.height());
    }
}

TEST_F(Preview, FullSizePixelsAreTheDocumentsStraightRgba) {
    Document document = gradient_document(40, 30);
    // One half-transparent pixel tells straight from premultiplied colour: premultiplied, its red
    // of 200 at alpha 128 would come out near 100. The pointer leads into the document's own
    // buffer, so the writes are done before the document is moved away.
    std::uint8_t* soft = document.find_layer(kLayer)->pixels().pixel(12, 11);
    soft[0] = 200;
    soft[1] = 10;
    soft[2] = 20;
    soft[3] = 128;
    id = add(std::move(document), QStringLiteral("doc")).id;
    const QImage image = render({{"rect", QJsonObject{{"x", 5}, {"y", 6}, {"width", 20}, {"height", 10}}}});
    ASSERT_EQ(image.size(), QSize(20, 10));
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            const uchar* p = image.constScanLine(y) + x * 4;
            // The cut starts at (5, 6), so the soft pixel at (12, 11) of the document is at (7, 5)
            // in the image.
            if (x + 5 == 12 && y + 6 == 11) {
                EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{200, 10, 20, 128}));
            } else {
                EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{x + 5, y + 6, (x + 5) ^ (y + 6), 255}));
            }
        }
    }
    // Rows are tightly packed.
    EXPECT_EQ(image.bytesPerLine(), 20 * 4);
}

TEST_F(Preview, NearestNeighbourEnlargesEveryPixelIntoABlock) {
    id = add(gradient_document(40, 30), QStringLiteral("doc")).id;
    const QImage image = render({{"rect", QJsonObject{{"x", 4}, {"y", 2}, {"width", 4}, {"height", 2}}},
                                 {"maxWidth", 16},
                                 {"maxHeight", 16},
                                 {"nearestNeighbor", true}});
    ASSERT_EQ(image.size(), QSize(16, 8));
    // Four columns enlarged to 16 give blocks of four, and integer division finds the source:
    // output column 5 shows document column 4 + 5 / 4 = 5, and output row 7 shows row 2 + 7 / 4 =
    // 3.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const uchar* p = image.constScanLine(y) + x * 4;
            EXPECT_EQ(p[0], 4 + x / 4);
            EXPECT_EQ(p[1], 2 + y / 4);
        }
    }
}

TEST_F(Preview, RepeatedRendersAreIdentical) {
    id = add(gradient_document(300, 170), QStringLiteral("doc")).id;
    const QJsonObject options{{"maxWidth", 97}, {"maxHeight", 61}};
    const QImage first = render(options);
    const QImage second = render(options);
    ASSERT_EQ(first.size(), second.size());
    // The width is the tighter limit: 97 / 300 is less than 61 / 170, and 170 * 97 / 300 is 54.97,
    // cut down to 54.
    EXPECT_EQ(first.size(), QSize(97, 54));
    EXPECT_EQ(std::memcmp(first.constBits(), second.constBits(), static_cast<std::size_t>(first.sizeInBytes())), 0);
}

// Whole shrinks average blocks of premultiplied pixels, so that no
// premultiplied copy of the whole composite is made; the result stays that
// of the smooth scale.
TEST_F(Preview, SmoothShrinksMatchTheSmoothScaleOfTheComposite) {
    struct Case {
        QSize document;
        QJsonObject options;
        // The largest difference allowed in a single premultiplied byte. Block averaging may round
        // differently from Qt's smooth scale by one, while the cases that use the smooth scale
        // alone have to match exactly.
        int tolerance;
    };
    const std::vector<Case> cases = {
        {{400, 300}, {{"maxWidth", 100}}, 1},                      // blocks of four
        {{400, 300}, {{"maxWidth", 97}}, 0},                       // not a whole shrink: the smooth scale alone
        {{300, 170}, {{"maxWidth", 150}, {"maxHeight", 150}}, 1},  // blocks of two
        {{401, 299}, {{"maxWidth", 97}}, 0},                       // no whole blocks: the smooth scale alone
        {{300, 170}, {{"maxWidth", 200}, {"maxHeight", 200}}, 0},  // less than twice smaller: the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.options).toJson(QJsonDocument::Compact).toStdString());
        Document document = gradient_document(c.document.width(), c.document.height());
        PixelBuffer& pixels = document.find_layer(kLayer)->pixels();
        for (int y = 0; y < c.document.height(); ++y) {
            for (int x = 0; x < c.document.width(); ++x) {
                // Alpha varies from pixel to pixel, because on an opaque picture straight and
                // premultiplied averaging would give the same result and the test could not tell
                // them apart.
                pixels.pixel(x, y)[3] = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
            }
        }
        // Flattened before the document is moved into the workspace. The QImage below only wraps
        // this buffer without copying it, so the buffer has to outlive that image.
        const PixelBuffer flat = flatten_document_rgba8(document);
        id = add(std::move(document), QStringLiteral("doc")).id;
        // Both sides are compared premultiplied. At low alpha a rounding step of one becomes a
        // large step in straight colour: at alpha 1 a channel can only be 0 or 255 after
        // conversion back.
        const QImage image = render(c.options).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const QImage whole(flat.data().data(), flat.width(), flat.height(), static_cast<qsizetype>(flat.stride_bytes()),
                           QImage::Format_RGBA8888);
        const QImage expected = whole.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                    .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        ASSERT_EQ(image.size(), expected.size());
        int worst = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int i = 0; i < image.width() * 4; ++i) {
                worst = std::max(worst, std::abs(image.constScanLine(y)[i] - expected.constScanLine(y)[i]));
            }
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// A transparent pixel gives no colour to the block it is averaged into.
TEST_F(Preview, ShrinkingAveragesColourByCoverage) {
    // Halving the size turns each block of two by two pixels into one. The left block has two
    // opaque red pixels beside two with no coverage, so its alpha is 510 / 4, rounded to 128; the
    // right one has 128 / 4 = 32. The colours stay at 255, where a plain average of straight
    // values would darken them to about half.
    Document document(4, 2, PixelFormat::rgba8());
    Layer layer = test::pixel_layer(kLayer, Rect{0, 0, 4, 2});
    for (int y = 0; y < 2; ++y) {
        std::uint8_t* left = layer.pixels().pixel(0, y);
        left[0] = 255;
        left[3] = 255;
        std::uint8_t* right = layer.pixels().pixel(2, y);
        right[2] = 255;
        right[3] = 64;
    }
    document.add_layer(std::move(layer));
    id = add(std::move(document), QStringLiteral("doc")).id;
    const QImage image = render({{"maxWidth", 2}, {"maxHeight", 2}});
    ASSERT_EQ(image.size(), QSize(2, 1));
    const uchar* p = image.constScanLine(0);
    EXPECT_EQ(std::vector<int>(p, p + 8), (std::vector<int>{255, 0, 0, 128, 0, 0, 255, 32}));
}

TEST_F(Preview, AnUnchangedDocumentIsCompositedOnceForEveryCut) {
    id = add(two_layer_document(60, 40), QStringLiteral("doc")).id;
    const Document& document = window.session_with_id(id)->document;
    // The counter is read as a base, so the checks count only the composites made from here on.
    const std::uint64_t made = host.preview_composites_made();
    const QImage first = render({{"maxWidth", 16}});
    const QImage again = render({{"maxWidth", 16}});
    // Two equal requests add one composite, so the second was served from the picture made for the
    // first.
    EXPECT_EQ(host.preview_composites_made(), made + 1);
    ASSERT_EQ(again.size(), QSize(16, 10));
    EXPECT_EQ(std::memcmp(first.constBits(), again.constBits(), static_cast<std::size_t>(first.sizeInBytes())), 0);

    // Other cuts and scales of the same picture come from the same composite.
    const QRect rect(20, 10, 24, 18);
    const QImage cut = render({{"rect", QJsonObject{{"x", 20}, {"y", 10}, {"width", 24}, {"height", 18}}}});
    EXPECT_TRUE(shows(cut, document, rect));
    EXPECT_TRUE(shows(render({}), document, QRect(0, 0, 60, 40)));
    EXPECT_EQ(render({{"maxWidth", 30}, {"nearestNeighbor", true}}).size(), QSize(30, 20));
    EXPECT_EQ(host.preview_composites_made(), made + 1);
    // A preview kept by its caller does not change with the next one.
    EXPECT_TRUE(shows(cut, document, rect));
}

TEST_F(Preview, EveryChangeOfTheDocumentGivesANewCorrectPreview) {
    // The changes run in order on one document and build on each other: undo and redo act on the
    // blend mode set just before them, and the resize comes last because it changes the canvas
    // size.
    DocumentSession& session = add(two_layer_document(40, 30), QStringLiteral("doc"));
    id = session.id;
    const QString layer = QStringLiteral("app.getDocument('%1').getLayer('2')").arg(id);
    // The source is captured by value, since the returned function runs later, when the temporary
    // string passed in is gone.
    const auto script = [&](const QString& source) { return [this, source] { EXPECT_TRUE(run(source)); }; };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"a pixel edit", script(layer + QStringLiteral(".fillRect(0, 0, 6, 5, '#00ff00');"))},
        {"hiding a layer", script(layer + QStringLiteral(".visible = false;"))},
        // As the layers panel does: no revision moves.
        {"showing it in the window",
         [&] {
             // The layer is changed directly and the canvas is told about it, without going
             // through a script. A check of document revisions alone would miss this and return
             // the picture with the layer still hidden.
             session.document.find_layer(kLayer + 1)->set_visible(true);
             session.canvas->layer_visibility_changed(kLayer + 1);
         }},
        {"the opacity", script(layer + QStringLiteral(".opacity = 30;"))},
        {"the blend mode", script(layer + QStringLiteral(".blendMode = 'multiply';"))},
        {"undo", [&] { window.undo(); }},
        {"redo", [&] { window.redo(); }},
        {"a new layer",
         script(QStringLiteral("app.getDocument('%1').addLayer('top').fillRect(30, 20, 5, 5, '#0000ff');").arg(id))},
        {"resizing the image", [&] { EXPECT_TRUE(host.resize_session_image(id, 20, 15, 0)); }},
    };
    // Asked for at its own size, the nearest-neighbour scale is the cut itself.
    const QJsonObject same_size{{"rect", QJsonObject{{"x", 0}, {"y", 0}, {"width", 8}, {"height", 8}}},
                                {"maxWidth", 8},
                                {"maxHeight", 8},
                                {"nearestNeighbor", true}};
    const QImage kept = render(same_size);
    // QImage shares its data between plain copies, so only copy() gives separate pixels. The
    // comparison at the end of the test would otherwise hold even if a later render had written
    // into the kept image.
    const QImage kept_copy = kept.copy();
    QImage previous = render({});
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Read before the change is applied, so a composite made during the change itself would
        // count as well. The change and the render after it must together make exactly one.
        const std::uint64_t made = host.preview_composites_made();
        change.apply();
        const QImage image = render({});
        EXPECT_EQ(host.preview_composites_made(), made + 1);
        // Looked up again after each change, so the expected size follows the resize from 40 by 30
        // to 20 by 15.
        const Document& document = window.session_with_id(id)->document;
        EXPECT_TRUE(shows(image, document, QRect(0, 0, document.width(), document.height())));
        // Guards the test itself: a change that left the picture as it was could not reveal a
        // stale preview.
        EXPECT_NE(image, previous);
        previous = image;
    }
    EXPECT_EQ(previous.size(), QSize(20, 15));
    EXPECT_EQ(kept, kept_copy);
}

TEST_F(Preview, ASliverStillGivesAnImageOfOnePixel) {
    id = add(gradient_document(3000, 2), QStringLiteral("doc")).id;
    const QImage image = render({});
    // Scaled by 1024 / 3000, two rows come to 0.68, which would be cut down to zero. The height is
    // held at one, because a QImage with no rows is a null image.
    EXPECT_EQ(image.size(), QSize(1024, 1));
    EXPECT_FALSE(image.isNull());
}

TEST_F(Preview, BadOptionsAreRefusedWithTheirMessages) {
    id = add(gradient_document(20, 20), QStringLiteral("doc")).id;
    const std::string dimensions = "Preview dimensions must be integers from 1 to 4096.";
    const std::string invalid_rect = "Invalid preview rectangle.";
    const QJsonObject good{{"x", 1}, {"y", 1}, {"width", 2}, {"height", 2}};
    // Takes the good rectangle and replaces one member, or adds it when the key is new, so each
    // case differs from a valid request in one place.
    const auto with = [&](const char* key, QJsonValue value) {
        QJsonObject rect = good;
        rect[QLatin1String(key)] = value;
        return QJsonObject{{"rect", rect}};
    };
    struct Case {
        QJsonObject options;
        std::string message;
    };
    // Some cases hold two mistakes to pin the order of the checks: an unknown option is reported
    // before a bad dimension, and a bad dimension before a bad rectangle. A malformed rectangle
    // also differs from one that misses the canvas: a height of 1000001 is invalid, while a width
    // of 0, or an x of 20 on a canvas 20 wide, is well formed but covers no pixel.
    const std::vector<Case> cases = {
        {{{"scale", 2}}, "Unknown preview option: scale"},
        {{{"maxWidth", 0}, {"zoom", 1}}, "Unknown preview option: zoom"},
        {{{"maxWidth", 0}}, dimensions},
        {{{"maxWidth", 4097}}, dimensions},
        {{{"maxWidth", 100.5}}, dimensions},
        {{{"maxWidth", "200"}}, dimensions},
        {{{"maxHeight", -3}}, dimensions},
        {{{"maxHeight", QJsonValue::Null}}, dimensions},
        {{{"maxHeight", 0}, {"rect", 5}}, dimensions},
        {with("x", -5), invalid_rect},
        {with("width", 2.5), invalid_rect},
        {with("y", "1"), invalid_rect},
        {with("height", 1000001), invalid_rect},
        {with("depth", 1), invalid_rect},
        {{{"rect", QJsonObject{{"x", 1}, {"y", 1}, {"width", 2}}}}, invalid_rect},
        {{{"rect", QJsonArray{1, 1, 2, 2}}}, invalid_rect},
        {{{"rect", QJsonObject{{"x", 1}, {"y", 1}, {"width", 2}, {"h", 2}}}}, invalid_rect},
        {with("width", 0), "The preview rectangle is outside the canvas."},
        {with("x", 20), "The preview rectangle is outside the canvas."},
        {{{"rect", QJsonObject{{"x", 1000000}, {"y", 1000000}, {"width", 1000000}, {"height", 1000000}}}},
         "The preview rectangle is outside the canvas."},
        {{{"nearestNeighbor", 1}}, "nearestNeighbor must be a boolean."},
        {{{"nearestNeighbor", "true"}, {"rect", good}}, "nearestNeighbor must be a boolean."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.options).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(failure(c.options), c.message);
        // The marker is still there after each refusal, so a failed render writes no part of the
        // description.
        EXPECT_EQ(description, (QJsonObject{{"stale", true}}));
    }
}

TEST_F(Preview, AClosedDocumentIsRefused) {
    id = add(gradient_document(20, 20), QStringLiteral("doc")).id;
    ASSERT_TRUE(host.close_session(id));
    EXPECT_EQ(failure({}), "The document is no longer open.");
    id = 0;
    // The unknown option is not what gets reported here: the document is looked up before the
    // options are checked.
    EXPECT_EQ(failure({{"scale", 1}}), "The document is no longer open.");
}

TEST_F(Preview, RenderingChangesNothingAnAgentCouldSee) {
    DocumentSession& session = add(gradient_document(50, 40), QStringLiteral("doc"));
    id = session.id;
    // The fingerprint is taken after the document is added, so only the render stands between the
    // two readings.
    const QString before = host.automation_fingerprint(false);
    (void)render({{"maxWidth", 10}});
    EXPECT_EQ(host.automation_fingerprint(false), before);
    // Rendering must not leave an undo step either, or the user's next undo would appear to do
    // nothing.
    EXPECT_TRUE(session.history.undo_states.empty());
}

}  // namespace
}  // namespace velmor::ui
