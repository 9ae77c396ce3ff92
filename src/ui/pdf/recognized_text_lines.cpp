/*
 * Finds the text layers inside recognized-text groups, cuts their text into lines, gives each line
 * four corner points and turns these into positioned text for a PDF page. For each layer
 * recognized_text_lines first tries the corners stored in its metadata and falls back to dividing
 * its bounds evenly. The serializer and the parser here must agree on the stored text, since one
 * mismatch makes the fallback take over. Both pdf_text_lines overloads end in the same corner
 * conversion, the OCR one supplying an unrotated page transform. Nothing is cached: each query
 * walks the document again.
 */
#include "ui/pdf/recognized_text_lines.h"

#include <QByteArray>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "core/model/layer_locks.h"

namespace velmor::ui {

namespace {

constexpr const char* kTextKey = "velmor.text";
constexpr const char* kLineKey = "velmor.ocr.line";
constexpr const char* kOrientationKey = "velmor.text.orientation";

struct GroupText {
    // Borrowed from the document, so an entry must not outlive a change to the document's layer
    // tree.
    const Layer* layer = nullptr;
    // Effective visibility: false as soon as the layer itself or one of its ancestors is hidden.
    bool visible = true;
};

// Fixed notation keeps exponents out of the stored text: 3 becomes "3.00", and a large value is
// written out in full.
void append_number(std::string& out, double value) {
    out += QByteArray::number(value, 'f', 2).toStdString();
}

// Keeps empty pieces: "" gives one, a trailing separator ends with one.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator) {
    // The pieces are views into the caller's text and must not outlive it. "a||" yields "a", ""
    // and "", so a field count also reveals stray separators.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

[[nodiscard]] std::optional<double> finite_number(std::string_view field) {
    if (field.empty()) {
        return std::nullopt;
    }
    bool ok = false;
    const double value = QByteArray(field.data(), static_cast<qsizetype>(field.size())).toDouble(&ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Walks depth first. `inside` stays true once a recognized-text group has been entered, so text
// layers nested deeper within it are collected too.
void collect_group_text(const Layer& layer, bool inside, bool parent_visible, std::vector<GroupText>& out) {
    inside = inside || layer_is_recognized_text_group(layer);
    const bool visible = parent_visible && layer.visible();
    if (inside && layer_is_text(layer)) {
        out.push_back({&layer, visible});
    }
    // Children are visited from last to first, as are the document's top layers, which gives the
    // result its topmost-first order.
    const std::vector<Layer>& children = layer.children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        collect_group_text(*it, inside, visible, out);
    }
}

[[nodiscard]] std::vector<GroupText> collected_group_text(const Document& document) {
    std::vector<GroupText> out;
    const std::vector<Layer>& layers = document.layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it) {
        collect_group_text(*it, false, true, out);
    }
    return out;
}

[[nodiscard]] const std::string* metadata_value(const Layer& layer, const char* key) {
    const auto found = layer.metadata().find(key);
    return found == layer.metadata().end() ? nullptr : &found->second;
}

// Stored places of a layer when they still fit its bounds, moved with it.
[[nodiscard]] std::optional<std::vector<RecognizedLinePlace>> stored_places(const Layer& layer, Rect bounds,
                                                                            std::size_t line_count) {
    const std::string* stored = metadata_value(layer, kLineKey);
    if (stored == nullptr) {
        return std::nullopt;
    }
    std::optional<RecognizedLinePlaces> parsed = parse_recognized_line_places(*stored);
    // Places pair with text lines by index. If the text was edited from three lines to four, no
    // pairing can be relied on and the whole set is dropped.
    if (!parsed || parsed->places.size() != line_count) {
        return std::nullopt;
    }
    const Rect reference = parsed->reference;
    // Allows a tenth of the recorded size, but at least 2 pixels: a recorded 200 accepts 180 to
    // 220, a recorded 15 accepts 13 to 17. The subtraction is done in long long so that extreme
    // bounds cannot overflow int.
    const auto fits = [](int now, int then) {
        return std::abs(static_cast<long long>(now) - then) <= std::max(2, then / 10);
    };
    if (!fits(bounds.width, reference.width) || !fits(bounds.height, reference.height)) {
        return std::nullopt;
    }
    // Moves the places by the distance between the two box centres, without scaling. A reference
    // with x 10 and width 100 has its centre at 60; bounds with x 30 and width 104 have it at 82,
    // so the corners move 22 to the right.
    const QPointF shift(bounds.x + bounds.width / 2.0 - (reference.x + reference.width / 2.0),
                        bounds.y + bounds.height / 2.0 - (reference.y + reference.height / 2.0));
    for (RecognizedLinePlace& place : parsed->places) {
        for (QPointF& corner : place.corners) {
            corner += shift;
        }
    }
    return std::move(parsed->places);
}

// Gives each line an equal strip of the bounds. Only the exact orientation value "vertical"
// selects columns; a missing or different value means rows.
[[nodiscard]] std::vector<RecognizedLinePlace> even_places(const Layer& layer, Rect bounds, std::size_t line_count) {
    const std::string* orientation = metadata_value(layer, kOrientationKey);
    const bool vertical = orientation != nullptr && *orientation == "vertical";
    const double x = bounds.x;
    const double y = bounds.y;
    const double w = bounds.width;
    const double h = bounds.height;
    const double n = static_cast<double>(line_count);
    std::vector<RecognizedLinePlace> places(line_count);
    for (std::size_t i = 0; i < line_count; ++i) {
        const double index = static_cast<double>(i);
        RecognizedLinePlace& place = places[i];
        place.vertical = vertical;
        if (vertical) {
            // Columns run from right to left: with x 0, width 90 and three lines, the first takes
            // 60 to 90 and the second 30 to 60.
            const double left = (x + w) - (index + 1.0) * w / n;
            const double right = left + w / n;
            place.corners = {QPointF(left, y), QPointF(right, y), QPointF(right, y + h), QPointF(left, y + h)};
        } else {
            // Rows run downwards: with y 10, height 60 and three lines, the first takes 10 to 30
            // and the second 30 to 50.
            const double top = y + index * h / n;
            const double bottom = y + (index + 1.0) * h / n;
            place.corners = {QPointF(x, top), QPointF(x + w, top), QPointF(x + w, bottom), QPointF(x, bottom)};
        }
    }
    return places;
}

}  // namespace

std::string serialize_recognized_line_places(Rect reference, const std::vector<RecognizedLinePlace>& places) {
    std::string text = "1";
    // Starts as '|' to close the leading "1" and then turns into ',' so that the four rectangle
    // values share one piece.
    char separator = '|';
    for (const int value : {reference.x, reference.y, reference.width, reference.height}) {
        text += separator;
        separator = ',';
        // The longest 32-bit value, -2147483648, takes 11 characters, so to_chars has room and its
        // error code needs no check.
        char digits[16];
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    for (const RecognizedLinePlace& place : places) {
        text += '|';
        for (const QPointF& corner : place.corners) {
            append_number(text, corner.x());
            text += ',';
            append_number(text, corner.y());
            text += ',';
        }
        // The comma left by the last corner separates this flag, which makes nine fields per line.
        text += place.vertical ? '1' : '0';
    }
    return text;
}

// One malformed piece rejects the whole text, so callers never receive a partly filled list.
std::optional<RecognizedLinePlaces> parse_recognized_line_places(std::string_view text) {
    const std::vector<std::string_view> pieces = split(text, '|');
    // The three pieces are the "1", the rectangle and at least one line. Text serialized from an
    // empty list has two and is therefore refused.
    if (pieces.size() < 3 || pieces[0] != "1") {
        return std::nullopt;
    }
    const std::vector<std::string_view> rect_fields = split(pieces[1], ',');
    if (rect_fields.size() != 4) {
        return std::nullopt;
    }
    std::array<int, 4> rect{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::optional<double> value = finite_number(rect_fields[i]);
        // The range check must come before the cast, because converting a double that does not fit
        // into int is undefined. Fractions are cut towards zero, so "10.7" is read as 10.
        if (!value || std::fabs(*value) >= 2147483648.0) {
            return std::nullopt;
        }
        rect[i] = static_cast<int>(*value);
    }
    RecognizedLinePlaces result;
    result.reference = Rect{rect[0], rect[1], rect[2], rect[3]};
    for (std::size_t piece = 2; piece < pieces.size(); ++piece) {
        const std::vector<std::string_view> fields = split(pieces[piece], ',');
        // The flag is compared as text, so "1.0" or an empty flag is refused although the first
        // would parse as a number.
        if (fields.size() != 9 || (fields[8] != "0" && fields[8] != "1")) {
            return std::nullopt;
        }
        RecognizedLinePlace place;
        for (std::size_t corner = 0; corner < 4; ++corner) {
            const std::optional<double> x = finite_number(fields[corner * 2]);
            const std::optional<double> y = finite_number(fields[corner * 2 + 1]);
            if (!x || !y) {
                return std::nullopt;
            }
            place.corners[corner] = QPointF(*x, *y);
        }
        place.vertical = fields[8] == "1";
        result.places.push_back(place);
    }
    return result;
}

// Counts text layers, not lines: a layer with blank text or without the text entry still makes
// this true, while recognized_text_lines may return nothing.
bool document_has_recognized_text(const Document& document) {
    return !collected_group_text(document).empty();
}

// A visible text layer under a hidden parent counts as hidden, because the collected flag combines
// the whole chain of ancestors.
bool document_has_hidden_recognized_text(const Document& document) {
    for (const GroupText& entry : collected_group_text(document)) {
        if (!entry.visible) {
            return true;
        }
    }
    return false;
}

std::vector<RecognizedTextLine> recognized_text_lines(const Document& document) {
    std::vector<RecognizedTextLine> lines;
    for (const GroupText& entry : collected_group_text(document)) {
        const Layer& layer = *entry.layer;
        const std::string* stored_text = metadata_value(layer, kTextKey);
        if (stored_text == nullptr) {
            continue;
        }
        QString text = QString::fromStdString(*stored_text);
        // The pair must be replaced before the single '\r'; otherwise "a\r\nb" would turn into
        // three lines instead of two and no longer match its stored places.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Empty parts are kept so that the index of a piece stays the index of its place: "a\n\nb"
        // is three lines with a blank second one.
        const QStringList pieces = text.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
        const Rect bounds = layer.bounds();
        if (bounds.width <= 0 || bounds.height <= 0) {
            continue;
        }
        const std::size_t count = static_cast<std::size_t>(pieces.size());
        std::optional<std::vector<RecognizedLinePlace>> places = stored_places(layer, bounds, count);
        if (!places) {
            places = even_places(layer, bounds, count);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const QString& piece = pieces[static_cast<qsizetype>(i)];
            // Blank lines are skipped only now, after the places have been assigned, so the lines
            // below them keep their own positions.
            if (piece.trimmed().isEmpty()) {
                continue;
            }
            const RecognizedLinePlace& place = (*places)[i];
            // Midpoint of the top-left to bottom-right diagonal. A centre exactly on the canvas
            // border is kept, since the tests are strict.
            const QPointF centre = (place.corners[0] + place.corners[2]) / 2.0;
            if (centre.x() < 0.0 || centre.y() < 0.0 || centre.x() > document.width() ||
                centre.y() > document.height()) {
                continue;
            }
            lines.push_back({piece, place.corners, place.vertical});
        }
    }
    return lines;
}

QTransform document_to_pdf_page(QSize image, QSizeF page, int rotation) {
    // The page sizes are tested as "not greater than zero" so that NaN is caught as well.
    if (image.width() <= 0 || image.height() <= 0 || !(page.width() > 0.0) || !(page.height() > 0.0)) {
        return {};
    }
    const double pw = page.width();
    const double ph = page.height();
    // On a page turned sideways the image's width runs along the page's height. For a 1600 by 1200
    // image on a 600 by 800 page turned by 90, sx is 800 / 1600 and sy is 600 / 1200, and the
    // image's top-right corner lands at (0, 800).
    const bool turned = rotation == 90 || rotation == 270;
    const double sx = (turned ? ph : pw) / image.width();
    const double sy = (turned ? pw : ph) / image.height();
    // QTransform maps x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
    switch (rotation) {
    case 90:
        return QTransform(0.0, sx, sy, 0.0, 0.0, 0.0);
    case 180:
        return QTransform(-sx, 0.0, 0.0, sy, pw, 0.0);
    case 270:
        return QTransform(0.0, -sx, -sy, 0.0, pw, ph);
    // Angles are not folded into 0 to 359, so -90 or 450 also ends here and is treated as upright.
    // The negative sy with offset ph puts the image's top edge at the top of the page.
    default:
        return QTransform(sx, 0.0, 0.0, -sy, 0.0, ph);
    }
}

std::vector<pdf::TextLine> pdf_text_lines(const std::vector<RecognizedTextLine>& lines, const QTransform& to_page) {
    std::vector<pdf::TextLine> out;
    out.reserve(lines.size());
    for (const RecognizedTextLine& line : lines) {
        // The origin is where the baseline starts, `end` where it stops, and `top` lies across it.
        // Horizontal text runs from bottom-left to bottom-right; vertical text runs down the
        // column's left side, with its height measured towards the right. On an upright page the
        // angles come out as 0 and -90 degrees.
        const QPointF& origin_corner = line.vertical ? line.corners[0] : line.corners[3];
        const QPointF& end_corner = line.vertical ? line.corners[3] : line.corners[2];
        const QPointF& top_corner = line.vertical ? line.corners[1] : line.corners[0];
        const QPointF origin = to_page.map(origin_corner);
        const QPointF end = to_page.map(end_corner);
        const QPointF top = to_page.map(top_corner);
        pdf::TextLine text_line;
        text_line.text = line.text.toStdString();
        text_line.x = origin.x();
        text_line.y = origin.y();
        text_line.width = std::hypot(end.x() - origin.x(), end.y() - origin.y());
        text_line.height = std::hypot(top.x() - origin.x(), top.y() - origin.y());
        text_line.angle = std::atan2(end.y() - origin.y(), end.x() - origin.x()) * 180.0 / std::numbers::pi;
        if (text_line.width > 0.0 && text_line.height > 0.0) {
            out.push_back(std::move(text_line));
        }
    }
    return out;
}

std::vector<pdf::TextLine> pdf_text_lines(const ocr::Result& result, QSize image, QSizeF page) {
    std::vector<RecognizedTextLine> lines;
    for (const ocr::Line& line : result.lines) {
        // simplified() also turns line breaks into spaces, so one OCR line stays one PDF line.
        const QString text = QString::fromStdString(line.text).simplified();
        if (text.isEmpty()) {
            continue;
        }
        RecognizedTextLine recognized{text, {}, line.vertical};
        for (std::size_t i = 0; i < 4; ++i) {
            // The corner order is taken over unchanged, so the quad has to follow the order of
            // RecognizedTextLine for the right baseline to be picked.
            recognized.corners[i] = QPointF(line.quad[i].x, line.quad[i].y);
        }
        lines.push_back(std::move(recognized));
    }
    return pdf_text_lines(lines, document_to_pdf_page(image, page, 0));
}

}  // namespace velmor::ui
