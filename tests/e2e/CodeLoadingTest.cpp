// Someone else's code planted where a careless program would pick it up: libraries on PATH,
// beside a copy of the program, in the current folder, and a program under the pinned
// shortcut's name. Each run of the real program must load or start none of them, and the
// engine must still load from the program's folder and from System32.
#include "e2e/Harness.h"

#include "engine/ModeEngine.h"
#include "engine/Settings.h"
#include "EngineSim.h"
#include "setup/Shortcuts.h"

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kMarkerLog = L"c:\\tavtest-markers.log";
// A library no Windows has, which the stand-in engine loads by this name alone.
const wchar_t kByName[] = L"tavtest-by-name.dll";
const fs::path kRoot = L"c:\\tavtest-plant";

std::wstring MarkerLog() {
    std::ifstream in(kMarkerLog, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()),
                        bytes.size() / sizeof(wchar_t));
}

bool UnderWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// Libraries that Wine, unlike Windows, takes from the program's folder whatever the program
// does: Wine's own shlwapi.dll, which the program's imports bring in before its first
// instruction (ole32 -> oleaut32 -> shlwapi), resolves its import of shcore.dll there first.
// On Windows shcore.dll is a known system library (KnownDLLs), mapped from System32 whatever
// folder the program starts from, and Windows' own libraries resolve their imports from there.
const wchar_t* const kWineTakesBesideTheProgram[] = {L"shcore.dll"};

// The marker log's lines, but those of the loads above beside `exe` (under Wine alone).
std::wstring LoadsBeyondWinesOwn(const fs::path& exe) {
    std::wstring rest;
    std::wistringstream lines(MarkerLog());
    for (std::wstring line; std::getline(lines, line);) {
        bool winesOwn = false;
        for (const wchar_t* name : kWineTakesBesideTheProgram) {
            const fs::path planted = exe.parent_path() / name;
            winesOwn = winesOwn ||
                       (UnderWine() &&
                        Lower(line) == Lower(planted.wstring() + L" loaded in " + exe.wstring()));
        }
        if (!winesOwn)
            rest += line + L"\n";
    }
    return rest;
}

fs::path MarkerLibrary() {
    return fs::path(BinDir()) / L"markers" / L"marker.dll";
}
fs::path MarkerProgram() {
    return fs::path(BinDir()) / L"markers" / L"marker.exe";
}

// The names of the libraries `program` imports, read from its import directory.
std::vector<std::wstring> ImportedLibraries(const fs::path& program) {
    std::vector<std::wstring> names;
    HMODULE image = ::LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (image == nullptr)
        return names;
    // An image resource is mapped as an image: addresses are offsets from its base, which
    // carries a flag in its low bits.
    auto base = reinterpret_cast<const BYTE*>(reinterpret_cast<ULONG_PTR>(image) & ~ULONG_PTR{3});
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
         dir.VirtualAddress != 0 && entry->Name != 0; ++entry) {
        std::string name(reinterpret_cast<const char*>(base + entry->Name));
        names.emplace_back(name.begin(), name.end());
    }
    ::FreeLibrary(image);
    return names;
}

// The kinds of run each planting test makes, in this order: -install, -start (which becomes
// the resident instance and shows the panel), a plain start while it runs, -stop, -uninstall.
const wchar_t* const kEveryKind[] = {L"-install", L"-start", L"", L"-stop", L"-uninstall"};

// Wine's own trace of the libraries a run loads (WINEDEBUG=+loaddll, one line per library,
// with its process): Wine writes it to the run's Unix error stream, so the run is started from
// the Unix side, in the same prefix, and its trace goes to a file, which a last line of ours
// ends once the run has ended. (A Unix program started from here has no process handle.)
const char kTraceEnd[] = "tavtest-trace-end";

