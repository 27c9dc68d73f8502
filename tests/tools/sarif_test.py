#!/usr/bin/env python3
"""tuxan lint --sarif and check --sarif over a table of files: each log valid
against the SARIF 2.1.0 JSON schema, every rule catalogued with its help, and
every finding of --json a result with the same file, line, level, kind and
message, in the same order.

Usage: sarif_test.py SCHEMA SOURCE_DIR [EMULATOR] TUXAN
(the tool runs in SOURCE_DIR, on paths relative to it)"""
import glob
import json
import os
import subprocess
import sys

try:
    import jsonschema
except ImportError:
    sys.exit("FAIL: python3's jsonschema module is missing (.ci/install installs python3-jsonschema)")

schema_path, source_dir, *tool = sys.argv[1:]
failures = []


def run(arguments, statuses=(0, 1, 2)):
    done = subprocess.run(tool + arguments, cwd=source_dir, capture_output=True)
    if done.returncode not in statuses:
        failures.append(f"{' '.join(arguments)}: exit status {done.returncode}: {done.stderr!r}")
        return None, done.returncode
    return json.loads(done.stdout), done.returncode


def relative(pattern):
    return sorted(os.path.relpath(p, source_dir) for p in glob.glob(os.path.join(source_dir, pattern)))


if not os.path.isfile(schema_path):
    sys.exit(f"FAIL: no SARIF schema: {schema_path}")
with open(schema_path, encoding="utf-8") as f:
    validator = jsonschema.Draft4Validator(json.load(f))

files = (["examples/brelo.ini", "examples/log4crc.xml", "no/such/brelo.ini"] + relative("fuzz/corpus/fuzz_lint_loader/*")
         + relative("fuzz/corpus/fuzz_log4crc/*"))
cases = [
    (["lint", "--sarif"] + files, ["lint", "--json"] + files),
    (["--lang", "fr", "lint", "--sarif"] + files, ["--lang", "fr", "lint", "--json"] + files),
    (["check", "--sarif", "--ini", "fuzz/corpus/fuzz_lint_loader/missing-nbcanaux"],
     ["check", "--json", "--ini", "fuzz/corpus/fuzz_lint_loader/missing-nbcanaux"]),
]
kinds_seen = set()
for sarif_arguments, json_arguments in cases:
    name = " ".join(sarif_arguments[:4])
    log, sarif_status = run(sarif_arguments)
    document, json_status = run(json_arguments)
    if log is None or document is None:
        continue
    if sarif_status != json_status:
        failures.append(f"{name}: exit status {sarif_status}, with --json {json_status}")
    for error in validator.iter_errors(log):
        failures.append(f"{name}: not valid SARIF at {'/'.join(map(str, error.absolute_path))}: {error.message}")
    runs = log.get("runs", [])
    if len(runs) != 1:
        failures.append(f"{name}: {len(runs)} runs, not one")
        continue
    rules = runs[0]["tool"]["driver"].get("rules", [])
    ids = [rule["id"] for rule in rules]
    if len(ids) != len(set(ids)):
        failures.append(f"{name}: a rule listed twice")
    results = runs[0].get("results", [])
    findings = document["findings"]
    if len(results) != len(findings):
        failures.append(f"{name}: {len(results)} results for {len(findings)} findings")
    if not findings:
        failures.append(f"{name}: no findings: the table shows nothing")
    for result, finding in zip(results, findings):
        where = f"{name}: {finding['file']}:{finding['line']} {finding['kind']}"
        kinds_seen.add(finding["kind"])
        rule = rules[result["ruleIndex"]]
        if rule["id"] != result["ruleId"] or result["ruleId"] != finding["kind"]:
            failures.append(f"{where}: rule {result['ruleId']} (index to {rule['id']})")
        if "help" not in rule or not rule["help"]["text"]:
            failures.append(f"{where}: the kind {finding['kind']} has no help text in the tool's table")
        location = result["locations"][0]["physicalLocation"]
        line = location.get("region", {}).get("startLine")
        got = (location["artifactLocation"]["uri"], line, result["level"], result["message"]["text"])
        wanted = (finding["file"], finding["line"], finding["severity"], finding["message"])
        if got != wanted:
            failures.append(f"{where}: SARIF says {got}, --json {wanted}")
        if finding["code"] is not None and result.get("properties", {}).get("codeHex") != finding["codeHex"]:
            failures.append(f"{where}: code {result.get('properties')}, --json {finding['codeHex']}")
# The table reaches both files' kinds, a refusal and a missing file.
for kind in ("refused", "unknown-key", "missing-file", "unknown-type", "root-name"):
    if kind not in kinds_seen:
        failures.append(f"the table of files shows no finding of kind {kind}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
