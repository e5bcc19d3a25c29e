"""Physical model and fixed data of Korvane's section polar tables.

Shared by polar_gen.py (writes src/rig/polar_data.cpp) and polar_plot.py (draws docs/polar_*.png).
Python 3 standard library only; every number is computed deterministically, so a rerun gives
byte-identical output.

The curves of families A to D are made in two steps:

1. A smooth physical model gives every curve from its parameters (camber, Reynolds number, and for
   the mainsail behind the mast the chord-to-mast angle and the mast diameter/chord):
   a lift slope near the thin-aerofoil value, a rounding of the lift curve towards a maximum lift
   that grows with camber and Reynolds number, a post-stall branch, and a drag that rises from its
   minimum near zero lift to the separated-flow level.
2. Each family has one measured reference curve that the tables must hold exactly.  Its ratio to
   the model, taken point by point along the common point grid of the family, is applied to every
   curve of the family as a shape factor (fading with Reynolds number for the headsail families,
   whose reference curve carries a low-Reynolds transitional kink).  At a fixed point index every
   curve is thereby the model times one common factor, so the trends between neighbouring curves
   are the model's own, and the reference curve comes out exactly.
"""

import math

# --------------------------------------------------------------------------------------------
# Fixed tables

RELOG = [4.84509804, 5.3010299957, 5.6020599913, 6.0, 6.4771212547, 6.9542425094]
ADCN = [0.027, 0.06, 0.1, 0.2, 0.5]
THETA_NODES = [5.0, 30.0, 55.0, 80.0]

# AQSH(i, j, k) and AQSC(i, j, k): rows (k, j), columns i = Reynolds nodes 7e4 .. 9e6.
_AQSH_ROWS = {
    (1, 1): [0.05, 0.05, 0.6, -0.1, 0, 0],
    (1, 2): [-1, -1, -0.9, -0.9, -0.45, -0.4],
    (1, 3): [-0.7, -0.7, -0.7, -0.9, -0.9, -0.8],
    (1, 4): [-0.8, -0.8, -0.7, -1, -1, -0.9],
    (3, 1): [0.25, 0.25, -0.1, -0.4, 0, 0],
    (3, 2): [0.8, 0.8, 0.7, 0.5, -0.05, 0.67],
    (3, 3): [1.2, 1.2, 1.05, 1.1, 1.4, 0.9],
    (3, 4): [1.15, 1.15, 1.63, 1.4, 1.3, 0.95],
    (4, 1): [-0.25, 0.2, 0, 0, 0.2, 0.1],
    (4, 2): [2.6, 2.1, 1.55, 1.4, 1.4, 1.2],
    (4, 3): [2.75, 2.8, 2.5, 2.5, 2.3, 1.9],
    (4, 4): [1.5, 1.55, 1.6, 1.7, 1.6, 1.7],
    (5, 1): [2, 1.1, 0.7, 0.4, 1, 1],
    (5, 2): [0.15, 1.65, 1.7, 3.7, 3.6, 4],
    (5, 3): [-0.1, -0.2, 1, 2, 0.5, 1],
    (5, 4): [-1, -0.5, 0.5, -2.5, -2, -1],
}
_AQSC_ROWS = {
    (1, 1): [0.8, 0.8, 0.7, 0.85, 0.9, 1],
    (1, 2): [1.04, 1.05, 0.85, 0.84, 0.85, 0.81],
    (1, 3): [0.8, 0.8, 0.85, 1.05, 0.87, 0.895],
    (1, 4): [0.9, 0.9, 0.86, 0.9, 0.94, 0.95],
    (3, 1): [1.15, 1.15, 1.15, 1.08, 0.95, 1.04],
    (3, 2): [1.23, 1.23, 1.25, 1.27, 1.32, 1.05],
    (3, 3): [1.2, 1.2, 1.23, 1.25, 1.17, 1.22],
    (3, 4): [1.26, 1.26, 1.15, 1.16, 1.16, 1.17],
    (4, 1): [1.6, 1.37, 1.2, 1.06, 1.02, 1.085],
    (4, 2): [1.87, 1.8, 1.88, 1.6, 1.35, 1.18],
    (4, 3): [2.2, 2.1, 2.04, 2, 2.2, 2.2],
    (4, 4): [2.5, 3, 2.65, 2.5, 2.45, 2.6],
    (5, 1): [2.4, 1.6, 1.45, 1.34, 1.15, 1.34],
    (5, 2): [1.5, 1.8, 1.9, 1.8, 1.7, 1.3],
    (5, 3): [2.5, 2.1, 1.8, 1.9, 2, 2.3],
    (5, 4): [2.5, 2.6, 2.4, 2.2, 2.25, 2.2],
}


