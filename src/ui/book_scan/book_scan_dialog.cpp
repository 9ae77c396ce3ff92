/*
 * Builds and drives the window of the book scanning wizard, from the choice of folder and scanner
 * to the capture settings for the pages. The steps share one project, which is written to the
 * book's folder as the user goes on, and one scanner session, which is opened when needed and
 * closed when the list of scanners changes. The step value doubles as the page index, and go_to is
 * the way from one step to another. Scans start through start_session_scan and come back through
 * the session's finished signal to scan_finished. A folder must be fixed by ensure_project_folder
 * or continue_book before pages are stored, and a session must be open before a scan starts.
 */
#include "ui/book_scan/book_scan_dialog.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "ui/book/book_project_file.h"
#include "ui/book/book_scan_step_bar.h"
#include "ui/book_scan/book_scan_preview.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// Set while run_book_scan_dialog has a wizard open. As a QPointer it turns null by itself when the
// dialog is destroyed.
QPointer<BookScanDialog> g_running;

// Limits for a remembered resolution: 20 becomes 50 and 9600 becomes 2400.
constexpr int kMinProjectDpi = 50;
constexpr int kMaxProjectDpi = 2400;

[[nodiscard]] QString dialog_title() { return BookScanDialog::tr("Scan a Book to PDF"); }

// Remembered choices; strings compare exactly.
[[nodiscard]] BookProject new_book_project() {
    BookProject project;
    QSettings settings = app_settings();
    bool ok = false;
    int dpi = settings.value(QStringLiteral("bookScan/dpi"), 300).toInt(&ok);
    if (!ok) {
        dpi = 300;
    }
    // The manifest reader clamps the same way; an unclamped value would be
    // written back into book.json and asked of the scanner.
    project.capture_dpi = std::clamp(dpi, kMinProjectDpi, kMaxProjectDpi);
    // An unknown or missing text falls to the other choice, so fresh settings give color, left to
    // right and covers in one scan.
    project.capture_color = settings.value(QStringLiteral("bookScan/colorMode")).toString() == QLatin1String("gray")
                                ? ScanColorMode::gray
                                : ScanColorMode::color;
    project.direction = settings.value(QStringLiteral("bookScan/readingDirection")).toString() == QLatin1String("rtl")
                            ? BookReadingDirection::right_to_left
                            : BookReadingDirection::left_to_right;
    project.include_covers = settings.value(QStringLiteral("bookScan/includeCovers"), true).toBool();
    // Compared the other way round from its neighbors, so that a missing setting means the book
    // area and not the whole glass.
    project.book_area = settings.value(QStringLiteral("bookScan/scanArea")).toString() != QLatin1String("glass");
    project.device = settings.value(QStringLiteral("bookScan/deviceId")).toString().toStdString();
    project.cover_style = settings.value(QStringLiteral("bookScan/coverStyle")).toString() == QLatin1String("separate")
                              ? BookCoverStyle::separate
                              : BookCoverStyle::spread;
    double margin = settings.value(QStringLiteral("bookScan/bindingMargin"), 0.0).toDouble(&ok);
    // NaN needs the isfinite test, because it passes both the comparison with 0 and the std::min
    // below. A stored -1 ends as 0.0 and 3.5 as 2.0.
    if (!ok || !std::isfinite(margin) || margin < 0.0) {
        margin = 0.0;
    }
    project.binding_margin = std::min(margin, 2.0);
    const int turns = settings.value(QStringLiteral("bookScan/upTurns"), 0).toInt(&ok);
    // Keeps the two lowest bits, so the value stays within 0 to 3: 5 turns become 1 and -1 becomes
    // 3.
    project.up_turns = ok ? (turns & 3) : 0;
    return project;
}

// Counts covers as scans too: a front cover, a back cover and 10 page scans give 12.
[[nodiscard]] int book_scan_count(const BookProject& book) {
    return (book.cover.has_value() ? 1 : 0) + (book.back_cover.has_value() ? 1 : 0) +
           static_cast<int>(book.scans.size());
}

[[nodiscard]] QString book_title_text(const BookProject& book) {
    const QString title = QString::fromStdString(book.title).trimmed();
    return title.isEmpty() ? BookScanDialog::tr("Untitled") : title;
}

// Trims the typed text and turns native separators into forward slashes, the form the Qt path
// functions work with.
[[nodiscard]] QString folder_from_box(const QLineEdit& edit) {
    return QDir::fromNativeSeparators(edit.text().trimmed());
}

// The empty case is tested apart, because QDir takes an empty path for the current directory and
// would look for book.json there. A directory of that name does not count.
[[nodiscard]] bool holds_manifest(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(QDir(folder).filePath(QStringLiteral("book.json"))).isFile();
}

// Removes one file the manifest names, resolved inside the book folder;
// false when it is there (or lies outside) and stays.
bool remove_book_file(const BookProject& book, const std::string& file) {
    const std::optional<std::filesystem::path> path = book_file_path(book, file);
    std::error_code error;
    if (!path.has_value()) {
        // A name leading outside the folder is never followed; it counts as
        // kept only when something is there.
        const std::filesystem::path textual = std::filesystem::path(book.folder) / std::filesystem::path(file);
        return !std::filesystem::exists(std::filesystem::symlink_status(textual, error));
    }
    // symlink_status does not follow a link, so a link with a missing target still counts as
    // present, and remove() below deletes the link and not what it points to. A file that is
    // already gone counts as removed.
    if (!std::filesystem::exists(std::filesystem::symlink_status(*path, error))) {
        return true;
    }
    // std::filesystem::remove would delete an empty directory as well, so a name that leads to one
    // is refused.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(*path, error))) {
        return false;
    }
    return std::filesystem::remove(*path, error) && !error;
}

// A real, empty subfolder of the book folder; a link to elsewhere stays.
void remove_empty_subfolder(const BookProject& book, const char* name) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(book.folder) / name;
    // A link is not a directory to symlink_status, which is what keeps linked folders out.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)) &&
        std::filesystem::is_empty(folder, error) && !error) {
        std::filesystem::remove(folder, error);
    }
}

}  // namespace

// Deletes only what the manifest names, their reduced copies and the
// manifest itself, each path resolved and kept under the canonical book
// folder. Returns how many of those files could not be removed.
int delete_book_project_files(const BookProject& book, bool remove_folder) {
    // Without a manifest there is nothing to name the files, so nothing is touched and 0 is
    // returned.
    if (!holds_manifest(QString::fromStdString(book.folder))) {
        return 0;
    }
    int kept = 0;
    // Takes a scan together with its copies. For "scans/0003.png" these are "thumbs/0003.png" and
    // "thumbs/0003-view.jpg". Just the scan itself counts towards kept.
    const auto remove_with_copies = [&](const std::string& file) {
        if (!remove_book_file(book, file)) {
            ++kept;
        }
        const QFileInfo info(QString::fromStdString(file));
        // The copies are rebuilt from the scan, so one that stays is no loss.
        (void)remove_book_file(book, ("thumbs/" + info.fileName()).toStdString());
        (void)remove_book_file(book, ("thumbs/" + info.completeBaseName() + QStringLiteral("-view.jpg")).toStdString());
    };
    if (book.cover.has_value()) {
        remove_with_copies(book.cover->file);
    }
    if (book.back_cover.has_value()) {
        remove_with_copies(book.back_cover->file);
    }
    for (const BookScanEntry& scan : book.scans) {
        remove_with_copies(scan.file);
    }
    remove_empty_subfolder(book, "scans");
    remove_empty_subfolder(book, "thumbs");
    // The manifest goes last: if the deletion stops halfway, the folder is still recognized as a
    // book and can be deleted again.
    if (!remove_book_file(book, "book.json")) {
        ++kept;
    }
    if (remove_folder) {
        QDir folder(QString::fromStdString(book.folder));
        const QString name = folder.dirName();
        // Hidden and system entries count too, so a folder with anything left in it stays. The
        // name is taken before cdUp, after which the QDir stands for the parent.
        if (folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) && folder.cdUp()) {
            folder.rmdir(name);
        }
    }
    return kept;
}

