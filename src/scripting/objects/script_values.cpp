#include "scripting/objects/script_values.h"

#include <array>

#include <QJSEngine>

#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/script_engine_host.h"

namespace velmor::ui {

namespace {

constexpr std::array<std::string_view, kBlendModeCount> kBlendModeIds = {
    "pass-through",   "normal",           "multiply",          "screen",         "overlay",
    "darken",         "lighten",          "color-dodge",       "color-burn",     "hard-light",
    "soft-light",     "difference",       "linear-burn",       "pin-light",      "saturation",
    "luminosity",     "exclusion",        "hue",               "color",          "linear-dodge",
    "subtract",       "divide",           "vivid-light",       "linear-light",   "hard-mix",
    "darker-color",   "lighter-color",    "dissolve",          "reflect",        "glow",
    "negation",       "xor",              "grain-extract",     "grain-merge",    "hsv-hue",
    "hsv-saturation", "hsl-color",        "hsv-value",         "lch-hue",        "lch-chroma",
    "lch-color",      "lch-lightness",    "luminance",         "luma-darken-only", "luma-lighten-only",
    "linear-multiply", "linear-addition", "linear-subtract",   "linear-divide",  "soft-light-svg",
    "additive-subtractive", "arc-tangent", "geometric-mean",   "allanon",        "parallel",
    "hard-overlay",   "interpolation",    "easy-dodge",
};

QString id_text(std::string_view id) {
    return QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

}  // namespace

QJSValue make_document_value(ScriptEngineHost& host, std::int64_t session_id) {
    QJSEngine* engine = host.engine();
    if (engine == nullptr) {
        return QJSValue();
    }
    return engine->newQObject(new ScriptDocumentObject(host, session_id));
}

QJSValue make_layer_value(ScriptEngineHost& host, std::int64_t session_id, std::uint64_t layer_id) {
    QJSEngine* engine = host.engine();
    if (engine == nullptr) {
        return QJSValue();
    }
    return engine->newQObject(new ScriptLayerObject(host, session_id, layer_id));
}

QJSValue rect_to_js(QJSEngine& engine, const Rect& rect) {
    QJSValue object = engine.newObject();
    object.setProperty(QStringLiteral("x"), rect.x);
    object.setProperty(QStringLiteral("y"), rect.y);
    object.setProperty(QStringLiteral("width"), rect.width);
    object.setProperty(QStringLiteral("height"), rect.height);
    return object;
}

bool parse_color_text(const QString& text, QColor& out) {
    const QColor color = QColor::fromString(text);
    if (!color.isValid()) {
        return false;
    }
    out = color;
    return true;
}

bool parse_color(ScriptEngineHost& host, const QString& text, QColor& out) {
    if (parse_color_text(text, out)) {
        return true;
    }
    host.throw_js_error(
        ScriptEngineHost::tr("Invalid color: %1 (use \"#rrggbb\" or a named color)").arg(text));
    return false;
}

QString color_to_script_text(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::array<char, 7> text = {'#',          kHex[r >> 4], kHex[r & 15], kHex[g >> 4],
                                      kHex[g & 15], kHex[b >> 4], kHex[b & 15]};
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

const std::string_view* script_blend_mode_ids() noexcept { return kBlendModeIds.data(); }

QString script_blend_mode_id(BlendMode mode) {
    const auto value = blend_mode_value(mode);
    if (value < 0 || value >= kBlendModeCount) {
        return id_text(kBlendModeIds[1]);
    }
    return id_text(kBlendModeIds[static_cast<std::size_t>(value)]);
}

bool script_blend_mode_from_id(const QString& text, BlendMode& out) {
    const QByteArray bytes = text.toUtf8();
    const std::string_view wanted(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    for (std::size_t i = 0; i < kBlendModeIds.size(); ++i) {
        if (kBlendModeIds[i] == wanted) {
            out = static_cast<BlendMode>(static_cast<std::int32_t>(i));
            return true;
        }
    }
    return false;
}

QString script_paint_mode_id(PaintMode mode) {
    switch (mode.kind) {
    case PaintModeKind::clear: return QStringLiteral("clear");
    case PaintModeKind::behind: return QStringLiteral("behind");
    case PaintModeKind::blend: break;
    }
    if (mode.blend_mode == BlendMode::pass_through) {
        return QStringLiteral("normal");
    }
    return script_blend_mode_id(mode.blend_mode);
}

bool script_paint_mode_from_id(const QString& text, PaintMode& out) {
    if (text == QLatin1String("clear")) {
        out = PaintMode{PaintModeKind::clear, BlendMode::normal};
        return true;
    }
    if (text == QLatin1String("behind")) {
        out = PaintMode{PaintModeKind::behind, BlendMode::normal};
        return true;
    }
    BlendMode mode = BlendMode::normal;
    if (!script_blend_mode_from_id(text, mode) || mode == BlendMode::pass_through) {
        return false;
    }
    out = PaintMode{PaintModeKind::blend, mode};
    return true;
}

}  // namespace velmor::ui