def aqsh(i, j, k):
    """Angle shift of curve (i, j, k), 1-based; 0 at d/c = 0.06."""
    return 0.0 if k == 2 else float(_AQSH_ROWS[(k, j)][i - 1])


def aqsc(i, j, k):
    """Angle scale of curve (i, j, k), 1-based; 1 at d/c = 0.06."""
    return 1.0 if k == 2 else float(_AQSC_ROWS[(k, j)][i - 1])


# Offsets OFF(m, n) of the headsail families: rows n (Reynolds), columns m (camber).
BOFF_ROWS = [
    [6.4, 6.4, 6.7, 7.5, 9.8, 12.2, 15.8, 18.35, 20.6, 23.4],
    [5.9, 5.9, 6, 6.8, 9.15, 11.4, 15.35, 17.95, 20.3, 23.3],
    [6.4, 6.5, 6.6, 6.8, 8.7, 11.1, 15, 17.45, 19.9, 22.3],
    [5.6, 5.6, 5.7, 6, 8.1, 10.55, 14.35, 17.25, 19.6, 22.4],
    [5.6, 5.6, 5.7, 6, 8.1, 10.55, 14.35, 17.25, 19.3, 22.8],
]
COFF_ROWS = [
    [8.2, 9, 9.9, 10.9, 13, 15, 16.5, 17.7, 20],
    [8.2, 9.2, 10, 10.9, 12.8, 15, 16.8, 17.9, 20],
    [8.4, 9.4, 10.4, 11.1, 12.6, 15, 16.8, 17.9, 20],
    [8.5, 10, 10.9, 11.9, 12.6, 15, 16.8, 18.1, 20],
    [8.5, 10, 10.9, 11.9, 13, 15, 16.8, 18.1, 20],
]
DOFF_ROWS = [
    [7.9, 8.1, 9.1, 11, 15.2, 17.9],
    [7.9, 8.2, 9.2, 10.6, 14.6, 18],
    [8, 8.4, 9.2, 10.2, 13.8, 17],
    [8, 8.5, 9.4, 10.3, 13.8, 16.6],
]

# Reference curves: family A at Re 1e6, 5 degrees, d/c 0.06; families B, C, D at 3 %, Re 2e5.
TELL_A = {
    "AALF": [-0.009, 1.8, 3.5, 5.1, 6.7, 8.65, 10.7, 13.15, 14.8, 16, 17.3, 18.5, 20, 22],
    "ACL": [0, 0.6779, 0.9798, 1.2599, 1.6201, 1.9509, 2.1399, 2.3078, 2.3547, 2.2948, 2.1064,
            1.872, 1.6163, 1.34],
    "ACD": [0.01786, 0.025, 0.030849, 0.040445, 0.055588, 0.076145, 0.095505, 0.127922, 0.150282,
            0.165512, 0.180842, 0.189202, 0.211352, 0.234],
    "ACAM": [0, 0.06, 0.075, 0.09, 0.12, 0.141, 0.158, 0.18, 0.18, 0.18, 0.18, 0.18, 0.18, 0.18],
}
TELL_A_INDEX = (4, 1, 2)
TELL_B = {
    "XR": [0, 1.3, 2.6, 3.9, 5.2, 6.5, 7.8, 9.1, 10.4, 11.7, 13, 14.3, 15.6, 16.9, 18.2, 19.5,
           20.8, 23],
    "CL": [0, 0.35, 0.6166, 0.7542, 0.8779, 0.9709, 1.0097, 0.9994, 1.003, 1.0188, 1.0449, 1.0775,
           1.1147, 1.1543, 1.1955, 1.2368, 1.278, 1.34],
    "CD": [0.014618, 0.022792, 0.038454, 0.062668, 0.095832, 0.137614, 0.180885, 0.220685,
           0.259289, 0.298528, 0.337921, 0.377869, 0.418649, 0.460422, 0.503394, 0.546763, 0.59,
           0.663],
}
TELL_C = {
    "XR": [0, 1, 3.2, 5, 6.3, 6.9, 7.4, 7.9, 8.6, 9.3, 10, 11, 12, 13, 14.7, 16.4, 18.1, 20],
    "CL": [0, 0.25, 0.585, 0.7762, 0.8958, 0.937, 0.9604, 0.9724, 0.9719, 0.9667, 0.9648, 0.9673,
           0.9775, 0.9939, 1.0329, 1.0808, 1.133, 1.1943],
    "CD": [0.01079, 0.00897, 0.01233, 0.02409, 0.04251, 0.05423, 0.06569, 0.07866, 0.09796,
           0.11336, 0.12786, 0.14815, 0.16702, 0.18512, 0.21488, 0.24308, 0.27034, 0.30064],
}
TELL_D = {
    "XR": [0, 1.2, 2.4, 4.6, 5.4, 6.2, 6.8, 7.4, 7.8, 8.2, 8.8, 10, 11, 12.2, 13.6, 15.2, 17, 20],
    "CL": [0, 0.42, 0.5605, 0.7885, 0.8653, 0.9299, 0.9669, 0.9902, 0.9971, 0.9976, 0.99, 0.9869,
           0.9927, 1.009, 1.0376, 1.0795, 1.133, 1.2282],
    "CD": [0.011067, 0.012967, 0.02018, 0.047921, 0.064732, 0.08449, 0.101302, 0.119549, 0.132094,
           0.144463, 0.161365, 0.192731, 0.218257, 0.248536, 0.283941, 0.324567, 0.370366,
           0.448551],
}

