#pragma once
// Running a program as a child of a benchmark, to measure its time and its
// peak memory as a whole process.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sys/child_process.h"

namespace bench {

// Runs argv (argv[0] the program) as a child with the benchmark's environment;
// returns its exit status (-1 when it did not exit, or did not start) and its
// maximum resident set in bytes. With out, the child's standard output is
// kept there; with keyboard text, that text is the child's standard input.
inline int runChild(const std::vector<std::string>& argv, long& maxRssBytes, std::string* out = nullptr,
                    const std::string& keyboard = "") {
    std::string folder = (std::filesystem::temp_directory_path() / "lf-bench-XXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) return -1;
    lf::sys::ChildRun run;
    run.program = argv.at(0);
    run.args = argv;
    run.environment = lf::sys::currentEnvironment();
    if (!keyboard.empty()) {
        run.stdinFile = folder + "/keyboard.txt";
        std::ofstream(run.stdinFile, std::ios::binary) << keyboard;
    }
    if (out) run.stdoutFile = folder + "/stdout.txt";
    const lf::sys::ChildEnd end = lf::sys::runChild(run);
    if (out) {
        std::ifstream in(run.stdoutFile, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        *out = s.str();
    }
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    maxRssBytes = end.maxRssBytes;
    return end.how == lf::sys::ChildEnd::How::Exited ? end.code : -1;
}

inline std::string selfPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

} // namespace bench
