#!/usr/bin/env python3
"""Writes the built-in model texts (box, teapot, monkey head) as Wavefront OBJ into a folder.

usage: make_models.py <output folder>

Every model is made here from numbers of our own, Y up, triangles wound counter-clockwise seen from
outside. The output is the same on every run, so the embedded data only changes with this script.
"""
import math
import os
import sys

HEADER = "# Zentrope make_models.py\n# {name}: built at build time, do not edit\n"


def fmt(x):
    text = "%.6f" % x
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def normalise(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v) if length > 1e-12 else (0.0, 0.0, 0.0)


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def bezier(p, t):
    s = 1.0 - t
    w = (s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t)
    return tuple(sum(w[i] * p[i][k] for i in range(4)) for k in range(len(p[0])))


def bezier_tangent(p, t):
    s = 1.0 - t
    w = (-3 * s * s, 3 * s * s - 6 * s * t, 6 * s * t - 3 * t * t, 3 * t * t)
    return tuple(sum(w[i] * p[i][k] for i in range(4)) for k in range(len(p[0])))


class Model:
    """Vertices with a position, a normal and an optional texture coordinate, and triangles."""

    def __init__(self):
        self.positions = []
        self.normals = []
        self.texcoords = []
        self.triangles = []

    def grid(self, rows, columns, vertex):
        """Adds a (rows + 1) x (columns + 1) vertex grid made by vertex(i, j) -> (position, normal, uv)
        and two triangles per cell; cells with a repeated position are dropped."""
        base = len(self.positions)
        for i in range(rows + 1):
            for j in range(columns + 1):
                position, normal, uv = vertex(i, j)
                self.positions.append(position)
                self.normals.append(normal)
                if uv is not None:
                    self.texcoords.append(uv)
        stride = columns + 1
        for i in range(rows):
            for j in range(columns):
                a = base + i * stride + j
                b, c, d = a + stride, a + stride + 1, a + 1
                for tri in ((a, b, c), (a, c, d)):
                    corners = {self.positions[k] for k in tri}
                    if len(corners) == 3:
                        self.triangles.append(tri)

    def transform(self, scale, offset):
        # Z up to Y up: (x, y, z) -> (x, z, -y), a proper rotation, so windings stay.
        self.positions = [tuple(scale * c + o for c, o in zip((x, z, -y), offset)) for x, y, z in self.positions]
        self.normals = [(x, z, -y) for x, y, z in self.normals]

    def write(self, path, name):
        with_uv = len(self.texcoords) == len(self.positions)
        lines = [HEADER.format(name=name)]
        lines += ["v %s %s %s\n" % tuple(fmt(c) for c in p) for p in self.positions]
        if with_uv:
            lines += ["vt %s %s\n" % tuple(fmt(c) for c in t) for t in self.texcoords]
        lines += ["vn %s %s %s\n" % tuple(fmt(c) for c in normalise(n)) for n in self.normals]
        lines.append("s 1\n")
        corner = "{0}/{0}/{0}" if with_uv else "{0}//{0}"
        for tri in self.triangles:
            lines.append("f " + " ".join(corner.format(k + 1) for k in tri) + "\n")
        with open(path, "w", newline="\n") as f:
            f.writelines(lines)


