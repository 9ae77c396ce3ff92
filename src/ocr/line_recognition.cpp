/*
 * Carries a text line from image pixels to model input and from model output back to image
 * positions. line_input resamples a quad to a fixed height and pads it; decode_line turns the
 * class scores into characters with the list from character_list_from_yaml, keeping the output
 * step of each. words_from_decoded_line maps those steps to positions along the crop, and
 * words_on_line moves the words onto the line's own quad. The steps cover the padded width, so the
 * ratio of width to padded_width must be handed on to the word placement. Nothing is kept between
 * calls.
 */
#include "ocr/line_recognition.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmor::ocr {

namespace {

constexpr int kRows = 48;
// At 48 rows this is reached when a line is about 67 times as long as thick; longer lines are
// squeezed to fit.
constexpr int kMostColumns = 3200;
constexpr int kLeastPaddedColumns = 160;

[[nodiscard]] double distance(const Point& a, const Point& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Blue, green, red of one pixel laid over white.
void pixel_bgr(const ImageView& image, int x, int y, float out[3]) {
    // The coordinates are not checked here; bilinear clamps them into the image first.
    const unsigned char* p = image.data + y * image.stride + static_cast<std::int64_t>(x) * channel_count(image.layout);
    // Stays negative for layouts without alpha, which skips the blending below. Black at alpha 128
    // becomes 127 over white.
    float alpha = -1.0F;
    switch (image.layout) {
        case PixelLayout::gray8:
            out[0] = out[1] = out[2] = p[0];
            break;
        case PixelLayout::rgb8:
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            break;
        case PixelLayout::rgba8:
            out[0] = p[2];
            out[1] = p[1];
            out[2] = p[0];
            alpha = p[3];
            break;
        case PixelLayout::bgra8:
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            alpha = p[3];
            break;
        default:
            out[0] = out[1] = out[2] = 255.0F;
            break;
    }
    if (alpha >= 0.0F) {
        for (int k = 0; k < 3; ++k) {
            out[k] = (out[k] * alpha + (255.0F - alpha) * 255.0F) / 255.0F;
        }
    }
}

// Coordinates count from pixel centres, so 0 is the middle of the first pixel. Points outside the
// image take the nearest edge colour, and the second neighbour is held at the last column or row.
// Pixels are laid over white before mixing, so the stored colour of a fully transparent pixel has
// no effect.
void bilinear(const ImageView& image, double px, double py, float out[3]) {
    const double x = std::clamp(px, 0.0, static_cast<double>(image.width - 1));
    const double y = std::clamp(py, 0.0, static_cast<double>(image.height - 1));
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, image.width - 1);
    const int y1 = std::min(y0 + 1, image.height - 1);
    const auto fx = static_cast<float>(x - x0);
    const auto fy = static_cast<float>(y - y0);
    float c00[3];
    float c10[3];
    float c01[3];
    float c11[3];
    pixel_bgr(image, x0, y0, c00);
    pixel_bgr(image, x1, y0, c10);
    pixel_bgr(image, x0, y1, c01);
    pixel_bgr(image, x1, y1, c11);
    for (int k = 0; k < 3; ++k) {
        const float top = c00[k] + (c10[k] - c00[k]) * fx;
        const float bottom = c01[k] + (c11[k] - c01[k]) * fx;
        out[k] = top + (bottom - top) * fy;
    }
}

// Reads one YAML list value: double-quoted with backslash escapes, single-quoted with '' for one
// quote, or plain. A value shorter than two bytes cannot be a quoted pair, so a lone quote mark is
// returned as itself.
[[nodiscard]] std::string entry_text(std::string_view rest) {
    if (rest.size() < 2) {
        return std::string(rest);
    }
    const char first = rest.front();
    const char last = rest.back();
    if (first == '"' && last == '"') {
        const std::string_view inner = rest.substr(1, rest.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (inner[i] != '\\' || i + 1 == inner.size()) {
                out += inner[i];
                continue;
            }
            const char next = inner[++i];
            out += next == '0' ? '\0' : next == 't' ? '\t' : next == 'n' ? '\n' : next;
        }
        return out;
    }
    if (first == '\'' && last == '\'') {
        const std::string_view inner = rest.substr(1, rest.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < inner.size(); ++i) {
            out += inner[i];
            // Skips the second quote of a pair, so '''' gives a single quote mark.
            if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') {
                ++i;
            }
        }
        return out;
    }
    return std::string(rest);
}

[[nodiscard]] Point along(const Point& from, const Point& to, double f) {
    return Point{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f};
}

}  // namespace

