// ziverer._core: the Python face of zv::generate. One call is one request in our users' units;
// the interpreter lock is released while the model runs, so requests on several Python threads
// run in parallel. The model's messages are captured for the request on the calling thread and
// handed back as text (the Python package raises them or turns them into warnings); the
// process's standard error is never touched. h+ and hx come back as numpy arrays that take over
// the model's own series, without a copy. A signal that the interpreter has to handle (Ctrl-C)
// stops the request within a fraction of a second: the model polls the request's cancellation,
// which runs the interpreter's signal handlers, and their exception (KeyboardInterrupt) is raised
// once the model has released everything.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <chrono>
#include <complex>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "core/constants.h"
#include "frontend/entry.h"
#include "model/driver/request.h"

namespace py = pybind11;

namespace {

void destroy_series(void *series)
{
    VAREDestroyREAL8TimeSeries(static_cast<REAL8TimeSeries *>(series));
}

// A one-dimensional float64 array over the series' samples; the array's base is a capsule that
// releases the series when numpy drops the last view of it.
py::array_t<double> samples_of(zv::REAL8TimeSeriesOwner series)
{
    const py::ssize_t length = static_cast<py::ssize_t>(series->data->length);
    double *samples = series->data->data;
    py::capsule owner(series.get(), destroy_series);
    series.release(); // the capsule owns it from here on
    return py::array_t<double>({length}, {static_cast<py::ssize_t>(sizeof(double))}, samples,
                               owner);
}

// The (2,2) mode as a complex128 array.
py::array_t<std::complex<double>> mode_of(const zv::ModeAndOrbit &kept)
{
    const size_t length = kept.h22Re->length;
    py::array_t<std::complex<double>> h22(static_cast<py::ssize_t>(length));
    std::complex<double> *samples = h22.mutable_data();
    for (size_t j = 0; j < length; j++)
        samples[j] = std::complex<double>(kept.h22Re->data[j], kept.h22Im->data[j]);
    return h22;
}

// The orbit as a (6, N) float64 array, its rows the dynamics file's columns: t, omega, r, p_r,
// phi, p_phi.
py::array_t<double> orbit_of(const zv::ModeAndOrbit &kept)
{
    const zv::Orbit &o = kept.orbit;
    const REAL8Vector *columns[] = {o.t.get(),  o.omega.get(), o.r.get(),
                                    o.pr.get(), o.phi.get(),   o.pphi.get()};
    const size_t length = o.t->length;
    py::array_t<double> orbit({static_cast<py::ssize_t>(6), static_cast<py::ssize_t>(length)});
    double *out = orbit.mutable_data();
    for (const REAL8Vector *column : columns)
        out = std::copy(column->data, column->data + length, out);
    return orbit;
}
// The request's cancellation by the interpreter's signal handlers: a look, at most every
// LOOK_INTERVAL, takes the interpreter lock and runs the handlers of pending signals
// (PyErr_CheckSignals); one that raises (the default SIGINT handler's KeyboardInterrupt) cancels
// the request, and its exception is kept to be raised when the model has returned. Signals are
// handled on the interpreter's main thread only, so requests on other threads never look.
class InterpreterSignals final : public zv::Cancellation {
public:
    static constexpr std::chrono::milliseconds LOOK_INTERVAL{50};

    // With the interpreter lock held. stop: None, or an object whose is_set() asks the request
    // to end (a threading.Event of the caller's, e.g. a batch being interrupted), on any thread.
    explicit InterpreterSignals(py::object stop)
        : onMainThread_(py::module_::import("threading")
                            .attr("main_thread")()
                            .attr("ident")
                            .cast<unsigned long>() == PyThread_get_thread_ident()),
          stop_(std::move(stop)), lastLook_(std::chrono::steady_clock::now())
    {
    }
    ~InterpreterSignals() override
    {
        if (type_ || value_ || traceback_) {
            py::gil_scoped_acquire locked;
            Py_XDECREF(type_);
            Py_XDECREF(value_);
            Py_XDECREF(traceback_);
        }
    }

    // With the interpreter lock held: raises the handlers' exception, if there was one, or
    // KeyboardInterrupt for a request its stop object ended.
    void raise_pending()
    {
        if (stopped_) {
            PyErr_SetNone(PyExc_KeyboardInterrupt);
            throw py::error_already_set();
        }
        if (!type_)
            return;
        PyErr_Restore(type_, value_, traceback_);
        type_ = value_ = traceback_ = nullptr;
        throw py::error_already_set();
    }

private:
    void look() override
    {
        if (!onMainThread_ && stop_.is_none())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - lastLook_ < LOOK_INTERVAL)
            return;
        lastLook_ = now;
        py::gil_scoped_acquire locked;
        if (onMainThread_ && PyErr_CheckSignals() != 0) {
            PyErr_Fetch(&type_, &value_, &traceback_);
            cancel();
        } else if (!stop_.is_none()) {
            // An exception of is_set() itself is taken as a request to stop.
            try {
                stopped_ = stop_.attr("is_set")().cast<bool>();
            } catch (py::error_already_set &) {
                stopped_ = true;
            }
            if (stopped_)
                cancel();
        }
    }

