#!/usr/bin/env python3
"""The peer side of the peak search and Gaussian fit benchmarks.

Loads a spectrum (little-endian doubles) and runs PyMca's peak search
(SpecfitFuns.seek) or its least-squares fit (Gefit.LeastSquaresFit of a
Gaussian on a constant background) on it, as asked on the command line:

    pymca_peer.py seek SPECTRUM FWHM SENSITIVITY
    pymca_peer.py fit SPECTRUM FIRST LAST

It answers "ready <what it found>" after a first run, then reads commands
from standard input: "run N" runs the work N times and answers the seconds
that took (measured here, so that starting Python and the pipe do not
count); anything else ends it. Without PyMca it answers "missing <why>".
"""
import sys
import time


def main(argv):
    try:
        import numpy
        from PyMca5.PyMcaMath.fitting import Gefit, SpecfitFuns
    except ImportError as error:
        print("missing", error, flush=True)
        return 1
    task, path = argv[1], argv[2]
    y = numpy.fromfile(path, dtype="<f8")
    if task == "seek":
        fwhm, sensitivity = float(argv[3]), float(argv[4])

        def work():
            return SpecfitFuns.seek(y, 0, len(y), fwhm, sensitivity)

        found = "peaks " + " ".join("%d" % p for p in work())
    elif task == "fit":
        first, last = int(argv[3]), int(argv[4])
        x = numpy.arange(first, last + 1, dtype=numpy.float64)
        counts = numpy.array(y[first:last + 1])
        sigma = numpy.sqrt(numpy.maximum(counts, 1.0))
        start = [counts.min(), counts.max() - counts.min(), x[numpy.argmax(counts)], (last - first) / 6.0]

        def model(p, t):
            return p[0] + SpecfitFuns.gauss(p[1:], t)

        def work():
            return Gefit.LeastSquaresFit(model, start, xdata=x, ydata=counts, sigmadata=sigma, weightflag=1)

        fitted = work()[0]
        found = "centroid %.3f fwhm %.3f" % (fitted[2], fitted[3])
    else:
        print("missing task", task, flush=True)
        return 2
    print("ready", found, flush=True)
    for line in sys.stdin:
        words = line.split()
        if len(words) != 2 or words[0] != "run":
            break
        n = int(words[1])
        started = time.perf_counter()
        for _ in range(n):
            work()
        print("%.9f" % (time.perf_counter() - started), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
