/*
 * Shows staff the help-queue entry the server sends and turns their menu choices into commands.
 * HandleHelpQueuePage parses the packet into an entry, formats it as page text and puts it into
 * one reused box. A right press on the box opens the menu, which reads helpQueueEntry and then
 * speaks a command, closes the call or closes the box. The box, the entry and the customer's
 * serial are globals, and the last place of the box outlives it in g_place.
 */
#include "services/helpqueue.h"

#include "gumps/gumpmgr.h"
#include "gumps/mouse.h"
#include "gumps/htmlbox.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "wire/requests.h"
#include "os/ascii.h"
#include "os/popup_menu.h"
#include "report/report.h"
#include "render/drawitem.h"
#include "core/app.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/objmgr.h"
#include "world/speech.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

HTMLBox* helpQueueBox = nullptr;
HelpQueueEntry helpQueueEntry;
// Wider than a serial, so that -1 for "none" differs from every 32-bit value, 0xFFFFFFFF included.
int64_t helpQueueCustomerSerial = -1;

namespace {

HTMLBoxPlace g_place{10, 10, 300, 170};

const char* const kMapNames[] = {"Halvane", "Ombrevale"};

void widen(std::u16string& out, const std::string& text)
{
    for (unsigned char c : text)
        out.push_back(c);
}

void speak(const char* text) { SendSpeech(text, 0); }

void sendTextCommand(int type, const char* text)
{
    if (!CApp::pClientSock)
        return;
    PacketBuf<64> packet;
    BuildTextCommandPacket(packet, type, text, static_cast<int>(std::strlen(text)));
    CClientSock::Send(CApp::pClientSock, packet);
}

// The global is cleared before the delete, so code that runs during it finds no box.
void closeBox()
{
    HTMLBox* box = helpQueueBox;
    helpQueueBox = nullptr;
    delete box;
}

// Ends the call with a reason number, sent as decimal text, and then closes the box. The
// customer's object is looked up by serial each time, since it may have gone since the page came.
void closeCall(int reason)
{
    sendTextCommand(107, "vislist 0");
    if (helpQueueCustomerSerial >= 0) {
        if (CObj* obj = CObjectManager::FindObject(static_cast<uint32_t>(helpQueueCustomerSerial)))
            if (auto* item = dynamic_cast<CDrawItem*>(obj))
                item->MarkDirty();
        helpQueueCustomerSerial = -1;
    }
    char number[12];
    std::snprintf(number, sizeof number, "%d", reason);
    sendTextCommand(219, number);
    closeBox();
}

// The ids from kFirstReason up belong to the 13 reasons, 23 to 35; a new fixed id must stay clear
// of them.
enum MenuId { kClose = 1, kJail = 3, kTransfer = 5, kFind = 20, kGoto = 21, kFirstReason = 23, kEscalate = 37 };

void runMenu(int x, int y)
{
    // The position in this table is the reason number sent to the server, so reordering it changes
    // what is reported. "&Lag" at index 4 gets menu id 27, and choosing it calls closeCall(27 -
    // 23), which is 4.
    static const char* const kReasons[] = {
        "&Valid Counselor Call",  "&Harassment",    "&Stuck In Map",        "&Improper Counselor Call",
        "&Lag",                    "&Repeat Caller", "&Done without Response", "&Macroer - Done",
        "Macroer - &Not Macroing", "Macroer - &Busted", "Improper H&ousing", "&Treasure Chest",
        "&Unreachable Corpse"};
    std::vector<os::PopupMenuItem> done;
    for (int i = 0; i < 13; ++i)
        done.push_back({kReasons[i], kFirstReason + i});
    done.push_back(os::PopupSeparator());
    done.push_back({"&Escalate", kEscalate});
    const std::vector<os::PopupMenuItem> items = {
        os::PopupSubmenu("&Player", {{"&Find Player", kFind}, {"Goto Scene", kGoto}, {"&Transfer", kTransfer},
                                     {"&Jail", kJail}}),
        os::PopupSeparator(),
        os::PopupSubmenu("&Done", std::move(done)),
        os::PopupSeparator(),
        {"&Close", kClose},
    };
    const int choice = os::ShowPopupMenu(x, y, items);
    const HelpQueueEntry& e = helpQueueEntry;
    char line[96];
    switch (choice) {
    case kFind: std::snprintf(line, sizeof line, "=go #%u", e.customer); speak(line); break;
    case kGoto:
        // z is a signed height.
        std::snprintf(line, sizeof line, "=tp (%u %u %d) %c", e.x, e.y, static_cast<int>(e.z), e.mapFlag ? 't' : 'f');
        speak(line);
        break;
    case kTransfer: std::snprintf(line, sizeof line, "=tr #%u", e.customer); speak(line); break;
    case kJail: std::snprintf(line, sizeof line, "=ip #%u", e.customer); speak(line); break;
    case kEscalate: closeCall(14); break;
    case kClose: closeBox(); break;
    default:
        // A choice that matches no id, in the cases or in this range, does nothing.
        if (choice >= kFirstReason && choice < kFirstReason + 13)
            closeCall(choice - kFirstReason);
        break;
    }
}

// The page box: moved by a drag, resized by a drag with Shift held, its
// place remembered for the next one, and the staff menu on a right press.
class HelpQueueBox : public HTMLBox {
public:
    HelpQueueBox() : HTMLBox(nullptr, 0, 0x2002, 0, 0)
    {
        moveOnDrag = 1;
        resizeWithShift = 1;
    }
    ~HelpQueueBox() override
    {
        // Kept on every way the box can go, so the next one opens at the same place and size.
        g_place = {x, y, width, height};
        if (helpQueueBox == this)
            helpQueueBox = nullptr;
    }
    void OnRButtonDown(int px, int py) override
    {
        // The capture is given up before the menu runs, because a choice there can delete this
        // box.
        if (MouseManager::GetCapture() == this)
            MouseManager::SetCapture(nullptr);
        // Must stay the last statement: closing the call or the box from the menu deletes this
        // object.
        runMenu(x + px, y + py);
    }
};

// Reads a length byte and that many characters, with no 0 at the end. The length is taken as
// signed, so 128 to 255 come out negative and are refused, and a name has at most 127 bytes. The
// output is written only on success.
bool readName(ReceivedPacket& packet, int* offset, std::string* out)
{
    uint8_t length = 0;
    if (!PacketGetByte(packet, offset, &length))
        return false;
    const int n = static_cast<int8_t>(length);
    const uint8_t* bytes = nullptr;
    if (n < 0 || PacketGetPointer(packet, offset, &bytes, n) != n)
        return false;
    out->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    return true;
}

} // namespace

