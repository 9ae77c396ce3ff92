// The Application page of Preferences: the interface and start-up rows, the
// opening, import and save choices, and the CMYK working space group.

#include <QApplication>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "core/color/installed_profiles.h"
#include "ui/color_panel/color_dock_panel.h"
#include "ui/dialogs/color_picker.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/measurement_unit.h"
#include "ui/dialogs/release_notes_dialog.h"
#include "ui/fonts/font_family_filters.h"
#include "ui/fonts/user_font_store.h"
#include "ui/menus/menu_command_handlers.h"
#include "ui/open/pdf_import.h"
#include "ui/shell/localization.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/ui_text_size.h"
#include "ui/shell/update_check.h"
#include "ui/tools/tool_palette_customization.h"
#include "ui/window/preferences_pages_p.h"
#include "ui/window/start/start_panel.h"

namespace velmor::ui {

namespace {

// The empty label fills the label column, so the widget added beside it lines up with the fields
// of labelled rows. A widget passed to addRow on its own spans both columns instead.
[[nodiscard]] QWidget* empty_label(QWidget* parent) { return new QLabel(parent); }

// Gives an empty combo; the caller fills it and then selects a value.
[[nodiscard]] QComboBox* combo_box(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    return combo;
}

// Fills with (text, data) pairs and selects the stored value (else the first entry).
struct ComboEntry {
    // Untranslated source text; choice_combo runs it through tr() when the combo is filled, so the
    // tables can be static constants.
    const char* text;
    // The token kept as item data and written to the settings. Renaming one makes values already
    // stored under the old token match no entry.
    const char* value;
};

// N comes from the array itself, so an entry can be added to a table without a count to keep in
// step. The first entry also serves as the default: a missing settings key arrives here as an
// empty string, which matches none of the tokens used on this page.
template <std::size_t N>
QComboBox* choice_combo(const char* name, QWidget* parent, const ComboEntry (&entries)[N], const QString& stored) {
    QComboBox* combo = combo_box(name, parent);
    for (const ComboEntry& entry : entries) {
        combo->addItem(PreferencesDialogRun::tr(entry.text), QString::fromLatin1(entry.value));
    }
    // Selecting comes after filling, since there is nothing to match against before.
    select_combo_data(combo, stored);
    return combo;
}

// Stores the item's token and not its label, so the setting still matches after the interface
// language changes.
void write_combo(QSettings& settings, const char* key, const QComboBox* combo) {
    settings.setValue(QLatin1String(key), combo->currentData().toString());
}

}  // namespace

// Uses the same suffix as the percent boxes, so preset names and tooltip limits read like the
// values in the boxes.
QString gui_scale_text(int percent) { return QString::number(percent) + percent_suffix(); }

// Replaces typed text with the nearest allowed value when it is a plain whole number, with or
// without a percent sign. With a range of 50 to 300, "500%" becomes 300 and "7" becomes 50. Other
// text goes to the base class unchanged.
void GuiScaleSpinBox::fixup(QString& input) const {
    QString text = input.trimmed();
    const QString suffix_text = percent_suffix().trimmed();
    // The translated suffix is tried first, then a plain percent sign for users who type that
    // instead. An empty suffix has to be ruled out: endsWith() is true for an empty string, and
    // the plain percent branch would then be skipped.
    if (!suffix_text.isEmpty() && text.endsWith(suffix_text)) {
        text.chop(suffix_text.size());
    } else if (text.endsWith(QLatin1Char('%'))) {
        text.chop(1);
    }
    // The second trim removes a space that stood between number and sign: "120 %" is "120 " once
    // the sign is gone.
    text = text.trimmed();
    // The empty test is needed because all_of is true for an empty range. Four digits at most keep
    // toInt() far from overflow, and the ASCII comparison turns down signs, decimal points and
    // digits of other scripts.
    const bool digits = !text.isEmpty() && text.size() <= 4 &&
                        std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!digits) {
        QSpinBox::fixup(input);
        return;
    }
    // The limits come from the box itself, so the same class serves the interface scale and the
    // text size with their different ranges.
    const int value = std::clamp(text.toInt(), minimum(), maximum());
    // The input is the whole text of the box, so prefix and suffix have to be put back around the
    // number.
    input = prefix() + textFromValue(value) + suffix();
}

// Builds the page from top to bottom. The widgets are kept in the interface, opening and cmyk
// members, which the apply methods read later, so this has to run before them.
// apply_opening_choices() also reads a check box that the CMYK group creates.
void PreferencesDialogRun::build_application_page() {
    QVBoxLayout* layout = add_page("Application", "application");
    QWidget* page_widget = layout->parentWidget();
    QFrame* panel = make_panel(page_widget, "preferencesApplicationGroup");
    QFormLayout* form = make_form(panel);
    build_interface_rows(form, panel);
    build_opening_rows(form, panel);
    layout->addWidget(panel);
    build_cmyk_group(layout);
    build_development_group(layout);
    // The stretch takes up spare height, so the groups stay together at the top of the page.
    layout->addStretch();
}

