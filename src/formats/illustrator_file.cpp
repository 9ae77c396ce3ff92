/*
 * Sorts the bytes of an ".ai" file by first looking at its head, and opens it as a PDF only when
 * the head says pdf_content. The first page is then put to three tests in turn: the operators of
 * the page and of the one form it draws, the strings in the page content, and the text that a
 * probe run of the page hands to a sink. The first test that recognises the notice decides for
 * without_pdf_content. A file that passes none of them, or cannot be examined, stays pdf_content.
 */
#include "formats/illustrator_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_lexer.h"
#include "formats/pdf/pdf_page_execution.h"
#include "formats/pdf/pdf_text_run.h"

namespace velmor::formats {

namespace {

// Must be spelled the way normalized() writes text, in lower case with single spaces and no
// punctuation, or the searches could not match it.
constexpr std::string_view kWithoutContentPhrase = "saved without pdf content";
// Bounds the joined page content and, separately, the decoded form; exactly 65536 bytes still
// pass.
constexpr std::size_t kContentLimit = 65536;
// Running into this limit makes operators_of() fail, while content_string_operands() at its own
// limit just returns what it has gathered.
constexpr int kOperatorTokenLimit = 20000;
constexpr int kStringTokenLimit = 100000;

// What the placeholder form may do besides showing text.
constexpr std::array<std::string_view, 34> kFormOperators{
    "BT", "ET", "Tf", "Tc", "Tw", "Ts", "Tz", "Tr", "TL", "Tm", "Td", "TD", "T*", "rg", "RG", "g", "G",
    "k",  "K",  "cs", "CS", "sc", "SC", "scn", "SCN", "gs", "q", "Q", "cm", "ri", "i", "BMC", "BDC", "EMC"};

// The operand stays empty for operators other than "Do", and for a "Do" that does not directly
// follow a name.
struct Operator {
    std::string name;
    std::string operand;  // the name before "Do"
};

// Gathers the text of a probe run and drops everything else. The space after each run keeps
// neighbouring runs from joining into one word; normalized() later removes surplus spaces.
class TextSink final : public pdf::ContentSink {
public:
    std::string text;
    void on_path(const pdf::PaintedPath&) override {}
    void on_text(const pdf::TextRun& run) override {
        text += run.text;
        text += ' ';
    }
    void on_image(const pdf::PlacedImage&) override {}
    void on_shading(std::shared_ptr<const pdf::ResolvedShading>, const VectorPath&) override {}
    void on_notice(const std::string&) override {}
};

// Lower-case ASCII words separated by single spaces.
std::string normalized(std::string_view text) {
    std::string out;
    // A separator is only remembered here and written before the next word, so none is left at the
    // end: " Saved -- Without PDF." becomes "saved without pdf". Bytes from 0x80 up count as
    // separators too.
    bool gap = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool digit = byte >= '0' && byte <= '9';
        const bool upper = byte >= 'A' && byte <= 'Z';
        const bool lower = byte >= 'a' && byte <= 'z';
        if (!digit && !upper && !lower) {
            gap = !out.empty();
            continue;
        }
        if (gap) {
            out += ' ';
            gap = false;
        }
        out += upper ? static_cast<char>(byte - 'A' + 'a') : c;
    }
    return out;
}

// The lexer gets a pointer into the bytes, so they must outlive it.
pdf::Lexer lexer_of(std::span<const std::uint8_t> bytes) {
    pdf::Lexer lexer;
    lexer.data = bytes.data();
    lexer.size = bytes.size();
    return lexer;
}

// Collects strings whatever operator uses them and takes their bytes as they are, without regard
// to the font's encoding. That is why classify_pdf() has a further test on the text runs.
std::string content_string_operands(std::span<const std::uint8_t> bytes) {
    pdf::Lexer lexer = lexer_of(bytes);
    std::string out;
    for (int tokens = 0; tokens < kStringTokenLimit; ++tokens) {
        const std::size_t before = lexer.pos;
        std::optional<pdf::Lexer::Token> token = lexer.next();
        // A token that does not advance the position would come back until the limit, so it ends
        // the loop like the end of the data.
        if (!token || lexer.pos == before) {
            break;
        }
        if (!token->keyword.empty()) {
            continue;
        }
        if (token->value.kind() == pdf::Object::Kind::string) {
            out += token->value.string();
            out += ' ';
        } else if (const pdf::Array* array = token->value.array()) {
            // The pieces of one array join without spaces because kerning splits words: [(Sa) -20
            // (ved)] gives "Saved". The space comes after the whole array.
            for (const pdf::Object& element : *array) {
                if (element.kind() == pdf::Object::Kind::string) {
                    out += element.string();
                }
            }
            out += ' ';
        }
    }
    return out;
}

// True means that the lexer stopped before the limit, false that the limit was used up. Operands
// count as tokens as well, and the end has to be met within the limit: 19999 tokens pass, 20000 do
// not.
bool operators_of(std::span<const std::uint8_t> bytes, std::vector<Operator>& operators) {
    pdf::Lexer lexer = lexer_of(bytes);
    std::string last_name;
    for (int tokens = 0; tokens < kOperatorTokenLimit; ++tokens) {
        const std::size_t before = lexer.pos;
        std::optional<pdf::Lexer::Token> token = lexer.next();
        if (!token || lexer.pos == before) {
            return true;
        }
        if (token->keyword.empty()) {
            if (token->value.kind() == pdf::Object::Kind::name) {
                last_name = std::string(token->value.name());
            } else {
                // Only a name directly before the operator counts: "/Fm0 Do" yields Fm0, "/Fm0 1
                // Do" yields nothing.
                last_name.clear();
            }
            continue;
        }
        operators.push_back({token->keyword, token->keyword == "Do" ? last_name : std::string()});
        last_name.clear();
    }
    return false;
}

void page_content(const pdf::File& file, const pdf::Object& stream, std::vector<std::uint8_t>& out) {
    const pdf::DecodeResult decoded = file.stream_data(stream);
    out.insert(out.end(), decoded.data.begin(), decoded.data.end());
    // Content streams of a page are read as one, so a line feed keeps the last token of one from
    // fusing with the first of the next, as "Q" and "q" would into "Qq".
    out.push_back(0x0A);
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The page draws one form, and the form only sets state and shows text.
bool placeholder_structure(const pdf::File& file, const pdf::Page& page, std::span<const std::uint8_t> content) {
    std::vector<Operator> operators;
    if (!operators_of(content, operators)) {
        return false;
    }
    std::string form_name;
    for (const Operator& op : operators) {
        if (op.name == "Do") {
            // The same form may be drawn more than once, but a second name or a "Do" without a
            // name rules the placeholder out.
            if (op.operand.empty() || (!form_name.empty() && op.operand != form_name)) {
                return false;
            }
            form_name = op.operand;
        } else if (!one_of(op.name, {"re", "W*", "cm", "TL", "gs", "Q", "W", "n", "q"})) {
            // Clipping and state changes may surround the form; painting or showing text directly
            // on the page means real content.
            return false;
        }
    }
    if (form_name.empty()) {
        return false;
    }
    const pdf::Object& form = file.get(file.get(page.resources, "XObject"), form_name);
    if (form.stream() == nullptr || file.get(form, "Subtype").name() != "Form") {
        return false;
    }
    const pdf::DecodeResult data = file.stream_data(form);
    if (data.data.size() > kContentLimit) {
        return false;
    }
    std::vector<Operator> form_operators;
    // An empty form shows no notice, so it does not count as a placeholder.
    if (!operators_of(data.data, form_operators) || form_operators.empty()) {
        return false;
    }
    bool shows_text = false;
    for (const Operator& op : form_operators) {
        if (one_of(op.name, {"Tj", "TJ", "'", "\""})) {
            shows_text = true;
        } else if (std::find(kFormOperators.begin(), kFormOperators.end(), op.name) == kFormOperators.end()) {
            // A single path, image or nested form operator, such as "f" or "Do", is enough to
            // treat the form as artwork.
            return false;
        }
    }
    return shows_text;
}

IllustratorFileKind classify_pdf(std::vector<std::uint8_t> bytes) {
    std::optional<pdf::File> opened = pdf::File::open(std::move(bytes), nullptr, {});
    // Without a decryptor or a page there is nothing to judge.
    if (!opened || (opened->encrypted && !opened->decryptor) || opened->pages.empty()) {
        return IllustratorFileKind::pdf_content;
    }
    const pdf::File& file = *opened;
    const pdf::Page& page = file.pages.front();
    std::vector<std::uint8_t> content;
    const pdf::Object& contents = file.get(page.dictionary, "Contents");
    if (contents.stream() != nullptr) {
        page_content(file, contents, content);
    } else if (const pdf::Array* array = contents.array()) {
        for (const pdf::Object& element : *array) {
            const pdf::Object& stream = file.resolve(element);
            if (stream.stream() != nullptr) {
                page_content(file, stream, content);
            }
            // Stops decoding further streams once the outcome is settled, as the check after the
            // loop refuses the same size.
            if (content.size() > kContentLimit) {
                break;
            }
        }
    }
    // A placeholder page is small.
    if (content.size() > kContentLimit) {
        return IllustratorFileKind::pdf_content;
    }
    // An ordinary page may also show its text through one form, so the structure counts only
    // together with Illustrator's own entry. The wording is not compared here, which lets a notice
    // in another language pass.
    const pdf::Object& piece_info = file.get(file.get(page.dictionary, "PieceInfo"), "Illustrator");
    if (piece_info.kind() == pdf::Object::Kind::dictionary && placeholder_structure(file, page, content)) {
        return IllustratorFileKind::without_pdf_content;
    }
    if (normalized(content_string_operands(content)).find(kWithoutContentPhrase) != std::string::npos) {
        return IllustratorFileKind::without_pdf_content;
    }
    TextSink sink;
    pdf::probe_page_content(file, page, 1.0, sink);
    return normalized(sink.text).find(kWithoutContentPhrase) != std::string::npos
               ? IllustratorFileKind::without_pdf_content
               : IllustratorFileKind::pdf_content;
}

}  // namespace

IllustratorFileKind classify_illustrator_file_head(std::span<const std::uint8_t> head) noexcept {
    // Only the "%!PS" test uses the shortened span; the tests further down look at the head from
    // its first byte.
    std::span<const std::uint8_t> rest = head;
    if (rest.size() >= 3 && rest[0] == 0xEF && rest[1] == 0xBB && rest[2] == 0xBF) {
        rest = rest.subspan(3);
    }
    while (!rest.empty() &&
           (rest[0] == 0x04 || rest[0] == 0x09 || rest[0] == 0x0A || rest[0] == 0x0D || rest[0] == 0x20)) {
        rest = rest.subspan(1);
    }
    if (rest.size() >= 4 && std::memcmp(rest.data(), "%!PS", 4) == 0) {
        return IllustratorFileKind::postscript;
    }
    // Guards the four indexed bytes below.
    if (head.size() < 4) {
        return IllustratorFileKind::other_content;
    }
    if (head[0] == 0xC5 && head[1] == 0xD0 && head[2] == 0xD3 && head[3] == 0xC6) {
        return IllustratorFileKind::postscript;
    }
    // The five characters of "%PDF-" must fit in the window, so they may start at offset 1024 at
    // the latest (1029 - 5). Other bytes before them are tolerated.
    const std::string_view window(reinterpret_cast<const char*>(head.data()), std::min<std::size_t>(head.size(), 1029));
    return window.find("%PDF-") != std::string_view::npos ? IllustratorFileKind::pdf_content
                                                          : IllustratorFileKind::other_content;
}

IllustratorFileKind classify_illustrator_file(std::vector<std::uint8_t> bytes) {
    try {
        if (const IllustratorFileKind head = classify_illustrator_file_head(bytes);
            head != IllustratorFileKind::pdf_content) {
            return head;
        }
        return classify_pdf(std::move(bytes));
    } catch (const std::exception&) {
        return IllustratorFileKind::pdf_content;
    }
}

}  // namespace velmor::formats
