#!/usr/bin/env python3
"""Frames per second of whole processes on one core, by processor time.

    bench/race.py [--cpu C] [--runs R] OBJECT FRAMES NAME=KIND:PATH ...

KIND is kal (the viewer, headless, spinning on all axes: KAL_KEYS
'a{frames N} q'), or limit or glspin (a peer: PATH OBJECT N; glspin with
LP_NUM_THREADS=0). Each program is run with FRAMES frames and with one; its
rate is (FRAMES - 1) over the difference of the two runs' processor time
(user and system, from the kernel's accounting of the finished process), so
start-up, loading and the machine's other work on other cores fall out. The
programs take turns within each of R rounds, so a slow spell of the machine
touches them alike.

Prints one line per program: the median rate, the lowest and highest of the
rounds, and the spread ((highest - lowest) / median); then, as key=value
words on a last line, every median and, for each other program, the median of the rounds'
ratios of the first program's rate to its (name1/name2=...).
"""

import argparse
import os
import statistics
import subprocess
import sys


def cpu_seconds(argv, env, cpu):
    if cpu is not None:
        argv = ["taskset", "-c", str(cpu)] + argv
    proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)}: status {proc.returncode}")
    return usage.ru_utime + usage.ru_stime


def command(kind, path, obj, frames):
    env = dict(os.environ)
    if kind == "kal":
        env.update(KAL_VIDEO="headless", KAL_KEYS=f"a{{frames {frames}}} q")
        for name in ("KAL_TRACE", "KAL_SNAPSHOTS", "KAL_WINDOW_SNAPSHOTS"):
            env.pop(name, None)
        return [path, obj], env
    if kind == "glspin":
        env["LP_NUM_THREADS"] = "0"
    elif kind != "limit":
        raise ValueError(f"unknown kind {kind}")
    return [path, obj, str(frames)], env


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cpu", type=int)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("object")
    parser.add_argument("frames", type=int)
    parser.add_argument("programs", nargs="+", metavar="NAME=KIND:PATH")
    args = parser.parse_args()
    programs = []
    for p in args.programs:
        name, _, rest = p.partition("=")
        kind, _, path = rest.partition(":")
        if not name or not kind or not path:
            parser.error(f"{p}: not NAME=KIND:PATH")
        programs.append((name, kind, path))
    if args.frames < 2 or args.runs < 1:
        parser.error("FRAMES must be at least 2 and --runs at least 1")

    rates = {name: [] for name, _, _ in programs}
    for round_number in range(args.runs):
        # Each round starts with another program, so none is always first.
        order = programs[round_number % len(programs):] + programs[:round_number % len(programs)]
        for name, kind, path in order:
            long_argv, env = command(kind, path, args.object, args.frames)
            short_argv, _ = command(kind, path, args.object, 1)
            long_s = cpu_seconds(long_argv, env, args.cpu)
            short_env = dict(env)
            if kind == "kal":
                short_env["KAL_KEYS"] = "a{frames 1} q"
            short_s = cpu_seconds(short_argv, short_env, args.cpu)
            net = long_s - short_s
            rates[name].append((args.frames - 1) / net if net > 0 else float("nan"))

    summary = []
    medians = {}
    for name, _, _ in programs:
        r = rates[name]
        m = statistics.median(r)
        medians[name] = m
        spread = (max(r) - min(r)) / m if m > 0 else float("nan")
        print(f"{name:8} {m:12.1f} fps  [{min(r):.1f} .. {max(r):.1f}]  spread {100 * spread:.1f}%")
        summary.append(f"{name}={m:.1f}")
    first = programs[0][0]
    for name, _, _ in programs[1:]:
        # Round by round: the two ran moments apart, under the same load.
        paired = statistics.median(a / b for a, b in zip(rates[first], rates[name]))
        summary.append(f"{first}/{name}={paired:.3f}")
    print(" ".join(summary))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except (OSError, RuntimeError, ValueError) as e:
        print(f"race: {e}", file=sys.stderr)
        sys.exit(1)
