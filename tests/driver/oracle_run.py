#!/usr/bin/env python3
"""Writes a whole small case for an end-to-end run of the program, and the log
table and output grid that the run must produce, worked out with the column
oracle of tests/column/oracle_assign.py (written from the formulas, not from
the C++ code). Standard library only; run it again after changing the case:

    python3 tests/driver/oracle_run.py [OUTDIR]

OUTDIR defaults to fixtures/oracle_run/ beside this script. It receives:
  earth.params                  the parameter file (a copy of examples/earth.params)
  patch.feg                     a regional patch of 15 nodes (two fake) and 16 elements
  elevation.grd heatflow.grd age.grd crust.grd
                                four small regional datasets
  depths.grd, traveltimes.grd   the fifth dataset of each of the two runs
  expected_depths.log, expected_traveltimes.log
                                the log of each run from the table header on
  expected_depths.feg, expected_traveltimes.feg
                                the whole output grid of each run

The case (lon, lat in degrees; heat-flows as the grid file gives them):
  ages are known in the three western columns (old ocean at 171-198 Ma, a
  young ridge at 0.05-0.38 Ma, -2 Ma as a negative fill value) and unknown
  (>= 200 Ma) in the two eastern ones; heat-flows of 0.3 and 0.2995 are
  replaced, and so are 0.3008 and 0.45, which the run first holds to 0.3;
  0.065, 0.2985, 0.1 and a record without heat-flow (0) are kept; the
  heat-flow grid begins east of the westernmost column, so the replaced nodes
  there are slightly outside it, and holds values above the upper limit at
  one replaced node; the crustal-thickness grid is given from 340 to 380
  degrees east, which serves the nodes at -12..18 degrees by adding 360, while
  those at 28 degrees are far outside it (28 + 360 is past its east edge); the
  mantle grid covers only the column at 18 degrees, and the nodes at 28
  degrees, outside it, get no warning for it. Crustal thicknesses below and
  above their limits, hot crusts, thinned mantle lithospheres and unbalanced
  columns occur along the way. Node records stand out of order, one of them in
  free format, one with three numbers only and one with nine.
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'column'))
import oracle_assign as oa  # noqa: E402

RAD, DEG = 0.0174532925199433, 57.2957795130823

# The thickness table beyond its known rows: every age the case produces lies
# where the first bracketing interval is between two rows the description
# gives (rows 1-2, or 388-389), or before row 1 (taken as row 1's thickness,
# the column oracle's choice for the ages the table does not cover).
_exact_rows = oa.table_at_known_age


def thickness_km(age):
    r1, r2, r388, r389 = oa.KNOWN[1], oa.KNOWN[2], oa.KNOWN[388], oa.KNOWN[389]
    if age < r1[0]:
        return r1[1]
    for (a0, t0), (a1, t1) in ((r1, r2), (r388, r389)):
        if a0 <= age <= a1:
            return t0 + (age - a0) / (a1 - a0) * (t1 - t0)
    return _exact_rows(age)


oa.table_at_known_age = thickness_km

# ---------------------------------------------------------------- the grid
LONS = [-12, -2, 8, 18, 28]
LATS = [15, 5, -5]
N_REAL, N_FAKE, N1000 = 13, 2, 1000
NUM_NOD = N_REAL + N_FAKE

# Heat-flow of each node index as the grid file gives it (text as written).
ENTRY = {1: '0.065', 2: '0.3', 3: '0.3008', 4: '0.07', 5: '0.2985', 6: '0.3', 7: '0.2995',
         8: None, 9: '0.3', 10: '0.1', 11: '0.45', 12: '0.3', 13: '0.065', 14: '0.3', 15: '0.3'}
# LR numbers of elements (others 0).
LR = {2: 7, 5: -2, 16: 12345}
TITLE = "Regional patch of 15 nodes (2 fake) for the whole-run oracle"


def input_elevation(index):
    """ELEV of a node as the grid file gives it (replaced by the run)."""
    return 0.0 if ENTRY[index] is None else -4500.0 if index == 3 else -1000.0


def node_number(index):
    return index if index <= N_REAL else index + N1000 - N_REAL


def position(index):
    """(lon, lat) in degrees of a node index, as written in the grid file."""
    r, c = divmod(index - 1, len(LONS))
    return LONS[c], LATS[r]


def elements():
    """Two counterclockwise triangles per cell, cells row by row from the north-west."""
    els = []
    for r in range(len(LATS) - 1):
        for c in range(len(LONS) - 1):
            nw = r * len(LONS) + c + 1
            ne, sw = nw + 1, nw + len(LONS)
            se = sw + 1
            els.append((sw, se, ne))
            els.append((sw, ne, nw))
    return els


def element_records():
    out = []
    for e, nodes in enumerate(elements(), start=1):
        rec = "%8d" % e + "".join("%8d" % node_number(n) for n in nodes)
        if LR.get(e, 0):
            rec += " LR%8d" % LR[e]
        out.append(rec)
    return out


def count_records(brief):
    return "%8d%8d%8d%8d%8s (numNod, nRealN, nFakeN, N1000, BRIEF)" % (NUM_NOD, N_REAL, N_FAKE, N1000, brief)


def input_grid():
    lines = [TITLE, count_records('F')]
    order = [7, 1, 15, 3, 2, 14, 4, 5, 6, 8, 9, 10, 11, 12, 13]   # any order on reading
    for i in order:
        lon, lat = position(i)
        n = node_number(i)
        if ENTRY[i] is None:
            lines.append("%8d%11.5f%11.5f" % (n, lon, lat))            # ELEV and heat-flow read as 0
        elif i == 3:
            lines.append("%d, %r, %r, -4.5E3, %s" % (n, float(lon), float(lat), ENTRY[i]))
        else:
            lines.append("%8d%11.5f%11.5f%10.2E  %s" % (n, lon, lat, input_elevation(i), ENTRY[i])
                         + (" 0. 0. 0. 0." if i == 5 else ""))
    lines.append("%10d (numEl = NUMBER OF TRIANGULAR CONTINUUM ELEMENTS)" % len(elements()))
    lines += element_records()
    lines.append("%10d (nFl =  NUMBER OF CURVILINEAR FAULT ELEMENTS)" % 0)
    return "\n".join(lines) + "\n"


# ------------------------------------------------------------ the datasets
class Dataset:
    def __init__(self, lonMin, dLon, nLon, latMin, dLat, nLat, value):
        self.lonMin, self.dLon, self.nLon = lonMin, dLon, nLon
        self.latMin, self.dLat, self.nLat = latMin, dLat, nLat
        self.latMax = latMin + (nLat - 1) * dLat
        self.lons = [lonMin + j * dLon for j in range(nLon)]
        self.lats = [self.latMax - i * dLat for i in range(nLat)]   # north to south
        self.values = [float(value(lon, lat)) for lat in self.lats for lon in self.lons]

    def text(self):
        lines = ["%r %r %r" % (self.lonMin, self.dLon, self.lons[-1]),
                 "%r %r %r" % (self.latMin, self.dLat, self.latMax)]
        for i in range(self.nLat):
            row = self.values[i * self.nLon:(i + 1) * self.nLon]
            lines.append(" ".join(repr(v) for v in row))
        return "\n".join(lines) + "\n"

    def grid(self):
        return oa.Grid(self.lonMin, self.dLon, self.nLon, self.latMax, self.dLat, self.nLat, self.values)


def elevation(lon, lat):
    if lon < 13:   # ocean deepening away from a ridge at -2 degrees
        return round(-5000 + 2400 * 2.718281828459045 ** (-((lon + 2) / 6.0) ** 2)) + 20 * lat
    if lon < 21:   # land, with a high plateau around (18, -5)
        return 9500 if lat < 0 else 1500 + 40 * lat
    return -1200 + 50 * lat   # a shelf sea


def heat_flow(lon, lat):
    if lat == -5 and lon in (25, 30):   # above the upper limit
        return {25: 0.35, 30: 0.4}[lon]
    return round(0.045 + 0.001 * (lon + 10) + 0.0005 * (lat + 10), 4)


AGE_YOUNG = {20: (0.3, 0.4), 15: (0.2, 0.5), 10: (0.3, 0.4), 5: (-5.0, 0.0), 0: (-5.0, -5.0),
             -5: (0.05, 0.05), -10: (0.05, 0.06)}
AGE_WEST = {20: (185, 190), 15: (185, 190), 10: (180, 182), 5: (175, 180), 0: (190, 192),
            -5: (195, 199), -10: (196, 198)}
AGE_MIDDLE = {20: (170, 172), 15: (170, 172), 10: (178, 186), 5: (190, 194), 0: (188, 190),
              -5: (176, 186), -10: (180, 180)}


def age(lon, lat):
    # Each node's cell holds ages of one kind only, so that every interpolated
    # age is old (>= 168.248 Ma) or young (<= 0.588 Ma) or unknown.
    for cols, table in (((-15, -10), AGE_WEST), ((-5, 0), AGE_YOUNG), ((5, 10), AGE_MIDDLE)):
        if lon in cols:
            return table[lat][cols.index(lon)]
    return 250 + 50 * ((lon + lat) % 3) if lon < 30 else 999


CRUST = {20: (6000, 5000, 7000, 9000, 95000), 10: (6400, 5200, 7400, 11000, 90000),
         0: (7000, 6000, 8000, 10000, 38000), -10: (7600, 7000, 9000, 12000, 52000)}
DEPTHS = {20: (90000, 120000, 150000), 10: (100000, 130000, 140000), 0: (120000, 150000, 200000),
          -10: (130000, 95000, 70000)}
TRAVEL = {20: (0.0, 1.2, 1.9), 10: (-1.5, 0.5, 2.0), 0: (-0.3, 1.0, 2.0), -10: (0.8, 1.636, 1.7)}


def datasets():
    d = {
        'elevation': Dataset(-13, 4, 12, -7, 4, 7, elevation),
        'heatflow': Dataset(-10, 5, 9, -10, 5, 7, heat_flow),
        'age': Dataset(-15, 5, 10, -10, 5, 7, age),
        'crust': Dataset(340, 10, 5, -10, 10, 4, lambda lon, lat: CRUST[lat][(lon - 340) // 10]),
        'depths': Dataset(15, 5, 3, -10, 10, 4, lambda lon, lat: DEPTHS[lat][(lon - 15) // 5]),
        'traveltimes': Dataset(15, 5, 3, -10, 10, 4, lambda lon, lat: TRAVEL[lat][(lon - 15) // 5]),
    }
    return d


# ---------------------------------------------------------- the parameters
def read_params(path):
    """The values the column model uses, from their lines of the parameter file."""
    with open(path) as f:
        lines = f.read().split("\n")

    def nums(line_no, n):
        return [float(t.replace('D', 'E').replace('d', 'e')) for t in lines[line_no - 1].split()[:n]]

    tAdiab, gradie = nums(11, 2)
    return dict(rhoH2O=nums(17, 1)[0], rhoBar=tuple(nums(18, 2)), rhoAst=nums(19, 1)[0],
                gMean=nums(20, 1)[0], oneKm=nums(21, 1)[0], alphaT=tuple(nums(23, 2)),
                conduc=tuple(nums(24, 2)), radio=tuple(nums(25, 2)), tSurf=nums(26, 1)[0],
                temLim=tuple(nums(27, 2)), tLAB=tAdiab + gradie * 100000)


# ----------------------------------------------------------------- the run
HEADER = ("  NODE LONGITUDE  LATITUDE      ELEV    dQdTdA" "    zMNode    tLNode"
          " chemical_Delta_rho cooling_curvature")


def entry_heat_flow(i):
    """The node's heat-flow as read, then held as the run holds it before the datasets."""
    q = float(ENTRY[i]) if ENTRY[i] is not None else 0.0
    if q != 0:
        q = max(q, oa.HF_MIN_CONST + oa.HF_MIN_SLOPE * input_elevation(i))
    return min(q, oa.HF_MAX)


