#include "unicode/unistring.h"

#include "report/report.h"
#include "unicode/unitext.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const char16_t kZero = 0;

size_t textLen(const char* s) { return s ? std::strlen(s) : 0; }

// Writes n characters of src at position at of buf (0 assigns, the length
// appends) and recounts the length. When the text does not fit, the buffer is
// replaced by one of at + n + growth characters; the old one is freed only
// after src has been read, so src may point into it.
template <typename Ch>
bool store(Ch*& buf, int32_t& len, int32_t& cap, int32_t growth, int32_t at, const Ch* src, size_t n,
           const char* who)
{
    if (n > static_cast<size_t>(INT32_MAX - growth - at)) {
        KSReport::error("%s: text of %zu characters too long\n", who, n);
        return false;
    }
    int32_t total = at + static_cast<int32_t>(n);
    if (!buf || cap < total + 1) {
        Ch* fresh = new Ch[static_cast<size_t>(total) + static_cast<size_t>(growth)];
        if (at > 0)
            std::memcpy(fresh, buf, static_cast<size_t>(at) * sizeof(Ch));
        if (n)
            std::memcpy(fresh + at, src, n * sizeof(Ch));
        fresh[total] = 0;
        delete[] buf;
        buf = fresh;
        cap = total + growth;
    } else {
        if (n)
            std::memmove(buf + at, src, n * sizeof(Ch));
        buf[total] = 0;
    }
    int32_t count = 0;
    while (buf[count])
        ++count;
    len = count;
    return true;
}

// value * 10 + digit, kept within the 32-bit range.
int32_t addDigit(int32_t value, char16_t c)
{
    int64_t v = int64_t{value} * 10 + (int64_t{c} - u'0');
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- CUnicodeString ----

CUnicodeString::CUnicodeString() : data(new char16_t[1]{0}), capacity(1) {}

CUnicodeString::CUnicodeString(const CUnicodeString& other)
{
    if (other.data)
        store(data, length, capacity, growth, 0, other.data, static_cast<size_t>(other.length),
              "CUnicodeString::CUnicodeString");
}

CUnicodeString::CUnicodeString(const char16_t* text)
{
    if (text)
        store(data, length, capacity, growth, 0, text, UnicodeStrLen(text), "CUnicodeString::CUnicodeString");
}

CUnicodeString::CUnicodeString(const char* text)
{
    if (!text)
        return;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(INT32_MAX - growth)) {
        KSReport::error("CUnicodeString::CUnicodeString: text of %zu characters too long\n", n);
        return;
    }
    capacity = static_cast<int32_t>(n) + growth;
    data = new char16_t[static_cast<size_t>(capacity)];
    UnicodeFromAscii(data, static_cast<size_t>(capacity), text);
    length = static_cast<int32_t>(n);
}

CUnicodeString::~CUnicodeString()
{
    delete[] data;
    data = nullptr;
}

CUnicodeString& CUnicodeString::Assign(const char16_t* text)
{
    if (!text) {
        if (data)
            data[0] = 0;
        length = 0;
        return *this;
    }
    store(data, length, capacity, growth, 0, text, UnicodeStrLen(text), "CUnicodeString::Assign");
    return *this;
}

CUnicodeString& CUnicodeString::Assign(const CUnicodeString& other)
{
    if (&other != this)
        Assign(other.data);
    return *this;
}

const char16_t* CUnicodeString::Append(const char16_t* text)
{
    if (text && *text)
        store(data, length, capacity, growth, length, text, UnicodeStrLen(text), "CUnicodeString::Append");
    return data;
}

CUnicodeString& CUnicodeString::Append(const CUnicodeString& other)
{
    Append(other.data);
    return *this;
}

CUnicodeString& CUnicodeString::AppendChar(char16_t c)
{
    if (c)
        store(data, length, capacity, growth, length, &c, 1, "CUnicodeString::AppendChar");
    return *this;
}

CUnicodeString& CUnicodeString::AppendInt(int32_t value)
{
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "%d", value);
    char16_t wide[16];
    UnicodeFromAscii(wide, narrow);
    Append(wide);
    return *this;
}

bool CUnicodeString::EqualsNoCase(const CUnicodeString& other) const
{
    return UnicodeStrICmp(data, other.data) == 0;
}

bool CUnicodeString::IsPrefixOf(const char* text) const
{
    if (!data)
        return false;
    if (!text)
        return length == 0;
    for (int32_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(text[i]) != data[i]) // stops at text's terminator
            return false;
    return true;
}

bool CUnicodeString::StartsWith(const char* text) const
{
    if (!data)
        return false;
    if (!text)
        return true;
    for (size_t i = 0; text[i]; ++i)
        if (static_cast<unsigned char>(text[i]) != data[i]) // stops at this string's terminator
            return false;
    return true;
}

const char16_t* CUnicodeString::CharAt(int32_t index) const
{
    if (data && static_cast<uint32_t>(index) < static_cast<uint32_t>(length))
        return &data[index];
    return &kZero;
}

void CUnicodeString::GetAfterChar(CUnicodeString& out, char16_t c) const
{
    if (data && c)
        for (int32_t i = 0; i < length; ++i)
            if (data[i] == c) {
                out.Assign(data + i + 1);
                return;
            }
    out.Assign(u"");
}

void CUnicodeString::ParseRange(int32_t& first, int32_t& last) const
{
    first = 0;
    last = 0;
    if (!data)
        return;
    const char16_t* p = data;
    while (*p && *p != u'[')
        ++p;
    if (*p)
        ++p;
    for (; *p && *p != u'-'; ++p)
        first = addDigit(first, *p);
    if (*p)
        ++p;
    for (; *p && *p != u']'; ++p)
        last = addDigit(last, *p);
}

bool CUnicodeString::RemoveTrailingChar(char16_t c)
{
    if (!data || length == 0 || data[length - 1] != c)
        return false;
    data[--length] = 0;
    return true;
}

// ---- SimpleString ----

SimpleString::SimpleString(const char* s)
{
    if (s)
        store(text, length, capacity, growth, 0, s, std::strlen(s), "SimpleString::SimpleString");
}

SimpleString::SimpleString(const SimpleString& other)
{
    if (other.text)
        store(text, length, capacity, growth, 0, other.text, static_cast<size_t>(other.length),
              "SimpleString::SimpleString");
}

SimpleString::~SimpleString()
{
    delete[] text;
    text = nullptr;
}

SimpleString& SimpleString::Assign(const char* s)
{
    if (!s) {
        if (text)
            text[0] = 0;
        length = 0;
        return *this;
    }
    store(text, length, capacity, growth, 0, s, std::strlen(s), "SimpleString::Assign");
    return *this;
}

const char* SimpleString::AppendText(const char* s)
{
    if (textLen(s))
        store(text, length, capacity, growth, length, s, std::strlen(s), "SimpleString::AppendText");
    return text;
}

SimpleString& SimpleString::AppendInt(int32_t value)
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    AppendText(digits);
    return *this;
}
