/*
 * Keeps an in-memory list of gradients in step with a folder of GRD and JSON files, and draws the
 * pictures shown for them. Loading fills entries_ from disk. Each later edit builds a changed
 * copy, passes it through save_entry(), and only then alters entries_, sorts and emits changed().
 * Import and the restoring of built-ins both go through add_gradient(), so naming, id checks and
 * saving happen in one place. The free functions at the end resolve foreground and background
 * stops to real colours, and thumbnails and drawing comparisons build on that. Pointers from
 * find_entry() point into entries_, so they must not be used after an add, a removal or a sort.
 */
#include "ui/presets/gradient_library.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include "core/color/builtin_gradient_presets.h"
#include "formats/presets/grd_file.h"
#include "ui/presets/preset_helpers.h"
#include "ui/shell/localization.h"
#include "ui/shell/regular_file_read.h"

namespace velmor::ui {

namespace {

constexpr int kThumbnailWidth = 112;
constexpr int kThumbnailHeight = 28;

// Translates text known only at run time, such as reader messages and built-in names, in the
// "QObject" context. Null and empty text return early as an empty QString; a text without a
// translation comes back as it is.
QString data_text(const char* text) {
    return text == nullptr || *text == '\0' ? QString() : QCoreApplication::translate("QObject", text);
}

// Trimming comes last so that blanks left at the ends by the first step are removed too. A name
// made only of blanks becomes empty, which callers test for.
QString cleaned(const QString& text) { return without_direction_isolates(text).trimmed(); }

// Writes a GRD file with exactly one gradient; the span views the local variable, so nothing is
// copied into a vector. The name and folder arguments are what the file carries for the entry.
std::vector<std::uint8_t> bytes_for(const QString& name, const QString& folder, const GradientDefinition& definition) {
    psd::GrdGradient gradient{plain_utf8(name), plain_utf8(folder), definition};
    return psd::write_grd(std::span<const psd::GrdGradient>(&gradient, 1));
}

// Compares what the GRD writer produces instead of the fields. Both sides get the same name and an
// empty folder, so entry names and folders cannot affect the result. It serialises twice, so
// callers test the cheap name conditions first.
bool definitions_equal(const GradientDefinition& a, const GradientDefinition& b) {
    return bytes_for(QStringLiteral("Compare"), QString(), a) == bytes_for(QStringLiteral("Compare"), QString(), b);
}

// The file's bytes, or none when it cannot be read or is over the GRD limit
// (checked before reading, so an oversized file costs nothing).
std::optional<QByteArray> read_grd_bytes(const QString& path, std::optional<formats::FileReadFailure>* failure) {
    // Only a regular file is read, without blocking (a FIFO or a device never ends).
    RegularFileRead read = read_regular_file_bytes(path, psd::kGrdImportLimitBytes);
    // The failure is written only when the read failed, so a caller's variable stays empty on
    // success. Callers with no use for the reason, such as reload(), pass null.
    if (read.failure) {
        if (failure != nullptr) {
            *failure = read.failure;
        }
        return std::nullopt;
    }
    // The explicit move is needed because a member of a local variable is not moved implicitly on
    // return; without it the byte array would be copied.
    return std::move(read.bytes);
}

// Hands the reader a view of the array's own memory, so `bytes` must stay alive and unchanged
// during the call. On failure `error` is where callers look for the reason.
std::optional<psd::GrdReadResult> parse_grd(const QByteArray& bytes, std::string& error) {
    return psd::read_grd(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                      static_cast<std::size_t>(bytes.size())),
        error);
}

// The limit itself counts as near, and a NaN on either side compares as not near.
bool near(float a, float b, float tolerance) { return std::fabs(a - b) <= tolerance; }

}  // namespace

GradientLibrary::GradientLibrary(const QString& storage_dir, QObject* parent)
    : PresetLibraryT(storage_dir, "gradients", parent) {
    // preview_colors_ already has its black and white defaults here, since members are initialised
    // before the constructor body. The first thumbnails are therefore drawn with those colours
    // until set_preview_colors() is called.
    reload();
}

GradientLibrary::~GradientLibrary() = default;

