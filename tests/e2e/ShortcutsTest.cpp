// "-install" and "-uninstall" against the test prefix's real c:\Users, with profile folders
// made by the test.
#include "e2e/Harness.h"

#include "engine/Settings.h"
#include "setup/Shortcuts.h"

#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <algorithm>
#include <optional>

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kUsers = L"c:\\Users";
// A profile folder whose shortcut's path is longer than 260 characters.
const std::wstring kLongProfile = L"tavtest-long-" + std::wstring(200, L'l');

fs::path Profile(const wchar_t* name) {
    return kUsers / name;
}
fs::path Product(const fs::path& profile) {
    return profile / kProductTail;
}
fs::path Maker(const fs::path& profile) {
    return profile / kMakerTail;
}
fs::path Pinned(const fs::path& profile) {
    return profile / kPinnedTail;
}

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

fs::path CurrentProducts() {
    wchar_t programs[MAX_PATH] = {};
    ::SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAMS, FALSE);
    return fs::path(programs) / L"Pirwen" / L"Tavilo";
}

std::vector<std::wstring> FilesIn(const fs::path& folder) {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().wstring());
    std::sort(names.begin(), names.end());
    return names;
}

void SetInstallDir(const std::optional<std::wstring>& dir) {
    ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, settings::kInstallKeyPath, settings::kInstallDir);
    if (dir) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, settings::kInstallKeyPath,
                                    settings::kInstallDir, REG_SZ, dir->c_str(),
                                    static_cast<DWORD>((dir->size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
}

void RunSwitch(const wchar_t* args) {
    Process run = Start(args);
    ASSERT_TRUE(run.WaitExit(20000)) << "the control run did not end";
    EXPECT_EQ(run.ExitCode(), 0u) << "the control run did not end normally";
}

// Runs a Unix program on the prefix's Unix paths of `paths` (after `arguments`) and waits.
bool RunUnix(const char* program, const char* arguments, std::initializer_list<fs::path> paths) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr)
        return false;
    // Windows quoting: Wine splits the command line into the Unix program's arguments.
    std::string command = std::string(program) + " " + arguments;
    for (const fs::path& path : paths) {
        char* name = unixName(path.c_str());
        if (name == nullptr)
            return false;
        command += std::string(" \"") + name + "\"";
        ::HeapFree(::GetProcessHeap(), 0, name);
    }
    std::wstring wide(command.begin(), command.end());
    std::string exe = std::string("Z:") + program;
    std::wstring wideExe(exe.begin(), exe.end());
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(wideExe.c_str(), wide.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    Process run; // ended here if it still runs
    run.handle.reset(pi.hProcess);
    run.pid = pi.dwProcessId;
    return run.WaitExit(10000);
}

