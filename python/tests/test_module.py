# SPDX-License-Identifier: BSD-2-Clause
"""The txw2 module against txw2dec: the same pictures, on any thread count and
scope, and the errors a caller meets."""

import errno
import fractions
import io
import pickle
import struct

import numpy as np
import pytest

import txw2
from conftest import (SAMPLE, TXW2DEC, need, run, stream, txw2dec_frames)

# name: (bits per pixel, dtype, channels)
LAYOUTS = {
    "colour_420": (24, np.uint8, 3),
    "colour_444": (24, np.uint8, 3),
    "grey8": (8, np.uint8, 1),
    "grey12": (12, np.uint16, 1),
    "grey16": (16, np.uint16, 1),
}


@pytest.mark.parametrize("name", sorted(LAYOUTS))
def test_frames_equal_txw2dec(streams, name):
    path = stream(streams, name)
    bits, dtype, channels = LAYOUTS[name]
    with txw2.open(path) as s:
        frames = list(s)
        assert (s.bits_per_pixel, s.dtype, s.shape[2:] or (1,)) == (bits, np.dtype(dtype), (channels,))
        expected = txw2dec_frames(path, s.width, s.height, bits)
    assert len(frames) == len(expected) > 0
    for i, (got, want) in enumerate(zip(frames, expected)):
        assert got.shape == want.shape and got.dtype == want.dtype, i
        assert np.array_equal(got, want), f"frame {i}"
    if bits == 12:
        assert max(int(f.max()) for f in frames) <= 4095


def test_stream_attributes_and_indexing(streams):
    path = stream(streams, "colour_420")
    with txw2.open(path, threads=2) as s:
        assert (s.width, s.height, s.sampling, s.threads) == (320, 180, 112222, 2)
        assert s.frame_rate == fractions.Fraction(24)
        assert s.descriptor == txw2.Descriptor(width=320, height=180, sampling=112222)
        assert len(s) == 48 and s.cut_frame is None
        assert np.array_equal(s[-1], s[47])
        picked = s[10:20:3]
        assert picked.shape == (4, 180, 320, 3)
        assert all(np.array_equal(picked[k], s[i]) for k, i in enumerate(range(10, 20, 3)))
        assert s[50:60].shape == (0, 180, 320, 3)
        with pytest.raises(IndexError):
            s[48]
        with pytest.raises(IndexError):
            s[-49]


@pytest.mark.parametrize("name", ["colour_420", "grey16", "layered"])
def test_same_frames_at_any_thread_count(streams, name):
    path = stream(streams, name)
    reference = list(txw2.open(path, threads=1))
    for threads in (2, 3, 8):
        with txw2.open(path, threads=threads) as s:
            assert all(np.array_equal(a, b) for a, b in zip(reference, s)), threads


def test_one_stream_from_several_threads(streams):
    """Python threads sharing a stream, its reader and its worker pool, each
    asking for frames in its own order: the pictures of a decode alone."""
    import threading
    path = stream(streams, "colour_420")
    reference = list(txw2.open(path, threads=1))
    shared = txw2.open(path, threads=3)
    results, errors = {}, []

    def work(order):
        try:
            for i in order:
                results.setdefault(i, []).append(shared[i])
        except Exception as error:  # reported below, on the test's thread
            errors.append(error)

    orders = [range(48), range(47, -1, -1), range(0, 48, 2), range(1, 48, 2)]
    threads = [threading.Thread(target=work, args=(order,)) for order in orders]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    assert all(np.array_equal(f, reference[i]) for i, frames in results.items() for f in frames)
    assert sum(len(frames) for frames in results.values()) == 48 * 3


# (reduce, region, layers) and the picture each gives of a 64 x 48 frame.
SCOPES = [
    ((1, None, None), (24, 32)),
    ((2, None, None), (12, 16)),
    ((0, (5, 7, 30, 20), None), (20, 30)),
    ((1, (5, 7, 30, 20), None), (10, 15)),  # [ceil(5/2), ceil(35/2)) x [ceil(7/2), ceil(27/2))
    ((0, None, 1), (48, 64)),
    ((1, (62, 46, 2, 2), 2), (1, 1)),  # [31, 32) each way
]


