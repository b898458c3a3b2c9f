#pragma once
// Outgoing speech under the speech budget, the speech queue, and the
// player's word filters: obscene words, ignored speakers, the name rules and
// the shifted password form (the CApp members are declared in core/app.h).
#include "os/passwords.h"

#include <cstdint>
#include <string>

enum class ConfigDirectiveId : int;

// ---- outgoing speech ----

// One line at once, without the budget: spaces collapsed, an emote (mode 2)
// in stars, packet 0x03 on CApp::pClientSock.
void SendSpeech(const char* text, int mode);
// One typed line under the budget: sent and charged, or queued with a notice.
void SayText(const char* text, int mode);
// The same in UTF-16 (packet 0xAD), charging the units.
void SayUnicodeText(const uint16_t* text, int mode);
// Every run of spaces becomes one space (texts shorter than 2 stay).
void CollapseSpaces(char* text);

// Lines waiting in the speech queue (oldest first), and emptying it (the
// exit handler).
int SpeechQueueCount();
void ClearSpeechQueue();

// ---- word filters ----

constexpr int kMaxObsceneWords = 80;
constexpr int kObsceneWordUnits = 30; // 29 units and the terminator
constexpr int kMaxIgnoredSpeakers = 20;
constexpr int kIgnoreNameSize = 30; // 29 characters and the terminator

struct IgnoreEntry {
    char name[kIgnoreNameSize];
    uint32_t serial;
};

// The user's lists, edited by the options window and written back with
// CApp::SaveIgnoreLists.
struct UserWordLists {
    char16_t obscene[kMaxObsceneWords][kObsceneWordUnits];
    int obsceneCount;
    IgnoreEntry ignored[kMaxIgnoredSpeakers];
    int ignoreCount;
};
UserWordLists& userWordLists();
// Appends a word (cut to 29 units) or an entry (the name cut to 29
// characters); false when the table is full or the word empty.
bool AddObsceneWord(const char16_t* word);
bool AddIgnoredSpeaker(const char* name, uint32_t serial);
void ClearUserWordLists();

// The shift of every unit of "ksobscene.lst".
constexpr uint16_t kObsceneFileShift = 3;
// The shift of the stored password form.
constexpr int kPasswordShift = 7;

// Mask the user's obscene words in place with characters of "!@#$%&*".
void FilterObsceneUnicode(char16_t* text);
// 8-bit text of at most 8191 characters (the rest is left as it is).
void FilterObsceneText(char* text);
// UTF-16 text: its ASCII part masked as 8-bit text, then the whole as UTF-16.
void FilterObsceneUnicodeMixed(char16_t* text);

// The passwords the configuration stores (AcctPassword while RememberAcctPW
// is on, Password per character, FilterPassword) go to the desktop keyring
// where a Secret Service runs, else to the per-user file store in the
// directory given (chosen at the first password, and said in the report);
// their configuration lines are written empty. A shifted value still found
// in a file is decoded as before.
void InstallPasswordStore(const std::string& directory);
// The name a password line is kept under: AcctPassword per account and
// login server (the first of the login-server file), Password per account,
// shard and character, FilterPassword alone.
os::PasswordName StoredPasswordName(ConfigDirectiveId directive);
