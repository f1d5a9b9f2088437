// The exe's version resource, read back from the file the way Explorer reads it: no app runs.
// CMake passes the project version it should name (PW_EXPECTED_VERSION and its four numbers).
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"

#include <winver.h>  // which WIN32_LEAN_AND_MEAN leaves out of <windows.h>

namespace e2e {
namespace {

class VersionTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string& exe = PanewardenExe();
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeA(exe.c_str(), &ignored);
        ASSERT_NE(size, 0u) << exe << " has no version resource (error " << GetLastError() << ")";
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoA(exe.c_str(), 0, size, block_.data()));
    }

    // The string under StringFileInfo for the language and code page that VarFileInfo names;
    // "<none>" when the resource lacks it.
    std::string Field(const char* name) {
        struct Translation {
            WORD language;
            WORD codePage;
        };
        Translation* translation = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block_.data(), "\\VarFileInfo\\Translation",
                            reinterpret_cast<void**>(&translation), &length) ||
            length < sizeof(Translation)) {
            return "<no translation>";
        }
        char path[128];
        std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s",
                      translation->language, translation->codePage, name);
        char* value = nullptr;
        if (!VerQueryValueA(block_.data(), path, reinterpret_cast<void**>(&value), &length) ||
            value == nullptr) {
            return "<none>";
        }
        return std::string(value);  // the value's length counts its terminating NUL
    }

    std::vector<char> block_;
};

TEST_F(VersionTest, FixedPartIsTheProjectVersion) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Major in the high word of the MS half, minor in its low word; patch and tweak likewise in
    // the LS half.
    const DWORD parts[] = {PW_EXPECTED_VERSION_PARTS};
    const DWORD ms = parts[0] << 16 | parts[1];
    const DWORD ls = parts[2] << 16 | parts[3];
    EXPECT_EQ(fixed->dwFileVersionMS, ms);
    EXPECT_EQ(fixed->dwFileVersionLS, ls);
    EXPECT_EQ(fixed->dwProductVersionMS, ms);
    EXPECT_EQ(fixed->dwProductVersionLS, ls);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST_F(VersionTest, StringsNameTheProduct) {
    const struct {
        const char* name;
        const char* value;
    } fields[] = {
        {"FileDescription", "Panewarden"},
        {"ProductName", "Panewarden"},
        {"FileVersion", PW_EXPECTED_VERSION},
        {"ProductVersion", PW_EXPECTED_VERSION},
        {"LegalCopyright", "Copyright (c) 2026 the Panewarden developers"},
    };
    for (const auto& field : fields) {
        EXPECT_EQ(Field(field.name), field.value) << field.name;
    }
}

}  // namespace
}  // namespace e2e
