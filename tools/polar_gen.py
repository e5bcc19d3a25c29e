#!/usr/bin/env python3
"""Writes src/rig/polar_data.cpp, the compiled-in section polar tables of Korvane.

Usage:  python3 tools/polar_gen.py [--check]

The curves come from the model in polar_model.py (see docs/polar-data.md).  Before writing, the
generator checks every table invariant the program relies on (reference curves, first points,
ranges, strictly increasing abscissae) and fits every curve with the program's rational spline to
make sure the pole iteration settles; any failure stops it with a message and writes nothing.  With --check it only checks that the committed file
is what it would write.  Standard library only; the output is byte-for-byte reproducible.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import polar_model as M  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "rig", "polar_data.cpp")

# Printed precision of the tables: angles to 1e-3 degree, CL to 1e-4, CD to 1e-6, camber to 1e-4.
ND_ANGLE, ND_CL, ND_CD, ND_CAM = 3, 4, 6, 4

# Ranges the tables keep (inclusive).
RANGE_A = dict(first_alf=(-10.34, 1.322), last_alf=(16.555, 67.65), cl_max=2.8045,
               cd=(0.00913, 0.584248))
RANGE_HEAD = {
    "B": dict(xr_end=23.0, cl=(0.0, 2.75), cd=(0.008738, 0.666521)),
    "C": dict(xr_end=20.0, cl=(0.0, 2.2477), cd=(0.00215, 0.30838)),
    "D": dict(xr_end=20.0, cl=(0.0, 2.28), cd=(0.005762, 0.449613)),
}
CAMBER_NODES = {
    "B": [3, 6, 9, 12, 15, 18, 23, 27, 31, 36],
    "C": [3, 6, 7.5, 9, 10.5, 12, 13.5, 15, 18],
    "D": [3, 6, 9, 11.6, 15, 18],
}
RE_COUNT = {"B": 5, "C": 5, "D": 4}
OFF_ROWS = {"B": M.BOFF_ROWS, "C": M.COFF_ROWS, "D": M.DOFF_ROWS}
TELL = {"B": M.TELL_B, "C": M.TELL_C, "D": M.TELL_D}


def rnd(v, nd):
    r = round(v, nd)
    return 0.0 if r == 0 else r


class Fail(Exception):
    pass


def require(cond, msg):
    if not cond:
        raise Fail(msg)


# --------------------------------------------------------------------------------------------
# Family A


A_TOP = 21.0  # the lookups read the mainsail curves up to this section angle (with margin)


def interp(xs, ys, x):
    """Piecewise-linear interpolation in increasing xs, held constant beyond the ends."""
    if x <= xs[0]:
        return ys[0]
    for q in range(1, len(xs)):
        if x <= xs[q]:
            t = (x - xs[q - 1]) / (xs[q] - xs[q - 1])
            return ys[q - 1] + t * (ys[q] - ys[q - 1])
    return ys[-1]


def a_lookup_corners(logre, theta, dc):
    """The corner curves a mainsail lookup reads at (log10 Re, theta, d/c), with its interpolated
    shift and scale: the same node search and trilinear weights as the lookup itself."""
    relog = M.RELOG
    i = 1 if logre < relog[1] else 2 if logre < relog[2] else 3 if logre < relog[3] else 4 if logre < relog[4] else 5
    fre = (logre - relog[i - 1]) / (relog[i] - relog[i - 1])
    k = 1 if dc < 0.06 else 2 if dc < 0.1 else 3 if dc < 0.2 else 4
    fd = (min(dc, 0.5) - M.ADCN[k - 1]) / (M.ADCN[k] - M.ADCN[k - 1])
    j = 1 if theta < 30 else 2 if theta < 55 else 3
    fth = (theta + 20.0 - 25.0 * j) / 25.0

    def tri(f):
        v = 0.0
        for di, wi in ((0, 1 - fre), (1, fre)):
            for dj, wj in ((0, 1 - fth), (1, fth)):
                for dk, wk in ((0, 1 - fd), (1, fd)):
                    v += wi * wj * wk * f(i + di, j + dj, k + dk)
        return v

    js = (1, 2, 3) if j == 1 else (j, j + 1)
    corners = [(ii, jj, kk) for ii in (i, i + 1) for jj in js for kk in (k, k + 1)]
    return corners, tri(M.aqsh), tri(M.aqsc)


def a_table_reach():
    """For every corner curve the largest table angle at which a lookup reads it, for section
    angles up to A_TOP, Reynolds numbers 7e4 to 9e6, chord-to-mast angles 0 to 90 degrees and
    d/c 0.027 to 0.5 (sampled finely; the reach is a smooth function of these)."""
    reach = {}
    nre, nth, ndc = 43, 37, 48
    for a in range(nre):
        logre = M.RELOG[0] + (M.RELOG[5] - M.RELOG[0]) * a / (nre - 1)
        for b in range(nth):
            theta = 90.0 * b / (nth - 1)
            a0 = 3.2 - 0.04 * theta
            for c in range(ndc):
                dc = 0.027 + (0.5 - 0.027) * c / (ndc - 1)
                corners, sh, sc = a_lookup_corners(logre, theta, dc)
                astar = a0 + (A_TOP - a0 + sh) * sc
                for key in corners:
                    reach[key] = max(reach.get(key, -1e9), astar)
    return reach


def build_a():
    """Returns dict of 4-d tables keyed (p, i, j, k) -> value, 1-based.

    Each curve is the physical polar of its node carried into the table measure by its own shift
    and scale, so that a lookup on a node returns the physical polar.  Between nodes the lookup
    reads every corner curve at one common table angle, which for a corner with a small scale
    lies far beyond its own working range: each curve therefore runs as far as any lookup reads
    it (into deep stall), within the table's largest abscissa."""
    tell = M.TELL_A
    base = [t - tell["AALF"][0] for t in tell["AALF"]]  # reference spacing from zero lift
    cam_frac = [c / 0.18 for c in tell["ACAM"]]
    pt = M.a_curve_params(*M.TELL_A_INDEX)
    model_t = [M.a_model(pt, a, f) for a, f in zip(tell["AALF"], cam_frac)]
    r_cl = [tell["ACL"][1] / model_t[1][0]] + [tell["ACL"][p] / model_t[p][0] for p in range(1, 14)]
    r_cd = [tell["ACD"][p] / model_t[p][1] for p in range(14)]
    reach = a_table_reach()
    # One physical end angle for all Reynolds numbers of a mast node, so that every curve of
    # the node is sampled alike and the Reynolds trend is not disturbed by the sampling: the
    # farthest any lookup reads them, but not beyond 67.65 degrees in any table measure.  The
    # node of the measured curve ends where that curve ends.
    a_end = {}
    for k in range(1, 6):
        for j in range(1, 5):
            a0 = 3.2 - 0.04 * M.THETA_NODES[j - 1]

            def to_alpha(table, i):
                return (table - a0) / M.aqsc(i, j, k) + a0 - M.aqsh(i, j, k)

            far = max(to_alpha(reach[(i, j, k)], i) for i in range(1, 7))
            cap = min(to_alpha(RANGE_A["last_alf"][1], i) for i in range(1, 7))
            a_end[(j, k)] = min(max(far, 22.0), cap)
    a_end[M.TELL_A_INDEX[1:]] = tell["AALF"][-1]
    tabs = {name: {} for name in ("AALF", "ACL", "ACD", "ACAM")}
    for k in range(1, 6):
        for j in range(1, 5):
            theta = M.THETA_NODES[j - 1]
            a0 = 3.2 - 0.04 * theta
            for i in range(1, 7):
                pr = M.a_curve_params(i, j, k)
                sh, sc = M.aqsh(i, j, k), M.aqsc(i, j, k)
                # Zero lift at the common table angle; the lift of the working range follows
                # the smooth trend of the model (zero lift at pr["alpha0"]), and the difference
                # at zero lift fades out over a few degrees.
                alpha0 = M.a_zero_lift(i, j, k)
                trend0 = pr["alpha0"]
                width = M.a_zero_lift_fade(i, j, k)

                def trend_cl(alpha):
                    x = alpha - trend0
                    cl_t = M.a_model(pr, alpha, interp(base, cam_frac, x))[0]
                    return cl_t * interp(base, r_cl, x)

                lift_at_zero = trend_cl(alpha0)
                # Points 1 to 12 keep the reference spacing from the trend's zero lift, moved to
                # the curve's own zero lift across the fade, so that beyond it every curve is
                # sampled at the same angles as its neighbours; the last two reach to where the
                # lookups read the curve (at least 22 degrees), within 67.65 in the table measure.
                alpha_end = a_end[(j, k)]
                alphas = [trend0 + base[p] + (alpha0 - trend0) * M.fade(base[p] / width)
                          for p in range(12)]
                alphas.append(alphas[11] + (alpha_end - alphas[11]) * 1.5 / 3.5)
                alphas.append(alpha_end)
                for p in range(14):
                    alpha = alphas[p]
                    x = alpha - trend0
                    _, cd, _ = M.a_model(pr, alpha, interp(base, cam_frac, x))
                    cam = pr["cmax"] * cam_frac[p]
                    cl = trend_cl(alpha) - lift_at_zero * M.fade((alpha - alpha0) / width)
                    alf = a0 + (alpha - a0 + sh) * sc
                    key = (p + 1, i, j, k)
                    # The reference curve's shape factor at the same angle from zero lift.
                    tabs["AALF"][key] = rnd(alf, ND_ANGLE)
                    tabs["ACL"][key] = 0.0 if p == 0 else rnd(cl, ND_CL)
                    tabs["ACD"][key] = rnd(cd * interp(base, r_cd, x), ND_CD)
                    tabs["ACAM"][key] = rnd(cam, ND_CAM)
                    require(p == 0 or base[p - 1] > width or cl > tabs["ACL"][(p, i, j, k)],
                            "family A (%d,%d,%d): lift not rising across the fade at point %d"
                            % (i, j, k, p + 1))
    # The reference curve, exactly as measured.
    i, j, k = M.TELL_A_INDEX
    for name in tabs:
        for p in range(14):
            require(abs(tabs[name][(p + 1, i, j, k)] - tell[name][p]) < 2e-6 or name == "AALF",
                    "family A reference curve %s point %d: %r vs %r"
                    % (name, p + 1, tabs[name][(p + 1, i, j, k)], tell[name][p]))
            tabs[name][(p + 1, i, j, k)] = float(tell[name][p])
    return tabs


