/*
 * Chooses the interface language, loads its catalogues and prepares texts that mix writing
 * directions. A requested code or a system locale is first reduced to a code of the language
 * table; set_language then takes the old translators out, loads the new catalogues from the
 * translation directories and falls back to English when that fails. The two translators are
 * created once and reloaded for later languages, so the manager's current code and what is
 * installed in the application have to change together. The text helpers at the top work without
 * the manager.
 */
#include "ui/shell/localization.h"

#include "ui/shell/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSettings>

namespace velmor::ui {

QString without_direction_isolates(QString text) {
    text.removeIf([](QChar c) { return c.unicode() >= 0x2066 && c.unicode() <= 0x2069; });
    return text;
}

namespace {

constexpr char16_t kRightToLeftIsolate = 0x2067;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

// Works on whole code points, so a right-to-left letter stored as a surrogate pair is judged by
// its own direction. The isolate marks have direction classes of their own and do not count as
// right-to-left text here.
[[nodiscard]] bool holds_right_to_left(QStringView text) {
    for (const char32_t c : text.toUcs4()) {
        const QChar::Direction direction = QChar::direction(c);
        if (direction == QChar::DirR || direction == QChar::DirAL) {
            return true;
        }
    }
    return false;
}

// A '<' counts only when a letter, '!' or '/' follows directly: "<b>" and "</p>" are markup, "a <
// b" and "1 <2" are not. isolate_rtl_text leaves markup alone, since marks added line by line
// could land in the middle of a tag.
[[nodiscard]] bool looks_like_markup(QStringView text) {
    if (text.size() <= 1) {
        return false;
    }
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'<') {
            continue;
        }
        const QChar next = text[i + 1];
        if ((next >= u'A' && next <= u'Z') || (next >= u'a' && next <= u'z') || (next.unicode() > 0x7f && next.isLetter()) ||
            next == u'!' || next == u'/') {
            return true;
        }
    }
    return false;
}

// Cuts the segment into leading blanks, main text, tail and trailing blanks, and puts marks around
// the main text only. With X for right-to-left letters, " X (*.png)" has one leading blank, the
// main text "X" and the tail " (*.png)"; the blank before the parenthesis goes with the tail.
[[nodiscard]] QString isolate_segment(QStringView segment) {
    if (!holds_right_to_left(segment)) {
        return segment.toString();
    }
    qsizetype begin = 0;
    while (begin < segment.size() && segment[begin].isSpace()) {
        ++begin;
    }
    qsizetype end = segment.size();
    while (end > begin && segment[end - 1].isSpace()) {
        --end;
    }
    const QStringView core = segment.sliced(begin, end - begin);
    QStringView main = core;
    QStringView tail;
    // A file-type entry keeps its pattern group "(*.ext)" outside the isolate.
    if (core.endsWith(u')')) {
        const qsizetype open = core.lastIndexOf(u'(');
        // The asterisk tells a file pattern from an ordinary remark: "(*.png)" is split off, while
        // a closing "(X)" stays inside the isolate.
        if (open >= 0 && core.sliced(open).contains(u'*')) {
            main = core.first(open);
            while (!main.isEmpty() && main.back().isSpace()) {
                main.chop(1);
            }
            tail = core.sliced(main.size());
        }
    }
    // Checked again because the right-to-left letters may have stood only in the pattern group.
    // The test for existing marks looks at the main text, after blanks and pattern are off, so a
    // wrapped file-type entry is recognised too.
    if (main.isEmpty() || !holds_right_to_left(main) ||
        (main.front() == kRightToLeftIsolate && main.back() == kPopDirectionalIsolate)) {
        return segment.toString();
    }
    QString out;
    out.reserve(segment.size() + 2);
    out += segment.first(begin);
    out += QChar(kRightToLeftIsolate);
    out += main;
    out += QChar(kPopDirectionalIsolate);
    out += tail;
    out += segment.sliced(end);
    return out;
}

}  // namespace

QString isolate_rtl_text(const QString& text) {
    if (!holds_right_to_left(text) || looks_like_markup(text)) {
        return text;
    }
    QString out;
    out.reserve(text.size() + 8);
    qsizetype at = 0;
    while (true) {
        qsizetype end = at;
        // A part ends at a line feed or at a pair of semicolons; a single semicolon is ordinary
        // text. In "a;;b" the first part ends at index 1, the separator is two long and the next
        // part starts at 3.
        while (end < text.size() && text[end] != u'\n' &&
               !(text[end] == u';' && end + 1 < text.size() && text[end + 1] == u';')) {
            ++end;
        }
        out += isolate_segment(QStringView(text).sliced(at, end - at));
        // Tested after the part is written, so a text that ends in a separator gives one last
        // empty part and keeps its separator.
        if (end >= text.size()) {
            break;
        }
        const qsizetype separator = text[end] == u'\n' ? 1 : 2;
        out += QStringView(text).sliced(end, separator);
        at = end + separator;
    }
    return out;
}

