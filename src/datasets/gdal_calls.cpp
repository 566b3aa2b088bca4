#include "datasets/gdal_calls.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_frmts.h>

#include <mutex>

namespace lf::raster {

namespace {

// A thread-local option set for the life of a GdalThread; what it was is
// given back at the end.
void setOption(const char* key, const char* value, std::string& saved, bool& had) {
    const char* old = CPLGetThreadLocalConfigOption(key, nullptr);
    had = old != nullptr;
    if (had) saved = old;
    CPLSetThreadLocalConfigOption(key, value);
}

void restoreOption(const char* key, const std::string& saved, bool had) {
    CPLSetThreadLocalConfigOption(key, had ? saved.c_str() : nullptr);
}

} // namespace

GdalThread::GdalThread() {
    CPLPushErrorHandlerEx(&GdalThread::caught, this);
    // No side-car file is read or written: the values are the file's own,
    // and nothing is left beside a user's input.
    setOption("GDAL_PAM_ENABLED", "NO", savedPam_, hadPam_);
    setOption("GDAL_DISABLE_READDIR_ON_OPEN", "EMPTY_DIR", savedReaddir_, hadReaddir_);
}

GdalThread::~GdalThread() {
    restoreOption("GDAL_DISABLE_READDIR_ON_OPEN", savedReaddir_, hadReaddir_);
    restoreOption("GDAL_PAM_ENABLED", savedPam_, hadPam_);
    CPLPopErrorHandler();
}

void CPL_STDCALL GdalThread::caught(CPLErr level, CPLErrorNum, const char* text) {
    if (level != CE_Failure && level != CE_Fatal) return;   // warnings and debug output are dropped
    auto* self = static_cast<GdalThread*>(CPLGetErrorHandlerUserData());
    if (self != nullptr) self->failure_ = text != nullptr ? text : "";
}

GdalRaster::GdalRaster(const std::string& path) {
    static std::once_flag registered;
    std::call_once(registered, [] { GDALRegister_GTiff(); });
    const char* const drivers[] = {"GTiff", nullptr};
    ds_ = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, drivers, nullptr, nullptr);
}

GdalRaster::~GdalRaster() {
    if (ds_ != nullptr) GDALClose(ds_);
}

} // namespace lf::raster
