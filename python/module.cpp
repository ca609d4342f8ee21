// zarnak._zarnak: the compiled half of the Python package. It opens a catalogue, runs its
// searches with the GIL released, hands the stars over as numpy arrays that own the memory the
// search filled, and turns a failed search into zarnak.CatalogError and Ctrl+C into
// KeyboardInterrupt. The arguments arrive checked and in degrees (arcminutes for a radius):
// zarnak/_catalog.py reads what the user passed.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "python/array_memory.h"
#include "python/star_columns.h"
#include "python/star_queries.h"

namespace py = pybind11;

namespace zarnak::python {

namespace {

// Thrown out of a search's delivery when Python's signal handler raised (Ctrl+C).
struct Interrupted {};

unsigned long mainThread = 0;

// Checks for signals from inside a search: with the GIL taken for a moment, Python runs its
// handlers (SIGINT's raises KeyboardInterrupt), and an exception it raised ends the search. Only
// the main thread runs signal handlers, so elsewhere it does nothing; and it looks at most every
// 20 ms, so that a short search never takes the GIL.
class SignalWatch {
 public:
  SignalWatch() : main_(PyThread_get_thread_ident() == mainThread) {}
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;
  ~SignalWatch() {
    if (type_ != nullptr) {
      py::gil_scoped_acquire gil;
      Py_XDECREF(type_);
      Py_XDECREF(value_);
      Py_XDECREF(trace_);
    }
  }

  // Called without the GIL.
  void operator()() {
    if (!main_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(20)) return;
    last_ = now;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      PyErr_Fetch(&type_, &value_, &trace_);
      throw Interrupted{};
    }
  }
  // With the GIL: raises what the handler raised.
  [[noreturn]] void Raise() {
    PyErr_Restore(type_, value_, trace_);
    type_ = value_ = trace_ = nullptr;
    throw py::error_already_set();
  }

 private:
  const bool main_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  PyObject* type_ = nullptr;
  PyObject* value_ = nullptr;
  PyObject* trace_ = nullptr;
};

// Runs `body(poll)` with the GIL released; Ctrl+C in it raises KeyboardInterrupt here.
template <typename Body>
void WithoutGil(Body&& body) {
  SignalWatch watch;
  bool interrupted = false;
  {
    py::gil_scoped_release release;
    try {
      body([&watch] { watch(); });
    } catch (const Interrupted&) {
      interrupted = true;
    }
  }
  if (interrupted) watch.Raise();
}

// The numpy types of the columns, made once.
struct ColumnTypes {
  std::vector<py::dtype> plain;  // by column
  py::dtype structured[2];       // without and with the distance
};
const ColumnTypes& Types() {
  static const ColumnTypes* types = [] {
    auto* t = new ColumnTypes;
    for (const Column& c : kColumns) t->plain.emplace_back(std::string(c.format));
    for (std::size_t withDistance = 0; withDistance < 2; ++withDistance) {
      py::list names, formats, offsets;
      std::size_t offset = 0;
      const std::size_t count = withDistance ? kColumns.size() : kColumnsWithoutDistance;
      for (std::size_t c = 0; c < count; ++c) {
        names.append(std::string(kColumns[c].name));
        formats.append(t->plain[c]);
        offsets.append(offset);
        offset += kColumns[c].bytes;
      }
      t->structured[withDistance] =
          py::dtype(names, formats, offsets, static_cast<py::ssize_t>(offset));
    }
    return t;
  }();
  return *types;
}

// An array over memory the search filled, which numpy frees with the array.
py::array OwningArray(const py::dtype& type, std::size_t rows, const ArrayMemory::Taken& block) {
  auto* owned = new ArrayMemory::Taken(block);
  py::capsule owner(owned, [](void* p) {
    auto* taken = static_cast<ArrayMemory::Taken*>(p);
    ArrayMemory::Free(*taken);
    delete taken;
  });
  return py::array(type, {static_cast<py::ssize_t>(rows)}, block.data, owner);
}

// The columns as numpy arrays: one structured array, or a dict of one array per column.
py::object ToPython(StarColumns& columns) {
  const ColumnTypes& types = Types();
  const std::size_t rows = columns.size();
  const bool structured = columns.layout() == ColumnLayout::Structured;
  const bool distance = columns.distance();
  const std::size_t count = columns.columns();
  const std::vector<ArrayMemory::Taken> blocks = columns.Release();
  if (structured) return OwningArray(types.structured[distance ? 1 : 0], rows, blocks[0]);
  py::dict arrays;
  for (std::size_t c = 0; c < count; ++c)
    arrays[py::str(std::string(kColumns[c].name))] = OwningArray(types.plain[c], rows, blocks[c]);
  return arrays;
}

RowOrder OrderOf(const std::string& sort, std::size_t limit) {
  static const std::map<std::string, SortKey> keys = {
      {"", SortKey::Catalog},     {"ra", SortKey::Ra},       {"dec", SortKey::Dec},
      {"bmag", SortKey::BlueMag}, {"rmag", SortKey::RedMag}, {"dist", SortKey::Distance}};
  const auto it = keys.find(sort);
  if (it == keys.end()) throw py::value_error("sort: \"" + sort + "\" is not a sort key");
  return {it->second, limit};
}

ColumnLayout LayoutOf(bool structured) {
  return structured ? ColumnLayout::Structured : ColumnLayout::Separate;
}

// A search running a zone at a time on a thread of its own, for zarnak's iter_box and iter_cone.
class Stream {
 public:
  Stream(std::shared_ptr<const OpenedCatalog> catalog, ZoneStream::Search search,
         ZoneStream::Promised promised, bool structured, bool distance)
      : catalog_(std::move(catalog)),
        stream_(std::make_unique<ZoneStream>(catalog_->root(), std::move(search),
                                             std::move(promised), LayoutOf(structured), distance)) {
  }

