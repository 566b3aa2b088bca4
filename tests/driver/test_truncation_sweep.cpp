// Every input file of a small valid case, cut at every line boundary and at
// every character of its last line, in a whole run of the built program. Each
// cut either runs to completion, with a complete new grid, or ends with the
// program's own report and a non-zero status, leaving no output grid; never a
// crash, a hang or a sanitizer report. A cut that drops a whole line always
// fails: every line of these files is read.
// Labels: e2e
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/faulted_patch.h"
#include "support/test_io.h"
#include "sys/atomic_file.h"

namespace lf::test {
namespace {

namespace fs = std::filesystem;

// More pauses than a run has: a fatal stop's pause must not meet the end of
// the keyboard.
const std::string keyboard(8, '\n');

// The file arguments of a run, then --quiet (no dataset notes or summary: a
// run-time report stands alone on standard error); inputs 1..7 are the
// parameter file, the grid and the five datasets. A patch of 4 x 3 nodes,
// one of them fake: every line of every input is cut.
struct Case {
    FaultedPatchRun run{PatchSize{4, 3, 1}};
    std::vector<std::string> args = run.args();
};

constexpr int unitOfArg[] = {13, 1, 2, 3, 4, 7, 11, 12, 14};

// One run, ended by SIGKILL at the time limit (status -2).
ExeResult timedRun(const std::vector<std::string>& args) {
    RunSetup s;
    s.keyboard = keyboard;
    s.timeLimitSeconds = 60;
    return runExe(args, s);
}

struct Cut {
    std::size_t arg;        // which input is cut
    std::size_t bytes;      // how much of it is kept
    bool dropsALine;        // at least one whole line is gone
    std::string what;       // for the report
    ExeResult outcome;
    std::string output;     // the new grid, when one was left
    bool temporaryLeft = false;
};

std::vector<Cut> cutsOf(std::size_t arg, const std::string& text) {
    std::vector<std::size_t> ends;   // offset just past each line end
    for (std::size_t p = text.find('\n'); p != std::string::npos; p = text.find('\n', p + 1)) ends.push_back(p + 1);
    if (ends.empty() || ends.back() != text.size()) ends.push_back(text.size());
    std::vector<Cut> cuts;
    // Whole lines 0 .. n-1 kept: at least the last line is gone.
    for (std::size_t k = 0; k < ends.size(); ++k)
        cuts.push_back({arg, k == 0 ? 0 : ends[k - 1], true, "first " + std::to_string(k) + " lines", {}, {}, false});
    // Inside the last line, up to the whole line without its line end.
    const std::size_t start = ends.size() > 1 ? ends[ends.size() - 2] : 0;
    std::size_t stop = text.size();
    if (stop > start && text[stop - 1] == '\n') --stop;
    for (std::size_t b = start + 1; b <= stop; ++b)
        cuts.push_back({arg, b, false, std::to_string(b - start) + " characters of the last line", {}, {}, false});
    return cuts;
}

TEST(TruncationSweep, EveryCutOfEveryInputEndsCleanly) {
    Case c;
    const std::string outputName = fs::path(c.args[8]).filename().string();

    // The whole case runs to the end; its grid is the one the cuts are compared with.
    const ExeResult whole = timedRun(c.args);
    ASSERT_EQ(whole.status, 0) << whole.out << whole.err;
    const std::string baseline = readFile(c.args[8]);
    fs::remove(c.args[8]);
    const auto baselineLines = std::count(baseline.begin(), baseline.end(), '\n');

    std::vector<Cut> cuts;
    std::vector<std::string> texts(c.args.size());
    for (std::size_t arg = 1; arg <= 7; ++arg) {
        texts[arg] = readFile(c.args[arg]);
        auto more = cutsOf(arg, texts[arg]);
        cuts.insert(cuts.end(), more.begin(), more.end());
    }

    // Each cut in a directory of its own: the cut file, the log and the output.
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < cuts.size(); i = next++) {
            Cut& k = cuts[i];
            TempDir d;
            auto args = c.args;
            args[0] = d.file("run.log");
            args[8] = d.file(outputName);
            args[k.arg] = d.write("cut", texts[k.arg].substr(0, k.bytes));
            k.outcome = timedRun(args);
            if (fs::exists(args[8])) k.output = readFile(args[8]);
            for (const auto& e : fs::directory_iterator(d.path))
                if (e.path().filename().string().rfind(sys::temporaryPrefix, 0) == 0) k.temporaryLeft = true;
        }
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    for (auto& t : pool) t.join();

    int completed = 0, stopped = 0;
    for (const Cut& k : cuts) {
        const ExeResult& o = k.outcome;
        const int unit = unitOfArg[k.arg];
        const std::string where = "unit " + std::to_string(unit) + " cut to its " + k.what + ": status " +
                                  std::to_string(o.status) + "\n" + o.err;
        EXPECT_FALSE(k.temporaryLeft) << where;
        EXPECT_EQ(o.err.find("Sanitizer"), std::string::npos) << where;
        EXPECT_EQ(o.err.find("runtime error:"), std::string::npos) << where;
        if (o.status == 0) {
            ++completed;
            EXPECT_FALSE(k.dropsALine) << "a run completed over a lost line: " << where;
            // A complete grid of the same records; only values can differ.
            EXPECT_EQ(std::count(k.output.begin(), k.output.end(), '\n'), baselineLines) << where;
            EXPECT_EQ(k.output.substr(0, k.output.find('\n', 81)), baseline.substr(0, baseline.find('\n', 81)))
                << where;
            if (k.bytes + 1 == texts[k.arg].size()) {
                EXPECT_EQ(k.output, baseline) << where;   // only the last line end is gone
            }
            continue;
        }
        ++stopped;
        EXPECT_TRUE(k.output.empty()) << "an output grid was left: " << where;
        if (o.status == 2) {
            // The run-time report names the unit of the cut file.
            EXPECT_EQ(o.err.rfind("lithfill2023: run-time error on unit " + std::to_string(unit) + " ", 0), 0u)
                << where;
        } else {
            // Otherwise a fatal stop: the program's message and the pause end the screen.
            EXPECT_EQ(o.status, 1) << where;
            const std::string tail = "Press [Enter]..\n";
            EXPECT_TRUE(o.out.size() >= tail.size() && o.out.compare(o.out.size() - tail.size(), tail.size(), tail) == 0)
                << where << o.out;
            EXPECT_EQ(o.out.find("Job completed."), std::string::npos) << where;
        }
    }
    EXPECT_EQ(completed + stopped, static_cast<int>(cuts.size()));
    RecordProperty("cuts", static_cast<int>(cuts.size()));
    RecordProperty("completed", completed);
}

} // namespace
} // namespace lf::test
