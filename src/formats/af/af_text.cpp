// Affinity artistic and frame text as text layers: the story's blocks with
// their character and paragraph runs, the frame and placement, and the keys
// that let the main window draw the text once the document is open.

#include <algorithm>
#include <cmath>

#include "formats/af/af_reader_p.h"
#include "formats/psd/photoshop_font_names.h"
#include "formats/psd/text_engine_data.h"
#include "formats/psd/text_run_text.h"
#include "formats/psd/text_runs.h"

namespace velmor::af::detail {

namespace {

// Turns a text node into a pixel layer whose metadata describes the text, to be drawn later.
// build_text_layer sends each block through read_block, which appends to a shared Story: text,
// style runs and paragraph runs, all positioned in UTF-16 units over the joined text. Blocks must
// be read in order, because the style and capitals mode carry over from one run and block to the
// next. The frame and sizes are then put through the node's matrix, and the results are written as
// metadata keys.
constexpr std::int64_t kAllCapitals = 1128353793;  // 43415001

enum class Capitals { normal, all, unsupported };

// Both tables have one entry more than there are characters, so a run's end can be looked up like
// its start. The file's run indices count characters, the run structures count UTF-16 units, and
// upper_case needs bytes.
struct BlockText {
    std::string bytes;
    std::vector<std::int64_t> units{0};  // UTF-16 offset per character position
    std::vector<std::size_t> offsets{0};  // byte offset per character position
};

// Walks the UTF-8 text one code point at a time. For an "a" followed by a four-byte emoji, units
// becomes 0, 1, 3 and offsets 0, 1, 5.
BlockText decode_block(const std::string& utf8) {
    BlockText block;
    std::int64_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t extra = 0;
        std::uint32_t code = lead;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else if ((lead & 0x80) != 0) {
            extra = 0;
        }
        std::size_t length = 1;
        // A sequence cut off by the end of the string is taken as a single byte, so the loop does
        // not read past the end.
        if (extra > 0 && utf8.size() - i - 1 >= extra) {
            for (std::size_t k = 1; k <= extra; ++k) {
                code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            }
            length = extra + 1;
        } else {
            code = lead;
        }
        // Line and paragraph separators become a plain newline, one byte instead of three, which
        // is why offsets follow the output and not the input.
        if (code == 0x2028 || code == 0x2029) {
            block.bytes.push_back('\n');
            units += 1;
        } else if (code != 0) {
            // A null character is left out of the text but still gets its table entries below, so
            // later run indices keep pointing at the right characters.
            block.bytes.append(utf8, i, length);
            // Code points above 0xFFFF take a surrogate pair in UTF-16.
            units += code > 0xFFFF ? 2 : 1;
        }
        i += length;
        block.units.push_back(units);
        block.offsets.push_back(block.bytes.size());
    }
    return block;
}

// Upper-cases ASCII and the accented Latin-1 letters within a byte range. Each change keeps the
// byte length, so the tables from decode_block stay valid. Other characters, such as ß and ÿ, are
// left as they are.
void upper_case(std::string& bytes, std::size_t from, std::size_t to) {
    std::size_t i = from;
    while (i < to) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 'a' && c <= 'z') {
            bytes[i] = static_cast<char>(c - 0x20);
            ++i;
            continue;
        }
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        if (i + length > to) {
            length = to - i;
        }
        if (c == 0xC3 && length == 2) {
            const auto second = static_cast<unsigned char>(bytes[i + 1]);
            // These second bytes after 0xC3 cover à to þ, whose capitals lie 0x20 lower: é is C3
            // A9 and É is C3 89. 0xB7 is the division sign, which has no capital.
            if (second >= 0xA0 && second <= 0xBE && second != 0xB7) {
                bytes[i + 1] = static_cast<char>(second - 0x20);
            }
        }
        i += length;
    }
}

bool same_style(const psd::PsdTextStyleRun& a, const psd::PsdTextStyleRun& b) {
    return a.font_family == b.font_family && a.font_size == b.font_size && a.color == b.color &&
           a.faux_bold == b.faux_bold && a.faux_italic == b.faux_italic;
}

