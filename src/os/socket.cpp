/*
 * Wraps IPv4 TCP and UDP sockets, with addresses and ports in host byte order at the interface.
 * Most failing calls turn errno into a socket error code kept for each thread, which
 * LastSocketError returns; success does not clear it, so it means something only right after a
 * failure. A non-blocking connect starts in ConnectSocket and is followed up with FinishConnect.
 * Calls interrupted by a signal are retried, apart from connect and close, which must not simply
 * be repeated.
 */
#include "os/socket.h"

#include "os/clock.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace os {

namespace {

thread_local int t_lastError = 0;

// Has to run straight after the failed call, before anything else can change errno. The -1 suits
// both the counts and the handles returned here.
int fail()
{
    t_lastError = SocketErrorFromErrno(errno);
    return -1;
}

// Only for calls that return 0 on success; a positive result would count as a failure.
bool ok(int result)
{
    if (result == 0)
        return true;
    fail();
    return false;
}

sockaddr_in makeAddress(uint32_t address, uint16_t port)
{
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    return sa;
}

} // namespace

// Several system errors share one code where callers need no distinction, such as EBADF and
// ENOTSOCK. A number without a case is returned unchanged.
int SocketErrorFromErrno(int err)
{
    switch (err) {
    case EINTR: return kSockInterrupted;
    case EACCES: return kSockAccess;
    case EFAULT: return kSockFault;
    case EINVAL: return kSockInvalid;
    case EMFILE:
    case ENFILE: return kSockTooManyFiles;
    // On Linux both names have one value, and two equal case labels would not compile.
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return kSockWouldBlock;
    case EINPROGRESS: return kSockInProgress;
    case EALREADY: return kSockAlready;
    case ENOTSOCK:
    case EBADF: return kSockNotSocket;
    case EMSGSIZE: return kSockMessageSize;
    case EPROTOTYPE: return kSockProtoType;
    case EOPNOTSUPP: return kSockOpNotSupported;
    case EAFNOSUPPORT: return kSockAfNotSupported;
    case EADDRINUSE: return kSockAddrInUse;
    case EADDRNOTAVAIL: return kSockAddrNotAvail;
    case ENETDOWN: return kSockNetDown;
    case ENETUNREACH: return kSockNetUnreach;
    case ENETRESET: return kSockNetReset;
    case ECONNABORTED: return kSockConnAborted;
    case ECONNRESET: return kSockConnReset;
    case ENOBUFS:
    case ENOMEM: return kSockNoBuffers;
    case EISCONN: return kSockIsConnected;
    case ENOTCONN: return kSockNotConnected;
    case EPIPE:
    case ESHUTDOWN: return kSockShutdown;
    case ETIMEDOUT: return kSockTimedOut;
    case ECONNREFUSED: return kSockConnRefused;
    case EHOSTUNREACH:
    case EHOSTDOWN: return kSockHostUnreach;
    default: return err;
    }
}

int LastSocketError() { return t_lastError; }

SocketHandle OpenTcpSocket()
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        return fail();
    return s;
}

int CloseSocket(SocketHandle s)
{
    // Reported like a descriptor that is not a socket, without a system call.
    if (s < 0) {
        t_lastError = kSockNotSocket;
        return -1;
    }
    // Not retried on EINTR: Linux has released the descriptor by then, and its number may already
    // belong to another thread's file.
    return ::close(s) == 0 ? 0 : fail();
}

bool SetSocketNoDelay(SocketHandle s, bool on)
{
    int v = on ? 1 : 0;
    return ok(::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v));
}

bool SetSocketBlocking(SocketHandle s, bool blocking)
{
    int flags = ::fcntl(s, F_GETFL, 0);
    if (flags < 0)
        return ok(-1);
    // Only O_NONBLOCK changes; the other status flags are read first and written back.
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ok(::fcntl(s, F_SETFL, flags));
}

namespace {

// How a connect that has stopped waiting ended: 0 connected, -1 failed.
int connectOutcome(SocketHandle s)
{
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR holds the result of the finished connect, and reading it clears it, so it can be
    // fetched just once.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return fail();
    if (err != 0) {
        t_lastError = SocketErrorFromErrno(err);
        return -1;
    }
    return 0;
}

} // namespace

