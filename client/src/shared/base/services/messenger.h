#pragma once
// The messenger's stores: the user's mail headers and address book, filled
// from the texts the GM-services server sends, and the mail text format the
// messenger reads and writes. Every field is cut to its limit; every text
// is read only as far as it is sound.
#include "core/bounds.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct MessageRecord {
    std::u16string recipientName, recipientAddress, senderName, senderAddress, subject;
    std::u16string dateText;
    uint32_t sortTime = 0;
    uint32_t number = 0;
    uint8_t textLoaded = 0;
    std::u16string text; // the mail text, once loaded
    int32_t read = 0;
};

struct AddressRecord {
    std::u16string address, name, description;
    uint8_t group = 0;
};

class MessageStore {
public:
    static constexpr int kMaxRecords = bounds::kMessengerMessages;
    static constexpr int kTableSize = kMaxRecords + 1;
    static constexpr size_t kMaxField = 255;

    static void ParseList(const std::u16string& list);
    // Reads one mail's header lines from text at 'from' (after the number
    // line) and stores the record; returns where the next mail begins.
    static size_t AddFromHeader(const std::u16string& text, size_t from, uint32_t number);
    // Attaches a mail text to its record: its index, or -1.
    static int ParseBody(const std::u16string& text);
    static void Remove(int index);
    static void FreeAll();
    static void Reset();
    static int CountUnread();
    static int Count();
    // The record at index, or NULL (the pages read records directly).
    static MessageRecord* At(int index);
    // The index of the message numbered number, or -1.
    static int IndexOf(uint32_t number);
    static void RefreshWindows();

    static int state;
    static int pendingAction;
    static uint8_t pendingFromList;
    static uint8_t pendingFromReadPage;
    static std::recursive_mutex lock;
    static std::vector<std::unique_ptr<MessageRecord>> messages;
};

class AddressStore {
public:
    static constexpr int kMaxRecords = bounds::kMessengerAddresses;

    static void Parse(const std::u16string& list);
    static void Add(const std::u16string& line);
    static void Remove(int index);
    static void FreeAll();
    static void Reset();
    static int Count();
    static AddressRecord* At(int index);
    // The first entry whose address is address, or -1.
    static int Find(const std::u16string& address);
    // The first entry with both that address and that name, or -1.
    static int Find(const std::u16string& address, const std::u16string& name);

    static std::vector<std::unique_ptr<AddressRecord>> addresses;
};

// The server's answers. "/s": the message list replaces the stored one,
// the messenger's windows show it and unread mail is announced. "/b": the
// address book replaces the stored one.
void ReceiveMessageList(const std::u16string& list);
void ReceiveAddressBook(const std::u16string& list);

// The text after the opener on the first line of text (from 'from'), up to
// its closer, the line's end or limit - 1 characters; empty without opener.
std::u16string ExtractDelimited(const std::u16string& text, char16_t opener, size_t limit, size_t from = 0);
// 0, or -1 (no text), -2 (malformed), -3 (not convertible), -4 (not broken down).
int ParseMailDate(std::tm* out, const char* text);
// The address line: "<" address "> " quoted name " (" description ")".
std::u16string AddressLine(const std::u16string& address, const std::u16string& name,
                           const std::u16string& description);
// The outgoing mail text.
std::u16string OutgoingMail(const std::u16string& toAddress, const std::u16string& toName,
                            const std::u16string& toDescription, const std::u16string& senderNumber,
                            const std::u16string& senderName, const std::u16string& subject,
                            const std::u16string& body);
// The messenger's mail domain (a setting; "messenger.kestrava" when unset).
std::u16string MessengerMailDomain();
// The recipient text of an address entry; the sender text for writing to it.
std::u16string RecipientText(const AddressRecord* entry);
std::u16string SenderText(bool useAccount);
// Builds and sends a help mail, or opens the new-mail page when any edit flag is set.
void ComposeHelpMail(int chooseRecipient, const std::u16string& address, const std::u16string& name, int useAccount,
                     int editSubject, const std::u16string& subject, int editBody, const std::u16string& body,
                     const std::u16string& title, const std::u16string& senderText);
