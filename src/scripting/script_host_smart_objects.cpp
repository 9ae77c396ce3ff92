// Smart objects for scripts: placing a file as a linked or embedded smart
// object, describing where a layer's source lives, updating and rendering it
// again, and rebuilding the preview of one a script moved. The window's smart
// object commands do the work; the host brackets each change with the run's
// undo step and the layer-structure refresh.

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"
#include "formats/decoded_pixel_limit.h"
#include "formats/psd/document_reader.h"
#include "scripting/script_engine_host.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/open/smart_object_sources.h"
#include "ui/session/document_session.h"
#include "ui/shell/image_file_reader.h"
#include "ui/smart_objects/smart_object_previews.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

// Combines four bytes with the highest first, so 00 00 04 B0 reads as 1200. There is no bounds
// check: the caller must make sure that at + 3 is inside the span. Each byte is widened to 32
// unsigned bits before the shift, since a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
std::uint32_t big_endian_u32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// The size the contents declare before anything is decoded; invalid when
// their reader cannot tell.
QSize declared_contents_size(std::span<const std::uint8_t> bytes) {
    // 26 bytes is the full fixed header of this format, so both reads below stay inside it; the
    // last byte they touch is at offset 21. Height is stored before width.
    if (psd::DocumentIo::can_read(bytes) && bytes.size() >= 26) {
        const std::uint32_t height = big_endian_u32(bytes, 14);
        const std::uint32_t width = big_endian_u32(bytes, 18);
        // The upper bound also keeps the casts to int from overflowing. A zero or larger side
        // gives an invalid size, and the image reader below is not tried as a second opinion.
        if (width > 0 && height > 0 && width <= 300000 && height <= 300000) {
            return QSize(static_cast<int>(width), static_cast<int>(height));
        }
        return {};
    }
    // fromRawData wraps the bytes without copying them, so the span has to outlive the array, the
    // buffer and the reader. They are all local, and the buffer is opened for reading only.
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return declared_or_announced_size(bytes, reader);
}

}  // namespace

// Returns the new layer's id, or nullopt with the reason in error when the caller passed a pointer
// for it. The checks run from cheap to costly: session, file read, declared size, and only then
// the placement that changes the document.
std::optional<std::uint64_t> ScriptEngineHost::add_smart_object(std::int64_t session_id, const QString& path,
                                                                const SmartObjectParams& params, QString* error) {
    pump_progress_indicator();
    const auto fail = [error](const QString& text) -> std::optional<std::uint64_t> {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    // The session is looked up after the progress call above, so no session pointer is held across
    // it.
    DocumentSession* session = window_.session_with_id(session_id);
    if (session == nullptr) {
        return fail(tr("The document is no longer open."));
    }
    // Another program may change the file: it is read once, and only that
    // copy is judged, decoded and placed.
    const std::optional<SmartObjectSource> contents = load_smart_object_file_probe(path);
    if (!contents) {
        return fail(MainWindow::tr("Could not read %1").arg(path));
    }
    // A size that cannot be told skips these limits and goes on to the placement, which reports
    // its own failure through error.
    if (const QSize size = declared_contents_size(*contents->bytes); size.isValid()) {
        // Three separate refusals, each before a pixel is decoded: the limit on decoded pixels,
        // the image reader's own limits, and the memory this script run may still take. The last
        // two judge the picture as RGBA8888.
        if (formats::exceeds_decoded_pixel_limit(static_cast<std::uint64_t>(size.width()),
                                                 static_cast<std::uint64_t>(size.height()))) {
            return fail(MainWindow::tr("Could not decode %1").arg(QFileInfo(path).fileName()));
        }
        if (const QString refusal = image_size_refusal(size, QImage::Format_RGBA8888, default_image_read_limits());
            !refusal.isEmpty()) {
            return fail(refusal);
        }
        const auto cost = static_cast<std::int64_t>(image_decode_cost_bytes(size, QImage::Format_RGBA8888));
        if (const QString refusal = script_memory_refusal(cost); !refusal.isEmpty()) {
            return fail(refusal);
        }
    }
    MainWindow::SmartObjectPlaceOptions options;
    options.linked = params.linked;
    options.left = params.x;
    options.top = params.y;
    options.width = params.width;
    options.height = params.height;
    options.scale = params.scale;
    options.layer_name = params.name;
    // The undo step is passed as a callback, so it begins when the window asks for it and not
    // while the file is still being judged. The probed copy goes along by pointer and must live
    // until the call returns; path still names the file.
    const std::optional<std::uint64_t> id = window_.place_file_as_smart_object(
        *session, path, options, [this, session_id] { return prepare_mutation(session_id); }, error, &*contents);
    // Without an id no layer was placed, so the layer-structure refresh is left out.
    if (id) {
        note_structure_changed(session_id);
    }
    return id;
}

namespace {

using SmartObjectOperation = int (MainWindow::*)(DocumentSession&, std::uint64_t, const std::function<bool()>&,
                                                 QString*);

// Updating and rendering again differ only in the window's operation.
int run_smart_object_operation(ScriptEngineHost& host, MainWindow& window, SmartObjectOperation operation,
                               std::int64_t session_id, std::uint64_t layer_id, QString* error) {
    host.pump_progress_indicator();
    DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr) {
        if (error != nullptr) {
            *error = ScriptEngineHost::tr("The document is no longer open.");
        }
        return 0;
    }
    // The callback captures the session id and not the pointer, so prepare_mutation does its own
    // lookup. The window's operation fills error itself; this function writes it only for a closed
    // document.
    const int count = (window.*operation)(
        *session, layer_id, [&host, session_id] { return host.prepare_mutation(session_id); }, error);
    // Zero stands for both a missing session and an operation that changed nothing, and neither
    // asks for a layer-structure refresh.
    if (count > 0) {
        host.note_structure_changed(session_id);
    }
    return count;
}

}  // namespace

