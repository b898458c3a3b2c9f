/*
 * Starts the report, arranges its stop at exit, then exits.
 */
#include "platform/report.h"

#include "os/exit_list.h"

int WinMain()
{
    KSReport::start();
    os::AtExit(KSReport::stop);
    KSReport::message("reached winmain!\n");
    os::Exit(0);
}
