"""The package's types as a type checker sees them in a user's script: the stubs and py.typed."""

import os
import pathlib
import shutil
import subprocess
import sys
import textwrap

import pytest

import lithfill

SCRIPT = textwrap.dedent('''
    import lithfill

    grid = lithfill.read_grid("grid.feg")
    params = lithfill.read_parameters("earth.params")
    result = lithfill.fill(grid, params, elevation="e.grd", heat_flow="q.grd", age="a.grd", crust="c.grd",
                           mantle="m.grd")
    reveal_type(result)
    reveal_type(result.crust)
    reveal_type(params.replace(conduc=(2.5, 3.0)).conduc)
    title: int = grid.title
''')


def test_mypy_sees_the_real_types_of_a_users_script(tmp_path):
    package = pathlib.Path(lithfill.__file__).parent
    assert (package / "py.typed").exists() and (package / "__init__.pyi").exists()
    if subprocess.run([sys.executable, "-m", "mypy", "--version"], capture_output=True).returncode != 0:
        pytest.skip("mypy is not installed (scripts/install-deps.sh installs python3-mypy)")
    script = tmp_path / "user.py"
    script.write_text(SCRIPT)
    env = dict(os.environ, MYPYPATH=str(package.parent))
    p = subprocess.run([sys.executable, "-m", "mypy", "--no-incremental", "--cache-dir", str(tmp_path / "cache"),
                        "--python-executable", sys.executable, str(script)],
                       cwd=tmp_path, env=env, capture_output=True, text=True, timeout=300)
    out = p.stdout
    assert 'Revealed type is "lithfill.FillResult"' in out, out
    assert 'Revealed type is "numpy.ndarray[Any, numpy.dtype[numpy.floating[numpy._typing._64Bit]]]"' in out, out
    assert 'Revealed type is "tuple[builtins.float, builtins.float]"' in out.replace("Tuple", "tuple"), out
    assert 'Incompatible types in assignment (expression has type "str", variable has type "int")' in out, out
    assert "Found 1 error in 1 file" in out, out   # no complaint about the package itself


def test_every_public_function_has_numpydoc_sections():
    import inspect

    lacking = []
    functions = [getattr(lithfill, name) for name in lithfill.__all__ if inspect.isfunction(getattr(lithfill, name))]
    functions += [lithfill.Parameters.replace, lithfill.FillResult.to_xarray, lithfill.FillResult.triangulation,
                  lithfill.FillResult.write_grid, lithfill.FillResult.write_log]
    for f in functions:
        doc = inspect.getdoc(f) or ""
        for section in ("Parameters\n----------", "Raises\n------"):
            if section not in doc and not (section.startswith("Parameters") and not _takes_arguments(f)):
                lacking.append(f"{f.__qualname__}: {section.splitlines()[0]}")
    assert not lacking, lacking
    for name in lithfill.__all__:
        value = getattr(lithfill, name)
        if inspect.isclass(value):
            assert (value.__doc__ or "").strip(), name
            assert len(repr(value)) < 200


def _takes_arguments(f):
    import inspect

    try:
        return any(p.name != "self" for p in inspect.signature(f).parameters.values())
    except ValueError:
        return True
