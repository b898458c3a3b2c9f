/*
 * Keeps the conferences in a list plus an index from name to list position; Append and Remove
 * change both together, so Find needs no walk.
 */
#include "services/conferences.h"

#include "core/bounds.h"

namespace {

BoundTally g_conferenceTally("ConferenceList::Append", "chat conferences", BoundTally::Past::Refused);

} // namespace

ConferenceList::ConferenceList(std::u16string firstItem)
    : m_byName(16, std::hash<std::u16string_view>(), CountedEqual{&m_compares})
{
    m_items.emplace_back(std::move(firstItem), std::u16string());
}

ConferenceList::Item* ConferenceList::Find(const std::u16string& name)
{
    const auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : &*it->second;
}

bool ConferenceList::Append(const std::u16string& name, std::u16string commandLine)
{
    // Item 0 from the constructor is not counted and is not in the index for Remove to find, so
    // the size is at least 1 and the subtraction cannot wrap.
    if (m_items.size() - 1 >= bounds::kChatConferences) {
        g_conferenceTally.Crossed(static_cast<long long>(bounds::kChatConferences));
        return false;
    }
    g_conferenceTally.Held();
    const auto item = m_items.emplace(m_items.end(), name, std::move(commandLine));
    // The key views the list item's own string, not the caller's; list nodes do not move, so it
    // stays valid.
    m_byName.emplace(item->first, item);
    return true;
}

void ConferenceList::Remove(const std::u16string& name)
{
    const auto it = m_byName.find(name);
    if (it == m_byName.end())
        return;
    const auto item = it->second;
    m_byName.erase(it); // the key views the item's name: it goes first
    m_items.erase(item);
}
