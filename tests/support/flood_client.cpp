#include "support/flood_client.h"

#include "app/datastart.h"
#include "app/update.h"
#include "app/winmain.h"
#include "app/wndproc.h"
#include "core/app.h"
#include "core/config.h"
#include "core/language.h"
#include "demo/world.h"
#include "net/mobpackets.h"
#include "os/clock.h"
#include "os/window.h"
#include "render/font.h"
#include "support/demo_install_cache.h"
#include "support/heap_use.h"
#include "support/login_servers.h"
#include "support/net_app.h"
#include "support/net_keys.h"
#include "support/program_runner.h"
#include "support/scene_client.h"
#include "support/server_packet.h"
#include "support/test_peer.h"
#include "support/wired_program.h"
#include "wire/clientsock.h"
#include "wire/packet.h"
#include "wire/receive.h"
#include "world/journal.h"
#include "world/objects.h"
#include "world/pathfind.h"
#include "world/skills.h"
#include "world/walk.h"

#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace kstest {

namespace {

// The frames a client just entered is given to settle.
constexpr int kSettleFrames = 3;
// How often, and after how long a pause, an end past the limit is timed again.
constexpr int kRetimes = 3;
constexpr useconds_t kRetimePauseUs = 100000;

constexpr uint32_t kPlayer = 0x0000BEEF;
constexpr uint32_t kRelayKey = 0x0BADF00D;

double WallMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The main thread's CPU time: what the client's work costs, whatever else
// the machine is doing.
double ThreadCpuUs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// How long the calling thread has waited, ready to run, for a CPU: the
// machine's other work, not the client's (0 where the kernel does not say).
double RunQueueWaitMs()
{
    std::ifstream f("/proc/thread-self/schedstat");
    unsigned long long cpuNs = 0, waitNs = 0;
    if (f >> cpuNs >> waitNs)
        return static_cast<double>(waitNs) / 1e6;
    return 0;
}

// The heap's live bytes. Under the address sanitizer its resident size
// counts freed blocks in quarantine too; the allocator's own count of what
// is allocated does not. The world objects' pools take their blocks from the
// heap, so they are in it.
double HeapMb() { return static_cast<double>(HeapInUse()) / (1024.0 * 1024.0); }

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The install's files, linked: the client writes its own files (settings,
// desktop, macros) beside them, each by a rename over its link, and never
// into the shared install.
bool LinkInstall(const std::string& shared, const std::string& dir, std::string* error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    for (const fs::directory_entry& e : fs::directory_iterator(shared, ec)) {
        const std::string name = e.path().filename().string();
        if (name == ".written")
            continue;
        fs::create_symlink(e.path(), fs::path(dir) / name, ec);
        if (ec)
            break;
    }
    if (ec)
        *error = "cannot link the demo install into '" + dir + "': " + ec.message();
    return !ec;
}

} // namespace

std::vector<uint8_t> ProgramPacketIds()
{
    std::vector<PacketHandler> saved;
    for (int id = 0; id < kPacketIdCount; ++id)
        saved.push_back(GetPacketHandler(static_cast<uint8_t>(id)));
    RegisterPacketHandlers();
    const std::vector<uint8_t> ids = DispatchedPacketIds();
    for (int id = 0; id < kPacketIdCount; ++id)
        RegisterPacketHandler(static_cast<uint8_t>(id), saved[static_cast<size_t>(id)]);
    return ids;
}

