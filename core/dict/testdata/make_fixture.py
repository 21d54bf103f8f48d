#!/usr/bin/env python3
"""Writes freedict-deu-eng.index and freedict-deu-eng.dict.dz, the small dictionary of the dictionary tests.

Entries are copied from the German-English FreeDict data; filler text pushes the entry of
"zeit" across the first 58,315-byte chunk boundary so that a read must join two chunks.
Needs the `dictzip` tool (scripts/packages-dev.txt). Run from this folder."""
import os
import subprocess

DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
CHUNK = 58315


def b64(n):
    out = ""
    while True:
        out = DIGITS[n % 64] + out
        n //= 64
        if n == 0:
            return out


ENTRIES = [
    ("00databaseshort", "00databaseshort\n     Tiny German-English test dictionary\n"),
    ("00databaseutf8", "\n"),
    ("haus", """Haus /hˈaʊs/ <neut, n, sg>
 [adm.] establishment <n>, institution <n>
   Synonyms: {Einrichtung}, {Institution}, {Anstalt}

 see: {Einrichtungen}, {Institutionen}, {Anstalten}, {Häuser}, {Bildungseinrichtung}, {Bildungsstätte}, {Bildungsinstitution}, {Forschungseinrichtung}

"""),
    ("haus", """Haus /hˈaʊs/ <neut, n, sg>
house <n>
      "ein Haus bauen"  - build a house
      "ein Haus bauen lassen"  - have a house built
      "(allein) im Haus bleiben"  - stay in the house (alone)
      "ein Haus mieten"  - take a lease on a house
 see: {Häuser}, {frei Haus}

"""),
    ("haus", """Haus… /hˈaʊs/ <adj>
domestic <adj>, household <adj>
   Synonyms: {hauswirtschaftlich}, {Haushalts…}

"""),
    ("häuser", """Häuser /hˈɔøzɜ/ <pl>
houses
 see: {Haus}, {frei Haus}

"""),
    ("gehen", """gehen /ɡˈeːən/ <v, intr>
turn out <v>
         Note: to end in a particular way
   Synonym: {ausgehen}

 see: {ausgehend}, {gehend}, {ausgegangen}, {gegangen}

         Note: in bestimmter Weise enden
"""),
    ("gehen", """gehen /ɡˈeːən/ <v, intr>
go <v>
      "Lass uns gehen!"  - Let's go!
      "aufs Ganze gehen"  - go all out, go (the) whole hog
      "zu weit gehen"  - go too far
      "Ich werde nach Hause gehen."  - I will go home.
 see: {gehend}, {gegangen}, {er/sie geht}, {ich/er/sie ging}, {wir/sie gingen}, {Gehen wir!}

"""),
    ("ging", """ging /ɡˈɪŋ/
walked
   Synonyms: {lief}, {spazierte}

 see: {gehen}, {laufen}, {spazieren gehen}, {spazierengehen}, {gehend}, {laufend}

"""),
    ("zeit", """Zeit /tsˈaɪt/ <fem, n, sg>
time <n>
      "zur rechten Zeit"  - in due time
      "in nächster Zeit"  - some time soon, in the near future
 see: {Zeiten}, {angegebene Zeit}

"""),
]

text = ""
lines = []
for head, body in ENTRIES:
    if head == "zeit":
        # Filler so that this entry starts 40 bytes before the chunk boundary.
        filler = CHUNK - 40 - len(text.encode())
        text += ("Füllung " * (filler // 9 + 1)).encode()[:filler].decode(errors="ignore")
        text += "x" * (CHUNK - 40 - len(text.encode()))
    offset = len(text.encode())
    text += body
    lines.append((head, offset, len(body.encode())))

with open("freedict-deu-eng.dict", "w", encoding="utf-8") as f:
    f.write(text)
lines.sort(key=lambda l: l[0].encode())
with open("freedict-deu-eng.index", "w", encoding="utf-8") as f:
    for head, offset, length in lines:
        f.write(f"{head}\t{b64(offset)}\t{b64(length)}\n")
subprocess.run(["dictzip", "-f", "-n", "freedict-deu-eng.dict"], check=True)
print("zeit at", [l for l in lines if l[0] == "zeit"], "size", os.path.getsize("freedict-deu-eng.dict.dz"))
