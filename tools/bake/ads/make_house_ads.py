#!/usr/bin/env python3
"""Makes the house ads of the maker's apps from the server's app list.

For every listed app of a seed file (not the row "All") it writes, into the
output folder:
  BUNDLE.banner.png        640 x 100  (a 320 x 50 banner at twice the size)
  BUNDLE.rectangle.png     600 x 500  (a 300 x 250 rectangle)
  BUNDLE.interstitial.png  640 x 960  (full screen, portrait)
  BUNDLE.video.ogv         a 15 s rewarded video, 360 x 640, Theora and Vorbis
The pictures are drawn as SVG and rasterised with rsvg-convert; the video's
frames likewise, its jingle is synthesised here, and GStreamer encodes both
into Ogg. `tarnhill-server admin ads import FOLDER` stores them.

Usage: make_house_ads.py SEED.json OUTPUT_FOLDER [--seconds 15]
"""
import argparse
import hashlib
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ProcessPoolExecutor

import numpy as np
from xml.sax.saxutils import escape

OUTLINE = "#2b2d42"
FONT = "Noto Sans CJK JP"
# Bright, flat colours; each app takes a pair from its name so its ads look
# the same every time they are made.
PALETTE = [
    ("#ffb703", "#fff3c4"), ("#48cae4", "#d8f6fc"), ("#f28482", "#fde2e1"),
    ("#90be6d", "#e6f2dc"), ("#b388eb", "#efe4fb"), ("#f4a261", "#fde8d6"),
]


def colours(bundle):
    digest = hashlib.sha256(bundle.encode()).digest()
    return PALETTE[digest[0] % len(PALETTE)]


def icon(x, y, size, bundle):
    """The app's badge: a rounded square with its initial."""
    main, light = colours(bundle)
    r = size * 0.22
    return (
        f'<rect x="{x}" y="{y}" width="{size}" height="{size}" rx="{r}" fill="{main}" '
        f'stroke="{OUTLINE}" stroke-width="{max(2, size // 24)}"/>'
        f'<circle cx="{x + size * 0.72}" cy="{y + size * 0.28}" r="{size * 0.12}" fill="{light}"/>'
        f'<text x="{x + size / 2}" y="{y + size * 0.68}" font-family="{FONT}" font-weight="bold" '
        f'font-size="{size * 0.5}" text-anchor="middle" fill="{OUTLINE}">'
        f'{escape(bundle[:1].upper())}</text>'
    )


def button(x, y, w, h, caption):
    return (
        f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{h / 2}" fill="#06d6a0" '
        f'stroke="{OUTLINE}" stroke-width="4"/>'
        f'<text x="{x + w / 2}" y="{y + h * 0.66}" font-family="{FONT}" font-weight="bold" '
        f'font-size="{h * 0.45}" text-anchor="middle" fill="{OUTLINE}">{escape(caption)}</text>'
    )


def svg(w, h, body, background):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" '
        f'viewBox="0 0 {w} {h}"><rect width="{w}" height="{h}" fill="{background}"/>'
        f'{body}<rect x="2" y="2" width="{w - 4}" height="{h - 4}" fill="none" '
        f'stroke="{OUTLINE}" stroke-width="4"/></svg>'
    )


def wrap(text, width):
    """Splits a description into lines of about `width` characters."""
    words, lines, line = text.split(), [], ""
    if len(words) <= 1:  # Japanese: no spaces, cut by characters
        return [text[i:i + width] for i in range(0, len(text), width)] or [""]
    for word in words:
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = (line + " " + word).strip()
    return lines + [line]


def first_lines(text, width, count):
    """The first `count` lines of the wrapped text; a cut shows as an ellipsis."""
    lines = wrap(text, width)
    if len(lines) > count:
        lines = lines[:count]
        lines[-1] = lines[-1][:max(0, width - 1)].rstrip() + "\u2026"
    return lines


