/*
 * Builds and runs the modal dialog that exports a document for the web, from the starting settings
 * to the result handed back to the caller. The constructor merges stored settings with the
 * document's own size and loop counts and an optional opening request, builds the widgets,
 * connects them and then pushes the settings into them. From then on the widgets hold the state:
 * read_settings() turns them back into a settings struct, and request_previews() turns that struct
 * into jobs for the preview engine. run() blocks until the dialog closes and, if it was accepted,
 * returns the chosen job with the bytes the engine has cached for it, if there are any.
 */
#include "ui/web_export/web_export_dialog.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QScreen>
#include <QSettings>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/color/rgb_profile.h"
#include "ui/dialogs/activity_spinner.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/dialogs/unit_spin_box.h"
#include "ui/export/animated_export.h"
#include "ui/shell/preferences.h"
#include "ui/shell/themed_style.h"
#include "ui/web_export/web_export_dialog_p.h"
#include "ui/web_export/web_export_pane.h"

namespace velmor::ui {

// Looks the text up under the "QObject" translation context, so a string has to be filed there to
// be translated; otherwise the source text comes back unchanged.
QString web_export_text(const char* source) { return QCoreApplication::translate("QObject", source); }

// Passing the group to the constructor installs the form as its layout and gives the group
// ownership, so the group must not have a layout yet.
QFormLayout* make_form(QGroupBox* group) {
    auto* form = new QFormLayout(group);
    form->setContentsMargins(10, 10, 10, 8);
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(6);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::WrapLongRows);
    return form;
}

namespace {

// Tries the cheap test first: two or more layers with at least one visible is enough, so three
// layers with a single visible one already count. Otherwise, as with a document of one layer, the
// answer depends on whether animation_export_layers() finds at least two.
[[nodiscard]] bool document_can_animate(const Document& document) {
    const auto& layers = document.layers();
    if (layers.size() >= 2 && std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
            return layer.visible();
        })) {
        return true;
    }
    return animation_export_layers(document).size() >= 2;
}

// Turns the id of the checked compare button into the text that run() stores. Id 0 and unknown ids
// give "split", which also covers the -1 that QButtonGroup reports when no button is checked.
[[nodiscard]] QString compare_text(int mode) {
    switch (mode) {
    case 1:
        return QStringLiteral("sideBySide");
    case 2:
        return QStringLiteral("result");
    case 3:
        return QStringLiteral("quad");
    default:
        return QStringLiteral("split");
    }
}

}  // namespace

// The steps depend on each other: the document facts come first because the settings are corrected
// by them, and the widgets must exist before wire() connects and fills them. The document must not
// be null and is shared, so it lives at least as long as this object holds it.
WebExportDialogRun::WebExportDialogRun(QWidget* parent, std::shared_ptr<const Document> shared,
                                       const std::optional<WebExportOpening>& opening)
    : document(std::move(shared)) {
    // Read through the member, because the shared parameter has been moved from by now.
    const Document& doc = *document;
    document_size = QSize(doc.width(), doc.height());
    can_animate = document_can_animate(doc);
    needs_srgb_conversion = rgb_profile_needs_conversion(doc.color_state().icc_profile);

    base_settings = load_web_export_settings();
    // The stored output size belongs to an earlier document, so it is replaced and the dialog
    // opens at this document's own size, with a scale of 1.
    base_settings.output_width = document_size.width();
    base_settings.output_height = document_size.height();
    base_settings.pixel_scale = 1;
    // An opening request wins over the stored settings, but it touches only the animate flag of
    // the format it names. The other formats keep their stored flags, and JPEG and AVIF have none
    // to set.
    if (opening.has_value()) {
        base_settings.format = opening->format;
        switch (opening->format) {
        case WebExportFormat::webp:
            base_settings.webp_animate = opening->animation;
            break;
        case WebExportFormat::png:
            base_settings.png_animate = opening->animation;
            break;
        case WebExportFormat::gif:
            base_settings.gif_animate = opening->animation;
            break;
        case WebExportFormat::jxl:
            base_settings.jxl_animate = opening->animation;
            break;
        case WebExportFormat::jpeg:
        case WebExportFormat::avif:
            break;
        }
        base_settings.fill_transparent = !opening->frames_have_transparency;
    }
    // Comes after the opening request so that it has the last word: a document that can't animate
    // starts with the four flags off, whatever was stored or asked for.
    if (!can_animate) {
        base_settings.webp_animate = base_settings.jxl_animate = false;
        base_settings.png_animate = base_settings.gif_animate = false;
    }
    // Loop counts are taken from the document's metadata, replacing the stored ones, with a
    // separate text entry for each of the three formats.
    base_settings.webp_loop_count = document_loop_count("webp.loop_count");
    base_settings.jxl_loop_count = document_loop_count("jxl.loop_count");
    base_settings.png_loop_count = document_loop_count("apng.loop_count");

    // The parent owns the dialog and may destroy it first, so it is held through a guarded pointer
    // that becomes null in that case.
    dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("webExportDialog"));
    QVBoxLayout* content = install_dark_dialog_chrome(*dialog, new QVBoxLayout(dialog.data()),
                                                      web_export_text("Export for Web"),
                                                      DialogChromeCloseMode::Close);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    content->addLayout(row, 1);
    // The controls column has to be built before wire(), which connects its widgets without
    // checking that they exist, apart from the few that are optional.
    build_controls_column(row);
    build_preview_column(row);
    build_button_row(content);
    wire();
    style_and_size();
}

