// The control kit's reference tables are written from the registries and
// the option rules the scripts go through: the file formats with their save
// options, the built-in filters with their parameters and the blend modes,
// and the save option declarations of velmor.d.ts. Which suffixes save is
// found by saving: a small document goes through the editor's save path for
// every suffix of the format table. Each test builds its text afresh and fails
// when the kit in the tree differs; running the test program with
// VELMOR_WRITE_CONTROL_KIT_TABLES=1 writes the files instead.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/control_kit_files.h"

#include "core/color/blend_mode.h"
#include "core/model/bit_depth.h"
#include "filters/builtin/builtin_filter_executor.h"
#include "filters/builtin/builtin_filter_registration.h"
#include "filters/filter_registry.h"
#include "filters/kernels/deep_filter_support.h"
#include "scripting/objects/script_save_options.h"
#include "ui/open/file_format_table.h"
#include "ui/save/document_save_coordinator.h"

namespace velmor::ui {
namespace {

using test::control_kit_path;

QString read_kit(const QString& relative) {
    return test::control_kit_text(relative);
}

// Only the exact value "1" turns writing on; "0", "true" or an empty value leave the tests
// comparing. The null check comes first because building a std::string from a null pointer is
// undefined.
bool writing_tables() {
    const char* value = std::getenv("VELMOR_WRITE_CONTROL_KIT_TABLES");
    return value != nullptr && std::string(value) == "1";
}

// Compares the kit's file with the text, or writes the text when asked to.
void expect_kit_file(const QString& relative, const QString& text) {
    // In writing mode the function returns before the comparison, so a test passes once its file
    // has been opened. The ASSERT macro leaves this function with a bare return, which is why the
    // helper has to return void.
    if (writing_tables()) {
        QFile file(control_kit_path(relative));
        // Truncate matters when the new text is shorter than the old, since the old tail would
        // otherwise stay. Text mode is left out, so line ends are written as "\n" on every
        // platform.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relative.toStdString();
        file.write(text.toUtf8());
        return;
    }
    EXPECT_EQ(read_kit(relative).toStdString(), text.toStdString())
        << relative.toStdString() << " is not what the code gives; run this test with "
        << "VELMOR_WRITE_CONTROL_KIT_TABLES=1 to write it";
}

// Numbers as the kit prints them, never through the locale.
QString number_text(double value) {
    // std::to_chars gives the shortest text that reads back as the same double, so 5.0 prints as
    // "5" and 0.5 as "0.5". That form takes at most 24 characters and fits the buffer. No
    // terminating zero is written, so the length has to come from result.ptr.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

QString code(const QString& text) {
    return QLatin1Char('`') + text + QLatin1Char('`');
}

// An HTML comment, so it stays out of the rendered Markdown page. It is read through
// QLatin1String, so keep the text to plain ASCII.
constexpr char kGeneratedNote[] =
    "<!-- Written by the test suite from the code (ControlKitTables); edit the code, not this file. -->\n";

// ---- Formats and their save options.

QString dotted(const QList<QString>& extensions) {
    // Turns "jpg" and "jpeg" into ".jpg, .jpeg". An empty list gives an empty string, which leaves
    // an empty table cell.
    QStringList list;
    for (const QString& extension : extensions) {
        list << QLatin1Char('.') + extension;
    }
    return list.join(QStringLiteral(", "));
}

// The editor's save path with one session and nothing around it: the write
// runs at once, everything else is ignored.
class ProbeSaveHost final : public SaveHost {
public:
    // The host takes the document over and keeps it in its single session. The id only has to
    // match what session_id() hands out, because find_session answers null for every other id.
    explicit ProbeSaveHost(Document document) {
        session_.id = 1;
        session_.document = std::move(document);
    }
    [[nodiscard]] std::int64_t session_id() const { return session_.id; }

    DocumentSession* find_session(std::int64_t id) override { return id == session_.id ? &session_ : nullptr; }
    bool save_as() override { return false; }
    bool save_to_path(const QString&) override { return false; }
    bool commit_embedded(std::int64_t) override { return false; }
    void offer_download(const QString&) override {}
    void remember_directory(const QString&) override {}
    void persist_defaults(const ImageSaveOptions&) override {}
    void add_recent(const QString&) override {}
    void mark_saved(std::int64_t) override {}
    // The write runs on the caller's thread and has finished when this returns, so save_writes can
    // look at the file straight afterwards. Nothing is caught here: an exception from the write
    // travels on to the caller.
    void run_write(const QString&, bool, bool, const std::function<void(SaveProgress&)>& write) override {
        SaveProgress progress;
        write(progress);
    }

private:
    DocumentSession session_;
};

// Whether saving a one-layer 16 × 16 document to a file of that suffix, with
// the default options, writes the file.
bool save_writes(const QString& extension) {
    PixelBuffer pixels(16, 16, PixelFormat::rgba8());
    for (std::uint8_t& byte : pixels.data()) {
        // Every byte is set, the alpha bytes included, so the layer has visible, partly
        // transparent content rather than being blank.
        byte = 200;
    }
    Document document(16, 16, PixelFormat::rgba8());
    document.add_pixel_layer("Layer", std::move(pixels));
    ProbeSaveHost host(std::move(document));
    QTemporaryDir folder;
    // The suffix goes in twice, once in the file name and once as the extension argument below,
    // and the two must agree. The folder is deleted when this function returns, so the file has to
    // be examined before then.
    const QString path = folder.filePath(QStringLiteral("probe.") + extension);
    try {
        // The returned value is dropped on purpose: what counts is the file on disk. The
        // coordinator is a temporary that lives until the end of this statement, while the host it
        // works on outlives it.
        static_cast<void>(DocumentSaveCoordinator(host).write_prepared(host.session_id(), path, extension,
                                                                       ImageSaveOptions{}, true, true, false, false));
    } catch (const std::exception&) {
        // A suffix whose save throws counts as one that does not save, rather than failing the
        // test. Exceptions that do not derive from std::exception still get through.
        return false;
    }
    // QFileInfo reports size 0 for a file that does not exist, so this one check covers both a
    // missing file and an empty one.
    return QFileInfo(path).size() > 0;
}

// A row of the format table with the suffixes that really save: its save
// suffixes first, then those it only lists for opening (unless another row
// saves them), each kept when a save writes it.
struct SavedFormat {
    // Points into the table that file_format_entries() gives out, so that table must stay in place
    // for as long as the cached rows are used.
    const FileFormatEntry* entry;
    QList<QString> saves;
};

const std::vector<SavedFormat>& saved_formats() {
    // Built on the first call and kept for the rest of the run, because each candidate suffix
    // costs a real save to disk. The Markdown table and the declarations therefore work from the
    // same result.
    static const std::vector<SavedFormat> formats = [] {
        // The save suffixes of all rows are gathered before any row is examined, so a row can tell
        // that a later row claims a suffix. If one row opens "tif" and another saves it, only the
        // second gets it as a save suffix.
        QList<QString> listed;
        for (const FileFormatEntry& entry : file_format_entries()) {
            listed << entry.save_extensions;
        }
        std::vector<SavedFormat> found;
        for (const FileFormatEntry& entry : file_format_entries()) {
            QList<QString> candidates = entry.save_extensions;
            for (const QString& extension : entry.open_extensions) {
                // The first test leaves out suffixes that any row saves, this row's own included;
                // the second keeps a suffix repeated in the open list from being tried twice.
                if (!listed.contains(extension) && !candidates.contains(extension)) {
                    candidates << extension;
                }
            }
            SavedFormat format{&entry, {}};
            for (const QString& extension : candidates) {
                if (save_writes(extension)) {
                    format.saves << extension;
                }
            }
            // A row is kept even when no suffix could be saved. formats_markdown still lists such
            // a row if it can be opened, so users of this list must check that saves is not empty
            // before calling front().
            found.push_back(std::move(format));
        }
        return found;
    }();
    return formats;
}

// A TypeScript union of words as a Markdown table can hold it.
QString accepted_text(const ScriptSaveOptionDescription& option) {
    // A type that starts with a quote is a union of string literals. Its " | " separators would be
    // read as column borders in a Markdown table, so "a" | "b" becomes: one of "a", "b". The type
    // is copied first because QString::replace changes the string it is called on.
    if (option.type.startsWith(QLatin1Char('"'))) {
        return QStringLiteral("one of ") + QString(option.type).replace(QStringLiteral(" | "), QStringLiteral(", "));
    }
    return option.accepted;
}

// A union shows as "word" here because accepted_text already lists its members in the next column.
QString type_text(const ScriptSaveOptionDescription& option) {
    return option.type.startsWith(QLatin1Char('"')) ? QStringLiteral("word") : code(option.type);
}

QString formats_markdown() {
    const std::vector<ScriptSaveOptionDescription> options = script_save_option_descriptions();
    // Options are looked up by the row's first saved suffix alone, so all suffixes of a row are
    // taken to share the same options. The empty check must come before front(). The returned
    // pointers refer to the local options vector and must not outlive it.
    const auto options_for = [&](const QList<QString>& extensions) {
        std::vector<const ScriptSaveOptionDescription*> found;
        for (const ScriptSaveOptionDescription& option : options) {
            if (!extensions.isEmpty() && option.extensions.contains(extensions.front())) {
                found.push_back(&option);
            }
        }
        return found;
    };
    QString text = QStringLiteral("# File formats\n\n") + QLatin1String(kGeneratedNote) +
                   QStringLiteral(
                       "\n`app.open(path)` and `doc.importFilesAsLayers(paths)` read the suffixes of the \"opens\" "
                       "column; `doc.saveAs(path, options)` and `doc.exportAs(path, options)` write those of the "
                       "\"saves\" column, choosing the format by the path's suffix (`saveAs` makes the file the "
                       "document's own, `exportAs` writes a copy). A layered format keeps the layer tree; a flat one "
                       "gets the composite. Options are checked key by key: a key that does not belong to the format, "
                       "a value of the wrong kind or out of range is refused with a message naming it, and nothing is "
                       "written.\n\n| format | opens | saves | layers |\n|---|---|---|---|\n");
    for (const SavedFormat& format : saved_formats()) {
        const FileFormatEntry& entry = *format.entry;
        const bool saves = !format.saves.isEmpty();
        if (!saves && entry.open_extensions.isEmpty()) {
            continue;  // a format this platform has no codec for
        }
        // The test of saves guards front(), which must not be called on an empty list.
        const bool layered = saves && save_extension_preserves_layers(format.saves.front());
        // All values go through one arg() call, which replaces the markers in a single pass. With
        // chained calls, a value containing text such as "%1" would itself be substituted. A
        // format that only opens gets "no" under saves and an empty layers cell.
        text += QStringLiteral("| %1 | %2 | %3 | %4 |\n")
                    .arg(QString::fromLatin1(entry.display_name), dotted(entry.open_extensions),
                         saves ? dotted(format.saves) : QStringLiteral("no"),
                         !saves ? QString() : layered ? QStringLiteral("layered") : QStringLiteral("flat"));
    }
    text += QStringLiteral("\n## Save options\n\nEvery key is optional; a key left out keeps the default below.\n");
    for (const SavedFormat& format : saved_formats()) {
        const auto found = options_for(format.saves);
        // Formats without options, and those that cannot be saved, get no heading here; they still
        // stand in the table above.
        if (found.empty()) {
            continue;
        }
        text += QStringLiteral("\n### %1 (%2)\n\n| key | type | accepts | default | note |\n|---|---|---|---|---|\n")
                    .arg(QString::fromLatin1(format.entry->display_name), dotted(format.saves));
        for (const ScriptSaveOptionDescription* option : found) {
            text += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                        .arg(code(option->key), type_text(*option), accepted_text(*option),
                             code(option->default_value), option->note);
        }
    }
    return text;
}

TEST(ControlKitTables, TheFormatTableIsTheCodes) {
    expect_kit_file(QStringLiteral("references/formats.md"), formats_markdown());
}

// The interface name of a format's save options: "JPEG XL Image" gives
// "JpegXlSaveOptions".
QString options_interface_name(const FileFormatEntry& entry) {
    // The result is used as a TypeScript identifier, and only spaces and the two words below are
    // removed. Any other character of the display name ends up in the interface name.
    QString name;
    for (const QString& word : QString::fromLatin1(entry.display_name).split(QLatin1Char(' '))) {
        if (word == QLatin1String("Image") || word == QLatin1String("Document")) {
            continue;
        }
        name += word.left(1).toUpper() + word.mid(1).toLower();
    }
    return name + QStringLiteral("SaveOptions");
}

QString save_option_declarations() {
    const std::vector<ScriptSaveOptionDescription> options = script_save_option_descriptions();
    QString text = QStringLiteral(
        "// ---- Save options: written by the test suite from the option rules (ControlKitTables); edit the code, not "
        "this block.\n\n");
    QStringList names;
    for (const SavedFormat& format : saved_formats()) {
        if (format.saves.isEmpty()) {
            continue;
        }
        const FileFormatEntry& entry = *format.entry;
        QString members;
        for (const ScriptSaveOptionDescription& option : options) {
            // Uses the first saved suffix, the same rule as formats_markdown, so the declarations
            // and the Markdown table describe the same keys for a format.
            if (!option.extensions.contains(format.saves.front())) {
                continue;
            }
            // Builds the doc comment from the parts that exist. Accepted "1..100", default "90"
            // and no note would give "1..100; default 90", and the template below adds the full
            // stop.
            QStringList remarks;
            if (!option.accepted.isEmpty()) {
                remarks << option.accepted;
            }
            remarks << QStringLiteral("default %1").arg(option.default_value);
            if (!option.note.isEmpty()) {
                remarks << option.note;
            }
            // The type goes in unchanged, as a union's bars are valid TypeScript and need no
            // rewording as in the table. The question mark makes each key optional.
            members += QStringLiteral("  /** %1. */\n  %2?: %3;\n")
                           .arg(remarks.join(QStringLiteral("; ")), option.key, option.type);
        }
        // Without options there is no interface, and the name is not added to the SaveOptions
        // union either, so the union never refers to an undeclared type.
        if (members.isEmpty()) {
            continue;
        }
        const QString name = options_interface_name(entry);
        names << name;
        text += QStringLiteral("/** Options of saveAs and exportAs for a %1 path. */\ninterface %2 {\n%3}\n\n")
                    .arg(dotted(format.saves), name, members);
    }
    // The block must close with the end marker and its newline, because the caller cuts the old
    // marker out together with the old block. If it were missing here, the next run would not find
    // the block.
    text += QStringLiteral(
                "/** Keys that do not belong to the path's format are refused by name ('saveAs: option \"quality\" "
                "does not\n *  apply to a .psd file.'), and so is a value of the wrong kind or out of range. */\n"
                "type SaveOptions =\n  | %1;\n\n// ---- End of the save options.\n")
                .arg(names.join(QStringLiteral("\n  | ")));
    return text;
}

// The declarations with the block between the two marker lines replaced.
void expect_declarations_block(const QString& begin, const QString& end, const QString& block) {
    // The file is read afresh on each call. Two tests replace different blocks of it, so in
    // writing mode the second one keeps what the first has just written.
    const QString relative = QStringLiteral("references/velmor.d.ts");
    const QString declarations = read_kit(relative);
    const qsizetype from = declarations.indexOf(begin);
    const qsizetype to = declarations.indexOf(end);
    // Both markers must be present and in order before anything is cut. A failed check returns
    // here, so the file is neither compared nor written.
    ASSERT_GE(from, 0) << begin.toStdString();
    ASSERT_GT(to, from) << end.toStdString();
    // The text before and after the block is taken from the file itself, so only the block can
    // cause a difference. The replacement has to bring its own begin and end markers, since the
    // old ones are removed.
    expect_kit_file(relative, declarations.left(from) + block + declarations.mid(to + end.size()));
}

TEST(ControlKitTables, TheSaveOptionDeclarationsAreTheOptionRules) {
    expect_declarations_block(QStringLiteral("// ---- Save options:"),
                              QStringLiteral("// ---- End of the save options.\n"), save_option_declarations());
}

// ---- Filters.

QString unit_text(FilterParameterUnit unit) {
    // Percent and pixels carry a leading space and degrees do not, so a range reads "0..100 %" or
    // "0..360°" with the unit put straight after the last number.
    switch (unit) {
        case FilterParameterUnit::Percent:
            return QStringLiteral(" %");
        case FilterParameterUnit::Pixels:
            return QStringLiteral(" px");
        case FilterParameterUnit::Degrees:
            return QStringLiteral("°");
        case FilterParameterUnit::None:
            break;
    }
    return {};
}

QString value_text(const FilterParameterValue& value) {
    // The case numbers follow the order of the variant's alternatives: 64-bit integer, double,
    // bool, then string. If that order changes, std::get throws std::bad_variant_access, so the
    // cases must be changed with it.
    switch (value.index()) {
        case 0:
            return number_text(static_cast<double>(std::get<std::int64_t>(value)));
        case 1:
            return number_text(std::get<double>(value));
        case 2:
            return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
        default:
            return QLatin1Char('"') + QString::fromStdString(std::get<std::string>(value)) + QLatin1Char('"');
    }
}

// An integer named radius with bounds 1 and 250, unit pixels and default 5 would read: `radius`
// (integer 1..250 px, default 5).
QString parameter_text(const FilterParameterDefinition& parameter) {
    QString kind;
    QString accepts;
    switch (parameter.kind) {
        case FilterParameterKind::Integer:
            kind = QStringLiteral("integer");
            break;
        case FilterParameterKind::Real:
            kind = QStringLiteral("number");
            break;
        case FilterParameterKind::Boolean:
            kind = QStringLiteral("true or false");
            break;
        case FilterParameterKind::Choice: {
            QStringList choices;
            for (const FilterParameterOption& option : parameter.options) {
                choices << QLatin1Char('"') + QString::fromStdString(option.value) + QLatin1Char('"');
            }
            kind = QStringLiteral("one of ") + choices.join(QStringLiteral(", "));
            break;
        }
    }
    // Tests whether a bound is set, not its value, so a minimum of 0 is still printed. With only
    // one bound the other side stays empty, as in "1..". The unit is part of this text, so a
    // parameter without bounds shows none.
    if (parameter.minimum.has_value() || parameter.maximum.has_value()) {
        accepts = QStringLiteral(" %1..%2%3")
                      .arg(parameter.minimum ? number_text(*parameter.minimum) : QString(),
                           parameter.maximum ? number_text(*parameter.maximum) : QString(), unit_text(parameter.unit));
    }
    return QStringLiteral("%1 (%2%3, default %4)")
        .arg(code(QString::fromStdString(parameter.name)), kind, accepts, value_text(parameter.default_value));
}

QString depth_text(std::string_view id) {
    const DeepFilterSupport sixteen = deep_filter_support(id, BitDepth::u16);
    const DeepFilterSupport thirty_two = deep_filter_support(id, BitDepth::f32);
    // Depth 8 is listed without asking. For 16 bits, anything other than native support reads as
    // "16 through 8"; for 32 bits, any support at all adds ", 32".
    QString text = sixteen == DeepFilterSupport::native ? QStringLiteral("8, 16") : QStringLiteral("8, 16 through 8");
    if (thirty_two != DeepFilterSupport::unavailable) {
        text += QStringLiteral(", 32");
    }
    return text;
}

QString filters_markdown() {
    FilterRegistry registry;
    register_builtin_filters(registry);
    QString text =
        QStringLiteral("# Filters\n\n") + QLatin1String(kGeneratedNote) +
        QStringLiteral(
            "\n`layer.applyFilter(id, parameters)` runs one filter on an RGB pixel or text layer, inside the "
            "selection when there is one, as part of the script's undo step. `parameters` is an object of the "
            "parameters below by name; those left out take their defaults, and a name the filter does not have is "
            "refused. Depths are the document bit depths the filter runs at (\"16 through 8\": on an 8-bit copy whose "
            "changes are written back).\n");
    // Categories in their menu order, filters in the registry's order within each.
    std::map<std::int32_t, QString> categories;
    for (const FilterDefinition& filter : registry.filters()) {
        // TheFilterIdDeclarationsAreTheRegistrys uses the same condition. Keep the two alike, or
        // the FilterId type and this table will name different filters.
        if (!filter.catalog.executor || !builtin_filter_available(filter.id)) {
            continue;
        }
        QStringList parameters;
        for (const FilterParameterDefinition& parameter : filter.catalog.parameters) {
            parameters << parameter_text(parameter);
        }
        // The first filter of a category creates its empty entry and later ones append to it. The
        // map sorts by the enum's numeric value, and a category without a listed filter gets no
        // heading.
        categories[static_cast<std::int32_t>(filter.catalog.category)] +=
            QStringLiteral("- %1, %2 (depths %3): %4\n")
                .arg(code(QString::fromStdString(filter.id)), QString::fromStdString(filter.display_name),
                     depth_text(filter.id),
                     parameters.isEmpty() ? QStringLiteral("no parameters") : parameters.join(QStringLiteral("; ")));
    }
    for (const auto& [category, lines] : categories) {
        const std::string_view name = filter_category_text(static_cast<FilterCategory>(category));
        // A string_view need not end in a zero, so its size is passed along with the pointer.
        text += QStringLiteral("\n## %1\n\n").arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))) +
                lines;
    }
    return text;
}