def lines_svg(lines, x, y, size, anchor="start"):
    return "".join(
        f'<text x="{x}" y="{y + i * size * 1.3}" font-family="{FONT}" font-size="{size}" '
        f'text-anchor="{anchor}" fill="{OUTLINE}">{escape(t)}</text>'
        for i, t in enumerate(lines))


def banner(app):
    main, light = colours(app["bundle"])
    body = (icon(14, 10, 80, app["bundle"]) +
            f'<text x="110" y="48" font-family="{FONT}" font-weight="bold" font-size="34" '
            f'fill="{OUTLINE}">{escape(app["name_en"])}</text>' +
            lines_svg(first_lines(app["description_en"], 34, 1), 110, 82, 20) +
            button(500, 28, 124, 44, "PLAY"))
    return svg(640, 100, body, light)


def rectangle(app):
    main, light = colours(app["bundle"])
    body = (f'<rect x="0" y="0" width="600" height="150" fill="{main}"/>' +
            icon(40, 60, 160, app["bundle"]) +
            f'<text x="230" y="125" font-family="{FONT}" font-weight="bold" font-size="44" '
            f'fill="{OUTLINE}">{escape(app["name_en"])}</text>' +
            lines_svg(first_lines(app["description_en"], 34, 3), 40, 280, 30) +
            button(170, 400, 260, 70, "PLAY FREE"))
    return svg(600, 500, body, light)


def interstitial(app):
    main, light = colours(app["bundle"])
    body = (f'<circle cx="320" cy="330" r="230" fill="{main}" stroke="{OUTLINE}" '
            f'stroke-width="6"/>' + icon(200, 210, 240, app["bundle"]) +
            f'<text x="320" y="640" font-family="{FONT}" font-weight="bold" font-size="56" '
            f'text-anchor="middle" fill="{OUTLINE}">{escape(app["name_en"])}</text>' +
            lines_svg(first_lines(app["description_en"], 30, 3), 320, 710, 30, "middle") +
            button(170, 830, 300, 80, "PLAY FREE"))
    return svg(640, 960, body, light)


INTRO_SECONDS = 2.5
LOOP_SECONDS = 1.0


def video_frame(app, t):
    """One frame of the video at time t: the badge bounces in, the name and
    the description follow, then the badge keeps bobbing in a one-second
    loop (the game shows the seconds left itself)."""
    main, light = colours(app["bundle"])
    rise = min(1.0, t / 1.2)
    bounce = 1.0 - (1.0 - rise) ** 3
    y = 420 - 240 * bounce + 10 * math.sin(t * 2 * math.pi / LOOP_SECONDS)
    size = 200
    body = (f'<circle cx="180" cy="{y + size / 2}" '
            f'r="{140 + 6 * math.sin(t * 2 * math.pi / LOOP_SECONDS)}" '
            f'fill="{main}" stroke="{OUTLINE}" stroke-width="6"/>' +
            icon(80, y, size, app["bundle"]))
    if t > 1.0:
        body += (f'<text x="180" y="470" font-family="{FONT}" font-weight="bold" font-size="40" '
                 f'text-anchor="middle" fill="{OUTLINE}">{escape(app["name_en"])}</text>')
    if t > 2.0:
        body += lines_svg(first_lines(app["description_en"], 26, 3), 180, 505, 20, "middle")
    body += button(80, 584, 200, 44, "PLAY FREE")
    return svg(360, 640, body, light)


