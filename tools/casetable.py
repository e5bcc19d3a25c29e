#!/usr/bin/env python3
"""Run case files through a korvane binary and tabulate the outcome (a developer tool).

  casetable.py run --bin BUILD/korvane [--answer N|Y] [-j 3] [--out DIR] [--timeout S] CASE...
  casetable.py table RUN...
  casetable.py compare BEFORE AFTER

run      runs every CASE (a case file KVN_<code>_IN.TXT, or a folder holding such files) in its own
         folder DIR/<code>_<answer>/ (INPUT/, KVN/, console.txt, stderr.txt, rc, wall), at most -j
         at a time, then prints the table.  With several runs at once each run gets
         OMP_NUM_THREADS = processors / runs (at least 1) unless OMP_NUM_THREADS is set.
         --answer NY runs every case with both answers.
table    tabulates run folders that already exist: RUN is a run folder (one holding console.txt)
         or a folder of run folders.
compare  pairs the run folders of two such folders by name and prints both rows of every pair
         with the changes of heel, F_drive and F_merit.

Columns: case and answer; final heel (deg), F_drive and F_merit (N), spike count of the final
flow solution, number of BOXOPT evaluations, number of failure lines among the console's trim
lines (failed trim points, the silent preliminary pass included), the final trim X1..X4, and how
the run ended.
--cl adds the range of the section lift coefficients of both sails over their stations
(from KVN/Coeff_<code>.TXT).

"Ended": "solved" for a run that printed its results and exited 0 (with the failure text of the
start point's last evaluation when that evaluation failed and the results are those of a failed
point, answer N); otherwise the program's own failure text: for the fatal exit the driver's message
(e.g. "No solution for current initial values.") with the failure text of the last evaluation
line, for an input/output error the message on standard error, with the exit status.

Bounds: the program prints no bounds.  They are rebuilt here as the main sequence builds them around
the start trim: the start trim is the trim of the last evaluation line before the question (the
start point evaluated again after the preliminary pass, 6 decimals), X1MAX, X3MIN, X4MIN and JPROF
come from the case file, and the apparent wind angle from the console record printed before BOXOPT
(answer Y, one decimal in degrees).  A trim component is marked U or L when it equals its upper or
lower bound within 2e-6; U~ or L~ when that bound follows the apparent wind angle (U1 = AWA,
L1 = AWA - 1, U4 = AWA + 0.35) and the component lies within the 0.05 degree that the printed angle
leaves open.  Without the optimiser the final trim is the start trim, which can sit only on the
bounds that do not depend on the apparent wind angle.
"""

import argparse
import concurrent.futures
import math
import os
import re
import shutil
import subprocess
import sys
import time

DEG = math.pi / 180.0
EXACT = 2e-6                 # start trim printed with 6 decimals, bounds built from it
AWA_HALF_DIGIT = 0.05 * DEG  # apparent wind angle printed with 1 decimal in degrees

CASE_RE = re.compile(r"^KVN_(.{3})_IN\.TXT$")
FATAL = " fatal error occured, execution terminated"
QUESTION = " Do you want to optimize the trim parameters?"

# Case values used for the bounds (position among the 55 values of the case file).
CASE_VALUES = {"JPROF": 10, "X1MAX": 26, "X1": 50, "X2": 51, "X3": 52, "X4": 53, "X3MIN": 54,
               "X4MIN": 55}


# ---------------------------------------------------------------------------------------------
# Running cases

def case_files(args):
    """The case files named by the arguments (files, or folders holding KVN_<code>_IN.TXT)."""
    files = []
    for a in args:
        if os.path.isdir(a):
            found = sorted(f for f in os.listdir(a) if CASE_RE.match(f))
            if not found:
                sys.exit(f"casetable: no KVN_<code>_IN.TXT with a 3-character code in {a}")
            files += [os.path.join(a, f) for f in found]
        elif os.path.isfile(a) and CASE_RE.match(os.path.basename(a)):
            files.append(a)
        else:
            sys.exit(f"casetable: {a} is neither a case file KVN_<code>_IN.TXT "
                     "(3-character code) nor a folder")
    return files


