#include "mcp/connector_update_notice.h"

namespace velmor::ui {

bool add_connector_update_notice(QJsonObject& /*structured*/, QJsonArray& /*notices*/) {
    return false;
}

}  // namespace velmor::ui
