#!/usr/bin/python3
"""Throughput of `nvorient detect` against Tesseract's orientation detection
(`tesseract PAGE - --psm 0`), both on the same pages in one run.

    bench/throughput.py [--out DIR] [--count N] [--batch-count N] [--seed N] [--realpages DIR]
                        [--workers 1,4,N] [--page-jobs N] [--rounds N]
                        [--sets corpus,realpages] [--parts per-page,batch]
                        [--tiny] [--nvorient PATH] [--before PATH] [--shim PATH]

--before PATH adds a second build of the command (another branch, e.g.
main) to every run, shuffled in with the others, as the tool
"nvorient-before": a change measured side by side with what it changes.

Pages: the evaluation's synthetic corpus (eval/make_corpus.py, --count
pages for the per-page part and --batch-count for the batches, four turns
each counted; it takes the NDL scans of ../shared/pages as
its "real" class) and the photographs and scans of ../shared/realpages, each
turned four ways (colour kept, written as PNG into OUT; the originals are
read where they lie and never copied into the project).

Two parts, all runs of a part shuffled together:
  per page   one process per page and tool, --page-jobs at a time: the time
             per page (the process's wall time, so with the models' loading),
             the page's own time (nvorient's JSON "seconds"), peak RSS of
             the process, the readings, and for nvorient the time split
             measured by bench/split_shim.c (LD_PRELOAD).
  batch      for every worker count W: `nvorient detect -j W` over all pages
             of a set (one call per language), and Tesseract over the same
             pages, one process per page, W at a time; pages per second, per
             core (divided by W), the processor time per page (user and
             system of every process of the batch: a worker may read on two
             threads), and each process's peak RSS (VmHWM) and peak PSS
             (smaps_rollup, sampled every 20 ms).

Readings: a RecognizeProc call of the library is one sample in one turn; the
command's JSON lists every four-way test ("samples"), so 4 x samples calls.
The command answers a repeated image from its cache, so the readings
Tesseract really made are counted by the shim (TessBaseAPI::Recognize, on
the main thread and on the host's read-ahead thread).

Writes OUT/throughput.json (every run and the summary) and OUT/throughput.md
(the tables). The machine may be shared: read the ratios, measured side by
side, not the absolute figures. Exit 77 when a tool or package is missing."""

import argparse
import concurrent.futures
import csv
import glob
import json
import os
import random
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "eval"))
import stats  # noqa: E402

MISSING = 77
KINDS = ["load", "decode", "binarise", "read", "layout", "library", "ahead"]
# bench/split_shim.c's struct SplitCounters.
SPLIT_FORMAT = "<Qqq%dQ%dd%dd" % (len(KINDS), len(KINDS), len(KINDS))
SPLIT_MAGIC = 0x3274696c70737621
SAMPLE_SECONDS = 0.02
BEFORE = "nvorient-before"
# The command's exit codes for a run that answered every page: every page
# decided (0), some page without an orientation (1), some page undecided (5).
ANSWERED = (0, 1, 5)
LANGS = ("jpn", "chi_sim", "chi_tra", "kor")
IMAGE_EXT = (".jpg", ".jpeg", ".png", ".tif", ".tiff", ".bmp")


# ---- pages ------------------------------------------------------------------

def synthetic_pages(a):
    out = os.path.join(a.out, "corpus")
    # The real photographs and scans are a set of their own (real_pages):
    # not again in the corpus.
    argv = [sys.executable, os.path.join(ROOT, "eval", "make_corpus.py"), "--out", out,
            "--seed", str(a.seed), "-j", str(a.page_jobs), "--realpages", "none"]
    argv += ["--small"] if a.tiny else ["--count", str(max(a.count, a.batch_count))]
    rc = subprocess.run(argv).returncode
    if rc != 0:
        sys.exit(rc)
    pages = []
    synthetic = 0
    with open(os.path.join(out, "manifest.jsonl"), encoding="utf-8") as f:
        for line in f:
            r = json.loads(line)
            # The corpus of --batch-count pages begins with the one of
            # --count pages (the same seed draws the same pages first): the
            # per-page part takes those, and the NDL scans.
            real = r["class"] == "real"
            synthetic += 0 if real else 1
            pages.append({"path": os.path.join(out, r["file"]), "set": "corpus",
                          "class": r["class"], "lang": r["lang"], "truth": r["truth"],
                          "per_page": a.tiny or real or synthetic <= a.count})
    return pages


