/*
 * Loads a folder of PNG coverage images with JSON sidecars into a list of brush tip entries, and
 * decodes a full tip when one is asked for. Loading keeps an entry's settings, image size and
 * thumbnail but not its pixels; tip() reads those again from disk and holds recent results in a
 * small cache. A load can run off the GUI thread: its entries, cache, thumbnail images and folder
 * signature travel in a BrushTipLibraryLoad, from which the GUI thread builds the lasting library
 * without reading the folder again.
 */
#include "ui/brushes/brush_tip_library.h"

#include "core/edit/coverage_mask.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

#include "ui/brushes/brush_dynamics_json.h"
#include "ui/brushes/brush_tip_images.h"
#include "ui/brushes/brush_tip_library_p.h"
#include "ui/presets/preset_helpers.h"
#include "ui/shell/image_file_reader.h"
#include "ui/shell/localization.h"
#include "ui/shell/preferences.h"
#include "ui/shell/regular_file_read.h"

namespace velmor::ui {

namespace brush_tips {

namespace {
// A 4096-pixel square in 16-bit RGBA, the widest form a PNG decodes to.
}  // namespace

// std::clamp would hand a NaN back unchanged, so it is tested first. Infinities go to the nearer
// bound.
double clamped(double value, double low, double high, double fallback) noexcept {
    return std::isnan(value) ? fallback : std::clamp(value, low, high);
}

QString cleaned(const QString& text) { return without_direction_isolates(text).trimmed(); }

// The most of a tip file read into memory before it is decoded.
constexpr std::uint64_t kMaxTipFileBytes = std::uint64_t{136} << 20;

// Returns a null image on every failure. 4096 × 4096 pixels of 8 bytes are 128 MiB, so the 136 MiB
// limit leaves 8 MiB above the raw pixels.
QImage read_tip_image(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    // Read whole first, as a regular file only: a FIFO named by a script
    // would hold the thread in the open, a device would never end.
    RegularFileRead read = read_regular_file_bytes(path, kMaxTipFileBytes);
    if (read.failure) {
        return {};
    }
    QBuffer file(&read.bytes);
    if (!file.open(QIODevice::ReadOnly) || !png_chunks_within_device(file)) {
        return {};
    }
    QImageReader reader(&file);
    const QSize announced = reader.size();
    // The announced size is checked before read() allocates the picture, as a small compressed
    // file can unpack to a huge one.
    if (!announced.isValid() || announced.width() > kMaxBrushTipSide || announced.height() > kMaxBrushTipSide) {
        return {};
    }
    return reader.read();
}

bool crop_brush_tip_to_content(BrushTip& tip) {
    // The product is taken in std::size_t, so large sides do not overflow an int. A 3 × 2 tip with
    // 5 mask bytes is refused unchanged.
    if (tip.width <= 0 || tip.height <= 0 ||
        tip.mask.size() != static_cast<std::size_t>(tip.width) * static_cast<std::size_t>(tip.height)) {
        return false;
    }
    return crop_coverage_mask_to_content(tip.mask, tip.width, tip.height);
}

bool same_pixels(const BrushTip& a, const BrushTip& b) noexcept {
    // Spacing is left out of the comparison. The sides are needed beside the mask: 2 × 8 and 4 × 4
    // tips both have 16 bytes.
    return a.width == b.width && a.height == b.height && a.mask == b.mask;
}

}  // namespace brush_tips

namespace {

using brush_tips::clamped;

constexpr int kThumbnailSize = 48;
// Counts tips, not bytes. A tip takes one byte per pixel, so sixteen of 1000 × 1000 hold about 16
// MB.
constexpr std::size_t kMaxCachedTips = 16;

QLatin1String key(const char* text) { return QLatin1String(text); }

// The environment's settings file moves the folder with it, so that a
// connector run keeps the user's tips when its preferences are private.
QString automation_storage_dir(const QString& requested) {
    // An explicit folder wins over the environment. Otherwise, with the variable set, a settings
    // file in /tmp/run gives /tmp/run/brushes; an empty result leaves the choice to the code that
    // receives it.
    if (!requested.isEmpty()) {
        return requested;
    }
    if (!qEnvironmentVariableIsEmpty("VELMOR_BRUSH_SETTINGS_FILE")) {
        const QSettings settings = brush_library_settings();
        return QFileInfo(settings.fileName()).absolutePath() + QLatin1String("/brushes");
    }
    return {};
}

// A missing, unreadable or malformed sidecar leaves the entry as the caller filled it, so the
// caller sets the fallback name first.
void read_sidecar(const QString& path, BrushTipEntry& entry) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject()) {
        return;
    }
    const QJsonObject object = document.object();
    // A missing key or a value of another type gives the fallback; a number out of range is
    // clamped afterwards, so a spacing of 50 becomes 10.
    const auto number = [&](const char* name, double fallback) {
        const QJsonValue value = object.value(key(name));
        const double v = value.isDouble() ? value.toDouble() : fallback;
        return std::isfinite(v) ? v : fallback;
    };
    const QJsonValue name = object.value(key("name"));
    if (name.isString() && !name.toString().isEmpty()) {
        entry.name = name.toString();
    }
    entry.spacing = std::clamp(number("spacing", 0.25), 0.01, 10.0);
    entry.folder = object.value(key("folder")).toString().trimmed();
    entry.base_angle = std::clamp(number("baseAngle", 0.0), -180.0, 360.0);
    entry.base_roundness = std::clamp(number("baseRoundness", 100.0), 1.0, 100.0);
    const QJsonValue dynamics = object.value(key("dynamics"));
    if (dynamics.isObject()) {
        entry.dynamics = brush_dynamics_from_json(dynamics.toObject());
    }
    // The key's presence matters by itself: without it the flow stays unset, while an unusable
    // value sets 100. So 55.5 and "40" give 100, 150 is clamped to 100 and -5 to 0.
    if (object.contains(key("toolFlow"))) {
        const QJsonValue value = object.value(key("toolFlow"));
        double flow = 100.0;
        if (value.isDouble() && std::isfinite(value.toDouble()) && std::floor(value.toDouble()) == value.toDouble()) {
            flow = value.toDouble();
        }
        entry.tool_flow = static_cast<std::int32_t>(std::clamp(flow, 0.0, 100.0));
    }
    if (object.contains(key("toolAirbrush"))) {
        const QJsonValue value = object.value(key("toolAirbrush"));
        // Anything but a JSON true gives false, which still differs from the unset state of a
        // missing key.
        entry.tool_airbrush = value.isBool() && value.toBool();
    }
}

}  // namespace

