// Writes the demo install: every data file the client reads, drawn and
// rendered by the program itself.
//   demo-install [--font FILE.ttf] [--login-server HOST,PORT] DIR
#include "demo/intro_movie.h"
#include "demo/intro_wve.h"
#include "demo/world.h"

#include <cstdio>
#include <string>

// Returns 0 when all is written, 1 when a writer fails and 2 for a wrong command line.
int main(int argc, char** argv)
{
    demo::InstallOptions options;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option counts only with a value after it. A trailing "--font", an unknown option or a
        // second directory falls through to the usage message.
        if (a == "--font" && i + 1 < argc)
            options.font = argv[++i];
        else if (a == "--login-server" && i + 1 < argc)
            options.loginServer = argv[++i];
        else if (!a.empty() && a[0] != '-' && dir.empty())
            dir = a;
        else {
            std::fprintf(stderr, "usage: %s [--font FILE.ttf] [--login-server HOST,PORT] DIR\n", argv[0]);
            return 2;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "usage: %s [--font FILE.ttf] [--login-server HOST,PORT] DIR\n", argv[0]);
        return 2;
    }
    std::vector<std::string> written;
    std::string error;
    // The writers run in this order and the first failure stops the rest, so error holds that
    // writer's message. They share one list, which gives the count printed at the end.
    if (!demo::WriteInstall(dir, options, &written, &error) || !demo::WriteIntroWve(dir, &written, &error) ||
        !demo::WriteIntroMovie(dir, &written, &error)) {
        std::fprintf(stderr, "demo-install: %s\n", error.c_str());
        return 1;
    }
    std::printf("demo-install: wrote %zu files into %s\n", written.size(), dir.c_str());
    return 0;
}