// Fills each row from the value in force now. Where an apply method must tell a change from an
// untouched row, the starting value is kept in an "_at_open" field beside the widget.
void PreferencesDialogRun::build_interface_rows(QFormLayout* form, QWidget* panel) {
    InterfaceRows& rows = interface;
    LocalizationManager& languages = LocalizationManager::instance();
    rows.language = combo_box("preferencesLanguageCombo", panel);
    for (const LanguageInfo& language : languages.available_languages()) {
        // The label is the language's own name; the code is the data that apply_language() reads
        // back.
        rows.language->addItem(language.native_name, language.code);
    }
    select_combo_data(rows.language, languages.current_language());
    form->addRow(tr("Language:"), rows.language);

    // Both starting values are read before the boxes are made: they fill the boxes here, and
    // apply_sizes() compares against them to decide what to store and which restart message to
    // show.
    rows.gui_scale_at_open = stored_gui_scale_percent();
    rows.text_size_at_open = stored_ui_text_size_percent();
    const auto percent_box = [&](const char* name, int minimum, int maximum, int value, QWidget* parent) {
        auto* spin = new GuiScaleSpinBox(parent);
        spin->setObjectName(QLatin1String(name));
        // The range has to be set before the value. A new spin box allows 0 to 99, so a stored 150
        // would be cut to 99 if setValue() came first.
        spin->setRange(minimum, maximum);
        // The step affects the arrows and keys; a typed 87 is still accepted as it stands.
        spin->setSingleStep(5);
        spin->setSuffix(percent_suffix());
        spin->setValue(value);
        spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return spin;
    };
    auto* scale_row = new QWidget(panel);
    scale_row->setObjectName(QStringLiteral("preferencesInterfaceScaleRow"));
    auto* scale_layout = new QHBoxLayout(scale_row);
    scale_layout->setContentsMargins(0, 0, 0, 0);
    // An inner layout keeps the box and its presets button one pixel apart, while the outer
    // layout's stretch pushes the pair to the left.
    auto* scale_pair = new QHBoxLayout;
    scale_pair->setSpacing(1);
    rows.gui_scale = percent_box("preferencesGuiScaleSpin", 50, 300, rows.gui_scale_at_open, scale_row);
    // The limits in this text repeat the 50 and 300 passed to percent_box above; change them
    // together.
    rows.gui_scale->setToolTip(
        tr("Type any whole percent from %1 to %2, use the - and + buttons, or pick a preset from the list.")
            .arg(50)
            .arg(300));
    std::vector<SpinPreset> presets;
    for (const int percent : kGuiScalePresetPercents) {
        // A preset pairs the text shown in the menu with the plain number for the box.
        presets.push_back({gui_scale_text(percent), percent});
    }
    QToolButton* presets_button = make_spin_presets_button(
        rows.gui_scale, scale_row, QStringLiteral("preferencesGuiScalePresetsButton"),
        QStringLiteral("preferencesGuiScalePresetsMenu"), tr("Interface scale presets"), presets);
    scale_pair->addWidget(rows.gui_scale);
    scale_pair->addWidget(presets_button);
    scale_layout->addLayout(scale_pair);
    scale_layout->addStretch();
    // The label is made by hand because the row's field is a container. addRow() with a string
    // would make that container the label's buddy, and the label would not point to the spin box.
    auto* scale_label = new QLabel(tr("Interface scale:"), panel);
    scale_label->setBuddy(rows.gui_scale);
    form->addRow(scale_label, scale_row);

    rows.icon_size = combo_box("preferencesToolbarIconSizeCombo", panel);
    // The loop casts 0 to 4 to ToolbarIconSize, so it relies on those values running without a
    // gap. A size added after 4 is not listed until the bound is raised. The item data is the
    // size's token, which apply_tool_palette() turns back into the enum.
    for (int size = 0; size <= 4; ++size) {
        const auto icon_size = static_cast<ToolbarIconSize>(size);
        rows.icon_size->addItem(toolbar_icon_size_label(icon_size), toolbar_icon_size_token(icon_size));
    }
    select_combo_data(rows.icon_size, toolbar_icon_size_token(stored_toolbar_icon_size()));
    rows.icon_size->setToolTip(tr("Size of the tool palette's icons and buttons, relative to the interface scale."));
    rows.icon_size->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    // The fixed policy keeps the form from stretching the combo across the field column.
    rows.icon_size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* icon_label = new QLabel(tr("Toolbar icon size:"), panel);
    icon_label->setObjectName(QStringLiteral("preferencesToolbarIconSizeLabel"));
    icon_label->setBuddy(rows.icon_size);
    form->addRow(icon_label, rows.icon_size);

    auto* text_row = new QWidget(panel);
    text_row->setObjectName(QStringLiteral("preferencesUiTextSizeRow"));
    auto* text_layout = new QHBoxLayout(text_row);
    text_layout->setContentsMargins(0, 0, 0, 0);
    // The 80 and 125 here appear again in the tooltip below, and the two places have to agree.
    rows.text_size = percent_box("preferencesUiTextSizeSpin", 80, 125, rows.text_size_at_open, text_row);
    rows.text_size->setToolTip(tr("Size of the interface's text, from %1 to %2 of the default. The interface scale "
                                  "above sizes everything; this sizes only the text. Takes effect the next time "
                                  "Velmor starts.")
                                   .arg(gui_scale_text(80), gui_scale_text(125)));
    text_layout->addWidget(rows.text_size);
    text_layout->addStretch();
    auto* text_label = new QLabel(tr("Text size:"), panel);
    text_label->setBuddy(rows.text_size);
    form->addRow(text_label, text_row);

    rows.flyout = combo_box("preferencesToolFlyoutOpenCombo", panel);
    // Same scheme as the icon sizes: modes 0 to 2 are cast to the enum, and the token is the item
    // data.
    for (int mode = 0; mode <= 2; ++mode) {
        const auto open_mode = static_cast<ToolFlyoutOpenMode>(mode);
        rows.flyout->addItem(tool_flyout_open_mode_label(open_mode), tool_flyout_open_mode_token(open_mode));
    }
    // The starting mode comes from the window's current state and not from the settings object.
    select_combo_data(rows.flyout, tool_flyout_open_mode_token(window.tool_flyout_open_mode_));
    rows.flyout->setToolTip(
        tr("How a tool group's menu opens: press and hold its button, click it, or rest the pointer on it."));
    rows.flyout->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    rows.flyout->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    form->addRow(tr("Open tool groups on:"), rows.flyout);

    rows.shift_switch = preferences_check_box(tr("Use Shift for tool switch"), "preferencesUseShiftForToolSwitchCheck",
                                              window.use_shift_for_tool_switch(), panel);
    rows.shift_switch->setToolTip(
        tr("When on, a tool group's letter selects the tool the group last used and Shift with the letter moves "
           "through the group. When off, pressing the letter again moves to the group's next tool."));
    form->addRow(empty_label(panel), rows.shift_switch);

    auto* customize_row = new QWidget(panel);
    customize_row->setObjectName(QStringLiteral("preferencesCustomizeToolPaletteRow"));
    auto* customize_layout = new QHBoxLayout(customize_row);
    customize_layout->setContentsMargins(0, 0, 0, 0);
    auto* customize = new QPushButton(tr("Customize Tool Palette..."), customize_row);
    customize->setObjectName(QStringLiteral("preferencesCustomizeToolPaletteButton"));
    // Push buttons in a dialog are auto-default and can take over the Enter key. Turning that off
    // leaves Enter to the dialog's own default button.
    customize->setAutoDefault(false);
    customize_layout->addWidget(customize);
    customize_layout->addStretch();
    // The dialog is the connection's context, so the connection ends with it. The lambda captures
    // this, so the run object has to live as long as the dialog can send clicks. The customization
    // opens from the click itself; no apply method deals with this row.
    QObject::connect(customize, &QPushButton::clicked, dialog,
                     [this] { window.show_tool_palette_customization(0, dialog); });
    form->addRow(empty_label(panel), customize_row);

    // Ties a combo to the check box before it. The state is set once by hand because toggled()
    // fires on a change and not for the starting value. A disabled combo keeps its selection, so
    // the interval is still there to be stored while the box is off.
    const auto interval_follows = [](QCheckBox* box, QComboBox* combo) {
        combo->setEnabled(box->isChecked());
        QObject::connect(box, &QCheckBox::toggled, combo, &QComboBox::setEnabled);
    };
    // Without update checks the row is left out and its two fields are not assigned.
    // apply_updates_and_recovery() tests update_check for null to notice this, so the fields have
    // to start out null.
    if (update_checks_available()) {
        auto* update_row = new QWidget(panel);
        update_row->setObjectName(QStringLiteral("preferencesUpdateCheckRow"));
        auto* update_layout = new QHBoxLayout(update_row);
        update_layout->setContentsMargins(0, 0, 0, 0);
        rows.update_check =
            preferences_check_box(tr("Check for updates on startup"), "preferencesCheckForUpdatesCheck",
                                  settings.value(QStringLiteral("updates/checkOnStartup"), true).toBool(), update_row);
        rows.update_interval = combo_box("preferencesUpdateCheckIntervalCombo", update_row);
        // These texts run parallel to kUpdateCheckIntervalDays: the loop takes its length from
        // that array and uses the same index here. An interval added there needs its text at the
        // same position in this list.
        const char* const interval_texts[] = {"Every launch", "Daily", "Weekly", "Every 2 weeks", "Monthly"};
        for (std::size_t i = 0; i < std::size(kUpdateCheckIntervalDays); ++i) {
            rows.update_interval->addItem(tr(interval_texts[i]), kUpdateCheckIntervalDays[i]);
        }
        select_combo_data(rows.update_interval, stored_update_check_interval_days());
        rows.update_interval->setToolTip(
            tr("How often Velmor looks for a new version when it starts. The About window always checks."));
        interval_follows(rows.update_check, rows.update_interval);
        update_layout->addWidget(rows.update_check);
        update_layout->addWidget(rows.update_interval);
        update_layout->addStretch();
        form->addRow(update_row);
    }

    // Kept so that an untouched box writes nothing when the dialog is applied.
    rows.whats_new_at_open = release_notes_after_update_enabled(settings);
    rows.whats_new = preferences_check_box(tr("Show What's New after an update"), "preferencesShowWhatsNewCheck",
                                           rows.whats_new_at_open, panel);
    rows.whats_new->setToolTip(
        tr("Shows the release notes once, the first time a newer version of Velmor starts. "
           "Help > What's New opens them at any time."));
    form->addRow(rows.whats_new);

    auto* recovery_row = new QWidget(panel);
    recovery_row->setObjectName(QStringLiteral("preferencesRecoveryRow"));
    auto* recovery_layout = new QHBoxLayout(recovery_row);
    recovery_layout->setContentsMargins(0, 0, 0, 0);
    rows.recovery = preferences_check_box(tr("Automatically save recovery information every"),
                                          "preferencesRecoveryEnabledCheck", stored_recovery_enabled(), recovery_row);
    rows.recovery->setToolTip(
        tr("Writes a copy of each changed document to a recovery folder so it can be reopened after a crash. The "
           "file you saved is never touched, and the copies are removed when Velmor quits normally."));
    rows.recovery_interval = combo_box("preferencesRecoveryIntervalCombo", recovery_row);
    for (const int minutes : kRecoveryIntervalMinutes) {
        // The third argument fills %n and picks the plural form of the translation. The data stays
        // a plain number of minutes.
        rows.recovery_interval->addItem(tr("%n minute(s)", nullptr, minutes), minutes);
    }
    select_combo_data(rows.recovery_interval, stored_recovery_interval_minutes());
    interval_follows(rows.recovery, rows.recovery_interval);
    recovery_layout->addWidget(rows.recovery);
    recovery_layout->addWidget(rows.recovery_interval);
    recovery_layout->addStretch();
    form->addRow(recovery_row);

    rows.keep_thumbnails = preferences_check_box(tr("Keep Home Screen thumbnails in List view"),
                                                 "preferencesKeepRecentThumbnailsInListCheck",
                                                 stored_start_panel_keep_thumbnails_in_list_view(), panel);
    rows.keep_thumbnails->setToolTip(
        tr("When disabled, quitting with Recent Files in List view deletes the thumbnails made for Grid view. When "
           "enabled, they are kept, so Grid view shows them again without making them."));
    form->addRow(rows.keep_thumbnails);
    rows.network_thumbnails = preferences_check_box(tr("Make Home Screen thumbnails for files on network locations"),
                                                    "preferencesNetworkRecentThumbnailsCheck",
                                                    stored_start_panel_network_thumbnails(), panel);
    rows.network_thumbnails->setToolTip(
        tr("When enabled, Velmor reads recent files on network locations in the background to make their "
           "thumbnails, and leaves a location that does not answer alone for a few minutes. When disabled, such a "
           "file gets its thumbnail only when you open or save it in Velmor."));
    form->addRow(rows.network_thumbnails);
}

