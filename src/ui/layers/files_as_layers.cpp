/*
 * Turns files into layers in two stages. The first loads each path as its own document, folds its
 * layers under one top-level layer and gathers results and failures in a FilesAsLayersReading. The
 * second takes those documents, copies their single layer, fits the copy's depth, name, ids and
 * position to the target and inserts it. Nothing touches the target during reading, so a cancelled
 * reading leaves it as it was. The second stage relies on the first having left exactly one
 * top-level layer.
 */
#include "ui/layers/files_as_layers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/model/bit_depth.h"
#include "core/model/layer_locks.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/open/document_loading.h"
#include "ui/text/imported_text_layers.h"
#include "ui/session/layer_tree_copies.h"
#include "ui/shell/open_failure_messages.h"

namespace velmor::ui {

namespace {

// Looks the text up in the MainWindow context, though the callers are free functions; a string
// missing from that context comes back untranslated.
QString text(const char* source) {
    return QCoreApplication::translate("velmor::ui::MainWindow", source);
}

// The box that places the tree: an artboard's own box, else every part's.
Rect placement_bounds(const Layer& layer) {
    // Children are not visited here, so parts reaching beyond an artboard do not shift the
    // centring.
    if (layer.artboard()) {
        return layer.artboard()->bounds;
    }
    // A group starts from an empty box, leaving its children to decide.
    Rect united = layer.kind() == LayerKind::group ? Rect{} : layer.bounds();
    for (const Layer& child : layer.children()) {
        united = unite_rect(united, placement_bounds(child));
    }
    return united;
}

// Halves towards minus infinity, where plain division would round towards zero: 3 gives 1, -3
// gives -2 and -4 gives -2.
long long floor_half(long long value) {
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// One top-level layer for the file: its only one renamed, or a group of all.
void gather_under_one_layer(Document& document, const QString& path) {
    // Runs before any regrouping because the background is looked up in the top-level list. The
    // cast is sound as the document itself is not const.
    if (Layer* background = const_cast<Layer*>(
            background_layer(document.layers(), document.width(), document.height()))) {
        clear_background_locks(*background);
    }
    // Only the last suffix goes, so "a.b.png" gives "a.b"; a name such as ".png" gives an empty
    // text, handled below.
    const std::string name = QFileInfo(path).completeBaseName().toStdString();
    if (document.layers().size() == 1) {
        if (!name.empty()) {
            document.layers().front().set_name(name);
        }
        return;
    }
    Layer group(document.allocate_layer_id(), name.empty() ? text("Folder").toStdString() : name, LayerKind::group);
    group.set_blend_mode(BlendMode::pass_through);
    for (Layer& layer : document.layers()) {
        group.add_child(std::move(layer));
    }
    // Taken before the group is moved into the list, since the active layer is set from it
    // afterwards.
    const std::uint64_t id = group.id();
    document.layers().clear();
    document.layers().push_back(std::move(group));
    document.set_active_layer(id);
}

}  // namespace

FilesAsLayersReading read_files_as_layers(const QList<QString>& paths, const std::function<bool(int, int)>& progress,
                                          const std::function<void(const QString&, const QString&)>& report) {
    QList<QString> unique;
    QSet<QString> seen;
    for (const QString& each : paths) {
        // Repeats are found by text alone: two spellings of one file, such as a relative and an
        // absolute path, are both read.
        const QString native = QDir::toNativeSeparators(each);
        if (!native.isEmpty() && !seen.contains(native)) {
            seen.insert(native);
            unique.append(native);
        }
    }
    FilesAsLayersReading reading;
    const int count = static_cast<int>(unique.size());
    for (int index = 0; index < count; ++index) {
        // Stopping keeps what was read so far: a stop before the third file still returns the
        // first two outcomes.
        if (progress && !progress(index + 1, count)) {
            reading.cancelled = true;
            return reading;
        }
        const QString& path = unique[index];
        QString reason;
        try {
            OpenDocumentResult result = load_document_from_path(path, TiffPagesChoice::First, false);
            render_pending_imported_text_layers(result.document);
            if (result.document.layers().empty()) {
                reason = text("the file holds no layers");
            } else {
                gather_under_one_layer(result.document, path);
                reading.read.push_back({path, std::move(result.document)});
            }
        } catch (const std::bad_alloc&) {
            // bad_alloc is itself a std::exception, so this handler has to come first; otherwise
            // running out of memory would be listed as a fault of one file and the loop would go
            // on.
            throw;
        } catch (const std::exception& error) {
            reason = translated_file_message(error.what());
        }
        if (!reason.isEmpty()) {
            reading.failed_paths.append(path);
            // Both texts go in through one arg call, so a "%2" inside a file name is not replaced
            // by the reason.
            reading.failure_messages.append(text("%1: %2").arg(QFileInfo(path).fileName(), reason));
            if (report) {
                report(reason, path);
            }
        }
    }
    return reading;
}

std::vector<std::uint64_t> add_read_files_as_layers(Document& into, const std::vector<FileLayerRead>& read) {
    // Grows with each copy, so two files of the same name in one batch also end up with different
    // layer names.
    std::set<std::string> names;
    collect_layer_names(into.layers(), names);
    // One allocator serves the whole batch, so it also knows the ids given to earlier copies.
    PhotoshopLayerIdAllocator psd_ids = PhotoshopLayerIdAllocator::from_layers(into.layers());
    std::vector<std::uint64_t> added;
    for (const FileLayerRead& file : read) {
        const Document& from = file.document;
        std::vector<SmartFilterEffectsRecord> records;
        // A copy, because the depth conversion changes it while the read document must stay as it
        // is.
        Layer source = from.layers().front();
        convert_layer_depth(source, into.format().depth);
        collect_smart_filter_records(from, source, records);
        std::optional<Layer> cloned = clone_layer_tree_with_document_ids(into, source, &records, &psd_ids);
        if (!cloned) {
            // Thrown before this file's layer is inserted; copies of earlier files are already in
            // the document and stay there.
            throw std::runtime_error(
                text("Could not add %1 as a layer: its layer ids or smart filter results do not fit the document.")
                    .arg(QFileInfo(file.path).fileName())
                    .toStdString());
        }
        Layer copy = std::move(*cloned);
        if (names.contains(copy.name())) {
            copy.set_name(next_duplicate_name(copy.name(), names));
        }
        names.insert(copy.name());
        if (from.width() != into.width() || from.height() != into.height()) {
            // Centres the layers' box, not the file's canvas. With a target 100 wide and a box at
            // x 10, 41 wide, floor_half(59) is 29 and dx is 19, so the box lands at x 29. A box
            // 103 wide at x 0 gets dx -2 and overhangs by 2 on the left and 1 on the right.
            const Rect box = placement_bounds(copy);
            const long long dx = floor_half(static_cast<long long>(into.width()) - box.width) - box.x;
            const long long dy = floor_half(static_cast<long long>(into.height()) - box.height) - box.y;
            if (dx != 0 || dy != 0) {
                offset_copied_layer_tree(copy, static_cast<int>(dx), static_cast<int>(dy), into.width(),
                                         into.height());
            }
        }
        const std::uint64_t id = copy.id();
        // Read anew for each file: the previous copy was made active, so this one goes above it.
        const std::optional<std::uint64_t> anchor = into.active_layer_id();
        insert_layer_after_anchor(into, std::move(copy), anchor);
        into.set_active_layer(id);
        added.push_back(id);
    }
    return added;
}

}  // namespace velmor::ui