// The engine is closed before the widgets go, because its result callback captures this object.
// After run() this is a second close(), which therefore has to be harmless. If the parent has
// already destroyed the dialog, the guarded pointer is null and the delete does nothing.
WebExportDialogRun::~WebExportDialogRun() {
    if (engine) {
        engine->close();
    }
    delete dialog.data();
}

// Accepts decimal text from 0 to 65535 and falls back to 0 for anything else. For example "3"
// gives 3, while a missing entry, "abc", "-1" and "70000" all give 0, so a caller can't tell a bad
// entry from a stored 0.
int WebExportDialogRun::document_loop_count(const char* key) const {
    const auto& entries = document->metadata().text_entries;
    const auto found = entries.find(key);
    if (found == entries.end()) {
        return 0;
    }
    bool ok = false;
    const int value = QString::fromStdString(found->second).toInt(&ok, 10);
    return ok && value >= 0 && value <= 65535 ? value : 0;
}

// Creates the four panes in a two by two grid, with the view buttons, playback controls and status
// line below. The second row of panes and the playback controls start hidden; the layout for the
// chosen compare mode is applied later, when wire() ends by calling apply_settings().
void WebExportDialogRun::build_preview_column(QHBoxLayout* row) {
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    row->addLayout(column, 1);

    pane_grid = new QGridLayout;
    pane_grid->setSpacing(10);
    const auto make_pane = [this](const char* name, int mode) {
        auto* pane = new WebExportPane(dialog);
        pane->setObjectName(QLatin1String(name));
        pane->view_mode = mode;
        return pane;
    };
    original_pane = make_pane("webExportOriginalPreview", 1);
    result_pane = make_pane("webExportPreview", 0);
    half_pane = make_pane("webExportHalfQualityPreview", 2);
    quarter_pane = make_pane("webExportQuarterQualityPreview", 2);
    half_pane->hide();
    quarter_pane->hide();
    pane_grid->addWidget(original_pane, 0, 0);
    pane_grid->addWidget(result_pane, 0, 1);
    pane_grid->addWidget(half_pane, 1, 0);
    pane_grid->addWidget(quarter_pane, 1, 1);
    // Only the result's column and the first row get a stretch factor here, so spare room goes to
    // the result pane first.
    pane_grid->setColumnStretch(1, 1);
    pane_grid->setRowStretch(0, 1);
    column->addLayout(pane_grid, 1);

    auto* view_row = new QWidget(dialog);
    view_row->setObjectName(QStringLiteral("webExportViewRow"));
    auto* view_layout = new QHBoxLayout(view_row);
    view_layout->setContentsMargins(0, 0, 0, 0);
    view_layout->setSpacing(4);
    view_layout->addWidget(new QLabel(web_export_text("View:"), view_row));
    // Must exist before the first add_compare_button() call, which adds its button to this group.
    compare_group = new QButtonGroup(dialog);
    compare_group->setExclusive(true);
    add_compare_button(view_layout, web_export_text("Split"), QStringLiteral("webExportCompareSplit"), 0);
    add_compare_button(view_layout, web_export_text("Side by side"), QStringLiteral("webExportCompareSideBySide"), 1);
    // The number is an id, not a position, which is why 3 may stand before 2. The ids are cast to
    // and from the compare setting, mapped by compare_text() and tested in request_previews(), so
    // buttons can be moved freely but not renumbered.
    add_compare_button(view_layout, web_export_text("4-up"), QStringLiteral("webExportCompareQuad"), 3)
        ->setToolTip(web_export_text("The original, the result, and the result at 50% and 25% of the quality"));
    add_compare_button(view_layout, web_export_text("Result only"), QStringLiteral("webExportCompareResult"), 2);
    view_layout->addStretch();
    view_layout->addSpacing(8);
    zoom_controls = add_preview_zoom_controls(*view_layout, view_row, QStringLiteral("webExport"));
    column->addWidget(view_row);

    playback_controls = new QWidget(dialog);
    playback_controls->setObjectName(QStringLiteral("webExportPlaybackControls"));
    auto* playback_layout = new QHBoxLayout(playback_controls);
    playback_layout->setContentsMargins(0, 0, 0, 0);
    playback_layout->setSpacing(4);
    play_button = new WidePushButton(web_export_text("Pause"), web_export_text("Play"), playback_controls);
    play_button->setObjectName(QStringLiteral("webExportPlayButton"));
    play_button->setFocusPolicy(Qt::NoFocus);
    // The visible text is a bare symbol, so the tip doubles as the accessible name for screen
    // readers. With no focus and no auto-default, the button neither takes the keyboard focus when
    // clicked nor reacts to Enter in place of Save.
    const auto frame_button = [this](const char* text, const char* name, const char* tip) {
        auto* button = new QPushButton(QLatin1String(text), playback_controls);
        button->setObjectName(QLatin1String(name));
        button->setToolTip(web_export_text(tip));
        button->setAccessibleName(web_export_text(tip));
        button->setAutoDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    previous_frame_button = frame_button("<", "webExportPreviousFrameButton", "Previous frame");
    next_frame_button = frame_button(">", "webExportNextFrameButton", "Next frame");
    frame_label = new QLabel(playback_controls);
    frame_label->setObjectName(QStringLiteral("webExportFrameLabel"));
    loop_check = new QCheckBox(web_export_text("Loop"), playback_controls);
    loop_check->setObjectName(QStringLiteral("webExportLoopCheck"));
    loop_check->setChecked(true);
    playback_layout->addWidget(play_button);
    playback_layout->addWidget(previous_frame_button);
    playback_layout->addWidget(next_frame_button);
    playback_layout->addWidget(frame_label, 1);
    playback_layout->addWidget(loop_check);
    playback_controls->hide();
    column->addWidget(playback_controls);

    auto* status_row = new QHBoxLayout;
    status_row->setSpacing(6);
    busy_spinner = new ActivitySpinner(dialog);
    busy_spinner->setObjectName(QStringLiteral("webExportBusySpinner"));
    info_label = new QLabel(dialog);
    info_label->setObjectName(QStringLiteral("webExportInfoLabel"));
    info_label->setWordWrap(true);
    status_row->addWidget(busy_spinner);
    status_row->addWidget(info_label, 1);
    column->addLayout(status_row);

    playback_timer = new QTimer(dialog);
    playback_timer->setObjectName(QStringLiteral("webExportPlaybackTimer"));
    // Fires once per start, so playback goes on only if the timer is started again for the next
    // frame, which lets each frame have its own delay.
    playback_timer->setSingleShot(true);
}

// Needs compare_group to exist and the layout to be installed on a widget already, since the
// button takes its parent from there. The button is returned so that the caller can add a tooltip.
QPushButton* WebExportDialogRun::add_compare_button(QHBoxLayout* layout, const QString& text, const QString& name,
                                                    int mode) {
    auto* button = new QPushButton(text, layout->parentWidget());
    button->setObjectName(name);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    compare_group->addButton(button, mode);
    layout->addWidget(button);
    return button;
}

// Save is the default button, so Enter triggers it. The other two push buttons turn auto-default
// off, otherwise one of them would take over Enter while it has the focus.
void WebExportDialogRun::build_button_row(QVBoxLayout* content) {
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    reveal_check = new QCheckBox(export_reveal_check_label(), dialog);
    reveal_check->setObjectName(QStringLiteral("webExportRevealCheck"));
    buttons->addWidget(reveal_check);
    buttons->addStretch();
    reset_button = new QPushButton(web_export_text("Reset"), dialog);
    reset_button->setObjectName(QStringLiteral("webExportResetButton"));
    reset_button->setToolTip(web_export_text("Return every setting to its default"));
    reset_button->setAutoDefault(false);
    save_button = new QPushButton(web_export_text("Save..."), dialog);
    save_button->setObjectName(QStringLiteral("webExportSaveButton"));
    save_button->setDefault(true);
    cancel_button = new QPushButton(web_export_text("Cancel"), dialog);
    cancel_button->setObjectName(QStringLiteral("webExportCancelButton"));
    cancel_button->setAutoDefault(false);
    buttons->addWidget(reset_button);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    buttons->addWidget(new VisibleSizeGrip(dialog), 0, Qt::AlignBottom);
    content->addLayout(buttons, 0);
}

// Connects the handlers first and fills the widgets last. Filling them therefore fires these
// handlers, and apply_settings() raises applying_settings for that time so they can tell it from a
// user's edit. The dialog is the context object of the connections, so they end with it and no
// lambda runs on widgets that are gone.
void WebExportDialogRun::wire() {
    engine = std::make_unique<WebExportPreviewEngine>(document);

    QObject::connect(playback_timer, &QTimer::timeout, dialog, [this] { playback_step(); });
    QObject::connect(play_button, &QPushButton::clicked, dialog, [this] { play_clicked(); });
    QObject::connect(previous_frame_button, &QPushButton::clicked, dialog, [this] { step_frame(-1); });
    QObject::connect(next_frame_button, &QPushButton::clicked, dialog, [this] { step_frame(1); });
    // Stops playback as soon as the dialog finishes, before run() gets control back.
    QObject::connect(dialog, &QDialog::finished, playback_timer, &QTimer::stop);

    // Starting a running timer sets it back to its full interval, so a burst of changes, each
    // restarting it, ends in one preview request 200 ms after the last.
    refresh_timer = new QTimer(dialog);
    refresh_timer->setSingleShot(true);
    refresh_timer->setInterval(200);
    QObject::connect(refresh_timer, &QTimer::timeout, dialog, [this] { request_previews(); });
    engine->set_result_callback(
        [this](const WebExportJob& job, const WebExportResult& result) { on_preview_result(job, result); });

    builtin_presets = web_export_builtin_presets();
    user_presets = load_web_export_user_presets();
    // The activated signal is sent only when the user picks an entry, so changing the index from
    // code doesn't load a preset.
    QObject::connect(preset_combo, &QComboBox::activated, dialog, [this](int index) { choose_preset(index); });
    QObject::connect(preset_save_button, &QPushButton::clicked, dialog, [this] { save_preset(); });
    QObject::connect(preset_delete_button, &QPushButton::clicked, dialog, [this] { delete_preset(); });
    fill_preset_combo();

    QObject::connect(width_spin, &QSpinBox::valueChanged, dialog, [this] { width_changed(); });
    QObject::connect(height_spin, &QSpinBox::valueChanged, dialog, [this] { height_changed(); });
    QObject::connect(scale_spin, &QDoubleSpinBox::valueChanged, dialog, [this] { scale_changed(); });
    QObject::connect(link_button, &QToolButton::toggled, dialog, [this](bool on) { link_toggled(on); });
    QObject::connect(resample_combo, &QComboBox::currentIndexChanged, dialog, [this] { resample_changed(); });

    const auto changed = [this] { settings_changed(); };
    QObject::connect(format_list, &QTreeWidget::currentItemChanged, dialog, changed);
    // A braced list in a range-for needs elements of one type, hence the casts of the two amount
    // spin boxes to plain QSpinBox pointers.
    for (QSpinBox* spin : {jpeg_quality, webp_quality, avif_quality, avif_speed, jxl_quality, jxl_effort,
                           png_palette.colors_spin, static_cast<QSpinBox*>(png_palette.amount_spin),
                           gif_palette.colors_spin, static_cast<QSpinBox*>(gif_palette.amount_spin)}) {
        QObject::connect(spin, &QSpinBox::valueChanged, dialog, changed);
    }
    for (QComboBox* combo : {metadata_combo, png_colors, png_palette.dither_combo, gif_palette.dither_combo}) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, dialog, changed);
    }
    for (QCheckBox* check : {jpeg_progressive, jpeg_optimize, webp_lossless, gif_animate, webp_animate, jxl_animate,
                             png_animate, avif_lossless, jxl_lossless, thumbnail_check, trim_check}) {
        QObject::connect(check, &QCheckBox::toggled, dialog, changed);
    }
    // Some rows have no loop controls. The two come as a pair, so a null forever_check also means
    // that play_count_spin must not be touched.
    for (const AnimationRows& row : animation_rows) {
        if (row.timing.forever_check != nullptr) {
            QObject::connect(row.timing.forever_check, &QCheckBox::toggled, dialog, changed);
            QObject::connect(row.timing.play_count_spin, &QSpinBox::valueChanged, dialog, changed);
        }
        // The lambdas keep this address for the life of the dialog, so animation_rows must not be
        // resized or have its elements moved once wire() has run.
        const AnimationRows* source = &row;
        QObject::connect(row.timing.delay_spin, &QDoubleSpinBox::valueChanged, dialog,
                         [this, source] { copy_delay(*source); });
        QObject::connect(row.timing.keep_earlier_frames_check, &QCheckBox::toggled, dialog,
                         [this, source] { copy_keep_earlier(*source); });
    }
    on_transparency_changed = changed;
    if (convert_to_srgb_check != nullptr) {
        QObject::connect(convert_to_srgb_check, &QCheckBox::toggled, dialog, changed);
    }

    // idClicked reports clicks only, not changes made from code, which is why apply_settings()
    // updates the compare layout itself. Previews are requested at once, without the timer,
    // because the 4-up view needs jobs that the other views don't ask for.
    QObject::connect(compare_group, &QButtonGroup::idClicked, dialog, [this] {
        update_compare_layout();
        request_previews();
    });

    for (WebExportPane* pane : {original_pane, result_pane, half_pane, quarter_pane}) {
        pane->set_zoom_changed_callback([this, pane] { pane_zoom_changed(pane); });
    }
    QObject::connect(zoom_controls.fit, &QPushButton::clicked, dialog, [this] {
        result_pane->zoom_to_fit();
        update_zoom_readout();
    });
    QObject::connect(zoom_controls.zoom_100, &QPushButton::clicked, dialog, [this] { result_pane->zoom_to(1.0); });
    QObject::connect(zoom_controls.zoom_out, &QPushButton::clicked, dialog, [this] { result_pane->zoom_step(-1); });
    QObject::connect(zoom_controls.zoom_in, &QPushButton::clicked, dialog, [this] { result_pane->zoom_step(1); });
    // Shows the button's tooltip on a click too, just below the button, so that it can be read
    // without hovering.
    QObject::connect(jpeg_background_info, &QToolButton::clicked, dialog, [this] {
        QToolTip::showText(jpeg_background_info->mapToGlobal(jpeg_background_info->rect().bottomLeft()),
                           jpeg_background_info->toolTip(), jpeg_background_info);
    });

    QObject::connect(reset_button, &QPushButton::clicked, dialog, [this] { reset(); });
    QObject::connect(cancel_button, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(save_button, &QPushButton::clicked, dialog, [this] { save(); });

    apply_settings(base_settings);
    refresh_presets();
}

