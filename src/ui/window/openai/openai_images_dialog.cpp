/*
 * Builds the dialog that sends pictures and prompts to OpenAI from its tabs and puts the replies
 * into the document, new documents or a text box. The main button runs generate, which picks the
 * tab's generator; that one checks its input, takes the key, fills a request and hands the client
 * a success and a failure callback. For Create, Edit, Remove and Expand, the first picture is
 * placed and the full set is kept in results_, from which show_variation and the blend sliders
 * rewrite the same layer. Those writes pass the layer revision kept there, and a refused write
 * drops the results.
 */
#include "ui/window/openai/openai_images_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "ui/dialogs/dialog_utils.h"
#include "ui/openai/animation_sheets.h"
#include "ui/openai/edge_blending.h"
#include "ui/openai/image_service_client.h"
#include "ui/openai/image_service_key_store.h"
#include "ui/openai/request_images.h"
#include "ui/shell/glyph_icons.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_palette.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"
#include "ui/window/openai/openai_expand_frame_view.h"

namespace velmor::ui {

namespace openai {

// Sent alone when the Expand prompt is empty, so it has to ask for the continuation and protect
// the existing picture in one text. With a typed prompt, generate_expand appends the keep
// instructions below instead.
inline constexpr const char* kExpandPromptWhenEmpty =
    "Extend the picture into the empty transparent area around it, continuing the scene naturally with matching "
    "lighting, texture and perspective. Keep the existing picture exactly as it is, at the same position and scale; "
    "do not move, zoom, crop or redraw it.";
inline constexpr const char* kExpandKeepInstructions =
    "Keep the existing picture exactly as it is, at the same position and scale; do not move, zoom, crop or redraw "
    "it. Continue the scene into the empty transparent area around it with matching lighting, texture and "
    "perspective.";
inline constexpr const char* kRemovePrompt =
    "Remove what is in the masked area and fill it with the background that would naturally be behind it, matching "
    "the surrounding image. Keep everything else unchanged.";
// The edit texts come in three cases. A whole-picture edit gets this one after the typed prompt; a
// selection with a prompt gets the outline instructions after it; a selection without a prompt
// gets the text for an empty prompt on its own. The two for a selection mention a red outline, so
// they belong with a request that carries the markup picture.
inline constexpr const char* kEditWholeInstructions =
    "Change only what this asks for; keep everything else in the picture exactly as it is.";
inline constexpr const char* kEditPromptWhenEmpty =
    "Redraw the area outlined in red so it continues the surrounding image naturally, with matching lighting, "
    "texture and perspective. Keep everything outside it exactly as it is. Remove the red outline from the finished "
    "image.";
inline constexpr const char* kEditOutlineInstructions =
    "Make this change only inside the area outlined in red; keep everything outside it exactly as it is. Remove the "
    "red outline from the finished image.";
// Must agree with first_reference_number, which starts the list's numbering at 2 on the Edit tab.
// If the two differ, a prompt that names a picture by its number points at the wrong one.
inline constexpr const char* kEditReferencesNote =
    "Image 1 is the picture to edit; the other images are references, numbered from image 2.";
inline constexpr const char* kMaskedEditComplexity = "low";

}  // namespace openai

namespace {

// The limit covers every picture in a request, not just the list. Where the request also carries a
// picture of its own, fewer listed references fit: generate_masked takes 15 of them, and
// generate_animation subtracts its start picture from this number.
constexpr int kReferenceLimit = 16;
constexpr int kMaxCanvasSide = 30000;
constexpr const char* kSunburst = "gpt-image-2.6-sunburst";
constexpr const char* kFlare = "gpt-image-2.6-flare";

// Free functions and the small helper classes here have no tr() of the dialog, so this looks texts
// up under the dialog's name by hand. The context string must stay equal to the class's full name,
// or the translations are not found. The default n of -1 means the text has no plural form.
QString tr_text(const char* source, int n = -1) {
    return QCoreApplication::translate("velmor::ui::OpenAiImagesDialog", source, nullptr, n);
}

// The @ names are not Qt style sheet syntax, so this text has to go through set_themed_style and
// cannot be given to setStyleSheet directly.
QString prompt_style() {
    return QStringLiteral(
        "QPlainTextEdit { background: @field_bg_large; color: @text_primary; border: 1px solid @field_border; "
        "selection-background-color: @accent; selection-color: @text_on_accent; }");
}

// Fixes the height so that the given number of text lines fits exactly, counting the document
// margin and the frame at top and bottom. With a margin of 4, a frame of 1, a line spacing of 16
// and 5 lines, that is 8 + 2 + 80 = 90 px. Longer text scrolls.
void size_prompt_edit(QPlainTextEdit& edit, int lines) {
    const int height = static_cast<int>(std::ceil(2 * edit.document()->documentMargin())) + 2 * edit.frameWidth() +
                       lines * edit.fontMetrics().lineSpacing();
    edit.setFixedHeight(height);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

// Sets up a prompt box the same way for every tab. Passing an existing edit lets the Create tab
// use a PromptEdit, in which case the parent argument is not used. With lines at 0 the height is
// left free for the caller to limit, as the Expand tab does.
QPlainTextEdit* make_prompt(const QString& name, const QString& placeholder, int lines, QWidget* parent,
                            QPlainTextEdit* edit = nullptr) {
    if (edit == nullptr) {
        edit = new QPlainTextEdit(parent);
    }
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    // Tab moves on to the next control; otherwise the edit would take it as a character and trap
    // keyboard users in the box.
    edit->setTabChangesFocus(true);
    edit->setAccessibleName(tr_text("Prompt"));
    set_themed_style(*edit, prompt_style());
    if (lines > 0) {
        size_prompt_edit(*edit, lines);
    }
    return edit;
}

QComboBox* make_combo(const QString& name, const QList<std::pair<QString, QVariant>>& items, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (const auto& [label, data] : items) {
        combo->addItem(label, data);
    }
    return combo;
}

// Picks the item whose stored data equals the value, not the one whose visible label does, so it
// works in every language. A value that is not in the list changes nothing. load_settings builds
// on that: an outdated stored choice leaves the earlier selection in place.
void select_data(QComboBox* combo, const QString& value) {
    const int index = combo->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

QString data_text(const QComboBox* combo) { return combo->currentData().toString(); }

// Makes a tab page without a parent, since addTab gives it one later. The layout comes back
// through the pointer, and build_ui reuses one variable for it page after page, so a page's
// widgets must be added before the next page is made.
QWidget* page_with_layout(const QString& name, QVBoxLayout** layout) {
    auto* page = new QWidget;
    page->setObjectName(name);
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(0, 8, 0, 0);
    return page;
}

QLabel* hint_label(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    return label;
}

// The combo's standard item model keeps an item's flags under Qt::UserRole - 1. An invalid value
// there means the default flags, so the item can be chosen; 0 means no flags at all, which greys
// it out and makes it unselectable by hand.
void set_combo_item_enabled(QComboBox* combo, int index, bool enabled) {
    combo->setItemData(index, enabled ? QVariant() : QVariant(0), Qt::UserRole - 1);
}

// Reads the flags the way set_combo_item_enabled writes them: nothing stored counts as enabled, so
// items that were never touched are enabled too.
bool combo_item_enabled(const QComboBox* combo, int index) {
    const QVariant flags = combo->itemData(index, Qt::UserRole - 1);
    return !flags.isValid() || flags.toInt() != 0;
}

// Starts with a space because callers append it to a finished sentence. A count of 0 or less gives
// an empty string, so a reply without usage figures adds nothing to the status line.
QString tokens_sentence(qint64 tokens) {
    return tokens > 0 ? QStringLiteral(" ") + tr_text("%1 tokens used.").arg(QLocale().toString(tokens)) : QString();
}

// Makes a one-line layer name from a prompt. Line breaks and runs of spaces become single spaces,
// and a text over 48 characters is cut to 48 before the dots are added, so the result has at most
// 51 characters. Trimming after the cut avoids a gap before the dots.
QString simplified_label(const QString& text) {
    QString simple = text.simplified();
    if (simple.size() > 48) {
        simple = simple.left(48).trimmed() + QStringLiteral("...");
    }
    return simple;
}

// The tab widget whose height is the current page's, not the tallest page's.
class CurrentPageTabWidget : public QTabWidget {
public:
    using QTabWidget::QTabWidget;
    // The base class sizes itself for its largest page, which would leave a short page with a lot
    // of empty space. The width still comes from the base, so switching tabs does not change it;
    // the height is the tab bar plus the current page.
    [[nodiscard]] QSize sizeHint() const override {
        const QSize base = QTabWidget::sizeHint();
        const QWidget* page = currentWidget();
        if (page == nullptr) {
            return base;
        }
        return {base.width(), tabBar()->sizeHint().height() + page->sizeHint().height()};
    }
    // The pages hold word-wrapped labels, whose height depends on their width. Answering false
    // keeps layouts from asking the pages for that height and makes them use sizeHint above.
    [[nodiscard]] bool hasHeightForWidth() const override { return false; }
};

// The Create prompt: pasted or dropped pictures become references, text stays text.
class PromptEdit : public QPlainTextEdit {
public:
    PromptEdit(std::function<void(const QMimeData*)> on_paste_images, QWidget* parent)
        : QPlainTextEdit(parent), on_paste_images_(std::move(on_paste_images)) {}

protected:
    // Has to accept what insertFromMimeData can handle, because the edit asks here first and
    // offers no paste or drop when the answer is false. Anything with text is left to the base
    // class; a source without text is accepted if it carries a picture.
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override {
        if (QPlainTextEdit::canInsertFromMimeData(source)) {
            return true;
        }
        if (source == nullptr || source->hasText()) {
            return false;
        }
        return source->hasImage() || !clipboard_image_files(source).isEmpty();
    }
    void insertFromMimeData(const QMimeData* source) override {
        // A source that holds both text and a picture is pasted as text. The callback gets the
        // data only when there is no text, and nothing is then inserted into the prompt.
        if (source != nullptr && !source->hasText() &&
            (source->hasImage() || !clipboard_image_files(source).isEmpty())) {
            on_paste_images_(source);
            return;
        }
        QPlainTextEdit::insertFromMimeData(source);
    }

private:
    std::function<void(const QMimeData*)> on_paste_images_;
};

// The one test for data that could become a reference, shared by the list's drag handling and the
// Paste button. It looks at formats and file suffixes and decodes nothing, so a true answer does
// not mean that the picture can be read.
bool carries_reference(const QMimeData* data) {
    return data != nullptr && (data->hasImage() || !clipboard_image_files(data).isEmpty());
}

// The strip of reference pictures. It takes drops from outside and passes their data on, but adds
// no items itself: the dialog's callback does that, so a dropped picture goes through the same
// limit, preparation and numbering as a pasted one.
class ReferenceList : public QListWidget {
public:
    ReferenceList(std::function<void(const QMimeData*)> on_drop, QWidget* parent)
        : QListWidget(parent), on_drop_(std::move(on_drop)) {}

protected:
    bool event(QEvent* e) override {
        const bool handled = QListWidget::event(e);
        if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange) {
            // Runs after the base class has handled the event, so the fixed height is in force
            // again after a style change.
            setFixedHeight(88);
        }
        return handled;
    }
    void paintEvent(QPaintEvent* e) override {
        QListWidget::paintEvent(e);
        if (count() == 0) {
            // An item view draws its contents on the viewport, so the hint must be painted there
            // too; a painter on the list itself would be the wrong device during this event.
            QPainter painter(viewport());
            painter.setPen(theme().text_secondary);
            painter.drawText(viewport()->rect().adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap,
                             tr_text("Drop image files here, or use Add or Paste"));
        }
    }
    void dragEnterEvent(QDragEnterEvent* e) override { accept_if_reference(e); }
    void dragMoveEvent(QDragMoveEvent* e) override { accept_if_reference(e); }
    void dropEvent(QDropEvent* e) override {
        if (!carries_reference(e->mimeData())) {
            e->ignore();
            return;
        }
        // Forces a copy. If the source were told that its data had been moved, it could delete the
        // original, for example a file dragged from a file manager.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        // The base dropEvent is not called, since it would try to insert the data as list items of
        // its own beside the reference made by the callback.
        on_drop_(e->mimeData());
    }
    [[nodiscard]] Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }

private:
    // One helper serves both drag events, because QDragEnterEvent derives from QDragMoveEvent.
    // Both need the answer: an accepted enter starts the moves, and the moves decide whether a
    // drop is allowed at the pointer's place.
    void accept_if_reference(QDragMoveEvent* e) {
        if (!carries_reference(e->mimeData())) {
            e->ignore();
            return;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
    }

    std::function<void(const QMimeData*)> on_drop_;
};

// Each item's corner cross removes it.
class ReferenceDelegate : public QStyledItemDelegate {
public:
    ReferenceDelegate(std::function<void(int)> on_remove, QObject* parent)
        : QStyledItemDelegate(parent), on_remove_(std::move(on_remove)) {}

    // The square of the remove cross, used for drawing, clicks and the tooltip so that they cannot
    // drift apart. Both corners belong to a QRect, so it is 16 x 16: an item with right 99 and top
    // 0 gives columns 82 to 97 and rows 2 to 17.
    static QRect cross_rect(const QRect& item) {
        return QRect(QPoint(item.right() - 17, item.top() + 2), QPoint(item.right() - 2, item.top() + 17));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect square = cross_rect(option.rect);
        // The view goes on to paint other items with this painter, so the pen, brush and render
        // hint changed below must be put back.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme().title_bar_bg);
        painter->drawEllipse(square);
        painter->setPen(QPen(theme().text_bright, 1.6, Qt::SolidLine, Qt::RoundCap));
        const int l = square.left();
        const int t = square.top();
        painter->drawLine(QPointF(l + 5, t + 5), QPointF(l + 11, t + 11));
        painter->drawLine(QPointF(l + 11, t + 5), QPointF(l + 5, t + 11));
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
            type == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && cross_rect(option.rect).contains(mouse->position().toPoint())) {
                // Press and double click on the cross are swallowed without any effect; only the
                // release removes the row, as with an ordinary button. Returning true for all
                // three keeps the default handling of the delegate out.
                if (type == QEvent::MouseButtonRelease) {
                    on_remove_(index.row());
                }
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override {
        if (event->type() == QEvent::ToolTip && cross_rect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), tr_text("Remove this reference image"), view);
            return true;
        }
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }

private:
    std::function<void(int)> on_remove_;
};

}  // namespace

// Collects the local image files among the data's URLs, judged by suffix alone: photo.PNG is
// compared as png, whatever is inside the file. Addresses that are not local give an empty path
// and are skipped. The list is empty for null data, for data without URLs and when no suffix
// matches, so callers need one test only.
QStringList clipboard_image_files(const QMimeData* data) {
    QStringList files;
    if (data == nullptr || !data->hasUrls()) {
        return files;
    }
    // The supported formats are asked for once and kept, because this runs repeatedly while
    // something is dragged over the list.
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QUrl& url : data->urls()) {
        const QString path = url.toLocalFile();
        if (path.isEmpty()) {
            continue;
        }
        if (formats.contains(QFileInfo(path).suffix().toLower().toLatin1())) {
            files.append(path);
        }
    }
    return files;
}

