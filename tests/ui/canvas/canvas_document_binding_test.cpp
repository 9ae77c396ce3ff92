/*
 * Checks what a canvas keeps, converts or drops when it is given another document. A test usually
 * binds a first document, plants state in the widget through the access struct, binds again and
 * reads the state back. The three ways to bind differ: a new document resets the view, a history
 * restore keeps what still fits the restored document, and canvas growth shifts the old picture
 * into the larger frame. Planted state has to follow the first binding, since binding clears much
 * of it. Ending a stroke and cancelling a read gesture are tested both alone and as part of
 * binding.
 */
#include "ui/canvas/canvas_widget.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/vector/vector_content.h"
#include "support/qt_print.h"

namespace velmor::ui {

// Reaches the state that the selection tools, the edit-target commands and
// the stroke code set, so that binding can be tested before they exist.
struct CanvasWidgetTestAccess {
    // Needs a bound document, because the mask takes its size from it. The saved colours are the
    // ones put back when the mode ends, while black and white stand in as the current ones. An
    // edit is left pending so that binding meets the mode in the middle of a change.
    static void begin_quick_mask(CanvasWidget& canvas, QColor saved_primary, QColor saved_secondary) {
        const Document* document = canvas.document_;
        canvas.quick_mask_.active = true;
        canvas.quick_mask_.pixels = PixelBuffer(document->width(), document->height(), PixelFormat::gray8());
        canvas.quick_mask_.saved_primary = saved_primary;
        canvas.quick_mask_.saved_secondary = saved_secondary;
        canvas.quick_mask_.edit_pending = true;
        canvas.quick_mask_.pending_label = QStringLiteral("Brush");
        canvas.quick_mask_.dirty_region = QRegion(0, 0, 1, 1);
        canvas.primary_color_ = Qt::black;
        canvas.secondary_color_ = Qt::white;
    }
    static void set_colors(CanvasWidget& canvas, QColor primary, QColor secondary) {
        canvas.primary_color_ = primary;
        canvas.secondary_color_ = secondary;
    }
    // Sets the four fields without checking them against the document, so a case can start from a
    // target or view that the bound document does not support.
    static void set_edit_target(CanvasWidget& canvas, LayerEditTarget target, std::uint64_t channel,
                                MaskDisplayMode mode, ChannelView view) {
        canvas.edit_target_ = target;
        canvas.edited_channel_id_ = channel;
        canvas.mask_display_mode_ = mode;
        canvas.channel_view_ = view;
    }
    static std::uint64_t edited_channel_id(const CanvasWidget& canvas) { return canvas.edited_channel_id_; }
    // Needs a bound document for the mask size. The copy in before_edit, the label and the dirty
    // region imitate an edit that has begun but is not yet recorded.
    static void set_smart_filter_mask(CanvasWidget& canvas, std::uint64_t owner) {
        const Document* document = canvas.document_;
        canvas.smart_filter_mask_.owner_id = owner;
        canvas.smart_filter_mask_.pixels = PixelBuffer(document->width(), document->height(), PixelFormat::gray8());
        canvas.smart_filter_mask_.before_edit = canvas.smart_filter_mask_.pixels;
        canvas.smart_filter_mask_.pending_label = QStringLiteral("Brush");
        canvas.smart_filter_mask_.dirty_region = QRegion(0, 0, 2, 2);
        canvas.edit_target_ = LayerEditTarget::SmartFilterMask;
    }
    // Covers only the mask's own state. The edit target is set by the same helper but has to be
    // checked separately.
    static bool smart_filter_mask_cleared(const CanvasWidget& canvas) {
        const auto& m = canvas.smart_filter_mask_;
        return m.owner_id == 0 && m.pixels.empty() && !m.before_edit && m.pending_label.isEmpty() &&
               m.dirty_region.isEmpty();
    }
    static const QImage& display_image(const CanvasWidget& canvas) { return canvas.display_image_; }
    static bool display_image_dirty(const CanvasWidget& canvas) { return canvas.display_image_dirty_; }
    // The image and its dirty flag are independent: a picture may stay on screen while its rebuild
    // is still due. Tests set both to tell a current picture from an outdated one.
    static void set_display_image(CanvasWidget& canvas, QImage image, bool dirty) {
        canvas.display_image_ = std::move(image);
        canvas.display_image_dirty_ = dirty;
    }
    // The number itself means nothing to the tests. A change between two reads shows that a
    // background render started earlier no longer counts.
    static std::uint64_t async_render_generation(const CanvasWidget& canvas) {
        return canvas.async_render_generation_;
    }
    // Leaves the widget as if a stroke were under way with its end not yet reported. The event
    // starts with phase 0, and finishing the stroke sends it with phase 1. The running flag is
    // separate from the rest and makes the canvas report an active pointer gesture.
    static void arm_stroke(CanvasWidget& canvas, std::uint64_t layer_id, QRect dirty) {
        canvas.paint_stroke_.armed = true;
        canvas.paint_stroke_.pending = true;
        canvas.paint_stroke_.event = PaintStrokeHistoryEvent{0, 0, layer_id, 0, dirty};
        canvas.paint_stroke_.theme_tool_id = QStringLiteral("brush");
        canvas.stroke_running_ = true;
    }
    // Does not look at the running flag. A test that needs to know whether the gesture itself has
    // ended asks pointer_gesture_active().
    static bool stroke_bookkeeping_clear(const CanvasWidget& canvas) {
        return !canvas.paint_stroke_.armed && !canvas.paint_stroke_.pending &&
               canvas.paint_stroke_.theme_tool_id.isEmpty() && !canvas.paint_stroke_.growth_reserve &&
               canvas.paint_stroke_.group_keys.empty();
    }
    // Opens the reserve without arming a stroke, so the tests using it show that finishing closes
    // a reserve even when no stroke end is waiting to be sent.
    static void open_growth_reserve(CanvasWidget& canvas, std::uint64_t layer_id, Rect canvas_rect) {
        canvas.paint_stroke_.growth_reserve.emplace(layer_id, canvas_rect);
        canvas.paint_stroke_.growth_reserve_layer_id = layer_id;
    }
    // The last widget position matters because a cancel has no mouse event of its own, and the
    // reported document and screen positions are worked out from this point.
    static void start_read(CanvasWidget& canvas, std::function<void(const CanvasReadGesture&)> callback,
                           bool pressed, QPoint widget_point) {
        canvas.transient_read_.callback = std::move(callback);
        canvas.transient_read_.pressed = pressed;
        canvas.transient_read_.last_widget_position = widget_point;
    }
    static bool has_read(const CanvasWidget& canvas) { return static_cast<bool>(canvas.transient_read_.callback); }
    static void set_zoom(CanvasWidget& canvas, double zoom) { canvas.zoom_ = zoom; }
};

namespace {

using Access = CanvasWidgetTestAccess;

QImage solid_image(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// Copies the four bytes as they lie in memory, which avoids an unaligned or mistyped read. The
// resulting number depends on the machine's byte order, so compare it only with another result of
// this function or with 0, which stands for four zero bytes.
std::uint32_t rgba_at(const QImage& image, int x, int y) {
    std::uint32_t value = 0;
    std::memcpy(&value, image.constScanLine(y) + x * 4, 4);
    return value;
}

// The mask has the same 4 × 4 extent as the layer, and the id is passed in so that two documents
// can hold the same layer with different masks.
Layer layer_with_mask(std::uint64_t id) {
    Layer layer(id, "Masked", PixelBuffer(4, 4, PixelFormat::rgba8()));
    LayerMask mask;
    mask.bounds = Rect{0, 0, 4, 4};
    mask.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
    layer.set_mask(std::move(mask));
    return layer;
}

// A default vector mask without any path is enough here, since the binding rules tested depend on
// whether the layer has one.
Layer layer_with_vector_mask(std::uint64_t id) {
    Layer layer(id, "Shape masked", PixelBuffer(4, 4, PixelFormat::rgba8()));
    layer.set_vector_mask(LayerVectorMask{});
    return layer;
}

Document document_with_layer(int width, int height, Layer layer) {
    Document document(width, height, PixelFormat::rgba8());
    document.add_layer(std::move(layer));
    return document;
}

TEST(CanvasBinding, BindsAndReportsTheDocument) {
    CanvasWidget canvas;
    Document first(8, 6, PixelFormat::rgba8());
    Document second(3, 3, PixelFormat::rgba8());
    canvas.set_document(&first);
    EXPECT_EQ(canvas.document(), &first);
    // The second argument says whether the restored document has the same pixels as the one shown.
    // Passing false means the picture has to be rendered again.
    canvas.set_document_for_history_restore(&second, false);
    EXPECT_EQ(canvas.document(), &second);
    canvas.set_document(&second);  // rebinding the same document is allowed
    EXPECT_EQ(canvas.document(), &second);
    canvas.set_document(nullptr);
    EXPECT_EQ(canvas.document(), nullptr);
    EXPECT_TRUE(Access::display_image(canvas).isNull());
    EXPECT_FALSE(canvas.isVisible());
}

TEST(CanvasBinding, StoredFlatCompositeIsShownOnceAndRemoved) {
    struct Case {
        const char* what;
        int width, height;
        PixelFormat format;
        bool shown;
    };
    // A stored composite is usable when it has the canvas size, 8 bits per channel and at least
    // four channels. Extra channels are no obstacle, as the fifth is skipped when the picture is
    // made.
    const Case cases[] = {
        {"RGBA of the canvas size", 5, 4, PixelFormat::rgba8(), true},
        {"RGB has too few channels", 5, 4, PixelFormat::rgb8(), false},
        {"another size", 6, 4, PixelFormat::rgba8(), false},
        {"16-bit", 5, 4, PixelFormat{ColorMode::rgb, BitDepth::u16, 4}, false},
        {"five channels", 5, 4, PixelFormat{ColorMode::rgb, BitDepth::u8, 5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document document(5, 4, PixelFormat::rgba8());
        PixelBuffer composite(c.width, c.height, c.format);
        for (std::size_t i = 0; i < composite.data().size(); ++i) {
            // Gives neighbouring bytes different values, with the first pixel being 1, 8, 15, 22.
            // The low alpha also shows that colours are copied as they are and not multiplied by
            // it.
            composite.data()[i] = static_cast<std::uint8_t>(i * 7 + 1);
        }
        document.metadata().flat_composite = composite;
        CanvasWidget canvas;
        canvas.set_document(&document);
        // The composite is taken out of the document even when it cannot be shown. Otherwise a
        // later binding could show it after edits have made it outdated.
        EXPECT_FALSE(document.metadata().flat_composite.has_value());
        const QImage& shown = Access::display_image(canvas);
        EXPECT_EQ(!shown.isNull(), c.shown);
        // A composite that is shown counts as a finished render. When it is refused there is no
        // picture, and the dirty flag requests a normal render.
        EXPECT_EQ(Access::display_image_dirty(canvas), !c.shown);
        if (c.shown) {
            ASSERT_EQ(shown.format(), QImage::Format_RGBA8888);
            ASSERT_EQ(shown.size(), QSize(5, 4));
            const std::size_t channels = c.format.channel_count;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 5; ++x) {
                    // Each side finds its pixel by its own layout. Five-channel source pixels are
                    // five bytes apart and shown pixels four, so comparing whole rows would fail
                    // even when the picture is right.
                    const std::uint8_t* expected = composite.pixel(x, y);
                    const std::uint8_t* actual = shown.constScanLine(y) + x * 4;
                    EXPECT_EQ(0, std::memcmp(expected, actual, 4)) << x << "," << y << " of " << channels;
                }
            }
        }
    }
}

TEST(CanvasBinding, FlatCompositeOfAPaletteDocumentShowsPaletteColours) {
    Document document(2, 1, PixelFormat::rgba8());
    DocumentPaletteEditing palette;
    palette.colors = {RgbColor{255, 0, 0}, RgbColor{0, 0, 255}};
    // The palette has to be in place before the canvas is bound, because the composite is
    // converted during binding.
    document.palette_editing() = palette;
    PixelBuffer composite(2, 1, PixelFormat::rgba8());
    // The first pixel differs from pure red by 5, 10 and 5 but from blue by about 250 in two
    // channels, so red is the match. Its alpha of 200 becomes 255, since palette colours are shown
    // fully opaque.
    const std::uint8_t near_red[] = {250, 10, 5, 200};
    const std::uint8_t near_blue[] = {3, 2, 240, 255};
    std::memcpy(composite.pixel(0, 0), near_red, 4);
    std::memcpy(composite.pixel(1, 0), near_blue, 4);
    document.metadata().flat_composite = composite;

    CanvasWidget canvas;
    canvas.set_document(&document);
    const QImage& shown = Access::display_image(canvas);
    ASSERT_FALSE(shown.isNull());
    const std::uint8_t* p = shown.constScanLine(0);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ((std::vector<int>{p[4], p[5], p[6], p[7]}), (std::vector<int>{0, 0, 255, 255}));
}

TEST(CanvasBinding, OneColourPaletteShowsThatColourOrNothing) {
    struct Case {
        std::uint8_t threshold;
        std::array<std::uint8_t, 4> pixel;
        std::array<std::uint8_t, 4> shown;
    };
    // The threshold is inclusive: with 128, an alpha of 128 turns into the opaque palette colour,
    // while 127 becomes fully transparent and keeps its own red, green and blue. A threshold of 1
    // leaves only alpha 0 transparent.
    const Case cases[] = {
        {128, {10, 200, 30, 128}, {0, 128, 0, 255}},
        {128, {10, 200, 30, 127}, {10, 200, 30, 0}},
        {128, {0, 128, 0, 255}, {0, 128, 0, 255}},
        {1, {90, 90, 90, 1}, {0, 128, 0, 255}},
        {1, {90, 90, 90, 0}, {90, 90, 90, 0}},
    };
    for (const Case& c : cases) {
        Document document(1, 1, PixelFormat::rgba8());
        DocumentPaletteEditing palette;
        palette.colors = {RgbColor{0, 128, 0}};
        palette.alpha_threshold = c.threshold;
        document.palette_editing() = palette;
        PixelBuffer composite(1, 1, PixelFormat::rgba8());
        std::memcpy(composite.pixel(0, 0), c.pixel.data(), 4);
        document.metadata().flat_composite = composite;
        CanvasWidget canvas;
        canvas.set_document(&document);
        const QImage& shown = Access::display_image(canvas);
        ASSERT_FALSE(shown.isNull());
        const std::uint8_t* p = shown.constScanLine(0);
        // The alpha threshold and the pixel's alpha are printed on failure because these two
        // numbers decide the outcome of each case.
        EXPECT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}), c.shown)
            << int(c.threshold) << " " << int(c.pixel[3]);
    }
}