def box(path):
    """A cube from -0.75 to 0.75, one normal per face, the faces unfolded as a cross in steps of 1/8."""
    h = 0.75
    # Each face: corners bottom-left, bottom-right, top-right, top-left seen from outside, its normal and
    # the lower-left corner of its cell in the unfolding.
    faces = [
        (((-h, -h, -h), (-h, -h, h), (-h, h, h), (-h, h, -h)), (-1, 0, 0), (0.0, 0.375)),
        (((-h, -h, h), (h, -h, h), (h, h, h), (-h, h, h)), (0, 0, 1), (0.25, 0.375)),
        (((h, -h, h), (h, -h, -h), (h, h, -h), (h, h, h)), (1, 0, 0), (0.5, 0.375)),
        (((h, -h, -h), (-h, -h, -h), (-h, h, -h), (h, h, -h)), (0, 0, -1), (0.75, 0.375)),
        (((-h, h, h), (h, h, h), (h, h, -h), (-h, h, -h)), (0, 1, 0), (0.25, 0.625)),
        (((-h, -h, -h), (h, -h, -h), (h, -h, h), (-h, -h, h)), (0, -1, 0), (0.25, 0.125)),
    ]
    positions, texcoords, normals, triangles = [], [], [], []

    def index(items, item):
        if item not in items:
            items.append(item)
        return items.index(item) + 1

    for corners, normal, (u, v) in faces:
        cell = ((u, v), (u + 0.25, v), (u + 0.25, v + 0.25), (u, v + 0.25))
        n = index(normals, normal)
        keys = [(index(positions, corners[k]), index(texcoords, cell[k]), n) for k in range(4)]
        triangles += [(keys[0], keys[1], keys[2]), (keys[0], keys[2], keys[3])]
    assert (len(positions), len(texcoords), len(normals), len(triangles)) == (8, 14, 6, 12)
    lines = [HEADER.format(name="box")]
    lines += ["v %s %s %s\n" % tuple(fmt(c) for c in p) for p in positions]
    lines += ["vt %s %s\n" % tuple(fmt(c) for c in t) for t in texcoords]
    lines += ["vn %s %s %s\n" % tuple(fmt(c) for c in n) for n in normals]
    lines.append("s 1\n")
    lines += ["f " + " ".join("%d/%d/%d" % k for k in tri) + "\n" for tri in triangles]
    with open(path, "w", newline="\n") as f:
        f.writelines(lines)


# Profiles (radius, height) of the teapot's round parts, each a cubic Bezier, after the public-domain
# teapot patch data; the handle and spout are tubes swept along centre curves of our own.
TEAPOT_PROFILES = [
    ((1.4, 2.4), (1.3375, 2.53125), (1.4375, 2.53125), (1.5, 2.4)),  # rim
    ((1.5, 2.4), (1.75, 1.875), (2.0, 1.35), (2.0, 0.9)),  # upper body
    ((2.0, 0.9), (2.0, 0.45), (1.5, 0.225), (1.5, 0.15)),  # lower body
    ((1.5, 0.15), (1.5, 0.075), (1.4, 0.0), (0.0, 0.0)),  # bottom
    ((0.0, 3.15), (0.8, 3.15), (0.0, 2.85), (0.2, 2.7)),  # lid knob
    ((0.2, 2.7), (0.4, 2.55), (1.3, 2.55), (1.3, 2.4)),  # lid
]
HANDLE = [
    (((-1.45, 2.1), (-2.3, 2.1), (-2.6, 2.05), (-2.6, 1.65)), (0.12, 0.3), (0.12, 0.3)),
    (((-2.6, 1.65), (-2.6, 1.25), (-2.4, 0.95), (-1.85, 0.8)), (0.12, 0.3), (0.12, 0.3)),
]
SPOUT = [
    (((1.6, 1.0), (2.3, 1.0), (2.4, 1.6), (2.6, 2.1)), (0.45, 0.45), (0.18, 0.18)),
    (((2.6, 2.1), (2.75, 2.38), (2.95, 2.45), (3.25, 2.45)), (0.18, 0.18), (0.24, 0.2)),
]


def surface_of_revolution(model, profile, rows, columns, v0, v1):
    def vertex(i, j):
        t = i / rows
        phi = 2 * math.pi * j / columns
        r, z = bezier(profile, t)
        dr, dz = bezier_tangent(profile, t)
        if abs(dr) + abs(dz) < 1e-9:
            dr, dz = bezier_tangent(profile, min(max(t, 1e-3), 1 - 1e-3))
        nr, nz = -dz, dr
        c, s = math.cos(phi), math.sin(phi)
        return (r * c, r * s, z), (nr * c, nr * s, nz), (j / columns, v0 + (v1 - v0) * t)

    model.grid(rows, columns, vertex)


