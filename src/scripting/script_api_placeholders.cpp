/*
 * Forwards script calls on the API objects to the functions that do the work. The members that
 * read or write images or list filters first open a script_objects::ApiCall on the shared host,
 * which lasts until the member returns. The two G'MIC properties need no host and open none.
 */
#include "scripting/script_api_placeholders.h"

#include "scripting/objects/script_objects_p.h"
#include "scripting/objects/script_pixel_blocks.h"
#include "scripting/script_engine_host.h"
#include "scripting/script_host_gegl.h"
#include "filters/gmic/gmic_engine.h"
#include "ui/gmic/gmic_library.h"

namespace velmor::ui {

ScriptApiObjectBase::ScriptApiObjectBase(ScriptEngineHost& host, QObject* parent) : QObject(parent), host_(host) {}

QJSValue ScriptIoObject::readImage(const QString& path, const QJSValue& options) {
    const script_objects::ApiCall call(host_);
    QJSEngine* engine = host_.engine();
    // With no engine there is nothing to build the pixel block in, so the answer is a default
    // QJSValue, which is undefined.
    return engine != nullptr ? script_read_image(host_, *engine, path, options) : QJSValue();
}

void ScriptIoObject::writeImage(const QString& path, const QJSValue& imageData) {
    const script_objects::ApiCall call(host_);
    script_write_image(host_, path, imageData);
}

bool ScriptGmicObject::available() const { return gmic_filters_available(); }

QString ScriptGmicObject::version() const { return QString::fromStdString(gmic::engine_version()); }

QJSValue ScriptGeglObject::filters() {
    const script_objects::ApiCall call(host_);
    return gegl_filter_list(host_);
}

QJSValue ScriptGmicObject::list() {
    const script_objects::ApiCall call(host_);
    return host_.gmic_filter_list();
}

}  // namespace velmor::ui
