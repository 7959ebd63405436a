"""Pages per second of nvorient.distributed on a LocalCluster of 1, 2, 4, 8
worker processes (one thread each) on this machine, every run over the same
pages, the models loaded before the clock starts.

    PYTHONPATH=python NVORIENT_DETECT_LIBRARY=build/libnvorient_detect.so.0 \\
      python3 bench/dask_scaling.py samples/jpn_*.tif --pages 200 --workers 1 2 4 8
"""
import argparse
import itertools
import statistics
import time

from dask.distributed import Client, LocalCluster

from nvorient.distributed import detect_many, expand, process_detector


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--workers", type=int, nargs="+", default=[1, 2, 4, 8])
    parser.add_argument("--lang", default="jpn")
    parser.add_argument("--rounds", type=int, default=1)
    args = parser.parse_args()
    files = list(itertools.islice(itertools.cycle(expand(args.paths)), args.pages))
    print("workers\tpages\tseconds\tpages/s\tratio to 1")
    base = None
    for n in args.workers:
        with LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            client.run(lambda: process_detector(args.lang) is not None)  # models loaded before timing
            times = []
            for _ in range(args.rounds):
                start = time.perf_counter()
                rows = detect_many(client, files, lang=args.lang, batch=max(1, len(files) // (4 * n)))
                times.append(time.perf_counter() - start)
                assert len(rows) == len(files) and all(r["error"] is None for r in rows)
        t = statistics.median(times)
        rate = len(files) / t
        base = base or rate
        print(f"{n}\t{len(files)}\t{t:.2f}\t{rate:.2f}\t{rate / base:.2f}", flush=True)


if __name__ == "__main__":
    main()