# --------------------------------------------------------------------------------------------
# Helpers

THIN_SLOPE = 2.0 * math.pi * math.pi / 180.0  # thin-aerofoil lift slope, per degree (0.1097)


def logistic(z):
    if z < -60.0:
        return 0.0
    if z > 60.0:
        return 1.0
    return 1.0 / (1.0 + math.exp(-z))


def softplus(z):
    """log(1 + e^z), evaluated without overflow."""
    if z > 40.0:
        return z
    return math.log1p(math.exp(z))


def turbulent_floor(re):
    """Two-sided turbulent flat-plate friction 2 * 0.42 / ln^2(0.056 Re)."""
    return 2.0 * 0.42 / math.log(0.056 * re) ** 2


def drag_scale(logre):
    """Minimum-drag factor relative to Re 2e5: falls with Re more slowly than the friction floor
    (a thin sail keeps a laminar separation bubble and trailing-edge separation)."""
    ratio = turbulent_floor(10.0 ** logre) / turbulent_floor(2e5)
    return 0.45 + 0.55 * ratio


def re_fade(logre):
    """Weight of the low-Reynolds transitional kink: 1 at 2e5, fading as Re grows."""
    return math.exp(-(logre - RELOG[1]) / 0.55)


def smooth_cap(v, vmax, k):
    """v rounded towards the ceiling vmax: v / (1 + (v/vmax)^k)^(1/k), for v >= 0."""
    if v <= 0.0:
        return v
    return v / (1.0 + (v / vmax) ** k) ** (1.0 / k)


# --------------------------------------------------------------------------------------------
# Headsail families B, C, D.  Every curve is a function of the relative angle x (degrees from
# zero lift) with parameters that depend smoothly on camber c (per cent) and log10 Re.

# Family constants, tuned so that the model lies close to the reference curve of the family.
HEAD_PARAMS = {
    "B": dict(a=0.1071, a_cam=0.3, a_re=0.04, kink=0.34217, kink_scale=1.303, clmax0=0.88206,
              clmax_cam=0.52, clmax_re=0.1, round_k=12.0, drop=0.00024404, post=0.025581,
              stall_w=4.0, cd0=0.0092425, cd0_cam=0.11, quad=0.0, cdsep=0.031832, cdsep_cam=0.01,
              xm=-0.0073985, sep_w=1.3151, sep_off=-2.4464),
    "C": dict(a=0.12783, a_cam=0.3, a_re=0.04, kink=0.17917, kink_scale=0.89127, clmax0=1.0305,
              clmax_cam=0.5, clmax_re=0.1, round_k=9.8303, drop=0.15112, post=0.021724,
              stall_w=1.8205, cd0=0.0097817, cd0_cam=0.11, quad=0.0, cdsep=0.020877,
              cdsep_cam=0.01, xm=2.9994, sep_w=0.8, sep_off=-1.9416),
    "D": dict(a=0.12782, a_cam=0.3, a_re=0.04, kink=0.2916, kink_scale=0.3, clmax0=1.1987,
              clmax_cam=0.5, clmax_re=0.1, round_k=12.0, drop=0.4284, post=0.04274,
              stall_w=3.4499, cd0=0.0097111, cd0_cam=0.11, quad=0.0, cdsep=0.027423,
              cdsep_cam=0.01, xm=0.26858, sep_w=1.1111, sep_off=-3.5987),
}


