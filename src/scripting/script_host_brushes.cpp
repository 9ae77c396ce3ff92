// velmor.brushes: the fourteen calls scripts make on the window's saved-brush
// library, its brush tips and the working brush, each under the host's API
// call bracket, with every failure raised as "Invalid brush argument: %1".

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <numbers>
#include <optional>
#include <span>
#include <stdexcept>

#include "core/model/document.h"
#include "core/model/layer.h"
#include "core/model/pixel_buffer.h"
#include "scripting/objects/script_values.h"
#include "scripting/script_brush_arguments.h"
#include "scripting/script_engine_host.h"
#include "ui/brushes/brush_automation_library.h"
#include "ui/brushes/brush_tip_library.h"
#include "ui/canvas/canvas_widget.h"
#include "ui/render/document_image.h"
#include "ui/session/document_session.h"
#include "ui/shell/text_file_save.h"
#include "ui/window/main_window.h"
#include "ui/shell/regular_file_read.h"

namespace velmor::ui {

namespace {

using brush_input::invalid;

// Bounds each side of a tip, whether it comes from an image file, a document region or raw
// coverage. At 8 bytes a pixel the largest square takes 4096 * 4096 * 8 bytes, or 128 MiB, half of
// the file limit below.
constexpr int kMaximumTipSide = 4096;
// A 4096-pixel square in 16-bit RGBA, stored uncompressed, with room to spare.
constexpr std::uint64_t kMaximumTipFileBytes = std::uint64_t{256} << 20;

// Looks the text up in the translation context of the brush library rather than in the host's own,
// which `tr` would use.
[[nodiscard]] QString library_text(const char* source) {
    return QCoreApplication::translate("velmor::ui::BrushAutomationLibrary", source);
}

// A missing key gives a null string, while a value of another type is an error that names the key.
// Callers that must tell a missing key from an empty text test `contains` themselves.
[[nodiscard]] QString options_string(const QJsonObject& options, const QString& key) {
    if (!options.contains(key)) {
        return {};
    }
    if (!options.value(key).isString()) {
        invalid(key);
    }
    return options.value(key).toString();
}

// The lock of the tip folder's writers among the processes sharing it.
class TipFolderLock {
public:
    // The folder is made first because the lock file lies inside it and could not be created
    // otherwise. With a timeout of 0 the call fails at once when another writer holds the lock,
    // instead of blocking the interface thread. The lock is released when the object goes out of
    // scope, also when an exception ends the scope.
    explicit TipFolderLock(const QString& folder) : lock_(folder + QStringLiteral("/automation.lock")) {
        QDir().mkpath(folder);
        if (!lock_.tryLock(0)) {
            invalid(library_text("brush library busy"));
        }
    }

private:
    QLockFile lock_;
};

[[nodiscard]] QImage read_tip_image(const QString& path) {
    // Read whole as a regular file first: a FIFO would hold the interface
    // thread in the open, a device would be read without end.
    RegularFileRead file = read_regular_file_bytes(path, kMaximumTipFileBytes);
    if (file.failure == formats::FileReadFailure::not_a_file) {
        invalid(QStringLiteral("image: ") + regular_file_failure_text(*file.failure, kMaximumTipFileBytes));
    }
    // The buffer refers to `file.bytes` without copying them, so `file` must outlive both the
    // buffer and the reader.
    QBuffer buffer(&file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLatin1());
    // The size is asked for before the decode, so a picture 5000 pixels wide is refused without
    // its pixels being decoded.
    const QSize size = reader.size();
    if (size.width() < 0 || size.height() < 0 || size.width() > kMaximumTipSide || size.height() > kMaximumTipSide) {
        invalid(QStringLiteral("image dimensions (1..4096)"));
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        invalid(QStringLiteral("image"));
    }
    return image;
}

// The bytes of an ArrayBuffer or of a typed array's view of one.
[[nodiscard]] QByteArray coverage_bytes(const QJSValue& data) {
    // An ArrayBuffer converts to a QByteArray directly and is used whole. Anything else is treated
    // as a view and must offer `buffer`, `byteOffset` and `byteLength`; a plain array has no
    // `buffer` and so gives no bytes.
    const QVariant whole = data.toVariant();
    if (whole.typeId() == QMetaType::QByteArray) {
        return whole.toByteArray();
    }
    const QJSValue buffer = data.property(QStringLiteral("buffer"));
    const QVariant bytes = buffer.toVariant();
    if (bytes.typeId() != QMetaType::QByteArray) {
        return {};
    }
    const QByteArray all = bytes.toByteArray();
    const double offset = data.property(QStringLiteral("byteOffset")).toNumber();
    const double length = data.property(QStringLiteral("byteLength")).toNumber();
    // A property that is missing reads as NaN, which the finite test catches before the casts. The
    // view must also lie inside its buffer: offset 90 with length 20 in a buffer of 100 bytes
    // reaches 110 and gives an empty result, which create_brush_tip then rejects because the
    // length does not match.
    if (!std::isfinite(offset) || !std::isfinite(length) || offset < 0 || length < 0 || offset + length > all.size()) {
        return {};
    }
    return all.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(length));
}

}  // namespace

