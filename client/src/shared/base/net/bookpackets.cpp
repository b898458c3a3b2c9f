/*
 * Opens book windows and fills their pages from the server. A header packet creates the window, or
 * only renews title and author when one is already open; a pages packet finds that window through
 * its owner object, so it has no effect before the header. Page numbers count from 1 and become
 * storage indexes according to fullMode: relative to the start of the book, or to the page now
 * shown.
 */
#include "net/bookpackets.h"

#include "gumps/gumpmgr.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "report/report.h"
#include "windows/book.h"
#include "world/objects.h"
#include "world/objmgr.h"

#include <string>
#include <vector>

namespace {

// Gives the first live match among the object's windows; spellbooks are left out because the
// result is cast to CBookGump.
CBookGump* OpenBookOf(CObj* book)
{
    for (CGump* g : GumpsOwnedBy(book))
        if (CGumpManager::IsLive(g) && g->IsBookGump() && !g->IsSpellbookGump())
            return static_cast<CBookGump*>(g);
    return nullptr;
}

} // namespace

// 0x93: serial, writable flag, a byte, page count, 60-byte title, 30-byte author.
void HandleBookHeaderPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint8_t full = 0, writable = 0;
    uint16_t count = 0;
    char title[61] = {}, author[31] = {};
    PacketGetLong(packet, &offset, &serial);
    PacketGetByte(packet, &offset, &full);
    PacketGetByte(packet, &offset, &writable);
    PacketGetShort(packet, &offset, &count);
    PacketGetText(packet, &offset, 60, title, sizeof title);
    PacketGetText(packet, &offset, 30, author, sizeof author);
    if (PacketDropped(packet, "HandleBookHeaderPacket"))
        return;
    // Tested before the lookup, so an oversized count never reaches a CBookGump; a count equal to
    // kMaxPages passes.
    if (count > CBookGump::kMaxPages) {
        KSReport::error("HandleBookHeaderPacket: book 0x%08x has %u pages, more than %d; refused.\n", serial, count,
                        CBookGump::kMaxPages);
        return;
    }
    CObj* o = CObjectManager::FindObject(serial);
    if (!o || !o->IsDynamic())
        return;
    if (CBookGump* open = OpenBookOf(o)) {
        open->SetHeader(title, author);
        return;
    }
    // The first flag: the client holds every page (else it asks for each
    // spread it shows); the second: the book can be written in.
    auto* book = new CBookGump(0, 0, CBookGump::kArt, static_cast<CDynamicObj*>(o), title, author, count, full,
                               writable);
    book->AddGump(nullptr);
}

// 0x66: serial, page count, then per page its number, line count and lines.
void HandleBookPagesPacket(ReceivedPacket& packet)
{
    int offset = 0;
    uint32_t serial = 0;
    uint16_t count = 0;
    PacketGetLong(packet, &offset, &serial);
    PacketGetShort(packet, &offset, &count);
    if (PacketDropped(packet, "HandleBookPagesPacket"))
        return;
    CObj* o = CObjectManager::FindObject(serial);
    CBookGump* book = o ? OpenBookOf(o) : nullptr;
    if (!book)
        return;
    // Kept across the pages of one packet: a page whose number sets no index below is stored at
    // the index last used, or at 0 if none was set.
    int index = 0;
    for (int i = 0; i < count; ++i) {
        uint16_t number = 0, lineCount = 0;
        PacketGetShort(packet, &offset, &number);
        PacketGetShort(packet, &offset, &lineCount);
        std::vector<std::string> lines;
        for (int l = 0; l < lineCount; ++l) {
            char line[BookPage::kLineLength] = {};
            // lineCount can claim up to 65535 lines, so the loop ends as soon as the data does.
            // That page is then given up before StorePage, while pages stored earlier in the
            // packet stay.
            if (PacketRemaining(packet, offset) <= 0) {
                PacketMarkBad(packet);
                break;
            }
            PacketGetText(packet, &offset, kTextToNul, line, sizeof line);
            if (PacketIsBad(packet))
                break;
            lines.emplace_back(line);
        }
        if (PacketDropped(packet, "HandleBookPagesPacket"))
            return;
        if (lines.size() > BookPage::kLines)
            KSReport::warning("HandleBookPagesPacket: page %u of 0x%08x has %zu lines; the first %d are kept.\n",
                              number, serial, lines.size(), BookPage::kLines);
        if (number > book->pageCount) {
            KSReport::warning("HandleBookPagesPacket: page %u of 0x%08x is past its %d pages; refused.\n", number,
                              serial, book->pageCount);
            // The page's lines are already read, so the offset stands at the next page.
            continue;
        }
        // In full mode number 5 goes to index 4. Otherwise, with page 3 shown, number 4 goes to
        // index 1.
        if (book->fullMode) {
            if (number != 0)
                index = number - 1;
        } else if (number != 0 && number >= book->page) {
            index = number - book->page;
        }
        book->StorePage(index, lines);
        // In full mode only the shown page and the one after it need a redraw.
        if (!book->fullMode || number == book->page || number == book->page + 1)
            book->MarkRedraw();
    }
}

void RegisterBookPacketHandlers()
{
    RegisterPacketHandler(0x93, HandleBookHeaderPacket);
    RegisterPacketHandler(0x66, HandleBookPagesPacket);
}
