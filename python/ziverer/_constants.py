"""The model's units, read from the binding (core/constants.h is their one home): one solar mass
as a mass (kg), a time G M/c^3 (s) and a length G M/c^2 (m), and the parsec and megaparsec in
metres (a distance D in Mpc is (D * 1e6) * PARSEC_M metres, the model's own rounding)."""

from ._core import MEGAPARSEC_M, PARSEC_M, SOLAR_MASS_KG, SOLAR_MASS_M, SOLAR_MASS_S

__all__ = ["SOLAR_MASS_KG", "SOLAR_MASS_S", "SOLAR_MASS_M", "PARSEC_M", "MEGAPARSEC_M"]
