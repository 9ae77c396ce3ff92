/*
 * Finds for each pixel the nearest visible pixel, so that filters can work on colour without
 * picking up what lies under full transparency. Two searches do this in two passes, one along each
 * axis: the first pass finds the nearest visible pixel within a line, the second combines those
 * results across lines through LowerEnvelope. They differ in pass order, in the choice between
 * equally near sources and in reporting progress. filter_extended_planes uses the reporting
 * search, then extracts one channel at a time into a shared plane and has a caller's filter write
 * it to the output.
 */
#include "filters/kernels/color_extension_p.h"

#include "filters/filter_row_bands_p.h"
#include "filters/kernels/filter_canvas.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace velmor::kernel_detail {

namespace {

// Marks an entry without a source. require_indexable keeps the pixel count below 2^32, so the
// largest index is 2^32 - 2 and cannot be mistaken for it.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
// Below every start that add can compute, so the first source of a line covers it from the
// beginning and is not popped by later ones.
constexpr std::int64_t kFirstStart = std::numeric_limits<std::int64_t>::min();

// Which alphas the input holds; a pixel is visible when its alpha is not 0.
struct AlphaSurvey {
    bool any_visible = false;
    bool any_transparent = false;
};

bool visible_at(const std::uint8_t* pixels, std::size_t index) { return pixels[index * 4 + 3] != 0; }

// Pixel indexes are stored in 32 bits, so a larger image is refused before the list is allocated.
void require_indexable(std::int64_t width, std::int64_t height) {
    if (width * height >= (std::int64_t{1} << 32)) {
        throw std::overflow_error("Filter color-extension buffer overflow");
    }
}

// The lower envelope of the parabolas (q − p)² + d² over the candidates p of
// one line, each with its squared cross distance d², built left to right and
// queried at every position of the line. `tie_to_nearer_line` applies the
// columns-first rule at an exact tie (the source nearer along the line keeps
// the position unless both are as near); otherwise the later source wins.
class LowerEnvelope {
public:
    // Room for a whole line is set aside once; clear keeps it, so the lines that follow need no
    // further allocation.
    void reserve(std::size_t count) {
        sources_.reserve(count);
        starts_.reserve(count);
        costs_.reserve(count);
    }
    void clear() {
        sources_.clear();
        starts_.clear();
        costs_.clear();
    }
    [[nodiscard]] bool empty() const { return sources_.empty(); }

    // Sources must come with rising k, which keeps t positive. g_k is k² plus the squared cross
    // distance; with the common x² cancelled, source k is at least as near as v from x = r / t
    // onwards.
    void add(std::int64_t k, std::int64_t g_k, bool tie_to_nearer_line) {
        while (!sources_.empty()) {
            const std::int64_t v = sources_.back();
            const std::int64_t r = g_k - costs_.back();
            const std::int64_t t = 2 * (k - v);
            const std::int64_t q = r / t;
            const std::int64_t e = r % t;
            // The start is r / t rounded up. Integer division drops the fraction towards zero,
            // which already rounds a negative quotient up, so only a positive remainder needs the
            // extra 1.
            std::int64_t s = e > 0 ? q + 1 : q;
            // Source 0 at cross distance 3 and source 4 at cross distance 1 have costs 9 and 17,
            // so they tie at x = 8 / 8 = 1. Position 1 lies nearer to source 0 along the line, so
            // source 4 starts at 2 under this rule and at 1 without it.
            if (e == 0 && tie_to_nearer_line && 2 * q < v + k) {
                s = q + 1;
            }
            // If the new source takes over no later than the last one began, the last one has no
            // position left and is dropped; the new source is then compared with the one before
            // it.
            if (s > starts_.back()) {
                push(k, s, g_k);
                return;
            }
            pop();
        }
        push(k, kFirstStart, g_k);
    }