std::string plain_utf8(const QString& text) { return without_direction_isolates(text).toStdString(); }

QString translate_data_text(const char* text) {
    if (text == nullptr || *text == '\0') {
        return {};
    }
    return QCoreApplication::translate("QObject", text);
}

QString translate_data_text(const std::string& text) { return translate_data_text(text.c_str()); }

namespace {

constexpr const char* kLanguageKey = "preferences/language";

// The codes serve three purposes: they form the catalogue file names, they are what the settings
// store, and match_language compares against them exactly, with an underscore and upper-case
// territory. A new row therefore needs a code in that form, and match_language must be able to
// reach it.
std::vector<LanguageInfo> language_table() {
    struct Row {
        const char* code;
        const char* english;
        const char* native;
    };
    static constexpr Row rows[] = {
        {"en", "English", "English"},
        {"ar", "Arabic", "العربية"},
        {"de", "German", "Deutsch"},
        {"es", "Spanish", "Español"},
        {"fr", "French", "Français"},
        {"he", "Hebrew", "עברית"},
        {"it", "Italian", "Italiano"},
        {"ja", "Japanese", "日本語"},
        {"ko", "Korean", "한국어"},
        {"pl", "Polish", "Polski"},
        {"pt_BR", "Portuguese (Brazil)", "Português (Brasil)"},
        {"ru", "Russian", "Русский"},
        {"zh_CN", "Chinese (Simplified)", "简体中文"},
        {"zh_TW", "Chinese (Traditional)", "繁體中文"},
    };
    std::vector<LanguageInfo> table;
    table.reserve(std::size(rows));
    for (const Row& row : rows) {
        table.push_back({QString::fromUtf8(row.code), QString::fromUtf8(row.english), QString::fromUtf8(row.native)});
    }
    return table;
}

QString program_catalogue_name(const QString& code) {
    return "velmor_" + code + ".qm";
}

QString framework_catalogue_name(const QString& code) {
    return "qtbase_" + code + ".qm";
}

}  // namespace

QStringList translation_directories() {
    // The program's folder is known only once an application object exists. Without one, only the
    // working directory's folder is searched.
    const QString app = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    QStringList candidates;
    if (!app.isEmpty()) {
        candidates << app + "/translations" << app + "/../Resources/translations"
                   << app + "/../share/velmor/translations" << app;
    }
    candidates << QDir::currentPath() + "/translations";
    QStringList directories;
    for (const QString& candidate : candidates) {
        // Cleaning comes before the comparison, so that two spellings of one folder count as one.
        // Started from its own folder, the program would otherwise list its translations folder
        // twice.
        const QString cleaned = QDir::cleanPath(candidate);
        if (!cleaned.isEmpty() && !directories.contains(cleaned)) {
            directories << cleaned;
        }
    }
    return directories;
}

QString find_translation_file(const QString& file_name) {
    for (const QString& directory : translation_directories()) {
        const QString path = directory + "/" + file_name;
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return QString();
}

LocalizationManager& LocalizationManager::instance() {
    static LocalizationManager manager;
    return manager;
}

// The translators become children of the application object that exists when instance() is first
// called, and are deleted with it. The guarded pointers then turn null, which is why the methods
// below test them before use.
LocalizationManager::LocalizationManager()
    : languages_(language_table()),
      current_language_(source_language()),
      program_translator_(new QTranslator(QCoreApplication::instance())),
      framework_translator_(new QTranslator(QCoreApplication::instance())) {
    keep_left_to_right_layout();
}

QString LocalizationManager::source_language() {
    return QStringLiteral("en");
}

// Runs at construction and again after a successful load, so that the direction also holds for
// Arabic and Hebrew. Without a GUI application object there is no layout direction to set and
// nothing happens.
void LocalizationManager::keep_left_to_right_layout() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    }
}

const std::vector<LanguageInfo>& LocalizationManager::languages() const {
    return languages_;
}

std::vector<LanguageInfo> LocalizationManager::available_languages() const {
    std::vector<LanguageInfo> available;
    for (const LanguageInfo& language : languages_) {
        // Only the file's presence is tested, on each call. A catalogue that exists but cannot be
        // loaded is still listed, and set_language falls back when it is chosen.
        if (language.code == source_language() || !find_translation_file(program_catalogue_name(language.code)).isEmpty()) {
            available.push_back(language);
        }
    }
    return available;
}

// The pointer goes into the manager's own table, which is filled at construction and not changed
// afterwards, so it stays valid as long as the manager.
const LanguageInfo* LocalizationManager::find_language(const QString& code) const {
    for (const LanguageInfo& language : languages_) {
        if (language.code == code) {
            return &language;
        }
    }
    return nullptr;
}

