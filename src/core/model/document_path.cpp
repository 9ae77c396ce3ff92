/*
 * Edits a document's named path and tracks whether the data read from a PSD file still fits it.
 * Setters that compare return early on an equal value; edits end in mark_dirty, while loading
 * stores the resource without it.
 */
#include "core/model/document_path.h"

#include <utility>

namespace velmor {

DocumentPath::DocumentPath(std::uint64_t id, std::string name, DocumentPathKind kind, VectorPath path)
    : id_(id), name_(without_rtl_isolates(std::move(name))), kind_(kind), path_(std::move(path)) {}

void DocumentPath::set_name(std::string name) {
    // Compared after stripping, so a name that differs only by right-to-left isolates is no edit.
    std::string stripped = without_rtl_isolates(std::move(name));
    if (stripped == name_) {
        return;
    }
    name_ = std::move(stripped);
    mark_dirty();
}

void DocumentPath::set_kind(DocumentPathKind kind) {
    if (kind == kind_) {
        return;
    }
    kind_ = kind;
    resource_id_.reset();
    raw_payload_.reset();
    mark_dirty();
}

// The resource id and raw payload stay; the dirty flag tells a writer that the payload no longer
// matches.
void DocumentPath::set_path(VectorPath path) {
    path_ = std::move(path);
    mark_dirty();
}

void DocumentPath::set_clipping_path(bool clipping) {
    if (clipping == clipping_path_) {
        return;
    }
    clipping_path_ = clipping;
    mark_dirty();
}

void DocumentPath::set_resource_source(std::uint16_t resource_id,
                                       std::shared_ptr<const std::vector<std::uint8_t>> payload) {
    resource_id_ = resource_id;
    raw_payload_ = std::move(payload);
}

void DocumentPath::set_live_shapes(std::vector<LiveShapeParams> shapes) {
    live_shapes_ = std::move(shapes);
}

void DocumentPath::mark_dirty() noexcept {
    dirty_ = true;
    ++content_revision_;
}

void DocumentPath::mark_changed() noexcept {
    ++content_revision_;
}

}  // namespace velmor
