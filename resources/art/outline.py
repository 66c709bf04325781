"""Prints the SVG path of a line of text in a font: the glyphs' outlines, scaled to a font size,
the line centred on a point of its baseline (glyph advances only; no kerning, as ImageMagick draws
these letters in make.sh).

Usage: outline.py FONT_FILE SIZE CENTRE_X BASELINE_Y TEXT
"""
import sys

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont


def number(value):
    return ("%.2f" % value).rstrip("0").rstrip(".")


def main(font_file, size, centre, baseline, text):
    font = TTFont(font_file)
    glyphs = font.getGlyphSet()
    cmap = font.getBestCmap()
    scale = float(size) / font["head"].unitsPerEm
    names = [cmap[ord(c)] for c in text]
    advances = [font["hmtx"][name][0] * scale for name in names]
    x = float(centre) - sum(advances) / 2
    pen = SVGPathPen(glyphs, ntos=number)
    for name, advance in zip(names, advances):
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, x, float(baseline))))
        x += advance
    print(pen.getCommands())


if __name__ == "__main__":
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    main(*sys.argv[1:])