BrushTipLibrary::BrushTipLibrary(const QString& storage_dir, QObject* parent)
    : PresetLibraryT(automation_storage_dir(storage_dir), "brushes", parent) {
    reload();
}

// Takes the folder as given, without the environment's override. The flag is set before reload(),
// which already makes thumbnails, and a QPixmap belongs to the GUI thread.
BrushTipLibrary::BrushTipLibrary(const QString& storage_dir, OffGuiThread)
    : PresetLibraryT(storage_dir, "brushes", nullptr) {
    off_gui_thread_ = true;
    reload();
}

BrushTipLibrary::BrushTipLibrary(BrushTipLibraryLoad load, QObject* parent, Adopt)
    : PresetLibraryT(load.storage_dir, "brushes", parent) {
    entries_ = std::move(load.entries);
    // Thumbnails match entries by position, so both lists must keep the order they were loaded in.
    // The pixmaps are made here because this constructor runs on the GUI thread.
    for (std::size_t i = 0; i < entries_.size() && i < load.thumbnails.size(); ++i) {
        entries_[i].thumbnail = load.thumbnails[i].isNull() ? QPixmap() : QPixmap::fromImage(load.thumbnails[i]);
    }
    tip_cache_ = std::move(load.tip_cache);
    // The signature dates from the load, so a change to the folder since then still shows as a
    // difference.
    disk_signature_ = std::move(load.disk_signature);
    merged_duplicates_ = std::move(load.merged_duplicates);
}

