#pragma once

// Plugins > Companions: the companion programs of the companions folder,
// started from here and asked to show their panel or to quit through the
// connector sessions they attached with. GUI thread only.

#include "ui/shell/companion_manifest.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <map>

class QAction;
class QMenu;

namespace velmor::ui {

class MainWindow;

// What the menu needs of the attachment server, which the connector library
// installs while it serves attached clients.
struct CompanionConnection {
    std::function<bool(const QString& companion_id)> attached;
    std::function<bool(const QString& companion_id, const QString& action)> send;
    std::function<QProcessEnvironment(const CompanionManifest&)> environment;
};
// Process-wide; an empty connection means no companion can attach or start.
void set_companion_connection(CompanionConnection connection);
[[nodiscard]] const CompanionConnection& companion_connection();

// The SHA-256 (hex) of the manifests the person agreed to start.
[[nodiscard]] QStringList approved_companion_manifests();

class CompanionMenu : public QObject {
    Q_OBJECT

public:
    using StartFunction = std::function<bool(const QString& program, const QStringList& arguments,
                                             const QString& working_directory, const QProcessEnvironment&)>;

    // Adds the submenu "&Companions" to `parent` and builds it once.
    CompanionMenu(QMenu& parent, MainWindow& window);
    ~CompanionMenu() override;

    void set_builtin_action(QAction* action);
    void rebuild();
    // Shows or starts the companion; true when a "show" was delivered, a start
    // began or one is already under way.
    bool activate(const CompanionManifest& manifest);
    // True when an attached companion got the "quit".
    bool quit(const CompanionManifest& manifest);

    [[nodiscard]] QMenu* menu() const { return menu_; }
    void set_start_function(StartFunction start) { start_ = std::move(start); }
    void set_can_start(bool can_start) { can_start_ = can_start; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool attached(const QString& id) const;
    [[nodiscard]] bool send(const QString& id, const QString& action) const;
    // The person's yes to this exact manifest, asked once per content.
    [[nodiscard]] bool approved_to_start(const CompanionManifest& manifest, const QString& program);
    void show_problems();
    void open_folder();

    MainWindow& window_;
    QMenu* menu_ = nullptr;
    QPointer<QAction> builtin_;
    StartFunction start_;
    bool can_start_ = true;
    std::map<QString, QDeadlineTimer> starting_;
    int starting_window_ms_ = 20000;
    QStringList problems_;
};

}  // namespace velmor::ui
