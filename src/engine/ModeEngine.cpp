#include "engine/ModeEngine.h"

#include "safety/LibraryLoad.h"

ReadinessOutcome EvaluateReadiness(int code, UINT errorPopUpBefore) {
    ReadinessOutcome outcome;
    if (errorPopUpBefore == 0)
        outcome.writes[outcome.writeCount++] = 1;
    // While a notice has been shown (2) no notice is due again, until an uninstall resets it.
    if (errorPopUpBefore == 2)
        return outcome;
    if (code == 2 || code == 3)
        outcome.notice = DriverNotice::Display;
    else if (code == 4)
        outcome.notice = DriverNotice::Audio;
    if (outcome.notice != DriverNotice::None)
        outcome.writes[outcome.writeCount++] = 2;
    return outcome;
}

HMODULE LoadEngineLibrary() {
    return LoadLibraryBesideProgram(kEngineLibraryName);
}
