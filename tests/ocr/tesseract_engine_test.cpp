// The system engine against the tesseract command on pictures of text that
// ImageMagick draws.
#include "ocr/tesseract_engine.h"

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "cancelled_run.h"
#include "support/scoped_env.h"
#include "support/scratch_folder.h"

#if VELMOR_HAVE_TESSERACT

namespace velmor::ocr {
namespace {

// Runs a program to its end, for at most 120 seconds, and returns what it printed. A timeout or an
// exit code other than 0 is recorded with the program's error output, but the caller still gets
// the text and goes on. The arguments go over as a list without a shell, so labels with spaces
// need no quoting.
[[nodiscard]] std::string run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// The command's page text with its blank lines and form feed left out.
[[nodiscard]] std::string command_text(const std::filesystem::path& file) {
    const QString out = QString::fromStdString(
        run(QStringLiteral("tesseract"), {QString::fromStdString(file.string()), QStringLiteral("stdout")}));
    QStringList lines;
    // Blank lines go and the rest is joined with single line breaks, the form in which
    // Result::text() returns lines of text.
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && trimmed != QStringLiteral("\f")) {
            lines.push_back(trimmed);
        }
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

// The view points into the bytes of the image, so the two must stay together, and the image must
// not be changed while the view is in use. Moving or copying a Picture is fine, since QImage
// shares its buffer.
struct Picture {
    QImage image;
    ImageView view;
};

// 8-bit grey as it is, anything else as BGRA bytes.
[[nodiscard]] Picture load(const std::filesystem::path& file) {
    Picture picture;
    picture.image = QImage(QString::fromStdString(file.string()));
    EXPECT_FALSE(picture.image.isNull()) << file;
    // Both grey depths count as grey, so a 16-bit picture is brought down to 8 bits and still
    // takes the one-byte layout.
    const bool gray =
        picture.image.format() == QImage::Format_Grayscale8 || picture.image.format() == QImage::Format_Grayscale16;
    // ARGB32 is a 32-bit number per pixel, which lies in memory as blue, green, red, alpha on a
    // little-endian machine. That is why it is passed on as bgra8.
    picture.image = picture.image.convertToFormat(gray ? QImage::Format_Grayscale8 : QImage::Format_ARGB32);
    // QImage aligns rows to 4 bytes, so a grey row 5 pixels wide takes 8 bytes and the stride must
    // come from bytesPerLine(). constBits() does not detach the image, so the address stays that
    // of the shared buffer.
    picture.view = ImageView{picture.image.constBits(), picture.image.width(), picture.image.height(),
                             picture.image.bytesPerLine(), gray ? PixelLayout::gray8 : PixelLayout::bgra8};
    return picture;
}

// The box of the dark pixels.
[[nodiscard]] Box ink_box(const QImage& image) {
    // The limits start the wrong way round, so the first dark pixel sets all four. Without one, a
    // picture 100 wide gives a width of -1 + 1 - 100 = -100, and inside() then rejects boxes
    // measured against it.
    int left = image.width();
    int top = image.height();
    int right = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Light pixels on the smoothed edge of a letter are not counted, so the box can be
            // slightly tighter than the drawn text.
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Right and bottom are the last dark pixels themselves, hence the + 1: columns 3 to 5 are 3
    // wide.
    return Box{double(left), double(top), double(right + 1 - left), double(bottom + 1 - top)};
}

// The margin widens the outer box on all four sides. An inner box without width or height fails
// even when its corner lies inside.
[[nodiscard]] bool inside(const Box& inner, const Box& outer, double margin) {
    return inner.x >= outer.x - margin && inner.y >= outer.y - margin &&
           inner.x + inner.width <= outer.x + outer.width + margin &&
           inner.y + inner.height <= outer.y + outer.height + margin && inner.width > 0 && inner.height > 0;
}

TEST(OcrTesseractEngine, ReadsWhatTheCommandReads) {
    struct Case {
        const char* name;
        QStringList drawing;  // arguments of convert after the label
        const char* label;
        std::size_t lines;
    };
    // The doubled backslash passes a backslash and an "n" to convert, which breaks the label
    // there, so the second picture has three lines. The options of the last one force a PNG with
    // 16-bit grey samples, which takes load() through its 16-bit case.
    const std::vector<Case> cases = {
        {"one.png", {}, "Velmor reads text", 1},
        {"three.png", {}, "The quick brown fox\\njumps over the lazy\\ndog near the river", 3},
        {"turned.png", {QStringLiteral("-rotate"), QStringLiteral("90")}, "Turned line of text", 1},
        {"grey16.png",
         {QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-depth"), QStringLiteral("16"),
          QStringLiteral("-define"), QStringLiteral("png:bit-depth=16"), QStringLiteral("-define"),
          QStringLiteral("png:color-type=0")},
         "Sixteen bit grey",
         1},
    };
    const test::ScratchFolder folder("velmor-tesseract");
    const std::shared_ptr<Engine> engine = make_tesseract_engine(tesseract_data_folder());
    // Stops here with the engine's own reason if it cannot run, instead of failing once per
    // picture below.
    ASSERT_EQ(engine->unavailable(), Unavailability::none) << engine->unavailable_reason();
    EXPECT_EQ(engine->id(), "tesseract");
    EXPECT_EQ(engine->default_language(), "en");
    ASSERT_FALSE(engine->languages().empty());
    EXPECT_EQ(engine->languages()[0].name, "English");
    for (const Case& c : cases) {
        const std::filesystem::path file = folder / c.name;
        // convert works through its arguments in order: the font and size have to come before the
        // label they apply to, the drawing options after it, and the output file last.
        QStringList arguments{QStringLiteral("-font"), QStringLiteral("DejaVu-Sans"), QStringLiteral("-pointsize"),
                              QStringLiteral("48"), QStringLiteral("label:") + QString::fromUtf8(c.label)};
        arguments += c.drawing;
        arguments += QString::fromStdString(file.string());
        (void)run(QStringLiteral("convert"), arguments);
        const Picture picture = load(file);
        const Result result = engine->open("en")->recognize(picture.view, nullptr);
        // The command reads the same file, so the expected text is whatever the installed
        // tesseract makes of it and not the label itself.
        EXPECT_EQ(result.text(), command_text(file)) << c.name;
        EXPECT_EQ(result.lines.size(), c.lines) << c.name;
        const Box ink = ink_box(picture.image);
        for (const Line& line : result.lines) {
            // Two pixels of slack cover the pale edge pixels that ink_box() leaves out. Words get
            // half a pixel against their line.
            EXPECT_TRUE(inside(line.box, ink, 2.0)) << c.name << ": " << line.text;
            EXPECT_FALSE(line.words.empty()) << c.name;
            for (const Word& word : line.words) {
                EXPECT_TRUE(inside(word.box, line.box, 0.5)) << c.name << ": " << word.text;
            }
        }
    }
}

// Looks at the geometry of a turned line, where the test above compares its text and the nesting
// of its boxes.
TEST(OcrTesseractEngine, ATurnedLineReadsAsAColumn) {
    const test::ScratchFolder folder("velmor-tesseract");
    const std::filesystem::path file = folder / "turned.png";
    (void)run(QStringLiteral("convert"),
              {QStringLiteral("-font"), QStringLiteral("DejaVu-Sans"), QStringLiteral("-pointsize"),
               QStringLiteral("48"), QStringLiteral("label:Turned line of text"), QStringLiteral("-rotate"),
               QStringLiteral("90"), QString::fromStdString(file.string())});
    const Picture picture = load(file);
    const Result result = make_tesseract_engine(tesseract_data_folder())->open("en")->recognize(picture.view, nullptr);
    ASSERT_EQ(result.lines.size(), 1U);
    const Line& line = result.lines[0];
    // The library reads it as text written top to bottom: an upright column.
    EXPECT_TRUE(line.vertical);
    // The turn is expressed by the vertical flag alone, so the angle stays 0 and the quad is
    // upright: corner 0 is the top left of the box and corner 2 its bottom right.
    EXPECT_DOUBLE_EQ(line.angle, 0.0);
    EXPECT_GT(line.box.height, 4 * line.box.width);
    EXPECT_DOUBLE_EQ(line.quad[0].x, line.box.x);
    EXPECT_DOUBLE_EQ(line.quad[2].y, line.box.y + line.box.height);
    ASSERT_EQ(line.words.size(), 4U);
    // Words come in reading order down the column, so each starts below the end of the one before,
    // with one pixel of overlap allowed.
    for (std::size_t i = 1; i < line.words.size(); ++i) {
        EXPECT_GT(line.words[i].box.y, line.words[i - 1].box.y + line.words[i - 1].box.height - 1.0);
    }
}

TEST(OcrTesseractEngine, TallPagesAreReadInBandsWithEachLineOnce) {
    // 7000 rows make two bands, 0–6000 and 1000–7000; the middle line lies in both.
    const test::ScratchFolder folder("velmor-tesseract");
    const std::filesystem::path file = folder / "tall.png";
    (void)run(
        QStringLiteral("convert"),
        {QStringLiteral("-size"), QStringLiteral("1000x7000"), QStringLiteral("xc:white"), QStringLiteral("-font"),
         QStringLiteral("DejaVu-Sans"), QStringLiteral("-pointsize"), QStringLiteral("48"), QStringLiteral("-fill"),
         QStringLiteral("black"), QStringLiteral("-draw"), QStringLiteral("text 50,250 'First line here'"),
         QStringLiteral("-draw"), QStringLiteral("text 50,3050 'Middle line here'"), QStringLiteral("-draw"),
         QStringLiteral("text 50,6550 'Last line here'"), QStringLiteral("-colorspace"), QStringLiteral("Gray"),
         QString::fromStdString(file.string())});
    // The line at 250 lies only in the first band and the one at 6550 only in the second. Reading
    // a single band would give two lines, and keeping both copies of the middle one would give
    // four.
    const Picture picture = load(file);
    const Result result = make_tesseract_engine(tesseract_data_folder())->open("en")->recognize(picture.view, nullptr);
    EXPECT_EQ(result.text(), command_text(file));
    ASSERT_EQ(result.lines.size(), 3U);
    // These are the y values given to the draw commands, which place the baseline of the text.
    // Each box has to span its own, in page coordinates: without the start of the second band
    // added back, the last line would sit near 6550 - 1000 = 5550.
    const double baselines[] = {250.0, 3050.0, 6550.0};
    for (std::size_t i = 0; i < 3; ++i) {
        const Box& box = result.lines[i].box;
        EXPECT_LT(box.y, baselines[i]) << result.lines[i].text;
        EXPECT_GT(box.y + box.height, baselines[i]) << result.lines[i].text;
        // The first letter does not begin exactly at the drawing position, so its left edge may be
        // up to 8 pixels off.
        EXPECT_NEAR(box.x, 50.0, 8.0) << result.lines[i].text;
    }
}

TEST(OcrTesseractEngine, NoTrainedDataMakesItUnavailable) {
    const test::ScratchFolder empty("velmor-tessdata");
    // With the variable set to a folder that holds nothing, no language can be found, and the
    // lookup must return that folder instead of falling back to another.
    const test::ScopedEnv prefix("TESSDATA_PREFIX", empty.path().c_str());
    EXPECT_EQ(tesseract_data_folder(), empty.path().string());
    const std::shared_ptr<Engine> engine = make_tesseract_engine(tesseract_data_folder());
    EXPECT_EQ(engine->unavailable(), Unavailability::no_language);
    EXPECT_TRUE(engine->languages().empty());
    EXPECT_TRUE(engine->default_language().empty());
    const std::string reason = engine->unavailable_reason();
    // The reason has to name the package that brings the English data, so that a user knows what
    // to install.
    EXPECT_NE(reason.find("tesseract-ocr-eng"), std::string::npos) << reason;
    try {
        (void)engine->open("en");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        // open() fails with the same wording as unavailable_reason(), so a caller that skips the
        // check still gets the full explanation.
        EXPECT_EQ(error.what(), reason);
    }
}

TEST(OcrTesseractEngine, RefusesUnknownLanguagesAndEmptyImages) {
    const std::shared_ptr<Engine> engine = make_tesseract_engine(tesseract_data_folder());
    // The two failures differ in type: an unknown language is a runtime_error from open(), while
    // an empty picture is an invalid_argument from recognize().
    EXPECT_THROW((void)engine->open("xx"), std::runtime_error);
    EXPECT_THROW((void)engine->open("en")->recognize(ImageView{}, nullptr), std::invalid_argument);
}

TEST(OcrTesseractEngine, CancellingMidRunThrows) {
    // A page of many lines, so that the library is still reading when the flag is set.
    const test::ScratchFolder folder("velmor-tesseract");
    // 39 duplicates and the original, stacked by -append, make the 40 lines counted at the end.
    const std::filesystem::path file = folder / "page.png";
    (void)run(QStringLiteral("convert"),
              {QStringLiteral("-font"), QStringLiteral("DejaVu-Sans"), QStringLiteral("-pointsize"),
               QStringLiteral("48"), QStringLiteral("label:A line of a long page with many words"),
               QStringLiteral("-duplicate"), QStringLiteral("39"), QStringLiteral("-append"), QStringLiteral("+repage"),
               QString::fromStdString(file.string())});
    const Picture picture = load(file);
    const std::shared_ptr<Engine> engine = make_tesseract_engine(tesseract_data_folder());
    std::unique_ptr<Recognizer> recognizer = engine->open("en");
    // The helper hands back the exception of the run as a pointer, which is null if nothing was
    // thrown. Rethrowing a null pointer is undefined, so the assertion has to come first.
    const std::exception_ptr error = test::cancelled_run(*recognizer, picture.view);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), RecognitionCancelled);
    // The same recognizer reads again afterwards.
    const Result result = recognizer->recognize(picture.view, nullptr);
    // All 40 lines must be there, so neither the cancel flag nor half-finished work may carry over
    // into the next run.
    EXPECT_EQ(result.lines.size(), 40U);
}

}  // namespace
}  // namespace velmor::ocr

#endif
