"""The install the README describes: cmake --install of the build folder gives
both programs and their manual pages, and the installed vinta writes the
same report as the built one."""

import os
import pathlib
import subprocess

SOURCE = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("VINTA_BUILD", SOURCE / "build")).resolve()
EXAMPLE = SOURCE / "examples" / "frame.raf"


def run(command, **options):
    return subprocess.run(command, capture_output=True, check=False, timeout=120, **options)


def test_install_gives_both_programs_and_their_manual_pages(tmp_path):
    prefix = tmp_path / "prefix"
    installed = run(["cmake", "--install", str(BUILD), "--prefix", str(prefix)])
    assert installed.returncode == 0, installed.stderr.decode()
    files = sorted(str(path.relative_to(prefix)) for path in prefix.rglob("*") if path.is_file())
    assert files == ["bin/rafdump", "bin/vinta", "share/man/man1/rafdump.1", "share/man/man1/vinta.1"]

    reports = []
    for program in (BUILD / "vinta", prefix / "bin" / "vinta"):
        report = tmp_path / f"{len(reports)}.txt"
        ran = run([str(program), "20", str(EXAMPLE), str(report)], stdin=subprocess.DEVNULL)
        assert ran.returncode == 0, ran.stderr.decode()
        reports.append(report.read_bytes())
    assert reports[0] == reports[1]
    listing = run([str(prefix / "bin" / "rafdump"), str(EXAMPLE)])
    assert listing.returncode == 0, listing.stderr.decode()
