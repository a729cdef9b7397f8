' A Basic unit written on Linux: LF line ends.
function Twice(n)
  return n * 2
end function

function Greeting()
  return "ok"
end function
