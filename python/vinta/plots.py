"""Pictures of mode sets, drawn with matplotlib off screen.

Each function draws into the axes given, or into a new figure of its own,
and returns the figure; none shows it. Save it with ``fig.savefig(path)``.
"""
from __future__ import annotations

import os
from typing import Optional, Sequence, Union

import numpy as np

from . import _optional
from .modes import DOFS, Modes, dof_indices

_LABELS = {"dx": "dX", "dy": "dY", "dz": "dZ", "rx": "rX", "ry": "rY", "rz": "rZ"}


def _axes(ax, projection: Optional[str] = None, size=(7.0, 4.5)):
    if ax is not None:
        return ax.figure, ax
    fig = _optional.figure(figsize=size, layout="constrained")
    return fig, fig.add_subplot(projection=projection)


def _name(modes: Modes) -> str:
    return os.path.basename(modes.source) if modes.source else "modes"


def periods(modes: Modes, frequencies: bool = False, ax=None):
    """The period (or the frequency) of every mode, as a bar chart."""
    fig, ax = _axes(ax)
    numbers = np.arange(1, modes.count + 1)
    values = modes.frequencies if frequencies else modes.periods
    ax.bar(numbers, values, color="tab:blue")
    ax.set_xlabel("mode")
    ax.set_ylabel("frequency [Hz]" if frequencies else "period [s]")
    ax.set_title(f"{_name(modes)}: {'frequencies' if frequencies else 'periods'} of {modes.count} modes")
    if modes.count <= 30:
        ax.set_xticks(numbers)
    ax.grid(axis="y", alpha=0.3)
    return fig


def shape(modes: Modes, k: int, dofs: Union[str, Sequence[str]] = DOFS, ax=None):
    """The components of mode k at each node, in the order of the nodes."""
    m = modes.mode_index(k)
    chosen = dof_indices(dofs)
    fig, ax = _axes(ax)
    positions = np.arange(modes.nodes.shape[0])
    for c in chosen:
        ax.plot(positions, modes.shapes[m, :, c], marker=".", linewidth=1, label=_LABELS[DOFS[c]])
    ax.axhline(0.0, color="0.6", linewidth=0.6)
    ax.set_xlabel("node")
    ax.set_ylabel("component")
    ax.set_title(f"{_name(modes)}: mode {k}, T = {modes.periods[m]:.4g} s")
    # Node numbers as tick labels, as many as fit.
    if modes.nodes.shape[0] > 0:
        step = max(1, modes.nodes.shape[0] // 12)
        ax.set_xticks(positions[::step])
        ax.set_xticklabels([str(n) for n in modes.nodes[::step]], rotation=45, fontsize="small")
    ax.legend(loc="best", fontsize="small")
    ax.grid(alpha=0.3)
    return fig


def read_coordinates(path: Union[str, "os.PathLike[str]"], nodes: np.ndarray) -> np.ndarray:
    """The coordinates of `nodes` from a CSV file ``node,x,y,z`` (a header
    line of those names is optional), in the order of `nodes`."""
    path = os.fspath(path)
    table = np.genfromtxt(path, delimiter=",", dtype=np.float64, comments="#", names=None)
    table = np.atleast_2d(table)
    if table.size and np.isnan(table[0]).all():
        table = table[1:]  # the header line
    if table.ndim != 2 or table.shape[1] != 4 or np.isnan(table).any():
        raise ValueError(f"{path}: expected the columns node,x,y,z with a number in each")
    where = {int(n): i for i, n in enumerate(table[:, 0])}
    missing = [int(n) for n in nodes if int(n) not in where]
    if missing:
        raise ValueError(f"{path}: no coordinates for {len(missing)} nodes, the first {missing[0]}")
    return table[[where[int(n)] for n in nodes], 1:]


def shape3d(modes: Modes, k: int, coords, scale: Optional[float] = None, ax=None):
    """Mode k's deformed shape (coloured by the size of the displacement)
    over the undeformed one (grey), with a line from each node to where the
    mode moves it."""
    m = modes.mode_index(k)
    if isinstance(coords, (str, os.PathLike)):
        xyz = read_coordinates(coords, modes.nodes)
    else:
        xyz = np.asarray(coords, dtype=np.float64)
    if xyz.shape != (modes.nodes.shape[0], 3):
        raise ValueError(f"coords must have the shape (nodes, 3) = ({modes.nodes.shape[0]}, 3), has {xyz.shape}")
    move = modes.shapes[m, :, :3]
    size = np.linalg.norm(move, axis=1) if len(move) else np.zeros(0)
    if scale is None:
        extent = float(np.ptp(xyz, axis=0).max()) if len(xyz) else 0.0
        largest = float(size.max()) if size.size else 0.0
        scale = 0.1 * extent / largest if largest > 0 and extent > 0 else 1.0
    moved = xyz + scale * move
    fig, ax = _axes(ax, projection="3d", size=(7.0, 6.0))
    ax.scatter(xyz[:, 0], xyz[:, 1], xyz[:, 2], color="0.65", s=10, label="undeformed")
    for a, b in zip(xyz, moved):
        ax.plot(*zip(a, b), color="0.55", linewidth=0.7)
    points = ax.scatter(moved[:, 0], moved[:, 1], moved[:, 2], c=size, cmap="viridis", s=18, label="mode")
    fig.colorbar(points, ax=ax, shrink=0.6, label="displacement")
    # The same length on every axis, so that the shape is not distorted.
    every = np.vstack([xyz, moved]) if len(xyz) else np.zeros((1, 3))
    spans = np.ptp(every, axis=0)
    ax.set_box_aspect(np.maximum(spans, 0.05 * max(float(spans.max()), 1e-9)))
    ax.set_xlabel("x")
    ax.set_ylabel("y")
    ax.set_zlabel("z")
    ax.set_title(f"{_name(modes)}: mode {k}, T = {modes.periods[m]:.4g} s (scale {scale:.3g})")
    ax.legend(loc="upper left", fontsize="small")
    return fig


def mac_matrix(matrix, ax=None, names=("A", "B")):
    """A MAC matrix as a heat map, each cell written with its value (up to
    20 modes a side)."""
    values = np.asarray(matrix, dtype=np.float64)
    if values.ndim != 2:
        raise ValueError(f"a MAC matrix has two dimensions, this one {values.ndim}")
    rows, cols = values.shape
    fig, ax = _axes(ax, size=(1.2 + 0.55 * max(cols, 4), 1.0 + 0.5 * max(rows, 4)))
    image = ax.imshow(values, cmap="Blues", vmin=0.0, vmax=1.0, origin="upper")
    fig.colorbar(image, ax=ax, shrink=0.8, label="MAC")
    ax.set_xticks(range(cols))
    ax.set_xticklabels([str(j + 1) for j in range(cols)])
    ax.set_yticks(range(rows))
    ax.set_yticklabels([str(i + 1) for i in range(rows)])
    ax.set_xlabel(f"mode of {os.path.basename(str(names[1]))}")
    ax.set_ylabel(f"mode of {os.path.basename(str(names[0]))}")
    if rows <= 20 and cols <= 20:
        for i in range(rows):
            for j in range(cols):
                v = values[i, j]
                text = "" if np.isnan(v) else f"{v:.2f}"
                ax.text(j, i, text, ha="center", va="center", fontsize="small",
                        color="white" if v > 0.6 else "black")
    ax.set_title("modal assurance criterion")
    return fig
