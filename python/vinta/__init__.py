"""vinta: the eigenmodes of structural-analysis result files (.raf) in
Python, as numpy arrays.

    >>> import vinta
    >>> with vinta.open("frame.raf") as f:
    ...     modes = f.modes()
    >>> modes.shapes.shape            # (modes, nodes, 6): dx dy dz rx ry rz
    (6, 45, 6)

Reading needs numpy only; tables need pandas, pictures matplotlib, HDF5
export h5py, and batches on a cluster dask.distributed.
"""
from ._errors import NoModesError, ResultFileError
from .files import ResultFile, open
from .mac import mac, plot_mac
from .modes import DOFS, Modes
from . import batch

__all__ = [
    "DOFS",
    "Modes",
    "NoModesError",
    "ResultFile",
    "ResultFileError",
    "batch",
    "mac",
    "open",
    "plot_mac",
]
__version__ = "1.0"
