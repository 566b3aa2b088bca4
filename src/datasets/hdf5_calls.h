#pragma once
// Scaffolding for the HDF5 calls of the chunk reader: handles that close
// themselves, and the state every call runs in.
#include <hdf5.h>

#include "sys/held_traps.h"

namespace lf {

// An HDF5 identifier closed by its own close function at the end of scope.
class H5Id {
public:
    using Closer = herr_t (*)(hid_t);
    H5Id(hid_t id, Closer close) : id_(id), close_(close) {}
    ~H5Id() {
        if (id_ >= 0) close_(id_);
    }
    H5Id(const H5Id&) = delete;
    H5Id& operator=(const H5Id&) = delete;
    hid_t get() const { return id_; }
    bool valid() const { return id_ >= 0; }
private:
    hid_t id_;
    Closer close_;
};

// While it lives, the calling thread's floating-point traps are held (the
// library converts and compares values, NaN among them, in ways the run's
// traps would stop) and the library prints no error stack: every failure is
// reported by the caller in its own words. Both are restored at the end.
class Hdf5Calls {
public:
    Hdf5Calls() {
        H5Eget_auto2(H5E_DEFAULT, &func_, &data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    ~Hdf5Calls() {
        H5Eset_auto2(H5E_DEFAULT, func_, data_);
    }
    Hdf5Calls(const Hdf5Calls&) = delete;
    Hdf5Calls& operator=(const Hdf5Calls&) = delete;
private:
    sys::HeldTraps held_;   // first made, last undone
    H5E_auto2_t func_ = nullptr;
    void* data_ = nullptr;
};

} // namespace lf
