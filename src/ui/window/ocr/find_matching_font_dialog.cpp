/*
 * Runs the dialog that compares a piece of image text with the installed fonts and returns the
 * face the user picks. A single run object holds the widgets, the search state and the candidates.
 * A search stays on the call stack while it processes events, so a click on Stop or closing the
 * dialog arrives in the middle of it and is passed on through an atomic flag. The busy flag keeps
 * the other actions from starting or accepting meanwhile. Results are stored first and then
 * listed, each list item holding its index into them.
 */
#include "ui/window/ocr/find_matching_font_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/fonts/font_match.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/fonts/font_match_run.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/ui_text_size.h"

namespace velmor::ui {
namespace {

constexpr const char* kContext = "velmor::ui::FindMatchingFontDialog";

QString text(const char* source) { return QCoreApplication::translate(kContext, source); }

// The text drawn in the candidate's face, tinted with the theme's text colour.
QIcon candidate_icon(const FontMatchCandidate& candidate, const QString& searched) {
    // Draws with the candidate's own tracking, so the sample is spaced as the match found it. A
    // face that cannot be rendered, or that leaves no ink, gives an empty icon and the list item
    // shows its label only.
    const std::optional<FontMatchInk> ink = render_font_match_text(
        FontMatchFace{candidate.family, candidate.style}, searched, 80, candidate.tracking);
    if (!ink) {
        return {};
    }
    const std::optional<FontMatchBox> box = font_match_ink_box(*ink, 0.02F);
    if (!box || box->width() <= 0 || box->height() <= 0) {
        return {};
    }
    const QColor color = theme().text_primary;
    QImage image(box->width(), box->height(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The ink is one flat array of rows, so a pixel of the cropped image has to be shifted by
        // the box's corner. With an ink width of 100, top 5 and left 10, the image's pixel (0, 0)
        // reads value 5 * 100 + 10 = 510.
        const std::size_t source_row = static_cast<std::size_t>(box->top + y) * static_cast<std::size_t>(ink->width);
        for (int x = 0; x < image.width(); ++x) {
            const float coverage = ink->values[source_row + static_cast<std::size_t>(box->left + x)];
            // Coverage scales only the alpha, since this format holds colours that are not
            // premultiplied. For an opaque colour, coverage 0.5 gives 127.5, rounded to 128. The
            // clamp keeps values outside 0 to 1 from leaving the alpha range.
            const int alpha = static_cast<int>(std::lround(color.alpha() * std::clamp(coverage, 0.0F, 1.0F)));
            row[x] = qRgba(color.red(), color.green(), color.blue(), alpha);
        }
    }
    // The height matches the 40 pixels of the result list's icon size; change both together.
    return QIcon(QPixmap::fromImage(image.scaledToHeight(40, Qt::SmoothTransformation)));
}

// State of one dialog run. The widgets belong to the dialog, which is a local of run(), so the raw
// pointers to them are valid only while run() is executing.
class FindMatchingFontRun {
public:
    explicit FindMatchingFontRun(const FindMatchingFontContext& context) : context_(context) {}

    std::optional<FindMatchingFontChoice> run(QWidget* parent) {
        QDialog dialog(parent);
        dialog_ = &dialog;
        // The order matters: show_preview() needs the label and the check box that build()
        // creates, and connecting last keeps the restored check state from being written back to
        // the settings.
        build();
        show_preview();
        connect_signals();
        const QSize hint = dialog.sizeHint();
        dialog.resize(std::max(hint.width(), ui_text_length(640)), std::max(hint.height(), ui_text_length(680)));
        remember_dialog_position(dialog);
        edit_->setFocus();
        const int answer = exec_dialog(dialog);
        // Marks the dialog as over; read_text() tests this pointer before it touches a widget.
        dialog_ = nullptr;
        if (answer != QDialog::Accepted) {
            return std::nullopt;
        }
        // The list can still be read here, because the dialog is destroyed only when this function
        // returns.
        QListWidgetItem* item = list_->currentItem();
        if (item == nullptr || list_->currentRow() < 0 ||
            list_->currentRow() >= static_cast<int>(candidates_.size())) {
            return std::nullopt;
        }
        // The item's stored index, not its row, names the candidate. It is checked against the
        // current results before use.
        const int index = item->data(Qt::UserRole).toInt();
        if (index < 0 || index >= static_cast<int>(candidates_.size())) {
            return std::nullopt;
        }
        const FontMatchCandidate& picked = candidates_[static_cast<std::size_t>(index)];
        // The size is rounded to whole pixels and kept at 1 or more: 23.6 gives 24, 0.3 gives 1.
        return FindMatchingFontChoice{picked.family, picked.style,
                                      std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(picked.pixel_size)))};
    }

private:
    void build() {
        QDialog& dialog = *dialog_;
        dialog.setObjectName(QStringLiteral("findMatchingFontDialog"));
        dialog.setWindowTitle(text("Find Matching Font"));
        auto* layout = new QVBoxLayout(&dialog);

        auto* intro = new QLabel(text("Type the text the selection shows. Velmor draws it in each installed font and "
                                      "lists the closest ones first."),
                                 &dialog);
        intro->setObjectName(QStringLiteral("findMatchingFontIntroLabel"));
        intro->setWordWrap(true);
        layout->addWidget(intro);

        preview_ = new QLabel(&dialog);
        preview_->setObjectName(QStringLiteral("findMatchingFontSelectionPreview"));
        preview_->setAlignment(Qt::AlignCenter);
        preview_->setMinimumHeight(40);
        layout->addWidget(preview_);

        auto* form = new QFormLayout;
        auto* text_row = new QHBoxLayout;
        edit_ = new QLineEdit(&dialog);
        edit_->setObjectName(QStringLiteral("findMatchingFontTextEdit"));
        edit_->setPlaceholderText(text("The text in the selection"));
        edit_->setMinimumWidth(ui_text_length(260));
        text_row->addWidget(edit_, 1);
        read_ = new QPushButton(text("Read Text"), &dialog);
        read_->setObjectName(QStringLiteral("findMatchingFontReadTextButton"));
        // Push buttons in a dialog are auto-default, and a focused one would take over the Enter
        // key from Find Fonts.
        read_->setAutoDefault(false);
        read_->setEnabled(static_cast<bool>(context_.recognize_text));
        read_->setToolTip(context_.recognize_text ? text("Fill in the text with text recognition")
                                                  : context_.read_text_unavailable_reason);
        text_row->addWidget(read_);
        form->addRow(text("Text:"), text_row);
        // Without a layer image there is nothing to choose between: the check box is not made, its
        // pointer stays null, and chosen_image() uses the image of all layers.
        if (!context_.layer_image.isNull()) {
            all_layers_ = new QCheckBox(text("Compare all layers"), &dialog);
            all_layers_->setObjectName(QStringLiteral("findMatchingFontAllLayersCheck"));
            // Restores the choice of an earlier run; it is on when nothing has been stored yet.
            all_layers_->setChecked(app_settings().value(QString::fromLatin1(kAllLayersKey), true).toBool());
            form->addRow(all_layers_);
        }
        layout->addLayout(form);

        auto* run_row = new QHBoxLayout;
        find_ = new QPushButton(text("Find Fonts"), &dialog);
        find_->setObjectName(QStringLiteral("findMatchingFontFindButton"));
        find_->setDefault(true);
        run_row->addWidget(find_);
        progress_ = new QProgressBar(&dialog);
        progress_->setObjectName(QStringLiteral("findMatchingFontProgress"));
        progress_->setTextVisible(false);
        progress_->hide();
        run_row->addWidget(progress_, 1);
        status_ = new QLabel(&dialog);
        status_->setObjectName(QStringLiteral("findMatchingFontStatusLabel"));
        status_->setWordWrap(true);
        run_row->addWidget(status_, 1);
        layout->addLayout(run_row);

        list_ = new QListWidget(&dialog);
        list_->setObjectName(QStringLiteral("findMatchingFontResultList"));
        list_->setIconSize(QSize(ui_text_length(420), 40));
        list_->setMinimumSize(ui_text_length(560), ui_text_length(320));
        list_->setSpacing(2);
        layout->addWidget(list_, 1);

        buttons_ = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
        use_ = buttons_->addButton(text("Use Font"), QDialogButtonBox::AcceptRole);
        use_->setObjectName(QStringLiteral("findMatchingFontUseButton"));
        use_->setAutoDefault(false);
        // Stays off until a result row is current; the row handler and search() turn it on.
        use_->setEnabled(false);
        layout->addWidget(buttons_);
    }