// Turns a script argument into a JSON object, or raises an error for arrays, functions, null and
// plain values. With allow_undefined an omitted argument counts as an empty object, which is how
// optional arguments work in these calls. The budget is the caller's and is shared by the
// conversions of one call. Keys in skipped_keys are left to the caller, as with `data` in
// create_brush_tip.
QJsonObject script_brush_json_object(const QJSValue& value, bool allow_undefined, ScriptValueBudget& budget,
                                     const QStringList& skipped_keys) {
    if (allow_undefined && value.isUndefined()) {
        return {};
    }
    if (!value.isObject() || value.isArray() || value.isNull() || value.isCallable()) {
        invalid(QStringLiteral("object"));
    }
    QJsonObject object;
    try {
        object = script_value_to_json(value, budget, kScriptValueMaxDepth, skipped_keys).toObject();
    } catch (const ScriptValueError& error) {
        // The script should learn which key was at fault, so the key is preferred, and the message
        // of the error is used when no key is known.
        invalid(error.key().isEmpty() ? QString::fromUtf8(error.what()) : error.key());
    }
    // Looks at the top level of the object; numbers inside nested objects are not visited here.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isDouble() && !std::isfinite(it.value().toDouble())) {
            invalid(it.key());
        }
    }
    return object;
}

// Accepts strings alone, so the number 5 is refused rather than turned into "5". Trimming serves
// just the test for blank text: " Ink " passes and is returned with its spaces.
QString script_brush_text_arg(const QJSValue& value, const QString& name) {
    if (!value.isString() || value.toString().trimmed().isEmpty()) {
        invalid(name);
    }
    // Ids name files too: the system would cut every one of them at the NUL.
    if (value.toString().contains(QChar(u'\0'))) {
        invalid(name + QStringLiteral(" holds a NUL character"));
    }
    return value.toString();
}

// Shapes a stored preset for scripts: the `tipPng` data is left out and the preset's id is
// repeated inside `settings` as `presetId`. Such settings name the preset they belong to, in the
// form that duplicatePreset itself passes to `resolve`.
QJsonObject script_public_preset(QJsonObject preset) {
    preset.remove(QStringLiteral("tipPng"));
    // toObject gives a separate copy, so the changed settings have to be inserted again below for
    // the preset to carry them.
    QJsonObject settings = preset.value(QStringLiteral("settings")).toObject();
    settings.insert(QStringLiteral("presetId"), preset.value(QStringLiteral("id")));
    preset.insert(QStringLiteral("settings"), settings);
    return preset;
}

