// The Export for Web model: remembered settings read back with their limits
// and fallbacks, the size figures, and the writer options made from them;
// the preferences live in a private settings folder.

#include "ui/export/web_export_settings.h"

#include "ui/export/web_export_decode.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>
#include <QVariant>

#include <utility>
#include <vector>

#include "core/model/document.h"
#include "formats/avif/avif_codec.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

// Checks the Export for Web model from stored preferences to writer options, job keys, presets and
// decoding of the written bytes. Tests that touch preferences derive from this fixture, which
// points the application settings at a temporary folder; they seed it with store(), call a loader
// or saver, then compare the whole record or the raw keys. The other tests build a
// WebExportSettings in memory and hand it to the model functions directly. Such values have not
// been through the loader, so these tests also check that the model functions apply limits of
// their own.
class WebExportSettingsStore : public ::testing::Test {
protected:
    // folder_ is a member, so it already exists when this body runs and its path can become the
    // settings root.
    WebExportSettingsStore() { set_app_settings_root(folder_.path()); }
    // The body of a destructor runs before the members are destroyed, so the root is reset while
    // the folder still exists and no later test is left with a path to a removed folder.
    ~WebExportSettingsStore() override { set_app_settings_root(QString()); }

    // Replaces the whole store instead of adding to it: the clear() drops what an earlier call in
    // the same test wrote, so store({}) means an empty store. The local QSettings goes out of
    // scope on return, before the caller loads anything.
    static void store(const std::vector<std::pair<const char*, QVariant>>& values) {
        QSettings settings = app_settings();
        settings.clear();
        for (const auto& [key, value] : values) {
            settings.setValue(QLatin1String(key), value);
        }
    }

private:
    // Owns the folder on disk and removes it with the fixture, so each test starts from its own
    // empty store.
    QTemporaryDir folder_;
};

// Compares the complete record with a default-constructed one, so the fallbacks in the loader have
// to agree with the member initial values of WebExportSettings. Changing a default in one place
// alone fails here.
TEST_F(WebExportSettingsStore, AnEmptyStoreLoadsAFreshRecord) {
    store({});
    EXPECT_EQ(load_web_export_settings(), WebExportSettings{});
}

TEST_F(WebExportSettingsStore, StoredValuesAreLimitedAndTokensCompareExactly) {
    // One row stores a single key and names the int it should come back as. The field reader is a
    // plain function pointer, which lambdas without captures convert to, so enums, flags and
    // numbers share one table through int().
    struct Case {
        const char* key;
        QVariant value;
        int (*field)(const WebExportSettings&);
        int expected;
    };
    // Numbers out of range move to the nearest limit: 1 GIF color becomes 2, 1000 become 256, and
    // effort 12 becomes 9. The lower limits differ by format, since quality 0 turns into 1 for
    // JPEG but stays 0 for WebP. Text tokens are case sensitive and an unknown one takes the
    // fallback: "quad" reads as 3, "Quad" as 0.
    const std::vector<Case> cases{
        {"exportForWeb/jpegQuality", 0, [](const WebExportSettings& s) { return s.jpeg_quality; }, 1},
        {"exportForWeb/webpQuality", 0, [](const WebExportSettings& s) { return s.webp_quality; }, 0},
        {"exportForWeb/gifColors", 1, [](const WebExportSettings& s) { return s.gif_colors; }, 2},
        {"exportForWeb/gifColors", 1000, [](const WebExportSettings& s) { return s.gif_colors; }, 256},
        {"exportForWeb/jxlEffort", 12, [](const WebExportSettings& s) { return s.jxl_effort; }, 9},
        {"exportForWeb/format", "JPEG", [](const WebExportSettings& s) { return int(s.format); }, 0},
        {"exportForWeb/format", "gif", [](const WebExportSettings& s) { return int(s.format); }, 3},
        {"exportForWeb/pngColors", "Palette", [](const WebExportSettings& s) { return int(s.png_palette); }, 0},
        {"exportForWeb/pngColors", "palette", [](const WebExportSettings& s) { return int(s.png_palette); }, 1},
        {"exportForWeb/compare", "quad", [](const WebExportSettings& s) { return int(s.compare); }, 3},
        {"exportForWeb/compare", "Quad", [](const WebExportSettings& s) { return int(s.compare); }, 0},
        {"exportForWeb/metadata", "basic", [](const WebExportSettings& s) { return int(s.metadata); }, 3},
        {"exportForWeb/metadata", "most", [](const WebExportSettings& s) { return int(s.metadata); }, 2},
        {"saveOptions/animationFrameDelayMs", 99999999,
         [](const WebExportSettings& s) { return s.frame_delay_ms; }, 16777215},
    };
    // store() clears first, so a case cannot be influenced by the key of the case before it. The
    // message prints key and value because several cases share a key.
    for (const Case& c : cases) {
        store({{c.key, c.value}});
        EXPECT_EQ(c.field(load_web_export_settings()), c.expected) << c.key << " " << c.value.toString().toStdString();
    }
    // Kept out of the table because the result depends on the build: without an AVIF codec the
    // stored choice cannot be used and the loader falls back to JPEG.
    store({{"exportForWeb/format", "avif"}});
    EXPECT_EQ(load_web_export_settings().format,
              avif::is_available() ? WebExportFormat::avif : WebExportFormat::jpeg);
}

