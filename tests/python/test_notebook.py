"""The notebook of the modeller's workflow (docs/python-workflow.ipynb) runs from its first cell to its last."""

import os
import shutil

import pytest

from conftest import PACKAGE_PARENT, EXAMPLES, FILES, SOURCE

nbformat = pytest.importorskip("nbformat")
nbclient = pytest.importorskip("nbclient")


def test_the_workflow_notebook_runs(example, tmp_path, monkeypatch):
    data = tmp_path / "examples" / "data"
    data.mkdir(parents=True)
    for name in ("global.feg", "earth.params"):
        shutil.copy(EXAMPLES / name, tmp_path / "examples" / name)
    for keyword, path in example.datasets.items():
        shutil.copy(path, data / (FILES[keyword] + ".grd"))
    monkeypatch.setenv("PYTHONPATH", str(PACKAGE_PARENT))
    monkeypatch.setenv("MPLBACKEND", "Agg")
    notebook = nbformat.read(SOURCE / "docs" / "python-workflow.ipynb", as_version=4)
    nbclient.NotebookClient(notebook, timeout=300, kernel_name="python3",
                            resources={"metadata": {"path": str(tmp_path)}}).execute()
    outputs = "".join(o.get("text", "") for cell in notebook.cells for o in cell.get("outputs", []))
    assert "DatasetWarning: crust: the values of the DataArray \"crust\" are converted from km" in outputs, outputs
    assert (tmp_path / "crust.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert (tmp_path / "filled.feg").exists() and (tmp_path / "sweep.params").exists()
