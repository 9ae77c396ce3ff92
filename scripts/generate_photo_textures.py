#!/usr/bin/env python3
"""Writes the twenty 512 x 512 seamless RGB texture tiles of the factory
pattern set into resources/textures/. Run once by hand when the set changes;
the PNG files are kept in the repository. Needs ImageMagick's `convert`.

Every texture is built from wrapping value noise, wrapping cell noise and a
per-pixel grain, all from fixed seeds, so a run gives the same pictures."""

import math
import os
import random
import subprocess
import sys
import tempfile
from multiprocessing import Pool

SIZE = 512
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "textures")


def smooth(t):
    return t * t * (3.0 - 2.0 * t)


class Noise:
    """Value noise on a lattice that wraps every `cells` cells (the tile)."""

    def __init__(self, seed, cells):
        rng = random.Random(seed)
        self.cells = cells
        self.step = SIZE / cells
        self.values = [[rng.random() for _ in range(cells)] for _ in range(cells)]

    def at(self, x, y):
        gx = (x / self.step) % self.cells
        gy = (y / self.step) % self.cells
        ix = int(gx)
        iy = int(gy)
        fx = smooth(gx - ix)
        fy = smooth(gy - iy)
        n = self.cells
        row0 = self.values[iy % n]
        row1 = self.values[(iy + 1) % n]
        a = row0[ix % n] + fx * (row0[(ix + 1) % n] - row0[ix % n])
        b = row1[ix % n] + fx * (row1[(ix + 1) % n] - row1[ix % n])
        return a + fy * (b - a)


class Fbm:
    def __init__(self, seed, base_cells, octaves, gain=0.5):
        self.layers = [Noise(seed * 31 + i, base_cells << i) for i in range(octaves)]
        self.weights = [gain ** i for i in range(octaves)]
        self.total = sum(self.weights)

    def at(self, x, y):
        return sum(w * n.at(x, y) for n, w in zip(self.layers, self.weights)) / self.total


class Cells:
    """Jittered points on a wrapping grid: distances to the nearest two."""

    def __init__(self, seed, cells):
        rng = random.Random(seed)
        self.cells = cells
        self.step = SIZE / cells
        self.points = [[(rng.random(), rng.random(), rng.random()) for _ in range(cells)] for _ in range(cells)]

    def at(self, x, y):
        gx = x / self.step
        gy = y / self.step
        cx = int(gx)
        cy = int(gy)
        n = self.cells
        f1 = f2 = 9.0
        tag = 0.0
        for j in (cy - 1, cy, cy + 1):
            for i in (cx - 1, cx, cx + 1):
                px, py, t = self.points[j % n][i % n]
                d = math.hypot(i + px - gx, j + py - gy)
                if d < f1:
                    f2 = f1
                    f1 = d
                    tag = t
                elif d < f2:
                    f2 = d
        return f1, f2, tag


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def wood(seed, dark, light, rings, warp, grain, planks=0, seams=0.0):
    warp_noise = Fbm(seed, 4, 3)
    tone = Noise(seed + 7, 8)
    rng = random.Random(seed + 11)
    plank_shift = [rng.random() for _ in range(max(planks, 1))]

    def pixel(x, y, g):
        plank = int(y * planks / SIZE) if planks else 0
        ring = rings * (x / SIZE) + warp * warp_noise.at(x, y) + plank_shift[plank] * 3.0
        e = smooth(abs(math.sin(math.pi * ring)))
        c = mix(dark, light, e * (0.7 + 0.3 * tone.at(x, y)))
        shade = 1.0 + grain * (g - 0.5)
        if planks:
            v = (y * planks / SIZE) % 1.0
            if v < seams or v > 1.0 - seams:
                shade *= 0.45
        return tuple(ch * shade for ch in c)

    return pixel


def stone_blocks(seed, base, mortar, cells, gap, rough):
    cells_noise = Cells(seed, cells)
    detail = Fbm(seed + 3, 8, 4)

    def pixel(x, y, g):
        f1, f2, tag = cells_noise.at(x, y)
        edge = f2 - f1
        d = detail.at(x, y)
        if edge < gap:
            return tuple(ch * (0.8 + 0.4 * d) for ch in mortar)
        shade = 0.75 + 0.35 * tag + rough * (d - 0.5) + 0.08 * (g - 0.5)
        return tuple(ch * shade for ch in base)

    return pixel