LineInput line_input(const ImageView& image, const Quad& quad) {
    if (image.data == nullptr || image.width <= 0 || image.height <= 0) {
        throw std::invalid_argument("text recognition was given an empty or badly sized image");
    }
    const Point& p0 = quad[0];
    const Point& p1 = quad[1];
    const Point& p2 = quad[2];
    const Point& p3 = quad[3];
    // Opposite sides are averaged because the quad need not be a rectangle. The floor of 1 keeps
    // the divisions below from meeting zero.
    const double w = std::max((distance(p0, p1) + distance(p3, p2)) / 2.0, 1.0);
    const double h = std::max((distance(p0, p3) + distance(p1, p2)) / 2.0, 1.0);
    LineInput input;
    input.vertical = h >= 1.5 * w;
    // For a tall line, reading starts at corner 1 and runs to corner 2, with the rows going
    // towards corner 0. With corner 0 at the top left, this is a quarter turn counterclockwise.
    const Point origin = input.vertical ? p1 : p0;
    const Point x_end = input.vertical ? p2 : p1;
    const Point y_end = input.vertical ? p0 : p3;
    const double length = input.vertical ? h : w;
    const double thickness = input.vertical ? w : h;
    const double columns = std::ceil(kRows * length / thickness);
    input.width = columns < 1.0 ? 1 : static_cast<int>(std::min(columns, static_cast<double>(kMostColumns)));
    input.padded_width = std::max(input.width, kLeastPaddedColumns);
    const std::size_t plane = static_cast<std::size_t>(kRows) * input.padded_width;
    input.values.assign(plane * 3, 0.0F);
    const int s = static_cast<int>(std::clamp(std::ceil(std::max(thickness / kRows, length / input.width)), 1.0, 4.0));
    const double ax = x_end.x - origin.x;
    const double ay = x_end.y - origin.y;
    const double bx = y_end.x - origin.x;
    const double by = y_end.y - origin.y;
    const float norm = 1.0F / static_cast<float>(s * s);
    for (int i = 0; i < kRows; ++i) {
        for (int j = 0; j < input.width; ++j) {
            float sums[3] = {0.0F, 0.0F, 0.0F};
            for (int a = 0; a < s; ++a) {
                const double t = (i + (a + 0.5) / s) / kRows;
                for (int b = 0; b < s; ++b) {
                    const double u = (j + (b + 0.5) / s) / input.width;
                    float sample[3];
                    // The position is spanned by three corners; the fourth counts only in the
                    // averaged side lengths. Subtracting 0.5 changes from coordinates where pixel
                    // 0 covers 0 to 1 into the pixel-centre coordinates of bilinear.
                    bilinear(image, origin.x + ax * u + bx * t - 0.5, origin.y + ay * u + by * t - 0.5, sample);
                    for (int k = 0; k < 3; ++k) {
                        sums[k] += sample[k];
                    }
                }
            }
            // Rows are padded_width apart, not width, so the columns to the right keep the 0 they
            // were assigned.
            const std::size_t at = static_cast<std::size_t>(i) * input.padded_width + j;
            for (int k = 0; k < 3; ++k) {
                // Maps 0 to -1, 127.5 to 0 and 255 to 1.
                input.values[plane * k + at] = sums[k] * norm / 127.5F - 1.0F;
            }
        }
    }
    return input;
}