def real_pages(a):
    """../shared/realpages turned by the evaluation's quarter turns."""
    from PIL import Image
    from make_corpus import TURN
    manifest = os.path.join(a.realpages, "MANIFEST.tsv")
    if not os.path.exists(manifest):
        print("throughput: no %s; real pages left out" % manifest, file=sys.stderr)
        return []
    with open(manifest, encoding="utf-8") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t")
                if r["file"].lower().endswith(IMAGE_EXT) and r["language"] in LANGS]
    if a.tiny:
        rows = rows[:1]
    out = os.path.join(a.out, "realpages")
    os.makedirs(out, exist_ok=True)
    pages = []
    for r in rows:
        img = Image.open(os.path.join(a.realpages, r["file"]))
        img = img.convert("RGB" if img.mode not in ("1", "L") else img.mode)
        stem = os.path.splitext(r["file"])[0]
        for code in ([1] if a.tiny else [0, 1, 2, 3]):
            path = os.path.join(out, "%s_r%d.png" % (stem, code))
            if not os.path.exists(path):
                (img.transpose(TURN[code]) if TURN[code] is not None else img).save(path)
            pages.append({"path": path, "set": "realpages", "class": r["kind"], "lang": r["language"],
                          "truth": code})
    return pages


# ---- processes and their memory ------------------------------------------------

def descendants(pid):
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        kids = []
        for path in glob.glob("/proc/%d/task/*/children" % p):  # children of every thread
            try:
                with open(path) as f:
                    kids += [int(k) for k in f.read().split()]
            except OSError:
                pass
        out += kids
        todo += kids
    return out


def read_kb(path, field):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(field):
                    return int(line.split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return None


class MemorySampler:
    """Peak RSS (VmHWM) and peak PSS of every process below this one, and
    when each was first and last seen (time.perf_counter(), every 20 ms):
    a worker's life, from its fork to its last file."""

    def __init__(self):
        self.peaks = {}
        self.stop = threading.Event()
        self.thread = threading.Thread(target=self.run, daemon=True)

    def run(self):
        while not self.stop.is_set():
            for pid in descendants(os.getpid()):
                hwm = read_kb("/proc/%d/status" % pid, "VmHWM:")
                pss = read_kb("/proc/%d/smaps_rollup" % pid, "Pss:")
                try:
                    with open("/proc/%d/comm" % pid) as f:
                        comm = f.read().strip()
                    with open("/proc/%d/stat" % pid) as f:
                        ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, ValueError, IndexError):
                    continue
                now = time.perf_counter()
                p = self.peaks.setdefault(pid, {"comm": comm, "ppid": ppid, "rss_kb": 0, "pss_kb": 0,
                                                "first": now})
                p["last"] = now
                p["comm"] = comm  # the first sample may precede the exec
                p["rss_kb"] = max(p["rss_kb"], hwm or 0)
                p["pss_kb"] = max(p["pss_kb"], pss or 0)
            self.stop.wait(SAMPLE_SECONDS)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stop.set()
        self.thread.join()


def run_timed(argv, env, timeout):
    """(exit code, stdout, stderr, wall seconds, peak RSS in kB) of one process."""
    t0 = time.perf_counter()
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(argv, stdout=out, stderr=err, env=env)
        killer = threading.Timer(timeout, p.kill)
        killer.start()
        _, status, usage = os.wait4(p.pid, 0)   # blocks this thread only
        wall = time.perf_counter() - t0
        killer.cancel()
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return (p.returncode, out.read().decode("utf-8", "replace"),
                err.read().decode("utf-8", "replace"), wall, usage.ru_maxrss)


def base_env():
    return dict(os.environ, OMP_THREAD_LIMIT="1", LC_ALL="C.UTF-8")


def read_splits(folder):
    """Counters of every process that wrote into folder: {pid: record}."""
    out = {}
    for path in glob.glob(os.path.join(folder, "split-*.bin")):
        with open(path, "rb") as f:
            data = f.read(struct.calcsize(SPLIT_FORMAT))
        if len(data) < struct.calcsize(SPLIT_FORMAT):
            continue
        v = struct.unpack(SPLIT_FORMAT, data)
        if v[0] != SPLIT_MAGIC:
            continue
        n = len(KINDS)
        calls, wall, cpu = v[3:3 + n], v[3 + n:3 + 2 * n], v[3 + 2 * n:3 + 3 * n]
        out[v[1]] = {"parent": v[2], "calls": dict(zip(KINDS, calls)),
                     "wall": dict(zip(KINDS, wall)), "cpu": dict(zip(KINDS, cpu))}
    return out