// Single entry point for the functions of `velmor.brushes`, which pass their own name and their
// arguments as one array. The name picks a branch, and helpers report bad input by throwing. The
// handler at the end turns this into a script error, so no such exception travels on into the
// engine that made the call.
QJSValue ScriptEngineHost::scriptBrushCall(const QString& method, const QJSValue& args) {
    // Pairs begin_api_call with end_api_call on every way out, including the many early returns
    // and the exceptions. It stands outside the `try`, so the bracket is still open while the
    // script error is raised.
    struct Bracket {
        ScriptEngineHost& host;
        explicit Bracket(ScriptEngineHost& owner) : host(owner) { host.begin_api_call(); }
        ~Bracket() { host.end_api_call(); }
        Bracket(const Bracket&) = delete;
        Bracket& operator=(const Bracket&) = delete;
    } bracket(*this);
    QJSEngine* engine = this->engine();
    // An index past the end of the array reads as undefined, so omitted arguments need no test of
    // their length.
    const auto arg = [&args](quint32 index) { return args.property(index); };
    // Without an engine there is nowhere to build the value, and the result is an undefined
    // QJSValue.
    const auto to_script = [engine](const QJsonValue& value) {
        return engine != nullptr ? engine->toScriptValue(value.toVariant()) : QJSValue();
    };
    try {
        pump_progress_indicator();
        BrushAutomationLibrary& library = window_.brush_automation_library();
        library.refresh();
        // One budget serves the whole call: it goes by reference into each argument conversion, so
        // the arguments draw on it together instead of each starting afresh.
        ScriptValueBudget budget;
        // Dynamics and airbrush are offered just for a brush that is neither eraser nor mixer. A
        // mixer brush thus reports false, false and true for the first three entries, and an
        // eraser that is no mixer reports false for all three.
        const auto capabilities = [](const ScriptStroke& brush) {
            const bool plain = !brush.eraser && !brush.mixer;
            return QJsonObject{{QStringLiteral("dynamics"), plain},
                               {QStringLiteral("airbrush"), plain},
                               {QStringLiteral("mixer"), brush.mixer},
                               {QStringLiteral("timingRequired"), brush.airbrush}};
        };
        if (method == u"listTips") {
            return to_script(library.tips());
        }
        if (method == u"getTip") {
            return to_script(library.tip_info(script_brush_text_arg(arg(0), QStringLiteral("tipId"))));
        }
        if (method == u"listPresets") {
            return to_script(library.presets());
        }
        if (method == u"getPreset") {
            return to_script(
                script_public_preset(library.preset(script_brush_text_arg(arg(0), QStringLiteral("presetId")))));
        }
        if (method == u"getCurrent") {
            CanvasWidget* canvas = window_.active_canvas();
            if (canvas == nullptr) {
                invalid(library_text("active document"));
            }
            return to_script(library.capture(canvas->current_script_brush()));
        }
        // Both methods answer with the resolved settings; `activate` also makes the brush the
        // window's working one. Resolving comes first, so an invalid brush throws before the
        // window is touched.
        if (method == u"resolve" || method == u"activate") {
            const ScriptStroke brush = library.resolve(script_brush_json_object(arg(0), true, budget));
            if (method == u"activate") {
                window_.activate_automation_brush(brush);
            }
            return to_script(QJsonObject{{QStringLiteral("settings"), BrushAutomationLibrary::settings(brush)},
                                         {QStringLiteral("capabilities"), capabilities(brush)}});
        }
        // The three methods share the options in their third argument but differ before it:
        // savePreset takes name and brush, updatePreset takes id and brush, duplicatePreset takes
        // id and the new name. All input is checked before `save` is reached, so a bad option
        // leaves the library as it was.
        if (method == u"savePreset" || method == u"updatePreset" || method == u"duplicatePreset") {
            const bool update = method == u"updatePreset";
            const bool duplicate = method == u"duplicatePreset";
            const QString id =
                update || duplicate ? script_brush_text_arg(arg(0), QStringLiteral("presetId")) : QString();
            const QJsonObject options = script_brush_json_object(arg(2), true, budget);
            brush_input::keys(options,
                              {QStringLiteral("includeColors"), QStringLiteral("name"), QStringLiteral("folder")});
            // A name that is not a string reads as empty here and is refused together with blank
            // ones.
            if (options.contains(QStringLiteral("name")) &&
                options.value(QStringLiteral("name")).toString().trimmed().isEmpty()) {
                invalid(QStringLiteral("name"));
            }
            const QString folder_option = options_string(options, QStringLiteral("folder"));
            // A duplicate takes its brush from the stored preset, named by its id. The other two
            // need a brush object from the script, and undefined is not accepted for it.
            const ScriptStroke brush = duplicate ? library.resolve(QJsonObject{{QStringLiteral("presetId"), id}})
                                                 : library.resolve(script_brush_json_object(arg(1), false, budget));
            // Supplies the defaults for what the options leave out. For savePreset it is empty, so
            // colours default to false and the folder to an empty text.
            const QJsonObject existing = id.isEmpty() ? QJsonObject() : library.preset(id);
            QString name;
            if (update) {
                // An update without a `name` option keeps the stored one: for a preset called
                // "Ink", options that hold only a folder move it and leave it "Ink".
                name = options.contains(QStringLiteral("name")) ? options.value(QStringLiteral("name")).toString()
                                                                : existing.value(QStringLiteral("name")).toString();
            } else {
                name = script_brush_text_arg(arg(duplicate ? 1 : 0), QStringLiteral("name"));
            }
            const bool colors = brush_input::boolean(options, QStringLiteral("includeColors"),
                                                     existing.value(QStringLiteral("includeColors")).toBool());
            const QString folder = options.contains(QStringLiteral("folder"))
                                       ? folder_option
                                       : existing.value(QStringLiteral("folder")).toString();
            // The id is passed on for an update alone. A duplicate passes an empty one, since its
            // id named the source and must not become the target. The answer is read back from the
            // library under the id that `save` returned.
            const QString saved = library.save(name, brush, colors, update ? id : QString(), folder);
            return to_script(script_public_preset(library.preset(saved)));
        }
        if (method == u"removePreset") {
            library.remove(script_brush_text_arg(arg(0), QStringLiteral("presetId")));
            return QJSValue(true);
        }
        // The import is judged by its effect and not by its return value: the tip ids are noted
        // before it and compared afterwards. With tips a and b before and a, b and c after, the
        // script gets c. The notes of the import become warnings, and the call fails when no id is
        // new.
        if (method == u"importAbr") {
            const QString path = script_brush_text_arg(arg(0), QStringLiteral("path"));
            // The options object may hold no key at all; checking it against an empty list makes
            // any key an error.
            brush_input::keys(script_brush_json_object(arg(1), true, budget), {});
            BrushTipLibrary& tips = library.tip_library();
            QJsonObject result;
            QString error;
            {
                // Held from the first look at the entries to the last, so that another process
                // using this lock cannot add tips in between that would be counted as imported. It
                // is released before the library is refreshed.
                const TipFolderLock lock(tips.storage_dir());
                QSet<QString> before;
                for (const BrushTipEntry& entry : tips.entries()) {
                    before.insert(entry.id);
                }
                QList<QString> notes;
                static_cast<void>(tips.import_abr(path, error, notes));
                QJsonArray ids;
                for (const BrushTipEntry& entry : tips.entries()) {
                    if (!before.contains(entry.id)) {
                        ids.append(entry.id);
                    }
                }
                QJsonArray warnings;
                for (const QString& note : notes) {
                    warnings.append(QJsonObject{{QStringLiteral("message"), note}});
                }
                result = QJsonObject{{QStringLiteral("ids"), ids}, {QStringLiteral("warnings"), warnings}};
            }
            library.refresh();
            if (result.value(QStringLiteral("ids")).toArray().isEmpty()) {
                invalid(error);
            }
            return to_script(result);
        }
        if (method == u"createTip") {
            return to_script(create_brush_tip(library, arg(0), arg(1), arg(2), budget));
        }
        if (method == u"renderPreview") {
            return render_brush_preview(library, arg(0), arg(1), arg(2), budget);
        }
        // Reached when no branch above matched the method name.
        invalid(QStringLiteral("brush method"));
    } catch (const std::exception& error) {
        throw_js_error(tr("Invalid brush argument: %1").arg(QString::fromUtf8(error.what())));
    }
    return QJSValue(QJSValue::UndefinedValue);
}