// Files that cannot be used are skipped one by one, so a single damaged file does not keep the
// others from loading. All earlier pointers into entries_ become invalid.
void GradientLibrary::reload() {
    entries_.clear();
    const QFileInfoList files =
        QDir(storage_dir()).entryInfoList(QStringList{QStringLiteral("*.grd")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        // Only the last suffix is cut off, so "a.b.grd" gives the id "a.b". The id check comes
        // before the read because the id is also used to build the sidecar path.
        const QString id = info.completeBaseName();
        if (!is_safe_preset_id(id)) {
            continue;
        }
        const std::optional<QByteArray> bytes = read_grd_bytes(info.filePath(), nullptr);
        if (!bytes) {
            continue;
        }
        std::string error;
        const std::optional<psd::GrdReadResult> read = parse_grd(*bytes, error);
        if (!read) {
            continue;
        }
        GradientLibraryEntry entry;
        entry.id = id;
        // A successful read must hold at least one gradient for front() to be valid. If a file
        // holds several, the first alone becomes the entry, since one file stands for one id.
        entry.name = presets::qstring_from_utf8(read->gradients.front().name);
        entry.folder = presets::qstring_from_utf8(read->gradients.front().folder);
        entry.definition = read->gradients.front().gradient;
        // The sidecar overrides the values from the GRD file. A blank name is ignored, so the GRD
        // name stays, but the folder is taken even when empty, because empty is a valid value
        // meaning the top level. Without a readable sidecar both GRD values remain.
        QFile sidecar(json_path(id));
        if (sidecar.open(QIODevice::ReadOnly)) {
            const QJsonObject object = QJsonDocument::fromJson(sidecar.readAll()).object();
            const QString name = object.value(QLatin1String("name")).toString().trimmed();
            if (!name.isEmpty()) {
                entry.name = name;
            }
            entry.folder = object.value(QLatin1String("folder")).toString().trimmed();
        }
        entry.thumbnail = thumbnail_for(entry.definition);
        entries_.push_back(std::move(entry));
    }
    sort_entries();
}

QPixmap GradientLibrary::thumbnail_for(const GradientDefinition& definition) const {
    return gradient_thumbnail(definition, kThumbnailWidth, kThumbnailHeight, preview_colors_);
}

// Gradients with only fixed colours look the same under any preview colours, so their pictures are
// kept. No changed() is emitted, so a view holding copies of the thumbnails has to fetch them
// itself.
void GradientLibrary::set_preview_colors(const GradientPreviewColors& colors) {
    if (colors == preview_colors_) {
        return;
    }
    preview_colors_ = colors;
    for (GradientLibraryEntry& entry : entries_) {
        if (gradient_has_dynamic_stops(entry.definition)) {
            entry.thumbnail = thumbnail_for(entry.definition);
        }
    }
}

// The two keys must match those that reload() looks up.
bool GradientLibrary::write_sidecar(const GradientLibraryEntry& entry) const {
    const QJsonObject object{{QLatin1String("name"), entry.name}, {QLatin1String("folder"), entry.folder}};
    return presets::save_bytes(QJsonDocument(object).toJson(QJsonDocument::Indented), json_path(entry.id));
}

// Writes the GRD file first and the sidecar second, and touches no entry in memory. Callers pass a
// modified copy and apply it to entries_ only when this returns true.
bool GradientLibrary::save_entry(const GradientLibraryEntry& entry) const {
    const QString path = grd_path(entry.id);
    if (path.isEmpty() || !QDir().mkpath(storage_dir())) {
        return false;
    }
    // This has to be asked before the write, since afterwards the file exists in either case and a
    // new entry could not be told from an old one.
    const bool existed = QFileInfo::exists(path);
    const std::vector<std::uint8_t> bytes = bytes_for(entry.name, entry.folder, entry.definition);
    if (!presets::save_bytes(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), path)) {
        return false;
    }
    if (!write_sidecar(entry)) {
        // A new GRD file without its sidecar would come back at the next
        // load as an entry the caller was told was not added.
        if (!existed) {
            // For an entry that already had a file, the file stays; removing it would lose the
            // gradient at the next load.
            QFile::remove(path);
        }
        return false;
    }
    return true;
}

bool GradientLibrary::remove_entry_files(const QString& id) {
    QFile::remove(grd_path(id));
    QFile::remove(json_path(id));
    return true;
}

