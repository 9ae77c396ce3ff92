#pragma once

// Layer > Smart Objects > Convert to Smart Object: the selected layers
// wrapped in one new embedded smart object that takes the place of the
// top-most of them, its contents a PSB of those layers; New Smart Object via
// Copy: the active smart object duplicated with a source of its own; Convert
// to Layers: the reverse of the first. Each command works on
// a copy of the document and records one undo step just before the copy
// replaces it; a refusal or failure leaves the document untouched. GUI thread.

#include <cstdint>
#include <vector>

namespace velmor::ui {

class MainWindow;

// On the selected layers, or the active one.
void convert_to_smart_object(MainWindow& window);

// `layer_ids`, none a descendant of another. True when converted; false after
// a status message or the "convertSmartObjectFailedMessageBox" box.
bool convert_layers_to_smart_object(MainWindow& window, const std::vector<std::uint64_t>& layer_ids);

// The copy goes directly above the active smart object, named "<name> copy",
// out of its link group; the two sources hold the same bytes from then on.
void new_smart_object_via_copy(MainWindow& window);

// The active embedded smart object unpacked: its contents' layers, carried
// through its placement, replace it inside a new group of its name.
void convert_smart_object_to_layers(MainWindow& window);

}  // namespace velmor::ui
