#!/usr/bin/env python3
"""Draws the demo magazine's pictures as true-colour PNG files.

    make_art.py OUTDIR      writes OUTDIR/title.png (600 x 100) and OUTDIR/credits.png (400 x 300)

`mrz pcx` then turns them into the reader's marziple.pcx and CREDITS.PCX. Everything here is
drawn from code: a small stroke font (lowercase letters and a capital M, built from lines and
elliptic arcs), gradients, a perspective grid and a seeded star field. Only the standard
library is used, and the output depends on nothing but this file.
"""

import math
import os
import struct
import sys
import zlib

# --- The stroke font -----------------------------------------------------------------------
# Units: the ascender line is y = 0, the x-height 3.5, the baseline 10, the descender 13. Each
# glyph is (width, [polyline, ...]); a polyline of one point is a dot.

X_TOP, BASE, BOWL_Y, BOWL_RY = 3.5, 10.0, 6.75, 3.25


def arc(cx, cy, rx, ry, start, end, steps=16):
    """Points of an elliptic arc from START to END degrees (counter-clockwise on screen)."""
    points = []
    for i in range(steps + 1):
        angle = math.radians(start + (end - start) * i / steps)
        points.append((cx + rx * math.cos(angle), cy - ry * math.sin(angle)))
    return points


def bowl(cx, rx=2.3):
    return arc(cx, BOWL_Y, rx, BOWL_RY, 0, 360, 24)


GLYPHS = {
    " ": (2.6, []),
    ",": (0.8, [[(0.8, 9.8), (0.1, 11.8)]]),
    "M": (7.0, [[(0, BASE), (0, 0), (3.5, 6.5), (7, 0), (7, BASE)]]),
    "a": (4.6, [bowl(2.3), [(4.6, X_TOP), (4.6, BASE)]]),
    "b": (4.6, [bowl(2.3), [(0, 0), (0, BASE)]]),
    "c": (4.4, [arc(2.3, BOWL_Y, 2.3, BOWL_RY, 45, 315, 20)]),
    "d": (4.6, [bowl(2.3), [(4.6, 0), (4.6, BASE)]]),
    "e": (4.6, [[(0, BOWL_Y), (4.6, BOWL_Y)], arc(2.3, BOWL_Y, 2.3, BOWL_RY, 0, 315, 22)]),
    "f": (3.4, [[(1.0, BASE), (1.0, 1.6)] + arc(2.5, 1.6, 1.5, 1.5, 180, 30, 8)[1:],
                [(0, X_TOP), (2.8, X_TOP)]]),
    "g": (4.6, [bowl(2.3),
                [(4.6, X_TOP), (4.6, 11.0)] + arc(2.3, 11.0, 2.3, 2.0, 0, -160, 10)[1:]]),
    "h": (4.4, [[(0, 0), (0, BASE)],
                arc(2.2, 5.8, 2.2, 2.3, 170, 0, 10) + [(4.4, BASE)]]),
    "i": (0.0, [[(0, X_TOP), (0, BASE)], [(0, 1.4)]]),
    "j": (1.5, [[(1.5, X_TOP), (1.5, 11.5)] + arc(0, 11.5, 1.5, 1.5, 0, -150, 8)[1:],
                [(1.5, 1.4)]]),
    "k": (4.0, [[(0, 0), (0, BASE)], [(3.8, X_TOP), (0, 7.6)], [(1.4, 6.3), (4.0, BASE)]]),
    "l": (0.0, [[(0, 0), (0, BASE)]]),
    "m": (6.4, [[(0, X_TOP), (0, BASE)],
                arc(1.6, 5.6, 1.6, 2.1, 170, 0, 8) + [(3.2, BASE)],
                arc(4.8, 5.6, 1.6, 2.1, 180, 0, 8) + [(6.4, BASE)]]),
    "n": (4.2, [[(0, X_TOP), (0, BASE)], arc(2.1, 5.8, 2.1, 2.3, 170, 0, 10) + [(4.2, BASE)]]),
    "o": (4.8, [bowl(2.4, 2.4)]),
    "p": (4.6, [bowl(2.3), [(0, X_TOP), (0, 13.0)]]),
    "q": (4.6, [bowl(2.3), [(4.6, X_TOP), (4.6, 13.0)]]),
    "r": (3.6, [[(0, X_TOP), (0, BASE)], arc(2.6, 6.2, 2.6, 2.7, 175, 65, 8)]),
    "s": (4.2, [arc(2.1, 5.15, 2.0, 1.65, 25, 270, 14) +
                arc(2.1, 8.35, 2.1, 1.65, 90, -155, 14)[1:]]),
    "t": (3.4, [[(1.2, 1.4), (1.2, 8.6)] + arc(2.7, 8.6, 1.5, 1.4, 180, 290, 6)[1:],
                [(0, X_TOP), (3.2, X_TOP)]]),
    "u": (4.2, [[(0, X_TOP), (0, 7.9)] + arc(2.1, 7.9, 2.1, 2.1, 180, 360, 10)[1:],
                [(4.2, X_TOP), (4.2, BASE)]]),
    "v": (4.4, [[(0, X_TOP), (2.2, BASE), (4.4, X_TOP)]]),
    "w": (6.4, [[(0, X_TOP), (1.6, BASE), (3.2, 5.0), (4.8, BASE), (6.4, X_TOP)]]),
    "x": (4.0, [[(0, X_TOP), (4.0, BASE)], [(4.0, X_TOP), (0, BASE)]]),
    "y": (4.4, [[(0, X_TOP), (2.2, BASE)], [(4.4, X_TOP), (1.2, 13.0)]]),
    "z": (4.0, [[(0, X_TOP), (4.0, X_TOP), (0, BASE), (4.0, BASE)]]),
}
GAP = 2.3  # between glyphs, besides their width


