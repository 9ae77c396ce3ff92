/*
 * Builds and runs the modal about dialog: an animated logo, version, links, folder locations,
 * memory use and the state of the update check. show_about_splash creates the dialog, starts the
 * check if one is available, runs the dialog and, once it is destroyed, hands a chosen update to
 * the caller. The check answers through a guarded callback that rewrites the status line and may
 * reveal the Update button. The dialog's size is fixed, so text that changes its height has to be
 * followed by refit_height. The logo widget decides at its first paint whether to play its intro;
 * the animation then only requests repaints, and each repaint draws the frame for the current
 * time.
 */
#include "ui/window/about_splash.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QToolButton>
#include <QTransform>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>

#include "core/process/environment.h"
#include "ui/canvas/wheel_classification.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/memory_budgets.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_file.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/ui_text_size.h"

#ifndef VELMOR_BUILD_TIMESTAMP
// Stands in when the build defines no timestamp. A definition must be a string literal, because
// build_timestamp_text passes it to QStringLiteral.
#define VELMOR_BUILD_TIMESTAMP "unknown build time"
#endif

namespace velmor::ui {

namespace {

// Build data: where the links lead.
constexpr const char* kMakerSiteUrl = "https://velmor.org/";
constexpr const char* kMakerSiteDomain = "velmor.org";
constexpr const char* kRepositoryUrl = "https://velmor.org/source/";
constexpr const char* kRepositoryPath = "velmor/velmor";
constexpr const char* kAuthorName = "Tolvane";
constexpr const char* kAuthorProfileUrl = "https://velmor.org/about/";
// This name does two jobs: the style sheet selects the link by it, and
// site_link_accessible_factory recognises the widget by it. All of them have to change together.
constexpr const char* kSiteLinkObjectName = "splashSiteLink";
constexpr const char* kLogoResource = ":/velmor/branding/logo.svg";
constexpr const char* kMakerMarkResource = ":/velmor/branding/tolvane-mark.png";
// Matches the end of the timeline in LogoIntro::paint, where the shine starts at 900 ms and runs
// for 340 ms. A shorter duration would cut the shine off.
constexpr int kIntroDurationMs = 1240;

// The handle and address are put into HTML as they stand by contributors_link_html, so entries
// must not contain markup characters.
struct Contributor {
    const char* handle;
    const char* profile_url;
    int count;
};

// People who sent suggestions, reports and code, most first.
constexpr Contributor kContributors[] = {
    {"velmor-developer", "https://velmor.org/source/velmor-developer", 46},
};

// Looks texts up in the "QObject" context, the same one the QT_TRANSLATE_NOOP marks below use.
// With another context the marked texts would not find their translations.
QString tr(const char* text) { return QCoreApplication::translate("QObject", text); }

// Returns a reference to one shared function object, so the setter can replace it and open_site
// can read it. While it is empty, links go to the desktop's browser.
std::function<void(const QUrl&)>& about_site_link_opener() {
    static std::function<void(const QUrl&)> opener;
    return opener;
}

// The three values are filled in by a single arg call, so a percent sign inside an address is not
// taken for a placeholder. Nothing is escaped here; callers pass text that is already fit for
// HTML. The colour may be a theme token such as @splash_link_text when the result goes through
// set_themed_label_text.
QString link_html(const QString& color, const QString& address, const QString& text) {
    return QStringLiteral("<a style=\"color:%1; text-decoration:none;\" href=\"%2\">%3</a>").arg(color, address, text);
}

// The words starting with @ are theme tokens, not valid style sheet values, so this text has to go
// through set_themed_style. The selectors match the object names given in the constructor and in
// add_folder_row; a widget that is renamed there loses its look without any error.
constexpr const char* kStyleSheet = R"(
QDialog#velmorSplashScreen { background: @splash_bg; border: 1px solid @splash_border; }
QWidget#splashArtwork { background: transparent; }
QLabel#splashTitle { color: @splash_title_text; font-size: 32px; font-weight: 800; }
QLabel#splashSubtitle { color: @splash_subtitle_text; font-size: 15px; }
QLabel#splashVersion, QLabel#splashCredit, QLabel#splashMemory, QLabel#splashContributors, QLabel#splashHome {
  color: @splash_body_text; font-size: 13px; }
QLabel#splashStatus { color: @splash_status_text; font-size: 12px; }
QLabel#splashSettingsCaption, QLabel#splashDataCaption { color: @splash_body_text; font-size: 12px; font-weight: 700; }
QLabel#splashSettingsPath, QLabel#splashDataPath { color: @splash_caption_text; font-size: 11px; }
QPushButton#splashOpenSettingsFolderButton, QPushButton#splashOpenDataFolderButton {
  background: @splash_button_bg; color: @splash_body_text; border: 1px solid @splash_button_border;
  padding: 5px 12px; min-width: 120px; }
