#!/usr/bin/python3
"""Runs nvorient and Tesseract's orientation detection on the same pages in
one run and writes a report of their accuracy and speed.

    eval/evaluate.py --corpus DIR [--out DIR] [--nvorient PATH]
                     [--tesseract PATH] [-j N] [--timeout S]
    eval/evaluate.py --from-results DIR/results.jsonl [--out DIR]

For every page of DIR/manifest.jsonl (written by make_corpus.py) it runs, each
as a process of its own:
  nvorient          nvorient detect --json --lang L PAGE     (default: --blocks auto)
  nvorient-layout   nvorient detect --json --lang L --blocks layout PAGE
  tesseract         tesseract PAGE - --psm 0
The runs of all pages and tools are shuffled together and spread over -j
worker threads, each waiting on one process at a time, so that the load of
the machine falls alike on every tool; each run is timed on its own, from
the start of its process to its end (model loading included, as a user who
runs the command on one file sees it). nvorient's own figure for the page
("seconds" of its JSON, the time spent on the page once its engines are
loaded) is reported beside it. Both tools run with OMP_THREAD_LIMIT=1, so
that parallel runs do not fight over the cores.

Answers are orientation codes: the clockwise quarter turns that make the page
upright. nvorient's is "orientation" of its JSON (null: no answer).
Tesseract's "Rotate: R" is the clockwise turn in degrees that puts the page
upright (a page drawn with its top edge on the left, code 1, gets "Rotate:
90" and "Orientation in degrees: 270"), so its code is R / 90. "Too few
characters" and every other failure of a run count as no answer. The report
checks the direction of that mapping again on the corpus itself.

Written to --out (default: the corpus folder's sibling "report"):
  results.jsonl   one line per page and tool: answer, times, raw output
  report.json     the figures of the report
  report.md       accuracy per class, per language and writing, per
                  resolution, per kind of face and per face, and overall;
                  confusion matrices; times
  accuracy.png    accuracy per class and per language for every tool

Exit status: 0 when every run of nvorient ended normally with well-formed
output (whatever the accuracy); 1 when one crashed, hung, failed to read a
page or printed malformed output; 2 on a bad command line or corpus."""

import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import losses  # noqa: E402
import render  # noqa: E402
from stats import percentile  # noqa: E402

ALL_TOOLS = ["nvorient", "nvorient-layout", "tesseract"]
# What one run compares unless told otherwise: the command against OSD.
DEFAULT_TOOLS = ["nvorient", "tesseract"]
TOOLS = ALL_TOOLS                      # narrowed to the tools of a run by set_tools
TOOL_TITLES = {"nvorient": "nvorient (default: --blocks auto)",
               "nvorient-layout": "nvorient (--blocks layout)",
               "tesseract": "Tesseract OSD (--psm 0)"}
CLASS_ORDER = ["full", "sparse", "table", "noisy", "picture", "label", "mixed", "scene", "signboard", "lightbox", "streetsign", "shopfront", "fewglyph", "classical", "vnovel", "kordoc", "korvert", "real"]
# nvorient's "decided_by" of a page that no rule decided: the command still
# prints an orientation (the votes' plurality, or 0), but it is a guess, so
# it counts as no answer, never as a right 0.
UNDECIDED_BY = ("votes", "default")
# Kinds of real page that are documents (scanned or rendered pages of text);
# the others are photographs of scenes and things (signs, adverts, tickets,
# receipts, labels, illustrations).
DOCUMENT_KINDS = ("book", "newspaper", "magazine", "paper", "report", "table", "form", "exam",
                  "screenshot", "text")
CLASS_TITLES = {"full": "full page", "sparse": "sparse (3-6 lines)", "table": "ruled table, underlines",
                "noisy": "noise and skew", "picture": "picture block",
                "label": "very sparse (1-2 lines)", "mixed": "Latin runs in CJK text",
                "scene": "photographed sign or card", "signboard": "shop sign, very large glyphs",
                "lightbox": "lit sign box, outlines, banner",
                "streetsign": "street sign off the diagonal",
                "fewglyph": "2-6 glyphs: label, stamp, card",
                "classical": "classical block print (chi_tra, v)", "vnovel": "vertical novel (jpn, v)",
                "kordoc": "Korean print, Hanja, forms (kor, h)", "korvert": "old vertical Korean book (kor, v)",
                "shopfront": "signs on a shop front, one cropped",
                "real": "real pages (development set)"}
