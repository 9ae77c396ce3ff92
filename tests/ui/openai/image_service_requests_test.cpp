/*
 * Checks the functions that build request bodies and read replies, without any network. The tests
 * for building compare JSON fields, multipart part order and decoded pictures with what a
 * GenerateRequest held, including the limits applied to out-of-range values. The tests for reading
 * feed in replies made by the helpers at the top, or files written by ImageMagick, and compare
 * results and user messages. A reader returns an empty result and fills its error argument on
 * failure, and the error tables fix which rule wins when several would match.
 */
#include "ui/openai/image_service_requests.h"

#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace openai = velmor::ui::openai;

namespace {

// A picture written by ImageMagick, read back as the file's bytes.
QByteArray magick_file(const QStringList& arguments, const std::string& name) {
    // The folder lasts only for this call, so the file's bytes are returned and not its path. The
    // output path goes last on the command line, and its suffix tells ImageMagick which format to
    // write.
    velmor::test::ScratchFolder folder("velmor-openai");
    const QString path = QString::fromStdString((folder / name).string());
    QProcess convert;
    convert.start(QStringLiteral("convert"), arguments + QStringList{path});
    EXPECT_TRUE(convert.waitForFinished(30000));
    EXPECT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

QImage filled(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_RGBA8888);
    image.fill(colour);
    return image;
}

// Lists the header line of each part in body order. Lines end in CRLF, so after the split at the
// line feed the last character is the carriage return that chopped(1) removes. Splitting also cuts
// through the PNG data, but only lines starting with the header name are kept.
QList<QByteArray> dispositions(const QByteArray& body) {
    QList<QByteArray> lines;
    for (const QByteArray& line : body.split('\n')) {
        if (line.startsWith("Content-Disposition:")) {
            lines.append(line.chopped(1));
        }
    }
    return lines;
}

QByteArray field(const QByteArray& name) { return "Content-Disposition: form-data; name=\"" + name + "\""; }
QByteArray file_field(const QByteArray& name, const QByteArray& file) {
    return field(name) + "; filename=\"" + file + "\"";
}

// Encodes the files unchecked, so bytes that are no picture can be mixed in. The fixed usage of 5,
// 7 and 12 tokens lets a test see whether usage was read even when no image was.
QByteArray images_reply(const QList<QByteArray>& files) {
    QJsonArray data;
    for (const QByteArray& file : files) {
        data.append(QJsonObject{{QStringLiteral("b64_json"), QString::fromLatin1(file.toBase64())}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("data"), data},
                                     {QStringLiteral("usage"), QJsonObject{{QStringLiteral("input_tokens"), 5},
                                                                           {QStringLiteral("output_tokens"), 7},
                                                                           {QStringLiteral("total_tokens"), 12}}}})
        .toJson();
}

// The message, code and type members are written whatever their values, so these bodies do not
// cover a member that is absent.
QByteArray error_body(const QString& message, const QString& code, const QString& type = {}) {
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("message"), message},
                                                                           {QStringLiteral("code"), code},
                                                                           {QStringLiteral("type"), type}}}})
        .toJson();
}

}  // namespace

TEST(ImageServiceRequests, SizeValues) {
    // Both sides must be above zero, otherwise the service is left to choose. A default QSize is
    // -1 by -1, so a size that was never set falls under the same rule.
    const struct {
        QSize size;
        const char* sent;
    } cases[] = {{QSize(), "auto"}, {QSize(0, 768), "auto"}, {QSize(1024, -1), "auto"},
                 {QSize(1024, 1024), "1024x1024"}, {QSize(1024, 1536), "1024x1536"}};
    for (const auto& c : cases) {
        EXPECT_EQ(openai::size_parameter(c.size), QLatin1String(c.sent)) << c.sent;
    }
}

