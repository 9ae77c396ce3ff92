#pragma once

// The records the image generation feature exchanges with the OpenAI service,
// and pure functions that write request bodies and read replies. Nothing here
// touches the network or a widget; every function is reentrant and keeps no
// state. Readers never throw: on failure they write a user-facing message
// (translated in the context "velmor::ui::OpenAiImagesDialog") into the
// optional out-parameter and leave it untouched on success. Records are plain
// values; copying one shares the pixels of its images until a side writes.

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>

namespace velmor::ui::openai {

// One create or edit request. The clamps of `count`, `frame_count` and
// `frame_duration_ms` are applied when a body is written.
struct GenerateRequest {
    QString model;
    QString prompt;
    QSize size;  // a side that is not positive is sent as "auto"
    QString quality = QStringLiteral("auto");
    QString background = QStringLiteral("auto");
    int count = 1;
    QList<QImage> references;
    QImage image;   // null for a creation
    QImage mask;
    QImage markup;  // outline of the region to change, at request size
    QString complexity;
    bool animate = false;
    int frame_count = 9;
    int frame_duration_ms = 200;
};

// `images` and `encoded` have the same length: the decoded 8-bit RGBA picture
// and the file exactly as the service sent it.
struct GenerateResult {
    QList<QImage> images;
    QList<QByteArray> encoded;
    qint64 input_tokens = 0;
    qint64 output_tokens = 0;
    qint64 total_tokens = 0;
};

struct DescribeResult {
    QString text;
    qint64 total_tokens = 0;
};

struct GifFrame {
    QImage image;  // 8-bit RGBA, straight alpha
    int delay_ms = 0;
};

// The link offered beside an error message; `url` empty when there is none.
struct ErrorHelp {
    QString url;
    QString label;
};

inline constexpr const char* kModeration = "low";
extern const char* const kDescribeInstructions;

[[nodiscard]] QString size_parameter(QSize size);
// PNG of the pixels alone (no colour space, resolution or text); empty on failure.
[[nodiscard]] QByteArray png_bytes(const QImage& image);
[[nodiscard]] QJsonObject generation_request_json(const GenerateRequest& request);
[[nodiscard]] QByteArray edits_multipart_body(const GenerateRequest& request, const QByteArray& boundary);
// Scales the picture down to fit 1536 x 1536 before it is encoded.
[[nodiscard]] QJsonObject describe_request_json(const QImage& image, const QString& model);

[[nodiscard]] GenerateResult parse_images_response(const QByteArray& body, QString* error);
[[nodiscard]] DescribeResult parse_describe_response(const QByteArray& body, QString* error);
// Image model ids only, in descending code-unit order; an empty list is no failure.
[[nodiscard]] QList<QString> image_model_ids(const QByteArray& body, QString* error);
// At least two frames, or none and a message.
[[nodiscard]] QList<GifFrame> gif_frames(const QByteArray& gif, QString* error);

[[nodiscard]] QString api_error_message(const QByteArray& body, int status);
[[nodiscard]] ErrorHelp api_error_help(const QByteArray& body, int status);

// The message of a reply that could not be read, shared with the client.
[[nodiscard]] QString unreadable_reply_message();

}  // namespace velmor::ui::openai
