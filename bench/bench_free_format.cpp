// Throughput of readFreeReals, the bulk reader of the datasets, in bytes of
// text per second, on generated global datasets at 3 minutes of arc (7201 x
// 3601 = 26 million values): whole-metre elevations and heat-flows with four
// decimals, on one thread and on as many as the reader takes. Also the
// general free-format reader on a grid of a million values, for scale. The
// files are generated once in the build directory.
//
// And the number parser alone (std::from_chars with the reader's tests of
// what follows the number and of the value), on the numbers of the five kinds
// of dataset as the generator writes them (a million of each, the tokens
// found first). A hand-written path for short numbers measured here at about
// 1.47 times the speed of from_chars (best of 15 on one core each, 3 cores,
// GCC 12) and was dropped: it was to stay only at 1.5 times or more.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/free_format.h"
#include "datasets/text_bulk_read.h"
#include "datasets/text_read_threads.h"
#include "common/units.h"
#include "datasets/text_numbers.h"
#include "lib/dataset_generator.h"

namespace {

using lf::tools::DatasetKind;

struct Dataset {
    std::string path;
    std::size_t values = 0;
    std::size_t bytes = 0;
};

// The dataset of a kind at a spacing, generated on first use.
const Dataset& dataset(DatasetKind kind, double spacing, const char* name) {
    static std::map<std::string, std::unique_ptr<Dataset>> cached;
    auto& d = cached[name];
    if (!d) {
        d = std::make_unique<Dataset>();
        lf::tools::DatasetRequest r;
        r.kind = kind;
        r.dLon = r.dLat = spacing;
        const std::filesystem::path dir = std::filesystem::path(LF_BINARY_DIR) / "bench-data";
        std::filesystem::create_directories(dir);
        d->path = (dir / name).string();
        if (!std::filesystem::exists(d->path)) lf::tools::writeDataset(d->path, r);
        d->values = static_cast<std::size_t>(lf::tools::datasetRows(r) * lf::tools::datasetColumns(r));
        d->bytes = std::filesystem::file_size(d->path);
    }
    return *d;
}

const Dataset& large(DatasetKind kind) {
    return kind == DatasetKind::Elevation ? dataset(kind, 0.05, "bulk_elevation_3min.grd")
                                          : dataset(kind, 0.05, "bulk_heatflow_3min.grd");
}

// A unit on the file, its two header lines read.
struct Opened {
    lf::Units io;
    lf::InputUnit* u = nullptr;
    explicit Opened(const std::string& path) {
        lf::RunEnvironment env;
        env.fortVars["FORT3"] = path;
        lf::initUnits(io, env);
        u = &lf::inputUnit(io, 3);
        std::string_view line;
        lf::nextLine(*u, line);
        lf::nextLine(*u, line);
    }
    ~Opened() { lf::closeAll(io); }
};

void BM_ReadFreeReals(benchmark::State& state, DatasetKind kind) {
    const Dataset& d = large(kind);
    lf::setBulkReadThreads(static_cast<std::size_t>(state.range(0)));
    std::vector<double> out(d.values);
    for (auto _ : state) {
        Opened f(d.path);
        const lf::BulkReadResult r = lf::readFreeReals(*f.u, out.data(), out.size());
        if (r.status != lf::BulkReadResult::Ok) state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["threads"] = static_cast<double>(lf::bulkReadThreads());
    lf::setBulkReadThreads(0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(d.bytes));
}

// The general reader, value by value, on a grid of a million values.
void BM_ReadFreeGeneral(benchmark::State& state) {
    const Dataset& d = dataset(DatasetKind::Elevation, 0.18, "general_elevation.grd");   // 2001 x 1001
    std::vector<double> out(d.values);
    std::vector<lf::FreeTarget> targets;
    for (double& x : out) targets.emplace_back(x);
    for (auto _ : state) {
        Opened f(d.path);
        lf::readFree(*f.u, targets);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(d.bytes));
}

// The tokens of the values of the five kinds of dataset, in one text.
struct Tokens {
    std::string text;
    std::vector<std::size_t> starts;
};

const Tokens& datasetTokens() {
    static const Tokens t = [] {
        Tokens k;
        for (const DatasetKind kind : {DatasetKind::Elevation, DatasetKind::HeatFlow, DatasetKind::SeafloorAge,
                                       DatasetKind::CrustalThickness, DatasetKind::MantleTravelTime}) {
            lf::tools::DatasetRequest r;
            r.kind = kind;
            r.dLon = r.dLat = 0.25;   // 1441 x 721 values
            const std::string d = lf::tools::datasetText(r);
            std::size_t at = d.find('\n', d.find('\n') + 1) + 1;   // after the two header lines
            const std::size_t base = k.text.size();
            k.text += d.substr(at);
            for (std::size_t i = base; i < k.text.size(); ++i) {
                const bool sep = k.text[i] == ' ' || k.text[i] == '\n';
                if (!sep && (i == base || k.text[i - 1] == ' ' || k.text[i - 1] == '\n')) k.starts.push_back(i);
            }
        }
        return k;
    }();
    return t;
}

void BM_ParseNumbers(benchmark::State& state) {
    const Tokens& t = datasetTokens();
    const char* e = t.text.data() + t.text.size();
    std::size_t bad = 0;
    for (auto _ : state) {
        double sum = 0;
        for (const std::size_t s : t.starts) {
            double v = 0;
            bad += lf::text::plainNumber(t.text.data() + s, e, v) == nullptr;
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    if (bad > 0) state.SkipWithError("a token was not read");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(t.starts.size()));
}

BENCHMARK(BM_ParseNumbers)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ReadFreeReals, elevation, DatasetKind::Elevation)
    ->Arg(1)->Arg(0)->ArgName("threads(0=auto)")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReadFreeReals, heat_flow, DatasetKind::HeatFlow)
    ->Arg(1)->Arg(0)->ArgName("threads(0=auto)")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFreeGeneral)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