// Runs after all widgets are built, because it searches the dialog for spin boxes and takes its
// minimum size from the finished layout.
void WebExportDialogRun::style_and_size() {
    append_themed_style(*dialog, dialog_spinbox_button_style());
    // The property is set before the rules that select on it are appended. Qt doesn't look at such
    // selectors again when a property changes on a widget that is already styled.
    for (QAbstractSpinBox* spin : dialog->findChildren<QAbstractSpinBox*>()) {
        if (spin->buttonSymbols() == QAbstractSpinBox::NoButtons) {
            spin->setProperty("webExportNoSpinButtons", true);
        }
    }
    append_themed_style(
        *dialog, QStringLiteral("QSpinBox[webExportNoSpinButtons=\"true\"], "
                                "QDoubleSpinBox[webExportNoSpinButtons=\"true\"] { padding-right: 6px; }\n"
                                "QSpinBox[webExportStepSpin=\"true\"], "
                                "QDoubleSpinBox[webExportStepSpin=\"true\"] { padding-right: 30px; }\n"
                                "QPushButton#webExportZoomOut, QPushButton#webExportZoomIn "
                                "{ min-width: 16px; max-width: 16px; }\n") +
                     spin_presets_button_style());
    // Reserves two lines, so a status text that wraps from one line to two doesn't shift the
    // layout.
    info_label->setMinimumHeight(2 * info_label->fontMetrics().lineSpacing());
    install_wheel_scroll_guard(*dialog);
    // Forces the layout to be computed now; otherwise the minimum sizes read below could be out of
    // date.
    dialog->layout()->activate();

    const QVariant stored = app_settings().value(QStringLiteral("exportForWeb/dialogSize"));
    first_show = !stored.isValid();
    // Without a stored size this stays negative and the minimum is used. A stored size is raised
    // to the minimum in each direction: with a minimum of 900 by 600, a stored 700 by 800 becomes
    // 900 by 800.
    const QSize wanted = stored.isValid() ? stored.toSize() : QSize(-1, -1);
    const QSize minimum = dialog->minimumSize().expandedTo(dialog->minimumSizeHint());
    QSize size = minimum;
    if (wanted.width() >= 0 && wanted.height() >= 0) {
        size = QSize(std::max(wanted.width(), minimum.width()), std::max(wanted.height(), minimum.height()));
    }
    // The limit is the screen the parent is on, or the primary screen without a parent. It is
    // applied last, so the size asked for fits the screen even if the stored one came from a
    // larger display.
    QScreen* screen = dialog->parentWidget() != nullptr ? dialog->parentWidget()->screen()
                                                        : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    dialog->resize(size);
    // The column is fitted when the dialog is first shown rather than here. The filter is a child
    // of the dialog and goes away with it.
    dialog->installEventFilter(new OnFirstShow([this] { fit_controls_column(); }, dialog));
}

