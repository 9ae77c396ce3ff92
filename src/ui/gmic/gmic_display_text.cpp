/*
 * Decides what the interface shows for a filter's text: the text itself or its translation from
 * the catalog of the current language. A text must first hold a real word; then lookup() asks the
 * active translator, trying the filter's own context before the shared one, while folder names use
 * a separate context. An author line is matched to a template, and the template is translated and
 * filled with the names and the date. catalog() loads on demand and keeps its result in one static
 * state until the language changes. An empty translation means "not found", and the display
 * functions then return the decoded text.
 */
#include "ui/gmic/gmic_display_text.h"

#include "ui/shell/localization.h"

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QTranslator>

#include <array>
#include <vector>

namespace velmor::ui {

namespace {

// Compared with case, so "MB" and "Mb" need separate entries. A text such as "10 px" holds no
// other word and is shown as it is.
constexpr std::array<const char*, 18> kUnitWords{"px", "pt", "dB", "Hz",  "kHz", "ms", "deg", "fps", "bpp",
                                                 "dpi", "ppi", "mm", "cm", "Mb", "MB", "Kb",  "KB", "kb"};

struct CatalogState {
    // A QPointer, because the translator belongs to the application object or to the caller of
    // set_gmic_translator_source(); it turns null when its owner deletes it.
    QPointer<QTranslator> translator;
    // The language of the last attempt, kept even when that attempt failed, so a language without
    // a file is not searched for again at each text.
    QString loaded_language;
    bool loaded = false;
    GmicTranslatorSource source;
};

CatalogState& state() {
    static CatalogState instance;
    return instance;
}

struct CreditTemplate {
    QRegularExpression pattern;
    std::string source_text;
};

const std::vector<CreditTemplate>& credit_templates() {
    // Names and dates match [^<]*, so a name can't run past its own tag and a note fits at most
    // one of the three patterns. Captures follow the order of the placeholders: with two authors
    // the date is the third capture and fills %3.
    static const std::vector<CreditTemplate> templates = [] {
        const QString opening = QStringLiteral("^<small>Authors?: ");
        const QString name = QStringLiteral("<i>([^<]*)</i>");
        const QString comma = QStringLiteral(", ");
        const QString and_ = QStringLiteral(" and +");
        const QString closing =
            QStringLiteral("\\.?[\\s\\x{00a0}]+Latest Update\\s?: <i>([^<]*)</i>\\.</small>$");
        return std::vector<CreditTemplate>{
            {QRegularExpression(opening + name + closing),
             "<small>Author: <i>%1</i>. Latest Update: <i>%2</i>.</small>"},
            {QRegularExpression(opening + name + and_ + name + closing),
             "<small>Authors: <i>%1</i> and <i>%2</i>. Latest Update: <i>%3</i>.</small>"},
            {QRegularExpression(opening + name + comma + name + and_ + name + closing),
             "<small>Authors: <i>%1</i>, <i>%2</i> and <i>%3</i>. Latest Update: <i>%4</i>.</small>"},
        };
    }();
    return templates;
}

QString current_language() {
    QString language = LocalizationManager::instance().current_language();
    return language.isEmpty() ? QStringLiteral("en") : language;
}

// The active translator, or null while the interface shows English or no file loaded.
QTranslator* catalog() {
    const QString language = current_language();
    if (language == LocalizationManager::source_language()) {
        return nullptr;
    }
    CatalogState& s = state();
    if (s.source) {
        // A null answer is remembered through loaded, so the source is asked once per language
        // change and not at each lookup.
        if (s.loaded_language != language) {
            s.loaded_language = language;
            s.translator = s.source(language);
            s.loaded = s.translator != nullptr;
        }
        return s.loaded ? s.translator.data() : nullptr;
    }
    // A new translator holds nothing, so the remembered language is cleared to make the load below
    // run again. This covers the first use and a translator that was deleted together with its
    // parent.
    if (s.translator.isNull()) {
        s.translator = new QTranslator(QCoreApplication::instance());
        if (!s.loaded_language.isNull()) {
            s.loaded_language = QString();
        }
    }
    if (s.loaded_language != language) {
        s.loaded_language = language;
        const QString path = find_translation_file(QStringLiteral("gmic_%1.qm").arg(language));
        s.loaded = !path.isEmpty() && s.translator->load(path);
    }
    return s.loaded ? s.translator.data() : nullptr;
}

QString translate_in(const QTranslator& translator, const QByteArray& context, const QByteArray& source) {
    return translator.translate(context.constData(), source.constData());
}

// For the context "abc" this asks "gmic:abc" and then "gmic"; with an empty context it asks just
// the second.
QString lookup(std::string_view context, const QByteArray& source) {
    const QTranslator* translator = catalog();
    if (translator == nullptr) {
        return {};
    }
    if (!context.empty()) {
        const QByteArray own = QByteArray("gmic:") + QByteArray(context.data(), static_cast<qsizetype>(context.size()));
        QString translation = translate_in(*translator, own, source);
        if (!translation.isEmpty()) {
            return translation;
        }
    }
    return translate_in(*translator, QByteArrayLiteral("gmic"), source);
}

QByteArray utf8_of(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Writes captured only on a match, and without the entry for the whole match, so captured[0]
// belongs to %1.
const CreditTemplate* match_credit(const QString& note, QStringList& captured) {
    for (const CreditTemplate& candidate : credit_templates()) {
        const QRegularExpressionMatch match = candidate.pattern.match(note);
        if (match.hasMatch()) {
            QStringList texts = match.capturedTexts();
            texts.removeFirst();
            captured = texts;
            return &candidate;
        }
    }
    return nullptr;
}

// Goes through the translation once, so a "%2" inside an author's name is copied and not replaced
// in turn. With two captures "%2, %1" swaps them, while "%3" stays as written. One digit is read:
// "%12" is %1 followed by a 2.
QString fill_placeholders(const QString& translation, const QStringList& captured) {
    QString out;
    for (qsizetype i = 0; i < translation.size(); ++i) {
        const QChar c = translation[i];
        if (c == u'%' && i + 1 < translation.size() && translation[i + 1].isDigit()) {
            const int value = translation[i + 1].digitValue();
            if (value >= 1 && value <= captured.size()) {
                out += captured[value - 1];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool is_letter(char32_t code_point) {
    if (code_point < 128) {
        return (code_point >= U'a' && code_point <= U'z') || (code_point >= U'A' && code_point <= U'Z');
    }
    return QChar::isLetter(code_point);
}

bool is_unit_word(const std::u32string& word) {
    for (const char* unit : kUnitWords) {
        if (QString::fromStdU32String(word) == QLatin1String(unit)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool gmic_text_needs_translation(const QString& text) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    QString copy = text;
    // Tags and entities become spaces, so their letters don't count as words and the texts around
    // them don't join. An R and a B with an ampersand entity between them remain two single
    // letters.
    copy.replace(tag, QStringLiteral(" "));
    for (const char* entity : {"&amp;", "&lt;", "&gt;", "&quot;", "&nbsp;"}) {
        copy.replace(QLatin1String(entity), QStringLiteral(" "));
    }
    std::u32string run;
    auto run_counts = [&] { return run.size() >= 2 && !is_unit_word(run); };
    for (char32_t c : copy.toStdU32String()) {
        if (is_letter(c)) {
            run += c;
            continue;
        }
        if (run_counts()) {
            return true;
        }
        run.clear();
    }
    // A word at the very end has no character after it to close it in the loop, so it is tested
    // here.
    return run_counts();
}

QString gmic_display_text(std::string_view context, const std::string& text) {
    const QString decoded = QString::fromUtf8(utf8_of(text));
    if (!gmic_text_needs_translation(decoded)) {
        return decoded;
    }
    const QString translation = lookup(context, utf8_of(text));
    return translation.isEmpty() ? decoded : isolate_rtl_text(translation);
}

QString gmic_display_folder(const std::string& name) {
    const QString decoded = QString::fromUtf8(utf8_of(name));
    const QTranslator* translator = catalog();
    if (translator == nullptr || !gmic_text_needs_translation(decoded)) {
        return decoded;
    }
    const QString translation = translate_in(*translator, QByteArrayLiteral("gmic-folder"), utf8_of(name));
    return translation.isEmpty() ? decoded : isolate_rtl_text(translation);
}

bool gmic_folder_is_translated(const std::string& name) {
    const QTranslator* translator = catalog();
    return translator != nullptr &&
           !translate_in(*translator, QByteArrayLiteral("gmic-folder"), utf8_of(name)).isEmpty();
}

QString gmic_display_note(std::string_view context, const std::string& note) {
    const QString decoded = QString::fromUtf8(utf8_of(note));
    if (!gmic_text_needs_translation(decoded)) {
        return decoded;
    }
    QStringList captured;
    if (const CreditTemplate* credit = match_credit(decoded, captured)) {
        const QString translation = lookup(context, utf8_of(credit->source_text));
        // Without a translated template the note keeps its own wording; the English template is a
        // lookup key and is not shown.
        return translation.isEmpty() ? decoded : fill_placeholders(translation, captured);
    }
    const QString translation = lookup(context, utf8_of(note));
    return translation.isEmpty() ? decoded : isolate_rtl_text(translation);
}

// Skips the word test of the display functions, so the answer tells whether the catalog has an
// entry. With match_credits an author line counts as translated when its template is.
bool gmic_display_text_is_translated(std::string_view context, const std::string& text, bool match_credits) {
    const CreditTemplate* credit = nullptr;
    if (match_credits) {
        QStringList captured;
        credit = match_credit(QString::fromUtf8(utf8_of(text)), captured);
    }
    return !lookup(context, utf8_of(credit != nullptr ? credit->source_text : text)).isEmpty();
}

QString gmic_note_rich_text(QString note) {
    // Matches a span whose single attribute is the colour, in double quotes: color="red" becomes
    // style="color:red". A span with a further attribute stays as it is.
    static const QRegularExpression span(QStringLiteral("<span\\s+(?:color|foreground)\\s*=\\s*\"([^\"]*)\"\\s*>"));
    note.replace(QStringLiteral("\\n"), QStringLiteral("<br>"));
    note.replace(span, QStringLiteral("<span style=\"color:\\1\">"));
    return note;
}

QString gmic_note_rich_text(const std::string& note) {
    return gmic_note_rich_text(QString::fromUtf8(utf8_of(note)));
}

void set_gmic_translator_source(GmicTranslatorSource source) {
    CatalogState& s = state();
    s.source = std::move(source);
    // Forgetting the pointer and the language makes the next lookup start afresh, from the new
    // source or, if that is empty, from the files.
    s.translator = nullptr;
    s.loaded_language = QString();
    s.loaded = false;
}

}  // namespace velmor::ui
