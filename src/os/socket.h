#pragma once
// TCP sockets over POSIX. Every failing call leaves a socket error code (the
// numbering the client's error texts use) for LastSocketError.
#include <cstddef>
#include <cstdint>

namespace os {

using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;

// Error codes of failed socket calls.
enum SocketErrorCode : int {
    kSockInterrupted = 10004,
    kSockAccess = 10013,
    kSockFault = 10014,
    kSockInvalid = 10022,
    kSockTooManyFiles = 10024,
    kSockWouldBlock = 10035,
    kSockInProgress = 10036,
    kSockAlready = 10037,
    kSockNotSocket = 10038,
    kSockMessageSize = 10040,
    kSockProtoType = 10041,
    kSockOpNotSupported = 10045,
    kSockAfNotSupported = 10047,
    kSockAddrInUse = 10048,
    kSockAddrNotAvail = 10049,
    kSockNetDown = 10050,
    kSockNetUnreach = 10051,
    kSockNetReset = 10052,
    kSockConnAborted = 10053,
    kSockConnReset = 10054,
    kSockNoBuffers = 10055,
    kSockIsConnected = 10056,
    kSockNotConnected = 10057,
    kSockShutdown = 10058,
    kSockTimedOut = 10060,
    kSockConnRefused = 10061,
    kSockHostUnreach = 10065,
};

// Maps an errno value to a socket error code; values without a code are
// returned unchanged (they stay below 10000).
int SocketErrorFromErrno(int err);

// The code of the last failed socket call on this thread.
int LastSocketError();

// A new blocking IPv4 TCP socket, or kNoSocket.
SocketHandle OpenTcpSocket();
int CloseSocket(SocketHandle s);

bool SetSocketNoDelay(SocketHandle s, bool on);
bool SetSocketBlocking(SocketHandle s, bool blocking);

// Connects to an IPv4 address in host order (127.0.0.1 = 0x7F000001).
// Returns 0 when connected, -1 on failure.
int ConnectSocket(SocketHandle s, uint32_t address, uint16_t port);

// The outcome of a connect that a non-blocking socket began (ConnectSocket
// failing with kSockInProgress): 0 connected, 1 still under way, -1 failed
// (LastSocketError tells why). Never waits.
int FinishConnect(SocketHandle s);

// Send and receive; -1 on failure (kSockWouldBlock on a non-blocking socket
// with nothing to do). Send never raises SIGPIPE. Receive returns 0 when the
// peer has closed its side.
long SendSocket(SocketHandle s, const void* bytes, size_t length);
long RecvSocket(SocketHandle s, void* bytes, size_t length);

// A socket whose traffic ends a wait: readable, or writable with write.
struct WaitSocket {
    SocketHandle socket = kNoSocket;
    bool write = false;
};
// Waits at most timeoutMs for one of the sockets (and, when extraFd is not
// -1, that descriptor) to become readable or writable as asked, or to fail;
// true when one did. A fake clock is advanced by the time-out instead.
bool WaitForSockets(const WaitSocket* sockets, size_t count, int extraFd, uint32_t timeoutMs);

struct SocketReadiness {
    bool readable = false;
    bool writable = false;
    bool failed = false; // error or invalid descriptor
};

// Waits at most timeoutMs (0: does not wait) for the socket to become
// readable or, when asked, writable. Returns -1 when the poll itself fails.
int PollSocket(SocketHandle s, bool wantWrite, int timeoutMs, SocketReadiness* out);

// The first IPv4 address of the local host name, host order; 0 when the
// name does not resolve.
uint32_t LocalHostAddress();

// The address (host order) and port of the connected peer; false when the
// socket is not connected.
bool SocketPeer(SocketHandle s, uint32_t* address, uint16_t* port);

// A listening socket on the address (host order) and port; port 0 lets the
// system choose, and *boundPort receives the port in use.
SocketHandle ListenTcp(uint32_t address, uint16_t port, uint16_t* boundPort);
SocketHandle AcceptSocket(SocketHandle listener);

// UDP: a new IPv4 datagram socket (kNoSocket on failure), bound to a port
// on any local address (0 lets the system choose; *boundPort receives it).
SocketHandle OpenUdpSocket();
bool BindSocket(SocketHandle s, uint32_t address, uint16_t port, uint16_t* boundPort);
// One datagram to an address and port (host order); -1 on failure.
long SendToSocket(SocketHandle s, const void* bytes, size_t length, uint32_t address, uint16_t port);
// One datagram and where it came from (host order); -1 on failure
// (kSockWouldBlock on a non-blocking socket with nothing waiting).
long RecvFromSocket(SocketHandle s, void* bytes, size_t length, uint32_t* address, uint16_t* port);

// Makes the next close send a reset instead of an orderly shutdown.
bool SetSocketAbortiveClose(SocketHandle s);

} // namespace os