bool IsLink(const fs::path& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// How many names the file has; 0 when it cannot be opened.
DWORD LinkCount(const fs::path& file) {
    HANDLE handle = ::CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = ::GetFileInformationByHandle(handle, &info);
    ::CloseHandle(handle);
    return ok ? info.nNumberOfLinks : 0;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Plants a symbolic link the way a profile's owner could: under Wine, CreateSymbolicLinkW
// makes nothing, but a Unix symbolic link inside the prefix shows as a reparse point, so the
// test runs the system's ln on the prefix's Unix paths.
bool PlantLink(const fs::path& link, const fs::path& target) {
    if (!RunUnix("/bin/ln", "-s", {target, link})) // on Windows itself
        return ::CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY);
    // The Unix program's exit code does not come back through Wine: look at the result.
    return WaitUntil([&] { return IsLink(link); });
}

// Removes a planted link itself, never what it points to.
void RemoveLink(const fs::path& link) {
    if (!IsLink(link))
        return;
    if (!RunUnix("/bin/rm", "-f", {link}))
        ::RemoveDirectoryW(link.c_str());
    WaitUntil([&] { return !IsLink(link); });
}

// A hard link `link` to the file `target`, made with the system's ln as a profile's owner
// could (a hard link needs no rights on the target beyond reading it).
bool PlantHardLink(const fs::path& link, const fs::path& target) {
    // Wine does not always hand back the Unix program's end: the result is what counts.
    RunUnix("/bin/ln", "", {target, link});
    if (WaitUntil([&] { return LinkCount(link) == 2; }, 3000))
        return true;
    return ::CreateHardLinkW(link.c_str(), target.c_str(), nullptr) && LinkCount(link) == 2;
}

// Names that the plain path forms would change or refuse (a trailing dot, more than 260
// characters) are made and looked at in the "\\?\" form.
bool ExistsAsIs(const fs::path& path) {
    return ::GetFileAttributesW(LongPath(path.wstring()).c_str()) != INVALID_FILE_ATTRIBUTES;
}
void MakeFoldersAsIs(const fs::path& folder) {
    fs::path built;
    for (const fs::path& part : folder) {
        built /= part;
        if (built.has_relative_path())
            ::CreateDirectoryW(LongPath(built.wstring()).c_str(), nullptr);
    }
}
void TouchAsIs(const fs::path& file) {
    MakeFoldersAsIs(file.parent_path());
    HANDLE handle = ::CreateFileW(LongPath(file.wstring()).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << file.string();
    DWORD written = 0;
    ::WriteFile(handle, "x", 1, &written, nullptr);
    ::CloseHandle(handle);
}
void RemoveAllAsIs(const fs::path& folder) {
    const std::wstring path = LongPath(folder.wstring());
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                continue; // never through a link
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveAllAsIs(folder / name);
            else
                ::DeleteFileW((path + L"\\" + name).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

class Shortcuts : public ResidentTest {
protected:
    void SetUp() override {
        ResidentTest::SetUp();
        Clean();
    }
    void TearDown() override {
        Clean();
        SetInstallDir(std::nullopt);
        ResidentTest::TearDown();
    }
    static void Clean() {
        // Links first: removing a folder tree could otherwise reach through them.
        for (const fs::path& link : {CurrentProducts() / L"Tavilo.Lnk", CurrentProducts(),
                                     CurrentProducts().parent_path()})
            RemoveLink(link);
        std::error_code error;
        // Names with a trailing dot and paths over 260 characters are beyond the plain forms.
        for (const std::wstring& name :
             {std::wstring(L"tavtest-one"), std::wstring(L"tavtest-dot."), kLongProfile})
            RemoveAllAsIs(Profile(name.c_str()));
        for (const wchar_t* name :
             {L"tavtest-one", L"tavtest-two", L"tavtest-none", L"tavtest-evil", L"tavtest-evil2"})
            fs::remove_all(Profile(name), error);
        fs::path away = CurrentProducts();
        away += L".away";
        fs::remove_all(away, error);
        fs::remove_all(L"c:\\tavtest-victim", error);
        fs::remove_all(CurrentProducts().parent_path(), error);
    }
};

TEST_F(Shortcuts, UninstallRemovesEveryUsersShortcutsAndEmptyFolders) {
    const fs::path one = Profile(L"tavtest-one"), two = Profile(L"tavtest-two"),
                   none = Profile(L"tavtest-none");
    Touch(Product(one) / L"Tavilo.Lnk");
    Touch(Product(one) / L"second.LNK");
    Touch(Product(one) / L"readme.txt");
    Touch(Maker(one) / L"keep.txt");
    fs::create_directories(Maker(one) / L"Other");
    Touch(Pinned(one) / L"TAVILO.LNK");
    Touch(Pinned(one) / L"Other.lnk");
    Touch(Product(two) / L"x.lnk");
    Touch(Pinned(two) / L"Something.lnk");
    fs::create_directories(none / L"AppData");

    RunSwitch(L"-uninstall");

    EXPECT_EQ(FilesIn(Product(one)), std::vector<std::wstring>{L"readme.txt"});
    EXPECT_EQ(FilesIn(Maker(one)), (std::vector<std::wstring>{L"Tavilo", L"keep.txt"}))
        << "the empty second product folder goes; a file and the maker folder stay";
    EXPECT_EQ(FilesIn(Pinned(one)), std::vector<std::wstring>{L"Other.lnk"});
    EXPECT_FALSE(fs::exists(Product(two)));
    EXPECT_FALSE(fs::exists(Maker(two)));
    EXPECT_EQ(FilesIn(Pinned(two)), std::vector<std::wstring>{L"Something.lnk"});
    EXPECT_EQ(FilesIn(none), std::vector<std::wstring>{L"AppData"});
}

TEST_F(Shortcuts, LinksPlantedInAProfileAreNotFollowed) {
    // The victim folders stand outside any profile; the profiles' own users point links at
    // them, hoping an administrator's uninstall deletes there.
    const fs::path victim = L"c:\\tavtest-victim";
    Touch(victim / L"maker" / L"Tavilo" / L"precious.lnk");
    fs::create_directories(victim / L"maker" / L"EmptyButMine");
    Touch(victim / L"product" / L"also-precious.lnk");
    Touch(victim / L"pinned" / L"Tavilo.lnk");

    const fs::path evil = Profile(L"tavtest-evil"), evil2 = Profile(L"tavtest-evil2");
    fs::create_directories(Maker(evil).parent_path());
    fs::create_directories(Maker(evil2));
    fs::create_directories(Pinned(evil).parent_path());
    ASSERT_TRUE(PlantLink(Maker(evil), victim / L"maker"));
    ASSERT_TRUE(PlantLink(Product(evil2), victim / L"product"));
    ASSERT_TRUE(PlantLink(Pinned(evil), victim / L"pinned"));
    for (const fs::path& link : {Maker(evil), Product(evil2), Pinned(evil)})
        ASSERT_NE(::GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
            << link.string();
    // An ordinary profile beside them: the run did its work there.
    const fs::path one = Profile(L"tavtest-one");
    Touch(Product(one) / L"Tavilo.Lnk");
    Touch(Pinned(one) / L"Tavilo.lnk");

    RunSwitch(L"-uninstall");

    EXPECT_FALSE(fs::exists(Maker(one))) << "the ordinary profile kept its shortcuts";
    EXPECT_TRUE(FilesIn(Pinned(one)).empty());

    EXPECT_TRUE(fs::exists(victim / L"maker" / L"Tavilo" / L"precious.lnk"));
    EXPECT_TRUE(fs::exists(victim / L"maker" / L"EmptyButMine"));
    EXPECT_TRUE(fs::exists(victim / L"product" / L"also-precious.lnk"));
    EXPECT_TRUE(fs::exists(victim / L"pinned" / L"Tavilo.lnk"));
}

TEST_F(Shortcuts, UninstallTakesEveryNameAsItIsAndDeletesOnlyNames) {
    // A hard link in a product folder to a file elsewhere: deleting it removes that name
    // only, never the file's data.
    const fs::path victim = L"c:\\tavtest-victim";
    fs::create_directories(victim);
    std::ofstream(victim / L"precious.lnk") << "mine";
    const fs::path one = Profile(L"tavtest-one");
    fs::create_directories(Product(one));
    ASSERT_TRUE(PlantHardLink(Product(one) / L"Linked.lnk", victim / L"precious.lnk"));
    // Maker sub-folders whose names end in a dot or a blank, beside a file that has the name
    // the plain path form would make of them: the empty folders go, the file stays.
    Touch(Maker(one) / L"Other");
    MakeFoldersAsIs(Maker(one) / L"Other.");
    MakeFoldersAsIs(Maker(one) / L"Other ");
    // A profile whose name ends in a dot (the plain form names another profile), and one
    // whose shortcut's path is longer than 260 characters.
    const fs::path dot = Profile(L"tavtest-dot."), longer = Profile(kLongProfile.c_str());
    for (const fs::path& profile : {dot, longer}) {
        TouchAsIs(Product(profile) / L"Tavilo.Lnk");
        TouchAsIs(Pinned(profile) / L"Tavilo.lnk");
    }
    ASSERT_GT(LongPath((Product(longer) / L"Tavilo.Lnk").wstring()).size(), 4u + MAX_PATH);
    for (const fs::path& folder : {Maker(one) / L"Other.", Maker(one) / L"Other ", Product(dot)})
        ASSERT_TRUE(ExistsAsIs(folder)) << folder.string();

    RunSwitch(L"-uninstall");

    EXPECT_EQ(ReadText(victim / L"precious.lnk"), "mine");
    EXPECT_EQ(LinkCount(victim / L"precious.lnk"), 1u) << "the link's own name went";
    EXPECT_EQ(FilesIn(Maker(one)), std::vector<std::wstring>{L"Other"});
    for (const fs::path& profile : {dot, longer}) {
        SCOPED_TRACE(profile.string().substr(0, 40));
        EXPECT_FALSE(ExistsAsIs(Maker(profile)));
        EXPECT_FALSE(ExistsAsIs(Pinned(profile) / L"Tavilo.lnk"));
        EXPECT_TRUE(ExistsAsIs(Pinned(profile)));
    }
}

TEST_F(Shortcuts, InstallRenewsExactlyOneShortcutAndKeepsOtherFiles) {
    const std::wstring installDir = L"C:\\Program Files\\Tavilo";
    SetInstallDir(installDir);
    Touch(CurrentProducts() / L"notes.txt");
    Touch(CurrentProducts() / L"Old.lnk");

    RunSwitch(L"-install");
    RunSwitch(L"-install");

    EXPECT_EQ(FilesIn(CurrentProducts()), (std::vector<std::wstring>{L"Tavilo.Lnk", L"notes.txt"}));
    LinkContents link = ReadLink(CurrentProducts() / L"Tavilo.Lnk");
    EXPECT_EQ(_wcsicmp(link.target.c_str(), (installDir + L"\\TaviloStudio.exe").c_str()), 0)
        << testing::PrintToString(link.target);
    EXPECT_EQ(link.arguments, L"-start");
    EXPECT_EQ(FindFrame(), nullptr) << "-install does not start the program";
}

TEST_F(Shortcuts, InstallMakesNothingThroughALinkPlantedInTheStartMenu) {
    // Installers run "-install" elevated, over folders the user owns and can point elsewhere.
    SetInstallDir(L"C:\\Program Files\\Tavilo");
    const fs::path victim = L"c:\\tavtest-victim";
    const fs::path product = CurrentProducts(), maker = product.parent_path();
    struct Case {
        const char* name;
        fs::path link;
    };
    // A link in place of the shortcut file itself is left out: Wine shows a symbolic link to
    // a file as the file, and a dangling one as nothing, so no program there can tell.
    const Case cases[] = {{"maker folder", maker}, {"product folder", product}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        fs::create_directories(victim);
        std::ofstream(victim / L"precious.txt") << "mine";
        fs::create_directories(c.link.parent_path());
        ASSERT_TRUE(PlantLink(c.link, victim));

        Process run = Start(L"-install");
        ASSERT_TRUE(run.WaitExit(20000));
        DWORD exitCode = 99;
        ::GetExitCodeProcess(run.handle.get(), &exitCode);
        EXPECT_EQ(exitCode, 0u);

        EXPECT_EQ(FilesIn(victim), std::vector<std::wstring>{L"precious.txt"});
        std::ifstream in(victim / L"precious.txt");
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content, "mine");
        EXPECT_NE(::GetFileAttributesW(c.link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
            << "the link itself stays as it is";
    }
    // The same run in an ordinary Start menu makes the shortcut.
    Clean();
    RunSwitch(L"-install");
    EXPECT_TRUE(fs::exists(product / L"Tavilo.Lnk"));
}

// The user's own say on where the Start menu is: the "Programs" value under
// HKEY_CURRENT_USER, restored when the test ends.
class ProgramsValue {
public:
    ProgramsValue() {
        DWORD size = sizeof(m_saved);
        m_had = ::RegGetValueW(HKEY_CURRENT_USER, kKey, L"Programs",
                               RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, m_saved,
                               &size) == ERROR_SUCCESS;
    }
    ~ProgramsValue() {
        if (m_had)
            Set(m_saved);
        else
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"Programs");
    }
    static bool Set(const std::wstring& value) {
        return ::RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Programs", REG_EXPAND_SZ, value.c_str(),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
               ERROR_SUCCESS;
    }

private:
    static constexpr wchar_t kKey[] =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    wchar_t m_saved[MAX_PATH] = {};
    bool m_had = false;
};

TEST_F(Shortcuts, InstallTouchesNoStartMenuButTheOneInItsPlaceBelowTheProfile) {
    // An elevated "-install" takes where the Start menu is from the user, who can name any
    // folder in their own registry values or replace a folder of their profile with a link:
    // a folder of the common Start menu, say, where the administrator keeps shortcuts.
    SetInstallDir(L"C:\\Program Files\\Tavilo");
    const fs::path victim = L"c:\\tavtest-victim";
    const fs::path programs = CurrentProducts().parent_path().parent_path();
    const fs::path startMenu = programs.parent_path();
    fs::path away = startMenu;
    away += L".away";
    struct Case {
        const char* name;
        bool link; // else the "Programs" value
    };
    const Case cases[] = {{"the user's Programs value names another folder", false},
                          {"the Start Menu folder is a link to another one", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        const fs::path theirs = victim / L"Start Menu" / L"Programs";
        Touch(theirs / L"Pirwen" / L"Tavilo" / L"Admin tools.lnk");
        {
            ProgramsValue saved;
            if (c.link) {
                RunUnix("/bin/mv", "", {startMenu, away});
                ASSERT_TRUE(WaitUntil([&] { return fs::exists(away) && !fs::exists(startMenu); }));
                ASSERT_TRUE(PlantLink(startMenu, victim / L"Start Menu"));
            } else {
                ASSERT_TRUE(ProgramsValue::Set(theirs.wstring()));
            }
            RunSwitch(L"-install");
            if (c.link) {
                RemoveLink(startMenu);
                RunUnix("/bin/mv", "", {away, startMenu});
                ASSERT_TRUE(WaitUntil([&] { return fs::exists(startMenu); }));
            }
        }
        EXPECT_EQ(FilesIn(theirs / L"Pirwen" / L"Tavilo"),
                  std::vector<std::wstring>{L"Admin tools.lnk"});
    }
    // In its place, the same run makes the shortcut.
    Clean();
    RunSwitch(L"-install");
    EXPECT_TRUE(fs::exists(CurrentProducts() / L"Tavilo.Lnk"));
}

TEST_F(Shortcuts, AFileWhoseShortNameLooksLikeAShortcutSurvivesBoth) {
    // "notes.lnkx" has a short name such as "NOTES~1.LNK", which the platform matches
    // against "*.Lnk" too.
    SetInstallDir(L"C:\\Program Files\\Tavilo");
    const fs::path one = Profile(L"tavtest-one");
    Touch(Product(one) / L"notes.lnkx");
    Touch(Product(one) / L"Tavilo.Lnk");
    Touch(CurrentProducts() / L"notes.lnkx");

    RunSwitch(L"-install");
    EXPECT_EQ(FilesIn(CurrentProducts()),
              (std::vector<std::wstring>{L"Tavilo.Lnk", L"notes.lnkx"}));

    RunSwitch(L"-uninstall");
    EXPECT_EQ(FilesIn(Product(one)), std::vector<std::wstring>{L"notes.lnkx"});
    EXPECT_EQ(FilesIn(CurrentProducts()), std::vector<std::wstring>{L"notes.lnkx"});
}

// What is put at the shortcut's name right before it is written.
struct Plant {
    bool folder = false; // else a hard link to kVictim's precious.lnk
    bool done = false;
};
Plant g_plant;

void PlantAtTheShortcutsName(const std::vector<std::wstring>& held) {
    if (held.empty())
        return;
    const fs::path name = fs::path(PlainPath(held.back())) / L"Tavilo.Lnk";
    std::error_code error;
    g_plant.done = g_plant.folder
                       ? fs::create_directory(name, error)
                       : PlantHardLink(name, fs::path(L"c:\\tavtest-victim") / L"precious.lnk");
}

TEST_F(Shortcuts, InstallWritesANewFileNeverAnExistingOneSuchAsAHardLink) {
    // The name can be taken between the clean-up and the write, by someone who keeps
    // planting it: as a hard link, writing to the name would write the file elsewhere.
    struct Case {
        const char* name;
        bool folder;
        bool made;
        ShortcutRefusal refusal;
    };
    const Case cases[] = {
        {"a hard link to a file elsewhere: only its name goes", false, true, ShortcutRefusal::None},
        {"a folder: it stays, and no shortcut is made", true, false, ShortcutRefusal::NotCreated},
    };
    const fs::path precious = fs::path(L"c:\\tavtest-victim") / L"precious.lnk";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        SetInstallDir(L"C:\\Program Files\\Tavilo");
        fs::create_directories(precious.parent_path());
        std::ofstream(precious) << "mine";
        g_plant = {c.folder, false};
        ShortcutSaveHookFn previous = SetBeforeShortcutSaveForTesting(PlantAtTheShortcutsName);
        const bool made = CreateStartMenuShortcut();
        SetBeforeShortcutSaveForTesting(previous);

        ASSERT_TRUE(g_plant.done);
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(LastShortcutRefusalForTesting(), c.refusal);
        EXPECT_EQ(ReadText(precious), "mine");
        EXPECT_EQ(LinkCount(precious), 1u);
        const fs::path shortcut = CurrentProducts() / L"Tavilo.Lnk";
        if (c.made) {
            EXPECT_EQ(LinkCount(shortcut), 1u);
            EXPECT_EQ(_wcsicmp(ReadLink(shortcut).target.c_str(),
                               L"C:\\Program Files\\Tavilo\\TaviloStudio.exe"),
                      0);
        } else {
            EXPECT_TRUE(fs::is_directory(shortcut));
        }
    }
}

// What the race below saw of the folders the shortcut creation held.
struct RaceSeen {
    std::vector<std::wstring> held;
    std::vector<DWORD> renameErrors; // one per held folder; 0: the rename went through
    DWORD removeError = 0;           // removing the last (empty) held folder
    bool swapped = false;
};
RaceSeen g_race;
const fs::path kVictim = L"c:\\tavtest-victim";

void RaceTheShortcutsWrite(const std::vector<std::wstring>& heldAsIs) {
    std::vector<std::wstring> held;
    for (const std::wstring& folder : heldAsIs)
        held.push_back(PlainPath(folder));
    g_race.held = held;
    for (const std::wstring& folder : held) {
        const std::wstring moved = folder + L".moved";
        if (::MoveFileW(folder.c_str(), moved.c_str())) {
            g_race.renameErrors.push_back(0);
            ::MoveFileW(moved.c_str(), folder.c_str());
        } else {
            g_race.renameErrors.push_back(::GetLastError());
        }
    }
    if (held.empty())
        return;
    const fs::path last = held.back();
    if (::RemoveDirectoryW(last.c_str()))
        ::CreateDirectoryW(last.c_str(), nullptr);
    else
        g_race.removeError = ::GetLastError();
    // A swap from outside the platform's own rules, as a rename on Windows would have done
    // had the folder not been held: the last folder becomes a link to the victim's.
    fs::path away = last;
    away += L".away";
    // (Wine does not hand back a Unix program's end: the result is waited for instead.)
    RunUnix("/bin/mv", "", {last, away});
    // Only once a path through the held folder's name reaches the victim's folder is the
    // write let go, so that it is made there and only the check of where it is can refuse it.
    g_race.swapped = WaitUntil([&] { return fs::exists(away) && !fs::exists(last); }) &&
                     PlantLink(last, kVictim) &&
                     WaitUntil([&] { return fs::exists(last / L"probe.txt"); });
}

TEST_F(Shortcuts, InstallHoldsItsFoldersAndWritesIntoTheHeldOneEvenWhenItsNameIsSwapped) {
    SetInstallDir(L"C:\\Program Files\\Tavilo");
    fs::create_directories(kVictim);
    std::ofstream(kVictim / L"probe.txt") << "probe";
    g_race = {};
    ShortcutSaveHookFn previous = SetBeforeShortcutSaveForTesting(RaceTheShortcutsWrite);
    const bool made = CreateStartMenuShortcut();
    SetBeforeShortcutSaveForTesting(previous);
    fs::path away = CurrentProducts();
    away += L".away";

    // Every folder from the profile down to Programs, Pirwen, Tavilo: none could be renamed
    // or removed while held.
    const fs::path programs = CurrentProducts().parent_path().parent_path();
    const fs::path tail = kProgramsTail;
    ASSERT_EQ(g_race.held.size(), std::distance(tail.begin(), tail.end()) + 3u);
    EXPECT_EQ(fs::path(g_race.held.front()) / kProgramsTail, programs);
    EXPECT_EQ(fs::path(g_race.held.back()), CurrentProducts());
    for (size_t i = 0; i < g_race.held.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(g_race.held[i]));
        EXPECT_EQ(g_race.renameErrors.at(i), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(g_race.removeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Swapped all the same, from outside the platform's rules: the file is made from the held
    // folder's handle, so it lands in that folder under its new name, never through the link
    // that now has the old one. (Wine keeps the names of open handles as they were opened, so
    // the check of where the file is then refuses to write, and the delete by that old name
    // misses: the new file stays, empty, in the held folder.)
    ASSERT_TRUE(g_race.swapped);
    EXPECT_FALSE(made);
    EXPECT_EQ(FilesIn(kVictim), std::vector<std::wstring>{L"probe.txt"});
    EXPECT_EQ(FilesIn(away), std::vector<std::wstring>{L"Tavilo.Lnk"})
        << "the file was not made in the held folder";
    std::error_code error;
    EXPECT_EQ(fs::file_size(away / L"Tavilo.Lnk", error), 0u) << "nothing is written";
    RemoveLink(CurrentProducts());
    RunUnix("/bin/mv", "", {away, CurrentProducts()});
    EXPECT_TRUE(WaitUntil([&] { return fs::exists(CurrentProducts()); }));
}

TEST_F(Shortcuts, InstallDirOfUpTo128CharactersMakesTheShortcut) {
    struct Case {
        std::optional<std::wstring> installDir;
        bool made;
    };
    const std::wstring base = L"C:\\";
    const Case cases[] = {
        {base + std::wstring(125, L'd'), true},  // 128 characters
        {base + std::wstring(126, L'd'), false}, // 129 characters
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.installDir ? c.installDir->size() : 0);
        Clean();
        SetInstallDir(c.installDir);
        RunSwitch(L"-install");
        EXPECT_EQ(fs::exists(CurrentProducts() / L"Tavilo.Lnk"), c.made);
        EXPECT_TRUE(fs::is_directory(CurrentProducts())) << "the folders are made first";
        if (c.made) {
            EXPECT_EQ(ReadLink(CurrentProducts() / L"Tavilo.Lnk").target.size(),
                      c.installDir->size() + std::wstring(L"\\TaviloStudio.exe").size());
        }
    }
}

TEST_F(Shortcuts, InstallDirOfAnyTypeOrSizeIsReadSafely) {
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        int made; // 1 a shortcut, 0 none, -1 whatever the shell makes of the path
    };
    const std::wstring path = L"C:\\Tavilo";
    std::vector<BYTE> text(reinterpret_cast<const BYTE*>(path.c_str()),
                           reinterpret_cast<const BYTE*>(path.c_str() + path.size() + 1));
    std::vector<BYTE> unterminated(text.begin(), text.end() - 2);
    const Case cases[] = {
        {"expandable string", REG_EXPAND_SZ, text, 1},
        {"a string stored without its terminator", REG_SZ, unterminated, 1},
        {"1 MiB", REG_BINARY, std::vector<BYTE>(1 << 20, 'A'), 0},
        {"a number", REG_DWORD, {'A', 0, 'B', 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Clean();
        ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, settings::kInstallKeyPath,
                                    settings::kInstallDir, c.type, c.data.data(),
                                    static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        Process run = Start(L"-install");
        ASSERT_TRUE(run.WaitExit(20000));
        DWORD exitCode = 99;
        ::GetExitCodeProcess(run.handle.get(), &exitCode);
        EXPECT_EQ(exitCode, 0u) << "ended normally";
        if (c.made >= 0) {
            EXPECT_EQ(fs::exists(CurrentProducts() / L"Tavilo.Lnk"), c.made == 1);
        }
        if (c.made == 1) {
            EXPECT_EQ(_wcsicmp(ReadLink(CurrentProducts() / L"Tavilo.Lnk").target.c_str(),
                               L"C:\\Tavilo\\TaviloStudio.exe"),
                      0);
        }
    }
}

} // namespace
} // namespace e2e
