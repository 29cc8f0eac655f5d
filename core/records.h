/* The two parameter records through which the model stages share one binary's parameters.
 * The driver creates one of each per request; stages read them and write only the fields
 * documented below. */
#ifndef ZIVERER_CORE_RECORDS_H
#define ZIVERER_CORE_RECORDS_H

#include "core/containers.h"

ZIVERER_EXTERN_C_BEGIN

/* Coefficient records owned by the driver alongside these; defined with their stages. */
typedef struct tagHamiltonianCoeffs HamiltonianCoeffs;
typedef struct tagFactorizedWaveformCoeffs FactorizedWaveformCoeffs;
typedef struct tagNewtonPrefixTable NewtonPrefixTable;

/* Masses and waveform tables of the binary. Masses in solar masses. */
typedef struct tagBinaryParams {
    REAL8 eta;   /* symmetric mass ratio m1 m2 / (m1 + m2)^2 */
    REAL8 omega; /* orbital frequency seen by the previous XQEVEOBSpinAlignedStopCondition (the
                    driver's coarse run keeps its own and leaves this 0) */
    REAL8 m1;
    REAL8 m2;
    FactorizedWaveformCoeffs *waveformCoeffs;
    NewtonPrefixTable *newtonPrefixes;
} BinaryParams;

/* The bundle handed to the equations of motion, stop tests, orbital frequency, initial
 * conditions, factorized modes and flux. */
typedef struct tagDynamicsParams {
    BinaryParams *binary;
    HamiltonianCoeffs *hamCoeffs;
    REAL8Vector *sigmaStar; /* 3 entries */
    REAL8Vector *sigmaKerr; /* 3 entries */
    REAL8 a;                /* sigmaKerr[2]: Kerr parameter of the deformed metric */
    INT4 spinsAligned;      /* non-zero: modes use the aligned-spin non-Keplerian coefficient */
    INT4 tortoise;          /* 1: p_r is the tortoise radial momentum */
    REAL8Vector *spin1Vector;
    REAL8Vector *spin2Vector;
    REAL8 nqcPlungeMomentum; /* > 0: the NQC factor of the (2,2) mode acts in full only where
                                p_phi (mu M) lies below this angular momentum and fades out just
                                above it (an eccentric orbit, whose inspiral radial momentum is no
                                plunge); 0: it acts along the whole orbit */
} DynamicsParams;

ZIVERER_EXTERN_C_END

#endif