std::vector<std::string> character_list_from_yaml(std::string_view yaml) {
    std::vector<std::string> entries;
    bool in_list = false;
    std::size_t start = 0;
    while (start <= yaml.size()) {
        const std::size_t end = yaml.find('\n', start);
        std::string_view line =
            yaml.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Lets files with CRLF line ends match the exact comparisons below.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!in_list) {
            in_list = line.starts_with("  character_dict:");
        } else if (line == "  -") {
            entries.emplace_back();
        } else if (line.starts_with("  - ")) {
            entries.push_back(entry_text(line.substr(4)));
        } else {
            // The first line that is not an item at this exact indentation ends the list, even a
            // blank one.
            break;
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    if (entries.empty()) {
        throw std::runtime_error("text recognition: the model's character list could not be read");
    }
    return entries;
}

DecodedLine decode_line(std::span<const float> probabilities, int steps, int classes,
                        const std::vector<std::string>& characters) {
    // The two extra classes are the blank and the space. This check is what keeps
    // characters[winner - 1] within the list below.
    if (steps < 0 || classes < 2 ||
        probabilities.size() != static_cast<std::size_t>(steps) * static_cast<std::size_t>(classes) ||
        static_cast<std::size_t>(classes) != characters.size() + 2) {
        throw std::runtime_error("text recognition: the model's output does not fit its character list");
    }
    DecodedLine line;
    double sum = 0.0;
    int previous = -1;
    for (int i = 0; i < steps; ++i) {
        const float* row = probabilities.data() + static_cast<std::size_t>(i) * classes;
        int winner = 0;
        for (int k = 1; k < classes; ++k) {
            // On equal values the lower class wins. The second condition replaces a NaN held as
            // winner by the first real number, since no comparison with NaN would.
            if (row[k] > row[winner] || (std::isnan(row[winner]) && !std::isnan(row[k]))) {
                winner = k;
            }
        }
        // A class repeated over successive steps is one character, and a blank between separates
        // two: winners 5, 5, 0, 5 give two characters, at steps 0 and 3. Only the first step of a
        // run counts towards the confidence.
        if (winner != 0 && winner != previous) {
            std::string text = winner == classes - 1 ? std::string(" ") : characters[winner - 1];
            line.text += text;
            line.characters.push_back({std::move(text), i});
            sum += static_cast<double>(row[winner]);
        }
        previous = winner;
    }
    if (!line.characters.empty()) {
        line.confidence = sum / static_cast<double>(line.characters.size());
    }
    return line;
}

std::vector<Word> words_from_decoded_line(const DecodedLine& line, int steps, double share, const Quad& crop_quad) {
    std::vector<Word> words;
    if (!(share > 0.0) || steps <= 0 || line.characters.empty()) {
        return words;
    }
    // The number of steps that cover the line itself, not the padding: 96 of 160 columns is a
    // share of 0.6, so 12 of 20 steps.
    const double span = share * steps;
    const std::vector<DecodedCharacter>& chars = line.characters;
    const auto is_space = [&](std::size_t i) { return chars[i].text == " "; };
    for (std::size_t i = 0; i < chars.size();) {
        if (is_space(i)) {
            ++i;
            continue;
        }
        std::size_t last = i;
        std::string text;
        while (last < chars.size() && !is_space(last)) {
            text += chars[last].text;
            ++last;
        }
        // Step k covers k to k + 1, so this is halfway between the middles of the space and the
        // character: steps 5 and 8 give 7. The first word starts at the crop's edge and the last
        // one ends at span.
        const double start = i == 0 ? 0.0 : (chars[i - 1].step + chars[i].step + 1) / 2.0;
        const double end = last == chars.size() ? span : (chars[last - 1].step + chars[last].step + 1) / 2.0;
        // A character decoded in the padding can lie beyond span, so the fractions are held within
        // the crop.
        const double f0 = std::clamp(start / span, 0.0, 1.0);
        const double f1 = std::clamp(end / span, 0.0, 1.0);
        Word word;
        word.text = std::move(text);
        word.quad = {along(crop_quad[0], crop_quad[1], f0), along(crop_quad[0], crop_quad[1], f1),
                     along(crop_quad[3], crop_quad[2], f1), along(crop_quad[3], crop_quad[2], f0)};
        word.box = box_from_quad(word.quad);
        words.push_back(std::move(word));
        i = last;
    }
    return words;
}

std::vector<Word> words_on_line(const std::vector<Word>& words, const Quad& line_quad) {
    std::vector<Word> placed;
    const Point& p0 = line_quad[0];
    const double ex = line_quad[1].x - p0.x;
    const double ey = line_quad[1].y - p0.y;
    const double length_squared = ex * ex + ey * ey;
    if (!(length_squared > 0.0)) {
        return placed;
    }
    // Gives the position along the line's first side as a fraction, 0 at corner 0 and 1 at corner
    // 1; dividing by the squared length does both the projection and the scaling.
    const auto project = [&](const Point& p) { return ((p.x - p0.x) * ex + (p.y - p0.y) * ey) / length_squared; };
    for (const Word& word : words) {
        // Taking the outermost corners keeps the whole of a slanted word. On a line from x 0 to
        // 200, a word from 150 to 230 gives 0.75 to 1, while one from 210 to 230 clamps to 1 at
        // both ends and is dropped.
        const double end = std::clamp(std::max(project(word.quad[1]), project(word.quad[2])), 0.0, 1.0);
        const double start = std::clamp(std::min(project(word.quad[3]), project(word.quad[0])), 0.0, 1.0);
        if (!(end > start)) {
            continue;
        }
        Word moved;
        moved.text = word.text;
        // The word takes the full thickness of the line quad; only its extent along the line comes
        // from the crop.
        moved.quad = {along(p0, line_quad[1], start), along(p0, line_quad[1], end),
                      along(line_quad[3], line_quad[2], end), along(line_quad[3], line_quad[2], start)};
        moved.box = box_from_quad(moved.quad);
        placed.push_back(std::move(moved));
    }
    return placed;
}

}  // namespace velmor::ocr
