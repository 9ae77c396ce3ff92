// Save, Save As and the one road every save of the active document takes to
// a named file: each loss the target format causes is asked about in a fixed
// order, the options are settled, and the save coordinator writes through
// the window's save host. Ends with a status message and the "save-done"
// theme event, or with the "Save failed" report.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/color/cmyk_working_space.h"
#include "core/process/atomic_file.h"
#include "core/process/work_cancel.h"
#include "formats/blend_baking.h"
#include "formats/ora/ora_codec.h"
#include "formats/psd/document_reader.h"
#include "formats/psd/layered_save_plan.h"
#include "formats/psd/write_options.h"
#include "formats/xcf/xcf_file_names.h"
#include "ui/dialogs/blend_mode_names.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/export/export_file_names.h"
#include "ui/export/image_save_options.h"
#include "ui/open/file_format_table.h"
#include "ui/pdf/pdf_options_dialog.h"
#include "ui/save/document_save_coordinator.h"
#include "ui/save/save_metadata_preferences.h"
#include "ui/session/document_session.h"
#include "ui/shell/file_output.h"
#include "ui/shell/localization.h"
#include "ui/shell/path_conversion.h"
#include "ui/shell/preferences.h"
#include "ui/shell/theme_events.h"
#include "ui/window/animation_preview_window.h"
#include "ui/window/export/save_options_prompts.h"
#include "ui/window/main_window.h"
#include "ui/window/watermarks/watermark_commands.h"

namespace velmor::ui {

// The window as the save coordinator sees it; made on the stack for one call.
class MainWindowSaveHost final : public SaveHost {
public:
    // The host only borrows the window. It keeps no state of its own, so making a new one for each
    // save is cheap, but it must not outlive the window.
    explicit MainWindowSaveHost(MainWindow* window) noexcept : window_(window) {}

    DocumentSession* find_session(std::int64_t session_id) override { return window_->session_with_id(session_id); }
    bool save_as() override { return window_->save_document_as(); }
    bool save_to_path(const QString& path) override {
        // The coordinator's plain path saves run with no preset options and a default policy, so
        // the usual questions about losses are asked in save_document_to_path.
        return window_->save_document_to_path(path, std::nullopt, MainWindow::SaveToPathPolicy{});
    }
    // A session that has been closed meanwhile counts as a failed commit, not as an error of its
    // own.
    bool commit_embedded(std::int64_t session_id) override {
        DocumentSession* session = window_->session_with_id(session_id);
        return session != nullptr && window_->commit_smart_object_child_session(*session);
    }
    void offer_download(const QString& path) override { offer_browser_download_for_saved_file(path); }
    void remember_directory(const QString& path) override { remember_save_directory_for_path(path); }
    void persist_defaults(const ImageSaveOptions& /*options*/) override {
        // The per-format defaults are stored by the image save options dialog, which comes with its issue.
    }
    void add_recent(const QString& path) override { window_->add_recent_file(QString(path)); }
    // The session is looked up by id because the write can take time and the session may be gone.
    // The import notes describe the file as it was opened, so they are dropped once the document
    // has been written. Parents that use the file as an external smart object are refreshed after
    // the saved state is set.
    void mark_saved(std::int64_t session_id) override {
        if (DocumentSession* session = window_->session_with_id(session_id)) {
            session->import_notes.clear();
            session->import_status_note.clear();
            window_->set_session_saved(*session);
            window_->refresh_external_smart_object_after_save(*session);
        }
    }
    void run_write(const QString& path, bool run_on_worker, bool show_progress,
                   const std::function<void(SaveProgress&)>& write) override {
        window_->run_save_write(path, run_on_worker, show_progress, write);
    }

private:
    MainWindow* window_;
};

namespace {

// The value is "editable", "flatten" or "ask", with "ask" assumed when nothing is stored.
// resolve_pdf_layer_choice reads it and writes it when the user wants the choice remembered.
const QString kPdfLayerPolicyKey = QStringLiteral("saveOptions/pdfLayerPolicy");
// A missing value counts as true, so the notice appears until the user switches it off in its own
// dialog.
const QString kCmykProofSaveNoticeKey = QStringLiteral("saveOptions/cmykProofSaveNotice");

// Used after dialogs, which run events: the document may have been closed or another one
// activated, and a save that went on would then write the wrong document.
[[nodiscard]] bool same_session_active(MainWindow& window, std::int64_t id) {
    return window.has_active_document() && window.session().id == id;
}

[[nodiscard]] bool is_linked_file_session(const DocumentSession& session) {
    return session.smart_object_link.has_value() && session.smart_object_link->linked_file;
}

// An extension some format opens; the Photoshop document extensions do not count.
[[nodiscard]] bool is_supported_image_extension(const QString& extension) {
    // The extension has to arrive in lower case and without its dot, the form in which
    // title_stem_and_suffix passes it.
    if (is_photoshop_document_extension(extension)) {
        return false;
    }
    for (const FileFormatEntry& entry : file_format_entries()) {
        if (entry.open_extensions.contains(extension)) {
            return true;
        }
    }
    return false;
}

// Looks at layers inside groups at any depth, but not at the fill opacity of a group itself. The
// tolerance absorbs rounding: 0.99995 still counts as full, while 0.5 is reported.
[[nodiscard]] bool layers_have_nondefault_fill_opacity(const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            if (layers_have_nondefault_fill_opacity(layer.children())) {
                return true;
            }
        } else if (std::fabs(layer.fill_opacity() - 1.0f) > 0.0001f) {
            return true;
        }
    }
    return false;
}

// The filter list of Save As: every savable format with its save extensions.
[[nodiscard]] QString save_as_filter_list() {
    // Formats that can only be opened are left out. Qt's file dialogs expect the filters separated
    // by two semicolons.
    QStringList filters;
    for (const FileFormatEntry& entry : file_format_entries()) {
        if (entry.offered_for_save && !entry.save_extensions.isEmpty()) {
            filters.append(format_filter_entry(entry, entry.save_extensions));
        }
    }
    return filters.join(QStringLiteral(";;"));
}

