#include "app/CommandLine.h"

CommandSwitch ClassifyCommandLine(std::wstring_view tail) {
    if (tail == L"-start")
        return CommandSwitch::Start;
    if (tail == L"-stop")
        return CommandSwitch::Stop;
    if (tail == L"-install")
        return CommandSwitch::Install;
    if (tail == L"-uninstall")
        return CommandSwitch::Uninstall;
    return CommandSwitch::None;
}
