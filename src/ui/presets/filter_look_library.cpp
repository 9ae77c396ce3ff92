/*
 * Turns filter looks into JSON and back, and keeps the list of looks in step with their files.
 * Loading runs each file through read_look_file and recipe_from_json; saving runs through
 * recipe_to_json and write_entry. Both directions share the limits and helper checks below, so a
 * rule changed on one side has to be changed on the other, or looks will be written that the next
 * load leaves out. The public operations clear the caller's error first, then check their input,
 * touch the disk, alter the list and finally signal.
 */
#include "ui/presets/filter_look_library.h"

#include <cmath>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QUuid>

#include "formats/psd/blend_mode_keys.h"
#include "ui/shell/file_output.h"
#include "ui/shell/localization.h"
#include "ui/shell/regular_file_read.h"

namespace velmor::ui {

namespace {

// Applied on both sides: to a file before and after it is read, and to the finished JSON before it
// is written.
constexpr qsizetype kMaxFileBytes = 1048576;
constexpr std::size_t kMaxSteps = 64;
constexpr qsizetype kMaxParameters = 64;
// The text limits count UTF-8 bytes, not characters: a name of 256 letters é, two bytes each, just
// fills the 512.
constexpr qsizetype kMaxNameBytes = 512;
constexpr qsizetype kMaxFilterIdBytes = 512;
constexpr qsizetype kMaxParameterNameBytes = 256;
constexpr qsizetype kMaxTextBytes = 4096;
constexpr qsizetype kMaxBlendTokenBytes = 64;
// 2^53 - 1, the end of the range in which every whole number has a double to itself; one step
// further, 2^53 and 2^53 + 1 share one. The reader compares doubles and the writer compares
// integers, hence the same bound in two types.
constexpr double kMaxWholeNumber = 9007199254740991.0;
constexpr std::int64_t kMaxWholeInteger = 9007199254740991;

// Refuses embedded null characters as well as texts over the limit. Emptiness is the caller's
// choice: parameter texts may be empty, while names, ids and tokens may not.
bool bounded_text(const QString& text, qsizetype limit, bool empty_allowed) {
    if ((text.isEmpty() && !empty_allowed) || text.contains(QChar(u'\0'))) {
        return false;
    }
    return text.toUtf8().size() <= limit;
}

// Malformed UTF-8 is refused, never repaired.
std::optional<QString> qstring_from_utf8_strict(std::string_view bytes, qsizetype limit, bool empty_allowed) {
    if ((bytes.empty() && !empty_allowed) || static_cast<qsizetype>(bytes.size()) > limit ||
        bytes.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // Decoding replaces malformed bytes with U+FFFD, so encoding again gives other bytes than came
    // in. A lone byte FF, for instance, returns as EF BF BD and the text is refused.
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const QByteArray again = text.toUtf8();
    if (std::string_view(again.constData(), static_cast<std::size_t>(again.size())) != bytes ||
        !bounded_text(text, limit, empty_allowed)) {
        return std::nullopt;
    }
    return text;
}

// Accepts only the one spelling that Qt prints without braces: 32 lowercase hex digits and 4
// hyphens, 36 characters. QUuid also parses other forms, such as uppercase digits, so the text is
// compared with its own reprint. The null UUID is refused.
bool canonical_uuid(const QString& text) {
    if (text.size() != 36 || text.contains(QChar(u'\0')) || text.toUtf8().size() > 36) {
        return false;
    }
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.toString(QUuid::WithoutBraces) == text;
}

// Takes a JSON number only if it is whole and within the exact range: 3.0 gives 3, while 3.5, the
// text "3" and a missing key give nothing. The range check also keeps the cast to 64 bits defined.
std::optional<std::int64_t> whole_number(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > kMaxWholeNumber) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(number);
}

// Relies on normal and lighter_color being the first and last storable values of the enum. A mode
// placed outside that span would be refused on both writing and reading.
bool storable_blend_mode(BlendMode mode) {
    const auto value = static_cast<std::int32_t>(mode);
    return value >= static_cast<std::int32_t>(BlendMode::normal) &&
           value <= static_cast<std::int32_t>(BlendMode::lighter_color);
}

std::optional<BlendMode> blend_mode_from_token(const QString& token) {
    if (!bounded_text(token, kMaxBlendTokenBytes, false)) {
        return std::nullopt;
    }
    const QByteArray bytes = token.toUtf8();
    const BlendMode mode =
        psd::blend_mode_from_lfx2_enum(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // The mode must print back as the very token that was read. Whatever the decoder answers for
    // an unknown or alternative spelling, such a token does not pass.
    if (!storable_blend_mode(mode) || QString::fromLatin1(psd::blend_mode_lfx2_string(mode)) != token) {
        return std::nullopt;
    }
    return mode;
}

QJsonObject color_to_json(RgbColor color) {
    return QJsonObject{{QStringLiteral("red"), static_cast<int>(color.r)},
                       {QStringLiteral("green"), static_cast<int>(color.g)},
                       {QStringLiteral("blue"), static_cast<int>(color.b)}};
}

// A channel outside 0 to 255 refuses the color; without the check the cast would turn 256 into 0.
// A missing key fails in whole_number.
std::optional<RgbColor> color_from_json(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    std::uint8_t channels[3] = {};
    const QString keys[3] = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};
    for (int i = 0; i < 3; ++i) {
        const std::optional<std::int64_t> channel = whole_number(object.value(keys[i]));
        if (!channel || *channel < 0 || *channel > 255) {
            return std::nullopt;
        }
        channels[i] = static_cast<std::uint8_t>(*channel);
    }
    return RgbColor{channels[0], channels[1], channels[2]};
}

// Stores the type beside the value because JSON has a single kind of number: without the tag, the
// integer 2 and the double 2.0 could not be told apart on loading.
std::optional<QJsonObject> parameter_to_json(const FilterParameterValue& value) {
    QJsonObject object;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        // The reader takes integers only up to this magnitude, so a larger one is refused now
        // instead of producing a file that won't load.
        if (*integer > kMaxWholeInteger || *integer < -kMaxWholeInteger) {
            return std::nullopt;
        }
        object.insert(QStringLiteral("type"), QStringLiteral("integer"));
        object.insert(QStringLiteral("value"), static_cast<qint64>(*integer));
    } else if (const auto* real = std::get_if<double>(&value)) {
        // JSON has no form for infinity or NaN.
        if (!std::isfinite(*real)) {
            return std::nullopt;
        }
        object.insert(QStringLiteral("type"), QStringLiteral("double"));
        object.insert(QStringLiteral("value"), *real);
    } else if (const auto* flag = std::get_if<bool>(&value)) {
        object.insert(QStringLiteral("type"), QStringLiteral("boolean"));
        object.insert(QStringLiteral("value"), *flag);
    } else {
        // This branch counts on string being the only alternative left. Another type added to the
        // variant needs a branch of its own, or std::get throws here.
        const std::optional<QString> text =
            qstring_from_utf8_strict(std::get<std::string>(value), kMaxTextBytes, true);
        if (!text) {
            return std::nullopt;
        }
        object.insert(QStringLiteral("type"), QStringLiteral("string"));
        object.insert(QStringLiteral("value"), *text);
    }
    return object;
}

// The tag decides which JSON type is accepted, and nothing is converted: a text tagged "integer"
// or an unknown tag drops through to the empty result at the end.
std::optional<FilterParameterValue> parameter_from_json(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    const QJsonValue type = object.value(QStringLiteral("type"));
    const QJsonValue stored = object.value(QStringLiteral("value"));
    if (!type.isString()) {
        return std::nullopt;
    }
    const QString kind = type.toString();
    if (kind == QLatin1String("integer")) {
        if (const std::optional<std::int64_t> integer = whole_number(stored)) {
            return FilterParameterValue(*integer);
        }
    } else if (kind == QLatin1String("double")) {
        if (stored.isDouble() && std::isfinite(stored.toDouble())) {
            return FilterParameterValue(stored.toDouble());
        }
    } else if (kind == QLatin1String("boolean")) {
        if (stored.isBool()) {
            return FilterParameterValue(stored.toBool());
        }
    } else if (kind == QLatin1String("string")) {
        if (stored.isString() && bounded_text(stored.toString(), kMaxTextBytes, true)) {
            return FilterParameterValue(stored.toString().toStdString());
        }
    }
    return std::nullopt;
}

// Also the validity check for recipes: add_look calls it just to see whether it succeeds. An empty
// recipe is valid and gives an empty "entries" array.
std::optional<QJsonObject> recipe_to_json(const FilterRecipe& recipe) {
    if (recipe.entries.size() > kMaxSteps) {
        return std::nullopt;
    }
    QJsonArray steps;
    for (const FilterRecipeEntry& entry : recipe.entries) {
        // The finite test is needed beside the range test, since NaN is neither below 0 nor above
        // 1 and would slip past both comparisons.
        if (!std::isfinite(entry.opacity) || entry.opacity < 0.0 || entry.opacity > 1.0 ||
            !storable_blend_mode(entry.blend_mode)) {
            return std::nullopt;
        }
        const QString token = QString::fromLatin1(psd::blend_mode_lfx2_string(entry.blend_mode));
        // Puts the token through the reader's own check, so a mode whose token would not come back
        // as the same mode is refused before it reaches a file.
        if (blend_mode_from_token(token) != entry.blend_mode) {
            return std::nullopt;
        }
        const FilterInvocation& invocation = entry.invocation;
        const std::optional<QString> filter_id =
            qstring_from_utf8_strict(invocation.filter_id, kMaxFilterIdBytes, false);
        if (!filter_id || invocation.parameters.size() > static_cast<std::size_t>(kMaxParameters)) {
            return std::nullopt;
        }
        QJsonObject parameters;
        for (const auto& [key, value] : invocation.parameters) {
            const std::optional<QString> name = qstring_from_utf8_strict(key, kMaxParameterNameBytes, false);
            std::optional<QJsonObject> stored = parameter_to_json(value);
            if (!name || !stored) {
                return std::nullopt;
            }
            parameters.insert(*name, *stored);
        }
        // The schema version is written as unsigned, so a negative one becomes a large positive
        // number: -1 is stored as 4294967295 and the reader turns that back into -1.
        const QJsonObject stored_invocation{
            {QStringLiteral("filterId"), *filter_id},
            {QStringLiteral("schemaVersion"),
             static_cast<qint64>(static_cast<std::uint32_t>(invocation.schema_version))},
            {QStringLiteral("parameters"), parameters},
            {QStringLiteral("foreground"), color_to_json(invocation.foreground)},
            {QStringLiteral("background"), color_to_json(invocation.background)},
        };
        steps.append(QJsonObject{
            {QStringLiteral("enabled"), entry.enabled},
            {QStringLiteral("opacity"), entry.opacity},
            {QStringLiteral("blendMode"), token},
            {QStringLiteral("invocation"), stored_invocation},
        });
    }
    return QJsonObject{{QStringLiteral("entries"), steps}};
}

// The mirror of recipe_to_json. One bad step, parameter or color refuses the whole recipe, and the
// partly filled local is dropped. Keys it does not know are ignored.
std::optional<FilterRecipe> recipe_from_json(const QJsonValue& value) {
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonValue stored_steps = value.toObject().value(QStringLiteral("entries"));
    if (!stored_steps.isArray() || stored_steps.toArray().size() > static_cast<qsizetype>(kMaxSteps)) {
        return std::nullopt;
    }
    FilterRecipe recipe;
    for (const QJsonValue& element : stored_steps.toArray()) {
        if (!element.isObject()) {
            return std::nullopt;
        }
        const QJsonObject step = element.toObject();
        const QJsonValue enabled = step.value(QStringLiteral("enabled"));
        const QJsonValue opacity = step.value(QStringLiteral("opacity"));
        const QJsonValue blend = step.value(QStringLiteral("blendMode"));
        const QJsonValue stored_invocation = step.value(QStringLiteral("invocation"));
        // Types are checked before any conversion because Qt's converters answer a wrong type with
        // a default: an opacity stored as text would otherwise load quietly as 0.
        if (!enabled.isBool() || !opacity.isDouble() || !blend.isString() || !stored_invocation.isObject()) {
            return std::nullopt;
        }
        const QJsonObject invocation_object = stored_invocation.toObject();
        const QJsonValue filter_id = invocation_object.value(QStringLiteral("filterId"));
        if (!filter_id.isString() || !bounded_text(filter_id.toString(), kMaxFilterIdBytes, false)) {
            return std::nullopt;
        }
        const std::optional<std::int64_t> schema = whole_number(invocation_object.value(QStringLiteral("schemaVersion")));
        if (!schema || *schema < 0 || *schema > 4294967295LL) {
            return std::nullopt;
        }
        const QJsonValue stored_parameters = invocation_object.value(QStringLiteral("parameters"));
        if (!stored_parameters.isObject() || stored_parameters.toObject().size() > kMaxParameters) {
            return std::nullopt;
        }
        FilterInvocation invocation;
        invocation.filter_id = filter_id.toString().toStdString();
        // The 32-bit pattern round-trips through the signed field.
        invocation.schema_version = static_cast<std::int32_t>(static_cast<std::uint32_t>(*schema));
        // Held in a named local so that begin and end belong to the same living object throughout
        // the loop.
        const QJsonObject parameters = stored_parameters.toObject();
        for (auto it = parameters.begin(); it != parameters.end(); ++it) {
            if (!bounded_text(it.key(), kMaxParameterNameBytes, false)) {
                return std::nullopt;
            }
            std::optional<FilterParameterValue> parameter = parameter_from_json(it.value());
            if (!parameter) {
                return std::nullopt;
            }
            invocation.parameters.insert_or_assign(it.key().toStdString(), std::move(*parameter));
        }
        const std::optional<RgbColor> foreground = color_from_json(invocation_object.value(QStringLiteral("foreground")));
        const std::optional<RgbColor> background = color_from_json(invocation_object.value(QStringLiteral("background")));
        const double stored_opacity = opacity.toDouble();
        const std::optional<BlendMode> mode = blend_mode_from_token(blend.toString());
        if (!foreground || !background || !std::isfinite(stored_opacity) || stored_opacity < 0.0 ||
            stored_opacity > 1.0 || !mode) {
            return std::nullopt;
        }
        invocation.foreground = *foreground;
        invocation.background = *background;
        FilterRecipeEntry entry;
        entry.invocation = std::move(invocation);
        entry.enabled = enabled.toBool();
        entry.opacity = stored_opacity;
        entry.blend_mode = *mode;
        recipe.entries.push_back(std::move(entry));
    }
    return recipe;
}

// Trimming comes last, so blanks left at the ends by the first step go too. A name of blanks alone
// ends up empty, and valid_name refuses it.
QString cleaned_name(const QString& name) { return without_direction_isolates(name).trimmed(); }

bool valid_name(const QString& name) { return bounded_text(name, kMaxNameBytes, false); }

// Gives the look in a file, or nothing at the first rule broken. It reports no reason, and reload
// simply passes over such a file.
std::optional<FilterLookLibraryEntry> read_look_file(const QFileInfo& file) {
    // A first refusal from the directory data, before any bytes are read. The limit is applied
    // again to the read itself, as the file can grow in between.
    if (file.size() < 0 || file.size() > kMaxFileBytes) {
        return std::nullopt;
    }
    const RegularFileRead read = read_regular_file_bytes(file.filePath(), static_cast<std::uint64_t>(kMaxFileBytes));
    if (read.failure || read.bytes.size() > kMaxFileBytes) {
        return std::nullopt;
    }
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &parse_error);
    if (parse_error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const std::optional<std::int64_t> version = whole_number(object.value(QStringLiteral("version")));
    const QJsonValue id = object.value(QStringLiteral("id"));
    const QJsonValue name = object.value(QStringLiteral("name"));
    // The version is an optional compared with 1, and an empty optional is unequal to every
    // number, so a missing or fractional version is refused along with any other than 1.
    if (version != 1 || !id.isString() || !name.isString()) {
        return std::nullopt;
    }
    // The id inside must match the file's base name, since json_path finds a look's file from its
    // id when renaming or removing. A copy of a look file under another name is therefore not
    // listed as a second look.
    if (id.toString() != file.completeBaseName() || !canonical_uuid(id.toString())) {
        return std::nullopt;
    }
    const QString trimmed = name.toString().trimmed();
    if (!valid_name(trimmed)) {
        return std::nullopt;
    }
    std::optional<FilterRecipe> recipe = recipe_from_json(object.value(QStringLiteral("recipe")));
    if (!recipe) {
        return std::nullopt;
    }
    return FilterLookLibraryEntry{id.toString(), trimmed, std::move(*recipe)};
}

// Lets callers pass null when they don't want the reason.
void report(FilterLookLibraryError* out, FilterLookLibraryError error) {
    if (out != nullptr) {
        *out = error;
    }
}

}  // namespace

