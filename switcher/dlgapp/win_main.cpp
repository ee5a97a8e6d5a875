#include "win_app.h"

#include <windows.h>

// Part of the program itself, not of the library: the runtime looks for WinMain only after
// the program's own libraries have been searched.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return RunApplication();
}
