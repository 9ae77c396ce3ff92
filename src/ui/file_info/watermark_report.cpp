/*
 * Builds the rows of a watermark report and, for a save, a flattened copy of the document that
 * carries a mark. scan_watermarks runs the pattern scan, then the TrustMark scan if its models are
 * present, and hands both results with the metadata items to watermark_checks, which turns them
 * into rows without touching pixels. A skipped TrustMark scan leaves its result and its error
 * empty, and watermark_checks then asks the runtime and model checks for the reason.
 * watermarked_save_document scans its own flattened pixels before embedding, so an image that
 * already carries the same text is not marked again.
 */
#include "ui/file_info/watermark_report.h"

#include "ui/export/export_images.h"
#include "ui/render/image_conversion.h"

#include <QCoreApplication>
#include <QStringList>

#include <exception>

namespace velmor::ui {

namespace {

// The report is a plain struct without a tr of its own, so the translation context is spelled out
// here.
QString tr(const char* text) { return QCoreApplication::translate("WatermarkScanReport", text); }

// The length is passed along because a string_view need not end in a null character.
QString from_view(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void note(std::vector<std::string>* notes, const char* text) {
    if (notes != nullptr) {
        notes->emplace_back(text);
    }
}

}  // namespace

// A declaration in the metadata counts as much as a mark read from the pixels, since both are rows
// with the found status. An empty list gives false.
bool WatermarkScanReport::any_found() const noexcept {
    for (const WatermarkCheck& check : checks) {
        if (check.status == WatermarkCheckStatus::found) {
            return true;
        }
    }
    return false;
}

QString watermark_check_status_text(WatermarkCheckStatus status) {
    switch (status) {
    case WatermarkCheckStatus::found: return tr("Found");
    case WatermarkCheckStatus::not_found: return tr("Not found");
    default: return tr("Not checked");
    }
}

QString watermark_check_status_token(WatermarkCheckStatus status) {
    switch (status) {
    case WatermarkCheckStatus::found: return QStringLiteral("found");
    case WatermarkCheckStatus::not_found: return QStringLiteral("notFound");
    default: return QStringLiteral("notChecked");
    }
}

QString watermark_scan_limits_note() {
    return tr("Some watermarks, such as Google SynthID and Digimarc, can only be read with their owners' tools, so "
              "no scan here can find them. Not found means only that none of the kinds above was found.");
}

// Each kind gets its row whatever the outcome, in a fixed order: the known patterns in table
// order, then Q, P and C, then the declared row. The order of the matches or marks passed in does
// not affect it.
std::vector<WatermarkCheck> watermark_checks(const InvisibleWatermarkScan& invisible,
                                             const std::optional<ai::TrustMarkScan>& trustmark,
                                             const std::string& trustmark_error,
                                             const std::vector<FileInfoObserved>& observed) {
    std::vector<WatermarkCheck> checks;
    for (const KnownInvisibleWatermark& known : known_invisible_watermarks()) {
        WatermarkCheck check;
        check.id = from_view(known.id);
        check.name = from_view(known.name);
        if (invisible.scanned) {
            check.status = WatermarkCheckStatus::not_found;
            for (const InvisibleWatermarkMatch& match : invisible.matches) {
                if (match.id == known.id) {
                    check.status = WatermarkCheckStatus::found;
                    check.match = match;
                    // With 48 bits of which 3 differ, this reads "45 of 48 bits match."
                    check.detail = tr("%1 of %2 bits match.").arg(match.bits - match.differing_bits).arg(match.bits);
                    break;
                }
            }
        } else {
            check.reason = QStringLiteral("imageTooSmall");
            check.detail = tr("The image is under 256 x 256 pixels, too small to carry this mark.");
        }
        checks.push_back(std::move(check));
    }
    for (const ai::TrustMarkVariant variant : {ai::TrustMarkVariant::q, ai::TrustMarkVariant::p, ai::TrustMarkVariant::c}) {
        const QString letter = from_view(ai::trustmark_variant_name(variant));
        WatermarkCheck check;
        check.id = QStringLiteral("trustmark") + letter;
        check.name = QStringLiteral("Adobe TrustMark ") + letter;
        // The order of these branches matters. A scan that ran decides between found and not
        // found. Next comes the text of a thrown error, then a scan that returned without running
        // although runtime and models are there, which shows its own reason. The last two branches
        // name what is missing.
        if (trustmark && trustmark->ran) {
            check.status = WatermarkCheckStatus::not_found;
            for (const ai::TrustMarkMark& mark : trustmark->marks) {
                if (mark.variant == variant) {
                    check.status = WatermarkCheckStatus::found;
                    check.mark = mark;
                    // A mark without text is shown by its id, unquoted, so the reader can tell it
                    // from a payload text.
                    const QString carried = mark.text.empty()
                                                ? QString::fromStdString(mark.id)
                                                : QStringLiteral("\u201c%1\u201d").arg(QString::fromStdString(mark.text));
                    // The three strings go into one arg call, which replaces all places in a
                    // single pass. With chained calls a payload text such as "%2" would itself be
                    // taken for a place to fill.
                    check.detail = tr("Carries %1 (%2), confidence %3.")
                                       .arg(carried, from_view(trustmark::schema_name(mark.schema)),
                                            QString::number(static_cast<double>(mark.confidence), 'f', 1));
                    break;
                }
            }
        } else if (!trustmark_error.empty()) {
            check.reason = QStringLiteral("failed");
            check.detail = tr("TrustMark could not run: %1").arg(QString::fromStdString(trustmark_error));
        } else if (ai::trustmark_runtime_available() && ai::trustmark_models_available()) {
            check.reason = QStringLiteral("failed");
            check.detail = tr("TrustMark could not run: %1")
                               .arg(trustmark ? QString::fromStdString(trustmark->reason) : QString());
        } else if (ai::trustmark_runtime_available()) {
            check.reason = QStringLiteral("modelsNotDownloaded");
            check.detail = tr("The watermark models are not downloaded.");
        } else {
            check.reason = QStringLiteral("notSupported");
            check.detail = tr("This version of Velmor cannot read TrustMark watermarks.");
        }
        checks.push_back(std::move(check));
    }
    WatermarkCheck declared;
    declared.id = QStringLiteral("c2paDeclared");
    declared.name = tr("Declared in C2PA metadata");
    // Reading the metadata items needs no model and no minimum size, so this row is never left as
    // not checked.
    declared.status = WatermarkCheckStatus::not_found;
    QStringList texts;
    for (const FileInfoObserved& item : observed) {
        if (item.privacy == MetadataPrivacy::watermark) {
            declared.declarations.push_back(item.value);
            texts.append(QString::fromStdString(item.value));
        }
    }
    if (!declared.declarations.empty()) {
        declared.status = WatermarkCheckStatus::found;
        declared.detail = texts.join(QStringLiteral("; "));
    }
    checks.push_back(std::move(declared));
    return checks;
}

WatermarkScanReport scan_watermarks(const PixelBuffer& pixels, const std::vector<FileInfoObserved>& observed,
                                    ai::InferenceCancel* cancel) {
    WatermarkScanReport report;
    report.invisible = scan_invisible_watermarks(pixels);
    // Without the models the scan is not tried, and the empty result and error lead
    // watermark_checks to its "modelsNotDownloaded" or "notSupported" row.
    if (ai::trustmark_models_available()) {
        try {
            report.trustmark = ai::scan_trustmark(pixels, cancel);
        } catch (const ai::InferenceCancelled&) {
            // This handler stands before the general one so that a cancellation leaves the
            // function instead of being reported as a failed scan.
            throw;
        } catch (const std::exception& error) {
            report.trustmark_error = error.what();
            if (report.trustmark_error.empty()) {
                report.trustmark_error = "unknown error";
            }
        }
    }
    report.checks = watermark_checks(report.invisible, report.trustmark, report.trustmark_error, observed);
    return report;
}

bool save_format_takes_watermark(const Document& document, const QString& extension, bool tiff_keeps_layers,
                                 bool animated) {
    if (animated || document.color_state().depth != BitDepth::u8 || document.palette_editing() ||
        document.indexed_palette()) {
        return false;
    }
    // The extension is compared without a leading dot: "PNG" matches after lowering, ".png" does
    // not.
    const QString ext = extension.toLower();
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) {
        // Only a flattened TIFF qualifies, because the mark goes into one flat image and not into
        // separate layers.
        return !tiff_keeps_layers;
    }
    for (const char* flat : {"png", "jpg", "jpeg", "jpe", "webp", "bmp", "jxl", "avif"}) {
        if (ext == QLatin1String(flat)) {
            return true;
        }
    }
    return false;
}

std::optional<Document> watermarked_save_document(const Document& document, const SaveWatermark& watermark,
                                                  bool keep_alpha, std::vector<std::string>* notes) {
    // Both sides must reach 128 pixels, so 127 x 4000 is refused while 128 x 128 goes on.
    if (document.width() < 128 || document.height() < 128) {
        note(notes, "No invisible watermark was added: the image is too small.");
        return std::nullopt;
    }
    if (!ai::trustmark_models_available()) {
        note(notes, "No invisible watermark was added: the watermark models are not downloaded.");
        return std::nullopt;
    }
    // From here on the work is done on this flattened buffer. The caller's document stays as it
    // was, even if the model run fails halfway.
    PixelBuffer pixels = pixels_from_image_rgba(flat_export_qimage(document, keep_alpha));
    if (pixels.empty()) {
        return std::nullopt;
    }
    try {
        const ai::TrustMarkScan scan = ai::scan_trustmark(pixels, nullptr);
        // Only a Q mark with the same text stops the save from adding one, as Q is the variant
        // embedded below. A P or C mark, or a Q mark with another text, does not.
        for (const ai::TrustMarkMark& mark : scan.marks) {
            // An empty text is a random id, which another random id must not stand for.
            if (mark.variant == ai::TrustMarkVariant::q && !watermark.text.empty() && mark.text == watermark.text) {
                note(notes, "The image already carries your invisible watermark.");
                return std::nullopt;
            }
        }
        // Writes the mark into pixels in place, so it has to come after the scan and before the
        // buffer is moved into the layer.
        ai::embed_trustmark_q(pixels, watermark.packet, watermark.strength, nullptr);
    } catch (const std::exception&) {
        note(notes, "No invisible watermark was added: TrustMark could not run.");
        return std::nullopt;
    }
    // Starting from a copy lets the result keep the document's other properties while its layers
    // are replaced. The active layer is cleared together with them, since it would otherwise name
    // a layer that is gone, and is then set to the new one.
    Document copy = document;
    copy.layers().clear();
    copy.clear_active_layer();
    Layer* layer = copy.add_pixel_layer("Watermarked", std::move(pixels));
    copy.set_active_layer(layer->id());
    note(notes, "Added your invisible watermark.");
    return copy;
}

}  // namespace velmor::ui