def head_curve_params(fam, camb, logre):
    """Parameters of a headsail curve at camber camb (per cent) and log10 Reynolds number."""
    q = HEAD_PARAMS[fam]
    dl = logre - RELOG[1]  # decades above 2e5
    fade = re_fade(logre)
    cam_excess = camb - 3.0
    # Lift slope: close to the thin-aerofoil value; more camber at the same zero-lift angle
    # carries more lift per degree until the thin section separates (saturating growth).
    slope = q["a"] * (1.0 + q["a_cam"] * (1.0 - math.exp(-cam_excess / 8.0))) * (1.0 + q["a_re"] * dl)
    # Maximum lift grows with camber (delayed stall) and with Re (Timmer: still rising at 9e6).
    clmax = q["clmax0"] * (1.0 + q["clmax_cam"] * math.log1p(cam_excess / 4.0)) * (1.0 + q["clmax_re"] * dl)
    return dict(
        slope=slope,
        kink=q["kink"],
        fade=fade,
        kink_scale=q["kink_scale"],
        clmax=clmax,
        round_k=q["round_k"],
        drop=q["drop"] * (0.5 + 0.5 * fade),
        post=q["post"],
        stall_w=q["stall_w"] * (1.0 + 0.04 * cam_excess),
        # Minimum drag rises with camber and falls with Re as the friction floor does.
        cd0=q["cd0"] * (1.0 + q["cd0_cam"] * cam_excess) * drag_scale(logre),
        # Separated-flow drag slope per degree, slightly lower for the fuller sections.
        cdsep=q["cdsep"] * (1.0 - q["cdsep_cam"] * cam_excess) * (1.0 - 0.03 * dl),
        quad=q["quad"] * (1.0 + q["cd0_cam"] * cam_excess) * drag_scale(logre),
        xm=q["xm"],
        sep_w=q["sep_w"],
        sep_off=q["sep_off"],
    )


def head_model(pr, x):
    """(CL, CD) of a headsail curve at relative angle x >= 0."""
    # Attached lift: a straight line plus the quick initial rise of a thin section leaving zero
    # lift; at low Re that rise is a sharp transitional kink, at higher Re it spreads out.
    fade = pr["fade"]
    rise = fade * (1.0 - math.exp(-x / pr["kink_scale"])) + (1.0 - fade) * math.tanh(x / 5.0)
    att = pr["slope"] * x + pr["kink"] * rise
    rounded = smooth_cap(att, pr["clmax"], pr["round_k"])
    # Stall angle: where the attached line reaches the maximum lift.
    xs = (pr["clmax"] - pr["kink"]) / pr["slope"]
    w = pr["stall_w"]
    sig = logistic((x - xs) / w)
    post = pr["post"] * w * (softplus((x - xs) / w) - softplus(-xs / w))
    cl = rounded * (1.0 - pr["drop"] * sig) + post
    # Drag: minimum near zero lift, a slow quadratic rise while the flow is attached, then the
    # linear rise of separated flow, which sets in ahead of the stall.
    wd = pr["sep_w"]
    cd = pr["cd0"] + pr["quad"] * (x - pr["xm"]) ** 2
    cd += pr["cdsep"] * wd * softplus((x - xs - pr["sep_off"]) / wd)
    return cl, cd


# --------------------------------------------------------------------------------------------
# Family A: mainsail behind the mast.  The physical polar is made over the section's own angle of
# attack alpha; the table abscissa is alpha carried into the table's angle measure by the curve's
# own shift and scale, AALF = a0 + (alpha - a0 + AQSH) * AQSC with a0 = 3.2 - 0.04 * theta, so that
# reading a corner curve at the transformed angle returns the physical polar at alpha.

A_PARAMS = dict(eta=0.78018, cam_gain=123.95, clmax=3.0071, clmax_re=0.06, round_k=3.4858,
                drop=0.5, stall_w=1.2785, stall=18.4, stall_re=1.0, stall_mast=8.0, cd0=0.011512, mast_cd=0.09,
                quad=0.01, cdsep=0.010676, sep_w=2.6788, sep_off=-9.6581)


# Level at which the separated-flow drag increment of the mainsail section levels off.
A_SEP_DRAG_MAX = 0.42


def a_camber_max(k):
    """Largest camber ratio of the curves at d/c node k: the fuller cuts behind the small masts."""
    return (0.18, 0.18, 0.18, 0.15, 0.12)[k - 1]


def a_mast_size(dc, theta):
    """Effective size of the mast disturbance: d/c, growing as the mast turns across the chord."""
    return dc * (1.0 + 0.5 * math.sin(math.radians(theta)) ** 2)


# Zero lift of every family A curve lies at the same table angle, the first point of the measured
# reference curve.  The mainsail lookup reads all its corner curves at one common table angle and
# cuts the lift to zero below the first point of its lowest corner; with one common zero-lift
# angle every corner reads zero lift there, so the lift passes through zero continuously instead
# of stepping from zero to the blend of curves that have long left zero lift.
A_ZERO_LIFT_TABLE = -0.009


