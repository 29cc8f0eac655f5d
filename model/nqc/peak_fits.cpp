// Fits to numerical relativity of the (2,2) mode near merger: the peak amplitude and its second
// time derivative, the mode frequency and its time derivative at the matching point, and the time
// between that matching point and the peak of the orbital frequency.
//
// eta is the symmetric mass ratio and a the Kerr parameter of the deformed metric (the z-component
// of sigmaKerr); a / (1 - 2 eta) is the reduced spin chi the fits are written in. All quantities
// are in units of the total mass M.

#include "model/nqc/peak_fits.h"
#include "core/messages.h"

#include <cmath>
#include <cstdio>

extern "C" {

REAL8 GetNRSpinPeakAmplitude(INT4 l, INT4 m, REAL8 eta, REAL8 a)
{
    (void)l;
    (void)m;
    (void)a;
    // eta (1.3547468629743946 + 0.9187885481024214 eta), expanded.
    return 0.9187885481024214 * (eta * eta) + 1.3547468629743946 * eta;
}

REAL8 GetNRSpinPeakADDot(INT4 l, INT4 m, REAL8 eta, REAL8 a)
{
    (void)l;
    (void)m;
    return ((0.01732656 * a / (2.0 - 4.0 * eta) - 0.006128515435641139) * eta -
            0.0024971911410897156) *
           eta;
}

REAL8 GetNRSpinPeakOmega(INT4 l, INT4 m, REAL8 eta, REAL8 a)
{
    (void)l;
    (void)m;
    // The logarithm diverges as chi -> 1 and is NaN beyond.
    return 0.27581190323955274 + 0.19347381066059993 * eta -
           0.08898338208573725 * std::log(1.0 - a / (1.0 - 2.0 * eta)) +
           eta * eta *
               (1.423734113371796 * std::log(1.0 - a / (1.0 - 2.0 * eta)) +
                1.78832 * (a / (2.0 - 4.0 * eta) + 0.2690779744133912) *
                    (1.2056469070395925 + a / (2.0 - 4.0 * eta)));
}

REAL8 GetNRSpinPeakOmegaDot(INT4 l, INT4 m, REAL8 eta, REAL8 a)
{
    (void)l;
    (void)m;
    return 0.006075014646800278 + 0.012040017219351778 * eta +
           (0.0007353536801336875 + 0.0015592659912461832 * a / (1.0 - 2.0 * eta)) *
               std::log(1.0 - a / (1.0 - 2.0 * eta)) +
           eta * eta *
               (0.03575969677378844 +
                (-0.011765658882139 - 0.02494825585993893 * a / (1.0 - 2.0 * eta)) *
                    std::log(1.0 - a / (1.0 - 2.0 * eta)));
}

REAL8 VARESimIMREOBGetNRSpinPeakDeltaT(INT4 l, INT4 m, REAL8 eta, REAL8 a)
{
    if (l == 2 && m == 2) {
        // Anti-aligned and non-spinning binaries match 2.5 M before the frequency peak; for
        // aligned spins the offset grows as chi^4 (0.036319174613689505 is 0.43655^4).
        if (a <= 0.0)
            return 2.5;
        const REAL8 a4 = a * a * a * a;
        const REAL8 s = 1.0 - 2.0 * eta;
        const REAL8 s4 = s * s * s * s;
        return 2.5 + 1.77 * a4 / 0.036319174613689505 / s4;
    }
    // Only the (2,2) mode is calibrated.
    zv::report("Error(%d)", 22);
    zv::report("VARE Error - We should never get here!!\n");
    zv::report("Error(%d)", 22);
    return 0.0;
}

} // extern "C"
