// Bounded previews of open documents for the agent connector and scripts.

#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QRect>
#include <QSize>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "core/process/parallel_rows.h"
#include "formats/flatten.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_host_workspace_p.h"
#include "ui/session/document_session.h"
#include "ui/shell/localization.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr int kDefaultPreviewSide = 1024;
constexpr int kMaxPreviewSide = 4096;
constexpr double kMaxRectValue = 1000000.0;

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(plain_utf8(message)); }

[[nodiscard]] bool integral_in(double value, double low, double high) {
    return std::isfinite(value) && std::floor(value) == value && value >= low && value <= high;
}

// The largest size within the box that keeps the aspect ratio, each side
// rounded down but never below one pixel, so a sliver still gives an image.
[[nodiscard]] QSize fitted_size(QSize size, int max_width, int max_height) {
    const std::int64_t width_for_height =
        static_cast<std::int64_t>(max_height) * size.width() / size.height();
    if (width_for_height <= max_width) {
        return QSize(std::max<std::int64_t>(1, width_for_height), max_height);
    }
    const std::int64_t height_for_width = static_cast<std::int64_t>(max_width) * size.height() / size.width();
    return QSize(max_width, static_cast<int>(std::max<std::int64_t>(1, height_for_width)));
}

// Everything the composite depends on. Layer revisions move with every
// change of a layer but its visibility, which is listed beside them; the
// session's revision and history state cover document-wide edits such as
// patterns, and undo or redo back to an earlier state.
void append_layer_key(const std::vector<Layer>& layers, std::vector<std::uint64_t>& key) {
    key.push_back(layers.size());
    for (const Layer& layer : layers) {
        key.push_back(layer.id());
        key.push_back(layer.render_revision());
        key.push_back(layer.visible() ? 1 : 0);
        append_layer_key(layer.children(), key);
    }
}

[[nodiscard]] std::vector<std::uint64_t> composite_key(const DocumentSession& session) {
    const Document& document = session.document;
    const DocumentColorState& color = document.color_state();
    std::vector<std::uint64_t> key{
        static_cast<std::uint64_t>(session.id),
        static_cast<std::uint64_t>(session.revision),
        static_cast<std::uint64_t>(session.history.current_id),
        static_cast<std::uint64_t>(document.width()),
        static_cast<std::uint64_t>(document.height()),
        static_cast<std::uint64_t>(document.format().color_model),
        static_cast<std::uint64_t>(document.format().depth),
        document.format().channel_count,
        static_cast<std::uint64_t>(color.mode),
        static_cast<std::uint64_t>(color.depth),
        std::bit_cast<std::uint32_t>(color.display_exposure),
        color.icc_profile.size(),
        document.metadata().pattern_store.patterns.size(),
    };
    for (const PatternResource& pattern : document.metadata().pattern_store.patterns) {
        key.push_back(std::hash<std::string_view>{}(pattern.id));
        key.push_back(static_cast<std::uint64_t>(pattern.pixels.width()));
        key.push_back(static_cast<std::uint64_t>(pattern.pixels.height()));
    }
    append_layer_key(document.layers(), key);
    return key;
}

// The rectangle of the composite, read in place.
[[nodiscard]] QImage composite_view(const PixelBuffer& composite, const QRect& rect) {
    const std::size_t stride = composite.stride_bytes();
    const uchar* first = composite.data().data() + static_cast<std::size_t>(rect.y()) * stride +
                         static_cast<std::size_t>(rect.x()) * 4;
    return QImage(first, rect.width(), rect.height(), static_cast<qsizetype>(stride), QImage::Format_RGBA8888);
}

// The view averaged over factor × factor blocks (factor dividing both its
// sides) into premultiplied pixels, a band of rows at a time. A smooth scale
// of the straight composite would first make a premultiplied copy of all of
// it, as large as the composite itself.
[[nodiscard]] QImage box_reduced_premultiplied(const QImage& view, int factor) {
    const int width = view.width() / factor;
    const int height = view.height() / factor;
    QImage reduced(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (reduced.isNull()) {
        return reduced;
    }
    uchar* const out_bits = reduced.bits();
    const qsizetype out_stride = reduced.bytesPerLine();
    // Sums of value × alpha, so one division by 255 · count rounds each channel once.
    const std::uint64_t divisor = 255ULL * static_cast<std::uint64_t>(factor) * static_cast<std::uint64_t>(factor);
    parallel_for_row_bands(height, height, 1, [&](int begin, int end) {
        std::vector<std::uint64_t> sums(static_cast<std::size_t>(width) * 4);
        for (int out_y = begin; out_y < end; ++out_y) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int y = out_y * factor; y < (out_y + 1) * factor; ++y) {
                const uchar* pixel = view.constScanLine(y);
                for (int out_x = 0; out_x < width; ++out_x) {
                    std::uint64_t* sum = &sums[static_cast<std::size_t>(out_x) * 4];
                    for (int i = 0; i < factor; ++i, pixel += 4) {
                        const std::uint32_t alpha = pixel[3];
                        sum[0] += pixel[0] * alpha;
                        sum[1] += pixel[1] * alpha;
                        sum[2] += pixel[2] * alpha;
                        sum[3] += alpha * 255;
                    }
                }
            }
            uchar* out = out_bits + out_stride * out_y;
            for (int out_x = 0; out_x < width; ++out_x, out += 4) {
                const std::uint64_t* sum = &sums[static_cast<std::size_t>(out_x) * 4];
                for (int c = 0; c < 4; ++c) {
                    out[c] = static_cast<uchar>((sum[c] + divisor / 2) / divisor);
                }
            }
        }
    });
    return reduced;
}

