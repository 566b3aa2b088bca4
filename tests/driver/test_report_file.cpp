// The report file as the user may name it: a regular file replaced whole at
// the start and at the end, a FIFO written once at the end, and a start that
// fails leaving an earlier report as it was.
// Labels: e2e
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "support/small_case.h"
#include "support/test_io.h"
#include "sys/atomic_file.h"
#include "sys/read_file.h"

namespace lf::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::vector<std::string> withReport(const SmallCase& c, const std::string& report) {
    std::vector<std::string> a = {"--batch", "--report", report};
    for (const auto& s : c.args()) a.push_back(s);
    return a;
}

TEST(ReportFile, AFifoGetsOneReportAtTheEndAndTheRunEnds) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string fifo = dir.file("report.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { sys::readWholeFile(fifo, got); });   // until its first writer closes it
    RunSetup s;
    s.timeLimitSeconds = 60;
    const ExeResult r = runExe(withReport(c, fifo), s);
    if (r.status == -2) {
        // The run waits on the FIFO for ever: give the reader its end.
        std::string why;
        sys::replaceFile(fifo, "", why);
    }
    reader.join();
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(got);   // one document, and only one
    EXPECT_TRUE(j["completed"].get<bool>());
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(ReportFile, AReportThatCannotBeBegunLeavesTheEarlierOneAndNoTemporary) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string report = dir.write("report.json", "{\"an earlier report\": true}\n");
    RunSetup s;
    s.fileSizeLimit = 160;   // less than the placeholder, room for the start of standard error
    const ExeResult r = runExe(withReport(c, report), s);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("lithfill2023: run-time error (file \"" + report + "\"): cannot create the report file", 0),
              0u)
        << r.err;
    EXPECT_EQ(readFile(report), "{\"an earlier report\": true}\n");
    EXPECT_EQ(temporariesIn(dir.path), 0);
    EXPECT_FALSE(fs::exists(c.log));
}

TEST(ReportFile, ARegularReportIsReplacedWholeAndKeepsItsLinkAndMode) {
    TempDir dir;
    const SmallCase c = writeSmallCase(dir);
    const std::string real = dir.write("real.json", "{}\n");
    ::chmod(real.c_str(), 0600);
    const std::string link = dir.file("report.json");
    fs::create_symlink(real, link);
    const ExeResult r = runExe(withReport(c, link), RunSetup{});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(json::parse(readFile(real))["completed"].get<bool>());
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(temporariesIn(dir.path), 0);
}

} // namespace
} // namespace lf::test
