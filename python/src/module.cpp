// The compiled part of the lithfill package: the program's readers, its run
// and its column model over numpy arrays. The package's __init__ adds the
// dataset adapter (paths, xarray, numpy) and the documented entry points.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "column/column_flag_table.h"
#include "common/capacities.h"
#include "common/fp_mode.h"
#include "common/nodal_field_table.h"
#include "common/stop.h"
#include "common/unit_numbers.h"
#include "datasets/dataset_table.h"
#include "datasets/lattice_values.h"
#include "driver/run_pieces.h"
#include "driver/version.h"
#include "errors.h"
#include "fill.h"
#include "grid_arrays.h"
#include "grid/grid_reader.h"
#include "grid/grid_writer.h"
#include "lattice_grid.h"
#include "map/map_geometry.h"
#include "pickling.h"
#include "sample.h"
#include "quiet_units.h"
#include "sys/stop_request.h"
#include "sys/worker_pool.h"
#include "trapped.h"

namespace py = pybind11;
using namespace lf;
using namespace lf::pymod;

namespace {

using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The Python classes of the module's errors, made once.
py::object inputErrorType, fileErrorType, fileNotFoundType, faultType;

// Text the program holds as bytes (a title read from a file, a message that
// quotes a file's bytes or names a file) as a str: UTF-8, with every byte that
// does not decode (a title in Latin-1, a title cut inside a character) taken by
// the "surrogateescape" error handler, as Python decodes file names, so that
// text.encode("utf-8", "surrogateescape") gives the bytes back.
py::str textOf(std::string_view s) {
    // A byte that does not decode becomes a lone surrogate: the Latin-1 byte 0xE9 gives U+DCE9,
    // which encodes back to 0xE9. The call returns a new reference, so the result is stolen below
    // rather than borrowed; borrowing would leak one string for each text.
    PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "surrogateescape");
    if (o == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(o);
}

// Builds Python objects, so the caller must hold the interpreter's lock. Each line is decoded by
// itself, so a character cut at the end of one record does not disturb the next.
py::list textsOf(const std::vector<std::string>& lines) {
    py::list l;
    for (const std::string& s : lines) l.append(textOf(s));
    return l;
}

// The query of a long read: whether the interpreter has taken a signal whose
// handler raised (PyErr_CheckSignals runs the handlers; the exception stays
// set on this thread for the caller to raise).
bool pythonSignalPending(void*) {
    // The readers call this while _fill has released the interpreter's lock, so it has to be taken
    // again for the length of the check.
    const py::gil_scoped_acquire locked;
    // A nonzero result leaves the handler's exception pending. The catch of StopRequested in _fill
    // picks it up from there, so nothing in between may clear it. Python runs signal handlers in
    // its main thread alone; in another thread the check finds nothing to do.
    return PyErr_CheckSignals() != 0;
}

// A path from Python: a NUL in it would cut the name the system sees, so it
// is refused as open() refuses it.
const std::string& checkedPath(const std::string& path) {
    // This is also called with the interpreter's lock released, from readGridRecord and
    // readParameters. That works because py::value_error is a plain C++ exception, which becomes a
    // Python one after the lock is held again. The string returned is the argument itself, so it
    // lives no longer than the argument does.
    if (path.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return path;
}

// A path argument (str, bytes or os.PathLike) as the bytes the system takes,
// by the interpreter's own conversion: a NUL in it is a ValueError, as open() has it.
std::string pathOf(const py::object& path) {
    // On success the converter stores a new reference to a bytes object, which the steal below
    // releases once its contents are copied. On failure it returns 0 with the Python error already
    // set, and error_already_set carries that error on.
    PyObject* bytes = nullptr;
    if (PyUnicode_FSConverter(path.ptr(), &bytes) == 0) throw py::error_already_set();
    return std::string(py::reinterpret_steal<py::bytes>(bytes));
}

// Leaves a Python exception pending without throwing a C++ one, which is what an exception
// translator has to do. The instance is built first and given its attributes, and then set as the
// current error, so a handler in Python finds them all in place. The interpreter's lock must be
// held.
void raise(const py::object& type, const std::string& text,
           std::initializer_list<std::pair<const char*, py::object>> attrs) {
    py::object e = type(textOf(text));
    for (const auto& [name, value] : attrs) e.attr(name) = value;
    PyErr_SetObject(type.ptr(), e.ptr());
}

// The arrays a grid or a result hands out are read-only: an edit in place
// raises instead of being lost on the next access (values that are computed
// are fresh copies; .copy() gives an array to edit).
template <class A>
A readOnly(A a) {
    // The parameter is a second handle to the same numpy array, not a copy of its data, so the
    // flag cleared here holds for every other handle to that array too.
    a.attr("setflags")(py::arg("write") = false);
    return a;
}

// A read-only view of entries 1..n of a record's vector indexed from 1, kept
// alive by the record's Python object (owner).
py::array_t<double> viewFromOne(const std::vector<double>& v, int n, py::handle owner) {
    // The data pointer starts at entry 1, past the filler at index 0, and no value is copied. With
    // owner as its base, the array keeps the record alive; the vector itself must not be resized
    // afterwards, since the view would go on pointing at the old storage.
    return readOnly(py::array_t<double>({n}, {static_cast<py::ssize_t>(sizeof(double))}, v.data() + 1, owner));
}

py::array_t<double> longitudes(const FiniteElementGrid& g) {
    // A new array is made at each call, because the degrees are computed from the record's angles
    // and there is no stored vector to view. Node k of the record goes to entry k - 1.
    py::array_t<double> a(g.numNod);
    auto* p = a.mutable_data();
    for (int k = 1; k <= g.numNod; ++k) p[k - 1] = lonDeg(g, k);
    return readOnly(a);
}
py::array_t<double> latitudes(const FiniteElementGrid& g) {
    py::array_t<double> a(g.numNod);
    auto* p = a.mutable_data();
    for (int k = 1; k <= g.numNod; ++k) p[k - 1] = latDeg(g, k);
    return readOnly(a);
}

// Rows of node numbers (as in the file) of elements or fault elements.
template <std::size_t N>
py::array_t<int> nodeRows(const FiniteElementGrid& g, const std::vector<std::array<int, N>>& rows, int count) {
    // The rows hold node indices from 1, with row 0 a filler, and nodeNumberOf turns an index into
    // the number used in the file. With 10 real nodes and n1000 = 1000, index 7 stays 7, while
    // index 12, the second fake node, becomes 1002.
    py::array_t<int> a({count, static_cast<int>(N)});
    auto m = a.mutable_unchecked<2>();
    for (int e = 0; e < count; ++e)
        for (std::size_t c = 0; c < N; ++c)
            m(e, static_cast<py::ssize_t>(c)) = static_cast<int>(nodeNumberOf(g, rows[static_cast<std::size_t>(e) + 1][c]));
    return readOnly(a);
}
// The node numbers as in the file, in node order.
py::array_t<int> nodeNumbers(const FiniteElementGrid& g) {
    // A fake node's number need not follow on from the last real one, so these numbers cannot
    // serve as positions in the node arrays; triangles and faults give such positions.
    py::array_t<int> a(g.numNod);
    for (int k = 1; k <= g.numNod; ++k) a.mutable_data()[k - 1] = static_cast<int>(nodeNumberOf(g, k));
    return readOnly(a);
}

// The elements' corners as 0-based indices into the node arrays, (n, 3).
py::array_t<int> triangles(const FiniteElementGrid& g) {
    py::array_t<int> a({g.numEl, 3});
    // The unchecked accessor tests the number of dimensions once and no index after that, so the
    // loops must stay within the shape given above.
    auto m = a.mutable_unchecked<2>();
    // One is taken from the record's index, and nodeNumberOf is not used here: corners 1, 5 and 12
    // become 0, 4 and 11, which index lon, lat and the fields directly even where a node is fake.
    for (int e = 0; e < g.numEl; ++e)
        for (std::size_t c = 0; c < 3; ++c)
            m(e, static_cast<py::ssize_t>(c)) = g.elementNodes[static_cast<std::size_t>(e) + 1][c] - 1;
    return readOnly(a);
}
constexpr const char* trianglesDoc =
    "The elements' corners as 0-based indices into the node arrays (lon, lat and the fields), "
    "counterclockwise, (n, 3): fake nodes included, ready for matplotlib's Triangulation.";

// The vector must hold at least n + 1 entries, entry 0 being the filler that is skipped. The
// result is a copy, so it needs no owner to keep it alive.
py::array_t<int> intsFromOne(const std::vector<int>& v, int n) {
    py::array_t<int> a(n);
    auto* p = a.mutable_data();
    for (int k = 0; k < n; ++k) p[k] = v[static_cast<std::size_t>(k) + 1];
    return readOnly(a);
}

// The flag names, in the order of their bits in flagBits.
const std::array<const char*, columnFlagCount> flagNames = [] {
    // Each name is placed at its bit, not at its row in the table, so the order of the rows does
    // not matter. flagBits sets the same c.bit, which keeps name f and bit f together. The bits
    // must be distinct and below columnFlagCount, or a slot would be left null or a write would
    // fall outside the array.
    std::array<const char*, columnFlagCount> names{};
    for (const ColumnFlagInfo& c : columnFlagTable) names[c.bit] = c.pythonName;
    return names;
}();

// Splits one word for each node into one bool array for each flag: the word 5, binary 101, makes
// the flags of bits 0 and 2 true and the others false. bits must point at the first node's word,
// so a caller whose vector starts at index 1 passes the address of that entry.
py::dict flagArrays(const std::uint16_t* bits, std::size_t n, bool frozen) {
    py::dict d;
    for (std::size_t f = 0; f < flagNames.size(); ++f) {
        py::array_t<bool> a(static_cast<py::ssize_t>(n));
        auto* p = a.mutable_data();
        for (std::size_t k = 0; k < n; ++k) p[k] = (bits[k] >> f) & 1u;
        // Arrays that belong to a result are frozen like its other values; those of _fill_points
        // are handed over for the caller to keep and may be edited.
        d[flagNames[f]] = frozen ? readOnly(a) : a;
    }
    return d;
}

// Runs without the interpreter's lock (see the call guard at its registration), so no Python
// object may be made or touched in here. filled chooses between the reading the program's run does
// and one that also takes the nodal fields a filled grid carries.
GridRecord readGridRecord(const std::string& path, bool filled) {
    checkedPath(path);
    GridRecord g;
    translatingErrors([&] {
        // The turn is taken before the units are made, because a unit that connects notes its file
        // in a table the whole process shares.
        const auto turn = holdRunRecord();
        QuietUnits q(UnitFiles{{unit::inputGrid, path}});
        // A floating-point fault comes back as a code after the work has returned, and does not
        // jump out of the reader. The code must therefore be looked at before g is used.
        const int code = runInProgramMode([&] {
            if (!filled) {
                // This way takes elevation and heat-flow from the file; the other nodal fields
                // stay 0.
                readRunGrid(q.io, g.grid, g.nodal);
            } else {
                // The reader is called directly here, so the capacities that bound the grid have
                // to be passed in. The last argument asks for the filled fields as well.
                readGridFile(inputUnit(q.io, unit::inputGrid), MessageSink::keeping(nullptr),
                             GridCapacities{maxDOF, maxEl, maxFEl, maxNod}, g.grid, g.nodal, true);
            }
        });
        // translatingErrors catches FatalStop and IoError, and this type is neither, so the fault
        // passes through it unchanged.
        if (code != 0) throw FloatingPointFault(0, 0, 0, "lithfill: floating-point fault reading the grid " + path);
    });
    return g;
}

// Like readGridRecord, this runs with the interpreter's lock released.
ParameterSet readParameters(const std::string& path) {
    checkedPath(path);
    ParameterSet p;
    translatingErrors([&] {
        // The program takes a parameter file it cannot open as one too
        // short (its stop's message); here it is a file that cannot be opened.
        InputUnit probe;
        // When the file cannot be opened, the IoError raised here becomes a FileFault with the
        // system's error number, and Python sees a FileNotFound if that number is ENOENT. Without
        // the probe the same path would end in the InputDefect of a parameter file that is too
        // short.
        openInputFile(probe, unit::parameterFile, path);
        closeInputFile(probe);
        const auto turn = holdRunRecord();
        QuietUnits q(UnitFiles{{unit::parameterFile, path}});
        // p is assigned inside the work and returned after the code has been checked, so a set
        // read with a fault is not handed out.
        const int code = runInProgramMode([&] { p = readRunParameters(q.io); });
        if (code != 0)
            throw FloatingPointFault(0, 0, 0, "lithfill: floating-point fault reading the parameter file " + path);
    });
    return p;
}

void writeNewGrid(const FillOutcome& r, const std::string& path) {
    translatingErrors([&] {
        // Held for as long as the units exist, as in the readers. The units are declared after the
        // turn and so are destroyed before it is given back.
        const auto turn = holdRunRecord();
        QuietUnits q(UnitFiles{{unit::newGrid, path}});
        writeRunGrid(q.io, r.grid, r.nodal);
    });
}

// The log's records, each a line; it replaces only an empty file or an
// earlier log, as the program's does.
void writeLog(const FillOutcome& r, const std::string& path) {
    translatingErrors([&] {
        QuietUnits q(UnitFiles{{unit::log, path}});
        // The guard has to come before the first record: it judges the file that is already at the
        // path, and writing would change that file.
        guardLogFile(q.io);
        for (const std::string& record : r.log) writeRecord(q.io, unit::log, record);
    });
}

// The log's text, as the file holds it.
std::string logText(const FillOutcome& r) {
    // Every record ends with a newline, the last one too, so two records give two complete lines
    // and an empty log gives an empty text.
    std::string text;
    for (const std::string& record : r.log) text.append(record).push_back('\n');
    return text;
}

// The grid's surface as lithfill-map draws it (map/map_geometry.h): the
// points (the nodes first, then those of the pieces of cut elements), their
// triangles, and each point's nodes (0-based) and weights. A global grid is
// drawn round the centre given, or the map program's when it is NaN.
py::tuple surfaceOf(const FiniteElementGrid& g, double centre) {
    // The frame is settled before the surface is built, since buildSurface is given it. For a
    // global grid a centre of 150 makes the map run from -30 to 330 degrees; a regional grid keeps
    // the frame chosen for it, whatever centre is passed.
    map::MapFrame frame = map::chooseFrame(g);
    if (frame.global && !std::isnan(centre)) {
        frame.centre = centre;
        frame.west = centre - 180.0;
        frame.east = centre + 180.0;
    }
    const map::DrawSurface s = map::buildSurface(g, frame);
    const auto n = static_cast<py::ssize_t>(s.points.size());
    py::array_t<double> x(n), y(n);
    // Each point has three slots for nodes and three for weights, whether it is a node itself or a
    // point made by cutting an element, so that a caller can interpolate all the points in one
    // array operation.
    py::array_t<int> nodes({n, py::ssize_t{3}}), tri({static_cast<py::ssize_t>(s.triangles.size()), py::ssize_t{3}});
    py::array_t<double> weights({n, py::ssize_t{3}});
    auto nm = nodes.mutable_unchecked<2>();
    auto wm = weights.mutable_unchecked<2>();
    auto tm = tri.mutable_unchecked<2>();
    for (py::ssize_t i = 0; i < n; ++i) {
        const map::DrawPoint& p = s.points[static_cast<std::size_t>(i)];
        x.mutable_data()[i] = p.lon;
        y.mutable_data()[i] = p.lat;
        for (py::ssize_t c = 0; c < 3; ++c) {
            const auto k = static_cast<std::size_t>(c);
            // A slot of zero weight may hold no usable node, so it is given index 0, which lies
            // inside the node arrays. Its weight then drops it from a weighted sum of finite
            // values. The other slots are moved from indices starting at 1 to indices starting at
            // 0.
            nm(i, c) = p.weight[k] != 0.0 ? p.node[k] - 1 : 0;
            wm(i, c) = p.weight[k];
        }
    }
    // These corners are copied without taking one away: they count the surface's points from 0,
    // unlike the node indices above.
    for (std::size_t t = 0; t < s.triangles.size(); ++t)
        for (std::size_t c = 0; c < 3; ++c)
            tm(static_cast<py::ssize_t>(t), static_cast<py::ssize_t>(c)) = s.triangles[t][c];
    // The west and east limits go back with the arrays, so the caller can set the axes to the
    // frame in which the longitudes were laid out.
    return py::make_tuple(x, y, tri, nodes, weights, frame.west, frame.east);
}

DatasetSource datasetFromLattice(py::array values, const Doubles& lat, const Doubles& lon, int unit,
                                 const std::string& description, const std::string& units,
                                 const std::vector<std::string>& lengthOne) {
    // The numbers of dimensions are tested first, because asking for the shape of an axis that
    // does not exist would itself raise an error. Values of shape (180, 360) need 180 latitudes
    // and 360 longitudes; the transposed array is refused here.
    if (values.ndim() != 2 || lat.ndim() != 1 || lon.ndim() != 1 || values.shape(0) != lat.shape(0) ||
        values.shape(1) != lon.shape(0))
        throw py::value_error(description + ": the values must be 2-D, one row for each latitude and one column "
                                            "for each longitude");
    LatticeValues v;
    // The element type is matched and not cast, so an int32 array ends at the type_error instead
    // of being converted unnoticed. The type recorded must agree with the bytes, since v.values is
    // an untyped pointer that is read by it.
    if (py::isinstance<py::array_t<float>>(values)) v.type = ValueType::Float32;
    else if (py::isinstance<py::array_t<std::int16_t>>(values)) v.type = ValueType::Int16;
    else if (py::isinstance<py::array_t<double>>(values)) v.type = ValueType::Float64;
    else throw py::type_error(description + ": values of type float64, float32 or int16 are taken");
    // An array already packed in row order is used as it stands; a transposed or strided one is
    // copied into that order. The variable must outlive the making of the grid, as v.values points
    // into its memory.
    const py::array contiguous = py::array::ensure(values, py::array::c_style);
    v.values = contiguous.data();
    v.lat = {lat.data(), static_cast<std::size_t>(lat.shape(0))};
    v.lon = {lon.data(), static_cast<std::size_t>(lon.shape(0))};
    v.units = units;
    v.lengthOneDimensions = lengthOne;
    v.description = description;
    DatasetSource s;
    // The values are copied into the DataGrid's own block, so the dataset does not depend on the
    // numpy arrays once this returns. The grid is shared and const: copies of the source refer to
    // the same values.
    s.grid = translatingErrors([&] { return std::make_shared<const DataGrid>(dataGridFromLattice(unit, v)); });
    return s;
}

DatasetSources sourcesOf(const DatasetSource& elevation, const DatasetSource& heatFlow, const DatasetSource& age,
                         const DatasetSource& crust, const DatasetSource& mantle) {
    // The roles are told apart by position alone, and the five arguments have one type, so a
    // swapped pair would still compile. The order is that of DatasetSources.
    return DatasetSources{{elevation, heatFlow, age, crust, mantle}};
}

const char* axisName(Axis a) {
    // There is no default case, so a compiler can warn when an enumerator is added without a name
    // here. None leaves the switch and takes the return at the end.
    switch (a) {
    case Axis::Longitude: return "longitude";
    case Axis::Latitude: return "latitude";
    case Axis::NotDegrees: return "not degrees";
    case Axis::Unknown: return "unknown";
    case Axis::None: break;
    }
    return "none";
}

} // namespace

PYBIND11_MODULE(_lithfill, m) {
    m.doc() = "The compiled part of lithfill: the program's readers, run and column model.";

    // The error classes are made before anything else is registered, because the translator below
    // reads them from the module's global objects. Each creation returns a new reference, which
    // the global then owns. With ValueError as the base, code that catches ValueError catches this
    // error too.
    inputErrorType = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc("lithfill.InputError",
                                  "A defect of an input, with the program's own message (ValueError).\n\n"
                                  "Attributes: unit (the program's unit number of the input, 0 when none), "
                                  "lines (the message's records).",
                                  PyExc_ValueError, nullptr));
    fileErrorType = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc("lithfill.FileError",
                                  "A file that cannot be read or written, with the program's one-line report "
                                  "(OSError).\n\nAttributes: unit, file, reason.",
                                  PyExc_OSError, nullptr));
    faultType = py::reinterpret_steal<py::object>(
        PyErr_NewExceptionWithDoc("lithfill.FloatingPointFault",
                                  "A floating-point fault (invalid operation, division by zero, overflow) that "
                                  "would end the program (FloatingPointError).\n\nAttributes: node (the node "
                                  "index as in the log, or the point number from 1; 0 outside the column "
                                  "computation), lon, lat (degrees).",
                                  PyExc_FloatingPointError, nullptr));
    m.attr("InputError") = inputErrorType;
    // This has to follow fileErrorType, which is one of its two bases. With both bases, a missing
    // file is caught by code that expects a FileError and by code that expects Python's
    // FileNotFoundError. The temporary tuple lives until the call ends, which is long enough, as
    // the new class holds its own references.
    fileNotFoundType = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
        "lithfill.FileNotFound",
        "A file that does not exist (a FileError and a FileNotFoundError), with errno and filename set.",
        py::make_tuple(fileErrorType, py::handle(PyExc_FileNotFoundError)).ptr(), nullptr));
    m.attr("FileError") = fileErrorType;
    m.attr("FileNotFound") = fileNotFoundType;
    m.attr("FloatingPointFault") = faultType;
    // pybind11 calls this with the interpreter's lock held whenever a C++ exception leaves a bound
    // function. An exception of any other type is not caught here and goes on to the translators
    // registered earlier, so the usual conversions of pybind11 still apply. The three types caught
    // are siblings, so the order of the catches does not matter.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const InputDefect& e) {
            raise(inputErrorType, e.what(),
                  {{"unit", py::int_(e.unit)}, {"lines", textsOf(e.lines)}, {"file", textOf(e.file)}});
        } catch (const FileFault& e) {
            // A file that could not be opened carries the system's error
            // number, as OSError has it; a missing one is a FileNotFoundError.
            const py::object type = e.errnum == ENOENT ? fileNotFoundType : fileErrorType;
            // An error number of 0 means that the failure was not one of opening, and errno and
            // strerror are then None. Both arms are cast to py::object because a conditional
            // expression needs one common type.
            const py::object number = e.errnum != 0 ? py::object(py::int_(e.errnum)) : py::object(py::none());
            const py::object strerror = e.errnum != 0 ? py::object(py::str(std::strerror(e.errnum))) : py::object(py::none());
            // filename repeats file under the name OSError uses, with None in place of an empty
            // string.
            const py::object filename = e.file.empty() ? py::object(py::none()) : py::object(textOf(e.file));
            raise(type, e.what(),
                  {{"unit", py::int_(e.unit)}, {"file", textOf(e.file)}, {"reason", textOf(e.reason)},
                   {"errno", number}, {"strerror", strerror}, {"filename", filename}});
        } catch (const FloatingPointFault& e) {
            raise(faultType, e.what(),
                  {{"node", py::int_(e.node)}, {"lon", py::float_(e.lon)}, {"lat", py::float_(e.lat)}});
        }
    });

    // The names follow nodalFieldTable, the order in which fillPoints fills its output arrays, so
    // position f in FIELDS and out[f] mean the same field.
    std::vector<std::string> fieldNames;
    for (const NodalFieldInfo& f : nodalFieldTable) fieldNames.emplace_back(f.pythonName);
    m.attr("FIELDS") = py::cast(fieldNames);
    // A name's position in this list is the number of its bit in the word flagBits makes.
    m.attr("FLAGS") = py::cast(std::vector<std::string>(flagNames.begin(), flagNames.end()));
    // The datasets' keywords in the order the fill functions take them, and
    // the program's unit of each.
    std::vector<std::string> datasetKeywords;
    py::dict datasetUnits;
    // The list fixes the order of the keywords and the dict gives the unit to pass for each. Both
    // come from one table, so a dataset added there appears in both.
    for (const DatasetInfo& d : datasetTable()) {
        datasetKeywords.emplace_back(d.keyword);
        datasetUnits[d.keyword] = d.unit;
    }
    m.attr("DATASETS") = py::cast(datasetKeywords);
    m.attr("DATASET_UNITS") = datasetUnits;
    m.attr("__version__") = py::str(std::string(releaseNumber));
    py::dict fieldAttributes;
    for (const NodalFieldInfo& f : nodalFieldTable)
        fieldAttributes[f.pythonName] = py::dict(py::arg("units") = f.cfUnit, py::arg("long_name") = f.longName);
    m.attr("FIELD_ATTRIBUTES") = fieldAttributes;

    py::class_<GridRecord> gridClass(m, "Grid", "A finite-element grid as the program reads it from a .feg file.");
    for (const NodalFieldInfo& f : nodalFieldTable) {
        // The pointer to member is copied into the getter, which runs long after this loop has
        // ended.
        const auto member = f.member;
        // This affects the documentation string alone: of the nodal fields, elevation and
        // heat-flow are the two that an ordinary read takes from the file.
        const bool read = member == &NodalFields::ELEV || member == &NodalFields::dQdTdA;
        gridClass.def_property_readonly(
            f.pythonName,
            [member](const py::object& self) {
                // The getter takes the Python object and not the C++ record, because the view made
                // from it needs an owner to keep alive. An array taken from a grid thus stays
                // valid after the last other reference to the grid is gone.
                const auto& g = self.cast<const GridRecord&>();
                return viewFromOne(g.nodal.*member, g.grid.numNod, self);
            },
            (std::string(f.column) + " of the nodes, " + f.unit + (read ? ", as in the file." : ", read with filled=True (else 0).")).c_str());
    }
    // Below, offsets are a view of the record like the fields above, while positions, node
    // numbers, corners, dips and LR numbers are computed or shifted into a new array at each
    // access. Code that uses one of those in a loop should fetch it once.
    gridClass
        .def_property_readonly("title", [](const GridRecord& g) { return textOf(g.grid.title); },
                               "The title record (bytes that are not UTF-8 decoded by surrogateescape).")
        .def_property_readonly("num_nodes", [](const GridRecord& g) { return g.grid.numNod; })
        .def_property_readonly("real_nodes", [](const GridRecord& g) { return g.grid.nRealN; })
        .def_property_readonly("fake_nodes", [](const GridRecord& g) { return g.grid.nFakeN; })
        .def_property_readonly("n1000", [](const GridRecord& g) { return g.grid.N1000; },
                               "Fake node k is numbered n1000 + k.")
        .def_property_readonly("node_numbers", [](const GridRecord& g) { return nodeNumbers(g.grid); },
                               "The node numbers as in the file, in node order (real nodes, then fake ones).")
        .def_property_readonly("triangles", [](const GridRecord& g) { return triangles(g.grid); }, trianglesDoc)
        .def_property_readonly("lon", [](const GridRecord& g) { return longitudes(g.grid); },
                               "East longitudes of the nodes, degrees.")
        .def_property_readonly("lat", [](const GridRecord& g) { return latitudes(g.grid); },
                               "North latitudes of the nodes, degrees.")
        .def_property_readonly("elements",
                               [](const GridRecord& g) { return nodeRows(g.grid, g.grid.elementNodes, g.grid.numEl); },
                               "Node numbers of the triangular elements' corners, counterclockwise, (n, 3).")
        .def_property_readonly("element_lr", [](const GridRecord& g) { return intsFromOne(g.grid.elementLR, g.grid.numEl); },
                               "The elements' LR numbers (0 where absent).")
        .def_property_readonly("fault_elements",
                               [](const GridRecord& g) { return nodeRows(g.grid, g.grid.faultNodes, g.grid.nFl); },
                               "Node numbers of the fault elements, (n, 4).")
        .def_property_readonly(
            "fault_dips",
            [](const GridRecord& g) {
                // The record holds dips in radians within 0..180 degrees, so a dip given as -60 in
                // a file or an array comes back here as 120.
                py::array_t<double> a({g.grid.nFl, 2});
                auto d = a.mutable_unchecked<2>();
                for (int e = 0; e < g.grid.nFl; ++e)
                    for (int c = 0; c < 2; ++c)
                        d(e, c) = radToDeg * g.grid.faultDips[static_cast<std::size_t>(e) + 1][static_cast<std::size_t>(c)];
                return readOnly(a);
            },
            "The fault elements' dips at their first two nodes, degrees from the horizontal, 0..180 (n, 2).")
        .def_property_readonly("fault_offsets",
                               [](const py::object& self) {
                                   const auto& g = self.cast<const GridRecord&>();
                                   return viewFromOne(g.grid.faultOffset, g.grid.nFl, self);
                               },
                               "The fault elements' offsets, m.")
        .def_property_readonly("fault_lr", [](const GridRecord& g) { return intsFromOne(g.grid.faultLR, g.grid.nFl); },
                               "The fault elements' LR numbers (0 where absent).")
        .def_property_readonly(
            "faults",
            [](const GridRecord& g) {
                // The same nodes as fault_elements, but as positions and not as file numbers: with
                // 10 real nodes and n1000 = 1000, the node shown there as 1002 is 11 here.
                py::array_t<int> a({g.grid.nFl, 4});
                auto m4 = a.mutable_unchecked<2>();
                for (int e = 0; e < g.grid.nFl; ++e)
                    for (std::size_t c = 0; c < 4; ++c)
                        m4(e, static_cast<py::ssize_t>(c)) = g.grid.faultNodes[static_cast<std::size_t>(e) + 1][c] - 1;
                return readOnly(a);
            },
            "The fault elements' nodes n1..n4 as 0-based indices into the node arrays, (n, 4).")
        .def(py::init([](const py::args& args, const py::kwargs& kwargs) {
                 // The arrays are checked and put in shape by the package (lithfill/_grids.py).
                 return py::module_::import("lithfill._grids").attr("from_arrays")(*args, **kwargs).cast<GridRecord>();
             }),
             "Grid(lon, lat, triangles, *, elevation=0, heat_flow=0.3, faults=None, fault_dips=90, "
             "fault_offsets=0, fake_nodes=0, n1000=None, title='') -- see help(lithfill.Grid.__init__) and "
             "the package's documentation.")
        .def(py::pickle(&gridState, &gridFromState))
        .def("__repr__", [](const GridRecord& g) {
            return "<lithfill.Grid: " + std::to_string(g.grid.numNod) + " nodes, " + std::to_string(g.grid.numEl) +
                   " elements, " + std::to_string(g.grid.nFl) + " fault elements>";
        });

    // Entry 0 is the crust and entry 1 the mantle lithosphere, or sea and land for tau_max. The
    // getters capture this function by value, since they outlive the module's initialisation.
    auto pair = [](const Pair& p) { return py::make_tuple(p[0], p[1]); };
    // The dynamic attributes let Python code attach names of its own to a parameter set, which a
    // bound class does not otherwise allow. The parameters themselves are bound for reading alone.
    py::class_<ParameterSet>(m, "Parameters", py::dynamic_attr(),
                             "The parameter set of a parameter file, in SI units. A pair is (crust, mantle "
                             "lithosphere), tau_max (sea, land).")
        .def_property_readonly("title", [](const ParameterSet& p) { return textOf(p.title); },
                               "The title line (bytes that are not UTF-8 decoded by surrogateescape).")
        .def_readonly("f_fric", &ParameterSet::fFric, "Coefficient of friction on faults (1).")
        .def_readonly("c_fric", &ParameterSet::cFric, "Coefficient of friction within blocks (1).")
        .def_readonly("biot", &ParameterSet::Biot, "Effective-pressure coefficient of Biot, 0 (dry) to 1 (wet).")
        .def_readonly("byerly", &ParameterSet::Byerly, "Byerlee coefficient: friction reduction on the master fault (1).")
        .def_property_readonly("a_creep", [pair](const ParameterSet& p) { return pair(p.aCreep); },
                               "A for creep: pre-exponential shear stress constant (Pa s**E).")
        .def_property_readonly("b_creep", [pair](const ParameterSet& p) { return pair(p.bCreep); },
                               "B for creep: activation energy / R / n (K).")
        .def_property_readonly("c_creep", [pair](const ParameterSet& p) { return pair(p.cCreep); },
                               "C for creep: rho g V* E / R (K/m).")
        .def_property_readonly("d_creep", [pair](const ParameterSet& p) { return pair(p.dCreep); },
                               "D for creep: greatest shear stress under any conditions (Pa).")
        .def_readonly("e_creep", &ParameterSet::eCreep, "E for creep: strain-rate exponent 1/n (1).")
        .def_readonly("t_adiab", &ParameterSet::tAdiab, "Intercept of the upper-mantle adiabat below the plate (K).")
        .def_readonly("gradie", &ParameterSet::gradie, "Slope of the upper-mantle adiabat (K/m).")
        .def_readonly("z_b_asth", &ParameterSet::zBAsth, "Depth of the base of the asthenosphere (m).")
        .def_property_readonly("plt_ref", [](const ParameterSet& p) { return p.pltRef; },
                               "The plate of the velocity reference frame (two letters).")
        .def_readonly("i_conve", &ParameterSet::iConve, "Code of the mantle flow below the asthenosphere (0..6).")
        .def_readonly("v_times", &ParameterSet::vTimes, "Speed factor of the convection model (1).")
        .def_readonly("tr_h_max", &ParameterSet::trHMax, "Limit on horizontal tractions on the base of the plate (Pa).")
        .def_property_readonly("tau_max", [pair](const ParameterSet& p) { return pair(p.tauMax); },
                               "Upper limit of subduction-zone shear coupling, integrated down-dip (N/m), (sea, land).")
        .def_readonly("rho_h2o", &ParameterSet::rhoH2O, "Density of groundwater, lakes and oceans (kg/m**3).")
        .def_property_readonly("rho_bar", [pair](const ParameterSet& p) { return pair(p.rhoBar); },
                               "Mean density corrected to 0 K (kg/m**3).")
        .def_readonly("rho_ast", &ParameterSet::rhoAst, "Density of the asthenosphere (kg/m**3).")
        .def_readonly("g_mean", &ParameterSet::gMean, "Mean gravitational acceleration (m/s**2).")
        .def_readonly("one_km", &ParameterSet::oneKm, "Length units in a kilometre (1000 in SI).")
        .def_readonly("radius", &ParameterSet::radius, "Radius of the planet (m).")
        .def_property_readonly("alpha_t", [pair](const ParameterSet& p) { return pair(p.alphaT); },
                               "Volumetric thermal expansion (1/K).")
        .def_property_readonly("conduc", [pair](const ParameterSet& p) { return pair(p.conduc); },
                               "Thermal conductivity (W/m/K).")
        .def_property_readonly("radio", [pair](const ParameterSet& p) { return pair(p.radio); },
                               "Radioactive heat production (W/m**3).")
        .def_readonly("t_surf", &ParameterSet::tSurf, "Surface temperature (K).")
        .def_property_readonly("tem_lim", [pair](const ParameterSet& p) { return pair(p.temLim); },
                               "Convecting temperature Tmax (K).")
        .def_readonly("max_itr", &ParameterSet::maxItr, "Greatest number of iterations of the velocity solution.")
        .def_readonly("ok_to_qt", &ParameterSet::okToQt, "Fractional change of velocity that stops iterating (1).")
        .def_readonly("ref_str", &ParameterSet::refStr, "Expected mean shear stress in the plate (Pa).")
        .def_readonly("ok_del_v", &ParameterSet::okDelV, "Velocity errors allowed from finite stiffness (m/s).")
        .def_readonly("every_p", &ParameterSet::everyP, "Whether nodal velocities are written at every iteration.")
        .def_property_readonly("t_lab", [](const ParameterSet& p) { return baseOfLithosphereTemperature(p); },
                               "Temperature of the base of the lithosphere: the adiabat at 100 km depth (K).")
        .def("__repr__", [](const ParameterSet& p) { return textOf("<lithfill.Parameters: " + p.title + ">"); });

    py::class_<DatasetSource>(m, "Dataset", "A gridded dataset: a file to read, or values in memory.")
        .def_property_readonly("path", [](const DatasetSource& s) { return textOf(s.path); })
        .def_property_readonly(
            "_conversion",
            [](const DatasetSource& s) -> py::object {
                // The pointer is tested before it is followed: a dataset given as a path has no
                // grid, and its units are unknown until the file is read. Any reading of the units
                // other than a conversion gives None as well.
                if (!s.grid || s.grid->declaredUnits.reading != DeclaredUnits::Reading::Converted) return py::none();
                return py::make_tuple(s.grid->units, s.grid->declaredUnits.convertedTo);
            },
            "Values in memory converted from their declared units: (from, to); else None.")
        .def("__repr__", [](const DatasetSource& s) {
            // A grid marks values in memory and its absence a path, so the two kinds show
            // different texts. The text goes through textOf because a path may hold bytes that are
            // not UTF-8.
            return textOf(s.grid ? "<lithfill.Dataset " + s.grid->file + ": " + std::to_string(s.grid->nLat) + " x " +
                                       std::to_string(s.grid->nLon) + ">"
                                 : "<lithfill.Dataset " + s.path + ">");
        });

    py::class_<FillOutcome> resultClass(m, "FillResult", "What the program's run makes of a grid.");
    for (const NodalFieldInfo& f : nodalFieldTable) {
        const auto member = f.member;
        resultClass.def_property_readonly(
            f.pythonName,
            [member](const py::object& self) {
                // The values are those of the run's own record after nodes have been merged,
                // viewed in place. They are not read back from the text of a written grid, so no
                // digits are lost to its format.
                const auto& r = self.cast<const FillOutcome&>();
                return viewFromOne(r.nodal.*member, r.grid.numNod, self);
            },
            (std::string(f.column) + " of the nodes, " + f.unit + ", at full precision.").c_str());
    }
    resultClass
        .def_property_readonly("lon", [](const FillOutcome& r) { return longitudes(r.grid); },
                               "East longitudes of the nodes after merging, degrees.")
        .def_property_readonly("lat", [](const FillOutcome& r) { return latitudes(r.grid); },
                               "North latitudes of the nodes after merging, degrees.")
        .def_property_readonly("node_numbers", [](const FillOutcome& r) { return nodeNumbers(r.grid); },
                               "The node numbers as in the file, in node order (real nodes, then fake ones).")
        .def_property_readonly("triangles", [](const FillOutcome& r) { return triangles(r.grid); }, trianglesDoc)
        .def_property_readonly("mantle_kind", [](const FillOutcome& r) { return mantleKindNumber(r.mantleKind); },
                               "1: the mantle dataset was taken as S-wave travel-time anomalies (s); 2: as depths "
                               "of the lithosphere/asthenosphere boundary (m).")
        .def_property_readonly(
            "flags",
            [](const FillOutcome& r) {
                // Entry 0 of the flags belongs to no node and is skipped. The dict and its arrays
                // are built again at each access.
                return flagArrays(r.flags.data() + 1, static_cast<std::size_t>(r.grid.numNod), true);
            },
            "Per node, what its column solution wrote to the log and the limits it ended at: a dict of bool "
            "arrays (lithfill.FLAGS).")
        .def_property_readonly(
            "sampled",
            [](const FillOutcome& r) {
                // The order must be that of the five values stored for each node, which is the
                // order of the units; the position d is all that links a keyword to its column.
                static const char* const keywords[5] = {"elevation", "heat_flow", "age", "crust", "mantle"};
                // A negative count would turn into a huge one when made unsigned, so it is taken
                // as 0.
                const auto n = static_cast<std::size_t>(r.grid.numNod > 0 ? r.grid.numNod : 0);
                py::dict out;
                for (std::size_t d = 0; d < 5; ++d) {
                    py::array_t<double> a(static_cast<py::ssize_t>(n));
                    double* to = a.mutable_data();
                    // Entry k + 1 belongs to array position k. The bound lets a result whose
                    // record of samples is empty or short give notTaken for the nodes it lacks:
                    // with 3 nodes and a vector of 4 entries, position 2 reads entry 3, and with
                    // an empty vector all three are notTaken.
                    for (std::size_t k = 0; k < n; ++k)
                        to[k] = k + 1 < r.sampled.size() ? r.sampled[k + 1][d] : notTaken;
                    out[keywords[d]] = a;
                }
                return out;
            },
            "The value each node took from each dataset: a dict of float64 arrays in node order under the "
            "keywords elevation, heat_flow, age, crust, mantle (a point sample, or with sample=\"area\" the "
            "mean over the node's part). NaN for an unknown age and for a dataset the node's column did not "
            "consult (the heat-flow where the grid's heat-flow was kept, the mantle where the age is known).")
        .def_property_readonly("log", [](const FillOutcome& r) { return textOf(logText(r)); }, "The log, as the program writes it.")
        .def_property_readonly("console", [](const FillOutcome& r) { return textOf(r.console); },
                               "What the program would have written on the console.")
        .def_property_readonly("notes", [](const FillOutcome& r) { return textsOf(r.notes); },
                               "The note of each dataset and its check lines.")
        .def(
            "write_grid",
            [](const FillOutcome& r, const py::object& path) {
                // The path is converted while the interpreter's lock is still held, because that
                // may run Python code such as __fspath__. After the release below, only the C++
                // string and the record are used. If the writing throws, the lock is taken back as
                // the stack unwinds, before the error is translated.
                const std::string name = pathOf(path);
                const py::gil_scoped_release unlocked;
                writeNewGrid(r, name);
            },
            py::arg("path"),
             "Writes the program's new .feg grid, byte for byte the program's.\n\nParameters\n----------\n"
             "path : str or os.PathLike\n    The file; an existing one is replaced only when the new one is "
             "complete.\n\nRaises\n------\nFileError\n    The file cannot be written.")
        .def(
            "write_log",
            [](const FillOutcome& r, const py::object& path) {
                // As in write_grid, the Python object is finished with before the lock is
                // released, and the file work runs without it.
                const std::string name = pathOf(path);
                const py::gil_scoped_release unlocked;
                writeLog(r, name);
            },
            py::arg("path"),
             "Writes the program's log, byte for byte the program's.\n\nParameters\n----------\n"
             "path : str or os.PathLike\n    The file; an existing one is replaced only when it is empty or a "
             "log of the program.\n\nRaises\n------\nFileError\n    The file cannot be written, or is not a log "
             "to replace.")
        .def(py::pickle(&outcomeState, &outcomeFromState))
        .def("__repr__", [](const FillOutcome& r) {
            return "<lithfill.FillResult: " + std::to_string(r.grid.numNod) + " nodes>";
        });

    // The guard covers the call alone: pybind11 converts the arguments before it and the result
    // after it, both with the interpreter's lock held. Other Python threads can run while the file
    // is read.
    m.def("_read_grid", &readGridRecord, py::arg("path"), py::arg("filled") = false,
          py::call_guard<py::gil_scoped_release>());
    using Ints = py::array_t<int, py::array::c_style | py::array::forcecast>;
    // Copies the numpy arrays into plain vectors while the lock is held, and makes the grid from
    // those. Shapes and lengths are the package's business: lithfill/_grids.py puts the arrays in
    // order before this is called.
    m.def(
        "_grid_from_arrays",
        [](const std::string& title, const Doubles& lon, const Doubles& lat, const Doubles& elevation,
           const Doubles& heatFlow, const Ints& tri, const Ints& faults, const Doubles& dips, const Doubles& offsets,
           int fakeNodes, int n1000) {
            GridArrays a;
            a.title = title;
            a.lon.assign(lon.data(), lon.data() + lon.size());
            a.lat.assign(lat.data(), lat.data() + lat.size());
            a.elevation.assign(elevation.data(), elevation.data() + elevation.size());
            a.heatFlow.assign(heatFlow.data(), heatFlow.data() + heatFlow.size());
            // The indices stay 0-based here; recordOf adds the one. The at() access checks its
            // bounds, so a row with fewer than three columns raises an error and is not read past
            // its end.
            for (py::ssize_t e = 0; e < tri.shape(0); ++e) a.triangles.push_back({tri.at(e, 0), tri.at(e, 1), tri.at(e, 2)});
            // The number of fault rows drives the loop, so dips and offsets need a row for each
            // fault. Filling the three vectors together keeps them of one length, as recordOf
            // relies on.
            for (py::ssize_t e = 0; e < faults.shape(0); ++e) {
                a.faults.push_back({faults.at(e, 0), faults.at(e, 1), faults.at(e, 2), faults.at(e, 3)});
                a.faultDips.push_back({dips.at(e, 0), dips.at(e, 1)});
                a.faultOffsets.push_back(offsets.at(e));
            }
            a.fakeNodes = fakeNodes;
            a.n1000 = n1000;
            // From here on only a, which owns its data, is used. The lock is back when the lambda
            // ends, and the record returned is then wrapped as a Python object.
            const py::gil_scoped_release unlocked;
            return gridFromArrays(a);
        });
    m.def("_write_grid", [](const GridRecord& g, const py::object& path) {
        // Converted before the lock is released, like the path of write_grid.
        const std::string name = pathOf(path);
        const py::gil_scoped_release unlocked;
        writeGridRecord(g, name);
    });
    m.def("_surface", [](const py::object& of, double centre) {
        // Either kind of object will do, since both hold a grid; anything else fails in the cast
        // to GridRecord. The reference points into the Python object, which the caller's argument
        // keeps alive, so the grid is not copied.
        const FiniteElementGrid& g = py::isinstance<FillOutcome>(of) ? of.cast<const FillOutcome&>().grid
                                                                     : of.cast<const GridRecord&>().grid;
        // The lock stays held, as surfaceOf makes numpy arrays throughout.
        return surfaceOf(g, centre);
    });
    m.def("_read_parameters", &readParameters, py::arg("path"), py::call_guard<py::gil_scoped_release>());
    // Nothing is opened here: the source holds just the name, and a file that is missing or
    // unreadable shows up when the dataset is used.
    m.def("_dataset_from_path", [](const std::string& path) { return DatasetSource{checkedPath(path), nullptr}; });
    m.def(
        "_read_dataset",
        [](const std::string& path, int unit) {
            // A NUL in the path is refused before any reading starts.
            const std::string checked = checkedPath(path);
            const py::gil_scoped_release unlocked;
            return readDatasetOnce(checked, unit);
        },
        py::arg("path"), py::arg("unit"));
    m.def("_sample", [](const Doubles& lon, const Doubles& lat, const DatasetSource& source, int unit, bool ageRule) {
        // Checked before any pointer is taken, because samplePoints is given one count for both
        // arrays and would read a shorter lat past its end.
        if (lon.ndim() != 1 || lat.ndim() != 1 || lon.size() != lat.size())
            throw py::value_error("lon and lat must be 1-D arrays of one length");
        const auto n = static_cast<std::size_t>(lon.size());
        py::array_t<double> out(static_cast<py::ssize_t>(n));
        // The pointer is taken while the lock is held; the numpy object itself is then left alone
        // until the lock is back.
        double* to = out.mutable_data();
        {
            // The block ends the release before out is returned, since returning it works on a
            // Python object.
            const py::gil_scoped_release unlocked;
            // Values in memory are used directly, and a path is read for this one call. The local
            // copy holds the shared grid, so it stays alive while the points are sampled.
            const DatasetSource s = source.grid ? source : readDatasetOnce(source.path, unit);
            samplePoints(*s.grid, lon.data(), lat.data(), n, ageRule, to);
        }
        return out;
    });
    m.def("_dataset_from_lattice", &datasetFromLattice, py::arg("values"), py::arg("lat"), py::arg("lon"),
          py::arg("unit"), py::arg("description"), py::arg("units") = "",
          py::arg("length_one") = std::vector<std::string>{});
    m.def("_axis_of", [](const std::string& name, const std::string& units, const std::string& standard) {
        return axisName(axisOf(name, units, standard));
    });
    m.def("_usable_processors", &usableProcessors);
    // For the module's tests: a division by zero in the program's mode where
    // the readers run, outside any jump. Returns the fault's name and whether
    // the work went on to its end after it.
    m.def("_divide_by_zero_where_readers_run", [] {
        // Set by the last statement of the work, so it remains false if the work is cut short. The
        // volatile operands below keep the compiler from working out the division beforehand; it
        // has to take place at run time, in the mode under test.
        bool carriedOn = false;
        const int code = runInProgramMode([&] {
            volatile double zero = 0.0;
            volatile double quotient = 1.0 / zero;
            (void)quotient;
            carriedOn = true;
        });
        return py::make_tuple(code != 0 ? floatingPointFaultName(code) : "", carriedOn);
    });
    // For tests: thread starts after the next n fail as if the system had no thread to give (n < 0: none fail).
    m.def("_fail_thread_starts_after", &sys::failThreadStartsAfter, py::arg("n"));
    m.def(
        "_fill",
        [](const GridRecord& g, const ParameterSet& p, const DatasetSource& e, const DatasetSource& h,
           const DatasetSource& a, const DatasetSource& c, const DatasetSource& mt, bool area) {
            // Copying the sources shares any grids in memory and does not duplicate their values.
            const DatasetSources d = sourcesOf(e, h, a, c, mt);
            // The release lies inside the try, so that unwinding takes the interpreter's lock back
            // before the catch body runs; error_already_set needs it to fetch the pending
            // exception.
            try {
                const py::gil_scoped_release unlocked;
                // While the datasets are read, the readers ask now and then
                // whether the interpreter has a signal to take (Ctrl-C); its
                // handler's exception is then raised here.
                const sys::StopQueryScope asking(&pythonSignalPending, nullptr);
                return fillGrid(g, p, d, area);
            } catch (const sys::StopRequested&) {
                // The readers stop because pythonSignalPending reported a signal, and that call
                // left the handler's exception set on this same thread. This line takes it up and
                // raises it, so the caller sees KeyboardInterrupt, or whatever the handler raised.
                throw py::error_already_set();
            }
        },
        py::arg("grid"), py::arg("params"), py::arg("elevation"), py::arg("heat_flow"), py::arg("age"),
        py::arg("crust"), py::arg("mantle"), py::arg("area") = false);
    m.def("_fill_points", [](const Doubles& lon, const Doubles& lat, const Doubles& heatFlow, const Doubles& elevation,
                             const ParameterSet& p, const DatasetSource& e, const DatasetSource& h,
                             const DatasetSource& a, const DatasetSource& c, const DatasetSource& mt, int threads,
                             const py::object& progress) {
        const auto n = static_cast<std::size_t>(lon.size());
        // fillPoints takes its count from lon and indexes the other three arrays by it without
        // checking, so the lengths must agree before the call.
        if (lon.ndim() != 1 || lat.ndim() != 1 || heatFlow.ndim() != 1 || elevation.ndim() != 1 ||
            static_cast<std::size_t>(lat.size()) != n || static_cast<std::size_t>(heatFlow.size()) != n ||
            static_cast<std::size_t>(elevation.size()) != n)
            throw py::value_error("lon, lat, node_heat_flow and node_elevation must be 1-D arrays of one length");
        const DatasetSources d = sourcesOf(e, h, a, c, mt);
        py::dict out;
        // fields owns the numpy arrays and to holds the raw pointers the threads write through.
        // The workers write one value for each entry of nodalFieldTable, so both arrays must have
        // as many places as that table has rows.
        std::array<py::array_t<double>, 6> fields;
        std::array<double*, 6> to{};
        for (std::size_t f = 0; f < 6; ++f) {
            // The new arrays are not cleared; every entry is written when the run completes. After
            // an error the call raises, and the unfinished arrays are dropped with it.
            fields[f] = py::array_t<double>(static_cast<py::ssize_t>(n));
            to[f] = fields[f].mutable_data();
        }
        // Indexed from 0 by point, unlike the flags of a FillOutcome, which start at index 1.
        std::vector<std::uint16_t> flags(n);
        PointsOutcome r;
        // A signal (Ctrl-C) is taken while the points are computed: its
        // Python handler is run with the interpreter's lock, and the exception
        // it raises (KeyboardInterrupt) left set for the call to raise once
        // the threads have stopped.
        // The progress callback, when given, is called there too, with the
        // points done and all the points; an exception it raises stops the
        // points as a signal does, and is raised.
        std::atomic<std::size_t> done{0};
        // Used by the calling thread alone, so a plain variable will do, whereas done is atomic
        // because the workers add to it.
        std::size_t reported = 0;
        // fillPoints asks this about every 50 ms from the calling thread, with the interpreter's
        // lock released, and it must not throw. It answers true in two cases, a signal taken or a
        // callback that raised, and in both it leaves a Python exception pending for the catch of
        // Interrupted below.
        const auto signalled = [&] {
            const py::gil_scoped_acquire locked;
            if (PyErr_CheckSignals() != 0) return true;
            const std::size_t now = done.load(std::memory_order_relaxed);
            // The callback is skipped while the count stands still, so it is not called for 0
            // points done. The count grows by whole chunks of 256: with one worker, 600 points
            // pass through 256, 512 and 600, and a poll may miss some of these.
            if (progress.is_none() || now == reported) return false;
            // Noted before the callback runs, and compared with n after the run to see whether the
            // end has been reported.
            reported = now;
            try {
                progress(now, n);
            } catch (py::error_already_set& raised) {
                // Catching the exception took it out of the interpreter; restore makes it pending
                // again, so that it can be raised once the threads have stopped. Letting it fly
                // from here would leave fillPoints in the middle of its wait.
                raised.restore();
                return true;
            }
            return false;
        };
        try {
            // The workers need no Python object, so the lock is free for other Python threads, and
            // for signalled, which takes it for each poll.
            const py::gil_scoped_release unlocked;
            // The spans point straight into the numpy buffers, which the arguments keep alive for
            // the whole call. The array type asks for packed doubles, so consecutive entries can
            // be read as a plain array.
            r = fillPoints({lon.data(), n}, {lat.data(), n}, {heatFlow.data(), n}, {elevation.data(), n}, p, d,
                           threads, to, flags.data(), signalled, &done);
        } catch (const Interrupted&) {
            // Interrupted is thrown only after signalled has returned true, so there is a pending
            // exception to take up. The outputs are abandoned, even where some points were
            // finished.
            throw py::error_already_set();
        }
        // Gives the callback the final count when no poll has done so, as when the points are
        // finished within the first 50 ms or when this thread computed them itself for want of
        // workers. With no points both counts are 0 and no call is made. An exception from this
        // call is raised directly, since no threads are left to stop.
        if (!progress.is_none() && reported != n) progress(n, n);
        // The same index f chose the output pointer, so each name gets the array the workers
        // filled for it.
        for (std::size_t f = 0; f < 6; ++f) out[nodalFieldTable[f].pythonName] = fields[f];
        // Left writable, like the fields: these arrays are new and nothing else refers to them.
        out["flags"] = flagArrays(flags.data(), n, false);
        out["mantle_kind"] = mantleKindNumber(r.mantleKind);
        out["notes"] = textsOf(r.notes);
        return out;
    });
}