// Null when no wizard is running.
QDialog* running_book_scan_dialog() { return g_running.data(); }

// Keeps the wizard to one window: a second call brings the open one to the front. The dialog lives
// on this function's stack, so g_running is cleared before it goes out of scope.
void run_book_scan_dialog(QWidget* parent) {
    if (g_running) {
        g_running->show();
        g_running->raise();
        g_running->activateWindow();
        return;
    }
    BookScanDialog dialog(parent);
    g_running = &dialog;
    (void)run_non_modal_dialog(dialog);
    g_running = nullptr;
}

// The project comes first because the pages read it while they are built. The device list is
// filled before the folder box, since refresh_folder_state looks up a saved book's scanner in
// device_combo.
BookScanDialog::BookScanDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("bookScanDialog"));
    setWindowTitle(tr("Scan a Book to PDF"));
    setModal(false);
    resize(980, 720);
    project = new_book_project();
    session = create_scanner_session(this);

    auto* layout = new QVBoxLayout(this);
    step_bar = new BookScanStepBar(this);
    step_bar->steps = {tr("Set up"), tr("Check the book"), tr("Scan the pages"), tr("Review and export")};
    step_bar->updateGeometry();
    step_bar->update();
    layout->addWidget(step_bar);
    layout->addSpacing(6);
    stack = new QStackedWidget(this);
    layout->addWidget(stack, 1);

    // Built in the order of the Step values, because go_to uses the step as the index into the
    // stack.
    build_setup_page();
    build_cover_page();
    build_scanning_page();
    build_review_placeholder();

    auto* bottom = new QHBoxLayout();
    bottom->addStretch(1);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("bookScanCloseButton"));
    // Without this, Enter in a text field could press Close, as QDialog makes its push buttons
    // auto-default.
    close->setAutoDefault(false);
    close->setToolTip(
        tr("Closes this window. Everything scanned so far stays in the book's folder, and Continue This Book in the "
           "first step opens it again. A scan that is running is cancelled."));
    // reject ends in done(), which cancels a running scan and saves the project.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);

    connect_session();
    refresh_devices();
    go_to(Step::setup);
    folder_edit->setText(QDir::toNativeSeparators(default_project_folder()));
    refresh_folder_state();
}

BookScanDialog::~BookScanDialog() {
    // A spin box can still emit when it loses the focus during the teardown. Blocking its signals
    // keeps handlers from running on a dialog that is half gone.
    for (QAbstractSpinBox* spin : findChildren<QAbstractSpinBox*>()) {
        spin->blockSignals(true);
    }
    if (g_running == this) {
        g_running = nullptr;
    }
    // Ended here, while the members its signal handlers use still exist.
    session.reset();
}

// The review step is filled by its own code; until then it is an empty page.
void BookScanDialog::build_review_placeholder() {
    auto* page = new QWidget(stack);
    page->setObjectName(QStringLiteral("bookScanReviewPage"));
    auto* column = new QVBoxLayout(page);
    auto* note = new QLabel(tr("Reviewing and exporting a scanned book is not available yet."), page);
    note->setObjectName(QStringLiteral("bookScanReviewNotBuilt"));
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(1);
    // Takes the fourth place in the stack, the index of the review step.
    stack->addWidget(page);
}

// Changes the step and refreshes the page it leads to. The step is set before the refresh calls,
// because much of the code they share decides by it.
void BookScanDialog::go_to(Step next) {
    // A tilt typed on the page being left is committed while step still names that page. While
    // code fills the controls there is no typing to commit.
    if (!updating) {
        commit_step_tilt();
    }
    step = next;
    // A message left by start_next_book stays until the wizard moves on from the setup page.
    if (step != Step::setup && setup_result != nullptr) {
        setup_result->clear();
        setup_result->hide();
    }
    static const char* const accessible[] = {"1. Set up and scan the cover", "2. Check the book",
                                             "3. Scan the pages", "4. Review and export"};
    // One index serves the accessible names, the stack and the step bar, so a new step has to be
    // added at the same place in all of them.
    const int index = static_cast<int>(step);
    step_bar->setAccessibleName(tr(accessible[index]));
    stack->setCurrentIndex(index);
    if (step == Step::check_book) {
        refresh_cover_page();
    } else if (step == Step::scan_pages) {
        refresh_scanning_page();
        scan_button->setFocus(Qt::OtherFocusReason);
    } else if (step == Step::review) {
        refresh_review_page();
    }
    step_bar->current = index;
    step_bar->update();
    update_scanner_button();
    if (step == Step::scan_pages) {
        // Deferred to the next turn of the event loop, so the page can appear before the scanner
        // is opened, which may take a while. With this as the context the call is dropped if the
        // dialog is gone by then.
        QTimer::singleShot(0, this, [this] { prepare_scanner_button(); });
    }
}

