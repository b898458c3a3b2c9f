#pragma once
// Walks an IFF image held whole in the caller's memory, without copying.
//
// A block is a 4-byte tag and a big-endian 32-bit length L, then L bytes; a
// FORM's first 4 bytes are its type. A block ends at its start + 8 + L and a
// block of odd length is followed by one pad byte. The reader keeps a current
// position and a stack of the blocks entered; every read stays inside the
// innermost block and every block entered inside its parent (or the image).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A tag: the first character in the most significant byte. 0 means "any"
// where an operation says so.
using IffTag = uint32_t;

constexpr IffTag IffTagOf(const char (&s)[5])
{
    return (IffTag(uint8_t(s[0])) << 24) | (IffTag(uint8_t(s[1])) << 16) | (IffTag(uint8_t(s[2])) << 8) |
           IffTag(uint8_t(s[3]));
}

class Iff {
public:
    // The image stays the caller's and must outlive the reader.
    Iff(const void* image, size_t size);
    ~Iff();
    Iff(const Iff&) = delete;
    Iff& operator=(const Iff&) = delete;

    // The name shown in problem reports.
    void setFileName(const char* name);
    const char* getFileName() const { return m_fileName.c_str(); }

    // Structural problems end the program (the default). Switched off, they
    // are logged at error level and the failing call returns false, 0 or an
    // empty string, leaving the position where it was.
    void setFatalReports(bool on) { m_fatalReports = on; }

    // The 4 bytes at the current position, or 0 when fewer than 4 bytes are
    // left in the innermost block (in the image at depth 0).
    IffTag peekTag() const;
    const uint8_t* getCurrent() const { return m_current; }

    // A FORM at the current position, of the given type or of any type for 0.
    bool isForm(IffTag type) const;
    // The tag at the current position; always false for 0.
    bool isChunk(IffTag tag) const;

    // Enter the block at the current position: a FORM's contents begin after
    // its type, a chunk's data after its length.
    bool enterForm(IffTag type);
    bool enterChunk(IffTag tag);

    // Leave the innermost block, whatever its kind, moving past its end and
    // pad byte. The tag serves only the messages. With check set, data left
    // unread in the block is a problem (the block is still left; false).
    bool exitChunk(IffTag tag = 0, bool check = false);
    bool exitForm(IffTag tag = 0);

    bool atEndOfBlock() const;
    // Bytes from the current position to the innermost block's end.
    uint32_t charsLeft() const;

    // Copies the 0-terminated text at the current position into out, which
    // holds capacity bytes, and moves past the whole text. A text too long for
    // out is cut (always terminated) with a warning and gives false.
    bool readString(char* out, size_t capacity);
    // Little-endian unless bigEndian is set.
    int32_t readInt32(bool bigEndian = false);

    // Logs "<function> File:<name>, Path:/<tags>: <message> Tag at current
    // position = '<tag>'." at fatal level when fatal is set, else as a warning.
    void reportProblem(const char* function, const char* message, bool fatal) const;

    uint32_t getLastFormLength() const { return m_lastFormLength; }
    uint32_t getLastChunkLength() const { return m_lastChunkLength; }
    int32_t getDepth() const { return m_depth; }

    static constexpr int32_t kInitialStackCapacity = 64;

private:
    struct Block {
        const uint8_t* start = nullptr;
        uint32_t length = 0;
        IffTag tag = 0;
    };

    const uint8_t* blockEnd(const Block& b) const { return b.start + 8 + b.length; }
    // Where the innermost block (or the image) ends.
    const uint8_t* limit() const;
    size_t bytesLeft() const { return static_cast<size_t>(limit() - m_current); }
    bool enter(IffTag tag, bool form, const char* function);
    bool leave(IffTag tag, bool check, bool form, const char* function);

    int32_t m_stackCapacity = kInitialStackCapacity;
    std::string m_fileName;
    const uint8_t* m_data = nullptr;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_current = nullptr;
    uint32_t m_lastFormLength = 0;
    uint32_t m_lastChunkLength = 0;
    std::vector<Block> m_stack;
    int32_t m_depth = 0;
    bool m_fatalReports = true;
};
