"""Cuts one Simplified Chinese face out of a Noto Sans CJK collection (.ttc) from Debian's
fonts-noto-cjk packages and keeps only the characters the interface draws: Latin, the common
punctuation and symbol blocks, the CJK punctuation and full-width forms, and the 6,763
ideographs of GB 2312. Anything outside that set falls back to the system's fonts.

usage: subset_noto_cjk.py <collection.ttc> <output.otf> <PostScript name of the face>
"""
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection

KEPT_BLOCKS = [
    (0x0020, 0x007E), (0x00A0, 0x00FF), (0x2000, 0x206F), (0x2100, 0x214F), (0x2190, 0x21FF),
    (0x2200, 0x22FF), (0x2300, 0x23FF), (0x2460, 0x24FF), (0x2500, 0x25FF), (0x2600, 0x26FF),
    (0x3000, 0x303F), (0xFE30, 0xFE4F), (0xFF00, 0xFFEF),
]


def kept_code_points():
    points = set()
    for low, high in KEPT_BLOCKS:
        points.update(range(low, high + 1))
    for point in range(0x4E00, 0xA000):
        try:
            chr(point).encode("gb2312")
        except UnicodeEncodeError:
            continue
        points.add(point)
    return points


def main():
    source, output, postscript_name = sys.argv[1:4]
    collection = TTCollection(source, lazy=True)
    names = [font["name"].getDebugName(6) for font in collection.fonts]
    if postscript_name not in names:
        sys.exit(f"{source} holds no face named {postscript_name} (it has {', '.join(names)})")
    options = subset.Options()
    options.name_IDs = ["*"]
    options.font_number = names.index(postscript_name)
    font = subset.load_font(source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=kept_code_points())
    subsetter.subset(font)
    subset.save_font(font, output, options)


if __name__ == "__main__":
    main()