// Lays out the book details and the scanner side by side, the cover guide below them and the
// buttons at the bottom. The signals are connected after the controls have their first values, so
// filling them does not look like a choice of the user.
void BookScanDialog::build_setup_page() {
    auto* page = new QWidget(stack);
    page->setObjectName(QStringLiteral("bookScanSetupPage"));
    auto* column = new QVBoxLayout(page);
    column->setSpacing(12);

    setup_result = new QLabel(page);
    setup_result->setObjectName(QStringLiteral("bookScanSetupResult"));
    setup_result->setWordWrap(true);
    setup_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until start_next_book has a message to show.
    setup_result->hide();
    column->addWidget(setup_result);

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    auto* book_group = new QGroupBox(tr("Book"), page);
    auto* form = new QFormLayout(book_group);
    title_edit = new QLineEdit(book_group);
    title_edit->setObjectName(QStringLiteral("bookScanTitleEdit"));
    title_edit->setPlaceholderText(tr("Shown in the PDF's document properties"));
    form->addRow(tr("Title:"), title_edit);
    author_edit = new QLineEdit(book_group);
    author_edit->setObjectName(QStringLiteral("bookScanAuthorEdit"));
    author_edit->setPlaceholderText(tr("Optional"));
    form->addRow(tr("Author:"), author_edit);
    auto* folder_row = new QHBoxLayout();
    folder_edit = new QLineEdit(book_group);
    folder_edit->setObjectName(QStringLiteral("bookScanFolderEdit"));
    folder_row->addWidget(folder_edit, 1);
    auto* browse = new QPushButton(tr("Browse..."), book_group);
    browse->setObjectName(QStringLiteral("bookScanBrowseButton"));
    browse->setAutoDefault(false);
    folder_row->addWidget(browse);
    form->addRow(tr("Project folder:"), folder_row);
    folder_status = new QLabel(book_group);
    folder_status->setObjectName(QStringLiteral("bookScanFolderStatus"));
    folder_status->setWordWrap(true);
    QFont bold = folder_status->font();
    bold.setWeight(QFont::Bold);
    folder_status->setFont(bold);
    // The empty label fills the label column, so the status lines up with the fields above it.
    form->addRow(new QLabel(book_group), folder_status);
    disk_label = new QLabel(book_group);
    disk_label->setObjectName(QStringLiteral("bookScanDiskLabel"));
    disk_label->setWordWrap(true);
    form->addRow(new QLabel(book_group), disk_label);
    top->addWidget(book_group, 3);

    auto* scanner_group = new QGroupBox(tr("Scanner"), page);
    auto* scanner_column = new QVBoxLayout(scanner_group);
    auto* device_row = new QHBoxLayout();
    device_combo = new QComboBox(scanner_group);
    device_combo->setObjectName(QStringLiteral("bookScanDeviceCombo"));
    device_row->addWidget(device_combo, 1);
    auto* refresh = new QPushButton(tr("Refresh"), scanner_group);
    refresh->setObjectName(QStringLiteral("bookScanRefreshDevicesButton"));
    refresh->setAutoDefault(false);
    device_row->addWidget(refresh);
    scanner_column->addLayout(device_row);
    system_dialog_check = new QCheckBox(tr("Use the system scan dialog for each scan"), scanner_group);
    system_dialog_check->setObjectName(QStringLiteral("bookScanSystemDialogCheck"));
    system_dialog_check->setToolTip(
        tr("For scanners Velmor cannot control directly. You then choose the resolution and mode in the dialog each "
           "time."));
    scanner_column->addWidget(system_dialog_check);
    scanner_column->addStretch(1);
    top->addWidget(scanner_group, 2);
    column->addLayout(top);

    setup_guide = new QFrame(page);
    setup_guide->setObjectName(QStringLiteral("bookScanSetupGuide"));
    auto* guide_row = new QHBoxLayout(setup_guide);
    guide_row->setContentsMargins(18, 18, 18, 18);
    guide_row->setSpacing(22);
    placement_picture = new BookPlacementPicture(tr("Back cover"), tr("Spine"), tr("Front cover"), setup_guide);
    guide_row->addWidget(placement_picture, 0, Qt::AlignTop);
    auto* guide_text = new QVBoxLayout();
    guide_text->setSpacing(10);
    guide_heading = new QLabel(setup_guide);
    guide_heading->setObjectName(QStringLiteral("bookScanGuideHeading"));
    guide_text->addWidget(guide_heading);
    auto* covers_row = new QHBoxLayout();
    covers_row->setSpacing(8);
    covers_row->addWidget(new QLabel(tr("Covers:"), setup_guide));
    cover_style_combo = new QComboBox(setup_guide);
    cover_style_combo->setObjectName(QStringLiteral("bookScanCoverStyleCombo"));
    // The order counts: index 0 is one scan for both covers and index 1 one cover at a time. The
    // change handler and set_cover_style go by the index, not by the item data.
    cover_style_combo->addItem(tr("Both covers in one scan"), QStringLiteral("spread"));
    cover_style_combo->addItem(tr("One cover at a time"), QStringLiteral("separate"));
    cover_style_combo->setToolTip(tr("One cover at a time suits a book too large to lie open on the glass."));
    cover_style_combo->setCurrentIndex(project.cover_style == BookCoverStyle::separate ? 1 : 0);
    covers_row->addWidget(cover_style_combo);
    covers_row->addStretch(1);
    guide_text->addLayout(covers_row);
    // Numbers the rows 1 to 3. The texts stay empty here and are filled by update_setup_guide,
    // which depends on the cover style.
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        auto* badge = new QLabel(QString::number(i + 1), setup_guide);
        badge->setProperty("bookScanStepBadge", true);
        badge->setAlignment(Qt::AlignCenter);
        row->addWidget(badge, 0, Qt::AlignTop);
        auto* text = new QLabel(setup_guide);
        text->setProperty("bookScanStepText", true);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        guide_step_labels.push_back(text);
        guide_text->addLayout(row);
    }
    guide_text->addSpacing(4);
    guide_hint = new QLabel(tr("No cover to scan? Skip Cover measures the book from its first pages instead, and the "
                               "covers are left out of the PDF."),
                            setup_guide);
    guide_hint->setObjectName(QStringLiteral("bookScanGuideHint"));
    guide_hint->setWordWrap(true);
    guide_text->addWidget(guide_hint);
    guide_text->addStretch(1);
    guide_row->addLayout(guide_text, 1);
    column->addWidget(setup_guide);
    column->addStretch(1);

    auto* buttons = new QHBoxLayout();
    // All four buttons are created, but refresh_folder_state shows them in pairs: Start Over and
    // Continue for a folder with a readable book, Skip Cover and Scan Cover for the rest.
    start_over_button = new QPushButton(tr("Start Over..."), page);
    start_over_button->setObjectName(QStringLiteral("bookScanStartOverButton"));
    start_over_button->setAutoDefault(false);
    start_over_button->setToolTip(tr("Delete this folder's book scans and scan a new book here"));
    buttons->addWidget(start_over_button);
    buttons->addStretch(1);
    skip_cover_button = new QPushButton(tr("Skip Cover"), page);
    skip_cover_button->setObjectName(QStringLiteral("bookScanSkipCoverButton"));
    skip_cover_button->setAutoDefault(false);
    buttons->addWidget(skip_cover_button);
    cover_button = new QPushButton(tr("Scan Cover"), page);
    cover_button->setObjectName(QStringLiteral("bookScanCoverButton"));
    cover_button->setDefault(true);
    buttons->addWidget(cover_button);
    continue_button = new QPushButton(tr("Continue This Book"), page);
    continue_button->setObjectName(QStringLiteral("bookScanContinueButton"));
    buttons->addWidget(continue_button);
    column->addLayout(buttons);

    update_setup_guide();

    connect(cover_style_combo, &QComboBox::currentIndexChanged, this, [this](int index) {
        set_cover_style(index == 1 ? BookCoverStyle::separate : BookCoverStyle::spread);
    });
    connect(browse, &QPushButton::clicked, this, [this] {
        // absolutePath gives the parent, so for "/home/me/Book" the chooser opens in "/home/me".
        // That also works when the project folder has not been created yet.
        const QString start = QFileInfo(QDir::fromNativeSeparators(folder_edit->text().trimmed())).absolutePath();
        const QString chosen =
            QFileDialog::getExistingDirectory(this, tr("Choose Project Folder"), start, QFileDialog::ShowDirsOnly);
        if (!chosen.isEmpty()) {
            folder_edit->setText(QDir::toNativeSeparators(chosen));
        }
    });
    // textEdited reports typing and not setText, so the mark drops when the user changes a detail,
    // and refresh_folder_state then leaves a typed title alone.
    connect(title_edit, &QLineEdit::textEdited, this, [this] { details_from_folder = false; });
    connect(author_edit, &QLineEdit::textEdited, this, [this] { details_from_folder = false; });
    connect(folder_edit, &QLineEdit::textChanged, this, [this] {
        refresh_folder_state();
        refresh_disk_label();
    });
    connect(refresh, &QPushButton::clicked, this, [this] { refresh_devices(); });
    connect(system_dialog_check, &QCheckBox::toggled, this, [this](bool checked) {
        // A scan in flight keeps its session; the box is disabled meanwhile.
        if (scan_in_progress()) {
            return;
        }
        // The old session is destroyed with its connections. The new one starts closed, so the two
        // flags that described the old one are reset and the signals are connected again.
        session = checked ? create_dialog_scanner_session(this) : create_scanner_session(this);
        session_open = false;
        devices_changed_during_scan = false;
        connect_session();
        refresh_devices();
    });
    connect(device_combo, &QComboBox::currentIndexChanged, this, [this] {
        if (!session_open || scan_in_progress()) {
            return;
        }
        // project.device holds the id the session was opened with. Another choice closes that
        // session, and the next ensure_session_open opens the chosen scanner.
        if (device_combo->currentData().toString().toStdString() != project.device) {
            session_open = false;
            session->close();
        }
    });
    connect(start_over_button, &QPushButton::clicked, this, [this] { start_over(); });
    connect(continue_button, &QPushButton::clicked, this, [this] { continue_book(); });
    connect(cover_button, &QPushButton::clicked, this, [this] { start_cover_scan(); });
    connect(skip_cover_button, &QPushButton::clicked, this, [this] { skip_cover(); });

    stack->addWidget(page);
    // The selectors match the object names and the two dynamic properties set above, so renaming
    // one there drops its style without an error. The badges are 26 pixels square with a radius of
    // 13, which makes them round.
    append_themed_style(
        *page,
        QStringLiteral(
            "QFrame#bookScanSetupGuide { background: @panel_card_bg; border: 1px solid @panel_card_border; "
            "border-radius: 10px; }\n"
            "QFrame#bookScanSetupGuide QLabel, QFrame#bookScanSetupGuide QWidget#bookScanPlacementPicture { "
            "background: transparent; border: none; }\n"
            "QFrame#bookScanSetupGuide QLabel#bookScanGuideHeading { color: @text_bright; font-size: 22px; "
            "font-weight: 700; }\n"
            "QFrame#bookScanSetupGuide QLabel[bookScanStepText=\"true\"] { color: @text_bright; font-size: 15px; }\n"
            "QFrame#bookScanSetupGuide QLabel[bookScanStepBadge=\"true\"] { background: @accent; color: "
            "@text_on_accent; border-radius: 13px; font-size: 13px; font-weight: 700; min-width: 26px; max-width: "
            "26px; min-height: 26px; max-height: 26px; }\n"
            "QFrame#bookScanSetupGuide QLabel#bookScanGuideHint { color: @hint_text; font-size: 12px; }\n"
            "QLabel#bookScanFolderStatus, QLabel#bookScanSetupResult { background: @panel_inset_bg; border: 1px "
            "solid @panel_inset_border; border-left: 3px solid @accent; border-radius: 4px; padding: 5px 9px; }\n"
            "QPushButton#bookScanSkipCoverButton { min-height: 28px; padding: 4px 18px; }\n"
            "QPushButton#bookScanCoverButton, QPushButton#bookScanContinueButton { min-height: 28px; padding: 4px "
            "28px; font-weight: 700; }\n"
            "QPushButton#bookScanCoverButton:enabled, QPushButton#bookScanContinueButton:enabled { background: "
            "@primary_bg; border: 1px solid @primary_border; }\n"
            "QPushButton#bookScanCoverButton:enabled:hover, QPushButton#bookScanContinueButton:enabled:hover { "
            "background: @primary_hover_bg; }\n"));
}

