// The Windows Installer package as a machine's administrator and its user meet it, run by
// the system's own msiexec in a prefix of its own with the stand-in engine in the system
// folder, where a driver package would have put the real one. The steps build on each other
// and run in this order: the packages' tables, a refused per-user install, install, repair,
// a rebuild of the same version, upgrade, downgrade, removal.
//
// Wine's installer is more lenient than Windows' where the file versioning rules, the
// installing account and the installation context matter; there the tables are checked for
// what Windows needs.
#include "e2e/Harness.h"

#include "protocol/Protocol.h"
#include "res/resource.h"

#include <msi.h>
#include <msiquery.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <map>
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

fs::path Packages() {
    return fs::path(e2e::BinDir());
}
// Where each step's msiexec log stays, for a person to read when a step fails.
fs::path LogFolder() {
    return Packages().parent_path() / L"installer-logs";
}

// Runs msiexec with `arguments` and a verbose log named after `step`; its exit code.
DWORD Msiexec(const std::wstring& arguments, const wchar_t* step) {
    fs::create_directories(LogFolder());
    const fs::path log = LogFolder() / (std::wstring(step) + L".log");
    std::wstring commandLine = L"msiexec.exe " + arguments + L" /l*v \"" + log.wstring() + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &si, &pi)) {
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

std::wstring Quoted(const fs::path& path) {
    return L"\"" + path.wstring() + L"\"";
}

std::optional<std::wstring> MachineString(const wchar_t* key, const wchar_t* name) {
    wchar_t text[512] = {};
    DWORD size = sizeof(text);
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY,
                       nullptr, text, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(text);
}

// The installed-programs list's entries whose display name is ours: each entry's key name
// (the product code) and version.
struct ListedEntry {
    std::wstring productCode, version;
};
std::vector<ListedEntry> ListedEntries() {
    std::vector<ListedEntry> entries;
    UniqueRegKey list;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY,
                        list.put()) != ERROR_SUCCESS)
        return entries;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        DWORD length = 256;
        if (::RegEnumKeyExW(list.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const std::wstring entry = std::wstring(kUninstallKey) + L"\\" + name;
        if (MachineString(entry.c_str(), L"DisplayName") == L"Tavilo")
            entries.push_back(
                {name, MachineString(entry.c_str(), L"DisplayVersion").value_or(L"?")});
    }
    return entries;
}

std::vector<std::wstring> ListedVersions() {
    std::vector<std::wstring> versions;
    for (const ListedEntry& entry : ListedEntries())
        versions.push_back(entry.version);
    return versions;
}

// The product code of our one listed entry; "more than one" when there are several.
std::optional<std::wstring> ListedProductCode() {
    const std::vector<ListedEntry> entries = ListedEntries();
    if (entries.empty())
        return std::nullopt;
    return entries.size() == 1 ? entries[0].productCode : L"more than one";
}

// The installer resolves a per-machine package's Programs folder to the common one on
// Windows; Wine's resolves it to the installing user's (CSIDL_PROGRAMS).
fs::path StartMenuFolder() {
    wchar_t programs[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAMS, FALSE);
    return fs::path(programs) / L"Pirwen";
}
fs::path StartMenuShortcut() {
    return StartMenuFolder() / L"Tavilo" / L"Tavilo.lnk";
}

void ExpectShortcutStartsTheProgram() {
    ASSERT_TRUE(fs::exists(StartMenuShortcut()));
    LinkContents link = ReadLink(StartMenuShortcut());
    EXPECT_EQ(_wcsicmp(link.target.c_str(), kProgram.c_str()), 0) << link.target.size();
    EXPECT_EQ(link.arguments, L"-start");
}

// A file's version record, "a.b.c.d", or empty.
std::wstring FileVersion(const fs::path& file) {
    DWORD handle = 0;
    DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
        return {};
    std::vector<BYTE> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data()) ||
        !::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
        fixed == nullptr)
        return {};
    return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
           std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." +
           std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

// ---- a built package's tables, read with the platform's own database calls ----------------

