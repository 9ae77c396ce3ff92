/*
 * Runs one scan for the editor as a conversation with a child process and hands the result to a
 * callback. A first run of the host lists the devices, the user picks one, and a second run scans
 * it to a temporary PNG; both runs answer in tab-separated lines on standard output, read once the
 * process has ended. All of it is driven by signals on the GUI thread, with host_ marking a run in
 * progress and finished_ closing the sheet to further results. Outcomes go through finish(), which
 * stops the host before it clears files and calls back last.
 */
#include "ui/export/scanner_acquire.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUuid>
#include <QVBoxLayout>

#include <utility>

namespace velmor::ui {

namespace {

[[nodiscard]] QString scanner_text(const char* text) {
    return QCoreApplication::translate("ScannerImport", text);
}

// Only the status and message are set, so the path stays empty and both resolutions stay 0.
[[nodiscard]] ScannerAcquireResult failure(const QString& message) {
    ScannerAcquireResult result;
    result.status = ScannerAcquireStatus::failed;
    result.error = message;
    return result;
}

// Resolves links, so that two spellings of one file compare equal. QFileInfo gives an empty
// canonical path for a file that does not exist; the cleaned absolute path stands in then.
[[nodiscard]] QString canonical_form(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Deletes every regular file of the scan but the one to keep.
void remove_scan_files_except(const QString& folder, const QString& document_name, const QString& keep) {
    // An empty `keep` must stay empty here: it means that nothing is kept, and resolving it would
    // yield a path instead.
    const QString kept = keep.isEmpty() ? QString() : canonical_form(keep);
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({document_name + QLatin1Char('*')}, QDir::Files | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (kept.isEmpty() || canonical_form(path) != kept) {
            QFile::remove(path);
        }
    }
}

// velmor-scan-host beside the program, in the installed library folder,
// then where the build put it.
[[nodiscard]] QString scan_host_program() {
    const QString folder = QCoreApplication::applicationDirPath();
    // The first executable candidate wins, so a host beside the program takes precedence over an
    // installed one and over the build's.
    for (const QString& candidate : {folder + QStringLiteral("/velmor-scan-host"),
                                     folder + QStringLiteral("/../lib/velmor/velmor-scan-host"),
                                     QStringLiteral(VELMOR_SCAN_HOST_BUILD_PATH)}) {
        if (QFileInfo(candidate).isExecutable()) {
            return candidate;
        }
    }
    return {};
}

// The host's answer: its first line split at tabs; empty when it gave none.
[[nodiscard]] QList<QStringList> answer_lines(QProcess& host) {
    // Each non-empty line becomes one list of fields: "device", "test:0" and "Flatbed" joined by
    // tabs give three. Reading drains the process's buffer, so a second call for the same host
    // would return nothing.
    QList<QStringList> lines;
    for (const QByteArray& line : host.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty()) {
            lines << QString::fromUtf8(line).split(QLatin1Char('\t'));
        }
    }
    return lines;
}

}  // namespace

// The sheet: scanners on the left, the status and the Scan button on the
// right, Cancel below. SANE runs in velmor-scan-host, one run to list the
// scanners and one per scan; ending the sheet ends a running host. Finished
// once, delivered once.
class ScannerSheet : public QDialog {
    Q_OBJECT

public:
    ScannerSheet(QWidget* parent, std::function<void(ScannerAcquireResult)> done, QString folder)
        : QDialog(parent), done_(std::move(done)), folder_(std::move(folder)) {
        // The process id and a UUID make the name unique among editors running at once and among
        // scans of one editor. The cleanup relies on this.
        document_name_ = QStringLiteral("velmor-scan-%1-%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        setObjectName(QStringLiteral("scannerSheet"));
        setWindowTitle(scanner_text("Import from Scanner"));
        setWindowModality(Qt::WindowModal);
        setMinimumSize(560, 360);

        devices_ = new QListWidget(this);
        devices_->setObjectName(QStringLiteral("scannerDeviceList"));
        devices_->setMinimumWidth(230);
        status_ = new QLabel(scanner_text("Looking for scanners..."), this);
        status_->setObjectName(QStringLiteral("scannerStatusLabel"));
        status_->setWordWrap(true);
        scan_ = new QPushButton(scanner_text("Scan"), this);
        scan_->setObjectName(QStringLiteral("scannerScanButton"));
        scan_->setEnabled(false);
        scan_->setDefault(true);
        auto* cancel = new QPushButton(scanner_text("Cancel"), this);
        cancel->setObjectName(QStringLiteral("scannerCancelButton"));
        // Without this, Enter would press Cancel whenever it had the focus, as buttons in a
        // QDialog are auto-default; Scan is to stay the default.
        cancel->setAutoDefault(false);
        cancel->setMinimumWidth(std::max(88, cancel->sizeHint().width() + 20));

        auto* right = new QVBoxLayout;
        right->addWidget(status_);
        right->addStretch();
        right->addWidget(scan_, 0, Qt::AlignLeft);
        auto* panes = new QHBoxLayout;
        panes->addWidget(devices_, 1);
        panes->addLayout(right, 2);
        auto* bottom = new QHBoxLayout;
        bottom->addStretch();
        bottom->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addLayout(panes, 1);
        layout->addLayout(bottom);

        connect(scan_, &QPushButton::clicked, this, [this] { start_scan(); });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        // Row -1 means no selection. The test of host_ keeps a selection change during a run from
        // enabling a second one.
        connect(devices_, &QListWidget::currentRowChanged, this,
                [this](int row) { scan_->setEnabled(row >= 0 && host_ == nullptr && !finished_); });
    }

    // Destroyed unfinished with its window: the receiver is going too, so only
    // the host is ended and the scan's files removed.
    ~ScannerSheet() override {
        // The host goes first, since a live one could write its file again after the removal.
        // finished_ is set before that so nothing that follows can deliver a result; done_ is not
        // called on this path.
        if (!finished_) {
            finished_ = true;
            end_host();
            remove_scan_files_except(folder_, document_name_, QString());
        }
    }

    // Lists the scanners; without a host to run the sheet finishes at once.
    void start() {
        if (!run_host({QStringLiteral("list")}, [this](const QList<QStringList>& lines) { on_listed(lines); })) {
            finish(failure(scanner_text("The scanner window could not be opened.")));
        }
    }
    [[nodiscard]] bool finished() const noexcept { return finished_; }

    // The Cancel button, Escape and closing the window all arrive here. The cancelled result is
    // delivered before the base class closes the dialog, and the object is still valid then
    // because finish() only schedules its deletion.
    void reject() override {
        finish_cancelled();
        QDialog::reject();
    }

private:
    using Answer = std::function<void(const QList<QStringList>&)>;

    // Starts one host run and passes its parsed lines to `answer` when it ends. False means only
    // that no program was found; a program that fails to start is reported later through
    // errorOccurred. The caller must make sure that no run is in progress, since host_ is
    // overwritten.
    bool run_host(const QStringList& arguments, Answer answer) {
        const QString program = scan_host_program();
        if (program.isEmpty()) {
            return false;
        }
        host_ = new QProcess(this);
        // Standard error stays separate, so that messages printed there cannot mix with the answer
        // lines.
        host_->setProcessChannelMode(QProcess::SeparateChannels);
        QProcess* host = host_;
        // The exit code is not consulted: the printed lines alone decide. A host that answers and
        // then crashes still counts, and one that dies silently yields no lines, which both answer
        // handlers report as an unknown error.
        connect(host, &QProcess::finished, this, [this, host, answer = std::move(answer)] {
            if (host != host_) {
                return;
            }
            // Cleared before the answer runs, because on_listed() selects a row and the selection
            // handler enables Scan only while host_ is null.
            host_ = nullptr;
            host->deleteLater();
            if (!finished_) {
                answer(answer_lines(*host));
            }
        });
        // QProcess does not emit finished for a process that never started, so this case needs its
        // own way to an outcome. Other errors, such as a crash, are followed by finished and left
        // to it.
        connect(host, &QProcess::errorOccurred, this, [this, host](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && host == host_) {
                host_ = nullptr;
                host->deleteLater();
                finish(failure(scanner_text("The scan could not be completed (%1)").arg(host->errorString())));
            }
        });
        host_->start(program, arguments);
        return true;
    }