BrushTipLibrary::~BrushTipLibrary() = default;

BrushTipLibrary* BrushTipLibrary::from_load(BrushTipLibraryLoad load, QObject* parent) {
    // The parent owns the new library; with a null parent the caller must delete it.
    return new BrushTipLibrary(std::move(load), parent, Adopt{});
}

QString BrushTipLibrary::resolved_storage_dir(const QString& storage_dir) {
    return resolve_storage_dir(automation_storage_dir(storage_dir), "brushes");
}

BrushTipLibraryLoad BrushTipLibrary::load_off_gui_thread(const QString& storage_dir,
                                                         const std::function<void(BrushTipLibrary&)>& prepare) {
    BrushTipLibrary library(storage_dir, OffGuiThread{});
    if (prepare) {
        prepare(library);
        // Takes the signature again, so that files written by prepare do not later look like a
        // change from outside.
        library.note_disk_state();
    }
    BrushTipLibraryLoad load;
    load.storage_dir = library.storage_dir();
    // Must run before entries_ is moved out below, as it looks up each image by the entry's id.
    for (const BrushTipEntry& entry : library.entries_) {
        load.thumbnails.push_back(library.pending_thumbnail(entry.id));
    }
    load.entries = std::move(library.entries_);
    load.tip_cache = std::move(library.tip_cache_);
    load.disk_signature = std::move(library.disk_signature_);
    load.merged_duplicates = std::move(library.merged_duplicates_);
    return load;
}

