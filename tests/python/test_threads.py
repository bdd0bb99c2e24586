"""Two threads reading two files at once give the same arrays as one."""
import threading

import numpy as np

import vinta


def read(path):
    with vinta.open(path) as f:
        modes = f.modes()
        return modes.periods, modes.nodes, modes.shapes, f.array("EIGMOD")


def test_two_threads_read_what_one_thread_reads(tmp_path, models, fixtures):
    first, second = models(tmp_path, [(40000, 6), (30000, 8)])
    results, _ = fixtures
    paths = [first, second, results / "single-big.raf"]
    alone = [read(p) for p in paths]
    for _ in range(3):
        seen = [None] * len(paths)
        errors = []

        def work(i):
            try:
                seen[i] = read(paths[i])
            except Exception as error:  # noqa: BLE001 (reported below)
                errors.append(error)

        threads = [threading.Thread(target=work, args=(i,)) for i in range(len(paths))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert errors == []
        for got, want in zip(seen, alone):
            for a, b in zip(got, want):
                assert a.dtype == b.dtype and a.tobytes() == b.tobytes()


def test_one_file_read_from_two_threads_at_once(tmp_path, models):
    (path,) = models(tmp_path, [(30000, 5)])
    with vinta.open(path) as f:
        want = f.modes().shapes
        seen = []
        threads = [threading.Thread(target=lambda: seen.append(f.modes().shapes)) for _ in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
    assert len(seen) == 4 and all(np.array_equal(s, want) for s in seen)
