// The Tools, Metadata and Watermarks, and Pen pages of Preferences.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

#include <QCoreApplication>
#include <QStatusBar>

#include "ai/inference.h"
#include "ui/canvas/canvas_input_settings.h"
#include "ui/dialogs/ocr_engine_picker.h"
#include "ui/shell/ai_model_setup.h"
#include "ui/shell/model_files.h"
#include "ui/shell/themed_style.h"
#include "ui/window/main_window.h"
#include "ui/window/ocr/ocr_model_commands.h"
#include "ui/window/selection/high_quality_object_selection_model.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/file_info/watermark_preferences.h"
#include "ui/save/save_metadata_preferences.h"
#include "ui/shell/memory_budgets.h"
#include "ui/window/preferences_pages_p.h"

namespace velmor::ui {

namespace {

// Returns a bold label that has no parent yet. The caller has to put it in a layout already
// installed on a widget, or call setParent, so that the widget takes ownership; until then nothing
// would delete it.
[[nodiscard]] QLabel* heading(const QString& text, const char* name) {
    auto* label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    // font() hands back a copy, so the new weight has no effect until the copy is passed to
    // setFont.
    QFont bold = label->font();
    bold.setWeight(QFont::Bold);
    label->setFont(bold);
    return label;
}

// Takes its parent at construction, unlike heading. Word wrap lets the long help paragraphs grow
// in height instead of forcing the dialog to become as wide as their text.
[[nodiscard]] QLabel* wrapped_label(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    return label;
}

[[nodiscard]] QSpinBox* percent_spin(const char* name, int value, QWidget* parent) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // The range has to come before setValue. A new QSpinBox runs from 0 to 99, so a stored 100
    // would be cut to 99 if the value were set first. With 1 to 100 in place, a stored 0 is shown
    // as 1, and 1 is then what apply_input_members writes back.
    spin->setRange(1, 100);
    spin->setSuffix(percent_suffix());
    spin->setValue(value);
    return spin;
}

// The position in this table is the numeric value of a PenButtonAction: build_pen_page stores the
// index as the item data and apply_input_members casts it back. "Undo" sits at index 6, so
// choosing it yields the action whose value is 6. A new action must be inserted here at the place
// that matches its enum value, or the labels below it would select the wrong actions.
constexpr const char* kPenButtonLabels[] = {
    "None", "Pan canvas", "Zoom canvas (drag)", "Pick color",          "Set clone source",    "Swap colors",
    "Undo", "Redo",       "Toggle eraser",      "Increase brush size", "Decrease brush size",
};


// A status line of a model group: wrapped rich text whose links open in the browser.
[[nodiscard]] QLabel* model_status_label(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    // With the format fixed to rich text, whatever is set on the label is read as HTML. The
    // refresh lambdas therefore escape their plain wording before they insert link markup.
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    label->setOpenExternalLinks(true);
    return label;
}

// Free functions have no tr(), so the translation context is spelled out. It must stay exactly
// this class name for lookups to hit the entries filed under MainWindow; when there is no match,
// Qt returns the source text unchanged. This helper serves the labels and tooltips on the page.
QString page_text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// Looks up in the same context as page_text, and is used for the messages that go to the main
// window's status bar.
QString window_text(const char* source) { return QCoreApplication::translate("velmor::ui::MainWindow", source); }

// The object selection model group (only with a segmentation runtime) and
// the Text Recognition group with its engine picker.
void build_tools_model_groups(PreferencesDialogRun& run, QVBoxLayout* layout) {
    MainWindow& window = run.window;
    // The layout must already be installed on the page, because the page is reached through it and
    // becomes the parent of both panels.
    QWidget* page = layout->parentWidget();
    configure_automatic_selection_models();
    if (ai::segmentation_available()) {
        QFrame* group = PreferencesDialogRun::make_panel(page, "preferencesObjectSelectionModelGroup");
        auto* row = new QHBoxLayout(group);
        QLabel* status = model_status_label(group, "preferencesObjectSelectionModelStatus");
        auto* download = new QPushButton(page_text("Download"), group);
        download->setObjectName(QStringLiteral("preferencesDownloadObjectSelectionModelButton"));
        auto* remove = new QPushButton(page_text("Delete"), group);
        remove->setObjectName(QStringLiteral("preferencesDeleteObjectSelectionModelButton"));
        row->addWidget(status, 1);
        row->addWidget(download);
        row->addWidget(remove);
        // Worked out once and copied into the refresh lambda, so the tooltip and the status line
        // quote the same size.
        const int megabytes = model_download_megabytes(high_quality_model_download_bytes());
        download->setToolTip(page_text("Downloads the High Quality model (%1 MB from %2). Object Selection finds "
                                       "objects more accurately with it.")
                                 .arg(megabytes)
                                 .arg(model_download_source_text(high_quality_model_files())));
        remove->setToolTip(page_text("Deletes the downloaded High Quality model. Object Selection then uses the "
                                     "built-in model; you can download it again from the tool's options bar."));
        // Brings the status line and both buttons into step with what is in the models folder.
        // Captures are by value because the lambda is copied into the click handlers and runs long
        // after this function has returned; the widgets it points to are children of the group,
        // which is also the context of those connections.
        const auto refresh = [status, download, remove, megabytes] {
            const bool present = downloaded_high_quality_model_present(downloaded_models_folder());
            // The order of escaping and filling in differs on purpose. When the model is present,
            // just a number is inserted, so the finished string can be escaped. When it is absent,
            // the template is escaped first and the link is inserted afterwards, because escaping
            // it too would show its tags as text.
            set_themed_label_text(
                *status,
                present ? page_text("High Quality Object Selection model: downloaded (%1 MB)").arg(megabytes).toHtmlEscaped()
                        : page_text("High Quality Object Selection model: not downloaded (%1 MB from %2)")
                              .toHtmlEscaped()
                              .arg(megabytes)
                              .arg(model_download_source_link(high_quality_model_files())));
            // Exactly one of the two buttons is enabled at a time: Download while the files are
            // absent, Delete while they are present.
            download->setEnabled(!present);
            remove->setEnabled(present);
        };
        // Sets the initial state, since nothing else fills in the status text before the first
        // click.
        refresh();
        // The dialog pointer is copied out so that the click handler needs no reference to run. It
        // is passed to the download call, while messages go to the main window's status bar.
        QDialog* dialog = run.dialog;
        QObject::connect(download, &QPushButton::clicked, group, [&window, dialog, refresh] {
            // Must start empty, because the text separates two kinds of false result: with text
            // the download failed, and without text it is reported as cancelled.
            QString error;
            if (download_high_quality_object_selection_model(window, true, {}, &error, dialog)) {
                // A finished download also switches Object Selection to the new model. The setting
                // is changed first, so the options bar combo is refreshed when the new choice is
                // already in place. This happens at once and does not wait for the dialog's values
                // to be applied.
                set_object_selection_high_quality_setting(true);
                refresh_object_select_model_combo(window);
                window.statusBar()->showMessage(window_text("Object Selection now uses the High Quality model"));
            } else if (!error.isEmpty()) {
                window.show_status_error(window_text("The High Quality model could not be downloaded: %1").arg(error));
            } else {
                window.statusBar()->showMessage(window_text("Download cancelled"));
            }
            // Runs after success, failure and cancellation alike, since the buttons follow the
            // files found in the folder and not the result of the call.
            refresh();
        });
        QObject::connect(remove, &QPushButton::clicked, group, [&window, refresh] {
            QString error;
            // There is no cancelled case here: a false result is reported as an error whatever the
            // text holds.
            if (delete_high_quality_object_selection_model(window, &error)) {
                window.statusBar()->showMessage(window_text("Deleted the High Quality Object Selection model"));
            } else {
                window.show_status_error(window_text("The High Quality model could not be deleted: %1").arg(error));
            }
            refresh();
        });
        layout->addWidget(group);
    }

    QFrame* ocr_group = PreferencesDialogRun::make_panel(page, "preferencesOcrGroup");
    auto* ocr_layout = new QVBoxLayout(ocr_group);
    QLabel* title = heading(page_text("Text Recognition"), "preferencesOcrHeading");
    // heading() returns a label without a parent, so ownership is given to the panel here.
    title->setParent(ocr_group);
    ocr_layout->addWidget(title);
    // No pointer to the picker is kept in the tools rows. apply_input_members finds it again by
    // object name among the dialog's children, so the name prefix given here and the name searched
    // for there have to be changed together.
    auto* picker = new OcrEnginePicker(QStringLiteral("preferencesOcr"), ocr_group);
    ocr_layout->addWidget(picker);
    // The models row only where a runtime can run them (never on a build
    // without one: the panel then holds the heading and the picker alone).
    if (ai::ocr_models_supported()) {
        // Set just in this branch, where the page also builds its own Download button next to the
        // picker.
        picker->set_owner_offers_download(true);
        auto* row = new QHBoxLayout;
        QLabel* status = model_status_label(ocr_group, "preferencesOcrModelsStatus");
        auto* download = new QPushButton(page_text("Download"), ocr_group);
        download->setObjectName(QStringLiteral("preferencesDownloadOcrModelsButton"));
        auto* remove = new QPushButton(page_text("Delete"), ocr_group);
        remove->setObjectName(QStringLiteral("preferencesDeleteOcrModelsButton"));
        row->addWidget(status, 1);
        row->addWidget(download);
        row->addWidget(remove);
        ocr_layout->addLayout(row);
        download->setToolTip(page_text("Downloads the PP-OCR text recognition models (PaddlePaddle's, Apache License "
                                       "2.0; %1). Text recognition then reads Japanese, Chinese, Korean, English and "
                                       "many other languages on any system.")
                                 .arg(ocr_model_download_summary()));
        remove->setToolTip(page_text("Deletes the downloaded text recognition models."));
        // Works like the refresh lambda of the object selection group, with the picker added to
        // the captures because its engines depend on the same files.
        const auto refresh = [status, download, remove, picker] {
            const bool present = downloaded_ocr_models_present(downloaded_models_folder());
            // As in the group above, the link summary is inserted after the template has been
            // escaped so that its markup survives, while the downloaded text holds nothing but a
            // number and is escaped whole.
            set_themed_label_text(
                *status, present ? page_text("PP-OCR text recognition models: downloaded (%1 MB)")
                                       .arg(ocr_model_download_megabytes())
                                       .toHtmlEscaped()
                                 : page_text("PP-OCR text recognition models: not downloaded (%1)")
                                       .toHtmlEscaped()
                                       .arg(ocr_model_download_summary_link()));
            download->setEnabled(!present);
            remove->setEnabled(present);
            // Keeps the picker in step with the models after a download or a deletion, without
            // reopening the dialog.
            picker->refresh();
        };
        refresh();
        QDialog* dialog = run.dialog;
        QObject::connect(download, &QPushButton::clicked, ocr_group, [&window, dialog, refresh] {
            QString error;
            // Follows the same convention as the High Quality download: true is success, false
            // with text is a failure, and false with an empty string is a cancellation.
            if (download_ocr_models(window, &error, dialog)) {
                window.statusBar()->showMessage(window_text("Downloaded the text recognition models"));
            } else if (!error.isEmpty()) {
                window.show_status_error(
                    window_text("The text recognition models could not be downloaded: %1").arg(error));
            } else {
                window.statusBar()->showMessage(window_text("Download cancelled"));
            }
            refresh();
        });
        QObject::connect(remove, &QPushButton::clicked, ocr_group, [&window, refresh] {
            QString error;
            if (delete_ocr_models(window, &error)) {
                window.statusBar()->showMessage(window_text("Deleted the text recognition models"));
            } else {
                window.show_status_error(window_text("The text recognition models could not be deleted: %1").arg(error));
            }
            refresh();
        });
    }
    // Added outside the runtime check, so the panel with the heading and the picker is on the page
    // even when the models row is not.
    layout->addWidget(ocr_group);
}

}  // namespace

