"""Detecting many pages on a Dask cluster (Debian's python3-distributed).

One Detector per worker process, made on its first task and kept for every
task after (loading the models costs a third of a second; a page about a
tenth). Pages go out in batches, a task each, so that the scheduler's cost
per task stays small against the work.

    from dask.distributed import Client
    from nvorient.distributed import detect_many
    client = Client("tcp://scheduler:8786")          # or LocalCluster(...)
    rows = detect_many(client, "scans/**/*.tif", lang="jpn")

or from the shell:

    python3 -m nvorient.distributed --scheduler tcp://host:8786 'scans/*.tif' > out.tsv
    python3 -m nvorient.distributed --workers 8 'scans/*.tif' > out.tsv   # this machine

Start workers as processes with one thread each (dask-worker --nthreads 1
--nworkers N, or LocalCluster(processes=True, threads_per_worker=1)): one
Detector, one copy of the models, per worker. With several threads per
worker they share that Detector and take turns.
"""

import argparse
import glob
import os
import sys
import threading

import nvorient

COLUMNS = ("file", "page", "orientation", "status", "decided", "decided_by", "dpi", "dpi_from",
           "seconds", "error")
DEFAULT_BATCH = 16

_detectors = {}
_detectors_lock = threading.Lock()


def process_detector(lang="jpn", tessdata=None):
    """This process's Detector for lang, made on first use and kept."""
    key = (lang, tessdata)
    with _detectors_lock:
        detector = _detectors.get(key)
        if detector is None:
            detector = _detectors[key] = nvorient.Detector(lang=lang, tessdata=tessdata)
        return detector


def row(path, result=None, error=None, page=1):
    """One row of the table: a page's answer, or the error of its file."""
    if error is not None:
        return dict(file=path, page=page, orientation=None, status=None, decided=None,
                    decided_by=None, dpi=None, dpi_from=None, seconds=None, error=error)
    return dict(file=path, page=page,
                orientation=result.orientation if result.status == 0 else None,
                status=result.status, decided=result.decided, decided_by=result.decided_by,
                dpi=result.dpi, dpi_from=result.dpi_from, seconds=round(result.seconds, 3),
                error=None)


def detect_batch(paths, lang="jpn", tessdata=None, options=None):
    """Rows for every page of every file of `paths`, in order, with this
    process's detector. A file that cannot be read gives a row with its
    error; the batch goes on."""
    detector = process_detector(lang, tessdata)
    options = options or {}
    rows = []
    for path in paths:
        try:
            first = detector.detect(path, page=0, **options)
            rows.append(row(path, first))
            for page in range(1, first.page_count):
                rows.append(row(path, detector.detect(path, page=page, **options), page=page + 1))
        except nvorient.NvorientError as e:
            rows.append(row(path, error=str(e)))
    return rows


def expand(paths):
    """A list of paths, a glob pattern (recursive with **), or a list of both."""
    if isinstance(paths, (str, os.PathLike)):
        paths = [paths]
    out = []
    for p in paths:
        p = os.fspath(p)
        if glob.has_magic(p):
            out.extend(sorted(glob.glob(p, recursive=True)))
        else:
            out.append(p)
    return out


def batches(items, size):
    return [items[i:i + size] for i in range(0, len(items), size)]


def detect_many(client, paths, lang="jpn", tessdata=None, batch=DEFAULT_BATCH, **options):
    """Rows for every page of `paths` (see expand), in the order of the
    paths, detected on the workers of `client` in batches of `batch`
    files. options: as Detector.detect's (dpi, high, blocks, passes)."""
    work = batches(expand(paths), max(1, int(batch)))
    futures = client.map(detect_batch, work, lang=lang, tessdata=tessdata, options=options,
                         pure=False)
    rows = []
    for part in client.gather(futures):
        rows.extend(part)
    return rows


def detect_here(paths, lang="jpn", tessdata=None, **options):
    """The same rows from a plain run in this process."""
    return detect_batch(expand(paths), lang, tessdata, options)


def write_tsv(rows, out=sys.stdout):
    out.write("\t".join(COLUMNS) + "\n")
    for r in rows:
        out.write("\t".join("" if r[c] is None else str(r[c]) for c in COLUMNS) + "\n")


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m nvorient.distributed",
        description="Detect the orientation of many pages on a Dask cluster; a TSV table on stdout.")
    parser.add_argument("paths", nargs="+", help="files or glob patterns ('scans/**/*.tif')")
    parser.add_argument("--scheduler", help="address of a running scheduler (tcp://host:8786)")
    parser.add_argument("--workers", type=int, default=os.cpu_count(),
                        help="without --scheduler: worker processes on this machine")
    parser.add_argument("--lang", default="jpn")
    parser.add_argument("--tessdata")
    parser.add_argument("--batch", type=int, default=DEFAULT_BATCH, help="files per task")
    args = parser.parse_args(argv)

    from dask.distributed import Client, LocalCluster
    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        rows = detect_many(client, args.paths, args.lang, args.tessdata, args.batch)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    write_tsv(rows)
    return 0 if all(r["error"] is None and r["status"] == 0 for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
