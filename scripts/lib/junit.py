#!/usr/bin/env python3
"""The one result format of the test passes: JUnit XML, as ctest writes it
with --output-junit, and as the runners of the passes that ctest does not
run (Wine, the guest, the single checks of scripts/test) write it here.

  junit.py case <file> <name> passed|failed|skipped [<reason>]
      adds one case to <file>, making the file when there is none
  junit.py gtest <file> <prefix> <GoogleTest XML> <status>
      adds every case of a GoogleTest program's own XML to <file>, each
      named "<prefix>: Suite.Case"; <status> is the program's exit status: a
      program that ended badly without a failed case fails as <prefix>
  junit.py lines <file>
      adds a case for each "ok: <name>", "FAIL: <name>" and
      "skipped: <reason>" line of standard input (the guest's checks)
  junit.py settle <file> <name> <status>
      after a runner that should have written <file> ended with <status>:
      a file with no case, or none at all, gets one failed case <name>;
      a status other than 0 with no failed case in the file, too
  junit.py wall <file> <seconds>
      records the wall time that the line of <file> took (scripts/test:
      from the pass's start, or the end of its line before)
  junit.py totals <file> ...
      the totals of a run, one line "<name>: N passed, N failed, N skipped"
      for each <name> of the files (a file's name without its leading
      number and ".xml"; files of the same name count together, in the
      place of the first), with " (N s)" after it where the files recorded
      their wall time; then the skipped cases with their reasons, the
      failed ones (with a reason, where one was given), and the sums; exits
      1 when any case failed

A case that ctest could not start (its executable missing, say) counts as
failed, with ctest's reason; one that failed is named alone, as every
version of ctest says of it only that it failed; the reason of a case that
ctest skipped is read from the case's output: GoogleTest's message after its "...: Skipped" line, or a
script's own "skipped: <reason>" line.
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

# ctest's markers of a case that skipped itself; any other case that did
# not run could not be started.
CTEST_SKIPS = re.compile(r"^(SKIP_RETURN_CODE=|SKIP_REGULAR_EXPRESSION_MATCHED$)")


def load(path):
    """The file's cases, under one <testsuite>; an empty one when absent."""
    if os.path.exists(path) and os.path.getsize(path) > 0:
        root = ET.parse(path).getroot()
        if root.tag == "testsuite":
            return root
        suite = ET.Element("testsuite", name=root.get("name", ""))
        suite.extend(root.iter("testcase"))
        return suite
    return ET.Element("testsuite", name=os.path.basename(path))


def save(suite, path):
    """Written whole beside the file, then renamed over it, so that a
    runner that dies leaves either the cases before or after."""
    cases = suite.findall("testcase")
    suite.set("tests", str(len(cases)))
    suite.set("failures", str(sum(verdict(c)[0] == "failed" for c in cases)))
    suite.set("skipped", str(sum(verdict(c)[0] == "skipped" for c in cases)))
    ET.indent(suite)
    temporary = path + ".part"
    ET.ElementTree(suite).write(temporary, encoding="UTF-8", xml_declaration=True)
    os.replace(temporary, path)


# What XML 1.0 cannot hold at all, not even escaped.
NOT_XML = re.compile("[^\t\n\r\x20-\ud7ff\ue000-\ufffd\U00010000-\U0010ffff]")


def clean(text):
    return NOT_XML.sub("?", text)


def add_case(suite, name, outcome, reason=""):
    name, reason = clean(name), clean(reason)
    case = ET.SubElement(suite, "testcase", name=name, classname=name)
    if outcome == "failed":
        ET.SubElement(case, "failure", message=reason)
    elif outcome == "skipped":
        ET.SubElement(case, "skipped", message=reason)
    elif outcome != "passed":
        sys.exit(f"junit.py: no such outcome: {outcome}")
    return case


def reason_in_output(text):
    """Why a case skipped itself, from what it printed; the last reason
    given counts (Windows programs end their lines with a carriage return)."""
    reason = ""
    lines = [line.rstrip("\r") for line in text.splitlines()]
    for i, line in enumerate(lines):
        if line.endswith(": Skipped"):
            following = lines[i + 1] if i + 1 < len(lines) else ""
            if following and not following.startswith("[  SKIPPED ]"):
                reason = following
        elif line.startswith("skipped: "):
            reason = line[len("skipped: "):]
    return reason or "no reason given"


def verdict(case):
    """(passed|failed|skipped|none, reason) of one case; "none" for a case
    that was disabled, which counts for nothing."""
    for tag in ("failure", "error"):
        found = case.find(tag)
        if found is not None:
            # ctest's own word for a failure (Debian 13's says "Failed" or
            # "Timeout", Debian 12's nothing) is no reason of the case's.
            if case.get("status") == "fail":
                return "failed", ""
            return "failed", found.get("message", "")
    skipped = case.find("skipped")
    if case.get("status") == "notrun":
        if skipped is None:
            return "none", ""
        message = skipped.get("message", "")
        if not CTEST_SKIPS.match(message):
            return "failed", message or "did not run"
        return "skipped", reason_in_output(case.findtext("system-out") or "")
    if case.get("status") == "disabled":
        return "none", ""
    if skipped is not None:
        return "skipped", skipped.get("message", "") or "no reason given"
    return "passed", ""


