#!/usr/bin/python3
"""Reports the balance of the baked stage tracks, bar by bar and phrase by phrase.

    balance_report.py --music DIR_OF_music.json --baked DIR_OF_OGG_FILES
                      [--form FORM.json] [--limit-db 10]

For every stage track it decodes the Ogg file (oggdec), measures the K-weighted
loudness of each bar of the music (bar = 4 beats at the track's tempo, from sample
0) against the loudness of the whole track, and prints the quietest bar and the
longest stretch of bars that stay more than --limit-db under the track. A stretch
longer than a phrase (four bars; five in a piece whose phrases run in fives, given
with --phrase ID=BARS or read from the form) is reported as a problem, and so is a
spread of more than 1.5 dB between the tracks' loudness.

With --form (the output of "tarnhill-charts form": each stage's sections with their
phrase lengths, the same the charts follow) it also prints every phrase's loudness
against the track's, in order, and reports two phrases in a row more than
--limit-db under as a problem. Exit status 1 when there is a problem.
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


def phrase_spans(sections):
    """(first bar, bar count) of each phrase: a section starts a phrase, and so does
    every phrase length of bars after that within the section."""
    spans = []
    bar = 0
    for section in sections:
        end = bar + int(section["bars"])
        step = int(section.get("phrase", 4))
        while bar < end:
            spans.append((bar, min(step, end - bar)))
            bar += step
        bar = end
    return spans


def span_level(rel, first, count):
    """Loudness of bars [first, first + count) relative to the track, from the bars'
    relative levels (power mean, so a loud bar counts as much as it sounds)."""
    powers = [10 ** (r / 10) for r in rel[first : first + count]]
    mean = float(np.mean(powers)) if powers else 0.0
    return 10 * np.log10(mean) if mean > 0 else float("-inf")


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
    ap.add_argument("--form", help='sections of every stage, as printed by "tarnhill-charts form"')
    opts = ap.parse_args()

    form = None
    if opts.form:
        with open(opts.form) as f:
            form = json.load(f)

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
            spans = None
            if form is not None:
                sections = form[int(track["stage"])]
                if sum(int(x["bars"]) for x in sections) != bars:
                    print(f"{track['id']}: the form's sections do not add up to {bars} bars")
                    problems += 1
                else:
                    spans = phrase_spans(sections)
                    phrase = max(count for _, count in spans)
            verdict = "ok" if run <= phrase else f"PROBLEM (phrase {phrase})"
            problems += run > phrase
            where = f"{run} bars from bar {start + 1}" if run else "none"
            print(
                f"{track['id']:8} {loudness[track['id']]:7.2f} {rel[quiet]:7.1f} (bar {quiet + 1:2d})"
                f" {window[low]:6.1f} @{low + 1:<3d} {where:>18}  {verdict}"
            )
            if spans:
                levels = [span_level(rel, first, count) for first, count in spans]
                quiet_pair = [
                    i for i in range(len(levels) - 1) if max(levels[i], levels[i + 1]) < -opts.limit_db
                ]
                problems += bool(quiet_pair)
                low_phrase = int(np.argmin(levels))
                first, count = spans[low_phrase]
                print(
                    f"         phrases (bar: dB against the track): "
                    + " ".join(f"{first + 1}:{lv:+.1f}" for (first, _), lv in zip(spans, levels))
                )
                print(
                    f"         quietest phrase bars {first + 1}-{first + count}: {levels[low_phrase]:+.1f} dB;"
                    f" two phrases in a row under -{opts.limit_db:g} dB: "
                    + (", ".join(f"from bar {spans[i][0] + 1}" for i in quiet_pair) + "  PROBLEM" if quiet_pair else "none")
                )
    spread = max(loudness.values()) - min(loudness.values())
    print(f"loudness spread across tracks: {spread:.2f} dB (at most 1.5)")
    if spread > 1.5:
        problems += 1
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
