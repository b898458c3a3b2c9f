#pragma once
// The GM-services connection: a second TCP connection, to the game server's
// host, that carries UTF-16 lines for the messenger, the web page window and
// GM chat. Outgoing command lines ("/g page" CR LF ...) collect in a send
// buffer; incoming messages, each ended by a 0 unit, are cut from the
// receive buffer and acted on by GmsHandleMessage.
#include "os/socket.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The port GM services listen on, beside the game server.
inline constexpr uint16_t kGmsPort = 5300;
// Both buffers hold this many bytes.
inline constexpr size_t kGmsBufferSize = 65536;
// Incoming messages longer than this (in UTF-16 units) are ignored.
inline constexpr size_t kGmsMaxMessage = 30000;
// Seconds between two connect attempts.
inline constexpr int kGmsReconnectSeconds = 60;

// Outgoing line kinds.
enum GmsLineKind : int {
    kGmsEcho = 0,           // "ECHO: " argument (any kind not below)
    kGmsGetPage = 1,        // "/g " page address
    kGmsGetAddressBook = 2, // "/b "
    kGmsSetAddress = 3,     // "/a " own address, space, address line
    kGmsDeleteAddress = 4,  // "/d " address line
    kGmsDeleteCard = 5,     // "/v " address line
    kGmsReadMessage = 6,    // "/r " message number
    kGmsSendMail = 7,       // "/x" CR LF mail text
    kGmsDeleteMessage = 8,  // "/o " message number
    kGmsGetMessages = 9,    // "/s " (also sets the messenger state to 1)
    kGmsChatOpened = 10,    // "/i " session, space, GM name
    kGmsChatClosed = 11,    // "/e " session, space, GM name
    kGmsChatLine = 12,      // "/m " session, space, GM name, space, text
    kGmsListClosed = 13,    // "/y "
    kGmsMessageRead = 14,   // "/j " message number, " 1"
    kGmsQuery = 15,         // "/q " argument
};

// What incoming commands do outside this module. Each is set by the
// program's wiring (a stand-in reports a window not built yet).
struct GmsLinks {
    void (*showPage)(const std::u16string& page) = nullptr;                    // "/h"
    void (*pageFailed)() = nullptr;                                            // "/f"
    void (*gmChatEnded)() = nullptr;                                           // "/e"
    void (*gmChatRequested)(int session, const std::u16string& gmName) = nullptr; // "/i"
    void (*gmChatLine)(const std::u16string& text) = nullptr;                  // "/m"
    void (*addressBook)(const std::u16string& text) = nullptr;                 // "/b"
    void (*messageList)(const std::u16string& text) = nullptr;                 // "/s"
    void (*messageBody)(const std::u16string& text) = nullptr;                 // "/r"
    void (*setMessengerState)(int state) = nullptr; // 0 reconnecting, 1 asking, 2 list came
};
void SetGmsLinks(const GmsLinks& links);
const GmsLinks& CurrentGmsLinks();

class CGMSSock {
public:
    CGMSSock();
    virtual ~CGMSSock();
    CGMSSock(const CGMSSock&) = delete;
    CGMSSock& operator=(const CGMSSock&) = delete;

    // Begins a connection to the game server's host on the port, without
    // waiting for it: the polls finish it (connected) or drop it (reported,
    // and the next attempt waits its time). False (and no socket) when there
    // is no game connection to take the host from or the attempt fails at once.
    bool Connect(uint16_t port);
    // The main loop's poll: receives, sends, acts on whole messages, and
    // tries to reconnect while closed.
    void Poll();
    void Reconnect(const char* reason);
    void Flush();
    void ParseMessages();
    // Appends a text and its 0 unit to the send buffer; nothing when they
    // do not fit.
    void Append(const char16_t* text);
    void Close();
    // Takes bytes as if the socket had received them (what does not fit is
    // dropped) and acts on the whole messages.
    void Received(const uint8_t* bytes, size_t length);

    bool connected() const { return m_sock != os::kNoSocket && !m_connecting; }
    // A connect begun and not finished yet.
    bool connecting() const { return m_connecting; }
    os::SocketHandle socket() const { return m_sock; }
    size_t pendingSend() const { return m_sendFill; }
    size_t pendingReceive() const { return m_receiveFill; }
    // The port connect attempts use (kGmsPort; tests point it elsewhere).
    uint16_t serverPort = kGmsPort;

private:
    bool receive();
    // True once the connect under way has finished; a failed one is
    // reported and the socket closed.
    bool finishConnect();
    static void refused(uint16_t port, int error);

    os::SocketHandle m_sock = os::kNoSocket;
    bool m_connecting = false;
    uint16_t m_port = 0;
    uint8_t* m_receive;
    size_t m_receiveFill = 0;
    uint8_t* m_send;
    size_t m_sendFill = 0;
};

// The one GM-services connection object, made at start-up and by the
// network reset.
extern CGMSSock* gmsSocket;
// Seconds (wall clock) of the last connect attempt.
extern int64_t gmsLastConnectTime;
// The user's messenger number; -1 until known. Connect attempts wait for it.
extern int messengerUserNumber;

// Appends the line of a kind to dest (nothing without a destination).
void GmsFormatLine(std::u16string* dest, int kind, const char16_t* argument);
// Formats a line and appends it to gmsSocket's send buffer; nothing without
// the connection object. The A form widens an 8-bit argument first.
void GmsSendLine(int kind, const char16_t* argument);
void GmsSendLineA(int kind, const char* argument);
// Acts on one incoming message of length units (no 0 unit needed).
void GmsHandleMessage(const char16_t* message, size_t length);