// Fits the picture, the heading and the three steps to the cover style. Called again from
// set_cover_style whenever the style may have changed.
void BookScanDialog::update_setup_guide() {
    if (guide_heading == nullptr || placement_picture == nullptr) {
        return;
    }
    const bool separate = project.cover_style == BookCoverStyle::separate;
    placement_picture->cover_style = project.cover_style;
    placement_picture->update();
    guide_heading->setText(separate ? tr("Scan the covers first") : tr("Scan the cover first"));
    const QString texts[3] = {
        separate ? tr("Close the book and lay it on the glass with the front cover face down.")
                 : tr("Open the book and lay it face down on the glass."),
        separate ? tr("Press Scan Cover to scan the front cover.")
                 : tr("Fit the back cover, the spine and the front cover all on the glass."),
        separate ? tr("In the next step, turn the book over and scan the back cover.")
                 : tr("Press Scan Cover. Velmor measures the book from this scan."),
    };
    // Bounded by both the labels that exist and the three texts.
    for (std::size_t i = 0; i < guide_step_labels.size() && i < 3; ++i) {
        guide_step_labels[i]->setText(texts[i]);
    }
}

// Changes the style while no front cover is stored and no scan runs, since stored covers were
// taken for the old style. A refused change is undone in the box, and a call with the current
// style just brings the controls into line.
void BookScanDialog::set_cover_style(BookCoverStyle style) {
    if (style != project.cover_style && !project.cover.has_value() && !scan_in_progress()) {
        project.cover_style = style;
        showing_back_cover = false;
        app_settings().setValue(QStringLiteral("bookScan/coverStyle"),
                                style == BookCoverStyle::separate ? QStringLiteral("separate")
                                                                  : QStringLiteral("spread"));
    }
    if (cover_style_combo != nullptr) {
        // Without the blocker, setting the index would call this method again through the box's
        // change signal.
        const QSignalBlocker blocker(cover_style_combo);
        cover_style_combo->setCurrentIndex(project.cover_style == BookCoverStyle::separate ? 1 : 0);
    }
    update_setup_guide();
}

// The folder of the last book, or a folder under Documents when none is remembered.
QString BookScanDialog::default_project_folder() const {
    const QString last = app_settings().value(QStringLiteral("bookScan/lastFolder")).toString();
    if (!last.isEmpty()) {
        return QDir::fromNativeSeparators(last);
    }
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(tr("Velmor Book Scans"));
}

// Looks at the typed folder and offers what can be done with it: continue or start over for a
// readable book, a new book otherwise. It acts on the setup step and while the project has no
// folder of its own, because after that the box no longer decides where the book lives.
void BookScanDialog::refresh_folder_state() {
    if (folder_status == nullptr || continue_button == nullptr || step != Step::setup || !project.folder.empty()) {
        return;
    }
    const QString folder = folder_from_box(*folder_edit);
    // Dropped before the new look, so a folder without a readable book cannot leave the previous
    // one for start_over to delete.
    folder_book.reset();
    QString error;
    const bool manifest = holds_manifest(folder);
    if (manifest) {
        folder_book = load_book_project(folder, &error);
    }
    if (folder_book.has_value()) {
        // The count fills %n, by which tr picks the plural form; the title goes into %1
        // afterwards.
        const int count = book_scan_count(*folder_book);
        const QString title = book_title_text(*folder_book);
        folder_status->setText(
            folder_book->finished
                ? tr("This folder holds \"%1\" (%n scan(s)), ready to export. Continue This Book reviews and exports "
                     "it; Start Over deletes its scans so a new book can be scanned here.",
                     nullptr, count)
                      .arg(title)
                : tr("This folder holds \"%1\" (%n scan(s) so far). Continue This Book picks up where you stopped; "
                     "Start Over deletes its scans so a new book can be scanned here.",
                     nullptr, count)
                      .arg(title));
        // Fills empty fields, or replaces details that came from another folder. A title the user
        // typed is kept.
        if (title_edit->text().isEmpty() || details_from_folder) {
            title_edit->setText(QString::fromStdString(folder_book->title));
            author_edit->setText(QString::fromStdString(folder_book->author));
            details_from_folder = true;
        }
        const int device = device_combo->findData(QString::fromStdString(folder_book->device));
        if (device >= 0) {
            device_combo->setCurrentIndex(device);
        }
    } else {
        // Details borrowed from a saved book must not carry over into a new one.
        if (details_from_folder) {
            title_edit->clear();
            author_edit->clear();
            details_from_folder = false;
        }
        // A manifest that cannot be read still leaves the buttons for a new book, but
        // ensure_project_folder turns the folder away as long as book.json is there.
        folder_status->setText(manifest ? tr("This folder holds a book scan Velmor cannot read: %1").arg(error)
                                        : tr("A new book is saved in this folder."));
    }
    const bool book = folder_book.has_value();
    setup_guide->setVisible(!book);
    skip_cover_button->setVisible(!book);
    cover_button->setVisible(!book);
    start_over_button->setVisible(book);
    continue_button->setVisible(book);
    // Enter follows the visible button; a hidden one must not stay the default.
    cover_button->setDefault(!book);
    continue_button->setDefault(book);
}

