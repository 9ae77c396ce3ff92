#pragma once

// The release notes a person reads: Help > What's New, and once after an update.

#include "ui/shell/release_notes.h"

#include <QSettings>
#include <QTextBrowser>

namespace velmor::ui {

// Shows notes as Markdown; it loads no images or files and opens only web links.
class ReleaseNotesBrowser : public QTextBrowser {
public:
    explicit ReleaseNotesBrowser(QWidget* parent = nullptr);
    ~ReleaseNotesBrowser() override;
    QVariant loadResource(int type, const QUrl& name) override;
    void show_notes(const ReleaseNotesResult& result);
};

// The built-in history's sections in the interface language.
[[nodiscard]] std::vector<ReleaseNotesSection> built_in_release_notes();
[[nodiscard]] bool release_notes_after_update_enabled(const QSettings& settings);
void set_release_notes_after_update_enabled(QSettings& settings, bool enabled);
void show_upgrade_notes_if_due(QWidget& parent, QSettings& settings, const QString& current_version,
                               bool show_on_first_run);
void show_whats_new(QWidget& parent, QSettings& settings, const QString& current_version);

}  // namespace velmor::ui