// Adds the rows for opening, importing and saving. The settings keys read here are spelled out
// again in apply_opening_choices(), and both spellings have to match or a choice is read from one
// key and saved to another.
void PreferencesDialogRun::build_opening_rows(QFormLayout* form, QWidget* panel) {
    OpeningRows& rows = opening;
    // Makes a check box from a settings key. The fallback is shown while the key is not stored,
    // and applying the dialog then writes the shown state, so a default becomes a stored value.
    // For example, "newDocument/addEmptyLayer" starts out ticked and is saved as true.
    const auto key_box = [&](const char* text, const char* name, const char* key, bool fallback, const char* tip) {
        WrappingCheckBox* box =
            preferences_check_box(tr(text), name, settings.value(QLatin1String(key), fallback).toBool(), panel);
        if (tip != nullptr) {
            box->setToolTip(tr(tip));
        }
        form->addRow(box);
        return box;
    };
    rows.psd_warnings = key_box("Show import warnings and notes in a popup (status bar otherwise)",
                                "preferencesShowPsdImportWarningsCheck", "imports/showPsdWarningsAndInfo", false,
                                "When enabled, opening a file shows the PSD compatibility report and an Import Notes "
                                "popup. When disabled, import notes appear only in the status bar.");
    rows.raw_develop = key_box("Show the develop dialog when opening camera raw files",
                               "preferencesShowRawDevelopCheck", "imports/showRawDevelopDialog", true,
                               "When disabled, camera raw files open immediately with neutral develop settings "
                               "(as-shot white balance, no adjustments).");
    rows.pdf_viewer =
        key_box("Open PDF files in the PDF viewer", "preferencesOpenPdfInViewerCheck", "imports/pdfOpenInViewer", true,
                "When disabled, opening a PDF shows the Import PDF dialog to edit its pages right away.");
    // The row is hidden and not left out, so the pointer stays valid and apply_opening_choices()
    // writes back the value that was read.
    rows.pdf_viewer->setVisible(pdf_import_is_available());
    rows.flat_alpha_mask = key_box(
        "Open image transparency as a layer mask", "preferencesFlatAlphaAsLayerMaskCheck",
        "imports/flatAlphaAsLayerMask", false,
        "When enabled, the transparency of a PNG, WebP, TIFF or other flat image opens as an editable layer mask over "
        "opaque colors, and saving the image writes the mask back as its transparency. When disabled, the image opens "
        "as an ordinary transparent layer.");
    rows.empty_layer = key_box("Add an empty layer above the Background in new documents",
                               "preferencesNewDocumentEmptyLayerCheck", "newDocument/addEmptyLayer", true,
                               "When disabled, File > New creates only the Background layer, selected. Artboard "
                               "documents and documents from the clipboard are unchanged.");
    rows.missing_fonts = key_box("Show the Missing Fonts dialog when opening a document with missing fonts",
                                 "preferencesShowMissingFontsDialogCheck", "imports/showMissingFontsDialog", true,
                                 "Type > Resolve Missing Fonts opens the same dialog at any time.");
    // This value comes from a function of its own and not through key_box, and it is saved through
    // the matching setter.
    rows.english_font_names =
        preferences_check_box(tr("Show font names in English"), "preferencesShowFontNamesInEnglishCheck",
                              stored_show_font_names_in_english(), panel);
    rows.english_font_names->setToolTip(
        tr("When enabled, the font list shows fonts named in another script, such as Chinese, Japanese or Korean, "
           "under their English names. Search finds either name."));
    form->addRow(rows.english_font_names);
    rows.missing_links =
        key_box("Show the Missing Linked Files dialog when opening a document with missing linked files",
                "preferencesShowMissingLinksDialogCheck", "imports/showMissingLinksDialog", true,
                "Layer > Smart Objects > Relink to File... repairs a link at any time.");
    // Starts from the window's current view state; apply_thumbnails_and_vector_preview() hands the
    // choice back to the window.
    rows.zoom_thumbnails =
        preferences_check_box(tr("Zoom layer thumbnails to the layer content"), "preferencesZoomLayerThumbnailsCheck",
                              window.view_.zoom_layer_thumbnails_to_content, panel);
    rows.zoom_thumbnails->setToolTip(
        tr("When enabled, layer thumbnails crop to the layer's visible pixels instead of previewing the whole canvas, "
           "so small layers fill their thumbnail."));
    form->addRow(rows.zoom_thumbnails);
    rows.vector_preview = preferences_check_box(tr("Dynamic Vector Preview"), "preferencesDynamicVectorPreviewCheck",
                                                window.view_.vector_preview, panel);
    rows.vector_preview->setToolTip(
        tr("Keep vector artwork sharp when zooming, including in documents with pixel "
           "layers. Saved files and exports keep their pixel resolution."));
    form->addRow(rows.vector_preview);

    // A missing key yields an empty string, which makes choice_combo fall back to the first entry,
    // "Ask every time" in the tables below.
    const auto stored = [&](const char* key) { return settings.value(QLatin1String(key)).toString(); };
    // The words in the value column are what gets stored: "always" keeps the palette and "never"
    // edits as RGB. The order of the entries matters too, since the first is the default.
    static constexpr ComboEntry kIndexed[] = {
        {"Ask every time", "ask"}, {"Always use the palette", "always"}, {"Always edit as RGB", "never"}};
    rows.indexed = choice_combo("preferencesIndexedOpenCombo", panel, kIndexed, stored("imports/adoptIndexedPalette"));
    form->addRow(tr("Opening indexed images:"), rows.indexed);
    static constexpr ComboEntry kAffinity[] = {
        {"Ask every time", "ask"}, {"Keep as smart objects", "smart"}, {"Convert to pixel layers", "pixel"}};
    rows.affinity_images =
        choice_combo("preferencesAfImageLayersCombo", panel, kAffinity, stored("imports/afImageLayers"));
    rows.affinity_images->setToolTip(
        tr("Affinity documents place image files as \"Image\" layers. Smart objects keep each placed file's "
           "full-resolution original for re-editing and PSD export; pixel layers keep only the pixels at their placed "
           "size."));
    form->addRow(tr("Opening Affinity image layers:"), rows.affinity_images);
    static constexpr ComboEntry kXcfText[] = {{"Ask every time", "ask"},
                                              {"Keep as pixel layers", "pixels"},
                                              {"Convert to text layers", "text"},
                                              {"Add text-layer copies", "copies"}};
    rows.xcf_text =
        choice_combo("preferencesXcfPaintedTextCombo", panel, kXcfText, stored("imports/xcfPaintedTextLayers"));
    rows.xcf_text->setToolTip(
        tr("GIMP text layers that were painted on after their text was set open as GIMP drew them. Velmor can instead "
           "make editable text from the text GIMP stored: converting replaces the layer and drops the paint, and "
           "copies go above each layer, hidden."));
    form->addRow(tr("Opening painted-on GIMP text:"), rows.xcf_text);
    static constexpr ComboEntry kTiff[] = {{"Ask every time", "ask"},
                                           {"Pages as layers", "layers"},
                                           {"Separate documents", "documents"},
                                           {"First page only", "first"}};
    rows.tiff_pages = choice_combo("preferencesTiffPagesCombo", panel, kTiff, stored("imports/tiffPagesOpen"));
    rows.tiff_pages->setToolTip(
        tr("Pages as layers puts every page on its own layer in one document, page 1 on top. "
           "Separate documents opens every page in its own tab."));
    form->addRow(tr("Opening multi-page TIFFs:"), rows.tiff_pages);

    rows.rgb_profile = combo_box("preferencesRgbProfileOpenCombo", panel);
    // The numbers are the values of RgbProfileOpenChoice: the stored choice is cast to int to
    // select an entry, and apply_opening_choices() casts the data back. Entries can change places
    // in the list as long as they keep their numbers.
    rows.rgb_profile->addItem(tr("Convert to sRGB"), 0);
    rows.rgb_profile->addItem(tr("Keep the file's profile"), 1);
    rows.rgb_profile->addItem(tr("Ask every time"), 2);
    rows.rgb_profile_at_open = static_cast<int>(stored_rgb_profile_open_choice());
    select_combo_data(rows.rgb_profile, rows.rgb_profile_at_open);
    rows.rgb_profile->setToolTip(
        tr("Velmor shows and edits RGB colors as sRGB. Files in Display P3, Adobe RGB or another RGB profile look "
           "right only after converting. Keeping opens them with their own values and their profile. Ask every time "
           "offers both for each file."));
    form->addRow(tr("Opening files in another RGB profile:"), rows.rgb_profile);

    static constexpr ComboEntry kPdfLayers[] = {{"Ask every time", "ask"},
                                                {"Flatten to one image", "flatten"},
                                                {"Keep layers as editable objects", "editable"}};
    rows.pdf_layers =
        choice_combo("preferencesPdfLayersCombo", panel, kPdfLayers, stored("saveOptions/pdfLayerPolicy"));
    rows.pdf_layers->setToolTip(
        tr("Editable objects keep shape layers as paths, text as real text, and pixel layers as images, so the PDF "
           "opens as separate pieces; adjustment layers, layer styles, and clipping masks are flattened into images "
           "where needed, so the page may not look exactly like the canvas. One flattened image always looks exactly "
           "like the canvas."));
    form->addRow(tr("Saving layered documents as PDF:"), rows.pdf_layers);
    rows.pdf_notes = key_box("Show the export notes after saving a PDF with editable layers",
                             "preferencesPdfExportNotesCheck", "saveOptions/pdfShowExportNotes", true,
                             "The notes name text that was saved in a substitute font, which can look different from "
                             "the canvas. Unchecked, they go to the status bar only.");

    static constexpr ComboEntry kCanvasDrop[] = {
        {"Ask every time", "ask"}, {"Open in a new tab", "tab"}, {"Place as Smart Object", "smartObject"}};
    // Remembers whether the key existed at all. With no stored value the combo still shows "ask",
    // and apply_opening_choices() uses this flag to leave the key unset when the user did not
    // touch the row.
    rows.canvas_drop_stored = settings.contains(QStringLiteral("imports/canvasFileDrop"));
    rows.canvas_drop =
        choice_combo("preferencesCanvasFileDropCombo", panel, kCanvasDrop, stored("imports/canvasFileDrop"));
    // Read back from the combo and not from the settings, so that a missing value, shown as "ask",
    // is compared as "ask" later.
    rows.canvas_drop_at_open = rows.canvas_drop->currentData().toString();
    rows.canvas_drop->setToolTip(
        tr("What happens to an image dropped on a document's canvas. Place as Smart Object embeds it in that "
           "document, as File > Place > Place Embedded does; Ask every time offers both. A file dropped on the "
           "document tabs still opens in a new tab, and so do PDFs and camera raw files."));
    form->addRow(tr("Files dropped on a canvas:"), rows.canvas_drop);

    auto* remove_fonts = new QPushButton(tr("Remove Added Fonts..."), panel);
    remove_fonts->setObjectName(QStringLiteral("preferencesRemoveUserFontsButton"));
    remove_fonts->setProperty("preferencesTextWidthButton", true);
    remove_fonts->setAutoDefault(false);
    // Acts as soon as the question is confirmed and does not wait for the Preferences dialog to be
    // applied.
    QObject::connect(remove_fonts, &QPushButton::clicked, dialog, [this] {
        QMessageBox question(QMessageBox::Question, tr("Remove Added Fonts"),
                             tr("Remove all fonts you added to Velmor? They stay usable until you restart Velmor."),
                             QMessageBox::NoButton, dialog);
        question.setObjectName(QStringLiteral("preferencesRemoveUserFontsConfirm"));
        QPushButton* remove = question.addButton(tr("Remove"), QMessageBox::AcceptRole);
        question.addButton(QMessageBox::Cancel);
        // Enter confirms the removal, because the default is Remove and not Cancel.
        question.setDefaultButton(remove);
        (void)exec_dialog(question);
        // The clicked button is compared because the result of exec() is not a usable code for a
        // button added with its own text. Escape counts as Cancel, so nothing is removed.
        if (question.clickedButton() == remove) {
            user_fonts::clear_user_font_store();
        }
    });
    form->addRow(remove_fonts);
}

