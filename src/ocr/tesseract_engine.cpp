/*
 * Offers Tesseract as an Engine whose languages come from the trained data files in one folder.
 * The engine lists them at construction and matches a requested tag to a data name when opened.
 * Each recognizer loads that data into its own library object. An image is then split into bands,
 * and every band is converted to grey or RGB, recognised, and read back line by line and word by
 * word. Library orientations are turned into quads whose corners follow the text's own direction.
 * A Cancel reaches both the band loop and the library's callback.
 */
#include "ocr/tesseract_engine.h"

#include <QDir>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/process/environment.h"
#include "ocr/bands.h"

namespace velmor::ocr {

namespace {

constexpr const char* kNoData =
    "Tesseract has no trained language data: install the tesseract-ocr-eng package (or another "
    "tesseract-ocr language package)";
// Wide enough for a 600 ppi letter page in one band; taller pages go in bands.
constexpr int kLargestDimension = 6000;

// Pairs what callers see with what the library loads: open() compares the tag but hands the code
// to Init, because a tag such as "en" does not name a data file.
struct TesseractLanguage {
    Language language;
    std::string code;  // the trained data's name, such as "eng" or "chi_sim"
};

// Splits the code at its first underscore and lets Qt translate the front part. "chi_sim" becomes
// base "chi" and variant "sim", giving tag "zh-sim" and name "Chinese (sim)". The code itself is
// kept untouched for loading.
[[nodiscard]] TesseractLanguage language_of(const QString& code) {
    const QString base = code.section(QLatin1Char('_'), 0, 0);
    const QString variant = code.section(QLatin1Char('_'), 1);
    const QLocale::Language language = QLocale::codeToLanguage(base, QLocale::AnyLanguageCode);
    // A code Qt does not know serves as its own tag and name, so the data can still be listed and
    // opened.
    if (language == QLocale::AnyLanguage || language == QLocale::C) {
        return {{code.toStdString(), code.toStdString()}, code.toStdString()};
    }
    // Prefers the two-letter code; languages that have none fall back to whichever code Qt offers,
    // so the tag is not left empty.
    QString tag = QLocale::languageToCode(language, QLocale::ISO639Part1);
    if (tag.isEmpty()) {
        tag = QLocale::languageToCode(language);
    }
    QString name = QLocale::languageToString(language);
    if (!variant.isEmpty()) {
        tag += QLatin1Char('-') + variant;
        name += QStringLiteral(" (") + variant + QLatin1Char(')');
    }
    return {{tag.toStdString(), name.toStdString()}, code.toStdString()};
}

// Lists only files directly in the folder. A folder that is absent or holds no match gives an
// empty vector, which the engine reports as no_language.
[[nodiscard]] std::vector<TesseractLanguage> installed_languages(const std::string& folder) {
    std::vector<TesseractLanguage> languages;
    const QDir dir(QString::fromStdString(folder));
    const QStringList files = dir.entryList({QStringLiteral("*.traineddata")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        // sizeof counts the terminating zero, so 13 - 1 = 12 characters come off:
        // "eng.traineddata" leaves "eng".
        const QString code = file.chopped(static_cast<qsizetype>(sizeof(".traineddata") - 1));
        // Orientation and equation data are not languages.
        if (code == QStringLiteral("osd") || code == QStringLiteral("equ")) {
            continue;
        }
        languages.push_back(language_of(code));
    }
    // English first: it is what most pages hold.
    std::stable_partition(languages.begin(), languages.end(),
                          [](const TesseractLanguage& entry) { return entry.code == "eng"; });
    return languages;
}

// Polled by the library while it recognises. The pointer is the one recognize_band() stores in
// cancel_this, and it is stored only when non-null, so no check is needed here.
bool cancel_requested(void* cancel, int /*words*/) { return static_cast<const Cancel*>(cancel)->is_set(); }

// Renumbers the corners of an upright box so the quad starts at the text's own top-left. For
// PAGE_RIGHT the text's top edge runs down the right side of the box, so the list starts at q[1],
// the box's top-right corner. The corners themselves do not move.
[[nodiscard]] Quad oriented_quad(const Box& box, tesseract::Orientation orientation) {
    const Quad q = quad_from_box(box);
    switch (orientation) {
        case tesseract::ORIENTATION_PAGE_RIGHT:
            return {q[1], q[2], q[3], q[0]};
        case tesseract::ORIENTATION_PAGE_DOWN:
            return {q[2], q[3], q[0], q[1]};
        case tesseract::ORIENTATION_PAGE_LEFT:
            return {q[3], q[0], q[1], q[2]};
        default:
            return q;
    }
}

// Must agree with oriented_quad(): the angle is the direction of the edge from corner 0 to corner
// 1. For PAGE_RIGHT that edge points down the screen, which is 90 degrees clockwise.
[[nodiscard]] double orientation_angle(tesseract::Orientation orientation) {
    switch (orientation) {
        case tesseract::ORIENTATION_PAGE_RIGHT:
            return 90.0;
        case tesseract::ORIENTATION_PAGE_DOWN:
            return 180.0;
        case tesseract::ORIENTATION_PAGE_LEFT:
            return -90.0;
        default:
            return 0.0;
    }
}

// Takes ownership of a string the library allocated with new[], so it must be freed with delete[]
// and only here. Null gives an empty string, and trailing newlines and spaces are removed.
[[nodiscard]] std::string take_text(char* text) {
    std::string out = text != nullptr ? text : "";
    delete[] text;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) {
        out.pop_back();
    }
    return out;
}

// Converts the library's edge coordinates to origin and size: left 10 and right 50 give a width of
// 40. Returns nothing when the library has no box at this level.
[[nodiscard]] std::optional<Box> box_at(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (!it.BoundingBox(level, &left, &top, &right, &bottom)) {
        return std::nullopt;
    }
    return Box{static_cast<double>(left), static_cast<double>(top), static_cast<double>(right - left),
               static_cast<double>(bottom - top)};
}

// Holds one library object whose image and results are replaced by every band, so a recognizer
// must not run two recognitions at the same time.
class TesseractRecognizer : public Recognizer {
public:
    TesseractRecognizer(const std::string& folder, const std::string& code) {
        if (api_.Init(folder.c_str(), code.c_str(), tesseract::OEM_DEFAULT) != 0) {
            // Throwing here skips the destructor body, but api_ is already a complete member and
            // is still destroyed.
            throw std::runtime_error("text recognition: Tesseract could not load its \"" + code + "\" data");
        }
        // The library's own default reads one uniform block; pages need its layout analysis.
        api_.SetPageSegMode(tesseract::PSM_AUTO);
        // Its progress notes ("Estimating resolution as ...") are not for the user.
        api_.SetVariable("debug_file", "/dev/null");
    }
    ~TesseractRecognizer() override { api_.End(); }
    TesseractRecognizer(const TesseractRecognizer&) = delete;
    TesseractRecognizer& operator=(const TesseractRecognizer&) = delete;

