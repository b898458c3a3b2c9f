/*
 * Runs the client side of the translation server: it starts or finds the program, connects, sends
 * texts and passes replies to callbacks. All of it works on the one State behind S().
 * requestTranslation encodes a text, sends it and keeps the request; Packet::update, called again
 * and again, reconnects, flushes, receives and matches replies to requests by id. A kept request
 * that gets no reply in time, or loses its connection, gets its own text back. enable has to come
 * before install, since install starts nothing otherwise and later calls return at once.
 */
#include "core/translate.h"

#include "os/clock.h"
#include "os/instance_lock.h"
#include "os/process.h"
#include "os/socket.h"
#include "core/config.h"
#include "files/filemgr.h"
#include "core/language.h"
#include "report/report.h"
#include "core/mainwindow.h"
#include "core/app.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

// ---------------------------------------------------------------- stream socket

CStreamSockBase::~CStreamSockBase() = default;

// A refused address or a failed step leaves m_sock at kNoSocket, which Connect, Send, Flush and
// Receive test first; the reason stays in m_lastError.
CStreamSock::CStreamSock(uint32_t address, uint16_t port) : m_address(address), m_port(port)
{
    if (address != kTranslationServerAddress) {
        m_lastError = os::kSockAddrNotAvail;
        return;
    }
    m_sock = os::OpenTcpSocket();
    if (m_sock == os::kNoSocket) {
        m_lastError = os::LastSocketError();
        return;
    }
    // Packet::update works this socket from the main loop, so a connect, send or receive that has
    // to wait must return instead of holding up the client.
    if (!os::SetSocketBlocking(m_sock, false)) {
        m_lastError = os::LastSocketError();
        os::CloseSocket(m_sock);
        m_sock = os::kNoSocket;
    }
}

CStreamSock::~CStreamSock()
{
    if (m_sock != os::kNoSocket)
        os::CloseSocket(m_sock);
}

// Meant to be called repeatedly on the same socket. While the handshake runs the call reports
// false and keeps the socket; a later call finds it connected. On any other error the socket is
// closed, so valid() turns false and connectStep makes a new one.
bool CStreamSock::Connect()
{
    if (m_sock == os::kNoSocket)
        return false;
    if (os::ConnectSocket(m_sock, m_address, m_port) == 0)
        return true;
    m_lastError = os::LastSocketError();
    switch (m_lastError) {
    case os::kSockIsConnected: return true;
    case os::kSockWouldBlock:
    case os::kSockInProgress:
    case os::kSockAlready: return false;
    default:
        os::CloseSocket(m_sock);
        m_sock = os::kNoSocket;
        return false;
    }
}

bool CStreamSock::Send(const void* data, size_t length)
{
    if (m_sock == os::kNoSocket)
        return false;
    m_pending.append(static_cast<const char*>(data), length);
    return Flush();
}

// True means no error, not that everything went out: when the socket is full the rest stays in
// m_pending for the next call.
bool CStreamSock::Flush()
{
    if (m_sock == os::kNoSocket)
        return false;
    while (!m_pending.empty()) {
        const long sent = os::SendSocket(m_sock, m_pending.data(), m_pending.size());
        if (sent < 0) {
            m_lastError = os::LastSocketError();
            return m_lastError == os::kSockWouldBlock;
        }
        // The socket may take part of a request. Of 100 pending bytes with 60 taken, the last 40
        // stay in front of whatever is queued next, which keeps the stream in order.
        m_pending.erase(0, static_cast<size_t>(sent));
    }
    return true;
}

size_t CStreamSock::Receive()
{
    if (m_sock == os::kNoSocket)
        return 0;
    const long n = os::RecvSocket(m_sock, m_buffer, sizeof m_buffer);
    if (n < 0) {
        m_lastError = os::LastSocketError();
        return 0;
    }
    if (n == 0)
        m_peerClosed = true;
    return static_cast<size_t>(n);
}

// ---------------------------------------------------------------- client

