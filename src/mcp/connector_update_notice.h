#pragma once

// The notice that tells an agent a newer connector is installed or offered.

#include <QJsonArray>
#include <QJsonObject>

namespace velmor::ui {

// When a notice is due, adds "updateNotice" to the structured result and a
// text item to `notices`, and returns true. No notice is due in this build:
// the program does not yet watch its own file or check for releases.
[[nodiscard]] bool add_connector_update_notice(QJsonObject& structured, QJsonArray& notices);

}  // namespace velmor::ui