// Builds the CMYK group. The data of the profile combo has four forms: empty for the automatic
// choice, a file path for a profile, "formula" for no profile, and "choose-file", which is a
// command and not a value that gets stored.
void PreferencesDialogRun::build_cmyk_group(QVBoxLayout* layout) {
    QFrame* panel = make_panel(layout->parentWidget(), "preferencesCmykGroup");
    QFormLayout* form = make_form(panel);
    auto* heading = new QLabel(tr("CMYK"), panel);
    QFont bold = heading->font();
    bold.setWeight(QFont::Bold);
    heading->setFont(bold);
    form->addRow(heading);
    auto* intro = new QLabel(tr("Velmor edits in RGB. This profile sets what CMYK numbers mean in the color picker, "
                                "the Info panel and CMYK swatches. Image > Mode > CMYK Proof, View > Proof > Proof "
                                "Colors, and CMYK saves and exports also convert colors through it."),
                             panel);
    intro->setWordWrap(true);
    form->addRow(intro);
    auto* source = new QLabel(tr("Velmor includes one CMYK profile, ISO Coated v2") + QLatin1Char(' ') +
                                  tr("The other profiles in this list were found on this computer, installed by the "
                                     "operating system or by other software such as Adobe applications; Velmor does "
                                     "not include them."),
                              panel);
    source->setObjectName(QStringLiteral("preferencesCmykSourceInfo"));
    source->setWordWrap(true);
    form->addRow(source);

    CmykRows& rows = cmyk;
    // The full starting settings are kept, so that apply_cmyk_working_space() can skip its work
    // when profile, intent and black point are unchanged.
    rows.at_open = stored_cmyk_working_settings();
    rows.profile = combo_box("preferencesCmykProfileCombo", panel);
    // Descriptions can be long. This policy bases the combo's width on the minimum length of 24
    // characters set below and not on the longest entry.
    rows.profile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    rows.profile->setMinimumContentsLength(24);
    {
        // Default settings ask for the automatic choice, and the lines below rely on getting a
        // space for them. Its description goes into the first entry, so the user sees which
        // profile "Automatic" currently means.
        const auto automatic = cmyk_working_space_for({});
        const QString description = QString::fromStdString(automatic->profile_description());
        const std::vector<std::uint8_t>& bundled = bundled_cmyk_profile();
        // The profile bytes are compared and not the names, since an installed file can carry the
        // same description as the bundled profile.
        const bool included = automatic->profile_bytes() == bundled;
        rows.profile->addItem(description.isEmpty() ? tr("Automatic")
                              : included            ? tr("Automatic (%1, included with Velmor)").arg(description)
                                                    : tr("Automatic (%1, found on this computer)").arg(description),
                              QString());
    }
    QComboBox* combo = rows.profile;
    // The combo pointer is captured by value because this lambda is copied into handlers that run
    // after this function has returned.
    const auto add_entry = [combo](int index, const QString& path, const QString& description) {
        // A profile without a description is named after its file: "Coated.v2.icc" shows as
        // "Coated.v2". The path goes into the data as given, since that is what gets stored and
        // searched for; native separators are used for the tooltip alone.
        combo->insertItem(index, description.isEmpty() ? QFileInfo(path).completeBaseName() : description, path);
        combo->setItemData(index, QDir::toNativeSeparators(path), Qt::ToolTipRole);
    };
    for (const InstalledProfile& installed : installed_cmyk_profiles()) {
        add_entry(combo->count(), QString::fromStdString(installed.path.string()),
                  QString::fromStdString(installed.description));
    }
    // The installed profiles come before this entry. select_entry looks it up later to insert a
    // chosen file at the end of the profiles.
    combo->addItem(tr("No profile (approximate formula)"), QStringLiteral("formula"));
    // A separator takes an index of its own and has neither text nor data, which the width loop
    // below has to allow for.
    combo->insertSeparator(combo->count());
    combo->addItem(tr("Choose Profile File..."), QStringLiteral("choose-file"));
    // At a text size other than 100 the minimum width is worked out from the fixed entries, so
    // their labels get room at the changed size. At 100 the size policy above is enough.
    if (ui_text_size_percent() != 100) {
        int widest = 0;
        const QFontMetrics metrics(combo->font());
        for (int i = 0; i < combo->count(); ++i) {
            const QString data = combo->itemData(i).toString();
            // Empty data with a text is the automatic entry; the text test leaves out the
            // separator. Profiles carry a path as data and match neither branch, so a long profile
            // name does not widen the combo.
            if (data.isEmpty() && !combo->itemText(i).isEmpty()) {
                widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
            } else if (data == QLatin1String("formula") || data == QLatin1String("choose-file")) {
                widest = std::max(widest, metrics.horizontalAdvance(combo->itemText(i)));
            }
        }
        QStyleOptionComboBox option;
        option.initFrom(combo);
        // The style turns the size of the contents into the size of the whole combo, including its
        // frame and arrow, which differ between styles.
        const QSize contents(ui_text_length(15) + widest, metrics.height());
        const int width = combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width();
        // The upper limit is applied first and the combo's own minimum last, so the minimum wins.
        // With a limit of 340 and a hint of 200, a width of 400 becomes 340; with a hint of 360 it
        // becomes 360.
        combo->setMinimumWidth(std::max(std::min(width, ui_text_length(340)), combo->minimumSizeHint().width()));
    }
    // Selects the entry for a stored or chosen profile. A path that is not in the list is loaded
    // and added if it is a usable CMYK profile. If it cannot be loaded, the index stays negative
    // and the automatic entry is selected.
    const auto select_entry = [combo, add_entry](const QString& profile) {
        int index = combo->findData(profile);
        if (index < 0 && !profile.isEmpty()) {
            if (const auto space = CmykWorkingSpace::from_profile_file(to_filesystem_path(profile),
                                                                       RenderingIntent::relative_colorimetric, true)) {
                // The new entry goes in at the position of "formula", which moves down by one. The
                // same index therefore points to the new profile afterwards and can be selected
                // directly.
                index = combo->findData(QStringLiteral("formula"));
                add_entry(index, profile, QString::fromStdString(space->profile_description()));
            }
        }
        // Keeps the change handler connected below from running for a selection made by the code.
        // It also means that remembered_choice is not updated here, so callers set it themselves
        // when the choice is new.
        const QSignalBlocker quiet(combo);
        // Covers a failed lookup (-1) as well as the automatic entry at 0.
        combo->setCurrentIndex(index <= 0 ? 0 : index);
    };
    select_entry(rows.at_open.profile);
    // Taken from the combo and not from the stored settings, because a stored profile that does
    // not load has just been replaced by the automatic entry.
    rows.remembered_choice = combo->currentData().toString();
    // An ordinary entry is simply remembered. "Choose Profile File..." puts the remembered entry
    // back and then asks for a file, so the command itself does not stay selected.
    QObject::connect(combo, &QComboBox::currentIndexChanged, dialog, [this, combo, select_entry](int index) {
        const QString data = combo->itemData(index).toString();
        if (data != QLatin1String("choose-file")) {
            cmyk.remembered_choice = data;
            return;
        }
        // Going back first means that cancelling the file dialog or picking an unsuitable file
        // needs no further clean-up.
        select_entry(cmyk.remembered_choice);
        // The zero timer lets the combo finish handling its own signal before a modal file dialog
        // opens. With the dialog as context, the call is dropped if the dialog is gone by then.
        QTimer::singleShot(0, dialog, [this, select_entry] {
            const QString path =
                get_open_file_name(dialog, tr("Choose CMYK Profile"), QString(), tr("ICC profiles (*.icc *.icm)"));
            if (path.isEmpty()) {
                return;
            }
            // Checked here before select_entry gets the path, since that would fall back to the
            // automatic entry without a word instead of reporting the unusable file.
            if (CmykWorkingSpace::from_profile_file(to_filesystem_path(path), RenderingIntent::relative_colorimetric,
                                                    true) == nullptr) {
                show_critical_message(dialog, tr("CMYK Profile"),
                                      tr("\"%1\" is not a CMYK profile Velmor can use.").arg(path),
                                      QStringLiteral("preferencesCmykProfileFailedMessageBox"));
                return;
            }
            select_entry(path);
            // Set by hand because select_entry blocks the combo's signals. Without it, the next
            // "Choose Profile File..." would return to the entry before this one.
            cmyk.remembered_choice = path;
        });
    });
    form->addRow(tr("CMYK profile:"), combo);

    rows.intent = combo_box("preferencesCmykIntentCombo", panel);
    // The order is that of the RenderingIntent values 0 to 3: the index is stored as data and cast
    // to the enum when applied, so the texts must not be rearranged on their own.
    const char* const intents[] = {"Perceptual", "Relative Colorimetric", "Saturation", "Absolute Colorimetric"};
    for (int i = 0; i < 4; ++i) {
        rows.intent->addItem(tr(intents[i]), i);
    }
    select_combo_data(rows.intent, static_cast<int>(rows.at_open.intent));
    form->addRow(tr("Rendering intent:"), rows.intent);
    rows.black_point = preferences_check_box(tr("Black point compensation"), "preferencesCmykBlackPointCheck",
                                             rows.at_open.black_point_compensation, panel);
    form->addRow(rows.black_point);
    // Shown in the CMYK group but saved by apply_opening_choices(), together with the other
    // notices about opening files.
    rows.open_notice = preferences_check_box(
        tr("Show the CMYK Proof notice when opening a CMYK file"), "preferencesCmykOpenNoticeCheck",
        settings.value(QStringLiteral("imports/cmykProofOpenNotice"), true).toBool(), panel);
    rows.open_notice->setToolTip(
        tr("The notice names the profile the file was converted through, says which saves write CMYK, and explains "
           "that CMYK Proof is an emulation. When disabled, only a file whose profile differs from the working "
           "profile says so, in its import notes."));
    form->addRow(rows.open_notice);
    layout->addWidget(panel);
}

