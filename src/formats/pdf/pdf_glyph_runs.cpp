/*
 * Rewrites a PDF in memory so that glyphs placed one by one become text runs, and ToUnicode maps
 * give spaces for tabs and line breaks. For each page the entry function decodes the content
 * stream, collects font widths and feeds the lines to ContentRewriter, which joins neighbouring
 * "Td <..> Tj" lines into one TJ array. Changes are gathered as Edits against the original
 * offsets, and apply_edits makes them together and moves the cross-reference offsets along. Pages
 * of an unexpected shape are skipped, and a failed check on the file leaves the bytes unchanged.
 */
#include "formats/pdf/pdf_glyph_runs.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "formats/pdf/pdf_file.h"

namespace velmor::pdf {

namespace {

// The first number that no longer fits the ten digits of a cross-reference entry.
constexpr std::uint64_t kMaxOffset = 10000000000ULL;

// Replaces the original bytes from start up to, not including, end. Offsets refer to the file
// before any edit, so edits can be collected in any order.
struct Edit {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string bytes;
};

// Glyph widths by character code, in thousandths of the font size.
struct FontWidths {
    double default_width = 0;
    std::unordered_map<std::uint32_t, double> widths;

    [[nodiscard]] double of(std::uint32_t code) const {
        const auto found = widths.find(code);
        return found == widths.end() ? default_width : found->second;
    }
};

using FontMap = std::unordered_map<std::string, FontWidths>;

// A glyph waiting to be written. The position is absolute within the current coordinate origin,
// and hex views the digits in the decoded content, which has to outlive it.
struct Glyph {
    double x = 0;
    double y = 0;
    std::uint32_t code = 0;
    std::string_view hex;
};

// The tokens are views into text. A newline is not a separator, because callers pass single lines.
std::vector<std::string_view> split_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && (text[at] == '\t' || text[at] == '\r' || text[at] == ' ')) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && text[at] != '\t' && text[at] != '\r' && text[at] != ' ') {
            ++at;
        }
        if (at > start) {
            tokens.push_back(text.substr(start, at - start));
        }
    }
    return tokens;
}

// The whole token as a finite number, whatever the process locale.
bool parse_number(std::string_view token, double& value) {
    if (token.empty()) {
        return false;
    }
    const char* end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// At most four decimals, trailing zeros and point dropped, never "-0".
std::string format_number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
    std::string text(buffer, result.ptr);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    return text == "-0" ? "0" : text;
}

// Skips blanks and line ends, then reads digits and leaves pos behind the last one read. Returns
// false when there is no digit; pos may have moved even then.
bool parse_size_at(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t& count) {
    while (pos < bytes.size() && (bytes[pos] == '\n' || bytes[pos] == '\r' || bytes[pos] == ' ')) {
        ++pos;
    }
    count = 0;
    bool any = false;
    // Stopping once count reaches kMaxOffset keeps a long row of digits from overflowing it.
    while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && count < kMaxOffset) {
        count = count * 10 + (bytes[pos++] - '0');
        any = true;
    }
    return any;
}

// Returns an empty string when zlib fails; the caller takes that as a reason to leave the page
// alone.
std::string deflated(const std::string& text) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                  static_cast<uLong>(text.size()), 9) != Z_OK) {
        return {};
    }
    // compress2 has replaced the worst-case size with the length it really wrote.
    out.resize(size);
    return out;
}

// Accepts 1 to 4 bytes in angle brackets, so the value fits 32 bits: "<0041>" gives 65. A half
// byte such as "<041>" is refused.
bool hex_code(std::string_view token, std::uint32_t& code) {
    if (token.size() < 4 || token.size() > 10 || token.size() % 2 != 0 || token.front() != '<' || token.back() != '>') {
        return false;
    }
    code = 0;
    for (const char c : token.substr(1, token.size() - 2)) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return false;
        }
        code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    return true;
}

// A line-by-line state machine over one content stream. Inside BT..ET it holds back single-glyph
// lines in pending_ while they stay on one baseline; another line makes flush() write them out
// before that line is copied. Positions are tracked twice: pen_x_ and pen_y_ follow the input,
// last_x_ and last_y_ the line origin that the output has reached.
class ContentRewriter {
public:
    // Keeps a reference to fonts, and font_ points into it, so the map has to outlive the rewriter
    // unchanged.
    ContentRewriter(const FontMap& fonts, std::size_t size) : fonts_(fonts) { out.reserve(size); }

