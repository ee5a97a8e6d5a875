/* A program for the program-file check to judge: the build gives it one header, import or
   manifest flaw at a time. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show)
{
    (void)instance;
    (void)previous;
    (void)commandLine;
    (void)show;
    int result = (int)GetTickCount();
#ifdef FIXTURE_VISTA_IMPORT
    result += (int)GetTickCount64();
#endif
#ifdef FIXTURE_SERVICE_PACK_IMPORT
    result += EncodePointer(&result) != NULL;
#endif
    return result;
}