// Appends a run while keeping the list compact and free of gaps. Runs must arrive in order of
// start. Empty ones are dropped, and a run with the same style as the last one extends it.
void add_style_run(std::vector<psd::PsdTextStyleRun>& runs, psd::PsdTextStyleRun run) {
    if (run.length <= 0) {
        return;
    }
    if (!runs.empty()) {
        psd::PsdTextStyleRun& last = runs.back();
        // The newline between two blocks belongs to no run, so the previous run grows over it. If
        // one block covers 0 to 3 and the next starts at 4, the first run's length becomes 4.
        if (last.start + last.length < run.start) {
            last.length = run.start - last.start;
        }
        if (same_style(last, run)) {
            last.length = run.start + run.length - last.start;
            return;
        }
    }
    runs.push_back(std::move(run));
}

bool starts_with_ignoring_case(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(text[i]) != lower(prefix[i])) {
            return false;
        }
    }
    return true;
}

// The comparisons limit the value to 0..1 before scaling and turn NaN into 0; 0.5 gives 128.
std::uint8_t colour_byte(float v) { return static_cast<std::uint8_t>(std::lround((v > 0 ? (v > 1 ? 1.0f : v) : 0.0f) * 255)); }

// Whole sizes from 1 to 4000, with NaN giving 1. The limits also keep the later integer conversion
// in range.
double rounded_size(double size) {
    const double r = std::round(size);
    return std::isnan(r) ? 1 : std::clamp(r, 1.0, 4000.0);
}

bool only_blank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::string hex_colour(RgbColor c) {
    static const char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (const std::uint8_t v : {c.r, c.g, c.b}) {
        text.push_back(digits[v >> 4]);
        text.push_back(digits[v & 15]);
    }
    return text;
}

// What the blocks have in common. units is the UTF-16 length of text and must grow along with it,
// since new runs are positioned from it. style and capitals hold what the last run left behind,
// and first_align stays -1 until a paragraph item is read.
struct Story {
    std::string text;
    std::int64_t units = 0;
    psd::PsdTextStyleRun style;
    Capitals capitals = Capitals::normal;
    std::vector<psd::PsdTextStyleRun> runs;
    std::vector<psd::PsdTextParagraphRun> paragraphs;
    long long first_align = -1;
    float first_opacity = 1;
    bool any_item = false;
    bool unsupported_capitals = false;
};