    // Calls visit(position, source) for positions 0 … count − 1.
    template <typename Visit>
    void query(std::int64_t count, Visit&& visit) const {
        // Starts rise from source to source, so one forward walk serves the whole line. The
        // envelope must not be empty, as the first source is read unchecked.
        std::size_t at = 0;
        for (std::int64_t x = 0; x < count; ++x) {
            while (at + 1 < sources_.size() && starts_[at + 1] <= x) {
                ++at;
            }
            visit(x, sources_[at]);
        }
    }

private:
    void push(std::int64_t k, std::int64_t s, std::int64_t g) {
        sources_.push_back(k);
        starts_.push_back(s);
        costs_.push_back(g);
    }
    void pop() {
        sources_.pop_back();
        starts_.pop_back();
        costs_.pop_back();
    }
    std::vector<std::int64_t> sources_;
    std::vector<std::int64_t> starts_;
    std::vector<std::int64_t> costs_;
};

[[noreturn]] void no_source() { throw std::runtime_error("Filter color extension has no visible source"); }

}  // namespace

// An empty list with the flag unset means that nothing needs borrowing. Otherwise the list holds
// one pixel index per pixel, and a visible pixel names itself, being at distance 0.
ColorExtension extend_transparent_colors_columns_first(const FilterRenderResult& input) {
    ColorExtension result;
    const std::int64_t w = input.bounds.width;
    const std::int64_t h = input.bounds.height;
    if (w <= 0 || h <= 0 || input.pixels.empty()) {
        result.no_visible_source = true;
        return result;
    }
    const std::uint8_t* pixels = input.pixels.data().data();
    AlphaSurvey survey;
    for (std::size_t i = 0, n = static_cast<std::size_t>(w * h); i < n; ++i) {
        (visible_at(pixels, i) ? survey.any_visible : survey.any_transparent) = true;
    }
    if (!survey.any_visible) {
        result.no_visible_source = true;
        return result;
    }
    if (!survey.any_transparent) {
        return result;
    }
    require_indexable(w, h);

    // Column pass: the nearest visible row of each pixel's column, kept as
    // the row number in the list (kNone for a column without any).
    std::vector<std::uint32_t>& nearest = result.nearest;
    nearest.assign(static_cast<std::size_t>(w * h), kNone);
    // Downwards, each pixel gets the last visible row at or above it; the upward walk then
    // replaces that row where one below is as near or nearer.
    for (std::int64_t x = 0; x < w; ++x) {
        std::int64_t last = -1;
        for (std::int64_t y = 0; y < h; ++y) {
            if (visible_at(pixels, static_cast<std::size_t>(y * w + x))) {
                last = y;
            }
            if (last >= 0) {
                nearest[static_cast<std::size_t>(y * w + x)] = static_cast<std::uint32_t>(last);
            }
        }
        std::int64_t below = -1;
        for (std::int64_t y = h - 1; y >= 0; --y) {
            if (visible_at(pixels, static_cast<std::size_t>(y * w + x))) {
                below = y;
            }
            std::uint32_t& n = nearest[static_cast<std::size_t>(y * w + x)];
            // A tie goes to the row below: with visible rows 2 and 6, row 4 takes 6.
            if (below >= 0 && (n == kNone || below - y <= y - static_cast<std::int64_t>(n))) {
                n = static_cast<std::uint32_t>(below);
            }
        }
    }

    // Row pass over a copy of the row's column results.
    std::vector<std::int64_t> rows(static_cast<std::size_t>(w));
    LowerEnvelope envelope;
    envelope.reserve(static_cast<std::size_t>(w));
    for (std::int64_t y = 0; y < h; ++y) {
        std::uint32_t* line = nearest.data() + y * w;
        envelope.clear();
        for (std::int64_t k = 0; k < w; ++k) {
            // The copy is needed because the query overwrites the line with pixel indexes while
            // later positions still look up the row of their source. The -1 is not read back,
            // since such a column does not enter the envelope.
            rows[static_cast<std::size_t>(k)] = line[k] == kNone ? -1 : static_cast<std::int64_t>(line[k]);
            if (line[k] != kNone) {
                const std::int64_t d = rows[static_cast<std::size_t>(k)] - y;
                envelope.add(k, k * k + d * d, true);
            }
        }
        // One visible pixel fills its whole column in the first pass, so each row should have a
        // candidate; the check protects the unchecked read in query.
        if (envelope.empty()) {
            no_source();
        }
        envelope.query(w, [&](std::int64_t x, std::int64_t v) {
            // Here the entry changes meaning, from a row number to the index of a pixel. Rows are
            // finished one by one, and no later row reads this one.
            line[x] = static_cast<std::uint32_t>(v + w * rows[static_cast<std::size_t>(v)]);
        });
    }
    return result;
}

