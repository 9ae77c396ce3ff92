/*
 * Shows release notes in two places: a What's New dialog, opened after an update or on request,
 * and the update prompt, whose notes arrive after it is built. Built-in notes are read from a
 * compiled-in resource, narrowed to a version range and handed to a ReleaseNotesBrowser, which
 * renders them as Markdown and adjusts link colours and spacing. The settings hold the last
 * version run and whether notes may appear after updates; together they decide if the automatic
 * dialog opens.
 */
#include "ui/dialogs/release_notes_dialog.h"

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/localization.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/shell/update_check.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>

#include <cmath>

// Stands outside the namespace because Q_INIT_RESOURCE declares an external function; expanded
// inside velmor::ui, the declaration would name a function of that namespace and fail to link.
static void init_velmor_release_notes_resources() { Q_INIT_RESOURCE(velmor_release_notes); }

namespace velmor::ui {

namespace {

// The final slash matters: without it, resolving a relative link would replace the last path
// segment instead of appending to it.
constexpr const char* kReleaseNotesLinkBaseUrl = "https://velmor.org/source/";
constexpr const char* kAllReleaseNotesUrl = "https://velmor.org/releases/";

// Decides whether the dialog carries the hint and the opt-out checkbox, which make sense only when
// it opened by itself.
enum class ReleaseNotesOpening { AfterUpdate = 0, OnRequest = 1 };

// Lets the free functions here look up their strings under UpdateAvailableDialog's translation
// context; the catalogue entries must sit under that name.
QString tr(const char* text) {
    return QCoreApplication::translate("velmor::ui::UpdateAvailableDialog", text);
}

// Resolves first and checks the scheme afterwards, since a relative link has no scheme of its own.
// "docs/a.md" becomes an https address below the base, while "file:" and "mailto:" links are
// dropped.
void open_note_link(const QUrl& url) {
    const QUrl target = url.isRelative() ? QUrl(QString::fromLatin1(kReleaseNotesLinkBaseUrl)).resolved(url) : url;
    if (target.scheme() != QLatin1String("https") && target.scheme() != QLatin1String("http")) {
        return;
    }
    // No desktop to open it on.
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || qEnvironmentVariableIsSet("VELMOR_HEADLESS")) {
        return;
    }
    QDesktopServices::openUrl(target);
}

// The label is created without a parent; addWidget gives it one, so the layout must already be
// installed on a widget. The translated text is escaped because the label shows rich text.
void add_all_notes_link(QVBoxLayout& layout) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("updateAllReleaseNotesLink"));
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
    set_themed_label_text(*label, QStringLiteral("<a style=\"color:@link_text\" href=\"%1\">%2</a>")
                                      .arg(QString::fromLatin1(kAllReleaseNotesUrl),
                                           tr("All release notes").toHtmlEscaped()));
    layout.addWidget(label);
}

// Blocks until the dialog closes, which is why the lambda below may hold the settings by
// reference.
void exec_release_notes_dialog(QWidget& parent, QSettings& settings, const ReleaseNotesSelection& selection,
                               ReleaseNotesOpening opening) {
    QDialog dialog(&parent);
    dialog.setObjectName(QStringLiteral("postUpgradeNotesDialog"));
    dialog.setWindowTitle(tr("What's New"));
    mark_dialog_always_centered(dialog);
    auto* layout = new QVBoxLayout(&dialog);
    auto* browser = new ReleaseNotesBrowser(&dialog);
    // Only a What's New request gets here with no sections; the automatic path returns earlier in
    // that case.
    if (selection.sections.empty()) {
        browser->setPlainText(tr("Release notes could not be loaded."));
    } else {
        browser->show_notes({true, selection.sections, selection.more_in_full_notes});
    }
    layout->addWidget(browser, 1);
    add_all_notes_link(*layout);
    if (opening == ReleaseNotesOpening::AfterUpdate) {
        auto* once = new QLabel(
            tr("These notes show once after each update. Help > What's New opens them at any time."), &dialog);
        once->setObjectName(QStringLiteral("postUpgradeNotesOnceLabel"));
        once->setWordWrap(true);
        set_themed_style(*once, QStringLiteral("color: @hint_text;"));
        layout->addWidget(once);
        auto* never = new QCheckBox(tr("Don't show What's New after future updates"), &dialog);
        never->setObjectName(QStringLiteral("postUpgradeNotesNeverCheck"));
        never->setChecked(!release_notes_after_update_enabled(settings));
        // Saved at each toggle and not on closing, so the choice holds however the dialog is left.
        // The box says "don't show", hence the negation.
        QObject::connect(never, &QCheckBox::toggled, &dialog, [&settings](bool checked) {
            set_release_notes_after_update_enabled(settings, !checked);
            settings.sync();
        });
        layout->addWidget(never);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // Close has the reject role, so the button box reports it through rejected.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(560, 480);
    exec_dialog(dialog);
}

}  // namespace