    std::string out;
    bool changed = false;

    void line(std::string_view raw) {
        const std::string_view text = !raw.empty() && raw.back() == '\r' ? raw.substr(0, raw.size() - 1) : raw;
        if (!in_text_) {
            if (text == "BT") {
                in_text_ = true;
                // No font is known until a Tf appears inside this text object; glyphs before it
                // are written back unmerged.
                font_ = nullptr;
                font_size_ = 0;
                pen_x_ = pen_y_ = last_x_ = last_y_ = 0;
            }
            copy(raw);
            return;
        }
        if (text == "ET") {
            flush(true);
            in_text_ = false;
            copy(raw);
            return;
        }
        const std::vector<std::string_view> tokens = split_tokens(text);
        double tx = 0;
        double ty = 0;
        std::uint32_t code = 0;
        if (tokens.size() == 5 && tokens[2] == "Td" && tokens[4] == "Tj" && parse_number(tokens[0], tx) &&
            parse_number(tokens[1], ty) && hex_code(tokens[3], code)) {
            // Td moves add up, so "6 0 Td" twice puts the second glyph at x = 12.
            pen_x_ += tx;
            pen_y_ += ty;
            // A TJ array advances along the baseline alone, so a change in y ends the run.
            if (!pending_.empty() && std::abs(pending_.back().y - pen_y_) > 1e-9) {
                flush(true);
            }
            pending_.push_back({pen_x_, pen_y_, code, tokens[3].substr(1, tokens[3].size() - 2)});
            return;
        }
        // A relative move on a copied line starts from the line origin, which
        // a merged run leaves at its first glyph: such runs stay unmerged.
        const bool moves = std::any_of(tokens.begin(), tokens.end(),
                                       [](std::string_view t) { return t == "Td" || t == "TD" || t == "T*"; });
        // The held glyphs were placed with the old font, scaling and origin, so they have to go
        // out before this line changes those. Tm does not prevent merging, because it sets the
        // position without regard to the line origin.
        flush(!moves);
        if (moves || std::any_of(tokens.begin(), tokens.end(),
                                 [](std::string_view t) { return t == "Tf" || t == "Tm" || t == "Tz"; })) {
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                if (tokens[i] == "Tf") {
                    font_ = nullptr;
                    font_size_ = 0;
                    double size = 0;
                    // Expects "/name size Tf" on one line. Another form, a size of 0 or a font
                    // without known widths leaves font_ null, which turns merging off.
                    if (i >= 2 && tokens[i - 2].size() > 1 && tokens[i - 2].front() == '/' &&
                        parse_number(tokens[i - 1], size) && size > 0) {
                        const auto found = fonts_.find(std::string(tokens[i - 2].substr(1)));
                        if (found != fonts_.end()) {
                            font_ = &found->second;
                            font_size_ = size;
                        }
                    }
                } else if (tokens[i] == "Tz") {
                    double scale = 100;
                    scaling_ = i >= 1 && parse_number(tokens[i - 1], scale) ? scale : 100;
                } else if (tokens[i] == "Tm" || tokens[i] == "Td" || tokens[i] == "TD" || tokens[i] == "T*") {
                    // These operators set a new line origin, and later Td moves are counted from
                    // it, so both position pairs restart at 0.
                    pen_x_ = pen_y_ = last_x_ = last_y_ = 0;
                }
            }
        }
        copy(raw);
    }

    // Writes the held glyphs and empties pending_. Merging needs known widths, positive size and
    // scaling, and at least two glyphs; otherwise each glyph gets its own line, which also puts
    // the line origin back at the last glyph as in the input.
    void flush(bool may_merge) {
        if (pending_.empty()) {
            return;
        }
        if (!may_merge || font_ == nullptr || pending_.size() == 1 || !(font_size_ > 0) || !(scaling_ > 0)) {
            for (const Glyph& glyph : pending_) {
                emit_td(glyph.x, glyph.y);
                out += "<";
                out += glyph.hex;
                out += "> Tj\n";
            }
        } else {
            emit_td(pending_.front().x, pending_.front().y);
            out += "[<";
            for (std::size_t i = 0; i < pending_.size(); ++i) {
                out += pending_[i].hex;
                if (i + 1 == pending_.size()) {
                    break;
                }
                // The distance to the next glyph in the units of the widths. At size 10 and
                // scaling 100, a step of 6.5 is 6.5 * 1000 / 10 = 650; at scaling 50 a step of
                // 3.25 gives the same.
                const double advance = (pending_[i + 1].x - pending_[i].x) * 1000.0 / font_size_ / (scaling_ / 100.0);
                // TJ subtracts its numbers from the position. With a width of 600 and a step of
                // 650 the number is -50, which moves the next glyph 0.5 further right at size 10.
                const double adjustment = font_->of(pending_[i].code) - advance;
                // Smaller differences are rounding noise, and leaving them out keeps the hex
                // digits in one string.
                if (std::abs(adjustment) >= 0.01) {
                    out += "> " + format_number(adjustment) + " <";
                }
            }
            out += ">] TJ\n";
            // Tells the caller that the output is worth storing; without a merged run the page
            // keeps its original stream.
            changed = true;
        }
        pending_.clear();
    }

