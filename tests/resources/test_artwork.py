"""Checks the pictures and sounds in src/resources against what the program expects of them.

The window takes its size from the black hole, its outline from the silhouette's alpha, and
stretches the middle pieces of the progress bar; the sound player takes 16-bit PCM. A file
redrawn at the wrong size, with or without alpha by mistake, or out of step with its generator
is caught here.
"""

import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave
import zlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RESOURCES = os.path.join(ROOT, "src", "resources")
GENERATOR = os.path.join(ROOT, "scripts", "make_artwork.py")

RGB, RGBA = 2, 6  # PNG colour types

IMAGES = {
    "black_hole": (173, 170, RGB),
    "shape": (170, 170, RGBA),
    "main": (170, 170, RGBA),
    "progress_back": (191, 191, RGBA),
    "stop": (49, 17, RGBA),
    "border_left": (8, 14, RGBA),
    "border_middle": (2, 14, RGB),
    "border_right": (7, 14, RGBA),
    "progr_left": (5, 9, RGBA),
    "progr_middle": (1, 9, RGBA),
    "progr_right": (5, 9, RGBA),
    "close_normal": (17, 17, RGB),
    "close_hover": (17, 17, RGB),
    "more_normal": (17, 17, RGB),
    "more_hover": (17, 17, RGB),
    "hide": (16, 16, RGBA),
    "upload": (16, 16, RGBA),
    "download": (16, 16, RGBA),
    "cancel": (16, 16, RGBA),
    "show_folder": (16, 16, RGBA),
    "feedback": (16, 16, RGBA),
    "updates": (16, 16, RGBA),
    "settings": (16, 16, RGBA),
    "debug_console": (16, 16, RGBA),
    "on_top": (16, 16, RGBA),
    "exit": (16, 16, RGBA),
    "need_update": (32, 32, RGBA),
    "most_recent": (32, 32, RGBA),
    "tab_account": (32, 32, RGBA),
    "tab_tweaks": (32, 32, RGBA),
    "tab_advanced": (32, 32, RGBA),
    "tab_gpu": (32, 32, RGBA),
    "tab_about": (32, 32, RGBA),
    "warning": (32, 32, RGBA),
    "gpu_logo": (48, 32, RGBA),
    # The dialogs: send-file header logo, password lock, address book header icon.
    "logo": (288, 40, RGBA),
    "lock": (16, 16, RGBA),
    "address_book": (48, 48, RGBA),
}

# name: (channels, frames at 44 100 per second)
SOUNDS = {
    "camera_click": (2, 19845),  # 0.450 s
    "rollover": (2, 11378),  # 0.258 s
    "success": (1, 106237),  # 2.409 s
}


