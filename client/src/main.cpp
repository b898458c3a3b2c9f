// The program's entry point: hands over to the application shell, then ends
// through the exit list so that every manager stops in reverse order.
#include "os/exit_list.h"
#include "app/winmain.h"

int main()
{
    os::Exit(WinMain());
}