// The combo's data is the language code; an empty one, as from a combo without a selection, leaves
// the language as it is.
void PreferencesDialogRun::apply_language() {
    const QString code = interface.language->currentData().toString();
    if (!code.isEmpty()) {
        (void)LocalizationManager::instance().set_language(code, true);
    }
}

void PreferencesDialogRun::apply_updates_and_recovery() {
    InterfaceRows& rows = interface;
    // Written on a change alone, so leaving the box as it was does not turn a default into a
    // stored value.
    if (rows.whats_new->isChecked() != rows.whats_new_at_open) {
        set_release_notes_after_update_enabled(settings, rows.whats_new->isChecked());
    }
    // Null when the page was built without the update row; the interval combo is missing in the
    // same case, so both are skipped together.
    if (rows.update_check != nullptr) {
        settings.setValue(QStringLiteral("updates/checkOnStartup"), rows.update_check->isChecked());
        // Flushes the check box value before the interval is saved through a function that does
        // not use this settings object.
        settings.sync();
        set_stored_update_check_interval_days(rows.update_interval->currentData().toInt());
    }
    set_stored_recovery_enabled(rows.recovery->isChecked());
    set_stored_recovery_interval_minutes(rows.recovery_interval->currentData().toInt());
    // The call passes no values, so both recovery settings have to be stored before it.
    window.apply_recovery_preferences();
    set_stored_start_panel_keep_thumbnails_in_list_view(rows.keep_thumbnails->isChecked());
    // Compared with the store before writing, so the start panel is told about real changes and
    // not on each apply.
    if (rows.network_thumbnails->isChecked() != stored_start_panel_network_thumbnails()) {
        set_stored_start_panel_network_thumbnails(rows.network_thumbnails->isChecked());
        // The setting is stored even when there is no start panel to inform.
        if (window.start_panel_ != nullptr) {
            window.start_panel_->set_network_thumbnails_enabled(rows.network_thumbnails->isChecked());
        }
    }
}

