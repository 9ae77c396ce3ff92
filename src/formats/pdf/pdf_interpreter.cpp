/*
 * Executes a PDF content stream: `run` collects operands until an operator arrives, `execute`
 * applies it to the graphics state, the path builder or the text matrices, and painting reports
 * items to the sink. Points pass through the current matrix as they enter the path, so a later
 * `cm` does not move them. Text gathers in an open run, which is delivered before a path or
 * shading is reported so that the sink receives items in painting order. A clip operator only
 * leaves a mark; the clip changes once the next path-painting operator has used the path.
 */
#include "formats/pdf/pdf_interpreter_p.h"
#include "formats/pdf/pdf_page_execution.h"

#include <algorithm>
#include <cmath>

namespace velmor::pdf {

namespace {

// Operands past this count are dropped until the next operator clears the list, which bounds
// memory on a stream of bare values.
constexpr std::size_t kMaxOperands = 64;
constexpr std::size_t kMaxSavedStates = 64;
constexpr const char* kNestedFormNotice = "A PDF form was nested too deeply and was skipped.";

// Both handles start on the point itself, which makes the segment straight until `curve_to` moves
// them. With the matrix 2 0 0 2 10 0 the point (3, 4) lands on (16, 8).
PathAnchor anchor_at(const formats::Affine& m, double x, double y) noexcept {
    const double px = m.a * x + m.c * y + m.e;
    const double py = m.b * x + m.d * y + m.f;
    return {px, py, px, py, px, py, false};
}

// Operand i of the n an operator uses, counted from the first; missing
// first operands and non-numbers take the default.
double number_at(const std::vector<Object>& operands, std::size_t n, std::size_t i, double fallback = 0) {
    // Operands are matched from the end. For n = 2, the list 9 10 20 yields 10 and 20, while a
    // lone 20 is taken as the second operand and the first falls back.
    const std::size_t missing = operands.size() < n ? n - operands.size() : 0;
    if (i < missing) {
        return fallback;
    }
    // With too few operands the unsigned subtraction wraps, and adding i brings it back into
    // range: size 1, n 2, i 1 gives index 0. This holds because i is at least `missing` here; i
    // must also stay below n.
    const Object& value = operands[operands.size() - n + i];
    return value.is_number() ? value.number() : fallback;
}

// Line caps and joins know the values 0, 1 and 2. A fraction is cut off first, so 1.9 counts as 1,
// and whatever is neither 1 nor 2 becomes 0 before the cast could meet an out-of-range number.
std::uint8_t style_number(const std::vector<Object>& operands) {
    const double value = std::trunc(number_at(operands, 1, 0));
    return value == 1 || value == 2 ? static_cast<std::uint8_t>(value) : 0;
}

// The square root of the area factor, one average scale for lengths that have no direction. A
// matrix 2 0 0 8 0 0 has determinant 16 and scale 4; a mirrored matrix gives the same result
// because of the absolute value.
double matrix_scale(const formats::Affine& m) noexcept { return std::sqrt(std::abs(m.a * m.d - m.b * m.c)); }

}  // namespace

RgbColor to_rgb_color(double r, double g, double b) noexcept {
    const auto byte = [](double v) {
        // NaN passes through std::clamp unchanged and has no meaningful rounding, so it is
        // replaced first. Halves round up here: 0.5 becomes 127.5 and then 128.
        const double clamped = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
        return static_cast<std::uint8_t>(std::lround(clamped * 255));
    };
    return {byte(r), byte(g), byte(b)};
}

RgbColor cmyk_to_rgb(const CmykWorkingSpace& space, double c, double m, double y, double k) {
    // The working space is called with percentages, so 0.25 goes in as 25; NaN counts as no ink.
    const auto percent = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0) * 100; };
    return space.rgb_from_cmyk({percent(c), percent(m), percent(y), percent(k)});
}

// Moves the subpath under construction into the path. One with fewer than two anchors, such as a
// move followed by another move, has no segment and is discarded.
void PathBuilder::flush_current() {
    if (current.anchors.size() >= 2) {
        path.subpaths.push_back(std::move(current));
    }
    // Needed in both cases: after the move `current` is in an unspecified state, and otherwise its
    // lone anchor would leak into the next subpath.
    current = fresh();
}

