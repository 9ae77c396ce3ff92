/*
 * Finds text lines in an image with a detector model, reads each with a language's recognizer
 * model and returns them in reading order. The engine checks that the runtime and model files are
 * present, and its open call builds a recognizer for one language from the language table and that
 * language's character list. The recognizer then prepares inputs, runs the models through the
 * runtime's functions and decodes their outputs. The default language and the cache of parsed
 * character lists are shared by the whole process under one mutex. The engine is made once, when
 * support is first seen, and offered to the engine list by a provider.
 */
#include "ai/ppocr_engine.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "ocr/line_recognition.h"
#include "ocr/text_detection.h"

namespace velmor::ai {

namespace {

// Size limit handed to detector_input, which decides the scaled and padded size the detector sees.
constexpr int kDetectorLargestSide = 1536;
// Height of the recognizer's input tensor; the values from line_input have to fill exactly this
// many rows.
constexpr int kLineRows = 48;

using CharacterList = std::shared_ptr<const std::vector<std::string>>;

// Guards the default language tag and the character cache.
std::mutex& state_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::string& default_language_tag() {
    static std::string tag = "en";
    return tag;
}

// Keyed by character file, not by language, so languages that name the same file share one parsed
// list. The transparent comparator lets find take a string_view without building a string.
std::map<std::string, CharacterList, std::less<>>& character_cache() {
    static std::map<std::string, CharacterList, std::less<>> cache;
    return cache;
}

ocr::TextDetectSettings detect_settings() {
    ocr::TextDetectSettings settings;
    settings.threshold = 0.2F;
    settings.box_threshold = 0.45F;
    settings.unclip_ratio = 1.4;
    settings.padding_ratio = 0.25;
    settings.min_size = 3.0;
    settings.max_candidates = 3000;
    return settings;
}

// Strips plain spaces only; tabs and other blanks stay. For "  ab " the first kept index is 2 and
// the last is 3, so 3 - 2 + 1 = 2 characters remain. Text of spaces alone becomes empty, which
// makes recognize drop the line.
std::string trimmed_spaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The mean of the quad's corners; the division relies on there being four of them.
ocr::Point centre(const ocr::Line& line) {
    ocr::Point c;
    for (const ocr::Point& p : line.quad) {
        c.x += p.x;
        c.y += p.y;
    }
    c.x /= 4.0;
    c.y /= 4.0;
    return c;
}

// Reads images in one language. set_characters must be called with a non-null list before
// recognize, which dereferences it; open does so before handing the object out.
class ModelRecognizer final : public ocr::Recognizer {
public:
    ModelRecognizer(const OcrModelRuntime& runtime, OcrModelLanguage language)
        : runtime_(runtime), language_(language) {}

    void set_characters(CharacterList characters) { characters_ = std::move(characters); }

