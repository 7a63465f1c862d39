#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Convert TXW2 streams to PNG pictures or rawvideo NUT files on a Dask cluster.

The frames of a stream are independent: each is decoded without the others.
So a stream, or an archive of them, splits into chunks of frames that any
machine of a cluster can convert, and the work grows with the cluster rather
than with one machine's cores.

    dask_convert.py IN.avi [IN2.avi ...] -o OUTDIR [--format png|nut]
                    [--frames A:B] [--chunk N] [--scheduler ADDRESS]

Without --scheduler a LocalCluster of --workers processes runs here. With
--scheduler tcp://host:8786 the chunks go to that cluster's workers, which
must see the input and output paths (a shared file system) and have the txw2
module. PNG: OUTDIR/<stem>_<frame>.png, one per frame, 12- and 16-bit grey as
16-bit PNG (12-bit with an sBIT chunk), as txw2dec writes them. NUT: one file
per chunk, OUTDIR/<stem>.nut for a stream converted in one chunk, else
OUTDIR/<stem>_<A>-<B>.nut, time stamps the stream's frame numbers, as
`txw2dec --frames A:B -o x.nut` writes them, and OUTDIR/<stem>_parts.txt, which
joins them: ffmpeg -f concat -safe 0 -i OUTDIR/<stem>_parts.txt -c copy whole.nut
"""

from __future__ import annotations

import argparse
import os
import struct
import sys
import zlib
from pathlib import Path

import numpy as np


def parse_frames(text):
    """txw2dec's --frames: "A:B" both included, "A:" to the end, ":B", "A"."""
    first, sep, last = text.partition(":")
    try:
        a = int(first) if first else 0
        b = int(last) if last else -1
        if not sep:
            b = a
    except ValueError:
        raise argparse.ArgumentTypeError(f"--frames {text}: A:B, A:, :B or A (frame numbers from 0)")
    if a < 0 or (b >= 0 and b < a):
        raise argparse.ArgumentTypeError(f"--frames {text}: A:B with 0 <= A <= B")
    return a, b


def png_bytes(frame, bits):
    """A PNG of one frame: RGB or grey, 16-bit for 12- and 16-bit grey (12-bit
    samples spread over 16 bits by bit replication, with sBIT 12)."""
    height, width = frame.shape[:2]
    colour = frame.ndim == 3
    if frame.dtype == np.uint16:
        samples = frame << 4 | frame >> 8 if bits == 12 else frame
        rows = samples.astype(">u2").reshape(height, -1).view(np.uint8)
        depth = 16
    else:
        rows = frame.reshape(height, -1)
        depth = 8
    raw = np.zeros((height, rows.shape[1] + 1), np.uint8)  # filter byte 0 (none) on every row
    raw[:, 1:] = rows

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, depth, 2 if colour else 0, 0, 0, 0)
    extra = chunk(b"sBIT", bytes([12])) if bits == 12 else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw.tobytes(), 1)) + chunk(b"IEND", b""))


def output_stem(outdir, path):
    return os.path.join(outdir, Path(path).stem)


def convert_chunk(path, first, last, outdir, kind, whole, threads=1):
    """Decodes frames first..last of `path` into OUTDIR; runs on a worker.
    Returns (path, frames written, failures as (frame, message))."""
    import txw2  # on the worker

    written, failed = 0, []
    with txw2.open(path, threads=threads) as stream:
        writer = None
        if kind == "nut":
            name = output_stem(outdir, path) + (".nut" if whole else f"_{first}-{last}.nut")
            writer = txw2.NutWriter.for_stream(name, stream)
        for index in range(first, last + 1):
            try:
                frame = stream[index]
            except txw2.DecodeError as error:
                # Written black, as txw2dec writes a frame that failed into a stream.
                failed.append((index, str(error)))
                frame = np.zeros(stream.shape, stream.dtype)
                if writer is None:
                    continue
            if writer is not None:
                writer.write(frame, index)
            else:
                target = f"{output_stem(outdir, path)}_{index:06d}.png"
                with open(target + ".part", "wb") as out:
                    out.write(png_bytes(frame, stream.bits_per_pixel))
                os.replace(target + ".part", target)
            written += 1
        if writer is not None:
            writer.close()
    return path, written, failed