// Applies one item to run, which comes in holding the inherited style; settings the item lacks
// keep their inherited values. Capitals go into story instead, because they change the text and
// are not part of a style run.
void read_character_settings(Story& story, const AfClass& item, psd::PsdTextStyleRun& run) {
    if (const AfClassPtr font = item.child_class(tag("DFnt"))) {
        const std::string family = font->string_field(tag("Famy"));
        if (!family.empty()) {
            run.font_family = family;
        }
        const std::string postscript = font->string_field(tag("Post"));
        // For a width other than 5, the PostScript name may reveal a more exact family. It is
        // taken only if it extends the current name after a space: "Arial" may become "Arial
        // Narrow", while an unrelated family is ignored.
        if (font->int_field(tag("Widh"), 5) != 5 && !postscript.empty()) {
            const std::string resolved = psd::heuristic_resolved_photoshop_font(postscript).family;
            const std::string& current = run.font_family;
            if (resolved.size() >= current.size() + 2 && resolved[current.size()] == ' ' &&
                starts_with_ignoring_case(resolved, current)) {
                run.font_family = resolved;
            }
        }
        run.faux_bold = font->int_field(tag("Wegt"), 400) >= 600;
        run.faux_italic = font->bool_field(tag("Ital"), false);
    }
    const std::vector<double> numbers = item.vec_field(tag("Doub"));
    if (!numbers.empty() && numbers[0] > 0) {
        run.font_size = numbers[0];
    }
    float opacity = 1;
    const std::vector<AfClassPtr>* objects = class_list(item, tag("Objs"));
    if (objects != nullptr && !objects->empty() && objects->front()) {
        const AfClassPtr definition = objects->front()->child_class(tag("FDeF"));
        const AfClassPtr colour = definition ? definition->child_class(tag("Colr")) : nullptr;
        if (const std::optional<std::array<float, 4>> rgba = read_rgba_color(colour.get())) {
            run.color = RgbColor{colour_byte((*rgba)[0]), colour_byte((*rgba)[1]), colour_byte((*rgba)[2])};
            opacity = std::clamp((*rgba)[3], 0.0f, 1.0f);
        }
    }
    // A layer has one opacity, so the first item's value is kept for it and those of later items
    // are not used.
    if (!story.any_item) {
        story.first_opacity = opacity;
    }
    story.any_item = true;
    // Leaving here, or finding no OtAt object below, keeps the capitals mode of the previous run.
    if (objects == nullptr) {
        return;
    }
    for (const AfClassPtr& object : *objects) {
        if (!object || object->tag != tag("OtAt")) {
            continue;
        }
        // An OtAt object replaces the mode completely, so one without an active capitals feature
        // switches back to normal.
        Capitals mode = Capitals::normal;
        if (const std::vector<AfClassPtr>* settings = class_list(*object, tag("Setn"))) {
            for (const AfClassPtr& setting : *settings) {
                if (!setting || setting->int_field(tag("Valu"), 0) == 0) {
                    continue;
                }
                const long long feature = setting->int_field(tag("Feat"), 0);
                if (feature == kAllCapitals) {
                    mode = Capitals::all;
                    // All capitals wins and ends the search. The unsupported features do not stop
                    // it, so an all-capitals setting further on can still take over.
                    break;
                }
                for (const char* name : {"smcp", "c2sc", "pcap", "c2pc", "unic", "titl"}) {
                    if (feature == static_cast<long long>(tag_of(name))) {
                        mode = Capitals::unsupported;
                    }
                }
            }
        }
        story.capitals = mode;
        break;
    }
}

