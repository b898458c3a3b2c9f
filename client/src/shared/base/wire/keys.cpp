/*
 * Reads the protocol keys from text, checks that the set is complete and keeps one set in memory
 * for the connections. LoadFile reads the file and passes its text to LoadText, which has Parse
 * fill a fresh LoadedKeys, expands the Blowfish schedules and only then makes it the current set.
 * A failure on the way calls Unload, so a bad file also ends the use of keys loaded before it. Get
 * and BlowfishSchedule hand out pointers into the current set, which stop being valid at the next
 * load or Unload.
 */
#include "wire/keys.h"
#include "os/ascii.h"

#include "report/report.h"

#include <openssl/blowfish.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Values and schedules sit in one flat block so that Unload can wipe both with a single sizeof. A
// member that owns heap memory would escape that wipe and be corrupted by it.
struct LoadedKeys {
    ProtocolKeyValues values;
    BF_KEY schedules[kBlowfishTableSize];
};

std::unique_ptr<LoadedKeys>& Current()
{
    // Built on the first call, so the order in which other files' statics are initialized does not
    // matter.
    static std::unique_ptr<LoadedKeys> keys;
    return keys;
}

constexpr size_t kMaxLine = 255;

bool equalsNoCase(std::string_view a, std::string_view b) { return os::EqualsNoCase(a, b); }

