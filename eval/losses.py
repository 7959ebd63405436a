"""Where nvorient loses: figures over the four-way tests that the command
reports for every page (the "samples" of its JSON: the four scores of each
tested sample, whether it became a vote, whether it came from a layout item
in the fallback pass).

A sample's scores are indexed by the clockwise quarter turns applied to it,
so the reading of the right turn is the score at the page's truth code; the
"closest wrong" score is the smallest of the other three. A sample is
"right-best" when the right turn has the strictly smallest score."""

from stats import percentile


def _samples(run):
    obj = run.get("json") or {}
    return obj.get("samples") or []


def sample_stats(rows, tool):
    """Figures over the pages of rows (one class, say) for one tool."""
    n_pages = len(rows)
    tests = votes = right_votes = wrong_votes = right_best = right_best_lost = 0
    no_vote_pages = no_sample_pages = fallback_pages = 0
    right_scores, wrong_scores, gaps = [], [], []
    unread_right = 0
    for r in rows:
        run = r["runs"][tool]
        samples = _samples(run)
        if not samples:
            no_sample_pages += 1
        if not any(s.get("vote") for s in samples):
            no_vote_pages += 1
        if any(s.get("layout") for s in samples):
            fallback_pages += 1
        t = r["truth"]
        for s in samples:
            sc = s["scores"]
            tests += 1
            right = sc[t]
            wrong = min(sc[i] for i in range(4) if i != t)
            right_scores.append(right)
            wrong_scores.append(wrong)
            gaps.append(wrong - right)
            if right > 254.9:
                unread_right += 1
            best = right < wrong
            right_best += best
            if s.get("vote"):
                votes += 1
                if best:
                    right_votes += 1
                else:
                    wrong_votes += 1
            elif best:
                right_best_lost += 1
    med = lambda v, q=50: percentile(v, q) if v else None
    return {"pages": n_pages, "tests": tests, "tests_per_page": tests / n_pages if n_pages else None,
            "votes": votes, "right_votes": right_votes, "wrong_votes": wrong_votes,
            "right_best": right_best, "right_best_not_voted": right_best_lost,
            "pages_without_sample": no_sample_pages, "pages_without_vote": no_vote_pages,
            "pages_with_fallback": fallback_pages, "right_unread": unread_right,
            "right_score_median": med(right_scores), "right_score_p90": med(right_scores, 90),
            "wrong_score_median": med(wrong_scores), "wrong_score_p10": med(wrong_scores, 10),
            "gap_median": med(gaps), "gap_p10": med(gaps, 10)}


def fmt(v, f="%.1f"):
    return "–" if v is None else f % v


def table_row(label, s):
    """One Markdown table row of sample_stats figures."""
    return "| %s | %d | %s | %d | %d / %d | %d of %d | %s (%s) | %s (%s) | %s (%s) |" % (
        label, s["pages"], fmt(s["tests_per_page"]), s["pages_without_vote"], s["right_votes"],
        s["wrong_votes"], s["right_best_not_voted"], s["right_best"],
        fmt(s["right_score_median"]), fmt(s["right_score_p90"]), fmt(s["wrong_score_median"]),
        fmt(s["wrong_score_p10"]), fmt(s["gap_median"]), fmt(s["gap_p10"]))


# ---- how the answer came about ---------------------------------------------
#
# The command says in its JSON's "decided_by" which step gave a page its
# orientation: a rule of the library over its own samples ("library"), over
# Tesseract's text blocks ("layout") or over the block around the page's ink
# ("ink"), the plurality of the votes when no rule decided ("votes"), or 0 by
# default without any vote ("default"). Pages without an answer have none.

OUTCOMES = ["library", "layout", "ink", "votes", "default", "no answer"]


def outcome_stats(rows, tool):
    """For each outcome, [pages, right] over the pages of rows for one tool
    (right: the orientation printed is the truth, also for a page that no
    rule decided, whose answer the figures of accuracy count as none)."""
    out = {"pages": len(rows)}
    out.update({k: [0, 0] for k in OUTCOMES})
    for r in rows:
        run = r["runs"][tool]
        obj = run.get("json") or {}
        printed = run.get("printed", run["answer"])
        key = obj.get("decided_by") if printed is not None else None
        key = key if key in OUTCOMES else "no answer"
        out[key][0] += 1
        out[key][1] += printed is not None and printed == r["truth"]
    return out


# ---- how far the samples of a page spread ----------------------------------

def distinct_samples(run):
    """(tests, distinct samples) of the library's own sampling on one page:
    the tests that were not layout items, told apart by their rectangle when
    the command located them, else by their four scores (a sample read
    again gives the very same scores)."""
    own = [s for s in _samples(run) if not s.get("layout")]
    keys = {tuple(s["rect"]) if s.get("rect") else tuple(s["scores"]) for s in own}
    return len(own), len(keys)


def spread_stats(rows, tool):
    tests, distinct, one = [], [], 0
    for r in rows:
        n, d = distinct_samples(r["runs"][tool])
        if n:
            tests.append(n)
            distinct.append(d)
            one += n > 1 and d == 1
    return {"pages": len(tests), "tests_median": percentile(tests, 50) if tests else None,
            "distinct_median": percentile(distinct, 50) if distinct else None,
            "pages_one_sample_many_tests": one,
            "repeat_share": 1 - sum(distinct) / sum(tests) if tests else None}


def spread_text(st):
    return ("over %d pages with tests of its own, median %s tests and %s distinct samples; %s of the tests "
            "repeat a sample; %d pages tested one sample several times and nothing else"
            % (st["pages"], fmt(st["tests_median"]), fmt(st["distinct_median"]),
               fmt(None if st["repeat_share"] is None else 100 * st["repeat_share"], "%.0f %%"),
               st["pages_one_sample_many_tests"]))


def outcome_row(label, o):
    """One Markdown table row of outcome_stats figures: right / pages."""
    return "| %s | %d | %s |" % (label, o["pages"],
                                 " | ".join("%d / %d" % (o[k][1], o[k][0]) for k in OUTCOMES))