TEST(CanvasBinding, DisplayImageAcrossBindings) {
    struct Case {
        const char* what;
        bool restore;
        bool pixels_unchanged;
        QSize new_size;
        bool was_dirty;
        bool kept;
        bool dirty_after;
    };
    // A picture is kept only on a restore to the same size. Whether a rebuild is due then depends
    // on two things: a rebuild already pending stays pending, and changed pixels request one. A
    // dropped picture leaves the canvas dirty.
    const Case cases[] = {
        {"restore without pixel change keeps the image as it was", true, true, {6, 4}, false, true, false},
        {"restore keeps a pending rebuild pending", true, true, {6, 4}, true, true, true},
        {"restore with pixel change keeps it on screen and rebuilds", true, false, {6, 4}, false, true, true},
        {"restore into another size drops it", true, true, {7, 4}, false, false, true},
        {"a new document drops it", false, true, {6, 4}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document before(6, 4, PixelFormat::rgba8());
        Document after(c.new_size.width(), c.new_size.height(), PixelFormat::rgba8());
        CanvasWidget canvas;
        canvas.set_document(&before);
        const QImage image = solid_image(6, 4, Qt::green);
        // Planted after the first binding, which would otherwise discard it. The image has the
        // size of the first document, so only the second document decides whether it still fits.
        Access::set_display_image(canvas, image, c.was_dirty);
        // Read after the first binding, because binding a new document moves the counter itself
        // and would hide the effect under test.
        const std::uint64_t generation = Access::async_render_generation(canvas);
        if (c.restore) {
            canvas.set_document_for_history_restore(&after, c.pixels_unchanged);
        } else {
            canvas.set_document(&after);
        }
        EXPECT_EQ(Access::display_image(canvas) == image, c.kept);
        // A dropped picture must leave a null image behind. Checking only that the green one is
        // gone would also accept some other picture.
        EXPECT_EQ(Access::display_image(canvas).isNull(), !c.kept);
        EXPECT_EQ(Access::display_image_dirty(canvas), c.dirty_after);
        // A background render stays valid in one situation only: a restore with unchanged pixels
        // whose picture was kept. Its result then still fits the document, even when a rebuild was
        // pending.
        const bool render_cancelled = !(c.restore && c.pixels_unchanged && c.kept);
        EXPECT_EQ(Access::async_render_generation(canvas) != generation, render_cancelled);
    }
}

TEST(CanvasBinding, CanvasGrowthShowsTheOldPictureShifted) {
    Document before(4, 3, PixelFormat::rgba8());
    Document after(6, 3, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&before);
    QImage picture = solid_image(4, 3, QColor(10, 20, 30, 255));
    // One half-transparent pixel in the corner marks the origin. It must arrive at (2, 0) with the
    // same four bytes, which fails if the old picture is blended into the new frame instead of
    // copied.
    picture.setPixelColor(0, 0, QColor(200, 100, 50, 128));
    Access::set_display_image(canvas, picture, false);

    canvas.set_document_after_canvas_growth(&after, QPoint(2, 0));
    const QImage& shown = Access::display_image(canvas);
    ASSERT_EQ(shown.size(), QSize(6, 3));
    EXPECT_EQ(shown.format(), QImage::Format_RGBA8888);
    // The shifted picture only bridges the time until the next render, so the canvas must stay
    // dirty.
    EXPECT_TRUE(Access::display_image_dirty(canvas));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            // With an offset of two, columns 0 and 1 are new and fully transparent, and column 2
            // shows column 0 of the old picture.
            const std::uint32_t expected = x < 2 ? 0u : rgba_at(picture, x - 2, y);
            EXPECT_EQ(rgba_at(shown, x, y), expected) << x << "," << y;
        }
    }
}