def text_width(text, scale, stretch):
    units = sum(GLYPHS[c][0] for c in text) + GAP * (len(text) - 1)
    return units * scale * stretch


def text_segments(text, left, baseline, scale, stretch):
    """The text's strokes as pixel segments, with (LEFT, BASELINE) at the first glyph."""
    segments = []
    x = left
    for c in text:
        width, lines = GLYPHS[c]
        for line in lines:
            points = [(x + px * scale * stretch, baseline + (py - BASE) * scale) for px, py in line]
            if len(points) == 1:
                points = points * 2
            segments += list(zip(points, points[1:]))
        x += (width + GAP) * scale * stretch
    return segments


# --- Pictures ------------------------------------------------------------------------------


class Picture:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [(0.0, 0.0, 0.0)] * (width * height)

    def get(self, x, y):
        return self.pixels[y * self.width + x]

    def blend(self, x, y, colour, amount):
        if amount <= 0 or not (0 <= x < self.width and 0 <= y < self.height):
            return
        amount = min(amount, 1.0)
        old = self.pixels[y * self.width + x]
        self.pixels[y * self.width + x] = tuple(o + (c - o) * amount for o, c in zip(old, colour))

    def write_png(self, path):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)  # no filter
            for x in range(self.width):
                rows += bytes(max(0, min(255, int(round(c)))) for c in self.get(x, y))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                      chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def ramp(stops, t):
    """The colour at T (0..1) along a list of (position, colour) stops."""
    t = max(0.0, min(1.0, t))
    for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
        if t <= p1:
            return mix(c0, c1, (t - p0) / (p1 - p0) if p1 > p0 else 0)
    return stops[-1][1]


def segment_distance(px, py, segment):
    (ax, ay), (bx, by) = segment
    dx, dy = bx - ax, by - ay
    length = dx * dx + dy * dy
    t = 0.0 if length == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def distance_field(width, height, segments, reach):
    """Distance from each pixel centre to the nearest segment, up to REACH beyond them."""
    field = [reach] * (width * height)
    for segment in segments:
        (ax, ay), (bx, by) = segment
        x0, x1 = int(max(0, min(ax, bx) - reach)), int(min(width - 1, max(ax, bx) + reach))
        y0, y1 = int(max(0, min(ay, by) - reach)), int(min(height - 1, max(ay, by) + reach))
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                d = segment_distance(x + 0.5, y + 0.5, segment)
                if d < field[y * width + x]:
                    field[y * width + x] = d
    return field


def coverage(distance, radius):
    return max(0.0, min(1.0, radius - distance + 0.5))


def rounded_box_inside(x, y, left, top, right, bottom, radius):
    """How much of pixel (X, Y) lies inside the rounded box."""
    cx = min(max(x + 0.5, left + radius), right - radius)
    cy = min(max(y + 0.5, top + radius), bottom - radius)
    return coverage(math.hypot(x + 0.5 - cx, y + 0.5 - cy), radius)


