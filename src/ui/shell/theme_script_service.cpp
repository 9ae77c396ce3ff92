/*
 * Holds the cursors and panel backgrounds a theme sets, and turns the backgrounds into style sheet
 * text. The setters check their input, load the picture from the current package, store the result
 * and call schedule(), which waits for the event loop before it rebuilds the texts and emits a
 * signal. Panel text is fetched through the free functions at the end, while dialogs receive
 * theirs from an event filter when they are shown. A single host sits in a process-wide slot,
 * filled by register_instance() and, on demand, through the factory.
 */
#include "ui/shell/theme_script_service.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QJsonObject>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_backdrop.h"

namespace velmor::ui {

namespace {

constexpr int kCursorSide = 128;
constexpr int kBackgroundSide = 2048;
const char kDialogPieceProperty[] = "velmor.themeDialogBackground";

// The QPointer does not own the host and turns null once the object is destroyed, so readers of
// the slot have to handle null.
QPointer<ThemeScriptService>& host_slot() {
    static QPointer<ThemeScriptService> slot;
    return slot;
}

ThemeScriptService::Factory& factory_slot() {
    static ThemeScriptService::Factory factory = nullptr;
    return factory;
}

// Panel names and the widgets their backgrounds go behind; the object names
// are the ones the panels and the tool palette set.
const QHash<QString, QString>& panel_selectors() {
    // These keys are the panel names set_panel_background() accepts, so rebuild_panel_stylesheet()
    // finds a selector for each stored name. The "dialogs" entry puts a general QDialog rule into
    // the panel text, besides the per-dialog text built separately.
    static const QHash<QString, QString> selectors{
        {QStringLiteral("layers"), QStringLiteral("QWidget#layersPanel")},
        {QStringLiteral("channels"), QStringLiteral("QWidget#channelPanel")},
        {QStringLiteral("paths"), QStringLiteral("QWidget#pathsPanel")},
        {QStringLiteral("history"), QStringLiteral("QWidget#historyPanel")},
        {QStringLiteral("properties"), QStringLiteral("QWidget#propertiesPanel")},
        {QStringLiteral("info"), QStringLiteral("QWidget#infoPanel")},
        {QStringLiteral("palette"), QStringLiteral("QWidget#palettePanel")},
        {QStringLiteral("color"), QStringLiteral("QWidget#colorPanel")},
        {QStringLiteral("tools"), QStringLiteral("QToolBar#toolPalette")},
        {QStringLiteral("dialogs"), QStringLiteral("QDialog")},
    };
    return selectors;
}

// Both arguments go into one arg() call, which substitutes them in a single pass. Chained calls
// would break the dialog rules, whose selector is itself the text "%1" and has to survive. Any
// mode other than "center" and "stretch" is tiled.
[[nodiscard]] QString background_rule(const QString& selector, const ThemeScriptService::PanelBackground& background) {
    if (background.mode == QLatin1String("center")) {
        return QStringLiteral(
                   "%1 { background-image: url(%2); background-repeat: no-repeat; background-position: center; }\n")
            .arg(selector, background.url);
    }
    if (background.mode == QLatin1String("stretch")) {
        // background-image draws the picture at its own size; border-image with zero slices scales
        // all of it to the widget's box.
        return QStringLiteral("%1 { border-image: url(%2) 0 0 0 0 stretch stretch; }\n").arg(selector, background.url);
    }
    return QStringLiteral("%1 { background-image: url(%2); background-repeat: repeat-xy; }\n")
        .arg(selector, background.url);
}

// One of 0.05, 0.10, ..., 0.60; 0.3 for a value that is not a number.
[[nodiscard]] double background_opacity(double opacity) {
    // Infinities end up here too, so positive infinity gives 0.3 and not the upper limit.
    if (!std::isfinite(opacity)) {
        return 0.3;
    }
    if (opacity < 0.05) {
        return 0.05;
    }
    // Rounds to steps of 0.05: 0.33 * 20 = 6.6 becomes 7, hence 0.35, and 0.9 is first cut to 0.6.
    // One picture can therefore have at most twelve different strengths.
    return std::round(std::min(opacity, 0.6) * 20.0) / 20.0;
}

}  // namespace

ThemeScriptService* ThemeScriptService::instance() {
    if (host_slot().isNull() && factory_slot() != nullptr) {
        // The factory's return value is not used; the host has to enter the slot through
        // register_instance(). If it does not, the result is null and the next call runs the
        // factory again.
        factory_slot()();
    }
    return host_slot().data();
}

ThemeScriptService* ThemeScriptService::existing() {
    return host_slot().data();
}

void ThemeScriptService::set_factory(Factory factory) {
    factory_slot() = factory;
}

ThemeScriptService::ThemeScriptService(QObject* parent) : QObject(parent) {}

ThemeScriptService::~ThemeScriptService() {
    // Another host may have registered since, and its entry must survive. Emptying the slot here
    // also makes existing() return null before the QObject base is torn down.
    if (host_slot() == this) {
        host_slot() = nullptr;
    }
}

void ThemeScriptService::register_instance() {
    host_slot() = this;
}

// The flags are read before the clearing. Nothing is scheduled or rebuilt here, so the old style
// texts stay until the caller acts on the flags, for instance through schedule().
ThemeScriptService::LookCleared ThemeScriptService::clear_look() {
    const LookCleared cleared{!cursors_.isEmpty(), !panel_backgrounds_.isEmpty()};
    cursors_.clear();
    panel_backgrounds_.clear();
    return cleared;
}

bool ThemeScriptService::set_cursor(const QString& tool, const QString& image, int hot_x, int hot_y) {
    static const QRegularExpression valid_tool(QStringLiteral("^[a-z_]{1,40}$"));
    if (!valid_tool.match(tool).hasMatch()) {
        return false;
    }
    // An empty image removes the tool's cursor. This comes before the package check, so it works
    // with no package loaded.
    if (image.isEmpty()) {
        cursors_.remove(tool);
        schedule("cursors");
        return true;
    }
    if (assets_ == nullptr) {
        return false;
    }
    const QImage picture = theme_package_image(*assets_, image, kCursorSide);
    if (picture.isNull()) {
        return false;
    }
    // Keeps the hot spot inside the picture: for a width of 32, 40 becomes 31. Negative values
    // become 0, because QCursor would take them as a request for the centre.
    cursors_.insert(tool, QCursor(QPixmap::fromImage(picture), std::clamp(hot_x, 0, picture.width() - 1),
                                  std::clamp(hot_y, 0, picture.height() - 1)));
    schedule("cursors");
    return true;
}

bool ThemeScriptService::set_panel_background(const QString& panel, const QString& image, const QString& mode,
                                              double opacity) {
    // The mode is checked before the empty-image case, so removing a background also needs one of
    // the three valid modes.
    if (!panel_selectors().contains(panel) ||
        (mode != QLatin1String("tile") && mode != QLatin1String("center") && mode != QLatin1String("stretch"))) {
        return false;
    }
    if (image.isEmpty()) {
        panel_backgrounds_.remove(panel);
        schedule("panels");
        return true;
    }
    if (assets_ == nullptr) {
        return false;
    }
    const QImage picture = theme_package_image(*assets_, image, kBackgroundSide);
    if (picture.isNull()) {
        return false;
    }
    // Style sheets have no opacity for a background image, so the strength is painted into a
    // transparent copy.
    QImage faint(picture.size(), QImage::Format_ARGB32_Premultiplied);
    faint.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the image is handed on to be cached.
        QPainter painter(&faint);
        painter.setOpacity(background_opacity(opacity));
        painter.drawImage(0, 0, picture);
    }
    const QString url = theme_cache_png_url(faint, QStringLiteral("panel"));
    if (url.isEmpty()) {
        return false;
    }
    // Stored after the last step that can fail, so a refused call leaves the panel's earlier
    // background in place.
    panel_backgrounds_.insert(panel, PanelBackground{url, mode});
    schedule("panels");
    return true;
}

