/*
 * Runs the modal dialog that gathers page, layer, image and password choices for a PDF export, and
 * turns an accepted dialog into one choice record. Widgets start from the caller's context and the
 * remembered settings. A single update closure then derives enabled states, the page count, the
 * message line and the Export button from what is ticked. The body lies in a scroll area whose
 * height hints feed a helper that fits the dialog to its content and screen. Choices are written
 * to the settings only after acceptance, and the password is not among them. Further functions
 * copy a choice into the save options and list font substitutions after a save.
 */
#include "ui/pdf/pdf_options_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QGuiApplication>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/dialogs/dialog_utils.h"
#include "ui/export/document_order_controls.h"
#include "ui/export/image_save_options.h"
#include "ui/export/save_option_widgets.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"

namespace velmor::ui {

namespace {

// The tables below hold plain English sources, so translation happens when a widget is filled and
// follows the language in use then.
QString text(const char* source) { return QCoreApplication::translate("QObject", source); }
// Qt puts `n` in place of %n and picks the plural form the translation has for it.
QString counted(const char* source, int n) { return QCoreApplication::translate("QObject", source, nullptr, n); }

// These strings are the names under which the choices are stored. Changing one makes the
// remembered value unreachable, and the default at the place of reading applies again.
const QString kSourceKey = QStringLiteral("exportOptions/multiPagePdfSource");
const QString kUngroupedKey = QStringLiteral("exportOptions/multiPagePdfUngroupedLayers");
const QString kHiddenGroupsKey = QStringLiteral("exportOptions/multiPagePdfHiddenGroups");
const QString kEditableKey = QStringLiteral("exportOptions/multiPagePdfEditableLayers");
const QString kMissingFontsKey = QStringLiteral("saveOptions/pdfMissingFontsAsImages");
const QString kReopenKey = QStringLiteral("saveOptions/pdfKeepLayersForReopening");
const QString kKeepOriginalKey = QStringLiteral("saveOptions/pdfKeepOriginalImages");
const QString kSearchableKey = QStringLiteral("saveOptions/pdfSearchableText");
const QString kShowNotesKey = QStringLiteral("saveOptions/pdfShowExportNotes");

// Used twice: for the first text of the note, and by the update closure to put it back after a
// reason for unavailability was shown.
const char kReopenNote[] =
    "Velmor and Photoshop reopen the PDF with all its layers. Other PDF programs show only the page, and the file is "
    "larger.";
// Searched for in the export notes before they are translated, so it must stay English and match
// their wording exactly, with the colon and the space.
const char kSubstituteFont[] = "text uses a substitute font: ";

// One entry of a combo box. The id becomes the item's data and is compared and stored, so it must
// not be translated. The label and tooltip are translated when shown, and the tooltip may be null.
struct NamedText {
    const char* id;
    const char* label;
    const char* tooltip;
};

// The ids are looked up by preset_named() and compared with "custom", so they are more than
// display data. The order here is the order in the combo box.
constexpr NamedText kPresetTexts[] = {
    {"print", "High quality print", "Every image at its full resolution, JPEG quality 90."},
    {"standard", "Standard", "Images above 300 pixels per inch are reduced to 300, JPEG quality 90."},
    {"smallest", "Smallest file size",
     "Images above 150 pixels per inch are reduced to 150, JPEG quality 75. For email and screens."},
    {"custom", "Custom", "Choose the compression, quality and downsampling yourself."},
};
// The update closure compares these ids with "zip" and "jpeg2000" and selects "jpeg" for a named
// preset. A renamed id has to change there as well.
constexpr NamedText kCompressionTexts[] = {
    {"zip", "Lossless (ZIP)", "Every pixel is kept exactly. The largest file."},
    {"jpeg", "JPEG", "Smaller files for photos and scans; every PDF reader opens it."},
    {"jpeg2000", "JPEG 2000",
     "At least as good as JPEG at the same quality and never larger, often much smaller. Slower to save. Used for "
     "pages saved as images."},
};
constexpr NamedText kLevelTexts[] = {
    {"high", "High", nullptr},
    {"medium", "Medium", nullptr},
    {"low", "Low (smallest file)", nullptr},
};

// Gives the token stored as the remembered page source. The dialog compares these same strings
// when it opens, so both places must agree. Canvas leaves the switch and shares the final return.
QString source_token(MultiPagePdfSource source) {
    switch (source) {
    case MultiPagePdfSource::documents:
        return QStringLiteral("documents");
    case MultiPagePdfSource::groups:
        return QStringLiteral("groups");
    case MultiPagePdfSource::artboards:
        return QStringLiteral("artboards");
    case MultiPagePdfSource::canvas:
        break;
    }
    return QStringLiteral("canvas");
}

// Measures how far a check box's label is set in, so that notes and dependent fields can line up
// with it.
int checkbox_text_indent(const QCheckBox* box) {
    QStyleOptionButton option;
    option.initFrom(box);
    const int left = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).left();
    // Where the style reports no usable contents rectangle, the indent is built from its metrics.
    // An indicator of 16 pixels and a spacing of 6 give 22.
    if (left > 0) {
        return left;
    }
    return box->style()->pixelMetric(QStyle::PM_IndicatorWidth, &option, box) +
           box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, box);
}

// A word-wrapped note under a check box, beginning where its text begins.
QLabel* add_check_note(QVBoxLayout* layout, const QCheckBox* box, const QString& note, const QString& name) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Measured once when the note is built, so a later change of style does not move it.
    row->addSpacing(checkbox_text_indent(box));
    auto* label = new QLabel(note);
    label->setObjectName(name);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    // The label was made without a parent. Adding the row to the layout hands over the row, and
    // the label gets the layout's widget as its parent as soon as there is one.
    layout->addLayout(row);
    return label;
}

