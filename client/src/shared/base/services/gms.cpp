/*
 * Runs the GM-services connection without blocking the main loop. Outgoing text goes through
 * GmsFormatLine and Append into the send buffer, and Poll flushes it when the socket can take it.
 * Poll also reads into the receive buffer, where ParseMessages cuts messages at their 0 units and
 * hands each to GmsHandleMessage, which calls the function set in g_links. A handler may replace
 * gmsSocket, so code that runs after one checks that this object is still the current one before
 * it touches a member.
 */
#include "services/gms.h"

#include "core/framedemand.h"
#include "gumps/gmchat.h"
#include "wire/clientsock.h"
#include "os/clock.h"
#include "report/report.h"
#include "core/app.h"
#include "world/journal.h"

#include <algorithm>
#include <cstring>

CGMSSock* gmsSocket = nullptr;
int64_t gmsLastConnectTime = 0;
int messengerUserNumber = -1;

namespace {

GmsLinks g_links;

void setMessengerState(int state)
{
    if (g_links.setMessengerState)
        g_links.setMessengerState(state);
}

// Units travel low byte first, whatever the machine's order: the bytes 2F 00 give u'/'.
char16_t unitAt(const uint8_t* bytes, size_t unit)
{
    return static_cast<char16_t>(bytes[2 * unit] | (bytes[2 * unit + 1] << 8));
}

// Folds only A to Z, so "/H" and "/h" are the same command and other units pass unchanged.
char16_t lowerAZ(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

void append(std::u16string& to, const char* ascii)
{
    for (; *ascii; ++ascii)
        to.push_back(static_cast<unsigned char>(*ascii));
}

// An argument of a one-line command ends at its first line break: a page
// address or a name cannot add command lines of its own.
std::u16string oneLine(const char16_t* argument)
{
    std::u16string text;
    for (const char16_t* c = argument; c && *c; ++c) {
        if (*c == u'\r' || *c == u'\n') {
            KSReport::warning("GmsFormatLine: a line break in an argument ends it.\n");
            break;
        }
        text.push_back(*c);
    }
    return text;
}

// Splits "42 Ann" into session 42 and name "Ann". One space after the number is skipped, and the
// name is cut to kMaxGmName units.
void handleChatRequest(const std::u16string& argument)
{
    size_t i = 0;
    long session = 0;
    // At most nine digits are taken, so the largest value, 999999999, fits a 32-bit long and the
    // int cast below. A tenth digit makes the check after the loop drop the request instead of
    // cutting its number.
    while (i < argument.size() && i < 9 && argument[i] >= u'0' && argument[i] <= u'9')
        session = session * 10 + (argument[i++] - u'0');
    if (i == 0 || (i < argument.size() && argument[i] >= u'0' && argument[i] <= u'9')) {
        KSReport::error("GmsHandleMessage: a chat request without a session number was dropped.\n");
        return;
    }
    if (i < argument.size() && argument[i] == u' ')
        ++i;
    std::u16string name = argument.substr(i, GMChatGump::kMaxGmName);
    if (g_links.gmChatRequested)
        g_links.gmChatRequested(static_cast<int>(session), name);
}

} // namespace

void SetGmsLinks(const GmsLinks& links) { g_links = links; }
const GmsLinks& CurrentGmsLinks() { return g_links; }

// ---- the connection ----

CGMSSock::CGMSSock() : m_receive(new uint8_t[kGmsBufferSize]), m_send(new uint8_t[kGmsBufferSize])
{
    KSReport::trace("CSocket::CSocket() begin.\n");
    KSReport::trace("CGMSSock::CGMSSock(): begin.\n");
}

CGMSSock::~CGMSSock()
{
    Close();
    delete[] m_receive;
    delete[] m_send;
    // Cleared only while it points here: a replacement may already stand in gmsSocket.
    if (gmsSocket == this)
        gmsSocket = nullptr;
}

// Leaves both buffers as they are. Poll relies on this when it closes first and parses the last
// received bytes afterwards, and unsent bytes stay queued.
void CGMSSock::Close()
{
    if (m_sock != os::kNoSocket)
        os::CloseSocket(m_sock);
    m_sock = os::kNoSocket;
    m_connecting = false;
}

bool CGMSSock::Connect(uint16_t port)
{
    Close();
    uint32_t address = 0;
    uint16_t gamePort = 0;
    // The host is the address the game socket is connected to; the game's own port is read along
    // with it but not used.
    if (!CApp::pClientSock || !os::SocketPeer(CApp::pClientSock->m_sock, &address, &gamePort)) {
        KSReport::warning("CGMSSock::Connect: no game connection to take the host from.\n");
        return false;
    }
    const os::SocketHandle s = os::OpenTcpSocket();
    if (s == os::kNoSocket) {
        KSReport::warning("CGMSSock::Connect: no socket (error %d).\n", os::LastSocketError());
        return false;
    }
    // The main thread never waits for the server: the connect goes on while
    // the polls look at it.
    os::SetSocketBlocking(s, false);
    // 0 means connected at once, and m_connecting is still false from Close. An error of "in
    // progress" or "would block" means the connect is under way; any other ends the attempt.
    if (os::ConnectSocket(s, address, port) != 0) {
        const int error = os::LastSocketError();
        if (error != os::kSockInProgress && error != os::kSockWouldBlock) {
            refused(port, error);
            os::CloseSocket(s);
            return false;
        }
        m_connecting = true;
    }
    m_sock = s;
    m_port = port;
    // A partial message from the previous connection must not be joined to the first bytes of this
    // one.
    m_receiveFill = 0;
    return true;
}

void CGMSSock::refused(uint16_t port, int error)
{
    KSReport::warning("CGMSSock::Connect: port %u refused the connection (error %d).\n", port, error);
}

bool CGMSSock::finishConnect()
{
    switch (os::FinishConnect(m_sock)) {
    case 1: return false; // still under way
    case 0: m_connecting = false; return true;
    default:
        // The error is read before Close, because closing the socket may change the last error.
        refused(m_port, os::LastSocketError());
        Close();
        Reconnect("exception state on socket");
        // False even if Reconnect has begun a new attempt: that one is left to the next Poll.
        return false;
    }
}

// Sets the messenger state to 0 first, even when no attempt follows. An attempt needs the game
// connection and a messenger number, and waits out the gap: after one at second 1000, a call at
// 1059 returns and one at 1060 connects.
void CGMSSock::Reconnect(const char*)
{
    setMessengerState(0);
    if (!CApp::pClientSock || CApp::pClientSock->m_sock == os::kNoSocket || messengerUserNumber < 0)
        return;
    const int64_t now = static_cast<int64_t>(os::WallSeconds());
    if (now - gmsLastConnectTime < kGmsReconnectSeconds)
        return;
    // Stored before the attempt, so a failed one also has to wait before the next.
    gmsLastConnectTime = now;
    Connect(serverPort);
}

// False means the peer closed the connection or the read failed; true means the connection still
// stands, with or without new bytes.
bool CGMSSock::receive()
{
    for (;;) {
        const size_t space = kGmsBufferSize - m_receiveFill;
        // With a full buffer the rest stays in the socket until ParseMessages has made room.
        if (space == 0)
            return true;
        const long n = os::RecvSocket(m_sock, m_receive + m_receiveFill, space);
        if (n < 0 && os::LastSocketError() == os::kSockWouldBlock)
            return true;
        if (n <= 0)
            return false;
        m_receiveFill += static_cast<size_t>(n);
        // A read shorter than the space has taken what was there, so another call is not needed.
        if (static_cast<size_t>(n) < space)
            return true;
    }
}

void CGMSSock::Poll()
{
    if (m_sock == os::kNoSocket) {
        if (!CApp::quitting)
            Reconnect("dunno, select with invalid socket");
        return;
    }
    if (m_connecting && !finishConnect())
        return;
    os::SocketReadiness ready;
    // Writability is asked for only while bytes wait, since an idle socket is nearly always
    // writable.
    if (os::PollSocket(m_sock, m_sendFill > 0, 0, &ready) < 0)
        return;
    // A failed socket that is still readable goes on to receive, so its last bytes are not lost.
    if (ready.failed && !ready.readable) {
        Close();
        Reconnect("exception state on socket");
        return;
    }
    if (ready.readable && !receive()) {
        // What came before the close is still acted on.
        Close();
        ParseMessages();
        // A handler run by ParseMessages may have replaced this object, and Reconnect uses its
        // members.
        if (gmsSocket == this)
            Reconnect("Exiting due to closed connection.");
        return;
    }
    if (ready.writable)
        Flush();
    if (m_receiveFill >= 2)
        ParseMessages();
}

void CGMSSock::Flush()
{
    if (m_sock == os::kNoSocket) {
        if (!CApp::quitting)
            Reconnect("dunno, select with invalid socket");
        return;
    }
    if (m_sendFill == 0 || m_connecting)
        return;
    const long n = os::SendSocket(m_sock, m_send, m_sendFill);
    if (n < 0) {
        if (os::LastSocketError() == os::kSockWouldBlock)
            return;
        Close();
        Reconnect("socket error in send");
        return;
    }
    // A send may take only part: of 100 queued bytes with 60 sent, the last 40 move to the front
    // for the next Flush.
    const size_t sent = static_cast<size_t>(n);
    std::memmove(m_send, m_send + sent, m_sendFill - sent);
    m_sendFill -= sent;
}

void CGMSSock::ParseMessages()
{
    while (m_receiveFill >= 2) {
        // An odd last byte is half a unit and waits for its other half: 7 bytes count as 3 units.
        const size_t units = m_receiveFill / 2;
        size_t end = 0;
        while (end < units && unitAt(m_receive, end) != 0)
            ++end;
        if (end == units) {
            // A full buffer without an end can never end: it is dropped.
            if (m_receiveFill == kGmsBufferSize) {
                KSReport::error("CGMSSock: a message longer than the receive buffer was dropped.\n");
                m_receiveFill = 0;
            }
            return;
        }
        std::u16string message;
        message.reserve(end);
        for (size_t u = 0; u < end; ++u)
            message.push_back(unitAt(m_receive, u));
        // Skips the whole run of 0 units, so empty messages are not handed on. For '/', 'p', 0, 0,
        // '/' the end is 2 and next is 4, and 8 bytes leave the buffer.
        size_t next = end;
        while (next < units && unitAt(m_receive, next) == 0)
            ++next;
        // The message is already copied, and it leaves the buffer before the handler runs, so a
        // handler that comes back into this object does not meet it again.
        std::memmove(m_receive, m_receive + 2 * next, m_receiveFill - 2 * next);
        m_receiveFill -= 2 * next;
        FrameDemand::AskFrame(); // what it changes shows in the next frame
        GmsHandleMessage(message.data(), message.size());
        if (gmsSocket != this)
            return; // the handler replaced the connection
    }
}

void CGMSSock::Received(const uint8_t* bytes, size_t length)
{
    // Feeds the bytes in portions as large as the free space and parses after each, so input
    // longer than the buffer still passes through. It stops once a handler has replaced the
    // connection.
    while (length > 0 && gmsSocket == this) {
        const size_t n = std::min(length, kGmsBufferSize - m_receiveFill);
        std::memcpy(m_receive + m_receiveFill, bytes, n);
        m_receiveFill += n;
        bytes += n;
        length -= n;
        ParseMessages();
        if (n == 0)
            break;
    }
}

void CGMSSock::Append(const char16_t* text)
{
    if (!text)
        return;
    const size_t free = (kGmsBufferSize - m_sendFill) / 2;
    size_t n = 0;
    while (n < free && text[n])
        ++n;
    // Reaching free means no room is left for the 0 unit. With 8 bytes free, 4 units, a text of 3
    // fits with its end and a text of 4 is dropped whole, so no cut line is queued.
    if (n == free) {
        KSReport::warning("CGMSSock::Append: the send buffer is full; a line was dropped.\n");
        return;
    }
    for (size_t i = 0; i <= n; ++i) {
        m_send[m_sendFill++] = static_cast<uint8_t>(text[i] & 0xFF);
        m_send[m_sendFill++] = static_cast<uint8_t>(text[i] >> 8);
    }
}

// ---- lines ----

void GmsFormatLine(std::u16string* dest, int kind, const char16_t* argument)
{
    if (!dest)
        return;
    // Indexed by line kind, so the order must match GmsLineKind. Entry 0 is not read: kind 0 and
    // unknown kinds take the "ECHO: " prefix.
    static const char* const kPrefixes[] = {nullptr, "/g ", "/b ", "/a ", "/d ", "/v ", "/r ", "/x\r\n",
                                            "/o ",   "/s ", "/i ", "/e ", "/m ", "/y ", "/j ", "/q "};
    const bool known = kind >= 1 && kind <= 15;
    append(*dest, known ? kPrefixes[kind] : "ECHO: ");
    const bool noArgument = kind == kGmsGetAddressBook || kind == kGmsGetMessages || kind == kGmsListClosed;
    if (!noArgument) {
        // Mail text keeps its line breaks; the other arguments are cut at the first one. Kind 1
        // with "help" gives "/g help" and CR LF.
        if (kind == kGmsSendMail) {
            for (const char16_t* c = argument; c && *c; ++c)
                dest->push_back(*c);
        } else {
            *dest += oneLine(argument);
        }
    }
    append(*dest, "\r\n");
}

// Only queues the line; a later Poll or Flush sends it.
void GmsSendLine(int kind, const char16_t* argument)
{
    if (!gmsSocket)
        return;
    if (kind == kGmsGetMessages)
        setMessengerState(1);
    std::u16string line;
    GmsFormatLine(&line, kind, argument);
    gmsSocket->Append(line.c_str());
}

void GmsSendLineA(int kind, const char* argument)
{
    std::u16string wide;
    // Each byte becomes the unit of the same value, so E9 gives U+00E9; without the unsigned cast
    // it could turn into FFE9.
    for (const char* c = argument; c && *c; ++c)
        wide.push_back(static_cast<unsigned char>(*c));
    GmsSendLine(kind, wide.c_str());
}

void GmsHandleMessage(const char16_t* message, size_t length)
{
    if (!message || length < 2 || message[0] != u'/')
        return;
    if (length > kGmsMaxMessage) {
        KSReport::warning("GmsHandleMessage: a message of %zu units was ignored.\n", length);
        return;
    }
    const char16_t command = lowerAZ(message[1]);
    // The argument starts after three units for "/k" and after four for the others, and the
    // skipped ones are not checked: "/k hello" gives "hello". A shorter message gives an empty
    // argument.
    const size_t start = command == u'k' ? 3 : 4;
    const std::u16string argument = length > start ? std::u16string(message + start, length - start) : std::u16string();
    switch (command) {
    case u'h':
        if (g_links.showPage)
            g_links.showPage(argument);
        break;
    case u'f':
        if (g_links.pageFailed)
            g_links.pageFailed();
        break;
    case u'e':
        if (g_links.gmChatEnded)
            g_links.gmChatEnded();
        break;
    case u'i': handleChatRequest(argument); break;
    case u'm':
        if (g_links.gmChatLine)
            g_links.gmChatLine(argument);
        break;
    case u'p':
        // GmsSendLine sets this state too, but returns before doing so when there is no gmsSocket.
        setMessengerState(1);
        GmsSendLine(kGmsGetMessages, nullptr);
        break;
    case u'b':
        if (g_links.addressBook)
            g_links.addressBook(argument);
        break;
    case u's':
        if (g_links.messageList)
            g_links.messageList(argument);
        break;
    case u'k': {
        // Without a line break cut is npos, and substr then takes the whole text.
        const size_t cut = argument.find_first_of(u"\r\n");
        const std::u16string text = argument.substr(0, cut);
        ShowUnicodeSystemMessage(43, 3, text.c_str(), nullptr);
        break;
    }
    case u'r':
        if (g_links.messageBody)
            g_links.messageBody(argument);
        break;
    default: break;
    }
}