  // The next zone's rows, or None after the last.
  py::object Next() {
    if (!stream_) return py::none();
    std::unique_ptr<StarColumns> zone;
    WithoutGil([&](const Poll& poll) { zone = stream_->Next(poll); });
    if (!zone) {
      Close();
      return py::none();
    }
    return ToPython(*zone);
  }
  void Close() {
    if (!stream_) return;
    py::gil_scoped_release release;
    stream_.reset();
  }

 private:
  std::shared_ptr<const OpenedCatalog> catalog_;
  std::unique_ptr<ZoneStream> stream_;
};

// An opened catalogue, shared with the streams that read it.
class Catalog {
 public:
  explicit Catalog(const std::string& root) {
    py::gil_scoped_release release;
    catalog_ = std::make_shared<const OpenedCatalog>(root);
  }

  const std::string& root() const { return catalog_->root(); }
  std::uint64_t stars() const { return catalog_->stars(); }
  std::vector<std::pair<int, std::uint64_t>> zones() const {
    std::vector<std::pair<int, std::uint64_t>> zones;
    for (const OpenedCatalog::Zone& z : catalog_->zones()) zones.emplace_back(z.zone, z.records);
    return zones;
  }

  py::object Box(const BoxQuery& box, const std::string& sort, std::size_t limit,
                 bool structured) const {
    StarColumns columns(LayoutOf(structured), false);
    const RowOrder order = OrderOf(sort, limit);
    WithoutGil([&](const Poll& poll) { ListBox(*catalog_, box, order, columns, poll); });
    return ToPython(columns);
  }

  py::object Cone(const ConeQuery& cone, const std::string& sort, std::size_t limit,
                  bool structured) const {
    StarColumns columns(LayoutOf(structured), true);
    const RowOrder order = OrderOf(sort, limit);
    WithoutGil([&](const Poll& poll) { ListCone(*catalog_, cone, order, columns, poll); });
    return ToPython(columns);
  }

  py::tuple Match(const py::array_t<double, py::array::c_style | py::array::forcecast>& ra,
                  const py::array_t<double, py::array::c_style | py::array::forcecast>& dec,
                  double radiusArcmin, bool nearest, const Band& band, bool structured) const {
    if (ra.ndim() != 1 || dec.ndim() != 1 || ra.shape(0) != dec.shape(0))
      throw py::value_error("ra and dec: not two arrays of one length");
    MatchQuery match;
    match.ra = ra.data();
    match.dec = dec.data();
    match.count = static_cast<std::size_t>(ra.shape(0));
    match.radiusArcmin = radiusArcmin;
    match.band = band;
    match.nearest = nearest;
    StarColumns columns(LayoutOf(structured), true);
    TargetIndexes targets;
    WithoutGil([&](const Poll& poll) { ListMatch(*catalog_, match, columns, targets, poll); });
    const std::size_t rows = targets.size();
    py::array indexes = OwningArray(py::dtype::of<std::int64_t>(), rows, targets.Release());
    return py::make_tuple(indexes, ToPython(columns));
  }

  std::unique_ptr<Stream> StreamBox(const BoxQuery& box, bool structured) const {
    auto catalog = catalog_;
    return std::make_unique<Stream>(
        catalog,
        [catalog, box](const StarBatch& deliver) { return SearchBox(*catalog, box, deliver); },
        [catalog, box](int zone) { return PromisedRecords(*catalog, box, zone); }, structured,
        false);
  }

