' A unit in UTF-8 without a mark: its text is not read as GBK.
function Chinese()
  return "中文字"
end function