// Stores the CMYK choice and brings the parts that show CMYK numbers or proofs up to date. If
// nothing differs from the values at opening it returns early, which spares the refresh of the
// proof display.
void PreferencesDialogRun::apply_cmyk_working_space() {
    CmykRows& rows = cmyk;
    CmykWorkingSettings chosen;
    // The change handler moves away from "Choose Profile File..." at once, so the data here is
    // empty, a path or "formula".
    chosen.profile = rows.profile->currentData().toString();
    chosen.intent = static_cast<RenderingIntent>(rows.intent->currentData().toInt());
    chosen.black_point_compensation = rows.black_point->isChecked();
    if (chosen.profile == rows.at_open.profile && chosen.intent == rows.at_open.intent &&
        chosen.black_point_compensation == rows.at_open.black_point_compensation) {
        return;
    }
    set_stored_cmyk_working_settings(chosen);
    // The new space has to be in place before the calls below: they are not given it, and
    // refreshing earlier would show numbers from the old profile.
    set_working_cmyk_space(cmyk_working_space_for(chosen));
    refresh_color_picker_cmyk_fields();
    if (ColorDockPanel* panel = window.color_dock_panel()) {
        panel->working_cmyk_space_changed();
    }
    window.refresh_proof_display(true);
}

// Saves the opening and saving choices in batches. The sync() calls stand before and after the
// setters that do not go through this settings object, so pending values are on disk before such a
// setter runs and its changes are picked up before more are written.
void PreferencesDialogRun::apply_opening_choices() {
    OpeningRows& rows = opening;
    // The stores below open handles of their own: what this one holds goes first.
    const auto write = [this](const char* key, const QCheckBox* box) {
        settings.setValue(QLatin1String(key), box->isChecked());
    };
    write("imports/showPsdWarningsAndInfo", rows.psd_warnings);
    write("imports/showRawDevelopDialog", rows.raw_develop);
    write("imports/pdfOpenInViewer", rows.pdf_viewer);
    settings.sync();
    // An unchanged choice is not stored again, and the comparison uses the number taken when the
    // page was built.
    if (const int choice = rows.rgb_profile->currentData().toInt(); choice != rows.rgb_profile_at_open) {
        set_stored_rgb_profile_open_choice(static_cast<RgbProfileOpenChoice>(choice));
    }
    settings.sync();
    settings.setValue(QStringLiteral("imports/cmykProofOpenNotice"), cmyk.open_notice->isChecked());
    write("imports/flatAlphaAsLayerMask", rows.flat_alpha_mask);
    write("newDocument/addEmptyLayer", rows.empty_layer);
    write("imports/showMissingFontsDialog", rows.missing_fonts);
    settings.sync();
    set_stored_show_font_names_in_english(rows.english_font_names->isChecked());
    settings.sync();
    write("imports/showMissingLinksDialog", rows.missing_links);
    write_combo(settings, "imports/adoptIndexedPalette", rows.indexed);
    write_combo(settings, "imports/afImageLayers", rows.affinity_images);
    write_combo(settings, "imports/xcfPaintedTextLayers", rows.xcf_text);
    write_combo(settings, "imports/tiffPagesOpen", rows.tiff_pages);
    write_combo(settings, "saveOptions/pdfLayerPolicy", rows.pdf_layers);
    write("saveOptions/pdfShowExportNotes", rows.pdf_notes);
    const QString drop = rows.canvas_drop->currentData().toString();
    // Writes the key if it existed before or if the user picked something else. With no key and
    // "ask" left alone nothing is stored; a change to "tab" is stored, and from then on the key is
    // written on later applies too.
    if (rows.canvas_drop_stored || drop != rows.canvas_drop_at_open) {
        settings.setValue(QStringLiteral("imports/canvasFileDrop"), drop);
    }
    settings.sync();
}