TEST(ControlKitTables, TheFilterTableIsTheRegistrys) {
    expect_kit_file(QStringLiteral("references/filters.md"), filters_markdown());
}

TEST(ControlKitTables, TheFilterIdDeclarationsAreTheRegistrys) {
    FilterRegistry registry;
    register_builtin_filters(registry);
    QStringList ids;
    for (const FilterDefinition& filter : registry.filters()) {
        if (filter.catalog.executor && builtin_filter_available(filter.id)) {
            ids << QLatin1Char('"') + QString::fromStdString(filter.id) + QLatin1Char('"');
        }
    }
    // This end marker is given without a newline, both here and at the end of the new block, so
    // the newline after it stays in the file. The save options block includes the newline in both
    // places; either way works as long as the two sides match.
    expect_declarations_block(
        QStringLiteral("// ---- Filter ids:"), QStringLiteral("// ---- End of the filter ids."),
        QStringLiteral("// ---- Filter ids: written by the test suite from the filter registry (ControlKitTables); edit "
                       "the code, not this block.\n/** A built-in filter; references/filters.md gives each one's "
                       "parameters, ranges and defaults. */\ntype FilterId =\n  | %1;\n// ---- End of the filter ids.")
            .arg(ids.join(QStringLiteral("\n  | "))));
}

