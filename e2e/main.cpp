// The e2e driver: pw_e2e.exe [GoogleTest flags] <path of panewarden.exe>
#include "e2e/harness.h"

#include <cstdio>

namespace {

// Each test ends with no process of ours left and no window thread of ours alive, passed or not.
class CleanUp : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override { e2e::CleanUpAfterTest(); }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) e2e::SetPanewardenExe(argv[1]);
    const std::string& exe = e2e::PanewardenExe();
    if (exe.empty() || GetFileAttributesA(exe.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "usage: pw_e2e [gtest flags] <panewarden.exe> (or set PW_EXE); got \"%s\"\n",
                     exe.c_str());
        return 2;
    }
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanUp);
    return RUN_ALL_TESTS();
}
