/*
 * Asks the user for a new file name and renames files without overwriting others. The dialog lets
 * only the part before the extension be edited, checks it on each change and hands the full new
 * path to the caller's callback, whose returned text is shown as an error. The rename functions
 * test source and target through a probe, then move the file with a call that fails if the target
 * is taken, even when it appeared after the test. A change of letter case alone, where both
 * spellings mean one file, goes through a temporary name.
 */
#include "ui/dialogs/file_rename.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::FileRename", text);
}

// Expects `stem` in upper case. COM and LPT count only with exactly one more character, a digit or
// a superscript 1, 2 or 3, so "COM1" is reserved and "COM10" is not.
bool windows_device_stem(const QString& stem) {
    static const std::array<QString, 4> kDeviceNames{QStringLiteral("CON"), QStringLiteral("PRN"),
                                                    QStringLiteral("AUX"), QStringLiteral("NUL")};
    if (std::find(kDeviceNames.begin(), kDeviceNames.end(), stem) != kDeviceNames.end()) {
        return true;
    }
    if (stem.size() != 4 || !(stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")))) {
        return false;
    }
    const char16_t last = stem.at(3).unicode();
    return (last >= u'0' && last <= u'9') || last == u'\u00B9' || last == u'\u00B2' || last == u'\u00B3';
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Uses `lstat`, so a symbolic link whose target is gone still counts as present and its name as
// taken.
bool path_present(const QString& path) {
    struct stat status {};
    return ::lstat(native(path).constData(), &status) == 0;
}

// An error, such as a missing file, counts as not the same.
bool paths_same_file(const QString& a, const QString& b) {
    std::error_code error;
    const bool same = std::filesystem::equivalent(std::filesystem::path(native(a).toStdString()),
                                                  std::filesystem::path(native(b).toStdString()), error);
    return !error && same;
}

QString system_error_text(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Moves the file without replacing anything at `to`: the kernel's
// no-replace rename, or where the file system lacks it a hard link and
// unlink, which fails just the same when the name is taken meanwhile.
int rename_no_replace(const QString& from, const QString& to) {
    const QByteArray source = native(from);
    const QByteArray target = native(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only errors that can mean the flag or the call is not supported lead on to the hard link;
    // others, such as a taken target, are final.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return errno;
    }
#endif
    if (::link(source.constData(), target.constData()) != 0) {
        return errno;
    }
    if (::unlink(source.constData()) != 0) {
        // Saved before the second `unlink`, which may change `errno`. Removing the new link leaves
        // the file under its old name alone.
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

// After a failure the probe is asked what is there now, so a source that vanished or a target that
// appeared gets its own status. The system's error text is used only when neither explains it.
FileRenameResult rename_once(const QString& from, const QString& to, const FileRenameProbe& probe) {
    const int error = rename_no_replace(from, to);
    if (error == 0) {
        return {};
    }
    if (!probe.present(from)) {
        return {FileRenameStatus::source_missing, {}};
    }
    if (probe.present(to)) {
        return {FileRenameStatus::target_exists, {}};
    }
    return {FileRenameStatus::failed, system_error_text(error)};
}

}  // namespace

// The extension keeps its dot and starts at the last one: "a.tar.gz" gives "a.tar" and ".gz". A
// leading dot starts no extension, so ".profile" is all base.
std::pair<QString, QString> split_file_name(const QString& file_name) {
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        return {file_name, QString()};
    }
    return {file_name.left(dot), file_name.mid(dot)};
}

// Returns the message for the first problem found, or an empty string if the name will do.
QString file_name_problem(const QString& base, const QString& extension) {
    if (base.trimmed().isEmpty()) {
        return translated("Enter a file name.");
    }
    for (const QChar character : base) {
        const char16_t code = character.unicode();
        if (code < 0x20 || code == 0x7F) {
            return translated("A file name cannot contain control characters.");
        }
        if (code == u'/' || code == u'\\') {
            return translated("A file name cannot contain / or \\.");
        }
        if (code == u':') {
            return translated("A file name cannot contain any of these characters: %1").arg(QStringLiteral(":"));
        }
    }
    if (std::all_of(base.begin(), base.end(), [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char(' '); })) {
        return translated("A file name cannot be only dots and spaces.");
    }
    const QString full = base + extension;
    // The stem ends at the first dot, not the last, so "con.tar.gz" is caught as "con". Without a
    // dot `indexOf` gives -1, and `left(-1)` returns the whole name.
    const QString stem = full.left(full.indexOf(QLatin1Char('.'))).trimmed();
    if (windows_device_stem(stem.toUpper())) {
        return translated("%1 is a reserved device name on Windows.").arg(stem);
    }
    // Counts UTF-8 bytes, not characters: 255 pass, and 128 letters of two bytes each are already
    // too long.
    if (full.toUtf8().size() >= 256) {
        return translated("The file name is too long.");
    }
    return {};
}

FileRenameProbe system_file_rename_probe() { return {path_present, paths_same_file}; }

FileRenameResult rename_file_without_replacing(const QString& from, const QString& to) {
    return rename_file_without_replacing(from, to, system_file_rename_probe());
}

FileRenameResult rename_file_without_replacing(const QString& from, const QString& to,
                                               const FileRenameProbe& probe) {
    if (!probe.present(from)) {
        return {FileRenameStatus::source_missing, {}};
    }
    if (!probe.present(to)) {
        return rename_once(from, to, probe);
    }
    // Renaming a file to its own path is reported as a taken target, not as success.
    if (from == to) {
        return {FileRenameStatus::target_exists, {}};
    }
    const QFileInfo source(from);
    // An existing target is acceptable only if it is the source under another letter case. Two
    // hard links such as "a" and "A" in a case-sensitive folder pass this test too; the second
    // step below then finds "A" taken and the file goes back to "a".
    if (source.fileName().compare(QFileInfo(to).fileName(), Qt::CaseInsensitive) != 0 ||
        !probe.same_file(from, to)) {
        return {FileRenameStatus::target_exists, {}};
    }
    // Only the letter case changes, in a folder that ignores it: through a name of our own.
    const QDir folder = source.dir();
    QString temporary;
    // The temporary name lies in the same folder, so both steps stay on one file system. Process
    // id and random number make a clash unlikely, and the loop draws again if there is one.
    do {
        temporary = folder.filePath(QStringLiteral("%1.%2-%3.velmor-rename")
                                        .arg(source.fileName())
                                        .arg(QCoreApplication::applicationPid())
                                        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    } while (probe.present(temporary));
    if (const FileRenameResult first = rename_once(from, temporary, probe); first.status != FileRenameStatus::ok) {
        return first;
    }
    // If this step fails the file is moved back to its old name, and the caller gets this step's
    // error, whatever came of the move back.
    const FileRenameResult second = rename_once(temporary, to, probe);
    if (second.status != FileRenameStatus::ok) {
        (void)rename_once(temporary, from, probe);
    }
    return second;
}

// `rename` receives the full new path and returns an empty string on success or a message to show.
// The result is true only after such a success.
bool request_file_rename(QWidget* parent, const QString& path, const std::function<QString(const QString&)>& rename) {
    const QFileInfo info(path);
    const auto [base, extension] = split_file_name(info.fileName());

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("velmorRenameFileDialog"));
    dialog.setModal(true);
    auto* outer = new QVBoxLayout(&dialog);
    QVBoxLayout* content =
        install_dark_dialog_chrome(dialog, outer, translated("Rename File"), DialogChromeCloseMode::Close);
    content->setContentsMargins(14, 12, 14, 12);
    content->setSpacing(10);

    auto* form = new QFormLayout;
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    auto* edit = new QLineEdit(base, &dialog);
    edit->setObjectName(QStringLiteral("renameFileNameEdit"));
    edit->setMinimumWidth(300);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(edit, 1);
    auto* extension_label = new QLabel(extension, &dialog);
    extension_label->setObjectName(QStringLiteral("renameFileExtensionLabel"));
    // Plain text, so that characters from the file name are not read as markup.
    extension_label->setTextFormat(Qt::PlainText);
    extension_label->setVisible(!extension.isEmpty());
    row->addWidget(extension_label);
    form->addRow(translated("Name:"), row);
    content->addLayout(form);

    auto* problem = new QLabel(&dialog);
    problem->setObjectName(QStringLiteral("renameFileProblemLabel"));
    problem->setTextFormat(Qt::PlainText);
    problem->setWordWrap(true);
    problem->hide();
    set_themed_style(*problem, QStringLiteral("QLabel#renameFileProblemLabel { background: @warning_banner_bg; "
                                              "border: 1px solid @warning_banner_border; border-radius: 3px; "
                                              "color: @warning_banner_text; padding: 7px 9px; }"));
    content->addWidget(problem);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setText(translated("Rename"));
    content->addWidget(buttons);

    const auto show_problem = [problem](const QString& text) {
        problem->setText(text);
        problem->setVisible(!text.isEmpty());
    };
    const auto judge = [&, ext = extension] {
        const QString text = file_name_problem(edit->text(), ext);
        show_problem(text);
        ok->setEnabled(text.isEmpty());
        return text.isEmpty();
    };
    // `judge` and the other locals are captured by reference, which holds because the dialog runs
    // and ends within this function.
    QObject::connect(edit, &QLineEdit::textChanged, &dialog, [&judge] { (void)judge(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&, ext = extension] {
        // Checked again because the handler above runs only on a change, and the name the dialog
        // opened with has not been judged.
        if (!judge()) {
            return;
        }
        const QString name = edit->text() + ext;
        // An unchanged name closes the dialog as a cancel, without calling `rename`.
        if (name == info.fileName()) {
            dialog.reject();
            return;
        }
        const QString answer = rename(info.dir().filePath(name));
        if (!answer.isEmpty()) {
            // The dialog stays open with the caller's message, and the whole name is selected for
            // another try.
            show_problem(answer);
            ok->setEnabled(true);
            edit->setFocus();
            edit->selectAll();
            return;
        }
        dialog.accept();
    });
    edit->selectAll();
    edit->setFocus();
    return exec_dialog(dialog) == QDialog::Accepted;
}

}  // namespace velmor::ui
