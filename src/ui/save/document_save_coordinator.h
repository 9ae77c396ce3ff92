#pragma once

// Every Save, Save As and save-to-path of the editor: whether Save can write
// a session back to its own file or must become Save As, the options for one
// target, and the write itself (stamp, private copy, writer by extension,
// then adopting the new file or recording a copy). The window is reached
// only through SaveHost. Everything runs on the GUI thread except the write
// function handed to SaveHost::run_write, which touches only the private
// copy, the target path, the options and the notes.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/export/image_save_options.h"
#include "ui/file_info/watermark_report.h"
#include "ui/save/save_stamp.h"
#include "ui/session/document_session.h"
#include "ui/session/save_progress.h"

namespace velmor::ui {

// The main window as the save coordinator sees it.
class SaveHost {
public:
    virtual ~SaveHost() = default;
    // Null exactly when no open session has the id. Sessions may close while
    // a write runs, so the coordinator asks again after every wait.
    virtual DocumentSession* find_session(std::int64_t session_id) = 0;
    // The interactive Save As of the active session.
    virtual bool save_as() = 0;
    // Saves the active session to the path with no explicit options.
    virtual bool save_to_path(const QString& path) = 0;
    // Writes an embedded smart object's contents back into its parent; false
    // when the session is gone.
    virtual bool commit_embedded(std::int64_t session_id) = 0;
    virtual void offer_download(const QString& path) = 0;
    virtual void remember_directory(const QString& path) = 0;
    virtual void persist_defaults(const ImageSaveOptions& options) = 0;
    virtual void add_recent(const QString& path) = 0;
    virtual void mark_saved(std::int64_t session_id) = 0;
    // Calls `write` exactly once and returns after it finished; what it
    // throws leaves run_write unchanged.
    virtual void run_write(const QString& path, bool background, bool show_progress,
                           const std::function<void(SaveProgress&)>& write) = 0;
};

struct DocumentSaveResult {
    // Written as a flattened copy: the session kept its path and modified state.
    bool flattened_copy = false;
    std::vector<std::string> notes;  // notices of the write, in order, UTF-8
};

// Holds only the host; made on the stack for one call.
class DocumentSaveCoordinator {
public:
    explicit DocumentSaveCoordinator(SaveHost& host) noexcept : host_(host) {}

    // The answer of the host operation chosen; false without the session.
    bool save(std::int64_t session_id);

    // The explicit options when given; else the session's remembered ones
    // when they were used for exactly this path and extension and options
    // apply to it; else the defaults.
    [[nodiscard]] static ImageSaveOptions effective_options(const DocumentSession& session, const QString& path,
                                                            const QString& extension,
                                                            const std::optional<ImageSaveOptions>& explicit_options,
                                                            const ImageSaveOptions& defaults);

    // Writes the session's document to `path` in the format of `extension`
    // (lower case, no dot). Empty when the session is gone before or after
    // the write (a written file stays). Throws what the writers throw; the
    // session is then neither re-pointed nor marked saved. A watermark marks
    // only the written copy of a flat format.
    std::optional<DocumentSaveResult> write_prepared(std::int64_t session_id, const QString& path,
                                                     const QString& extension, const ImageSaveOptions& options,
                                                     bool quiet, bool as_copy, bool discards_layers,
                                                     bool stamp_metadata,
                                                     const std::optional<SaveWatermark>& watermark = std::nullopt);

    // saved_revision := revision.
    static void mark_saved(DocumentSession& session) noexcept;

private:
    SaveHost& host_;
};

// Extension tests take a lower-case extension without the dot and compare
// exactly unless noted.
[[nodiscard]] bool is_photoshop_document_extension(const QString& extension);  // psd, psb, psdt
[[nodiscard]] bool is_photoshop_template_extension(const QString& extension);  // psdt
[[nodiscard]] bool is_tiff_extension(const QString& extension);                // tif, tiff
// psd, psb, psdt, ase, aseprite, ora.
[[nodiscard]] bool save_extension_preserves_layers(const QString& extension);
// Formats read but not written: "pdf" and "ai" in any case, JPEG XR where
// no JPEG XR codec exists, and every built-in format without a writer.
// False for an empty extension and for extensions no handler lists.
[[nodiscard]] bool is_read_only_source_extension(const QString& extension);

// Whether a single-image format would lose layer structure: two or more
// top-level layers, or one that is not a plain pixel layer (children,
// procedural pixels, a vector mask, a real layer mask, blend-if, a style).
[[nodiscard]] bool flat_save_discards_layers(const Document& document);
// flat_save_discards_layers for the formats that do not keep layers; TIFF is
// left to the save command.
[[nodiscard]] bool save_discards_layers(const Document& document, const QString& extension);

}  // namespace velmor::ui
