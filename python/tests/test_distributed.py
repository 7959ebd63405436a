"""The Dask recipe: a LocalCluster of worker processes gives the same table
as a plain run in one process, also for a file that cannot be read."""

import os

import pytest

distributed = pytest.importorskip("distributed")

from nvorient.distributed import detect_here, detect_many, expand  # noqa: E402

SAMPLES = os.environ.get("NVORIENT_SAMPLES_DIR",
                         os.path.join(os.path.dirname(__file__), "..", "..", "samples"))


def without_time(rows):
    return [{k: v for k, v in r.items() if k != "seconds"} for r in rows]


def test_a_local_cluster_answers_as_one_process(tmp_path):
    paths = expand(os.path.join(SAMPLES, "jpn_*.tif"))
    assert len(paths) == 8
    paths = paths + [str(tmp_path / "missing.tif")] + paths[:3]
    plain = detect_here(paths, lang="jpn")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        spread = detect_many(client, paths, lang="jpn", batch=3)
        # Each worker process made one detector and kept it.
        made = client.run(lambda: len(__import__("nvorient.distributed").distributed._detectors))
    assert without_time(spread) == without_time(plain)
    assert [r["file"] for r in spread] == paths
    assert spread[8]["error"] and "missing.tif" in spread[8]["error"]
    assert [r["orientation"] for r in spread[:8]] == [0, 1, 2, 3, 0, 1, 2, 3]
    assert all(n <= 1 for n in made.values()) and sum(made.values()) >= 1