// Requests the first previews before blocking, so work can start while the dialog opens. An empty
// return means that the user cancelled or that the dialog was destroyed while it ran.
std::optional<WebExportDialogResult> WebExportDialogRun::run() {
    request_previews();
    equalize_button_widths({reset_button, save_button, cancel_button});
    const int answer = exec_dialog(*dialog);
    // The cache is still read further down, so closing the engine must leave finished results
    // available.
    engine->close();
    // A dialog destroyed with its parent while it ran took its timers and widgets along.
    if (dialog.isNull()) {
        return std::nullopt;
    }
    playback_timer->stop();
    {
        QSettings settings = app_settings();
        // The dialog size and compare mode are kept even after a cancel, while the export settings
        // are saved only when the dialog was accepted.
        settings.setValue(QStringLiteral("exportForWeb/dialogSize"), dialog->size());
        settings.setValue(QStringLiteral("exportForWeb/compare"), compare_text(compare_group->checkedId()));
    }
    if (answer != QDialog::Accepted) {
        return std::nullopt;
    }
    WebExportDialogResult result;
    result.settings = read_settings();
    result.job = web_export_job(result.settings, result.settings.format, document_size);
    // Looks for a preview already encoded under the same job key, to save encoding it again. If
    // there is none, or it carries no bytes, the result holds only the settings and the job, and
    // the caller has to produce the bytes.
    if (const std::optional<WebExportResult> cached = engine->cached(result.job.key);
        cached.has_value() && cached->bytes) {
        result.bytes = cached->bytes;
        result.warnings = cached->warnings;
    }
    save_web_export_settings(result.settings);
    return result;
}