TEST_F(WebExportSettingsStore, TheFrameDelayFallsBackThroughTheSharedKeys) {
    // The GIF key counts in centiseconds, so 7 becomes 70 ms when no millisecond key is stored.
    store({{"saveOptions/gifFrameDelayCs", 7}});
    EXPECT_EQ(load_web_export_settings().frame_delay_ms, 70);
    // The shared millisecond key wins over the centisecond one: 250, not 70.
    store({{"saveOptions/gifFrameDelayCs", 7}, {"saveOptions/animationFrameDelayMs", 250}});
    EXPECT_EQ(load_web_export_settings().frame_delay_ms, 250);
    // With neither shared key present the per-format keys are consulted, and the GIF value 60 is
    // taken before the PNG value 40.
    store({{"exportForWeb/pngFrameDelayMs", 40}, {"exportForWeb/gifFrameDelayMs", 60}});
    EXPECT_EQ(load_web_export_settings().frame_delay_ms, 60);
}

TEST_F(WebExportSettingsStore, SavingWritesTheDelayInRoundedCentiseconds) {
    // Halves round up: 104 ms is 10.4 and gives 10, 105 ms is 10.5 and gives 11. A delay of 0
    // stays 0, and 1000000 ms would be 100000 centiseconds, which is cut to 65535.
    for (const auto& [delay, centiseconds] :
         std::vector<std::pair<int, int>>{{104, 10}, {105, 11}, {0, 0}, {1000000, 65535}}) {
        store({});
        WebExportSettings settings;
        settings.frame_delay_ms = delay;
        save_web_export_settings(settings);
        const QSettings stored = app_settings();
        EXPECT_EQ(stored.value(QStringLiteral("saveOptions/gifFrameDelayCs")).toInt(), centiseconds) << delay;
        // The millisecond key keeps the exact delay, so the rounding and the cut above apply to
        // the centisecond key alone.
        EXPECT_EQ(stored.value(QStringLiteral("exportForWeb/jxlFrameDelayMs")).toInt(), delay);
    }
}

TEST_F(WebExportSettingsStore, SavedSettingsLoadBackEqualExceptTheDocumentFields) {
    store({});
    // The members set below are moved away from what an empty store loads or given explicit
    // values, so a member that is not written or is read under another key makes the equality
    // fail.
    WebExportSettings settings;
    settings.format = WebExportFormat::gif;
    settings.jpeg_background = QColor(QStringLiteral("#123456"));
    settings.gif_dither = true;
    settings.png_palette = true;
    settings.pixel_art = true;
    settings.compare = WebExportCompare::side_by_side;
    settings.metadata = metadata::MetadataPolicy::copyright;
    settings.frame_delay_ms = 250;
    settings.keep_earlier_frames = true;
    save_web_export_settings(settings);
    EXPECT_EQ(load_web_export_settings(), settings);
    // The record matched just before, so the mismatch after this second save comes from these
    // three members, which load back with their initial values.
    settings.webp_loop_count = 3;
    settings.pixel_scale = 4;
    settings.output_width = 10;
    save_web_export_settings(settings);
    EXPECT_NE(load_web_export_settings(), settings);  // never stored
}