void PathBuilder::move_to(const formats::Affine& ctm, double px, double py) {
    flush_current();
    current.anchors.push_back(anchor_at(ctm, px, py));
    open = true;
    // The start and current points stay in user space, unlike the anchors, because the `v`
    // operator feeds the current point back through the matrix.
    start_x = x = px;
    start_y = y = py;
}

void PathBuilder::line_to(const formats::Affine& ctm, double px, double py) {
    if (!open) {
        move_to(ctm, px, py);
        return;
    }
    current.anchors.push_back(anchor_at(ctm, px, py));
    x = px;
    y = py;
}

void PathBuilder::curve_to(const formats::Affine& ctm, double x1, double y1, double x2, double y2, double x3,
                           double y3) {
    // Without a current subpath the curve begins at its first control point.
    if (!open) {
        move_to(ctm, x1, y1);
    }
    const PathAnchor first = anchor_at(ctm, x1, y1);
    if (!current.anchors.empty()) {
        // A cubic segment is split over two anchors: its first control point becomes the outgoing
        // handle of the previous anchor, its second the incoming handle of the new one.
        current.anchors.back().out_x = first.x;
        current.anchors.back().out_y = first.y;
    }
    PathAnchor end = anchor_at(ctm, x3, y3);
    const PathAnchor second = anchor_at(ctm, x2, y2);
    end.in_x = second.x;
    end.in_y = second.y;
    current.anchors.push_back(end);
    x = x3;
    y = y3;
}

// Stores the subpath as closed and returns the current point to its start. With fewer than two
// anchors nothing happens, and the subpath stays open for more segments.
void PathBuilder::close() {
    if (!open || current.anchors.size() < 2) {
        return;
    }
    current.closed = true;
    path.subpaths.push_back(std::move(current));
    current = fresh();
    open = false;
    x = start_x;
    y = start_y;
}

// Adds a complete closed subpath of its own, after storing whatever was being built. All four
// corners go through the matrix, so a rotation or skew is kept.
void PathBuilder::rectangle(const formats::Affine& ctm, double rx, double ry, double w, double h) {
    flush_current();
    PathSubpath box;
    box.closed = true;
    box.anchors = {anchor_at(ctm, rx, ry), anchor_at(ctm, rx + w, ry), anchor_at(ctm, rx + w, ry + h),
                   anchor_at(ctm, rx, ry + h)};
    path.subpaths.push_back(std::move(box));
    open = false;
    x = rx;
    y = ry;
}

// Includes a subpath that was never closed. The path member is replaced explicitly, since the
// builder is reused for the next path and must not depend on what a move leaves behind.
VectorPath PathBuilder::finish() {
    flush_current();
    VectorPath finished = std::move(path);
    path = VectorPath{};
    open = false;
    return finished;
}

Interpreter::Interpreter(const File& file, const ContentOptions& options, ContentSink& sink)
    : file_(file), options_(options), sink_(sink), cmyk_(working_cmyk_space()) {}

void Interpreter::notice(const std::string& text) {
    // The set remembers what was reported, so a problem repeated throughout a page reaches the
    // sink once per interpreter.
    if (notices_.insert(text).second) {
        sink_.on_notice(text);
    }
}

void Interpreter::run(std::span<const std::uint8_t> content, const Object& resources, int depth) {
    if (depth > options_.max_form_depth) {
        notice(kNestedFormNotice);
        return;
    }
    Lexer lexer;
    lexer.data = content.data();
    lexer.size = content.size();
    std::vector<Object> operands;
    // The item count belongs to the interpreter and is not reset here, so successive or nested
    // calls draw on the same allowance.
    while (emitted_ < options_.max_items) {
        const std::size_t before = lexer.pos;
        std::optional<Lexer::Token> token = lexer.next();
        // A token that consumes no input would be read again forever, so lack of progress ends the
        // run just like the end of the data.
        if (!token || lexer.pos == before) {
            break;
        }
        if (token->keyword.empty()) {
            if (operands.size() < kMaxOperands) {
                operands.push_back(std::move(token->value));
            }
            continue;
        }
        if (token->keyword == "BI") {
            inline_image(lexer, content, resources);
        } else {
            execute(token->keyword, operands, resources, depth);
        }
        // Every operator consumes the whole list, even one that `execute` does not know, so stray
        // operands cannot reach the next operator.
        operands.clear();
    }
    if (emitted_ >= options_.max_items) {
        const std::size_t at = lexer.pos;
        // Looks one token ahead, so that content ending exactly at the limit gives no notice; it
        // appears only when something was left unread.
        if (lexer.next()) {
            notice(item_limit_notice(options_.max_items));
        }
        lexer.pos = at;
    }
    // Only the outermost content closes things down. The last text run goes out before the soft
    // mask ends, since it may still belong under that mask.
    if (depth == 0) {
        emit_open_run();
        if (active_soft_mask_ != 0) {
            sink_.on_soft_mask_end();
            active_soft_mask_ = 0;
        }
    }
}