// Returns null for a format without a row. read_settings() and apply_settings() use the WebP, JPEG
// XL and PNG rows without a check, so those three must always be present. The pointer leads into
// animation_rows and is valid only while that is unchanged.
const AnimationRows* WebExportDialogRun::animation_row(WebExportFormat format) const {
    for (const AnimationRows& row : animation_rows) {
        if (row.format == format) {
            return &row;
        }
    }
    return nullptr;
}

// Starts from base_settings, so a field without a widget keeps its value. The options of all
// formats are read, not just the selected one's, because request_previews() builds jobs for the
// other formats from the same struct.
WebExportSettings WebExportDialogRun::read_settings() const {
    WebExportSettings s = base_settings;
    s.format = current_format();
    s.jpeg_quality = jpeg_quality->value();
    s.jpeg_progressive = jpeg_progressive->isChecked();
    s.jpeg_optimize = jpeg_optimize->isChecked();
    s.jpeg_background = transparency_choice_color(transparency);
    s.fill_transparent = transparency_choice_fills(transparency);
    // The delay and the keep-earlier choice are single values shown in several rows, so the row of
    // the selected format decides. If that format has no row, the values from base_settings stay.
    if (const AnimationRows* row = animation_row(s.format)) {
        s.frame_delay_ms = animation_timing_delay_ms(row->timing);
        s.keep_earlier_frames = row->timing.keep_earlier_frames_check->isChecked();
    }
    s.webp_loop_count = animation_timing_loop_count(animation_row(WebExportFormat::webp)->timing);
    s.jxl_loop_count = animation_timing_loop_count(animation_row(WebExportFormat::jxl)->timing);
    s.png_loop_count = animation_timing_loop_count(animation_row(WebExportFormat::png)->timing);
    s.webp_quality = webp_quality->value();
    s.webp_lossless = webp_lossless->isChecked();
    // The check against can_animate holds even if a box gets ticked, for instance by settings from
    // elsewhere, so a still document is never marked as animated.
    s.webp_animate = can_animate && webp_animate->isChecked();
    s.jxl_animate = can_animate && jxl_animate->isChecked();
    s.png_animate = can_animate && png_animate->isChecked();
    s.gif_animate = can_animate && gif_animate->isChecked();
    s.avif_quality = avif_quality->value();
    s.avif_speed = avif_speed->value();
    s.avif_lossless = avif_lossless->isChecked();
    s.jxl_quality = jxl_quality->value();
    s.jxl_effort = jxl_effort->value();
    s.jxl_lossless = jxl_lossless->isChecked();
    s.png_palette = png_colors->currentData().toString() == QLatin1String("palette");
    s.png_palette_colors = png_palette.colors_spin->value();
    s.png_dither = png_palette.dither_combo->currentData().toString() == QLatin1String("diffusion");
    s.png_dither_amount = png_palette.amount_spin->value();
    s.gif_colors = gif_palette.colors_spin->value();
    s.gif_dither = gif_palette.dither_combo->currentData().toString() == QLatin1String("diffusion");
    s.gif_dither_amount = gif_palette.amount_spin->value();
    s.metadata = metadata_policy_from_key(metadata_combo->currentData().toString())
                     .value_or(metadata::MetadataPolicy::none);
    s.thumbnail = thumbnail_check->isChecked();
    s.pixel_art = resample_combo->currentData().toString() == QLatin1String("pixelArt");
    s.trim = trim_check->isChecked();
    // When the checkbox wasn't created, the setting counts as on.
    s.convert_to_srgb = convert_to_srgb_check == nullptr || convert_to_srgb_check->isChecked();
    const int compare = compare_group->checkedId();
    // With no button checked the id is -1, which becomes 0 and so the split view.
    s.compare = static_cast<WebExportCompare>(compare <= 0 ? 0 : compare);
    s.reveal_when_done = reveal_check->isChecked();
    s.output_width = width_spin->value();
    s.output_height = height_spin->value();
    // Turns the percentage into a whole factor from 1 to 16. For example 300 gives 3, 250 rounds
    // up to 3, 40 rounds to 0 and is raised to 1, and 2000 is cut to 16.
    s.pixel_scale = std::clamp(static_cast<int>(std::lround(scale_spin->value() / 100.0)), 1, 16);
    return s;
}

