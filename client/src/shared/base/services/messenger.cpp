/*
 * Turns the server's text answers into two sorted in-memory stores, mail headers with their bodies
 * and address book entries, and composes the text of outgoing mail. A list answer goes through
 * ReceiveMessageList, which empties the store, parses one header after another into it and then
 * redraws the open windows; a body arrives later through ParseBody and joins the record with the
 * same number. Address book answers take a similar path through AddressStore. Both stores share
 * one lock, and their indices are plain vector positions that shift whenever a record is inserted
 * or removed, so a mail's number is the lasting way to refer to it.
 */
#include "services/messenger.h"

#include "gumps/gumpmgr.h"
#include "os/settings.h"
#include "report/report.h"
#include "unicode/unitext.h"
#include "services/compose.h"
#include "services/gmslinks.h"
#include "services/htmlgump.h"
#include "windows/paperdoll.h"
#include "core/app.h"
#include "world/journal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

// ReceiveMessageList moves this from 3, set by Reset while the old list is gone, to 2 once the new
// one has been parsed.
int MessageStore::state = 0;
int MessageStore::pendingAction = -1;
uint8_t MessageStore::pendingFromList = 0;
uint8_t MessageStore::pendingFromReadPage = 0;
// Guards the addresses as well as the messages. It is recursive, so a caller that already holds it
// can still use locking methods such as Count or IndexOf.
std::recursive_mutex MessageStore::lock;
std::vector<std::unique_ptr<MessageRecord>> MessageStore::messages;
std::vector<std::unique_ptr<AddressRecord>> AddressStore::addresses;

