"""Parameters as values: replace, to_dict/from_dict, write_parameters, pickling.

A parameter set keeps the bytes of the file it was read from. Every new set
(replace, from_dict) is made as a file's text and read back through the
program's own parameter reader, so that it passes the program's range checks
and fails with the program's message; write_parameters writes those bytes,
so a set read and written unchanged is the same file byte for byte.
"""

import math
import numbers
import os
import tempfile

from . import _lithfill
from ._lithfill import Parameters

# The file's lines after the title, in order: the names of the values each
# line holds, with their kinds (real, pair, int, text, logical).
_LINES = [
    [("f_fric", "real")], [("c_fric", "real")], [("biot", "real")], [("byerly", "real")],
    [("a_creep", "pair")], [("b_creep", "pair")], [("c_creep", "pair")], [("d_creep", "pair")],
    [("e_creep", "real")], [("t_adiab", "real"), ("gradie", "real")], [("z_b_asth", "real")],
    [("plt_ref", "text")], [("i_conve", "int"), ("v_times", "real")], [("tr_h_max", "real")],
    [("tau_max", "pair")], [("rho_h2o", "real")], [("rho_bar", "pair")], [("rho_ast", "real")],
    [("g_mean", "real")], [("one_km", "real")], [("radius", "real")], [("alpha_t", "pair")],
    [("conduc", "pair")], [("radio", "pair")], [("t_surf", "real")], [("tem_lim", "pair")],
    [("max_itr", "int")], [("ok_to_qt", "real")], [("ref_str", "real")], [("ok_del_v", "real")],
    [("every_p", "logical")],
]
_KIND = {name: kind for line in _LINES for name, kind in line}
_LINE = {name: i + 1 for i, line in enumerate(_LINES) for name, _ in line}   # 0 is the title
NAMES = ["title"] + [name for line in _LINES for name, _ in line]
_KIND["title"] = "title"
_LINE["title"] = 0


def _number(name, v, integer=False):
    if isinstance(v, bool) or isinstance(v, complex) or not isinstance(v, numbers.Real):
        raise TypeError(f"{name}: a real number is wanted, not {type(v).__name__}")
    if integer:
        if not isinstance(v, numbers.Integral):
            raise TypeError(f"{name}: a whole number is wanted, not {v!r}")
        return str(int(v))
    v = float(v)
    if not math.isfinite(v):
        raise ValueError(f"{name}: {v} is not a finite number")
    return repr(v)


def _tokens(name, value):
    """The text of a value as the file holds it."""
    kind = _KIND[name]
    if kind == "pair":
        if isinstance(value, (str, bytes)) or not hasattr(value, "__len__") or len(value) != 2:
            raise TypeError(f"{name}: a pair (crust, mantle lithosphere) of real numbers is wanted, not {value!r}")
        return [_number(name, value[0]), _number(name, value[1])]
    if kind == "logical":
        if not isinstance(value, (bool, int)) or value not in (0, 1):
            raise TypeError(f"{name}: True or False is wanted, not {value!r}")
        return ["T" if value else "F"]
    if kind == "int":
        return [_number(name, value, integer=True)]
    if kind == "text":
        if not isinstance(value, str) or len(value) != 2 or not value.isascii():
            raise ValueError(f"{name}: two ASCII letters are wanted (a plate code such as 'AF'), not {value!r}")
        return [value]
    return [_number(name, value)]


def _split_values(line, count):
    """(the leading blanks, the text of up to count leading values, the rest) of a line.

    Values are separated by blanks or commas, as the reader takes them; the
    values stop at a word that does not begin like a number or a logical.
    """
    start = len(line) - len(line.lstrip(" "))
    i, end, found = start, start, 0
    while found < count and i < len(line) and (_looks_numeric(line[i]) or line[i] in "TFtf"):
        j = i
        while j < len(line) and line[j] not in " ,":
            j += 1
        found, end = found + 1, j
        i = j
        while i < len(line) and line[i] in " ,":
            i += 1
    return line[:start], line[start:end], line[end:]


def _looks_numeric(c):
    return c.isdigit() or c in "+-."


def _edit_line(line, names, changes, values):
    """The line with the values of names (those in changes) replaced, its description kept."""
    if _KIND[names[0]] == "title":
        title = changes["title"]
        if not isinstance(title, str):
            raise TypeError(f"title: a str is wanted, not {type(title).__name__}")
        return title.encode("utf-8").decode("latin-1")
    if _KIND[names[0]] == "text":
        return _tokens(names[0], changes[names[0]])[0] + line[2:]
    words = []
    for name in names:
        words += _tokens(name, changes[name] if name in changes else values[name])
    most = len(words)
    if names[0] == "i_conve" and int(changes.get("i_conve", values["i_conve"])) < 1:
        words = words[:1]   # vTimes is read only with a flow model
    lead, old, rest = _split_values(line, most)
    new = " ".join(words)
    width = len(lead) + len(old)   # the values keep their columns where they fit
    return new.rjust(width) + (rest if rest == "" or rest.startswith((" ", ",")) else " " + rest)


