/*
 * Keeps the API key either as an item in the desktop's Secret Service or in a private file. The
 * choice is made when a store is created: a service that answers at that moment wins, otherwise
 * the file is used. The file store tightens its folder before writing the key through an atomic
 * replacement, while the service store opens a new connection for each operation and treats an
 * unreachable service as an empty or failed result. The calls are synchronous, so the calling
 * thread waits for the disk or the bus.
 */
#include "ui/openai/image_service_key_store.h"

#include "core/process/atomic_file.h"

// GLib's headers use a word the framework defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <span>

namespace velmor::ui::openai {

using velmor::AtomicFileReplacement;
using velmor::FileReplacementError;

namespace {

constexpr const char* kContext = "velmor::ui::OpenAiImagesDialog";

QString tr(const char* text) { return QCoreApplication::translate(kContext, text); }

// The folder is made private, or made so when it exists with looser modes.
bool make_private_folder(const QString& folder) {
    const QByteArray native = QFile::encodeName(folder);
    // An existing entry is accepted here and checked below. If the parent is missing, mkdir fails,
    // mkpath creates the parents with ordinary modes, and the second mkdir makes just the last
    // folder private.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (!QDir().mkpath(QFileInfo(folder).absolutePath()) || ::mkdir(native.constData(), 0700) != 0) {
            return false;
        }
    }
    struct stat status {};
    // lstat does not follow links, so a symbolic link in the folder's place is refused. The chmod
    // tightens a folder that already existed.
    return ::lstat(native.constData(), &status) == 0 && S_ISDIR(status.st_mode) && ::chmod(native.constData(), 0700) == 0;
}

// Static, so the returned pointer stays valid for the callers. DONT_MATCH_NAME makes lookups go by
// the two attributes alone, and the null entry ends the attribute list.
const SecretSchema* key_schema() {
    static const SecretSchema schema = {
        "org.velmor.Velmor.ApiKey",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Only a Secret Service that already runs counts: starting one through bus
// activation in a bare session would give a locked keyring that waits on a
// prompt nobody can answer.
bool service_running() {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // Asks the bus itself whether the name has an owner, which does not start the service. An
    // error or no answer within 5000 ms counts as not running.
    GVariant* answer = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
        g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
        nullptr, &error);
    g_object_unref(bus);
    if (answer == nullptr) {
        g_clear_error(&error);
        return false;
    }
    // The "b" format writes a gboolean, which is int-sized; a C++ bool here would be overrun.
    gboolean owned = FALSE;
    g_variant_get(answer, "(b)", &owned);
    g_variant_unref(answer);
    return owned != FALSE;
}

// A service connection of its own for each use, so a keyring that went away
// since the last call is noticed rather than a cached proxy being reused.
class OpenService {
public:
    OpenService() {
        // Built before the early return, because the destructor releases the attributes without a
        // null check.
        attributes_ = secret_attributes_build(key_schema(), "service", kKeyService, "account", kKeyAccount, nullptr);
        if (!service_running()) {
            return;
        }
        GError* error = nullptr;
        service_ = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        // After an error the pointer is reset, so a non-null service() is the single sign of
        // success for callers.
        if (error != nullptr) {
            g_error_free(error);
            if (service_ != nullptr) {
                g_object_unref(service_);
                service_ = nullptr;
            }
        }
    }
    ~OpenService() {
        g_hash_table_unref(attributes_);
        if (service_ != nullptr) {
            g_object_unref(service_);
        }
    }
    // The object owns two raw references; a copy would release them twice.
    OpenService(const OpenService&) = delete;
    OpenService& operator=(const OpenService&) = delete;

    [[nodiscard]] SecretService* service() const { return service_; }
    [[nodiscard]] GHashTable* attributes() const { return attributes_; }

private:
    SecretService* service_ = nullptr;
    GHashTable* attributes_ = nullptr;
};

}  // namespace

QString key_file_folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velmor-openai");
}

FileKeyStore::FileKeyStore(QString folder) : folder_(std::move(folder)) {}

// Checks just that a folder was given; the folder itself is created by save().
bool FileKeyStore::available() const { return !folder_.isEmpty(); }

QString FileKeyStore::file_path() const { return folder_ + QStringLiteral("/api-key"); }

QString FileKeyStore::load() const {
    QFile file(file_path());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Reads at most 65536 bytes, so an unexpectedly large file is not loaded whole. Trimming also
    // accepts a file edited by hand that ends in a newline.
    return QString::fromUtf8(file.read(64 * 1024)).trimmed();
}