private:
    void copy(std::string_view raw) {
        out += raw;
        out += '\n';
    }

    // Td is relative to the line origin, so the difference to the last one written goes out. After
    // a merged run from x = 10 to 22, a glyph at x = 10 on the next line needs a move of 0, not
    // -12.
    void emit_td(double x, double y) {
        out += format_number(x - last_x_) + " " + format_number(y - last_y_) + " Td ";
        last_x_ = x;
        last_y_ = y;
    }

    const FontMap& fonts_;
    bool in_text_ = false;
    const FontWidths* font_ = nullptr;
    double font_size_ = 0;
    double scaling_ = 100;
    double pen_x_ = 0;
    double pen_y_ = 0;
    double last_x_ = 0;
    double last_y_ = 0;
    // Glyphs read but not yet written, all on one baseline.
    std::vector<Glyph> pending_;
};

// Builds the width table for each font in the resources, keyed by its name without the slash. A
// font whose widths cannot be read is left out, so text in it stays unmerged.
FontMap font_widths(const File& file, const Object& fonts) {
    FontMap map;
    const Dictionary* entries = fonts.dictionary();
    if (entries == nullptr) {
        return map;
    }
    for (const auto& [name, value] : *entries) {
        const Object& font = file.resolve(value);
        if (font.dictionary() == nullptr) {
            continue;
        }
        FontWidths widths;
        if (file.get(font, "Subtype").name() == "Type0") {
            const Array* descendants = file.get(font, "DescendantFonts").array();
            if (descendants == nullptr || descendants->empty()) {
                continue;
            }
            const Object& descendant = file.resolve(descendants->front());
            if (descendant.dictionary() == nullptr) {
                continue;
            }
            widths.default_width = file.get(descendant, "DW").number(1000);
            // A DW that is missing or not a number counts as 1000.
            if (!file.get(descendant, "DW").is_number()) {
                widths.default_width = 1000;
            }
            const Array* w = file.get(descendant, "W").array();
            // W mixes two forms, which the loop tells apart by the second element: "3 [500 600]"
            // gives codes 3 and 4 a width each, and "10 12 700" gives codes 10 to 12 the same
            // width. The first malformed group ends the loop, and the widths read before it are
            // kept.
            for (std::size_t i = 0; w != nullptr && i < w->size();) {
                const Object& first = file.resolve((*w)[i]);
                if (!first.is_number() || i + 1 >= w->size()) {
                    break;
                }
                const Object& second = file.resolve((*w)[i + 1]);
                if (const Array* list = second.array()) {
                    const auto code = static_cast<std::uint32_t>(std::max(0.0, first.number()));
                    for (std::size_t k = 0; k < list->size(); ++k) {
                        widths.widths[code + static_cast<std::uint32_t>(k)] =
                            file.resolve((*list)[k]).number(widths.default_width);
                    }
                    i += 2;
                    continue;
                }
                if (!second.is_number() || i + 2 >= w->size()) {
                    break;
                }
                const std::int64_t low = first.integer();
                const std::int64_t high = second.integer();
                // The limit on the span keeps a bad range from filling the map with a huge number
                // of entries; such a group is passed over.
                if (low <= high && high - low <= 65535 && low >= 0) {
                    const double width = file.resolve((*w)[i + 2]).number(widths.default_width);
                    for (std::int64_t code = low; code <= high; ++code) {
                        widths.widths[static_cast<std::uint32_t>(code)] = width;
                    }
                }
                i += 3;
            }
        } else {
            const Array* list = file.get(font, "Widths").array();
            if (list == nullptr) {
                continue;
            }
            // Codes outside the Widths array take MissingWidth, or 0 without one.
            widths.default_width = file.get(file.get(font, "FontDescriptor"), "MissingWidth").number(0);
            const auto first = static_cast<std::uint32_t>(std::max(0.0, file.get(font, "FirstChar").number(0)));
            for (std::size_t k = 0; k < list->size(); ++k) {
                widths.widths[first + static_cast<std::uint32_t>(k)] =
                    file.resolve((*list)[k]).number(widths.default_width);
            }
        }
        map.emplace(name, std::move(widths));
    }
    return map;
}