// Fills the entry from the packet; on false it may be partly filled and must not be used.
bool ReadHelpQueuePage(ReceivedPacket& packet, HelpQueueEntry* e)
{
    // The fields read here start after the packet's first four bytes.
    int off = 4;
    uint16_t skip16 = 0, units = 0;
    uint32_t skip32 = 0, z = 0;
    const uint8_t* code = nullptr;
    const uint8_t* text = nullptr;
    // The order of the calls is the packet's layout, since each one advances off. The chain stops
    // at the first field that does not fit, so code and text are valid only when ok is true. The
    // skip variables hold fields that are passed over.
    bool ok = PacketGetLong(packet, &off, &e->callId) && PacketGetLong(packet, &off, &e->shownInParentheses) &&
              PacketGetLong(packet, &off, &e->shownAfterName) && PacketGetLong(packet, &off, &e->customer) &&
              readName(packet, &off, &e->customerName) && PacketGetShort(packet, &off, &skip16) &&
              readName(packet, &off, &e->shardName) && PacketGetLong(packet, &off, &e->seconds) &&
              PacketGetShort(packet, &off, &e->mapFlag) && PacketGetLong(packet, &off, &e->x) &&
              PacketGetLong(packet, &off, &e->y) && PacketGetLong(packet, &off, &z) &&
              PacketGetLong(packet, &off, &e->volume) && PacketGetLong(packet, &off, &e->rank) &&
              PacketGetLong(packet, &off, &skip32) && PacketGetLong(packet, &off, &e->callType) &&
              PacketGetByte(packet, &off, &e->sameShard) && PacketGetPointer(packet, &off, &code, 3) == 3 &&
              PacketGetShort(packet, &off, &units) &&
              PacketGetPointer(packet, &off, &text, 2 * units) == 2 * units;
    if (!ok) {
        KSReport::error("HandleHelpQueuePage: a help-queue page with a bad length was dropped.\n");
        PacketMarkBad(packet);
        return false;
    }
    // Read as unsigned and turned back into a signed height: 0xFFFFFFFB becomes -5.
    e->z = static_cast<int32_t>(z);
    std::memcpy(e->code, code, 3);
    // The three code bytes come without an end, and HelpQueuePageText appends them as a C string.
    e->code[3] = 0;
    e->text.clear();
    for (int i = 0; i < units; ++i) {
        char16_t c;
        // Copied rather than read through a char16_t pointer, since the text may start at an odd
        // address.
        std::memcpy(&c, text + 2 * i, 2); // the client's own byte order
        e->text.push_back(c);
    }
    return true;
}

