// The Windows Installer package as a machine's administrator and its user meet it, run by
// the system's own msiexec in a prefix of its own with the stand-in engine in the system
// folder, where a driver package would have put the real one. The steps build on each other
// and run in this order: install, repair, upgrade, downgrade, removal.
#include "e2e/Harness.h"

#include "frame/Protocol.h"
#include "res/resource.h"

#include <shlobj.h>

#include <filesystem>
#include <optional>

namespace installer {
namespace {

namespace fs = std::filesystem;
using e2e::LinkContents;
using e2e::ReadLink;
using e2e::WaitUntil;

const fs::path kProgramFolder = L"C:\\Program Files\\Pirwen\\Tavilo";
const fs::path kProgram = kProgramFolder / L"TaviloStudio.exe";
constexpr wchar_t kMachineKey[] = L"Software\\Pirwen\\Tavilo";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
constexpr wchar_t kSettingKey[] = L"Software\\Pirwen\\Tavilo\\Setting";

fs::path Packages() { return fs::path(e2e::BinDir()); }
// Where each step's msiexec log stays, for a person to read when a step fails.
fs::path LogFolder() { return Packages().parent_path() / L"installer-logs"; }

// Runs msiexec with `arguments` and a verbose log named after `step`; its exit code.
DWORD Msiexec(const std::wstring& arguments, const wchar_t* step) {
    fs::create_directories(LogFolder());
    const fs::path log = LogFolder() / (std::wstring(step) + L".log");
    std::wstring commandLine = L"msiexec.exe " + arguments + L" /l*v \"" + log.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &si, &pi)) {
        ADD_FAILURE() << "cannot run msiexec, error " << ::GetLastError();
        return 0xFFFFFFFF;
    }
    ::CloseHandle(pi.hThread);
    UniqueKernelHandle process(pi.hProcess);
    if (::WaitForSingleObject(process.get(), 240000) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 99);
        ADD_FAILURE() << "msiexec did not end; its log: " << log.string();
        return 0xFFFFFFFF;
    }
    DWORD exitCode = 0xFFFFFFFF;
    ::GetExitCodeProcess(process.get(), &exitCode);
    return exitCode;
}

std::wstring Quoted(const fs::path& path) { return L"\"" + path.wstring() + L"\""; }

std::optional<std::wstring> MachineString(const wchar_t* key, const wchar_t* name) {
    wchar_t text[512] = {};
    DWORD size = sizeof(text);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY,
                       nullptr, text, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

// The installed-programs list: the entries whose display name is ours, with their versions.
std::vector<std::wstring> ListedVersions() {
    std::vector<std::wstring> versions;
    HKEY list = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY,
                        &list) != ERROR_SUCCESS)
        return versions;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const std::wstring entry = std::wstring(kUninstallKey) + L"\\" + name;
        if (MachineString(entry.c_str(), L"DisplayName") == L"Tavilo")
            versions.push_back(MachineString(entry.c_str(), L"DisplayVersion").value_or(L"?"));
    }
    ::RegCloseKey(list);
    return versions;
}

fs::path StartMenuShortcut() {
    wchar_t programs[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAMS, FALSE);
    return fs::path(programs) / L"Pirwen" / L"Tavilo" / L"Tavilo.Lnk";
}


// Ends the resident instance as an uninstall would, and waits until it is gone.
void EndResident() {
    HWND frame = e2e::FindFrame();
    if (frame == nullptr)
        return;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(frame, &pid);
    UniqueKernelHandle process(::OpenProcess(SYNCHRONIZE, FALSE, pid));
    ::PostMessageW(frame, WM_COMMAND, ID_APP_EXIT_CMD, 0);
    // Gone as a process, not only as a window: its file is free then.
    EXPECT_TRUE(process && ::WaitForSingleObject(process.get(), 15000) == WAIT_OBJECT_0);
}

bool ResidentWithIcon() {
    return WaitUntil([] { return e2e::FindFrame() != nullptr; }, 15000) &&
           e2e::WaitForTrayTooltip(L"Tavilo - Normal", 10000);
}

class Package : public testing::Test {
protected:
    static fs::path Current() { return Packages() / L"TaviloStudio.msi"; }
    static fs::path Next() { return Packages() / L"test-packages" / L"TaviloStudio-next.msi"; }
};

