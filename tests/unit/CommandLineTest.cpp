#include "app/CommandLine.h"
#include "framework/WinApp.h"

#include <gtest/gtest.h>

namespace {

struct ClassifyCase {
    const wchar_t* tail;
    CommandSwitch expected;
};

TEST(CommandLine, OnlyTheWholeCaseSensitiveSwitchCounts) {
    const ClassifyCase cases[] = {
        {L"-start", CommandSwitch::Start},
        {L"-stop", CommandSwitch::Stop},
        {L"-install", CommandSwitch::Install},
        {L"-uninstall", CommandSwitch::Uninstall},
        {L"", CommandSwitch::None},
        {L"-start ", CommandSwitch::None},
        {L"-START", CommandSwitch::None},
        {L"-start -stop", CommandSwitch::None},
        {L"start", CommandSwitch::None},
        {L"/start", CommandSwitch::None},
        {L"-uninstal", CommandSwitch::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "tail '" << c.tail << "'");
        EXPECT_EQ(ClassifyCommandLine(c.tail), c.expected);
    }
}

TEST(CommandLine, TailSkipsTheProgramNameAndTheBlanksAfterIt) {
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* tail;
    };
    const Case cases[] = {
        {L"TaviloStudio.exe", L""},
        {L"TaviloStudio.exe -start", L"-start"},
        {L"TaviloStudio.exe  \t -stop", L"-stop"},
        {L"\"C:\\Program Files\\Tavilo\\TaviloStudio.exe\" -install", L"-install"},
        {L"\"C:\\Program Files\\Tavilo\\TaviloStudio.exe\"-install", L"-install"},
        {L"TaviloStudio.exe -start ", L"-start "},
        {L"TaviloStudio.exe -start -stop", L"-start -stop"},
        {L"\"unterminated", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "command line '" << c.commandLine << "'");
        EXPECT_STREQ(AfxCommandLineTail(c.commandLine), c.tail);
    }
}

} // namespace
