"""Comparing two mode sets: the modal assurance criterion."""
from __future__ import annotations

from typing import Sequence

import numpy as np

from .modes import Modes, dof_indices


def common_nodes(a: Modes, b: Modes):
    """The node numbers both mode sets have, and their positions in each
    (a number that occurs more than once counts at its first place)."""
    shared, in_a, in_b = np.intersect1d(a.nodes, b.nodes, assume_unique=False, return_indices=True)
    return shared, in_a, in_b


def mac(a: Modes, b: Modes, dofs: Sequence[str] = ("dx", "dy", "dz")) -> np.ndarray:
    """The modal assurance criterion of every mode of `a` with every mode of
    `b`: an array of shape (modes of a, modes of b), each value between 0
    (unrelated shapes) and 1 (the same shape up to a factor).

    The shapes are compared on the nodes both sets have, matched by node
    number, over the components `dofs`. Values rounded past 1 are given as
    1; a mode that is zero on all of them gives NaN. Raises ValueError when
    the sets share no node.
    """
    columns = dof_indices(dofs)
    shared, in_a, in_b = common_nodes(a, b)
    if shared.size == 0:
        raise ValueError("the two mode sets share no node: they cannot be compared")
    pa = a.shapes[:, in_a][:, :, columns].reshape(a.count, -1)
    pb = b.shapes[:, in_b][:, :, columns].reshape(b.count, -1)
    cross = pa @ pb.T
    norms = np.einsum("ij,ij->i", pa, pa)[:, None] * np.einsum("ij,ij->i", pb, pb)[None, :]
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where(norms > 0, np.minimum(cross * cross / norms, 1.0), np.nan)


def plot_mac(matrix, ax=None, names: Sequence[str] = ("A", "B")):
    """The MAC matrix as an annotated heat map; returns the figure."""
    from . import plots

    return plots.mac_matrix(matrix, ax=ax, names=names)