TEST_F(Package, QuietInstallPlacesTheProgramAndStartsIt) {
    ASSERT_TRUE(fs::exists(Current())) << Current().string();
    ASSERT_EQ(Msiexec(L"/i " + Quoted(Current()) + L" /qn", L"1-install"), 0u);

    EXPECT_TRUE(fs::exists(kProgram));
    // Exactly the folder, without the separator the installer's folder properties end with.
    EXPECT_EQ(MachineString(kMachineKey, L"InstallDir"), kProgramFolder.wstring());
    EXPECT_EQ(MachineString(kRunKey, L"Tavilo"), Quoted(kProgram));
    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.1"});

    // "-install" ran as the installing user: the Start-menu shortcut.
    ASSERT_TRUE(WaitUntil([] { return fs::exists(StartMenuShortcut()); }, 10000));
    LinkContents link = ReadLink(StartMenuShortcut());
    EXPECT_EQ(_wcsicmp(link.target.c_str(), kProgram.c_str()), 0) << link.target.size();
    EXPECT_EQ(link.arguments, L"-start");

    // Started once, so the icon is there without a new logon.
    EXPECT_TRUE(ResidentWithIcon());
}

TEST_F(Package, RepairRestoresADeletedProgram) {
    EndResident();
    ASSERT_TRUE(fs::remove(kProgram));
    ASSERT_EQ(Msiexec(L"/i " + Quoted(Current()) + L" REINSTALL=ALL REINSTALLMODE=amus /qn",
                      L"2-repair"),
              0u);
    EXPECT_TRUE(fs::exists(kProgram));
    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.1"});
    EXPECT_TRUE(ResidentWithIcon());
}

TEST_F(Package, UpgradeReplacesTheProductAndKeepsTheUsersChoices) {
    EndResident();
    // The user chose "Hide": an upgrade must not run the first install's or a removal's
    // switch, which would turn the program on again.
    e2e::WriteDword(kSettingKey, L"AutoStart", 0);
    e2e::WriteDword(kSettingKey, L"Mode", 3);
    const fs::path shortcut = StartMenuShortcut();
    ASSERT_TRUE(fs::exists(shortcut));

    ASSERT_TRUE(fs::exists(Next())) << Next().string();
    ASSERT_EQ(Msiexec(L"/i " + Quoted(Next()) + L" /qn", L"3-upgrade"), 0u);

    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.2"});
    EXPECT_TRUE(fs::exists(kProgram));
    EXPECT_EQ(MachineString(kMachineKey, L"InstallDir"), kProgramFolder.wstring());
    EXPECT_EQ(MachineString(kRunKey, L"Tavilo"), Quoted(kProgram));
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"AutoStart"), 0u);
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"Mode"), 3u);
    EXPECT_TRUE(fs::exists(shortcut)) << "the shortcut of the first install stays";
    // Started after the upgrade, it finds itself hidden and ends at once.
    ::Sleep(2000);
    EXPECT_EQ(e2e::FindFrame(), nullptr);
}

TEST_F(Package, AnOlderPackageIsRefused) {
    EXPECT_NE(Msiexec(L"/i " + Quoted(Current()) + L" /qn", L"4-downgrade"), 0u);
    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.2"});
    EXPECT_TRUE(fs::exists(kProgram));
}

TEST_F(Package, QuietRemovalTakesEverythingOfOursButTheUsersSettings) {
    e2e::WriteDword(kSettingKey, L"AutoStart", 1);
    e2e::Process resident = e2e::Start(L"", kProgram.wstring());
    ASSERT_TRUE(ResidentWithIcon());

    ASSERT_EQ(Msiexec(L"/x " + Quoted(Next()) + L" /qn", L"5-remove"), 0u);

    // "-uninstall" ended the resident instance.
    EXPECT_TRUE(resident.WaitExit(15000));
    EXPECT_FALSE(fs::exists(kProgram));
    EXPECT_FALSE(fs::exists(kProgramFolder.parent_path())) << "nothing of ours is left there";
    EXPECT_EQ(MachineString(kMachineKey, L"InstallDir"), std::nullopt);
    EXPECT_EQ(MachineString(kRunKey, L"Tavilo"), std::nullopt);
    EXPECT_FALSE(fs::exists(StartMenuShortcut()));
    EXPECT_TRUE(ListedVersions().empty());
    // The user's own settings stay; "-uninstall" wrote its values there.
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"AutoStart"), 1u);
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"Mode"), 0u);
}

} // namespace
} // namespace installer
