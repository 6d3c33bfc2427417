// The installer's switches. Only the whole command line, matched case-sensitively, counts:
// "-start " or "-START" or "-start -stop" are plain starts.
#pragma once

#include <string_view>

enum class CommandSwitch { None, Start, Stop, Install, Uninstall };

CommandSwitch ClassifyCommandLine(std::wstring_view commandLineTail);
