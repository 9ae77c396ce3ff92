#pragma once

// The stored save defaults bound to one document: loop counts kept in its
// metadata, a BMP encoding that fits its palette, the PDF choices it can
// offer, its icon sizes and cursor hotspot, its texture and DDS choices; and
// the way back, confirmed options becoming the stored defaults while the
// loop counts go into the document. GUI thread (they use app_settings).

#include "core/model/document.h"
#include "ui/export/image_save_options.h"

namespace velmor::ui {

// The stored defaults adjusted for the document; without one, exactly the stored defaults.
[[nodiscard]] ImageSaveOptions image_save_defaults_for(const Document* document);

// Writes the loop counts of the animated formats into the document's
// metadata and stores the options as the new defaults, except a BMP palette
// choice made for an indexed document.
void persist_image_save_defaults_for(Document* document, const ImageSaveOptions& options);

}  // namespace velmor::ui