// Uses its own builder, leaving a path under construction in `builder_` alone. Dropping the old
// clip first makes `apply_pending_clip` install the rectangle rather than intersect with it.
void Interpreter::clip_to_rectangle(double x, double y, double width, double height) {
    PathBuilder box;
    box.rectangle(state.ctm, x, y, width, height);
    pending_clip_ = PendingClip::nonzero;
    state.clip.reset();
    apply_pending_clip(box.finish());
}

void Interpreter::set_color(bool fill, RgbColor color) {
    Paint& paint = fill ? state.fill : state.stroke;
    paint.kind = PaintKind::solid;
    paint.color = color;
    // Leftovers of an earlier pattern are removed so that the solid paint does not carry them
    // along.
    paint.pattern = Object();
    paint.shading.reset();
}

// Turns the path into the clip if `W` or `W*` asked for it. The request is used up even when the
// path is empty, in which case the clip and its generation stay as they were.
void Interpreter::apply_pending_clip(VectorPath path) {
    if (pending_clip_ == PendingClip::none) {
        return;
    }
    const bool even_odd = pending_clip_ == PendingClip::even_odd;
    pending_clip_ = PendingClip::none;
    if (path.subpaths.empty()) {
        return;
    }
    if (state.clip) {
        // Taken once before the loop, so that all subpaths of the new clip share one group and are
        // told apart from those of earlier clips.
        const std::int32_t group = state.clip->next_shape_group();
        for (PathSubpath& subpath : path.subpaths) {
            subpath.shape_group = group;
            subpath.operation = PathCombineOp::intersect;
            state.clip->subpaths.push_back(std::move(subpath));
        }
    } else {
        path.path_fill_rule = even_odd ? 1 : 0;
        for (PathSubpath& subpath : path.subpaths) {
            subpath.shape_group = 0;
            subpath.operation = PathCombineOp::unite;
        }
        state.clip = std::move(path);
    }
    // The counter only grows and is not part of the saved state. `Q` therefore brings back the old
    // clip together with its old number, and a clip made afterwards cannot reuse a number already
    // given out.
    state.clip_generation = ++clip_counter_;
}

// Ends the current path for all path-painting operators, including `n`, which paints nothing but
// still lets a pending clip take effect.
void Interpreter::paint(bool fill, bool stroke, bool even_odd) {
    VectorPath path = builder_.finish();
    for (PathSubpath& subpath : path.subpaths) {
        subpath.shape_group = 0;
        subpath.operation = PathCombineOp::unite;
    }
    path.path_fill_rule = even_odd ? 1 : 0;
    path.initial_fill_rule = 0;
    if (!path.subpaths.empty() && (fill || stroke)) {
        emit_open_run();
        // The anchors are already transformed but the line width and dashes are not, so they are
        // scaled here: a width of 1.5 under a scale of 4 is reported as 6.
        const double s = matrix_scale(state.ctm);
        PaintedPath painted;
        painted.path = path;
        painted.fill = fill;
        painted.even_odd = even_odd;
        painted.fill_paint = state.fill;
        painted.stroke = stroke;
        painted.stroke_paint = state.stroke;
        painted.line_width = state.line_width * s;
        painted.line_cap = state.line_cap;
        painted.line_join = state.line_join;
        painted.miter_limit = state.miter_limit;
        for (const double length : state.dash) {
            painted.dash.push_back(length * s);
        }
        painted.dash_phase = state.dash_phase * s;
        painted.blend_mode = state.blend_mode;
        if (state.clip) {
            painted.clip = *state.clip;
        }
        // The mask index lives in the graphics state and can change through `Q` without the sink
        // hearing of it, so it is brought in line right before the item.
        sync_soft_mask(state.soft_mask);
        sink_.on_path(painted);
        ++emitted_;
    }
    // The clip's rule is independent of the paint's: `W* f` fills by the nonzero rule and hands
    // the same path on marked even-odd. Painting comes first, so the item is not cut by its own
    // clip.
    path.path_fill_rule = pending_clip_ == PendingClip::even_odd ? 1 : 0;
    apply_pending_clip(std::move(path));
}

