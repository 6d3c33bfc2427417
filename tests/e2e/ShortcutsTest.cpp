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

// What the race below saw of the folders the shortcut creation held.
struct RaceSeen {
    std::vector<std::wstring> held;
    std::vector<DWORD> renameErrors; // one per held folder; 0: the rename went through
    DWORD removeError = 0;           // removing the last (empty) held folder
    bool swapped = false;
};
RaceSeen g_race;
const fs::path kVictim = L"c:\\tavtest-victim";

void RaceTheShortcutsWrite(const std::vector<std::wstring>& held) {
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
    g_race.swapped = WaitUntil([&] { return fs::exists(away) && !fs::exists(last); }) &&
                     PlantLink(last, kVictim);
}

TEST_F(Shortcuts, InstallHoldsItsFoldersAndWritesNothingThroughOneSwappedMeanwhile) {
    SetInstallDir(L"C:\\Program Files\\Tavilo");
    fs::create_directories(kVictim);
    g_race = {};
    ShortcutSaveHookFn previous = SetBeforeShortcutSaveForTesting(RaceTheShortcutsWrite);
    const bool made = CreateStartMenuShortcut();
    SetBeforeShortcutSaveForTesting(previous);
    fs::path away = CurrentProducts();
    away += L".away";

    // Programs, Pirwen, Tavilo: none could be renamed or removed while held.
    ASSERT_EQ(g_race.held.size(), 3u);
    EXPECT_EQ(fs::path(g_race.held.back()), CurrentProducts());
    for (size_t i = 0; i < g_race.held.size(); ++i) {
        SCOPED_TRACE(testing::PrintToString(g_race.held[i]));
        EXPECT_EQ(g_race.renameErrors.at(i), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    EXPECT_EQ(g_race.removeError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    // Swapped all the same: the write finds itself outside the held folder and makes nothing.
    ASSERT_TRUE(g_race.swapped);
    EXPECT_FALSE(made);
    EXPECT_TRUE(FilesIn(kVictim).empty()) << testing::PrintToString(FilesIn(kVictim));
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
