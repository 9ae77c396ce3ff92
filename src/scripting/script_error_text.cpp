/*
 * Matches an engine error text against four known wordings, one after another, and replaces just
 * the matched stretch, so a prefix such as "TypeError: " survives. Class names in the text are
 * looked up in one static table of Qt meta-objects, and the same table tells which names on the
 * source line are real properties or methods. The line is scanned with patterns, not parsed, so a
 * member is named only when a single distinct candidate fits. A text that matches none of the four
 * still has script class names and addresses swapped for script names.
 */
#include "scripting/script_error_text.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>

#include <array>

#include "scripting/objects/script_app_object.h"
#include "scripting/objects/script_document_object.h"
#include "scripting/objects/script_layer_object.h"
#include "scripting/objects/script_selection_object.h"
#include "scripting/objects/script_ui_object.h"
#include "scripting/objects/script_ocr_object.h"
#include "scripting/objects/script_perspective_object.h"
#include "scripting/script_api_placeholders.h"
#include "scripting/script_canvas_window.h"
#include "scripting/script_engine_host.h"
#include "scripting/vector/script_path_object.h"

namespace velmor::ui {

namespace {

// A free function has no tr() of its own, so the context is written out. It has to stay equal to
// the context the strings are filed under, or the lookup finds nothing and gives back the English
// text.
[[nodiscard]] QString translated(const char* text) {
    return QCoreApplication::translate("velmor::ui::ScriptEngineHost", text);
}

struct ScriptClass {
    const char* script_name;
    const QMetaObject* meta;
};

// The classes whose objects scripts are handed, by the names scripts know them by.
const std::array<ScriptClass, 18>& script_classes() {
    // The array size has to follow the entries: one entry too many does not compile, but one too
    // few leaves a null `meta` at the end, which the loops over this table dereference.
    static const std::array<ScriptClass, 18> classes{{
        {"document", &ScriptDocumentObject::staticMetaObject},
        {"layer", &ScriptLayerObject::staticMetaObject},
        {"selection", &ScriptSelectionObject::staticMetaObject},
        {"path", &ScriptPathObject::staticMetaObject},
        {"app", &ScriptAppObject::staticMetaObject},
        {"velmor.ui", &ScriptUiObject::staticMetaObject},
        {"velmor.io", &ScriptIoObject::staticMetaObject},
        {"velmor.recovery", &ScriptRecoveryObject::staticMetaObject},
        {"velmor.plugins", &ScriptPluginsObject::staticMetaObject},
        {"velmor.gegl", &ScriptGeglObject::staticMetaObject},
        {"velmor.gmic", &ScriptGmicObject::staticMetaObject},
        {"velmor.ocr", &ScriptOcrObject::staticMetaObject},
        {"velmor.perspective", &ScriptPerspectiveObject::staticMetaObject},
        {"velmor.scripts", &ScriptLibraryObject::staticMetaObject},
        {"canvas window", &ScriptCanvasWindow::staticMetaObject},
        {"canvas graphics", &ScriptCanvasGraphics::staticMetaObject},
        {"__velmor_host", &ScriptEngineHost::staticMetaObject},
        {"object", &QObject::staticMetaObject},
    }};
    return classes;
}

// "velmor::ui::ScriptCanvasWindow" gives "canvas window" for a class not listed.
[[nodiscard]] QString script_name_of(const QString& class_name, const QMetaObject** meta) {
    // className() includes the namespaces, so the full qualified name has to match.
    for (const ScriptClass& entry : script_classes()) {
        if (class_name == QLatin1String(entry.meta->className())) {
            *meta = entry.meta;
            return QString::fromLatin1(entry.script_name);
        }
    }
    *meta = nullptr;
    // Without a colon lastIndexOf gives -1, and the +1 turns that into 0, so the whole name is
    // kept.
    QString name = class_name.mid(class_name.lastIndexOf(QLatin1Char(':')) + 1);
    if (name.startsWith(QLatin1String("Script"))) {
        name = name.mid(6);
    }
    // The size test keeps a bare "Object" from being cut to nothing: "ScriptObject" is "Object" by
    // now and ends up as "object".
    if (name.endsWith(QLatin1String("Object")) && name.size() > 6) {
        name.chop(6);
    }
    QString words;
    for (const QChar c : name) {
        // Capitals are split one by one, so a run such as "URL" would come out as "u r l".
        if (c.isUpper() && !words.isEmpty()) {
            words += QLatin1Char(' ');
        }
        words += c.toLower();
    }
    return words.isEmpty() ? QStringLiteral("object") : words;
}

// Inherited properties count as well, because indexOfProperty also searches the base classes.
[[nodiscard]] bool has_property(const QMetaObject& meta, const QString& name) {
    return meta.indexOfProperty(name.toLatin1().constData()) >= 0;
}

// The kind of value of a C++ type name as the engine's messages give it.
[[nodiscard]] QString kind_of(const QString& type) {
    static const QSet<QString> numbers{QStringLiteral("double"),   QStringLiteral("float"),
                                       QStringLiteral("int"),      QStringLiteral("uint"),
                                       QStringLiteral("qlonglong"), QStringLiteral("qulonglong"),
                                       QStringLiteral("long long"), QStringLiteral("qint64"),
                                       QStringLiteral("quint64"),  QStringLiteral("short"),
                                       QStringLiteral("qreal")};
    if (numbers.contains(type)) {
        return translated("a number");
    }
    if (type == QLatin1String("QString")) {
        return translated("a string");
    }
    if (type == QLatin1String("bool")) {
        return translated("true or false");
    }
    // null and undefined are words of the script language, so they are not translated.
    if (type == QLatin1String("std::nullptr_t")) {
        return QStringLiteral("null");
    }
    if (type == QLatin1String("[undefined]")) {
        return QStringLiteral("undefined");
    }
    if (type == QLatin1String("QStringList")) {
        return translated("a list of strings");
    }
    if (type.startsWith(QLatin1String("QList<")) || type == QLatin1String("QVariantList")) {
        return translated("a list");
    }
    if (type == QLatin1String("QJSValue") || type == QLatin1String("QVariantMap") ||
        type == QLatin1String("QJsonObject")) {
        return translated("an object");
    }
    return translated("a value of another kind");
}

// Whether a property of that name, in any script class, holds values of `type`.
[[nodiscard]] bool property_of_type(const QString& name, const QString& type) {
    const QByteArray latin = name.toLatin1();
    for (const ScriptClass& entry : script_classes()) {
        const int index = entry.meta->indexOfProperty(latin.constData());
        // Read-only properties are passed over, since the name is being looked up as the target of
        // an assignment. The type has to match by its exact name, as the engine's message spells
        // it.
        if (index >= 0 && entry.meta->property(index).isWritable() &&
            QLatin1String(entry.meta->property(index).typeName()) == type) {
            return true;
        }
    }
    return false;
}

[[nodiscard]] bool method_named(const QString& name) {
    const QByteArray latin = name.toLatin1();
    for (const ScriptClass& entry : script_classes()) {
        // Starting at methodOffset() leaves out inherited methods, so QObject's own are not gone
        // through again for each class; they are still found through the table's "object" entry.
        // Signals and slots are in this range too.
        for (int i = entry.meta->methodOffset(); i < entry.meta->methodCount(); ++i) {
            if (entry.meta->method(i).name() == latin) {
                return true;
            }
        }
    }
    return false;
}

// The one distinct name the pattern's first group finds on the line that
// passes `fits`; empty when none or several.
template <typename Fits>
[[nodiscard]] QString only_member(const QRegularExpression& pattern, QStringView line, Fits fits) {
    QString found;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(line);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        if (!fits(name)) {
            continue;
        }
        // A repeated name is no conflict: `a.size = b.size = 'x'` still gives "size". Two
        // different names that both fit make the line ambiguous, and the caller then words the
        // error without a member.
        if (!found.isEmpty() && found != name) {
            return {};
        }
        found = name;
    }
    return found;
}

// What an assignment to `member` on the line gives, when it is a literal.
[[nodiscard]] QString assigned_literal(const QString& member, QStringView line) {
    // Strings of more than 40 characters do not match, which keeps long script text out of the
    // message; the caller then falls back to the kind of value. Numbers are not matched either.
    // The \b stops a name such as `nullable` from being read as null.
    static const QRegularExpression literal(
        QStringLiteral(R"(^\s*('(?:[^'\\]|\\.){0,40}'|"(?:[^"\\]|\\.){0,40}"|null\b|undefined\b|true\b|false\b|\{|\[))"));
    // The lookahead rejects `==` and `=>`, and `+=` fails because just white space may stand
    // before the equals sign. The name is escaped since it may contain `$`, which has a meaning in
    // patterns.
    const QRegularExpression assignment(QStringLiteral(R"(\.%1\s*=(?![=>]))").arg(QRegularExpression::escape(member)));
    const QRegularExpressionMatch at = assignment.match(line);
    if (!at.hasMatch()) {
        return {};
    }
    // The rest of the line begins right after the equals sign, so the `^` in the literal pattern
    // ties the value to this assignment.
    const QRegularExpressionMatch value = literal.match(line.mid(at.capturedEnd()));
    if (!value.hasMatch()) {
        return {};
    }
    const QString text = value.captured(1);
    // The quotes are cut off, but escape sequences inside stay as they were typed.
    if (text.startsWith(QLatin1Char('\'')) || text.startsWith(QLatin1Char('"'))) {
        return translated("the string '%1'").arg(text.mid(1, text.size() - 2));
    }
    if (text == QLatin1String("{")) {
        return translated("an object");
    }
    if (text == QLatin1String("[")) {
        return translated("an array");
    }
    return text;
}

}  // namespace

QString script_error_text(const QString& text, QStringView line) {
    static const QRegularExpression not_a_function(
        QStringLiteral(R"(Property '([^']*)' of object ([\w:]+)\(0x[0-9a-fA-F]+\) is not a function)"));
    // The `$` requires the wanted type to be the last word of the text. The given type may contain
    // spaces, as "long long" does.
    static const QRegularExpression cannot_assign(QStringLiteral(R"(Cannot assign (.+) to ([^ ]+)$)"));
    static const QRegularExpression address(QStringLiteral(R"(((?:\w+::)*Script\w+)\(0x[0-9a-fA-F]+\))"));
    static const QRegularExpression assigned(QStringLiteral(R"(\.([A-Za-z_$][\w$]*)\s*=(?![=>]))"));
    static const QRegularExpression called(QStringLiteral(R"(\.([A-Za-z_$][\w$]*)\s*\()"));

    // Matching is done on `text` and replacing in `result`. Both are still equal when a branch is
    // entered, so offsets from one hold in the other.
    QString result = text;
    if (const QRegularExpressionMatch match = not_a_function.match(text); match.hasMatch()) {
        const QMetaObject* meta = nullptr;
        const QString object = script_name_of(match.captured(2), &meta);
        const QString member = match.captured(1);
        // For a class outside the table `meta` is null, so there are no properties to ask about
        // and the plainer "no member" wording is used.
        const QString sentence =
            meta != nullptr && has_property(*meta, member)
                ? translated("%1 has no method '%2': it is a property").arg(object, member)
                : translated("%1 has no member '%2'").arg(object, member);
        return result.replace(match.capturedStart(), match.capturedLength(), sentence);
    }
    if (const QRegularExpressionMatch match = cannot_assign.match(text); match.hasMatch()) {
        const QString given = match.captured(1);
        const QString wanted = match.captured(2);
        // Take `obj.size = 'big'` with the text "Cannot assign QString to double". If `size` is a
        // writable double property of some script class, the sentence becomes "size takes a
        // number, not the string 'big'".
        const QString member =
            only_member(assigned, line, [&wanted](const QString& name) { return property_of_type(name, wanted); });
        const QString value = member.isEmpty() ? QString() : assigned_literal(member, line);
        const QString shown = value.isEmpty() ? kind_of(given) : value;
        // The multi-argument arg() fills all places in one pass, so a "%1" inside the script's own
        // string is not taken for a placeholder.
        const QString sentence = member.isEmpty()
                                     ? translated("The property takes %1, not %2").arg(kind_of(wanted), shown)
                                     : translated("%1 takes %2, not %3").arg(member, kind_of(wanted), shown);
        return result.replace(match.capturedStart(), match.capturedLength(), sentence);
    }
    if (const qsizetype at = text.indexOf(QLatin1String("Insufficient arguments")); at >= 0) {
        // Just calls written after a dot are seen. In `a.b(c.d())` both names may be known
        // methods, and then neither is blamed.
        const QString member = only_member(called, line, method_named);
        const QString sentence = member.isEmpty()
                                     ? translated("A method was called with fewer arguments than it needs")
                                     : translated("%1 needs more arguments than it was given").arg(member);
        return result.replace(at, QStringLiteral("Insufficient arguments").size(), sentence);
    }
    const QLatin1String incompatible("Passing incompatible arguments to C++ functions from JavaScript is not allowed.");
    if (const qsizetype at = text.indexOf(incompatible); at >= 0) {
        const QString member = only_member(called, line, method_named);
        const QString sentence =
            member.isEmpty() ? translated("A method was given an argument of a kind it does not take.")
                             : translated("%1 was given an argument of a kind it does not take.").arg(member);
        return result.replace(at, incompatible.size(), sentence);
    }
    // Any other text that shows a script object as its C++ class and address.
    QRegularExpressionMatch match = address.match(result);
    while (match.hasMatch()) {
        const QMetaObject* meta = nullptr;
        const QString object = script_name_of(match.captured(1), &meta);
        result.replace(match.capturedStart(), match.capturedLength(), object);
        // The search resumes behind the inserted name, so the loop moves forward with each round.
        // The old match keeps its own copy of the string, which leaves capturedStart() valid after
        // the replacement.
        match = address.match(result, match.capturedStart() + object.size());
    }
    return result;
}

}  // namespace velmor::ui