    bool onMainThread_;
    py::object stop_;
    bool stopped_ = false;
    std::chrono::steady_clock::time_point lastLook_;
    PyObject *type_ = nullptr, *value_ = nullptr, *traceback_ = nullptr;
};

constexpr std::chrono::milliseconds InterpreterSignals::LOOK_INTERVAL;

// The request's inputs by their keyword names, the names the package's parameter table uses:
// every one must be given. The settings threads and mode_and_orbit may be.
struct DoubleInput {
    const char *name;
    double zv::Request::*field;
};
const DoubleInput DOUBLE_INPUTS[] = {
    {"mass1", &zv::Request::mass1},
    {"mass2", &zv::Request::mass2},
    {"spin1z", &zv::Request::spin1z},
    {"spin2z", &zv::Request::spin2z},
    {"eccentricity", &zv::Request::eccentricity},
    {"f_lower", &zv::Request::f_lower},
    {"delta_t", &zv::Request::delta_t},
    {"distance", &zv::Request::distance},
    {"inclination", &zv::Request::inclination},
    {"coa_phase", &zv::Request::coa_phase},
    {"long_asc_nodes", &zv::Request::long_asc_nodes},
};

// The request the keyword arguments describe; TypeError for a missing or an unknown one.
zv::Request request_of(const py::kwargs &arguments)
{
    zv::Request request;
    size_t used = 0;
    const auto take = [&](const char *name, bool required) -> py::object {
        if (!arguments.contains(name)) {
            if (required)
                throw py::type_error(std::string("generate() missing required argument '") +
                                     name + "'");
            return py::object();
        }
        ++used;
        return arguments[name];
    };
    for (const DoubleInput &input : DOUBLE_INPUTS)
        request.*input.field = take(input.name, true).cast<double>();
    request.fast = take("fast", true).cast<bool>();
    if (const py::object threads = take("threads", false))
        request.threads = threads.cast<int>(); // 0: the default, 1: the calling thread alone
    if (const py::object kept = take("mode_and_orbit", false))
        request.mode_and_orbit = kept.cast<bool>();
    take("stop", false); // read by generate
    if (used != arguments.size()) {
        for (const auto &item : arguments) {
            const std::string name = py::str(item.first);
            bool known = name == "fast" || name == "threads" || name == "mode_and_orbit" ||
                         name == "stop";
            for (const DoubleInput &input : DOUBLE_INPUTS)
                known = known || name == input.name;
            if (!known)
                throw py::type_error("generate() got an unexpected keyword argument '" + name +
                                     "'");
        }
    }
    return request;
}

// Generates one waveform. Returns (hp, hc, delta_t, epoch, messages) on success and
// (None, None, None, None, messages) on refusal, messages being everything the model wrote for
// this request (warnings included). With mode_and_orbit, two more entries: the (2,2) mode (a
// complex array on the grid of hp) and the orbit (a (6, N) array), or None and None.
py::tuple generate(const py::kwargs &arguments)
{
    zv::Request request = request_of(arguments);
    const bool mode_and_orbit = request.mode_and_orbit;
    zv::CapturedMessages messages;
    request.sink = &messages;
    InterpreterSignals signals(arguments.contains("stop") ? py::object(arguments["stop"])
                                                          : py::object(py::none()));
    request.cancellation = &signals;

    zv::Waveform waveform;
    int status;
    {
        py::gil_scoped_release unlocked;
        status = zv::generate(request, &waveform);
    }
    if (signals.cancelled()) {
        waveform = zv::Waveform();
        signals.raise_pending();
    }
    PyObject *decoded = PyUnicode_DecodeUTF8(
        messages.text().data(), static_cast<py::ssize_t>(messages.text().size()), "replace");
    if (!decoded)
        throw py::error_already_set();
    const py::str text = py::reinterpret_steal<py::str>(decoded);
    if (status != 0 || !waveform.hplus || !waveform.hcross) {
        if (mode_and_orbit)
            return py::make_tuple(py::none(), py::none(), py::none(), py::none(), text, py::none(),
                                  py::none());
        return py::make_tuple(py::none(), py::none(), py::none(), py::none(), text);
    }
    const double step = waveform.delta_t, epoch = waveform.epoch;
    py::array_t<double> hp = samples_of(std::move(waveform.hplus));
    py::array_t<double> hc = samples_of(std::move(waveform.hcross));
    if (mode_and_orbit)
        return py::make_tuple(hp, hc, step, epoch, text, mode_of(waveform.mode_and_orbit),
                              orbit_of(waveform.mode_and_orbit));
    return py::make_tuple(hp, hc, step, epoch, text);
}