def rough_surface(seed, dark, light, cells, ridged, spots=0.0, spot_color=(0, 0, 0)):
    fbm = Fbm(seed, cells, 5)
    spot_noise = Fbm(seed + 5, 8, 3)

    def pixel(x, y, g):
        v = fbm.at(x, y)
        if ridged:
            v = 1.0 - abs(2.0 * v - 1.0)
        c = mix(dark, light, min(1.0, max(0.0, v * 1.2 - 0.1)))
        if spots:
            s = spot_noise.at(x, y)
            if s > 1.0 - spots:
                c = mix(c, spot_color, min(1.0, (s - 1.0 + spots) / spots * 1.5))
        return tuple(ch * (0.94 + 0.12 * g) for ch in c)

    return pixel


def marble(seed):
    fbm = Fbm(seed, 4, 5)

    def pixel(x, y, g):
        v = math.sin(2.0 * math.pi * (2.0 * (x + y) / SIZE + 2.5 * fbm.at(x, y)))
        vein = abs(v) ** 0.25
        c = mix((118, 116, 112), (228, 226, 220), vein)
        return tuple(ch * (0.97 + 0.06 * g) for ch in c)

    return pixel


def slabs(seed):
    fbm = Fbm(seed, 8, 4)
    rng = random.Random(seed)
    tones = [[0.8 + 0.3 * rng.random() for _ in range(4)] for _ in range(4)]

    def pixel(x, y, g):
        i = x // 128
        j = y // 128
        if x % 128 < 4 or y % 128 < 4:
            return (58, 60, 62)
        t = tones[j][i] * (0.85 + 0.3 * fbm.at(x, y))
        return tuple(ch * t * (0.96 + 0.08 * g) for ch in (92, 98, 104))

    return pixel


def metal_plate(seed):
    brush = Fbm(seed, 4, 4)

    def pixel(x, y, g):
        streak = brush.at(x, (y * 16) % SIZE)
        v = 150 + 50 * (streak - 0.5) + 10 * (g - 0.5)
        # Rivets at the corners of 128-pixel plates.
        dx = min(x % 128, 128 - x % 128)
        dy = min(y % 128, 128 - y % 128)
        if x % 128 == 0 or y % 128 == 0:
            v *= 0.6
        elif math.hypot(dx - 12, dy - 12) < 5:
            v = 190 - 8 * math.hypot(dx - 12, dy - 12)
        return (v, v * 1.01, v * 1.04)

    return pixel


def leather(seed):
    cells = Cells(seed, 32)
    fbm = Fbm(seed + 1, 8, 3)

    def pixel(x, y, g):
        f1, f2, _ = cells.at(x, y)
        crease = min(1.0, (f2 - f1) * 4.0)
        t = 0.55 + 0.35 * crease + 0.2 * (fbm.at(x, y) - 0.5)
        return tuple(ch * t * (0.95 + 0.1 * g) for ch in (140, 84, 46))

    return pixel


