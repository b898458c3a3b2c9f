/*
 * Times UDP round trips to the listed servers and leaves one total per server in CApp::serverPing.
 * PingServers opens and binds a socket, then runs Send, Receive and Sum of one PingRun in that
 * order, since each works on what the step before left in the probe table. A probe carries its
 * server index and probe number in bytes 2 and 3, and Receive finds the table record again from
 * those bytes in the reply. Calls to the program's windows and server list go through pingLinks.
 */
#include "wire/serverping.h"

#include "os/socket.h"
#include "report/report.h"
#include "core/unavailable.h"
#include "core/app.h"

#include <chrono>
#include <cstring>
#include <vector>

namespace {

constexpr int kProbeSize = 40;

// Real milliseconds: the measure times the network, whatever clock the
// program runs on.
uint32_t nowMs()
{
    using namespace std::chrono;
    // The 32-bit count wraps after about 49 days. Callers only subtract two readings, which stays
    // right across one wrap.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

struct Probe {
    uint32_t sentAt = 0;
    // Zero doubles as the unanswered mark, so Receive never stores a measured time below 1.
    uint32_t result = 0; // ms; 0 while unanswered
    bool sent = false;
};

void waitCursor(bool begin)
{
    const PingLinks& links = pingLinks();
    void (*call)() = begin ? links.beginWaitCursor : links.endWaitCursor;
    if (call)
        call();
    else
        ReportUnavailable("The wait cursor of the server measure");
}

// A zero address makes Send skip the server, and listed never matches it.
uint32_t ServerAddress(int server)
{
    if (pingLinks().serverAddress)
        return pingLinks().serverAddress(server);
    ReportUnavailable("The server list of the server measure");
    return 0;
}

void showBox(const char* text)
{
    if (pingLinks().showMessage)
        pingLinks().showMessage(text);
    else
        ReportUnavailable("The message box of the server measure");
}

class PingRun {
public:
    // The probe table covers every server, but addresses are fetched only for those an index byte
    // can name. The server count must not be negative, because it sizes the table; PingServers
    // passes 0 at the least.
    PingRun(const PingSettings& settings, int servers)
        : settings_(settings), servers_(servers), probed_(servers < kPingMaxServers ? servers : kPingMaxServers),
          probes_(static_cast<size_t>(servers) * kPingProbes)
    {
        for (int i = 0; i < probed_; ++i)
            addresses_.push_back(ServerAddress(i));
    }

    void Send(os::SocketHandle s)
    {
        uint8_t probe[kProbeSize] = {};
        // The port goes high byte first: 12000 is 0x2EE0, sent as 0x2E, 0xE0.
        probe[0] = static_cast<uint8_t>(settings_.serverPort >> 8);
        probe[1] = static_cast<uint8_t>(settings_.serverPort);
        // Probe number is the outer loop, so each round goes once round the servers before any
        // gets its next probe.
        for (int p = 0; p < kPingProbes; ++p) {
            for (int i = 0; i < probed_; ++i) {
                if (!addresses_[static_cast<size_t>(i)])
                    continue;
                Probe& entry = at(i, p);
                entry = Probe{};
                probe[2] = static_cast<uint8_t>(i);
                probe[3] = static_cast<uint8_t>(p);
                const uint32_t start = nowMs();
                bool gaveUp = false;
                // A failed send is retried at once, without sleeping, until the time limit for
                // this probe has passed.
                while (os::SendToSocket(s, probe, sizeof probe, addresses_[static_cast<size_t>(i)],
                                        settings_.serverPort) < 0) {
                    if (nowMs() - start > settings_.sendLimitMs) {
                        gaveUp = true;
                        break;
                    }
                }
                if (gaveUp) {
                    showBox("Couldn't send for 4 seconds.");
                    // Leaves only the current round: the remaining servers miss this probe number,
                    // and the next round starts again at the first server. Unsent probes are not
                    // in expected_ and sum as missed.
                    break;
                }
                // Stamped after the send succeeds, so time spent retrying is not part of the
                // measured reply time.
                entry.sentAt = nowMs();
                entry.sent = true;
                ++expected_;
            }
        }
    }

    void Receive(os::SocketHandle s)
    {
        const uint32_t start = nowMs();
        int counted = 0;
        bool bogusShown = false;
        while (counted < expected_) {
            const uint32_t passed = nowMs() - start;
            if (passed > settings_.replyWindowMs)
                break;
            os::SocketReadiness ready;
            // The wait is what remains of the window plus 1 ms, so it is still positive when
            // exactly the whole window has passed.
            if (os::PollSocket(s, false, static_cast<int>(settings_.replyWindowMs - passed) + 1, &ready) < 0)
                break;
            if (!ready.readable)
                continue;
            uint8_t reply[kProbeSize];
            reply[2] = 0xFF;
            reply[3] = 0xFF;
            uint32_t from = 0;
            uint16_t fromPort = 0;
            const long n = os::RecvFromSocket(s, reply, sizeof reply, &from, &fromPort);
            if (n < 0)
                continue;
            if (fromPort != settings_.serverPort || !listed(from)) {
                KSReport::warning("PingServers: a datagram from a server not pinged was dropped.\n");
                continue;
            }
            ++counted;
            // Read as signed bytes, so 0x80 and above turn negative and are rejected; 127 is the
            // highest index accepted.
            const int i = n >= 4 ? static_cast<int8_t>(reply[2]) : -1;
            const int p = n >= 4 ? static_cast<int8_t>(reply[3]) : -1;
            // The sender must also be the server its index byte names, or one server's reply could
            // fill another's record.
            if (i < 0 || i >= probed_ || p < 0 || p >= kPingProbes || addresses_[static_cast<size_t>(i)] != from) {
                if (!bogusShown)
                    showBox("Bogus return ping");
                bogusShown = true;
                continue;
            }
            Probe& entry = at(i, p);
            // The first reply to a probe stands; a repeat does not overwrite its time.
            if (!entry.sent || entry.result)
                continue;
            const int32_t elapsed = static_cast<int32_t>(nowMs() - entry.sentAt);
            // A reply within the same millisecond counts as 1, since 0 would read as unanswered.
            entry.result = elapsed <= 0 ? 1 : static_cast<uint32_t>(elapsed);
        }
    }

    void Sum() const
    {
        for (int i = 0; i < servers_; ++i) {
            uint32_t sum = 0;
            for (int p = 0; p < kPingProbes; ++p) {
                // Servers past the probed ones have no replies and get 20 * 200 = 4000. With 18
                // replies of 50 ms and two missed, a server gets 900 + 400 = 1300.
                const uint32_t r = i < probed_ ? probes_[static_cast<size_t>(i) * kPingProbes + p].result : 0;
                sum += r ? r : kPingMissedMs;
            }
            // The target is 16 bits wide: twenty replies of 4000 ms make 80000, which is stored as
            // 65535 instead of wrapping.
            CApp::serverPing[i] = static_cast<uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
        }
    }

private:
    Probe& at(int i, int p) { return probes_[static_cast<size_t>(i) * kPingProbes + static_cast<size_t>(p)]; }

    bool listed(uint32_t address) const
    {
        for (uint32_t a : addresses_)
            if (a && a == address)
                return true;
        return false;
    }

    PingSettings settings_;
    int servers_;
    int probed_;
    std::vector<Probe> probes_;
    std::vector<uint32_t> addresses_;
    int expected_ = 0;
};

} // namespace

PingLinks& pingLinks()
{
    // Built on the first call, so the links can be set during static initialisation too.
    static PingLinks links;
    return links;
}

PingSettings& PingServerSettings()
{
    static PingSettings settings;
    return settings;
}

void PingServers() { PingServers(PingServerSettings()); }

void PingServers(const PingSettings& settings)
{
    // Without a result array the count is 0, and Sum then writes nothing.
    const int servers = CApp::serverPing && CApp::serverCount > 0 ? CApp::serverCount : 0;
    waitCursor(true);
    PingRun run(settings, servers);
    const os::SocketHandle s = os::OpenUdpSocket();
    if (s == os::kNoSocket) {
        showBox("Socket Creation Failed");
        waitCursor(false);
        // Leaves before Sum, so serverPing keeps its earlier values. A failed bind does reach Sum
        // and gives every server 4000.
        return;
    }
    if (!os::BindSocket(s, 0, settings.localPort, nullptr)) {
        showBox("Bind Failed");
    } else {
        // Send needs its calls to return at once, or it could not check its time limit.
        os::SetSocketBlocking(s, false);
        run.Send(s);
        run.Receive(s);
    }
    run.Sum();
    os::CloseSocket(s);
    waitCursor(false);
}
