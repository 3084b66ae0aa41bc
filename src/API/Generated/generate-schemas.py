#!/usr/bin/env python3
"""Writes the C++ value types of the cloud API's JSON schemas from Schemas.api.

Usage: generate-schemas.py <Schemas.api> <output root>
Writes <output root>/API/Generated/... (only files whose content changed) and prints the
written file paths, separated by semicolons, for CMake.
"""

import os
import re
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
from api_description import Fail  # noqa: E402
import api_description  # noqa: E402

CPP_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class",
    "const", "constexpr", "continue", "default", "delete", "do", "double", "else", "enum",
    "explicit", "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline",
    "int", "long", "mutable", "namespace", "new", "noexcept", "not", "nullptr", "operator", "or",
    "private", "protected", "public", "register", "return", "short", "signed", "sizeof",
    "static", "struct", "switch", "template", "this", "throw", "true", "try", "typedef",
    "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "while",
}


class Enum:
    def __init__(self, name, raws):
        self.name = name
        self.raws = raws  # list of str or int


class Field:
    def __init__(self, key, optional, kind, arg):
        self.key = key
        self.optional = optional
        self.kind = kind  # string integer boolean date const oneOf enum schema array
        self.arg = arg  # const: [raw]; oneOf: raws; enum/schema/array: type name


class Schema:
    def __init__(self, name, redacted):
        self.name = name  # dotted: Outer.Inner or Operations.Op.Name
        self.redacted = redacted
        self.fields = []
        self.nested = []

    @property
    def short(self):
        return self.name.split(".")[-1]

    @property
    def is_operation(self):
        return self.name.startswith("Operations.")


def case_name(raw):
    if isinstance(raw, int):
        return "_%d" % raw
    parts = re.split(r"[_-]", raw)
    name = parts[0].lower() + "".join(p[:1].upper() + p[1:].lower() for p in parts[1:])
    out = ""
    for ch in name:
        out += ch if ("a" + ch).isidentifier() else "_x%X_" % ord(ch)
    if not out or out in CPP_KEYWORDS or not (out[0] == "_" or out[0].isidentifier()):
        raise Fail("no case name for %r" % raw)
    return out


def payload_name(key):
    return key[0].upper() + key[1:] + "Payload"


def parse_raw(token):
    return int(token) if re.fullmatch(r"-?[0-9]+", token) else token


def parse(path):
    enums, schemas = [], []
    current = None

    def statement(line, words):
        nonlocal current
        if words[0] == "enum":
            current = None
            enums.append(Enum(words[1], [parse_raw(w) for w in words[2:]]))
        elif words[0] == "schema":
            current = Schema(words[1], "redacted" in words[2:])
            schemas.append(current)
        elif current is not None and line[:1].isspace():
            key, optional = words[0].rstrip("?"), words[0].endswith("?")
            kind = words[1]
            if kind in ("string", "integer", "boolean", "date"):
                field = Field(key, optional, kind, None)
            elif kind == "const":
                field = Field(key, optional, "const", [parse_raw(words[2])])
            elif kind == "oneOf":
                field = Field(key, optional, "oneOf", [parse_raw(w) for w in words[2:]])
            elif kind.startswith("["):
                field = Field(key, optional, "array", kind.strip("[]"))
            else:
                field = Field(key, optional, "named", kind)
            current.fields.append(field)
        else:
            raise Fail("unexpected line")

    api_description.read(path, statement)
    return enums, schemas


def qstring_literal(text):
    out = ""
    for ch in text:
        code = ord(ch)
        if ch in '"\\' or code < 0x20 or code > 0x7E:
            out += "\\u%04X" % code if code <= 0xFFFF else "\\U%08X" % code
        else:
            out += ch
    return 'QStringView(u"%s")' % out


def raw_literal(raw):
    return str(raw) if isinstance(raw, int) else qstring_literal(raw)