FloodClient::FloodClient()
{
    ResetNetworkGlobals();
    ResetUpdateForTesting();
    m_secrets.Set(m_dir.file("secrets"));
    // The web pages a server asks for open in a browser that takes a second
    // and opens nothing; nothing else is started.
    const std::string bin = m_dir.write("bin/xdg-open", "#!/bin/sh\nexec /bin/sleep 1\n");
    ::chmod(bin.c_str(), 0755);
    m_path.Set(m_dir.file("bin"));

    const ProtocolKeyValues keys = MakeTestKeys(47);
    demo::InstallOptions options;
    options.keysText = KeyFileText(keys);
    std::vector<std::string> written;
    const std::string shared = SharedDemoInstall(options, &written, &m_error);
    const std::string install = m_dir.file("install") + "/";
    if (shared.empty() || !LinkInstall(shared, install, &m_error))
        return;
    m_settings.Set(m_dir.write("settings", "ExePath=" + install + "kestrava\n"));

    if (!os::InitVideo() || !os::CreateMainWindow("flood", 640, 480, MainWndProc)) {
        m_error = "no main window";
        return;
    }
    m_video = true;
    ResetConfigForTesting();
    CApp::resetConfigValuesForTesting();
    m_wired = std::make_unique<WiredProgram>();
    StartWorldDataManagers();
    TextManager::startup();
    FontManager::startup();
    LanguageManager::startup();
    m_runner = std::unique_ptr<ProgramRunner>(new ProgramRunner({RegisterPacketHandlers}));
    OpenWorldData();
    CApp::LoadPlayerFile();
    LoadSkillNames();
    LoadProtocolKeys();
    m_runner->Start();
    m_pass = ProgramMainLoopPass();
    m_quietPass = m_pass;
    m_quietPass.update = nullptr;
    m_wake = ::eventfd(1, EFD_NONBLOCK);
    m_pass.sockets = [this, named = m_pass.sockets](std::vector<os::WaitSocket>& out) {
        const bool all = named(out);
        out.push_back({m_wake, false});
        return all;
    };
    m_quietPass.sockets = m_pass.sockets;
    m_pacer.Reset(os::GetTickCount());

    // The login server's hand-over names this server: the connection stays
    // and becomes the game connection.
    m_server = std::make_unique<TestServer>(keys);
    CClientSock* sock = CApp::pClientSock;
    if (!sock || !sock->Connect(TestServer::kAddress, m_server->port()) || !m_server->Accept()) {
        m_error = "the client did not connect";
        return;
    }
    std::snprintf(CApp::shardName, sizeof CApp::shardName, "%s", "Flood Shard");
    AppendConnectionRecord(NewConnectionRecord("Flood Shard", sock));
    m_server->SendRaw(RelayPacket(TestServer::kAddress, m_server->port(), kRelayKey));
    m_server->StartGameStream();
    const double until = WallMs() + 5000;
    while (!(CApp::pClientSock && CApp::pClientSock->m_gameConnection) && WallMs() < until)
        if (!Pass())
            return;
    if (!CApp::pClientSock || !CApp::pClientSock->m_gameConnection) {
        m_error = "the relay made no game connection";
        return;
    }

    // The world entry, as a shard sends it; a ping follows the one-byte 0x55,
    // which is cut only when a byte follows it.
    const int x = demo::kStart.x, y = demo::kStart.y;
    ServerPacket update(0x20);
    update.u32(kPlayer).u16(demo::kHumanBody).u8(0).u16(0).u8(0).u16(x).u16(y).u16(0).u8(4).u8(0);
    m_server->SendGamePackets({LoginConfirmPacket(kPlayer, demo::kHumanBody, x, y, 0, 4, 0), update.bytes(),
                               ServerPacket(0x55).bytes(), Bytes{0x73, 0}});
    const double entered = WallMs() + 5000;
    while (!(CApp::inGame && CApp::pPlayer && CApp::pPlayer->inWorld) && WallMs() < entered)
        if (!Pass())
            return;
    if (!CApp::inGame || !CApp::pPlayer || !CApp::pPlayer->inWorld) {
        m_error = "the player did not enter the world";
        return;
    }
    // A few frames, each with every tier of the update, the server quiet
    // between them: the desktop and the view settle.
    for (int k = 0; k < kSettleFrames; ++k) {
        if (!Pass())
            return;
        Frame();
    }

    m_world.player = kPlayer;
    m_world.x = x;
    m_world.y = y;
    m_world.serverAddress = TestServer::kAddress;
    m_world.serverPort = m_server->port();
    m_world.itemArt = demo::kAppleArt;
    m_world.containerArt = demo::kChestArt;
    m_world.mapArt = demo::kMapArt;
    m_world.body = demo::kHumanBody;
    m_entryMb = HeapMb();
}

