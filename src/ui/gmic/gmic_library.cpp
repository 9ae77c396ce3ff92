/*
 * Loads the G'MIC library text and its filter catalog on first use and keeps that one copy for the
 * whole process. The catalog is parsed from the text, then cut down to the allow-list, then freed
 * of path filters.
 */
#include "ui/gmic/gmic_library.h"

#include "filters/gmic/gmic_engine.h"

#include <QFile>
#include <QString>

// Outside any namespace, as the resource system's initialiser requires.
static void register_gmic_resources() {
    Q_INIT_RESOURCE(velmor_gmic);
}

namespace velmor::ui {

namespace {

std::string read_resource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

GmicLibrary load_library() {
    GmicLibrary library;
    // Without the engine no resource is read, and later calls keep getting the same empty library.
    if (!gmic::engine_available()) {
        return library;
    }
    // Registration comes before the first read, since read_resource turns a path it cannot open
    // into an empty string.
    static const bool registered = [] {
        register_gmic_resources();
        return true;
    }();
    static_cast<void>(registered);
    library.standard_library = read_resource(QStringLiteral(":/gmic/gmic_stdlib.gmic"));
    library.catalog = gmic::parse_catalog(library.standard_library);
    gmic::retain_allowed(library.catalog,
                         gmic::parse_allowlist(read_resource(QStringLiteral(":/gmic/velmor_filters_allowlist.txt"))));
    gmic::remove_path_filters(library.catalog);
    return library;
}

}  // namespace

const GmicLibrary& gmic_library() {
    static const GmicLibrary library = load_library();
    return library;
}

bool gmic_filters_available() {
    return gmic::engine_available() && !gmic_library().catalog.filters.empty();
}

}  // namespace velmor::ui
