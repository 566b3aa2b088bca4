#pragma once
// The parts of GDAL the raster reader uses, each held to the program's rules:
// GDAL's messages caught on the calling thread (they become the text of our
// own refusals, never lines of their own on standard error), the options
// that keep GDAL from looking at or writing files beside the raster, and a
// raster dataset handle closed on every path.
#include <gdal.h>

#include <string>

namespace lf::raster {

// While it lives, GDAL's messages on the calling thread are kept instead of
// written, and GDAL neither reads nor writes side-car files (.aux.xml, .ovr,
// a listing of the folder) for the rasters opened on this thread. Every
// thread that calls GDAL makes one of its own: GDAL's error handlers and these
// options belong to a thread.
class GdalThread {
public:
    GdalThread();
    ~GdalThread();
    GdalThread(const GdalThread&) = delete;
    GdalThread& operator=(const GdalThread&) = delete;

    // The text of the last failure GDAL reported since the last clear, or "".
    const std::string& lastFailure() const { return failure_; }
    void clear() { failure_.clear(); }
    // ": " and the last failure, or "" when GDAL said nothing.
    std::string because() const { return failure_.empty() ? std::string() : ": " + failure_; }

private:
    static void CPL_STDCALL caught(CPLErr level, CPLErrorNum number, const char* text);
    std::string failure_;
    std::string savedPam_, savedReaddir_;
    bool hadPam_ = false, hadReaddir_ = false;
};

// A raster dataset opened read-only by the TIFF driver, closed at the end.
// Registers that driver on first use. Empty (get() == nullptr) when GDAL
// cannot open the file; the GdalThread of the calling thread then holds why.
class GdalRaster {
public:
    explicit GdalRaster(const std::string& path);
    ~GdalRaster();
    GdalRaster(const GdalRaster&) = delete;
    GdalRaster& operator=(const GdalRaster&) = delete;
    GDALDatasetH get() const { return ds_; }

private:
    GDALDatasetH ds_ = nullptr;
};

} // namespace lf::raster