// The counterpart of read_settings(): a field added to one normally has to be added to the other,
// or it is lost on the way through the widgets.
void WebExportDialogRun::apply_settings(const WebExportSettings& s) {
    applying_settings = true;
    const QString key = web_export_format_key(s.format);
    // The format is matched by its key rather than by its position, so the list can be reordered.
    // If no entry matches, the current selection stays.
    for (int i = 0; i < format_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = format_list->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString() == key) {
            format_list->setCurrentItem(item);
        }
    }
    jpeg_quality->setValue(s.jpeg_quality);
    jpeg_progressive->setChecked(s.jpeg_progressive);
    jpeg_optimize->setChecked(s.jpeg_optimize);
    set_transparency_choice_color(transparency, s.jpeg_background);
    set_transparency_choice_fills(transparency, s.fill_transparent);
    for (const AnimationRows& row : animation_rows) {
        set_animation_timing_delay_ms(row.timing, s.frame_delay_ms);
        row.timing.keep_earlier_frames_check->setChecked(s.keep_earlier_frames);
    }
    set_animation_timing_loop_count(animation_row(WebExportFormat::webp)->timing, s.webp_loop_count);
    set_animation_timing_loop_count(animation_row(WebExportFormat::jxl)->timing, s.jxl_loop_count);
    set_animation_timing_loop_count(animation_row(WebExportFormat::png)->timing, s.png_loop_count);
    webp_quality->setValue(s.webp_quality);
    webp_lossless->setChecked(s.webp_lossless);
    webp_animate->setChecked(s.webp_animate);
    avif_quality->setValue(s.avif_quality);
    avif_speed->setValue(s.avif_speed);
    avif_lossless->setChecked(s.avif_lossless);
    jxl_quality->setValue(s.jxl_quality);
    jxl_effort->setValue(s.jxl_effort);
    jxl_lossless->setChecked(s.jxl_lossless);
    jxl_animate->setChecked(s.jxl_animate);
    // Chosen by position here but read back by the entry's data, so "palette" has to stay the
    // second entry. The same goes for "diffusion" in both dither lists.
    png_colors->setCurrentIndex(s.png_palette ? 1 : 0);
    png_animate->setChecked(s.png_animate);
    png_palette.colors_spin->setValue(s.png_palette_colors);
    png_palette.dither_combo->setCurrentIndex(s.png_dither ? 1 : 0);
    png_palette.amount_spin->setValue(s.png_dither_amount);
    gif_palette.colors_spin->setValue(s.gif_colors);
    gif_palette.dither_combo->setCurrentIndex(s.gif_dither ? 1 : 0);
    gif_palette.amount_spin->setValue(s.gif_dither_amount);
    gif_animate->setChecked(s.gif_animate);
    const int metadata_index = metadata_combo->findData(metadata_policy_key(s.metadata));
    // findData() returns -1 for an unknown key; the first entry is then selected instead of none.
    metadata_combo->setCurrentIndex(std::max(0, metadata_index));
    thumbnail_check->setChecked(s.thumbnail);
    const int resample_index =
        resample_combo->findData(s.pixel_art ? QStringLiteral("pixelArt") : QStringLiteral("smooth"));
    resample_combo->setCurrentIndex(std::max(0, resample_index));
    trim_check->setChecked(s.trim);
    if (convert_to_srgb_check != nullptr) {
        convert_to_srgb_check->setChecked(s.convert_to_srgb);
    }
    if (QAbstractButton* button = compare_group->button(static_cast<int>(s.compare))) {
        button->setChecked(true);
    }
    reveal_check->setChecked(s.reveal_when_done);
    apply_resample_mode();
    // For pixel art the size follows from the whole-number factor and the stored output size is
    // ignored: a 64 by 48 document at factor 4 gives 256 by 192 and 400 percent. Otherwise the
    // stored size is kept and the percentage comes from the width alone, so 400 out of 800 shows
    // 50.
    if (s.pixel_art) {
        const int scale = std::clamp(s.pixel_scale, 1, 16);
        set_size_fields(scale * document_size.width(), scale * document_size.height(), scale * 100.0);
    } else {
        // Keeps the divisor at 1 or more, so that a width of 0 can't cause a division by zero.
        const int w = document_size.width() < 2 ? 1 : document_size.width();
        set_size_fields(s.output_width, s.output_height, s.output_width * 100.0 / w);
    }
    update_compare_layout();
    update_format_groups();
    // Lowered only after the layout and format groups are updated, so that signals sent by those
    // steps are covered as well.
    applying_settings = false;
}

