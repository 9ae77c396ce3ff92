/*
 * Drives the document's geometry, bit depth and colour profile calls from scripts and checks the
 * resulting pixels, bounds and undo counts. The fixture opens a small ramp document whose colours
 * encode their own coordinates, so a pixel read after a crop tells which source pixel it came
 * from. Tests that need a background, a border, deep samples or smart filter data open further
 * documents beside it. Scripts hand back joined strings, and a thrown error arrives as text
 * starting with "error: ", so both outcomes are compared the same way.
 */
#include "scripting/objects/script_document_object.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>

#include <QTemporaryDir>

#include "core/model/layer_locks.h"
#include "core/model/sample_access.h"
#include "scripting/objects/script_objects_fixture.h"

namespace velmor::ui {
namespace {

using test::filled_layer;

// One RGBA layer whose pixel (x, y) has red 10·x and green 10·y, over the
// whole 8 × 6 canvas.
Layer ramp_layer(std::uint64_t id, Rect bounds) {
    // The factor of 10 fits a byte only for coordinates up to 25. Pixel (7, 5) is (70, 50, 128,
    // 255), the colour that the depth and profile tests follow.
    PixelBuffer pixels(bounds.width, bounds.height, PixelFormat::rgba8());
    for (int y = 0; y < bounds.height; ++y) {
        for (int x = 0; x < bounds.width; ++x) {
            std::uint8_t* p = pixels.pixel(x, y);
            p[0] = static_cast<std::uint8_t>(10 * x);
            p[1] = static_cast<std::uint8_t>(10 * y);
            p[2] = 128;
            p[3] = 255;
        }
    }
    Layer layer(id, "Ramp", std::move(pixels));
    layer.set_bounds(bounds);
    return layer;
}

Document ramp_document() {
    Document document(8, 6, PixelFormat::rgba8());
    document.add_layer(ramp_layer(1, Rect{0, 0, 8, 6}));
    return document;
}

// A locked opaque RGB background under a small layer.
Document background_document(int width, int height) {
    // The background has three channels, so reads from it copy three bytes and cannot go through
    // rgba(). It starts out covering the whole canvas, because the resize tests turn on whether it
    // still does afterwards.
    Document document(width, height, PixelFormat::rgba8());
    Layer background = filled_layer(1, "Background", Rect{0, 0, width, height}, PixelFormat::rgb8(), 40);
    background.set_lock_flags(kLayerLockPosition);
    document.add_layer(std::move(background));
    document.add_layer(filled_layer(2, "Dot", Rect{0, 0, 2, 2}, PixelFormat::rgba8(), 255));
    return document;
}

// Coordinates count from the top-left corner of the layer's own buffer, not of the canvas. The
// copy takes four bytes, so the layer must hold 8-bit samples in four channels; the depth tests
// convert back to 8 bits before they call this.
std::array<std::uint8_t, 4> rgba(const Layer& layer, int x, int y) {
    std::array<std::uint8_t, 4> out{};
    std::memcpy(out.data(), std::as_const(layer).pixels().pixel(x, y), 4);
    return out;
}

// Opens the ramp document before each test and keeps its session id for script() and layer(). The
// deep editing override is set through a free function and would outlast the test, so the
// destructor clears it even when an assertion ends a test early. layer() needs an id that exists
// in the ramp document, and tests call it again after each script instead of holding the
// reference.
struct GeometryScripts : test::ScriptObjectsTest {
    std::int64_t id = 0;
    GeometryScripts() { id = add_document(ramp_document()); }
    ~GeometryScripts() override { set_deep_editing_override(std::nullopt); }
    QString script(const QString& body) { return text(id, body); }
    Layer& layer(std::uint64_t layer_id) { return *document(id).find_layer(layer_id); }
};

// All rows run against the one ramp document, so a row that changed it would also upset the rows
// after it. That is why the undo count and the width are checked after each call and not once at
// the end.
TEST_F(GeometryScripts, RefusalsComeBeforeTheUndoStepAndChangeNothing) {
    struct Case {
        const char* call;
        const char* message;
    };
    // Limits are tried just past the edge, such as 30001 for 30000 and 256 for 255. Other rows
    // show that method names are case-sensitive ('Bicubic' is refused), that the string '3' is not
    // turned into a number, and that NaN is not taken as a coordinate.
    const Case cases[] = {
        {"doc.resizeImage(30001, 10)", "resizeImage needs a size between 1 and 30000."},
        {"doc.resizeImage(4, 0)", "resizeImage needs a size between 1 and 30000."},
        {"doc.resizeImage(4, 4, {method: 'Bicubic'})",
         "resizeImage method must be one of \"automatic\", \"nearest\", \"bilinear\", \"bicubic\", "
         "\"bicubicSmoother\", \"bicubicSharper\"."},
        {"doc.resizeCanvas(30001, 4)", "resizeCanvas needs a size between 1 and 30000."},
        {"doc.resizeCanvas(20, 20, {anchor: 'center', x: 1})", "resizeCanvas takes an anchor or x and y, not both."},
        {"doc.resizeCanvas(20, 20, {x: 30000.5})", "resizeCanvas x must be a number between -30000 and 30000."},
        {"doc.resizeCanvas(20, 20, {y: '3'})", "resizeCanvas y must be a number between -30000 and 30000."},
        {"doc.resizeCanvas(20, 20, {color: 'red'})", "resizeCanvas: unknown option color."},
        {"doc.resizeCanvas(20, 20, {anchor: 'middle'})",
         "resizeCanvas anchor must be one of \"topLeft\", \"top\", \"topRight\", \"left\", \"center\", \"right\", "
         "\"bottomLeft\", \"bottom\", \"bottomRight\"."},
        {"doc.resizeCanvas(20, 20, {fill: 'nope'})", "Invalid color: nope (use \"#rrggbb\" or a named color)"},
        {"doc.convertBitDepth(12)", "convertBitDepth takes 8, 16 or 32."},
        {"doc.convertToProfile('sRGB', 5)", "convertToProfile options must be an object."},
        {"doc.convertToProfile('sRGB', {intent: 'relative'})",
         "intent must be \"perceptual\", \"relative-colorimetric\", \"saturation\" or \"absolute-colorimetric\"."},
        {"doc.convertToProfile('sRGB', {blackPointCompensation: 1})", "blackPointCompensation must be true or false."},
        {"doc.convertToProfile('/no/such.icc')",
         "convertToProfile takes \"sRGB\" or the path of an RGB profile file: /no/such.icc"},
        {"doc.crop(0, 0, 0, 5)", "crop needs a positive size."},
        {"doc.perspectiveCrop([[0, 0], [1, 0], [1, 1]])",
         "perspectiveCrop needs four corners: [[x, y], [x, y], [x, y], [x, y]] or four {x, y} points."},
        {"doc.perspectiveCrop([[0, 0], [1, 0, 3], [1, 1], [0, 1]])",
         "perspectiveCrop needs four corners: [[x, y], [x, y], [x, y], [x, y]] or four {x, y} points."},
        {"doc.perspectiveCrop([[0, 0], {x: NaN, y: 0}, [1, 1], [0, 1]])",
         "perspectiveCrop needs four corners: [[x, y], [x, y], [x, y], [x, y]] or four {x, y} points."},
        {"doc.perspectiveCrop([[0, 0], [4, 0], [4, 4], [0, 4]], {width: 0})",
         "perspectiveCrop options are {width, height, resolution}: sizes from 1 to 300000, resolution 0 or more."},
        {"doc.perspectiveCrop([[0, 0], [4, 0], [4, 4], [0, 4]], {height: 300001})",
         "perspectiveCrop options are {width, height, resolution}: sizes from 1 to 300000, resolution 0 or more."},
        {"doc.trim(5)", "trim options must be an object."},
        {"doc.trim({basedOn: 'corner'})", "trim basedOn must be one of \"transparent\", \"topLeft\", \"bottomRight\"."},
        {"doc.trim({tolerance: 256})", "trim tolerance must be a number from 0 to 255."},
        {"gone.crop(0, 0, 1, 1)", "The document is no longer open."},
        // Values nested too deeply to be turned into text are refused, not followed.
        {"var a = []; for (var i = 0; i < 100000; ++i) a = [a]; doc.resizeImage(4, 4, {method: a})",
         "resizeImage method must be one of \"automatic\", \"nearest\", \"bilinear\", \"bicubic\", "
         "\"bicubicSmoother\", \"bicubicSharper\"."},
        {"var a = []; for (var i = 0; i < 100000; ++i) a = [a]; doc.trim({tolerance: a})",
         "trim tolerance must be a number from 0 to 255."},
    };
    for (const Case& c : cases) {
        // A call that gets accepted returns 'no error', which lacks the "error: " prefix, so the
        // comparison fails and prints the call.
        EXPECT_EQ(script(QStringLiteral("%1; return 'no error';").arg(QLatin1String(c.call))),
                  QStringLiteral("error: ") + QString::fromUtf8(c.message))
            << c.call;
        EXPECT_EQ(undo_steps(id), 0u) << c.call;
        EXPECT_EQ(document(id).width(), 8) << c.call;
    }
}

TEST_F(GeometryScripts, ResizeImageResamplesAndTheSameSizeTakesNoStep) {
    EXPECT_EQ(script("doc.resizeImage(8, 6); return doc.width;"), QStringLiteral("8"));
    // The resize to the present size left the history empty, so the bilinear resize that follows
    // is the first step and the count after it must be exactly 1.
    EXPECT_EQ(undo_steps(id), 0u);
    // Halving bilinearly weighs 1/8, 3/8, 3/8, 1/8: red columns 10, 20, 30,
    // 40 give 25 in the second output pixel; at the edge the weights that
    // fall outside are dropped and the rest renormalised (0, 10, 20 by 3/7,
    // 3/7, 1/7).
    EXPECT_EQ(script("doc.resizeImage(4, 3, {method: 'bilinear'}); return [doc.width, doc.height].join();"),
              QStringLiteral("4,3"));
    EXPECT_EQ(undo_steps(id), 1u);
    // Red is (10 + 3·20 + 3·30 + 40) / 8 = 25, and green gets the same from rows 1 to 4. The
    // constant blue stays at 128 only if the weights add up to one.
    EXPECT_EQ(rgba(layer(1), 1, 1), (std::array<std::uint8_t, 4>{25, 25, 128, 255}));
    // (3·0 + 3·10 + 1·20) / 7 is about 7.14, which rounds to 7.
    EXPECT_EQ(rgba(layer(1), 0, 0), (std::array<std::uint8_t, 4>{7, 7, 128, 255}));
    EXPECT_EQ(layer(1).bounds(), (Rect{0, 0, 4, 3}));
    // Nearest from 4 to 2 picks source columns 1 and 3.
    EXPECT_EQ(script("doc.resizeImage(2, 3, {method: 'nearest', other: 1}); return doc.width;"), QStringLiteral("2"));
    // Read before the undo, because the two-column result is gone after it. The call above also
    // shows that resizeImage ignores the unknown option "other", whereas resizeCanvas refuses an
    // option it does not know.
    const std::uint8_t second = rgba(layer(1), 1, 0)[0];
    EXPECT_EQ(script("doc.undo(); return doc.width;"), QStringLiteral("4"));
    // The undo has restored the four-column layer, so its column 3 is there again to compare with.
    const std::uint8_t column3 = rgba(layer(1), 3, 0)[0];
    EXPECT_EQ(second, column3);
}

TEST_F(GeometryScripts, ResizeCanvasPlacesTheOldCanvasByAnchorOrOffset) {
    const std::int64_t wide = add_document(background_document(100, 10));
    EXPECT_EQ(text(wide, "doc.resizeCanvas(201, 10, {anchor: 'center', fill: '#ff0000'}); return doc.width;"),
              QStringLiteral("201"));
    const Document& grown = document(wide);
    // 101 / 2 truncated: the content moves 50 pixels right.
    EXPECT_EQ(grown.find_layer(2)->bounds(), (Rect{50, 0, 2, 2}));
    const Layer& background = grown.layers().front();
    ASSERT_NE(background_layer(grown.layers(), 201, 10), nullptr);
    // The background is extended to the new canvas instead of being shifted like the small layer,
    // so its buffer coordinates equal canvas coordinates in the reads below.
    EXPECT_EQ(background.bounds(), (Rect{0, 0, 201, 10}));
    // The old canvas now spans columns 50 to 149. Column 10 is therefore new and shows the red
    // fill, while column 100 still shows the old grey of 40.
    std::array<std::uint8_t, 3> left{};
    std::memcpy(left.data(), std::as_const(background).pixels().pixel(10, 5), 3);
    EXPECT_EQ(left, (std::array<std::uint8_t, 3>{255, 0, 0}));
    std::memcpy(left.data(), std::as_const(background).pixels().pixel(100, 5), 3);
    EXPECT_EQ(left, (std::array<std::uint8_t, 3>{40, 40, 40}));

    // An offset with an undefined y; the selection moves with the content.
    EXPECT_EQ(script("doc.selection.selectRect(1, 1, 2, 2); doc.resizeCanvas(30, 30, {x: 10, y: undefined});"
                     "var b = doc.selection.bounds; return [b.x, b.y, b.width, b.height].join();"),
              QStringLiteral("11,1,2,2"));
    // An ordinary layer is shifted and keeps its 8 × 6 size. Its y stays 0 because an undefined
    // offset counts as none.
    EXPECT_EQ(layer(1).bounds(), (Rect{10, 0, 8, 6}));
}

// Without options the old content stays at the origin. A 10 × 10 background cannot cover 20 × 12,
// so it turns into an ordinary layer: it gets a new name and loses the position lock, but its
// bounds stay as they were.
TEST_F(GeometryScripts, ResizeCanvasWithoutOptionsReleasesABackgroundThatNoLongerCovers) {
    const std::int64_t other = add_document(background_document(10, 10));
    EXPECT_EQ(text(other, "doc.resizeCanvas(20, 12); return doc.width;"), QStringLiteral("20"));
    const Layer& former = document(other).layers().front();
    EXPECT_EQ(former.name(), "Layer 0");
    EXPECT_EQ(former.lock_flags() & kLayerLockPosition, 0u);
    EXPECT_EQ(former.bounds(), (Rect{0, 0, 10, 10}));
}

TEST_F(GeometryScripts, ResizeCanvasWithOptionsRefusesSmartFilters) {
    Document filtered = ramp_document();
    // One default-constructed block in the store is enough for the document to count as having
    // smart filters.
    filtered.metadata().smart_filter_effects_store.blocks.push_back({});
    const std::int64_t other = add_document(std::move(filtered));
    // Passing an options object, even an empty one, selects the path that refuses. The same
    // document resizes when the argument is left out.
    EXPECT_EQ(text(other, "doc.resizeCanvas(9, 9, {}); return 1;"),
              QStringLiteral("error: Rasterize Smart Filters and Smart Objects (Layer > Rasterize in the window) "
                             "before resizing the canvas with an anchor or offset."));
    EXPECT_EQ(text(other, "doc.resizeCanvas(9, 9); return doc.width;"), QStringLiteral("9"));
}

TEST_F(GeometryScripts, CropsClipToTheCanvasAndAnOutsideCropChangesNothing) {
    // The rectangle spans x from -5 to 3 and y from 2 to 22. Clipped to the 8 × 6 canvas, that
    // leaves columns 0 to 2 and rows 2 to 5, hence 3 × 4.
    EXPECT_EQ(script("doc.crop(-5, 2, 8, 20); return [doc.width, doc.height].join();"), QStringLiteral("3,4"));
    // The new origin is the old pixel (0, 2), which the ramp marks with green 20.
    EXPECT_EQ(rgba(layer(1), 0, 0), (std::array<std::uint8_t, 4>{0, 20, 128, 255}));
    const std::size_t steps = undo_steps(id);
    EXPECT_EQ(script("doc.crop(50, 50, 4, 4); return 1;"),
              QStringLiteral("error: crop rectangle is outside the canvas."));
    EXPECT_EQ(document(id).width(), 3);
    // Whether the rectangle meets the canvas is decided after the undo step is taken, so the count
    // rises by one although the size stays the same. This differs from the argument errors in the
    // refusal table, which leave the count alone.
    EXPECT_EQ(undo_steps(id), steps + 1);
}

TEST_F(GeometryScripts, PerspectiveCropOfAnUprightQuadIsTheStraightCrop) {
    // Corners run clockwise from the top left, and array and object points may be mixed. The sides
    // are 6 - 2 = 4 and 5 - 1 = 4, which gives the new size when no width or height is passed.
    EXPECT_EQ(script("doc.perspectiveCrop([[2, 1], {x: 6, y: 1}, [6, 5], [2, 5]], {resolution: 150});"
                     "return [doc.width, doc.height, doc.resolution].join();"),
              QStringLiteral("4,4,150"));
    // These two pixels are the old (2, 1) and (5, 4), so the crop copied the ramp without shifting
    // or blending it.
    EXPECT_EQ(rgba(layer(1), 0, 0), (std::array<std::uint8_t, 4>{20, 10, 128, 255}));
    EXPECT_EQ(rgba(layer(1), 3, 3), (std::array<std::uint8_t, 4>{50, 40, 128, 255}));
    // In this order the first and third sides cross at (2, 2), so the corners form a bow tie and
    // not a convex shape.
    EXPECT_EQ(script("doc.perspectiveCrop([[0, 0], [4, 4], [4, 0], [0, 4]]); return 1;"),
              QStringLiteral("error: perspectiveCrop corners must form a convex shape, and documents with artboards "
                             "cannot be cropped."));
    EXPECT_EQ(document(id).width(), 4);
}

TEST_F(GeometryScripts, TrimKeepsTheContentRectangle) {
    Document framed(10, 8, PixelFormat::rgba8());
    framed.add_layer(filled_layer(1, "Content", Rect{2, 3, 4, 2}, PixelFormat::rgba8(), 255));
    const std::int64_t other = add_document(std::move(framed));
    // false and 0 switch a side off, but null counts as not given and leaves it on. Top and left
    // therefore stay, while the right side is cut at 2 + 4 = 6 and the bottom at 3 + 2 = 5.
    EXPECT_EQ(text(other, "var r = doc.trim({top: false, bottom: null, left: 0}); return [r.x, r.y, r.width, "
                          "r.height, doc.width, doc.height].join();"),
              QStringLiteral("0,0,6,5,6,5"));
    // The canvas is 6 × 5 by now with the content still at (2, 3), so trimming all sides removes
    // two columns and three rows.
    EXPECT_EQ(text(other, "var r = doc.trim(); return [r.x, r.y, r.width, r.height].join();"),
              QStringLiteral("2,3,4,2"));
    const std::size_t steps = undo_steps(other);
    // null means that nothing was cut. The content fills the canvas at this point, so no edge is
    // transparent, and by corner colour every pixel matches, which leaves no rectangle to keep.
    // Neither call may add a step.
    EXPECT_EQ(text(other, "return doc.trim() === null && doc.trim({basedOn: 'topLeft'}) === null;"),
              QStringLiteral("true"));
    EXPECT_EQ(undo_steps(other), steps);
    // An opaque document has no transparent border; a ramp within the
    // tolerance of its top-left corner keeps the whole canvas.
    EXPECT_EQ(script("return doc.trim() === null && doc.trim({basedOn: 'topLeft', tolerance: 10.4}) === null;"),
              QStringLiteral("true"));

    // The two greys differ by exactly 10. With a tolerance of 10 the print counts as border and
    // nothing is left to keep; with 9 it stands out and its bounds are returned. A difference must
    // exceed the tolerance to count as content.
    Document matted(9, 7, PixelFormat::rgba8());
    matted.add_layer(filled_layer(1, "Mat", Rect{0, 0, 9, 7}, PixelFormat::rgb8(), 250));
    matted.add_layer(filled_layer(2, "Print", Rect{3, 1, 2, 5}, PixelFormat::rgb8(), 240));
    const std::int64_t mat = add_document(std::move(matted));
    EXPECT_EQ(text(mat, "return doc.trim({basedOn: 'bottomRight', tolerance: 10}) === null;"), QStringLiteral("true"));
    EXPECT_EQ(text(mat, "var r = doc.trim({basedOn: 'bottomRight', tolerance: 9}); return [r.x, r.y, r.width, "
                        "r.height].join();"),
              QStringLiteral("3,1,2,5"));
}

// A 32-bit document compares colours as displayed: a dark red one linear
// step away from black is eight display steps away, beyond a tolerance of 3.
TEST_F(GeometryScripts, DeepDocumentsTrimByTheDisplayedColours) {
    // The format below has 32-bit samples, so the test runs with deep editing switched on; the
    // fixture's destructor takes the override back.
    set_deep_editing_override(true);
    const PixelFormat deep{ColorMode::rgb, BitDepth::f32, 4};
    PixelBuffer pixels(9, 7, deep);
    // Copies four floats, 16 bytes, into one pixel, which matches the four-channel f32 format
    // above.
    const auto put = [&pixels](int x, int y, std::array<float, 4> rgba) {
        std::memcpy(pixels.pixel(x, y), rgba.data(), sizeof rgba);
    };
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 9; ++x) {
            put(x, y, {0.0f, 0.0f, 0.0f, 1.0f});
        }
    }
    // On the straight part of the sRGB curve 0.0025 shows as 0.0025 · 12.92 · 255, about 8.2, and
    // 0.0005 as about 1.6. With a tolerance of 3 only the pixel at (3, 2) remains, hence a 1 × 1
    // result. Compared as plain linear values, 0.0025 · 255 is about 0.6 and neither pixel would
    // stand out.
    put(3, 2, {0.0025f, 0.0f, 0.0f, 1.0f});
    put(6, 5, {0.0005f, 0.0f, 0.0f, 1.0f});
    Document document(9, 7, deep);
    Layer layer(1, "Dark", std::move(pixels));
    layer.set_bounds(Rect{0, 0, 9, 7});
    document.add_layer(std::move(layer));
    const std::int64_t dark = add_document(std::move(document));
    EXPECT_EQ(text(dark, "var r = doc.trim({basedOn: 'topLeft', tolerance: 3}); return [r.x, r.y, r.width, "
                         "r.height, doc.bitDepth].join();"),
              QStringLiteral("3,2,1,1,32"));
}

