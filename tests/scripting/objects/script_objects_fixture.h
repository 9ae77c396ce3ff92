#pragma once

// Runs scripts unattended against documents added to a hidden window, for
// the tests of the document and layer objects.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJSEngine>
#include <QJsonValue>

#include <ostream>

#include <cstdint>
#include <utility>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_engine_host.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_test_access.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace velmor::ui::test {

struct ScriptObjectsTest : testing::Test {
    ScopedWindowEnvironment environment;
    MainWindow window;
    ScriptEngineHost* host = nullptr;

    std::int64_t target_session = 0;

    // Every run sees `doc`, the document object of the session it was run
    // for, `docs`, the document objects of all sessions by id, and `gone`,
    // the object of a session that does not exist, and `goneLayer`, a layer
    // object of that session.
    ScriptObjectsTest() {
        window.set_unattended_automation(true);
        host = window.script_engine_host();
        QObject::connect(host, &ScriptEngineHost::run_state_changed, host, [this] {
            QJSEngine* engine = host->engine();
            if (engine == nullptr || host->run() == nullptr ||
                !engine->globalObject().property(QStringLiteral("docs")).isUndefined()) {
                return;
            }
            QJSValue all = engine->newObject();
            for (const std::int64_t id : window.session_store().ids()) {
                all.setProperty(QString::number(id), make_document_value(*host, id));
            }
            engine->globalObject().setProperty(QStringLiteral("docs"), all);
            engine->globalObject().setProperty(QStringLiteral("gone"), make_document_value(*host, 999999));
            engine->globalObject().setProperty(QStringLiteral("goneLayer"), make_layer_value(*host, 999999, 1));
            engine->globalObject().setProperty(QStringLiteral("doc"),
                                               all.property(QString::number(target_session)));
        });
    }

    // The session's id; the document is shown in a canvas of its own.
    std::int64_t add_document(Document document, const QString& title = QStringLiteral("doc")) {
        return MainWindowTestAccess::add_session(window, std::move(document), true, title).id;
    }

    DocumentSession& session(std::int64_t id) { return *window.session_with_id(id); }
    Document& document(std::int64_t id) { return session(id).document; }
    [[nodiscard]] std::size_t undo_steps(std::int64_t id) { return session(id).history.undo_states.size(); }

    // Runs the body as a function with `doc` bound to the document of the
    // session; answers its result, or "error: " and the message it threw.
    QJsonValue run(std::int64_t session_id, const QString& body) {
        const QString source =
            QStringLiteral("try { velmor.setResult((function () { %1 })()); } "
                           "catch (e) { velmor.setResult('error: ' + e.message); }")
                .arg(body);
        target_session = session_id;
        ScriptEngineHost::RunOptions options;
        options.name = QStringLiteral("test");
        options.unattended = true;
        host->run_source(source, options);
        QElapsedTimer clock;
        clock.start();
        while (host->run() != nullptr && clock.elapsed() < 5000) {
            QCoreApplication::processEvents();
        }
        return host->result();
    }
    QString text(std::int64_t session_id, const QString& body) {
        return run(session_id, body).toVariant().toString();
    }
};

// A pixel layer of the given format at `bounds`, every byte `fill`.
inline Layer filled_layer(std::uint64_t id, const char* name, Rect bounds, PixelFormat format, std::uint8_t fill) {
    PixelBuffer pixels(bounds.width, bounds.height, format);
    pixels.clear(fill);
    Layer layer(id, name, std::move(pixels));
    layer.set_bounds(bounds);
    return layer;
}

inline Layer group_layer(std::uint64_t id, const char* name, std::vector<Layer> children) {
    Layer group(id, name, LayerKind::group);
    for (Layer& child : children) {
        group.add_child(std::move(child));
    }
    return group;
}

}  // namespace velmor::ui::test
