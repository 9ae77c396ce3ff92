// The document members for invisible watermarks: the scan of the flattened
// image for every known kind, and a TrustMark mark embedded into the active
// pixel layer. Every check of addInvisibleWatermark runs before the run's
// undo step, so a refusal leaves none.

#include "scripting/objects/script_document_object.h"

#include <QJSEngine>
#include <QJSValueIterator>

#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include "ai/inference.h"
#include "ai/trustmark.h"
#include "ai/trustmark_model.h"
#include "ai/watermark_detection.h"
#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/layer_locks.h"
#include "render/compositor.h"
#include "scripting/objects/script_objects_p.h"
#include "scripting/script_engine_host.h"
#include "ui/dialogs/invisible_watermark_dialog.h"
#include "ui/file_info/watermark_report.h"
#include "ui/shell/hex_digits.h"

namespace velmor::ui {
namespace {

using script_objects::ApiCall;
using script_objects::host_text;

// A string_view need not end in a zero byte, so its length is passed along with the pointer.
QString utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Used both for the matches list of scanForWatermarks and for the match of a single check, so a
// property added here appears in both places.
QJSValue match_value(QJSEngine& engine, const InvisibleWatermarkMatch& match) {
    QJSValue value = engine.newObject();
    value.setProperty(QStringLiteral("id"), utf8(match.id));
    value.setProperty(QStringLiteral("name"), utf8(match.name));
    value.setProperty(QStringLiteral("bits"), match.bits);
    value.setProperty(QStringLiteral("differingBits"), match.differing_bits);
    value.setProperty(QStringLiteral("redBlueSwapped"), match.red_blue_swapped);
    return value;
}

// Also shared by two places, the trustmark.marks list and check_value. The bits become text in
// their stored order, any nonzero byte counting as 1, so the bytes 1, 0, 1 give "101".
QJSValue mark_value(QJSEngine& engine, const ai::TrustMarkMark& mark) {
    QString bits;
    bits.reserve(static_cast<qsizetype>(mark.bits.size()));
    for (const std::uint8_t bit : mark.bits) {
        bits += bit != 0 ? QLatin1Char('1') : QLatin1Char('0');
    }
    QJSValue value = engine.newObject();
    value.setProperty(QStringLiteral("variant"), utf8(ai::trustmark_variant_name(mark.variant)));
    value.setProperty(QStringLiteral("schema"), utf8(trustmark::schema_name(mark.schema)));
    value.setProperty(QStringLiteral("text"), QString::fromStdString(mark.text));
    value.setProperty(QStringLiteral("id"), QString::fromStdString(mark.id));
    value.setProperty(QStringLiteral("bits"), bits);
    value.setProperty(QStringLiteral("correctedBits"), mark.corrected_bits);
    value.setProperty(QStringLiteral("confidence"), static_cast<double>(mark.confidence));
    return value;
}

// match and mark are set only when the check carries them. Otherwise the property does not exist
// and reads as undefined in the script, which is how a script can tell.
QJSValue check_value(QJSEngine& engine, const WatermarkCheck& check) {
    QJSValue value = engine.newObject();
    value.setProperty(QStringLiteral("id"), check.id);
    value.setProperty(QStringLiteral("name"), check.name);
    value.setProperty(QStringLiteral("status"), watermark_check_status_token(check.status));
    value.setProperty(QStringLiteral("reason"), check.reason);
    value.setProperty(QStringLiteral("detail"), check.detail);
    if (check.match) {
        value.setProperty(QStringLiteral("match"), match_value(engine, *check.match));
    }
    if (check.mark) {
        value.setProperty(QStringLiteral("mark"), mark_value(engine, *check.mark));
    }
    // The declarations list belongs to this one check. Here it is set even when there is nothing
    // in it, as an empty array, while every other check has no such property.
    if (check.id == QLatin1String("c2paDeclared")) {
        QJSValue list = engine.newArray(static_cast<uint>(check.declarations.size()));
        for (std::size_t i = 0; i < check.declarations.size(); ++i) {
            list.setProperty(static_cast<quint32>(i), QString::fromStdString(check.declarations[i]));
        }
        value.setProperty(QStringLiteral("declarations"), list);
    }
    return value;
}

}  // namespace

// Works on a flattened copy and reads the document without changing it. The same report feeds
// three parts of the result: the matches, the TrustMark marks and the list of checks.
QJSValue ScriptDocumentObject::scanForWatermarks() {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        QJSEngine* engine = host_.engine();
        if (engine == nullptr) {
            return QJSValue();
        }
        // Made before the document is looked up, so a missing document gives an empty object,
        // whereas a missing engine gives undefined.
        QJSValue result = engine->newObject();
        const Document* document = read_document();
        if (document == nullptr) {
            return result;
        }
        // Reported beside the marks, so that a script can tell an empty marks list with the models
        // present from one without them.
        const bool available = ai::trustmark_models_available();
        const PixelBuffer pixels = Compositor{}.flatten_rgb8(*document, nullptr);
        const WatermarkScanReport report = scan_watermarks(pixels, document->file_info().observed, nullptr);
        // A TrustMark failure fails the whole call: matches that the other detectors may have
        // found are not returned either.
        if (!report.trustmark_error.empty()) {
            host_.throw_js_error(host_text("TrustMark could not run: %1").arg(utf8(report.trustmark_error)));
            return QJSValue();
        }
        result.setProperty(QStringLiteral("scanned"), report.invisible.scanned);
        QJSValue matches = engine->newArray(static_cast<uint>(report.invisible.matches.size()));
        for (std::size_t i = 0; i < report.invisible.matches.size(); ++i) {
            matches.setProperty(static_cast<quint32>(i), match_value(*engine, report.invisible.matches[i]));
        }
        result.setProperty(QStringLiteral("matches"), matches);
        QJSValue trustmark = engine->newObject();
        trustmark.setProperty(QStringLiteral("available"), available);
        // The TrustMark part of the report is optional. Counting it as 0 when absent keeps the
        // loop below from touching it, and the script still gets an array.
        const std::size_t mark_count = report.trustmark ? report.trustmark->marks.size() : 0;
        QJSValue marks = engine->newArray(static_cast<uint>(mark_count));
        for (std::size_t i = 0; i < mark_count; ++i) {
            marks.setProperty(static_cast<quint32>(i), mark_value(*engine, report.trustmark->marks[i]));
        }
        trustmark.setProperty(QStringLiteral("marks"), marks);
        result.setProperty(QStringLiteral("trustmark"), trustmark);
        QJSValue checks = engine->newArray(static_cast<uint>(report.checks.size()));
        for (std::size_t i = 0; i < report.checks.size(); ++i) {
            checks.setProperty(static_cast<quint32>(i), check_value(*engine, report.checks[i]));
        }
        result.setProperty(QStringLiteral("checks"), checks);
        return result;
    });
}

