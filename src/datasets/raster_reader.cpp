#include "datasets/raster_reader.h"

#include <gdal.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "common/quoted_text.h"
#include "common/run_errors.h"
#include "datasets/dataset_notes.h"
#include "datasets/gdal_calls.h"
#include "datasets/lattice_values.h"
#include "datasets/raster_blocks.h"
#include "datasets/sampled_corners.h"
#include "datasets/shortest_number.h"
#include "sys/float_bits.h"
#include "sys/held_traps.h"

namespace lf {

namespace {

using raster::GdalRaster;
using raster::GdalThread;
using raster::RasterBlocks;

struct Refuser {
    int unit;
    const std::string& path;
    [[noreturn]] void operator()(const std::string& what) const { throw IoError(unit, path, what); }
};

// The coordinate system's name and authority code, as a refusal shows it.
std::string nameOf(OGRSpatialReferenceH srs) {
    const char* name = OSRGetName(srs);
    std::string s = quote(name != nullptr && *name != '\0' ? name : "unnamed");
    const char* authority = OSRGetAuthorityName(srs, nullptr);
    const char* code = OSRGetAuthorityCode(srs, nullptr);
    if (authority != nullptr && code != nullptr) s += std::string(" (") + authority + ":" + code + ")";
    return s;
}

// The declared coordinate system must be geographic longitude and latitude
// in degrees; the refusal names it.
void checkCoordinateSystem(const Refuser& refuse, OGRSpatialReferenceH srs) {
    if (!OSRIsGeographic(srs)) {
        const char* what = OSRIsProjected(srs) ? "the projected coordinate system " : "the coordinate system ";
        refuse("the GeoTIFF is in " + std::string(what) + nameOf(srs) +
               ", not in geographic longitude and latitude: warp it first (gdalwarp -t_srs EPSG:4326)");
    }
    char* unitName = nullptr;
    const double radians = OSRGetAngularUnits(srs, &unitName);
    const double degree = 0.017453292519943295;
    if (!sys::isFinite(radians) || !(std::fabs(radians - degree) <= 1e-9 * degree))
        refuse("the GeoTIFF's coordinate system " + nameOf(srs) + " measures its angles in " +
               quote(unitName != nullptr ? unitName : "unknown units") + ", not in degrees");
}

// The raster's coordinate system, or null where it declares none. A GeoTIFF
// whose geographic keys say only how its values are registered (as
// gdal_translate writes for AREA_OR_POINT=Point) comes from GDAL as an
// engineering system in "unknown" units: that declares none either.
OGRSpatialReferenceH declaredSystem(GDALDatasetH ds) {
    const OGRSpatialReferenceH srs = GDALGetSpatialRef(ds);
    if (srs == nullptr || !OSRIsLocal(srs)) return srs;
    char* unit = nullptr;
    OSRGetLinearUnits(srs, &unit);
    return unit != nullptr && std::strcmp(unit, "unknown") == 0 ? nullptr : srs;
}

// A raster that declares no coordinate system is taken as longitude and
// latitude when the centres of its cells lie within the degrees of the globe
// (as when it was converted from a netCDF grid on lon and lat coordinates,
// which declares none).
bool centresAreDegrees(const Spacing& lat, const Spacing& lon) {
    const double slack = 1e-9;
    return std::fabs(lat.first) <= 90 + slack && std::fabs(lat.last) <= 90 + slack &&
           std::fabs(lon.first) <= 360 + slack && std::fabs(lon.last) <= 360 + slack;
}

[[noreturn]] void refuseNoCoordinateSystem(const Refuser& refuse, const std::string& extent) {
    refuse("the GeoTIFF declares no coordinate system, and the centres of its cells (" + extent +
           ") are not degrees of longitude and latitude: a projected raster? (give it its coordinate system and "
           "warp it to EPSG:4326 with gdalwarp first)");
}

// The spacing of the cells' centres along one axis of n cells from the
// geotransform's origin and step: the first centre half a step in.
Spacing centresOf(double origin, double step, std::size_t n) {
    Spacing s;
    s.step = step;
    s.first = origin + 0.5 * step;
    s.last = s.first + static_cast<double>(n - 1) * step;
    return s;
}

// The stored type of band 1 and the type the grid holds it in.
ElementType elementOf(const Refuser& refuse, GDALRasterBandH band) {
    const GDALDataType t = GDALGetRasterDataType(band);
    const auto size = static_cast<std::size_t>(GDALGetDataTypeSizeBytes(t));
    if (GDALDataTypeIsComplex(t)) refuse("band 1 of the GeoTIFF holds complex numbers, not values of a field");
    if (GDALDataTypeIsFloating(t)) return {ElementKind::Float, size};
    if (!GDALDataTypeIsInteger(t) || (size != 1 && size != 2 && size != 4 && size != 8))
        refuse(std::string("band 1 of the GeoTIFF holds values of type ") + GDALGetDataTypeName(t) +
               ", which the program cannot use");
    bool isSigned = GDALDataTypeIsSigned(t) != 0;
    if (t == GDT_Byte) {
        const char* pixel = GDALGetMetadataItem(band, "PIXELTYPE", "IMAGE_STRUCTURE");
        isSigned = pixel != nullptr && std::strcmp(pixel, "SIGNEDBYTE") == 0;
    }
    return {isSigned ? ElementKind::Signed : ElementKind::Unsigned, size};
}

// The unpacking of band 1 by its scale and offset, its nodata value, and the
// narrowest type that holds its values exactly: the rules of a netCDF
// variable's scale_factor, add_offset and _FillValue.
Unpacking unpackingOf(const Refuser& refuse, GDALRasterBandH band, const ElementType& e) {
    Unpacking u;
    int has = 0;
    const double scale = GDALGetRasterScale(band, &has);
    if (has) u.scale = scale;
    const double offset = GDALGetRasterOffset(band, &has);
    if (has) u.offset = offset;
    for (const auto& [what, v] : {std::pair{"scale", u.scale}, std::pair{"offset", u.offset}})
        if (!sys::isFinite(v) || !(std::fabs(v) <= 1e300))
            refuse("the " + std::string(what) + " of band 1 of the GeoTIFF is too large, or not a number, to unpack values with");
    if (u.scale == 0.0) refuse("the scale of band 1 of the GeoTIFF is 0, which would make every value the same");
    u.packed = u.scale != 1.0 || u.offset != 0.0;
    const double nodata = GDALGetRasterNoDataValue(band, &has);
    if (has && sys::isFinite(nodata)) u.fills.push_back(nodata);   // a NaN is missing anyway
    const bool small = e.kind != ElementKind::Float && (e.size == 1 || (e.size == 2 && e.kind == ElementKind::Signed));
    u.type = small                                                  ? ValueType::Int16
             : e.kind == ElementKind::Float && e.size == 4 && !u.packed ? ValueType::Float32
                                                                     : ValueType::Float64;
    return u;
}

// The most a block of the file's bytes can decode to, for each way the
// blocks may be compressed: deflate inflates 1032 times at most, LZW's 12-bit
// codes stand for at most 4096 bytes each, PackBits repeats a byte 128 times
// in 2; any other is given a bound none of them reaches.
std::uint64_t mostDecodedPerByte(const char* compression) {
    const std::string c = compression != nullptr ? compression : "NONE";
    if (c == "NONE") return 1;
    if (c == "DEFLATE" || c == "ADOBE_DEFLATE") return 1032;
    if (c == "LZW") return 2731;
    if (c == "PACKBITS") return 64;
    return 1u << 16;
}

} // namespace

DataGrid readRasterDataGrid(int unit, const std::string& path, const std::vector<SamplePoint>* points,
                            ValueSummary* summary) {
    const Refuser refuse{unit, path};
    RasterBlocks b;
    b.unit = unit;
    b.path = path;
    DataGrid g;
    g.unit = unit;
    g.file = path;
    g.fileKind = DataFileKind::GeoTiff;
    g.variable = "band 1";
    Layout l;
    Unpacking u;
    {
        sys::HeldTraps held;
        GdalThread thread;
        const GdalRaster raster(path);
        GDALDatasetH ds = raster.get();
        if (ds == nullptr) refuse("cannot open the GeoTIFF" + thread.because());
        GDALRasterBandH band = GDALGetRasterCount(ds) >= 1 ? GDALGetRasterBand(ds, 1) : nullptr;
        if (band == nullptr) refuse("the GeoTIFF holds no raster band");
        b.cols = static_cast<std::size_t>(GDALGetRasterXSize(ds));
        b.rows = static_cast<std::size_t>(GDALGetRasterYSize(ds));
        if (const std::string why = latticeSizeRefusal(b.rows, b.cols, "band 1 of the GeoTIFF"); !why.empty())
            refuse(why);

        double gt[6] = {0, 1, 0, 0, 0, 1};
        if (GDALGetGeoTransform(ds, gt) != CE_None)
            refuse("the GeoTIFF has no geotransform: where its values stand is not known");
        for (const double v : gt)
            if (!sys::isFinite(v)) refuse("the geotransform of the GeoTIFF holds a term that is not finite");
        if (gt[2] != 0.0 || gt[4] != 0.0)
            refuse("the geotransform of the GeoTIFF is rotated or sheared (its terms " + shortestNumber(gt[2]) + " and " +
                   shortestNumber(gt[4]) +
                   " are not 0): its rows do not follow latitudes (warp it to EPSG:4326 with gdalwarp first)");
        if (gt[1] == 0.0 || gt[5] == 0.0) refuse("the geotransform of the GeoTIFF gives its cells no size");
        const OGRSpatialReferenceH srs = declaredSystem(ds);
        if (srs != nullptr) checkCoordinateSystem(refuse, srs);
        for (const double v : gt)
            if (!(std::fabs(v) <= 1e4)) {
                if (srs == nullptr)
                    refuseNoCoordinateSystem(refuse, "its geotransform holds " + shortestNumber(v));
                refuse("the geotransform of the GeoTIFF holds " + shortestNumber(v) + ", not a number of degrees");
            }
        const Spacing lon = centresOf(gt[0], gt[1], b.cols), lat = centresOf(gt[3], gt[5], b.rows);
        if (srs == nullptr && !centresAreDegrees(lat, lon))
            refuseNoCoordinateSystem(refuse, "longitudes " + shortestNumber(lon.first) + " to " + shortestNumber(lon.last) +
                                                 ", latitudes " + shortestNumber(lat.first) + " to " +
                                                 shortestNumber(lat.last));
        for (const double v : {lon.first, lon.last, lat.first, lat.last})
            if (!(std::fabs(v) <= 1e4))
                refuse("the cells of the GeoTIFF reach " + shortestNumber(v) + ", beyond any number of degrees");
        l = layoutOf(lat, lon, b.rows, b.cols);
        placeNodes(l, g);
        const char* area = GDALGetMetadataItem(ds, "AREA_OR_POINT", nullptr);
        g.registration = area != nullptr && std::strcmp(area, "Point") == 0 ? "gridline" : "pixel";

        b.element = elementOf(refuse, band);
        u = unpackingOf(refuse, band, b.element);
        int bx = 0, by = 0;
        GDALGetBlockSize(band, &bx, &by);
        if (bx < 1 || by < 1) refuse("the GeoTIFF gives its blocks no size");
        // A block has its full size in memory even where it overhangs the
        // raster's edge: that is how GDAL hands over an edge block.
        b.blockCols = static_cast<std::size_t>(bx);
        b.blockRows = static_cast<std::size_t>(by);
        const char* compression = GDALGetMetadataItem(ds, "COMPRESSION", "IMAGE_STRUCTURE");
        b.compressed = compression != nullptr && std::strcmp(compression, "NONE") != 0;

        // The sizes held against the file's own: a block, and for a read of
        // the whole band every value, must be what the file's bytes can
        // decode to, before any memory is taken for them.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) refuse("cannot read the size of the GeoTIFF");
        b.fileSize = static_cast<std::uint64_t>(st.st_size);
        const std::uint64_t most = mostDecodedPerByte(compression);
        std::uint64_t mostBytes = 0;
        if (__builtin_mul_overflow(b.fileSize, most, &mostBytes)) mostBytes = UINT64_MAX;
        const std::uint64_t blockBytes = static_cast<std::uint64_t>(b.blockCols) * b.blockRows * b.element.size;
        if (blockBytes > mostBytes)
            refuse("the GeoTIFF declares blocks of " + std::to_string(b.blockCols) + " x " + std::to_string(b.blockRows) +
                   " values (" + std::to_string(blockBytes) + " bytes), more than its " + std::to_string(b.fileSize) +
                   " bytes can hold" + (most > 1 ? " even compressed" : ""));
        const std::uint64_t allBytes = static_cast<std::uint64_t>(b.cols) * b.rows * b.element.size;
        if (!points && allBytes > mostBytes)
            refuse("band 1 of the GeoTIFF declares " + std::to_string(b.cols) + " x " + std::to_string(b.rows) +
                   " values (" + std::to_string(allBytes) + " bytes), more than the file's " +
                   std::to_string(b.fileSize) + " bytes can hold" + (most > 1 ? " even compressed" : ""));
    }
    if (points)
        raster::readRasterInPart(b, l, u, sampledCorners(g, *points), g);
    else
        raster::readRasterWhole(b, l, u, g);
    if (summary) *summary = summarizeValues(g, summary->cuts);
    return g;
}

} // namespace lf
