/*
 * Dials servers, buffers traffic in both directions and deals with lost connections. An outgoing
 * packet passes through Append and Place, where the login stream is applied, into the send buffer;
 * SendPending then enciphers game bytes and gives them to the socket. SelectPoll drives the rest:
 * it completes a connect, reads, flushes, places an owed packet and processes input. A loss closes
 * the socket and goes to OnDisconnect, which works on the connection list and pointers shared
 * through CApp. It may delete the connection it runs on, so its callers read no member afterwards.
 */
#include "wire/clientsock.h"

#include "wire/keys.h"
#include "wire/packet.h"
#include "os/clock.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "core/app.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Shared by all connections, because a redial replaces the connection object and the count has to
// survive that.
int CClientSock::reconnectCountdown = 0;

namespace {

BoundTally g_sendRefusals("CClientSock::Append", "bytes waiting to be sent", "a packet that does not fit is refused",
                          "packets", "were refused");

struct ErrorText {
    int code;
    const char* text;
};

// Keyed by the Winsock error numbers, for example 10035 for WSAEWOULDBLOCK. SocketErrorText
// searches from the start, so the order has no effect on the result.
const ErrorText kSocketErrorTexts[] = {
    {10004, "The (blocking) call was canceled through WSACancelBlockingCall."},
    {10013, "Attempt to connect datagram socket to broadcast address failed because setsockopt option "
            "SO_BROADCAST is not enabled."},
    {10014, "The name or the namelen parameter is not a valid part of the user address space, the namelen "
            "parameter is too small, the name parameter contains incorrect address format for the associated "
            "address family, or the first two bytes of the memory block specified by name does not match the "
            "address family associated with the socket descriptor s."},
    {10022, "The socket is already bound to an address."},
    {10024, "No more socket descriptors are available."},
    {10035, "The socket is marked as nonblocking and no connections are present to be accepted."},
    {10036, "A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing "
            "a callback function."},
    {10037, "A nonblocking connect call is in progress on the specified socket. Note In order to preserve "
            "backward compatibility, this error is reported as WSAEINVAL to Windows Sockets 1.1 applications "
            "that link to either WINSOCK.DLL or WSOCK32.DLL."},
    {10038, "The descriptor is not a socket."},
    {10040, "The socket is message oriented, and the message is larger than the maximum supported by the "
            "underlying transport."},
    {10041, "The specified protocol is the wrong type for this socket."},
    {10045, "The referenced socket is not of a type that supports the listen operation."},
    {10047, "The specified address family is not supported."},
    {10048, "The specified address is already in use. (See the SO_REUSEADDR socket option under setsockopt.)"},
    {10049, "The specified address is not available from the local machine."},
    {10050, "The network subsystem or the associated service provider has failed."},
    {10051, "The network cannot be reached from this host at this time."},
    {10052, "The connection has been broken due to the remote host resetting."},
    {10053, "The virtual circuit was terminated due to a time-out or other failure. The application should "
            "close the socket as it is no longer usable."},
    {10054, "The virtual circuit was reset by the remote side executing a 'hard' or 'abortive' close. The "
            "application should close the socket as it is no longer usable. On a UDP datagram socket this "
            "error would indicate that a previous send operation resulted in an ICMP 'Port Unreachable' "
            "message."},
    {10055, "No buffer space is available. The socket cannot be created."},
    {10056, "The socket is already connected."},
    {10057, "The socket is not connected."},
    {10058, "The socket has been shut down; it is not possible to send on a socket after shutdown has been "
            "invoked with how set to SD_SEND or SD_BOTH."},
    {10060, "Attempt to connect timed out without establishing a connection."},
    {10061, "The attempt to connect was forcefully rejected."},
    {10065, "The remote host cannot be reached from this host at this time."},
    {10093, "A successful WSAStartup must occur before using this function."},
};

// Counted in calls of OnDisconnect that reach the countdown, not in time.
constexpr uint32_t kReconnectEvery = 13;
constexpr uint32_t kDisconnectPauseMs = 76;

} // namespace

ConnectionLinks& connectionLinks()
{
    // A local static is built on first use, so a hook can be set during start-up whatever the
    // order in which global objects are constructed.
    static ConnectionLinks links;
    return links;
}

