"""The README's Python example runs as written, on the files it names."""

import os
import shutil
import subprocess
import sys
import textwrap

from conftest import BUILD, PACKAGE_PARENT, EXAMPLES, FILES, SOURCE, run_program


def readme_example():
    # The indented block of the Python module's section that begins with an import.
    text = (SOURCE / "README.md").read_text()
    section = text[text.index("## The Python module"):]
    section = section[:section.index("\n## ", 1)]
    lines, block = section.splitlines(), []
    start = next(i for i, line in enumerate(lines) if line.startswith("    import "))
    for line in lines[start:]:
        if line and not line.startswith("    "):
            break
        block.append(line)
    return textwrap.dedent("\n".join(block))


def test_the_readme_example_runs_as_written(example, example_netcdf, tmp_path):
    data = tmp_path / "examples" / "data"
    (data / "nc").mkdir(parents=True)
    for name in ("global.feg", "earth.params"):
        shutil.copy(EXAMPLES / name, tmp_path / "examples" / name)
    for keyword, path in example.datasets.items():
        shutil.copy(path, data / (FILES[keyword] + ".grd"))
    shutil.copy(example_netcdf.datasets["elevation"], data / "nc" / "elevation.nc")
    p = subprocess.run([sys.executable, "-c", readme_example()], cwd=tmp_path, capture_output=True, timeout=300,
                       env=dict(os.environ, PYTHONPATH=str(PACKAGE_PARENT), MPLBACKEND="Agg"))
    assert p.returncode == 0, p.stderr.decode()
    assert (tmp_path / "crust.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"


def readme_raw_bytes_recovery():
    # The fenced Python block of the report's section of docs/outputs.md that
    # takes the names back byte for byte.
    text = (SOURCE / "docs/outputs.md").read_text()
    section = text[text.index("`rawBytes` is `{}`"):]
    start = section.index("```python\n") + len("```python\n")
    return section[start:section.index("```", start)]


def test_the_readme_recovery_of_the_reports_raw_bytes_gives_the_names_back(patch, tmp_path, monkeypatch):
    # A log whose name is not UTF-8 and holds a line end, and a new grid whose name is valid UTF-8.
    log = tmp_path / os.fsdecode(b"run\xff\n.log")
    new_grid = tmp_path / "r\u00e9sultat.feg"
    p = run_program(tmp_path, log, patch.params, patch.grid, patch.datasets, new_grid, tmp_path / "run.json")
    assert p.returncode == 0, p.stderr.decode()
    monkeypatch.chdir(tmp_path)
    names = {}
    exec(readme_raw_bytes_recovery(), names)
    report = names["report"]
    assert report["log"] == os.fsencode(str(log))
    assert report["newGrid"] == str(new_grid)
    assert "rawBytes" not in report
