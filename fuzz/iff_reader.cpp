// Feeds arbitrary bytes to the IFF reader: first a full walk that enters
// every block it finds and reads every chunk, then a script of calls taken
// from the input's first bytes. Problems are logged, never fatal, so every
// refusal path runs; the sanitizers catch any read outside the image.
#include "quiet_report.h"
#include "Iff/iff.h"
#include "report/report.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void walk(Iff& iff, int level)
{
    char text[64];
    while (level == 0 ? iff.peekTag() != 0 : !iff.atEndOfBlock()) {
        if (iff.isForm(0)) {
            if (!iff.enterForm(0))
                return;
            walk(iff, level + 1);
            iff.exitForm();
        } else {
            if (!iff.enterChunk(iff.peekTag()))
                return;
            bool strings = (iff.peekTag() & 1) != 0;
            while (iff.charsLeft() >= 4) {
                const uint8_t* before = iff.getCurrent();
                if (strings)
                    iff.readString(text, sizeof text);
                else
                    iff.readInt32(iff.getDepth() & 1);
                if (iff.getCurrent() == before)
                    break;
            }
            iff.exitChunk(0, true);
        }
        if (level == 0)
            return;
    }
}

void script(Iff& iff, const uint8_t* ops, size_t count)
{
    char text[32];
    for (size_t i = 0; i < count; ++i) {
        const uint8_t op = ops[i];
        const IffTag tag = (op & 0x80) ? iff.peekTag() : 0;
        switch (op & 0x0F) {
        case 0: iff.enterForm(tag); break;
        case 1: iff.enterForm(IffTagOf("DATA")); break;
        case 2: iff.enterChunk(iff.peekTag()); break;
        case 3: iff.exitChunk(tag, (op & 0x40) != 0); break;
        case 4: iff.exitForm(tag); break;
        case 5: iff.readInt32((op & 0x40) != 0); break;
        case 6: iff.readString(text, 1 + (op >> 4)); break;
        case 7: iff.readString(nullptr, 0); break;
        case 8: (void)iff.charsLeft(); break;
        case 9: (void)iff.atEndOfBlock(); break;
        case 10: (void)iff.isChunk(tag); break;
        case 11: iff.reportProblem("fuzz", "problem", (op & 0x40) != 0); break;
        case 12: iff.setFileName((op & 0x40) ? nullptr : "fuzz.iff"); break;
        default: (void)iff.isForm(tag); break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ksfuzz::QuietReport("iff");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The image is an exact-size copy, so a read past its end is caught.
    std::vector<uint8_t> image(data, data + size);
    {
        Iff iff(image.data(), image.size());
        iff.setFatalReports(false);
        walk(iff, 0);
    }
    if (size == 0)
        return 0;
    const size_t opCount = data[0] < size - 1 ? data[0] : size - 1;
    std::vector<uint8_t> rest(data + 1 + opCount, data + size);
    Iff iff(rest.empty() ? nullptr : rest.data(), rest.size());
    iff.setFatalReports(false);
    script(iff, data + 1, opCount);
    return 0;
}
