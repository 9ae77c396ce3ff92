#pragma once

// Where the person's OpenAI API key is kept between runs. Stores are used on
// the GUI thread only. `load` gives the key trimmed, or empty when none is
// stored or it cannot be read; `save` replaces the key by the trimmed key and
// says whether it was kept; `clear` is true when no key is stored afterwards,
// also when there was none. The key never goes into the preferences.

#include <QString>

#include <memory>

namespace velmor::ui::openai {

class KeyStore {
public:
    virtual ~KeyStore() = default;
    [[nodiscard]] virtual bool available() const = 0;
    [[nodiscard]] virtual QString load() const = 0;
    virtual bool save(const QString& key) = 0;
    virtual bool clear() = 0;
    // One sentence on where and how the key is kept, for the settings.
    [[nodiscard]] virtual QString storage_note() const = 0;
};

// The key alone in the file "api-key" (mode 0600) inside a folder of its own
// (mode 0700); the file is replaced whole, never left half-written.
class FileKeyStore final : public KeyStore {
public:
    explicit FileKeyStore(QString folder);
    [[nodiscard]] bool available() const override;
    [[nodiscard]] QString load() const override;
    bool save(const QString& key) override;
    bool clear() override;
    [[nodiscard]] QString storage_note() const override;
    [[nodiscard]] QString file_path() const;

private:
    QString folder_;
};

// One Secret Service item through libsecret: attribute "service" the
// application's id followed by ".openai", attribute "account" "api-key".
class SecretServiceKeyStore final : public KeyStore {
public:
    // Whether a Secret Service answers on the session bus now.
    [[nodiscard]] static bool service_answers();
    [[nodiscard]] bool available() const override;
    [[nodiscard]] QString load() const override;
    bool save(const QString& key) override;
    bool clear() override;
    [[nodiscard]] QString storage_note() const override;
};

inline constexpr const char* kKeyService = "org.velmor.Velmor.openai";
inline constexpr const char* kKeyAccount = "api-key";

// "velmor-openai" under the user's configuration folder (XDG_CONFIG_HOME, else ~/.config).
[[nodiscard]] QString key_file_folder();
// The Secret Service when one answers, else the private file.
[[nodiscard]] std::unique_ptr<KeyStore> make_system_key_store();
[[nodiscard]] std::unique_ptr<KeyStore> make_key_store();

}  // namespace velmor::ui::openai
