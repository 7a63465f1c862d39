# SPDX-License-Identifier: BSD-2-Clause
"""Shared helpers of the txw2 module's tests: where the build and the shared
inputs are, txw2dec's raw output read back as arrays, and small streams made
with opj_compress and txw2mux."""

import os
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pytest

SOURCE_DIR = Path(os.environ.get("TXW2_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BUILD_DIR = Path(os.environ.get("TXW2_BUILD_DIR", SOURCE_DIR / "build"))
SHARED_DIR = SOURCE_DIR.parent / "shared"
CONFORMANCE_DIR = Path(os.environ.get("TXW2_CONFORMANCE_DIR", SHARED_DIR / "conformance"))
SAMPLE = SOURCE_DIR / "samples" / "evening_glow.avi"
TXW2DEC = BUILD_DIR / "bin" / "txw2dec"
TXW2MUX = BUILD_DIR / "bin" / "txw2mux"
SANITIZED = os.environ.get("TXW2_SANITIZED") == "1"


def need(path):
    """The input at `path`; the test is skipped without it (failed under CI=true)."""
    path = Path(path)
    if not path.exists():
        message = f"missing input {path}"
        if os.environ.get("CI") == "true":
            pytest.fail(message + " (required when CI=true)")
        pytest.skip(message)
    return path


def opj_compress():
    tool = shutil.which("opj_compress")
    if tool is None:
        need("/usr/bin/opj_compress")
    return tool


def run(*args):
    return subprocess.run([str(a) for a in args], check=True, capture_output=True)


def rgb_stride(width):
    return ((width * 24 + 31) >> 3) & ~3


def txw2dec_frames(stream, width, height, bits, *args):
    """The pictures txw2dec delivers for `stream` (its raw output buffers,
    rows at the RGB24 stride) as arrays of the module's layout."""
    raw = subprocess.run([str(TXW2DEC), str(stream), "-o", "-", "-q", *map(str, args)], check=True,
                         capture_output=True).stdout
    stride = rgb_stride(width)
    count, rest = divmod(len(raw), stride * height)
    assert rest == 0 and count > 0
    buffers = np.frombuffer(raw, np.uint8).reshape(count, height, stride)
    if bits == 24:
        return buffers[:, :, :width * 3].reshape(count, height, width, 3)
    if bits <= 8:
        return buffers[:, :, :width]
    if bits == 16:
        return buffers[:, :, :width * 2].copy().view("<u2").astype(np.uint16)
    # 12 bits: two pixels in three bytes, a last odd pixel in a little-endian word.
    pairs = buffers[:, :, :width // 2 * 3].reshape(count, height, width // 2, 3).astype(np.uint16)
    out = np.empty((count, height, width), np.uint16)
    out[:, :, 0:width - 1:2] = pairs[..., 0] | (pairs[..., 1] & 0x0F) << 8
    out[:, :, 1::2] = pairs[..., 1] >> 4 | pairs[..., 2] << 4
    if width % 2:
        tail = buffers[:, :, width // 2 * 3:width // 2 * 3 + 2].astype(np.uint16)
        out[:, :, -1] = (tail[..., 0] | tail[..., 1] << 8) & 0x0FFF
    return out


def ramp_picture(width, height, channels, maxval, seed):
    """Smooth ramps with a noisy right half, so that every band carries data."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    planes = []
    for c in range(channels):
        ramp = (x * 5 + y * 3 + c * 40 + seed * 17) * (maxval + 1) // 256
        noise = rng.integers(0, max(2, (maxval + 1) // 4), (height, width)) * (x > width // 2)
        planes.append((ramp + noise) % (maxval + 1))
    return np.stack(planes, -1) if channels == 3 else planes[0]


def write_netpbm(path, picture, maxval):
    kind = b"P6" if picture.ndim == 3 else b"P5"
    data = picture.astype(">u2" if maxval > 255 else np.uint8).tobytes()
    path.write_bytes(kind + f"\n{picture.shape[1]} {picture.shape[0]}\n{maxval}\n".encode() + data)


def make_stream(folder, name, width, height, channels, maxval, frames=3, opj_args=("-n", "3")):
    """An AVI stream of `frames` different pictures, encoded by opj_compress."""
    tool = opj_compress()
    folder = Path(folder)
    codestreams = []
    for i in range(frames):
        picture = folder / f"{name}_{i}.{'ppm' if channels == 3 else 'pgm'}"
        write_netpbm(picture, ramp_picture(width, height, channels, maxval, i), maxval)
        codestream = folder / f"{name}_{i}.j2k"
        run(tool, "-i", picture, "-o", codestream, *opj_args)
        codestreams.append(codestream)
    avi = folder / f"{name}.avi"
    run(TXW2MUX, "-q", "-o", avi, *codestreams)
    return avi


def mux_stream(folder, codestream):
    avi = Path(folder) / (Path(codestream).stem + ".avi")
    run(TXW2MUX, "-q", "-o", avi, codestream)
    return avi


@pytest.fixture(scope="session")
def streams(tmp_path_factory):
    """The streams the tests decode: name -> AVI path (None when its inputs are missing)."""
    folder = tmp_path_factory.mktemp("streams")
    made = {"colour_420": SAMPLE if SAMPLE.exists() else None}
    for name, codestream in (("grey8", "p0_01.j2k"), ("colour_444", "p0_14.j2k")):
        path = CONFORMANCE_DIR / codestream
        made[name] = mux_stream(folder, path) if path.exists() else None
    if shutil.which("opj_compress"):
        made["grey12"] = make_stream(folder, "grey12", 61, 37, 1, 4095)
        made["grey16"] = make_stream(folder, "grey16", 45, 30, 1, 65535, opj_args=("-n", "3", "-I"))
        made["layered"] = make_stream(folder, "layered", 64, 48, 3, 255, frames=2,
                                      opj_args=("-n", "4", "-r", "40,10,1"))
    return made


def stream(streams, name):
    path = streams.get(name)
    if path is None:
        need(CONFORMANCE_DIR if name in ("grey8", "colour_444") else SAMPLE if name == "colour_420"
             else "/usr/bin/opj_compress")
    return path
