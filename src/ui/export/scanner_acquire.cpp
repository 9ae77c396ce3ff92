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
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "ui/export/sane_scanner.h"

namespace velmor::ui {

namespace {

[[nodiscard]] QString scanner_text(const char* text) {
    return QCoreApplication::translate("ScannerImport", text);
}

[[nodiscard]] ScannerAcquireResult failure(const QString& message) {
    ScannerAcquireResult result;
    result.status = ScannerAcquireStatus::failed;
    result.error = message;
    return result;
}

[[nodiscard]] QString canonical_form(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Deletes every regular file of the scan but the one to keep.
void remove_scan_files_except(const QString& folder, const QString& document_name, const QString& keep) {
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

}  // namespace

// Runs the SANE session in a thread of its own, so that a slow scanner never
// holds the GUI thread; results come back as queued signals.
class ScannerWorker : public QObject {
    Q_OBJECT

public:
    void list() {
        {
            const std::lock_guard lock(session_mutex_);
            session_ = std::make_unique<SaneSession>();
        }
        const SaneDeviceList found = session_->devices();
        QStringList names;
        QStringList labels;
        for (const SaneDeviceInfo& device : found.devices) {
            names << device.name;
            labels << device.label;
        }
        emit listed(names, labels, found.reason);
    }

    void scan(const QString& device, const QString& path) {
        const SaneScanOutcome outcome = session_->scan_to_file(device, path);
        if (abandoned_.load()) {
            // Nobody takes a scan that ends after its sheet.
            QFile::remove(path);
            return;
        }
        emit scanned(static_cast<int>(outcome.kind), outcome.reason, outcome.resolution, path);
    }

    void end() {
        {
            const std::lock_guard lock(session_mutex_);
            session_.reset();
        }
        QThread::currentThread()->quit();
    }

    // Any thread.
    void abandon() {
        abandoned_.store(true);
        const std::lock_guard lock(session_mutex_);
        if (session_ != nullptr) {
            session_->cancel();
        }
    }

signals:
    void listed(const QStringList& names, const QStringList& labels, const QString& reason);
    void scanned(int kind, const QString& reason, double resolution, const QString& path);

private:
    std::mutex session_mutex_;  // guards the pointer against abandon() from the GUI thread
    std::unique_ptr<SaneSession> session_;
    std::atomic<bool> abandoned_{false};
};

// The sheet: scanners on the left, the status and the Scan button on the
// right, Cancel below. Finished once, delivered once.
class ScannerSheet : public QDialog {
    Q_OBJECT

public:
    ScannerSheet(QWidget* parent, std::function<void(ScannerAcquireResult)> done, QString folder)
        : QDialog(parent), done_(std::move(done)), folder_(std::move(folder)) {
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
        connect(devices_, &QListWidget::currentRowChanged, this,
                [this](int row) { scan_->setEnabled(row >= 0 && !scanning_ && !finished_); });

        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("velmor-scanner"));
        worker_ = new ScannerWorker;
        worker_->moveToThread(thread_);
        connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
        connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        connect(worker_, &ScannerWorker::listed, this, &ScannerSheet::on_listed);
        connect(worker_, &ScannerWorker::scanned, this, &ScannerSheet::on_scanned);
        thread_->start();
        ScannerWorker* worker = worker_;
        QMetaObject::invokeMethod(worker_, [worker] { worker->list(); }, Qt::QueuedConnection);
    }

    void reject() override {
        finish_cancelled();
        QDialog::reject();
    }

private:
    void on_listed(const QStringList& names, const QStringList& labels, const QString& reason) {
        if (finished_) {
            return;
        }
        if (names.isEmpty()) {
            finish(failure(scanner_text("The scan could not be completed (%1)").arg(reason)));
            return;
        }
        names_ = names;
        for (const QString& label : labels) {
            devices_->addItem(label);
        }
        status_->setText(scanner_text("Choose a scanner and press Scan."));
        devices_->setCurrentRow(0);
    }

    void start_scan() {
        const int row = devices_->currentRow();
        if (finished_ || scanning_ || row < 0 || row >= names_.size()) {
            return;
        }
        scanning_ = true;
        scan_->setEnabled(false);
        devices_->setEnabled(false);
        status_->setText(scanner_text("Scanning..."));
        const QString device = names_[row];
        const QString path = QDir(folder_).filePath(document_name_ + QStringLiteral(".png"));
        ScannerWorker* worker = worker_;
        QMetaObject::invokeMethod(worker_, [worker, device, path] { worker->scan(device, path); },
                                  Qt::QueuedConnection);
    }

    void on_scanned(int kind, const QString& reason, double resolution, const QString& path) {
        scanning_ = false;
        if (finished_) {
            QFile::remove(path);
            return;
        }
        switch (static_cast<SaneScanOutcome::Kind>(kind)) {
            case SaneScanOutcome::written: {
                if (!QFileInfo(path).isFile()) {
                    finish(failure(scanner_text("The scanner did not return an image file.")));
                    return;
                }
                ScannerAcquireResult result;
                result.status = ScannerAcquireStatus::acquired;
                result.path = path;
                result.resolution_x = resolution;
                result.resolution_y = resolution;
                finish(std::move(result));
                return;
            }
            case SaneScanOutcome::cancelled:
                // The scanner gave up by itself: the sheet stays for another try.
                devices_->setEnabled(true);
                scan_->setEnabled(devices_->currentRow() >= 0);
                status_->setText(scanner_text("The scan was cancelled."));
                return;
            case SaneScanOutcome::failed:
                finish(failure(scanner_text("The scan could not be completed (%1)")
                                   .arg(reason.isEmpty() ? scanner_text("Unknown scanner error") : reason)));
                return;
        }
    }

    void finish_cancelled() {
        ScannerAcquireResult result;
        result.status = ScannerAcquireStatus::cancelled;
        finish(std::move(result));
    }

    // The first outcome wins; the worker ends after what it is doing.
    void finish(ScannerAcquireResult result) {
        if (finished_) {
            return;
        }
        finished_ = true;
        worker_->abandon();
        ScannerWorker* worker = worker_;
        QMetaObject::invokeMethod(worker_, [worker] { worker->end(); }, Qt::QueuedConnection);
        if (isVisible()) {
            hide();
        }
        remove_scan_files_except(folder_,
                                 document_name_,
                                 result.status == ScannerAcquireStatus::acquired ? result.path : QString());
        deleteLater();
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
    QThread* thread_ = nullptr;
    ScannerWorker* worker_ = nullptr;
    bool scanning_ = false;
    bool finished_ = false;
};

void acquire_image_from_scanner_async(QWidget* parent, std::function<void(ScannerAcquireResult)> done) {
    if (!done) {
        return;
    }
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
    sheet->open();
}

}  // namespace velmor::ui

#include "scanner_acquire.moc"
