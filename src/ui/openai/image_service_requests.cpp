/*
 * Builds the JSON and multipart bodies for the image service and turns its replies into images,
 * text, model ids and messages for the user. The functions keep no state between calls, so the
 * client can run the builders on a worker thread and the parsers on the GUI thread. Parsers report
 * trouble through an optional message pointer that is written on failure and left alone on
 * success, so callers start with an empty string. The two error functions take the same body and
 * status and test their shared cases in the same order.
 */
#include "ui/openai/image_service_requests.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cstring>

namespace velmor::ui::openai {

// Converted with fromLatin1 when sent, so the text has to stay plain ASCII; other characters would
// arrive garbled.
const char* const kDescribeInstructions =
    "Describe this image in detail and accurately. Cover the overall scene and setting; each person (apparent age "
    "range, build, hair, clothing, pose, expression and what they are doing, without guessing who they are); the "
    "objects and where they are; any readable text, quoted exactly; the lighting and colors; and the photographic "
    "or artistic style. Describe only what is visible. Write plain prose in English.";

namespace {

constexpr const char* kContext = "velmor::ui::OpenAiImagesDialog";
constexpr const char* kKeysPage = "https://platform.openai.com/api-keys";
constexpr const char* kBillingPage = "https://platform.openai.com/settings/organization/billing/overview";
constexpr const char* kLimitsPage = "https://platform.openai.com/settings/organization/limits";
constexpr const char* kOrganizationPage = "https://platform.openai.com/settings/organization/general";

QString tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// Accepts null, so a caller that does not need the reason can leave the pointer out.
void fail(QString* error, const QString& message) {
    if (error != nullptr) {
        *error = message;
    }
}

struct ApiError {
    QString message;
    QString code;
    QString type;
};

// A body that is not JSON, or has no "error" object, gives three empty strings. Callers then
// decide by the HTTP status alone, as with an HTML page from a proxy.
ApiError parse_api_error(const QByteArray& body) {
    const QJsonValue error = QJsonDocument::fromJson(body).object().value(QStringLiteral("error"));
    ApiError parsed;
    if (!error.isObject()) {
        return parsed;
    }
    const QJsonObject object = error.toObject();
    parsed.message = object.value(QStringLiteral("message")).toString().trimmed();
    parsed.code = object.value(QStringLiteral("code")).toString();
    parsed.type = object.value(QStringLiteral("type")).toString();
    return parsed;
}

// The fragment "verif" matches "verify", "verified" and "verification" alike. Status 403 is
// required as well, so the word in another error does not count.
bool needs_verification(const ApiError& error, int status) {
    return status == 403 && error.message.contains(QLatin1String("verif"), Qt::CaseInsensitive);
}

// Writes root on success only. Valid JSON whose top level is an array is refused too, since the
// parsers look up named members.
bool read_root(const QByteArray& body, QJsonObject* root, QString* error) {
    QJsonParseError parse_error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        fail(error, unreadable_reply_message());
        return false;
    }
    *root = document.object();
    return true;
}

QByteArray form_field(const QByteArray& boundary, const QByteArray& name, const QByteArray& value) {
    // The doubled line break ends the part's headers. The final one belongs to the next boundary
    // line and is not part of the value.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

QByteArray file_part(const QByteArray& boundary, const QByteArray& name, const QByteArray& file_name,
                     const QImage& image) {
    // The PNG goes in as raw bytes, unlike the base64 text that describe_request_json needs for
    // JSON.
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file_name +
           "\"\r\nContent-Type: image/png\r\n\r\n" + png_bytes(image) + "\r\n";
}

QByteArray reference_name(qsizetype number) { return "reference-" + QByteArray::number(number) + ".png"; }

// Shared by the JSON and multipart builders so both send the same numbers: a count of 0 becomes 1
// and 9 becomes 4.
int sent_count(const GenerateRequest& request) { return std::clamp(request.count, 1, 4); }
// The lower bound of 2 agrees with gif_frames, which rejects an animation of fewer than two
// frames.
int sent_frames(const GenerateRequest& request) { return std::clamp(request.frame_count, 2, 16); }
int sent_duration(const GenerateRequest& request) { return std::clamp(request.frame_duration_ms, 20, 2000); }

}  // namespace

QString unreadable_reply_message() { return tr("OpenAI sent a reply Velmor could not read."); }

// A default QSize is -1 by -1 and so becomes "auto"; 1024 by 1536 becomes "1024x1536".
QString size_parameter(QSize size) {
    if (size.width() <= 0 || size.height() <= 0) {
        return QStringLiteral("auto");
    }
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

// Encodes the pixels and nothing else. Text entries, color profile and resolution attached to the
// source would be written into the PNG, so the pixels are first copied into a new image that has
// none of them. A null image or a failed step gives an empty array.
QByteArray png_bytes(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.isNull()) {
        return {};
    }
    QImage bare(rgba.width(), rgba.height(), QImage::Format_RGBA8888);
    if (bare.isNull()) {
        return {};
    }
    // Four bytes per pixel, so a row 100 pixels wide is 400 bytes. Copying row by row keeps this
    // correct when the two images have different row strides, and it fills each row of the new,
    // uninitialized image.
    const auto row_bytes = static_cast<size_t>(rgba.width()) * 4;
    for (int y = 0; y < rgba.height(); ++y) {
        std::memcpy(bare.scanLine(y), rgba.constScanLine(y), row_bytes);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(bare)) {
        return {};
    }
    return bytes;
}

QJsonObject generation_request_json(const GenerateRequest& request) {
    QJsonObject object{
        {QStringLiteral("model"), request.model},
        {QStringLiteral("prompt"), request.prompt},
        {QStringLiteral("n"), sent_count(request)},
        {QStringLiteral("size"), size_parameter(request.size)},
        {QStringLiteral("quality"), request.quality},
        {QStringLiteral("background"), request.background},
        {QStringLiteral("moderation"), QString::fromLatin1(kModeration)},
        {QStringLiteral("output_format"), request.animate ? QStringLiteral("gif") : QStringLiteral("png")},
    };
    // The frame fields go with the "gif" format and are left out for a still image.
    if (request.animate) {
        object.insert(QStringLiteral("frame_count"), sent_frames(request));
        object.insert(QStringLiteral("frame_duration_ms"), sent_duration(request));
    }
    return object;
}

// Writes the text fields first, then the files, then the closing boundary. The boundary must be
// the one named in the request's Content-Type header and must not occur in the content.
QByteArray edits_multipart_body(const GenerateRequest& request, const QByteArray& boundary) {
    QByteArray body;
    body += form_field(boundary, "model", request.model.toUtf8());
    body += form_field(boundary, "prompt", request.prompt.toUtf8());
    body += form_field(boundary, "n", QByteArray::number(sent_count(request)));
    body += form_field(boundary, "size", size_parameter(request.size).toUtf8());
    body += form_field(boundary, "quality", request.quality.toUtf8());
    body += form_field(boundary, "background", request.background.toUtf8());
    body += form_field(boundary, "moderation", kModeration);
    // Left out when empty; the JSON body for a new image has no such field.
    if (!request.complexity.isEmpty()) {
        body += form_field(boundary, "complexity", request.complexity.toUtf8());
    }
    if (request.animate) {
        body += form_field(boundary, "output_format", "gif");
        body += form_field(boundary, "frame_count", QByteArray::number(sent_frames(request)));
        body += form_field(boundary, "frame_duration_ms", QByteArray::number(sent_duration(request)));
    } else {
        body += form_field(boundary, "output_format", "png");
    }
    // Without a base image, or for an animation, just the references are sent, at most 16; with 20
    // given, the last four are dropped. For an animation the base image, mask and markup stay out
    // of the body.
    if (request.image.isNull() || request.animate) {
        const qsizetype references = std::min<qsizetype>(request.references.size(), 16);
        for (qsizetype i = 0; i < references; ++i) {
            body += file_part(boundary, "image[]", reference_name(i + 1), request.references[i]);
        }
    } else {
        // The base image goes first in the "image[]" list, so references that follow are limited
        // to 15 and the total stays at 16.
        body += file_part(boundary, "image[]", "image.png", request.image);
        // A mask suppresses the references, even when markup is sent in its place below.
        if (request.mask.isNull()) {
            const qsizetype references = std::min<qsizetype>(request.references.size(), 15);
            for (qsizetype i = 0; i < references; ++i) {
                body += file_part(boundary, "image[]", reference_name(i + 1), request.references[i]);
            }
        }
        // Markup wins over the mask, so at most one of the two is in the body.
        if (!request.markup.isNull()) {
            body += file_part(boundary, "markup", "markup.png", request.markup);
        } else if (!request.mask.isNull()) {
            body += file_part(boundary, "mask", "mask.png", request.mask);
        }
    }
    // The two trailing dashes mark the end of the whole form, not the start of another part.
    body += "--" + boundary + "--\r\n";
    return body;
}

QJsonObject describe_request_json(const QImage& image, const QString& model) {
    QImage sent = image.convertToFormat(QImage::Format_RGBA8888);
    // Limits the longer side to 1536 and keeps the proportions: 3072 by 2048 becomes 1536 by 1024.
    // Smaller images are not enlarged.
    if (std::max(sent.width(), sent.height()) > 1536) {
        // Smooth scaling averages neighboring pixels. With premultiplied alpha, transparent pixels
        // add no color, so edges get no fringe; the result then returns to straight alpha for the
        // PNG.
        sent = sent.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                   .scaled(1536, 1536, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                   .convertToFormat(QImage::Format_RGBA8888);
    }
    // The image travels inside the JSON as a data URL, so no separate upload is needed.
    const QString address =
        QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png_bytes(sent).toBase64());
    const QJsonArray content{
        QJsonObject{{QStringLiteral("type"), QStringLiteral("input_text")},
                    {QStringLiteral("text"), QString::fromLatin1(kDescribeInstructions)}},
        QJsonObject{{QStringLiteral("type"), QStringLiteral("input_image")},
                    {QStringLiteral("image_url"), address},
                    {QStringLiteral("detail"), QStringLiteral("high")}},
    };
    return QJsonObject{
        {QStringLiteral("model"), model},
        {QStringLiteral("store"), false},
        {QStringLiteral("input"),
         QJsonArray{QJsonObject{{QStringLiteral("role"), QStringLiteral("user")}, {QStringLiteral("content"), content}}}},
    };
}

GenerateResult parse_images_response(const QByteArray& body, QString* error) {
    GenerateResult result;
    QJsonObject root;
    if (!read_root(body, &root, error)) {
        return result;
    }
    // Entries without data, or whose data does not decode, are skipped. Images and encoded grow
    // together, so an index means the same picture in both: if the second of three entries is bad,
    // the third ends up at index 1 in each list.
    for (const QJsonValue& entry : root.value(QStringLiteral("data")).toArray()) {
        const QByteArray text = entry.toObject().value(QStringLiteral("b64_json")).toString().toLatin1();
        if (text.isEmpty()) {
            continue;
        }
        const QByteArray file = QByteArray::fromBase64(text);
        const QImage image = QImage::fromData(file);
        if (image.isNull()) {
            continue;
        }
        result.images.append(image.convertToFormat(QImage::Format_RGBA8888));
        // The original bytes are kept because fromData decodes a single picture, while gif_frames
        // needs the whole file to reach the later frames.
        result.encoded.append(file);
    }
    // A missing usage object or number reads as 0, so absent token counts do not make the reply
    // fail.
    const QJsonObject usage = root.value(QStringLiteral("usage")).toObject();
    result.input_tokens = usage.value(QStringLiteral("input_tokens")).toInteger();
    result.output_tokens = usage.value(QStringLiteral("output_tokens")).toInteger();
    result.total_tokens = usage.value(QStringLiteral("total_tokens")).toInteger();
    // One usable image is enough for success, even if other entries were skipped.
    if (result.images.isEmpty()) {
        fail(error, tr("OpenAI's reply held no image."));
    }
    return result;
}

DescribeResult parse_describe_response(const QByteArray& body, QString* error) {
    DescribeResult result;
    QJsonObject root;
    if (!read_root(body, &root, error)) {
        return result;
    }
    QStringList pieces;
    QString refusal;
    for (const QJsonValue& output : root.value(QStringLiteral("output")).toArray()) {
        const QJsonObject message = output.toObject();
        // The output list can hold items of other types, which carry no answer text and are passed
        // over.
        if (message.value(QStringLiteral("type")).toString() != QLatin1String("message")) {
            continue;
        }
        for (const QJsonValue& part : message.value(QStringLiteral("content")).toArray()) {
            const QJsonObject object = part.toObject();
            const QString type = object.value(QStringLiteral("type")).toString();
            if (type == QLatin1String("output_text")) {
                pieces.append(object.value(QStringLiteral("text")).toString().trimmed());
            } else if (type == QLatin1String("refusal")) {
                // With several refusals the last one is kept. It is reported only if no text was
                // found.
                refusal = object.value(QStringLiteral("refusal")).toString().trimmed();
            }
        }
    }
    // Parts are separated by an empty line. The outer trim matters when the parts are empty: two
    // of them join to bare line breaks, which must count as no text.
    result.text = pieces.join(QStringLiteral("\n\n")).trimmed();
    result.total_tokens = root.value(QStringLiteral("usage")).toObject().value(QStringLiteral("total_tokens")).toInteger();
    if (result.text.isEmpty()) {
        fail(error, refusal.isEmpty() ? tr("OpenAI sent no description.")
                                      : tr("OpenAI declined to describe the image: %1").arg(refusal));
    }
    return result;
}

QList<QString> image_model_ids(const QByteArray& body, QString* error) {
    QList<QString> ids;
    QJsonObject root;
    if (!read_root(body, &root, error)) {
        return ids;
    }
    for (const QJsonValue& entry : root.value(QStringLiteral("data")).toArray()) {
        const QString id = entry.toObject().value(QStringLiteral("id")).toString();
        // The list covers the models the key can use, so other kinds are filtered out by prefix.
        // Finding none gives an empty list without a message.
        if (id.startsWith(QLatin1String("gpt-image")) || id.startsWith(QLatin1String("chatgpt-image"))) {
            ids.append(id);
        }
    }
    // Descending order by character, not by number: "gpt-image-2" comes before "gpt-image-1.5",
    // but also before "gpt-image-10". The "chatgpt-image" ids follow the "gpt-image" ones.
    std::sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) { return a > b; });
    return ids;
}