TEST(WebExportModel, FormatsKeysAndNames) {
    const std::vector<WebExportFormat>& formats = web_export_formats();
    // An ASSERT, because front(), back() and the index below need elements. The count is a lower
    // bound, while the first two places and the last one are fixed.
    ASSERT_GE(formats.size(), 5U);
    EXPECT_EQ(formats.front(), WebExportFormat::jpeg);
    EXPECT_EQ(formats[1], WebExportFormat::jxl);
    EXPECT_EQ(formats.back(), WebExportFormat::gif);
    // A value outside the enumerators stands for a damaged or unknown format. Name, extension and
    // key must agree on JPEG for it, so that a file never gets the name of one format and the
    // extension of another.
    const auto odd = static_cast<WebExportFormat>(9);
    EXPECT_EQ(web_export_format_name(odd), QStringLiteral("JPEG"));
    EXPECT_EQ(web_export_extension(odd), QStringLiteral("jpg"));
    EXPECT_EQ(web_export_format_key(odd), QStringLiteral("jpeg"));
    EXPECT_EQ(web_export_format_name(WebExportFormat::jxl), QStringLiteral("JPEG XL"));
    // Keys and extensions are separate vocabularies: JPEG has the key "jpeg" and the extension
    // "jpg", and the extension is not accepted as a key.
    EXPECT_FALSE(web_export_format_from_key(QStringLiteral("jpg")).has_value());
}

TEST(WebExportModel, OutputPixelsAndSlowFormats) {
    WebExportSettings settings;
    // The limit for PNG and GIF counts output pixels and is inclusive: 2000 x 1500 is 3000000 and
    // slow, 2000 x 1499 is 2998000 and not. JPEG is not slow even at 400 million pixels, while
    // JPEG XL and AVIF are slow from a single pixel.
    EXPECT_TRUE(web_export_format_is_slow(WebExportFormat::png, settings, QSize(2000, 1500)));
    EXPECT_FALSE(web_export_format_is_slow(WebExportFormat::png, settings, QSize(2000, 1499)));
    EXPECT_TRUE(web_export_format_is_slow(WebExportFormat::gif, settings, QSize(2000, 1500)));
    EXPECT_FALSE(web_export_format_is_slow(WebExportFormat::jpeg, settings, QSize(20000, 20000)));
    EXPECT_TRUE(web_export_format_is_slow(WebExportFormat::jxl, settings, QSize(1, 1)));
    EXPECT_TRUE(web_export_format_is_slow(WebExportFormat::avif, settings, QSize(1, 1)));
    // Pixel art multiplies both sides by the scale: 300 x 150 gives 45000.
    settings.pixel_art = true;
    settings.pixel_scale = 3;
    EXPECT_EQ(web_export_output_pixels(settings, QSize(100, 50)), 45000U);
    // Each side becomes 1600000, and their product is far above what 32 bits hold, so the
    // multiplication has to be done in a 64-bit type.
    settings.pixel_scale = 16;
    EXPECT_EQ(web_export_output_pixels(settings, QSize(100000, 100000)), 2560000000000ULL);  // no 32-bit wrap
    // Without pixel art the explicit output sides count, 30 x 20 = 600, and the negative document
    // width plays no part.
    settings.pixel_art = false;
    settings.output_width = 30;
    settings.output_height = 20;
    EXPECT_EQ(web_export_output_pixels(settings, QSize(-5, 50)), 600U);
    // With one output side back at 0 the figure is 0. A negative product converted to the unsigned
    // result would instead show up as an enormous number.
    settings.output_height = 0;
    EXPECT_EQ(web_export_output_pixels(settings, QSize(-5, 50)), 0U);
}

