/*
 * Converts rectangles and raster data between script values, PixelBuffer and QImage, and reads and
 * writes image files in that form. Script input passes one chain of checks: plain object, known
 * keys where they matter, whole numbers, then the byte count, and the first failure ends it.
 * Functions that take an error string only fill it; those that take the host wrap them and raise
 * the text as a script error. Blocks hold packed rows while buffers and QImages may pad theirs, so
 * pixels cross between them row by row with separate strides.
 */
#include "scripting/objects/script_pixel_blocks.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/model/document.h"
#include "core/model/pixel_format.h"
#include "formats/flatten.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/shell/file_output.h"
#include "ui/shell/image_file_reader.h"

namespace velmor::ui {

namespace {

using script_objects::ApiCall;
using script_objects::host_text;


// Low enough that a coordinate plus a side of 30000, at most 1000030000, still fits an int.
constexpr double kMaxCoordinate = 1000000000.0;


// isObject is also true for arrays, so they are ruled out separately. A function value still
// passes this test.
bool is_plain_object(const QJSValue& value) {
    return value.isObject() && !value.isArray() && !value.isNull();
}

// A whole, finite number of at most kMaxCoordinate in magnitude, within
// [min, max] when given.
std::optional<int> whole_value(const QJSValue& value, double min, double max) {
    // A numeric string such as "12" is refused, not converted.
    if (!value.isNumber()) {
        return std::nullopt;
    }
    const double number = value.toNumber();
    // All tests come before the cast, because converting NaN, infinity or a double outside the int
    // range is undefined. 12.0 passes; 12.5 fails because its floor is 12.
    if (!std::isfinite(number) || number != std::floor(number) || std::fabs(number) > kMaxCoordinate || number < min ||
        number > max) {
        return std::nullopt;
    }
    return static_cast<int>(number);
}

// Shared by the rectangle and block readers, so the text names all four numbers even when only one
// of them is bad.
QString integer_message(const QString& method) {
    return host_text("%1 needs integer x, y, width and height, with a size from 1 to %2.")
        .arg(method, QString::number(kScriptBlockMaxSide));
}

// The four numbers; absent x and y are 0 when `xy_optional`.
std::optional<Rect> read_rect_keys(const QJSValue& value, bool xy_optional) {
    const auto coordinate = [&](const char* key) -> std::optional<int> {
        const QJSValue member = value.property(QLatin1String(key));
        // Only an undefined x or y becomes 0. One that is null, a string or fractional still fails
        // in whole_value.
        if (xy_optional && member.isUndefined()) {
            return 0;
        }
        return whole_value(member, -kMaxCoordinate, kMaxCoordinate);
    };
    const std::optional<int> x = coordinate("x");
    const std::optional<int> y = coordinate("y");
    // Sizes start at 1, so a rectangle that passes is never empty, and both sides are capped
    // before a caller multiplies them.
    const std::optional<int> width = whole_value(value.property(QStringLiteral("width")), 1, kScriptBlockMaxSide);
    const std::optional<int> height = whole_value(value.property(QStringLiteral("height")), 1, kScriptBlockMaxSide);
    if (!x || !y || !width || !height) {
        return std::nullopt;
    }
    return Rect{*x, *y, *width, *height};
}

// Strides and row_bytes are in bytes. row_bytes must not exceed either stride, and the two areas
// must not overlap because memcpy is used. Offsets are computed in size_t so that large images do
// not overflow an int.
void copy_packed_rows(const uchar* from, std::size_t from_stride, uchar* to, std::size_t to_stride,
                      std::size_t row_bytes, int rows) {
    for (int y = 0; y < rows; ++y) {
        std::memcpy(to + static_cast<std::size_t>(y) * to_stride, from + static_cast<std::size_t>(y) * from_stride,
                    row_bytes);
    }
}

}  // namespace

// Writes `error` only on failure; on success the string keeps what it held.
std::optional<Rect> read_rect_message(const QJSValue& value, const QString& method, QString& error) {
    if (!is_plain_object(value)) {
        error = host_text("%1 needs a {x, y, width, height} rectangle.").arg(method);
        return std::nullopt;
    }
    std::optional<Rect> rect = read_rect_keys(value, false);
    if (!rect) {
        error = integer_message(method);
    }
    return rect;
}

// An empty answer means the error has already been raised, so callers return at once and do not
// raise another.
std::optional<Rect> parse_rect(ScriptEngineHost& host, const QJSValue& value, const QString& method) {
    QString error;
    std::optional<Rect> rect = read_rect_message(value, method, error);
    if (!rect) {
        host.throw_js_error(error);
    }
    return rect;
}

std::optional<Rect> parse_canvas_rect(ScriptEngineHost& host, const QJSValue& value, Rect canvas,
                                      const QString& method) {
    const std::optional<Rect> asked = parse_rect(host, value, method);
    if (!asked) {
        return std::nullopt;
    }
    // The answer can be smaller than the request, so callers size their buffers from it. On a 100
    // by 80 canvas, {90, 70, 20, 20} becomes {90, 70, 10, 10}.
    const Rect clipped = intersect_rect(*asked, canvas);
    if (clipped.empty()) {
        host.throw_js_error(host_text("%1: the rectangle is outside the canvas.").arg(method));
        return std::nullopt;
    }
    return clipped;
}

// Stops at the first key that is not allowed, so the iteration order decides which one the message
// names. Values are not looked at.
bool check_known_keys(const QJSValue& object, const QStringList& allowed, const QString& method, QString& error) {
    QJSValueIterator it(object);
    while (it.hasNext()) {
        it.next();
        if (!allowed.contains(it.name())) {
            error = host_text("%1: unknown option \"%2\".").arg(method, it.name());
            return false;
        }
    }
    return true;
}

bool reject_unknown_keys(ScriptEngineHost& host, const QJSValue& object, const QStringList& allowed,
                         const QString& method) {
    QString error;
    if (!check_known_keys(object, allowed, method, error)) {
        host.throw_js_error(error);
        return false;
    }
    return true;
}

// Checks keys before numbers and numbers before data, so a misspelt key is reported as unknown and
// not as a missing size.
std::optional<PixelBlock> read_block_message(const QJSValue& value, int bytes_per_pixel, const QStringList& extra_keys,
                                             const QString& method, QString& error) {
    if (!is_plain_object(value)) {
        error = host_text("%1 needs a {width, height, data} object.").arg(method);
        return std::nullopt;
    }
    QStringList allowed{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height"),
                        QStringLiteral("data")};
    allowed += extra_keys;
    if (!check_known_keys(value, allowed, method, error)) {
        return std::nullopt;
    }
    const std::optional<Rect> rect = read_rect_keys(value, true);
    if (!rect) {
        error = integer_message(method);
        return std::nullopt;
    }
    // A data value that does not convert gives an empty byte array. Both sides are at least 1, so
    // the length test below refuses it.
    PixelBlock block{*rect, qjsvalue_cast<QByteArray>(value.property(QStringLiteral("data")))};
    // Widened before multiplying: 30000 * 30000 * 4 is 3600000000, more than an int holds.
    const std::int64_t expected = static_cast<std::int64_t>(rect->width) * rect->height * bytes_per_pixel;
    if (static_cast<std::int64_t>(block.bytes.size()) != expected) {
        error = bytes_per_pixel == 1 ? host_text("%1: data must hold width * height bytes.").arg(method)
                                     : host_text("%1: data must hold width * height * 4 RGBA bytes.").arg(method);
        return std::nullopt;
    }
    return block;
}

std::optional<PixelBlock> parse_block(ScriptEngineHost& host, const QJSValue& value, int bytes_per_pixel,
                                      const QStringList& extra_keys, const QString& method) {
    QString error;
    std::optional<PixelBlock> block = read_block_message(value, bytes_per_pixel, extra_keys, method, error);
    if (!block) {
        host.throw_js_error(error);
    }
    return block;
}

// The bytes are not checked against the rectangle here; the caller must pass packed rows that
// match its size.
QJSValue block_to_js(QJSEngine& engine, const Rect& rect, const QByteArray& bytes) {
    QJSValue block = engine.newObject();
    block.setProperty(QStringLiteral("x"), rect.x);
    block.setProperty(QStringLiteral("y"), rect.y);
    block.setProperty(QStringLiteral("width"), rect.width);
    block.setProperty(QStringLiteral("height"), rect.height);
    // A null byte array would convert to null rather than an empty buffer.
    block.setProperty(QStringLiteral("data"), engine.toScriptValue(bytes.isNull() ? QByteArray("") : bytes));
    return block;
}

// Uses the same test as the rectangle reader, without its size limits.
bool is_integer(const QJSValue& value) {
    return whole_value(value, -kMaxCoordinate, kMaxCoordinate).has_value();
}

Rect region_bounds(const QRegion& region) {
    if (region.isEmpty()) {
        return {};
    }
    const QRect box = region.boundingRect();
    // QRect::right() is left + width - 1, so 1 is added back. A box at left 10 with width 5 has
    // right 14, and 14 - 10 + 1 gives 5.
    return Rect{box.left(), box.top(), box.right() - box.left() + 1, box.bottom() - box.top() + 1};
}

PixelBuffer selection_coverage_over(ScriptEngineHost& host, std::int64_t session_id, const Rect& rect) {
    PixelBuffer coverage =
        host.selection_coverage<PixelBuffer>(session_id, QRect(rect.x, rect.y, rect.width, rect.height));
    // The answer is taken only if its size, format and storage are what callers index by. Anything
    // else is replaced by a blank buffer of the requested size, which reads as nothing selected.
    if (coverage.width() != rect.width || coverage.height() != rect.height ||
        coverage.format() != PixelFormat::gray8() || coverage.byte_size() == 0) {
        return PixelBuffer(rect.width, rect.height, PixelFormat::gray8());
    }
    return coverage;
}

QByteArray gray8_bytes(const PixelBuffer& buffer) {
    if (buffer.empty()) {
        return {};
    }
    const auto width = static_cast<std::size_t>(buffer.width());
    // Left uninitialized because the copy below writes every byte: width bytes for each of height
    // rows.
    QByteArray bytes(static_cast<qsizetype>(width * static_cast<std::size_t>(buffer.height())), Qt::Uninitialized);
    copy_packed_rows(buffer.data().data(), buffer.stride_bytes(), reinterpret_cast<uchar*>(bytes.data()), width, width,
                     buffer.height());
    return bytes;
}

PixelBuffer gray8_over(const PixelBlock& block, const Rect& rect) {
    // Negative sides are clamped to 0, which gives an empty buffer that is returned below.
    PixelBuffer buffer(std::max(rect.width, 0), std::max(rect.height, 0), PixelFormat::gray8());
    const Rect overlap = intersect_rect(block.rect, rect);
    if (overlap.empty() || buffer.empty()) {
        return buffer;
    }
    const auto block_stride = static_cast<std::size_t>(block.rect.width);
    // Moves to the overlap's first byte inside the block. For a block at 10, 20 that is 4 wide and
    // a rectangle at 12, 21, the offset is 1 * 4 + 2 = 6, and the target starts at 0, 0.
    const auto* from = reinterpret_cast<const uchar*>(block.bytes.constData()) +
                       static_cast<std::size_t>(overlap.y - block.rect.y) * block_stride +
                       static_cast<std::size_t>(overlap.x - block.rect.x);
    uchar* to = buffer.pixel(overlap.x - rect.x, overlap.y - rect.y);
    copy_packed_rows(from, block_stride, to, buffer.stride_bytes(), static_cast<std::size_t>(overlap.width),
                     overlap.height);
    return buffer;
}

void combine_coverage(CoverageCombine operation, const PixelBuffer& current, PixelBuffer& incoming) {
    // Replace keeps `incoming` as it stands, and an empty buffer has nothing to combine.
    if (operation == CoverageCombine::replace || incoming.empty()) {
        return;
    }
    // The loops run over the raw bytes of both buffers without regard to rows, so the two must
    // share one layout. The smaller size bounds the reads and writes.
    const std::size_t count = std::min(current.const_bytes().size(), incoming.const_bytes().size());
    const std::uint8_t* old_bytes = current.const_bytes().data();
    std::uint8_t* new_bytes = incoming.data().data();
    switch (operation) {
        case CoverageCombine::add:
            for (std::size_t i = 0; i < count; ++i) {
                new_bytes[i] = std::max(new_bytes[i], old_bytes[i]);
            }
            break;
        case CoverageCombine::subtract:
            for (std::size_t i = 0; i < count; ++i) {
                // Adding 127 rounds to the nearest value. Old 200 and new 128 give (200 * 127 +
                // 127) / 255 = 100, and a new value of 255 always gives 0.
                new_bytes[i] = static_cast<std::uint8_t>((old_bytes[i] * (255u - new_bytes[i]) + 127u) / 255u);
            }
            break;
        case CoverageCombine::intersect:
            for (std::size_t i = 0; i < count; ++i) {
                // Works as a product of fractions: new 128 with old 200 gives (25600 + 127) / 255
                // = 100, and 255 on either side leaves the other value unchanged.
                new_bytes[i] =
                    static_cast<std::uint8_t>((new_bytes[i] * static_cast<unsigned>(old_bytes[i]) + 127u) / 255u);
            }
            break;
        case CoverageCombine::replace:
            break;
    }
    // Bytes the current coverage does not reach count as old 0.
    if (operation != CoverageCombine::add) {
        // With an old value of 0 both subtract and intersect give 0, while add leaves the new byte
        // as it is and needs no fill.
        std::fill(new_bytes + count, new_bytes + incoming.const_bytes().size(), std::uint8_t{0});
    }
}

QJSValue script_read_image(ScriptEngineHost& host, QJSEngine& engine, const QString& path, const QJSValue& options) {
    const QString method = QStringLiteral("readImage");
    bool grayscale = false;
    if (!options.isUndefined() && !options.isNull()) {
        if (!is_plain_object(options)) {
            host.throw_js_error(host_text("%1 options must be an object.").arg(method));
            return {};
        }
        if (!reject_unknown_keys(host, options, {QStringLiteral("grayscale")}, method)) {
            return {};
        }
        // Converted by script truthiness, so a missing key means false and a non-empty string
        // means true.
        grayscale = options.property(QStringLiteral("grayscale")).toBool();
    }
    // Tested before the path reaches the file reader; the message uses shown_path instead of the
    // raw text.
    if (script_objects::path_holds_nul(path)) {
        host.throw_js_error(host_text("readImage: could not read %1 (%2).")
                                .arg(script_objects::shown_path(path), script_objects::nul_path_reason()));
        return {};
    }
    const QString too_large =
        host_text("readImage: %1 is larger than %2 pixels on a side.").arg(path, QString::number(kScriptBlockMaxSide));
    ImageReadLimits limits = default_image_read_limits();
    // Lowers or sets the reader's side limit to the block limit, so an image that is read fits
    // what the block readers accept.
    limits.max_side = kScriptBlockMaxSide;
    const ImageFileRead read = read_image_file(path, limits);
    // Checked before the null image test, so an oversized file gets the message with the limit and
    // not the general one.
    if (read.failure == ImageReadFailure::side) {
        host.throw_js_error(too_large);
        return {};
    }
    if (read.image.isNull()) {
        host.throw_js_error(host_text("readImage: could not read %1 (%2).").arg(path, read.error));
        return {};
    }
    const QImage image = read.image.convertToFormat(grayscale ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888);
    const std::size_t row_bytes = static_cast<std::size_t>(image.width()) * (grayscale ? 1 : 4);
    // QImage pads each line to a multiple of 4 bytes and blocks do not: a gray image 5 pixels wide
    // has lines of 8 bytes, of which 5 are copied.
    QByteArray bytes(static_cast<qsizetype>(row_bytes * static_cast<std::size_t>(image.height())), Qt::Uninitialized);
    copy_packed_rows(image.constBits(), static_cast<std::size_t>(image.bytesPerLine()),
                     reinterpret_cast<uchar*>(bytes.data()), row_bytes, row_bytes, image.height());
    return block_to_js(engine, Rect{0, 0, image.width(), image.height()}, bytes);
}

void script_write_image(ScriptEngineHost& host, const QString& path, const QJSValue& image_data) {
    const QString method = QStringLiteral("writeImage");
    if (script_objects::path_holds_nul(path)) {
        host.throw_js_error(
            host_text("writeImage: could not write %1.").arg(script_objects::shown_path(path)));
        return;
    }
    if (!is_plain_object(image_data)) {
        host.throw_js_error(host_text("%1 needs a {width, height, data} object.").arg(method));
        return;
    }
    const int width = script_int(image_data.property(QStringLiteral("width"))).value_or(0);
    const int height = script_int(image_data.property(QStringLiteral("height"))).value_or(0);
    const QByteArray probe = qjsvalue_cast<QByteArray>(image_data.property(QStringLiteral("data")));
    // The data length decides between gray and RGBA: for 2 by 3 pixels, 6 bytes mean gray and 24
    // mean RGBA. This is only a guess at the layout; any other length is treated as RGBA and
    // refused by parse_block.
    const bool gray =
        width > 0 && height > 0 && static_cast<std::int64_t>(probe.size()) == static_cast<std::int64_t>(width) * height;
    // The extra keys are let through so that a block carrying them can be written, but their
    // values are not used. The block's x and y do not affect the image either.
    const std::optional<PixelBlock> block = parse_block(host, image_data, gray ? 1 : 4,
                                                        {QStringLiteral("defaultColor"), QStringLiteral("density"),
                                                         QStringLiteral("feather"), QStringLiteral("disabled")},
                                                        method);
    if (!block) {
        return;
    }
    // Only the text after the last dot counts, so "photo.JPG" gives "jpg". Without a suffix the
    // format is png, but the path itself is not changed.
    QString format = QFileInfo(path).suffix().toLower();
    if (format.isEmpty()) {
        format = QStringLiteral("png");
    }
    if (!QImageWriter::supportedImageFormats().contains(format.toLatin1())) {
        host.throw_js_error(host_text("writeImage: unsupported image format \"%1\".").arg(format));
        return;
    }
    QImage image(block->rect.width, block->rect.height, gray ? QImage::Format_Grayscale8 : QImage::Format_RGBA8888);
    // QImage reports a failed allocation as a null image, which must be caught before its bits are
    // written.
    if (image.isNull()) {
        host.throw_js_error(host_text("writeImage: could not allocate the image."));
        return;
    }
    const std::size_t row_bytes = static_cast<std::size_t>(block->rect.width) * (gray ? 1 : 4);
    copy_packed_rows(reinterpret_cast<const uchar*>(block->bytes.constData()), row_bytes, image.bits(),
                     static_cast<std::size_t>(image.bytesPerLine()), row_bytes, block->rect.height);
    try {
        write_qimage_file(image, path, format.toLatin1().constData());
    } catch (const std::exception& error) {
        host.throw_js_error(host_text("writeImage: could not write %1 (%2).").arg(path, file_failure_reason(error)));
    }
}

QJSValue ScriptDocumentObject::getCompositePixels(const QJSValue& rect) {
    ApiCall call(host_);
    try {
        const QString method = QStringLiteral("getCompositePixels");
        const Document* document = read_document();
        QJSEngine* engine = host_.engine();
        // Answers undefined without raising an error here.
        if (document == nullptr || engine == nullptr) {
            return QJSValue(QJSValue::UndefinedValue);
        }
        const Rect canvas = Rect::from_size(document->width(), document->height());
        // Without a rectangle the whole canvas is read; a given one is clipped first, and the
        // block reports the clipped position and size.
        Rect target = canvas;
        if (!rect.isUndefined() && !rect.isNull()) {
            const std::optional<Rect> clipped = parse_canvas_rect(host_, rect, canvas, method);
            if (!clipped) {
                return QJSValue(QJSValue::UndefinedValue);
            }
            target = *clipped;
        }
        const PixelBuffer flat = flatten_document_rgba8_rect(*document, target);
        const std::size_t row_bytes = static_cast<std::size_t>(target.width) * 4;
        // Zero-filled because the copy is skipped when the flattened buffer does not have the
        // expected size; the script then gets transparent pixels.
        QByteArray bytes(static_cast<qsizetype>(row_bytes * static_cast<std::size_t>(target.height)), '\0');
        if (flat.width() == target.width && flat.height() == target.height && flat.byte_size() != 0) {
            copy_packed_rows(flat.data().data(), flat.stride_bytes(), reinterpret_cast<uchar*>(bytes.data()), row_bytes,
                             row_bytes, target.height);
        }
        return block_to_js(*engine, target, bytes);
    } catch (const std::bad_alloc&) {
        // This handler must stand before the one for std::exception, from which bad_alloc derives.
        throw;  // the member barrier names the member
    } catch (const std::exception& error) {
        host_.throw_js_error(QString::fromUtf8(error.what()));
        return QJSValue(QJSValue::UndefinedValue);
    }
}

}  // namespace velmor::ui
