#pragma once

// One Markdown file shown in a dialog with the program's chrome; the Scripts
// menu's scripting guide is meant to open in it. GUI thread only.

#include <QDialog>
#include <QString>

class QTextBrowser;

namespace velmor::ui {

// One Markdown file in a browser with the dialog chrome.
class MarkdownViewerDialog : public QDialog {
    Q_OBJECT

public:
    MarkdownViewerDialog(const QString& title, QWidget* parent);
    ~MarkdownViewerDialog() override;

    // False, and nothing shown, for an empty path or a missing file.
    bool load_file(const QString& path);

private:
    QTextBrowser* browser_ = nullptr;
};

}  // namespace velmor::ui
