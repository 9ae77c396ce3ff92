#pragma once

// Layers copied from one open document into another with what they depend
// on: smart-object sources, smart-filter cache records and patterns travel
// along, names are made unique in the destination, pixels take its bit
// depth, and the copies keep their place, are centred or shifted. GUI thread.

#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace velmor {
class Document;
}

namespace velmor::ui {

class MainWindow;
struct DocumentSession;

struct CrossDocumentLayerPlacement {
    std::optional<QPoint> centre;  // absent: the destination canvas's centre
    bool keep_position_if_same_size = false;
    std::optional<QPoint> offset;  // when present, applied unchanged
    bool keep_names = false;
};

// The new ids, topmost first; empty on refusal with the reason in `error`
// (may be null). `before_change` runs once, after every check and before the
// destination changes; false leaves it untouched.
std::vector<std::uint64_t> copy_layers_between_documents(const Document& source, const QString& source_path,
                                                         const std::vector<std::uint64_t>& ids, Document& destination,
                                                         const QString& destination_path,
                                                         const CrossDocumentLayerPlacement& placement,
                                                         const std::function<bool()>& before_change, QString* error);
std::vector<std::uint64_t> copy_layers_between_sessions(const DocumentSession& source,
                                                        const std::vector<std::uint64_t>& ids,
                                                        DocumentSession& destination,
                                                        const CrossDocumentLayerPlacement& placement,
                                                        const std::function<bool()>& before_change, QString* error);
// The whole command: one undo step "Duplicate layer" on the destination,
// which becomes active with the copies selected. True when something was copied.
bool duplicate_layers_to_session(MainWindow& window, std::int64_t source_session_id,
                                 const std::vector<std::uint64_t>& ids, std::int64_t destination_session_id,
                                 const CrossDocumentLayerPlacement& placement, const std::optional<QString>& new_name);
// Layer > Duplicate Layer to Document: the "duplicateLayerToDocumentDialog".
void duplicate_layer_to_document(MainWindow& window);

}  // namespace velmor::ui