def take_gtest(suite, prefix, path, status):
    """A GoogleTest program's cases, with the file and line that its
    messages begin with left to the failure's text."""
    before = len(suite.findall("testcase"))
    failed = False
    if os.path.exists(path) and os.path.getsize(path) > 0:
        for case in ET.parse(path).getroot().iter("testcase"):
            if case.get("result") == "suppressed" or case.get("status") == "notrun":
                continue
            name = f"{prefix}: {case.get('classname')}.{case.get('name')}"
            failure = case.find("failure")
            skipped = case.find("skipped")
            if failure is not None:
                failed = True
                add_case(suite, name, "failed").find("failure").text = clean(failure.get("message", ""))
            elif skipped is not None:
                message = skipped.get("message", "").split("\n", 1)
                add_case(suite, name, "skipped", message[-1].strip() or "no reason given")
            else:
                add_case(suite, name, "passed")
    if len(suite.findall("testcase")) == before:
        add_case(suite, prefix, "failed", f"ended with status {status} before any result")
    elif status != 0 and not failed:
        add_case(suite, prefix, "failed", f"ended with status {status}")


def take_lines(suite, stream):
    for line in stream:
        line = line.rstrip("\r\n")
        if line.startswith("ok: "):
            add_case(suite, line[4:], "passed")
        elif line.startswith("FAIL: "):
            add_case(suite, line[6:], "failed")
        elif line.startswith("skipped: "):
            what, _, why = line[9:].partition(": ")
            add_case(suite, what, "skipped", why)


def settle(suite, name, status):
    outcomes = [verdict(c)[0] for c in suite.findall("testcase")]
    if not outcomes:
        add_case(suite, name, "failed", f"ended with status {status} and no result")
        return True
    if status != 0 and "failed" not in outcomes:
        add_case(suite, name, "failed", f"ended with status {status}")
        return True
    return False


def line_name(path):
    return re.sub(r"^[0-9]+-", "", os.path.basename(path)).removesuffix(".xml")


def entry(name, case, reason):
    """One line of the lists per line of the reason."""
    lines = reason.splitlines() or [""]
    return [f"{name}: {case}" + (f": {line}" if line else "") for line in lines]


# More skipped cases than this of one pass with one reason are said once.
GROUPED_FROM = 3


def skip_lines(skips):
    """The skipped cases, one line each, but where more than a few cases
    of one pass share a reason (a build that cannot run a whole kind of
    case here), that reason once, with how many and the first of them."""
    groups = {}
    for name, case, reason in skips:
        groups.setdefault((name, reason), []).append(case)
    lines = []
    for (name, reason), cases in groups.items():
        if len(cases) > GROUPED_FROM:
            shown = ", ".join(cases[:2])
            lines += entry(name, f"{len(cases)} cases ({shown} and {len(cases) - 2} more)", reason)
        else:
            for case in cases:
                lines += entry(name, case, reason)
    return lines


# The attribute of a file's <testsuite> that holds its line's wall time; not
# JUnit's "time", which ctest fills with its own run's.
WALL = "wall"


def totals(paths):
    counts, skips, failures, walls = {}, [], [], {}
    for path in paths:
        name = line_name(path)
        tally = counts.setdefault(name, {"passed": 0, "failed": 0, "skipped": 0, "none": 0})
        broken = ET.Element("testsuite")
        try:
            suite = load(path)
            if suite.get(WALL) is not None:
                walls[name] = walls.get(name, 0) + int(suite.get(WALL))
            cases = list(suite.iter("testcase"))
            if not cases:
                add_case(broken, "its results", "failed", f"{os.path.basename(path)} holds no case")
        except ET.ParseError as error:
            cases = []
            add_case(broken, "its results", "failed", f"{os.path.basename(path)} is unreadable: {error}")
        cases += list(broken)
        for case in cases:
            outcome, reason = verdict(case)
            tally[outcome] += 1
            if outcome == "skipped":
                skips.append((name, case.get("name"), reason))
            elif outcome == "failed":
                failures += entry(name, case.get("name"), reason)
    for name, tally in counts.items():
        wall = f" ({walls[name]} s)" if name in walls else ""
        print(f"{name}: {tally['passed']} passed, {tally['failed']} failed, {tally['skipped']} skipped{wall}")
    if skips:
        print("skipped:")
        print("\n".join("  " + line for line in skip_lines(skips)))
    if failures:
        print("failed:")
        print("\n".join("  " + line for line in failures))
    passed, failed, skipped = (sum(t[k] for t in counts.values()) for k in ("passed", "failed", "skipped"))
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


def main(argv):
    usage = "usage: junit.py case|gtest|lines|settle|wall|totals <file> ..."
    if len(argv) < 2:
        sys.exit(usage)
    command, path, rest = argv[0], argv[1], argv[2:]
    if command == "totals":
        return totals(argv[1:])
    suite = load(path)
    if command == "case" and len(rest) in (2, 3):
        add_case(suite, rest[0], rest[1], rest[2] if len(rest) == 3 else "")
    elif command == "gtest" and len(rest) == 3:
        take_gtest(suite, rest[0], rest[1], int(rest[2]))
    elif command == "lines" and not rest:
        take_lines(suite, sys.stdin)
    elif command == "wall" and len(rest) == 1 and rest[0].isdigit():
        suite.set(WALL, rest[0])
    elif command == "settle" and len(rest) == 2:
        if not settle(suite, rest[0], int(rest[1])) and os.path.exists(path):
            return 0
    else:
        sys.exit(usage)
    save(suite, path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