namespace {

// This and the wrappers after it call their hook when one is set and otherwise report the feature
// as unavailable, so the connection code runs on without the user interface behind it.
void SystemMessage(uint16_t hue, int font, const char* text)
{
    if (connectionLinks().systemMessage)
        connectionLinks().systemMessage(hue, font, text);
    else
        ReportUnavailable("The system messages of a connection");
}

void EndSequenceRecording()
{
    if (connectionLinks().endSequenceRecording)
        connectionLinks().endSequenceRecording();
    else
        ReportUnavailable("The sequence recording of a connection");
}

void ShowConnectionLost()
{
    if (connectionLinks().showConnectionLost)
        connectionLinks().showConnectionLost();
    else
        ReportUnavailable("The connection-lost box");
}

void RedrawFrame()
{
    if (connectionLinks().redrawFrame)
        connectionLinks().redrawFrame();
    else
        ReportUnavailable("The frame redraw of a lost connection");
}

void ChooseLoginServer(int backup)
{
    if (connectionLinks().chooseServer)
        connectionLinks().chooseServer(backup);
    else
        ReportUnavailable("The login server choice");
}

UnavailableFeature g_noShardSwitch("The switch to the next shard");
UnavailableFeature g_noUnreachableGameServer("The front end's answer to a game server that cannot be reached");
UnavailableFeature g_noAccountLogin("The account login");

void SwitchServer(ConnectionRecord* record)
{
    if (auto link = LinkOrReport(connectionLinks(), &ConnectionLinks::switchServer, g_noShardSwitch))
        link(record);
}

void LoginAccount()
{
    if (auto link = LinkOrReport(connectionLinks(), &ConnectionLinks::loginAccount, g_noAccountLogin))
        link();
}

} // namespace

// ---- CNetInfo and CSocket ----

CNetInfo::CNetInfo() { KSReport::message("CNetInfo::CNetInfo(): begin.\n"); }

CNetInfo::~CNetInfo() = default;

CSocket::CSocket() { KSReport::trace("CSocket::CSocket() begin.\n"); }

// Closes a descriptor that is still held. Close() resets m_sock, so a socket closed earlier is not
// closed a second time here.
CSocket::~CSocket()
{
    if (m_sock != os::kNoSocket)
        os::CloseSocket(m_sock);
}

// Returns -1 when there is nothing to close. The descriptor is forgotten even if closing fails,
// since the system may give the same number to another socket.
int CSocket::Close()
{
    if (m_sock == os::kNoSocket)
        return -1;
    int r = os::CloseSocket(m_sock);
    m_sock = os::kNoSocket;
    return r;
}

bool CSocket::SetNonBlocking() { return m_sock != os::kNoSocket && os::SetSocketBlocking(m_sock, false); }

bool CSocket::SetBlocking() { return m_sock != os::kNoSocket && os::SetSocketBlocking(m_sock, true); }

// ---- CClientSock ----

GroupedPackets::GroupedPackets() { KSReport::trace("GroupedPackets::GroupedPackets(): begin.\n"); }

// Notes where a packet lies within the group. Lengths 5 and then 7 give the entries (0, 5) and (5,
// 7) and leave m_groupedBytes at 12, the offset of the next packet.
int GroupedPackets::Queue(int length)
{
    if (m_queue.size() == m_queue.capacity())
        m_queue.reserve(m_queue.capacity() + 16);
    m_queue.push_back(Entry{m_groupedBytes, length});
    m_grouping = 1;
    m_groupedBytes += length;
    return length;
}

// The local address is kept as the seed for connections that have no key of their own. The cipher
// chosen here is a starting state, which KeyStreams sets again for each connection.
CClientSock::CClientSock()
{
    m_twofish.Reset();
    KSReport::trace("CClientSock::CClientSock(): begin.\n");
    m_localAddress = os::LocalHostAddress();
    m_pCrypt = new ClientCrypt();
    m_pCrypt->Select(true, 1);
}

// Does not touch the connection list, so a listed connection must be taken off it before it is
// deleted; otherwise its record points at freed memory.
CClientSock::~CClientSock()
{
    *m_alive = false;
    delete m_pCrypt;
    m_pCrypt = nullptr;
    Close();
    // Nothing global may keep pointing at a deleted connection.
    if (CApp::pClientSock == this)
        CApp::pClientSock = nullptr;
    if (CApp::pRetiredClientSock == this)
        CApp::pRetiredClientSock = nullptr;
}