def run(params, ds, mantle):
    grids = {'elevation': ds['elevation'].grid(), 'heatflow': ds['heatflow'].grid(),
             'age': ds['age'].grid(), 'crust': ds['crust'].grid(), 'mantle': ds[mantle].grid()}
    values = ds[mantle].values
    kind = 1 if max(values) - min(values) < 100 else 2
    squeez = oa.Squeez()
    log = [HEADER]
    nodes = []
    for i in range(1, NUM_NOD + 1):
        lon0, lat0 = position(i)
        phi, theta = lon0 * RAD, (90 - lat0) * RAD
        lon, lat = DEG * phi, 90 - DEG * theta
        (elev, q, zM, tL, chem, cc), lines = oa.assign(params, grids, kind, squeez, lon, lat, entry_heat_flow(i))
        zM, tL = max(zM, oa.ZM_MIN), max(tL, 0.0)
        log += lines
        log.append(" %8d%10.4f%10.4f%10.2E%10.2E%10.2E%10.2E%19.2E%18.2E" % (i, lon, lat, elev, q, zM, tL, chem, cc))
        nodes.append("%8d%11.5f%11.5f%10.2E%10.2E%10.2E%10.2E%10.2E%10.2E"
                     % (node_number(i), lon, lat, elev, q, zM, tL, chem, cc))
    grid = [TITLE.ljust(80), count_records('T')] + nodes
    grid.append("%10d (numEl = NUMBER OF TRIANGULAR CONTINUUM ELEMENTS)" % len(elements()))
    grid += element_records()
    grid.append("%10d (nFl =  NUMBER OF CURVILINEAR FAULT ELEMENTS)" % 0)
    return "\n".join(log) + "\n", "\n".join(grid) + "\n"


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, 'fixtures', 'oracle_run')
    os.makedirs(out, exist_ok=True)

    def write(name, text):
        with open(os.path.join(out, name), 'w') as f:
            f.write(text)

    params_path = os.path.join(out, 'earth.params')
    shutil.copyfile(os.path.join(HERE, '..', '..', 'examples', 'earth.params'), params_path)
    params = read_params(params_path)
    write('patch.feg', input_grid())
    ds = datasets()
    for name in ('elevation', 'heatflow', 'age', 'crust', 'depths', 'traveltimes'):
        write(name + '.grd', ds[name].text())
    for mantle in ('depths', 'traveltimes'):
        log, grid = run(params, ds, mantle)
        write('expected_%s.log' % mantle, log)
        write('expected_%s.feg' % mantle, grid)


if __name__ == '__main__':
    main()