namespace {

constexpr size_t kLimit = 256; // ExtractDelimited's limit: 255 characters kept
// Longest body ParseBody keeps, counted in UTF-16 units; the rest is cut off.
constexpr size_t kMaxMailText = 65535;
// The system sender's address line, as it begins a "From: " line.
constexpr char16_t kSystemSender[] = u"\"0\"<0@0>(0)";

using Guard = std::lock_guard<std::recursive_mutex>;

std::u16string Cut(std::u16string s, size_t limit = MessageStore::kMaxField)
{
    if (s.size() > limit)
        s.resize(limit);
    return s;
}

// The line starting at pos, without its CR LF; next is where the following one starts.
std::u16string LineAt(const std::u16string& text, size_t pos, size_t* next)
{
    // Accepts a bare LF as well as CR LF, and a last line with no ending. Whenever pos is inside
    // the text, next lies beyond it, which is what lets the parsing loops finish.
    size_t end = text.find(u'\n', pos);
    if (end == std::u16string::npos) {
        *next = text.size();
        end = text.size();
    } else {
        *next = end + 1;
    }
    if (end > pos && text[end - 1] == u'\r')
        --end;
    return pos < end ? text.substr(pos, end - pos) : std::u16string();
}

// The decimal number a line begins with (0 when it does not or it does not fit).
uint32_t LeadingNumber(const std::u16string& line)
{
    // The wider type lets the overflow test see a value past 32 bits before it wraps: 4294967295
    // is returned, 4294967296 gives 0. Since 0 also means "no number", a mail numbered 0 cannot be
    // recognised.
    uint64_t v = 0;
    size_t i = 0;
    for (; i < line.size() && line[i] >= u'0' && line[i] <= u'9'; ++i) {
        v = v * 10 + static_cast<uint64_t>(line[i] - u'0');
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    return static_cast<uint32_t>(v);
}

bool StartsWith(const std::u16string& s, const char16_t* prefix)
{
    const size_t n = std::char_traits<char16_t>::length(prefix);
    return s.size() >= n && s.compare(0, n, prefix) == 0;
}

std::u16string Two(int v)
{
    // The double remainder brings negative values into 0 to 99 too: 103 gives "03" and -5 gives
    // "95".
    v = ((v % 100) + 100) % 100;
    return (v < 10 ? u"0" : u"") + UnicodeDecimal(v);
}

void StoreRecord(std::unique_ptr<MessageRecord> r)
{
    // Keeps the list ordered by recipientName and then by sortTime, so mails with the same name
    // are adjacent, oldest first. A record that ties with others goes after them, in order of
    // arrival.
    auto& m = MessageStore::messages;
    auto at = std::find_if(m.begin(), m.end(), [&](const std::unique_ptr<MessageRecord>& o) {
        return o->recipientName > r->recipientName ||
               (o->recipientName == r->recipientName && o->sortTime > r->sortTime);
    });
    m.insert(at, std::move(r));
}

// Reads one mail's header; sets *newAddress for a NEW_ADDRESS notice.
size_t ReadHeader(const std::u16string& text, size_t from, uint32_t number, bool* newAddress)
{
    // Reads lines from just after the number line and returns the position where the caller should
    // go on. Lines with an unknown prefix, blank ones included, are skipped rather than ending the
    // header.
    auto r = std::make_unique<MessageRecord>();
    r->number = number;
    bool system = false;
    size_t pos = from;
    while (pos < text.size()) {
        size_t next = pos;
        const std::u16string line = LineAt(text, pos, &next);
        // A line starting with a positive number belongs to the next mail. The break comes before
        // pos advances, so ParseList reads that same line again as the number.
        if (LeadingNumber(line) > 0)
            break;
        pos = next;
        if (StartsWith(line, u"To: ")) {
            // The last argument starts the search behind the "To: " prefix; "From: " below needs 6
            // for the same reason.
            r->recipientAddress = ExtractDelimited(line, u'<', kLimit, 4);
            r->recipientName = ExtractDelimited(line, u'"', kLimit, 4);
        } else if (StartsWith(line, u"From: ")) {
            r->senderAddress = ExtractDelimited(line, u'<', kLimit, 6);
            r->senderName = ExtractDelimited(line, u'"', kLimit, 6);
            // Compares the raw line, not the extracted fields, so the name, address and bracketed
            // part must all match the system sender exactly.
            system = StartsWith(line.substr(6), kSystemSender);
        } else if (StartsWith(line, u"Date: ")) {
            std::string narrow;
            // The date parser takes plain chars, so characters outside ASCII are dropped and the
            // copy stops at 255.
            for (size_t i = 6; i < line.size() && narrow.size() < 255; ++i)
                if (line[i] < 128)
                    narrow.push_back(static_cast<char>(line[i]));
            tzset();
            std::tm tm{};
            // When the date cannot be parsed the mail is still kept, with dateText and sortTime
            // left as the new record had them.
            if (ParseMailDate(&tm, narrow.c_str()) == 0) {
                // Month and day have no leading zero, the year has two digits: 7 March 2003 has
                // tm_mon 2 and tm_year 103 and becomes "3/7/03".
                r->dateText = UnicodeDecimal((tm.tm_mon + 1) % 100) + u"/" + UnicodeDecimal(tm.tm_mday % 100) + u"/" +
                              Two(tm.tm_year);
                // An ordering key, not a real timestamp: seconds since 1900 with each year counted
                // as 365 days. It should only be compared with other sortTime values.
                r->sortTime = static_cast<uint32_t>(tm.tm_sec) + 60u * static_cast<uint32_t>(tm.tm_min) +
                              3600u * static_cast<uint32_t>(tm.tm_hour) + 86400u * static_cast<uint32_t>(tm.tm_yday) +
                              31536000u * static_cast<uint32_t>(tm.tm_year);
            }
        } else if (StartsWith(line, u"Subject: ")) {
            r->subject = Cut(line.substr(9));
        } else if (StartsWith(line, u"Read: ")) {
            // Only the first digit counts. A missing or non-digit value becomes 0, which
            // CountUnread treats as unread.
            r->read = line.size() > 6 && line[6] >= u'0' && line[6] <= u'9' ? line[6] - u'0' : 0;
        }
    }
    // The notice is answered to the server and not stored, so it does not show up as mail or in
    // the unread count.
    if (system && StartsWith(r->subject, u"NEW_ADDRESS")) {
        SendGmsPageLine(8, UnicodeDecimal(number).c_str());
        *newAddress = true;
        return pos;
    }
    // With the store full, returning the end of the text makes ParseList stop instead of reading
    // headers it could not keep.
    if (static_cast<int>(MessageStore::messages.size()) >= MessageStore::kMaxRecords)
        return text.size();
    StoreRecord(std::move(r));
    return pos;
}

} // namespace

// ---------------------------------------------------------------- helpers

std::u16string ExtractDelimited(const std::u16string& text, char16_t opener, size_t limit, size_t from)
{
    // Returns what stands between the opener and its closer on the line holding from. For `To:
    // <12@x> "Ann" (hi)` with from 4, '<' gives 12@x and '"' gives Ann. An empty result means
    // either a missing opener or an empty pair.
    if (limit == 0 || from >= text.size())
        return {};
    size_t lineEnd = text.find_first_of(u"\r\n", from);
    if (lineEnd == std::u16string::npos)
        lineEnd = text.size();
    // The search itself may run on into later lines, so a hit at or past the line end is rejected;
    // otherwise a missing field would be filled from the following line.
    const size_t open = text.find(opener, from);
    if (open == std::u16string::npos || open >= lineEnd)
        return {};
    // An opener that is not a bracket, such as the quotation mark, closes itself.
    char16_t closer = opener;
    switch (opener) {
    case u'<': closer = u'>'; break;
    case u'(': closer = u')'; break;
    case u'{': closer = u'}'; break;
    case u'[': closer = u']'; break;
    default: break;
    }
    std::u16string out;
    // A missing closer is tolerated: the text then runs to the line end or to limit - 1
    // characters.
    for (size_t i = open + 1; i < lineEnd && text[i] != closer && out.size() + 1 < limit; ++i)
        out.push_back(text[i]);
    return out;
}

int ParseMailDate(std::tm* out, const char* text)
{
    // Returns 0 on success, -1 for null or blank input, -2 for text it cannot read, and -3 or -4
    // when a library time conversion fails. The caller's tm is written only by the final
    // conversion.
    if (!out || !text)
        return -1;
    // Needed because %4c, unlike %d, does not skip leading spaces and would take them as part of
    // the weekday.
    while (*text && std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    if (!*text)
        return -1;
    // %c stores no terminator, so each array has one spare zeroed char. The four weekday chars
    // take in "Fri," or "Fri " alike, as in "Fri, Mar 7 10:05:00 2003 EST".
    char weekday[5] = {}, month[4] = {}, zone[16] = {};
    int day = 0, hours = 0, minutes = 0, seconds = 0, year = 0;
    const int fields =
        std::sscanf(text, "%4c %3c %d %d:%d:%d %d %15s", weekday, month, &day, &hours, &minutes, &seconds, &year, zone);
    // Seven fields mean that everything up to the year was read and only the zone is absent, which
    // then counts as UT.
    if (fields <= 6)
        return -2;
    if (fields == 7)
        std::strcpy(zone, "UT");
    for (char& c : month)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int mon = -1;
    // Looks at just enough letters to tell the months apart: APR and AUG differ in the second, JUN
    // and JUL or MAR and MAY in the third.
    switch (month[0]) {
    case 'A': mon = month[1] == 'P' ? 3 : 7; break;
    case 'D': mon = 11; break;
    case 'F': mon = 1; break;
    case 'J': mon = month[1] == 'A' ? 0 : (month[2] == 'N' ? 5 : 6); break;
    case 'M': mon = month[2] == 'R' ? 2 : 4; break;
    case 'N': mon = 10; break;
    case 'O': mon = 9; break;
    case 'S': mon = 8; break;
    default: return -2;
    }
    // Minutes the zone is ahead of Greenwich, negative to the west.
    int offset = 0;
    const size_t zl = std::strlen(zone);
    auto up = [&](size_t i) { return static_cast<char>(std::toupper(static_cast<unsigned char>(zone[i]))); };
    // One-letter zones are taken with offset 0. J is refused because the military zone letters
    // leave it out.
    if (zl == 1) {
        if (!std::isalpha(static_cast<unsigned char>(zone[0])) || up(0) == 'J')
            return -2;
    } else if (zl == 2) {
        offset = 0;
    } else if (zl == 3) {
        // The second letter separates standard from daylight time: EST gives -300, EDT -240.
        const char a = up(0), b = up(1);
        switch (a) {
        case 'C': offset = b == 'S' ? -360 : -300; break;
        case 'E': offset = b == 'S' ? -300 : -240; break;
        case 'G': offset = 0; break;
        case 'M': offset = b == 'S' ? -420 : -360; break;
        case 'P': offset = b == 'S' ? -480 : -420; break;
        default: return -2;
        }
    } else if (zl == 5) {
        for (size_t i = 1; i < 5; ++i)
            if (!std::isdigit(static_cast<unsigned char>(zone[i])))
                return -2;
        // Hours and minutes are separate digit pairs: "+0530" gives 5 * 60 + 30 = 330, and "-0530"
        // gives -330.
        offset = ((zone[1] - '0') * 10 + (zone[2] - '0')) * 60 + (zone[3] - '0') * 10 + (zone[4] - '0');
        if (zone[0] == '-')
            offset = -offset;
    } else {
        return -2;
    }
    std::tm tm{};
    tm.tm_sec = seconds;
    tm.tm_min = minutes;
    tm.tm_hour = hours;
    tm.tm_mday = day;
    tm.tm_mon = mon;
    // tm_year counts from 1900, so the text must carry the full year: 2003 becomes 103.
    tm.tm_year = year - 1900;
    tm.tm_isdst = 0;
    std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1))
        return -3;
    // Subtracting moves the clock to Greenwich time: 10:05 EST becomes 15:05. mktime and
    // localtime_r both apply the machine's own zone, in opposite directions, so with standard time
    // in force it cancels out and the result holds Greenwich time, not local time.
    t -= static_cast<std::time_t>(offset) * 60;
    if (!localtime_r(&t, out))
        return -4;
    return 0;
}

