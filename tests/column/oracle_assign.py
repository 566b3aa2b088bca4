#!/usr/bin/env python3
"""Oracle for the column-solution test: computes the six nodal values and the
log lines of a handful of nodes straight from the formulas of the program's
description (sampling, the age tables, the choice of heat-flow and
thicknesses, the cooled geotherm, the column integration against the rise),
independently of the C++ code. Standard library only.

Writes assign_oracle.txt beside this script (or to the path given):
  scenario NAME
  params alphaT1 alphaT2 conduc1 conduc2 radio1 radio2 rhoAst rhoBar1 rhoBar2
         rhoH2O gMean oneKm tSurf temLim1 temLim2 tLAB mantleGridKind
  grid NAME lonMin dLon nLon latMax dLat nLat v(1,1) v(1,2) ... (row by row)
  node lon lat entryHeatFlow ELEV dQdTdA zMNode tLNode chem curvature nLog
  log|<a log line, carriage control included>      (nLog of them)
  end
Numbers are written with repr, so they read back as the same doubles.

The seafloor ages at the nodes are exact grid values: the known rows of the
thickness table (as single-precision numbers), ages at or below 0.074 Ma, or
200 Ma and more, so that only the table's known rows are needed here.
"""
import math
import struct
import sys

def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]

HF_MAX, ZM_MIN, ZM_MAX, ZL_MAX, CHEM_MAX = 0.300, 6570.0, 75000.0, 400000.0, 50.0
HF_MIN_CONST, HF_MIN_SLOPE = 0.0, 0.0

AGE_HF = [(0, 0.3000), (2, 0.3000), (5, 0.1914), (10, 0.1478), (15, 0.1262), (20, 0.1133),
          (25, 0.1041), (30, 0.0965), (35, 0.0902), (40, 0.0854), (50, 0.0777), (60, 0.0723),
          (70, 0.0678), (80, 0.0643), (90, 0.0613), (100, 0.0586), (110, 0.0565), (120, 0.0545),
          (130, 0.0529), (140, 0.0516), (150, 0.0507), (160, 0.0496), (170, 0.0487), (180, 0.0478),
          (200, 0.0478)]
AGE_HF = [(f32(a), f32(v)) for a, v in AGE_HF]

# Known rows of the thickness table: row -> (age Ma, thickness km), single precision.
KNOWN = {1: (0.074, 45.523), 2: (0.588, 45.648), 150: (45.681, 108.592), 388: (168.248, 127.065),
         389: (200.0, 127.05)}
KNOWN = {r: (f32(a), f32(t)) for r, (a, t) in KNOWN.items()}


def table_at_known_age(age):
    """Thickness (km) at an age that is a known row's age or below row 1."""
    if age < KNOWN[1][0]:
        return KNOWN[1][1]
    for r, (a, t) in KNOWN.items():
        if a == age:
            return t   # end of the first bracketing interval: the row's value exactly
    raise ValueError("age %r is not a known row" % age)


def lookup(table, age):
    for i in range(len(table) - 1):
        a0, v0 = table[i]
        a1, v1 = table[i + 1]
        if a0 <= age <= a1:
            return v0 + (age - a0) / (a1 - a0) * (v1 - v0)
    raise ValueError(age)


class Grid:
    def __init__(self, lonMin, dLon, nLon, latMax, dLat, nLat, values):
        self.lonMin, self.dLon, self.nLon = lonMin, dLon, nLon
        self.latMax, self.dLat, self.nLat = latMax, dLat, nLat
        self.lonMax = lonMin + (nLon - 1) * dLon
        self.v = values

    def value(self, i, j):
        return self.v[(i - 1) * self.nLon + (j - 1)]

    def sample(self, lon, lat, unknown_from=None):
        lam = lon
        if lon < self.lonMin or lon > self.lonMax:
            if self.lonMin <= lon + 360 <= self.lonMax:
                lam = lon + 360
            elif self.lonMin <= lon - 360 <= self.lonMax:
                lam = lon - 360
        y = (self.latMax - lat) / self.dLat
        i = min(max(int(y + 1.00001), 1), self.nLat - 1)
        rf = ((self.latMax - lat) - (i - 1) * self.dLat) / self.dLat
        x = (lam - self.lonMin) / self.dLon
        j = min(max(int(x + 1.00001), 1), self.nLon - 1)
        cf = ((lam - self.lonMin) - (j - 1) * self.dLon) / self.dLon
        r = min(max(rf, 0.0), 1.0)
        c = min(max(cf, 0.0), 1.0)
        a = self.value(i, j) + c * (self.value(i, j + 1) - self.value(i, j))
        b = self.value(i + 1, j) + c * (self.value(i + 1, j + 1) - self.value(i + 1, j))
        if unknown_from is not None:
            # Ages of unknown_from or more are never averaged into an age: the
            # corners that count (weight > 0) decide by the weight of the known ones.
            corners = [(self.value(i, j), (1 - r) * (1 - c)), (self.value(i, j + 1), (1 - r) * c),
                       (self.value(i + 1, j), r * (1 - c)), (self.value(i + 1, j + 1), r * c)]
            counted = [(v, w) for v, w in corners if w > 0]
            known = [(v, w) for v, w in counted if v < unknown_from]
            if len(known) < len(counted):
                weight = sum(w for _, w in known)
                if weight < 0.5:
                    return unknown_from, rf, cf
                total = 0.0
                for v, w in known:
                    total += w * v
                return total / weight, rf, cf
        return a + r * (b - a), rf, cf


