#pragma once

#include <QJSValue>

#include "scripting/script_api_placeholders.h"

namespace velmor::ui {

// `velmor.ocr`: whether any text recognition engine can run here, and the
// registered engines with their languages, in the registry's order.
class ScriptOcrObject : public ScriptApiObjectBase {
    Q_OBJECT
    Q_PROPERTY(bool available READ available)
public:
    using ScriptApiObjectBase::ScriptApiObjectBase;

    [[nodiscard]] bool available() const;
    // [{id, name, available, unavailableReason, defaultLanguage, languages: [{tag, name}]}].
    Q_INVOKABLE QJSValue engines();
};

}  // namespace velmor::ui
