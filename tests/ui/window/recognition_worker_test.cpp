/*
 * Covers text recognition from choosing an engine to placing the lines in document coordinates,
 * with scripted engines so the outcome is known. The choice tests swap in a registry and a
 * preference file while a scope object lives. The image tests cut a layer or area from a small
 * document and check where the cut begins; that origin is the offset that later moves the lines
 * back into place. The last test runs the worker with a pump callback and covers cancelling,
 * failures and bad arguments.
 */
#include "ui/window/ocr/recognition_worker.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ocr/fake_engine.h"
#include "support/layer_fixtures.h"
#include "ui/shell/preferences.h"

namespace velmor::ui {
namespace {

std::shared_ptr<ocr::FakeEngine> engine(const std::string& id, int unavailable = 0, const std::string& reason = {}) {
    ocr::FakeEngineConfig config;
    config.id = id;
    config.languages = {ocr::Language{"en-US", "English"}, ocr::Language{"de-DE", "German"}};
    config.unavailable = unavailable;
    config.unavailable_reason = reason;
    return ocr::make_fake_engine(config);
}

// Lists en-US but names no default language, so a choice with no usable language has nothing to
// fall back on even though the engine itself is available.
class NoDefaultEngine : public ocr::Engine {
public:
    [[nodiscard]] std::string_view id() const override { return "plain"; }
    [[nodiscard]] std::string display_name() const override { return "Plain"; }
    [[nodiscard]] std::vector<ocr::Language> languages() const override { return {ocr::Language{"en-US", "English"}}; }
    [[nodiscard]] std::string default_language() const override { return {}; }
    [[nodiscard]] ocr::Unavailability unavailable() const override { return ocr::Unavailability::none; }
    [[nodiscard]] std::string unavailable_reason() const override { return {}; }
    [[nodiscard]] std::unique_ptr<ocr::Recognizer> open(std::string_view) const override {
        throw std::runtime_error("text recognition cannot open here");
    }
};

// The registry and the preference file of one test.
class OcrChoiceScope {
public:
    // The settings root has to be redirected before app_settings() is called, or the two values
    // would go to the previous root instead of the temporary folder.
    OcrChoiceScope(ocr::EngineList list, const QString& stored_engine, const QString& stored_language) {
        set_app_settings_root(settings_.path());
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("ocr/engine"), stored_engine);
        settings.setValue(QStringLiteral("ocr/language"), stored_language);
        // The lambda keeps its own copy of the list, so the engines stay alive and can be listed
        // repeatedly until the destructor replaces it.
        ocr::set_engines_for_testing([list] { return list; });
    }
    // The body runs before settings_ is destroyed, so the root no longer points at the temporary
    // folder when that folder is removed.
    ~OcrChoiceScope() {
        ocr::set_engines_for_testing({});
        set_app_settings_root(QString());
    }
    OcrChoiceScope(const OcrChoiceScope&) = delete;
    OcrChoiceScope& operator=(const OcrChoiceScope&) = delete;

private:
    QTemporaryDir settings_;
};

TEST(RecognitionWorker, Tokens) {
    // A value outside the enum still gets a token: 7 is written as visible here, and a grouping of
    // 5 as blocks further down.
    EXPECT_EQ(ocr_layer_mode_token(static_cast<OcrLayerMode>(7)), "visible");
    EXPECT_EQ(ocr_layer_mode_token(OcrLayerMode::replace), "replace");
    for (const OcrLayerMode mode :
         {OcrLayerMode::none, OcrLayerMode::visible, OcrLayerMode::replace, OcrLayerMode::hidden}) {
        EXPECT_EQ(ocr_layer_mode_from_token(ocr_layer_mode_token(mode)), mode);
    }
    // Parsing does not fold case and gives no value for an unknown word, leaving the default to
    // the caller.
    EXPECT_FALSE(ocr_layer_mode_from_token(QStringLiteral("Hidden")).has_value());
    EXPECT_FALSE(ocr_layer_mode_from_token(QString()).has_value());
    EXPECT_EQ(ocr_grouping_token(static_cast<OcrGrouping>(5)), "blocks");
    EXPECT_EQ(ocr_grouping_token(OcrGrouping::lines), "lines");
    EXPECT_EQ(ocr_grouping_from_token(QStringLiteral("lines")), OcrGrouping::lines);
    EXPECT_EQ(ocr_grouping_from_token(QStringLiteral("blocks")), OcrGrouping::blocks);
    EXPECT_FALSE(ocr_grouping_from_token(QStringLiteral("Lines")).has_value());
}

// A stored preference is a wish and a named argument is a demand. A stored engine that cannot run,
// or a stored language the engine lacks, falls back quietly, while the same problem in an argument
// leaves the engine empty and fills in the error.
TEST(RecognitionWorker, ResolvesTheEngineAndLanguage) {
    const auto first = engine("first");
    const auto second = engine("second");
    const auto broken = engine("broken", 2, "The models are missing");
    const auto other_broken = engine("other", 3, "No runtime");
    struct Case {
        const char* name;
        ocr::EngineList engines;
        QString stored_engine, stored_language, engine_id, language;
        std::string chosen;  // empty: fails
        std::string tag;
        QString error;
    };
    // fr-FR shows the difference: stored, it gives way to en-US; passed as an argument, it fails.
    // When no engine can run, the reason reported is that of the first in the list, so broken's
    // text appears and other_broken's does not.
    const std::vector<Case> cases{
        {"stored second", {first, second}, "second", "", "", "", "second", "en-US", ""},
        {"stored cannot run", {broken, first, second}, "broken", "", "", "", "first", "en-US", ""},
        {"nothing stored", {broken, first, second}, "", "", "", "", "first", "en-US", ""},
        {"stored language", {first}, "", "de-DE", "", "", "first", "de-DE", ""},
        {"stored language unknown", {first}, "", "fr-FR", "", "", "first", "en-US", ""},
        {"named", {first, second}, "first", "", "second", "de-DE", "second", "de-DE", ""},
        {"none can run", {broken, other_broken}, "", "", "", "", "", "",
         "Text recognition is not available: The models are missing."},
        {"named cannot run", {first, other_broken}, "", "", "other", "", "", "",
         "Text recognition is not available: No runtime."},
        {"no engines", {}, "", "", "", "", "", "", "No text recognition engine is available on this system."},
        {"unknown id", {first}, "", "", "missing", "", "", "",
         "There is no text recognition engine named \"missing\"."},
        {"unknown language", {first}, "", "", "", "fr-FR", "", "",
         "The text recognition engine has no language \"fr-FR\"."},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Built inside the loop so that each case has its own registry and preferences, and the
        // previous scope is gone before the next begins.
        const OcrChoiceScope scope(item.engines, item.stored_engine, item.stored_language);
        QString error;
        const OcrChoice choice = resolve_ocr_choice(item.engine_id, item.language, &error);
        if (item.chosen.empty()) {
            EXPECT_FALSE(choice.engine);
            EXPECT_EQ(error.toStdString(), item.error.toStdString());
        } else {
            ASSERT_TRUE(choice.engine);
            EXPECT_EQ(std::string(choice.engine->id()), item.chosen);
            EXPECT_EQ(choice.language, item.tag);
            EXPECT_TRUE(error.isEmpty());
        }
    }
    // An engine without a default language, with nothing usable stored.
    const OcrChoiceScope scope({std::make_shared<NoDefaultEngine>()}, "", "fr-FR");
    QString error;
    EXPECT_FALSE(resolve_ocr_choice(QString(), QString(), &error).engine);
    EXPECT_EQ(error, "The text recognition engine has no language to read with.");
    EXPECT_FALSE(resolve_ocr_choice(QString(), QString(), nullptr).engine);
}

// A 60 x 30 document whose one layer shows pixels at (10..19, 5..9).
Document document_with_patch(bool visible = true) {
    Document document(60, 30, PixelFormat::rgba8());
    Layer layer = test::placed_layer(1, test::solid_rgba8(10, 5, 20, 30, 40), 10, 5);
    layer.set_visible(visible);
    document.add_layer(std::move(layer));
    // Spans the canvas with a buffer nothing is painted into: the case of a layer that has bounds
    // but no visible pixels.
    Layer clear = test::placed_layer(2, PixelBuffer(60, 30, PixelFormat::rgba8()), 0, 0);
    document.add_layer(std::move(clear));
    return document;
}

TEST(RecognitionWorker, SourceImage) {
    struct Case {
        const char* name;
        bool visible;
        std::optional<std::uint64_t> layer;
        std::optional<QRect> region;
        QRect expected;  // image size at origin; empty: fails with the error
        QString error;
    };
    // The message depends on whether an area was asked for: the first when the layer alone yields
    // nothing, the second when the area leaves nothing.
    const QString nothing_visible = "The layer has nothing visible to read text from.";
    const QString nothing_there = "There is nothing in that area to read text from.";
    // The result is the overlap of area, layer and canvas. The patch spans x 10 to 19 and y 5 to
    // 9, so an area from (15, 0) leaves 5 x 5 pixels at (15, 5). The area at (50, 20) runs past
    // the 60 x 30 canvas and shrinks from 40 x 40 to 10 x 10.
    const std::vector<Case> cases{
        {"layer", true, 1, std::nullopt, QRect(10, 5, 10, 5), ""},
        {"layer in an area", true, 1, QRect(15, 0, 100, 100), QRect(15, 5, 5, 5), ""},
        {"whole image", true, std::nullopt, std::nullopt, QRect(0, 0, 60, 30), ""},
        {"image area", true, std::nullopt, QRect(50, 20, 40, 40), QRect(50, 20, 10, 10), ""},
        {"hidden layer", false, 1, std::nullopt, QRect(), nothing_visible},
        {"missing layer", true, 99, std::nullopt, QRect(), nothing_visible},
        {"transparent layer", true, 2, std::nullopt, QRect(), nothing_visible},
        {"area missing the layer", true, 1, QRect(30, 0, 10, 10), QRect(), nothing_there},
        {"area outside the image", true, std::nullopt, QRect(100, 100, 10, 10), QRect(), nothing_there},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        QString error;
        const std::optional<OcrSourceImage> source =
            ocr_source_image(document_with_patch(item.visible), item.layer, item.region, &error);
        if (item.expected.isEmpty()) {
            EXPECT_FALSE(source.has_value());
            EXPECT_EQ(error.toStdString(), item.error.toStdString());
            continue;
        }
        ASSERT_TRUE(source.has_value()) << error.toStdString();
        EXPECT_EQ(source->image.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(QRect(source->origin, source->image.size()), item.expected);
    }
    // The layer's own pixels come through.
    const auto patch = ocr_source_image(document_with_patch(), 1, std::nullopt, nullptr);
    ASSERT_TRUE(patch.has_value());
    // Pixel (3, 2) of the cut is (13, 7) in the document. The temporary document is already gone
    // here, so the image must not depend on the layer's memory.
    EXPECT_EQ(patch->image.pixelColor(3, 2), QColor(20, 30, 40));
}

TEST(RecognitionWorker, MovesTheResultIntoTheDocument) {
    ocr::Result result;
    ocr::Line line;
    line.box = ocr::Box{1, 2, 30, 10};
    line.quad = ocr::quad_from_box(line.box);
    line.words.push_back(ocr::Word{"w", ocr::Box{3, 4, 5, 6}, ocr::quad_from_box(ocr::Box{3, 4, 5, 6})});
    result.lines.push_back(line);
    result.angle = 1.5;
    // The offset is added to positions and leaves sizes and the angle alone: the box at (1, 2)
    // goes to (11, 7) and stays 30 wide, and the word at y 4 goes to y 9.
    const ocr::Result moved = recognition_in_document(result, QPoint(10, 5));
    const ocr::Line& out = moved.lines.front();
    EXPECT_DOUBLE_EQ(out.box.x, 11);
    EXPECT_DOUBLE_EQ(out.box.y, 7);
    EXPECT_DOUBLE_EQ(out.box.width, 30);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(out.quad[i].x, line.quad[i].x + 10);
        EXPECT_DOUBLE_EQ(out.quad[i].y, line.quad[i].y + 5);
        EXPECT_DOUBLE_EQ(out.words.front().quad[i].x, line.words.front().quad[i].x + 10);
    }
    EXPECT_DOUBLE_EQ(out.words.front().box.y, 9);
    EXPECT_EQ(moved.angle, 1.5);
}

QImage page() {
    QImage image(200, 100, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    return image;
}

TEST(RecognitionWorker, RunsOnAThreadOfItsOwnWhileThePumpRuns) {
    ocr::FakeEngineConfig config;
    config.lines = ocr::parse_fake_lines("10,10,100,20=Hello there");
    config.delay_ms = 120;
    const auto fake = ocr::make_fake_engine(config);
    const std::thread::id caller = std::this_thread::get_id();
    // Plain variables are enough only while the pump stays on the calling thread. One call from
    // another thread sets elsewhere for good.
    int pumps = 0;
    bool elsewhere = false;
    ocr::Cancel cancel;
    const ocr::Result result = recognize_on_worker(fake, "en-US", page(), cancel, [&] {
        ++pumps;
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    ASSERT_EQ(result.lines.size(), 1U);
    EXPECT_EQ(result.lines.front().text, "Hello there");
    EXPECT_GE(pumps, 1);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(fake->calls().front().layout, ocr::PixelLayout::rgba8);

    // An empty pump is not called; a cancel from the pump ends the run.
    EXPECT_EQ(recognize_on_worker(fake, "en-US", page(), cancel, {}).lines.size(), 1U);
    EXPECT_THROW((void)recognize_on_worker(fake, "en-US", page(), cancel, [&] { cancel.requested = true; }),
                 ocr::RecognitionCancelled);

    config.failure = "text recognition failed here";
    config.delay_ms = 0;
    // cancel is still requested after the run above, so the cases that follow need an untouched
    // one; otherwise they could end as cancelled before reaching the error under test.
    ocr::Cancel fresh;
    EXPECT_THROW((void)recognize_on_worker(ocr::make_fake_engine(config), "en-US", page(), fresh, {}),
                 std::runtime_error);
    EXPECT_THROW((void)recognize_on_worker(fake, "xx-XX", page(), fresh, {}), std::runtime_error);
    // A missing engine or an empty image is the caller's mistake and is kept apart from a failed
    // recognition: invalid_argument derives from logic_error, so a handler for runtime_error will
    // not catch it.
    EXPECT_THROW((void)recognize_on_worker(nullptr, "en-US", page(), fresh, {}), std::invalid_argument);
    EXPECT_THROW((void)recognize_on_worker(fake, "en-US", QImage(), fresh, {}), std::invalid_argument);
}

}  // namespace
}  // namespace velmor::ui
