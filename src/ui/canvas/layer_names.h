#pragma once

// The names new layers get. Both use the interface translation of
// "Layer %1" (context QObject), with the Unicode direction isolates removed;
// call them where translations are used (the GUI thread).

#include <QString>

#include <string>

namespace velmor {
class Document;
}

namespace velmor::ui {

// "Layer n" for the first n above the number of top-level layers whose name
// no layer of the document uses, at any depth.
[[nodiscard]] QString default_new_layer_name(const Document& document);

// "Layer 0" as UTF-8: the name of a former background layer.
[[nodiscard]] std::string layer_from_background_name();

}  // namespace velmor::ui
