#pragma once

// Named paths of a document: saved paths and at most one work path, with
// what a PSD file stored for them. While a path is not dirty and has a raw
// payload, the PSD writer may write that payload back instead of encoding
// the geometry again. Copies share the raw payload; the content revision is
// a plain per-path counter.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/layer.h"
#include "core/vector/live_shape.h"
#include "core/vector/vector_path.h"

namespace velmor {

// Script ids "saved" and "work".
enum class DocumentPathKind : std::uint8_t {
    saved = 0,
    work = 1,
};

class DocumentPath {
public:
    // Stores the arguments, the name without right-to-left isolates; no validation.
    DocumentPath(std::uint64_t id, std::string name, DocumentPathKind kind, VectorPath path);

    [[nodiscard]] std::uint64_t id() const noexcept { return id_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] DocumentPathKind kind() const noexcept { return kind_; }
    [[nodiscard]] const VectorPath& path() const noexcept { return path_; }
    [[nodiscard]] bool is_clipping_path() const noexcept { return clipping_path_; }
    [[nodiscard]] std::optional<std::uint16_t> resource_id() const noexcept { return resource_id_; }
    [[nodiscard]] const std::shared_ptr<const std::vector<std::uint8_t>>& raw_payload() const noexcept {
        return raw_payload_;
    }
    [[nodiscard]] bool dirty() const noexcept { return dirty_; }
    [[nodiscard]] std::uint64_t content_revision() const noexcept { return content_revision_; }
    // The parametric shapes the path's components were drawn as.
    [[nodiscard]] const std::vector<LiveShapeParams>& live_shapes() const noexcept { return live_shapes_; }

    // Strips right-to-left isolates; a result equal to the current name
    // changes nothing, otherwise sets dirty and advances the revision.
    void set_name(std::string name);
    // Another kind also drops the PSD resource id and the raw payload (the
    // resource no longer describes the path); the same kind changes nothing.
    void set_kind(DocumentPathKind kind);
    // Always sets dirty and advances the revision.
    void set_path(VectorPath path);
    // Sets dirty and advances the revision only when the flag changes.
    void set_clipping_path(bool clipping);
    // For readers while loading: neither dirty nor the revision move.
    void set_resource_source(std::uint16_t resource_id, std::shared_ptr<const std::vector<std::uint8_t>> payload);
    // Neither dirty nor the revision move.
    void set_live_shapes(std::vector<LiveShapeParams> shapes);
    void mark_dirty() noexcept;    // dirty, revision + 1
    void mark_changed() noexcept;  // revision + 1 only
    void reset_dirty() noexcept { dirty_ = false; }  // after a save

private:
    std::uint64_t id_ = 0;
    std::string name_;
    DocumentPathKind kind_ = DocumentPathKind::saved;
    VectorPath path_;
    bool clipping_path_ = false;
    std::optional<std::uint16_t> resource_id_;  // the image resource it was read from
    std::shared_ptr<const std::vector<std::uint8_t>> raw_payload_;
    bool dirty_ = false;  // changed since it was read
    std::uint64_t content_revision_ = 0;
    std::vector<LiveShapeParams> live_shapes_;
};

}  // namespace velmor
