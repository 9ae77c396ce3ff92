// The PP-OCR model engine, made directly over a scripted runtime that finds
// its files in a scratch folder: languages and files, the default language,
// availability, opening recognizers and the chain around the two models.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ai/ppocr_engine.h"

namespace velmor::ai {
namespace {

namespace fs = std::filesystem;

// Three characters; with the blank in front and the space at the end the recognizer has five
// classes.
constexpr const char* kCharacters = "PostProcess:\n  character_dict:\n  - a\n  - b\n  - c\n";

// Stands in for the model runtime. The functions that runtime() hands out keep a pointer to this
// object, so it has to stay in place for as long as they are called. In return, a field changed by
// a test takes effect at the engine's next call.
struct ScriptedRuntime {
    fs::path folder;
    // Empty means the runtime can run; other text is the reason it cannot.
    std::string reason;
    std::vector<float> detector_map;  // empty: the right size, all 0
    // How many values to cut from the end of the detector's output, to give it a wrong size.
    std::int64_t detector_shortfall = 0;
    std::vector<std::int64_t> recognizer_shape;
    std::vector<float> recognizer_scores;
    std::map<std::string, int> runs;

    OcrModelRuntime runtime() {
        return {[this] { return reason; }, [this](std::string_view file) { return folder / std::string(file); },
                [this](std::string_view file, const std::vector<float>& /*input*/,
                       const std::array<std::int64_t, 4>& shape) {
                    // Runs are counted by file name, which lets a test see which recognizer a
                    // language led to.
                    ++runs[std::string(file)];
                    OcrOutput output;
                    if (file == kOcrDetectorFile) {
                        output.values = detector_map;
                        if (output.values.empty()) {
                            // One value for each pixel of the input, height times width, so the
                            // size is right whatever shape the engine asks for.
                            output.values.assign(static_cast<std::size_t>(shape[2] * shape[3]), 0.0F);
                        }
                        output.values.resize(output.values.size() - static_cast<std::size_t>(detector_shortfall));
                        // The detector's shape stays empty; the engine has only the number of
                        // values to judge it by.
                        return output;
                    }
                    output.shape = recognizer_shape;
                    output.values = recognizer_scores;
                    return output;
                }};
    }
};

// The path is the same for every object in a process, so two alive at once would delete each
// other's files. Each test makes one at most.
class ScratchFolder {
public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("velmor-ppocr-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    [[nodiscard]] const fs::path& path() const { return path_; }
    // Opening the stream empties an existing file, so a second write replaces the first. The
    // stream closes before the call returns.
    void write(std::string_view name, const std::string& text) const {
        std::ofstream(path_ / std::string(name), std::ios::binary) << text;
    }

private:
    fs::path path_;
};

// Turns a throw into text that can be compared. A call that does not throw gives "no exception",
// which then shows up in the failed comparison.
std::string message_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no exception";
}

TEST(OcrModelTables, FifteenLanguagesAndNineteenFiles) {
    const std::vector<OcrModelLanguage>& table = ocr_model_languages();
    // Stops the test here on a wrong size, before the fixed indexes below read past the end.
    ASSERT_EQ(table.size(), 15u);
    EXPECT_EQ(table.front().tag, "en");
    EXPECT_EQ(table[4].name, "Other Latin-script languages (French, German, Spanish...)");
    EXPECT_EQ(table[9].model_file, "ppocr_cyrillic_rec.onnx");
    EXPECT_EQ(table.back().character_file, "ppocr_te_rec.yml");
    // One detector and nine pairs of model and character list make 19. Fifteen languages share
    // those nine pairs, and a shared file is listed once. The comparison fixes the order as well.
    const std::vector<std::string_view> expected{
        "ppocr_v6_small_det.onnx",   "ppocr_v6_small_rec.onnx",  "ppocr_v6_small_rec.yml",
        "ppocr_korean_rec.onnx",     "ppocr_korean_rec.yml",     "ppocr_cyrillic_rec.onnx",
        "ppocr_cyrillic_rec.yml",    "ppocr_eslav_rec.onnx",     "ppocr_eslav_rec.yml",
        "ppocr_el_rec.onnx",         "ppocr_el_rec.yml",         "ppocr_th_rec.onnx",
        "ppocr_th_rec.yml",          "ppocr_devanagari_rec.onnx", "ppocr_devanagari_rec.yml",
        "ppocr_ta_rec.onnx",         "ppocr_ta_rec.yml",         "ppocr_te_rec.onnx",
        "ppocr_te_rec.yml",
    };
    EXPECT_EQ(ocr_model_files(), expected);
    // This build cannot run the models: no engine, nothing registered.
    EXPECT_EQ(ocr_model_engine(), nullptr);
    // With no engine to offer, registering has to leave the registry without an entry instead of
    // adding a null one.
    register_ocr_model_engine();
    EXPECT_EQ(ocr::find_engine("ppocr"), nullptr);
}

TEST(OcrModelEngine, TheInterfaceLanguageMapsToATableTag) {
    const auto engine = make_ocr_model_engine(ScriptedRuntime{}.runtime());
    EXPECT_EQ(engine->id(), "ppocr");
    EXPECT_EQ(engine->display_name(), "PP-OCR");
    ASSERT_EQ(engine->languages().size(), 15u);
    EXPECT_EQ(engine->languages()[2].tag, "zh-Hans");
    EXPECT_EQ(engine->languages()[2].name, "Chinese (Simplified)");
    // Underscore and hyphen count the same, and so do upper and lower case. A tag of the table is
    // kept, a region is dropped (ja-JP gives ja), zh with TW becomes zh-Hant, and an empty or
    // unmatched language gives en.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US", "en"},    {"ja-JP", "ja"},      {"zh_TW", "zh-Hant"}, {"zh-TW", "zh-Hant"},
        {"zh-Hant", "zh-Hant"}, {"zh-Hant-TW", "zh-Hans"}, {"zh_HK", "zh-Hans"}, {"zh", "zh-Hans"},
        {"de_DE", "latin"}, {"pl", "latin"},      {"pt-BR", "latin"},   {"nl", "en"},
        {"EN", "en"},       {"", "en"},           {"ru_RU", "ru"},      {"cyrillic", "cyrillic"},
    };
    for (const auto& [given, stored] : cases) {
        // The engine already exists, so it must look the default up at each call and not keep the
        // one it was made with.
        set_ocr_model_default_language(given);
        EXPECT_EQ(engine->default_language(), stored) << given;
    }
    // The default belongs to the process, not to this engine, so it is put back for other tests.
    set_ocr_model_default_language("en");
}

TEST(OcrModelEngine, OnlyTheFirstRowsFilesDecideAvailability) {
    const ScratchFolder folder;
    ScriptedRuntime scripted;
    scripted.folder = folder.path();
    scripted.reason = "no runtime here";
    const auto engine = make_ocr_model_engine(scripted.runtime());
    // No model file exists yet either; the missing runtime is reported first.
    EXPECT_EQ(engine->unavailable(), ocr::Unavailability::runtime_missing);
    EXPECT_EQ(engine->unavailable_reason(), "no runtime here");
    EXPECT_EQ(message_of([&] { (void)engine->open("en"); }), "no runtime here");

    scripted.reason.clear();
    EXPECT_EQ(engine->unavailable(), ocr::Unavailability::models_missing);
    EXPECT_EQ(engine->unavailable_reason(), "the text recognition models are not downloaded");
    EXPECT_EQ(message_of([&] { (void)engine->open("en"); }), "the text recognition models are not downloaded");
    // Two of the three files needed are there now; the character list is still missing.
    folder.write(kOcrDetectorFile, "model");
    folder.write("ppocr_v6_small_rec.onnx", "model");
    EXPECT_EQ(engine->unavailable(), ocr::Unavailability::models_missing);
    // A folder of that name is no file.
    fs::create_directory(folder.path() / "ppocr_v6_small_rec.yml");
    EXPECT_EQ(engine->unavailable(), ocr::Unavailability::models_missing);
    // The folder has to go first, because a file cannot be written under the same name.
    fs::remove(folder.path() / "ppocr_v6_small_rec.yml");
    folder.write("ppocr_v6_small_rec.yml", kCharacters);
    EXPECT_EQ(engine->unavailable(), ocr::Unavailability::none);
    EXPECT_EQ(engine->unavailable_reason(), "");

    // The Korean model is missing: the engine stays available and only Korean fails.
    EXPECT_EQ(message_of([&] { (void)engine->open("ko"); }),
              "the text recognition model file ppocr_korean_rec.onnx is missing");
    // With the model present, the next open names the character list: the two files are checked in
    // that order.
    folder.write("ppocr_korean_rec.onnx", "model");
    EXPECT_EQ(message_of([&] { (void)engine->open("ko"); }),
              "the text recognition model file ppocr_korean_rec.yml is missing");
    // open takes the table's tags exactly as written. It does not map fr to latin or EN to en, as
    // setting the default language does for similar input.
    EXPECT_EQ(message_of([&] { (void)engine->open("fr"); }), "the text recognition engine has no language \"fr\"");
    EXPECT_EQ(message_of([&] { (void)engine->open("EN"); }), "the text recognition engine has no language \"EN\"");

    // Unreadable character list.
    folder.write("ppocr_korean_rec.yml", "");
    fs::permissions(folder.path() / "ppocr_korean_rec.yml", fs::perms::none);
    // Root can read a file without any permissions, so the check would fail in a run as root.
    if (::geteuid() != 0) {
        EXPECT_EQ(message_of([&] { (void)engine->open("ko"); }),
                  "the text recognition model's character list ppocr_korean_rec.yml is missing");
    }

    // A second language of the same list reuses the list read for the first.
    EXPECT_NE(engine->open("en"), nullptr);
    // Replacing the content makes a second read noticeable: en, ja and latin share this file, and
    // the two opened below can only succeed with the list kept from en.
    folder.write("ppocr_v6_small_rec.yml", "no list here");
    EXPECT_NE(engine->open("ja"), nullptr);
    EXPECT_NE(engine->open("latin"), nullptr);
}

TEST(OcrModelEngine, RecognitionChainsTheDetectorAndTheLineModel) {
    const ScratchFolder folder;
    for (const std::string_view file : ocr_model_files()) {
        folder.write(file, file.ends_with(".yml") ? kCharacters : "model");
    }
    ScriptedRuntime scripted;
    scripted.folder = folder.path();
    const int size = 64;
    // A 64 by 64 map of zeros with one block of 0.9, x 8 to 55 and y 20 to 31. That is a single
    // box of 48 by 12, wider than high, hence one line that is not vertical.
    scripted.detector_map.assign(static_cast<std::size_t>(size * size), 0.0F);
    for (int y = 20; y < 32; ++y) {
        for (int x = 8; x < 56; ++x) {
            scripted.detector_map[static_cast<std::size_t>(y * size + x)] = 0.9F;
        }
    }
    // Classes: blank, a, b, c, space. Steps: space, blank, space, a, b, c, space.
    const int steps[] = {4, 0, 4, 1, 2, 3, 4};
    scripted.recognizer_shape = {1, 7, 5};
    for (const int step : steps) {
        for (int c = 0; c < 5; ++c) {
            // Each step's scores add up to 1: 0.9 for the chosen class and four times 0.025.
            scripted.recognizer_scores.push_back(c == step ? 0.9F : 0.025F);
        }
    }
    const auto engine = make_ocr_model_engine(scripted.runtime());
    const std::vector<unsigned char> white(static_cast<std::size_t>(size * size * 4), 255);
    // The view takes a bare pointer to the pixels, so the vector has to outlive it. The last
    // number but one is the bytes in a row, 64 times 4.
    const ocr::ImageView image{white.data(), size, size, size * 4, ocr::PixelLayout::rgba8};

    const auto recognizer = engine->open("ru");
    const ocr::Result result = recognizer->recognize(image, nullptr);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].text, "abc");
    EXPECT_FALSE(result.lines[0].vertical);
    EXPECT_FALSE(result.angle.has_value());
    EXPECT_FALSE(result.lines[0].words.empty());
    EXPECT_EQ(scripted.runs[std::string(kOcrDetectorFile)], 1);
    // One box gives one run of the line model, and ru leads to the Cyrillic file.
    EXPECT_EQ(scripted.runs["ppocr_cyrillic_rec.onnx"], 1);

    // Only spaces: no line.
    for (int step = 0; step < 7; ++step) {
        for (int c = 0; c < 5; ++c) {
            // Class 4, the space, now wins all seven steps. They merge into one space, trimming
            // leaves nothing, and the line is dropped. The same recognizer sees the new scores
            // because the runtime copies them at each run.
            scripted.recognizer_scores[static_cast<std::size_t>(step * 5 + c)] = c == 4 ? 0.9F : 0.025F;
        }
    }
    EXPECT_TRUE(recognizer->recognize(image, nullptr).lines.empty());

    struct Fault {
        std::int64_t shortfall;
        std::vector<std::int64_t> shape;
        const char* message;
    };
    // The detector one value short gives 4095 instead of 4096. Then a batch of two, and a shape
    // without the batch dimension, which is refused although 7 times 5 still matches the 35
    // scores.
    const Fault faults[] = {
        {1, {1, 7, 5}, "text recognition: the detector's output has an unexpected size"},
        {0, {2, 7, 5}, "text recognition: the recognizer's output has an unexpected shape"},
        {0, {7, 5}, "text recognition: the recognizer's output has an unexpected shape"},
    };
    for (const Fault& fault : faults) {
        // Back to 0 for the later rows, so the detector passes and the recognizer's shape is
        // reached.
        scripted.detector_shortfall = fault.shortfall;
        scripted.recognizer_shape = fault.shape;
        EXPECT_EQ(message_of([&] { (void)recognizer->recognize(image, nullptr); }), fault.message);
    }
    ocr::Cancel cancel;
    // The last faulty shape is still set, so the cancellation has to be noticed before the
    // recognizer's output is checked.
    cancel.requested = true;
    EXPECT_THROW((void)recognizer->recognize(image, &cancel), ocr::RecognitionCancelled);
}