QPushButton#splashOpenSettingsFolderButton:hover, QPushButton#splashOpenDataFolderButton:hover {
  background: @splash_button_hover_bg; }
QToolButton#splashSiteLink { background: transparent; color: @splash_link_text; border: 1px solid transparent;
  border-radius: 3px; padding: 2px 3px; font-size: 13px; }
QToolButton#splashSiteLink:hover, QToolButton#splashSiteLink:pressed { background: transparent; }
QToolButton#splashSiteLink:focus { border-color: @splash_link_text; }
QPushButton#splashUpdateButton { background: @splash_button_bg; color: @splash_body_text;
  border: 1px solid @splash_button_border; padding: 5px 18px; min-width: 74px; }
QPushButton#splashUpdateButton:hover { background: @splash_button_hover_bg; }
QPushButton#splashCloseButton { background: @splash_primary_bg; color: @text_on_accent;
  border: 1px solid @splash_primary_border; padding: 5px 18px; min-width: 74px; }
QPushButton#splashCloseButton:hover { background: @splash_primary_hover_bg; }
QToolButton#splashCloseGlyphButton { background: transparent; border: 0; border-radius: 0; padding: 0; }
QToolButton#splashCloseGlyphButton:hover { background: @window_close_hover_bg; }
QToolButton#splashCloseGlyphButton:pressed { background: @window_close_pressed_bg; }
)";

void open_site() {
    const QUrl site(QString::fromLatin1(kMakerSiteUrl));
    if (about_site_link_opener()) {
        about_site_link_opener()(site);
        return;
    }
    (void)QDesktopServices::openUrl(site);
}

// Return and Enter click it, as Space does.
class SplashSiteLink final : public QToolButton {
public:
    explicit SplashSiteLink(QWidget* parent) : QToolButton(parent) {
        setObjectName(QLatin1String(kSiteLinkObjectName));
    }
    ~SplashSiteLink() override = default;

protected:
    // A tool button does not take Return or Enter as a click by default. The event is accepted so
    // that it does not travel on to QDialog, which would press the default button and could close
    // the window.
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            click();
            event->accept();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

// A link to assistive tools, whose press action opens it.
class SiteLinkAccessible final : public QAccessibleWidget {
public:
    explicit SiteLinkAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Link) {}
    ~SiteLinkAccessible() override = default;