bool startsNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// "0x" and 1 to maxDigits hex digits.
bool parseNumber(std::string_view s, int maxDigits, uint32_t* out)
{
    s = trim(s);
    if (s.size() < 3 || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return false;
    s.remove_prefix(2);
    if (s.empty() || s.size() > static_cast<size_t>(maxDigits))
        return false;
    uint32_t v = 0;
    for (char c : s) {
        int d = os::HexDigit(c);
        if (d < 0)
            return false;
        // Parse allows 4 or 8 digits, so at most 32 bits are shifted in and none fall off the top.
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    *out = v;
    return true;
}

// "0x" and exactly 2 * count hex digits, the first pair being byte 0.
bool parseBytes(std::string_view s, uint8_t* out, size_t count)
{
    s = trim(s);
    // The exact length is checked before any indexing: a 6-byte key needs 14 characters, and the
    // last digit read below is then s[13].
    if (s.size() != 2 + 2 * count || s[0] != '0' || (s[1] != 'x' && s[1] != 'X'))
        return false;
    for (size_t i = 0; i < count; ++i) {
        int hi = os::HexDigit(s[2 + 2 * i]), lo = os::HexDigit(s[3 + 2 * i]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool parseList(std::string_view s, int maxDigits, uint32_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        size_t comma = s.find(',');
        bool last = i + 1 == count;
        // A comma must follow each item but the last, and none may follow the last. With count 4,
        // three values fail at the third item (no comma) and five fail at the fourth (a comma left
        // over).
        if (last != (comma == std::string_view::npos))
            return false;
        if (!parseNumber(last ? s : s.substr(0, comma), maxDigits, &out[i]))
            return false;
        if (!last)
            s.remove_prefix(comma + 1);
    }
    return true;
}

// A table index 0-24 written in decimal without leading zeros.
int tableIndex(std::string_view s)
{
    // "7" gives 7 and "24" gives 24; "07", "25" and an empty suffix give -1. Each index thus has
    // one spelling.
    if (s.empty() || s.size() > 2 || (s.size() == 2 && s[0] == '0'))
        return -1;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v < kBlowfishTableSize ? v : -1;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t i = 0;
    // Blank lines are kept as empty entries, so an entry's position plus 1 is the line number that
    // Parse reports. A line end at the very end of the text adds no entry.
    while (i < text.size()) {
        size_t end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        lines.push_back(text.substr(i, end - i));
        if (end < text.size()) {
            char first = text[end++];
            // CR LF and LF CR end one line.
            if (end < text.size() && (text[end] == '\n' || text[end] == '\r') && text[end] != first)
                ++end;
        }
        i = end;
    }
    return lines;
}

} // namespace

bool ProtocolKeys::Parse(std::string_view text, ProtocolKeyValues* out, std::string* error)
{
    // Filled here and copied to *out only after every check has passed, so a failed parse leaves
    // the caller's values as they were.
    ProtocolKeyValues v;
    bool haveKey = false, haveMask = false;
    bool haveBf[kBlowfishTableSize] = {}, haveA[kBlowfishTableSize] = {}, haveB[kBlowfishTableSize] = {};
    auto failWith = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };

    std::vector<std::string_view> lines = splitLines(text);
    for (size_t n = 0; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        std::string where = "line " + std::to_string(n + 1);
        // Measured before trimming, so blanks count towards the limit; one longer line fails the
        // whole text.
        if (line.size() > kMaxLine)
            return failWith(where + " is longer than 255 characters");
        line = trim(line);
        if (line.empty())
            continue;
        size_t sep = line.find_first_of(" \t=");
        if (sep == std::string_view::npos)
            continue; // a name without a value sets nothing
        std::string_view name = line.substr(0, sep);
        std::string_view value = line.substr(sep + 1);
        // Text after a further tab is not part of the value, which leaves room for a remark there.
        size_t tab = value.find('\t');
        if (tab != std::string_view::npos)
            value = value.substr(0, tab);
        value = trim(value);
        // For "Name = value" the separator found above is the space, so the value still starts
        // with the '='.
        if (!value.empty() && value.front() == '=')
            value = trim(value.substr(1)); // "Name = value"

        // Names that match no branch are ignored. A directive given twice is checked each time,
        // and the later values win.
        if (equalsNoCase(name, "LoginKey")) {
            uint32_t k[4];
            if (!parseList(value, 4, k, 4))
                return failWith(where + ": LoginKey needs four 16-bit hex values");
            for (int i = 0; i < 4; ++i)
                v.loginKey[i] = static_cast<uint16_t>(k[i]);
            haveKey = true;
        } else if (equalsNoCase(name, "LoginMask")) {
            if (!parseList(value, 8, v.loginMask, 3))
                return failWith(where + ": LoginMask needs three 32-bit hex values");
            haveMask = true;
        } else if (startsNoCase(name, "BlowfishKey")) {
            int i = tableIndex(name.substr(11));
            // A suffix that is no table index makes this an unknown name, which is skipped without
            // an error; a real entry lost this way is reported as missing below.
            if (i < 0)
                continue;
            if (!parseBytes(value, v.blowfishKey[i], 6))
                return failWith(where + ": BlowfishKey" + std::to_string(i) + " needs 12 hex digits");
            haveBf[i] = true;
        } else if (startsNoCase(name, "BlowfishIVA") || startsNoCase(name, "BlowfishIVB")) {
            // Index 10 is the letter after "BlowfishIV"; the table index starts at 11, as it does
            // after "BlowfishKey".
            bool tableA = name[10] == 'A' || name[10] == 'a';
            int i = tableIndex(name.substr(11));
            if (i < 0)
                continue;
            if (!parseBytes(value, tableA ? v.blowfishIVA[i] : v.blowfishIVB[i], 16))
                return failWith(where + ": BlowfishIV" + (tableA ? "A" : "B") + std::to_string(i) +
                                " needs 32 hex digits");
            (tableA ? haveA : haveB)[i] = true;
        }
    }
    // Each directive is required, because a gap would otherwise leave an all-zero entry in use.
    // The first one missing is named.
    if (!haveKey)
        return failWith("LoginKey is missing");
    if (!haveMask)
        return failWith("LoginMask is missing");
    for (int i = 0; i < kBlowfishTableSize; ++i) {
        if (!haveBf[i])
            return failWith("BlowfishKey" + std::to_string(i) + " is missing");
        if (!haveA[i])
            return failWith("BlowfishIVA" + std::to_string(i) + " is missing");
        if (!haveB[i])
            return failWith("BlowfishIVB" + std::to_string(i) + " is missing");
    }
    *out = v;
    return true;
}

bool ProtocolKeys::LoadText(std::string_view text)
{
    auto keys = std::make_unique<LoadedKeys>();
    std::string why;
    if (!Parse(text, &keys->values, &why)) {
        Unload();
        KSReport::error("ProtocolKeys::LoadText: keys.cfg is malformed (%s); connections are refused.\n",
                        why.c_str());
        return false;
    }
    for (int i = 0; i < kBlowfishTableSize; ++i)
        BF_set_key(&keys->schedules[i], 6, keys->values.blowfishKey[i]);
    // Replaces the set only when it is fully built, and frees the previous one.
    Current() = std::move(keys);
    KSReport::message("ProtocolKeys::LoadText: protocol keys loaded.\n");
    return true;
}

bool ProtocolKeys::LoadFile(const char* path)
{
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        Unload();
        KSReport::error("ProtocolKeys::LoadFile: cannot open '%s'; connections are refused.\n",
                        path ? path : "(null)");
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t n;
    // A key file is a few kilobytes; anything far larger is not one.
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && text.size() < (1u << 20))
        text.append(chunk, n);
    // Must be asked before fclose, after which the stream may not be touched. fread returns 0 both
    // at the end and on an error, so this tells them apart.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    // The loop stops once 1 MiB has been gathered, so a text of that size or more may be cut short
    // and is refused whole.
    if (readError || text.size() >= (1u << 20)) {
        Unload();
        KSReport::error("ProtocolKeys::LoadFile: cannot read '%s'; connections are refused.\n", path);
        return false;
    }
    return LoadText(text);
}

void ProtocolKeys::Unload()
{
    // OPENSSL_cleanse rather than memset, since a compiler may drop a plain write to memory that
    // is about to be freed.
    if (Current())
        OPENSSL_cleanse(Current().get(), sizeof(LoadedKeys));
    Current().reset();
}

bool ProtocolKeys::Loaded() { return Current() != nullptr; }

const ProtocolKeyValues* ProtocolKeys::Get() { return Current() ? &Current()->values : nullptr; }

const bf_key_st* ProtocolKeys::BlowfishSchedule(int index)
{
    if (!Current() || index < 0 || index >= kBlowfishTableSize)
        return nullptr;
    return &Current()->schedules[index];
}
