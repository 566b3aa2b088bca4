// The one pass of the dataset notes over a large dataset, for each way the
// values can be held, against the pass that finds the mantle dataset's kind
// (the yardstick: a plain range scan).
//
//   bench_dataset_notes [--repeat N]
//
// The dataset is a global grid at 2 minutes of arc (10801 x 5401 values) of
// the generator's elevations, filled in memory; no file is read.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "datasets/dataset_notes.h"
#include "datasets/mantle_kind.h"
#include "datasets/text_dataset_reader.h"
#include "lib/dataset_generator.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

lf::DataGrid elevationGrid(lf::ValueType type) {
    lf::DataGrid g;
    g.nLon = 10801;
    g.nLat = 5401;
    g.unit = 3;
    g.values = lf::zeroedDataValues(type, g.count());
    const double d = 1.0 / 30.0;
    for (int i = 0; i < g.nLat; ++i)
        for (int j = 0; j < g.nLon; ++j) {
            const double v = lf::tools::datasetValue(lf::tools::DatasetKind::Elevation, -180 + j * d, 90 - i * d);
            const std::size_t k = g.indexOf(i + 1, j + 1);
            switch (type) {
            case lf::ValueType::Float64: g.values.float64()[k] = v; break;
            case lf::ValueType::Float32: g.values.float32()[k] = static_cast<float>(v); break;
            case lf::ValueType::Int16: g.values.int16()[k] = static_cast<std::int16_t>(v); break;
            }
        }
    return g;
}

} // namespace

int main(int argc, char** argv) {
    int repeat = 5;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
    const std::pair<lf::ValueType, const char*> types[] = {
        {lf::ValueType::Float64, "double"}, {lf::ValueType::Float32, "float"}, {lf::ValueType::Int16, "int16"}};
    for (const auto& [type, name] : types) {
        const lf::DataGrid g = elevationGrid(type);
        double best = 1e30, bestKind = 1e30;
        std::size_t sink = 0;
        for (int r = 0; r < repeat; ++r) {
            auto t0 = Clock::now();
            const lf::DatasetSummary s = lf::summarizeDataset(g, lf::DatasetRole::Elevation);
            auto t1 = Clock::now();
            sink += s.present + s.checks.size();
            sink += static_cast<std::size_t>(lf::mantleKindNumber(lf::mantleGridKindOf(g)));
            auto t2 = Clock::now();
            best = std::min(best, seconds(t0, t1));
            bestKind = std::min(bestKind, seconds(t1, t2));
        }
        std::printf("%-6s %zu values: notes pass %.3f s (%.2f ns/value), kind pass %.3f s (%.2f ns/value) [%zu]\n",
                    name, g.count(), best, 1e9 * best / static_cast<double>(g.count()), bestKind,
                    1e9 * bestKind / static_cast<double>(g.count()), sink % 10);
    }
}
