"""Writes SIZE bytes of text-like data (sentences of a varied vocabulary, numbers, line
breaks) to FILE: compressible about as much as ordinary documents.
Usage: python3 make_text.py FILE SIZE"""
import random
import sys

path, size = sys.argv[1], int(sys.argv[2])
rng = random.Random(2010)
syllables = ["re", "port", "quar", "ter", "ly", "fig", "ure", "sales", "mar", "ket", "plan",
             "ning", "in", "ter", "nal", "re", "view", "of", "the", "an", "nu", "al", "bud",
             "get", "con", "tract", "cus", "tom", "er", "ser", "vice", "de", "liv", "er", "y"]
words = ["".join(rng.choice(syllables) for _ in range(rng.randint(1, 4))) for _ in range(3000)]
with open(path, "w") as out:
    written = 0
    while written < size:
        sentence = " ".join(rng.choice(words) for _ in range(rng.randint(6, 18)))
        line = "%s, %d %s.\n" % (sentence.capitalize(), rng.randint(0, 99999), rng.choice(words))
        out.write(line)
        written += len(line)
    out.truncate(size)