// The widgets must exist before load_settings, which writes stored values into them. The client
// and the key store come first of all, since build_ui already asks the store whether it is
// available and reaches the client through update_action_button.
OpenAiImagesDialog::OpenAiImagesDialog(MainWindow* window, QWidget* parent)
    : QDialog(parent),
      window_(window),
      client_(std::make_unique<openai::Client>(this)),
      key_store_(openai::make_key_store()) {
    setObjectName(QStringLiteral("openAiImagesDialog"));
    setWindowTitle(tr("OpenAI Image Tools via API Key"));
    build_ui();
    load_settings();
}

// The filter sits on the application, which outlives the dialog, so it is removed first. The
// request is cancelled before the members go, because its callbacks use this dialog, and so can
// the prepare functions held in results_.
OpenAiImagesDialog::~OpenAiImagesDialog() {
    qApp->removeEventFilter(this);
    client_->cancel();
    results_.reset();
}

// Creates all widgets, then connects them, then sets the first visible state. The order of the
// addTab calls is part of the code's logic: 0 Create, 1 Edit, 2 Remove, 3 Expand, 4 Animate, 5
// Describe, 6 Config. Other methods compare currentIndex with these numbers, so inserting or
// moving a tab means changing tab_changed, start_request, busy_button_text, update_action_button,
// take_api_key and first_reference_number as well.
void OpenAiImagesDialog::build_ui() {
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* content =
        install_dark_dialog_chrome(*this, top, tr("OpenAI Image Tools via API Key"), DialogChromeCloseMode::Close);

    auto* tabs = new CurrentPageTabWidget(this);
    tabs_ = tabs;
    tabs_->setObjectName(QStringLiteral("openAiImagesModeTabs"));
    tabs_->setDocumentMode(true);
    tabs_->tabBar()->setDrawBase(false);
    set_themed_style(*tabs_, QStringLiteral("QTabBar::tab:disabled { color: @text_disabled; }"
                                            "QTabBar::tab:selected { background: @accent; color: @text_on_accent; }"));

    // Create.
    QVBoxLayout* layout = nullptr;
    QWidget* create_page = page_with_layout(QStringLiteral("openAiImagesCreatePage"), &layout);
    prompt_edit_ = make_prompt(
        QStringLiteral("openAiImagesPromptEdit"),
        tr("Describe the image to create. With reference images, refer to them by their numbers, for example: the cat "
           "from image 1 wearing the hat from image 2"),
        5, create_page,
        new PromptEdit([this](const QMimeData* data) { (void)add_references_from_mime(data); }, create_page));
    layout->addWidget(prompt_edit_);
    auto* create_form = new QFormLayout;
    // The stored data, not the label, is what build_request and the settings use. The sizes must
    // keep the form width, x, height, because build_request splits them at the x.
    size_combo_ = make_combo(QStringLiteral("openAiImagesSizeCombo"),
                             {{tr("Match the canvas"), QStringLiteral("canvas")},
                              {tr("Square (1024 x 1024)"), QStringLiteral("1024x1024")},
                              {tr("Landscape (1536 x 1024)"), QStringLiteral("1536x1024")},
                              {tr("Portrait (1024 x 1536)"), QStringLiteral("1024x1536")},
                              {tr("Chosen by the model"), QStringLiteral("auto")}},
                             create_page);
    size_combo_->setToolTip(tr("Match the canvas requests the canvas's shape and scales the result to fit it"));
    background_combo_ = make_combo(QStringLiteral("openAiImagesBackgroundCombo"),
                                   {{tr("Transparent"), QStringLiteral("transparent")},
                                    {tr("Opaque"), QStringLiteral("opaque")},
                                    {tr("Chosen by the model"), QStringLiteral("auto")}},
                                   create_page);
    auto* size_row = new QHBoxLayout;
    size_row->addWidget(size_combo_, 3);
    size_row->addSpacing(8);
    size_row->addWidget(new QLabel(tr("Background:"), create_page));
    size_row->addWidget(background_combo_, 2);
    create_form->addRow(tr("Size:"), size_row);
    layout->addLayout(create_form);
    layout->addStretch(1);
    tabs_->addTab(create_page, tr("Create"));

    // Edit.
    QWidget* edit_page = page_with_layout(QStringLiteral("openAiImagesEditPage"), &layout);
    layout->addWidget(hint_label(
        QStringLiteral("openAiImagesEditHint"),
        tr("Select the area to change (Marquee, Lasso or Object Selection), or nothing to change the whole picture. The "
           "result goes on a new layer, masked to the selection; Edge blend sets how softly it meets the rest. The "
           "picture is sent as image 1, so reference images start at image 2."),
        edit_page));
    edit_prompt_edit_ =
        make_prompt(QStringLiteral("openAiImagesEditPromptEdit"),
                    tr("Describe what the selection should become, or leave it empty to continue the surroundings"), 5,
                    edit_page);
    layout->addWidget(edit_prompt_edit_);
    layout->addStretch(1);
    tabs_->addTab(edit_page, tr("Edit"));

    // Remove.
    QWidget* remove_page = page_with_layout(QStringLiteral("openAiImagesRemovePage"), &layout);
    layout->addWidget(hint_label(QStringLiteral("openAiImagesRemoveHint"),
                                 tr("Select what to remove, with a little room around it. The area is filled from its "
                                    "surroundings on a new layer, masked to the selection, so the original stays "
                                    "underneath."),
                                 remove_page));
    layout->addStretch(1);
    tabs_->addTab(remove_page, tr("Remove"));

    // Expand.
    QWidget* expand_page = page_with_layout(QStringLiteral("openAiImagesExpandPage"), &layout);
    layout->addWidget(hint_label(
        QStringLiteral("openAiImagesExpandHint"),
        tr("Add room around the image: Velmor grows the canvas by the pixels below and fills the new area on a new "
           "layer above the original, which stays untouched underneath. Blend sets how far that layer reaches into the "
           "original."),
        expand_page));
    frame_view_ = new OpenAiExpandFrameView(expand_page);
    frame_view_->setToolTip(tr("Drag an edge or a corner outward to add room on that side"));
    layout->addWidget(frame_view_, 2);
    auto* margin_grid = new QGridLayout;
    // Makes one margin field with its label and puts them in two neighbouring grid cells, which is
    // why the callers use columns 0 and 2.
    const auto margin_spin = [&](const QString& name, const QString& label, int row, int column) {
        auto* spin = new QSpinBox(expand_page);
        spin->setObjectName(name);
        // The same upper limit as a drag in the frame view, so a margin sent over from there is
        // never cut when it is written into the field.
        spin->setRange(0, 10000);
        spin->setSuffix(tr(" px"));
        auto* caption = new QLabel(label, expand_page);
        caption->setBuddy(spin);
        margin_grid->addWidget(caption, row, column);
        margin_grid->addWidget(spin, row, column + 1);
        return spin;
    };
    expand_left_ = margin_spin(QStringLiteral("openAiImagesExpandLeft"), tr("Left:"), 0, 0);
    expand_right_ = margin_spin(QStringLiteral("openAiImagesExpandRight"), tr("Right:"), 0, 2);
    expand_top_ = margin_spin(QStringLiteral("openAiImagesExpandTop"), tr("Top:"), 1, 0);
    expand_bottom_ = margin_spin(QStringLiteral("openAiImagesExpandBottom"), tr("Bottom:"), 1, 2);
    margin_grid->setColumnStretch(4, 1);
    layout->addLayout(margin_grid);
    auto* readout_row = new QHBoxLayout;
    expand_readout_ = new QLabel(expand_page);
    expand_readout_->setObjectName(QStringLiteral("openAiImagesExpandReadout"));
    readout_row->addWidget(expand_readout_);
    readout_row->addStretch(1);
    readout_row->addWidget(new QLabel(tr("Blend:"), expand_page));
    expand_blend_slider_ = new QSlider(Qt::Horizontal, expand_page);
    expand_blend_slider_->setObjectName(QStringLiteral("openAiImagesExpandBlendSlider"));
    expand_blend_slider_->setRange(0, 100);
    expand_blend_slider_->setValue(25);
    expand_blend_slider_->setMinimumWidth(160);
    expand_blend_slider_->setToolTip(
        tr("How much of the original next to the new area takes OpenAI's version before fading into the original: 0% "
           "keeps the original up to its edge, 100% uses OpenAI's whole picture"));
    readout_row->addWidget(expand_blend_slider_);
    // The second percent sign has no digit after it, so arg leaves it alone and %1% with 25
    // becomes 25%.
    expand_blend_value_ = new QLabel(tr("%1%").arg(25), expand_page);
    expand_blend_value_->setMinimumWidth(40);
    readout_row->addWidget(expand_blend_value_);
    layout->addLayout(readout_row);
    expand_prompt_edit_ = make_prompt(QStringLiteral("openAiImagesExpandPromptEdit"),
                                      tr("Optional: describe what the new area shows"), 0, expand_page);
    // This prompt was made with 0 lines and so has no fixed height. The cap leaves the page's
    // spare height to the frame view, which is the part that gains from it.
    expand_prompt_edit_->setMaximumHeight(70);
    layout->addWidget(expand_prompt_edit_);
    tabs_->addTab(expand_page, tr("Expand"));

    // Animate.
    QWidget* animate_page = page_with_layout(QStringLiteral("openAiImagesAnimatePage"), &layout);
    layout->addWidget(hint_label(QStringLiteral("openAiImagesAnimateHint"),
                                 tr("Make a short animation. It opens as a new document with one layer per frame, frame "
                                    "1 on top, ready for File > Export > Layers as Animated GIF."),
                                 animate_page));
    animate_prompt_edit_ = make_prompt(QStringLiteral("openAiImagesAnimatePromptEdit"),
                                       tr("Describe the motion, for example: the flag waves in the wind"), 5,
                                       animate_page);
    layout->addWidget(animate_prompt_edit_);
    auto* option_grid = new QGridLayout;
    option_grid->setHorizontalSpacing(8);
    option_grid->setColumnStretch(1, 1);
    option_grid->setColumnStretch(3, 1);
    const auto grid_cell = [&](QWidget* control, const QString& label, int row, int column) {
        auto* caption = new QLabel(label, animate_page);
        caption->setBuddy(control);
        option_grid->addWidget(caption, row, column);
        option_grid->addWidget(control, row, column + 1);
    };
    animate_source_combo_ = make_combo(QStringLiteral("openAiImagesAnimateSourceCombo"),
                                       {{tr("The prompt only"), QStringLiteral("prompt")},
                                        {tr("The active layer"), QStringLiteral("layer")},
                                        {tr("The visible image"), QStringLiteral("visible")}},
                                       animate_page);
    grid_cell(animate_source_combo_, tr("Start from:"), 0, 0);
    animate_colors_combo_ = make_combo(QStringLiteral("openAiImagesAnimateColorsCombo"),
                                       {{tr("GIF (256 colors)"), QStringLiteral("gif")},
                                        {tr("Full color (experimental)"), QStringLiteral("sheet")}},
                                       animate_page);
    animate_colors_combo_->setToolTip(
        tr("GIF uses OpenAI's animation mode, with 256 colors shared by all frames. Full color asks for the frames as "
           "one full-color picture and cuts it into layers, with soft transparency; the frame count rounds up to fill "
           "its grid."));
    grid_cell(animate_colors_combo_, tr("Colors:"), 0, 2);
    animate_frames_spin_ = new QSpinBox(animate_page);
    animate_frames_spin_->setObjectName(QStringLiteral("openAiImagesAnimateFramesSpin"));
    // The upper end takes part in the size rule: from 10 frames on, apply_frames_rule disables the
    // 960 size.
    animate_frames_spin_->setRange(2, 16);
    animate_frames_spin_->setValue(9);
    grid_cell(animate_frames_spin_, tr("Frames:"), 1, 0);
    animate_delay_spin_ = new QSpinBox(animate_page);
    animate_delay_spin_->setObjectName(QStringLiteral("openAiImagesAnimateDelaySpin"));
    animate_delay_spin_->setRange(20, 2000);
    animate_delay_spin_->setSingleStep(10);
    animate_delay_spin_->setSuffix(tr(" ms"));
    animate_delay_spin_->setValue(200);
    grid_cell(animate_delay_spin_, tr("Frame delay:"), 1, 2);
    // These items carry integers, which apply_frames_rule compares and generate_animation reads as
    // the side length. They must stay in rising order, since the rule falls back to the last
    // allowed item.
    animate_size_combo_ = make_combo(QStringLiteral("openAiImagesAnimateSizeCombo"),
                                     {{tr("512 x 512"), 512}, {tr("720 x 720"), 720}, {tr("960 x 960"), 960}},
                                     animate_page);
    animate_size_combo_->setToolTip(
        tr("OpenAI draws every frame on one sheet, so more than 9 frames allow at most 720 x 720"));
    grid_cell(animate_size_combo_, tr("Frame size:"), 2, 0);
    animate_background_combo_ = make_combo(
        QStringLiteral("openAiImagesAnimateBackgroundCombo"),
        {{tr("Transparent"), QStringLiteral("transparent")}, {tr("Opaque"), QStringLiteral("opaque")}}, animate_page);
    animate_background_combo_->setToolTip(tr("GIF transparency is on or off per pixel, so soft edges come out hard"));
    grid_cell(animate_background_combo_, tr("Background:"), 2, 2);
    layout->addLayout(option_grid);
    layout->addStretch(1);
    tabs_->addTab(animate_page, tr("Animate"));

    // Describe.
    QWidget* describe_page = page_with_layout(QStringLiteral("openAiImagesDescribePage"), &layout);
    layout->addWidget(hint_label(QStringLiteral("openAiImagesDescribeHint"),
                                 tr("The image below goes to OpenAI's %1 model, which writes a detailed description of "
                                    "it here. Nothing is added to the document.")
                                     .arg(QString::fromLatin1(openai::kDescribeModel)),
                                 describe_page));
    auto* describe_form = new QFormLayout;
    describe_source_combo_ = make_combo(
        QStringLiteral("openAiImagesDescribeSourceCombo"),
        {{tr("The visible image"), QStringLiteral("visible")}, {tr("The active layer"), QStringLiteral("layer")}},
        describe_page);
    describe_form->addRow(tr("Image:"), describe_source_combo_);
    layout->addLayout(describe_form);
    describe_preview_ = new QLabel(describe_page);
    describe_preview_->setObjectName(QStringLiteral("openAiImagesDescribePreview"));
    describe_preview_->setAlignment(Qt::AlignCenter);
    describe_preview_->setFixedHeight(130);
    layout->addWidget(describe_preview_);
    describe_text_ = make_prompt(QStringLiteral("openAiImagesDescribeText"), tr("The description appears here"), 8,
                                 describe_page);
    describe_text_->setReadOnly(true);
    // Read-only alone would still allow this, but naming the flags makes sure that the text can be
    // selected and copied with the mouse and the keyboard.
    describe_text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    describe_text_->setAccessibleName(tr("Description"));
    layout->addWidget(describe_text_);
    layout->addStretch(1);
    tabs_->addTab(describe_page, tr("Describe"));

    // Config.
    QWidget* config_page = page_with_layout(QStringLiteral("openAiImagesConfigPage"), &layout);
    auto* key_row = new QHBoxLayout;
    auto* key_label = new QLabel(tr("API key:"), config_page);
    key_edit_ = new QLineEdit(config_page);
    key_edit_->setObjectName(QStringLiteral("openAiImagesKeyEdit"));
    key_edit_->setEchoMode(QLineEdit::Password);
    key_edit_->setPlaceholderText(QStringLiteral("sk-…"));
    key_label->setBuddy(key_edit_);
    check_key_button_ = new QPushButton(tr("Check Key"), config_page);
    check_key_button_->setObjectName(QStringLiteral("openAiImagesCheckKeyButton"));
    key_row->addWidget(key_label);
    key_row->addWidget(key_edit_, 1);
    key_row->addWidget(check_key_button_);
    layout->addLayout(key_row);
    auto* remember_row = new QHBoxLayout;
    remember_row->setSpacing(4);
    remember_check_ = new QCheckBox(tr("Remember the key on this computer"), config_page);
    remember_check_->setObjectName(QStringLiteral("openAiImagesRememberCheck"));
    // Without a usable store the box cannot be ticked, so take_api_key never tries to save and the
    // key lasts for the session.
    remember_check_->setEnabled(key_store_->available());
    auto* info_button = new QToolButton(config_page);
    info_button->setObjectName(QStringLiteral("openAiImagesKeyStorageInfoButton"));
    info_button->setToolTip(tr("Where the key is saved"));
    info_button->setAccessibleName(tr("Where the key is saved"));
    info_button->setIcon(info_mark_icon());
    info_button->setIconSize(QSize(16, 16));
    info_button->setFixedSize(18, 18);
    info_button->setAutoRaise(true);
    auto* key_link = new QLabel(config_page);
    key_link->setObjectName(QStringLiteral("openAiImagesKeyLink"));
    key_link->setTextFormat(Qt::RichText);
    key_link->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                      Qt::LinksAccessibleByKeyboard);
    key_link->setOpenExternalLinks(true);
    set_themed_label_text(
        *key_link, QStringLiteral("<a style=\"color:@accent\" href=\"https://platform.openai.com/api-keys\">%1</a>")
                       .arg(tr("Create an API key").toHtmlEscaped()));
    remember_row->addWidget(remember_check_);
    remember_row->addWidget(info_button, 0, Qt::AlignVCenter);
    remember_row->addStretch(1);
    remember_row->addWidget(key_link);
    layout->addLayout(remember_row);
    auto* config_form = new QFormLayout;
    model_combo_ = make_combo(QStringLiteral("openAiImagesModelCombo"),
                              {{tr("%1 (higher quality)").arg(QLatin1String(kSunburst)), QLatin1String(kSunburst)},
                               {tr("%1 (faster)").arg(QLatin1String(kFlare)), QLatin1String(kFlare)}},
                              config_page);
    model_combo_->setToolTip(tr("Check Key greys out a model your key cannot use"));
    quality_combo_ = make_combo(QStringLiteral("openAiImagesQualityCombo"),
                                {{tr("Automatic"), QStringLiteral("auto")},
                                 {tr("Low"), QStringLiteral("low")},
                                 {tr("Medium"), QStringLiteral("medium")},
                                 {tr("High"), QStringLiteral("high")}},
                                config_page);
    auto* model_row = new QHBoxLayout;
    model_row->addWidget(model_combo_, 3);
    model_row->addSpacing(8);
    model_row->addWidget(new QLabel(tr("Quality:"), config_page));
    model_row->addWidget(quality_combo_, 2);
    config_form->addRow(tr("Model:"), model_row);
    layout->addLayout(config_form);
    layout->addWidget(hint_label(QStringLiteral("openAiImagesConfigHint"),
                                 tr("The model and quality apply to every image tab. Describe always uses %1.")
                                     .arg(QString::fromLatin1(openai::kDescribeModel)),
                                 config_page));
    layout->addStretch(1);
    tabs_->addTab(config_page, tr("Config"));
    content->addWidget(tabs_, 1);

    // References.
    references_box_ = new QWidget(this);
    references_box_->setObjectName(QStringLiteral("openAiImagesReferencesBox"));
    auto* references_layout = new QVBoxLayout(references_box_);
    references_layout->setContentsMargins(0, 6, 0, 0);
    auto* references_row = new QHBoxLayout;
    auto* references_label =
        new QLabel(tr("References (up to %1; the prompt names them by number):").arg(kReferenceLimit), references_box_);
    references_row->addWidget(references_label);
    references_row->addStretch(1);
    auto* add_button = new QToolButton(references_box_);
    add_button->setObjectName(QStringLiteral("openAiImagesAddReferenceButton"));
    add_button->setText(tr("Add"));
    add_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    add_button->setPopupMode(QToolButton::InstantPopup);
    auto* add_menu = new QMenu(add_button);
    add_layer_action_ = add_menu->addAction(tr("Add Layer"));
    add_layer_action_->setObjectName(QStringLiteral("openAiImagesAddLayerAction"));
    add_layer_action_->setToolTip(tr("Add the active layer as a reference image"));
    add_visible_action_ = add_menu->addAction(tr("Add Visible"));
    add_visible_action_->setObjectName(QStringLiteral("openAiImagesAddVisibleAction"));
    add_visible_action_->setToolTip(tr("Add the visible image, all layers merged, as a reference image"));
    add_file_action_ = add_menu->addAction(tr("Add File..."));
    add_file_action_->setObjectName(QStringLiteral("openAiImagesAddFileAction"));
    add_button->setMenu(add_menu);
    paste_button_ = new QPushButton(tr("Paste"), references_box_);
    paste_button_->setObjectName(QStringLiteral("openAiImagesPasteReferenceButton"));
    paste_button_->setToolTip(tr("Add the image on the clipboard as a reference image"));
    remove_button_ = new QPushButton(tr("Remove"), references_box_);
    remove_button_->setObjectName(QStringLiteral("openAiImagesRemoveReferenceButton"));
    references_row->addWidget(add_button);
    references_row->addWidget(paste_button_);
    references_row->addWidget(remove_button_);
    references_layout->addLayout(references_row);
    reference_list_ = new ReferenceList(
        [this](const QMimeData* data) {
            if (!add_references_from_mime(data)) {
                show_status(tr("Velmor could not read an image from what was dropped."), true);
            }
        },
        references_box_);
    reference_list_->setObjectName(QStringLiteral("openAiImagesReferenceList"));
    reference_list_->setViewMode(QListView::IconMode);
    reference_list_->setFlow(QListView::LeftToRight);
    reference_list_->setWrapping(false);
    reference_list_->setMovement(QListView::Static);
    reference_list_->setIconSize(QSize(48, 48));
    reference_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    reference_list_->setDragDropMode(QAbstractItemView::DropOnly);
    reference_list_->setAcceptDrops(true);
    // Drag events of an item view arrive at its viewport, so accepting drops on the list alone is
    // not enough.
    reference_list_->viewport()->setAcceptDrops(true);
    reference_list_->setFixedHeight(88);
    // The removal is put off until control is back in the event loop. The click is still being
    // handled by the view at this moment, and deleting the item under it would leave the view
    // working with a row that is gone.
    reference_list_->setItemDelegate(new ReferenceDelegate(
        [this](int row) { QTimer::singleShot(0, this, [this, row] { remove_reference(row); }); }, reference_list_));
    references_label->setBuddy(reference_list_);
    references_layout->addWidget(reference_list_);
    content->addWidget(references_box_);

    // The bottom form.
    auto* bottom = new QFormLayout;
    variations_row_ = new QWidget(this);
    auto* count_layout = new QHBoxLayout(variations_row_);
    count_layout->setContentsMargins(0, 0, 0, 0);
    count_layout->setSpacing(2);
    count_group_ = new QButtonGroup(this);
    count_group_->setExclusive(true);
    // The button's id is the number of images itself, 1 to 4, so image_count can return the
    // checked id.
    for (int i = 1; i <= 4; ++i) {
        auto* button = new QToolButton(variations_row_);
        button->setObjectName(QStringLiteral("openAiImagesCount%1").arg(i));
        button->setText(QString::number(i));
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(24);
        button->setToolTip(tr("Each image becomes its own layer, and each one is billed"));
        count_group_->addButton(button, i);
        count_layout->addWidget(button);
    }
    count_group_->button(1)->setChecked(true);
    variations_label_ = new QLabel(tr("Variations:"), this);
    bottom->addRow(variations_label_, variations_row_);

    results_row_ = new QWidget(this);
    results_row_->setObjectName(QStringLiteral("openAiImagesResultsRow"));
    auto* results_layout = new QHBoxLayout(results_row_);
    results_layout->setContentsMargins(0, 0, 0, 0);
    results_layout->setSpacing(4);
    result_group_ = new QButtonGroup(this);
    result_group_->setExclusive(true);
    // These ids run from 0 to 3 and are used directly as indexes into the result images. Four
    // buttons are enough because the variations row above offers at most four images.
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(results_row_);
        button->setObjectName(QStringLiteral("openAiImagesResult%1").arg(i + 1));
        button->setCheckable(true);
        button->setFixedSize(52, 52);
        button->setIconSize(QSize(44, 44));
        button->setToolTip(tr("Show variation %1").arg(i + 1));
        result_group_->addButton(button, i);
        results_layout->addWidget(button);
    }
    results_layout->addStretch(1);
    results_label_ = new QLabel(tr("Results:"), this);
    bottom->addRow(results_label_, results_row_);

    target_row_ = new QWidget(this);
    auto* target_layout = new QHBoxLayout(target_row_);
    target_layout->setContentsMargins(0, 0, 0, 0);
    target_combo_ = make_combo(QStringLiteral("openAiImagesTargetCombo"),
                               {{tr("New layer"), QStringLiteral("new")}, {tr("Active layer"), QStringLiteral("active")}},
                               target_row_);
    target_combo_->setToolTip(tr("Active layer writes the result into the active pixel layer, inside the selection"));
    target_layout->addWidget(target_combo_, 2);
    target_layout->addSpacing(8);
    target_layout->addWidget(new QLabel(tr("Edge blend:"), target_row_));
    auto* blend_box = new QWidget(target_row_);
    auto* blend_layout = new QHBoxLayout(blend_box);
    blend_layout->setContentsMargins(0, 0, 0, 0);
    edge_blend_slider_ = new QSlider(Qt::Horizontal, blend_box);
    edge_blend_slider_->setObjectName(QStringLiteral("openAiImagesEdgeBlendSlider"));
    edge_blend_slider_->setRange(0, 100);
    edge_blend_slider_->setValue(80);
    edge_blend_slider_->setToolTip(tr("0% keeps the result inside the selection with a hard edge; 100% lets it reach "
                                      "past the selection with a soft edge"));
    blend_layout->addWidget(edge_blend_slider_, 1);
    edge_blend_value_ = new QLabel(tr("%1%").arg(80), blend_box);
    edge_blend_value_->setMinimumWidth(40);
    blend_layout->addWidget(edge_blend_value_);
    target_layout->addWidget(blend_box, 3);
    target_label_ = new QLabel(tr("Target:"), this);
    bottom->addRow(target_label_, target_row_);
    content->addLayout(bottom);

    auto* notice = hint_label(QStringLiteral("openAiImagesNoticeLabel"),
                              tr("Your prompt and any reference images are sent to OpenAI, and generations use your API "
                                 "key, so be careful as they cost real money."),
                              this);
    content->addWidget(notice);
    status_label_ = new QLabel(this);
    status_label_->setObjectName(QStringLiteral("openAiImagesStatusLabel"));
    status_label_->setWordWrap(true);
    // The label reads its text as rich text to show the help link of an error. Plain messages must
    // therefore be escaped, which show_status does.
    status_label_->setTextFormat(Qt::RichText);
    status_label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                           Qt::LinksAccessibleByKeyboard);
    status_label_->setOpenExternalLinks(true);
    // The colour depends on a dynamic property. Qt does not apply such a rule again by itself when
    // the property changes, so show_status has to refresh the style.
    set_themed_style(*status_label_, QStringLiteral("QLabel[error=\"true\"] { color: @status_error_text; }"));
    content->addWidget(status_label_);

    auto* buttons = new QHBoxLayout;
    stop_button_ = new QPushButton(tr("Stop"), this);
    stop_button_->setObjectName(QStringLiteral("openAiImagesStopButton"));
    stop_button_->setEnabled(false);
    generate_button_ = new QPushButton(tr("Create"), this);
    generate_button_->setObjectName(QStringLiteral("openAiImagesGenerateButton"));
    generate_button_->setDefault(true);
    generate_button_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    generate_button_->setMinimumHeight(30);
    auto* close_button = new QPushButton(tr("Close"), this);
    close_button->setObjectName(QStringLiteral("openAiImagesCloseButton"));
    buttons->addWidget(stop_button_);
    buttons->addWidget(generate_button_, 1);
    buttons->addWidget(close_button);
    content->addLayout(buttons);

    // Lines up the fields of the Create page with those of the bottom form, although the two are
    // separate layouts.
    align_form_label_columns({create_form, bottom});

    spinner_timer_ = new QTimer(this);
    spinner_timer_->setInterval(70);
    status_timer_ = new QTimer(this);
    status_timer_->setInterval(1000);
    // Both blend timers are single shots that a slider move starts again from zero. Dragging a
    // slider through 30 values quickly thus rewrites the layer once, 40 ms after the last value,
    // and not 30 times.
    expand_blend_timer_ = new QTimer(this);
    expand_blend_timer_->setSingleShot(true);
    expand_blend_timer_->setInterval(40);
    edge_blend_timer_ = new QTimer(this);
    edge_blend_timer_->setSingleShot(true);
    edge_blend_timer_->setInterval(40);

    // Wiring.
    connect(check_key_button_, &QPushButton::clicked, this, [this] { check_key(); });
    connect(info_button, &QToolButton::clicked, this, [this] {
        show_information_message(this, tr("Where the Key Is Saved"), key_storage_note(),
                                 QStringLiteral("openAiImagesKeyStorageMessage"));
    });
    // The connections come after the items and start values above, so filling the controls calls
    // no handler. Start states that depend on a handler are set by hand, as with apply_frames_rule
    // further down.
    connect(remember_check_, &QCheckBox::toggled, this, [this](bool on) { remember_toggled(on); });
    connect(reference_list_, &QListWidget::itemSelectionChanged, this, [this] { update_reference_buttons(); });
    connect(add_layer_action_, &QAction::triggered, this, [this] { add_reference_from_layer(); });
    connect(add_visible_action_, &QAction::triggered, this, [this] { add_reference_from_visible(); });
    connect(add_file_action_, &QAction::triggered, this, [this] { add_reference_from_file(); });
    connect(paste_button_, &QPushButton::clicked, this, [this] { (void)paste_or_report(); });
    if (QClipboard* clipboard = QApplication::clipboard()) {
        // The Paste button depends on what the clipboard holds, which can change while another
        // program is in front.
        connect(clipboard, &QClipboard::dataChanged, this, [this] { update_reference_buttons(); });
    }
    connect(remove_button_, &QPushButton::clicked, this, [this] {
        // Deleting a QListWidgetItem takes it out of its list, so no separate removal is needed.
        // The remaining pictures move up and get new numbers.
        qDeleteAll(reference_list_->selectedItems());
        number_references();
        update_reference_buttons();
    });
    // Copies a drag into the four fields. Their signals are blocked because the first setValue
    // would otherwise run update_expand_readout with one new margin and three old ones, and that
    // would push the mixture back into the frame view in the middle of the drag. One readout
    // update follows when all four are in place.
    frame_view_->on_margins_changed = [this](const QMargins& margins) {
        const QSignalBlocker block_left(expand_left_);
        const QSignalBlocker block_top(expand_top_);
        const QSignalBlocker block_right(expand_right_);
        const QSignalBlocker block_bottom(expand_bottom_);
        expand_left_->setValue(margins.left());
        expand_top_->setValue(margins.top());
        expand_right_->setValue(margins.right());
        expand_bottom_->setValue(margins.bottom());
        update_expand_readout();
    };
    for (QSpinBox* spin : {expand_left_, expand_top_, expand_right_, expand_bottom_}) {
        connect(spin, &QSpinBox::valueChanged, this, [this] { update_expand_readout(); });
    }
    connect(expand_blend_slider_, &QSlider::valueChanged, this, [this](int v) {
        expand_blend_value_->setText(tr("%1%").arg(v));
        expand_blend_timer_->start();
    });
    connect(expand_blend_timer_, &QTimer::timeout, this, [this] { apply_expand_blend(); });
    connect(animate_source_combo_, &QComboBox::currentIndexChanged, this, [this] { number_references(); });
    connect(animate_frames_spin_, &QSpinBox::valueChanged, this, [this](int n) { apply_frames_rule(n); });
    // The start value of 9 was set before the connection, so the rule is applied once by hand to
    // bring the size list into line with it.
    apply_frames_rule(animate_frames_spin_->value());
    connect(describe_source_combo_, &QComboBox::currentIndexChanged, this, [this] { refresh_describe_preview(); });
    // idClicked comes from the user's clicks and not from setChecked, so present_results and
    // show_variation can check a button without starting another switch.
    connect(result_group_, &QButtonGroup::idClicked, this, [this](int id) { (void)show_variation(id); });
    connect(edge_blend_slider_, &QSlider::valueChanged, this, [this](int v) {
        edge_blend_value_->setText(tr("%1%").arg(v));
        edge_blend_timer_->start();
    });
    connect(edge_blend_timer_, &QTimer::timeout, this, [this] { apply_edge_blend(); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { tab_changed(index); });
    connect(stop_button_, &QPushButton::clicked, this, [this] { cancel_request(); });
    connect(generate_button_, &QPushButton::clicked, this, [this] { generate(); });
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(spinner_timer_, &QTimer::timeout, this, [this] { advance_spinner(); });
    connect(status_timer_, &QTimer::timeout, this, [this] {
        // Rebuilds the status line once a second while a request runs. set_busy must stop this
        // timer before a final message is shown, or the next tick would overwrite it.
        show_status(tr("%1 (%2 s)").arg(busy_message_).arg(request_clock_.elapsed() / 1000), false);
    });

    // Key events go to the child with the focus and not to the dialog, so the filter is installed
    // on the application; eventFilter then sorts out the events of this window.
    qApp->installEventFilter(this);
    update_reference_buttons();
    clear_results();
    // The first tab is already current, so no change signal arrives and tab_changed does not run
    // for it. Its state is set by hand here: no target row, and just the first page counted for
    // the height.
    target_row_->setVisible(false);
    target_label_->setVisible(false);
    fit_tabs_to_current_page();
    resize(760, std::max(480, minimumSizeHint().height()));
    tabs_->setCurrentIndex(0);
    update_action_button();
}