void Interpreter::select_color_space(bool fill, const std::vector<Object>& operands, const Object& resources) {
    if (operands.empty()) {
        return;
    }
    ColorSpace space = resolve_color_space(operands.back(), resources, 0);
    Paint& paint = fill ? state.fill : state.stroke;
    // A pattern space has no colour until `scn` names a pattern, so the paint is none until then.
    paint.kind = space.kind == ColorSpace::pattern ? PaintKind::none : PaintKind::solid;
    paint.color = RgbColor{};
    if (space.kind == ColorSpace::cmyk) {
        // The initial CMYK colour is full black ink, 0 0 0 1, converted through the embedded
        // profile if the space has one and the working space otherwise.
        paint.color = cmyk_to_rgb(space.profile ? *space.profile : *cmyk_, 0, 0, 0, 1);
    }
    (fill ? state.fill_space : state.stroke_space) = std::move(space);
}

void Interpreter::set_components(bool fill, const std::vector<Object>& operands, const Object& resources) {
    Paint& paint = fill ? state.fill : state.stroke;
    const ColorSpace& space = fill ? state.fill_space : state.stroke_space;
    // A name as the last operand selects a pattern; otherwise all operands are components of the
    // current space, with non-numbers counted as 0.
    if (operands.empty() || operands.back().kind() != Object::Kind::name) {
        std::vector<double> components;
        for (const Object& operand : operands) {
            components.push_back(operand.number(0));
        }
        paint.kind = PaintKind::solid;
        paint.color = color_from_components(space, components);
        paint.shading.reset();
        return;
    }
    const Object& pattern = file_.get(file_.get(resources, "Pattern"), operands.back().name());
    const std::int64_t type = file_.get(pattern, "PatternType").integer(0);
    paint.kind = type == 2 ? PaintKind::shading_pattern : PaintKind::tiling_pattern;
    paint.pattern = pattern;
    paint.shading.reset();
    if (type == 2) {
        // Pattern space is the space at the start of the run, not the current matrix.
        formats::Affine matrix = options_.base_transform;
        const std::vector<double> m = file_.numbers(file_.get(pattern, "Matrix"));
        if (m.size() >= 6) {
            matrix = formats::multiply(matrix, {m[0], m[1], m[2], m[3], m[4], m[5]});
        }
        paint.shading = resolve_shading(file_.get(pattern, "Shading"), resources, matrix);
        if (paint.shading && !paint.shading->stops.empty()) {
            // The middle stop supplies a single colour beside the full shading: index 2 of five
            // stops, index 1 of two.
            paint.color = paint.shading->stops[paint.shading->stops.size() / 2].second;
        }
    } else if (operands.size() >= 2 && space.base) {
        std::vector<double> components;
        // The numbers before the pattern name are a colour in the pattern space's base space; the
        // loop stops short of the name itself.
        for (std::size_t i = 0; i + 1 < operands.size(); ++i) {
            components.push_back(operands[i].number(0));
        }
        paint.color = color_from_components(*space.base, components);
    }
}

void Interpreter::shading_fill(const std::vector<Object>& operands, const Object& resources) {
    if (operands.empty() || operands.back().kind() != Object::Kind::name) {
        return;
    }
    const Object& shading = file_.get(file_.get(resources, "Shading"), operands.back().name());
    if (shading.is_null()) {
        return;
    }
    emit_open_run();
    sync_soft_mask(state.soft_mask);
    // `sh` places the shading under the current matrix, whereas a shading pattern starts from the
    // base transform. It has no path of its own, so the clip, or an empty path without one, is
    // passed as its extent.
    std::shared_ptr<const ResolvedShading> resolved = resolve_shading(shading, resources, state.ctm);
    sink_.on_shading(std::move(resolved), state.clip ? *state.clip : VectorPath{});
    ++emitted_;
}