def run_env(runs_at_once):
    """The environment of each run: with several runs at once, each gets its share of the
    processors (OMP_NUM_THREADS = processors / runs, at least 1) unless the user has set
    OMP_NUM_THREADS, so that the runs' threads do not crowd each other out."""
    env = dict(os.environ)
    if runs_at_once > 1 and not env.get("OMP_NUM_THREADS"):
        processors = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") \
            else (os.cpu_count() or 1)
        env["OMP_NUM_THREADS"] = str(max(1, processors // runs_at_once))
    return env


def run_one(binary, case_file, answer, out_root, timeout, env):
    code = CASE_RE.match(os.path.basename(case_file)).group(1)
    d = os.path.join(out_root, f"{code}_{answer}")
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(os.path.join(d, "INPUT"))
    os.makedirs(os.path.join(d, "KVN"))
    shutil.copyfile(case_file, os.path.join(d, "INPUT", os.path.basename(case_file)))
    start = time.monotonic()
    with open(os.path.join(d, "console.txt"), "wb") as out, \
            open(os.path.join(d, "stderr.txt"), "wb") as err:
        try:
            rc = subprocess.run([binary], cwd=d, input=f"{code}\n{answer}\n\n".encode(),
                                stdout=out, stderr=err, timeout=timeout,
                                env=env).returncode
        except subprocess.TimeoutExpired:
            rc = "timeout"
    with open(os.path.join(d, "rc"), "w") as f:
        f.write(f"{rc}\n")
    with open(os.path.join(d, "wall"), "w") as f:
        f.write(f"{time.monotonic() - start:.3f}\n")
    return d


def cmd_run(a):
    binary = os.path.abspath(a.bin)
    if not os.access(binary, os.X_OK):
        sys.exit(f"casetable: {a.bin} is not an executable")
    files = case_files(a.cases)
    answers = list(a.answer.upper())
    if not answers or any(x not in "NY" for x in answers):
        sys.exit("casetable: --answer takes N, Y or NY")
    jobs = [(f, x) for f in files for x in answers]
    names = [f"{CASE_RE.match(os.path.basename(f)).group(1)}_{x}" for f, x in jobs]
    if len(set(names)) != len(names):
        sys.exit("casetable: two case files with the same code")
    if a.jobs < 1:
        sys.exit("casetable: -j takes a number of runs of at least 1")
    os.makedirs(a.out, exist_ok=True)
    env = run_env(min(a.jobs, len(jobs)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        futures = [pool.submit(run_one, binary, f, x, a.out, a.timeout, env) for f, x in jobs]
        dirs = []
        for fut in futures:
            dirs.append(fut.result())
    print_table([read_run(d) for d in dirs], a.cl)


# ---------------------------------------------------------------------------------------------
# Reading a run folder

def read_text(path):
    try:
        with open(path, encoding="latin-1") as f:
            return f.read()
    except OSError:
        return None


def case_of(run_dir):
    try:
        names = [f for f in os.listdir(os.path.join(run_dir, "INPUT")) if CASE_RE.match(f)]
    except OSError:
        return None, None
    if len(names) != 1:
        return None, None
    return CASE_RE.match(names[0]).group(1), os.path.join(run_dir, "INPUT", names[0])


def case_values(path):
    """The case values the bounds need: the first token of value line k (line 2k + 2)."""
    text = read_text(path)
    if text is None:
        return {}
    lines = text.splitlines()
    vals = {}
    for name, k in CASE_VALUES.items():
        if 2 * k + 1 < len(lines):
            tok = re.split(r"[ ,\t]+", lines[2 * k + 1].strip())[0]
            try:
                vals[name] = float(tok.replace("D", "E").replace("d", "e"))
            except ValueError:
                pass
    return vals


def trim_line(line):
    """(X1..X4, rest of the line) of an evaluation or failure line, else None."""
    if len(line) < 40:
        return None
    try:
        xs = [float(line[10 * i:10 * i + 10]) for i in range(4)]
    except ValueError:
        return None
    if not all(re.fullmatch(r" *-?\d*\.\d{6}", line[10 * i:10 * i + 10]) for i in range(4)):
        return None
    return xs, line[40:]


EVAL_REST = re.compile(r" *-?\d+\.\d{4} *-?\d+\.\d{2} *-?\d+\.\d{2} *\d+(  new best value)?")


def failure_text(rest):
    """Failure text of a trim line, or None for an evaluation line."""
    if EVAL_REST.fullmatch(rest):
        return None
    return re.sub(r"^ *-?\d+\.\d{4}", "", rest).strip()


def result_value(lines, label):
    for l in lines:
        if l.startswith(" " + label):
            try:
                return float(l[len(label) + 1:].split()[0])
            except (ValueError, IndexError):
                return None
    return None


def section_cl(run_dir, code):
    """(min, max) of the station CL of mainsail and headsail, from the section table."""
    text = read_text(os.path.join(run_dir, "KVN", f"Coeff_{code}.TXT"))
    if text is None:
        return None
    lines = text.splitlines()
    out = []
    for title in ("mainsail", "headsail"):
        idx = [i for i, l in enumerate(lines) if l.strip() == title]
        if not idx:
            return None
        rows = lines[idx[0] + 3: idx[0] + 34]  # header, head row, then stations 1..31
        try:
            cl = [float(r.split()[2]) for r in rows]
        except (ValueError, IndexError):
            return None
        out.append((min(cl), max(cl)))
    return out


def bounds(start, vals, awa):
    """Upper and lower bounds (value, follows AWA) as the main sequence builds them."""
    x1, x2, x3, x4 = start
    j = vals.get("JPROF") == 1
    x1max = vals.get("X1MAX", math.inf) * DEG
    x3min = vals.get("X3MIN", 100.0)
    x3min = 0.03 if x3min == 100.0 else x3min
    x4min = vals.get("X4MIN", 100.0)
    x4min = 0.05 if x4min == 100.0 else x4min
    U, L = [None] * 4, [None] * 4
    if awa is None:
        # Only bounds that cannot depend on the apparent wind angle: X1 <= X1MAX always, X1 >= 0,
        # X4 <= 1.5; the others are the start trim's distance from the component.
        L[0] = (0.0, False) if x1 - 0.1 <= 0 else None
        U[0] = (x1max, False) if x1 + 0.1 >= x1max else None
        U[3] = (1.5, False) if x4 + 0.15 >= 1.5 else None
    else:
        l1 = min(awa - 1.0, x1 - 0.1)
        L[0] = (0.0, False) if l1 <= 0 else (l1, awa - 1.0 < x1 - 0.1)
        u1 = max(awa, x1 + 0.1)
        U[0] = (x1max, False) if u1 >= x1max else (u1, awa > x1 + 0.1)
        u4 = max(awa + 0.35, x4 + 0.15)
        U[3] = (1.5, False) if u4 >= 1.5 else (u4, awa + 0.35 > x4 + 0.15)
    L[1] = (max(x2 - 0.15, 0.05), False)
    U[1] = (min(x2 + 0.15, 1.5), False)
    u3 = min(x3 + 0.05, 0.18 if j else 0.36)
    U[2] = (u3, False)
    L[2] = (min(max(x3 - 0.05, x3min), u3), False)
    l4 = max(x4 - 0.15, x4min)
    L[3] = U[3] if U[3] is not None and l4 > U[3][0] else (l4, False)
    return U, L


def mark(x, U, L):
    for b, name in ((U, "U"), (L, "L")):
        if b is None:
            continue
        value, follows_awa = b
        if abs(x - value) <= EXACT:
            return name
        if follows_awa and abs(x - value) <= AWA_HALF_DIGIT + EXACT:
            return name + "~"
    return ""


def read_run(run_dir):
    r = {"dir": run_dir, "name": os.path.basename(os.path.normpath(run_dir))}
    code, case_path = case_of(run_dir)
    r["code"] = code or r["name"]
    m = re.search(r"_([NY])$", r["name"])
    console = read_text(os.path.join(run_dir, "console.txt")) or ""
    lines = console.splitlines()
    awa_line = next((l for l in lines if l.startswith(" apparent wind angle =")), None)
    r["answer"] = m.group(1) if m else ("Y" if awa_line else "N")
    rc = (read_text(os.path.join(run_dir, "rc")) or "").strip()
    r["rc"] = rc
    err = (read_text(os.path.join(run_dir, "stderr.txt")) or "").strip().splitlines()

    q = next((i for i, l in enumerate(lines) if l.startswith(QUESTION)), None)
    trims = [(i, trim_line(l)) for i, l in enumerate(lines)]
    trims = [(i, t) for i, t in trims if t is not None]
    before_q = [t for i, t in trims if q is None or i < q]
    last = trims[-1][1] if trims else None

    r["heel"] = result_value(lines, "Phi =")
    r["fdrive"] = result_value(lines, "F_drive =")
    r["fmerit"] = result_value(lines, "F_merit =")
    sp = result_value(lines, "Ispike =")
    r["spikes"] = None if sp is None else int(sp)
    nf = next((l for l in lines if l.startswith(" BOXOPT used ")), None)
    r["nfev"] = int(nf.split()[2]) if nf else None
    r["failed"] = sum(1 for _, t in trims if failure_text(t[1]))
    xs = [result_value(lines, f"X{i} = ") for i in range(1, 5)]
    r["trim"] = xs if None not in xs else None

    # How the run ended.
    if rc == "":
        ended = "no exit status (running or killed)"
    elif rc == "timeout":
        ended = "timeout"
    elif FATAL in lines:
        k = lines.index(FATAL)
        prompt = next((i for i, l in enumerate(lines) if l.startswith(" input file INPUT/")), -1)
        after = max(prompt + 1, trims[-1][0] + 1 if trims and trims[-1][0] < k else 0)
        msg = [l.strip() for l in lines[after:k] if l.strip() and not l.startswith("     X1 ")]
        ended = f"fatal rc={rc}: " + (msg[0] if msg else "")
        if trims and trims[-1][0] < k:
            ft = failure_text(last[1])
            if ft:
                ended += f" [{ft}]"
    elif rc != "0" or r["fmerit"] is None:
        ended = f"rc={rc}: " + (err[0] if err else "no results")
    else:
        ended = "solved"
        if r["answer"] == "N" and before_q:
            ft = failure_text(before_q[-1][1])
            if ft:
                ended += f" (start point: {ft})"
    r["ended"] = ended

    # Bounds around the start trim.
    r["marks"] = [""] * 4
    if r["trim"] and before_q and case_path:
        awa = None
        if awa_line:
            try:
                awa = float(awa_line.split("=")[1].split()[0]) * DEG
            except (ValueError, IndexError):
                awa = None
        if r["answer"] == "N" or awa is not None:
            U, L = bounds(before_q[-1][0], case_values(case_path), awa)
            r["marks"] = [mark(x, U[i], L[i]) for i, x in enumerate(r["trim"])]
    r["cl"] = section_cl(run_dir, r["code"]) if r["fmerit"] is not None else None
    return r


def run_dirs(args):
    dirs = []
    for a in args:
        if os.path.isfile(os.path.join(a, "console.txt")):
            dirs.append(a)
        elif os.path.isdir(a):
            subs = sorted(os.path.join(a, s) for s in os.listdir(a)
                          if os.path.isfile(os.path.join(a, s, "console.txt")))
            if not subs:
                sys.exit(f"casetable: no run folders (with console.txt) in {a}")
            dirs += subs
        else:
            sys.exit(f"casetable: {a} is not a folder")
    return dirs


# ---------------------------------------------------------------------------------------------
# The table

def fnum(v, fmt):
    return "-" if v is None else format(v, fmt)


def row(r, cl):
    trim = ["-"] * 4
    if r["trim"]:
        trim = [f"{x:.4f}{m:<2}" for x, m in zip(r["trim"], r["marks"])]
    cells = [f"{r['code']:<4}", r["answer"], f"{fnum(r['heel'], '.2f'):>6}",
             f"{fnum(r['fdrive'], '.1f'):>8}", f"{fnum(r['fmerit'], '.1f'):>8}",
             f"{fnum(r['spikes'], 'd'):>3}", f"{fnum(r['nfev'], 'd'):>4}", f"{r['failed']:>4}"]
    cells += [f"{t:>8}" for t in trim]
    if cl:
        c = r["cl"]
        cells.append(f"{c[0][0]:.2f}..{c[0][1]:.2f}  {c[1][0]:.2f}..{c[1][1]:.2f}" if c
                     else f"{'-':^22}")
    cells.append(r["ended"])
    return " ".join(cells)


def header(cl):
    h = "case a   heel  F_drive  F_merit spk nfev fail       X1       X2       X3       X4"
    if cl:
        h += "  CL main     CL jib   "
    return h + " ended"


def print_table(runs, cl):
    print(header(cl))
    for r in runs:
        print(row(r, cl))
    print("heel deg, forces N; U/L: trim component on its upper/lower bound; "
          "U~/L~: on a bound that follows the apparent wind angle, within its printed 0.05 deg")


def cmd_table(a):
    print_table([read_run(d) for d in run_dirs(a.runs)], a.cl)


def cmd_compare(a):
    before = {os.path.basename(os.path.normpath(d)): d for d in run_dirs([a.before])}
    after = {os.path.basename(os.path.normpath(d)): d for d in run_dirs([a.after])}
    print("        " + header(a.cl))
    for name in sorted(set(before) | set(after)):
        rb = read_run(before[name]) if name in before else None
        ra = read_run(after[name]) if name in after else None
        lb = row(rb, a.cl) if rb else "(no run)"
        la = row(ra, a.cl) if ra else "(no run)"
        if lb == la:
            print(f"same    {la}")
            continue
        print(f"before  {lb}")
        print(f"after   {la}")
        if rb and ra:
            d = []
            for key, label in (("heel", "heel"), ("fdrive", "F_drive"), ("fmerit", "F_merit")):
                if rb[key] is not None and ra[key] is not None:
                    d.append(f"{label} {ra[key] - rb[key]:+.2f}")
            if d:
                print("change  " + ", ".join(d))
    print("heel deg, forces N; U/L: trim component on its upper/lower bound; "
          "U~/L~: on a bound that follows the apparent wind angle, within its printed 0.05 deg")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog=__doc__.split("\n", 2)[2])
    sub = p.add_subparsers(dest="cmd", required=True)
    pr = sub.add_parser("run", help="run case files, then tabulate")
    pr.add_argument("--bin", required=True, help="the korvane binary")
    pr.add_argument("--answer", "-a", default="N", help="N, Y or NY (default N)")
    pr.add_argument("-j", "--jobs", type=int, default=3, help="runs at a time (default 3)")
    pr.add_argument("--out", "-o", default="casetable-out",
                    help="folder of the run folders (default casetable-out, which git ignores)")
    pr.add_argument("--timeout", type=float, default=7200.0,
                    help="seconds per run before it is stopped and shown as timeout (default 7200)")
    pr.add_argument("--cl", action="store_true", help="add the section CL range of both sails")
    pr.add_argument("cases", nargs="+", help="case files or folders of case files")
    pt = sub.add_parser("table", help="tabulate existing run folders")
    pt.add_argument("--cl", action="store_true", help="add the section CL range of both sails")
    pt.add_argument("runs", nargs="+", help="run folders or folders of run folders")
    pc = sub.add_parser("compare", help="compare two folders of run folders")
    pc.add_argument("--cl", action="store_true", help="add the section CL range of both sails")
    pc.add_argument("before")
    pc.add_argument("after")
    a = p.parse_args()
    {"run": cmd_run, "table": cmd_table, "compare": cmd_compare}[a.cmd](a)


if __name__ == "__main__":
    main()
