#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when they are
# missing and we are root; otherwise names the missing packages and fails.
set -euo pipefail
needed=(cmake g++ make libgtest-dev libbenchmark-dev gfortran
        libnetcdf-dev netcdf-bin nlohmann-json3-dev gmt gmt-gshhg-low ghostscript zlib1g-dev libpng-dev
        libhdf5-dev libdeflate-dev libudunits2-dev pkg-config libgdal-dev gdal-bin
        python3-dev pybind11-dev python3-numpy python3-xarray python3-netcdf4 python3-matplotlib
        python3-pytest python3-setuptools python3-wheel python3-build python3-venv python3-mypy python3-nbclient python3-nbformat python3-ipykernel man-db "$@")
missing=()
for p in "${needed[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
  echo "Installing missing packages: ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