void BookScanDialog::refresh_disk_label() {
    if (disk_label == nullptr) {
        return;
    }
    const QString path = QDir::fromNativeSeparators(folder_edit->text());
    // Asks for the volume of the parent folder, because the project folder itself may not exist
    // yet.
    const QStorageInfo volume(QFileInfo(path).absolutePath());
    if (path.isEmpty() || !volume.isValid() || !volume.isReady()) {
        disk_label->clear();
        return;
    }
    const qint64 bytes = volume.bytesAvailable();
    // Divides by 1024 three times over: 5368709120 bytes are shown as 5.0.
    const QString gb = QLocale().toString(static_cast<double>(bytes) / 1073741824.0, 'f', 1);
    // From 2147483648 bytes, twice 1024 cubed, the plain text is used; one byte less brings the
    // low space text.
    disk_label->setText(bytes > 2147483647LL
                            ? tr("Free space: %1 GB. A color book at 300 dpi needs about 2 to 4 GB of scans.").arg(gb)
                            : tr("Low disk space: %1 GB free. A color book at 300 dpi needs about 2 to 4 GB of scans.")
                                  .arg(gb));
}

// A changed text sets off the box's signal, which refreshes the folder state and the disk label.
void BookScanDialog::set_project_folder(const QString& folder) {
    folder_edit->setText(QDir::toNativeSeparators(folder));
}

// Sets the project too, because ensure_project_folder does not read the box again once the folder
// is fixed.
void BookScanDialog::set_title(const QString& title) {
    title_edit->setText(title);
    project.title = title.toStdString();
}

// Fixes the book's folder, title and author at the first scan; later calls return at once and no
// longer read the boxes. On failure it shows the reason and leaves project.folder empty, so the
// next try starts afresh.
bool BookScanDialog::ensure_project_folder() {
    if (!project.folder.empty()) {
        return true;
    }
    const QString folder = folder_from_box(*folder_edit);
    if (folder.isEmpty()) {
        show_scan_error(tr("Choose a project folder first."));
        return false;
    }
    // A new book would write its own manifest here, so a folder that already holds one is refused,
    // readable or not.
    if (holds_manifest(folder)) {
        show_scan_error(
            tr("That folder already holds a book scan. Continue it, start over, or choose another folder."));
        return false;
    }
    // mkpath creates the book folder and "scans" in one call and also succeeds when they exist.
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("scans")))) {
        show_scan_error(tr("The project folder %1 could not be created.").arg(QDir::toNativeSeparators(folder)));
        return false;
    }
    // Stored as an absolute path, so a later change of the current directory does not move the
    // book.
    project.folder = QFileInfo(folder).absoluteFilePath().toStdString();
    project.title = title_edit->text().trimmed().toStdString();
    project.author = author_edit->text().trimmed().toStdString();
    app_settings().setValue(QStringLiteral("bookScan/lastFolder"),
                            QDir::toNativeSeparators(QString::fromStdString(project.folder)));
    return true;
}

// Empties what was derived from the open book's scans. Needed whenever the project is replaced or
// its files are deleted, or entries of the old book could be taken for those of the new one.
void BookScanDialog::clear_book_caches() {
    thumbnails.clear();
    small_scans.clear();
    scan_views.clear();
    view_order.clear();
    upright_key.clear();
}

// Reads the book again from disk and makes it the current project. Loading and opening the scanner
// come before anything is replaced, so a failure leaves the present project in place.
void BookScanDialog::continue_book() {
    if (scan_in_progress() || step != Step::setup) {
        return;
    }
    const QString folder = folder_from_box(*folder_edit);
    QString error;
    std::optional<BookProject> loaded = load_book_project(folder, &error);
    if (!loaded.has_value()) {
        show_scan_error(error);
        refresh_folder_state();
        return;
    }
    // An unfinished book without pages goes on at the step that checks the book, so the scanner
    // must open now. With pages, or a finished book, the opening waits until it is needed.
    const bool needs_scanner = loaded->scans.empty() && !loaded->finished;
    if (needs_scanner && !ensure_session_open(true)) {
        return;
    }
    const QString device = device_combo->currentData().toString();
    project = std::move(*loaded);
    // The scanner chosen in the box wins over the saved one. It has to be set again here, as
    // ensure_session_open noted it in the project that was just replaced.
    if (!device.isEmpty()) {
        project.device = device.toStdString();
    }
    const QString title = title_edit->text().trimmed();
    // An empty title box keeps the saved title. The author is taken as it stands, so clearing that
    // box clears the saved author.
    if (!title.isEmpty()) {
        project.title = title.toStdString();
    }
    project.author = author_edit->text().trimmed().toStdString();
    clear_book_caches();
    grayscale_checked = !project.scans.empty();
    editing_cover = false;
    showing_back_cover = false;
    picked_scans.clear();
    shown_scan.reset();
    pick_anchor = -1;
    folder_book.reset();
    app_settings().setValue(QStringLiteral("bookScan/lastFolder"),
                            QDir::toNativeSeparators(QString::fromStdString(project.folder)));
    save_project_quietly();
    // A finished book opens at the review, one with 12 page scans at the scanning step, and one
    // with none at the check of the book.
    go_to(project.finished ? Step::review : (project.scans.empty() ? Step::check_book : Step::scan_pages));
}

