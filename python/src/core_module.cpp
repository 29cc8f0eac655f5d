// ziverer._core: the Python face of zv::generate. One call is one request in our users' units;
// the interpreter lock is released while the model runs, so requests on several Python threads
// run in parallel. The model's messages are captured for the request on the calling thread and
// handed back as text (the Python package raises them or turns them into warnings); the
// process's standard error is never touched. h+ and hx come back as numpy arrays that take over
// the model's own series, without a copy.
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <complex>
#include <string>
#include <utility>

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
    const REAL8Vector *columns[] = {kept.t.get(),  kept.omega.get(), kept.r.get(),
                                    kept.pr.get(), kept.phi.get(),   kept.pphi.get()};
    const size_t length = kept.t->length;
    py::array_t<double> orbit({static_cast<py::ssize_t>(6), static_cast<py::ssize_t>(length)});
    double *out = orbit.mutable_data();
    for (const REAL8Vector *column : columns)
        out = std::copy(column->data, column->data + length, out);
    return orbit;
}

// Generates one waveform. Returns (hp, hc, delta_t, epoch, messages) on success and
// (None, None, None, None, messages) on refusal, messages being everything the model wrote for
// this request (warnings included). With mode_and_orbit, two more entries: the (2,2) mode (a
// complex array on the grid of hp) and the orbit (a (6, N) array), or None and None.
py::tuple generate(double mass1, double mass2, double spin1z, double spin2z, double eccentricity,
                   double f_lower, double delta_t, double distance, double inclination,
                   double coa_phase, double long_asc_nodes, bool fast, int threads,
                   bool mode_and_orbit)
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
    request.mode_and_orbit = mode_and_orbit;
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

} // namespace

PYBIND11_MODULE(_core, m)
{
    m.doc() = "The waveform model's request, bound for the ziverer package.";
    m.def("generate", &generate, py::arg("mass1"), py::arg("mass2"), py::arg("spin1z"),
          py::arg("spin2z"), py::arg("eccentricity"), py::arg("f_lower"), py::arg("delta_t"),
          py::arg("distance"), py::arg("inclination"), py::arg("coa_phase"),
          py::arg("long_asc_nodes"), py::arg("fast"), py::arg("threads") = 0,
          py::arg("mode_and_orbit") = false,
          "One waveform request (solar masses, Mpc, s, Hz, rad) on up to `threads` threads (0: "
          "the default, the processors up to 8; 1: the calling thread alone): (hp, hc, delta_t, "
          "epoch, messages), or (None, None, None, None, messages) when the model refuses it. "
          "With mode_and_orbit=True two more entries: the (2,2) mode (complex, on the grid of "
          "hp) and the orbit as rows t, omega, r, p_r, phi, p_phi (the dynamics file's "
          "columns), or None and None.");
    m.def("fast_mode_available", &zv::fast_mode_available,
          "Whether this build offers the fast mode.");
}