QString GradientLibrary::add_gradient(const QString& name, const GradientDefinition& definition,
                                      const QString& folder, const QString& id) {
    GradientLibraryEntry entry;
    entry.id = id.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : id;
    // A given id must be unused and usable as a file name. Both are checked before anything is
    // written, so a clash cannot overwrite another entry's files.
    if (find_entry(entry.id) != nullptr || !is_safe_preset_id(entry.id)) {
        return {};
    }
    // A blank name is replaced here, whereas rename_gradient() refuses one.
    entry.name = cleaned(name);
    if (entry.name.isEmpty()) {
        entry.name = without_direction_isolates(tr("Untitled Gradient"));
    }
    entry.folder = cleaned(folder);
    entry.definition = definition;
    entry.thumbnail = thumbnail_for(definition);
    if (!save_entry(entry)) {
        return {};
    }
    // The id is copied before the entry is moved from. The id is also what callers need to find
    // the entry again, since its position changes with the sort.
    const QString added = entry.id;
    entries_.push_back(std::move(entry));
    sort_entries();
    // Emitted last, so that receivers see the new entry in its sorted place.
    emit changed();
    return added;
}

QString GradientLibrary::duplicate_gradient(const QString& id) {
    const GradientLibraryEntry* source = find_entry(id);
    if (source == nullptr) {
        return {};
    }
    // A full copy keeps the arguments independent of entries_, which add_gradient() grows and
    // sorts. No id is passed on, so the duplicate gets a new uuid; its folder is that of the
    // source.
    const GradientLibraryEntry copy = *source;
    return add_gradient(without_direction_isolates(tr("%1 Copy").arg(copy.name)), copy.definition, copy.folder);
}

bool GradientLibrary::rename_gradient(const QString& id, const QString& name) {
    const QString new_name = cleaned(name);
    const GradientLibraryEntry* found = find_entry(id);
    if (found == nullptr || new_name.isEmpty()) {
        return false;
    }
    GradientLibraryEntry copy = *found;
    copy.name = new_name;
    // The copy carries the new name to disk while the entry keeps the old one, so a failed save
    // leaves the list as it was. The thumbnail needs no update because the drawing depends on the
    // definition alone.
    if (!save_entry(copy)) {
        return false;
    }
    // find_entry() returns a const pointer into entries_, hence the cast. The assignment must come
    // before sort_entries(), after which `found` may point at a different gradient.
    const_cast<GradientLibraryEntry*>(found)->name = new_name;
    sort_entries();
    emit changed();
    return true;
}

bool GradientLibrary::set_gradient_folder(const QString& id, const QString& folder) {
    const GradientLibraryEntry* found = find_entry(id);
    if (found == nullptr) {
        return false;
    }
    GradientLibraryEntry copy = *found;
    // Unlike a blank name, a blank folder is accepted and moves the gradient to the top level.
    copy.folder = cleaned(folder);
    if (!save_entry(copy)) {
        return false;
    }
    const_cast<GradientLibraryEntry*>(found)->folder = copy.folder;
    sort_entries();
    emit changed();
    return true;
}

bool GradientLibrary::remove_gradient(const QString& id) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; });
    if (it == entries_.end()) {
        return false;
    }
    remove_entry_files(id);
    entries_.erase(it);
    emit changed();
    return true;
}

// Looks each id up afresh, because erasing shifts the entries behind it. Unknown ids are skipped
// and a repeated id counts once: for "a", "a", "b" with both present the result is 2. Receivers
// get one changed() for the whole batch.
int GradientLibrary::remove_gradients(const QStringList& ids) {
    int count = 0;
    for (const QString& id : ids) {
        const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return e.id == id; });
        if (it == entries_.end()) {
            continue;
        }
        remove_entry_files(id);
        entries_.erase(it);
        ++count;
    }
    if (count > 0) {
        emit changed();
    }
    return count;
}