// Clears what an earlier use of this object left behind, both buffers included, so no byte meant
// for the old server reaches the new one. Both ways of connecting begin here.
bool CClientSock::PrepareConnect()
{
    ++m_connects;
    m_group.m_groupedBytes = 0;
    m_group.m_grouping = 0;
    m_group.m_queue.clear();
    m_sendCount = 0;
    m_sendWire = 0;
    m_owedLength = 0;
    m_recvCount = 0;
    m_peerClosed = 0;
    m_connecting = false;
    m_connectTriesLeft = 0;

    // Without keys the cipher setup would fall back to zero states and the server could not read
    // the stream, so the connect stops before a socket is opened.
    if (!ProtocolKeys::Loaded()) {
        KSReport::error("CClientSock::Connect: no protocol keys (keys.cfg is missing or malformed); connection "
                        "refused.\n");
        SystemMessage(33, 3, "Cannot connect: the protocol key file keys.cfg is missing or damaged.");
        return false;
    }
    Close();
    return true;
}

// Must run before the seed is sent and before any packet is appended, because it fills m_seedBytes
// and starts the login stream at its first byte.
bool CClientSock::KeyStreams()
{
    uint8_t* seedBytes = m_seedBytes;
    m_loginStream = 1;
    // The substitute is written back to CApp, so later code sees the same key that the server
    // receives.
    if (CApp::connectionKey == 0)
        CApp::connectionKey = m_localAddress;
    const uint32_t seed = CApp::connectionKey;
    LoginStreamSetup(seed, &m_loginKey1, &m_loginKey2);
    // Highest byte first, whatever the machine's byte order: 0x12345678 becomes 12 34 56 78. The
    // same four bytes go to the server and form the Twofish key, so both ends derive the same
    // stream.
    seedBytes[0] = static_cast<uint8_t>(seed >> 24);
    seedBytes[1] = static_cast<uint8_t>(seed >> 16);
    seedBytes[2] = static_cast<uint8_t>(seed >> 8);
    seedBytes[3] = static_cast<uint8_t>(seed);
    // A new connection's game stream starts fresh on both sides.
    m_pCrypt->Select(true, 1);
    m_cipheredSinceRotation = 0;
    m_twofish.Reset();
    return m_twofish.Init(seedBytes);
}

// Blocks until the server answers or the connect fails. A failure closes the socket and returns
// false without calling OnDisconnect, which itself calls this to redial.
bool CClientSock::Connect(uint32_t address, uint16_t port)
{
    if (!PrepareConnect())
        return false;
    m_sock = os::OpenTcpSocket();
    if (m_sock == os::kNoSocket) {
        KSReport::trace("socket creation failed\n");
        return false;
    }
    // Turns off Nagle's algorithm, so small packets are not held back to be joined with later
    // ones.
    os::SetSocketNoDelay(m_sock, true);
    if (os::ConnectSocket(m_sock, address, port) != 0) {
        Close();
        return false;
    }
    if (!KeyStreams()) {
        Close();
        return false;
    }
    // Sent while the socket still blocks; it becomes non-blocking only afterwards, for the
    // polling.
    SendSeed();
    SetNonBlocking();
    return true;
}

// Writes straight to the socket, past the send buffer, so the seed leaves unenciphered and ahead
// of packets queued while the connect was under way.
void CClientSock::SendSeed()
{
    // Every connection begins with it; the send's result is not looked at.
    os::SendSocket(m_sock, m_seedBytes, sizeof m_seedBytes);
}

// Returns true when the connect is through or still under way, and false once all tries failed at
// once. Packets may be appended in the meantime; they wait in the send buffer.
bool CClientSock::BeginConnect(uint32_t address, uint16_t port, int tries)
{
    if (!PrepareConnect())
        return false;
    // Done once for all tries. Packets queued during a slow connect already carry login stream
    // bytes, so starting the streams again for a later try would put them out of step.
    if (!KeyStreams())
        return false;
    m_connectAddress = address;
    m_connectPort = port;
    for (m_connectTriesLeft = tries; m_connectTriesLeft > 0; --m_connectTriesLeft) {
        if (!StartConnectTry())
            continue;
        if (!m_connecting)
            SendSeed(); // through at once (a server on this machine)
        return true;
    }
    return false;
}