// The folder of the path joined with a new file name.
[[nodiscard]] QString sibling_path(const QString& path, const QString& file_name) {
    return QFileInfo(path).dir().filePath(file_name);
}

// Asks with Save and Cancel; true only for Save.
[[nodiscard]] bool warn_and_save(MainWindow* window, const QString& title, const QString& text,
                                 const QString& object_name, QMessageBox::StandardButton default_button) {
    return show_warning_message(window, title, text, QMessageBox::Save | QMessageBox::Cancel, default_button,
                                object_name) == QMessageBox::Save;
}

// A title as stem and suffix: the suffix is the last dot onwards when the
// dot is not the first character and names a Photoshop or image extension.
[[nodiscard]] std::pair<QString, QString> title_stem_and_suffix(const QString& title) {
    const qsizetype dot = title.lastIndexOf(QLatin1Char('.'));
    // "poster.psd" splits into "poster" and ".psd", with the suffix keeping its dot and its case.
    // ".psd" stays whole because its dot is at 0, and a title such as "draft.final" stays whole as
    // long as no format opens that ending.
    if (dot > 0) {
        const QString extension = title.mid(dot + 1).toLower();
        if (is_photoshop_document_extension(extension) || is_supported_image_extension(extension)) {
            return {title.left(dot), title.mid(dot)};
        }
    }
    return {title, QString()};
}

// The question about blend modes the target cannot store: true keeps the
// look, false saves them as Normal, nothing cancels.
[[nodiscard]] std::optional<bool> ask_unsupported_blend_modes(MainWindow* window, const QString& extension,
                                                              const UnsupportedBlendModes& found) {
    QStringList modes;
    for (const BlendMode mode : found.modes) {
        modes.append(blend_mode_name(mode));
    }
    QStringList quoted;
    for (const std::string& name : found.layers) {
        quoted.append(QStringLiteral("\"%1\"").arg(QString::fromStdString(name)));
    }
    // The main text names at most eight layers so that the box stays readable. With 11 layers it
    // names 8 and adds "3 more", and the full list goes into the details.
    constexpr qsizetype kNamedLayers = 8;
    QString layers = quoted.mid(0, kNamedLayers).join(QStringLiteral(", "));
    if (quoted.size() > kNamedLayers) {
        layers = MainWindow::tr("%1 and %n more", nullptr, static_cast<int>(quoted.size() - kNamedLayers)).arg(layers);
    }
    QMessageBox box(window);
    box.setObjectName(QStringLiteral("unsupportedBlendModesMessageBox"));
    box.setIcon(QMessageBox::Warning);
    // Aseprite's own blend rules are a different problem from a mode that cannot be stored, so
    // that case gets its own title and wording. The buttons and the meaning of the answer are the
    // same for both.
    if (found.aseprite_cel_rules) {
        box.setWindowTitle(MainWindow::tr("Save As"));
        box.setText(QCoreApplication::translate("QObject", "This format uses different blend rules for Aseprite layers."));
        box.setInformativeText(MainWindow::tr("Keep the look by baking the affected layers, or keep their editable "
                                              "pixels and use the blend modes this format supports.\n\n%1")
                                   .arg(layers));
    } else {
        box.setWindowTitle(MainWindow::tr("Blend Modes Not Supported"));
        box.setText(MainWindow::tr("%1 files can't store these blend modes: %2 (%n layer(s)).", nullptr,
                                   static_cast<int>(found.layers.size()))
                        .arg(extension.toUpper(), modes.join(QStringLiteral(", "))));
        box.setInformativeText(
            MainWindow::tr("Layers: %1.\n\nKeep the look: each of these layers is saved as a Normal layer that shows "
                           "what its blend mode showed, so the saved image looks the same. Its pixels then include "
                           "what was below it, and a folder or clipping group that holds one is saved as one "
                           "layer.\n\nSave as Normal: the layers keep their own pixels but switch to Normal, so the "
                           "saved image looks different.\n\nThe open document keeps its blend modes either way.")
                .arg(layers));
    }
    if (quoted.size() > kNamedLayers) {
        box.setDetailedText(quoted.join(QLatin1Char('\n')));
    }
    QPushButton* keep = box.addButton(MainWindow::tr("Keep the Look"), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("unsupportedBlendModesKeepButton"));
    QPushButton* normal = box.addButton(found.aseprite_cel_rules
                                            ? QCoreApplication::translate("QObject", "Keep layers")
                                            : MainWindow::tr("Save as Normal"),
                                        QMessageBox::DestructiveRole);
    normal->setObjectName(QStringLiteral("unsupportedBlendModesNormalButton"));
    // Cancel is also the escape button, so closing the box ends the save and is not taken for
    // either way of writing the layers. The default keeps the look.
    QAbstractButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(keep);
    box.setEscapeButton(cancel);
    exec_dialog(box);
    if (box.clickedButton() == keep) {
        return true;
    }
    if (box.clickedButton() == normal) {
        return false;
    }
    return std::nullopt;
}

