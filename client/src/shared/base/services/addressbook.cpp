/*
 * Lists the entries of AddressStore as clickable rows in a page and turns the page's buttons into
 * compose, delete and edit actions. The list box rebuilds its rows when it redraws, and a click on
 * a row stores its index in the box's selected field, which the page reads back for each command.
 * Delete and edit first open a second page that carries the command, and HandlePageCommand then
 * changes the store and sends page lines. The current page is registered in
 * CGumpManager::addressBookGump.
 */
#include "services/addressbook.h"

#include "gumps/gumpmgr.h"
#include "gumps/htmldoc.h"
#include "core/unavailable.h"
#include "unicode/unitext.h"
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
    : MessengerRowGump(box_, "address row"), box(box_), index(index_), label(label_)
{
}

void AddressRowGump::Place(const Rect& row, bool selected)
{
    WindowBitmap* bmp = PlaceRow(row, "address row frame0");
    if (!bmp)
        return;
    // The fill overwrites each pixel of the row's bitmap, so it has to come before the text.
    if (selected)
        Fill(bmp, GetGumpPixel(3504, 0, 0));
    RenderRowText(bmp, label, 439, 0, 0, width, height);
    // Inverted last, so that the fill and the text drawn over it change together.
    if (selected)
        InvertGumpRect(this, Rect{0, 0, width, height});
}

void AddressRowGump::OnLButtonDown(int, int)
{
    if (!CGumpManager::IsLive(box))
        return;
    box->selected = index;
    // Redraw deletes the rows and builds new ones, so nothing of this row may be used after the
    // call.
    box->Redraw();
}

AddressListBox::AddressListBox(HTMLGump* page_) : MessengerListBox(page_, "address list box") {}

void AddressListBox::SetRect(const Rect& r)
{
    PlaceBox(r);
    Redraw();
}

void AddressListBox::Redraw()
{
    WindowBitmap* bmp = AllocFrame(0, width, height, "address list box frame0");
    if (!bmp)
        return;
    DrawFrame(WindowBitmapSurface(bmp));
    // The old rows must go first, as BuildRows makes a new gump for each entry in view and would
    // stack a second set on them.
    DeleteRows();
    BuildRows();
}

void AddressListBox::BuildRows()
{
    // Held through the whole loop, because the count and the record pointers from At are valid
    // only while the store does not change.
    const std::lock_guard<std::recursive_mutex> guard(MessageStore::lock);
    const int count = AddressStore::Count();
    for (int i = 0; i < count; ++i) {
        const int ry = inner.top + i * kRowHeight - scrollOffset;
        // A row must fit wholly inside the box. With inner.top 10, a row height of 20 and a scroll
        // offset of 30, entry 1 would start at 0 and is skipped, while entry 2 starts at 20.
        if (ry < inner.top || ry + kRowHeight > inner.bottom)
            continue;
        const AddressRecord* a = AddressStore::At(i);
        std::u16string label = a->name;
        if (!a->description.empty() && !a->group)
            label += u" (" + a->description + u")";
        auto* row = new AddressRowGump(this, i, label);
        row->Place({inner.left, ry, inner.right, ry + kRowHeight}, i == selected);
    }
    // Takes the count of all entries, not of the rows made, so entries scrolled out of view still
    // count.
    SetContentLines(count);
}

// ---------------------------------------------------------------- the page

AddressBookGump::AddressBookGump(CGump*, int x_, int y_, int width_, int height_)
{
    name = "address book";
    // The old page goes before the pointer is overwritten; its destructor clears the pointer only
    // while it still points to itself.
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
    // Without a list or a selection the index is -1, and each case tests the record before using
    // it.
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
            // The offsets are half of 260 and 190, which centres the question: at width 400 it
            // starts at x 70. Nothing is removed until kDeleteCard comes back to
            // HandlePageCommand.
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
        // The line is built from the record before Remove, after which the pointer must not be
        // used.
        SendGmsPageLine(5, AddressLine(a->address, a->name, a->description).c_str());
        AddressStore::Remove(index);
        // The old index would now name another entry or none.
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
    // Every button is switched on first, then the ones that depend on the selection are narrowed.
    // Sending also needs that no compose page is open.
    for (int n = 0; n < kButtons; ++n)
        EnableButton(n, true);
    EnableButton(kSend, a && !CGumpManager::composeMessageGump);
    EnableButton(kDeleteCard, a && !a->group);
    EnableButton(kEditDescription, a && !a->group);
}
