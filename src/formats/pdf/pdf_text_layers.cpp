// Text runs as layers for the text engine: the run's text and character
// style in the editor's text keys and style runs, and the placement the
// later rendering needs to draw it where the page had it.

#include "formats/pdf/pdf_layer_sink_p.h"

#include "formats/pdf/pdf_text_run.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"

#include <algorithm>
#include <cmath>

namespace velmor::pdf::detail {

namespace {

// Bytes of the UTF-8 character its lead byte starts, and its UTF-16 units.
std::pair<std::size_t, std::size_t> lead_step(std::uint8_t lead) noexcept {
    // ASCII, one byte and one UTF-16 unit.
    if (lead < 0x80) {
        return {1, 1};
    }
    if (lead >= 0xC0 && lead <= 0xDF) {
        return {2, 1};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {3, 1};
    }
    // Lead bytes from 0xF0 start code points above U+FFFF, which take a surrogate pair in UTF-16.
    return {4, 2};
}

// Steps from lead byte to lead byte and adds up units, so "é" followed by an emoji is 6 bytes but
// 3 units. A character cut off at the end still counts whole, and the walk ends without reading
// past the text.
std::int32_t utf16_length(std::string_view text) noexcept {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto [bytes, count] = lead_step(static_cast<std::uint8_t>(text[i]));
        i += bytes;
        units += count;
    }
    return static_cast<std::int32_t>(units);
}

bool continuation(std::uint8_t byte) noexcept { return byte >= 0x80 && byte <= 0xBF; }

// The name stops after 32 bytes, but never inside a character, so that it
// stays valid UTF-8.
std::string layer_name(const std::string& text) {
    std::string name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        // Control bytes become blanks, which keeps line breaks out of the name.
        if (byte < 32) {
            name += ' ';
            continue;
        }
        name += text[i];
        // A three-byte character that begins as the 31st byte is still taken whole, and the name
        // ends at 33 bytes.
        const bool inside = i + 1 < text.size() && continuation(static_cast<std::uint8_t>(text[i + 1]));
        if (name.size() >= 32 && !inside) {
            break;
        }
    }
    // Trailing blanks go, and a name of nothing but blanks falls back to "Text".
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name.empty() ? "Text" : name;
}

// Names are compared whole and with case, so "Regular" counts as plain while "SemiBold" does not.
// on_text sets font_style just for names that are not plain.
bool plain_style_name(const std::string& style) {
    static constexpr std::string_view kPlain[] = {"Bold",    "Normal",  "Italic",     "Regular",
                                                  "Oblique", "BoldItalic", "BoldOblique"};
    return style.empty() || std::find(std::begin(kPlain), std::end(kPlain), style) != std::end(kPlain);
}

// The run's style split at its baseline and spacing steps.
void stepped_style_runs(const TextRun& run, const psd::PsdTextStyleRun& base, std::vector<psd::PsdTextStyleRun>& out) {
    const std::string& text = run.text;
    // The range is in bytes, but the piece gets its start and length in UTF-16 units counted from
    // the start of the text. Empty and reversed ranges add nothing, so callers need not test for
    // them.
    const auto emit = [&](std::size_t from, std::size_t to, double rise, double extra) {
        to = std::min(to, text.size());
        if (to <= from) {
            return;
        }
        psd::PsdTextStyleRun piece = base;
        piece.start = utf16_length(std::string_view(text).substr(0, from));
        piece.length = utf16_length(std::string_view(text).substr(from, to - from));
        piece.baseline_shift = rise;
        piece.tracking = base.tracking + extra;
        out.push_back(std::move(piece));
    };
    const double em = run.horizontal_scale * run.font_size;
    std::size_t cursor = 0;
    double rise = 0;
    // One round more than there are steps: the last one emits the tail after the final step. With
    // a step at offset 3 of "abcdef" that adds space, the pieces are "ab", "c" with the extra
    // tracking, and "def" on the new baseline.
    for (std::size_t i = 0; i <= run.steps.size(); ++i) {
        const bool last = i == run.steps.size();
        const std::size_t end = last ? text.size() : std::min(text.size(), run.steps[i].offset);
        // Tracking is in thousandths of an em: 0.5 extra at size 10 and scale 1 gives 50. The zero
        // test keeps the division defined.
        const double t = !last && em != 0 ? run.steps[i].extra_advance / em * 1000 : 0;
        if (std::abs(t) > 0.000001 && end > cursor) {
            // The space belongs before the character at `end`, but tracking widens the advance
            // after a character, so it goes on the one before it. The loop backs up over
            // continuation bytes to that character's lead byte and stops at `cursor`.
            std::size_t pos = end - 1 > cursor ? end - 1 : cursor;
            while (continuation(static_cast<std::uint8_t>(text[pos]))) {
                if (pos > cursor + 1) {
                    --pos;
                } else {
                    pos = cursor;
                    break;
                }
            }
            emit(cursor, pos, rise, 0);
            emit(pos, end, rise, t);
        } else {
            emit(cursor, end, rise, 0);
        }
        if (!last) {
            // A step that lies behind the cursor can't move it back, so pieces don't overlap. The
            // new rise is set after the emits because it holds from the step on.
            cursor = std::max(cursor, end);
            rise = run.steps[i].baseline_shift;
        }
    }
}

}  // namespace