int ScriptEngineHost::update_smart_object(std::int64_t session_id, std::uint64_t layer_id, QString* error) {
    return run_smart_object_operation(*this, window_, &MainWindow::update_linked_smart_object, session_id, layer_id,
                                      error);
}

int ScriptEngineHost::rerender_smart_object(std::int64_t session_id, std::uint64_t layer_id, QString* error) {
    return run_smart_object_operation(*this, window_, &MainWindow::rerender_embedded_smart_object, session_id, layer_id,
                                      error);
}

// Fills the answer in stages and returns early with what is known so far. Only a closed document,
// an unknown layer or a layer that is no smart object gives nullopt; a missing source or placement
// still gives a partial answer.
std::optional<ScriptEngineHost::SmartObjectInfo> ScriptEngineHost::smart_object_info(std::int64_t session_id,
                                                                                     std::uint64_t layer_id) const {
    const DocumentSession* session = window_.session_with_id(session_id);
    const Layer* layer = session != nullptr ? session->document.find_layer(layer_id) : nullptr;
    if (layer == nullptr || !layer_is_smart_object(*layer)) {
        return std::nullopt;
    }
    SmartObjectInfo info;
    const std::string source_id = smart_object_source_uuid(*layer);
    info.source_id = QString::fromStdString(source_id);
    // When the layer's placement cannot be read, size, resolution and quad keep their defaults and
    // the source is still described.
    if (const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*layer)) {
        info.width = placement->width;
        info.height = placement->height;
        info.resolution = placement->resolution;
        info.quad = placement->transform;
    }
    const SmartObjectSource* source = session->document.metadata().smart_object_store.find(source_id);
    if (source == nullptr) {
        return info;
    }
    info.file_name = QString::fromStdString(source->name);
    // Kind 1 is the linked case here. Other kinds stop with the file name, leaving the path fields
    // and the linked, changed and missing values at their defaults.
    if (source->kind != 1) {
        return info;
    }
    info.linked = true;
    info.relative_path = QString::fromStdString(source->relative_path);
    const QString base_folder = smart_object_base_folder(session->file_path);
    // A relative link is resolved from the folder of the document's own file. A found file fills
    // path and is compared with the stored record; otherwise path shows the stored original
    // location and missing is set, so changed is never judged without a file.
    if (const std::optional<QString> found = resolve_smart_object_external_path(*source, base_folder)) {
        info.path = *found;
        info.changed = smart_object_link_changed_on_disk(*source, QFileInfo(*found));
    } else {
        // Stored on another system, the path may use backslashes.
        info.path = QString::fromStdString(source->original_path).replace(QLatin1Char('\\'), QLatin1Char('/'));
        info.missing = true;
    }
    return info;
}

// Calls neither prepare_mutation nor note_structure_changed, unlike the operations above, so a
// caller that needs them has to make those calls. Returns false when the layer is gone or the
// session has no canvas, because the canvas supplies the interpolation used for the preview.
bool ScriptEngineHost::rerender_moved_smart_filters(std::int64_t session_id, std::uint64_t layer_id) {
    DocumentSession* session = window_.session_with_id(session_id);
    Layer* layer = session != nullptr ? session->document.find_layer(layer_id) : nullptr;
    if (layer == nullptr || session->canvas == nullptr) {
        return false;
    }
    return refresh_smart_object_layer_preview(session->document, *layer, session->canvas->transform_interpolation(),
                                              true, smart_object_base_folder(session->file_path), nullptr);
}

}  // namespace velmor::ui
