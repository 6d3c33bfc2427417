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
#include <msidefs.h>
#include <msiquery.h>
#include <shlobj.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace installer {
namespace {

namespace fs = std::filesystem;
using e2e::LinkContents;
using e2e::ReadLink;
using e2e::WaitUntil;

const fs::path kProgramFolder = L"C:\\Program Files\\Pirwen\\Tavilo";
const fs::path kProgram = kProgramFolder / L"TaviloStudio.exe";
const fs::path kControlClient = kProgramFolder / L"tavctl.exe";
constexpr wchar_t kClientAppPath[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\tavctl.exe";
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

// "tavctl.exe ARGS" started by its name alone, as Run and "start" start it (the shell looks
// it up under App Paths), from a folder without it; its exit code, or nothing when the shell
// did not find it.
std::optional<DWORD> ShellRunControlClient(const wchar_t* args) {
    wchar_t system[MAX_PATH] = {};
    ::GetSystemDirectoryW(system, MAX_PATH);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpFile = L"tavctl.exe";
    info.lpParameters = args;
    info.lpDirectory = system;
    info.nShow = SW_HIDE;
    if (!::ShellExecuteExW(&info) || info.hProcess == nullptr)
        return std::nullopt;
    DWORD code = STILL_ACTIVE;
    if (::WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0)
        ::GetExitCodeProcess(info.hProcess, &code);
    ::CloseHandle(info.hProcess);
    return code;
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

// ---- the rules of Windows' package validation (ICE), for tables Wine cannot validate ------

// Where an installer folder lies: in the installing user's profile whatever ALLUSERS says, in
// the common profile or the user's according to ALLUSERS, or elsewhere on the machine.
enum class Place { User, FollowsAllUsers, Machine };

Place PlaceOfRootFolder(const std::wstring& root) {
    static const std::set<std::wstring> user = {
        L"AppDataFolder",  L"FavoritesFolder",  L"NetHoodFolder",
        L"PersonalFolder", L"PrintHoodFolder",  L"RecentFolder",
        L"SendToFolder",   L"MyPicturesFolder", L"LocalAppDataFolder"};
    static const std::set<std::wstring> followsAllUsers = {
        L"ProgramMenuFolder", L"StartMenuFolder", L"DesktopFolder",
        L"StartupFolder",     L"TemplateFolder",  L"AdminToolsFolder"};
    if (user.count(root))
        return Place::User;
    return followsAllUsers.count(root) ? Place::FollowsAllUsers : Place::Machine;
}

// Registry roots: 1 HKCU, -1 HKCU or HKLM according to ALLUSERS, the others the machine's.
Place PlaceOfRegistryRoot(int root) {
    return root == 1 ? Place::User : root == -1 ? Place::FollowsAllUsers : Place::Machine;
}

const wchar_t* Name(Place place) {
    return place == Place::User              ? L"per-user"
           : place == Place::FollowsAllUsers ? L"per-user or per-machine (ALLUSERS)"
                                             : L"per-machine";
}

// One package's tables, as the rules need them.
struct PackageTables {
    explicit PackageTables(const fs::path& package) {
        for (const Row& row :
             Query(package, L"SELECT `Directory`, `Directory_Parent` FROM `Directory`"))
            parent[row[0]] = row[1];
        for (const Row& row : Query(package, L"SELECT `Component`, `Directory_`, `Attributes`, "
                                             L"`KeyPath` FROM `Component`"))
            components.push_back(row);
        for (const Row& row :
             Query(package, L"SELECT `Registry`, `Root`, `Component_`, `Value` FROM `Registry`"))
            registry[row[0]] = row;
        for (const Row& row : Query(package, L"SELECT `File`, `Component_` FROM `File`"))
            fileComponent[row[0]] = row[1];
        for (const Row& row :
             Query(package, L"SELECT `Directory_`, `Component_`, `Target`, `Arguments`, "
                            L"`Shortcut` FROM `Shortcut`"))
            shortcuts.push_back(row);
        for (const Row& row : Query(package, L"SELECT `FileKey`, `Component_`, `FileName`, "
                                             L"`DirProperty`, `InstallMode` FROM `RemoveFile`"))
            removeFiles.push_back(row);
    }

    // The top folder a folder lies in (the one right under TARGETDIR); empty for a name that
    // is no folder of the Directory table.
    std::wstring RootOf(std::wstring folder) const {
        for (int depth = 0; depth < 64; ++depth) {
            auto up = parent.find(folder);
            if (up == parent.end())
                return {};
            if (up->second.empty() || up->second == L"TARGETDIR" || up->second == folder)
                return folder;
            folder = up->second;
        }
        return {};
    }
    Place PlaceOf(const std::wstring& folder) const { return PlaceOfRootFolder(RootOf(folder)); }
    bool InProfile(const std::wstring& folder) const { return PlaceOf(folder) != Place::Machine; }

    std::map<std::wstring, std::wstring> parent;
    std::vector<Row> components;          // Component, Directory_, Attributes, KeyPath
    std::map<std::wstring, Row> registry; // Registry -> Registry, Root, Component_, Value
    std::map<std::wstring, std::wstring> fileComponent;
    std::vector<Row> shortcuts;   // Directory_, Component_, Target, Arguments, Shortcut
    std::vector<Row> removeFiles; // FileKey, Component_, FileName, DirProperty, InstallMode
};

// A package's summary property as text (a number as its digits).
std::wstring SummaryProperty(const fs::path& package, UINT property) {
    MsiHandle summary;
    if (::MsiGetSummaryInformationW(0, package.c_str(), 0, summary.put()) != ERROR_SUCCESS)
        return {};
    UINT type = 0;
    INT number = 0;
    FILETIME time{};
    wchar_t text[256] = {};
    DWORD size = 256;
    if (::MsiSummaryInfoGetPropertyW(summary.get(), property, &type, &number, &time, text, &size) !=
        ERROR_SUCCESS)
        return {};
    return type == VT_I4 || type == VT_I2 ? std::to_wstring(number) : std::wstring(text);
}

int SequenceOf(const fs::path& package, const wchar_t* table, const std::wstring& action) {
    auto rows = Query(package, std::wstring(L"SELECT `Sequence` FROM `") + table +
                                   L"` WHERE `Action` = '" + action + L"'");
    return rows.size() == 1 && !rows[0][0].empty() ? std::stoi(rows[0][0]) : -1;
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
// it only with a higher version: each row (the program's, the control client's) carries its
// file's version record, and a versioned file has no hash row (the hash is for unversioned
// files).
TEST_F(Package, EveryFileRowCarriesItsProgramsVersionRecord) {
    const std::pair<fs::path, fs::path> packages[] = {
        {Current(), Packages()},
        {Rebuild(), Packages()},
        {Next(), NextProgram().parent_path()},
    };
    for (const auto& [package, folder] : packages) {
        SCOPED_TRACE(package.string());
        ASSERT_TRUE(fs::exists(package));
        const std::wstring version = FileVersion(folder / L"TaviloStudio.exe");
        ASSERT_FALSE(version.empty()) << folder.string();
        const auto files = Query(package, L"SELECT `File`, `FileName`, `Version`, `Language` "
                                          L"FROM `File`");
        std::set<std::wstring> names;
        for (const auto& file : files) {
            SCOPED_TRACE(testing::PrintToString(file[1]));
            names.insert(file[1]);
            EXPECT_EQ(file[2], FileVersion(folder / file[1]));
            EXPECT_EQ(file[2], version) << "the two files of a package are of one version";
            EXPECT_EQ(file[3], L"1033");
            EXPECT_TRUE(Query(package, L"SELECT `File_` FROM `MsiFileHash` WHERE `File_` = '" +
                                           file[0] + L"'")
                            .empty());
        }
        EXPECT_EQ(names, (std::set<std::wstring>{L"TaviloStudio.exe", L"tavctl.exe"}));
        // The package's own version is the record's first three fields.
        EXPECT_EQ(PropertyOf(package, L"ProductVersion"), version.substr(0, version.rfind(L'.')));
    }
    EXPECT_EQ(FileVersion(NextProgram()), L"3.0.2.0");
    EXPECT_EQ(FileVersion(NextProgram().parent_path() / L"tavctl.exe"), L"3.0.2.0");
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
    // program with "-start".
    const auto shortcuts = Query(package, L"SELECT `Directory_`, `Name`, `Component_`, "
                                          L"`Target`, `Arguments` FROM `Shortcut`");
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0][1], L"Tavilo");
    const auto program = Query(package, L"SELECT `File`, `Directory_`, `FileName` FROM `File`, "
                                        L"`Component` WHERE `File`.`Component_` = "
                                        L"`Component`.`Component` AND `FileName` = "
                                        L"'TaviloStudio.exe'");
    ASSERT_EQ(program.size(), 1u);
    const std::wstring shortcutTarget = shortcuts[0][3];
    EXPECT_TRUE(shortcutTarget == L"[#" + program[0][0] + L"]" ||
                shortcutTarget == L"[" + program[0][1] + L"]" + program[0][2])
        << "the shortcut's target is not the installed program: " << shortcutTarget;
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
    // ICE64: every folder the package makes in a profile folder (the Programs folder follows
    // ALLUSERS) goes with it: a RemoveFile row without a file name removes it on removal
    // (InstallMode 2 or 3), or it stays behind, empty, in every profile it reached.
    const PackageTables tables(package);
    for (const auto& [folder, up] : tables.parent) {
        if (!tables.InProfile(folder) || tables.RootOf(folder) == folder)
            continue;
        SCOPED_TRACE(folder);
        const bool removed =
            // (clang 14 cannot capture a structured binding itself: named through a reference.)
            std::any_of(tables.removeFiles.begin(), tables.removeFiles.end(),
                        [&made = folder](const Row& row) {
                            return row[3] == made && row[2].empty() &&
                                   (row[4] == L"2" || row[4] == L"3");
                        });
        EXPECT_TRUE(removed) << "a folder in the profile that removal leaves behind";
    }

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

// The installer's service runs RemoveFiles as the system account, on installation and on
// every repair, which a standard user may start. In a folder the user controls, a junction
// planted there would turn that into a deletion anywhere. So every RemoveFile row names a
// folder of the Directory table (no property an action fills in at run time, from
// [AppDataFolder] say), that folder lies outside every user's own profile in this package for
// all users, and no action moves such a folder elsewhere.
TEST_F(Package, NothingTheInstallerServiceRemovesIsInAFolderAUserControls) {
    const fs::path package = Current();
    const PackageTables tables(package);
    // The Programs folder and its kind are the common ones only in a per-machine installation.
    EXPECT_EQ(PropertyOf(package, L"ALLUSERS"), L"1");
    std::set<std::wstring> setByActions; // properties and folders that actions assign
    for (const Row& action : Query(package, L"SELECT `Type`, `Source` FROM `CustomAction`")) {
        const int kind = std::stoi(action[0]) & 0x3F;
        if (kind == 51 || kind == 35)
            setByActions.insert(action[1]);
    }
    ASSERT_FALSE(tables.removeFiles.empty());
    for (const Row& row : tables.removeFiles) {
        SCOPED_TRACE(row[0]);
        const std::wstring& folder = row[3];
        EXPECT_TRUE(tables.parent.count(folder)) << folder << " is no folder of the package";
        EXPECT_NE(tables.PlaceOf(folder), Place::User) << folder << " is in a user's profile";
        EXPECT_FALSE(setByActions.count(folder)) << folder << " is set by an action";
    }
}

// A rebuild of the installed version (a fix, or the signed build over the unsigned one) must
// replace the program. Windows replaces an installed file only with a higher version, so the
// old product must be gone before files are placed: RemoveExistingProducts after
// InstallValidate, and before InstallInitialize or right after it with nothing between (the
// places ICE63 allows there), before every action that places a file, shortcut or value.
TEST_F(Package, TheOldProductIsRemovedBeforeAnythingIsPlaced) {
    for (const fs::path& package : {Current(), Rebuild(), Next()}) {
        SCOPED_TRACE(package.string());
        const wchar_t* table = L"InstallExecuteSequence";
        const int remove = SequenceOf(package, table, L"RemoveExistingProducts");
        const int initialize = SequenceOf(package, table, L"InstallInitialize");
        ASSERT_GT(remove, 0);
        EXPECT_GT(remove, SequenceOf(package, table, L"InstallValidate"));
        if (remove > initialize) {
            const auto between =
                Query(package, std::wstring(L"SELECT `Action` FROM `") + table +
                                   L"` WHERE `Sequence` > " + std::to_wstring(initialize) +
                                   L" AND `Sequence` < " + std::to_wstring(remove));
            EXPECT_TRUE(between.empty()) << between.front().front() << " comes between";
        }
        // The old product goes whole: a removing row that names features names them all.
        for (const Row& row : Query(package, L"SELECT `Remove`, `Attributes` FROM `Upgrade`")) {
            if (Has(std::stoi(row[1]), msidbUpgradeAttributesOnlyDetect) || row[0].empty() ||
                row[0] == L"ALL")
                continue;
            const std::wstring listed = L"," + row[0] + L",";
            for (const Row& feature : Query(package, L"SELECT `Feature` FROM `Feature`"))
                EXPECT_NE(listed.find(L"," + feature[0] + L","), std::wstring::npos)
                    << feature[0] << " stays in the old product";
        }
        for (const wchar_t* placing :
             {L"InstallFiles", L"CreateShortcuts", L"WriteRegistryValues", L"CreateFolders"}) {
            const int place = SequenceOf(package, table, placing);
            if (place > 0) {
                EXPECT_LT(remove, place) << "after " << placing;
            }
        }
    }
}

// "-uninstall" resets the installing user's settings and takes every profile's shortcuts and
// taskbar pins away: right for a removal, wrong when an upgrade removes this product. Windows
// tells that removal by UPGRADINGPRODUCTCODE (and REMOVE is ALL there after InstallValidate);
// Wine's installer sets no UPGRADINGPRODUCTCODE and passes the removing package's Upgrade row
// Remove column as REMOVE. The conditions of the package's "-uninstall" actions, evaluated
// by the installer itself in each case.
TEST_F(Package, TheRemovalSwitchesRunOnlyInARealRemoval) {
    const fs::path package = Current();
    const std::wstring other = PropertyOf(Next(), L"ProductCode");
    ASSERT_FALSE(other.empty());
    // What the next version asks an older product's removal to remove (Wine: REMOVE=ALL when
    // the column is empty).
    std::wstring removedByNext;
    for (const Row& row : Query(Next(), L"SELECT `Remove`, `Attributes` FROM `Upgrade`"))
        if (!Has(std::stoi(row[1]), msidbUpgradeAttributesOnlyDetect))
            removedByNext = row[0].empty() ? L"ALL" : row[0];
    ASSERT_FALSE(removedByNext.empty()) << "the next version removes no older product";
    const struct {
        const wchar_t* name;
        std::wstring remove, upgrading, reinstall;
        bool runs;
    } cases[] = {
        {L"removal", L"ALL", L"", L"", true},
        {L"Windows: removed by a newer product's upgrade", L"ALL", other, L"", false},
        {L"Wine: removed by a newer product's upgrade", removedByNext, L"", L"", false},
        {L"installation", L"", L"", L"", false},
        {L"repair", L"", L"", L"ALL", false},
    };
    std::vector<std::wstring> conditions;
    for (const Row& step :
         Query(package, L"SELECT `CustomAction`.`Target`, `InstallExecuteSequence`.`Condition` "
                        L"FROM `CustomAction`, `InstallExecuteSequence` WHERE "
                        L"`CustomAction`.`Action` = `InstallExecuteSequence`.`Action`"))
        if (step[0] == L"-uninstall")
            conditions.push_back(step[1]);
    ASSERT_EQ(conditions.size(), 2u) << "as the user and as the system account";

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MsiHandle session;
        ::MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
        ASSERT_EQ(::MsiOpenPackageExW(package.c_str(), MSIOPENPACKAGEFLAGS_IGNOREMACHINESTATE,
                                      session.put()),
                  static_cast<UINT>(ERROR_SUCCESS));
        ::MsiSetPropertyW(session.get(), L"REMOVE", c.remove.c_str());
        ::MsiSetPropertyW(session.get(), L"UPGRADINGPRODUCTCODE", c.upgrading.c_str());
        ::MsiSetPropertyW(session.get(), L"REINSTALL", c.reinstall.c_str());
        for (const std::wstring& condition : conditions)
            EXPECT_EQ(::MsiEvaluateConditionW(session.get(), condition.c_str()),
                      c.runs ? MSICONDITION_TRUE : MSICONDITION_FALSE)
                << condition;
    }
}

// ICE38, ICE43, ICE57, ICE91, ICE18, ICE09, ICE90 and ICE69, one component at a time:
// - its registry values, files, shortcuts and key-path folder lie in one kind of place
//   (per-user, per-machine, or following ALLUSERS), the key path's (ICE57), and none in a
//   folder that is per-user whatever ALLUSERS says (ICE91);
// - a component with a shortcut, or with anything in a profile folder, has a key path that is
//   a registry value of its own under HKCU (root 1) or the root that follows ALLUSERS (-1)
//   (ICE38, ICE43): a file or HKLM key path there installs the shortcut for the first user
//   only, and the key path of a per-machine installation's shortcut is HKLM through -1;
// - a component with no key path has its folder in CreateFolder (ICE18); one in the system
//   folder is permanent (ICE09);
// - a shortcut in a profile folder is not in a public property's folder (ICE90);
// - a file or component named in a shortcut's target or arguments or in a registry value
//   ([#file], [!file], [$component]) is its own (ICE69: otherwise it resolves to nothing
//   when the other component is not being installed, as in a repair).
TEST_F(Package, EveryComponentPassesTheKeyPathAndProfileRules) {
    const fs::path package = Current();
    const PackageTables tables(package);
    const auto createFolders =
        Query(package, L"SELECT `Directory_`, `Component_` FROM `CreateFolder`");
    ASSERT_FALSE(tables.components.empty());
    for (const Row& component : tables.components) {
        const std::wstring& name = component[0];
        const std::wstring& folder = component[1];
        const int attributes = std::stoi(component[2]);
        const std::wstring& keyPath = component[3];
        SCOPED_TRACE(name);

        // What lies where: (what, place).
        std::vector<std::pair<std::wstring, Place>> items;
        for (const auto& [key, row] : tables.registry)
            if (row[2] == name)
                items.emplace_back(L"registry " + key, PlaceOfRegistryRoot(std::stoi(row[1])));
        for (const auto& [file, owner] : tables.fileComponent)
            if (owner == name)
                items.emplace_back(L"file " + file, tables.PlaceOf(folder));
        bool hasShortcut = false;
        for (const Row& shortcut : tables.shortcuts)
            if (shortcut[1] == name) {
                hasShortcut = true;
                items.emplace_back(L"shortcut " + shortcut[4], tables.PlaceOf(shortcut[0]));
            }

        std::optional<Place> keyPlace;
        const bool registryKeyPath = Has(attributes, msidbComponentAttributesRegistryKeyPath);
        if (registryKeyPath) {
            auto value = tables.registry.find(keyPath);
            ASSERT_NE(value, tables.registry.end()) << "its key path is no registry row";
            EXPECT_EQ(value->second[2], name) << "its key path is another component's value";
            keyPlace = PlaceOfRegistryRoot(std::stoi(value->second[1]));
        } else {
            keyPlace = tables.PlaceOf(folder);
            if (keyPath.empty()) {
                items.emplace_back(L"its folder " + folder, *keyPlace);
                EXPECT_TRUE(
                    std::any_of(createFolders.begin(), createFolders.end(),
                                [&](const Row& row) { return row[0] == folder && row[1] == name; }))
                    << "no key path and its folder not in CreateFolder (ICE18)";
            }
        }
        for (const auto& [what, place] : items) {
            EXPECT_EQ(place, *keyPlace) << what << " is " << Name(place) << ", the key path "
                                        << Name(*keyPlace) << " (ICE57)";
            // Files and shortcuts of a per-machine installation reach every user only from a
            // folder that follows ALLUSERS.
            const bool fileOrShortcut = what.rfind(L"registry ", 0) != 0;
            EXPECT_FALSE(fileOrShortcut && place == Place::User)
                << what << " is in a per-user-only folder (ICE91)";
        }

        if (hasShortcut || tables.InProfile(folder)) {
            EXPECT_TRUE(registryKeyPath && *keyPlace != Place::Machine)
                << "a shortcut or a profile folder needs a key path under HKCU or root -1 "
                   "(ICE38, ICE43)";
        }
        const std::wstring root = tables.RootOf(folder);
        if (root == L"SystemFolder" || root == L"System64Folder") {
            EXPECT_TRUE(Has(attributes, msidbComponentAttributesPermanent))
                << "in the system folder (ICE09)";
        }
    }

    const std::wregex reference(LR"(\[([#!$])([^\]]+)\])");
    auto expectOwnReferences = [&](const std::wstring& text, const std::wstring& owner,
                                   const std::wstring& where) {
        for (std::wsregex_iterator it(text.begin(), text.end(), reference), end; it != end; ++it) {
            const std::wstring kind = (*it)[1], key = (*it)[2];
            const std::wstring named = kind == L"$" ? key
                                       : tables.fileComponent.count(key)
                                           ? tables.fileComponent.at(key)
                                           : L"(no such file)";
            EXPECT_EQ(named, owner) << where << " names " << it->str() << " (ICE69)";
        }
    };
    for (const Row& shortcut : tables.shortcuts) {
        const std::wstring& folder = shortcut[0];
        if (tables.InProfile(folder)) {
            EXPECT_FALSE(std::all_of(folder.begin(), folder.end(),
                                     [](wchar_t c) { return !std::iswlower(c); }))
                << "shortcut " << shortcut[4] << " in a public property's folder (ICE90)";
        }
        expectOwnReferences(shortcut[2], shortcut[1], L"shortcut " + shortcut[4] + L" target");
        expectOwnReferences(shortcut[3], shortcut[1], L"shortcut " + shortcut[4] + L" arguments");
    }
    for (const auto& [key, row] : tables.registry)
        expectOwnReferences(row[3], row[2], L"registry " + key);
}

// ICE82, ICE77, ICE61, ICE80 and the GUID form ICE03 checks.
TEST_F(Package, SequencesUpgradeRowsAndPlatformPassTheirRules) {
    const fs::path package = Current();

    // ICE82: no two actions of one sequence table share a number.
    for (const wchar_t* table :
         {L"InstallExecuteSequence", L"InstallUISequence", L"AdminExecuteSequence",
          L"AdminUISequence", L"AdvtExecuteSequence"}) {
        std::map<std::wstring, std::wstring> bySequence;
        for (const Row& row :
             Query(package, std::wstring(L"SELECT `Action`, `Sequence` FROM `") + table + L"`")) {
            if (row[1].empty() || std::stoi(row[1]) <= 0)
                continue;
            auto [it, added] = bySequence.emplace(row[1], row[0]);
            EXPECT_TRUE(added) << table << ": " << row[0] << " and " << it->second << " share "
                               << row[1] << " (ICE82)";
        }
    }

    // ICE77: deferred actions run from the script, between InstallInitialize and
    // InstallFinalize.
    const int initialize = SequenceOf(package, L"InstallExecuteSequence", L"InstallInitialize");
    const int finalize = SequenceOf(package, L"InstallExecuteSequence", L"InstallFinalize");
    for (const Row& step :
         Query(package, L"SELECT `CustomAction`.`Action`, `CustomAction`.`Type`, "
                        L"`InstallExecuteSequence`.`Sequence` FROM `CustomAction`, "
                        L"`InstallExecuteSequence` WHERE `CustomAction`.`Action` = "
                        L"`InstallExecuteSequence`.`Action`")) {
        if (!Has(std::stoi(step[1]), msidbCustomActionTypeInScript))
            continue;
        const int at = std::stoi(step[2]);
        EXPECT_TRUE(at > initialize && at < finalize) << step[0] << " at " << at << " (ICE77)";
    }

    // ICE61: each upgrade row's property is public, secure (passed on to the installer's
    // service), not authored in the Property table and of that row alone; its bounds are in
    // order.
    std::wstring secure = L";" + PropertyOf(package, L"SecureCustomProperties") + L";";
    std::set<std::wstring> seen;
    const auto rows = Query(package, L"SELECT `ActionProperty`, `VersionMin`, `VersionMax` "
                                     L"FROM `Upgrade`");
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        const std::wstring& property = row[0];
        SCOPED_TRACE(property);
        EXPECT_FALSE(std::any_of(property.begin(), property.end(), [](wchar_t c) {
            return std::iswlower(c);
        })) << "not public (ICE61)";
        EXPECT_NE(secure.find(L";" + property + L";"), std::wstring::npos)
            << "not in SecureCustomProperties (ICE61)";
        EXPECT_TRUE(PropertyOf(package, property.c_str()).empty()) << "authored (ICE61)";
        EXPECT_TRUE(seen.insert(property).second) << "in more than one row (ICE61)";
        auto parts = [](const std::wstring& version) {
            std::vector<int> numbers;
            std::wstringstream in(version);
            for (std::wstring part; std::getline(in, part, L'.');)
                numbers.push_back(std::stoi(part));
            return numbers;
        };
        if (!row[1].empty() && !row[2].empty()) {
            EXPECT_LE(parts(row[1]), parts(row[2])) << "bounds out of order (ICE61)";
        }
    }

    // ICE80: a package of 64-bit components says x64 and its language in its template, with
    // a schema of at least 200; components in 64-bit folders are 64-bit ones, and only they.
    const std::wstring templ = SummaryProperty(package, PID_TEMPLATE);
    EXPECT_EQ(templ, L"x64;" + PropertyOf(package, L"ProductLanguage")) << "(ICE80)";
    const std::wstring schema = SummaryProperty(package, PID_PAGECOUNT);
    ASSERT_FALSE(schema.empty());
    EXPECT_GE(std::stoi(schema), 200) << "(ICE80)";
    const PackageTables tables(package);
    for (const Row& component : tables.components) {
        const std::wstring root = tables.RootOf(component[1]);
        const bool in64 = root == L"ProgramFiles64Folder" || root == L"CommonFiles64Folder" ||
                          root == L"System64Folder";
        const bool in32 = root == L"ProgramFilesFolder" || root == L"CommonFilesFolder" ||
                          root == L"SystemFolder";
        const bool is64 = Has(std::stoi(component[2]), msidbComponentAttributes64bit);
        if (in64 || in32) {
            EXPECT_EQ(is64, in64) << component[0] << " in " << root << " (ICE80)";
        }
    }

    // ICE03's GUID form: braces, upper case.
    const std::wregex guid(LR"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    std::vector<std::wstring> guids = {PropertyOf(package, L"ProductCode"),
                                       PropertyOf(package, L"UpgradeCode")};
    for (const Row& row : Query(package, L"SELECT `ComponentId` FROM `Component`"))
        guids.push_back(row[0]);
    for (const Row& row : Query(package, L"SELECT `UpgradeCode` FROM `Upgrade`"))
        guids.push_back(row[0]);
    for (const std::wstring& id : guids)
        EXPECT_TRUE(std::regex_match(id, guid)) << id << " (ICE03)";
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
    // The control client beside it, found by its name alone.
    EXPECT_TRUE(fs::exists(kControlClient));
    EXPECT_EQ(MachineString(kClientAppPath, nullptr), kControlClient.wstring());
    EXPECT_EQ(ShellRunControlClient(L"status"), 1u) << "found, and nothing runs yet";
    // Exactly the folder, without the separator the installer's folder properties end with.
    EXPECT_EQ(MachineString(kMachineKey, L"InstallDir"), kProgramFolder.wstring());
    EXPECT_EQ(MachineString(kRunKey, L"Tavilo"), Quoted(kProgram));
    EXPECT_EQ(ListedVersions(), std::vector<std::wstring>{L"3.0.1"});
    const std::wstring entry =
        std::wstring(kUninstallKey) + L"\\" + ListedProductCode().value_or(L"?");
    EXPECT_EQ(fs::path(MachineString(entry.c_str(), L"InstallLocation").value_or(L"")),
              kProgramFolder / L"");
    // The product code an administrator removes it by.
    EXPECT_EQ(MachineString(kMachineKey, L"Package"), ListedProductCode());
    ExpectShortcutStartsTheProgram();

    // A quiet install may run elevated or as the system account: it starts nothing.
    EXPECT_TRUE(NoFrameFor(3000));
    // The logon start does, at the user's next logon: its command, run as the logon would.
    const std::wstring logon = MachineString(kRunKey, L"Tavilo").value_or(L"");
    ASSERT_FALSE(logon.empty());
    e2e::Process started = e2e::Start(L"", logon.substr(1, logon.size() - 2));
    EXPECT_TRUE(ResidentWithIcon());
    EXPECT_EQ(ShellRunControlClient(L"status"), 0u) << "the installed client sees it";
}

TEST_F(Package, RepairRestoresADeletedProgramAndShortcut) {
    EndResident();
    ASSERT_TRUE(fs::remove(kProgram));
    ASSERT_TRUE(fs::remove(kControlClient));
    ASSERT_TRUE(fs::remove(StartMenuShortcut()));
    ASSERT_EQ(
        Msiexec(L"/i " + Quoted(Current()) + L" REINSTALL=ALL REINSTALLMODE=amus /qn", L"2-repair"),
        0u);
    EXPECT_TRUE(fs::exists(kProgram));
    EXPECT_TRUE(fs::exists(kControlClient));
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
    EXPECT_EQ(FileVersion(kControlClient), L"3.0.2.0") << "and the new control client";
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

// "-uninstall", run as the installing user, resets that user's settings to what a first start
// finds (the icon shown, Normal, the error box on); everything of ours on the machine goes.
TEST_F(Package, QuietRemovalTakesEverythingOfOursAndResetsTheInstallingUsersSettings) {
    e2e::WriteDword(kSettingKey, L"AutoStart", 1);
    e2e::WriteDword(kSettingKey, L"ErrorPopUp", 0);
    e2e::Process resident = e2e::Start(L"", kProgram.wstring());
    ASSERT_TRUE(ResidentWithIcon());
    e2e::WriteDword(kSettingKey, L"Mode", 3);

    ASSERT_EQ(Msiexec(L"/x " + Quoted(Next()) + L" /qn", L"6-remove"), 0u);

    // "-uninstall" ended the resident instance.
    EXPECT_TRUE(resident.WaitExit(15000));
    EXPECT_FALSE(fs::exists(kProgram));
    EXPECT_FALSE(fs::exists(kControlClient));
    EXPECT_EQ(MachineString(kClientAppPath, nullptr), std::nullopt);
    EXPECT_FALSE(fs::exists(kProgramFolder.parent_path())) << "nothing of ours is left there";
    EXPECT_EQ(MachineString(kMachineKey, L"InstallDir"), std::nullopt);
    EXPECT_EQ(MachineString(kRunKey, L"Tavilo"), std::nullopt);
    EXPECT_FALSE(fs::exists(StartMenuFolder())) << "the shortcut and both its folders";
    EXPECT_TRUE(ListedVersions().empty());
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"AutoStart"), 1u);
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"Mode"), 0u);
    EXPECT_EQ(e2e::ReadDword(kSettingKey, L"ErrorPopUp"), 1u);
}

} // namespace
} // namespace installer
