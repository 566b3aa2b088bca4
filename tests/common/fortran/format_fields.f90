! Reads one case per line, "kind w d value", and writes the value in that field
! on a line of its own, exactly w characters. Kinds: I (Iw, value an integer),
! L (Lw, value 0 or 1), F (Fw.d), E (Ew.d), P (1PEw.d), D (Dw.d), Q (1PDw.d),
! S (ESw.d); for the real kinds the value is the bit pattern of the double as a
! signed 64-bit integer, so that it arrives unchanged.
program format_fields
  use, intrinsic :: iso_fortran_env, only: int64, real64
  implicit none
  character(len=1) :: kind
  integer :: w, d, ios
  integer(int64) :: bits
  real(real64) :: x
  character(len=32) :: fmt
  character(len=256) :: line

  do
    read(*, *, iostat=ios) kind, w, d, bits
    if (ios /= 0) exit
    select case (kind)
    case ('I')
      write(fmt, '(A,I0,A)') '(I', w, ')'
    case ('L')
      write(fmt, '(A,I0,A)') '(L', w, ')'
    case ('F')
      write(fmt, '(A,I0,A,I0,A)') '(F', w, '.', d, ')'
    case ('E')
      write(fmt, '(A,I0,A,I0,A)') '(E', w, '.', d, ')'
    case ('P')
      write(fmt, '(A,I0,A,I0,A)') '(1PE', w, '.', d, ')'
    case ('D')
      write(fmt, '(A,I0,A,I0,A)') '(D', w, '.', d, ')'
    case ('Q')
      write(fmt, '(A,I0,A,I0,A)') '(1PD', w, '.', d, ')'
    case ('S')
      write(fmt, '(A,I0,A,I0,A)') '(ES', w, '.', d, ')'
    case default
      stop 2
    end select
    select case (kind)
    case ('I')
      write(line, fmt) bits
    case ('L')
      write(line, fmt) bits /= 0
    case default
      x = transfer(bits, x)
      write(line, fmt) x
    end select
    write(*, '(A)') line(1:w)
  end do
end program format_fields
