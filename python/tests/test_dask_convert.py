# SPDX-License-Identifier: BSD-2-Clause
"""examples/dask_convert.py on a LocalCluster of two worker processes: every
picture it writes is txw2dec's."""

import shutil
import struct
import subprocess
import sys
import zlib

import numpy as np
import pytest

from conftest import SOURCE_DIR, TXW2DEC, run, stream

pytest.importorskip("dask")
distributed = pytest.importorskip("dask.distributed")
SCRIPT = SOURCE_DIR / "examples" / "dask_convert.py"


def read_png(path):
    """Samples of a PNG as written by txw2dec or the recipe (rows filtered
    with None, Sub or Up; 8 or 16 bits), as an array (16-bit big-endian undone)."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour = header[:4]
    channels = 3 if colour == 2 else 1
    bpp = channels * depth // 8
    rows = np.frombuffer(zlib.decompress(idat), np.uint8).reshape(height, 1 + width * bpp)
    out = np.zeros((height, width * bpp), np.uint8)
    for y in range(height):
        kind, row = rows[y, 0], rows[y, 1:].astype(np.int64)
        if kind == 1:  # Sub: each byte adds the one bpp bytes to its left
            row = np.cumsum(row.reshape(width, bpp), axis=0).reshape(-1)
        elif kind == 2:  # Up
            row = row + (out[y - 1] if y else 0)
        else:
            assert kind == 0, f"filter {kind}"
        out[y] = row % 256
    if depth == 16:
        out = out.view(">u2").astype(np.uint16)
    return out.reshape(height, width, channels) if channels == 3 else out


@pytest.fixture(scope="module")
def inputs(streams):
    return [stream(streams, "colour_420"), stream(streams, "grey8")] + (
        [streams["grey12"]] if streams.get("grey12") else [])


def test_png_on_a_local_cluster(inputs, tmp_path):
    out = tmp_path / "out"
    subprocess.run([sys.executable, str(SCRIPT), *map(str, inputs), "-o", str(out), "--workers", "2",
                    "--chunk", "10"], check=True, capture_output=True, timeout=300)
    for path in inputs:
        reference = tmp_path / path.stem
        reference.mkdir()
        run(TXW2DEC, path, "-q", "-o", reference / "f%06d.png")
        expected = sorted(reference.iterdir())
        got = sorted(out.glob(f"{path.stem}_*.png"))
        assert len(got) == len(expected) > 0, path
        for a, b in zip(got, expected):
            assert a.name.endswith(b.name[1:]), (a, b)
            assert np.array_equal(read_png(a), read_png(b)), a.name


def test_nut_chunks_on_a_scheduler(inputs, tmp_path):
    sys.path.insert(0, str(SCRIPT.parent))
    import dask_convert

    sample = inputs[0]
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        status = dask_convert.main([str(sample), "-o", str(tmp_path), "--format", "nut", "--frames", "5:40",
                                    "--chunk", "12", "--scheduler", cluster.scheduler_address])
    assert status == 0
    parts = sorted(tmp_path.glob("*.nut"))
    assert {p.name for p in parts} == {f"{sample.stem}_{a}-{b}.nut" for a, b in ((5, 16), (17, 28), (29, 40))}
    for part in parts:
        a, b = part.stem.rsplit("_", 1)[1].split("-")
        run(TXW2DEC, sample, "-q", "--frames", f"{a}:{b}", "-o", tmp_path / "reference.nut")
        assert part.read_bytes() == (tmp_path / "reference.nut").read_bytes(), part.name
    # Joined, the parts are frames 5 to 40 at one frame period each.
    if shutil.which("ffmpeg") is None:
        pytest.skip("ffmpeg not installed: the parts' list is not tried")
    joined = tmp_path / "joined.nut"
    run("ffmpeg", "-v", "error", "-f", "concat", "-safe", "0", "-i", tmp_path / f"{sample.stem}_parts.txt",
        "-c", "copy", joined)
    probe = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "packet=pts", "-of", "csv=p=0", str(joined)],
                           check=True, capture_output=True, text=True).stdout.split()
    steps = {int(b) - int(a) for a, b in zip(probe, probe[1:])}
    assert len(probe) == 36 and len(steps) == 1, probe