QList<GifFrame> gif_frames(const QByteArray& gif, QString* error) {
    QList<GifFrame> frames;
    // QBuffer needs a pointer to a non-const array; this copy shares its data with the argument.
    QByteArray bytes = gif;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    while (true) {
        const QImage image = reader.read();
        // A null image means the end or a damaged frame. Frames read before it are kept, so a file
        // that breaks at the third frame still gives two.
        if (image.isNull()) {
            break;
        }
        // The delay is asked for after read(), so it is the wait that follows the frame just read.
        frames.append(GifFrame{image.convertToFormat(QImage::Format_RGBA8888), reader.nextImageDelay()});
        if (!reader.canRead()) {
            break;
        }
    }
    // A single frame is a still image, so the list is emptied and callers get either a real
    // animation or nothing.
    if (frames.size() < 2) {
        frames.clear();
        fail(error, tr("OpenAI's reply held no animation."));
    }
    return frames;
}

// The first matching case wins, so the order is part of the result. Specific codes come before the
// general statuses that can carry them.
QString api_error_message(const QByteArray& body, int status) {
    const ApiError error = parse_api_error(body);
    const QString key_message = tr("OpenAI did not accept this API key. Check that it was copied whole, or create a new one.");
    const QString credit_message =
        tr("Your OpenAI account is out of credit, so nothing was generated. Add credit to keep going.");
    if (status == 401) {
        return key_message;
    }
    // Must come before the 429 check: an account without credit can also answer 429, and the
    // advice to wait a moment would not help there.
    if (error.code == QLatin1String("insufficient_quota")) {
        return credit_message;
    }
    if (error.code == QLatin1String("invalid_api_key")) {
        return key_message;
    }
    // The same word can arrive as the type instead of the code, so it is looked for in both
    // places.
    if (error.type == QLatin1String("insufficient_quota")) {
        return credit_message;
    }
    if (error.code == QLatin1String("billing_hard_limit_reached")) {
        return tr("Your OpenAI account has reached its spending limit, so nothing was generated. Raise the limit to "
                  "keep going.");
    }
    if (status == 429) {
        return tr("OpenAI is limiting requests from this key right now. Wait a moment and try again.");
    }
    // The message text is searched as well, which catches a safety refusal that comes with a
    // different code.
    if (error.code == QLatin1String("moderation_blocked") ||
        error.message.contains(QLatin1String("safety system"), Qt::CaseInsensitive)) {
        return tr("OpenAI's safety system declined this request. Try rewording the prompt or using other images.");
    }
    if (needs_verification(error, status)) {
        return tr("This model needs a verified OpenAI organization. Verify it, then try again.");
    }
    if (status == 404 || error.code == QLatin1String("model_not_found")) {
        return tr("This API key cannot use the chosen model. Pick the other model, or check the key's project "
                  "permissions.");
    }
    // Below 500 the service's own text is shown, as it usually names what to change in the
    // request; without one, the status number stands in. From 500 up, its text is not shown.
    if (status < 500) {
        return !error.message.isEmpty() ? error.message : tr("OpenAI returned HTTP status %1.").arg(status);
    }
    return tr("OpenAI had a problem on its side (HTTP %1). Try again in a moment.").arg(status);
}

// Returns a page and a link label for errors the user can settle on the service's site. Others,
// such as a plain 429 or a 500, give an empty ErrorHelp, meaning there is no link to show.
ErrorHelp api_error_help(const QByteArray& body, int status) {
    const ApiError error = parse_api_error(body);
    const auto help = [](const char* url, const QString& label) { return ErrorHelp{QString::fromLatin1(url), label}; };
    if (status == 401) {
        return help(kKeysPage, tr("Manage API keys"));
    }
    if (error.code == QLatin1String("insufficient_quota")) {
        return help(kBillingPage, tr("Add credit"));
    }
    if (error.code == QLatin1String("invalid_api_key")) {
        return help(kKeysPage, tr("Manage API keys"));
    }
    if (error.type == QLatin1String("insufficient_quota")) {
        return help(kBillingPage, tr("Add credit"));
    }
    if (error.code == QLatin1String("billing_hard_limit_reached")) {
        return help(kLimitsPage, tr("Open spending limits"));
    }
    if (needs_verification(error, status)) {
        return help(kOrganizationPage, tr("Verify organization"));
    }
    return {};
}

}  // namespace velmor::ui::openai