TEST(WebExportModel, GeometryOptions) {
    WebExportSettings settings;
    settings.output_width = 100;
    settings.output_height = 50;
    // An output equal to the document size is reported as 0 x 0, the form in which the writer
    // options ask for no resizing.
    ImageSaveOptions same = web_export_geometry_options(settings, QSize(100, 50));
    EXPECT_EQ(same.export_width, 0);
    EXPECT_EQ(same.export_height, 0);
    // One pixel of difference in one side is enough for both sides to be written, including the
    // height that did not change.
    settings.output_width = 101;
    ImageSaveOptions wider = web_export_geometry_options(settings, QSize(100, 50));
    EXPECT_EQ(wider.export_width, 101);
    EXPECT_EQ(wider.export_height, 50);
    // Pixel art is expressed by the scale alone, limited to 1 through 16. The width stays 0
    // although output_width still holds 101 from above, so the image is not resized twice.
    settings.pixel_art = true;
    for (const auto& [scale, expected] : std::vector<std::pair<int, int>>{{0, 1}, {40, 16}, {5, 5}}) {
        settings.pixel_scale = scale;
        const ImageSaveOptions options = web_export_geometry_options(settings, QSize(100, 50));
        EXPECT_EQ(options.export_scale, expected) << scale;
        EXPECT_EQ(options.export_width, 0);
    }
}

TEST(WebExportModel, ImageOptionsByFormat) {
    WebExportSettings settings;
    // For GIF the millisecond delay is derived from the rounded centiseconds: 104 ms becomes 10
    // centiseconds and then 100 ms, so both fields describe the same speed.
    settings.frame_delay_ms = 104;
    settings.gif_colors = 1000;
    ImageSaveOptions gif = web_export_image_options(settings, WebExportFormat::gif, QSize(10, 10));
    EXPECT_EQ(gif.gif_frame_delay_cs, 10);
    EXPECT_EQ(gif.animation_frame_delay_ms, 100);
    EXPECT_EQ(gif.palette_colors, 256);
    // A delay of 0 passes through as 0 in both units and is not lifted to a minimum.
    settings.frame_delay_ms = 0;
    gif = web_export_image_options(settings, WebExportFormat::gif, QSize(10, 10));
    EXPECT_EQ(gif.gif_frame_delay_cs, 0);
    EXPECT_EQ(gif.animation_frame_delay_ms, 0);

    // JPEG has no transparency, so the fill is switched on even when the setting says no. Quality
    // 0 is raised to 1 here too, because the record was not loaded from the store.
    settings.fill_transparent = false;
    settings.jpeg_quality = 0;
    const ImageSaveOptions jpeg = web_export_image_options(settings, WebExportFormat::jpeg, QSize(10, 10));
    EXPECT_TRUE(jpeg.export_fill_transparent);
    EXPECT_EQ(jpeg.jpeg_quality, 1);
    EXPECT_EQ(jpeg.export_metadata, metadata::MetadataPolicy::none);

    // Animation takes precedence over the palette for PNG. The palette flag is dropped and the
    // requested 16 colors are ignored, leaving the initial value of ImageSaveOptions, while the
    // loop count 70000 is cut to 65535.
    settings.png_animate = true;
    settings.png_palette = true;
    settings.png_palette_colors = 16;
    settings.png_loop_count = 70000;
    const ImageSaveOptions png = web_export_image_options(settings, WebExportFormat::png, QSize(10, 10));
    EXPECT_TRUE(png.png_animate);
    EXPECT_FALSE(png.png_palette);
    EXPECT_EQ(png.palette_colors, ImageSaveOptions{}.palette_colors);
    EXPECT_EQ(png.png_loop_count, 65535);
}