// A gradient whose name and definition already exist is not added again; the existing id is used
// instead. Each gradient that is added is saved separately and emits its own changed().
QString GradientLibrary::import_grd(const QString& path, QString* error, QStringList* warnings) {
    std::optional<formats::FileReadFailure> failure;
    const std::optional<QByteArray> bytes = read_grd_bytes(path, &failure);
    if (!bytes) {
        if (error != nullptr) {
            // An empty optional compares unequal to every failure value, so this test needs no
            // check first. The dereference further down is reached only when a value is present.
            if (failure == formats::FileReadFailure::too_large) {
                *error = data_text("GRD file exceeds the 32 MiB import limit");
            } else {
                *error = tr("Could not read the GRD file.");
                if (failure == formats::FileReadFailure::not_a_file) {
                    *error += QLatin1Char(' ') + regular_file_failure_text(*failure, psd::kGrdImportLimitBytes);
                }
            }
        }
        return {};
    }
    std::string reason;
    const std::optional<psd::GrdReadResult> read = parse_grd(*bytes, reason);
    if (!read) {
        if (error != nullptr) {
            *error = data_text(reason.c_str());
        }
        return {};
    }
    if (warnings != nullptr) {
        for (const std::string& note : read->notes) {
            warnings->append(data_text(note.c_str()));
        }
    }
    // Gradients without a folder of their own are grouped under the file's name: "Metals.grd"
    // gives the folder "Metals".
    const QString fallback_folder = QFileInfo(path).completeBaseName();
    QString first;
    for (const psd::GrdGradient& gradient : read->gradients) {
        const QString name = without_direction_isolates(presets::qstring_from_utf8(gradient.name));
        const QString folder =
            gradient.folder.empty() ? fallback_folder : presets::qstring_from_utf8(gradient.folder);
        QString id;
        // The folder is left out of the comparison, so a gradient that was moved elsewhere still
        // counts as present. entries_ also holds what earlier passes of this loop added.
        for (const GradientLibraryEntry& entry : entries_) {
            if (entry.name == name && definitions_equal(entry.definition, gradient.gradient)) {
                id = entry.id;
                break;
            }
        }
        if (id.isEmpty()) {
            id = add_gradient(name, gradient.gradient, folder);
        }
        // Keeps the earliest id that is not empty, so a gradient that could not be stored does not
        // end the import.
        if (first.isEmpty()) {
            first = id;
        }
    }
    if (error != nullptr) {
        *error = QString();
    }
    return first;
}

bool GradientLibrary::export_grd(const QStringList& ids, const QString& path, QString* error) const {
    std::vector<psd::GrdGradient> gradients;
    // Unknown ids are skipped and the order of `ids` is kept. Names and folders come from the
    // entries, so renames made in the library reach the exported file.
    for (const QString& id : ids) {
        if (const GradientLibraryEntry* entry = find_entry(id)) {
            gradients.push_back(psd::GrdGradient{presets::utf8_from_qstring(entry->name),
                                                 presets::utf8_from_qstring(entry->folder), entry->definition});
        }
    }
    // Checked after the lookup, so a list of ids that are all unknown is refused just like an
    // empty one, and no file is written.
    if (gradients.empty()) {
        if (error != nullptr) {
            *error = tr("Select at least one gradient to export.");
        }
        return false;
    }
    const std::vector<std::uint8_t> bytes = psd::write_grd(gradients);
    if (!presets::save_bytes(
            QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())), path)) {
        if (error != nullptr) {
            *error = tr("Could not write the GRD file.");
        }
        return false;
    }
    if (error != nullptr) {
        *error = QString();
    }
    return true;
}

int GradientLibrary::restore_default_gradients(int version) {
    int added = 0;
    for (const BuiltinGradientPreset& preset : builtin_gradient_presets()) {
        const QString id = QLatin1String(preset.uuid);
        // With version 2, presets introduced in 1 or 2 are skipped and one introduced in 3 is
        // added if its id is absent. Presence goes by id alone, so a built-in gradient that was
        // renamed or edited is not added twice.
        if (preset.introduced_in <= version || find_entry(id) != nullptr) {
            continue;
        }
        if (!add_gradient(QLatin1String(preset.name), preset.gradient, QLatin1String(preset.category), id).isEmpty()) {
            ++added;
        }
    }
    return added;
}

// Works only on built-in entries that are present; bringing back deleted ones is the task of
// restore_default_gradients(). Entries already in factory state are not rewritten and not counted.
int GradientLibrary::reset_default_gradients_to_factory() {
    int count = 0;
    for (const BuiltinGradientPreset& preset : builtin_gradient_presets()) {
        const QString id = QLatin1String(preset.uuid);
        const GradientLibraryEntry* found = find_entry(id);
        const QString name = QLatin1String(preset.name);
        const QString folder = QLatin1String(preset.category);
        if (found == nullptr || (found->name == name && found->folder == folder &&
                                 definitions_equal(found->definition, preset.gradient))) {
            continue;
        }
        GradientLibraryEntry copy = *found;
        copy.name = name;
        copy.folder = folder;
        copy.definition = preset.gradient;
        // The copy still holds the picture of the edited definition, so it is drawn anew before
        // the copy replaces the entry.
        copy.thumbnail = thumbnail_for(copy.definition);
        // `found` is still valid here because nothing in the loop adds, removes or sorts entries.
        // Sorting and the signal wait until all presets are handled.
        if (save_entry(copy)) {
            *const_cast<GradientLibraryEntry*>(found) = std::move(copy);
            ++count;
        }
    }
    if (count > 0) {
        sort_entries();
        emit changed();
    }
    return count;
}

