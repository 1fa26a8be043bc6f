#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz targets from the real content.

scene:    every scene, level template and atlas under content/, and one small tree per
          component type the game registers (listed by the scene target); its dictionary holds
          every member name and type name found there
language: the language tables
script:   the sim scripts
options:  command lines of both apps (the first byte picks the app, NUL bytes part the words),
          among them one per sim script
prefs:    the store a real simulator run leaves (velmora-sim --solve 1 1), alone and with a
          write-ahead log of later writes
bundle:   small bundles the real packer makes of chapter 1's first levels (as folder chapter2)
receipt:  the receipt shape with a bad signature, and sales to sign ('S' + product, NUL, order)
Hand-made seeds in fuzz/seeds/TARGET are added to each.
"""
import argparse
import hashlib
import json
import os
import pathlib
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile


def put(out, target, data):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def dict_entry(text):
    out = '"'
    for b in text.encode():
        out += chr(b) if 0x20 <= b < 0x7f and b not in (0x22, 0x5c) else "\\x%02x" % b
    return out + '"'


def json_words(value, words):
    if isinstance(value, dict):
        for k, v in value.items():
            words.add('"%s":' % k)
            if k == "type" and isinstance(v, str):
                words.add('"%s"' % v)
            json_words(v, words)
    elif isinstance(value, list):
        for v in value:
            json_words(v, words)


def command_line(sim, *words):
    return (b"\x01" if sim else b"\x00") + b"\0".join(w.encode() for w in words)


def prefs_seeds(sim, content, out):
    with tempfile.TemporaryDirectory() as tmp:
        data = pathlib.Path(tmp) / "data"
        run = subprocess.run([sim, "--content", str(content), "--data-dir", str(data), "--solve", "1", "1"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        db = data / "prefs.sqlite"
        if run.returncode != 0 or not db.exists():
            sys.exit(f"make_corpus: velmora-sim left no store (status {run.returncode}):\n{run.stderr}")
        whole = db.read_bytes()
        put(out, "prefs", struct.pack("<I", len(whole)) + whole)
        # Later writes still in the log, as a store killed between checkpoints leaves it.
        conn = sqlite3.connect(db)
        conn.execute("PRAGMA wal_autocheckpoint=0")
        with conn:
            conn.execute("UPDATE prefs SET ival = ival + 1 WHERE kind = 0")
            conn.execute("INSERT OR REPLACE INTO prefs(key, kind, sval) VALUES('FUZZ_LATER', 2, 'later')")
        wal = pathlib.Path(str(db) + "-wal").read_bytes()
        put(out, "prefs", struct.pack("<I", len(whole)) + whole + wal)
        conn.close()


def bundle_seeds(bundler, content, out):
    with tempfile.TemporaryDirectory() as tmp:
        for count in (1, 2):
            src = pathlib.Path(tmp) / f"src{count}"
            (src / "chapter2").mkdir(parents=True)
            for i in range(1, count + 1):
                shutil.copy(content / "Prefabs" / "chapter1" / f"lv{i}.json", src / "chapter2" / f"lv{i}.json")
            tree = pathlib.Path(tmp) / f"out{count}"
            subprocess.run([bundler, "--quiet", "--src", str(src), "--content", str(content), "--out", str(tree),
                            "--folder", "chapter2"], check=True)
            put(out, "bundle", (tree / "velmora" / "main" / "chapter2").read_bytes())


def receipt_seeds(out):
    purchase = json.dumps({"orderId": "GPA.1", "productId": "velmora_pack_299", "purchaseTime": 1773133200000,
                           "purchaseState": 0})
    payload = json.dumps({"json": purchase, "signature": "AAAA"})
    put(out, "receipt", json.dumps({"Store": "GooglePlay", "TransactionID": "GPA.1", "Payload": payload}).encode())
    put(out, "receipt", b"S" + b"velmora_pack_299\0GPA.1234")
    put(out, "receipt", b"S" + b"velmora_subscription_499\0GPA.99" + bytes(range(32)))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--content", required=True, type=pathlib.Path)
    ap.add_argument("--seeds", required=True, type=pathlib.Path)
    ap.add_argument("--sim", required=True)
    ap.add_argument("--scene-fuzzer", required=True)
    ap.add_argument("--bundler", required=True)
    ap.add_argument("--dicts", required=True, type=pathlib.Path)
    ap.add_argument("--out", required=True, type=pathlib.Path)
    a = ap.parse_args()

    shutil.rmtree(a.out, ignore_errors=True)
    words = set()
    for f in sorted(a.content.glob("Scenes/*.json")) + sorted(a.content.glob("Prefabs/**/*.json")) + \
            sorted(a.content.glob("atlases/*.json")):
        put(a.out, "scene", f.read_bytes())
        json_words(json.loads(f.read_bytes()), words)
    types = subprocess.run([a.scene_fuzzer], env=dict(os.environ, VELMORA_FUZZ_LIST_TYPES="1"),
                           check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    for t in types:
        words.add('"%s"' % t)
        put(a.out, "scene", json.dumps({"name": t, "components": [{"type": t}]}).encode())
    with open(a.out / "scene.dict", "w") as d:
        d.writelines(dict_entry(w) + "\n" for w in sorted(words))
    for f in sorted(a.dicts.glob("*.dict")):
        shutil.copy(f, a.out / f.name)
    for f in sorted(a.content.glob("Language/*.txt")):
        put(a.out, "language", f.read_bytes())
    for f in sorted(a.content.glob("scripts/*.txt")):
        put(a.out, "script", f.read_bytes())
        put(a.out, "options", command_line(True, "--script", str(f), "--step", "0.02"))
    put(a.out, "options", command_line(True, "--solve", "1", "5", "--clock", "2026-03-10 09:00:00"))
    put(a.out, "options", command_line(False, "--level", "2", "3", "--quit-after", "10", "--fullscreen"))
    prefs_seeds(a.sim, a.content, a.out)
    bundle_seeds(a.bundler, a.content, a.out)
    receipt_seeds(a.out)
    for folder in sorted(p for p in a.seeds.iterdir() if p.is_dir()):
        for f in sorted(folder.iterdir()):
            put(a.out, folder.name, f.read_bytes())
    (a.out / ".made").write_text("")


if __name__ == "__main__":
    main()
