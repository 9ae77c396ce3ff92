// The interpreter's text: glyphs of shown strings placed by the text state,
// gathered into runs while the geometry and state say they belong together,
// and characters for glyphs without a Unicode mapping asked of the caller.

#include "formats/pdf/pdf_interpreter_p.h"
#include "formats/pdf/pdf_page_execution.h"

#include <algorithm>
#include <cmath>

namespace velmor::pdf {

namespace {

constexpr const char* kMissingFontNotice = "A PDF font resource was missing and was substituted.";
constexpr const char* kUnmappedTextNotice =
    "Some PDF text used a font with no Unicode mapping and could not be recovered as text.";

// Mode 3 neither fills nor strokes and mode 7 only adds to the clip, so such runs go to the sink
// as hidden text.
bool is_invisible(int render_mode) noexcept { return render_mode == 3 || render_mode == 7; }

DevicePoint apply(const formats::Affine& m, double x, double y) noexcept {
    return {m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f};
}

void append_utf8(std::string& text, char32_t c) {
    // Tabs and line breaks become spaces, so a run stays on one line. Other values are encoded by
    // size: U+00E9 becomes the bytes C3 A9.
    if (c == 9 || c == 10 || c == 13) {
        c = U' ';
    }
    const auto value = static_cast<std::uint32_t>(c);
    if (value < 0x80) {
        text += static_cast<char>(value);
    } else if (value < 0x800) {
        text += static_cast<char>(0xC0 | (value >> 6));
        text += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        text += static_cast<char>(0xE0 | (value >> 12));
        text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | ((value >> 18) & 0x07));
        text += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// The callable's answer read as UTF-8 without validation, with the code
// points that carry no character dropped.
std::vector<char32_t> resolved_code_points(std::string_view answer) {
    std::vector<char32_t> points;
    std::size_t at = 0;
    while (at < answer.size()) {
        const auto lead = static_cast<std::uint8_t>(answer[at]);
        // Four bytes is the fallback for a lead byte that none of the tests below accepts.
        std::size_t length = 4;
        std::uint32_t value = lead & 0x07;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if (lead >= 0xC0 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        }
        // A sequence cut off by the end of the answer ends the reading; the points found so far
        // are kept.
        if (at + length > answer.size()) {
            break;
        }
        for (std::size_t i = 1; i < length; ++i) {
            value = (value << 6) | (static_cast<std::uint8_t>(answer[at + i]) & 0x3F);
        }
        at += length;
        // Dropping these matters because the callers compare the number of points with the number
        // of glyphs.
        if (value != 0 && value != 2 && value != 10 && value != 13 && value != 0xFEFF && value != 0xFFFD &&
            value != 0xFFFE) {
            points.push_back(static_cast<char32_t>(value));
        }
    }
    return points;
}

// Two tiling patterns never count as equal, so text painted with one is not joined to an earlier
// run.
bool same_paint(const Paint& a, const Paint& b) noexcept {
    return a.kind == b.kind && a.kind != PaintKind::tiling_pattern && a.color == b.color && a.alpha == b.alpha &&
           a.shading == b.shading;
}

// The ends of a glyph's box along the baseline, for the span a callable is asked about.
std::pair<DevicePoint, DevicePoint> glyph_ends(const Glyph& glyph, const formats::Affine& m) noexcept {
    // A glyph without a width is taken as half an em. The two ends lie inside the box at equal
    // height: width 0.5 with m.a = 10 and no offset has its centre at 2.5 and gives 1 and 4. The
    // m.c term keeps some span when the text is turned and m.a is near zero.
    const double w = glyph.width > 0 ? glyph.width : 0.5;
    const DevicePoint centre = apply(m, w / 2, 0.3);
    const double r = 0.3 * std::max(w * std::abs(m.a), 0.6 * std::abs(m.c));
    return {{centre.x - r, centre.y}, {centre.x + r, centre.y}};
}

// A base font name without its subset prefix of six capitals and a plus.
std::string_view without_subset_prefix(std::string_view name) noexcept {
    // At least eight characters, so something remains after the plus: "ABCDEF+Name" becomes
    // "Name".
    if (name.size() >= 8 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        return name.substr(7);
    }
    return name;
}

}  // namespace

// Loads a font on first use and caches it, so the notice about a substitute is raised at loading
// and not for each string. An open run keeps a pointer to the returned font, so cached entries
// must stay in place until that run is emitted.
const Font& Interpreter::font_for(const std::string& name, const Object& resources) {
    if (const auto cached = fonts_.find(name); cached != fonts_.end()) {
        return cached->second;
    }
    Font font = load_font(file_, file_.get(file_.get(resources, "Font"), name));
    if (font.family.empty()) {
        font.family = "Helvetica";
        notice(kMissingFontNotice);
    }
    return fonts_.emplace(name, std::move(font)).first->second;
}

// Maps glyph space, where 1 is the font size, to device space. Size, horizontal scale and rise
// apply first, then the text matrix, then the current matrix.
formats::Affine Interpreter::rendering_matrix() const noexcept {
    const formats::Affine size{state.font_size * state.horizontal_scale, 0, 0, state.font_size, 0, state.rise};
    return formats::multiply(state.ctm, formats::multiply(text_matrix_, size));
}

// Inverts the base transform, since the callable is asked in user space while glyph points are
// kept in device space. A transform that cannot be inverted returns the point unchanged.
DevicePoint Interpreter::user_space_point(DevicePoint point) const noexcept {
    const formats::Affine& m = options_.base_transform;
    const double det = m.a * m.d - m.b * m.c;
    if (!(std::abs(det) > 1e-12)) {
        return point;
    }
    const double x = point.x - m.e;
    const double y = point.y - m.f;
    return {(m.d * x - m.c * y) / det, (m.a * y - m.b * x) / det};
}

// Moves along the text matrix's own x axis, so turned text advances in its own direction: with a =
// 0 and b = 1 only f changes.
void Interpreter::move_text_x(double distance) noexcept {
    text_matrix_.e += distance * text_matrix_.a;
    text_matrix_.f += distance * text_matrix_.b;
}

void Interpreter::move_text_y(double distance) noexcept {
    text_matrix_.e += distance * text_matrix_.c;
    text_matrix_.f += distance * text_matrix_.d;
}

void Interpreter::show_text(std::string_view bytes, const Object& resources) {
    (void)accumulate_text(bytes, resources, false);
    // Invisible text does not wait for a following string to join it, as continues_run would
    // refuse it anyway.
    if (pending_.open && is_invisible(pending_.run.render_mode)) {
        emit_open_run();
    }
}

void Interpreter::show_text_array(const Object& operand, const Object& resources) {
    const Array* elements = operand.array();
    if (elements == nullptr) {
        return;
    }
    const double tfs = state.font_size;
    const double th = state.horizontal_scale;
    if (!state.font_name.empty() && font_for(state.font_name, resources).vertical) {
        const Font& font = font_for(state.font_name, resources);
        // The glyphs of all strings in the array are gathered before any is emitted, so that a
        // question about unmapped text can cover the whole line.
        std::vector<VerticalGlyph> placed;
        for (const Object& element : *elements) {
            if (element.kind() == Object::Kind::string) {
                place_vertical_glyphs(font, element.string(), placed);
            } else if (element.is_number()) {
                // Numbers are thousandths of the font size and are subtracted: -250 at size 12
                // moves by +3 along y. Horizontal scaling has no part in vertical movement.
                move_text_y(-element.number() / 1000 * tfs);
            }
        }
        (void)emit_vertical_glyphs(font, placed);
        return;
    }
    // Becomes true once a string of this array has been shown. Later strings then join the open
    // run without a test by continues_run, so the numbers between them have to be added to its
    // advance here.
    bool continuation = false;
    for (const Object& element : *elements) {
        if (element.kind() == Object::Kind::string) {
            const bool shown = accumulate_text(element.string(), resources, continuation);
            continuation = continuation || shown;
        } else if (element.is_number()) {
            const double n = element.number();
            const double t = -n / 1000 * tfs * th;
            // A shift of a full font size or more is treated as a break and not as kerning, so the
            // next string starts a new run.
            if (std::abs(n) >= 1000) {
                emit_open_run();
                continuation = false;
            } else if (continuation) {
                pending_.advance += t;
            }
            move_text_x(t);
        }
    }
    if (pending_.open && is_invisible(pending_.run.render_mode)) {
        emit_open_run();
    }
}

// Adds the decoded glyphs to the open run, or starts one, and moves the text matrix past them.
// False means nothing was shown; without a font or glyphs an open run is left untouched. Vertical
// fonts take their own route, and each of their glyphs is emitted at once.
bool Interpreter::accumulate_text(std::string_view bytes, const Object& resources, bool continuation) {
    if (state.font_name.empty()) {
        return false;
    }
    const Font& font = font_for(state.font_name, resources);
    const std::vector<Glyph> glyphs = font.decode(bytes);
    if (glyphs.empty()) {
        return false;
    }
    if (font.vertical) {
        std::vector<VerticalGlyph> placed;
        place_vertical_glyphs(font, bytes, placed);
        return emit_vertical_glyphs(font, placed);
    }
    // continues_run changes the pending run when it agrees, so it must be asked once per string
    // and before any glyph is added.
    if (!continuation && pending_.open && !continues_run(font, glyphs.size())) {
        emit_open_run();
    }
    const formats::Affine matrix = rendering_matrix();
    if (!pending_.open) {
        start_run(font, matrix);
    }
    // Counts the glyphs of the current operator, across the strings of one array. continues_run
    // uses it to recognise letters placed one at a time.
    pending_.chain_glyphs = glyphs.size() + (continuation ? pending_.chain_glyphs : 0);
    const double tfs = state.font_size;
    const double th = state.horizontal_scale;
    double x = 0;
    for (const Glyph& glyph : glyphs) {
        formats::Affine at = matrix;
        // `x` is in text units without horizontal scaling, while matrix.a and matrix.b already
        // include size and scale, so the size is divided out. At size zero the glyphs stay at the
        // origin.
        if (tfs != 0) {
            at.e += x / tfs * matrix.a;
            at.f += x / tfs * matrix.b;
        }
        note_glyph(glyph, at, th * x + pending_.advance);
        // Width 0.5 at size 12 with character spacing 1 advances by 7. Word spacing is added just
        // for glyphs flagged for it.
        x += glyph.width * tfs + state.char_spacing + (glyph.word_space ? state.word_spacing : 0);
    }
    pending_.advance += th * x;
    // One font without widths makes the run's length inexact for good, and emit_open_run then
    // leaves out the intended width and the offsets.
    pending_.widths_exact = pending_.widths_exact && font.has_widths;
    move_text_x(th * x);
    return true;
}

// Decides whether the next string belongs to the open run, by comparing the state and then
// measuring where the string starts in the run's own coordinates. On true it has also extended the
// advance over the gap and may have recorded a step; on false the run is unchanged.
bool Interpreter::continues_run(const Font& font, std::size_t glyph_count) {
    PendingRun& p = pending_;
    const TextRun& r = p.run;
    const double tfs = state.font_size;
    const double th = state.horizontal_scale;
    if (state.soft_mask != p.soft_mask || &font != p.font || !font.has_widths || !p.widths_exact) {
        return false;
    }
    if (is_invisible(state.render_mode) || state.render_mode != r.render_mode || tfs != r.font_size ||
        state.char_spacing != r.char_spacing || state.word_spacing != r.word_spacing || th != r.horizontal_scale) {
        return false;
    }
    if (!same_paint(state.fill, r.fill) || !same_paint(state.stroke, r.stroke) || state.blend_mode != r.blend_mode ||
        state.clip.has_value() == r.clip.subpaths.empty() ||
        (state.clip && state.clip_generation != p.clip_generation)) {
        return false;
    }
    const formats::Affine& m = r.matrix;
    const double largest = std::max({std::abs(m.a), std::abs(m.b), std::abs(m.c), std::abs(m.d)});
    const double det = m.a * m.d - m.b * m.c;
    // The determinant is judged relative to the matrix size, so small text is not mistaken for a
    // flattened matrix.
    if (!(largest > 0) || !(std::abs(det) > largest * largest * 1e-12)) {
        return false;
    }
    const formats::Affine now = rendering_matrix();
    // Apart from the translation the matrices have to match, with a tolerance that grows with the
    // scale: 0.000012 for text scaled by 12. A zero th * tfs is refused because it is a divisor
    // below.
    const double tolerance = largest * 1e-6;
    if (!(std::abs(now.a - m.a) <= tolerance && std::abs(now.b - m.b) <= tolerance &&
          std::abs(now.c - m.c) <= tolerance && std::abs(now.d - m.d) <= tolerance) ||
        th * tfs == 0) {
        return false;
    }
    const DevicePoint origin = apply(state.ctm, text_matrix_.c * state.rise + text_matrix_.e,
                                     text_matrix_.d * state.rise + text_matrix_.f);
    const double x = origin.x - m.e;
    const double y = origin.y - m.f;
    const double u = (m.d * x - m.c * y) / det;
    const double v = (m.a * y - m.b * x) / det;
    // `u` and `v` count in font sizes from the start of the run, and the gap is what lies beyond
    // the expected end. At size 10, scale 1 and advance 20, a start at u = 2.1 leaves a gap of
    // 0.1, and the advance grows by 1 to 21.
    const double gap = u - p.advance / (th * tfs);
    const double dv = v - p.last_baseline;
    if (std::abs(dv) <= 0.01 && std::abs(gap) <= 0.15) {
        p.advance += gap * th * tfs;
        return true;
    }
    // A changed baseline may shift by 0.75 from the last one and 1 from the first, so a run cannot
    // climb away in small steps. Moving backward is held to 0.05 here; up to 0.15 was accepted
    // above, where the baseline is unchanged.
    if (std::abs(dv) > 0.75 || std::abs(v) > 1 || gap < -0.05) {
        return false;
    }
    // A tiny difference keeps the old baseline, so rounding noise does not build up.
    const double baseline = std::abs(dv) <= 0.01 ? p.last_baseline : v;
    if (std::abs(gap) <= 0.15) {
        p.advance += gap * th * tfs;
        // The step names the index of the next glyph to be added, so it has to be recorded before
        // note_glyph runs.
        p.steps.push_back({p.glyphs.size(), baseline, 0});
        p.last_baseline = baseline;
        return true;
    }
    // Letters placed one by one may sit up to a full font size apart. This needs single glyphs on
    // both sides and either a moved baseline or an earlier step of this kind, so ordinary spaced
    // words on a level line still split. A gap of 0.5 at size 10 is kept as a space of 5.
    if (glyph_count == 1 && gap <= 1 && p.chain_glyphs == 1 && (std::abs(dv) > 0.01 || p.has_space_step)) {
        const double space = gap * th * tfs;
        p.advance += space;
        p.steps.push_back({p.glyphs.size(), baseline, space});
        p.last_baseline = baseline;
        p.has_space_step = true;
        return true;
    }
    return false;
}

// Copies the state so that later operators cannot alter the open run. It does not clear earlier
// glyphs, steps or clip, so it relies on pending_ being fresh, as emit_open_run leaves it.
void Interpreter::start_run(const Font& font, const formats::Affine& matrix) {
    PendingRun& p = pending_;
    TextRun& r = p.run;
    r.matrix = matrix;
    r.font_size = state.font_size;
    r.font_family = font.family;
    r.font_style = font.style;
    r.bold = font.bold;
    r.italic = font.italic;
    r.fill = state.fill;
    r.stroke = state.stroke;
    r.render_mode = state.render_mode;
    r.char_spacing = state.char_spacing;
    r.word_spacing = state.word_spacing;
    r.horizontal_scale = state.horizontal_scale;
    r.rise = state.rise;
    r.blend_mode = state.blend_mode;
    if (state.clip) {
        r.clip = *state.clip;
    }
    p.clip_generation = state.clip_generation;
    p.soft_mask = state.soft_mask;
    p.font = &font;
    p.widths_exact = font.has_widths;
    // The last glyph before this run, kept so that a run of one unmapped glyph can be asked about
    // together with its neighbour.
    p.previous = last_glyph_point_;
    p.open = true;
}

void Interpreter::note_glyph(const Glyph& glyph, const formats::Affine& matrix, double advance) {
    // Control glyphs add neither text nor an entry, though the caller still advances past them.
    if (glyph.control) {
        return;
    }
    PendingRun& p = pending_;
    const auto [left, right] = glyph_ends(glyph, matrix);
    if (p.glyphs.empty()) {
        p.span_start = left;
    }
    p.span_end = right;
    p.glyphs.push_back({glyph.code, glyph.unicode, advance});
    // U+FFFD marks a glyph without a mapping. It stays in the glyph list so that emit_open_run can
    // fill it in later.
    if (glyph.unicode != 0xFFFD) {
        append_utf8(p.run.text, glyph.unicode);
        p.has_text = true;
    } else {
        p.has_unmapped = true;
    }
    last_glyph_point_ = left;
}

// Closes the open run: fills unmapped glyphs from earlier answers, asks the callable about the
// rest, rebuilds the text, works out offsets and steps, and hands the run to the sink. Does
// nothing when no run is open.
void Interpreter::emit_open_run() {
    if (!pending_.open) {
        return;
    }
    // The pending state is taken out and reset first, so every way out of this method leaves it
    // ready for a new run.
    PendingRun p = std::move(pending_);
    pending_ = PendingRun{};
    TextRun& run = p.run;
    const bool had_unmapped = p.has_unmapped;
    const auto unmapped = [](const PendingRun::ShownGlyph& g) { return g.unicode == 0xFFFD; };
    // Answers are kept by base font name and code, so what one run learned can spare a later run
    // the question.
    if (p.has_unmapped && p.font != nullptr) {
        if (const auto known = learned_.find(p.font->base_font); known != learned_.end()) {
            for (PendingRun::ShownGlyph& glyph : p.glyphs) {
                if (const auto c = known->second.find(glyph.code); glyph.unicode == 0xFFFD && c != known->second.end()) {
                    glyph.unicode = c->second;
                }
            }
        }
    }
    bool rebuild = true;
    if (std::any_of(p.glyphs.begin(), p.glyphs.end(), unmapped) && !is_invisible(run.render_mode) &&
        options_.unmapped_text && p.font != nullptr) {
        auto& learned = learned_[p.font->base_font];
        const auto ask = [&](DevicePoint from, DevicePoint to, std::size_t count) {
            const DevicePoint a = user_space_point(from);
            const DevicePoint b = user_space_point(to);
            return resolved_code_points(options_.unmapped_text(UnmappedTextSpan{a.x, a.y, b.x, b.y, count}));
        };
        if (p.glyphs.size() == 1) {
            // A lone glyph is asked about together with the glyph before it, and the second
            // character of the answer is its own. An answer such as "A B" loses the space in the
            // middle first, which leaves B for this glyph.
            if (p.previous) {
                std::vector<char32_t> answer = ask(*p.previous, p.span_end, 2);
                if (answer.size() == 3 && (answer[1] == U' ' || answer[1] == U'\u3000')) {
                    answer.erase(answer.begin() + 1);
                }
                if (answer.size() == 2) {
                    p.glyphs[0].unicode = answer[1];
                    learned[p.glyphs[0].code] = answer[1];
                }
            }
        } else {
            const std::vector<char32_t> answer = ask(p.span_start, p.span_end, p.glyphs.size());
            // Equal counts let each character be matched to the glyph at its index. Known glyphs
            // keep their mapping; the others are filled in and learned.
            if (answer.size() == p.glyphs.size()) {
                for (std::size_t i = 0; i < answer.size(); ++i) {
                    if (p.glyphs[i].unicode == 0xFFFD) {
                        p.glyphs[i].unicode = answer[i];
                        learned[p.glyphs[i].code] = answer[i];
                    }
                }
            } else if (!answer.empty() && answer.size() <= 8 * (p.glyphs.size() + 1)) {
                run.text.clear();
                for (const char32_t c : answer) {
                    append_utf8(run.text, c);
                }
                p.has_text = true;
                p.has_unmapped = false;
                // Rebuilding from the glyphs would overwrite the answer just taken.
                rebuild = false;
            }
        }
    }
    if (rebuild) {
        run.text.clear();
        p.has_text = false;
        p.has_unmapped = false;
        for (const PendingRun::ShownGlyph& glyph : p.glyphs) {
            if (glyph.unicode != 0xFFFD) {
                append_utf8(run.text, glyph.unicode);
                p.has_text = true;
            } else {
                p.has_unmapped = true;
            }
        }
    }
    bool emit = p.has_text;
    // A run that had unmapped glyphs and is left with nothing but spaces is not worth a text
    // layer; a run of genuine spaces still passes.
    if (had_unmapped && run.text.find_first_not_of(' ') == std::string::npos) {
        emit = false;
    }
    if (emit) {
        if (p.widths_exact) {
            run.intended_width = p.advance;
            // The text is spelled again to learn the byte offset where each glyph starts. An
            // unmapped glyph adds no bytes, so it shares its offset with the glyph after it, and
            // `offsets` holds advances for mapped glyphs alone.
            std::string spelled;
            std::vector<std::size_t> starts;
            std::vector<double> offsets;
            for (const PendingRun::ShownGlyph& glyph : p.glyphs) {
                starts.push_back(spelled.size());
                if (glyph.unicode != 0xFFFD) {
                    append_utf8(spelled, glyph.unicode);
                    offsets.push_back(glyph.advance);
                }
            }
            // If the callable replaced the whole text, the spelling normally differs, and then the
            // per-glyph positions are left out.
            if (spelled == run.text) {
                run.character_starts = std::move(offsets);
                for (const PendingRun::Step& step : p.steps) {
                    if (step.glyph >= starts.size()) {
                        continue;
                    }
                    const std::size_t offset = starts[step.glyph];
                    // A step at the very start or past the end of the text has no characters on
                    // both sides to separate, so it is dropped.
                    if (offset == 0 || offset >= run.text.size()) {
                        continue;
                    }
                    // Steps meet at one offset when the glyphs between them had no mapping. The
                    // later baseline wins and the spaces add up. Baselines turn from font sizes
                    // into text units: 0.3 at size 10 is 3.
                    if (!run.steps.empty() && run.steps.back().offset == offset) {
                        run.steps.back().baseline_shift = step.baseline * run.font_size;
                        run.steps.back().extra_advance += step.space;
                    } else {
                        run.steps.push_back({offset, step.baseline * run.font_size, step.space});
                    }
                }
            }
        }
        if (is_invisible(run.render_mode)) {
            sink_.on_hidden_text(run);
        } else {
            // Uses the soft mask recorded when the run started, since the current state may have
            // moved on, and has to come before the text reaches the sink.
            sync_soft_mask(p.soft_mask);
            sink_.on_text(run);
            ++emitted_;
        }
    }
    // Reported even if the run was not emitted, so lost text does not vanish silently. Mode 3 text
    // raises no notice.
    if (p.has_unmapped && run.render_mode != 3) {
        const std::string_view name =
            p.font != nullptr ? without_subset_prefix(p.font->base_font) : std::string_view{};
        notice(name.empty() ? std::string(kUnmappedTextNotice) : unmapped_font_notice(std::string(name)));
    }
}

// Appends one matrix per glyph and moves the text matrix down as it goes, so calls for the strings
// of one array simply follow each other.
void Interpreter::place_vertical_glyphs(const Font& font, std::string_view bytes, std::vector<VerticalGlyph>& placed) {
    const double tfs = state.font_size;
    const double th = state.horizontal_scale;
    const formats::Affine& ctm = state.ctm;
    for (const Glyph& glyph : font.decode(bytes)) {
        const formats::Affine& tm = text_matrix_;
        // The columns of the rendering matrix, which every glyph shares; only the origin moves
        // with the text matrix.
        const DevicePoint x_axis{th * tfs * (ctm.a * tm.a + ctm.c * tm.b), th * tfs * (ctm.b * tm.a + ctm.d * tm.b)};
        const DevicePoint y_axis{tfs * (ctm.a * tm.c + ctm.c * tm.d), tfs * (ctm.b * tm.c + ctm.d * tm.d)};
        const DevicePoint origin = apply(ctm, tm.c * state.rise + tm.e, tm.d * state.rise + tm.f);
        const formats::Affine matrix{x_axis.x,
                                     x_axis.y,
                                     y_axis.x,
                                     y_axis.y,
                                     origin.x - glyph.vx * x_axis.x - glyph.vy * y_axis.x,
                                     origin.y - glyph.vx * x_axis.y - glyph.vy * y_axis.y};
        placed.push_back({glyph, matrix});
        // With w1y = -1 at size 12 and no spacing the next glyph sits 12 lower.
        move_text_y(glyph.w1y * tfs + state.char_spacing + (glyph.word_space ? state.word_spacing : 0));
    }
}

// Emits each visible glyph as a run of its own, after closing an open horizontal run so that the
// order of the text is kept. True means at least one run was closed this way.
bool Interpreter::emit_vertical_glyphs(const Font& font, const std::vector<VerticalGlyph>& glyphs) {
    emit_open_run();
    // A single glyph is left to emit_open_run, which asks about it together with its predecessor.
    if (!is_invisible(state.render_mode) && options_.unmapped_text && glyphs.size() >= 2) {
        auto& learned = learned_[font.base_font];
        const bool asks = std::any_of(glyphs.begin(), glyphs.end(), [&](const VerticalGlyph& g) {
            return g.glyph.unicode == 0xFFFD && !learned.contains(g.glyph.code);
        });
        if (asks) {
            const DevicePoint from = user_space_point(glyph_ends(glyphs.front().glyph, glyphs.front().matrix).first);
            const DevicePoint to = user_space_point(glyph_ends(glyphs.back().glyph, glyphs.back().matrix).second);
            std::vector<char32_t> answer =
                resolved_code_points(options_.unmapped_text(UnmappedTextSpan{from.x, from.y, to.x, to.y, glyphs.size()}));
            if (answer.size() != glyphs.size()) {
                // An answer may contain spaces that have no glyph, so if the counts differ they
                // are removed and the counts compared again.
                std::erase_if(answer, [](char32_t c) { return c == U' ' || c == U'\u3000'; });
            }
            if (answer.size() == glyphs.size()) {
                for (std::size_t i = 0; i < glyphs.size(); ++i) {
                    if (glyphs[i].glyph.unicode == 0xFFFD) {
                        // The glyph list is const, so the answers go into `learned` only;
                        // emit_open_run looks them up by code when each glyph's run is closed
                        // below.
                        learned[glyphs[i].glyph.code] = answer[i];
                    }
                }
            }
        }
    }
    bool emitted = false;
    for (const VerticalGlyph& placed : glyphs) {
        const char32_t c = placed.glyph.unicode;
        // White space gets no run, but its position is still kept as the neighbour for a later
        // question.
        if (c == 9 || c == 10 || c == 13 || c == 32 || c == 0x3000) {
            last_glyph_point_ = glyph_ends(placed.glyph, placed.matrix).first;
            continue;
        }
        start_run(font, placed.matrix);
        note_glyph(placed.glyph, placed.matrix, 0);
        // Set after note_glyph and before the run closes, so that the intended width is the
        // glyph's own width without any spacing.
        pending_.advance = placed.glyph.width * state.font_size * state.horizontal_scale;
        emit_open_run();
        emitted = true;
    }
    return emitted;
}

}  // namespace velmor::pdf