def slightly(rf, cf):
    return rf < -0.01 or rf > 1.01 or cf < -0.01 or cf > 1.01


def far(rf, cf):
    return rf < -1.01 or rf > 2.01 or cf < -1.01 or cf > 2.01


class Squeez:
    """The column integration against the rise; the rise is made on the first call."""
    def __init__(self):
        self.P = None

    def pref(self, zs, dz):
        if zs <= 0:
            return 0.0
        k = min(int(zs / dz), 299)
        f = zs / dz - k
        return self.P[k] + f * (self.P[k + 1] - self.P[k])

    def __call__(self, p, chem, elev, g, zM, U):
        dz = p['oneKm']
        if self.P is None:
            rc0 = (1 - p['alphaT'][0] * g[0]) * p['rhoBar'][0]
            dens = [None] + [p['rhoH2O']] * 2 + [0.7 * p['rhoH2O'] + 0.3 * rc0] + [rc0] * 4 + \
                   [0.3 * p['rhoAst'] + 0.7 * rc0] + [p['rhoAst']] * 292
            self.P = [0.0]
            for k in range(1, 301):
                self.P.append(self.P[k - 1] + p['gMean'] * dz * dens[k])
        zBase = U - elev
        m = int(zBase / dz)
        if zBase > m * dz:
            m += 1
        if m > 300:
            raise RuntimeError("too deep")

        def rock(layer, T):
            return (1 - p['alphaT'][layer] * min(T, p['temLim'][layer])) * p['rhoBar'][layer] + chem

        def crust(z):
            return rock(0, g[0] + g[1] * z + g[2] * z * z + g[3] * z * z * z)

        def mantle(zeta):
            return rock(1, g[4] + g[5] * zeta + g[6] * zeta * zeta + g[7] * zeta * zeta * zeta)

        if elev > 0:
            z, zs, top, prev = 0.0, -elev, (1 - p['alphaT'][0] * g[0]) * p['rhoBar'][0] + chem, 'crust'
        else:
            z, zs, top, prev = elev, 0.0, p['rhoH2O'], 'water'
        n = int((zBase - zs) / dz)
        D = Pprev = 0.0
        for _ in range(n):
            z += dz
            zs += dz
            if z <= 0:
                bot, layer = p['rhoH2O'], 'water'
            elif z <= zM:
                bot, layer = crust(z), 'crust'
            else:
                bot, layer = mantle(z - zM), 'mantle'
            wt = wb = 0.5
            if prev == 'water' and layer == 'crust':
                wb = z / dz
                wt = 1 - z / dz
            elif prev == 'crust' and layer == 'mantle':
                wb = (z - zM) / dz
                wt = 1 - wb
            step = wt * top + wb * bot
            P = self.pref(zs, dz)
            D += (P - Pprev) - p['gMean'] * dz * step
            Pprev = P
            top, prev = bot, layer
        h = zBase - zs
        base = crust(U) if U <= zM else mantle(U - zM)
        D += (self.pref(zBase, dz) - Pprev) - p['gMean'] * h * 0.5 * (top + base)
        return D


def where(lon, lat):
    return "           %s: (%8.3fE, %7.3f" % ("%s", lon, lat)


