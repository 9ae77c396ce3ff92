#pragma once

// The release notes a person reads: Help > What's New, and once after an update.

#include "ui/shell/release_notes.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QSettings>
#include <QTextBrowser>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QPushButton;

namespace velmor::ui {

// Shows notes as Markdown; it loads no images or files and opens only web links.
class ReleaseNotesBrowser : public QTextBrowser {
public:
    explicit ReleaseNotesBrowser(QWidget* parent = nullptr);
    ~ReleaseNotesBrowser() override;
    QVariant loadResource(int type, const QUrl& name) override;
    void show_notes(const ReleaseNotesResult& result);
};

// Offers an update: the text, the notes of the versions in between (set
// later, when fetched), a box to skip this version and the caller's buttons.
// A click ends it: rejected for the reject role, else accepted.
class UpdateAvailableDialog : public QDialog {
    Q_OBJECT

public:
    UpdateAvailableDialog(const QString& text, const QString& skip_text, QWidget* parent);
    ~UpdateAvailableDialog() override;

    QPushButton* addButton(const QString& text, QDialogButtonBox::ButtonRole role);
    void setDefaultButton(QPushButton* button);
    [[nodiscard]] QPushButton* defaultButton() const { return default_button; }
    [[nodiscard]] QString text() const;
    void set_release_notes(const ReleaseNotesResult& result);

    [[nodiscard]] QAbstractButton* clickedButton() const { return clicked_button; }
    [[nodiscard]] bool skip_version_checked() const;

private:
    QLabel* text_label = nullptr;
    ReleaseNotesBrowser* notes_browser = nullptr;
    QCheckBox* skip_version_check = nullptr;
    QDialogButtonBox* buttons = nullptr;
    QPushButton* default_button = nullptr;
    QAbstractButton* clicked_button = nullptr;
};

// The built-in history's sections in the interface language.
[[nodiscard]] std::vector<ReleaseNotesSection> built_in_release_notes();
[[nodiscard]] bool release_notes_after_update_enabled(const QSettings& settings);
void set_release_notes_after_update_enabled(QSettings& settings, bool enabled);
void show_upgrade_notes_if_due(QWidget& parent, QSettings& settings, const QString& current_version,
                               bool show_on_first_run);
void show_whats_new(QWidget& parent, QSettings& settings, const QString& current_version);

}  // namespace velmor::ui
