/*
 * Cuts an RGBA image out of a document and has an engine read it on a separate thread while the
 * calling thread keeps pumping. recognize_session_text ties this to a window: it finds the
 * session, cuts the image, waits with events running, and finds the session again by its id.
 * Results stay in the coordinates of the cut image until recognition_in_document adds the image's
 * origin. The token functions turn the mode and grouping enums into strings and back.
 */
#include "ui/window/ocr/recognition_worker.h"

#include <QCoreApplication>
#include <QPointer>

#include <chrono>
#include <future>
#include <stdexcept>
#include <utility>

#include "core/model/document.h"
#include "ui/canvas/automatic_selection.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/window/main_window.h"

namespace velmor::ui {

namespace {

QString text(const char* source) { return QCoreApplication::translate("QObject", source); }

std::optional<OcrSourceImage> fail(QString* error, const QString& why) {
    if (error) {
        *error = why;
    }
    return std::nullopt;
}

void move_point(ocr::Point& point, double dx, double dy) {
    point.x += dx;
    point.y += dy;
}

}  // namespace

QString ocr_layer_mode_token(OcrLayerMode mode) {
    switch (mode) {
        case OcrLayerMode::none:
            return QStringLiteral("none");
        case OcrLayerMode::replace:
            return QStringLiteral("replace");
        case OcrLayerMode::hidden:
            return QStringLiteral("hidden");
        case OcrLayerMode::visible:
            // Shares the return below with values outside the enum, so the function gives a valid
            // token for those too.
            break;
    }
    return QStringLiteral("visible");
}

std::optional<OcrLayerMode> ocr_layer_mode_from_token(const QString& token) {
    // Compares against the tokens the writer produces, so both directions agree. A new mode has to
    // be added to this list as well, or its token is not read back.
    for (const OcrLayerMode mode :
         {OcrLayerMode::none, OcrLayerMode::visible, OcrLayerMode::replace, OcrLayerMode::hidden}) {
        if (token == ocr_layer_mode_token(mode)) {
            return mode;
        }
    }
    return std::nullopt;
}

QString ocr_grouping_token(OcrGrouping grouping) {
    return grouping == OcrGrouping::lines ? QStringLiteral("lines") : QStringLiteral("blocks");
}

std::optional<OcrGrouping> ocr_grouping_from_token(const QString& token) {
    if (token == QLatin1String("lines")) {
        return OcrGrouping::lines;
    }
    if (token == QLatin1String("blocks")) {
        return OcrGrouping::blocks;
    }
    return std::nullopt;
}

std::optional<OcrSourceImage> ocr_source_image(const Document& document, std::optional<std::uint64_t> layer_id,
                                               std::optional<QRect> region, QString* error) {
    // All four edges are inclusive: a document 100 pixels wide spans 0 to 99, and right < left
    // means empty.
    int left = 0;
    int top = 0;
    int right = document.width() - 1;
    int bottom = document.height() - 1;
    QImage image;
    if (layer_id) {
        // The scan below takes this image's x and y as document positions, so the image has to
        // start at the document's top-left corner.
        image = automatic_selection_layer_image(document, *layer_id);
        if (image.isNull()) {
            return fail(error, text("The layer has nothing visible to read text from."));
        }
        // The layer image is RGBA8888: alpha is every fourth byte.
        left = 0;
        top = 0;
        // Begins as an empty rectangle, so a layer without a single visible pixel fails the check
        // further down.
        right = -1;
        bottom = -1;
        bool any = false;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                if (row[static_cast<std::ptrdiff_t>(x) * 4 + 3] == 0) {
                    continue;
                }
                if (!any) {
                    left = right = x;
                    top = bottom = y;
                    any = true;
                } else {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    // Rows are visited from top to bottom, so the current one is the lowest so
                    // far, and `top` is settled by the first hit.
                    bottom = y;
                }
            }
        }
    } else {
        image = qimage_from_document(document, true);
        if (!image.isNull() && image.format() != QImage::Format_RGBA8888) {
            // recognize_on_worker describes the pixels as rgba8 without looking at the format, so
            // the conversion has to happen here.
            image.convertTo(QImage::Format_RGBA8888);
        }
    }
    if (region) {
        // A rectangle dragged up or to the left has negative sizes, which normalized() turns
        // round. QRect's right and bottom are inclusive like the edges here: x 10 with width 20
        // ends at 29.
        const QRect area = region->normalized();
        left = std::max(left, area.left());
        top = std::max(top, area.top());
        right = std::min(right, area.right());
        bottom = std::min(bottom, area.bottom());
    }
    if (image.isNull() || right < left || bottom < top) {
        return fail(error, text("There is nothing in that area to read text from."));
    }
    const QRect bounds(QPoint(left, top), QPoint(right, bottom));
    // copy() makes the image own its pixels, so the reading does not depend on the document
    // staying unchanged.
    return OcrSourceImage{image.copy(bounds), bounds.topLeft()};
}

