local function run(n)
  local s = 0
  for i = 0, n - 1 do if i % 3 == 0 then s = s + i end end
  return s
end
print(run(10000000))
