/*
 * Turns bulletin board packets into windows: one action opens a board, one adds a message line to
 * an open board, one opens a message with its body. The fields are read in wire order through one
 * running offset, and no object or window is touched until PacketDropped has passed the reads. A
 * board window is found again through its container's containerWindow, so a board has to be open
 * before message lines can reach it. A message window takes its board and parent from the request
 * state kept in CBBGump, not from the packet.
 */
#include "net/boardpackets.h"
#include "core/bounds.h"

#include "gumps/gumpmgr.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "report/report.h"
#include "windows/bboard.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <string>
#include <vector>

namespace {

constexpr int kMaxBodyLines = bounds::kBoardMessageLines;

// A length byte, then that many bytes of text (cut at its NUL).
std::string CountedText(ReceivedPacket& packet, int* offset)
{
    uint8_t length = 0;
    PacketGetByte(packet, offset, &length);
    const uint8_t* bytes = nullptr;
    // The read covers the full counted length even when the text is shorter: a length of 4 over
    // "abc" and a NUL gives "abc". Without a NUL, find returns npos and substr keeps everything.
    const int n = PacketGetPointer(packet, offset, &bytes, length);
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    return text.substr(0, text.find('\0'));
}

CBBGump* BoardWindow(CObj* board)
{
    if (!board || !board->IsContainer())
        return nullptr;
    CGump* w = static_cast<CContainerObj*>(board)->containerWindow;
    // The order matters: w is not dereferenced until IsLive has accepted it, and the cast relies
    // on IsBBGump.
    return w && CGumpManager::IsLive(w) && w->IsBBGump() ? static_cast<CBBGump*>(w) : nullptr;
}

} // namespace

void HandleBulletinBoardPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint8_t action = 0;
    uint32_t boardSerial = 0;
    PacketGetByte(packet, &offset, &action);
    PacketGetLong(packet, &offset, &boardSerial);
    if (PacketDropped(packet, "HandleBulletinBoardPacket"))
        return;
    if (action == 0) {
        char name[31] = {};
        PacketGetText(packet, &offset, 30, name, sizeof name);
        if (PacketDropped(packet, "HandleBulletinBoardPacket"))
            return;
        CObj* board = CObjectManager::FindObject(boardSerial);
        if (!board || !board->IsContainer())
            return;
        if (CBBGump* open = BoardWindow(board)) {
            open->BringToFront(0);
            open->ClampToScreen();
            return;
        }
        // The container keeps the one window it has: a second would stay
        // open, owned by the container, after the container went.
        if (CGump* other = static_cast<CContainerObj*>(board)->containerWindow; other && CGumpManager::IsLive(other)) {
            KSReport::warning("HandleBulletinBoardPacket: 0x%08x is open in another window; no board opened.\n",
                              boardSerial);
            return;
        }
        auto* w = new CBBGump(static_cast<CContainerObj*>(board), name);
        // Stored so that the next open packet for this serial finds the window through BoardWindow
        // and only raises it.
        static_cast<CContainerObj*>(board)->containerWindow = w;
        w->AddGump(nullptr);
        return;
    }
    if (action != 1 && action != 2)
        return;
    uint32_t messageSerial = 0, parentSerial = 0;
    PacketGetLong(packet, &offset, &messageSerial);
    // Only action 1 carries a parent serial; reading it for action 2 would shift the three texts
    // by four bytes.
    if (action == 1)
        PacketGetLong(packet, &offset, &parentSerial);
    const std::string author = CountedText(packet, &offset);
    const std::string subject = CountedText(packet, &offset);
    const std::string time = CountedText(packet, &offset);
    if (PacketDropped(packet, "HandleBulletinBoardPacket"))
        return;
    CObj* message = CObjectManager::FindObject(messageSerial);
    if (!message || !message->IsDynamic())
        return;
    if (action == 1) {
        CBBGump* board = BoardWindow(CObjectManager::FindObject(boardSerial));
        if (!board)
            return;
        // A parent that is zero, unknown or not dynamic does not stop the line; it is added with a
        // null parent.
        CObj* parent = parentSerial ? CObjectManager::FindObject(parentSerial) : nullptr;
        board->AddLine(static_cast<CDynamicObj*>(message), parent && parent->IsDynamic() ? static_cast<CDynamicObj*>(parent) : nullptr,
                       author.c_str(), subject.c_str(), time.c_str());
        return;
    }
    uint16_t value1 = 0, value2 = 0;
    uint8_t pairs = 0, lineCount = 0;
    PacketGetShort(packet, &offset, &value1);
    PacketGetShort(packet, &offset, &value2);
    PacketGetByte(packet, &offset, &pairs);
    // The pairs are read to bring the offset to the line count: 3 pairs move it by 12 bytes.
    for (int i = 0; i < pairs; ++i) {
        uint16_t a = 0, b = 0;
        PacketGetShort(packet, &offset, &a);
        PacketGetShort(packet, &offset, &b);
    }
    PacketGetByte(packet, &offset, &lineCount);
    std::vector<std::string> lines;
    for (int i = 0; i < lineCount && !PacketIsBad(packet); ++i) {
        std::string line = CountedText(packet, &offset);
        // Lines beyond the limit are still read, so a long message is shortened rather than
        // refused, and running out of data is still noticed.
        if (static_cast<int>(lines.size()) < kMaxBodyLines)
            lines.push_back(std::move(line));
    }
    if (PacketDropped(packet, "HandleBulletinBoardPacket"))
        return;
    CBBGump* board = CBBGump::requestBoard.Get();
    auto* w = new CBBMsgGump(static_cast<CDynamicObj*>(message), board, CBBGump::requestParent, author.c_str(),
                             subject.c_str(), time.c_str(), 0);
    w->boardSerial = boardSerial; // the message's own board, its window open or not
    CBBGump::requestPending = 0;
    for (const std::string& l : lines)
        w->AddBodyLine(l.c_str());
    w->MarkBody();
    w->AddGump(nullptr);
}

void RegisterBoardPacketHandler() { RegisterPacketHandler(0x71, HandleBulletinBoardPacket); }