def tube(model, segments, rows, columns):
    """A tube along centre curves in the xz-plane with an elliptic cross-section: half-thickness in the
    plane, half-width across it, each eased from the segment's start to its end value."""
    for index, (curve, start, end) in enumerate(segments):
        def vertex(i, j, curve=curve, start=start, end=end, index=index):
            t = i / rows
            theta = 2 * math.pi * j / columns
            x, z = bezier(curve, t)
            tx, tz = normalise(bezier_tangent(curve, t) + (0.0,))[:2]
            ease = t * t * (3 - 2 * t)
            a = start[0] + (end[0] - start[0]) * ease
            b = start[1] + (end[1] - start[1]) * ease
            # In-plane side vector = tangent x (0, 1, 0), so the windings face outwards.
            nx, nz = -tz, tx
            c, s = math.cos(theta), math.sin(theta)
            position = (x + a * c * nx, b * s, z + a * c * nz)
            normal = (c / a * nx, s / b, c / a * nz)
            return position, normal, ((index + t) / len(segments), j / columns)

        model.grid(rows, columns, vertex)


def teapot(path):
    model = Model()
    parts = len(TEAPOT_PROFILES)
    for k, profile in enumerate(TEAPOT_PROFILES):
        surface_of_revolution(model, profile, 14, 64, k / parts, (k + 1) / parts)
    tube(model, HANDLE, 16, 24)
    tube(model, SPOUT, 16, 24)
    # Height 3.15 scaled to about 1.54 and centred on the origin.
    scale = 1.54 / 3.15
    model.transform(scale, (0.0, -1.575 * scale, 0.0))
    model.write(path, "teapot")


def ellipsoid(model, centre, radii, rows, columns, squash=None):
    """An ellipsoid (poles on the y axis); squash(x, y, z) may move a unit-sphere point before scaling."""

    def vertex(i, j):
        theta = math.pi * i / rows
        phi = 2 * math.pi * j / columns
        # Rows run from the top pole down; columns turn from +z towards +x, which faces the
        # windings outwards.
        x = math.sin(theta) * math.sin(phi)
        y = math.cos(theta)
        z = math.sin(theta) * math.cos(phi)
        if squash:
            x, y, z = squash(x, y, z)
        p = (centre[0] + radii[0] * x, centre[1] + radii[1] * y, centre[2] + radii[2] * z)
        n = (x / radii[0], y / radii[1], z / radii[2])
        if i == 0 or i == rows:
            n = (0.0, 1.0 if i == 0 else -1.0, 0.0)
        return tuple(round(c, 9) for c in p), n, None

    model.grid(rows, columns, vertex)


def monkey(path):
    """A cartoon monkey head of our own: skull, brow, muzzle, eyes and ears, facing +z."""
    model = Model()

    def skull(x, y, z):
        # Flatter at the back, a little narrower at the chin.
        z = z * (0.82 if z < 0 else 1.0)
        x = x * (1.0 - 0.12 * max(0.0, -y))
        return x, y, z

    ellipsoid(model, (0.0, 0.05, 0.0), (0.82, 0.88, 0.78), 40, 64, skull)
    ellipsoid(model, (0.0, 0.22, 0.42), (0.7, 0.24, 0.34), 24, 48)  # brow
    ellipsoid(model, (0.0, -0.42, 0.4), (0.56, 0.4, 0.42), 28, 48)  # muzzle
    for side in (-1, 1):
        ellipsoid(model, (side * 0.3, 0.12, 0.66), (0.15, 0.15, 0.1), 16, 24)  # eye
        ellipsoid(model, (side * 0.08, -0.3, 0.79), (0.05, 0.035, 0.03), 8, 12)  # nostril
        ellipsoid(model, (side * 1.05, 0.12, -0.08), (0.28, 0.34, 0.1), 20, 32)  # ear
    model.write(path, "monkey")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    box(os.path.join(out, "box.obj"))
    teapot(os.path.join(out, "teapot.obj"))
    monkey(os.path.join(out, "monkey.obj"))


if __name__ == "__main__":
    main()
