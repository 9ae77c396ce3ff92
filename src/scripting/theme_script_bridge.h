#pragma once

// The one object of the editor a theme script can reach, through the closures
// of the host's prelude only. Every method checks its request and refuses
// silently; none throws into the script. GUI thread, inside a guarded call.

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace velmor::ui {

class ThemeScriptHost;

class ThemeScriptBridge : public QObject {
    Q_OBJECT

public:
    explicit ThemeScriptBridge(ThemeScriptHost& host) : host_(host) {}

    Q_INVOKABLE bool isEvent(const QString& name) const;
    Q_INVOKABLE void listen(const QString& name);
    Q_INVOKABLE bool playSound(const QString& path);
    Q_INVOKABLE bool startLoop(const QString& loop, const QString& intro);
    Q_INVOKABLE bool stopLoop(const QString& outro);
    Q_INVOKABLE bool playEffect(const QVariantMap& request);
    Q_INVOKABLE void showStatus(const QString& text, int ms);
    Q_INVOKABLE bool addCommand(const QString& id, const QString& title, const QString& hotkey);
    Q_INVOKABLE int startTimer(int ms, bool repeat);
    Q_INVOKABLE void stopTimer(int id);
    Q_INVOKABLE bool setToolCursor(const QString& tool, const QString& image, int hot_x, int hot_y);
    Q_INVOKABLE bool showSplash(const QString& image, int ms);
    Q_INVOKABLE bool setPanelBackground(const QString& panel, const QString& image, const QString& mode,
                                        double opacity);
    Q_INVOKABLE QString themeId() const;
    Q_INVOKABLE QString themeName() const;
    Q_INVOKABLE void log(const QString& text);
    Q_INVOKABLE void reportError(const QString& text);

private:
    // The package's bytes at a safe path; empty without a package or file.
    [[nodiscard]] QByteArray package_file(const QString& path) const;
    [[nodiscard]] bool safe(const QString& path) const;

    ThemeScriptHost& host_;
};

}  // namespace velmor::ui
