#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

namespace velmor::ui {

class ScriptEngineHost;

// `velmor.ui`: the editor's interface as scripts drive it. Form dialogs,
// tones and sounds, the window and panel sizes, the status bar, the panels,
// the view of the active document (the document whose canvas the window
// shows), the tool palette layout, slow mode, pause and window pictures.
// Holds the host only; every member checks its arguments here and forwards
// to the host, inside the host's API-call bracket except `present`,
// `slowMode` and `paused`, which a paused run must reach. Errors are raised
// as script errors and the member answers its neutral result. GUI thread
// only; the script engine owns it.
class ScriptUiObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QJSValue zoom READ zoom WRITE set_zoom)
    Q_PROPERTY(QJSValue rotation READ rotation WRITE set_rotation)
    Q_PROPERTY(QJSValue viewCenter READ view_center WRITE set_view_center)
    Q_PROPERTY(QJSValue previewExposure READ preview_exposure WRITE set_preview_exposure)
    Q_PROPERTY(bool proofColors READ proof_colors WRITE set_proof_colors)
    Q_PROPERTY(bool gamutWarning READ gamut_warning WRITE set_gamut_warning)
    Q_PROPERTY(bool pixelGrid READ pixel_grid WRITE set_pixel_grid)
    Q_PROPERTY(bool paintedPixelOutline READ painted_pixel_outline WRITE set_painted_pixel_outline)
    Q_PROPERTY(QJSValue toolPalette READ tool_palette WRITE set_tool_palette)
    Q_PROPERTY(bool slowMode READ slow_mode WRITE set_slow_mode)
    Q_PROPERTY(bool paused READ paused WRITE set_paused)

public:
    explicit ScriptUiObject(ScriptEngineHost& host, QObject* parent = nullptr);

    // The numeric properties take any script value, so that a text is
    // refused with their own message rather than the engine's.
    // Percent; 0 without an active document. Written: a finite number above 0.
    [[nodiscard]] QJSValue zoom() const;
    void set_zoom(const QJSValue& percent);
    // Degrees in (-180, 180]; 0 without an active document.
    [[nodiscard]] QJSValue rotation() const;
    void set_rotation(const QJSValue& degrees);
    // {x, y} in document pixels, or null without an active document.
    [[nodiscard]] QJSValue view_center() const;
    void set_view_center(const QJSValue& center);
    // Stops of a 32-bit document's preview; 0 otherwise.
    [[nodiscard]] QJSValue preview_exposure() const;
    void set_preview_exposure(const QJSValue& stops);
    [[nodiscard]] bool proof_colors() const;
    void set_proof_colors(bool on);
    [[nodiscard]] bool gamut_warning() const;
    void set_gamut_warning(bool on);
    [[nodiscard]] bool pixel_grid() const;
    void set_pixel_grid(bool on);
    [[nodiscard]] bool painted_pixel_outline() const;
    void set_painted_pixel_outline(bool on);
    [[nodiscard]] QJSValue tool_palette() const;
    void set_tool_palette(const QJSValue& state);
    [[nodiscard]] bool slow_mode() const;
    void set_slow_mode(bool on);
    [[nodiscard]] bool paused() const;
    void set_paused(bool paused);

    // A drawing window of the run (options: width, height, title, resizable,
    // rememberPosition, x, y); refused in the background connector.
    Q_INVOKABLE QJSValue createCanvas(const QJSValue& options = QJSValue());
    Q_INVOKABLE QJSValue showDialog(const QJSValue& form);
    Q_INVOKABLE QJSValue showOptions(const QJSValue& form);
    // 880 Hz, 120 ms, volume 0.5 and a sine for what is left out.
    Q_INVOKABLE void playTone(const QJSValue& frequency = QJSValue(), const QJSValue& durationMs = QJSValue(),
                              const QJSValue& volume = QJSValue(), const QJSValue& wave = QJSValue());
    Q_INVOKABLE void playSound(const QString& path);
    Q_INVOKABLE void setWindowSize(double width, double height);
    Q_INVOKABLE void setSidePanelWidth(double width);
    Q_INVOKABLE void setStatusMessage(const QString& message);
    Q_INVOKABLE void expandPanel(const QString& name);
    Q_INVOKABLE void collapsePanel(const QString& name);
    Q_INVOKABLE void closePanel(const QString& name);
    Q_INVOKABLE QJSValue panelState(const QString& name);
    Q_INVOKABLE void fitOnScreen();
    Q_INVOKABLE void zoomTo(const QJSValue& x, const QJSValue& y, const QJSValue& percent);
    Q_INVOKABLE void zoomToRect(const QJSValue& rect, const QJSValue& margin = QJSValue());
    // Refreshes the canvas, then lets the interface run for 0..1000 ms.
    Q_INVOKABLE void present(const QJSValue& delayMs = QJSValue());
    Q_INVOKABLE bool captureWindow(const QString& path);

private:
    ScriptEngineHost& host_;
};

}  // namespace velmor::ui
