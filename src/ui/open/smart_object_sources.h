#pragma once

// The toolkit every smart object command builds on: what a source's bytes
// are, decoding them into an image or a document, reading a file into a
// fresh source, and finding, stamping and retargeting the file of a linked
// source. Stateless free functions; none shows a message or throws (failures
// are empty values, false or the unsupported class). Classifying, decoding
// and measuring read only their arguments and may run on several threads;
// the link functions run on the GUI thread.
//
// The base folder is the absolute folder of the file of the session that
// holds the source, or empty for a document never saved.

#include <QFileInfo>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "core/model/document.h"
#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"

namespace velmor::ui {

enum class SmartObjectContentClass : int { document = 0, editable_raster = 1, view_only = 2, unsupported = 3 };

enum class SmartObjectLinkProblem : int { missing = 0, undecodable = 1 };

// Files larger than this, or than the memory budget, are not read as contents.
inline constexpr std::int64_t kSmartObjectFileLimit = std::int64_t{1} << 31;

[[nodiscard]] SmartObjectContentClass classify_smart_object_contents(const SmartObjectSource& source);
// Embedded SVG or SVGZ bytes, as the image reader detects them.
[[nodiscard]] bool smart_object_contents_are_vector(const SmartObjectSource& source);
// Pixels per inch the contents were made at; 72 when unknown.
[[nodiscard]] double smart_object_source_dpi(const SmartObjectSource& source);

// 8-bit non-premultiplied RGBA; none for a source that is not embedded or
// holds no bytes, or contents nothing decodes.
[[nodiscard]] std::optional<QImage> decode_smart_object_source_image(const SmartObjectSource& source);
// Also decodes a linked source from its file, found against the base folder.
[[nodiscard]] std::optional<QImage> decode_smart_object_source_image(const SmartObjectSource& source,
                                                                     const QString& base_folder);
// A PSD read natively, or an editable raster image as a one-layer document.
[[nodiscard]] std::optional<Document> decode_smart_object_source_document(const SmartObjectSource& source);
// The image as a grayscale document shows it; unchanged in other documents.
[[nodiscard]] QImage smart_object_image_for_document(const QImage& image, const Document& document);
// Vector contents drawn at the placed size (each side at most 16384).
[[nodiscard]] std::optional<QImage> render_smart_object_vector_contents(const SmartObjectSource& source,
                                                                       const SmartObjectPlacement& placement);

// The file as an embedded source without an id; none for anything but a
// readable, non-empty regular file within the size limit and the budget.
[[nodiscard]] std::optional<SmartObjectSource> load_smart_object_file_probe(const QString& path);
// "8BPS", "8BPB", "JPEG", "TIFF", "BMP ", "SVG ", else "png ".
[[nodiscard]] std::string smart_object_filetype_for_extension(const QString& lower_extension);

// The first candidate (relative path and file name against the base folder,
// the absolute path, the link URL) on an allowed server that exists, as an
// absolute path; `blocked_server` receives the first server that refused.
[[nodiscard]] std::optional<QString> resolve_document_file_link(const QString& file_name, const QString& relative_path,
                                                               const QString& absolute_path, const QString& link_url,
                                                               const QString& base_folder, QString* blocked_server);
[[nodiscard]] std::optional<QString> resolve_smart_object_external_path(const SmartObjectSource& source,
                                                                       const QString& base_folder,
                                                                       QString* blocked_server = nullptr);

void stamp_smart_object_link(SmartObjectSource& source, const QFileInfo& file);
[[nodiscard]] bool smart_object_link_changed_on_disk(const SmartObjectSource& source, const QFileInfo& file);
void set_smart_object_link_paths(SmartObjectSource& source, const QFileInfo& file, const QString& base_folder);
// Name, type, paths and stamp from the file; its server becomes allowed.
void set_smart_object_link_target(SmartObjectSource& source, const QFileInfo& file, const QString& base_folder);
// Relative paths rewritten for a save into the new folder; true when any changed.
bool refresh_smart_object_link_relative_paths(SmartObjectStore& store, const QString& old_base_folder,
                                              const QString& new_base_folder);
// The linked source whose file is this one, or null.
[[nodiscard]] SmartObjectSource* find_smart_object_link_for_file(SmartObjectStore& store, const QFileInfo& file,
                                                                const QString& base_folder);

[[nodiscard]] std::optional<SmartObjectLinkProblem> smart_object_link_problem(const Document& document,
                                                                             const Layer& layer,
                                                                             const QString& base_folder);
// "Could not decode %1" or "Linked file %1 was not found"; empty without a problem.
[[nodiscard]] QString linked_smart_object_problem_text(const Document& document, const Layer& layer,
                                                       const QString& base_folder);

// The active layer when it is a smart object showing a linked file (lock "external"), else null.
[[nodiscard]] const Layer* active_linked_smart_object_layer(const Document& document);

// The folder of a session file, or empty for none.
[[nodiscard]] QString smart_object_base_folder(const QString& session_file_path);

}  // namespace velmor::ui