# --------------------------------------------------------------------------------------------
# Families B, C, D


def build_head(fam):
    tell = TELL[fam]
    grid = tell["XR"]
    ncam = len(CAMBER_NODES[fam])
    nre = RE_COUNT[fam]
    pt = M.head_curve_params(fam, 3.0, M.RELOG[1])
    model_t = [M.head_model(pt, x) for x in grid]
    r_cl = [1.0] + [tell["CL"][p] / model_t[p][0] for p in range(1, 18)]
    r_cd = [tell["CD"][p] / model_t[p][1] for p in range(18)]
    tabs = {"XR": {}, "CL": {}, "CD": {}}
    for n in range(1, nre + 1):
        logre = M.RELOG[n]
        w = M.re_fade(logre)
        for m in range(1, ncam + 1):
            pr = M.head_curve_params(fam, CAMBER_NODES[fam][m - 1], logre)
            for p in range(18):
                cl, cd = M.head_model(pr, grid[p])
                key = (p + 1, m, n)
                tabs["XR"][key] = float(grid[p])
                tabs["CL"][key] = 0.0 if p == 0 else rnd(cl * (1.0 + (r_cl[p] - 1.0) * w), ND_CL)
                tabs["CD"][key] = rnd(cd * (1.0 + (r_cd[p] - 1.0) * w), ND_CD)
    for name in ("CL", "CD"):
        for p in range(18):
            require(abs(tabs[name][(p + 1, 1, 1)] - tell[name][p]) < 2e-6,
                    "family %s reference curve %s point %d: %r vs %r"
                    % (fam, name, p + 1, tabs[name][(p + 1, 1, 1)], tell[name][p]))
            tabs[name][(p + 1, 1, 1)] = float(tell[name][p])
    return tabs


