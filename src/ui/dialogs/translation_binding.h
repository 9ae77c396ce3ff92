#pragma once

// Texts bound to their untranslated sources: the source and its translation
// context live on the object as dynamic properties, and the translation is
// applied from them at binding and again after every language change.
// GUI thread only.

#include <QString>

class QAction;
class QObject;

namespace velmor::ui {

inline constexpr char kTranslationTextProperty[] = "velmor.translationText";
inline constexpr char kTranslationToolTipProperty[] = "velmor.translationToolTip";
inline constexpr char kTranslationStatusTipProperty[] = "velmor.translationStatusTip";
inline constexpr char kTranslationContextProperty[] = "velmor.translationContext";
inline constexpr char kTranslationStripsTrailingColonProperty[] = "velmor.translationStripsTrailingColon";
// Used whenever an object's context is absent or empty.
inline constexpr char kDefaultTranslationContext[] = "velmor::ui::MainWindow";

// Source texts are UTF-8, contexts Latin-1; a null object does nothing. These
// two bind without applying.
void bind_translated_text(QObject* object, const char* source_text, const char* context);
void bind_translated_tooltip(QObject* object, const char* source_text, const char* context);

// Bind in the default context and apply at once.
void bind_action_text(QAction* action, const char* source_text);
void bind_widget_text(QObject* object, const char* source_text);
void bind_tooltip(QObject* object, const char* source_text);

// The translation of the source held in the property; null when it is empty.
[[nodiscard]] QString translate_source(const QObject* object, const char* property);
// Trimmed and without one trailing ":" or U+FF1A; a text without one comes
// back untouched (spaces included).
[[nodiscard]] QString strip_trailing_colon(QString text);
// Applies every bound string of the object; an object without any keeps its texts.
void apply_bound_translation(QObject* object);

}  // namespace velmor::ui
