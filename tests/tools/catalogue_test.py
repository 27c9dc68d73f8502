#!/usr/bin/env python3
"""The French catalogue against the tool's sources, with gettext's own tools:
- every text marked in tools/ (tr, say, trPlural, N_) is in tools/po/fr.po
  (xgettext extracts them, msgcmp compares);
- msgfmt --check passes and counts no fuzzy and no untranslated message;
- every translation keeps the {1}..{9} of its text, no more, no fewer;
- no printed text is left unmarked: in every unit but those listed below, a
  string literal that reads as words (two words or more) is marked, or named
  verbatim() where it is not for people (a command line, the library's own
  French, a format of the trace).

Usage: catalogue_test.py SOURCE_DIR XGETTEXT MSGCMP MSGFMT"""
import os
import re
import subprocess
import sys
import tempfile

source_dir, xgettext, msgcmp, msgfmt = sys.argv[1:]
catalogue = os.path.join(source_dir, "tools/po/fr.po")
KEYWORDS = ["--keyword=tr", "--keyword=say:1", "--keyword=trPlural:1,2", "--keyword=N_"]

# Units whose texts are not marked yet: each one marked leaves this list.
NOT_YET_MARKED = {
    "tools/lint_logconfig.cpp",
    # the lint of brelo.ini's reader, passes and proofs, as lint_profile.cpp was before it was split
    "tools/lint_profile_reader.cpp", "tools/lint_profile_refusal.cpp", "tools/lint_profile_unread.cpp",
    "tools/lint_profile_lines.cpp", "tools/advice.cpp",
    "tools/commands/log.cpp",
    "tools/log/filter.cpp", "tools/log/line.cpp", "tools/log/listing.cpp", "tools/log/pairing.cpp",
    "tools/log/stream.cpp", "tools/log/summary.cpp", "tools/log/svg.cpp",
}
# Units that print nothing for people, or only English by design: the manual
# page and the completion (written at build time), the catalogue's own code.
NEVER_TRANSLATED = {"tools/commands/documents.cpp", "tools/documents_main.cpp", "tools/messages.cpp",
                    "tools/sarif.cpp"}

failures = []


def sources():
    found = []
    for folder, _, files in os.walk(os.path.join(source_dir, "tools")):
        for name in files:
            if name.endswith((".cpp", ".h")):
                found.append(os.path.relpath(os.path.join(folder, name), source_dir))
    return sorted(found)


def extract(files, options, out):
    subprocess.run([xgettext, "--language=C++", "--from-code=UTF-8", "--omit-header", "-o", out, *options, *files],
                   cwd=source_dir, check=True, stderr=subprocess.DEVNULL)


def msgids(pot):
    """The msgids of a .po or .pot file, with the files and lines they come from."""
    entries = []
    refs, current, field = [], None, None
    with open(pot, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("#:"):
                refs += line[2:].split()
            elif line.startswith("msgid "):
                current = {"id": eval(line[6:]), "str": "", "refs": refs}
                entries.append(current)
                refs, field = [], "id"
            elif line.startswith("msgid_plural "):
                current["plural"] = eval(line[13:])
                field = "plural"
            elif line.startswith("msgstr"):
                field = "str"
                current["str"] += eval(line[line.index(" ") + 1:])
            elif line.startswith('"') and current is not None:
                current[field] = current.get(field, "") + eval(line)
    return [e for e in entries if e["id"]]


with tempfile.TemporaryDirectory() as scratch:
    all_sources = sources()
    marked_pot = os.path.join(scratch, "tuxan.pot")
    extract(all_sources, KEYWORDS, marked_pot)
    if not os.path.exists(marked_pot):
        failures.append("no marked text found in tools/")
    else:
        compared = subprocess.run([msgcmp, catalogue, marked_pot], capture_output=True, text=True)
        if compared.returncode != 0:
            failures.append("texts marked in the sources but missing from tools/po/fr.po:\n" + compared.stderr)

    checked = subprocess.run([msgfmt, "--check", "--statistics", "-o", os.devnull, catalogue],
                             capture_output=True, text=True)
    if checked.returncode != 0 or "fuzzy" in checked.stderr or "untranslated" in checked.stderr:
        failures.append("msgfmt --check --statistics: " + checked.stderr.strip())

    placeholder = re.compile(r"\{[1-9]\}")
    for entry in msgids(catalogue):
        wanted = sorted(placeholder.findall(entry["id"] + entry.get("plural", "")))
        for form in entry["str"].split("\0") if "plural" not in entry else []:
            if sorted(placeholder.findall(form)) != wanted:
                failures.append(f"fr.po: the translation of {entry['id']!r} has {placeholder.findall(form)}")

    # Literals that read as words, in the units said to be marked.
    checked_units = [s for s in all_sources if s not in NOT_YET_MARKED
                     and s not in NEVER_TRANSLATED]
    for unit in NOT_YET_MARKED | NEVER_TRANSLATED:
        if not os.path.exists(os.path.join(source_dir, unit)):
            failures.append(f"{unit} is listed in catalogue_test.py but no longer exists")
    every_pot = os.path.join(scratch, "all.pot")
    marked_or_verbatim = os.path.join(scratch, "known.pot")
    extract(checked_units, ["-a"], every_pot)
    extract(checked_units, KEYWORDS + ["--keyword=verbatim"], marked_or_verbatim)
    known = set()
    for entry in msgids(marked_or_verbatim) if os.path.exists(marked_or_verbatim) else []:
        known |= {entry["id"], entry.get("plural", "")}
    words = re.compile(r"[A-Za-z][a-z']+[,;:]? +[A-Za-z]{2,}")
    for entry in msgids(every_pot) if os.path.exists(every_pot) else []:
        if entry["id"] not in known and words.search(entry["id"]):
            failures.append(f"{', '.join(entry['refs'])}: a text not marked for translation: {entry['id']!r}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