// The message with which the model's entry refuses a binary (masses in solar masses, f_lower in
// Hz), before any computation; "" when it accepts it. Sampling, distance and angles are left at
// values the entry accepts, so that only the binary and its start are judged.
std::string entry_refusal(double mass1, double mass2, double spin1z, double spin2z,
                          double eccentricity, double f_lower)
{
    zv::Request request; // sampling, distance and angles at their defaults
    request.mass1 = mass1;
    request.mass2 = mass2;
    request.spin1z = spin1z;
    request.spin2z = spin2z;
    request.eccentricity = eccentricity;
    request.f_lower = f_lower;
    const ZivererRequest si = zv::si_request(request);
    const zv::RequestParameters &p = si.inputs;
    zv::CapturedMessages messages;
    {
        const zv::ScopedMessageSink scope(&messages);
        if (zv::check_request_parameters(p, zv::message_stream()) == 0)
            return std::string();
    }
    return messages.text();
}

// The angular frequency (rad/s) of the least-damped (2,2) quasi-normal mode of the final black
// hole, as the driver computes it to test the sampling interval against it (delta_t must not
// exceed pi / omega); NaN when the model has no value for these spins. Masses go through
// kilograms and back as in a request, so that the number is the driver's to the last bit.
double ringdown_angular_frequency(double mass1, double mass2, double spin1z, double spin2z)
{
    zv::CapturedMessages messages;
    zv::ScopedMessageSink scope(&messages);
    zv::COMPLEX16VectorOwner qnm(VARECreateCOMPLEX16Vector(1));
    if (!qnm)
        throw std::bad_alloc();
    REAL8 spin1[3] = {0.0, 0.0, spin1z};
    REAL8 spin2[3] = {0.0, 0.0, spin2z};
    const double m1 = (zv::SOLAR_MASS_KG * mass1) / zv::SOLAR_MASS_KG;
    const double m2 = (zv::SOLAR_MASS_KG * mass2) / zv::SOLAR_MASS_KG;
    if (VARESimIMREOBGenerateQNMFreqV2_re(qnm.get(), m1, m2, spin1, spin2, 2, 2, 1) != 0)
        return std::numeric_limits<double>::quiet_NaN();
    return qnm->data[0].real();
}

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The waveform model's request, bound for the ziverer package.";
    // The model's units (core/constants.h), so that the package converts with the same numbers.
    m.attr("SOLAR_MASS_KG") = zv::SOLAR_MASS_KG;
    m.attr("SOLAR_MASS_S") = zv::SOLAR_MASS_S;
    m.attr("SOLAR_MASS_M") = zv::SOLAR_MASS_M;
    m.attr("PARSEC_M") = zv::PARSEC_M;
    m.attr("MEGAPARSEC_M") = zv::MEGAPARSEC_M;
    m.def("generate", &generate,
          "generate(*, mass1, mass2, spin1z, spin2z, eccentricity, f_lower, delta_t, distance, "
          "inclination, coa_phase, long_asc_nodes, fast, threads=0, mode_and_orbit=False, "
          "stop=None): "
          "one waveform request (solar masses, Mpc, s, Hz, rad) on up to `threads` threads (0: "
          "the default, the processors up to 8; 1: the calling thread alone): (hp, hc, delta_t, "
          "epoch, messages), or (None, None, None, None, messages) when the model refuses it. "
          "With mode_and_orbit=True two more entries: the (2,2) mode (complex, on the grid of "
          "hp) and the orbit as rows t, omega, r, p_r, phi, p_phi (the dynamics file's "
          "columns), or None and None. stop: an object whose is_set() (a threading.Event) ends "
          "the request from another thread, raising KeyboardInterrupt.");
    m.def("entry_refusal", &entry_refusal, py::arg("mass1"), py::arg("mass2"), py::arg("spin1z"),
          py::arg("spin2z"), py::arg("eccentricity"), py::arg("f_lower"),
          "The model's message refusing this binary and start before any computation, or ''.");
    m.def(
        "least_sample_count",
        [](double mass1, double mass2, double eccentricity, double f_lower, double delta_t) {
            return zv::least_sample_count(zv::SOLAR_MASS_KG * mass1, zv::SOLAR_MASS_KG * mass2,
                                          f_lower, eccentricity, delta_t);
        },
        py::arg("mass1"), py::arg("mass2"), py::arg("eccentricity"), py::arg("f_lower"),
        py::arg("delta_t"),
        "The fewest samples the waveform can have (the model's own estimate at its entry, which "
        "refuses what cannot be held: h+ and hx take 16 bytes a sample).");
    m.def("memory_available_bytes", &zv::memory_available_bytes,
          "The bytes a request may hold at most (the machine's memory or the process's limit).");
    m.def("ringdown_angular_frequency", &ringdown_angular_frequency, py::arg("mass1"),
          py::arg("mass2"), py::arg("spin1z"), py::arg("spin2z"),
          "Angular frequency (rad/s) of the (2,2) ringdown of the final black hole (solar "
          "masses, dimensionless spins), NaN where the model has none.");
    m.def("fast_mode_available", &zv::fast_mode_available,
          "Whether this build offers the fast mode.");
}
