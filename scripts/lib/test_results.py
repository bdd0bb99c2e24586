"""Counts the tests of result files in JUnit form and says why tests were skipped.

    test_results.py FILE.xml...

Reads the result files CTest (--output-junit), googletest (--gtest_output=xml)
and pytest (--junitxml) write, and prints one line "RUN PASSED SKIPPED FAILED"
(RUN is every test that ran or was skipped), then one line for each reason of
a skip: "REASON (N): TEST, TEST, ..." (a prefix the names share written once,
as "Suite.Test/{a, b}"). Exits 1, printing "? ? ? ?", when a file
is missing or cannot be read. The standard library only: scripts/test runs it
before any Python package is known to be there.
"""

import os
import sys
import xml.etree.ElementTree as ElementTree

NAMES_SHOWN = 4


def test_name(case):
    """The test's name: CTest's without googletest's parameter note."""
    name = case.get("name", "?")
    classname = case.get("classname", "")
    if case.get("result") is not None:  # googletest: the suite is the class
        name = f"{classname}.{name}"
    elif classname and classname != name:  # pytest: module, then the test
        name = f"{classname}::{name}"
    return name.split("  # GetParam()")[0]


def skip_reason(case, skipped):
    """The reason a test gives for its skip."""
    message = skipped.get("message") or ""
    if message == "SKIP_REGULAR_EXPRESSION_MATCHED":
        # CTest only knows the test matched the skip pattern; googletest
        # printed "FILE:LINE: Skipped" and the reason under it.
        lines = (case.findtext("system-out") or "").splitlines()
        for i, line in enumerate(lines):
            if line.endswith(": Skipped"):
                reason = []
                for following in lines[i + 1:]:
                    if following.startswith("[  SKIPPED ]"):
                        break
                    reason.append(following.strip())
                return " ".join(part for part in reason if part) or "no reason given"
        return "no reason given"
    if case.get("result") is not None:
        # googletest: "FILE:LINE" on the first line, the reason below.
        message = message.partition("\n")[2] or message
    return " ".join(message.split()) or "no reason given"


def count(paths):
    passed = skipped = failed = 0
    reasons = {}
    for path in paths:
        for case in ElementTree.parse(path).getroot().iter("testcase"):
            skip = case.find("skipped")
            if case.find("failure") is not None or case.find("error") is not None \
                    or case.get("status") == "fail":
                failed += 1
            elif skip is not None or case.get("status") in ("notrun", "disabled"):
                skipped += 1
                reason = skip_reason(case, skip) if skip is not None else "disabled"
                reasons.setdefault(reason, []).append(test_name(case))
            else:
                passed += 1
    return passed, skipped, failed, reasons


def shown_names(names):
    """The names, at most NAMES_SHOWN of them, a prefix they share written
    once: "Suite.Test/{a, b}"."""
    more = len(names) - NAMES_SHOWN
    names = names[:NAMES_SHOWN]
    prefix = ""
    if len(names) > 1:
        shared = os.path.commonprefix(names).split("[")[0]  # not into parameters
        prefix = shared[:max(shared.rfind("/"), shared.rfind("."), shared.rfind(":")) + 1]
    text = ", ".join(name[len(prefix):] for name in names)
    if more > 0:
        text += f" and {more} more"
    return f"{prefix}{{{text}}}" if prefix else text


def main(paths):
    try:
        passed, skipped, failed, reasons = count(paths)
    except (OSError, ElementTree.ParseError) as error:
        print("? ? ? ?")
        print(f"cannot read the test results: {error}")
        return 1
    print(passed + skipped + failed, passed, skipped, failed)
    for reason, names in reasons.items():
        # Sorted, so that a shuffled run names its skips as a plain one does.
        print(f"{reason} ({len(names)}): {shown_names(sorted(names))}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
