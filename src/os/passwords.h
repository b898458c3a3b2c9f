#pragma once
// Where the passwords the client stores are kept: the desktop keyring (a
// Secret Service on the session bus, through libsecret) where one runs, one
// item per password and owner; else the encrypted file store of
// os/secret_store.h, which keeps them out of the clear but whose key lies
// beside it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace os {

// Names one stored password: the setting it belongs to ("AcctPassword") and
// whose it is, as attribute and value pairs in a fixed order per setting
// ({"account", "demo"}, {"server", "127.0.0.1,2593"}).
struct PasswordName {
    std::string setting;
    std::vector<std::pair<std::string, std::string>> owner;
};

class PasswordStore {
public:
    virtual ~PasswordStore() = default;
    // Keeps the secret under the name; an empty one removes it. False, with
    // the reason in *why (when given), when it cannot be kept.
    virtual bool Put(const PasswordName& name, std::string_view secret, std::string* why = nullptr) = 0;
    // The secret under the name, or nullopt.
    virtual std::optional<std::string> Get(const PasswordName& name) = 0;
    // Where the passwords go, for the report: "the desktop keyring" or the
    // file store's folder.
    virtual std::string Where() const = 0;
};

// True when a Secret Service owns its name on the session bus now. No bus
// and no service is started for the question.
bool SecretServiceRuns();

// The desktop keyring where a Secret Service runs, else the file store in
// the folder. A password the file store holds (kept before a keyring ran, or
// by an earlier version under the setting's name alone) moves to the store
// in use when it is first read.
std::unique_ptr<PasswordStore> OpenPasswordStore(const std::string& fileStoreFolder);
// The file store alone.
std::unique_ptr<PasswordStore> OpenFilePasswordStore(const std::string& folder);

} // namespace os
