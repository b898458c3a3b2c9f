#pragma once
// The per-user protected store for secrets (stored passwords).
//
// The directory is $KS_SECRET_DIR when set, else
// $XDG_DATA_HOME/kestrava (default ~/.local/share/kestrava), created with
// mode 0700. "secrets" holds one line per secret: the SHA-256 of its key
// name, "=", and nonce, cipher text and tag of AES-256-GCM in hex; the key
// is 32 random bytes in "secrets.key". Both files are mode 0600 and are
// replaced atomically. No secret and no key name is ever written in the clear.
#include <optional>
#include <string>
#include <string_view>

namespace os {

class SecretStore {
public:
    explicit SecretStore(std::string directory = DefaultDirectory());
    static std::string DefaultDirectory();

    // An empty secret removes the entry. False when the store cannot be written.
    bool Put(std::string_view key, std::string_view secret);
    // nullopt for a key without a secret, or one that does not decrypt.
    std::optional<std::string> Get(std::string_view key) const;
    bool Remove(std::string_view key) { return Put(key, {}); }

    const std::string& directory() const { return m_dir; }

private:
    std::string m_dir;
};

} // namespace os