    // All connections use the dialog as context, so they end with it.
    void connect_signals() {
        QObject::connect(find_, &QPushButton::clicked, dialog_, [this] { search(); });
        QObject::connect(edit_, &QLineEdit::returnPressed, dialog_, [this] {
            if (!busy_) {
                search();
            }
        });
        QObject::connect(read_, &QPushButton::clicked, dialog_, [this] { read_text(); });
        if (all_layers_ != nullptr) {
            QObject::connect(all_layers_, &QCheckBox::toggled, dialog_, [this](bool checked) {
                // Stored at each toggle, so the choice is kept even when the dialog is cancelled.
                app_settings().setValue(QString::fromLatin1(kAllLayersKey), checked);
                show_preview();
            });
        }
        // The row is -1 when nothing is current, which happens when the list is cleared.
        QObject::connect(list_, &QListWidget::currentRowChanged, dialog_,
                         [this](int row) { use_->setEnabled(row >= 0 && !busy_); });
        QObject::connect(list_, &QListWidget::itemDoubleClicked, dialog_, [this] {
            if (!busy_) {
                dialog_->accept();
            }
        });
        // Use Font has the accept role and arrives here; Close has the reject role and is not held
        // back by a running search.
        QObject::connect(buttons_, &QDialogButtonBox::accepted, dialog_, [this] {
            if (!busy_) {
                dialog_->accept();
            }
        });
        QObject::connect(buttons_, &QDialogButtonBox::rejected, dialog_, &QDialog::reject);
        // Closing in any way asks a running search to stop. A flag left set does no harm to a
        // later search, which clears it before it starts.
        QObject::connect(dialog_, &QDialog::finished, dialog_, [this] { cancel_.store(true); });
    }

