#pragma once

// Export for Web encodes: preparing a document once per geometry, encoding a
// job with the flat image writer and decoding the bytes back (the static
// members), and the preview engine that runs jobs on background workers in
// two lanes and hands results back on the GUI thread.
//
// The engine's members are called on the GUI thread only. Its state is
// shared with the running workers, so a worker may outlive the engine; a
// result that arrives after `close` (or destruction) is dropped. At most one
// job runs per lane; finished error-free results are cached by job key, the
// twelve most recently first stored kept.

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/model/document.h"
#include "ui/export/image_save_options.h"
#include "ui/export/web_export_settings.h"

namespace velmor::ui {

struct WebExportResult {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    QImage preview;   // the bytes decoded again (first frame), premultiplied ARGB32
    QImage original;  // the picture before encoding
    QString error;    // empty on success
    std::vector<std::string> warnings;
    // GIF and palette PNG: distinct opaque colours, ascending; 257 entries stand for more than 256.
    std::vector<std::uint32_t> palette;
    std::vector<QImage> frames;
    std::vector<QImage> original_frames;
    std::vector<int> frame_delays_ms;
    int frame_count = 0;  // frames in the file; may exceed `frames`
};

class WebExportPreviewEngine {
public:
    using ResultCallback = std::function<void(const WebExportJob&, const WebExportResult&)>;
    // Stands in for `encode` in the workers; tests give slow or failing fakes.
    using Encoder = std::function<WebExportResult(const Document&, const WebExportJob&,
                                                  const std::shared_ptr<const Document>&)>;

    explicit WebExportPreviewEngine(std::shared_ptr<const Document> document);
    ~WebExportPreviewEngine();
    WebExportPreviewEngine(const WebExportPreviewEngine&) = delete;
    WebExportPreviewEngine& operator=(const WebExportPreviewEngine&) = delete;

    void set_result_callback(ResultCallback callback);
    // Replaces all pending work: the first job goes to lane 0, the rest to lane 1.
    void request(std::vector<WebExportJob> jobs);
    void start_next();
    [[nodiscard]] std::optional<WebExportResult> cached(const QString& key) const;
    [[nodiscard]] bool busy() const;
    [[nodiscard]] std::uint64_t generation() const;
    [[nodiscard]] std::uint32_t encodes_started() const;
    // Nothing starts or is delivered afterwards; running jobs finish unseen.
    void close();

    void set_encoder_for_testing(Encoder encoder);

    // The export transforms applied, then sRGB when asked and the profile
    // needs it. Throws what the transforms throw.
    [[nodiscard]] static std::shared_ptr<const Document> prepare(const Document& document,
                                                                 const ImageSaveOptions& geometry_options,
                                                                 bool convert_to_srgb,
                                                                 std::vector<std::string>* warnings);
    // `document` as the 8-bit writers see it; `transformed` is what `prepare`
    // gave for the job's geometry, or empty. Throws the writer's and
    // reader's errors; bytes that do not decode give a null `image`.
    [[nodiscard]] static WebExportResult encode(const Document& document, const WebExportJob& job,
                                                const std::shared_ptr<const Document>& transformed);
    // The file `encode` gives for a still job, without decoding it again;
    // throws the writer's errors.
    [[nodiscard]] static std::vector<std::uint8_t> encode_still(const Document& document, const WebExportJob& job,
                                                                const std::shared_ptr<const Document>& transformed,
                                                                std::vector<std::string>& warnings);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace velmor::ui