// Fills the controls from the window's current values and keeps their pointers in tools, where
// apply_input_members reads them back. Changing a check box or combo here does not touch the
// window. The model buttons and the Quick Mask button are different: they act as soon as they are
// clicked.
void PreferencesDialogRun::build_tools_page() {
    QVBoxLayout* layout = add_page("Tools", "tools");
    QFrame* panel = make_panel(layout->parentWidget(), "preferencesToolsGroup");
    QFormLayout* form = make_form(panel);
    ToolsRows& rows = tools;
    // A blank label for the left column of the form. QFormLayout lets a row made of a single
    // widget span both columns, so without it the check boxes would start at the left edge and not
    // line up with the fields.
    const auto empty = [panel] { return new QLabel(panel); };

    rows.wheel_zooms = preferences_check_box(tr("Mouse wheel zooms the canvas"), "preferencesWheelZoomCheck",
                                             window.wheel_zooms(), panel);
    rows.wheel_zooms->setToolTip(
        resolve_modifier_names(tr("Also applies to a pen button set to Scroll. Hold %CTRL% or Shift while scrolling "
                                  "to pan. Two-finger scrolling on a trackpad always pans; pinch to zoom.")));
    form->addRow(empty(), rows.wheel_zooms);

    rows.scroll_device = new QComboBox(panel);
    rows.scroll_device->setObjectName(QStringLiteral("preferencesScrollDeviceCombo"));
    const char* const devices[] = {"Detect automatically", "Mouse wheel", "Trackpad"};
    // The loop index is cast to ScrollDevicePreference, so the labels above must stay in the order
    // of the enum's values 0, 1 and 2. The item data is the settings token and not the index,
    // which is what selection and apply_input_members work with.
    for (int i = 0; i < 3; ++i) {
        rows.scroll_device->addItem(tr(devices[i]),
                                    scroll_device_settings_token(static_cast<ScrollDevicePreference>(i)));
    }
    // Selects by token, so the items have to be added first.
    select_combo_data(rows.scroll_device, scroll_device_settings_token(window.scroll_device()));
    rows.scroll_device->setToolTip(
        tr("How scrolling is read where the system does not say which device it came from: Windows, X11 and the web "
           "version. A trackpad pans in any direction and zooms on a pinch. A mouse wheel follows the option above. "
           "Choose your device if automatic detection gets it wrong. With Trackpad chosen, a mouse wheel's notches "
           "still work as a wheel."));
    form->addRow(tr("Scrolling device:"), rows.scroll_device);

    rows.shift_aspect =
        preferences_check_box(tr("Hold Shift to keep the aspect ratio when transforming"),
                              "preferencesTransformShiftAspectCheck", window.shift_keeps_transform_aspect(), panel);
    rows.shift_aspect->setToolTip(
        tr("When off, corner handles keep the aspect ratio and Shift resizes freely, "
           "matching current Photoshop. When on, corner handles resize freely and Shift "
           "keeps the aspect ratio."));
    form->addRow(empty(), rows.shift_aspect);
    rows.transform_values =
        preferences_check_box(tr("Show transformation values while dragging"), "preferencesShowTransformValuesCheck",
                              window.show_transform_values(), panel);
    rows.transform_values->setToolTip(
        tr("Shows a small readout beside the pointer while moving, scaling, or rotating: the reference point's "
           "position and the offset, the width and height with the scale percentages, or the angle and how far it "
           "turned."));
    form->addRow(empty(), rows.transform_values);
    rows.transform_snap =
        preferences_check_box(tr("Snap transforms to the pixel grid"), "preferencesTransformSnapToPixelGridCheck",
                              window.snap_transforms_to_pixel_grid(), panel);
    rows.transform_snap->setToolTip(
        tr("Positions and sizes typed into the Free Transform bar land on whole pixels, like Photoshop's \"Snap Vector "
           "Tools and Transforms to Pixel Grid\". Rotated transforms are not snapped. When off, a typed fraction such "
           "as 3.4 px is kept and the pixels are resampled."));
    form->addRow(empty(), rows.transform_snap);
    rows.escape_commits = preferences_check_box(tr("Use Esc to commit text"), "preferencesEscapeCommitsTextCheck",
                                                window.escape_commits_text(), panel);
    rows.escape_commits->setToolTip(
        resolve_modifier_names(tr("When on, Esc applies the text you are typing, like %CTRL%+Enter, and the options "
                                  "bar's Cancel button discards the edit. When off, Esc cancels the edit.")));
    form->addRow(empty(), rows.escape_commits);

    auto* quick_mask_row = new QWidget(panel);
    auto* quick_mask_layout = new QHBoxLayout(quick_mask_row);
    quick_mask_layout->setContentsMargins(0, 0, 0, 0);
    auto* quick_mask = new QPushButton(tr("Quick Mask Options..."), quick_mask_row);
    quick_mask->setObjectName(QStringLiteral("preferencesQuickMaskOptionsButton"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so pressing Enter while
    // this one has focus would open the options. Turning that off leaves Enter to the dialog's own
    // default button.
    quick_mask->setAutoDefault(false);
    quick_mask->setToolTip(
        tr("Which areas Quick Mask tints, and the tint's color and opacity. Double-clicking the "
           "Quick Mask icon in the tool palette opens the same options."));
    quick_mask_layout->addWidget(quick_mask);
    quick_mask_layout->addStretch();
    // The options open with this dialog as their parent. No pointer is kept in tools, so
    // apply_input_members has no part in what is chosen there.
    QObject::connect(quick_mask, &QPushButton::clicked, dialog, [this] { window.quick_mask_options_dialog(dialog); });
    form->addRow(empty(), quick_mask_row);
    layout->addWidget(panel);
    // Called before addStretch so that the model panels sit directly under the first panel and the
    // spare height stays at the bottom.
    build_tools_model_groups(*this, layout);
    layout->addStretch();
}

// Fills its controls from the stored preferences through the stored_ functions rather than from
// the window, and apply_metadata writes them back the same way. Two small rules keep the page
// consistent while it is open: one for the personal fields, one for the count of watermark
// characters left. Both are connected after the controls are filled and then called once by hand.
void PreferencesDialogRun::build_metadata_page() {
    QVBoxLayout* layout = add_page("Metadata and Watermarks", "metadata");
    QWidget* page_widget = layout->parentWidget();
    MetadataRows& rows = metadata;
    // Fixed once for the life of the page, so the notice shown on the suggestion button and the
    // one inserted by clicking it carry the same year. It has to be set before personal_rule first
    // runs.
    rows.year = QDate::currentDate().year();
    layout->addWidget(heading(tr("Saved metadata"), "preferencesSavedMetadataHeading"));

    QFrame* saved = make_panel(page_widget, "preferencesSavedMetadataGroup");
    QFormLayout* form = make_form(saved);
    auto* modes = new QWidget(saved);
    modes->setObjectName(QStringLiteral("preferencesSavedMetadataModesRow"));
    auto* modes_layout = new QVBoxLayout(modes);
    modes_layout->setContentsMargins(0, 0, 0, 0);
    modes_layout->setSpacing(6);
    const auto radio = [modes, modes_layout](const QString& text, const char* name) {
        auto* button = new WrappingRadioButton(text, modes);
        button->setObjectName(QLatin1String(name));
        modes_layout->addWidget(button);
        return button;
    };
    rows.none = radio(tr("None: Velmor adds nothing of its own"), "preferencesSavedMetadataNoneRadio");
    rows.basic = radio(tr("Basic: Velmor as the creating application, the save dates and a history entry"),
                       "preferencesSavedMetadataBasicRadio");
    rows.personal = radio(tr("Basic plus my name and copyright"), "preferencesSavedMetadataPersonalRadio");
    auto* group = new QButtonGroup(modes);
    // In an exclusive group a click cannot clear the checked button, and one is checked below. One
    // choice is thus in force at any time, which lets apply_metadata treat "neither none nor
    // personal" as basic.
    group->setExclusive(true);
    group->addButton(rows.none);
    group->addButton(rows.basic);
    group->addButton(rows.personal);
    // A stored mode other than none or personal checks the Basic button. This happens before
    // personal_rule is connected, so the toggle does not run the rule too early, while the fields
    // it touches do not exist yet.
    const SaveMetadataMode mode = stored_save_metadata_mode();
    (mode == SaveMetadataMode::none       ? rows.none
     : mode == SaveMetadataMode::personal ? rows.personal
                                          : rows.basic)
        ->setChecked(true);
    form->addRow(tr("Automatically add to saved files:"), modes);

    const PersonalSaveMetadata personal = stored_personal_save_metadata();
    const auto line_edit = [saved](const char* name, const QString& text, const QString& placeholder) {
        auto* edit = new QLineEdit(text, saved);
        edit->setObjectName(QLatin1String(name));
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    rows.name = line_edit("preferencesSavedMetadataNameEdit", personal.author_name, tr("Your name as the author"));
    form->addRow(tr("Name:"), rows.name);
    auto* copyright_row = new QWidget(saved);
    copyright_row->setObjectName(QStringLiteral("preferencesSavedMetadataCopyrightRow"));
    auto* copyright_layout = new QHBoxLayout(copyright_row);
    copyright_layout->setContentsMargins(0, 0, 0, 0);
    // Built directly and not through line_edit, because it shares a row widget with the suggestion
    // button and needs that row as its parent.
    rows.copyright = new QLineEdit(personal.copyright_notice, copyright_row);
    rows.copyright->setObjectName(QStringLiteral("preferencesSavedMetadataCopyrightEdit"));
    rows.suggest = new QPushButton(copyright_row);
    rows.suggest->setObjectName(QStringLiteral("preferencesSavedMetadataSuggestButton"));
    rows.suggest->setAutoDefault(false);
    copyright_layout->addWidget(rows.copyright, 1);
    copyright_layout->addWidget(rows.suggest);
    form->addRow(tr("Copyright notice:"), copyright_row);
    rows.email = line_edit("preferencesSavedMetadataEmailEdit", personal.contact_email, tr("Optional"));
    form->addRow(tr("Email:"), rows.email);
    rows.website = line_edit("preferencesSavedMetadataWebsiteEdit", personal.contact_website, tr("Optional"));
    form->addRow(tr("Website:"), rows.website);

    rows.data_mining = new QComboBox(saved);
    rows.data_mining->setObjectName(QStringLiteral("preferencesSavedMetadataDataMiningCombo"));
    for (const DataMiningChoice& choice : data_mining_choices()) {
        rows.data_mining->addItem(choice.label, choice.value);
    }
    // Selects the stored choice if the list offers it. A non-empty value that the list lacks is
    // added as an extra last item and selected, so that applying the dialog writes the same value
    // back instead of replacing it with a listed one. An empty value that is not listed leaves the
    // first item selected, as QComboBox does once items are added.
    if (const int found = rows.data_mining->findData(personal.data_mining); found >= 0) {
        rows.data_mining->setCurrentIndex(found);
    } else if (!personal.data_mining.isEmpty()) {
        rows.data_mining->addItem(data_mining_label(personal.data_mining), personal.data_mining);
        rows.data_mining->setCurrentIndex(rows.data_mining->count() - 1);
    }
    form->addRow(tr("Data mining:"), rows.data_mining);
    rows.ask = preferences_check_box(tr("Ask before adding them to a file"), "preferencesSavedMetadataAskCheck",
                                     personal.ask_before_adding, saved);
    form->addRow(new QLabel(saved), rows.ask);
    form->addRow(new QLabel(saved),
                 wrapped_label(tr("Your name, copyright and contact go into PSD, JPEG, PNG, TIFF, WebP, GIF, JPEG XL "
                                  "and AVIF files that do not name you yet, beside any author already there. The data "
                                  "mining choice (IPTC, for example prohibiting AI training) goes into files that "
                                  "have none; it is a declaration that nothing enforces. Metadata a file already "
                                  "carries is kept; File > File Info > Strip All Metadata removes it. Exports follow "
                                  "the Metadata choice in the Export dialog."),
                               "preferencesSavedMetadataHelp", saved));
    rows.privacy_notice =
        preferences_check_box(tr("Show the File Info notice about information you may not want to share"),
                              "preferencesFileInfoPrivacyNoticeCheck", stored_show_file_info_privacy_notice(), saved);
    form->addRow(new QLabel(saved), rows.privacy_notice);
    layout->addWidget(saved);

    const auto personal_rule = [this] {
        // Goes through the metadata member because the lambda runs on later signals, when the
        // locals of this method are gone. The PreferencesDialogRun object must therefore live as
        // long as the dialog can still send them.
        MetadataRows& m = metadata;
        const bool on = m.personal->isChecked();
        // The list type is written out because the elements are pointers to different widget
        // classes, from which the compiler could not deduce a common type. The privacy notice
        // check box is left out on purpose of the rule: it can be changed in any mode.
        for (QWidget* widget :
             std::initializer_list<QWidget*>{m.name, m.copyright, m.email, m.website, m.data_mining, m.ask}) {
            widget->setEnabled(on);
        }
        // The button's label shows the very text that a click would insert, so it is rebuilt on
        // each change of the name.
        m.suggest->setText(tr("Use \u201C%1\u201D").arg(suggested_copyright_notice(m.name->text(), m.year)));
        // Needs both the personal mode and a name that is more than spaces. With the name "  " the
        // button stays disabled even though the field is not empty.
        m.suggest->setEnabled(on && !m.name->text().trimmed().isEmpty());
    };
    QObject::connect(rows.personal, &QRadioButton::toggled, dialog, personal_rule);
    QObject::connect(rows.name, &QLineEdit::textChanged, dialog, personal_rule);
    QObject::connect(rows.suggest, &QPushButton::clicked, dialog, [this] {
        metadata.copyright->setText(suggested_copyright_notice(metadata.name->text(), metadata.year));
    });
    // The radio button and the name were set before the connections were made, so no signal has
    // run the rule yet. Without this call the suggestion button would have no label and the fields
    // would be enabled in every mode.
    personal_rule();

    layout->addWidget(heading(tr("Watermarks"), "preferencesWatermarksHeading"));
    QFrame* marks = make_panel(page_widget, "preferencesWatermarksGroup");
    QFormLayout* marks_form = make_form(marks);
    marks_form->addRow(new QLabel(marks),
                       wrapped_label(tr("Velmor can hide a short text in the images you save with Adobe TrustMark, an "
                                        "open invisible watermark. There is no key: anyone with a TrustMark reader "
                                        "can read it."),
                                     "preferencesWatermarkIntro", marks));
    // The number of characters the BCH_5 schema has room for. It sets the field's length limit and
    // the total shown in the remaining count.
    const int capacity = trustmark::schema_text_capacity(trustmark::Schema::BCH_5);
    auto* text_row = new QWidget(marks);
    text_row->setObjectName(QStringLiteral("preferencesWatermarkTextRow"));
    auto* text_layout = new QHBoxLayout(text_row);
    text_layout->setContentsMargins(0, 0, 0, 0);
    rows.watermark_text = new QLineEdit(stored_watermark_text(), text_row);
    rows.watermark_text->setObjectName(QStringLiteral("preferencesWatermarkTextEdit"));
    // Limits typing to printable ASCII, from space (0x20) to tilde (0x7E). Such characters take
    // one QChar apiece, so the length of the string is also its number of characters.
    rows.watermark_text->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7E]*")), rows.watermark_text));
    // Also shortens a stored text that is too long, since QLineEdit cuts existing text at a new
    // limit. The remaining count therefore does not go below zero.
    rows.watermark_text->setMaxLength(capacity);
    rows.watermark_text->setPlaceholderText(tr("Your name or a short ID"));
    // Keeps the short field from stretching across the form while leaving room for the
    // placeholder. The limit is at least 160 pixels: a placeholder 100 wide gives 24 + 136 = 160,
    // and one 200 wide gives 24 + 200 = 224.
    rows.watermark_text->setMaximumWidth(
        24 +
        std::max(QFontMetrics(rows.watermark_text->font()).horizontalAdvance(rows.watermark_text->placeholderText()),
                 136));
    rows.watermark_remaining = new QLabel(text_row);
    rows.watermark_remaining->setObjectName(QStringLiteral("preferencesWatermarkRemainingLabel"));
    text_layout->addWidget(rows.watermark_text, 1);
    text_layout->addWidget(rows.watermark_remaining);
    marks_form->addRow(tr("Watermark text:"), text_row);
    rows.watermark_save = new QComboBox(marks);
    rows.watermark_save->setObjectName(QStringLiteral("preferencesWatermarkSaveCombo"));
    // The data strings are tokens and not display text. They must match what
    // watermark_save_mode_token produces and watermark_save_mode_from_token accepts, or the stored
    // mode would not be selected here or read back in apply_metadata.
    rows.watermark_save->addItem(tr("Never"), QStringLiteral("never"));
    rows.watermark_save->addItem(tr("Ask on save"), QStringLiteral("ask"));
    rows.watermark_save->addItem(tr("Add on every save"), QStringLiteral("always"));
    select_combo_data(rows.watermark_save, watermark_save_mode_token(stored_watermark_save_mode()));
    marks_form->addRow(tr("Add invisible watermark when saving:"), rows.watermark_save);
    marks_form->addRow(
        new QLabel(marks),
        wrapped_label(tr("Only the saved file's pixels are marked; the open document and its history do not change. "
                         "PNG, JPEG, WebP, BMP, JPEG XL, AVIF and TIFF without layers are marked, and so are exports. "
                         "Layered files (PSD, PSB, TIFF with layers) are not, since that would change layer pixels "
                         "without you seeing it. Images under 128 pixels and images that already carry your text are "
                         "skipped."),
                      "preferencesWatermarkSaveHelp", marks));
    rows.watermark_check =
        preferences_check_box(tr("Check opened images for watermarks"), "preferencesWatermarkCheckOnOpenCheck",
                              stored_watermark_check_on_open(), marks);
    marks_form->addRow(new QLabel(marks), rows.watermark_check);
    marks_form->addRow(new QLabel(marks),
                       wrapped_label(tr("Runs in the background after a file opens and shows a notice when it finds a "
                                        "Stable Diffusion watermark, or an Adobe TrustMark watermark once the models "
                                        "are downloaded."),
                                     "preferencesWatermarkCheckHelp", marks));
    layout->addWidget(marks);
    // The TrustMark models panel needs the watermark runtime, which this build lacks.
    const auto watermark_rule = [this, capacity] {
        // Counts the text as typed, including spaces at the ends, although apply_metadata trims
        // them before storing. With a capacity of 8, for example, "Ann " would show 4 of 8
        // characters left.
        metadata.watermark_remaining->setText(
            tr("%1 of %2 characters left").arg(capacity - metadata.watermark_text->text().size()).arg(capacity));
    };
    QObject::connect(rows.watermark_text, &QLineEdit::textChanged, dialog, watermark_rule);
    watermark_rule();
    layout->addStretch();
}

// Shows the window's pen settings and keeps the control pointers in pen for apply_input_members.
// The settings are just read here; edits stay in the widgets until they are applied.
void PreferencesDialogRun::build_pen_page() {
    QVBoxLayout* layout = add_page("Pen", "pen");
    QFrame* panel = make_panel(layout->parentWidget(), "preferencesPenGroup");
    QFormLayout* form = make_form(panel);
    const PenInputSettings& settings_now = window.pen_input_settings();
    PenRows& rows = pen;
    const auto empty = [panel] { return new QLabel(panel); };
    rows.enabled = preferences_check_box(tr("Enable pen and tablet input"), "preferencesPenEnabledCheck",
                                         settings_now.enabled, panel);
    form->addRow(empty(), rows.enabled);
    rows.pressure_size = preferences_check_box(tr("Pressure controls brush size"), "preferencesPenPressureSizeCheck",
                                               settings_now.pressure_size, panel);
    form->addRow(empty(), rows.pressure_size);
    rows.pressure_size_min =
        percent_spin("preferencesPenPressureSizeMinSpin", settings_now.pressure_size_min_percent, panel);
    form->addRow(tr("Minimum size:"), rows.pressure_size_min);
    rows.pressure_opacity = preferences_check_box(tr("Pressure controls opacity"), "preferencesPenPressureOpacityCheck",
                                                  settings_now.pressure_opacity, panel);
    form->addRow(empty(), rows.pressure_opacity);
    rows.pressure_opacity_min =
        percent_spin("preferencesPenPressureOpacityMinSpin", settings_now.pressure_opacity_min_percent, panel);
    form->addRow(tr("Minimum opacity:"), rows.pressure_opacity_min);
    rows.eraser_tip = preferences_check_box(tr("Use eraser tip as Eraser"), "preferencesPenEraserTipCheck",
                                            settings_now.use_eraser_tip, panel);
    form->addRow(empty(), rows.eraser_tip);
    const auto button_combo = [panel](const char* name, PenButtonAction action) {
        auto* combo = new QComboBox(panel);
        combo->setObjectName(QLatin1String(name));
        // The loop ends at the size of the label table, so a label added there appears in both
        // combos without a change here. The data is the numeric action, not the label, and so does
        // not depend on the language.
        for (int value = 0; value < static_cast<int>(std::size(kPenButtonLabels)); ++value) {
            combo->addItem(tr(kPenButtonLabels[value]), value);
        }
        select_combo_data(combo, static_cast<int>(action));
        return combo;
    };
    rows.primary = button_combo("preferencesPenPrimaryButtonCombo", settings_now.primary_button_action);
    form->addRow(tr("Upper pen button:"), rows.primary);
    rows.secondary = button_combo("preferencesPenSecondaryButtonCombo", settings_now.secondary_button_action);
    form->addRow(tr("Lower pen button:"), rows.secondary);
    QLabel* hint = wrapped_label(
        tr("Set the pen buttons to Right Mouse Click and Middle Mouse Click in your tablet driver: while the pen is "
           "over "
           "the canvas, a right click triggers the Upper action and a middle click the Lower one. Buttons set to "
           "Scroll "
           "or Pan are handled by the driver and cannot trigger these actions. Tablet pad buttons (express keys) are "
           "also driver-only: map them to keyboard shortcuts such as Undo, Redo, [ and ] for brush size, and E for "
           "the eraser."),
        "preferencesPenPadButtonsHint", panel);
    // Shows the hint in the dimmed disabled style. enabling_rule does not list it, so it stays
    // dimmed whether or not pen input is on.
    hint->setEnabled(false);
    form->addRow(empty(), hint);
    rows.tilt_shape = preferences_check_box(tr("Tilt shapes brush dabs"), "preferencesPenTiltShapeCheck",
                                            settings_now.tilt_shape, panel);
    form->addRow(empty(), rows.tilt_shape);
    rows.tilt_min = percent_spin("preferencesPenTiltMinRoundnessSpin", settings_now.tilt_min_roundness_percent, panel);
    form->addRow(tr("Minimum tilt roundness:"), rows.tilt_min);
    layout->addWidget(panel);
    layout->addStretch();

    const auto enabling_rule = [this] {
        const bool on = pen.enabled->isChecked();
        // These follow the main check box alone. The list type is spelled out because check boxes
        // and combos are mixed.
        for (QWidget* widget : std::initializer_list<QWidget*>{pen.pressure_size, pen.pressure_opacity, pen.eraser_tip,
                                                               pen.primary, pen.secondary, pen.tilt_shape}) {
            widget->setEnabled(on);
        }
        // A minimum needs two conditions: pen input on and its own option checked. With pen input
        // off, "Pressure controls brush size" can still be checked, yet its minimum is disabled.
        // Disabling leaves the value alone, so it is back when the option is turned on again.
        pen.pressure_size_min->setEnabled(on && pen.pressure_size->isChecked());
        pen.pressure_opacity_min->setEnabled(on && pen.pressure_opacity->isChecked());
        pen.tilt_min->setEnabled(on && pen.tilt_shape->isChecked());
    };
    // These four are the check boxes that enabling_rule reads. The eraser tip box is not among
    // them because no other control depends on it.
    for (QCheckBox* box : {rows.enabled, rows.pressure_size, rows.pressure_opacity, rows.tilt_shape}) {
        QObject::connect(box, &QCheckBox::toggled, dialog, enabling_rule);
    }
    // Applies the rule to the loaded values, which were set before the connections existed and so
    // sent no signal to it.
    enabling_rule();
}

// Writes the whole Metadata and Watermarks page to the stored preferences. It reads the widgets
// that build_metadata_page created, so that method must have run and the dialog must still exist.
void PreferencesDialogRun::apply_metadata() {
    MetadataRows& rows = metadata;
    // Spaces at the ends are dropped, so a text made of spaces alone is stored as an empty one.
    set_stored_watermark_text(rows.watermark_text->text().trimmed());
    // A token that is not recognised falls back to Never, so an unreadable choice does not lead to
    // pixels being marked.
    set_stored_watermark_save_mode(watermark_save_mode_from_token(rows.watermark_save->currentData().toString())
                                       .value_or(WatermarkSaveMode::Never));
    set_stored_watermark_check_on_open(rows.watermark_check->isChecked());
    // The mirror of the choice made when the page is built: with neither None nor Personal
    // checked, the mode is basic.
    set_stored_save_metadata_mode(rows.none->isChecked()       ? SaveMetadataMode::none
                                  : rows.personal->isChecked() ? SaveMetadataMode::personal
                                                               : SaveMetadataMode::basic);
    // Collected and stored in every mode, not just Personal. Disabled fields keep their text, so
    // someone who switches to None and later back finds the name and contact details again.
    PersonalSaveMetadata personal;
    personal.author_name = rows.name->text();
    personal.copyright_notice = rows.copyright->text();
    personal.contact_email = rows.email->text();
    personal.contact_website = rows.website->text();
    personal.ask_before_adding = rows.ask->isChecked();
    personal.data_mining = rows.data_mining->currentData().toString();
    set_stored_personal_save_metadata(personal);
    set_stored_show_file_info_privacy_notice(rows.privacy_notice->isChecked());
}

// Copies the Pen and Tools controls into the window's members, so both pages must have been built
// and their widgets must still exist. These are plain assignments to fields, without setters or
// signals.
void PreferencesDialogRun::apply_input_members() {
    PenInputSettings& settings_now = window.pen_input_settings_;
    // Read from the widgets even if they are disabled. Turning pen input off therefore keeps the
    // pressure, button and tilt choices for when it is turned on again.
    settings_now.enabled = pen.enabled->isChecked();
    settings_now.pressure_size = pen.pressure_size->isChecked();
    settings_now.pressure_size_min_percent = pen.pressure_size_min->value();
    settings_now.pressure_opacity = pen.pressure_opacity->isChecked();
    settings_now.pressure_opacity_min_percent = pen.pressure_opacity_min->value();
    settings_now.use_eraser_tip = pen.eraser_tip->isChecked();
    // The reverse of button_combo: the item data is the index in kPenButtonLabels, which is the
    // enum value. A combo without a selection would give 0, the "None" entry.
    settings_now.primary_button_action = static_cast<PenButtonAction>(pen.primary->currentData().toInt());
    settings_now.secondary_button_action = static_cast<PenButtonAction>(pen.secondary->currentData().toInt());
    settings_now.tilt_shape = pen.tilt_shape->isChecked();
    settings_now.tilt_min_roundness_percent = pen.tilt_min->value();

    window.wheel_zooms_ = tools.wheel_zooms->isChecked();
    // The item data is the settings token set in build_tools_page, so it is turned back into the
    // enum through the matching function and not by a cast.
    window.scroll_device_ = scroll_device_from_settings_token(tools.scroll_device->currentData().toString());
    window.shift_keeps_transform_aspect_ = tools.shift_aspect->isChecked();
    window.show_transform_values_ = tools.transform_values->isChecked();
    window.snap_transforms_to_pixel_grid_ = tools.transform_snap->isChecked();
    window.escape_commits_text_ = tools.escape_commits->isChecked();
    // The picker is looked up by type and name because build_tools_model_groups does not hand out
    // its pointer. If no such child is found, the engine choice is left as it was. Otherwise the
    // picker saves its own value, unlike the controls above, whose values are copied into the
    // window.
    if (const auto* picker = dialog->findChild<OcrEnginePicker*>(QStringLiteral("preferencesOcrPicker"))) {
        picker->store();
    }
}

}  // namespace velmor::ui
