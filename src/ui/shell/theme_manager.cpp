/*
 * Turns the user's preference, the desktop's reported scheme and an optional custom theme into the
 * active palette. The desktop scheme is read at construction and again when the portal or the
 * application palette reports a change; such a change is applied at once only while the preference
 * is System and no custom theme is active. A custom theme lies over the preference without
 * altering it, so clearing the theme falls back to it. State is switched first and
 * color_scheme_changed is emitted last, because listeners read the new theme from shared state. A
 * package folder in use is watched, and its theme is applied again after edits.
 */
#include "ui/shell/theme_manager.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDirIterator>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QPalette>
#include <QSettings>
#include <QTimer>
#include <QToolTip>

#include <functional>

#include "ui/shell/preferences.h"
#include "ui/shell/theme_apply_scope.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_events.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_script_service.h"

namespace velmor::ui {

namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kPortalSettings[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColorSchemeKey[] = "color-scheme";
// Upper bound for a blocking call on the calling thread, so a portal that hangs holds up the
// program by half a second at most per read.
constexpr int kPortalTimeoutMs = 500;
constexpr int kPackageReloadDelayMs = 250;
constexpr qsizetype kMaxWatchedPackagePaths = 2048;

// The portal's "color-scheme": 1 prefers dark, 2 prefers light, 0 no preference.
[[nodiscard]] SystemColorScheme scheme_from_portal_value(const QVariant& value) {
    QVariant inner = value;
    // The portal's "Read" wraps its answer in a variant inside a variant, so the layers are peeled
    // until a plain value is left: variant(variant(1)) becomes 1, hence Dark.
    while (inner.canConvert<QDBusVariant>() && inner.userType() == qMetaTypeId<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const uint number = inner.toUInt(&ok);
    // An answer that is no number counts as no preference, as does a number other than 1 or 2.
    if (!ok) {
        return SystemColorScheme::Unknown;
    }
    return number == 1 ? SystemColorScheme::Dark : number == 2 ? SystemColorScheme::Light : SystemColorScheme::Unknown;
}

// An empty optional means that the portal gave no answer, and the caller may look elsewhere.
// Unknown inside the optional means that it did answer, without a preference, and that ends the
// search.
[[nodiscard]] std::optional<SystemColorScheme> read_portal_scheme() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kPortalService), QLatin1String(kPortalPath),
                                                       QLatin1String(kPortalSettings), QStringLiteral("Read"));
    call << QLatin1String(kAppearance) << QLatin1String(kColorSchemeKey);
    const QDBusMessage reply = bus.call(call, QDBus::Block, kPortalTimeoutMs);
    // A timeout or a D-Bus error comes back as an error message rather than a reply, so this one
    // test covers both.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return scheme_from_portal_value(reply.arguments().front());
}

[[nodiscard]] SystemColorScheme read_desktop_scheme() {
    if (const std::optional<SystemColorScheme> portal = read_portal_scheme(); portal.has_value()) {
        return *portal;
    }
    // The palette is consulted only under a real GUI application; a console program has none to
    // ask.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
        return SystemColorScheme::Unknown;
    }
    // Without a portal the platform's own palette tells: dark text on a light window means light.
    const QPalette palette = QGuiApplication::palette();
    // Compares the two lightness values instead of using a fixed threshold: window 40 with text
    // 230 is Dark, window 240 with text 20 is Light. Equal values count as Light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness()
               ? SystemColorScheme::Dark
               : SystemColorScheme::Light;
}

// Re-reads the desktop's scheme when the portal's appearance setting or the
// platform palette change.
class DesktopSchemeWatcher final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Called without arguments: the receiver reads the scheme afresh, so both triggers below share
    // one way of finding the value. While it is empty, notices are dropped.
    std::function<void()> changed;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application object sees the events of other objects too; the test on the
        // receiver keeps one palette change from causing a read for every object that hears of it.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange && changed) {
            changed();
        }
        // False lets the event travel on to its receiver; this filter only listens.
        return false;
    }

public slots:
    // The portal announces changes of many settings through the same signal, so both namespace and
    // key must match. The parameter types are repeated as text in the SLOT() of the manager's
    // constructor and must change together with it.
    void portal_setting_changed(const QString& name_space, const QString& key, const QDBusVariant& /*value*/) {
        if (name_space == QLatin1String(kAppearance) && key == QLatin1String(kColorSchemeKey) && changed) {
            changed();
        }
    }
};

}  // namespace

