/*
 * Plays the server end of the translation protocol and sets up the client against it. Received
 * bytes gather in m_in and requests are cut from its front one at a time, so they may arrive split
 * or run together. The fixture changes state of the whole process (an environment variable, the
 * configured port, the client's static state), so its steps have an order, and its destructor puts
 * that state back.
 */
#include "support/translation_peer.h"

#include "core/translate.h"
#include "os/instance_lock.h"
#include "os/socket.h"
#include "core/config.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace kstest {

namespace {

uint32_t Long(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void PutLong(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

} // namespace

bool TranslationPeer::ReadRequest(Request* out, int timeoutMs)
{
    // The buffer is searched before the socket is read, so a request that came along with an
    // earlier one is returned even with a time-out of 0.
    for (int waited = 0; m_client >= 0;) {
        // A whole request: the 12-byte head and a text ended by a 0 unit.
        for (size_t at = 12; at + 1 < m_in.size(); at += 2) {
            // Looks at whole 16-bit units: the zero byte in the unit 41 00 does not end the text.
            if (m_in[at] != 0 || m_in[at + 1] != 0)
                continue;
            out->id = static_cast<int32_t>(Long(m_in.data()));
            out->targetWord = Long(m_in.data() + 4);
            out->userWord = Long(m_in.data() + 8);
            out->text.clear();
            for (size_t i = 12; i < at; i += 2)
                out->text.push_back(static_cast<char16_t>(m_in[i] | m_in[i + 1] << 8));
            // The closing unit counts too: a text of two units ends at 16, which makes 18 bytes.
            out->bytes = at + 2;
            // Whatever follows this request stays in the buffer for the next call.
            m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(at + 2));
            return true;
        }
        if (waited >= timeoutMs)
            return false;
        os::SocketReadiness ready;
        if (os::PollSocket(m_client, false, 10, &ready) > 0 && ready.readable) {
            uint8_t buffer[512];
            const long n = os::RecvSocket(m_client, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            m_in.insert(m_in.end(), buffer, buffer + n);
        } else {
            // Only rounds without data count towards the time-out, so a client that keeps sending
            // parts extends the wait.
            waited += 10;
        }
    }
    return false;
}

bool TranslationPeer::ClientClosed(int timeoutMs)
{
    if (m_client < 0)
        return true;
    os::SocketReadiness ready;
    if (os::PollSocket(m_client, false, timeoutMs, &ready) <= 0 || !ready.readable)
        return false;
    // A readable socket that yields no byte is at its end. When data was waiting instead, this
    // takes one byte of it, so call it where no further request is to be read.
    uint8_t byte = 0;
    return os::RecvSocket(m_client, &byte, 1) <= 0;
}

std::vector<uint8_t> TranslationPeer::Reply(int32_t id, const std::u16string& text)
{
    std::vector<uint8_t> out;
    PutLong(out, static_cast<uint32_t>(id));
    PutLong(out, 0);
    PutLong(out, 0);
    AppendText(out, text);
    return out;
}

bool TranslationPeer::Send(const std::vector<uint8_t>& bytes)
{
    // A send that takes only some of the bytes counts as a failure.
    return m_client >= 0 && os::SendSocket(m_client, bytes.data(), bytes.size()) == static_cast<long>(bytes.size());
}

RunningTranslationServer::RunningTranslationServer()
{
    if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
        m_oldRuntime = old;
    setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    m_marker = std::make_unique<os::InstanceMarker>();
    // Leaves m_ready false and m_oldPort 0; the destructor then does not touch the port.
    if (m_marker->Create(LanguageTranslationServer::kRunningMarker) != os::InstanceMarker::Result::Created)
        return;
    m_oldPort = configSettings().translationPort;
    // Set before the client is installed, so that it connects to this peer; Accept() comes last
    // because it waits for that connection.
    configSettings().translationPort = m_peer.port();
    LanguageTranslationServer::resetForTesting();
    LanguageTranslationServer::setUserLanguageCode("enu");
    LanguageTranslationServer::enable();
    LanguageTranslationServer::install();
    m_ready = m_peer.Accept();
}

RunningTranslationServer::~RunningTranslationServer()
{
    // The client goes first, while the port, the marker and the peer it was set up with still
    // stand.
    LanguageTranslationServer::resetForTesting();
    if (m_oldPort)
        configSettings().translationPort = m_oldPort;
    m_marker.reset();
    // An unset variable is not the same as an empty one, so it is removed again when there was
    // none before.
    if (m_oldRuntime)
        setenv("XDG_RUNTIME_DIR", m_oldRuntime->c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
}

bool RunningTranslationServer::PumpUntil(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) {
        LanguageTranslationServer::Packet::update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Asked once more, so a condition met by the last update still counts.
    return done();
}

} // namespace kstest
