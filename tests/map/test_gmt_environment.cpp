#include "map/gmt_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/temp_folder.h"

namespace lf::map {
namespace {

std::vector<std::string> valuesOf(const std::vector<std::string>& env, const std::string& name) {
    std::vector<std::string> v;
    for (const std::string& s : env)
        if (s.rfind(name + "=", 0) == 0) v.push_back(s.substr(name.size() + 1));
    return v;
}

// Every gmt run, the map program's and the dataset generator's alike, gets
// its own session, temporary and user folders and PWD in its working folder,
// whatever the caller's environment says, and keeps the rest of it.
TEST(GmtEnvironment, SessionFoldersAndPwdAreTheWorkingFolders) {
    sys::TempFolder t;
    const char* pwd = std::getenv("PWD");
    const std::string oldPwd = pwd ? pwd : "";
    ::setenv("GMT_SESSION_NAME", "theirs", 1);
    ::setenv("GMT_USERDIR", "/elsewhere", 1);
    ::setenv("GMT_TMPDIR", "/elsewhere", 1);
    ::setenv("PWD", "/elsewhere", 1);
    ::setenv("LF_TEST_KEPT", "kept", 1);
    const std::string work = t.file("gmt-run-7");
    std::filesystem::create_directory(work);
    const std::vector<std::string> env = gmtEnvironment(work);
    for (const char* n : {"GMT_SESSION_NAME", "GMT_USERDIR", "GMT_TMPDIR", "PWD", "LF_TEST_KEPT"})
        ASSERT_EQ(valuesOf(env, n).size(), 1u) << n;
    EXPECT_EQ(valuesOf(env, "GMT_SESSION_NAME")[0], "gmt-run-7");
    EXPECT_EQ(valuesOf(env, "GMT_TMPDIR")[0], work);
    EXPECT_EQ(valuesOf(env, "GMT_USERDIR")[0], work + "/gmt-user");
    EXPECT_EQ(valuesOf(env, "PWD")[0], work);
    EXPECT_EQ(valuesOf(env, "LF_TEST_KEPT")[0], "kept");
    EXPECT_TRUE(std::filesystem::is_directory(work + "/gmt-user"));
    for (const char* n : {"GMT_SESSION_NAME", "GMT_USERDIR", "GMT_TMPDIR", "LF_TEST_KEPT"}) ::unsetenv(n);
    if (pwd) ::setenv("PWD", oldPwd.c_str(), 1);
}

} // namespace
} // namespace lf::map