// ---- Blend modes.

QString blend_modes_markdown() {
    QString text =
        QStringLiteral("# Blend modes\n\n") + QLatin1String(kGeneratedNote) +
        QStringLiteral("\nThe ids `layer.blendMode` takes and answers, in their stored order (\"pass-through\" is for "
                       "groups). Modes marked \"8 and 16 only\" are refused in 32-bit documents.\n\n| id | depths |\n"
                       "|---|---|\n");
    // Goes through the enum's numeric values 0 to 57, so these must stay without gaps. A mode
    // added with value 58 or higher appears in the table only once this bound is raised.
    for (int value = 0; value < 58; ++value) {
        const auto mode = static_cast<BlendMode>(value);
        const std::string_view id = blend_mode_script_id(mode);
        // Only 32-bit support is asked for; the 8 and 16 in the text are fixed wording and not
        // checked against the code.
        text += QStringLiteral("| %1 | %2 |\n")
                    .arg(code(QString::fromUtf8(id.data(), static_cast<qsizetype>(id.size()))),
                         blend_mode_supported_at_depth(mode, BitDepth::f32) ? QStringLiteral("all")
                                                                            : QStringLiteral("8 and 16 only"));
    }
    return text;
}

TEST(ControlKitTables, TheBlendModeTableIsTheCores) {
    expect_kit_file(QStringLiteral("references/blend-modes.md"), blend_modes_markdown());
}

}  // namespace
}  // namespace velmor::ui