TEST(ImageServiceRequests, CreationBodyClampsWhatItSends) {
    // Limits are 1 to 4 images, 2 to 16 frames and 20 to 2000 ms a frame. The first row lies below
    // all three (0, 1 and 5 become 1, 2 and 20), the second above (9, 40 and 10000 become 4, 16
    // and 2000), and the third changes only its count. In the last row nothing is animated, so the
    // -1 values are not compared; the frame fields must be absent.
    const struct {
        int count, frames, duration;
        bool animate;
        int sent_count, sent_frames, sent_duration;
    } cases[] = {{0, 1, 5, true, 1, 2, 20},
                 {9, 40, 10000, true, 4, 16, 2000},
                 {-3, 9, 200, true, 1, 9, 200},
                 {2, 40, 10000, false, 2, -1, -1}};
    for (const auto& c : cases) {
        openai::GenerateRequest request;
        request.model = QStringLiteral("gpt-image-x");
        request.prompt = QStringLiteral("a red fox");
        request.count = c.count;
        request.frame_count = c.frames;
        request.frame_duration_ms = c.duration;
        request.animate = c.animate;
        request.complexity = QStringLiteral("high");
        const QJsonObject body = openai::generation_request_json(request);
        EXPECT_EQ(body.value(QStringLiteral("n")).toInt(), c.sent_count);
        EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-image-x"));
        EXPECT_EQ(body.value(QStringLiteral("size")).toString(), QStringLiteral("auto"));
        EXPECT_EQ(body.value(QStringLiteral("moderation")).toString(), QStringLiteral("low"));
        EXPECT_EQ(body.value(QStringLiteral("quality")).toString(), QStringLiteral("auto"));
        // complexity was set on the request but has no place in a creation body; it is sent only
        // with an edit.
        EXPECT_FALSE(body.contains(QStringLiteral("complexity")));
        EXPECT_FALSE(body.contains(QStringLiteral("image")));
        EXPECT_EQ(body.value(QStringLiteral("output_format")).toString(),
                  c.animate ? QStringLiteral("gif") : QStringLiteral("png"));
        EXPECT_EQ(body.contains(QStringLiteral("frame_count")), c.animate);
        EXPECT_EQ(body.contains(QStringLiteral("frame_duration_ms")), c.animate);
        if (c.animate) {
            EXPECT_EQ(body.value(QStringLiteral("frame_count")).toInt(), c.sent_frames);
            EXPECT_EQ(body.value(QStringLiteral("frame_duration_ms")).toInt(), c.sent_duration);
        }
    }
}

TEST(ImageServiceRequests, EditBodyPartsAndOrder) {
    const QImage picture = filled(8, 8, qRgba(200, 10, 10, 255));
    QList<QImage> twenty;
    for (int i = 0; i < 20; ++i) {
        twenty.append(filled(4, 4, qRgba(i, 0, 0, 255)));
    }
    // The text parts in the order the body must have them. The output format follows, then the two
    // frame fields for an animation, and the files come last.
    const QList<QByteArray> texts{field("model"), field("prompt"),     field("n"),         field("size"),
                                  field("quality"), field("background"), field("moderation")};
    // Reference file names count from 1, not from 0.
    const auto references = [](int count) {
        QList<QByteArray> lines;
        for (int i = 1; i <= count; ++i) {
            lines.append(file_field("image[]", "reference-" + QByteArray::number(i) + ".png"));
        }
        return lines;
    };
    // Shows which pictures survive when a request holds more than can be sent. A markup replaces
    // the mask, and either one leaves out the references, though three are given. Without them a
    // body carries at most 16 pictures: the image and 15 of the twenty references, or 16
    // references alone. An animation drops image and mask and sends just its references.
    const struct {
        const char* name;
        bool image, mask, markup, animate;
        int reference_count;
        QList<QByteArray> files;
    } cases[] = {
        {"mask and markup send the markup", true, true, true, false, 3,
         {file_field("image[]", "image.png"), file_field("markup", "markup.png")}},
        {"a mask sends no references", true, true, false, false, 3,
         {file_field("image[]", "image.png"), file_field("mask", "mask.png")}},
        {"a picture and twenty references", true, false, false, false, 20,
         QList<QByteArray>{file_field("image[]", "image.png")} + references(15)},
        {"twenty references alone", false, false, false, false, 20, references(16)},
        {"an animation sends references only", true, true, false, true, 2, references(2)},
    };
    for (const auto& c : cases) {
        openai::GenerateRequest request;
        request.model = QStringLiteral("gpt-image-x");
        request.prompt = QStringLiteral("prompt");
        if (c.image) {
            request.image = picture;
        }
        if (c.mask) {
            request.mask = filled(8, 8, qRgba(0, 0, 0, 0));
        }
        if (c.markup) {
            request.markup = filled(8, 8, qRgba(255, 0, 0, 255));
        }
        request.animate = c.animate;
        // mid(0, n) takes the first n, so a body cut short at the limit must have kept the
        // earliest references.
        request.references = twenty.mid(0, c.reference_count);
        const QByteArray body = openai::edits_multipart_body(request, "BOUND");
        QList<QByteArray> expected = texts;
        expected.append(field("output_format"));
        if (c.animate) {
            expected.append({field("frame_count"), field("frame_duration_ms")});
        }
        expected.append(c.files);
        EXPECT_EQ(dispositions(body), expected) << c.name;
        // The body opens directly with a boundary, with no text before it, and closes with the
        // boundary followed by two dashes.
        EXPECT_TRUE(body.startsWith("--BOUND\r\n")) << c.name;
        EXPECT_TRUE(body.endsWith("\r\n--BOUND--\r\n")) << c.name;
        EXPECT_FALSE(body.contains(field("complexity"))) << c.name;
    }
}