def _read_text(data):
    """Parameters from a parameter file's bytes, through the program's reader."""
    with tempfile.TemporaryDirectory(prefix="lithfill-parameters-") as d:
        path = os.path.join(d, "parameters")
        with open(path, "wb") as f:
            f.write(data)
        p = _lithfill._read_parameters(path)
    p._source = bytes(data)
    return p


def keep_source(p, path):
    """p, keeping the bytes of the file it was read from (read after the reader took them)."""
    try:
        with open(path, "rb") as f:
            p._source = f.read()
    except OSError:
        pass   # gone since: the set is written from its values when asked
    return p


def _values(p):
    return {name: getattr(p, name) for name in NAMES}


def replace(self, **changes):
    """New parameters with some values changed, checked by the program's reader.

    Parameters
    ----------
    **changes
        Values by their attribute names (``conduc=(2.5, 3.0)``, ``t_surf=280``);
        a pair is a tuple (crust, mantle lithosphere).

    Returns
    -------
    Parameters
        A new set: the file's text with those values written in place of the
        old ones (descriptions kept), read again by the program's reader.

    Raises
    ------
    ValueError
        An unknown name (the message lists the valid ones), or a value the
        program's range checks refuse (``lithfill.InputError``, a ValueError,
        with the program's message).
    TypeError
        A value of the wrong type.
    """
    unknown = sorted(set(changes) - set(NAMES))
    if unknown:
        raise ValueError(f"no parameter {', '.join(unknown)}; the parameters are: {', '.join(NAMES)}"
                         + (" (t_lab is derived from t_adiab and gradie)" if "t_lab" in unknown else ""))
    if "v_times" in changes and int(changes.get("i_conve", self.i_conve)) < 1 and changes["v_times"] != 1.0:
        raise ValueError("v_times: the program reads it only with a flow model (i_conve 1 or more); "
                         "without one it is 1.0")
    source = getattr(self, "_source", None)
    if source is None:
        return from_dict({**self.to_dict(), **changes})
    lines = source.decode("latin-1").split("\n")
    values = _values(self)
    for names in [["title"]] + [[n for n, _ in line] for line in _LINES]:
        if not any(n in changes for n in names):
            continue
        i = _LINE[names[0]]
        if i >= len(lines):
            raise ValueError(f"the parameter file has no line {i + 1} for {names[0]}")
        lines[i] = _edit_line(lines[i], names, changes, values)
    new = _read_text("\n".join(lines).encode("latin-1"))
    got = _values(new)
    for name, want in changes.items():
        if name == "title":
            continue
        expected = tuple(float(x) for x in want) if _KIND[name] == "pair" else want
        if got[name] != expected:
            raise ValueError(f"{name}: the parameter file's line {_LINE[name] + 1} does not hold it where the "
                             f"program reads it; make the set with lithfill.Parameters.from_dict instead")
    return new


def to_dict(self):
    """The values by attribute name, in file order (pairs as tuples; t_lab, derived, left out).

    Returns
    -------
    dict
    """
    return _values(self)


def from_dict(values):
    """Parameters from a dict of every value (as to_dict gives), checked by the program's reader.

    Parameters
    ----------
    values : dict
        Every name of ``to_dict()``.

    Returns
    -------
    Parameters

    Raises
    ------
    ValueError
        A name missing or unknown, or a value the program's range checks refuse.
    TypeError
        A value of the wrong type.
    """
    missing = [n for n in NAMES if n not in values]
    unknown = sorted(set(values) - set(NAMES))
    if missing or unknown:
        raise ValueError("from_dict needs exactly the names " + ", ".join(NAMES)
                         + (f"; missing: {', '.join(missing)}" if missing else "")
                         + (f"; unknown: {', '.join(unknown)}" if unknown else ""))
    lines = [_edit_line("", ["title"], values, values)]
    for line in _LINES:
        names = [n for n, _ in line]
        if names[0] == "plt_ref":
            lines.append(_tokens("plt_ref", values["plt_ref"])[0] + " pltRef")
            continue
        lines.append(_edit_line("", names, values, values) + " " + " ".join(names))
    return _read_text(("\n".join(lines) + "\n").encode("latin-1"))


def write_parameters(params, path):
    """Writes a parameter file that reads back as params.

    A set read from a file and not changed is written byte for byte as that
    file. The file is replaced only when the new one is complete (written
    beside it and renamed over it).

    Parameters
    ----------
    params : Parameters
    path : str or os.PathLike

    Raises
    ------
    ValueError
        A path with a NUL character.
    OSError
        The file cannot be written.
    """
    path = os.fspath(path)
    if "\0" in str(path):
        raise ValueError("embedded null character in path")
    data = getattr(params, "_source", None)
    if data is None:
        data = from_dict(params.to_dict())._source
    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(prefix=".lithfill-", dir=folder)
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temp, path)
    except BaseException:
        try:
            os.unlink(temp)
        except FileNotFoundError:
            pass
        raise


def _reduce(self):
    source = getattr(self, "_source", None)
    if source is None:
        source = from_dict(self.to_dict())._source
    return (_read_text, (source,))


Parameters.replace = replace
Parameters.to_dict = to_dict
Parameters.from_dict = staticmethod(from_dict)
Parameters.__reduce__ = _reduce