ReleaseNotesBrowser::ReleaseNotesBrowser(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("updateReleaseNotesBrowser"));
    // Otherwise a click would make the browser navigate and replace the notes. anchorClicked is
    // still emitted, and open_note_link takes over from there.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    document()->setDocumentMargin(10);
    connect(this, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { open_note_link(url); });
}

ReleaseNotesBrowser::~ReleaseNotesBrowser() = default;

// Returns nothing for every request, so images or other resources named in the notes are not
// fetched from disk or network.
QVariant ReleaseNotesBrowser::loadResource(int /*type*/, const QUrl& /*name*/) {
    return {};
}

// Replaces the whole document, then walks its blocks to restyle what the Markdown import produced.
// HTML in the notes is not interpreted. The link colour is read once per call, so notes already
// shown keep it until the next call.
void ReleaseNotesBrowser::show_notes(const ReleaseNotesResult& result) {
    const QLocale locale(LocalizationManager::instance().current_language());
    document()->setMarkdown(release_notes_markdown(result, locale),
                            QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub | QTextDocument::MarkdownNoHTML));
    const QColor link = theme().link_text;
    // Half a text line, rounded: a line spacing of 17 gives 8.5 and so 9 pixels.
    const int list_margin = static_cast<int>(std::lround(QFontMetrics(font()).lineSpacing() / 2.0));
    bool first_heading = true;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isAnchor()) {
                QTextCursor cursor(document());
                cursor.setPosition(fragment.position());
                cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                // Holds the foreground alone, so the merge leaves the link's target and other
                // attributes as they are.
                QTextCharFormat format;
                format.setForeground(link);
                cursor.mergeCharFormat(format);
            }
        }
        QTextBlockFormat format = block.blockFormat();
        bool changed = false;
        if (format.headingLevel() > 0) {
            // Later headings get at least 14 above them; a larger margin stays. The first heading
            // is left alone so that the notes start without an extra gap.
            if (!first_heading && format.topMargin() < 14) {
                format.setTopMargin(14);
                changed = true;
            }
            first_heading = false;
        }
        if (block.textList() != nullptr && format.bottomMargin() < list_margin) {
            format.setBottomMargin(list_margin);
            changed = true;
        }
        if (changed) {
            QTextCursor(block).setBlockFormat(format);
        }
    }
    // Brings the view back to the top after new content is set.
    moveCursor(QTextCursor::Start);
}

// Builds the prompt with a placeholder in the notes area; set_release_notes replaces it later. The
// button box starts empty and is filled through addButton.
UpdateAvailableDialog::UpdateAvailableDialog(const QString& text, const QString& skip_text, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("updateAvailableMessageBox"));
    setWindowTitle(tr("Update Available"));
    setSizeGripEnabled(true);
    mark_dialog_always_centered(*this);
    auto* layout = new QVBoxLayout(this);
    text_label = new QLabel(text, this);
    text_label->setObjectName(QStringLiteral("updateAvailableText"));
    // Keeps any markup in the message from being interpreted.
    text_label->setTextFormat(Qt::PlainText);
    text_label->setWordWrap(true);
    text_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text_label);
    layout->addSpacing(6);
    auto* heading = new QLabel(tr("What's New"), this);
    heading->setObjectName(QStringLiteral("updateReleaseNotesHeading"));
    QFont bold = heading->font();
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    layout->addWidget(heading);
    notes_browser = new ReleaseNotesBrowser(this);
    notes_browser->setPlainText(tr("Loading release notes..."));
    layout->addWidget(notes_browser, 1);
    add_all_notes_link(*layout);
    skip_version_check = new QCheckBox(skip_text, this);
    skip_version_check->setObjectName(QStringLiteral("updateSkipVersionCheck"));
    layout->addWidget(skip_version_check);
    buttons = new QDialogButtonBox(this);
    buttons->setObjectName(QStringLiteral("updateAvailableButtons"));
    // The buttons stay clear of the size grip in the corner.
    buttons->setContentsMargins(0, 0, QSizeGrip(this).sizeHint().width(), 0);
    layout->addWidget(buttons);
    // The button is recorded before the dialog closes, so it is known once exec returns. Every
    // role except RejectRole accepts, so acceptance alone does not tell which button was pressed.
    // Escape closes the dialog without passing through here.
    connect(buttons, &QDialogButtonBox::clicked, this, [this](QAbstractButton* button) {
        clicked_button = button;
        if (buttons->buttonRole(button) == QDialogButtonBox::RejectRole) {
            reject();
        } else {
            accept();
        }
    });
    resize(560, 480);
}

