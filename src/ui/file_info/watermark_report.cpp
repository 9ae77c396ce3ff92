#include "ui/file_info/watermark_report.h"

#include "ai/inference.h"

#include <QCoreApplication>

namespace velmor::ai {

QString trustmark_variant_name(std::uint8_t variant) {
    switch (variant) {
    case 1: return QStringLiteral("P");
    case 2: return QStringLiteral("C");
    default: return QStringLiteral("Q");
    }
}

}  // namespace velmor::ai

namespace velmor::trustmark {

QString schema_name(std::uint8_t schema) {
    switch (schema) {
    case 0: return QStringLiteral("BCH_SUPER");
    case 2: return QStringLiteral("BCH_4");
    case 3: return QStringLiteral("BCH_3");
    default: return QStringLiteral("BCH_5");
    }
}

}  // namespace velmor::trustmark

namespace velmor::ui {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("WatermarkScanReport", text);
}

}  // namespace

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

std::vector<WatermarkCheck> watermark_checks(const InvisibleWatermarkScan& /*invisible*/,
                                             const std::optional<ai::TrustMarkScan>& trustmark,
                                             const std::string& trustmark_error,
                                             const std::vector<FileInfoObserved>& observed) {
    std::vector<WatermarkCheck> checks;
    for (const std::uint8_t variant : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        const QString letter = ai::trustmark_variant_name(variant);
        WatermarkCheck check;
        check.id = QStringLiteral("trustmark") + letter;
        check.name = QStringLiteral("Adobe TrustMark ") + letter;
        if (trustmark && trustmark->ran) {
            check.status = WatermarkCheckStatus::not_found;
            for (const ai::TrustMarkMark& mark : trustmark->marks) {
                if (mark.variant == variant) {
                    check.status = WatermarkCheckStatus::found;
                    check.detail = tr("Carries %1 (%2).")
                                       .arg(mark.text.empty() ? QString::fromStdString(mark.payload)
                                                              : QStringLiteral("\u201c%1\u201d")
                                                                    .arg(QString::fromStdString(mark.text)),
                                            trustmark::schema_name(mark.schema));
                    break;
                }
            }
        } else if (!trustmark_error.empty()) {
            check.reason = QStringLiteral("failed");
            check.detail = tr("TrustMark could not run: %1").arg(QString::fromStdString(trustmark_error));
        } else if (ai::trustmark_runtime_available() && !ai::trustmark_models_available()) {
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

WatermarkScanReport scan_watermarks(const PixelBuffer& /*pixels*/, const std::vector<FileInfoObserved>& observed) {
    // No pixel decoder is built yet: the invisible scan stays unmade and
    // TrustMark is not attempted without its models.
    WatermarkScanReport report;
    report.checks = watermark_checks(report.invisible, report.trustmark, report.trustmark_error, observed);
    return report;
}

}  // namespace velmor::ui
