#pragma once

// Affinity documents bring their placed images in as embedded smart objects;
// after such a file opens, the person may turn them into plain pixel layers,
// which keeps the pixels at their placed size and drops the source files.
// "imports/afImageLayers": "smart" keeps them, "pixel" converts, anything
// else asks.
//
// GUI thread only.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"

namespace velmor::ui {

// Smart objects in the tree; groups are searched, other layers are not.
[[nodiscard]] std::uint64_t count_smart_object_layers(const std::vector<Layer>& layers);
// Turns each smart object of the tree into a pixel layer (its pixels kept),
// adding its source uuid to `source_uuids`.
void strip_smart_object_layers(Document& document, std::vector<Layer>& layers, std::vector<std::string>& source_uuids);
// True for the extensions an Affinity reader opens ("af", "afphoto", "afpub", "afdesign").
[[nodiscard]] bool is_affinity_document_path(const QString& path);

}  // namespace velmor::ui