    void on_listed(const QList<QStringList>& lines) {
        for (const QStringList& line : lines) {
            if (line.size() >= 3 && line[0] == QLatin1String("device")) {
                // names_ and the list's rows grow together, so a row number indexes both;
                // start_scan() depends on that. An empty label falls back to the device name.
                names_ << line[1];
                devices_->addItem(line[2].isEmpty() ? line[1] : line[2]);
            }
        }
        if (names_.isEmpty()) {
            // With no device the host's first line may read "none" and a reason, which is shown to
            // the user. Any other answer, or no answer, gets the general text.
            const QString reason = !lines.isEmpty() && lines[0].size() >= 2 && lines[0][0] == QLatin1String("none")
                                       ? lines[0][1]
                                       : scanner_text("Unknown scanner error");
            finish(failure(scanner_text("The scan could not be completed (%1)").arg(reason)));
            return;
        }
        status_->setText(scanner_text("Choose a scanner and press Scan."));
        // The row changes from -1 to 0, and that signal is what enables the Scan button.
        devices_->setCurrentRow(0);
    }

    void start_scan() {
        const int row = devices_->currentRow();
        // Repeats the button's conditions, so that a stray click cannot start a second host or
        // index names_ out of range.
        if (finished_ || host_ != nullptr || row < 0 || row >= names_.size()) {
            return;
        }
        // The path is the same for each try of this sheet, so a scan repeated after a cancelled
        // one writes to the same file.
        const QString path = QDir(folder_).filePath(document_name_ + QStringLiteral(".png"));
        if (!run_host({QStringLiteral("scan"), names_[row], path},
                      [this, path](const QList<QStringList>& lines) { on_scanned(lines, path); })) {
            finish(failure(scanner_text("The scanner window could not be opened.")));
            return;
        }
        scan_->setEnabled(false);
        devices_->setEnabled(false);
        status_->setText(scanner_text("Scanning..."));
    }

