#!/usr/bin/env python3
"""Makes the program's built-in resources from the sources under resources/make/.

    make_resources.py                     write every generated resource file under resources/
    make_resources.py --check             make them in a temporary folder and compare with the committed
                                          files; exit status 1 and a list of differences when any is stale
    make_resources.py --contact-sheet F   render every picture into one PNG file F for review

Generated files are committed (resources/<TYPE>/<id>.<ext>); the build embeds them as ":/<TYPE>/<id>".
The skin templates under resources/SKIN/ are written by hand and are not generated.

Needs python3, rsvg-convert (librsvg2-bin) and sox. Output is byte-for-byte repeatable: pictures come
from SVG drawn without fonts, sounds are synthesised with a fixed random seed and no dither.
"""

import argparse
import base64
import concurrent.futures
import filecmp
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "make"))

import destinations  # noqa: E402
import english  # noqa: E402
import images  # noqa: E402
import smileys  # noqa: E402

GENERATED_TYPES = ("LANG", "CONFIG", "SMILES", "WAVE", "PNG", "ICON")


def read_inventory():
    """Rows of image_inventory.tsv as (type, id, drawing, width, height, role, shown by)."""
    rows = []
    with open(os.path.join(HERE, "make", "image_inventory.tsv"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, drawing, width, height, role, shown = line.split("\t")
            kind, _, number = key.rpartition(":")
            rows.append((kind or "PNG", int(number), drawing, int(width), int(height), role, shown))
    return rows


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise RuntimeError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def render(svg_path, png_path, width, height):
    subprocess.run(["rsvg-convert", "--width", str(width), "--height", str(height), "--format", "png",
                    "--output", png_path, svg_path], check=True)
    if png_size(png_path) != (width, height):
        raise RuntimeError(f"{png_path}: rendered at {png_size(png_path)}, wanted {(width, height)}")


def make_pictures(out, scratch):
    jobs = []
    for kind, number, drawing, width, height, _, _ in read_inventory():
        svg = images.DRAWINGS[drawing](width, height)
        svg_path = os.path.join(scratch, f"{kind}_{number}.svg")
        write(svg_path, svg)
        jobs.append((svg_path, os.path.join(out, kind, f"{number}.png"), width, height))
    smileys.check()
    sheet = os.path.join(scratch, "smiles.svg")
    write(sheet, smileys.sheet_svg())
    jobs.append((sheet, os.path.join(out, "SMILES", "307.png"), smileys.COLUMNS * smileys.CELL,
                 smileys.ROWS * smileys.CELL))
    for _, target, _, _ in jobs:
        os.makedirs(os.path.dirname(target), exist_ok=True)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for done in [pool.submit(render, *job) for job in jobs]:
            done.result()


def sox(*args):
    # -R: the repeatable random seed (the plucked notes start from noise); -D: no dither.
    subprocess.run(["sox", "-R", "-D", *args], check=True)


def make_sounds(out, scratch):
    wave = os.path.join(out, "WAVE")
    os.makedirs(wave, exist_ok=True)
    pcm = ["-r", "16000", "-b", "16", "-c", "1", "-e", "signed-integer"]

    def note(name, length, pitch, fade):
        target = os.path.join(scratch, f"{name}.wav")
        sox("-n", *pcm, target, "synth", str(length), "pluck", pitch, "fade", "q", "0.004", str(length), fade)
        return target

    # New message: two quick rising notes.
    notes = [note("m1", 0.09, "G5", "0.02"), note("m2", 0.32, "C6", "0.28")]
    sox(*notes, *pcm, os.path.join(wave, "310.wav"), "reverb", "15", "gain", "-n", "-4")

    # Incoming call: a rising three-note phrase played twice, then a rest; the program loops it.
    phrase = [note(f"c{i}", length, pitch, fade) for i, (length, pitch, fade) in
              enumerate((("0.14", "E5", "0.05"), ("0.14", "G5", "0.05"), ("0.42", "C6", "0.36")))]
    sox(*phrase, *phrase, *pcm, os.path.join(wave, "309.wav"), "reverb", "20", "gain", "-n", "-3",
        "pad", "0", "0.8")

    # Outgoing call ringing: the two-tone ring-back signal, one second on and three off, at the rate of
    # the call audio.
    tones = []
    for pitch in ("440", "480"):
        tones.append(os.path.join(scratch, f"r{pitch}.wav"))
        sox("-n", "-r", "8000", "-b", "16", "-c", "1", tones[-1], "synth", "1", "sine", pitch)
    sox("-m", *tones, "-r", "8000", "-b", "16", "-c", "1", os.path.join(wave, "311.wav"),
        "fade", "t", "0.02", "1", "0.02", "gain", "-n", "-6", "pad", "0", "3")


def make_texts(out):
    write(os.path.join(out, "LANG", "4201.txt"), english.file_text())
    write(os.path.join(out, "LANG", "301.txt"), english.language_list_text())
    write(os.path.join(out, "SMILES", "308.txt"), smileys.codes_text())
    config = os.path.join(out, "CONFIG")
    # Chat-room services offered by default: none beyond the account's own server.
    write(os.path.join(config, "302.txt"), "# Chat-room services, one host name per line\r\n")
    write(os.path.join(config, "303.txt"), destinations.file_text())
    # Server addresses: none until the service bot or the address-list pages provide them.
    write(os.path.join(config, "304.txt"), "\r\n\r\n")
    write(os.path.join(config, "305.txt"), "# Telephone gateways, one per line\r\n")
    # Pages that publish server addresses. The names are reserved and never resolve, so nothing is fetched
    # until the service bot supplies real pages.
    write(os.path.join(config, "306.txt"), "".join(
        f"https://{host}/quorvalen/servers.txt\r\n"
        for host in ("lists.halvermoss.invalid", "mirror-a.halvermoss.invalid", "mirror-b.halvermoss.invalid")))


def make_all(out):
    with tempfile.TemporaryDirectory(prefix="quorvalen-resources-") as scratch:
        make_texts(out)
        make_pictures(out, scratch)
        make_sounds(out, scratch)


def generated_files(root):
    found = set()
    for kind in GENERATED_TYPES:
        folder = os.path.join(root, kind)
        if os.path.isdir(folder):
            found.update(os.path.join(kind, name) for name in os.listdir(folder))
    return found


def check():
    with tempfile.TemporaryDirectory(prefix="quorvalen-resources-check-") as fresh:
        make_all(fresh)
        wanted, present = generated_files(fresh), generated_files(HERE)
        problems = [f"missing: {name}" for name in sorted(wanted - present)]
        problems += [f"not made by the generator: {name}" for name in sorted(present - wanted)]
        problems += [f"stale: {name}" for name in sorted(wanted & present)
                     if not filecmp.cmp(os.path.join(fresh, name), os.path.join(HERE, name), shallow=False)]
    for problem in problems:
        print(problem)
    if problems:
        print("Run resources/make_resources.py and commit the result.")
    return 0 if not problems else 1


def contact_sheet(target):
    """Every picture at twice its size (large ones at their own size) with its id, on a checkerboard."""
    entries = [(f"{kind} {number}", os.path.join(HERE, kind, f"{number}.png"), w, h, drawing)
               for kind, number, drawing, w, h, _, _ in read_inventory()]
    entries.append(("SMILES 307", os.path.join(HERE, "SMILES", "307.png"), 288, 90, "smiley grid"))
    columns, cell_w, cell_h, margin = 8, 200, 150, 10
    rows = (len(entries) + columns - 1) // columns
    width, height = columns * cell_w + 2 * margin, rows * cell_h + 2 * margin
    parts = ['<defs><pattern id="chk" width="16" height="16" patternUnits="userSpaceOnUse">'
             '<rect width="16" height="16" fill="#FFFFFF"/><rect width="8" height="8" fill="#E4E7EB"/>'
             '<rect x="8" y="8" width="8" height="8" fill="#E4E7EB"/></pattern></defs>',
             f'<rect width="{width}" height="{height}" fill="#F7F8FA"/>']
    for index, (label, png, w, h, drawing) in enumerate(entries):
        x0 = margin + (index % columns) * cell_w
        y0 = margin + (index // columns) * cell_h
        zoom = 2 if max(w, h) <= 40 else 1
        zw, zh = w * zoom, h * zoom
        if zw > cell_w - 10:
            zw, zh = cell_w - 10, h * (cell_w - 10) / w
        with open(png, "rb") as f:
            data = base64.b64encode(f.read()).decode("ascii")
        ix, iy = x0 + (cell_w - zw) / 2, y0 + 8 + (cell_h - 48 - zh) / 2
        parts.append(f'<rect x="{ix - 1}" y="{iy - 1}" width="{zw + 2}" height="{zh + 2}" fill="url(#chk)" '
                     'stroke="#C9CED6"/>')
        parts.append(f'<image x="{ix}" y="{iy}" width="{zw}" height="{zh}" preserveAspectRatio="none" '
                     f'style="image-rendering:pixelated" href="data:image/png;base64,{data}"/>')
        parts.append(f'<text x="{x0 + cell_w / 2}" y="{y0 + cell_h - 24}" font-family="sans-serif" '
                     f'font-size="12" text-anchor="middle" fill="#1E3A6E">{label} ({w}x{h})</text>')
        parts.append(f'<text x="{x0 + cell_w / 2}" y="{y0 + cell_h - 9}" font-family="sans-serif" '
                     f'font-size="11" text-anchor="middle" fill="#6B7380">{drawing}</text>')
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">'
           + "".join(parts) + "</svg>\n")
    with tempfile.TemporaryDirectory(prefix="quorvalen-sheet-") as scratch:
        source = os.path.join(scratch, "sheet.svg")
        write(source, svg)
        os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
        subprocess.run(["rsvg-convert", "--format", "png", "--output", target, source], check=True)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--check", action="store_true", help="compare fresh output with the committed files")
    group.add_argument("--contact-sheet", metavar="PNG", help="render all pictures into one review sheet")
    args = parser.parse_args()
    for tool in ("rsvg-convert",) + (() if args.contact_sheet else ("sox",)):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing (Debian packages librsvg2-bin and sox)")
    if args.check:
        return check()
    if args.contact_sheet:
        return contact_sheet(args.contact_sheet)
    for kind in GENERATED_TYPES:
        shutil.rmtree(os.path.join(HERE, kind), ignore_errors=True)
    make_all(HERE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