FilterLookLibrary::FilterLookLibrary(const QString& storage_dir, QObject* parent)
    : PresetLibraryT<FilterLookLibraryTraits>(storage_dir, "looks", parent) {
    reload();
}

FilterLookLibrary::~FilterLookLibrary() = default;

// The list is cleared before the folder is checked, so a folder that has vanished leaves an empty
// list and not the old looks. Pointers to entries held from before the call are no longer valid.
void FilterLookLibrary::reload() {
    entries_.clear();
    const QDir dir(storage_dir());
    if (!dir.exists()) {
        return;
    }
    QDir listing(dir);
    listing.setNameFilters(QStringList{QStringLiteral("*.json")});
    listing.setFilter(QDir::Files);
    listing.setSorting(QDir::Name);
    for (const QFileInfo& file : listing.entryInfoList()) {
        std::optional<FilterLookLibraryEntry> entry = read_look_file(file);
        // Files are visited in name order, so if an id came up twice the first file would keep it.
        // A refused file does not stop the others from loading.
        if (!entry || find_entry(entry->id) != nullptr) {
            continue;
        }
        entries_.push_back(std::move(*entry));
    }
    sort_entries();
}

// Repeats the id, name and recipe checks itself, so it can be called directly and not just through
// add_look and rename_look. It leaves the list alone and emits nothing.
bool FilterLookLibrary::write_entry(const FilterLookLibraryEntry& entry) const {
    const QString name = entry.name.trimmed();
    const std::optional<QJsonObject> recipe = recipe_to_json(entry.recipe);
    if (!canonical_uuid(entry.id) || !valid_name(name) || !recipe) {
        return false;
    }
    const QJsonObject object{
        {QStringLiteral("version"), 1},
        {QStringLiteral("id"), entry.id},
        {QStringLiteral("name"), name},
        {QStringLiteral("recipe"), *recipe},
    };
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    // The limits on single parts do not bound the whole: 64 steps of 64 texts of 4096 bytes come
    // to 16 MiB. So the finished bytes are measured too.
    if (bytes.size() > kMaxFileBytes) {
        return false;
    }
    const QString path = json_path(entry.id);
    if (path.isEmpty()) {
        return false;
    }
    // The writer signals failure by throwing; it becomes a plain false here, so the callers have
    // just one kind of failure to handle.
    try {
        write_bytes_with_save_file(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                   static_cast<std::size_t>(bytes.size())));
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Name and recipe are checked before the folder is made, so refused input leaves nothing on disk.
QString FilterLookLibrary::add_look(const QString& name, const FilterRecipe& recipe, FilterLookLibraryError* error) {
    report(error, FilterLookLibraryError::None);
    const QString clean = cleaned_name(name);
    if (!valid_name(clean)) {
        report(error, FilterLookLibraryError::InvalidName);
        return {};
    }
    // The JSON is discarded; write_entry builds it again. The early call lets the caller tell an
    // unsuitable recipe from a failed write.
    if (!recipe_to_json(recipe)) {
        report(error, FilterLookLibraryError::InvalidRecipe);
        return {};
    }
    if (!QDir().mkpath(storage_dir())) {
        report(error, FilterLookLibraryError::FolderNotCreated);
        return {};
    }
    QString id;
    // Looks on disk as well as in the list: a file that reload refused is in no entry, yet its
    // name is taken and writing to it would overwrite it.
    do {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    } while (find_entry(id) != nullptr || QFileInfo::exists(json_path(id)));
    FilterLookLibraryEntry entry{id, clean, recipe};
    // A recipe that passed the check above can still end here, as WriteFailed, if its JSON exceeds
    // the file limit.
    if (!write_entry(entry)) {
        report(error, FilterLookLibraryError::WriteFailed);
        return {};
    }
    // The entry is moved into the list, so the id to return is kept in its own variable. Listeners
    // are told only after sorting and see the list in its final order.
    entries_.push_back(std::move(entry));
    sort_entries();
    emit changed();
    return id;
}

bool FilterLookLibrary::rename_look(const QString& id, const QString& name, FilterLookLibraryError* error) {
    report(error, FilterLookLibraryError::None);
    FilterLookLibraryEntry* entry = mutable_entry(id);
    if (entry == nullptr) {
        report(error, FilterLookLibraryError::NotFound);
        return false;
    }
    const QString clean = cleaned_name(name);
    if (!valid_name(clean)) {
        report(error, FilterLookLibraryError::InvalidName);
        return false;
    }
    // Compared after cleaning, so renaming "Warm" to " Warm " succeeds without writing a file or
    // emitting a signal.
    if (clean == entry->name) {
        return true;
    }
    // The new name goes into a copy, and write_entry stores that copy under the unchanged id, so
    // the look keeps its file.
    if (!store_entry_change(
            *entry, [&clean](FilterLookLibraryEntry& copy) { copy.name = clean; },
            [this](const FilterLookLibraryEntry& copy) { return write_entry(copy); })) {
        report(error, FilterLookLibraryError::WriteFailed);
        return false;
    }
    // Sorting can move entries, so the pointer fetched above may refer to another look from here
    // on.
    sort_entries();
    emit changed();
    return true;
}

bool FilterLookLibrary::remove_look(const QString& id, FilterLookLibraryError* error) {
    report(error, FilterLookLibraryError::None);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&id](const FilterLookLibraryEntry& entry) { return entry.id == id; });
    if (found == entries_.end()) {
        report(error, FilterLookLibraryError::NotFound);
        return false;
    }
    const QString path = json_path(id);
    QFileInfo file(path);
    // exists() follows a symbolic link and is false when its target is gone, so the link itself is
    // tested too. A look whose file has already vanished skips the deletion and just leaves the
    // list.
    if (file.exists() || file.isSymLink()) {
        // A failed removal counts as an error only if the file is still there; one deleted by
        // something else in the meantime gives the wanted result anyway.
        if (!QFile::remove(path) && QFileInfo::exists(path)) {
            report(error, FilterLookLibraryError::RemoveFailed);
            return false;
        }
    }
    // Erasing keeps the order of the rest, so no sorting is needed. The iterator is still valid
    // because nothing above has changed the list since the search.
    entries_.erase(found);
    emit changed();
    return true;
}

}  // namespace velmor::ui
