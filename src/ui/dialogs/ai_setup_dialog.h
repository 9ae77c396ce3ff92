#pragma once

// Setting up an AI assistant: where the connector program and the control
// kit are, the prompt a person pastes into the assistant, the dialog that
// shows it with example prompts.
// GUI thread only.

#include <QDialog>
#include <QString>

#include "ui/shell/appimage_menu_entry.h"
#include "ui/shell/appimage_paths.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmor::ui {

inline constexpr const char* kAiControlSetupUrl = "https://velmor.org/guide/ai-control/setup/";
// The same reverse-domain name as the applications-menu entry.
inline constexpr const char* kFlatpakAppId = kAppImageMenuEntryId;
inline constexpr const char* kFlatpakSkillDirectory = "/app/share/velmor/ai/velmor-control";

struct AiControlPaths {
    QString connector_executable;  // cleaned absolute "velmor-mcp" beside the program, or empty
    QString skill_directory;       // the control kit, or empty
    QString setup_guide;           // its "references/setup.md" when present, or empty
    bool flatpak = false;          // "FLATPAK_ID" is set, to any value
    QString appimage_file;         // the running AppImage file, or empty
};

// The lookup from the given application folder.
[[nodiscard]] AiControlPaths resolve_ai_control_paths_from(const QString& application_folder);
// The lookup from the running program's folder (or the test folder, when one is set).
[[nodiscard]] AiControlPaths resolve_ai_control_paths();
// The folder resolve_ai_control_paths looks in; empty restores the program's own.
void set_ai_control_application_folder_for_testing(const QString& folder);

// The path as one word of a POSIX shell: in single quotes, a single quote
// inside written as '\''.
[[nodiscard]] QString shell_quoted_path(const QString& path);
// The prompt for these paths, in English, without a final line feed.
[[nodiscard]] QString ai_setup_blurb_text(const AiControlPaths& paths);

class AiSetupDialog : public QDialog {
    Q_OBJECT

public:
    AiSetupDialog(AiControlPaths paths, QWidget* parent);
    ~AiSetupDialog() override;

    void copy_blurb();
    [[nodiscard]] QString blurb_text() const;

signals:
    void blurb_copied();

private:
    AiControlPaths paths_;
    QPlainTextEdit* blurb_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* copy_button_ = nullptr;
};

}  // namespace velmor::ui
