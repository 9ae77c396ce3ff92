#pragma once

// The records that travel along the open road, from the readers to the open
// path, and the small file reads and tests several steps of that road share:
// the state of a file on disk, the head and whole-file reads, the CMYK
// profile-differs notice and the comparison of stored paths. Everything runs
// on its caller's thread and shows nothing.

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/model/document.h"
#include "core/model/pixel_format.h"
#include "ui/dialogs/recognize_text_dialog.h"

namespace velmor::ui {

// What to do with a TIFF that holds several pages. Any value but first and
// layers behaves as documents; settings store "first", "layers", "documents".
enum class TiffPagesChoice : int { First = 0, Layers = 1, Documents = 2 };

// How CMYK colours were converted to RGB on open; all empty when they were not.
struct CmykOpenProfile {
    QString profile_name;  // description of the profile that converted the colours
    bool embedded_profile_used = false;
    bool from_photoshop_data = false;  // PSD, PSB, Photoshop layers in TIFF or PDF
    QString converted_note;            // the notice of the conversion, as it stands in the notes
    QString differs_note;              // the file's profile differs from the working one; may be empty
};

// One page or further document produced by an open or a PDF import.
struct PdfImportedDocument {
    Document document;
    QString name;
};

// One image taken from a PDF, opened as a pathless document.
struct PdfImportedImage {
    Document document;
    QString name;       // the session title
    QString extension;  // the image's own extension, which Save As proposes
};

// How imported PDF pages are merged: 0 not at all, 1 page folders, 2
// artboards, any other value plain groups.
using PdfPagesMerge = int;
// 2 CMYK, 3 indexed colour; other values keep the imported colours.
using PdfImportColorMode = int;

// The starting state of the PDF import dialog.
struct PdfImportDialogStart {
    std::vector<int> pages;
    QString viewer_text;
    QString ocr_font_family;
    bool reopen = false;
    bool skip_photoshop_layers_check = false;
};

// What one open produced. Moved along the road, never copied; a moved-from
// record has empty lists and strings.
struct OpenDocumentResult {
    OpenDocumentResult() = default;
    OpenDocumentResult(const OpenDocumentResult&) = delete;
    OpenDocumentResult& operator=(const OpenDocumentResult&) = delete;
    OpenDocumentResult(OpenDocumentResult&& other) noexcept;
    OpenDocumentResult& operator=(OpenDocumentResult&& other) noexcept;
    ~OpenDocumentResult() = default;

    Document document;
    QString file_name;  // without folder
    QString extension;  // lower case, no dot: what the file was read as
    QList<QString> notes;
    bool photoshop_import_flag = false;  // the notes need attention
    QString first_page_name;
    std::vector<PdfImportedDocument> extra_documents;
    bool source_was_cmyk = false;
    QString suggested_extension;  // the content's own extension when the name's differs
    PdfImportColorMode pdf_color_mode = 0;
    int pdf_bit_depth = 0;  // a BitDepth value, 0 unless chosen in the PDF import
    bool is_pdf_import = false;
    PdfPagesMerge pdf_pages_merge = 0;
    bool pdf_merge_flag = true;
    std::int64_t pdf_wait_ms = 0;
    std::optional<RecognizeTextChoice> text_recognition;  // chosen for pages without text
    std::vector<PdfImportedImage> pdf_images;
    QList<QString> blocked_network_servers;
    QList<QString> page_notes;  // page notices that also stand in notes
    TiffPagesChoice tiff_pages_choice = TiffPagesChoice::First;
    bool tiff_pages_applied = false;
    bool multi_page = false;
    CmykOpenProfile cmyk_open_profile;
    bool rgb_profile_conversion_pending = false;
};

struct FileStamp {
    std::int64_t size = 0;         // bytes
    std::int64_t modified_ms = 0;  // modification time, milliseconds since the Unix epoch

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Nothing when the path is empty or does not name a regular file.
[[nodiscard]] std::optional<FileStamp> file_stamp(const QString& path);

// At most the first 1024 bytes; none when the file cannot be opened for
// reading or is no regular file (a FIFO is never waited on).
[[nodiscard]] std::vector<std::uint8_t> read_file_head_bytes(const QString& path);
// The whole regular file. Throws std::runtime_error "Unable to open file: %1"
// (untranslated, the path) when it cannot be read, and the bounded reader's
// sentence for a file past the document byte limit.
[[nodiscard]] std::vector<std::uint8_t> read_all_file_bytes(const QString& path);

// Whether a PDF or Illustrator file carries Photoshop layer data; one
// process-wide entry remembers the last answer per path, size and time. GUI
// thread only.
[[nodiscard]] bool pdf_path_has_photoshop_layers(const QString& path);

// "The file's CMYK profile %1 differs from the working CMYK profile %2, ...",
// naming CMYK Proof and the CMYK saves when `mention_proof`.
[[nodiscard]] QString cmyk_profile_differs_note(const QString& file_profile, const QString& working_profile,
                                                bool mention_proof);

// Whether the file system that holds the path (or its nearest existing
// ancestor) treats names that differ only in letter case as one name. Found
// by looking the first existing name with letters up again in the other case;
// when nothing can be probed, the platform's usual answer (no on Linux).
[[nodiscard]] bool path_names_fold_case(const QString& path);

// False when either path is empty; otherwise whether their absolute forms
// are equal, without regard to case only where the file system folds case.
// Symbolic links are not resolved.
[[nodiscard]] bool same_stored_path(const QString& a, const QString& b);

}  // namespace velmor::ui
