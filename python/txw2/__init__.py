# SPDX-License-Identifier: BSD-2-Clause
"""TXW2 streams as numpy arrays.

``txw2.open(path)`` opens an AVI file holding a TXW2 stream; its frames come
out as numpy arrays, decoded on a thread budget with the interpreter lock
released::

    import txw2
    with txw2.open("recording.avi") as stream:
        for frame in stream:          # H x W uint16 for 16-bit grey
            print(frame.mean())

Colour frames are H x W x 3 uint8 (R, G, B); grey frames H x W, uint8 for 8
bits or fewer, uint16 for 12 and 16 bits (12-bit samples unpacked, 0 to 4095).
``txw2.decode_frame`` decodes one raw frame given its descriptor.
"""

from __future__ import annotations

import errno
import fractions
import os
import shutil
import tempfile
from typing import BinaryIO, Iterator, Optional, Sequence, Tuple, Union, overload

import numpy as np

from . import _txw2
from ._txw2 import (  # noqa: F401  (the module's public names)
    DEC_ERR_DATA,
    DEC_ERR_MARKER,
    DEC_ERR_MEMORY,
    DEC_ERR_PARAM,
    DEC_ERR_SAMPLING,
    DEC_ERR_SCOPE,
    DEC_OK,
    DecodeError,
    Descriptor,
    codec_version,
    result_code_name,
)

__all__ = [
    "open", "decode_frame", "Stream", "Descriptor", "DecodeError", "NutWriter", "result_code_name",
    "codec_version", "DEC_OK", "DEC_ERR_SAMPLING", "DEC_ERR_DATA", "DEC_ERR_PARAM", "DEC_ERR_MARKER",
    "DEC_ERR_MEMORY", "DEC_ERR_SCOPE",
]

Region = Tuple[int, int, int, int]
PathLike = Union[str, "os.PathLike[str]"]


def decode_frame(data, descriptor: Descriptor, *, threads: Optional[int] = None, reduce: int = 0,
                 region: Optional[Region] = None, layers: Optional[int] = None) -> np.ndarray:
    """Decode one compressed frame (bytes-like) described by ``descriptor``.

    ``threads``: the threads the decode may use (None: one per processor).
    ``reduce``: resolution levels dropped (each halves the picture).
    ``region``: ``(x, y, width, height)`` of the full-resolution picture.
    ``layers``: quality layers decoded (None: all).
    Raises DecodeError when the decoder refuses the frame, ValueError for a
    scope the picture cannot have or a depth without a sample layout.
    """
    return _txw2.decode_frame(memoryview(data).cast("B"), descriptor, threads=threads, reduce=reduce,
                              region=_region(region), layers=layers)


def _region(region):
    if region is None:
        return None
    region = tuple(region)
    if len(region) != 4:
        raise ValueError("a region is (x, y, width, height)")
    return tuple(int(v) for v in region)


class Stream:
    """The frames of a TXW2 stream: ``len()``, iteration, ``s[i]`` and slices.

    ``width``/``height`` are those of the frames delivered (after ``reduce``
    and ``region``); the descriptor keeps the full picture's.
    Compressed frames are read in order and kept once read, so that any frame
    can be asked for again; the decoded pictures are not kept.
    """

    def __init__(self, native: "_txw2._Stream", name: str, owned_temp: Optional[str] = None):
        self._native = native
        self.name = name
        self._temp = owned_temp

    # Geometry and timing.
    @property
    def width(self) -> int:
        return self._native.width

    @property
    def height(self) -> int:
        return self._native.height

    @property
    def bits_per_pixel(self) -> int:
        return self._native.descriptor.bits_per_pixel

    @property
    def sampling(self) -> int:
        return self._native.descriptor.sampling

    @property
    def frame_rate(self) -> fractions.Fraction:
        num, den = self._native.rate
        return fractions.Fraction(num, den)

    @property
    def descriptor(self) -> Descriptor:
        return self._native.descriptor

    @property
    def threads(self) -> int:
        return self._native.threads

    @property
    def shape(self) -> Tuple[int, ...]:
        """The shape of every frame's array."""
        if self.bits_per_pixel == 24:
            return (self.height, self.width, 3)
        return (self.height, self.width)

    @property
    def dtype(self) -> np.dtype:
        return np.dtype(np.uint16 if self.bits_per_pixel in (12, 16) else np.uint8)

    @property
    def cut_frame(self) -> Optional[int]:
        """The frame the file ends inside of (it was given cut short), if any."""
        cut = self._native.cut_frame()
        return None if cut < 0 else cut

    def __len__(self) -> int:
        return self._native.count()

    @overload
    def __getitem__(self, index: int) -> np.ndarray: ...
    @overload
    def __getitem__(self, index: slice) -> np.ndarray: ...

    def __getitem__(self, index):
        """One frame, or a slice of them stacked along a new first axis."""
        if isinstance(index, slice):
            frames = [self._native.decode(i) for i in range(*index.indices(len(self)))]
            if not frames:
                return np.empty((0,) + self.shape, self.dtype)
            return np.stack(frames)
        return self._native.decode(self._index(index))

    def frame_data(self, index: int) -> bytes:
        """Frame ``index`` as it is stored: the compressed bytes."""
        return self._native.frame_data(self._index(index))

    def __iter__(self) -> Iterator[np.ndarray]:
        for i in range(len(self)):
            yield self._native.decode(i)

    def _index(self, index) -> int:
        index = int(index)
        if index < 0:
            index += len(self)
            if index < 0:
                raise IndexError("frame index out of range")
        return index

    def close(self) -> None:
        self._native = None
        if self._temp is not None:
            os.unlink(self._temp)
            self._temp = None

    def __enter__(self) -> "Stream":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __del__(self):
        temp = getattr(self, "_temp", None)
        if temp is not None:
            try:
                os.unlink(temp)
            except OSError:
                pass

    def __repr__(self) -> str:
        return (f"<txw2.Stream {self.name!r} {self.width} x {self.height}, {self.bits_per_pixel} bits per pixel, "
                f"{self.frame_rate} frames/s>")


