#pragma once

// What the interface sees of the theme script host: the commands, trust and
// event entry points the theme manager, the event dispatch and the main
// window use, and the tool cursors and panel and dialog backgrounds a theme
// sets from its theme.json or its scripts. The engine itself lives in the
// scripting library, which registers its host here (the interface library
// cannot link it). GUI thread only.

#include <QCursor>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <vector>

#include "ui/shell/theme_events.h"

namespace velmor::ui {

struct ThemeAssets;
class DialogBackgroundFilter;

struct ThemeCommand {
    QString id;
    QString title;
    QString hotkey;
};

class ThemeScriptService : public QObject {
    Q_OBJECT

public:
    struct PanelBackground {
        QString url;   // the cached picture as a style sheet's url() takes it
        QString mode;  // "tile", "center" or "stretch"
    };
    using Factory = ThemeScriptService* (*)();

    // The registered host, created on first use; null while no program
    // registered one (a build without theme scripts).
    [[nodiscard]] static ThemeScriptService* instance();
    // The host if one exists; never creates one.
    [[nodiscard]] static ThemeScriptService* existing();
    static void set_factory(Factory factory);

    ~ThemeScriptService() override;

    virtual void theme_changed(const QString& theme_id, std::shared_ptr<const ThemeAssets> package) = 0;
    virtual void set_trust(const QString& theme_id, bool allow) = 0;
    virtual void dispatch(ThemeSoundEvent event, const QVariantMap& details) = 0;
    virtual void run_command(const QString& id) = 0;
    [[nodiscard]] virtual QString menu_title() const = 0;
    [[nodiscard]] virtual QString theme_name() const = 0;

    [[nodiscard]] const QString& theme_id() const { return theme_id_; }
    [[nodiscard]] bool trust_pending() const { return trust_pending_; }
    [[nodiscard]] const std::vector<ThemeCommand>& commands() const { return commands_; }
    [[nodiscard]] const ThemeAssets* assets() const { return assets_.get(); }

    // Tool cursors and panel backgrounds; refusals answer false and change nothing.
    bool set_cursor(const QString& tool, const QString& image, int hot_x, int hot_y);
    bool set_panel_background(const QString& panel, const QString& image, const QString& mode, double opacity);
    // The "cursors" and "panelBackgrounds" members of the active package's theme.json.
    void apply_declarative_hooks();
    void rebuild_panel_stylesheet();
    [[nodiscard]] std::optional<QCursor> tool_cursor(const QString& tool) const;
    [[nodiscard]] const QString& panel_stylesheet() const { return panel_stylesheet_; }
    [[nodiscard]] const QString& dialog_stylesheet() const { return dialog_stylesheet_; }
    [[nodiscard]] int panel_revision() const { return panel_revision_; }
    [[nodiscard]] const QHash<QString, PanelBackground>& panel_backgrounds() const { return panel_backgrounds_; }

    // Coalesced notice: "commands", "cursors", or anything else for the panels
    // (whose style texts are rebuilt before the signal).
    void schedule(const char* kind);

signals:
    void trust_needed(const QString& theme_id, const QString& theme_name);
    void trust_changed(const QString& theme_id);
    void commands_changed();
    void cursors_changed();
    void panel_backgrounds_changed();
    void status_requested(const QString& text, int milliseconds);
    void splash_requested(const QImage& image, int milliseconds);

protected:
    explicit ThemeScriptService(QObject* parent);
    // Registers the host as the one process-wide instance.
    void register_instance();
    // A new theme: cursors and backgrounds cleared; whether any were set.
    struct LookCleared {
        bool cursors = false;
        bool panels = false;
    };
    LookCleared clear_look();

    QString theme_id_;
    std::shared_ptr<const ThemeAssets> assets_;
    std::vector<ThemeCommand> commands_;
    bool trust_pending_ = false;

private:
    QHash<QString, QCursor> cursors_;
    QHash<QString, PanelBackground> panel_backgrounds_;
    QString panel_stylesheet_;
    QString dialog_stylesheet_;
    DialogBackgroundFilter* dialog_filter_ = nullptr;
    int panel_revision_ = 0;
    bool commands_pending_ = false;
    bool cursors_pending_ = false;
    bool panels_pending_ = false;
};

// Puts the theme's dialog background behind every dialog as it shows.
class DialogBackgroundFilter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

[[nodiscard]] QString theme_panel_background_stylesheet();
[[nodiscard]] QString theme_dialog_background_stylesheet();
[[nodiscard]] int theme_panel_background_revision();

}  // namespace velmor::ui
