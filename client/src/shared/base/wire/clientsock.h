#pragma once
// One TCP connection to a login or game server, with its receive, decode and
// send buffers, its packet grouping state and its stream-cipher state, and
// the shard connection records that the main loop polls.
//
// The main loop polls every listed connection once per idle pass: it sets
// CApp::currentConnection to the record, closes the record's socket when its
// close flag is set, and calls SelectPoll; when CApp::currentConnection is
// NULL afterwards the record was dropped and the walk ends for this pass.
#include "core/bounds.h"
#include "wire/cipher.h"
#include "wire/closing.h"
#include "os/socket.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct ReceivedPacket;
class PacketOut;

// Network start-up; one instance lives from start-up to shut-down.
class CNetInfo {
public:
    CNetInfo();
    virtual ~CNetInfo();
};

class CSocket {
public:
    CSocket();
    virtual ~CSocket();
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    // Closes the handle (when there is one) and sets -1; returns the close
    // result, -1 when there was no socket.
    int Close();
    bool SetNonBlocking();
    bool SetBlocking();

    os::SocketHandle m_sock = os::kNoSocket;
};

// The packets between a group's start and end markers (0x33), held at the
// front of the packet buffer until the end marker arrives.
struct GroupedPackets {
    struct Entry {
        int offset; // from the front of the buffer
        int length;
    };

    GroupedPackets();
    // Appends the packet that starts m_groupedBytes into the buffer; returns
    // its length.
    int Queue(int length);

    int m_grouping = 0;
    int m_groupedBytes = 0;
    std::vector<Entry> m_queue;
};

class CClientSock : public CSocket {
public:
    static constexpr int kBufferSize = bounds::kConnectionBufferBytes;

    CClientSock();
    ~CClientSock() override;

    // Connects (blocking), sends the seed and switches to non-blocking mode.
    // Refused while no protocol keys are loaded. address is in host order.
    bool Connect(uint32_t address, uint16_t port);
    // Begins the same connect without waiting for it: what is appended waits
    // in the send buffer while the polls finish the connect (the seed goes
    // when it is through), trying up to `tries` times. When every try fails, the current
    // connection's loss is the front end's (ConnectionLossLinks), any
    // other's is OnDisconnect. False when not even a try could begin.
    bool BeginConnect(uint32_t address, uint16_t port, int tries);
    // A connect that BeginConnect began is still under way.
    bool connecting() const { return m_connecting; }

    // One poll: never waits. Reads what has arrived, sends what is pending,
    // and passes received bytes to the receive path. May delete the object
    // (through OnDisconnect); it touches nothing of it afterwards.
    void SelectPoll();
    // Sends the pending bytes; true while some are still pending.
    bool Flush();

    enum class FlushResult { Done, Pending, Lost };
    // One send of the pending bytes that never waits and never runs the
    // loss handling: a send that fails closes the socket and gives Lost.
    // For a connection that is being let go.
    FlushResult SendPending();
    // SendPending until nothing is pending, never in blocking mode, with
    // short sleeps in between; gives up giveUpMs after it began (a server
    // that stopped reading). Runs no loss handling.
    void FlushAll(uint32_t giveUpMs = ClosingConnections::kGiveUpMs);
    // Adds bytes to the send buffer (login connection: through the login key
    // stream). A packet that does not fit sends the pending bytes first
    // (without waiting); false when it is refused all the same (no current
    // connection, or the buffer would still pass 65,536 bytes), with a
    // report line. An owed packet (Owe) goes ahead of it.
    bool Append(const uint8_t* bytes, int length);
    // Keeps a packet to go out ahead of anything appended later, as soon as
    // the send buffer has room (an answer the server waits for). One is owed
    // at a time: false while one is already owed or for a packet longer than
    // kMaxOwedBytes.
    bool Owe(const uint8_t* bytes, int length);
    // Sends the pending bytes (without waiting) when length more would not
    // fit behind them; whether they fit now (behind an owed packet too).
    bool MakeRoom(int length);
    static constexpr int kMaxOwedBytes = 64;
    bool owes() const { return m_owedLength > 0; }