// The same search with the axes swapped: rows first, then columns. Distances are as exact as in
// the columns-first search, but between equally near sources this one takes the one further right
// in the row pass and the lower one in the column pass.
ColorExtension extend_transparent_colors(const FilterRenderResult& input, const FilterProgress* progress) {
    ColorExtension result;
    const std::int64_t w = input.bounds.width;
    const std::int64_t h = input.bounds.height;
    const bool reporting = progress != nullptr && progress->callback;
    // One unit for each row surveyed, each row searched and each column combined; the 1 prevents a
    // division by zero for empty bounds.
    const std::int64_t total = std::max<std::int64_t>(2 * h + w, 1);
    const auto report = [&](std::int64_t units) {
        if (reporting) {
            // Progress is given in millionths whatever the image size. At 1000 × 500 pixels the
            // total is 2000 units, so row 250 of the survey reports 125000.
            const std::int64_t scaled = std::clamp<std::int64_t>(std::min(units, total) * 1000000 / total, 0, 1000000);
            report_filter_progress(progress, static_cast<int>(scaled), 1000000, FilterProgressStage::Filtering);
        }
    };
    if (w <= 0 || h <= 0 || input.pixels.empty()) {
        if (reporting) {
            report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        }
        result.no_visible_source = true;
        return result;
    }
    const std::uint8_t* pixels = input.pixels.data().data();
    AlphaSurvey survey;
    for (std::int64_t y = 0; y < h; ++y) {
        report(y);
        for (std::int64_t x = 0; x < w; ++x) {
            (visible_at(pixels, static_cast<std::size_t>(y * w + x)) ? survey.any_visible : survey.any_transparent) = true;
        }
    }
    if (!survey.any_visible) {
        result.no_visible_source = true;
        report(2 * h + w);
        return result;
    }
    if (!survey.any_transparent) {
        // Skipping both passes still has to bring the progress to its end.
        report(total);
        return result;
    }
    require_indexable(w, h);

    // Row pass: the nearest visible column of each pixel's row.
    std::vector<std::uint32_t>& nearest = result.nearest;
    nearest.assign(static_cast<std::size_t>(w * h), kNone);
    for (std::int64_t y = 0; y < h; ++y) {
        report(h + y);
        std::uint32_t* line = nearest.data() + y * w;
        const std::uint8_t* row = pixels + y * w * 4;
        std::int64_t last = -1;
        for (std::int64_t x = 0; x < w; ++x) {
            if (row[x * 4 + 3] != 0) {
                last = x;
            }
            if (last >= 0) {
                line[x] = static_cast<std::uint32_t>(last);
            }
        }
        std::int64_t right = -1;
        for (std::int64_t x = w - 1; x >= 0; --x) {
            if (row[x * 4 + 3] != 0) {
                right = x;
            }
            // At equal distance the right-hand column replaces the left-hand one.
            if (right >= 0 && (line[x] == kNone || right - x <= x - static_cast<std::int64_t>(line[x]))) {
                line[x] = static_cast<std::uint32_t>(right);
            }
        }
    }

    // Column pass over a copy of the column's row results.
    std::vector<std::int64_t> columns(static_cast<std::size_t>(h));
    LowerEnvelope envelope;
    envelope.reserve(static_cast<std::size_t>(h));
    for (std::int64_t x = 0; x < w; ++x) {
        report(2 * h + x);
        envelope.clear();
        for (std::int64_t y = 0; y < h; ++y) {
            const std::uint32_t r = nearest[static_cast<std::size_t>(y * w + x)];
            // Kept apart from nearest, whose entries in this column turn into pixel indexes during
            // the query.
            columns[static_cast<std::size_t>(y)] = r == kNone ? -1 : static_cast<std::int64_t>(r);
            if (r != kNone) {
                const std::int64_t d = x - static_cast<std::int64_t>(r);
                // Rows are added from top to bottom as add requires. Passing false leaves an exact
                // tie with the later, lower row.
                envelope.add(y, y * y + d * d, false);
            }
        }
        if (envelope.empty()) {
            no_source();
        }
        envelope.query(h, [&](std::int64_t y, std::int64_t v) {
            nearest[static_cast<std::size_t>(y * w + x)] =
                static_cast<std::uint32_t>(v * w + columns[static_cast<std::size_t>(v)]);
        });
    }
    report(total);
    return result;
}