// Builds the job list in order of use to the user: the selected format, then the reduced qualities
// if 4-up is on, then the other fast formats, and last the slow ones. Selecting a format also
// records it as visited, which later lets a slow format be encoded in the background.
void WebExportDialogRun::request_previews() {
    const WebExportSettings settings = read_settings();
    visited_formats.insert(settings.format);
    std::vector<WebExportJob> jobs;
    jobs.push_back(web_export_job(settings, settings.format, document_size));
    if (compare_group->checkedId() == 3) {
        // A pane may come without a job, and then there is nothing to request for it.
        for (const ReducedPane& pane : reduced_preview_jobs(settings)) {
            if (pane.job.has_value()) {
                jobs.push_back(*pane.job);
            }
        }
    }
    // Two passes over the same formats put the fast ones before the slow ones while keeping the
    // list's own order within each group.
    for (const bool slow_pass : {false, true}) {
        for (const WebExportFormat format : web_export_formats()) {
            if (format == settings.format) {
                continue;
            }
            const bool slow = web_export_format_is_slow(format, settings, document_size);
            // A slow format is left out until it has been selected once. If a format counts as
            // slow, it is missing from the first request, heads the list while it is selected, and
            // comes last after the user moves on to another.
            if (slow != slow_pass || (slow && !visited_formats.contains(format))) {
                continue;
            }
            jobs.push_back(web_export_job(settings, format, document_size));
        }
    }
    engine->request(std::move(jobs));
    update_format_list();
    update_status();
}