struct MsiHandleTraits {
    using handle_type = MSIHANDLE;
    static handle_type invalid() noexcept { return 0; }
    static void close(handle_type h) noexcept { ::MsiCloseHandle(h); }
};
using MsiHandle = UniqueHandle<MsiHandleTraits>;

using Row = std::vector<std::wstring>;

// Every row `sql` selects from `package`, each field as text (an integer as its digits, a
// null field as empty).
std::vector<Row> Query(const fs::path& package, const std::wstring& sql) {
    std::vector<Row> rows;
    MsiHandle database, view;
    if (::MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, database.put()) != ERROR_SUCCESS ||
        ::MsiDatabaseOpenViewW(database.get(), sql.c_str(), view.put()) != ERROR_SUCCESS ||
        ::MsiViewExecute(view.get(), 0) != ERROR_SUCCESS) {
        ADD_FAILURE() << "cannot query " << package.string();
        return rows;
    }
    for (;;) {
        MsiHandle record;
        if (::MsiViewFetch(view.get(), record.put()) != ERROR_SUCCESS)
            break;
        Row row;
        const UINT fields = ::MsiRecordGetFieldCount(record.get());
        for (UINT i = 1; i <= fields; ++i) {
            wchar_t text[1024] = {};
            DWORD size = 1024;
            ::MsiRecordGetStringW(record.get(), i, text, &size);
            row.emplace_back(text);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::wstring PropertyOf(const fs::path& package, const wchar_t* name) {
    auto rows =
        Query(package,
              std::wstring(L"SELECT `Value` FROM `Property` WHERE `Property` = '") + name + L"'");
    return rows.size() == 1 ? rows[0][0] : std::wstring();
}

bool Has(int value, int bits) {
    return (value & bits) == bits;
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

// Nothing may show up for a while: no resident instance, no frame.
bool NoFrameFor(DWORD ms) {
    return !WaitUntil([] { return e2e::FindFrame() != nullptr; }, ms);
}

class Package : public testing::Test {
protected:
    static fs::path Current() { return Packages() / L"TaviloStudio.msi"; }
    static fs::path Rebuild() {
        return Packages() / L"test-packages" / L"TaviloStudio-rebuild.msi";
    }
    static fs::path Next() { return Packages() / L"test-packages" / L"TaviloStudio-next.msi"; }
    static fs::path NextProgram() {
        return Packages() / L"test-packages" / L"next" / L"TaviloStudio.exe";
    }
};

// Windows keeps a versioned file on disk over an unversioned one in a package, and replaces
// it only with a higher version: the program's row carries its version record, and a
// versioned file has no hash row (the hash is for unversioned files).
TEST_F(Package, EveryFileRowCarriesItsProgramsVersionRecord) {
    const std::pair<fs::path, fs::path> packages[] = {
        {Current(), Packages() / L"TaviloStudio.exe"},
        {Rebuild(), Packages() / L"TaviloStudio.exe"},
        {Next(), NextProgram()},
    };
    for (const auto& [package, program] : packages) {
        SCOPED_TRACE(package.string());
        ASSERT_TRUE(fs::exists(package));
        const std::wstring version = FileVersion(program);
        ASSERT_FALSE(version.empty()) << program.string();
        const auto files = Query(package, L"SELECT `File`, `FileName`, `Version`, `Language` "
                                          L"FROM `File`");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0][1], L"TaviloStudio.exe");
        EXPECT_EQ(files[0][2], version);
        EXPECT_EQ(files[0][3], L"1033");
        EXPECT_TRUE(Query(package, L"SELECT `File_` FROM `MsiFileHash` WHERE `File_` = '" +
                                       files[0][0] + L"'")
                        .empty());
        // The package's own version is the record's first three fields.
        EXPECT_EQ(PropertyOf(package, L"ProductVersion"), version.substr(0, version.rfind(L'.')));
    }
    EXPECT_EQ(FileVersion(NextProgram()), L"3.0.2.0");
}

// What Wine's installer does not hold a package to, read from the tables.
TEST_F(Package, TablesHoldWhatWindowsNeeds) {
    const fs::path package = Current();
    const std::wstring version = PropertyOf(package, L"ProductVersion");

    // Older versions and other builds of this one are replaced; newer ones refuse it.
    // Attributes: 2 detect only, 256 minimum inclusive, 512 maximum inclusive.
    std::map<std::wstring, Row> upgrade;
    for (Row& row : Query(package, L"SELECT `ActionProperty`, `VersionMin`, `VersionMax`, "
                                   L"`Attributes` FROM `Upgrade`"))
        upgrade[row[0]] = row;
    ASSERT_EQ(upgrade.size(), 2u);
    EXPECT_EQ(upgrade[L"OLDERFOUND"][2], version);
    EXPECT_TRUE(Has(std::stoi(upgrade[L"OLDERFOUND"][3]), 256 | 512));
    EXPECT_FALSE(Has(std::stoi(upgrade[L"OLDERFOUND"][3]), 2));
    EXPECT_EQ(upgrade[L"NEWERFOUND"][1], version);
    EXPECT_FALSE(Has(std::stoi(upgrade[L"NEWERFOUND"][3]), 256));
    EXPECT_TRUE(Has(std::stoi(upgrade[L"NEWERFOUND"][3]), 2));

    // The Start-menu entry is the package's own: Programs\Pirwen\Tavilo\Tavilo, the installed
    // program with "-start", in a component with a key path that also takes both folders.
    const auto shortcuts = Query(package, L"SELECT `Directory_`, `Name`, `Component_`, "
                                          L"`Target`, `Arguments` FROM `Shortcut`");
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0][1], L"Tavilo");
    EXPECT_EQ(shortcuts[0][3], L"[#TaviloStudioExe]");
    EXPECT_EQ(shortcuts[0][4], L"-start");
    std::vector<std::wstring> chain; // names from the shortcut's folder up to the root's
    for (std::wstring folder = shortcuts[0][0]; folder != L"TARGETDIR" && chain.size() < 8;) {
        auto up = Query(package, L"SELECT `Directory_Parent`, `DefaultDir` FROM `Directory` "
                                 L"WHERE `Directory` = '" +
                                     folder + L"'");
        if (up.size() != 1)
            break;
        chain.push_back(folder == L"ProgramMenuFolder" ? folder : up[0][1]);
        folder = up[0][0];
    }
    EXPECT_EQ(chain, (std::vector<std::wstring>{L"Tavilo", L"Pirwen", L"ProgramMenuFolder"}));
    const std::wstring component = shortcuts[0][2];
    const auto keyPath = Query(package, L"SELECT `KeyPath` FROM `Component` WHERE `Component` = '" +
                                            component + L"'");
    ASSERT_EQ(keyPath.size(), 1u);
    EXPECT_FALSE(keyPath[0][0].empty());
    // InstallMode 2: on removal. Both folders of the shortcut go with it.
    const auto folders = Query(package, L"SELECT `DirProperty` FROM `RemoveFile` WHERE "
                                        L"`Component_` = '" +
                                            component + L"' AND `InstallMode` = 2");
    std::vector<std::wstring> removed;
    for (const Row& row : folders)
        removed.push_back(row[0]);
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::wstring>{L"MenuMakerFolder", L"MenuProductFolder"}));
    // The installing user's shortcut of an earlier installation goes (exactly that name).
    EXPECT_EQ(Query(package, L"SELECT `FileName` FROM `RemoveFile` WHERE `Component_` = '" +
                                 component +
                                 L"' AND `InstallMode` = 1 AND `FileName` = "
                                 L"'Tavilo.lnk'")
                  .size(),
              1u);

    // Custom actions: 0x400 deferred, 0x800 no impersonation, low six bits 18 an installed
    // program, 51 a property.
    int uninstallAsUser = 0, uninstallAsSystem = 0;
    std::map<std::wstring, int> types;
    for (const Row& action : Query(package, L"SELECT `Action`, `Type`, `Target` FROM "
                                            L"`CustomAction`")) {
        SCOPED_TRACE(action[0]);
        const int type = std::stoi(action[1]);
        types[action[0]] = type;
        EXPECT_NE(action[2], L"-install") << "the package owns the shortcut";
        if (!Has(type, 0x400)) {
            EXPECT_FALSE(Has(type, 0x800)) << "an immediate action without impersonation";
        }
        if ((type & 0x3F) == 18 && action[2] == L"-uninstall") {
            EXPECT_TRUE(Has(type, 0x400)) << "before the files go, inside the transaction";
            (Has(type, 0x800) ? uninstallAsSystem : uninstallAsUser) += 1;
        }
    }
    EXPECT_EQ(uninstallAsUser, 1) << "the installing user's instance and settings";
    EXPECT_EQ(uninstallAsSystem, 1) << "every profile, with the system account's rights";
    // Nothing started from the execute sequence, whose token may be elevated or the system
    // account's; the installer's own window starts the program only when not elevated.
    for (const Row& step : Query(package, L"SELECT `Action` FROM `InstallExecuteSequence`")) {
        auto type = types.find(step[0]);
        if (type == types.end() || (type->second & 0x3F) != 18)
            continue;
        const auto target = Query(package, L"SELECT `Target` FROM `CustomAction` WHERE "
                                           L"`Action` = '" +
                                               step[0] + L"'");
        EXPECT_EQ(target.at(0).at(0), L"-uninstall") << step[0];
    }
    const auto uiStarts = Query(package, L"SELECT `Condition` FROM `InstallUISequence` WHERE "
                                         L"`Action` = 'StartProgramFromUI'");
    ASSERT_EQ(uiStarts.size(), 1u);
    EXPECT_NE(uiStarts[0][0].find(L"NOT MsiRunningElevated"), std::wstring::npos);

    // "Installed apps": the program's icon, its folder, no "Modify".
    const std::wstring icon = PropertyOf(package, L"ARPPRODUCTICON");
    EXPECT_EQ(Query(package, L"SELECT `Name` FROM `Icon` WHERE `Name` = '" + icon + L"'").size(),
              1u);
    EXPECT_EQ(PropertyOf(package, L"ARPNOMODIFY"), L"1");
    EXPECT_EQ(Query(package, L"SELECT `Action` FROM `CustomAction` WHERE `Source` = "
                             L"'ARPINSTALLLOCATION' AND `Target` = '[ProductFolder]'")
                  .size(),
              1u);
}