// Starts one dial on a new socket. The outcome is 0 when connected, 1 when still under way and
// negative on failure; m_connecting records the middle case for the polls.
bool CClientSock::StartConnectTry()
{
    Close();
    m_sock = os::OpenTcpSocket();
    if (m_sock == os::kNoSocket) {
        KSReport::trace("socket creation failed\n");
        return false;
    }
    os::SetSocketNoDelay(m_sock, true);
    SetNonBlocking();
    int outcome = os::ConnectSocket(m_sock, m_connectAddress, m_connectPort);
    if (outcome != 0) {
        // Read directly after the connect call, before another socket call can replace the error.
        const int error = os::LastSocketError();
        // A look that does not wait: a connect to this machine is through at once.
        outcome = error == os::kSockInProgress || error == os::kSockWouldBlock ? os::FinishConnect(m_sock) : -1;
    }
    if (outcome < 0) {
        ReportSocketError(os::LastSocketError());
        Close();
        return false;
    }
    m_connecting = outcome == 1;
    return true;
}

CClientSock::ConnectState CClientSock::FinishConnecting()
{
    switch (os::FinishConnect(m_sock)) {
    case 1: return ConnectState::UnderWay;
    case 0:
        m_connecting = false;
        SendSeed();
        return ConnectState::Done;
    default: break;
    }
    ReportSocketError(os::LastSocketError());
    m_connecting = false;
    // The failed try is still included in the count, so the decrement comes first: of 3 tries, the
    // failure of the first leaves two more.
    while (--m_connectTriesLeft > 0)
        if (StartConnectTry())
            return ConnectState::UnderWay;
    ConnectFailed();
    return ConnectState::Lost;
}

void CClientSock::ConnectFailed()
{
    KSReport::warning("CClientSock::BeginConnect: %u.%u.%u.%u,%u did not answer the connect.\n",
                      m_connectAddress >> 24, m_connectAddress >> 16 & 0xFF, m_connectAddress >> 8 & 0xFF,
                      m_connectAddress & 0xFF, m_connectPort);
    Close();
    // Both counters go together, since m_sendWire marks the enciphered part of the send buffer and
    // may not exceed m_sendCount.
    m_sendCount = m_sendWire = 0;
    // Only the connection in CApp::pClientSock, and not an extra shard, takes this route. When the
    // hook exists it replaces the usual loss handling; without it OnDisconnect runs below.
    if (this == CApp::pClientSock && !m_extraShard) {
        if (auto link = LinkOrReport(connectionLossLinks(), &ConnectionLossLinks::gameServerUnreachable,
                                     g_noUnreachableGameServer)) {
            link();
            return;
        }
    }
    OnDisconnect();
}

void CClientSock::SelectPoll()
{
    // A missing socket counts as a loss on every poll. This keeps the redial countdown moving for
    // a listed connection whose last dial failed.
    if (m_sock == os::kNoSocket) {
        if (!CApp::quitting)
            OnDisconnect();
        return;
    }
    // Until the connect is through, nothing is read or sent. After a lost connect this object may
    // already be deleted, so the return must follow directly.
    if (m_connecting && FinishConnecting() != ConnectState::Done)
        return;
    os::SocketReadiness ready;
    // Writability is asked for only while bytes wait, as an idle socket would nearly always report
    // it.
    if (os::PollSocket(m_sock, m_sendCount > 0, 0, &ready) < 0)
        return;
    if (ready.failed) {
        Close();
        OnDisconnect();
        return;
    }
    // With a full buffer the read is skipped and the bytes stay with the system until ProcessInput
    // has made room. This also keeps the read length above zero, so a result of 0 can only mean
    // that the server closed.
    if (ready.readable && m_recvCount < kBufferSize) {
        const long n = os::RecvSocket(m_sock, m_recvBuf + m_recvCount, static_cast<size_t>(kBufferSize - m_recvCount));
        if (n < 0) {
            const int code = os::LastSocketError();
            // Would-block means only that nothing is there yet; every other error ends the
            // connection.
            if (code != os::kSockWouldBlock) {
                ReportSocketError(code);
                Close();
                OnDisconnect();
                return;
            }
        } else if (n == 0) {
            KSReport::message("CClientSock::SelectPoll: the server closed the connection.\n");
            // Set before OnDisconnect, which reads it to tell an orderly close from a broken line
            // and does not redial after the former.
            m_peerClosed = 1;
            Close();
            OnDisconnect();
            return;
        } else {
            m_recvCount += static_cast<int>(n);
        }
    }
    // A loss has already been through OnDisconnect inside FlushPending, so it is not reported
    // again here.
    if (ready.writable && FlushPending() == FlushResult::Lost)
        return;
    // Placed after the flush, which may just have freed the room it needs.
    if (m_owedLength > 0)
        AppendOwed();
    if (m_recvCount > 0)
        ProcessInput();
}