// Adds one block to the story, with a newline before it if there is text already. Style runs go
// first, as they may change the letters in chars, then paragraph runs, and the finished text is
// appended last.
void read_block(Story& story, const AfClass& block) {
    if (!story.text.empty()) {
        story.text.push_back('\n');
        story.units += 1;
    }
    const AfClassPtr glyphs = block.child_class(tag("Glyp"));
    BlockText chars = decode_block(glyphs ? glyphs->string_field(tag("Utf8")) : std::string());
    // Number of characters in the block; the tables can be indexed from 0 up to and including this
    // value.
    const long long count = static_cast<long long>(chars.units.size()) - 1;
    // Taken after the newline was counted, so the block's positions start behind it.
    const std::int64_t base = story.units;
    const auto span_run = [&](psd::PsdTextStyleRun run, long long from, long long to) {
        if (story.capitals == Capitals::all) {
            upper_case(chars.bytes, chars.offsets[std::size_t(from)], chars.offsets[std::size_t(to)]);
        } else if (story.capitals == Capitals::unsupported && to > from) {
            story.unsupported_capitals = true;
        }
        run.start = static_cast<std::int32_t>(base + chars.units[std::size_t(from)]);
        run.length = static_cast<std::int32_t>(chars.units[std::size_t(to)] - chars.units[std::size_t(from)]);
        add_style_run(story.runs, std::move(run));
    };
    long long previous_end = 0;
    const AfClassPtr characters = block.child_class(tag("GAtt"));
    const std::vector<AfClassPtr>* runs = characters ? class_list(*characters, tag("Runs")) : nullptr;
    if (runs != nullptr) {
        for (const AfClassPtr& entry : *runs) {
            if (!entry) {
                continue;
            }
            // An entry stores where its run ends, and the start is the previous end. Indices 4 and
            // 10 give the ranges 0 to 4 and 4 to 10; a missing index means the end of the block.
            const long long end = entry->int_field(tag("Indx"), count);
            psd::PsdTextStyleRun run = story.style;
            if (const AfClassPtr item = entry->child_class(tag("Item"))) {
                read_character_settings(story, *item, run);
            }
            const long long from = std::min(previous_end, count);
            // Ends beyond the block are cut to count, and an end that goes backwards gives an
            // empty range, so the table lookups stay in bounds. Such an entry still passes its
            // style on.
            const long long to = std::min(std::max(end, from), count);
            story.style = run;
            span_run(std::move(run), from, to);
            previous_end = std::max(end, previous_end);
        }
    }
    // Characters after the last entry take the style carried so far, so a block without runs of
    // its own continues the one before.
    if (previous_end < count) {
        span_run(story.style, previous_end, count);
    }
    previous_end = 0;
    const AfClassPtr paragraphs = block.child_class(tag("PAtt"));
    const std::vector<AfClassPtr>* paragraph_runs = paragraphs ? class_list(*paragraphs, tag("Runs")) : nullptr;
    if (paragraph_runs != nullptr) {
        for (const AfClassPtr& entry : *paragraph_runs) {
            if (!entry) {
                continue;
            }
            const long long end = entry->int_field(tag("Indx"), count);
            const long long from = std::min(previous_end, count);
            // Limits the range in the same way as for style runs.
            const long long to = std::max(std::min(end, count), from);
            previous_end = std::max(end, previous_end);
            psd::PsdTextParagraphRun paragraph;
            paragraph.start = static_cast<std::int32_t>(base + chars.units[std::size_t(from)]);
            paragraph.length =
                static_cast<std::int32_t>(chars.units[std::size_t(to)] - chars.units[std::size_t(from)]);
            if (const AfClassPtr item = entry->child_class(tag("Item"))) {
                const std::vector<double> ints = item->vec_field(tag("Ints"));
                const long long code = ints.empty() || !std::isfinite(ints[0]) ? 0 : static_cast<long long>(ints[0]);
                if (story.first_align < 0) {
                    story.first_align = code;
                }
                std::vector<double> numbers = item->vec_field(tag("Doub"));
                for (double& v : numbers) {
                    // Limits measurements to 0..10000 and turns NaN into 0 before anything is
                    // computed from them.
                    v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 10000.0);
                }
                const auto at = [&](std::size_t i) { return i < numbers.size() ? numbers[i] : 0.0; };
                if (numbers.size() >= 4) {
                    paragraph.start_indent = at(2);
                    paragraph.end_indent = at(3);
                }
                // The source gives the first line's indent from the frame edge, while the run
                // wants it relative to the other lines. A start indent of 20 with a first line at
                // 5 becomes -15, a hanging indent.
                paragraph.first_line_indent = at(4) - paragraph.start_indent;
                if (numbers.size() >= 7) {
                    paragraph.space_before = at(5);
                    paragraph.space_after = at(6);
                }
                // The very first paragraph of the story gets no space above it.
                if (paragraph.start == 0) {
                    paragraph.space_before = 0;
                }
                // The two numberings swap 1 and 2; 3 stays, and other codes fall back to 0.
                paragraph.justification = code == 1 ? 2 : code == 2 ? 1 : code == 3 ? 3 : 0;
            }
            if (paragraph.length > 0) {
                story.paragraphs.push_back(std::move(paragraph));
            }
        }
    }
    // Has to wait until the style runs are done, because span_run upper-cases chars.bytes in
    // place.
    story.text += chars.bytes;
    story.units += chars.units.back();
}

}  // namespace

