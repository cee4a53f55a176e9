#!/usr/bin/env python3
"""Holds the declarations of the Pascal unit to the C headers and the
Windows export lists, so that neither can change without the other:

  * the routines each module's header exports (TAMSEL_API, TAMSEL_MM_API,
    KERVPROC_API, TAMSEL_HOST_API) are exactly the ones the unit declares
    external in that module's library, under the same names;
  * every external declaration carries the calling convention of the
    boundary (stdcall on 32-bit Windows, cdecl elsewhere);
  * on 32-bit Windows each routine removes as many argument bytes as its
    NAME@BYTES line in the module's .def file says: a pointer, a var or out
    parameter and every integer up to 32 bits take 4 bytes there, a 64-bit
    number 8 and the variant, passed by value, 16.

  check_unit.py UNIT SOURCE_DIR
"""
import re
import sys

MODULES = {  # library constant of the unit: (header, export macro, .def file)
    "TamselLib": ("include/tamsel/tamsel.h", "TAMSEL_API", "src/tamsel/Tamsel.def"),
    "TamselMMLib": ("include/tamsel/tamsel_mm.h", "TAMSEL_MM_API", "src/mm/TamselMM.def"),
    "KervProcLib": ("include/tamsel/kervproc.h", "KERVPROC_API", "src/kervproc/KervProc.def"),
    "TamselHostLib": ("include/tamsel/tamsel_host.h", "TAMSEL_HOST_API", "src/host/TamselHost.def"),
}
CONVENTION = "{$IFDEF TAMSEL_STDCALL}stdcall{$ELSE}cdecl{$ENDIF};"
BYTES_BY_TYPE = {"TTamselVariant": 16, "Int64": 8, "UInt64": 8, "Double": 8, "Currency": 8}


def strip_comments(pascal):
    # Braces that are compiler directives stay; other brace comments go.
    return re.sub(r"\{(?!\$)[^}]*\}", " ", pascal)


def declarations(pascal):
    """(name, parameter text, full text, library constant, exported name) of
    every external routine of the unit."""
    pattern = re.compile(
        r"\b(?:procedure|function)\s+(\w+)\s*(?:\(([^)]*)\))?\s*(?::\s*\w+)?\s*;"
        r"(\s*[^;]*;)\s*external\s+(\w+)\s+name\s+'(\w+)'\s*;", re.S)
    return [(m.group(1), m.group(2) or "", m.group(3), m.group(4), m.group(5)) for m in pattern.finditer(pascal)]


def stack_bytes(parameters):
    total = 0
    for group in filter(None, (g.strip() for g in parameters.split(";"))):
        names, _, type_name = group.partition(":")
        words = names.split()
        by_address = words[0] in ("var", "out", "const") and len(words) > 1
        if by_address:
            names = names.strip()[len(words[0]):]
        count = len([n for n in names.split(",") if n.strip()])
        each = 4 if by_address else BYTES_BY_TYPE.get(type_name.strip(), 4)
        total += count * each
    return total


def main():
    unit_path, source = sys.argv[1], sys.argv[2]
    unit = strip_comments(open(unit_path, encoding="utf-8").read())
    problems = []
    decls = declarations(unit)
    if len(decls) < 12:
        problems.append(f"only {len(decls)} external declarations found in {unit_path}")
    for library, (header, macro, def_file) in MODULES.items():
        text = open(f"{source}/{header}", encoding="utf-8").read()
        exported = set(re.findall(rf"\b{macro}\b[^;(]*?\bTAMSEL_CALL\s+(\w+)\s*\(", text))
        declared = {d[4]: d for d in decls if d[3] == library}
        for name in sorted(exported - declared.keys()):
            problems.append(f"{header} exports {name}, which the unit does not declare in {library}")
        for name in sorted(declared.keys() - exported):
            problems.append(f"the unit declares {name} in {library}, which {header} does not export")
        def_bytes = dict(re.findall(r"^\s*(\w+)\s*=\s*\w+@(\d+)", open(f"{source}/{def_file}").read(), re.M))
        for name, (pascal_name, parameters, convention, _, _) in declared.items():
            if pascal_name != name:
                problems.append(f"{name} is declared as {pascal_name}")
            if convention.strip() != CONVENTION:
                problems.append(f"{name}: calling convention {convention.strip()!r}, not {CONVENTION!r}")
            want = def_bytes.get(name)
            if want is None:
                problems.append(f"{def_file} has no line for {name}")
            elif stack_bytes(parameters) != int(want):
                problems.append(f"{name} takes {stack_bytes(parameters)} argument bytes on 32-bit Windows, "
                                f"{def_file} says {want}")
    for p in problems:
        print(p)
    if problems:
        return 1
    print(f"{len(decls)} routines agree with the headers and the export lists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
