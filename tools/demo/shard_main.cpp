// The demo shard on 127.0.0.1: a login server and a game server for one
// account, the demo world's player, items and people.
//   demo-shard --install DIR | --keys FILE  [--port N] [--game-port N]   (0: any free port)
//              [--account NAME] [--password TEXT] [--log FILE]
// The protocol keys are the install's "keys.cfg" (the client's own). The
// account defaults to "demo" with the password "demo". It stops on SIGTERM
// or SIGINT (or after a protocol error); a player who logs out can log in again.
#include "demo/shard.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

int Usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s --install DIR | --keys FILE [--port N] [--game-port N] [--account NAME]"
                 " [--password TEXT] [--log FILE]\n",
                 self);
    return 2;
}

bool Port(const char* text, uint16_t* out)
{
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || *end || v < 0 || v > 65535)
        return false;
    *out = static_cast<uint16_t>(v);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    demo::ShardOptions options;
    options.account = "demo";
    options.password = "demo";
    options.loginPort = 2593;
    options.gamePort = 2594;
    std::string keysPath, logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--install" && more)
            keysPath = std::string(argv[++i]) + "/keys.cfg";
        else if (a == "--keys" && more)
            keysPath = argv[++i];
        else if (a == "--port" && more) {
            if (!Port(argv[++i], &options.loginPort))
                return Usage(argv[0]);
        } else if (a == "--game-port" && more) {
            if (!Port(argv[++i], &options.gamePort))
                return Usage(argv[0]);
        } else if (a == "--account" && more)
            options.account = argv[++i];
        else if (a == "--password" && more)
            options.password = argv[++i];
        else if (a == "--log" && more)
            logPath = argv[++i];
        else
            return Usage(argv[0]);
    }
    if (keysPath.empty() || options.account.empty() || options.account.size() > 30 || options.password.size() > 30)
        return Usage(argv[0]);

    std::ifstream keyFile(keysPath, std::ios::binary);
    std::stringstream text;
    text << keyFile.rdbuf();
    ProtocolKeyValues keys;
    std::string error;
    if (!keyFile || !ProtocolKeys::Parse(text.str(), &keys, &error)) {
        std::fprintf(stderr, "demo-shard: cannot read the keys '%s': %s\n", keysPath.c_str(), error.c_str());
        return 1;
    }

    FILE* log = stderr;
    if (!logPath.empty() && !(log = std::fopen(logPath.c_str(), "a"))) {
        std::fprintf(stderr, "demo-shard: cannot write the log '%s'\n", logPath.c_str());
        return 1;
    }
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGPIPE, SIG_IGN);

    demo::DemoShard shard(keys, options, [log](const std::string& line) {
        std::fprintf(log, "demo-shard: %s\n", line.c_str());
        std::fflush(log);
    });
    if (!shard.listening()) {
        std::fprintf(stderr, "demo-shard: cannot listen on 127.0.0.1 ports %u and %u\n", options.loginPort,
                     options.gamePort);
        return 1;
    }
    std::fprintf(log, "demo-shard: listening on 127.0.0.1:%u (login) and :%u (game), account '%s'\n",
                 shard.loginPort(), shard.gamePort(), options.account.c_str());
    std::fflush(log);
    const auto start = std::chrono::steady_clock::now();
    int rc = 0;
    while (!g_stop) {
        const auto now = std::chrono::steady_clock::now();
        const uint64_t ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
        if (!shard.Pump(ms)) {
            rc = shard.failed() ? 1 : 0;
            break;
        }
        ::usleep(2000);
    }
    std::fprintf(log, "demo-shard: stopped\n");
    if (log != stderr)
        std::fclose(log);
    return rc;
}
