local function run(n)
  local h = 0.5
  local p = 1.5
  for i = 1, n do h = h + 1.0 / i; p = p * 1.0000001 end
  return math.floor(h * 1000000) + math.floor(p * 1000000)
end
print(run(5000000))