    // Decodes (game connection) and cuts the received stream; dispatches
    // every complete packet. Stops at once when a handler closes, retires,
    // hands over or deletes this connection.
    void ProcessInput();
    // Grouping, record look-up, background pre-filter and handler call.
    void Dispatch(ReceivedPacket& packet);
    // The handling of a lost connection (called by SelectPoll and Flush).
    void OnDisconnect();

    // Adds bytes to the receive buffer as if they had arrived; returns how
    // many fitted. Tests and the fuzzer feed the receive path with it.
    int TakeReceived(const uint8_t* bytes, int length);

    static void ReportSocketError(int code);
    static const char* SocketErrorText(int code);

    // Finishes the packet and appends it to the connection. False when the
    // packet is refused (see PacketFinish) or dropped.
    static bool Send(CClientSock* connection, PacketOut& packet);
    // The same for a packet that must go out: when it does not fit now it is
    // owed (Owe) and goes with the first room. False only when the packet is
    // refused or another is already owed.
    static bool SendOwed(CClientSock* connection, PacketOut& packet);

    // Calls of the reconnect branch of OnDisconnect; every 13th reconnects.
    static int reconnectCountdown;

    int m_extraShard = 0;
    int m_cipheredSinceRotation = 0;
    ClientCrypt* m_pCrypt = nullptr;
    int m_noLoginStream = 0;
    int m_gameConnection = 0;
    uint8_t m_decoded[kBufferSize];
    int m_decodedCount = 0;
    int m_bitPos = 0;
    uint8_t m_recvBuf[kBufferSize];
    uint8_t m_sendBuf[kBufferSize];
    int m_recvCount = 0;
    int m_sendCount = 0;
    // Leading bytes of m_sendBuf already in wire form (left by a partial send).
    int m_sendWire = 0;
    uint32_t m_loginKey1 = 0;
    uint32_t m_loginKey2 = 0;
    int m_loginStream = 0;
    uint32_t m_localAddress = 0;
    // The peer closed its side: the loss does not dial again.
    int m_peerClosed = 0;
    // Handed over to the closing connections (wire/closing.h): nothing it
    // received is dispatched any more.
    bool m_lettingGo = false;
    GroupedPackets m_group;
    TwofishStream m_twofish;

private:
    // Held by the methods on the stack that call out to handlers or to the
    // disconnect handling, so that they learn when those deleted the object.
    struct Guard {
        explicit Guard(CClientSock* s) : alive(s->m_alive) {}
        bool destroyed() const { return !*alive; }
        std::shared_ptr<bool> alive;
    };
    FlushResult FlushPending();
    // Appends the owed packet when it fits; false while it is still owed.
    bool AppendOwed();
    // Into the send buffer, which has room for it.
    void Place(const uint8_t* bytes, int length);
    // Resets the buffers and the grouping for a new connection; false (with
    // the report) while no protocol keys are loaded.
    bool PrepareConnect();
    // Keys the login stream and the game-stream ciphers with the seed of a
    // new connection (its bytes in network order into m_seedBytes).
    bool KeyStreams();
    void SendSeed();
    // Opens a non-blocking socket and starts a connect to the address of
    // BeginConnect; false when the try failed at once.
    bool StartConnectTry();
    // Done: the connect went through; UnderWay: still going (or a further
    // try began); Lost: every try failed, and the loss was handled (the
    // object may be gone).
    enum class ConnectState { Done, UnderWay, Lost };
    ConnectState FinishConnecting();
    void ConnectFailed();
    void EncipherGame(uint8_t* data, int length);
    void CutPackets(Guard& guard);
    void FlushGroup();
    void ProtocolError(const char* why, unsigned id, int length);
    bool CutStopped() const;
    uint8_t* PacketBuffer() { return m_cutGame ? m_decoded : m_recvBuf; }
    int& PacketCount() { return m_cutGame ? m_decodedCount : m_recvCount; }

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_connecting = false;
    int m_connectTriesLeft = 0;
    uint8_t m_seedBytes[4] = {};
    uint8_t m_owed[kMaxOwedBytes] = {};
    int m_owedLength = 0;
    uint32_t m_connectAddress = 0;
    uint16_t m_connectPort = 0;
    bool m_cutting = false;
    int m_cutStart = 0;
    int m_cutGame = 0;
    os::SocketHandle m_cutSock = os::kNoSocket;
    // Counts Connect calls: a handler that reconnects this object ends the cut.
    unsigned m_connects = 0;
    unsigned m_cutConnects = 0;
};