// Makes a tip from one of three sources: a string is the path of an image, an object with
// `documentId` takes a region of an open document, and any other object must bring raw coverage in
// `data`. Each way ends in one coverage image, which is stored under the folder lock and then
// described from the refreshed library.
QJsonObject ScriptEngineHost::create_brush_tip(BrushAutomationLibrary& library, const QJSValue& name_value,
                                               const QJSValue& source, const QJSValue& options_value,
                                               ScriptValueBudget& budget) {
    const QString name = script_brush_text_arg(name_value, QStringLiteral("name"));
    const QJsonObject options = script_brush_json_object(options_value, true, budget);
    brush_input::keys(options, {QStringLiteral("spacing"), QStringLiteral("folder")});
    const QString folder = options_string(options, QStringLiteral("folder"));
    // Spacing is 0.25 when left out, with 0.01 and 10 as its bounds.
    const double spacing = brush_input::number(options, QStringLiteral("spacing"), 0.25, 0.01, 10, false);
    QImage coverage;
    if (source.isString()) {
        coverage = brush_coverage_from_image(read_tip_image(script_brush_text_arg(source, QStringLiteral("path"))), {});
    } else {
        // `data` is kept out of the JSON conversion, which would otherwise have to deal with the
        // sample buffer as a value. It is read later straight from `source`.
        const QJsonObject object = script_brush_json_object(source, false, budget, {QStringLiteral("data")});
        if (object.contains(QStringLiteral("documentId"))) {
            brush_input::keys(object,
                              {QStringLiteral("documentId"), QStringLiteral("rect"), QStringLiteral("useSelection")});
            const QJsonValue id_value = object.value(QStringLiteral("documentId"));
            // The id has to be text; a number gives no id and ends in the same error as an id
            // without a session.
            const std::optional<std::uint64_t> id =
                id_value.isString() ? script_id_from_text(id_value.toString()) : std::nullopt;
            DocumentSession* session = id ? window_.session_with_id(static_cast<std::int64_t>(*id)) : nullptr;
            if (session == nullptr) {
                invalid(QStringLiteral("documentId"));
            }
            const Document& document = session->document;
            QRect region(0, 0, document.width(), document.height());
            if (object.contains(QStringLiteral("rect"))) {
                const QJsonObject rect = brush_input::object(object, QStringLiteral("rect"));
                brush_input::keys(rect, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"),
                                         QStringLiteral("height")});
                const auto side = [&rect](const char* key, double fallback, double minimum, double maximum) {
                    return static_cast<int>(
                        brush_input::number(rect, QLatin1String(key), fallback, minimum, maximum, true));
                };
                // The wanted rectangle is cut to the document, so it may begin outside. In a
                // document of 800 by 600, x -50, y 0, width 200 and height 100 leave the region
                // from 0,0 with 150 by 100 pixels.
                region = QRect(side("x", 0, -100000, 100000), side("y", 0, -100000, 100000),
                               side("width", 0, 1, kMaximumTipSide), side("height", 0, 1, kMaximumTipSide))
                             .intersected(region);
            }
            const bool use_selection = brush_input::boolean(object, QStringLiteral("useSelection"), true);
            const CanvasWidget* canvas = session->canvas;
            std::optional<QRect> selection;
            // The selection is used unless the script turns it off. Its bounding rectangle narrows
            // the region here, and its alpha shapes the coverage further down. Without a selection
            // the region stays as it is.
            if (use_selection && canvas != nullptr) {
                selection = canvas->selected_document_rect();
                if (selection) {
                    region = region.intersected(*selection);
                }
            }
            // Tested after the cuts, so it is the final region that counts. A document 5000 pixels
            // wide fails as a whole but passes once a rectangle or a selection brings it down to
            // 4096 or less. A region entirely outside the document is empty and fails too.
            if (region.isEmpty() || region.width() > kMaximumTipSide || region.height() > kMaximumTipSide) {
                invalid(QStringLiteral("tip dimensions (1..4096)"));
            }
            const QImage pixels =
                qimage_from_document_rect(document, region, true).convertToFormat(QImage::Format_ARGB32);
            std::function<int(int, int)> mask;
            if (selection) {
                // The mask is asked in coordinates of the cut-out image, while the selection is
                // kept in those of the document. With a region starting at 10,20 the pixel 3,4 of
                // the tip reads the selection at 13,24.
                mask = [canvas, origin = region.topLeft()](int x, int y) {
                    return static_cast<int>(canvas->selection_alpha_at(origin + QPoint(x, y)));
                };
            }
            coverage = brush_coverage_from_image(pixels, mask);
        } else {
            brush_input::keys(object, {QStringLiteral("width"), QStringLiteral("height")});
            const int width =
                static_cast<int>(brush_input::number(object, QStringLiteral("width"), 0, 1, kMaximumTipSide, true));
            const int height =
                static_cast<int>(brush_input::number(object, QStringLiteral("height"), 0, 1, kMaximumTipSide, true));
            const QByteArray bytes = coverage_bytes(source.property(QStringLiteral("data")));
            // One byte a pixel is expected, with no padding between rows: 64 by 32 needs exactly
            // 2048 bytes. The test also catches a side left at its default of 0, and it keeps the
            // copy below inside the array.
            if (width < 1 || height < 1 || bytes.size() != static_cast<qsizetype>(width) * height) {
                invalid(library_text("coverage data length"));
            }
            coverage = QImage(width, height, QImage::Format_Grayscale8);
            // Copied row by row because QImage pads each scan line to a multiple of 4 bytes. At a
            // width of 5 the source rows lie 5 bytes apart and the image rows 8, so one block copy
            // would shear the picture.
            for (int y = 0; y < height; ++y) {
                std::copy_n(bytes.constData() + static_cast<qsizetype>(y) * width, width, coverage.scanLine(y));
            }
        }
    }
    BrushTipLibrary& tips = library.tip_library();
    QString id;
    {
        const TipFolderLock lock(tips.storage_dir());
        id = tips.add_tip(name, coverage, spacing, folder);
    }
    if (id.isEmpty()) {
        invalid(library_text("empty or unsaveable tip"));
    }
    // The new tip is described after the refresh, so that the answer comes from the library's
    // renewed state.
    library.refresh();
    return library.tip_info(id);
}

