#pragma once
// A GM-services server for tests: listens on 127.0.0.1 on a port the system
// picks, accepts the client's connection, sends it messages (UTF-16 and a 0
// unit each) and reads the lines it sends. The client only moves bytes when
// it is polled, so the reads take the poll to run while they wait.
//
//   kstest::GmsPeer peer;
//   gmsSocket->serverPort = peer.port();
//   ... poll until connected; peer.Accept();
//   peer.Say(u"/s  1\r\n...");
//   peer.NextLine(&line, poll);             // u"/s \r\n"
#include "support/loopback_peer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kstest {

class GmsPeer : public LoopbackPeer {
public:
    // Sends one message and its 0 unit.
    bool Say(const std::u16string& message);
    // The next whole line the client sent, without its 0 unit; poll runs
    // between reads. False when none comes in time or the client closes.
    bool NextLine(std::u16string* out, const std::function<void()>& poll, int timeoutMs = 5000);
    // Every line that comes while poll runs for about waitMs.
    std::vector<std::u16string> Lines(const std::function<void()>& poll, int waitMs = 100);
    // Whether the client closed its end (a read found the end of its stream).
    bool ClientClosed(const std::function<void()>& poll, int timeoutMs = 2000);

private:
    bool takeLine(std::u16string* out);
    // Reads what is there, waiting at most timeoutMs; false at the end of the stream.
    bool receive(int timeoutMs);
};

} // namespace kstest
