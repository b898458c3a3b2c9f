#pragma once
// CUnicodeString, the growable 16-bit (UCS-2) string of all visible text, and
// SimpleString, its small growable 8-bit companion. Plain value classes.
//
// Growth rule of both: a text of n characters that does not fit (capacity
// below n + 1) replaces the buffer by one of n + growth characters; a shorter
// text reuses the buffer, which never shrinks. Growth is 1 for CUnicodeString
// (every enlargement is exact) and 64 for SimpleString.
#include <cstdint>

class CUnicodeString {
public:
    CUnicodeString();                         // a buffer holding only the terminator
    CUnicodeString(const CUnicodeString& other); // other without a buffer gives none
    CUnicodeString(const char16_t* text);     // null gives a string without a buffer
    CUnicodeString(const char* text);         // bytes zero-extended; null gives no buffer
    ~CUnicodeString();

    CUnicodeString& operator=(const CUnicodeString& other) { return Assign(other); }

    // The buffer, or null for a string without one.
    const char16_t* GetText() const { return data; }
    int32_t GetLength() const { return length; }
    int32_t GetCapacity() const { return capacity; }

    // Null (or an other without a buffer) empties the string.
    CUnicodeString& Assign(const char16_t* text);
    CUnicodeString& Assign(const CUnicodeString& other);
    // Null or empty text changes nothing. Returns the buffer.
    const char16_t* Append(const char16_t* text);
    CUnicodeString& Append(const CUnicodeString& other);
    CUnicodeString& AppendChar(char16_t c);
    CUnicodeString& AppendInt(int32_t value);

    // Both texts equal with A-Z folded to a-z.
    bool EqualsNoCase(const CUnicodeString& other) const;
    bool DiffersNoCase(const CUnicodeString& other) const { return !EqualsNoCase(other); }
    // This string is a prefix of text (exact); false without a buffer.
    bool IsPrefixOf(const char* text) const;
    // Text is a prefix of this string (exact); false without a buffer.
    bool StartsWith(const char* text) const;

    // The character at index, or a shared constant 0 character past the end.
    const char16_t* CharAt(int32_t index) const;
    // out receives the text after the first c; the empty text when there is none.
    void GetAfterChar(CUnicodeString& out, char16_t c) const;
    // Reads "[first-last]"; both are 0 when there is no buffer.
    void ParseRange(int32_t& first, int32_t& last) const;
    // Removes the last character when it equals c.
    bool RemoveTrailingChar(char16_t c);

private:
    char16_t* data = nullptr;
    int32_t length = 0;
    int32_t growth = 1;
    int32_t capacity = 0;
};

class SimpleString {
public:
    SimpleString() = default; // no buffer
    SimpleString(const char* text); // buffer of its length + 64 bytes; null gives none
    SimpleString(const SimpleString& other);
    ~SimpleString();

    SimpleString& operator=(const SimpleString& other) { return Assign(other.text); }

    // The buffer, or null for a string without one.
    const char* GetText() const { return text; }
    int32_t GetLength() const { return length; }
    int32_t GetCapacity() const { return capacity; }

    // Null empties the string.
    SimpleString& Assign(const char* s);
    // Null or empty text changes nothing. Returns the buffer.
    const char* AppendText(const char* s);
    SimpleString& Append(const char* s)
    {
        AppendText(s);
        return *this;
    }
    SimpleString& AppendInt(int32_t value);

private:
    char* text = nullptr;
    int32_t length = 0;
    int32_t growth = 64;
    int32_t capacity = 0;
};