def a_table_origin(theta):
    """Pivot a0 of the angle transformation of the mainsail tables at chord-to-mast angle theta."""
    return 3.2 - 0.04 * theta


def a_zero_lift(i, j, k):
    """Physical zero-lift angle (degrees) of curve (i, j, k): the common zero-lift table angle
    carried back through the curve's own shift and scale, alpha = (AALF - a0)/AQSC + a0 - AQSH.
    It follows the irregular mast tables (-3.5 to +2.5 degrees) and is exactly the reference
    curve's angle at d/c 0.06 (shift 0, scale 1)."""
    a0 = a_table_origin(THETA_NODES[j - 1])
    return (A_ZERO_LIFT_TABLE - a0) / aqsc(i, j, k) + a0 - aqsh(i, j, k)


def a_zero_lift_trend(j, k):
    """Zero-lift angle (degrees) of the smooth trend that the lift of the working range follows
    at chord-to-mast angle node j and diameter/chord node k: the mean of the curves' own zero-lift
    angles over the Reynolds nodes, so that no curve's lift has far to move onto it."""
    return sum(a_zero_lift(i, j, k) for i in range(1, 7)) / 6.0


def a_zero_lift_fade(i, j, k):
    """Width (degrees) over which a curve's lift moves from its own zero-lift angle onto the
    smooth trend: wide enough that the lift keeps rising (the fade's steepest slope, 1.5 times
    the offset over the width, stays below the lift slope), at least 2 degrees."""
    return max(2.0, 1.6 * abs(a_zero_lift(i, j, k) - a_zero_lift_trend(j, k)))


def fade(u):
    """1 at u = 0 falling smoothly to 0 at u = 1 with zero slope at both ends; 0 beyond."""
    if u >= 1.0:
        return 0.0
    if u <= 0.0:
        return 1.0
    return (1.0 - u) ** 2 * (1.0 + 2.0 * u)


def a_curve_params(i, j, k):
    q = A_PARAMS
    logre = RELOG[i - 1]
    theta = THETA_NODES[j - 1]
    dc = ADCN[k - 1]
    e = a_mast_size(dc, theta)
    dl = logre - 6.0
    return dict(
        alpha0=a_zero_lift_trend(j, k),
        eta=q["eta"] / (1.0 + 1.6 * e) * (1.0 + 0.025 * dl),
        cam_gain=q["cam_gain"],
        clmax=q["clmax"] * (1.0 + q["clmax_re"] * dl) / (1.0 + 1.1 * (e - 0.06)),
        round_k=q["round_k"],
        drop=q["drop"],
        stall_w=q["stall_w"] * (1.0 + 0.5 * e),
        # Stall angle: later at higher Re, earlier behind a larger mast, whose wake thickens
        # the boundary layer on the leeward side.
        stall=q["stall"] + q["stall_re"] * dl - q["stall_mast"] * (e - 0.06),
        cd0=q["cd0"] * drag_scale(logre) / drag_scale(6.0) + q["mast_cd"] * e,
        quad=q["quad"] * (1.0 + 0.8 * e),
        cdsep=q["cdsep"] * (1.0 + 0.6 * e),
        sep_w=q["sep_w"],
        sep_off=q["sep_off"],
        cmax=a_camber_max(k),
    )


def a_model(pr, alpha, camb_frac):
    """(CL, CD, camber) of a family A curve at physical angle alpha; camb_frac is the point's
    share of the curve's largest camber."""
    camb = pr["cmax"] * camb_frac
    att = pr["eta"] * THIN_SLOPE * (alpha - pr["alpha0"] + pr["cam_gain"] * camb)
    rounded = smooth_cap(att, pr["clmax"], pr["round_k"])
    # Stall where the attached line reaches the maximum lift, after which lift falls away.
    xs = pr["stall"]
    sig = logistic((alpha - xs) / pr["stall_w"])
    # Deep stall, far beyond the working range: the lift of the separated section decays towards
    # the flat-plate level and the drag levels off.
    deep = 2.0 * softplus((alpha - 24.0) / 2.0) / 28.0
    cl = rounded * (1.0 - pr["drop"] * sig) / (1.0 + deep * deep)
    cd = pr["cd0"] + pr["quad"] * rounded ** 2
    sep = pr["cdsep"] * pr["sep_w"] * softplus((alpha - xs - pr["sep_off"]) / pr["sep_w"])
    cd += smooth_cap(sep, A_SEP_DRAG_MAX, 3.0)
    return cl, cd, camb