def open(path_or_file: Union[PathLike, BinaryIO], threads: Optional[int] = None, reduce: int = 0,
         region: Optional[Region] = None, layers: Optional[int] = None) -> Stream:
    """Open an AVI file holding a TXW2 stream: a path, or a binary file object.

    ``threads``: threads each frame's decode may use (None: one per processor).
    ``reduce``, ``region``, ``layers``: decode less of every frame (see
    ``decode_frame``). Raises OSError when the file cannot be read, ValueError
    when it holds no TXW2 stream or the scope does not fit its pictures.
    """
    if hasattr(path_or_file, "read"):
        # libavformat opens files by name: the object's bytes go to a
        # temporary file, removed when the stream is closed.
        fd, temp = tempfile.mkstemp(suffix=".avi", prefix="txw2-")
        try:
            with os.fdopen(fd, "wb") as out:
                shutil.copyfileobj(path_or_file, out)
            name = getattr(path_or_file, "name", None)
            stream = _open_path(temp, threads, reduce, region, layers)
        except BaseException:
            os.unlink(temp)
            raise
        stream._temp = temp
        if isinstance(name, str):
            stream.name = name
        return stream
    return _open_path(os.fspath(path_or_file), threads, reduce, region, layers)


def _open_path(path: str, threads, reduce, region, layers) -> Stream:
    if os.path.isdir(path):
        raise IsADirectoryError(errno.EISDIR, f"{path} is a directory", path)
    if not os.path.exists(path):
        raise FileNotFoundError(errno.ENOENT, f"cannot open {path}: No such file or directory", path)
    if not os.access(path, os.R_OK):
        raise PermissionError(errno.EACCES, f"cannot open {path}: Permission denied", path)
    native = _txw2._Stream(path, threads, reduce, _region(region), layers)
    return Stream(native, path)


class NutWriter:
    """Frames into a rawvideo NUT file, as ``txw2dec -o out.nut`` writes them.

    ``write(frame, index)`` takes arrays of a stream's shape and dtype; the
    index is the frame's time stamp (in frames). The file gets its name on
    ``close()``; a writer left unclosed leaves nothing behind.
    """

    def __init__(self, path: PathLike, width: int, height: int, bits_per_pixel: int,
                 frame_rate: Union[int, fractions.Fraction] = 25):
        rate = fractions.Fraction(frame_rate)
        self._native = _txw2._NutWriter(os.fspath(path), width, height, bits_per_pixel, rate.numerator,
                                        rate.denominator)

    @classmethod
    def for_stream(cls, path: PathLike, stream: Stream) -> "NutWriter":
        return cls(path, stream.width, stream.height, stream.bits_per_pixel, stream.frame_rate)

    def write(self, frame: np.ndarray, index: int) -> None:
        self._native.write(frame, index)

    def close(self) -> None:
        self._native.close()

    def __enter__(self) -> "NutWriter":
        return self

    def __exit__(self, kind, value, traceback) -> None:
        if kind is None:
            self.close()