ocr::Result recognize_on_worker(const std::shared_ptr<ocr::Engine>& engine, const std::string& language,
                                const QImage& image, ocr::Cancel& cancel, const std::function<void()>& pump) {
    if (!engine) {
        throw std::invalid_argument("text recognition needs an engine");
    }
    // The engine, language and image are captured by value, but the cancel flag by address. That
    // holds because this function does not leave before the thread ends: even if `pump` throws,
    // the destructor of a future from std::async waits.
    std::future<ocr::Result> outcome =
        std::async(std::launch::async, [engine, language, image, cancel_flag = &cancel]() -> ocr::Result {
            // Opened on the worker, so that loading a language does not block the interface.
            std::unique_ptr<ocr::Recognizer> recognizer = engine->open(language);
            ocr::ImageView view;
            // The view borrows the pixels. The captured image keeps them alive during the call.
            view.data = image.isNull() ? nullptr : image.constBits();
            view.width = image.width();
            view.height = image.height();
            view.stride = image.bytesPerLine();
            view.layout = ocr::PixelLayout::rgba8;
            ocr::Result result = recognizer->recognize(view, cancel_flag);
            recognizer.reset();
            return result;
        });
    while (outcome.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready) {
        if (pump) {
            pump();
        }
    }
    // Rethrows here, on the calling thread, whatever the worker threw.
    return outcome.get();
}

ocr::Result recognition_in_document(ocr::Result result, QPoint origin) {
    const double dx = origin.x();
    const double dy = origin.y();
    // Boxes and corner points are stored separately, for lines and for their words, so each is
    // moved. A word at (5, 8) in an image cut at (100, 200) lands at (105, 208). Apply this once
    // only, since nothing marks a result as moved.
    for (ocr::Line& line : result.lines) {
        line.box.x += dx;
        line.box.y += dy;
        for (ocr::Point& point : line.quad) {
            move_point(point, dx, dy);
        }
        for (ocr::Word& word : line.words) {
            word.box.x += dx;
            word.box.y += dy;
            for (ocr::Point& point : word.quad) {
                move_point(point, dx, dy);
            }
        }
    }
    return result;
}

SessionRecognition recognize_session_text(MainWindow& window, std::int64_t session_id, const OcrChoice& choice,
                                          std::optional<std::uint64_t> layer_id, std::optional<QRect> region,
                                          const std::function<void(ocr::Cancel&)>& pump) {
    SessionRecognition recognition;
    const QString changed = text("The document changed while its text was being recognized.");
    DocumentSession* session = window.session_with_id(session_id);
    if (session == nullptr || !choice.engine) {
        recognition.error = changed;
        return recognition;
    }
    recognition.source = ocr_source_image(session->document, layer_id, region, &recognition.error);
    if (!recognition.source) {
        return recognition;
    }
    QPointer<MainWindow> alive(&window);
    ocr::Cancel cancel;
    try {
        recognition.result = recognize_on_worker(choice.engine, choice.language, recognition.source->image, cancel,
                                                 [&] {
                                                     // Events go first, so the caller's pump sees what a
                                                     // click in this same round has changed and can raise
                                                     // the flag at once.
                                                     QCoreApplication::processEvents();
                                                     if (pump) {
                                                         pump(cancel);
                                                     }
                                                 });
    } catch (const ocr::RecognitionCancelled&) {
        // Cancellation and failure return before the second lookup, so the caller cannot take from
        // them that the window or session still exists.
        recognition.cancelled = true;
        recognition.result = {};
        return recognition;
    } catch (const std::exception& failure) {
        recognition.error = QString::fromStdString(failure.what());
        recognition.result = {};
        return recognition;
    }
    // The pump ran the window's events: the window, the session or its canvas
    // may be gone by now.
    DocumentSession* again = alive ? alive->session_with_id(session_id) : nullptr;
    // The `session` pointer from before the wait is not used again, as it may dangle; only the id
    // is still valid.
    if (again == nullptr || again->canvas == nullptr) {
        recognition.error = changed;
        recognition.result = {};
        recognition.source.reset();
    }
    return recognition;
}

}  // namespace velmor::ui
