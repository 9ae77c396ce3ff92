#pragma once

// Answers for the window's file dialogs in the offscreen harness.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include "support/window_harness.h"

namespace velmor::test {

// Picks the type of the path's extension, types the path into the save
// dialog and accepts it; `offered` receives the name the dialog offered.
inline DialogAnswerer::Answer save_dialog_answer(const QString& path, QString* offered = nullptr) {
    return [path, offered](QWidget& widget) {
        auto& dialog = static_cast<QFileDialog&>(widget);
        auto* name = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        if (offered != nullptr) {
            *offered = QDir(dialog.directory()).filePath(name->text());
        }
        const QString pattern = QStringLiteral("*.") + QFileInfo(path).suffix();
        for (const QString& filter : dialog.nameFilters()) {
            if (filter.contains(pattern + QLatin1Char(' ')) || filter.contains(pattern + QLatin1Char(')'))) {
                dialog.selectNameFilter(filter);
                break;
            }
        }
        name->setText(path);
        QTest::keyClick(name, Qt::Key_Return);
    };
}

// Picks the named files of `folder` in the open dialog by typing their
// quoted names and accepting them.
inline DialogAnswerer::Answer open_files_answer(const QString& folder, const QStringList& names) {
    return [folder, names](QWidget& widget) {
        auto& dialog = static_cast<QFileDialog&>(widget);
        dialog.setDirectory(folder);
        auto* edit = widget.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        QStringList quoted;
        for (const QString& name : names) {
            quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
        }
        edit->setText(quoted.join(QLatin1Char(' ')));
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

}  // namespace velmor::test
