/*
 * Sends the player's speech within a budget, masks unwanted words, keeps two user lists on disk,
 * checks names and handles stored passwords. A say call either sends its text and charges the
 * budget or, when the budget is used up, queues the text; FlushSpeechQueue later feeds the queue
 * through the same say calls. The word filters and the ignore check read g_lists, which
 * LoadIgnoreLists refills from disk. The password filter decodes values found in the configuration
 * file and hands values to be written to the password store.
 */
#include "world/speech.h"

#include "core/framedemand.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/requests.h"
#include "os/byte_order.h"
#include "os/passwords.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "files/save.h"
#include "report/report.h"
#include "unicode/unistring.h"
#include "unicode/unitext.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/unispeech.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <vector>
#include <memory>
#include <string>

namespace {

struct QueuedSpeech {
    uint8_t unicode = 0;
    CUnicodeString utext;
    SimpleString text;
    int32_t mode = 0;
};

std::list<QueuedSpeech>& Queue()
{
    static std::list<QueuedSpeech> queue;
    return queue;
}

UserWordLists g_lists{};

// Seven characters, the number MaskWord takes its remainder by; a mask of another length needs
// that divisor changed as well.
constexpr char kMask[] = "!@#$%&*";
constexpr int kMaxFilterText = 8191;

int SpamLimit() { return configSettings().spamLimit; }

size_t UnitLength(const char16_t* text)
{
    size_t n = 0;
    while (text && text[n])
        ++n;
    return n;
}

bool IsAsciiLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
int FoldAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// ---- built-in name lists ----

const char* const kTitleWords[] = {
    "Alchemist", "Archer", "Armsman", "Bard", "Blacksmith", "Bowyer", "Carpenter", "Cartographer",
    "Chef", "Duelist", "Fisherman", "Fletcher", "Healer", "Herbalist", "Knight", "Lumberjack",
    "Mage", "Magician", "Merchant", "Miner", "Necromancer", "Paladin", "Ranger", "Rogue",
    "Sage", "Scholar", "Scribe", "Sorcerer", "Tailor", "Tamer", "Tinker", "Warrior",
};
const char* const kReservedWords[] = {"Kestrava", "KS", "Banned", "Suspended", "Account"};
const char* const kObsceneWordsA[] = {
    "fuck", "shit", "cunt", "cock", "dick", "pussy", "twat", "wank", "bollocks", "bastard", "bitch", "whore",
    "slut", "piss", "arse", "asshole", "prick", "tits", "fag", "faggot", "nigger", "retard", "rape",
};
const char* const kObsceneWordsB[] = {
    "fucker", "fucking", "motherfucker", "shithead", "bullshit", "dickhead", "cocksucker", "wanker", "jackass",
    "dumbass", "dildo", "jizz", "cum", "spunk", "skank", "hooker", "nazi", "kike", "spic", "chink", "wop",
};

struct NameList {
    const char* const* words;
    size_t count;
};
const NameList kNameLists[] = {
    {kTitleWords, std::size(kTitleWords)},
    {kReservedWords, std::size(kReservedWords)},
    {kObsceneWordsA, std::size(kObsceneWordsA)},
    {kObsceneWordsB, std::size(kObsceneWordsB)},
};
const char* const kReservedPrefixes[] = {"Lord", "Lady", "GM", "Counselor", "Seer"};

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (!*text || FoldAscii(static_cast<unsigned char>(*text)) != FoldAscii(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// Masks every occurrence of one word in the text.
void MaskWord(char16_t* text, const char16_t* word)
{
    const size_t wordLength = UnitLength(word);
    if (wordLength == 0)
        return;
    // The text is measured once: the mask characters keep its length.
    char16_t* at = text;
    size_t rest = UnitLength(text);
    for (;;) {
        const int32_t found = UnicodeFindNoCaseIn(word, at, rest);
        if (found < 0)
            return;
        char16_t* hit = at + found;
        // The old unit picks its mask character: 'a' is 97, 97 % 7 is 6, which gives '*'; 'b'
        // gives 0 and '!'.
        for (size_t i = 0; i < wordLength; ++i)
            hit[i] = static_cast<char16_t>(kMask[hit[i] % 7]);
        at = hit + wordLength;
        rest -= static_cast<size_t>(found) + wordLength;
    }
}

} // namespace

// ---------------------------------------------------------------- outgoing speech

void CollapseSpaces(char* text)
{
    if (!text || std::strlen(text) < 2)
        return;
    // Rewrites in place, as the writing position never passes the reading one. A space is dropped
    // when the last character written is a space, so three spaces between words leave one, and so
    // does a leading run.
    char* out = text;
    for (const char* in = text; *in; ++in) {
        if (*in == ' ' && out != text && out[-1] == ' ')
            continue;
        *out++ = *in;
    }
    *out = '\0';
}

void SendSpeech(const char* text, int mode)
{
    std::string line(text ? text : "");
    CollapseSpaces(line.data());
    // CollapseSpaces shortens the characters but not the string's own length, which goes into the
    // packet below, so it is cut to match.
    line.resize(std::strlen(line.c_str()));
    if (mode == 2)
        line = "*" + line + "*";
    PacketBuf<kMaxPacketLength> packet;
    BuildSpeechRequestPacket(packet, line.c_str(), static_cast<int>(line.size()), mode);
    CClientSock::Send(CApp::pClientSock, packet);
}

void SayText(const char* text, int mode)
{
    if (!text)
        return;
    // The notice comes before queueing, so the seconds it shows count the lines waiting ahead and
    // not this one.
    if (!CApp::IsSpeechAllowed()) {
        CApp::ShowSpamNotice();
        CApp::QueueSpeech(text, mode);
        return;
    }
    const int length = static_cast<int>(std::strlen(text));
    SendSpeech(text, mode);
    // Charges the length as passed in, before spaces are collapsed. A line goes out whenever the
    // budget is under the limit, so it may carry it past: limit 100, budget 90 and a line of 50
    // give 140.
    CApp::ChargeSpeechBudget(length);
}

void SayUnicodeText(const uint16_t* text, int mode)
{
    if (!text)
        return;
    const char16_t* units = reinterpret_cast<const char16_t*>(text);
    if (!CApp::IsSpeechAllowed()) {
        CApp::ShowSpamNotice();
        CApp::QueueUnicodeSpeech(units, mode);
        return;
    }
    const int length = static_cast<int>(UnitLength(units));
    SendUnicodeSpeech(units, mode);
    CApp::ChargeSpeechBudget(length);
}

// A SpamLimit of 0 or below turns the budget off: nothing could ever drain it.
bool CApp::IsSpeechAllowed() { return SpamLimit() <= 0 || speechBudget < SpamLimit(); }

void CApp::ChargeSpeechBudget(int count)
{
    if (count <= 0)
        return;
    // Added in 64 bits and capped, since overflowing a signed 32-bit sum is undefined and a
    // negative budget would let speech through again.
    const int64_t sum = static_cast<int64_t>(speechBudget) + count;
    speechBudget = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
}

void CApp::QueueSpeech(const char* text, int mode)
{
    QueuedSpeech& entry = Queue().emplace_back();
    entry.unicode = 0;
    entry.text.Assign(text ? text : "");
    entry.mode = mode;
}

void CApp::QueueUnicodeSpeech(const char16_t* text, int mode)
{
    QueuedSpeech& entry = Queue().emplace_back();
    entry.unicode = 1;
    entry.utext.Assign(text ? text : u"");
    entry.mode = mode;
}

void CApp::ShowSpamNotice()
{
    const int limit = SpamLimit();
    int64_t queued = 0;
    for (const QueuedSpeech& e : Queue())
        queued += e.unicode ? e.utext.GetLength() : e.text.GetLength();
    // Treats the limit as what drains each second: budget 150, 250 units queued and limit 100 give
    // (150 + 250 - 100) / 100 = 3. Fractions are dropped, and a limit of 0 or below shows 0
    // instead of dividing.
    const int64_t seconds = limit > 0 ? (speechBudget + queued - limit) / limit : 0;
    char notice[80];
    std::snprintf(notice, sizeof notice, "[Spam detected, speech queued for %lld seconds]",
                  static_cast<long long>(seconds));
    ShowSystemMessage(0, 3, notice);
}

// Says the queued lines oldest first. Each goes back through SayText or SayUnicodeText, which
// charges it, so the loop's test sees the budget grow and stops at the limit; with the limit
// turned off the whole queue goes out at once.
void CApp::FlushSpeechQueue()
{
    std::list<QueuedSpeech>& queue = Queue();
    while (!queue.empty() && IsSpeechAllowed()) {
        QueuedSpeech entry = std::move(queue.front());
        queue.pop_front();
        if (entry.unicode)
            SayUnicodeText(reinterpret_cast<const uint16_t*>(entry.utext.GetText() ? entry.utext.GetText() : u""),
                           entry.mode);
        else
            SayText(entry.text.GetText() ? entry.text.GetText() : "", entry.mode);
    }
    if (!queue.empty())
        FrameDemand::AskUpdate(); // the budget lets it go later
}

int SpeechQueueCount() { return static_cast<int>(Queue().size()); }

void ClearSpeechQueue() { Queue().clear(); }

// ---------------------------------------------------------------- word filters

UserWordLists& userWordLists() { return g_lists; }

// Stores a copy cut to kObsceneWordUnits - 1 units. False means a null or empty word or a full
// list; a cut word still returns true, so LoadIgnoreLists tracks the overlong case on its own.
bool AddObsceneWord(const char16_t* word)
{
    if (!word || !*word || g_lists.obsceneCount >= kMaxObsceneWords)
        return false;
    char16_t* slot = g_lists.obscene[g_lists.obsceneCount];
    size_t n = 0;
    for (; word[n] && n < kObsceneWordUnits - 1; ++n)
        slot[n] = word[n];
    slot[n] = 0;
    ++g_lists.obsceneCount;
    return true;
}

bool AddIgnoredSpeaker(const char* name, uint32_t serial)
{
    if (g_lists.ignoreCount >= kMaxIgnoredSpeakers)
        return false;
    IgnoreEntry& e = g_lists.ignored[g_lists.ignoreCount++];
    // Cleared to the end because SaveIgnoreLists writes the whole array. The last byte stays zero,
    // so a name that is too long is cut and still terminated.
    std::memset(e.name, 0, sizeof e.name);
    if (name)
        std::strncpy(e.name, name, sizeof e.name - 1);
    e.serial = serial;
    return true;
}

void ClearUserWordLists() { g_lists = UserWordLists{}; }

void FilterObsceneUnicode(char16_t* text)
{
    if (!text)
        return;
    for (int i = 0; i < g_lists.obsceneCount; ++i)
        MaskWord(text, g_lists.obscene[i]);
}

// Widens the bytes so that one matcher serves both kinds of text, then writes them back. Masking
// keeps the length, so each unit returns to its own place; bytes past kMaxFilterText are left as
// they are.
void FilterObsceneText(char* text)
{
    if (!text || g_lists.obsceneCount == 0)
        return;
    char16_t wide[kMaxFilterText + 1];
    size_t n = 0;
    for (; text[n] && n < kMaxFilterText; ++n)
        wide[n] = static_cast<unsigned char>(text[n]);
    wide[n] = 0;
    FilterObsceneUnicode(wide);
    for (size_t i = 0; i < n; ++i)
        text[i] = static_cast<char>(wide[i]);
}

// Filters twice. The first pass runs on a byte copy where units of 128 and above are spaces, so a
// listed word with a space in it can match across them; the second runs on the text itself and
// reaches words holding such units.
void FilterObsceneUnicodeMixed(char16_t* text)
{
    if (!text || g_lists.obsceneCount == 0)
        return;
    const size_t length = std::min<size_t>(UnitLength(text), kMaxFilterText);
    std::string narrow(length, ' ');
    for (size_t i = 0; i < length; ++i)
        narrow[i] = text[i] < 128 ? static_cast<char>(text[i]) : ' ';
    const std::string before = narrow;
    FilterObsceneText(narrow.data());
    for (size_t i = 0; i < length; ++i)
        if (text[i] < 128 && narrow[i] != before[i])
            text[i] = static_cast<unsigned char>(narrow[i]);
    FilterObsceneUnicode(text);
}

// ---------------------------------------------------------------- the list files

void CApp::LoadIgnoreLists()
{
    // Cleared before the files are opened, so a missing file leaves its list empty rather than as
    // it was.
    ClearUserWordLists();
    if (FILE* f = FileManager::open("ksobscene.lst", "rb")) {
        char16_t word[kObsceneWordUnits];
        size_t n = 0;
        bool overlong = false;
        uint8_t pair[2];
        auto endLine = [&] {
            // The n > 0 test skips blank lines, such as the one between 13 and 10 at a line end,
            // and keeps word from being read before a terminator was written to it.
            if (n > 0 && !AddObsceneWord(word))
                KSReport::warning("CApp::LoadIgnoreLists: more than %d obscene words; the rest are skipped.\n",
                                  kMaxObsceneWords);
            if (overlong)
                KSReport::warning("CApp::LoadIgnoreLists: an obscene word is longer than %d units; it is cut.\n",
                                  kObsceneWordUnits - 1);
            n = 0;
            overlong = false;
        };
        while (FileManager::read(pair, 1, 2, f) == 2) {
            // Takes off the shift SaveIgnoreLists adds; the cast to 16 bits also brings back units
            // whose sum wrapped past 65535.
            const char16_t unit = static_cast<char16_t>(os::ReadLE16(pair) - kObsceneFileShift);
            if (unit == 10 || unit == 13) {
                endLine();
                continue;
            }
            if (n < kObsceneWordUnits - 1) {
                word[n++] = unit;
                word[n] = 0;
            } else {
                overlong = true;
            }
        }
        endLine();
        FileManager::close(f);
    }
    if (FILE* f = FileManager::open("ignore.lst", "rb")) {
        uint8_t record[kIgnoreNameSize + 4];
        while (FileManager::read(record, 1, kIgnoreNameSize, f) == static_cast<size_t>(kIgnoreNameSize)) {
            uint8_t serial[4] = {};
            if (FileManager::read(serial, 1, 4, f) != 4) {
                KSReport::warning("CApp::LoadIgnoreLists: \"ignore.lst\" ends inside a record.\n");
                break;
            }
            char name[kIgnoreNameSize];
            std::memcpy(name, record, kIgnoreNameSize);
            // The name may fill its field to the last byte, so the terminator is forced before it
            // is used as a string.
            name[kIgnoreNameSize - 1] = '\0';
            const uint32_t value = os::ReadLE32(serial);
            if (!AddIgnoredSpeaker(name, value)) {
                KSReport::warning("CApp::LoadIgnoreLists: more than %d ignored speakers; the rest are skipped.\n",
                                  kMaxIgnoredSpeakers);
                break;
            }
        }
        FileManager::close(f);
    }
}

void CApp::SaveIgnoreLists(int which)
{
    // Each list is written whole (files/save.h): a failed save keeps the old list.
    std::vector<uint8_t> out;
    if (which == 0) {
        for (int i = 0; i < g_lists.obsceneCount; ++i) {
            const char16_t* word = g_lists.obscene[i];
            // Runs up to and including the terminator, which is written as 10 to end the line: a
            // word of 3 units takes 8 bytes.
            for (size_t k = 0; k <= UnitLength(word); ++k) {
                const uint16_t unit = static_cast<uint16_t>((word[k] ? word[k] : 10) + kObsceneFileShift);
                out.push_back(static_cast<uint8_t>(unit & 0xFF));
                out.push_back(static_cast<uint8_t>(unit >> 8));
            }
        }
        FileManager::saveFile({"ksobscene.lst"}, out.data(), out.size());
    } else if (which == 1) {
        for (int i = 0; i < g_lists.ignoreCount; ++i) {
            const IgnoreEntry& e = g_lists.ignored[i];
            // Written at full width, padding included, so that each record has the size
            // LoadIgnoreLists reads. The serial follows lowest byte first, 0x12345678 as 78 56 34
            // 12.
            out.insert(out.end(), e.name, e.name + kIgnoreNameSize);
            for (int b = 0; b < 4; ++b)
                out.push_back(static_cast<uint8_t>(e.serial >> (8 * b)));
        }
        FileManager::saveFile({"ignore.lst"}, out.data(), out.size());
    }
}

bool CApp::IsIgnored(uint32_t serial)
{
    for (int i = 0; i < g_lists.ignoreCount; ++i)
        if (g_lists.ignored[i].serial == serial)
            return true;
    return false;
}

// ---------------------------------------------------------------- names

bool CApp::IsNameSeparator(int c) { return c == ' ' || c == '-' || c == '.' || c == '\''; }

bool CApp::IsInvalidNameChar(int c) { return !IsAsciiLetter(c) && !IsNameSeparator(c); }

// Returns 0 for an allowed name and 1 for a refused one. The checks go from shape to words: first
// letter, characters, reserved prefixes, listed words.
int CApp::ValidateName(const char* name)
{
    if (!name || !IsAsciiLetter(static_cast<unsigned char>(name[0])))
        return 1;
    for (const char* p = name; *p; ++p) {
        const int c = static_cast<unsigned char>(*p);
        if (IsInvalidNameChar(c))
            return 1;
        if (IsNameSeparator(c) && IsNameSeparator(static_cast<unsigned char>(p[1])))
            return 1;
    }
    for (const char* prefix : kReservedPrefixes)
        if (StartsWithNoCase(name, prefix))
            return 1;
    const size_t length = std::strlen(name);
    for (const NameList& list : kNameLists) {
        for (size_t i = 0; i < list.count; ++i) {
            const char* word = list.words[i];
            const int32_t at = StrFindNoCase(word, name);
            if (at < 0)
                continue;
            const size_t end = static_cast<size_t>(at) + std::strlen(word);
            // A listed word counts only when it stands between separators or the ends of the name:
            // "Tom Miner" has it from 4 to 9, the full length, and is refused; in "Minerva" a
            // letter follows at 5 and the name passes.
            const bool starts = at == 0 || IsNameSeparator(static_cast<unsigned char>(name[at - 1]));
            const bool ends = end == length || IsNameSeparator(static_cast<unsigned char>(name[end]));
            if (starts && ends)
                return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- the stored password form

void CApp::EncodePassword(char* text)
{
    for (; text && *text; ++text) {
        int c = static_cast<unsigned char>(*text) + kPasswordShift;
        // Wraps by 95, the count of characters from 32 to 126, to stay within 7 bits: a sum of 130
        // becomes 35.
        if (c >= 128)
            c -= 95;
        *text = static_cast<char>(c);
    }
}

void CApp::DecodePassword(char* text)
{
    for (; text && *text; ++text) {
        int c = static_cast<unsigned char>(*text) - kPasswordShift;
        if (c < 32)
            c += 95;
        *text = static_cast<char>(c);
    }
}

// ---------------------------------------------------------------- the protected password store

namespace {

// The login server a remembered account password belongs to: the first of
// the login-server file, as "host,port".
std::string LoginServerName()
{
    const std::vector<LoginServerEntry>& servers = configSettings().loginServers.entries;
    if (servers.empty())
        return {};
    const LoginServerEntry& e = servers.front();
    std::string host = e.host.value_or("");
    if (host.empty()) {
        char dotted[16];
        std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", e.address >> 24, e.address >> 16 & 0xFF,
                      e.address >> 8 & 0xFF, e.address & 0xFF);
        host = dotted;
    }
    return host + "," + std::to_string(e.port);
}

} // namespace

os::PasswordName StoredPasswordName(ConfigDirectiveId directive)
{
    // The owner comes from the account, shard and character set at the moment of the call, so
    // these must be in place before a password is read or written. Other directives get no owner,
    // only their name.
    os::PasswordName name{ConfigDirectiveName(directive), {}};
    if (directive == ConfigDirectiveId::AcctPassword)
        name.owner = {{"account", CApp::acctID}, {"server", LoginServerName()}};
    else if (directive == ConfigDirectiveId::Password)
        name.owner = {{"account", CApp::acctID}, {"shard", CApp::shardName}, {"character", CApp::playerName}};
    return name;
}

void InstallPasswordStore(const std::string& directory)
{
    // Chosen at the first password, so that a run that stores none never
    // asks the session bus.
    struct Chosen {
        std::string directory;
        std::unique_ptr<os::PasswordStore> store;
        os::PasswordStore& get()
        {
            if (!store) {
                store = os::OpenPasswordStore(directory);
                KSReport::message("InstallPasswordStore: stored passwords are kept in %s.\n", store->Where().c_str());
            }
            return *store;
        }
    };
    // Shared ownership keeps the choice alive after this function returns and lets copies of the
    // filter use the same store.
    auto chosen = std::make_shared<Chosen>(Chosen{directory, nullptr});
    SetConfigPasswordFilter([chosen](ConfigDirectiveId directive, std::string_view value,
                                     PasswordDirection direction) -> std::string {
        if (direction == PasswordDirection::FromFile) {
            // A value in the file is taken as the encoded form and comes first; only an empty one
            // leads to the store, where a missing entry gives an empty password.
            if (!value.empty()) {
                std::string decoded(value);
                CApp::DecodePassword(decoded.data());
                return decoded;
            }
            return chosen->get().Get(StoredPasswordName(directive)).value_or(std::string());
        }
        // The account's own lock (RememberAcctPW off) says nothing of the
        // filter's password: that one is a setting of the options window.
        const bool keep = !value.empty() &&
                          (directive == ConfigDirectiveId::FilterPassword || !CApp::dontSavePassword) &&
                          (directive != ConfigDirectiveId::AcctPassword || CApp::rememberAcctPW);
        std::string why;
        const std::string what = std::string("the stored ") + ConfigDirectiveName(directive);
        // Put is called even when the password is not to be kept, with an empty value, so that
        // turning remembering off reaches the store too.
        if (chosen->get().Put(StoredPasswordName(directive), keep ? value : std::string_view(), &why))
            files::NoteSaved(what);
        else
            files::ReportFailedSave(what, why);
        // The file gets an empty value even when the store failed; the next read then finds
        // nothing there and asks the store.
        return std::string();
    });
}
