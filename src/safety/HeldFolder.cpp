#include "safety/HeldFolder.h"

#include <winternl.h>
#include <ntstatus.h>

#include <utility>

std::wstring LongPath(const std::wstring& path) {
    if (path.rfind(L"\\\\?\\", 0) == 0)
        return path;
    if (path.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    return path;
}

std::wstring PlainPath(const std::wstring& longPath) {
    std::wstring plain;
    if (longPath.rfind(L"\\\\?\\UNC\\", 0) == 0)
        plain = L"\\\\" + longPath.substr(8);
    else if (longPath.rfind(L"\\\\?\\", 0) == 0)
        plain = longPath.substr(4);
    else
        plain = longPath;
    if (plain.empty() || plain.size() >= MAX_PATH)
        return {};
    // The platform drops a name's trailing dot, and the last name's trailing dots and blanks.
    for (size_t at = plain.find(L'\\'); at != std::wstring::npos; at = plain.find(L'\\', at + 1)) {
        if (at > 0 && (plain[at - 1] == L'.' || plain[at - 1] == L' '))
            return {};
    }
    if (plain.back() == L'.' || plain.back() == L' ')
        return {};
    return plain;
}

bool IsPlainFileName(const std::wstring& name) {
    if (name.empty() || name.size() > 255 || name == L"." || name == L"..")
        return false;
    for (wchar_t c : name) {
        if (c < 0x20 || wcschr(L"<>:\"/\\|?*", c) != nullptr)
            return false;
    }
    return name.back() != L'.' && name.back() != L' ';
}

bool IsReparsePoint(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool IsRealFolderAttributes(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !IsReparsePoint(attributes);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

void ForEachMatch(const std::wstring& pattern,
                  const std::function<void(const WIN32_FIND_DATAW&)>& visit) {
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            visit(found);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

namespace {

constexpr ACCESS_MASK kHoldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;
constexpr ULONG kHoldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Where an open handle really is, in the platform's normalised form (long names, no links);
// empty when unknown.
std::wstring FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(length + 1);
    }
    return {};
}

// Opens `path` without following a reparse point. The result is valid only when both the
// path and the opened object are what `wanted` says (a real folder or a real file).
UniqueKernelHandle OpenReal(const std::wstring& path, EntryKind wanted, DWORD access, DWORD share) {
    DWORD before = ::GetFileAttributesW(path.c_str());
    const bool folder = wanted == EntryKind::Folder;
    if (before == INVALID_FILE_ATTRIBUTES || IsReparsePoint(before) ||
        ((before & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return {};
    HANDLE handle =
        ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    UniqueKernelHandle opened(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info) || IsReparsePoint(info.dwFileAttributes) ||
        ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder)
        return {};
    // Looked at again now that it is open: a swap between the first look and the open shows.
    DWORD after = ::GetFileAttributesW(path.c_str());
    if (after == INVALID_FILE_ATTRIBUTES || IsReparsePoint(after))
        return {};
    return opened;
}

// One name right inside a folder, opened from the folder's handle as it is: no trailing dot or
// blank dropped, no length limit, nothing resolved through a path above the folder.
class NameInFolder {
public:
    // `folderPath` is where the held `folder` is, in the "\\?\" form.
    NameInFolder(HANDLE folder, const std::wstring& folderPath, const std::wstring& name)
        : m_name(name), m_path(folderPath + L"\\" + name) {
        m_ntName.Buffer = m_name.data();
        m_ntName.Length = m_ntName.MaximumLength =
            static_cast<USHORT>(m_name.size() * sizeof(wchar_t));
        InitializeObjectAttributes(&m_attributes, &m_ntName, OBJ_CASE_INSENSITIVE, folder, nullptr);
        // One name: no separator, no stream, nothing that goes up.
        m_valid = folder != nullptr && !m_name.empty() && m_name.size() < 32768 && m_name != L"." &&
                  m_name != L".." && m_name.find_first_of(L"\\/:") == std::wstring::npos;
    }
    NameInFolder(const NameInFolder&) = delete;
    NameInFolder& operator=(const NameInFolder&) = delete;

    // The entry's own attributes, as a look at its path sees them (a link's, not its
    // target's); INVALID_FILE_ATTRIBUTES when there is none. The folders above are held, so
    // the path leads to the same entry as the handle.
    DWORD Attributes() const {
        return m_valid ? ::GetFileAttributesW(m_path.c_str()) : INVALID_FILE_ATTRIBUTES;
    }
    // Opens or makes the entry; a reparse point of that name is opened itself, never
    // followed. Null on failure, with the platform's status in `status` when given.
    UniqueKernelHandle Open(ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                            NTSTATUS* status = nullptr) {
        HANDLE handle = nullptr;
        IO_STATUS_BLOCK io{};
        const NTSTATUS result =
            m_valid
                ? ::NtCreateFile(&handle, access | SYNCHRONIZE, &m_attributes, &io, nullptr,
                                 FILE_ATTRIBUTE_NORMAL, share, disposition,
                                 options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT,
                                 nullptr, 0)
                : STATUS_OBJECT_NAME_INVALID;
        if (status != nullptr)
            *status = result;
        if (result < 0 || handle == nullptr)
            return {};
        return UniqueKernelHandle(handle);
    }

private:
    std::wstring m_name;
    std::wstring m_path;
    UNICODE_STRING m_ntName{};
    OBJECT_ATTRIBUTES m_attributes{};
    bool m_valid = false;
};

bool IsKind(DWORD attributes, EntryKind wanted) {
    return attributes != INVALID_FILE_ATTRIBUTES && !IsReparsePoint(attributes) &&
           ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == (wanted == EntryKind::Folder);
}

// True when the open handle is a real folder or file, as `wanted` says, and no reparse point.
// Asked of the object itself, not of its name, which may have changed since it was opened.
bool IsReal(HANDLE handle, EntryKind wanted) {
    FILE_BASIC_INFO basic{};
    return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof(basic)) &&
           IsKind(basic.FileAttributes, wanted);
}

// Deletes the open file or folder (only the name it was opened by); false when it stays.
bool DeleteOpened(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof(disposition)) != FALSE;
}

// Cuts the open file to nothing; false when it keeps its data.
bool EmptyOpened(HANDLE handle) {
    FILE_END_OF_FILE_INFO empty{};
    return ::SetFileInformationByHandle(handle, FileEndOfFileInfo, &empty, sizeof(empty)) != FALSE;
}

} // namespace

bool RealFolderChain::Open(const std::wstring& base) {
    m_held.clear();
    m_names.clear();
    m_path = LongPath(base);
    UniqueKernelHandle handle = OpenReal(m_path, EntryKind::Folder, kHoldAccess, kHoldShare);
    if (!handle)
        return false;
    m_held.push_back(std::move(handle));
    m_names.push_back({});
    return true;
}

bool RealFolderChain::Open(const std::wstring& base, const std::wstring& tail) {
    if (!Open(base))
        return false;
    size_t start = 0;
    while (start <= tail.size()) {
        size_t end = tail.find(L'\\', start);
        if (end == std::wstring::npos)
            end = tail.size();
        if (!Enter(tail.substr(start, end - start)))
            return false;
        start = end + 1;
    }
    return true;
}

bool RealFolderChain::Enter(const std::wstring& name, bool create) {
    if (create) // fails when anything has the name
        NameInFolder(Last(), m_path, name)
            .Open(FILE_LIST_DIRECTORY, kHoldShare, FILE_CREATE, FILE_DIRECTORY_FILE);
    UniqueKernelHandle handle = OpenEntry(name, EntryKind::Folder, kHoldAccess, kHoldShare);
    if (!handle)
        return false;
    m_path += L"\\" + name;
    m_held.push_back(std::move(handle));
    m_names.push_back(name);
    return true;
}

UniqueKernelHandle RealFolderChain::OpenEntry(const std::wstring& name, EntryKind wanted,
                                              ACCESS_MASK access, ULONG share) const {
    NameInFolder entry(Last(), m_path, name);
    if (!IsKind(entry.Attributes(), wanted))
        return {};
    UniqueKernelHandle handle =
        entry.Open(access, share, FILE_OPEN,
                   wanted == EntryKind::Folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    if (!handle || !IsReal(handle.get(), wanted))
        return {};
    return handle;
}

bool RealFolderChain::IsNamedIn(HANDLE entry, const std::wstring& name) const {
    const std::wstring where = FinalPath(entry), folder = FinalPath(Last());
    return !where.empty() && !folder.empty() && SameName(where, folder + L"\\" + name);
}

bool RealFolderChain::DeleteEntry(const std::wstring& name, EntryKind kind) const {
    UniqueKernelHandle entry = OpenEntry(name, kind, DELETE | FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    return entry && DeleteOpened(entry.get());
}

void RealFolderChain::LeaveLast() {
    if (m_held.size() < 2)
        return;
    m_path.resize(m_path.size() - m_names.back().size() - 1);
    m_held.pop_back();
    m_names.pop_back();
}

void RealFolderChain::RemoveLast(int attempts) {
    if (m_held.size() < 2)
        return;
    const std::wstring name = m_names.back();
    m_held.pop_back();
    m_names.pop_back();
    m_path.resize(m_path.size() - name.size() - 1);
    for (int attempt = 0; attempt < attempts; ++attempt)
        if (DeleteEntry(name, EntryKind::Folder))
            return;
}

std::vector<std::wstring> RealFolderChain::HeldPaths() const {
    std::vector<std::wstring> paths;
    std::wstring path = m_path;
    for (size_t i = m_names.size(); i-- > 0;) {
        paths.insert(paths.begin(), path);
        path.resize(path.size() - m_names[i].size() - 1);
    }
    return paths;
}

NewFileRefusal CreateNewFile(const RealFolderChain& folders, const std::wstring& name,
                             const void* data, DWORD size) {
    UniqueKernelHandle file;
    // Someone who keeps planting the name between the delete and the creation wins only a
    // missing file.
    for (int attempt = 0; attempt < 3 && !file; ++attempt) {
        NTSTATUS status = 0;
        file = NameInFolder(folders.Last(), folders.Path(), name)
                   .Open(GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, FILE_CREATE,
                         FILE_NON_DIRECTORY_FILE, &status);
        if (!file &&
            (status != STATUS_OBJECT_NAME_COLLISION || !folders.DeleteEntry(name, EntryKind::File)))
            return NewFileRefusal::NotCreated;
    }
    if (!file)
        return NewFileRefusal::NotCreated;

    NewFileRefusal refusal = NewFileRefusal::None;
    if (!IsReal(file.get(), EntryKind::File))
        refusal = NewFileRefusal::NotAPlainFile;
    else if (!folders.IsNamedIn(file.get(), name))
        refusal = NewFileRefusal::OutsideTheHeldFolder;
    if (refusal == NewFileRefusal::None) {
        DWORD written = 0;
        if (::WriteFile(file.get(), data, size, &written, nullptr) && written == size)
            return NewFileRefusal::None;
        refusal = NewFileRefusal::WriteFailed;
    }
    // Nothing is left behind under the name: the new file goes, and when it cannot go, what
    // was written of it does, so no half file is taken for a whole one.
    if (!DeleteOpened(file.get()))
        EmptyOpened(file.get()); // when that fails too, nothing more can be done here
    return refusal;
}
