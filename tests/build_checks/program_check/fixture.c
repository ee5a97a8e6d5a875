/* A program for the program-file check to judge: the build gives it one header, import or
   manifest flaw at a time. */
#include <windows.h>
#include <commctrl.h>

#ifdef FIXTURE_DELAY_DIRECTORY_END
/* mingw-w64 keeps a delay-load library's descriptor in .text$2: this null descriptor ends the
   list there, so that the build can point the delay-import directory at a list that ends. */
__attribute__((section(".text$3"), used, aligned(16))) static const char end_of_delay_descriptors[32];
#endif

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
#ifdef FIXTURE_DELAY_LOAD_IMPORT
    result += MessageBeep(MB_OK);
#endif
#ifdef FIXTURE_ORDINAL_IMPORT
    InitCommonControls();
#endif
    return result;
}
