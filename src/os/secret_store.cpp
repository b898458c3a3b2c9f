/*
 * Keeps secrets in a text file of name=value lines, each value sealed with AES-256-GCM under one
 * random key kept in a file beside it. Put reads all entries, seals or erases one and writes the
 * whole file back; Get looks up one entry and opens it. Both turn the caller's key into a digest
 * first, and that digest serves as the line's name and as authenticated data for the cipher. Only
 * Put may create the key file, since a fresh key could open nothing that is already stored.
 */
#include "os/secret_store.h"
#include "files/save.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace os {

namespace {

// The sizes fix the layout of a sealed value: nonce first, tag last, cipher text between. Changing
// one makes stored values unreadable.
constexpr size_t kKeyBytes = 32, kNonceBytes = 12, kTagBytes = 16;

// Two lower-case digits a byte, high half first: 0x3F becomes "3f". Unhex accepts just this form.
std::string Hex(const unsigned char* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// Reverses Hex: "3f" gives 3 * 16 + 15 = 63. An odd length, an upper-case digit or any other
// character refuses the whole text; empty text gives an empty vector.
std::optional<std::vector<unsigned char>> Unhex(std::string_view s)
{
    if (s.size() % 2)
        return std::nullopt;
    std::vector<unsigned char> out;
    for (size_t i = 0; i < s.size(); i += 2) {
        auto v = [](char c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        const int hi = v(s[i]), lo = v(s[i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return out;
}

// The 32-byte digest becomes 64 hex digits, so whatever bytes the key holds, the name has no '='
// or newline to upset the line format.
std::string EntryName(std::string_view key)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    return Hex(digest, sizeof digest);
}

// nullopt means the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return std::nullopt;
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

// Written whole, mode 0600, the one way every saved file is written.
bool WritePrivate(const std::string& path, const std::string& bytes)
{
    return files::ReplaceFile(path, bytes, 0600, true) == files::SaveResult::Saved;
}

// Makes each level of the path in turn, as mkdir does not create parents: "/a/b" makes "/a", then
// "/a/b". Starting at 1 keeps a leading slash from yielding an empty first part. Levels that exist
// are passed over with their mode unchanged.
bool MakeDirectory(const std::string& dir)
{
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at != dir.size() && dir[at] != '/')
            continue;
        const std::string part = dir.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// A file that cannot be opened reads as no entries, which is how a new store starts. Lines without
// '=' are left out, so the next Put does not write them back; of two lines with one name the later
// wins.
std::map<std::string, std::string> ReadEntries(const std::string& path)
{
    std::map<std::string, std::string> out;
    const std::optional<std::string> text = ReadFile(path);
    if (!text)
        return out;
    size_t at = 0;
    while (at < text->size()) {
        // The last line may lack its newline; at then moves past the end and the loop stops.
        size_t end = text->find('\n', at);
        if (end == std::string::npos)
            end = text->size();
        const std::string line = text->substr(at, end - at);
        at = end + 1;
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The store's key, made on first use when create is set.
std::optional<std::vector<unsigned char>> StoreKey(const std::string& dir, bool create)
{
    const std::string path = dir + "/secrets.key";
    // The key is raw bytes, not hex, and counts only at its exact length of 32.
    if (std::optional<std::string> bytes = ReadFile(path); bytes && bytes->size() == kKeyBytes)
        return std::vector<unsigned char>(bytes->begin(), bytes->end());
    if (!create || !MakeDirectory(dir))
        return std::nullopt;
    std::vector<unsigned char> key(kKeyBytes);
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return std::nullopt;
    // The key is handed out only once it is on disk; otherwise a value could be sealed with a key
    // that is lost when the process ends.
    if (!WritePrivate(path, std::string(key.begin(), key.end())))
        return std::nullopt;
    return key;
}

// Gives nonce, cipher text and tag as one hex string. GCM adds no padding, so a 5-byte secret
// takes 12 + 5 + 16 = 33 bytes, or 66 digits.
std::optional<std::string> Seal(const std::vector<unsigned char>& key, std::string_view name, std::string_view secret)
{
    unsigned char nonce[kNonceBytes];
    // A fresh nonce for each call: GCM loses its protection when one key meets the same nonce
    // twice.
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        return std::nullopt;
    std::vector<unsigned char> out(secret.size() + 16);
    unsigned char tag[kTagBytes];
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, total = 0;
    // The update with a null output feeds the name in as authenticated data, not encrypted. A
    // value copied to another entry's line therefore fails to open. The second update overwrites
    // n, so total counts cipher text alone.
    bool ok = ctx && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(name.data()),
                                static_cast<int>(name.size())) == 1 &&
              EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(secret.data()),
                                static_cast<int>(secret.size())) == 1;
    total = n;
    ok = ok && EVP_EncryptFinal_ex(ctx, out.data() + total, &n) == 1;
    total += n;
    // The tag exists only after the final step, so it is fetched last.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return Hex(nonce, sizeof nonce) + Hex(out.data(), static_cast<size_t>(total)) + Hex(tag, sizeof tag);
}

std::optional<std::string> Open(const std::vector<unsigned char>& key, std::string_view name, std::string_view hex)
{
    const std::optional<std::vector<unsigned char>> bytes = Unhex(hex);
    // Anything shorter than nonce and tag together is refused before the subtraction below, which
    // would wrap around. Exactly 28 bytes would be an empty cipher text.
    if (!bytes || bytes->size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const unsigned char* nonce = bytes->data();
    const size_t length = bytes->size() - kNonceBytes - kTagBytes;
    std::vector<unsigned char> tag(bytes->end() - kTagBytes, bytes->end());
    std::vector<unsigned char> out(length + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0, total = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(name.data()),
                                static_cast<int>(name.size())) == 1 &&
              EVP_DecryptUpdate(ctx, out.data(), &n, bytes->data() + kNonceBytes, static_cast<int>(length)) == 1;
    total = n;
    // The tag has to be set before the final step, which is where it is compared. Until that
    // succeeds the bytes in out are unverified, so every failure returns nullopt and none of them.
    ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) == 1 &&
         EVP_DecryptFinal_ex(ctx, out.data() + total, &n) == 1;
    total += n;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    return std::string(out.begin(), out.begin() + total);
}

} // namespace

SecretStore::SecretStore(std::string directory) : m_dir(std::move(directory)) {}

// A variable that is set but empty counts as unset. With no home folder either, the path is
// relative to the working directory.
std::string SecretStore::DefaultDirectory()
{
    if (const char* d = std::getenv("KS_SECRET_DIR"); d && *d)
        return d;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        return std::string(x) + "/kestrava";
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::string(h) + "/.local/share/kestrava";
    return ".local/share/kestrava";
}

bool SecretStore::Put(std::string_view key, std::string_view secret)
{
    const std::string path = m_dir + "/secrets";
    std::map<std::string, std::string> entries = ReadEntries(path);
    const std::string name = EntryName(key);
    // Removing needs no key, so it works even when the key file is gone. An absent entry is
    // already a success and nothing is written.
    if (secret.empty()) {
        if (entries.erase(name) == 0)
            return true;
    } else {
        const std::optional<std::vector<unsigned char>> storeKey = StoreKey(m_dir, true);
        if (!storeKey)
            return false;
        const std::optional<std::string> sealed = Seal(*storeKey, name, secret);
        if (!sealed)
            return false;
        entries[name] = *sealed;
    }
    std::string text;
    // The map is ordered by name, so the lines come out sorted by digest, not in the order they
    // were stored.
    for (const auto& [n, v] : entries)
        text += n + "=" + v + "\n";
    return MakeDirectory(m_dir) && WritePrivate(path, text);
}

std::optional<std::string> SecretStore::Get(std::string_view key) const
{
    const std::map<std::string, std::string> entries = ReadEntries(m_dir + "/secrets");
    const std::string name = EntryName(key);
    const auto it = entries.find(name);
    if (it == entries.end())
        return std::nullopt;
    // No key is created for a read: without the original one the entry cannot be opened.
    const std::optional<std::vector<unsigned char>> storeKey = StoreKey(m_dir, false);
    if (!storeKey)
        return std::nullopt;
    return Open(*storeKey, name, it->second);
}

} // namespace os