// Fills the controls from the stored settings, with a default for each one that is missing. The
// frame count, delay, frame size, animation source and margins are not stored and keep the start
// values of build_ui.
void OpenAiImagesDialog::load_settings() {
    const QSettings settings = app_settings();
    // The default model is chosen first and the stored one second. If the stored name is no longer
    // in the list, the second call does nothing and the default stays.
    select_data(model_combo_, openai::default_model());
    select_data(model_combo_,
                settings.value(QStringLiteral("openAiImages/model"), openai::default_model()).toString());
    select_data(size_combo_, settings.value(QStringLiteral("openAiImages/size"), QStringLiteral("canvas")).toString());
    select_data(quality_combo_,
                settings.value(QStringLiteral("openAiImages/quality"), QStringLiteral("auto")).toString());
    select_data(background_combo_,
                settings.value(QStringLiteral("openAiImages/background"), QStringLiteral("transparent")).toString());
    select_data(target_combo_, settings.value(QStringLiteral("openAiImages/target"), QStringLiteral("new")).toString());
    select_data(animate_colors_combo_,
                settings.value(QStringLiteral("openAiImages/animateColors"), QStringLiteral("gif")).toString());
    // The value comes from a file that can hold anything, so it is forced into 1 to 4; button()
    // would return null for another id and the next line would crash.
    const int count = std::clamp(settings.value(QStringLiteral("openAiImages/count"), 1).toInt(), 1, 4);
    count_group_->button(count)->setChecked(true);
    {
        // The signal is blocked so that loading does not start the blend timer as if the user had
        // moved the slider. That also skips the handler that writes the percentage, so the label
        // is set here.
        const QSignalBlocker block(edge_blend_slider_);
        edge_blend_slider_->setValue(std::clamp(settings.value(QStringLiteral("openAiImages/edgeBlend"), 80).toInt(), 0, 100));
        edge_blend_value_->setText(tr("%1%").arg(edge_blend_slider_->value()));
    }
    {
        const QSignalBlocker block(expand_blend_slider_);
        expand_blend_slider_->setValue(
            std::clamp(settings.value(QStringLiteral("openAiImages/expandBlend"), 25).toInt(), 0, 100));
        expand_blend_value_->setText(tr("%1%").arg(expand_blend_slider_->value()));
    }
    const QSignalBlocker block(remember_check_);
    // A remembered key wins over the one in the environment. With the environment key the remember
    // box stays unticked, so that key is used but not written to the store unless the user ticks
    // the box.
    remembered_key_ = key_store_->available() ? key_store_->load() : QString();
    if (!remembered_key_.isEmpty()) {
        key_edit_->setText(remembered_key_);
        remember_check_->setChecked(true);
    } else if (const QString environment = openai::environment_api_key(); !environment.isEmpty()) {
        key_edit_->setText(environment);
        show_status(tr("Using the key from the OPENAI_API_KEY environment variable."), false);
    }
}