TEST(CanvasBinding, CanvasGrowthWithoutACurrentPictureShowsNothing) {
    Document before(4, 3, PixelFormat::rgba8());
    Document after(6, 3, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&before);
    // The only difference from the test above is the dirty flag. An outdated picture is not worth
    // shifting, so growth drops it and leaves the canvas waiting for a render.
    Access::set_display_image(canvas, solid_image(4, 3, Qt::red), true);
    canvas.set_document_after_canvas_growth(&after, QPoint(2, 0));
    EXPECT_TRUE(Access::display_image(canvas).isNull());
    EXPECT_TRUE(Access::display_image_dirty(canvas));
}

TEST(CanvasBinding, QuickMaskSurvivesOnlyASameSizeRestore) {
    struct Case {
        const char* what;
        bool restore;
        int new_width;
        bool survives;
    };
    const Case cases[] = {
        {"undo to the same size", true, 8, true},
        {"undo to another size", true, 9, false},
        {"a new document of the same size", false, 8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document before(8, 5, PixelFormat::rgba8());
        Document after(c.new_width, 5, PixelFormat::rgba8());
        CanvasWidget canvas;
        int hook_calls = 0;
        // Installed before the first binding, which must not call it: no quick mask is active
        // then, and the surviving case expects a total of zero calls.
        canvas.set_quick_mask_changed_callback([&hook_calls] { ++hook_calls; });
        canvas.set_document(&before);
        // The saved colours differ from black and white, so the checks below can tell colours that
        // were put back from colours that were left alone.
        Access::begin_quick_mask(canvas, QColor(1, 2, 3), QColor(4, 5, 6));
        if (c.restore) {
            canvas.set_document_for_history_restore(&after, false);
        } else {
            canvas.set_document(&after);
        }
        EXPECT_EQ(canvas.quick_mask_active(), c.survives);
        EXPECT_EQ(canvas.quick_mask_pixels().empty(), !c.survives);
        // The hook runs once when binding ends the mode and stays silent when the mask survives,
        // as nothing has changed for whoever listens.
        EXPECT_EQ(hook_calls, c.survives ? 0 : 1);
        EXPECT_EQ(canvas.primary_color(), c.survives ? QColor(Qt::black) : QColor(1, 2, 3));
        EXPECT_EQ(canvas.secondary_color(), c.survives ? QColor(Qt::white) : QColor(4, 5, 6));
    }
}

TEST(CanvasBinding, ColoursAreKeptWhenNoQuickMaskEnds) {
    Document before(8, 5, PixelFormat::rgba8());
    // The new size would end an active quick mask. None is active here, so the saved colours,
    // which were never filled in, must not replace the current ones.
    Document after(9, 5, PixelFormat::rgba8());
    CanvasWidget canvas;
    int hook_calls = 0;
    canvas.set_quick_mask_changed_callback([&hook_calls] { ++hook_calls; });
    canvas.set_document(&before);
    Access::set_colors(canvas, QColor(9, 9, 9), QColor(7, 7, 7));
    canvas.set_document(&after);
    EXPECT_EQ(canvas.primary_color(), QColor(9, 9, 9));
    EXPECT_EQ(canvas.secondary_color(), QColor(7, 7, 7));
    EXPECT_EQ(hook_calls, 0);
}

TEST(CanvasBinding, EditTargetIsReestablishedOnlyOnRestore) {
    constexpr std::uint64_t kLayer = 11;
    // The first value selects the colour model, 0 for RGB and 1 for CMYK. The second is a bit set
    // of the components shown: 0x01 red, 0x02 green and 0x04 blue, so 0x03 is red with green. In
    // CMYK the two lowest bits are cyan and magenta.
    const ChannelView red{0, 0x01, 0};
    const ChannelView red_green{0, 0x03, 0};
    const ChannelView blue{0, 0x04, 0};
    const ChannelView composite = ChannelView::composite_rgb();
    const ChannelView cyan_magenta{1, 0x03, 0};
    const ChannelView magenta{1, 0x02, 0};

    // Names what the second document offers. Its layer keeps the same id throughout, so a lost
    // mask cannot be mistaken for a lost layer.
    enum class Target { mask_layer, vector_mask_layer, plain_layer, with_channel };
    // The first half describes the starting state and the kind of binding, the expected fields
    // what must be left of it. The display mode is listed separately because it can outlive the
    // target it was chosen for.
    struct Case {
        const char* what;
        bool restore;
        Target target_document;
        LayerEditTarget target;
        MaskDisplayMode mode;
        ChannelView view;
        LayerEditTarget expected_target;
        MaskDisplayMode expected_mode;
        ChannelView expected_view;
        std::uint64_t expected_channel;
    };
    // A restore keeps a target when the new document still has it, otherwise content takes over
    // with the mode unchanged. Channels and components cannot be edited with the mask hidden, so
    // that mode turns to grayscale. A component's view is kept if it shows the component: green is
    // bit 0x02, which 0x03 contains, while blue (0x04) is not in 0x01 and gets a view of its own.
    // Bits count only within the same model, so magenta is not found in an RGB view of 0x03.
    // Content accepts RGB views of more than one component.
    const Case cases[] = {
        {"undo keeps a layer mask the active layer still has", true, Target::mask_layer, LayerEditTarget::LayerMask,
         MaskDisplayMode::MaskOverlay, composite, LayerEditTarget::LayerMask, MaskDisplayMode::MaskOverlay,
         composite, 0},
        {"undo drops a layer mask the active layer lost", true, Target::plain_layer, LayerEditTarget::LayerMask,
         MaskDisplayMode::MaskOverlay, composite, LayerEditTarget::Content, MaskDisplayMode::MaskOverlay, composite,
         0},
        {"a new document returns to content", false, Target::mask_layer, LayerEditTarget::LayerMask,
         MaskDisplayMode::MaskHidden, composite, LayerEditTarget::Content, MaskDisplayMode::MaskHidden, composite, 0},
        {"undo keeps a vector mask", true, Target::vector_mask_layer, LayerEditTarget::VectorMask,
         MaskDisplayMode::MaskHidden, composite, LayerEditTarget::VectorMask, MaskDisplayMode::MaskHidden, composite,
         0},
        {"a layer mask target does not stand for a vector mask", true, Target::vector_mask_layer,
         LayerEditTarget::LayerMask, MaskDisplayMode::MaskHidden, composite, LayerEditTarget::Content,
         MaskDisplayMode::MaskHidden, composite, 0},
        {"undo keeps an alpha channel, shown in gray", true, Target::with_channel, LayerEditTarget::DocumentChannel,
         MaskDisplayMode::MaskHidden, red, LayerEditTarget::DocumentChannel, MaskDisplayMode::MaskGrayscale,
         composite, 21},
        {"undo keeps a channel overlay", true, Target::with_channel, LayerEditTarget::DocumentChannel,
         MaskDisplayMode::MaskOverlay, composite, LayerEditTarget::DocumentChannel, MaskDisplayMode::MaskOverlay,
         composite, 21},
        {"undo drops a channel the document lost", true, Target::plain_layer, LayerEditTarget::DocumentChannel,
         MaskDisplayMode::MaskGrayscale, composite, LayerEditTarget::Content, MaskDisplayMode::MaskGrayscale,
         composite, 0},
        {"undo keeps a component, its view showing it", true, Target::plain_layer, LayerEditTarget::GreenComponent,
         MaskDisplayMode::MaskHidden, red_green, LayerEditTarget::GreenComponent, MaskDisplayMode::MaskGrayscale,
         red_green, 0},
        {"undo keeps a component, view switched to it", true, Target::plain_layer, LayerEditTarget::BlueComponent,
         MaskDisplayMode::MaskGrayscale, red, LayerEditTarget::BlueComponent, MaskDisplayMode::MaskGrayscale, blue,
         0},
        {"a plate keeps its CMYK view", true, Target::plain_layer, LayerEditTarget::MagentaPlate,
         MaskDisplayMode::MaskGrayscale, cyan_magenta, LayerEditTarget::MagentaPlate, MaskDisplayMode::MaskGrayscale,
         cyan_magenta, 0},
        {"a plate from an RGB view shows the plate alone", true, Target::plain_layer, LayerEditTarget::MagentaPlate,
         MaskDisplayMode::MaskGrayscale, red_green, LayerEditTarget::MagentaPlate, MaskDisplayMode::MaskGrayscale,
         magenta, 0},
        {"a new document drops the component", false, Target::plain_layer, LayerEditTarget::RedComponent,
         MaskDisplayMode::MaskGrayscale, red, LayerEditTarget::Content, MaskDisplayMode::MaskGrayscale, composite, 0},
        {"content keeps a two-component view on undo", true, Target::plain_layer, LayerEditTarget::Content,
         MaskDisplayMode::MaskHidden, red_green, LayerEditTarget::Content, MaskDisplayMode::MaskHidden, red_green, 0},
        {"content widens a single-component view", true, Target::plain_layer, LayerEditTarget::Content,
         MaskDisplayMode::MaskHidden, red, LayerEditTarget::Content, MaskDisplayMode::MaskHidden, composite, 0},
        {"content of a CMYK view goes back to RGB", true, Target::plain_layer, LayerEditTarget::Content,
         MaskDisplayMode::MaskHidden, cyan_magenta, LayerEditTarget::Content, MaskDisplayMode::MaskHidden, composite,
         0},
        {"a new document shows the composite", false, Target::plain_layer, LayerEditTarget::Content,
         MaskDisplayMode::MaskHidden, red_green, LayerEditTarget::Content, MaskDisplayMode::MaskHidden, composite, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first document always has both a layer mask and channel 21, so what a case loses is
        // lost through the second document alone.
        Document before = document_with_layer(4, 4, layer_with_mask(kLayer));
        before.channels().emplace_back(21, "Alpha 1", DocumentChannelKind::alpha,
                                       PixelBuffer(4, 4, PixelFormat::gray8()));
        Document after;
        switch (c.target_document) {
        case Target::mask_layer: after = document_with_layer(4, 4, layer_with_mask(kLayer)); break;
        case Target::vector_mask_layer: after = document_with_layer(4, 4, layer_with_vector_mask(kLayer)); break;
        case Target::plain_layer:
            after = document_with_layer(4, 4, Layer(kLayer, "Plain", PixelBuffer(4, 4, PixelFormat::rgba8())));
            break;
        case Target::with_channel:
            after = document_with_layer(4, 4, Layer(kLayer, "Plain", PixelBuffer(4, 4, PixelFormat::rgba8())));
            // The id must be 21 again, because the channel being edited is remembered by its id.
            after.channels().emplace_back(21, "Alpha 1", DocumentChannelKind::alpha,
                                          PixelBuffer(4, 4, PixelFormat::gray8()));
            break;
        }
        CanvasWidget canvas;
        canvas.set_document(&before);
        // Set after the first binding, which would reset the target and the view to content and
        // composite. Only the channel target carries an id, and the others use 0.
        Access::set_edit_target(canvas, c.target, c.target == LayerEditTarget::DocumentChannel ? 21 : 0, c.mode,
                                c.view);
        if (c.restore) {
            // The pixels are declared unchanged throughout, which shows that the target is checked
            // again even when the picture need not be.
            canvas.set_document_for_history_restore(&after, true);
        } else {
            canvas.set_document(&after);
        }
        EXPECT_EQ(canvas.layer_edit_target(), c.expected_target);
        EXPECT_EQ(canvas.mask_display_mode(), c.expected_mode);
        EXPECT_EQ(canvas.channel_view(), c.expected_view);
        // Leaving a channel must also reset its id to 0. A remaining 21 would point at a channel
        // that the new document may not have.
        EXPECT_EQ(Access::edited_channel_id(canvas), c.expected_channel);
    }
}

// Both ways of binding are given the very document that is already bound, with its smart object
// still present. The target is left all the same, unlike a layer mask or a channel, which a
// restore can keep.
TEST(CanvasBinding, SmartFilterMaskTargetIsAlwaysLeft) {
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "new document");
        Document document(4, 4, PixelFormat::rgba8());
        Layer smart(5, "Smart", LayerKind::smart_object);
        document.add_layer(std::move(smart));
        CanvasWidget canvas;
        canvas.set_document(&document);
        Access::set_smart_filter_mask(canvas, 5);
        if (restore) {
            canvas.set_document_for_history_restore(&document, true);
        } else {
            canvas.set_document(&document);
        }
        EXPECT_TRUE(Access::smart_filter_mask_cleared(canvas));
        EXPECT_EQ(canvas.layer_edit_target(), LayerEditTarget::Content);
    }
}