namespace {

constexpr size_t kHeadBytes = 12;
// The longest reply: the head and a translation of the longest text with its 0 unit.
constexpr size_t kMaxReplyBytes = kHeadBytes + 2 * (LanguageTranslationServer::kMaxTextUnits + 1);
// Between two connect attempts while the server does not accept.
constexpr uint32_t kReconnectMs = 1000;

// One text sent and what is needed to answer for it later. text is kept so that it can be handed
// back, and translation stays empty until a reply comes.
struct Request {
    LanguageTranslationServer::Callback callback = nullptr;
    intptr_t userData = 0;
    uint32_t value = 0;
    char target[4] = {};
    char user[4] = {};
    std::u16string text;
    std::optional<std::u16string> translation;
    std::optional<std::u16string> prefix;
    int id = 0;
    bool translated = false;
    bool givenUp = false; // its own text went back unanswered
    uint32_t sentTick = 0;
};

struct State {
    bool installed = false;
    bool enabled = false;
    bool running = false;
    bool connected = false;
    // Stays -1 when a server was already running, so uninstall does not end a program this client
    // did not start.
    pid_t process = -1; // the server this client started
    uint32_t address = kTranslationServerAddress;
    uint16_t port = kTranslationServerPort;
    char userCode[4] = {};
    char targetCode[4] = {};
    // New requests go in at the front, so trimming at the back forgets the oldest.
    std::deque<Request> requests; // newest first
    std::vector<uint8_t> sendBuffer;
    std::vector<uint8_t> received; // bytes of replies not yet whole
    int nextId = 1;
    std::unique_ptr<CStreamSock> sock;
    uint32_t lastConnectTick = 0;
};

State& S()
{
    static State s;
    return s;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Writes byte by byte, so the wire order does not depend on the machine's: 0x01020304 goes out as
// 04 03 02 01.
void putLong(uint8_t* at, uint32_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t getLong(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// Units before the text's 0 unit; more than limit when it has none within it.
size_t boundedLength(const char16_t* text, size_t limit)
{
    // Reads at most limit + 1 units. With a limit of 4096, a result of 4097 tells the caller that
    // the text is too long.
    size_t n = 0;
    while (n <= limit && text[n])
        ++n;
    return n;
}

// A request the server will not answer gets its own text back, so that
// what was said is still shown.
void giveUp(Request& r)
{
    // Marked before the callback runs, so a late reply is dropped. The fields are copied because
    // the callback may make a new request, and trimming the queue could then destroy r.
    r.givenUp = true;
    const LanguageTranslationServer::Callback callback = r.callback;
    const intptr_t userData = r.userData;
    const uint32_t value = r.value;
    const std::optional<std::u16string> prefix = r.prefix;
    const std::u16string text = r.text;
    if (callback)
        callback(userData, value, prefix ? prefix->c_str() : nullptr, text.c_str());
}

// Gives up every unanswered request sent before the tick (all for none).
void giveUpUnanswered(const std::optional<uint32_t>& sentBefore)
{
    // Ids are collected first because a callback may change the deque under a running loop. The
    // signed difference survives a wrap of the tick count: a limit of 0x100 against a request sent
    // at 0xFFFFFF00 gives 512, so that request counts as older.
    State& s = S();
    std::vector<int> ids;
    for (const Request& r : s.requests)
        if (!r.translated && !r.givenUp &&
            (!sentBefore || static_cast<int32_t>(*sentBefore - r.sentTick) > 0))
            ids.push_back(r.id);
    // Oldest first; a callback may add requests, so each is looked up again.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        for (Request& r : s.requests)
            if (r.id == *it) {
                giveUp(r);
                break;
            }
}

// The state is cleared before any callback runs, so a callback that asks for another translation
// gets -1 instead of using the closed socket. Half a received reply is thrown away, since a new
// connection starts with a fresh one.
void dropConnection(const char* why, bool giveBack = true)
{
    State& s = S();
    if (s.connected)
        KSReport::warning("LanguageTranslationServer: %s; the connection is closed.\n", why);
    s.sock.reset();
    s.connected = false;
    s.received.clear();
    if (giveBack)
        giveUpUnanswered(std::nullopt);
}

// One connect step: a new socket when there is none, then connect.
bool connectStep()
{
    State& s = S();
    if (!s.sock || !s.sock->valid())
        s.sock = std::make_unique<CStreamSock>(s.address, s.port);
    if (s.sock->Connect())
        s.connected = true;
    return s.connected;
}

// Connects, waiting at most kStartupConnectMs for the server to accept.
void connectAtStart()
{
    State& s = S();
    constexpr int kStepMs = 10;
    // Blocks the caller for up to 200 sleeps of 10 ms; Packet::update takes over the attempts
    // after that.
    for (int waited = 0; !connectStep() && waited < LanguageTranslationServer::kStartupConnectMs; waited += kStepMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    s.lastConnectTick = os::GetTickCount();
    if (!s.connected)
        KSReport::warning("LanguageTranslationServer::install: the server on port %u does not accept; trying again "
                          "later.\n",
                          s.port);
}

void startServer()
{
    State& s = S();
    // The marker shows that a server already runs, so no second one is started.
    if (os::InstanceMarker::Exists(LanguageTranslationServer::kRunningMarker)) {
        s.running = true;
        return;
    }
    const std::string installDir = FileManager::getHDPath();
    const std::string program = CApp::get_HDpath(LanguageTranslationServer::kProgramName);
    const pid_t pid = os::StartProgram(program, {"-p=" + std::to_string(s.port), "-d=" + installDir});
    if (pid < 0) {
        KSReport::warning("LanguageTranslationServer::install: cannot start '%s'; texts stay untranslated.\n",
                          program.c_str());
        return;
    }
    s.process = pid;
    s.running = true;
}

// Acts on one whole reply of length bytes at the start of the received bytes.
void answer(const uint8_t* reply, size_t length)
{
    // The reply is matched by id alone, so replies may come in any order. An id that is no longer
    // kept, such as one trimmed from the queue, is reported and dropped.
    State& s = S();
    const int id = static_cast<int>(getLong(reply));
    std::u16string text;
    for (size_t at = kHeadBytes; at + 1 < length; at += 2)
        text.push_back(static_cast<char16_t>(reply[at] | (reply[at + 1] << 8)));
    Request* r = nullptr;
    for (Request& q : s.requests)
        if (q.id == id) {
            r = &q;
            break;
        }
    if (!r) {
        KSReport::warning("LanguageTranslationServer::Packet::update: a reply for unknown request %d was dropped.\n",
                          id);
        return;
    }
    if (r->givenUp && !r->translated) {
        KSReport::warning("LanguageTranslationServer::Packet::update: the reply for request %d came after it was "
                          "shown untranslated; dropped.\n",
                          id);
        return;
    }
    if (r->translated)
        KSReport::warning("LanguageTranslationServer::Packet::update: Packet already translated!\n");
    // The stored translation has the prefix joined on, while the callback gets prefix and text
    // separately.
    r->translation = r->prefix ? *r->prefix + text : text;
    r->translated = true;
    // The callback may make new requests: it gets copies.
    const LanguageTranslationServer::Callback callback = r->callback;
    const intptr_t userData = r->userData;
    const uint32_t value = r->value;
    const std::optional<std::u16string> prefix = r->prefix;
    if (callback)
        callback(userData, value, prefix ? prefix->c_str() : nullptr, text.c_str());
}

// Answers every whole reply among the received bytes; false when the bytes
// cannot be a reply (too long without an end).
bool answerWholeReplies()
{
    State& s = S();
    for (;;) {
        std::vector<uint8_t>& in = s.received;
        size_t end = 0;
        // Steps by whole units from the end of the head, so zero bytes in the head or across two
        // units do not count as an end. For a two-letter reply the 0 unit is at 16 and end becomes
        // 18.
        for (size_t at = kHeadBytes; at + 1 < in.size(); at += 2)
            if (in[at] == 0 && in[at + 1] == 0) {
                end = at + 2;
                break;
            }
        // No end yet means waiting for more bytes. From 12 + 2 * 4097 = 8206 bytes on, even the
        // longest reply would have ended.
        if (end == 0)
            return in.size() < kMaxReplyBytes;
        // The reply is copied out and erased before it is answered: its callback may send a
        // request, and a failed send clears the received bytes.
        const std::vector<uint8_t> reply(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(end));
        in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(end));
        answer(reply.data(), reply.size());
    }
}

} // namespace

void LanguageTranslationServer::enable() { S().enabled = true; }

void LanguageTranslationServer::install()
{
    State& s = S();
    if (s.installed)
        return;
    // Counts as installed even when not enabled; requestTranslation and update test enabled as
    // well.
    if (!s.enabled) {
        s.installed = true;
        return;
    }
    const ConfigSettings& cfg = configSettings();
    s.address = cfg.translationAddress;
    s.port = cfg.translationPort;
    // If either value is 0, both fall back to their defaults.
    if (s.address == 0 || s.port == 0) {
        s.address = kTranslationServerAddress;
        s.port = kTranslationServerPort;
    }
    if (s.address != kTranslationServerAddress) {
        ShowAlertBox("currently no support for translationServerIPAddress != 0x7f000001 (127.0.0.1)",
                     "LanguageTranslationServer::install:", nullptr);
        s.installed = true;
        return;
    }
    if (!s.running)
        startServer();
    if (s.running)
        connectAtStart();
    // Set even when no connection was made, so that update goes on trying.
    s.installed = true;
}

void LanguageTranslationServer::uninstall()
{
    State& s = S();
    if (!s.installed)
        return;
    // No texts are handed back here, so no callback runs while the client is ending.
    dropConnection("the client is ending", false);
    if (s.process > 0) {
        os::EndProgram(s.process);
        s.process = -1;
        s.running = false;
    }
    std::memset(s.userCode, 0, sizeof s.userCode);
    s.installed = false;
}

bool LanguageTranslationServer::isInstalled() { return S().installed; }
bool LanguageTranslationServer::isEnabled() { return S().enabled; }
bool LanguageTranslationServer::isRunning() { return S().running; }
bool LanguageTranslationServer::isConnected() { return S().connected; }

void LanguageTranslationServer::setUserLanguageCode(const char* code)
{
    if (!code) {
        ShowAlertBox("! ul. not setting user language code", "LanguageTranslationServer::setUserLanguageCode:",
                     nullptr);
        return;
    }
    State& s = S();
    CopyLanguageCode(s.userCode, code);
}

const char* LanguageTranslationServer::getUserLanguageCode() { return S().userCode; }

bool LanguageTranslationServer::setTargetLanguageCode(const char* code)
{
    State& s = S();
    if (!code || !code[0])
        return false;
    // Two letters decide, in either case, so "ENU" and "eng" are the same language here and need
    // no translation.
    if (lowerAscii(code[0]) == lowerAscii(s.userCode[0]) && lowerAscii(code[1]) == lowerAscii(s.userCode[1]))
        return false;
    CopyLanguageCode(s.targetCode, code);
    return true;
}

const char* LanguageTranslationServer::getTargetLanguageCode() { return S().targetCode; }

uint32_t LanguageTranslationServer::languageWord(const char* code)
{
    if (!code)
        return 0;
    // The third letter is read only when the first two exist, so a short code is not read past its
    // end. A third letter 'U' (85) adds 85 * 65536 = 5570560.
    const uint32_t third = code[0] && code[1] ? static_cast<uint8_t>(code[2]) : 0;
    return third * 65536u + (LanguageManager::getLanguageNumber(code) & 0xFFu);
}

// Checks everything that can refuse the text before it builds a request, so -1 leaves no request
// behind and the caller still has to show the text itself.
int LanguageTranslationServer::requestTranslation(const char16_t* prefix, const char16_t* text, Callback callback,
                                                  intptr_t userData, uint32_t value)
{
    State& s = S();
    if (!s.installed || !s.enabled || !s.running || !text)
        return -1;
    if (!s.targetCode[0] || (lowerAscii(s.targetCode[0]) == lowerAscii(s.userCode[0]) &&
                             lowerAscii(s.targetCode[1]) == lowerAscii(s.userCode[1])))
        return -1;
    // Nothing that is not sent is kept: the caller shows the text as it is.
    if (!s.connected)
        return -1;
    const size_t units = boundedLength(text, kMaxTextUnits);
    if (units > kMaxTextUnits) {
        KSReport::warning("LanguageTranslationServer::requestTranslation: a text of more than %zu units is not "
                          "sent.\n",
                          kMaxTextUnits);
        return -1;
    }

    Request r;
    r.callback = callback;
    r.userData = userData;
    r.value = value;
    r.text.assign(text, units);
    // The prefix is not sent, only handed back, so a long one is cut instead of refused.
    if (prefix)
        r.prefix = std::u16string(prefix, boundedLength(prefix, kMaxTextUnits));
    r.id = Packet::generateId();
    std::memcpy(r.target, s.targetCode, sizeof r.target);
    std::memcpy(r.user, s.userCode, sizeof r.user);

    // The text's 0 unit is counted: 5 units make 12 + 2 * 6 = 24 bytes.
    const size_t length = kHeadBytes + 2 * (units + 1);
    // The buffer grows and is reused, so it may be longer than this request; length says how much
    // to send.
    if (s.sendBuffer.size() < length)
        s.sendBuffer.resize(length);
    uint8_t* out = s.sendBuffer.data();
    putLong(out, static_cast<uint32_t>(r.id));
    putLong(out + 4, languageWord(r.target));
    putLong(out + 8, languageWord(r.user));
    for (size_t i = 0; i <= units; ++i) {
        const char16_t c = i < units ? r.text[i] : u'\0';
        out[kHeadBytes + 2 * i] = static_cast<uint8_t>(c & 0xFF);
        out[kHeadBytes + 2 * i + 1] = static_cast<uint8_t>(c >> 8);
    }
    // The new request is not in the queue yet, so dropConnection gives back the older ones and
    // this text is not shown twice.
    if (!s.sock || !s.sock->Send(out, length)) {
        dropConnection("a request could not be sent");
        return -1;
    }
    const int id = r.id;
    r.sentTick = os::GetTickCount();
    s.requests.push_front(std::move(r));
    // A request trimmed here gets no callback, neither with a translation nor with its own text.
    while (s.requests.size() > kMaxPending)
        s.requests.pop_back();
    return id;
}

void LanguageTranslationServer::Packet::update()
{
    State& s = S();
    if (!s.installed || !s.enabled)
        return;
    if (!s.connected) {
        const uint32_t now = os::GetTickCount();
        // The unsigned difference stays right when the tick count wraps.
        if (s.running && now - s.lastConnectTick >= kReconnectMs) {
            s.lastConnectTick = now;
            connectStep();
        }
        return;
    }
    // connected is set only on a live socket and cleared together with it, so sock is not null
    // here. Replies are read before old requests are given up, so one that arrives in this pass
    // still counts.
    if (!s.sock->Flush()) {
        dropConnection("the server does not take requests");
        return;
    }
    const size_t n = s.sock->Receive();
    if (n == 0) {
        // Zero bytes alone is the normal case of nothing to read.
        if (s.sock->peerClosed() || !s.sock->valid()) {
            dropConnection("the server closed its end");
            return;
        }
    } else {
        s.received.insert(s.received.end(), s.sock->buffer(), s.sock->buffer() + n);
        if (!answerWholeReplies()) {
            KSReport::error("LanguageTranslationServer::Packet::update: a reply of more than %zu bytes was "
                            "dropped.\n",
                            kMaxReplyBytes);
            dropConnection("the server sent a reply without an end");
            return;
        }
    }
    // At tick 12000 the limit is 7000: a request sent at 6999 is given back, one sent at 7000
    // waits on.
    giveUpUnanswered(os::GetTickCount() - kReplyWaitMs);
}

int LanguageTranslationServer::Packet::generateId()
{
    State& s = S();
    // After INT_MAX the counter holds INT_MIN, which brings the next call here: it returns 1 and
    // the one after returns 2, so ids stay positive and cannot be mistaken for the -1 of a
    // refusal.
    if (s.nextId <= 0) {
        ShowAlertBox("Warning. Text Id has wrapped. Restarting at id=1.", "LanguageTranslationServer::Packet::generateId:",
                     nullptr);
        s.nextId = 2;
        return 1;
    }
    const int id = s.nextId;
    s.nextId = id == INT_MAX ? INT_MIN : id + 1;
    return id;
}

void LanguageTranslationServer::Packet::setNextId(int id) { S().nextId = id; }

// The pointer belongs to the kept request and dies when the request is trimmed from the queue or
// the state is reset.
const char16_t* LanguageTranslationServer::translationOf(int id)
{
    for (const Request& r : S().requests)
        if (r.id == id)
            return r.translation ? r.translation->c_str() : nullptr;
    return nullptr;
}

void LanguageTranslationServer::resetForTesting()
{
    State& s = S();
    if (s.process > 0)
        os::EndProgram(s.process);
    // Replaces the whole state, which also closes the socket and clears enabled.
    s = State();
}
