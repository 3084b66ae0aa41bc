"""Cuts one Simplified Chinese face out of a Noto Sans CJK collection (.ttc) from Debian's
fonts-noto-cjk packages, keeping only some of its characters. Two cuts are made of each face:

- the fallback face (default): Latin, the common punctuation and symbol blocks, the CJK
  punctuation and full-width forms, and the 6,763 ideographs of GB 2312, under the face's own
  names. It stands in for the system's Noto Sans CJK SC where that is not installed.
- the interface face (--family, --text-files): Latin, Latin-1, general punctuation, CJK
  punctuation, the full-width forms and every other character the interface's source files
  hold, under a family name of its own so it never takes the place of the system's face. It
  is what the interface draws with: small enough that drawing the first screen reads no page
  of the 19 MB system collections. Anything it lacks falls back to Noto Sans CJK SC.

The Noto fonts are under the SIL Open Font License without Reserved Font Names, so a renamed
subset may be carried; the copyright and licence records stay in the name table.

usage: subset_noto_cjk.py <collection.ttc> <output.otf> <PostScript name of the face>
           [--family <family name> --text-files <file listing the source files, one a line>]
"""
import argparse
import io
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection

FALLBACK_BLOCKS = [
    (0x0020, 0x007E), (0x00A0, 0x00FF), (0x2000, 0x206F), (0x2100, 0x214F), (0x2190, 0x21FF),
    (0x2200, 0x22FF), (0x2300, 0x23FF), (0x2460, 0x24FF), (0x2500, 0x25FF), (0x2600, 0x26FF),
    (0x3000, 0x303F), (0xFE30, 0xFE4F), (0xFF00, 0xFFEF),
]

INTERFACE_BLOCKS = [
    (0x0020, 0x007E), (0x00A0, 0x00FF), (0x2000, 0x206F), (0x3000, 0x303F), (0xFF00, 0xFFEF),
]

SOURCE_FAMILY = "Noto Sans CJK SC"
SOURCE_POSTSCRIPT_FAMILY = "NotoSansCJKsc"
# Family, full name, unique identifier, PostScript name, typographic family. The style names
# (2, 17) stay as they are.
RENAMED_NAME_IDS = (1, 3, 4, 6, 16)


def block_code_points(blocks):
    points = set()
    for low, high in blocks:
        points.update(range(low, high + 1))
    return points


def fallback_code_points():
    points = block_code_points(FALLBACK_BLOCKS)
    for point in range(0x4E00, 0xA000):
        try:
            chr(point).encode("gb2312")
        except UnicodeEncodeError:
            continue
        points.add(point)
    return points


def interface_code_points(text_file_list):
    points = block_code_points(INTERFACE_BLOCKS)
    with open(text_file_list, encoding="utf-8") as listing:
        paths = [line.strip() for line in listing if line.strip()]
    for path in paths:
        # Binary files among the sources contribute nothing that decodes.
        with open(path, encoding="utf-8", errors="ignore") as source:
            points.update(ord(character) for character in source.read() if ord(character) > 0x7E)
    # Controls and non-characters have no glyph to keep.
    return {point for point in points if point >= 0x20 and not 0x7F <= point < 0xA0}


def rename_family(font, family):
    postscript_family = family.replace(" ", "")
    for record in font["name"].names:
        if record.nameID not in RENAMED_NAME_IDS:
            continue
        text = record.toUnicode()
        if record.nameID in (3, 6):
            renamed = text.replace(SOURCE_POSTSCRIPT_FAMILY, postscript_family)
        else:
            renamed = text.replace(SOURCE_FAMILY, family)
        if renamed == text:
            sys.exit(f"name record {record.nameID} ({text!r}) does not hold the face's family name")
        record.string = renamed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("postscript_name")
    parser.add_argument("--family", help="family name of the interface face")
    parser.add_argument("--text-files", help="file listing the source files whose characters are kept")
    arguments = parser.parse_args()
    if (arguments.family is None) != (arguments.text_files is None):
        parser.error("--family and --text-files go together")

    collection = TTCollection(arguments.source, lazy=True)
    names = [font["name"].getDebugName(6) for font in collection.fonts]
    if arguments.postscript_name not in names:
        sys.exit(f"{arguments.source} holds no face named {arguments.postscript_name} (it has {', '.join(names)})")
    options = subset.Options()
    options.name_IDs = ["*"]
    options.font_number = names.index(arguments.postscript_name)
    font = subset.load_font(arguments.source, options)
    subsetter = subset.Subsetter(options)
    if arguments.family:
        subsetter.populate(unicodes=interface_code_points(arguments.text_files))
    else:
        subsetter.populate(unicodes=fallback_code_points())
    subsetter.subset(font)
    if arguments.family:
        rename_family(font, arguments.family)
    # The cut is deterministic: an output left as it was (an edited source that brought no new
    # character) keeps its time stamp, and nothing that embeds it is rebuilt.
    data = io.BytesIO()
    subset.save_font(font, data, options)
    try:
        with open(arguments.output, "rb") as existing:
            if existing.read() == data.getvalue():
                return
    except FileNotFoundError:
        pass
    with open(arguments.output, "wb") as output:
        output.write(data.getvalue())


if __name__ == "__main__":
    main()