    // Cancellation is tested around the input preparation and before each candidate line. The
    // runtime gets no cancel token, so a model run that has started is finished first.
    ocr::Result recognize(const ocr::ImageView& image, const ocr::Cancel* cancel) override {
        ocr::throw_if_cancelled(cancel);
        ocr::Result result;
        const ocr::DetectorInput input = ocr::detector_input(image, kDetectorLargestSide);
        ocr::throw_if_cancelled(cancel);
        const OcrOutput map =
            runtime_.run(kOcrDetectorFile, input.values, {1, 3, input.padded_height, input.padded_width});
        // The detector must give one value per padded pixel: 640 by 480 needs 307200. The cast
        // comes before the multiplication so that the product is computed in size_t.
        if (map.values.size() != static_cast<std::size_t>(input.padded_width) * input.padded_height) {
            throw std::runtime_error("text recognition: the detector's output has an unexpected size");
        }
        // The two ratios bring positions on the map back to image pixels: an image 3000 wide that
        // was scaled to 1500 gives 2.0. They use the scaled size, not the padded one, because
        // padding holds no part of the image.
        const std::vector<ocr::DetectedText> candidates = ocr::detected_text(
            map.values, input.padded_width, input.padded_height, static_cast<double>(image.width) / input.width,
            static_cast<double>(image.height) / input.height, detect_settings());
        for (const ocr::DetectedText& candidate : candidates) {
            ocr::throw_if_cancelled(cancel);
            const ocr::LineInput line_input = ocr::line_input(image, candidate.crop_quad);
            const OcrOutput scores =
                runtime_.run(language_.model_file, line_input.values, {1, 3, kLineRows, line_input.padded_width});
            // The expected shape is {1, steps, classes}, a batch of one line. Checking it first
            // keeps the two index reads below within the vector.
            if (scores.shape.size() != 3 || scores.shape[0] != 1) {
                throw std::runtime_error("text recognition: the recognizer's output has an unexpected shape");
            }
            const int steps = static_cast<int>(scores.shape[1]);
            const int classes = static_cast<int>(scores.shape[2]);
            const ocr::DecodedLine decoded = ocr::decode_line(scores.values, steps, classes, *characters_);
            std::string text = trimmed_spaces(decoded.text);
            // A candidate that decodes to nothing but spaces leaves no line in the result.
            if (text.empty()) {
                continue;
            }
            ocr::Line line;
            line.text = std::move(text);
            // The wider flow uses two quads: crop_quad is the area the recognizer read, line_quad
            // the one reported as the line's outline.
            line.quad = candidate.line_quad;
            line.box = ocr::box_from_quad(line.quad);
            line.angle = candidate.angle;
            line.vertical = line_input.vertical;
            if (line.vertical) {
                // A vertical line is not split; it gets a single word that covers the whole line.
                line.words.push_back(ocr::Word{line.text, line.box, line.quad});
            } else {
                const double share = static_cast<double>(line_input.width) / line_input.padded_width;
                line.words = ocr::words_on_line(
                    ocr::words_from_decoded_line(decoded, steps, share, candidate.crop_quad), candidate.line_quad);
            }
            result.lines.push_back(std::move(line));
        }
        sort_ocr_lines_in_reading_order(result.lines);
        return result;
    }

private:
    // A copy of its own, so the recognizer does not depend on the engine that opened it staying
    // alive.
    OcrModelRuntime runtime_;
    OcrModelLanguage language_;
    CharacterList characters_;
};

class ModelEngine final : public ocr::Engine {
public:
    explicit ModelEngine(OcrModelRuntime runtime) : runtime_(std::move(runtime)) {}

    std::string_view id() const override { return "ppocr"; }
    std::string display_name() const override { return "PP-OCR"; }

    std::vector<ocr::Language> languages() const override {
        std::vector<ocr::Language> list;
        for (const OcrModelLanguage& row : ocr_model_languages()) {
            list.push_back({std::string(row.tag), std::string(row.name)});
        }
        return list;
    }

    std::string default_language() const override {
        const std::lock_guard lock(state_mutex());
        return default_language_tag();
    }

    // The runtime is asked first, so its absence is reported even when the files are missing too.
    // Beyond the detector, just the files of the first table row are tested; open tests those of
    // the language it is given.
    ocr::Unavailability unavailable() const override {
        if (!runtime_.unavailable_reason().empty()) {
            return ocr::Unavailability::runtime_missing;
        }
        const OcrModelLanguage& first = ocr_model_languages().front();
        for (const std::string_view file : {kOcrDetectorFile, first.model_file, first.character_file}) {
            if (!file_present(file)) {
                return ocr::Unavailability::models_missing;
            }
        }
        return ocr::Unavailability::none;
    }

    // Tests the runtime and files anew, so the text matches the state at the time of this call.
    std::string unavailable_reason() const override {
        switch (unavailable()) {
            case ocr::Unavailability::models_missing: return models_missing_message();
            case ocr::Unavailability::runtime_missing: return runtime_.unavailable_reason();
            default: return {};
        }
    }