std::u16string AddressLine(const std::u16string& address, const std::u16string& name,
                           const std::u16string& description)
{
    // The same three delimiters that AddressStore::Add looks for when it reads an entry. The parts
    // are inserted as they are, without escaping.
    return u"<" + address + u"> \"" + name + u"\" (" + description + u")";
}

std::u16string OutgoingMail(const std::u16string& toAddress, const std::u16string& toName,
                            const std::u16string& toDescription, const std::u16string& senderNumber,
                            const std::u16string& senderName, const std::u16string& subject,
                            const std::u16string& body)
{
    // The empty line after the subject separates header from body, and ParseBody relies on the
    // same mark when reading. The sender's line has no bracketed description, unlike the
    // recipient's.
    return u"To: " + AddressLine(toAddress, toName, toDescription) + u"\r\nFrom: <" + senderNumber + u"@" +
           MessengerMailDomain() + u"> \"" + senderName + u"\"\r\nSubject: " + subject + u"\r\n\r\n" + body;
}

std::u16string MessengerMailDomain()
{
    // A setting that exists but is empty counts as missing, so an address does not end in a bare
    // "@".
    const std::optional<std::string> v = os::ReadSetting("MessengerMailDomain");
    return UnicodeWiden(v && !v->empty() ? *v : std::string("messenger.kestrava"));
}