    void on_scanned(const QList<QStringList>& lines, const QString& path) {
        const QStringList line = lines.isEmpty() ? QStringList() : lines[0];
        const QString kind = line.isEmpty() ? QString() : line[0];
        if (kind == QLatin1String("written")) {
            // The host's word is not enough: the receiver is promised a file, so it must exist
            // before the scan counts as acquired.
            if (!QFileInfo(path).isFile()) {
                finish(failure(scanner_text("The scanner did not return an image file.")));
                return;
            }
            bool ok = false;
            // A missing or unreadable number leaves `ok` false and gives 0, meaning unknown.
            // "written" with "300" sets both axes to 300.
            const double resolution = line.size() >= 2 ? line[1].toDouble(&ok) : 0.0;
            ScannerAcquireResult result;
            result.status = ScannerAcquireStatus::acquired;
            result.path = path;
            result.resolution_x = ok ? resolution : 0.0;
            result.resolution_y = result.resolution_x;
            finish(std::move(result));
            return;
        }
        if (kind == QLatin1String("cancelled")) {
            // The scanner gave up by itself: the sheet stays for another try.
            devices_->setEnabled(true);
            // The selection did not change while the list was disabled, so no signal will enable
            // the button; it is done by hand.
            scan_->setEnabled(devices_->currentRow() >= 0);
            status_->setText(scanner_text("The scan was cancelled."));
            return;
        }
        const QString reason = kind == QLatin1String("failed") && line.size() >= 2 && !line[1].isEmpty()
                                   ? line[1]
                                   : scanner_text("Unknown scanner error");
        finish(failure(scanner_text("The scan could not be completed (%1)").arg(reason)));
    }

    void finish_cancelled() {
        ScannerAcquireResult result;
        result.status = ScannerAcquireStatus::cancelled;
        finish(std::move(result));
    }

    // A running host is ended and waited for, so that it writes nothing after.
    void end_host() {
        // host_ is emptied and the signals are cut before the kill, because waitForFinished() can
        // emit finished from inside the call and would run the answer in the middle of the
        // teardown. The wait blocks the GUI thread for at most 5000 ms.
        if (QProcess* host = std::exchange(host_, nullptr)) {
            host->disconnect(this);
            host->kill();
            (void)host->waitForFinished(5000);
            host->deleteLater();
        }
    }

    // The first outcome wins.
    void finish(ScannerAcquireResult result) {
        if (finished_) {
            return;
        }
        // Set before anything else, so that a call arriving during the teardown below returns at
        // once.
        finished_ = true;
        end_host();
        if (isVisible()) {
            hide();
        }
        // Runs after end_host(), when the writer has been stopped. Only an acquired result spares
        // a file; for the others the empty path removes them all.
        remove_scan_files_except(folder_, document_name_,
                                 result.status == ScannerAcquireStatus::acquired ? result.path : QString());
        // Deletion is deferred because this is often called from a signal handler of the sheet's
        // own children, and because callers still use the object on return.
        deleteLater();
        // The callback is moved out and called last, when the sheet is hidden and its files are
        // settled, so the receiver may take the image or open another window.
        auto done = std::move(done_);
        if (done) {
            done(std::move(result));
        }
    }

    std::function<void(ScannerAcquireResult)> done_;
    QString folder_;
    QString document_name_;
    QStringList names_;
    QListWidget* devices_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* scan_ = nullptr;
    QProcess* host_ = nullptr;  // the running velmor-scan-host, if any
    bool finished_ = false;
};

void acquire_image_from_scanner_async(QWidget* parent, std::function<void(ScannerAcquireResult)> done) {
    if (!done) {
        return;
    }
    // The sheet attaches to the top-level window, even when the caller passes a widget deep inside
    // it.
    QWidget* window = parent != nullptr ? parent->window() : nullptr;
    if (window == nullptr) {
        done(failure(scanner_text("The scanner window could not be opened.")));
        return;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        done(failure(scanner_text("The temporary scan folder could not be created.")));
        return;
    }
    auto* sheet = new ScannerSheet(window, std::move(done), folder);
    sheet->start();
    // Without a host program start() has already delivered the failure, and the sheet must not be
    // shown. Asking it is valid, as its deferred deletion waits for the event loop. open() returns
    // without waiting for the user.
    if (!sheet->finished()) {
        sheet->open();
    }
}

}  // namespace velmor::ui

#include "scanner_acquire.moc"