// What an OpenRaster save changes, for its question: at most six losses named,
// the rest counted.
[[nodiscard]] QString openraster_loss_list(const std::vector<ora::Loss>& losses) {
    // Each loss becomes one short phrase. Losses that concern the whole document, such as guides
    // or the palette, are listed without a layer name.
    QStringList texts;
    for (const ora::Loss& loss : losses) {
        const QString name = QString::fromStdString(loss.layer_name);
        switch (loss.kind) {
        case ora::LossKind::text_rasterized: texts.append(MainWindow::tr("text layer \"%1\"").arg(name)); break;
        case ora::LossKind::shape_rasterized: texts.append(MainWindow::tr("shape layer \"%1\"").arg(name)); break;
        case ora::LossKind::smart_object_rasterized:
            texts.append(MainWindow::tr("smart object \"%1\"").arg(name));
            break;
        case ora::LossKind::adjustment_merged:
            texts.append(MainWindow::tr("adjustment layer \"%1\" and the layers below it").arg(name));
            break;
        case ora::LossKind::blend_mode_merged:
            texts.append(MainWindow::tr("the blend mode of \"%1\" and the layers below it").arg(name));
            break;
        case ora::LossKind::blend_mode_vendor_name:
            texts.append(MainWindow::tr("the blend mode of \"%1\" (only Krita reads it)").arg(name));
            break;
        case ora::LossKind::layer_style_baked:
            texts.append(MainWindow::tr("the layer style of \"%1\"").arg(name));
            break;
        case ora::LossKind::mask_baked: texts.append(MainWindow::tr("the layer mask on \"%1\"").arg(name)); break;
        case ora::LossKind::clipping_group_baked:
            texts.append(MainWindow::tr("clipping mask group \"%1\"").arg(name));
            break;
        case ora::LossKind::blending_options_baked:
            texts.append(MainWindow::tr("the blending options of \"%1\"").arg(name));
            break;
        case ora::LossKind::group_baked:
            texts.append(MainWindow::tr("group \"%1\" (its styles or masks)").arg(name));
            break;
        case ora::LossKind::deep_channels_reduced:
            texts.append(MainWindow::tr("32-bit channels (saved at 16 bits)"));
            break;
        case ora::LossKind::color_mode_converted: texts.append(MainWindow::tr("the color mode (saved as RGB)")); break;
        case ora::LossKind::palette_dropped: texts.append(MainWindow::tr("the palette (saved as RGB colors)")); break;
        case ora::LossKind::guides_dropped: texts.append(MainWindow::tr("guides")); break;
        case ora::LossKind::paths_dropped: texts.append(MainWindow::tr("paths")); break;
        case ora::LossKind::artboards_converted: texts.append(MainWindow::tr("artboards (saved as groups)")); break;
        case ora::LossKind::hidden_layer_dropped:
            // Hidden layers inside a baked part leave no trace in the file.
            texts.append(MainWindow::tr("hidden layer \"%1\" (left out)").arg(name));
            break;
        }
    }
    // Works like the list of blend modes: with 9 losses, six are named and the text ends with "3
    // more".
    constexpr qsizetype kNamedLosses = 6;
    QString list = texts.mid(0, kNamedLosses).join(QStringLiteral(", "));
    if (texts.size() > kNamedLosses) {
        list = MainWindow::tr("%1 and %n more", nullptr, static_cast<int>(texts.size() - kNamedLosses)).arg(list);
    }
    return list;
}

}  // namespace

// Only the stem is made unique and the suffix is put back afterwards. Stems are compared without
// their suffix, so an open "poster.png" also blocks the name "poster" for a copy of "poster.psd".
QString MainWindow::duplicate_document_title(const DocumentSession& source) const {
    const QString title = without_direction_isolates(source.title.isEmpty() ? tr("Untitled") : source.title);
    const auto [stem, suffix] = title_stem_and_suffix(title);
    std::set<std::string> used;
    for (const std::unique_ptr<DocumentSession>& open : session_store().sessions()) {
        used.insert(title_stem_and_suffix(without_direction_isolates(open->title)).first.toStdString());
    }
    return QString::fromStdString(next_duplicate_name(stem.toStdString(), used)) + suffix;
}

bool MainWindow::save_document() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return false;
    }
    // Host and coordinator live for this one call. The coordinator decides what saving means for
    // the session and may come back through the host into Save As, a save to a path, or the commit
    // of an embedded smart object.
    MainWindowSaveHost host(this);
    DocumentSaveCoordinator coordinator(host);
    return coordinator.save(session().id);
}