// Uses the same test as restore_default_gradients(), so true means that a restore with this
// version would add nothing. It is also true when no preset is newer than the version.
bool GradientLibrary::has_all_default_gradients_introduced_after(int version) const {
    const std::span<const BuiltinGradientPreset> presets = builtin_gradient_presets();
    return std::all_of(presets.begin(), presets.end(), [&](const BuiltinGradientPreset& preset) {
        return preset.introduced_in <= version || find_entry(QLatin1String(preset.uuid)) != nullptr;
    });
}

// Stricter than the test in the reset: a missing built-in gradient counts as a mismatch here.
// Gradients made by the user have no influence.
bool GradientLibrary::default_gradients_match_factory() const {
    const std::span<const BuiltinGradientPreset> presets = builtin_gradient_presets();
    return std::all_of(presets.begin(), presets.end(), [&](const BuiltinGradientPreset& preset) {
        const GradientLibraryEntry* entry = find_entry(QLatin1String(preset.uuid));
        return entry != nullptr && entry->name == QLatin1String(preset.name) &&
               entry->folder == QLatin1String(preset.category) &&
               definitions_equal(entry->definition, preset.gradient);
    });
}

// Works on its own by-value copy, so the caller's definition keeps its dynamic stops. Locations
// and midpoints are not touched.
GradientDefinition resolve_gradient_definition(GradientDefinition definition, RgbColor foreground,
                                               RgbColor background) {
    for (GradientColorStop& stop : definition.color_stops) {
        if (stop.kind == GradientColorStopKind::foreground) {
            stop.color = foreground;
        } else if (stop.kind == GradientColorStopKind::background) {
            stop.color = background;
        }
        // Set for fixed stops too, where it changes nothing. Afterwards no stop depends on the
        // foreground or background, so resolving the result again with other colours has no
        // effect.
        stop.kind = GradientColorStopKind::color;
    }
    return definition;
}

bool gradient_has_dynamic_stops(const GradientDefinition& definition) {
    if (definition.form != GradientForm::solid) {
        return false;
    }
    return std::any_of(definition.color_stops.begin(), definition.color_stops.end(), [](const GradientColorStop& s) {
        return s.kind == GradientColorStopKind::foreground || s.kind == GradientColorStopKind::background;
    });
}

// Draws column by column, since colour and opacity depend on x alone; y matters only for the
// checkerboard.
QPixmap gradient_thumbnail(const GradientDefinition& definition, int width, int height,
                           const std::optional<GradientPreviewColors>& colors) {
    // The lower bound also keeps w - 1 above zero for the division that gives t.
    const int w = width > 16 ? width : 16;
    const int h = height > 8 ? height : 8;
    QImage image(w, h, QImage::Format_RGB32);
    // Squares are a quarter of the height but at least 4 pixels: a height of 28 gives 7, and a
    // height of 8 gives 4 instead of 2.
    const int cell = std::max(h / 4, 4);
    LayerStyleGradient style;
    style.definition = colors ? resolve_gradient_definition(definition, colors->foreground, colors->background)
                              : definition;
    for (int x = 0; x < w; ++x) {
        // Dividing by w - 1 makes the first column exactly 0 and the last exactly 1, so both end
        // colours are shown.
        const float t = static_cast<float>(x) / static_cast<float>(w - 1);
        const RgbColor color = gradient_color(style, t, false, false);
        const float opacity = std::clamp(gradient_stop_opacity(style, t, false), 0.0f, 1.0f);
        for (int y = 0; y < h; ++y) {
            // With 7-pixel squares, x = 7 and y = 0 gives 1 + 0, which is odd, so the darker 188
            // is used; x = 7 and y = 7 gives 2 and the lighter 236.
            const int checker = ((x / cell) + (y / cell)) % 2 == 0 ? 236 : 188;
            const auto mix = [&](std::uint8_t c) {
                // Blends the colour over the square by opacity. At 0.25, a channel of 100 over 188
                // gives 141 + 25 = 166. The clamped opacity keeps the result between 0 and 255.
                return static_cast<int>(std::lround(checker * (1.0f - opacity) + c * opacity));
            };
            image.setPixel(x, y, qRgb(mix(color.r), mix(color.g), mix(color.b)));
        }
    }
    return QPixmap::fromImage(image);
}