QString color_scheme_preference_to_token(ColorSchemePreference preference) {
    switch (preference) {
        case ColorSchemePreference::Dark:
            return QStringLiteral("dark");
        case ColorSchemePreference::Light:
            return QStringLiteral("light");
        case ColorSchemePreference::System:
            break;
    }
    // Reached for System, and also for a number outside the enumeration, so the result is a valid
    // token in either case.
    return QStringLiteral("system");
}

ColorSchemePreference color_scheme_preference_from_token(const QString& token) {
    if (token == QLatin1String("light")) {
        return ColorSchemePreference::Light;
    }
    if (token == QLatin1String("dark")) {
        return ColorSchemePreference::Dark;
    }
    return ColorSchemePreference::System;
}

ColorScheme resolve_reported_color_scheme(SystemColorScheme reported, bool unknown_may_be_light,
                                          const QString& platform_name) {
    switch (reported) {
        case SystemColorScheme::Light:
            return ColorScheme::Light;
        case SystemColorScheme::Dark:
            return ColorScheme::Dark;
        case SystemColorScheme::Unknown:
            break;
    }
    // The prefix test also takes in variants such as "wayland-egl", whereas "xcb" must match
    // exactly.
    const bool desktop = platform_name == QLatin1String("xcb") || platform_name.startsWith(QLatin1String("wayland"));
    return unknown_may_be_light && desktop ? ColorScheme::Light : ColorScheme::Dark;
}

ThemeManager& ThemeManager::instance() {
    // Built on the first call, which may therefore wait for the portal. The application object
    // must exist by then: the constructor installs its event filter only if it finds one and does
    // not try again later.
    static ThemeManager manager;
    return manager;
}

// Only records the desktop's scheme and sets up the listeners. The active scheme stays as it is
// until a preference or a theme is applied, normally through load_saved_preference.
ThemeManager::ThemeManager() {
    desktop_scheme_ = read_desktop_scheme();
    apply_tooltip_palette();
    // First, so tool tips are right before any other listener runs.
    connect(this, &ThemeManager::color_scheme_changed, this, &ThemeManager::apply_tooltip_palette);
    // Owned by the manager, so the captured pointer stays valid for as long as the watcher can
    // call it.
    auto* watcher = new DesktopSchemeWatcher(this);
    watcher->changed = [this] { follow_desktop_setting(); };
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(watcher);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, palette events remain as the only trigger.
    if (bus.isConnected()) {
        bus.connect(QLatin1String(kPortalService), QLatin1String(kPortalPath), QLatin1String(kPortalSettings),
                    QStringLiteral("SettingChanged"), watcher,
                    SLOT(portal_setting_changed(QString, QString, QDBusVariant)));
    }
}

// The portal signal and the palette event may both report the same switch; the comparison with the
// stored value makes the second one a no-op.
void ThemeManager::follow_desktop_setting() {
    const SystemColorScheme now = read_desktop_scheme();
    if (now == desktop_scheme_) {
        return;
    }
    // Stored even when it is not applied now, so a later change to System, or the end of a custom
    // theme, starts from the current value.
    desktop_scheme_ = now;
    if (preference_ == ColorSchemePreference::System && !active_custom_theme_id_.has_value()) {
        apply_resolved_scheme();
    }
}

ColorScheme ThemeManager::system_scheme() const {
    // An override counts as set even when it holds Unknown, and then hides what the desktop
    // reports.
    return resolve_reported_color_scheme(system_scheme_override_.value_or(desktop_scheme_), false,
                                         QGuiApplication::platformName());
}

// Looks at the preference alone. While a custom theme is active the result may differ from that
// theme's base; it is the scheme to return to.
ColorScheme ThemeManager::target_scheme() const {
    switch (preference_) {
        case ColorSchemePreference::Dark:
            return ColorScheme::Dark;
        case ColorSchemePreference::Light:
            return ColorScheme::Light;
        case ColorSchemePreference::System:
            break;
    }
    return system_scheme();
}

ColorScheme ThemeManager::resolved_scheme() const {
    return target_scheme();
}

void ThemeManager::mirror_scheme_onto_qt() {
    // Qt 6.4 has no settable colour scheme; the palette and style sheets carry the scheme.
}

void ThemeManager::apply_tooltip_palette() {
    // Tool tips belong to the widgets module, so a program without a QApplication has no palette
    // to set.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return;
    }
    // Starts from the current tool tip palette so that the other colour roles keep their values.
    QPalette palette = QToolTip::palette();
    palette.setBrush(QPalette::All, QPalette::ToolTipBase, theme().panel_bg);
    palette.setBrush(QPalette::All, QPalette::ToolTipText, theme().text_primary);
    QToolTip::setPalette(palette);
}

