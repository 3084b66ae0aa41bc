"""Cuts one Simplified Chinese face out of a Noto Sans CJK collection (.ttc) from Debian's
fonts-noto-cjk packages down to the interface's own characters: Latin, Latin-1, general
punctuation, CJK punctuation, the full-width forms and every other character the interface's
source files hold, under a family name of its own so it never takes the place of the system's
face. It is what the interface draws with: small enough that drawing the first screen reads no
page of the 19 MB system collections. Anything it lacks comes from the system's fonts, Noto
Sans CJK SC first.

The Noto fonts are under the SIL Open Font License; their Reserved Font Name ("Source") is not
in the cut's names, so a renamed subset may be carried. The copyright and licence records stay
in the name table, and the licence text is installed with the application
(resources/fonts/OFL.txt).

usage: subset_noto_cjk.py <collection.ttc> <output.otf> <PostScript name of the face>
           --family <family name> --text-files <file listing the source files, one a line>
"""
import argparse
import io
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection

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
    parser.add_argument("--family", required=True, help="family name of the interface face")
    parser.add_argument("--text-files", required=True,
                        help="file listing the source files whose characters are kept")
    arguments = parser.parse_args()

    collection = TTCollection(arguments.source, lazy=True)
    names = [font["name"].getDebugName(6) for font in collection.fonts]
    if arguments.postscript_name not in names:
        sys.exit(f"{arguments.source} holds no face named {arguments.postscript_name} (it has {', '.join(names)})")
    options = subset.Options()
    options.name_IDs = ["*"]
    options.font_number = names.index(arguments.postscript_name)
    font = subset.load_font(arguments.source, options)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=interface_code_points(arguments.text_files))
    subsetter.subset(font)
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
