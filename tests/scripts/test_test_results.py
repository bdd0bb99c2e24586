"""scripts/lib/test_results.py: the counts and skip reasons of scripts/test's
summary, from the result files of CTest, googletest and pytest."""

import pathlib
import subprocess
import sys

import pytest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "lib" / "test_results.py"

# Cut down from what each tool writes: a passed, a failed and two skipped
# tests sharing a reason (in shuffled order in googletest's), and one more
# skipped for another reason.
CTEST = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="5" failures="1" disabled="0" skipped="3">
  <testcase name="Calls/EveryCall.Fails/read  # GetParam() = 4-byte object &lt;02-00&gt;"
            classname="Calls/EveryCall.Fails/read  # GetParam() = 4-byte object &lt;02-00&gt;" status="run">
    <system-out>[  PASSED  ] 1 test.</system-out>
  </testcase>
  <testcase name="Calls/EveryCall.Fails/fcntl  # GetParam() = 4-byte object &lt;09-00&gt;"
            classname="Calls/EveryCall.Fails/fcntl  # GetParam() = 4-byte object &lt;09-00&gt;" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] Calls/EveryCall.Fails/fcntl
/src/tests/faults/fault_matrix_test.cpp:284: Skipped
a clean run makes no such call
[  SKIPPED ] Calls/EveryCall.Fails/fcntl (19 ms)
</system-out>
  </testcase>
  <testcase name="Calls/EveryCall.Fails/unlink" classname="Calls/EveryCall.Fails/unlink" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>/src/tests/faults/fault_matrix_test.cpp:284: Skipped
a clean run makes no such call
[  SKIPPED ] Calls/EveryCall.Fails/unlink (19 ms)
</system-out>
  </testcase>
  <testcase name="Reserve.Space" classname="Reserve.Space" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>/src/tests/platform/reserve_test.cpp:34: Skipped
the file system cannot reserve space
[  SKIPPED ] Reserve.Space (1 ms)
</system-out>
  </testcase>
  <testcase name="Report.Lines" classname="Report.Lines" status="fail">
    <failure message="Failed"/>
  </testcase>
</testsuite>
"""

GTEST = """<?xml version="1.0" encoding="UTF-8"?>
<testsuites tests="5" failures="1" disabled="0" errors="0" name="AllTests">
  <testsuite name="Calls/EveryCall" tests="3" failures="0" skipped="2">
    <testcase name="Fails/read" status="run" result="completed" classname="Calls/EveryCall" />
    <testcase name="Fails/unlink" status="run" result="skipped" classname="Calls/EveryCall">
      <skipped message="/src/tests/faults/fault_matrix_test.cpp:284&#x0A;a clean run makes no such call"/>
    </testcase>
    <testcase name="Fails/fcntl" status="run" result="skipped" classname="Calls/EveryCall">
      <skipped message="/src/tests/faults/fault_matrix_test.cpp:284&#x0A;a clean run makes no such call"/>
    </testcase>
  </testsuite>
  <testsuite name="Reserve" tests="1" skipped="1">
    <testcase name="Space" status="run" result="skipped" classname="Reserve">
      <skipped message="/src/tests/platform/reserve_test.cpp:34&#x0A;the file system cannot reserve space"/>
    </testcase>
  </testsuite>
  <testsuite name="Report" tests="1" failures="1">
    <testcase name="Lines" status="run" result="completed" classname="Report">
      <failure message="expected equality"/>
    </testcase>
  </testsuite>
</testsuites>
"""

PYTEST = """<?xml version="1.0" encoding="utf-8"?>
<testsuites><testsuite name="pytest" errors="1" failures="0" skipped="3" tests="5">
  <testcase classname="tests.docs.test_readme" name="test_block[README.md:71]" />
  <testcase classname="tests.docs.test_readme" name="test_block[README.md:90]">
    <skipped type="pytest.skip" message="a clean run makes no such call" />
  </testcase>
  <testcase classname="tests.docs.test_readme" name="test_block[README.md:95]">
    <skipped type="pytest.skip" message="a clean run makes no such call" />
  </testcase>
  <testcase classname="tests.python.test_reader" name="test_space">
    <skipped type="pytest.skip" message="the file system cannot reserve space" />
  </testcase>
  <testcase classname="tests.python.test_reader" name="test_lines">
    <error message="failed on setup" />
  </testcase>
</testsuite></testsuites>
"""


def summarise(*paths):
    run = subprocess.run([sys.executable, str(SCRIPT), *map(str, paths)],
                         capture_output=True, text=True, check=False)
    return run.returncode, run.stdout.splitlines()


@pytest.mark.parametrize("document, first, second", [
    (CTEST, "Calls/EveryCall.Fails/{fcntl, unlink}", "Reserve.Space"),
    (GTEST, "Calls/EveryCall.Fails/{fcntl, unlink}", "Reserve.Space"),
    (PYTEST, "tests.docs.test_readme::{test_block[README.md:90], test_block[README.md:95]}",
     "tests.python.test_reader::test_space"),
], ids=["ctest", "gtest", "pytest"])
def test_counts_and_reasons(tmp_path, document, first, second):
    results = tmp_path / "results.xml"
    results.write_text(document)
    assert summarise(results) == (0, [
        "5 1 3 1",
        f"a clean run makes no such call (2): {first}",
        f"the file system cannot reserve space (1): {second}",
    ])


def test_counts_of_several_files_add_up(tmp_path):
    paths = []
    for number, document in enumerate([CTEST, GTEST]):
        paths.append(tmp_path / f"{number}.xml")
        paths[-1].write_text(document)
    code, lines = summarise(*paths)
    assert (code, lines[0], lines[1][:36]) == (0, "10 2 6 2", "a clean run makes no such call (4): ")


@pytest.mark.parametrize("content", [None, "<testsuite"], ids=["missing", "cut short"])
def test_unreadable_results_fail(tmp_path, content):
    results = tmp_path / "results.xml"
    if content is not None:
        results.write_text(content)
    code, lines = summarise(results)
    assert (code, lines[0]) == (1, "? ? ? ?")