// Feeds the manifest through the same setters, so the same checks apply. Their results are
// ignored: a bad entry is dropped and the rest still take effect. Since schedule() merges
// requests, many entries cause one signal per kind.
void ThemeScriptService::apply_declarative_hooks() {
    if (assets_ == nullptr) {
        return;
    }
    // Kept alive across the setters, which only read it.
    const std::shared_ptr<const ThemeAssets> package = assets_;
    // A missing member, or one that is not an object, yields an empty object, and the loop has
    // nothing to do.
    const QJsonObject cursors = package->manifest.value(QStringLiteral("cursors")).toObject();
    for (auto it = cursors.begin(); it != cursors.end(); ++it) {
        if (!it->isObject()) {
            continue;
        }
        const QJsonObject entry = it->toObject();
        const QJsonValue hot_x = entry.value(QStringLiteral("hotX"));
        const QJsonValue hot_y = entry.value(QStringLiteral("hotY"));
        set_cursor(it.key(), entry.value(QStringLiteral("image")).toString(),
                   hot_x.isDouble() ? static_cast<int>(hot_x.toDouble()) : 0,
                   hot_y.isDouble() ? static_cast<int>(hot_y.toDouble()) : 0);
    }
    const QJsonObject panels = package->manifest.value(QStringLiteral("panelBackgrounds")).toObject();
    for (auto it = panels.begin(); it != panels.end(); ++it) {
        if (!it->isObject()) {
            continue;
        }
        const QJsonObject entry = it->toObject();
        const QJsonValue mode = entry.value(QStringLiteral("mode"));
        const QJsonValue opacity = entry.value(QStringLiteral("opacity"));
        // An entry without an image string passes an empty one, which removes that panel's
        // background.
        set_panel_background(it.key(), entry.value(QStringLiteral("image")).toString(),
                             mode.isString() ? mode.toString() : QStringLiteral("tile"),
                             opacity.isDouble() ? opacity.toDouble() : 0.3);
    }
}