// Tells whether two definitions look alike under the given colours, ignoring their names. A fixed
// red stop equals a foreground stop while the foreground is red, so the answer can change with
// `colors`.
bool gradient_definitions_draw_same(const GradientDefinition& a, const GradientDefinition& b,
                                    const GradientPreviewColors& colors) {
    if (a.form != b.form || a.smoothness != b.smoothness) {
        return false;
    }
    // Noise gradients are compared by their noise settings alone; their stops and the preview
    // colours are not consulted.
    if (a.form == GradientForm::noise) {
        return a.noise == b.noise;
    }
    const GradientDefinition ra = resolve_gradient_definition(a, colors.foreground, colors.background);
    const GradientDefinition rb = resolve_gradient_definition(b, colors.foreground, colors.background);
    if (ra.color_stops.size() != rb.color_stops.size() || ra.alpha_stops.size() != rb.alpha_stops.size()) {
        return false;
    }
    for (std::size_t i = 0; i < ra.color_stops.size(); ++i) {
        const GradientColorStop& x = ra.color_stops[i];
        const GradientColorStop& y = rb.color_stops[i];
        // Stops are compared by position in the list. Colours must be equal, while the other
        // values may differ slightly: locations 0.5000 and 0.5008 match, 0.500 and 0.502 do not.
        // The first stop's midpoint is ignored, as no stop comes before it.
        if (!(x.color == y.color) || !near(x.location, y.location, 0.001f) ||
            (i > 0 && !near(x.midpoint, y.midpoint, 0.006f))) {
            return false;
        }
    }
    for (std::size_t i = 0; i < ra.alpha_stops.size(); ++i) {
        const GradientAlphaStop& x = ra.alpha_stops[i];
        const GradientAlphaStop& y = rb.alpha_stops[i];
        if (!near(x.location, y.location, 0.001f) || !near(x.opacity, y.opacity, 0.006f) ||
            (i > 0 && !near(x.midpoint, y.midpoint, 0.006f))) {
            return false;
        }
    }
    return true;
}

QString matching_gradient_library_entry(const GradientLibrary& library, const GradientDefinition& definition,
                                        const GradientPreviewColors& colors) {
    if (definition.form == GradientForm::solid && definition.color_stops.empty()) {
        return {};
    }
    const QString name = presets::qstring_from_utf8(definition.name);
    QString best;
    int best_score = -1;
    for (const GradientLibraryEntry& entry : library.entries()) {
        if (!gradient_definitions_draw_same(entry.definition, definition, colors)) {
            continue;
        }
        // A matching name gives 2 and dynamic stops give 1, so the name outweighs the rest: a
        // fixed gradient of the same name scores 2 and beats a dynamic one of another name with 1.
        int score = entry.name == name || presets::qstring_from_utf8(entry.definition.name) == name ? 2 : 0;
        score += gradient_has_dynamic_stops(entry.definition) ? 1 : 0;
        // Starting from -1 lets a match with score 0 be taken. The strict comparison keeps the
        // first of equal entries in library order.
        if (score > best_score) {
            best_score = score;
            best = entry.id;
        }
    }
    return best;
}

QString gradient_library_entry_display_name(const GradientLibraryEntry& entry) {
    const BuiltinGradientPreset* preset = find_builtin_gradient_preset(entry.id.toStdString());
    // Only a built-in gradient that still has its factory name is shown translated. Once renamed,
    // the user's text is shown unchanged. Stored names stay untranslated, which the factory
    // comparisons rely on.
    if (preset != nullptr && entry.name == QLatin1String(preset->name)) {
        return data_text(preset->name);
    }
    return entry.name;
}

// Matches the whole text against the built-in categories, so a nested folder path must be passed
// one part at a time. Folders that are no category are returned as they are.
QString gradient_folder_display_name(const QString& folder) {
    for (const BuiltinGradientPreset& preset : builtin_gradient_presets()) {
        if (folder == QLatin1String(preset.category)) {
            return data_text(preset.category);
        }
    }
    return folder;
}

}  // namespace velmor::ui
