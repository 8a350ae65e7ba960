#!/usr/bin/env python3
"""Checks the selector's picture during a drag, pixel by pixel, against what
the page must draw over a known desktop picture.

  drag_probe.py MODE FIXTURE_RGB SCREEN_RGB WIDTH X0 Y0 X1 Y1

MODE "frozen": the still (the fixture) lies under the shade, and the
rectangle's tint and the magnifier's picture are checked against it; "live":
what lies under the shade depends on the screen behind the window, so only
the opaque parts are checked (border, read-out) and that no magnifier shows
the still. The drag went from (X0, Y0) to (X1, Y1) with the
pointer still at (X1, Y1). The RGB files hold 8-bit red, green, blue, rows
from the top. Prints what differs and exits 1, or exits 0.
"""
import sys

SHADE = 0.35
BLUE = (90, 169, 255)
TINT = 0.12
MAG = 150


def main(argv):
    mode, fixture_path, screen_path = argv[1:4]
    width, x0, y0, x1, y1 = (int(v) for v in argv[4:9])
    fixture = open(fixture_path, 'rb').read()
    screen = open(screen_path, 'rb').read()

    def px(data, x, y):
        i = (y * width + x) * 3
        return tuple(data[i:i + 3])

    def ground(x, y):
        return px(fixture, x, y)

    def dimmed(c):
        return tuple(v * (1 - SHADE) for v in c)

    def tinted(c):
        return tuple(v * (1 - TINT) + b * TINT for v, b in zip(c, BLUE))

    problems = []

    def expect(what, x, y, want, tol):
        got = px(screen, x, y)
        if any(abs(g - w) > tol for g, w in zip(got, want)):
            problems.append(f'{what} at ({x}, {y}): {got}, expected {tuple(round(v) for v in want)} ±{tol}')

    left, top = min(x0, x1), min(y0, y1)
    right, bottom = max(x0, x1), max(y0, y1)
    midx, midy = (left + right) // 2, (top + bottom) // 2
    # The rectangle: its 2 px border just outside the region, its tint inside,
    # the shade alone outside.
    for x, y in ((left - 1, midy), (right + 1, midy), (midx, top - 1), (midx, bottom + 1)):
        expect('rectangle border', x, y, BLUE, 3)
    if mode == 'frozen':
        for x, y in ((left + 10, top + 10), (midx, midy), (right - 10, bottom - 40)):
            expect('inside the rectangle', x, y, tinted(dimmed(ground(x, y))), 4)
        for x, y in ((right + 300, bottom - 5), (left - 100, top + 30)):
            expect('outside the rectangle', x, y, dimmed(ground(x, y)), 4)

    # The size read-out: a black box 22 px above the region's left edge with
    # white text in it.
    expect('size read-out background', left + 1, top - 21, (0, 0, 0), 3)
    white = sum(1 for x in range(left, left + 120) for y in range(top - 20, top - 4)
                if min(px(screen, x, y)) > 200)
    if white < 20:
        problems.append(f'size read-out: {white} white text pixels beside ({left}, {top - 22})')

    # The magnifier: a circle 24 px right of and below the pointer, showing
    # the still three times enlarged and not dimmed, the point under the
    # pointer at its centre. In live mode there is none.
    mx, my = x1 + 24, y1 + 24
    cx, cy = mx + 2 + MAG // 2, my + 2 + MAG // 2
    magnifier_border = max(abs(a - b) for a, b in zip(px(screen, cx, my), BLUE)) <= 40
    probes = shown = 0
    for dx in range(-60, 61, 3):
        for dy in range(-60, 61, 3):
            if abs(dx) < 6 or abs(dy) < 6 or dx * dx + dy * dy > 55 * 55:
                continue  # off the cross-hair lines, inside the circle
            sx, sy = x1 + dx // 3, y1 + dy // 3
            around = {px(fixture, sx + i, sy + j) for i in (-1, 0, 1) for j in (-1, 0, 1)}
            still = px(fixture, sx, sy)
            # Only where the still is flat, and where a dimmed picture would
            # not pass for it.
            if len(around) != 1 or max(abs(a - b) for a, b in zip(still, dimmed(still))) < 25:
                continue
            probes += 1
            got = px(screen, cx + dx, cy + dy)
            if max(abs(g - w) for g, w in zip(got, still)) <= 8:
                shown += 1
            elif mode == 'frozen' and len(problems) < 12:
                problems.append(f'magnifier at ({cx + dx}, {cy + dy}): {got}, expected the still {still} ±8')
    if probes < 3:
        problems.append(f'only {probes} usable magnifier probes: drag to a flatter spot of the picture')
    if mode == 'frozen' and not magnifier_border:
        problems.append(f'magnifier border at ({cx}, {my}): {px(screen, cx, my)}, expected {BLUE} ±40')
    if mode == 'live' and (magnifier_border or shown > probes // 2):
        problems.append(f'a magnifier shows in live mode ({shown} of {probes} probes show the still)')

    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
