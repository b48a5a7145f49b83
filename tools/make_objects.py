#!/usr/bin/env python3
"""Write KAL's sample object files, and icospheres of any size for benchmarks.

    tools/make_objects.py [samples] [--dir DIR]
        cube, square, sphere and torus into DIR (default: objects/ here)
    tools/make_objects.py icosphere --level L --radius R OUT.K04
        a subdivided icosahedron of 20 * 4^L triangles

Object axes as the viewer shows them at all angles 0: x to the right, z up,
y toward the viewer. A face is seen from its front, the side its normal
(V1 - V0) x (V2 - V0) points to; every solid written here has its fronts
outward, and the script stops with an error before writing one that has not.
"""

import argparse
import math
import os
import sys

REPO_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_DIR = os.path.join(REPO_ROOT, "objects")
MADE_BY = "made by tools/make_objects.py"

# The loader reads signed 16-bit numbers: coordinates and counts alike.
INT16_MIN, INT16_MAX = -32768, 32767
# The viewer computes each face's cross product in 32-bit integers.
INT32_MAX = 2**31 - 1

GREY, RED, YELLOW, BLUE, PURPLE, GREEN, BROWN = range(1, 8)

# The example square of the object file format, as it is given there.
SQUARE_TEXT = """\
* one square
4,
-10,0,10,  10,0,10,  10,0,-10,  -10,0,-10,
1,
4, 0,1,2,3, 2,
"""


class ObjectError(Exception):
    pass


# --- vector helpers -------------------------------------------------------

def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1],
            a[2] * b[0] - a[0] * b[2],
            a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def length(a):
    return math.sqrt(dot(a, a))


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def normalised(a):
    return scale(a, 1.0 / length(a))


def centroid(points):
    n = len(points)
    return (sum(p[0] for p in points) / n, sum(p[1] for p in points) / n,
            sum(p[2] for p in points) / n)


def round_point(p):
    # Half away from zero, so the rounding is symmetric about the origin.
    def r(x):
        return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)
    return (r(p[0]), r(p[1]), r(p[2]))


def face_normal(vertices, corners):
    v0, v1, v2 = (vertices[corners[k]] for k in range(3))
    return cross(sub(v1, v0), sub(v2, v0))


# --- the object and its checks --------------------------------------------

class Solid:
    """A closed solid: integer vertices, polygons of (corners, colour).

    inside(face_index) gives a point inside the solid behind that face; for a
    solid that is star-shaped about its centre this is the centre.
    """

    def __init__(self, name, comments, vertices, polygons, inside=None):
        self.name = name
        self.comments = comments
        self.vertices = vertices
        self.polygons = polygons
        centre = centroid(vertices)
        self.inside = inside or (lambda face: centre)


def check_polygon(solid, index, allow_degenerate):
    """Checks one face; returns True when it is degenerate (and allowed)."""
    corners, colour = solid.polygons[index]
    where = f"{solid.name}: polygon {index}"
    if len(corners) < 3:
        raise ObjectError(f"{where}: {len(corners)} corners, need 3 or more")
    if not GREY <= colour <= BROWN:
        raise ObjectError(f"{where}: colour {colour} is not 1..7")
    for k in corners:
        if not 0 <= k < len(solid.vertices):
            raise ObjectError(f"{where}: vertex number {k} out of range")
    normal = face_normal(solid.vertices, corners)
    if any(abs(c) > INT32_MAX for c in normal):
        raise ObjectError(f"{where}: cross product leaves 32 bits")
    if normal == (0, 0, 0):
        if allow_degenerate:
            return True
        raise ObjectError(f"{where}: first three corners on one line")
    points = [solid.vertices[k] for k in corners]
    outward = sub(centroid(points), solid.inside(index))
    if dot(normal, outward) <= 0:
        raise ObjectError(f"{where}: its front side faces inward")
    for k, p in enumerate(points[3:], start=3):
        # Whole-number corners make this exact: flat means exactly 0.
        if dot(sub(p, points[0]), normal) != 0:
            raise ObjectError(f"{where}: corner {k} is off the plane of the "
                              "first three")
    for k in range(len(points)):
        a, b, c = points[k], points[(k + 1) % len(points)], points[(k + 2) % len(points)]
        if dot(cross(sub(b, a), sub(c, b)), normal) <= 0:
            raise ObjectError(f"{where}: not convex at corner "
                              f"{(k + 1) % len(points)}")
    return False


def check_closed(solid):
    # Every edge is used once in each direction: the surface is closed and
    # all its faces run the same way round.
    edges = {}
    for index, (corners, _) in enumerate(solid.polygons):
        for k in range(len(corners)):
            edge = (corners[k], corners[(k + 1) % len(corners)])
            if edge in edges:
                raise ObjectError(f"{solid.name}: edge {edge} used twice the "
                                  f"same way (polygons {edges[edge]} and {index})")
            edges[edge] = index
    for a, b in edges:
        if (b, a) not in edges:
            raise ObjectError(f"{solid.name}: edge ({a}, {b}) has no "
                              "neighbour: the surface is not closed")