void ThemeScriptService::rebuild_panel_stylesheet() {
    QStringList names = panel_backgrounds_.keys();
    // QHash has no fixed order. Sorting gives equal settings equal text, which the comparison at
    // the end relies on to leave the revision alone.
    std::sort(names.begin(), names.end());
    QString panel_text;
    for (const QString& name : std::as_const(names)) {
        panel_text += background_rule(panel_selectors().value(name), panel_backgrounds_.value(name));
    }
    QString dialog_text;
    if (const auto dialogs = panel_backgrounds_.constFind(QStringLiteral("dialogs")); dialogs != panel_backgrounds_.cend()) {
        // "%1" stays for the selector of the dialog being shown.
        dialog_text = QLatin1Char('\n') + background_rule(QStringLiteral("%1"), *dialogs) +
                      background_rule(QStringLiteral("QWidget#dialogChromeContent"), *dialogs);
    }
    dialog_stylesheet_ = dialog_text;
    // Installed once, with the first dialog background, and kept after that background is gone, so
    // that dialogs shown later can still have their old rules taken off. The filter is a child of
    // this host and is deleted with it.
    if (!dialog_text.isEmpty() && dialog_filter_ == nullptr) {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            dialog_filter_ = new DialogBackgroundFilter(this);
            application->installEventFilter(dialog_filter_);
        }
    }
    // The revision rises when the text really differs, so a reader can compare numbers instead of
    // strings. The change signal is emitted by schedule() either way.
    if (panel_text != panel_stylesheet_) {
        panel_stylesheet_ = panel_text;
        ++panel_revision_;
    }
}

std::optional<QCursor> ThemeScriptService::tool_cursor(const QString& tool) const {
    const auto found = cursors_.constFind(tool);
    if (found == cursors_.cend()) {
        return std::nullopt;
    }
    return *found;
}

void ThemeScriptService::schedule(const char* kind) {
    const QLatin1String name(kind);
    // A reference to the member flag, not a copy: the timer callback resets it and compares its
    // address to tell which signal to emit.
    bool& pending = name == QLatin1String("commands")  ? commands_pending_
                    : name == QLatin1String("cursors") ? cursors_pending_
                                                       : panels_pending_;
    if (pending) {
        return;
    }
    pending = true;
    // With this as the context object, the callback is dropped if the host is destroyed first, so
    // the captured reference cannot outlive its member. Two set_cursor() calls in a row start one
    // timer and give one cursors_changed().
    QTimer::singleShot(0, this, [this, &pending] {
        // Cleared before emitting, so a slot that changes the look again gets a new notice instead
        // of being swallowed.
        pending = false;
        if (&pending == &commands_pending_) {
            emit commands_changed();
        } else if (&pending == &cursors_pending_) {
            emit cursors_changed();
        } else {
            rebuild_panel_stylesheet();
            emit panel_backgrounds_changed();
        }
    });
}

// Works on the Show event and returns false on every path, so the dialog still handles the event
// itself. A dialog already on screen keeps its present rules until it is next shown.
bool DialogBackgroundFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Show) {
        return false;
    }
    auto* dialog = qobject_cast<QDialog*>(watched);
    const ThemeScriptService* host = ThemeScriptService::existing();
    if (dialog == nullptr || host == nullptr) {
        return false;
    }
    // A dialog named "prefs" gets the selector "QDialog#prefs"; one without a name falls back to
    // the plain type.
    const QString selector =
        dialog->objectName().isEmpty() ? QStringLiteral("QDialog") : QStringLiteral("QDialog#") + dialog->objectName();
    const QString piece = host->dialog_stylesheet().isEmpty() ? QString() : QString(host->dialog_stylesheet()).replace(QStringLiteral("%1"), selector);
    QString sheet = dialog->styleSheet();
    const QString previous = dialog->property(kDialogPieceProperty).toString();
    // Takes off the piece added at an earlier show, remembered in a dynamic property, so pieces do
    // not pile up. It is removed only while it still ends the sheet; the dialog's own rules before
    // it are kept.
    if (!previous.isEmpty() && sheet.endsWith(previous)) {
        sheet.chop(previous.size());
    }
    dialog->setProperty(kDialogPieceProperty, piece);
    // Setting a style sheet makes Qt restyle the dialog and its children, so this is skipped when
    // the text would be the same.
    if (sheet + piece != dialog->styleSheet()) {
        dialog->setStyleSheet(sheet + piece);
    }
    return false;
}

// Uses existing() so that asking for style text does not create a host.
QString theme_panel_background_stylesheet() {
    const ThemeScriptService* host = ThemeScriptService::existing();
    return host == nullptr ? QString() : host->panel_stylesheet();
}

// The text still contains "%1" where a dialog's selector belongs; the caller has to fill it in
// before use.
QString theme_dialog_background_stylesheet() {
    const ThemeScriptService* host = ThemeScriptService::existing();
    return host == nullptr ? QString() : host->dialog_stylesheet();
}

// Without a host this gives 0, the same number a new host starts with.
int theme_panel_background_revision() {
    const ThemeScriptService* host = ThemeScriptService::existing();
    return host == nullptr ? 0 : host->panel_revision();
}

}  // namespace velmor::ui