std::u16string RecipientText(const AddressRecord* entry)
{
    if (!entry)
        return {};
    std::u16string t = Cut(entry->name, HTMLGump::kMaxText);
    // A first character of 1 to 5 is the group marker that AddressStore::Add tests for, not
    // readable text, so such a description is left out.
    if (!entry->description.empty() && entry->description[0] > 5)
        t += u" (" + entry->description + u")";
    return t;
}

std::u16string SenderText(bool useAccount)
{
    if (useAccount)
        return UnicodeWiden(CApp::acctID);
    // Prefers the name in the default character slot and falls back to the current player's name
    // when the slot is outside 0 to 4 or empty.
    const int slot = CApp::defaultChar;
    const char* name = slot >= 0 && slot < 5 && CApp::characterNames[slot][0] ? CApp::characterNames[slot]
                                                                              : CApp::playerName;
    const std::string shard = CApp::shardName[0] ? CApp::shardName : "Nowhere";
    // strnlen stops at 64 chars even if no terminator is found. With no shard name the result
    // reads like "Ann of Nowhere".
    return UnicodeWiden(std::string(name, strnlen(name, 64))) + u" of " + UnicodeWiden(shard);
}

// ---------------------------------------------------------------- messages

void MessageStore::ParseList(const std::u16string& list)
{
    // Adds to whatever is stored already and does not look for duplicate numbers;
    // ReceiveMessageList empties the store first for that reason.
    bool newAddress = false;
    {
        const Guard g(lock);
        size_t pos = 0;
        while (pos < list.size()) {
            size_t next = pos;
            const uint32_t number = LeadingNumber(LineAt(list, pos, &next));
            // Lines before the first number are skipped one at a time; after a number, ReadHeader
            // consumes the whole header and says where to resume.
            pos = number > 0 ? ReadHeader(list, next, number, &newAddress) : next;
        }
    }
    // Sent once, after the loop and outside the lock, however many notices the list held.
    if (newAddress)
        SendGmsPageLine(2, u"");
    RefreshWindows();
}

size_t MessageStore::AddFromHeader(const std::u16string& text, size_t from, uint32_t number)
{
    const Guard g(lock);
    bool newAddress = false;
    // Clamping keeps a start position past the end harmless: the header is then read as empty, yet
    // a record is still stored if there is room.
    return ReadHeader(text, std::min(from, text.size()), number, &newAddress);
}