// Lower-case "#rrggbb", high nibble first: 255, 128, 0 gives "#ff8000".
std::string hex_color(RgbColor color) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text = "#";
    for (const std::uint8_t v : {color.r, color.g, color.b}) {
        text += kDigits[v >> 4];
        text += kDigits[v & 15];
    }
    return text;
}

// Adds a one-pixel placeholder layer whose metadata holds all that the later rendering needs. Runs
// without text or with invisible paint add no layer and don't count in `text_count`.
void LayerSink::on_text(const TextRun& run) {
    if (run.text.empty()) {
        return;
    }
    // Render mode 1 is outlined text in PDF, so its colour and alpha come from the stroke.
    const Paint& paint = run.render_mode == 1 ? run.stroke : run.fill;
    if (!paint_is_visible(paint)) {
        return;
    }
    Layer layer(document_.allocate_layer_id(), layer_name(run.text), LayerKind::pixel);
    std::map<std::string, std::string>& keys = layer.metadata();
    keys["velmor.text"] = run.text;
    keys["velmor.text.flow"] = "point";
    keys["velmor.text.font"] = run.font_family;
    // This key holds a whole number of at least 1; the exact size stays in the style runs.
    keys["velmor.text.size"] = std::to_string(std::max<long long>(1, std::llround(run.font_size)));
    keys["velmor.text.color"] = hex_color(paint.color);
    keys["velmor.text.bold"] = run.bold ? "1" : "0";
    keys["velmor.text.italic"] = run.italic ? "1" : "0";

    psd::PsdTextStyleRun base;
    base.start = 0;
    base.length = utf16_length(run.text);
    base.font_family = run.font_family;
    base.font_size = run.font_size;
    base.color = paint.color;
    base.faux_bold = run.bold;
    base.faux_italic = run.italic;
    base.horizontal_scale = run.horizontal_scale;
    // Spacing 0.2 at size 10 becomes tracking 20.
    if (run.font_size > 0) {
        base.tracking = run.char_spacing / run.font_size * 1000;
    }
    if (!plain_style_name(run.font_style)) {
        base.font_style = run.font_style;
    }
    std::vector<psd::PsdTextStyleRun> runs;
    stepped_style_runs(run, base, runs);
    if (runs.empty()) {
        runs.push_back(base);
    }
    keys["velmor.text.runs"] = psd::serialize_velmor_text_runs(runs);
    keys["velmor.pdf.pending_text_render"] = "1";
    const formats::Affine& m = run.matrix;
    std::string xfrm;
    for (const double v : {m.a, m.b, m.c, m.d, m.e, m.f}) {
        xfrm += (xfrm.empty() ? "" : " ") + format_number(v);
    }
    keys["velmor.pdf.text_xfrm"] = xfrm;
    if (run.intended_width) {
        // The matrix maps ems to device space, so its first column's length divided by the font
        // size is the device length of one text unit. With a = 24, b = 0 and size 12, k is 2 and a
        // width of 50 is stored as 100.
        const double k = std::hypot(m.a, m.b) / std::max(0.000001, run.font_size);
        keys["velmor.pdf.text_intended_width"] = format_number(*run.intended_width * k);
        if (run.character_starts.size() >= 2) {
            std::string starts;
            std::size_t i = 0;
            bool fits = true;
            for (std::size_t at = 0; at < run.text.size(); ++i) {
                const auto [bytes, units] = lead_step(static_cast<std::uint8_t>(run.text[at]));
                at += bytes;
                if (i >= run.character_starts.size()) {
                    fits = false;
                    break;
                }
                const std::string value = format_number(run.character_starts[i] * k);
                // Repeats the start for both halves of a surrogate pair, so that the list is
                // indexed by UTF-16 unit like the style runs.
                for (std::size_t u = 0; u < units; ++u) {
                    starts += (starts.empty() ? "" : " ") + value;
                }
            }
            // Too few or too many starts drop the key, since a shifted list would place characters
            // wrongly.
            if (fits && i == run.character_starts.size()) {
                keys["velmor.pdf.text_character_starts"] = starts;
            }
        }
    }
    layer.set_blend_mode(run.blend_mode);
    layer.set_opacity(static_cast<float>(paint.alpha));
    // Non-finite values become 0, and the clamp keeps the rest within int before the cast.
    const auto whole = [](double v) {
        return std::isfinite(v) ? static_cast<int>(std::clamp(std::round(v), -1e9, 1e9)) : 0;
    };
    layer.set_bounds(Rect{whole(m.e), whole(m.f), 1, 1});
    attach_clip(layer, run.clip);
    document_.layers().push_back(std::move(layer));
    ++text_count;
}

}  // namespace velmor::pdf::detail
