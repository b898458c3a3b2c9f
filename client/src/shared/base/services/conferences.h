#pragma once
// The chat window's conference menu: item 0 (it opens the new-conference
// dialog) first, then the conferences the server listed, in the order they
// came, each a name and the command line that joins it. The server adds and
// removes them by name: each is found through an index, so that neither
// costs more with more conferences listed.
#include <cstddef>
#include <iterator>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

class ConferenceList {
public:
    using Item = std::pair<std::u16string, std::u16string>; // name, command line

    explicit ConferenceList(std::u16string firstItem);
    ConferenceList(const ConferenceList&) = delete;
    ConferenceList& operator=(const ConferenceList&) = delete;

    // The listed conference of that name (never item 0), or null.
    Item* Find(const std::u16string& name);
    // A new conference at the end; false (and nothing added) once the
    // bound is reached. The name must not be listed yet.
    bool Append(const std::u16string& name, std::u16string commandLine);
    void Remove(const std::u16string& name);

    size_t size() const { return m_items.size(); }
    // The item at a menu position (walks the list: the menu and tests).
    const Item& operator[](size_t i) const { return *std::next(m_items.begin(), static_cast<std::ptrdiff_t>(i)); }
    std::list<Item>::const_iterator begin() const { return m_items.begin(); }
    std::list<Item>::const_iterator end() const { return m_items.end(); }

    // Names compared by the index since the list was made (tests observe
    // that a packet compares a few, however many are listed).
    long long NameCompares() const { return m_compares; }

private:
    struct CountedEqual {
        long long* count;
        bool operator()(std::u16string_view a, std::u16string_view b) const
        {
            ++*count;
            return a == b;
        }
    };

    long long m_compares = 0;
    std::list<Item> m_items;
    // Keyed by the names the list's items hold.
    std::unordered_map<std::u16string_view, std::list<Item>::iterator, std::hash<std::u16string_view>, CountedEqual>
        m_byName;
};