// Fills the combo box from a table and keeps the id as item data, so code can find and store an
// entry whatever the language of its label.
QComboBox* named_combo(QWidget* parent, const QString& name, const NamedText* items, std::size_t count) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    for (std::size_t i = 0; i < count; ++i) {
        combo->addItem(text(items[i].label), QString::fromLatin1(items[i].id));
        if (items[i].tooltip != nullptr) {
            // This tooltip shows only over the item in the open list. The update closure copies
            // the current item's tooltip to the closed box where that is wanted.
            combo->setItemData(static_cast<int>(i), text(items[i].tooltip), Qt::ToolTipRole);
        }
    }
    return combo;
}

// Data that no item carries leaves the selection alone. A remembered value that is no longer
// offered therefore ends on the first item of a freshly filled box.
void select_data(QComboBox* combo, const QVariant& data) {
    const int index = combo->findData(data);
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

// Null tells the update closure that no fixed values belong to the id, so it leaves the image
// settings as the user set them.
const PdfPreset* preset_named(const QString& id) {
    for (const PdfPreset& preset : pdf_presets()) {
        if (id == QLatin1String(preset.id)) {
            return &preset;
        }
    }
    return nullptr;
}

// The body's scroll area asks for the whole content, with room for a
// vertical scroll bar, and may shrink to four lines.
class PdfOptionsBodyScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    [[nodiscard]] QSize sizeHint() const override {
        const QWidget* content = widget();
        if (content == nullptr) {
            return QScrollArea::sizeHint();
        }
        const QSize hint = content->sizeHint();
        // The height is worked out for the width returned beside it, because wrapped labels need
        // more lines in a narrow body than in a wide one.
        return {hint.width() + extra_width(), heightForWidth(hint.width() + extra_width())};
    }
    [[nodiscard]] QSize minimumSizeHint() const override {
        const QWidget* content = widget();
        if (content == nullptr) {
            return QScrollArea::minimumSizeHint();
        }
        // The width may not go below what the body needs, as there is no horizontal scroll bar to
        // reach the rest. The height may: with a line spacing of 16, at most 64 pixels are
        // demanded and the rest scrolls.
        return {content->minimumSizeHint().width() + extra_width(),
                std::min(content->minimumSizeHint().height(), fontMetrics().lineSpacing() * 4)};
    }
    // Makes the outer layout ask for a height at the real width. Without it the wrapped notes
    // would be measured at a width they do not get.
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override {
        const QWidget* content = widget();
        if (content == nullptr) {
            return QScrollArea::heightForWidth(width);
        }
        // Room for the vertical bar is taken off whether or not the bar shows, so its appearance
        // cannot change the wrapping. With no frame and a bar of 15, a width of 520 measures the
        // body at 505.
        const int inner = std::max(0, width - extra_width());
        const int height = content->hasHeightForWidth() ? content->heightForWidth(inner) : content->sizeHint().height();
        return height + 2 * frameWidth();
    }

private:
    [[nodiscard]] int extra_width() const {
        // The larger of the bar's own hint and the style's extent is used, so neither one alone
        // can make the reserved room too small.
        const int bar = std::max(verticalScrollBar()->sizeHint().width(),
                                 style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
        return 2 * frameWidth() + bar;
    }
};

// Keeps the dialog as tall as its content needs, up to what its screen offers.
class PdfOptionsHeightFit : public QObject {
public:
    // The dialog is the parent and deletes this object. The scroll area needs its widget before
    // this point, or the body's layout requests would not be watched.
    PdfOptionsHeightFit(QDialog& dialog, QScrollArea& scroll) : QObject(&dialog), dialog_(dialog), scroll_(scroll) {
        dialog.installEventFilter(this);
        if (scroll.widget() != nullptr) {
            scroll.widget()->installEventFilter(this);
        }
    }

    // Works in two steps. A layout request in the body makes the scroll area announce new size
    // hints, the dialog's layout then sends its own request, and that one leads to fit(). The
    // false at the end lets every event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == scroll_.widget() && event->type() == QEvent::LayoutRequest) {
            scroll_.updateGeometry();
        } else if (watched == &dialog_ && (event->type() == QEvent::Show || event->type() == QEvent::Resize ||
                                           event->type() == QEvent::LayoutRequest)) {
            fit();
        }
        return false;
    }

    void fit() {
        // Setting the minimum height or resizing sends a resize event straight back through
        // eventFilter(). The flag stops that inner call, which would otherwise recurse.
        if (fitting_ || dialog_.layout() == nullptr) {
            return;
        }
        fitting_ = true;
        // Applies pending layout changes first, so that the height below is not measured from old
        // hints.
        dialog_.layout()->activate();
        int needed = dialog_.layout()->totalHeightForWidth(dialog_.width());
        // Qt answers a negative height when nothing in the layout depends on the width. The plain
        // size hint serves then.
        if (needed < 0) {
            needed = dialog_.layout()->totalSizeHint().height();
        }
        // This starting value stays in force only when no screen is found below.
        int limit = 16777215;
        QScreen* screen = dialog_.screen();
        if (screen == nullptr && dialog_.parentWidget() != nullptr) {
            screen = dialog_.parentWidget()->screen();
        }
        if (screen == nullptr) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen != nullptr) {
            // A visible dialog gives its true frame height. Before it is shown the frame is not
            // known, so the title bar height plus a small margin stands in. An available height of
            // 1040 and a frame of 32 leave a limit of 1008.
            const int frame = dialog_.isVisible() && dialog_.frameGeometry().height() > dialog_.height()
                                  ? dialog_.frameGeometry().height() - dialog_.height()
                                  : dialog_.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
            limit = std::max(1, screen->availableGeometry().height() - frame);
        }
        const int target = std::min({limit, needed, dialog_.maximumHeight()});
        if (target > 0) {
            // The minimum follows the target so that the user cannot drag the dialog smaller than
            // its content. It is changed before the resize, because the old, larger minimum would
            // stop the dialog from shrinking.
            if (dialog_.minimumHeight() != target) {
                dialog_.setMinimumHeight(target);
            }
            // A dialog that is too short always grows, but it shrinks only when the content itself
            // needs less than last time. If the user drags a 600 pixel dialog to 800 it stays
            // there. When hiding the password fields lowers the need to 540, it goes to 540.
            if (dialog_.height() < target || (needed < last_needed_ && target < dialog_.height())) {
                dialog_.resize(dialog_.width(), target);
            }
        }
        // The unclipped need is kept, not the target, so that a change in content is still noticed
        // while the screen limits the height.
        last_needed_ = needed;
        fitting_ = false;
    }

