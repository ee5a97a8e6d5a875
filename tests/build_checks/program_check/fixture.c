/* A program for the program-file check to judge: the build gives it one header or import
   flaw at a time. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
#ifdef FIXTURE_VISTA_IMPORT
    return (int)GetTickCount64();
#else
    return (int)GetTickCount();
#endif
}
