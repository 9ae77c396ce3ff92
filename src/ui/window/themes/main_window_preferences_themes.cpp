// The Colors and Themes page: the list of schemes and themes, the details of
// the current row, live preview while browsing, and what OK stores and any
// other way out restores.

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "ui/dialogs/dialog_utils.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/shell/theme_apply_scope.h"
#include "ui/shell/theme_assets.h"
#include "ui/shell/theme_effects_overlay.h"
#include "ui/shell/theme_ids.h"
#include "ui/shell/theme_preview.h"
#include "ui/shell/theme_script_service.h"
#include "ui/shell/theme_script_trust.h"
#include "ui/shell/theme_sounds.h"
#include "ui/shell/themed_style.h"
#include "ui/tools/options_bar_flow_layout.h"
#include "ui/window/main_window.h"
#include "ui/window/themes/preferences_themes_page.h"
#include "ui/window/themes/themes_page_p.h"

namespace velmor::ui {

namespace {

// Translates in MainWindow's context, so the free functions here and the page's own methods share
// one set of translations. The default n of -1 means no count; a count of zero or more fills %n
// and picks the plural form.
[[nodiscard]] QString tr(const char* text, int n = -1) {
    return MainWindow::tr(text, nullptr, n);
}

constexpr QSize kRowPicture(64, 40);
constexpr QSize kDetailsPicture(240, 144);
// Upper limit on the warnings listed for a theme. The rest are summed up in one closing line, so a
// theme with many problems can't stretch the details column.
constexpr int kShownProblems = 12;

[[nodiscard]] QString scheme_token_meta(const QString& token) {
    return token == QLatin1String("system") ? tr("Matches the system's light or dark setting")
                                            : tr("Built into Velmor");
}

// Null means the row has no palette of its own: "system" may turn out dark or light. Callers hand
// the null on to theme_preview_pixmap(). The palettes belong to theme(), so callers must not free
// them.
[[nodiscard]] const ThemePalette* scheme_palette(const QString& token) {
    if (token == QLatin1String("dark")) {
        return &theme(ColorScheme::Dark);
    }
    if (token == QLatin1String("light")) {
        return &theme(ColorScheme::Light);
    }
    return nullptr;
}

// A theme without assets gives a null image, so callers can pass the result straight to the
// preview painter without testing assets first.
[[nodiscard]] QImage backdrop_of(const CustomTheme& custom) {
    return custom.assets != nullptr ? custom.assets->backdrop : QImage();
}

// Strips the prefix that marks custom rows; sizeof counts the closing NUL, hence the minus one.
// The prefix followed by "bundled:x" gives "bundled:x", while "dark" gives an empty string, which
// callers read as "not a custom theme".
[[nodiscard]] QString custom_id_of(const QString& row_id) {
    return row_id.startsWith(QLatin1String(kCustomPrefix)) ? row_id.mid(qsizetype(sizeof(kCustomPrefix) - 1))
                                                           : QString();
}

[[nodiscard]] QLabel* details_label(QVBoxLayout* layout, QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    // Several of these labels show text taken from theme files, such as name, author and
    // description. Plain text keeps any markup in them from being rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    return label;
}

void make_bold(QLabel& label) {
    QFont font = label.font();
    font.setWeight(QFont::Bold);
    label.setFont(font);
}

// Untranslated plural forms read "(s)"; English gets its own two forms.
[[nodiscard]] QString more_problems_text(int count) {
    const QString text = tr("%n more problem(s) not shown.", count);
    if (!text.contains(QLatin1String("(s)"))) {
        return text;
    }
    return count == 1 ? tr("1 more problem not shown.") : tr("%1 more problems not shown.").arg(count);
}

}  // namespace

// A page without a window counts as attended. apply_selection() asks this before opening a modal
// warning that would wait for someone to answer it.
bool ThemesPage::unattended() const {
    return window != nullptr && window->unattended_automation();
}

// Shows a modal message and reduces the outcome to one standard button. With an accept_text the
// extra button becomes the default and maps to Ok, and every other outcome maps to Cancel,
// whichever standard buttons were shown. Without one, the clicked standard button is returned, or
// NoButton if none was clicked.
QMessageBox::StandardButton theme_message(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                          const QString& text, QMessageBox::StandardButtons buttons,
                                          const QString& object_name, const QString& accept_text) {
    QMessageBox box(icon, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(object_name);
    QPushButton* accept = nullptr;
    if (!accept_text.isEmpty()) {
        accept = box.addButton(accept_text, QMessageBox::AcceptRole);
        box.setDefaultButton(accept);
    }
    (void)exec_dialog(box);
    if (accept != nullptr) {
        return box.clickedButton() == accept ? QMessageBox::Ok : QMessageBox::Cancel;
    }
    return box.clickedButton() != nullptr ? box.standardButton(box.clickedButton()) : QMessageBox::NoButton;
}

// The three values go into a single arg() call, which replaces all markers in one pass. A theme
// name that itself contains "%2" therefore stays as written, which chained calls would not ensure.
QString newer_velmor_text(const QString& theme_name, const ThemeInfo& info) {
    return tr("\"%1\" is made for Velmor %2 or later. This is Velmor %3, so parts of the theme may not show or work as "
              "intended.")
        .arg(theme_name, info.min_velmor_version, running_velmor_version());
}

// Creates the widgets and connects them, but leaves the list empty until populate() runs.
// Connections come last, so the initial setChecked() and setEnabled() calls reach no handler. The
// labels that depend on the selected theme start hidden, and refresh_details() shows those that
// apply.
void ThemesPage::build(QVBoxLayout* layout, const std::function<void(QFrame*)>& style) {
    QWidget* parent = layout->parentWidget();
    auto* group = new QFrame(parent);
    style(group);
    group->setObjectName(QStringLiteral("preferencesThemesGroup"));
    auto* group_layout = new QVBoxLayout(group);
    group_layout->setContentsMargins(12, 12, 12, 12);
    group_layout->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    group_layout->addLayout(row, 1);

    list = new QListWidget(group);
    list->setObjectName(QStringLiteral("preferencesThemeList"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setItemDelegate(new ThemeListDelegate(list));
    list->setMinimumSize(180, 260);
    list->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(list, 5);

    auto* details = new QWidget(group);
    details->setObjectName(QStringLiteral("preferencesThemeDetails"));
    auto* details_layout = new QVBoxLayout(details);
    details_layout->setContentsMargins(0, 0, 0, 0);
    details_layout->setSpacing(6);
    preview = new QLabel(details);
    preview->setObjectName(QStringLiteral("preferencesThemePreview"));
    preview->setFixedSize(kDetailsPicture);
    details_layout->addWidget(preview);
    name = details_label(details_layout, details, "preferencesThemeName");
    QFont name_font = name->font();
    name_font.setWeight(QFont::Bold);
    // pointSizeF() is -1 for a font sized in pixels, and scaling that would give an invalid size.
    // Such a font is just made bold, while a 10 point font becomes 12 points.
    if (name_font.pointSizeF() > 0) {
        name_font.setPointSizeF(name_font.pointSizeF() * 1.2);
    }
    name->setFont(name_font);
    meta = details_label(details_layout, details, "preferencesThemeMeta");
    set_themed_style(*meta, QStringLiteral("color: @text_secondary;"));
    compatibility = details_label(details_layout, details, "preferencesThemeCompatibility");
    set_themed_style(*compatibility, QStringLiteral("color: @console_warning_text;"));
    compatibility->hide();
    problems_heading = details_label(details_layout, details, "preferencesThemeProblemsHeading", tr("Problems found:"));
    make_bold(*problems_heading);
    set_themed_style(*problems_heading, QStringLiteral("color: @console_warning_text;"));
    problems_heading->hide();
    problems_label = details_label(details_layout, details, "preferencesThemeProblems");
    problems_label->hide();
    auto* scripts = new WrappingCheckBox(tr("Run this theme's scripts"), details);
    scripts->setObjectName(QStringLiteral("preferencesRunThemeScriptsCheck"));
    // Stays disabled until refresh_scripts_check() finds scripts in the selected theme.
    scripts->setEnabled(false);
    scripts_check = scripts;
    details_layout->addWidget(scripts);
    scripts_note = details_label(details_layout, details, "preferencesThemeScriptsNote",
                                 tr("Theme scripts cannot open your files or documents or use the internet. But to be "
                                    "safe, only allow them in themes from people you trust."));
    set_themed_style(*scripts_note, QStringLiteral("color: @text_secondary;"));
    scripts_note->hide();
    details_layout->addSpacing(4);
    description_heading =
        details_label(details_layout, details, "preferencesThemeDescriptionHeading", tr("Theme description:"));
    make_bold(*description_heading);
    description_heading->hide();
    description = details_label(details_layout, details, "preferencesThemeDescription");
    description->hide();
    details_layout->addStretch(1);
    row->addWidget(details, 4);

    auto* buttons = new QWidget(group);
    buttons->setObjectName(QStringLiteral("preferencesThemeButtons"));
    auto* flow = new FlowLayout(buttons, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto add_button = [&](const QString& text, const char* object_name, const QString& tool_tip) {
        auto* button = new QPushButton(text, buttons);
        button->setObjectName(QLatin1String(object_name));
        // Push buttons in a QDialog are auto-default, so Enter could press one of these instead of
        // the dialog's own default button.
        button->setAutoDefault(false);
        if (!tool_tip.isEmpty()) {
            button->setToolTip(tool_tip);
        }
        flow->addWidget(button);
        return button;
    };
    QPushButton* import_button = add_button(tr("Import Theme..."), "preferencesImportThemeButton", {});
    QPushButton* export_button = add_button(tr("Export Theme..."), "preferencesExportThemeButton", {});
    QPushButton* reload_button =
        add_button(tr("Reload Themes"), "preferencesReloadThemesButton",
                   tr("Re-read the theme files in the themes folder and apply the selected one."));
    delete_button = add_button(tr("Delete Theme..."), "preferencesDeleteThemeButton", {});
    delete_button->setEnabled(false);
    QPushButton* folder_button = add_button(tr("Open Themes Folder"), "preferencesOpenThemesFolderButton", {});
    QPushButton* package_button =
        add_button(tr("Export Theme Package..."), "preferencesExportThemePackageButton",
                   tr("Save the selected theme as a .zip package, with its icons, images and sounds."));
    QPushButton* template_button =
        add_button(tr("Export Icon Template..."), "preferencesExportIconTemplateButton",
                   tr("Write every built-in icon as an SVG file into a folder, to start a theme's icons/ folder from."));
    QPushButton* guide_button = add_button(tr("How to Make a Theme"), "preferencesThemeGuideButton",
                                           tr("Open the guide to making themes in your web browser."));
    guide_button->setProperty(kHelpUrlProperty, QUrl(QString::fromLatin1(kVelmorThemeGuideUrl)));
    group_layout->addWidget(buttons);
    layout->addWidget(group, 1);

    auto* extras = new QFrame(parent);
    style(extras);
    extras->setObjectName(QStringLiteral("preferencesThemeExtrasGroup"));
    auto* extras_layout = new QHBoxLayout(extras);
    extras_layout->setContentsMargins(12, 12, 12, 12);
    extras_layout->setSpacing(18);
    auto* sounds = new WrappingCheckBox(tr("Play theme sounds"), extras);
    sounds->setObjectName(QStringLiteral("preferencesPlayThemeSoundsCheck"));
    sounds->setToolTip(tr("Play the sounds a theme package includes, for example when a save finishes. Themes without "
                          "sounds stay silent."));
    // The two check boxes start from the stored settings and have no toggle handler. Their state
    // is stored by commit(), so leaving the dialog another way keeps the old settings.
    sounds->setChecked(theme_sounds_enabled());
    sounds_check = sounds;
    auto* effects = new WrappingCheckBox(tr("Play theme effects"), extras);
    effects->setObjectName(QStringLiteral("preferencesPlayThemeEffectsCheck"));
    effects->setToolTip(
        tr("Play the short animations a theme shows for events, such as fireworks when a document opens."));
    effects->setChecked(theme_effects_enabled());
    effects_check = effects;
    extras_layout->addWidget(sounds);
    extras_layout->addWidget(effects);
    extras_layout->addStretch(1);
    layout->addWidget(extras, 0);

    // The dialog is the context of every connection, so all of them end when it is destroyed. That
    // matters most for the script service and the theme manager, which the dialog doesn't own and
    // which could otherwise call into a page that is gone. The lambdas hold a plain this, so the
    // page must live as long as the dialog can send signals.
    QDialog* context = dialog;
    QObject::connect(import_button, &QPushButton::clicked, context, [this] { import_theme(); });
    QObject::connect(export_button, &QPushButton::clicked, context, [this] { export_theme_file(); });
    QObject::connect(reload_button, &QPushButton::clicked, context, [this] { reload_themes(); });
    QObject::connect(delete_button, &QPushButton::clicked, context, [this] { delete_theme(); });
    QObject::connect(folder_button, &QPushButton::clicked, context, [this] { open_themes_folder(); });
    QObject::connect(package_button, &QPushButton::clicked, context, [this] { export_theme_package(); });
    QObject::connect(template_button, &QPushButton::clicked, context, [this] { export_icon_template_folder(); });
    QObject::connect(guide_button, &QPushButton::clicked, context, [this, guide_button] { open_guide(*guide_button); });
    QObject::connect(list, &QListWidget::currentRowChanged, context, [this](int) { row_changed(); });
    QObject::connect(scripts_check, &QCheckBox::toggled, context, [this](bool on) { scripts_choice(on); });
    // There may be no script service, in which case there are no trust changes to follow. When
    // there is one, a change made elsewhere updates the check box while the page is open.
    if (ThemeScriptService* host = ThemeScriptService::instance()) {
        QObject::connect(host, &ThemeScriptService::trust_changed, context, [this] { refresh_scripts_check(); });
    }
    QObject::connect(&ThemeManager::instance(), &ThemeManager::active_package_reloaded, context,
                     [this](const QString& id, const ThemeLoadResult& result) { package_reloaded(id, result); });
}

// Headings are list items too and take up row numbers. Without flags they can't be selected, and
// without a row id current_row_id() would return an empty string for them, so code that walks the
// list must allow for both.
void ThemesPage::add_header(const QString& text) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(kThemeRowHeaderRole, true);
    item->setFlags(Qt::NoItemFlags);
}

// Giving the list to the item's constructor appends it, so the order of calls is the order on
// screen. A row that is not selectable keeps its id, so ensure_full_theme() and package_reloaded()
// can still find it.
void ThemesPage::add_theme_row(const QString& row_id, const QString& title, const QString& subtitle,
                               const QPixmap& picture, const QString& tool_tip, bool selectable) {
    auto* item = new QListWidgetItem(title, list);
    item->setData(kThemeRowIdRole, row_id);
    item->setData(kThemeRowSubtitleRole, subtitle);
    item->setData(kThemeRowPictureRole, picture);
    item->setData(Qt::ToolTipRole, tool_tip);
    item->setFlags(selectable ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags);
}

// Joins what the theme states about itself, for example version 1.2 by Ana becomes "Version 1.2 ·
// by Ana". The kind of theme is named if both are empty. The newer-version note is added after
// that test, so it doesn't suppress the kind.
QString ThemesPage::row_subtitle(const QString& theme_id, const CustomTheme& custom) const {
    QStringList parts;
    if (!custom.info.version.isEmpty()) {
        parts.append(tr("Version %1").arg(custom.info.version));
    }
    if (!custom.info.author.isEmpty()) {
        parts.append(tr("by %1").arg(custom.info.author));
    }
    if (parts.isEmpty()) {
        parts.append(is_bundled_theme_id(theme_id) ? tr("Built into Velmor")
                     : custom.assets != nullptr    ? tr("Theme package")
                                                   : tr("Theme file"));
    }
    if (theme_needs_newer_velmor(custom.info)) {
        parts.append(tr("Needs Velmor %1").arg(custom.info.min_velmor_version));
    }
    return parts.join(QStringLiteral(" \u00B7 "));
}

void ThemesPage::add_custom_theme_row(const QString& theme_id, const ThemeLoadResult& result) {
    const QString row_id = QLatin1String(kCustomPrefix) + theme_id;
    if (!result.theme.has_value()) {
        // A theme that fails to load stays visible but can't be picked. The error is kept as its
        // tool tip, and the theme is left out of theme_cache, so later lookups treat it as absent.
        add_theme_row(row_id, theme_id, tr("Could not be loaded"), QPixmap(), result.error, false);
        return;
    }
    const CustomTheme& custom = *result.theme;
    // What rebuild_list() passes in is a summary load, enough for the row. ensure_full_theme()
    // replaces this entry with the complete theme when it is needed.
    theme_cache.insert(theme_id, custom);
    problems.insert(theme_id, result.warnings);
    add_theme_row(row_id, custom.name.isEmpty() ? theme_id : custom.name, row_subtitle(theme_id, custom),
                  theme_preview_pixmap(&custom.palette, backdrop_of(custom), kRowPicture, list->devicePixelRatioF()),
                  is_bundled_theme_id(theme_id) ? QString() : theme_id, true);
}

void ThemesPage::rebuild_list(const QString& id_to_select) {
    // Clearing the list and setting the current row would emit currentRowChanged, and
    // row_changed() would then apply a theme. With signals blocked the caller decides what
    // follows, as populate() does by calling refresh_details() itself.
    const bool blocked = list->blockSignals(true);
    list->clear();
    // Both maps mirror the list and are refilled by add_custom_theme_row(). Clearing them drops
    // themes whose files have gone, and makes pointers from ensure_full_theme() invalid.
    theme_cache.clear();
    problems.clear();
    const double ratio = list->devicePixelRatioF();
    add_header(tr("Dark and Light"));
    for (const char* token : {"system", "dark", "light"}) {
        const QString id = QLatin1String(token);
        add_theme_row(id, display_name(id), id == QLatin1String("system") ? scheme_token_meta(id) : tr("Built into Velmor"),
                      theme_preview_pixmap(scheme_palette(id), QImage(), kRowPicture, ratio), QString(), true);
    }
    add_header(tr("Included themes"));
    for (const QString& file : bundled_theme_file_names()) {
        const QString id = QStringLiteral("bundled:") + file;
        add_custom_theme_row(id, load_theme_summary_by_id(id));
    }
    const QStringList user_ids = user_theme_ids();
    if (!user_ids.isEmpty()) {
        add_header(tr("Your themes"));
        for (const QString& id : user_ids) {
            add_custom_theme_row(id, load_theme_summary_by_id(id));
        }
    }
    // Looks for the wanted row but remembers the first selectable one as a fallback. If the wanted
    // theme is gone or failed to load, the choice is row 1, "system", since row 0 is a heading.
    int first_selectable = -1;
    int chosen = -1;
    for (int row = 0; row < list->count(); ++row) {
        QListWidgetItem* item = list->item(row);
        if ((item->flags() & Qt::ItemIsSelectable) == 0) {
            continue;
        }
        if (first_selectable < 0) {
            first_selectable = row;
        }
        if (chosen < 0 && item->data(kThemeRowIdRole).toString() == id_to_select) {
            chosen = row;
        }
    }
    list->setCurrentRow(chosen >= 0 ? chosen : first_selectable);
    // Restores the earlier state instead of plain false, so a caller that had already blocked the
    // list keeps it blocked.
    list->blockSignals(blocked);
}

// A row id without the custom prefix is a scheme token, and whatever maps to neither Light nor
// Dark reads as "Follow system". Custom rows use the cached name and fall back to the id when the
// theme isn't cached or has no name.
QString ThemesPage::display_name(const QString& row_id) const {
    if (!row_id.startsWith(QLatin1String(kCustomPrefix))) {
        switch (color_scheme_preference_from_token(row_id)) {
            case ColorSchemePreference::Light:
                return tr("Light");
            case ColorSchemePreference::Dark:
                return tr("Dark");
            case ColorSchemePreference::System:
                break;
        }
        return tr("Follow system");
    }
    const QString id = custom_id_of(row_id);
    const auto found = theme_cache.constFind(id);
    return found != theme_cache.cend() && !found->name.isEmpty() ? found->name : id;
}

// Returns the complete theme, loading it if the cache holds just a summary. The pointer leads into
// theme_cache, so copy the theme before doing anything that may change the cache. Null means the
// id is unknown or the full load failed.
CustomTheme* ThemesPage::ensure_full_theme(const QString& theme_id) {
    const auto found = theme_cache.find(theme_id);
    if (found == theme_cache.end()) {
        return nullptr;
    }
    // Themes without assets have nothing more to load, and a complete entry is not read again.
    if (found->assets == nullptr || !found->assets->summary) {
        return &*found;
    }
    const ThemeLoadResult loaded = load_theme_by_id(theme_id);
    if (loaded.theme.has_value()) {
        *found = *loaded.theme;
        problems.insert(theme_id, loaded.warnings);
        return &*found;
    }
    // The summary was readable but the full theme isn't. Dropping the entry makes later lookups
    // miss, and the row is turned into the same disabled form that add_custom_theme_row() gives a
    // failed theme. It can remain the current row, and refresh_details() then reads the error from
    // its tool tip.
    theme_cache.remove(theme_id);
    problems.remove(theme_id);
    if (list != nullptr) {
        const QString row_id = QLatin1String(kCustomPrefix) + theme_id;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (item->data(kThemeRowIdRole).toString() == row_id) {
                item->setData(kThemeRowSubtitleRole, tr("Could not be loaded"));
                item->setData(Qt::ToolTipRole, loaded.error);
                item->setFlags(Qt::NoItemFlags);
            }
        }
    }
    return nullptr;
}

// Empty when there is no list yet, no current row, or the current row has no id. Callers must not
// take an empty id for the "system" scheme, which has its own token.
QString ThemesPage::current_row_id() const {
    QListWidgetItem* item = list != nullptr ? list->currentItem() : nullptr;
    return item != nullptr ? item->data(kThemeRowIdRole).toString() : QString();
}

QString ThemesPage::current_custom_id() const {
    return custom_id_of(current_row_id());
}

// Applies the current row for preview. The manager gets false here where commit() passes true, so
// browsing doesn't store the choice. If a custom theme can't be loaded, the active theme stays as
// it is and the details show the error.
void ThemesPage::apply_selection() {
    const QString row_id = current_row_id();
    if (row_id.isEmpty()) {
        return;
    }
    {
        // The scope covers the theme change and the details, and closes before the message box
        // below. Otherwise it would stay open for as long as the user leaves the warning on
        // screen.
        ThemeApplyScope scope("Preferences theme choice");
        if (row_id.startsWith(QLatin1String(kCustomPrefix))) {
            const QString id = custom_id_of(row_id);
            CustomTheme* custom = ensure_full_theme(id);
            theme_apply_phase("load theme");
            if (custom != nullptr) {
                // A copy: the manager's listeners may rebuild the cache.
                const CustomTheme chosen = *custom;
                ThemeManager::instance().set_custom_theme(id, chosen, false);
            }
        } else {
            ThemeManager::instance().set_preference(color_scheme_preference_from_token(row_id), false);
        }
        refresh_details();
        theme_apply_phase("theme details");
    }
    // Looked up afresh, because applying the theme may have removed or replaced the cache entry.
    const QString id = current_custom_id();
    const auto found = theme_cache.constFind(id);
    // The warning appears at most once per theme for this page, so moving back and forth over the
    // list doesn't repeat it. The id is recorded before the box opens, which also covers a second
    // selection made while it is showing.
    if (found != theme_cache.cend() && theme_needs_newer_velmor(found->info) && !warned_newer.contains(id) &&
        !unattended()) {
        warned_newer.insert(id);
        // Copied because the message box runs an event loop, and a package reload during it could
        // replace the cached theme.
        const ThemeInfo info = found->info;
        (void)theme_message(dialog, QMessageBox::Warning, tr("Newer Velmor Needed"),
                            newer_velmor_text(display_name(row_id), info), QMessageBox::Ok,
                            QStringLiteral("themeNeedsNewerVelmorMessageBox"));
    }
}

// Fills the details from the current row without applying anything. There are three cases: a
// loaded custom theme, a custom theme that can't be loaded, and a built-in scheme or no row. Each
// must set or hide every label it affects, since the widgets still hold the previous row's values.
void ThemesPage::refresh_details() {
    if (list == nullptr) {
        return;
    }
    const QString row_id = current_row_id();
    const QString id = custom_id_of(row_id);
    // Must come before the row's tool tip is read below: if the full load fails, this call is what
    // writes the error there.
    const CustomTheme* custom = id.isEmpty() ? nullptr : ensure_full_theme(id);
    name->setText(display_name(row_id));
    QStringList lines;
    const double ratio = preview->devicePixelRatioF();
    if (custom != nullptr) {
        preview->setPixmap(theme_preview_pixmap(&custom->palette, backdrop_of(*custom), kDetailsPicture, ratio));
        if (!custom->info.version.isEmpty()) {
            lines.append(tr("Version %1").arg(custom->info.version));
        }
        if (!custom->info.author.isEmpty()) {
            lines.append(tr("by %1").arg(custom->info.author));
        }
        lines.append(custom->base == ColorScheme::Light ? tr("Based on Light") : tr("Based on Dark"));
        if (const ThemeAssets* assets = custom->assets.get()) {
            QStringList words;
            if (!assets->icons.isEmpty()) {
                words.append(tr("icons"));
            }
            if (!assets->backdrop.isNull()) {
                words.append(tr("backdrop"));
            }
            // Sounds can come from the package's own set or be named by an event, and either is
            // enough for the word "sounds". Effects are found through events alone.
            bool event_sound = false;
            bool event_effect = false;
            for (const ThemeEventAction& action : assets->events) {
                event_sound = event_sound || !action.sound.isEmpty();
                event_effect = event_effect || !action.effect.isEmpty();
            }
            if (!assets->sounds.isEmpty() || event_sound) {
                words.append(tr("sounds"));
            }
            if (event_effect) {
                words.append(tr("effects"));
            }
            if (assets->has_scripts()) {
                words.append(tr("scripts"));
            }
            if (!words.isEmpty()) {
                lines.append(tr("Includes: %1").arg(words.join(QStringLiteral(", "))));
            }
        }
        const bool newer = theme_needs_newer_velmor(custom->info);
        if (newer) {
            compatibility->setText(tr("Made for Velmor %1 or later. This is Velmor %2, so parts of it may not work.")
                                       .arg(custom->info.min_velmor_version, running_velmor_version()));
        }
        compatibility->setVisible(newer);
    } else if (!id.isEmpty() || row_id.startsWith(QLatin1String(kCustomPrefix))) {
        // A custom row without a usable theme has no palette to draw, so the picture is cleared
        // and the loader's error takes the place of the version and author lines.
        preview->clear();
        QListWidgetItem* item = list->currentItem();
        lines.append(item != nullptr ? item->data(Qt::ToolTipRole).toString() : QString());
        compatibility->hide();
    } else {
        // Also reached when no row is current; the empty id is then described as "system".
        preview->setPixmap(theme_preview_pixmap(scheme_palette(row_id), QImage(), kDetailsPicture, ratio));
        lines.append(scheme_token_meta(row_id.isEmpty() ? QStringLiteral("system") : row_id));
        compatibility->hide();
    }
    meta->setText(lines.join(QLatin1Char('\n')));

    // Warnings are shown only together with a loaded theme. For a failed one the error is already
    // in the lines above.
    const QStringList found = custom != nullptr ? problems.value(id) : QStringList();
    QStringList problem_lines;
    for (qsizetype i = 0; i < found.size() && i < kShownProblems; ++i) {
        problem_lines.append(QStringLiteral("\u2022 ") + found[i]);
    }
    // With 15 warnings, 12 are listed and the last line reports 3 more. With exactly 12 there is
    // no closing line.
    if (found.size() > kShownProblems) {
        problem_lines.append(more_problems_text(static_cast<int>(found.size() - kShownProblems)));
    }
    problems_label->setText(problem_lines.join(QLatin1Char('\n')));
    problems_label->setVisible(!found.isEmpty());
    problems_heading->setVisible(!found.isEmpty());

    const QString text = custom != nullptr ? custom->info.description : QString();
    description->setText(text);
    description->setVisible(!text.isEmpty());
    description_heading->setVisible(!text.isEmpty());
    // Bundled themes can't be deleted, nor can a row whose theme did not load.
    delete_button->setEnabled(custom != nullptr && !is_bundled_theme_id(id));
    refresh_scripts_check();
}

// Shows whether the selected theme's scripts may run. It works from the cache without loading
// anything, so refresh_details() calls it after ensure_full_theme().
void ThemesPage::refresh_scripts_check() {
    if (scripts_check == nullptr) {
        return;
    }
    const QString id = current_custom_id();
    const auto found = theme_cache.constFind(id);
    const ThemeAssets* assets = found != theme_cache.cend() ? found->assets.get() : nullptr;
    const bool has_scripts = assets != nullptr && assets->has_scripts();
    // Without this, setChecked() would reach scripts_choice() and record the displayed state as a
    // choice the user never made.
    const bool blocked = scripts_check->blockSignals(true);
    scripts_check->setEnabled(has_scripts);
    scripts_note->setVisible(has_scripts);
    if (has_scripts) {
        scripts_check->setToolTip(tr("Theme scripts run in a sandbox: they can play sounds and effects, show pictures "
                                     "and add menu commands, but they cannot open or change your files or documents, "
                                     "and they cannot use the internet.") +
                                  QLatin1Char(' ') + tr("Even so, only allow scripts in themes from people you trust."));
        // A choice made on this page but not yet stored wins over the stored one, so it survives
        // moving to another row and back. The stored answer is looked up by id and by a digest of
        // the scripts, so it belongs to that script content and not to the theme's name alone.
        const auto pending = pending_trust.constFind(id);
        scripts_check->setChecked(pending != pending_trust.cend()
                                      ? *pending
                                      : stored_theme_script_trust(id, theme_scripts_digest(*assets)) ==
                                            ThemeScriptTrust::Allowed);
    } else {
        // Unchecked and disabled for themes without scripts, so the tick left by the previous row
        // doesn't seem to apply here.
        scripts_check->setChecked(false);
        scripts_check->setToolTip(tr("The selected theme has no scripts."));
    }
    scripts_check->blockSignals(blocked);
}

// The theme is applied first, because that step completes the cached summary and the startup
// preview needs the full assets. The lookup comes afterwards, since a failed load removes the
// entry and then nothing is played. Sound follows the check box as it stands now, not the stored
// setting.
void ThemesPage::row_changed() {
    apply_selection();
    const auto found = theme_cache.constFind(current_custom_id());
    if (found != theme_cache.cend()) {
        (void)play_theme_startup_preview(found->assets.get(), sounds_check != nullptr && sounds_check->isChecked());
    }
}

// Only remembers the choice; commit() stores it. Toggling again overwrites the earlier answer, and
// leaving without OK drops it, so stored trust is unchanged.
void ThemesPage::scripts_choice(bool allowed) {
    const QString id = current_custom_id();
    const auto found = theme_cache.constFind(id);
    if (found != theme_cache.cend() && found->assets != nullptr && found->assets->has_scripts()) {
        pending_trust.insert(id, allowed);
    }
}

// Keeps the page in step when the active package is read again while the dialog is open. Before
// populate(), or for a theme that isn't cached, there is nothing to update. The theme itself isn't
// applied here, only the cache, the row and the details.
void ThemesPage::package_reloaded(const QString& theme_id, const ThemeLoadResult& result) {
    if (!populated || !theme_cache.contains(theme_id) || list == nullptr) {
        return;
    }
    if (result.theme.has_value()) {
        const CustomTheme& custom = *result.theme;
        theme_cache.insert(theme_id, custom);
        problems.insert(theme_id, result.warnings);
        const QString row_id = QLatin1String(kCustomPrefix) + theme_id;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            if (item->data(kThemeRowIdRole).toString() != row_id) {
                continue;
            }
            item->setText(custom.name.isEmpty() ? theme_id : custom.name);
            item->setData(kThemeRowSubtitleRole, row_subtitle(theme_id, custom));
            item->setData(kThemeRowPictureRole, theme_preview_pixmap(&custom.palette, backdrop_of(custom), kRowPicture,
                                                                     list->devicePixelRatioF()));
        }
    } else {
        // The cached theme stays, so the row remains usable with the last version that loaded. Its
        // earlier warnings give way to this one message.
        problems.insert(theme_id, {tr("The latest change was not loaded: %1").arg(result.error)});
    }
    if (theme_id == current_custom_id()) {
        refresh_details();
    }
}

// Fills the list on the first call and does nothing on later ones. Until then no theme can be
// previewed, which is why commit() and revert() both test populated.
void ThemesPage::populate() {
    if (populated || list == nullptr) {
        return;
    }
    populated = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Selects what was active when the page was made, a custom theme taking priority over the
    // scheme preference. No signal is emitted, so opening the page doesn't apply the theme again,
    // and the details are refreshed by hand below.
    rebuild_list(initial_custom_id.has_value() ? QLatin1String(kCustomPrefix) + *initial_custom_id
                                               : color_scheme_preference_to_token(initial_preference));
    QApplication::restoreOverrideCursor();
    refresh_details();
}

// Stores everything chosen on the page: script choices, the theme, then the sound and effect
// settings. The committed flag turns a later revert() into a no-op, so closing the dialog can't
// undo what was just stored.
void ThemesPage::commit() {
    committed = true;
    // Script choices are stored before the theme is set below, so they are already in place when
    // set_custom_theme() runs. This covers every theme toggled while browsing, not just the
    // selected one.
    for (auto it = pending_trust.cbegin(); it != pending_trust.cend(); ++it) {
        const auto found = theme_cache.constFind(it.key());
        // Without a cached theme and its assets there are no scripts to take a digest of, so the
        // choice is dropped.
        if (found != theme_cache.cend() && found->assets != nullptr) {
            store_theme_script_trust(it.key(), theme_scripts_digest(*found->assets), it.value());
        }
    }
    // If the page was never filled, the list is empty and says nothing about the theme, so the
    // active one is left alone. The check boxes exist from build() on, so their settings are
    // stored in either case.
    if (populated) {
        ThemeManager& manager = ThemeManager::instance();
        const QString row_id = current_row_id();
        if (row_id.startsWith(QLatin1String(kCustomPrefix))) {
            const QString id = custom_id_of(row_id);
            // The preview has usually applied this theme already, and then it only needs to be
            // stored. A script choice made on this page calls for setting the theme again, even if
            // it is active. With no custom theme active the comparison is false, which also leads
            // to the full set below.
            if (manager.active_custom_theme_id() == id && !pending_trust.contains(id)) {
                (void)manager.persist_active_custom_theme();
            } else if (const auto found = theme_cache.constFind(id); found != theme_cache.cend()) {
                const CustomTheme chosen = *found;
                manager.set_custom_theme(id, chosen, true);
            }
        } else if (!row_id.isEmpty()) {
            manager.set_preference(color_scheme_preference_from_token(row_id), true);
        }
    }
    if (sounds_check != nullptr) {
        set_theme_sounds_enabled(sounds_check->isChecked());
    }
    if (effects_check != nullptr) {
        set_theme_effects_enabled(effects_check->isChecked());
    }
}

// Undoes the live preview by setting the theme found at opening, again without storing it. Nothing
// happens after commit(), or if the page was never filled, because then no preview took place.
void ThemesPage::revert() {
    if (committed || !populated) {
        return;
    }
    if (initial_custom_id.has_value()) {
        // If the original theme was deleted or no longer loads, control falls through to the
        // scheme preference recorded at opening, so the previewed theme doesn't stay active.
        if (CustomTheme* custom = ensure_full_theme(*initial_custom_id)) {
            const CustomTheme chosen = *custom;
            ThemeManager::instance().set_custom_theme(*initial_custom_id, chosen, false);
            return;
        }
    }
    ThemeManager::instance().set_preference(initial_preference, false);
}

PreferencesThemesPage MainWindow::build_preferences_themes_page(QDialog* dialog, QVBoxLayout* layout,
                                                                const std::function<void(QFrame*)>& style) {
    // The three returned callbacks share ownership of the page, and nothing else here keeps it
    // alive. Since build() connects lambdas with a plain this, the caller must keep at least one
    // callback for as long as the dialog can send signals.
    auto page = std::make_shared<ThemesPage>();
    page->window = this;
    page->dialog = dialog;
    // Both values are needed to restore the starting point, and must be read before any row is
    // browsed, as a preview changes them in the manager.
    page->initial_preference = ThemeManager::instance().preference();
    page->initial_custom_id = ThemeManager::instance().active_custom_theme_id();
    page->confirm_scripts = [](QWidget* parent, const QString& theme_name) {
        return MainWindow::confirm_theme_scripts(parent, theme_name);
    };
    page->build(layout, style);
    // The order is positional: fill the page, store on OK, restore on any other exit.
    return {[page] { page->populate(); }, [page] { page->commit(); }, [page] { page->revert(); }};
}

}  // namespace velmor::ui