    // Throws when the runtime or the basic models are absent, when the tag is unknown or when the
    // language's own files are missing.
    std::unique_ptr<ocr::Recognizer> open(std::string_view tag) const override {
        switch (unavailable()) {
            case ocr::Unavailability::runtime_missing: throw std::runtime_error(runtime_.unavailable_reason());
            case ocr::Unavailability::models_missing: throw std::runtime_error(models_missing_message());
            default: break;
        }
        const std::vector<OcrModelLanguage>& table = ocr_model_languages();
        // Tags must match exactly: "zh-Hans" is found, "zh" is not. Shortening a locale is left to
        // set_ocr_model_default_language.
        const auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.tag == tag; });
        if (row == table.end()) {
            throw std::runtime_error("the text recognition engine has no language \"" + std::string(tag) + "\"");
        }
        for (const std::string_view file : {row->model_file, row->character_file}) {
            if (!file_present(file)) {
                throw std::runtime_error("the text recognition model file " + std::string(file) + " is missing");
            }
        }
        auto recognizer = std::make_unique<ModelRecognizer>(runtime_, *row);
        {
            // The lock covers just the lookup. On a hit the recognizer shares the cached list,
            // which is const and so can be read by several threads at once.
            const std::lock_guard lock(state_mutex());
            const auto found = character_cache().find(row->character_file);
            if (found != character_cache().end()) {
                recognizer->set_characters(found->second);
                return recognizer;
            }
        }
        // Reading and parsing run without the lock, so other threads are not held up by the disk.
        // Two threads may both parse the same file; the later one replaces the cache entry, while
        // each recognizer keeps its own list alive. If either step throws, nothing is cached and a
        // later open tries again.
        auto characters = std::make_shared<const std::vector<std::string>>(
            ocr::character_list_from_yaml(read_character_file(row->character_file)));
        {
            const std::lock_guard lock(state_mutex());
            character_cache()[std::string(row->character_file)] = characters;
        }
        // The move must come after the cache has taken its copy of the pointer.
        recognizer->set_characters(std::move(characters));
        return recognizer;
    }

private:
    static std::string models_missing_message() { return "the text recognition models are not downloaded"; }

    // An empty path means the runtime has no place for the file. A failed lookup counts as absent
    // instead of throwing.
    bool file_present(std::string_view file) const {
        const std::filesystem::path path = runtime_.model_path(file);
        std::error_code error;
        return !path.empty() && std::filesystem::is_regular_file(path, error);
    }

    std::string read_character_file(std::string_view file) const {
        // Binary mode keeps the bytes as stored, with no newline translation on Windows.
        std::ifstream in(runtime_.model_path(file), std::ios::binary);
        if (!in) {
            throw std::runtime_error("the text recognition model's character list " + std::string(file) +
                                     " is missing");
        }
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    OcrModelRuntime runtime_;
};

}  // namespace

// The first row has a special role: its files decide whether the engine counts as available. Rows
// may share files, as the first five do. The table is static, so references to it stay valid for
// the rest of the program.
const std::vector<OcrModelLanguage>& ocr_model_languages() {
    static const std::vector<OcrModelLanguage> table{
        {"en", "English", "ppocr_v6_small_rec.onnx", "ppocr_v6_small_rec.yml"},
        {"ja", "Japanese", "ppocr_v6_small_rec.onnx", "ppocr_v6_small_rec.yml"},
        {"zh-Hans", "Chinese (Simplified)", "ppocr_v6_small_rec.onnx", "ppocr_v6_small_rec.yml"},
        {"zh-Hant", "Chinese (Traditional)", "ppocr_v6_small_rec.onnx", "ppocr_v6_small_rec.yml"},
        {"latin", "Other Latin-script languages (French, German, Spanish...)", "ppocr_v6_small_rec.onnx",
         "ppocr_v6_small_rec.yml"},
        {"ko", "Korean", "ppocr_korean_rec.onnx", "ppocr_korean_rec.yml"},
        {"ru", "Russian", "ppocr_cyrillic_rec.onnx", "ppocr_cyrillic_rec.yml"},
        {"uk", "Ukrainian", "ppocr_eslav_rec.onnx", "ppocr_eslav_rec.yml"},
        {"be", "Belarusian", "ppocr_eslav_rec.onnx", "ppocr_eslav_rec.yml"},
        {"cyrillic", "Other Cyrillic-script languages", "ppocr_cyrillic_rec.onnx", "ppocr_cyrillic_rec.yml"},
        {"el", "Greek", "ppocr_el_rec.onnx", "ppocr_el_rec.yml"},
        {"th", "Thai", "ppocr_th_rec.onnx", "ppocr_th_rec.yml"},
        {"hi", "Hindi, Marathi, Nepali (Devanagari)", "ppocr_devanagari_rec.onnx", "ppocr_devanagari_rec.yml"},
        {"ta", "Tamil", "ppocr_ta_rec.onnx", "ppocr_ta_rec.yml"},
        {"te", "Telugu", "ppocr_te_rec.onnx", "ppocr_te_rec.yml"},
    };
    return table;
}

