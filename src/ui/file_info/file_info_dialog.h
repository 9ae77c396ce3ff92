#pragma once

// The File Info dialog: everything a document's metadata says, its
// descriptive, rights and IPTC fields edited, location, edit history or all
// metadata removed, and the declared watermarks checked. It works on copies
// and hands back the edited file information; the caller makes the undo
// step. GUI thread only; never shown while the window runs unattended.

#include "core/model/document.h"
#include "core/model/metadata_privacy.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>

class QWidget;

namespace velmor::ui {

struct FileInfoWatermarkSupport {
    // Downloads the watermark models with progress over the parent; true when
    // they are present afterwards. May be empty.
    std::function<bool(QWidget*)> download_models;
    bool open_watermarks = false;  // open on the Watermarks page and scan at once
};

struct FileInfoEditResult {
    DocumentFileInfo file_info;
    bool drop_color_profile = false;
};

// Nothing unless the dialog was accepted after a change. `path` is the
// document's file, empty for one never saved.
[[nodiscard]] std::optional<FileInfoEditResult> request_file_info_edit(QWidget* parent, const Document& document,
                                                                      const QString& path,
                                                                      const FileInfoWatermarkSupport& watermarks);

// Nothing when cancelled; true to keep the colour profile, false to remove it too.
[[nodiscard]] std::optional<bool> confirm_strip_metadata(QWidget* parent);

// "GPS location", "edit history", ...; empty for `none` and unknown values.
[[nodiscard]] QString privacy_class_label(MetadataPrivacy privacy);

// The banner's text for the privacy classes found and the names of
// watermarks found in the pixels; empty when there is nothing to say.
[[nodiscard]] QString privacy_summary_text(const std::map<MetadataPrivacy, std::uint64_t>& classes,
                                           const QString& watermark_names);

}  // namespace velmor::ui
