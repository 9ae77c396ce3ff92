#pragma once

// What the connector tells an agent about itself: its tools, its handshake
// answer and the control-kit documents behind get_help. The fixed catalog is
// built once and shared; every other function builds a fresh value on every
// call.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace velmor::ui {

// The eight tools in their fixed order, each {"name", "description",
// "inputSchema", "annotations"}; every schema is a closed "object" schema.
[[nodiscard]] QJsonArray mcp_tool_catalog();

// The answer to "initialize" for the request's "params"; only its
// "protocolVersion" is read. The server version is the application's version.
[[nodiscard]] QJsonObject mcp_initialize_result(const QJsonObject& params);

// {"topic", "text"}: the whole help file of the arguments' "topic" ("workflow"
// when missing or not a text) from the installed control skill folder.
// Throws std::runtime_error "The requested control-kit resource is
// unavailable." for an unknown topic or no folder, and "Could not read the
// control-kit resource." when the topic's file cannot be opened.
[[nodiscard]] QJsonObject mcp_help_result(const QJsonObject& arguments);

// The same lookup in the given skill folder (empty: none installed).
[[nodiscard]] QJsonObject mcp_help_result_from(const QJsonObject& arguments, const QString& skill_directory);

}  // namespace velmor::ui
