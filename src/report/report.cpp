#include "report/report.h"

#include "os/exit_list.h"
#include "os/runtime_dir.h"
#include "os/settings.h"
#include "report/monochrome.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>

namespace {

struct ReportState {
    bool started = false;
    bool stopped = false;
    bool errataOpened = false;
    int instance = 0;
    FILE* file = nullptr;
    // What the file holds, and what was left out of it past its bound.
    long long fileBytes = 0;
    long long leftLines = 0, leftBytes = 0;
    char buffer[KSReport::kBufferSize] = {};
    unsigned char mask = 0;
    KSReport::Level level = KSReport::Trace;
    // Trace texts (every file search among them) reach the file only when
    // the settings value "ReportTraces" is on; listeners see them always.
    bool fileTraces = false;
    KSReport::BoxHook boxHook = nullptr;
    KSReport::Listener listener;
    os::LockFile startupLock;
    // Held through each report, so that threads (the audio thread's and the
    // music loader's) report whole lines; reports nest inside start().
    std::recursive_mutex lock;
};

ReportState& S()
{
    static ReportState s;
    return s;
}

void defaultBox(const char* text, const char* caption)
{
    std::fprintf(stderr, "%s %s\n", caption ? caption : "", text ? text : "");
}

// Room kept at the end of a file for the lines that say what was left out.
constexpr long long kClosingRoom = 512;

void writeLine(FILE* file, const char* caption, const char* text)
{
    std::fputs(caption, file);
    std::fputs(text, file);
    std::fflush(file);
}

// Adds a report to the file, unless the file has reached its bound.
void writeBounded(const char* caption, const char* text)
{
    ReportState& s = S();
    const long long size = static_cast<long long>(std::strlen(caption) + std::strlen(text));
    if (s.leftLines == 0 && s.fileBytes + size <= KSReport::kFileBytes - kClosingRoom) {
        writeLine(s.file, caption, text);
        s.fileBytes += size;
        return;
    }
    if (s.leftLines == 0) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "KSReport: the file has reached its bound of %lld bytes; the later lines are left out.\n",
                      KSReport::kFileBytes);
        writeLine(s.file, "KSReport::warning: ", line);
    }
    ++s.leftLines;
    s.leftBytes += size;
}

// Closes the file; its last line counts the lines left out of it.
void closeFile()
{
    ReportState& s = S();
    if (!s.file)
        return;
    if (s.leftLines > 0) {
        char line[160];
        std::snprintf(line, sizeof line, "KSReport: %lld lines (%lld bytes) were left out of this file.\n",
                      s.leftLines, s.leftBytes);
        writeLine(s.file, "KSReport::warning: ", line);
    }
    std::fclose(s.file);
    s.file = nullptr;
    s.fileBytes = s.leftLines = s.leftBytes = 0;
}

void openFile(const char* pattern)
{
    ReportState& s = S();
    char name[64];
    std::snprintf(name, sizeof name, pattern, s.instance);
    closeFile();
    s.file = std::fopen(name, "we"); // not inherited by started programs
    if (s.file)
        KSReport::message("KSReport: created file '%s' for writing.\n", name);
    else
        KSReport::warning("KSReport: cannot open file '%s' for writing.\n", name);
}

void instanceTest()
{
    ReportState& s = S();
    const std::string path = os::RuntimeFile("KSReport-startup.lock");
    switch (s.startupLock.TryExclusive(path)) {
    case os::LockFile::Result::Acquired:
        s.instance = 0;
        s.startupLock.Shared(); // later clients see it while we live
        break;
    case os::LockFile::Result::HeldElsewhere:
        s.instance = 1;
        s.startupLock.Shared();
        break;
    case os::LockFile::Result::Failed:
        KSReport::showBox("Cannot CreateMutex.", "KSReport::startup:");
        break;
    }
}

void vreport(KSReport::Level level, unsigned char mask, const char* caption, const char* fmt, va_list ap)
    KS_PRINTF(4, 0);
void vreport(KSReport::Level level, unsigned char mask, const char* caption, const char* fmt, va_list ap)
{
    std::lock_guard<std::recursive_mutex> g(S().lock);
    S().mask = mask;
    S().level = level;
    KSReport::outputText(caption, fmt, ap);
}

} // namespace

