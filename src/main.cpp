#include "app/TaviloStudioApp.h"

// The one application object, constructed when the program loads.
CTaviloStudioApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return AfxWinMain(instance); }