bool StartTraced(const fs::path& exe, const std::wstring& args, const fs::path& trace) {
    SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
    HANDLE file = ::CreateFileW(trace.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                &inherited, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot write " << trace << ", error " << ::GetLastError();
        return false;
    }
    UniqueKernelHandle output(file);
    // sh's own arguments carry the program and its switch: nothing is quoted into the script.
    std::wstring commandLine =
        L"sh -c \"WINEDEBUG=+pid,+loaddll wine \\\"$0\\\" \\\"$@\\\" 2>&1; echo " +
        std::wstring(std::begin(kTraceEnd), std::end(kTraceEnd) - 1) + L"\" \"" + exe.wstring() +
        L"\"";
    if (!args.empty())
        commandLine += L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = output.get();
    si.hStdError = output.get();
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(L"Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                          exe.parent_path().c_str(), &si, &pi)) {
        ADD_FAILURE() << "cannot start sh for the traced run, error " << ::GetLastError();
        return false;
    }
    if (pi.hThread != nullptr)
        ::CloseHandle(pi.hThread);
    if (pi.hProcess != nullptr)
        ::CloseHandle(pi.hProcess);
    return true;
}

std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// True once the trace's last line is ours.
bool TraceEnded(const fs::path& trace) {
    const std::string text = ReadText(trace), end = std::string(kTraceEnd) + "\n";
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0 &&
           (text.size() == end.size() || text[text.size() - end.size() - 1] == '\n');
}

// The file names (lower case) of the libraries that the program's own processes loaded, by a
// trace of one run; `runs` counts those processes.
std::set<std::wstring> TracedLibraries(const std::string& trace, const fs::path& exe, int& runs) {
    // "PID:TID:trace:loaddll:build_module Loaded L"C:\\path\\name.dll" at ADDRESS: builtin"
    const std::string marker = ":trace:loaddll:build_module Loaded L\"";
    std::vector<std::pair<std::string, std::wstring>> loads; // process, path
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(marker);
        if (at == std::string::npos)
            continue;
        const size_t start = at + marker.size(), end = line.find('"', start);
        if (end == std::string::npos)
            continue;
        std::wstring path;
        for (size_t i = start; i < end; ++i) {
            if (line[i] == '\\' && i + 1 < end && line[i + 1] == '\\')
                ++i; // the trace doubles each backslash
            path.push_back(static_cast<unsigned char>(line[i]));
        }
        loads.emplace_back(line.substr(0, line.find(':')), Lower(path));
    }
    const std::wstring program = Lower(exe.wstring());
    std::set<std::string> processes;
    for (const auto& [process, path] : loads) {
        if (path == program)
            processes.insert(process);
    }
    runs = static_cast<int>(processes.size());
    std::set<std::wstring> names;
    for (const auto& [process, path] : loads) {
        if (processes.contains(process) && path != program)
            names.insert(path.substr(path.find_last_of(L'\\') + 1));
    }
    return names;
}

// A floor under the traced names: libraries that Windows' graphics, COM and shell code loads
// by name during the program's runs, where Wine's own code may load others or none.
const wchar_t* const kWindowsLoads[] = {
    L"userenv.dll", L"comctl32.dll", L"uxtheme.dll", L"version.dll", L"dwmapi.dll", L"propsys.dll",
    L"windows.storage.dll", L"profapi.dll", L"cryptbase.dll", L"winmm.dll", L"msimg32.dll",
    L"windowscodecs.dll", L"oleacc.dll", L"sspicli.dll", L"imm32.dll", L"msctf.dll", L"dbghelp.dll",
    L"wtsapi32.dll", L"powrprof.dll", L"shcore.dll",
    // The stack protector's runtime seeds its guard through the cryptography API.
    L"bcrypt.dll", L"cryptsp.dll", L"rsaenh.dll", L"crypt32.dll"};

void PlantLibraries(const fs::path& folder, const std::vector<std::wstring>& names) {
    fs::create_directories(folder);
    for (const std::wstring& name : names)
        fs::copy_file(MarkerLibrary(), folder / name, fs::copy_options::overwrite_existing);
}

