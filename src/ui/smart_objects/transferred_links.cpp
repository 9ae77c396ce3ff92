/*
 * Adapts linked smart object sources to a target document in another folder or with clashing
 * uuids. The first step rewrites the sources in place and records each changed uuid in a map; the
 * second applies that map to the copied layers, so it has to run afterwards. When the first step
 * returns a message, sources before the failing one may already be rewritten.
 */
#include "ui/smart_objects/transferred_links.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <optional>

#include "core/model/layer.h"
#include "core/model/smart_object_placement.h"
#include "ui/open/smart_object_sources.h"

namespace velmor::ui {
namespace {

// Leaves the uuid out: the callers' question is whether two sources under one uuid describe the
// same link.
bool same_stored_link(const SmartObjectSource& a, const SmartObjectSource& b) {
    return a.kind == b.kind && a.name == b.name && a.full_path == b.full_path && a.original_path == b.original_path &&
           a.relative_path == b.relative_path;
}

bool same_file(const std::optional<QString>& a, const std::optional<QString>& b) {
    return a && b && QFileInfo(*a) == QFileInfo(*b);
}

}  // namespace

QString prepare_transferred_links(std::vector<SmartObjectSource>& sources, const QString& source_path,
                                  const QString& target_path, SmartObjectStore& target_store,
                                  SmartObjectLinkMap& link_map) {
    const QString source_folder = smart_object_base_folder(source_path);
    const QString target_folder = smart_object_base_folder(target_path);
    const bool same_folder = source_folder == target_folder;
    for (SmartObjectSource& source : sources) {
        if (source.kind != 1) {
            continue;
        }
        const SmartObjectSource* existing = target_store.find(source.uuid);
        // Within one folder the stored paths stay valid, so only a uuid taken by a different link
        // needs work.
        if (same_folder && (existing == nullptr || same_stored_link(*existing, source))) {
            continue;
        }
        QString problem;
        const std::optional<QString> from_source = resolve_smart_object_external_path(source, source_folder, &problem);
        std::optional<QString> target_file;
        if (same_folder) {
            target_file = from_source;
        } else {
            if (from_source) {
                // A missing file keeps its expected place: "img/a.png" beside a source in /x is
                // treated as /x/img/a.png and expressed for the target folder.
                set_smart_object_link_paths(source, QFileInfo(*from_source), target_folder);
            } else if (problem.isEmpty() && !source_folder.isEmpty() && !source.relative_path.empty() &&
                       QDir::isRelativePath(QString::fromStdString(source.relative_path))) {
                const QString relative = QString::fromStdString(source.relative_path);
                set_smart_object_link_paths(source, QFileInfo(QDir(source_folder).absoluteFilePath(relative)),
                                            target_folder);
            }
            target_file = resolve_smart_object_external_path(source, target_folder);
        }
        // Stops a link that would silently lead to another file from the new folder. A link that
        // finds nothing there passes.
        if (target_file && (!from_source || !same_file(from_source, target_file))) {
            return QCoreApplication::translate("velmor::ui::MainWindow", "Linked file %1 was not found")
                .arg(QString::fromStdString(source.name));
        }
        if (existing == nullptr) {
            continue;
        }
        const SmartObjectSource* linked =
            target_file ? find_smart_object_link_for_file(target_store, QFileInfo(*target_file), target_folder)
                        : nullptr;
        if (linked != nullptr && linked == existing) {
            continue;
        }
        // Reuses the target's entry for the same file, otherwise takes a fresh uuid.
        const std::string new_uuid = linked != nullptr ? linked->uuid : generate_smart_object_uuid();
        // Must precede the assignment below, since the old uuid is the key.
        link_map[source.uuid] = new_uuid;
        source.uuid = new_uuid;
        source.modified = true;
    }
    return {};
}

// Apply a map once: with A to B and B to C, a second pass would move A's layers on to C.
void remap_copied_links(Layer& layer, const SmartObjectLinkMap& link_map) {
    if (link_map.empty()) {
        return;
    }
    if (const auto found = link_map.find(smart_object_source_uuid(layer)); found != link_map.end()) {
        layer.metadata()["velmor.smart_object"] = found->second;
        mark_layer_smart_object_block_dirty(layer);
    }
    for (Layer& child : layer.children()) {
        remap_copied_links(child, link_map);
    }
}

}  // namespace velmor::ui