TEST(WebExportModel, SummariesAndQualityLabels) {
    // One record is changed step by step, and each summary reads the members of the format it is
    // asked about, so the WebP, GIF and JPEG XL changes do not disturb each other.
    WebExportSettings settings;
    EXPECT_EQ(web_export_format_summary(settings, WebExportFormat::jpeg), QStringLiteral("Quality 80, progressive"));
    settings.webp_animate = true;
    EXPECT_EQ(web_export_format_summary(settings, WebExportFormat::webp), QStringLiteral("Quality 75, animated"));
    settings.gif_dither = true;
    settings.gif_colors = 64;
    EXPECT_EQ(web_export_format_summary(settings, WebExportFormat::gif), QStringLiteral("64 colors, diffusion"));
    EXPECT_EQ(web_export_format_summary(settings, WebExportFormat::png), QStringLiteral("Full color"));
    settings.jxl_lossless = true;
    EXPECT_EQ(web_export_format_summary(settings, WebExportFormat::jxl), QStringLiteral("Lossless, effort 7"));
    EXPECT_EQ(web_export_format_summary(settings, WebExportFormat::avif), QStringLiteral("Quality 80, speed 6"));
    // The label is empty where no quality figure applies: JPEG XL is lossless at this point, PNG
    // has no palette, and the last format is unknown. GIF uses its color count instead.
    EXPECT_TRUE(web_export_quality_label(settings, WebExportFormat::jxl).isEmpty());
    EXPECT_TRUE(web_export_quality_label(settings, WebExportFormat::png).isEmpty());
    EXPECT_EQ(web_export_quality_label(settings, WebExportFormat::gif), QStringLiteral("64 colors"));
    EXPECT_TRUE(web_export_quality_label(settings, static_cast<WebExportFormat>(9)).isEmpty());
}

TEST(WebExportModel, ADocumentWithoutAProfileNeedsNoConversion) {
    const Document document(4, 4, PixelFormat::rgba8());
    EXPECT_FALSE(web_export_has_non_srgb_profile(document));
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

TEST(WebExportDecode, BytesThatDoNotDecodeGiveANullPicture) {
    // Plain text carries the signature of none of these formats. The decoder has to answer with a
    // null image, which callers can test, and the empty input below is treated the same way.
    const std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    for (const WebExportFormat format :
         {WebExportFormat::jpeg, WebExportFormat::webp, WebExportFormat::png, WebExportFormat::gif}) {
        EXPECT_TRUE(decode_web_export_bytes(format, garbage).isNull()) << int(format);
    }
    EXPECT_TRUE(decode_web_export_bytes(WebExportFormat::png, {}).isNull());
}

}  // namespace
}  // namespace velmor::ui