TEST_F(GeometryScripts, BitDepthConversionsRoundTripWithinOneLevel) {
    // With the override off, going to 16 bits is refused, but asking for the present depth of 8
    // still succeeds and takes no undo step.
    set_deep_editing_override(false);
    EXPECT_EQ(script("doc.convertBitDepth(16); return 1;"),
              QStringLiteral("error: 16 and 32-bit editing is not enabled."));
    EXPECT_EQ(script("doc.convertBitDepth(8); return doc.bitDepth;"), QStringLiteral("8"));
    EXPECT_EQ(undo_steps(id), 0u);
    set_deep_editing_override(true);
    // Taken once, before the loop. Both round trips run on the same document, so the second result
    // is also held to within one level of the original and errors may not add up.
    const std::array<std::uint8_t, 4> before = rgba(layer(1), 7, 5);
    for (const char* bits : {"16", "32"}) {
        EXPECT_EQ(script(QStringLiteral("doc.convertBitDepth(%1); var d = doc.bitDepth; doc.convertBitDepth(8);"
                                        "return [d, doc.bitDepth].join();")
                             .arg(QLatin1String(bits))),
                  QStringLiteral("%1,8").arg(QLatin1String(bits)));
        const std::array<std::uint8_t, 4> after = rgba(layer(1), 7, 5);
        for (int c = 0; c < 4; ++c) {
            EXPECT_LE(std::abs(after[c] - before[c]), 1) << bits;
        }
    }
}

