#include "app/TaviloStudioApp.h"
#include "safety/LibraryLoad.h"

// The one application object, constructed when the program loads. (Its construction loads
// nothing.)
CTaviloStudioApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    // Before anything can load a library by name: GDI+, COM and the shell load theirs during
    // every kind of run, control runs included.
    RestrictLibrarySearch();
    return AfxWinMain(instance);
}
