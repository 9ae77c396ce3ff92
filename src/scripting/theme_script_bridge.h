#pragma once

// The one object of the editor a theme script can reach, through the closures
// of the host's prelude only. Every method checks its request and refuses
// silently; none throws into the script. GUI thread, inside a guarded call.

#include <QObject>
#include <QString>

namespace velmor::ui {

class ThemeScriptHost;

class ThemeScriptBridge : public QObject {
    Q_OBJECT

public:
    explicit ThemeScriptBridge(ThemeScriptHost& host) : host_(host) {}

    Q_INVOKABLE bool isEvent(const QString& name) const;
    Q_INVOKABLE void listen(const QString& name);
    Q_INVOKABLE void showStatus(const QString& text, int ms);
    Q_INVOKABLE int startTimer(int ms, bool repeat);
    Q_INVOKABLE void stopTimer(int id);
    Q_INVOKABLE QString themeId() const;
    Q_INVOKABLE QString themeName() const;
    Q_INVOKABLE void log(const QString& text);
    Q_INVOKABLE void reportError(const QString& text);

private:
    ThemeScriptHost& host_;
};

}  // namespace velmor::ui