TEST(CanvasBinding, FinishPaintStrokeHistorySendsTheEndOnce) {
    Document document(4, 4, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&document);
    std::vector<PaintStrokeHistoryEvent> events;
    canvas.set_paint_stroke_history_callback([&events](const PaintStrokeHistoryEvent& e) { events.push_back(e); });
    // The layer id and the rectangle are arbitrary but distinct, so the check below shows that the
    // armed event is passed on and not rebuilt from the document, which has no layer 3.
    Access::arm_stroke(canvas, 3, QRect(1, 1, 2, 2));
    canvas.finish_paint_stroke_history();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, 1u);
    EXPECT_EQ(events[0].layer_id, 3u);
    EXPECT_EQ(events[0].dirty_rect, QRect(1, 1, 2, 2));
    EXPECT_TRUE(Access::stroke_bookkeeping_clear(canvas));
    // The first call has cleared the pending flag, so a second one finds nothing to report.
    // Binding also finishes strokes, so without this a stroke could be recorded twice.
    canvas.finish_paint_stroke_history();
    EXPECT_EQ(events.size(), 1u);
}

TEST(CanvasBinding, BindingEndsARunningStroke) {
    Document first(4, 4, PixelFormat::rgba8());
    Document second(4, 4, PixelFormat::rgba8());
    CanvasWidget canvas;
    canvas.set_document(&first);
    int ends = 0;
    // Adds one for each event with phase 1 and ignores other phases, so the count is that of
    // finished strokes.
    canvas.set_paint_stroke_history_callback([&ends](const PaintStrokeHistoryEvent& e) { ends += e.phase == 1; });
    Access::arm_stroke(canvas, 1, QRect());
    EXPECT_TRUE(canvas.pointer_gesture_active());
    // Binding has to close the stroke before it moves on, or the stroke's later steps would be
    // booked against a document they were not painted on.
    canvas.set_document(&second);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(canvas.pointer_gesture_active());
    EXPECT_TRUE(Access::stroke_bookkeeping_clear(canvas));
}

