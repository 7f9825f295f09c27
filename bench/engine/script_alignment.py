#!/usr/bin/env python3
"""Measures the engine's --script alignment against free recognition on the same files.

Sets, made in a temporary folder:
  librivox   the five clips of pocketsphinx-testdata joined with 1 s of silence, with their
             transcription; a clip's sentence starts where its speech first passes 1 % of
             full scale (10 ms frames).
  synthetic  eight everyday sentences by espeak-ng, one voice per file, joined with 0.9 s of
             pause, each sentence's start measured the same way. en-us+klatt is the voice the
             tests use; en-gb and en-us+m3 were never looked at while writing the code.
For each file: sentence-start error (the script's first word of a sentence against the truth;
for free recognition, the nearest recognized word start, which flatters it), wall time per
audio second with --threads 2, peak memory (GNU time), and the share of script words found.

Usage: script_alignment.py ENGINE
"""
import os, statistics, struct, subprocess, sys, tempfile, wave

RATE = 16000
SENTENCES = [
    "The weather is nice today and we are going to the park.",
    "I would like a cup of coffee with milk please.",
    "She opened the door and walked into the kitchen.",
    "My brother lives in a small house near the river.",
    "We left the station early because the train was late.",
    "He wrote a long letter to his grandmother last winter.",
    "The children played in the garden until it got dark.",
    "Please remember to close the window before you go to bed.",
]
LIBRI = "/usr/share/pocketsphinx/test/data/librivox"


def samples_of(path):
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "s16le", "-ac", "1",
                          "-ar", str(RATE), "-"], check=True, capture_output=True).stdout
    return list(struct.unpack("<%dh" % (len(raw) // 2), raw))


def onset(samples):
    frame = RATE // 100
    for at in range(0, len(samples) - frame, frame):
        if max(abs(s) for s in samples[at:at + frame]) > 327:
            return at
    return 0


def join(pieces, gap, path):
    audio, starts = [0] * (RATE // 2), []
    for i, s in enumerate(pieces):
        if i:
            audio += [0] * int(gap * RATE)
        starts.append((len(audio) + onset(s)) / RATE)
        audio += s
    audio += [0] * RATE
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(audio), *audio))
    return starts, len(audio) / RATE


def run(engine, media, out, script=None):
    args = ["/usr/bin/time", "-f", "%e %M", engine, "--threads", "2", "--language", "English",
            "--output_dir", out, media]
    if script:
        args[4:4] = ["--script", script]
    p = subprocess.run(args, capture_output=True, text=True)
    if p.returncode:
        sys.exit(p.stderr)
    wall, kb = p.stderr.strip().splitlines()[-1].split()
    found = [l for l in p.stdout.splitlines() if l.startswith("script words found")]
    base = os.path.splitext(os.path.basename(media))[0]
    words = []
    with open(os.path.join(out, base + ".words.tsv")) as f:
        for line in f.read().splitlines()[1:]:
            c = line.split("\t")
            words.append((int(c[0]) / 1000, c[2]))
    return float(wall), int(kb) // 1024, words, found[0] if found else ""


def pct(values, share):
    v = sorted(values)
    return v[max(0, min(len(v) - 1, -(-int(share * len(v) * 1000) // 1000) - 1))]


def measure(engine, name, media, texts, starts, seconds, tmp):
    script = os.path.join(tmp, name + ".txt")
    with open(script, "w") as f:
        f.write("\n".join(texts) + "\n")
    for mode in ("script", "free"):
        out = os.path.join(tmp, name + "-" + mode)
        wall, mb, words, found = run(engine, media, out, script if mode == "script" else None)
        errors = []
        if mode == "script":
            at = 0
            for text, start in zip(texts, starts):
                errors.append(abs(words[at][0] - start))
                at += len(text.split())
        else:
            for start in starts:
                errors.append(min(abs(w[0] - start) for w in words) if words else 99)
        print(f"{name:22s} {mode:6s} median {statistics.median(errors):.3f} s  "
              f"p95 {pct(errors, 0.95):.3f} s  {wall / seconds:.3f} s/s  {mb} MB  {found}")


def main():
    engine = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        ids = [l.strip() for l in open(os.path.join(LIBRI, "fileids")) if l.strip()]
        truth = {}
        for line in open(os.path.join(LIBRI, "transcription")):
            text, _, fid = line.rpartition("(")
            truth[fid.strip().rstrip(")")] = text.replace("<s>", "").replace("</s>", "").strip()
        clips = [samples_of(os.path.join(LIBRI, os.path.basename(i) + ".wav")) for i in ids]
        media = os.path.join(tmp, "librivox.wav")
        starts, seconds = join(clips, 1.0, media)
        measure(engine, "librivox", media, [truth[os.path.basename(i)] for i in ids], starts,
                seconds, tmp)
        for voice in ("en-us+klatt", "en-gb", "en-us+m3"):
            pieces = []
            for s in SENTENCES:
                one = os.path.join(tmp, "one.wav")
                subprocess.run(["espeak-ng", "-v", voice, "-w", one, s], check=True)
                pieces.append(samples_of(one))
            media = os.path.join(tmp, "synthetic-" + voice.replace("+", "-") + ".wav")
            starts, seconds = join(pieces, 0.9, media)
            measure(engine, "synthetic " + voice, media, SENTENCES, starts, seconds, tmp)


if __name__ == "__main__":
    main()
