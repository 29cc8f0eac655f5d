"""python3 -m ziverer generate --mass1 M1 --mass2 M2 [...] --format {hdf5,npz,txt} --out FILE
[--plot FILE.png]

The options are generate_td's keywords (--f-lower, --eccentricity-definition gw, --f-ref,
--mean-anomaly, --condition, ...; `generate --help` lists them with units and defaults).

Generates one waveform and writes it: hdf5 (the layout of Waveform.to_hdf5), npz (numpy arrays
hp, hc, delta_t, epoch and the request as JSON text in params) or txt (the program's text form,
"# t hplus hcross" and one line per sample). Exit status 0 when written, 1 with a message on
standard error otherwise (nothing is left at FILE then). Files are written as the program
writes its own: complete or not at all, a symbolic link kept, a device or pipe written in
place."""

import argparse
import json
import sys
import warnings

import numpy as np

import ziverer
from ziverer import _parameters
from ziverer._files import place_problem, write_file

__all__ = ["main", "parser", "FORMATS"]

FORMATS = ("hdf5", "npz", "txt")


def parser():
    p = argparse.ArgumentParser(prog="python3 -m ziverer",
                                description="Waveforms of the eccentric, aligned-spin model "
                                            "ZIVERER.")
    commands = p.add_subparsers(dest="command", required=True)
    g = commands.add_parser("generate", help="generate one waveform in time and write it",
                            description="Generates one waveform in time (the keywords of "
                                        "ziverer.generate_td as options) and writes it.")
    rate = g.add_mutually_exclusive_group()
    # The sampling: the interval of the parameter table, or its inverse.
    _parameters.add_arguments(rate, ["delta_t"])
    rate.add_argument("--sample-rate", dest="sample_rate", type=float,
                      help="sampling rate in Hz, 1/delta_t (default 4096)")
    _parameters.add_arguments(g, [name for name in _parameters.BY_NAME
                                  if name not in ("delta_t", "delta_f", "f_final")])
    g.add_argument("--format", choices=FORMATS, required=True, help="output format")
    g.add_argument("--out", required=True, help="output file")
    g.add_argument("--plot", help="also write a PNG picture of the waveform here")
    commands.add_parser("batch", add_help=False,
                        help="compute a table of requests into one HDF5 bank (see batch --help)")
    return p


# Lines formatted at a time by the text writer.
_TEXT_CHUNK_LINES = 65536


def _write_txt(waveform, stream):
    """The program's text form: "# t hplus hcross" and one line per sample."""
    stream.write(b"# t hplus hcross\n")
    t, hp, hc = waveform.times.tolist(), waveform.hp.tolist(), waveform.hc.tolist()
    for start in range(0, len(t), _TEXT_CHUNK_LINES):
        rows = slice(start, start + _TEXT_CHUNK_LINES)
        stream.write("".join("%.16e %.16e %.16e\n" % row
                             for row in zip(t[rows], hp[rows], hc[rows])).encode())


def _write_npz(waveform, stream):
    np.savez(stream, hp=waveform.hp, hc=waveform.hc, delta_t=np.float64(waveform.delta_t),
             epoch=np.float64(waveform.epoch), params=json.dumps(waveform.params))


def _write_hdf5(waveform, path):
    waveform.to_hdf5(path)


def _written(writer, seekable=False):
    return lambda waveform, path: write_file(path, lambda stream: writer(waveform, stream),
                                             seekable=seekable)


_WRITERS = dict(hdf5=_write_hdf5, npz=_written(_write_npz, seekable=True), txt=_written(_write_txt))


def _generate(args):
    for path in (args.out, args.plot):
        if path is None:
            continue
        reason = place_problem(path)
        if reason:
            print(f"Error: cannot write {path}: {reason}; no waveform computed", file=sys.stderr)
            return 1
    keywords = {name: getattr(args, name) for name in _parameters.BY_NAME
                if hasattr(args, name) and name not in ("delta_f", "f_final")}
    if args.sample_rate is not None:
        if not args.sample_rate > 0:
            print(f"Error: --sample-rate {args.sample_rate:g} must be a positive rate in Hz",
                  file=sys.stderr)
            return 1
        keywords["delta_t"] = 1.0 / args.sample_rate
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", ziverer.WaveformWarning)
        try:
            waveform = ziverer.generate_td(**keywords)
        except (ziverer.WaveformError, NotImplementedError) as error:
            print(f"Error: {_parameters.in_option_terms(str(error))}", file=sys.stderr)
            return 1
        finally:
            for w in caught:
                print(w.message, file=sys.stderr)
    try:
        _WRITERS[args.format](waveform, args.out)
        if args.plot:
            waveform.plot(args.plot)
    except OSError as error:
        print(f"Error: could not write {error.filename or args.out}: {error.strerror or error}",
              file=sys.stderr)
        return 1
    return 0


def main(argv=None):
    argv = sys.argv[1:] if argv is None else argv
    if argv[:1] == ["batch"]:
        from .batch import main as batch_main

        return batch_main(argv[1:])
    args = parser().parse_args(argv)
    if args.command == "generate":
        return _generate(args)
    return 1


if __name__ == "__main__":
    sys.exit(main())