// Gives 0 when connected and -1 otherwise. On a non-blocking socket -1 with kSockInProgress is the
// normal start, and FinishConnect tells the rest.
int ConnectSocket(SocketHandle s, uint32_t address, uint16_t port)
{
    sockaddr_in sa = makeAddress(address, port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
        return 0;
    if (errno != EINTR)
        return fail();
    // An interrupted blocking connect goes on in the background: wait for it.
    pollfd p{s, POLLOUT, 0};
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR)
            return fail();
    // Writable only means the attempt is over; whether it succeeded has to be asked.
    return connectOutcome(s);
}

// Looks without waiting: 1 while the connect is still going on, 0 once connected, -1 when it
// failed.
int FinishConnect(SocketHandle s)
{
    // Nothing is readable before the connect ends: any readiness ends it.
    SocketReadiness ready;
    const int r = PollSocket(s, true, 0, &ready);
    if (r < 0)
        return -1;
    return r == 0 ? 1 : connectOutcome(s);
}

// May send fewer bytes than asked; the caller has to send the rest. MSG_NOSIGNAL turns a write to
// a closed connection into kSockShutdown instead of a SIGPIPE that would end the process.
long SendSocket(SocketHandle s, const void* bytes, size_t length)
{
    for (;;) {
        ssize_t n = ::send(s, bytes, length, MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return fail();
    }
}

// 0 means the peer closed its side, provided length is not 0.
long RecvSocket(SocketHandle s, void* bytes, size_t length)
{
    for (;;) {
        ssize_t n = ::recv(s, bytes, length, 0);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return fail();
    }
}

// Returns 0 on timeout, 1 when something is ready and -1 on failure, with out cleared first in
// every case. A negative timeout waits without limit. An error on the socket itself still returns
// 1, with failed set.
int PollSocket(SocketHandle s, bool wantWrite, int timeoutMs, SocketReadiness* out)
{
    *out = SocketReadiness{};
    pollfd p{s, static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0};
    int r;
    do {
        r = ::poll(&p, 1, timeoutMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return fail();
    // A hang-up with nothing else reads as readable: the receive then tells
    // an orderly close (0 bytes) from a reset (an error).
    out->readable = (p.revents & (POLLIN | POLLHUP)) != 0;
    out->writable = (p.revents & POLLOUT) != 0;
    out->failed = (p.revents & (POLLERR | POLLNVAL)) != 0;
    return r;
}

// Tells only that something is ready, not which socket, so callers look at each one afterwards.
// False covers both a timeout and a failed poll.
bool WaitForSockets(const WaitSocket* sockets, size_t count, int extraFd, uint32_t timeoutMs)
{
    std::vector<pollfd> fds;
    fds.reserve(count + 1);
    // A negative extraFd means there is none; when present it is watched for reading only.
    if (extraFd >= 0)
        fds.push_back({extraFd, POLLIN, 0});
    for (size_t i = 0; i < count; ++i)
        if (sockets[i].socket != kNoSocket)
            fds.push_back({sockets[i].socket, static_cast<short>(POLLIN | (sockets[i].write ? POLLOUT : 0)), 0});
    const bool fake = FakeClockRunning();
    // A timeout above 0x7FFFFFFF would turn negative as an int, and poll would wait forever:
    // 0xFFFFFFFF is cut to 2147483647 ms. Under the fake clock poll only looks, and the timeout
    // goes to SleepMs below.
    const int wait = fake ? 0 : static_cast<int>(std::min<uint32_t>(timeoutMs, 0x7FFFFFFF));
    int r;
    do {
        r = ::poll(fds.data(), fds.size(), wait);
    } while (r < 0 && errno == EINTR);
    if (r > 0)
        return true;
    if (fake)
        SleepMs(timeoutMs);
    return false;
}

// The first IPv4 address the machine's own name resolves to, or 0 when there is none. It depends
// on name resolution, so it can be a loopback address.
uint32_t LocalHostAddress()
{
    char name[256];
    if (::gethostname(name, sizeof name) != 0)
        return 0;
    // A name that is cut to fit may come without a terminator.
    name[sizeof name - 1] = 0;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || !list)
        return 0;
    uint32_t address = 0;
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr) {
            address = ntohl(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
            break;
        }
    }
    ::freeaddrinfo(list);
    return address;
}

// Port 0 lets the system choose a free port, which getsockname then reports through boundPort. On
// failure the socket is closed, so the caller has nothing to release.
SocketHandle ListenTcp(uint32_t address, uint16_t port, uint16_t* boundPort)
{
    SocketHandle s = OpenTcpSocket();
    if (s < 0)
        return kNoSocket;
    // Lets a restarted program bind its port again while old connections are still in TIME_WAIT.
    int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa = makeAddress(address, port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(s, 8) != 0) {
        // Recorded before the close, which could overwrite errno.
        fail();
        ::close(s);
        return kNoSocket;
    }
    socklen_t len = sizeof sa;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        fail();
        ::close(s);
        return kNoSocket;
    }
    if (boundPort)
        *boundPort = ntohs(sa.sin_port);
    return s;
}

