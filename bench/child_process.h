#pragma once
// Running a program as a child of a benchmark, to measure its time and its
// peak memory as a whole process.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sys/child_process.h"
#include "sys/read_file.h"
#include "sys/temp_folder.h"

namespace bench {

// Runs argv (argv[0] the program) as a child with the benchmark's environment;
// returns its exit status (-1 when it did not exit, or did not start) and its
// maximum resident set in bytes. With out, the child's standard output is
// kept there; with keyboard text, that text is the child's standard input.
inline int runChild(const std::vector<std::string>& argv, long& maxRssBytes, std::string* out = nullptr,
                    const std::string& keyboard = "") {
    const lf::sys::TempFolder folder("", "lf-bench-");
    lf::sys::ChildRun run;
    run.program = argv.at(0);
    run.args = argv;
    run.environment = lf::sys::currentEnvironment();
    if (!keyboard.empty()) {
        run.stdinFile = folder.file("keyboard.txt");
        std::ofstream(run.stdinFile, std::ios::binary) << keyboard;
    }
    if (out) run.stdoutFile = folder.file("stdout.txt");
    const lf::sys::ChildEnd end = lf::sys::runChild(run);
    if (out) *out = lf::sys::readWholeFileOrEmpty(run.stdoutFile);
    maxRssBytes = end.maxRssBytes;
    return end.how == lf::sys::ChildEnd::How::Exited ? end.code : -1;
}

inline std::string selfPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

} // namespace bench
