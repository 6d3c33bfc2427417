#include "app/TaviloStudioApp.h"
#include "safety/LibraryLoad.h"

// The one application object, constructed when the program loads. (Its construction loads
// nothing.)
CTaviloStudioApp theApp;

// MinGW-w64's start of the C runtime (crt2u.o), the program's usual entry point: it runs the
// runtime's start-up and the constructors, then wWinMain.
extern "C" int WinMainCRTStartup();

// The program's entry point (-e): the process's library search is restricted before any code of
// the runtime runs, as that code loads libraries by name too (the stack protector's runtime
// seeds its guard through the cryptography API, which loads its providers). Every kind of run,
// control runs included, comes through here.
extern "C" int TaviloStudioEntry() {
    RestrictLibrarySearch();
    return WinMainCRTStartup();
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return AfxWinMain(instance); }