def assign(p, grids, kind, squeez, lon, lat, q0):
    log = []
    elev, rf, cf = grids['elevation'].sample(lon, lat)
    fr = [(rf, cf)]
    age, rf, cf = grids['age'].sample(lon, lat, unknown_from=200)
    fr.append((rf, cf))
    if abs(q0 - 0.3) <= 0.001:
        hf, rf, cf = grids['heatflow'].sample(lon, lat)
        fr.append((rf, cf))
        if age >= 200:
            q = hf
        elif age <= 0:
            q = HF_MAX
        else:
            q = lookup(AGE_HF, age)
    else:
        q = q0
    q = min(max(q, HF_MIN_CONST + HF_MIN_SLOPE * elev), HF_MAX)
    zc, rf, cf = grids['crust'].sample(lon, lat)
    fr.append((rf, cf))
    zM = min(max(zc, ZM_MIN), ZM_MAX)
    head = "           WARNING: (%8.3fE, %7.3f" % (lon, lat)
    if any(far(*f) for f in fr):
        log.append(head + "N) IS FAR OUTSIDE DATA GRID(S).")
        log.append("               Necessary data will be extrapolated outside grid edge(s).")
    elif any(slightly(*f) for f in fr):
        log.append(head + " N) IS SLIGHTLY OUTSIDE DATA GRID(S).")
    if age < 200:
        tL = 1000 * table_at_known_age(age) - zM
    else:
        v = grids['mantle'].sample(lon, lat)[0]
        tL = (1.636 - v) / 1.7576470588235293E-5 if kind == 1 else v + elev - zM
    tL = min(max(tL, 0.0), ZL_MAX - zM)

    # Geotherm and isostasy.
    kc, km = p['conduc']
    Hc, Hm = p['radio']
    T0, Ta = p['tSurf'], p['tLAB']
    c2 = q / kc
    c3 = -Hc / (2 * kc)
    m3 = -Hm / (2 * km)
    TM = T0 + c2 * zM + c3 * zM ** 2
    if TM > Ta:
        q = q - (TM - Ta) * kc / zM
        q = min(max(q, HF_MIN_CONST + HF_MIN_SLOPE * elev), HF_MAX)
        m1 = Ta
    else:
        m1 = TM
    m2 = (q - Hc * zM) / km
    U = zM + tL
    Tb = m1 + m2 * tL + m3 * tL ** 2
    delta = -(Tb - Ta) / U ** 2
    cc = -2 * delta
    if cc > 0:
        zPeak = m2 / (-2 * (m3 + delta))
        if tL > zPeak and zPeak > 0:
            thinner = (m1 - Ta - m2 * zM + m3 * zM ** 2) / (m3 * zM - 0.5 * m2) - zM
            tL = max(min(thinner, tL), 0.0)
            U = zM + tL
            delta = -((m1 - Ta) + m3 * tL ** 2 + m2 * tL) / U ** 2
            cc = -2 * delta
    delta = -0.5 * cc
    g = [T0, q / kc, c3 + delta, 0.0, 0.0, 0.0, m3 + delta, 0.0]
    g[4] = T0 + g[1] * zM + g[2] * zM ** 2
    g[5] = (q - Hc * zM - km * cc * zM) / km
    U = zM + tL
    D1 = squeez(p, 0.0, elev, g, zM, U)
    chem = max(min(D1 / (U * p['gMean']), CHEM_MAX), -CHEM_MAX)
    D2 = squeez(p, chem, elev, g, zM, U)
    err = "           ERROR: (%8.3fE, %7.3f" % (lon, lat)
    if abs(D2) > 4.0E7:
        log += [" ", err + "N) IS NOT ISOSTATIC WITH RISE:"]
    if abs(g[4] + g[5] * tL + g[6] * tL ** 2 - Ta) > 20.0:
        log += [" ", err + "N) DOES NOT CONNECT TO ASTHENOSPHERE ADIABAT"]
    return (elev, q, zM, tL, chem, cc), log


PARAMS = dict(alphaT=(3.1e-5, 3.1e-5), conduc=(2.7, 3.2), radio=(7.27e-7, 3.2e-8), rhoAst=3125.0,
              rhoBar=(2816.0, 3332.0), rhoH2O=1032.0, gMean=9.8, oneKm=1000.0, tSurf=273.0,
              temLim=(1223.0, 1673.0), tLAB=1599.0)

A150, A1, A388 = KNOWN[150][0], KNOWN[1][0], KNOWN[388][0]
A2 = KNOWN[2][0]


