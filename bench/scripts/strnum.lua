local function run(lines)
  local total = 0
  for j = 0, lines - 1 do
    local line = ""
    for k = 0, 99 do line = line .. tostring(j * 100 + k) end
    total = total + #line
  end
  return total
end
print(run(10000))