# --------------------------------------------------------------------------------------------
# Rational spline fit, to prove that every curve settles (same procedure as the program's SPLFIT).


def spline_passes(x, y, limit=2000):
    n = len(x)
    h = [x[i + 1] - x[i] for i in range(n - 1)]
    if any(not hi > 0 for hi in h):
        return None
    r = [0.0] * n
    for k in range(1, n - 1):
        r[k] = 2.0 * ((y[k + 1] - y[k]) / h[k] - (y[k] - y[k - 1]) / h[k - 1])
    p = [0.0] * (n - 1)
    passes = 1
    while True:
        q = [pi * pi + 3.0 * pi + 3.0 for pi in p]
        a = [0.0] * n
        b = [1.0] * n
        c = [0.0] * n
        for k in range(1, n - 1):
            a[k] = h[k - 1] / q[k - 1]
            b[k] = (2.0 + p[k - 1]) * h[k - 1] / q[k - 1] + (2.0 + p[k]) * h[k] / q[k]
            c[k] = h[k] / q[k]
        beta = [0.0] * n
        z = [0.0] * n
        gam = [0.0] * n
        beta[0] = b[0]
        z[0] = r[0] / beta[0]
        for k in range(1, n):
            gam[k] = c[k - 1] / beta[k - 1]
            beta[k] = b[k] - a[k] * gam[k]
            z[k] = (r[k] - a[k] * z[k - 1]) / beta[k]
        mm = [0.0] * n
        mm[n - 1] = z[n - 1]
        for k in range(n - 2, -1, -1):
            mm[k] = z[k] - gam[k + 1] * mm[k + 1]
        raise_ = [False] * (n - 1)
        for j in range(1, n - 1):
            prod = mm[j] * r[j]
            if prod < 0 or prod != prod:
                raise_[j - 1] = raise_[j] = True
        if passes > limit:
            return None
        if not any(raise_):
            return passes
        p = [1.03 * pi + 0.03 if rz else pi for pi, rz in zip(p, raise_)]
        passes += 1


