// Feeds arbitrary bytes to the GM-services connection as received data (cut
// into messages and acted on, in the fixture world where system lines
// become bubbles), and formats them as the argument of every line kind.
#include "support/fuzz_world.h"

#include "services/gms.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        ksfuzz::InstallFuzzWorld("gms");
        GmsLinks links;
        links.showPage = [](const std::u16string&) {};
        links.pageFailed = [] {};
        links.gmChatEnded = [] {};
        links.gmChatRequested = [](int, const std::u16string&) {};
        links.gmChatLine = [](const std::u16string&) {};
        links.addressBook = [](const std::u16string&) {};
        links.messageList = [](const std::u16string&) {};
        links.messageBody = [](const std::u16string&) {};
        links.setMessengerState = [](int) {};
        SetGmsLinks(links);
        return true;
    }();
    (void)ready;
    ksfuzz::EnterFuzzWorld("gms");
    gmsSocket = new CGMSSock();
    gmsSocket->Received(data, size);

    std::u16string argument;
    for (size_t i = 0; i + 1 < std::min<size_t>(size, 600); i += 2)
        argument.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    for (int kind = 0; kind <= 16; ++kind)
        GmsSendLine(kind, argument.c_str());
    delete gmsSocket;
    ksfuzz::ResetFuzzWorld();
    return 0;
}
