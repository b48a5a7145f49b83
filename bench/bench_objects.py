#!/usr/bin/env python3
"""Write the benchmarks' objects that tools/make_objects.py does not.

    bench/bench_objects.py disc --sides N --radius R OUT.K04
        a flat disc of N sides, one polygon for each face (front and back)
    bench/bench_objects.py off --radius R MESH.off OUT.K04
        an OFF mesh (as Debian's assimp-testmodels ships them), centred,
        scaled to radius R, turned from y up to z up, all grey

Neither is checked the way the samples are: the disc's corners are rounded
to whole units and so not strictly convex, and a real mesh has what real
meshes have (slivers, faces that round to a line). The viewer draws both;
they are here for their shape of work, not as samples.
"""

import argparse
import math
import os
import sys

GREY = 1
INT16_MAX = 32767


def write(path, comments, vertices, polygons):
    lines = [f"* {c}" for c in comments] + ["* made by bench/bench_objects.py"]
    lines.append(f"{len(vertices)},")
    lines += [f"{x},{y},{z}," for x, y, z in vertices]
    lines.append(f"{len(polygons)},")
    for corners in polygons:
        lines.append(f"{len(corners)}, {','.join(map(str, corners))}, {GREY},")
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(tmp, path)


def disc(sides, radius):
    # In the x-z plane: at all angles 0 it faces the viewer. Clockwise on the
    # screen is the front, so the front runs one way round and the back the
    # other.
    vertices = []
    for k in range(sides):
        # From 45 degrees: there the first three rounded corners are not on
        # one line, so the back-face test sees which way the disc faces.
        a = 2 * math.pi * k / sides + math.pi / 4
        vertices.append((round(radius * math.cos(a)), 0, round(radius * math.sin(a))))
    front = list(range(sides - 1, -1, -1))
    back = list(range(sides))
    return vertices, [front, back]


def off_mesh(path, radius):
    with open(path, encoding="ascii") as f:
        words = [w for line in f for w in line.split("#")[0].split()]
    if not words or words[0] != "OFF":
        raise ValueError(f"{path}: not an OFF file")
    nv, nf = int(words[1]), int(words[2])
    at = 4
    points = []
    for _ in range(nv):
        points.append(tuple(float(w) for w in words[at:at + 3]))
        at += 3
    faces = []
    for _ in range(nf):
        n = int(words[at])
        faces.append([int(w) for w in words[at + 1:at + 1 + n]])
        at += 1 + n
    lo = [min(p[i] for p in points) for i in range(3)]
    hi = [max(p[i] for p in points) for i in range(3)]
    centre = [(a + b) / 2 for a, b in zip(lo, hi)]
    far = max(math.dist(p, centre) for p in points)
    s = radius / far
    # OFF's y up becomes the viewer's z up: a quarter turn about x.
    vertices = [(round((x - centre[0]) * s), round(-(z - centre[2]) * s),
                 round((y - centre[1]) * s)) for x, y, z in points]
    return vertices, faces


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    d = commands.add_parser("disc")
    d.add_argument("--sides", type=int, required=True)
    d.add_argument("--radius", type=int, required=True)
    d.add_argument("out")
    o = commands.add_parser("off")
    o.add_argument("--radius", type=int, required=True)
    o.add_argument("mesh")
    o.add_argument("out")
    args = parser.parse_args()
    try:
        if args.command == "disc":
            if not 3 <= args.sides <= 1000:
                raise ValueError(f"disc: {args.sides} sides is not 3..1000 (the peers' limit)")
            vertices, polygons = disc(args.sides, args.radius)
            comment = f"disc of {args.sides} sides, radius {args.radius}, both faces"
        else:
            vertices, polygons = off_mesh(args.mesh, args.radius)
            comment = f"{os.path.basename(args.mesh)} at radius {args.radius}"
        if len(vertices) > INT16_MAX or len(polygons) > INT16_MAX:
            raise ValueError("more than 32767 vertices or polygons")
        write(args.out, [comment], vertices, polygons)
    except (OSError, ValueError, IndexError) as e:
        print(f"bench_objects: {e}", file=sys.stderr)
        return 1
    print(f"{args.out}: {len(vertices)} vertices, {len(polygons)} polygons")
    return 0


if __name__ == "__main__":
    sys.exit(main())