private:
    QDialog& dialog_;
    QScrollArea& scroll_;
    int last_needed_ = 0;
    bool fitting_ = false;
};

}  // namespace

// Blocks until the dialog closes and returns nothing when it is cancelled. The dialog is a local
// object that owns the widgets made here, so results have to be read from them before this
// function returns.
std::optional<MultiPagePdfExportChoice> run_pdf_options_dialog(QWidget* parent,
                                                               const PdfOptionsDialogContext& context) {
    QSettings settings = app_settings();
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("multiPagePdfExportDialog"));
    dialog.setWindowTitle(context.window_title.isEmpty() ? text("Export Multi-Page PDF") : context.window_title);
    // The width decides how the notes wrap. The height is a placeholder that fit() raises before
    // the dialog is shown.
    dialog.resize(520, 1);
    auto* outer = new QVBoxLayout(&dialog);

    auto* scroll = new PdfOptionsBodyScroll(&dialog);
    scroll->setObjectName(QStringLiteral("multiPagePdfBodyScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy = scroll->sizePolicy();
    policy.setHeightForWidth(true);
    scroll->setSizePolicy(policy);
    // The selectors are tied to the object name and reach only the viewport and the body inside
    // it, so the group boxes and fields keep their own backgrounds.
    set_themed_style(*scroll, QStringLiteral("QScrollArea#multiPagePdfBodyScroll { background: transparent; }"
                                             "QScrollArea#multiPagePdfBodyScroll > QWidget > QWidget { background: "
                                             "transparent; }"));
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("multiPagePdfBody"));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    // The scroll area now owns the body. This must come before PdfOptionsHeightFit is made, which
    // watches the scroll area's widget.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    // Pages.
    auto* pages = new QGroupBox(text("Pages"), body);
    pages->setObjectName(QStringLiteral("multiPagePdfPagesGroup"));
    auto* pages_layout = new QVBoxLayout(pages);
    auto* canvas_radio = new QRadioButton(text("One page of the whole canvas"), pages);
    canvas_radio->setObjectName(QStringLiteral("multiPagePdfCanvasRadio"));
    auto* groups_radio = new QRadioButton(
        context.group_count > 0
            ? counted("One page per top-level layer group of the current document (%n group(s))", context.group_count)
            : text("One page per top-level layer group (the current document has none)"),
        pages);
    groups_radio->setObjectName(QStringLiteral("multiPagePdfGroupsRadio"));
    // A source the document lacks stays visible but disabled, and its label says why.
    groups_radio->setEnabled(context.group_count > 0);
    auto* ungrouped = new QCheckBox(text("Draw ungrouped layers on every page"), pages);
    ungrouped->setObjectName(QStringLiteral("multiPagePdfUngroupedCheck"));
    ungrouped->setChecked(settings.value(kUngroupedKey, true).toBool());
    ungrouped->setVisible(context.group_count > 0);
    auto* hidden_groups = new QCheckBox(text("Include hidden groups"), pages);
    hidden_groups->setObjectName(QStringLiteral("multiPagePdfHiddenGroupsCheck"));
    hidden_groups->setToolTip(
        text("A PDF imported as page folders shows only its first page; its hidden pages are still pages."));
    hidden_groups->setChecked(settings.value(kHiddenGroupsKey, true).toBool());
    // A hidden check box still holds the remembered value. That value goes into the choice and is
    // stored again unchanged.
    hidden_groups->setVisible(context.hidden_group_count > 0);
    auto* artboards_radio = new QRadioButton(
        context.artboard_count > 0
            ? counted("One page per artboard of the current document (%n artboard(s))", context.artboard_count)
            : text("One page per artboard (the current document has none)"),
        pages);
    artboards_radio->setObjectName(QStringLiteral("multiPagePdfArtboardsRadio"));
    artboards_radio->setEnabled(context.artboard_count > 0);
    auto* documents_radio = new QRadioButton(text("One page per open document"), pages);
    documents_radio->setObjectName(QStringLiteral("multiPagePdfDocumentsRadio"));
    const DocumentOrderControls order = build_document_order_controls(
        pages, QStringLiteral("multiPagePdf"), context.documents, context.current_session_id);
    // Without a list of open documents the whole choice disappears, and the first page choice
    // further down is kept from picking it.
    const bool has_documents = !context.documents.empty();
    documents_radio->setVisible(has_documents);
    order.widget->setVisible(has_documents);
    pages_layout->addWidget(canvas_radio);
    pages_layout->addWidget(groups_radio);
    pages_layout->addWidget(ungrouped);
    pages_layout->addWidget(hidden_groups);
    pages_layout->addWidget(artboards_radio);
    pages_layout->addWidget(documents_radio);
    pages_layout->addWidget(order.widget);
    // Makes the four sources exclusive whatever their place in the layout. The code below relies
    // on this when it tests the buttons one after the other.
    auto* page_buttons = new QButtonGroup(&dialog);
    for (QRadioButton* radio : {canvas_radio, groups_radio, artboards_radio, documents_radio}) {
        page_buttons->addButton(radio);
    }
    body_layout->addWidget(pages);

    // PDF options.
    auto* options_group = new QGroupBox(text("PDF Options"), body);
    auto* options_layout = new QVBoxLayout(options_group);
    auto* editable = new QCheckBox(text("Keep layers as editable objects"), options_group);
    editable->setObjectName(QStringLiteral("multiPagePdfEditableCheck"));
    // The caller's preset, where given, wins over the remembered setting for the first state. The
    // user can still change it.
    editable->setChecked(context.editable_preset.value_or(settings.value(kEditableKey, true).toBool()));
    options_layout->addWidget(editable);
    QLabel* editable_note = add_check_note(
        options_layout, editable,
        text("Shapes and text stay editable, with opacity, masks and most blend modes. Adjustments, layer styles and "
             "clipping masks are saved as matching images."),
        QStringLiteral("multiPagePdfEditableNote"));
    auto* missing_fonts = new QCheckBox(
        text("When a font is missing, export that text as an image instead of substituting a font"), options_group);
    missing_fonts->setObjectName(QStringLiteral("multiPagePdfMissingFontsCheck"));
    missing_fonts->setToolTip(
        text("Unchecked, text in a font that is not installed is written as editable text in a substitute font, so it "
             "can look different from the canvas. Checked, that text is written as an image of the layer's pixels "
             "instead."));
    missing_fonts->setChecked(settings.value(kMissingFontsKey, false).toBool());
    options_layout->addWidget(missing_fonts);
    auto* fonts_row = new QWidget(options_group);
    fonts_row->setObjectName(QStringLiteral("multiPagePdfMissingFontsRow"));
    auto* fonts_row_layout = new QHBoxLayout(fonts_row);
    fonts_row_layout->setContentsMargins(checkbox_text_indent(missing_fonts), 0, 0, 0);
    auto* fonts_count = new QLabel(fonts_row);
    fonts_count->setObjectName(QStringLiteral("multiPagePdfMissingFontsCountLabel"));
    fonts_count->setWordWrap(true);
    fonts_row_layout->addWidget(fonts_count, 1);
    auto* resolve = new QPushButton(text("Resolve Missing Fonts..."), fonts_row);
    resolve->setObjectName(QStringLiteral("multiPagePdfResolveMissingFontsButton"));
    // A button with auto-default takes over the Enter key while it has the focus. Turning it off
    // leaves Enter to Export.
    resolve->setAutoDefault(false);
    resolve->setToolTip(text("Opens Type > Resolve Missing Fonts, to replace each missing font with an installed one "
                             "before the PDF is saved."));
    // The button shows only when the caller supplied something for it to run.
    resolve->setVisible(static_cast<bool>(context.resolve_missing_fonts));
    fonts_row_layout->addWidget(resolve);
    options_layout->addWidget(fonts_row);
    // A copy of its own, since the context is const and resolving fonts brings a new count while
    // the dialog is open.
    int missing_font_count = context.missing_font_count;
    // Run once now and again after each resolve, so that the row disappears when the count reaches
    // 0.
    const auto show_font_count = [&] {
        fonts_count->setText(counted("This document uses %n missing font(s).", missing_font_count));
        fonts_row->setVisible(missing_font_count > 0);
    };
    show_font_count();
    auto* reopen = new QCheckBox(text("Keep layers for reopening in Velmor or Photoshop"), options_group);
    reopen->setObjectName(QStringLiteral("multiPagePdfReopenLayersCheck"));
    reopen->setChecked(settings.value(kReopenKey, false).toBool());
    options_layout->addWidget(reopen);
    QLabel* reopen_note =
        add_check_note(options_layout, reopen, text(kReopenNote), QStringLiteral("multiPagePdfReopenLayersNote"));
    auto* searchable = new QCheckBox(pdf_searchable_text_label(), options_group);
    searchable->setObjectName(QStringLiteral("multiPagePdfSearchableTextCheck"));
    searchable->setToolTip(pdf_searchable_text_tooltip());
    searchable->setChecked(settings.value(kSearchableKey, true).toBool());
    searchable->setVisible(context.show_searchable_text);
    options_layout->addWidget(searchable);
    for (QWidget* widget : std::initializer_list<QWidget*>{editable, editable_note, missing_fonts, reopen, reopen_note}) {
        widget->setVisible(context.show_layer_options);
    }
    // show_font_count() may already have shown the row, so it is hidden again here. It is left out
    // of the loop above because the loop would also show it when no font is missing.
    if (!context.show_layer_options) {
        fonts_row->setVisible(false);
    }
    body_layout->addWidget(options_group);

    // Images.
    auto* images = new QGroupBox(text("Images"), body);
    images->setObjectName(QStringLiteral("multiPagePdfImagesGroup"));
    auto* images_layout = new QVBoxLayout(images);
    auto* form = new QFormLayout;
    auto* preset = named_combo(images, QStringLiteral("multiPagePdfPresetCombo"), kPresetTexts, std::size(kPresetTexts));
    select_data(preset, stored_pdf_preset_id());
    auto* compression = named_combo(images, QStringLiteral("multiPagePdfCompressionCombo"), kCompressionTexts,
                                    std::size(kCompressionTexts));
    select_data(compression, stored_pdf_image_compression_id());
    auto* quality =
        named_combo(images, QStringLiteral("multiPagePdfImageQualityCombo"), kLevelTexts, std::size(kLevelTexts));
    quality->setToolTip(text("Lower quality makes a smaller file. Pages that keep editable shapes or text use a fixed "
                             "high JPEG quality for their images."));
    select_data(quality, stored_pdf_image_level_id());
    auto* downsample = new QComboBox(images);
    downsample->setObjectName(QStringLiteral("multiPagePdfDownsampleCombo"));
    // The number itself is the item data, with 0 for no downsampling. It is read back with toInt()
    // when the dialog is accepted.
    for (const int ppi : pdf_downsample_choices()) {
        downsample->addItem(ppi == 0 ? text("Off (full resolution)") : text("%1 pixels per inch").arg(ppi), ppi);
    }
    downsample->setToolTip(text("Images with more pixels per inch than this on the page are reduced to it. Images at "
                                "or below it are never enlarged."));
    select_data(downsample, stored_pdf_downsample_ppi());
    auto* preset_label = new QLabel(text("Preset:"), images);
    auto* compression_label = new QLabel(text("Compression:"), images);
    auto* quality_label = new QLabel(text("Quality:"), images);
    auto* downsample_label = new QLabel(text("Downsampling:"), images);
    preset_label->setBuddy(preset);
    compression_label->setBuddy(compression);
    quality_label->setBuddy(quality);
    downsample_label->setBuddy(downsample);
    form->addRow(preset_label, preset);
    form->addRow(compression_label, compression);
    form->addRow(quality_label, quality);
    form->addRow(downsample_label, downsample);
    images_layout->addLayout(form);
    auto* jpeg2000_note = new QLabel(
        text("Pages with editable objects store their images as JPEG. JPEG 2000 is used for pages saved as one image."),
        images);
    jpeg2000_note->setObjectName(QStringLiteral("multiPagePdfJpeg2000Note"));
    jpeg2000_note->setWordWrap(true);
    images_layout->addWidget(jpeg2000_note);
    auto* keep_original = new QCheckBox(pdf_keep_original_images_label(), images);
    keep_original->setObjectName(QStringLiteral("multiPagePdfKeepOriginalCheck"));
    keep_original->setToolTip(pdf_keep_original_images_tooltip());
    keep_original->setChecked(settings.value(kKeepOriginalKey, true).toBool());
    keep_original->setVisible(context.show_keep_original_images);
    images_layout->addWidget(keep_original);
    body_layout->addWidget(images);

    // Security.
    auto* security = new QGroupBox(text("Security"), body);
    security->setObjectName(QStringLiteral("multiPagePdfSecurityGroup"));
    auto* security_layout = new QVBoxLayout(security);
    // Starts unticked with empty fields each time, as nothing about the password is read from the
    // settings.
    auto* password_check = new QCheckBox(text("Require a password to open the PDF"), security);
    password_check->setObjectName(QStringLiteral("multiPagePdfPasswordCheck"));
    security_layout->addWidget(password_check);
    auto* password_fields = new QWidget(security);
    password_fields->setObjectName(QStringLiteral("multiPagePdfPasswordFields"));
    auto* password_form = new QFormLayout(password_fields);
    password_form->setContentsMargins(checkbox_text_indent(password_check), 0, 0, 0);
    auto* password = new QLineEdit(password_fields);
    password->setObjectName(QStringLiteral("multiPagePdfPasswordEdit"));
    password->setEchoMode(QLineEdit::Password);
    auto* confirm = new QLineEdit(password_fields);
    confirm->setObjectName(QStringLiteral("multiPagePdfPasswordConfirmEdit"));
    confirm->setEchoMode(QLineEdit::Password);
    password_form->addRow(text("Password:"), password);
    password_form->addRow(text("Confirm password:"), confirm);
    security_layout->addWidget(password_fields);
    QLabel* password_note = add_check_note(
        security_layout, password_check,
        text("The PDF is encrypted with AES-256. Velmor does not keep the password anywhere, and without it nobody can "
             "open the file, so keep it somewhere safe."),
        QStringLiteral("multiPagePdfPasswordNote"));
    body_layout->addWidget(security);
    // Takes up spare height at the bottom, so the group boxes stay together at the top when the
    // user enlarges the dialog.
    body_layout->addStretch(1);

    // The summary and the buttons belong to the outer layout, not the scrolled body, so they stay
    // in sight on a small screen.
    auto* summary = new QLabel(&dialog);
    summary->setObjectName(QStringLiteral("multiPagePdfSummaryLabel"));
    summary->setWordWrap(true);
    outer->addWidget(summary);
    auto* box = new QDialogButtonBox(&dialog);
    QPushButton* accept =
        box->addButton(context.accept_text.isEmpty() ? text("Export") : context.accept_text, QDialogButtonBox::AcceptRole);
    accept->setObjectName(QStringLiteral("multiPagePdfExportButton"));
    accept->setDefault(true);
    box->addButton(QDialogButtonBox::Cancel);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    outer->addWidget(box);

    // The first page choice.
    const QString remembered = settings.value(kSourceKey, QStringLiteral("documents")).toString();
    MultiPagePdfSource initial = MultiPagePdfSource::canvas;
    if (context.source_preset.has_value()) {
        initial = *context.source_preset;
        // A preset the document cannot satisfy, such as groups when there are none, falls back to
        // the whole canvas. Otherwise a disabled or hidden button would be checked.
        if ((initial == MultiPagePdfSource::artboards && context.artboard_count <= 0) ||
            (initial == MultiPagePdfSource::groups && context.group_count <= 0) ||
            (initial == MultiPagePdfSource::documents && !has_documents)) {
            initial = MultiPagePdfSource::canvas;
        }
    } else if (context.artboard_count > 0 && remembered != QLatin1String("groups") &&
               remembered != QLatin1String("canvas")) {
        initial = MultiPagePdfSource::artboards;
    } else if (context.group_count > 0 && remembered == QLatin1String("groups")) {
        initial = MultiPagePdfSource::groups;
    } else if (has_documents && remembered == QLatin1String("documents")) {
        initial = MultiPagePdfSource::documents;
    }
    // Done before the signals are connected, so the closure does not run on half-built state. The
    // explicit call after the connections covers this first choice.
    switch (initial) {
    case MultiPagePdfSource::documents:
        documents_radio->setChecked(true);
        break;
    case MultiPagePdfSource::groups:
        groups_radio->setChecked(true);
        break;
    case MultiPagePdfSource::artboards:
        artboards_radio->setChecked(true);
        break;
    case MultiPagePdfSource::canvas:
        canvas_radio->setChecked(true);
        break;
    }

    // Recomputes all dependent state from the widgets and keeps none of its own, so it may run any
    // number of times and in any order of signals. It captures locals by reference, which holds
    // because the dialog finishes before they go out of scope.
    const auto update = [&] {
        const bool documents_mode = documents_radio->isChecked();
        const bool groups_mode = groups_radio->isChecked();
        const bool canvas_mode = canvas_radio->isChecked();
        sync_document_order_controls(order, documents_mode);
        ungrouped->setEnabled(groups_mode);
        hidden_groups->setEnabled(groups_mode);
        editable_note->setEnabled(editable->isChecked());
        missing_fonts->setEnabled(editable->isChecked());
        // The layers can be kept for reopening only with a single canvas page, and only if the
        // caller gave no reason against it.
        const bool reopen_possible = canvas_mode && context.reopen_unavailable_reason.isEmpty();
        reopen->setEnabled(reopen_possible);
        reopen_note->setEnabled(reopen_possible);
        // The caller's reason goes before the general one, because switching to the canvas would
        // not help while it applies.
        reopen_note->setText(reopen_possible ? text(kReopenNote)
                             : !context.reopen_unavailable_reason.isEmpty()
                                 ? context.reopen_unavailable_reason
                                 : text("Available for one page of the whole canvas."));
        const QString preset_id = preset->currentData().toString();
        const bool custom = preset_id == QLatin1String("custom");
        // A named preset overwrites the three image fields, so they show what will be used.
        // Choosing "custom" afterwards leaves those values in place as the starting point.
        if (const PdfPreset* named = preset_named(preset_id)) {
            // The compression box is connected to this closure, so selecting an item would call it
            // again from inside. Quality and downsampling are not connected and need no blocker.
            const QSignalBlocker block_compression(compression);
            select_data(compression, QStringLiteral("jpeg"));
            select_data(quality, QString::fromLatin1(named->quality_id));
            select_data(downsample, named->downsample_ppi);
        }
        // Read only after the preset has had its turn, since that may just have changed the
        // compression.
        const bool zip = compression->currentData().toString() == QLatin1String("zip");
        compression->setEnabled(custom);
        compression_label->setEnabled(custom);
        downsample->setEnabled(custom);
        downsample_label->setEnabled(custom);
        // ZIP keeps every pixel exactly, so a quality level has nothing to act on, even under
        // "custom".
        quality->setEnabled(custom && !zip);
        quality_label->setEnabled(custom && !zip);
        compression->setToolTip(compression->currentData(Qt::ToolTipRole).toString());
        preset->setToolTip(preset->currentData(Qt::ToolTipRole).toString());
        // The note matters only where both meet: editable pages, which store JPEG, and JPEG 2000
        // as the chosen compression.
        jpeg2000_note->setVisible(context.show_layer_options && editable->isChecked() &&
                                  compression->currentData().toString() == QLatin1String("jpeg2000"));
        const bool protect = password_check->isChecked();
        password_fields->setVisible(protect);
        password->setEnabled(protect);
        confirm->setEnabled(protect);
        password_note->setEnabled(protect);
        // Both tests are false while protection is off, so text left in the hidden fields cannot
        // block the export.
        const bool missing = protect && password->text().isEmpty();
        const bool mismatch = protect && password->text() != confirm->text();
        int page_count = 1;
        if (groups_mode) {
            // With 5 groups of which 2 are hidden, this gives 5 when the box is ticked and 3 when
            // it is not.
            page_count = hidden_groups->isChecked() ? context.group_count
                                                    : context.group_count - context.hidden_group_count;
        } else if (artboards_radio->isChecked()) {
            page_count = context.artboard_count;
        } else if (documents_mode) {
            page_count = static_cast<int>(selected_session_ids(order.list).size());
        }
        accept->setEnabled(page_count >= 1 && !missing && !mismatch);
        // One message at a time, in this order. An empty password beside a filled confirmation
        // counts as both missing and different, and the request to enter the password is shown.
        if (page_count < 1) {
            summary->setText(text("Select at least one document."));
        } else if (missing) {
            summary->setText(text("Enter the password to open the PDF with."));
        } else if (mismatch) {
            summary->setText(text("The two passwords are not the same."));
        } else {
            summary->setText(counted("%n page(s) will be written.", page_count));
        }
    };
    // Switching the source toggles two buttons, the one cleared and the one set, so the closure
    // runs twice for one click.
    for (QRadioButton* radio : {canvas_radio, groups_radio, artboards_radio, documents_radio}) {
        QObject::connect(radio, &QRadioButton::toggled, &dialog, update);
    }
    QObject::connect(order.list, &QListWidget::itemSelectionChanged, &dialog, update);
    QObject::connect(order.list, &QListWidget::currentRowChanged, &dialog, update);
    // Moving or sorting can change the list without a change of selection, so the buttons are
    // connected as well.
    for (QPushButton* button : {order.select_all, order.move_up, order.move_down, order.auto_sort, order.reverse}) {
        QObject::connect(button, &QPushButton::clicked, &dialog, update);
    }
    QObject::connect(editable, &QCheckBox::toggled, &dialog, update);
    QObject::connect(hidden_groups, &QCheckBox::toggled, &dialog, update);
    QObject::connect(preset, &QComboBox::currentIndexChanged, &dialog, update);
    QObject::connect(compression, &QComboBox::currentIndexChanged, &dialog, update);
    QObject::connect(password, &QLineEdit::textChanged, &dialog, update);
    QObject::connect(confirm, &QLineEdit::textChanged, &dialog, update);
    // The handler below captures this pointer by reference and so sees the object made after the
    // connections. Until then the null test skips the fitting.
    PdfOptionsHeightFit* fit = nullptr;
    QObject::connect(password_check, &QCheckBox::toggled, &dialog, [&](bool on) {
        update();
        // The fields have just been shown or hidden. The scroll area has to drop its old size
        // hints before fit() measures.
        scroll->updateGeometry();
        if (fit != nullptr) {
            fit->fit();
        }
        if (on) {
            password->setFocus();
            // Scrolling waits for the next turn of the event loop, when the new fields have their
            // final place. The pointers are captured by value because the handler has returned by
            // then, and with `scroll` as context the call is dropped if the scroll area is gone.
            QTimer::singleShot(0, scroll, [scroll, password_fields] { scroll->ensureWidgetVisible(password_fields, 50, 50); });
        }
    });
    QObject::connect(resolve, &QPushButton::clicked, &dialog, [&] {
        if (context.resolve_missing_fonts) {
            // The callback returns the number of fonts still missing, which replaces the old
            // count.
            missing_font_count = context.resolve_missing_fonts();
            show_font_count();
        }
    });
    // Puts the first state in order before the dialog is measured, because the closure decides
    // which notes and fields are visible and so how tall the content is.
    update();
    fit = new PdfOptionsHeightFit(dialog, *scroll);
    fit->fit();

    remember_dialog_position(dialog);
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    MultiPagePdfExportChoice choice;
    // Canvas is the remainder when none of the other three is checked.
    choice.source = groups_radio->isChecked()      ? MultiPagePdfSource::groups
                    : artboards_radio->isChecked() ? MultiPagePdfSource::artboards
                    : documents_radio->isChecked() ? MultiPagePdfSource::documents
                                                   : MultiPagePdfSource::canvas;
    // Filled whatever the source is, so it means something only when `source` is documents.
    choice.documents = selected_session_ids(order.list);
    choice.ungrouped_on_every_page = ungrouped->isChecked();
    choice.include_hidden_groups = hidden_groups->isChecked();
    PdfExportOptions& options = choice.options;
    const QString preset_id = preset->currentData().toString();
    const QString compression_id = compression->currentData().toString();
    const QString level_id = quality->currentData().toString();
    apply_pdf_image_compression(compression_id, level_id, options);
    options.downsample_ppi = downsample->currentData().toInt();
    // Applied after the single values, so whatever a preset sets wins over what was taken from the
    // boxes.
    apply_pdf_preset(preset_id, options);
    // A disabled check box keeps its tick. Testing isEnabled() stops a tick made for the canvas
    // from applying to a group or artboard export.
    options.keep_layers_for_reopening = context.show_layer_options && reopen->isEnabled() && reopen->isChecked();
    // Text typed before the box was unticked is not passed on.
    options.password = password_check->isChecked() ? password->text() : QString();
    options.editable_layers = context.show_layer_options && editable->isChecked();
    options.missing_fonts_as_images = missing_fonts->isChecked();
    // A documents export is told apart only by choice.source. Here it is given the same value as
    // artboards.
    options.page_source = choice.source == MultiPagePdfSource::groups   ? PdfPageSource::groups
                          : choice.source == MultiPagePdfSource::canvas ? PdfPageSource::canvas
                                                                        : PdfPageSource::artboards;
    options.ungrouped_on_every_page = choice.ungrouped_on_every_page;
    options.include_hidden_groups = choice.include_hidden_groups;

    settings.setValue(kSourceKey, source_token(choice.source));
    settings.setValue(kUngroupedKey, choice.ungrouped_on_every_page);
    settings.setValue(kHiddenGroupsKey, choice.include_hidden_groups);
    // Where the layer options were hidden, the user had no say in them, so the remembered values
    // stay as they are.
    if (context.show_layer_options) {
        settings.setValue(kEditableKey, editable->isChecked());
        settings.setValue(kMissingFontsKey, missing_fonts->isChecked());
    }
    store_pdf_preset_id(preset_id);
    // Under a named preset the boxes show the preset's values. Storing those would overwrite the
    // user's own custom settings.
    if (preset_id == QLatin1String("custom")) {
        store_pdf_image_compression(compression_id, level_id);
        store_pdf_downsample_ppi(options.downsample_ppi);
    }
    // An export of groups, artboards or documents disables this box, and the remembered answer is
    // then left alone.
    if (context.show_layer_options && reopen->isEnabled()) {
        settings.setValue(kReopenKey, reopen->isChecked());
    }
    // Both start from the remembered values, so a box that was not shown still has its earlier
    // answer applied. A box that was shown overrides the value and is stored.
    options.keep_original_images = settings.value(kKeepOriginalKey, true).toBool();
    options.searchable_text = settings.value(kSearchableKey, true).toBool();
    if (context.show_keep_original_images) {
        options.keep_original_images = keep_original->isChecked();
        settings.setValue(kKeepOriginalKey, options.keep_original_images);
    }
    if (context.show_searchable_text) {
        options.searchable_text = searchable->isChecked();
        settings.setValue(kSearchableKey, options.searchable_text);
    }
    return choice;
}