void BrushTipLibrary::reload() {
    entries_.clear();
    tip_cache_.clear();
    pending_thumbnails_.clear();
    // Taken before the folder is listed: a file changed during the reading then differs from this
    // signature and is noticed at the next comparison.
    disk_signature_ = preset_storage_signature(storage_dir());
    const QDir dir(storage_dir());
    if (!dir.exists()) {
        return;
    }
    for (const QFileInfo& info : dir.entryInfoList(QStringList{QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        const QString id = info.completeBaseName();
        if (!is_safe_preset_id(id)) {
            continue;
        }
        const QImage image = brush_tips::read_tip_image(info.filePath());
        if (image.isNull()) {
            continue;
        }
        BrushTipEntry entry;
        entry.id = id;
        entry.name = id;
        // Read before the tip is made, as the tip takes its spacing from the entry.
        read_sidecar(json_path(id), entry);
        entry.image_size = image.size();
        set_thumbnail(entry, brush_tip_from_coverage_image(image, entry.spacing));
        entries_.push_back(std::move(entry));
    }
    sort_entries();
}

void BrushTipLibrary::note_disk_state() { disk_signature_ = preset_storage_signature(storage_dir()); }

void BrushTipLibrary::refresh_from_disk() {
    tip_cache_.clear();
    reload();
    emit changed();
}

// Null for an empty, built-in or unknown id and for an image that cannot be read. Failures are not
// cached, so the next call tries the file again.
std::shared_ptr<const BrushTip> BrushTipLibrary::tip(const QString& id) const {
    if (id.isEmpty() || is_builtin_brush_tip_id(id)) {
        return nullptr;
    }
    for (const auto& [cached_id, cached] : tip_cache_) {
        if (cached_id == id) {
            return cached;
        }
    }
    const BrushTipEntry* entry = find_entry(id);
    if (entry == nullptr) {
        return nullptr;
    }
    const QImage image = brush_tips::read_tip_image(png_path(id));
    if (image.isNull()) {
        return nullptr;
    }
    auto made = std::make_shared<BrushTip>(brush_tip_from_coverage_image(image, entry->spacing));
    if (made->width <= 0 || made->height <= 0 || made->mask.empty()) {
        return nullptr;
    }
    if (tip_cache_.size() >= kMaxCachedTips) {
        // Drops the tip added first; a hit does not move a tip back in the order. Callers still
        // holding the dropped tip keep it alive through their shared pointer.
        tip_cache_.erase(tip_cache_.begin());
    }
    tip_cache_.emplace_back(id, made);
    return made;
}

// A cached tip carries the spacing it was decoded with, so it must be dropped for a new spacing in
// the entry to reach tip().
void BrushTipLibrary::drop_cached_tip(const QString& id) const {
    std::erase_if(tip_cache_, [&](const auto& pair) { return pair.first == id; });
}

// Values at their defaults are left out, and read_sidecar() puts the same defaults back. The
// ranges match the ones used there, so a written value survives the next load.
bool BrushTipLibrary::write_sidecar(const BrushTipEntry& entry) const {
    QJsonObject object{{key("name"), entry.name},
                       {key("spacing"), clamped(entry.spacing, 0.01, 10.0, 0.25)}};
    const QString folder = entry.folder.trimmed();
    if (!folder.isEmpty()) {
        object.insert(key("folder"), folder);
    }
    if (entry.base_angle != 0.0) {
        object.insert(key("baseAngle"), clamped(entry.base_angle, -180.0, 360.0, 0.0));
    }
    if (entry.base_roundness != 100.0) {
        object.insert(key("baseRoundness"), clamped(entry.base_roundness, 1.0, 100.0, 100.0));
    }
    if (!brush_dynamics_is_default(entry.dynamics)) {
        object.insert(key("dynamics"), brush_dynamics_to_json(entry.dynamics));
    }
    // Tests whether a flow is set, not its value: a flow of 0 is written too.
    if (entry.tool_flow) {
        object.insert(key("toolFlow"), std::clamp<std::int32_t>(*entry.tool_flow, 0, 100));
    }
    if (entry.tool_airbrush) {
        object.insert(key("toolAirbrush"), *entry.tool_airbrush);
    }
    return presets::save_bytes(QJsonDocument(object).toJson(QJsonDocument::Indented), json_path(entry.id));
}

void BrushTipLibrary::set_thumbnail(BrushTipEntry& entry, const BrushTip& tip) {
    // At 48 pixels the margin is max(48 / 12, 2) = 4, which leaves the tip a square of 40.
    store_thumbnail(entry, brush_tip_thumbnail_image(tip, kThumbnailSize));
}

bool brush_tip_entry_has_dynamics(const BrushTipEntry& entry) {
    // Base angle and roundness count as well, though they are stored outside the dynamics.
    return !brush_dynamics_is_default(entry.dynamics) || entry.base_angle != 0.0 || entry.base_roundness != 100.0;
}

QPixmap brush_tip_thumbnail_with_badge(const BrushTipEntry& entry) {
    // A copy, so the badge never reaches the entry's own thumbnail.
    QPixmap pixmap = entry.thumbnail;
    if (!brush_tip_entry_has_dynamics(entry) || pixmap.isNull()) {
        return pixmap;
    }
    pixmap.detach();
    const double width = pixmap.width();
    const double height = pixmap.height();
    // For a width of 48 the radius is 6, and the badge spans 34 to 46 on both axes, 2 pixels from
    // the lower right edges. Below 32 pixels the radius stays at 4.
    const double r = std::max(0.125 * width, 4.0);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 1.5, Qt::SolidLine));
    painter.setBrush(QColor(47, 117, 189));
    painter.drawEllipse(QRectF(width - 2.0 * r - 2.0, height - 2.0 * r - 2.0, 2.0 * r, 2.0 * r));
    painter.end();
    return pixmap;
}

}  // namespace velmor::ui
