/*
 * Translates between a text layer's string metadata and the typed settings used for editing and
 * rendering. text_render_inputs_from_layer reads the keys, and store_velmor_text_metadata writes
 * the same family of keys back after an edit. Call store_text_layout_metrics after that one,
 * because storing the text erases the metrics of the previous layout. The layer's metadata map is
 * the one piece of state shared between them, and an absent key carries meaning of its own, so
 * writers erase keys instead of leaving them empty.
 */
#include "ui/text/text_layer_metadata.h"

#include "core/model/layer.h"
#include "core/model/stored_numbers.h"
#include "core/vector/text_area.h"
#include "ui/fonts/text_family_match.h"
#include "ui/text/psd_text_source.h"
#include "ui/text/text_character_styles.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace velmor::ui {

namespace {

using Metadata = std::map<std::string, std::string>;

[[nodiscard]] QString text_value(const Metadata& metadata, const char* key) {
    const std::string* value = text_metadata_value(metadata, key);
    return value == nullptr ? QString() : QString::fromStdString(*value);
}

[[nodiscard]] std::string utf8(const QString& text) { return text.toStdString(); }

// A stored integer clamped into [low, high]; a present value without digits
// reads as 0 before the clamp, an absent one as `absent`.
[[nodiscard]] int stored_integer(const Metadata& metadata, const char* key, int absent, int low, int high) {
    const std::string* value = text_metadata_value(metadata, key);
    if (value == nullptr) {
        return absent;
    }
    const std::int64_t parsed = read_leading_integer(*value).value_or(0);
    // Clamping happens in 64 bits, before the cast, so a number too large for int ends at the
    // upper limit instead of wrapping. For the text size, "0" and "abc" both give 1.
    return static_cast<int>(std::clamp<std::int64_t>(parsed, low, high));
}

[[nodiscard]] bool stored_flag(const Metadata& metadata, const char* key) {
    const std::string* value = text_metadata_value(metadata, key);
    // The match is exact: "True" and "1" read as false, as does an absent key.
    return value != nullptr && *value == "true";
}

[[nodiscard]] QColor stored_color(const Metadata& metadata) {
    const std::string* value = text_metadata_value(metadata, "velmor.text.color");
    const QColor color = QColor::fromString(value == nullptr ? QStringLiteral("#000000")
                                                             : QString::fromStdString(*value));
    // Text without a color and text with an unreadable one both come out black, so a render always
    // has a valid color.
    return color.isValid() ? color : QColor(Qt::black);
}

[[nodiscard]] std::optional<LayerAffineTransform> stored_transform(const Metadata& metadata, const char* key) {
    const std::string* value = text_metadata_value(metadata, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    return parse_layer_affine_transform(*value);
}

[[nodiscard]] std::string decimal(int value) { return std::to_string(value); }

// The order must match the values array in store_text_layout_metrics, which pairs the two by
// index. A new metric goes into both at the same place; storing new text then erases it too.
constexpr const char* kLayoutMetricKeys[] = {
    "velmor.text.first_baseline", "velmor.text.box_baseline_inset", "velmor.text.auto_leading",
    "velmor.text.raster_top",     "velmor.text.anchor_x",
};

}  // namespace

// Null means the key is absent, which is different from an empty value. The pointer leads into the
// map, so it dies when that entry is erased or the map goes away.
const std::string* text_metadata_value(const std::map<std::string, std::string>& metadata, const char* key) {
    const auto found = metadata.find(key);
    return found == metadata.end() ? nullptr : &found->second;
}

const std::string* text_metadata_value(const Layer& layer, const char* key) {
    return text_metadata_value(layer.metadata(), key);
}

std::optional<LayerTextRenderInputs> text_render_inputs_from_layer(const Layer& layer) {
    const Metadata& metadata = layer.metadata();
    // The key's presence alone blocks rendering from metadata; its value is not looked at.
    if (text_metadata_value(metadata, "velmor.text.geometry_protected") != nullptr) {
        return std::nullopt;
    }
    const QString text = text_value(metadata, "velmor.text");
    // Text of nothing but white space also yields no inputs, so callers must be ready to keep the
    // pixels they have.
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    LayerTextRenderInputs inputs;
    TextToolSettings& settings = inputs.settings;
    settings.text = text;
    settings.html = text_value(metadata, "velmor.text.html");
    inputs.paragraph_runs = text_value(metadata, "velmor.text.paragraph_runs");
    inputs.runs = text_value(metadata, "velmor.text.runs");

    const std::string* font = text_metadata_value(metadata, "velmor.text.font");
    settings.family = font != nullptr ? QString::fromStdString(*font) : default_text_family();
    if (settings.family.compare(QStringLiteral("PSD Text"), Qt::CaseInsensitive) == 0) {
        settings.family = default_text_family();
    }
    // Absent keys read as size 36 and anti-alias 3 here, while the editor opening keeps the
    // caller's defaults; the same incomplete layer can therefore differ between the two.
    settings.size = stored_integer(metadata, "velmor.text.size", 36, 1, kMaximumTextPixelSize);
    settings.anti_alias = stored_integer(metadata, "velmor.text.anti_alias", 3, 0, 16);
    inputs.color = stored_color(metadata);

    const std::string* flow = text_metadata_value(metadata, "velmor.text.flow");
    settings.box = flow != nullptr && text_flow_is_box(QString::fromStdString(*flow));

    const Rect bounds = layer.bounds();
    // The fallback has to be clamped beforehand because stored_integer returns it untouched when
    // the key is absent.
    const int bounds_width = std::clamp(bounds.width, kMinimumTextBoxReadSize, kMaximumTextBoxSize);
    const int bounds_height = std::clamp(bounds.height, kMinimumTextBoxReadSize, kMaximumTextBoxSize);
    settings.box_width = stored_integer(metadata, "velmor.text.box_width", bounds_width, kMinimumTextBoxReadSize,
                                        kMaximumTextBoxSize);
    settings.box_height = stored_integer(metadata, "velmor.text.box_height", bounds_height,
                                         kMinimumTextBoxReadSize, kMaximumTextBoxSize);

    settings.bold = stored_flag(metadata, "velmor.text.bold");
    settings.italic = stored_flag(metadata, "velmor.text.italic");
    const std::string* layout = text_metadata_value(metadata, "velmor.text.layout");
    settings.photoshop_layout = layout != nullptr && *layout == "photoshop";
    settings.vertical = layer_text_is_vertical(layer);

    settings.area = text_area_for_layer(layer);
    if (std::optional<TextPathFrame> frame = text_path_frame_for_layer(layer)) {
        settings.path = std::move(frame->path);
        settings.path_range = frame->range;
    } else {
        settings.path.reset();
        settings.path_range = {};
    }
    settings.draw_overflow = false;
    // Point text takes its width from the layer's bounds, with 320 standing in for an empty layer.
    inputs.point_width = bounds.width > 0 ? bounds.width : 320;
    return inputs;
}

void store_velmor_text_metadata(Layer& layer, const TextToolSettings& settings, const QColor& color,
                                const QString& runs, const QString& paragraph_runs, int box_width, int box_height) {
    Metadata& metadata = layer.metadata();
    metadata["velmor.text"] = utf8(settings.text);
    metadata["velmor.text.html"] = utf8(settings.html);
    metadata["velmor.text.runs"] = utf8(runs);
    metadata["velmor.text.paragraph_runs"] = utf8(paragraph_runs);
    metadata["velmor.text.flow"] = settings.box ? "box" : "point";
    // Area, path and orientation are told by the presence of their keys, so the unused ones are
    // erased; otherwise a layer switched back to plain text would keep its old shape on the next
    // read.
    if (settings.area) {
        metadata["velmor.text.area"] = serialize_vector_path(*settings.area);
    } else {
        metadata.erase("velmor.text.area");
    }
    // The path is written under the same test that decides whether text runs along it, so a path
    // left over in vertical or area settings is dropped.
    if (text_settings_on_path(settings)) {
        metadata["velmor.text.path"] = serialize_vector_path(*settings.path);
        metadata["velmor.text.path_range"] =
            serialize_text_path_range(normalized_text_path_range(*settings.path, settings.path_range));
    } else {
        metadata.erase("velmor.text.path");
        metadata.erase("velmor.text.path_range");
    }
    metadata["velmor.text.box_width"] = decimal(std::max(1, box_width));
    metadata["velmor.text.box_height"] = decimal(std::max(1, box_height));
    metadata["velmor.text.font"] = utf8(settings.family);
    metadata["velmor.text.size"] = decimal(settings.size);
    // HexRgb has no alpha: a half-transparent red is stored as "#ff0000".
    metadata["velmor.text.color"] = utf8(color.name(QColor::HexRgb));
    metadata["velmor.text.bold"] = settings.bold ? "true" : "false";
    metadata["velmor.text.italic"] = settings.italic ? "true" : "false";
    metadata["velmor.text.anti_alias"] = decimal(std::clamp(settings.anti_alias, 0, 16));
    if (settings.vertical) {
        metadata["velmor.text.orientation"] = "vertical";
    } else {
        metadata.erase("velmor.text.orientation");
    }
    // Marks the pixels as this program's own render; velmor_box_text_editor_render_local_rect
    // measures ink spilling out of the box just for this status.
    metadata["velmor.text.raster_status"] = "velmor_raster";
    // These numbers describe the layout being replaced. They stay absent until
    // store_text_layout_metrics writes new ones.
    for (const char* key : kLayoutMetricKeys) {
        metadata.erase(key);
    }
    metadata.erase("velmor.text.file_anchor");
    metadata.erase("velmor.text.file_box");
    clear_layer_psd_text_source(metadata);
}

void store_text_layout_metrics(Layer& layer, const TextLayoutMetrics& metrics) {
    Metadata& metadata = layer.metadata();
    const std::optional<double> values[] = {metrics.first_baseline, metrics.box_baseline_inset, metrics.auto_leading,
                                            metrics.raster_top, metrics.anchor_x};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        // An unset or non-finite metric removes its key, so a value from an earlier layout cannot
        // outlive it.
        if (values[i] && std::isfinite(*values[i])) {
            // QString::number writes a decimal point whatever the locale, and 12 significant
            // digits: 12.3456789012345 is stored as "12.3456789012".
            metadata[kLayoutMetricKeys[i]] = utf8(QString::number(*values[i], 'g', 12));
        } else {
            metadata.erase(kLayoutMetricKeys[i]);
        }
    }
    metadata.erase("velmor.text.file_anchor");
}