// True means that bytes are still waiting, not that the flush succeeded.
bool CClientSock::Flush() { return FlushPending() == FlushResult::Pending; }

// Calls SendPending rather than FlushPending, so a loss ends the wait without the lost-connection
// box, a redial or the deletion of this object.
void CClientSock::FlushAll(uint32_t giveUpMs)
{
    // Never a blocking send: a server that stops reading would hold the
    // caller for good.
    SetNonBlocking();
    const uint32_t started = os::GetTickCount();
    for (;;) {
        if (m_sock == os::kNoSocket || m_connecting || SendPending() != FlushResult::Pending)
            return; // done, lost, or never through
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32.
        const uint32_t waited = os::GetTickCount() - started;
        if (waited >= giveUpMs) {
            KSReport::warning("CClientSock::FlushAll: %d bytes could not be sent.\n", m_sendCount);
            return;
        }
        // Not a wait on the socket: unread bytes from the server would end it
        // at once, every time.
        os::SleepMs(std::min<uint32_t>(giveUpMs - waited, 10));
    }
}

// Adds to SendPending the completion of a connect and the handling of a loss. On Lost,
// OnDisconnect has already run or was left out because the program is quitting.
CClientSock::FlushResult CClientSock::FlushPending()
{
    if (m_sock == os::kNoSocket) {
        if (!CApp::quitting)
            OnDisconnect();
        return FlushResult::Lost;
    }
    if (m_connecting) {
        switch (FinishConnecting()) {
        case ConnectState::UnderWay: return FlushResult::Pending;
        case ConnectState::Lost: return FlushResult::Lost;
        case ConnectState::Done: break;
        }
    }
    // Kept in a local because OnDisconnect may delete this object before the return.
    const FlushResult r = SendPending();
    if (r == FlushResult::Lost)
        OnDisconnect();
    return r;
}

// Leaves a loss to its caller: it closes the socket but does not call OnDisconnect, so MakeRoom
// and FlushAll can use it and still rely on this object afterwards.
CClientSock::FlushResult CClientSock::SendPending()
{
    if (m_sock == os::kNoSocket)
        return FlushResult::Lost;
    if (m_sendCount == 0)
        return FlushResult::Done;
    // Enciphers only what was added since the last send. If 100 bytes are pending and 60 leave,
    // m_sendWire is 40; a packet of 10 makes the count 50, and the next send enciphers bytes 40 to
    // 49 alone.
    if (m_gameConnection && m_sendWire < m_sendCount)
        EncipherGame(m_sendBuf + m_sendWire, m_sendCount - m_sendWire);
    // From here on the pending bytes are in wire form: the cipher states have
    // advanced over them and must not see them again.
    m_sendWire = m_sendCount;
    const long n = os::SendSocket(m_sock, m_sendBuf, static_cast<size_t>(m_sendCount));
    if (n < 0) {
        const int code = os::LastSocketError();
        // The bytes stay in the buffer in wire form and go out unchanged on a later call.
        if (code == os::kSockWouldBlock)
            return FlushResult::Pending;
        ReportSocketError(code);
        Close();
        return FlushResult::Lost;
    }
    const int sent = static_cast<int>(n);
    // The rest moves to the front of the buffer; the two ranges may overlap, which memcpy does not
    // allow.
    std::memmove(m_sendBuf, m_sendBuf + sent, static_cast<size_t>(m_sendCount - sent));
    m_sendCount -= sent;
    m_sendWire = m_sendCount;
    return m_sendCount > 0 ? FlushResult::Pending : FlushResult::Done;
}