// The new socket does not inherit the listener's non-blocking mode on Linux; SetSocketBlocking has
// to be called on it if wanted.
SocketHandle AcceptSocket(SocketHandle listener)
{
    for (;;) {
        int s = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (s >= 0)
            return s;
        if (errno != EINTR)
            return fail();
    }
}

bool SetSocketAbortiveClose(SocketHandle s)
{
    // Linger on with zero seconds: close drops unsent data and sends a reset instead of the normal
    // shutdown.
    linger l{1, 0};
    return ok(::setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l));
}

// Unlike most calls here, a failure leaves LastSocketError unchanged and both outputs untouched.
bool SocketPeer(SocketHandle s, uint32_t* address, uint16_t* port)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (s == kNoSocket || ::getpeername(s, reinterpret_cast<sockaddr*>(&a), &len) != 0 || a.sin_family != AF_INET)
        return false;
    if (address)
        *address = ntohl(a.sin_addr.s_addr);
    if (port)
        *port = ntohs(a.sin_port);
    return true;
}

SocketHandle OpenUdpSocket()
{
    int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        fail();
        return kNoSocket;
    }
    ::fcntl(s, F_SETFD, FD_CLOEXEC);
    return s;
}

// On failure the socket stays open and remains the caller's to close, unlike in ListenTcp.
bool BindSocket(SocketHandle s, uint32_t address, uint16_t port, uint16_t* boundPort)
{
    sockaddr_in sa = makeAddress(address, port);
    if (!ok(::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa)))
        return false;
    if (boundPort) {
        socklen_t length = sizeof sa;
        if (!ok(::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &length)))
            return false;
        *boundPort = ntohs(sa.sin_port);
    }
    return true;
}

long SendToSocket(SocketHandle s, const void* bytes, size_t length, uint32_t address, uint16_t port)
{
    sockaddr_in sa = makeAddress(address, port);
    for (;;) {
        ssize_t n = ::sendto(s, bytes, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        if (n >= 0)
            return static_cast<long>(n);
        if (errno != EINTR)
            return fail();
    }
}

// One call takes one datagram; bytes beyond length are lost. A result of 0 is an empty datagram,
// not a close as with TCP.
long RecvFromSocket(SocketHandle s, void* bytes, size_t length, uint32_t* address, uint16_t* port)
{
    for (;;) {
        sockaddr_in sa;
        std::memset(&sa, 0, sizeof sa);
        // Set anew on each pass, because recvfrom uses it both as the buffer size and for the size
        // it filled.
        socklen_t saLength = sizeof sa;
        ssize_t n = ::recvfrom(s, bytes, length, 0, reinterpret_cast<sockaddr*>(&sa), &saLength);
        if (n >= 0) {
            if (address)
                *address = ntohl(sa.sin_addr.s_addr);
            if (port)
                *port = ntohs(sa.sin_port);
            return static_cast<long>(n);
        }
        if (errno != EINTR)
            return fail();
    }
}

} // namespace os