// Gives 3725 as "1h 2m 5s". The comparisons are strict, so exactly 3600 reads "60m 0s" and exactly
// 60 reads "60s"; a part that is not reached is left out, as in "2h 0s" for 7200.
std::string HelpQueueCallTime(uint32_t seconds)
{
    std::string out;
    char part[16];
    if (seconds > 3600) {
        std::snprintf(part, sizeof part, "%uh ", seconds / 3600);
        out += part;
        seconds %= 3600;
    }
    if (seconds > 60) {
        std::snprintf(part, sizeof part, "%um ", seconds / 60);
        out += part;
        seconds %= 60;
    }
    std::snprintf(part, sizeof part, "%us", seconds);
    return out + part;
}

std::u16string HelpQueuePageText(const HelpQueueEntry& e)
{
    static const char* const kTypes[] = {"STUCK<BR>", "OTHER<BR>", "HARASSMENT<BR>", "ADVICE<BR>", "TRANSFER<BR>"};
    std::string page;
    char line[512];
    // With names of at most 127 bytes, as readName gives them, the line fits its buffer. The
    // customer serial 0xFFFFFFFF marks one who is offline.
    std::snprintf(line, sizeof line, "Customer: %s %u (%u) %s<BR>", e.customerName.c_str(), e.shownAfterName,
                  e.shownInParentheses, e.customer == 0xFFFFFFFFu ? "Offline" : "");
    page += line;
    std::snprintf(line, sizeof line, "Coords: %s (%u,%u,%d) map %s<BR>", e.shardName.c_str(), e.x, e.y, e.z,
                  kMapNames[e.mapFlag ? 1 : 0]);
    page += line;
    std::snprintf(line, sizeof line, "ID: %u  Rank: %u  Volume: %u<BR>", e.callId, e.rank, e.volume);
    page += line;
    page += "Type: ";
    // The type comes from the server, so it is checked before it indexes the table; 5 and above
    // show as unknown.
    page += e.callType < 5 ? kTypes[e.callType] : "UNKNOWN<BR>";
    page += "Call Time: " + HelpQueueCallTime(e.seconds) + "<BR>";
    page += std::string("<BR>[") + e.code + "] ";
    std::u16string out;
    widen(out, page);
    // The caller's text is already UTF-16 and is added as it came; only the 8-bit part above is
    // widened.
    return out + e.text;
}

void HandleHelpQueuePage(ReceivedPacket& packet)
{
    // Parsed into a local, so a bad packet or an empty queue leaves the open box and its entry as
    // they were.
    HelpQueueEntry entry;
    if (!ReadHelpQueuePage(packet, &entry))
        return;
    if (entry.callId == kHelpQueueEmpty) {
        ShowSystemMessage(33, 3, "There is nothing in the queue available to you at this time.");
        return;
    }
    const std::u16string page = HelpQueuePageText(entry);
    if (!helpQueueBox) {
        auto* box = new HelpQueueBox();
        box->AddGump(nullptr);
        box->Resize(g_place);
        helpQueueBox = box;
    }
    helpQueueBox->SetText(page.c_str(), 1); // 0 is the colour key: the text would show what lies beneath
    helpQueueEntry = entry;

    const ConnectionRecord* current = CApp::currentConnection;
    // For a call from another shard the customer serial is not updated: this branch returns before
    // the assignment at the end.
    if (!entry.sameShard && current && !os::EqualsNoCase(current->shardName, entry.shardName.c_str())) {
        CApp::SaveShardPosition();
        const ConnectionRecord* other = CApp::connectionList;
        // Finds a record of that shard, ignoring case, that has a connection; other ends up null
        // when there is none.
        while (other && !(other->connection && os::EqualsNoCase(other->shardName, entry.shardName.c_str())))
            other = other->next;
        char line[128];
        if (other) {
            // Each remainder is 0 to 14, so the place lies within 6000 to 6014 and 2000 to 2014.
            std::snprintf(line, sizeof line, "=tp (%d %d) f", 6000 + std::rand() % 15, 2000 + std::rand() % 15);
            speak(line);
        } else {
            // A long shard name is cut to fit the buffer.
            std::snprintf(line, sizeof line, "You are not connected to %s!", entry.shardName.c_str());
            ShowSystemMessage(33, 3, line);
        }
        return;
    }
    helpQueueCustomerSerial = entry.customer;
}

void RegisterHelpQueuePacketHandler() { RegisterPacketHandler(0xC3, HandleHelpQueuePage); }

// Here 0 stands for "no customer", where the variable itself uses -1.
uint32_t HelpQueueCustomer() { return helpQueueCustomerSerial >= 0 ? static_cast<uint32_t>(helpQueueCustomerSerial) : 0; }