  std::unique_ptr<Stream> StreamCone(const ConeQuery& cone, bool structured) const {
    auto catalog = catalog_;
    return std::make_unique<Stream>(
        catalog,
        [catalog, cone](const StarBatch& deliver) { return SearchCone(*catalog, cone, deliver); },
        [catalog, cone](int zone) { return PromisedRecords(*catalog, cone, zone); }, structured,
        true);
  }

 private:
  std::shared_ptr<const OpenedCatalog> catalog_;
};

const char* StatusName(SearchStatus status) {
  switch (status) {
    case SearchStatus::Done:
      return "done";
    case SearchStatus::CannotOpen:
      return "cannot-open";
    case SearchStatus::CannotRead:
      return "cannot-read";
    case SearchStatus::DamagedIndex:
      return "damaged-index";
    case SearchStatus::DamagedStarFile:
      return "damaged-star-file";
    case SearchStatus::OutOfMemory:
      return "out-of-memory";
  }
  return "";
}

}  // namespace

}  // namespace zarnak::python

PYBIND11_MODULE(_zarnak, m) {
  using namespace zarnak::python;
  m.doc() = "The compiled half of zarnak: the catalogue's searches into numpy arrays.";
  mainThread =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  // CatalogError lives in zarnak/_errors.py, so that it pickles and documents like any Python
  // exception; a failed search becomes one, with the file and the kind of fault.
  static PyObject* const catalogError =
      py::object(py::module_::import("zarnak._errors").attr("CatalogError")).release().ptr();
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown) std::rethrow_exception(thrown);
    } catch (const SearchFailed& failed) {
      const zarnak::SearchOutcome& o = failed.outcome;
      const py::object error = py::reinterpret_borrow<py::object>(catalogError)(
          o.message, o.file.empty() ? py::object(py::none()) : py::object(py::str(o.file)),
          StatusName(o.status));
      PyErr_SetObject(catalogError, error.ptr());
    }
  });

  py::class_<Band>(m, "Band").def(py::init([](double faint, double bright) {
                                    return Band{faint, bright};
                                  }),
                                  py::arg("faint"), py::arg("bright"));

  py::class_<Stream>(m, "Stream")
      .def("next", &Stream::Next, "The next zone's rows, or None after the last.")
      .def("close", &Stream::Close, "Ends the search and joins its thread.");

  py::class_<Catalog>(m, "Catalog")
      .def(py::init<const std::string&>(), py::arg("root"))
      .def_property_readonly("root", &Catalog::root)
      .def_property_readonly("stars", &Catalog::stars)
      .def_property_readonly("zones", &Catalog::zones)
      .def(
          "box",
          [](const Catalog& c, double ra1, double ra2, double dec1, double dec2, const Band& band,
             const std::string& sort, std::size_t limit, bool structured) {
            return c.Box({ra1, ra2, dec1, dec2, band}, sort, limit, structured);
          },
          py::arg("ra1"), py::arg("ra2"), py::arg("dec1"), py::arg("dec2"), py::arg("band"),
          py::arg("sort"), py::arg("limit"), py::arg("structured"))
      .def(
          "cone",
          [](const Catalog& c, double ra, double dec, double radiusArcmin, const Band& band,
             const std::string& sort, std::size_t limit, bool structured) {
            return c.Cone({ra, dec, radiusArcmin, band}, sort, limit, structured);
          },
          py::arg("ra"), py::arg("dec"), py::arg("radius_arcmin"), py::arg("band"), py::arg("sort"),
          py::arg("limit"), py::arg("structured"))
      .def("match", &Catalog::Match, py::arg("ra"), py::arg("dec"), py::arg("radius_arcmin"),
           py::arg("nearest"), py::arg("band"), py::arg("structured"))
      .def(
          "stream_box",
          [](const Catalog& c, double ra1, double ra2, double dec1, double dec2, const Band& band,
             bool structured) {
            return c.StreamBox({ra1, ra2, dec1, dec2, band}, structured);
          },
          py::arg("ra1"), py::arg("ra2"), py::arg("dec1"), py::arg("dec2"), py::arg("band"),
          py::arg("structured"))
      .def(
          "stream_cone",
          [](const Catalog& c, double ra, double dec, double radiusArcmin, const Band& band,
             bool structured) {
            return c.StreamCone({ra, dec, radiusArcmin, band}, structured);
          },
          py::arg("ra"), py::arg("dec"), py::arg("radius_arcmin"), py::arg("band"),
          py::arg("structured"));
}