def osd_answer(text):
    for line in text.splitlines():
        if line.startswith("Rotate:"):
            try:
                return (int(line.split(":")[1]) // 90) % 4
            except ValueError:
                return None
    return None


# ---- one process per page ------------------------------------------------------

def per_page(a, pages):
    tasks = [(i, tool) for i in range(len(pages)) for tool in tools(a) + ["tesseract"]]
    random.Random(a.seed).shuffle(tasks)
    scratch = tempfile.mkdtemp(prefix="split-", dir=a.out)

    def one(task):
        i, tool = task
        page = pages[i]
        env = base_env()
        if tool == "tesseract":
            rc, out, err, wall, rss = run_timed([a.tesseract, page["path"], "-", "--psm", "0"],
                                                env, a.timeout)
            return task, {"wall": wall, "rss_kb": rss, "rc": rc, "answer": osd_answer(out)}
        folder = os.path.join(scratch, "%d-%s" % (i, tool))
        os.makedirs(folder)
        if a.shim:
            env.update(LD_PRELOAD=a.shim, NVORIENT_SPLIT_DIR=folder)
        rc, out, err, wall, rss = run_timed(
            [command(a, tool), "detect", "--json", "--lang", page["lang"], page["path"]], env,
            a.timeout)
        res = {"wall": wall, "rss_kb": rss, "rc": rc, "answer": None}
        try:
            obj = json.loads(out.strip().splitlines()[0])
            res.update(answer=obj.get("orientation"), seconds=obj.get("seconds"),
                       calls=4 * len(obj.get("samples", [])), decided_by=obj.get("decided_by"))
        except (ValueError, IndexError):
            res["error"] = (err or out).strip()[-300:]
        splits = list(read_splits(folder).values())
        if splits:
            res["split"] = splits[0]
        return task, res

    results = [dict(p, runs={}) for p in pages]
    done = 0
    with concurrent.futures.ThreadPoolExecutor(a.page_jobs) as pool:
        for (i, tool), res in pool.map(one, tasks):
            results[i]["runs"][tool] = res
            done += 1
            if done % 50 == 0 or done == len(tasks):
                print("throughput: per page %d/%d runs" % (done, len(tasks)), file=sys.stderr)
    shutil.rmtree(scratch, ignore_errors=True)
    return results


# ---- batches ---------------------------------------------------------------------

def tools(a):
    """The nvorient builds measured: this one, and the one before when given."""
    return ["nvorient"] + ([BEFORE] if a.before else [])


def command(a, tool):
    return a.before if tool == BEFORE else a.nvorient


def children_cpu():
    """Processor seconds (user and system) of every child process waited for
    so far, their own children included: a batch's work whatever its threads
    and workers."""
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def call_order(a, pages):
    """The pages of one call in the order they are given. "turns": every
    page upright first, then every page turned once, and so on, so that the
    four turns of one page are as far apart as the call allows; "pages":
    each page's four turns side by side, as the pages were made. The command
    keeps the readings of its latest samples and answers an image it has
    read before from them: with the turns side by side one process finds
    some of a turn's samples among its neighbours' (5 % fewer readings on
    the real pages), which W workers, given neighbouring files apart, do
    not. A batch of real pages rarely holds one page four times."""
    if a.batch_order == "pages":
        return list(pages)
    return [p for _, p in sorted(enumerate(pages), key=lambda ip: (ip[1]["truth"], ip[0]))]


def batch_nvorient(a, pages, workers, tool="nvorient"):
    by_lang = {}
    for p in call_order(a, pages):
        by_lang.setdefault(p["lang"], []).append(p["path"])
    scratch = tempfile.mkdtemp(prefix="split-", dir=a.out)
    env = base_env()
    if a.shim:
        env.update(LD_PRELOAD=a.shim, NVORIENT_SPLIT_DIR=scratch)
    answers = {}
    calls = []
    with MemorySampler() as mem:
        cpu0 = children_cpu()
        t0 = time.perf_counter()
        for lang, paths in sorted(by_lang.items()):
            argv = [command(a, tool), "detect", "--json", "--no-progress", "--lang", lang,
                    "-j", str(workers)] + paths
            c0 = time.perf_counter()
            p = subprocess.run(argv, capture_output=True, env=env, timeout=a.timeout * len(paths))
            calls.append({"lang": lang, "pages": len(paths), "start": c0, "end": time.perf_counter()})
            if p.returncode not in ANSWERED:
                raise RuntimeError("nvorient exit %d: %s" % (p.returncode, p.stderr.decode()[-300:]))
            for line in p.stdout.decode("utf-8", "replace").splitlines():
                obj = json.loads(line)
                answers[obj["file"]] = obj.get("orientation")
        wall = time.perf_counter() - t0
        cpu = children_cpu() - cpu0
    splits = read_splits(scratch)
    shutil.rmtree(scratch, ignore_errors=True)
    procs = [dict(v, pid=k) for k, v in mem.peaks.items() if v["comm"] == "nvorient"]
    nv_pids = {p["pid"] for p in procs}
    # With -j W the first process hands the files to W workers it forks.
    for p in procs:
        p["role"] = "worker" if p["ppid"] in nv_pids else "main"
    for c in calls:
        c.update(call_timeline(c, [p for p in procs if p["role"] == "worker"], workers))
    for p in procs:
        p.pop("first", None)
        p.pop("last", None)
    return {"wall": wall, "cpu": cpu, "answers": answers, "processes": procs, "splits": splits,
            "calls": calls, "load_avg": os.getloadavg()[0]}


def call_timeline(call, workers, w):
    """Where the worker slots of one `detect -j W` call went: "lead" is the
    time from the call's start to its first worker (the command's start and
    the models' load, done once before the fork); "tail" the time from the
    first worker's end (no file left for it) to the call's end; "busy" the
    seconds the workers lived, and "busy_share" that over W x the call's
    wall time. The sampler sees a process every 20 ms, so each figure is
    within about that."""
    wall = call["end"] - call["start"]
    mine = [p for p in workers if call["start"] <= p["first"] <= call["end"]]
    slots = min(w, call["pages"])
    if w <= 1 or not mine:
        return {"wall": wall, "workers": 0}
    lead = min(p["first"] for p in mine) - call["start"]
    # The slots empty as their last workers end (a worker replaced after a
    # crash ends early: its replacement holds the slot).
    ends = sorted((p["last"] for p in mine), reverse=True)[:slots]
    tail = call["end"] - min(ends)
    # A worker replaced after a crash and its replacement fill one slot.
    busy = sum(min(p["last"], call["end"]) - p["first"] for p in mine)
    return {"wall": wall, "workers": len(mine), "lead": lead, "tail": tail, "busy": busy,
            "busy_share": busy / (w * wall) if wall > 0 else None}


def batch_tesseract(a, pages, workers):
    env = base_env()
    answers = {}

    def one(path):
        p = subprocess.run([a.tesseract, path, "-", "--psm", "0"], capture_output=True, env=env,
                           timeout=a.timeout)
        return path, osd_answer(p.stdout.decode("utf-8", "replace"))

    with MemorySampler() as mem:
        cpu0 = children_cpu()
        t0 = time.perf_counter()
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            for path, ans in pool.map(one, [p["path"] for p in pages]):
                answers[path] = ans
        wall = time.perf_counter() - t0
        cpu = children_cpu() - cpu0
    procs = [dict(v, pid=k, role="worker") for k, v in mem.peaks.items() if v["comm"] == "tesseract"]
    return {"wall": wall, "cpu": cpu, "answers": answers, "processes": procs}


def batches(a, pages):
    sets = sorted({p["set"] for p in pages})
    runs = []
    for r in range(a.rounds):
        for w in a.workers:
            for s in sets:
                order = tools(a) + ["tesseract"]
                random.Random(a.seed * 1000 + r * 10 + w).shuffle(order)
                chosen = [p for p in pages if p["set"] == s]
                for tool in order:
                    res = (batch_tesseract(a, chosen, w) if tool == "tesseract"
                           else batch_nvorient(a, chosen, w, tool))
                    right = sum(1 for p in chosen if res["answers"].get(p["path"]) == p["truth"])
                    res.update(tool=tool, workers=w, set=s, round=r, pages=len(chosen), right=right)
                    print("throughput: batch %s W=%d %s: %d pages %.1f s" %
                          (tool, w, s, len(chosen), res["wall"]), file=sys.stderr)
                    res["answered"] = sum(1 for p in chosen if p["path"] in res["answers"])
                    del res["answers"]
                    runs.append(res)
    return runs


# ---- summary ----------------------------------------------------------------------

def med(v):
    return statistics.median(v) if v else None


def summarise(a, results, runs):
    s = {"per_page": {}, "batch": [], "split": {}, "readings": {}}
    for st in sorted({r["set"] for r in results}):
        rows = [r for r in results if r["set"] == st]
        entry = {}
        for tool in tools(a) + ["tesseract"]:
            got = [r["runs"][tool] for r in rows if tool in r["runs"]]
            walls = [g["wall"] for g in got]
            entry[tool] = {"pages": len(got),
                           "right": sum(1 for r in rows if r["runs"][tool]["answer"] == r["truth"]),
                           "median_s": med(walls), "p90_s": stats.percentile(walls, 90),
                           "peak_rss_mb": max((g["rss_kb"] for g in got), default=0) / 1024.0}
            if tool != "tesseract":
                own = [g["seconds"] for g in got if g.get("seconds") is not None]
                entry[tool]["page_median_s"] = med(own)
                entry[tool]["page_p90_s"] = stats.percentile(own, 90)
        s["per_page"][st] = entry

        for tool in tools(a):
            key = st if tool == "nvorient" else "%s (%s)" % (st, tool)
            split = [r["runs"][tool].get("split") for r in rows]
            split = [(x, r["runs"][tool]["wall"]) for x, r in zip(split, rows) if x]
            if split:
                tot = {k: sum(x["wall"][k] for x, _ in split) for k in KINDS}
                cpu = {k: sum(x["cpu"][k] for x, _ in split) for k in KINDS}
                wall = sum(w for _, w in split)
                tot["other"] = wall - sum(tot[k] for k in KINDS)
                s["split"][key] = {"pages": len(split), "wall_s": wall, "seconds": tot,
                                   "cpu_seconds": cpu,
                                   "layout_pages": sum(1 for x, _ in split if x["calls"]["layout"]),
                                   "read_ms_median": med([1000 * x["wall"]["read"] / x["calls"]["read"]
                                                          for x, _ in split if x["calls"]["read"]])}
            calls = [r["runs"][tool].get("calls") for r in rows]
            reads = [r["runs"][tool]["split"]["calls"]["read"] +
                     r["runs"][tool]["split"]["calls"]["ahead"] for r in rows
                     if r["runs"][tool].get("split")]
            calls = [c for c in calls if c is not None]
            hist = {}
            for c in calls:
                hist[c] = hist.get(c, 0) + 1
            rhist = {}
            for c in reads:
                rhist[c] = rhist.get(c, 0) + 1
            s["readings"][key] = {"calls_hist": dict(sorted(hist.items())),
                                  "tesseract_hist": dict(sorted(rhist.items())),
                                  "calls_median": med(calls), "tesseract_median": med(reads),
                                  "tesseract_min": min(reads, default=None),
                                  "tesseract_max": max(reads, default=None)}

    keyed = {}
    for r in runs:
        keyed.setdefault((r["set"], r["workers"], r["tool"]), []).append(r)
    for (st, w, tool), rs in sorted(keyed.items()):
        walls = [r["wall"] for r in rs]
        pages = rs[0]["pages"]
        wk = [p for r in rs for p in r["processes"] if p["role"] == "worker"] or \
             [p for r in rs for p in r["processes"]]
        main = [p for r in rs for p in r["processes"] if p["role"] == "main" and w > 1]
        s["batch"].append({"set": st, "workers": w, "tool": tool, "pages": pages,
                           "right": rs[0]["right"], "wall_median_s": med(walls),
                           "pages_per_s": pages / med(walls), "per_core": pages / med(walls) / w,
                           "cpu_s_per_page": med([r["cpu"] for r in rs]) / pages,
                           "worker_rss_mb": max((p["rss_kb"] for p in wk), default=0) / 1024.0,
                           "worker_pss_mb": max((p["pss_kb"] for p in wk), default=0) / 1024.0,
                           "main_rss_mb": max((p["rss_kb"] for p in main), default=0) / 1024.0,
                           "main_pss_mb": max((p["pss_kb"] for p in main), default=0) / 1024.0,
                           "pages_per_cpu_s": pages / med([r["cpu"] for r in rs]),
                           "readings_per_page": med([sum(x["calls"]["read"] + x["calls"]["ahead"]
                                                         for x in r["splits"].values()) / pages
                                                     for r in rs if r.get("splits")]),
                           "load_avg": med([r["load_avg"] for r in rs if "load_avg" in r]),
                           "calls": [c["pages"] for c in rs[0].get("calls", [])],
                           "lead_s": med([sum(c.get("lead", 0) for c in r.get("calls", []))
                                          for r in rs]) if tool != "tesseract" and w > 1 else None,
                           "tail_s": med([sum(c.get("tail", 0) for c in r.get("calls", []))
                                          for r in rs]) if tool != "tesseract" and w > 1 else None,
                           "busy_share": med([busy_share(r, w) for r in rs])
                           if tool != "tesseract" and w > 1 else None,
                           "cores_per_worker": med([r["cpu"] / busy_seconds(r, w) for r in rs])
                           if tool != "tesseract" else None,
                           "load_s": med([sum(x["wall"]["load"] for x in r.get("splits", {}).values())
                                          for r in rs]) if tool != "tesseract" else None,
                           "read_s": med([sum(x["wall"]["read"] for x in r.get("splits", {}).values())
                                          for r in rs]) if tool != "tesseract" else None})
    return s


def busy_seconds(run, w):
    """The seconds the workers of a batch lived (one worker: the processes' wall time)."""
    calls = run.get("calls", [])
    if w <= 1 or not calls:
        return run["wall"]
    return sum(c.get("busy", c["wall"]) for c in calls)


def busy_share(run, w):
    calls = run.get("calls", [])
    return busy_seconds(run, w) / (w * sum(c["wall"] for c in calls)) if calls else None


def problems(a, results, runs):
    """What went wrong in the runs themselves (never the accuracy)."""
    out = []
    for r, tool in [(r, t) for r in results for t in tools(a)]:
        n = r["runs"][tool]
        if n["rc"] not in ANSWERED or "error" in n:
            out.append("%s: %s exit %s %s" % (r["path"], tool, n["rc"], n.get("error", "")))
        elif a.shim and "split" not in n:
            out.append("%s: the shim recorded nothing" % r["path"])
        elif a.shim and n["calls"] and not n["split"]["calls"]["read"]:
            out.append("%s: %d readings asked, none timed" % (r["path"], n["calls"]))
        elif a.shim and not n["split"]["calls"]["load"]:
            out.append("%s: no model load timed" % r["path"])
    for b in runs:
        if b["answered"] != b["pages"]:
            out.append("batch %s W=%d %s: %d of %d pages answered" %
                       (b["tool"], b["workers"], b["set"], b["answered"], b["pages"]))
        if not b["processes"]:
            out.append("batch %s W=%d %s: no process sampled" % (b["tool"], b["workers"], b["set"]))
    return out


def fmt(v, pattern="%.2f"):
    return "–" if v is None else pattern % v


def scaling_table(s):
    """W workers against one, the wall-time ratio taken apart into what the
    command's calls lose (start and tail: the worker slots' busy share),
    what the machine gives each busy worker (cores per worker) and what a
    page costs in processor time (pages per processor-second)."""
    one = {(b["set"], b["tool"]): b for b in s["batch"] if b["workers"] == 1}
    rows = []
    for b in s["batch"]:
        o = one.get((b["set"], b["tool"]))
        if b["tool"] == "tesseract" or not o:
            continue
        wall = b["pages_per_s"] / (b["workers"] * o["pages_per_s"])
        cores = (b["cores_per_worker"] / o["cores_per_worker"]
                 if b["cores_per_worker"] and o["cores_per_worker"] else None)
        rows.append("| %s | %d | %s | %s | %s | %.2f | %.2f | %s | %s | %s | %s | %s | %s |" % (
            b["set"], b["workers"], b["tool"], "+".join(str(c) for c in b["calls"]),
            fmt(b["readings_per_page"], "%.1f"),
            b["pages_per_s"], wall, fmt(b["busy_share"]),
            "%s / %s" % (fmt(b["lead_s"]), fmt(b["tail_s"])),
            fmt(b["cores_per_worker"]), fmt(cores), "%.2f (%.2f)" % (
                b["pages_per_cpu_s"], b["pages_per_cpu_s"] / o["pages_per_cpu_s"]),
            fmt(b["load_avg"], "%.1f")))
    if not rows:
        return []
    return ["", "## Scaling: W workers against one", "",
            "| set | W | tool | pages per call | Tesseract readings per page | pages/s | over W × one worker's | busy share of "
            "the W slots | lead / tail s (all calls) | cores per busy worker | over one worker's | "
            "pages per processor-s (over one worker's) | load average after |",
            "|---|---:|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"] + rows + [
            "", "Busy share: the seconds the workers lived over W × the calls' wall time "
            "(the rest is each call's lead, from its start to the first fork, the models' "
            "load, and its tail, from the first worker with no file left to the call's end). Cores per busy worker: the "
            "processor seconds of the batch over the workers' seconds (one worker: over the "
            "wall time); a worker reads ahead on a second thread, so up to 2, less when the "
            "machine is shared. Pages per processor-second: the work a page costs, whatever "
            "the machine's load. The wall ratio is about the product of the three ratios."]


def markdown(a, s, meta):
    out = ["# Throughput: nvorient against Tesseract OSD", "",
           "%s; %s. Machine: %d cores, load average at start %.1f (shared: read the ratios). "
           "A batch call's files in the order of their %s." %
           (meta["when"], meta["pages"], meta["cores"], meta["load_start"], a.batch_order), ""]
    out += ["## Batch (models loaded once per language; OSD one process per page)", "",
            "| set | W | tool | pages | right | wall s | pages/s | per core | ratio to OSD | "
            "CPU s per page | worker RSS MB | worker PSS MB | main RSS/PSS MB |",
            "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    rate = {(b["set"], b["workers"], b["tool"]): b["pages_per_s"] for b in s["batch"]}
    for b in s["batch"]:
        osd = rate.get((b["set"], b["workers"], "tesseract"))
        ratio = b["pages_per_s"] / osd if osd else None
        main = "%.0f / %.0f" % (b["main_rss_mb"], b["main_pss_mb"]) if b["main_rss_mb"] else "–"
        out.append("| %s | %d | %s | %d | %d | %.1f | %.2f | %.2f | %s | %.3f | %.0f | %.0f | %s |" % (
            b["set"], b["workers"], b["tool"], b["pages"], b["right"], b["wall_median_s"],
            b["pages_per_s"], b["per_core"], fmt(ratio, "%.2f ×"), b["cpu_s_per_page"],
            b["worker_rss_mb"], b["worker_pss_mb"], main))
    one = {(b["set"], b["tool"]): b["pages_per_s"] for b in s["batch"] if b["workers"] == 1}
    scale = ["%s %s W=%d: %.2f" % (b["set"], b["tool"], b["workers"],
                                   b["pages_per_s"] / (b["workers"] * one[(b["set"], b["tool"])]))
             for b in s["batch"] if b["workers"] > 1 and one.get((b["set"], b["tool"]))]
    if scale:
        out += ["", "Scaling (pages/s over W × the one-worker rate): " + "; ".join(scale) + "."]
    out += scaling_table(s)
    out += ["", "## Per page (one process per page and tool, %d at a time)" % a.page_jobs, "",
            "| set | tool | pages | right | median s | p90 s | page's own median s | own p90 s | "
            "peak RSS MB |", "|---|---|---:|---:|---:|---:|---:|---:|---:|"]
    for st, e in s["per_page"].items():
        for tool, t in e.items():
            out.append("| %s | %s | %d | %d | %s | %s | %s | %s | %.0f |" % (
                st, tool, t["pages"], t["right"], fmt(t["median_s"]), fmt(t["p90_s"]),
                fmt(t.get("page_median_s")), fmt(t.get("page_p90_s")), t["peak_rss_mb"]))
        o = e["tesseract"]
        for tool in tools(a):
            n = e[tool]
            if n["median_s"] and o["median_s"]:
                out.append("| %s | %s / OSD | | | %.2f × | %.2f × | | | |" % (
                    st, tool, n["median_s"] / o["median_s"], n["p90_s"] / o["p90_s"]))
        if a.before and e[BEFORE]["median_s"]:
            n, b = e["nvorient"], e[BEFORE]
            out.append("| %s | nvorient / %s | | | %.2f × | %.2f × | %s | %s | |" % (
                st, BEFORE, n["median_s"] / b["median_s"], n["p90_s"] / b["p90_s"],
                fmt(n["page_median_s"] / b["page_median_s"] if b.get("page_median_s") else None,
                    "%.2f ×"),
                fmt(n["page_p90_s"] / b["page_p90_s"] if b.get("page_p90_s") else None, "%.2f ×")))
    if s["split"]:
        out += ["", "## Where nvorient's time goes (one process per page; bench/split_shim.c)", "",
                "| set | pages | wall s | " + " | ".join(KINDS + ["other"]) +
                " | pages with layout | ms per reading (median) |",
                "|---|---:|---:|" + "---:|" * (len(KINDS) + 1) + "---:|---:|"]
        for st, sp in s["split"].items():
            cells = ["%.2f (%.0f %%)" % (sp["seconds"][k], 100 * sp["seconds"][k] / sp["wall_s"])
                     for k in KINDS + ["other"]]
            out.append("| %s | %d | %.1f | %s | %d | %s |" % (
                st, sp["pages"], sp["wall_s"], " | ".join(cells), sp["layout_pages"],
                fmt(sp["read_ms_median"], "%.1f")))
        out += ["", "load: Tesseract's models (the main thread's Init calls, or its wait for the "
                "threads that load them); read: the main thread's readings (ms per reading: "
                "theirs); ahead: its wait for the readings ahead on the host's second thread; "
                "library: AutoOrient without the readings; other: "
                "the rest of the process's wall time (start, the command's own work: resolution, "
                "glyph count, ink block, cache, JSON)."]
    out += ["", "## Readings per page (nvorient)", "",
            "| set | RecognizeProc calls: median | Tesseract readings: median (min–max) | "
            "Tesseract readings: pages |", "|---|---:|---:|---|"]
    for st, r in s["readings"].items():
        hist = ", ".join("%d: %d" % (k, v) for k, v in r["tesseract_hist"].items())
        out.append("| %s | %s | %s (%s–%s) | %s |" % (
            st, fmt(r["calls_median"], "%g"), fmt(r["tesseract_median"], "%g"),
            r["tesseract_min"], r["tesseract_max"], hist))
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--out", default=os.path.join(ROOT, "bench", "out"))
    ap.add_argument("--count", type=int, default=48,
                    help="synthetic pages of the per-page part, four turns each counted")
    ap.add_argument("--batch-count", type=int, default=192,
                    help="synthetic pages of the batches (at least --count): calls large enough "
                    "that their start and end are not the measure")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--realpages", default=os.path.join(os.path.dirname(ROOT), "shared", "realpages"))
    ap.add_argument("--workers", default="1,4,6", help="worker counts of the batch runs")
    ap.add_argument("--page-jobs", type=int, default=4, help="per-page runs at a time")
    ap.add_argument("--rounds", type=int, default=1, help="rounds of the batch runs (medians)")
    ap.add_argument("--sets", default="corpus,realpages", help="page sets of the batch runs")
    ap.add_argument("--parts", default="per-page,batch",
                    help="what to run: per-page, batch or both (the scaling is the batch's)")
    ap.add_argument("--batch-order", choices=("turns", "pages"), default="turns",
                    help="the order of a batch call's files: every page upright, then every "
                    "page turned once, ... (turns) or each page's four turns together (pages)")
    ap.add_argument("--tiny", action="store_true", help="a few pages: a check that it runs")
    ap.add_argument("--nvorient", default=os.path.join(ROOT, "build", "cli", "nvorient"))
    ap.add_argument("--before", default="",
                    help="another nvorient build run beside it (e.g. main's): nvorient-before")
    ap.add_argument("--tesseract", default=shutil.which("tesseract"))
    ap.add_argument("--shim", default=os.path.join(ROOT, "build", "bench", "libnvorient_split_shim.so"),
                    help="bench/split_shim.c built (empty: no time split)")
    ap.add_argument("--timeout", type=float, default=300.0)
    a = ap.parse_args()
    a.workers = [int(w) for w in a.workers.split(",")]
    if not a.tesseract or not os.access(a.nvorient, os.X_OK) or \
            (a.before and not os.access(a.before, os.X_OK)):
        print("throughput: needs tesseract and %s" % " and ".join(filter(None, [a.nvorient, a.before])),
              file=sys.stderr)
        return MISSING
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("throughput: Python's PIL missing: scripts/install-deps.sh eval", file=sys.stderr)
        return MISSING
    if a.shim and not os.path.exists(a.shim):
        print("throughput: no %s; no time split" % a.shim, file=sys.stderr)
        a.shim = ""
    a.out = os.path.abspath(a.out)
    os.makedirs(a.out, exist_ok=True)
    load_start = os.getloadavg()[0]
    pages = synthetic_pages(a) + real_pages(a)
    parts = a.parts.split(",")
    results = per_page(a, [p for p in pages if p.get("per_page", True)]) \
        if "per-page" in parts else []
    with open(os.path.join(a.out, "per_page.json"), "w", encoding="utf-8") as f:
        json.dump(results, f)  # kept should the batches fail
    sets = a.sets.split(",")
    runs = batches(a, [p for p in pages if p["set"] in sets]) if "batch" in parts else []
    meta = {"when": time.strftime("%Y-%m-%d %H:%M"), "cores": os.cpu_count(),
            "load_start": load_start, "load_end": os.getloadavg()[0],
            "pages": ", ".join("%d %s (%d per page)" % (
                sum(1 for p in pages if p["set"] == st),
                st, sum(1 for p in pages if p["set"] == st and p.get("per_page", True)))
                for st in sorted({p["set"] for p in pages})),
            "argv": sys.argv[1:]}
    s = summarise(a, results, runs)
    with open(os.path.join(a.out, "throughput.json"), "w", encoding="utf-8") as f:
        json.dump({"meta": meta, "summary": s, "per_page": results, "batch": runs}, f, indent=1)
    md = markdown(a, s, meta)
    with open(os.path.join(a.out, "throughput.md"), "w", encoding="utf-8") as f:
        f.write(md)
    print(md)
    bad = problems(a, results, runs)
    for p in bad:
        print("throughput: " + p, file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