// Carries over the options, including the password, but neither choice.source nor the list of
// documents. The page source travels only as the token made from page_source.
void apply_pdf_choice_to_save_options(const MultiPagePdfExportChoice& choice, ImageSaveOptions& options) {
    const PdfExportOptions& pdf = choice.options;
    options.pdf_lossless = pdf.lossless;
    options.pdf_image_quality = pdf.jpeg_quality;
    options.pdf_jpeg2000 = pdf.jpeg2000;
    options.pdf_downsample_ppi = pdf.downsample_ppi;
    options.pdf_keep_layers_for_reopening = pdf.keep_layers_for_reopening;
    options.pdf_password = pdf.password;
    options.pdf_editable_layers = pdf.editable_layers;
    options.pdf_missing_fonts_as_images = pdf.missing_fonts_as_images;
    options.pdf_keep_original_images = pdf.keep_original_images;
    options.pdf_searchable_text = pdf.searchable_text;
    options.pdf_pages = pdf_page_source_token(pdf.page_source);
    options.multi_page_pdf_ungrouped_layers = pdf.ungrouped_on_every_page;
    options.multi_page_pdf_hidden_groups = pdf.include_hidden_groups;
    // The choice holds no scaling, trimming or size, so what `options` had from before is reset
    // instead of being mixed into this export.
    options.export_scale = 1;
    options.export_trim = false;
    options.export_width = 0;
    options.export_height = 0;
}