TEST(ImageServiceRequests, EditBodyTextPartsAndPictures) {
    openai::GenerateRequest request;
    request.model = QStringLiteral("gpt-image-x");
    request.prompt = QStringLiteral("ein Fuchs, grün");
    request.size = QSize(1536, 1024);
    // Above the limit of 4, so the part named n must carry 4: edits clamp the count just as
    // creation does.
    request.count = 9;
    request.complexity = QStringLiteral("high");
    request.image = filled(3, 2, qRgba(10, 20, 30, 128));
    const QByteArray body = openai::edits_multipart_body(request, "B");
    // The text must appear as plain UTF-8 bytes, so the umlaut is neither escaped nor
    // percent-encoded.
    EXPECT_TRUE(body.contains("--B\r\n" + field("prompt") + "\r\n\r\n" + request.prompt.toUtf8() + "\r\n"));
    EXPECT_TRUE(body.contains(field("n") + "\r\n\r\n4\r\n"));
    EXPECT_TRUE(body.contains(field("size") + "\r\n\r\n1536x1024\r\n"));
    EXPECT_TRUE(body.contains(field("moderation") + "\r\n\r\nlow\r\n"));
    // Matches across part borders to fix the neighbours: background, moderation, complexity,
    // output_format. Unlike the creation body, this one carries complexity when it is set.
    EXPECT_TRUE(body.contains(field("background") + "\r\n\r\nauto\r\n--B\r\n" + field("moderation")));
    EXPECT_TRUE(body.contains(field("moderation") + "\r\n\r\nlow\r\n--B\r\n" + field("complexity") +
                              "\r\n\r\nhigh\r\n--B\r\n" + field("output_format") + "\r\n\r\npng\r\n"));
    const QByteArray head = file_field("image[]", "image.png") + "\r\nContent-Type: image/png\r\n\r\n";
    // Cuts the PNG out of the body, from the blank line after its headers to the closing boundary.
    // This works because the image is the last part here; with a reference after it the slice
    // would take in that part too.
    const qsizetype start = body.indexOf(head) + head.size();
    const qsizetype end = body.indexOf("\r\n--B--\r\n");
    const QImage sent = QImage::fromData(body.mid(start, end - start), "png");
    ASSERT_FALSE(sent.isNull());
    // PNG is lossless, so the pixels must match exactly, the half-transparent alpha of 128
    // included.
    EXPECT_EQ(sent.convertToFormat(QImage::Format_RGBA8888), request.image);
}

TEST(ImageServiceRequests, PngBytesCarryPixelsAlone) {
    QImage source = filled(5, 3, qRgba(250, 128, 3, 77)).convertToFormat(QImage::Format_ARGB32);
    // Qt would write the text and the resolution into the PNG, so png_bytes has to leave them out.
    // The text is looked for twice: in the raw bytes, and through the decoded picture in case it
    // were stored in a form the raw search misses.
    source.setText(QStringLiteral("Comment"), QStringLiteral("private"));
    source.setDotsPerMeterX(11811);
    const QByteArray png = openai::png_bytes(source);
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_FALSE(png.contains("private"));
    const QImage read = QImage::fromData(png);
    EXPECT_NE(read.dotsPerMeterX(), 11811);
    EXPECT_TRUE(read.text().isEmpty());
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGBA8888), filled(5, 3, qRgba(250, 128, 3, 77)));
    // A null picture gives no bytes, not a PNG without content.
    EXPECT_TRUE(openai::png_bytes(QImage()).isEmpty());
}

