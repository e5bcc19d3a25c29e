#!/usr/bin/env python3
"""Draws docs/polar_A.png .. docs/polar_D.png: lift and drag over angle of attack for
representative curves of each polar family, straight from the generator's tables.

Usage:  python3 tools/polar_plot.py      (needs gnuplot, Debian package gnuplot-nox)
"""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import polar_gen as G  # noqa: E402
import polar_model as M  # noqa: E402

ROOT = G.ROOT
DOCS = os.path.join(ROOT, "docs")
RE_LABEL = ["7e4", "2e5", "4e5", "1e6", "3e6", "9e6"]


def write_series(tmp, name, rows):
    path = os.path.join(tmp, name + ".dat")
    with open(path, "w") as f:
        for r in rows:
            f.write(" ".join("%.6f" % v for v in r) + "\n")
    return path


def panel(title, xlabel, ylabel, series):
    """series: list of (path, column, label)."""
    plots = ", ".join("'%s' using 1:%d with linespoints pt 7 ps 0.5 title '%s'" % (p, c, lab)
                      for p, c, lab in series)
    return ("set title '%s'\nset xlabel '%s'\nset ylabel '%s'\nplot %s\n"
            % (title, xlabel, ylabel, plots))


def family_a(tmp, a):
    out = []
    sweeps = [
        ("d/c at Re 1e6, chord-to-mast angle 5 deg", [(4, 1, k, "d/c %g" % M.ADCN[k - 1]) for k in range(1, 6)]),
        ("Reynolds number at d/c 0.06, 5 deg", [(i, 1, 2, "Re " + RE_LABEL[i - 1]) for i in range(1, 7)]),
        ("chord-to-mast angle at Re 1e6, d/c 0.1", [(4, j, 3, "%g deg" % M.THETA_NODES[j - 1]) for j in range(1, 5)]),
    ]
    for s, (title, curves) in enumerate(sweeps):
        series_cl, series_cd = [], []
        for c, (i, j, k, lab) in enumerate(curves):
            a0 = 3.2 - 0.04 * M.THETA_NODES[j - 1]
            sh, sc = M.aqsh(i, j, k), M.aqsc(i, j, k)
            rows = []
            for p in range(1, 15):
                alf = a["AALF"][(p, i, j, k)]
                alpha = a0 + (alf - a0) / sc - sh  # back to the section's own angle
                rows.append((alpha, a["ACL"][(p, i, j, k)], a["ACD"][(p, i, j, k)]))
            path = write_series(tmp, "A%d_%d" % (s, c), rows)
            series_cl.append((path, 2, lab))
            series_cd.append((path, 3, lab))
        out.append(panel("CL, " + title, "section angle of attack, deg", "CL", series_cl))
        out.append(panel("CD, " + title, "section angle of attack, deg", "CD", series_cd))
    return out, 3


def family_head(tmp, fam, t):
    out = []
    cams = G.CAMBER_NODES[fam]
    nre = G.RE_COUNT[fam]
    offs = G.OFF_ROWS[fam]
    mid_re = 3  # 1e6
    sweeps = [
        ("camber at Re 1e6", [(m, mid_re, "%g %%" % cams[m - 1]) for m in range(1, len(cams) + 1)]),
        ("Reynolds number at %g %% camber" % cams[2],
         [(3, n, "Re " + RE_LABEL[n]) for n in range(1, nre + 1)]),
        ("Reynolds number at 3 % camber", [(1, n, "Re " + RE_LABEL[n]) for n in range(1, nre + 1)]),
    ]
    for s, (title, curves) in enumerate(sweeps):
        series_cl, series_cd = [], []
        for c, (m, n, lab) in enumerate(curves):
            rows = [(t["XR"][(p, m, n)] - offs[n - 1][m - 1], t["CL"][(p, m, n)], t["CD"][(p, m, n)])
                    for p in range(1, 19)]
            path = write_series(tmp, "%s%d_%d" % (fam, s, c), rows)
            series_cl.append((path, 2, lab))
            series_cd.append((path, 3, lab))
        out.append(panel("CL, " + title, "geometric angle of attack, deg", "CL", series_cl))
        out.append(panel("CD, " + title, "geometric angle of attack, deg", "CD", series_cd))
    return out, 3


def main():
    if shutil.which("gnuplot") is None:
        print("polar_plot.py: gnuplot not found; install it (Debian package gnuplot-nox)",
              file=sys.stderr)
        return 1
    a, heads = G.build()
    os.makedirs(DOCS, exist_ok=True)
    names = {"A": "mainsail behind the mast", "B": "headsail, parabolic mean line",
             "C": "headsail, standard mean line", "D": "headsail, intermediate mean line"}
    with tempfile.TemporaryDirectory() as tmp:
        for fam in ("A", "B", "C", "D"):
            panels, rows = family_a(tmp, a) if fam == "A" else family_head(tmp, fam, heads[fam])
            png = os.path.join(DOCS, "polar_%s.png" % fam)
            script = ["set terminal png size 1400,%d" % (460 * rows),
                      "set output '%s'" % png,
                      "set grid",
                      "set key left top font ',8'",
                      "set multiplot layout %d,2 title 'Family %s: %s'" % (rows, fam, names[fam])]
            script.extend(panels)
            script.append("unset multiplot")
            subprocess.run(["gnuplot"], input="\n".join(script), text=True, check=True)
            print("wrote %s" % os.path.relpath(png, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
