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
# The library's two decision rules over the votes, as the command's JSON
# lists them, in the order they were stored: the agreement check after every
# vote from the third on (a pair of votes with the same best direction and
# different whole-number best scores; or, among other than three votes, one
# vote whose third score is close to its second compared with the gap from
# its best), and the final decision for one, two or three identical votes.
# Replaying them tells an answer that a rule gave from the incoming value
# that stands when no rule decides (the command passes 0).

def _rank(v):
    order = [1, 0] if v[1] <= v[0] else [0, 1]
    for d in (2, 3):
        for k in range(3):
            if k >= len(order) or v[d] < v[order[k]]:
                order.insert(k, d)
                break
        order = order[:3]
    return order


def _summary(v):
    b, s, t = _rank(v)
    return b, int(v[b]), s, int(v[s]), int(v[t] - v[s])


def check_agreement(votes):
    """The agreed code, or None."""
    sums = [_summary(v) for v in votes]
    for i, a in enumerate(sums):
        if a[1] == 255:
            continue
        for b in sums[i + 1:]:
            if b[0] == a[0] and b[1] != a[1]:
                return a[0]
    if len(votes) != 3:
        for a in sums:
            if a[4] < (3 * (a[3] - a[1])) // 2:
                return a[0]
    return None


def _smallest(v, truncate):
    bound, choice = 255.0, None
    for i in range(4):
        if v[i] < bound:
            choice, bound = i, (int(v[i]) if truncate else v[i])
    return choice


def decide(votes, blocks):
    """The final decision over votes that did not agree, or None."""
    n = len(votes)
    if blocks and n in (1, 3):
        if n == 3 and not (votes[0] == votes[1] == votes[2]):
            return None
        return _smallest(votes[0], False)
    if n == 2:
        a, b = _smallest(votes[0], True), _smallest(votes[1], True)
        return a if a is not None and a == b else None
    return None


def replay(votes, blocks):
    """(how, code): how is "agreement", "decision" or "default" (no rule
    decided; the answer is the incoming value), or "no vote"."""
    if not votes:
        return "no vote", None
    for k in range(3, len(votes) + 1):
        d = check_agreement(votes[:k])
        if d is not None:
            return "agreement", d
    d = decide(votes, blocks)
    if d is not None:
        return "decision", d
    return "default", None


def plurality(votes):
    """The best direction most votes share, None on a tie or no vote."""
    counts = {}
    for v in votes:
        d = _smallest(v, False)
        if d is not None:
            counts[d] = counts.get(d, 0) + 1
    if not counts:
        return None
    top = max(counts.values())
    best = [d for d, c in counts.items() if c == top]
    return best[0] if len(best) == 1 else None


def outcome_row(label, o):
    """One Markdown table row of outcome_stats figures."""
    cell = lambda k: "%d / %d" % (o[k][1], o[k][0])
    return "| %s | %d | %s | %s | %s | %s | %d | %d |" % (
        label, o["pages"], cell("agreement"), cell("decision"), cell("default"), cell("no vote"),
        o["no answer"], o["plurality_when_default_right"])


def outcome_stats(rows, tool):
    """How the answers of one tool came about, and how often each was right;
    with "replay_mismatch" the pages whose recorded answer the replay of the
    rules does not give (it should be 0)."""
    out = {"pages": len(rows), "no vote": [0, 0], "default": [0, 0], "agreement": [0, 0],
           "decision": [0, 0], "no answer": 0, "replay_mismatch": 0,
           "plurality_when_default_right": 0}
    for r in rows:
        run = r["runs"][tool]
        obj = run.get("json")
        if obj is None or run["answer"] is None:
            out["no answer"] += 1
            continue
        # Whether the command handed the library text blocks is not in its
        # output: with --blocks layout it does unless Tesseract found none.
        # The replay takes the case that gives the recorded answer.
        how, code = replay(obj["votes"], tool == "nvorient-layout")
        if tool == "nvorient-layout" and (code if code is not None else 0) != run["answer"]:
            how, code = replay(obj["votes"], False)
        if how in ("agreement", "decision") and code != run["answer"]:
            out["replay_mismatch"] += 1
        out[how][0] += 1
        out[how][1] += run["answer"] == r["truth"]
        if how == "default" and plurality(obj["votes"]) == r["truth"]:
            out["plurality_when_default_right"] += 1
    return out
