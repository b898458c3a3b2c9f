/*
 * Assembles a patch file from records gathered by chained calls. The count, the 20-byte records
 * and the payloads are written in that order, with a running position giving each placed record
 * its offset. Raw records and a set count go out unchecked, so a file can contradict itself.
 */
#include "support/verdata_writer.h"

#include "support/mul_writer.h"

namespace kstest {

VerdataWriter& VerdataWriter::add(int32_t fileId, int32_t key, const std::vector<uint8_t>& bytes, int32_t extra)
{
    // The offset 0 only holds the place: the real one depends on the final number of records, so
    // bytes() works it out.
    m_records.push_back({fileId, key, 0, static_cast<int32_t>(bytes.size()), extra, true, bytes});
    return *this;
}

VerdataWriter& VerdataWriter::raw(int32_t fileId, int32_t key, int32_t offset, int32_t length, int32_t extra)
{
    m_records.push_back({fileId, key, offset, length, extra, false, {}});
    return *this;
}

VerdataWriter& VerdataWriter::count(int32_t n)
{
    m_count = n;
    return *this;
}

std::vector<uint8_t> VerdataWriter::bytes() const
{
    std::vector<uint8_t> out;
    PutLE32(out, static_cast<uint32_t>(m_count.value_or(static_cast<int32_t>(m_records.size()))));
    // Payloads start behind the count and the records: at 4 + 2 x 20 = 44 for two. This uses the
    // real number of records, even when count() has set another to be written.
    int32_t at = 4 + 20 * static_cast<int32_t>(m_records.size());
    for (const Record& r : m_records) {
        PutLE32(out, static_cast<uint32_t>(r.fileId));
        PutLE32(out, static_cast<uint32_t>(r.key));
        PutLE32(out, static_cast<uint32_t>(r.placed ? at : r.offset));
        PutLE32(out, static_cast<uint32_t>(r.length));
        PutLE32(out, static_cast<uint32_t>(r.extra));
        // A raw record has no payload and must not move the position of those after it.
        if (r.placed)
            at += static_cast<int32_t>(r.payload.size());
    }
    for (const Record& r : m_records)
        out.insert(out.end(), r.payload.begin(), r.payload.end());
    return out;
}

std::vector<uint8_t> FontPatchBytes(const std::vector<FontPatchGlyphSpec>& glyphs)
{
    std::vector<uint8_t> out;
    for (const FontPatchGlyphSpec& g : glyphs) {
        out.push_back(g.width);
        out.push_back(g.height);
        out.push_back(g.descent);
        // A glyph of 2 x 3 takes 3 + 6 x 2 = 15 bytes; one without width or height is just its
        // three size bytes.
        for (int i = 0; i < g.width * g.height; ++i)
            PutLE16(out, g.pixel);
    }
    return out;
}

} // namespace kstest
