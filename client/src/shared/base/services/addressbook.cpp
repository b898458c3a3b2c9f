#include "services/addressbook.h"

#include "gumps/gumpmgr.h"
#include "gumps/htmldoc.h"
#include "platform/unavailable.h"
#include "platform/unitext.h"
#include "render/gumpart.h"
#include "render/rle.h"
#include "render/surface.h"
#include "services/compose.h"
#include "services/gmslinks.h"
#include "services/messagelist.h"
#include "services/messenger.h"
#include "services/webpage.h"

#include <algorithm>
#include <mutex>

namespace {


void Fill(WindowBitmap* bmp, uint16_t colour)
{
    if (bmp)
        std::fill(WindowBitmapPixels(bmp), WindowBitmapPixels(bmp) + static_cast<size_t>(bmp->width) * bmp->height,
                  colour);
}

} // namespace

AddressRowGump::AddressRowGump(AddressListBox* box_, int index_, const std::u16string& label_)
    : ChatGumpBase(0, 0, nullptr, nullptr, 1, 1, 1), box(box_), index(index_), label(label_)
{
    name = "address row";
    AddGump(box_);
}

void AddressRowGump::Place(const Rect& row, bool selected)
{
    x = row.left;
    y = row.top;
    width = stride = std::max(row.right - row.left, 1);
    height = std::max(row.bottom - row.top, 1);
    WindowBitmap* bmp = AllocFrame(0, width, height, "address row frame0");
    if (!bmp)
        return;
    if (selected)
        Fill(bmp, GetGumpPixel(3504, 0, 0));
    std::vector<uint16_t> buf(static_cast<size_t>(width) * height, 0);
    HTMLDocument doc(label.c_str(), 439, 1);
    doc.Render(buf.data(), width, height, nullptr, 0, -1, -1, false);
    uint16_t* px = WindowBitmapPixels(bmp);
    for (size_t i = 0; i < buf.size(); ++i)
        if (buf[i])
            px[i] = buf[i];
    if (selected)
        InvertGumpRect(this, Rect{0, 0, width, height});
}

void AddressRowGump::OnLButtonDown(int, int)
{
    if (!CGumpManager::IsLive(box))
        return;
    box->selected = index;
    box->Redraw();
}

AddressListBox::AddressListBox(HTMLGump* page_) : ChatGumpBase(0, 0, nullptr, nullptr, 1, 1, 1), page(page_)
{
    name = "address list box";
    AddGump(page_);
    scrollBar = new ChatScrollBar(this);
}

void AddressListBox::SetRect(const Rect& r)
{
    x = r.left;
    y = r.top;
    width = stride = std::max(r.right - r.left, 1);
    height = std::max(r.bottom - r.top, 1);
    const int barW = scrollBar ? scrollBar->width : 0;
    inner = {PageArtWidth(3500), PageArtHeight(3500), width - PageArtWidth(3502) - barW, height - PageArtHeight(3506)};
    if (scrollBar)
        scrollBar->Resize({inner.right, inner.top, inner.bottom - inner.top});
    Redraw();
}

void AddressListBox::Redraw()
{
    WindowBitmap* bmp = AllocFrame(0, width, height, "address list box frame0");
    if (!bmp)
        return;
    const Surface s = WindowBitmapSurface(bmp);
    const int ew = std::max(PageArtWidth(3504), 1), eh = std::max(PageArtHeight(3504), 1);
    for (int yy = 0; yy < height; yy += eh)
        for (int xx = 0; xx < width; xx += ew)
            DrawGumpClipped(SpanCopy, 3504, Rect{0, 0, width, height}, xx, yy, s);
    for (CGump* c = firstChild; c;) {
        CGump* n = c->next;
        if (c != scrollBar)
            delete c;
        c = n;
    }
    BuildRows();
}

void AddressListBox::BuildRows()
{
    const std::lock_guard<std::recursive_mutex> guard(MessageStore::lock);
    const int count = AddressStore::Count();
    for (int i = 0; i < count; ++i) {
        const int ry = inner.top + i * kRowHeight - scrollOffset;
        if (ry < inner.top || ry + kRowHeight > inner.bottom)
            continue;
        const AddressRecord* a = AddressStore::At(i);
        std::u16string label = a->name;
        if (!a->description.empty() && !a->group)
            label += u" (" + a->description + u")";
        auto* row = new AddressRowGump(this, i, label);
        row->Place({inner.left, ry, inner.right, ry + kRowHeight}, i == selected);
    }
    int h = kRowHeight * count + inner.top - inner.bottom + kRowHeight;
    h = (h + kRowHeight - 1) / kRowHeight * kRowHeight;
    contentHeight = h > 0 ? h : 1;
}