NO_ANSWER = "none"
# nvorient's exit codes for a run that went as designed: 0 every page got an
# orientation that a rule decided, 5 some page was undecided, 1 some page got
# no orientation.
NVORIENT_NORMAL_EXITS = (0, 1, 5)
NVORIENT_FIELDS = {"file": str, "page": int, "orientation": (int, type(None)),
                   "degrees": (int, type(None)), "status": int, "votes": list,
                   "seconds": (int, float)}


# ---- running the tools ----------------------------------------------------

def run_process(argv, timeout):
    env = dict(os.environ, OMP_THREAD_LIMIT="1", LC_ALL="C.UTF-8")
    t0 = time.perf_counter()
    try:
        p = subprocess.run(argv, capture_output=True, timeout=timeout, env=env)
        wall = time.perf_counter() - t0
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace"), wall
    except subprocess.TimeoutExpired:
        return None, "", "timeout after %g s" % timeout, time.perf_counter() - t0


def check_nvorient_json(line):
    """The parsed object, or a message saying what is wrong with it."""
    try:
        obj = json.loads(line)
    except ValueError as e:
        return None, "not JSON (%s): %r" % (e, line[:200])
    if not isinstance(obj, dict):
        return None, "not a JSON object: %r" % line[:200]
    if "error" in obj:
        return None, "error: %s" % obj["error"]
    for name, kind in NVORIENT_FIELDS.items():
        if name not in obj:
            return None, "field %r missing" % name
        if isinstance(obj[name], bool) or not isinstance(obj[name], kind):
            return None, "field %r has the wrong type: %r" % (name, obj[name])
    o = obj["orientation"]
    if o is not None and (o not in (0, 1, 2, 3) or obj["degrees"] != 90 * o):
        return None, "orientation %r with degrees %r" % (o, obj["degrees"])
    if (o is None) != (obj["status"] != 0):
        return None, "orientation %r with status %r" % (o, obj["status"])
    for v in obj["votes"]:
        if not (isinstance(v, list) and len(v) == 4 and all(isinstance(s, (int, float)) for s in v)):
            return None, "malformed vote %r" % (v,)
    return obj, None


def nvorient_answer(obj):
    """(answer, why there is none) of a well-formed JSON line: a page that
    no rule decided has no answer, whatever orientation it printed."""
    if obj.get("decided") is False and obj["status"] == 0:
        return None, "undecided (%s)" % obj.get("decided_by")
    if obj.get("decided_by") in UNDECIDED_BY:
        return None, "undecided (%s)" % obj["decided_by"]
    if obj["orientation"] is None:
        return None, "status %d" % obj["status"]
    return obj["orientation"], None


def run_nvorient(exe, page, lang, layout, timeout):
    argv = [exe, "detect", "--json", "--lang", lang] + (["--blocks", "layout"] if layout else []) + [page]
    rc, out, err, wall = run_process(argv, timeout)
    res = {"wall": wall, "rc": rc, "answer": None, "reason": None, "fault": None}
    lines = [ln for ln in out.splitlines() if ln.strip()]
    if rc is None:
        res["fault"] = res["reason"] = "timeout"
    elif rc < 0:
        res["fault"] = res["reason"] = "killed by signal %d" % -rc
    elif rc not in NVORIENT_NORMAL_EXITS:
        res["fault"] = res["reason"] = "exit %d: %s" % (rc, err.strip()[-300:])
    elif len(lines) != 1:
        res["fault"] = res["reason"] = "%d output lines for one page" % len(lines)
    else:
        obj, why = check_nvorient_json(lines[0])
        if why:
            res["fault"] = res["reason"] = "malformed output: " + why
        else:
            expected = 1 if obj["status"] != 0 else 0
            if "decided" in obj and obj["status"] == 0 and not obj["decided"]:
                expected = 5
            if rc != expected and not (expected == 5 and rc == 0 and "decided" not in obj):
                res["fault"] = "exit %d with status %d" % (rc, obj["status"])
            if "confidence" in obj and not (isinstance(obj["confidence"], (int, float))
                                            and 0 <= obj["confidence"] <= 1):
                res["fault"] = "confidence %r outside [0, 1]" % (obj["confidence"],)
            res["printed"] = obj["orientation"]
            res["answer"], res["reason"] = nvorient_answer(obj)
            res["seconds"] = obj["seconds"]
            res["json"] = obj
    if res["fault"]:
        res["stderr"] = err[-2000:]
    return res


