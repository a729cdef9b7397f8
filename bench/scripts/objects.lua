local function run(n)
  local list = {}
  local total = 0
  for i = 0, n - 1 do list[#list + 1] = "x"; total = total + #list end
  return total
end
print(run(1000000))