// Signals are blocked because clearing and adding entries changes the current index. The earlier
// blocking state is put back, rather than simply unblocked, in case a caller had blocked the
// signals already.
void WebExportDialogRun::fill_preset_combo() {
    const bool blocked = preset_combo->blockSignals(true);
    preset_combo->clear();
    for (std::size_t i = 0; i < builtin_presets.size(); ++i) {
        // Built-in presets are tagged by their index, so "b:0" is the first one, and user presets
        // by name. An entry's row can't stand in for the index: with three built-ins the separator
        // takes row 3 and the first user preset row 4.
        preset_combo->addItem(builtin_presets[i].name, QStringLiteral("b:%1").arg(i));
    }
    if (!user_presets.empty()) {
        preset_combo->insertSeparator(preset_combo->count());
        for (const WebExportPreset& preset : user_presets) {
            preset_combo->addItem(preset.name, QStringLiteral("u:") + preset.name);
        }
    }
    preset_combo->blockSignals(blocked);
}

// The dialog may have been destroyed with its parent by the time this is called, and then nothing
// is left to accept.
void WebExportDialogRun::accept_dialog() {
    if (!dialog.isNull()) {
        dialog->accept();
    }
}

// Turns away a null or empty document first, since the constructor dereferences it and sizes the
// output by it. The dialog object lives only for this call, so whatever the caller needs has to be
// in the returned result.
std::optional<WebExportDialogResult> request_web_export(QWidget* parent, std::shared_ptr<const Document> document,
                                                        const std::optional<WebExportOpening>& opening) {
    if (!document || document->width() <= 0 || document->height() <= 0) {
        return std::nullopt;
    }
    WebExportDialogRun run(parent, std::move(document), opening);
    return run.run();
}

}  // namespace velmor::ui