std::optional<LayerAffineTransform> canonical_text_affine_transform_for_layer(const Layer& layer) {
    const Metadata& metadata = layer.metadata();
    // The layer's own transform decides alone once its key exists: if it cannot be read the result
    // is nothing, not the PSD transform, which an edit may have superseded.
    if (text_metadata_value(metadata, "velmor.text.transform") != nullptr) {
        return stored_transform(metadata, "velmor.text.transform");
    }
    return stored_transform(metadata, "velmor.psd.text.transform");
}

std::optional<QTransform> velmor_text_transform_for_layer(const Layer& layer) {
    const std::optional<LayerAffineTransform> m = canonical_text_affine_transform_for_layer(layer);
    if (!m) {
        return std::nullopt;
    }
    // Entries run m11, m12, m21, m22, dx, dy, and Qt maps x to m11*x + m21*y + dx. The values 1 0
    // 0 1 30 40 send the text origin to (30, 40).
    return QTransform((*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]);
}

bool text_flow_is_box(const QString& flow) { return flow.compare(QStringLiteral("box"), Qt::CaseInsensitive) == 0; }

bool text_settings_on_path(const TextToolSettings& settings) {
    // Vertical orientation and an area both win over a path, so settings may hold a path that is
    // not in use.
    return settings.path.has_value() && !settings.vertical && !settings.area.has_value() &&
           valid_text_path(*settings.path);
}