// Proposes a name, asks for the path, settles the options that belong to the chosen format and
// passes everything to save_document_to_path. Questions answered here are marked in the policy so
// that they are not asked twice. Each cancelled dialog returns false before anything is written.
bool MainWindow::save_document_as() {
    if (!has_active_document()) {
        show_status_error(tr("No document"));
        return false;
    }
    const std::int64_t id = session().id;
    // This reference is for preparing the proposal only. After the file dialog the code goes
    // through session() again, once the id has been checked.
    const DocumentSession& active = session();
    const QString name =
        without_direction_isolates(active.title.isEmpty() ? tr("Untitled.psd") : active.title);
    QString initial = file_dialog_initial_path(active.file_path, name);
    if (!active.save_as_extension.isEmpty()) {
        const QFileInfo info(initial);
        // The old suffix is replaced, not extended: with a save extension of "psd", "scan.old.bmp"
        // becomes "scan.old.psd", and "scan" without a suffix becomes "scan.psd".
        const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
        initial = sibling_path(initial, base + QLatin1Char('.') + active.save_as_extension);
    }
    if (active.file_path.isEmpty() && !active.untitled_save_extension.isEmpty()) {
        initial = sibling_path(initial, name + QLatin1Char('.') + active.untitled_save_extension);
    }
    const QString initial_extension = extension_for_path(initial);
    // The proposed name changes to .psd when the path only tells where the document came from,
    // when the format would lose layers, or when files of that type can be opened but not written.
    // Accepting the proposal then neither overwrites the source nor flattens the document.
    if (active.path_is_source_only || save_discards_layers(active.document, initial_extension) ||
        is_read_only_source_extension(initial_extension)) {
        const QFileInfo info(initial);
        // A known image suffix is cut off before .psd is added, while an unknown ending is kept as
        // part of the name, so that a dot in an ordinary title does not shorten it.
        QString base = is_supported_image_extension(initial_extension) || initial_extension == QLatin1String("pdf") ||
                               initial_extension == QLatin1String("ai")
                           ? info.completeBaseName()
                           : info.fileName();
        // A compressed XCF name has two endings, and removing one would leave "art.xcf" from
        // "art.xcf.gz". Cutting at the last ".xcf." gives "art".
        if (xcf::is_compressed_xcf_file_name(info.fileName().toStdString())) {
            base = info.fileName().left(info.fileName().lastIndexOf(QLatin1String(".xcf."), -1, Qt::CaseInsensitive));
        }
        initial = sibling_path(initial, base + QStringLiteral(".psd"));
    }

    QString selected_filter = save_file_filter_for_path(initial);
    const QString answer = get_save_file_name(this, tr("Save As"), initial, save_as_filter_list(), &selected_filter,
                                              QStringLiteral("saveAsFileDialog"), recent_files_);
    // An empty answer means that the dialog was cancelled.
    if (answer.isEmpty() || !same_session_active(*this, id)) {
        return false;
    }
    // The filter chosen in the dialog supplies the extension when the user typed none. Everything
    // below depends on the final extension, not on the one proposed.
    const QString path = path_with_default_extension(answer, selected_filter);
    const QString extension = extension_for_path(path);
    const bool loses_layers = save_discards_layers(document(), extension);
    const bool linked = is_linked_file_session(session());
    SaveToPathPolicy policy;
    // The TIFF, GIF, WebP and JPEG XL dialogs settle their own layer
    // question, unless a WebP or JPEG XL answer flattens; other formats ask
    // the flatten question, then show their own page.
    std::optional<std::optional<ImageSaveOptions>> asked = ask_save_as_options(*this, extension);
    if (!same_session_active(*this, id)) {
        return false;
    }
    // There are two levels of optional here. An empty outer value means that the format has no
    // such dialog and the steps below apply; a present outer value with an empty inner one means
    // that the user cancelled.
    if (asked.has_value() && !asked->has_value()) {
        return false;
    }
    if (asked.has_value()) {
        const ImageSaveOptions& answer = **asked;
        // A WebP or JPEG XL file saved without animation holds a single image, so a layered
        // document still needs the question about flattening. If one of the animate options is
        // set, the question is skipped.
        if ((is_webp_extension(extension) || is_jxl_extension(extension)) && !answer.webp_animate &&
            !answer.jxl_animate && !answer.gif_animate && loses_layers &&
            (!confirm_flatten_layers_for_save(extension) || !same_session_active(*this, id))) {
            return false;
        }
        // The layers have been dealt with, either in the format's dialog or by the question above,
        // so save_document_to_path must not ask about them again.
        policy.flatten_confirmed = true;
        persist_image_save_defaults(**asked);
        return save_document_to_path(path, *asked, policy);
    }
    // A PDF has its own options dialog, which includes the choice about layers. A linked file
    // session skips it and goes on to the flatten question below.
    if (extension == QLatin1String("pdf") && !linked) {
        const std::optional<MultiPagePdfExportChoice> choice = prompt_pdf_options(false);
        if (!choice.has_value() || !same_session_active(*this, id)) {
            return false;
        }
        ImageSaveOptions options = image_save_defaults_for_document();
        apply_pdf_choice_to_save_options(*choice, options);
        // The options passed along already hold the PDF layer choice. Since they are present,
        // save_document_to_path does not call resolve_pdf_layer_choice.
        policy.flatten_confirmed = loses_layers;
        return save_document_to_path(path, options, policy);
    }
    if ((extension != QLatin1String("pdf") || linked) && loses_layers) {
        if (!confirm_flatten_layers_for_save(extension) || !same_session_active(*this, id)) {
            return false;
        }
        policy.flatten_confirmed = true;
    }
    if (!same_session_active(*this, id)) {
        return false;
    }
    // Formats not covered by the first dialog can still have a page of their own. It comes after
    // the flatten question, so nobody sets options for a save they then refuse. The result has the
    // same two levels as before.
    asked = ask_format_save_options(*this, extension);
    if (!same_session_active(*this, id) || (asked.has_value() && !asked->has_value())) {
        return false;
    }
    if (asked.has_value()) {
        persist_image_save_defaults(**asked);
        return save_document_to_path(path, *asked, policy);
    }
    // With no options given, the session and the stored defaults decide in effective_options.
    return save_document_to_path(path, std::nullopt, policy);
}

bool MainWindow::confirm_flatten_layers_for_save(const QString& extension) {
    const bool linked = has_active_document() && is_linked_file_session(session());
    // What SVG bakes is known to its writer; without one no SVG save loses layers.
    (void)extension;
    // The two texts promise different things. For a linked file the flattened result is the file
    // the parent uses, while otherwise the save is a copy and the open document keeps its layers.
    const QString text =
        linked ? tr("This file format cannot store layers. Continue saving and flatten the linked file?")
               : tr("This file format cannot store layers, so Velmor will save a flattened copy. The open document "
                    "will keep its layers and unsaved changes. To keep layers in the file, save as a Photoshop "
                    "document (.psd) instead.");
    return warn_and_save(this, tr("Layers Will Be Flattened"), text, QStringLiteral("flattenLayersMessageBox"),
                         QMessageBox::Cancel);
}

