"""The modal assurance criterion of two mode sets, on the nodes they share."""
import numpy as np
import pytest

import vinta


@pytest.fixture(scope="module")
def frame(example):
    with vinta.open(example) as f:
        return f.modes()


def copy(modes, order=None, signs=None, nodes=None):
    """The same shapes with the modes reordered and scaled, and the nodes
    taken in another order (or a subset)."""
    order = np.arange(modes.count) if order is None else np.asarray(order)
    signs = np.ones(len(order)) if signs is None else np.asarray(signs, dtype=float)
    nodes = np.arange(modes.nodes.shape[0]) if nodes is None else np.asarray(nodes)
    shapes = modes.shapes[order][:, nodes] * signs[:, None, None]
    return vinta.Modes(modes.periods[order], modes.nodes[nodes], shapes)


def test_a_mode_set_with_itself_gives_one_on_the_diagonal(frame):
    matrix = vinta.mac(frame, frame)
    assert matrix.shape == (6, 6)
    assert np.allclose(np.diag(matrix), 1.0, rtol=0, atol=1e-12)
    assert np.all((matrix >= 0) & (matrix <= 1 + 1e-12))
    assert np.allclose(matrix, matrix.T)


def test_reordered_and_sign_flipped_modes_are_found_where_they_went(frame):
    order = [3, 0, 5, 1, 4, 2]
    other = copy(frame, order=order, signs=[-1, 2.5, 1, -0.1, 1, -1])
    matrix = vinta.mac(frame, other)
    for j, i in enumerate(order):
        assert matrix[i, j] == pytest.approx(1.0, abs=1e-12)
    assert np.array_equal(matrix.argmax(axis=0), order)


def test_nodes_are_matched_by_number_not_by_place(frame):
    rng = np.random.default_rng(7)
    shuffled = copy(frame, nodes=rng.permutation(frame.nodes.shape[0]))
    assert np.allclose(vinta.mac(frame, shuffled), vinta.mac(frame, frame), rtol=0, atol=1e-12)
    # On a subset of the nodes, the MAC is that of the subset.
    some = rng.permutation(frame.nodes.shape[0])[:20]
    part = copy(frame, nodes=some)
    expected = vinta.mac(part, part)
    assert np.allclose(vinta.mac(frame, part), expected, rtol=0, atol=1e-12)
    assert np.allclose(vinta.mac(part, frame), expected, rtol=0, atol=1e-12)


def test_the_components_compared_can_be_chosen(frame):
    # Mode 1 bends in X (dx, ry), mode 2 in Y (dy, rx): unrelated in dx/dy.
    assert vinta.mac(frame, frame, dofs=("dx", "dy"))[0, 1] == pytest.approx(0.0, abs=1e-12)
    rotations = vinta.mac(frame, frame, dofs=("rx", "ry", "rz"))
    assert rotations[0, 0] == pytest.approx(1.0)
    with pytest.raises(ValueError, match="unknown component 'ux'"):
        vinta.mac(frame, frame, dofs=("dx", "ux"))


def test_no_node_in_common_is_an_error_and_a_zero_mode_has_no_mac(frame):
    apart = vinta.Modes(frame.periods, frame.nodes + 100000, frame.shapes)
    with pytest.raises(ValueError, match="share no node"):
        vinta.mac(frame, apart)
    zero = vinta.Modes([1.0], frame.nodes, np.zeros((1, frame.nodes.shape[0], 6)))
    assert np.isnan(vinta.mac(zero, frame)).all()