TEST(CanvasBinding, GrowthReserveClosesOnItsLayer) {
    Document document(64, 64, PixelFormat::rgba8());
    Layer* layer = document.add_layer(Layer(7, "Paint", PixelBuffer(8, 8, PixelFormat::rgba8())));
    ASSERT_NE(layer, nullptr);
    CanvasWidget canvas;
    canvas.set_document(&document);
    // The reserve covers the whole canvas, while the layer itself is only 8 × 8.
    Access::open_growth_reserve(canvas, 7, Rect{0, 0, 64, 64});
    // A stroke near the edge grows the layer with headroom; closing trims it back.
    expand_layer_to_include_rect(*document.find_layer(7), Rect{8, 0, 2, 2}, BitDepth::u8);
    // Taken before the stroke ends, because closing the reserve changes the layer's bounds. The
    // headroom is not a fixed number here, so the grown width serves only as an upper limit.
    const Rect grown = document.find_layer(7)->bounds();
    canvas.finish_paint_stroke_history();
    const Rect trimmed = document.find_layer(7)->bounds();
    EXPECT_TRUE(Access::stroke_bookkeeping_clear(canvas));
    EXPECT_LE(trimmed.width, grown.width);
    // The old bounds cover columns 0 to 7 and the painted rectangle columns 8 and 9, which makes a
    // width of 10. The rectangle is only 2 high, so the height stays 8.
    EXPECT_EQ(trimmed, (Rect{0, 0, 10, 8}));
}

