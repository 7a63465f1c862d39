#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Two Python threads decoding at once against one, on two cores: with the
interpreter lock released during decodes, the two finish in about the time
one takes; held, they would take twice as long.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/gil_bench.py [STREAM.avi] [--frames N]

Measures, does not assert. Each decode runs on one thread (threads=1), so the
only parallelism is the two Python threads'.
"""

import argparse
import os
import threading
import time
from pathlib import Path

import txw2


def decode_all(stream, count):
    for i in range(count):
        stream[i % len(stream)]


def timed(workers, path, count):
    streams = [txw2.open(path, threads=1) for _ in range(workers)]
    for s in streams:
        s[0]  # read the compressed frames before the clock starts
        decode_all(s, len(s))
    threads = [threading.Thread(target=decode_all, args=(s, count)) for s in streams]
    start = time.perf_counter()
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - start


def main():
    default = Path(__file__).resolve().parents[2] / "samples" / "evening_glow.avi"
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("stream", nargs="?", default=str(default))
    parser.add_argument("--frames", type=int, default=200, help="frames each thread decodes")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    cores = sorted(os.sched_getaffinity(0))[:2]
    os.sched_setaffinity(0, cores)
    one = min(timed(1, args.stream, args.frames) for _ in range(args.runs))
    two = min(timed(2, args.stream, args.frames) for _ in range(args.runs))
    load = os.getloadavg()[0]
    print(f"{args.stream}: {args.frames} frames per thread on cores {cores}, best of {args.runs} "
          f"(load average {load:.1f})")
    print(f"  one thread:  {one:.3f} s ({one / args.frames * 1000:.2f} ms/frame)")
    print(f"  two threads: {two:.3f} s, {two / one:.2f}x the time of one (1.0: both ran at once; 2.0: in turn)")


if __name__ == "__main__":
    main()