TEST(ImageServiceRequests, DescriptionBodyScalesLargePictures) {
    // The longer side is limited to 1536 and the shape is kept: 3072 by 1000 is halved to 1536 by
    // 500. A smaller picture is not enlarged, and one exactly at the limit is left alone.
    const struct {
        QSize size, sent;
    } cases[] = {{QSize(300, 200), QSize(300, 200)}, {QSize(3072, 1000), QSize(1536, 500)},
                 {QSize(1536, 1536), QSize(1536, 1536)}};
    for (const auto& c : cases) {
        const QJsonObject body = openai::describe_request_json(filled(c.size.width(), c.size.height(), 0xff00ff00),
                                                               QStringLiteral("model-d"));
        EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("model-d"));
        // Compared as a JSON value on purpose: toBool() would also give false for a missing field,
        // and store must be sent explicitly.
        EXPECT_EQ(body.value(QStringLiteral("store")), QJsonValue(false));
        const QJsonObject input = body.value(QStringLiteral("input")).toArray().at(0).toObject();
        EXPECT_EQ(input.value(QStringLiteral("role")).toString(), QStringLiteral("user"));
        const QJsonArray content = input.value(QStringLiteral("content")).toArray();
        ASSERT_EQ(content.size(), 2);
        EXPECT_EQ(content[0].toObject().value(QStringLiteral("type")).toString(), QStringLiteral("input_text"));
        // Pins the length of the built-in instruction, so a change to its wording that alters the
        // length must change this number too.
        EXPECT_EQ(content[0].toObject().value(QStringLiteral("text")).toString().size(), 405);
        const QJsonObject image = content[1].toObject();
        EXPECT_EQ(image.value(QStringLiteral("type")).toString(), QStringLiteral("input_image"));
        EXPECT_EQ(image.value(QStringLiteral("detail")).toString(), QStringLiteral("high"));
        const QString address = image.value(QStringLiteral("image_url")).toString();
        ASSERT_TRUE(address.startsWith(QStringLiteral("data:image/png;base64,")));
        // The prefix checked above is 22 characters long; the rest is Base64.
        const QImage sent = QImage::fromData(QByteArray::fromBase64(address.mid(22).toLatin1()), "png");
        EXPECT_EQ(sent.size(), c.sent);
    }
}

TEST(ImageServiceRequests, ImagesReplyKeepsDecodableEntries) {
    const QByteArray png = magick_file({QStringLiteral("-size"), QStringLiteral("6x4"), QStringLiteral("xc:#3366cc")},
                                       "blue.png");
    // A value that no parser writes, so the check below shows that the error argument is left
    // alone on success, not cleared.
    QString error = QStringLiteral("untouched");
    const openai::GenerateResult result = openai::parse_images_response(images_reply({"not a picture", png}), &error);
    EXPECT_EQ(error, QStringLiteral("untouched"));
    // The entry that does not decode is dropped from both lists, so images[i] and encoded[i] still
    // belong together.
    ASSERT_EQ(result.images.size(), 1);
    ASSERT_EQ(result.encoded.size(), 1);
    EXPECT_EQ(result.encoded[0], png);
    EXPECT_EQ(result.images[0].format(), QImage::Format_RGBA8888);
    EXPECT_EQ(result.images[0].pixel(2, 2), qRgb(0x33, 0x66, 0xcc));
    EXPECT_EQ(result.input_tokens, 5);
    EXPECT_EQ(result.output_tokens, 7);
    EXPECT_EQ(result.total_tokens, 12);

    // Valid JSON that is not an object counts as unreadable, like broken JSON. When only the
    // images are unusable, the usage is still reported: the third row keeps its total of 12.
    const struct {
        QByteArray body;
        const char* message;
        qint64 total;
    } failures[] = {{"{oops", "OpenAI sent a reply Velmor could not read.", 0},
                    {"[1, 2]", "OpenAI sent a reply Velmor could not read.", 0},
                    {images_reply({"garbage"}), "OpenAI's reply held no image.", 12},
                    {"{\"data\": []}", "OpenAI's reply held no image.", 0}};
    for (const auto& c : failures) {
        QString message;
        const openai::GenerateResult failed = openai::parse_images_response(c.body, &message);
        EXPECT_EQ(message, QLatin1String(c.message)) << c.body.toStdString();
        EXPECT_TRUE(failed.images.isEmpty());
        EXPECT_EQ(failed.total_tokens, c.total);
    }
    // A null out-parameter is allowed.
    EXPECT_TRUE(openai::parse_images_response("{oops", nullptr).images.isEmpty());
}

