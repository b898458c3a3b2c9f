#pragma once
// The program's one diagnostic channel: five levels, each a printf-style format.
#include <cstdarg>
#include <functional>

#define KS_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

class KSReport {
public:
    enum Level { Fatal, Error, Warning, Message, Trace };

    static void start();
    static void stop();
    static int getInstanceNumber();

    [[noreturn]] static void fatal(const char* fmt, ...) KS_PRINTF(1, 2);
    static void error(const char* fmt, ...) KS_PRINTF(1, 2);
    static void warning(const char* fmt, ...) KS_PRINTF(1, 2);
    static void message(const char* fmt, ...) KS_PRINTF(1, 2);
    static void trace(const char* fmt, ...) KS_PRINTF(1, 2);

    static void outputText(const char* caption, const char* fmt, va_list args) KS_PRINTF(2, 0);

    // Shows the fatal text to the user; the platform layer installs a real box.
    using BoxHook = void (*)(const char* text, const char* caption);
    static void setMessageBoxHook(BoxHook hook);
    static void showBox(const char* text, const char* caption);

    // Sees every formatted report (tests, the debug console).
    using Listener = std::function<void(Level, const char* caption, const char* text)>;
    static void setListener(Listener listener);

    // The text of the last report, as formatted (at most 2047 characters).
    static const char* lastText();

    // Returns the report to its load-time state (tests only).
    static void resetForTesting();
    // Closes the report's file while it stays started: later texts reach only
    // the listener (fuzz targets, which would pay a flushed write a line).
    static void closeFileForTesting();

    static constexpr int kBufferSize = 2048;
    // Bytes a report file takes: past it the lines are left out, and the
    // last line, written at the stop, counts them.
    static constexpr long long kFileBytes = 16LL * 1024 * 1024;
};