// Replaces tab, line feed and carriage return targets by a space inside bfchar and bfrange blocks.
// Lines outside the blocks are copied as they are. replaced is set on a change but not cleared, so
// the caller starts it at false.
std::string repaired_to_unicode(std::string_view text, bool& replaced) {
    std::string result;
    enum class Block { none, chars, ranges } block = Block::none;
    std::size_t at = 0;
    while (true) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const std::vector<std::string_view> tokens = split_tokens(line);
        std::string rebuilt(line);
        if (!tokens.empty() && tokens.back() == "beginbfchar") {
            block = Block::chars;
        } else if (!tokens.empty() && tokens.back() == "beginbfrange") {
            block = Block::ranges;
        } else if (!tokens.empty() && (tokens.front() == "endbfchar" || tokens.front() == "endbfrange")) {
            block = Block::none;
        } else if (block != Block::none && tokens.size() >= 2) {
            rebuilt.clear();
            // The leading tokens are source codes and have to stay: one in a bfchar line, two
            // (first and last) in a bfrange line.
            const std::size_t from = block == Block::chars ? 1 : 2;
            for (std::size_t i = 0; i < tokens.size(); ++i) {
                std::string token(tokens[i]);
                if (i >= from) {
                    // Looks past array brackets stuck to the code: "[<0009>" has the core "<0009>"
                    // and becomes "[<0020>".
                    const std::size_t open = token.find_first_not_of('[');
                    const std::size_t close = token.find_last_not_of(']');
                    if (open != std::string::npos && close != std::string::npos && open <= close) {
                        const std::string core = token.substr(open, close - open + 1);
                        if (core == "<0009>" || core == "<000A>" || core == "<000D>" || core == "<000a>" ||
                            core == "<000d>") {
                            token = token.substr(0, open) + "<0020>" + token.substr(close + 1);
                            replaced = true;
                        }
                    }
                }
                // Tokens are rejoined with single spaces, so a line with wider gaps or a carriage
                // return gets shorter. The caller compares the lengths and drops such a result.
                rebuilt += (i == 0 ? "" : " ") + token;
            }
        }
        result += rebuilt;
        if (end == std::string_view::npos) {
            break;
        }
        result += '\n';
        at = end + 1;
    }
    return result;
}

