#pragma once
// Support for tests that run readers or whole scenarios in-process, with the
// keyboard fed from a string and the screen captured in a file.
#include <filesystem>
#include <map>
#include <sys/resource.h>
#include <string>
#include <vector>

#include "common/units.h"
#include "sys/temp_folder.h"

namespace lf::test {

// A fresh temporary directory, removed with everything in it at the end.
struct TempDir {
private:
    sys::TempFolder folder_{"", "lf-test-"};
public:
    std::filesystem::path path{folder_.path};
    TempDir() = default;
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Writes a file in the directory and returns its full path.
    std::string write(const std::string& name, const std::string& contents) const;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

std::string readFile(const std::string& path);

// How many temporaries of the atomic output file stand in the folder.
int temporariesIn(const std::filesystem::path& dir);

// A Units of its own: keyboard input from a string, the screen captured.
// fortVars and args as for a real run (paths are used as given).
struct TestIo {
    TempDir dir;
    Units io;
    explicit TestIo(const std::string& keyboard = "",
                    std::map<std::string, std::string> fortVars = {},
                    std::vector<std::string> args = {});
    ~TestIo();
    // Everything written to the screen so far (unit 6 included unless FORT6 is set).
    std::string screen();
    // Connects input unit n to a file holding contents (sets FORTn before first use).
    void input(int unit, const std::string& contents);
    // Connects output unit n to a file in the directory; returns its path.
    std::string output(int unit, const std::string& name);
private:
    int inFd_ = -1, outFd_ = -1;
    std::string outPath_;
};

// How a built program is run: what its keyboard holds, where its screen
// goes, and the limits it runs under. The environment is the test's own
// without its FORTn variables, plus env; or env alone.
struct RunSetup {
    std::string program;           // empty: lithfill2023
    std::map<std::string, std::string> env;
    bool envAlone = false;         // the environment is env and nothing else
    std::string keyboard;          // standard input
    std::string workDir;           // empty: the test's own working directory
    bool closeKeyboard = false;    // standard input closed from the start (keyboard unused)
    std::string screen;            // not empty: standard output goes to this file and is not captured
    rlim_t fileSizeLimit = RLIM_INFINITY;   // on every file the program writes (SIGXFSZ at its default)
    int timeLimitSeconds = 0;      // > 0: the program is killed at the limit and the status is -2
};

// Runs the built program with the arguments; returns its exit status (128 +
// the signal when a signal ended it; -1 when it could not be started, err then
// saying why), standard output and standard error.
// Safe to call from several threads at once.
struct ExeResult {
    int status = -1;
    std::string out, err;
};
ExeResult runExe(const std::vector<std::string>& args, const RunSetup& setup);

// The same with environment additions, keyboard text and working directory only.
inline ExeResult runExe(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                        const std::string& keyboard, const std::string& workDir = "") {
    RunSetup s;
    s.env = env;
    s.keyboard = keyboard;
    s.workDir = workDir;
    return runExe(args, s);
}

} // namespace lf::test
