#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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

// A named path of a document. While it is not dirty and has a raw payload,
// the PSD writer may write that payload back instead of encoding the
// geometry. Copies share the raw payload.
class DocumentPath {
public:
    // Stores the arguments, the name without right-to-left isolates; no validation.
    DocumentPath(std::uint64_t id, std::string name, DocumentPathKind kind, VectorPath path)
        : id_(id), name_(without_rtl_isolates(std::move(name))), kind_(kind), path_(std::move(path)) {}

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

private:
    std::uint64_t id_ = 0;
    std::string name_;
    DocumentPathKind kind_ = DocumentPathKind::saved;
    VectorPath path_;
    bool clipping_path_ = false;
    std::optional<std::uint16_t> resource_id_;  // the image resource it was read from
    std::shared_ptr<const std::vector<std::uint8_t>> raw_payload_;
    bool dirty_ = false;  // changed since it was read
    std::uint64_t content_revision_ = 0;  // counted per path
    std::vector<LiveShapeParams> live_shapes_;
};

}  // namespace velmor