def draw_lettering(picture, segments, stroke, fill_stops, top, bottom, outline, outline_colour,
                   shadow, shadow_amount):
    """Text with a drop shadow, an outline and a vertical gradient fill."""
    reach = stroke + outline + 2
    field = distance_field(picture.width, picture.height, segments, reach)
    w = picture.width
    for y in range(picture.height):
        for x in range(picture.width):
            sx, sy = x - shadow, y - shadow
            if 0 <= sx < w and 0 <= sy < picture.height:
                picture.blend(x, y, (0, 0, 0),
                              shadow_amount * coverage(field[sy * w + sx], stroke + outline))
            d = field[y * w + x]
            picture.blend(x, y, outline_colour, coverage(d, stroke + outline))
            fill = ramp(fill_stops, (y - top) / (bottom - top))
            picture.blend(x, y, fill, coverage(d, stroke))


class Random:
    """A small linear congruential generator, so that the stars never move between runs."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return self.state / 0x7FFFFFFF


def draw_stars(picture, count, seed, keep_out):
    random = Random(seed)
    for _ in range(count):
        x = int(random.next() * picture.width)
        y = int(random.next() * picture.height)
        brightness = 0.35 + 0.65 * random.next()
        if keep_out(x, y):
            continue
        picture.blend(x, y, (255, 255, 240), brightness)
        if brightness > 0.9:  # the brightest get a small cross
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                picture.blend(x + dx, y + dy, (200, 220, 255), brightness * 0.45)


def anti_aliased_line(picture, ax, ay, bx, by, colour, amount, width=0.6):
    segment = ((ax, ay), (bx, by))
    x0, x1 = int(min(ax, bx) - 2), int(max(ax, bx) + 2)
    y0, y1 = int(min(ay, by) - 2), int(max(ay, by) + 2)
    for y in range(max(0, y0), min(picture.height, y1 + 1)):
        for x in range(max(0, x0), min(picture.width, x1 + 1)):
            distance = segment_distance(x + 0.5, y + 0.5, segment)
            picture.blend(x, y, colour, amount * coverage(distance, width))


# --- The title banner ----------------------------------------------------------------------

# The reader puts the title picture centred at row 20 of the screen: it must end above row 120,
# where the messages and the working area of the issue list begin.
TITLE_SIZE = (600, 100)
NIGHT = [(0.0, (6, 8, 30)), (0.55, (38, 18, 72)), (1.0, (90, 24, 90))]
GOLD = [(0.0, (255, 250, 190)), (0.45, (255, 196, 70)), (0.8, (240, 110, 30)), (1.0, (190, 50, 40))]


def draw_title():
    width, height = TITLE_SIZE
    picture = Picture(width, height)
    left, top, right, bottom, radius = 2, 2, width - 2, height - 2, 16
    horizon = 58

    # The plate: a night sky over a glowing horizon, fading into black at both ends.
    for y in range(height):
        for x in range(width):
            inside = rounded_box_inside(x, y, left, top, right, bottom, radius)
            if inside <= 0:
                continue
            sky = ramp(NIGHT, y / horizon) if y < horizon else ramp(NIGHT, 1.0)
            glow = math.exp(-((x - width / 2) / 190.0) ** 2 - ((y - horizon) / 16.0) ** 2)
            colour = mix(sky, (255, 90, 150), glow * 0.55)
            picture.blend(x, y, colour, inside)

    draw_stars(picture, 140, 1997, lambda x, y: y > horizon - 6 or
               rounded_box_inside(x, y, left + 6, top + 6, right - 6, bottom - 6, radius) < 1)

    # A perspective grid below the horizon, converging on the middle.
    grid = (255, 110, 200)
    centre = width / 2
    for i in range(1, 8):
        y = horizon + (bottom - 4 - horizon) * (i / 7) ** 1.7
        anti_aliased_line(picture, left + 10, y, right - 10, y, grid, 0.25 + 0.5 * i / 7)
    for i in range(-14, 15):
        x_far = centre + i * 18
        x_near = centre + i * 70
        anti_aliased_line(picture, x_far, horizon, x_near, bottom - 4, grid, 0.45)
    for y in range(horizon, bottom):  # the grid fades out at the sides of the plate
        for x in list(range(left, left + 30)) + list(range(right - 30, right)):
            edge = min(x - left, right - 1 - x) / 30.0
            picture.blend(x, y, ramp(NIGHT, 1.0), (1 - edge) * 0.6)

    # The name.
    scale, stretch, stroke = 5.6, 1.45, 3.6
    text = "Marziplex"
    baseline = 70
    left_edge = (width - text_width(text, scale, stretch)) / 2
    segments = text_segments(text, left_edge, baseline, scale, stretch)
    draw_lettering(picture, segments, stroke, GOLD, baseline - 10 * scale, baseline, 2.2,
                   (50, 10, 20), 3, 0.7)

    # A thin frame around the plate.
    for y in range(height):
        for x in range(width):
            outer = rounded_box_inside(x, y, left, top, right, bottom, radius)
            inner = rounded_box_inside(x, y, left + 2, top + 2, right - 2, bottom - 2, radius - 2)
            edge = outer - inner
            if edge > 0:
                picture.blend(x, y, mix((130, 200, 255), (255, 120, 210), y / height), edge)
    return picture


# --- The credits picture -------------------------------------------------------------------

# The credits picture is shown alone, centred on the screen, with its own palette.
CREDITS_SIZE = (400, 300)
DEEP = [(0.0, (8, 24, 40)), (1.0, (30, 8, 50))]
CREAM = [(0.0, (255, 244, 220)), (1.0, (230, 200, 160))]
CREDIT_LINES = [
    "the marziplex reader",
    "written by the marziplex team",
    "font, pictures and issues",
    "made with our own tools",
    "thanks for reading",
]


def draw_credits():
    width, height = CREDITS_SIZE
    picture = Picture(width, height)
    left, top, right, bottom, radius = 3, 3, width - 3, height - 3, 20

    for y in range(height):
        for x in range(width):
            inside = rounded_box_inside(x, y, left, top, right, bottom, radius)
            if inside <= 0:
                continue
            colour = ramp(DEEP, y / height)
            halo = math.exp(-((x - width / 2) / 150.0) ** 2 - ((y - 55) / 45.0) ** 2)
            picture.blend(x, y, mix(colour, (90, 60, 140), halo * 0.6), inside)

    draw_stars(picture, 90, 707, lambda x, y:
               rounded_box_inside(x, y, left + 8, top + 8, right - 8, bottom - 8, radius) < 1)

    # The heading, then a divider with a diamond in its middle.
    scale, stretch, stroke = 4.2, 1.3, 2.8
    heading = "credits"
    baseline = 68
    segments = text_segments(heading, (width - text_width(heading, scale, stretch)) / 2, baseline,
                             scale, stretch)
    draw_lettering(picture, segments, stroke, GOLD, baseline - 10 * scale, baseline, 1.8,
                   (40, 10, 20), 3, 0.7)
    divider = 98
    gold = (255, 196, 70)
    anti_aliased_line(picture, 60, divider, width / 2 - 12, divider, gold, 0.9, 0.7)
    anti_aliased_line(picture, width / 2 + 12, divider, width - 60, divider, gold, 0.9, 0.7)
    for y in range(divider - 8, divider + 9):
        for x in range(int(width / 2) - 8, int(width / 2) + 9):
            d = abs(x + 0.5 - width / 2) + abs(y + 0.5 - divider)
            picture.blend(x, y, (255, 220, 120), coverage(d, 6.5))

    # The lines, in small lettering.
    scale, stretch, stroke = 1.7, 1.15, 1.05
    segments = []
    for i, line in enumerate(CREDIT_LINES):
        line_base = 140 + i * 30
        segments += text_segments(line, (width - text_width(line, scale, stretch)) / 2, line_base,
                                  scale, stretch)
    draw_lettering(picture, segments, stroke, CREAM, 120, 270, 0.9, (10, 10, 30), 1, 0.6)

    for y in range(height):
        for x in range(width):
            outer = rounded_box_inside(x, y, left, top, right, bottom, radius)
            inner = rounded_box_inside(x, y, left + 2, top + 2, right - 2, bottom - 2, radius - 2)
            if outer - inner > 0:
                picture.blend(x, y, (255, 196, 70), outer - inner)
    return picture


def main(arguments):
    if len(arguments) != 1:
        sys.stderr.write("usage: make_art.py OUTDIR\n")
        return 2
    out = arguments[0]
    os.makedirs(out, exist_ok=True)
    for name, draw in (("title.png", draw_title), ("credits.png", draw_credits)):
        path = os.path.join(out, name)
        temporary = path + ".tmp"
        draw().write_png(temporary)
        os.replace(temporary, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
