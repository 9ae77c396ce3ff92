#pragma once

// A hidden main window with one connector session in the benchmark's own
// process: each request line is fed as the connector's reading thread would
// and answered through the GUI thread's event loop, as an agent sees it.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "bench_application.h"
#include "core/color/blend_mode.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "mcp/mcp_server.h"
#include "mcp/mcp_session.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/session/document_session.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::bench {

inline const QByteArray kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})" "\n";

// A hidden window with one session; each request is fed as the reading
// thread would and answered through the GUI thread's event loop.
class Workspace {
public:
    // `hidden` sets the window up as velmor-mcp's own hidden workspace,
    // which paints nothing until it is pictured; otherwise it paints.
    enum class Window { painted, hidden };

    explicit Workspace(const char* program_name = "mcp_bench", Window kind = Window::painted) {
        velmor::bench::offscreen_application(program_name);
        velmor::ui::set_app_settings_root(settings_.path());
        qputenv("VELMOR_RECOVERY_DIR", recovery_.path().toUtf8());
        window_ = std::make_unique<velmor::ui::MainWindow>();
        if (kind == Window::hidden) {
            velmor::ui::configure_owned_mcp_workspace(*window_, false);
        } else {
            window_->set_unattended_automation(true);
        }
        session_ = std::make_unique<velmor::ui::McpSession>(*window_, false, [this](const QByteArray& line) {
            const std::lock_guard lock(mutex_);
            lines_ += line;
        });
        session_->connect_from_any_thread();
        while (!session_->ready()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        round_trip(kInitialize.chopped(1));
    }
    ~Workspace() {
        session_.reset();
        window_.reset();
        qunsetenv("VELMOR_RECOVERY_DIR");
        velmor::ui::set_app_settings_root(QString());
    }

    velmor::ui::MainWindow& window() { return *window_; }
    // The document as the active session, its canvas 1600 × 1000 with the whole document in view.
    velmor::ui::CanvasWidget& open_fitted(velmor::Document document) {
        window_->add_document_session(std::move(document), "bench.psd", QString(), "Open",
                                      velmor::ui::MainWindow::SessionActivation::activate, {});
        velmor::ui::CanvasWidget& canvas = *window_->session().canvas;
        canvas.resize(1600, 1000);
        canvas.fit_to_view();
        return canvas;
    }

    // What the workspace does once a reply is out, while the agent reads it.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

    // Feeds one line and processes events until its reply is written; returns the reply.
    QByteArray round_trip(const QByteArray& line) {
        session_->receive_line(line);
        for (;;) {
            {
                const std::lock_guard lock(mutex_);
                const qsizetype end = lines_.indexOf('\n');
                if (end >= 0) {
                    QByteArray reply = lines_.left(end);
                    lines_.remove(0, end + 1);
                    return reply;
                }
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
    }

private:
    QTemporaryDir settings_;
    QTemporaryDir recovery_;
    std::unique_ptr<velmor::ui::MainWindow> window_;
    std::unique_ptr<velmor::ui::McpSession> session_;
    std::mutex mutex_;
    QByteArray lines_;
};

// Eight canvas-sized layers: an opaque base, then normal, multiply, screen
// and overlay layers at varied opacity whose alpha varies across the canvas.
inline velmor::Document layered_document(int side) {
    const velmor::BlendMode modes[] = {velmor::BlendMode::normal, velmor::BlendMode::multiply,
                                       velmor::BlendMode::screen, velmor::BlendMode::overlay};
    velmor::Document document(side, side, velmor::PixelFormat::rgba8());
    for (int i = 0; i < 8; ++i) {
        velmor::PixelBuffer pixels(side, side, velmor::PixelFormat::rgba8());
        for (int y = 0; y < side; ++y) {
            std::uint8_t* p = pixels.pixel(0, y);
            for (int x = 0; x < side; ++x, p += 4) {
                p[0] = static_cast<std::uint8_t>(x * (i + 1) / 16);
                p[1] = static_cast<std::uint8_t>(y * (i + 2) / 16);
                p[2] = static_cast<std::uint8_t>((x + y) * (i + 3) / 32);
                p[3] = i == 0 ? 255 : static_cast<std::uint8_t>(((x / 64) ^ (y / 64)) * (i + 5));
            }
        }
        velmor::Layer layer(static_cast<std::uint64_t>(i + 1), "Layer " + std::to_string(i + 1), std::move(pixels));
        layer.set_blend_mode(modes[i % 4]);
        layer.set_opacity(i == 0 ? 1.0f : 0.3f + 0.09f * static_cast<float>(i));
        document.add_layer(std::move(layer));
    }
    return document;
}

inline QByteArray tool_line(const char* name, const QJsonObject& arguments = {}) {
    QJsonObject params{{"name", name}};
    if (!arguments.isEmpty()) {
        params.insert("arguments", arguments);
    }
    return QJsonDocument(QJsonObject{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", params}})
        .toJson(QJsonDocument::Compact);
}

// The result an execute_script call set, or an empty value (and the
// benchmark stopped with the reply) when the call failed.
inline QJsonValue script_result(benchmark::State& state, Workspace& workspace, const QString& code) {
    const QByteArray reply = workspace.round_trip(tool_line("execute_script", QJsonObject{{"code", code}}));
    const QJsonObject result = QJsonDocument::fromJson(reply).object().value("result").toObject();
    if (result.value("isError").toBool(true)) {
        state.SkipWithError(reply.left(300).constData());
        return {};
    }
    return result.value("structuredContent").toObject().value("result");
}

}  // namespace velmor::bench