def twill(seed, thread_color, light, period, coarse):
    fbm = Fbm(seed, 8, 3)

    def pixel(x, y, g):
        a = ((x + y) % period) / period
        e = smooth(1.0 - abs(2.0 * a - 1.0))
        if coarse:
            w = ((x // period) + (y // period)) % 2 == 0
            a = (y % period) / period if w else (x % period) / period
            e = smooth(1.0 - abs(2.0 * a - 1.0))
        c = mix(thread_color, light, e * 0.6 + 0.4 * fbm.at(x, y))
        return tuple(ch * (0.88 + 0.24 * g) for ch in c)

    return pixel


def sand(seed):
    fbm = Fbm(seed, 4, 4)

    def pixel(x, y, g):
        ripple = math.sin(2.0 * math.pi * (12.0 * y / SIZE + 1.5 * fbm.at(x, y)))
        t = 0.5 + 0.5 * ripple
        c = mix((150, 128, 96), (196, 174, 136), t)
        return tuple(ch * (0.9 + 0.2 * g) for ch in c)

    return pixel


def snow(seed):
    fbm = Fbm(seed, 4, 5)

    def pixel(x, y, g):
        v = fbm.at(x, y)
        c = mix((206, 214, 228), (250, 251, 253), v)
        sparkle = 1.0 + (0.05 if g > 0.985 else 0.0)
        return tuple(min(255, ch * sparkle * (0.985 + 0.03 * g)) for ch in c)

    return pixel


def cracked_earth(seed):
    cells = Cells(seed, 10)
    fine = Cells(seed + 1, 28)
    fbm = Fbm(seed + 2, 8, 4)

    def pixel(x, y, g):
        f1, f2, tag = cells.at(x, y)
        h1, h2, _ = fine.at(x, y)
        base = mix((128, 98, 68), (176, 142, 104), 0.4 * tag + 0.6 * fbm.at(x, y))
        if f2 - f1 < 0.05:
            return tuple(ch * 0.35 for ch in base)
        if h2 - h1 < 0.04:
            base = tuple(ch * 0.75 for ch in base)
        return tuple(ch * (0.94 + 0.12 * g) for ch in base)

    return pixel


def forest_floor(seed):
    leaves = Cells(seed, 24)
    fbm = Fbm(seed + 1, 8, 4)
    palette = [(84, 112, 44), (120, 96, 40), (150, 104, 48), (70, 90, 38), (104, 70, 36), (60, 84, 50)]

    def pixel(x, y, g):
        f1, f2, tag = leaves.at(x, y)
        c = palette[int(tag * len(palette)) % len(palette)]
        shade = 0.55 + 0.5 * min(1.0, (f2 - f1) * 3.0) + 0.15 * (fbm.at(x, y) - 0.5)
        if f1 > 0.55:
            c = (48, 38, 28)
        return tuple(ch * shade * (0.93 + 0.14 * g) for ch in c)

    return pixel


def bark(seed):
    fbm = Fbm(seed, 4, 5)

    def pixel(x, y, g):
        v = fbm.at(x * 4 % SIZE, y)
        ridge = 1.0 - abs(2.0 * v - 1.0)
        c = mix((52, 38, 28), (132, 104, 80), ridge ** 1.5)
        return tuple(ch * (0.9 + 0.2 * g) for ch in c)

    return pixel


TEXTURES = [
    ("fine_grained_wood.png", lambda: wood(1, (150, 104, 62), (206, 160, 110), 24, 1.5, 0.10)),
    ("dark_wood.png", lambda: wood(2, (48, 28, 18), (96, 62, 40), 14, 2.0, 0.12)),
    ("oak_veneer_01.png", lambda: wood(3, (160, 118, 70), (212, 172, 118), 10, 3.0, 0.08)),
    ("rough_wood.png", lambda: wood(4, (98, 84, 70), (160, 146, 128), 8, 4.0, 0.35)),
    ("old_planks_02.png", lambda: wood(5, (96, 66, 40), (150, 112, 74), 12, 2.5, 0.2, planks=4, seams=0.015)),
    ("medieval_wood.png", lambda: wood(6, (70, 48, 30), (124, 90, 60), 9, 3.5, 0.25, planks=2, seams=0.01)),
    ("bark_brown_01.png", lambda: bark(7)),
    ("marble_rock_01.png", lambda: marble(8)),
    ("slab_tiles.png", lambda: slabs(9)),
    ("japanese_stone_wall.png", lambda: stone_blocks(10, (128, 124, 116), (62, 58, 52), 6, 0.06, 0.4)),
    ("rock_face.png", lambda: rough_surface(11, (70, 64, 58), (168, 158, 146), 4, True)),
    ("rust_coarse_01.png", lambda: rough_surface(12, (90, 42, 20), (176, 92, 40), 8, False, 0.3, (60, 30, 18))),
    ("metal_plate.png", lambda: metal_plate(13)),
    ("brown_leather.png", lambda: leather(14)),
    ("denim_fabric.png", lambda: twill(15, (38, 58, 96), (110, 136, 178), 8, False)),
    ("hessian_230.png", lambda: twill(16, (130, 104, 66), (204, 178, 128), 8, True)),
    ("damp_sand.png", lambda: sand(17)),
    ("snow_02.png", lambda: snow(18)),
    ("mud_cracked_dry_03.png", lambda: cracked_earth(19)),
    ("forest_leaves_02.png", lambda: forest_floor(20)),
]


def render(index):
    name, make = TEXTURES[index]
    pixel = make()
    rng = random.Random(1000 + index)
    data = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b = pixel(x, y, rng.random())
            data += bytes((max(0, min(255, round(r))), max(0, min(255, round(g))), max(0, min(255, round(b)))))
    with tempfile.TemporaryDirectory() as folder:
        ppm = os.path.join(folder, "t.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (SIZE, SIZE))
            f.write(data)
        subprocess.run(["convert", ppm, "-strip", "-define", "png:compression-level=9",
                        "PNG24:" + os.path.join(OUT, name)], check=True)
    return name


def main():
    os.makedirs(OUT, exist_ok=True)
    jobs = int(sys.argv[1]) if len(sys.argv) > 1 else 2
    with Pool(jobs) as pool:
        for name in pool.imap_unordered(render, range(len(TEXTURES))):
            print(name, flush=True)


if __name__ == "__main__":
    main()