    // Returns a reference into the context without copying. The preview and the search both go
    // through here, so the user sees the very image that is compared.
    [[nodiscard]] const QImage& chosen_image() const {
        if (all_layers_ == nullptr || all_layers_->isChecked()) {
            return context_.all_layers_image;
        }
        return context_.layer_image;
    }

    void show_preview() {
        const QImage& source = chosen_image();
        if (source.isNull()) {
            preview_->setPixmap(QPixmap());
            return;
        }
        QImage image = source.convertToFormat(QImage::Format_ARGB32);
        // Only shrinks, first to the height and then to the width. If the width limit is 560, an
        // image of 3000 x 100 becomes 2400 x 80 and then about 560 x 19.
        if (image.height() > 80) {
            image = image.scaledToHeight(80, Qt::SmoothTransformation);
        }
        if (image.width() > ui_text_length(560)) {
            image = image.scaledToWidth(ui_text_length(560), Qt::SmoothTransformation);
        }
        preview_->setPixmap(QPixmap::fromImage(image));
    }

    // Switches the controls between idle and searching. The Find button stays enabled because it
    // acts as Stop meanwhile. Use Font is only turned off here: going idle does not turn it on, as
    // that depends on there being a result.
    void set_busy(bool busy) {
        busy_ = busy;
        find_->setText(busy ? text("Stop") : text("Find Fonts"));
        progress_->setVisible(busy);
        edit_->setEnabled(!busy);
        if (all_layers_ != nullptr) {
            all_layers_->setEnabled(!busy);
        }
        read_->setEnabled(!busy && static_cast<bool>(context_.recognize_text));
        if (busy) {
            use_->setEnabled(false);
        }
    }

    void search() {
        // A click during a search lands here, called from the event processing of the outer
        // search(). It only sets the flag; the outer call ends the run and resets the controls.
        if (busy_) {
            cancel_.store(true);
            return;
        }
        // Trims the ends and reduces each run of whitespace to one space, so text of blanks alone
        // counts as empty.
        const QString simplified = edit_->text().simplified();
        if (simplified.isEmpty()) {
            status_->setText(text("Type the text the selection shows."));
            edit_->setFocus();
            return;
        }
        FontMatchRequest request;
        request.image = chosen_image();
        request.text = simplified;
        request.faces = font_match_faces();
        request.max_candidates = 30;

        // The flag may still be set from an earlier Stop and would end the new search, so it is
        // cleared before the run.
        cancel_.store(false);
        completed_.store(0);
        total_.store(static_cast<std::int32_t>(request.faces.size()));
        candidates_.clear();
        // Kept for the icons, so that they show the text that was searched.
        searched_ = simplified;
        list_->clear();
        use_->setEnabled(false);
        status_->clear();
        // A range of 0 to 0 would turn the bar into an endless busy indicator, so the maximum is
        // at least 1 even without faces.
        progress_->setRange(0, std::max(total_.load(), 1));
        progress_->setValue(0);
        set_busy(true);

        QDialog* dialog = dialog_;
        const FontMatchOutcome outcome = run_font_match(
            request, cancel_,
            [this](std::int32_t completed, std::int32_t total) {
                // This callback only stores the numbers in atomics and leaves the widgets alone;
                // the next one moves them to the progress bar.
                completed_.store(completed);
                total_.store(total);
            },
            [this] {
                progress_->setValue(std::min(completed_.load(), progress_->maximum()));
                // User input is let through on purpose: this is how Stop and closing the dialog
                // reach a running search.
                QCoreApplication::processEvents();
            });
        // Closed meanwhile: the outcome is abandoned.
        if (dialog_ != dialog || !dialog->isVisible()) {
            // Closing hides the dialog while this call is still on the stack. Only the flag is
            // reset, since the controls will not be seen again.
            busy_ = false;
            return;
        }
        // Comes before the checks on the outcome, so that stopped and failed searches leave the
        // controls usable too.
        set_busy(false);
        if (outcome.cancelled) {
            status_->setText(text("Stopped."));
            return;
        }
        if (!outcome.error.isEmpty()) {
            status_->setText(outcome.error);
            return;
        }
        // Stored before the items are added, since each item refers to its candidate by index in
        // this vector.
        candidates_ = outcome.candidates;
        status_->setText(QCoreApplication::translate(kContext, "%n fonts compared", nullptr, outcome.fonts_tried));
        for (std::size_t i = 0; i < candidates_.size(); ++i) {
            add_item(candidates_[i], static_cast<int>(i));
        }
        if (list_->count() > 0) {
            list_->setCurrentRow(0);
            use_->setEnabled(true);
        } else {
            // Replaces the count of compared fonts set above.
            status_->setText(text("No installed font can draw that text."));
        }
    }

