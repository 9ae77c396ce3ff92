#pragma once

// The content-stream interpreter behind the page execution entry points:
// operand stack, graphics state with its save stack, path building, the
// clip and the notices, reported to a ContentSink. One interpreter serves
// one run on one thread.

#include "core/color/cmyk_working_space.h"
#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_lexer.h"
#include "formats/pdf/pdf_painted_path.h"
#include "formats/pdf/pdf_shading.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <span>
#include <string>
#include <vector>

namespace velmor::pdf {

class PdfFunction;

struct ColorSpace {
    enum Kind : int { gray = 0, rgb = 1, cmyk = 2, indexed = 3, separation = 4, lab = 5, pattern = 6, unsupported = 7 };
    int kind = gray;
    int components = 1;
    std::shared_ptr<ColorSpace> base;
    std::vector<std::uint8_t> lookup;
    int hival = 0;
    std::shared_ptr<PdfFunction> tint;
    std::shared_ptr<const CmykWorkingSpace> profile;
};

// Components clamped to 0..1 and rounded to bytes.
[[nodiscard]] RgbColor to_rgb_color(double r, double g, double b) noexcept;
// CMYK components of 0..1 through the CMYK space.
[[nodiscard]] RgbColor cmyk_to_rgb(const CmykWorkingSpace& space, double c, double m, double y, double k);

struct GraphicsState {
    formats::Affine ctm;
    ColorSpace fill_space;
    ColorSpace stroke_space;
    Paint fill;
    Paint stroke;
    double line_width = 1;
    std::uint8_t line_cap = 0;
    std::uint8_t line_join = 0;
    double miter_limit = 10;
    std::vector<double> dash;
    double dash_phase = 0;
    BlendMode blend_mode = BlendMode::normal;
    std::optional<VectorPath> clip;
    std::uint64_t clip_generation = 0;
    std::uint64_t soft_mask = 0;
    double char_spacing = 0;
    double word_spacing = 0;
    double horizontal_scale = 1;
    double leading = 0;
    double font_size = 0;
    double rise = 0;
    int render_mode = 0;
    std::string font_name;
};

// The path under construction; anchors are transformed as they are added.
struct PathBuilder {
    VectorPath path;
    PathSubpath current = fresh();
    bool open = false;
    double start_x = 0, start_y = 0;
    double x = 0, y = 0;

    static PathSubpath fresh() {
        PathSubpath subpath;
        subpath.closed = false;
        return subpath;
    }

    void move_to(const formats::Affine& ctm, double px, double py);
    void line_to(const formats::Affine& ctm, double px, double py);
    void curve_to(const formats::Affine& ctm, double x1, double y1, double x2, double y2, double x3, double y3);
    void close();
    void rectangle(const formats::Affine& ctm, double rx, double ry, double w, double h);
    // The finished path; the builder is left empty.
    VectorPath finish();

private:
    void flush_current();
};

class Interpreter {
public:
    Interpreter(const File& file, const ContentOptions& options, ContentSink& sink);

    void run(std::span<const std::uint8_t> content, const Object& resources, int depth);
    // Installs the rectangle, under the current matrix, as the nonzero clip.
    void clip_to_rectangle(double x, double y, double width, double height);

    GraphicsState state;

private:
    enum class PendingClip { none, nonzero, even_odd };

    void execute(const std::string& op, const std::vector<Object>& operands, const Object& resources, int depth);
    void paint(bool fill, bool stroke, bool even_odd);
    void set_color(bool fill, RgbColor color);
    void apply_pending_clip(VectorPath path);
    void notice(const std::string& text);

    // Colour spaces: names through the resources' /ColorSpace, arrays by
    // family; Unsupported from nesting depth 9.
    ColorSpace resolve_color_space(const Object& named_or_array, const Object& resources, int depth);
    std::shared_ptr<const CmykWorkingSpace> embedded_cmyk_profile(const Object& profile);
    RgbColor color_from_components(const ColorSpace& space, const std::vector<double>& components);
    // Axial and radial shadings under the matrix; empty for anything else.
    std::shared_ptr<const ResolvedShading> resolve_shading(const Object& shading, const Object& resources,
                                                           const formats::Affine& matrix);
    void select_color_space(bool fill, const std::vector<Object>& operands, const Object& resources);
    void set_components(bool fill, const std::vector<Object>& operands, const Object& resources);
    void shading_fill(const std::vector<Object>& operands, const Object& resources);
    // Steps over an inline image's dictionary and data; the lexer resumes after it.
    void skip_inline_image(Lexer& lexer, std::span<const std::uint8_t> content);

    const File& file_;
    ContentOptions options_;
    ContentSink& sink_;
    std::vector<GraphicsState> saved_;
    PathBuilder builder_;
    formats::Affine text_matrix_;
    formats::Affine text_line_matrix_;
    std::uint64_t clip_counter_ = 0;
    std::shared_ptr<const CmykWorkingSpace> cmyk_;
    std::set<std::string> notices_;
    std::unordered_map<const void*, std::shared_ptr<const CmykWorkingSpace>> profiles_;
    std::uint64_t emitted_ = 0;
    std::uint64_t active_soft_mask_ = 0;
    PendingClip pending_clip_ = PendingClip::none;
};

}  // namespace velmor::pdf