TEST(CanvasBinding, GrowthReserveOfARemovedLayerIsDropped) {
    Document document(64, 64, PixelFormat::rgba8());
    document.add_layer(Layer(7, "Paint", PixelBuffer(8, 8, PixelFormat::rgba8())));
    CanvasWidget canvas;
    canvas.set_document(&document);
    Access::open_growth_reserve(canvas, 7, Rect{0, 0, 64, 64});
    // The reserve remembers its layer by id. With the layer gone, closing must find nothing to
    // trim and still clear the reserve, or it would stay open into the next stroke.
    ASSERT_TRUE(document.remove_layer(7));
    canvas.finish_paint_stroke_history();
    EXPECT_TRUE(Access::stroke_bookkeeping_clear(canvas));
}

TEST(CanvasBinding, TilingPreviewSwitch) {
    CanvasWidget canvas;
    canvas.set_tiling_preview_enabled(true);
    EXPECT_TRUE(canvas.tiling_preview_enabled());
    // Setting the same value again must not toggle the preview off.
    canvas.set_tiling_preview_enabled(true);
    EXPECT_TRUE(canvas.tiling_preview_enabled());
    canvas.set_tiling_preview_enabled(false);
    EXPECT_FALSE(canvas.tiling_preview_enabled());
}

TEST(CanvasBinding, ClearingAReadInteractionCancelsAHeldPress) {
    struct Case {
        bool pressed;
        double zoom;
        QPoint widget_point;
        int calls;
        QPoint document_point;
    };
    // At zoom 1 the document's origin lies at widget point (40, 40), so (45, 52) is document point
    // (5, 12). At zoom 2, (45, 39) gives 2.5 and -0.5, which round down to 2 and -1. Cutting off
    // the fraction would give 0 for the second value and place a point above the canvas inside it.
    const Case cases[] = {
        {true, 1.0, {45, 52}, 1, {5, 12}},
        {true, 2.0, {45, 39}, 1, {2, -1}},
        {false, 1.0, {45, 52}, 0, {}},
    };
    for (const Case& c : cases) {
        CanvasWidget canvas;
        Access::set_zoom(canvas, c.zoom);
        std::vector<CanvasReadGesture> gestures;
        Access::start_read(
            canvas, [&gestures](const CanvasReadGesture& g) { gestures.push_back(g); }, c.pressed, c.widget_point);
        // The interaction is removed in every case, but the callback hears of it only if the
        // button was held. Without a press there is no gesture to cancel.
        canvas.clear_transient_read_interaction();
        EXPECT_FALSE(Access::has_read(canvas));
        // An assertion that stops the test, because the checks below read the first gesture and
        // would go past the end of an empty list.
        ASSERT_EQ(static_cast<int>(gestures.size()), c.calls);
        if (c.calls == 1) {
            // Phase 3 is the cancel. It carries no modifiers, since no input event caused it.
            EXPECT_EQ(gestures[0].phase, 3u);
            EXPECT_EQ(gestures[0].modifiers, 0u);
            EXPECT_EQ(gestures[0].document_position, c.document_point);
            EXPECT_EQ(gestures[0].global_position, canvas.mapToGlobal(c.widget_point));
        }
        // The callback went away with the first call, so clearing again must not send a second
        // cancel.
        canvas.clear_transient_read_interaction();
        EXPECT_EQ(static_cast<int>(gestures.size()), c.calls);
    }
}

TEST(CanvasBinding, BindingClearsAReadInteraction) {
    Document document(4, 4, PixelFormat::rgba8());
    CanvasWidget canvas;
    int cancelled = 0;
    // The press is held while no document is bound yet, so even the first binding of a canvas has
    // to cancel a read.
    Access::start_read(
        canvas, [&cancelled](const CanvasReadGesture& g) { cancelled += g.phase == 3; }, true, QPoint(41, 41));
    canvas.set_document(&document);
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(Access::has_read(canvas));
}

}  // namespace
}  // namespace velmor::ui