    void add_item(const FontMatchCandidate& candidate, int index) {
        QString label = candidate.style.isEmpty()
                            ? candidate.family
                            : QCoreApplication::translate("QObject", "%1 %2", "font family, then style")
                                  .arg(candidate.family, candidate.style);
        if (context_.points_for_pixel_size) {
            // Rounded in the same way as the size that run() returns, so the points shown belong
            // to the size that will be used.
            const auto pixels = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(candidate.pixel_size)));
            // 'f' formatting of QString::number never follows the process locale.
            label += QLatin1Char('\n') +
                     text("about %1 pt").arg(QString::number(context_.points_for_pixel_size(pixels), 'f', 1));
        }
        // Passing the list as parent also appends the item to it and gives the list ownership.
        auto* item = new QListWidgetItem(candidate_icon(candidate, searched_), label, list_);
        item->setData(Qt::UserRole, index);
    }

    void read_text() {
        if (!context_.recognize_text) {
            return;
        }
        // Recognition may process events before it returns, so the button is disabled to keep a
        // second reading from starting inside the first.
        read_->setEnabled(false);
        status_->setText(text("Reading the text..."));
        QString error;
        const QString recognized = context_.recognize_text(chosen_image(), &error);
        if (dialog_ == nullptr) {
            return;
        }
        read_->setEnabled(!busy_);
        // Only the first line is taken, as the search works on a single line: "Hello" above
        // "World" gives "Hello".
        const QString first = recognized.section(QLatin1Char('\n'), 0, 0).simplified();
        if (!first.isEmpty()) {
            edit_->setText(first);
            // The search is not started from here, so the user can correct a misread text first.
            status_->setText(text("Check the text, then press Find Fonts."));
        } else {
            // An empty error means that recognition ran but found nothing; otherwise its own
            // message is shown.
            status_->setText(error.isEmpty() ? text("No text was recognized in the selection.") : error);
        }
    }

    // Held by reference, so the caller's context must outlive this object.
    const FindMatchingFontContext& context_;
    QDialog* dialog_ = nullptr;
    QLabel* preview_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* read_ = nullptr;
    QCheckBox* all_layers_ = nullptr;
    QPushButton* find_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    QListWidget* list_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QPushButton* use_ = nullptr;

    bool busy_ = false;
    // Handed to run_font_match by reference; set by Stop and by closing the dialog.
    std::atomic<bool> cancel_{false};
    std::atomic<std::int32_t> completed_{0};
    std::atomic<std::int32_t> total_{0};
    // Results of the last completed search, in the order listed. The list items index into it, so
    // it is cleared together with the list.
    std::vector<FontMatchCandidate> candidates_;
    QString searched_;
};

}  // namespace

// Each call uses a fresh run object, so no text or results carry over from an earlier dialog.
std::optional<FindMatchingFontChoice> request_find_matching_font(QWidget* parent,
                                                                 const FindMatchingFontContext& context) {
    FindMatchingFontRun run(context);
    return run.run(parent);
}

}  // namespace velmor::ui