TEST_F(Package, APerUserInstallIsRefused) {
    const struct {
        const wchar_t* properties;
        const wchar_t* step;
    } cases[] = {
        {L"ALLUSERS=\"\"", L"0-per-user-allusers"},
        {L"ALLUSERS=2 MSIINSTALLPERUSER=1", L"0-per-user-msiinstallperuser"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(Msiexec(L"/i " + Quoted(Current()) + L" " + c.properties + L" /qn", c.step),
                  static_cast<DWORD>(ERROR_INSTALL_FAILURE));
        EXPECT_TRUE(ListedVersions().empty());
        EXPECT_FALSE(fs::exists(kProgram));
    }
}

TEST_F(Package, QuietInstallPlacesEverythingAndStartsNothing) {
    ASSERT_TRUE(fs::exists(Current())) << Current().string();
    ASSERT_EQ(Msiexec(L"/i " + Quoted(Current()) + L" /qn", L"1-install"), 0u);

    EXPECT_TRUE(fs::exists(kProgram));
    // Exactly the folder, without the separator the installer's folder properties end with.
    EXPECT_EQ(MachineString(kMachineKey, L"InstallDir"), kProgramFolder.wstring());
    EXPECT_EQ(MachineString(kRunKey, L"Tavilo"), Quoted(kProgram));
    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.1"});
    const std::wstring entry =
        std::wstring(kUninstallKey) + L"\\" + ListedProductCode().value_or(L"?");
    EXPECT_EQ(fs::path(MachineString(entry.c_str(), L"InstallLocation").value_or(L"")),
              kProgramFolder / L"");
    ExpectShortcutStartsTheProgram();

    // A quiet install may run elevated or as the system account: it starts nothing.
    EXPECT_TRUE(NoFrameFor(3000));
    // The logon start does, at the user's next logon: its command, run as the logon would.
    const std::wstring logon = MachineString(kRunKey, L"Tavilo").value_or(L"");
    ASSERT_FALSE(logon.empty());
    e2e::Process started = e2e::Start(L"", logon.substr(1, logon.size() - 2));
    EXPECT_TRUE(ResidentWithIcon());
}

TEST_F(Package, RepairRestoresADeletedProgramAndShortcut) {
    EndResident();
    ASSERT_TRUE(fs::remove(kProgram));
    ASSERT_TRUE(fs::remove(StartMenuShortcut()));
    ASSERT_EQ(
        Msiexec(L"/i " + Quoted(Current()) + L" REINSTALL=ALL REINSTALLMODE=amus /qn", L"2-repair"),
        0u);
    EXPECT_TRUE(fs::exists(kProgram));
    ExpectShortcutStartsTheProgram();
    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.1"});
    EXPECT_TRUE(NoFrameFor(2000));
}

TEST_F(Package, ARebuildOfTheSameVersionReplacesTheInstalledOne) {
    e2e::WriteDword(kSettingKey, L"Mode", 2);
    const std::wstring rebuildCode = PropertyOf(Rebuild(), L"ProductCode");
    ASSERT_NE(ListedProductCode(), rebuildCode) << "a rebuild has a product code of its own";

    ASSERT_EQ(Msiexec(L"/i " + Quoted(Rebuild()) + L" /qn", L"3-rebuild"), 0u);

    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.1"});
    EXPECT_EQ(ListedProductCode(), rebuildCode);
    EXPECT_TRUE(fs::exists(kProgram));
    ExpectShortcutStartsTheProgram();
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"Mode"), 2u);
}