// True keeps layers editable, false flattens, and no value means that the user cancelled. A stored
// policy decides without a question.
std::optional<bool> MainWindow::resolve_pdf_layer_choice(bool exporting, bool may_ask) {
    const QString policy = app_settings().value(kPdfLayerPolicyKey, QStringLiteral("ask")).toString();
    if (policy == QLatin1String("editable")) {
        return true;
    }
    // When the policy is "ask" but no question is allowed, flattening is the fallback. A stored
    // "editable" has already been honoured above, even when asking is not allowed.
    if (policy == QLatin1String("flatten") || !may_ask) {
        return false;
    }
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("pdfLayersMessageBox"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(exporting ? tr("Export PDF Layers") : tr("Save PDF Layers"));
    box.setText(tr("How should this document's layers be written to the PDF?"));
    box.setInformativeText(
        tr("Keep layers editable: shape layers become paths, text stays real text, and pixel layers become images, "
           "so the PDF opens as separate pieces in Velmor and other editors. Adjustment layers, layer styles, and "
           "clipping masks are flattened into images where needed, so the page may not look exactly like the "
           "canvas.\n\nFlatten to one image: the page looks exactly like the canvas.\n\nEither way Velmor writes a "
           "copy; the open document keeps its layers and unsaved changes. Preferences > Saving layered documents as "
           "PDF sets a default that skips this question."));
    QPushButton* editable = box.addButton(tr("Keep Layers Editable"), QMessageBox::AcceptRole);
    QPushButton* flatten = box.addButton(tr("Flatten to One Image"), QMessageBox::AcceptRole);
    QAbstractButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(flatten);
    box.setEscapeButton(cancel);
    auto* remember = new QCheckBox(tr("Remember this choice"), &box);
    remember->setObjectName(QStringLiteral("pdfLayersRememberCheck"));
    box.setCheckBox(remember);
    exec_dialog(box);
    const QAbstractButton* clicked = box.clickedButton();
    // Leaving through Cancel or Escape returns before the check box is read, so an abandoned save
    // does not store a policy.
    if (clicked != editable && clicked != flatten) {
        return std::nullopt;
    }
    const bool keep_layers = clicked == editable;
    if (remember->isChecked()) {
        QSettings settings = app_settings();
        settings.setValue(kPdfLayerPolicyKey, keep_layers ? QStringLiteral("editable") : QStringLiteral("flatten"));
    }
    return keep_layers;
}

// Explains that the file will be in CMYK and lets the user change the black ink option. False
// means that the save is cancelled. With the notice switched off it returns true at once and
// leaves the options as the caller filled them from the settings.
bool MainWindow::confirm_cmyk_proof_save(const QString& extension, ImageSaveOptions& options) {
    if (!app_settings().value(kCmykProofSaveNoticeKey, true).toBool()) {
        return true;
    }
    // Every extension that is neither JPEG nor PDF is called TIFF here, so the function must be
    // called only for formats that have a CMYK form.
    const QString format = is_jpeg_extension(extension) ? QStringLiteral("JPEG")
                           : is_pdf_extension(extension) ? QStringLiteral("PDF")
                                                         : QStringLiteral("TIFF");
    const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
    QString intent;
    switch (space->intent()) {
    case RenderingIntent::perceptual: intent = tr("Perceptual"); break;
    case RenderingIntent::saturation: intent = tr("Saturation"); break;
    case RenderingIntent::absolute_colorimetric: intent = tr("Absolute Colorimetric"); break;
    // Relative colorimetric is also the name shown for a value that is not listed above.
    default: intent = tr("Relative Colorimetric"); break;
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("cmykProofSaveDialog"));
    dialog.setWindowTitle(tr("Save as CMYK"));
    dialog.setMinimumWidth(460);
    auto* layout = new QVBoxLayout(&dialog);
    auto* lead = new QLabel(tr("This document is in CMYK Proof mode, so Velmor saves this %1 file in CMYK.").arg(format),
                            &dialog);
    lead->setWordWrap(true);
    layout->addWidget(lead);
    auto* detail = new QLabel(
        tr("The image is placed on white paper and separated through the CMYK profile %1 with the %2 rendering "
           "intent, and that profile is embedded in the file. Velmor opens CMYK files as RGB again, so keep a PSD "
           "copy for further editing. The profile is chosen in Preferences.")
            .arg(QString::fromStdString(space->profile_description()), intent),
        &dialog);
    detail->setWordWrap(true);
    layout->addWidget(detail);
    auto* black_ink = new QCheckBox(tr("Black and grays in black ink only"), &dialog);
    black_ink->setObjectName(QStringLiteral("cmykProofSaveBlackInkOnlyCheck"));
    black_ink->setToolTip(tr("Prints black text and gray areas with black ink alone, so small type stays sharp on "
                             "press. Colored areas are separated through the profile as usual."));
    black_ink->setChecked(options.export_black_ink_only);
    layout->addWidget(black_ink);
    auto* dont_show = new QCheckBox(tr("Don't show this again"), &dialog);
    dont_show->setObjectName(QStringLiteral("cmykProofSaveDontShowCheck"));
    layout->addWidget(dont_show);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Cancel returns before any option or setting is changed, so neither check box has a lasting
    // effect.
    if (exec_dialog(dialog) != QDialog::Accepted) {
        return false;
    }
    options.export_black_ink_only = black_ink->isChecked();
    QSettings settings = app_settings();
    // The ink choice is remembered per format. A format without a settings key uses it for this
    // save only.
    if (const QString key = cmyk_black_ink_only_settings_key(extension); !key.isEmpty()) {
        settings.setValue(key, options.export_black_ink_only);
    }
    if (dont_show->isChecked()) {
        settings.setValue(kCmykProofSaveNoticeKey, false);
    }
    return true;
}

bool MainWindow::add_personal_metadata_for_save(const QString& extension, bool quiet) {
    if (!has_active_document() || !save_format_carries_metadata(extension)) {
        return false;
    }
    PersonalSaveMetadata stored = stored_personal_save_metadata();
    const DocumentFileInfo& info = document().file_info();
    // The name is missing only if the user has stored one and the file does not name it as a
    // creator yet. An empty stored name therefore gives no reason to ask.
    const bool name_missing = !stored.author_name.isEmpty() && !file_info_names_creator(info, stored.author_name);
    const bool data_mining_missing = personal_data_mining_missing(info, stored);
    if ((!name_missing && !data_mining_missing) || session().personal_metadata_prompted) {
        return false;
    }
    if (!stored.ask_before_adding) {
        return add_personal_save_metadata(document().file_info(), stored);
    }
    // Consent is still needed, and a quiet save cannot ask for it, so the file is written without
    // the additions.
    if (quiet) {
        return false;
    }
    const std::int64_t id = session().id;
    QStringList lines;
    if (name_missing) {
        lines.append(tr("Name: %1").arg(stored.author_name));
        if (!stored.copyright_notice.isEmpty()) {
            lines.append(tr("Copyright: %1").arg(stored.copyright_notice));
        }
    }
    if (data_mining_missing) {
        lines.append(tr("Data mining: %1").arg(data_mining_label(stored.data_mining)));
    }
    // The list of existing creators is shown so the user knows that other names remain. It appears
    // only when a name is to be added.
    if (const QStringList creators = file_info_creators(info); name_missing && !creators.isEmpty()) {
        lines.append(tr("The file already names %1. Your name is added beside it; nothing is replaced.")
                         .arg(creators.join(QStringLiteral(", "))));
    }
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("savePersonalMetadataPrompt"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Add Your Name and Copyright"));
    box.setText(name_missing ? tr("Add your name and copyright to this file?")
                             : tr("Add your data mining choice to this file?"));
    box.setInformativeText(lines.join(QLatin1Char('\n')));
    QPushButton* add = box.addButton(tr("Add"), QMessageBox::AcceptRole);
    QPushButton* skip = box.addButton(tr("Skip"), QMessageBox::RejectRole);
    box.setDefaultButton(add);
    box.setEscapeButton(skip);
    auto* always = new QCheckBox(tr("Always add without asking"), &box);
    always->setObjectName(QStringLiteral("savePersonalMetadataAlwaysCheck"));
    box.setCheckBox(always);
    exec_dialog(box);
    // The references taken from the document above may be stale once the box has run, so the
    // session is checked first and the document is then fetched again.
    if (!same_session_active(*this, id)) {
        return false;
    }
    if (box.clickedButton() != add) {
        // Skip is remembered in the session, so later saves of the same document do not repeat the
        // question. The check box counts only together with Add.
        session().personal_metadata_prompted = true;
        return false;
    }
    if (always->isChecked()) {
        stored.ask_before_adding = false;
        set_stored_personal_save_metadata(stored);
    }
    return add_personal_save_metadata(document().file_info(), stored);
}

// Checks the target, asks about losses in a fixed order, settles options and color, adds metadata
// and watermark, then writes through the coordinator. Nothing is written until all questions are
// answered. False with an empty reason in the report means that a question was cancelled or the
// active document changed.
bool MainWindow::save_document_to_path(QString path, std::optional<ImageSaveOptions> options,
                                       SaveToPathPolicy policy, SaveToPathReport* report) {
    // Callers that want no report get a local one, so the code below can fill in the outcome
    // without testing a pointer each time.
    SaveToPathReport ignored;
    SaveToPathReport& outcome = report != nullptr ? *report : ignored;
    outcome = SaveToPathReport{};
    if (!has_active_document()) {
        outcome.reason = tr("There is no document to save.");
        return false;
    }
    const std::int64_t id = session().id;
    // A playing preview changes layer visibility just for display. It is stopped before the
    // document is examined, so that temporary visibility does not decide what is lost or what is
    // written.
    stop_animation_preview_for(*this, &document());
    // Quiet saves skip the questions and send errors to stderr instead of a message box, so
    // nothing waits for an answer.
    const bool quiet = policy.no_prompts || unattended_automation();
    // Returns false so that a caller can report and leave in one statement. The reason is recorded
    // in both modes, quiet or not.
    const auto report_failure = [&](const QString& message) {
        outcome.reason = message;
        if (quiet) {
            std::fprintf(stderr, "Save failed: %s (%s)\n", message.toUtf8().constData(), path.toUtf8().constData());
            std::fflush(stderr);
        } else {
            show_critical_message(this, tr("Save failed"), message, QStringLiteral("saveFailedMessageBox"));
        }
        return false;
    };
    const QString extension = extension_for_path(path);
    // A PDF is saved over only through Save As, but written to any path asked for.
    if (extension.isEmpty() || (is_read_only_source_extension(extension) && !is_pdf_extension(extension))) {
        return report_failure(tr("Files of this type cannot be saved: %1").arg(QFileInfo(path).fileName()));
    }

    // A device, FIFO or folder at the path is never replaced: refused before anything is encoded.
    if (names_no_regular_file(to_filesystem_path(path))) {
        return report_failure(tr("%1 is not a regular file.").arg(QFileInfo(path).fileName()));
    }

    // Which layers the file loses.
    const Document& source = document();
    const bool tiff = is_tiff_extension(extension);
    bool layered_tiff = false;
    // An explicit layer choice for the TIFF wins. Otherwise a copy, or an export for which CMYK
    // was chosen, is written flat, and an ordinary save keeps layers exactly when a flat file
    // would lose something.
    if (tiff) {
        if (options.has_value() && options->tiff_keep_layers.has_value()) {
            layered_tiff = *options->tiff_keep_layers;
        } else if (policy.as_copy || (options.has_value() && options->export_color_chosen && options->export_cmyk)) {
            layered_tiff = false;
        } else {
            layered_tiff = flat_save_discards_layers(source);
        }
    }
    // A layered document saved as TIFF without options gets layered_tiff true, so nothing is lost
    // and no question follows. The same document saved as a copy is written flat and counts as
    // losing its layers.
    const bool loses_layers =
        tiff ? !layered_tiff && flat_save_discards_layers(source) : save_discards_layers(source, extension);
    const bool linked = is_linked_file_session(session());
    const bool pdf = is_pdf_extension(extension);

    std::optional<bool> pdf_layer_choice;
    if (loses_layers) {
        if (!pdf || linked) {
            if (!policy.flatten_confirmed && !quiet && !confirm_flatten_layers_for_save(extension)) {
                return false;
            }
        } else if (!options.has_value()) {
            // Asking is allowed only if flattening has not been confirmed and the save is not
            // quiet. Options that came with the call already contain the layer choice, which is
            // why this is reached only without them.
            pdf_layer_choice = resolve_pdf_layer_choice(false, !(policy.flatten_confirmed || quiet));
            if (!pdf_layer_choice.has_value()) {
                return false;
            }
        }
    }
    // The questions stand one after the other, and the active session is checked again between
    // them, because each box runs events. Refusing any of them ends the save.
    if (!quiet) {
        if (!same_session_active(*this, id)) {
            return false;
        }
        // Photoshop documents are the one target here that is taken to store saved channels, so
        // every other format leads to this warning when there are any.
        if (!is_photoshop_document_extension(extension) && !document().channels().empty() &&
            !warn_and_save(this, tr("Saved Channels Will Be Discarded"),
                           tr("This file format cannot store saved channels. Continue saving and discard them?"),
                           QStringLiteral("discardSavedChannelsMessageBox"), QMessageBox::Cancel)) {
            return false;
        }
        if (!same_session_active(*this, id)) {
            return false;
        }
        if ((extension == QLatin1String("ase") || extension == QLatin1String("aseprite")) &&
            layers_have_nondefault_fill_opacity(document().layers()) &&
            !warn_and_save(this, tr("Fill Opacity Will Be Discarded"),
                           tr("Aseprite files cannot store Photoshop Fill Opacity. Continue saving without Fill "
                              "Opacity?"),
                           QStringLiteral("discardFillOpacityMessageBox"), QMessageBox::Cancel)) {
            return false;
        }
        if (!same_session_active(*this, id)) {
            return false;
        }
        if (extension == QLatin1String("ora")) {
            const std::vector<ora::Loss> losses = ora::DocumentIo::lost_content(document());
            if (!losses.empty() &&
                !warn_and_save(this, tr("Some Content Will Be Baked"),
                               tr("OpenRaster keeps layers, groups, opacity and blend modes, but some of this "
                                  "document's content cannot be stored as it is. Continue saving with it baked into "
                                  "layer pixels or left out? To keep everything editable, also save a Photoshop "
                                  "document (.psd).\n\nChanged: %1.")
                                   .arg(openraster_loss_list(losses)),
                               QStringLiteral("oraLostContentMessageBox"), QMessageBox::Cancel)) {
                return false;
            }
        }
    }
    // No value means that the question did not come up, which is different from an answer of
    // false, where the user chose to save the modes as Normal.
    std::optional<bool> keep_look;
    if (!quiet) {
        const bool aseprite = extension == QLatin1String("ase") || extension == QLatin1String("aseprite");
        // Only layered targets are examined. In a flat file the blend modes are already part of
        // the resulting image, so there is nothing to lose.
        if (is_photoshop_document_extension(extension) || layered_tiff || aseprite) {
            if (!same_session_active(*this, id)) {
                return false;
            }
            const UnsupportedBlendModes found = find_unsupported_blend_modes(
                document(), aseprite ? LayeredSaveFormat::aseprite : LayeredSaveFormat::photoshop);
            if (!found.layers.empty()) {
                keep_look = ask_unsupported_blend_modes(this, extension, found);
                if (!keep_look.has_value()) {
                    return false;
                }
            }
        }
    }
    if (!same_session_active(*this, id)) {
        return false;
    }

    // The caller's options, the session and the stored defaults are merged here. The lines that
    // follow then put the answers just given on top, so this call has to come before them.
    ImageSaveOptions chosen = DocumentSaveCoordinator::effective_options(session(), path, extension, options,
                                                                         image_save_defaults_for_document());
    // An answer from the box decides. If it was not shown, as in a quiet save, the value from the
    // caller's options is used, or false when there are none.
    chosen.bake_unsupported_blend_modes =
        keep_look.value_or(options.has_value() && options->bake_unsupported_blend_modes);
    if (pdf_layer_choice.has_value()) {
        chosen.pdf_editable_layers = *pdf_layer_choice;
    }
    if (tiff) {
        // The decision made at the start is written back, so the file matches what the questions
        // about layers assumed.
        chosen.tiff_keep_layers = layered_tiff;
    }
    chosen.photoshop_cmyk_proof = false;

    bool saved_in_cmyk = false;
    // If the caller has not already chosen the color form, it follows the document's CMYK Proof
    // mode. Without proof mode or a profile the file is written in RGB.
    if (!chosen.export_color_chosen) {
        DocumentSession& active = session();
        const std::shared_ptr<const CmykWorkingSpace> space = working_cmyk_space();
        if (active.cmyk_proof && space->has_profile()) {
            // Whether a CMYK form exists can depend on layers, so the layer choices have to be
            // final by now: a flat PDF and one with editable layers may get different answers.
            const bool layered = (chosen.tiff_keep_layers.has_value() && *chosen.tiff_keep_layers) ||
                                 chosen.pdf_editable_layers;
            chosen.export_cmyk = cmyk_form_available(extension, layered);
            if (chosen.export_cmyk) {
                const QString key = cmyk_black_ink_only_settings_key(extension);
                // The stored ink choice is loaded first. The dialog can then show and change it,
                // and a quiet save uses it as it is.
                chosen.export_black_ink_only = !key.isEmpty() && app_settings().value(key, false).toBool();
                if (!quiet && !confirm_cmyk_proof_save(extension, chosen)) {
                    return false;
                }
            } else {
                chosen.export_black_ink_only = false;
            }
        } else {
            chosen.export_cmyk = false;
            chosen.export_black_ink_only = false;
        }
        if (!same_session_active(*this, id)) {
            return false;
        }
        const bool photoshop = is_photoshop_document_extension(extension);
        // In the code below mode 3 stands for RGB and 4 for CMYK. Starting from 3 means that a
        // document without proof mode is treated as RGB.
        int photoshop_mode = 3;
        QString rgb_reason;
        if (photoshop && session().cmyk_proof) {
            chosen.photoshop_cmyk_proof = true;
            psd::WriteOptions mode_options;
            mode_options.cmyk_working_space = working_cmyk_space();
            // The writer is asked in advance which mode it would use for this document, so the
            // user can be warned before anything is written and told the reason if it has to be
            // RGB.
            const psd::LayeredSaveColorMode mode =
                psd::DocumentIo::layered_save_color_mode(session().document_for_write(), std::move(mode_options));
            photoshop_mode = mode.color_mode;
            if (mode.rgb_reason != nullptr) {
                rgb_reason = QCoreApplication::translate("QObject", mode.rgb_reason);
            }
            saved_in_cmyk = photoshop_mode == 4;
        }
        // The question is about a document in proof mode that ends up in RGB. A Photoshop file
        // counts only if the writer reported mode 3, and any other format if no CMYK export was
        // set.
        const bool rgb_question_needed = !chosen.export_cmyk && (!photoshop || photoshop_mode == 3);
        DocumentSession& current = session();
        if (rgb_question_needed && current.cmyk_proof && !quiet && !policy.as_copy &&
            !current.cmyk_rgb_save_confirmed) {
            const QString upper = extension.toUpper();
            QString text;
            if (pdf) {
                text = tr("This document is in CMYK Proof mode, but a PDF with editable layers is saved in RGB. Save "
                          "it in RGB?");
            } else if (tiff) {
                text = tr("This document is in CMYK Proof mode, but a TIFF with layers is saved in RGB. Save it in "
                          "RGB?");
            } else if (photoshop) {
                text = tr("This document is in CMYK Proof mode, but this %1 file will be saved in RGB. %2 JPEG, TIFF "
                          "and flattened PDF files can always be saved in CMYK. Save it in RGB?")
                           .arg(upper, rgb_reason);
            } else {
                text = tr("This document is in CMYK Proof mode, but %1 files are saved in RGB. Only JPEG, TIFF and "
                          "flattened PDF files can be saved in CMYK. Save it in RGB?")
                           .arg(upper);
            }
            if (!warn_and_save(this, tr("Save in RGB"), text, QStringLiteral("cmykProofRgbSaveMessageBox"),
                               QMessageBox::Save)) {
                return false;
            }
            if (!same_session_active(*this, id)) {
                return false;
            }
            // The answer is kept in the session, so repeated saves of the same document in RGB do
            // not ask again. Copies are left out of the question altogether.
            session().cmyk_rgb_save_confirmed = true;
        }
    } else if (is_photoshop_document_extension(extension) && session().cmyk_proof) {
        chosen.photoshop_cmyk_proof = true;
    }

    const SaveMetadataMode metadata_mode = stored_save_metadata_mode();
    if (!same_session_active(*this, id)) {
        return false;
    }
    // This has to happen before the write because the additions go into the document itself.
    // Copies are skipped, so exporting one does not change the open document. The return value is
    // not needed; a skipped addition does not stop the save.
    if (metadata_mode == SaveMetadataMode::personal && !policy.as_copy) {
        add_personal_metadata_for_save(extension, quiet);
        if (!same_session_active(*this, id)) {
            return false;
        }
    }

    const std::optional<SaveWatermark> watermark = watermark_for_save(*this, extension, chosen, quiet);
    if (!same_session_active(*this, id)) {
        return false;
    }

    MainWindowSaveHost host(this);
    DocumentSaveCoordinator coordinator(host);
    const auto cancelled = [&policy] { return policy.cancelled && policy.cancelled(); };
    // A cancel requested during the questions is caught here, before the write starts. It is
    // reported as cancelled and not as a failure, so no error box appears.
    if (cancelled()) {
        outcome.cancelled = true;
        outcome.reason = tr("The save was cancelled; %1 was not changed.").arg(QFileInfo(path).fileName());
        return false;
    }
    std::optional<DocumentSaveResult> result;
    try {
        // The check is in force only inside this block, so code that runs after the write is no
        // longer subject to it.
        const ScopedCancelCheck cancel_scope(cancelled);
        result = coordinator.write_prepared(id, path, extension, chosen, quiet, policy.as_copy, loses_layers,
                                            metadata_mode != SaveMetadataMode::none, watermark);
    } catch (const std::exception& error) {
        // A cancel during the write arrives as an exception. It must be told apart from real
        // errors before report_failure, which would otherwise show the user a failure they asked
        // for themselves.
        if (is_cancelled_replacement(error)) {
            outcome.cancelled = true;
            outcome.reason = tr("The save was cancelled; %1 was not changed.").arg(QFileInfo(path).fileName());
            return false;
        }
        return report_failure(file_failure_text(error));
    }
    // No result means that the coordinator did not find the session any more, which is reported
    // without a message box.
    if (!result.has_value()) {
        outcome.reason = tr("The document is no longer open.");
        return false;
    }
    refresh_document_tab_titles();
    refresh_document_window_title();

    outcome.notes = result->notes;
    const QString shown = QDir::toNativeSeparators(path) + export_notes_suffix(result->notes);
    QString message;
    // The first match wins. A flattened copy is described as such even if it was also written in
    // CMYK, because it matters more to the user that the open document still has unsaved layers.
    if (result->flattened_copy) {
        if (extension == QLatin1String("svg")) {
            message = tr("Saved SVG copy %1.").arg(shown);
        } else if (pdf && chosen.pdf_editable_layers) {
            message = tr("Saved PDF copy with editable layers %1.").arg(shown);
        } else if (extension == QLatin1String("webp") && chosen.webp_animate) {
            message = tr("Saved animated WebP copy %1").arg(shown);
        } else if (extension == QLatin1String("gif") && chosen.gif_animate) {
            message = tr("Saved animated GIF copy %1").arg(shown);
        } else if (extension == QLatin1String("jxl") && chosen.jxl_animate) {
            message = tr("Saved animated JPEG XL copy %1").arg(shown);
        } else {
            message = tr("Saved flattened copy %1").arg(shown);
        }
    } else if (policy.as_copy) {
        message = tr("Saved copy %1").arg(shown);
    } else if (saved_in_cmyk || chosen.export_cmyk) {
        message = tr("Saved %1 in CMYK").arg(shown);
    } else {
        message = tr("Saved %1").arg(shown);
    }
    statusBar()->showMessage(message);
    // Notes about what became images or was simplified are shown in a dialog of their own, but
    // only for a PDF with editable layers and with someone there to read them.
    if (pdf && chosen.pdf_editable_layers && !quiet && !unattended_automation()) {
        show_pdf_export_notes(this, result->notes);
    }
    // Reached only after a successful write, so the event does not fire for a cancelled or failed
    // save.
    fire_theme_event(ThemeSoundEvent::SaveDone);
    return true;
}

}  // namespace velmor::ui