class Png:
    """A decoded 8-bit, non-interlaced PNG; every pixel as an (r, g, b, a) tuple."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            raise ValueError("%s: not a PNG file" % path)
        pos, idat, self.header = 8, b"", None
        while pos < len(data):
            length, kind = struct.unpack(">I4s", data[pos:pos + 8])
            body = data[pos + 8:pos + 8 + length]
            (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
            if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
                raise ValueError("%s: bad CRC in %r" % (path, kind))
            if kind == b"IHDR":
                self.header = struct.unpack(">IIBBBBB", body)
            elif kind == b"IDAT":
                idat += body
            elif kind == b"IEND":
                break
            pos += 12 + length
        (self.width, self.height, self.depth, self.colour_type,
         self.compression, self.filter_method, self.interlace) = self.header
        self.pixels = self._unfilter(zlib.decompress(idat))

    def _unfilter(self, raw):
        bpp = {RGB: 3, RGBA: 4}[self.colour_type]
        stride = self.width * bpp
        if len(raw) != self.height * (stride + 1):
            raise ValueError("image data holds %d bytes, expected %d" % (len(raw), self.height * (stride + 1)))
        rows, prev = [], bytearray(stride)
        for y in range(self.height):
            kind = raw[y * (stride + 1)]
            line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if kind == 1:
                    line[i] = (line[i] + a) & 0xFF
                elif kind == 2:
                    line[i] = (line[i] + b) & 0xFF
                elif kind == 3:
                    line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
                elif kind == 4:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
                elif kind != 0:
                    raise ValueError("unknown row filter %d" % kind)
            rows.append([tuple(line[x * bpp:(x + 1) * bpp]) + ((255,) if bpp == 3 else ())
                         for x in range(self.width)])
            prev = line
        return rows

    def alpha(self, x, y):
        return self.pixels[y][x][3]


def read_sound(path):
    with wave.open(path, "rb") as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype(), w.getnframes())
        data = w.readframes(w.getnframes())
    samples = struct.unpack("<%dh" % (len(data) // 2), data)
    return params, samples


_images = {}


def image(name, folder=RESOURCES):
    key = (folder, name)
    if key not in _images:
        _images[key] = Png(os.path.join(folder, name + ".png"))
    return _images[key]


def luminance(png):
    return sum(0.3 * r + 0.59 * g + 0.11 * b for row in png.pixels for r, g, b, _ in row) / (png.width * png.height)


class FormatTest(unittest.TestCase):
    def test_every_image_has_its_size_and_colour_type(self):
        for name, (width, height, colour_type) in IMAGES.items():
            with self.subTest(image=name):
                png = image(name)
                self.assertEqual((png.width, png.height), (width, height))
                self.assertEqual(png.colour_type, colour_type, "2 = RGB without alpha, 6 = RGBA")
                self.assertEqual((png.depth, png.compression, png.filter_method, png.interlace), (8, 0, 0, 0))

    def test_every_sound_is_16_bit_pcm_of_its_length(self):
        for name, (channels, frames) in SOUNDS.items():
            with self.subTest(sound=name):
                params, _ = read_sound(os.path.join(RESOURCES, name + ".wav"))
                self.assertEqual(params, (channels, 2, 44100, "NONE", frames))

    def test_no_unexpected_picture_or_sound_lies_beside_them(self):
        # The program finds files by exact name; a misspelt one would never be loaded.
        expected = {n + ".png" for n in IMAGES} | {n + ".wav" for n in SOUNDS}
        present = {f for f in os.listdir(RESOURCES) if f.endswith((".png", ".wav"))}
        self.assertEqual(present, expected)


class PictureTest(unittest.TestCase):
    def test_silhouette_is_an_opaque_disc_with_clear_corners(self):
        shape = image("shape")
        for y in range(170):
            for x in range(170):
                d = ((x + 0.5 - 85) ** 2 + (y + 0.5 - 85) ** 2) ** 0.5
                if d < 83.0:
                    self.assertEqual(shape.alpha(x, y), 255, (x, y))
                elif d > 86.5:
                    self.assertEqual(shape.alpha(x, y), 0, (x, y))
        # The edge fades rather than stepping from opaque to clear.
        edge = {shape.alpha(x, 85) for x in range(165, 170)}
        self.assertTrue(any(0 < a < 255 for a in edge), edge)

    def test_top_layer_leaves_the_black_hole_and_progress_display_visible(self):
        main = image("main")
        # The text lines (centred, so all but the widest stay clear of the rim), the progress bar
        # and the stop button are drawn below this layer.
        for x0, y0, x1, y1 in ((20, 52, 150, 76), (15, 80, 155, 94), (62, 100, 111, 117)):
            for y in range(y0, y1):
                for x in range(x0, x1):
                    self.assertLessEqual(main.alpha(x, y), 40, (x, y))
        # The black hole shows through the glass; the bezel is solid.
        for y in range(170):
            for x in range(170):
                d = ((x + 0.5 - 85) ** 2 + (y + 0.5 - 85) ** 2) ** 0.5
                if d < 68:
                    self.assertLessEqual(main.alpha(x, y), 40, (x, y))
                elif 78 < d < 85:
                    self.assertEqual(main.alpha(x, y), 255, (x, y))

    def test_stretched_middles_match_the_ends_they_join(self):
        for left, middle, right in (("border_left", "border_middle", "border_right"),
                                    ("progr_left", "progr_middle", "progr_right")):
            with self.subTest(bar=middle):
                lpx, mpx, rpx = image(left).pixels, image(middle).pixels, image(right).pixels
                for y, row in enumerate(mpx):
                    self.assertEqual(len(set(row)), 1, "middle columns differ in row %d" % y)
                    for neighbour in (lpx[y][-1], rpx[y][0]):
                        self.assertLessEqual(max(abs(a - b) for a, b in zip(row[0], neighbour)), 12,
                                             "seam in row %d: %s against %s" % (y, row[0], neighbour))

    def test_progress_fill_fits_inside_the_frame(self):
        # The fill is drawn inset by half the difference of the heights on both sides.
        frame, fill = image("border_middle").height, image("progr_middle").height
        self.assertEqual(image("border_left").height, frame)
        self.assertEqual(image("border_right").height, frame)
        self.assertEqual(image("progr_left").height, fill)
        self.assertEqual(image("progr_right").height, fill)
        self.assertEqual((frame - fill) // 2, 2)

    def test_buttons_light_up_under_the_pointer(self):
        for button in ("close", "more"):
            with self.subTest(button=button):
                self.assertGreater(luminance(image(button + "_hover")), luminance(image(button + "_normal")) + 10)

    def test_black_hole_has_a_dark_centre_and_a_bright_disc(self):
        hole = image("black_hole")
        # The frames are turned about pixel (86.5, 85).
        self.assertEqual(hole.pixels[85][86][:3], (0, 0, 0))
        self.assertEqual(hole.pixels[85][87][:3], (0, 0, 0))
        brightest = max(r + g + b for row in hole.pixels for r, g, b, _ in row)
        self.assertGreater(brightest, 500)


class SoundTest(unittest.TestCase):
    def test_sounds_neither_clip_nor_click_at_their_ends(self):
        for name in SOUNDS:
            with self.subTest(sound=name):
                (channels, _, _, _, _), samples = read_sound(os.path.join(RESOURCES, name + ".wav"))
                peak = max(abs(s) for s in samples)
                self.assertLess(peak, 32000, "clipped")
                self.assertGreater(peak, 8000, "too quiet to hear")
                self.assertLess(max(abs(s) for s in samples[:channels]), 1000)
                self.assertLess(max(abs(s) for s in samples[-channels:]), 100)


class GeneratorTest(unittest.TestCase):
    def test_generator_reproduces_the_committed_files(self):
        # Committed artwork edited by hand, or a generator changed without rerunning it, shows here.
        # Small differences are allowed: the maths library may round its last bit differently.
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, GENERATOR, out], check=True)
            for name in IMAGES:
                with self.subTest(image=name):
                    fresh, kept = image(name, out), image(name)
                    self.assertEqual((fresh.width, fresh.height, fresh.colour_type),
                                     (kept.width, kept.height, kept.colour_type))
                    worst = max(abs(a - b) for fr, kr in zip(fresh.pixels, kept.pixels)
                                for fp, kp in zip(fr, kr) for a, b in zip(fp, kp))
                    self.assertLessEqual(worst, 2)
            for name in SOUNDS:
                with self.subTest(sound=name):
                    fresh_params, fresh = read_sound(os.path.join(out, name + ".wav"))
                    kept_params, kept = read_sound(os.path.join(RESOURCES, name + ".wav"))
                    self.assertEqual(fresh_params, kept_params)
                    self.assertLessEqual(max(abs(a - b) for a, b in zip(fresh, kept)), 2)


if __name__ == "__main__":
    unittest.main()
