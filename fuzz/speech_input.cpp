// Feeds arbitrary bytes to the Unicode speech handler (as the body of a 0xAE
// packet, with and without the obscene-word mask), in the fixture world
// where system lines become bubbles, and to the macro step parser and
// formatter.
#include "support/fuzz_world.h"

#include "wire/packet.h"
#include "core/app.h"
#include "session/macros.h"
#include "world/speech.h"
#include "world/unispeech.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ksfuzz::InstallFuzzWorld("speech");
        AddObsceneWord(u"ab");
        AddObsceneWord(u"!");
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    ksfuzz::EnterFuzzWorld("speech");
    CApp::obscenityFilter = data[0] & 1;

    std::vector<uint8_t> packet(size + 2);
    const size_t length = std::min<size_t>(packet.size(), 65535);
    packet[0] = 0xAE;
    packet[1] = static_cast<uint8_t>(length >> 8);
    packet[2] = static_cast<uint8_t>(length);
    std::copy(data + 1, data + size, packet.begin() + 3);
    ReceivedPacket r = MakeReceivedPacket(packet.data(), static_cast<int>(length));
    HandleUnicodeSpeechPacket(r);
    ksfuzz::ResetFuzzWorld();

    const std::string line(reinterpret_cast<const char*>(data), std::min<size_t>(size, 300));
    MacroStep step;
    ParseMacroStep(line.c_str(), step);
    std::string out;
    FormatMacroStep(step, out);
    FreeMacroStep(step);
    return 0;
}
