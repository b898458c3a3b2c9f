#pragma once
// A scripted translation server for tests: listens on 127.0.0.1 on a port
// the system picks, accepts the client, reads its requests and sends the
// replies the test writes (whole, split or run together).
#include "support/loopback_peer.h"
#include "support/temp_dir.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace os {
class InstanceMarker;
}

namespace kstest {

class TranslationPeer : public LoopbackPeer {
public:
    struct Request {
        int32_t id = 0;
        uint32_t targetWord = 0, userWord = 0;
        std::u16string text;
        size_t bytes = 0; // the request's length on the wire
    };

    // The next whole request; false when none comes in time.
    bool ReadRequest(Request* out, int timeoutMs = 5000);
    // Whether the client closed its end (waits at most timeoutMs).
    bool ClientClosed(int timeoutMs = 1000);

    // The bytes of a reply: id, two language words, the text and its 0 unit.
    static std::vector<uint8_t> Reply(int32_t id, const std::u16string& text);
    bool Send(const std::vector<uint8_t>& bytes);
};

// The client's translation server, as found running: the server's marker is
// held in a private runtime directory, the client (user language "enu") is
// installed against a peer on the configured port and the peer has accepted
// it. Everything is undone when it goes.
class RunningTranslationServer {
public:
    RunningTranslationServer();
    ~RunningTranslationServer();
    RunningTranslationServer(const RunningTranslationServer&) = delete;
    RunningTranslationServer& operator=(const RunningTranslationServer&) = delete;

    // Whether the client connected.
    bool ready() const { return m_ready; }
    TranslationPeer& peer() { return m_peer; }
    // Runs the client's receive step until done() holds (at most about 2 s).
    static bool PumpUntil(const std::function<bool()>& done);

private:
    TempDir m_runtime;
    std::optional<std::string> m_oldRuntime;
    std::unique_ptr<os::InstanceMarker> m_marker;
    TranslationPeer m_peer;
    uint16_t m_oldPort = 0;
    bool m_ready = false;
};

} // namespace kstest
