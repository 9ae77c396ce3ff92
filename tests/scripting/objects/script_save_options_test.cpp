/*
 * Checks how apply_script_image_save_options() turns a script's options object into changes to an
 * ImageSaveOptions record, or into the message the script would see. The fixture evaluates a
 * JavaScript literal in its own QJSEngine and passes the value on with a format name. An empty
 * result means the options were accepted. The tests cover single values, rules between options,
 * the order in which keys are read and what is left in the record. Tests that reuse one record
 * also show that settings already in it take part in the checks.
 */
#include "scripting/objects/script_save_options.h"

#include <gtest/gtest.h>

#include <QJSEngine>

#include <vector>

#include "support/qt_print.h"

namespace velmor::ui {
namespace {

struct SaveOptionsReader : testing::Test {
    QJSEngine engine;

    // The parentheses make the engine read the text as an expression. Without them a leading brace
    // opens a block, so "{}" would evaluate to undefined and take the path that skips the final
    // checks.
    QJSValue value(const QString& source) {
        return engine.evaluate(QStringLiteral("(") + source + QStringLiteral(")"));
    }

    // Writes into the caller's record, so a test can prepare it beforehand, read it afterwards or
    // carry it from one call to the next. The context is fixed to "saveAs", which is why the
    // expected messages start with that word.
    QString apply(const QString& format, const QString& source, ImageSaveOptions& record) {
        return apply_script_image_save_options(QStringLiteral("saveAs"), format, value(source), record);
    }
    // Starts from a default record and drops it, for cases where only the message counts and
    // nothing set by an earlier call may play a part.
    QString apply(const QString& format, const QString& source) {
        ImageSaveOptions record;
        return apply(format, source, record);
    }
};

// An undefined value and an empty object both name no option, yet they differ: undefined returns
// at once, while "{}" still has the record's own settings checked against each other.
TEST_F(SaveOptionsReader, UndefinedLeavesTheRecordAndSkipsTheFinalChecks) {
    ImageSaveOptions record;
    record.jpeg_quality = 12;
    record.tiff_keep_layers = true;
    record.export_cmyk = true;  // would fail the layers check
    // A default constructed QJSValue is undefined, the value that stands for options left out.
    EXPECT_EQ(apply_script_image_save_options("saveAs", "tif", QJSValue(), record), QString());
    EXPECT_EQ(record.jpeg_quality, 12);
    EXPECT_EQ(apply("tif", "{}", record),
              QStringLiteral("saveAs: layers needs colorMode: \"rgb\"; a TIFF with layers is saved in RGB."));
}

TEST_F(SaveOptionsReader, RefusesValuesThatAreNotPlainObjects) {
    // An array is also an object in JavaScript, so a bare object test would let "[]" through. It
    // has to be refused along with null, numbers and strings.
    for (const char* source : {"null", "[]", "85", "'quality'"}) {
        EXPECT_EQ(apply("jpg", source), QStringLiteral("saveAs: options must be an object such as {quality: 85}."))
            << source;
    }
}

TEST_F(SaveOptionsReader, ExtensionMatchesWithoutCaseOrDot) {
    for (const char* format : {"JPG", ".jpg", "jpg", ".JPEG"}) {
        // A new record for each spelling, so a 40 found below was stored by this call and not left
        // over from the one before.
        ImageSaveOptions record;
        EXPECT_EQ(apply(format, "{quality: 40}", record), QString()) << format;
        EXPECT_EQ(record.jpeg_quality, 40);
    }
    // A format is not refused for being unknown or empty; the first option that does not apply to
    // it is. The message spells the format in lower case after a single dot, so ".PNG" reads
    // ".png" and an empty name leaves the dot alone.
    EXPECT_EQ(apply("tga", "{quality: 40}"),
              QStringLiteral("saveAs: option \"quality\" does not apply to a .tga file."));
    EXPECT_EQ(apply("", "{quality: 40}"), QStringLiteral("saveAs: option \"quality\" does not apply to a . file."));
    // Option names keep their case, unlike the format: "Quality" is not taken for "quality".
    EXPECT_EQ(apply(".PNG", "{Quality: 1}"),
              QStringLiteral("saveAs: option \"Quality\" does not apply to a .png file."));
}

TEST_F(SaveOptionsReader, MessagesOfEachReader) {
    struct Case {
        const char* format;
        const char* options;
        const char* message;  // "" = accepted
    };
    // Each row runs on a default record, so a rule between options sees the defaults plus what the
    // row sets. Values are not converted: '85' is no number, 1 is no boolean, and 'CMYK' does not
    // match "cmyk". The lowest quality depends on the format: 0 passes for jpg, webp and avif,
    // while jxr, jxl, jp2 and vntex start at 1.
    const Case cases[] = {
        {"jpg", "{quality: 85.5}", "saveAs: option \"quality\" must be an integer from 0 to 100."},
        {"jpg", "{quality: '85'}", "saveAs: option \"quality\" must be an integer from 0 to 100."},
        {"jpg", "{quality: NaN}", "saveAs: option \"quality\" must be an integer from 0 to 100."},
        {"jpg", "{quality: Infinity}", "saveAs: option \"quality\" must be an integer from 0 to 100."},
        {"jpg", "{quality: 0}", ""},
        {"webp", "{quality: 0}", ""},
        {"avif", "{quality: 0}", ""},
        {"jxr", "{quality: 0}", "saveAs: option \"quality\" must be an integer from 1 to 100."},
        {"jxl", "{quality: 0}", "saveAs: option \"quality\" must be an integer from 1 to 100."},
        {"jp2", "{quality: 0}", "saveAs: option \"quality\" must be an integer from 1 to 100."},
        {"vntex", "{quality: 0}", "saveAs: option \"quality\" must be an integer from 1 to 100."},
        {"jpg", "{colorMode: 'CMYK'}", "saveAs: option \"colorMode\" must be one of \"rgb\", \"cmyk\"."},
        {"png", "{metadata: 'some'}",
         "saveAs: option \"metadata\" must be one of \"all\", \"copyright\", \"basic\", \"none\"."},
        {"dds", "{compression: 'dxt1'}",
         "saveAs: option \"compression\" must be one of \"auto\", \"uncompressed\", \"bc1\", \"bc3\", \"bc4\", "
         "\"bc5\", \"bc7\"."},
        {"pdf", "{imageQuality: 'best'}",
         "saveAs: option \"imageQuality\" must be one of \"lossless\", \"high\", \"medium\", \"low\"."},
        {"webp", "{lossless: 1}", "saveAs: option \"lossless\" must be true or false."},
        {"bmp", "{palettePath: 3}", "saveAs: option \"palettePath\" must be a string."},
        {"bmp", "{encoding: 'indexed4', paletteMode: 'quantize', palettePath: '/p.act'}", ""},
        {"gif", "{loopCount: 1}", "saveAs: option \"loopCount\" does not apply to a .gif file."},
        {"psd", "{unsupportedBlendModes: 'bake'}", ""},
        {"png", "{unsupportedBlendModes: 'bake'}",
         "saveAs: option \"unsupportedBlendModes\" does not apply to a .png file."},
        {"ico", "{hotspot: {x: 1, y: 1}}", "saveAs: option \"hotspot\" does not apply to a .ico file."},
        {"jpg", "{blackInkOnly: true}", "saveAs: blackInkOnly needs colorMode: \"cmyk\"."},
        {"jpg", "{blackInkOnly: true, colorMode: 'cmyk'}", ""},
        {"tif", "{layers: true, colorMode: 'cmyk'}",
         "saveAs: layers needs colorMode: \"rgb\"; a TIFF with layers is saved in RGB."},
        {"tif", "{layers: false, colorMode: 'cmyk'}", ""},
        {"png", "{animate: true, pngColors: 'palette'}",
         "saveAs: an animated PNG is full color, so animate cannot be combined with pngColors: \"palette\"."},
        {"png", "{colors: 64}", "saveAs: colors, dither and ditherAmount need pngColors: \"palette\" for PNG."},
        {"png", "{colors: 64, pngColors: 'palette'}", ""},
        {"gif", "{colors: 64, dither: 'diffusion', ditherAmount: 50}", ""},
        // Only the first problem counts, and later keys are not read.
        {"jpg", "{quality: 101, nonsense: 1}", "saveAs: option \"quality\" must be an integer from 0 to 100."},
        {"jpg", "{nonsense: 1, quality: 101}", "saveAs: option \"nonsense\" does not apply to a .jpg file."},
    };
    // An accepted row returns a null QString, which Qt compares as equal to the empty string made
    // from "".
    for (const Case& c : cases) {
        EXPECT_EQ(apply(c.format, c.options), QString::fromUtf8(c.message)) << c.format << " " << c.options;
    }
}

// One record serves both calls, so the second starts from what the first left, as with options
// kept between saves.
TEST_F(SaveOptionsReader, StoresIntoTheEditorsRecord) {
    ImageSaveOptions record;
    record.export_cmyk = true;
    // On a default record the same options are refused for lack of colorMode: "cmyk". The rule
    // looks at the record after the options are applied, not at the object alone.
    EXPECT_EQ(apply("jpg", "{blackInkOnly: true}", record), QString());  // CMYK came from the record
    // The record still says CMYK when this call begins. Setting 'rgb' in the same object clears
    // that before the layers rule is checked, so layers: true passes.
    EXPECT_EQ(apply("tif", "{colorMode: 'rgb', layers: true, unsupportedBlendModes: 'bake'}", record), QString());
    EXPECT_FALSE(record.export_cmyk);
    // The field is optional, and reading an empty one is undefined behavior, so the test must stop
    // here if it has no value.
    ASSERT_TRUE(record.tiff_keep_layers.has_value());
    EXPECT_TRUE(*record.tiff_keep_layers);
    EXPECT_TRUE(record.bake_unsupported_blend_modes);
}

TEST_F(SaveOptionsReader, IcoSizes) {
    ImageSaveOptions record;
    // Repeated sizes are dropped and the order of first appearance is kept: 256, 16, 16 becomes
    // 256, 16.
    EXPECT_EQ(apply("ico", "{sizes: [256, 16, 16]}", record), QString());
    EXPECT_EQ(record.ico_sizes, (std::vector<int>{256, 16}));
    // "[16, 300]" starts with a good size. Storing sizes while reading them would leave just 16 in
    // the record, so the check that it still holds 256, 16 shows that a list is stored whole or
    // not at all.
    for (const char* bad : {"[]", "[20]", "[16.5]", "['16']", "16", "[16, 300]"}) {
        EXPECT_EQ(apply("cur", QStringLiteral("{sizes: %1}").arg(bad), record),
                  QStringLiteral("saveAs: option \"sizes\" must be a non-empty array of sizes from 16, 24, 32, 48, "
                                 "64, 128, 256."))
            << bad;
        EXPECT_EQ(record.ico_sizes, (std::vector<int>{256, 16}));
    }
}

TEST_F(SaveOptionsReader, CursorHotspot) {
    const QString message =
        QStringLiteral("saveAs: option \"hotspot\" must be an object {x, y} of integers from 0 to 255.");
    // The bad values fail in different ways: beyond either end of the range, a fraction, a missing
    // y, and an array or null in place of an object. They share one message, which describes the
    // whole expected form.
    for (const char* bad : {"{x: 256, y: 0}", "{x: -1, y: 0}", "{x: 1.5, y: 0}", "{x: 3}", "[1, 2]", "null"}) {
        EXPECT_EQ(apply("cur", QStringLiteral("{hotspot: %1}").arg(bad)), message) << bad;
    }
    EXPECT_EQ(apply("cur", "{hotspot: {x: 0, y: 255}}"), QString());
    // Negative zero equals 0 in JavaScript, so it must not fall foul of the lower limit.
    EXPECT_EQ(apply("cur", "{hotspot: {x: -0, y: 3}}"), QString());
}

// The PDF preset wins over "lossless" whatever the order, since "lossless"
// is applied first; these fields are not in the editor's record, so the
// order shows through the final state of an accepted call only.
TEST_F(SaveOptionsReader, LosslessIsReadFirst) {
    EXPECT_EQ(apply("pdf", "{lossless: true, imageQuality: 'high'}"), QString());
    EXPECT_EQ(apply("pdf", "{imageQuality: 'high', lossless: true}"), QString());
    // A bad "lossless" is reported before an earlier-written bad key.
    EXPECT_EQ(apply("pdf", "{pages: 'all', lossless: 1}"),
              QStringLiteral("saveAs: option \"lossless\" must be true or false."));
    EXPECT_EQ(apply("pdf", "{artboardPages: false, pages: 'groups', searchableText: false}"), QString());
}

TEST_F(SaveOptionsReader, GifFrameDelay) {
    // The two calls sit on either side of the upper limit: 16777215 is the last delay accepted and
    // 16777216 the first refused.
    EXPECT_EQ(apply("gif", "{frameDelayMs: 16777215}"), QString());
    EXPECT_EQ(apply("gif", "{frameDelayMs: 16777216}"),
              QStringLiteral("saveAs: option \"frameDelayMs\" must be an integer from 0 to 16777215."));
}

TEST_F(SaveOptionsReader, ContextNamesTheMethod) {
    ImageSaveOptions record;
    // Calls the function directly because apply() fixes the context to "saveAs". The prefix must
    // follow the calling method both for a bad option and for options that are no object at all.
    EXPECT_EQ(apply_script_image_save_options("encodeForWeb", "jpg", value("{quality: -1}"), record),
              QStringLiteral("encodeForWeb: option \"quality\" must be an integer from 0 to 100."));
    EXPECT_EQ(apply_script_image_save_options("exportAs", "png", value("null"), record),
              QStringLiteral("exportAs: options must be an object such as {quality: 85}."));
}

}  // namespace
}  // namespace velmor::ui
