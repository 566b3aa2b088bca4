// readNumberLine and splitLRNumber on arbitrary lines. The first line of an
// input gives n, the count of numbers wanted (1..99); the rest is the file,
// read line by line until the reader stops. Each line is also split as an
// element record.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_io.h"
#include "common/stop.h"
#include "grid/number_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const lf::fuzz::ProgramFloatingPointMode mode;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = all.find('\n');
    const std::string head(nl == std::string_view::npos ? all.substr(0, 0) : all.substr(0, std::min<std::size_t>(nl, 8)));
    const std::string_view file = nl == std::string_view::npos ? all : all.substr(nl + 1);
    int n = std::atoi(head.c_str());
    if (n < 1 || n > 99) n = 5;

    {
        lf::fuzz::FuzzIo f;
        f.input(2, file);
        lf::fuzz::completes([&] {
            for (int line = 0; line < 64; ++line) {
                double values[99];
                for (double& v : values) v = 0.0;
                lf::readNumberLine(lf::inputUnit(f.io, 2), {f.io, 6}, n, values);
                for (int k = 0; k < n; ++k) lf::fuzz::requireFinite(values[k], "a number of a number line");
            }
        });
    }

    lf::InputUnit names;
    names.unit = 2;
    names.path = "element records";
    std::size_t i = 0;
    while (i <= file.size()) {
        const std::size_t j = file.find('\n', i);
        const std::size_t e = j == std::string_view::npos ? file.size() : j;
        std::string record(file.substr(i, std::min<std::size_t>(e - i, 80)));
        record.resize(80, ' ');
        int lr = -1;
        std::string shortLine;
        const bool split = lf::fuzz::completes([&] { lf::splitLRNumber(record, lr, shortLine, names); });
        if (split) {
            // The short record is the record before the first "LR", padded to 80.
            const std::size_t at = record.find("LR");
            std::string expect = record.substr(0, at == std::string::npos ? 80 : at);
            expect.resize(80, ' ');
            if (shortLine != expect) lf::fuzz::finding("splitLRNumber cuts the record in the wrong place");
            if (at == std::string::npos && lr != 0) lf::fuzz::finding("an LR number without the letters");
        }
        if (j == std::string_view::npos) break;
        i = j + 1;
    }
    return 0;
}
