"""Summaries of many files: on local processes and on a dask.distributed
cluster of two worker processes, a damaged file giving its row."""
import os
import shutil

import pytest

import vinta

pd = pytest.importorskip("pandas")


@pytest.fixture(scope="module")
def batch(tmp_path_factory, models, fixtures):
    """21 files: 20 models of their own sizes and, in the middle, a damaged one."""
    folder = tmp_path_factory.mktemp("batch")
    paths = models(folder, [(10 + 3 * i, 1 + i % 4) for i in range(20)])
    results, _ = fixtures
    damaged = folder / "damaged.raf"
    shutil.copy(results / "cut.raf", damaged)
    return [str(p) for p in paths[:7]] + [str(damaged)] + [str(p) for p in paths[7:]]


def expected_table(paths):
    parts = []
    for path in paths:
        try:
            with vinta.open(path) as f:
                part = f.modes().summary()
            part.insert(0, "file", path)
            part["error"] = None
        except vinta.ResultFileError as error:
            part = pd.DataFrame({"file": [path], "error": [str(error)]})
        parts.append(part)
    return pd.concat(parts, ignore_index=True)


def check(table, paths):
    expected = expected_table(paths)
    assert list(table.columns) == list(expected.columns)
    assert table["file"].tolist() == expected["file"].tolist()
    pd.testing.assert_frame_equal(table, expected, check_dtype=False)
    damaged = table[table["error"].notna()]
    assert damaged["file"].tolist() == [paths[7]]
    assert damaged["error"].iloc[0] == f"{paths[7]}: array 102: the data run past the end of the file, to record 21"
    assert damaged["mode"].isna().all()


def test_summaries_on_local_processes(batch):
    check(vinta.batch.summaries(batch, workers=3), batch)


def test_summaries_in_this_process(batch):
    check(vinta.batch.summaries(batch, workers=1), batch)


def test_summaries_on_a_cluster_of_two_worker_processes(batch):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=40) as cluster, distributed.Client(cluster) as client:
        table = vinta.batch.summaries(batch, client=client)
        # Two worker processes, neither of them this one.
        pids = client.run(os.getpid)
        assert len(set(pids.values())) == 2 and os.getpid() not in pids.values()
    check(table, batch)


def test_no_files_give_an_empty_table():
    table = vinta.batch.summaries([])
    assert len(table) == 0 and "file" in table.columns and "error" in table.columns