    [[nodiscard]] Result recognize(const ImageView& image, const Cancel* cancel) override {
        if (image.data == nullptr || image.width <= 0 || image.height <= 0) {
            throw std::invalid_argument("text recognition was given an empty image");
        }
        // Each band goes through the same api_ in turn. The cancel pointer is passed twice, for
        // the band loop and for the library's work within a band.
        return recognize_in_bands(
            image, kLargestDimension, [&](const Tile& tile) { return recognize_band(tile, cancel); }, cancel);
    }

private:
    // Reads the tile as four bytes per pixel in blue, green, red, alpha order and ignores alpha.
    // Leaves api_ cleared after a successful read or an engine failure.
    [[nodiscard]] Result recognize_band(const Tile& tile, const Cancel* cancel) {
        // Grey pages go in as grey, as the library reads grey files; colour as red, green, blue.
        const int width = tile.image.width;
        const int height = tile.image.height;
        // The first pixel whose three colours differ settles the question; the break leaves the
        // row and the outer condition ends the scan.
        bool gray = true;
        for (int y = 0; y < height && gray; ++y) {
            const unsigned char* source = tile.image.data + y * tile.image.stride;
            for (int x = 0; x < width; ++x) {
                if (source[x * 4] != source[x * 4 + 1] || source[x * 4] != source[x * 4 + 2]) {
                    gray = false;
                    break;
                }
            }
        }
        const int channels = gray ? 1 : 3;
        // Packed without row padding, so the stride given to SetImage is exactly width * channels,
        // whatever the tile's own stride.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels);
        for (int y = 0; y < height; ++y) {
            const unsigned char* source = tile.image.data + y * tile.image.stride;
            unsigned char* target = pixels.data() + static_cast<std::size_t>(y) * width * channels;
            for (int x = 0; x < width; ++x) {
                if (gray) {
                    target[x] = source[x * 4];
                } else {
                    // Swaps the outer channels, since the source stores blue first and the library
                    // expects red first.
                    target[x * 3] = source[x * 4 + 2];
                    target[x * 3 + 1] = source[x * 4 + 1];
                    target[x * 3 + 2] = source[x * 4];
                }
            }
        }
        api_.SetImage(pixels.data(), width, height, channels, width * channels);
        tesseract::ETEXT_DESC monitor;
        if (cancel != nullptr) {
            monitor.cancel = &cancel_requested;
            // The library's field is a plain void pointer, hence the const_cast;
            // cancel_requested() only reads through it.
            monitor.cancel_this = const_cast<Cancel*>(cancel);
        }
        const int status = api_.Recognize(&monitor);
        // Checked before the status so that an interrupted run surfaces as RecognitionCancelled
        // and not as an engine failure.
        throw_if_cancelled(cancel);
        if (status != 0) {
            api_.Clear();
            throw std::runtime_error("text recognition: Tesseract could not read the image");
        }
        Result result;
        // The caller owns the iterator, but it points into results held by api_, so read_lines()
        // has to finish before Clear().
        std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
        if (it) {
            read_lines(*it, result);
        }
        api_.Clear();
        return result;
    }