double FloodClient::OverEntryMb() const { return HeapMb() - m_entryMb; }

bool FloodClient::Send(const std::vector<Bytes>& packets)
{
    if (!m_error.empty())
        return false;
    const Bytes coded = HuffmanEncodePackets(packets);
    m_quiet = true;
    const bool handled = Write(coded, 0, coded.size()) && Settle();
    m_quiet = false;
    if (!handled)
        return false;
    Frame();
    if (!CApp::inGame || !CApp::pPlayer || !CApp::pPlayer->inWorld)
        return Fail("the player left the world");
    return true;
}

// One frame, every tier of the update run however soon it comes.
void FloodClient::Frame()
{
    const uint32_t now = os::GetTickCount();
    CApp::lastTier33 = now - 33;
    CApp::lastTier76 = now - 76;
    m_pass.update(0);
}

FloodClient::~FloodClient()
{
    m_server.reset();
    m_runner.reset();
    LanguageManager::shutdown();
    TextManager::shutdown();
    ReleaseSceneWorld();
    m_wired.reset();
    Walker::resetForTesting();
    PathManager::FreeLists(); // the program frees the searches' nodes when it exits
    ResetMobilePacketsForTesting();
    if (m_video)
        os::ShutdownVideo();
    if (m_wake >= 0)
        ::close(m_wake);
}

bool FloodClient::Fail(const std::string& why)
{
    if (m_error.empty())
        m_error = why;
    return false;
}

// One pass of the program's main loop, then what the client sent is read;
// false once the client is gone or the stream is past a bound.
bool FloodClient::Pass()
{
    int code = 0;
    if (!RunMainLoopPass(m_quiet ? m_quietPass : m_pass, m_pacer, CApp::frameInterval, false, &code))
        return Fail("the main loop took a quit message");
    ReadClient();
    if (!m_flooding)
        return true;
    m_peakMb = std::max(m_peakMb, HeapMb());
    if (!m_server->connected() || !CApp::pClientSock || CApp::pClientSock->m_sock == os::kNoSocket)
        return Fail("the client closed the connection");
    if (m_peakMb - m_baseMb > m_limits.maxGrowthMb)
        return Fail("the heap grew past the bound");
    if (ThreadCpuUs() > m_cpuEndUs)
        return Fail("the stream took more CPU time than its budget");
    if (WallMs() > m_wallEndMs)
        return Fail("the stream took longer than its budget");
    return true;
}

void FloodClient::ReadClient()
{
    if (!m_server)
        return;
    const Bytes got = m_server->ReadAvailable(0);
    m_fromClient.insert(m_fromClient.end(), got.begin(), got.end());
    size_t at = 0;
    while (m_fromClient.size() - at >= 3) {
        const uint8_t id = m_fromClient[at];
        if (!PacketIdKnown(id)) {
            m_fromClient.clear(); // out of step: what follows cannot be cut
            return;
        }
        size_t length = static_cast<size_t>(PacketLengthTable[id].length);
        if (PacketLengthTable[id].length == kPacketVariable)
            length = static_cast<size_t>(m_fromClient[at + 1] << 8 | m_fromClient[at + 2]);
        if (length < 1 || m_fromClient.size() - at < length)
            break;
        // The resync request: 0x22 with both bytes 0.
        if (id == 0x22 && length == 3 && m_fromClient[at + 1] == 0 && m_fromClient[at + 2] == 0)
            m_answered = true;
        at += length;
    }
    m_fromClient.erase(m_fromClient.begin(), m_fromClient.begin() + static_cast<std::ptrdiff_t>(at));
}