// Notes are shown until the user turns them off, since a missing setting reads as true.
bool pdf_export_notes_shown_after_save() { return app_settings().value(kShowNotesKey, true).toBool(); }

void set_pdf_export_notes_shown_after_save(bool shown) { app_settings().setValue(kShowNotesKey, shown); }

// Does nothing when the notes are turned off or when none of them concerns a substituted font.
// Otherwise it blocks until the window is closed.
void show_pdf_export_notes(QWidget* parent, const std::vector<std::string>& notes) {
    if (!pdf_export_notes_shown_after_save()) {
        return;
    }
    QStringList shown;
    for (const std::string& note : notes) {
        // The phrase may stand anywhere in the note, and the test uses the untranslated text. Only
        // a note that passes is translated for display.
        if (note.find(kSubstituteFont) != std::string::npos) {
            shown.push_back(translate_data_text(note));
        }
    }
    if (shown.isEmpty()) {
        return;
    }
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("pdfExportNotesDialog"));
    dialog.setWindowTitle(text("PDF Export Notes"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* summary = new QLabel(text("The PDF was saved. Text in these layers uses a substitute font, so it can look "
                                    "different from the canvas:"),
                               &dialog);
    summary->setObjectName(QStringLiteral("pdfExportNotesSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);
    // A read-only text field holds one note per line, scrolls when there are many, and still lets
    // the user select and copy them.
    auto* list = new QPlainTextEdit(shown.join(QLatin1Char('\n')), &dialog);
    list->setObjectName(QStringLiteral("pdfExportNotesText"));
    list->setReadOnly(true);
    list->setMinimumSize(520, 160);
    layout->addWidget(list, 1);
    auto* hint = new QLabel(text("To keep that text as it looks on the canvas, replace the fonts with Type > Resolve "
                                 "Missing Fonts, or save again with \"When a font is missing, export that text as an "
                                 "image\" checked in PDF Options."),
                            &dialog);
    hint->setObjectName(QStringLiteral("pdfExportNotesHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* dont_show = new QCheckBox(text("Don't show this again"), &dialog);
    dont_show->setObjectName(QStringLiteral("pdfExportNotesDontShowCheck"));
    dont_show->setToolTip(text("Export notes go to the status bar from now on. Turn this window back on in "
                               "Preferences > Application."));
    layout->addWidget(dont_show);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(box);
    keep_dialog_tall_enough_for_wrapped_text(dialog);
    remember_dialog_position(dialog);
    exec_dialog(dialog);
    // The result of the dialog is not looked at, so the tick counts however the window was closed.
    // Without a tick nothing is written.
    if (dont_show->isChecked()) {
        set_pdf_export_notes_shown_after_save(false);
    }
}

}  // namespace velmor::ui