def check_solid(solid, allow_degenerate=False):
    """Returns the number of degenerate faces (0 unless allowed)."""
    if len(solid.vertices) > INT16_MAX or len(solid.polygons) > INT16_MAX:
        raise ObjectError(f"{solid.name}: {len(solid.vertices)} vertices and "
                          f"{len(solid.polygons)} polygons; at most "
                          f"{INT16_MAX} of each")
    for number, p in enumerate(solid.vertices):
        if not all(isinstance(c, int) and INT16_MIN <= c <= INT16_MAX for c in p):
            raise ObjectError(f"{solid.name}: vertex {number} {p} is not "
                              "three 16-bit whole numbers")
    check_closed(solid)
    return sum(check_polygon(solid, i, allow_degenerate)
               for i in range(len(solid.polygons)))


# --- the file format -------------------------------------------------------

def object_text(solid):
    # Every number ends with a comma: white space alone does not end one.
    lines = [f"* {c}" for c in solid.comments] + [f"* {MADE_BY}"]
    lines.append(f"{len(solid.vertices)},")
    lines += [f"{x},{y},{z}," for x, y, z in solid.vertices]
    lines.append(f"{len(solid.polygons)},")
    for corners, colour in solid.polygons:
        lines.append(f"{len(corners)}, {','.join(map(str, corners))}, {colour},")
    return "\n".join(lines) + "\n"


def read_numbers(text, count):
    """The first count numbers of an object file, read as the viewer reads them."""
    skip = " \t\n\v\f\r"
    data = text.replace("\r", "").split("\x1a")[0]
    pos = 0

    def next_char():
        nonlocal pos
        while pos < len(data):
            while pos < len(data) and data[pos] in skip:
                pos += 1
            if pos >= len(data):
                break
            ch = data[pos]
            pos += 1
            if ch != "*":
                return ch
            end = data.find("\n", pos)
            pos = len(data) if end < 0 else end + 1
        return ""

    numbers = []
    for _ in range(count):
        sign, num = 1, 0
        ch = next_char()
        if ch == "-":
            sign, ch = -1, next_char()
        while ch.isdigit() and ch.isascii():
            num = num * 10 + int(ch)
            ch = next_char()
        numbers.append(sign * num)
    return numbers


def expected_numbers(solid):
    numbers = [len(solid.vertices)]
    for p in solid.vertices:
        numbers += p
    numbers.append(len(solid.polygons))
    for corners, colour in solid.polygons:
        numbers += [len(corners)] + list(corners) + [colour]
    return numbers