# --------------------------------------------------------------------------------------------
# Checks


def check_curve(label, xs, ys, cds, cl_rng, cd_rng):
    for p in range(1, len(xs)):
        require(xs[p] > xs[p - 1], "%s: abscissae not increasing at point %d" % (label, p + 1))
    require(ys[0] == 0.0, "%s: lift not zero at the first point" % label)
    for v in ys:
        require(cl_rng[0] <= v <= cl_rng[1], "%s: CL %r outside %r" % (label, v, cl_rng))
    for v in cds:
        require(cd_rng[0] <= v <= cd_rng[1], "%s: CD %r outside %r" % (label, v, cd_rng))


def check_all(a, heads, report):
    worst = 0
    # Family A
    for k in range(1, 6):
        for j in range(1, 5):
            for i in range(1, 7):
                label = "A(i=%d,j=%d,k=%d)" % (i, j, k)
                xs = [a["AALF"][(p, i, j, k)] for p in range(1, 15)]
                ys = [a["ACL"][(p, i, j, k)] for p in range(1, 15)]
                cds = [a["ACD"][(p, i, j, k)] for p in range(1, 15)]
                cams = [a["ACAM"][(p, i, j, k)] for p in range(1, 15)]
                check_curve(label, xs, ys, cds, (-0.0002, RANGE_A["cl_max"]), RANGE_A["cd"])
                lo, hi = RANGE_A["first_alf"]
                require(lo <= xs[0] <= hi, "%s: first abscissa %r outside %r" % (label, xs[0], (lo, hi)))
                require(xs[0] == M.A_ZERO_LIFT_TABLE,
                        "%s: zero lift at table angle %r, not the common %r" % (label, xs[0], M.A_ZERO_LIFT_TABLE))
                lo, hi = RANGE_A["last_alf"]
                require(lo <= xs[-1] <= hi, "%s: last abscissa %r outside %r" % (label, xs[-1], (lo, hi)))
                require(cams[0] == 0.0 and cams[-1] in (0.12, 0.15, 0.18), "%s: camber ends" % label)
                for ys_ in (ys, cds):
                    n = spline_passes(xs, ys_)
                    require(n is not None, "%s: spline fit does not settle" % label)
                    worst = max(worst, n)
    # Headsail families
    for fam, t in heads.items():
        rng = RANGE_HEAD[fam]
        offs = OFF_ROWS[fam]
        for n in range(1, RE_COUNT[fam] + 1):
            for m in range(1, len(CAMBER_NODES[fam]) + 1):
                label = "%s(m=%d,n=%d)" % (fam, m, n)
                xr = [t["XR"][(p, m, n)] for p in range(1, 19)]
                ys = [t["CL"][(p, m, n)] for p in range(1, 19)]
                cds = [t["CD"][(p, m, n)] for p in range(1, 19)]
                check_curve(label, xr, ys, cds, rng["cl"], rng["cd"])
                require(xr[0] == 0.0 and xr[-1] == rng["xr_end"], "%s: relative abscissa ends" % label)
                xg = [x - offs[n - 1][m - 1] for x in xr]
                for xs in (xr, xg):
                    for ys_ in (ys, cds):
                        nn = spline_passes(xs, ys_)
                        require(nn is not None, "%s: spline fit does not settle" % label)
                        worst = max(worst, nn)
    report.append("slowest spline fit: %d passes" % worst)