// The text is the line's own corner, such as "50,7", so the sorted order can be read from the
// texts alone.
ocr::Line line_at(double x, double y, double width, double height, bool vertical = false) {
    ocr::Line line;
    line.box = {x, y, width, height};
    line.quad = ocr::quad_from_box(line.box);
    line.vertical = vertical;
    line.text = std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    return line;
}

std::vector<std::string> texts(const std::vector<ocr::Line>& lines) {
    std::vector<std::string> out;
    for (const ocr::Line& line : lines) {
        out.push_back(line.text);
    }
    return out;
}

TEST(OcrReadingOrder, RowsLeftToRightThenColumnsRightToLeft) {
    struct Case {
        const char* what;
        std::vector<ocr::Line> lines;
        std::vector<std::string> order;
    };
    // Lines are 20 high: tops 3 apart share a row, 12 apart do not. Vertical lines follow even a
    // horizontal one far below them. In the last case the tops 8, 9 and 10 form one row, and the
    // first line has to move two places, which a single swap of neighbours would not achieve.
    const Case cases[] = {
        {"a row split by 3 pixels", {line_at(0, 10, 40, 20), line_at(50, 7, 40, 20)}, {"0,10", "50,7"}},
        {"12 pixels apart is two rows", {line_at(0, 12, 40, 20), line_at(50, 0, 40, 20)}, {"50,0", "0,12"}},
        {"vertical lines last, rightmost first",
         {line_at(10, 0, 20, 80, true), line_at(0, 100, 40, 20), line_at(50, 0, 20, 80, true)},
         {"0,100", "50,0", "10,0"}},
        {"a line moves several places right",
         {line_at(100, 8, 40, 20), line_at(0, 9, 40, 20), line_at(50, 10, 40, 20)},
         {"0,9", "50,10", "100,8"}},
    };
    for (const Case& c : cases) {
        // Sorting works in place and the cases are const, so each gets a copy.
        std::vector<ocr::Line> lines = c.lines;
        sort_ocr_lines_in_reading_order(lines);
        EXPECT_EQ(texts(lines), c.order) << c.what;
    }
}

}  // namespace
}  // namespace velmor::ai