// Applies the edits and rebuilds the end of the file: the cross-reference table with moved
// offsets, the trailer, and a new startxref. bytes is assigned at the very end, so a false result
// leaves it untouched.
bool apply_edits(std::vector<std::uint8_t>& bytes, std::vector<Edit> edits) {
    if (edits.empty()) {
        return false;
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
    for (std::size_t i = 0; i < edits.size(); ++i) {
        // Once sorted, an edit may begin where the previous one ends, but an overlap would make
        // the copying below run backwards.
        if (edits[i].end < edits[i].start || (i > 0 && edits[i].start < edits[i - 1].end)) {
            return false;
        }
    }
    const std::span<const std::uint8_t> data(bytes);
    constexpr std::string_view kStart = "startxref";
    // Nine bytes are the least that can hold the keyword; with fewer, the start position below
    // would wrap or leave nothing to search.
    if (data.size() <= 8) {
        return false;
    }
    std::size_t start_at = data.size() - kStart.size() + 1;
    bool found = false;
    // Searches from the end, because the last startxref is the one in force.
    while (start_at > 0) {
        --start_at;
        if (std::memcmp(data.data() + start_at, kStart.data(), kStart.size()) == 0) {
            found = true;
            break;
        }
    }
    std::size_t pos = start_at + kStart.size();
    std::uint64_t table = 0;
    // The offset has to lead to a plain "xref" table; a file with a cross-reference stream there
    // is refused.
    if (!found || !parse_size_at(data, pos, table) || table + 4 > data.size() ||
        std::memcmp(data.data() + table, "xref", 4) != 0) {
        return false;
    }
    // Everything from the table onwards is rebuilt from tail, so an edit reaching into it could
    // not be applied.
    if (edits.back().end > table) {
        return false;
    }
    pos = table + 4;
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    if (!parse_size_at(data, pos, first) || !parse_size_at(data, pos, count)) {
        return false;
    }
    while (pos < data.size() && (data[pos] == '\n' || data[pos] == '\r' || data[pos] == ' ')) {
        ++pos;
    }
    // pos is at the first entry now, and each entry takes 20 bytes.
    if (pos + 20 * count > data.size()) {
        return false;
    }
    // Translates an original offset into the new file. If bytes 100 to 200 are replaced by 60
    // bytes, 250 becomes 210 and 100 stays 100, while 150 lies inside the replaced part and has no
    // counterpart.
    const auto mapped = [&](std::uint64_t offset) -> std::optional<std::uint64_t> {
        std::int64_t shift = 0;
        for (const Edit& edit : edits) {
            if (edit.end <= offset) {
                shift +=
                    static_cast<std::int64_t>(edit.bytes.size()) - static_cast<std::int64_t>(edit.end - edit.start);
            } else if (edit.start < offset) {
                return std::nullopt;
            }
        }
        const std::uint64_t result = offset + shift;
        // The result has to fit ten digits; a longer one would make the count of leading zeros
        // below wrap.
        if (result >= kMaxOffset) {
            return std::nullopt;
        }
        return result;
    };
    // A copy of the table and trailer, so patching the entries does not touch bytes.
    std::string tail(reinterpret_cast<const char*>(data.data()) + table, start_at - table);
    const std::size_t entries = pos - table;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::size_t entry = entries + 20 * i;
        // An entry is a ten-digit offset, a generation number and a type letter at position 17.
        // Free entries, marked "f", hold no file offset and are left alone.
        if (entry + 18 > tail.size() || tail[entry + 17] != 'n') {
            continue;
        }
        std::uint64_t offset = 0;
        for (int d = 0; d < 10; ++d) {
            const char c = tail[entry + d];
            if (c < '0' || c > '9') {
                return false;
            }
            offset = offset * 10 + (c - '0');
        }
        const std::optional<std::uint64_t> moved = mapped(offset);
        if (!moved) {
            return false;
        }
        const std::string digits = std::to_string(*moved);
        // Exactly ten characters replace ten, so the positions of the following entries stay
        // valid.
        tail.replace(entry, 10, std::string(10 - digits.size(), '0') + digits);
    }
    const std::optional<std::uint64_t> new_table = mapped(table);
    if (!new_table) {
        return false;
    }
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + 1024);
    std::uint64_t copied = 0;
    for (const Edit& edit : edits) {
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied),
                   bytes.begin() + static_cast<std::ptrdiff_t>(edit.start));
        out.insert(out.end(), edit.bytes.begin(), edit.bytes.end());
        // The next piece of original data starts after the replaced bytes.
        copied = edit.end;
    }
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copied),
               bytes.begin() + static_cast<std::ptrdiff_t>(table));
    out.insert(out.end(), tail.begin(), tail.end());
    const std::string end = "startxref\n" + std::to_string(*new_table) + "\n%%EOF\n";
    out.insert(out.end(), end.begin(), end.end());
    bytes = std::move(out);
    return true;
}

}  // namespace

