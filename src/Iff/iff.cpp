/*
 * Moves a cursor through a nested IFF image: entering a block checks its length against its parent
 * and pushes it on a stack, and leaving pops it and puts the cursor behind it. The checks measure
 * the room left through limit(), which is the end of the innermost block, or of the image at depth
 * 0. The typed reads need at least one entered block and move the cursor only when their data is
 * there. Failed entries, exits and reads go through reportProblem(), where m_fatalReports chooses
 * between fatal and error level.
 */
#include "Iff/iff.h"

#include "os/byte_order.h"
#include "report/report.h"

#include <cstring>

#ifdef __FILE_NAME__
#define KS_IFF_SOURCE __FILE_NAME__
#else
#define KS_IFF_SOURCE "iff.cpp"
#endif

namespace {

// A tag as 4 printable characters; other bytes show as '?', so no control
// byte from a file reaches the log.
void appendTag(std::string& out, IffTag tag)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        // Goes from the most significant byte down, so 0x464F524D comes out as FORM.
        char c = static_cast<char>((tag >> shift) & 0xFF);
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
}

std::string tagText(IffTag tag)
{
    std::string s;
    appendTag(s, tag);
    return s;
}

} // namespace

// A null image gives null pointers whatever the size, so bytesLeft() is 0 and nothing can be
// entered. The stack gets its slots up front: enter() writes to m_stack[m_depth] by index and
// compares the depth with m_stackCapacity, which must match the vector's size.
Iff::Iff(const void* image, size_t size)
    : m_data(static_cast<const uint8_t*>(image)),
      m_end(image ? static_cast<const uint8_t*>(image) + size : nullptr),
      m_current(m_data),
      m_stack(static_cast<size_t>(kInitialStackCapacity))
{
}

Iff::~Iff()
{
    m_stack.clear();
    m_fileName.clear();
    m_data = m_end = m_current = nullptr;
    m_depth = 0;
    m_stackCapacity = 0;
    m_lastFormLength = m_lastChunkLength = 0;
}

void Iff::setFileName(const char* name) { m_fileName = name ? name : ""; }

const uint8_t* Iff::limit() const { return m_depth > 0 ? blockEnd(m_stack[size_t(m_depth - 1)]) : m_end; }

// Four zero bytes in the image also give 0, so a caller cannot tell them from too little data.
IffTag Iff::peekTag() const { return bytesLeft() >= 4 ? os::ReadBE32(m_current) : 0; }

bool Iff::isForm(IffTag type) const
{
    if (!m_current) {
        if (m_fatalReports)
            KSReport::fatal("FILE:%s, Function:Iff::isForm: no current data!\n", KS_IFF_SOURCE);
        KSReport::error("FILE:%s, Function:Iff::isForm: no current data!\n", KS_IFF_SOURCE);
        return false;
    }
    size_t left = bytesLeft();
    if (left < 4 || os::ReadBE32(m_current) != IffTagOf("FORM"))
        return false;
    // For type 0 the first 4 bytes are enough; a FORM cut off before its type passes here and is
    // refused by enter().
    return type == 0 || (left >= 12 && os::ReadBE32(m_current + 8) == type);
}

bool Iff::isChunk(IffTag tag) const { return tag != 0 && peekTag() == tag; }

bool Iff::enterForm(IffTag type) { return enter(type, true, "bool Iff::enterForm (IffTag tag)"); }

bool Iff::enterChunk(IffTag tag) { return enter(tag, false, "bool Iff::enterChunk (IffTag tag)"); }

bool Iff::enter(IffTag tag, bool form, const char* function)
{
    if (!(form ? isForm(tag) : isChunk(tag))) {
        std::string msg = form ? "Cannot enter FORM '" : "Cannot enter CHUNK '";
        msg += tagText(tag) + "'";
        reportProblem(function, msg.c_str(), true);
        return false;
    }
    const size_t header = form ? 12 : 8;
    const size_t left = bytesLeft();
    // The tests above may have seen only 4 bytes, so the whole header must be there before the
    // length at offset 4 or the type at offset 8 is read.
    if (left < header) {
        reportProblem(function, "Block header runs past the end of its parent.", true);
        return false;
    }
    const uint32_t length = os::ReadBE32(m_current + 4);
    // The length counts the type. With less than 4 the cursor, set 12 bytes on, would stand past
    // the block's own end.
    if (form && length < 4) {
        std::string msg = "FORM length " + std::to_string(length) + " cannot hold its type.";
        reportProblem(function, msg.c_str(), true);
        return false;
    }
    // left is at least 8 here, so the subtraction cannot wrap. With 20 bytes left a length of 12
    // just fits and 13 is refused.
    if (length > left - 8) {
        std::string msg = "Block length " + std::to_string(length) + " runs past the end of its parent (" +
                          std::to_string(left - 8) + " bytes left).";
        reportProblem(function, msg.c_str(), true);
        return false;
    }
    if (m_depth == m_stackCapacity) {
        // Tested before doubling, so the signed capacity cannot overflow. The first growth, from
        // 64 to 128, comes with the 65th nested block.
        if (m_stackCapacity > INT32_MAX / 2) {
            reportProblem(function, "Block stack is full.", true);
            return false;
        }
        m_stackCapacity *= 2;
        m_stack.resize(static_cast<size_t>(m_stackCapacity));
    }
    Block& b = m_stack[size_t(m_depth)];
    b.start = m_current;
    b.length = length;
    // A FORM is remembered by its type, so the path in a report reads like /DATA/LANG/INFO.
    b.tag = form ? os::ReadBE32(m_current + 8) : tag;
    ++m_depth;
    if (form)
        m_lastFormLength = length;
    else
        m_lastChunkLength = length;
    m_current += header;
    return true;
}

