#pragma once

// The content-stream interpreter behind the page execution entry points:
// operand stack, graphics state with its save stack, path building, the
// clip and the notices, reported to a ContentSink. One interpreter serves
// one run on one thread.

#include "core/color/cmyk_working_space.h"
#include "formats/pdf/pdf_content_sink.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_font.h"
#include "formats/pdf/pdf_lexer.h"
#include "formats/pdf/pdf_painted_path.h"
#include "formats/pdf/pdf_placed_image.h"
#include "formats/pdf/pdf_shading.h"
#include "formats/pdf/pdf_text_run.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmor {
class CmykToRgbTransform;
}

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

// The PDF blend-mode names; any other name, Normal and Compatible among
// them, is normal.
[[nodiscard]] BlendMode blend_mode_from_name(std::string_view name) noexcept;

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

struct DevicePoint {
    double x = 0;
    double y = 0;
};

// The text run being gathered, with what decides whether the next show
// continues it.
struct PendingRun {
    struct ShownGlyph {
        std::uint32_t code = 0;
        char32_t unicode = 0xFFFD;
        double advance = 0;  // from the run's origin, text space units
    };
    struct Step {
        std::size_t glyph = 0;  // the first shown glyph it applies to
        double baseline = 0;    // ems
        double space = 0;       // text space units
    };

    TextRun run;
    bool open = false;
    double advance = 0;
    bool has_text = false;
    bool widths_exact = true;
    const Font* font = nullptr;
    std::uint64_t clip_generation = 0;
    std::uint64_t soft_mask = 0;
    std::vector<ShownGlyph> glyphs;
    bool has_unmapped = false;
    DevicePoint span_start;
    DevicePoint span_end;
    std::optional<DevicePoint> previous;
    std::vector<Step> steps;
    double last_baseline = 0;
    bool has_space_step = false;
    std::size_t chain_glyphs = 0;
};

// A glyph of vertical writing with its own rendering matrix.
struct VerticalGlyph {
    Glyph glyph;
    formats::Affine matrix;
};

class Interpreter {
public:
    Interpreter(const File& file, const ContentOptions& options, ContentSink& sink);

    void run(std::span<const std::uint8_t> content, const Object& resources, int depth);
    // Installs the rectangle, under the current matrix, as the nonzero clip.
    void clip_to_rectangle(double x, double y, double width, double height);
    // Places one image XObject: decoded, or left to its codec.
    void emit_image(const Object& image, const Object& resources);
    // The image's SMask or stencil Mask as one alpha byte per image pixel,
    // stretched to the image's size; empty when there is none.
    std::vector<std::uint8_t> mask_alpha(const Object& image, int width, int height);
    // Samples to RGBA through the Decode ranges (the defaults when it does
    // not cover every component); empty for an unusable depth or space.
    std::vector<std::uint8_t> expand_samples(std::span<const std::uint8_t> data, int width, int height, int bits,
                                             const ColorSpace& space, const std::vector<double>& color_key,
                                             const std::vector<double>& decode = {});
    // Colour-space components to RGB.
    RgbColor color_from_components(const ColorSpace& space, const std::vector<double>& components);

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
    // Axial and radial shadings under the matrix; empty for anything else.
    std::shared_ptr<const ResolvedShading> resolve_shading(const Object& shading, const Object& resources,
                                                           const formats::Affine& matrix);
    void select_color_space(bool fill, const std::vector<Object>& operands, const Object& resources);
    void set_components(bool fill, const std::vector<Object>& operands, const Object& resources);
    void shading_fill(const std::vector<Object>& operands, const Object& resources);
    // Reads an inline image's dictionary and data and places it; the lexer
    // resumes after its EI.
    void inline_image(Lexer& lexer, std::span<const std::uint8_t> content, const Object& resources);
    void place_inline_image(const Object& dictionary, std::span<const std::uint8_t> data, const Object& resources);
    [[nodiscard]] std::shared_ptr<const CmykToRgbTransform> cmyk_transform(const CmykWorkingSpace& space);

    // Forms, graphics-state dictionaries and soft masks.
    void draw_xobject(std::string_view name, const Object& resources, int depth);
    void draw_form(const Object& form, const Object& resources, int depth);
    void apply_ext_gstate(std::string_view name, const Object& resources);
    void set_soft_mask(const Object& mask);
    // Brings the sink's active soft mask in line with a 1-based list position.
    void sync_soft_mask(std::uint64_t index);

    // Text showing and runs.
    void show_text(std::string_view bytes, const Object& resources);
    void show_text_array(const Object& operand, const Object& resources);
    bool accumulate_text(std::string_view bytes, const Object& resources, bool continuation);
    const Font& font_for(const std::string& name, const Object& resources);
    [[nodiscard]] formats::Affine rendering_matrix() const noexcept;
    bool continues_run(const Font& font, std::size_t glyph_count);
    void start_run(const Font& font, const formats::Affine& matrix);
    void note_glyph(const Glyph& glyph, const formats::Affine& matrix, double advance);
    // Delivers the pending text run, if any.
    void emit_open_run();
    void place_vertical_glyphs(const Font& font, std::string_view bytes, std::vector<VerticalGlyph>& placed);
    bool emit_vertical_glyphs(const Font& font, const std::vector<VerticalGlyph>& glyphs);
    [[nodiscard]] DevicePoint user_space_point(DevicePoint point) const noexcept;
    void move_text_x(double distance) noexcept;
    void move_text_y(double distance) noexcept;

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
    std::unordered_map<const void*, std::shared_ptr<const CmykToRgbTransform>> transforms_;
    std::uint64_t emitted_ = 0;
    // Q never pops below the states saved before the current form began.
    std::size_t saved_floor_ = 0;
    std::unordered_map<std::string, Font> fonts_;
    // Characters the unmapped-text callable taught, by base font name and code.
    std::map<std::string, std::map<std::uint32_t, char32_t>, std::less<>> learned_;
    std::optional<DevicePoint> last_glyph_point_;
    PendingRun pending_;
    std::vector<SoftMask> soft_masks_;
    std::uint64_t active_soft_mask_ = 0;
    PendingClip pending_clip_ = PendingClip::none;
};

}  // namespace velmor::pdf
