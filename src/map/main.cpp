// lithfill-map: maps of the nodal fields of a filled .feg grid, drawn by gmt.
#include <csignal>
#include <cstdlib>

#include "map/gmt_process.h"
#include "map/map_program.h"
#include "sys/standard_fds.h"

int main(int argc, char** argv) {
    lf::sys::openNullOnClosedStandardFds();
    // An interrupt ends the program between gmt runs, so that its temporary
    // folder is removed; gmt itself sees the interrupt of a terminal too.
    lf::map::takeInterrupts();
    std::signal(SIGPIPE, SIG_IGN);

    lf::map::MapEnvironment env;
    for (int i = 1; i < argc; ++i) env.args.emplace_back(argv[i]);
    const char* path = std::getenv("PATH");
    env.searchPath = path != nullptr ? path : "/usr/bin:/bin";
    if (const char* tmp = std::getenv("TMPDIR"); tmp != nullptr && tmp[0] != '\0') env.tempBase = tmp;
    const int status = lf::map::runMap(env);
    if (const int s = lf::map::interruptSignal(); s != 0) {
        std::signal(s, SIG_DFL);
        std::raise(s);
    }
    return status;
}