// The view scaled to the size, smoothly (area-averaged when it shrinks) or
// by the nearest pixel, as straight RGBA8.
[[nodiscard]] QImage scaled_view(const QImage& view, QSize target, bool nearest) {
    if (nearest) {
        return view.scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation)
            .convertToFormat(QImage::Format_RGBA8888);
    }
    // A whole shrink by a factor of two or more is a plain block average; any
    // other goes to the smooth scale alone, whose sampling a first block pass
    // would change.
    const int factor = view.width() / target.width();
    const bool blocks = factor >= 2 && view.width() == target.width() * factor &&
                        view.height() == target.height() * factor;
    const QImage source = blocks ? box_reduced_premultiplied(view, factor) : view;
    if (source.isNull()) {
        return source;
    }
    return source.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGBA8888);
}

}  // namespace

struct ScriptEngineHost::PreviewCache {
    std::vector<std::uint64_t> key;
    PixelBuffer composite;  // the whole canvas, RGBA8
    // The last image cut and scaled from it, and what it was asked with.
    QImage image;
    QRect rect;
    QSize box;
    bool nearest = false;
};

QImage ScriptEngineHost::render_preview(std::int64_t session_id, const QJsonObject& options,
                                        QJsonObject& description) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        fail(tr("The document is no longer open."));
    }
    for (auto it = options.begin(); it != options.end(); ++it) {
        const QString key = it.key();
        if (key != QLatin1String("rect") && key != QLatin1String("maxWidth") && key != QLatin1String("maxHeight") &&
            key != QLatin1String("nearestNeighbor")) {
            fail(tr("Unknown preview option: %1").arg(key));
        }
    }

    const auto dimension = [&options](const char* key) {
        const QJsonValue value = options.value(QLatin1String(key));
        if (value.isUndefined()) {
            return kDefaultPreviewSide;
        }
        const double number = value.toDouble(-1.0);
        if (!integral_in(number, 1.0, kMaxPreviewSide)) {
            fail(tr("Preview dimensions must be integers from 1 to 4096."));
        }
        return static_cast<int>(number);
    };
    const int max_width = dimension("maxWidth");
    const int max_height = dimension("maxHeight");

    const Document& document = session->document;
    const QRect canvas(0, 0, document.width(), document.height());
    QRect rect = canvas;
    if (const QJsonValue requested = options.value(QLatin1String("rect")); !requested.isUndefined()) {
        const QJsonObject fields = requested.toObject();
        if (!requested.isObject() || fields.size() != 4) {
            fail(tr("Invalid preview rectangle."));
        }
        int values[4] = {};
        const char* const keys[4] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i) {
            const QJsonValue field = fields.value(QLatin1String(keys[i]));
            if (!field.isDouble() || !integral_in(field.toDouble(), 0.0, kMaxRectValue)) {
                fail(tr("Invalid preview rectangle."));
            }
            values[i] = static_cast<int>(field.toDouble());
        }
        rect = QRect(values[0], values[1], values[2], values[3]).intersected(canvas);
        if (rect.isEmpty()) {
            fail(tr("The preview rectangle is outside the canvas."));
        }
    }

    bool nearest = false;
    if (const QJsonValue flag = options.value(QLatin1String("nearestNeighbor")); !flag.isUndefined()) {
        if (!flag.isBool()) {
            fail(tr("nearestNeighbor must be a boolean."));
        }
        nearest = flag.toBool();
    }

    // The whole document is composited once per change; only the rectangle
    // is copied out.
    std::vector<std::uint64_t> key = composite_key(*session);
    if (preview_cache_ == nullptr || preview_cache_->key != key) {
        preview_cache_.reset();
        auto cache = std::make_shared<PreviewCache>();
        try {
            cache->composite = flatten_document_rgba8(document);
        } catch (const std::bad_alloc&) {
            fail(tr("Could not allocate the preview image."));
        }
        cache->key = std::move(key);
        ++preview_composites_made_;
        preview_cache_ = std::move(cache);
    }
    PreviewCache& cache = *preview_cache_;
    const QSize box(max_width, max_height);
    if (cache.image.isNull() || cache.rect != rect || cache.box != box || cache.nearest != nearest) {
        cache.image = QImage();
        const QImage view = composite_view(cache.composite, rect);
        const bool fits = rect.width() <= max_width && rect.height() <= max_height;
        QImage image;
        if (nearest || !fits) {
            const QSize target = fitted_size(rect.size(), max_width, max_height);
            image = scaled_view(view, target, nearest);
            // A scale to the same size answers the view itself, which must
            // not outlive the composite.
            if (!image.isNull() && image.constBits() == view.constBits()) {
                image = view.copy();
            }
        } else {
            image = view.copy();
        }
        if (image.isNull()) {
            fail(tr("Could not allocate the preview image."));
        }
        cache.image = std::move(image);
        cache.rect = rect;
        cache.box = box;
        cache.nearest = nearest;
    }
    const QImage& image = cache.image;

    description = QJsonObject{
        {QStringLiteral("documentId"), QString::number(session_id)},
        {QStringLiteral("height"), image.height()},
        {QStringLiteral("offscreen"), QGuiApplication::platformName() == QLatin1String("offscreen")},
        {QStringLiteral("rect"), workspace_access::rect_json(rect)},
        {QStringLiteral("scaleX"), static_cast<double>(image.width()) / rect.width()},
        {QStringLiteral("scaleY"), static_cast<double>(image.height()) / rect.height()},
        {QStringLiteral("width"), image.width()},
    };
    return image;
}

}  // namespace velmor::ui