void ThemeManager::apply_resolved_scheme() {
    const ColorScheme target = target_scheme();
    if (target == active_color_scheme()) {
        // No signal follows on this path, so the tool tips, otherwise refreshed by the signal, are
        // brought up to date directly.
        apply_tooltip_palette();
        return;
    }
    ThemeApplyScope scope("built-in scheme (system)");
    // Must precede the signal: apply_tooltip_palette, the first listener, reads its colours from
    // theme().
    set_active_color_scheme(target);
    theme_apply_phase("palette");
    emit color_scheme_changed(target);
}

void ThemeManager::set_preference(ColorSchemePreference preference, bool store) {
    const bool had_custom = active_custom_theme_id_.has_value();
    // Set before target_scheme() is asked below, since that reads it.
    preference_ = preference;
    std::optional<ThemeApplyScope> scope;
    // A scope is opened only if something visible will change. Choosing Dark in place of System
    // while the desktop is dark already leaves the target equal to the active scheme, so none is
    // needed.
    if (had_custom || target_scheme() != active_color_scheme()) {
        scope.emplace("built-in scheme");
    }
    if (store) {
        QSettings settings = app_settings();
        settings.setValue(QStringLiteral("preferences/colorScheme"), color_scheme_preference_to_token(preference));
        // Written whether or not a theme is active, so a stored theme that failed to load at
        // start-up is forgotten as well.
        settings.setValue(QStringLiteral("preferences/customThemeId"), QString());
    }
    if (had_custom) {
        clear_custom_theme(store);
    } else {
        mirror_scheme_onto_qt();
        theme_apply_phase("Qt color scheme");
        apply_resolved_scheme();
    }
}

void ThemeManager::clear_custom_theme(bool store) {
    if (!active_custom_theme_id_.has_value()) {
        return;
    }
    ThemeApplyScope scope("built-in scheme");
    // Reset before watch_active_package runs, which reads the id and, finding none, just drops the
    // old paths.
    active_custom_theme_id_.reset();
    set_active_theme_assets({});
    clear_active_custom_palette();
    refresh_long_operation_sound_watcher();
    watch_active_package();
    // No host comes into being only to hear that no theme is active.
    if (ThemeScriptService* host = ThemeScriptService::existing()) {
        host->theme_changed(QString(), nullptr);
    }
    if (store) {
        app_settings().setValue(QStringLiteral("preferences/customThemeId"), QString());
    }
    theme_apply_phase("assets, palette, watchers, scripts");
    mirror_scheme_onto_qt();
    theme_apply_phase("Qt color scheme");
    const ColorScheme target = target_scheme();
    set_active_color_scheme(target);
    // Emitted even if the scheme is the same as before: going from a dark custom theme to the
    // built-in dark scheme still changes the colours.
    emit color_scheme_changed(target);
}

void ThemeManager::set_custom_theme(const QString& id, const CustomTheme& theme, bool store) {
    ThemeApplyScope scope("custom theme");
    active_custom_theme_id_ = id;
    set_active_theme_assets(theme.assets);
    set_active_custom_palette(theme.palette, theme.base);
    theme_apply_phase("assets and palette");
    refresh_long_operation_sound_watcher();
    watch_active_package();
    theme_apply_phase("sound and package watchers");
    // May be null, in which case the theme applies without its scripts.
    if (ThemeScriptService* host = ThemeScriptService::instance()) {
        host->theme_changed(id, theme.assets);
    }
    theme_apply_phase("theme scripts");
    mirror_scheme_onto_qt();
    theme_apply_phase("Qt color scheme");
    if (store) {
        // The stored scheme is left alone, so it still holds the fallback for the time after this
        // theme.
        app_settings().setValue(QStringLiteral("preferences/customThemeId"), id);
    }
    emit color_scheme_changed(theme.base);
}

bool ThemeManager::persist_active_custom_theme() {
    if (!active_custom_theme_id_.has_value()) {
        return false;
    }
    // Makes a theme that was applied with store false survive a restart.
    app_settings().setValue(QStringLiteral("preferences/customThemeId"), *active_custom_theme_id_);
    return true;
}

