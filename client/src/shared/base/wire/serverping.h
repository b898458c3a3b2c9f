#pragma once
// The reply-time measure of the servers of the last server list: twenty UDP
// probes to each, their reply times summed into CApp::serverPing.
#include <cstdint>

// Probes per server, and the time a probe without a reply counts.
inline constexpr int kPingProbes = 20;
inline constexpr uint16_t kPingMissedMs = 200;
// Servers the probe's index byte can name (a signed byte); later servers
// get no probes and sum as unanswered.
inline constexpr int kPingMaxServers = 128;

struct PingSettings {
    uint16_t localPort = 12000;  // bound on any local address
    uint16_t serverPort = 12000; // every server's destination port
    uint32_t sendLimitMs = 4000; // a probe number gives up sending after this
    uint32_t replyWindowMs = 8000; // one window for all replies, after sending
};

// Measures every listed server with the wait cursor up; blocks until the
// last reply or the end of the reply window. A reply counts only when it
// comes from the pinged server's address and port and answers a probe sent
// to it, once.
void PingServers();
void PingServers(const PingSettings& settings);

// The ports and times PingServers() uses (the defaults above; tests point
// them at their own servers).
PingSettings& PingServerSettings();

// The addresses of the last server list, and the windows the measure shows:
// the wait cursor while it runs and the message box of a failure. The
// program wires them; unwired, each reports once that it is not available
// and the measure runs without it (no address: the server is missed).
struct PingLinks {
    uint32_t (*serverAddress)(int server) = nullptr;
    void (*beginWaitCursor)() = nullptr;
    void (*endWaitCursor)() = nullptr;
    void (*showMessage)(const char* text) = nullptr;
};
PingLinks& pingLinks();
