#pragma once

#include <QApplication>
#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>

namespace velmor {

// Single-instance request markers (22 characters each, ending in a line feed).
inline const QString kScreenshotCommandPrefix = QStringLiteral("velmor-cmd:screenshot\n");
inline const QString kRunScriptCommandPrefix = QStringLiteral("velmor-cmd:run-script\n");

// The application object. It collects the platform's file-open requests:
// each non-empty path goes to file_open_handler when one is installed,
// otherwise into pending_open_files.
class VelmorApplication : public QApplication {
public:
    VelmorApplication(int& argc, char** argv);
    ~VelmorApplication() override;

    std::function<void(const QString&)> file_open_handler;
    QStringList pending_open_files;

protected:
    bool event(QEvent* event) override;
};

// Registers every "*.ttf", "*.otf" and "*.ttc" file of a folder tree with the
// application font database, subfolders first; missing folders and refused
// files are skipped silently.
void load_font_directory(const QDir& directory);

}  // namespace velmor