// Applies one operator to the state; an unknown one falls through every branch and is ignored.
void Interpreter::execute(const std::string& op, const std::vector<Object>& operands, const Object& resources,
                          int depth) {
    const auto num = [&](std::size_t n, std::size_t i, double fallback = 0) {
        return number_at(operands, n, i, fallback);
    };
    const formats::Affine& ctm = state.ctm;
    if (op == "q") {
        if (saved_.size() < kMaxSavedStates) {
            saved_.push_back(state);
        }
    } else if (op == "Q") {
        // A surplus `Q` is ignored, so a form cannot pop states that its caller saved.
        if (saved_.size() > saved_floor_) {
            state = std::move(saved_.back());
            saved_.pop_back();
        }
    } else if (op == "cm") {
        // An incomplete matrix is skipped, because zeros for the missing entries could collapse
        // everything drawn afterwards.
        if (operands.size() >= 6) {
            state.ctm = formats::multiply(state.ctm, {num(6, 0), num(6, 1), num(6, 2), num(6, 3), num(6, 4), num(6, 5)});
        }
    } else if (op == "w") {
        state.line_width = num(1, 0, 1);
    } else if (op == "J") {
        state.line_cap = style_number(operands);
    } else if (op == "j") {
        state.line_join = style_number(operands);
    } else if (op == "M") {
        state.miter_limit = num(1, 0, 10);
    } else if (op == "d") {
        state.dash.clear();
        state.dash_phase = num(2, 1);
        if (operands.size() >= 2) {
            // The array comes before the phase: `[3 2] 1 d` gives the lengths 3 and 2 with phase
            // 1. Clearing beforehand means an empty array restores solid lines.
            if (const Array* lengths = operands[operands.size() - 2].array()) {
                for (const Object& length : *lengths) {
                    state.dash.push_back(length.number(0));
                }
            }
        }
    } else if (op == "gs") {
        if (!operands.empty() && operands.back().kind() == Object::Kind::name) {
            apply_ext_gstate(operands.back().name(), resources);
        }
    } else if (op == "Do") {
        if (!operands.empty() && operands.back().kind() == Object::Kind::name) {
            draw_xobject(operands.back().name(), resources, depth);
        }
    } else if (op == "m") {
        builder_.move_to(ctm, num(2, 0), num(2, 1));
    } else if (op == "l") {
        builder_.line_to(ctm, num(2, 0), num(2, 1));
    } else if (op == "c") {
        builder_.curve_to(ctm, num(6, 0), num(6, 1), num(6, 2), num(6, 3), num(6, 4), num(6, 5));
    } else if (op == "v") {
        // `v` has no first control point of its own and uses the current point.
        builder_.curve_to(ctm, builder_.x, builder_.y, num(4, 0), num(4, 1), num(4, 2), num(4, 3));
    } else if (op == "y") {
        // `y` uses the end point as the second control point as well, so the last pair is passed
        // twice.
        builder_.curve_to(ctm, num(4, 0), num(4, 1), num(4, 2), num(4, 3), num(4, 2), num(4, 3));
    } else if (op == "h") {
        builder_.close();
    } else if (op == "re") {
        builder_.rectangle(ctm, num(4, 0), num(4, 1), num(4, 2), num(4, 3));
    } else if (op == "n") {
        paint(false, false, pending_clip_ == PendingClip::even_odd);
    } else if (op == "f" || op == "F") {
        paint(true, false, false);
    } else if (op == "f*") {
        paint(true, false, true);
    } else if (op == "S") {
        paint(false, true, false);
    } else if (op == "s") {
        builder_.close();
        paint(false, true, false);
    } else if (op == "B") {
        paint(true, true, false);
    } else if (op == "B*") {
        paint(true, true, true);
    } else if (op == "b") {
        builder_.close();
        paint(true, true, false);
    } else if (op == "b*") {
        builder_.close();
        paint(true, true, true);
    } else if (op == "W") {
        pending_clip_ = PendingClip::nonzero;
    } else if (op == "W*") {
        pending_clip_ = PendingClip::even_odd;
    } else if (op == "g" || op == "G") {
        const bool fill = op == "g";
        (fill ? state.fill_space : state.stroke_space) = ColorSpace{};
        const double v = num(1, 0);
        set_color(fill, to_rgb_color(v, v, v));
    } else if (op == "rg" || op == "RG") {
        const bool fill = op == "rg";
        ColorSpace space;
        space.kind = ColorSpace::rgb;
        // The space is stored along with the colour, so that a later `sc` reads its operands as
        // three RGB components.
        space.components = 3;
        (fill ? state.fill_space : state.stroke_space) = space;
        set_color(fill, to_rgb_color(num(3, 0), num(3, 1), num(3, 2)));
    } else if (op == "k" || op == "K") {
        const bool fill = op == "k";
        ColorSpace space;
        space.kind = ColorSpace::cmyk;
        space.components = 4;
        (fill ? state.fill_space : state.stroke_space) = space;
        set_color(fill, cmyk_to_rgb(*cmyk_, num(4, 0), num(4, 1), num(4, 2), num(4, 3)));
    } else if (op == "cs" || op == "CS") {
        select_color_space(op == "cs", operands, resources);
    } else if (op == "sc" || op == "scn" || op == "SC" || op == "SCN") {
        set_components(op == "sc" || op == "scn", operands, resources);
    } else if (op == "sh") {
        shading_fill(operands, resources);
    } else if (op == "BT") {
        text_matrix_ = {};
        text_line_matrix_ = {};
    } else if (op == "Tf") {
        state.font_size = num(1, 0);
        if (operands.size() >= 2 && operands[operands.size() - 2].kind() == Object::Kind::name) {
            state.font_name = std::string(operands[operands.size() - 2].name());
        }
    } else if (op == "Td" || op == "TD") {
        if (op == "TD") {
            // The offset is negated because `T*` subtracts the leading: `0 -14 TD` sets it to 14,
            // and each following `T*` moves down by 14 again.
            state.leading = -num(2, 1);
        }
        text_line_matrix_ = formats::multiply(text_line_matrix_, {1, 0, 0, 1, num(2, 0), num(2, 1)});
        // Showing text advances the text matrix alone; the line matrix keeps the start of the
        // line, from which the next line is measured.
        text_matrix_ = text_line_matrix_;
    } else if (op == "Tm") {
        if (operands.size() >= 6) {
            text_line_matrix_ = {num(6, 0), num(6, 1), num(6, 2), num(6, 3), num(6, 4), num(6, 5)};
            text_matrix_ = text_line_matrix_;
        }
    } else if (op == "T*") {
        text_line_matrix_ = formats::multiply(text_line_matrix_, {1, 0, 0, 1, 0, -state.leading});
        text_matrix_ = text_line_matrix_;
    } else if (op == "TL") {
        state.leading = num(1, 0);
    } else if (op == "Tc") {
        state.char_spacing = num(1, 0);
    } else if (op == "Tw") {
        state.word_spacing = num(1, 0);
    } else if (op == "Tz") {
        // The operand is a percentage and is stored as a factor: 80 becomes 0.8, a missing operand
        // 1.
        state.horizontal_scale = num(1, 0, 100) / 100;
    } else if (op == "Ts") {
        state.rise = num(1, 0);
    } else if (op == "Tr") {
        // Limited before the cast, since converting a double outside the range of int is
        // undefined.
        state.render_mode = static_cast<int>(std::clamp(std::trunc(num(1, 0)), -1e9, 1e9));
    } else if (op == "Tj") {
        if (!operands.empty() && operands.back().kind() == Object::Kind::string) {
            show_text(operands.back().string(), resources);
        }
    } else if (op == "TJ") {
        if (!operands.empty()) {
            show_text_array(operands.back(), resources);
        }
    } else if (op == "'" || op == "\"") {
        // `2 0.5 (Hi) "` sets word spacing 2 and character spacing 0.5 before the text is shown,
        // and both remain in force afterwards. Either operator first moves to the next line as
        // `T*` does, even if no string follows.
        if (op == "\"" && operands.size() >= 3) {
            state.word_spacing = num(3, 0);
            state.char_spacing = num(3, 1);
        }
        text_line_matrix_ = formats::multiply(text_line_matrix_, {1, 0, 0, 1, 0, -state.leading});
        text_matrix_ = text_line_matrix_;
        if (!operands.empty() && operands.back().kind() == Object::Kind::string) {
            show_text(operands.back().string(), resources);
        }
    }
}

}  // namespace velmor::pdf