TEST_F(Package, UpgradeReplacesTheProgramAndKeepsTheUsersChoices) {
    EndResident();
    // The user chose "Hide": an upgrade must not run a switch, which would turn the program
    // on again.
    e2e::WriteDword(kSettingKey, L"AutoStart", 0);
    e2e::WriteDword(kSettingKey, L"Mode", 3);
    ASSERT_EQ(FileVersion(kProgram), L"3.0.1.0");

    ASSERT_TRUE(fs::exists(Next())) << Next().string();
    ASSERT_EQ(Msiexec(L"/i " + Quoted(Next()) + L" /qn", L"4-upgrade"), 0u);

    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.2"});
    EXPECT_EQ(FileVersion(kProgram), L"3.0.2.0") << "the new program is in place";
    EXPECT_EQ(MachineString(kMachineKey, L"InstallDir"), kProgramFolder.wstring());
    EXPECT_EQ(MachineString(kRunKey, L"Tavilo"), Quoted(kProgram));
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"AutoStart"), 0u);
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"Mode"), 3u);
    ExpectShortcutStartsTheProgram();
    EXPECT_TRUE(NoFrameFor(2000));
}

TEST_F(Package, AnOlderPackageIsRefused) {
    EXPECT_NE(Msiexec(L"/i " + Quoted(Current()) + L" /qn", L"5-downgrade"), 0u);
    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.2"});
    EXPECT_EQ(FileVersion(kProgram), L"3.0.2.0");
}

TEST_F(Package, QuietRemovalTakesEverythingOfOursButTheUsersSettings) {
    e2e::WriteDword(kSettingKey, L"AutoStart", 1);
    e2e::Process resident = e2e::Start(L"", kProgram.wstring());
    ASSERT_TRUE(ResidentWithIcon());

    ASSERT_EQ(Msiexec(L"/x " + Quoted(Next()) + L" /qn", L"6-remove"), 0u);

    // "-uninstall" ended the resident instance.
    EXPECT_TRUE(resident.WaitExit(15000));
    EXPECT_FALSE(fs::exists(kProgram));
    EXPECT_FALSE(fs::exists(kProgramFolder.parent_path())) << "nothing of ours is left there";
    EXPECT_EQ(MachineString(kMachineKey, L"InstallDir"), std::nullopt);
    EXPECT_EQ(MachineString(kRunKey, L"Tavilo"), std::nullopt);
    EXPECT_FALSE(fs::exists(StartMenuFolder())) << "the shortcut and both its folders";
    EXPECT_TRUE(ListedVersions().empty());
    // The user's own settings stay; "-uninstall" wrote its values there.
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"AutoStart"), 1u);
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"Mode"), 0u);
}

} // namespace
} // namespace installer
