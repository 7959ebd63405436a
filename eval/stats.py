"""Small statistics shared by the evaluation's reports."""


def percentile(values, q):
    """Linear interpolation between the closest ranks (q from 0 to 100);
    None for no values."""
    v = sorted(values)
    if not v:
        return None
    k = (len(v) - 1) * q / 100.0
    lo = int(k)
    hi = min(lo + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)
