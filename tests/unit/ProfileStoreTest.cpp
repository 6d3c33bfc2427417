// The profile store and the boot marker against the real registry of the test prefix.
#include "engine/Settings.h"
#include "framework/Handles.h"
#include "framework/WinApp.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A profile root of this process's own: unit tests run side by side.
const std::wstring kCompany = L"TaviloUnitTest" + std::to_wstring(::GetCurrentProcessId());
// Built from kCompany, which must stay defined above it: globals of one source file are
// initialised in the order they are written.
const std::wstring kSectionPath = L"Software\\" + kCompany + L"\\Probe\\Section";

// Each test starts and ends without the company's key. Deleting in SetUp as well clears what an
// aborted run with the same process id may have left.
class ProfileStore : public testing::Test {
protected:
    void SetUp() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + kCompany).c_str());
        // The company set here and the name "Probe" given to m_app make up the path in
        // kSectionPath, so the two must change together.
        m_app.SetRegistryKey(kCompany.c_str());
    }
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, (L"Software\\" + kCompany).c_str());
    }

    // Writes behind the store's back, with any type and length; RegSetKeyValueW creates the key
    // when it is missing. A failed ASSERT leaves only this helper.
    static void Store(DWORD type, const std::vector<BYTE>& data) {
        ASSERT_EQ(::RegSetKeyValueW(HKEY_CURRENT_USER, kSectionPath.c_str(), L"Value", type,
                                    data.empty() ? nullptr : data.data(),
                                    static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
    }

    CWinApp m_app{L"Probe"};
};

// The count is in bytes, not characters: L"12" with its terminator is three characters of two
// bytes, so 6.
std::vector<BYTE> Bytes(const void* p, size_t n) {
    auto* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
}

TEST_F(ProfileStore, AReadCreatesTheSectionKeyAndGivesTheDefault) {
    // Nothing is stored at this point, so 7 is the default handed back. The read still leaves the
    // section key behind, which the open below relies on.
    EXPECT_EQ(m_app.GetProfileInt(L"Section", L"Value", 7), 7u);
    UniqueRegKey key;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kSectionPath.c_str(), 0, KEY_READ, key.put()),
              ERROR_SUCCESS);
    EXPECT_EQ(m_app.SectionKeyPath(L"Section"), kSectionPath);
}

TEST_F(ProfileStore, AnyTypeOfAtMostFourBytesReadsAsANumberAndLongerDataGivesTheDefault) {
    const DWORD dword = 5;
    const ULONGLONG qword = 5;
    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        UINT expected;
    };
    // Bytes are taken as stored, lowest first, and missing ones count as zero: {0x01, 0x02} reads
    // as 0x0201, and "1" with its terminator, 31 00 00 00, as 0x31. Empty data is still a value
    // and gives 0, not the default 99.
    const std::vector<Case> cases = {
        {"dword", REG_DWORD, Bytes(&dword, 4), 5},
        {"binary of 2 bytes, the rest zero", REG_BINARY, {0x01, 0x02}, 0x0201},
        {"binary of 0 bytes", REG_BINARY, {}, 0},
        {"binary of 4 bytes", REG_BINARY, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
        {"binary of 5 bytes", REG_BINARY, {1, 2, 3, 4, 5}, 99},
        {"qword", REG_QWORD, Bytes(&qword, 8), 99},
        {"string \"1\" with its terminator", REG_SZ, Bytes(L"1", 4), 0x31},
        {"string \"12\"", REG_SZ, Bytes(L"12", 6), 99},
        {"multi-string", REG_MULTI_SZ, Bytes(L"a\0", 6), 99},
        {"1 MiB", REG_BINARY, std::vector<BYTE>(1 << 20, 0x11), 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same value, so nothing has to be cleaned up between them.
        Store(c.type, c.data);
        EXPECT_EQ(m_app.GetProfileInt(L"Section", L"Value", 99), c.expected);
    }
}

TEST_F(ProfileStore, WritesStoreADword) {
    ASSERT_TRUE(m_app.WriteProfileInt(L"Section", L"Value", -1));
    DWORD type = 0, value = 0, size = sizeof(value);
    // RRF_RT_ANY lets a value of any type through, which leaves the type to the check below.
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, kSectionPath.c_str(), L"Value", RRF_RT_ANY, &type, &value,
                             &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 0xFFFFFFFFu);
    // The -1 comes back as an unsigned number, and the default of 0 would show if the value had
    // not been found.
    EXPECT_EQ(m_app.GetProfileInt(L"Section", L"Value", 0), 0xFFFFFFFFu);
}

// Works on a fixed path under HKEY_LOCAL_MACHINE, so it needs write access there and, unlike the
// profile tests, has no key of its own per process.
TEST(BootMarker, PresentOnlyWithAtMostFourBytesOfData) {
    const wchar_t* path = settings::kFbKeyPath;
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path);
    EXPECT_FALSE(HasFBBootMarker()) << "no key";

    UniqueRegKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                key.put(), nullptr),
              ERROR_SUCCESS);
    EXPECT_FALSE(HasFBBootMarker()) << "no value";

    struct Case {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        bool present;
    };
    // Only the length decides: a string of four bytes and empty data count as present, while a
    // number of eight bytes does not. The 1 MiB case checks that a size far over the buffer is
    // turned down too.
    const Case cases[] = {
        {"dword", REG_DWORD, {1, 0, 0, 0}, true},
        {"string of 4 bytes", REG_SZ, {'1', 0, 0, 0}, true},
        {"empty binary", REG_BINARY, {}, true},
        {"8 bytes", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"1 MiB", REG_BINARY, std::vector<BYTE>(1 << 20, 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::RegSetValueExW(key.get(), settings::kFbBoot, 0, c.type,
                                   c.data.empty() ? nullptr : c.data.data(),
                                   static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        EXPECT_EQ(HasFBBootMarker(), c.present);
    }
    // Closed before the tree is deleted, because Windows keeps a deleted key until its last handle
    // is closed.
    key.reset();
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path);
}

} // namespace