class Generator:
    def __init__(self, enums, schemas):
        self.enums = {e.name: e for e in enums}
        self.schemas = {s.name: s for s in schemas}
        self.top = []
        for schema in schemas:
            outer = schema.name.rsplit(".", 1)[0] if "." in schema.name and not schema.is_operation else None
            if outer:
                if outer not in self.schemas:
                    raise Fail("nested schema %s appears before %s" % (schema.name, outer))
                self.schemas[outer].nested.append(schema)
            else:
                self.top.append(schema)
        for schema in schemas:
            for field in schema.fields:
                if field.kind in ("named", "array"):
                    if field.arg not in self.enums and field.arg not in self.schemas:
                        raise Fail("%s.%s: unknown type %s" % (schema.name, field.key, field.arg))
                    if field.kind == "array" and field.arg not in self.schemas:
                        raise Fail("%s.%s: arrays hold schemas" % (schema.name, field.key))

    # --- names ---------------------------------------------------------------------------

    def namespace(self, schema):
        if schema.is_operation:
            return "vantro::" + "::".join(schema.name.split(".")[:-1])
        return "vantro::Components::Schemas"

    def cpp_name(self, schema):
        """Name inside the schema's namespace (Outer::Inner for a nested schema)."""
        return schema.short if schema.is_operation else schema.name.replace(".", "::")

    def qualified(self, schema):
        return self.namespace(schema) + "::" + self.cpp_name(schema)

    def file_stem(self, schema):
        if schema.is_operation:
            return "API/Generated/" + "/".join(schema.name.split("."))
        return "API/Generated/Components/Schemas/" + schema.name.split(".")[0]

    def referenced_type(self, name):
        if name in self.enums:
            return name
        return self.cpp_name(self.schemas[name])

    def member_type(self, field):
        base = {
            "string": "QString",
            "integer": "qint64",
            "boolean": "bool",
            "date": "QDateTime",
            "const": payload_name(field.key),
            "oneOf": payload_name(field.key),
            "named": None,
            "array": None,
        }[field.kind]
        if field.kind == "named":
            base = self.referenced_type(field.arg)
        if field.kind == "array":
            base = "std::vector<%s>" % self.referenced_type(field.arg)
        return "std::optional<%s>" % base if field.optional else base

    def initializer(self, field):
        if field.optional:
            return ""
        if field.kind == "const":
            return " = %s::%s" % (payload_name(field.key), case_name(field.arg[0]))
        if field.kind in ("integer",):
            return " = 0"
        if field.kind == "boolean":
            return " = false"
        if field.kind == "oneOf" or (field.kind == "named" and field.arg in self.enums):
            return " {}"
        return ""

    # --- declarations --------------------------------------------------------------------

    def enum_decl(self, name, raws, indent, names=None):
        cases = ", ".join(names if names is not None else [case_name(raw) for raw in raws])
        return "%senum class %s { %s };\n" % (indent, name, cases)

    def struct_decl(self, schema, indent):
        name = schema.short
        inner = indent + "    "
        out = "%sstruct %s {\n" % (indent, name)
        for nested in schema.nested:
            out += self.struct_decl(nested, inner) + "\n"
        keys = [f.key for f in schema.fields]
        for key in keys:
            if not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", key) or key in CPP_KEYWORDS:
                raise Fail("%s: key %r cannot name a member" % (schema.name, key))
        out += self.enum_decl("CodingKeys", keys, inner, names=keys)
        for field in schema.fields:
            if field.kind in ("const", "oneOf"):
                out += self.enum_decl(payload_name(field.key), field.arg, inner)
        out += "\n"
        for field in schema.fields:
            out += "%s%s %s%s;\n" % (inner, self.member_type(field), field.key, self.initializer(field))
        if schema.fields:
            out += "\n"
        out += '%sstatic constexpr QStringView schemaName = %s;\n' % (inner, qstring_literal(schema.name.split("Operations.")[-1]))
        out += "%sstatic constexpr bool redacted = %s;\n" % (inner, "true" if schema.redacted else "false")
        entries = ", ".join(
            "SchemaField { %s, &%s::%s }" % (qstring_literal(f.key), name, f.key) for f in schema.fields)
        out += "%s// The JSON keys in key order and the members that hold them.\n" % inner
        out += "%sstatic constexpr auto fields() { return std::tuple { %s }; }\n\n" % (inner, entries)
        out += "%s// Strict read: declared keys in key order, then no undeclared key.\n" % inner
        out += "%sstatic %s decode(const JsonDecoder& decoder);\n" % (inner, name)
        out += "%s// Every field under its key; an absent optional leaves its key out.\n" % inner
        out += "%sQJsonObject encode(const JsonEncodingOptions& options = {}) const;\n" % inner
        out += "%sQString toString() const;\n" % inner
        out += "%sbool operator==(const %s&) const = default;\n" % (inner, name)
        out += "%s};\n" % indent
        return out

    def all_schemas(self, schema):
        yield schema
        for nested in schema.nested:
            yield from self.all_schemas(nested)

    def traits(self, type_name, raws):
        value_type = "qint64" if raws and isinstance(raws[0], int) else "QStringView"
        values = ", ".join(raw_literal(raw) for raw in raws)
        return ("template <>\nstruct SchemaEnumTraits<%s> {\n"
                "    static constexpr std::array<%s, %d> rawValues { %s };\n};\n\n"
                % (type_name, value_type, len(raws), values))

    def schema_traits(self, schema):
        out = ""
        for s in self.all_schemas(schema):
            qualified = self.qualified(s).replace("vantro::", "", 1)
            out += self.traits(qualified + "::CodingKeys", [f.key for f in s.fields])
            for field in s.fields:
                if field.kind in ("const", "oneOf"):
                    out += self.traits(qualified + "::" + payload_name(field.key), field.arg)
        return out

    def dependencies(self, schema):
        deps = set()
        for s in self.all_schemas(schema):
            for field in s.fields:
                if field.kind in ("named", "array"):
                    if field.arg in self.enums:
                        deps.add("API/Generated/Components/Schemas/%s.h" % field.arg)
                    else:
                        target = self.schemas[field.arg]
                        stem = self.file_stem(target)
                        if stem != self.file_stem(schema):
                            deps.add(stem + ".h")
        return sorted(deps)

    HEADER = "// Generated by generate-schemas.py from Schemas.api. Do not edit.\n"

    def schema_header(self, schema):
        out = self.HEADER + "#pragma once\n\n#include \"API/SchemaCoding.h\"\n"
        for dep in self.dependencies(schema):
            out += '#include "%s"\n' % dep
        out += "\n#include <QDateTime>\n#include <QJsonObject>\n#include <QString>\n\n"
        out += "#include <array>\n#include <optional>\n#include <ostream>\n#include <tuple>\n#include <vector>\n\n"
        out += "namespace %s {\n\n" % self.namespace(schema)
        out += self.struct_decl(schema, "") + "\n"
        for s in self.all_schemas(schema):
            out += "std::size_t qHash(const %s& value, std::size_t seed = 0);\n" % self.cpp_name(s)
            out += "void PrintTo(const %s& value, std::ostream* out);\n" % self.cpp_name(s)
        out += "\n} // namespace %s\n\nnamespace vantro {\n\n" % self.namespace(schema)
        out += self.schema_traits(schema)
        out += "} // namespace vantro\n"
        return out

    def schema_source(self, schema):
        out = "\nnamespace %s {\n" % self.namespace(schema)
        for s in self.all_schemas(schema):
            n = self.cpp_name(s)
            out += ("\n%s %s::decode(const JsonDecoder& decoder)\n{\n"
                    "    return SchemaCoding::decode<%s>(decoder);\n}\n" % (n, n, n))
            out += ("\nQJsonObject %s::encode(const JsonEncodingOptions& options) const\n{\n"
                    "    return SchemaCoding::encode(*this, options);\n}\n" % n)
            out += ("\nQString %s::toString() const\n{\n"
                    "    return SchemaCoding::describe(*this);\n}\n" % n)
            out += ("\nstd::size_t qHash(const %s& value, std::size_t seed)\n{\n"
                    "    return SchemaCoding::hash(value, seed);\n}\n" % n)
            out += ("\nvoid PrintTo(const %s& value, std::ostream* out)\n{\n"
                    "    *out << value.toString().toStdString();\n}\n" % n)
        out += "\n} // namespace %s\n" % self.namespace(schema)
        return out

    def enum_header(self, enum):
        out = self.HEADER + "#pragma once\n\n#include \"API/SchemaCoding.h\"\n\n#include <array>\n\n"
        out += "namespace vantro::Components::Schemas {\n\n"
        out += self.enum_decl(enum.name, enum.raws, "")
        out += "\n} // namespace vantro::Components::Schemas\n\nnamespace vantro {\n\n"
        out += self.traits("Components::Schemas::" + enum.name, enum.raws)
        out += "} // namespace vantro\n"
        return out

    def files(self):
        # One source file for every schema: each is a few one-line forwarders, and one
        # translation unit builds far faster than forty-six.
        files = {}
        umbrella = self.HEADER + "#pragma once\n\n"
        source = self.HEADER
        for enum in self.enums.values():
            path = "API/Generated/Components/Schemas/%s.h" % enum.name
            files[path] = self.enum_header(enum)
            umbrella += '#include "%s"\n' % path
        for schema in self.top:
            stem = self.file_stem(schema)
            files[stem + ".h"] = self.schema_header(schema)
            source += '#include "%s.h"\n' % stem
            umbrella += '#include "%s.h"\n' % stem
        for schema in self.top:
            source += self.schema_source(schema)
        files["API/Generated/Schemas.h"] = umbrella
        files["API/Generated/Schemas.cpp"] = source
        return files


def generate(path):
    enums, schemas = parse(path)
    return Generator(enums, schemas).files()


if __name__ == "__main__":
    api_description.main("generate-schemas", __doc__, generate)