    // Walks the text lines and, inside each, its words, adding one Line per line with usable text.
    // The iterator is shared by both loops: the word loop leaves it on the line's last word, and
    // the outer Next() then moves to the following line.
    static void read_lines(tesseract::ResultIterator& it, Result& result) {
        it.Begin();
        do {
            if (it.Empty(tesseract::RIL_TEXTLINE)) {
                // In a do-while loop, continue jumps to the condition, so the iterator still
                // advances and a skipped line cannot cause an endless loop.
                continue;
            }
            tesseract::Orientation orientation = tesseract::ORIENTATION_PAGE_UP;
            tesseract::WritingDirection direction = tesseract::WRITING_DIRECTION_LEFT_TO_RIGHT;
            tesseract::TextlineOrder order = tesseract::TEXTLINE_ORDER_TOP_TO_BOTTOM;
            float deskew = 0.0F;
            it.Orientation(&orientation, &direction, &order, &deskew);
            const std::optional<Box> line_box = box_at(it, tesseract::RIL_TEXTLINE);
            if (!line_box) {
                continue;
            }
            Line line;
            line.vertical = direction == tesseract::WRITING_DIRECTION_TOP_TO_BOTTOM;
            line.angle = orientation_angle(orientation);
            line.quad = oriented_quad(*line_box, orientation);
            // Reordering the corners leaves their extremes unchanged, so this gives line_box back
            // and keeps box and quad consistent.
            line.box = box_from_quad(line.quad);
            std::string text;
            for (;;) {
                if (!it.Empty(tesseract::RIL_WORD)) {
                    Word word;
                    word.text = take_text(it.GetUTF8Text(tesseract::RIL_WORD));
                    const std::optional<Box> word_box = box_at(it, tesseract::RIL_WORD);
                    // A word lacking text or a box is left out of both the line's text and its
                    // word list, so the text stays equal to the listed words joined by single
                    // spaces.
                    if (!word.text.empty() && word_box) {
                        word.quad = oriented_quad(*word_box, orientation);
                        word.box = box_from_quad(word.quad);
                        if (!text.empty()) {
                            text += ' ';
                        }
                        text += word.text;
                        line.words.push_back(std::move(word));
                    }
                }
                // Checked before advancing, because Next() at word level would step into the
                // following line and mix its words into this one.
                if (it.IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD)) {
                    break;
                }
                if (!it.Next(tesseract::RIL_WORD)) {
                    break;
                }
            }
            line.text = std::move(text);
            if (!line.text.empty()) {
                result.lines.push_back(std::move(line));
            }
        } while (it.Next(tesseract::RIL_TEXTLINE));
    }

    tesseract::TessBaseAPI api_;
};

// The language list is read once at construction and never changed, so the const methods can run
// on several threads. Data installed later is seen only by a new engine.
class TesseractEngine : public Engine {
public:
    // folder_ is declared before languages_ and so is initialised first; the listing reads the
    // member because the parameter has been moved from.
    explicit TesseractEngine(std::string folder)
        : folder_(std::move(folder)), languages_(installed_languages(folder_)) {}

    [[nodiscard]] std::string_view id() const override { return "tesseract"; }
    [[nodiscard]] std::string display_name() const override { return "Tesseract"; }
    [[nodiscard]] std::vector<Language> languages() const override {
        std::vector<Language> out;
        for (const TesseractLanguage& entry : languages_) {
            out.push_back(entry.language);
        }
        return out;
    }
    [[nodiscard]] std::string default_language() const override {
        // The front entry is English whenever its data is installed, otherwise the first by file
        // name.
        return languages_.empty() ? std::string() : languages_.front().language.tag;
    }
    [[nodiscard]] Unavailability unavailable() const override {
        return languages_.empty() ? Unavailability::no_language : Unavailability::none;
    }
    [[nodiscard]] std::string unavailable_reason() const override {
        return languages_.empty() ? std::string(kNoData) : std::string();
    }
    [[nodiscard]] std::unique_ptr<Recognizer> open(std::string_view language) const override {
        if (languages_.empty()) {
            throw std::runtime_error(kNoData);
        }
        for (const TesseractLanguage& entry : languages_) {
            // Tags must match exactly, including case and variant: "en" does not select "en-GB".
            // If two entries share a tag, the first one wins.
            if (entry.language.tag == language) {
                return std::make_unique<TesseractRecognizer>(folder_, entry.code);
            }
        }
        throw std::runtime_error("Tesseract has no language \"" + std::string(language) + "\"");
    }

private:
    std::string folder_;
    std::vector<TesseractLanguage> languages_;
};

}  // namespace

std::string tesseract_data_folder() {
    // A variable that is set but empty counts as unset, so the default folder applies.
    if (std::optional<std::string> prefix = environment_variable("TESSDATA_PREFIX"); prefix && !prefix->empty()) {
        return *prefix;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::shared_ptr<Engine> make_tesseract_engine(std::string data_folder) {
    return std::make_shared<TesseractEngine>(std::move(data_folder));
}

}  // namespace velmor::ocr