namespace velmor::ui {
namespace {

TEST(WebExportJobs, KeysIdentifyTheOutput) {
    WebExportSettings settings;
    const QSize size(100, 50);
    // The expected text pins the order of the key parts, separated by bars. The document size 100
    // x 50 does not appear in it; w0h0 reflects output sides left at 0.
    EXPECT_EQ(web_export_job(settings, WebExportFormat::jpeg, size).key,
              QStringLiteral("jpeg|w0h0s1t0c1|none|f1#ffffff|q80p1o1t0b#ffffff"));
    WebExportSettings palette = settings;
    palette.png_palette = true;
    palette.png_palette_colors = 64;
    palette.png_dither = true;
    palette.png_dither_amount = 80;
    // The last part holds the palette choices: 64 colors, dither on, amount 80. The fill part
    // reads f0 here but f1 for JPEG from the same fill setting, as JPEG fills regardless.
    EXPECT_EQ(web_export_job(palette, WebExportFormat::png, size).key,
              QStringLiteral("png|w0h0s1t0c1|none|f0|c64d1a80"));
    // Settings that lead to different bytes need different keys, otherwise one job could be taken
    // for the other.
    WebExportSettings no_srgb = settings;
    no_srgb.convert_to_srgb = false;
    EXPECT_NE(web_export_job(no_srgb, WebExportFormat::jpeg, size).key,
              web_export_job(settings, WebExportFormat::jpeg, size).key);
    EXPECT_NE(web_export_job(settings, WebExportFormat::jxl, size).key,
              web_export_job(settings, WebExportFormat::jpeg, size).key);
    // Equal settings give equal keys, so a key depends on nothing but the arguments.
    EXPECT_EQ(web_export_job(settings, WebExportFormat::gif, size).key,
              web_export_job(WebExportSettings{}, WebExportFormat::gif, size).key);

    WebExportSettings looping = settings;
    looping.webp_loop_count = 3;
    EXPECT_EQ(web_export_job(looping, WebExportFormat::webp, size).key,
              web_export_job(settings, WebExportFormat::webp, size).key);  // a still WebP has no loops
    // Once the WebP is animated, the loop count changes the output and therefore has to change the
    // key.
    WebExportSettings animated = settings;
    animated.webp_animate = true;
    WebExportSettings animated_looping = animated;
    animated_looping.webp_loop_count = 3;
    const WebExportJob job = web_export_job(animated_looping, WebExportFormat::webp, size);
    EXPECT_TRUE(job.animated);
    EXPECT_NE(job.key, web_export_job(animated, WebExportFormat::webp, size).key);
    // The WebP animation flag has no effect on a JPEG job made from the same record.
    EXPECT_FALSE(web_export_job(animated, WebExportFormat::jpeg, size).animated);
}

TEST(WebExportJobs, ReducedSettings) {
    WebExportSettings settings;
    // Half of quality 1 would fall below the JPEG minimum, so it stays at 1.
    settings.jpeg_quality = 1;
    EXPECT_EQ(web_export_reduced_settings(settings, WebExportFormat::jpeg, 50)->jpeg_quality, 1);
    // Half of 3 colors is 1.5 and gives 2, which is also the smallest palette. The returned record
    // also has its format switched to the one asked for.
    settings.gif_colors = 3;
    const std::optional<WebExportSettings> gif = web_export_reduced_settings(settings, WebExportFormat::gif, 50);
    ASSERT_TRUE(gif.has_value());
    EXPECT_EQ(gif->gif_colors, 2);
    EXPECT_EQ(gif->format, WebExportFormat::gif);
    // No value is returned where there is nothing to lower, as with lossless WebP, PNG in full
    // color or an unknown format, so callers must test the optional before using it.
    settings.webp_lossless = true;
    EXPECT_FALSE(web_export_reduced_settings(settings, WebExportFormat::webp, 50).has_value());
    EXPECT_FALSE(web_export_reduced_settings(settings, WebExportFormat::png, 50).has_value());  // no palette
    EXPECT_FALSE(web_export_reduced_settings(settings, static_cast<WebExportFormat>(6), 50).has_value());
    EXPECT_EQ(web_export_reduced_settings(WebExportSettings{}, WebExportFormat::jxl, 25)->jxl_quality, 23);
}

TEST(WebExportPresets, BuiltInPresets) {
    const std::vector<WebExportPreset> presets = web_export_builtin_presets();
    // The order of the built-in presets matters to the tests below, which pick them by index: 1 is
    // a JPEG preset, 2 the WebP one.
    ASSERT_EQ(presets.size(), 4U);
    EXPECT_EQ(presets[0].name, QStringLiteral("JPEG Very High"));
    EXPECT_EQ(presets[0].settings.jpeg_quality, 85);
    EXPECT_EQ(presets[2].settings.format, WebExportFormat::webp);
    EXPECT_EQ(presets[2].settings.webp_quality, 70);
    EXPECT_TRUE(presets[3].settings.png_palette);
    EXPECT_EQ(presets[3].settings.png_palette_colors, 256);
    for (const WebExportPreset& preset : presets) {
        EXPECT_TRUE(preset.builtin);
        EXPECT_DOUBLE_EQ(preset.scale_percent, 100.0);
    }
}

TEST(WebExportPresets, ApplyingScalesTheOutput) {
    WebExportPreset half;
    half.scale_percent = 50.0;
    // 601 x 0.5 is 300.5 and rounds up to 301.
    WebExportSettings applied = apply_web_export_preset(half, WebExportSettings{}, QSize(1000, 601));
    EXPECT_EQ(applied.output_width, 500);
    EXPECT_EQ(applied.output_height, 301);
    // 0.01 percent of these sides is 0.1 and about 0.06, and both are raised to 1 so the output is
    // never empty.
    half.scale_percent = 0.01;
    applied = apply_web_export_preset(half, WebExportSettings{}, QSize(1000, 601));
    EXPECT_EQ(applied.output_width, 1);
    EXPECT_EQ(applied.output_height, 1);
    WebExportPreset pixel_art;
    pixel_art.settings.pixel_art = true;
    // For pixel art the percentage turns into a whole scale: 300 gives 3, and the output sides
    // follow as 64 x 3 = 192 and 32 x 3 = 96.
    pixel_art.scale_percent = 300.0;
    applied = apply_web_export_preset(pixel_art, WebExportSettings{}, QSize(64, 32));
    EXPECT_EQ(applied.pixel_scale, 3);
    EXPECT_EQ(applied.output_width, 192);
    EXPECT_EQ(applied.output_height, 96);

    // Applying merges the preset into the current record: view choices such as compare and the
    // loop count of the open document survive, while the WebP quality comes from the preset.
    WebExportSettings current;
    current.thumbnail = true;
    current.compare = WebExportCompare::quad;
    current.webp_loop_count = 4;
    const WebExportSettings webp =
        apply_web_export_preset(web_export_builtin_presets()[2], current, QSize(10, 10));
    EXPECT_TRUE(webp.thumbnail);  // a WebP preset leaves the JPEG thumbnail alone
    EXPECT_EQ(webp.compare, WebExportCompare::quad);
    EXPECT_EQ(webp.webp_loop_count, 4);
    EXPECT_EQ(webp.webp_quality, 70);
}

TEST(WebExportPresets, MakingAndMatching) {
    WebExportSettings settings;
    settings.pixel_art = true;
    // A pixel scale of 0 counts as 1, which gives 100 percent instead of 0.
    settings.pixel_scale = 0;
    EXPECT_DOUBLE_EQ(make_web_export_preset(QStringLiteral(" a "), settings, QSize(1000, 500)).scale_percent, 100.0);
    settings.pixel_art = false;
    // The percentage comes from the width, 750 / 1000 = 75, since the height is still unset. The
    // name is trimmed on the way.
    settings.output_width = 750;
    const WebExportPreset made = make_web_export_preset(QStringLiteral("  Mine "), settings, QSize(1000, 500));
    EXPECT_EQ(made.name, QStringLiteral("Mine"));
    EXPECT_FALSE(made.builtin);
    EXPECT_DOUBLE_EQ(made.scale_percent, 75.0);

    WebExportSettings current;
    current.output_width = 1000;
    current.output_height = 500;
    WebExportPreset same = web_export_builtin_presets()[1];
    same.settings.jpeg_background = QColor(255, 255, 255, 10);  // alpha does not count
    // The built-in JPEG preset at index 1 has quality 50, and the output equals the document size,
    // which is its 100 percent. One quality step away, the match is lost.
    current.jpeg_quality = 50;
    EXPECT_TRUE(web_export_preset_matches(same, current, QSize(1000, 500)));
    current.jpeg_quality = 51;
    EXPECT_FALSE(web_export_preset_matches(same, current, QSize(1000, 500)));
}

// Adds nothing to the base; it gives the preset tests a suite name of their own with the same
// private settings folder and store().
class WebExportPresetStore : public WebExportSettingsStore {};

TEST_F(WebExportPresetStore, StoredPresetsLoadWithLimitsAndSkipTheUnreadable) {
    // The first text is not JSON, the second is valid JSON but an object where a list is needed.
    // Both load as an empty list.
    for (const char* text : {"not json", "{\"name\": \"x\", \"format\": \"png\"}"}) {
        store({{"exportForWeb/presets", QString::fromLatin1(text)}});
        EXPECT_TRUE(load_web_export_user_presets().empty()) << text;
    }
    // Four of these seven entries survive: an empty name, an unknown format and the bare number 7
    // are skipped one by one without giving up the rest of the list.
    store({{"exportForWeb/presets",
            QStringLiteral("[{\"name\": \"  Web  \", \"format\": \"webp\"}, {\"name\": \"\", \"format\": \"png\"},"
                           " {\"name\": \"B\", \"format\": \"bmp\"}, 7,"
                           " {\"name\": \"J\", \"format\": \"jpeg\", \"webpQuality\": 10, \"scale\": 0},"
                           " {\"name\": \"S\", \"format\": \"gif\", \"scale\": -5, \"gifColors\": 1000},"
                           " {\"name\": \"L\", \"format\": \"gif\", \"scale\": 1e9, \"gifDither\": \"Diffusion\"}]")}});
    const std::vector<WebExportPreset> presets = load_web_export_user_presets();
    ASSERT_EQ(presets.size(), 4U);
    EXPECT_EQ(presets[0].name, QStringLiteral("Web"));
    EXPECT_EQ(presets[0].settings.format, WebExportFormat::webp);
    // Members left out of an entry take the initial values of the record, and a missing scale
    // means 100 percent.
    WebExportSettings expected;
    expected.format = WebExportFormat::webp;
    EXPECT_EQ(presets[0].settings, expected);
    EXPECT_DOUBLE_EQ(presets[0].scale_percent, 100.0);
    // The loader reads webpQuality even though this entry is a JPEG preset.
    EXPECT_EQ(presets[1].settings.webp_quality, 10);
    // Scales are limited as well: 0 and -5 rise to 0.01, and 1e9 drops to 10000000. The token
    // "Diffusion" with a capital does not switch the dither on.
    EXPECT_DOUBLE_EQ(presets[1].scale_percent, 0.01);
    EXPECT_DOUBLE_EQ(presets[2].scale_percent, 0.01);
    EXPECT_EQ(presets[2].settings.gif_colors, 256);
    EXPECT_DOUBLE_EQ(presets[3].scale_percent, 10000000.0);
    EXPECT_FALSE(presets[3].settings.gif_dither);
}

TEST_F(WebExportPresetStore, SavingKeepsOnlyUserPresetsAndTheirFormatsMembers) {
    // Seeded with an empty list so that the key exists beforehand. With no user preset to write,
    // saving removes the key instead of storing "[]".
    store({{"exportForWeb/presets", QStringLiteral("[]")}});
    save_web_export_user_presets(web_export_builtin_presets());
    EXPECT_FALSE(app_settings().contains(QStringLiteral("exportForWeb/presets")));

    WebExportPreset jpeg = make_web_export_preset(QStringLiteral("Photo"), WebExportSettings{}, QSize(10, 10));
    WebExportSettings gif_settings;
    gif_settings.format = WebExportFormat::gif;
    gif_settings.gif_colors = 32;
    gif_settings.frame_delay_ms = 250;
    gif_settings.metadata = metadata::MetadataPolicy::copyright;
    WebExportPreset gif = make_web_export_preset(QStringLiteral("Sprite"), gif_settings, QSize(10, 10));
    gif.scale_percent = 200.0;
    // A built-in preset among the user presets is left out when saving, and the other two keep
    // their order.
    std::vector<WebExportPreset> list{web_export_builtin_presets()[0], jpeg, gif};
    save_web_export_user_presets(list);
    const QString text = app_settings().value(QStringLiteral("exportForWeb/presets")).toString();
    // The list is written as compact JSON on one line, which the search for "},{" below also
    // relies on.
    EXPECT_FALSE(text.contains(QLatin1Char('\n')));
    EXPECT_FALSE(text.contains(QStringLiteral("JPEG Very High")));
    const std::vector<WebExportPreset> loaded = load_web_export_user_presets();
    ASSERT_EQ(loaded.size(), 2U);
    EXPECT_EQ(loaded[0].name, QStringLiteral("Photo"));
    EXPECT_EQ(loaded[1].settings.gif_colors, 32);
    EXPECT_EQ(loaded[1].settings.frame_delay_ms, 250);
    EXPECT_EQ(loaded[1].settings.metadata, metadata::MetadataPolicy::copyright);
    EXPECT_DOUBLE_EQ(loaded[1].scale_percent, 200.0);
    // Cuts the text down to the first object, the JPEG preset. The delay belongs to the GIF preset
    // behind it and must not be written for a format that does not use it.
    const QString first = text.left(text.indexOf(QStringLiteral("},{")));
    EXPECT_FALSE(first.contains(QStringLiteral("frameDelayMs"))) << first.toStdString();
}

}  // namespace
}  // namespace velmor::ui