// Called by the generators once their input and the key have passed the checks, so a refused
// attempt stores nothing. The Expand blend is missing here because apply_expand_blend stores it
// whenever its slider settles. The key never belongs in this list; take_api_key hands it to the
// key store.
void OpenAiImagesDialog::save_settings() const {
    QSettings settings = app_settings();
    settings.setValue(QStringLiteral("openAiImages/model"), data_text(model_combo_));
    settings.setValue(QStringLiteral("openAiImages/size"), data_text(size_combo_));
    settings.setValue(QStringLiteral("openAiImages/quality"), data_text(quality_combo_));
    settings.setValue(QStringLiteral("openAiImages/background"), data_text(background_combo_));
    settings.setValue(QStringLiteral("openAiImages/count"), image_count());
    settings.setValue(QStringLiteral("openAiImages/target"), data_text(target_combo_));
    settings.setValue(QStringLiteral("openAiImages/animateColors"), data_text(animate_colors_combo_));
    settings.setValue(QStringLiteral("openAiImages/edgeBlend"), edge_blend_slider_->value());
}

// checkedId is -1 when no button is checked, and that case gives 1 as well.
int OpenAiImagesDialog::image_count() const {
    const int id = count_group_->checkedId();
    return id < 2 ? 1 : id;
}

int OpenAiImagesDialog::reference_count() const { return reference_list_ != nullptr ? reference_list_->count() : 0; }