# --------------------------------------------------------------------------------------------
# Output


def fmt(v):
    s = repr(float(v))
    if s.endswith(".0"):
        s = s[:-2]
    return s


def emit_4d(name, tab, dims, comment):
    out = ["// %s" % comment, "constexpr double k%s[%d] = {" % (name, math.prod(dims))]
    pts, d2, d3, d4 = dims
    for l in range(1, d4 + 1):
        for kk in range(1, d3 + 1):
            for jj in range(1, d2 + 1):
                vals = ", ".join(fmt(tab[(p, jj, kk, l)]) for p in range(1, pts + 1))
                out.append("    %s,  // (%d,%d,%d)" % (vals, jj, kk, l))
    out.append("};")
    return out


def emit_3d(name, tab, dims, comment):
    out = ["// %s" % comment, "constexpr double k%s[%d] = {" % (name, math.prod(dims))]
    pts, d2, d3 = dims
    for kk in range(1, d3 + 1):
        for jj in range(1, d2 + 1):
            vals = ", ".join(fmt(tab[(p, jj, kk)]) for p in range(1, pts + 1))
            out.append("    %s,  // (%d,%d)" % (vals, jj, kk))
    out.append("};")
    return out


def emit_flat(name, values, per_line=8, comment=None):
    out = [] if comment is None else ["// %s" % comment]
    out.append("constexpr double k%s[%d] = {" % (name, len(values)))
    for s in range(0, len(values), per_line):
        out.append("    " + ", ".join(fmt(v) for v in values[s:s + per_line]) + ",")
    out.append("};")
    return out


