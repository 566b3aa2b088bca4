! Runs a plan of list-directed reads and writes what each one left in its
! targets. The plan (standard input) has one line per read, "mode shape n":
! mode F reads from the data file named by the first argument, mode T from the
! text on the plan's next line. shape gives the order of the targets, repeated
! n times: 1 integer, 2 real, 3 logical, 4 integer real logical, 5 real integer,
! 6 logical real, 7 real real integer logical logical. Before each read the
! targets are set to known values, so that the ones a read leaves alone show.
! Output per read: "S 0" (read), "S 1" (error) or "S -1" (end of file), then,
! when read, one line per target: "I value", "R bits of the double" or "L T|F".
program read_free
  use, intrinsic :: iso_fortran_env, only: int64, real64
  implicit none
  integer, parameter :: mx = 400
  integer :: iv(mx), ios, n, j, shape, u
  real(real64) :: xv(mx)
  logical :: lv(mx)
  character(len=1) :: mode
  character(len=8192) :: text, path

  call get_command_argument(1, path)
  open(newunit=u, file=trim(path), status='old', action='read')
  do
    read(*, *, iostat=ios) mode, shape, n
    if (ios /= 0) exit
    if (mode == 'T') read(*, '(A)') text
    do j = 1, mx
      iv(j) = -1000 - j
      xv(j) = -(j + 0.25_real64) * 1.0e10_real64
      lv(j) = mod(j, 2) == 0
    end do
    if (mode == 'T') then
      select case (shape)
      case (1); read(text, *, iostat=ios) (iv(j), j = 1, n)
      case (2); read(text, *, iostat=ios) (xv(j), j = 1, n)
      case (3); read(text, *, iostat=ios) (lv(j), j = 1, n)
      case (4); read(text, *, iostat=ios) (iv(j), xv(j), lv(j), j = 1, n)
      case (5); read(text, *, iostat=ios) (xv(j), iv(j), j = 1, n)
      case (6); read(text, *, iostat=ios) (lv(j), xv(j), j = 1, n)
      case (7); read(text, *, iostat=ios) (xv(2*j-1), xv(2*j), iv(j), lv(2*j-1), lv(2*j), j = 1, n)
      case default; stop 2
      end select
    else
      select case (shape)
      case (1); read(u, *, iostat=ios) (iv(j), j = 1, n)
      case (2); read(u, *, iostat=ios) (xv(j), j = 1, n)
      case (3); read(u, *, iostat=ios) (lv(j), j = 1, n)
      case (4); read(u, *, iostat=ios) (iv(j), xv(j), lv(j), j = 1, n)
      case (5); read(u, *, iostat=ios) (xv(j), iv(j), j = 1, n)
      case (6); read(u, *, iostat=ios) (lv(j), xv(j), j = 1, n)
      case (7); read(u, *, iostat=ios) (xv(2*j-1), xv(2*j), iv(j), lv(2*j-1), lv(2*j), j = 1, n)
      case default; stop 2
      end select
    end if
    if (ios > 0) then
      write(*, '(A)') 'S 1'
    else if (ios < 0) then
      write(*, '(A)') 'S -1'
    else
      write(*, '(A)') 'S 0'
      do j = 1, n
        select case (shape)
        case (1); call putI(iv(j))
        case (2); call putR(xv(j))
        case (3); call putL(lv(j))
        case (4); call putI(iv(j)); call putR(xv(j)); call putL(lv(j))
        case (5); call putR(xv(j)); call putI(iv(j))
        case (6); call putL(lv(j)); call putR(xv(j))
        case (7)
          call putR(xv(2*j-1)); call putR(xv(2*j)); call putI(iv(j))
          call putL(lv(2*j-1)); call putL(lv(2*j))
        end select
      end do
    end if
  end do

contains

  subroutine putI(v)
    integer, intent(in) :: v
    write(*, '(A,I0)') 'I ', v
  end subroutine putI

  subroutine putR(v)
    real(real64), intent(in) :: v
    write(*, '(A,I0)') 'R ', transfer(v, 0_int64)
  end subroutine putR

  subroutine putL(v)
    logical, intent(in) :: v
    write(*, '(A,L1)') 'L ', v
  end subroutine putL

end program read_free
