#!/usr/bin/python3
"""Draws every picture and sound of the desktop program into src/resources/.

Runs with the system Python and its standard library only, and gives the same
pixels and samples on every run, so the committed files can always be rebuilt:

    /usr/bin/python3 scripts/make_artwork.py [output folder]

Shapes are described by signed distance functions (negative inside, in pixels),
drawn at several samples per pixel and box-filtered down, which anti-aliases
every edge.
"""

import math
import os
import struct
import sys
import wave
import zlib

# ---------------------------------------------------------------------------
# File writers


def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def _filter_rows(rows, bpp):
    """Chooses per row the filter with the smallest sum of magnitudes, as libpng does."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for row in rows:
        candidates = []
        for kind in range(5):
            f = bytearray(len(row))
            for i, x in enumerate(row):
                a = row[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                pred = (0, a, b, (a + b) >> 1, _paeth(a, b, c))[kind]
                f[i] = (x - pred) & 0xFF
            cost = sum(v if v < 128 else 256 - v for v in f)
            candidates.append((cost, kind, f))
        cost, kind, f = min(candidates, key=lambda t: (t[0], t[1]))
        out.append(kind)
        out += f
        prev = row
    return bytes(out)


def write_png(path, width, height, pixels, alpha):
    """pixels: rows of (r, g, b, a) tuples; writes colour type 6 with alpha, else 2."""
    channels = 4 if alpha else 3
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            row += bytes(pixels[y][x][:channels])
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    data = zlib.compress(_filter_rows(rows, channels), 9)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(_png_chunk(b"IHDR", header))
        f.write(_png_chunk(b"IDAT", data))
        f.write(_png_chunk(b"IEND", b""))


def write_wave(path, channels, frames):
    """frames: one tuple of floats in -1..1 per frame, one value per channel."""
    data = bytearray()
    for frame in frames:
        for v in frame:
            data += struct.pack("<h", int(round(max(-1.0, min(1.0, v)) * 32767)))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(data))


# ---------------------------------------------------------------------------
# Numbers and colours


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def smoothstep(e0, e1, v):
    t = clamp((v - e0) / (e1 - e0))
    return t * t * (3 - 2 * t)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def gradient(stops, t):
    """stops: [(position, colour)] in rising order; colours may carry alpha."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0))
    return stops[-1][1]


def rgba(colour, alpha=1.0):
    return (colour[0], colour[1], colour[2], alpha)


def linear(x0, y0, x1, y1, stops):
    """A paint that runs through stops from (x0, y0) to (x1, y1)."""
    dx, dy = x1 - x0, y1 - y0
    inv = 1.0 / (dx * dx + dy * dy)

    def paint(x, y):
        c = gradient(stops, ((x - x0) * dx + (y - y0) * dy) * inv)
        return c if len(c) == 4 else rgba(c)

    return paint


def vertical(y0, y1, top, bottom):
    return linear(0, y0, 0, y1, [(0.0, top), (1.0, bottom)])


def _hash(*ints):
    h = 2166136261
    for v in ints:
        h = ((h ^ (v & 0xFFFFFFFF)) * 16777619) & 0xFFFFFFFF
        h ^= h >> 13
        h = (h * 1274126177) & 0xFFFFFFFF
    return (h ^ (h >> 16)) / 4294967295.0


def value_noise(u, v, period_u, seed):
    """Smooth noise on a grid of unit cells that repeats every period_u along u."""
    iu, iv = math.floor(u), math.floor(v)
    fu, fv = u - iu, v - iv
    fu, fv = fu * fu * (3 - 2 * fu), fv * fv * (3 - 2 * fv)
    a = _hash(seed, iu % period_u, iv)
    b = _hash(seed, (iu + 1) % period_u, iv)
    c = _hash(seed, iu % period_u, iv + 1)
    d = _hash(seed, (iu + 1) % period_u, iv + 1)
    return (a + (b - a) * fu) + ((c + (d - c) * fu) - (a + (b - a) * fu)) * fv