// Deletes the scans of the book in the typed folder after a question and leaves the folder ready
// for a new one.
void BookScanDialog::start_over() {
    if (scan_in_progress() || step != Step::setup || !folder_book.has_value()) {
        return;
    }
    // A copy, because refresh_folder_state resets folder_book. The question and the deletion have
    // to speak of the same book.
    const BookProject book = *folder_book;
    const QString question =
        tr("Delete the %n scan(s) of \"%1\" in %2 and start a new book there? Other files in the folder, such as an "
           "exported PDF, are kept. This cannot be undone.",
           nullptr, book_scan_count(book))
            .arg(book_title_text(book), QDir::toNativeSeparators(QString::fromStdString(book.folder)));
    // No is the default, so a stray Enter deletes nothing.
    if (show_warning_message(this, dialog_title(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
                             QStringLiteral("bookScanStartOverMessageBox")) != QMessageBox::Yes) {
        return;
    }
    release_scan_details();
    // False keeps the folder itself, as the new book goes there.
    const int kept = delete_book_project_files(book, false);
    clear_book_caches();
    // Looks again at what is left. With the manifest gone the page offers a new book; if it stayed
    // and can be read, the old one is still offered.
    refresh_folder_state();
    if (kept > 0) {
        show_scan_error(tr("%n file(s) of the book could not be deleted and stay in the folder.", nullptr, kept));
    }
}

// Saves without a message box, since it runs in the middle of other actions and while the window
// closes. A failure goes to last_error and the status line. Without a folder there is nowhere to
// save yet.
void BookScanDialog::save_project_quietly() {
    if (project.folder.empty()) {
        return;
    }
    try {
        save_book_project(project);
    } catch (const std::exception& error) {
        last_error = QString::fromUtf8(error.what());
        if (status_label != nullptr) {
            status_label->setText(last_error);
        }
    }
}

// The project is saved first, so the folder shows the book's current state.
void BookScanDialog::open_book_folder() {
    save_project_quietly();
    const QString folder = QString::fromStdString(project.folder);
    if (folder.isEmpty() || !QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        show_scan_error(tr("The book folder %1 could not be opened.").arg(QDir::toNativeSeparators(folder)));
    }
}

// Puts the wizard back to its start for another book, with the same scanner and the same folder
// text. State of the last book must be reset here by hand, because the dialog and its session live
// on; a new member that belongs to one book needs a line here too.
void BookScanDialog::start_next_book(const QString& message) {
    // Both are read before the project is replaced, which would lose them.
    const QString folder = QString::fromStdString(project.folder);
    const std::string device = project.device;
    project = new_book_project();
    if (!device.empty()) {
        project.device = device;
    }
    folder_book.reset();
    details_from_folder = false;
    scan_kind = 0;
    rescan_index = -1;
    scanning_back_cover = false;
    cancel_requested = false;
    devices_changed_during_scan = false;
    retried_after_device_loss = false;
    pending_request = ScanRequest{};
    editing_cover = false;
    showing_back_cover = false;
    picked_scans.clear();
    shown_scan.reset();
    pick_anchor = -1;
    typed_tilt_target.reset();
    strip_keys.clear();
    last_error.clear();
    grayscale_checked = false;
    clear_book_caches();
    upright = UprightPreview{};
    capture.dpi = 300;
    capture.color = ScanColorMode::color;
    instruction_text.clear();
    at_next_pages = false;
    {
        const bool was = std::exchange(updating, true);
        if (status_label != nullptr) {
            status_label->clear();
        }
        title_edit->clear();
        author_edit->clear();
        updating = was;
    }
    updating = false;
    // The style is already the project's, so this call just sets the box and the guide to it.
    set_cover_style(project.cover_style);
    // Comes before the device and folder calls, as both go by the step: refresh_folder_state
    // returns on a step other than setup, and apply_devices prefers the user's choice in the box
    // there.
    go_to(Step::setup);
    // What the scanner can do is read again when ensure_session_open next opens it.
    capabilities = ScannerCapabilities{};
    scanner_present = true;
    refresh_devices();
    {
        // The two calls below do the refresh. With the signal on as well, a changed text would
        // load the book in the folder twice.
        const QSignalBlocker blocker(folder_edit);
        folder_edit->setText(QDir::toNativeSeparators(folder));
    }
    refresh_folder_state();
    refresh_disk_label();
    setup_result->setText(message);
    setup_result->setVisible(!message.isEmpty());
    title_edit->setFocus();
}

// The buttons and the window's close box end here through reject. The scan is cancelled and the
// listening stopped before the base class closes the window.
void BookScanDialog::done(int result) {
    if (scan_in_progress() && session) {
        session->cancel();
    }
    if (session) {
        session->set_scan_button_listening(false);
    }
    if (listening_for_button) {
        listening_for_button = false;
        scanner_log(QStringLiteral("the window closed: stopped listening for the scanner's scan button"));
    }
    // On the setup step no book is being worked on, so there is nothing to write.
    if (step != Step::setup) {
        save_project_quietly();
    }
    QDialog::done(result);
}

// Keeps the text in last_error as well, so it outlives the message box.
void BookScanDialog::show_scan_error(const QString& text) {
    last_error = text;
    (void)show_warning_message(this, dialog_title(), text, QMessageBox::Ok, QMessageBox::Ok,
                               QStringLiteral("bookScanErrorMessageBox"));
}

// ---- Scanner and capture controls.

void BookScanDialog::connect_session() {
    if (!session) {
        return;
    }
    // The connections belong to this one session object and vanish with it, so this method has to
    // run after each replacement of the session.
    ScannerSession* current = session.get();
    connect(current, &ScannerSession::finished, this, [this](const ScanResult& result) { scan_finished(result); });
    connect(current, &ScannerSession::progress, this, [this](int percent) {
        if (progress_bar != nullptr) {
            // The first percent value ends the busy display that a start with the range 0 to 0 set
            // up.
            progress_bar->setRange(0, 100);
            progress_bar->setValue(percent);
        }
    });
    connect(current, &ScannerSession::scan_button_pressed, this,
            [this](const QString& id) { scanner_button_pressed(id); });
    connect(current, &ScannerSession::status_message, this, [this](const QString& text) {
        if (status_label != nullptr) {
            status_label->setText(text);
        }
    });
    connect(current, &ScannerSession::devices_changed, this,
            [this](const QList<ScannerDeviceInfo>& devices) { devices_changed(devices); });
}

// Lists the scanners again. An idle session is closed first and opened anew when needed; one with
// a running scan is left open.
void BookScanDialog::refresh_devices() {
    if (device_combo == nullptr) {
        return;
    }
    if (session) {
        if (!scan_in_progress() && session_open) {
            session_open = false;
            session->close();
        }
        apply_devices(session->devices());
        return;
    }
    device_combo->clear();
    // The empty id marks an entry that is not a scanner.
    device_combo->addItem(tr("Scanning is not available here"), QString());
    cover_button->setEnabled(false);
}

// Rebuilds the device box from a new list and works out whether the book's scanner is still there.
// Called for a manual refresh and for changes the session reports.
void BookScanDialog::apply_devices(const QList<ScannerDeviceInfo>& devices) {
    const QString project_device = QString::fromStdString(project.device);
    // After the setup step the book's scanner stays selected; on that step the user's present
    // choice does.
    const QString keep = step != Step::setup && !project_device.isEmpty() ? project_device
                                                                            : device_combo->currentData().toString();
    {
        // clear() and addItem change the current index, which would run the box's handler and
        // could close an open session.
        const bool was_blocked = device_combo->blockSignals(true);
        device_combo->clear();
        for (const ScannerDeviceInfo& device : devices) {
            device_combo->addItem(device.name, device.id);
        }
        if (devices.isEmpty()) {
            device_combo->addItem(tr("No scanner found"), QString());
        }
        int index = device_combo->findData(keep);
        // The kept choice may have gone from the list; the book's scanner is tried next, and
        // failing that the first entry stays selected.
        if (index < 0 && !project_device.isEmpty()) {
            index = device_combo->findData(project_device);
        }
        if (index >= 0) {
            device_combo->setCurrentIndex(index);
        }
        device_combo->blockSignals(was_blocked);
    }
    cover_button->setEnabled(!devices.isEmpty() && !scan_in_progress());
    skip_cover_button->setEnabled(!devices.isEmpty());
    const QString tip =
        devices.isEmpty() ? tr("Switch on or connect a scanner. This list updates when one appears.") : QString();
    cover_button->setToolTip(tip);
    device_combo->setToolTip(tip);

    // On the setup step, or before the book has a scanner, nothing can be missing. Otherwise the
    // id has to appear in the list.
    bool present = step == Step::setup || project_device.isEmpty();
    if (!present) {
        present = std::any_of(devices.begin(), devices.end(),
                              [&](const ScannerDeviceInfo& device) { return device.id == project_device; });
    }
    const QString gone = tr("The scanner is switched off or disconnected. Switch it on to keep scanning.");
    if (status_label != nullptr) {
        // Compares with the text itself, so that the return of the scanner clears this message and
        // leaves others standing.
        if (present && status_label->text() == gone) {
            status_label->clear();
        } else if (!present) {
            status_label->setText(gone);
        }
    }
    // The capture controls are refreshed when the scanner goes or returns, not at each report of
    // the same state.
    if (present == scanner_present) {
        return;
    }
    scanner_present = present;
    if (resolution_combo != nullptr) {
        resolution_combo->setEnabled(scanner_present && capabilities.applies_settings);
        color_combo->setEnabled(scanner_present && capabilities.applies_settings);
    }
    refresh_capture_controls();
}

// An open session may belong to a scanner that has changed, so an idle one is closed and the next
// scan opens a fresh one.
void BookScanDialog::devices_changed(const QList<ScannerDeviceInfo>& devices) {
    apply_devices(devices);
    if (scan_in_progress()) {
        // A running scan cannot lose its session, so the change is noted and scan_finished does
        // the closing.
        devices_changed_during_scan = session_open;
    } else if (session_open) {
        session_open = false;
        session->close();
    }
    update_scanner_button();
}

// Opens the chosen scanner unless a session is open already, then takes over what it can do. With
// report false a failure stays silent, which the retry and the early opening for the scan button
// rely on.
bool BookScanDialog::ensure_session_open(bool report) {
    if (!session) {
        if (report) {
            show_scan_error(tr("Scanning is not available here."));
        }
        return false;
    }
    if (session_open) {
        return true;
    }
    const QString project_device = QString::fromStdString(project.device);
    // The same choice as in apply_devices: the book's scanner after the setup step, the box on it.
    const QString id = step != Step::setup && !project_device.isEmpty() ? project_device
                                                                          : device_combo->currentData().toString();
    QString error;
    if (!session->open(id, &error)) {
        if (report) {
            show_scan_error(error.isEmpty() ? tr("The scanner could not be opened.") : error);
            // The hint is left out when the system dialog is already in use.
            if (!system_dialog_check->isChecked() && status_label != nullptr) {
                status_label->setText(tr("Try \"Use the system scan dialog for each scan\" in step 1."));
            }
        }
        return false;
    }
    session_open = true;
    const QList<int> old_resolutions = capabilities.resolutions;
    capabilities = session->capabilities();
    project.device = id.toStdString();
    app_settings().setValue(QStringLiteral("bookScan/deviceId"), id);
    scanner_present = true;
    const QList<int>& offered = capabilities.resolutions;
    // A reopened scanner may offer other resolutions than before. The project's value and the one
    // picked for the shown scan move to the nearest offered, and the lists are filled again.
    if (step != Step::setup && offered != old_resolutions) {
        if (!offered.isEmpty() && !offered.contains(project.capture_dpi)) {
            const int old_dpi = project.capture_dpi;
            project.capture_dpi = nearest_offered_dpi(old_dpi);
            if (status_label != nullptr) {
                status_label->setText(tr("The scanner does not offer %1 dpi now; scanning at %2 dpi.")
                                          .arg(old_dpi)
                                          .arg(project.capture_dpi));
            }
        }
        if (!offered.isEmpty() && !offered.contains(capture.dpi)) {
            capture.dpi = nearest_offered_dpi(capture.dpi);
        }
        fill_resolution_combo();
        refresh_capture_controls();
    }
    update_scanner_button();
    // Whether the scanner or its dialog sets the resolution depends on session_open, so the
    // controls are brought up to date even when the list of resolutions is the same.
    if (step == Step::scan_pages) {
        refresh_capture_controls();
    }
    return true;
}

// session_open turns false before close(), so code that runs during the closing does not take the
// session for open. The other places that close it keep the same order.
void BookScanDialog::drop_session() {
    if (session_open) {
        session_open = false;
        session->close();
    }
}

// Sends a prepared request to the session, which must be open. The caller sets scan_kind and the
// buttons beforehand, because the result is handled from them.
void BookScanDialog::start_session_scan(const ScanRequest& request) {
    // The running scan keeps its session: the box that replaces it waits.
    system_dialog_check->setEnabled(false);
    // Kept for a retry after a lost device and for scan_finished, which reads the color and the
    // fallback resolution from it.
    pending_request = request;
    // Reset for each new request, which gives every scan its own single retry.
    retried_after_device_loss = false;
    session->start_scan(pending_request);
}

// Closes the session, opens it again without messages and repeats the stored request. True means
// the scan is running again and another result will follow; false leaves the lost scan for
// scan_finished to report.
bool BookScanDialog::retry_after_device_loss() {
    // The session opened below is newer than the noted change, so scan_finished must not close it
    // on that account.
    devices_changed_during_scan = false;
    drop_session();
    if (!ensure_session_open(false)) {
        return false;
    }
    // Set after the reopening, so a second loss during the repeated scan is reported as an error
    // and not retried.
    retried_after_device_loss = true;
    ScanRequest again = pending_request;
    // Page scans (2) and page rescans (3) take what the reopened scanner
    // offers; cover scans (1) and cover rescans (4) keep their resolution.
    if (scan_kind == 2 || scan_kind == 3) {
        again.dpi = nearest_offered_dpi(again.dpi);
    }
    if (status_label != nullptr) {
        status_label->setText(tr("Reconnected to the scanner. Scanning again..."));
    }
    session->start_scan(again);
    return true;
}

// Works out whether the wizard listens to the scanner's own button. That takes a session with such
// a button, the scanning step, a visible window, a scanner that is present and a ticked box. Call
// it after a change to one of these.
void BookScanDialog::update_scanner_button() {
    if (scanner_button_check == nullptr) {
        return;
    }
    bool listening = false;
    if (!session) {
        scanner_button_check->hide();
    } else {
        scanner_button_check->setVisible(session->has_scan_button());
        listening = session->has_scan_button() && step == Step::scan_pages && isVisible() && scanner_present &&
                    scanner_button_check->isChecked();
        session->set_scan_button_listening(listening);
    }
    // The session is told at each call, but the log gets a line just when the state turns.
    if (listening != listening_for_button) {
        listening_for_button = listening;
        scanner_log(listening ? QStringLiteral("the scanning step listens for the scanner's scan button")
                              : QStringLiteral("the scanning step stopped listening for the scanner's scan button"));
    }
    // The hint about the button depends on listening_for_button, so it is refreshed after that is
    // set.
    show_instruction();
}

void BookScanDialog::show_instruction() {
    if (instruction_label == nullptr || scanner_button_hint == nullptr) {
        return;
    }
    instruction_label->setText(instruction_text);
    scanner_button_hint->setVisible(at_next_pages && listening_for_button);
}

// Opens the scanner ahead of the first scan when its button is wanted, so presses can be heard on
// arrival at the step. A failure stays silent, and the Scan button tries again with messages.
void BookScanDialog::prepare_scanner_button() {
    if (step == Step::scan_pages && session && !session_open && !scan_in_progress() && scanner_present &&
        scanner_button_check != nullptr && scanner_button_check->isChecked()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        (void)ensure_session_open(false);
        QApplication::restoreOverrideCursor();
    }
    // ensure_session_open has made this call when it opened a session; here it covers the cases
    // where none was opened.
    update_scanner_button();
}

// Treats a press on the scanner like a click on Scan, once the tests have passed. They mirror what
// would stop a user from clicking, and a dropped press leaves its reason in the log.
void BookScanDialog::scanner_button_pressed(const QString& device_id) {
    const auto drop = [](const QString& reason) {
        scanner_log(QStringLiteral("scan button press dropped: ") + reason);
    };
    if (step != Step::scan_pages || !listening_for_button) {
        drop(QStringLiteral("the scanning step is not listening"));
        return;
    }
    const QString device = QString::fromStdString(project.device);
    // Ids are compared without regard to case. A project without a scanner accepts a press from
    // whichever one sent it.
    if (!device.isEmpty() && device.compare(device_id, Qt::CaseInsensitive) != 0) {
        drop(QStringLiteral("it came from another scanner (%1)").arg(device_id));
        return;
    }
    if (scan_in_progress()) {
        drop(QStringLiteral("a scan is running"));
        return;
    }
    if (!isVisible() || scan_button == nullptr || !scan_button->isVisible() || !scan_button->isEnabled()) {
        drop(QStringLiteral("the Scan button is not available now"));
        return;
    }
    // An open modal dialog would keep the user from clicking Scan, so it stops the scanner's
    // button as well.
    if (QApplication::activeModalWidget() != nullptr) {
        drop(QStringLiteral("a dialog is open"));
        return;
    }
    // A press 1499 ms after the last accepted press or finished scan is dropped; one at 1500 ms
    // passes. Before the timer has ever started there is nothing to compare with.
    if (since_last_scan.isValid() && since_last_scan.elapsed() <= 1499) {
        drop(QStringLiteral("it came %1 ms after the last press or scan (under %2 ms counts as a double)")
                 .arg(since_last_scan.elapsed())
                 .arg(1500));
        return;
    }
    scanner_log(QStringLiteral("scan button press accepted: scanning the next pages"));
    // Restarted at the press as well as at the end of a scan, so a bounce is also caught when the
    // scan could not start.
    since_last_scan.restart();
    start_page_scan();
}

// An offered value, or an unknown list, returns dpi unchanged. On a tie the earlier entry stays:
// 300 with 200 and 400 on offer, in that order, gives 200.
int BookScanDialog::nearest_offered_dpi(int dpi) const {
    const QList<int>& offered = capabilities.resolutions;
    if (offered.isEmpty() || offered.contains(dpi)) {
        return dpi;
    }
    int best = offered.front();
    for (const int value : offered) {
        if (std::abs(value - dpi) < std::abs(best - dpi)) {
            best = value;
        }
    }
    return best;
}

// Fills a resolution box and selects dpi or the closest match. Without a list from the scanner it
// shows five common values.
void BookScanDialog::fill_resolution_items(QComboBox* combo, int dpi) {
    if (combo == nullptr) {
        return;
    }
    const bool was = std::exchange(updating, true);
    QList<int> values = capabilities.resolutions;
    if (values.isEmpty()) {
        values = {150, 200, 300, 400, 600};
    }
    // The items are rebuilt when they differ from the wanted values and otherwise left alone.
    bool same = combo->count() == values.size();
    for (int i = 0; same && i < combo->count(); ++i) {
        same = combo->itemData(i).toInt() == values[i];
    }
    if (!same) {
        combo->clear();
        for (const int value : values) {
            combo->addItem(tr("%1 dpi").arg(value), value);
        }
    }
    // Tries the exact value, then the nearest offered, then 300, then the first item. With the
    // built-in list 250 ends at 300, because nearest_offered_dpi has no offered values to compare
    // and returns 250 again.
    int index = combo->findData(dpi);
    if (index < 0) {
        index = combo->findData(nearest_offered_dpi(dpi));
    }
    if (index < 0) {
        index = combo->findData(300);
    }
    combo->setCurrentIndex(std::max(index, 0));
    combo->setEnabled(capabilities.applies_settings && scanner_present);
    // Puts back the earlier value instead of false, as refresh_capture_controls calls this while
    // it has updating raised itself.
    updating = was;
}

void BookScanDialog::fill_resolution_combo() { fill_resolution_items(resolution_combo, project.capture_dpi); }

// Shows one of two sets of settings in the same controls: those for rescanning the shown scan,
// kept in capture, or those for the next scans, kept in the project. Notes and tool tips follow
// the same choice.
void BookScanDialog::refresh_capture_controls() {
    if (scanning_resolution_combo == nullptr) {
        return;
    }
    const bool was = std::exchange(updating, true);
    const int count = static_cast<int>(project.scans.size());
    // True while a page scan is shown and no cover is edited. The pointer below is null otherwise,
    // so it may be used under this condition alone.
    const bool editing = !editing_cover && shown_scan.has_value() && count > 0;
    const BookScanEntry* scan =
        editing ? &project.scans[static_cast<std::size_t>(std::clamp(*shown_scan, 0, count - 1))] : nullptr;
    const int dpi = editing ? capture.dpi : project.capture_dpi;
    const ScanColorMode color = editing ? capture.color : project.capture_color;
    const bool book_area = editing ? capture.book_area : project.book_area;
    fill_resolution_items(scanning_resolution_combo, dpi);
    scanning_color_combo->setCurrentIndex(color == ScanColorMode::gray ? 1 : 0);
    const bool settable = capabilities.applies_settings && scanner_present;
    scanning_resolution_combo->setEnabled(settable);
    scanning_color_combo->setEnabled(settable);
    scanning_form->setRowVisible(scanning_resolution_combo, !editing_cover);
    scanning_form->setRowVisible(scanning_color_combo, !editing_cover);
    scanning_area_combo->setCurrentIndex(book_area ? 0 : 1);
    scanning_area_combo->setEnabled(!scan_in_progress());
    const BookScanMode pages = editing ? scan->mode : project.scan_mode;
    // The choice between book area and whole glass needs a measured area. The row therefore shows
    // for two-page scans, on a scanner that accepts an area, with the covers taken in one scan and
    // a width and height above zero.
    scanning_form->setRowVisible(scanning_area_combo, !editing_cover && pages == BookScanMode::two_pages &&
                                                          capabilities.accepts_area &&
                                                          project.cover_style != BookCoverStyle::separate &&
                                                          project.area_inches.has_value() &&
                                                          project.area_inches->width > 0.0 &&
                                                          project.area_inches->height > 0.0);
    QString note;
    if (editing_cover) {
        note.clear();
    } else if (!capabilities.applies_settings && session_open) {
        note = tr("The scan dialog sets the resolution and mode for each scan.");
    } else if (editing) {
        // Rounded before it is shown and compared: a stored 299.7 counts as 300 and does not look
        // like a changed setting.
        const int scanned = static_cast<int>(std::lround(scan->dpi));
        note = scan->color == ScanColorMode::gray ? tr("Scanned at %1 dpi in grayscale.").arg(scanned)
                                                  : tr("Scanned at %1 dpi in color.").arg(scanned);
        if (capture.dpi != scanned || capture.color != scan->color) {
            note += QLatin1Char(' ') + tr("Rescan This Scan scans it again with the settings above.");
        }
    }
    capture_note->setText(note);
    capture_note->setVisible(!note.isEmpty());
    const QString dialog_sets = tr("The scan dialog sets the resolution and mode for each scan.");
    // Without an open session the capabilities say nothing about a dialog, so the tool tips then
    // describe the wizard's own settings.
    const bool dialog_chooses = !capabilities.applies_settings && session_open;
    if (editing) {
        // The distance from the start of the list plus one: the scan at index 4 is called scan 5.
        const int number = static_cast<int>(scan - project.scans.data()) + 1;
        const QString tail = QLatin1Char(' ') + tr("The scan changes only when it is scanned again, and the next "
                                                   "scans keep their setting.");
        scanning_resolution_combo->setToolTip(
            dialog_chooses ? dialog_sets : tr("The resolution Rescan This Scan uses for scan %1.").arg(number) + tail);
        scanning_color_combo->setToolTip(
            dialog_chooses ? dialog_sets
                           : tr("Color or grayscale for Rescan This Scan on scan %1.").arg(number) + tail);
        scanning_area_combo->setToolTip(tr("How much of the glass Rescan This Scan takes for scan %1.").arg(number) +
                                        tail);
    } else {
        scanning_resolution_combo->setToolTip(
            dialog_chooses ? dialog_sets : tr("The resolution of the next scans. Earlier scans keep their own."));
        scanning_color_combo->setToolTip(
            dialog_chooses ? dialog_sets
                           : tr("Scan the next pages in color or grayscale. Earlier scans keep their own."));
        scanning_area_combo->setToolTip(tr("How much of the glass the next scans take. Choose Whole glass for pages "
                                           "that reach past the book area. Earlier scans keep their own."));
    }
    updating = was;
}

// Stores what the controls show, either for the rescan of the picked scan or for the next scans.
// The project is saved in the second case, since capture is not part of it.
void BookScanDialog::capture_controls_changed() {
    int dpi = scanning_resolution_combo->currentData().toInt();
    // A box without a current item gives 0, which is replaced by 300.
    if (dpi < 1) {
        dpi = 300;
    }
    const bool gray = scanning_color_combo->currentIndex() == 1;
    const bool area_row = scanning_form->isRowVisible(scanning_area_combo);
    const bool book_area = scanning_area_combo->currentIndex() == 0;
    if (editing_picked_scan()) {
        capture.dpi = dpi;
        capture.color = gray ? ScanColorMode::gray : ScanColorMode::color;
        // A hidden row shows a value the user could not choose, so the stored area is left as it
        // is.
        if (area_row) {
            capture.book_area = book_area;
        }
    } else {
        project.capture_dpi = dpi;
        project.capture_color = gray ? ScanColorMode::gray : ScanColorMode::color;
        if (area_row) {
            project.book_area = book_area;
        }
        // With grayscale chosen, the suggestion to switch to it has no more use.
        if (gray) {
            grayscale_hint->hide();
            grayscale_switch->hide();
        }
        save_project_quietly();
    }
    // The note and the tool tips depend on the values just stored.
    refresh_capture_controls();
}

}  // namespace velmor::ui
