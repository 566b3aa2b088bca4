#pragma once
// Running a program as a child of a benchmark, to measure its time and its
// peak memory as a whole process.
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

// Runs argv as a child; returns its exit status and its maximum resident set in bytes.
// With keyboard text, that text is the child's standard input.
inline int runChild(const std::vector<std::string>& argv, long& maxRssBytes, std::string* out = nullptr,
             const std::string& keyboard = "") {
    int pipeFd[2] = {-1, -1};
    if (out && ::pipe(pipeFd) != 0) return -1;
    int inFd[2] = {-1, -1};
    if (!keyboard.empty() && ::pipe(inFd) != 0) return -1;
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (!keyboard.empty()) {
            ::dup2(inFd[0], 0);
            ::close(inFd[0]);
            ::close(inFd[1]);
        }
        if (out) {
            ::dup2(pipeFd[1], 1);
            ::close(pipeFd[0]);
            ::close(pipeFd[1]);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (!keyboard.empty()) {   // a few bytes: the pipe holds them
        ::close(inFd[0]);
        if (::write(inFd[1], keyboard.data(), keyboard.size()) < 0) std::perror("benchmark: keyboard");
        ::close(inFd[1]);
    }
    if (out) {
        ::close(pipeFd[1]);
        char b[4096];
        ssize_t k;
        while ((k = ::read(pipeFd[0], b, sizeof b)) > 0) out->append(b, static_cast<std::size_t>(k));
        ::close(pipeFd[0]);
    }
    int status = 0;
    struct rusage ru {};
    if (::wait4(pid, &status, 0, &ru) < 0) return -1;
    maxRssBytes = ru.ru_maxrss * 1024L;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string selfPath() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

} // namespace bench