QString LocalizationManager::current_language() const {
    return current_language_;
}

// Tries the exact table code first and then goes through the locale's language: "pt-BR" becomes
// "pt_BR" and matches directly, "de_AT" matches no row and is reduced to "de".
QString LocalizationManager::match_language(const QString& text) const {
    QString name = text.trimmed();
    name.replace('-', '_');
    if (name.isEmpty()) {
        return QString();
    }
    if (find_language(name)) {
        return name;
    }
    const QLocale locale(name);
    // QLocale turns a name it does not know into the C locale, so this is where nonsense input
    // ends.
    if (locale.language() == QLocale::AnyLanguage || locale.language() == QLocale::C) {
        return QString();
    }
    // Chinese has two rows, told apart by script and not by territory, so "zh_HK" gets the
    // traditional one. A bare language code would match neither.
    if (locale.language() == QLocale::Chinese) {
        return locale.script() == QLocale::TraditionalHanScript ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
    }
    if (locale.language() == QLocale::Portuguese) {
        return QStringLiteral("pt_BR");
    }
    const QString code = QLocale::languageToCode(locale.language());
    return find_language(code) ? code : QString();
}

QString LocalizationManager::language_for_locale(const QLocale& locale) const {
    // The user's preferred languages come in order and the first one in the table wins. The
    // locale's own name is tried only when none of them matches.
    for (const QString& tag : locale.uiLanguages()) {
        const QString code = match_language(tag);
        if (!code.isEmpty()) {
            return code;
        }
    }
    const QString code = match_language(locale.name());
    return code.isEmpty() ? source_language() : code;
}

void LocalizationManager::load_saved_language() {
    load_saved_language(QLocale::system());
}

void LocalizationManager::load_saved_language(const QLocale& locale) {
    const QSettings settings = app_settings();
    // A stored value wins over the locale even when it matches no language; set_language then
    // chooses English.
    if (settings.contains(kLanguageKey)) {
        set_language(settings.value(kLanguageKey).toString(), false);
    } else {
        set_language(language_for_locale(locale), false);
    }
}

bool LocalizationManager::set_language(QString code, bool persist) {
    QString resolved = match_language(code);
    bool accepted = !resolved.isEmpty();
    if (resolved.isEmpty()) {
        resolved = source_language();
    }
    const bool program_loaded = program_translator_ && !program_translator_->isEmpty();
    // Nothing is reloaded when the language is already in effect. For a language other than
    // English the catalogue must really be loaded, so a lost or empty translator leads to a new
    // load. An unknown code while English is current also ends here and still returns false.
    if (resolved == current_language_ && (resolved == source_language() || program_loaded)) {
        if (persist) {
            persist_language(resolved);
        }
        return accepted;
    }
    remove_translators();
    // A table language can lack a usable catalogue. English then becomes the current language, and
    // with persist set it is also what gets stored, not the requested code.
    if (resolved != source_language() && !load_translators(resolved)) {
        remove_translators();
        resolved = source_language();
        accepted = false;
    }
    current_language_ = resolved;
    if (persist) {
        persist_language(resolved);
    }
    return accepted;
}

void LocalizationManager::persist_language(const QString& code) const {
    app_settings().setValue(kLanguageKey, code);
}

void LocalizationManager::remove_translators() {
    if (framework_translator_) {
        QCoreApplication::removeTranslator(framework_translator_);
    }
    if (program_translator_) {
        QCoreApplication::removeTranslator(program_translator_);
    }
}

bool LocalizationManager::load_translators(const QString& code) {
    if (!program_translator_ || !framework_translator_) {
        return false;
    }
    const QString program_file = find_translation_file(program_catalogue_name(code));
    // The program's catalogue is required, and failing here leaves nothing installed. The
    // framework's catalogue below is optional: without it only the framework's own texts stay
    // untranslated.
    if (program_file.isEmpty() || !program_translator_->load(program_file)) {
        return false;
    }
    const QString framework_file = find_translation_file(framework_catalogue_name(code));
    bool framework_loaded = !framework_file.isEmpty() && framework_translator_->load(framework_file);
    // Next to the program comes first, then the framework's own translations folder, which serves
    // builds that use an installed Qt.
    if (!framework_loaded) {
        framework_loaded = framework_translator_->load(framework_catalogue_name(code),
                                                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    if (framework_loaded && !framework_translator_->isEmpty()) {
        QCoreApplication::installTranslator(framework_translator_);
    }
    // Installed last, so it is consulted first.
    QCoreApplication::installTranslator(program_translator_);
    keep_left_to_right_layout();
    return true;
}

}  // namespace velmor::ui
