  else
function Fine()
  return 1
end function
