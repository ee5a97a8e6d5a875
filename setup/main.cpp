#include "setup_entry.h"

#include <windows.h>

// The C runtime hands over the command line without the program name and the blanks after it.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR argumentText, int)
{
    return RunSetup(argumentText);
}
