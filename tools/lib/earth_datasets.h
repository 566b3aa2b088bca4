#pragma once
// Earth-like datasets: the land and sea of the Earth, taken from the coastline
// database through the gmt program, with smooth invented values of the right
// kinds and magnitudes on them. The values are not measurements: ridges are a
// few hand-placed lines in the open oceans, seafloor ages their distance over
// a spreading rate, mountain belts, ice plateaus and cratons a few smooth
// shapes near where the real ones lie.
//
// The five datasets agree with one another and with the program's own tables:
// at sea the heat-flow is the built-in heat-flow of the seafloor's age, and the
// mantle dataset (travel-time anomalies or boundary depths) gives the same
// mantle-lithosphere thickness as the built-in thickness at that age, so that
// a node whose age is unknown (near a coast) is served alike by either road.
// Land nodes have elevations above sea level, unknown ages (999) and crust of
// 30 km or more; sea nodes have elevations below sea level, known ages and
// crust thinner than 30 km.
#include <string>
#include <vector>

#include "lib/dataset_generator.h"

namespace lf::tools {

// The land and sea of a request's lattice and what the fields derive from it.
// Index k = row * nLon + column, row 0 the northern one, column 0 the western.
struct EarthSurface {
    double lonMin = 0, dLon = 1, latMax = 0, dLat = 1;
    long nLon = 0, nLat = 0;
    std::vector<unsigned char> land;     // 1 on land (lakes included), 0 at sea
    std::vector<double> coastKm;         // distance to the nearest coast, km: + on land, - at sea
    std::vector<double> continentality;  // 0..1, the share of land within some 500 km
    // The values of the six kinds, as written (rounded to the decimals of their kind).
    std::vector<double> elevation, heatFlow, age, crust, travelTime, boundaryDepth;
};

// Runs gmt (grdlandmask on the request's lattice with the coastlines of the
// low-resolution database, a global 1-degree mask smoothed by grdfilter, and
// grd2xyz to read both as text) in a private temporary folder, which is
// removed afterwards. Throws std::runtime_error, with gmt's own message, when
// gmt cannot be run or does not give the lattice asked for. The request's kind
// does not matter; it needs at least two rows and two columns, positive spacings.
EarthSurface earthSurface(const DatasetRequest& lattice);

// The values of one kind on the surface's lattice, as written, the northern
// row first.
const std::vector<double>& earthValues(DatasetKind kind, const EarthSurface& s);

// The whole file as text; the request's lattice must be the surface's.
std::string earthDatasetText(const DatasetRequest& r, const EarthSurface& s);

// Writes the file; throws std::runtime_error when it cannot be written.
void writeEarthDataset(const std::string& path, const DatasetRequest& r, const EarthSurface& s);

// The five datasets of a run on one lattice, written into dir under the names
// of datasetFileName, with gmt run once.
DatasetSetFiles writeEarthDatasetSet(const std::string& dir, double lonMin, double lonMax, double latMin,
                                     double latMax, double spacing, bool mantleDepths = false);

} // namespace lf::tools