// Nothing of what was sent waits any more: not in the server's socket, not in
// the client's, not in the client's buffers (but a one-byte packet, which is
// cut only when a byte follows it, and the packets of an open group).
bool FloodClient::Handled() const
{
    const CClientSock* sock = CApp::pClientSock;
    if (!sock || sock->m_sock == os::kNoSocket)
        return false;
    int waiting = 0;
    if (::ioctl(sock->m_sock, FIONREAD, &waiting) != 0 || waiting > 0 || m_server->Unsent() > 0)
        return false;
    return sock->m_recvCount == 0 && sock->m_decodedCount <= sock->m_group.m_groupedBytes + 1;
}

bool FloodClient::Write(const Bytes& wire, size_t from, size_t to)
{
    while (from < to) {
        from += m_server->SendSome(wire.data() + from, to - from);
        if (from == to) {
            m_lastWriteMs = WallMs();
            m_lastWriteQueuedMs = RunQueueWaitMs();
        }
        if (!m_server->connected())
            return Fail("the client closed the connection");
        if (!Pass())
            return false;
    }
    return true;
}

bool FloodClient::Settle()
{
    while (!Handled())
        if (!Pass())
            return false;
    return true;
}

// A stretch of the stream, made and coded before it is sent: its making
// costs the client nothing.
struct FloodClient::Stream {
    Bytes wire;
    std::vector<size_t> ends; // where each packet of the id ends on the wire
    size_t sent = 0;

    Stream(PacketFlood& flood, int minPackets, size_t minBytes, FloodResult* r)
    {
        std::vector<Bytes> packets;
        size_t bytes = 0;
        while (bytes < minBytes || static_cast<int>(ends.size()) < minPackets) {
            bytes += flood.Next(&packets);
            for (const Bytes& p : packets)
                HuffmanEncodeAppend(&wire, p.data(), p.size());
            packets.clear();
            ends.push_back(wire.size());
        }
        r->packets += static_cast<int>(ends.size());
        r->bytes += bytes;
    }
    int count() const { return static_cast<int>(ends.size()); }
    size_t upTo(int packets) const { return ends[static_cast<size_t>(packets - 1)]; }
};

// Blocks of the stream's packets [a, b), each handled, then one frame (which
// shows what they changed), before the next is sent: timed on the main
// thread's CPU clock, a packet's share of its block. Frames come at their
// interval otherwise, so that how many fall into a block would depend on
// how long it takes. The frame after a block runs every tier of the update,
// however quickly the block went: were a quick block's frame left to its
// interval, the first blocks would mostly go without one and the slower
// last ones never.
bool FloodClient::Timed(Stream& s, int a, int b, Costs* costs)
{
    for (int k = a; k < b; k += m_limits.block) {
        const int e = std::min(b, k + m_limits.block);
        const double cpu = ThreadCpuUs();
        m_quiet = true;
        const bool handled = Write(s.wire, s.sent, s.upTo(e)) && Settle();
        m_quiet = false;
        if (!handled)
            return false;
        s.sent = s.upTo(e);
        const double frame = ThreadCpuUs();
        Frame();
        const double end = ThreadCpuUs();
        costs->packets.push_back((end - cpu) / (e - k));
        costs->frames.push_back(end - frame);
        costs->own.push_back((frame - cpu) / (e - k));
    }
    return true;
}

FloodResult FloodClient::Flood(uint8_t id, const FloodLimits& limits)
{
    PacketFlood flood(id, m_world);
    return Flood(flood, limits);
}