TEST(ImageServiceRequests, DescriptionReplies) {
    // Puts a reasoning item ahead of the message, so the parser has to look through the output for
    // the text and cannot just take the first item.
    const auto reply = [](const QJsonArray& content) {
        return QJsonDocument(
                   QJsonObject{{QStringLiteral("output"),
                                QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("reasoning")}},
                                           QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                                       {QStringLiteral("content"), content}}}},
                               {QStringLiteral("usage"), QJsonObject{{QStringLiteral("total_tokens"), 99}}}})
            .toJson();
    };
    const auto text = [](const char* value) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("output_text")},
                           {QStringLiteral("text"), QString::fromUtf8(value)}};
    };
    const auto refusal = [](const char* value) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("refusal")},
                           {QStringLiteral("refusal"), QString::fromUtf8(value)}};
    };
    // Text parts are trimmed and joined by a blank line, so " A " and "B\n" give "A\n\nB". Any
    // usable text wins over a refusal. With refusals alone the later one is reported, trimmed,
    // which is why "first" does not appear. Text made of spaces counts as no description.
    const struct {
        QByteArray body;
        const char* text;
        const char* message;
    } cases[] = {
        {reply({text(" A "), text("B\n")}), "A\n\nB", ""},
        {reply({text("A"), refusal("no")}), "A", ""},
        {reply({refusal("first"), refusal(" not this one ")}), "", "OpenAI declined to describe the image: not this one"},
        {reply({text("  ")}), "", "OpenAI sent no description."},
        {"nope", "", "OpenAI sent a reply Velmor could not read."},
    };
    for (const auto& c : cases) {
        QString message;
        const openai::DescribeResult result = openai::parse_describe_response(c.body, &message);
        EXPECT_EQ(result.text, QString::fromUtf8(c.text));
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
    EXPECT_EQ(openai::parse_describe_response(reply({text("x")}), nullptr).total_tokens, 99);
}

TEST(ImageServiceRequests, ModelListsKeepImageModelsInDescendingOrder) {
    // The match is case-sensitive, so GPT-image-9 is dropped, as are gpt-4o and the numeric id.
    // Plain string order, reversed, puts 2.6 before 1 and the chatgpt name last. Duplicates stay:
    // gpt-image-1 is listed twice.
    const QByteArray body = R"({"data": [{"id": "chatgpt-image-latest"}, {"id": "gpt-4o"}, {"id": "gpt-image-1"},
        {"id": "gpt-image-2.6-sunburst"}, {"id": "GPT-image-9"}, {"id": "gpt-image-1"}, {"id": 7}]})";
    QString error;
    EXPECT_EQ(openai::image_model_ids(body, &error),
              (QList<QString>{"gpt-image-2.6-sunburst", "gpt-image-1", "gpt-image-1", "chatgpt-image-latest"}));
    EXPECT_TRUE(error.isEmpty());
    // A readable list without image models is an empty result and not an error, so callers must
    // look at the message to tell it from a failed read.
    EXPECT_TRUE(openai::image_model_ids(R"({"data": [{"id": "whisper-1"}]})", &error).isEmpty());
    EXPECT_TRUE(error.isEmpty());
    EXPECT_TRUE(openai::image_model_ids("<html>", &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("OpenAI sent a reply Velmor could not read."));
}

