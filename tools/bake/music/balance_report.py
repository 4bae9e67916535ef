#!/usr/bin/python3
"""Reports the balance of the baked stage tracks, bar by bar.

    balance_report.py --music DIR_OF_music.json --baked DIR_OF_OGG_FILES [--limit-db 10]

For every stage track it decodes the Ogg file (oggdec), measures the K-weighted
loudness of each bar of the music (bar = 4 beats at the track's tempo, from sample
0) against the loudness of the whole track, and prints the quietest bar and the
longest stretch of bars that stay more than --limit-db under the track. A stretch
longer than a phrase (four bars; five in a piece whose phrases run in fives, given
with --phrase ID=BARS) is reported as a problem, and so is a spread of more than
1.5 dB between the tracks' loudness. Exit status 1 when there is a problem.
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import audio  # noqa: E402


def decode(path, work):
    wav = os.path.join(work, os.path.basename(path) + ".wav")
    subprocess.run(["oggdec", "-Q", "-o", wav, path], check=True)
    return audio.read_wav(wav)


def bar_levels(samples, rate, bpm, bars):
    """K-weighted level of each bar in LUFS (a silent bar gives -inf)."""
    weighted = audio.k_weight(samples, rate)
    frames_per_bar = 4 * 60.0 / bpm * rate
    levels = []
    for bar in range(bars):
        a = int(round(bar * frames_per_bar))
        b = int(round((bar + 1) * frames_per_bar))
        power = float(np.mean(np.sum(weighted[a:b] ** 2, axis=1)))
        levels.append(-0.691 + 10.0 * np.log10(power) if power > 0 else float("-inf"))
    return levels


def longest_run(flags):
    best = (0, -1)
    run = 0
    for i, f in enumerate(flags):
        run = run + 1 if f else 0
        if run > best[0]:
            best = (run, i - run + 1)
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("--music", required=True, help="folder with music.json (assets/music)")
    ap.add_argument("--baked", required=True, help="folder with the baked stageNN.ogg files")
    ap.add_argument("--limit-db", type=float, default=10.0)
    ap.add_argument("--phrase", action="append", default=[], help="ID=BARS, phrase length of a track")
    opts = ap.parse_args()

    phrases = {}
    for item in opts.phrase:
        key, _, value = item.partition("=")
        phrases[key] = int(value)
    with open(os.path.join(opts.music, "music.json")) as f:
        config = json.load(f)

    problems = 0
    loudness = {}
    with tempfile.TemporaryDirectory() as work:
        print(f"{'track':8} {'LUFS':>7} {'quietest bar':>14} {'4-bar low':>10} {'longest > %g dB under' % opts.limit_db:>24}")
        for track in config["tracks"]:
            path = os.path.join(opts.baked, track["id"] + ".ogg")
            rate, samples = decode(path, work)
            bars = int(track["bars"])
            music = samples[: int(round(bars * 4 * 60.0 / track["bpm"] * rate))]
            total = audio.integrated_loudness(music, rate)
            loudness[track["id"]] = audio.integrated_loudness(samples, rate)
            rel = [lv - total for lv in bar_levels(music, rate, float(track["bpm"]), bars)]
            quiet = int(np.argmin(rel))
            window = [10 * np.log10(np.mean([10 ** (r / 10) for r in rel[i : i + 4]])) for i in range(bars - 3)]
            low = int(np.argmin(window))
            run, start = longest_run([r < -opts.limit_db for r in rel])
            phrase = phrases.get(track["id"], 4)
            verdict = "ok" if run <= phrase else f"PROBLEM (phrase {phrase})"
            problems += run > phrase
            where = f"{run} bars from bar {start + 1}" if run else "none"
            print(
                f"{track['id']:8} {loudness[track['id']]:7.2f} {rel[quiet]:7.1f} (bar {quiet + 1:2d})"
                f" {window[low]:6.1f} @{low + 1:<3d} {where:>18}  {verdict}"
            )
    spread = max(loudness.values()) - min(loudness.values())
    print(f"loudness spread across tracks: {spread:.2f} dB (at most 1.5)")
    if spread > 1.5:
        problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
