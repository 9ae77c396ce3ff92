/*
 * Keeps untranslated strings on Qt objects and writes their translations into whichever visible
 * text the object's class offers. Binding stores a source and a context; applying reads both back
 * through translate_source and picks the setter by class. Since the source stays on the object,
 * applying again starts from it and not from an already translated text. Text, tooltip and status
 * tip of one object share a single context property, so the latest bind sets the context for all
 * three.
 */
#include "ui/dialogs/translation_binding.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QVariant>

namespace velmor::ui {

namespace {

// Both properties are written even for null arguments, so a rebind replaces the earlier source and
// context and never mixes with them.
void bind_source(QObject* object, const char* property, const char* source_text, const char* context) {
    if (object == nullptr) {
        return;
    }
    object->setProperty(kTranslationContextProperty,
                        context != nullptr ? QString::fromLatin1(context) : QString(QLatin1String("")));
    object->setProperty(property,
                        source_text != nullptr ? QString::fromUtf8(source_text) : QString(QLatin1String("")));
}

// None of the tested classes derives from another, so the order of the casts does not affect the
// result. Check boxes, radio buttons and tool buttons arrive through QAbstractButton. An object of
// another class is left as it is.
void set_bound_text(QObject* object, const QString& text) {
    if (auto* action = qobject_cast<QAction*>(object)) {
        action->setText(text);
    } else if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setTitle(text);
    } else if (auto* dock = qobject_cast<QDockWidget*>(object)) {
        dock->setWindowTitle(text);
    } else if (auto* toolbar = qobject_cast<QToolBar*>(object)) {
        toolbar->setWindowTitle(text);
    } else if (auto* label = qobject_cast<QLabel*>(object)) {
        // The colon goes after translation, not before: the lookup needs the source exactly as
        // bound, and the translation may end in a full-width colon instead.
        label->setText(label->property(kTranslationStripsTrailingColonProperty).toBool() ? strip_trailing_colon(text)
                                                                                          : text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(object)) {
        // For a line edit the bound text is the placeholder, so what the user typed stays.
        edit->setPlaceholderText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(object)) {
        group->setTitle(text);
    }
}

}  // namespace

void bind_translated_text(QObject* object, const char* source_text, const char* context) {
    bind_source(object, kTranslationTextProperty, source_text, context);
}

void bind_translated_tooltip(QObject* object, const char* source_text, const char* context) {
    bind_source(object, kTranslationToolTipProperty, source_text, context);
}

void bind_action_text(QAction* action, const char* source_text) {
    bind_translated_text(action, source_text, kDefaultTranslationContext);
    apply_bound_translation(action);
}

void bind_widget_text(QObject* object, const char* source_text) {
    bind_translated_text(object, source_text, kDefaultTranslationContext);
    apply_bound_translation(object);
}

void bind_tooltip(QObject* object, const char* source_text) {
    bind_translated_tooltip(object, source_text, kDefaultTranslationContext);
    apply_bound_translation(object);
}

QString translate_source(const QObject* object, const char* property) {
    if (object == nullptr) {
        return {};
    }
    const QString source = object->property(property).toString();
    if (source.isEmpty()) {
        return {};
    }
    QString context = object->property(kTranslationContextProperty).toString();
    if (context.isEmpty()) {
        context = QString::fromLatin1(kDefaultTranslationContext);
    }
    // When no installed translator knows the text, translate returns the source itself, so the
    // field shows the source wording instead of going blank.
    return QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
}

QString strip_trailing_colon(QString text) {
    const QString trimmed = text.trimmed();
    if (trimmed.endsWith(QChar(u':')) || trimmed.endsWith(QChar(0xFF1A))) {
        // " Width : " is trimmed to "Width :", loses the colon and is trimmed again to "Width".
        // "Size::" loses one colon only and gives "Size:".
        return trimmed.left(trimmed.size() - 1).trimmed();
    }
    return text;
}

void apply_bound_translation(QObject* object) {
    if (object == nullptr) {
        return;
    }
    // A property that is present but empty still counts as valid, so the text is then cleared;
    // only an absent property leaves it alone.
    if (object->property(kTranslationTextProperty).isValid()) {
        set_bound_text(object, translate_source(object, kTranslationTextProperty));
    }
    if (object->property(kTranslationToolTipProperty).isValid()) {
        const QString tip = translate_source(object, kTranslationToolTipProperty);
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setToolTip(tip);
        } else if (auto* widget = qobject_cast<QWidget*>(object)) {
            widget->setToolTip(tip);
        }
    }
    if (object->property(kTranslationStatusTipProperty).isValid()) {
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setStatusTip(translate_source(object, kTranslationStatusTipProperty));
        }
    }
}

}  // namespace velmor::ui
