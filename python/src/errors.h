#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "common/run_errors.h"

namespace lf::pymod {

// The errors the module hands to Python, each with the program's own text.

// A defect of an input: a fatal stop of the program (its message lines and
// the unit they went to), or a run-time error about values in memory.
struct InputDefect : std::runtime_error {
    int unit;
    std::vector<std::string> lines;
    std::string file;   // the values in memory named, as "<the DataArray "z">"; else empty
    InputDefect(int u, std::vector<std::string> l, const std::string& text, std::string f = {})
        : std::runtime_error(text), unit(u), lines(std::move(l)), file(std::move(f)) {}
};

// A run-time input or output error about a file: the program's one-line report.
struct FileFault : std::runtime_error {
    int unit;
    std::string file, reason;
    int errnum;   // the system's error number when the file could not be opened, else 0
    FileFault(int u, std::string f, std::string r, const std::string& text, int n = 0)
        : std::runtime_error(text), unit(u), file(std::move(f)), reason(std::move(r)), errnum(n) {}
};

// A trapped floating-point fault: what it was and where the computation was.
struct FloatingPointFault : std::runtime_error {
    int node;             // the node index or point number (from 1); 0 outside the column computation
    double lon, lat;
    FloatingPointFault(int n, double lo, double la, const std::string& text)
        : std::runtime_error(text), node(n), lon(lo), lat(la) {}
};

// Runs f and turns the program's stops and run-time errors into the errors
// above. An IoError about a file becomes a FileFault; one about values in
// memory (aboutValues) an InputDefect.
template <class F>
auto translatingErrors(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const FatalStop& s) {
        throw InputDefect(s.unit, s.lines, describe(s));
    } catch (const IoError& e) {
        if (e.aboutValues)
            throw InputDefect(e.unit, {e.what_}, describe(e), e.file);
        throw FileFault(e.unit, e.file, e.what_, describe(e), e.errnum);
    }
}

} // namespace lf::pymod