bool layer_text_is_vertical(const Layer& layer) {
    const std::string* orientation = text_metadata_value(layer.metadata(), "velmor.text.orientation");
    return orientation != nullptr && *orientation == "vertical";
}

// Gives the alignment and direction of the first paragraph row that has at least three
// tab-separated fields. Blank lines, version lines and shorter rows are passed over; without a
// usable row there is no result.
std::optional<std::pair<QString, Qt::LayoutDirection>> layer_first_paragraph(const Layer& layer) {
    const Metadata& metadata = layer.metadata();
    const QString runs = text_value(metadata, "velmor.text.paragraph_runs");
    for (const QString& raw_line : runs.split(QLatin1Char('\n'))) {
        // Trimming also strips tabs at both ends, so a row whose last fields are empty splits into
        // fewer fields. That is why each index is guarded by the field count.
        const QString line = raw_line.trimmed();
        if (line.isEmpty() || is_text_runs_version_line(line)) {
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() <= 2) {
            continue;
        }
        QString alignment = canonical_paragraph_alignment_name(fields[2]);
        if (alignment.isNull()) {
            alignment = QStringLiteral("left");
        }
        Qt::LayoutDirection direction = Qt::LeftToRight;
        // The tenth field counts only when it says exactly "rtl" or "ltr". Otherwise the first
        // line of the text decides: a short row over text that opens in Hebrew gives
        // right-to-left.
        if (fields.size() > 9 && (fields[9] == QLatin1String("rtl") || fields[9] == QLatin1String("ltr"))) {
            direction = fields[9] == QLatin1String("rtl") ? Qt::RightToLeft : Qt::LeftToRight;
        } else {
            const QString text = text_value(metadata, "velmor.text");
            const QString first_line = text.section(QLatin1Char('\n'), 0, 0);
            direction = first_line.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        }
        return std::pair{alignment, direction};
    }
    return std::nullopt;
}

}  // namespace velmor::ui