// Enciphers in place, first with Blowfish in pieces that end at a key change, then with Twofish
// over the whole length. With 21,030 bytes already under the current key, a run of 20 splits into
// 6 bytes under the old key and 14 under the next.
void CClientSock::EncipherGame(uint8_t* data, int length)
{
    int done = 0;
    while (done < length) {
        if (m_cipheredSinceRotation >= kBlowfishRotationBytes) {
            // A connection starts with key 1 from the first IV table. Later keys use the second
            // table and run 4, 7, 10, then 2, as 13 modulo 11 is 2.
            m_pCrypt->Select(false, (m_pCrypt->keyIndex() + 3) % 11);
            m_cipheredSinceRotation = 0;
        }
        int chunk = kBlowfishRotationBytes - m_cipheredSinceRotation;
        if (chunk > length - done)
            chunk = length - done;
        m_pCrypt->Encrypt(data + done, data + done, static_cast<size_t>(chunk));
        m_cipheredSinceRotation += chunk;
        done += chunk;
    }
    // The Twofish position carries on across Blowfish key changes and is reset only for a new
    // connection.
    m_twofish.Xor(data, static_cast<size_t>(length));
}

// Queues a packet whole or not at all. The check for room comes before Place, because a packet
// dropped after it had advanced the login stream would garble everything behind it.
bool CClientSock::Append(const uint8_t* bytes, int length)
{
    // Refuses while CApp::pClientSock is null, even when this is a different connection.
    if (!CApp::pClientSock || !bytes || length <= 0)
        return false;
    if (!MakeRoom(length)) {
        // Run() is still 0 at the first refusal in a row, so a long jam logs one packet and is
        // otherwise only counted. An accepted packet ends the run through Held.
        if (g_sendRefusals.Run() == 0) // the first of a run names its packet
            KSReport::warning("CClientSock::Append: send buffer full; packet 0x%02X of %d bytes dropped.\n",
                              bytes[0], length);
        g_sendRefusals.Crossed(bounds::kConnectionBufferBytes);
        return false;
    }
    g_sendRefusals.Held();
    // The owed packet is older and goes first. MakeRoom counted its length, so it is certain to
    // fit here.
    AppendOwed();
    Place(bytes, length);
    return true;
}

// Asks for space for the new packet and the owed one together. If the send finds the connection
// lost, the socket is closed here and the next poll, finding none, calls OnDisconnect; a caller in
// the middle of building packets therefore keeps its connection object.
bool CClientSock::MakeRoom(int length)
{
    const int needed = length + m_owedLength;
    // The pending bytes go now when the packet would not fit behind them.
    if (needed > kBufferSize - m_sendCount && m_sock != os::kNoSocket && !m_connecting)
        SendPending();
    return needed <= kBufferSize - m_sendCount;
}

// Holds one packet at a time and refuses another until that one is placed. The bytes are kept
// plain, since the login stream must be applied in the order in which packets enter the send
// buffer.
bool CClientSock::Owe(const uint8_t* bytes, int length)
{
    if (!bytes || length <= 0 || length > kMaxOwedBytes || m_owedLength > 0)
        return false;
    std::memcpy(m_owed, bytes, static_cast<size_t>(length));
    m_owedLength = length;
    return true;
}

// True when nothing is owed any more, false when the packet still does not fit and stays for a
// later attempt.
bool CClientSock::AppendOwed()
{
    if (m_owedLength == 0)
        return true;
    if (m_owedLength > kBufferSize - m_sendCount)
        return false;
    const int length = m_owedLength;
    m_owedLength = 0;
    Place(m_owed, length);
    return true;
}

// Does not check for room, so callers must have done that first. m_sendWire is left alone, which
// marks the new bytes as not yet enciphered for a game connection.
void CClientSock::Place(const uint8_t* bytes, int length)
{
    uint8_t* to = m_sendBuf + m_sendCount;
    if (m_loginStream && !m_noLoginStream)
        LoginStreamApply(&m_loginKey1, &m_loginKey2, bytes, to, static_cast<size_t>(length));
    else
        std::memcpy(to, bytes, static_cast<size_t>(length));
    m_sendCount += length;
}

// A negative length from PacketFinish means the packet could not be completed, and nothing of it
// is sent.
bool CClientSock::Send(CClientSock* connection, PacketOut& packet)
{
    const int length = PacketFinish(packet);
    if (length < 0 || !connection)
        return false;
    return connection->Append(packet.data(), length);
}

