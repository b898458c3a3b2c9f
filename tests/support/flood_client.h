#pragma once
// The program in the world of the demo install, flooded by its game server:
// the program's own start-up, every packet handler it registers and its
// main loop's passes (headless), a game connection from a server on
// 127.0.0.1 that the login's relay handed over to, and the world entry as a
// shard sends it. Flood() then sends one id's stream (support/packet_flood.h)
// as fast as the connection takes it and measures what it costs the client.
#include "app/mainloop.h"
#include "support/packet_flood.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kstest {

class ProgramRunner;
class TestServer;
class WiredProgram;

// A stream, and what holds: the heap grows by at most maxGrowthMb, the
// answer comes within maxAnswerMs of the last packet (not counting the time
// the client's thread waited for a CPU that the machine's other work held),
// and a packet of the last measured ones costs at most maxCostRatio times one
// of the first (and noiseUs more: the clock's and the scheduler's noise in a block's median,
// and the frame's present, which compares a row in full where the screen did
// not change and only up to its first change where it did (up to about 4 us
// a packet of a block under the sanitizers); far below what a list of the
// thousands of things a stream makes, walked each packet, costs).
struct FloodLimits {
    size_t minBytes = 64 * 1024; // the stream's packets of the id take at least this
    int minPackets = 2000;       // and there are at least this many of them
    int measured = 1000;         // the first and the last this many are timed
    int block = 100;             // in blocks of this many
    double maxGrowthMb = 64;     // a stream that grows the heap past this stops at once
    double maxAnswerMs = 1000;
    double maxCostRatio = 2;
    double noiseUs = 5;
    // A stream stops once it took this much of the main thread's CPU time,
    // or this long.
    double cpuBudgetMs = 15000;
    double wallBudgetMs = 60000;
    double answerWaitMs = 5000;  // the longest the server waits for the answer
};

struct FloodResult {
    uint8_t id = 0;
    int packets = 0;       // of the id, sent
    size_t bytes = 0;      // their bytes
    double growthMb = 0;   // the most the heap held over what it held before the stream
    // From the stream's last packet to the resync answer, less the time the
    // main thread waited in between for a CPU that other work held; -1: none
    // came. answerWallMs: the same on the wall clock.
    double answerMs = -1, answerWallMs = -1;
    // The main thread's CPU time a packet of the first and of the last
    // measured packets, each block with the frame after it: the median of
    // their blocks (of the last, the cheaper of two stretches when the first
    // was past the limit).
    double firstUs = 0, lastUs = 0;
    // Of that, the frame after a block (the median of the blocks' frames).
    double firstFrameUs = 0, lastFrameUs = 0;
    // A packet's own share, the frame left out (the median of the blocks'),
    // of the first and of the last measured packets.
    double firstPacketUs = 0, lastPacketUs = 0;
    // The most the heap held while the stream was sent, over what it held
    // once the player had entered the world.
    double overEntryMb = 0;
    double totalMs = 0;    // the stream's wall time
    std::string stopped;   // why the stream stopped early, or empty
};

// The ids the program's handlers take, and the dispatcher's own.
std::vector<uint8_t> ProgramPacketIds();

class FloodClient {
public:
    FloodClient();
    ~FloodClient();
    FloodClient(const FloodClient&) = delete;
    FloodClient& operator=(const FloodClient&) = delete;

    // Empty once the player is in the world, else what went wrong.
    const std::string& error() const { return m_error; }

    // One id's stream after its prelude, then the server's answer check: a
    // player update (which allows the next resync) and an acknowledgement of
    // a step never asked for, which the client answers with its resync
    // request. The loop's passes never sleep: a flooding server's traffic
    // would end every wait, and the one-threaded server here writes only
    // between passes.
    FloodResult Flood(uint8_t id, const FloodLimits& limits = {});
    // The same for any stream (a pair's).
    FloodResult Flood(PacketFlood& flood, const FloodLimits& limits = {});

    // Sends the packets as a server would, each handled (no frame drawn in
    // between), then a frame: false when the client is gone or left the
    // world.
    bool Send(const std::vector<Bytes>& packets);
    // The heap over what it held once the player had entered the world.
    double OverEntryMb() const;
    // The world the streams refer to.
    const FloodWorld& world() const { return m_world; }

private:
    struct Stream;
    struct Costs {
        std::vector<double> packets, frames, own; // a packet's with its frame's share, the frames, a packet's own
    };
    bool Timed(Stream& s, int a, int b, Costs* costs);
    bool Pass();
    bool Write(const Bytes& wire, size_t from, size_t to);
    bool Settle();
    void Frame();
    bool Handled() const;
    void ReadClient();
    bool Fail(const std::string& why);

    TempDir m_dir;
    ScopedEnv m_settings{"KS_SETTINGS_FILE"};
    ScopedEnv m_secrets{"KS_SECRET_DIR"};
    ScopedEnv m_path{"PATH"};
    std::unique_ptr<WiredProgram> m_wired;
    std::unique_ptr<ProgramRunner> m_runner;
    std::unique_ptr<TestServer> m_server;
    MainLoopPass m_pass;
    MainLoopPass m_quietPass; // the same without the frame updates
    bool m_quiet = false;     // a timed block or a fill is under way: its passes draw no frame
    FramePacer m_pacer;
    FloodWorld m_world;
    Bytes m_fromClient;   // what the client sent, not yet cut into packets
    bool m_answered = false;
    double m_lastWriteMs = 0; // when the last byte of a write left
    double m_lastWriteQueuedMs = 0; // and the main thread's wait for a CPU until then
    // While a stream is sent: its bounds, and the heap before it and at most.
    bool m_flooding = false;
    FloodLimits m_limits;
    double m_wallEndMs = 0, m_cpuEndUs = 0;
    double m_baseMb = 0, m_peakMb = 0;
    double m_entryMb = 0; // the heap once the player entered the world
    std::string m_error;
    bool m_video = false;
    int m_wake = -1; // always readable: no pass of the loop sleeps
};

} // namespace kstest