// Stores the two sizes and tells the user that they need a restart. Neither is applied to the
// running interface here.
void PreferencesDialogRun::apply_sizes() {
    InterfaceRows& rows = interface;
    // Takes over text that was typed but not yet committed, so value() below gives what the user
    // sees in the box. This has to come before the comparisons.
    rows.gui_scale->interpretText();
    rows.text_size->interpretText();
    const bool text_changed = rows.text_size->value() != rows.text_size_at_open;
    const bool scale_changed = rows.gui_scale->value() != rows.gui_scale_at_open;
    if (text_changed) {
        set_stored_ui_text_size_percent(rows.text_size->value());
    }
    if (scale_changed) {
        set_stored_gui_scale_percent(rows.gui_scale->value());
    }
    // The sizes are written out before a message box opens and waits for the user.
    settings.sync();
    // At most one message appears. Text size alone gets its own; a new scale gets the second,
    // whose wording also names the text size when both changed. With neither changed there is
    // none.
    if (text_changed && !scale_changed) {
        show_information_message(&window, tr("Text Size"), tr("Restart Velmor for the new text size to take effect."),
                                 QStringLiteral("preferencesUiTextSizeMessageBox"));
    } else if (scale_changed) {
        show_information_message(&window, tr("Interface Scale"),
                                 text_changed
                                     ? tr("Restart Velmor for the new interface scale and text size to take effect.")
                                     : tr("Restart Velmor for the new interface scale to take effect."),
                                 QStringLiteral("preferencesInterfaceScaleMessageBox"));
    }
}

// Turns the tokens held by the two combos back into enum values and passes them to the window in
// one call. The tokens are those the rows were filled with, so both directions have to know the
// same set.
void PreferencesDialogRun::apply_tool_palette() {
    window.apply_tool_palette_preferences(toolbar_icon_size_from_token(interface.icon_size->currentData().toString()),
                                          tool_flyout_open_mode_from_token(interface.flyout->currentData().toString()));
    window.set_use_shift_for_tool_switch(interface.shift_switch->isChecked());
    settings.sync();
}

void PreferencesDialogRun::apply_thumbnails_and_vector_preview() {
    window.set_zoom_layer_thumbnails_to_content(opening.zoom_thumbnails->isChecked());
    const bool wanted = opening.vector_preview->isChecked();
    // The comparison keeps the command from running when the preview already has the wanted state.
    // Without the action nothing is changed.
    if (QAction* action = window.vector_preview_action_; action != nullptr && action->isChecked() != wanted) {
        // setChecked() updates the check mark but does not emit triggered(), so the command is run
        // explicitly on the next line with the same state.
        action->setChecked(wanted);
        run_menu_command(window, "view.vector_preview", wanted, action);
    }
}

}  // namespace velmor::ui
