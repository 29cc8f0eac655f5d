// ziverer._core: the Python face of zv::generate. One call is one request in our users' units;
// the interpreter lock is released while the model runs, so requests on several Python threads
// run in parallel. The model's messages are captured for the request on the calling thread and
// handed back as text (the Python package raises them or turns them into warnings); the
// process's standard error is never touched. h+ and hx come back as numpy arrays that take over
// the model's own series, without a copy.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <limits>
#include <new>
#include <string>
#include <utility>

#include "core/constants.h"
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

// Generates one waveform. Returns (hp, hc, delta_t, epoch, messages) on success and
// (None, None, None, None, messages) on refusal, messages being everything the model wrote for
// this request (warnings included).
py::tuple generate(double mass1, double mass2, double spin1z, double spin2z, double eccentricity,
                   double f_lower, double delta_t, double distance, double inclination,
                   double coa_phase, double long_asc_nodes, bool fast, int threads)
{
    zv::Request request;
    request.mass1 = mass1;
    request.mass2 = mass2;
    request.spin1z = spin1z;
    request.spin2z = spin2z;
    request.eccentricity = eccentricity;
    request.f_lower = f_lower;
    request.delta_t = delta_t;
    request.distance = distance;
    request.inclination = inclination;
    request.coa_phase = coa_phase;
    request.long_asc_nodes = long_asc_nodes;
    request.fast = fast;
    request.threads = threads; // 0: the default, 1: the calling thread alone
    zv::CapturedMessages messages;
    request.sink = &messages;

    zv::Waveform waveform;
    int status;
    {
        py::gil_scoped_release unlocked;
        status = zv::generate(request, &waveform);
    }
    PyObject *decoded = PyUnicode_DecodeUTF8(
        messages.text().data(), static_cast<py::ssize_t>(messages.text().size()), "replace");
    if (!decoded)
        throw py::error_already_set();
    const py::str text = py::reinterpret_steal<py::str>(decoded);
    if (status != 0 || !waveform.hplus || !waveform.hcross)
        return py::make_tuple(py::none(), py::none(), py::none(), py::none(), text);
    const double step = waveform.delta_t, epoch = waveform.epoch;
    py::array_t<double> hp = samples_of(std::move(waveform.hplus));
    py::array_t<double> hc = samples_of(std::move(waveform.hcross));
    return py::make_tuple(hp, hc, step, epoch, text);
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
    m.def("generate", &generate, py::arg("mass1"), py::arg("mass2"), py::arg("spin1z"),
          py::arg("spin2z"), py::arg("eccentricity"), py::arg("f_lower"), py::arg("delta_t"),
          py::arg("distance"), py::arg("inclination"), py::arg("coa_phase"),
          py::arg("long_asc_nodes"), py::arg("fast"), py::arg("threads") = 0,
          "One waveform request (solar masses, Mpc, s, Hz, rad) on up to `threads` threads (0: "
          "the default, the processors up to 8; 1: the calling thread alone): (hp, hc, delta_t, "
          "epoch, messages), or (None, None, None, None, messages) when the model refuses it.");
    m.def("ringdown_angular_frequency", &ringdown_angular_frequency, py::arg("mass1"),
          py::arg("mass2"), py::arg("spin1z"), py::arg("spin2z"),
          "Angular frequency (rad/s) of the (2,2) ringdown of the final black hole (solar "
          "masses, dimensionless spins), NaN where the model has none.");
    m.def("fast_mode_available", &zv::fast_mode_available,
          "Whether this build offers the fast mode.");
}