    // Replaces the base list, so pressing and taking focus are the two actions offered.
    [[nodiscard]] QStringList actionNames() const override {
        return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()};
    }
    // Pressing goes through click(), so it takes the same route to open_site as the mouse and the
    // keyboard. Other actions, such as taking focus, are left to the base class.
    void doAction(const QString& name) override {
        if (name == QAccessibleActionInterface::pressAction()) {
            if (auto* button = qobject_cast<QToolButton*>(object())) {
                button->click();
            }
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

// Qt may ask this about widgets all over the application, so null is returned for the ones it does
// not handle and Qt looks further. SplashSiteLink declares no meta-object of its own, so its class
// name reads as QToolButton; that is why the object name decides. Qt takes ownership of the
// returned interface.
QAccessibleInterface* site_link_accessible_factory(const QString& /*class_name*/, QObject* object) {
    auto* button = qobject_cast<QToolButton*>(object);
    if (button != nullptr && button->objectName() == QLatin1String(kSiteLinkObjectName)) {
        return new SiteLinkAccessible(button);
    }
    return nullptr;
}

// Plain text keeps paths and version strings from being read as markup. The label has no parent
// yet and gets one when its layout is attached to the dialog, as do the labels of rich_label.
QLabel* plain_label(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// The label opens its links by itself in the desktop's browser, by mouse or keyboard, and so does
// not pass through open_site or its replaceable opener.
QLabel* rich_label(const QString& name) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
    return label;
}

// Describes one location for add_folder_row. The path is what is shown and the folder is what is
// opened; they differ for the settings file, whose button opens the folder around it. The caption,
// button and failure texts are untranslated keys and are translated when used. They must be string
// literals or live as long as the dialog, because the button's handler keeps the failure pointer.
struct FolderRow {
    const char* caption;
    QString path;
    QString folder;
    const char* button;
    const char* failure;
    const char* caption_name;
    const char* path_name;
    const char* button_name;
};

// The dialog keeps the update it found apart from the update the user chose. Only a click on
// Update copies the first into the second, so closing in another way leaves the choice empty. The
// window has no system frame, so it handles dragging and the close button in the corner itself.
class VelmorSplashDialog final : public QDialog {
public:
    VelmorSplashDialog(QWidget* parent, bool install_allowed);
    ~VelmorSplashDialog() override = default;

    void begin_update_check();
    [[nodiscard]] const std::optional<UpdateInfo>& chosen_update() const { return chosen_update_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void add_separator_line(QVBoxLayout& root);
    void add_folder_row(QGridLayout& grid, const FolderRow& row);
    void refit_height();
    void set_status_line(const QString& text);
    void place_close_glyph();
    void take_update_result(const UpdateCheckResult& result);

    QToolButton* close_glyph_button_ = nullptr;
    QLabel* version_label_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPushButton* update_button_ = nullptr;
    // Set when the caller supplied a handler for a chosen update. Without one the Update button
    // stays hidden, even if an update is found.
    bool install_allowed_ = false;
    std::optional<UpdateInfo> available_update_;
    std::optional<UpdateInfo> chosen_update_;
    bool dragging_ = false;
    // Distance from the window's top left corner to the pointer when the drag began.
    QPoint drag_offset_;
};

// The order matters here: the width is fixed first, then the content is added and polished, and
// after that the height is measured for that width. The corner button comes last because it lies
// outside the layout.
VelmorSplashDialog::VelmorSplashDialog(QWidget* parent, bool install_allowed)
    : QDialog(parent), install_allowed_(install_allowed) {
    // The static initialiser runs once per process, at the first dialog, so reopening the window
    // does not install the factory again.
    static const bool factory_installed = [] {
        QAccessible::installFactory(&site_link_accessible_factory);
        return true;
    }();
    (void)factory_installed;

    setObjectName(QStringLiteral("velmorSplashScreen"));
    mark_dialog_always_centered(*this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    apply_frameless_window_effects_on_show(this, WindowCornerRadius::Default);
    setModal(true);

    const QScreen* screen = parent != nullptr ? parent->screen() : this->screen();
    int width = ui_text_length(820);
    if (screen != nullptr) {
        // Leaves 24 pixels of the screen's width free. On a screen 800 wide the dialog is at most
        // 776, even if the scaled text length asks for more.
        width = std::min(width, screen->availableGeometry().width() - 24);
    }
    setFixedWidth(width);
    set_themed_style(*this, QString::fromLatin1(kStyleSheet));

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(24, 16, 24, 16);
    root->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(16);
    auto* artwork = new SplashArtwork(this, SplashArtwork::Playback::Automatic);
    artwork->setObjectName(QStringLiteral("splashArtwork"));
    artwork->setFixedSize(136, 136);
    header->addWidget(artwork, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addStretch(1);
    titles->addWidget(plain_label(QStringLiteral("Velmor"), QStringLiteral("splashTitle")));
    titles->addWidget(plain_label(tr("Layered image editor"), QStringLiteral("splashSubtitle")));
    // Kept as a member because take_update_result later adds the up-to-date note to this text.
    version_label_ = plain_label(tr("Version %1 · Built %2").arg(running_velmor_version(), build_timestamp_text()),
                                 QStringLiteral("splashVersion"));
    titles->addWidget(version_label_);
    QLabel* home = rich_label(QStringLiteral("splashHome"));
    set_themed_label_text(*home, QStringLiteral("GitHub: %1")
                                     .arg(link_html(QStringLiteral("@splash_link_text"),
                                                    QString::fromLatin1(kRepositoryUrl),
                                                    QString::fromLatin1(kRepositoryPath).toHtmlEscaped())));
    titles->addWidget(home);
    titles->addStretch(1);
    header->addLayout(titles, 1);
    root->addLayout(header);
    add_separator_line(*root);

    QLabel* credit = rich_label(QStringLiteral("splashCredit"));
    credit->setWordWrap(true);
    set_themed_label_text(*credit, tr("Created by %1")
                                       .arg(link_html(QStringLiteral("@splash_link_text"),
                                                      QString::fromLatin1(kAuthorProfileUrl),
                                                      QString::fromLatin1(kAuthorName).toHtmlEscaped())));
    credit->setAccessibleDescription(QString::fromLatin1(kAuthorProfileUrl));
    // Qt sends an empty link when the pointer leaves the anchor, which clears the tooltip again.
    connect(credit, &QLabel::linkHovered, credit, [credit](const QString& link) { credit->setToolTip(link); });

    auto* site = new SplashSiteLink(this);
    QImageReader mark_reader(QString::fromLatin1(kMakerMarkResource));
    // The reader takes the size from the image header without decoding the picture. If that fails,
    // a fixed 71 x 119 supplies the proportions and keeps the division below from having a zero
    // height.
    QSize mark_size = mark_reader.size();
    if (!mark_size.isValid() || mark_size.height() <= 0) {
        mark_size = QSize(71, 119);
    }
    const int icon_height = ui_text_length(44);
    // The height follows the text size and the width keeps the proportions. With the fallback size
    // and a height of 44, the width is 44 * 71 / 119, rounded to 26.
    const int icon_width = static_cast<int>(
        std::lround(static_cast<double>(icon_height) * mark_size.width() / mark_size.height()));
    site->setIcon(QIcon(QString::fromLatin1(kMakerMarkResource)));
    site->setIconSize(QSize(icon_width, icon_height));
    site->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    site->setText(QString::fromLatin1(kMakerSiteDomain));
    site->setCursor(Qt::PointingHandCursor);
    site->setFocusPolicy(Qt::StrongFocus);
    site->setToolTip(QString::fromLatin1(kMakerSiteUrl));
    site->setAccessibleDescription(QString::fromLatin1(kMakerSiteUrl));
    site->setAccessibleName(QStringLiteral("Tolvane, ") + QString::fromLatin1(kMakerSiteDomain));
    connect(site, &QToolButton::clicked, site, [] { open_site(); });

    QLabel* contributors = rich_label(QStringLiteral("splashContributors"));
    contributors->setWordWrap(true);
    set_themed_label_text(*contributors, tr("Incredible people who donated suggestions, bug reports, and code: %1")
                                             .arg(contributors_link_html(QStringLiteral("@splash_link_text"))));

    auto* credits_row = new QHBoxLayout;
    credits_row->setSpacing(20);
    auto* credits = new QVBoxLayout;
    credits->setSpacing(root->spacing());
    credits->addWidget(credit);
    credits->addWidget(contributors);
    credits->addStretch(1);
    credits_row->addLayout(credits, 1);
    credits_row->addWidget(site, 0, Qt::AlignVCenter);
    root->addLayout(credits_row);
    add_separator_line(*root);

    auto* folders = new QGridLayout;
    folders->setObjectName(QStringLiteral("splashFoldersLayout"));
    folders->setHorizontalSpacing(12);
    folders->setVerticalSpacing(4);
    folders->setColumnStretch(1, 1);
    root->addLayout(folders);
    const QString settings_file = app_settings().fileName();
    const QString settings_folder = QFileInfo(settings_file).absolutePath();
    const QString data_folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // When settings and data share one folder, a single row stands for both. The paths are made
    // absolute and cleaned first, so that different spellings of one folder compare equal. An
    // empty data folder takes the other branch, where its button reports the failure.
    if (!data_folder.isEmpty() &&
        QDir::cleanPath(QFileInfo(settings_folder).absoluteFilePath()) ==
            QDir::cleanPath(QFileInfo(data_folder).absoluteFilePath())) {
        add_folder_row(*folders, {QT_TRANSLATE_NOOP("QObject", "Settings and data folder:"), data_folder, data_folder,
                                  QT_TRANSLATE_NOOP("QObject", "Open Folder"),
                                  QT_TRANSLATE_NOOP("QObject", "Could not open data folder."), "splashDataCaption",
                                  "splashDataPath", "splashOpenDataFolderButton"});
    } else {
        add_folder_row(*folders, {QT_TRANSLATE_NOOP("QObject", "Settings file:"), settings_file, settings_folder,
                                  QT_TRANSLATE_NOOP("QObject", "Open Settings Folder"),
                                  QT_TRANSLATE_NOOP("QObject", "Could not open settings folder."),
                                  "splashSettingsCaption", "splashSettingsPath", "splashOpenSettingsFolderButton"});
        add_folder_row(*folders, {QT_TRANSLATE_NOOP("QObject", "User data folder (fonts, scripts):"), data_folder,
                                  data_folder, QT_TRANSLATE_NOOP("QObject", "Open Data Folder"),
                                  QT_TRANSLATE_NOOP("QObject", "Could not open data folder."), "splashDataCaption",
                                  "splashDataPath", "splashOpenDataFolderButton"});
    }

    QLabel* memory = plain_label(QString(), QStringLiteral("splashMemory"));
    // The text changes every second without a call to refit_height, so it must stay on one line to
    // fit the fixed height.
    memory->setWordWrap(false);
    root->addWidget(memory);
    // This first call both fills the label and finds out whether memory can be read at all. If it
    // cannot, no timer is created and the label is hidden before the height is measured.
    if (refresh_memory_label(*memory)) {
        auto* timer = new QTimer(this);
        timer->setInterval(1000);
        connect(timer, &QTimer::timeout, memory, [memory] { (void)refresh_memory_label(*memory); });
        timer->start();
    } else {
        memory->hide();
    }
    root->addStretch(1);

    status_label_ = plain_label(tr("Velmor is ready."), QStringLiteral("splashStatus"));
    root->addWidget(status_label_);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(12);
    buttons->addStretch(1);
    update_button_ = new QPushButton(tr("Update..."));
    update_button_->setObjectName(QStringLiteral("splashUpdateButton"));
    update_button_->setAutoDefault(false);
    update_button_->hide();
    connect(update_button_, &QPushButton::clicked, this, [this] {
        // The choice must be stored before accept(), because show_about_splash reads it as soon as
        // the dialog's loop returns.
        chosen_update_ = available_update_;
        accept();
    });
    auto* close = new QPushButton(tr("Close"));
    close->setObjectName(QStringLiteral("splashCloseButton"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(update_button_);
    buttons->addWidget(close);
    root->addLayout(buttons);

    // Polishing applies the style sheet's fonts and padding now instead of at first show. Without
    // it refit_height would measure the widgets with their default look and fix a wrong height.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->ensurePolished();
    }
    refit_height();

    // Created after the height is settled and kept out of the layout, so it takes no room.
    // place_close_glyph positions it by hand, and raise() keeps it above whatever lies beneath.
    close_glyph_button_ = new QToolButton(this);
    close_glyph_button_->setObjectName(QStringLiteral("splashCloseGlyphButton"));
    close_glyph_button_->setAutoRaise(false);
    // Keeps the corner button out of the tab order; the Close button below does the same for the
    // keyboard.
    close_glyph_button_->setFocusPolicy(Qt::NoFocus);
    close_glyph_button_->setIcon(dialog_chrome_close_icon());
    close_glyph_button_->setIconSize(QSize(16, 16));
    close_glyph_button_->setFixedSize(30, 30);
    close_glyph_button_->setToolTip(tr("Close"));
    connect(close_glyph_button_, &QToolButton::clicked, this, &QDialog::accept);
    place_close_glyph();
    close_glyph_button_->raise();
}

void VelmorSplashDialog::add_separator_line(QVBoxLayout& root) {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    set_themed_style(*line, QStringLiteral("color: @splash_border; background: @splash_border;"));
    root.addWidget(line);
}

// An entry takes two grid rows, the caption with its path and the button under the path, with a
// narrow gap row before all but the first. The first entry uses rows 0 and 1; the second finds two
// rows, makes row 2 the 6 pixel gap and uses rows 3 and 4.
void VelmorSplashDialog::add_folder_row(QGridLayout& grid, const FolderRow& row) {
    int r = 0;
    if (grid.count() > 0) {
        r = grid.rowCount();
        grid.setRowMinimumHeight(r, 6);
        ++r;
    }
    auto* caption = plain_label(tr(row.caption), QLatin1String(row.caption_name));
    caption->setWordWrap(false);
    grid.addWidget(caption, r, 0, Qt::AlignTop);
    const QString shown = QDir::toNativeSeparators(row.path);
    auto* path = plain_label(shown, QLatin1String(row.path_name));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignoring the width hint lets a long path be cut off instead of pushing the grid beyond the
    // fixed dialog width. The full path can still be read in the tooltip.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    path->setToolTip(shown);
    grid.addWidget(path, r, 1);
    auto* button = new QPushButton(tr(row.button));
    button->setObjectName(QLatin1String(row.button_name));
    button->setAutoDefault(false);
    grid.addWidget(button, r + 1, 1, Qt::AlignLeft);
    // The folder and the failure text are copied into the handler because the row is a temporary
    // that is gone by the time of a click.
    connect(button, &QPushButton::clicked, this, [this, folder = row.folder, failure = row.failure] {
        // The folder may not exist yet, so it is created before it is opened; mkpath also succeeds
        // if it is already there. The first step that fails skips the rest and leads to the row's
        // message in the status line.
        const bool opened = !folder.isEmpty() && QDir().mkpath(folder) &&
                            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        if (!opened) {
            set_status_line(tr(failure));
        }
    });
}

// Wrapped labels need more height the narrower they are, so the height is asked for at the current
// width. activate() first makes the layout take in pending changes; otherwise the measurement
// could be out of date.
void VelmorSplashDialog::refit_height() {
    QLayout* root = layout();
    root->activate();
    const int height = root->hasHeightForWidth() ? root->totalHeightForWidth(width()) : root->totalSizeHint().height();
    setFixedHeight(height);
}

// An empty text hides the label, so the refit also closes the gap it would leave.
void VelmorSplashDialog::set_status_line(const QString& text) {
    status_label_->setText(text);
    status_label_->setVisible(!text.isEmpty());
    refit_height();
}

void VelmorSplashDialog::place_close_glyph() {
    // Fixing the size in the constructor can cause a resize before this button exists.
    if (close_glyph_button_ != nullptr) {
        close_glyph_button_->move(width() - close_glyph_button_->width() - 4, 4);
    }
}

// The answer may come after the window has closed, and the dialog is a local object in
// show_about_splash. The QPointer turns null when the dialog is destroyed, so a late answer is
// dropped.
void VelmorSplashDialog::begin_update_check() {
    set_status_line(tr("Checking for updates..."));
    QPointer<VelmorSplashDialog> guard(this);
    request_update_check(this, running_velmor_version(), [guard](UpdateCheckResult result) {
        if (guard) {
            guard->take_update_result(result);
        }
    });
}

void VelmorSplashDialog::take_update_result(const UpdateCheckResult& result) {
    if (result.status == UpToDate) {
        // Adds to the text already shown, so this is meant to run once per dialog; a second result
        // would add the note twice. The call below then refits the height, which also covers a
        // version line that now wraps.
        version_label_->setText(tr("%1 · Up to date").arg(version_label_->text()));
        set_status_line(QString());
    } else {
        set_status_line(update_check_status_text(result));
    }
    // The update is stored before the button is shown, because the click handler copies it from
    // there.
    if (result.update && install_allowed_ && update_button_ != nullptr) {
        available_update_ = result.update;
        // Auto-default was off while the button was hidden. From here on Enter can trigger it when
        // it has the focus.
        update_button_->setAutoDefault(true);
        update_button_->show();
        refit_height();
    }
}

// The window can be dragged by any spot where a left press is not taken by a child widget.
void VelmorSplashDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // With the pointer at (500, 300) and the window at (420, 280), the offset is (80, 20). If the
    // pointer then moves to (510, 305), mouseMoveEvent puts the window at (430, 285).
    drag_offset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    dragging_ = true;
    // Where the window system can move the window itself, it takes over and the manual drag is
    // switched off, so the two do not both move it. Otherwise dragging_ stays set and
    // mouseMoveEvent does the work.
    if (QWindow* window = windowHandle(); window != nullptr && window->startSystemMove()) {
        dragging_ = false;
    }
    event->accept();
}

void VelmorSplashDialog::mouseMoveEvent(QMouseEvent* event) {
    // The button state is checked too, so a drag whose release was never delivered does not leave
    // the window stuck to the pointer.
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - drag_offset_);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void VelmorSplashDialog::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

void VelmorSplashDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    place_close_glyph();
}

// The platform plays animations for a person watching.
bool intro_wanted_automatically(const QWidget& widget) {
    // These two platforms have no screen for anyone to watch, so the finished logo is drawn at
    // once.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return false;
    }
    // The presence of either variable is enough; its value is not looked at.
    if (environment_variable("VELMOR_UI_TEST_PLATFORM").has_value() ||
        environment_variable("VELMOR_HEADLESS").has_value()) {
        return false;
    }
    // A style that reports a duration of zero has animations turned off, and the intro respects
    // that.
    return widget.style()->styleHint(QStyle::SH_Widget_Animation_Duration, nullptr, &widget) > 0;
}

// The element's bounds in view-box units, through its own transform.
QRectF element_rect(const QSvgRenderer& renderer, const QString& id) {
    return renderer.transformForElement(id).mapRect(renderer.boundsOnElement(id));
}

void draw_element(QSvgRenderer& renderer, QPainter& painter, const QString& id) {
    // Without a target rectangle the renderer would stretch a single element over the whole
    // painting area. Its own bounds keep it in its place within the logo.
    renderer.render(&painter, id, element_rect(renderer, id));
}

}  // namespace

SplashArtwork::SplashArtwork(QWidget* parent, Playback playback)
    : QWidget(parent), playback_(playback), icon_(velmor_app_icon()) {}

SplashArtwork::~SplashArtwork() = default;

// Multiplies before dividing, since 824 / 1024 alone is 0 in whole numbers. For the 136 pixel
// widget the side is 109 and the margin 13.
QRect SplashArtwork::logo_square() const {
    const int side = std::min(width(), height()) * 824 / 1024;
    return {(width() - side) / 2, (height() - side) / 2, side, side};
}

// The state moves from Undecided to Scheduled, Playing and Done, or straight to Done when no intro
// is wanted. The decision waits for the first paint, when the widget's visibility and style are
// known, and is made once.
void SplashArtwork::paintEvent(QPaintEvent* /*event*/) {
    if (intro_state_ == IntroState::Undecided) {
        if (isVisible() && (playback_ == Playback::Always ||
                            (playback_ == Playback::Automatic && intro_wanted_automatically(*this)))) {
            intro_state_ = IntroState::Scheduled;
            // The state is checked again when the timer fires, because hideEvent may have ended
            // the intro in between. The timer is tied to this widget and does not fire after its
            // destruction.
            QTimer::singleShot(16, this, [this] {
                if (intro_state_ == IntroState::Scheduled) {
                    start_intro();
                }
            });
            // Nothing is drawn until the intro starts; painting the finished logo here would make
            // it flash up before the animation.
            return;
        }
        intro_state_ = IntroState::Done;
    }
    if (intro_state_ == IntroState::Scheduled) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect square = logo_square();
    // The animation deletes itself when it stops, so the pointer is checked as well as the state.
    // Below 2 pixels logo_square rounds to nothing: a side of 1 gives 824 / 1024 = 0, while 2
    // gives 1.
    if (intro_state_ == IntroState::Playing && intro_ && std::min(width(), height()) >= 2) {
        intro_->paint(painter, square, icon_);
        return;
    }
    icon_.paint(&painter, square, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
}

// Hiding ends the intro for good, so showing the widget again gives the still logo. If no paint
// has come yet the state stays Undecided, and the intro can still play later.
void SplashArtwork::hideEvent(QHideEvent* event) {
    if (intro_state_ != IntroState::Undecided) {
        // Set by hand because an animation stopped before its end does not emit finished, the
        // signal that normally sets it.
        intro_state_ = IntroState::Done;
        if (intro_) {
            intro_->stop();
        }
    }
    QWidget::hideEvent(event);
}

void SplashArtwork::start_intro() {
    if (!isVisible()) {
        intro_state_ = IntroState::Done;
        return;
    }
    intro_state_ = IntroState::Playing;
    auto* intro = new LogoIntro(this);
    intro_ = intro;
    // The last update() replaces the final animation frame with the plain icon.
    connect(intro, &QAbstractAnimation::finished, this, [this] {
        intro_state_ = IntroState::Done;
        update();
    });
    // The animation frees itself at the end or when stopped. Until then the artwork owns it as its
    // parent, so closing the dialog midway leaves nothing behind.
    intro->start(QAbstractAnimation::DeleteWhenStopped);
}

LogoIntro::LogoIntro(SplashArtwork* artwork)
    : QAbstractAnimation(artwork), artwork_(artwork), renderer_(new QSvgRenderer(QString::fromLatin1(kLogoResource), this)) {}

LogoIntro::~LogoIntro() = default;

int LogoIntro::duration() const { return kIntroDurationMs; }

// Only asks for a repaint. LogoIntro::paint reads the clock itself, so delayed or merged repaints
// skip frames but do not slow the intro down.
void LogoIntro::updateCurrentTime(int /*current_time*/) { artwork_->update(); }

// Up to 820 ms the logo is put together from named elements of the SVG; after that the real icon
// is shown, with a shine passing over it from 900 ms. The SVG must keep the element ids used here.
void LogoIntro::paint(QPainter& painter, const QRect& target, const QIcon& final_icon) const {
    const double t = currentTime();
    if (t < 820) {
        painter.save();
        const QRectF box = renderer_->viewBoxF();
        painter.translate(target.topLeft());
        // Maps view-box units to the target square, so what follows works in the SVG's own
        // coordinates. The view box's origin is not subtracted, so it has to be at 0, 0.
        painter.scale(target.width() / box.width(), target.height() / box.height());
        painter.setOpacity(1.0);
        draw_element(*renderer_, painter, QStringLiteral("tile"));
        draw_element(*renderer_, painter, QStringLiteral("corner-fold"));
        if (t >= 160) {
            // Fades in over 180 ms: at 250 ms the opacity is 90 / 180, or 0.5, and from 340 ms on
            // it is full.
            painter.setOpacity(std::min(1.0, (t - 160) / 180));
            draw_element(*renderer_, painter, QStringLiteral("v"));
            draw_element(*renderer_, painter, QStringLiteral("folds"));
        }
        if (t >= 380) {
            // The shadow appears while the patch settles, from 640 to 820 ms. Before 640 the value
            // is negative, which the clamp turns into 0.
            painter.setOpacity(std::clamp((t - 640) / 180, 0.0, 1.0));
            draw_element(*renderer_, painter, QStringLiteral("patch-shadow"));
            painter.setOpacity(std::min(1.0, (t - 380) / 95));
            const QRectF patch = element_rect(*renderer_, QStringLiteral("patch"));
            // The patch turns around the middle of its left edge, which stays in place during the
            // flip.
            const QPointF pivot(patch.left(), patch.top() + patch.height() / 2);
            // The angle goes from 0 at 380 ms to pi at 820 ms. The horizontal scale, -cos,
            // therefore runs from -1, mirrored to the left of the pivot, through 0 at 600 ms to 1,
            // the final place. The shear follows the sine: strongest halfway and zero at both
            // ends, so the patch lands undistorted just as the icon takes over.
            const double angle = std::numbers::pi * (t - 380) / 440;
            painter.translate(pivot);
            painter.shear(0, -0.2 * std::sin(angle));
            painter.scale(-std::cos(angle), 1);
            painter.translate(-pivot);
            renderer_->render(&painter, QStringLiteral("patch"), patch);
        }
        painter.restore();
        return;
    }
    // Rendered at the device's pixel ratio so that it stays sharp on dense screens. The shine is
    // painted into this pixmap, not into the widget.
    QPixmap pixmap = final_icon.pixmap(target.size(), painter.device()->devicePixelRatioF(), QIcon::Normal, QIcon::Off);
    if (t >= 900 && !pixmap.isNull()) {
        const QSizeF size = pixmap.deviceIndependentSize();
        const double u = std::min(1.0, (t - 900) / 340);
        // The band is a quarter of the width wide. Its left edge runs from -0.45 to 1.30 times the
        // width, so it starts wholly off the left side and ends wholly off the right, with no jump
        // at either end.
        const double x0 = (1.75 * u - 0.45) * size.width();
        QLinearGradient shine(QPointF(x0, 0), QPointF(x0 + 0.25 * size.width(), 0.06 * size.height()));
        shine.setColorAt(0, Qt::transparent);
        shine.setColorAt(0.5, QColor(255, 255, 255, 132));
        shine.setColorAt(1, Qt::transparent);
        QPainter shine_painter(&pixmap);
        // Lets the shine fall only on pixels the icon already covers, so its transparent corners
        // stay clear.
        shine_painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        shine_painter.fillRect(QRectF(QPointF(0, 0), size), shine);
    }
    painter.drawPixmap(target, pixmap);
}

// Blocks until the dialog is closed. The inner block destroys the dialog before the handler runs,
// so the handler does not work on top of the about window. An empty handler is allowed and means
// that no update can be chosen.
void show_about_splash(QWidget* parent, std::function<void(const UpdateInfo&)> on_update_chosen) {
    std::optional<UpdateInfo> chosen;
    {
        VelmorSplashDialog dialog(parent, static_cast<bool>(on_update_chosen));
        // Without a check the status line keeps the text set in the constructor.
        if (update_checks_available()) {
            dialog.begin_update_check();
        }
        (void)exec_dialog(dialog);
        chosen = dialog.chosen_update();
    }
    if (chosen && on_update_chosen) {
        on_update_chosen(*chosen);
    }
}

// The opener stays in force for the whole process; passing an empty function restores the
// desktop's browser.
void set_about_site_link_opener_for_testing(std::function<void(const QUrl&)> opener) {
    about_site_link_opener() = std::move(opener);
}

// Gives each handle as a link followed by its count, separated by commas, as in "velmor-developer
// (46)". The non-breaking space keeps a count on the same line as its name.
QString contributors_link_html(const QString& link_color) {
    QStringList links;
    for (const Contributor& contributor : kContributors) {
        links << QStringLiteral("<a style=\"color:%1; text-decoration:none;\" href=\"%2\">%3</a>&nbsp;(%4)")
                     .arg(link_color, QLatin1String(contributor.profile_url), QLatin1String(contributor.handle),
                          QString::number(contributor.count));
    }
    return links.join(QStringLiteral(", "));
}

QString build_timestamp_text() { return QStringLiteral(VELMOR_BUILD_TIMESTAMP); }

// Negative figures mean that a value is not available. Current use is preferred, then the peak; if
// both are missing the label is left alone and false is returned, which the dialog takes as a sign
// to hide it. The heap and its limit are added only where a heap figure exists.
bool refresh_memory_label(QLabel& label) {
    const std::int64_t current = current_process_memory_mb();
    if (current < 0) {
        const std::int64_t peak = peak_process_memory_mb();
        if (peak < 0) {
            return false;
        }
        label.setText(tr("Memory used (peak): %1").arg(format_memory_mb(peak)));
        return true;
    }
    const std::int64_t heap = wasm_heap_reserved_mb();
    if (heap < 0) {
        label.setText(tr("Memory used: %1").arg(format_memory_mb(current)));
    } else {
        label.setText(tr("Memory used: %1 (heap %2, limit %3)")
                          .arg(format_memory_mb(current), format_memory_mb(heap), format_memory_mb(wasm_heap_limit_mb())));
    }
    return true;
}

// Whole megabytes below 1024, and gigabytes with one decimal from there on: 1023 gives "1023 MB"
// and 1536 gives "1.5 GB".
QString format_memory_mb(qint64 mib) {
    if (mib < 1024) {
        return tr("%1 MB").arg(QString::number(mib));
    }
    return tr("%1 GB").arg(QString::number(static_cast<double>(mib) / 1024.0, 'f', 1));
}

}  // namespace velmor::ui