def jingle(path, seconds, bundle, rate=44100):
    """A bright arpeggio over a soft pad, different for every app."""
    digest = hashlib.sha256(bundle.encode()).digest()
    root = 57 + digest[1] % 7  # MIDI note of the key
    steps = np.array([0, 4, 7, 12, 7, 4, 0, 7])  # major arpeggio
    beat = 0.25
    t = np.arange(int(seconds * rate)) / rate
    n = (t / beat).astype(int)
    note = root + steps[(n + digest[2]) % len(steps)] + 12
    env = np.exp(-(t - n * beat) * 9.0)
    f = 440.0 * 2.0 ** ((note - 69) / 12)
    pad_f = 440.0 * 2.0 ** ((root - 69) / 12)
    sample = 0.28 * env * (np.sin(2 * np.pi * f * t) + 0.3 * np.sin(4 * np.pi * f * t))
    sample += 0.08 * np.sin(2 * np.pi * pad_f * t) + 0.05 * np.sin(3 * np.pi * pad_f * t)
    fade = np.minimum(np.minimum(1.0, t / 0.05), (seconds - t) / 0.5)
    pcm = (np.clip(sample * fade, -1.0, 1.0) * 32000).astype("<i2")
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(np.repeat(pcm, 2).tobytes())


def rasterise(svg_text, png_path, work):
    src = os.path.join(work, "frame.svg")
    with open(src, "w", encoding="utf-8") as f:
        f.write(svg_text)
    subprocess.run(["rsvg-convert", "-o", png_path, src], check=True)


def make_video(app, out_path, seconds, work, fps=10):
    frames = os.path.join(work, "frames")
    os.makedirs(frames, exist_ok=True)
    # The intro is drawn frame by frame; after it the picture repeats every
    # loop, so each loop frame is drawn once and copied.
    drawn = {}
    loop = int(LOOP_SECONDS * fps)
    intro = int(math.ceil(INTRO_SECONDS / LOOP_SECONDS)) * loop
    for i in range(int(seconds * fps)):
        key = i if i < intro else intro + (i - intro) % loop
        target = os.path.join(frames, f"f{i:05d}.png")
        if key in drawn:
            shutil.copyfile(drawn[key], target)
        else:
            rasterise(video_frame(app, key / fps), target, work)
            drawn[key] = target
    audio = os.path.join(work, "jingle.wav")
    jingle(audio, seconds, app["bundle"])
    pipeline = [
        "gst-launch-1.0", "-q",
        "multifilesrc", f"location={frames}/f%05d.png", "index=0",
        f"caps=image/png,framerate={fps}/1", "!", "pngdec", "!", "videoconvert", "!",
        "theoraenc", "!", "queue", "!", "oggmux", "name=mux", "!", "filesink",
        f"location={out_path}",
        "filesrc", f"location={audio}", "!", "wavparse", "!", "audioconvert", "!",
        "vorbisenc", "!", "queue", "!", "mux.",
    ]
    subprocess.run(pipeline, check=True)
    shutil.rmtree(frames)


def make_app(app, out, seconds):
    bundle = app["bundle"]
    with tempfile.TemporaryDirectory() as work:
        for kind, draw in (("banner", banner), ("rectangle", rectangle),
                           ("interstitial", interstitial)):
            rasterise(draw(app), os.path.join(out, f"{bundle}.{kind}.png"), work)
        video = os.path.join(out, f"{bundle}.video.ogv")
        make_video(app, video + ".part", seconds, work)
        os.replace(video + ".part", video)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("seed")
    parser.add_argument("out")
    parser.add_argument("--seconds", type=float, default=15.0)
    args = parser.parse_args()
    with open(args.seed, encoding="utf-8") as f:
        seed = json.load(f)
    os.makedirs(args.out, exist_ok=True)
    apps = [app for app in seed.get("apps", [])
            if app.get("bundle", "") != "All" and app.get("listed", True) and app.get("name_en")]
    # One app per worker: the frames and the encoding of one video are serial.
    with ProcessPoolExecutor() as pool:
        list(pool.map(make_app, apps, [args.out] * len(apps), [args.seconds] * len(apps)))
    made = len(apps)
    if made == 0:
        sys.exit("make_house_ads: the seed lists no app to advertise")
    print(f"make_house_ads: {made} apps -> {args.out}")


if __name__ == "__main__":
    main()