// The work runs in a fixed order: read the options, build the payload bits, check models, document
// and layer, embed the mark into a separate pixel buffer, and only then ask for the writable
// document and store the pixels.
QJSValue ScriptDocumentObject::addInvisibleWatermark(const QJSValue& options) {
    ApiCall call(host_);
    return script_objects::guarded(host_, [&]() -> QJSValue {
        // Without options these values stand: schema BCH_5, strength 1 and, as text and id are
        // both empty, a random id.
        trustmark::Schema schema = trustmark::Schema::BCH_5;
        float strength = 1.0F;
        QString text;
        QString id;
        // Only undefined means no options. Null is not an object and is refused.
        if (!options.isUndefined()) {
            if (!options.isObject() || options.isArray()) {
                host_.throw_js_error(
                    host_text("addInvisibleWatermark options must be an object such as {text: \"Velmor\"}."));
                return QJSValue();
            }
            QJSValueIterator it(options);
            while (it.hasNext()) {
                it.next();
                const QString key = it.name();
                const QJSValue value = it.value();
                // The kind of the value is part of each condition, so a known key with a value of
                // another kind matches no branch and ends in the last else.
                if ((key == QLatin1String("text") || key == QLatin1String("id")) && value.isString()) {
                    (key == QLatin1String("text") ? text : id) = value.toString();
                } else if (key == QLatin1String("schema") && value.isString()) {
                    const std::optional<trustmark::Schema> named =
                        trustmark::schema_from_name(value.toString().toStdString());
                    if (!named) {
                        host_.throw_js_error(
                            host_text("addInvisibleWatermark: unknown schema %1.").arg(value.toString()));
                        return QJSValue();
                    }
                    schema = *named;
                } else if (key == QLatin1String("strength") && value.isNumber()) {
                    const double number = value.toNumber();
                    // Written as a negated range so that NaN is refused: both comparisons are
                    // false for it, and the negation makes the test true. The limits 0.1 and 2
                    // themselves are accepted.
                    if (!(number >= 0.1 && number <= 2.0)) {
                        host_.throw_js_error(host_text("addInvisibleWatermark: strength must be between 0.1 and 2."));
                        return QJSValue();
                    }
                    strength = static_cast<float>(number);
                } else {
                    host_.throw_js_error(host_text("addInvisibleWatermark: unknown option %1.").arg(key));
                    return QJSValue();
                }
            }
        }
        // An empty string counts as not given, so {text: "", id: "2A"} uses the id.
        if (!text.isEmpty() && !id.isEmpty()) {
            host_.throw_js_error(host_text("addInvisibleWatermark takes text or id, not both."));
            return QJSValue();
        }
        // Allows the characters from space (32) to tilde (126). Each of them is one byte in UTF-8,
        // so the character count compared with the capacity below equals the byte count handed to
        // text_to_bits.
        for (const QChar c : text) {
            if (c.unicode() < 32 || c.unicode() > 126) {
                host_.throw_js_error(host_text("addInvisibleWatermark: text must be printable ASCII."));
                return QJSValue();
            }
        }
        // The capacity depends on the schema, and keys can come in any order, so the length can be
        // judged only after the loop over the options has ended.
        const int capacity = trustmark::schema_text_capacity(schema);
        const QString schema_text = utf8(trustmark::schema_name(schema));
        if (text.size() > capacity) {
            host_.throw_js_error(host_text("addInvisibleWatermark: %1 holds at most %2 characters.")
                                     .arg(schema_text)
                                     .arg(capacity));
            return QJSValue();
        }
        const int data_bits = trustmark::schema_data_bits(schema);
        trustmark::Bits payload;
        if (!text.isEmpty()) {
            payload = trustmark::text_to_bits(text.toStdString());
        } else if (!id.isEmpty()) {
            QString digits = id;
            if (digits.startsWith(QLatin1String("0x")) || digits.startsWith(QLatin1String("0X"))) {
                digits.remove(0, 2);
            }
            for (const QChar c : digits) {
                const std::optional<int> digit = hex_digit_value(c);
                if (!digit) {
                    host_.throw_js_error(host_text("addInvisibleWatermark: id must be hexadecimal."));
                    return QJSValue();
                }
                // Each hexadecimal digit adds four bits, the highest first: A is 1010 and is
                // appended as 1, 0, 1, 0.
                for (int shift = 3; shift >= 0; --shift) {
                    payload.push_back(static_cast<std::uint8_t>((*digit >> shift) & 1));
                }
            }
            // The limit is data_bits rounded up to whole hexadecimal digits. With 61 data bits,
            // for example, (61 + 3) / 4 * 4 is 64, so 16 digits are accepted and a 17th is
            // refused.
            if (static_cast<int>(payload.size()) > (data_bits + 3) / 4 * 4) {
                host_.throw_js_error(host_text("addInvisibleWatermark: the id is longer than %1 bits.").arg(data_bits));
                return QJSValue();
            }
        } else {
            payload = random_watermark_id_bits(data_bits);
        }
        // Brings every payload to exactly data_bits. A shorter one gets zeros at its end, so the
        // id "A" becomes 1010 followed by zeros, and bits past data_bits are cut off.
        payload.resize(static_cast<std::size_t>(data_bits), 0);
        // Tested after the options, so a script with a faulty option hears about that first,
        // whether or not the models are there.
        if (!ai::trustmark_models_available()) {
            host_.throw_js_error(
                host_text("The watermark models are not downloaded; call app.downloadWatermarkModels() first."));
            return QJSValue();
        }
        const Document* document = read_document();
        if (document == nullptr) {
            return QJSValue();
        }
        const std::optional<std::uint64_t> active = document->active_layer_id();
        const Layer* layer = active ? document->find_layer(*active) : nullptr;
        if (document->format().depth != BitDepth::u8) {
            host_.throw_js_error(host_text("addInvisibleWatermark needs an 8-bit document."));
            return QJSValue();
        }
        // The order of these tests matters. The layer is used only once it is known not to be
        // null, and a layer that is not null implies that active holds an id, which the lock test
        // then reads.
        if (layer == nullptr || layer->kind() != LayerKind::pixel || layer->pixels().empty() ||
            layer_effectively_locks_image_pixels(document->layers(), *active)) {
            host_.throw_js_error(host_text("addInvisibleWatermark needs an unlocked pixel layer."));
            return QJSValue();
        }
        const Rect bounds = layer->bounds();
        // The bounds must match the image exactly: in an 800 by 600 document only a layer at 0, 0
        // of 800 by 600 passes. One shifted by a single pixel, or larger than the image, is
        // refused.
        if (bounds.x != 0 || bounds.y != 0 || bounds.width != document->width() ||
            bounds.height != document->height()) {
            host_.throw_js_error(host_text("addInvisibleWatermark needs a layer that fills the whole image."));
            return QJSValue();
        }
        // The mark goes into this buffer, and the layer gets it only through set_pixels below. If
        // encoding or embedding throws, the call ends before write_document has been reached.
        PixelBuffer marked = layer->pixels();
        try {
            const trustmark::Packet packet = trustmark::encode_packet(payload, schema);
            ai::embed_trustmark_q(marked, packet, strength, nullptr);
        } catch (const std::exception& failure) {
            host_.throw_js_error(host_text("The watermark could not be added: %1").arg(QString::fromUtf8(failure.what())));
            return QJSValue();
        }
        Document* writable = write_document();
        if (writable == nullptr) {
            return QJSValue();
        }
        // The layer pointer used for the checks is const and came from the document opened for
        // reading, so the target is looked up again by id in the writable one.
        if (Layer* target = writable->find_layer(*active)) {
            target->set_pixels(std::move(marked));
        }
        QJSEngine* engine = host_.engine();
        // The engine is needed only to build the result. At this point the pixels have already
        // been handed to the layer, so undefined from here does not mean that the document is
        // unchanged.
        if (engine == nullptr) {
            return QJSValue();
        }
        QJSValue result = engine->newObject();
        result.setProperty(QStringLiteral("schema"), schema_text);
        result.setProperty(QStringLiteral("text"), text);
        // Made from the payload as embedded, after padding or cutting, so it can differ from the
        // id the script passed. It is also how a script learns a random id, and it is filled in
        // for text marks as well.
        result.setProperty(QStringLiteral("id"), QString::fromStdString(trustmark::bits_to_hex(payload)));
        return result;
    });
}

}  // namespace velmor::ui
