/*
 * Counts a document's smart object layers and, depending on a stored preference or the user's
 * answer, turns them into pixel layers. A document without such layers is left alone before the
 * preference is even read. Conversion has two stages: the layer tree is walked and stripped while
 * the source uuids are collected, then those sources leave the document's store along with the
 * blocks this empties.
 */
#include "ui/window/open/af_image_layers.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <string_view>

#include "core/model/smart_object_placement.h"
#include "core/model/smart_object_store.h"
#include "ui/dialogs/dialog_utils.h"
#include "ui/shell/preferences.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

constexpr const char* kAfImageLayersKey = "imports/afImageLayers";

// A key that was never written reads as "ask". Callers compare only with "smart" and "pixel", so
// an unknown value asks as well.
[[nodiscard]] QString stored_af_image_layers_choice() {
    return app_settings().value(QLatin1String(kAfImageLayersKey), QStringLiteral("ask")).toString();
}

}  // namespace

// A group counts by its contents and not for itself: a group with two smart objects and one pixel
// layer adds 2.
std::uint64_t count_smart_object_layers(const std::vector<Layer>& layers) {
    std::uint64_t count = 0;
    for (const Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            count += count_smart_object_layers(layer.children());
        } else if (layer_is_smart_object(layer)) {
            ++count;
        }
    }
    return count;
}

void strip_smart_object_layers(Document& document, std::vector<Layer>& layers, std::vector<std::string>& source_uuids) {
    for (Layer& layer : layers) {
        if (layer.kind() == LayerKind::group) {
            strip_smart_object_layers(document, layer.children(), source_uuids);
        } else if (layer_is_smart_object(layer)) {
            // The uuid is read before the strip, which takes the smart object data off the layer.
            // Layers that share a source each add its uuid, so the list can hold duplicates.
            source_uuids.push_back(smart_object_source_uuid(layer));
            strip_layer_smart_object_data(document, layer);
        }
    }
}

bool is_affinity_document_path(const QString& path) {
    // suffix() is the part after the last dot, so "Photo.AF" matches once lowered, while
    // "photo.af.zip" yields "zip" and does not.
    const QString extension = QFileInfo(path).suffix().toLower();
    return extension == QLatin1String("af") || extension == QLatin1String("afphoto") ||
           extension == QLatin1String("afpub") || extension == QLatin1String("afdesign");
}

// Tells whether maybe_convert_af_image_layers would ask about this document, without asking. It
// has to follow the same rules as that method; a fixed preference answers before the tree is
// walked.
bool MainWindow::af_image_layers_question_pending(const Document& document) const {
    const QString choice = stored_af_image_layers_choice();
    if (choice == QLatin1String("smart") || choice == QLatin1String("pixel")) {
        return false;
    }
    return count_smart_object_layers(document.layers()) > 0;
}

bool MainWindow::ask_af_image_layers_conversion(std::uint64_t count) {
    QMessageBox box(this);
    box.setObjectName(QStringLiteral("afImageLayersMessageBox"));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(tr("Affinity Image Layers"));
    // The plural form takes an int, so the 64-bit count is capped at 1u << 30 (1073741824), which
    // fits.
    box.setText(tr("This document places %n image file(s) as Affinity \"Image\" layers.", nullptr,
                   static_cast<int>(std::min<std::uint64_t>(count, 1u << 30))));
    box.setInformativeText(
        tr("Keep them as embedded smart objects? Each keeps its full-resolution original file for re-editing and "
           "PSD export. Converting to regular pixel layers keeps only the pixels at their placed size, which uses "
           "less memory but discards the originals."));
    QPushButton* keep = box.addButton(tr("Keep as Smart Objects"), QMessageBox::AcceptRole);
    keep->setObjectName(QStringLiteral("afImageLayersKeepButton"));
    QPushButton* convert = box.addButton(tr("Convert to Pixel Layers"), QMessageBox::DestructiveRole);
    convert->setObjectName(QStringLiteral("afImageLayersConvertButton"));
    box.setDefaultButton(keep);
    auto* remember = new QCheckBox(tr("Remember this choice"), &box);
    remember->setObjectName(QStringLiteral("afImageLayersRememberCheck"));
    box.setCheckBox(remember);
    (void)exec_dialog(box);
    const QAbstractButton* clicked = box.clickedButton();
    // Returning here also skips the remember box, so a question without an answer leaves the
    // preference as it was.
    if (clicked == nullptr) {
        return false;  // not shown (unattended) or closed without an answer
    }
    const bool converts = clicked == convert;
    if (remember->isChecked()) {
        app_settings().setValue(QLatin1String(kAfImageLayersKey),
                                converts ? QStringLiteral("pixel") : QStringLiteral("smart"));
    }
    return converts;
}

void MainWindow::maybe_convert_af_image_layers(Document& document) {
    const std::uint64_t count = count_smart_object_layers(document.layers());
    if (count == 0) {
        return;
    }
    const QString choice = stored_af_image_layers_choice();
    if (choice == QLatin1String("smart")) {
        return;
    }
    if (choice == QLatin1String("pixel") || ask_af_image_layers_conversion(count)) {
        convert_af_image_layers(document);
    }
}

void MainWindow::convert_af_image_layers(Document& document) {
    std::vector<std::string> uuids;
    // The layers are stripped first, so the smart object data in the tree is gone before the
    // sources it named are removed.
    strip_smart_object_layers(document, document.layers(), uuids);
    SmartObjectStore& store = document.metadata().smart_object_store;
    for (const std::string& uuid : uuids) {
        // An empty uuid names no source to remove. For a duplicate, the second remove finds the
        // source already gone, and its result is ignored.
        if (!uuid.empty()) {
            (void)store.remove(uuid);
        }
    }
    // Blocks this emptied go; a block still carrying data of its own stays.
    std::erase_if(store.blocks, [](const SmartObjectLinkBlock& block) {
        return block.sources.empty() && !block.opaque && block.bytes == nullptr;
    });
}

}  // namespace velmor::ui