// Lists the detector first, then the table's files in row order without repeats: the first five
// rows together add just one model and one character file.
std::vector<std::string_view> ocr_model_files() {
    std::vector<std::string_view> files{kOcrDetectorFile};
    const auto add = [&](std::string_view file) {
        if (std::find(files.begin(), files.end(), file) == files.end()) {
            files.push_back(file);
        }
    };
    for (const OcrModelLanguage& row : ocr_model_languages()) {
        add(row.model_file);
        add(row.character_file);
    }
    return files;
}

// Passes functions, not their present answers, so a later change in the runtime's availability is
// seen by an engine that already exists.
OcrModelRuntime inference_ocr_runtime() {
    return {ocr_runtime_unavailable_reason, ocr_model_path, run_ocr_model};
}

std::shared_ptr<ocr::Engine> make_ocr_model_engine(OcrModelRuntime runtime) {
    return std::make_shared<ModelEngine>(std::move(runtime));
}

// Null while text recognition is unsupported. Support is tested on each call, but the engine is
// built once, at the first call that finds support, and then reused.
std::shared_ptr<ocr::Engine> ocr_model_engine() {
    if (!ocr_models_supported()) {
        return {};
    }
    static const std::shared_ptr<ocr::Engine> engine = make_ocr_model_engine(inference_ocr_runtime());
    return engine;
}

void register_ocr_model_engine() {
    static std::once_flag once;
    // Support is tested just once, at the first call, so it has to be settled by then. The
    // provider asks ocr_model_engine again whenever it is run.
    std::call_once(once, [] {
        if (ocr_model_engine() != nullptr) {
            ocr::add_engine_provider([] { return ocr::EngineList{ocr_model_engine()}; });
        }
    });
}

// Reduces a locale tag to one in the table: "ko-KR" becomes "ko", "pt_BR" becomes "latin" and
// "nl", which matches nothing, leaves "en".
void set_ocr_model_default_language(std::string_view tag) {
    const std::size_t cut = tag.find_first_of("-_");
    const std::string_view primary = cut == std::string_view::npos ? tag : tag.substr(0, cut);
    std::string result = "en";
    // The whole tag is compared before the primary part, because "zh" alone cannot tell the two
    // Chinese scripts apart.
    if (tag == "zh-Hant" || tag == "zh_TW" || tag == "zh-TW") {
        result = "zh-Hant";
    } else if (primary == "zh") {
        result = "zh-Hans";
    } else {
        const std::vector<OcrModelLanguage>& table = ocr_model_languages();
        const auto row = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.tag == primary; });
        if (row != table.end()) {
            result = std::string(row->tag);
        } else {
            for (const std::string_view latin : {"de", "es", "fr", "it", "pl", "pt"}) {
                if (primary == latin) {
                    result = "latin";
                }
            }
        }
    }
    // The tag is worked out before the lock is taken, so the lock covers a single move.
    const std::lock_guard lock(state_mutex());
    default_language_tag() = std::move(result);
}

// Puts horizontal lines first, from top to bottom and then left to right, and vertical lines after
// them, from right to left and then top to bottom. Lines with equal centres keep their detected
// order.
void sort_ocr_lines_in_reading_order(std::vector<ocr::Line>& lines) {
    std::stable_sort(lines.begin(), lines.end(), [](const ocr::Line& a, const ocr::Line& b) {
        if (a.vertical != b.vertical) {
            return !a.vertical;
        }
        const ocr::Point ca = centre(a);
        const ocr::Point cb = centre(b);
        if (!a.vertical) {
            // Compares exact centres on purpose: "roughly the same row" is not transitive, and
            // std::stable_sort needs a consistent ordering. Slight height differences are left to
            // the pass below.
            return ca.y != cb.y ? ca.y < cb.y : ca.x < cb.x;
        }
        return ca.x != cb.x ? ca.x > cb.x : ca.y < cb.y;
    });
    // Swaps horizontal neighbours that share a row but stand in the wrong order. With heights of
    // 20 and centres at (300, 100) and (50, 104), the difference of 4 is under 10 and 300 > 50, so
    // they change places. The line moved back is then compared with the next one.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        ocr::Line& before = lines[i - 1];
        ocr::Line& line = lines[i];
        if (before.vertical || line.vertical) {
            continue;
        }
        const ocr::Point cb = centre(before);
        const ocr::Point cl = centre(line);
        if (std::abs(cb.y - cl.y) < std::min(before.box.height, line.box.height) / 2.0 && cb.x > cl.x) {
            std::swap(before, line);
        }
    }
}

}  // namespace velmor::ai
