/*
 * Keeps light shapes by id and produces the index and the shape data from the same ordered map.
 * Because both walks go up by id and skip the data of broken entries, the running offset in the
 * index matches where each shape's bytes land. Setting an id again replaces its earlier entry.
 */
#include "support/light_writer.h"

#include <cstddef>

namespace kstest {

// The values must number width * height: the index advances by that product while the data holds
// the values as given, so a mismatch would shift the offsets of all later shapes.
LightWriter& LightWriter::shape(int id, int width, int height, const std::vector<int8_t>& values)
{
    m_entries[id] = Entry{width, height, values, false};
    return *this;
}

LightWriter& LightWriter::flat(int id, int width, int height, int8_t value)
{
    return shape(id, width, height, std::vector<int8_t>(static_cast<std::size_t>(width) * height, value));
}

LightWriter& LightWriter::broken(int id, int width, int height)
{
    m_entries[id] = Entry{width, height, {}, true};
    return *this;
}

namespace {
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
} // namespace

std::vector<uint8_t> LightWriter::indexBytes() const
{
    std::vector<uint8_t> out;
    // One entry per id up to the highest, gaps included. With ids 0 (2 x 2) and 2 (3 x 1) there
    // are three: offset 0 length 4, the unset mark, then offset 4 length 3.
    const int count = m_entries.empty() ? 0 : m_entries.rbegin()->first + 1;
    uint32_t offset = 0;
    const uint32_t total = static_cast<uint32_t>(shapeBytes().size());
    for (int id = 0; id < count; ++id) {
        auto it = m_entries.find(id);
        if (it == m_entries.end()) {
            put32(out, 0xFFFFFFFFu);
            put32(out, 0);
            put16(out, 0);
            put16(out, 0);
            continue;
        }
        const Entry& e = it->second;
        const uint32_t size = static_cast<uint32_t>(e.width * e.height);
        // A broken entry starts exactly at the end of the shape data, so any length above 0
        // reaches past it. It adds nothing to the running offset, which leaves the shapes after it
        // in place.
        put32(out, e.broken ? total : offset);
        put32(out, size);
        put16(out, static_cast<uint16_t>(e.width));
        put16(out, static_cast<uint16_t>(e.height));
        if (!e.broken)
            offset += size;
    }
    return out;
}

std::vector<uint8_t> LightWriter::shapeBytes() const
{
    std::vector<uint8_t> out;
    for (const auto& [id, e] : m_entries)
        if (!e.broken)
            for (int8_t v : e.values)
                out.push_back(static_cast<uint8_t>(v));
    return out;
}

} // namespace kstest