// For packets that must not be dropped when the buffer is full. True means placed or kept for
// later; false is left for a packet that cannot be finished or kept, or for a missing connection.
bool CClientSock::SendOwed(CClientSock* connection, PacketOut& packet)
{
    const int length = PacketFinish(packet);
    if (length < 0 || !connection || !CApp::pClientSock)
        return false;
    if (connection->MakeRoom(length)) {
        connection->AppendOwed();
        connection->Place(packet.data(), length);
        return true;
    }
    // Not now: it goes ahead of the next packet that finds room.
    return connection->Owe(packet.data(), length);
}

// Puts bytes into the receive buffer without a socket and returns how many fitted. With room for
// 10 and 25 offered it takes 10, and the caller has to offer the other 15 again.
int CClientSock::TakeReceived(const uint8_t* bytes, int length)
{
    if (!bytes || length <= 0)
        return 0;
    const int n = length < kBufferSize - m_recvCount ? length : kBufferSize - m_recvCount;
    std::memcpy(m_recvBuf + m_recvCount, bytes, static_cast<size_t>(n));
    m_recvCount += n;
    return n;
}

const char* CClientSock::SocketErrorText(int code)
{
    for (const ErrorText& e : kSocketErrorTexts)
        if (e.code == code)
            return e.text;
    return "UNKNOWN ERROR.";
}

void CClientSock::ReportSocketError(int code) { KSReport::trace("%s\n", SocketErrorText(code)); }

ConnectionLossLinks& connectionLossLinks()
{
    static ConnectionLossLinks links;
    return links;
}

// Works in stages, each of which may end the call: drop this connection's record, switch to
// another listed connection, report a lost hand-over, or show the loss and count down to a redial.
// The hand-over test is made at the top because the later stages change the state it reads.
void CClientSock::OnDisconnect()
{
    // A game connection of the login that goes before the world: the shard
    // closed it during the hand-over or the character choice.
    const bool handOverLost = m_gameConnection && !CApp::inGame && CApp::connectPending && this == CApp::pClientSock &&
                              !m_extraShard && connectionLossLinks().handOverLost;
    // A sequence being recorded from this stream never gets its end.
    if (this == CApp::pClientSock)
        EndSequenceRecording();
    // The current record is used only if it belongs to this connection; otherwise the list is
    // searched, so the loss of one shard does not remove another's record.
    ConnectionRecord* record = CApp::currentConnection;
    if (!record || record->connection != this)
        record = FindConnectionRecord(this);
    if (record) {
        if (!record->shardName.empty()) {
            char text[256];
            std::snprintf(text, sizeof text, "Disconnected from %s!", record->shardName.c_str());
            SystemMessage(33, 3, text);
        }
        // Unlinked before it is freed below, since FreeConnectionRecord does not take a record off
        // the list.
        RemoveConnectionRecord(record);
        // This is the connection the function is running on. It is therefore retired rather than
        // deleted, and freed at the earliest when another connection retires.
        CClientSock* lost = record->connection;
        if (lost) {
            lost->Close();
            RetireClientSock(lost);
        }
        FreeConnectionRecord(record);
        CApp::currentConnection = nullptr;
        if (this != CApp::pClientSock)
            return;
        // Another connection is still open, so the client moves to it and shows no connection-lost
        // box.
        if (CApp::connectionCount > 0 && CApp::connectionList) {
            SwitchServer(CApp::connectionList);
            return;
        }
    }
    if (handOverLost && this == CApp::pClientSock) {
        KSReport::message("CClientSock::OnDisconnect: the game server closed the connection before the world.\n");
        // Cleared before the hook runs, so a further loss during it does not count as a second
        // hand-over and stops at the connectPending test below.
        CApp::connectPending = 0;
        CApp::gameLoginSent = 0;
        connectionLossLinks().handOverLost();
        return;
    }
    if (!CApp::connectPending)
        return;
    ShowConnectionLost();
    // Drawn now: the dial and the pause below hold the main thread.
    RedrawFrame();

    // From here on this object may be deleted: keep what is needed.
    const bool peerClosed = m_peerClosed != 0;
    // Starting from 0, the first loss dials at once. The count is then set to 13, so the next
    // twelve calls only wait and the thirteenth dials again.
    if (--reconnectCountdown <= 0) {
        reconnectCountdown = kReconnectEvery;
        // A server that closed the connection in order ended the login on
        // purpose (a refusal): dialling again would only repeat it.
        CClientSock* current = CApp::pClientSock;
        // A connection that is still listed is left alone, because deleting it would leave its
        // record pointing at freed memory.
        if (!CApp::inGame && !peerClosed && !(current && FindConnectionRecord(current))) {
            if (CApp::pRetiredClientSock == current)
                CApp::pRetiredClientSock = nullptr;
            delete current; // may be this object
            CApp::pClientSock = new CClientSock();
            ChooseLoginServer(0);
            // Listed even when the dial failed: its polls bring the next
            // calls of this branch, and so the next dial.
            AppendConnectionRecord(NewConnectionRecord(nullptr, CApp::pClientSock));
            if (CApp::pClientSock->Connect(CApp::serverAddress, CApp::serverPort)) {
                KSReport::message("CClientSock::OnDisconnect: reconnected to the login server.\n");
                LoginAccount();
            }
        }
    } else if (this == CApp::pClientSock && !CApp::inGame && !peerClosed && !FindConnectionRecord(this)) {
        // Waiting for the next dial: polled again, as a listed connection.
        if (CApp::pRetiredClientSock == this)
            CApp::pRetiredClientSock = nullptr;
        // The record has no shard name, so the next loss prints no "Disconnected from" line. Its
        // next poll finds no socket and calls OnDisconnect again, which lowers the countdown by
        // one.
        AppendConnectionRecord(NewConnectionRecord(nullptr, this));
    }
    // Spaces out repeated calls. Nothing of this object is read here, as the redial above may have
    // deleted it.
    os::SleepMs(kDisconnectPauseMs);
}