ROTATE = re.compile(r"^Rotate:\s*(\d+)\s*$", re.M)
ORIENT_DEG = re.compile(r"^Orientation in degrees:\s*(\d+)\s*$", re.M)
ORIENT_CONF = re.compile(r"^Orientation confidence:\s*([-\d.]+)\s*$", re.M)
SCRIPT = re.compile(r"^Script:\s*(\S+)\s*$", re.M)


def tesseract_code(rotate):
    """Tesseract's "Rotate" (clockwise degrees to upright) as our code."""
    return (rotate // 90) % 4


def run_tesseract(exe, page, timeout):
    rc, out, err, wall = run_process([exe, page, "-", "--psm", "0"], timeout)
    res = {"wall": wall, "rc": rc, "answer": None, "reason": None}
    m = ROTATE.search(out)
    if rc == 0 and m:
        res["answer"] = tesseract_code(int(m.group(1)))
        d, c, s = ORIENT_DEG.search(out), ORIENT_CONF.search(out), SCRIPT.search(out)
        res["degrees"] = int(d.group(1)) if d else None
        res["confidence"] = float(c.group(1)) if c else None
        res["script"] = s.group(1) if s else None
    elif "Too few characters" in out + err:
        res["reason"] = "too few characters"
    elif rc is None:
        res["reason"] = "timeout"
    else:
        res["reason"] = "exit %s: %s" % (rc, (err.strip().splitlines() or [""])[-1][:200])
    return res


def run_all(pages, corpus, a):
    tasks = [(i, tool) for i in range(len(pages)) for tool in a.tools]
    random.Random(12345).shuffle(tasks)
    results = [dict(page) for page in pages]
    for r in results:
        r["runs"] = {}

    def one(task):
        i, tool = task
        path = os.path.join(corpus, pages[i]["file"])
        if tool == "tesseract":
            return task, run_tesseract(a.tesseract, path, a.timeout)
        return task, run_nvorient(a.nvorient, path, a.nvorient_lang or pages[i]["lang"],
                                  tool == "nvorient-layout", a.timeout)

    done = 0
    t0 = time.time()
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for (i, tool), res in pool.map(one, tasks):
            results[i]["runs"][tool] = res
            done += 1
            if sys.stderr.isatty() or done % 100 == 0 or done == len(tasks):
                print("\revaluate: %d/%d runs, %.0f s" % (done, len(tasks), time.time() - t0),
                      end="" if sys.stderr.isatty() and done < len(tasks) else "\n",
                      file=sys.stderr, flush=True)
    return results


# ---- figures --------------------------------------------------------------

def set_tools(tools):
    """The tools that the figures and the report cover, in their order."""
    global TOOLS
    TOOLS = [t for t in ALL_TOOLS if t in tools]


def accuracy(rows, tool):
    """Right answers, active wrong turns and no answers (an undecided page
    of nvorient is no answer) over rows."""
    answers = [(r["runs"][tool]["answer"], r["truth"]) for r in rows]
    right = sum(1 for a, t in answers if a == t)
    none = sum(1 for a, _ in answers if a is None)
    return {"right": right, "wrong": len(rows) - right - none, "none": none, "pages": len(rows),
            "percent": 100.0 * right / len(rows) if rows else None}


def group(results, key):
    out = {}
    for r in results:
        out.setdefault(key(r), []).append(r)
    return out


def confusion(results, tool):
    m = {str(t): {str(a): 0 for a in (0, 1, 2, 3)} for t in (0, 1, 2, 3)}
    for t in m:
        m[t][NO_ANSWER] = 0
    for r in results:
        a = r["runs"][tool]["answer"]
        m[str(r["truth"])][NO_ANSWER if a is None else str(a)] += 1
    return m


def ratio_of_times(results, tool, reference, q):
    """tool's q-th percentile of wall time over reference's, on the same pages."""
    a = percentile([r["runs"][tool]["wall"] for r in results], q)
    b = percentile([r["runs"][reference]["wall"] for r in results], q)
    return a / b if a is not None and b else None


def times(results, tool):
    wall = [r["runs"][tool]["wall"] for r in results]
    out = {"median_s": percentile(wall, 50), "p90_s": percentile(wall, 90), "runs": len(wall)}
    own = [r["runs"][tool]["seconds"] for r in results if "seconds" in r["runs"][tool]]
    if own:
        out["own_median_s"] = percentile(own, 50)
        out["own_p90_s"] = percentile(own, 90)
    return out


def mapping_check(results):
    """Among pages turned a quarter either way that Tesseract answered with a
    quarter turn, how many the mapping gets right and how many its mirror
    (R / 90 read as counter-clockwise) would."""
    same = mirror = 0
    for r in results:
        a = r["runs"]["tesseract"]["answer"]
        if r["truth"] in (1, 3) and a in (1, 3):
            same += a == r["truth"]
            mirror += a != r["truth"]
    return {"as_mapped": same, "mirrored": mirror}


def no_answer_reasons(results, tool):
    out = {}
    for r in results:
        run = r["runs"][tool]
        if run["answer"] is None:
            out[run["reason"] or "?"] = out.get(run["reason"] or "?", 0) + 1
    return out


FONT_KIND_ORDER = ["ming", "gothic", "kai", "brush", "hand", "rounded", "display"]


def font_kind(r):
    """The kind of face a synthetic page was set in (older manifests name
    only the face)."""
    return r.get("font_kind") or render.font_kind(r["lang"], r["font"])


def summarise(results, meta):
    ordered = lambda d, order: {k: d[k] for k in order if k in d} | {k: d[k] for k in sorted(d) if k not in order}
    by_class = ordered(group(results, lambda r: r["class"]), CLASS_ORDER)
    by_lw = group(results, lambda r: "%s-%s" % (r["lang"], r["writing"]))
    by_dpi = group(results, lambda r: "%d dpi" % r["dpi"] if r["dpi"] else "none in file")
    s = {"pages": len(results), "corpus": meta, "tools": TOOL_TITLES, "overall": {}, "by_class": {},
         "by_lang_writing": {}, "by_dpi": {}, "confusion": {}, "times": {}, "no_answer": {}}
    for tool in TOOLS:
        s["overall"][tool] = accuracy(results, tool)
        s["by_class"][tool] = {k: accuracy(v, tool) for k, v in by_class.items()}
        s["by_lang_writing"][tool] = {k: accuracy(v, tool) for k, v in sorted(by_lw.items())}
        s["by_dpi"][tool] = {k: accuracy(v, tool) for k, v in sorted(by_dpi.items())}
        s["confusion"][tool] = confusion(results, tool)
        s["times"][tool] = times(results, tool)
        s["no_answer"][tool] = no_answer_reasons(results, tool)
    # OCRmyPDF's --rotate-pages turns a page only when Tesseract's orientation
    # confidence reaches its threshold (14 by default); below it the page is
    # left as it is, which is the answer 0.
    right = 0
    for r in results if "tesseract" in TOOLS else []:
        t = r["runs"]["tesseract"]
        a = t["answer"] if t["answer"] is not None and (t.get("confidence") or 0) >= 14 else 0
        right += a == r["truth"]
    s["tesseract_as_ocrmypdf"] = {"right": right, "pages": len(results),
                                  "percent": 100.0 * right / len(results) if results else None}
    s["tesseract_mapping_check"] = mapping_check(results) if "tesseract" in TOOLS else None
    s["samples"] = {t: {k: losses.sample_stats(v, t) for k, v in by_class.items()}
                    for t in TOOLS if t.startswith("nvorient")}
    s["outcomes"] = {t: {k: losses.outcome_stats(v, t) for k, v in list(by_class.items()) + [("all", results)]}
                     for t in TOOLS if t.startswith("nvorient")}
    real = [r for r in results if r["class"] == "real"]
    if real:
        kind_group = lambda r: "documents" if r.get("kind") in DOCUMENT_KINDS else "photos and scenes"
        s["real"] = {"pages": len(real), "images": len({r["upright"] for r in real})}
        for name, key in (("overall", None), ("by_set", lambda r: r.get("set") or "?"),
                          ("by_group", kind_group), ("by_lang", lambda r: r["lang"]),
                          ("by_writing", lambda r: r["writing"]), ("by_kind", lambda r: r.get("kind") or "?")):
            s["real"][name] = {t: (accuracy(real, t) if key is None else
                                   {k: accuracy(v, t) for k, v in sorted(group(real, key).items())})
                               for t in TOOLS}
        s["real"]["times"] = {t: times(real, t) for t in TOOLS}
        if "nvorient" in TOOLS and "tesseract" in TOOLS:
            s["real"]["time_ratio"] = {"median": ratio_of_times(real, "nvorient", "tesseract", 50),
                                       "p90": ratio_of_times(real, "nvorient", "tesseract", 90)}
        s["real"]["spread"] = {t: losses.spread_stats(real, t) for t in TOOLS if t.startswith("nvorient")}
    synthetic = [r for r in results if r["class"] != "real"]
    drawn = [r for r in synthetic if r.get("font")]
    if drawn:
        by_kind = ordered(group(drawn, font_kind), FONT_KIND_ORDER)
        by_font = group(drawn, lambda r: "%s (%s)" % (r["font"], font_kind(r)))
        s["by_font_kind"] = {t: {k: accuracy(v, t) for k, v in by_kind.items()} for t in TOOLS}
        s["by_font"] = {t: {k: accuracy(v, t) for k, v in sorted(by_font.items())} for t in TOOLS}
    if synthetic:
        s["synthetic"] = {t: accuracy(synthetic, t) for t in TOOLS}
        s["synthetic_spread"] = {t: losses.spread_stats(synthetic, t) for t in TOOLS if t.startswith("nvorient")}
    s["faults"] = [{"file": r["file"], "tool": tool, "fault": r["runs"][tool]["fault"]}
                   for r in results for tool in TOOLS if r["runs"][tool].get("fault")]
    return s


# ---- report ---------------------------------------------------------------

def pct(a):
    return "–" if a["percent"] is None else "%.1f %% (%d/%d)" % (a["percent"], a["right"], a["pages"])


def pct_wrong(a):
    """Accuracy with the active wrong turns and the no-answers apart."""
    return "–" if a["percent"] is None else "%.1f %% (%d/%d; %d wrong, %d none)" % (
        a["percent"], a["right"], a["pages"], a["wrong"], a["none"])


def real_table(title, rows_of_tool):
    keys = list(rows_of_tool[TOOLS[0]].keys())
    out = ["| %s | pages | %s |" % (title, " | ".join(TOOL_TITLES[t] for t in TOOLS)),
           "|---|---:|" + "---:|" * len(TOOLS)]
    for k in keys:
        out.append("| %s | %d | %s |" % (k, rows_of_tool[TOOLS[0]][k]["pages"],
                                         " | ".join(pct_wrong(rows_of_tool[t][k]) for t in TOOLS)))
    return out


def real_section(s):
    R = s["real"]
    L = ["", "## Real pages (%d images, each in 4 turns)" % R["images"], "",
         "Cells: right (of pages; active wrong turns, no answers). A page that nvorient left "
         "undecided (decided_by \"votes\" or \"default\") is no answer.", "",
         "| tool | accuracy | median s/page | p90 s/page |", "|---|---:|---:|---:|"]
    for t in TOOLS:
        tm = R["times"][t]
        L.append("| %s | %s | %.3f | %.3f |" % (TOOL_TITLES[t], pct_wrong(R["overall"][t]), tm["median_s"], tm["p90_s"]))
    if R.get("time_ratio"):
        L += ["", "nvorient's wall time against OSD's on these pages: median %.2f x, p90 %.2f x."
              % (R["time_ratio"]["median"], R["time_ratio"]["p90"])]
    for title, key in (("set", "by_set"), ("kind of page", "by_group"), ("language", "by_lang"),
                       ("writing", "by_writing"), ("kind", "by_kind")):
        L += [""] + real_table(title, R[key])
    for t, sp in R["spread"].items():
        L += ["", "Distinct samples per page (%s): %s" % (TOOL_TITLES[t], losses.spread_text(sp))]
    return L


def table(title, rows_of_tool, labels=None):
    keys = list(rows_of_tool[TOOLS[0]].keys())
    out = ["| %s | pages | %s |" % (title, " | ".join(TOOL_TITLES[t] for t in TOOLS)),
           "|---|---:|" + "---:|" * len(TOOLS)]
    for k in keys:
        out.append("| %s | %d | %s |" % ((labels or {}).get(k, k), rows_of_tool[TOOLS[0]][k]["pages"],
                                         " | ".join(pct(rows_of_tool[t][k]) for t in TOOLS)))
    return out


def markdown(s):
    L = ["# Orientation detection: nvorient against Tesseract OSD", ""]
    c = s["corpus"] or {}
    L.append("%d pages%s, drawn upright and turned by quarter turns; each tool ran once per page, "
             "all in one run. Accuracy is the share of pages whose answer is the truth; no answer counts "
             "as wrong." % (s["pages"], " (seed %s)" % c.get("seed") if c.get("seed") is not None else ""))
    if c.get("credit"):
        L += ["", "The " + c["credit"] + "."]
    L += ["", "## Overall", "", "| tool | accuracy | median s/page | p90 s/page |", "|---|---:|---:|---:|"]
    for t in TOOLS:
        tm = s["times"][t]
        L.append("| %s | %s | %.3f | %.3f |" % (TOOL_TITLES[t], pct(s["overall"][t]), tm["median_s"], tm["p90_s"]))
    if "tesseract" in TOOLS:
        L.append("| Tesseract OSD as OCRmyPDF uses it (turn only at confidence >= 14) | %s | | |"
                 % pct(s["tesseract_as_ocrmypdf"]))
    L += ["", "Times are wall-clock per page, each page a process of its own (engine loading included).",
          "nvorient's own time per page, once its engines are loaded (\"seconds\" of its JSON):"]
    for t in [t for t in TOOLS if t.startswith("nvorient")]:
        tm = s["times"][t]
        if "own_median_s" in tm:
            L.append("- %s: median %.3f s, p90 %.3f s" % (TOOL_TITLES[t], tm["own_median_s"], tm["own_p90_s"]))
    if s.get("real"):
        L += real_section(s)
    if s.get("synthetic"):
        L += ["", "Synthetic pages: " + "; ".join("%s %s" % (TOOL_TITLES[t], pct_wrong(s["synthetic"][t]))
                                                  for t in TOOLS)]
        for t, sp in s["synthetic_spread"].items():
            L += ["", "Distinct samples per synthetic page (%s): %s" % (TOOL_TITLES[t], losses.spread_text(sp))]
    L += ["", "## Accuracy per class", ""] + table("class", s["by_class"], CLASS_TITLES)
    L += ["", "## Accuracy per language and writing", ""] + table("language-writing", s["by_lang_writing"])
    L += ["", "## Accuracy per resolution", ""] + table("resolution", s["by_dpi"])
    if s.get("by_font_kind"):
        L += ["", "## Accuracy per kind of face", "", "Synthetic pages by the kind of face of their text "
              "(ming: Mincho, Song, Myeongjo; gothic: Gothic, Hei, Dotum). Cells: right (of pages; active "
              "wrong turns, no answers)."]
        L += [""] + real_table("kind of face", s["by_font_kind"])
        L += ["", "## Accuracy per face", ""] + real_table("face", s["by_font"])
    L += ["", "## Confusion matrices", "", "Rows: the truth (clockwise quarter turns to upright); "
          "columns: the answer."]
    for t in TOOLS:
        m = s["confusion"][t]
        L += ["", "**%s**" % TOOL_TITLES[t], "", "| truth \\ answer | 0 | 1 | 2 | 3 | no answer |",
              "|---|---:|---:|---:|---:|---:|"]
        for tr in ("0", "1", "2", "3"):
            L.append("| %s | %s |" % (tr, " | ".join(str(m[tr][a]) for a in ("0", "1", "2", "3", NO_ANSWER))))
    L += ["", "## Why there was no answer", ""]
    for t in TOOLS:
        reasons = s["no_answer"][t]
        L.append("- %s: %s" % (TOOL_TITLES[t], ", ".join("%s %d" % kv for kv in sorted(reasons.items()))
                               if reasons else "none"))
    mc = s["tesseract_mapping_check"]
    if mc:
        L += ["", "Direction of Tesseract's \"Rotate\": of the pages turned a quarter either way that it "
              "answered with a quarter turn, %d agree with the mapping code = Rotate / 90 and %d with its "
              "mirror." % (mc["as_mapped"], mc["mirrored"])]
    L += ["", "## nvorient's four-way tests", "",
          "Per page, the samples that nvorient tested (its JSON's \"samples\"). The right score is the "
          "sample's score in the page's true turn, the closest wrong the smallest of the other three, "
          "the gap their difference (closest wrong minus right: positive when the right turn reads best). "
          "A right-best test not voted was rejected by the thresholds although it pointed the right way."]
    for t, per_class in s["samples"].items():
        L += ["", "**%s**" % TOOL_TITLES[t], "",
              "| class | pages | tests/page | pages without vote | votes right / wrong | right-best tests "
              "not voted | right score median (p90) | closest wrong median (p10) | gap median (p10) |",
              "|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for cls, st in per_class.items():
            L.append(losses.table_row(CLASS_TITLES.get(cls, cls), st))
    L += ["", "## How nvorient's answers came about", "",
          "The step that gave each page its orientation (the JSON's \"decided_by\"): a rule of the "
          "library over its own samples, over Tesseract's text blocks (the second try of the default "
          "mode), over one block around the page's ink (the third), the plurality of the votes when no "
          "rule decided, 0 by default without a vote; or no answer. Cells: right / pages."]
    for t, per_class in s["outcomes"].items():
        L += ["", "**%s**" % TOOL_TITLES[t], "",
              "| class | pages | " + " | ".join(losses.OUTCOMES) + " |",
              "|---|---:|" + "---:|" * len(losses.OUTCOMES)]
        for cls, o in per_class.items():
            L.append(losses.outcome_row(CLASS_TITLES.get(cls, cls), o))
    if s["faults"]:
        L += ["", "## Faults", ""] + ["- %s, %s: %s" % (f["file"], f["tool"], f["fault"]) for f in s["faults"]]
    return "\n".join(L) + "\n"


def plot(s, path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, axes = plt.subplots(2, 1, figsize=(11, 8.5))
    colours = {"nvorient": "#1f77b4", "nvorient-layout": "#6baed6", "tesseract": "#d62728"}
    for ax, key, title, labels in ((axes[0], "by_class", "per class", CLASS_TITLES),
                                   (axes[1], "by_lang_writing", "per language and writing", {})):
        groups = list(s[key][TOOLS[0]].keys()) + ["overall"]
        width = 0.8 / len(TOOLS)
        for k, t in enumerate(TOOLS):
            vals = [s[key][t][g]["percent"] for g in groups[:-1]] + [s["overall"][t]["percent"]]
            xs = [g + (k - (len(TOOLS) - 1) / 2) * width for g in range(len(groups))]
            bars = ax.bar(xs, vals, width, label=TOOL_TITLES[t], color=colours[t])
            ax.bar_label(bars, labels=["%.0f" % v for v in vals], fontsize=6, padding=1)
        ax.set_xticks(range(len(groups)))
        ax.set_xticklabels([labels.get(g, g).replace(" (", "\n(") for g in groups], fontsize=8)
        ax.set_ylim(0, 105)
        ax.set_ylabel("accuracy, %")
        ax.set_title("Orientation accuracy " + title)
        ax.grid(axis="y", alpha=0.3)
    handles, names = axes[0].get_legend_handles_labels()
    fig.legend(handles, names, loc="upper center", ncol=len(TOOLS), fontsize=9)
    fig.tight_layout(rect=(0, 0, 1, 0.95))
    fig.savefig(path, dpi=100)
    plt.close(fig)


# ---- main -----------------------------------------------------------------

def find_nvorient():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    for cand in (os.path.join(root, "build", "cli", "nvorient"), os.path.join(root, "build", "nvorient")):
        if os.access(cand, os.X_OK):
            return cand
    return shutil.which("nvorient")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--corpus", help="folder with manifest.jsonl")
    ap.add_argument("--out", help="report folder (default: CORPUS/../report)")
    ap.add_argument("--nvorient", default=None, help="the nvorient command (default: build/cli/nvorient, or PATH)")
    ap.add_argument("--tesseract", default=shutil.which("tesseract"))
    ap.add_argument("-j", "--jobs", type=int, default=max(1, min(8, (os.cpu_count() or 2) // 2)))
    ap.add_argument("--timeout", type=float, default=300.0, help="seconds allowed to one run")
    ap.add_argument("--from-results", help="write the report again from a results.jsonl")
    ap.add_argument("--nvorient-lang", default="",
                    help="nvorient's --lang for every page (jpn+chi_sim+kor, auto) instead of "
                         "each page's own language; Tesseract OSD is the same either way")
    ap.add_argument("--tools", default=",".join(DEFAULT_TOOLS),
                    help="the tools to run, of %s (default %s)" % (",".join(ALL_TOOLS), ",".join(DEFAULT_TOOLS)))
    a = ap.parse_args()
    a.tools = [t for t in a.tools.split(",") if t]
    if not a.tools or any(t not in ALL_TOOLS for t in a.tools):
        ap.error("--tools: some of %s" % ",".join(ALL_TOOLS))

    if a.from_results:
        with open(a.from_results, encoding="utf-8") as f:
            results = [json.loads(ln) for ln in f if ln.strip()]
        a.tools = [t for t in ALL_TOOLS if results and t in results[0]["runs"]]
        out = a.out or os.path.dirname(os.path.abspath(a.from_results))
        meta_path = os.path.join(out, "corpus.json")
        meta = json.load(open(meta_path, encoding="utf-8")) if os.path.exists(meta_path) else None
    else:
        if not a.corpus:
            ap.error("--corpus or --from-results is needed")
        a.nvorient = a.nvorient or find_nvorient()
        if not a.nvorient or not a.tesseract:
            print("evaluate: %s not found" % ("nvorient" if not a.nvorient else "tesseract"), file=sys.stderr)
            return 2
        manifest = os.path.join(a.corpus, "manifest.jsonl")
        try:
            with open(manifest, encoding="utf-8") as f:
                pages = [json.loads(ln) for ln in f if ln.strip()]
        except (OSError, ValueError) as e:
            print("evaluate: cannot read %s: %s" % (manifest, e), file=sys.stderr)
            return 2
        if not pages:
            print("evaluate: %s lists no page" % manifest, file=sys.stderr)
            return 2
        meta_path = os.path.join(a.corpus, "corpus.json")
        meta = json.load(open(meta_path, encoding="utf-8")) if os.path.exists(meta_path) else None
        out = a.out or os.path.join(os.path.dirname(os.path.abspath(a.corpus)), "report")
        os.makedirs(out, exist_ok=True)
        results = run_all(pages, a.corpus, a)
        with open(os.path.join(out, "results.jsonl"), "w", encoding="utf-8") as f:
            for r in results:
                f.write(json.dumps(r, ensure_ascii=False) + "\n")
        if meta:
            with open(os.path.join(out, "corpus.json"), "w", encoding="utf-8") as f:
                json.dump(meta, f, ensure_ascii=False, indent=1)

    set_tools(a.tools)
    s = summarise(results, meta)
    with open(os.path.join(out, "report.json"), "w", encoding="utf-8") as f:
        json.dump(s, f, ensure_ascii=False, indent=1)
    with open(os.path.join(out, "report.md"), "w", encoding="utf-8") as f:
        f.write(markdown(s))
    plot(s, os.path.join(out, "accuracy.png"))
    print("evaluate: report in %s (report.md, report.json, accuracy.png)" % out)
    for t in TOOLS:
        print("  %-28s %s, median %.3f s/page" % (TOOL_TITLES[t], pct_wrong(s["overall"][t]),
                                                  s["times"][t]["median_s"]))
        if s.get("real"):
            print("  %-28s real pages %s, median %.3f, p90 %.3f s/page" % (
                "", pct_wrong(s["real"]["overall"][t]), s["real"]["times"][t]["median_s"],
                s["real"]["times"][t]["p90_s"]))
    nv_faults = [f for f in s["faults"] if f["tool"].startswith("nvorient")]
    for f in nv_faults:
        print("evaluate: FAULT %s (%s): %s" % (f["file"], f["tool"], f["fault"]), file=sys.stderr)
    return 1 if nv_faults else 0


if __name__ == "__main__":
    sys.exit(main())