// One open shard connection, listed in CApp::connectionList in the order
// opened (a singly linked list through next).
struct ConnectionRecord {
    std::string shardName; // empty for a login connection until the choice names it
    CClientSock* connection = nullptr;
    uint32_t playerSerial = 0xFFFFFFFFu;
    int16_t x = 0, y = 0, z = 0;
    uint8_t map = 0;
    int32_t season = 0;
    uint8_t direction = 0;
    uint32_t fastWalkKeys[5] = {};
    uint8_t closeFlag = 0;
    int32_t shardIndex = -1;
    std::set<uint32_t> highlightSet; // mobiles shown highlighted (packet 0xC4)
    ConnectionRecord* next = nullptr;
};

ConnectionRecord* NewConnectionRecord(const char* shardName, CClientSock* connection);
// Frees the record (not its connection).
void FreeConnectionRecord(ConnectionRecord* record);
// Appends to CApp::connectionList and counts it; a record already listed is
// refused.
bool AppendConnectionRecord(ConnectionRecord* record);
// Takes the record out of CApp::connectionList; returns whether it was there.
bool RemoveConnectionRecord(ConnectionRecord* record);
// The first record whose connection is this one.
ConnectionRecord* FindConnectionRecord(const CClientSock* connection);

// What the front end does when the game connection of a hand-over is lost
// before the player is in the world (it shows its box and goes back to the
// shard list). The program wires it; unwired, the loss is handled like any
// other.
struct ConnectionLossLinks {
    void (*handOverLost)() = nullptr;
    // The game server of the hand-over (a relay) answered none of the
    // connect's tries: the current connection goes, and the front end says so.
    void (*gameServerUnreachable)() = nullptr;
};
ConnectionLossLinks& connectionLossLinks();

// What a connection asks of the windows and the world above it. The program
// wires them; unwired, each reports once that it is not available and does
// nothing.
struct ConnectionLinks {
    // A line in the journal and over the game area.
    void (*systemMessage)(uint16_t hue, int font, const char* text) = nullptr;
    // Ends a sequence being recorded from the game stream.
    void (*endSequenceRecording)() = nullptr;
    // Unless a waiting box is up already: drops the gump being dragged and
    // opens the "Connection lost" waiting box.
    void (*showConnectionLost)() = nullptr;
    // Points CApp's server address and port at the login server (or its
    // backup) before a dial.
    void (*chooseServer)(int backup) = nullptr;
    // Releases the world and makes the record's connection the current one.
    void (*switchServer)(ConnectionRecord* record) = nullptr;
    // Sends the account login (0x80) of CApp's account on the current connection.
    void (*loginAccount)() = nullptr;
    // Draws the frame now (the "Connection lost" box shows while the loss
    // holds the main thread).
    void (*redrawFrame)() = nullptr;
};
ConnectionLinks& connectionLinks();

// Makes the connection CApp::pRetiredClientSock (to be deleted by the login
// confirm). A different connection retired before it is deleted first when
// nothing refers to it any more.
void RetireClientSock(CClientSock* connection);