def plan(inputs, frames, chunk, kind):
    """(path, first, last, whole) for every chunk of every input, and each
    input's frame rate."""
    import txw2

    chunks, rates = [], {}
    for path in inputs:
        with txw2.open(path) as stream:
            count = len(stream)
            rates[path] = stream.frame_rate
        first, last = frames
        last = count - 1 if last < 0 else min(last, count - 1)
        if first > last:
            continue
        size = chunk or (last - first + 1 if kind == "nut" else 16)
        starts = range(first, last + 1, size)
        for a in starts:
            chunks.append((path, a, min(a + size - 1, last), len(starts) == 1 and first == 0 and last == count - 1))
    return chunks, rates


def write_part_lists(outdir, chunks, rates):
    """For the NUT parts of each stream, a list for FFmpeg's concat demuxer:
    each part's duration given, so that the joined stream keeps one frame
    period at every seam (the demuxer alone would take the span of a part's
    time stamps, one frame short)."""
    parts = {}
    for path, a, b, whole in chunks:
        if not whole:
            parts.setdefault(path, []).append((a, b))
    for path, ranges in parts.items():
        stem = output_stem(outdir, path)
        with open(stem + "_parts.txt", "w") as out:
            for a, b in sorted(ranges):
                out.write(f"file '{Path(stem).name}_{a}-{b}.nut'\nduration {float((b - a + 1) / rates[path]):.9f}\n")


def connect(args):
    from dask.distributed import Client, LocalCluster

    if args.scheduler:
        return Client(args.scheduler), None
    cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                           dashboard_address=args.dashboard)
    return Client(cluster), cluster


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("inputs", nargs="+", help="AVI files with a TXW2 stream")
    parser.add_argument("-o", "--output", required=True, help="folder for the pictures or NUT files")
    parser.add_argument("--format", choices=("png", "nut"), default="png")
    parser.add_argument("--frames", type=parse_frames, default=(0, -1), help="A:B, A:, :B or A (from 0)")
    parser.add_argument("--chunk", type=int, default=0,
                        help="frames per task (default: 16 for PNG, the whole range for NUT)")
    parser.add_argument("--scheduler", help="address of a running dask scheduler (tcp://host:8786)")
    parser.add_argument("--workers", type=int, default=os.cpu_count() or 1,
                        help="worker processes of the local cluster (without --scheduler)")
    parser.add_argument("--threads-per-frame", type=int, default=1, help="decoding threads in each task")
    parser.add_argument("--dashboard", default=None, help="address of the local cluster's dashboard (off)")
    args = parser.parse_args(argv)
    if args.chunk < 0 or args.workers < 1 or args.threads_per_frame < 1:
        parser.error("--chunk, --workers and --threads-per-frame take positive numbers")
    os.makedirs(args.output, exist_ok=True)
    inputs = [os.path.abspath(p) for p in args.inputs]
    outdir = os.path.abspath(args.output)
    try:
        chunks, rates = plan(inputs, args.frames, args.chunk, args.format)
    except (OSError, ValueError) as error:
        print(f"dask_convert: {error}", file=sys.stderr)
        return 3

    client, cluster = connect(args)
    try:
        futures = [client.submit(convert_chunk, path, a, b, outdir, args.format, whole, args.threads_per_frame,
                                 pure=False) for path, a, b, whole in chunks]
        results = client.gather(futures)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    if args.format == "nut":
        write_part_lists(outdir, chunks, rates)
    written = sum(r[1] for r in results)
    failures = [(path, f, message) for path, _, failed in results for f, message in failed]
    for path, frame, message in failures:
        print(f"dask_convert: {message}", file=sys.stderr)
    print(f"dask_convert: {written} frames of {len(inputs)} stream(s) in {len(chunks)} chunks into {outdir}"
          + (f", {len(failures)} failed" if failures else ""), file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