// A matrix/curve RGB profile with wide primaries and gamma 2.2, written by
// Little CMS.
std::string write_wide_profile(const QTemporaryDir& dir) {
    // The white point is D65. All three channels share one curve handle, so it is freed once.
    // Little CMS keeps its own copies of the curves and of the description, which is why both can
    // be released here. The description is the name that doc.colorProfile later reports, and the
    // returned path is valid only while the caller's directory exists.
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", "Wide Test RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    const std::string path = dir.filePath(QStringLiteral("wide.icc")).toStdString();
    cmsSaveProfileToFile(profile, path.c_str());
    cmsMLUfree(text);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    return path;
}

// The colour through an independent sRGB → profile transform.
std::array<std::uint8_t, 3> expected_in(const std::string& path, std::array<std::uint8_t, 3> colour) {
    // Calls Little CMS directly on one pixel, without going through the document. The intent must
    // stay the same as the one the script passes, because the caller compares the bytes exactly.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE wide = cmsOpenProfileFromFile(path.c_str(), "r");
    cmsHTRANSFORM transform = cmsCreateTransform(srgb, TYPE_RGB_8, wide, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                                 cmsFLAGS_BLACKPOINTCOMPENSATION);
    std::array<std::uint8_t, 3> out{};
    cmsDoTransform(transform, colour.data(), out.data(), 1);
    cmsDeleteTransform(transform);
    cmsCloseProfile(wide);
    cmsCloseProfile(srgb);
    return out;
}