UpdateAvailableDialog::~UpdateAvailableDialog() = default;

QPushButton* UpdateAvailableDialog::addButton(const QString& label, QDialogButtonBox::ButtonRole role) {
    QPushButton* button = buttons->addButton(label, role);
    // Push buttons in a dialog are auto-default, so a focused one would take over the Enter key;
    // turning that off leaves the default to setDefaultButton.
    button->setAutoDefault(false);
    return button;
}

// Takes the mark off the previous button before setting the new one. Null just clears it and
// leaves the focus where it is.
void UpdateAvailableDialog::setDefaultButton(QPushButton* button) {
    if (default_button != nullptr) {
        default_button->setDefault(false);
    }
    default_button = button;
    if (button != nullptr) {
        button->setDefault(true);
        button->setFocus();
    }
}

QString UpdateAvailableDialog::text() const {
    return text_label->text();
}

bool UpdateAvailableDialog::skip_version_checked() const {
    return skip_version_check->isChecked();
}

void UpdateAvailableDialog::set_release_notes(const ReleaseNotesResult& result) {
    if (result.loaded) {
        notes_browser->show_notes(result);
    } else {
        notes_browser->setPlainText(tr("Release notes could not be loaded."));
    }
}

// Gives an empty list when the resource cannot be opened; otherwise the notes are parsed for the
// current interface language.
std::vector<ReleaseNotesSection> built_in_release_notes() {
    // A static initializer runs once, on the first call, and must come before the file is opened,
    // or the resource might not be registered yet.
    static const bool registered = (init_velmor_release_notes_resources(), true);
    (void)registered;
    QFile file(QStringLiteral(":/velmor/update_info.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return parse_update_info(file.readAll(), LocalizationManager::instance().current_language());
}

// The key stores the opposite of what is returned, so a missing key means the notes are shown.
bool release_notes_after_update_enabled(const QSettings& settings) {
    return !settings.value(QStringLiteral("updates/neverShowReleaseNotes"), false).toBool();
}

void set_release_notes_after_update_enabled(QSettings& settings, bool enabled) {
    settings.setValue(QStringLiteral("updates/neverShowReleaseNotes"), !enabled);
}

// Called with the running version, it opens the notes at most once per recorded version. All
// checks come before the dialog, and each failed one returns silently.
void show_upgrade_notes_if_due(QWidget& parent, QSettings& settings, const QString& current_version,
                               bool show_on_first_run) {
    const QString last = settings.value(QStringLiteral("updates/lastRunVersion")).toString();
    // After a downgrade the higher version stays stored: with "2.0" stored, running "1.9" changes
    // nothing, and going back to "2.0" shows no notes again.
    if (last == current_version || update_version_is_newer(last, current_version)) {
        return;
    }
    // Stored before the remaining checks, so a launch that shows nothing still counts as this
    // version's run.
    settings.setValue(QStringLiteral("updates/lastRunVersion"), current_version);
    settings.sync();
    const bool upgraded = update_version_is_newer(current_version, last);
    if (!((last.isEmpty() && show_on_first_run) || upgraded) || !release_notes_after_update_enabled(settings)) {
        return;
    }
    const std::vector<ReleaseNotesSection> sections = built_in_release_notes();
    // An upgrade asks for the notes between the stored and the running version, with the full
    // section count as the limit; a first run has no earlier version, so it starts from "0" with a
    // limit of 1.
    const ReleaseNotesSelection selection =
        upgraded ? select_release_notes(sections, last, current_version, static_cast<int>(sections.size()))
                 : select_release_notes(sections, QStringLiteral("0"), current_version, 1);
    if (selection.sections.empty()) {
        return;
    }
    QWidget* window = parent.window();
    // A hidden window is not waited for. A visible one that does not settle in time means no
    // dialog on this run.
    if (window->isVisible() && !wait_for_window_to_settle(*window, 1000)) {
        return;
    }
    exec_release_notes_dialog(parent, settings, selection, ReleaseNotesOpening::AfterUpdate);
}

// Ignores the opt-out and leaves the stored version alone, so opening the notes by hand does not
// affect the automatic dialog.
void show_whats_new(QWidget& parent, QSettings& settings, const QString& current_version) {
    exec_release_notes_dialog(parent, settings,
                              select_release_notes(built_in_release_notes(), QStringLiteral("0"), current_version, 10),
                              ReleaseNotesOpening::OnRequest);
}

}  // namespace velmor::ui
