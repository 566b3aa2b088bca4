#include <csignal>
#include <cstring>
#include <string>

#include "common/fp_mode.h"
#include "driver/interrupt.h"
#include "driver/run.h"
#include "sys/standard_fds.h"

extern char** environ;

int main(int argc, char** argv) {
    lf::sys::openNullOnClosedStandardFds();
    lf::enableFloatingPointMode();
    lf::installInterruptHandlers();
    std::signal(SIGPIPE, SIG_IGN);   // a closed output is reported as a failed write
    std::signal(SIGXFSZ, SIG_IGN);   // and so is a write beyond the limit on file sizes
    lf::RunEnvironment env;
    for (int i = 1; i < argc; ++i) env.args.emplace_back(argv[i]);
    // Only the FORTn variables name files; nothing else is read from the environment.
    for (char** e = environ; *e; ++e) {
        const char* s = *e;
        if (std::strncmp(s, "FORT", 4) != 0) continue;
        const char* eq = std::strchr(s, '=');
        if (eq == nullptr || eq == s + 4) continue;
        const std::string key(s, eq);
        if (key.find_first_not_of("0123456789", 4) != std::string::npos) continue;
        env.fortVars[key] = eq + 1;
    }
    return lf::runLithfill(std::move(env));
}