// Starts `exe` with `args`, in the current folder `cwd`, with `path` as its PATH.
Process StartIn(const fs::path& exe, const std::wstring& args, const fs::path& cwd,
                const std::wstring& path = L"") {
    std::wstring commandLine = L"\"" + exe.wstring() + L"\"";
    if (!args.empty())
        commandLine += L" " + args;
    // This process's environment with PATH replaced, as a logon builds it from the machine's
    // and the user's own PATH.
    std::wstring environment;
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
            if (_wcsnicmp(entry, L"PATH=", 5) != 0 || path.empty())
                environment.append(entry).push_back(L'\0');
        }
        ::FreeEnvironmentStringsW(block);
    }
    if (!path.empty())
        environment.append(L"PATH=" + path).push_back(L'\0');
    environment.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    Process process;
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT, environment.data(), cwd.c_str(), &si, &pi)) {
        ADD_FAILURE() << "cannot start " << exe << ", error " << ::GetLastError();
        return process;
    }
    ::CloseHandle(pi.hThread);
    process.handle.reset(pi.hProcess);
    process.pid = pi.dwProcessId;
    return process;
}

class CodeLoading : public ResidentTest {
protected:
    void SetUp() override {
        ResidentTest::SetUp();
        Clean();
        ASSERT_TRUE(fs::exists(MarkerLibrary())) << MarkerLibrary();
        ASSERT_TRUE(fs::exists(MarkerProgram())) << MarkerProgram();
    }
    void TearDown() override {
        KillResident();
        Clean();
        ResidentTest::TearDown();
    }
    static void Clean() {
        std::error_code error;
        fs::remove(kMarkerLog, error);
        fs::remove_all(kRoot, error);
        fs::remove(SystemEngine(), error);
        fs::remove_all(L"c:\\Users\\tavtest-other", error);
        fs::remove(WindowsEngine(), error);
        fs::remove(SystemByName(), error);
        DeleteEngineValue(kEngineSimLoadByName);
        ::RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, settings::kInstallKeyPath, settings::kInstallDir);
    }
    static fs::path WindowsEngine() {
        wchar_t windows[MAX_PATH] = {};
        ::GetWindowsDirectoryW(windows, MAX_PATH);
        return fs::path(windows) / L"PirwenSdk.TAVDLL.dll";
    }
    static fs::path SystemByName() {
        wchar_t system[MAX_PATH] = {};
        ::GetSystemDirectoryW(system, MAX_PATH);
        return fs::path(system) / kByName;
    }
    static void DeleteEngineValue(const wchar_t* name) {
        ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, name);
    }
    static fs::path SystemEngine() {
        wchar_t system[MAX_PATH] = {};
        ::GetSystemDirectoryW(system, MAX_PATH);
        return fs::path(system) / L"PirwenSdk.TAVDLL.dll";
    }
    // A copy of the program in `folder`, with the stand-in engine beside it or not.
    static fs::path CopyProgram(const fs::path& folder, bool withEngine) {
        fs::create_directories(folder);
        fs::copy_file(ProgramPath(), folder / L"TaviloStudio.exe",
                      fs::copy_options::overwrite_existing);
        if (withEngine)
            fs::copy_file(fs::path(BinDir()) / L"PirwenSdk.TAVDLL.dll",
                          folder / L"PirwenSdk.TAVDLL.dll", fs::copy_options::overwrite_existing);
        return folder / L"TaviloStudio.exe";
    }
    // What each run gives back: a wait for its end, true once it has ended within `ms`.
    using Ended = std::function<bool(DWORD ms)>;
    // Runs every kind of run of the copy `exe` (which -install and -uninstall take for the
    // installed program), each started by `start`: the resident instance shows the panel
    // once, and every run ends.
    static void DriveEveryKind(const fs::path& exe,
                               const std::function<Ended(const wchar_t* args)>& start) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_LOCAL_MACHINE, settings::kInstallKeyPath,
                                    settings::kInstallDir, REG_SZ, exe.parent_path().c_str(),
                                    static_cast<DWORD>((exe.parent_path().wstring().size() + 1) *
                                                       sizeof(wchar_t))),
                  ERROR_SUCCESS);
        std::vector<Ended> resident;
        for (const wchar_t* args : kEveryKind) {
            SCOPED_TRACE(testing::Message() << "run \"" << testing::PrintToString(args) << "\"");
            Ended ended = start(args);
            if (args == std::wstring(L"-start")) {
                // This run becomes the resident instance: let it show the panel once.
                resident.push_back(std::move(ended));
                HWND frame = WaitForFrame();
                ASSERT_NE(frame, nullptr);
                ::PostMessageW(frame, 0x8006 /* WM_APP_SET_MODE */, 0, 1);
                ASSERT_TRUE(WaitUntil([&] {
                    HWND panel = FindPanel(frame);
                    return panel != nullptr && ::IsWindowVisible(panel);
                }));
                continue;
            }
            EXPECT_TRUE(ended(20000)) << "the run did not end";
        }
        KillResident();
        for (const Ended& ended : resident)
            EXPECT_TRUE(ended(20000)) << "the resident instance did not end";
    }
    // Runs every kind of run of `exe` in `cwd` with `path`. Nothing planted may be loaded or
    // run.
    static void RunEveryKind(const fs::path& exe, const fs::path& cwd,
                             const std::wstring& path = L"") {
        DriveEveryKind(exe, [&](const wchar_t* args) -> Ended {
            auto run = std::make_shared<Process>(StartIn(exe, args, cwd, path));
            return [run](DWORD ms) { return run->WaitExit(ms); };
        });
        EXPECT_EQ(LoadsBeyondWinesOwn(exe), L"");
    }
    // Every library the program's own processes load in every kind of run of `exe`, by file
    // name, read from Wine's trace of those runs. Each run's trace must show one process of
    // the program loading kernel32, user32 and each library it imports (but ntdll, which
    // Wine maps before its trace begins): a trace that came out empty or cut short fails.
    static void TraceEveryKind(const fs::path& exe, std::set<std::wstring>& names) {
        ASSERT_TRUE(UnderWine()) << "the load trace is Wine's: run under Wine";
        std::set<std::wstring> required = {L"kernel32.dll", L"user32.dll"};
        const std::vector<std::wstring> imports = ImportedLibraries(exe);
        ASSERT_FALSE(imports.empty()) << "the program's imports were not read";
        for (const std::wstring& name : imports) {
            if (Lower(name) != L"ntdll.dll")
                required.insert(Lower(name));
        }
        const fs::path folder = kRoot / L"traces";
        fs::create_directories(folder);
        std::vector<std::pair<std::wstring, fs::path>> traces; // the run's switch, its trace
        DriveEveryKind(exe, [&](const wchar_t* args) -> Ended {
            fs::path trace = folder / (L"run-" + std::to_wstring(traces.size()) + L".txt");
            traces.emplace_back(args, trace);
            if (!StartTraced(exe, args, trace))
                return [](DWORD) { return false; };
            return [trace](DWORD ms) { return WaitUntil([&] { return TraceEnded(trace); }, ms); };
        });
        ASSERT_EQ(traces.size(), std::size(kEveryKind));
        for (const auto& [args, trace] : traces) {
            SCOPED_TRACE(testing::Message()
                         << "traced run \"" << testing::PrintToString(args) << "\"");
            int processes = 0;
            const std::set<std::wstring> loaded = TracedLibraries(ReadText(trace), exe, processes);
            EXPECT_EQ(processes, 1) << "no run of the program in " << trace;
            for (const std::wstring& name : required)
                EXPECT_TRUE(loaded.contains(name))
                    << "the trace lacks " << testing::PrintToString(name);
            names.insert(loaded.begin(), loaded.end());
        }
    }
    // Every name a planted library would take: each library a run of `exe` loads by Wine's
    // trace, the program's own imports, and those Windows' own code loads where Wine's does
    // not. The engine, which the program loads from its own folder by design, is not among
    // them (the first test plants it elsewhere).
    static void CollectPlantedNames(const fs::path& exe, std::vector<std::wstring>& names) {
        std::set<std::wstring> all;
        ASSERT_NO_FATAL_FAILURE(TraceEveryKind(exe, all));
        for (const std::wstring& name : ImportedLibraries(exe))
            all.insert(Lower(name));
        for (const wchar_t* name : kWindowsLoads)
            all.insert(name);
        all.erase(Lower(kEngineLibraryName));
        names.assign(all.begin(), all.end());
    }
};

