#pragma once

// The steps that finish a document a reader produced before it becomes a
// session: the Photoshop import flags and notes (CMYK profile, Blend If data
// kept but not rendered, missing or changed linked files), the file
// information captured from the file with its orientation and profile
// record, the embedded RGB profile converted to sRGB, and the notes popup.
// All but the popup run on the loading thread and touch only the document
// being built and the opened file.

#include <QFileInfo>
#include <QList>
#include <QString>

#include <cstdint>
#include <span>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/model/document.h"
#include "core/model/layer.h"

class QWidget;

namespace velmor::ui {

struct UnsupportedBlendIfCounts {
    int layer_payloads = 0;          // kept but unsupported Blend If payloads
    int group_boundary_records = 0;  // group-boundary records that are not the identity or not supported
};

// Walks the whole tree.
void count_unsupported_blend_if(const std::vector<Layer>& layers, UnsupportedBlendIfCounts& counts);

// For a document read from Photoshop layer data: sets (never clears) the two
// flags, appends the CMYK profile and Blend If notes and puts the linked-file
// notes in front of every other note.
void finish_photoshop_layers_import(const Document& document, const QFileInfo& file, QList<QString>& notes,
                                    bool& photoshop_import_flag, bool& source_was_cmyk);

// Fills the file information from the file's bytes (PSD, PSB and XCF
// readers fill their own; only the size is set then). `profile_kept`: the
// pixels still carry the file's colours, so an RGB profile there is adopted;
// `orientation_applied`: the reader turned the pixels, so the stored
// orientation becomes normal with an observed item saying so.
void capture_file_info(Document& document, const QString& path, std::span<const std::uint8_t> bytes,
                       bool profile_kept, bool orientation_applied);

// Whether opening converts the embedded RGB profile to sRGB; false at once
// when `skip` is true.
[[nodiscard]] bool opened_rgb_profile_converts(const Document& document, bool skip);
void convert_opened_rgb_profile(Document& document, QList<QString>& notes, bool skip, RenderingIntent intent,
                                bool black_point_compensation, bool with_notes);

// Shows the notes when "imports/showPsdWarningsAndInfo" is on or the warning
// flag is set, and there are notes; returns whether it did. GUI thread.
bool show_import_notices_popup(QWidget* parent, const QString& file_name, const QList<QString>& notes,
                               bool warning);

}  // namespace velmor::ui