void AddressListBox::OnScrollBarMoved(int position, int extent, CGump*)
{
    if (extent <= 0)
        return;
    scrollOffset = static_cast<int>(static_cast<long long>(position) * contentHeight / extent);
    scrollOffset = std::clamp(scrollOffset / kRowHeight * kRowHeight, 0, contentHeight);
    if (scrollBar)
        scrollBar->SetPosition(scrollOffset, contentHeight);
    Redraw();
}

void AddressListBox::OnScrollStep(int direction, CGump*)
{
    scrollOffset = std::clamp(scrollOffset + (direction ? kRowHeight : -kRowHeight), 0, contentHeight);
    if (scrollBar)
        scrollBar->SetPosition(scrollOffset, contentHeight);
    Redraw();
}

void AddressListBox::OnLButtonDown(int px, int py) { ForwardLButtonDownToParent(this, px, py); }

void AddressListBox::HandleKey(int key)
{
    if (key == 27 && CGumpManager::focusGump == this)
        CGumpManager::KillFocusGump();
}

// ---------------------------------------------------------------- the page

AddressBookGump::AddressBookGump(CGump*, int x_, int y_, int width_, int height_)
{
    name = "address book";
    if (CGumpManager::addressBookGump && CGumpManager::IsLive(CGumpManager::addressBookGump))
        delete CGumpManager::addressBookGump;
    CGumpManager::addressBookGump = this;
    MakeMinimizedFrame();
    title = u"Addresses";
    addressList = new AddressListBox(this);
    AddCommandButton(kClose, 0);
    AddCommandButton(kResize, 0);
    AddCommandButton(kSend, 1);
    AddCommandButton(kDeleteCard, 2);
    AddCommandButton(kEditDescription, 5);
    minWidth = 400;
    minHeight = 400;
    x = x_;
    y = y_;
    Resize(width_, height_);
    AddGump(nullptr);
}

AddressBookGump::~AddressBookGump()
{
    if (CGumpManager::addressBookGump == this)
        CGumpManager::addressBookGump = nullptr;
}

void AddressBookGump::LayoutList(const Rect& r)
{
    if (addressList)
        addressList->SetRect(r);
}

void AddressBookGump::HandleButtonPress(CGump* button)
{
    const int index = addressList ? addressList->selected : -1;
    const AddressRecord* a = AddressStore::At(index);
    switch (PageCommandOf(button)) {
    case kSend:
        if (a)
            new ComposeMessageGump(this, 5, 5, width, height, index, -1, -1);
        break;
    case kDeleteCard:
        if (a) {
            std::u16string text = u"This will permanently delete the greeting card you gave " + a->name;
            if (!a->description.empty())
                text += u" (" + a->description + u")";
            text += u". Are you sure you want to do this?";
            new QuestionPageGump(this, width / 2 - 130, height / 2 - 95, 260, 190, kDeleteCard, text.c_str());
        }
        break;
    case kEditDescription:
        if (a)
            new EditDescriptionGump(this, width / 2 - 125, height / 2 - 75, 250, 150, kEditDescription,
                                    a->name.c_str(), a->description.c_str());
        break;
    default: break;
    }
}

int AddressBookGump::HandlePageCommand(int command, const char16_t* text, int)
{
    const int index = addressList ? addressList->selected : -1;
    AddressRecord* a = AddressStore::At(index);
    if (a && command == kDeleteCard) {
        SendGmsPageLine(5, AddressLine(a->address, a->name, a->description).c_str());
        AddressStore::Remove(index);
        addressList->selected = -1;
        SendGmsPageLine(9, u"");
    } else if (a && command == kEditDescription) {
        std::u16string d = text ? text : u"";
        if (d.size() > kMaxText - 1)
            d.resize(kMaxText - 1);
        a->description = d;
        const std::u16string line = u"<" + UnicodeWiden(std::to_string(MessengerUserNumber())) + u"@" +
                                    MessengerMailDomain() + u"> " + AddressLine(a->address, a->name, a->description);
        SendGmsPageLine(3, line.c_str());
    }
    Resize(width, height);
    return 1;
}

void AddressBookGump::UpdateButtonStates()
{
    const AddressRecord* a = AddressStore::At(addressList ? addressList->selected : -1);
    for (int n = 0; n < kButtons; ++n)
        EnableButton(n, true);
    EnableButton(kSend, a && !CGumpManager::composeMessageGump);
    EnableButton(kDeleteCard, a && !a->group);
    EnableButton(kEditDescription, a && !a->group);
}