void KSReport::start()
{
    ReportState& s = S();
    if (!s.started && !s.stopped) {
        s.started = true;
        const std::optional<std::string> traces = os::ReadSetting("ReportTraces");
        s.fileTraces = traces && (::strcasecmp(traces->c_str(), "on") == 0 || ::strcasecmp(traces->c_str(), "yes") == 0);
        // The instance is known before the file is named, so a second client
        // writes its own report instead of emptying the first one's.
        instanceTest();
        openFile("KSReport%d.log");
        message("KSReport: starting up...\n");
    } else if (s.started && !s.stopped) {
        warning("KSReport::start: already started!\n");
    } else if (s.started && s.stopped) {
        if (!s.errataOpened) {
            s.errataOpened = true;
            char name[64];
            std::snprintf(name, sizeof name, "KSErrata%d.log", s.instance);
            warning("KSReport::start: already started & stopped! look in file '%s' for further information.\n", name);
            openFile("KSErrata%d.log");
        }
    } else {
        fatal("KSReport::start: !started && stopped => freak occurance!\n");
    }
    MonochromeMonitor::init();
    message("KSReport: started.\n");
}

void KSReport::stop()
{
    ReportState& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!s.started) {
        warning("KSReport::stop: not started!\n");
        return;
    }
    if (s.stopped) {
        warning("KSReport::stop: already stopped!\n");
        return;
    }
    message("KSReport: stopping...\n");
    closeFile();
    s.stopped = true;
}

int KSReport::getInstanceNumber() { return S().instance; }

void KSReport::outputText(const char* caption, const char* fmt, va_list args)
{
    ReportState& s = S();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (!caption && !fmt)
        return;
    const unsigned char mask = s.mask;
    const Level level = s.level;
    char* buf = s.buffer;
    buf[0] = 0;
    if (fmt) {
        std::vsnprintf(buf, kBufferSize, fmt, args);
        buf[kBufferSize - 1] = 0;
    }
    if ((s.started && s.stopped && !s.errataOpened) || !s.started) {
        // Keep this report's text across the nested reports of start().
        std::string saved(buf);
        start();
        warning("KSReport::outputText: had to call 'start'\n");
        std::memcpy(buf, saved.c_str(), saved.size() + 1);
        s.mask = mask;
        s.level = level;
    }
    if (s.file && (level != Trace || s.fileTraces))
        writeBounded(caption ? caption : "", buf);
    if (s.listener)
        s.listener(level, caption ? caption : "", buf);
    if ((mask & 0x20) && (mask & 0x08))
        showBox(buf, caption);
}

void KSReport::fatal(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    vreport(Fatal, 0x3F, "KSReport::fatal: ", fmt, ap);
    va_end(ap);
    // A fatal report is a failure: end through the exit list, with a failure code.
    os::Exit(1);
}

#define KS_LEVEL(fn, lvl, mask, caption)          \
    void KSReport::fn(const char* fmt, ...)        \
    {                                              \
        va_list ap;                                \
        va_start(ap, fmt);                         \
        vreport(lvl, mask, caption, fmt, ap);      \
        va_end(ap);                                \
    }
KS_LEVEL(error, Error, 0x1F, "KSReport::error: ")
KS_LEVEL(warning, Warning, 0x15, "KSReport::warning: ")
KS_LEVEL(message, Message, 0x15, "KSReport::message: ")
KS_LEVEL(trace, Trace, 0x15, "")
#undef KS_LEVEL

void KSReport::setMessageBoxHook(BoxHook hook) { S().boxHook = hook; }

void KSReport::showBox(const char* text, const char* caption)
{
    (S().boxHook ? S().boxHook : defaultBox)(text, caption);
}

void KSReport::setListener(Listener listener) { S().listener = std::move(listener); }

const char* KSReport::lastText() { return S().buffer; }

void KSReport::closeFileForTesting() { closeFile(); }

void KSReport::resetForTesting()
{
    closeFileForTesting();
    ReportState& s = S();
    s.started = s.stopped = s.errataOpened = false;
    s.fileTraces = false;
    s.instance = 0;
    s.buffer[0] = 0;
    s.startupLock.Release();
}
