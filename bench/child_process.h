#pragma once
// Running a program as a child of a benchmark, to measure its time and its
// peak memory as a whole process.
#include <chrono>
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

// One run of a child: its exit status, its wall time and its peak resident set.
struct Measured {
    int status = -1;
    double seconds = 0;
    double mb = 0;   // peak resident set, MB
};

inline Measured measure(const std::vector<std::string>& argv, const std::string& keyboard = "",
                        std::string* out = nullptr) {
    Measured m;
    long rss = 0;
    const auto t0 = std::chrono::steady_clock::now();
    m.status = runChild(argv, rss, out, keyboard);
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    m.mb = static_cast<double>(rss) / 1e6;
    return m;
}

inline std::string selfPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

} // namespace bench