PROFILE_ROWS = [
    # PROFX, PROFY, JMEAN(k,1..6), PARX, PARY
    (0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
    (0.03497869821, 0.32065262125, 0.13963392, 0.173567311, 0.206557977, 0.237789179, 0.26720057, 0.295097154, 0.04451350877, 0.17012823089),
    (0.07825587823, 0.56467956817, 0.296616326, 0.348502098, 0.398377157, 0.444955099, 0.488133752, 0.528470707, 0.09037364389, 0.32882499933),
    (0.1257439329, 0.74651073592, 0.449414101, 0.509115931, 0.565763637, 0.617828157, 0.66517905, 0.708576579, 0.1375965136, 0.47465485794),
    (0.1758472954, 0.87109523667, 0.589256482, 0.648857673, 0.704446874, 0.754434043, 0.798672212, 0.838074695, 0.1861717588, 0.60604734556),
    (0.2272881456, 0.9496660675, 0.710694009, 0.765071708, 0.814603549, 0.8577606, 0.894388156, 0.925509478, 0.236053456, 0.72132889278),
    (0.2793651144, 0.9902947075, 0.811409207, 0.857200008, 0.89745166, 0.930780409, 0.957030613, 0.977297692, 0.2871507427, 0.81878077889),
    (0.3228502186, 1, 0.8787572, 0.915777576, 0.946793982, 0.970586998, 0.987004261, 0.997175897, 0.3393200614, 0.89672783278),
    (0.3839373474, 0.9832158225, 0.948105766, 0.971451454, 0.988312673, 0.99774235, 0.999597477, 0.99502316, 0.3923612361, 0.95365558833),
    (0.4360573237, 0.9456852275, 0.984272284, 0.995495878, 0.999982403, 0.997037652, 0.986529928, 0.969589831, 0.4460201984, 0.988344725),
    (0.4879587805, 0.89093777333, 0.99944262, 0.998817358, 0.991346347, 0.97659167, 0.954435086, 0.925970868, 0.5, 1),
    (0.5396228146, 0.82229394008, 0.993963293, 0.982284458, 0.963792951, 0.938298816, 0.905698705, 0.867031452, 0.5539798092, 0.98834471944),
    (0.5910593065, 0.74263127833, 0.968082859, 0.946606173, 0.91849013, 0.883774071, 0.842370355, 0.795245595, 0.6076387717, 0.95365557722),
    (0.6423030142, 0.65473638425, 0.921903427, 0.892352006, 0.856474273, 0.814509774, 0.766386769, 0.712985076, 0.6606799389, 0.89672782556),
    (0.6934834528, 0.56429941467, 0.85522902, 0.820343175, 0.779585541, 0.733344278, 0.681562459, 0.625022863, 0.7128492653, 0.81878075667),
    (0.7446385915, 0.47287382925, 0.767729094, 0.730569837, 0.68813719, 0.640909356, 0.58884276, 0.532613969, 0.7639465556, 0.72132885833),
    (0.7957674567, 0.38043328167, 0.658998512, 0.622685171, 0.58184351, 0.536982099, 0.488069224, 0.435665882, 0.813828246, 0.60604732278),
    (0.8468690548, 0.28695157817, 0.528528676, 0.496254978, 0.460348217, 0.421286227, 0.37904763, 0.334068272, 0.8624034933, 0.47465482661),
    (0.8979423715, 0.19240268225, 0.375705506, 0.350755978, 0.323223074, 0.293491049, 0.261547293, 0.227692653, 0.9096263628, 0.32882496567),
    (0.9489863719, 0.09676072192, 0.199806949, 0.185573708, 0.169966191, 0.153210178, 0.135300204, 0.116391951, 0.955486496, 0.17012820228),
    (1, 0, 0, 0, 0, 0, 0, 0, 1, 0),
]


def render(a, heads):
    L = []
    L.append("// Generated by tools/polar_gen.py from the polar model in tools/polar_model.py;")
    L.append("// do not edit by hand: change the model and run the generator again.")
    L.append("//")
    L.append("// Section polar tables: family A (mainsail behind the mast), families B, C and D (headsail")
    L.append("// with parabolic, standard and intermediate mean lines), the Reynolds-number nodes, the")
    L.append("// mast shift and scale tables and the chordwise mean-line profiles.  Every curve table is")
    L.append("// stored with its point index running fastest; the geometric abscissae of the headsail")
    L.append("// families are the relative ones less the curve's zero-lift offset, formed on loading.")
    L.append("#include \"rig/polar_data.h\"")
    L.append("")
    L.append("#include <algorithm>")
    L.append("#include <iterator>")
    L.append("")
    L.append("namespace kvn::rig {")
    L.append("")
    L.append("namespace {")
    L.append("")
    L.append("// clang-format off")
    L.extend(emit_flat("RELOG", M.RELOG, comment="log10 of the Reynolds-number nodes 7e4, 2e5, 4e5, 1e6, 3e6, 9e6"))
    L.extend(emit_flat("ADCN", M.ADCN, comment="mast diameter/chord nodes"))
    sh = [M.aqsh(i, j, k) for k in range(1, 6) for j in range(1, 5) for i in range(1, 7)]
    sc = [M.aqsc(i, j, k) for k in range(1, 6) for j in range(1, 5) for i in range(1, 7)]
    L.extend(emit_flat("AQSH", sh, per_line=6, comment="angle shift (i, j, k), degrees; one line per (j, k)"))
    L.extend(emit_flat("AQSC", sc, per_line=6, comment="angle scale (i, j, k); one line per (j, k)"))
    dims = (14, 6, 4, 5)
    L.extend(emit_4d("AALF", a["AALF"], dims, "family A angle of attack in the table measure, degrees; curve (i, j, k)"))
    L.extend(emit_4d("ACL", a["ACL"], dims, "family A lift coefficient"))
    L.extend(emit_4d("ACD", a["ACD"], dims, "family A drag coefficient"))
    L.extend(emit_4d("ACAM", a["ACAM"], dims, "family A camber ratio f/c"))
    for fam in ("B", "C", "D"):
        t = heads[fam]
        ncam, nre = len(CAMBER_NODES[fam]), RE_COUNT[fam]
        offs = [OFF_ROWS[fam][n][m] for n in range(nre) for m in range(ncam)]
        L.extend(emit_flat("%sOFF" % fam, offs, per_line=ncam,
                           comment="family %s zero-lift offsets (m, n), degrees; one line per Reynolds node" % fam))
        L.extend(emit_3d("%sXR" % fam, t["XR"], (18, ncam, nre), "family %s angle from zero lift, degrees; curve (m, n)" % fam))
        L.extend(emit_3d("%sCL" % fam, t["CL"], (18, ncam, nre), "family %s lift coefficient" % fam))
        L.extend(emit_3d("%sCD" % fam, t["CD"], (18, ncam, nre), "family %s drag coefficient" % fam))
    cols = list(zip(*PROFILE_ROWS))
    L.extend(emit_flat("PROFX", cols[0], per_line=4, comment="standard mean line: x/c"))
    L.extend(emit_flat("PROFY", cols[1], per_line=4, comment="standard mean line: height over its maximum"))
    jmean = [cols[2 + c][kk] for c in range(6) for kk in range(21)]
    L.extend(emit_flat("JMEAN", jmean, per_line=7, comment="mean lines of headsail stations 31 .. 26 (column c for station 32 - c)"))
    L.extend(emit_flat("PARX", cols[8], per_line=4, comment="parabolic mean line: x/c"))
    L.extend(emit_flat("PARY", cols[9], per_line=4, comment="parabolic mean line 4 x (1 - x)"))
    L.append("// clang-format on")
    L.append("")
    L.append("template <typename Table, std::size_t N>")
    L.append("void load(Table& table, const double (&values)[N]) {")
    L.append("  static_assert(Table::size == N, \"table and data differ in size\");")
    L.append("  std::copy(std::begin(values), std::end(values), table.data());")
    L.append("}")
    L.append("")
    L.append("// XG(p, m, n) = XR(p, m, n) - OFF(m, n): zero lift lies at the geometric angle -OFF.")
    L.append("template <typename Curve, typename Offsets>")
    L.append("void geometric(Curve& xg, const Curve& xr, const Offsets& off, int ncam, int nre) {")
    L.append("  for (int n = 1; n <= nre; ++n)")
    L.append("    for (int m = 1; m <= ncam; ++m)")
    L.append("      for (int p = 1; p <= 18; ++p) xg(p, m, n) = xr(p, m, n) - off(m, n);")
    L.append("}")
    L.append("")
    L.append("PolarData make_polar_data() {")
    L.append("  PolarData d;")
    for nm in ("RELOG", "ADCN", "AQSH", "AQSC", "AALF", "ACL", "ACD", "ACAM"):
        L.append("  load(d.%s, k%s);" % (nm, nm))
    for fam in ("B", "C", "D"):
        for nm in ("OFF", "XR", "CL", "CD"):
            L.append("  load(d.%s%s, k%s%s);" % (fam, nm, fam, nm))
    L.append("  geometric(d.BXG, d.BXR, d.BOFF, 10, 5);")
    L.append("  geometric(d.CXG, d.CXR, d.COFF, 9, 5);")
    L.append("  geometric(d.DXG, d.DXR, d.DOFF, 6, 4);")
    for nm in ("PROFX", "PROFY", "JMEAN", "PARX", "PARY"):
        L.append("  load(d.%s, k%s);" % (nm, nm))
    L.append("  return d;")
    L.append("}")
    L.append("")
    L.append("}  // namespace")
    L.append("")
    L.append("const PolarData& polar_data() {")
    L.append("  static const PolarData data = make_polar_data();")
    L.append("  return data;")
    L.append("}")
    L.append("")
    L.append("}  // namespace kvn::rig")
    return "\n".join(L) + "\n"


def build():
    a = build_a()
    heads = {fam: build_head(fam) for fam in ("B", "C", "D")}
    return a, heads


def main(argv):
    try:
        a, heads = build()
        report = []
        check_all(a, heads, report)
    except Fail as e:
        print("polar_gen: %s" % e, file=sys.stderr)
        return 1
    text = render(a, heads)
    for line in report:
        print(line)
    if "--check" in argv:
        with open(OUT) as f:
            same = f.read() == text
        print("polar_data.cpp is %s" % ("up to date" if same else "OUT OF DATE"))
        return 0 if same else 1
    with open(OUT, "w") as f:
        f.write(text)
    print("wrote %s" % os.path.relpath(OUT, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
