"""python3 -m ziverer generate --mass1 M1 --mass2 M2 [...] --format {hdf5,npz,txt} --out FILE
[--plot FILE.png]

Generates one waveform and writes it: hdf5 (the layout of Waveform.to_hdf5), npz (numpy arrays
hp, hc, delta_t, epoch and the request as JSON text in params) or txt (the program's text form,
"# t hplus hcross" and one line per sample). Exit status 0 when written, 1 with a message on
standard error otherwise (nothing is left at FILE then)."""

import argparse
import json
import os
import sys
import tempfile
import warnings

import numpy as np

import ziverer

FORMATS = ("hdf5", "npz", "txt")


def parser():
    p = argparse.ArgumentParser(prog="python3 -m ziverer",
                                description="Waveforms of the eccentric, aligned-spin model "
                                            "ZIVERER.")
    commands = p.add_subparsers(dest="command", required=True)
    g = commands.add_parser("generate", help="generate one waveform in time and write it")
    g.add_argument("--mass1", type=float, required=True, help="solar masses (detector frame)")
    g.add_argument("--mass2", type=float, required=True, help="solar masses (detector frame)")
    g.add_argument("--spin1z", type=float, default=0.0, help="dimensionless (default 0)")
    g.add_argument("--spin2z", type=float, default=0.0, help="dimensionless (default 0)")
    g.add_argument("--eccentricity", type=float, default=0.0, help="e0 at f_lower (default 0)")
    g.add_argument("--f-lower", "--f_lower", dest="f_lower", type=float, default=20.0,
                   help="starting frequency in Hz (default 20)")
    rate = g.add_mutually_exclusive_group()
    rate.add_argument("--delta-t", "--delta_t", dest="delta_t", type=float,
                      help="sampling interval in s (default 1/4096)")
    rate.add_argument("--sample-rate", dest="sample_rate", type=float,
                      help="sampling rate in Hz (default 4096)")
    g.add_argument("--distance", type=float, default=100.0, help="Mpc (default 100)")
    g.add_argument("--inclination", type=float, default=0.0, help="rad (default 0)")
    g.add_argument("--coa-phase", "--coa_phase", dest="coa_phase", type=float, default=0.0,
                   help="phase at the peak in rad (default 0)")
    g.add_argument("--long-asc-nodes", "--long_asc_nodes", dest="long_asc_nodes", type=float,
                   default=0.0, help="polarization angle in rad (default 0)")
    g.add_argument("--fast", action="store_true", help="the fast mode, where available")
    g.add_argument("--format", choices=FORMATS, required=True, help="output format")
    g.add_argument("--out", required=True, help="output file")
    g.add_argument("--plot", help="also write a PNG picture of the waveform here")
    commands.add_parser("batch", add_help=False,
                        help="compute a table of requests into one HDF5 bank (see batch --help)")
    return p


def write_txt(waveform, path):
    t = waveform.times
    with open(path, "w") as f:
        f.write("# t hplus hcross\n")
        for row in zip(t.tolist(), waveform.hp.tolist(), waveform.hc.tolist()):
            f.write("%.16e %.16e %.16e\n" % row)


def write_npz(waveform, path):
    with open(path, "wb") as f:
        np.savez(f, hp=waveform.hp, hc=waveform.hc, delta_t=np.float64(waveform.delta_t),
                 epoch=np.float64(waveform.epoch), params=json.dumps(waveform.params))


def write_hdf5(waveform, path):
    waveform.to_hdf5(path)


WRITERS = dict(hdf5=write_hdf5, npz=write_npz, txt=write_txt)


def writable_place(path):
    """None if a new file can be written at path, else the reason."""
    folder = os.path.dirname(os.path.abspath(path))
    if os.path.isdir(path):
        return f"{path} is a folder"
    if not os.path.isdir(folder):
        return f"the folder {folder} does not exist"
    if not os.access(folder, os.W_OK):
        return f"the folder {folder} is not writable"
    return None


def write_replacing(writer, waveform, path):
    """Writes through a temporary file in the same folder, renamed over path when complete, so
    that a failure leaves no half-written file."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".ziverer-")
    os.close(fd)
    try:
        writer(waveform, temporary)
        os.chmod(temporary, 0o644)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


def generate(args):
    for path in filter(None, (args.out, args.plot)):
        reason = writable_place(path)
        if reason:
            print(f"Error: cannot write {path}: {reason}; no waveform computed", file=sys.stderr)
            return 1
    delta_t = args.delta_t if args.delta_t is not None else (
        1.0 / args.sample_rate if args.sample_rate is not None else 1.0 / 4096)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", ziverer.WaveformWarning)
        try:
            waveform = ziverer.generate_td(
                args.mass1, args.mass2, spin1z=args.spin1z, spin2z=args.spin2z,
                eccentricity=args.eccentricity, f_lower=args.f_lower, delta_t=delta_t,
                distance=args.distance, inclination=args.inclination, coa_phase=args.coa_phase,
                long_asc_nodes=args.long_asc_nodes, fast=args.fast)
        except (ziverer.WaveformError, NotImplementedError) as error:
            print(f"Error: {error}", file=sys.stderr)
            return 1
        finally:
            for w in caught:
                print(w.message, file=sys.stderr)
    write_replacing(WRITERS[args.format], waveform, args.out)
    if args.plot:
        write_replacing(lambda w, p: w.plot(p), waveform, args.plot)
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] == ["batch"]:
        from .batch import main as batch_main

        return batch_main(argv[1:])
    args = parser().parse_args(argv)
    if args.command == "generate":
        return generate(args)
    return 1


if __name__ == "__main__":
    sys.exit(main())