@pytest.mark.parametrize("scope, size", SCOPES)
def test_scope_sizes_and_pictures(streams, scope, size):
    path = stream(streams, "layered")
    reduce, region, layers = scope
    with txw2.open(path, reduce=reduce, region=region, layers=layers) as s:
        frames = list(s)
        assert (s.height, s.width) == size and frames[0].shape == size + (3,)
    args = ["--reduce", reduce]
    if region:
        args += ["--region", ",".join(map(str, region))]
    if layers:
        args += ["--layers", layers]
    expected = txw2dec_frames(path, size[1], size[0], 24, *args)
    assert all(np.array_equal(a, b) for a, b in zip(frames, expected))
    assert len(frames) == len(expected)


def test_fewer_layers_give_another_picture(streams):
    path = stream(streams, "layered")
    assert not np.array_equal(txw2.open(path, layers=1)[0], txw2.open(path)[0])


def test_decode_frame_and_descriptor_blocks(streams):
    path = stream(streams, "grey12")
    with txw2.open(path) as s:
        block = s.descriptor.to_bytes()
        assert len(block) == 64
        assert struct.unpack_from("<15i", block)[6:11] == (12, s.sampling, s.descriptor.quant_selector, 61, 37)
        for descriptor in (txw2.Descriptor(block), txw2.Descriptor(block[:60]),
                           pickle.loads(pickle.dumps(s.descriptor))):
            assert descriptor == s.descriptor
        data = s.frame_data(1)
        for given in (data, bytearray(data), memoryview(data), np.frombuffer(data, np.uint8)):
            assert np.array_equal(txw2.decode_frame(given, s.descriptor, threads=2), s[1])
        region = txw2.decode_frame(data, s.descriptor, region=(1, 2, 10, 5))
        assert np.array_equal(region, txw2.open(path, region=(1, 2, 10, 5))[1])


def test_open_a_file_object(streams):
    path = stream(streams, "colour_420")
    with open(path, "rb") as f:
        s = txw2.open(f)
    assert s.name == str(path) and len(s) == 48
    assert np.array_equal(s[5], txw2.open(path)[5])
    s.close()
    with txw2.open(io.BytesIO(path.read_bytes())) as s:
        assert np.array_equal(s[7], txw2.open(path)[7])


def test_nut_output_is_txw2decs(streams, tmp_path):
    path = stream(streams, "grey12")
    with txw2.open(path) as s, txw2.NutWriter.for_stream(tmp_path / "py.nut", s) as out:
        for i, frame in enumerate(s):
            out.write(frame, i)
    run(TXW2DEC, path, "-q", "-o", tmp_path / "dec.nut")
    assert (tmp_path / "py.nut").read_bytes() == (tmp_path / "dec.nut").read_bytes()
    with pytest.raises(ValueError, match="uint16"):
        txw2.NutWriter(tmp_path / "x.nut", 61, 37, 12).write(np.zeros((37, 61), np.uint8), 0)
    assert not (tmp_path / "x.nut").exists()