// Uses a key store of its own to ask where keys go, and no member of the dialog, so the text does
// not depend on the dialog's state.
QString OpenAiImagesDialog::key_storage_note() {
    const auto store = openai::make_key_store();
    const QString first =
        tr("Velmor saves the key in one place only. %1 Unticking \"Remember the key on this computer\" deletes it.")
            .arg(store->storage_note());
    return first + QStringLiteral("\n\n") +
           tr("The key is never written to Velmor's settings file, and Velmor sends it only to OpenAI.");
}

// Gives every page but the current one an ignored height, so that a tall hidden page no longer
// sets the minimum height of the tab widget. It goes together with the sizeHint of
// CurrentPageTabWidget, which covers the preferred height.
void OpenAiImagesDialog::fit_tabs_to_current_page() {
    for (int i = 0; i < tabs_->count(); ++i) {
        QWidget* page = tabs_->widget(i);
        page->setSizePolicy(QSizePolicy::Preferred, i == tabs_->currentIndex() ? QSizePolicy::Preferred
                                                                                 : QSizePolicy::Ignored);
    }
    tabs_->updateGeometry();
}

// Resizes the window's height to the current tab and keeps the width. The layout is activated
// first, as its size hints would otherwise still be those of the previous tab. With 900 px wanted,
// 800 px available on the screen and a minimum of 500, the limit is 760 and the result 760. The
// minimum wins if even that does not fit on the screen.
void OpenAiImagesDialog::fit_height_to_current_tab() {
    if (layout() != nullptr) {
        layout()->activate();
    }
    int wanted = std::max(480, minimumSizeHint().height());
    // The wrapped labels outside the tabs need more height the narrower the window is, which the
    // plain minimum size does not show.
    if (layout() != nullptr && layout()->hasHeightForWidth()) {
        wanted = std::max(wanted, layout()->totalHeightForWidth(width()));
    }
    int limit = wanted;
    if (const QScreen* shown_on = screen()) {
        limit = shown_on->availableGeometry().height() - 40;
    }
    resize(width(), std::max(minimumSizeHint().height(), std::min(limit, wanted)));
}

// Shows the rows that the new tab uses: target and edge blend for Edit and Remove, variations for
// everything but Describe and Config, references for Create, Edit and Animate. The references are
// renumbered because the first number depends on the tab.
void OpenAiImagesDialog::tab_changed(int index) {
    const bool target = index == 1 || index == 2;
    target_row_->setVisible(target);
    target_label_->setVisible(target);
    const bool variations = index != 5 && index != 6;
    variations_row_->setVisible(variations);
    variations_label_->setVisible(variations);
    fit_tabs_to_current_page();
    references_box_->setVisible(index == 0 || index == 1 || index == 4);
    number_references();
    // Hiding and showing rows is followed by layout work that Qt posts to the event loop.
    // Measuring after it gives the height of the new tab and not a mixture of both.
    QTimer::singleShot(0, this, [this] { fit_height_to_current_tab(); });
    update_action_button();
}

// Ticking the box saves nothing yet; take_api_key does that with the next request. Unticking it
// deletes a stored key at once, but the text in the key field stays and can still be used.
void OpenAiImagesDialog::remember_toggled(bool on) {
    if (on || remembered_key_.isEmpty()) {
        return;
    }
    (void)key_store_->clear();
    // Has to be cleared together with the store. take_api_key saves only a key that differs from
    // this one, so a leftover value would keep the same key from being saved after the box is
    // ticked again.
    remembered_key_.clear();
    show_status(tr("The key is no longer remembered on this computer."), false);
}