TEST_F(CodeLoading,
       TheEngineComesFromTheProgramsFolderOrSystem32AndNeverFromPathOrTheWindowsFolder) {
    // Each case has a copy of the program of its own: one that has just ended may still be
    // let go of by the system when the next one is copied.
    const fs::path programFiles = kRoot / L"Program Files";
    const fs::path onPath = kRoot / L"on-path", onUserPath = kRoot / L"on-user-path";
    PlantLibraries(onPath, {kEngineLibraryName});
    PlantLibraries(onUserPath, {kEngineLibraryName});
    fs::copy_file(MarkerLibrary(), WindowsEngine(), fs::copy_options::overwrite_existing);
    const std::wstring path = onPath.wstring() + L";" + onUserPath.wstring();

    {
        SCOPED_TRACE("on PATH and in the Windows folder only");
        fs::path exe = CopyProgram(programFiles / L"Tavilo-no-engine", false);
        Process run = StartIn(exe, L"", kRoot, path);
        EXPECT_TRUE(run.WaitExit(20000)) << "a run without its engine ends";
        std::error_code error;
        fs::remove(WindowsEngine(), error);
        EXPECT_EQ(FindFrame(), nullptr);
        EXPECT_EQ(MarkerLog(), L"");
    }
    {
        SCOPED_TRACE("beside the program, and on PATH");
        fs::path exe = CopyProgram(programFiles / L"Tavilo-beside", true);
        ClearEngineCalls();
        m_resident = StartIn(exe, L"", kRoot, path);
        EXPECT_NE(WaitForFrame(), nullptr);
        EXPECT_FALSE(EngineCalls().empty());
        KillResident();
        EXPECT_EQ(MarkerLog(), L"");
    }
    {
        SCOPED_TRACE("in System32, and on PATH");
        fs::path exe = CopyProgram(programFiles / L"Tavilo-system32", false);
        fs::copy_file(fs::path(BinDir()) / L"PirwenSdk.TAVDLL.dll", SystemEngine(),
                      fs::copy_options::overwrite_existing);
        ClearEngineCalls();
        m_resident = StartIn(exe, L"", kRoot, path);
        EXPECT_NE(WaitForFrame(), nullptr);
        EXPECT_FALSE(EngineCalls().empty());
        KillResident();
        std::error_code error; // (TearDown removes it again)
        fs::remove(SystemEngine(), error);
        EXPECT_EQ(MarkerLog(), L"");
    }
}