void ThemeManager::load_saved_preference() {
    QSettings settings = app_settings();
    // Has to run before the custom theme is applied, because set_preference clears one. It must
    // not store either: that would blank the saved theme id before it is read below.
    set_preference(color_scheme_preference_from_token(
                       settings.value(QStringLiteral("preferences/colorScheme"), QStringLiteral("system")).toString()),
                   false);
    const QString id = settings.value(QStringLiteral("preferences/customThemeId"), QString()).toString();
    if (id.isEmpty()) {
        return;
    }
    const ThemeLoadResult loaded = load_theme_by_id(id);
    // When the load fails, the built-in scheme set above stays and the saved id is kept, so the
    // next start tries again.
    if (loaded.theme.has_value()) {
        set_custom_theme(id, *loaded.theme, false);
    }
}

QStringList ThemeManager::watched_package_paths() const {
    if (package_watcher_ == nullptr) {
        return {};
    }
    return package_watcher_->directories() + package_watcher_->files();
}

// Drops the old paths and builds the list anew on each call. This picks up files added since, and
// files that an editor saved by replacing them, which the watcher loses sight of.
void ThemeManager::watch_active_package() {
    if (package_watcher_ != nullptr) {
        if (const QStringList watched = watched_package_paths(); !watched.isEmpty()) {
            (void)package_watcher_->removePaths(watched);
        }
    }
    if (!active_custom_theme_id_.has_value() || !is_theme_package_directory_id(*active_custom_theme_id_)) {
        return;
    }
    const QString folder = theme_file_path_for_id(*active_custom_theme_id_);
    // Packages inside the program's resources cannot change.
    if (folder.isEmpty() || folder.startsWith(QLatin1Char(':'))) {
        return;
    }
    // Watcher and timer are created together for the first package folder and then reused, so the
    // signals are connected once and the timer exists whenever the watcher does.
    if (package_watcher_ == nullptr) {
        package_watcher_ = new QFileSystemWatcher(this);
        reload_timer_ = new QTimer(this);
        reload_timer_->setSingleShot(true);
        // Notices at 0, 100 and 200 ms lead to one reload at 450 ms.
        reload_timer_->setInterval(kPackageReloadDelayMs);
        connect(reload_timer_, &QTimer::timeout, this, &ThemeManager::reload_active_package);
        // Every notice postpones the reload, so a burst of saves reloads once.
        const auto restart = [this] { reload_timer_->start(); };
        connect(package_watcher_, &QFileSystemWatcher::fileChanged, this, restart);
        connect(package_watcher_, &QFileSystemWatcher::directoryChanged, this, restart);
    }
    const QDir root(folder);
    // These two come first so that the path limit cannot push them out. Watching the root reveals
    // a subfolder created later; "theme.json" needs its own entry because a folder watch does not
    // report edits to a file's content.
    QStringList paths{root.absolutePath(), root.absoluteFilePath(QStringLiteral("theme.json"))};
    for (const char* sub : {"icons", "images", "sounds", "scripts"}) {
        const QString path = root.absoluteFilePath(QLatin1String(sub));
        if (paths.size() >= kMaxWatchedPackagePaths || !QFileInfo(path).isDir()) {
            continue;
        }
        paths.append(path);
        QDirIterator below(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        // The limit is tested before each step, so a huge folder is not walked to its end.
        while (paths.size() < kMaxWatchedPackagePaths && below.hasNext()) {
            paths.append(below.next());
        }
    }
    (void)package_watcher_->addPaths(paths);
}

void ThemeManager::reload_active_package() {
    // The timer may fire after the theme was cleared or replaced by one that is not a package
    // folder.
    if (!active_custom_theme_id_.has_value() || !is_theme_package_directory_id(*active_custom_theme_id_)) {
        return;
    }
    // A copy, since listeners of color_scheme_changed may switch the theme while set_custom_theme
    // runs, and the id is still needed for the last signal.
    const QString id = *active_custom_theme_id_;
    const ThemeLoadResult loaded = load_theme_by_id(id);
    if (loaded.theme.has_value()) {
        set_custom_theme(id, *loaded.theme, false);
    } else {
        qWarning("Theme package \"%s\" did not reload: %s", qUtf8Printable(id), qUtf8Printable(loaded.error));
        // On success set_custom_theme renews the watch; here it has to be done by hand, or the
        // edit that repairs the package could go unnoticed.
        watch_active_package();
    }
    emit active_package_reloaded(id, loaded);
}

void ThemeManager::set_system_color_scheme_for_testing(std::optional<SystemColorScheme> scheme) {
    // An empty optional hands control back to the desktop's value.
    system_scheme_override_ = scheme;
    apply_resolved_scheme();
}

}  // namespace velmor::ui

#include "theme_manager.moc"