class Random:
    """A small linear congruential generator: the same numbers on every Python."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0

    def signed(self):
        return self.next() * 2.0 - 1.0


# ---------------------------------------------------------------------------
# Shapes: a signed distance function in pixels and the box that holds it


class Shape:
    def __init__(self, sdf, box):
        self.sdf = sdf
        self.box = box  # (x0, y0, x1, y1)

    def grow(self, d):
        f = self.sdf
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: f(x, y) - d, (x0 - d, y0 - d, x1 + d, y1 + d))

    def __or__(self, other):
        f, g = self.sdf, other.sdf
        a, b = self.box, other.box
        return Shape(lambda x, y: min(f(x, y), g(x, y)),
                     (min(a[0], b[0]), min(a[1], b[1]), max(a[2], b[2]), max(a[3], b[3])))

    def __and__(self, other):
        f, g = self.sdf, other.sdf
        a, b = self.box, other.box
        return Shape(lambda x, y: max(f(x, y), g(x, y)),
                     (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])))

    def __sub__(self, other):
        f, g = self.sdf, other.sdf
        return Shape(lambda x, y: max(f(x, y), -g(x, y)), self.box)

    def moved(self, dx, dy):
        f = self.sdf
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: f(x - dx, y - dy), (x0 + dx, y0 + dy, x1 + dx, y1 + dy))

    def rotated(self, degrees, cx, cy):
        f = self.sdf
        c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
        x0, y0, x1, y1 = self.box
        corners = [(x - cx, y - cy) for x in (x0, x1) for y in (y0, y1)]
        xs = [cx + px * c - py * s for px, py in corners]
        ys = [cy + px * s + py * c for px, py in corners]

        def sdf(x, y):
            px, py = x - cx, y - cy
            return f(cx + px * c + py * s, cy - px * s + py * c)

        return Shape(sdf, (min(xs), min(ys), max(xs), max(ys)))

    def mirrored_y(self, axis):
        f = self.sdf
        x0, y0, x1, y1 = self.box
        return Shape(lambda x, y: f(x, 2 * axis - y), (x0, 2 * axis - y1, x1, 2 * axis - y0))


def circle(cx, cy, r):
    return Shape(lambda x, y: math.hypot(x - cx, y - cy) - r, (cx - r, cy - r, cx + r, cy + r))


def _segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else clamp(((x - ax) * dx + (y - ay) * dy) / length2)
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def polyline(points, width):
    """A stroke with round caps and joins through points."""
    half = width / 2
    segments = list(zip(points, points[1:])) or [(points[0], points[0])]

    def sdf(x, y):
        return min(_segment_distance(x, y, a[0], a[1], b[0], b[1]) for a, b in segments) - half

    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return Shape(sdf, (min(xs) - half, min(ys) - half, max(xs) + half, max(ys) + half))


def line(ax, ay, bx, by, width):
    return polyline([(ax, ay), (bx, by)], width)


def polygon(points):
    edges = list(zip(points, points[1:] + points[:1]))

    def sdf(x, y):
        d = min(_segment_distance(x, y, a[0], a[1], b[0], b[1]) for a, b in edges)
        inside = False
        for (ax, ay), (bx, by) in edges:
            if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                inside = not inside
        return -d if inside else d

    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return Shape(sdf, (min(xs), min(ys), max(xs), max(ys)))


def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def sdf(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return Shape(sdf, (x0, y0, x1, y1))


def arc(cx, cy, r, width, start, end):
    """A stroke along the circle from start to end degrees (clockwise on screen), round caps."""
    half = width / 2
    mid = math.radians((start + end) / 2)
    span = math.radians(end - start) / 2
    ends = [(cx + r * math.cos(math.radians(a)), cy + r * math.sin(math.radians(a))) for a in (start, end)]

    def sdf(x, y):
        px, py = x - cx, y - cy
        a = math.atan2(py, px) - mid
        a = (a + math.pi) % (2 * math.pi) - math.pi
        if abs(a) <= span:
            return abs(math.hypot(px, py) - r) - half
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - half

    return Shape(sdf, (cx - r - half, cy - r - half, cx + r + half, cy + r + half))


# ---------------------------------------------------------------------------
# Canvas: premultiplied colour sampled several times per pixel


class Canvas:
    def __init__(self, width, height, samples, background=None):
        self.width, self.height, self.n = width, height, samples
        self.sw, self.sh = width * samples, height * samples
        size = self.sw * self.sh
        if background is None:
            self.r, self.g, self.b, self.a = [0.0] * size, [0.0] * size, [0.0] * size, [0.0] * size
        else:
            self.r = [float(background[0])] * size
            self.g = [float(background[1])] * size
            self.b = [float(background[2])] * size
            self.a = [1.0] * size

    def fill(self, shape, paint, softness=0.0):
        """Lays paint (a colour with alpha, or a function of x, y giving one) over shape."""
        n = self.n
        k = n if softness <= 0 else min(float(n), 1.0 / softness)
        margin = 1.0 + max(softness, 0.0)
        x0, y0, x1, y1 = shape.box
        sx0 = max(0, int(math.floor((x0 - margin) * n)))
        sy0 = max(0, int(math.floor((y0 - margin) * n)))
        sx1 = min(self.sw, int(math.ceil((x1 + margin) * n)))
        sy1 = min(self.sh, int(math.ceil((y1 + margin) * n)))
        sdf = shape.sdf
        constant = None if callable(paint) else paint
        R, G, B, A = self.r, self.g, self.b, self.a
        inv = 1.0 / n
        for sy in range(sy0, sy1):
            y = (sy + 0.5) * inv
            base = sy * self.sw
            for sx in range(sx0, sx1):
                x = (sx + 0.5) * inv
                cover = 0.5 - sdf(x, y) * k
                if cover <= 0.0:
                    continue
                if cover > 1.0:
                    cover = 1.0
                c = constant or paint(x, y)
                a = c[3] * cover
                if a <= 0.0:
                    continue
                i = base + sx
                keep = 1.0 - a
                R[i] = c[0] * a + R[i] * keep
                G[i] = c[1] * a + G[i] * keep
                B[i] = c[2] * a + B[i] * keep
                A[i] = a + A[i] * keep

    def outlined(self, shape, fill, outline, width=1.0):
        """Fills shape and rings it with an outline of the given width centred on its edge."""
        self.fill(shape.grow(width / 2), outline)
        self.fill(shape.grow(-width / 2), fill)

    def pixels(self):
        """Box-filters the samples down to rows of (r, g, b, a) bytes, alpha not premultiplied."""
        n = self.n
        count = float(n * n)
        rows = []
        for y in range(self.height):
            row = []
            for x in range(self.width):
                r = g = b = a = 0.0
                for sy in range(y * n, y * n + n):
                    i = sy * self.sw + x * n
                    for j in range(i, i + n):
                        r += self.r[j]
                        g += self.g[j]
                        b += self.b[j]
                        a += self.a[j]
                row.append(_unpremultiply(r / count, g / count, b / count, a / count))
            rows.append(row)
        return rows


def _unpremultiply(r, g, b, a):
    if a <= 1e-6:
        return (0, 0, 0, 0)
    return (int(round(clamp(r / a, 0, 255))), int(round(clamp(g / a, 0, 255))),
            int(round(clamp(b / a, 0, 255))), int(round(clamp(a, 0, 1) * 255)))


def sample_image(width, height, samples, colour_at):
    """Averages colour_at(x, y) -> (r, g, b, a) over a grid of samples in each pixel."""
    rows = []
    offsets = [(i + 0.5) / samples for i in range(samples)]
    count = float(samples * samples)
    for y in range(height):
        row = []
        for x in range(width):
            r = g = b = a = 0.0
            for oy in offsets:
                for ox in offsets:
                    cr, cg, cb, ca = colour_at(x + ox, y + oy)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            row.append(_unpremultiply(r / count, g / count, b / count, a / count))
        rows.append(row)
    return rows


# ---------------------------------------------------------------------------
# The black hole: turned about the centre of its 173 x 170 frame by the program

HOLE_CX, HOLE_CY = 87.0, 85.5  # pixel (86.5, 85) in the frame's own indexing
HORIZON = 17.0
PHOTON_RING = 19.6

DISC_COLOURS = [
    (0.00, (6, 4, 16)),
    (0.10, (38, 10, 62)),
    (0.25, (96, 26, 128)),
    (0.42, (176, 48, 118)),
    (0.58, (232, 96, 54)),
    (0.74, (255, 156, 48)),
    (0.88, (255, 214, 130)),
    (1.00, (255, 248, 228)),
]


def _stars():
    rnd = Random(1977)
    stars = []
    while len(stars) < 70:
        x, y = rnd.next() * 173, rnd.next() * 170
        r = math.hypot(x - HOLE_CX, y - HOLE_CY)
        if r < 42:
            continue
        brightness = 0.25 + 0.75 * rnd.next() ** 3
        tint = mix((255, 236, 210), (190, 210, 255), rnd.next())
        stars.append((x, y, brightness, tint))
    return stars


STARS = _stars()


def black_hole_colour(x, y):
    dx, dy = x - HOLE_CX, y - HOLE_CY
    r = math.hypot(dx, dy)
    theta = math.atan2(dy, dx)

    # Space: a faint violet haze that thickens toward the disc.
    haze = math.exp(-max(r - 40.0, 0.0) / 26.0)
    space = mix((3, 2, 9), (26, 10, 44), haze * 0.8)
    for sx, sy, brightness, tint in STARS:
        d2 = (x - sx) ** 2 + (y - sy) ** 2
        if d2 < 4.0:
            glow = brightness * math.exp(-d2 * 3.2)
            space = mix(space, tint, clamp(glow))

    if r < HORIZON - 0.8:
        return (0.0, 0.0, 0.0, 1.0)

    # Accretion disc: trailing spiral arms, turbulent streaks, hot inner edge.
    log_r = math.log(max(r, 1.0) / HORIZON)
    swirl = theta + 2.35 * log_r
    arms = 0.5 + 0.5 * math.cos(2.0 * swirl)
    arms = arms ** 1.6
    streaks = value_noise(swirl * 24.0 / (2 * math.pi), r / 3.2, 24, 11)
    fine = value_noise((theta + 3.1 * log_r) * 64.0 / (2 * math.pi), r / 1.4, 64, 23)
    texture = 0.55 + 0.3 * streaks + 0.15 * fine
    rise = smoothstep(HORIZON, PHOTON_RING + 2.5, r)
    falloff = math.exp(-max(r - PHOTON_RING - 2.0, 0.0) / 27.0) * (1.0 - smoothstep(60.0, 80.0, r))
    # The side that swings toward the viewer is brighter; it shows the turn.
    beaming = 1.0 + 0.22 * math.cos(theta + 0.9)
    heat = rise * falloff * beaming * texture * (0.25 + 0.9 * arms)
    heat += 0.9 * math.exp(-((r - PHOTON_RING) / 1.1) ** 2)  # photon ring
    heat += 0.35 * rise * math.exp(-max(r - PHOTON_RING, 0.0) / 6.0) * (0.6 + 0.4 * arms)  # inner glow
    heat = 1.0 - math.exp(-1.9 * heat)

    # Outer parts glow violet, the inner parts orange to white.
    cool = smoothstep(24.0, 64.0, r)
    t = clamp(heat * (1.0 - 0.3 * cool))
    disc = gradient(DISC_COLOURS, t)
    colour = mix(space, disc, clamp(heat * 1.6))

    # The shadow: the horizon swallows the disc's inner rim.
    shadow = smoothstep(HORIZON - 0.8, HORIZON + 1.6, r)
    return (colour[0] * shadow, colour[1] * shadow, colour[2] * shadow, 1.0)


def make_black_hole():
    return sample_image(173, 170, 3, black_hole_colour)


# ---------------------------------------------------------------------------
# The window: silhouette, bezel on top, backdrop of the progress display

WIN_C = 85.0
WIN_R = 85.0
BEZEL_IN = 76.0


def make_shape():
    def colour(x, y):
        r = math.hypot(x - WIN_C, y - WIN_C)
        return (0, 0, 0, clamp((WIN_R - 0.4 - r) / 1.3 + 0.5))

    return sample_image(170, 170, 4, colour)


LIGHT = (-0.45, -0.62, 0.64)  # from the upper left, toward the viewer


def _normalise(v):
    length = math.sqrt(sum(c * c for c in v))
    return tuple(c / length for c in v)


def _metal(nx, ny, nz, theta, base):
    lx, ly, lz = _normalise(LIGHT)
    diffuse = max(0.0, nx * lx + ny * ly + nz * lz)
    hx, hy, hz = _normalise((lx, ly, lz + 1.0))
    specular = max(0.0, nx * hx + ny * hy + nz * hz) ** 40
    # Polished metal mirrors its surroundings: bands that run around the ring.
    sheen = 0.5 + 0.32 * math.cos(2 * (theta + 0.8)) + 0.12 * math.cos(6 * theta + 0.3)
    shade = 0.22 + 0.62 * diffuse * (0.45 + 0.8 * sheen)
    c = tuple(clamp(v * shade + 255 * specular * 0.95, 0, 255) for v in base)
    return c


def main_colour(x, y):
    dx, dy = x - WIN_C, y - WIN_C
    r = math.hypot(dx, dy)
    theta = math.atan2(dy, dx)
    ux, uy = (dx / r, dy / r) if r > 0 else (0.0, 0.0)

    if r < BEZEL_IN:
        # Glass: a soft shadow under the bezel and a faint reflection at the top left.
        shade = smoothstep(BEZEL_IN - 7.0, BEZEL_IN, r) ** 2 * 0.55
        gx, gy = x - (WIN_C - 26), y - (WIN_C - 34)
        gloss = math.exp(-(gx * gx / 1500.0 + gy * gy / 520.0)) * 0.10
        gloss *= smoothstep(BEZEL_IN - 2.0, BEZEL_IN - 16.0, r)
        if gloss > shade:
            return (235, 240, 255, gloss)
        return (0, 0, 0, shade)

    if r < 79.6:
        # Inner chamfer, sloping down toward the glass, with engraved marks.
        u = (r - BEZEL_IN) / 3.6
        nz = 0.8
        nx, ny = -ux * 0.6, -uy * 0.6
        c = _metal(nx, ny, nz, theta, (78, 84, 98))
        c = mix(c, (20, 22, 28), 0.45 * (1 - u))
        mark = 0.0
        step = 2 * math.pi / 60
        k = round(theta / step)
        long_mark = k % 5 == 0
        along = abs(theta - k * step) * r
        reach = 77.0 if long_mark else 78.0
        if along < 0.55 and r > reach:
            mark = clamp(0.55 - along) / 0.55
        c = mix(c, (215, 222, 235), mark * (0.85 if long_mark else 0.55))
        edge = smoothstep(BEZEL_IN - 0.5, BEZEL_IN + 0.6, r)
        return (c[0], c[1], c[2], edge)

    # Outer rim: a rounded band of brushed metal.
    u = clamp((r - 82.2) / 2.9, -1.0, 1.0)
    nz = math.sqrt(max(0.0, 1 - u * u))
    c = _metal(ux * u, uy * u, nz, theta, (222, 228, 240))
    groove = math.exp(-((r - 79.6) / 0.5) ** 2)
    c = mix(c, (12, 13, 16), 0.7 * groove)
    outer = 1.0 - smoothstep(WIN_R - 1.6, WIN_R, r)
    c = mix((14, 15, 19), c, 0.35 + 0.65 * outer)
    # Opaque through the silhouette's soft edge, clear in the corners.
    return (c[0], c[1], c[2], 1.0 - smoothstep(WIN_R + 0.5, WIN_R + 1.5, r))


def make_main():
    return sample_image(170, 170, 4, main_colour)


def progress_back_colour(x, y):
    r = math.hypot(x - WIN_C, y - WIN_C)
    edge = 1.0 - smoothstep(BEZEL_IN - 3.0, BEZEL_IN + 1.0, r)
    if edge <= 0:
        return (0, 0, 0, 0)
    # A darker glass disc with a lighter band behind the text and the bar.
    band = smoothstep(40.0, 52.0, y) * (1.0 - smoothstep(100.0, 122.0, y))
    colour = mix((6, 9, 18), (18, 34, 58), band)
    glow = math.exp(-((y - 86.0) / 16.0) ** 2) * math.exp(-((x - WIN_C) / 60.0) ** 2)
    colour = mix(colour, (30, 70, 110), 0.5 * glow)
    alpha = (0.82 + 0.08 * band) * edge
    return (colour[0], colour[1], colour[2], alpha)


def make_progress_back():
    return sample_image(191, 191, 3, progress_back_colour)


# ---------------------------------------------------------------------------
# Progress bar: a frame and a fill, each cut from one long capsule so that the
# stretched middle column meets its ends without a seam.


def _frame_colour(y, inner):
    """Colour of the frame at height y: metal rim outside, dark track inside."""
    if inner:
        t = (y - 2.0) / 10.0
        return rgba(gradient([(0.0, (4, 6, 12)), (0.5, (10, 14, 24)), (1.0, (20, 26, 40))], t))
    t = y / 14.0
    return rgba(gradient([(0.0, (150, 160, 178)), (0.45, (72, 78, 92)), (1.0, (118, 126, 142))], t))


def make_progress_frame():
    width = 17  # 8 left, 2 middle, 7 right
    c = Canvas(width, 14, 8)
    outer = rounded_rect(0.0, 0.0, float(width), 14.0, 7.0)
    inner = rounded_rect(2.0, 2.0, width - 2.0, 12.0, 5.0)
    c.fill(outer, lambda x, y: _frame_colour(y, False))
    c.fill(inner, lambda x, y: _frame_colour(y, True))
    # A soft shine along the top of the rim.
    c.fill(rounded_rect(3.0, 0.4, width - 3.0, 1.2, 0.4), (230, 236, 248, 0.5))
    px = c.pixels()
    left = [row[0:8] for row in px]
    middle = [row[8:10] for row in px]
    right = [row[10:17] for row in px]
    return left, middle, right


def _fill_colour(x, y):
    t = y / 9.0
    return rgba(gradient([(0.0, (190, 248, 255)), (0.22, (92, 220, 255)), (0.55, (20, 150, 240)),
                          (0.85, (18, 92, 210)), (1.0, (40, 130, 230))], t))


def make_progress_fill():
    c = Canvas(11, 9, 8)  # 5 left, 1 middle, 5 right
    c.fill(rounded_rect(0.0, 0.0, 11.0, 9.0, 4.5), _fill_colour)
    c.fill(rounded_rect(2.0, 1.0, 9.0, 2.6, 0.8), (255, 255, 255, 0.35))
    px = c.pixels()
    return [row[0:5] for row in px], [row[5:6] for row in px], [row[6:11] for row in px]


# ---------------------------------------------------------------------------
# Buttons

STROKE_FONT = {
    # Letters as strokes in a box 4 wide and 7 high.
    "S": [[(4.0, 1.0), (3.2, 0.2), (0.9, 0.2), (0.1, 1.0), (0.1, 2.6), (0.9, 3.4), (3.1, 3.6),
           (3.9, 4.4), (3.9, 6.0), (3.1, 6.8), (0.8, 6.8), (0.0, 6.0)]],
    "T": [[(0.0, 0.2), (4.0, 0.2)], [(2.0, 0.2), (2.0, 6.8)]],
    "O": [[(1.1, 0.2), (2.9, 0.2), (3.9, 1.2), (3.9, 5.8), (2.9, 6.8), (1.1, 6.8), (0.1, 5.8),
           (0.1, 1.2), (1.1, 0.2)]],
    "P": [[(0.2, 6.8), (0.2, 0.2), (2.8, 0.2), (3.8, 1.2), (3.8, 2.8), (2.8, 3.8), (0.2, 3.8)]],
}


def text_shape(text, x, y, scale, advance, width):
    shape = None
    for i, ch in enumerate(text):
        for stroke in STROKE_FONT[ch]:
            s = polyline([(x + i * advance + px * scale, y + py * scale) for px, py in stroke], width)
            shape = s if shape is None else shape | s
    return shape


def make_stop():
    c = Canvas(49, 17, 6)
    pill = rounded_rect(0.5, 0.5, 48.5, 16.5, 8.0)
    c.fill(pill.grow(0.5), (50, 8, 10, 0.9))
    c.fill(pill.grow(-0.5), vertical(1.0, 16.0, (236, 92, 84), (150, 22, 28)))
    c.fill(rounded_rect(5.0, 1.6, 44.0, 7.4, 3.0), vertical(1.6, 7.4, (255, 255, 255, 0.42), (255, 255, 255, 0.04)))
    c.fill(rounded_rect(9.0, 5.0, 16.0, 12.0, 1.2), (255, 255, 255, 0.96))
    c.fill(text_shape("STOP", 20.5, 5.0, 1.0, 5.6, 1.35), (255, 255, 255, 0.96))
    return c.pixels()


def _strip_button(face_top, face_bottom, glyph, glyph_colour):
    c = Canvas(17, 17, 8, background=(0, 0, 0))
    face = rounded_rect(1.0, 1.0, 16.0, 16.0, 3.5)
    c.fill(face.grow(0.5), mix(face_top, (255, 255, 255), 0.18) + (1.0,))
    c.fill(face.grow(-0.4), vertical(1.0, 16.0, face_top, face_bottom))
    c.fill(rounded_rect(2.2, 1.6, 14.8, 7.0, 2.6), vertical(1.6, 7.0, (255, 255, 255, 0.16), (255, 255, 255, 0.0)))
    c.fill(glyph, glyph_colour)
    return c.pixels()


def _cross():
    return line(5.6, 5.6, 11.4, 11.4, 1.7) | line(11.4, 5.6, 5.6, 11.4, 1.7)


def _dots():
    return circle(4.9, 8.5, 1.35) | circle(8.5, 8.5, 1.35) | circle(12.1, 8.5, 1.35)


def make_strip_buttons():
    grey_top, grey_bottom = (66, 70, 80, 1.0), (34, 36, 42, 1.0)
    return {
        "close_normal": _strip_button(grey_top, grey_bottom, _cross(), (200, 205, 215, 1.0)),
        "close_hover": _strip_button((238, 84, 72, 1.0), (168, 30, 28, 1.0), _cross(), (255, 255, 255, 1.0)),
        "more_normal": _strip_button(grey_top, grey_bottom, _dots(), (200, 205, 215, 1.0)),
        "more_hover": _strip_button((82, 156, 240, 1.0), (30, 86, 184, 1.0), _dots(), (255, 255, 255, 1.0)),
    }


# ---------------------------------------------------------------------------
# Menu icons, 16 x 16, and the two update centre pictures, 32 x 32

INK = (28, 34, 46, 0.92)


def icon_canvas(size=16):
    return Canvas(size, size, 8)


def icon_hide():
    c = icon_canvas()
    eye = circle(8.0, 8.0 + 4.3, 8.3) & circle(8.0, 8.0 - 4.3, 8.3)
    c.outlined(eye, vertical(4.0, 12.0, (255, 255, 255), (214, 222, 234)), INK, 1.1)
    iris = circle(8.0, 8.0, 3.1)
    c.fill(iris & eye.grow(-0.55), linear(6.0, 5.5, 10.0, 10.5, [(0.0, (96, 176, 246)), (1.0, (28, 92, 178))]))
    c.fill(circle(8.0, 8.0, 1.35), (14, 18, 28, 1.0))
    c.fill(circle(9.0, 6.9, 0.7), (255, 255, 255, 0.95))
    return c.pixels()


def _arrow_up(x, top, bottom, head_half, shaft_half, head_length):
    return polygon([(x, top), (x + head_half, top + head_length), (x + shaft_half, top + head_length),
                    (x + shaft_half, bottom), (x - shaft_half, bottom), (x - shaft_half, top + head_length),
                    (x - head_half, top + head_length)])


def _tray(c, x0, x1, y0, y1):
    c.outlined(rounded_rect(x0, y0, x1, y1, (y1 - y0) / 2), vertical(y0, y1, (168, 176, 190), (108, 116, 130)), INK, 1.0)


GREEN = ((132, 222, 110), (44, 150, 52), (22, 86, 30, 0.95))
BLUE = ((120, 190, 255), (30, 104, 210), (16, 56, 130, 0.95))


def icon_upload():
    c = icon_canvas()
    _tray(c, 2.0, 14.0, 12.8, 15.0)
    arrow = _arrow_up(8.0, 1.3, 11.4, 6.2, 2.4, 6.0)
    c.outlined(arrow, vertical(1.5, 11.5, GREEN[0], GREEN[1]), GREEN[2], 1.0)
    return c.pixels()


def icon_download():
    c = icon_canvas()
    _tray(c, 2.0, 14.0, 12.8, 15.0)
    arrow = _arrow_up(8.0, 1.3, 11.4, 6.2, 2.4, 6.0).mirrored_y(6.35)
    c.outlined(arrow, vertical(1.5, 11.5, BLUE[0], BLUE[1]), BLUE[2], 1.0)
    return c.pixels()


def icon_cancel():
    c = icon_canvas()
    c.outlined(circle(8.0, 8.0, 6.9), linear(4.0, 2.0, 12.0, 14.0, [(0.0, (250, 112, 98)), (1.0, (186, 28, 30))]),
               (118, 16, 18, 0.95), 1.0)
    c.fill(line(5.4, 5.4, 10.6, 10.6, 1.9) | line(10.6, 5.4, 5.4, 10.6, 1.9), (255, 255, 255, 1.0))
    return c.pixels()


def icon_show_folder():
    c = icon_canvas()
    line_colour = (140, 88, 14, 0.95)
    back = rounded_rect(1.2, 3.6, 14.8, 13.6, 1.0) | rounded_rect(1.2, 2.2, 7.0, 5.0, 1.0)
    c.outlined(back, vertical(2.2, 13.6, (236, 174, 58), (206, 138, 30)), line_colour, 1.0)
    c.fill(rounded_rect(2.2, 4.8, 13.8, 6.6, 0.4), (255, 252, 240, 1.0))
    front = polygon([(1.2, 13.6), (3.0, 7.0), (15.3, 7.0), (14.1, 13.6)])
    c.outlined(front, vertical(7.0, 13.6, (255, 222, 120), (244, 180, 62)), line_colour, 1.0)
    return c.pixels()


def icon_feedback():
    c = icon_canvas()
    bubble = rounded_rect(1.2, 1.8, 14.8, 11.4, 3.2) | polygon([(3.6, 10.0), (7.6, 10.0), (3.0, 14.6)])
    c.outlined(bubble, vertical(1.8, 12.0, BLUE[0], BLUE[1]), BLUE[2], 1.0)
    for x in (5.0, 8.0, 11.0):
        c.fill(circle(x, 6.6, 1.05), (255, 255, 255, 1.0))
    return c.pixels()


def _circular_arrow(cx, cy, r, width, start, end, head):
    """An arc run clockwise from start to end degrees, ending in an arrowhead."""
    body = arc(cx, cy, r, width, start, end)
    a = math.radians(end)
    px, py = cx + r * math.cos(a), cy + r * math.sin(a)
    tx, ty = -math.sin(a), math.cos(a)  # clockwise direction
    nx, ny = math.cos(a), math.sin(a)
    tip = (px + tx * head * 1.25, py + ty * head * 1.25)
    back = (px - tx * head * 0.2, py - ty * head * 0.2)
    return body | polygon([tip, (back[0] + nx * head, back[1] + ny * head), (back[0] - nx * head, back[1] - ny * head)])


def icon_updates():
    c = icon_canvas()
    shape = (_circular_arrow(8.0, 8.0, 4.9, 1.7, 195.0, 300.0, 2.6)
             | _circular_arrow(8.0, 8.0, 4.9, 1.7, 15.0, 120.0, 2.6))
    c.outlined(shape, linear(3.0, 3.0, 13.0, 13.0, [(0.0, GREEN[0]), (1.0, GREEN[1])]), GREEN[2], 1.0)
    return c.pixels()


def gear(cx, cy, body, tooth_out, tooth_half, teeth, hole):
    def tooth_sdf(x, y):
        px, py = x - cx, y - cy
        a = math.atan2(py, px)
        step = 2 * math.pi / teeth
        k = round(a / step)
        b = k * step
        along = px * math.cos(b) + py * math.sin(b)
        across = -px * math.sin(b) + py * math.cos(b)
        mid = (body - 0.5 + tooth_out) / 2
        half_len = (tooth_out - body + 0.5) / 2
        # Teeth narrow toward their tips.
        half_w = tooth_half * (1.0 - 0.18 * clamp((along - body) / (tooth_out - body)))
        qx, qy = abs(along - mid) - half_len, abs(across) - half_w
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - 0.3

    teeth_shape = Shape(tooth_sdf, (cx - tooth_out, cy - tooth_out, cx + tooth_out, cy + tooth_out))
    return (circle(cx, cy, body) | teeth_shape) - circle(cx, cy, hole)


def icon_settings():
    c = icon_canvas()
    g = gear(8.0, 8.0, 5.0, 7.1, 1.35, 8, 2.1)
    c.outlined(g, linear(3.0, 2.0, 12.0, 14.0, [(0.0, (206, 212, 224)), (1.0, (112, 120, 136))]), INK, 1.0)
    return c.pixels()


def icon_debug_console():
    c = icon_canvas()
    window = rounded_rect(1.0, 2.0, 15.0, 14.0, 1.6)
    c.outlined(window, vertical(2.0, 14.0, (52, 58, 70), (22, 25, 32)), (12, 14, 18, 0.95), 1.0)
    c.fill(rounded_rect(1.5, 2.5, 14.5, 4.6, 1.0), vertical(2.5, 4.6, (150, 160, 178), (104, 112, 128)))
    green = (120, 236, 128, 1.0)
    c.fill(polyline([(4.0, 6.9), (6.4, 8.9), (4.0, 10.9)], 1.35), green)
    c.fill(line(7.9, 11.4, 11.6, 11.4, 1.25), green)
    return c.pixels()


def icon_on_top():
    c = icon_canvas()
    red_paint = linear(5.0, 1.0, 11.0, 10.0, [(0.0, (250, 112, 98)), (1.0, (182, 30, 32))])
    dark = (110, 16, 18, 0.95)
    needle = line(8.0, 10.0, 8.0, 15.2, 1.3).rotated(35, 8.0, 8.0)
    c.outlined(needle, vertical(10.0, 15.0, (214, 220, 230), (130, 138, 150)), (60, 66, 78, 0.9), 0.8)
    body = (rounded_rect(5.2, 0.9, 10.8, 3.6, 1.2) | rounded_rect(6.3, 3.0, 9.7, 8.0, 0.6)
            | rounded_rect(3.6, 7.6, 12.4, 10.2, 1.3)).rotated(35, 8.0, 8.0)
    c.outlined(body, red_paint, dark, 1.0)
    c.fill(rounded_rect(6.6, 1.5, 7.6, 2.8, 0.5).rotated(35, 8.0, 8.0), (255, 255, 255, 0.6))
    return c.pixels()


def icon_exit():
    c = icon_canvas()
    symbol = arc(8.0, 8.6, 5.4, 2.1, -50.0, 230.0) | line(8.0, 1.6, 8.0, 7.6, 2.1)
    c.outlined(symbol, linear(3.0, 2.0, 13.0, 14.0, [(0.0, (250, 104, 90)), (1.0, (190, 28, 30))]),
               (112, 14, 16, 0.95), 1.0)
    return c.pixels()


def _shadow(c, shape):
    c.fill(shape.moved(0.6, 1.2), (0, 0, 0, 0.3), softness=1.6)


def icon_need_update():
    c = icon_canvas(32)
    tray = rounded_rect(4.0, 24.5, 28.0, 29.0, 2.25)
    arrow = _arrow_up(14.0, 3.0, 22.8, 11.0, 4.6, 10.0).mirrored_y(12.9)
    _shadow(c, tray | arrow)
    c.outlined(tray, vertical(24.5, 29.0, (176, 184, 198), (104, 112, 126)), INK, 1.2)
    c.outlined(arrow, vertical(3.0, 23.0, BLUE[0], BLUE[1]), BLUE[2], 1.2)
    c.fill(rounded_rect(10.6, 4.2, 13.0, 13.0, 1.2), (255, 255, 255, 0.35))
    badge = circle(24.8, 7.6, 6.3)
    c.fill(badge.grow(1.2), (255, 255, 255, 1.0))
    c.outlined(badge, linear(20.0, 2.0, 28.0, 13.0, [(0.0, (255, 190, 80)), (1.0, (234, 110, 16))]),
               (150, 64, 6, 0.95), 1.0)
    c.fill(line(24.8, 4.5, 24.8, 8.7, 1.9), (255, 255, 255, 1.0))
    c.fill(circle(24.8, 11.1, 1.1), (255, 255, 255, 1.0))
    return c.pixels()


def icon_most_recent():
    c = icon_canvas(32)
    disc = circle(16.0, 15.5, 13.2)
    _shadow(c, disc)
    c.outlined(disc, linear(8.0, 3.0, 24.0, 29.0, [(0.0, (136, 226, 112)), (1.0, (34, 138, 48))]),
               (20, 84, 28, 0.95), 1.2)
    c.fill(circle(16.0, 15.5, 12.0) & circle(12.0, 8.0, 10.5) & rounded_rect(0, 0, 32, 14.5, 0),
           (255, 255, 255, 0.22))
    c.fill(polyline([(9.2, 16.0), (14.0, 20.8), (22.8, 10.6)], 3.3), (255, 255, 255, 1.0))
    return c.pixels()


# ---------------------------------------------------------------------------
# The settings window: tab icons for its black band (32 x 32, light on dark), the
# warning sign of the "Advanced" page and the GPU logo

LIGHT_INK = (12, 16, 24, 0.9)
SILVER = ((236, 240, 246), (150, 160, 176))


def tab_account():
    c = icon_canvas(32)
    body = rounded_rect(6.0, 19.0, 26.0, 33.0, 8.0) & rounded_rect(0, 0, 32, 28.5, 0)
    person = circle(16.0, 11.0, 6.2) | body
    _shadow(c, person)
    c.outlined(person, vertical(4.0, 28.5, BLUE[0], BLUE[1]), LIGHT_INK, 1.2)
    c.fill(circle(14.0, 8.8, 2.2), (255, 255, 255, 0.35))
    return c.pixels()


def tab_tweaks():
    c = icon_canvas(32)
    for y, knob in ((8.0, 20.5), (16.0, 10.0), (24.0, 16.5)):
        c.outlined(rounded_rect(4.0, y - 1.6, 28.0, y + 1.6, 1.6),
                   vertical(y - 1.6, y + 1.6, SILVER[0], SILVER[1]), LIGHT_INK, 1.0)
        handle = rounded_rect(knob - 3.0, y - 4.2, knob + 3.0, y + 4.2, 1.6)
        _shadow(c, handle)
        c.outlined(handle, vertical(y - 4.2, y + 4.2, GREEN[0], GREEN[1]), GREEN[2], 1.0)
    return c.pixels()


def tab_advanced():
    c = icon_canvas(32)
    g = gear(16.0, 16.0, 9.6, 13.8, 2.6, 9, 4.0)
    _shadow(c, g)
    c.outlined(g, linear(6.0, 4.0, 24.0, 28.0, [(0.0, SILVER[0]), (1.0, SILVER[1])]), LIGHT_INK, 1.2)
    c.fill(circle(16.0, 16.0, 4.0).grow(1.0) - circle(16.0, 16.0, 4.0), (40, 48, 62, 0.6))
    return c.pixels()


def _chip(c, x0, y0, x1, y1, pins, die_paint):
    """A chip with pins on all four sides."""
    pin = (196, 202, 212, 1.0)
    step_x, step_y = (x1 - x0) / (pins + 1), (y1 - y0) / (pins + 1)
    for i in range(1, pins + 1):
        x, y = x0 + i * step_x, y0 + i * step_y
        c.fill(line(x, y0 - 3.0, x, y1 + 3.0, 1.4), pin)
        c.fill(line(x0 - 3.0, y, x1 + 3.0, y, 1.4), pin)
    body = rounded_rect(x0, y0, x1, y1, 2.0)
    _shadow(c, body)
    c.outlined(body, vertical(y0, y1, (70, 76, 88), (30, 33, 40)), LIGHT_INK, 1.1)
    inset = (x1 - x0) * 0.22
    c.fill(rounded_rect(x0 + inset, y0 + inset, x1 - inset, y1 - inset, 1.2), die_paint)


def tab_gpu():
    c = icon_canvas(32)
    _chip(c, 7.0, 7.0, 25.0, 25.0, 4, vertical(11.0, 21.0, GREEN[0], GREEN[1]))
    return c.pixels()


def tab_about():
    c = icon_canvas(32)
    disc = circle(16.0, 16.0, 12.6)
    _shadow(c, disc)
    c.outlined(disc, linear(8.0, 4.0, 24.0, 28.0, [(0.0, BLUE[0]), (1.0, BLUE[1])]), BLUE[2], 1.2)
    c.fill(circle(16.0, 9.6, 2.1), (255, 255, 255, 1.0))
    c.fill(line(16.0, 14.6, 16.0, 23.0, 3.6), (255, 255, 255, 1.0))
    return c.pixels()


def warning_sign():
    c = icon_canvas(32)
    triangle = polygon([(16.0, 3.2), (29.6, 27.4), (2.4, 27.4)]).grow(1.4)
    _shadow(c, triangle)
    c.outlined(triangle, vertical(2.0, 28.8, (255, 220, 92), (240, 164, 20)), (132, 80, 6, 0.95), 1.2)
    c.fill(line(16.0, 11.0, 16.0, 19.0, 3.2), (40, 30, 10, 1.0))
    c.fill(circle(16.0, 23.6, 1.9), (40, 30, 10, 1.0))
    return c.pixels()


def gpu_logo():
    c = Canvas(48, 32, 8)
    _chip(c, 10.0, 5.0, 32.0, 27.0, 5, linear(14.0, 9.0, 28.0, 23.0, [(0.0, (150, 236, 96)), (1.0, (40, 150, 40))]))
    bolt = polygon([(41.0, 4.0), (34.5, 17.0), (39.5, 17.0), (37.0, 28.0), (45.0, 13.5), (40.0, 13.5)])
    c.outlined(bolt, vertical(4.0, 28.0, (255, 236, 120), (250, 170, 30)), (140, 84, 6, 0.95), 1.0)
    return c.pixels()


# ---------------------------------------------------------------------------
# Dialog pictures: the product logo of the send-file header (288 x 40, drawn for a
# dark band), the lock of the password row (16 x 16) and the address book's header
# icon (48 x 48)

LOGO_FONT = {
    # Capitals as strokes in a box 4 wide and 7 high.
    "Z": [[(0.2, 0.2), (3.8, 0.2), (0.2, 6.8), (3.8, 6.8)]],
    "O": STROKE_FONT["O"],
    "R": [[(0.2, 6.8), (0.2, 0.2), (2.8, 0.2), (3.8, 1.2), (3.8, 2.8), (2.8, 3.8), (0.2, 3.8)],
          [(2.2, 3.8), (3.8, 6.8)]],
    "V": [[(0.0, 0.2), (2.0, 6.8), (4.0, 0.2)]],
    "A": [[(0.0, 6.8), (2.0, 0.2), (4.0, 6.8)], [(0.8, 4.3), (3.2, 4.3)]],
    "N": [[(0.2, 6.8), (0.2, 0.2), (3.8, 6.8), (3.8, 0.2)]],
    "E": [[(3.8, 0.2), (0.2, 0.2), (0.2, 6.8), (3.8, 6.8)], [(0.2, 3.5), (3.0, 3.5)]],
}


def make_logo():
    c = Canvas(288, 40, 4)
    # A small black hole: a glowing disc ringed by its bright accretion band.
    cx, cy = 20.0, 20.0
    c.fill(circle(cx, cy, 17.5), (255, 150, 60, 0.18), softness=3.0)
    ring = circle(cx, cy, 15.0) - circle(cx, cy, 8.0)
    c.fill(ring, lambda x, y: rgba(gradient(DISC_COLOURS, clamp(1.0 - (math.hypot(x - cx, y - cy) - 8.0) / 7.0)),
                                   1.0))
    c.fill(circle(cx, cy, 8.6), (0, 0, 0, 1.0))
    c.fill(arc(cx, cy, 9.6, 1.2, 200.0, 330.0), (255, 236, 200, 0.85))
    # The name in white capitals, a blue-white gradient from top to bottom.
    scale, advance = 3.3, 21.0
    x0, y0 = 48.0, 8.5
    for i, ch in enumerate("ZORVANE"):
        letter = None
        for stroke in LOGO_FONT[ch]:
            s = polyline([(x0 + i * advance + px * scale, y0 + py * scale) for px, py in stroke], 3.2)
            letter = s if letter is None else letter | s
        c.fill(letter, vertical(y0, y0 + 7 * scale, (255, 255, 255), (178, 204, 240)))
    # A thin underline that fades out to the right.
    c.fill(rounded_rect(48.0, 35.0, 283.0, 36.4, 0.7),
           linear(48.0, 0.0, 283.0, 0.0, [(0.0, (255, 156, 48, 0.9)), (1.0, (255, 156, 48, 0.0))]))
    return c.pixels()


def icon_lock():
    c = icon_canvas()
    c.fill(arc(8.0, 6.6, 3.6, 1.9, 180.0, 360.0) | line(4.4, 6.6, 4.4, 8.4, 1.9) | line(11.6, 6.6, 11.6, 8.4, 1.9),
           vertical(2.0, 9.0, (214, 220, 230), (120, 128, 142)))
    body = rounded_rect(2.4, 7.6, 13.6, 15.2, 1.6)
    c.outlined(body, vertical(7.6, 15.2, (255, 214, 96), (210, 140, 24)), (120, 72, 8, 0.95), 1.0)
    c.fill(circle(8.0, 10.6, 1.3) | line(8.0, 10.6, 8.0, 13.0, 1.1), (92, 52, 6, 1.0))
    return c.pixels()


def icon_address_book():
    c = icon_canvas(48)
    cover = rounded_rect(9.0, 3.0, 43.0, 45.0, 3.5)
    _shadow(c, cover)
    c.outlined(cover, linear(9.0, 3.0, 43.0, 45.0, [(0.0, (96, 170, 246)), (1.0, (26, 86, 176))]), BLUE[2], 1.3)
    c.fill(rounded_rect(11.5, 5.5, 40.5, 42.5, 2.2), (255, 255, 255, 0.10))
    # The page edge on the right and the index tabs.
    c.fill(rounded_rect(41.0, 6.0, 45.0, 42.0, 1.5), vertical(6.0, 42.0, (250, 250, 246), (214, 214, 206)))
    for y, colour in ((9.0, (236, 84, 72)), (17.0, (120, 210, 100)), (25.0, (255, 196, 60))):
        c.outlined(rounded_rect(43.5, y, 47.0, y + 6.0, 1.2), colour + (1.0,), (60, 60, 60, 0.6), 0.8)
    # Rings of the binding.
    for y in (10.0, 18.0, 26.0, 34.0):
        c.fill(rounded_rect(5.0, y, 13.0, y + 3.0, 1.5), vertical(y, y + 3.0, (236, 240, 246), (132, 140, 154)))
    # A person: head and shoulders.
    c.fill(circle(27.0, 18.0, 6.0), (255, 255, 255, 0.95))
    c.fill(rounded_rect(16.0, 26.0, 38.0, 46.0, 10.0) & rounded_rect(0.0, 0.0, 48.0, 36.5, 0.0),
           (255, 255, 255, 0.95))
    return c.pixels()


# ---------------------------------------------------------------------------
# Sounds

RATE = 44100


def frames_for(seconds):
    return int(round(seconds * RATE))


def _normalise_peak(channels, peak):
    top = max(abs(v) for samples in channels for v in samples)
    return [[v * peak / top for v in samples] for samples in channels]


def _fade_ends(samples, fade_in, fade_out):
    n = len(samples)
    for i in range(min(fade_in, n)):
        samples[i] *= i / fade_in
    for i in range(min(fade_out, n)):
        samples[n - 1 - i] *= i / fade_out


def make_camera_click():
    """A shutter: the blades snap open, a short spring rattle, and they snap shut."""
    n = frames_for(0.450)
    rnd = Random(4242)
    left, right = [0.0] * n, [0.0] * n
    # (start time, loudness, noise decay, thump pitch)
    events = [(0.004, 1.0, 520.0, 190.0), (0.021, 0.35, 900.0, 420.0),
              (0.118, 0.85, 480.0, 160.0), (0.134, 0.3, 1000.0, 380.0)]
    for start, loud, decay, pitch in events:
        first = frames_for(start)
        low = 0.0
        for i in range(first, n):
            t = (i - first) / RATE
            env = math.exp(-t * decay)
            if env < 1e-4:
                break
            white = rnd.signed()
            low += (white - low) * 0.35  # a little body under the hiss
            noise = 0.55 * white + 0.45 * low
            thump = math.sin(2 * math.pi * pitch * t) * math.exp(-t * 70.0) * 0.6
            tick = math.sin(2 * math.pi * 3100.0 * t) * math.exp(-t * 1400.0) * 0.5
            v = loud * (noise * env + thump + tick)
            left[i] += v * 1.0
            right[i] += v * 0.86
    # A faint mechanical rattle between the two snaps.
    for i in range(frames_for(0.03), frames_for(0.11)):
        t = i / RATE - 0.03
        rattle = rnd.signed() * 0.04 * math.exp(-t * 30.0) * (0.5 + 0.5 * math.sin(2 * math.pi * 95 * t))
        left[i] += rattle * 0.9
        right[i] += rattle
    left, right = _normalise_peak([left, right], 0.82)
    for s in (left, right):
        _fade_ends(s, 8, 400)
    return 2, list(zip(left, right))


def _tone(samples, start, length, freq, loud, decay):
    first = frames_for(start)
    attack = frames_for(0.006)
    for i in range(first, min(len(samples), first + frames_for(length))):
        k = i - first
        t = k / RATE
        env = min(1.0, k / attack) * math.exp(-t * decay)
        v = math.sin(2 * math.pi * freq * t) + 0.18 * math.sin(4 * math.pi * freq * t) * math.exp(-t * 30)
        samples[i] += loud * env * v


def make_rollover():
    """Two soft rising blips."""
    n = frames_for(0.258)
    left, right = [0.0] * n, [0.0] * n
    for samples, gain in ((left, 1.0), (right, 0.9)):
        _tone(samples, 0.000, 0.258, 880.0, 0.8 * gain, 32.0)
        _tone(samples, 0.085, 0.173, 1318.5, 0.75 * gain, 26.0)
    left, right = _normalise_peak([left, right], 0.6)
    for s in (left, right):
        _fade_ends(s, 0, 1500)
    return 2, list(zip(left, right))


def make_success():
    """A rising arpeggio of bell-like notes that rings out."""
    n = frames_for(2.409)
    samples = [0.0] * n
    notes = [(0.00, 523.25), (0.11, 659.26), (0.22, 783.99), (0.33, 1046.50), (0.33, 1318.51)]
    partials = [(1.0, 1.0, 1.0), (2.0, 0.42, 1.8), (3.0, 0.16, 2.6), (4.2, 0.07, 4.0)]
    for start, freq in notes:
        first = frames_for(start)
        attack = frames_for(0.004)
        loud = 0.7 if freq > 1200 else 1.0
        for i in range(first, n):
            k = i - first
            t = k / RATE
            v = 0.0
            for ratio, amp, speed in partials:
                v += amp * math.sin(2 * math.pi * freq * ratio * t) * math.exp(-t * 2.2 * speed)
            samples[i] += loud * min(1.0, k / attack) * v
    samples = _normalise_peak([samples], 0.7)[0]
    _fade_ends(samples, 0, frames_for(0.35))
    return 1, [(v,) for v in samples]


# ---------------------------------------------------------------------------


def build_images():
    images = {
        "black_hole": (make_black_hole(), False),
        "shape": (make_shape(), True),
        "main": (make_main(), True),
        "progress_back": (make_progress_back(), True),
        "stop": (make_stop(), True),
    }
    left, middle, right = make_progress_frame()
    images["border_left"] = (left, True)
    images["border_middle"] = (middle, False)
    images["border_right"] = (right, True)
    left, middle, right = make_progress_fill()
    images["progr_left"] = (left, True)
    images["progr_middle"] = (middle, True)
    images["progr_right"] = (right, True)
    for name, px in make_strip_buttons().items():
        images[name] = (px, False)
    icons = {
        "hide": icon_hide, "upload": icon_upload, "download": icon_download, "cancel": icon_cancel,
        "show_folder": icon_show_folder, "feedback": icon_feedback, "updates": icon_updates,
        "settings": icon_settings, "debug_console": icon_debug_console, "on_top": icon_on_top,
        "exit": icon_exit, "need_update": icon_need_update, "most_recent": icon_most_recent,
    }
    for name, draw in icons.items():
        images[name] = (draw(), True)
    dialogs = {
        "tab_account": tab_account, "tab_tweaks": tab_tweaks, "tab_advanced": tab_advanced,
        "tab_gpu": tab_gpu, "tab_about": tab_about, "warning": warning_sign, "gpu_logo": gpu_logo,
    }
    for name, draw in dialogs.items():
        images[name] = (draw(), True)
    dialog_pictures = {"logo": make_logo, "lock": icon_lock, "address_book": icon_address_book}
    for name, draw in dialog_pictures.items():
        images[name] = (draw(), True)
    return images


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "src", "resources")
    os.makedirs(out, exist_ok=True)
    for name, (px, alpha) in build_images().items():
        write_png(os.path.join(out, name + ".png"), len(px[0]), len(px), px, alpha)
    for name, make in (("camera_click", make_camera_click), ("rollover", make_rollover), ("success", make_success)):
        channels, frames = make()
        write_wave(os.path.join(out, name + ".wav"), channels, frames)


if __name__ == "__main__":
    main()