// ---- connection records ----

ConnectionRecord* NewConnectionRecord(const char* shardName, CClientSock* connection)
{
    // The record only refers to the connection: freeing the record neither closes nor deletes it.
    ConnectionRecord* r = new ConnectionRecord();
    if (shardName)
        r->shardName = shardName;
    r->connection = connection;
    return r;
}

// The record must already be off the list. The current pointer is cleared here, so it does not
// outlive the record.
void FreeConnectionRecord(ConnectionRecord* record)
{
    if (!record)
        return;
    if (CApp::currentConnection == record)
        CApp::currentConnection = nullptr;
    delete record;
}

// Adds at the end, so the list keeps the order of connecting. A record that is already listed is
// refused and the count stays as it was.
bool AppendConnectionRecord(ConnectionRecord* record)
{
    if (!record)
        return false;
    ConnectionRecord** at = &CApp::connectionList;
    for (; *at; at = &(*at)->next)
        if (*at == record)
            return false;
    record->next = nullptr;
    *at = record;
    ++CApp::connectionCount;
    return true;
}

bool RemoveConnectionRecord(ConnectionRecord* record)
{
    // Walks the links rather than the records, so removing the first record needs no case of its
    // own. The record itself stays allocated for the caller.
    for (ConnectionRecord** at = &CApp::connectionList; *at; at = &(*at)->next) {
        if (*at == record) {
            *at = record->next;
            record->next = nullptr;
            if (CApp::connectionCount > 0)
                --CApp::connectionCount;
            return true;
        }
    }
    return false;
}

ConnectionRecord* FindConnectionRecord(const CClientSock* connection)
{
    // Without this test, null would match a record that has no connection.
    if (!connection)
        return nullptr;
    for (ConnectionRecord* r = CApp::connectionList; r; r = r->next)
        if (r->connection == connection)
            return r;
    return nullptr;
}

// Keeps one retired connection alive, so that a call still running on it can finish. The one
// retired before it is deleted now, unless it is the same object, the main connection or still
// listed.
void RetireClientSock(CClientSock* connection)
{
    CClientSock* old = CApp::pRetiredClientSock;
    if (old && old != connection && old != CApp::pClientSock && !FindConnectionRecord(old))
        delete old; // clears CApp::pRetiredClientSock
    // Stored after the deletion, because the destructor of the old connection clears this pointer.
    CApp::pRetiredClientSock = connection;
}