bool FileKeyStore::save(const QString& key) {
    if (!available() || !make_private_folder(folder_)) {
        return false;
    }
    const std::filesystem::path target = QFile::encodeName(file_path()).toStdString();
    // Made 0600 from the start: the key is never readable by others, not even half-written.
    AtomicFileReplacement replacement(target, true, 0600);
    if (!replacement.created()) {
        return false;
    }
    // Kept in a named variable because the span below borrows its memory.
    const QByteArray bytes = key.trimmed().toUtf8();
    // The content is written, flushed and closed before commit, so a failed write ends in discard
    // and does not reach the replacement step.
    if (!replacement.write_through_handle(std::as_bytes(std::span(bytes.constData(), bytes.size()))) ||
        !replacement.flush_and_close_handle()) {
        replacement.discard();
        return false;
    }
    // Commit reports failure by exception, unlike the steps before it; it is turned into false
    // here to keep the store's interface uniform.
    try {
        replacement.commit("The API key could not be saved.");
    } catch (const FileReplacementError&) {
        return false;
    }
    // A file that was there before keeps its modes through the replacement.
    return ::chmod(target.c_str(), 0600) == 0;
}

// A missing file or folder gives ENOENT and counts as cleared. The folder is left in place.
bool FileKeyStore::clear() {
    const QByteArray target = QFile::encodeName(file_path());
    return ::unlink(target.constData()) == 0 || errno == ENOENT;
}

QString FileKeyStore::storage_note() const {
    return tr("The key is kept unencrypted in a private file that only your user account can read: %1")
        .arg(QDir::toNativeSeparators(file_path()));
}

// The temporary connection lives until the comparison is done and is then closed, so each call
// probes afresh.
bool SecretServiceKeyStore::service_answers() { return OpenService().service() != nullptr; }

bool SecretServiceKeyStore::available() const { return service_answers(); }

QString SecretServiceKeyStore::load() const {
    const OpenService open;
    if (open.service() == nullptr) {
        return {};
    }
    GError* error = nullptr;
    // A null value without an error means that no item is stored; with an error the lookup failed.
    // Both end in an empty key.
    SecretValue* value = secret_service_lookup_sync(open.service(), key_schema(), open.attributes(), nullptr, &error);
    QString key;
    if (value != nullptr) {
        gsize length = 0;
        // The text belongs to the value, so it is copied into the QString before the unref, using
        // the reported length.
        const gchar* text = secret_value_get(value, &length);
        key = QString::fromUtf8(text, static_cast<qsizetype>(length)).trimmed();
        secret_value_unref(value);
    }
    if (error != nullptr) {
        g_error_free(error);
    }
    return key;
}

bool SecretServiceKeyStore::save(const QString& key) {
    const OpenService open;
    if (open.service() == nullptr) {
        return false;
    }
    const QByteArray bytes = key.trimmed().toUtf8();
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    GError* error = nullptr;
    // An item with the same attributes is updated rather than duplicated, so saving again replaces
    // the key.
    const gboolean stored = secret_service_store_sync(open.service(), key_schema(), open.attributes(),
                                                      SECRET_COLLECTION_DEFAULT, "Velmor OpenAI API key", value,
                                                      nullptr, &error);
    // Released before the error check, so both outcomes free it.
    secret_value_unref(value);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return stored != FALSE;
}

bool SecretServiceKeyStore::clear() {
    const OpenService open;
    if (open.service() == nullptr) {
        return false;
    }
    GError* error = nullptr;
    // The returned flag is ignored because it is also false when there was nothing to remove; the
    // error alone marks failure.
    secret_service_clear_sync(open.service(), key_schema(), open.attributes(), nullptr, &error);
    if (error != nullptr) {
        g_error_free(error);
        return false;
    }
    return true;
}

QString SecretServiceKeyStore::storage_note() const { return tr("The key is kept in the desktop's secret store."); }

// The choice is not revisited by the store: if the service goes away later, its save() returns
// false and does not fall back to the file.
std::unique_ptr<KeyStore> make_system_key_store() {
    if (SecretServiceKeyStore::service_answers()) {
        return std::make_unique<SecretServiceKeyStore>();
    }
    return std::make_unique<FileKeyStore>(key_file_folder());
}

std::unique_ptr<KeyStore> make_key_store() { return make_system_key_store(); }

}  // namespace velmor::ui::openai