TEST(ImageServiceRequests, GifFramesFromImageMagickAnimations) {
    // ImageMagick counts the delay in hundredths of a second, so 25 must come back as 250 ms. The
    // second colour is lime because that name means full green, 0, 255, 0.
    const QByteArray three = magick_file({QStringLiteral("-delay"), QStringLiteral("25"), QStringLiteral("-size"),
                                          QStringLiteral("4x4"), QStringLiteral("xc:red"), QStringLiteral("xc:lime"),
                                          QStringLiteral("xc:blue")},
                                         "three.gif");
    QString error;
    const QList<openai::GifFrame> frames = openai::gif_frames(three, &error);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(frames.size(), 3);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].image.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(frames[i].image.pixel(1, 1), colours[i]);
        EXPECT_EQ(frames[i].delay_ms, 250);
    }
    const QByteArray one = magick_file({QStringLiteral("-size"), QStringLiteral("4x4"), QStringLiteral("xc:red")},
                                       "one.gif");
    // One still frame is not an animation and gives the same message as a damaged file, although
    // it decodes.
    for (const QByteArray& bytes : {one, QByteArray("GIF89a broken")}) {
        QString message;
        EXPECT_TRUE(openai::gif_frames(bytes, &message).isEmpty());
        EXPECT_EQ(message, QStringLiteral("OpenAI's reply held no animation."));
    }
}

TEST(ImageServiceRequests, ErrorMessagesAndHelp) {
    const char* key = "OpenAI did not accept this API key. Check that it was copied whole, or create a new one.";
    const char* credit = "Your OpenAI account is out of credit, so nothing was generated. Add credit to keep going.";
    const char* limit = "Your OpenAI account has reached its spending limit, so nothing was generated. Raise the "
                        "limit to keep going.";
    const char* rate = "OpenAI is limiting requests from this key right now. Wait a moment and try again.";
    const char* safety =
        "OpenAI's safety system declined this request. Try rewording the prompt or using other images.";
    const char* verify = "This model needs a verified OpenAI organization. Verify it, then try again.";
    const char* model = "This API key cannot use the chosen model. Pick the other model, or check the key's project "
                        "permissions.";
    // The rows fix the order of the rules. Status 401 or an invalid_api_key code comes first and
    // beats a quota code or a "verified" message. Quota comes before the general 429 message, but
    // moderation_blocked at 429 is still a rate limit. Safety wording wins over a 500, and wording
    // is matched without regard to case. A quota error is also recognised by its type. Any 404
    // here means the model. A server error hides the service's own text, while 418 shows it
    // trimmed.
    const struct {
        QByteArray body;
        int status;
        const char* message;
        const char* label;
    } cases[] = {
        {error_body("x", "insufficient_quota"), 401, key, "Manage API keys"},
        {error_body("x", "insufficient_quota"), 429, credit, "Add credit"},
        {error_body("x", "invalid_api_key"), 400, key, "Manage API keys"},
        {error_body("x", "", "insufficient_quota"), 429, credit, "Add credit"},
        {error_body("x", "billing_hard_limit_reached"), 400, limit, "Open spending limits"},
        {error_body("x", "moderation_blocked"), 429, rate, ""},
        {error_body("x", "moderation_blocked"), 400, safety, ""},
        {error_body("Rejected by our Safety System", ""), 500, safety, ""},
        {error_body("Organization must be VERIFIED", ""), 403, verify, "Verify organization"},
        {error_body("Organization must be verified", ""), 401, key, "Manage API keys"},
        {error_body("anything at all", ""), 404, model, ""},
        {error_body("x", "model_not_found"), 400, model, ""},
        {error_body("", ""), 418, "OpenAI returned HTTP status 418.", ""},
        {error_body("  Bad size value.  ", ""), 418, "Bad size value.", ""},
        {"not json", 400, "OpenAI returned HTTP status 400.", ""},
        {error_body("boom", ""), 502, "OpenAI had a problem on its side (HTTP 502). Try again in a moment.", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(openai::api_error_message(c.body, c.status), QString::fromUtf8(c.message))
            << c.status << " " << c.body.toStdString();
        // The help is worked out separately from the same body and status, so both functions must
        // follow the same order of rules or a message would come with the wrong button label.
        const openai::ErrorHelp help = openai::api_error_help(c.body, c.status);
        EXPECT_EQ(help.label, QString::fromUtf8(c.label)) << c.status << " " << c.body.toStdString();
        // Label and address come together or not at all, so testing either one is enough to know
        // whether there is help.
        EXPECT_EQ(help.url.isEmpty(), *c.label == 0);
        if (!help.url.isEmpty()) {
            EXPECT_TRUE(help.url.startsWith(QStringLiteral("https://")));
        }
    }
    // A numeric code is no code.
    EXPECT_EQ(openai::api_error_message(R"({"error": {"code": 42, "message": ""}})", 400),
              QStringLiteral("OpenAI returned HTTP status 400."));
}
