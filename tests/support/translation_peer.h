#pragma once
// A scripted translation server for tests: listens on 127.0.0.1 on a port
// the system picks, accepts the client, reads its requests and sends the
// replies the test writes (whole, split or run together).
#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

class TranslationPeer {
public:
    struct Request {
        int32_t id = 0;
        uint32_t targetWord = 0, userWord = 0;
        std::u16string text;
        size_t bytes = 0; // the request's length on the wire
    };

    TranslationPeer();
    ~TranslationPeer();
    TranslationPeer(const TranslationPeer&) = delete;
    TranslationPeer& operator=(const TranslationPeer&) = delete;

    uint16_t port() const { return m_port; }
    bool Accept(int timeoutMs = 5000);
    // The next whole request; false when none comes in time.
    bool ReadRequest(Request* out, int timeoutMs = 5000);
    // Whether the client closed its end (waits at most timeoutMs).
    bool ClientClosed(int timeoutMs = 1000);

    // The bytes of a reply: id, two language words, the text and its 0 unit.
    static std::vector<uint8_t> Reply(int32_t id, const std::u16string& text);
    bool Send(const std::vector<uint8_t>& bytes);
    void CloseClient();

private:
    int m_listener = -1;
    int m_client = -1;
    uint16_t m_port = 0;
    std::vector<uint8_t> m_in;
};

} // namespace kstest