// Paints a sample stroke with the brush on a document of its own and writes it as a PNG. The
// documents open in the window are not drawn on. The picture is 320 by 160 unless the options say
// otherwise.
QJSValue ScriptEngineHost::render_brush_preview(BrushAutomationLibrary& library, const QJSValue& path_value,
                                                const QJSValue& brush_value, const QJSValue& options_value,
                                                ScriptValueBudget& budget) {
    const QString path = script_brush_text_arg(path_value, QStringLiteral("path"));
    ScriptStroke brush = library.resolve(script_brush_json_object(brush_value, true, budget));
    const QJsonObject options = script_brush_json_object(options_value, true, budget);
    brush_input::keys(options, {QStringLiteral("width"), QStringLiteral("height"), QStringLiteral("backgroundColor")});
    const int width = static_cast<int>(brush_input::number(options, QStringLiteral("width"), 320, 32, 1024, true));
    const int height = static_cast<int>(brush_input::number(options, QStringLiteral("height"), 160, 32, 1024, true));
    QColor background = QColor::fromString(QStringLiteral("#e8ded0"));
    if (options.contains(QStringLiteral("backgroundColor"))) {
        background = QColor::fromString(options_string(options, QStringLiteral("backgroundColor")));
        if (!background.isValid()) {
            invalid(QStringLiteral("backgroundColor"));
        }
    }
    Document document(width, height, PixelFormat::rgba8());
    PixelBuffer swatch(width, height, PixelFormat::rgba8());
    // Fills the layer with the opaque background, four bytes a pixel in the order red, green,
    // blue, alpha, so the stroke is drawn over colour instead of transparency.
    for (int y = 0; y < height; ++y) {
        const std::span<std::uint8_t> row = swatch.row(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = static_cast<std::uint8_t>(background.red());
            row[4 * x + 1] = static_cast<std::uint8_t>(background.green());
            row[4 * x + 2] = static_cast<std::uint8_t>(background.blue());
            row[4 * x + 3] = 255;
        }
    }
    const Layer* layer = document.add_pixel_layer("Swatch", std::move(swatch));
    document.set_active_layer(layer->id());
    // Lays 33 points along one sine wave, from 10 to 90 percent of the width. At 320 by 160, x
    // runs from 32 to 288, and y goes from 80 to 112 at t = 8, back through 80 and up to 48 at t =
    // 24. Pressure rises from 0.15 to 1 at the middle and falls again. The points are 25 ms apart,
    // 800 ms in all, for brushes that depend on timing.
    for (int t = 0; t <= 32; ++t) {
        ScriptStrokePoint point;
        point.x = width * (0.1 + 0.8 * t / 32.0);
        point.y = height * (0.5 + 0.2 * std::sin(2.0 * std::numbers::pi * t / 32.0));
        point.pressure = static_cast<float>(0.15 + 0.85 * std::sin(std::numbers::pi * t / 32.0));
        point.has_pressure = true;
        point.time_ms = 25 * t;
        point.has_time_ms = true;
        brush.points.push_back(point);
    }
    bool interrupted = false;
    {
        CanvasWidget canvas(nullptr);
        canvas.set_document(&document);
        // Declared after the canvas, so it runs before the canvas is destroyed and takes the local
        // document away from it first. The document itself is declared further out and outlives
        // both.
        const auto unbind = qScopeGuard([&canvas] { canvas.set_document(nullptr); });
        // The stroke calls back as it changes pixels, which keeps the progress display going and
        // lets a stop of the script be noticed. The answer is kept in `interrupted` because it is
        // needed after the canvas is gone.
        static_cast<void>(canvas.paint_script_stroke(brush, [this, &interrupted](const QRect& /*changed*/) {
            pump_progress_indicator();
            interrupted = engine_interrupted();
            return interrupted;
        }));
    }
    // A stopped script gets undefined, and nothing is written to the path.
    if (interrupted) {
        return QJSValue(QJSValue::UndefinedValue);
    }
    const QImage image = qimage_from_document_rect(document, QRect(0, 0, width, height), true);
    // Encoded in memory first, so a failed encoding never touches a file that already exists at
    // the path. The finished bytes then replace it in one step.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        invalid(library_text("preview write"));
    }
    QString reason;
    if (!save_text_file_atomically(path, png, &reason)) {
        invalid(library_text("preview write") + QStringLiteral(": ") + reason);
    }
    QJSEngine* engine = this->engine();
    const QJsonObject result{
        {QStringLiteral("path"), path}, {QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
    return engine != nullptr ? engine->toScriptValue(result.toVariantMap()) : QJSValue();
}

}  // namespace velmor::ui