bool merge_glyph_runs_in_qt_pdf(std::vector<std::uint8_t>& bytes) {
    std::vector<std::string> warnings;
    const std::optional<File> file = File::open(bytes, &warnings, {});
    // New streams are written unencrypted, so they would not be readable in an encrypted file. A
    // file that opens with warnings is left alone as well.
    if (!file || file->encrypted || !warnings.empty()) {
        return false;
    }
    std::vector<Edit> edits;
    std::set<std::uint64_t> edited;  // data offsets of the streams already edited
    for (const Page& page : file->pages) {
        const Object& contents = file->get(page.dictionary, "Contents");
        const RawStream* stream = contents.stream();
        // Skips pages whose Contents is not a single stream, such as an array of streams.
        if (stream == nullptr) {
            continue;
        }
        const std::vector<FilterStep> chain = file->filter_chain(contents);
        // The replacement is stored with one Flate filter, so just plain or Flate-compressed
        // content is taken.
        if (!chain.empty() && (chain.size() != 1 || chain.front().kind != FilterKind::flate)) {
            continue;
        }
        const DecodeResult decoded = file->stream_data(contents);
        // Content that was not fully decoded, or decoded with a warning, would be written back
        // damaged.
        if (decoded.codec != FilterKind::none || !decoded.warning.empty()) {
            continue;
        }
        const Object& fonts = file->get(page.resources, "Font");
        const FontMap map = font_widths(*file, fonts);
        if (!map.empty()) {
            for (const auto& [name, value] : *fonts.dictionary()) {
                const Object& map_stream = file->get(file->resolve(value), "ToUnicode");
                const RawStream* raw_map = map_stream.stream();
                // Maps are patched in place as raw bytes, which works for unfiltered streams.
                if (raw_map == nullptr || !file->filter_chain(map_stream).empty()) {
                    continue;
                }
                const std::span<const std::uint8_t> raw = file->raw_stream_bytes(map_stream);
                if (raw.empty() || raw_map->data_offset + raw.size() > file->bytes.size() ||
                    edited.contains(raw_map->data_offset)) {
                    continue;
                }
                const std::string_view old_text(reinterpret_cast<const char*>(raw.data()), raw.size());
                bool replaced = false;
                std::string repaired = repaired_to_unicode(old_text, replaced);
                // An equal length keeps the map's own /Length entry correct, so its dictionary
                // needs no edit.
                if (replaced && repaired.size() == old_text.size()) {
                    edited.insert(raw_map->data_offset);
                    edits.push_back({raw_map->data_offset, raw_map->data_offset + raw.size(), std::move(repaired)});
                }
            }
        }
        if (edited.contains(stream->data_offset)) {
            continue;  // a content stream shared by pages is rewritten once
        }
        const std::string_view content(reinterpret_cast<const char*>(decoded.data.data()), decoded.data.size());
        ContentRewriter rewriter(map, content.size());
        for (std::size_t at = 0;;) {
            const std::size_t end = content.find('\n', at);
            rewriter.line(content.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
            if (end == std::string_view::npos) {
                break;
            }
            at = end + 1;
        }
        // Writes glyphs still held when the content ends without an ET.
        rewriter.flush(true);
        if (!rewriter.changed) {
            continue;
        }
        const std::uint64_t o = stream->data_offset;
        const std::uint64_t n = file->raw_stream_bytes(contents).size();
        const std::size_t size = file->bytes.size();
        if (size < 2 || o < 2 || o + n > size) {
            continue;
        }
        const std::string_view all(reinterpret_cast<const char*>(file->bytes.data()), size);
        // The old dictionary has the wrong length and perhaps no filter, so the edit reaches back
        // to the "<<" before the data. Stopping the search at size - 2 keeps it within the file.
        const std::size_t open = all.rfind("<<", std::min<std::uint64_t>(o, size - 2));
        if (open == std::string_view::npos) {
            continue;
        }
        const std::string_view header = all.substr(open, o - open);
        // Checks that this stretch looks like a short stream dictionary directly in front of the
        // data; otherwise the page is left as it is.
        if (header.size() < 6 || header.size() > 512 || header.find(">>") == std::string_view::npos ||
            header.find("stream") == std::string_view::npos || header.find("/Length") == std::string_view::npos) {
            continue;
        }
        const std::string packed = deflated(rewriter.out);
        if (packed.empty()) {
            continue;
        }
        edited.insert(o);
        edits.push_back(
            {open, o + n,
             "<< /Length " + std::to_string(packed.size()) + " /Filter /FlateDecode >>\nstream\n" + packed});
    }
    return apply_edits(bytes, std::move(edits));
}

}  // namespace velmor::pdf
