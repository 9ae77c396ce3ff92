// SVG export: the layer walk that keeps groups and shape layers as elements
// and flattens everything SVG cannot express into embedded PNG images.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/edit/artboard_plain_groups.h"
#include "core/edit/artboards.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "core/model/pattern_store.h"
#include "core/model/smart_object_placement.h"
#include "core/vector/vector_compound.h"
#include "core/vector/vector_content.h"
#include "core/vector/vector_export.h"
#include "formats/css/css_blend_keyword.h"
#include "core/process/atomic_file.h"
#include "core/process/worker_pool.h"
#include "core/process/worker_threads.h"
#include "formats/file_bytes.h"
#include "formats/flatten.h"
#include "formats/svg/svg_reader.h"
#include "formats/svg/svg_values.h"

namespace velmor::svg {

namespace {

using detail::format_number;
namespace vx = velmor::vector_export;

// Opacities are stored as float, and widening one shows its error: 0.3f becomes 0.3000000119,
// which would be written with all those digits. Rounding to six decimals gives "0.3".
std::string rounded6(double value) { return format_number(std::round(value * 1000000.0) / 1000000.0); }

// The write callback of png_bytes; the io pointer is the vector that png_bytes handed to
// png_set_write_fn.
void append_png_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    try {
        out->insert(out->end(), data, data + size);
    } catch (...) {
        // Nothing may unwind through libpng; its error jump ends the write.
        png_error(png, "out of memory");
    }
}

// Memory needs no flush, but a null callback would make libpng fall back on its own, which takes
// the io pointer for a FILE.
void flush_nothing(png_structp) {}

// An error callback of libpng must not return. This one jumps to the setjmp in png_bytes, which
// cleans up and throws; the message is dropped.
void png_failed(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void png_warned(png_structp, png_const_charp) {}

// The part `box` of the pixels (all of them by default) as PNG.
std::vector<std::uint8_t> png_bytes(const PixelBuffer& pixels, std::optional<Rect> region = std::nullopt) {
    // The row code below steps four bytes per pixel, so other formats are turned away here. The
    // region is not checked: it must lie within the pixels.
    if (pixels.empty() || pixels.format() != PixelFormat::rgba8()) {
        throw std::runtime_error("SVG export can only embed RGBA images");
    }
    const Rect box = region.value_or(Rect{0, 0, pixels.width(), pixels.height()});
    std::vector<std::uint8_t> out;
    // Room for an incompressible image up front: growing by copies would hold
    // the old and the new buffer at once. Pages never written cost nothing.
    const std::size_t raw = (static_cast<std::size_t>(box.width) * 4 + 1) * static_cast<std::size_t>(box.height);
    // Each row has one filter byte before its pixels, so a box of 100 by 50 needs 401 * 50 = 20050
    // raw bytes, and 88092 are reserved. This comes before libpng's structures exist, so a failed
    // allocation here leaks none of them.
    out.reserve(raw + raw / 8 + 65536);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &png_failed, &png_warned);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // The order matters: setjmp needs a valid png, so the null tests come first. Every later
    // libpng error returns to this point with a nonzero value, and both pointers still hold what
    // they held, as they are not changed after the setjmp.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("Could not encode an embedded PNG for SVG export");
    }
    png_set_write_fn(png, &out, &append_png_bytes, &flush_nothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(box.width), static_cast<png_uint_32>(box.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = box.y; y < box.y + box.height; ++y) {
        // Starting the row at box.x cuts the left side; the width given in the header cuts the
        // right side.
        png_write_row(png, pixels.row(y).data() + static_cast<std::size_t>(box.x) * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Tiles read from PSD files are RGB; the image embeds them opaque.
PixelBuffer rgba_tile(const PixelBuffer& tile) {
    // RGBA tiles pass through unchanged. So do other formats, which png_bytes then refuses.
    if (tile.format() != PixelFormat::rgb8()) {
        return tile;
    }
    PixelBuffer out(tile.width(), tile.height(), PixelFormat::rgba8());
    for (int y = 0; y < tile.height(); ++y) {
        const std::span<const std::uint8_t> from = tile.row(y);
        const std::span<std::uint8_t> to = out.row(y);
        for (int x = 0; x < tile.width(); ++x) {
            // Source pixels take three bytes and target pixels four: pixel 2 is read from bytes 6
            // to 8 and written to bytes 8 to 11.
            const std::size_t i = static_cast<std::size_t>(x);
            to[i * 4] = from[i * 3];
            to[i * 4 + 1] = from[i * 3 + 1];
            to[i * 4 + 2] = from[i * 3 + 2];
            to[i * 4 + 3] = 255;
        }
    }
    return out;
}

// Standard base64 with padding, so the length is a multiple of four. Each three bytes form a
// 24-bit number that is cut into four 6-bit alphabet indexes.
std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 5 bytes give 7 / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Adding to i, rather than taking 2 from the size, keeps the unsigned test right for inputs
    // shorter than two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes are left. The missing ones count as zero bits and show as '=': the single
    // byte 0xFF gives indexes 63 and 48, so "/w==".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (two ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += two ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A handle lying on its anchor does not bend the segment. Both axes must agree.
bool retracted(double anchor_x, double anchor_y, double handle_x, double handle_y) {
    return std::abs(handle_x - anchor_x) < 1e-10 && std::abs(handle_y - anchor_y) < 1e-10;
}

// Writes the step from a to b and relies on the current point being a already. It is a line when
// a's outgoing and b's incoming handle are both retracted; one handle pulled out is enough to make
// it a cubic curve, written as the two handles and then the end point.
void segment(std::string& out, const PathAnchor& a, const PathAnchor& b) {
    if (retracted(a.x, a.y, a.out_x, a.out_y) && retracted(b.x, b.y, b.in_x, b.in_y)) {
        out += 'L' + format_number(b.x) + ' ' + format_number(b.y);
        return;
    }
    out += 'C' + format_number(a.out_x) + ' ' + format_number(a.out_y) + ' ' + format_number(b.in_x) + ' ' +
           format_number(b.in_y) + ' ' + format_number(b.x) + ' ' + format_number(b.y);
}

// The anchors (0,0), (10,0) and (0,10), closed and without handles, give "M0 0L10 0L0 10Z". A
// subpath without anchors gives no text, and a single anchor gets no Z even when closed.
std::string subpath_data(const PathSubpath& subpath) {
    const std::vector<PathAnchor>& anchors = subpath.anchors;
    if (anchors.empty()) {
        return {};
    }
    std::string out = 'M' + format_number(anchors.front().x) + ' ' + format_number(anchors.front().y);
    for (std::size_t i = 1; i < anchors.size(); ++i) {
        segment(out, anchors[i - 1], anchors[i]);
    }
    if (subpath.closed && anchors.size() >= 2) {
        const PathAnchor& last = anchors.back();
        const PathAnchor& first = anchors.front();
        // Z draws a straight line back to the start by itself, so the closing segment is written
        // out just when it is curved.
        if (!(retracted(last.x, last.y, last.out_x, last.out_y) &&
              retracted(first.x, first.y, first.in_x, first.in_y))) {
            segment(out, last, first);
        }
        out += 'Z';
    }
    return out;
}

// All subpaths go into one path string, which lets the even-odd rule of the element cut holes
// where they overlap.
std::string path_data(const VectorPath& path) {
    std::string out;
    for (const PathSubpath& subpath : path.subpaths) {
        if (!out.empty()) {
            out += ' ';
        }
        out += subpath_data(subpath);
    }
    return out;
}

// Two lower-case digits per channel: 255, 128, 0 becomes "#ff8000", which with its terminating
// zero fills the eight characters.
std::string hex_color(const RgbColor& color) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(color.r), static_cast<unsigned>(color.g),
                  static_cast<unsigned>(color.b));
    return text;
}

bool is_group(const Layer& layer) { return layer.kind() == LayerKind::group; }
bool is_text(const Layer& layer) { return layer.kind() == LayerKind::text || layer_is_text(layer); }
bool is_smart(const Layer& layer) {
    return layer.kind() == LayerKind::smart_object || layer_is_smart_object(layer);
}

// A raster layer mask that changes what is drawn: written as an SVG mask.
bool has_live_raster_mask(const Layer& layer) {
    // A mask without pixels counts as no mask here, whatever its default colour.
    return layer.mask().has_value() && !layer.mask()->disabled && !layer.mask()->pixels.empty();
}

// An SVG mask holds the stored pixels only: a mask drawn with a density or a
// feather keeps its look on the image road.
bool raster_mask_expressible(const Layer& layer) {
    // A layer without a live mask passes. A density of 128, say, sends the layer to be rasterized,
    // even if all else about it could be written as vectors.
    return !has_live_raster_mask(layer) || (layer.mask()->density == 255 && layer.mask()->feather <= 0.0001);
}

// Checks that the path still fills the box the live parameters describe, to about half a pixel per
// side: with left at 10, a path starting at 10.4 passes and one at 10.6 does not. No bounds means
// no match.
bool near_box(const std::optional<VectorPathBounds>& bounds, const LiveShapeParams& shape) {
    const auto near = [](double a, double b) { return std::abs(a - b) <= 0.51; };
    return bounds && near(bounds->min_x, shape.left) && near(bounds->min_y, shape.top) &&
           near(bounds->max_x, shape.right) && near(bounds->max_y, shape.bottom);
}

// Compares the six numbers of the shape's transform with the identity, allowing for rounding
// noise.
bool untransformed(const LiveShapeParams& shape) {
    constexpr std::array<double, 6> kIdentity{1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
    for (std::size_t i = 0; i < 6; ++i) {
        if (std::abs(shape.transform[i] - kIdentity[i]) > 1e-9) {
            return false;
        }
    }
    return true;
}

// Writes one document in two phases. The walk (the emit functions) fills defs_ with definitions,
// pieces_ with text and raster places in file order, and jobs_ with the layers to flatten;
// stream_pieces then sends it all out. The document is held by reference and must outlive the
// writer. In a dry run the walk takes the same decisions but encodes no images. Counters and used
// ids are not reset, so a writer is good for one run.
class Writer {
public:
    Writer(const Document& document, std::vector<std::string>* warnings, bool dry_run,
           std::vector<BakedContent>* baked)
        : document_(document), warnings_(warnings), dry_run_(dry_run), baked_(baked) {}

    // Walks the document, then hands the file to `sink` piece by piece: the
    // raster runs are flattened and encoded a few at a time on the worker
    // pool while the text before them is written.
    void run(const std::function<void(std::string_view)>& sink) {
        // The depth is the indent in spaces, so the top elements sit two in from the root.
        emit_siblings(document_.layers(), 2);
        // Text after the last raster run is still in body_; without this it would be missing from
        // the file.
        flush_text();
        const std::string w = std::to_string(document_.width());
        const std::string h = std::to_string(document_.height());
        // The head can be put together no sooner, as the definitions it holds are found during the
        // walk.
        std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        head += "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                "version=\"1.1\" width=\"" +
                w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + ' ' + h + "\">\n";
        if (!defs_.empty()) {
            head += "  <defs>" + defs_ + "</defs>\n";
        }
        // Definitions may hold large embedded images and are already copied into the head, so
        // their memory is given back before encoding starts.
        defs_.clear();
        defs_.shrink_to_fit();
        sink(head);
        stream_pieces(sink);
        sink("</svg>\n");
    }

private:
    // The body as text and raster runs, in file order; the text marks each
    // element id with kIdMark, named in id_names_ (raster runs take theirs too).
    static constexpr char kIdMark = '\x01';
    // Either text, with a job of -1, or a place for the raster run with that index in jobs_.
    struct Piece {
        std::string text;
        int job = -1;
    };
    // Owns copies of its layers, so that a worker can flatten them apart from the document. The
    // style is what the image element carries, not what is drawn into its pixels.
    struct RasterJob {
        std::vector<Layer> layers;
        std::string style;
        int depth = 0;
    };

    // Normal is accepted by name, whether or not the keyword table has text for it.
    static bool blend_expressible(BlendMode mode) {
        return !css::blend_keyword(mode).empty() || mode == BlendMode::normal;
    }

    // Defaults are left out, so a visible, opaque layer with no blend keyword gives an empty
    // string and the callers then write no style at all. A hidden one at half opacity gives
    // "display:none;opacity:0.5;".
    static std::string layer_style_css(const Layer& layer) {
        std::string css;
        if (!layer.visible()) {
            css += "display:none;";
        }
        const double opacity = layer.opacity();
        if (std::abs(opacity - 1.0) > 0.0001) {
            css += "opacity:" + rounded6(opacity) + ';';
        }
        const std::string_view keyword = css::blend_keyword(layer.blend_mode());
        if (!keyword.empty()) {
            css += "mix-blend-mode:" + std::string(keyword) + ';';
        }
        return css;
    }

    // The same text is added once, also when the caller's list held it already. A null list drops
    // warnings.
    void add_warning(const std::string& text) {
        if (warnings_ == nullptr) {
            return;
        }
        for (const std::string& existing : *warnings_) {
            if (existing == text) {
                return;
            }
        }
        warnings_->push_back(text);
    }

    // Unlike warnings, entries are not merged: two layers of the same name give two.
    void bake(BakedContentKind kind, const std::string& name) {
        if (baked_ != nullptr) {
            baked_->push_back(BakedContent{kind, name});
        }
    }

    // An element id made when the file is streamed, in document order, as
    // a raster run that draws nothing takes none.
    std::string deferred_id(std::string_view name) {
        // Names are queued in the order of calls, and stream_pieces hands them out in the order of
        // marks and runs. Each call must therefore put exactly one mark into the file text, and
        // the marks must appear in call order.
        id_names_.emplace_back(name);
        return std::string(1, kIdMark);
    }

    // Closes the current text so that a raster run can follow it. The clear is needed because a
    // moved-from string has no promised content.
    void flush_text() {
        if (!body_.empty()) {
            pieces_.push_back(Piece{std::move(body_), -1});
            body_.clear();
        }
    }

    // One raster run flattened, cut to what it draws and encoded as PNG.
    struct EncodedRun {
        // Unset when the run has no visible pixel; png is then empty and no element is written.
        std::optional<Rect> box;
        std::vector<std::uint8_t> png;
    };

    // Runs on a worker thread. It changes nothing but its own job, whose layers it moves out, so
    // each job can be encoded once. The temporary document has the full canvas size, which makes
    // the box found in it valid in file coordinates, and it takes over the patterns and the global
    // light because layers may depend on both.
    EncodedRun encode_run(RasterJob& job) const {
        Document flat(document_.width(), document_.height(), PixelFormat::rgba8());
        flat.metadata().pattern_store = document_.metadata().pattern_store;
        flat.set_global_light(document_.metadata().global_light);
        for (Layer& layer : job.layers) {
            flat.add_layer(std::move(layer));
        }
        job.layers.clear();
        EncodedRun out;
        PixelBuffer pixels = flatten_document_rgba8(flat);
        // The layers are dropped before the PNG is made, so they and the compressed data need not
        // be in memory together.
        flat.layers().clear();
        out.box = vx::opaque_bounds(pixels);
        if (out.box) {
            out.png = png_bytes(pixels, *out.box);
        }
        return out;
    }

    void stream_pieces(const std::function<void(std::string_view)>& sink) {
        // As many runs in flight as there are workers; each holds its
        // flattened canvas only while it encodes.
        const std::size_t window = static_cast<std::size_t>(std::max(1, hardware_worker_threads()));
        // Index into id_names_, moved on by each mark and by each raster run.
        std::size_t next_id = 0;
        std::size_t window_start = 0;
        std::vector<EncodedRun> encoded;
        std::unique_ptr<WorkerBatch> batch;
        for (Piece& piece : pieces_) {
            // The text is sent in stretches between marks, with a freshly made id in place of each
            // mark. With a mark between "a" and "b" the sink gets "a", the id, then "b".
            if (piece.job < 0) {
                std::size_t from = 0;
                for (std::size_t at = piece.text.find(kIdMark); at != std::string::npos;
                     at = piece.text.find(kIdMark, from)) {
                    sink(std::string_view(piece.text).substr(from, at - from));
                    sink(unique_id(id_names_.at(next_id++)));
                    from = at + 1;
                }
                sink(std::string_view(piece.text).substr(from));
                // Text that has been sent is freed at once, as the remaining runs may still take a
                // long time.
                piece.text.clear();
                piece.text.shrink_to_fit();
                continue;
            }
            const auto job = static_cast<std::size_t>(piece.job);
            // Jobs come in rising order, so the first one past the window starts the next batch.
            // With ten jobs and a window of four, batches start at 0, 4 and 8 and hold 4, 4 and 2
            // runs.
            if (batch == nullptr || job >= window_start + encoded.size()) {
                // The old batch's task writes into encoded, so the batch is let go before that
                // vector is refilled.
                batch.reset();
                window_start = job;
                encoded.assign(std::min(window, jobs_.size() - job), EncodedRun{});
                // The task takes job by value, since that variable ends with this turn of the
                // loop, but encoded by reference, since it outlives the batch and collects the
                // results.
                batch = std::make_unique<WorkerBatch>(
                    WorkerPool::process(), static_cast<int>(encoded.size()),
                    [this, &encoded, job](int i) { encoded[static_cast<std::size_t>(i)] = encode_run(jobs_[job + i]); });
            }
            const int index = static_cast<int>(job - window_start);
            // Waits for this run alone; later ones in the window go on while it is written. A
            // failure on a worker is thrown again here, on the writing thread.
            if (const std::exception_ptr failure = batch->wait(index)) {
                std::rethrow_exception(failure);
            }
            // Moved out so that the PNG is freed at the end of this turn and not with the whole
            // window.
            EncodedRun run = std::move(encoded[static_cast<std::size_t>(index)]);
            const RasterJob& raster = jobs_[job];
            // Counted before the test for an empty run: its queued name must be stepped over, or
            // every later element would get its predecessor's name.
            ++next_id;
            if (!run.box) {
                continue;
            }
            const Rect& box = *run.box;
            std::string line(static_cast<std::size_t>(raster.depth), ' ');
            // The image data goes out twice, as href for SVG 2 readers and as xlink:href for those
            // of SVG 1.1.
            line += "<image id=\"" + unique_id(id_names_.at(next_id - 1)) + "\" x=\"" + std::to_string(box.x) +
                    "\" y=\"" + std::to_string(box.y) + "\" width=\"" + std::to_string(box.width) + "\" height=\"" +
                    std::to_string(box.height) + "\" href=\"data:image/png;base64,";
            sink(line);
            sink_base64(sink, run.png);
            sink("\" xlink:href=\"data:image/png;base64,");
            sink_base64(sink, run.png);
            std::string end = "\"";
            if (!raster.style.empty()) {
                end += " style=\"" + raster.style + '"';
            }
            sink(end + "/>\n");
        }
    }

    static void sink_base64(const std::function<void(std::string_view)>& sink, std::span<const std::uint8_t> bytes) {
        // Whole groups of three bytes per piece, so the pieces join into one text.
        constexpr std::size_t kPiece = std::size_t{3} << 20;
        // A full piece is 3145728 bytes and gives 4194304 characters. As that is a multiple of
        // three, padding can appear in the last piece alone.
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            sink(base64(bytes.subspan(at, std::min(kPiece, bytes.size() - at))));
        }
    }

    // Turns a layer name into an id not yet given out. It works byte by byte, so a letter of two
    // UTF-8 bytes becomes two underscores. Results depend on the order of calls, since the first
    // taker of a name keeps it plain.
    std::string unique_id(std::string_view name) {
        std::string id;
        for (const char c : name) {
            const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                              c == '-' || c == '_' || c == '.';
            id += keep ? c : '_';
        }
        std::size_t lead = 0;
        // An XML name may contain a hyphen or a point but not begin with one.
        while (lead < id.size() && (id[lead] == '-' || id[lead] == '.')) {
            ++lead;
        }
        id.erase(0, lead);
        // Nor may it begin with a digit: "1st" becomes "layer-1st", and a name with nothing usable
        // left becomes "layer-".
        if (id.empty() || (id.front() >= '0' && id.front() <= '9')) {
            id = "layer-" + id;
        }
        // The definition families keep their ids: url(#grad1) must never bind to a layer.
        if (reserved_definition_id(id) || !used_ids_.insert(id).second) {
            // Numbers start at 2 and go up to the first free one: a second "Sky" becomes "Sky_2",
            // or "Sky_3" if some layer already took "Sky_2". A reserved "grad1" becomes "grad1_2",
            // which the reserved pattern does not match.
            for (int n = 2;; ++n) {
                std::string candidate = id + '_' + std::to_string(n);
                if (used_ids_.insert(candidate).second) {
                    return candidate;
                }
            }
        }
        return id;
    }

    // Matches a family name followed by one or more digits and nothing else: "grad12" is reserved,
    // "grad", "gradient" and "grad1a" are not.
    static bool reserved_definition_id(std::string_view id) {
        for (const std::string_view family : {"grad", "pat", "clip", "mask"}) {
            if (id.size() > family.size() && id.substr(0, family.size()) == family &&
                id.find_first_not_of("0123456789", family.size()) == std::string_view::npos) {
                return true;
            }
        }
        return false;
    }

    // The tests that keep a lone shape layer an element.
    bool vector_ready(const Layer& layer) const {
        // Must stay the first test, because the code below dereferences the shape content on the
        // strength of it.
        if (!vx::shape_layer_exportable_as_vector(layer, document_.metadata().pattern_store)) {
            return false;
        }
        const VectorShapeContent& content = *layer.vector_shape();
        // An inside stroke is made by clipping to the shape's own path, which takes up the
        // element's one clip-path attribute. A vector mask would need the same attribute, so a
        // layer with both is rasterized.
        if (content.stroke.enabled && content.stroke.alignment == VectorStrokeAlignment::inside &&
            layer.vector_mask() != nullptr) {
            return false;
        }
        // A disabled mask would need its own switch; the image road draws without it.
        return !(layer.mask().has_value() && layer.mask()->disabled) && raster_mask_expressible(layer);
    }

    // Concerns the group's own element; its children are judged one by one when emit_group walks
    // them.
    bool group_ready(const Layer& layer) const {
        return vx::group_exportable(layer) && raster_mask_expressible(layer);
    }

    // Writes one list of siblings, bottom first. A barrier unit cannot be kept apart from what
    // lies below it, so everything up to the last barrier becomes one flattened image and the
    // units above it are written one by one.
    void emit_siblings(const std::vector<Layer>& layers, int depth) {
        const std::vector<vx::Unit> units = vx::build_units(layers);
        const std::function<bool(BlendMode)> expressible = &Writer::blend_expressible;
        // One past the last barrier, or 0 if there is none. With barriers at units 1 and 3 of five
        // it is 4: units 0 to 3 are merged and unit 4 stands alone.
        std::size_t last = 0;
        for (std::size_t i = 0; i < units.size(); ++i) {
            if (vx::unit_is_barrier(layers, units[i], expressible)) {
                last = i + 1;
            }
        }
        if (last != 0) {
            // A unit can span several layers, so the unit index is turned into a layer index here.
            const std::size_t end = units[last - 1].end;
            std::vector<Layer> copies(layers.begin(), layers.begin() + static_cast<std::ptrdiff_t>(end));
            std::string names;
            for (const Layer& layer : copies) {
                names += (names.empty() ? "" : ", ") + layer.name();
            }
            add_warning(
                "Merged into one flattened image for SVG export (adjustment layers or unsupported blend modes): " +
                names);
            bake_merged_chunk(layers, end);
            // No style is passed, since each merged layer's opacity and blend mode take effect in
            // the flattening itself.
            emit_raster_chunk(std::move(copies), "Merged", {}, depth);
        }
        for (std::size_t u = last; u < units.size(); ++u) {
            const vx::Unit& unit = units[u];
            const Layer& layer = layers[unit.begin];
            const std::span<const Layer> span(layers.data() + unit.begin, unit.end - unit.begin);
            // More than one layer means a base with the layers clipped to it, which is kept as a
            // single picture.
            if (span.size() > 1) {
                emit_raster_unit(span, depth);
            } else if (is_group(layer)) {
                if (group_ready(layer)) {
                    emit_group(layer, depth);
                } else {
                    emit_raster_unit(span, depth);
                }
            } else if (!vector_ready(layer)) {
                emit_raster_unit(span, depth);
            } else {
                emit_vector_layer(layer, depth);
            }
        }
    }

    void emit_group(const Layer& layer, int depth) {
        const std::string indent(static_cast<std::size_t>(depth), ' ');
        std::string line = indent + "<g id=\"" + deferred_id(layer.name()) + '"' + masking_attributes(layer, nullptr);
        std::string css = layer_style_css(layer);
        // Other groups blend their children apart from what is below, which SVG does just when
        // told to isolate. A pass-through group must not be isolated, but an opacity below 1
        // isolates it anyway, hence the warning.
        if (layer.blend_mode() != BlendMode::pass_through) {
            css += "isolation:isolate;";
        } else if (std::abs(static_cast<double>(layer.opacity()) - 1.0) > 0.0001) {
            add_warning("Pass-through group opacity is approximated (SVG group opacity isolates the group)");
        }
        if (!css.empty()) {
            line += " style=\"" + css + '"';
        }
        // The opening tag goes into body_ before the children are walked, as a rasterized child
        // flushes the text so far and must come after the tag.
        body_ += line + ">\n";
        emit_siblings(layer.children(), depth + 2);
        body_ += indent + "</g>\n";
    }

    // Reports each layer of a merged run under the first reason that fits. The order of the tests
    // is the ranking: an adjustment layer is reported as one even if its blend mode cannot be
    // written either. Layers that could have stayed elements and were merely caught below a
    // barrier are reported as merged.
    void bake_merged_chunk(const std::vector<Layer>& layers, std::size_t count) {
        if (baked_ == nullptr) {
            return;
        }
        const std::function<bool(BlendMode)> expressible = &Writer::blend_expressible;
        for (std::size_t i = 0; i < count; ++i) {
            const Layer& layer = layers[i];
            const BlendMode mode = layer.blend_mode();
            if (layer.kind() == LayerKind::adjustment) {
                bake(BakedContentKind::adjustment_layer, layer.name());
            } else if (mode != BlendMode::pass_through && !blend_expressible(mode)) {
                bake(BakedContentKind::blend_mode, layer.name());
            } else if (is_text(layer)) {
                bake(BakedContentKind::text_layer, layer.name());
            } else if (is_smart(layer)) {
                bake(BakedContentKind::smart_object, layer.name());
            } else if (is_group(layer)) {
                if (!group_ready(layer)) {
                    bake(BakedContentKind::group, layer.name());
                } else if (mode != BlendMode::pass_through) {
                    // A group that is not pass-through is reported as a whole, without a look at
                    // its children.
                    bake(BakedContentKind::merged, layer.name());
                } else if (vx::unit_is_barrier(layers, vx::Unit{i, i + 1}, expressible)) {
                    // The group itself is fine but something in it is the barrier, so its children
                    // are reported in its place and the cause shows up by name.
                    bake_merged_chunk(layer.children(), layer.children().size());
                } else {
                    bake(BakedContentKind::merged, layer.name());
                }
            } else if (layer_is_vector_shape(layer)) {
                bake(vector_ready(layer) ? BakedContentKind::merged : BakedContentKind::shape_layer, layer.name());
            } else {
                bake(BakedContentKind::pixel_layer, layer.name());
            }
        }
    }

    void emit_raster_unit(std::span<const Layer> unit, int depth) {
        std::vector<Layer> copies(unit.begin(), unit.end());
        Layer& base_copy = copies.front();
        // The base's visibility, opacity and blend mode are written as CSS on the image element,
        // so the copy is drawn without them. Otherwise an opacity of 0.5 would act twice and show
        // as 0.25, and a hidden layer would flatten to nothing instead of being kept with
        // display:none.
        base_copy.set_visible(true);
        base_copy.set_opacity(1.0f);
        base_copy.set_blend_mode(BlendMode::normal);
        // Refers to the original layer, which still has the values that were reset on the copy and
        // stays valid when the copies are moved away.
        const Layer& base = unit.front();
        const std::string& name = base.name();
        if (unit.size() >= 2) {
            add_warning("Clipping-mask group '" + name + "' was rasterized for SVG export");
            bake(BakedContentKind::clipping_group, name);
        } else if (is_group(base)) {
            add_warning("Group '" + name + "' was rasterized for SVG export");
            bake(BakedContentKind::group, name);
        } else if (layer_is_vector_shape(base)) {
            add_warning("Shape layer '" + name + "' uses features SVG cannot express and was rasterized");
            bake(BakedContentKind::shape_layer, name);
        } else if (is_text(base)) {
            add_warning("Text layer '" + name + "' was rasterized for SVG export");
            bake(BakedContentKind::text_layer, name);
        } else if (is_smart(base)) {
            // Smart objects and pixel layers are reported without a warning, unlike the kinds
            // above.
            bake(BakedContentKind::smart_object, name);
        } else {
            bake(BakedContentKind::pixel_layer, name);
        }
        emit_raster_chunk(std::move(copies), name, layer_style_css(base), depth);
    }

    // Queues the layers for flattening and does no pixel work itself. A dry run stops here; its
    // callers have made their reports by then.
    void emit_raster_chunk(std::vector<Layer> layers, std::string_view name, const std::string& style, int depth) {
        if (dry_run_) {
            return;
        }
        // The order keeps the file in step: earlier text is closed first, then name and piece are
        // queued together, so that stream_pieces finds the name when it reaches the run.
        flush_text();
        id_names_.emplace_back(name);
        // The size before the push is the index the job is about to get.
        pieces_.push_back(Piece{{}, static_cast<int>(jobs_.size())});
        jobs_.push_back(RasterJob{std::move(layers), style, depth});
    }

    // Gives the value of a fill or stroke attribute. For gradients and patterns it also adds a
    // definition to defs_, and each call adds a new one, so callers keep the text when several
    // elements share a paint.
    std::string paint(const VectorFill& fill, const VectorPath& path) {
        switch (fill.kind) {
        case VectorFillKind::solid: return hex_color(fill.color);
        case VectorFillKind::gradient: return gradient_paint(fill, path);
        case VectorFillKind::pattern: return pattern_paint(fill);
        default: return "none";
        }
    }

    // The value is written as it stands, without escaping, so it must hold no quotes or markup
    // characters.
    static std::string attribute(std::string_view name, const std::string& value) {
        return ' ' + std::string(name) + "=\"" + value + '"';
    }

    std::string gradient_paint(const VectorFill& fill, const VectorPath& path) {
        const std::string id = "grad" + std::to_string(++gradient_counter_);
        // The geometry is worked out for this path on this canvas, in canvas units, which is why
        // the definition uses userSpaceOnUse and is not shared between shapes.
        const vx::GradientExportGeometry geometry =
            vx::gradient_export_geometry(fill.gradient, path, document_.width(), document_.height());
        // Every type but radial is written as a linear gradient.
        const bool radial = fill.gradient.type == LayerStyleGradientType::radial;
        std::string out;
        if (radial) {
            out = "<radialGradient" + attribute("id", id) + attribute("gradientUnits", "userSpaceOnUse") +
                  attribute("cx", format_number(geometry.center_x)) + attribute("cy", format_number(geometry.center_y)) +
                  attribute("r", format_number(geometry.radius)) + '>';
        } else {
            out = "<linearGradient" + attribute("id", id) + attribute("gradientUnits", "userSpaceOnUse") +
                  attribute("x1", format_number(geometry.x1)) + attribute("y1", format_number(geometry.y1)) +
                  attribute("x2", format_number(geometry.x2)) + attribute("y2", format_number(geometry.y2));
            if (geometry.reflected) {
                out += attribute("spreadMethod", "reflect");
            }
            out += '>';
        }
        for (const vx::GradientExportStop& stop : vx::gradient_export_stops(fill.gradient)) {
            out += "<stop" + attribute("offset", format_number(stop.position)) +
                   attribute("stop-color", hex_color(stop.color));
            // Full opacity is the default and is left out; the float is rounded so that it does
            // not show its binary error.
            if (stop.opacity < 0.9999f) {
                out += attribute("stop-opacity", rounded6(static_cast<double>(stop.opacity)));
            }
            out += "/>";
        }
        out += radial ? "</radialGradient>" : "</linearGradient>";
        defs_ += out;
        return "url(#" + id + ')';
    }

    std::string pattern_paint(const VectorFill& fill) {
        const PatternResource* pattern = document_.metadata().pattern_store.find(fill.pattern_id);
        // A tile that cannot be drawn becomes a plain gray and a warning, so the shape itself
        // stays visible and no definition is made.
        if (pattern == nullptr || pattern->pixels.empty() || pattern_tile_is_unrenderable(pattern->pixels)) {
            add_warning("A pattern fill's tile was missing and exported as gray");
            return "#808080";
        }
        const std::string id = "pat" + std::to_string(++pattern_counter_);
        // The clamp keeps the tile from shrinking to nothing. A 64 pixel tile at scale 0.5 repeats
        // every 32 units.
        const double scale = std::clamp(fill.pattern_scale, 0.01, 100.0);
        const std::string w = format_number(pattern->pixels.width() * scale);
        const std::string h = format_number(pattern->pixels.height() * scale);
        std::string transform;
        // Translation comes first in the list and is outermost, so the tiles turn about the offset
        // point. The angle is negated because positive angles in SVG turn clockwise on screen.
        if (std::abs(fill.pattern_offset_x) > 1e-9 || std::abs(fill.pattern_offset_y) > 1e-9) {
            transform = "translate(" + format_number(fill.pattern_offset_x) + ' ' +
                        format_number(fill.pattern_offset_y) + ')';
        }
        if (std::abs(fill.pattern_angle) > 1e-9) {
            transform += (transform.empty() ? "" : " ") + std::string("rotate(") + format_number(-fill.pattern_angle) +
                         ')';
        }
        if (fill.pattern_linked) {
            add_warning("A layer-linked pattern fill was exported anchored to the document origin");
        }
        std::string out = "<pattern" + attribute("id", id) + attribute("patternUnits", "userSpaceOnUse") +
                          attribute("width", w) + attribute("height", h);
        if (!transform.empty()) {
            out += attribute("patternTransform", transform);
        }
        // A dry run still returns a valid reference but skips the costly encoding of the tile.
        if (dry_run_) {
            defs_ += out + "/>";
            return "url(#" + id + ')';
        }
        // Each tile is encoded once per file, however many paints use it.
        auto [cached, added] = tile_texts_.try_emplace(pattern->id);
        if (added) {
            cached->second = "data:image/png;base64," + base64(png_bytes(rgba_tile(pattern->pixels)));
        }
        // The image is stretched to exactly the size of the tile; with its aspect ratio kept,
        // rounding of width and height could leave gaps.
        out += "><image" + attribute("width", w) + attribute("height", h) + attribute("href", cached->second) +
               attribute("xlink:href", cached->second) + attribute("preserveAspectRatio", "none") + "/></pattern>";
        defs_ += out;
        return "url(#" + id + ')';
    }

    // SVG centres a stroke on its path. For inside and outside strokes the width is doubled and
    // the unwanted half hidden: a width of 3 is written as 6, which leaves 3 on the wanted side.
    // The data attributes record the alignment and the true width, which the doubled number alone
    // does not tell.
    std::string stroke_attributes(const VectorStroke& stroke, const VectorPath& path) {
        if (!stroke.enabled) {
            return {};
        }
        const bool aligned = stroke.alignment != VectorStrokeAlignment::center;
        std::string out = " stroke=\"" + paint(stroke.paint, path) + "\" stroke-width=\"" +
                          format_number(aligned ? stroke.width * 2.0 : stroke.width) + '"';
        if (aligned) {
            out += std::string(" data-velmor-stroke-align=\"") +
                   (stroke.alignment == VectorStrokeAlignment::inside ? "inside" : "outside") +
                   "\" data-velmor-stroke-width=\"" + format_number(stroke.width) + '"';
        }
        // The stroke is painted first and the fill then covers its inner half. Inside strokes are
        // cut by the clip path from masking_attributes instead.
        if (stroke.alignment == VectorStrokeAlignment::outside) {
            out += " paint-order=\"stroke\"";
        }
        static constexpr const char* kCaps[] = {"butt", "round", "square"};
        static constexpr const char* kJoins[] = {"miter", "round", "bevel"};
        // The remainder keeps the index within the three names; the enum order must match the
        // order of the tables.
        out += std::string(" stroke-linecap=\"") + kCaps[static_cast<int>(stroke.cap) % 3] + '"';
        out += std::string(" stroke-linejoin=\"") + kJoins[static_cast<int>(stroke.join) % 3] + '"';
        // 4 is SVG's own default, so that value is left out.
        if (std::abs(stroke.miter_limit - 4.0) > 0.0001) {
            out += " stroke-miterlimit=\"" + format_number(stroke.miter_limit) + '"';
        }
        if (stroke.opacity < 0.9999) {
            out += " stroke-opacity=\"" + rounded6(stroke.opacity) + '"';
        }
        if (!stroke.dashes.empty()) {
            std::string dashes;
            for (const double dash : stroke.dashes) {
                // Dash lengths are stored as multiples of the stroke width: 2 at a width of 3 is
                // written as 6. The true width is used even where the written width is doubled,
                // and likewise for the offset.
                dashes += (dashes.empty() ? "" : " ") + format_number(dash * stroke.width);
            }
            out += " stroke-dasharray=\"" + dashes + '"';
            if (std::abs(stroke.dash_offset) > 1e-9) {
                out += " stroke-dashoffset=\"" + format_number(stroke.dash_offset * stroke.width) + '"';
            }
        }
        return out;
    }

    // Writes clip and mask definitions to defs_ and returns the attributes that refer to them.
    // Callers pass null content when no clip for an inside stroke is wanted.
    std::string masking_attributes(const Layer& layer, const VectorShapeContent* content) {
        std::string out;
        // Cutting at the shape's own outline leaves the inner half of the doubled stroke. This
        // takes the place of the vector mask, which such a layer does not have once vector_ready
        // has passed it.
        if (content != nullptr && content->stroke.enabled &&
            content->stroke.alignment == VectorStrokeAlignment::inside) {
            const std::string clip = "clip" + std::to_string(++clip_counter_);
            defs_ += "<clipPath id=\"" + clip + "\"><path fill-rule=\"evenodd\" d=\"" + path_data(content->path) +
                     "\"/></clipPath>";
            out += " clip-path=\"url(#" + clip + ")\"";
        } else if (const LayerVectorMask* mask = layer.vector_mask()) {
            const std::string clip = "clip" + std::to_string(++clip_counter_);
            std::string d = path_data(mask->path);
            if (mask->inverted) {
                // A rectangle over the canvas is put before the mask path, so the even-odd rule
                // swaps inside and outside. For a canvas of 100 by 50 it is "M0 0H100V50H0Z".
                d = "M0 0H" + std::to_string(document_.width()) + 'V' + std::to_string(document_.height()) + "H0Z " +
                    d;
            }
            defs_ += "<clipPath id=\"" + clip + "\"><path fill-rule=\"evenodd\" d=\"" + d + "\"/></clipPath>";
            out += " clip-path=\"url(#" + clip + ")\"";
        }
        // The mask attribute is separate from clip-path, so a layer can have both, and both then
        // limit what shows.
        if (has_live_raster_mask(layer)) {
            out += ' ' + mask_reference(*layer.mask(), layer.name());
        }
        return out;
    }

    // A luminance mask of the layer mask's gray pixels, as an embedded image
    // over the canvas; outside its bounds the default colour.
    std::string mask_reference(const LayerMask& mask, const std::string& layer_name) {
        const std::string id = "mask" + std::to_string(++mask_counter_);
        const std::string attribute_text = "mask=\"url(#" + id + ")\"";
        // Reported before the dry run returns, as baked_content relies on a dry run to learn of
        // masks.
        bake(BakedContentKind::layer_mask, layer_name);
        if (dry_run_) {
            return attribute_text;
        }
        // A PNG cannot have a side of zero, so empty bounds still give one pixel.
        const int width = std::max(mask.bounds.width, 1);
        const int height = std::max(mask.bounds.height, 1);
        PixelBuffer image(width, height, PixelFormat::rgba8());
        // Bounds and stored pixels may differ in size; copying just their common part keeps reads
        // and writes within both buffers.
        for (int y = 0; y < std::min(height, mask.pixels.height()); ++y) {
            const std::span<const std::uint8_t> from = mask.pixels.row(y);
            const std::span<std::uint8_t> to = image.row(y);
            for (int x = 0; x < std::min(width, mask.pixels.width()); ++x) {
                const std::uint8_t v = from[static_cast<std::size_t>(x)];
                std::uint8_t* pixel = to.data() + static_cast<std::size_t>(x) * 4;
                // With equal channels and full alpha the luminance of the mask image is the mask
                // value itself: white shows, black hides.
                pixel[0] = v;
                pixel[1] = v;
                pixel[2] = v;
                pixel[3] = 255;
            }
        }
        const std::string w = std::to_string(document_.width());
        const std::string h = std::to_string(document_.height());
        std::string out = "<mask" + attribute("id", id) + attribute("maskUnits", "userSpaceOnUse") +
                          attribute("x", "0") + attribute("y", "0") + attribute("width", w) +
                          attribute("height", h) + '>';
        // Where a mask has no content it hides, the same as a default colour of 0, so that case
        // needs no rectangle. Otherwise the rectangle is painted first and the image covers it
        // within the bounds.
        if (mask.default_color != 0) {
            char fill[8];
            std::snprintf(fill, sizeof fill, "#%02x%02x%02x", unsigned{mask.default_color},
                          unsigned{mask.default_color}, unsigned{mask.default_color});
            out += "<rect" + attribute("x", "0") + attribute("y", "0") + attribute("width", w) +
                   attribute("height", h) + attribute("fill", fill) + "/>";
        }
        const std::string href = "data:image/png;base64," + base64(png_bytes(image));
        out += "<image" + attribute("x", std::to_string(mask.bounds.x)) + attribute("y", std::to_string(mask.bounds.y)) +
               attribute("width", std::to_string(width)) + attribute("height", std::to_string(height)) +
               attribute("href", href) + attribute("xlink:href", href) + "/></mask>";
        defs_ += out;
        return attribute_text;
    }

    // A lone rectangle, rounded rectangle with equal corners, ellipse or plain
    // line as its SVG element; false, with nothing written, for anything else.
    bool emit_live_shape(const Layer& layer, const VectorShapeContent& content, int depth) {
        // Every return of false comes before the calls to paint and deferred_id, so a refusal
        // leaves no unused definition and no queued name behind.
        if (content.live_shapes.size() != 1) {
            return false;
        }
        const LiveShapeParams& shape = content.live_shapes.front();
        // A subpath from outside the live shape would be lost if the shape were written as one
        // element.
        for (const PathSubpath& subpath : content.path.subpaths) {
            if (subpath.shape_group != shape.group) {
                return false;
            }
        }
        // A shape turned by a transform kept with it would lose the turn.
        const std::optional<VectorPathBounds> bounds = content.path.bounds();
        const double w = shape.right - shape.left;
        const double h = shape.bottom - shape.top;
        std::string start;
        switch (shape.kind) {
        case LiveShapeKind::rectangle:
        case LiveShapeKind::rounded_rectangle: {
            const std::array<double, 4>& radii = shape.corner_radii;
            // A rect element has a single radius for all its corners, so unequal corners go out as
            // a path.
            if (shape.kind == LiveShapeKind::rounded_rectangle &&
                (std::abs(radii[1] - radii[0]) >= 0.0001 || std::abs(radii[2] - radii[0]) >= 0.0001 ||
                 std::abs(radii[3] - radii[0]) >= 0.0001)) {
                return false;
            }
            // Also catches a turned or edited shape, as far as its path no longer fills the box of
            // the parameters.
            if (!near_box(bounds, shape)) {
                return false;
            }
            start = "<rect" + attribute("x", format_number(shape.left)) + attribute("y", format_number(shape.top)) +
                    attribute("width", format_number(w)) + attribute("height", format_number(h));
            // Without an ry the reader uses rx for both directions, which suits equal corners.
            if (shape.kind == LiveShapeKind::rounded_rectangle && radii[0] > 0.0001) {
                start += attribute("rx", format_number(radii[0]));
            }
            break;
        }
        case LiveShapeKind::ellipse:
            if (!near_box(bounds, shape)) {
                return false;
            }
            // A box from 10 to 30 gives a centre of 20 and a radius of 10.
            start = "<ellipse" + attribute("cx", format_number(shape.left + w / 2)) +
                    attribute("cy", format_number(shape.top + h / 2)) + attribute("rx", format_number(w / 2)) +
                    attribute("ry", format_number(h / 2));
            break;
        case LiveShapeKind::line:
            // The line is drawn as a stroke in the colour of the fill, with the line's weight as
            // its width. That leaves no room for a stroke of its own, and arrowheads and
            // transforms have no place in the element either.
            if (shape.arrow_start || shape.arrow_end || content.stroke.enabled || !untransformed(shape)) {
                return false;
            }
            start = "<line" + attribute("x1", format_number(shape.line_start[0])) +
                    attribute("y1", format_number(shape.line_start[1])) +
                    attribute("x2", format_number(shape.line_end[0])) +
                    attribute("y2", format_number(shape.line_end[1])) +
                    attribute("stroke", paint(content.fill, content.path)) +
                    attribute("stroke-width", format_number(shape.line_weight)) +
                    attribute("stroke-linecap", "butt") + attribute("fill", "none");
            break;
        default: return false;
        }
        std::string line = std::string(static_cast<std::size_t>(depth), ' ') + start +
                           attribute("id", deferred_id(layer.name()));
        if (shape.kind != LiveShapeKind::line) {
            // A shape with an enabled stroke can have its fill switched off; it is then written as
            // "none" and no definition is made for it.
            const std::string fill = content.stroke.enabled && !content.stroke.fill_enabled
                                         ? std::string("none")
                                         : paint(content.fill, content.path);
            line += attribute("fill", fill) + stroke_attributes(content.stroke, content.path);
        }
        line += masking_attributes(layer, &content);
        if (const std::string css = layer_style_css(layer); !css.empty()) {
            line += attribute("style", css);
        }
        body_ += line + "/>\n";
        return true;
    }

    // Picks the plainest form that holds the layer: a rectangle over the canvas for an empty path,
    // a basic shape element, a single path, or a group of paths.
    void emit_vector_layer(const Layer& layer, int depth) {
        const VectorShapeContent& content = *layer.vector_shape();
        const std::string indent(static_cast<std::size_t>(depth), ' ');
        const std::string css = layer_style_css(layer);
        const std::string style = css.empty() ? std::string() : " style=\"" + css + '"';
        // An empty path means that the fill covers the whole canvas. No content is passed on for
        // masking, since a clip made from an empty path would hide everything.
        if (content.path.empty()) {
            const std::string fill = paint(content.fill, content.path);
            const std::string stroke = stroke_attributes(content.stroke, content.path);
            body_ += indent + "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(document_.width()) + "\" height=\"" +
                     std::to_string(document_.height()) + "\" id=\"" + deferred_id(layer.name()) + "\" fill=\"" +
                     fill + '"' + stroke + masking_attributes(layer, nullptr) + style + "/>\n";
            return;
        }
        // Comes before the paint below, because both would add a definition for the same gradient
        // or pattern.
        if (emit_live_shape(layer, content, depth)) {
            return;
        }
        const std::string fill = content.stroke.enabled && !content.stroke.fill_enabled
                                     ? std::string("none")
                                     : paint(content.fill, content.path);
        // A simple combination comes out right under the even-odd rule, so one element holds all
        // subpaths.
        if (vx::classify_combine(content.path) == vx::kCombineSimple) {
            const std::string d = path_data(content.path);
            const std::string id = deferred_id(layer.name());
            const std::string stroke = stroke_attributes(content.stroke, content.path);
            body_ += indent + "<path d=\"" + d + "\" fill-rule=\"evenodd\" id=\"" + id + "\" fill=\"" + fill + '"' +
                     stroke + masking_attributes(layer, &content) + style + "/>\n";
            return;
        }
        const std::string stroke = stroke_attributes(content.stroke, content.path);
        // Id, masks and style go on the group, so opacity and blending act once on the joined
        // parts and overlaps do not show through. Fill and stroke texts are made once and
        // repeated, so all parts share the same definitions.
        body_ += indent + "<g id=\"" + deferred_id(layer.name()) + '"' + masking_attributes(layer, nullptr) + style +
                 ">\n";
        for (const VectorPath& group : vx::split_shape_groups(content.path)) {
            body_ += indent + "  <path d=\"" + path_data(group) + "\" fill-rule=\"evenodd\" fill=\"" + fill + '"' +
                     stroke + "/>\n";
        }
        body_ += indent + "</g>\n";
    }

    const Document& document_;
    // May be null, as may baked_; the walk then goes on without reporting.
    std::vector<std::string>* warnings_;
    bool dry_run_;
    std::vector<BakedContent>* baked_;
    std::string defs_;
    std::string body_;
    int gradient_counter_ = 0;
    int pattern_counter_ = 0;
    int clip_counter_ = 0;
    int mask_counter_ = 0;
    // The body as text and raster runs, in file order.
    std::vector<Piece> pieces_;
    // Complete before streaming starts and not resized after that, so workers can use its elements
    // while the file is being written.
    std::vector<RasterJob> jobs_;
    // One name for each mark in the text and each raster run, in file order.
    std::vector<std::string> id_names_;
    // Encoded tiles as data URLs, by pattern id.
    std::map<std::string, std::string> tile_texts_;
    std::set<std::string, std::less<>> used_ids_;
};

// The document the walk sees: compound vectors expanded, artboards as plain
// groups with their background and their edges as a vector mask.
template <class Fn>
auto with_prepared(const Document& document, Fn&& fn) -> decltype(fn(document)) {
    // Each step prepares a local copy and calls the function again on it, so the caller's document
    // stays as it was. A step must remove what its test looks for, or the recursion would not end.
    // The copy lives until fn returns, so fn may refer to it but must not return something that
    // still does.
    if (document_has_compound_vectors(document)) {
        const Document expanded = expand_compound_vectors(document, true);
        return with_prepared(expanded, std::forward<Fn>(fn));
    }
    if (document_has_artboards(document)) {
        Document plain = document;
        convert_artboards_to_plain_groups(plain);
        return with_prepared(plain, std::forward<Fn>(fn));
    }
    return fn(document);
}

}  // namespace

// Gathers the whole file in memory; write_file is the road for large output, as it holds a few
// megabytes of text at a time.
std::vector<std::uint8_t> DocumentIo::write(const Document& document, std::vector<std::string>* warnings) {
    std::vector<std::uint8_t> out;
    with_prepared(document, [&](const Document& prepared) {
        if (prepared.width() <= 0 || prepared.height() <= 0) {
            throw std::runtime_error("Cannot export an empty document as SVG");
        }
        Writer(prepared, warnings, false, nullptr).run([&](std::string_view text) {
            out.insert(out.end(), text.begin(), text.end());
        });
        return 0;
    });
    return out;
}

void DocumentIo::write_file(const Document& document, const std::filesystem::path& path,
                            std::vector<std::string>* warnings) {
    // The size is checked before the replacement file is made, so an empty document does not touch
    // the disk.
    with_prepared(document, [&](const Document& prepared) {
        if (prepared.width() <= 0 || prepared.height() <= 0) {
            throw std::runtime_error("Cannot export an empty document as SVG");
        }
        // Written as it is made, into a file that replaces the old one only
        // once it is whole: a failed or cancelled write leaves the old file.
        AtomicFileReplacement file(path, true);
        if (!file.created()) {
            throw FileReplacementError("Could not open SVG file for writing", file.error());
        }
        // The sink receives many small pieces, so they are gathered and written once 4 MiB have
        // come together. A single larger piece is written whole.
        std::string buffered;
        const auto write_out = [&] {
            if (!file.write_through_handle(std::as_bytes(std::span(buffered.data(), buffered.size())))) {
                // Throwing from the sink ends the streaming and leaves before the commit.
                throw FileReplacementError("Could not write SVG file", file.error());
            }
            buffered.clear();
        };
        Writer(prepared, warnings, false, nullptr).run([&](std::string_view text) {
            buffered.append(text);
            if (buffered.size() >= (std::size_t{4} << 20)) {
                write_out();
            }
        });
        // Writes what is left below the threshold; without it the end of the file would be lost.
        write_out();
        // The data must be flushed and the handle closed before the commit, so that a late write
        // error is still seen while the old file is in place.
        if (!file.flush_and_close_handle()) {
            throw FileReplacementError("Could not write SVG file", file.error());
        }
        file.commit("Could not write SVG file");
        return 0;
    });
}

// Learns what an export would flatten by running the same walk dry: no images are encoded, the
// text is thrown away and there are no warnings. An empty document gives an empty list here, where
// the two writers throw.
std::vector<BakedContent> DocumentIo::baked_content(const Document& document) {
    return with_prepared(document, [&](const Document& prepared) {
        std::vector<BakedContent> baked;
        if (prepared.width() > 0 && prepared.height() > 0) {
            Writer(prepared, nullptr, true, &baked).run([](std::string_view) {});
        }
        return baked;
    });
}

}  // namespace velmor::svg
