/*
 * Keeps named passwords behind one PasswordStore interface, either in the desktop keyring through
 * libsecret or in a file store. OpenPasswordStore chooses when it is called, by asking the session
 * bus whether a secret service is running. The keyring store also holds a file store over the same
 * folder: a read that misses the keyring falls back to it and tries to move what it finds. In both
 * stores an empty secret means forgetting the password. The keyring and bus calls are synchronous
 * and hold up the calling thread.
 */
#include "os/passwords.h"

#include "os/secret_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <sys/stat.h>

namespace os {
namespace {

// The file store's key of a name: the setting and each owner value, joined
// by "/" (the character password's key of earlier versions has this form).
std::string FileKey(const PasswordName& name)
{
    // Setting "Password" with owner values "a" and "b" gives "Password/a/b". Attribute names are
    // left out and the order of the owner list counts, so reordering it makes stored entries
    // unreachable.
    std::string key = name.setting;
    for (const auto& [attribute, value] : name.owner)
        key += "/" + value;
    return key;
}

class FilePasswordStore final : public PasswordStore {
public:
    explicit FilePasswordStore(std::string folder) : m_store(std::move(folder)) {}

    bool Put(const PasswordName& name, std::string_view secret, std::string* why) override
    {
        // When forgetting, the entry under the bare setting must go too, or the next Get would
        // fall back to it and bring the password back.
        bool ok = m_store.Put(FileKey(name), secret);
        // An earlier version kept a password under the setting's name alone.
        if (ok && secret.empty() && !name.owner.empty())
            ok = m_store.Remove(name.setting);
        if (!ok && why)
            *why = "the file store in '" + m_store.directory() + "' cannot be written";
        return ok;
    }

    std::optional<std::string> Get(const PasswordName& name) override
    {
        if (std::optional<std::string> found = m_store.Get(FileKey(name)))
            return found;
        // Without an owner the key is the bare setting itself, which was just looked up.
        if (name.owner.empty())
            return std::nullopt;
        // The first owner to ask takes over the old entry. It is removed only after the copy under
        // the new key is written, so a failed write loses nothing, and the password is returned
        // either way.
        std::optional<std::string> old = m_store.Get(name.setting);
        if (old && m_store.Put(FileKey(name), *old))
            m_store.Remove(name.setting);
        return old;
    }

    std::string Where() const override { return "the file store in '" + m_store.directory() + "'"; }

private:
    SecretStore m_store;
};

// Every attribute a name may carry; an item holds those its setting uses.
const SecretSchema kSchema = {"org.kestrava.Password",
                              SECRET_SCHEMA_NONE,
                              {{"setting", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"shard", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {"character", SECRET_SCHEMA_ATTRIBUTE_STRING},
                               {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                              0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The attributes of a name, as libsecret takes them (the strings stay the name's).
GHashTable* Attributes(const PasswordName& name)
{
    // The table has no free functions and only borrows its strings, so the name must outlive it.
    GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(table, const_cast<char*>("setting"), const_cast<char*>(name.setting.c_str()));
    for (const auto& [attribute, value] : name.owner)
        g_hash_table_insert(table, const_cast<char*>(attribute.c_str()), const_cast<char*>(value.c_str()));
    return table;
}

// Takes over the error and frees it, so callers must not touch it afterwards; null is allowed and
// gives the general text.
std::string Message(GError* error)
{
    std::string text = error && error->message ? error->message : "the keyring did not answer";
    if (error)
        g_error_free(error);
    return text;
}

class KeyringPasswordStore final : public PasswordStore {
public:
    explicit KeyringPasswordStore(std::string fileFolder) : m_files(std::move(fileFolder)) {}

    bool Put(const PasswordName& name, std::string_view secret, std::string* why) override
    {
        GHashTable* attributes = Attributes(name);
        GError* error = nullptr;
        gboolean ok = FALSE;
        if (secret.empty()) {
            // The call's own result is false when nothing matched, so success is judged by the
            // error: forgetting a password that was never stored succeeds.
            secret_password_clearv_sync(&kSchema, attributes, nullptr, &error);
            ok = error == nullptr;
        } else {
            std::string label = "Kestrava " + name.setting;
            for (const auto& [attribute, value] : name.owner)
                label += " " + attribute + " " + value;
            // A string_view need not end in a null character, which libsecret's C string does.
            const std::string text(secret);
            ok = secret_password_storev_sync(&kSchema, attributes, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             text.c_str(), nullptr, &error);
        }
        g_hash_table_unref(attributes);
        if (!ok) {
            const std::string text = Message(error);
            if (why)
                *why = "the desktop keyring refused it: " + text;
            // Leaving here keeps any copy in the file store, which is still the fallback for Get.
            return false;
        }
        // No copy stays in the file store once the keyring holds it, or once it is forgotten.
        m_files.Put(name, {}, nullptr);
        return true;
    }

    std::optional<std::string> Get(const PasswordName& name) override
    {
        GHashTable* attributes = Attributes(name);
        GError* error = nullptr;
        gchar* secret = secret_password_lookupv_sync(&kSchema, attributes, nullptr, &error);
        g_hash_table_unref(attributes);
        // A failed lookup is treated like a missing password, and the file store is tried next.
        if (error)
            g_error_free(error);
        if (secret) {
            std::string out(secret);
            secret_password_free(secret);
            return out;
        }
        std::optional<std::string> kept = m_files.Get(name);
        // Put clears the file copy only once the keyring has accepted the password; after a
        // refusal the copy stays and the next Get tries again.
        if (kept)
            Put(name, *kept, nullptr);
        return kept;
    }

    std::string Where() const override { return "the desktop keyring"; }

private:
    FilePasswordStore m_files;
};

// A bus that is there: the session's address, or the user's bus socket. GLib
// would otherwise start a bus of its own through X11 for the question.
bool SessionBusThere()
{
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    // With XDG_RUNTIME_DIR at "/run/user/1000" this looks for a socket at "/run/user/1000/bus".
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

bool SecretServiceRuns()
{
    if (!SessionBusThere())
        return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        Message(error);
        return false;
    }
    // The question goes to the bus itself and starts no service: one that is installed but not
    // running counts as absent. The wait ends after 2000 milliseconds, and a failure leaves the
    // answer at false.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", "org.freedesktop.secrets"),
                                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    } else {
        Message(error);
    }
    g_object_unref(bus);
    return owned != FALSE;
}

std::unique_ptr<PasswordStore> OpenPasswordStore(const std::string& fileStoreFolder)
{
    // Both stores get the same folder, so passwords saved while no keyring ran are still found
    // later.
    if (SecretServiceRuns())
        return std::make_unique<KeyringPasswordStore>(fileStoreFolder);
    return OpenFilePasswordStore(fileStoreFolder);
}

std::unique_ptr<PasswordStore> OpenFilePasswordStore(const std::string& folder)
{
    return std::make_unique<FilePasswordStore>(folder);
}

} // namespace os
