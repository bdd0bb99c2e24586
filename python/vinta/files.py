"""Result files: what they hold, their arrays and their mode set."""
from __future__ import annotations

import os
from typing import Any, Optional, Union

import numpy as np

from . import _vinta
from .modes import Modes

PathLike = Union[str, "os.PathLike[str]"]


class ResultFile:
    """A result file open for reading. It is never written to, whatever its
    format version or lock flags.

    Use it as a context manager, or call :meth:`close`; a file that is no
    longer referenced is closed too. Every property is read from the file
    when first asked for; a failure raises :class:`vinta.ResultFileError`
    with the text rafdump prints for it.
    """

    def __init__(self, path: PathLike) -> None:
        self.path = os.fspath(path)
        self._file = _vinta.File(self.path)
        self._header: dict = self._file.control()
        self._cache: dict = {}

    def __enter__(self) -> "ResultFile":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<vinta.ResultFile {self.path!r} ({state})>"

    def close(self) -> None:
        """Closes the file; a closed file reads nothing more."""
        self._file.close()

    @property
    def closed(self) -> bool:
        return self._file.closed

    def _cached(self, key: str, read):
        if key not in self._cache:
            self._cache[key] = read()
        return self._cache[key]

    @property
    def header(self) -> dict:
        """The control record, with the members of the ``control`` object of
        ``rafdump --json``."""
        return self._header

    @property
    def directory(self) -> list:
        """The allocated arrays of the directory, as ``rafdump --json`` lists
        them (``number``, ``type``, ``type_name``, ``allocated``, ``current``,
        ``address``, ``records``)."""
        return self._cached("directory", self._file.directory)

    def _catalogue(self) -> Optional[dict]:
        return self._cached("catalogue", self._file.catalogue)

    @property
    def catalogue(self) -> list:
        """The catalogued arrays, as ``rafdump --json`` lists them (``name``,
        ``category``, ``type``, ``count``, ``words_per_element``,
        ``file_arrays``); empty when the file has no catalogue."""
        catalogue = self._catalogue()
        return [] if catalogue is None else catalogue["arrays"]

    @property
    def arrays(self) -> list:
        """The names of the catalogued arrays."""
        return [a["name"] for a in self.catalogue]

    @property
    def parameters(self) -> dict:
        """The structure parameters that are set (NNP, NEIG, ...), name to
        value; empty when the file has no MSTRU."""
        parameters = self._cached("parameters", self._file.parameters)
        return {} if parameters is None else dict(parameters["values"])

    @property
    def title(self) -> list:
        """The title lines of the analysis, without trailing blanks."""
        return list(self._cached("title", self._file.title))

    def array(self, name: Union[str, int], step: Optional[int] = None) -> np.ndarray:
        """The values of one array as stored: a numpy array of shape
        (count,) and dtype int32, float32, float64 or uint8.

        `name` is a catalogued name (its catalogued count of elements, for
        `step`: 1 when not given, 0 for the static place of an array that
        also has step places), or a file array number (its current
        elements; `step` does not apply).
        """
        if isinstance(name, (int, np.integer)) and not isinstance(name, bool):
            if step is not None:
                raise ValueError("step applies to a catalogued name, not to a file array number")
            return self._file.numbered(int(name))
        if not isinstance(name, str):
            raise TypeError(f"name must be a catalogued name or a file array number, not {type(name).__name__}")
        return self._file.array(name, 1 if step is None else int(step), step is not None)

    def modes(self) -> Modes:
        """The eigenmodes: periods, node numbers and mode shapes.

        Raises :class:`vinta.NoModesError` when the file holds none.
        """
        periods, nodes, shapes = self._file.modes()
        return Modes(periods=periods, nodes=nodes, shapes=shapes, source=self.path)


def open(path: PathLike) -> ResultFile:  # noqa: A001 (the package's verb, as in io.open)
    """Opens a result file for reading: ``with vinta.open("frame.raf") as f: ...``."""
    return ResultFile(path)