// Makes the paste shortcut add reference pictures wherever the focus is in this window, except in
// text fields, which keep their own editing keys. It sees the events of the whole application, so
// everything but key events for widgets of this active window is passed on first.
bool OpenAiImagesDialog::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !isActiveWindow() || !watched->isWidgetType()) {
        return QDialog::eventFilter(watched, event);
    }
    auto* widget = static_cast<QWidget*>(watched);
    // Message boxes and file dialogs opened from here are windows of their own, and their keys are
    // left alone.
    if (widget->window() != this) {
        return QDialog::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool text_field = qobject_cast<QLineEdit*>(widget) != nullptr || qobject_cast<QPlainTextEdit*>(widget) != nullptr;
    if (text_field) {
        // Accepting a ShortcutOverride tells Qt to send the key to the focused widget as a normal
        // key press. Without it, a shortcut of the application for copy or undo could take the key
        // and act on the document while the user is typing a prompt.
        if (type == QEvent::ShortcutOverride &&
            (key->matches(QKeySequence::SelectAll) || key->matches(QKeySequence::Copy) ||
             key->matches(QKeySequence::Cut) || key->matches(QKeySequence::Paste) ||
             key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo))) {
            event->accept();
            return true;
        }
        return QDialog::eventFilter(watched, event);
    }
    if (key->matches(QKeySequence::Paste)) {
        event->accept();
        // One stroke arrives as an override first and as a key press after it. Both are taken, but
        // the paste happens on the second one only, or the picture would be added twice.
        if (type == QEvent::KeyPress) {
            (void)paste_or_report();
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// accept, reject and the Close button all end up here, so closing the dialog stops a running
// request and forgets its variations. The cancel comes first because update_action_button, reached
// through set_busy, does nothing while the client is busy.
void OpenAiImagesDialog::done(int result) {
    client_->cancel();
    clear_results();
    set_busy(false);
    QDialog::done(result);
}

void OpenAiImagesDialog::show_status(const QString& message, bool error) {
    // The label shows rich text, so a message from the service or a file name with a < in it would
    // be taken as markup if it were not escaped.
    set_themed_label_text(*status_label_, message.toHtmlEscaped());
    if (status_label_->property("error").toBool() != error) {
        status_label_->setProperty("error", error);
        // The style sheet tests the error property, and removing and applying the style makes it
        // look again. It is done only on a change between normal and error, so the update each
        // second during a request stays cheap.
        status_label_->style()->unpolish(status_label_);
        status_label_->style()->polish(status_label_);
    }
}

// show_status goes first to switch the colour. If there is help for the error, the text is then
// set again with a link at its end, with the address and the label escaped like the message.
void OpenAiImagesDialog::show_error(const QString& message, const openai::ErrorHelp& help) {
    show_status(message, true);
    if (!help.url.isEmpty()) {
        set_themed_label_text(*status_label_, message.toHtmlEscaped() + QStringLiteral(" ") +
                                                  QStringLiteral("<a style=\"color:@accent\" href=\"%1\">%2</a>")
                                                      .arg(help.url.toHtmlEscaped(), help.label.toHtmlEscaped()));
    }
}

// ---- Requests.

bool OpenAiImagesDialog::busy() const { return client_->busy(); }

// Switches the whole dialog between waiting and ready. Going busy keeps the status text for the
// timer that adds the seconds, and draws the first spinner picture at once. Going ready stops both
// timers and restores the button, but leaves the status text alone, so a message shown before or
// after the call survives it.
void OpenAiImagesDialog::set_busy(bool busy, const QString& status, const QString& button_text) {
    generate_button_->setProperty("busy", busy);
    check_key_button_->setEnabled(!busy);
    stop_button_->setEnabled(busy);
    if (busy) {
        busy_message_ = status;
        request_clock_.restart();
        show_status(status, false);
        status_timer_->start();
        generate_button_->setText(button_text.isEmpty() ? status : button_text);
        spinner_angle_ = 0;
        spinner_timer_->start();
        advance_spinner();
        return;
    }
    spinner_timer_->stop();
    status_timer_->stop();
    generate_button_->setIcon(QIcon());
    // Puts the tab's own caption back, but only if the client no longer counts as busy; the
    // caption is left as it is otherwise.
    update_action_button();
}

// The caption for the tab's own work. generate shows it while the request is still being prepared,
// before the generator calls set_busy with its own text.
QString OpenAiImagesDialog::busy_button_text() const {
    switch (tabs_->currentIndex()) {
    case 1:
        return tr("Editing...");
    case 2:
        return tr("Removing...");
    case 3:
        return tr("Expanding...");
    case 4:
        return tr("Building animation...");
    case 5:
        return tr("Describing...");
    default:
        return tr("Creating...");
    }
}

// Draws one picture of the turning ring and moves the angle on by 30 degrees. At one step per 70
// ms a full turn takes 12 steps, or 840 ms.
void OpenAiImagesDialog::advance_spinner() {
    const qreal ratio = devicePixelRatioF();
    // The pixmap is made in real screen pixels, 24 x 24 at a ratio of 1.5, and told its ratio, so
    // the drawing below can use 16 x 16 coordinates and still come out sharp.
    QPixmap pixmap(static_cast<int>(16 * ratio), static_cast<int>(16 * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is used for the icon.
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor faint = theme().text_primary;
        faint.setAlpha(60);
        painter.setPen(QPen(faint, 2));
        painter.drawEllipse(QRectF(2, 2, 12, 12));
        painter.setPen(QPen(theme().text_primary, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, so 1600 is an arc of 100 degrees. Positive
        // angles run counterclockwise, and the minus sign makes the ring turn clockwise.
        painter.drawArc(QRectF(2, 2, 12, 12), -16 * spinner_angle_, 1600);
    }
    generate_button_->setIcon(QIcon(pixmap));
    generate_button_->setIconSize(QSize(16, 16));
    spinner_angle_ = (spinner_angle_ + 30) % 360;
}

// Besides setting the button's caption, this refreshes the preview of the Expand and Describe
// tabs, so it is also the call to make when the document may have changed. While a request runs it
// returns at once and keeps the busy caption.
void OpenAiImagesDialog::update_action_button() {
    if (busy()) {
        return;
    }
    const int index = tabs_->currentIndex();
    generate_button_->setVisible(index != 6);
    static const char* const texts[] = {"Create", "Edit", "Remove", "Expand", "Animate", "Describe Image", "Create"};
    // The index is -1 when there is no current tab; the clamp keeps that case inside the array.
    generate_button_->setText(tr(texts[std::clamp(index, 0, 6)]));
    if (index == 3 && window_ && frame_view_ != nullptr) {
        QImage visible = window_->openai_reference_from_visible_image(nullptr);
        if (!visible.isNull()) {
            // The preview is reduced to fit 400 x 400 for quick painting. The frame view gets the
            // true canvas size separately, so its margins still count in canvas pixels.
            visible = visible.scaled(QSize(400, 400), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        frame_view_->set_image(visible, window_->openai_canvas_size());
        update_expand_readout();
    }
    if (index == 5) {
        refresh_describe_preview();
    }
}

// Carries the four margin fields over to the frame view and shows the resulting size: a 1000 x 800
// canvas with 100 on the left and 50 on the right reads 1150 x 800. Without an open canvas it
// clears the frame view, which then draws no frame and takes no drags.
void OpenAiImagesDialog::update_expand_readout() {
    if (expand_readout_ == nullptr) {
        return;
    }
    const QSize canvas = window_ ? window_->openai_canvas_size() : QSize(-1, -1);
    const QMargins margins(expand_left_->value(), expand_top_->value(), expand_right_->value(), expand_bottom_->value());
    if (frame_view_ != nullptr) {
        frame_view_->set_margins(margins);
    }
    if (canvas.width() > 0 && canvas.height() > 0) {
        expand_readout_->setText(tr("New canvas: %1 x %2 px")
                                     .arg(canvas.width() + margins.left() + margins.right())
                                     .arg(canvas.height() + margins.top() + margins.bottom()));
    } else {
        expand_readout_->setText(tr("Open a document first."));
        if (frame_view_ != nullptr) {
            frame_view_->set_image(QImage(), QSize(-1, -1));
        }
    }
}

// Gives the preview and the request the same picture. A null image means failure; without a window
// the error stays empty, and callers then show their own text about opening a document.
QImage OpenAiImagesDialog::describe_source_image(QString* error) const {
    if (!window_) {
        return {};
    }
    if (data_text(describe_source_combo_) == QLatin1String("layer")) {
        return window_->openai_reference_from_active_layer(nullptr, error);
    }
    return window_->openai_reference_from_visible_image(error);
}

void OpenAiImagesDialog::refresh_describe_preview() {
    if (describe_preview_ == nullptr) {
        return;
    }
    QString error;
    const QImage picture = describe_source_image(&error);
    if (picture.isNull()) {
        describe_preview_->setPixmap(QPixmap());
        describe_preview_->setText(error.isEmpty() ? tr("Open a document first.") : error);
        return;
    }
    describe_preview_->setText(QString());
    // A label can be very narrow before its page has been laid out for the first time. Below 51 px
    // the width is taken as 560, so the picture is not shrunk to a sliver.
    const int width = describe_preview_->width() < 51 ? 560 : describe_preview_->width();
    describe_preview_->setPixmap(QPixmap::fromImage(
        picture.scaled(QSize(width, describe_preview_->height()), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Allows 960 px frames for up to 9 frames and at most 720 px from 10 on. Going from 9 to 10 with
// 960 selected disables that item and selects 720, the last allowed one. Going back to 9 enables
// 960 again but leaves 720 selected.
void OpenAiImagesDialog::apply_frames_rule(int frames) {
    const int largest = frames < 10 ? 960 : 720;
    int last_allowed = 0;
    for (int i = 0; i < animate_size_combo_->count(); ++i) {
        const bool allowed = animate_size_combo_->itemData(i).toInt() <= largest;
        set_combo_item_enabled(animate_size_combo_, i, allowed);
        if (allowed) {
            last_allowed = i;
        }
    }
    if (animate_size_combo_->currentData().toInt() > largest) {
        animate_size_combo_->setCurrentIndex(last_allowed);
    }
}

// Runs one press of the main button. Old variations are dropped first, so their buttons cannot
// rewrite a layer while new ones are on the way.
void OpenAiImagesDialog::generate() {
    if (busy()) {
        return;
    }
    clear_results();
    generate_button_->setText(busy_button_text());
    spinner_angle_ = 0;
    advance_spinner();
    show_status(tr("Preparing the request..."), false);
    // Preparing the pictures happens in this thread without a return to the event loop. A normal
    // update would be painted after that work, so both widgets are repainted now.
    generate_button_->repaint();
    status_label_->repaint();
    start_request();
    // The generator returned without sending anything, because a check failed. The button gets its
    // caption back, and the message the generator left in the status line stays.
    if (!busy()) {
        set_busy(false);
    }
}

// Create is the default branch. The Config tab would land there as well, but its main button is
// hidden.
void OpenAiImagesDialog::start_request() {
    switch (tabs_->currentIndex()) {
    case 1:
        generate_masked(false);
        break;
    case 2:
        generate_masked(true);
        break;
    case 3:
        generate_expand();
        break;
    case 4:
        generate_animation();
        break;
    case 5:
        generate_description();
        break;
    default:
        generate_create();
        break;
    }
}

// The busy check keeps a late click on Stop from replacing the message of a request that has just
// finished. After the cancel the dialog itself must leave the busy state.
void OpenAiImagesDialog::cancel_request() {
    if (!busy()) {
        return;
    }
    client_->cancel();
    set_busy(false);
    show_status(tr("Stopped. OpenAI may still bill a request it had already started."), false);
}

// Reads the key, saves it if wanted and hands it to the client. An empty return means that the
// caller must stop: the dialog has then gone to the Config tab with the focus in the key field.
// The generators call this after their other checks, so the user is not sent to another tab while
// the input itself is still incomplete.
QString OpenAiImagesDialog::take_api_key() {
    const QString key = key_edit_->text().trimmed();
    if (key.isEmpty()) {
        tabs_->setCurrentIndex(6);
        show_status(tr("Enter your OpenAI API key first."), true);
        key_edit_->setFocus();
        return {};
    }
    // The store is written only when the key differs from the remembered one, not with every
    // request. If saving fails, remembered_key_ stays as it was and the next request tries again.
    if (remember_check_->isChecked() && key_store_->available() && key != remembered_key_) {
        if (key_store_->save(key)) {
            remembered_key_ = key;
        } else {
            show_status(tr("The key could not be saved on this computer; it is used for this session only."), true);
        }
    }
    client_->api_key = key;
    return key;
}

// The shared end of a failed request. The busy state has to go first, since its timer would
// otherwise cover the error with the elapsed seconds.
void OpenAiImagesDialog::request_failed(const QString& message) {
    set_busy(false);
    show_error(message, client_->error_help);
}

// Asks for the model list as a test of the key. The key goes through take_api_key like any other,
// so a key that is checked with the box ticked is also saved, even if the service then refuses it.
void OpenAiImagesDialog::check_key() {
    if (busy() || take_api_key().isEmpty()) {
        return;
    }
    set_busy(true, tr("Checking the key..."), tr("Checking..."));
    client_->list_models(
        [this](const QList<QString>& models) {
            set_busy(false);
            select_available_models(models);
            if (models.contains(QLatin1String(kSunburst)) || models.contains(QLatin1String(kFlare))) {
                show_status(tr("The key works."), false);
            } else {
                show_status(tr("The key works, but it cannot use the GPT Image 2.6 models."), true);
            }
        },
        [this](const QString& message) { request_failed(message); });
}

// Greys out the models that the key cannot use. If the current one is among them, the first usable
// model is selected. If none is usable, the selection stays, so the combo never ends up empty.
void OpenAiImagesDialog::select_available_models(const QList<QString>& models) {
    int first_enabled = -1;
    for (int i = 0; i < model_combo_->count(); ++i) {
        const bool enabled = models.contains(model_combo_->itemData(i).toString());
        set_combo_item_enabled(model_combo_, i, enabled);
        if (enabled && first_enabled < 0) {
            first_enabled = i;
        }
    }
    if (!combo_item_enabled(model_combo_, model_combo_->currentIndex()) && first_enabled >= 0) {
        model_combo_->setCurrentIndex(first_enabled);
    }
}

// Turns the Create tab into a request. match_canvas is set to true or not touched at all, so the
// caller must start it at false. A size of -1 x -1 stands for no fixed size, and that is what the
// automatic choice leaves in place.
openai::GenerateRequest OpenAiImagesDialog::build_request(bool* match_canvas) const {
    openai::GenerateRequest request;
    request.model = data_text(model_combo_);
    request.quality = data_text(quality_combo_);
    request.count = image_count();
    request.prompt = prompt_edit_->toPlainText().trimmed();
    request.background = data_text(background_combo_);
    request.size = QSize(-1, -1);
    const QString size = data_text(size_combo_);
    if (size == QLatin1String("canvas")) {
        *match_canvas = true;
        request.size = openai::fit_request_size(window_ ? window_->openai_canvas_size() : QSize(-1, -1));
    } else if (size != QLatin1String("auto")) {
        // 1536x1024 splits into two parts and becomes a size of 1536 by 1024. Text of another form
        // leaves the size open.
        const QStringList parts = size.split(QLatin1Char('x'));
        if (parts.size() == 2) {
            request.size = QSize(parts[0].toInt(), parts[1].toInt());
        }
    }
    for (int i = 0; i < reference_list_->count(); ++i) {
        request.references.append(reference_list_->item(i)->data(Qt::UserRole).value<QImage>());
    }
    return request;
}

// Sends the prompt with the listed references and puts the first image on a new layer. The other
// images are already paid for and wait in the result set until their button is clicked.
void OpenAiImagesDialog::generate_create() {
    const QString prompt = prompt_edit_->toPlainText().trimmed();
    if (prompt.isEmpty()) {
        show_status(tr("Type a prompt first."), true);
        prompt_edit_->setFocus();
        return;
    }
    if (take_api_key().isEmpty()) {
        return;
    }
    save_settings();
    bool match_canvas = false;
    const openai::GenerateRequest request = build_request(&match_canvas);
    // The target is noted now, because the user can switch documents before the reply arrives.
    request_session_id_ = window_ ? window_->openai_target_session_id() : -1;
    set_busy(true, tr("Generating %n image(s)...", nullptr, request.count), tr("Creating..."));
    client_->generate(
        request,
        [this, prompt, match_canvas](const openai::GenerateResult& result) {
            set_busy(false);
            if (!window_ || result.images.isEmpty()) {
                return;
            }
            unsigned long long layer = 0;
            const int count =
                window_->add_openai_generated_layers(request_session_id_, {result.images.front()}, prompt, match_canvas,
                                                     &layer);
            if (count < 1) {
                show_status(tr("The images arrived, but could not be added to a document."), true);
                return;
            }
            ResultSet set;
            // Session and canvas are read after the layer has been added, so the variations are
            // tied to the document and size as they are then.
            set.session_id = window_->openai_target_session_id();
            set.layer_id = layer;
            set.images = result.images;
            const QSize canvas = window_->openai_canvas_size();
            // Keeps the canvas size and the choice of matching by value, so a variation clicked
            // later is placed by the same rule, whatever the controls show by then.
            set.prepare = [canvas, match_canvas](const QImage& v) {
                return openai::placed_image(v, canvas, match_canvas, nullptr);
            };
            present_results(std::move(set));
            report_added(count, result.total_tokens);
        },
        [this](const QString& message) { request_failed(message); });
}

// Serves Edit and Remove. It takes the selected part of the picture with its coverage, widens the
// area by a margin for the seam, and sends picture and prompt. The reply is cut back to the
// widened area and goes to a new masked layer or is blended into the active layer. Checks that
// need the document come before the key, and nothing is stored or sent until they have passed.
void OpenAiImagesDialog::generate_masked(bool remove) {
    long long session = -1;
    QRect rect;
    QImage source;
    QImage coverage;
    QString error;
    if (!window_ || !window_->openai_masked_source(&session, &rect, &source, &coverage, &error, !remove)) {
        show_status(error.isEmpty() ? tr("Open a document first.") : error, true);
        return;
    }
    // An Edit that covers the complete canvas has no edge to blend, so it goes without outline,
    // mask and feathering further down. Both tests are needed: a selection can reach all four
    // sides and still leave parts uncovered.
    const bool whole = !remove && rect.size() == window_->openai_canvas_size() && openai::coverage_is_full(coverage);
    const QString user_text = edit_prompt_edit_->toPlainText().trimmed();
    if (user_text.isEmpty() && whole) {
        show_status(tr("Describe the change first; with nothing selected, the whole picture is edited."), true);
        edit_prompt_edit_->setFocus();
        return;
    }
    // The band is worked out from the size of the selected area and sets the scale of the seam.
    // The coverage is widened by three bands, 24 px for a band of 8, which gives the edge blend
    // room to reach past the selection.
    const int band = openai::seam_band(openai::coverage_bounds(coverage).size());
    const QImage dilated = openai::dilate_coverage(coverage, 3 * band);
    const QImage ring = openai::tone_ring(coverage, band);
    const QRect local = openai::coverage_bounds(dilated);
    // local counts from the corner of the source picture, region from the corner of the canvas.
    // With the source at (100, 50) and local starting at (10, 20), region starts at (110, 70) with
    // the same size.
    const QRect region = local.translated(rect.topLeft());
    const bool into_layer = data_text(target_combo_) == QLatin1String("active");
    long long layer_session = -1;
    unsigned long long layer = 0;
    unsigned long long revision = 0;
    QImage layer_pixels;
    if (into_layer &&
        !window_->openai_active_layer_region(region, &layer_session, &layer, &revision, &layer_pixels, &error)) {
        show_status(error, true);
        return;
    }
    if (take_api_key().isEmpty()) {
        return;
    }
    save_settings();
    const int pad = remove || whole ? 0 : openai::markup_edge_pad(source.size());
    // Remove sends the widened area, so remains just outside the selection, such as a soft rim,
    // are replaced too. Edit sends the selection as it was made.
    const openai::MaskedEditImages images = openai::masked_edit_images(source, remove ? dilated : coverage, pad);
    openai::GenerateRequest request;
    request.model = data_text(model_combo_);
    request.quality = data_text(quality_combo_);
    request.count = image_count();
    request.background = QStringLiteral("opaque");
    request.size = images.image.size();
    request.complexity = QString::fromLatin1(openai::kMaskedEditComplexity);
    request.image = images.image;
    if (remove) {
        request.mask = images.mask;
        request.prompt = QString::fromLatin1(openai::kRemovePrompt);
    } else {
        // 15 and not 16, because the picture being edited takes the first place. If the list is
        // full, its last picture stays out of this request.
        request.references = reference_images(15);
        if (!whole) {
            request.markup = openai::markup_overlay(coverage, images);
        }
        if (whole) {
            // There is always a typed text in this case; a whole-picture edit without one was
            // turned down at the start.
            request.prompt = user_text + QStringLiteral("\n\n") + QString::fromLatin1(openai::kEditWholeInstructions);
        } else if (!user_text.isEmpty()) {
            request.prompt = user_text + QStringLiteral("\n\n") + QString::fromLatin1(openai::kEditOutlineInstructions);
        } else {
            request.prompt = QString::fromLatin1(openai::kEditPromptWhenEmpty);
        }
        if (!request.references.isEmpty()) {
            request.prompt += QStringLiteral("\n\n") + QString::fromLatin1(openai::kEditReferencesNote);
        }
    }
    const QString label = remove               ? tr("OpenAI Remove")
                          : user_text.isEmpty() ? tr("OpenAI Edit")
                                                : tr("OpenAI Edit: %1").arg(simplified_label(user_text));
    if (remove) {
        set_busy(true, tr("Removing..."), tr("Removing..."));
    } else {
        set_busy(true, tr("Editing..."), tr("Editing..."));
    }
    client_->generate(
        request,
        [this, session, source, coverage, ring, band, local, region, images, label, into_layer, whole, layer_session,
         layer, revision, layer_pixels](const openai::GenerateResult& result) {
            set_busy(false);
            if (!window_ || result.images.isEmpty()) {
                return;
            }
            QList<QImage> cut;
            for (const QImage& image : result.images) {
                // Brings each reply back to the size of the source, matches its tone to the
                // surroundings using the ring, and cuts out the widened area. Afterwards every
                // picture has the size of region and fits the same place.
                cut.append(openai::match_tone(openai::result_for_region(image, images), source, ring).copy(local));
            }
            const QImage local_coverage = coverage.copy(local);
            ResultSet set;
            set.images = cut;
            set.coverage = local_coverage;
            set.band = band;
            set.edge_blend = !whole;
            set.region = region;
            if (into_layer) {
                // Each variation is blended with the layer pixels from before the request and not
                // with what the layer shows now. Switching or moving the slider any number of
                // times therefore never piles one result on another. The edge amount is read at
                // the time of the call, so the slider's current value counts.
                set.prepare = [this, layer_pixels, local_coverage, band, whole](const QImage& v) {
                    if (whole) {
                        return openai::blend_with_weight(layer_pixels, v, local_coverage);
                    }
                    const double e = edge_amount();
                    return openai::blend_with_weight(
                        layer_pixels, v,
                        openai::feather_coverage(openai::edge_coverage(local_coverage, band, e),
                                                 openai::edge_feather(band, e)));
                };
                unsigned long long next = 0;
                const QImage pixels = set.prepare(cut.front());
                if (!window_->openai_write_into_layer(layer_session, layer, revision, region, pixels, true, &next)) {
                    show_status(tr("The images arrived, but the active layer changed or closed meanwhile."), true);
                    return;
                }
                set.session_id = layer_session;
                set.layer_id = layer;
                // The write gives the layer a new revision. The next write has to present this
                // one, or it would take the dialog's own change for someone else's.
                set.layer_revision = next;
                set.into_layer = true;
                present_results(std::move(set));
                report_added(0, result.total_tokens);
                return;
            }
            // On a new layer the pixels go in unchanged, since the layer mask does the blending.
            // That is why moving the edge slider later replaces the mask and leaves the pixels
            // alone.
            set.prepare = [](const QImage& v) { return v; };
            const double amount = edge_blend_slider_->value() / 100.0;
            // A whole-picture edit passes an empty mask and no feather, as there is no edge to
            // hide.
            const QImage mask = whole ? QImage() : openai::edge_coverage(local_coverage, band, amount);
            const double feather = whole ? 0.0 : openai::edge_feather(band, amount);
            unsigned long long added_layer = 0;
            const int count =
                window_->add_openai_masked_layers(session, {cut.front()}, region, mask, feather, label, &added_layer);
            if (count <= 0) {
                show_status(tr("The images arrived, but the document they were made for is closed."), true);
                return;
            }
            set.session_id = session;
            set.layer_id = added_layer;
            present_results(std::move(set));
            report_added(count, result.total_tokens);
        },
        [this](const QString& message) { request_failed(message); });
}

// Grows the canvas by the margins and fills the new area on a layer above. The document is not
// changed until a reply has arrived, so a failed or stopped request leaves the canvas as it was.
void OpenAiImagesDialog::generate_expand() {
    const QMargins margins(expand_left_->value(), expand_top_->value(), expand_right_->value(), expand_bottom_->value());
    if (margins.isNull()) {
        show_status(tr("Add pixels to at least one side."), true);
        return;
    }
    long long session = -1;
    QSize canvas;
    QImage source;
    QString error;
    if (!window_ || !window_->openai_expand_source(&session, &canvas, &source, &error)) {
        show_status(error.isEmpty() ? tr("Open a document first.") : error, true);
        return;
    }
    // The sums are made in long long so that they cannot overflow. A canvas 12000 wide with 10000
    // added on both sides comes to 32000 and is refused before any picture of that size is built.
    if (static_cast<long long>(margins.left()) + margins.right() + canvas.width() > kMaxCanvasSide ||
        static_cast<long long>(margins.top()) + margins.bottom() + canvas.height() > kMaxCanvasSide) {
        show_status(tr("The new canvas would be larger than %1 px on a side.").arg(kMaxCanvasSide), true);
        return;
    }
    if (take_api_key().isEmpty()) {
        return;
    }
    save_settings();
    const auto [framed, framed_coverage] = openai::expand_frame(source, margins);
    // The framed picture already has its empty area around it, so no extra padding is asked for,
    // hence the 0.
    const openai::MaskedEditImages images = openai::masked_edit_images(framed, framed_coverage, 0);
    openai::GenerateRequest request;
    request.model = data_text(model_combo_);
    request.quality = data_text(quality_combo_);
    request.count = image_count();
    request.background = QStringLiteral("opaque");
    request.size = images.image.size();
    request.complexity = QString::fromLatin1(openai::kMaskedEditComplexity);
    request.image = images.image;
    const QString text = expand_prompt_edit_->toPlainText().trimmed();
    request.prompt = text.isEmpty() ? QString::fromLatin1(openai::kExpandPromptWhenEmpty)
                                    : text + QStringLiteral("\n\n") + QString::fromLatin1(openai::kExpandKeepInstructions);
    set_busy(true, tr("Expanding..."), tr("Expanding..."));
    client_->generate(
        request,
        [this, session, canvas, margins, images, source](const openai::GenerateResult& result) {
            set_busy(false);
            if (!window_ || result.images.isEmpty()) {
                return;
            }
            QList<QImage> cut;
            for (const QImage& image : result.images) {
                cut.append(openai::result_for_region(image, images));
            }
            ResultSet set;
            set.images = cut;
            // Combines the reply with the original according to the current slider value. The
            // source is kept as it was sent, so moving the slider starts from the same two
            // pictures each time and can also go back.
            set.prepare = [this, source, margins](const QImage& v) {
                return openai::expand_layer_image(v, source, margins, expand_blend_amount());
            };
            const QImage pixels = set.prepare(cut.front());
            unsigned long long layer = 0;
            const int count =
                window_->add_openai_expanded_layers(session, {pixels}, canvas, margins, tr("OpenAI Expand"), &layer);
            // Below zero and zero are separate failures with their own messages: the document is
            // gone or has another canvas size, or the layer could not be added.
            if (count < 0) {
                show_status(tr("The images arrived, but that document is closed or its canvas changed meanwhile."), true);
                return;
            }
            if (count == 0) {
                show_status(tr("The images arrived, but could not be added to a document."), true);
                return;
            }
            // The canvas now has these margins, so the fields go back to 0. If they kept their
            // values, the next press would add the same room again on top of the new size.
            for (QSpinBox* spin : {expand_left_, expand_top_, expand_right_, expand_bottom_}) {
                spin->setValue(0);
            }
            // Refreshes the preview with the grown canvas if the Expand tab is still open. It
            // works here because set_busy has already ended the busy state; on another tab, the
            // preview is refreshed when the user comes back.
            update_action_button();
            set.session_id = session;
            set.layer_id = layer;
            set.expand_blend = true;
            present_results(std::move(set));
            report_added(count, result.total_tokens);
        },
        [this](const QString& message) { request_failed(message); });
}

// Asks for an animation in one of two ways: as an encoded GIF, or as one large sheet that is cut
// into frames here. Each reply opens as its own document, so there are no variations to switch
// between and no result set is made.
void OpenAiImagesDialog::generate_animation() {
    const QString prompt = animate_prompt_edit_->toPlainText().trimmed();
    if (prompt.isEmpty()) {
        show_status(tr("Type a prompt first."), true);
        animate_prompt_edit_->setFocus();
        return;
    }
    QList<QImage> references;
    const QString source = data_text(animate_source_combo_);
    bool has_start = false;
    if (source != QLatin1String("prompt")) {
        QString error;
        QImage start;
        if (window_) {
            start = source == QLatin1String("layer") ? window_->openai_reference_from_active_layer(nullptr, &error)
                                                     : window_->openai_reference_from_visible_image(&error);
        }
        if (start.isNull()) {
            show_status(error.isEmpty() ? tr("Open a document first.") : error, true);
            return;
        }
        // The start picture goes in first and becomes image 1. first_reference_number returns 2 in
        // this case, so the numbers in the list agree with what is sent.
        references.append(openai::prepare_reference_image(start));
        has_start = true;
    }
    // With a start picture there is room for 16 - 1 = 15 listed ones, without it for 16.
    const QList<QImage> listed = reference_images(kReferenceLimit - static_cast<int>(references.size()));
    references.append(listed);
    if (take_api_key().isEmpty()) {
        return;
    }
    save_settings();
    openai::GenerateRequest request;
    request.model = data_text(model_combo_);
    request.quality = data_text(quality_combo_);
    request.count = image_count();
    request.background = data_text(animate_background_combo_);
    request.references = references;
    const int side = animate_size_combo_->currentData().toInt();
    const bool sheet = data_text(animate_colors_combo_) == QLatin1String("sheet");
    const int frames = animate_frames_spin_->value();
    const openai::SheetLayout layout = openai::sheet_layout(frames);
    const int delay = animate_delay_spin_->value();
    // Counts the listed pictures without the start picture, which the prompt functions are told
    // about separately through has_start.
    const int reference_count = static_cast<int>(listed.size());
    if (sheet) {
        request.prompt = openai::sheet_animation_prompt(prompt, layout, has_start, reference_count);
        request.size = openai::sheet_request_size(layout, side);
    } else {
        request.prompt = openai::animation_prompt(prompt, frames, has_start, reference_count);
        request.size = QSize(side, side);
        request.animate = true;
        request.frame_count = frames;
        request.frame_duration_ms = delay;
    }
    set_busy(true, tr("Building the animation..."), tr("Building animation..."));
    client_->generate(
        request,
        [this, sheet, layout, delay, side, frames](const openai::GenerateResult& result) {
            set_busy(false);
            if (!window_) {
                return;
            }
            int count = 0;
            if (sheet) {
                QList<QList<openai::GifFrame>> animations;
                for (const QImage& image : result.images) {
                    animations.append(openai::sheet_frames(image, layout, delay, QSize(side, side)));
                }
                count = window_->add_openai_animation_frame_documents(animations);
            } else {
                count = window_->add_openai_animation_documents(result.encoded);
            }
            if (count < 1) {
                show_status(tr("OpenAI's reply held no animation."), true);
                return;
            }
            QString message = tr("Opened %n animation(s).", nullptr, count);
            // A sheet is filled to its last cell, so it can hold more frames than were asked for.
            // If 10 frames were laid out in 4 columns and 3 rows, the message would name 12.
            if (sheet && frames != layout.columns * layout.rows) {
                message += QStringLiteral(" ") + tr("Full color drew %1 frames, to fill a %2 x %3 sheet.")
                                                     .arg(layout.columns * layout.rows)
                                                     .arg(layout.columns)
                                                     .arg(layout.rows);
            }
            show_status(message + tokens_sentence(result.total_tokens), false);
        },
        [this](const QString& message) { request_failed(message); });
}

void OpenAiImagesDialog::generate_description() {
    QString error;
    const QImage picture = describe_source_image(&error);
    if (picture.isNull()) {
        show_status(error.isEmpty() ? tr("Open a document first.") : error, true);
        return;
    }
    // Brings the preview up to date, so that it shows the picture that is about to be sent even if
    // the document changed since the tab was opened.
    refresh_describe_preview();
    if (take_api_key().isEmpty()) {
        return;
    }
    save_settings();
    set_busy(true, tr("Describing the image..."), tr("Describing..."));
    client_->describe(
        picture,
        [this](const openai::DescribeResult& result) {
            set_busy(false);
            // Replaces the text of an earlier description. A failed request does not come here, so
            // the old text stays in that case.
            describe_text_->setPlainText(result.text);
            show_status(tr("Described the image.") + tokens_sentence(result.total_tokens), false);
        },
        [this](const QString& message) { request_failed(message); });
}

// ---- References.

void OpenAiImagesDialog::update_reference_buttons() {
    // Add and Paste are disabled at the limit, and add_reference checks it again because drops and
    // several files at once do not pass through these buttons one by one.
    const bool room = reference_list_->count() < kReferenceLimit;
    add_layer_action_->setEnabled(window_ && room);
    add_visible_action_->setEnabled(window_ && room);
    add_file_action_->setEnabled(room);
    const QClipboard* clipboard = QApplication::clipboard();
    const QMimeData* data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
    // Runs again on every clipboard change, so the button follows what other programs copy.
    paste_button_->setEnabled(room && carries_reference(data));
    remove_button_->setEnabled(!reference_list_->selectedItems().isEmpty());
}

// The common end of every way to add a picture. A null picture is ignored without a message, as
// the callers have reported the reason. At the limit the status line says so and the list stays as
// it is.
void OpenAiImagesDialog::add_reference(const QImage& picture, const QString& name) {
    if (picture.isNull()) {
        return;
    }
    if (reference_list_->count() >= kReferenceLimit) {
        show_status(tr("OpenAI takes at most %1 reference images.").arg(kReferenceLimit), true);
        return;
    }
    const QImage prepared = openai::prepare_reference_image(picture);
    auto* item = new QListWidgetItem(
        QIcon(QPixmap::fromImage(prepared.scaled(QSize(48, 48), Qt::KeepAspectRatio, Qt::SmoothTransformation))),
        name);
    // The prepared picture is stored with the item and is what requests send; the icon is just a
    // 48 px copy. The plain name goes into a second role, because the visible text also has a
    // number that changes.
    item->setData(Qt::UserRole, prepared);
    item->setData(Qt::UserRole + 1, name);
    reference_list_->addItem(item);
    number_references();
    update_reference_buttons();
}

// The number a prompt must use for the first listed picture. It is 2 where the request puts a
// picture of its own in front: on Edit always, on Animate when the start comes from a layer or the
// visible image.
int OpenAiImagesDialog::first_reference_number() const {
    if (tabs_ == nullptr) {
        return 1;
    }
    if (tabs_->currentIndex() == 1) {
        return 2;
    }
    if (tabs_->currentIndex() == 4) {
        return data_text(animate_source_combo_) == QLatin1String("prompt") ? 1 : 2;
    }
    return 1;
}

// Writes the texts anew from the stored name, so old numbers do not build up. It has to run after
// any change to the rows, the tab or the animation source. With a first number of 2, the third row
// is shown as image 4.
void OpenAiImagesDialog::number_references() {
    if (reference_list_ == nullptr) {
        return;
    }
    const int first = first_reference_number();
    for (int row = 0; row < reference_list_->count(); ++row) {
        QListWidgetItem* item = reference_list_->item(row);
        const QString name = item->data(Qt::UserRole + 1).toString();
        const QImage picture = item->data(Qt::UserRole).value<QImage>();
        item->setText(tr("%1. %2").arg(first + row).arg(name));
        item->setToolTip(
            tr("Image %1: %2 (%3 x %4 px)").arg(first + row).arg(name).arg(picture.width()).arg(picture.height()));
    }
}

// Takes the pictures from the top of the list up to the limit, in the order of their numbers.
// Those beyond the limit are left out without a message.
QList<QImage> OpenAiImagesDialog::reference_images(int limit) const {
    QList<QImage> pictures;
    for (int row = 0; row < reference_list_->count() && row < limit; ++row) {
        pictures.append(reference_list_->item(row)->data(Qt::UserRole).value<QImage>());
    }
    return pictures;
}

void OpenAiImagesDialog::add_reference_from_layer() {
    if (!window_) {
        return;
    }
    QString name;
    QString error;
    const QImage picture = window_->openai_reference_from_active_layer(&name, &error);
    if (picture.isNull()) {
        show_status(error, true);
        return;
    }
    add_reference(picture, name);
}

void OpenAiImagesDialog::add_reference_from_visible() {
    if (!window_) {
        return;
    }
    QString error;
    const QImage picture = window_->openai_reference_from_visible_image(&error);
    if (picture.isNull()) {
        show_status(error, true);
        return;
    }
    add_reference(picture, tr("Visible"));
}

void OpenAiImagesDialog::add_reference_file(const QString& path) {
    QString error;
    const QImage picture = openai::load_reference_image_file(path, &error);
    if (picture.isNull()) {
        show_status(error, true);
        return;
    }
    // The name is the file name without its folder and last suffix: cat.v2.png is listed as
    // cat.v2.
    add_reference(picture, QFileInfo(path).completeBaseName());
}

void OpenAiImagesDialog::add_reference_from_file() {
    const QStringList paths =
        get_open_file_names(this, tr("Add Reference Images"),
                            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                            tr("Images (*.png *.jpg *.jpeg *.webp *.bmp *.gif *.tif *.tiff)"), nullptr,
                            QStringLiteral("openAiImagesReferenceFileDialog"));
    // An unreadable file leaves an error in the status line and the loop goes on, so the other
    // chosen files are still added. Cancelling the file dialog gives no paths and changes nothing.
    for (const QString& path : paths) {
        add_reference_file(path);
    }
}

// Handles pasted and dropped data alike. Files are preferred to a picture in the same data, as
// they bring a name and can be several. True means that the data was of a usable kind, even if a
// file then failed to load: add_reference_file has already said why, and the caller must not cover
// that with its general message.
bool OpenAiImagesDialog::add_references_from_mime(const QMimeData* data) {
    if (data == nullptr) {
        return false;
    }
    const QStringList files = clipboard_image_files(data);
    if (!files.isEmpty()) {
        for (const QString& path : files) {
            add_reference_file(path);
        }
        return true;
    }
    if (data->hasImage()) {
        const QImage picture = qvariant_cast<QImage>(data->imageData());
        if (picture.isNull()) {
            return false;
        }
        add_reference(picture, tr("Clipboard"));
        return true;
    }
    return false;
}

// For the button and the shortcut, where the user expects an answer. The plain paste below stays
// silent and leaves the report to its caller.
bool OpenAiImagesDialog::paste_or_report() {
    const bool added = paste_references_from_clipboard();
    if (!added) {
        show_status(tr("The clipboard holds no image."), true);
    }
    return added;
}

bool OpenAiImagesDialog::paste_references_from_clipboard() {
    const QClipboard* clipboard = QApplication::clipboard();
    return add_references_from_mime(clipboard != nullptr ? clipboard->mimeData() : nullptr);
}

// Called from the event loop a moment after the click on a cross, so the list may have changed
// since and the row is checked again. takeItem hands over the item, which must then be deleted
// here.
void OpenAiImagesDialog::remove_reference(int row) {
    if (row < 0 || row >= reference_list_->count()) {
        return;
    }
    delete reference_list_->takeItem(row);
    number_references();
    update_reference_buttons();
}

// ---- Variations.

void OpenAiImagesDialog::present_results(ResultSet set) {
    // A layer just added needs its current revision for the writes that follow. For a result
    // written into an existing layer, generate_masked has already stored the revision it got from
    // that write.
    if (window_ && !set.into_layer) {
        set.layer_revision = window_->openai_layer_revision(set.session_id, set.layer_id).value_or(0);
    }
    set.shown = 0;
    results_ = std::move(set);
    const int n = static_cast<int>(results_->images.size());
    // Walks through all four buttons, so those left over from a larger earlier set are hidden
    // again. With 2 images, ids 0 and 1 get a thumbnail and ids 2 and 3 disappear.
    for (int id = 0; id < 4; ++id) {
        QAbstractButton* button = result_group_->button(id);
        button->setVisible(n > id);
        if (n > id) {
            button->setIcon(QIcon(QPixmap::fromImage(
                results_->images[id].scaled(QSize(44, 44), Qt::KeepAspectRatio, Qt::SmoothTransformation))));
        }
    }
    result_group_->button(0)->setChecked(true);
    // A single image leaves nothing to switch between, so the row stays hidden, though the result
    // set is kept for the blend sliders.
    results_row_->setVisible(n >= 2);
    results_label_->setVisible(n >= 2);
}

// Must come after present_results, since it looks at results_ to decide whether to mention the
// other variations. An added count of 0 stands for a result written into the active layer.
void OpenAiImagesDialog::report_added(int added, qint64 tokens) {
    QString message =
        added <= 0 ? tr("Wrote the result into the active layer.") : tr("Added %n layer(s).", nullptr, added);
    if (results_ && results_->images.size() > 1) {
        message += QStringLiteral(" ") + tr("Click a result to see another variation.");
    }
    show_status(message + tokens_sentence(tokens), false);
}

// Puts another image of the set into the layer that shows the current one. It returns true if that
// image is shown afterwards, which includes a click on the one already showing; nothing is written
// in that case.
bool OpenAiImagesDialog::show_variation(int index) {
    if (!results_ || !window_ || index < 0 || index >= results_->images.size()) {
        return false;
    }
    if (index == results_->shown) {
        return true;
    }
    // Prepared anew for each switch, so the image gets the blend amount that is set now, where its
    // prepare function reads one.
    const QImage pixels = results_->prepare(results_->images[index]);
    unsigned long long revision = 0;
    const bool written =
        results_->into_layer
            ? window_->openai_write_into_layer(results_->session_id, results_->layer_id, results_->layer_revision,
                                               results_->region, pixels, false, &revision)
            : window_->openai_replace_layer_pixels(results_->session_id, results_->layer_id, results_->layer_revision,
                                                   pixels, &revision);
    // The write was refused because the layer is no longer as this dialog left it. The set is
    // dropped, since replacing the layer now would destroy the user's own work on it.
    if (!written) {
        clear_results();
        show_status(tr("The result layer changed since, so its other variations were cleared."), true);
        return false;
    }
    // Revision and index move on together, and only after a write that worked, so the next switch
    // is checked against the layer as it is now.
    results_->layer_revision = revision;
    results_->shown = index;
    result_group_->button(index)->setChecked(true);
    show_status(tr("Showing variation %1.").arg(index + 1), false);
    return true;
}

// Runs when the Expand slider has come to rest. The setting is stored first, so a change of the
// slider is remembered even when there is no result to adjust.
void OpenAiImagesDialog::apply_expand_blend() {
    app_settings().setValue(QStringLiteral("openAiImages/expandBlend"), expand_blend_slider_->value());
    if (!results_ || !results_->expand_blend || !window_) {
        return;
    }
    unsigned long long revision = 0;
    if (window_->openai_replace_layer_pixels(results_->session_id, results_->layer_id, results_->layer_revision,
                                             results_->prepare(results_->images[results_->shown]), &revision)) {
        results_->layer_revision = revision;
        return;
    }
    clear_results();
    show_status(tr("The result layer changed since, so its other variations were cleared."), true);
}

// Runs when the Edge blend slider has come to rest, for Edit and Remove results that have an edge.
// A result in an existing layer is blended again from the saved pixels, while a result on its own
// layer gets a new mask.
void OpenAiImagesDialog::apply_edge_blend() {
    if (!results_ || !results_->edge_blend || !window_) {
        return;
    }
    unsigned long long revision = 0;
    bool written = false;
    if (results_->into_layer) {
        written = window_->openai_write_into_layer(results_->session_id, results_->layer_id, results_->layer_revision,
                                                   results_->region,
                                                   results_->prepare(results_->images[results_->shown]), false,
                                                   &revision);
    } else {
        const double e = edge_amount();
        // Built from the stored coverage with the same two functions as the first mask, so setting
        // the slider back to its old value gives the old mask again.
        written = window_->openai_set_layer_mask(results_->session_id, results_->layer_id, results_->layer_revision,
                                                 results_->region,
                                                 openai::edge_coverage(results_->coverage, results_->band, e),
                                                 openai::edge_feather(results_->band, e), &revision);
    }
    if (written) {
        results_->layer_revision = revision;
        // Stored here once the change has reached the layer; without a result, save_settings
        // stores the slider with the next request.
        app_settings().setValue(QStringLiteral("openAiImages/edgeBlend"), edge_blend_slider_->value());
        return;
    }
    clear_results();
    show_status(tr("The result layer changed since, so its other variations were cleared."), true);
}

void OpenAiImagesDialog::clear_results() {
    results_.reset();
    // The row does not exist yet if this runs before build_ui has made it. The label is made right
    // after it, so one test covers both.
    if (results_row_ != nullptr) {
        results_row_->setVisible(false);
        results_label_->setVisible(false);
    }
}

int OpenAiImagesDialog::result_count() const { return results_ ? static_cast<int>(results_->images.size()) : 0; }

// -1 means that there is no result set, as 0 is the first variation.
int OpenAiImagesDialog::shown_variation() const { return results_ ? results_->shown : -1; }

// Turns the slider's 0 to 100 into 0.0 to 1.0, so the start value of 80 gives 0.8. The prepare
// functions call it when they run and so follow the slider.
double OpenAiImagesDialog::edge_amount() const { return edge_blend_slider_->value() / 100.0; }

double OpenAiImagesDialog::expand_blend_amount() const { return expand_blend_slider_->value() / 100.0; }

}  // namespace velmor::ui