def write_text(path, text):
    tmp_path = path + ".tmp"
    with open(tmp_path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    os.replace(tmp_path, path)


def write_solid(path, solid, allow_degenerate=False):
    degenerate = check_solid(solid, allow_degenerate)
    text = object_text(solid)
    want = expected_numbers(solid)
    assert read_numbers(text, len(want)) == want, f"{path}: reads back wrong"
    write_text(path, text)
    return degenerate


# --- the shapes --------------------------------------------------------------

def cube(half_side=50):
    # Faces as (outward axis, u, v) with u x v = outward, so the corners
    # -u-v, +u-v, +u+v, -u+v run the way that makes the normal point out.
    x, y, z = (1, 0, 0), (0, 1, 0), (0, 0, 1)
    neg = lambda a: scale(a, -1)
    faces = [(x, y, z, RED), (neg(x), z, y, BLUE),
             (y, z, x, YELLOW), (neg(y), x, z, GREEN),
             (z, x, y, GREY), (neg(z), y, x, PURPLE)]
    vertices = [(sx * half_side, sy * half_side, sz * half_side)
                for sx in (-1, 1) for sy in (-1, 1) for sz in (-1, 1)]
    polygons = []
    for n, u, v, colour in faces:
        corners = []
        for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = tuple(half_side * (n[i] + a * u[i] + b * v[i]) for i in range(3))
            corners.append(vertices.index(p))
        polygons.append((corners, colour))
    return Solid("cube", [f"cube of side {2 * half_side}, six faces in six colours"],
                 vertices, polygons)


def torus(major=55, minor=22, around=24, tube=12):
    # The axis is y, toward the viewer, so at angles 0 the hole faces front.
    # Each cell of the grid is two triangles of one colour: its four corners,
    # rounded to whole units, are no longer on one plane.
    colours = (BLUE, YELLOW)

    def number(i, j):
        return (i % around) * tube + (j % tube)

    vertices = []
    for i in range(around):
        u = 2 * math.pi * i / around
        for j in range(tube):
            v = 2 * math.pi * j / tube
            radial = major + minor * math.cos(v)
            vertices.append(round_point((radial * math.cos(u), minor * math.sin(v),
                                         radial * math.sin(u))))
    polygons = []
    for i in range(around):
        for j in range(tube):
            # Along the tube first, then around: that order faces outward.
            a, b, c, d = (number(i, j), number(i, j + 1), number(i + 1, j + 1),
                          number(i + 1, j))
            colour = colours[(i + j) % 2]
            polygons += [([a, b, c], colour), ([a, c, d], colour)]

    def inside(face):
        # The tube's core circle behind the face, not the torus's centre.
        i = face // (2 * tube)
        u = 2 * math.pi * (i + 0.5) / around
        return (major * math.cos(u), 0.0, major * math.sin(u))

    return Solid("torus", [f"torus of radii {major} and {minor}, {around} x {tube} "
                           "cells of two triangles in two alternating colours"],
                 vertices, polygons, inside)


MAX_ICOSPHERE_LEVEL = 5  # level 6 has 40962 vertices, past the 16-bit count


def icosphere(level, radius):
    if not 0 <= level <= MAX_ICOSPHERE_LEVEL:
        raise ObjectError(f"icosphere: level {level} is not 0..{MAX_ICOSPHERE_LEVEL}")
    if not 1 <= radius <= INT16_MAX:
        raise ObjectError(f"icosphere: radius {radius} is not 1..{INT16_MAX}")
    phi = (1 + math.sqrt(5)) / 2
    unit = [normalised(p) for p in
            [(-1, phi, 0), (1, phi, 0), (-1, -phi, 0), (1, -phi, 0),
             (0, -1, phi), (0, 1, phi), (0, -1, -phi), (0, 1, -phi),
             (phi, 0, -1), (phi, 0, 1), (-phi, 0, -1), (-phi, 0, 1)]]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11),
             (1, 5, 9), (5, 11, 4), (11, 10, 2), (10, 7, 6), (7, 1, 8),
             (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9),
             (4, 9, 5), (2, 4, 11), (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    for _ in range(level):
        midpoints = {}

        def midpoint(a, b):
            key = (min(a, b), max(a, b))
            if key not in midpoints:
                midpoints[key] = len(unit)
                unit.append(normalised(add(unit[a], unit[b])))
            return midpoints[key]

        next_faces = []
        for a, b, c in faces:
            ab, bc, ca = midpoint(a, b), midpoint(b, c), midpoint(c, a)
            next_faces += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = next_faces
    polygons = [([a, b, c], GREY) for a, b, c in faces]
    vertices = [round_point(scale(p, radius)) for p in unit]
    return Solid("icosphere", [f"icosahedron of radius {radius} subdivided {level} "
                               f"times, {len(polygons)} triangles"],
                 vertices, polygons, lambda face: (0.0, 0.0, 0.0))


def banded_sphere(radius=70, level=2):
    # Triangles stay flat after rounding, where the quads of a latitude and
    # longitude grid do not; the bands run by height all the same.
    bands = (RED, YELLOW, GREEN, BLUE, PURPLE)
    solid = icosphere(level, radius)
    for index, (corners, _) in enumerate(solid.polygons):
        height = centroid([solid.vertices[k] for k in corners])[2]
        band = min(int((height + radius) * len(bands) / (2 * radius)), len(bands) - 1)
        solid.polygons[index] = (corners, bands[band])
    solid.name = "sphere"
    solid.comments = [f"faceted sphere of radius {radius}: an icosahedron "
                      f"subdivided {level} times, {len(solid.polygons)} "
                      f"triangles in {len(bands)} colour bands"]
    return solid


# --- command line -----------------------------------------------------------

def write_samples(directory):
    os.makedirs(directory, exist_ok=True)
    for solid in (cube(), banded_sphere(), torus()):
        path = os.path.join(directory, f"{solid.name}.K04")
        write_solid(path, solid)
        far = max(length(p) for p in solid.vertices)
        print(f"{path}: {len(solid.vertices)} vertices, {len(solid.polygons)} "
              f"polygons, radius {far:.1f}")
    path = os.path.join(directory, "square.K04")
    write_text(path, SQUARE_TEXT + f"* {MADE_BY}\n")
    print(f"{path}: the format's example square")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command")
    samples = commands.add_parser("samples", help="write the sample objects")
    samples.add_argument("--dir", default=DEFAULT_DIR)
    ico = commands.add_parser("icosphere", help="write a subdivided icosahedron")
    ico.add_argument("--level", type=int, required=True)
    ico.add_argument("--radius", type=int, required=True)
    ico.add_argument("out")
    args = parser.parse_args()
    try:
        if args.command == "icosphere":
            solid = icosphere(args.level, args.radius)
            degenerate = write_solid(args.out, solid, allow_degenerate=True)
            print(f"{args.out}: {len(solid.vertices)} vertices, "
                  f"{len(solid.polygons)} triangles, {degenerate} degenerate "
                  "after rounding (first three corners on one line)")
        else:
            write_samples(getattr(args, "dir", DEFAULT_DIR))
    except (ObjectError, OSError) as e:
        print(f"make_objects: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
