"""Ctrl-C while fill reads a large dataset is raised at once, not when the read is done."""

import json
import os
import subprocess
import sys
import textwrap

from conftest import BUILD


def test_ctrl_c_stops_fill_while_it_reads_a_dataset(example, tmp_path):
    # The elevation dataset comes through a FIFO from a thread that writes it
    # at about 40 MB/s, for some 5 s: the read cannot end before the signal,
    # which comes 0.5 s into it, whatever the machine. The reader takes the
    # signal between its pieces and the fill raises KeyboardInterrupt; once,
    # this was seen only when the whole dataset had been read.
    fifo = tmp_path / "elevation.grd"
    os.mkfifo(fifo)
    others = {k: str(v) for k, v in example.datasets.items() if k != "elevation"}
    script = textwrap.dedent(f"""
        import json, os, signal, threading, time
        import lithfill
        grid = lithfill.read_grid({str(example.grid)!r})
        params = lithfill.read_parameters({str(example.params)!r})
        others = {{k: lithfill.dataset(v, k) for k, v in {others!r}.items()}}
        row = (" ".join(["-1234.5"] * 3601) + "\\n").encode()
        rows = 6001
        def write():
            try:
                with open({str(fifo)!r}, "wb") as f:
                    f.write(b"-180 0.1 180\\n-90 0.03 90\\n")
                    for r in range(rows):
                        f.write(row)
                        if r % 150 == 149:
                            time.sleep(0.1)
            except (BrokenPipeError, OSError):
                pass
        writer = threading.Thread(target=write, daemon=True)
        sent = []
        def interrupt():
            time.sleep(0.5)
            sent.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)
        writer.start()
        threading.Thread(target=interrupt, daemon=True).start()
        start = time.monotonic()
        try:
            lithfill.fill(grid, params, elevation={str(fifo)!r}, **others)
            seen = None
        except KeyboardInterrupt:
            seen = time.monotonic() - sent[0]
        print(json.dumps({{"seen": seen, "took": time.monotonic() - start}}))
    """)
    p = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=300,
                       env=dict(os.environ, PYTHONPATH=str(BUILD / "python")))
    assert p.returncode == 0, p.stderr.decode()
    out = json.loads(p.stdout)
    # Seen within some 50 ms here; the bound is for a loaded machine.
    assert out["seen"] is not None and out["seen"] < 1.0, out
