// The waveform driver as the library's own front doors call it, with the settings of a request
// that the exported driver does not take. C++ only.
#ifndef ZIVERER_MODEL_DRIVER_DRIVER_ENTRY_H
#define ZIVERER_MODEL_DRIVER_DRIVER_ENTRY_H

#include "ZUD_ODEZEVA.h"
#include "core/owners.h"

namespace zv {

// The parts of the fast mode, each switchable so that its gain and its effect on the waveform
// can be measured alone.
struct FastParts {
    bool gradient = true;    // closed-form Hamiltonian derivatives in the equations of motion
    bool fluxModuli = true;  // the flux through the moduli of its modes
    bool coarseKnots = true; // the coarse-rate (2,2) mode interpolated between knots
    // The inspiral stepped by the Runge-Kutta Prince-Dormand 8(9) stepper (with the closed-form
    // gradient only: central differences are too noisy for it).
    bool eighthOrderSteps = true;
    // Quasi-circular requests: the early inspiral from the post-adiabatic solution, the
    // integration from the hand-over radius on (M; 0: the default for the binary).
    bool postAdiabatic = true;
    REAL8 handoverRadius = 0.0;
    // The fine run over the last 50 M and the plunge with the closed-form right-hand side (the
    // faithful stepper and tolerances); off: with the faithful right-hand side.
    bool fastPlunge = true;
    // The fine-rate orbital frequency, (2,2) mode and radial rate from the closed-form gradient.
    bool closedFormFineMode = true;
};

// The orbit of a request as numbers, one entry per coarse sample: the numbers of the dynamics
// file, time (s, from the epoch), orbital frequency (1/M), r (M), p_r, phi less the alignment
// shift (rad) and p_phi.
struct Orbit {
    REAL8VectorOwner t, omega, r, pr, phi, pphi;
};

// The (2,2) mode and the orbit of a request as numbers, for callers that take them as data.
struct ModeAndOrbit {
    // h22 in strain (amp0 included) on the output grid, sample j at the epoch + j deltaT, before
    // the projection on the harmonics: h+ - i hx = h22 Y22 + conj(h22) Y2-2.
    REAL8VectorOwner h22Re, h22Im;
    Orbit orbit;
};

struct DriverSettings {
    // The fast mode: the same model with fewer operations; the waveform agrees with the faithful
    // one to a small mismatch, not to the bit. Off: the faithful computation, whatever parts say.
    bool fast = false;
    FastParts parts;
    // Filled with the mode and the orbit when given (the polarizations are the same either way).
    ModeAndOrbit *modeAndOrbit = nullptr;
    // Filled with the orbit when given. The driver writes no file: the dynamics file is written
    // from these numbers by whoever asks for it (simulate_writing_dynamics_file, the program).
    Orbit *orbit = nullptr;
};

// The waveform driver for a request record with settings: VARESimZIVERER without its dynamics
// file (the record's jobtag is not read; see simulate_writing_dynamics_file). The record's phiRef
// is used as given (the request entry reduces it first) and longAscNodes is left to the caller.
INT4 simulate_ziverer(const ZivererRequest &request, const DriverSettings &settings,
                      REAL8TimeSeries **hplus, REAL8TimeSeries **hcross);

} // namespace zv

#endif
