#pragma once

// An agent that runs scripts through one velmor-mcp process and reads back
// what they set with velmor.setResult (or the message they threw).

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QString>

#include <functional>
#include <map>

#include "mcp/connector_process.h"
#include "support/qt_print.h"

namespace velmor::test {

struct ScriptAgent {
    // `in_child` runs in the child before the program starts.
    explicit ScriptAgent(const std::map<QString, QString>& variables = {}, const std::function<void()>& in_child = {})
        : connector({}, variables, in_child) {}

    Connector connector;
    int next_id = 1;

    // The script's result, or its error message prefixed by "error: ".
    QString script(const QString& code) {
        const QString wrapped = QStringLiteral("try { %1 } catch (e) { velmor.setResult('error: ' + e.message); }")
                                    .arg(code);
        const QJsonObject reply = connector.tool(next_id++, "execute_script", {{"code", wrapped}});
        EXPECT_FALSE(reply.value("isError").toBool()) << show(reply);
        return structured(reply).value("result").toVariant().toString();
    }
};

}  // namespace velmor::test