int MessageStore::ParseBody(const std::u16string& text)
{
    // Expects the number line, header lines, an empty line and then the body. Returns the index of
    // the record that received the text, or -1 when the number is unknown or the answer is DEAD;
    // the header must therefore be stored beforehand.
    const Guard g(lock);
    size_t next = 0;
    const uint32_t number = LeadingNumber(LineAt(text, 0, &next));
    int index = -1;
    for (size_t i = 0; i < messages.size(); ++i)
        if (number > 0 && messages[i]->number == number) {
            index = static_cast<int>(i);
            break;
        }
    if (index < 0)
        return -1;
    size_t after = next;
    if (LineAt(text, next, &after) == u"DEAD") {
        SendGmsPageLine(9, u"");
        return -1;
    }
    size_t pos = next;
    std::u16string body;
    while (pos < text.size()) {
        size_t n = pos;
        const std::u16string line = LineAt(text, pos, &n);
        pos = n;
        // The first empty line ends the header. If there is none, the body stays empty but the
        // record is still marked as loaded.
        if (line.empty()) {
            body = text.substr(pos, std::min(text.size() - pos, kMaxMailText));
            break;
        }
    }
    // A last line holding only "." goes.
    size_t end = body.size();
    // Only end moves past the final line break; the body itself keeps it unless a lone dot is
    // found.
    if (end > 0 && body[end - 1] == u'\n')
        end -= (end > 1 && body[end - 2] == u'\r') ? 2 : 1;
    // For "Hi\r\n.\r\n" end is 5 and start is 4, so the dot line goes and "Hi\r\n" stays. With a
    // single line rfind returns npos, and adding 1 wraps that to 0, the start of the body.
    const size_t start = end == 0 ? 0 : body.rfind(u'\n', end - 1) + 1;
    if (end > start && end - start == 1 && body[start] == u'.')
        body.resize(start);
    MessageRecord& r = *messages[static_cast<size_t>(index)];
    r.text = std::move(body);
    r.textLoaded = 1;
    return index;
}

void MessageStore::Remove(int index)
{
    const Guard g(lock);
    // An index out of range is ignored. Erasing destroys the record, so pointers obtained from At
    // for it become invalid and later indices drop by one.
    if (index >= 0 && index < static_cast<int>(messages.size()))
        messages.erase(messages.begin() + index);
}

void MessageStore::FreeAll()
{
    const Guard g(lock);
    messages.clear();
}

void MessageStore::Reset()
{
    const Guard g(lock);
    // Unlike FreeAll, this also marks the list as being replaced.
    state = 3;
    messages.clear();
}

int MessageStore::CountUnread()
{
    const Guard g(lock);
    return static_cast<int>(std::count_if(messages.begin(), messages.end(),
                                          [](const std::unique_ptr<MessageRecord>& r) { return r->read == 0; }));
}

int MessageStore::Count()
{
    const Guard g(lock);
    return static_cast<int>(messages.size());
}

