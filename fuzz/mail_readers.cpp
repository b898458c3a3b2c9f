// Feeds arbitrary UTF-16 text to the messenger's readers: message lists,
// mail texts, address lists, delimited fields and mail dates. Every stored
// field must keep to its limit.
#include "fuzz_input.h"
#include "services/messenger.h"

#include <cstdlib>
#include <ctime>
#include <string>

// The low two bits of the first byte pick a reader, and the bytes after it become that reader's
// input. The message and address stores outlive a call, so both are emptied at the end and no
// input sees another's records. The limit checks run whatever the mode and abort on a breach,
// which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ksfuzz::SilenceListener();
    if (size == 0)
        return 0;
    const int mode = data[0] & 3;
    std::u16string text;
    // Low byte first; an odd last byte is dropped, so a 4-byte input gives one unit, from bytes 1
    // and 2.
    for (size_t i = 1; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
    switch (mode) {
    case 0:
        MessageStore::ParseList(text);
        MessageStore::ParseBody(text);
        break;
    case 1:
        // List and body both open with the line "1", so the arbitrary text follows a well-formed
        // start that random input would seldom hit.
        MessageStore::ParseList(u"1\nSubject: s\n");
        MessageStore::ParseBody(u"1\n" + text);
        break;
    case 2:
        AddressStore::Parse(text);
        break;
    default: {
        // The date reader gets the raw bytes, copied because the input has no terminating zero.
        std::string narrow(reinterpret_cast<const char*>(data + 1), size - 1);
        std::tm tm{};
        ParseMailDate(&tm, narrow.c_str());
        // The text's own first unit serves as the delimiter, so it occurs at least once in any
        // text that isn't empty.
        ExtractDelimited(text, text.empty() ? u'<' : text[0], 256);
        break;
    }
    }
    for (int i = 0; i < MessageStore::Count(); ++i) {
        const MessageRecord* r = MessageStore::At(i);
        for (const std::u16string* f : {&r->recipientName, &r->recipientAddress, &r->senderName, &r->senderAddress,
                                        &r->subject})
            if (f->size() > MessageStore::kMaxField)
                std::abort();
    }
    for (int i = 0; i < AddressStore::Count(); ++i) {
        const AddressRecord* r = AddressStore::At(i);
        if (r->address.size() > 255 || r->name.size() > 255 || r->description.size() > 255)
            std::abort();
    }
    if (MessageStore::Count() > MessageStore::kMaxRecords || AddressStore::Count() > AddressStore::kMaxRecords)
        std::abort();
    MessageStore::FreeAll();
    AddressStore::FreeAll();
    return 0;
}