FloodResult FloodClient::Flood(PacketFlood& flood, const FloodLimits& limits)
{
    FloodResult r;
    r.id = flood.id();
    if (!m_error.empty()) {
        r.stopped = m_error;
        return r;
    }
    const std::vector<Bytes> prelude = flood.Prelude();
    Stream stream(flood, limits.minPackets, limits.minBytes, &r);
    const double start = WallMs();
    m_limits = limits;
    m_wallEndMs = start + limits.wallBudgetMs;
    m_cpuEndUs = ThreadCpuUs() + limits.cpuBudgetMs * 1000;
    m_baseMb = m_peakMb = HeapMb();
    m_flooding = true;
    m_error.clear();
    bool ok = true;
    if (!prelude.empty()) {
        const Bytes coded = HuffmanEncodePackets(prelude);
        ok = Write(coded, 0, coded.size()) && Settle();
        m_baseMb = m_peakMb = HeapMb();
    }
    const int n = stream.count();
    const int measured = std::min(limits.measured, n / 2);
    Costs first, last;
    ok = ok && Timed(stream, 0, measured, &first);
    // The middle as fast as the connection takes it, a block at a pass.
    for (int k = measured; ok && k < n - measured; k += limits.block) {
        const size_t to = stream.upTo(std::min(n - measured, k + limits.block));
        ok = Write(stream.wire, stream.sent, to);
        stream.sent = to;
    }
    ok = ok && Settle() && Timed(stream, n - measured, n, &last);
    r.firstUs = Median(first.packets);
    r.lastUs = Median(last.packets);
    r.firstFrameUs = Median(first.frames);
    r.lastFrameUs = Median(last.frames);
    r.firstPacketUs = Median(first.own);
    r.lastPacketUs = Median(last.own);
    // Past the limit, the end is timed again on as many packets again, up to
    // kRetimes times, each after a pause, and the cheapest stretch counts: a
    // burst of the machine's other work (a sibling thread on the same core,
    // the memory bus) may slow a stretch or two, a cost that grows slows
    // every one.
    for (int again = 0; ok && again < kRetimes && r.lastUs > limits.maxCostRatio * r.firstUs + limits.noiseUs;
         ++again) {
        ::usleep(kRetimePauseUs);
        ok = Pass();
        Stream more(flood, measured, 0, &r);
        Costs costs;
        ok = ok && Timed(more, 0, more.count(), &costs);
        if (ok && Median(costs.packets) < r.lastUs) {
            r.lastUs = Median(costs.packets);
            r.lastFrameUs = Median(costs.frames);
            r.lastPacketUs = Median(costs.own);
        }
    }
    r.growthMb = m_peakMb - m_baseMb;
    r.overEntryMb = m_peakMb - m_entryMb;
    m_flooding = false;
    if (!ok) {
        r.stopped = m_error + " (" + std::to_string(stream.sent * 100 / stream.wire.size()) + "% of the stream sent)";
        r.totalMs = WallMs() - start;
        return r;
    }

    // The answer: the server puts the player where it stands (which allows a
    // resync again) and acknowledges a step never asked for.
    const double lastPacketAt = m_lastWriteMs, queuedAt = m_lastWriteQueuedMs;
    m_answered = false;
    ServerPacket update(0x20);
    update.u32(flood.player()).u16(m_world.body).u8(0).u16(0).u8(0).u16(m_world.x).u16(m_world.y).u16(0).u8(4).u8(0);
    const Bytes probe = HuffmanEncodePackets({update.bytes(), ServerPacket(0x22).u8(0xEE).u8(0).bytes()});
    if (Write(probe, 0, probe.size())) {
        for (const double until = WallMs() + limits.answerWaitMs; !m_answered && WallMs() < until;)
            if (!Pass())
                break;
    }
    if (m_answered) {
        // The time the main thread waited for a CPU in between is the
        // machine's, not the client's: a wait of the client on the network
        // or the disk still counts.
        r.answerWallMs = WallMs() - lastPacketAt;
        r.answerMs = std::max(0.0, r.answerWallMs - (RunQueueWaitMs() - queuedAt));
    }
    // A stream of world entries left the client a new player: the next
    // stream's packets and probe name that one.
    m_world.player = flood.player();
    r.totalMs = WallMs() - start;
    return r;
}

} // namespace kstest