TEST_F(CodeLoading, ALibraryPlantedBesideACopyOfTheProgramIsLoadedInNoRun) {
    // A download folder: anyone who could write there could plant a library beside the copy.
    const fs::path downloads = kRoot / L"Downloads";
    fs::path exe = CopyProgram(downloads, true);
    std::vector<std::wstring> names;
    ASSERT_NO_FATAL_FAILURE(CollectPlantedNames(exe, names));
    // Wine's GDI+ decodes pictures with Wine's windowscodecs.dll, which it loads late, and
    // Wine resolves that library's own import of propsys.dll from the program's folder first,
    // whatever the process's search says. Windows' GDI+ decodes PNG itself, and Windows'
    // libraries resolve their imports from System32: a gap of Wine's, not the program's.
    std::erase(names, std::wstring(L"propsys.dll"));
    PlantLibraries(downloads, names);
    RunEveryKind(exe, downloads);
}

TEST_F(CodeLoading, ALibraryPlantedInTheCurrentFolderOrOnPathIsLoadedInNoRun) {
    const fs::path cwd = kRoot / L"current", onPath = kRoot / L"on-path";
    fs::path exe = CopyProgram(kRoot / L"Program Files" / L"Tavilo", true);
    std::vector<std::wstring> names;
    ASSERT_NO_FATAL_FAILURE(CollectPlantedNames(exe, names));
    names.push_back(kEngineLibraryName);
    PlantLibraries(cwd, names);
    PlantLibraries(onPath, names);
    RunEveryKind(exe, cwd, onPath.wstring());
}