def test_bad_files(tmp_path):
    with pytest.raises(FileNotFoundError, match="cannot open"):
        txw2.open(tmp_path / "missing.avi")
    with pytest.raises(IsADirectoryError, match="is a directory"):
        txw2.open(tmp_path)
    (tmp_path / "text.avi").write_text("not a stream\n" * 100)
    with pytest.raises(ValueError, match="cannot open .*text.avi"):
        txw2.open(tmp_path / "text.avi")
    sample = need(SAMPLE).read_bytes()
    # A descriptor block that says 0 pixels wide: no stream to decode.
    block = txw2.open(SAMPLE).descriptor.to_bytes()
    at = sample.index(block[:44])
    narrow = tmp_path / "narrow.avi"
    narrow.write_bytes(sample[:at + 36] + struct.pack("<i", 0) + sample[at + 40:])
    with pytest.raises(ValueError, match="0 x 180 picture cannot be decoded .DEC_ERR_PARAM"):
        txw2.open(narrow)
    # The sample cut inside its frames: those before the cut decode as they
    # are, the one cut short is given to the decoder, the rest are an OSError.
    cut = tmp_path / "cut.avi"
    cut.write_bytes(sample[:len(sample) // 2])
    with txw2.open(cut) as s, txw2.open(SAMPLE) as whole:
        assert len(s) == 48 and s.cut_frame is None
        with pytest.raises(OSError, match="the stream ends after [0-9]+ of the 48 frames"):
            s[47]
        cut_at = s.cut_frame
        assert cut_at is not None and 0 < cut_at < 47
        assert all(np.array_equal(s[i], whole[i]) for i in range(cut_at))
        with pytest.raises(OSError, match=f"frame {cut_at + 1} could not be read"):
            s[cut_at + 1]


def frame_and_descriptor(streams):
    s = txw2.open(stream(streams, "colour_420"))
    return s.frame_data(3), s.descriptor


@pytest.mark.parametrize("change, code", [
    (lambda f, d: (b"", d), txw2.DEC_ERR_DATA),
    (lambda f, d: (b"\xff\x90" + b"\0" * 40, d), None),  # a bare SOT: refused, whatever the code
    (lambda f, d: (f, txw2.Descriptor(width=0, height=180, sampling=112222)), txw2.DEC_ERR_PARAM),
    (lambda f, d: (f[:len(f) // 3], d), None),
])
def test_decode_errors(streams, change, code):
    frame, descriptor = frame_and_descriptor(streams)
    data, descriptor = change(frame, descriptor)
    try:
        txw2.decode_frame(data, descriptor)
    except txw2.DecodeError as error:
        assert error.code < 0 and error.name == txw2.result_code_name(error.code)
        assert error.name in str(error) and str(error.code) in str(error)
        assert code is None or error.code == code
    else:
        assert code is None, "decoded"  # a cut frame may decode partly


@pytest.mark.parametrize("kwargs, message", [
    ({"reduce": 33}, "reduce must be 0 to 32"),
    ({"layers": 0}, "layers must be at least 1"),
    ({"region": (300, 0, 30, 10)}, "region .* must lie inside the picture"),
    ({"region": (0, 0, 0, 10)}, "region"),
    ({"threads": 0}, "threads must be 1 to"),
])
def test_scope_and_thread_errors(streams, kwargs, message):
    frame, descriptor = frame_and_descriptor(streams)
    with pytest.raises(ValueError, match=message):
        txw2.decode_frame(frame, descriptor, **kwargs)
    with pytest.raises(ValueError, match=message):
        txw2.open(stream(streams, "colour_420"), **kwargs)


def test_reduction_beyond_the_levels(streams):
    frame, descriptor = frame_and_descriptor(streams)
    with pytest.raises(txw2.DecodeError, match="exceeds the decomposition levels") as caught:
        txw2.decode_frame(frame, descriptor, reduce=7)
    assert caught.value.code == txw2.DEC_ERR_SCOPE


def test_descriptor_errors():
    with pytest.raises(ValueError, match="64 bytes .* not 59"):
        txw2.Descriptor(b"\0" * 59)
    with pytest.raises(ValueError, match="no picture layout for 10-bit"):
        txw2.decode_frame(b"\xff\x90", txw2.Descriptor(width=8, height=8, bits_per_pixel=10))
    with pytest.raises(ValueError, match="wider than the decoder's output can address"):
        txw2.decode_frame(b"\xff\x90", txw2.Descriptor(width=2**30, height=1))
    # The tools' picture rule: 65535 pixels on a side and 2 GiB, refused before any buffer.
    with pytest.raises(ValueError, match="larger than 65535 pixels on a side or 2 GiB"):
        txw2.decode_frame(b"\xff\x90", txw2.Descriptor(width=65536, height=1))
    with pytest.raises(ValueError, match="larger than 65535 pixels on a side or 2 GiB"):
        txw2.decode_frame(b"\xff\x90", txw2.Descriptor(width=30000, height=30000))


def test_hostile_streams():
    """Streams whose descriptor blocks declare pictures no frame of theirs has."""
    hostile = need(SAMPLE.parents[1].parent / "shared" / "hostile-inputs")
    geometry = hostile.parent / "hostile-geometry"
    for path in (hostile / "A_descriptor_715827883x1.avi", hostile / "B_descriptor_2147483647x1.avi",
                 geometry / "f2_wide_descriptor.avi"):
        need(path)
        try:
            with txw2.open(path, layers=1) as s:
                if s.width * s.height <= 1 << 18:
                    s[0]
        except (ValueError, txw2.DecodeError) as error:
            assert str(error)
