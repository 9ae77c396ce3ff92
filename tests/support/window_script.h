#pragma once

// Runs a script body on the window's in-process script host as an agent's
// unattended run, with `doc` the active document, and gives its result as
// text (other values as a one-element JSON array); a thrown error comes back
// as "error: " and its message. Waits at most 10 s.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>

#include "scripting/script_engine_host.h"
#include "ui/window/main_window.h"

namespace velmor::test {

inline QString run_window_script(ui::MainWindow& window, const QString& body) {
    window.set_unattended_automation(true);
    ui::ScriptEngineHost* host = window.script_engine_host();
    ui::ScriptEngineHost::RunOptions options;
    options.name = QStringLiteral("test");
    options.unattended = true;
    host->run_source(QStringLiteral("try { velmor.setResult((function () { var doc = app.activeDocument; %1 })()); }"
                                    " catch (e) { velmor.setResult('error: ' + e.message); }")
                         .arg(body),
                     options);
    QElapsedTimer clock;
    clock.start();
    while (host->run() != nullptr && clock.elapsed() < 10000) {
        QCoreApplication::processEvents();
    }
    const QJsonValue result = host->result();
    if (result.isString()) {
        return result.toString();
    }
    return QString::fromUtf8(QJsonDocument(QJsonArray{result}).toJson(QJsonDocument::Compact));
}

}  // namespace velmor::test
