#pragma once

// Taking things out of a document's file information so that the next save
// does not write them: everything (the colour profile kept or not), the
// location, or the edit history. Only the in-memory value changes. Functions
// of their arguments, on the caller's thread; nothing throws but
// std::bad_alloc. Blocks that do not parse are left as they are.

#include "core/model/document.h"
#include "core/model/document_neighbours.h"

namespace velmor::metadata {

// The XMP, EXIF and IPTC blocks, the digest, copyright flag and URL, the text
// items, kept image resources and observations go, and the stripped mark is
// set; without `keep_color_profile` the colour chunks and the reference
// profile go too.
void strip_file_info(DocumentFileInfo& info, bool keep_color_profile);
// The same for the document's file information; without
// `keep_color_profile` the document's own embedded profile goes as well.
void strip_metadata(Document& document, bool keep_color_profile);
// The EXIF GPS directory and the XMP exif:GPS... properties; true when
// anything was removed.
bool remove_location(DocumentFileInfo& info);
// The XMP media-management History, DerivedFrom, OriginalDocumentID,
// Ingredients, Pantry and Manifest, the Photoshop DocumentAncestors,
// TextLayers and History, every camera-raw setting, and the image resources
// 1086, 1087 and 8000; true when anything was removed.
bool remove_edit_history(DocumentFileInfo& info);

}  // namespace velmor::metadata
