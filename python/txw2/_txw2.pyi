"""Native part of txw2 (see the txw2 package for the documented interface)."""

from typing import Optional, Tuple, Union, overload

import numpy as np

DEC_OK: int
DEC_ERR_SAMPLING: int
DEC_ERR_DATA: int
DEC_ERR_PARAM: int
DEC_ERR_MARKER: int
DEC_ERR_MEMORY: int
DEC_ERR_SCOPE: int
codec_version: str

_Buffer = Union[bytes, bytearray, memoryview, np.ndarray]
_Region = Tuple[int, int, int, int]

class DecodeError(Exception):
    code: int
    name: str

def result_code_name(code: int) -> str: ...

class Descriptor:
    @overload
    def __init__(self, block: bytes) -> None:
        """From a stream's 64-byte descriptor block (or the descriptor's 60 bytes)."""
    @overload
    def __init__(self, *, width: int, height: int, bits_per_pixel: int = 24, sampling: int = 111111,
                 quant_selector: int = 0) -> None:
        """From its fields: bits_per_pixel 24 for colour, else one grey component of that depth."""
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def bits_per_pixel(self) -> int: ...
    @property
    def sampling(self) -> int: ...
    @property
    def quant_selector(self) -> int: ...
    def to_bytes(self) -> bytes: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

def decode_frame(data: _Buffer, descriptor: Descriptor, *, threads: Optional[int] = None, reduce: int = 0,
                 region: Optional[_Region] = None, layers: Optional[int] = None) -> np.ndarray: ...

class _Stream:
    def __init__(self, path: str, threads: Optional[int], reduce: int, region: Optional[_Region],
                 layers: Optional[int]) -> None: ...
    def count(self) -> int: ...
    def decode(self, index: int) -> np.ndarray: ...
    def frame_data(self, index: int) -> bytes: ...
    def cut_frame(self) -> int: ...
    descriptor: Descriptor
    width: int
    height: int
    threads: int
    announced: int
    rate: Tuple[int, int]
    container_size: Tuple[int, int]

class _NutWriter:
    def __init__(self, path: str, width: int, height: int, bits_per_pixel: int, rate_numerator: int,
                 rate_denominator: int) -> None: ...
    def write(self, picture: np.ndarray, index: int) -> None: ...
    def close(self) -> None: ...