// Returns nullopt when the node cannot become a text layer: no blocks, blank text, no character
// item, no usable frame, or a matrix that shrinks it to almost nothing. The layer id is allocated
// after these checks, so a refusal does not use one up.
std::optional<Layer> build_text_layer(LayerBuildContext& context, const AfClass& node, const std::string& name) {
    const AfClassPtr story_node = node.child_class(tag("StSt"));
    const std::vector<AfClassPtr>* blocks = story_node ? class_list(*story_node, tag("Blok")) : nullptr;
    if (blocks == nullptr || blocks->empty()) {
        return std::nullopt;
    }
    Story story;
    // Starting style for the first run, used wherever its item leaves a setting out.
    story.style.font_family = "Arial";
    story.style.font_size = 12;
    story.style.color = RgbColor{0, 0, 0};
    story.style.faux_bold = false;
    story.style.faux_italic = false;
    for (const AfClassPtr& block : *blocks) {
        if (block) {
            read_block(story, *block);
        }
    }
    const AfClassPtr frame_data = node.child_class(tag("TxtH"));
    if (story.text.empty() || only_blank(story.text) || !story.any_item || story.runs.empty() || !frame_data) {
        return std::nullopt;
    }
    const std::vector<double> frame_box = frame_data->vec_field(tag("FrmB"));
    if (frame_box.size() != 4) {
        return std::nullopt;
    }
    const bool artistic = node.tag == tag("TxtA");
    // A copy, because the sizes in story.runs are rewritten further down while the layer-wide keys
    // are built from this run.
    const psd::PsdTextStyleRun first = story.runs.front();
    double size = rounded_size(first.font_size);
    double x0 = frame_box[0], y0 = frame_box[1], x1 = frame_box[2], y1 = frame_box[3];
    double ascent = frame_data->double_field(tag("ArtV"), 0);
    double scale = 1;
    bool rotation_notice = false;
    std::string xfrm_text;
    const Matrix m = node_xfrm(context, node);
    if (m.size() == 6) {
        const double a = m[0], b = m[1], c = m[2], d = m[3], e = m[4], f = m[5];
        // Lengths of the transformed x and y axes, that is, the scale along each. The matrix is
        // laid out by rows, with c and f as the translation.
        const double sx = std::hypot(a, d);
        const double sy = std::hypot(b, e);
        const double s = (sx + sy) / 2;
        // Negated so that a NaN scale is refused along with a tiny one.
        if (!(s >= 0.01)) {
            return std::nullopt;
        }
        // Counts as turned above 0.03 radians, about 1.7 degrees, or when the two scales differ by
        // more than 5 percent of their mean. Smaller deviations are treated as plain scaling.
        const bool turned = std::fabs(std::atan2(d, a)) > 0.03 || std::fabs(sx - sy) > 0.05 * s;
        // Turned artistic text keeps its frame and sizes unscaled and stores the whole matrix
        // instead. Scaling here as well would apply the matrix twice.
        if (artistic && turned) {
            for (std::size_t i = 0; i < 6; ++i) {
                xfrm_text += (i == 0 ? "" : " ") + fixed_six(m[i]);
            }
        } else {
            rotation_notice = turned;
            // Maps the four frame corners and takes the upright box around them. A 100 by 20 frame
            // turned by 90 degrees becomes 20 by 100.
            const double xs[4] = {x0, x1, x0, x1};
            const double ys[4] = {y0, y0, y1, y1};
            double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
            for (int i = 0; i < 4; ++i) {
                const double px = a * xs[i] + b * ys[i] + c;
                const double py = d * xs[i] + e * ys[i] + f;
                min_x = std::min(min_x, px);
                min_y = std::min(min_y, py);
                max_x = std::max(max_x, px);
                max_y = std::max(max_y, py);
            }
            x0 = min_x;
            y0 = min_y;
            x1 = max_x;
            y1 = max_y;
            scale = s;
            ascent *= sy;
        }
    }
    // Sizes are rounded before and after scaling, here and in the runs alike, so the layer's size
    // agrees with its first run. 12.4 at scale 1.5 gives 12 × 1.5 = 18, not 19.
    size = rounded_size(size * scale);
    for (psd::PsdTextStyleRun& run : story.runs) {
        run.font_size = rounded_size(std::round(run.font_size) * scale);
    }
    // Becomes true when some paragraph differs from the default layout. Paragraph data is written
    // only in that case.
    bool paragraph_settings = false;
    for (psd::PsdTextParagraphRun& paragraph : story.paragraphs) {
        paragraph.first_line_indent *= scale;
        paragraph.start_indent *= scale;
        paragraph.end_indent *= scale;
        paragraph.space_before *= scale;
        paragraph.space_after *= scale;
        paragraph_settings = paragraph_settings || paragraph.justification != 0 || paragraph.space_before > 0 ||
                             paragraph.space_after > 0 || paragraph.first_line_indent != 0 ||
                             paragraph.start_indent > 0 || paragraph.end_indent > 0;
    }
    Layer layer(context.document->allocate_layer_id(), name, LayerKind::pixel);
    auto& metadata = layer.metadata();
    metadata["velmor.text"] = story.text;
    metadata["velmor.text.font"] = first.font_family;
    metadata["velmor.text.size"] = std::to_string(static_cast<long long>(size));
    metadata["velmor.text.color"] = hex_colour(first.color);
    metadata["velmor.text.bold"] = first.faux_bold ? "true" : "false";
    metadata["velmor.text.italic"] = first.faux_italic ? "true" : "false";
    if (!artistic) {
        const auto side = [](double v) {
            // Limits the length to 1..1e9 before the conversion to an integer, so an empty or NaN
            // side still gives a box one unit wide.
            const double r = std::round(v);
            return std::to_string(static_cast<long long>(std::isnan(r) || r < 1 ? 1 : std::min(r, 1e9)));
        };
        metadata["velmor.text.flow"] = "box";
        metadata["velmor.text.box_width"] = side(x1 - x0);
        metadata["velmor.text.box_height"] = side(y1 - y0);
    }
    // A single style without paragraph settings is fully described by the keys above, so it needs
    // no run list.
    if (story.runs.size() > 1 || paragraph_settings) {
        metadata["velmor.text.runs"] = psd::serialize_velmor_text_runs(story.runs);
    }
    if (paragraph_settings) {
        metadata["velmor.text.paragraph_runs"] = psd::serialize_velmor_paragraph_runs(story.paragraphs);
    }
    // Alignment alone also calls for the HTML form, even with a single style run.
    if (story.runs.size() > 1 || story.first_align > 0) {
        metadata["velmor.text.html"] = psd::html_from_text_runs(story.text, story.runs, story.paragraphs);
    }
    metadata["velmor.af.pending_text_render"] = "1";
    // The frame keeps its fractions here, while the layer bounds below hold just its rounded
    // corner.
    metadata["velmor.af.text_frame"] = fixed_six(x0) + " " + fixed_six(y0) + " " + fixed_six(x1) + " " + fixed_six(y1);
    if (artistic && ascent > 0) {
        metadata["velmor.af.text_ascent"] = fixed_six(ascent);
    }
    if (story.first_align > 0) {
        metadata["velmor.af.text_align"] = std::to_string(story.first_align);
    }
    if (!xfrm_text.empty()) {
        metadata["velmor.af.text_xfrm"] = xfrm_text;
    }
    apply_common(context, node, layer, name);
    // Multiplies the opacity the layer already has, so it must come after apply_common; text at
    // 0.5 in a layer at 0.5 ends at 0.25.
    if (story.first_opacity < 1) {
        layer.set_opacity(layer.opacity() * story.first_opacity);
    }
    const auto position = [](double v) {
        const double r = std::round(v);
        return static_cast<int>(std::isnan(r) ? 0 : std::clamp(r, -1e9, 1e9));
    };
    // A one by one placeholder at the frame's corner, as no pixels exist yet. position limits the
    // value so that the conversion to int cannot overflow.
    layer.set_bounds(Rect{position(x0), position(y0), 1, 1});
    // Set only for text that is turned but was placed upright; artistic text with a stored matrix
    // does not raise it.
    if (rotation_notice) {
        context.notices->push_back("Layer '" + name + "': text rotation/shear is approximated (rendered axis-aligned)");
    }
    if (story.unsupported_capitals) {
        context.notices->push_back("Layer '" + name +
                                   "': small/petite caps text style is not supported; rendered as typed");
    }
    if (trace_enabled()) {
        trace("[af] text '%s': %zu style runs, %zu paragraph runs, align %lld\n", name.c_str(), story.runs.size(),
              story.paragraphs.size(), story.first_align);
        for (const psd::PsdTextStyleRun& run : story.runs) {
            trace("[af]   run %d+%d '%s' %.1f%s%s #%02x%02x%02x\n", run.start, run.length, run.font_family.c_str(),
                  run.font_size, run.faux_bold ? " bold" : "", run.faux_italic ? " italic" : "", run.color.r,
                  run.color.g, run.color.b);
        }
    }
    return layer;
}

}  // namespace velmor::af::detail
