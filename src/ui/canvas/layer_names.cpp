/*
 * Finds a free name for a new layer by gathering the names of the whole layer tree into one set
 * and trying rising numbers against it, compared as UTF-8.
 */
#include "ui/canvas/layer_names.h"

#include <QObject>

#include <string>
#include <unordered_set>
#include <vector>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "ui/shell/localization.h"

namespace velmor::ui {

namespace {

// Translations may wrap the number in direction isolates; names never keep them.
[[nodiscard]] QString numbered_layer_name(long long number) {
    return without_direction_isolates(QObject::tr("Layer %1").arg(number));
}

void collect_layer_names(const std::vector<Layer>& layers, std::unordered_set<std::string>& names) {
    for (const Layer& layer : layers) {
        names.insert(layer.name());
        collect_layer_names(layer.children(), names);
    }
}

}  // namespace

QString default_new_layer_name(const Document& document) {
    std::unordered_set<std::string> names;
    collect_layer_names(document.layers(), names);
    auto number = static_cast<long long>(document.layers().size());
    for (;;) {
        // Three top-level layers, one of them named "Layer 4", start the count at 3: 4 is taken,
        // so "Layer 5" is returned. The translation has to keep %1, or each pass would try the
        // same name.
        ++number;
        QString name = numbered_layer_name(number);
        if (names.find(name.toStdString()) == names.end()) {
            return name;
        }
    }
}

std::string layer_from_background_name() {
    return numbered_layer_name(0).toStdString();
}

}  // namespace velmor::ui