bool Iff::exitChunk(IffTag tag, bool check) { return leave(tag, check, false, "bool Iff::exitChunk (IffTag tag)"); }

bool Iff::exitForm(IffTag tag) { return leave(tag, false, true, "bool Iff::exitForm (IffTag tag)"); }

bool Iff::leave(IffTag tag, bool check, bool form, const char* function)
{
    if (m_depth <= 0) {
        std::string msg = form ? "depth <= 0. Cannot exit FORM" : "depth <= 0. Cannot exit CHUNK";
        if (tag != 0)
            msg += " '" + tagText(tag) + "'";
        reportProblem(function, msg.c_str(), true);
        return false;
    }
    // A copy, because the slot is reset below while the block's end and length are still needed.
    const Block b = m_stack[size_t(m_depth - 1)];
    bool clean = true;
    if (check && m_current != blockEnd(b)) {
        reportProblem(function, "extra data in CHUNK", true);
        clean = false;
    }
    m_stack[size_t(m_depth - 1)] = Block{};
    --m_depth;
    // Past the pad byte of an odd block, unless its parent (or the image)
    // ends right after the block.
    const uint8_t* next = blockEnd(b);
    // The depth has already dropped, so limit() is the parent's end here. A block of length 5 at
    // offset 12 ends at 25; the cursor goes to 26 if the parent reaches beyond 25 and stays at 25
    // otherwise.
    if ((b.length & 1) && next < limit())
        ++next;
    m_current = next;
    return clean;
}

bool Iff::atEndOfBlock() const { return m_depth > 0 && m_current >= limit(); }

uint32_t Iff::charsLeft() const
{
    if (m_depth <= 0) {
        reportProblem("unsigned int Iff::charsLeft (void)", "depth <= 0", true);
        return 0;
    }
    return static_cast<uint32_t>(bytesLeft()); // a block holds at most 2^32 - 1 bytes
}

bool Iff::readString(char* out, size_t capacity)
{
    if (out && capacity > 0)
        out[0] = 0;
    if (m_depth <= 0) {
        reportProblem("unsigned int Iff::charsLeft (void)", "depth <= 0", true);
        return false;
    }
    const size_t left = bytesLeft();
    if (left < 4) {
        reportProblem("void Iff::readString", "At end of CHUNK. Not enough data ?", true);
        return false;
    }
    // The search covers only the rest of the block, so a missing terminator cannot run into the
    // next one. The cursor has not moved yet and stays in place on failure.
    const void* zero = std::memchr(m_current, 0, left);
    if (!zero) {
        reportProblem("void Iff::readString", "String is not terminated inside its block.", true);
        return false;
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - m_current);
    bool whole = true;
    if (!out || capacity == 0) {
        reportProblem("void Iff::readString", "No room for the string.", false);
        whole = false;
    } else if (length >= capacity) {
        // With a capacity of 4, "hello" becomes "hel" and a terminator, yet the cursor below still
        // moves 6 bytes, so the next read starts at the next field.
        std::memcpy(out, m_current, capacity - 1);
        out[capacity - 1] = 0;
        std::string msg = "String of " + std::to_string(length) + " characters cut to " +
                          std::to_string(capacity - 1) + ".";
        reportProblem("void Iff::readString", msg.c_str(), false);
        whole = false;
    } else {
        std::memcpy(out, m_current, length + 1);
    }
    m_current += length + 1;
    return whole;
}

// A failed read gives 0, just like a stored 0; a caller that must tell them apart asks charsLeft()
// first.
int32_t Iff::readInt32(bool bigEndian)
{
    if (m_depth <= 0) {
        reportProblem("unsigned int Iff::charsLeft (void)", "depth <= 0", true);
        return 0;
    }
    if (bytesLeft() < 4) {
        reportProblem("int Iff::readInt32", "At end of CHUNK. Not enough data ?", true);
        return 0;
    }
    const uint32_t v = bigEndian ? os::ReadBE32(m_current) : os::ReadLE32(m_current);
    m_current += 4;
    return static_cast<int32_t>(v);
}

void Iff::reportProblem(const char* function, const char* message, bool fatal) const
{
    std::string text = "File:" + m_fileName + ", Path:";
    for (int32_t i = 0; i < m_depth; ++i) {
        text += '/';
        appendTag(text, m_stack[size_t(i)].tag);
    }
    text += ": ";
    text += message ? message : "";
    // The bytes actually there, even past the innermost block's end.
    text += " Tag at current position = '";
    for (size_t i = 0; i < 4; ++i) {
        char c = (m_current && i < size_t(m_end - m_current)) ? static_cast<char>(m_current[i]) : '?';
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    text += "'.";
    if (!function)
        function = "";
    // A problem not marked fatal stays a warning whatever m_fatalReports says.
    if (!fatal)
        KSReport::warning("%s %s\n", function, text.c_str());
    else if (m_fatalReports)
        KSReport::fatal("%s %s\n", function, text.c_str());
    else
        KSReport::error("%s %s\n", function, text.c_str());
}