MessageRecord* MessageStore::At(int index)
{
    // Takes no lock. The store keeps ownership, so the pointer is good only while the record stays
    // stored; hold the lock if another thread may change the list.
    return index >= 0 && index < static_cast<int>(messages.size()) ? messages[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

int MessageStore::IndexOf(uint32_t number)
{
    const Guard g(lock);
    for (size_t i = 0; i < messages.size(); ++i)
        if (messages[i]->number == number)
            return static_cast<int>(i);
    return -1;
}

void MessageStore::RefreshWindows()
{
    for (CGump* g = CGumpManager::gumpList; g; g = g->next) {
        if (auto* doll = dynamic_cast<CPaperdollGump*>(g))
            doll->MarkForReDraw();
        // Identity with one of the three page pointers is what justifies the static_cast below.
        // The walk reads g->next after these calls, so they must not delete the gump being
        // visited.
        if (g == CGumpManager::messageListGump || g == CGumpManager::readMessageGump ||
            g == CGumpManager::composeMessageGump) {
            auto* page = static_cast<HTMLGump*>(g);
            page->Redraw();
            page->Layout();
        }
    }
}

// ---------------------------------------------------------------- addresses

void AddressStore::Parse(const std::u16string& list)
{
    size_t pos = 0;
    while (pos < list.size()) {
        size_t next = pos;
        const std::u16string line = LineAt(list, pos, &next);
        // A line starting with a dot ends the list, and anything after it is ignored.
        if (!line.empty() && line[0] == u'.')
            break;
        if (!line.empty())
            Add(line);
        pos = next;
    }
    // An address page is laid out again only if its pointer is set and the gump is still live.
    for (CGump* page : {CGumpManager::addressBookGump, CGumpManager::addressPickerGump})
        if (page && CGumpManager::IsLive(page))
            static_cast<HTMLGump*>(page)->Layout();
}

void AddressStore::Add(const std::u16string& line)
{
    const Guard g(MessageStore::lock);
    if (static_cast<int>(addresses.size()) >= kMaxRecords)
        return;
    auto r = std::make_unique<AddressRecord>();
    r->address = ExtractDelimited(line, u'<', kLimit);
    r->name = ExtractDelimited(line, u'"', kLimit);
    r->description = ExtractDelimited(line, u'(', kLimit);
    // The description doubles as the type marker: a first character with a code from 1 to 5 makes
    // the entry a group.
    r->group = !r->description.empty() && r->description[0] >= 1 && r->description[0] <= 5 ? 1 : 0;
    auto at = std::find_if(addresses.begin(), addresses.end(), [&](const std::unique_ptr<AddressRecord>& o) {
        // Groups come before single entries, and within each kind the order is name, then
        // description. A new single entry passes over the groups because this test and the next
        // both reject them.
        if (r->group && !o->group)
            return true;
        if (o->group != r->group)
            return false;
        return o->name > r->name || (o->name == r->name && o->description > r->description);
    });
    addresses.insert(at, std::move(r));
}

void AddressStore::Remove(int index)
{
    const Guard g(MessageStore::lock);
    if (index >= 0 && index < static_cast<int>(addresses.size()))
        addresses.erase(addresses.begin() + index);
}

void AddressStore::FreeAll()
{
    const Guard g(MessageStore::lock);
    addresses.clear();
}

void AddressStore::Reset() { FreeAll(); }

int AddressStore::Count()
{
    const Guard g(MessageStore::lock);
    return static_cast<int>(addresses.size());
}

AddressRecord* AddressStore::At(int index)
{
    return index >= 0 && index < static_cast<int>(addresses.size()) ? addresses[static_cast<size_t>(index)].get()
                                                                     : nullptr;
}

int AddressStore::Find(const std::u16string& address)
{
    // Several entries may share an address; the first in list order is returned, so a group wins
    // over a single entry.
    for (size_t i = 0; i < addresses.size(); ++i)
        if (addresses[i]->address == address)
            return static_cast<int>(i);
    return -1;
}

int AddressStore::Find(const std::u16string& address, const std::u16string& name)
{
    // Both must match exactly, including case, which tells apart entries that share an address.
    for (size_t i = 0; i < addresses.size(); ++i)
        if (addresses[i]->address == address && addresses[i]->name == name)
            return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------- the server's answers

void ReceiveMessageList(const std::u16string& list)
{
    MessageStore::Reset();
    MessageStore::ParseList(list);
    // ParseList has already refreshed the windows while state was still 3, so they are refreshed
    // again to pick up the new value.
    MessageStore::state = 2;
    MessageStore::RefreshWindows();
    if (MessageStore::CountUnread() > 0)
        ShowSystemMessage(0, 3, "You have a new message.");
}

void ReceiveAddressBook(const std::u16string& list)
{
    // The answer replaces the whole book, so the old entries must go before parsing or they would
    // appear twice.
    AddressStore::Reset();
    AddressStore::Parse(list);
}

// ---------------------------------------------------------------- help mail

void ComposeHelpMail(int chooseRecipient, const std::u16string& address, const std::u16string& name, int useAccount,
                     int editSubject, const std::u16string& subject, int editBody, const std::u16string& body,
                     const std::u16string& title, const std::u16string& senderText)
{
    // If the player may change anything, a compose window opens and nothing is sent yet; with all
    // three flags zero the mail goes out at once.
    if (chooseRecipient || editSubject || editBody) {
        // Centred on the screen at the page's smallest size.
        const int w = 450, h = 300;
        // A screen smaller than the window gives a negative offset, which is raised to 0 to keep
        // the top left corner visible: a width of 640 gives 95, a width of 400 gives 0.
        new NewMessageGump(nullptr, std::max(0, (CApp::screenWidth - w) / 2), std::max(0, (CApp::screenHeight - h) / 2),
                           w, h, chooseRecipient, address, name, useAccount, editSubject, subject, editBody, body,
                           title);
        return;
    }
    // A given senderText takes the place of the user number in front of the "@" of the sender's
    // address.
    const std::u16string number = senderText.empty() ? UnicodeDecimal(MessengerUserNumber()) : senderText;
    SendGmsPageLine(7, OutgoingMail(address, name, u"dummy", number, SenderText(useAccount != 0), subject, body).c_str());
}