// What an engine (or Windows' own code) loads by a bare name while the program runs comes from
// System32 alone: the process's search is restricted before anything runs. The same run with
// the library in System32 shows that the load really happens.
TEST_F(CodeLoading, ALibraryLoadedByNameAtRunTimeComesFromSystem32Only) {
    const fs::path downloads = kRoot / L"Downloads", cwd = kRoot / L"current",
                   onPath = kRoot / L"on-path";
    fs::path exe = CopyProgram(downloads, true);
    for (const fs::path& folder : {downloads, cwd, onPath})
        PlantLibraries(folder, {kByName});
    ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kEngineSimKeyPath, kEngineSimLoadByName, REG_SZ,
                                kByName, sizeof(kByName)),
              ERROR_SUCCESS);
    for (const bool inSystem32 : {false, true}) {
        SCOPED_TRACE(inSystem32 ? "also in System32" : "beside the program, current folder, PATH");
        std::error_code error;
        fs::remove(kMarkerLog, error);
        if (inSystem32)
            fs::copy_file(MarkerLibrary(), SystemByName(), fs::copy_options::overwrite_existing);
        m_resident = StartIn(exe, L"", cwd, onPath.wstring());
        ASSERT_NE(WaitForFrame(), nullptr);
        KillResident();
        const std::wstring expected =
            inSystem32 ? SystemByName().wstring() + L" loaded in " + exe.wstring() + L"\n" : L"";
        EXPECT_EQ(_wcsicmp(MarkerLog().c_str(), expected.c_str()), 0)
            << testing::PrintToString(MarkerLog());
    }
}

TEST_F(CodeLoading, UninstallStartsNoProgramPlantedUnderThePinnedShortcutsName) {
    // In another user's profile, and in this user's own: Wine runs every program elevated,
    // where nothing goes to the shell at all.
    wchar_t own[MAX_PATH] = {};
    ASSERT_GT(::GetEnvironmentVariableW(L"USERPROFILE", own, MAX_PATH), 0u);
    const fs::path planted[] = {fs::path(L"c:\\Users\\tavtest-other") / kPinnedTail /
                                    kPinnedShortcut,
                                fs::path(own) / kPinnedTail / kPinnedShortcut};
    for (const fs::path& file : planted) {
        fs::create_directories(file.parent_path());
        fs::copy_file(MarkerProgram(), file, fs::copy_options::overwrite_existing);
    }
    Process run = Start(L"-uninstall");
    EXPECT_TRUE(run.WaitExit(20000));
    // A program the shell started would write its line at once; give it the time.
    EXPECT_FALSE(WaitUntil([] { return !MarkerLog().empty(); }, 3000)) << MarkerLog();
    for (const fs::path& file : planted)
        EXPECT_FALSE(fs::exists(file)) << file << " was not deleted";
    std::error_code error;
    fs::remove(planted[1], error);
}

} // namespace
} // namespace e2e
