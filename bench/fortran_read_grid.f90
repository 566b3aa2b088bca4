! The yardstick for the dataset reader: a list-directed READ of a gridded
! dataset file (two header reads, then the whole array in one read).
! Usage: fortran_read_grid FILE; prints the counts and the sum of the values.
program fortran_read_grid
  implicit none
  character(len=4096) :: path
  real(8) :: lonMin, dLon, lonMax, latMin, dLat, latMax
  integer :: nLon, nLat, i, j
  real(8), allocatable :: v(:, :)
  call get_command_argument(1, path)
  open(10, file=trim(path), status='old', action='read')
  read(10, *) lonMin, dLon, lonMax
  read(10, *) latMin, dLat, latMax
  nLon = max(0, int((lonMax - lonMin) / dLon + 1.5d0))
  nLat = max(0, int((latMax - latMin) / dLat + 1.5d0))
  allocate(v(nLon, nLat))
  read(10, *) ((v(j, i), j = 1, nLon), i = 1, nLat)
  close(10)
  print '(I0, 1X, I0, 1X, ES24.16)', nLat, nLon, sum(v)
end program fortran_read_grid
