#!/usr/bin/env python3
"""Draws the shell's icons (navigation bar, side menu, popup) into
resources/sprites/Icons/ as white shapes on transparency, so a layout tints them
with an image colour. Standard library only; run it again after a change:

    python3 tools/make_shell_icons.py
"""
import math
import os
import sys

from png_writer import write_png

SIZE = 96
SAMPLES = 4
STROKE = 8.0


def render(shape):
    """shape(x, y) -> True where the icon is; antialiased by supersampling."""
    pixels = bytearray(SIZE * SIZE * 4)
    for py in range(SIZE):
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    if shape(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                        hits += 1
            if hits:
                i = (py * SIZE + px) * 4
                pixels[i:i + 4] = bytes((255, 255, 255, round(255 * hits / SAMPLES ** 2)))
    return pixels


# Shape vocabulary: each returns a predicate over (x, y).
def union(*shapes):
    return lambda x, y: any(shape(x, y) for shape in shapes)


def minus(shape, hole):
    return lambda x, y: shape(x, y) and not hole(x, y)


def segment(ax, ay, bx, by, width=STROKE):
    """A stroke with round caps."""
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy

    def inside(x, y):
        t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        px, py = ax + t * dx, ay + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (width / 2) ** 2
    return inside


def polyline(points, width=STROKE, closed=False):
    pairs = list(zip(points, points[1:] + (points[:1] if closed else [])))
    return union(*(segment(a[0], a[1], b[0], b[1], width) for a, b in pairs))


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r, width=STROKE):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2


def arc(cx, cy, r, start, end, width=STROKE):
    """Degrees clockwise from three o'clock (y down), from start to end."""
    def inside(x, y):
        if abs(math.hypot(x - cx, y - cy) - r) > width / 2:
            return False
        angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return (angle - start) % 360 <= (end - start) % 360
    return inside


def box(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def polygon(points):
    def inside(x, y):
        result = False
        j = len(points) - 1
        for i in range(len(points)):
            xi, yi = points[i]
            xj, yj = points[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                result = not result
            j = i
        return result
    return inside


ICONS = {
    # Three bars.
    "Menu": union(segment(20, 28, 76, 28), segment(20, 48, 76, 48), segment(20, 68, 76, 68)),
    # An arrow to the left.
    "Back": union(segment(22, 48, 76, 48), polyline([(44, 24), (22, 48), (44, 72)])),
    # A speech bubble with a tail.
    "Chat": union(minus(box(14, 18, 82, 66, 14), box(22, 26, 74, 58, 7)), polygon([(28, 62), (28, 82), (48, 62)])),
    # A bell.
    "Notify": union(
        polygon([(30, 64), (30, 40), (34, 28), (42, 21), (54, 21), (62, 28), (66, 40), (66, 64), (74, 72), (22, 72)]),
        disc(48, 80, 7), disc(48, 16, 5)),
    # A door with an arrow leaving it.
    "SignOut": union(polyline([(50, 18), (22, 18), (22, 78), (50, 78)]), segment(40, 48, 80, 48),
                     polyline([(64, 32), (80, 48), (64, 64)])),
    # A flag on a pole.
    "Match": union(segment(26, 14, 26, 84), polygon([(26, 16), (76, 16), (64, 32), (76, 48), (26, 48)])),
    # A head and shoulders.
    "Profile": union(disc(48, 32, 16), minus(disc(48, 92, 34), box(0, 0, 96, 56))),
    # A list: dots and lines.
    "Matches": union(disc(22, 28, 6), disc(22, 48, 6), disc(22, 68, 6),
                     segment(38, 28, 78, 28), segment(38, 48, 78, 48), segment(38, 68, 78, 68)),
    # A folded map.
    "Map": union(polyline([(14, 24), (36, 16), (60, 26), (82, 18), (82, 72), (60, 80), (36, 70), (14, 78)], closed=True),
                 segment(36, 16, 36, 70, 6), segment(60, 26, 60, 80, 6)),
    # Three bars of a chart.
    "Stats": union(box(16, 48, 32, 80, 3), box(40, 26, 56, 80, 3), box(64, 38, 80, 80, 3), segment(12, 84, 84, 84, 4)),
    # A target: the control centre.
    "ControlCenter": union(ring(48, 48, 30), disc(48, 48, 9), segment(48, 8, 48, 22), segment(48, 74, 48, 88),
                           segment(8, 48, 22, 48), segment(74, 48, 88, 48)),
    # A cross.
    "Close": union(segment(24, 24, 72, 72), segment(72, 24, 24, 72)),
    # An open ring, turned by the spinner's animation.
    "Spinner": arc(48, 48, 34, 0, 270, 10),
}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "sprites", "Icons")
    os.makedirs(root, exist_ok=True)
    names = sys.argv[1:] or sorted(ICONS)
    for name in names:
        write_png(os.path.join(root, name + ".png"), SIZE, SIZE, render(ICONS[name]))
        print("wrote", os.path.normpath(os.path.join(root, name + ".png")))


if __name__ == "__main__":
    main()
