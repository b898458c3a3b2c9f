#pragma once
// Client of the local translation server: a separate program beside the
// client that machine-translates texts. The client starts it from the
// install directory (unless it already runs), talks TCP to it on 127.0.0.1
// only, sends each text as one request and hands each translation that comes
// back to the requester's callback.
//
// Wire format, both ways, little-endian, no length prefix: int32 request id,
// uint32 target language word, uint32 user language word, then the UTF-16
// text with its terminating 0 unit. A reply ends at its first 0 unit after
// the 12-byte head; the language words of replies are not read.
#include "core/bounds.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

// The server's address and default port; no other address is used.
inline constexpr uint32_t kTranslationServerAddress = 0x7F000001; // 127.0.0.1
inline constexpr uint16_t kTranslationServerPort = 28888;

// A TCP stream to the translation server, non-blocking. Errors are kept in
// the object; nothing is shown or logged.
class CStreamSockBase {
public:
    virtual ~CStreamSockBase() = 0;
};

class CStreamSock : public CStreamSockBase {
public:
    static constexpr size_t kReceiveSize = 1024;

    // Only the loopback address is accepted; any other leaves the socket invalid.
    CStreamSock(uint32_t address, uint16_t port);
    ~CStreamSock() override;
    CStreamSock(const CStreamSock&) = delete;
    CStreamSock& operator=(const CStreamSock&) = delete;

    // True once connected; false while the connection is on its way (the
    // socket stays) or after a failure (the socket is closed).
    bool Connect();
    // Queues the whole buffer and sends what the socket takes now; what it
    // does not take goes with the next Send or Flush. False on an error.
    bool Send(const void* data, size_t length);
    bool Flush();
    // One receive of up to kReceiveSize bytes into the buffer: the length,
    // or 0 for nothing, an error or a closed peer (see peerClosed).
    size_t Receive();

    bool valid() const { return m_sock >= 0; }
    bool peerClosed() const { return m_peerClosed; }
    const uint8_t* buffer() const { return m_buffer; }
    int lastError() const { return m_lastError; }

private:
    int m_sock = -1;
    uint32_t m_address = 0;
    uint16_t m_port = 0;
    uint8_t m_buffer[kReceiveSize] = {};
    std::string m_pending; // bytes the socket has not taken yet
    int m_lastError = 0;
    bool m_peerClosed = false;
};

class LanguageTranslationServer {
public:
    // The callback a requester supplies: its user data, its value, the
    // prefix given with the request (or null) and the translated text.
    using Callback = void (*)(intptr_t userData, uint32_t value, const char16_t* prefix, const char16_t* translation);

    // Units of a text sent or a translation taken; longer texts are refused
    // and a longer reply drops the connection.
    static constexpr size_t kMaxTextUnits = 4096;
    // Requests kept for their replies; beyond this the oldest are forgotten.
    static constexpr size_t kMaxPending = bounds::kTranslationRequests;
    // A request unanswered this long (milliseconds), or when the connection
    // goes, gets its own text back through its callback; a reply after that
    // is dropped.
    static constexpr uint32_t kReplyWaitMs = 5000;
    // How long install waits for the server to accept, in milliseconds.
    static constexpr int kStartupConnectMs = 2000;
    // The program started from the install directory, and the marker it
    // holds while it runs.
    static constexpr const char* kProgramName = "Parlex.exe";
    static constexpr const char* kRunningMarker = "Kestrava Local Translation Server";

    // The configuration asks for the server (directive "TranslationServer").
    static void enable();
    // From the language manager's start: starts and connects the server when
    // enabled; once only. Address and port come from the configuration.
    static void install();
    static void uninstall();
    static bool isInstalled();
    static bool isEnabled();
    static bool isRunning();
    static bool isConnected();

    // Copies the first three letters of the code; null changes nothing.
    static void setUserLanguageCode(const char* code);
    static const char* getUserLanguageCode();
    // False, changing nothing, for a null or empty code or one whose first
    // two letters are the user's (either case); else the code is kept.
    static bool setTargetLanguageCode(const char* code);
    static const char* getTargetLanguageCode();

    // Sends the text for translation: its request id, or -1 when nothing
    // was sent (not connected, no foreign target, no text, a failed send).
    static int requestTranslation(const char16_t* prefix, const char16_t* text, Callback callback, intptr_t userData,
                                  uint32_t value);

    // The language word of a code: third letter * 65536 + language number.
    static uint32_t languageWord(const char* code);

    struct Packet {
        // The main loop's check after each window message: takes what the
        // server sent and answers every whole reply.
        static void update();
        static int generateId();
        // Tests start the counter near its end.
        static void setNextId(int id);
    };

    // The stored translation of a request (prefix and reply), or null while
    // it has none or the request is not kept.
    static const char16_t* translationOf(int id);
    // Tests: forget the state of earlier tests (server, requests, codes).
    static void resetForTesting();
};