def grids_for(kind):
    # 5 x 5 over lon 0..40, lat 30..-10 (10-degree cells).
    elevation = [-4000, -3500, -2600, 1200, 2500,
                 -5000, -4200, -3000, 800, 9500,
                 -5500, -4800, -2000, 300, 4000,
                 -6000, -5200, -1000, 100, 1500,
                 -6500, -5800, -500, 50, 600]
    ages = [0.0, A150, 250, 300, 400,
            A1, -5.0, A388, 300, 400,
            0.05, A2, 250, 250, 250,
            A150, A150, 250, 250, 250,
            A150, A150, 250, 250, 250]
    heatflow = [0.09, 0.08, 0.07, 0.065,
                0.1, 0.085, 0.06, 0.055,
                0.11, 0.075, 0.05, 0.045,
                0.12, 0.07, 0.058, 0.35]
    crust = [7000, 30000, 45000,
             4000, 20000, 90000,
             9000, 35000, 60000]
    g = {
        'elevation': Grid(0, 10, 5, 30, 10, 5, [float(v) for v in elevation]),
        'age': Grid(0, 10, 5, 30, 10, 5, [float(v) for v in ages]),
        'heatflow': Grid(5, 10, 4, 25, 10, 4, heatflow),
        'crust': Grid(0, 20, 3, 30, 20, 3, [float(v) for v in crust]),
    }
    if kind == 2:   # boundary depths, m; a small grid so that some nodes lie outside it
        g['mantle'] = Grid(15, 10, 3, 25, 10, 3, [90000.0, 120000.0, 150000.0,
                                                   100000.0, 60000.0, 140000.0,
                                                   80000.0, 110000.0, 200000.0])
    else:           # travel-time anomalies, s
        g['mantle'] = Grid(15, 10, 3, 25, 10, 3, [0.0, 1.2, 2.0, -1.5, 0.5, 1.636, -0.3, 1.0, 0.8])
    return g


# (lon, lat, entry heat-flow): on age-grid points unless all four ages around are >= 200.
NODES = [
    (10, 30, 0.065),      # known age of row 150, kept heat-flow
    (0, 30, 0.3),         # age 0: hfMax; thickness of row 1
    (10, 20, 0.2995),     # negative age: hfMax
    (20, 20, 0.3008),     # age of row 388: table heat-flow, replaced
    (0, 10, 0.3),         # age below row 1
    (10, 10, 0.3),        # age of row 2: heat-flow between 0 and 2 Ma
    (25, 5, 0.3),         # unknown age: the heat-flow grid; mantle grid inside
    (33.3, 17.7, 0.2985), # unknown age, kept heat-flow; mantle grid inside
    (37, 2, 0.3),         # unknown age: heat-flow grid, mantle outside (no warning from it)
    (40, 20, 0.08),       # 9500 m high, thin crust: beyond the density limit
    (0, -10, 0.065),      # south-west corner
    (-5, 30, 0.065),      # half a cell west of the grids: slightly outside
    (355, 30, 0.065),     # 355 - 360 is still west of the grids: not wrapped, far outside
    (370, 30, 0.3),       # wrapped to 10 E; outside the heat-flow grid only; warning shows 370
    (35, 15, 0.1),        # unknown age; the mantle grid's 1.636 s (no mantle lithosphere) in kind 1
    (40, -35, 0.07),      # far south of every grid: far outside
    (32, 27, 0.3),        # outside only the heat-flow grid, which is sampled here
    (32, 27, 0.1),        # the same place, heat-flow kept: no warning
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else __file__.rsplit('/', 1)[0] + '/assign_oracle.txt'
    lines = []
    scenarios = [("boundary-depths", PARAMS, 2, NODES), ("travel-times", PARAMS, 1, NODES),
                 ("cold-isotherm", dict(PARAMS, tLAB=50.0), 2, [(10, 30, 0.065), (25, 5, 0.3)])]
    for name, p, kind, nodes in scenarios:
        grids = grids_for(kind)
        lines.append("scenario " + name)
        lines.append("params " + " ".join(repr(float(x)) for x in (
            p['alphaT'][0], p['alphaT'][1], p['conduc'][0], p['conduc'][1], p['radio'][0], p['radio'][1],
            p['rhoAst'], p['rhoBar'][0], p['rhoBar'][1], p['rhoH2O'], p['gMean'], p['oneKm'],
            p['tSurf'], p['temLim'][0], p['temLim'][1], p['tLAB'])) + " %d" % kind)
        for gname in ('elevation', 'heatflow', 'age', 'crust', 'mantle'):
            g = grids[gname]
            lines.append("grid %s %r %r %d %r %r %d %s" % (gname, float(g.lonMin), float(g.dLon), g.nLon,
                         float(g.latMax), float(g.dLat), g.nLat, " ".join(repr(float(v)) for v in g.v)))
        squeez = Squeez()
        for lon, lat, q0 in nodes:
            values, log = assign(p, grids, kind, squeez, float(lon), float(lat), q0)
            lines.append("node %r %r %r %s %d" % (float(lon), float(lat), q0,
                                                  " ".join(repr(float(v)) for v in values), len(log)))
            lines += ["log|" + l for l in log]
        lines.append("end")
    with open(out, 'w') as f:
        f.write("\n".join(lines) + "\n")


if __name__ == '__main__':
    main()
