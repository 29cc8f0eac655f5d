// A binary's records and one EOB state of it, with the state's Hamiltonian and orbital frequency,
// for the benchmarks of the modes and the flux. Masses in solar masses, spins along the orbit,
// the state (r, phi, p_r, p_phi) in units of M, rad, mu and mu M.
#ifndef ZIVERER_BENCH_BENCH_BINARY_H
#define ZIVERER_BENCH_BENCH_BINARY_H

#include "ZUD_ODEZEVA.h"
#include "model/driver/binary_model.h"

struct BenchBinary {
    zv::BinaryModel model;
    DynamicsParams &params = *model.dynamics();
    double state[4];
    REAL8Vector values{4, state};
    double H = 0., omega = 0.;

    BenchBinary(double m1, double m2, double chi1, double chi2, const double s[4])
        : state{s[0], s[1], s[2], s[3]}
    {
        model.init(m1, m2, chi1, chi2);
        H = model.H(state);
        omega = VARESimIMRSpinAlignedEOBCalcOmega(state, &params);
    }
};

#endif