// Copies one channel into a plane of count bytes. Transparent pixels take the colour of their
// nearest source, but alpha is copied unchanged, since borrowing it would make them visible.
void fill_extended_channel_plane(const std::uint8_t* pixels, std::size_t count, int channel,
                                 const ColorExtension& extension, std::uint8_t* plane) {
    const bool borrow = channel < 3 && !extension.nearest.empty();
    // Blocks of whole pixels stand for rows: the plane has no other shape here.
    constexpr std::size_t kBlock = 65536;
    // Rounded up so that a partial block is covered: 100000 pixels make 2 blocks, and the second
    // stops at count.
    const int blocks = static_cast<int>((count + kBlock - 1) / kBlock);
    filter_detail::for_row_bands(blocks, static_cast<std::int64_t>(kBlock), [&](int first, int end) {
        const std::size_t last = std::min(count, static_cast<std::size_t>(end) * kBlock);
        for (std::size_t i = static_cast<std::size_t>(first) * kBlock; i < last; ++i) {
            // The list is consulted only when borrow holds, because it is empty when nothing is
            // transparent or nothing is visible.
            const std::size_t from = borrow && pixels[i * 4 + 3] == 0 ? extension.nearest[i] : i;
            plane[i] = pixels[from * 4 + static_cast<std::size_t>(channel)];
        }
    });
}

FilterRenderResult filter_extended_planes(const FilterRenderResult& input, const FilterProgress* progress,
                                          const PlaneFilter& filter) {
    if (input.pixels.empty()) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
        return input;
    }
    const std::size_t count = static_cast<std::size_t>(input.bounds.width) * static_cast<std::size_t>(input.bounds.height);
    // Progress is split into five equal parts: the extension search, alpha and the three colours.
    const FilterProgress extension_phase = phase_progress(progress, 0, 5);
    const ColorExtension extension = extend_transparent_colors(input, &extension_phase);
    const std::uint8_t* source = input.pixels.data().data();
    // Starting from a copy means that colours no filter call writes keep their input values.
    PixelBuffer output = input.pixels;
    std::uint8_t* pixels = output.data().data();
    // One plane serves every channel in turn.
    std::vector<std::uint8_t> plane(count);
    const FilterProgress alpha_phase = phase_progress(progress, 1, 5);
    // Planes are filled from the input and not from the output, so the result of one channel
    // cannot leak into the next.
    fill_extended_channel_plane(source, count, 3, extension, plane.data());
    filter(plane.data(), pixels, 3, &alpha_phase);
    // Without a visible pixel there are no colours to spread, so only alpha is filtered and the
    // three colour phases are reported as done at once.
    if (extension.no_visible_source) {
        report_filter_progress(progress, 1, 1, FilterProgressStage::Filtering);
    } else {
        for (int channel = 0; channel < 3; ++channel) {
            const FilterProgress phase = phase_progress(progress, 2 + channel, 5);
            fill_extended_channel_plane(source, count, channel, extension, plane.data());
            filter(plane.data(), pixels, channel, &phase);
        }
    }
    return {std::move(output), input.bounds};
}

}  // namespace velmor::kernel_detail