TEST_F(GeometryScripts, ProfileConversionToAWrittenProfileAndBack) {
    QTemporaryDir dir;
    const std::string path = write_wide_profile(dir);
    const std::array<std::uint8_t, 4> before = rgba(layer(1), 7, 5);
    EXPECT_EQ(script(QStringLiteral("doc.convertToProfile('%1', {intent: 'relative-colorimetric'}); "
                                    "return doc.colorProfile;")
                         .arg(QString::fromStdString(path))),
              QStringLiteral("Wide Test RGB"));
    // Alpha takes no part in the colour transform, so only three channels are passed, and alpha is
    // checked separately to still be 255.
    const std::array<std::uint8_t, 3> wanted = expected_in(path, {before[0], before[1], before[2]});
    const std::array<std::uint8_t, 4> converted = rgba(layer(1), 7, 5);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(converted[c], wanted[c]) << c;
    }
    EXPECT_EQ(converted[3], 255);
    // Guards against a conversion that only relabels the document: the green value has to change
    // for the match above to mean anything.
    EXPECT_NE(converted[1], before[1]);
    EXPECT_EQ(script("doc.convertToProfile('srgb'); return doc.colorProfile;"), QStringLiteral("sRGB IEC61966-2.1"));
    // sRGB is represented by an empty profile, yet the script still reads a name for it. The
    // lower-case 'srgb' in the call above is accepted too.
    EXPECT_TRUE(document(id).color_state().icc_profile.empty());
    const std::array<std::uint8_t, 4> back = rgba(layer(1), 7, 5);
    for (int c = 0; c < 3; ++c) {
        // Two levels are allowed because the colour was rounded to 8 bits once in each direction.
        EXPECT_LE(std::abs(back[c] - before[c]), 2) << c;
    }

    // 16 and 32 bits: there and back stays within a level of the 8-bit colour.
    set_deep_editing_override(true);
    for (const char* bits : {"16", "32"}) {
        EXPECT_EQ(script(QStringLiteral("doc.convertBitDepth(%1); doc.convertToProfile('%2');"
                                        "doc.convertToProfile('sRGB'); doc.convertBitDepth(8); return doc.bitDepth;")
                             .arg(QLatin1String(bits), QString::fromStdString(path))),
                  QStringLiteral("8"));
        // Compared with "back" and not with "before", since "back" is what the document held when
        // the loop began. Converting at higher depth should add no more than the final rounding.
        const std::array<std::uint8_t, 4> round = rgba(layer(1), 7, 5);
        for (int c = 0; c < 3; ++c) {
            EXPECT_LE(std::abs(round[c] - back[c]), 1) << bits;
        }
    }
}

TEST_F(GeometryScripts, ProfilesThatAreNotRgbAreRefused) {
    QTemporaryDir dir;
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // A valid profile file with the wrong colour space, so the refusal has to come from looking at
    // the profile and not from a failure to open it. The message is the same as for a path that
    // does not exist.
    cmsHPROFILE gray = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    const std::string path = dir.filePath(QStringLiteral("gray.icc")).toStdString();
    cmsSaveProfileToFile(gray, path.c_str());
    cmsCloseProfile(gray);
    cmsFreeToneCurve(gamma);
    EXPECT_EQ(script(QStringLiteral("doc.convertToProfile('%1'); return 1;").arg(QString::fromStdString(path))),
              QStringLiteral("error: convertToProfile takes \"sRGB\" or the path of an RGB profile file: ") +
                  QString::fromStdString(path));
    // The profile is examined before the undo step is taken.
    EXPECT_EQ(undo_steps(id), 0u);
}

}  // namespace
}  // namespace velmor::ui
