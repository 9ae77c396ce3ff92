/*
 * Covers the scripted engine that returns prepared lines instead of reading pixels. A script in
 * text form is parsed into lines and placed in a FakeEngineConfig, from which make_fake_engine
 * builds an engine; open then gives a recognizer for one language, and recognize returns the lines
 * that fall inside the image. The engine also keeps a log of finished recognitions, shared by the
 * recognizers it opened, which the tests read through calls and open_count. Other tests cover the
 * same configuration taken from environment variables, and the ways in which opening or
 * recognizing fails.
 */
#include "ocr/fake_engine.h"

#include <gtest/gtest.h>

#include "cancelled_run.h"
#include "support/comma_decimal_locale.h"
#include "support/scoped_env.h"

namespace velmor::ocr {
namespace {

// A gray image that owns its pixels together with a view of them. The bytes must be declared
// before the view, because members are initialised in declaration order and the view takes the
// address of the buffer. Copying the struct would leave the copy's view on the original's buffer,
// so hand out the view or a reference instead.
struct Gray {
    std::vector<unsigned char> bytes;
    ImageView view;
    Gray(int width, int height, unsigned char value = 255)
        : bytes(static_cast<std::size_t>(width) * height, value),
          view{bytes.data(), width, height, width, PixelLayout::gray8} {}
};

[[nodiscard]] std::shared_ptr<FakeEngine> engine_with(std::string_view lines) {
    FakeEngineConfig config;
    config.lines = parse_fake_lines(lines);
    return make_fake_engine(std::move(config));
}

TEST(OcrFakeEngine, ScriptedLineWithItsWords) {
    const auto engine = engine_with("10,20,100,30=Hello world");
    const Gray image(200, 100);
    const Result result = engine->open("en-US")->recognize(image.view, nullptr);
    ASSERT_EQ(result.lines.size(), 1U);
    const Line& line = result.lines[0];
    EXPECT_EQ(line.text, "Hello world");
    EXPECT_FALSE(line.vertical);
    EXPECT_EQ(line.angle, 0.0);
    const Quad expected{Point{10, 20}, Point{110, 20}, Point{110, 50}, Point{10, 50}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(line.quad[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(line.quad[i].y, expected[i].y);
    }
    EXPECT_DOUBLE_EQ(line.box.width, 100.0);
    ASSERT_EQ(line.words.size(), 2U);
    EXPECT_EQ(line.words[0].text, "Hello");
    EXPECT_DOUBLE_EQ(line.words[0].box.x, 10.0);
    // Words share the line's length by character count. "Hello world" has 11 characters with the
    // blank, so "Hello" takes 5/11 of the 100 pixels and "world" starts after 6/11.
    EXPECT_DOUBLE_EQ(line.words[0].box.width, 100.0 * 5 / 11);
    EXPECT_EQ(line.words[1].text, "world");
    EXPECT_DOUBLE_EQ(line.words[1].box.x, 10.0 + 100.0 * 6 / 11);
    EXPECT_DOUBLE_EQ(line.words[1].box.width, 100.0 * 5 / 11);
    for (const Word& word : line.words) {
        EXPECT_DOUBLE_EQ(word.box.y, 20.0);
        EXPECT_DOUBLE_EQ(word.box.height, 30.0);
    }
    ASSERT_EQ(engine->calls().size(), 1U);
    EXPECT_EQ(engine->calls()[0].language, "en-US");
    EXPECT_EQ(engine->open_count(), 1U);
}

TEST(OcrFakeEngine, BlanksSeparateWordsAndMakeNone) {
    struct Case {
        std::string text;
        std::vector<std::string> words;
    };
    // Runs of blanks count as one separator, and blanks at either end produce no word. A line made
    // only of blanks is still returned, just without words.
    const std::vector<Case> cases = {
        {"a  b", {"a", "b"}}, {"   ", {}}, {" lead", {"lead"}}, {"trail ", {"trail"}}, {"", {}},
    };
    const Gray image(200, 100);
    for (const Case& c : cases) {
        const auto engine = make_fake_engine({});
        // Sets the line directly instead of through the parser, so the blanks reach the word
        // splitting exactly as written.
        engine->set_lines({FakeLine{Box{0, 0, 100, 10}, c.text, false, 0.0}});
        const Result result = engine->open("en-US")->recognize(image.view, nullptr);
        ASSERT_EQ(result.lines.size(), 1U) << c.text;
        std::vector<std::string> words;
        for (const Word& word : result.lines[0].words) {
            words.push_back(word.text);
        }
        EXPECT_EQ(words, c.words) << '"' << c.text << '"';
    }
}

TEST(OcrFakeEngine, VerticalAndRotatedLines) {
    // In a vertical line the characters share the height instead: "wn" begins at character 3 of 5,
    // so it starts at 10 + 120 = 130 and is 80 tall.
    const auto engine = engine_with("v:300,10,40,200=Do wn");
    const Gray image(400, 300);
    Result result = engine->open("en-US")->recognize(image.view, nullptr);
    ASSERT_EQ(result.lines.size(), 1U);
    EXPECT_TRUE(result.lines[0].vertical);
    ASSERT_EQ(result.lines[0].words.size(), 2U);
    EXPECT_DOUBLE_EQ(result.lines[0].words[1].box.y, 10.0 + 200.0 * 3 / 5);
    EXPECT_DOUBLE_EQ(result.lines[0].words[1].box.height, 200.0 * 2 / 5);

    // Replaces the script of an engine that is already in use; the next recognition has to return
    // the new line.
    engine->set_lines({FakeLine{Box{100, 100, 100, 20}, "turned", false, 90.0}});
    result = engine->open("en-US")->recognize(image.view, nullptr);
    ASSERT_EQ(result.lines.size(), 1U);
    const Line& line = result.lines[0];
    EXPECT_DOUBLE_EQ(line.angle, 90.0);
    // Turned clockwise about (150, 110): the top-left corner goes to the top right.
    EXPECT_NEAR(line.quad[0].x, 160.0, 1e-9);
    EXPECT_NEAR(line.quad[0].y, 60.0, 1e-9);
    EXPECT_NEAR(line.box.width, 20.0, 1e-9);
    EXPECT_NEAR(line.box.height, 100.0, 1e-9);
    ASSERT_EQ(line.words.size(), 1U);
    EXPECT_NEAR(line.words[0].box.height, 100.0, 1e-9);
}

TEST(OcrFakeEngine, ParsesOnlyWellFormedPieces) {
    struct Case {
        std::string value;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"10,20,0,30=X", {}},
        {"10,20,30=X", {}},
        {"a,20,30,40=X", {}},
        {"10,20,30,40", {}},
        {"10,20,30,40 =X", {}},
        {" 10,20,30,40=X", {"X"}},
        {"10,20,30,40=", {""}},
        {";;1,2,3,4=a=b,c;;v:1,2,3,4=d", {"a=b,c", "d"}},
        {"1.5,2e1,3,4=caf\\u00e9", {"caf\xC3\xA9"}},
        {"1,2,3,4=a\\u003Bb", {"a;b"}},
    };
    for (const Case& c : cases) {
        const std::vector<FakeLine> lines = parse_fake_lines(c.value);
        std::vector<std::string> texts;
        for (const FakeLine& line : lines) {
            texts.push_back(line.text);
        }
        EXPECT_EQ(texts, c.texts) << c.value;
    }
    const std::vector<FakeLine> lines = parse_fake_lines("1.5,2e1,3,4=x;v:1,2,3,4=y");
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_DOUBLE_EQ(lines[0].box.x, 1.5);
    EXPECT_DOUBLE_EQ(lines[0].box.y, 20.0);
    EXPECT_FALSE(lines[0].vertical);
    EXPECT_TRUE(lines[1].vertical);
}

TEST(OcrFakeEngine, NumbersIgnoreACommaDecimalLocale) {
    VELMOR_COMMA_DECIMAL_LOCALE(locale, LC_NUMERIC);
    // Both pieces would go wrong if numbers followed the locale: "1.5" would stop at the point,
    // and "1,5,2,3,4" could be read as 1.5, 2, 3, 4. Read independently of it, the second piece
    // has five numbers and is dropped.
    const std::vector<FakeLine> lines = parse_fake_lines("1.5,2.25,3.5,4=a;1,5,2,3,4=b");
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_DOUBLE_EQ(lines[0].box.x, 1.5);
    EXPECT_DOUBLE_EQ(lines[0].box.y, 2.25);
    EXPECT_DOUBLE_EQ(lines[0].box.width, 3.5);
}

TEST(OcrFakeEngine, EscapesBecomeUtf8) {
    struct Case {
        std::string escaped;
        std::string text;
    };
    // A surrogate pair becomes one character: D83D and DE00 combine to U+1F600, four bytes in
    // UTF-8. A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and an escape
    // following it is still decoded by itself. Incomplete or non-hexadecimal escapes stay as
    // written. The split literal before "A" is needed because A is a hexadecimal digit and would
    // otherwise be taken into the \xBD escape.
    const std::vector<Case> cases = {
        {"caf\\u00e9", "caf\xC3\xA9"},
        {"\\u0041\\u07FF\\u20AC", "A\xDF\xBF\xE2\x82\xAC"},
        {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
        {"\\ud83d\\ude00!", "\xF0\x9F\x98\x80!"},
        {"\\uD83Dx", "\xEF\xBF\xBDx"},
        {"\\uDE00", "\xEF\xBF\xBD"},
        {"\\uD83D\\u0041",
         "\xEF\xBF\xBD"
         "A"},
        {"\\u12", "\\u12"},
        {"\\x\\u12G4", "\\x\\u12G4"},
        {"end\\", "end\\"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::unescape(c.escaped), c.text) << c.escaped;
    }
}

TEST(OcrFakeEngine, ParsesLanguages) {
    // Entries need both a tag and an "=", so "=x" and "plain" are skipped.
    const std::vector<Language> languages = parse_fake_languages("de-DE=Deutsch;=x;plain;fr-FR=Fran\\u00e7ais");
    ASSERT_EQ(languages.size(), 2U);
    EXPECT_EQ(languages[0].tag, "de-DE");
    EXPECT_EQ(languages[0].name, "Deutsch");
    EXPECT_EQ(languages[1].name,
              "Fran\xC3\xA7"
              "ais");
    // The bare word "none" stands for an empty list, which is how a test asks for an engine
    // without languages. Followed by "=x" it is an ordinary tag.
    EXPECT_TRUE(parse_fake_languages("none").empty());
    EXPECT_EQ(parse_fake_languages("none=x").size(), 1U);
}

TEST(OcrFakeEngine, EnvironmentConfiguresTheEngine) {
    const test::ScopedEnv lines("VELMOR_FAKE_OCR", nullptr);
    // Without VELMOR_FAKE_OCR there is no configuration at all, whatever the other variables say.
    EXPECT_FALSE(fake_engine_config_from_environment());
    {
        const test::ScopedEnv empty("VELMOR_FAKE_OCR", "");
        const test::ScopedEnv languages("VELMOR_FAKE_OCR_LANGUAGES", nullptr);
        const test::ScopedEnv angle("VELMOR_FAKE_OCR_ANGLE", nullptr);
        const std::optional<FakeEngineConfig> config = fake_engine_config_from_environment();
        ASSERT_TRUE(config);
        const auto engine = make_fake_engine(*config);
        EXPECT_EQ(engine->id(), "fake");
        EXPECT_EQ(engine->display_name(), "Scripted test engine");
        EXPECT_EQ(engine->default_language(), "en-US");
        EXPECT_EQ(engine->unavailable(), Unavailability::none);
        EXPECT_TRUE(engine->unavailable_reason().empty());
        const Gray image(10, 10);
        const Result result = engine->open("en-US")->recognize(image.view, nullptr);
        EXPECT_TRUE(result.lines.empty());
        EXPECT_FALSE(result.angle);
        EXPECT_EQ(engine->calls().size(), 1U);
    }
    struct Case {
        const char* max_dimension;
        const char* delay;
        const char* angle;
        int expected_max;
        int expected_delay;
        std::optional<double> expected_angle;
    };
    // Whole-number settings drop the fraction towards zero, so 299.9 gives 299 and -3.7 gives -3,
    // and text that is no number gives 0. The angle is stricter: a trailing blank makes it absent
    // rather than 12.5, though a leading blank is accepted.
    const std::vector<Case> cases = {
        {"300", "12", "12.5", 300, 12, 12.5},
        {"299.9", "-3.7", "12.5 ", 299, -3, std::nullopt},
        {"x", "", " 1e1", 0, 0, 10.0},
    };
    for (const Case& c : cases) {
        // These objects need names: a temporary would be destroyed at the end of its own
        // statement, before the configuration is read below.
        const test::ScopedEnv set("VELMOR_FAKE_OCR", "1,2,3,4=a");
        const test::ScopedEnv max("VELMOR_FAKE_OCR_MAX_DIMENSION", c.max_dimension);
        const test::ScopedEnv delay("VELMOR_FAKE_OCR_DELAY_MS", c.delay);
        const test::ScopedEnv angle("VELMOR_FAKE_OCR_ANGLE", c.angle);
        const test::ScopedEnv languages("VELMOR_FAKE_OCR_LANGUAGES", "none");
        const std::optional<FakeEngineConfig> config = fake_engine_config_from_environment();
        ASSERT_TRUE(config);
        EXPECT_EQ(config->lines.size(), 1U);
        EXPECT_EQ(config->max_dimension, c.expected_max) << c.max_dimension;
        EXPECT_EQ(config->delay_ms, c.expected_delay) << c.delay;
        EXPECT_EQ(config->angle, c.expected_angle) << c.angle;
        EXPECT_TRUE(config->languages.empty());
    }
}

TEST(OcrFakeEngine, UnavailableOrUnknownLanguagesRefuseToOpen) {
    FakeEngineConfig none;
    // An engine without languages reports itself as unavailable, and open throws with the same
    // text that unavailable_reason returns.
    none.languages.clear();
    const auto silent = make_fake_engine(none);
    EXPECT_EQ(silent->unavailable(), Unavailability::no_language);
    EXPECT_EQ(silent->unavailable_reason(), "the scripted test engine has no language");
    EXPECT_TRUE(silent->default_language().empty());
    try {
        (void)silent->open("en-US");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the scripted test engine has no language");
    }

    FakeEngineConfig missing;
    // The configuration holds this state as a number; 2 comes back as models_missing, with the
    // given reason passed through.
    missing.unavailable = 2;
    missing.unavailable_reason = "download it";
    const auto models = make_fake_engine(missing);
    EXPECT_EQ(models->unavailable(), Unavailability::models_missing);
    EXPECT_EQ(models->unavailable_reason(), "download it");

    const auto engine = make_fake_engine({});
    try {
        (void)engine->open("xx");
        ADD_FAILURE();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the scripted test engine has no language \"xx\"");
    }
    // The refused open is not counted, so open_count tells how many recognizers were really handed
    // out.
    EXPECT_EQ(engine->open_count(), 0U);
}

TEST(OcrFakeEngine, FailureAndBadImagesRecordNothing) {
    FakeEngineConfig failing;
    failing.failure = "engine broke";
    const auto broken = make_fake_engine(failing);
    const Gray image(10, 10);
    EXPECT_THROW((void)broken->open("en-US")->recognize(image.view, nullptr), std::runtime_error);
    EXPECT_TRUE(broken->calls().empty());

    const auto engine = make_fake_engine({});
    EXPECT_THROW((void)engine->open("en-US")->recognize(ImageView{}, nullptr), std::invalid_argument);
    EXPECT_TRUE(engine->calls().empty());
}

TEST(OcrFakeEngine, CallsRecordTheViewAndItsBands) {
    FakeEngineConfig config;
    // With 1000 rows and a limit of 300 the bands are 0–300, 263–563, 526–826 and 700–1000. The
    // first line, rows 250–290, reaches into two of them but must come back once; the second lies
    // only in the last band; the third starts below the image and is left out.
    config.lines = parse_fake_lines("10,250,50,40=overlap;10,900,50,20=low;10,1500,50,20=outside");
    config.max_dimension = 300;
    config.angle = 12.5;
    const auto engine = make_fake_engine(config);
    Gray image(100, 1000, 0);
    image.bytes[5] = 255;
    const Result result = engine->open("en-US")->recognize(image.view, nullptr);
    ASSERT_EQ(result.lines.size(), 2U);
    EXPECT_EQ(result.lines[0].text, "overlap");
    EXPECT_DOUBLE_EQ(result.lines[0].box.y, 250.0);
    EXPECT_EQ(result.lines[1].text, "low");
    EXPECT_EQ(result.angle, 12.5);
    // The view points at this buffer, so the second recognition sees the change. A single gray
    // value between black and white is enough to clear the bilevel flag, while call 0, already
    // recorded, keeps its own.
    image.bytes[6] = 128;
    const std::vector<unsigned char> rgba(4 * 4 * 3, 255);
    (void)engine->open("en-US")->recognize(image.view, nullptr);
    (void)engine->open("en-US")->recognize({rgba.data(), 4, 3, 16, PixelLayout::rgba8}, nullptr);
    const std::vector<FakeEngine::Call> calls = engine->calls();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_TRUE(calls[0].bilevel);
    EXPECT_FALSE(calls[1].bilevel);
    EXPECT_TRUE(calls[2].bilevel);
    // Four tiles of the same size, one for each band. The small image recorded last fits under the
    // limit and is passed as a single tile.
    EXPECT_EQ(calls[0].tile_sizes, (std::vector<std::pair<int, int>>(4, {100, 300})));
    EXPECT_EQ(calls[2].width, 4);
    EXPECT_EQ(calls[2].height, 3);
    EXPECT_EQ(calls[2].layout, PixelLayout::rgba8);
    EXPECT_EQ(calls[2].tile_sizes, (std::vector<std::pair<int, int>>{{4, 3}}));
    EXPECT_EQ(engine->open_count(), 3U);
}

TEST(OcrFakeEngine, CancellingWhileABandWaitsRecordsNothing) {
    FakeEngineConfig config;
    // A minute is far longer than the test should take, so it ends promptly only if the wait
    // itself notices the flag. The flag may also be set before the thread gets that far, and
    // RecognitionCancelled is expected either way.
    config.delay_ms = 60000;
    const auto engine = make_fake_engine(config);
    const Gray image(10, 10);
    std::unique_ptr<Recognizer> recognizer = engine->open("en-US");
    const std::exception_ptr error = test::cancelled_run(*recognizer, image.view);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), RecognitionCancelled);
    EXPECT_TRUE(engine->calls().empty());
}

TEST(OcrFakeEngine, AShortDelayStillFinishes) {
    FakeEngineConfig config;
    config.delay_ms = 12;
    config.max_dimension = 300;
    const auto engine = make_fake_engine(config);
    const Gray image(100, 1000);
    // Never requested: recognition has to wait out the delay in all four bands with a flag to
    // watch, and still finish.
    Cancel cancel;
    EXPECT_NO_THROW((void)engine->open("en-US")->recognize(image.view, &cancel));
    ASSERT_EQ(engine->calls().size(), 1U);
    EXPECT_EQ(engine->calls()[0].tile_sizes.size(), 4U);
}

}  // namespace
}  // namespace velmor::ocr
