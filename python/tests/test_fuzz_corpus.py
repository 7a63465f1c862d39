# SPDX-License-Identifier: BSD-2-Clause
"""The frame decode fuzz target's seed corpus, its findings and the hostile
reproducers through txw2.decode_frame: every input ends in a picture or an
exception, never a crash (this test runs in the sanitizer build too, where any
overrun aborts the interpreter)."""

import os
import random
import struct
import subprocess
from pathlib import Path

import pytest

import txw2
from conftest import CONFORMANCE_DIR, SHARED_DIR, SOURCE_DIR, TXW2MUX, need

# tests/support/fuzz_input.h: the 8-byte header, the declared-geometry mode behind it.
HEADER_BYTES = 8
GEOMETRY_FLAG = 0x80
GEOMETRY_BYTES = 20
MAX_SIDE = 1024
SAMPLINGS = {0: 111111, 1: 112222, 2: 114444}
# Pictures the decoder takes (edges up to 2^30, depths 1 to 38) cost work in
# proportion to their size; as in the fuzz target, those of more than 2^18
# pixels are left out. Refused geometries cost nothing and are always run.
MAX_DECLARED_PIXELS = 1 << 18


def parse_fuzz_input(data):
    """(descriptor, frame) as the fuzz target reads the input, or None."""
    if len(data) < HEADER_BYTES:
        return None
    sampling = SAMPLINGS.get(data[1] & 3, 112211 if data[1] & 4 else 0)
    quant = data[2] % 8
    if data[1] & GEOMETRY_FLAG:
        if len(data) < HEADER_BYTES + GEOMETRY_BYTES:
            return None
        width, height, bits = struct.unpack_from("<3i", data, HEADER_BYTES)
        frame = data[HEADER_BYTES + GEOMETRY_BYTES:]
        accepted = 1 <= width <= 1 << 30 and 1 <= height <= 1 << 30 and 1 <= bits <= 38
        if accepted and width * height > MAX_DECLARED_PIXELS:
            return None
    else:
        depth = data[0] % 17
        bits = 24 if depth == 0 else depth
        width = (data[4] | data[5] << 8) % MAX_SIDE + 1
        height = (data[6] | data[7] << 8) % MAX_SIDE + 1
        frame = data[HEADER_BYTES:]
    return txw2.Descriptor(width=width, height=height, bits_per_pixel=bits, sampling=sampling,
                           quant_selector=quant), frame


def decode_cleanly(frame, descriptor, **kwargs):
    """Decodes; a refusal is an answer too. Anything else propagates."""
    try:
        picture = txw2.decode_frame(frame, descriptor, **kwargs)
    except txw2.DecodeError as error:
        assert error.code < 0 and error.name
        return "refused"
    except (ValueError, MemoryError) as error:
        assert str(error) or isinstance(error, MemoryError)
        return "refused"
    if not kwargs.get("reduce"):
        assert picture.shape[:2] == (descriptor.height, descriptor.width)
    return "decoded"


def mutations(frame, seed, count):
    """Cut and flipped copies of a frame: a few steps past the seeds."""
    rng = random.Random(seed)
    for _ in range(count):
        data = bytearray(frame)
        if data and rng.random() < 0.5:
            del data[rng.randrange(len(data)):]
        for _ in range(rng.randint(1, 4)):
            if data:
                data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        yield bytes(data)


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    maker = os.environ.get("TXW2_SEED_MAKER")
    if not maker or not Path(maker).exists():
        pytest.skip("no seed maker (TXW2_SEED_MAKER)")
    out = tmp_path_factory.mktemp("seeds")
    hostile = SHARED_DIR / "hostile-geometry"
    args = [maker, str(out)]
    if hostile.exists():
        args += ["--hostile", str(hostile)]
    args += sorted(str(p) for p in CONFORMANCE_DIR.glob("*.j2k"))
    subprocess.run(args, check=True, capture_output=True)
    seeds = sorted((out / "decode_frame").iterdir())
    if not seeds:
        need(CONFORMANCE_DIR)
    return seeds


def test_seed_corpus(corpus):
    outcomes = {"decoded": 0, "refused": 0, "left out": 0}
    for seed in corpus:
        parsed = parse_fuzz_input(seed.read_bytes())
        if parsed is None:
            outcomes["left out"] += 1
            continue
        descriptor, frame = parsed
        outcomes[decode_cleanly(frame, descriptor, threads=2)] += 1
    # The encoder-made seeds are real frames: most of the corpus decodes.
    assert outcomes["decoded"] >= 20, outcomes


def test_mutated_seeds(corpus):
    for n, seed in enumerate(corpus):
        parsed = parse_fuzz_input(seed.read_bytes())
        if parsed is None or parsed[0].width * parsed[0].height > 1 << 16:
            continue
        descriptor, frame = parsed
        for data in mutations(frame, n, 6 if os.environ.get("TXW2_SANITIZED") else 20):
            decode_cleanly(data, descriptor, threads=1 + n % 2)


def test_findings_and_hostile_frames(tmp_path):
    findings = need(SOURCE_DIR / "tests" / "fixtures" / "fuzz")
    hostile = SHARED_DIR / "hostile-inputs"
    pairs = []
    for codestream in sorted(findings.glob("*.j2k")):
        frame, block = tmp_path / "frame", tmp_path / "block"
        muxed = subprocess.run([str(TXW2MUX), "-q", "-o", str(frame), "--descriptor-out", str(block),
                                str(codestream)], capture_output=True)
        if muxed.returncode == 0:
            pairs.append((frame.read_bytes(), txw2.Descriptor(block.read_bytes())))
    if hostile.exists():
        for desc in sorted(hostile.glob("*.desc")):
            frame = desc.with_suffix(".frame")
            frame = frame if frame.exists() else hostile / "B_frame.txw2"
            pairs.append((frame.read_bytes(), txw2.Descriptor(desc.read_bytes())))
        parsed = parse_fuzz_input((hostile / "H_fuzz_negative_stride.bin").read_bytes())
        if parsed is not None:
            pairs.append(parsed[::-1])
    for frame, descriptor in pairs:
        for threads in (1, 3):
            decode_cleanly(frame, descriptor, threads=threads)
            decode_cleanly(frame, descriptor, threads=threads, reduce=1, layers=1)
